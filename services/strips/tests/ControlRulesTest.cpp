// The control row's rules without a widget: loop lengths and slice grids turn into the
// designed words and list indices; the BPM field follows the project tempo exactly for the
// players whose rate follows it, holds 40-300 and takes edits only where the sample's tempo
// drives playback; a mode pill's turntable default follows the instrument; the tempo or the
// pitch field is marked as the rate's driver by the worked figures; and the value texts and
// the record-loop pill's dress come out as designed.
#include "services/strips/ControlRules.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

using controls::TempoFacts;

// Lengths are hundredths of a bar, so 150 is one and a half bars. Zero and negative numbers stand
// for the two lengths without a figure.
TEST(LoopLengthWords, LabelsShortFormsAndListIndices)
{
    struct Case {
        int hundredths;
        const char* label;
        const char* shortForm;
        int index;
    };
    // The list's order is 25, 50, 100, 200, 400, 800, All, Free. Only -1 itself is the All entry:
    // -5 borrows its words but has no index. Likewise 75 and 150 have words and no place in the
    // list.
    const Case cases[] = {
        {0, "Free", "FREE", 7},
        {-1, "All", "ALL", 6},
        {-5, "All", "ALL", -1},
        {25, "0.25 bar", "1/4", 0},
        {50, "0.50 bar", "1/2", 1},
        {75, "0.75 bar", "3/4", -1},
        {100, "1 bar", "1", 2},
        {150, "1.50 bar", "1.5", -1},
        {200, "2 bars", "2", 3},
        {300, "3 bars", "3", -1},
        {400, "4 bars", "4", 4},
        {800, "8 bars", "8", 5},
        {10, "0.10 bar", "0.1", -1},
    };
    // The streamed length names the failing row.
    for (const Case& c : cases) {
        EXPECT_EQ(loopLengthLabel(c.hundredths), c.label) << c.hundredths;
        EXPECT_EQ(loopLengthShort(c.hundredths), c.shortForm) << c.hundredths;
        EXPECT_EQ(loopLengthIndex(c.hundredths), c.index) << c.hundredths;
    }
}

// The unit is a thirty-second of a bar: 16 gives 16/32 = 1/2, and 1024 gives 1024/32 = 32 bars.
// Indices run from the coarsest grid to the finest, halving at each step, which puts 8 at 7 and 1
// at 10.
TEST(SliceGridWords, LabelsAndIndices)
{
    EXPECT_EQ(sliceGridLabel(16), "1/2");
    EXPECT_EQ(sliceGridLabel(1), "1/32");
    EXPECT_EQ(sliceGridLabel(0), "1/32") << "below 1 counts as 1";
    EXPECT_EQ(sliceGridLabel(32), "1 bar");
    EXPECT_EQ(sliceGridLabel(1024), "32 bars");
    EXPECT_EQ(sliceGridIndex(1024), 0);
    EXPECT_EQ(sliceGridIndex(8), 7);
    EXPECT_EQ(sliceGridIndex(1), 10);
    EXPECT_EQ(sliceGridIndex(48), -1) << "48 is no grid of the list: the list keeps its selection";
}

