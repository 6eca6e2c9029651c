// A writer's reply (one section's strips, AiProducer::parseSectionReply) on any bytes, read
// against a session sheet of eight strips: a drum kit, drums and a top loop of the drums
// writer, a bass of the bass writer, chords, a lead and keys over a progression in A minor,
// an FX strip. The first byte picks the writer; the rest is the reply. The reader returns;
// only the writer's own strips get parts or style words; every part lasts whole bars and its
// notes start inside it, last and have a velocity of 0-1; and at most 3 style words a strip.
#include "tests/fuzz/FuzzText.h"
#include "ui/ai/AiWindow.h"

#include <cmath>

namespace {

using namespace jorv;
using jorv::ui::AiProducer;
namespace band = jorv::ui::band;

AiProducer::Sheet fuzzSheet()
{
    AiProducer::Sheet sheet;
    sheet.recipe.target.root = "A";
    sheet.recipe.target.scale = "minor";
    sheet.recipe.target.bpm = 120;
    sheet.progression = {{0, "m", 4, -1}, {8, "M7", 4, -1}, {3, "", 4, 7}, {10, "sus4", 4, -1}};
    struct Strip {
        int instrument;
        int writer;
        band::Role role;
        int engine;
    };
    const Strip strips[8]
        = {{0, 0, band::Role::drumKit, AiProducer::kKit}, {11, 1, band::Role::bass, AiProducer::kSynth},
            {13, 2, band::Role::chords, AiProducer::kSample}, {14, 3, band::Role::mainMelody, AiProducer::kSynth},
            {8, 0, band::Role::topLoop, AiProducer::kSample}, {5, 0, band::Role::perc, AiProducer::kSample},
            {12, 4, band::Role::arp, AiProducer::kSample}, {17, 4, band::Role::fx, AiProducer::kSample}};
    for (std::size_t i = 0; i < 8; ++i) {
        sheet.recipe.slots[i].instrument = strips[i].instrument;
        sheet.sectionOf[i] = strips[i].writer;
        sheet.role[i] = strips[i].role;
        sheet.engine[i] = strips[i].engine;
    }
    sheet.kit[0].padMask = 0x0B;
    sheet.master = 3;
    sheet.anchor = library::Anchor::mainMelody;
    return sheet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    if (size == 0)
        return 0;
    static const AiProducer::Sheet sheet = fuzzSheet();
    std::array<std::vector<std::string>, 18> held;
    held[5] = {"tight", "lo-fi", "dusty", "crisp"};
    held[8] = {"shuffled"};
    const int section = data[0] % 5;
    const juce::String reply
        = juce::String::fromUTF8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

    const AiProducer::SectionResult result = AiProducer::parseSectionReply(section, reply, sheet, &held);
    require(result.section == section, "the result names its writer");
    for (std::size_t i = 0; i < 8; ++i) {
        require(result.mine[i] == (sheet.sectionOf[i] == section), "the writer's own strips");
        if (!result.mine[i])
            require(result.parts[i].notes.empty() && result.styles[i].empty(), "nothing for another writer's strips");
        require(result.styles[i].size() <= 3, "at most 3 style words");
        const AiProducer::Part& part = result.parts[i];
        require(part.lengthBeats >= 4 && std::fmod(part.lengthBeats, 4.0) == 0, "a part lasts whole bars");
        for (const Note& n : part.notes)
            require(n.start >= 0 && n.start < part.lengthBeats && n.len > 0 && n.vel >= 0 && n.vel <= 1,
                "a note inside its part");
    }
    return 0;
}
