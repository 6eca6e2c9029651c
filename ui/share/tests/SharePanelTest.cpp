// The share sheet without a window: the reason SHARE is held back, in its order (a blocker
// first, then title, artist, tick box, loading samples, nothing to play); the message line
// and progress of every stage, the loop count never passing the total; summary line 1's
// singular and plural words; which controls each stage shows, locks and dims, and which
// callback each user action reaches in each stage (Escape, close and CANCEL stop a running
// share, do nothing while publishing and close otherwise); COPY turning into COPIED for
// 1500 ms; a failure sentence cleared by an edit or the tick box; the action pill keeping its
// width between SHARE and SHARING; the nine bands' heights; and a computer without a share
// service, whose sheet says so at once over a form that takes no input.
#include "ui/share/SharePanel.h"
#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jorv::share::What;
using jorv::ui::SharePanel;
using Stage = SharePanel::Stage;

juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

struct SharePanelTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    SharePanel sheet;
    std::vector<std::string> calls;

    void SetUp() override
    {
        sheet.onShare = [this] { calls.push_back("share"); };
        sheet.onCancel = [this] { calls.push_back("cancel"); };
        sheet.onClose = [this] { calls.push_back("close"); };
        sheet.onWhat = [this](What w) { calls.push_back("what " + std::to_string(static_cast<int>(w))); };
        sheet.onStep = [this](int s) { calls.push_back("step " + std::to_string(s)); };
        sheet.onArtist = [this](const juce::String& a) { calls.push_back("artist " + a.toStdString()); };
        sheet.onOpenLink = [this](const juce::String& l) { calls.push_back("open " + l.toStdString()); };
        sheet.playPage = "https://example.test/play";
    }

    // A sheet that could share: a named target, an artist, the box ticked, one loop.
    void ready()
    {
        sheet.open({What::ROW, 0, "VERSE"}, "The Band");
        sheet.loopCount = 1;
        sheet.rightsTicked = true;
        sheet.sync();
        calls.clear();
    }

    void escape() { sheet.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }
};

TEST_F(SharePanelTest, ReadinessReasonsInTheirOrder)
{
    sheet.open({What::ROW, 0, ""}, "");
    EXPECT_EQ(sheet.readyReason(), "Add a title.");
    sheet.open({What::SONG, 2, "SONG 3"}, "");
    EXPECT_EQ(sheet.readyReason(), "Add your artist name.");
    sheet.setArtistText("  Me  ");
    EXPECT_EQ(sheet.readyReason(), "Tick the box to share.");
    EXPECT_FALSE(sheet.actionPill.pressable);
    sheet.toggleRights();
    sheet.samplesLoading = true;
    sheet.loopCount = 0;
    sheet.sync();
    EXPECT_EQ(sheet.readyReason(), u8("Reading the samples\xe2\x80\xa6"));
    sheet.samplesLoading = false;
    sheet.sync();
    EXPECT_EQ(sheet.readyReason(), "Nothing plays here yet.");
    sheet.loopCount = 3;
    sheet.sync();
    EXPECT_TRUE(sheet.readyReason().isEmpty());
    EXPECT_TRUE(sheet.actionPill.pressable);
    EXPECT_EQ(
        sheet.messageWords(), "Ready. Anyone with the link will be able to play it on https://example.test/play.");

    // A blocker wins over everything, also over an empty title.
    sheet.blockerText = "Too big to share.";
    sheet.setTitleText("");
    EXPECT_EQ(sheet.readyReason(), "Too big to share.");
    EXPECT_EQ(sheet.messageWords(), "Too big to share.");
    EXPECT_FALSE(sheet.actionPill.pressable);
    EXPECT_EQ(calls, (std::vector<std::string> {"artist Me"}));
}

