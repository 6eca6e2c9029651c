// The AI producer's reply readers on any bytes: the newer sheet fields, the executive
// producer's reply (read with nothing beside it, with a brief's CREATE settings and stock, and
// with a whole build's context: the musician's words, held styles, folders, pad and loop
// counts) and every writer's reply. Whatever they are given, what they keep lies in its range
// (strips 0-7 or none, swing, energy, at most eight chords of 1-32 beats, a short lower-case
// progression id, lines for people and kit names short and free of control characters, at most
// three style words a pad or strip, a song whose sections and order are in range, legal part
// lengths, notes inside their parts, kit notes on the kit's pads), and a writer's reply that
// cannot be read says so.
#include "jorv/harmony/DegreeRender.h"
#include "services/ai/AiProducer.h"
#include "services/ai/ReplyValues.h"
#include "tests/fuzz/FuzzSheet.h"
#include "tests/fuzz/FuzzText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using jorv::fuzz::require;
using jorv::ui::AiProducer;

// A part read from a grid or from notes lasts 1, 2, 4 or 8 bars; one written in degrees lasts
// as long as it renders over the chords (whole bars, at most the renderer's limit).
bool legalLength(const AiProducer::Part& part)
{
    const double beats = part.lengthBeats;
    if (part.degrees.notes.empty())
        return beats == 4.0 || beats == 8.0 || beats == 16.0 || beats == 32.0;
    return beats >= 4.0 && beats <= jorv::harmony::kMaxRenderBeats && std::fmod(beats, 4.0) == 0.0;
}

bool noControls(const juce::String& line)
{
    for (auto p = line.getCharPointer(); !p.isEmpty();)
        if (p.getAndAdvance() < 0x20)
            return false;
    return true;
}

