// Song analysis on songs played by real sampled instruments (the General MIDI soundfont
// through fluidsynth, a recorded drum kit placed beat by beat; tests/support/SongMaterial),
// whose truth is written down as they are made: tempo within 1 % and never in the wrong
// octave, the first downbeat (the last bar line at or before the first note) within 20 ms,
// and the key exact, for every song of the table; leading silence of any length moves the
// times and changes nothing else, and so does another sample rate; and the tempo confidence
// is high only where nothing but this tempo fits, and lower at half or double the tempo
// than at the true tempo of most songs.
#include "tests/support/SongMaterial.h"
#include "jorv/dsp/Resample.h"
#include "jorv/track/SongAnalysis.h"
#include "jorv/track/SongAnalysisDetail.h"
#include "jorv/track/tests/SongFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace jorv::track;
namespace material = jorv::test::material;

namespace {

material::Song songOf(const char* name, double silenceSec)
{
    for (const auto& spec : material::benchSongs())
        if (spec.name == name) {
            std::string error;
            auto song = material::makeSong(spec, silenceSec, material::defaultCacheFolder(), error);
            if (!song)
                ADD_FAILURE() << error;
            return song ? std::move(*song) : material::Song {};
        }
    ADD_FAILURE() << "no song " << name;
    return {};
}

struct Case {
    const char* song;
    double silenceSec;
    const char* what; // what the song holds that the analysis has got wrong before
};

// A case prints as its song: the test runner names each case by what its parameter prints,
// and the bytes of a case hold pointers that differ from build to build.
[[maybe_unused]] void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.song;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string n = info.param.song;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

class SongsFromInstruments : public ::testing::TestWithParam<Case> { };

TEST_P(SongsFromInstruments, TempoDownbeatAndKeyAreRight)
{
    const Case& c = GetParam();
    const material::Song song = songOf(c.song, c.silenceSec);
    ASSERT_FALSE(song.left.empty());
    const TrackAnalysis a = analyzeTrack(song.left, song.right, material::kRate, nullptr);
    const material::Truth& t = song.truth;
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(a.bpm, t.bpm, 0.01 * t.bpm);
    EXPECT_NEAR(a.firstDownbeatSec, t.firstDownbeatSec, 0.02);
    EXPECT_LE(a.firstDownbeatSec, a.musicStartSec + 0.03) << "bar 0 lies at or before the music";
    EXPECT_GT(a.firstDownbeatSec + 240.0 / a.bpm, a.musicStartSec) << "and not a bar or more before it";
    EXPECT_EQ(a.key.tonic, t.tonic);
    EXPECT_EQ(a.key.minor, t.minor);
    EXPECT_GT(a.key.confidence, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, SongsFromInstruments,
    ::testing::Values(
        Case {"swing78", 4.0, "swung eighths at 78 BPM after silence: bar 0 fell in the silence, 156 BPM"},
        Case {"sixteenths72", 1.5, "sixteenth hats and a syncopated kick at 72 BPM: read as 144"},
        Case {"dnb172", 0.7, "kick on 1 and the and of 3 at 172 BPM, music 0.7 s in: beat 3 taken for beat 1"},
        Case {"onedrop-e", 2.0, "sparse E major, one-drop, two-beat pickup: parallel minor or the IV's key"},
        Case {"pop117", 0.0, "off-integer tempo, four bars without drums, a saw lead"},
        Case {"house124", 6.0, "four to the floor in F minor after six seconds of silence"},
        Case {"ballad62", 0.3, "a ballad at 61.5 BPM"},
        Case {"shuffle150", 9.5, "a triplet shuffle with a one-beat pickup after 9.5 s of silence"},
        Case {"hiphop88", 2.5, "swung eighths at 88 BPM and no backbeat the drum features can see: read as 176"},
        Case {"dnb174", 1.0, "hats on the beat, a ride off it and a drumless intro: the beat half a beat off"},
        Case {"offbeat74", 1.0, "a kick on the and of 3 and a hard synth bass off the beat at 74 BPM: read as 148"},
        Case {
            "fast172", 0.5, "172 BPM on one chord, stopping with a release tail: the stop set bar 0 half a bar early"},
        Case {"eminor92", 1.2, "E minor on i-VII-VI-VII with E2 in the bass: read as G major"}),
    caseName);

// The same song behind silences of different lengths: the grid starts at another place
// each time, and only the times may move.
class SongsBehindSilence : public ::testing::TestWithParam<const char*> { };

TEST_P(SongsBehindSilence, LeadingSilenceMovesOnlyTheTimes)
{
    const TrackAnalysis reference = [&] {
        const material::Song song = songOf(GetParam(), 0.0);
        return analyzeTrack(song.left, song.right, material::kRate, nullptr);
    }();
    ASSERT_GT(reference.bpm, 0.0);
    for (const double silence : {0.35, 1.1, 4.6, 9.9}) {
        const material::Song song = songOf(GetParam(), silence);
        const TrackAnalysis a = analyzeTrack(song.left, song.right, material::kRate, nullptr);
        SCOPED_TRACE(silence);
        EXPECT_EQ(a.bpm, reference.bpm);
        EXPECT_NEAR(a.firstDownbeatSec - silence, reference.firstDownbeatSec, 0.01);
        EXPECT_NEAR(a.musicStartSec - silence, reference.musicStartSec, 0.015);
        EXPECT_EQ(a.phraseBar, reference.phraseBar);
        EXPECT_EQ(a.key.tonic, reference.key.tonic);
        EXPECT_EQ(a.key.minor, reference.key.minor);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SongsBehindSilence, ::testing::Values("swing78", "dnb172", "onedrop-e", "shuffle150"), [](const auto& info) {
        std::string n = info.param;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// The same song at other sample rates: the analysis bands are in hertz, so tempo, bar 0 and
// key stay (a fixed frame once left the band below 120 Hz empty at 96 kHz: the slow songs
// read at double tempo, bar 0 seconds away).
class SongsAtOtherRates : public ::testing::TestWithParam<const char*> { };

TEST_P(SongsAtOtherRates, TempoDownbeatAndKeyStay)
{
    const material::Song song = songOf(GetParam(), 1.0);
    ASSERT_FALSE(song.left.empty());
    const material::Truth& t = song.truth;
    for (const double rate : {22050.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        const auto left = jorv::dsp::resample(song.left.data(), song.left.size(), material::kRate, rate);
        const auto right = jorv::dsp::resample(song.right.data(), song.right.size(), material::kRate, rate);
        const TrackAnalysis a = analyzeTrack(left, right, rate, nullptr);
        SCOPED_TRACE(rate);
        EXPECT_NEAR(a.bpm, t.bpm, 0.01 * t.bpm);
        EXPECT_NEAR(a.firstDownbeatSec, t.firstDownbeatSec, 0.02);
        EXPECT_EQ(a.key.tonic, t.tonic);
        EXPECT_EQ(a.key.minor, t.minor);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SongsAtOtherRates,
    ::testing::Values("house124", "sixteenths72", "ballad62", "onedrop-e"), [](const auto& info) {
        std::string n = info.param;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// The confidence ranks: on every song of the table, half and double the true tempo get less
// than the median confidence of the true tempi.
TEST(SongTempoConfidence, WrongOctavesRankBelowTheMedianRightTempo)
{
    std::vector<double> right;
    struct Wrong {
        std::string song;
        double bpm, confidence;
    };
    std::vector<Wrong> wrong;
    std::vector<material::SongSpec> specs = material::tableSongs();
    for (const auto& spec : material::analysisCaseSongs())
        specs.push_back(spec);
    for (const auto& spec : specs) {
        const material::Song song = songOf(spec.name.c_str(), 1.0);
        ASSERT_FALSE(song.left.empty());
        const detail::Features f = detail::measure(song.left, song.right, material::kRate, nullptr);
        right.push_back(detail::tempoConfidence(f, spec.bpm));
        for (const double k : {0.5, 2.0})
            wrong.push_back({spec.name, k * spec.bpm, detail::tempoConfidence(f, k * spec.bpm)});
    }
    std::sort(right.begin(), right.end());
    const double median = right[right.size() / 2];
    for (const Wrong& w : wrong)
        EXPECT_LT(w.confidence, median) << w.song << " at " << w.bpm << " BPM";
}

TEST(SongTempoConfidence, HighOnlyWhereHalfOrDoubleTempoFitsWorse)
{
    // A backbeat says which octave the beat is in; with none (chords and a hat on every
    // beat) 50, 100 and 200 BPM explain the hits alike, and only 100 BPM's lying in the
    // usual range of tempi speaks for it.
    for (const auto& [style, low, high] :
        {std::tuple {test::Style::groove, 0.8, 1.0}, std::tuple {test::Style::breakdown, 0.0, 0.66}}) {
        test::SongSpec spec;
        spec.bpm = 100;
        spec.sampleRate = 22050;
        spec.sections = {{16, style}};
        const test::Song song = test::makeSong(spec);
        const TrackAnalysis a = analyzeTrack(song.left, song.right, song.sampleRate, nullptr);
        EXPECT_DOUBLE_EQ(a.bpm, 100.0);
        EXPECT_GE(a.tempoConfidence, low) << static_cast<int>(style);
        EXPECT_LE(a.tempoConfidence, high) << static_cast<int>(style);
    }
    // Real songs with a clear backbeat at 78 and 172 BPM.
    for (const char* name : {"swing78", "dnb172"}) {
        const material::Song song = songOf(name, 1.0);
        const TrackAnalysis a = analyzeTrack(song.left, song.right, material::kRate, nullptr);
        EXPECT_GE(a.tempoConfidence, 0.8) << name;
    }
}

} // namespace
