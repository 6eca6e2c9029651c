/*
 * Checks the synth's parameter table and the functions that read it. The first test walks all rows
 * for general rules, such as an id being its own row index; the next compares chosen rows and ids
 * with literal copies, so an accidental edit to a range or to the order shows up. Later tests run
 * values through normalise, turn knob travel into values and back, and tie the editor pages to the
 * table. The tests only read shared constants, so their order does not matter.
 */
#include "jorv/state/synth/SynthParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using namespace jorv::synth;

namespace {

bool isWhole(float v)
{
    return std::floor(v) == v;
}

} // namespace

TEST(SynthParams, EveryRowIsConsistent)
{
    const std::set<std::string_view> groups {
        "OSC1", "OSC2", "SUB", "NOISE", "FILTER", "ENV1", "ENV2", "PITCH", "LFO1", "LFO2", "VOICE", "FX", "MACRO"};
    std::set<std::string_view> keys;
    // An ASSERT, so a wrong row count ends the test at once. The default-patch test in
    // SynthPatchTest.cpp repeats the 78 in its line count, so adding a parameter means changing
    // both.
    ASSERT_EQ(kParams.size(), 78u);
    for (std::size_t i = 0; i < kParams.size(); ++i) {
        const ParamSpec& s = kParams[i];
        SCOPED_TRACE(std::string(s.key));
        // The tests index kParams and a patch's params array straight by id, so a row out of order
        // would give one parameter another's range.
        EXPECT_EQ(static_cast<std::size_t>(s.id), i);
        EXPECT_LT(s.min, s.max);
        EXPECT_GE(s.def, s.min);
        EXPECT_LE(s.def, s.max);
        // insert reports false in second when the key is already there. A key also has to lead
        // back to its own id, because patch text names parameters by key.
        EXPECT_TRUE(keys.insert(s.key).second) << "duplicate key";
        EXPECT_EQ(paramByKey(s.key), s.id);
        EXPECT_TRUE(groups.count(s.group));
        // Whole bounds keep rounding and clamping from conflicting: a value inside the range
        // cannot round to a step outside it.
        if (s.curve == Curve::Stepped) {
            EXPECT_TRUE(isWhole(s.min) && isWhole(s.max) && isWhole(s.def));
        }
        if (s.curve == Curve::Log) {
            EXPECT_GT(s.min, 0.0f) << "a log curve needs a positive minimum";
        }
        // The comparison is exact: a default must already be a legal value that normalise leaves
        // untouched, otherwise a fresh patch would change on its first trip through text.
        EXPECT_EQ(normalise(s.id, s.def), s.def);
    }
    EXPECT_EQ(paramByKey("macro9"), kNoParam);
    EXPECT_EQ(paramByKey("O1.SHAPE"), kNoParam);
}