void checkSheet(const AiProducer::Sheet& sheet)
{
    require(sheet.swing >= 50 && sheet.swing <= 66 && sheet.energy >= 1 && sheet.energy <= 5, "swing, energy");
    require(sheet.progression.size() <= 8, "at most eight chords");
    for (const auto& step : sheet.progression)
        require(step.beats >= 1 && step.beats <= 32, "chord lengths");
    require(sheet.progression_id.size() <= 64
            && std::none_of(
                sheet.progression_id.begin(), sheet.progression_id.end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
        "a short lower-case progression id");
    require(sheet.progression_from_brief.size() <= 400 && sheet.brief_asks.size() <= 400, "texts cut");
    require(sheet.master >= -1 && sheet.master <= 7 && sheet.hero2 >= -1 && sheet.hero2 <= 7, "heroes");
    require(sheet.options.size() <= AiProducer::kMaxOptions, "options");
    for (const auto& option : sheet.options)
        require(option.slot >= -1 && option.slot <= 7 && option.why.length() <= AiProducer::kMaxLineChars
                && noControls(option.why),
            "an option's strip and reason");
    if (sheet.recipe.target.bpm)
        require(*sheet.recipe.target.bpm >= 50 && *sheet.recipe.target.bpm <= 200, "a tempo of 50-200");
    for (std::size_t i = 0; i < 8; ++i) {
        require(sheet.recipe.slots[i].instrument >= -1 && sheet.recipe.slots[i].instrument <= 17, "instruments");
        require(sheet.engine[i] >= AiProducer::kSample && sheet.engine[i] <= AiProducer::kKit, "engines");
        require(sheet.sectionOf[i] >= -1 && sheet.sectionOf[i] < 5, "writer sections");
        require(sheet.intent[i].length() <= AiProducer::kMaxLineChars && noControls(sheet.intent[i]), "intents");
        require(
            sheet.kit[i].name.length() <= AiProducer::kMaxKitNameChars && noControls(sheet.kit[i].name), "kit names");
        for (const auto& words : sheet.kit[i].pads)
            require(words.size() <= 3, "at most three style words a pad");
    }
    const auto sections = static_cast<std::int32_t>(sheet.song.sections.size());
    require(sheet.song.anchor >= -1 && sheet.song.anchor < sections, "the song's anchor");
    for (const auto& section : sheet.song.sections)
        require(section.bars >= jorv::kMinSectionBars && section.bars <= jorv::kMaxSectionBars && section.energy >= 1
                && section.energy <= 5,
            "a song section's bars and energy");
    for (const std::int32_t s : sheet.song.order)
        require(s >= 0 && s < sections, "the song's order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::String text = jorv::fuzz::textOf(data, size);
    static const AiProducer::Sheet sheet = jorv::fuzz::fuzzSheet();

    const jorv::ui::reply::V3Fields v3 = jorv::ui::reply::readV3(text);
    require(v3.richness >= -1 && v3.richness <= 2, "richness in range");
    require(v3.progressionId.size() <= 64 && v3.briefAsks.size() <= 400 && v3.progressionFromBrief.size() <= 400,
        "texts cut");
    for (std::size_t i = 0; i < 8; ++i) {
        require(v3.picks[i].size() <= 8, "handles cut");
        require(static_cast<int>(v3.roles[i]) <= 10, "roles are roles");
    }

    jorv::library::Target brief;
    brief.bpm = 120;
    AiProducer::Constraints constraints;
    jorv::ui::band::Stock stock;
    stock.playable.fill(1);
    stock.loops.fill(1);
    stock.kitPads = 8;
    const juce::String briefText = "dark house with its own band";
    if (const auto read = AiProducer::parseMasterReply(
            text, brief, &constraints, nullptr, nullptr, nullptr, nullptr, nullptr, &briefText, &stock))
        checkSheet(*read);
    if (const auto read = AiProducer::parseMasterReply(
            text, {}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        checkSheet(*read);
    {
        // A whole build's context.
        jorv::library::Target target;
        target.bpm = 90;
        target.root = "A";
        target.scale = "minor";
        AiProducer::Constraints create;
        create.slots[2].on = false;
        create.stripInstrument = {0, 2, 13, 11, 14, -1, 16, 17};
        create.stripEngine = {AiProducer::kKit, 0, 0, 0, AiProducer::kSynth, 0, 0, 0};
        create.stripKitPads = {0x0F, 0, 0, 0, 0, 0, 0, 0};
        jorv::library::UserVocab vocab;
        vocab.add(jorv::library::UserInstrument {"rhodes", 12, {"fender"}});
        std::array<std::vector<std::string>, 18> held;
        held[11] = {"dark", "warm"};
        const std::vector<jorv::library::Folder> folders {{"Pack", "/home/me/Samples/Pack/", 40, 0, 0.0f}};
        const std::array<int, 8> pads {10, 4, 0, 2, 1, 0, 3, 5};
        std::array<std::pair<int, int>, 18> heard {};
        heard[12] = {3, 5};
        if (const auto read = AiProducer::parseMasterReply(
                text, target, &create, &vocab, &held, &folders, &pads, &heard, &briefText, &stock))
            checkSheet(*read);
    }

    for (int section = 0; section < 5; ++section) {
        const AiProducer::SectionResult r = AiProducer::parseSectionReply(section, text, sheet, nullptr);
        if (!r.error.isEmpty()) {
            require(r.error == jorv::ui::kUnreadableReply, "the failure text");
            continue;
        }
        for (std::size_t i = 0; i < 8; ++i) {
            const AiProducer::Part& part = r.parts[i];
            require(r.mine[i] || part.notes.empty(), "only the section's strips");
            require(r.styles[i].size() <= 3 && (r.mine[i] || r.styles[i].empty()), "style words of its own strips");
            require(legalLength(part), "legal part lengths");
            for (const jorv::Note& n : part.notes) {
                require(n.start >= 0.0 && n.start < part.lengthBeats, "notes inside their part");
                require(n.vel >= 0.0f && n.vel <= 1.0f, "velocities");
                if (sheet.engine[i] == AiProducer::kKit)
                    require(n.semi >= 0 && n.semi <= 7 && ((sheet.kit[i].padMask >> n.semi) & 1) != 0, "kit pads");
            }
        }
    }
    return 0;
}
