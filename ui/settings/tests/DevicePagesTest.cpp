// The four device pages as components, driven the way the user drives them (their fields'
// and pills' own actions), without a display. I/O: one toggle per system input, rebuilt on a
// change of the list (letter case counts), clicks that open and save the inputs and leave an
// input that could not open unlit, the output field and the clock switches, the re-listing
// timer only while the tab shows, the device chooser giving way so that no item under it is
// cut short. AUDIO: with no device every row's glued source is NOT
// CONNECTED and HEAR ignores clicks; MUTE ALL and the matrix's changes reach the pills. MIDI:
// rows follow the open devices and links, choices are saved. TIME-STRETCH: the page puts
// every player on the spectral engine, shows player 0, writes rounded window and hop into
// every player and recomputes the latency line.
#include "ui/settings/AudioPage.h"
#include "ui/settings/IoPage.h"
#include "ui/settings/MidiPage.h"
#include "ui/settings/StretchPage.h"

#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "tests/support/TestRig.h"
#include "ui/settings/StretchPageModel.h"
#include "ui/settings/tests/FakeMidiSystem.h"

#include <gtest/gtest.h>

#include <set>

namespace devicepages_page_test {

using namespace jorv::ui;

juce::String text(const char* t)
{
    return juce::String(juce::CharPointer_UTF8(t));
}

using Devices = jorv::test::FakeMidiDevices;
using System = jorv::test::FakeMidiSystem;

struct IoFixture {
    jorv::test::GuiTest env;
    jorv::Transport transport;
    jorv::Engine engine;
    jorv::MidiRecorder recorder;
    Devices devices;
    MidiMatrix matrix;
    MidiRouter router {transport, engine, recorder};
    juce::AudioDeviceManager deviceManager;

