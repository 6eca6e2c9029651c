// The rules behind the settings window's device pages, without a window. AUDIO: the source
// lists, entry <-> source both ways for mono, pairs, none and the NOT CONNECTED entry, choices
// landing in the matrix and in "inputs.json", HEAR only on rows with an input, MUTE ALL
// reaching the extra input channels, the count text and the meter's bar. MIDI: the route
// list with named devices, entry <-> link both ways, NOT CONNECTED rows, the default device,
// CLEAR ALL and "midi-routing.json", the lights' alpha. I/O: case-sensitive list changes,
// inputs opened and saved as wanted (only the first eight), the output choice, the three
// router switches and the device chooser's height. TIME-STRETCH: window and hop rounding,
// the field texts, every player written (never the extra channels) and the latency line.
#include "app/Utf8Text.h"
#include "ui/settings/AudioPageModel.h"
#include "ui/settings/IoPageModel.h"
#include "ui/settings/MidiPageModel.h"
#include "ui/settings/StretchPageModel.h"

#include "app/tests/TestHome.h"
#include "jorv/state/engine/Transport.h"
#include "ui/settings/tests/FakeMidiSystem.h"

#include <gtest/gtest.h>

#include <set>

namespace devicepages_model_test {

using namespace jorv::ui;
using Source = InputMatrix::Source;

// A missing or unreadable file parses to a void var rather than failing, and indexing that gives
// void again, so a null array pointer is how a missing file shows up.
juce::var readJson(const juce::File& f)
{
    return juce::JSON::parse(f.loadFileAsString());
}

// ---- AUDIO ----

struct InputsFixture {
    // Declared first, so the home is set up before the matrix exists and torn down after it is
    // gone.
    jorv::test::ScopedHome home;
    InputMatrix matrix;
    int changes = 0;

