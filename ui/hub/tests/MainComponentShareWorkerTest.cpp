// Sharing from the real main window over a rig without a device: the sheet opens on the
// scenes panel's default target and follows the SONG, ROW and COLUMN pills and the arrows
// (the title follows the target until the user types in it), the scene grid's share mark
// follows it, the share button toggles it and a grid edit that takes its target away closes
// it, saving the artist name. SHARE against the loopback share service renders the row, sends
// it and publishes it; OPEN hands the public link to the desktop's opener (captured here). A
// missing keyring item and a computer without a share service refuse with their sentences and
// send nothing; a publish that failed keeps the render, and the next press with the same
// plan sends it again without rendering. Closing the sheet while the key is read starts
// nothing; closing it while the job sends stops the job, whose result still reaches the
// hidden sheet and clears the scene grid's share mark; while a job runs, opening the sheet on
// another target only shows it again.
#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "platform/Opener.h"
#include "platform/SecretService.h"
#include "tests/support/FakeShareService.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/share/ShareKeyReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using jorv::share::What;
using jorv::test::GuiTest;
using jorv::test::TestRig;
using Stage = jorv::ui::SharePanel::Stage;

juce::String log()
{
    return jorv::ui::diag::readAll();
}

// A synth part that plays two notes: it needs no sample file.
void synthPart(jorv::SceneCell& cell, int player, int pitch)
{
    auto& part = cell.session.players[static_cast<std::size_t>(player)];
    part.playMode = 3;
    part.notes = {{0.0, 1.0, pitch, 0.8f}, {2.0, 1.0, pitch + 4, 0.8f}};
    cell.running[static_cast<std::size_t>(player)] = true;
}

class MainComponentShareWorkerTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::vector<juce::StringArray> opened;

    void SetUp() override
    {
        jorv::platform::setLauncherForTests([this](const juce::StringArray& a) {
            opened.push_back(a);
            return true;
        });
        jorv::ui::ShareKeyReader::setSourceForTests([] {
            jorv::ui::ShareKey a;
            a.ok = true;
            a.key = "test-share-key";
            return a;
        });
    }
    void TearDown() override
    {
        jorv::platform::setLauncherForTests({});
        jorv::ui::ShareKeyReader::setSourceForTests({});
    }

    // Row 0: "INTRO" with two cells; row 1: one cell; row 2 a fill row.
    static void fillGrid(MainComponent& main)
    {
        auto& g = main.sceneGrid;
        g.rows[0] = "INTRO";
        for (const auto& [r, c] : std::vector<std::pair<int, int>> {{0, 0}, {0, 1}, {1, 2}, {2, 0}}) {
            jorv::SceneCell& cell = *g.cellAt(r, c);
            cell.occupied = true;
            cell.session = main.project->captureProject();
            synthPart(cell, 1, 60 + c);
        }
        g.cellAt(2, 0)->fill = true;
    }

    static void makeReady(jorv::ui::SharePanel& sheet)
    {
        sheet.setArtistText("Test Artist");
        if (!sheet.rightsTicked)
            sheet.toggleRights();
    }
};

