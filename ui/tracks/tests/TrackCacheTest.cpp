// The track cache keeps a song's analysis, the user's grid and cues and the index of known
// files in its folder: these tests prove that a content key hashes the right windows, that
// the index and the user document read back what was written and skip what is damaged,
// that grids of the older cue numbering are renumbered once onto the analysis, that the
// effective analysis takes the user's grid (and a regrid only when it fits it), and that
// damaged or hostile documents are held to usable ranges and never name a file outside the
// cache folder.
#include "ui/tracks/TrackCache.h"

#include "jorv/harmony/JsonValue.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace trackcache_test {
namespace {

using jorv::ui::TrackCache;
using jorv::ui::tracks::IndexEntry;
using jorv::ui::tracks::UserGrid;
namespace tracks = jorv::ui::tracks;

juce::File asFile(const std::filesystem::path& p)
{
    return juce::File(juce::String(p.string()));
}

void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::uint64_t fnv(const std::string& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7919u + (i >> 9)) & 0xff);
    return s;
}

jorv::track::TrackAnalysis analysisAt(double bpm, double downbeat, int phraseBar = 0)
{
    jorv::track::TrackAnalysis a;
    a.bpm = bpm;
    a.firstDownbeatSec = downbeat;
    a.phraseBar = phraseBar;
    a.firstBar = -1;
    a.bars.resize(4);
    for (std::size_t i = 0; i < a.bars.size(); ++i)
        a.bars[i].startSec = (static_cast<double>(i) - 1.0) * 240.0 / bpm + downbeat;
    jorv::track::HotCue cue;
    cue.bar = 2;
    cue.sec = 2 * 240.0 / bpm + downbeat;
    a.cues = {cue};
    a.key.tonic = 9;
    a.key.minor = true;
    return a;
}

const std::string kKey = tracks::keyText(0x0123456789abcdefull, 1234);

struct TrackCacheTest : ::testing::Test {
    jorv::test::TempDir dir;
    juce::File folder = asFile(dir / "Tracks");
};

TEST_F(TrackCacheTest, ContentKeysHashTheWholeFileOrThreeWindows)
{
    EXPECT_EQ(tracks::keyText(0xabcull, 42), "0000000000000abc-42");

    struct Case {
        std::size_t size;
        bool windows;
    };
    for (const Case c : {Case {196608, false}, Case {196609, true}, Case {1000, false}}) {
        const std::string bytes = pattern(c.size);
        const auto p = dir / ("song" + std::to_string(c.size));
        writeBytes(p, bytes);
        std::string hashed = bytes;
        if (c.windows)
            hashed = bytes.substr(0, 65536) + bytes.substr(c.size / 2 - 32768, 65536) + bytes.substr(c.size - 65536);
        EXPECT_EQ(TrackCache::keyOf(asFile(p)), tracks::keyText(fnv(hashed), c.size)) << c.size;
    }
    // In a 196,609-byte file the middle window ends at byte 131,072 and the last starts at
    // 131,073: a change of that one byte leaves the key alone, a change next to it does not.
    std::string bytes = pattern(196609);
    const auto p = dir / "edited";
    writeBytes(p, bytes);
    const std::string before = TrackCache::keyOf(asFile(p));
    bytes[131072] ^= 1;
    writeBytes(p, bytes);
    EXPECT_EQ(TrackCache::keyOf(asFile(p)), before);
    bytes[131073] ^= 1;
    writeBytes(p, bytes);
    EXPECT_NE(TrackCache::keyOf(asFile(p)), before);

    writeBytes(dir / "empty", "");
    EXPECT_EQ(TrackCache::keyOf(asFile(dir / "empty")), "");
    EXPECT_EQ(TrackCache::keyOf(asFile(dir / "missing")), "");
    EXPECT_EQ(TrackCache::keyOf(juce::File()), "");
}

