// The memory of the groove and FX-shape caches (jorv/library/PathCache.h, as the program's
// GrooveMaps and FxMaps use it over these documents) while the hearing pass lands new
// analyses on another thread: a lookup that read a sample's old document while its new one
// landed hands its answer to its caller but never keeps it, so the next lookup reads the new
// document; and with readers and a writer running freely, every answer is a whole document
// that was written, and once the last analysis has landed every lookup gives it. The tests
// run real threads over real document files, under ThreadSanitizer too.
#include "jorv/groove/FxDocument.h"
#include "jorv/groove/GrooveDocument.h"
#include "jorv/library/PathCache.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using jorv::library::PathCache;

const std::string kSample = "/library/pack/Top Loop 01.wav";

jorv::groove::Groove grooveOf(int bpm)
{
    jorv::groove::Groove g;
    g.bpm = bpm;
    g.bpmFrom = "length";
    g.bars = 2;
    g.swing16 = 54.0;
    g.confidence = 0.9;
    return g;
}

jorv::fx::FxShape shapeOf(int tenths)
{
    jorv::fx::FxShape s;
    s.shape = jorv::fx::Kind::rise;
    s.seconds = tenths / 10.0;
    s.peakSeconds = s.seconds - 0.1;
    s.confidence = 0.8;
    return s;
}

// One kind of analysis document: how version `n` is written, how the file is read, and the
// version an answer holds.
template <class Value> struct Document {
    std::function<bool(const std::filesystem::path&, int)> write;
    std::function<std::optional<Value>(const std::filesystem::path&)> read;
    std::function<int(const Value&)> version;
};

Document<jorv::groove::Groove> grooveDocument()
{
    return {[](const std::filesystem::path& file, int n) {
                std::string error;
                return jorv::groove::writeGrooveFile(file, grooveOf(n), error);
            },
        [](const std::filesystem::path& file) { return jorv::groove::readGrooveFile(file); },
        [](const jorv::groove::Groove& g) { return static_cast<int>(g.bpm); }};
}

Document<jorv::fx::FxShape> shapeDocument()
{
    return {[](const std::filesystem::path& file, int n) {
                std::string error;
                return jorv::fx::writeFxFile(file, shapeOf(n), error);
            },
        [](const std::filesystem::path& file) { return jorv::fx::readFxFile(file); },
        [](const jorv::fx::FxShape& s) { return static_cast<int>(s.seconds * 10.0 + 0.5); }};
}

// A reader holds its old answer while the new document lands: the old answer goes to that
// caller only.
template <class Value> void lookupRacingALanding(const Document<Value>& doc)
{
    jorv::test::TempDir dir;
    const std::filesystem::path file = dir / "key-doc-v1.json";
    ASSERT_TRUE(doc.write(file, 100));
    PathCache<std::optional<Value>> cache;
    std::atomic<bool> readOld {false};
    std::atomic<bool> newLanded {false};
    std::atomic<int> reads {0};
    const auto readFile = [&](const std::string&) {
        ++reads;
        return doc.read(file);
    };

    std::optional<Value> raced;
    std::thread lookup([&] {
        raced = cache.find(kSample, [&](const std::string& path) {
            auto answer = readFile(path);
            readOld = true;
            while (!newLanded)
                std::this_thread::yield();
            return answer;
        });
    });
    while (!readOld)
        std::this_thread::yield();
    ASSERT_TRUE(doc.write(file, 120));
    cache.landed(kSample);
    newLanded = true;
    lookup.join();

    ASSERT_TRUE(raced);
    EXPECT_EQ(doc.version(*raced), 100) << "the racing caller gets what it read";
    EXPECT_EQ(cache.remembered(), 0u) << "but it is not kept";
    std::optional<Value> after;
    std::thread again([&] { after = cache.find(kSample, readFile); });
    again.join();
    ASSERT_TRUE(after);
    EXPECT_EQ(doc.version(*after), 120);
    // Kept now: the document is not read again until the next landing.
    const auto remembered = cache.find(kSample, readFile);
    ASSERT_TRUE(remembered);
    EXPECT_EQ(doc.version(*remembered), 120);
    EXPECT_EQ(reads.load(), 2);
}

// Readers look up without pause while a writer lands fifty new analyses.
template <class Value> void lookupsWhileAnalysesLand(const Document<Value>& doc)
{
    constexpr int kFirst = 101;
    constexpr int kLast = 150;
    jorv::test::TempDir dir;
    const std::filesystem::path file = dir / "key-doc-v1.json";
    PathCache<std::optional<Value>> cache;
    std::atomic<bool> writing {true};
    std::atomic<int> wrong {0};
    std::atomic<int> answered {0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (writing) {
                const std::optional<Value> got
                    = cache.find(kSample, [&](const std::string&) { return doc.read(file); });
                if (got) {
                    const int v = doc.version(*got);
                    if (v < kFirst || v > kLast)
                        ++wrong;
                    ++answered;
                }
            }
        });
    std::thread writer([&] {
        for (int n = kFirst; n <= kLast; ++n) {
            if (!doc.write(file, n))
                ++wrong;
            cache.landed(kSample);
            std::this_thread::yield();
        }
        writing = false;
    });
    writer.join();
    for (std::thread& t : readers)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
    const std::optional<Value> last = cache.find(kSample, [&](const std::string&) { return doc.read(file); });
    ASSERT_TRUE(last);
    EXPECT_EQ(doc.version(*last), kLast) << "no answer read before the last landing outlives it";
}

TEST(AnalysisCacheThreads, AGrooveLookupRacingANewGrooveReturnsTheOldOneButKeepsNothing)
{
    lookupRacingALanding(grooveDocument());
}

TEST(AnalysisCacheThreads, AnFxLookupRacingANewShapeReturnsTheOldOneButKeepsNothing)
{
    lookupRacingALanding(shapeDocument());
}

TEST(AnalysisCacheThreads, GrooveLookupsWhileNewGroovesLandEndOnTheLast)
{
    lookupsWhileAnalysesLand(grooveDocument());
}

TEST(AnalysisCacheThreads, FxLookupsWhileNewShapesLandEndOnTheLast)
{
    lookupsWhileAnalysesLand(shapeDocument());
}

} // namespace