TEST_F(SharePanelTest, WithoutAServiceTheSheetSaysSoAtOnceAndTakesNoInput)
{
    sheet.notSetUp = true;
    ready(); // everything a share needs, but no service to take it
    EXPECT_EQ(sheet.readyReason(), "Sharing is not set up on this computer.");
    EXPECT_EQ(sheet.messageWords(), "Sharing is not set up on this computer.");
    EXPECT_FALSE(sheet.actionPill.pressable);
    EXPECT_TRUE(sheet.titleField.isReadOnly());
    EXPECT_TRUE(sheet.artistField.isReadOnly());
    for (auto* pill : {&sheet.songPill, &sheet.rowPill, &sheet.columnPill})
        EXPECT_FALSE(pill->isEnabled());
    sheet.pressAction();
    sheet.rowPill.onClick();
    sheet.nextButton.onClick();
    sheet.toggleRights();
    EXPECT_TRUE(calls.empty()) << calls.front();
    EXPECT_TRUE(sheet.rightsTicked) << "the tick box takes no click";

    // The sentence is painted in red in the message band.
    sheet.setBounds(0, 0, SharePanel::kWidth, SharePanel::kHeight);
    const auto image = jorv::ui::test::render(sheet);
    int red = 0;
    for (int y = sheet.messageBox.getY(); y < sheet.messageBox.getBottom(); ++y)
        for (int x = sheet.messageBox.getX(); x < sheet.messageBox.getRight(); ++x)
            red += jorv::ui::test::sameColour(image.getPixelAt(x, y), theme::red, 40) ? 1 : 0;
    EXPECT_GT(red, 20);

    escape(); // the sheet still closes
    EXPECT_EQ(calls, std::vector<std::string>({"close"}));

    sheet.notSetUp = false; // a service: the same form is live
    sheet.sync();
    EXPECT_TRUE(sheet.readyReason().isEmpty());
    EXPECT_FALSE(sheet.titleField.isReadOnly());
    EXPECT_TRUE(sheet.actionPill.pressable);
}

TEST_F(SharePanelTest, SummaryWordsTakeThePluralOnlyWhereTheyShould)
{
    struct Case {
        int sections, players, loops, midis;
        double mb;
        const char* words;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 0.04, "1 section \xc2\xb7 1 player \xc2\xb7 1 loop \xc2\xb7 1 MIDI \xc2\xb7 \xe2\x89\x88 0.0 MB"},
        {3, 2, 5, 4, 12.35,
            "3 sections \xc2\xb7 2 players \xc2\xb7 5 loops \xc2\xb7 4 MIDI \xc2\xb7 \xe2\x89\x88 12.3 MB"},
        {0, 0, 0, 0, 0.0,
            "0 sections \xc2\xb7 0 players \xc2\xb7 0 loops \xc2\xb7 0 MIDI \xc2\xb7 \xe2\x89\x88 0.0 MB"},
    };
    for (const auto& c : cases) {
        sheet.sectionCount = c.sections;
        sheet.playerCount = c.players;
        sheet.loopCount = c.loops;
        sheet.midiCount = c.midis;
        sheet.megabytes = c.mb;
        EXPECT_EQ(sheet.summaryWords(), u8(c.words));
    }
}

TEST_F(SharePanelTest, ProgressWordsAndBarOfEachBusyStage)
{
    ready();
    struct Case {
        Stage stage;
        int done, total;
        double sent, size;
        const char* words;
        double fraction;
    };
    const Case cases[] = {
        {Stage::rendering, 0, 12, 0, 0, "RENDERING  1 of 12 loops", 0.0},
        {Stage::rendering, 12, 12, 0, 0, "RENDERING  12 of 12 loops", 1.0},
        {Stage::rendering, 0, 0, 0, 0, "RENDERING  0 of 0 loops", 0.0},
        {Stage::sending, 0, 0, 1572864.0, 3145728.0, "SENDING  1.5 of 3.0 MB", 0.5},
        {Stage::sending, 0, 0, 10.0, 0.0, "SENDING  0.0 of 0.0 MB", 0.0},
        {Stage::publishing, 0, 0, 0, 0, "PUBLISHING", 1.0},
    };
    for (const auto& c : cases) {
        sheet.stage = c.stage;
        sheet.renderDone = c.done;
        sheet.renderTotal = c.total;
        sheet.sentBytes = c.sent;
        sheet.sendSize = c.size;
        sheet.sync();
        EXPECT_EQ(sheet.messageWords(), c.words);
        EXPECT_DOUBLE_EQ(sheet.progress(), c.fraction) << c.words;
        EXPECT_EQ(sheet.actionPill.word, "SHARING");
        EXPECT_FALSE(sheet.actionPill.pressable);
        EXPECT_TRUE(sheet.titleField.isReadOnly());
    }
}