TEST_F(TrackCacheTest, TheIndexReadsBackAndSkipsDamagedLines)
{
    {
        TrackCache cache(folder);
        cache.remember({"/m/a.wav", 10, 1500, 61.25, kKey});
        cache.remember({"/m/tab\there.wav", 11, -3, 0.0, ""});
        EXPECT_TRUE(cache.saveIndex());
    }
    const auto saved = folder.getChildFile("index.tsv").loadFileAsString();
    EXPECT_TRUE(saved.startsWith("61.25\t10\t1500\t" + juce::String(kKey) + "\t/m/a.wav\r\n")) << saved;

    TrackCache again(folder);
    EXPECT_EQ(again.lookup("/m/a.wav", 10, 1500), (IndexEntry {"/m/a.wav", 10, 1500, 61.25, kKey}));
    EXPECT_FALSE(again.lookup("/m/a.wav", 10, 1501));
    ASSERT_TRUE(again.lookupAny("/m/tab\there.wav"));
    EXPECT_EQ(again.lookupAny("/m/tab\there.wav")->modified, -3);

    // Damaged lines are skipped one by one; the later of two lines for a path wins; a key
    // that is not one the cache makes (here one climbing out of the folder) is dropped.
    std::map<std::string, IndexEntry> index;
    tracks::readIndexText("1\t2\t3\t\t\r\n" // no path
                          "null\t2\t3\t\t/m/null\n" // seconds not a number
                          "word\t2\t3\t\t/m/word\n" // seconds a word
                          "1\tx\t3\t\t/m/size\r" // size not a number
                          "1\t99999999999999999999999\t3\t\t/m/big\n" // size out of range
                          "1\t2\t3\t/m/short\n" // only three TABs
                          "\n\n"
                          "5\t 7junk\t8\t\t/m/twice\n"
                          "6\t+9\t-8\t../../etc/x\t/m/twice\n",
        index);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.at("/m/twice"), (IndexEntry {"/m/twice", 9, -8, 6.0, ""}));

    // remember() of an equal entry leaves the index clean: nothing is written.
    folder.getChildFile("index.tsv").deleteFile();
    again.remember({"/m/a.wav", 10, 1500, 61.25, ""}); // an empty key keeps the known one
    EXPECT_EQ(again.lookupAny("/m/a.wav")->key, kKey);
    EXPECT_TRUE(again.saveIndex());
    EXPECT_FALSE(folder.getChildFile("index.tsv").exists());
    again.remember({"/m/a.wav", 10, 1600, 61.25, ""}); // a new time drops the key
    EXPECT_EQ(again.lookupAny("/m/a.wav")->key, "");
    EXPECT_TRUE(again.saveIndex());
    EXPECT_TRUE(folder.getChildFile("index.tsv").existsAsFile());
}

TEST_F(TrackCacheTest, UserDocumentsWriteAndReadBack)
{
    struct Case {
        const char* name;
        UserGrid grid;
        const char* text;
    };
    UserGrid sample;
    sample.playAs = 2;
    UserGrid full;
    full.playAs = 1;
    full.bpm = 124.5;
    full.firstDownbeatSec = 0.25;
    full.cues[0] = 3;
    full.cues[2] = 0;
    full.cueLoops[2] = 4;
    full.cueBeat = 8;
    full.cueLoopBars = 2;
    for (const auto& c : {Case {"sample", sample, R"({"kind":"jorv-track-user","v":1,"playAs":"sample"})"},
             Case {"full", full,
                 R"({"kind":"jorv-track-user","v":1,"numbering":2,"playAs":"track","bpm":124.5,)"
                 R"("firstDownbeatSec":0.25,"cues":[3,null,0,null,null,null,null,null],)"
                 R"("cueLoops":[0,0,4,0,0,0,0,0],"cueBeat":8,"cueLoopBars":2})"}}) {
        EXPECT_EQ(tracks::encodeUser(c.grid), c.text) << c.name;
        const auto back = tracks::decodeUser(c.text);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(*back, c.grid) << c.name;
    }

    // Cues are floored, negatives read as -1 and lose their loops; no numbering means the old one.
    const auto cues = tracks::decodeUser(R"({"kind":"jorv-track-user","cues":[3,null,-4,2.7],"cueLoops":[1,2,3,64]})");
    ASSERT_TRUE(cues);
    EXPECT_EQ(cues->cues[0], 3);
    EXPECT_EQ(cues->cues[1], tracks::kUnsetCue);
    EXPECT_EQ(cues->cues[2], -1);
    EXPECT_EQ(cues->cues[3], 2);
    EXPECT_EQ(cues->cues[4], tracks::kUnsetCue);
    EXPECT_EQ(cues->cueLoops, (std::array<double, 8> {1, 0, 0, 32, 0, 0, 0, 0}));
    EXPECT_EQ(cues->numbering, 1);

    for (const char* notOurs : {"", "[]", R"({"kind":"jorv-track"})", R"({"kind":"jorv-track-user2"})", "{"})
        EXPECT_FALSE(tracks::decodeUser(notOurs)) << notOurs;

    // Storing writes the file; an empty grid deletes it, and deleting again still succeeds.
    TrackCache cache(folder);
    EXPECT_TRUE(cache.storeUser(kKey, full));
    EXPECT_EQ(cache.user(kKey), full);
    EXPECT_TRUE(cache.storeUser(kKey, UserGrid {}));
    EXPECT_FALSE(cache.userFile(kKey).exists());
    EXPECT_TRUE(cache.storeUser(kKey, UserGrid {}));
    EXPECT_FALSE(cache.storeUser("", full));
    EXPECT_EQ(cache.user(""), UserGrid {});
}

