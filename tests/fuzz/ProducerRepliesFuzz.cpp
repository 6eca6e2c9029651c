// The AI producer's reply readers on any bytes: the newer sheet fields, the executive
// producer's reply and every writer's reply. Whatever they are given, what they keep lies in
// its range (strips 0-7 or none, swing, energy, at most eight chords of 1-32 beats, legal part
// lengths, notes inside their parts, kit notes on the kit's pads), and a writer's reply that
// cannot be read says so.
#include "jorv/harmony/DegreeRender.h"
#include "tests/fuzz/FuzzSheet.h"
#include "tests/fuzz/FuzzText.h"
#include "ui/ai/AiWindow.h"
#include "ui/ai/ReplyValues.h"

#include <cmath>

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
            text, brief, &constraints, nullptr, nullptr, nullptr, nullptr, nullptr, &briefText, &stock)) {
        require(read->swing >= 50 && read->swing <= 66 && read->energy >= 1 && read->energy <= 5, "swing, energy");
        require(read->progression.size() <= 8, "at most eight chords");
        for (const auto& step : read->progression)
            require(step.beats >= 1 && step.beats <= 32, "chord lengths");
        require(read->master >= -1 && read->master <= 7 && read->hero2 >= -1 && read->hero2 <= 7, "heroes");
        require(read->options.size() <= AiProducer::kMaxOptions, "options");
        for (const auto& slot : read->recipe.slots)
            require(slot.instrument >= -1 && slot.instrument <= 17, "instruments");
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
