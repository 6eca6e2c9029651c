// The settings window as the main window builds it: the window of ui/settings with the pages
// of other features it shows, made here when the window asks for them (the AI page and its
// SAMPLES page, the render page, the mapping page in its frame) and kept by their types for
// the main window's wiring. Message thread only.
#pragma once

#include "ui/settings/SettingsWindow.h"

#include <memory>

namespace jorv {
struct Transport;
} // namespace jorv

namespace jorv::ui {

class AiPanel;
class MapRegistry;
class MappingPage;
class RenderPage;
class TagLibrary;
struct MidiMap;

class HubSettingsWindow final : public SettingsWindow {
public:
    // Built hidden; without `devices` there is no mapping page. The references must outlive
    // the window.
    HubSettingsWindow(juce::AudioDeviceManager* devices, MidiRouter& router, Engine& engine, Transport& transport,
        TagLibrary& library, InputMatrix& inputs, MidiMatrix& midiMatrix, MapRegistry& registry, MidiMap& midiMap);
    ~HubSettingsWindow() override;

    // Owned by their tabs; the mapping page is null without an audio device manager.
    AiPanel* aiPage = nullptr;
    RenderPage* renderPage = nullptr;
    MappingPage* mappingPage = nullptr;

private:
    class Pages;
    HubSettingsWindow(std::unique_ptr<Pages> made, juce::AudioDeviceManager* devices, MidiRouter& router,
        Engine& engine, InputMatrix& inputs, MidiMatrix& midiMatrix);
    std::unique_ptr<Pages> pages;
};

} // namespace jorv::ui