// Numbers a damaged or hand-edited document holds are kept to what the decks can use.
TEST_F(TrackCacheTest, UserDocumentsAreClampedOnRead)
{
    const auto g = tracks::decodeUser(R"({"kind":"jorv-track-user","numbering":2,"bpm":1e300,)"
                                      R"("firstDownbeatSec":-1e300,"cues":[1e300,-1e300],"cueBeat":1e300,)"
                                      R"("cueLoopBars":1e9})");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bpm, 999.0);
    EXPECT_EQ(g->firstDownbeatSec, -1e7);
    EXPECT_EQ(g->cues[0], 1000000);
    EXPECT_EQ(g->cues[1], -1);
    EXPECT_EQ(g->cueBeat, 1e7);
    EXPECT_EQ(g->cueLoopBars, 32.0);
    EXPECT_EQ(tracks::decodeUser(R"({"kind":"jorv-track-user","bpm":0.0001})")->bpm, 1.0);
    EXPECT_FALSE(tracks::decodeUser(R"({"kind":"jorv-track-user","bpm":-5})")->bpm);
    // A present downbeat or CUE point that is not a number reads as 0.
    const auto zero = tracks::decodeUser(R"({"kind":"jorv-track-user","firstDownbeatSec":"x","cueBeat":null})");
    EXPECT_EQ(zero->firstDownbeatSec, 0.0);
    EXPECT_EQ(zero->cueBeat, 0.0);
    EXPECT_EQ(zero->numbering, 1);
    // A huge numbering stays in range.
    EXPECT_EQ(tracks::decodeUser(R"({"kind":"jorv-track-user","cueBeat":1,"numbering":-1e40})")->numbering, INT_MIN);
}

TEST_F(TrackCacheTest, GridsOfTheOlderNumberingAreMigratedOnce)
{
    struct Case {
        const char* name;
        std::optional<double> userDownbeat;
        std::optional<tracks::OldGrid> old;
        std::array<std::int32_t, 2> cues; // cues 1 and 2 after migration
        double cueBeat;
        std::optional<double> downbeat;
    };
    // Analysis: 120 BPM (bars of 2 s), first downbeat 0.5 s, phrase bar 4.
    for (const auto& c : {
             Case {"phrase bar", std::nullopt, std::nullopt, {7, 4}, 16 + 16, std::nullopt},
             Case {"user downbeat", 4.5, std::nullopt, {5, 2}, 16 + 8, 0.5},
             // Old grid of 60 BPM (bars of 4 s) from 1.5 s: cue 3 stood at 13.5 s, bar 6.5 -> 7 on the new grid.
             Case {"old grid", std::nullopt, tracks::OldGrid {1.5, 60.0}, {7, 1}, 16, std::nullopt},
         }) {
        UserGrid g;
        g.numbering = 1;
        g.cues[0] = 3;
        g.cues[1] = 0;
        g.cueBeat = 16;
        g.firstDownbeatSec = c.userDownbeat;
        tracks::migrateUser(g, 0.5, 120.0, c.old, 4);
        EXPECT_EQ(g.numbering, 2) << c.name;
        EXPECT_EQ(g.cues[0], c.cues[0]) << c.name;
        EXPECT_EQ(g.cues[1], c.cues[1]) << c.name;
        EXPECT_EQ(g.cueBeat, c.cueBeat) << c.name;
        EXPECT_EQ(g.firstDownbeatSec, c.downbeat) << c.name;
        const UserGrid once = g;
        tracks::migrateUser(g, 0.5, 120.0, c.old, 4);
        EXPECT_EQ(g, once) << c.name << ": a second migration changes nothing";
    }

    // An absurd shift (a downbeat 1e7 s away at 999 BPM) leaves the cues where they were.
    UserGrid far;
    far.numbering = 1;
    far.cues[0] = 3;
    far.bpm = 999.0;
    far.firstDownbeatSec = 1e7;
    tracks::migrateUser(far, 0.0, 120.0, std::nullopt, 0);
    EXPECT_EQ(far.cues[0], 3);
    EXPECT_EQ(far.firstDownbeatSec, 1e7);

    // Through the cache: user() migrates with the stored analysis and writes it back.
    TrackCache cache(folder);
    ASSERT_TRUE(cache.storeAnalysis(kKey, analysisAt(120.0, 0.5, 4)));
    ASSERT_TRUE(cache.userFile(kKey).replaceWithText(R"({"kind":"jorv-track-user","v":1,"cues":[3],"cueBeat":1})"));
    const UserGrid read = cache.user(kKey);
    EXPECT_EQ(read.cues[0], 7);
    EXPECT_EQ(read.cueBeat, 17.0);
    EXPECT_TRUE(cache.userFile(kKey).loadFileAsString().contains("\"numbering\":2"));

    // storeAnalysis() migrates against the old analysis document it replaces.
    const std::string key2 = tracks::keyText(2, 2);
    ASSERT_TRUE(
        cache.analysisFile(key2).replaceWithText(R"({"kind":"jorv-track","v":1,"bpm":60,"firstDownbeatSec":1.5})"));
    ASSERT_TRUE(cache.userFile(key2).replaceWithText(R"({"kind":"jorv-track-user","cues":[3]})"));
    ASSERT_TRUE(cache.storeAnalysis(key2, analysisAt(120.0, 0.5, 4)));
    EXPECT_EQ(cache.user(key2).cues[0], 7);
    EXPECT_TRUE(cache.analysis(key2));
}

