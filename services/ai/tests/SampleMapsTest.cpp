// The document caches of the hearing folder (sample maps, grooves, FX shapes) find a sample's
// document by its cache key and remember the answer by path, the answer that there is none
// included: a missing sample or document is read once and then answered from memory until
// `landed` names the path; a none-map document gives no map; a lookup that read while a new
// document landed returns its answer but keeps nothing; `cached` refuses an empty key and a
// folder; a changed sample file gets a new key while the remembered answer stays; and many
// threads looking up and landing at once always see a consistent answer. A path whose bytes
// are not UTF-8 never finds the document of the file its text, cut or changed, would name.
#include "services/ai/SampleMaps.h"
#include "services/ai/GrooveMaps.h"
#include "services/ai/MasterListen.h"

#include "app/tests/TestHome.h"
#include "jorv/groove/FxDocument.h"
#include "jorv/groove/GrooveDocument.h"
#include "jorv/harmony/MapDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using jorv::ui::FxMaps;
using jorv::ui::GrooveMaps;
using jorv::ui::MasterListen;
using jorv::ui::SampleMaps;

jorv::harmony::SampleMap smallMap(const std::string& name)
{
    jorv::harmony::SampleMap map;
    map.name = name;
    map.instrument = "bass";
    map.sampleKind = "Loop";
    map.seconds = 2.0;
    return map;
}

std::filesystem::path mapsFsPath(const juce::File& f)
{
    return std::filesystem::path(f.getFullPathName().toStdString());
}

struct CacheFiles : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::File sample = home.home().getChildFile("pack/bass loop.wav");

    void SetUp() override
    {
        ASSERT_TRUE(sample.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(sample.replaceWithText("not audio, only bytes with a size"));
        ASSERT_TRUE(MasterListen::hearingFolder().createDirectory().wasOk());
    }
    std::string path() const { return sample.getFullPathName().toStdString(); }
    std::string key() const { return MasterListen::cacheKey(sample); }
    void writeMap(const std::string& name)
    {
        std::string error;
        ASSERT_TRUE(jorv::harmony::writeMapFile(mapsFsPath(SampleMaps::fileFor(key())), smallMap(name), error))
            << error;
    }
};

TEST_F(CacheFiles, DocumentsSitBesideTheHearingTextOfTheirKey)
{
    const std::string k = key();
    ASSERT_FALSE(k.empty());
    const juce::File folder = MasterListen::hearingFolder();
    EXPECT_EQ(MasterListen::cacheFile(k), folder.getChildFile(juce::String(k) + ".txt"));
    EXPECT_EQ(SampleMaps::fileFor(k), folder.getChildFile(juce::String(k) + "-map-v1.json"));
    EXPECT_EQ(GrooveMaps::fileFor(k), folder.getChildFile(juce::String(k) + "-groove-v1.json"));
    EXPECT_EQ(FxMaps::fileFor(k), folder.getChildFile(juce::String(k) + "-fxshape-v1.json"));

    // `cached`: never for an empty key, not for a folder in the document's place.
    for (auto cached : {&SampleMaps::cached, &GrooveMaps::cached, &FxMaps::cached}) {
        EXPECT_FALSE(cached(""));
        EXPECT_FALSE(cached(k));
    }
    ASSERT_TRUE(SampleMaps::fileFor(k).createDirectory().wasOk());
    ASSERT_TRUE(GrooveMaps::fileFor(k).createDirectory().wasOk());
    ASSERT_TRUE(FxMaps::fileFor(k).replaceWithText("x"));
    EXPECT_FALSE(SampleMaps::cached(k));
    EXPECT_FALSE(GrooveMaps::cached(k));
    EXPECT_TRUE(FxMaps::cached(k));
}

TEST_F(CacheFiles, AMissingAnswerIsRememberedUntilTheDocumentLands)
{
    SampleMaps maps;
    // No sample file at all: empty, and remembered.
    const std::string gone = home.home().getChildFile("pack/gone.wav").getFullPathName().toStdString();
    EXPECT_EQ(maps.find(gone), nullptr);
    // The sample exists but its map does not yet: empty, remembered even once the file appears.
    EXPECT_EQ(maps.find(path()), nullptr);
    writeMap("bass loop.wav");
    EXPECT_EQ(maps.find(path()), nullptr);
    maps.landed(path());
    const auto found = maps.find(path());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "bass loop.wav");
    // Remembered: the same object while nothing lands.
    EXPECT_EQ(maps.find(path()), found);
    // A path that is not absolute has no map.
    EXPECT_EQ(maps.find("pack/bass loop.wav"), nullptr);
}

TEST_F(CacheFiles, APathThatIsNotUtf8FindsNoOtherSamplesMap)
{
    writeMap("bass loop.wav");
    SampleMaps maps;
    ASSERT_NE(maps.find(path()), nullptr);
    for (const std::string& tail : {std::string("\xc0\x80.txt"), std::string("\0.txt", 5), std::string("\xe9")}) {
        const std::string other = path() + tail;
        EXPECT_FALSE(jorv::ui::mapcache::sampleFile(other).has_value()) << other;
        EXPECT_EQ(maps.find(other), nullptr) << other;
    }
}

