// The main window's bookkeeping without a window: the timer's slow poll comes on every
// fifth tick and the autosave on its period (never with a period of 0); the record buttons
// show the armed strip's take; the input badges read the routing; and the files
// of an older support folder are copied without overwriting anything.
#include "ui/hub/HubModel.h"

#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace hub = jorv::ui::hub;

TEST(HubModelTest, SlowPollOnEveryFifthTickAndAutosaveOnItsPeriod)
{
    hub::Ticks ticks;
    std::vector<int> slow;
    int autosaves = 0;
    for (int tick = 1; tick <= 14400 * 2; ++tick) {
        const auto due = hub::countTick(ticks);
        if (due.slowPoll && slow.size() < 3)
            slow.push_back(tick);
        if (due.autosave) {
            ++autosaves;
            EXPECT_EQ(tick % 14400, 0) << tick;
        }
    }
    EXPECT_EQ(slow, (std::vector<int> {5, 10, 15}));
    EXPECT_EQ(autosaves, 2);

    for (const int period : {0, -3}) {
        hub::Ticks off;
        off.autosaveTicks = period;
        for (int tick = 0; tick < 20000; ++tick)
            EXPECT_FALSE(hub::countTick(off).autosave);
        EXPECT_EQ(off.autosaveCount, 0);
    }
    hub::Ticks one;
    one.autosaveTicks = 120;
    int seen = 0;
    for (int tick = 1; tick <= 600; ++tick)
        seen += hub::countTick(one).autosave ? 1 : 0;
    EXPECT_EQ(seen, 5);
}

TEST(HubModelTest, RecordButtonsShowTheArmedStripsTake)
{
    struct Case {
        int state, count;
        bool midi;
        int armed, strip;
        hub::RecordShow show;
    };
    const Case cases[] = {
        {1, 3, false, 2, 2, {true, false, 3}},
        {1, 0, true, 2, 2, {true, false, 0}},
        {2, 4, false, 2, 2, {false, true, 0}},
        {3, 0, false, 2, 2, {false, true, 0}}, // the audio take records until the next bar
        {3, 0, true, 2, 2, {false, false, 0}}, // the MIDI recorder has no state 3
        {2, 0, true, 2, 2, {false, true, 0}},
        {1, 3, false, 2, 5, {}}, // another strip
        {2, 0, false, -1, 0, {}}, // no strip armed
        {0, 0, false, 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.midi << " " << c.strip);
        EXPECT_EQ(hub::recordShow(c.state, c.count, c.midi, c.armed, c.strip), c.show);
    }
}

TEST(HubModelTest, InputBadges)
{
    EXPECT_EQ(hub::audioBadge(false, 0 * 2 + 1), "A1+2");
    EXPECT_EQ(hub::audioBadge(false, 2 * 2), "A3");
    EXPECT_EQ(hub::audioBadge(false, 2 * 2 + 1), "A3+4");
    EXPECT_EQ(hub::audioBadge(true, 5), ""); // follows the default source
    EXPECT_EQ(hub::audioBadge(false, -1), "");
    EXPECT_EQ(hub::midiBadge(-1), "");
    EXPECT_EQ(hub::midiBadge(0), "M*");
    EXPECT_EQ(hub::midiBadge(32 + 10), "M10");
    EXPECT_EQ(hub::midiBadge(3 * 32), "M*");
}

TEST(HubModelTest, LegacyFilesAreCopiedNeverOverwritten)
{
    jorv::test::ScopedHome home;
    const juce::File legacy = home.home().getChildFile("old");
    const juce::File support = home.home().getChildFile("new");
    legacy.getChildFile("sub").createDirectory();
    legacy.getChildFile("sub/deep.txt").replaceWithText("deep");
    legacy.getChildFile("tags.csv").replaceWithText("old tags");
    legacy.getChildFile("general.json").replaceWithText("old prefs");
    support.getChildFile("general.json").create();
    support.getChildFile("general.json").replaceWithText("kept");
    const std::string latin1 = legacy.getFullPathName().toStdString() + "/caf\xe9.txt"; // not UTF-8
    std::ofstream(latin1) << "raw name";

    hub::copyLegacyFiles(legacy, support);
    EXPECT_EQ(support.getChildFile("tags.csv").loadFileAsString(), "old tags");
    EXPECT_EQ(support.getChildFile("general.json").loadFileAsString(), "kept");
    EXPECT_FALSE(support.getChildFile("sub").exists());
    EXPECT_TRUE(legacy.getChildFile("tags.csv").existsAsFile()); // nothing is deleted
    std::ifstream copied(support.getFullPathName().toStdString() + "/caf\xe9.txt");
    std::string text;
    std::getline(copied, text);
    EXPECT_EQ(text, "raw name") << "a name that is not UTF-8 is copied byte for byte";

    // The same folder, in another letter case, or no folder at all: nothing happens.
    const juce::File other = home.home().getChildFile("other");
    hub::copyLegacyFiles(home.home().getChildFile("missing"), other);
    EXPECT_FALSE(other.exists());
    hub::copyLegacyFiles(support, juce::File(support.getFullPathName().toUpperCase()));
    EXPECT_FALSE(juce::File(support.getFullPathName().toUpperCase()).exists());
}

} // namespace