TEST(ControlTempo, WhoFollowsTheProjectTempoAndWhoWrites)
{
    struct Case {
        TempoFacts p;
        bool follows, inert, writes;
    };
    using namespace controls;
    // In these rows a field is inert exactly when an edit does not write. Following the project
    // tempo is a separate matter: the one-shot with its flags clear follows it and still takes
    // edits. The third flag alone stops that, and adding the first makes it follow again, now
    // inert. For a slice the second flag turns all three answers over.
    const Case cases[] = {
        {{kLoop, true, false, false}, false, false, true},
        {{kLoop, true, true, true}, false, false, true},
        {{kOneShot, false, false, false}, true, false, true},
        {{kOneShot, false, false, true}, false, false, true},
        {{kOneShot, true, false, true}, true, true, false},
        {{kSlice, false, false, false}, false, false, true},
        {{kSlice, false, true, false}, true, true, false},
        {{kSynth, false, false, false}, false, false, true},
        {{kKit, false, false, false}, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(followsProjectTempo(c.p), c.follows) << c.p.mode;
        EXPECT_EQ(bpmInert(c.p), c.inert) << c.p.mode;
        EXPECT_EQ(bpmEditWrites(c.p), c.writes) << c.p.mode;
    }
    // Both ends of the range are clamped, and a tempo inside it passes unchanged.
    EXPECT_FLOAT_EQ(bpmShown(10.0), 40.0f) << "a tempo below the range shows 40";
    EXPECT_FLOAT_EQ(bpmShown(500.0), 300.0f);
    EXPECT_FLOAT_EQ(bpmShown(128.0), 128.0f);
}

// The instrument outranks the flag passed last: 12 gives false against true, while 5 and 18 give
// true against false. Only -1 lets the flag through.
TEST(ControlTempo, TurntableDefaultFollowsTheInstrument)
{
    using namespace controls;
    EXPECT_FALSE(turntableDefault(kLoop, 12, true)) << "a keys loop time-stretches";
    EXPECT_TRUE(turntableDefault(kLoop, 5, false)) << "a hihat loop resamples";
    EXPECT_TRUE(turntableDefault(kLoop, 18, false));
    EXPECT_TRUE(turntableDefault(kLoop, -1, true)) << "no instrument keeps the flag";
    EXPECT_FALSE(turntableDefault(kLoop, -1, false));
    // Instrument 12 is the one that gave false for a loop, so the mode is seen to win over it.
    for (int mode : {kOneShot, kSlice})
        EXPECT_TRUE(turntableDefault(mode, 12, false)) << "every other mode resamples";
}

// The caption of the driving field is at full strength and the other at 0.38; when neither drives,
// both stand at 0.65.
TEST(ControlTempo, RateDriveMarksTheDrivingField)
{
    using namespace controls;
    const RateDrive loopUnshifted = rateDrive({kLoop, true, false, false}, 0.0f, 0.0f);
    EXPECT_TRUE(loopUnshifted.tempoDrives);
    EXPECT_FALSE(loopUnshifted.pitchDrives);
    EXPECT_FLOAT_EQ(loopUnshifted.bpmCaptionAlpha, 1.0f);
    EXPECT_FLOAT_EQ(loopUnshifted.pitchCaptionAlpha, 0.38f);

    // The same facts as above with only the last argument changed, so the swap comes from the
    // detune alone.
    const RateDrive detuned = rateDrive({kLoop, true, false, false}, 0.0f, 1.0f);
    EXPECT_FALSE(detuned.tempoDrives) << "one cent of detune moves the drive to the pitch";
    EXPECT_TRUE(detuned.pitchDrives);
    EXPECT_FLOAT_EQ(detuned.bpmCaptionAlpha, 0.38f);
    EXPECT_FLOAT_EQ(detuned.pitchCaptionAlpha, 1.0f);

    // With the first flag clear, even a shift of 2 does not make the pitch drive.
    const RateDrive stretched = rateDrive({kLoop, false, false, false}, 2.0f, 0.0f);
    EXPECT_FALSE(stretched.tempoDrives);
    EXPECT_FALSE(stretched.pitchDrives);
    EXPECT_FLOAT_EQ(stretched.bpmCaptionAlpha, 0.65f);
    EXPECT_FLOAT_EQ(stretched.pitchCaptionAlpha, 0.65f);

    EXPECT_TRUE(rateDrive({kKit, false, false, false}, 0.0f, 0.0f).inert);
    // Unlike the loop with the same flags, a one-shot gives the drive to the pitch even with no
    // shift.
    EXPECT_TRUE(rateDrive({kOneShot, true, false, false}, 0.0f, 0.0f).pitchDrives);
}

// The first argument picks the source: true reads the second argument, false the third.
TEST(ControlTexts, BpmOfTracksAndPlayers)
{
    using namespace controls;
    // Zero is a track without a tempo, shown as an en dash.
    EXPECT_EQ(bpmText(true, 0.0, 120.0f), juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")));
    // Rounded to two decimals this is 128.00, and a whole result drops its decimals; 127.5 keeps
    // both.
    EXPECT_EQ(bpmText(true, 127.996, 128.0f), "128");
    EXPECT_EQ(bpmText(true, 127.5, 128.0f), "127.50");
    EXPECT_EQ(bpmText(false, 0.0, 124.0f), "124.0");
    // 98.25 is exact in binary, so this is a true tie; rounding to even would give 98.2.
    EXPECT_EQ(bpmText(false, 0.0, 98.25f), "98.3") << "halves round away from zero";
    // The number for a track at zero is 120, although its text is a dash.
    EXPECT_FLOAT_EQ(trackBpmShown(0.0), 120.0f);
    EXPECT_FLOAT_EQ(trackBpmShown(400.0), 300.0f);
}

TEST(ControlTexts, KnobAndFieldTexts)
{
    using namespace controls;
    // Fractions are cut, not rounded, which also keeps 999.9 from reading as 1000ms just below the
    // change to seconds.
    EXPECT_EQ(msText(12.9f), "12ms");
    EXPECT_EQ(releaseText(999.9f), "999ms");
    EXPECT_EQ(releaseText(1500.0f), "1.5s");
    EXPECT_EQ(cutsText(50.7f), "50");
    EXPECT_EQ(pitchText(0.0f, true), "+0.00st");
    EXPECT_EQ(pitchText(-3.5f, true), "-3.50st");
    EXPECT_EQ(pitchText(1.5f, false), "1.50st");
    // The value rounds to zero first and then takes zero's plus sign.
    EXPECT_EQ(pitchText(-0.001f, true), "+0.00st") << "no minus zero";
}

TEST(ControlTexts, RecordLoopPillDress)
{
    using namespace controls;
    const RecLoopDress loop = recLoopDress(true, kLoop, true, false);
    EXPECT_EQ(loop.word, "LOOP");
    EXPECT_EQ(loop.colour, 0);
    EXPECT_TRUE(loop.lit);
    // The third argument is still true, yet the pill is unlit: away from LOOP the light follows
    // the fourth, as the OVR case confirms.
    const RecLoopDress rep = recLoopDress(false, kLoop, true, false);
    EXPECT_EQ(rep.word, "REP") << "unbound: the overdub option";
    EXPECT_EQ(rep.colour, 2);
    EXPECT_FALSE(rep.lit);
    const RecLoopDress ovr = recLoopDress(true, kSynth, false, true);
    EXPECT_EQ(ovr.word, "OVR");
    EXPECT_EQ(ovr.colour, 1);
    EXPECT_TRUE(ovr.lit);
    // The escaped bytes are UTF-8 for a small down-pointing triangle, so they need the explicit
    // UTF-8 pointer.
    EXPECT_EQ(modeListText(0, true), juce::String(juce::CharPointer_UTF8("TRACK \xe2\x96\xbe")));
    EXPECT_EQ(modeListText(4, false), juce::String(juce::CharPointer_UTF8("KIT \xe2\x96\xbe")));
}

} // namespace
} // namespace jorv::ui