TEST_F(MainComponentShareWorkerTest, TheSheetFollowsItsTarget)
{
    // A share service is set up: without one the sheet's form takes no input.
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    MainComponent main(rig);
    main.stopTimer();
    fillGrid(main);
    main.toggleScenesPanel();
    auto& panel = *main.scenesPanel;

    panel.onShare(0, -1); // the share button
    ASSERT_NE(main.sharePanel, nullptr);
    auto& sheet = *main.sharePanel;
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.target.what, What::ROW);
    EXPECT_EQ(sheet.target.index, 0);
    EXPECT_EQ(sheet.title(), "INTRO");
    EXPECT_TRUE(sheet.atFirst);
    EXPECT_FALSE(sheet.atLast);
    EXPECT_EQ(panel.shareIndex, 0);
    EXPECT_TRUE(panel.shareOpen);
    EXPECT_EQ(sheet.sectionCount, 2);
    EXPECT_EQ(sheet.loopCount, 2);
    EXPECT_EQ(sheet.playerCount, 1);
    EXPECT_TRUE(log().contains("share: sheet open on 1 @0"));
    EXPECT_EQ(main.sharePanel->getBounds(), juce::Rectangle<int>(main.getWidth() - 440, 53, 440, 315));

    sheet.nextButton.onClick();
    EXPECT_EQ(sheet.target.index, 1) << "the fill row is passed over";
    EXPECT_EQ(sheet.title(), "SONG 2");
    EXPECT_TRUE(sheet.atLast);
    sheet.nextButton.onClick();
    EXPECT_EQ(sheet.target.index, 1);

    sheet.columnPill.onClick();
    EXPECT_EQ(sheet.target.what, What::COLUMN);
    EXPECT_EQ(sheet.target.index, 0);
    EXPECT_EQ(panel.shareWhat, 2);
    EXPECT_TRUE(log().contains("share: send 2 @0"));
    sheet.setTitleText("My Title");
    sheet.nextButton.onClick();
    EXPECT_EQ(sheet.target.index, 1);
    EXPECT_EQ(sheet.title(), "My Title") << "a typed title stays";
    sheet.rowPill.onClick();
    EXPECT_EQ(sheet.target.what, What::ROW);
    EXPECT_EQ(sheet.target.index, 0) << "back to the default row";

    // The artist travels to the preferences when the sheet closes.
    sheet.setArtistText("  Someone  ");
    panel.onShare(0, -1);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(panel.shareIndex, -1);
    EXPECT_FALSE(panel.shareOpen);
    EXPECT_EQ(jorv::ui::GeneralPrefs::load().shareArtist, "Someone");

    // A header's entry opens on its target; a grid edit that empties it closes the sheet.
    panel.onShare(2, 2);
    EXPECT_EQ(sheet.target.what, What::COLUMN);
    EXPECT_EQ(sheet.target.index, 2);
    EXPECT_EQ(sheet.artist(), "Someone");
    *main.sceneGrid.cellAt(1, 2) = jorv::SceneCell {};
    panel.onGridChanged();
    EXPECT_FALSE(sheet.isVisible());

    // Closing the scenes panel closes the sheet too.
    panel.onShare(1, 0);
    ASSERT_TRUE(sheet.isVisible());
    main.toggleScenesPanel();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(MainComponentShareWorkerTest, ShareSendsTheRowAndOpensItsLink)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    MainComponent main(rig);
    main.stopTimer();
    fillGrid(main);
    main.toggleScenesPanel();
    main.openShare(What::ROW, 0);
    auto& sheet = *main.sharePanel;
    makeReady(sheet);
    ASSERT_TRUE(sheet.readyReason().isEmpty()) << sheet.readyReason();

    sheet.pressAction();
    sheet.pressAction(); // a second press while the key is read starts nothing more
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return sheet.stage == Stage::shared || sheet.failed(); }, 120000))
        << static_cast<int>(sheet.stage);
    ASSERT_EQ(sheet.stage, Stage::shared) << sheet.message;
    EXPECT_EQ(main.shareJob, nullptr);
    EXPECT_EQ(main.lastSharePackage, nullptr);
    const auto shares = service.shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_TRUE(shares[0].finished);
    EXPECT_EQ(shares[0].title, "INTRO");
    EXPECT_EQ(shares[0].artist, "Test Artist");
    EXPECT_EQ(shares[0].uploaded.size(), 4u); // two loops, two MIDI parts
    EXPECT_TRUE(shares[0].uploaded.count("p1-c0.wav") == 1);
    EXPECT_NE(shares[0].manifest.find("\"#a97bff\""), std::string::npos) << "player 2's dark colour";
    EXPECT_TRUE(sheet.link.startsWith(juce::String(service.origin()) + "/play?s="));
    EXPECT_TRUE(log().contains("share: pressed on 1 @0, 2 loops"));
    EXPECT_TRUE(log().contains("share: outcome 0"));
    EXPECT_FALSE(log().contains("test-share-key")) << "the credential is never logged";

    sheet.openPill.onClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].joinIntoString("\n"), "xdg-open\n" + sheet.link);
    sheet.donePill.onClick();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(MainComponentShareWorkerTest, RefusalsBeforeAnythingIsSent)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    MainComponent main(rig);
    main.stopTimer();
    fillGrid(main);
    main.toggleScenesPanel();
    main.openShare(What::ROW, 0);
    auto& sheet = *main.sharePanel;

    {
        // No endpoint: this computer has no share service set up. The sheet says so as it
        // opens, and its form takes nothing that could start a share.
        EXPECT_TRUE(sheet.notSetUp);
        EXPECT_EQ(sheet.messageWords(), "Sharing is not set up on this computer.");
        EXPECT_TRUE(log().contains("share: not set up on this computer"));
        makeReady(sheet);
        EXPECT_FALSE(sheet.rightsTicked);
        EXPECT_FALSE(sheet.actionPill.pressable);
        sheet.pressAction();
        EXPECT_EQ(sheet.stage, Stage::idle);
        main.startShare(); // reached some other way, SHARE still refuses
        EXPECT_EQ(sheet.stage, Stage::failed);
        EXPECT_EQ(sheet.messageWords(), "Sharing is not set up on this computer.");
        EXPECT_EQ(main.shareJob, nullptr);
    }
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    main.openShare(What::ROW, 0); // opened again with a service: the form is live
    EXPECT_FALSE(sheet.notSetUp);
    makeReady(sheet);
    EXPECT_TRUE(sheet.actionPill.pressable);
    struct Case {
        jorv::platform::secrets::Result result;
        const char* words;
    };
    const Case cases[] = {
        {jorv::platform::secrets::Result::notFound, "The keyring holds no sharing key"},
        {jorv::platform::secrets::Result::noService, "Sharing needs the desktop's keyring"},
        {jorv::platform::secrets::Result::refused, "The keyring is locked"},
    };
    for (const auto& c : cases) {
        jorv::ui::ShareKeyReader::setSourceForTests([&c] {
            jorv::ui::ShareKey refused;
            refused.refusal = jorv::ui::shareKeyRefusal(static_cast<int>(c.result));
            return refused;
        });
        sheet.toggleRights();
        sheet.toggleRights(); // back to idle, still ticked
        sheet.pressAction();
        ASSERT_TRUE(GuiTest::pumpUntil([&] { return sheet.stage != Stage::idle; }, 10000));
        EXPECT_EQ(sheet.stage, Stage::refused);
        EXPECT_TRUE(sheet.message.startsWith(c.words)) << sheet.message;
        EXPECT_EQ(main.shareJob, nullptr);
    }
    EXPECT_TRUE(service.actions().empty());
    EXPECT_TRUE(log().contains("share: refused before sending: The keyring holds no sharing key"));
}

