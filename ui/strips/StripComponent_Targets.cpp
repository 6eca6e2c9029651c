// The strip reached by name: its MIDI-mappable targets, the rectangles of its named cells
// for the first-run guide, and scripted taps and drags on its waveform.
#include "ui/strips/StripComponent.h"

#include "app/widgets/MapTargets.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// All four stems and no stem both come out as 0, so a caller can't tell them apart afterwards: 15
// gives 0 and 0 gives 0, while 5 stays 5. Bits above the low four are dropped first, so 31 also
// gives 0.
int stemMask(int mask)
{
    mask &= 15;
    return mask == 15 ? 0 : mask;
}

} // namespace

// The lambdas passed to addValue capture this, so the strip must still exist whenever one of them
// is called. Ids are prefix plus suffix, so strips that share a registry need different prefixes.
// controls is used without a check and has to exist by now.
void StripComponent::registerMapTargets(MapRegistry& r, const std::string& prefix, const std::string& group)
{
    // Holds prefix by reference, so it is for use inside this call only and must not be captured
    // by a callback that outlives it.
    const auto id = [&prefix](const char* suffix) { return prefix + suffix; };
    r.addFader(id("vol"), "VOLUME", group, volumeFader);
    r.addFader(id("high"), "EQ HIGH", group, highFader);
    r.addFader(id("mid"), "EQ MID", group, midFader);
    r.addFader(id("low"), "EQ LOW", group, lowFader);
    r.addFader(id("filter"), "FILTER", group, filterFader);
    r.addFader(id("delay"), "DELAY SEND", group, dlyFader);
    r.addFader(id("reverb"), "REVERB SEND", group, revFader);
    r.addFader(id("drive"), "DRIVE", group, drvFader);
    r.addFader(id("sc"), "SIDECHAIN", group, scFader);
    r.addToggle(id("play"), "PLAY / STOP", group, playPill);
    controls->registerMapTargets(r, prefix, group);
    synthFace.registerMapTargets(r, prefix, group);
    kitFace.registerMapTargets(r, prefix, group);
    trackFace.registerMapTargets(r, prefix, group);

    // The setters run this test at each call, since the stem status and the callback can change
    // after registration. They capture it by value because this local is gone once registration
    // returns.
    const auto stemsUsable = [this] { return stemStatus.available == 1 && static_cast<bool>(onPickStem); };
    r.addValue(
        id("stem"), "STEM", group, TargetKind::value,
        [this, stemsUsable](float v) {
            if (!stemsUsable())
                return;
            // Sixteen steps over 0 to 1: 0.5 gives 7.5, which rounds to mask 8, and 1.0 gives 15,
            // which stemMask() sends as 0. Values outside the range land on the nearest end.
            const int n = v < 0.0f ? 0 : static_cast<int>(std::lround(std::min(v, 1.0f) * 15.0f));
            onPickStem(index, stemMask(n));
        },
        [this] { return static_cast<float>(stemStatus.stems & 15) / 15.0f; }, &bodyStems);
    // The order has to match kStemBits, because the loop pairs name k with bit k.
    const std::pair<const char*, const char*> singles[] = {{"stem.drums", "STEM DRUMS"}, {"stem.bass", "STEM BASS"},
        {"stem.vocals", "STEM VOCALS"}, {"stem.music", "STEM MUSIC"}};
    for (int k = 0; k < 4; ++k) {
        const int bit = kStemBits[k];
        r.addValue(
            id(singles[k].first), singles[k].second, group, TargetKind::toggle,
            [this, stemsUsable, bit](float v) {
                if (!stemsUsable())
                    return;
                const bool on = v >= 0.5f;
                // A repeated value must not flip the stem back. Past this check the bit is known
                // to differ from the wanted state, so a plain XOR reaches it: with stems at 5,
                // switching bit 2 on gives 7.
                if (on == ((stemStatus.stems & bit) != 0))
                    return;
                const int mask = stemStatus.memoryFull || stemStatus.failed ? stemStatus.stems | bit : stemStatus.stems ^ bit;
                onPickStem(index, stemMask(mask));
            },
            [this, bit] { return (stemStatus.stems & bit) != 0 ? 1.0f : 0.0f; }, nullptr);
    }
    r.addPress(id("zoomin"), "ZOOM IN", group, zoomInChip);
    r.addPress(id("zoomout"), "ZOOM OUT", group, zoomOutChip);
    r.addToggle(id("snap"), "GRID SNAP", group, gridChip);
    r.addChoice(id("snapgrid"), "SNAP GRID", group, snapField);

    // The markers: a loop locked to bars is first turned into free markers.
    const auto unlock = [this] {
        if (player == nullptr || waveform == nullptr)
            return;
        const auto& s = waveform->sample;
        if (s != nullptr && s->frames > 0 && player->mode.get() == 0 && player->loopLengthBarsX100.get() != 0) {
            // The span has to be worked out while the bar length is still set, because that length
            // goes into the calculation. Its end frame then becomes a fraction of the sample:
            // frame 48000 of 96000 puts the end marker at 0.5.
            const PlaySpan span = player->playSpanAt(s->frames, s->sampleRate, player->loopLengthBarsX100.get());
            player->markerE.set(static_cast<float>(span.end) / static_cast<float>(s->frames));
            player->loopLengthBarsX100.set(0);
        }
    };
    r.addValue(
        id("start"), "START (S)", group, TargetKind::value,
        [this, unlock](float v) {
            if (player == nullptr || waveform == nullptr)
                return;
            unlock();
            // This can still hold after unlock() when no sample with frames is loaded, as the bar
            // length is then left alone. The end marker does not limit the start in that case, and
            // a fixed 0.999 does.
            const bool locked = player->loopLengthBarsX100.get() != 0 && player->mode.get() == 0;
            const float u = locked ? 0.999f : player->markerE.get() - 0.001f;
            // Keeps the start at least 0.001 before the end: with the end at 0.4, a value of 0.7
            // becomes 0.399. The inner max stops the upper bound from falling below 0, since
            // std::clamp needs its bounds in order.
            const float x = v < 0.0f ? 0.0f : std::clamp(v, 0.0f, std::max(0.0f, u));
            const bool link = player->linkSL.get();
            // Mode 0 starts from markerL and the other modes from markerS. The second marker
            // follows only when the two are linked, and the getter below makes the same choice.
            if (player->mode.get() == 0) {
                player->markerL.set(x);
                if (link)
                    player->markerS.set(x);
            } else {
                player->markerS.set(x);
                if (link)
                    player->markerL.set(x);
            }
            if (waveform->onChanged)
                waveform->onChanged();
            waveform->repaint();
        },
        [this] {
            if (player == nullptr || waveform == nullptr)
                return 0.0f;
            return player->mode.get() != 0 ? player->markerS.get() : player->markerL.get();
        },
        nullptr);
    r.addValue(
        id("end"), "END (E)", group, TargetKind::value,
        [this, unlock](float v) {
            if (player == nullptr || waveform == nullptr)
                return;
            unlock();
            // With the bar length still set, the end is not free to move by itself, so the value
            // goes to the region as a whole.
            if (player->mode.get() == 0 && player->loopLengthBarsX100.get() != 0) {
                waveform->moveRegionTo(v);
            } else {
                const float s = player->mode.get() != 0 ? player->markerS.get() : player->markerL.get();
                // The mirror of the start limit: with the start at 0.25, a value of 0.1 becomes
                // 0.251. The min keeps the lower bound from passing 1 when the start is already at
                // the far end.
                player->markerE.set(std::clamp(v, std::min(1.0f, s + 0.001f), 1.0f));
            }
            if (waveform->onChanged)
                waveform->onChanged();
            waveform->repaint();
        },
        [this] { return player == nullptr || waveform == nullptr ? 1.0f : player->markerE.get(); }, nullptr);
}

