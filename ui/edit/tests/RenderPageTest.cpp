// The render page without a window: rows read from the players (loaded, copyable, the pass
// and stem words, a TRACK's span), the pills and the ALL LOADED / NONE buttons, the action
// button's word, the folder file, and batches: what is refused and why, a batch that writes
// its files and reports them once, a second request while one runs, a TRACK's log line, and
// a page that goes away mid-batch leaving no unfinished file.
#include "ui/edit/RenderPage.h"

#include "app/Diagnostics.h"
#include "jorv/engine/Engine.h"
#include "jorv/state/sources/KitState.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

namespace jorv::ui::renderpagetest {

std::shared_ptr<const SampleData> tone(int frames)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = 0.3f * static_cast<float>(std::sin(k * 0.05));
    return test::makeSample(std::move(x));
}

// Players 0-2 hold one bar of sample at 120 BPM (0 from a file on disk, 1 from a deleted
// file, 2 from nowhere); player 1 plays one bar of synth notes; player 3 is a kit without
// pad samples; player 5 a kit with one.
struct Fixture {
    test::GuiTest env;
    Engine engine;
    Transport transport;
    juce::File onDisk = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Loop.wav");
    std::array<std::shared_ptr<const SampleData>, 24> samples;
    std::array<int, 24> masks {};
    std::array<bool, 24> full {};
    std::array<std::optional<RenderPage::TrackSpan>, 24> spans;
    SessionData session;
    std::shared_ptr<KitSet> emptyKit = std::make_shared<KitSet>();
    std::shared_ptr<KitSet> kit = std::make_shared<KitSet>();
    std::unique_ptr<RenderPage> page;

    Fixture()
    {
        onDisk.replaceWithText("x");
        transport.applyBpm(120.0);
        session.bpm = 120.0;
        session.players.resize(24);
        for (int p : {0, 1, 2}) {
            samples[static_cast<std::size_t>(p)] = tone(96000);
            engine.players[static_cast<std::size_t>(p)]->sampleBpm.set(120.0f);
            session.players[static_cast<std::size_t>(p)].sampleBpm = 120.0f;
        }
        engine.players[1]->mode.set(3);
        engine.players[1]->seqLengthBarsX100.set(100);
        session.players[1].playMode = 3;
        session.players[1].seqLengthBarsX100 = 100;
        session.players[1].notes = {{0.0, 1.0, 0, 1.0f}};
        kit->pads[2] = tone(4800);
        page = std::make_unique<RenderPage>(engine, transport);
        wire();
        page->refresh();
    }

    void wire()
    {
        page->captureSession = [this] { return session; };
        page->sampleOf = [this](int p) { return samples[static_cast<std::size_t>(p)]; };
        page->kitOf = [this](int p) -> std::shared_ptr<const KitSet> {
            return p == 3 ? emptyKit : p == 5 ? kit : nullptr;
        };
        page->nameOf = [](int p) { return "P" + juce::String(p); };
        page->pathOf = [this](int p) -> juce::String {
            return p == 0 ? onDisk.getFullPathName() : p == 1 ? "/no/such/file.wav" : "";
        };
        page->stemMaskOf = [this](int p) { return masks[static_cast<std::size_t>(p)]; };
        page->stemMemoryFull = [this](int p) { return full[static_cast<std::size_t>(p)]; };
        page->trackSpanOf = [this](int p) { return spans[static_cast<std::size_t>(p)]; };
    }

    RenderPage::Row& row(int p) { return *page->rows[static_cast<std::size_t>(p)]; }
    juce::String action() const { return page->actionButton.glyph; }
};

TEST(RenderPageRows, LoadedCopyableAndDetails)
{
    Fixture f;
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    struct Case {
        int player;
        bool loaded, canCopy;
        juce::String detail;
    };
    for (const Case& c : {Case {0, true, true, "1.00 BAR"}, Case {1, true, false, "1.00 BAR" + dot + "ROLL"},
             Case {2, true, false, "1.00 BAR"}, Case {3, false, false, ""}, Case {4, false, false, ""}}) {
        EXPECT_EQ(f.row(c.player).loaded, c.loaded) << c.player;
        EXPECT_EQ(f.row(c.player).canCopy, c.canCopy) << c.player;
        EXPECT_EQ(f.row(c.player).detail, c.detail) << c.player;
        EXPECT_EQ(f.row(c.player).renderPill.isVisible(), c.loaded) << c.player;
        EXPECT_EQ(f.row(c.player).name, c.loaded ? "P" + juce::String(c.player) : juce::String()) << c.player;
    }
    EXPECT_TRUE(f.row(5).loaded); // a kit with one pad sample

    // Stem words after the bars: not for the whole mix, all four or a separator out of memory.
    f.masks[0] = 1 | 4;
    f.masks[1] = 15;
    f.masks[2] = 2;
    f.full[2] = true;
    f.page->refresh();
    EXPECT_EQ(f.row(0).detail, "1.00 BAR" + dot + "DRUMS+VOCALS");
    EXPECT_EQ(f.row(1).detail, "1.00 BAR" + dot + "ROLL");
    EXPECT_EQ(f.row(2).detail, "1.00 BAR");

    // A TRACK shows its span instead.
    RenderPage::TrackSpan loop;
    loop.bpm = 120.0;
    loop.loop = true;
    loop.loopFromBar = 8.5;
    loop.loopToBar = 12.0;
    f.spans[2] = loop;
    f.page->refresh();
    EXPECT_EQ(f.row(2).detail, "LOOP 4.00 BAR");
}