TEST_F(TrackCacheTest, TheEffectiveAnalysisTakesTheUsersGrid)
{
    TrackCache cache(folder);
    EXPECT_FALSE(cache.effective(kKey));
    const auto a = analysisAt(120.0, 0.5);
    ASSERT_TRUE(cache.storeAnalysis(kKey, a));
    EXPECT_EQ(*cache.effective(kKey), *cache.analysis(kKey)) << "no user grid: the analysis as it is";

    // A user tempo alone keeps the analysis's downbeat and re-times bars and cues.
    UserGrid g;
    g.bpm = 100.0; // bars of 2.4 s
    ASSERT_TRUE(cache.storeUser(kKey, g));
    auto e = cache.effective(kKey);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->bpm, 100.0);
    EXPECT_EQ(e->firstDownbeatSec, 0.5);
    EXPECT_NEAR(e->bars[0].startSec, -1 * 2.4 + 0.5, 1e-9);
    EXPECT_NEAR(e->bars[3].startSec, 2 * 2.4 + 0.5, 1e-9);
    EXPECT_NEAR(e->cues[0].sec, 2 * 2.4 + 0.5, 1e-9);
    EXPECT_EQ(e->key, a.key);

    // A regrid is taken only on the user's tempo and a downbeat whole bars away.
    auto r = analysisAt(100.0, 0.5 + 2 * 2.4);
    r.phraseBar = 9;
    ASSERT_TRUE(cache.storeRegrid(kKey, r));
    EXPECT_EQ(cache.effective(kKey)->phraseBar, 9);
    r.bpm = 100.000002;
    ASSERT_TRUE(cache.storeRegrid(kKey, r));
    EXPECT_EQ(cache.effective(kKey)->phraseBar, 0);
    EXPECT_EQ(cache.effective(kKey)->bpm, 100.0);
}

TEST_F(TrackCacheTest, AnalysesReadBackAndSayWhetherTheyHoldAKey)
{
    TrackCache cache(folder);
    bool hasKey = true;
    EXPECT_FALSE(cache.analysis(kKey, hasKey));
    EXPECT_FALSE(hasKey);
    ASSERT_TRUE(cache.storeAnalysis(kKey, analysisAt(128.0, 0.1)));
    EXPECT_TRUE(cache.analysis(kKey, hasKey));
    EXPECT_TRUE(hasKey);
    EXPECT_EQ(cache.analysis(kKey)->bpm, 128.0);
    // A folder in the file's place or a damaged text reads as absent.
    ASSERT_TRUE(cache.analysisFile(kKey).replaceWithText("{\"kind\":\"jorv-track\",\"v\":2,\"key\":"));
    EXPECT_FALSE(cache.analysis(kKey, hasKey));
    EXPECT_TRUE(hasKey);
    const std::string dirKey = tracks::keyText(9, 9);
    ASSERT_TRUE(cache.analysisFile(dirKey).createDirectory());
    EXPECT_FALSE(cache.analysis(dirKey));

    // Keys that are not the cache's own name no file and store nothing.
    for (const std::string bad : {"", "../x", "0123456789ABCDEF-1", "0123456789abcdef-", "0123456789abcdef-1/.."}) {
        EXPECT_FALSE(tracks::isKey(bad)) << bad;
        EXPECT_FALSE(cache.storeAnalysis(bad, analysisAt(120.0, 0.0))) << bad;
        EXPECT_FALSE(cache.storeRegrid(bad, analysisAt(120.0, 0.0))) << bad;
    }
    EXPECT_FALSE(folder.getParentDirectory().getChildFile("x.json").exists());
}

} // namespace
} // namespace trackcache_test
