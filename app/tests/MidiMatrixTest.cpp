/*
 * Exercises the matrix that links players to MIDI inputs by device name and turns each link into
 * one integer route. The tests follow that path: a list of open devices gives names their slots,
 * links and the default device are resolved against those slots, and the routes are published
 * again. Names are what gets stored, so links can be saved to a JSON file and resolved later, once
 * the devices are open.
 */
#include "app/MidiMatrix.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

namespace {

using jorv::ui::MidiMatrix;

class MidiMatrixTest : public ::testing::Test {
protected:
    // Declared ahead of the matrix, so it is constructed first and destroyed last.
    jorv::test::ScopedHome home;
    MidiMatrix m;
    int republished = 0;

    void SetUp() override
    {
        m.onChange = [this] { ++republished; };
    }

    // The number in a name equals its slot once the list is opened, so expected routes can be
    // worked out from the name.
    static std::vector<std::string> names(int n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back("Device " + std::to_string(i));
        return out;
    }
};

TEST_F(MidiMatrixTest, RoutesEncodeDeviceIndexAndChannel)
{
    m.setOpenDevices(names(3));
    EXPECT_EQ(m.defaultDevice, "Device 0"); // the first open input on a first run
    struct Case {
        std::string device;
        int channel;
        int route;
    };
    // A route is slot * 32 + channel. "Device 2" on channel 10 gives 2 * 32 + 10 = 74, and channel
    // 0 leaves 64. The empty name stands for "Device 0" here, giving 0 * 32 + 5 = 5. A name that
    // isn't open gives -1.
    const Case cases[] = {
        {"Device 2", 10, 74}, {"Device 2", 0, 64}, {"", 5, 5}, // the default device
        {"Missing", 1, -1}, {"device 2", 1, -1}, // names compare exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        m.setLink(3, c.device, c.channel);
        EXPECT_EQ(m.routes[3].get(), c.route);
    }
    // The last case left channel 1 in this link, so a channel of 0 below shows that clearing
    // resets it too.
    m.clearLink(3);
    EXPECT_EQ(m.routes[3].get(), -1);
    EXPECT_FALSE(m.links[3].on);
    EXPECT_EQ(m.links[3].channel, 0);
    m.setLink(4, "Device 1", 99);
    EXPECT_EQ(m.links[4].channel, 16);
}

TEST_F(MidiMatrixTest, ALinkToTheDefaultRoutesNowhereWithoutADefaultDevice)
{
    m.loaded = true; // a file with an empty default keeps it empty
    m.setOpenDevices(names(2));
    EXPECT_TRUE(m.defaultDevice.empty());
    m.setLink(0, "", 0);
    EXPECT_EQ(m.routes[0].get(), -1);
    EXPECT_EQ(m.defaultSlot.get(), MidiMatrix::kNoDefaultDevice);
    // After a direct write to the field, republish() resolves the links again: slot 1 with channel
    // 0 gives 1 * 32 + 0 = 32.
    m.defaultDevice = "Device 1";
    m.republish();
    EXPECT_EQ(m.routes[0].get(), 32);
    EXPECT_EQ(m.defaultSlot.get(), 1);
}

TEST_F(MidiMatrixTest, OpenDevicesKeepEightAndRepublishOnlyOnChange)
{
    // Nine names are offered and the first eight stay, so "Device 8" has no slot while "Device 7"
    // resolves to the last one.
    m.setOpenDevices(names(9));
    ASSERT_EQ(m.openDevices.size(), 8u);
    m.setLink(1, "Device 8", 0);
    EXPECT_EQ(m.routes[1].get(), -1);
    m.setLink(1, "Device 7", 0);
    EXPECT_EQ(m.routes[1].get(), 7 << 5);
    const int before = republished;
    // Cut to eight, both lists equal the one already open, so neither call may notify.
    m.setOpenDevices(names(9));
    m.setOpenDevices(names(8));
    EXPECT_EQ(republished, before);
    m.setOpenDevices({});
    EXPECT_EQ(republished, before + 1);
    EXPECT_EQ(m.routes[1].get(), -1);
    m.setWantedDevices(names(10));
    EXPECT_EQ(m.wantedDevices.size(), 8u);
}

TEST_F(MidiMatrixTest, ActivityDecaysAboveTheFloorOnly)
{
    // One pass multiplies by 0.9. The floor of 0.001 is exclusive: a value exactly on it stays as
    // it is, like the smaller one.
    m.activity[0].set(1.0f);
    m.activity[1].set(0.0005f);
    m.activity[2].set(0.001f);
    m.decayActivity();
    EXPECT_FLOAT_EQ(m.activity[0].get(), 0.9f);
    EXPECT_FLOAT_EQ(m.activity[1].get(), 0.0005f);
    EXPECT_FLOAT_EQ(m.activity[2].get(), 0.001f);
}

TEST_F(MidiMatrixTest, SaveWritesOnlyLinksThatAreOnAndLoadsBack)
{
    m.setOpenDevices(names(2));
    m.setLink(2, "Device 1", 10);
    m.setLink(7, "", 0);
    m.setWantedDevices({"Device 1", "Device 0"});
    ASSERT_TRUE(m.save());
    const juce::String text = MidiMatrix::file().loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_FALSE(MidiMatrix::file().getSiblingFile("midi-routing.json.tmp").exists());
    const juce::var parsed = juce::JSON::parse(text);
    // Array positions don't match player numbers, so each saved link has to carry its own
    // "player".
    ASSERT_EQ(parsed["links"].size(), 2);
    EXPECT_EQ(static_cast<int>(parsed["links"][0]["player"]), 2);
    EXPECT_EQ(static_cast<int>(parsed["links"][1]["player"]), 7);
    EXPECT_EQ(parsed["devices"][0].toString(), "Device 1");
    const auto& props = parsed.getDynamicObject()->getProperties();
    EXPECT_EQ(props.getName(0).toString(), "defaultDevice");
    EXPECT_EQ(props.getName(2).toString(), "devices");

    MidiMatrix back;
    int calls = 0;
    back.onChange = [&] { ++calls; };
    back.load();
    EXPECT_TRUE(back.loaded);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(back.defaultDevice, "Device 0");
    EXPECT_EQ(back.wantedDevices, (std::vector<std::string> {"Device 1", "Device 0"}));
    EXPECT_EQ(back.links[2].device, "Device 1");
    EXPECT_EQ(back.links[2].channel, 10);
    EXPECT_TRUE(back.links[7].on);
    // With the devices open again, the loaded name finds slot 1: 32 | 10 = 42.
    back.setOpenDevices(names(2));
    EXPECT_EQ(back.routes[2].get(), 10 | 32);
}

TEST_F(MidiMatrixTest, LoadClampsChannelsSkipsBadPlayersAndIgnoresBrokenFiles)
{
    const juce::File f = MidiMatrix::file();
    ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
    // Player 1 appears twice and the later entry wins, giving 7. Channels clamp to 0..16, so -3
    // becomes 0 and 1e99 becomes 16. The entry without a player must not fall through to player 0.
    // A device that is an object becomes the empty name, and a "devices" value that is no array
    // leaves the wanted list alone.
    f.replaceWithText(R"({"links": [{"player": 1, "channel": 20}, {"player": 2, "channel": -3},
        {"player": 24, "channel": 1}, {"channel": 4}, {"player": 3, "device": {"x": 1}, "channel": 1e99},
        {"player": 1, "channel": 7}], "devices": "no", "defaultDevice": 5})");
    m.wantedDevices = {"kept"};
    m.load();
    EXPECT_EQ(m.links[1].channel, 7);
    EXPECT_EQ(m.links[2].channel, 0);
    EXPECT_EQ(m.links[3].channel, 16);
    EXPECT_TRUE(m.links[3].device.empty());
    EXPECT_FALSE(m.links[0].on);
    EXPECT_EQ(m.wantedDevices, (std::vector<std::string> {"kept"}));
    EXPECT_EQ(m.defaultDevice, "5");

    // Empty text, a non-object, cut-off JSON and null must all leave the matrix unloaded and
    // silent.
    for (const char* text : {"", "[]", "{", "null"}) {
        SCOPED_TRACE(text);
        MidiMatrix fresh;
        int calls = 0;
        fresh.onChange = [&] { ++calls; };
        f.replaceWithText(text);
        fresh.load();
        EXPECT_FALSE(fresh.loaded);
        EXPECT_EQ(calls, 0);
        if (f.existsAsFile()) // an empty text is no file at all
            EXPECT_EQ(f.getSiblingFile("midi-routing.json.unreadable").loadFileAsString(), juce::String(text));
    }
}

} // namespace
