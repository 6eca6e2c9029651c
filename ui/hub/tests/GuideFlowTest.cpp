// The first-run guide without a window, over a real overlay: it starts by itself only when
// it was not seen and no hook keeps it off; starting marks it seen (saved before the first
// step shows) and logs the step; its seven steps walk in order, each logged, the second
// opening the AI settings on the way in and hiding them on the way out, the fifth showing
// the scenes panel and hiding it again; the producer step offers CREATE (and creates from
// the guide's brief) only with library rows to create from; the targets join the master
// bar's cells; the second card follows the keyring's answer, laid out again while it shows;
// and the end is logged and gives the keyboard back.
#include "ui/hub/GuideFlow.h"
#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "tests/support/GuiHome.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using jorv::ui::GuideFlow;
using Lines = std::vector<std::string>;

// The rest of the window as the guide sees it, recording what it is asked.
struct FakeGuideHost final : jorv::ui::GuideHost {
    juce::Rectangle<int> masterBarCell(const char* name) const override
    {
        const auto found = cells.find(name);
        return found == cells.end() ? juce::Rectangle<int>() : found->second;
    }
    juce::Rectangle<int> scenesArea() const override
    {
        return scenes ? juce::Rectangle<int>(0, 60, 900, 300) : juce::Rectangle<int>();
    }
    juce::Rectangle<int> firstStripTopRow() const override { return {10, 400, 160, 20}; }
    bool scenesShown() const override { return scenes; }
    void toggleScenes() override
    {
        scenes = !scenes;
        add("toggleScenes");
    }
    void openAiSettings() override { add("openAiSettings"); }
    void hideSettings() override { add("hideSettings"); }
    bool noKeyring() const override { return keyringMissing; }
    bool libraryHasRows() const override { return rows; }
    void showBrief(const juce::String& brief) override { add("showBrief " + brief.toStdString()); }
    void buildTrack(const juce::String& brief) override { add("buildTrack " + brief.toStdString()); }
    void focusWindow() override { add("focusWindow"); }

    void add(std::string line) { calls.push_back(std::move(line)); }
    Lines take() { return std::exchange(calls, {}); }

    std::map<std::string, juce::Rectangle<int>> cells;
    bool scenes = false;
    bool keyringMissing = false;
    bool rows = false;
    Lines calls;
};

class GuideFlowTest : public ::testing::Test, protected jorv::test::GuiHome {
protected:
    GuideFlowTest()
    {
        jorv::ui::supportFolder().createDirectory(); // where the preferences are saved
        overlay.setSize(1420, 900);
        guide.build();
    }

    void right() { overlay.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)); }
    static juce::String log() { return jorv::ui::diag::readAll(); }

    jorv::ui::GuideOverlay overlay;
    FakeGuideHost host;
    GuideFlow guide {overlay, host};
};

TEST_F(GuideFlowTest, ItStartsByItselfOnlyWhenNotSeenAndNotKeptOff)
{
    using Value = std::optional<std::string>;
    struct Case {
        Value guide;
        Value noWelcome;
        bool seen;
        bool due;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, true},
        {std::nullopt, std::nullopt, true, false},
        {"off", std::nullopt, false, false},
        {"OFF", std::nullopt, false, false},
        {"offf", std::nullopt, false, true},
        {"", std::nullopt, false, true},
        {std::nullopt, "1", false, false},
        {std::nullopt, "10", false, false}, // the first character counts
        {std::nullopt, "0", false, true},
        {std::nullopt, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guide.value_or("unset") + " / " + c.noWelcome.value_or("unset"));
        EXPECT_EQ(GuideFlow::dueAtStart(c.guide, c.noWelcome, c.seen), c.due);
    }
}

