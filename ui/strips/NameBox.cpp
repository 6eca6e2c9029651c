/*
 * Decides what a name box says and which pick list it opens, as functions of their arguments with
 * no state kept between calls. texts() picks one source for the name and falls back on slotName()
 * when no synth, kit or song name applies. secondPress() judges a press by its times, and its
 * answer is meant for listToOpen(), which then either moves on through nextStripList() or starts
 * from the player's mode.
 */
#include "ui/strips/NameBox.h"

#include "app/Utf8Text.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/PadDuck.h"

#include <cmath>

namespace jorv::ui {

StripMenuState::~StripMenuState() = default;

StripList nextStripList(StripList list)
{
    switch (list) {
    case StripList::instruments:
        return StripList::synthPresets;
    case StripList::synthPresets:
        return StripList::kits;
    case StripList::kits:
        return StripList::instruments;
    }
    // Reached only by a value outside the enumerators.
    return StripList::instruments;
}

namespace namebox {

namespace {

juce::String slotText(int family, int instrument, const std::string& roleName, bool withVoicing)
{
    // A negative instrument means only the family is known, so roleName is ignored here. A family
    // outside the table gives an empty text.
    if (instrument < 0) {
        if (family < 0 || family >= jorv::library::kFamilyCount)
            return {};
        return juce::String(jorv::library::kFamilies[static_cast<std::size_t>(family)].name).toUpperCase();
    }
    juce::String base;
    if (!roleName.empty())
        base = fromUtf8(roleName);
    else if (instrument < jorv::library::kInstrumentCount)
        base = jorv::library::kInstruments[static_cast<std::size_t>(instrument)];
    // The voicing follows a role name as well as a table word. Capitals come last so that they
    // cover it too: "mono" ends as "MONO".
    if (withVoicing) {
        const juce::String dash(juce::CharPointer_UTF8(" \xe2\x80\x93 "));
        if (instrument == 12)
            base += dash + "mono";
        else if (instrument == 13)
            base += dash + "poly";
    }
    return base.toUpperCase();
}

} // namespace

juce::String slotName(int family, int instrument, const std::string& roleName)
{
    return slotText(family, instrument, roleName, true);
}

juce::String slotNameShort(int family, int instrument, const std::string& roleName)
{
    return slotText(family, instrument, roleName, false);
}

Texts texts(const Facts& f)
{
    Texts t;
    const bool isSynth = f.mode == 3;
    const bool isKit = f.mode == 4;
    // Synth and kit modes win over a song title, even on a track.
    const bool songShown = f.isTrack && f.songTitle.isNotEmpty() && !isSynth && !isKit;
    if (isSynth) {
        t.full = f.synthName;
    } else if (isKit) {
        t.full = f.kitName.isNotEmpty() ? f.kitName : juce::String("NEW KIT");
    } else if (songShown) {
        t.full = f.songTitle;
        t.shortText = f.songShortTitle;
    } else {
        t.full = slotName(f.family, f.instrument, f.roleName);
        t.shortText = slotNameShort(f.family, f.instrument, f.roleName);
    }
    t.preset = isSynth || isKit;
    // The song title hides the slot name, so the hover text carries it instead.
    if (songShown)
        t.tooltip = "This player is " + slotName(f.family, f.instrument, f.roleName) + " - press to pick its instrument";
    return t;
}

bool kitChanged(const SessionData::Player::Kit& live, const SessionData::Player::Kit& stored)
{
    if (live.keySource != stored.keySource)
        return true;
    // The tolerance absorbs small float differences: 0.8004 against 0.8 is unchanged, 0.8006 is a
    // change. A duck flag counts only where kPadDuck is 1, so a difference on other pads is
    // ignored.
    for (std::size_t pad = 0; pad < live.paths.size(); ++pad) {
        if (live.paths[pad] != stored.paths[pad])
            return true;
        if (std::abs(live.volumes[pad] - stored.volumes[pad]) > 0.0005f)
            return true;
        if (std::abs(live.drives[pad] - stored.drives[pad]) > 0.0005f)
            return true;
        if (jorv::library::kPadDuck[pad] == 1 && live.ducks[pad] != stored.ducks[pad])
            return true;
    }
    return false;
}

bool secondPress(bool listOpen, std::int64_t openedAt, std::int64_t closedAt, std::int64_t pressAt)
{
    // For a press at 1000, a list closed at 960 still counts and one closed at 959 does not. The
    // list must also have opened before the press.
    return listOpen || (openedAt < pressAt && closedAt >= pressAt - 40);
}

StripList listToOpen(bool second, StripList last, bool bound, int mode)
{
    if (second)
        return nextStripList(last);
    // An unbound strip gets the instruments whatever its mode.
    if (bound && mode == 4)
        return StripList::kits;
    if (bound && mode == 3)
        return StripList::synthPresets;
    return StripList::instruments;
}

} // namespace namebox

} // namespace jorv::ui
