/*
 * Builds the settings window around a Pages object that makes the other features' pages on
 * request. Pages exists first, the SettingsWindow base gets a reference to it, and the typed page
 * pointers are copied out once the base is built.
 */
#include "ui/hub/HubSettingsWindow.h"

#include "ui/ai/AiPanel.h"
#include "ui/edit/RenderPage.h"
#include "ui/mapping/MappingPage.h"

namespace jorv::ui {

// The pages the window asks for, made from what the main window gives them.
class HubSettingsWindow::Pages final : public SettingsWindow::Guests {
public:
    Pages(TagLibrary& library, Engine& engine, Transport& transport, MapRegistry& registry, MidiMap& midiMap)
        : library(library)
        , engine(engine)
        , transport(transport)
        , registry(registry)
        , midiMap(midiMap)
    {
    }

    Page makeAiPage() override
    {
        ai = new AiPanel(library);
        return {ai, ai};
    }
    // The samples page lives inside the AI page, so makeAiPage must have run before this.
    Page samplesPage() override { return {ai->samplesPage.get(), ai->samplesPage.get()}; }
    Page makeRenderPage() override
    {
        render = new RenderPage(engine, transport);
        return {render, render};
    }
    std::unique_ptr<juce::Component> makeMappingTab() override
    {
        auto page = std::make_unique<MappingPage>(registry, midiMap);
        // Noted before the page moves into its scroller; the move passes on ownership, and the
        // object keeps its address.
        mapping = page.get();
        return std::make_unique<MappingScroller>(std::move(page));
    }
    void shownOnAiTab() override { ai->revealKey(); }
    void shown() override { render->refresh(); }
    void closed() override
    {
        // The mapping tab may never have been asked for, which leaves the pointer null.
        if (mapping != nullptr)
            mapping->hidden();
    }

    // Null until the matching make function runs; these pointers own nothing.
    AiPanel* ai = nullptr;
    RenderPage* render = nullptr;
    MappingPage* mapping = nullptr;

private:
    TagLibrary& library;
    Engine& engine;
    Transport& transport;
    MapRegistry& registry;
    MidiMap& midiMap;
};

HubSettingsWindow::HubSettingsWindow(juce::AudioDeviceManager* devices, MidiRouter& router, Engine& engine,
    Transport& transport, TagLibrary& library, InputMatrix& inputs, MidiMatrix& midiMatrix, MapRegistry& registry,
    MidiMap& midiMap)
    : HubSettingsWindow(std::make_unique<Pages>(library, engine, transport, registry, midiMap), devices, router, engine,
        inputs, midiMatrix)
{
}

// The pages are made before the window that asks for them.
HubSettingsWindow::HubSettingsWindow(std::unique_ptr<Pages> made, juce::AudioDeviceManager* devices, MidiRouter& router,
    Engine& engine, InputMatrix& inputs, MidiMatrix& midiMatrix)
    : SettingsWindow(devices, router, engine, inputs, midiMatrix, *made)
    , pages(std::move(made))
{
    // Read through the member, as made is empty after the move. Copied once: a page made later
    // would not appear here.
    aiPage = pages->ai;
    renderPage = pages->render;
    mappingPage = pages->mapping;
}

// Defined here, where Pages is a complete type, which the unique_ptr needs to delete it.
HubSettingsWindow::~HubSettingsWindow() = default;

} // namespace jorv::ui