TEST(RenderPageRows, TrackLabels)
{
    const auto song = test::makeSample(std::vector<float>(200 * 1000, 0.0f), {}, 1000.0f); // 200 s
    struct Case {
        RenderPage::TrackSpan span;
        double projectBpm;
        const char* label;
    };
    const Case cases[] = {
        {{120.0, 0.0, 0, 0.0, true, 8.5, 12.0}, 120.0, "LOOP 4.00 BAR"},
        {{100.0, 0.5, 10, 0.0, false, 0.0, 0.0}, 125.0, "SONG 2:20"}, // 175.5 s x 100/125
        {{0.0, 0.0, 0, 10.0, false, 0.0, 0.0}, 125.0, "SONG 3:10"}, // no grid: not scaled
        {{0.0, 0.0, 0, -5.0, false, 0.0, 0.0}, 125.0, "SONG 3:20"}, // a negative start counts as 0
        {{0.0, 0.0, 0, 500.0, false, 0.0, 0.0}, 125.0, "SONG 0:00"},
        {{0.0, 0.0, 0, 0.0, true, 8.0, 12.0}, 125.0, "SONG 3:20"}, // a loop without a grid
        {{120.0, 0.0, 0, 0.0, true, 12.0, 8.0}, 120.0, "SONG 3:20"}, // a reversed loop
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderPage::trackLabel(c.span, *song, c.projectBpm), c.label) << c.label;
}

TEST(RenderPageRows, PillsAllLoadedAndTheActionWord)
{
    Fixture f;
    EXPECT_EQ(f.action(), "RENDER");
    f.page->start(); // nothing chosen: nothing starts
    EXPECT_EQ(f.page->worker, nullptr);

    f.page->setAll(RenderPage::render);
    EXPECT_EQ(f.action(), "RENDER 4"); // 0, 1, 2 and the kit 5
    f.page->setAll(RenderPage::copy); // only the player whose file is on disk
    EXPECT_EQ(f.page->modes[0], RenderPage::copy);
    EXPECT_EQ(f.page->modes[1], RenderPage::render);
    EXPECT_TRUE(f.row(0).copyPill.on);
    EXPECT_FALSE(f.row(0).renderPill.on);
    f.page->setAll(RenderPage::none);
    EXPECT_EQ(f.action(), "RENDER");

    // Row pills: RENDER toggles, COPY only where the file is there, one puts the other out.
    f.row(1).copyPill.onClick();
    EXPECT_EQ(f.page->modes[1], RenderPage::none);
    f.row(0).renderPill.onClick();
    EXPECT_EQ(f.page->modes[0], RenderPage::render);
    f.row(0).copyPill.onClick();
    EXPECT_EQ(f.page->modes[0], RenderPage::copy);
    EXPECT_FALSE(f.row(0).renderPill.on);
    f.row(4).renderPill.onClick(); // not loaded: nothing
    EXPECT_EQ(f.page->modes[4], RenderPage::none);
    f.row(2).renderPill.onClick();
    EXPECT_EQ(f.action(), "RENDER 2");

    // The file goes: the COPY choice goes at the next refresh; an unloaded player loses RENDER.
    f.onDisk.deleteFile();
    f.samples[2] = nullptr;
    f.page->refresh();
    EXPECT_EQ(f.page->modes[0], RenderPage::none);
    EXPECT_EQ(f.page->modes[2], RenderPage::none);
    EXPECT_EQ(f.action(), "RENDER");
}

TEST(RenderPageRows, FolderFile)
{
    test::GuiTest env;
    Engine engine;
    Transport transport;
    EXPECT_EQ(RenderPage(engine, transport).folder, RenderPage::defaultFolder());
    ASSERT_TRUE(RenderPage::folderFile().getParentDirectory().createDirectory().wasOk());
    const juce::File chosen = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("out here");
    ASSERT_TRUE(RenderPage::folderFile().replaceWithText("  " + chosen.getFullPathName() + " \r\n"));
    EXPECT_EQ(RenderPage(engine, transport).folder, chosen);
    ASSERT_TRUE(RenderPage::folderFile().replaceWithText("relative/path"));
    EXPECT_EQ(RenderPage(engine, transport).folder, RenderPage::defaultFolder());
}