TEST_F(CacheFiles, ANoneDocumentOrADamagedOneGivesNoMap)
{
    std::string error;
    ASSERT_TRUE(jorv::harmony::writeNoMapFile(mapsFsPath(SampleMaps::fileFor(key())), "drums", error));
    const auto read = jorv::ui::mapcache::readFor(path());
    EXPECT_EQ(read.map, nullptr);
    EXPECT_EQ(read.why, "drums");
    SampleMaps maps;
    EXPECT_EQ(maps.find(path()), nullptr);

    ASSERT_TRUE(SampleMaps::fileFor(key()).replaceWithText("{\"kind\":\"jorv-meta\",\"v\":1,"));
    maps.landed(path());
    EXPECT_EQ(maps.find(path()), nullptr);
    EXPECT_TRUE(jorv::ui::mapcache::readFor(path()).why.empty());
}

TEST_F(CacheFiles, AChangedSampleGetsANewKeyButTheRememberedAnswerStays)
{
    writeMap("first");
    SampleMaps maps;
    const auto first = maps.find(path());
    ASSERT_NE(first, nullptr);
    const std::string before = key();
    ASSERT_TRUE(sample.replaceWithText("a longer text: the size and so the key change"));
    EXPECT_NE(key(), before);
    EXPECT_EQ(maps.find(path()), first);
    maps.landed(path());
    EXPECT_EQ(maps.find(path()), nullptr); // the new key has no map yet
}

TEST(PathCacheTest, AReadThatRacedALandingReturnsItsAnswerButKeepsNothing)
{
    jorv::library::PathCache<int> cache;
    int reads = 0;
    // The read itself lands the path, as the hearing pass would while the file is being read.
    const int got = cache.find("a", [&](const std::string& p) {
        ++reads;
        cache.landed(p);
        return 7;
    });
    EXPECT_EQ(got, 7);
    EXPECT_EQ(cache.remembered(), 0u);
    EXPECT_EQ(cache.find("a", [&](const std::string&) { return ++reads, 8; }), 8);
    EXPECT_EQ(cache.find("a", [&](const std::string&) { return ++reads, 9; }), 8);
    EXPECT_EQ(reads, 2);
    // `landed` of a path never asked still moves the generation on.
    const auto g = cache.generation();
    cache.landed("never asked");
    EXPECT_EQ(cache.generation(), g + 1);
}

TEST_F(CacheFiles, GroovesAndShapesAreFoundAndForgottenTheSameWay)
{
    GrooveMaps grooves;
    FxMaps shapes;
    EXPECT_FALSE(grooves.find(path()).has_value());
    EXPECT_FALSE(shapes.find(path()).has_value());

    jorv::groove::Groove g;
    g.bpm = 120.0;
    g.bpmConfidence = 0.9;
    g.bpmFrom = "length";
    g.bars = 2;
    g.seconds = 4.0;
    jorv::fx::FxShape shape;
    shape.shape = jorv::fx::Kind::rise;
    shape.seconds = 3.0;
    shape.peakSeconds = 2.9;
    std::string error;
    ASSERT_TRUE(jorv::groove::writeGrooveFile(mapsFsPath(GrooveMaps::fileFor(key())), g, error)) << error;
    ASSERT_TRUE(jorv::fx::writeFxFile(mapsFsPath(FxMaps::fileFor(key())), shape, error)) << error;
    EXPECT_TRUE(GrooveMaps::cached(key()));
    EXPECT_TRUE(FxMaps::cached(key()));

    EXPECT_FALSE(grooves.find(path()).has_value()); // remembered as none
    grooves.landed(path());
    shapes.landed(path());
    const auto foundGroove = grooves.find(path());
    ASSERT_TRUE(foundGroove.has_value());
    EXPECT_DOUBLE_EQ(foundGroove->bpm, 120.0);
    const auto foundShape = shapes.find(path());
    ASSERT_TRUE(foundShape.has_value());
    EXPECT_EQ(foundShape->shape, jorv::fx::Kind::rise);

    // A document of the wrong kind reads as none.
    ASSERT_TRUE(GrooveMaps::fileFor(key()).replaceWithText("{\"kind\":\"jorv-fxshape\"}"));
    grooves.landed(path());
    EXPECT_FALSE(grooves.find(path()).has_value());

    // A sample that is not on disk has none; landing a path never asked still moves the
    // generation on, so a lookup reading meanwhile keeps nothing.
    const std::string gone = home.home().getChildFile("pack/gone.wav").getFullPathName().toStdString();
    EXPECT_FALSE(grooves.find(gone).has_value());
    EXPECT_FALSE(shapes.find(gone).has_value());
    const auto grooveGeneration = grooves.generation();
    const auto shapeGeneration = shapes.generation();
    grooves.landed("/never/asked.wav");
    shapes.landed("/never/asked.wav");
    EXPECT_EQ(grooves.generation(), grooveGeneration + 1);
    EXPECT_EQ(shapes.generation(), shapeGeneration + 1);
}

TEST_F(CacheFiles, ManyThreadsFindAndLandAtOnce)
{
    writeMap("shared");
    SampleMaps maps;
    std::atomic<bool> go {false};
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 300; ++i) {
                if (t == 0 && i % 3 == 0) {
                    maps.landed(path());
                    continue;
                }
                const auto map = maps.find(path());
                if (map == nullptr || map->name != "shared")
                    ++wrong;
            }
        });
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
