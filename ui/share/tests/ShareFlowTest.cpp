// Sharing on a fake host: the sheet opens on the default target and follows the SONG, ROW
// and COLUMN pills and the arrows (the title follows the target until the user types in it),
// the share mark follows it, the share button toggles it and a grid edit that takes its
// target away closes it, saving the artist name. The plan measures each clip's sample from
// the scenes' cache, else from the player that loaded the same file, and a section whose
// samples are still decoding holds the count back until they are there. SHARE against the
// loopback share service renders the row, sends it and publishes it; OPEN hands the public
// link to the desktop's opener (captured here). A missing keyring item and a computer without
// a share service refuse with their sentences and send nothing; a publish that failed keeps
// the render, and the next press with the same plan sends it again without rendering.
// Closing the sheet while the key is read starts nothing; closing it while the job sends
// stops the job, whose result still reaches the hidden sheet and clears the share mark; while
// a job runs, opening the sheet on another target only shows it again.
#include "app/GeneralPrefs.h"
#include "platform/SecretService.h"
#include "tests/support/FakeShareService.h"
#include "tests/support/SampleFixtures.h"
#include "ui/share/tests/ShareRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace jorv::ui::test {
namespace {

using share::What;
using Stage = SharePanel::Stage;

TEST_F(ShareFlowTest, TheSheetFollowsItsTarget)
{
    // A share service is set up: without one the sheet's form takes no input.
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    auto& flow = rig.flow;
    const auto& mark = rig.host.mark;

    flow.open(What::SONG, -1); // the share button
    ASSERT_NE(rig.host.made, nullptr);
    auto& sheet = rig.sheet();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_GT(rig.host.relayouts, 0) << "the window makes room for the sheet";
    EXPECT_EQ(sheet.target.what, What::ROW);
    EXPECT_EQ(sheet.target.index, 0);
    EXPECT_EQ(sheet.title(), "INTRO");
    EXPECT_TRUE(sheet.atFirst);
    EXPECT_FALSE(sheet.atLast);
    EXPECT_EQ(mark.index, 0);
    EXPECT_TRUE(mark.shown);
    EXPECT_EQ(sheet.sectionCount, 2);
    EXPECT_EQ(sheet.loopCount, 2);
    EXPECT_EQ(sheet.playerCount, 1);
    EXPECT_TRUE(log().contains("share: sheet open on 1 @0"));

    sheet.nextButton.onClick();
    EXPECT_EQ(sheet.target.index, 1) << "the fill row is passed over";
    EXPECT_EQ(sheet.title(), "SONG 2");
    EXPECT_TRUE(sheet.atLast);
    sheet.nextButton.onClick();
    EXPECT_EQ(sheet.target.index, 1);

    sheet.columnPill.onClick();
    EXPECT_EQ(sheet.target.what, What::COLUMN);
    EXPECT_EQ(sheet.target.index, 0);
    EXPECT_EQ(mark.what, What::COLUMN);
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
    flow.open(What::SONG, -1);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(mark.index, -1);
    EXPECT_FALSE(mark.shown);
    EXPECT_EQ(rig.host.scenesFocused, 1) << "the scenes panel takes the keyboard back";
    EXPECT_EQ(GeneralPrefs::load().shareArtist, "Someone");

    // A header's entry opens on its target; a grid edit that empties it closes the sheet.
    flow.open(What::COLUMN, 2);
    EXPECT_EQ(sheet.target.what, What::COLUMN);
    EXPECT_EQ(sheet.target.index, 2);
    EXPECT_EQ(sheet.artist(), "Someone");
    *rig.grid.cellAt(1, 2) = SceneCell {};
    flow.gridChanged();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(rig.host.sheetsMade, 1) << "the sheet is made once and then only hidden";
}

// The default target and the COLUMN pill follow what the scenes panel and the scene actions
// show: the selected headers first, then the song row and the landed cell.
TEST_F(ShareFlowTest, TheSheetOpensOnWhatTheGridShows)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    synthCell(1, 1, 2, 50);
    struct Case {
        share::GridFocus focus;
        share::Pick opens; // where the sheet opens
        int column; // where COLUMN goes from there
    };
    const Case cases[] = {
        {{}, {What::ROW, 0}, 0}, {{1, -1, -1, -1, -1}, {What::ROW, 1}, 0}, {{-1, 2, -1, -1, -1}, {What::COLUMN, 2}, 2},
        {{-1, -1, 1, -1, -1}, {What::ROW, 1}, 0}, {{-1, -1, -1, 1, 1}, {What::ROW, 1}, 1},
        {{2, -1, -1, 1, 1}, {What::ROW, 1}, 1}, // the fill row cannot be shared: the landed cell's row
    };
    for (const auto& c : cases) {
        const auto where = ::testing::Message() << "opens on " << c.opens.index << ", column " << c.column;
        rig.host.focus = c.focus;
        rig.flow.open(What::SONG, -1);
        auto& sheet = rig.sheet();
        EXPECT_EQ(sheet.target.what, c.opens.what) << where;
        EXPECT_EQ(sheet.target.index, c.opens.index) << where;
        sheet.columnPill.onClick();
        EXPECT_EQ(sheet.target.what, What::COLUMN) << where;
        EXPECT_EQ(sheet.target.index, c.column) << where;
        rig.flow.close();
    }
}

