// The master bar's MIDI-map targets: its seventeen controls in the group "TRANSPORT". Each
// drives its control as a click or a drag would; CREATE keeps the bar's rule that a running
// build is never joined by a second.
#include "ui/master/MasterBar.h"

#include "ui/mapping/MapTargets.h"

namespace jorv::ui {

void MasterBar::registerMapTargets(MapRegistry& registry)
{
    const std::string group = "TRANSPORT";
    registry.addValue(
        "t.play", "PLAY / STOP", group, TargetKind::toggle,
        [this](float v) {
            if ((v >= 0.5f) != transport.playing.load(std::memory_order_relaxed) && playButton->onClick)
                playButton->onClick();
        },
        [this] { return transport.playing.load(std::memory_order_relaxed) ? 1.0f : 0.0f; }, playButton.get());
    registry.addNum("t.bpm", "MASTER BPM", group, *bpmField);
    registry.addChoice("t.key", "KEY", group, *keyField);
    registry.addChoice("t.scale", "SCALE", group, *scaleField);
    registry.addValue(
        "t.keyauto", "KEY AUTO", group, TargetKind::toggle,
        [this](float v) {
            if ((v >= 0.5f) != keyAuto->on && keyAuto->onClick)
                keyAuto->onClick();
        },
        [this] { return keyAuto->on ? 1.0f : 0.0f; }, keyAuto.get());
    registry.addToggle("t.click", "CLICK", group, *clickPill);
    registry.addKnob("t.clicklevel", "CLICK LEVEL", group, *clickLevel);
    registry.addPress("t.screena", "SCREEN A (1-8)", group, *bankA);
    registry.addPress("t.screenb", "SCREEN B (9-16)", group, *bankB);
    registry.addPress("t.screenc", "SCREEN C (17-24)", group, *bankC);
    registry.addToggle("t.scenes", "SNAPSHOT", group, *snapshotButton);
    registry.addToggle("t.mixer", "MIXER", group, *mixToggle);
    registry.addToggle("t.samples", "SAMPLES", group, *samplesToggle);
    registry.addToggle("t.tracks", "TRACKS", group, *tracksToggle);
    registry.addValue(
        "t.createsettings", "CREATE SETTINGS", group, TargetKind::toggle,
        [this](float v) {
            if ((v >= 0.5f) != createSettingsOpen && buildButton->onCorner)
                buildButton->onCorner();
        },
        [this] { return createSettingsOpen ? 1.0f : 0.0f; }, nullptr);
    registry.addPress("t.settings", "SETTINGS", group, *settingsButton);
    registry.addValue(
        "t.create", "CREATE", group, TargetKind::press, [this](float) { submitBrief(promptBar->editor.getText()); }, {},
        buildButton.get());
}

} // namespace jorv::ui
