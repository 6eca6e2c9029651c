// The strip's gear menu: sample metadata, song and deck, favourites, loading and clearing,
// the sidechain trigger, the EQ shape and the stretch engine, with the reason words of the
// items that cannot act; and the save of a sample's tempo to the library.
#include "ui/strips/StripComponent.h"

#include "app/Fonts.h"
#include "app/JorvLookAndFeel.h"
#include "app/Theme.h"
#include "jorv/state/stretch/StretchParams.h"
#include "services/project/SampleWildcards.h"

#include <cmath>

namespace jorv::ui {

namespace {

// Builds the gear menu from the strip's present state and carries out the choice. gearItems makes
// a plain list of entries, showGearMenu turns it into a popup, and the chosen id comes back later
// to gearChosen, so the ids in those two methods must agree. savableBpm decides both whether the
// save entry is enabled and which number saveSampleMeta writes. A save then flashes its result in
// the file name caption, with a generation count keeping the delayed reset away from a newer
// caption.
theme::Look& gearLook()
{
    static theme::Look* look = new theme::Look(); // built on first use, kept until exit
    return *look;
}

const juce::String kDash(juce::CharPointer_UTF8(" \xe2\x80\x94 "));

} // namespace

// Gives the whole BPM that may be saved, from 40 to 300, or -1 when there is none. Callers treat
// any negative result as nothing to save.
int StripComponent::savableBpm() const
{
    if (player == nullptr || sample == nullptr)
        return -1;
    if (isTrack) {
        const long n = std::lround(trackBpm);
        // A TRACK uses its own tempo and ignores the player's: 128.4 gives 128, while 0, meaning
        // none, gives -1.
        return trackBpm > 0.0 && n >= 40 && n <= 300 ? static_cast<int>(n) : -1;
    }
    const int mode = player->mode.get();
    // Outside mode 0, a KIT, a pitched or a poly player has no tempo of its own to save.
    if (mode != 0 && (mode == 4 || player->pitchMode.get() || player->poly.get()))
        return -1;
    // In mode 1 the tempo counts only once it was set by hand.
    if (mode == 1 && !player->bpmManual.get())
        return -1;
    // Rounding comes before the range test, so 39.5 still passes as 40 and 39.4 fails. The floor
    // of 20 lies below the range, so a tiny or negative tempo ends as -1.
    const long n = std::lround(std::max(20.0f, player->sampleBpm.get()));
    return n >= 40 && n <= 300 ? static_cast<int>(n) : -1;
}

// The order here is the order on screen. Separators and the header carry id 0, which gearChosen
// ignores.
std::vector<StripComponent::GearItem> StripComponent::gearItems() const
{
    std::vector<GearItem> items;
    const bool hasSample = sample != nullptr;
    const bool inLibrary = hasSample && isInLibrary && isInLibrary(index);
    const int bpm = savableBpm();
    const int mode = player != nullptr ? player->mode.get() : 0;

    juce::String suffix;
    if (hasSample) {
        // The order sets which reason is shown when several apply: a missing library entry comes
        // before any tempo reason. Without a sample the item is disabled with no reason given.
        if (inLibrary && bpm >= 0)
            suffix = " (BPM " + juce::String(bpm) + ")";
        else if (!inLibrary)
            suffix = kDash + "not in the library, ANALYZE its folder first";
        else if (isTrack)
            suffix = kDash + "a TRACK's BPM is measured, none found yet";
        else if (player == nullptr || mode == 0)
            suffix = kDash + "BPM follows the master, grab the BPM field first";
        else if (mode == 4 || player->pitchMode.get() || player->poly.get())
            suffix = kDash + "BPM follows the master here, press TS to set one";
        else
            suffix = kDash + "BPM follows the master, grab the BPM field first";
    }
    items.push_back({7, "Save sample metadata" + suffix, inLibrary && bpm >= 0});
    items.push_back({8, juce::String(juce::CharPointer_UTF8("Edit sample metadata\xe2\x80\xa6")), inLibrary});
    if (hasSample && trackStateOf) {
        // A negative state means the choice does not apply, and the entry is left out. State 1 is
        // already a track, so the entry offers the way back.
        const int state = trackStateOf(index);
        if (state >= 0)
            items.push_back({11, state == 1 ? "Play as a sample" : "Play as a track", true});
    }
    if (isTrack)
        items.push_back({12, juce::String(juce::CharPointer_UTF8("Edit the grid\xe2\x80\xa6")), trackBpm > 0.0});
    items.push_back({0, {}, true, false, true});
    // SYNTH (3) and KIT (4) players can be favourites without a sample.
    items.push_back({10, "Add to favorites", player != nullptr && (hasSample || mode == 3 || mode == 4)});
    items.push_back({0, {}, true, false, true});
    items.push_back({1, juce::String(juce::CharPointer_UTF8("Load sample\xe2\x80\xa6")), true});
    items.push_back({2, "Clear player", hasSample});
    items.push_back({0, {}, true, false, true});
    items.push_back({3, "Triggers the sidechain", true, player != nullptr && player->isSidechainSource.get()});
    items.push_back({6, juce::String(juce::CharPointer_UTF8("EQ shape\xe2\x80\xa6")), player != nullptr});
    items.push_back({0, {}, true, false, true});
    items.push_back({0, "Stretch engine", true, false, false, true});
    // The engine's name may come back null; the label below then starts empty instead of building
    // a string from a null pointer.
    const char* engine = player != nullptr ? jorv::toString(static_cast<StretchEngine>(player->engine.get())) : "Signalsmith";
    const bool tsOn = player != nullptr && (isTrack || !player->pitchMode.get());
    items.push_back({4, juce::String(engine != nullptr ? engine : "") + " (TS)", tsOn, tsOn});
    items.push_back({5,
        isTrack ? "Resample (PITCH)" + kDash + "a TRACK always time-stretches" : juce::String("Resample (PITCH)"),
        player != nullptr && !isTrack, player != nullptr && !isTrack && player->pitchMode.get()});
    return items;
}

void StripComponent::showGearMenu()
{
    juce::PopupMenu menu;
    // The menu keeps only a pointer to the look and stays open after this method returns, so the
    // look must not be a local.
    menu.setLookAndFeel(&gearLook());
    for (const GearItem& item : gearItems()) {
        if (item.separator)
            menu.addSeparator();
        else if (item.header)
            menu.addSectionHeader(item.label);
        else
            menu.addItem(item.id, item.label, item.enabled, item.ticked);
    }
    // Returns at once; the id arrives when the menu closes. Closing it without a choice gives 0,
    // which falls to the default case.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&gear),
        [this](int id) { gearChosen(id); }); // strips live as long as the program
}

