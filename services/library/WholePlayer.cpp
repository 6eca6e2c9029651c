/*
 * Builds the one-line summary of a player from its saved state alone. The play mode picks the
 * label, which is shortened by characters rather than bytes, and the tempo, effect count and
 * length are then appended in that order. The helpers hold no state.
 */
#include "services/library/WholePlayer.h"

#include "services/library/SampleMatch.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace jorv::ui::wholeplayer {

namespace {

constexpr const char* kDot = " \xc2\xb7 ";
constexpr const char* kEllipsis = "\xe2\x80\xa6";

// Code points of a UTF-8 text, as the offsets where each starts.
std::vector<std::size_t> wpCharStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < text.size(); ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xc0) != 0x80)
            starts.push_back(k);
    return starts;
}

// The last dot is cut only when it is not the first character: "/a/kick.v2.wav" gives "kick.v2",
// while ".wav" stays whole.
std::string wpStem(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// Within a millionth of a whole number no decimals are shown: 4.0 gives "4" and 2.5 gives "2.50".
// `to_chars` ignores the locale, so the decimal mark stays a point.
std::string wpNumber(double value)
{
    char buffer[48];
    const double whole = std::nearbyint(value);
    std::to_chars_result r {};
    if (std::fabs(value - whole) <= 1e-6)
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(whole));
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, r.ptr);
}

} // namespace

std::string detailLine(const SessionData::Player& player)
{
    const int mode = player.playMode;
    std::string label;
    if (mode == 4)
        label = player.kit.name.empty() ? std::string("NEW KIT") : player.kit.name;
    else if (mode == 3)
        label = std::string(player.synth.name.data(), ::strnlen(player.synth.name.data(), player.synth.name.size()));
    else if (!player.samplePath.empty())
        label = wpStem(player.samplePath);
    // `starts[21]` is the byte where the 22nd character begins, so the cut keeps 21 and splits no
    // UTF-8 sequence. A label of 22 stays whole.
    if (const auto starts = wpCharStarts(label); starts.size() >= 23)
        label = label.substr(0, starts[21]) + kEllipsis;

    std::string line = label;
    if (mode >= 0 && mode <= 2 && !player.samplePath.empty()) {
        // Rounded half away from zero, as shown values are.
        const double bpm
            = std::isfinite(player.sampleBpm) ? static_cast<double>(samplematch::roundHalfAway(player.sampleBpm)) : 0.0;
        line += kDot + wpNumber(bpm) + " BPM";
    }
    int effects = 0;
    for (const auto& slot : player.fx)
        effects += slot.kind != 0 ? 1 : 0;
    line += kDot + std::string("FX ") + std::to_string(effects);

    // Negative means no length is known. A set sequence length wins over the notes, and the notes
    // over the loop length.
    double bars = -1.0;
    if (player.seqLengthBarsX100 > 0) {
        bars = player.seqLengthBarsX100 / 100.0;
    } else if (!player.notes.empty()) {
        double end = 0.0;
        for (const auto& n : player.notes)
            end = std::max(end, n.start + n.len);
        end -= 1e-9;
        // Notes ending at beat 9 need 4 bars (16 beats); past beat 64 the answer stays 32.
        bars = 32.0;
        for (const double b : {1.0, 2.0, 4.0, 8.0, 16.0})
            if (end <= 4.0 * b) {
                bars = b;
                break;
            }
    } else if (player.loopLengthBarsX100 >= 1) {
        bars = player.loopLengthBarsX100 / 100.0;
    }
    if (bars >= 0.0)
        line += kDot + wpNumber(bars) + (std::fabs(bars - 1.0) <= 1e-6 ? " bar" : " bars");
    return line;
}

} // namespace jorv::ui::wholeplayer
