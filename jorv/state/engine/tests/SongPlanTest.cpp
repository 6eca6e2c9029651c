/*
 * Pins down the text form of a song plan, steps written as column:bars:section:variant with the
 * last two optional, and the index arithmetic used to walk through its steps. Tables fix what
 * reading accepts, drops or limits and what writing puts out. Two randomised tests then check that
 * text and plan settle: once a plan has been written, reading and writing it again changes
 * nothing. The last tests take small plans and ask for the next step, the bar within a step and
 * the step that names a column, with indices outside the plan as well.
 */
#include "jorv/state/engine/SongPlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using jorv::formatSongPlan;
using jorv::parseSongPlan;
using jorv::SongPlan;
using jorv::SongStep;

namespace {

// A section of -1 stands for none, which is also what reading gives for a missing or unreadable
// section.
SongStep step(std::int32_t col, std::int32_t bars, std::int32_t section = -1, bool variant = false)
{
    return SongStep {col, bars, section, variant};
}

SongPlan plan(std::vector<SongStep> steps)
{
    return SongPlan {std::move(steps)};
}

} // namespace

// Column and bars are required: if either is missing, signed, not all digits or longer than nine
// digits, the whole token is dropped. A bad section costs only the section, and a variant counts
// only when its field is exactly "1". Fields after the fourth are ignored.
TEST(SongPlanText, ReadsEachTokenAsTheReadingRulesSay)
{
    struct Case {
        const char* text;
        std::vector<SongStep> steps;
    };
    // Bars are limited only after they have been read as a number: 500 becomes 128 and 0 becomes
    // 1, but the ten digits of 1234567890 drop the step. Nine digits always fit 32 bits. A comma
    // does not part tokens, so "1:4,2:4" is one token whose bars field is "4,2". A bad token does
    // not stop the reading: the line with "bogus" still gives three steps.
    const Case cases[] = {
        {"0:8 2:16 3:8", {step(0, 8), step(2, 16), step(3, 8)}},
        {"4:0", {step(4, 1)}},
        {"4:500", {step(4, 128)}},
        {"4:128 4:129", {step(4, 128), step(4, 128)}},
        {"-1:8", {}},
        {":8", {}},
        {"x:8", {}},
        {"4", {}},
        {"4:", {}},
        {"4:x", {}},
        {"+4:8", {}},
        {"4:-8", {}},
        {"4:8x", {}},
        {"1234567890:8", {}},
        {"123456789:8", {step(123456789, 8)}},
        {"4:1234567890", {}},
        {"007:0008", {step(7, 8)}},
        {"2:8:x:1", {step(2, 8, -1, true)}},
        {"2:8:3:10", {step(2, 8, 3)}},
        {"2:8:3:", {step(2, 8, 3)}},
        {"2:8:3:1:7", {step(2, 8, 3, true)}},
        {"2:8:3:1:", {step(2, 8, 3, true)}},
        {"2:8:", {step(2, 8)}},
        {"2:8::", {step(2, 8)}},
        {"2:8::1", {step(2, 8, -1, true)}},
        {"2:8:1234567890:1", {step(2, 8, -1, true)}},
        {"2:8:999999999", {step(2, 8, 999999999)}},
        {"2:8:-3", {step(2, 8)}},
        {"2:8:5:01", {step(2, 8, 5)}},
        {"1:4\t2:4\r\n3:4", {step(1, 4), step(2, 4), step(3, 4)}},
        {"  1:4    2:4  \n", {step(1, 4), step(2, 4)}},
        {"1:4,2:4", {}},
        {"1:4\v2:4", {}}, // a control character other than the four separators belongs to its token
        {"1:4\f", {}},
        {"", {}},
        {" \t\r\n", {}},
        {"5:4 bogus 6:2:1 :: 7:3::1", {step(5, 4), step(6, 2, 1), step(7, 3, -1, true)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSongPlan(c.text), plan(c.steps)) << '"' << c.text << '"';
}

// A variant without a section needs the empty field, as in "3:8::1", or the 1 would be read as the
// section. Any negative section is written as none and bars are limited to 1..128, but the column
// is written as it stands, even -2, which reading would drop.
TEST(SongPlanText, WritesTheFourShapesAndLimitsBars)
{
    struct Case {
        SongPlan plan;
        const char* text;
    };
    const Case cases[] = {
        {plan({}), ""},
        {plan({step(3, 8)}), "3:8"},
        {plan({step(3, 8, 2)}), "3:8:2"},
        {plan({step(3, 8, 2, true)}), "3:8:2:1"},
        {plan({step(3, 8, -1, true)}), "3:8::1"},
        {plan({step(3, 8, -7, true)}), "3:8::1"},
        {plan({step(3, 8, -7)}), "3:8"},
        {plan({step(3, 0)}), "3:1"},
        {plan({step(3, -40)}), "3:1"},
        {plan({step(3, 500)}), "3:128"},
        {plan({step(-2, 8)}), "-2:8"},
        {plan({step(0, 8), step(2, 16), step(3, 8)}), "0:8 2:16 3:8"},
        {plan({step(1, 4, 0), step(0, 2, 5, true)}), "1:4:0 0:2:5:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatSongPlan(c.plan), c.text);
}

TEST(SongPlanText, ThePartExamplesSurviveWritingAndReading)
{
    // These texts are already in the form that writing produces, so they must come back character
    // for character.
    for (const char* text : {"0:8 2:16 3:8", "3:8", "3:8:2", "3:8:2:1", "3:8::1", "1:8 3:4 0:8"}) {
        const SongPlan read = parseSongPlan(text);
        EXPECT_EQ(formatSongPlan(read), text);
        EXPECT_EQ(parseSongPlan(formatSongPlan(read)), read);
    }
    // Text in another form is normalised: an unreadable section becomes an empty field, bars are
    // brought into range and a step with a signed column disappears.
    EXPECT_EQ(formatSongPlan(parseSongPlan("2:8:x:1")), "2:8::1");
    EXPECT_EQ(formatSongPlan(parseSongPlan("4:0 4:500 -1:8")), "4:1 4:128");
}

// Plans as the program can hold them (columns without a sign, any bar count, any section)
// come back from their text exactly as the text says, and the text is a fixed point.
TEST(SongPlanText, GeneratedPlansSurviveFormatParseFormat)
{
    // The fixed seed lets a failing round be repeated.
    std::mt19937 rng(20240611u);
    const auto pick
        = [&](std::int32_t lo, std::int32_t hi) { return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng); };
    const std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
    const std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
    for (int round = 0; round < 3000; ++round) {
        SongPlan p;
        const int n = pick(0, 12);
        for (int i = 0; i < n; ++i) {
            SongStep s;
            // Columns stop at 999999999, the largest that reading accepts. A longer or negative
            // one would lose its step on the way back and upset the step-by-step comparison below.
            switch (pick(0, 3)) {
            case 0:
                s.col = pick(0, 7);
                break;
            case 1:
                s.col = pick(0, 999);
                break;
            case 2:
                s.col = 999999999;
                break;
            default:
                s.col = pick(0, 999999999);
                break;
            }
            // Bars fall inside, below and above 1..128 and on both 32-bit extremes, so the
            // limiting itself must not overflow.
            switch (pick(0, 4)) {
            case 0:
                s.bars = pick(1, 128);
                break;
            case 1:
                s.bars = pick(-1000, 0);
                break;
            case 2:
                s.bars = pick(129, 100000);
                break;
            case 3:
                s.bars = pick(0, 1) != 0 ? int32Max : int32Min;
                break;
            default:
                s.bars = 8;
                break;
            }
            switch (pick(0, 3)) {
            case 0:
                s.section = -1;
                break;
            case 1:
                s.section = pick(0, 5);
                break;
            case 2:
                s.section = pick(int32Min, -2);
                break;
            default:
                s.section = pick(0, 999999999);
                break;
            }
            s.variant = pick(0, 1) != 0;
            p.steps.push_back(s);
        }

        const std::string text = formatSongPlan(p);
        const SongPlan read = parseSongPlan(text);
        ASSERT_EQ(formatSongPlan(read), text) << text;
        // Fatal, because the loop below indexes both lists with the same `i`.
        ASSERT_EQ(read.steps.size(), p.steps.size()) << text;
        for (std::size_t i = 0; i < p.steps.size(); ++i) {
            const SongStep& want = p.steps[i];
            const SongStep& got = read.steps[i];
            // The original is compared after the losses that writing makes: a step with -40 bars
            // and section -7 must come back with 1 bar and section -1, its column and variant
            // unchanged.
            EXPECT_EQ(got.col, want.col);
            EXPECT_EQ(got.bars, std::clamp(want.bars, 1, 128));
            EXPECT_EQ(got.section, want.section >= 0 ? want.section : -1);
            EXPECT_EQ(got.variant, want.variant);
        }
    }
}

// Whatever text a project holds, reading it and writing it gives a text that reads back to
// the same plan.
TEST(SongPlanText, AnyTextReadsToAPlanWhoseTextIsStable)
{
    std::mt19937 rng(7u);
    // Colons and spaces are repeated so that random picks form tokens with several fields more
    // often; the sign, letter, comma and vertical tab spoil some of them.
    const std::string alphabet = "0123456789::::    \t\r\n-+x,1\v";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < n; ++i)
            text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        const SongPlan read = parseSongPlan(text);
        // Holds for any plan that comes from text, however broken: no negative column, bars within
        // 1..128 and no section below -1.
        for (const SongStep& s : read.steps) {
            EXPECT_GE(s.col, 0);
            EXPECT_GE(s.bars, 1);
            EXPECT_LE(s.bars, 128);
            EXPECT_GE(s.section, -1);
        }
        const std::string written = formatSongPlan(read);
        EXPECT_EQ(parseSongPlan(written), read) << '"' << text << '"';
    }
}

// An index outside the plan, on either side, leads to step 0, so -1 can be passed to get the first
// step. The largest int is tried because adding one to it before the range check would overflow.
TEST(SongPlanSteps, NextStepWrapsAndAnEmptyPlanHasNone)
{
    const SongPlan three = parseSongPlan("0:8 1:8 2:8");
    EXPECT_EQ(jorv::songNextStep(three, 0), 1);
    EXPECT_EQ(jorv::songNextStep(three, 1), 2);
    EXPECT_EQ(jorv::songNextStep(three, 2), 0);
    EXPECT_EQ(jorv::songNextStep(three, -1), 0);
    EXPECT_EQ(jorv::songNextStep(three, std::numeric_limits<int>::min()), 0);
    EXPECT_EQ(jorv::songNextStep(three, 3), 0);
    EXPECT_EQ(jorv::songNextStep(three, std::numeric_limits<int>::max()), 0);
    EXPECT_EQ(jorv::songNextStep(SongPlan {}, 0), -1);
    EXPECT_EQ(jorv::songNextStep(SongPlan {}, -1), -1);
}

TEST(SongPlanSteps, BarInStepIsAFloorModulo)
{
    const SongPlan p = plan({step(0, 4), step(1, 1), step(2, 8)});
    const int expected[] = {0, 1, 2, 3, 0, 1, 2, 3};
    for (int bar = 0; bar < 8; ++bar)
        EXPECT_EQ(jorv::songBarInStep(p, 0, bar), expected[bar]) << bar;
    // C++ gives -1 % 4 as -1; the floor modulo gives 3, so bars before zero count on in the same
    // cycle: -4 is bar 0 and -5 is bar 3 again.
    EXPECT_EQ(jorv::songBarInStep(p, 0, -1), 3);
    EXPECT_EQ(jorv::songBarInStep(p, 0, -4), 0);
    EXPECT_EQ(jorv::songBarInStep(p, 0, -5), 3);
    // The smallest 64-bit value, minus 2 to the 63rd, is a multiple of 4 and gives 0; the largest
    // is one short of a multiple and gives 3.
    EXPECT_EQ(jorv::songBarInStep(p, 0, std::numeric_limits<std::int64_t>::min()), 0);
    EXPECT_EQ(jorv::songBarInStep(p, 0, std::numeric_limits<std::int64_t>::max()), 3);
    EXPECT_EQ(jorv::songBarInStep(p, 1, 12345), 0) << "a one-bar step is always in its bar 0";
    EXPECT_EQ(jorv::songBarInStep(p, 2, 13), 5);
    EXPECT_EQ(jorv::songBarInStep(p, 3, 5), 0) << "not a step of the plan";
    EXPECT_EQ(jorv::songBarInStep(p, -1, 5), 0);

    // A step whose length was set directly below 1 counts as one bar long.
    const SongPlan odd = plan({step(0, 0), step(1, -6)});
    // Reading text never yields such lengths, hence the plan built by hand. A modulo by the stored
    // 0 would be undefined.
    EXPECT_EQ(jorv::songBarInStep(odd, 0, 7), 0);
    EXPECT_EQ(jorv::songBarInStep(odd, 1, -7), 0);
}

// The search begins one step after the given one and looks at the given step last. In columns 0,
// 1, 0, looking for 0 after step 0 passes step 1 and finds step 2; after step 2 it wraps to step
// 0. A column that no step names gives -1.
TEST(SongPlanSteps, StepNamingSearchesCyclicallyAfterTheGivenStep)
{
    const SongPlan p = parseSongPlan("0:8 1:8 0:4");
    EXPECT_EQ(jorv::songStepNaming(p, 0, -1), 0);
    EXPECT_EQ(jorv::songStepNaming(p, 0, 0), 2);
    EXPECT_EQ(jorv::songStepNaming(p, 0, 2), 0) << "wraps";
    EXPECT_EQ(jorv::songStepNaming(p, 1, 1), 1) << "the cycle ends on the step it started after";
    EXPECT_EQ(jorv::songStepNaming(p, 1, 2), 1);
    EXPECT_EQ(jorv::songStepNaming(p, 5, -1), -1);
    EXPECT_EQ(jorv::songStepNaming(p, 5, 1), -1);
    EXPECT_EQ(jorv::songStepNaming(p, 0, 3), 0) << "an index beyond the plan searches from 0";
    EXPECT_EQ(jorv::songStepNaming(p, 0, -7), 0);
    EXPECT_EQ(jorv::songStepNaming(SongPlan {}, 0, -1), -1);
}
