// The main window's stand-in content, on a rig whose recording the test controls: it logs
// the launch line, sizes itself, takes the rig's finished takes and lets go of them when it
// goes; the JORV_BOUNCE hook records for the given seconds and writes the take to its
// target; the rig's finished takes reach the window's save dialog and warnings; a recording
// still running at the end is stopped; an untouched session has nothing to lose, so the loss
// question goes on at once; and the saved input routing is loaded and told about the device.
#include "ui/hub/MainComponent.h"
#include "app/Diagnostics.h"
#include "app/TempFiles.h"
#include "automation/hooks/HookValues.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/settings/SettingsWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using jorv::Rig;
using jorv::test::GuiTest;
using jorv::test::TestRig;

class MainComponentTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;

    void TearDown() override
    {
        ::unsetenv("JORV_BOUNCE");
        ::unsetenv("JORV_MAP_MIDI");
    }

    juce::File tempTake(const juce::String& name, const juce::String& text = "RIFF....WAVE")
    {
        const juce::File f = home.home().getChildFile(name);
        f.replaceWithText(text);
        return f;
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
};

TEST_F(MainComponentTest, BuildsOnTheRigAndLetsGoOfItAtTheEnd)
{
    {
        MainComponent main(rig);
        EXPECT_EQ(main.getWidth(), 1420);
        EXPECT_EQ(main.getHeight(), 900);
        EXPECT_TRUE(log().contains(jorv::ui::diag::launchLine("app")));
        EXPECT_TRUE(static_cast<bool>(rig.onMasterTake));
        EXPECT_EQ(main.takeFlow->bounceTarget, juce::File());

        bool then = false;
        main.project->confirmLoss(jorv::ui::work::Quit, [&then] { then = true; });
        EXPECT_TRUE(then); // an untouched session has nothing to lose

        main.dialogs.chooseFile = [](bool, const juce::String&, const juce::File&, const juce::String&,
                                      std::function<void(const juce::File&)> chosen) { chosen({}); };
        bool saved = true;
        main.project->saveProject([&saved](bool ok) { saved = ok; });
        EXPECT_FALSE(saved) << "Save As cancelled";
        main.project->newProject();
        EXPECT_TRUE(log().contains("project: new\n"));

        EXPECT_EQ(main.settingsWindow(), nullptr);
        main.ensureSettings();
        auto* settings = main.settingsWindow();
        ASSERT_NE(settings, nullptr);
        main.ensureSettings();
        EXPECT_EQ(main.settingsWindow(), settings);

        rig.recording = true;
    }
    EXPECT_EQ(rig.stops, 1); // a recording running at the end is stopped
    EXPECT_TRUE(log().contains("quit: master recording stopped, the take goes to the takes folder"));
    EXPECT_FALSE(static_cast<bool>(rig.onMasterTake));
}

TEST_F(MainComponentTest, BounceHookValues)
{
    struct Case {
        const char* value;
        bool canRecord;
        const char* target; // relative to HOME; null: none
    };
    const Case cases[] = {
        {"2.5:%/bounce.mp3", true, "bounce.mp3"}, {"1:%/a:b.wav", true, "a:b.wav"}, // only the first ":" splits
        {"2.5", true, nullptr}, {"", true, nullptr},
        {"2:%/x.wav", false, nullptr}, // a rig that cannot record: nothing at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const juce::String value = juce::String(c.value).replace("%", home.home().getFullPathName());
        ::setenv("JORV_BOUNCE", value.toRawUTF8(), 1);
        rig.canRecord = c.canRecord;
        MainComponent main(rig);
        EXPECT_EQ(main.takeFlow->bounceTarget, c.target != nullptr ? home.home().getChildFile(c.target) : juce::File());
        EXPECT_EQ(rig.starts, 0); // nothing before 3000 ms
    }
}

