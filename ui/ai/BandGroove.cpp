#include "ui/ai/BandGroove.h"

#include "jorv/groove/GrooveLock.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace jorv::ui::bandgroove {

std::string fixed(double value, int places)
{
    const double scale = std::pow(10.0, places);
    const auto n = static_cast<long long>(std::round(std::max(0.0, value) * scale));
    const auto whole = static_cast<long long>(scale);
    std::string text = std::to_string(n / whole);
    if (places > 0) {
        std::string fraction = std::to_string(n % whole);
        text += "."
            + std::string(
                static_cast<std::size_t>(places) - std::min(fraction.size(), static_cast<std::size_t>(places)), '0')
            + fraction;
    }
    return text;
}

Choice choose(const std::optional<groove::Groove>& topLoopGroove, const std::string& topLoopName, int sheetSwing)
{
    Choice choice;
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
    if (g.bpm > 0.0)
        out = fixed(g.bpm, g.bpm == std::floor(g.bpm) ? 0 : 1) + " bpm";
    else
        out = "tempo unknown";
    if (!g.bpmFrom.empty())
        out += " (" + g.bpmFrom + ")";
    out += " \xc2\xb7 swing 8ths " + std::to_string(std::lround(g.swing8)) + " 16ths "
        + std::to_string(std::lround(g.swing16));
    out += g.kick ? " \xc2\xb7 kick" : " \xc2\xb7 no kick";
    out += " \xc2\xb7 " + std::to_string(std::lround(g.density)) + " hits a bar";
    out += " \xc2\xb7 sure " + fixed(g.confidence, 2);
    return out;
}

} // namespace jorv::ui::bandgroove