// A clip's sample is measured from the scenes' cache by path, else from the player that
// loaded the same file; a path neither holds is missing. While a section's samples decode,
// the count says so and is taken again once they are there.
TEST_F(ShareFlowTest, ThePlanMeasuresSamplesFromTheScenesOrThePlayers)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    const std::string path = "/loops/bass.wav";
    SceneCell& cell = synthCell(1, 2, 4, 40);
    auto& part = cell.session.players[4];
    part.playMode = 0;
    part.notes.clear();
    part.samplePath = path;
    const auto sample = jorv::test::makeSample(std::vector<float>(48000, 0.25f));

    struct Case {
        const char* what;
        bool cached, nullInCache, loadedByPlayer;
        bool missing;
    };
    const Case cases[] = {
        {"neither holds it", false, false, false, true},
        {"the scenes' cache", true, false, false, false},
        {"the player's own", false, false, true, false},
        {"a file the scenes could not decode", false, true, true, true},
    };
    for (const auto& c : cases) {
        rig.host.cache.clear();
        if (c.cached)
            rig.host.cache[path] = sample;
        if (c.nullInCache)
            rig.host.cache[path] = nullptr;
        rig.book.samplePaths[4] = c.loadedByPlayer ? juce::String(path) : juce::String();
        rig.book.samples[4] = c.loadedByPlayer ? sample : nullptr;
        rig.flow.open(What::ROW, 1);
        auto& sheet = rig.sheet();
        EXPECT_EQ(sheet.blockerText.contains("bass.wav"), c.missing) << c.what << ": " << sheet.blockerText;
        EXPECT_EQ(sheet.loopCount, c.missing ? 1 : 2) << c.what << ": the synth part's loop, and the sample's";
        rig.flow.close();
    }

    rig.host.decoding.insert(&cell);
    rig.flow.open(What::ROW, 1);
    auto& sheet = rig.sheet();
    EXPECT_TRUE(sheet.samplesLoading);
    EXPECT_EQ(rig.host.decodesAsked, 1);
    EXPECT_TRUE(rig.flow.samplesPending);
    rig.host.decoding.clear();
    ASSERT_TRUE(pumpUntil([&] { return !rig.flow.samplesPending; }, 5000));
    EXPECT_FALSE(sheet.samplesLoading) << "counted again once the samples are there";
    EXPECT_EQ(rig.host.decodesAsked, 1);
}

TEST_F(ShareFlowTest, ShareSendsTheRowAndOpensItsLink)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    rig.flow.open(What::ROW, 0);
    auto& sheet = rig.sheet();
    makeReady(sheet);
    ASSERT_TRUE(sheet.readyReason().isEmpty()) << sheet.readyReason();

    sheet.pressAction();
    sheet.pressAction(); // a second press while the key is read starts nothing more
    ASSERT_TRUE(pumpUntil([&] { return sheet.stage == Stage::shared || sheet.failed(); }, 120000))
        << static_cast<int>(sheet.stage);
    ASSERT_EQ(sheet.stage, Stage::shared) << sheet.message;
    EXPECT_EQ(rig.flow.job, nullptr);
    EXPECT_EQ(rig.flow.lastPackage, nullptr);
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