TEST_F(MainComponentTest, BounceHookRecordsForItsSecondsAndWritesTheTake)
{
    const juce::File target = home.home().getChildFile("bounce.wav");
    ::setenv("JORV_BOUNCE", ("0.25:" + target.getFullPathName()).toRawUTF8(), 1);
    MainComponent main(rig);
    ASSERT_TRUE(pumpUntil([this] { return rig.starts == 1; }));
    EXPECT_TRUE(rig.recording);
    ASSERT_TRUE(pumpUntil([this] { return rig.stops == 1; }));

    // The finished take arrives and is written to the target.
    Rig::MasterTake take {tempTake("take.wav", "the take"), 0.25, 0.0, {}};
    rig.onMasterTake(take);
    EXPECT_EQ(target.loadFileAsString(), "the take");
    EXPECT_FALSE(take.file.exists());
    EXPECT_TRUE(log().contains("bounce: take 0.25 s, dropped 0.0 ms\n"));
    EXPECT_TRUE(log().contains("bounce: saved bounce.wav"));

    // Every later take replaces it.
    rig.onMasterTake({tempTake("next.wav", "next"), 1.0, 12.5, "the audio device changed"});
    EXPECT_EQ(target.loadFileAsString(), "next");
    EXPECT_TRUE(log().contains("bounce: take 1.00 s, dropped 12.5 ms, stopped: the audio device changed"));
}

// A machine that dropped blocks on the way holds less than the hook's seconds when they are
// up: the take goes on until it holds them, and one that stopped growing ends as it is.
TEST_F(MainComponentTest, BounceHookStopsOnceTheTakeHoldsItsSeconds)
{
    ::setenv("JORV_BOUNCE", ("0.2:" + home.home().getChildFile("b.wav").getFullPathName()).toRawUTF8(), 1);
    const auto startedAt = std::make_shared<juce::uint32>(0);
    rig.held = nullptr;
    struct Case {
        const char* name;
        double rate; // seconds of audio per second of wall clock after the start
        double cap; // what the take can hold at most
    };
    for (const Case c : {Case {"on time", 1.0, 1e9}, Case {"behind, then catches up", 0.5, 1e9},
             Case {"stalled at 0.05 s", 1.0, 0.05}}) {
        SCOPED_TRACE(c.name);
        rig.starts = rig.stops = 0;
        // The clock starts at the first look after the take started: the window may look
        // before the pump that saw the start returns.
        *startedAt = 0;
        rig.held = [this, startedAt, c] {
            if (!rig.recording)
                return 0.0;
            if (*startedAt == 0)
                *startedAt = juce::Time::getMillisecondCounter();
            const double wall = (juce::Time::getMillisecondCounter() - *startedAt) / 1000.0;
            return std::min(c.cap, wall * c.rate);
        };
        MainComponent main(rig);
        ASSERT_TRUE(pumpUntil([this] { return rig.starts == 1; }));
        ASSERT_TRUE(pumpUntil([this] { return rig.stops == 1; }));
        EXPECT_GE(rig.heldAtStop, std::min(c.cap, 0.2)) << "stopped before the take held what it could";
        if (c.cap > 0.2)
            EXPECT_LE(rig.heldAtStop, 0.3) << "the take ran on well past its length";
        rig.recording = false;
        rig.held = nullptr;
    }
}

// Controller messages played by the start-up hook beside a bounce take wait for the take, so
// that what they move is recorded however late a busy machine starts it; without a take they
// play at once.
TEST_F(MainComponentTest, MapMidiHookWaitsForTheBounceTake)
{
    const auto plays = [] {
        const juce::String text = log();
        int n = 0;
        for (int at = text.indexOf("midi map: hook played"); at >= 0; at = text.indexOf(at + 1, "midi map: hook played"))
            ++n;
        return n;
    };
    ::setenv("JORV_MAP_MIDI", "cc7=64", 1);
    {
        MainComponent main(rig);
        ASSERT_TRUE(pumpUntil([&] { return plays() == 1; }));
    }
    ::setenv("JORV_BOUNCE", ("0.2:" + home.home().getChildFile("b.wav").getFullPathName()).toRawUTF8(), 1);
    MainComponent main(rig);
    ASSERT_TRUE(pumpUntil([this] { return rig.starts == 1; }));
    EXPECT_EQ(plays(), 1) << "played before the take started";
    EXPECT_TRUE(pumpUntil([&] { return plays() == 2; }));
}