TEST(SynthParams, SpotRowsMatchTheTable)
{
    const struct {
        P p;
        std::string_view key;
        float min, max, def;
        Curve curve;
        std::string_view group;
    } rows[] = {
        {O1Shape, "o1.shape", 0, 4, 0, Curve::Stepped, "OSC1"},
        {O1Pw, "o1.pw", 0.05f, 0.95f, 0.5f, Curve::Linear, "OSC1"},
        {O2Level, "o2.level", 0, 1, 0, Curve::Linear, "OSC2"},
        {SubOct, "sub.oct", 1, 2, 1, Curve::Stepped, "SUB"},
        {FltSlope, "flt.slope", 0, 1, 1, Curve::Stepped, "FILTER"},
        {FltCutoff, "flt.cutoff", 20, 20000, 20000, Curve::Log, "FILTER"},
        {FltReso, "flt.reso", 0, 1, 0.1f, Curve::Linear, "FILTER"},
        {AmpAtt, "amp.att", 0.3f, 10000, 1, Curve::Log, "ENV1"},
        {AmpRel, "amp.rel", 1, 10000, 30, Curve::Log, "ENV1"},
        {E2Dec, "e2.dec", 1, 10000, 400, Curve::Log, "ENV2"},
        {PeAmt, "pe.amt", -48, 48, 0, Curve::Linear, "PITCH"},
        {PeDec, "pe.dec", 1, 5000, 50, Curve::Log, "PITCH"},
        {L1Rate, "l1.rate", 0.05f, 50, 4, Curve::Log, "LFO1"},
        {L2Sync, "l2.sync", 0, 1, 1, Curve::Stepped, "LFO2"},
        {L2Div, "l2.div", 0, 12, 5, Curve::Stepped, "LFO2"},
        {VGlide, "v.glide", 0, 2000, 0, Curve::Square, "VOICE"},
        {VSlide, "v.slide", 0, 500, 0, Curve::Square, "VOICE"},
        {VLevel, "v.level", 0, 1, 0.8f, Curve::Linear, "VOICE"},
        {FxCrate, "fx.crate", 0.05f, 5, 0.6f, Curve::Log, "FX"},
        {Macro1, "macro1", 0, 1, 0, Curve::Linear, "MACRO"},
        {Macro8, "macro8", 0, 1, 0, Curve::Linear, "MACRO"},
    };
    for (const auto& r : rows) {
        const ParamSpec& s = spec(r.p);
        SCOPED_TRACE(std::string(r.key));
        EXPECT_EQ(s.key, r.key);
        EXPECT_EQ(s.min, r.min);
        EXPECT_EQ(s.max, r.max);
        EXPECT_EQ(s.def, r.def);
        EXPECT_EQ(s.curve, r.curve);
        EXPECT_EQ(s.group, r.group);
    }
    // Row 69 is the last before the macros; with 78 rows that leaves 70 to 77 for the eight
    // macros. Adding a parameter ahead of them moves these numbers.
    EXPECT_EQ(static_cast<int>(FxCdepth), 69);
    EXPECT_EQ(static_cast<int>(Macro1), 70);
}

