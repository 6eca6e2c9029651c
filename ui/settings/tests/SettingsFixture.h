// What a settings window is built on, owned by one fixture: engine, transport, MIDI router,
// tag library, routing matrices, mapping registry and bindings, and a device manager that is
// never opened (given to the window when a test wants the device tabs).
#pragma once

#include "app/InputMatrix.h"
#include "app/MidiMap.h"
#include "app/MidiMatrix.h"
#include "app/MidiRouter.h"
#include "app/widgets/MapTargets.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/MidiRecorder.h"
#include "services/library/TagLibrary.h"
#include "tests/support/TestRig.h"
#include "ui/settings/SettingsWindow.h"

#include <memory>

namespace jorv::test {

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

    std::unique_ptr<ui::SettingsWindow> window(bool withDevices)
    {
        return std::make_unique<ui::SettingsWindow>(withDevices ? &devices : nullptr, router, engine, transport,
            library, inputs, midiMatrix, registry, midiMap);
    }
};

} // namespace jorv::test
