// The band groove's choice and texts: a top loop's groove is taken from a confidence of
// exactly 0.8 on, below it (or with no top loop) the sheet's swing stands with the reason in
// words; a groove's line reads its tempo ("tempo unknown" at 0, one decimal for a fractional
// tempo that rounds up to a whole number), where the tempo came from, swing, kick, density
// and confidence; and the fixed-point text rounds halves away from zero, decimal halves that
// binary cannot hold exactly included, and keeps a value that is not finite from reaching
// the integer conversion.
#include "services/ai/BandGroove.h"

#include "jorv/groove/GrooveLock.h"
#include "services/ai/tests/ProducerFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace jorv::ui {
namespace {

groove::Groove measured(double confidence)
{
    return ::jorv::test::measuredGroove(true, confidence);
}

TEST(BandGrooveTest, TheTopLoopLeadsOnlyWhenSureEnough)
{
    struct Case {
        std::optional<groove::Groove> top;
        std::string reason;
        bool takesTopLoop;
    };
    const Case cases[] = {
        {measured(0.8), "the top loop (Top 01.wav, sure 0.80)", true},
        {measured(0.87), "the top loop (Top 01.wav, sure 0.87)", true},
        {measured(0.79), "the sheet's swing 57 (the top loop's groove is not sure enough: 0.79)", false},
        {measured(std::numeric_limits<double>::quiet_NaN()),
            "the sheet's swing 57 (the top loop's groove is not sure enough: 0.00)", false},
        {std::nullopt, "the sheet's swing 57", false},
    };
    for (const Case& c : cases) {
        const bandgroove::Choice choice = bandgroove::choose(c.top, "Top 01.wav", 57);
        EXPECT_EQ(choice.reason, c.reason);
        if (c.takesTopLoop)
            EXPECT_EQ(choice.groove, *c.top);
        else
            EXPECT_EQ(choice.groove, groove::grooveFromSwing(57)) << c.reason;
    }
}

TEST(BandGrooveTest, Lines)
{
    EXPECT_EQ(bandgroove::line(measured(0.87)),
        "122 bpm (stated) \xc2\xb7 swing 8ths 54 16ths 58 \xc2\xb7 kick \xc2\xb7 9 hits a bar \xc2\xb7 sure 0.87");

    groove::Groove g = measured(0.5);
    g.bpm = 0.0;
    g.bpmFrom.clear();
    g.kick = false;
    g.swing16 = 57.5;
    g.density = 2.5;
    EXPECT_EQ(bandgroove::line(g),
        "tempo unknown \xc2\xb7 swing 8ths 54 16ths 58 \xc2\xb7 no kick \xc2\xb7 3 hits a bar \xc2\xb7 sure 0.50");

    const struct {
        double bpm;
        const char* starts;
    } tempi[] = {{121.96, "122.0 bpm \xc2\xb7"}, {120.0, "120 bpm \xc2\xb7"}, {97.25, "97.3 bpm \xc2\xb7"},
        {-3.0, "tempo unknown \xc2\xb7"}};
    for (const auto& t : tempi) {
        g.bpm = t.bpm;
        EXPECT_EQ(bandgroove::line(g).rfind(t.starts, 0), 0u) << t.bpm << ": " << bandgroove::line(g);
    }
}

TEST(BandGrooveTest, FixedPointText)
{
    const struct {
        double value;
        int places;
        const char* text;
    } cases[] = {
        {0.8, 2, "0.80"},
        {121.96, 1, "122.0"},
        {3.25, 1, "3.3"},
        {0.05, 2, "0.05"},
        {12.0, 1, "12.0"},
        {3.04, 1, "3.0"},
        {3.05, 1, "3.1"}, // a hair below the half in binary
        {2.675, 2, "2.68"},
        {0.004, 2, "0.00"},
        {-0.5, 1, "-0.5"},
        {-0.04, 1, "0.0"},
        {7.5, 0, "8"},
        {1e300, 1, "100000000000000.0"},
        {std::numeric_limits<double>::infinity(), 2, "0.00"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bandgroove::fixed(c.value, c.places), c.text) << c.value << " with " << c.places;
}

} // namespace
} // namespace jorv::ui
