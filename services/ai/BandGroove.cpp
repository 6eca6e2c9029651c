/*
 * Picks the groove a build follows, with a reason in words, and renders grooves as text. `choose`
 * and `line` both print their decimals through `fixed`, which works on a scaled whole number.
 */
#include "services/ai/BandGroove.h"

#include "jorv/groove/GrooveLock.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace jorv::ui::bandgroove {

std::string fixed(double value, int places)
{
    places = std::clamp(places, 0, 9);
    long long whole = 1;
    for (int i = 0; i < places; ++i)
        whole *= 10;
    double scaled = std::isfinite(value) ? value * static_cast<double>(whole) : 0.0;
    // A half written in decimal (3.05, 2.675) is often a hair below the half in binary: it
    // still rounds away from zero.
    scaled += scaled * 1e-12;
    // The clamp keeps llround in range, so with 9 places the value is held at one million.
    const long long n = std::llround(std::clamp(scaled, -1e15, 1e15));
    const long long magnitude = n < 0 ? -n : n;
    // The sign comes from `n`, because the whole part of -0.5 is 0 and would lose it; a value that
    // rounds to zero gets no minus.
    std::string text = (n < 0 ? "-" : "") + std::to_string(magnitude / whole);
    if (places > 0) {
        const std::string fraction = std::to_string(magnitude % whole);
        // Pads with leading zeros: 3.05 at two places is 305, whose remainder 5 becomes "05".
        text += "." + std::string(static_cast<std::size_t>(places) - fraction.size(), '0') + fraction;
    }
    return text;
}

Choice choose(const std::optional<groove::Groove>& topLoopGroove, const std::string& topLoopName, int sheetSwing)
{
    Choice choice;
    // The limit itself counts as sure, and a NaN confidence fails the test and falls through to
    // the swing.
    if (topLoopGroove && topLoopGroove->confidence >= kSureEnough) {
        choice.groove = *topLoopGroove;
        choice.reason = "the top loop (" + topLoopName + ", sure " + fixed(topLoopGroove->confidence, 2) + ")";
        return choice;
    }
    choice.groove = groove::grooveFromSwing(sheetSwing);
    choice.reason = "the sheet's swing " + std::to_string(sheetSwing);
    if (topLoopGroove)
        choice.reason += " (the top loop's groove is not sure enough: " + fixed(topLoopGroove->confidence, 2) + ")";
    return choice;
}

std::string line(const groove::Groove& g)
{
    std::string out;
    // A whole tempo prints without decimals: 122 gives "122 bpm", 122.5 gives "122.5 bpm".
    if (g.bpm > 0.0)
        out = fixed(g.bpm, g.bpm == std::floor(g.bpm) ? 0 : 1) + " bpm";
    else
        out = "tempo unknown";
    if (!g.bpmFrom.empty())
        out += " (" + g.bpmFrom + ")";
    // The escapes are the UTF-8 bytes of a middle dot; the space after them also ends the hex
    // escape.
    out += " \xc2\xb7 swing 8ths " + fixed(g.swing8, 0) + " 16ths " + fixed(g.swing16, 0);
    out += g.kick ? " \xc2\xb7 kick" : " \xc2\xb7 no kick";
    out += " \xc2\xb7 " + fixed(g.density, 0) + " hits a bar";
    out += " \xc2\xb7 sure " + fixed(g.confidence, 2);
    return out;
}

} // namespace jorv::ui::bandgroove
