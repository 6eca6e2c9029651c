// The master bar's MIDI-map targets: its seventeen controls in the group "TRANSPORT". Each
// drives its control as a click or a drag would; CREATE keeps the bar's rule that a running
// build is never joined by a second.
#include "ui/master/MasterBar.h"

#include "app/widgets/MapTargets.h"

namespace jorv::ui {

void MasterBar::registerMapTargets(MapRegistry& registry)
{
    const std::string group = "TRANSPORT";
    // A toggle of the bar's own: presses `press` when the wanted side differs from `isOn`.
    const auto toggle = [&](std::string id, std::string label, std::function<bool()> isOn, std::function<void()> press,
                            juce::Component* at) {
        registry.addValue(
            std::move(id), std::move(label), group, TargetKind::toggle,
            [isOn, press](float v) {
                if ((v >= 0.5f) != isOn())
                    press();
            },
            [isOn] { return isOn() ? 1.0f : 0.0f; }, at);
    };
    const auto run = [](const std::function<void()>& action) {
        return [&action] {
            if (action)
                action();
        };
    };
    toggle(
        "t.play", "PLAY / STOP", [this] { return transport.playing.load(std::memory_order_relaxed); },
        run(playButton->onClick), playButton.get());
    registry.addNum("t.bpm", "MASTER BPM", group, *bpmField);
    registry.addChoice("t.key", "KEY", group, *keyField);
    registry.addChoice("t.scale", "SCALE", group, *scaleField);
    toggle("t.keyauto", "KEY AUTO", [this] { return keyAuto->on; }, run(keyAuto->onClick), keyAuto.get());
    registry.addToggle("t.click", "CLICK", group, *clickPill);
    registry.addKnob("t.clicklevel", "CLICK LEVEL", group, *clickLevel);
    registry.addPress("t.screena", "SCREEN A (1-8)", group, *bankA);
    registry.addPress("t.screenb", "SCREEN B (9-16)", group, *bankB);
    registry.addPress("t.screenc", "SCREEN C (17-24)", group, *bankC);
    registry.addToggle("t.scenes", "SNAPSHOT", group, *snapshotButton);
    registry.addToggle("t.mixer", "MIXER", group, *mixToggle);
    registry.addToggle("t.samples", "SAMPLES", group, *samplesToggle);
    registry.addToggle("t.tracks", "TRACKS", group, *tracksToggle);
    toggle("t.createsettings", "CREATE SETTINGS", [this] { return createSettingsOpen; }, run(buildButton->onCorner),
        nullptr);
    registry.addPress("t.settings", "SETTINGS", group, *settingsButton);
    registry.addValue(
        "t.create", "CREATE", group, TargetKind::press, [this](float) { submitBrief(promptBar->editor.getText()); }, {},
        buildButton.get());
}

} // namespace jorv::ui