// Names match without regard to case, and the tests run in order, so the fixed names win over a
// header cell of the same name. An empty rectangle means the name is unknown or its cell can't be
// shown now.
juce::Rectangle<int> StripComponent::cellBounds(const juce::String& name) const
{
    const auto is = [&name](const char* word) { return name.equalsIgnoreCase(word); };
    if (is("PITCH"))
        return controls->pitchBlock->isVisible() ? controls->pitchBlock->getBounds() : juce::Rectangle<int>();
    if (is("play"))
        return playPill.getBounds();
    if (is("wave") || is("roll")) {
        const auto v = viewSwitch.getBounds();
        if (!viewSwitch.allowBoth) // the single-choice form
            return v;
        // An odd width gives the spare pixel to the roll: 57 splits into 28 and 29.
        const int half = v.getWidth() / 2;
        return is("wave") ? v.withWidth(half) : v.withTrimmedLeft(half);
    }
    const juce::String upper = name.toUpperCase();
    // Only a bare letter or a letter with a signed offset counts as a marker, so a name such as
    // EDIT falls through to the header cells.
    if ((upper.startsWithChar('S') || upper.startsWithChar('E'))
        && (upper.length() == 1 || upper[1] == '+' || upper[1] == '-')) {
        if (waveform == nullptr || !waveform->isVisible() || waveform->getWidth() <= 0 || player == nullptr)
            return {};
        const bool loop = player->mode.get() == 0;
        const float m = upper[0] == 'S' ? (loop ? player->markerL.get() : player->markerS.get()) : player->markerE.get();
        int offset = 0;
        if (upper.length() > 1)
            offset = upper.substring(1).getIntValue();
        const int w = waveform->getWidth();
        // The offset is in pixels and the result stays inside the waveform: at width 200 with the
        // marker at 0.25, "S-10" gives 40.
        const int x = std::clamp(offset + static_cast<int>(static_cast<float>(w) * m), 0, w - 1);
        return {waveform->getX() + x, waveform->getY() + waveform->getHeight() / 2, 1, 1};
    }
    if (upper.startsWith("PAD")) {
        const juce::String rest = upper.substring(3);
        const int dot = rest.indexOfChar('.');
        const juce::String number = dot >= 0 ? rest.substring(0, dot) : rest;
        const juce::String part = dot >= 0 ? rest.substring(dot + 1) : juce::String();
        // The explicit test for an empty number is needed because containsOnly() accepts an empty
        // string.
        if (!number.containsOnly("0123456789") || number.isEmpty() || !kitFace.isVisible())
            return {};
        const int n = number.getIntValue();
        if (n < 1 || n > 8 || part.isNotEmpty())
            return {}; // the pads' own controls arrive with the kit face
        // Pads are numbered from 1 in names and from 0 in the kit face. The translation moves the
        // face's own coordinates into the strip's.
        return kitFace.padBounds(n - 1).translated(kitFace.getX(), kitFace.getY());
    }
    if (is("body.left") || is("body.roll")) {
        if (!besideShown || waveform == nullptr || roll == nullptr)
            return {};
        const juce::Rectangle<int> part = is("body.left") ? waveform->getBounds() : roll->getBounds();
        return {part.getX() + (part.getWidth() - 1) / 2, part.getY() + (part.getHeight() - 1) / 2, 1, 1};
    }
    if (is("view"))
        return viewSwitch.getBounds();
    if (is("gear"))
        return gear.getBounds();
    // Both lengths are tested so that a name without a rectangle is not looked up. The first match
    // wins.
    for (int i = 0; i < headerCellNames.size() && i < static_cast<int>(headerCellRects.size()); ++i)
        if (headerCellNames[i].equalsIgnoreCase(name))
            return headerCellRects[static_cast<std::size_t>(i)];
    return {};
}