TEST(SynthParams, NamedValuesAndDivisions)
{
    EXPECT_EQ(kOscShapes[4], "WT");
    EXPECT_EQ(kLfoShapes[4], "S&H");
    EXPECT_EQ(kBankNames[5], "GROWL");
    // Lengths in quarter-note beats, longest first: a quarter triplet is 2/3 of a beat and a
    // dotted eighth is 0.75, which is why index 6 is named 1/4T and index 7 is named 1/8 with a
    // dot.
    const double beats[] = {16, 8, 4, 2, 1.5, 1, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
    ASSERT_EQ(kLfoDivBeats.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_DOUBLE_EQ(kLfoDivBeats[i], beats[i]) << i;
    EXPECT_EQ(kLfoDivNames[6], "1/4T");
    EXPECT_EQ(kLfoDivNames[7], "1/8.");
    // Every stepped parameter with names has one name per value.
    for (const ParamSpec& s : kParams) {
        const auto names = valueNames(s.id);
        if (!names.empty()) {
            EXPECT_EQ(s.curve, Curve::Stepped) << s.key;
            EXPECT_EQ(names.size(), static_cast<std::size_t>(s.max - s.min + 1)) << s.key;
        }
    }
    // Names are indexed from the parameter's minimum, not from zero: sub.oct runs from 1 to 2, so
    // index 1 names the value 2.
    EXPECT_EQ(valueNames(SubOct)[1], "-2 OCT");
    EXPECT_EQ(valueNames(FltSlope)[0], "12 dB");
    EXPECT_TRUE(valueNames(VLegato).empty());
}

TEST(SynthParams, NormaliseClampsRoundsAndReplacesNonFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Infinities are not clamped to the nearer end: both give amp.dec its default of 300, while a
    // finite 1e9 for flt.cutoff does stop at the maximum.
    const struct {
        P p;
        float in, out;
    } cases[] = {
        {O1Semi, 2.5f, 3.0f}, // halves away from zero
        {O1Semi, -2.5f, -3.0f},
        {O1Semi, 2.49f, 2.0f},
        {O1Oct, -7.0f, -3.0f},
        {O1Unison, 3.5f, 4.0f},
        {FltCutoff, 1e9f, 20000.0f},
        {FltCutoff, -5.0f, 20.0f},
        {FltCutoff, nan, 20000.0f}, // not finite: the default
        {AmpDec, inf, 300.0f},
        {AmpDec, -inf, 300.0f},
        {O1Pw, 0.01f, 0.05f},
        {FltEnv, -0.25f, -0.25f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalise(c.p, c.in), c.out) << spec(c.p).key << " " << c.in;
}

TEST(SynthParams, KnobTravelFollowsTheCurve)
{
    EXPECT_NEAR(valueAtTravel(FltCutoff, 0.5f), std::sqrt(20.0f * 20000.0f), 0.05f); // log: geometric middle
    EXPECT_FLOAT_EQ(valueAtTravel(VGlide, 0.5f), 500.0f); // square: a quarter of the range
    EXPECT_FLOAT_EQ(valueAtTravel(FltEnv, 0.75f), 0.5f); // linear
    // 0.49 of the range 0 to 12 is 5.88, which rounds to 6.
    EXPECT_EQ(valueAtTravel(L2Div, 0.49f), 6.0f); // stepped: linear, rounded
    EXPECT_EQ(valueAtTravel(FltCutoff, 0.0f), 20.0f);
    EXPECT_EQ(valueAtTravel(FltCutoff, 2.0f), 20000.0f);
    // Stepped parameters are left out because rounding loses the position: l2.div at 0.49 becomes
    // 6, which sits at 0.5.
    for (P p : {FltCutoff, VGlide, FltEnv, AmpAtt, L1Rate})
        for (float x : {0.0f, 0.1f, 0.37f, 0.8f, 1.0f})
            EXPECT_NEAR(travelOf(p, valueAtTravel(p, x)), x, 1e-4f) << spec(p).key << " " << x;
}

TEST(SynthParams, EditorPagesReferenceTheTable)
{
    ASSERT_EQ(kPages.size(), 4u);
    EXPECT_EQ(kPages[0].word, "OSC");
    EXPECT_EQ(kPages[3].word, "MOD");
    const PageKnob& morph = kPages[0].cards[0].knobs[0];
    EXPECT_EQ(morph.param, O1Pos);
    EXPECT_EQ(morph.alt, O1Pw);
    EXPECT_EQ(morph.sw, O1Shape);
    EXPECT_EQ(morph.mode, 1);
    const PageKnob& rate = kPages[3].cards[1].knobs[0];
    EXPECT_EQ(rate.param, L2Rate);
    EXPECT_EQ(rate.alt, L2Div);
    EXPECT_EQ(rate.sw, L2Sync);
    EXPECT_EQ(rate.mode, 2);
    EXPECT_EQ(kPages[3].cards[0].knobs[3].mode, 3);
    EXPECT_EQ(kPages[3].cards[0].knobs[3].sw, kNoParam);
    EXPECT_EQ(kPages[2].cards[1].selects[1].param, O1Reset);
    EXPECT_EQ(kPages[2].cards[1].selects[1].kind, 1);
    EXPECT_EQ(kPages[1].cards[1].selects[0].param, kNoParam);

    // The parameters not on any page are exactly those reached through text and macros.
    std::set<int> shown;
    for (const Page& page : kPages)
        for (const PageCard& card : page.cards) {
            for (const PageSelect& s : card.selects) {
                if (s.param != kNoParam)
                    shown.insert(s.param);
                if (s.kind == 2) // the shape list also picks the bank
                    shown.insert(s.param == O1Shape ? O1Bank : O2Bank);
            }
            for (const PageKnob& k : card.knobs) {
                shown.insert(k.param);
                if (k.alt != kNoParam)
                    shown.insert(k.alt);
            }
        }
    const std::set<int> hidden {O1Semi, O1Fine, O1Spread, O2Semi, O2Fine, O2Spread, O2Reset, SubOct, SubShape, E2Att,
        E2Dec, E2Sus, E2Rel, E2Wt, L2Pitch, VSlide, VLevel, VVel, FxCrate, FxCdepth};
    // Both counts are 0 or 1, so unequal counts mean a parameter is either on a page or in hidden,
    // but not in both and not in neither. A new parameter therefore has to be added to one of
    // them. Macros start at kFirstMacro and are outside this rule.
    for (int p = 0; p < kFirstMacro; ++p)
        EXPECT_NE(shown.count(p), hidden.count(p)) << kParams[static_cast<std::size_t>(p)].key;
}
