// The FX plan: which seams of a song (the bar lines where one section hands over to the next)
// an FX sample serves, where its notes go in which section's scene cell so that its peak
// lands on the new section's one, which sample of a crate to take, and the one line a shape
// is quoted by in prompts and the log. Also the two small rules of placing an FX strip's
// notes: the move that tunes a tonal effect to the song's root, and when a tempo change asks
// for the notes to be placed again. Pure functions, safe on any thread.
#pragma once

#include "jorv/groove/FxDocument.h"
#include "jorv/groove/FxShape.h"
#include "jorv/pick/SongSheet.h"

#include <optional>
#include <string>
#include <vector>

namespace jorv::ui::fxplan {

// One FX sample of a crate.
struct Candidate {
    std::string path;
    std::optional<fx::FxShape> shape; // none when the sample has no measured shape
};

// One planned FX note.
struct Note {
    int section = -1; // the song section whose cell holds the note
    double beat = 0.0; // from the start of that section
    double length = 0.0; // beats
    fx::Seam seam = fx::Seam::Section;
    std::string text; // why it sits there

    friend bool operator==(const Note&, const Note&) = default;
};

// 0 rise, 1 hit, 2 fall, 3 atmosphere when the song has a seam the kind serves; -1 otherwise
// (and for every kind in an order of fewer than two entries). Lower is preferred.
int kindRank(fx::Kind kind, const library::SongSheet& song);

// The notes of one FX sample on the song's seams at a tempo (BPM) and playback rate. A cell
// longer than `longestBars` is passed over. Each seam left out adds its reason to `skipped`
// (when given), each text once.
std::vector<Note> plan(const fx::FxShape& shape, const library::SongSheet& song, double tempo, double rate,
    int longestBars, std::vector<std::string>* skipped);

// The candidate to take: the first of the best-ranked kind whose every placement fits, else
// the shortest of that kind, else (no shape the song wants) the first; -1 for no candidates.
// `why` (when given) receives the reason.
int choose(const std::vector<Candidate>& candidates, const library::SongSheet& song, double tempo, int longestBars,
    std::string* why);

// "rise (reversed) · 3.0 s (1.5 bars at 120) · peak at 2.9 s · tonal · sure 0.80"; the bars
// only when the tempo is above 0.
std::string line(const fx::FxShape& shape, double tempo);

// The semitones (-6 to +6) that tune an effect of pitch class `pitchClass` to the key's root:
// the difference from the pitch class to the root, its remainder by 12 taken toward zero, a
// remainder of 7 or more less 12 and one of -7 or less plus 12. An effect 7 semitones above
// the root moves up 5; one 6 below moves up 6.
int moveToRoot(int pitchClass, int root);

// Whether the tempo has moved far enough from the tempo the FX notes were last placed at
// (0 or less: never placed) for them to be placed again: by 0.05 BPM or more, compared in
// hundredths of a BPM so that a move written as 0.05 counts whatever its binary rounding.
bool tempoMoved(double placedAt, double tempo);

} // namespace jorv::ui::fxplan
