// Stand-in for the mixer's insert-effect editor, made on demand.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class FxEditor : public juce::Component { };

} // namespace jorv::ui
