// Song analysis on songs played by real sampled instruments (tests/support/SongMaterial):
// tempo within 1 % and in the right octave, the first downbeat within 20 ms, and the key
// exact, for every song of the table; leading silence moves the times and nothing else.
#include "jorv/track/SongAnalysis.h"
#include "tests/support/SongMaterial.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jorv::track;
namespace material = jorv::test::material;

namespace {

struct Case {
    const char* song;
    double silenceSec;
};

material::Song songOf(const Case& c)
{
    for (const auto& spec : material::tableSongs())
        if (spec.name == c.song) {
            std::string error;
            auto song = material::makeSong(spec, c.silenceSec, material::defaultCacheFolder(), error);
            if (!song)
                ADD_FAILURE() << error;
            return song ? std::move(*song) : material::Song {};
        }
    ADD_FAILURE() << "no song " << c.song;
    return {};
}

class SongsFromInstruments : public ::testing::TestWithParam<Case> { };

TEST_P(SongsFromInstruments, TempoDownbeatAndKey)
{
    const material::Song song = songOf(GetParam());
    ASSERT_FALSE(song.left.empty());
    const TrackAnalysis a = analyzeTrack(song.left, song.right, material::kRate, nullptr);
    const material::Truth& t = song.truth;
    std::printf("%s: bpm %.3f (%.3f) conf %.3f margin %.3f | down %.3f (%.3f) conf %.3f start %.3f (%.3f) phrase %d | key %d%s (%d%s) %.3f\n",
        GetParam().song, a.bpm, t.bpm, a.tempoConfidence, a.octaveMargin, a.firstDownbeatSec, t.firstDownbeatSec,
        a.downbeatConfidence, a.musicStartSec, t.musicStartSec, a.phraseBar, a.key.tonic, a.key.minor ? "m" : "",
        t.tonic, t.minor ? "m" : "", a.key.confidence);
    EXPECT_NEAR(a.bpm, t.bpm, 0.01 * t.bpm);
    EXPECT_NEAR(a.firstDownbeatSec, t.firstDownbeatSec, 0.02);
    EXPECT_EQ(a.key.tonic, t.tonic);
    EXPECT_EQ(a.key.minor, t.minor);
}

INSTANTIATE_TEST_SUITE_P(Table, SongsFromInstruments,
    ::testing::Values(Case {"swing78", 4.0}, Case {"sixteenths72", 1.5}, Case {"dnb172", 0.7},
        Case {"onedrop-e", 2.0}, Case {"pop117", 0.0}, Case {"house124", 6.0}, Case {"ballad62", 0.3},
        Case {"shuffle150", 9.5}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n = info.param.song;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

} // namespace
