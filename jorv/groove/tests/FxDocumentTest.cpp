// The jorv-fxshape document (every shape round-trips; other kinds, versions and broken texts
// read as nothing; pitch classes are held to -1 … 11; files are replaced whole and damaged
// ones read as missing) and placing an FX sample on a seam so that its peak lands on the new
// section's one, with the reason the producer carries.
#include "jorv/groove/FxDocument.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace jorv::fx;

namespace {

// Sets all ten members that follow the version in the text, so that one lost on the way shows as a
// difference. The placement cases also build on its 6 second length and 5.5 second peak.
FxShape rise()
{
    FxShape s;
    s.shape = Kind::rise;
    s.reversed = true;
    s.seconds = 6.0;
    s.peakSeconds = 5.5;
    s.attackSeconds = 0.012;
    s.tailSeconds = 0.04;
    s.tonal = true;
    s.pitchClass = 4;
    s.pitchConfidence = 0.875;
    s.confidence = 0.6125;
    return s;
}

} // namespace

TEST(FxDocument, EveryShapeRoundTrips)
{
    const std::string text = encodeFx(rise());
    // Pins the exact text, member order and number format included; a round trip alone would still
    // pass if writer and reader changed together.
    EXPECT_EQ(text,
        "{\"kind\":\"jorv-fxshape\",\"v\":1,\"shape\":\"rise\",\"reversed\":true,\"seconds\":6,\"peakSeconds\":5.5,"
        "\"attackSeconds\":0.012,\"tailSeconds\":0.04,\"tonal\":true,\"pitchClass\":4,\"pitchConfidence\":0.875,"
        "\"confidence\":0.6125}");
    EXPECT_EQ(decodeFx(text), rise());
    for (Kind k : {Kind::none, Kind::rise, Kind::fall, Kind::hit, Kind::atmosphere}) {
        FxShape s = rise();
        s.shape = k;
        EXPECT_EQ(decodeFx(encodeFx(s)), s);
    }
    // A shape left at its defaults is written under the word "unknown" and must still come back
    // equal.
    FxShape none;
    EXPECT_NE(encodeFx(none).find("\"shape\":\"unknown\""), std::string::npos);
    EXPECT_EQ(decodeFx(encodeFx(none)), none);
}

TEST(FxDocument, TheReaderIsStrictOnKindAndLenientOnMembers)
{
    // In turn: no text, no object, no kind, another kind, another version, no version, and an
    // object that is never closed.
    EXPECT_FALSE(decodeFx(""));
    EXPECT_FALSE(decodeFx("[]"));
    EXPECT_FALSE(decodeFx("{\"v\":1}"));
    EXPECT_FALSE(decodeFx("{\"kind\":\"jorv-groove\",\"v\":1}"));
    EXPECT_FALSE(decodeFx("{\"kind\":\"jorv-fxshape\",\"v\":2}"));
    EXPECT_FALSE(decodeFx("{\"kind\":\"jorv-fxshape\"}"));
    EXPECT_FALSE(decodeFx("{\"kind\":\"jorv-fxshape\",\"v\":1"));

    // Members may come in any order, unknown ones are ignored, and missing ones keep their
    // defaults.
    const auto bare = decodeFx("{\"v\":1,\"kind\":\"jorv-fxshape\",\"extra\":[1]}");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, FxShape {});

    struct Case {
        const char* member;
        int pitchClass;
    };
    // Numbers are rounded and then held in range: 6.6 gives 7 where cutting off would give 6, and
    // 14 gives 11. A missing or quoted number gives the default -1.
    const Case cases[] = {{",\"pitchClass\":14", 11}, {",\"pitchClass\":-5", -1}, {"", -1}, {",\"pitchClass\":6.6", 7},
        {",\"pitchClass\":\"3\"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(
            decodeFx(std::string("{\"kind\":\"jorv-fxshape\",\"v\":1") + c.member + "}")->pitchClass, c.pitchClass)
            << c.member;
    // Names are matched by case, 1 is no boolean and "6" is no number. Each bad member falls back
    // on its own and the document is still accepted.
    const auto odd
        = decodeFx("{\"kind\":\"jorv-fxshape\",\"v\":1,\"shape\":\"Rise\",\"reversed\":1,\"seconds\":\"6\"}");
    EXPECT_EQ(odd->shape, Kind::none);
    EXPECT_FALSE(odd->reversed);
    EXPECT_EQ(odd->seconds, 0.0);
}

