// What the landings draw from the sheet: the sample search of one writer's section, the
// per-pad crates of a producer kit, and a strip's arpeggio, its shape chosen from the genre
// and the strip and written an octave from the main melody.
#include "services/ai/AiProducer.h"

#include "jorv/harmony/Arpeggio.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/NoteName.h"

#include <algorithm>

namespace jorv::ui {

library::Recipe AiProducer::searchRecipe(const Sheet& sheet, const SectionResult& section)
{
    library::Recipe recipe = sheet.recipe;
    for (std::size_t i = 0; i < 8; ++i) {
        library::Slot& slot = recipe.slots[i];
        if (!section.mine[i] || sheet.notesOnly[i] || sheet.engine[i] != kSample) {
            slot.instrument = -1;
            continue;
        }
        if (!section.styles[i].empty())
            slot.styles = section.styles[i];
        // A sequenced strip wants a one-shot to play its notes with.
        slot.preferOneShots = !slot.voicing && (slot.oneShotsOnly || !section.parts[i].notes.empty());
    }
    return recipe;
}

std::array<std::vector<library::CrateEntry>, 8> AiProducer::kitCrates(
    const library::TagStore& store, const Sheet& sheet, int strip, unsigned seed, const library::RecentRing* ring)
{
    std::array<std::vector<library::CrateEntry>, 8> crates;
    if (strip < 0 || strip > 7 || sheet.engine[static_cast<std::size_t>(strip)] != kKit)
        return crates;
    const auto si = static_cast<std::size_t>(strip);
    library::Slot slot;
    slot.folder = sheet.recipe.slots[si].folder;
    const KitPlan& kit = sheet.kit[si];
    // Pads described with the same words share one pick; each still takes its own position's crate.
    std::vector<std::pair<std::vector<std::string>, std::array<std::vector<library::CrateEntry>, 8>>> asked;
    for (std::size_t p = 0; p < 8; ++p) {
        if (((kit.padMask >> p) & 1u) == 0)
            continue;
        auto found = std::find_if(
            asked.begin(), asked.end(), [&kit, p](const auto& entry) { return entry.first == kit.pads[p]; });
        if (found == asked.end()) {
            slot.styles = kit.pads[p];
            asked.emplace_back(kit.pads[p],
                library::pickPadCrates(store, sheet.recipe.target, slot, seed, ring, static_cast<unsigned>(strip + 1),
                    library::CrateDepth::standard));
            found = asked.end() - 1;
        }
        crates[p] = found->second[p];
    }
    return crates;
}

harmony::arp::Shape AiProducer::arpShapeFor(const Sheet& sheet, int strip, bool guitar, unsigned seed)
{
    int genre = -1;
    if (const auto& word = sheet.recipe.target.genre)
        for (int g = 0; g < library::kGenreCount; ++g)
            if (*word == library::kGenres[static_cast<std::size_t>(g)])
                genre = g;
    int kind = -1;
    if (strip >= 0 && strip <= 7) {
        const auto si = static_cast<std::size_t>(strip);
        if (sheet.engine[si] == kSynth)
            kind = harmony::arp::kAskSynth;
        else if (guitar)
            kind = harmony::arp::kAskBroken;
        else
            kind = sheet.recipe.slots[si].instrument;
    }
    harmony::arp::Shape shape = harmony::arp::shapeFor(genre, kind);
    shape.seed = (static_cast<std::uint64_t>(strip) & 0xffu) | (static_cast<std::uint64_t>(seed) << 8);
    return shape;
}

std::optional<int> AiProducer::arpHandFor(const Sheet& sheet, const std::vector<Note>* melody)
{
    if (melody == nullptr || melody->empty())
        return std::nullopt;
    Pattern line;
    line.notes = *melody;
    const int centre = harmony::arp::centreOf(line);
    // The key's root placed nearest C; a root that is no note name counts as C.
    int root = sheet.recipe.target.root ? library::semitoneOf(*sheet.recipe.target.root) : 0;
    if (root < 0 || root >= 12)
        root = 0;
    else if (root > 6)
        root -= 12;
    return centre - root;
}

harmony::DegreePart AiProducer::arpPartFor(
    const harmony::arp::Shape& shape, const Sheet& sheet, const std::vector<Note>* melody)
{
    return harmony::arp::write(shape, arpHandFor(sheet, melody));
}

} // namespace jorv::ui
