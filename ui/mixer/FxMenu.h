// The pop-up menu of an insert slot (choose an effect, bypass or turn it on, replace it,
// remove it) and the words of a stepped effect parameter's steps. The menu's items are plain
// records, so that tests read and run them without a screen.
#pragma once

#include "jorv/state/fx/Rack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace jorv::ui::fxui {

struct MenuItem {
    enum class Act { setKind, flipBypass, remove };
    juce::String text;
    Act act = Act::setKind;
    int kind = 0; // the kind setKind installs
    bool ticked = false;
    bool inReplace = false; // under "REPLACE WITH"
};

// The items of the menu for the slot at `position`: an empty slot lists the seven kinds; a
// filled one offers "TURN ON" or "BYPASS", the kinds under "REPLACE WITH" (the current one
// ticked), a separator and "REMOVE".
std::vector<MenuItem> menuItems(const jorv::fx::Rack& rack, int position);
// Runs an item on the rack.
void apply(jorv::fx::Rack& rack, int position, const MenuItem& item);

// Shows the menu at `target` and returns at once; a chosen item changes the rack, then calls
// `changed` when it is set.
void showMenu(jorv::fx::Rack& rack, int position, juce::Component& target, std::function<void()> changed);

// One word per step of a stepped parameter: note names for "KEY", scale names for "SCALE",
// HIGH/MID/LOW for "VOICE", else each value and the unit upper-cased ("8 BIT"); empty for a
// continuous parameter.
juce::StringArray stepWords(const jorv::fx::ParamInfo& info);

} // namespace jorv::ui::fxui