TEST(FxDocument, FilesAreReplacedWholeAndDamagedOnesReadAsMissing)
{
    jorv::test::TempDir dir;
    const auto file = dir / "fx" / "k-fx-v1.json";
    std::string error;
    EXPECT_FALSE(readFxFile(file));
    ASSERT_TRUE(writeFxFile(file, rise(), error)) << error;
    EXPECT_EQ(readFxFile(file), rise());
    {
        // Thirty characters end just after the version, so kind and version are intact and it is
        // the broken JSON that must make the read fail.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << encodeFx(rise()).substr(0, 30);
    }
    EXPECT_FALSE(readFxFile(file));
}

TEST(FxDocument, BarsAtATempo)
{
    FxShape s;
    s.seconds = 4.0;
    // Four seconds at 120 are 8 beats, or 2 bars; at rate 2 the sample lasts half as long. A tempo
    // or rate of 0 must give 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(barsAt(s, 120, 1), 2.0);
    EXPECT_DOUBLE_EQ(barsAt(s, 120, 2), 1.0);
    EXPECT_DOUBLE_EQ(barsAt(s, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(barsAt(s, 120, 0), 0.0);
}

TEST(FxDocument, PlacingOnASeam)
{
    struct Case {
        const char* what;
        FxShape shape;
        // Both in beats: lead is the room before the seam, section the length after it.
        double bpm, lead, section;
        Seam seam;
        double rate;
        // The expected startBeat counts from the start of the lead when inLead is true, and from
        // the seam otherwise.
        Placement expected;
    };
    FxShape rising = rise();
    // This peak comes 0.0004 beats in at 120, too little to need any lead, so the hit starts on
    // the one itself. The late variant peaks after 0.25 seconds, or 0.5 beats, and so starts at 16
    // - 0.5 = 15.5.
    FxShape hit;
    hit.shape = Kind::hit;
    hit.seconds = 1.0;
    hit.peakSeconds = 0.0002;
    // Forty seconds are 80 beats at 120, cut to the 32 of the section, but only 20 beats at 30,
    // where the bed ends before the section does.
    FxShape bed;
    bed.shape = Kind::atmosphere;
    bed.seconds = 40.0;
    FxShape late = hit;
    late.peakSeconds = 0.25;
    // At 120 the rise is 12 beats long and peaks after 11. A lead of 16 starts it at 5; a lead of
    // 8 is too short, so it starts at 0 and does not fit. Rate 2 halves both figures, and the peak
    // at 5.5 beats then fits a lead of 8 from beat 2.5.
    const Case cases[] = {
        {"a rise with room", rising, 120, 16, 32, Seam::Drop, 1.0,
            {5.0, 12.0, true, true, "rise peaking on the drop's one: 11 beats of lead"}},
        {"a rise too long", rising, 120, 8, 32, Seam::Drop, 1.0,
            {0.0, 12.0, true, false, "rise too long to peak on the drop's one: 11 beats of lead"}},
        {"a rise played faster", rising, 120, 8, 32, Seam::Section, 2.0,
            {2.5, 6.0, true, true, "rise peaking on the section's one: 5.5 beats of lead"}},
        {"a hit on the one", hit, 120, 16, 32, Seam::Drop, 1.0, {0.0, 2.0, false, true, "hit on the drop's one"}},
        {"a hit peaking late", late, 120, 16, 32, Seam::WayOut, 1.0,
            {15.5, 2.0, true, true, "hit peaking on the way out of the breakdown's one: 0.5 beats of lead"}},
        {"a bed under a breakdown", bed, 120, 16, 32, Seam::Breakdown, 1.0,
            {0.0, 32.0, false, true, "an atmosphere under the breakdown, from its one"}},
        {"a short bed", bed, 30, 16, 32, Seam::Breakdown, 1.0,
            {0.0, 20.0, false, true, "an atmosphere under the breakdown, from its one"}},
        {"no tempo", rising, 0, 16, 32, Seam::Drop, 1.0, {0.0, 0.0, false, false, "no tempo"}},
        {"no rate", rising, 120, 16, 32, Seam::Drop, 0.0, {0.0, 0.0, false, false, "no tempo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Placement p = placeFx(c.shape, c.bpm, c.lead, c.section, c.seam, c.rate);
        EXPECT_DOUBLE_EQ(p.startBeat, c.expected.startBeat);
        EXPECT_DOUBLE_EQ(p.lengthBeats, c.expected.lengthBeats);
        EXPECT_EQ(p.inLead, c.expected.inLead);
        EXPECT_EQ(p.fits, c.expected.fits);
        EXPECT_EQ(p.reason, c.expected.reason);
    }
    // A third of a second at 120 is 0.666… beats, which the reason must show rounded to three
    // decimals, while whole and half beats above carry no trailing zeros.
    FxShape third = rise();
    third.peakSeconds = 1.0 / 3.0;
    EXPECT_EQ(
        placeFx(third, 120, 16, 32, Seam::Drop, 1.0).reason, "rise peaking on the drop's one: 0.667 beats of lead");
}
