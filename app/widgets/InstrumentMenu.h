// The pop-up menu that chooses an instrument, and the one label rule of instruments: the
// eighteen instruments by family with the user's own instruments under their parents, headed
// for the CREATE panel's pickers by AUTO, DRUM KIT and the factory synth presets, or by KEEP
// and RANDOM. The strip menu behind a strip's name (ui/strips/StripMenus) builds its
// instrument lists from the same families. The menu is asynchronous and only reports the
// pick; it changes nothing itself.
#pragma once

#include "jorv/library/UserVocab.h"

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
// The same with the submenus drawn in `look` (a menu of another look holding the families).
void addFamilies(juce::PopupMenu& menu, int& nextId, std::vector<InstrumentRow>& rows, int family, int instrument,
    const std::string& userName, const jorv::library::UserVocab* vocab, int copyFamily, juce::PopupMenu* copyOut,
    juce::LookAndFeel& look);

// The instrument menu and its rows; with `openFamily` 0-7 the menu is that family's submenu.
juce::PopupMenu buildInstrumentMenu(int family, int instrument, const std::string& userName, MenuTop top,
    const jorv::library::UserVocab* vocab, int openFamily, std::vector<InstrumentRow>& rows);

// Pops up the instrument menu at `screenArea`; `onPick` gets (family, instrument, name) of a
// pick and is not called on a dismissal.
void showInstrumentMenu(juce::Component& target, juce::Rectangle<int> screenArea, int family, int instrument,
    const std::string& userName, MenuTop top, const jorv::library::UserVocab* vocab,
    std::function<void(int, int, std::string)> onPick, int openFamily);

} // namespace jorv::ui