void StripComponent::gearChosen(int id)
{
    switch (id) {
    case 7:
        saveSampleMeta();
        break;
    case 8:
        // With no library callback set this check lets the edit through; with one, it asks again,
        // as the answer may have changed while the menu was open.
        if (sample != nullptr && !(isInLibrary && !isInLibrary(index)) && onEditSampleMeta)
            onEditSampleMeta(index);
        break;
    case 11:
        // Passes the state to change to: false when the strip is a track now, true otherwise.
        if (onPlayAsTrack)
            onPlayAsTrack(index, !(trackStateOf && trackStateOf(index) == 1));
        break;
    case 12:
        if (onOpenEdit)
            onOpenEdit(index);
        break;
    case 10:
        if (onAddFavorite)
            onAddFavorite(index);
        break;
    case 1: {
        ChooserRequest request;
        request.key = "sample";
        request.title = "Load a sample";
        request.patterns = jorv::sampleWildcards();
        // Kept in a member because the chooser answers later and would be destroyed at the end of
        // this case as a local.
        fileChooser = std::make_unique<FileChooserBox>(
            request, this, [safe = juce::Component::SafePointer<StripComponent>(this)](const juce::File& f) {
                // The strip is looked up again when the answer comes. A cancelled choice arrives
                // as an empty File and is dropped along with folders and missing files.
                auto* self = safe.getComponent();
                if (self == nullptr || f == juce::File() || !f.existsAsFile())
                    return;
                if (self->onLoadFile)
                    self->onLoadFile(self->index, f);
            });
        break;
    }
    case 2:
        setSample(nullptr, {}, false);
        break;
    case 3:
        if (player == nullptr)
            break; // nothing to switch
        // The flag is flipped before the callback, so the listener finds the new value in the
        // player.
        player->isSidechainSource.set(!player->isSidechainSource.get());
        if (onSidechainToggled)
            onSidechainToggled(index);
        syncControls();
        break;
    case 6:
        showEqDetail();
        break;
    case 4:
        if (player != nullptr) {
            player->pitchMode.set(false);
            syncControls();
        }
        break;
    case 5:
        if (player != nullptr) {
            player->pitchMode.set(true);
            syncControls();
        }
        break;
    default:
        break;
    }
}

void StripComponent::saveSampleMeta()
{
    // Worked out again instead of taken from the menu, since the tempo or mode may have changed
    // while it was open.
    const int n = savableBpm();
    if (n < 0 || !onSaveSampleBpm)
        return;
    const bool ok = onSaveSampleBpm(index, static_cast<double>(n));
    juce::String message;
    if (ok) {
        controls->bpmField->setValue(static_cast<float>(n));
        controls->bpmField->repaint();
        message = "saved " + juce::String(n) + " BPM";
    } else {
        message = "could not write tags.csv";
    }
    // The caption is widened to the message before the flash, or a short file name's width could
    // cut it off.
    captionWidth = static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9.0f, false), message))) + 8;
    // The number is taken after the increment, so it names this message alone. If this is 5 and a
    // new sample makes it 6, the timer below finds 6 and leaves the sample's caption as it is. A
    // second save cancels the first one's reset in the same way.
    const int generation = ++captionGeneration;
    fitFileName();
    fileName.flash(message);
    juce::Timer::callAfterDelay(2000, [safe = juce::Component::SafePointer<StripComponent>(this), generation] {
        auto* self = safe.getComponent();
        if (self == nullptr || self->captionGeneration != generation)
            return;
        // Back to the width of the name still loading, or to 0 when nothing is. The state is read
        // now, two seconds later, not when the save was made.
        self->captionWidth = self->sampleLoading && self->loadingName.isNotEmpty()
            ? static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9.0f, false), self->loadingName))) + 8
            : 0;
        ++self->captionGeneration;
        self->fitFileName();
    });
}

} // namespace jorv::ui
