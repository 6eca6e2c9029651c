// Whole players on the real main window, through its adapter: without an audio device a copy
// lands at once and the log says so; a favourite applied whose sample file is gone lands as
// "missing: " once the decode worker is back; and the favourites list is dated, named,
// refused and removed as the files on disk say. The whole players' own decisions (the
// hand-over bar, a copy replaced by a scene, the samples at hand, a landing's ranges) are
// tested on a stand-in window (ui/library/tests/WholePlayersTest.cpp).
#include "app/Diagnostics.h"
#include "tests/support/BlockClock.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/library/SamplesPanel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

std::shared_ptr<const jorv::SampleData> wpTone(float level)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->left.assign(48000, level);
    s->right = s->left;
    s->frames = 48000;
    s->sampleRate = 48000.0f;
    s->peak = level;
    return s;
}

// A rig with a device manager but no device: no block can run.
struct DevicelessRig final : jorv::Rig {
    juce::String audioDescription() const override { return "no audio device"; }
    juce::AudioDeviceManager* devices() override { return &manager; }
    juce::AudioDeviceManager manager;
};

class MainComponentWholePlayerTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::vector<float> outL = std::vector<float>(512), outR = std::vector<float>(512);
    jorv::test::HeapCounts heap {};

    void SetUp() override
    {
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
    }
    void block()
    {
        jorv::test::clockBlock(rig.transport, 256, false, heap, [this] {
            rig.engine.processBlock(
                rig.transport, outL.data(), outR.data(), 256, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }
    // Blocks with the window's 40 ms poll every eighth, until `done` holds.
    template <class F> bool runUntil(MainComponent& main, F&& done, int most = 4000)
    {
        for (int k = 0; k < most; ++k) {
            block();
            if (k % 8 == 7)
                main.slowPoll();
            if (done())
                return true;
        }
        return false;
    }
    static int count(const juce::String& text, const juce::String& part)
    {
        int n = 0;
        for (int at = text.indexOf(part); at >= 0; at = text.indexOf(at + 1, part))
            ++n;
        return n;
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    // Player 1 plays a loop from a file that exists, with a kit-less card of its own.
    static void giveLoop(MainComponent& main, const juce::String& path)
    {
        main.playerLoads->loadInto(0, juce::File(path), true, wpTone(0.25f));
        main.book.crates[0] = {{path, 3, false}, {"/else/b.wav", -2, true}};
        main.book.pickIndex[0] = 1;
    }
};

TEST_F(MainComponentWholePlayerTest, WithoutAnAudioDeviceACopyLandsAtOnceAndSaysSo)
{
    DevicelessRig lonely;
    lonely.transport.prepare(48000.0);
    lonely.engine.prepare(48000.0, 512);
    MainComponent main(lonely);
    main.stopTimer();
    giveLoop(main, "/samples/keys.wav");
    ASSERT_TRUE(main.wholePlayers->copy(0, 3));
    EXPECT_TRUE(log().contains("player: 4 replaced whole, posted for bar 0 (no audio device: landed at once)"));
    EXPECT_TRUE(log().contains("player: 4 landed whole"));
    EXPECT_EQ(main.book.samplePaths[3], "/samples/keys.wav");
    EXPECT_FALSE(main.wholePlayers->posted.has_value());
    EXPECT_FALSE(lonely.engine.scenePending());
}

TEST_F(MainComponentWholePlayerTest, AFavouriteWhoseSampleIsGoneLandsAsMissingOnceTheDecodeWorkerIsBack)
{
    MainComponent main(rig);
    main.stopTimer();
    jorv::ui::wholeplayer::Preset preset;
    preset.name = "GONE";
    preset.player.samplePath = "/nowhere/lost loop.wav";
    preset.card.name = "lost loop";
    juce::String error;
    ASSERT_TRUE(main.favorites.save(preset, error)) << error;

    ASSERT_TRUE(main.wholePlayers->applyFavorite("gone", 7, error)) << error;
    EXPECT_TRUE(log().contains("favorites: GONE onto player 8"));
    EXPECT_TRUE(main.wholePlayers->queued.empty()) << "queued only once its decode job is back";
    ASSERT_TRUE(pumpUntil([&] { return main.wholePlayers->decoding.empty(); }));
    ASSERT_TRUE(runUntil(main, [&] { return log().contains("player: 8 landed whole"); }));
    EXPECT_EQ(main.book.sampleNames[7], "missing: lost loop.wav");
    EXPECT_EQ(main.book.samples[7], nullptr);

    EXPECT_FALSE(main.wholePlayers->applyFavorite("NO SUCH", 7, error));
    EXPECT_EQ(error, "no favourite called NO SUCH");
    main.wholePlayers->apply(30, preset, nullptr, nullptr);
    EXPECT_TRUE(main.wholePlayers->queued.empty());
    EXPECT_TRUE(main.wholePlayers->decoding.empty());
}

TEST_F(MainComponentWholePlayerTest, FavouritesAreNamedDatedRefusedAndRemovedAsTheirFilesSay)
{
    MainComponent main(rig);
    main.stopTimer();
    main.playerLoads->loadInto(0, juce::File("/samples/Funky Drums.wav"), true, wpTone(0.5f));
    const juce::File folder = main.favorites.folder;

    // Saved three times: a base name, then numbered ones.
    for (int k = 0; k < 3; ++k)
        main.wholePlayers->addFavorite(0);
    main.favorites.rescan();
    ASSERT_EQ(main.favorites.names.size(), 3);
    const juce::String base = main.favorites.names[0];
    EXPECT_TRUE(main.favorites.names.contains(base + " 2"));
    EXPECT_TRUE(main.favorites.names.contains(base + " 3"));
    EXPECT_TRUE(log().contains("favorites: player 1 saved as " + base + " 3"));

    // Listed newest first by the millisecond, even within one second.
    const auto stampMs = [](const juce::File& f, long ms) {
        const timespec t {1767225600 + ms / 1000, (ms % 1000) * 1000000L}; // 2026-01-01 00:00:00
        const timespec both[2] = {t, t};
        return ::utimensat(AT_FDCWD, f.getFullPathName().toRawUTF8(), both, 0) == 0;
    };
    ASSERT_TRUE(stampMs(main.favorites.fileFor(base), 1));
    ASSERT_TRUE(stampMs(main.favorites.fileFor(base + " 2"), 2));
    ASSERT_TRUE(stampMs(main.favorites.fileFor(base + " 3"), 3));
    main.wholePlayers->refreshFavorites();
    ASSERT_EQ(main.samplesPanel->favorites.size(), 3u);
    EXPECT_EQ(main.samplesPanel->favorites[0].name, base + " 3");
    EXPECT_EQ(main.samplesPanel->favorites[2].name, base);

    // Dated by the file load finds even when its case differs.
    const juce::File mixed = folder.getChildFile(base.toLowerCase() + " 2.jorvplayer");
    ASSERT_TRUE(main.favorites.fileFor(base + " 2").moveFileTo(mixed));
    ASSERT_TRUE(mixed.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::hours(1)));
    main.wholePlayers->refreshFavorites();
    ASSERT_EQ(main.samplesPanel->favorites.size(), 3u);
    EXPECT_EQ(main.samplesPanel->favorites[0].name, base + " 2");
    EXPECT_EQ(main.samplesPanel->favorites[0].mode, 0);

    // Removing: a file whose case differs goes; a name with no file is said as NOT removed.
    main.wholePlayers->removeFavorite(base + " 2");
    EXPECT_FALSE(mixed.exists());
    EXPECT_TRUE(log().contains("favorites: " + base + " 2 removed"));
    main.wholePlayers->removeFavorite(base + " 2");
    EXPECT_TRUE(log().contains("favorites: " + base + " 2 NOT removed"));
    EXPECT_EQ(main.samplesPanel->favorites.size(), 2u);

    // Every numbered name taken: the naming stops and says so.
    for (int n = 2; n <= 99; ++n) {
        jorv::ui::wholeplayer::Preset p;
        p.name = (base.substring(0, 21) + " " + juce::String(n)).toStdString();
        juce::String error;
        ASSERT_TRUE(main.favorites.save(p, error)) << error;
    }
    const int files = folder.getNumberOfChildFiles(juce::File::findFiles, "*.jorvplayer");
    main.wholePlayers->addFavorite(0);
    EXPECT_TRUE(log().contains("favorites: player 1 NOT saved: no free name"));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*.jorvplayer"), files);

    // A player with nothing on it saves nothing and logs nothing.
    const juce::String before = log();
    main.wholePlayers->addFavorite(9);
    main.wholePlayers->addFavorite(24);
    EXPECT_EQ(log(), before);
}

} // namespace