TEST_F(MainComponentShareWorkerTest, AFailedPublishIsSentAgainWithoutARender)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::FakeShareService::Misbehave how;
    how.finish = jorv::test::FakeShareService::refusal(500, "busy", "try later");
    service.misbehave(how);
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    MainComponent main(rig);
    main.stopTimer();
    fillGrid(main);
    main.toggleScenesPanel();
    main.openShare(What::ROW, 1);
    auto& sheet = *main.sharePanel;
    makeReady(sheet);

    sheet.pressAction();
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return main.shareJob == nullptr && sheet.stage != Stage::idle; }, 120000));
    ASSERT_NE(sheet.stage, Stage::shared);
    ASSERT_NE(main.lastSharePackage, nullptr);
    const auto folder = main.lastSharePackage->folder;

    service.misbehave({});
    sheet.setTitleText("Second Try"); // the title is not part of the render
    sheet.pressAction();
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return main.shareJob != nullptr || sheet.stage != Stage::idle; }, 10000));
    EXPECT_TRUE(log().contains("share: reusing the render in " + folder.getFullPathName()));
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return sheet.stage == Stage::shared || sheet.failed(); }, 120000));
    ASSERT_EQ(sheet.stage, Stage::shared) << sheet.message;
    EXPECT_TRUE(folder.getChildFile("manifest.json").loadFileAsString().contains("Second Try"));
    const auto shares = service.shares();
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back().title, "Second Try");
}

TEST_F(MainComponentShareWorkerTest, ClosingTheSheetStopsTheShare)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::FakeShareService::Misbehave slow;
    slow.duringBegin = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
    service.misbehave(slow);
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    MainComponent main(rig);
    main.stopTimer();
    fillGrid(main);
    main.toggleScenesPanel();
    main.openShare(What::ROW, 0);
    auto& sheet = *main.sharePanel;
    auto& panel = *main.scenesPanel;
    makeReady(sheet);

    // Closed while the key is read: no job starts.
    sheet.pressAction();
    main.closeShare();
    GuiTest::pumpUntil([] { return false; }, 500);
    EXPECT_EQ(main.shareJob, nullptr);
    EXPECT_TRUE(service.actions().empty());

    main.openShare(What::ROW, 0);
    makeReady(sheet);
    sheet.pressAction();
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return !service.actions().empty(); }, 120000));
    ASSERT_NE(main.shareJob, nullptr);
    // While the job runs the sheet keeps its target.
    main.openShare(What::COLUMN, 1);
    EXPECT_EQ(sheet.target.what, What::ROW);
    EXPECT_TRUE(sheet.busy());
    main.closeShare();
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return main.shareJob == nullptr; }, 120000));
    EXPECT_EQ(sheet.stage, Stage::idle);
    EXPECT_EQ(sheet.message, "Stopped. Nothing is public.");
    EXPECT_EQ(panel.shareIndex, -1);
    EXPECT_NE(main.lastSharePackage, nullptr) << "the rendered package is kept for the next press";
    for (const auto& share : service.shares())
        EXPECT_FALSE(share.finished);
    EXPECT_TRUE(log().contains("share: outcome 2"));
}

} // namespace
