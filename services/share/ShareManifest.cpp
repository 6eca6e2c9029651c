// The manifest writer: the text is composed here, so its key order, spacing and line breaks
// are fixed and form part of the package format.
#include "services/share/SharePlan.h"

#include "jorv/library/Instruments.h"

#include <algorithm>
#include <cmath>

namespace jorv::share {

namespace {

std::string jsonText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and be taken for control
        // bytes below.
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '\\')
            out += "\\\\";
        else if (ch == '"')
            out += "\\\"";
        else if (b < 0x20) {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else
            out += ch;
    }
    return out + "\"";
}

// The value is inserted as it stands, so a string must already have gone through jsonText.
std::string member(std::string_view key, const std::string& value)
{
    return jsonText(key) + ": " + value;
}

std::string engineWord(int mode)
{
    switch (mode) {
    case 1:
        return "oneshot";
    case 2:
        return "slice";
    case 3:
        return "synth";
    case 4:
        return "kit";
    default:
        return "loop";
    }
}

int clampBars(double bars)
{
    // Anything under 2 gives 1 before rounding, so 1.9 gives 1, not 2; 2.5 gives 3, 5000 gives
    // 1024, and infinity gives 1 rather than the upper bound.
    if (!std::isfinite(bars) || bars < 2.0)
        return 1;
    return static_cast<int>(std::min(1024.0, std::round(bars)));
}

// Joins the element texts of an array opened on `opening` and closed by `closing`.
void array(std::string& out, const std::string& opening, const std::vector<std::string>& elements, const char* closing)
{
    out += opening + "\n";
    for (std::size_t k = 0; k < elements.size(); ++k)
        out += elements[k] + (k + 1 < elements.size() ? ",\n" : "\n");
    out += closing;
}

std::string braces(const std::vector<std::string>& members)
{
    if (members.empty())
        return "{}";
    std::string out = "{ ";
    for (std::size_t k = 0; k < members.size(); ++k)
        out += (k > 0 ? ", " : "") + members[k];
    return out + " }";
}

} // namespace

// Takes the kit's or synth's own name first, otherwise the instrument's, then that of the family's
// default instrument; an instrument index out of range falls through to the family. A kit named
// only with spaces is emptied by cleanText and ends as "PLAYER".
std::string playerName(const SessionData::Player& player)
{
    std::string name;
    if (player.playMode == 4)
        name = player.kit.name.empty() ? std::string("DRUM KIT") : player.kit.name;
    else if (player.playMode == 3)
        name = std::string(player.synth.nameView());
    else if (player.instrument >= 0 && player.instrument < library::kInstrumentCount)
        name = library::kInstruments[static_cast<std::size_t>(player.instrument)];
    else if (player.family >= 0 && player.family < library::kFamilyCount)
        name = library::kInstruments[static_cast<std::size_t>(
            library::kFamilies[static_cast<std::size_t>(player.family)].defaultInstrument)];
    // Only ASCII letters change, so the bytes of a multi-byte UTF-8 character stay intact.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    name = cleanText(name, 32);
    if (name.empty())
        name = player.playMode == 3 ? "SYNTH" : "PLAYER";
    return name;
}

std::string manifestJson(const Plan& plan, const Meta& meta)
{
    std::string out = "{\n  " + member("v", "1") + ",\n";
    out += "  " + member("title", jsonText(cleanText(meta.title, 80))) + ", "
        + member("artist", jsonText(cleanText(meta.artist, 60))) + ",\n";
    out += "  " + member("bpm", number(plan.bpm, 4)) + ", " + member("beatsPerBar", "4");
    // An empty key leaves the member out; the comma that ends the line is added after this either
    // way.
    if (const auto key = cleanText(meta.key, 32); !key.empty())
        out += ", " + member("key", jsonText(key));
    out += ",\n";

    std::vector<std::string> players;
    for (const int j : plan.players) {
        const auto slot = static_cast<std::size_t>(j);
        const SessionData::Player* settings = nullptr;
        // The first section where the player has a clip supplies its name, engine and volume;
        // different settings in later sections do not reach the manifest.
        for (std::size_t s = 0; s < plan.sections.size() && settings == nullptr; ++s)
            if (s < plan.clipOf.size() && plan.clipOf[s][slot] >= 0 && slot < plan.sections[s].session.players.size())
                settings = &plan.sections[s].session.players[slot];
        static const SessionData::Player kDefault {};
        const auto& p = settings != nullptr ? *settings : kDefault;
        const double trim = plan.gain[slot];
        double gain = static_cast<double>(p.volume) / trim;
        // A trim of 0 divides to NaN when the volume is 0 too, which becomes 0, or to infinity for
        // a positive volume, which the cap below turns into 4. A volume of 0.8 over a trim of 0.5
        // gives 1.6.
        if (std::isnan(gain) || gain < 0.0)
            gain = 0.0;
        gain = std::min(gain, 4.0);
        const std::string colour = meta.colours[slot].empty() ? std::string("#8b7cff") : meta.colours[slot];
        std::vector<std::string> clips, midi;
        for (const Clip& c : plan.clips)
            if (c.player == j)
                clips.push_back(member("c" + std::to_string(c.index),
                    braces({member("file", jsonText(c.file)), member("bars", std::to_string(clampBars(c.bars)))})));
        for (const Midi& m : plan.midi)
            if (m.player == j)
                midi.push_back(member(std::to_string(m.section), jsonText(m.file)));
        players.push_back("    { " + member("i", std::to_string(j)) + ", " + member("name", jsonText(playerName(p)))
            + ", " + member("colour", jsonText(colour)) + ", " + member("engine", jsonText(engineWord(p.playMode)))
            + ", " + member("gain", number(gain, 4)) + ",\n      " + member("clips", braces(clips)) + ",\n      "
            + member("midi", braces(midi)) + " }");
    }
    array(out, "  " + jsonText("players") + ": [", players, "  ],\n");

    std::vector<std::string> sections;
    for (std::size_t s = 0; s < plan.sections.size(); ++s) {
        const auto& section = plan.sections[s];
        std::vector<std::string> plays;
        for (int j = 0; j < kPlayers && s < plan.clipOf.size(); ++j) {
            const int clip = plan.clipOf[s][static_cast<std::size_t>(j)];
            // clipOf holds a position in plan.clips, but the manifest names a clip by its number
            // within the player: position 5 may be player 2's second clip, written as "2": "c1".
            // These names must match the keys in that player's "clips".
            if (clip >= 0 && clip < static_cast<int>(plan.clips.size()))
                plays.push_back(member(std::to_string(j),
                    jsonText("c" + std::to_string(plan.clips[static_cast<std::size_t>(clip)].index))));
        }
        const int bars = section.bars <= 0 ? 1 : std::min(section.bars, 1024);
        sections.push_back("    "
            + braces({member("name", jsonText(sectionName(section))), member("bars", std::to_string(bars)),
                member("plays", braces(plays))}));
    }
    array(out, "  " + jsonText("sections") + ": [", sections, "  ]\n");
    return out + "}\n";
}

} // namespace jorv::share
