/*
 * Records are written to their compact JSON text, read back and compared, and damaged variants of
 * that text show where the reader rejects a whole record and where it falls back to a default.
 * Wrong identity or wrongly shaped entries reject everything; odd single values do not. Most
 * variants are made by replacing one piece of a valid text, so the expected strings depend on the
 * writer's exact order and number format. Key matching is tested here too, because the reader uses
 * it to fill in a key the text lacks.
 */
#include "jorv/track/SongAnalysis.h"
#include "jorv/track/TrackAnalysis.h"
#include "jorv/track/tests/TrackRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace jorv::track;

namespace {

// A text of the record with one member's text replaced.
std::string withMember(const std::string& text, const std::string& from, const std::string& to)
{
    std::string out = text;
    const auto at = out.find(from);
    // If the piece is not found the text comes back unchanged, and a later check would then test
    // the wrong input; this failure makes that visible. Only the first occurrence is replaced.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        out.replace(at, from.size(), to);
    return out;
}

} // namespace

TEST(TrackJson, WritesTheCompactTextInItsFixedOrder)
{
    TrackAnalysis a;
    a.seconds = 9.9;
    a.sampleRate = 48000;
    a.bpm = std::numeric_limits<double>::quiet_NaN();
    // JSON has no NaN, so an unknown tempo is written as null. A record without a key gets no key
    // member at all, rather than an empty one.
    EXPECT_EQ(encodeTrack(a),
        "{\"kind\":\"jorv-track\",\"v\":2,\"seconds\":9.9,\"sampleRate\":48000,\"bpm\":null,\"bpmFitted\":0,"
        "\"bpmSnapped\":false,\"firstDownbeatSec\":0,\"musicStartSec\":0,\"firstBar\":0,\"phraseBar\":0,"
        "\"tempoConfidence\":0,\"octaveMargin\":0,\"downbeatConfidence\":0,\"bars\":[],\"parts\":[],"
        "\"cues\":[]}");

    const std::string text = encodeTrack(test::sampleRecord());
    // A bar is a flat array of 20 numbers: eight readings, beginning with the start time and the
    // bass level, then the 12 chroma values.
    EXPECT_NE(text.find(",\"downbeatConfidence\":0.5,\"key\":[9,1,0.25],\"bars\":[[-0.25,-10.5,-20.25,-30,-14.5,8,4,"
                        "16,0.5,0,0,0,0,0,0,0.5,0,0,0,0],"),
        std::string::npos)
        << text;
    // Flags inside arrays are written as 0 or 1. A part has five values and a cue six, in the
    // order of their struct fields: the second cue is bar 2 at 3.5 s, 1 bar long, label 1, no
    // repeat, strength 0.5.
    EXPECT_NE(text.find("],\"parts\":[[0,2,0,1,1],[2,1,1,0.5,0]],\"cues\":[[0,-0.25,2,0,-1,1],[2,3.5,1,1,-1,0.5]]}"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);
}

TEST(TrackJson, RoundTripsARecordAndItsText)
{
    const TrackAnalysis a = test::sampleRecord();
    const std::string text = encodeTrack(a);
    const auto back = decodeTrack(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, a);
    // Equal text after a round trip shows that no number loses digits on the way.
    EXPECT_EQ(encodeTrack(*back), text);

    TrackAnalysis empty;
    // NaN never equals itself, so this record is checked member by member instead of with ==.
    empty.bpm = std::numeric_limits<double>::quiet_NaN();
    const auto noGrid = decodeTrack(encodeTrack(empty));
    ASSERT_TRUE(noGrid);
    EXPECT_EQ(noGrid->bpm, 0.0) << "null tempo reads back as 0";
    EXPECT_TRUE(noGrid->bars.empty() && noGrid->parts.empty() && noGrid->cues.empty());
    EXPECT_EQ(noGrid->key.tonic, -1);
}

TEST(TrackJson, AMissingKeyIsRecomputedFromTheBars)
{
    TrackAnalysis a = test::sampleRecord();
    a.key = {};
    // Bars holding the C major profile as their chroma.
    const float profile[12]
        = {0.238f, 0.006f, 0.111f, 0.006f, 0.137f, 0.094f, 0.016f, 0.214f, 0.009f, 0.080f, 0.008f, 0.081f};
    // Adding 12 before taking 7 away keeps the unsigned index from wrapping below zero. Class 7
    // gets profile[0], the root's weight, and class 0 gets profile[5].
    for (BarReading& b : a.bars)
        for (std::size_t c = 0; c < 12; ++c)
            b.chroma[c] = profile[(c + 12 - 7) % 12]; // rotated to G
    const std::string text = encodeTrack(a);
    EXPECT_EQ(text.find("\"key\""), std::string::npos);
    const auto back = decodeTrack(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->key.tonic, 7);
    EXPECT_FALSE(back->key.minor);

    // A key member that is not a 3-value array with a tonic 0-11 is recomputed too.
    for (const char* bad : {"[12,0,0.5]", "[9,1]", "\"A\"", "[null,1,0.5]", "[-1,1,0.5]"}) {
        // The text has no key member, so the bad one is inserted in front of the bars.
        const auto other = decodeTrack(withMember(text, ",\"bars\":", std::string(",\"key\":") + bad + ",\"bars\":"));
        ASSERT_TRUE(other) << bad;
        EXPECT_EQ(other->key.tonic, 7) << bad;
    }
}

TEST(TrackJson, WrongKindOrVersionOrMalformedEntriesReadAsNothing)
{
    const std::string text = encodeTrack(test::sampleRecord());
    // Each edited entry differs from a valid text in one place, so a rejection has one cause. A
    // single bar, part or cue of the wrong length rejects the whole record; skipping it would
    // shift the indices that cues use to refer to each other.
    const std::string bad[] = {
        withMember(text, "\"v\":2", "\"v\":3"),
        withMember(text, "\"v\":2", "\"v\":\"2\""),
        withMember(text, "\"kind\":\"jorv-track\",", ""),
        withMember(text, "\"kind\":\"jorv-track\"", "\"kind\":\"jorv-track-user\""),
        withMember(text, "[-0.25,-10.5,", "[-10.5,"), // a bar of 19 values
        withMember(text, "[-0.25,-10.5,", "[0,-0.25,-10.5,"), // 21 values
        withMember(text, "[0,2,0,1,1]", "[0,2,0,1]"), // a part of 4
        withMember(text, "[2,3.5,1,1,-1,0.5]", "[2,3.5,1,1,-1,0.5,0]"), // a cue of 7
        withMember(text, "\"parts\":[[0,2,0,1,1],", "\"parts\":[7,"), // a part that is no array
        withMember(text, "\"cues\":[", "\"cues\":{\"a\":1},\"x\":["), // an object with members
        text.substr(0, text.size() - 1),
        "",
        "[]",
        "null",
    };
    for (const std::string& t : bad)
        EXPECT_FALSE(decodeTrack(t)) << t.substr(0, 120);
}

TEST(TrackJson, MissingOrOddMembersTakeDefaults)
{
    const std::string text = encodeTrack(test::sampleRecord());
    {
        const auto a = decodeTrack(withMember(text, "[2,3.5,1,1,-1,0.5]", "[2,3.5,1,1,null,0.5]"));
        ASSERT_TRUE(a);
        // The default is -1 and not 0, because 0 would name the first cue as the one repeated.
        EXPECT_EQ(a->cues[1].repeatOf, -1);
    }
    {
        const auto a = decodeTrack(withMember(text, "[2,1,1,0.5,0]", "[2,1,1,null,0.6]"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->parts[1].strength, 0.0f);
        EXPECT_TRUE(a->parts[1].isShort) << "0.6 rounds to 1";
    }
    {
        const auto a = decodeTrack(
            R"({"kind":"jorv-track","v":2.2,"bpm":"fast","bpmSnapped":1,"firstBar":-1.5,"phraseBar":1e30,)"
            R"("bars":{},"parts":"none","cues":[[null,null,null,null,null,null]]})");
        // The version is rounded before it is compared, so 2.2 passes as 2. An empty object or a
        // string in place of a list reads as an empty list, while an object with members rejects
        // the record.
        ASSERT_TRUE(a);
        EXPECT_EQ(a->v, 2);
        EXPECT_EQ(a->bpm, 0.0);
        EXPECT_FALSE(a->bpmSnapped);
        EXPECT_EQ(a->firstBar, -2) << "halves away from zero";
        // Converting 1e30 straight to an integer would be undefined behaviour, so the value has to
        // be limited first.
        EXPECT_EQ(a->phraseBar, std::numeric_limits<std::int32_t>::max()) << "huge values saturate";
        EXPECT_TRUE(a->bars.empty() && a->parts.empty());
        ASSERT_EQ(a->cues.size(), 1u);
        EXPECT_EQ(a->cues[0], (HotCue {0, 0.0, 0, 0, -1, 0.0f}));
        EXPECT_EQ(a->key.tonic, -1);
    }
    {
        // Numbers past the double or float range read as defaults or held at the float's end.
        const auto a = decodeTrack(
            withMember(withMember(text, "\"bpm\":128", "\"bpm\":1e999"), "[-0.25,-10.5,", "[-1e999,-1e300,"));
        ASSERT_TRUE(a);
        // 1e999 does not fit a double and becomes the default 0, as does the start time. -1e300 is
        // a valid double but too large for a float, so the bass level is held at the lowest float.
        EXPECT_EQ(a->bpm, 0.0);
        EXPECT_EQ(a->bars[0].startSec, 0.0);
        EXPECT_EQ(a->bars[0].bassDb, -std::numeric_limits<float>::max());
    }
}

TEST(SongKeyMatch, ProfilesAndShifts)
{
    std::array<double, 12> major {0.238, 0.006, 0.111, 0.006, 0.137, 0.094, 0.016, 0.214, 0.009, 0.080, 0.008, 0.081};
    const SongKey c = match(major);
    EXPECT_EQ(c.tonic, 0);
    EXPECT_FALSE(c.minor);
    // Even an exact profile gives a confidence far below 1, so this value must not be read as a
    // percentage of certainty.
    EXPECT_NEAR(c.confidence, 0.184, 0.01);

    std::array<double, 12> rotated {};
    // The root's weight moves from index 0 to index 9, so the tonic must follow it.
    for (std::size_t i = 0; i < 12; ++i)
        rotated[(i + 9) % 12] = major[i];
    EXPECT_EQ(match(rotated).tonic, 9);

    const std::array<double, 12> flat {};
    EXPECT_EQ(match(flat).tonic, -1) << "no variance: no key";
    EXPECT_EQ(keyFromBars({}).tonic, -1);

    struct Shift {
        int from;
        bool fromMinor;
        int to;
        bool toMinor;
        int semis;
    };
    // A minor key counts as its relative major, three semitones up, and the difference is then
    // wrapped to the shortest way. E minor becomes 7, and from C that is -5 rather than +7. A
    // minor to C major needs no shift, and the tie at half an octave gives +6.
    for (const Shift& s : {Shift {9, true, 0, false, 0}, Shift {0, false, 7, false, -5}, Shift {0, false, 6, false, 6},
             Shift {7, false, 0, false, 5}, Shift {0, false, 4, true, -5}, Shift {0, false, 0, true, 3}})
        EXPECT_EQ(keyShiftSemis(s.from, s.fromMinor, s.to, s.toMinor), s.semis)
            << s.from << (s.fromMinor ? "m" : "") << "->" << s.to << (s.toMinor ? "m" : "");
}
