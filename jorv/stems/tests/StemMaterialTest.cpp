// The shipped stem model on songs played by real sampled instruments (tests/support/
// SongMaterial), each stem scored against the part it should hold: the table's songs and the
// stem songs (piano and pad chords, synth bass under electronic kits, many lead voices). On
// average at least 6 dB SDR for drums, 4 dB for bass and 3 dB for the lead (vocals) and the
// rest ("other", the mix less the three stored stems, which carries every other stem's
// errors), and no stem of any song below 0 dB, that is, worse than silence.
#include "jorv/stems/tests/MaterialScore.h"
#include "jorv/stems/tests/SeparationFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace jorv::stems {
namespace {

namespace m = jorv::test::material;

TEST(StemsFromInstruments, EveryStemBeatsSilenceAndTheMeansMeetTheirFloors)
{
    const auto model = createCoreMLStemModel(stemModelPathIn(test::kShippedResources));
    ASSERT_NE(model, nullptr);
    detail::SegmentDsp transform;
    const char* names[kSources] = {"drums", "bass", "other", "vocals"};
    std::array<double, kSources> sum {};
    int songs = 0;
    std::vector<m::SongSpec> specs = m::tableSongs();
    for (const m::SongSpec& spec : m::stemSongs())
        specs.push_back(spec);
    for (const m::SongSpec& spec : specs) {
        std::string error;
        const auto song = m::makeSong(spec, 0.5, m::defaultCacheFolder(), error);
        ASSERT_TRUE(song) << error;
        const test::StemScores s = test::scoreSeparation(*song, *model, transform);
        ASSERT_TRUE(s.ok) << spec.name;
        std::printf("%-16s drums %6.2f  bass %6.2f  other %6.2f  vocals %6.2f dB\n", spec.name.c_str(), s.sdr[0],
            s.sdr[1], s.sdr[2], s.sdr[3]);
        for (int k = 0; k < kSources; ++k) {
            EXPECT_GT(s.sdr[static_cast<std::size_t>(k)], 0.0) << spec.name << " " << names[k];
            sum[static_cast<std::size_t>(k)] += s.sdr[static_cast<std::size_t>(k)];
        }
        ++songs;
    }
    const double floors[kSources] = {6.0, 4.0, 3.0, 3.0};
    for (int k = 0; k < kSources; ++k) {
        const double mean = sum[static_cast<std::size_t>(k)] / songs;
        std::printf("mean %-8s %6.2f dB\n", names[k], mean);
        EXPECT_GE(mean, floors[k]) << names[k];
    }
}

} // namespace
} // namespace jorv::stems
