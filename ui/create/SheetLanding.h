// Landing the AI producer's results in the session: the sheet (tempo, key, the strips'
// families, the master chords, a fresh build state and the song row), each writer's section
// (crates drawn, samples, producer kits and synth presets loaded, parts written, the master
// settled), the producer's kits, and the arpeggios the program writes itself over the sheet's
// chords.
//
// A build lands in the bank it was started on (BuildState::bank), whatever bank shows
// meanwhile: players are addressed as bank x 8 + strip, and a strip is refreshed only while
// that bank is on screen (switching back re-reads every player).
//
// Called by CreateFlow with the producer's results. Message thread only.
#pragma once

#include "ui/create/CreateHost.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace jorv::ui {

class CreateSong;
class SongOptions;
class StripPicks;

class SheetLanding : private CreateParts {
public:
    SheetLanding(const CreateParts& parts, CreateSong& song, StripPicks& picks, SongOptions& options)
        : CreateParts(parts)
        , song(song)
        , picks(picks)
        , options(options)
    {
    }

    // The sheet becomes the project's plan: tempo, key, families, the MCP, the song row and
    // a fresh build state.
    void applySheet(const AiProducer::Sheet& sheet);
    // One writer's section lands: crates, samples, kits, presets, parts and the master.
    void applySection(const AiProducer::SectionResult& result);
    // Writes part `strip` of the result into `player`.
    void applyPartTo(int player, std::size_t strip, const AiProducer::SectionResult& result);
    // The producer's kit for `slot` onto `player`; every path offered to a pad.
    std::vector<std::string> landProducerKit(int player, int slot, const AiProducer::Sheet& sheet, unsigned seed);
    // Writes every arpeggio now due (force: the melody is not waited for any longer).
    void landArps(bool force);
    void writeArp(int player, std::size_t slot);

    // The section summary's folder clause, per player.
    std::array<juce::String, kPlayers> folderNotes;

private:
    // The steps of applySection, in order.
    struct SectionCrates;
    // The section's crates from its search recipe, with FIT measured against the strips that
    // have landed outside it.
    SectionCrates sectionCrates(const AiProducer::SectionResult& result);
    // The drum and top loops' crates drawn again by their measured grooves.
    void regrooveLoopCrates(const AiProducer::SectionResult& result, SectionCrates& crates);
    // Each FX strip's crate led by the sample that fits the song's seams.
    void orderFxCrates(const AiProducer::SectionResult& result, SectionCrates& crates);
    void putProducerPicksFirst(const AiProducer::SectionResult& result, SectionCrates& crates);
    // Every strip of the section takes its sound and part; true when one of them sounds.
    // `served` gains every path offered.
    bool landSectionStrips(
        const AiProducer::SectionResult& result, const SectionCrates& crates, std::vector<std::string>& served);
    // A sample strip's crate, its first playable pick and its part; false when nothing plays.
    bool landSampleCrate(std::size_t strip, const AiProducer::SectionResult& result, const SectionCrates& crates,
        std::vector<std::string>& served);
    // The failed writer's note and the section's summary line.
    void logSection(const AiProducer::SectionResult& result);

    CreateSong& song;
    StripPicks& picks;
    SongOptions& options;
};

} // namespace jorv::ui