    IoFixture()
    {
        devices.inputs = {"Keys", "Pads", "Drums"};
        devices.outputs = {"Synth"};
        transport.prepare(48000.0);
        router.setSystem(std::make_unique<System>(devices));
        router.setMatrix(&matrix);
    }
    ~IoFixture()
    {
        router.openOutput({});
        router.openInputs({});
    }
    static void click(Pill& pill) { pill.onClick(); }
    static juce::StringArray lit(const IoPage& page)
    {
        juce::StringArray names;
        for (const auto& t : page.toggles)
            if (t.pill->on)
                names.add(t.name);
        return names;
    }
};

TEST(IoPageTest, TogglesOpenAndSaveTheInputs)
{
    IoFixture f;
    IoPage page(f.deviceManager, f.router, f.matrix);
    page.setSize(760, 600);
    ASSERT_EQ(page.toggles.size(), 3u);
    EXPECT_EQ(page.toggles[1].pill->word, "PADS");
    EXPECT_EQ(page.outputField->items, juce::StringArray("None", "Synth"));
    EXPECT_EQ(page.outputField->index, 0);

    f.devices.failing.insert("Drums");
    IoFixture::click(*page.toggles[0].pill);
    IoFixture::click(*page.toggles[2].pill);
    // Drums is wanted and saved, but did not open: its pill goes dark again.
    EXPECT_EQ(IoFixture::lit(page), juce::StringArray("Keys"));
    EXPECT_EQ(f.router.openNames, juce::StringArray("Keys"));
    MidiMatrix reread;
    reread.load();
    EXPECT_EQ(reread.wantedDevices, (std::vector<std::string> {"Keys", "Drums"}));

    // The last lit toggle off: nothing open, nothing wanted.
    IoFixture::click(*page.toggles[0].pill);
    EXPECT_TRUE(f.router.openNames.isEmpty());
    EXPECT_TRUE(f.matrix.openDevices.empty());
    MidiMatrix emptied;
    emptied.load();
    EXPECT_TRUE(emptied.wantedDevices.empty());
}

TEST(IoPageTest, AChangedListRebuildsTheTogglesAndOpenInputsStayLit)
{
    IoFixture f;
    f.router.openInputs({"Pads"});
    IoPage page(f.deviceManager, f.router, f.matrix);
    ASSERT_EQ(page.toggles.size(), 3u);
    EXPECT_TRUE(page.toggles[1].pill->on);
    const Pill* before = page.toggles[0].pill.get();

    page.refresh(); // same list: the same pills
    EXPECT_EQ(page.toggles[0].pill.get(), before);

    f.devices.inputs.set(0, "keys"); // only the letter case differs
    page.refresh();
    ASSERT_EQ(page.toggles.size(), 3u);
    EXPECT_EQ(page.toggles[0].name, "keys");
    EXPECT_TRUE(page.toggles[1].pill->on);

    f.devices.inputs.clear();
    page.refresh();
    EXPECT_TRUE(page.toggles.empty());
}

TEST(IoPageTest, OutputAndClockSwitches)
{
    IoFixture f;
    IoPage page(f.deviceManager, f.router, f.matrix);
    page.outputField->onChange(1);
    EXPECT_EQ(f.router.outputName, "Synth");
    EXPECT_EQ(page.outputField->index, 1);
    page.outputField->onChange(0);
    EXPECT_TRUE(f.router.outputName.isEmpty());
    EXPECT_EQ(page.outputField->index, 0);

    IoFixture::click(*page.followClockPill);
    EXPECT_TRUE(page.followClockPill->on);
    EXPECT_EQ(f.router.clockSource.get(), MidiRouter::kClockSourceMidi);
    IoFixture::click(*page.followClockPill);
    EXPECT_FALSE(page.followClockPill->on);
    EXPECT_EQ(f.router.clockSource.get(), MidiRouter::kClockSourceInternal);
    IoFixture::click(*page.echoNotesPill);
    EXPECT_TRUE(f.router.echo.get());
    IoFixture::click(*page.sendClockPill);
    EXPECT_TRUE(f.router.sendClock.get());

    // Switched elsewhere: the next refresh relights the pills.
    f.router.setEcho(false);
    page.refreshMidiLabels();
    EXPECT_FALSE(page.echoNotesPill->on);
}

TEST(IoPageTest, TheChooserGivesWayAndNoItemUnderItIsCutShort)
{
    IoFixture f;
    for (const int inputs : {0, 3, 4, 9}) {
        f.devices.inputs.clear();
        for (int i = 0; i < inputs; ++i)
            f.devices.inputs.add("In " + juce::String(i + 1));
        IoPage page(f.deviceManager, f.router, f.matrix);
        ASSERT_EQ(page.toggles.size(), static_cast<std::size_t>(inputs));
        page.setSize(868, 1000);
        const int content = page.contentHeight();
        // The page at its content height, in the room at a desktop scale of 2 (where the
        // chooser stands between its least and its most) and at the designed size.
        for (const int height : {content, 496, 630}) {
            SCOPED_TRACE(std::to_string(inputs) + " inputs, " + std::to_string(height) + " px");
            page.setSize(868, std::max(height, content));
            std::vector<std::pair<juce::Component*, int>> items {{page.outputField.get(), 24},
                {page.sendClockPill.get(), 22}, {page.followClockPill.get(), 22}, {page.echoNotesPill.get(), 22}};
            for (const auto& toggle : page.toggles)
                items.emplace_back(toggle.pill.get(), 22);
            for (const auto& [item, tall] : items) {
                EXPECT_EQ(item->getHeight(), tall) << item->getBounds().toString();
                EXPECT_TRUE(page.getLocalBounds().reduced(16, 12).contains(item->getBounds()))
                    << item->getBounds().toString();
            }
        }
    }
}

TEST(IoPageTest, ReListsOnlyWhileShowing)
{
    IoFixture f;
    IoPage page(f.deviceManager, f.router, f.matrix);
    page.setVisible(true);
    EXPECT_TRUE(page.isTimerRunning());
    page.setVisible(false);
    EXPECT_FALSE(page.isTimerRunning());
    f.devices.inputs.add("New");
    page.setVisible(true);
    EXPECT_EQ(page.toggles.size(), 4u); // listed at once
}

struct AudioFixture {
    jorv::test::GuiTest env;
    juce::AudioDeviceManager deviceManager; // no device opened
    InputMatrix matrix;
};

TEST(AudioPageTest, WithoutADeviceGluedRowsAreNotConnectedAndHearIgnoresClicks)
{
    AudioFixture f;
    f.matrix.links[2] = {false, {0, true}};
    f.matrix.reroute();
    AudioPage page(f.deviceManager, f.matrix);
    page.setSize(900, 620);
    EXPECT_EQ(page.inputCount, 0);
    EXPECT_EQ(page.defaultField->items, juce::StringArray(text("\xe2\x80\x94 none \xe2\x80\x94")));
    EXPECT_EQ(page.rows[0].sourceField->items.size(), 2);
    const auto& glued = *page.rows[2].sourceField;
    ASSERT_EQ(glued.items.size(), 3);
    EXPECT_EQ(glued.items[2], text("IN 1+2 \xc2\xb7 NOT CONNECTED"));
    EXPECT_EQ(glued.index, 2);

    EXPECT_FALSE(page.rows[0].hearPill->pressable);
    f.matrix.live[0].set(true); // switched on elsewhere, but no input: not heard
    page.refresh();
    EXPECT_FALSE(page.rows[0].hearPill->on);
    EXPECT_FALSE(page.anyMonitored);

    // Choosing the NOT CONNECTED entry leaves the row glued to nothing.
    page.rows[2].sourceField->onChange(2);
    EXPECT_EQ(f.matrix.links[2].source.first, -1);
    EXPECT_EQ(page.rows[2].sourceField->items.size(), 2);
    EXPECT_EQ(page.rows[2].sourceField->index, 1);
    EXPECT_TRUE(InputMatrix::file().existsAsFile());
}

TEST(AudioPageTest, MonitoringShowsAndMuteAllClearsEveryRow)
{
    AudioFixture f;
    AudioPage page(f.deviceManager, f.matrix);
    // The page found no device; a device with two inputs arrives through the matrix, as
    // the main window's poll reports it.
    f.matrix.setDefaultSource({0, true});
    f.matrix.setDeviceInputCount(2);
    f.matrix.setChannel(40, true);
    page.timerCallback();
    EXPECT_FALSE(page.anyMonitored);
    f.matrix.live[40].set(true);
    f.matrix.live[3].set(true);
    page.timerCallback();
    EXPECT_TRUE(page.anyMonitored);
    EXPECT_TRUE(page.muteAllPill->on);
    EXPECT_TRUE(page.rows[3].hearPill->on);
    page.muteAllPill->onClick();
    for (const auto& live : f.matrix.live)
        EXPECT_FALSE(live.get());
    EXPECT_FALSE(page.muteAllPill->on);
}

TEST(MidiPageTest, RowsFollowTheOpenDevicesAndChoicesAreSaved)
{
    jorv::test::GuiTest env;
    MidiMatrix matrix;
    matrix.defaultDevice = "Keys";
    matrix.setOpenDevices({"Keys", "Pads"});
    matrix.setLink(9, "Drums", 0);
    MidiPage page(matrix);
    page.setSize(900, 620);
    EXPECT_EQ(page.openCount, 2);
    EXPECT_EQ(page.defaultField->index, 1);
    EXPECT_EQ(page.rows[0].routeField->items.size(), 35);
    const auto& lost = *page.rows[9].routeField;
    ASSERT_EQ(lost.items.size(), 36);
    EXPECT_EQ(lost.items[35], text("Drums \xc2\xb7 OMNI \xc2\xb7 NOT CONNECTED"));
    EXPECT_EQ(lost.index, 35);

    page.rows[4].routeField->onChange(28);
    EXPECT_EQ(matrix.links[4].device, "Pads");
    EXPECT_EQ(matrix.links[4].channel, 10);
    EXPECT_EQ(page.rows[4].routeField->index, 28);
    MidiMatrix reread;
    reread.load();
    EXPECT_TRUE(reread.links[4].on);
    EXPECT_EQ(reread.links[4].device, "Pads");

    // Every input switched off on the I/O tab: the next tick shows it.
    matrix.setOpenDevices({});
    page.timerCallback();
    EXPECT_EQ(page.openCount, 0);
    EXPECT_EQ(page.rows[4].routeField->items.size(), 19);
    EXPECT_EQ(page.rows[4].routeField->items[18], text("Pads \xc2\xb7 CH 10 \xc2\xb7 NOT CONNECTED"));

    page.clearAllPill->onClick();
    for (const auto& link : matrix.links)
        EXPECT_FALSE(link.on);
    MidiMatrix cleared;
    cleared.load();
    EXPECT_FALSE(cleared.links[4].on);
}

TEST(TimeStretchPageTest, TheSetUpOfPlayerZeroGoesToEveryPlayer)
{
    jorv::test::GuiTest env;
    jorv::Engine engine;
    ASSERT_EQ(engine.players[0]->engine.get(), 3); // a fresh player
    engine.players[0]->sigBlock.set(2048);
    engine.players[0]->sigFormant.set(-3.27f);
    engine.extraStates[0]->sigBlock.set(777);
    TimeStretchPage page(engine);
    page.setSize(760, 540);
    for (const auto& p : engine.players)
        EXPECT_EQ(p->engine.get(), 0);
    ASSERT_EQ(page.choices.size(), 1u);
    EXPECT_EQ(page.choices[0].pill->word, "SIGNALSMITH");
    EXPECT_TRUE(page.choices[0].pill->on);
    EXPECT_EQ(page.windowField->value, 2048.0f);
    EXPECT_EQ(page.formantField->format(page.formantField->value), "-3.3 st");
    EXPECT_EQ(page.tonalityField->format(page.tonalityField->value), "OFF");
    const auto before = page.latencyText;
    EXPECT_EQ(before, stretchpage::latencyText(stretchpage::pipelineFrames(*engine.players[0])));

    page.windowField->onChange(1088.0f);
    for (const auto& p : engine.players)
        EXPECT_EQ(p->sigBlock.get(), 1152);
    EXPECT_EQ(engine.extraStates[0]->sigBlock.get(), 777);
    EXPECT_NE(page.latencyText, before);
    page.hopField->onChange(128.0f);
    EXPECT_EQ(engine.players[23]->sigInterval.get(), 128);
    page.baseField->onChange(120.9f);
    EXPECT_FLOAT_EQ(engine.players[5]->sigFormantBase.get(), 120.9f);

    page.compensatePill->onClick();
    EXPECT_TRUE(engine.players[7]->sigFormantComp.get());
    page.compensatePill->onClick();
    for (const auto& p : engine.players)
        EXPECT_FALSE(p->sigFormantComp.get());

    // The lit pill again rewrites the engine into every player.
    engine.players[12]->engine.set(2);
    page.choices[0].pill->onClick();
    EXPECT_EQ(engine.players[12]->engine.get(), 0);
}

} // namespace devicepages_page_test
