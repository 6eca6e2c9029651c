// Stand-in for the share sheet, made on first use.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class SharePanel : public juce::Component { };

} // namespace jorv::ui
