// The pop-up menus that choose a player's sound, and the one label rule of instruments: the
// instrument menu (the eighteen instruments by family with the user's own instruments under
// their parents, headed for the CREATE panel's pickers by AUTO, DRUM KIT and the factory
// synth presets, or by KEEP and RANDOM) and the strip menu behind a strip's name (the
// instruments, synth presets and kits it can take, and the SAVE entries of its synth or kit).
// Both are asynchronous and only report the pick; they change nothing themselves.
#pragma once

#include "ui/strips/StripMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace jorv::ui {

// One selectable entry of the instrument menu, in entry order (entry id = index + 1).
// family: 0-7, -1 for AUTO, KEEP, DRUM KIT and a synth preset, -2 RANDOM; instrument: 0-17,
// -1 a whole family or AUTO or KEEP, -2 RANDOM, -3 DRUM KIT, -4 a factory synth preset.
struct InstrumentRow {
    int family = -1;
    int instrument = -1;
    std::string userName; // the user instrument's or the synth preset's name
};

// The entries that head the instrument menu.
enum class MenuTop : int { none = 0, autoKitPresets = 1, keepRandom = 2 };

// The display text of instrument 0-17 or of a user instrument `name` under it ("Keys/piano -
// mono" with an en dash, "Rhodes - mono"); empty outside 0-17.
juce::String instrumentLabel(int index, const std::string& name);

// Appends the eight family submenus to `menu`, numbering entries from `nextId` and appending
// one row per entry; the submenu of `copyFamily` is also copied to `copyOut` when given.
void addFamilies(juce::PopupMenu& menu, int& nextId, std::vector<InstrumentRow>& rows, int family, int instrument,
    const std::string& userName, const jorv::library::UserVocab* vocab, int copyFamily, juce::PopupMenu* copyOut);

// The instrument menu and its rows; with `openFamily` 0-7 the menu is that family's submenu.
juce::PopupMenu buildInstrumentMenu(int family, int instrument, const std::string& userName, MenuTop top,
    const jorv::library::UserVocab* vocab, int openFamily, std::vector<InstrumentRow>& rows);

// Pops up the instrument menu at `screenArea`; `onPick` gets (family, instrument, name) of a
// pick and is not called on a dismissal.
void showInstrumentMenu(juce::Component& target, juce::Rectangle<int> screenArea, int family, int instrument,
    const std::string& userName, MenuTop top, const jorv::library::UserVocab* vocab,
    std::function<void(int, int, std::string)> onPick, int openFamily);

// The strip menu leading with `list` and its picks (entry id = index + 1).
juce::PopupMenu buildStripMenu(StripList list, const StripMenuState& state, std::vector<StripPick>& picks);

// Pops up the strip menu at `target` (inside its top-level window when `insideTopLevel`);
// `onPick` runs once per showing, with the empty pick when the menu was dismissed.
void showStripMenu(juce::Component& target, StripList list, const StripMenuState& state, bool insideTopLevel,
    std::function<void(const StripPick&)> onPick);

} // namespace jorv::ui
