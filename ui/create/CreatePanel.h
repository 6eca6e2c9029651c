// Stand-in for the CREATE panel: hidden, with the queries and
// callbacks the main window sets.
#pragma once

#include "jorv/library/UserVocab.h"
#include "ui/create/CreateSettings.h"
#include "ui/edit/RenderKind.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace jorv::ui {

class CreatePanel : public juce::Component {
public:
    using RenderDone = std::function<void(const juce::Array<juce::File>&, const juce::String&)>;

    void setSettings(CreateSettings* s) { settings = s; }
    void setVocab(const jorv::library::UserVocab* v) { vocab = v; }
    void sync() { }

    std::function<int(int)> instrumentOf;
    std::function<int(int)> familyOf;
    std::function<std::string(int)> instrumentNameOf;
    std::function<void()> onSettingsChanged;
    std::function<void()> onClose;
    std::function<void(const std::vector<int>&, RenderKind, RenderDone)> onRender;

    CreateSettings* settings = nullptr;
    const jorv::library::UserVocab* vocab = nullptr;
};

} // namespace jorv::ui
