// MIDI mapping on the real main window: the bindings in "midi-map.json" are read once every
// target is registered, each knowing whether its target is a button, and the settings
// window's mapping tab lists them and hands MIDI MAP back to the main window.
#include "app/MidiMap.h"
#include "ui/hub/MainComponent.h"
#include "ui/hub/tests/TestRig.h"
#include "ui/mapping/MappingPage.h"
#include "ui/settings/SettingsWindow.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;
using jorv::ui::MidiMap;

TEST(MainComponentMappingTest, TheMapFileIsReadAfterTheTargetsAndShownOnTheMappingTab)
{
    GuiTest env;
    TestRig rig;
    rig.transport.prepare(48000.0);
    rig.engine.prepare(48000.0, 512);
    MidiMap saved;
    saved.bind({"", 1, MidiMap::CtrlType::Note, 36}, "t.hold");
    saved.bind({"", 1, MidiMap::CtrlType::Cc, 7}, "m.volume");
    saved.bind({"", 1, MidiMap::CtrlType::Cc, 8}, "not.registered");
    saved.save();

    auto main = std::make_unique<MainComponent>(rig);
    main->stopTimer();
    const auto& bindings = rig.midiMap.bindings;
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_TRUE(bindings[0].isButton); // a toggle
    EXPECT_FALSE(bindings[1].isButton);
    EXPECT_FALSE(bindings[1].engaged); // pickup: the control catches the volume first
    EXPECT_TRUE(rig.midiMap.noteBound(0, 36));

    main->ensureSettings();
    auto* page = main->settingsWindow()->mappingPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->rows.size(), 2u); // the unregistered target has no row
    ASSERT_TRUE(page->onMidiMap);
    ASSERT_TRUE(page->onPadGrid);
    ASSERT_TRUE(page->inMapMode);
    main->settingsWindow()->setVisible(true);
    page->onMidiMap(); // the settings window steps aside for the main window's map mode
    EXPECT_FALSE(main->settingsWindow()->isVisible());
}

} // namespace
