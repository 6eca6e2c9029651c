// Stand-ins for the strip's pick lists and the instrument menu (the player faces and preset
// stores, which build the real menus, come later): plain pop-up menus of the families and
// their instruments, the synth presets and the kits, each calling its handler exactly once.
#pragma once

#include "ui/strips/StripMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace jorv::ui {

using StripPickHandler = std::function<void(const StripPick&)>;

// Shows the list for `list` from `state` at `anchor` (inside its top-level window when
// `inWindow`); the handler gets the pick, or a pick of kind 0 when the menu is dismissed.
void showStripMenu(juce::Component& anchor, StripList list, const StripMenuState& state, bool inWindow,
    StripPickHandler handler);

// The menu the items of showStripMenu come from (for tests): item ids and their picks.
juce::PopupMenu buildStripMenu(StripList list, const StripMenuState& state, std::vector<StripPick>& picks);

// The instrument menu of a strip at a screen area; the callback gets (family, instrument,
// user instrument) of a pick and is not called on a dismissal.
void showInstrumentMenu(juce::Component& component, juce::Rectangle<int> screenArea, int family, int instrument,
    const std::string& userInstrument, int menuTop, const jorv::library::UserVocab* vocab,
    std::function<void(int, int, std::string)> callback, int passThrough);

} // namespace jorv::ui