TEST_F(GuideFlowTest, TheSevenStepsWalkInOrderAndOpenWhatTheyShow)
{
    auto& prefs = jorv::ui::GeneralPrefs::current();
    prefs.guideSeen = false;
    guide.start(0);
    EXPECT_TRUE(prefs.guideSeen);
    EXPECT_TRUE(jorv::ui::GeneralPrefs::load().guideSeen) << "saved before the first step shows";
    EXPECT_TRUE(guide.running);
    ASSERT_TRUE(overlay.isActive());
    ASSERT_EQ(overlay.steps.size(), 7u);
    const Lines titles {"WELCOME TO JORV STUDIO", "YOUR KEY AND YOUR FOLDERS", "THE MASTER ROW", "THE PRODUCER",
        "SNAPSHOTS", "THE PLAYERS", "THAT IS THE WHOLE INSTRUMENT"};
    for (std::size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(overlay.steps[i].title, juce::String(titles[i])) << i;

    right(); // the key and the folders: the AI page opens
    EXPECT_EQ(host.take(), (Lines {"openAiSettings"}));
    right(); // and hides on the way out
    EXPECT_EQ(host.take(), (Lines {"hideSettings"}));
    right();
    EXPECT_EQ(overlay.nextButton.word, "NEXT") << "an empty library: no creation";
    overlay.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(host.take(), (Lines {"toggleScenes"})) << "NEXT creates nothing; the snapshots step shows the scenes";
    EXPECT_EQ(overlay.currentStep(), 4);
    EXPECT_EQ(overlay.steps[4].target(), juce::Rectangle<int>(0, 60, 900, 300));
    right();
    EXPECT_FALSE(host.scenes) << "and hides it on the way out";
    right();
    EXPECT_EQ(overlay.currentStep(), 6);
    EXPECT_EQ(overlay.nextButton.word, "DONE");
    host.take();
    overlay.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FALSE(overlay.isActive());
    EXPECT_FALSE(guide.running);
    EXPECT_EQ(host.take(), (Lines {"focusWindow"}));

    const juce::String lines = log();
    EXPECT_TRUE(lines.contains("guide: start at step 1"));
    for (int n = 1; n <= 7; ++n)
        EXPECT_TRUE(lines.contains("guide: step " + juce::String(n) + "\n")) << n;
    EXPECT_TRUE(lines.contains("guide: ended"));
}

TEST_F(GuideFlowTest, TheProducerStepCreatesFromItsBriefWhenTheLibraryHasRows)
{
    host.rows = true;
    host.cells = {{"prompt", {300, 10, 400, 30}}, {"CREATE", {720, 10, 80, 30}}};
    guide.start(3);
    EXPECT_EQ(overlay.nextButton.word, "CREATE");
    EXPECT_EQ(overlay.steps[3].nextLabel, "CREATE");
    EXPECT_EQ(overlay.steps[3].target(), juce::Rectangle<int>(300, 10, 500, 30)) << "both cells joined";
    host.take();
    overlay.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    const std::string brief = "warm lo-fi hip-hop with dusty drums and soft keys";
    EXPECT_EQ(host.take(), (Lines {"showBrief " + brief, "buildTrack " + brief, "toggleScenes"}));
    EXPECT_EQ(overlay.currentStep(), 4);

    // A cell off the bar leaves the other alone; none leaves no target.
    host.cells = {{"play", {0, 10, 40, 30}}};
    EXPECT_EQ(overlay.steps[2].target(), juce::Rectangle<int>(0, 10, 40, 30));
    host.cells.clear();
    EXPECT_TRUE(overlay.steps[2].target().isEmpty());
}

TEST_F(GuideFlowTest, TheSecondCardFollowsTheKeyring)
{
    guide.start(1);
    ASSERT_EQ(overlay.currentStep(), 1);
    const juce::String designed = overlay.steps[1].text;
    EXPECT_TRUE(designed.startsWith("In the window that opened: UNLOCK AI SETTINGS, then AI SETUP > API KEY"));
    const int designedHeight = overlay.cardLayout().card.getHeight();

    guide.pickKeysCard();
    EXPECT_EQ(overlay.steps[1].text, designed) << "a keyring runs: the designed card stays";
    EXPECT_FALSE(log().contains("guide: step 2 shows"));

    host.keyringMissing = true;
    guide.pickKeysCard();
    const juce::String card = overlay.steps[1].text;
    for (const char* what : {"No keyring runs on this computer", "open SAMPLES (Ctrl+L)", "press + ADD PACK",
             "Close the window to carry on."})
        EXPECT_TRUE(card.contains(what)) << what;
    EXPECT_FALSE(card.contains("CHOOSE FOLDER"));
    EXPECT_NE(overlay.cardLayout().card.getHeight(), designedHeight) << "laid out again for its new text";
    EXPECT_TRUE(log().contains("guide: step 2 shows the way without a keyring"));

    host.keyringMissing = false;
    guide.pickKeysCard();
    EXPECT_EQ(overlay.steps[1].text, designed);
    EXPECT_TRUE(log().contains("guide: step 2 shows the key card"));
}

} // namespace