// The recording decides on its own (ui/project's tests run it without a window); here the
// window's side of it: the rig's finished take reaches the window's save dialog, and a
// take that cannot be written reaches its warning.
TEST_F(MainComponentTest, TheRigsTakesReachTheWindowsSaveDialogAndWarning)
{
    MainComponent main(rig);

    // No target: offered in the save dialog.
    const juce::File chosen = home.home().getChildFile("my take");
    main.dialogs.chooseFile = [&chosen](bool save, const juce::String& title, const juce::File&, const juce::String&,
                                  std::function<void(const juce::File&)> done) {
        EXPECT_TRUE(save);
        EXPECT_EQ(title, "Save the recording");
        done(chosen);
    };
    rig.onMasterTake({tempTake("Jorv Studio master x.wav", "saved"), 2.0, 0.0, {}});
    EXPECT_EQ(home.home().getChildFile("my take.wav").loadFileAsString(), "saved");
    EXPECT_TRUE(log().contains("bounce: saved my take.wav"));

    // A target that cannot be written: the take stays where it is and the box says where.
    juce::String warned;
    main.dialogs.warn
        = [&warned](const juce::String& title, const juce::String& text) { warned = title + ": " + text; };
    const juce::File nowhere = home.home().getChildFile("missing folder/out.wav");
    const juce::File take = tempTake("Jorv Studio master y.wav", "y");
    main.takeFlow->saveMasterTake({take, 1.0, 0.0, {}}, nowhere, false);
    EXPECT_TRUE(take.existsAsFile());
    EXPECT_EQ(warned,
        "Could not save the recording: Could not write " + nowhere.getFullPathName() + "\n\nThe recording is still at "
            + take.getFullPathName());
}

TEST_F(MainComponentTest, LoadsTheSavedRoutingAndTellsItAboutTheDevice)
{
    jorv::ui::InputMatrix saved;
    saved.setDeviceInputCount(2);
    saved.setDefaultSource({0, true});
    ASSERT_TRUE(saved.save());
    rig.inputs = 2;
    MainComponent main(rig);
    EXPECT_TRUE(rig.inputMatrix.loaded);
    EXPECT_TRUE(pumpUntil([this] { return rig.inputMatrix.deviceInputs == 2; })); // the first slow poll
    EXPECT_EQ(rig.inputMatrix.defaultSource, (jorv::ui::InputMatrix::Source {0, true}));
}

TEST(HookValuesTest, NumbersAreReadLikeTheCLibrary)
{
    struct IntCase {
        const char* text;
        int value;
    };
    for (const IntCase& c : {IntCase {"3b", 3}, IntCase {"x", 0}, IntCase {"  -12", -12}, IntCase {"+7", 7},
             IntCase {"", 0}, IntCase {"99999999999", 2147483647}, IntCase {"-99999999999", -2147483647 - 1}}) {
        EXPECT_EQ(jorv::ui::hooks::leadingInt(c.text), c.value) << c.text;
    }
    struct DecimalCase {
        const char* text;
        double value;
    };
    for (const DecimalCase& c : {DecimalCase {"2.5s", 2.5}, DecimalCase {" -0.25", -0.25}, DecimalCase {"x", 0.0},
             DecimalCase {".5", 0.5}, DecimalCase {"1e3", 1000.0}, DecimalCase {"inf", 0.0}, DecimalCase {"", 0.0}}) {
        EXPECT_DOUBLE_EQ(jorv::ui::hooks::leadingDecimal(c.text), c.value) << c.text;
    }
    ::unsetenv("JORV_HOOK_VALUE_TEST");
    EXPECT_FALSE(jorv::ui::hooks::value("JORV_HOOK_VALUE_TEST").has_value());
    ::setenv("JORV_HOOK_VALUE_TEST", "", 1);
    EXPECT_EQ(jorv::ui::hooks::value("JORV_HOOK_VALUE_TEST"), std::string());
    ::unsetenv("JORV_HOOK_VALUE_TEST");
}

} // namespace
