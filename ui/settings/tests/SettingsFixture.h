// What a settings window is built on, owned by one fixture: engine, transport, MIDI router,
// tag library, routing matrices, mapping registry and bindings, a device manager that is
// never opened (given to the window when a test wants the device tabs), and stand-ins for the
// pages other features make (the main window's settings window, ui/hub/HubSettingsWindow,
// makes the real ones).
#pragma once

#include "app/InputMatrix.h"
#include "app/MidiMap.h"
#include "app/MidiMatrix.h"
#include "app/MidiRouter.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/PageStack.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/MidiRecorder.h"
#include "services/library/TagLibrary.h"
#include "tests/support/TestRig.h"
#include "ui/settings/SettingsWindow.h"

#include <memory>

namespace jorv::test {

// Empty pages in place of the AI, SAMPLES, RENDER and MAPPING pages, the SAMPLES one owned by
// the AI one as the real AI page owns its; counting what the window tells them.
struct StandInPages : ui::SettingsWindow::Guests {
    struct Blank : juce::Component, ui::ContentHeight {
        std::unique_ptr<Blank> samples;
    };

    Page makeAiPage() override
    {
        ai = new Blank();
        ai->samples = std::make_unique<Blank>();
        return {ai, ai};
    }
    Page samplesPage() override { return {ai->samples.get(), ai->samples.get()}; }
    Page makeRenderPage() override
    {
        auto* page = new Blank();
        return {page, page};
    }
    std::unique_ptr<juce::Component> makeMappingTab() override
    {
        ++mappingTabs;
        return std::make_unique<Blank>();
    }
    void shownOnAiTab() override { ++shownOnAi; }
    void shown() override { ++shownTimes; }
    void closed() override { ++closedTimes; }

    Blank* ai = nullptr; // owned by its tab
    int mappingTabs = 0;
    int shownOnAi = 0;
    int shownTimes = 0;
    int closedTimes = 0;
};

struct SettingsParts {
    GuiTest env;
    Engine engine;
    Transport transport;
    MidiRecorder recorder;
    ui::MidiRouter router {transport, engine, recorder};
    ui::TagLibrary library;
    ui::InputMatrix inputs;
    ui::MidiMatrix midiMatrix;
    ui::MapRegistry registry;
    ui::MidiMap midiMap;
    juce::AudioDeviceManager devices;
    StandInPages guests;

    std::unique_ptr<ui::SettingsWindow> window(bool withDevices)
    {
        return std::make_unique<ui::SettingsWindow>(
            withDevices ? &devices : nullptr, router, engine, inputs, midiMatrix, guests);
    }
};

} // namespace jorv::test