TEST_F(SharePanelTest, EachStageRoutesTheUsersActions)
{
    struct Case {
        Stage stage;
        std::vector<std::string> onEscape;
        bool cancelShown, closeEnabled;
    };
    const Case cases[] = {
        {Stage::idle, {"close"}, true, true},
        {Stage::rendering, {"cancel"}, true, true},
        {Stage::sending, {"cancel"}, true, true},
        {Stage::publishing, {}, false, false},
        {Stage::shared, {"close"}, false, true},
        {Stage::refused, {"close"}, true, true},
    };
    for (const auto& c : cases) {
        ready();
        sheet.stage = c.stage;
        sheet.sync();
        escape();
        EXPECT_EQ(calls, c.onEscape) << static_cast<int>(c.stage);
        calls.clear();
        sheet.cancelPill.onClick();
        sheet.closeButton.onClick();
        EXPECT_EQ(calls.size(), 2 * c.onEscape.size()) << static_cast<int>(c.stage);
        EXPECT_EQ(sheet.cancelPill.isVisible(), c.cancelShown);
        EXPECT_EQ(sheet.closeButton.isEnabled(), c.closeEnabled);
        EXPECT_EQ(sheet.closeButton.dimmed, !c.closeEnabled);
        // Target and step controls answer only while the form is open.
        calls.clear();
        sheet.atFirst = false;
        sheet.atLast = false;
        sheet.sync();
        sheet.columnPill.onClick();
        sheet.nextButton.onClick();
        const bool open = c.stage == Stage::idle || c.stage == Stage::refused;
        EXPECT_EQ(calls, open ? (std::vector<std::string> {"what 2", "step 1"}) : std::vector<std::string> {})
            << static_cast<int>(c.stage);
        EXPECT_EQ(sheet.songPill.isEnabled(), open);
    }
    // Escape with a modifier is left to others.
    ready();
    calls.clear();
    EXPECT_FALSE(sheet.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(calls.empty());
}

TEST_F(SharePanelTest, ArrowsAtTheEndsAreDisabledAndDimmed)
{
    ready();
    sheet.atFirst = true;
    sheet.atLast = false;
    sheet.sync();
    sheet.prevButton.onClick();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(sheet.prevButton.dimmed);
    EXPECT_FALSE(sheet.prevButton.isEnabled());
    EXPECT_TRUE(sheet.nextButton.isEnabled());
}

TEST_F(SharePanelTest, AFinishedShareOffersCopyOpenAndDone)
{
    ready();
    sheet.stage = Stage::shared;
    sheet.link = "https://example.test/play?s=7";
    sheet.sync();
    EXPECT_EQ(sheet.messageWords(), "Shared. Anyone with this link can play it: https://example.test/play?s=7");
    EXPECT_TRUE(sheet.openPill.isVisible());
    EXPECT_TRUE(sheet.donePill.isVisible());
    EXPECT_FALSE(sheet.cancelPill.isVisible());
    // On screen COPY, OPEN, DONE from the left.
    EXPECT_LT(sheet.actionPill.getX(), sheet.openPill.getX());
    EXPECT_LT(sheet.openPill.getX(), sheet.donePill.getX());

    sheet.pressAction();
    EXPECT_EQ(sheet.actionPill.word, "COPIED");
    jorv::ui::test::pump(900);
    sheet.pressAction(); // restarts the 1500 ms
    jorv::ui::test::pump(900);
    EXPECT_EQ(sheet.actionPill.word, "COPIED");
    EXPECT_TRUE(jorv::ui::test::pumpUntil([this] { return sheet.actionPill.word == "COPY"; }));

    sheet.openPill.onClick();
    sheet.donePill.onClick();
    EXPECT_EQ(calls, (std::vector<std::string> {"open https://example.test/play?s=7", "close"}));
    // The form stays locked: the tick box does not move.
    sheet.toggleRights();
    EXPECT_TRUE(sheet.rightsTicked);

    // Opening again starts a fresh form.
    sheet.open({What::COLUMN, 1, "DROP"}, "The Band");
    EXPECT_EQ(sheet.stage, Stage::idle);
    EXPECT_TRUE(sheet.link.isEmpty());
    EXPECT_FALSE(sheet.rightsTicked);
    EXPECT_EQ(sheet.title(), "DROP");
    EXPECT_FALSE(sheet.titleEdited);
}

TEST_F(SharePanelTest, AFailureSentenceLastsUntilTheFormChanges)
{
    const std::vector<std::pair<const char*, std::function<void(SharePanel&)>>> edits {
        {"title", [](SharePanel& s) { s.setTitleText("NEW"); }},
        {"artist", [](SharePanel& s) { s.setArtistText("Other"); }},
        {"tick", [](SharePanel& s) { s.toggleRights(); }},
    };
    for (const auto& [name, edit] : edits) {
        ready();
        sheet.stage = Stage::refused;
        sheet.message = "That key was refused.";
        sheet.sync();
        EXPECT_EQ(sheet.messageWords(), "That key was refused.") << name;
        EXPECT_EQ(sheet.actionPill.word, "SHARE");
        EXPECT_TRUE(sheet.actionPill.pressable) << "a failure can be tried again";
        edit(sheet);
        EXPECT_EQ(sheet.stage, Stage::idle) << name;
        EXPECT_TRUE(sheet.message.isEmpty()) << name;
    }
}

TEST_F(SharePanelTest, ThePressStartsOnlyAReadySheetOnce)
{
    sheet.open({What::ROW, 0, "VERSE"}, "");
    sheet.pressAction();
    EXPECT_TRUE(calls.empty());
    ready();
    sheet.pressAction();
    sheet.stage = Stage::rendering;
    sheet.sync();
    sheet.pressAction();
    EXPECT_EQ(calls, (std::vector<std::string> {"share"}));
}

TEST_F(SharePanelTest, LayoutBandsAndAStillActionPill)
{
    const auto bands = SharePanel::bandsOf({0, 0, 440, 315});
    const int heights[] = {34, 30, 30, 30, 14, 62, 30, 44, 34};
    for (int i = 0; i < SharePanel::kBands; ++i) {
        EXPECT_EQ(bands[static_cast<std::size_t>(i)].getHeight(), heights[i]) << i;
        EXPECT_EQ(bands[static_cast<std::size_t>(i)].getX(), 1);
    }
    EXPECT_EQ(bands[5].getY(), bands[4].getBottom()) << "the caption has no seam under it";
    EXPECT_EQ(bands[8].getBottom(), 315);
    // A short sheet cuts the lower bands to what is left.
    const auto low = SharePanel::bandsOf({0, 0, 440, 100});
    EXPECT_EQ(low[8].getHeight(), 0);
    EXPECT_LE(low[3].getBottom(), 100);

    ready();
    const auto idle = sheet.actionPill.getBounds();
    sheet.stage = Stage::rendering;
    sheet.sync();
    EXPECT_EQ(sheet.actionPill.getBounds(), idle);
    EXPECT_EQ(sheet.actionPill.getRight(), 440 - 8);
    EXPECT_LT(sheet.cancelPill.getRight(), sheet.actionPill.getX());
    // Painting every stage stays inside the sheet.
    for (auto stage : {Stage::idle, Stage::rendering, Stage::shared, Stage::failed}) {
        sheet.stage = stage;
        sheet.sync();
        EXPECT_EQ(jorv::ui::test::render(sheet).getWidth(), 440);
    }
}

} // namespace
