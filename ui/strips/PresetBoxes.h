// The framework's boxes that saving a sound or a kit asks through: a name dialog (a field
// named "name" labelled NAME, SAVE on Return, CANCEL on Escape) and the overwrite question
// ("Replace" and "Cancel"). Results are mapped by the button pressed: only SAVE gives a
// name, and only the Replace button itself answers true (Cancel, Escape and closing the box
// answer false).
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace jorv::ui::presetbox {

void askName(const juce::String& title, const juce::String& message, const juce::String& defaultName,
    std::function<void(std::optional<juce::String>)> done);

void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool replace)> done);

} // namespace jorv::ui::presetbox
