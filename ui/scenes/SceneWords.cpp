/*
 * Builds the short texts that name cells, tempi and players. Each function works only from its
 * arguments and constant tables and returns a new string, so there is no shared state or order of
 * calls. Text is handled as UTF-8 bytes, and the dashes are written as byte escapes.
 */
#include "ui/scenes/SceneWords.h"

#include "jorv/engine/SceneGrid.h"
#include "jorv/library/Instruments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace jorv::ui {

namespace {

// Changes only the letters a to z. Bytes of multi-byte characters pass through untouched, so UTF-8
// text stays whole.
std::string swUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string swTrimmed(const std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && blank(text[a]))
        ++a;
    while (b > a && blank(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

} // namespace

std::string snapWords(const SceneCell& cell)
{
    return cell.number > 0 ? "SNAP " + std::to_string(cell.number) : std::string("SNAP");
}

std::string bpmWords(double bpm)
{
    if (!std::isfinite(bpm))
        bpm = 0.0;
    // llround rounds halves away from zero; tempi stay far inside its range.
    const long long tenths = std::llround(std::clamp(bpm, -1.0e12, 1.0e12) * 10.0);
    std::string text;
    if (tenths % 10 == 0) {
        text = std::to_string(tenths / 10);
    } else {
        // Sign and digits are written apart: -0.5 gives tenths = -5, and dividing that by 10 would
        // yield 0 and lose the minus.
        const long long whole = std::llabs(tenths) / 10;
        text = (tenths < 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(std::llabs(tenths) % 10);
    }
    return text + " BPM";
}

std::string droppedPlayerWords(int player, const std::string& snap, const std::string& drop, const std::string& name)
{
    const char* lead = drop == "MIDI" ? "the part of " : drop == "SNAP" ? "all of " : "added ";
    return snap + " \xe2\x80\x94 " + lead + (name.empty() ? std::string() : name + " ") + "("
        + std::to_string(player + 1) + ")";
}

std::string playerDisplayName(int family, int instrument, const std::string& ownWord)
{
    if (instrument < 0) {
        const auto f = static_cast<std::size_t>(std::clamp(family, 0, library::kFamilyCount - 1));
        return swUpper(library::kFamilies[f].name);
    }
    // An instrument number past the end of the table gives an empty name instead of reading
    // outside it.
    std::string label = !ownWord.empty()         ? ownWord
        : instrument < library::kInstrumentCount ? library::kInstruments[static_cast<std::size_t>(instrument)]
                                                 : "";
    const std::size_t dash = label.find(" \xe2\x80\x93");
    if (dash != std::string::npos)
        label.resize(dash);
    return swUpper(swTrimmed(label));
}

} // namespace jorv::ui
