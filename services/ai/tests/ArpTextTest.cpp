// An arpeggio's shape as its line of text: written with every field in order (shares in
// thousandths, "-" for no steps, at most sixteen steps) and read back to the same shape; a
// line of another version reads as no shape; each field is held to its range, bad tokens
// leave the default or the earlier value, and numbers of twenty digits (as a damaged project
// file may hold) saturate and are clamped, or, for the seed, are passed over, without throwing.
#include "services/ai/ArpText.h"

#include <gtest/gtest.h>

#include <string>

namespace jorv::ui::arptext {
namespace {

using harmony::arp::Shape;

// A shape holding the steps, its other fields as given.
Shape withSteps(std::initializer_list<int> steps, Shape s = {})
{
    s.steps = {};
    s.stepCount = 0;
    for (const int step : steps)
        s.steps[static_cast<std::size_t>(s.stepCount++)] = static_cast<std::int8_t>(step);
    return s;
}

Shape read(const std::string& text)
{
    const auto shape = fromText(text);
    EXPECT_TRUE(shape) << text;
    return shape.value_or(Shape {});
}

TEST(ArpTextTest, WritesTheLineAndReadsItBack)
{
    const Shape s = withSteps({0, 2, 4},
        {.rate = 1, .order = 0, .octaves = 2, .gate = 0.5f, .colour = 0.1f, .passing = 0.25f, .bars = 2, .seed = 7});
    const std::string line = toText(s);
    EXPECT_EQ(line, "v1 rate=1 order=0 steps=0,2,4 octaves=2 gate=500 colour=100 passing=250 feel=0 bars=2 seed=7");
    EXPECT_EQ(read(line), s);

    const Shape other = withSteps({-1, 23, 5},
        {.rate = 2,
            .order = 3,
            .octaves = 3,
            .gate = 0.05f,
            .colour = 1.0f,
            .passing = 0.0f,
            .broken = true,
            .bars = 8,
            .seed = 18446744073709551615u});
    EXPECT_EQ(read(toText(other)), other);

    const Shape none;
    EXPECT_NE(toText(none).find(" steps=- "), std::string::npos);
    EXPECT_EQ(read(toText(none)), none);
}

TEST(ArpTextTest, WritingRoundsSharesAndKeepsSixteenSteps)
{
    Shape s;
    s.gate = 0.0005f; // just above half a thousandth: rounds up
    s.colour = 0.12345f;
    s.passing = -0.0015f; // halves away from zero
    s.stepCount = 20;
    for (std::size_t i = 0; i < s.steps.size(); ++i)
        s.steps[i] = static_cast<std::int8_t>(i);
    const std::string line = toText(s);
    EXPECT_NE(line.find(" gate=1 colour=123 passing=-2 "), std::string::npos) << line;
    EXPECT_NE(line.find(" steps=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15 "), std::string::npos) << line;
}

TEST(ArpTextTest, OnlyVersionOneLinesAreShapes)
{
    for (const char* text : {"", "   ", "v2 rate=1", "V1 rate=1", "v1rate=1", "rate=1 v1", "v10"})
        EXPECT_FALSE(fromText(text)) << text;
    // The defaults, written out: the shape's own defaults must not drift from the line's.
    const Shape defaults {.rate = 1,
        .order = 0,
        .stepCount = 0,
        .octaves = 1,
        .gate = 0.5f,
        .colour = 0.0f,
        .passing = 0.25f,
        .broken = false,
        .bars = 1,
        .seed = 0};
    EXPECT_EQ(read("v1"), defaults);
    EXPECT_EQ(read("\tv1\r\n"), defaults);
}

TEST(ArpTextTest, FieldsAreHeldToTheirRanges)
{
    const auto field = [](const char* text) { return read(std::string("v1 ") + text); };
    EXPECT_EQ(field("gate=10").gate, 0.05f);
    EXPECT_EQ(field("gate=2000").gate, 1.0f);
    EXPECT_EQ(field("colour=-5").colour, 0.0f);
    EXPECT_EQ(field("passing=1001").passing, 1.0f);
    EXPECT_EQ(field("rate=5").rate, 2);
    EXPECT_EQ(field("rate=-1").rate, 0);
    EXPECT_EQ(field("order=9").order, 3);
    EXPECT_EQ(field("octaves=0").octaves, 1);
    EXPECT_EQ(field("octaves=4").octaves, 3);
    EXPECT_TRUE(field("feel=3").broken);
    EXPECT_FALSE(field("feel=-3").broken);
    struct Bars {
        const char* text;
        int bars;
    };
    for (const Bars& b : {Bars {"bars=0", 1}, Bars {"bars=2", 2}, Bars {"bars=3", 4}, Bars {"bars=5", 4},
             Bars {"bars=6", 8}, Bars {"bars=7", 8}, Bars {"bars=-4", 1}})
        EXPECT_EQ(field(b.text).bars, b.bars) << b.text;
}

TEST(ArpTextTest, BadTokensLeaveWhatWasThere)
{
    struct Case {
        const char* text;
        int rate;
    };
    const Case cases[] = {
        {"v1 rate=1.5", 1}, {"v1 rate=", 1}, {"v1 rate", 1}, {"v1 rate=+2", 1}, {"v1 rate=2x", 1},
        {"v1 rate=0 rate=x", 0}, // an earlier value stays
        {"v1 rate=0 rate=2", 2}, // a later one overrides
        {"v1 tempo=2 =2 rate==2", 1}, {"v1 rate=000000000000000000002", 1}, // 21 characters
        {"v1 rate=00000000000000000002", 2}, // 20 characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.text).rate, c.rate) << c.text;
}

TEST(ArpTextTest, StepsLists)
{
    EXPECT_EQ(read("v1 steps=1,x,30,-4"), withSteps({1, 23, -1}));
    EXPECT_EQ(read("v1 steps=-"), Shape {});
    EXPECT_EQ(read("v1 steps=0,1 steps=-"), Shape {}) << "a later steps replaces the list";
    EXPECT_EQ(read("v1 steps=2,,3,"), withSteps({2, 3}));
    EXPECT_EQ(read("v1 steps="), Shape {});
    EXPECT_EQ(read("v1 steps=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19"),
        withSteps({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(read("v1 steps=x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,5"), withSteps({5})) << "a bad step holds no place";
}

TEST(ArpTextTest, TwentyDigitFieldsSaturate)
{
    const std::string big = "99999999999999999999"; // 20 digits, beyond 64 bits
    const Shape s = read("v1 rate=" + big + " octaves=-" + std::string(19, '9') + " gate=" + big + " bars=" + big
        + " steps=" + big + ",-" + std::string(19, '9') + " colour=" + big);
    EXPECT_EQ(s, withSteps({23, -1}, {.rate = 2, .octaves = 1, .gate = 1.0f, .colour = 1.0f, .bars = 8}));

    EXPECT_EQ(read("v1 seed=18446744073709551615").seed, 18446744073709551615u);
    EXPECT_EQ(read("v1 seed=5 seed=18446744073709551616").seed, 5u) << "a seed that does not fit is passed over";
    EXPECT_EQ(read("v1 seed=-1").seed, 0u);
    EXPECT_EQ(read("v1 seed=0000000000000000000000042").seed, 42u);
    EXPECT_EQ(read("v1 seed=" + std::string(400, '9')).seed, 0u);
}

} // namespace
} // namespace jorv::ui::arptext
