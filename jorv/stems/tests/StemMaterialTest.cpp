// The shipped stem model on songs played by real sampled instruments (tests/support/
// SongMaterial), each stem scored against the part it should hold: the table's songs and the
// stem songs (piano and pad chords, synth bass under electronic kits, many lead voices). On
// average at least 6 dB SDR for drums, 4 dB for bass and 3 dB for the lead (vocals) and the
// rest ("other", the mix less the three stored stems, which carries every other stem's
// errors), and no stem of any song below 0 dB, that is, worse than silence.
#include "jorv/stems/tests/MaterialScore.h"
#include "jorv/stems/tests/SeparationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace jorv::stems {
namespace {

namespace m = jorv::test::material;

// The songs are scored on a few threads, each with a model and a transform of its own, so
// the run costs a fraction of its length on a machine with cores to spare.
TEST(StemsFromInstruments, EveryStemBeatsSilenceAndTheMeansMeetTheirFloors)
{
    const char* names[kSources] = {"drums", "bass", "other", "vocals"};
    std::vector<m::SongSpec> specs = m::tableSongs();
    for (const m::SongSpec& spec : m::stemSongs())
        specs.push_back(spec);

    struct Result {
        std::string error;
        test::StemScores scores;
    };
    std::vector<Result> results(specs.size());
    std::atomic<std::size_t> next {0};
    const auto work = [&] {
        const auto model = createCoreMLStemModel(stemModelPathIn(test::kShippedResources));
        detail::SegmentDsp transform;
        for (std::size_t i = next++; i < specs.size(); i = next++) {
            if (model == nullptr) {
                results[i].error = "the shipped model did not load";
                continue;
            }
            const auto song = m::makeSong(specs[i], 0.5, m::defaultCacheFolder(), results[i].error);
            if (song)
                results[i].scores = test::scoreSeparation(*song, *model, transform);
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();

    std::array<double, kSources> sum {};
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const std::string& name = specs[i].name;
        const test::StemScores& s = results[i].scores;
        ASSERT_TRUE(s.ok) << name << ": " << results[i].error;
        std::printf("%-16s drums %6.2f  bass %6.2f  other %6.2f  vocals %6.2f dB\n", name.c_str(), s.sdr[0], s.sdr[1],
            s.sdr[2], s.sdr[3]);
        for (int k = 0; k < kSources; ++k) {
            EXPECT_GT(s.sdr[static_cast<std::size_t>(k)], 0.0) << name << " " << names[k];
            sum[static_cast<std::size_t>(k)] += s.sdr[static_cast<std::size_t>(k)];
        }
    }
    const double floors[kSources] = {6.0, 4.0, 3.0, 3.0};
    for (int k = 0; k < kSources; ++k) {
        const double mean = sum[static_cast<std::size_t>(k)] / static_cast<double>(specs.size());
        std::printf("mean %-8s %6.2f dB\n", names[k], mean);
        EXPECT_GE(mean, floors[k]) << names[k];
    }
}

} // namespace
} // namespace jorv::stems