struct Result {
    bool called = false;
    int calls = 0;
    juce::StringArray files;
    juce::String message;
    RenderPage::Done done()
    {
        return [this](const juce::StringArray& f, const juce::String& m) {
            called = true;
            ++calls;
            files = f;
            message = m;
        };
    }
};

TEST(RenderPageWorker, RefusalsABatchAndItsReport)
{
    Fixture f;
    Result r;
    EXPECT_FALSE(f.page->renderPlayers({3, 4}, RenderKind::midi, r.done()));
    EXPECT_EQ(r.message, "no parts written on those players");
    EXPECT_FALSE(f.page->renderPlayers({3, 4, 30, -1}, RenderKind::render, r.done()));
    EXPECT_EQ(r.message, "nothing loaded on those players");

    Result batch;
    ASSERT_TRUE(f.page->renderPlayers({0, 1}, RenderKind::render, batch.done()));
    EXPECT_EQ(f.action(), "STOP");
    Result second;
    EXPECT_FALSE(f.page->renderPlayers({1}, RenderKind::midi, second.done()));
    EXPECT_EQ(second.message, "a render is already going");
    EXPECT_TRUE(second.files.isEmpty());

    ASSERT_TRUE(test::GuiTest::pumpUntil([&] { return batch.called; }, 60000));
    EXPECT_EQ(batch.message, "2 files written");
    ASSERT_EQ(batch.files.size(), 2);
    EXPECT_EQ(juce::File(batch.files[0]).getFileName(), "01 P0 120bpm 1bar.wav");
    EXPECT_EQ(juce::File(batch.files[1]).getFileName(), "02 P1 120bpm 1bar.wav");
    EXPECT_TRUE(juce::File(batch.files[0]).getParentDirectory() == RenderPage::defaultFolder());
    EXPECT_EQ(f.action(), "RENDER");
    test::GuiTest::pumpUntil([] { return false; }, 300); // the timer fires again: called once
    EXPECT_EQ(batch.calls, 1);

    Result midi;
    ASSERT_TRUE(f.page->renderPlayers({1}, RenderKind::midi, midi.done()));
    ASSERT_TRUE(test::GuiTest::pumpUntil([&] { return midi.called; }, 60000));
    EXPECT_EQ(midi.message, "1 file written");
    EXPECT_TRUE(midi.files[0].endsWith("02 P1 120bpm 1bar.mid"));

    // A destination that cannot be made: the reason comes back and nothing starts.
    const juce::File blocker = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("a file where a folder should be"));
    f.page->folder = blocker.getChildFile("renders");
    Result refused;
    EXPECT_FALSE(f.page->renderPlayers({0}, RenderKind::render, refused.done()));
    EXPECT_TRUE(refused.called);
    EXPECT_TRUE(refused.files.isEmpty());
    EXPECT_FALSE(refused.message.isEmpty());
}

TEST(RenderPageWorker, ATrackIsLoggedAndAPageGoingAwayLeavesNoFile)
{
    Fixture f;
    // Player 2 a TRACK looping bars 8.5 to 12 of a song analysed at 120 BPM.
    f.samples[2] = tone(48000 * 40);
    RenderPage::TrackSpan loop;
    loop.bpm = 120.0;
    loop.loop = true;
    loop.loopFromBar = 8.5;
    loop.loopToBar = 12.0;
    f.spans[2] = loop;
    // Player 0 loops for 200 bars: still rendering when the page goes.
    f.engine.players[0]->loopLengthBarsX100.set(20000);
    f.session.players[0].loopLengthBarsX100 = 20000;
    ASSERT_TRUE(f.page->renderPlayers({2, 0}, RenderKind::render, {}));
    const juce::String log = supportFolder().getChildFile("diagnostics.log").loadFileAsString();
    EXPECT_TRUE(log.contains("render: strip 3 is a TRACK, its LOOP bars 8.50-12.00 (8.00 s of song; 0 = to its end)"))
        << log;

    test::GuiTest::pumpUntil([&] { return f.page->worker->done.load() >= 1; }, 60000);
    const juce::File folder = f.page->folder;
    f.page.reset();
    EXPECT_TRUE(
        supportFolder().getChildFile("diagnostics.log").loadFileAsString().contains("render: stopped at quit after"));
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
        EXPECT_FALSE(file.getFileName().startsWith("01 ")) << file.getFileName();
}

} // namespace jorv::ui::renderpagetest
