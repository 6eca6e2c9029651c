// A small generated sample library for the dry run's tests and its end-to-end run: two packs
// under a fixed root (so that reports name the same paths wherever the test's home is), with
// kit pads, basses, heard keys loops, leads, top loops, percussion and risers, written into a
// support folder with the library's own writer.
#pragma once

#include "jorv/library/SampleTags.h"
#include "services/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace jorv::test {

inline std::vector<library::SampleTags> dryLibraryRows()
{
    using library::Kind;
    using library::Source;
    using library::Voicing;
    struct Entry {
        const char* path;
        int instrument;
        Kind kind;
        int bpm; // 0: none
        const char* root; // "": none
        const char* genre;
        const char* style;
        int voicing; // -1 none, 0 mono, 1 poly (heard from audio)
    };
    static const Entry kRows[] = {
        {"/jorv-dry/Packs/Night Disco/Kicks/ND Kick Punchy 01.wav", 0, Kind::OneShot, 0, "", "disco", "punchy dark",
            -1},
        {"/jorv-dry/Packs/Night Disco/Kicks/ND Kick Round 02.wav", 0, Kind::OneShot, 0, "", "disco", "warm", -1},
        {"/jorv-dry/Packs/Night Disco/Snares/ND Snare Tight 01.wav", 2, Kind::OneShot, 0, "", "disco", "tight", -1},
        {"/jorv-dry/Packs/Night Disco/Claps/ND Clap Dry 01.wav", 3, Kind::OneShot, 0, "", "disco", "dry", -1},
        {"/jorv-dry/Packs/Night Disco/Hats/ND Closed Hat 01.wav", 5, Kind::OneShot, 0, "", "disco", "tight vintage",
            -1},
        {"/jorv-dry/Packs/Night Disco/Hats/ND Open Hat 01.wav", 5, Kind::OneShot, 0, "", "disco", "vintage", -1},
        {"/jorv-dry/Packs/Night Disco/Perc/ND Conga 01.wav", 4, Kind::OneShot, 0, "", "disco", "latin", -1},
        {"/jorv-dry/Packs/Night Disco/Perc/ND Conga Loop 122.wav", 4, Kind::Loop, 122, "", "disco", "latin", -1},
        {"/jorv-dry/Packs/Night Disco/Cymbals/ND Crash 01.wav", 7, Kind::OneShot, 0, "", "disco", "vintage", -1},
        {"/jorv-dry/Packs/Night Disco/Tops/ND Top Loop 122.wav", 8, Kind::Loop, 122, "", "disco", "vintage", -1},
        {"/jorv-dry/Packs/Night Disco/Bass/ND Bass Pluck F.wav", 11, Kind::OneShot, 0, "F", "disco", "dark deep", -1},
        {"/jorv-dry/Packs/Night Disco/Bass/ND Bass Loop 122 F.wav", 11, Kind::Loop, 122, "F", "disco", "analog", 0},
        {"/jorv-dry/Packs/Night Disco/FX/ND Riser 01.wav", 17, Kind::OneShot, 0, "", "disco", "rise", -1},
        {"/jorv-dry/Packs/Dark Keys/Keys/DK Rhodes Loop 120 Fm.wav", 12, Kind::Loop, 120, "F", "house", "rhodes warm",
            1},
        {"/jorv-dry/Packs/Dark Keys/Keys/DK Piano Chords 120 Cm.wav", 12, Kind::Loop, 120, "C", "house", "warm", 1},
        {"/jorv-dry/Packs/Dark Keys/Leads/DK Square Lead 01.wav", 14, Kind::OneShot, 0, "F", "house", "dark", -1},
        {"/jorv-dry/Packs/Dark Keys/Pads/DK Pad Wide.wav", 16, Kind::OneShot, 0, "F", "house", "warm", -1},
        {"/jorv-dry/Packs/Dark Keys/Vox/DK Vocal Chop 120.wav", 15, Kind::Loop, 120, "F", "house", "dark", 0},
    };
    std::vector<library::SampleTags> rows;
    for (const Entry& entry : kRows) {
        library::SampleTags row;
        row.path = entry.path;
        row.instrument.set(entry.instrument, 0.9f, Source::Folder);
        row.kind.set(entry.kind, 0.9f, Source::Duration);
        if (entry.bpm > 0)
            row.bpm.set(entry.bpm, 0.9f, Source::Filename);
        if (std::string(entry.root).size() > 0) {
            row.root.set(entry.root, 0.9f, Source::Filename);
            row.scale.set("minor", 0.6f, Source::Filename);
        }
        row.genre.set(entry.genre, 0.8f, Source::Folder);
        row.style.set(entry.style, 0.8f, Source::Ai);
        if (entry.voicing >= 0)
            row.voicing.set(entry.voicing == 1 ? Voicing::Poly : Voicing::Mono, 0.9f, Source::Audio);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes the library's files into `supportFolder`; false when "tags.csv" could not be written.
inline bool writeDryLibrary(const juce::File& supportFolder)
{
    supportFolder.createDirectory();
    ui::TagLibrary library(supportFolder);
    library.store.merge(dryLibraryRows());
    library.folders = {juce::File("/jorv-dry/Packs")};
    library.saveFolders();
    return library.save();
}

} // namespace jorv::test