TEST_F(ShareFlowTest, RefusalsBeforeAnythingIsSent)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    rig.flow.open(What::ROW, 0);
    auto& sheet = rig.sheet();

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
        rig.flow.startShare(); // reached some other way, SHARE still refuses
        EXPECT_EQ(sheet.stage, Stage::failed);
        EXPECT_EQ(sheet.messageWords(), "Sharing is not set up on this computer.");
        EXPECT_EQ(rig.flow.job, nullptr);
    }
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    rig.flow.open(What::ROW, 0); // opened again with a service: the form is live
    EXPECT_FALSE(sheet.notSetUp);
    makeReady(sheet);
    EXPECT_TRUE(sheet.actionPill.pressable);
    struct Case {
        platform::secrets::Result result;
        const char* words;
    };
    const Case cases[] = {
        {platform::secrets::Result::notFound, "The keyring holds no sharing key"},
        {platform::secrets::Result::noService, "Sharing needs the desktop's keyring"},
        {platform::secrets::Result::refused, "The keyring is locked"},
    };
    for (const auto& c : cases) {
        ShareKeyReader::setSourceForTests([&c] {
            ShareKey refused;
            refused.refusal = shareKeyRefusal(static_cast<int>(c.result));
            return refused;
        });
        sheet.toggleRights();
        sheet.toggleRights(); // back to idle, still ticked
        sheet.pressAction();
        ASSERT_TRUE(pumpUntil([&] { return sheet.stage != Stage::idle; }, 10000));
        EXPECT_EQ(sheet.stage, Stage::refused);
        EXPECT_TRUE(sheet.message.startsWith(c.words)) << sheet.message;
        EXPECT_EQ(rig.flow.job, nullptr);
    }
    EXPECT_TRUE(service.actions().empty());
    EXPECT_TRUE(log().contains("share: refused before sending: The keyring holds no sharing key"));
}

TEST_F(ShareFlowTest, AFailedPublishIsSentAgainWithoutARender)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::FakeShareService::Misbehave how;
    how.finish = jorv::test::FakeShareService::refusal(500, "busy", "try later");
    service.misbehave(how);
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    rig.flow.open(What::ROW, 1);
    auto& sheet = rig.sheet();
    makeReady(sheet);

    sheet.pressAction();
    ASSERT_TRUE(pumpUntil([&] { return rig.flow.job == nullptr && sheet.stage != Stage::idle; }, 120000));
    ASSERT_NE(sheet.stage, Stage::shared);
    ASSERT_NE(rig.flow.lastPackage, nullptr);
    const auto folder = rig.flow.lastPackage->folder;

    service.misbehave({});
    sheet.setTitleText("Second Try"); // the title is not part of the render
    sheet.pressAction();
    ASSERT_TRUE(pumpUntil([&] { return rig.flow.job != nullptr || sheet.stage != Stage::idle; }, 10000));
    EXPECT_TRUE(log().contains("share: reusing the render in " + folder.getFullPathName()));
    ASSERT_TRUE(pumpUntil([&] { return sheet.stage == Stage::shared || sheet.failed(); }, 120000));
    ASSERT_EQ(sheet.stage, Stage::shared) << sheet.message;
    EXPECT_TRUE(folder.getChildFile("manifest.json").loadFileAsString().contains("Second Try"));
    const auto shares = service.shares();
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back().title, "Second Try");
}

TEST_F(ShareFlowTest, ClosingTheSheetStopsTheShare)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::FakeShareService::Misbehave slow;
    slow.duringBegin = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
    service.misbehave(slow);
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    rig.flow.open(What::ROW, 0);
    auto& sheet = rig.sheet();
    makeReady(sheet);

    // Closed while the key is read: no job starts.
    sheet.pressAction();
    rig.flow.close();
    jorv::test::pumpFor(500);
    EXPECT_EQ(rig.flow.job, nullptr);
    EXPECT_TRUE(service.actions().empty());

    rig.flow.open(What::ROW, 0);
    makeReady(sheet);
    sheet.pressAction();
    ASSERT_TRUE(pumpUntil([&] { return !service.actions().empty(); }, 120000));
    ASSERT_NE(rig.flow.job, nullptr);
    // While the job runs the sheet keeps its target.
    rig.flow.open(What::COLUMN, 1);
    EXPECT_EQ(sheet.target.what, What::ROW);
    EXPECT_TRUE(sheet.busy());
    rig.flow.close();
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_TRUE(pumpUntil([&] { return rig.flow.job == nullptr; }, 120000));
    EXPECT_EQ(sheet.stage, Stage::idle);
    EXPECT_EQ(sheet.message, "Stopped. Nothing is public.");
    EXPECT_EQ(rig.host.mark.index, -1);
    EXPECT_NE(rig.flow.lastPackage, nullptr) << "the rendered package is kept for the next press";
    for (const auto& share : service.shares())
        EXPECT_FALSE(share.finished);
    EXPECT_TRUE(log().contains("share: outcome 2"));
}

} // namespace
} // namespace jorv::ui::test
