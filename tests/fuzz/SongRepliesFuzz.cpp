// The readers of the producer's later replies (the arranger's, the fills' and the
// transitions') on any bytes, against one landed song sheet: a result always has a cell and
// a variant per section, writes only its writer's strips where they play, fills and
// transitions hold notes only for strips of the band, each transition ends a distinct
// section, every failure is one of the designed texts, and reading twice gives the same.
#include "tests/fuzz/FuzzSheet.h"
#include "tests/fuzz/FuzzText.h"

#include <algorithm>

namespace {

using jorv::fuzz::require;
using jorv::ui::AiProducer;

// The band of the writers' replies with a song: a verse, the anchor (named "drop") and a
// bridge named "verse" too, with its own chords.
AiProducer::Sheet songSheet()
{
    AiProducer::Sheet sheet = jorv::fuzz::fuzzSheet();
    const auto section = [](jorv::library::SectionType type, const char* name, std::initializer_list<int> plays) {
        jorv::library::SongSection s;
        s.type = type;
        s.name = name;
        s.energy = 2;
        for (const int p : plays)
            s.plays[static_cast<std::size_t>(p)] = true;
        return s;
    };
    sheet.song.sections = {section(jorv::library::SectionType::verse, "verse", {0, 1, 2, 4, 7}),
        section(jorv::library::SectionType::chorus, "drop", {0, 1, 2, 3, 4, 5, 6, 7}),
        section(jorv::library::SectionType::bridge, "verse", {2, 3, 5})};
    sheet.song.sections[2].progression = {{5, "M", 4, -1}};
    sheet.song.anchor = 1;
    sheet.song.order = {0, 1, 0, 1, 2};
    return sheet;
}

bool sameParts(const std::vector<AiProducer::SongResult::Cell>& a, const std::vector<AiProducer::SongResult::Cell>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const auto& x, const auto& y) { return x.parts == y.parts && x.written == y.written; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const AiProducer::Sheet sheet = songSheet();
    const juce::String reply = jorv::fuzz::textOf(data, size);
    const std::array<bool, 8> band {true, true, false, true, true, false, false, true};
    const int writer = static_cast<int>(size % 6) - 1;

    const AiProducer::SongResult song = AiProducer::parseSongReply(writer, reply, sheet);
    require(song.writer == writer, "the writer is kept");
    require(song.cells.size() == 3 && song.variants.size() == 3, "a cell and a variant per section");
    require(song.error.isEmpty() || song.error == "a reply came back in a shape this build could not read",
        "a designed failure");
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t s = 0; s < 8; ++s) {
            const bool may = sheet.sectionOf[s] == writer && sheet.song.sections[c].plays[s]
                && sheet.role[s] != jorv::ui::band::Role::arp && sheet.role[s] != jorv::ui::band::Role::fx;
            require(
                may || (!song.cells[c].written[s] && !song.variants[c].written[s]), "only its strips where they play");
            require(!(c == 1 && song.cells[c].written[s]), "the anchor's main parts stay");
            for (const auto& n : song.cells[c].parts[s].notes)
                require(n.vel >= 0.0f && n.vel <= 1.0f, "velocities within 0-1");
        }
    const AiProducer::SongResult again = AiProducer::parseSongReply(writer, reply, sheet);
    require(sameParts(song.cells, again.cells) && sameParts(song.variants, again.variants), "reads the same twice");

    const int count = static_cast<int>(size % 8);
    const AiProducer::FillsResult fills = AiProducer::parseFillsReply(band, reply, sheet, count);
    require(fills.fills.size() <= static_cast<std::size_t>(std::max(count, 1)), "at most the count");
    require(fills.degrees.size() == fills.fills.size(), "degrees beside every fill");
    require(fills.fromProducer == !fills.fills.empty(), "from the producer when any");
    require(fills.error.isEmpty() == !fills.fills.empty(), "an error exactly when none");
    for (const auto& fill : fills.fills) {
        require(fill.any(), "every fill sounds");
        require(fill.name.size() <= 12, "a button name");
        for (std::size_t s = 0; s < 8; ++s)
            require(fill.parts[s].empty() || (band[s] && sheet.recipe.slots[s].instrument >= 0), "only band strips");
        for (const auto& n : fill.parts[0])
            require(n.semi >= 0 && n.semi <= 7 && ((sheet.kit[0].padMask >> n.semi) & 1) != 0, "only the kit's pads");
    }

    const AiProducer::TransResult trans = AiProducer::parseTransReply(band, reply, sheet);
    require(trans.error.isEmpty() == !trans.transitions.empty(), "an error exactly when none");
    std::array<bool, 3> held {};
    for (const auto& one : trans.transitions) {
        require(one.section >= 0 && one.section < 3, "a section of the song");
        require(!held[static_cast<std::size_t>(one.section)], "one per section");
        held[static_cast<std::size_t>(one.section)] = true;
        require(one.fill.any(), "every transition sounds");
        for (std::size_t s = 0; s < 8; ++s)
            require(one.fill.parts[s].empty() || band[s], "only band strips");
    }
    return 0;
}
