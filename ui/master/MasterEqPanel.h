// Stand-in for a master equaliser panel of the master effects bar.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class MasterEqPanel : public juce::Component { };

} // namespace jorv::ui