// x and y are fractions of the waveform's size, not pixels. The handlers are called directly, so
// their effects are done when this returns. A double tap sends one press, the double-click and one
// release, all carrying the same click count.
void StripComponent::tapWaveform(float x, float y, int clickCount)
{
    if (waveform == nullptr || waveform->getWidth() == 0)
        return;
    auto& w = *waveform;
    const juce::Point<float> at(x * static_cast<float>(w.getWidth()), y * static_cast<float>(w.getHeight()));
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&](int clicks) {
        return juce::MouseEvent(source, at, juce::ModifierKeys(), 1.0f, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &w, &w, now, at, now, clicks, false);
    };
    w.mouseDown(event(clickCount));
    if (clickCount > 1)
        w.mouseDoubleClick(event(clickCount));
    w.mouseUp(event(clickCount));
}

void StripComponent::dragWaveform(float x0, float x1, float y)
{
    if (waveform == nullptr || waveform->getWidth() == 0)
        return;
    auto& w = *waveform;
    const float width = static_cast<float>(w.getWidth());
    const float height = static_cast<float>(w.getHeight());
    const juce::Point<float> a(x0 * width, y * height);
    const juce::Point<float> b(x1 * width, y * height);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&](juce::Point<float> at, bool moved) {
        // The press position stays at the start point for every event, so a handler that measures
        // distance from the press sees the drag grow.
        return juce::MouseEvent(source, at, juce::ModifierKeys(), 1.0f, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &w, &w, now, a, now, 1, moved);
    };
    w.mouseDown(event(a, false));
    // A stop halfway gives the handlers two drag steps: from 0.2 to 0.6 on a width of 500, they
    // see 100, 200 and 300. The release is flagged as moved, so it can be told from a click.
    w.mouseDrag(event((a + b) * 0.5f, true));
    w.mouseDrag(event(b, true));
    w.mouseUp(event(b, true));
}

} // namespace jorv::ui