    // The counter is attached before the input count is set, so it may already be above zero when
    // a test starts; compare it with a value taken just before the step under test.
    explicit InputsFixture(int inputs)
    {
        matrix.loaded = true; // no default of the matrix's own
        matrix.onChange = [this] { ++changes; };
        matrix.setDeviceInputCount(inputs);
    }
};

TEST(AudioPageModelTest, ListsFollowTheDeviceInputs)
{
    // A blank-padded name is trimmed, and the name "1" leaves the first input as plain IN 1. The
    // third name has no input to belong to in the two-input list.
    const juce::StringArray names {"1", " Mic ", ""};
    EXPECT_EQ(audiopage::defaultItems(0, {}), juce::StringArray(jorv::ui::fromUtf8("\xe2\x80\x94 none \xe2\x80\x94")));
    EXPECT_EQ(audiopage::rowItems(2, names),
        juce::StringArray(jorv::ui::fromUtf8("\xe2\x80\x94 default \xe2\x80\x94"),
            jorv::ui::fromUtf8("\xe2\x80\x94 none \xe2\x80\x94"), "IN 1", jorv::ui::fromUtf8("IN 2 \xc2\xb7 Mic"),
            "IN 1+2"));
    EXPECT_EQ(audiopage::rowItems(3, names).size(), 2 + 3 + 2);
}

TEST(AudioPageModelTest, EntriesDecodeToSourcesAndBack)
{
    struct Case {
        int n;
        int index;
        Source source; // the default list's meaning
        audiopage::RowChoice row; // the row list's meaning
    };
    // The default list is none, then n single inputs, then n - 1 neighbouring pairs; the row list
    // has one more entry in front, so a row index means what the default index one lower means.
    // With n = 4 and index 7 the default list gives the third pair, starting at input 2, and the
    // row list the second pair, starting at input 1.
    const Case cases[] = {
        {2, 0, {}, {true, {}}},
        {2, 1, {0, false}, {false, {}}},
        {2, 2, {1, false}, {false, {0, false}}},
        {2, 3, {0, true}, {false, {1, false}}},
        {2, 4, {}, {false, {0, true}}}, // past the default list; the row's pair
        {2, 5, {}, {false, {}}}, // a row's NOT CONNECTED entry
        {1, 2, {}, {false, {0, false}}}, // one input: no pair at all
        {1, 3, {}, {false, {}}},
        {0, 1, {}, {false, {}}},
        {4, 7, {2, true}, {false, {1, true}}},
        {4, -1, {}, {false, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " index " + std::to_string(c.index));
        EXPECT_EQ(audiopage::decodeDefault(c.index, c.n), c.source);
        EXPECT_EQ(audiopage::decodeRow(c.index, c.n), c.row);
        // Several indexes decode to no source, so the way back is checked just for entries that
        // have one; no source itself goes to entry 0, checked after the loop.
        if (c.source.first >= 0)
            EXPECT_EQ(audiopage::defaultIndex(c.source, c.n), c.index);
    }
    EXPECT_EQ(audiopage::defaultIndex({}, 3), 0);
}

// Rows are counted from 0 and named from 1, so row 3 is player 4. The choices are read back from
// the matrix and from the file without a call to save in between, which shows that chooseRow and
// chooseDefault write the file themselves.
TEST(AudioPageModelTest, RowChoicesLandInTheMatrixAndTheFile)
{
    InputsFixture f(2);
    const auto rowList = audiopage::rowItems(2, {});
    ASSERT_EQ(rowList.size(), 5);

    // The pair: routed, shown as entry 4 again, saved.
    EXPECT_EQ(audiopage::chooseRow(f.matrix, 3, 4), "player 4 IN 1+2");
    EXPECT_FALSE(f.matrix.links[3].follows);
    // `resolved` holds the source as one number: the pair starting at input 0 is 1 here, IN 2
    // alone is 2 below, and no source is -1.
    EXPECT_EQ(f.matrix.resolved[3].get(), 1);
    EXPECT_EQ(audiopage::rowView(f.matrix, 3, rowList).selected, 4);
    auto saved = readJson(InputMatrix::file());
    const auto* links = saved["links"].getArray();
    ASSERT_NE(links, nullptr);
    bool found = false;
    for (const auto& l : *links)
        if (static_cast<int>(l["player"]) == 3) {
            found = true;
            EXPECT_FALSE(static_cast<bool>(l["follows"]));
            EXPECT_EQ(static_cast<int>(l["first"]), 0);
            EXPECT_TRUE(static_cast<bool>(l["stereo"]));
        }
    EXPECT_TRUE(found);

    // "— default —" keeps the own source but follows; "— none —" clears the follow flag.
    audiopage::chooseRow(f.matrix, 3, 0);
    EXPECT_TRUE(f.matrix.links[3].follows);
    EXPECT_EQ(f.matrix.links[3].source, (Source {0, true}));
    EXPECT_EQ(audiopage::rowView(f.matrix, 3, rowList).selected, 0);
    audiopage::chooseRow(f.matrix, 3, 1);
    EXPECT_FALSE(f.matrix.links[3].follows);
    EXPECT_EQ(f.matrix.links[3].source.first, -1);
    EXPECT_EQ(f.matrix.resolved[3].get(), -1);
    EXPECT_EQ(audiopage::rowView(f.matrix, 3, rowList).selected, 1);

    // The default field.
    EXPECT_EQ(audiopage::chooseDefault(f.matrix, 2), "default IN 2");
    EXPECT_EQ(f.matrix.defaultSource, (Source {1, false}));
    EXPECT_EQ(f.matrix.resolved[0].get(), 2);
    EXPECT_EQ(static_cast<int>(readJson(InputMatrix::file())["defaultFirst"]), 1);
}

TEST(AudioPageModelTest, AGluedSourceTheDeviceLacksIsNotConnectedUntilItReturns)
{
    InputsFixture f(1);
    // Written straight into `links`, past the choosers, so reroute must be called to bring the
    // resolved sources into line.
    f.matrix.links[5] = {false, {0, true}};
    f.matrix.reroute();
    const auto rowList = audiopage::rowItems(1, {});
    ASSERT_EQ(rowList.size(), 3);
    ASSERT_TRUE(audiopage::notConnected(f.matrix, 5));
    const auto view = audiopage::rowView(f.matrix, 5, rowList);
    // The three normal entries are followed by one for the lost source, at index 3, and that one
    // is selected; the player's link itself is unchanged.
    ASSERT_EQ(view.items.size(), 4);
    EXPECT_EQ(view.items[3], jorv::ui::fromUtf8("IN 1+2 \xc2\xb7 NOT CONNECTED"));
    EXPECT_EQ(view.selected, 3);
    EXPECT_FALSE(audiopage::hearResponds(f.matrix, 5));

    // A device with two inputs brings it back.
    f.matrix.setDeviceInputCount(2);
    EXPECT_FALSE(audiopage::notConnected(f.matrix, 5));
    EXPECT_EQ(audiopage::rowView(f.matrix, 5, audiopage::rowItems(2, {})).selected, 4);

    // Choosing the NOT CONNECTED entry on the small device leaves the row with no source.
    f.matrix.setDeviceInputCount(1);
    // Index 3 lies past the three entries a one-input list has, so it decodes to no source. The
    // old wish for the pair is forgotten, and a row that wants nothing is not reported as
    // disconnected.
    audiopage::chooseRow(f.matrix, 5, 3);
    EXPECT_FALSE(f.matrix.links[5].follows);
    EXPECT_EQ(f.matrix.links[5].source.first, -1);
    EXPECT_FALSE(audiopage::notConnected(f.matrix, 5));
}

TEST(AudioPageModelTest, HearOnlyWithAnInputAndMuteAllReachesTheExtraChannels)
{
    InputsFixture f(2);
    f.matrix.setDefaultSource({0, true});
    f.matrix.links[1] = {false, {}}; // glued to nothing
    f.matrix.reroute();

    EXPECT_FALSE(audiopage::toggleHear(f.matrix, 1));
    EXPECT_FALSE(f.matrix.live[1].get());
    EXPECT_FALSE(audiopage::anyMonitored(f.matrix));

    const int before = f.changes;
    EXPECT_TRUE(audiopage::toggleHear(f.matrix, 0));
    EXPECT_TRUE(f.matrix.live[0].get());
    EXPECT_GT(f.changes, before);
    EXPECT_TRUE(audiopage::anyMonitored(f.matrix));
    EXPECT_TRUE(audiopage::toggleHear(f.matrix, 0));
    EXPECT_FALSE(audiopage::anyMonitored(f.matrix));

    // An extra input channel of the mixer, switched on and monitored.
    f.matrix.setChannel(30, true);
    // Row 30 lies beyond the 24 players. Setting `live` directly, here and for row 2, goes past
    // toggleHear, so the explicit save below is what puts both switches into the file.
    f.matrix.live[30].set(true);
    EXPECT_TRUE(audiopage::anyMonitored(f.matrix));
    f.matrix.live[2].set(true);
    // Saved while monitored (a routing choice), the file holds the switch: muting rewrites it.
    ASSERT_TRUE(f.matrix.save());
    int liveInFile = 0;
    const auto fileBefore = readJson(InputMatrix::file());
    for (const auto& l : *fileBefore["links"].getArray())
        liveInFile += static_cast<bool>(l["live"]) ? 1 : 0;
    ASSERT_EQ(liveInFile, 2);
    // muteAll answers true when something was on, and rewrites the file; the second call at the
    // end finds nothing to mute and answers false.
    EXPECT_TRUE(audiopage::muteAll(f.matrix));
    const auto saved = readJson(InputMatrix::file());
    for (const auto& l : *saved["links"].getArray())
        EXPECT_FALSE(static_cast<bool>(l["live"])) << static_cast<int>(l["player"]);
    for (int r = 0; r < InputMatrix::kRows; ++r)
        EXPECT_FALSE(f.matrix.live[static_cast<std::size_t>(r)].get()) << r;
    EXPECT_FALSE(audiopage::anyMonitored(f.matrix));
    EXPECT_FALSE(audiopage::muteAll(f.matrix));
}

TEST(AudioPageModelTest, CountTextAndMeterBars)
{
    EXPECT_EQ(audiopage::countText(0), jorv::ui::fromUtf8("NO INPUTS \xe2\x80\x94 CHECK THE AUDIO DEVICE TAB"));
    EXPECT_EQ(audiopage::countText(1), "1 INPUT AVAILABLE");
    EXPECT_EQ(audiopage::countText(8), "8 INPUTS AVAILABLE");

    using Bar = audiopage::MeterBar;
    struct Case {
        float level;
        Bar::Colour colour;
        float width; // in a 42-px meter: 40 px inside
    };
    // The bar grows with the square root of the level: 0.25 gives 0.5 of the 40 inner pixels,
    // which is 20. A level above 1 fills the bar and no more, while a very low level and NaN draw
    // none.
    const Case cases[] = {
        {0.0005f, Bar::none, 0.0f},
        {0.25f, Bar::green, 20.0f},
        {0.7f, Bar::green, 40.0f * std::sqrt(0.7f)},
        {0.8f, Bar::yellow, 40.0f * std::sqrt(0.8f)},
        {0.99f, Bar::red, 40.0f * std::sqrt(0.99f)},
        {3.0f, Bar::red, 40.0f},
        {std::nanf(""), Bar::none, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const auto bar = audiopage::meterBar(c.level, 42);
        EXPECT_EQ(bar.colour, c.colour);
        EXPECT_NEAR(bar.width, c.width, 1e-4f);
    }
    // A meter narrower than its two border pixels has no room inside, and the width must come out
    // as 0 instead of negative.
    EXPECT_EQ(audiopage::meterBar(1.0f, 1).width, 0.0f);
}

// ---- MIDI ----

struct MidiFixture {
    jorv::test::ScopedHome home;
    MidiMatrix matrix;

    // Open devices "Keys" (the default) and "Pads".
    MidiFixture()
    {
        matrix.defaultDevice = "Keys";
        matrix.setOpenDevices({"Keys", "Pads"});
    }
    juce::var saved() const { return readJson(MidiMatrix::file()); }
};

TEST(MidiPageModelTest, RouteListAndLinksBothWays)
{
    MidiFixture f;
    EXPECT_EQ(midipage::namedDevices(f.matrix), juce::StringArray("Pads"));
    const auto items = midipage::routeItems(f.matrix);
    // One none entry, then OMNI and 16 channels for the default device, then the same 17 for Pads:
    // 1 + 17 + 17 = 35. Pads starts at 18, so its CH 10 is at 18 + 10 = 28.
    ASSERT_EQ(items.size(), 35);
    EXPECT_EQ(items[0], jorv::ui::fromUtf8("\xe2\x80\x94 none \xe2\x80\x94"));
    EXPECT_EQ(items[1], "OMNI");
    EXPECT_EQ(items[17], "CH 16");
    EXPECT_EQ(items[18], jorv::ui::fromUtf8("Pads \xc2\xb7 OMNI"));
    EXPECT_EQ(items[28], jorv::ui::fromUtf8("Pads \xc2\xb7 CH 10"));

    struct Case {
        int index;
        bool linked;
        const char* device;
        int channel;
    };
    const Case cases[] = {
        {0, false, "", 0}, {-4, false, "", 0}, {1, true, "", 0}, {17, true, "", 16}, {18, true, "Pads", 0},
        {28, true, "Pads", 10}, {34, true, "Pads", 16}, {35, false, "", 0}, // past the named devices
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Starting values that no entry can produce: they show that indexToLink leaves both
        // outputs alone when it returns false.
        juce::String device = "unchanged";
        int channel = -9;
        EXPECT_EQ(midipage::indexToLink(f.matrix, c.index, device, channel), c.linked);
        if (c.linked) {
            EXPECT_EQ(device, c.device);
            EXPECT_EQ(channel, c.channel);
            midipage::chooseRoute(f.matrix, 4, c.index);
            EXPECT_EQ(midipage::linkToIndex(f.matrix, 4), c.index);
        } else {
            EXPECT_EQ(device, "unchanged");
            EXPECT_EQ(channel, -9);
        }
    }
    // Players 24 and -1 do not exist; the lookup answers with the none entry instead of reading
    // outside the links.
    EXPECT_EQ(midipage::linkToIndex(f.matrix, 24), 0);
    EXPECT_EQ(midipage::linkToIndex(f.matrix, -1), 0);
}

TEST(MidiPageModelTest, ChoosingARouteLinksPlaysAndSaves)
{
    MidiFixture f;
    EXPECT_EQ(midipage::chooseRoute(f.matrix, 2, 28), jorv::ui::fromUtf8("player 3 Pads \xc2\xb7 CH 10"));
    EXPECT_TRUE(f.matrix.links[2].on);
    EXPECT_EQ(f.matrix.links[2].device, "Pads");
    // A route packs channel and device into one number, the channel plus 32 times the device's
    // place in the open list: CH 10 on Pads, at place 1, gives 42. An unlinked player has -1.
    EXPECT_EQ(f.matrix.routes[2].get(), 10 + 1 * 32);
    auto links = f.saved()["links"];
    ASSERT_TRUE(links.isArray());
    bool found = false;
    for (const auto& l : *links.getArray())
        if (static_cast<int>(l["player"]) == 2) {
            found = true;
            EXPECT_EQ(l["device"].toString(), "Pads");
            EXPECT_EQ(static_cast<int>(l["channel"]), 10);
        }
    EXPECT_TRUE(found) << juce::JSON::toString(f.saved());

    // Unlinking through the NOT CONNECTED entry (past the list).
    midipage::chooseRoute(f.matrix, 2, 99);
    EXPECT_FALSE(f.matrix.links[2].on);
    EXPECT_TRUE(f.matrix.links[2].device.empty());
    EXPECT_EQ(f.matrix.routes[2].get(), -1);
}

TEST(MidiPageModelTest, LinksToAbsentDevicesAreNotConnected)
{
    MidiFixture f;
    // Drums is not open, so this link is lost from the start, while player 7 is linked to the
    // default, Keys, which is open.
    f.matrix.setLink(6, "Drums", 3);
    f.matrix.setLink(7, "", 0);
    EXPECT_TRUE(midipage::notConnected(f.matrix, 6));
    EXPECT_EQ(midipage::notConnectedEntry(f.matrix.links[6]),
        jorv::ui::fromUtf8("Drums \xc2\xb7 CH 3 \xc2\xb7 NOT CONNECTED"));
    EXPECT_FALSE(midipage::notConnected(f.matrix, 7));

    // No controller open: every link lost, the default's named DEFAULT.
    f.matrix.setOpenDevices({});
    EXPECT_TRUE(midipage::notConnected(f.matrix, 7));
    EXPECT_EQ(midipage::notConnectedEntry(f.matrix.links[7]),
        jorv::ui::fromUtf8("DEFAULT \xc2\xb7 OMNI \xc2\xb7 NOT CONNECTED"));
    // The default device's 17 entries and none stay in the list even with no controller open.
    EXPECT_EQ(midipage::routeItems(f.matrix).size(), 18);
    EXPECT_EQ(midipage::countText(0), jorv::ui::fromUtf8("NO CONTROLLERS \xe2\x80\x94 SWITCH ONE ON IN I/O"));
    EXPECT_EQ(midipage::countText(1), "1 CONTROLLER OPEN");
    EXPECT_EQ(midipage::countText(2), "2 CONTROLLERS OPEN");
}

TEST(MidiPageModelTest, DefaultDeviceAndClearAll)
{
    MidiFixture f;
    EXPECT_EQ(midipage::defaultItems(f.matrix),
        juce::StringArray(jorv::ui::fromUtf8("\xe2\x80\x94 none \xe2\x80\x94"), "Keys", "Pads"));
    EXPECT_EQ(midipage::defaultIndex(f.matrix), 1);

    // A player linked by name to the device that becomes the default shows no entry, and
    // its route still leads to that device.
    f.matrix.setLink(0, "Pads", 2);
    EXPECT_EQ(midipage::chooseDefault(f.matrix, 2), "default Pads");
    EXPECT_EQ(f.matrix.defaultDevice, "Pads");
    // Pads has become the default and left the named devices, so a link that spells its name
    // matches no entry and falls to 0.
    EXPECT_EQ(midipage::linkToIndex(f.matrix, 0), 0);
    // 2 + 32 is CH 2 at place 1: the packed place depends on the open list and does not move with
    // the default.
    EXPECT_EQ(f.matrix.routes[0].get(), 2 + 32);
    EXPECT_EQ(f.saved()["defaultDevice"].toString(), "Pads");

    // Choosing the current entry again still saves.
    MidiMatrix::file().deleteFile();
    // The file was just deleted, so finding it again proves that this call wrote it.
    midipage::chooseDefault(f.matrix, 2);
    EXPECT_TRUE(MidiMatrix::file().existsAsFile());
    midipage::chooseDefault(f.matrix, 0);
    EXPECT_TRUE(f.matrix.defaultDevice.empty());

    f.matrix.setLink(5, "", 4);
    EXPECT_EQ(midipage::clearAll(f.matrix), "clear all");
    for (const auto& link : f.matrix.links)
        EXPECT_FALSE(link.on);
    for (int p = 0; p < MidiMatrix::kPlayers; ++p)
        EXPECT_EQ(f.matrix.routes[static_cast<std::size_t>(p)].get(), -1);
}

TEST(MidiPageModelTest, ActivityLightAlpha)
{
    // -1 means no light. A level of 0.05 would be 13 as a plain share of 255 but gives 38, so a
    // lit lamp has a lowest brightness; 0.5 gives 127.5, rounded to 128, and levels above 1 stay
    // at 255.
    const std::pair<float, int> cases[] = {{0.0f, -1}, {0.01f, -1}, {0.05f, 38}, {0.5f, 128}, {1.0f, 255}, {7.0f, 255}};
    for (const auto& [level, alpha] : cases)
        EXPECT_EQ(midipage::lightAlpha(level), alpha) << level;
}

// ---- I/O ----

using FakeDevices = jorv::test::FakeMidiDevices;
using FakeSystem = jorv::test::FakeMidiSystem;

// Members are destroyed in reverse order: the router goes first, while the transport, engine,
// recorder, fake devices and matrix it was given still exist. Keep it last.
struct RouterFixture {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::Transport transport;
    jorv::Engine engine;
    jorv::MidiRecorder recorder;
    FakeDevices devices;
    MidiMatrix matrix;
    MidiRouter router {transport, engine, recorder};

    RouterFixture()
    {
        for (int i = 0; i < 10; ++i)
            devices.inputs.add("In " + juce::String(i));
        devices.outputs.add("Out A");
        devices.outputs.add("Out B");
        transport.prepare(48000.0);
        router.setSystem(std::make_unique<FakeSystem>(devices));
        router.setMatrix(&matrix);
    }
    ~RouterFixture()
    {
        router.openOutput({});
        router.openInputs({});
    }
    std::vector<std::string> savedWanted() const
    {
        std::vector<std::string> out;
        const auto saved = readJson(MidiMatrix::file());
        if (const auto* list = saved["devices"].getArray())
            for (const auto& v : *list)
                out.push_back(v.toString().toStdString());
        return out;
    }
};

TEST(IoPageModelTest, InputListChangesCountLetterCase)
{
    const juce::StringArray a {"Keys", "Pads"};
    // Lists are equal when length, order and letter case agree; a swapped pair counts as a change.
    EXPECT_TRUE(iopage::sameList(a, juce::StringArray("Keys", "Pads")));
    EXPECT_FALSE(iopage::sameList(a, juce::StringArray("Keys", "pads")));
    EXPECT_FALSE(iopage::sameList(a, juce::StringArray("Keys")));
    EXPECT_FALSE(iopage::sameList(a, juce::StringArray("Pads", "Keys")));
    EXPECT_TRUE(iopage::sameList({}, {}));
}

TEST(IoPageModelTest, InputsOpenedAreSavedAsWantedUpToEight)
{
    RouterFixture f;
    juce::StringArray lit;
    for (int i = 0; i < 10; ++i)
        lit.add("In " + juce::String(i));
    f.devices.failing.insert("In 1");
    bool saved = false;
    iopage::applyInputs(f.router, f.matrix, lit, saved);
    EXPECT_TRUE(saved);
    // The first eight are wanted; the one that failed is skipped, the ninth takes its place.
    const auto wanted = f.savedWanted();
    ASSERT_EQ(wanted.size(), 8u);
    EXPECT_EQ(wanted.front(), "In 0");
    EXPECT_EQ(wanted.back(), "In 7");
    // Ten are lit and In 1 fails, so In 0 and In 2 to In 8 open, eight in all, and In 9 is not
    // reached. The wanted list still names In 1.
    EXPECT_EQ(f.router.openNames.size(), 8);
    EXPECT_FALSE(f.router.openNames.contains("In 1"));
    EXPECT_TRUE(f.router.openNames.contains("In 8"));
    EXPECT_FALSE(f.router.openNames.contains("In 9"));
    EXPECT_EQ(f.matrix.openDevices.size(), 8u);

    // The last one switched off: nothing wanted, nothing open.
    iopage::applyInputs(f.router, f.matrix, {}, saved);
    EXPECT_TRUE(f.savedWanted().empty());
    EXPECT_TRUE(f.router.openNames.isEmpty());
    EXPECT_TRUE(f.matrix.openDevices.empty());
}

TEST(IoPageModelTest, OutputChoice)
{
    RouterFixture f;
    const auto items = iopage::outputItems(f.router);
    EXPECT_EQ(items, juce::StringArray("None", "Out A", "Out B"));
    EXPECT_EQ(iopage::outputIndex(items, f.router.outputName), 0);

    EXPECT_EQ(iopage::chooseOutput(f.router, 2), "MIDI out: Out B");
    EXPECT_EQ(iopage::outputIndex(items, f.router.outputName), 2);
    // The open output chosen again is opened again.
    iopage::chooseOutput(f.router, 2);
    // Two opens for two choices of the same entry: the choice is not skipped because the name
    // already matches.
    EXPECT_EQ(f.devices.outputsOpened, 2);
    EXPECT_EQ(f.router.outputName, "Out B");

    // The list got shorter meanwhile: the choice closes the output.
    f.devices.outputs.remove(1);
    // `items` was read before the removal, so entry 2 still looks valid to the caller but now
    // points past the router's outputs.
    iopage::chooseOutput(f.router, 2);
    EXPECT_TRUE(f.router.outputName.isEmpty());
    EXPECT_EQ(iopage::outputIndex(items, f.router.outputName), 0);
    iopage::chooseOutput(f.router, 1);
    iopage::chooseOutput(f.router, 0);
    EXPECT_TRUE(f.router.outputName.isEmpty());
    EXPECT_EQ(iopage::outputIndex(items, "Gone"), 0);
}

TEST(IoPageModelTest, SwitchesFlipTheRouter)
{
    RouterFixture f;
    // The toggles return the new state, so a pair of calls must answer true, then false, and end
    // where it began.
    EXPECT_TRUE(iopage::toggleFollowClock(f.router));
    EXPECT_EQ(f.router.clockSource.get(), MidiRouter::kClockSourceMidi);
    EXPECT_FALSE(iopage::toggleFollowClock(f.router));
    EXPECT_EQ(f.router.clockSource.get(), MidiRouter::kClockSourceInternal);
    EXPECT_TRUE(iopage::toggleSendClock(f.router));
    EXPECT_FALSE(iopage::toggleSendClock(f.router));
    EXPECT_TRUE(iopage::toggleEcho(f.router));
    EXPECT_TRUE(f.router.echo.get());
    EXPECT_FALSE(iopage::toggleEcho(f.router));
}

TEST(IoPageModelTest, DeviceChooserHeight)
{
    struct Case {
        int left;
        int toggles;
        int height;
    };
    // What is left loses 121 pixels: 400 gives 279, and 600 would give 479 but is held at 300.
    // Three toggles fit in a row; the first row costs 22 more (257) and a second 24 more (233).
    // With 300 left the result would fall below 200 and is raised to it, and with 150 left it
    // takes the 150.
    const Case cases[] = {
        {600, 0, 300},
        {400, 0, 279}, // no toggle row
        {400, 3, 257}, // one row
        {400, 4, 233}, // two rows
        {300, 9, 200}, // never below 200 while there is room
        {150, 0, 150}, // at most what is left
        {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iopage::selectorHeight(c.left, c.toggles), c.height) << c.left << " " << c.toggles;
}

// ---- TIME-STRETCH ----

TEST(StretchPageModelTest, WindowAndHopRoundToMultiplesOf128)
{
    // 1088 is exactly 8.5 steps of 128 and goes up to 9 (1152), while 1087.9 falls just short and
    // goes down to 8 (1024). 63 is less than half a step and becomes 0, a value below the range of
    // both fields.
    const std::pair<float, int> cases[] = {
        {1000.0f, 1024}, {1088.0f, 1152}, {1087.9f, 1024}, {128.0f, 128}, {4096.0f, 4096}, {512.0f, 512}, {63.0f, 0}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(stretchpage::roundTo128(value), rounded) << value;
}

TEST(StretchPageModelTest, FieldTexts)
{
    EXPECT_EQ(stretchpage::wholeText(1000.9f), "1000");
    EXPECT_EQ(stretchpage::tonalityText(0.0f), "OFF");
    EXPECT_EQ(stretchpage::tonalityText(0.5f), "0.50");
    EXPECT_EQ(stretchpage::formantText(-3.27f), "-3.3 st");
    EXPECT_EQ(stretchpage::formantText(0.0f), "0.0 st");
    EXPECT_EQ(stretchpage::formantText(-0.01f), "0.0 st");
    EXPECT_EQ(stretchpage::baseText(0.6f), "AUTO");
    EXPECT_EQ(stretchpage::baseText(120.9f), "120 Hz");
    EXPECT_EQ(stretchpage::latencyText(2048), jorv::ui::fromUtf8("2048 frames  \xc2\xb7  42.7 ms"));
}

TEST(StretchPageModelTest, EveryPlayerOnTheSpectralEngineButNoExtraChannel)
{
    jorv::Engine engine;
    // Player 0 has to be off engine 0, or adoptSpectral would return at once without touching the
    // players. The extra channel gets a different number to show that it is left alone.
    engine.players[0]->engine.set(2);
    engine.extraStates[3]->engine.set(3);
    EXPECT_TRUE(stretchpage::adoptSpectral(engine));
    for (const auto& p : engine.players)
        EXPECT_EQ(p->engine.get(), 0);
    EXPECT_EQ(engine.extraStates[3]->engine.get(), 3);
    EXPECT_FALSE(stretchpage::adoptSpectral(engine));

    std::vector<int> order;
    stretchpage::applyToAll(engine, [&](jorv::PlayerState& p) {
        // The callback gets just the state, so its player number is found by comparing addresses;
        // `order` then shows the sequence of the calls.
        for (int i = 0; i < jorv::Engine::kPlayers; ++i)
            if (engine.players[static_cast<std::size_t>(i)].get() == &p)
                order.push_back(i);
    });
    ASSERT_EQ(order.size(), 24u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(StretchPageModelTest, LatencyFollowsTheWindowAndIgnoresThePitchPill)
{
    jorv::PlayerState p;
    p.engine.set(0);
    const int base = stretchpage::pipelineFrames(p);
    EXPECT_GT(base, 0);
    p.sigBlock.set(8192);
    const int bigger = stretchpage::pipelineFrames(p);
    EXPECT_GT(bigger, base);
    // The PITCH pill puts the player on the turntable, yet the line shows the project engine.
    p.pitchMode.set(true);
    // Equal because pipelineFrames puts the player's stored engine back into the parameters before
    // it builds the stretcher.
    EXPECT_EQ(stretchpage::pipelineFrames(p), bigger);
}

} // namespace devicepages_model_test
