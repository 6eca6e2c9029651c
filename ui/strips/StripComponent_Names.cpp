// The strip's name box: what it says (slot name, synth preset, kit, song title), whether the
// live sound still equals the stored preset or kit, the press that opens the pick lists in
// turn, and what a pick does.
#include "ui/strips/StripComponent.h"

#include "app/Utf8Text.h"
#include "app/widgets/InstrumentMenu.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "ui/strips/KitStore.h"
#include "ui/strips/NameBox.h"
#include "ui/strips/StripMenus.h"
#include "ui/strips/SynthPresetStore.h"

namespace jorv::ui {

namespace {

// Uses the same millisecond scale as the mouse-down time in pressName, so the list's opening and
// closing times can be compared with it.
std::int64_t wallClockMs()
{
    return juce::Time::currentTimeMillis();
}

} // namespace

juce::String StripComponent::slotName() const
{
    return namebox::slotName(roleFamily, roleInstrument, roleName);
}

juce::String StripComponent::slotNameShort() const
{
    return namebox::slotNameShort(roleFamily, roleInstrument, roleName);
}

// Runs in two stages. The texts are rebuilt into a key and pushed to the box only when the key or
// the mode flags differ from last time; the edited mark is worked out on each call, since the live
// sound can change while the name stays the same.
void StripComponent::syncNameBox()
{
    if (player == nullptr)
        return;
    const int mode = player->mode.get();
    const bool isSynth = mode == 3;
    const bool isKit = mode == 4;
    namebox::Facts f;
    f.mode = mode;
    f.synthName = fromUtf8(player->synth.name());
    f.kitName = fromUtf8(kit.name);
    f.isTrack = isTrack;
    f.songTitle = songTitle;
    f.songShortTitle = songShortTitle;
    f.family = roleFamily;
    f.instrument = roleInstrument;
    f.roleName = roleName;
    const namebox::Texts t = namebox::texts(f);
    const juce::String key = t.key();
    if (!(isSynth == nameWasSynth && isKit == nameWasKit && key == nameKey)) {
        nameWasSynth = isSynth;
        nameWasKit = isKit;
        nameKey = key;
        nameBox.setPreset(t.preset);
        nameBox.setTexts(t.full, t.shortText);
        nameBox.setTooltip(t.tooltip);
        // The name's width feeds the header's fitting, so new texts need a new layout. It sits
        // inside the change test to avoid a layout on each call.
        resized();
    }
    bool changed = false;
    if (isKit && kitStore != nullptr && !kit.name.empty()) {
        const juce::String name = f.kitName;
        // The stored kit is looked up again only when the name or the store's generation differs
        // from the cached pair. Both are needed: a store can change the contents behind an
        // unchanged name.
        if (!(kitRefName == name && kitRefCount == kitStore->generation)) {
            kitRefName = name;
            kitRefCount = kitStore->generation;
            kitRef = kitStore->reference(kit.name);
        }
        if (kitRef != nullptr) {
            // Pad volumes are held by the player, so they are copied over those in the kit before
            // comparing; otherwise a moved pad volume would not count as an edit. The player must
            // have at least as many pads as live.volumes.
            SessionData::Player::Kit live = kit;
            for (std::size_t pad = 0; pad < live.volumes.size(); ++pad)
                live.volumes[pad] = player->kit.padVolume[pad].get();
            changed = namebox::kitChanged(live, *kitRef);
        }
    } else if (isSynth && synthPresetStore != nullptr) {
        const juce::String name = f.synthName;
        if (!(presetRefName == name && presetRefCount == synthPresetStore->generation)) {
            presetRefName = name;
            presetRefCount = synthPresetStore->generation;
            presetRef = synthPresetStore->reference(player->synth.name());
        }
        // Without a stored preset to compare with, changed stays false, so an unknown name is not
        // marked as edited. The kit branch follows the same rule.
        if (presetRef != nullptr)
            changed = !(synth::capturePatch(*player) == *presetRef);
    }
    // Also runs outside synth and kit mode, where changed is false, and so clears a mark left from
    // the earlier mode.
    nameBox.setEdited(changed);
}

// The time of the mouse press is compared with the list's times, because this handler may run
// later than the press itself. Both decisions are made before the old menu is dismissed and
// openStripList overwrites listOpen, lastList and listOpenedAt.
void StripComponent::pressName(bool inWindow)
{
    const std::int64_t t = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime().toMilliseconds();
    const bool second = namebox::secondPress(listOpen, listOpenedAt, listClosedAt, t);
    const StripList list = namebox::listToOpen(second, lastList, player != nullptr, player != nullptr ? player->mode.get() : 0);
    if (listOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    openStripList(list, inWindow);
}

// Collects what the menus need into one state object, records the opening, then shows the list.
// The result comes back later through the callback, so nothing after showStripMenu may rely on a
// pick having been made.
void StripComponent::openStripList(StripList list, bool inWindow)
{
    if (player == nullptr)
        return;
    StripMenuState state;
    state.family = roleFamily;
    state.instrument = roleInstrument;
    state.userName = roleName;
    state.vocab = userVocab;
    if (synthPresetStore != nullptr) {
        // Rescanned before the copy, so the menu lists the presets as they are at this opening.
        // The kits below are handled the same way.
        synthPresetStore->rescan();
        state.userPresets = synthPresetStore->userPresets;
    }
    for (const auto& preset : synth::factoryPresets())
        state.factoryPresets.add(juce::String(std::string(preset.name)));
    const int mode = player->mode.get();
    state.synthMode = mode == 3;
    if (state.synthMode)
        state.currentPreset = fromUtf8(player->synth.name());
    if (kitStore != nullptr) {
        kitStore->rescan();
        state.userKits = kitStore->userKits;
        state.producerKits = kitStore->producerKits;
    }
    state.currentKit = fromUtf8(kit.name);
    state.kitMode = mode == 4;

    listOpen = true;
    lastList = list;
    listOpenedAt = wallClockMs();
    // Numbers each opening. If list 4 is replaced by list 5 and its callback comes afterwards, 4
    // no longer matches, so the callback leaves listOpen true for list 5 instead of marking it
    // closed.
    const int generation = ++listGeneration;
    // An InstrumentButton that still exists is used as the anchor; otherwise the name box is. The
    // request is cleared below, so it serves one opening and the next falls back to the name box
    // unless it is set again.
    juce::Component* anchor = listAnchor != nullptr && dynamic_cast<InstrumentButton*>(listAnchor.getComponent()) != nullptr
        ? listAnchor.getComponent()
        : &nameBox;
    listAnchor = nullptr;
    if (auto* button = dynamic_cast<InstrumentButton*>(anchor))
        button->setMenuOpen(true);
    // The strip or the button may be deleted while the menu is up, so the callback holds both by
    // SafePointer and tests them before use.
    showStripMenu(*anchor, list, state, inWindow,
        [safe = juce::Component::SafePointer<StripComponent>(this), generation,
            anchorRef = juce::Component::SafePointer<juce::Component>(anchor)](const StripPick& pick) {
            auto* self = safe.getComponent();
            if (self == nullptr)
                return;
            if (generation == self->listGeneration) {
                self->listOpen = false;
                self->listClosedAt = wallClockMs();
                if (auto* button = dynamic_cast<InstrumentButton*>(anchorRef.getComponent()))
                    button->setMenuOpen(false);
            }
            // Outside the generation test: that test guards only the open and closed bookkeeping,
            // and a pick from a replaced list is still applied.
            self->applyPick(pick);
        });
}

// Only action 1 changes the strip itself; the others are passed to the owner with the strip's
// index, and an unset callback makes them do nothing. Actions outside 1 to 7 are ignored.
void StripComponent::applyPick(const StripPick& pick)
{
    switch (pick.action) {
    case 1:
        // The slot is set before the owner is told, so a listener that reads the strip finds the
        // new slot.
        setSlot(pick.family, pick.instrument, pick.userName);
        if (onPickInstrument)
            onPickInstrument(index, pick.family, pick.instrument, pick.userName);
        break;
    case 2:
        if (onApplySynthPreset)
            onApplySynthPreset(index, pick.itemName);
        break;
    // The two save actions differ only in the flag: 3 passes false and 4 passes true. Actions 6
    // and 7 do the same for kits.
    case 3:
    case 4:
        if (onSaveSynthPreset)
            onSaveSynthPreset(index, pick.action == 4);
        break;
    case 5:
        if (onApplyKit)
            onApplyKit(index, pick.itemName);
        break;
    case 6:
    case 7:
        if (onSaveKit)
            onSaveKit(index, pick.action == 7);
        break;
    default:
        break;
    }
}

// Opens the instrument menu directly, without the listOpen and listGeneration bookkeeping of
// openStripList. The anchor is a single pixel in screen coordinates: a strip at (100, 200) gives
// (130, 224).
void StripComponent::openInstrumentMenu(int passThrough)
{
    const auto at = getScreenPosition() + juce::Point<int>(30, 24);
    showInstrumentMenu(*this, {at.x, at.y, 1, 1}, roleFamily, roleInstrument, roleName, MenuTop::none, userVocab,
        [safe = juce::Component::SafePointer<StripComponent>(this)](int family, int instrument, std::string name) {
            auto* self = safe.getComponent();
            if (self == nullptr)
                return;
            self->setSlot(family, instrument, name);
            if (self->onPickInstrument)
                self->onPickInstrument(self->index, family, instrument, name);
        },
        passThrough);
}

} // namespace jorv::ui
