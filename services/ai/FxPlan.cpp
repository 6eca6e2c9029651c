/*
 * Turns a song's order of sections into FX notes and picks the sample to play them. plan and
 * kindRank walk consecutive pairs of the order through eachSeam and class them with seamOf; plan
 * then asks serves whether the kind belongs at a seam and fx::placeFx where the note goes. choose
 * ranks the candidates' kinds with kindRank, runs plan for those of the best kind, and judges the
 * fit by the notes and the reason texts that come back. No state is kept between calls.
 */
#include "services/ai/FxPlan.h"

#include "services/ai/BandGroove.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace jorv::ui::fxplan {

namespace {

using bandgroove::fixed;
using library::SectionType;
using library::SongSheet;

// The seam between two sections, by the sections' types.
fx::Seam seamOf(const SongSheet& song, int from, int to)
{
    // The order of the tests decides mixed cases: a bridge into a chorus is a Drop and not a
    // WayOut, and a bridge into another bridge is a Breakdown. Both indices must name existing
    // sections, which eachSeam checks beforehand.
    const SectionType next = song.sections[static_cast<std::size_t>(to)].type;
    if (next == SectionType::chorus)
        return fx::Seam::Drop;
    if (next == SectionType::bridge)
        return fx::Seam::Breakdown;
    if (song.sections[static_cast<std::size_t>(from)].type == SectionType::bridge)
        return fx::Seam::WayOut;
    return fx::Seam::Section;
}

const char* seamWord(fx::Seam seam)
{
    switch (seam) {
    case fx::Seam::Drop:
        return "the drop";
    case fx::Seam::Breakdown:
        return "into the breakdown";
    case fx::Seam::WayOut:
        return "out of the breakdown";
    default:
        return "a section in";
    }
}

// Must agree with kindRank, which gives a kind 0 or more just when some seam of the order is
// served here.
bool serves(fx::Kind kind, fx::Seam seam)
{
    switch (kind) {
    case fx::Kind::rise:
        return seam != fx::Seam::Breakdown;
    case fx::Kind::fall:
    case fx::Kind::hit:
        return seam == fx::Seam::Drop;
    case fx::Kind::atmosphere:
        return seam == fx::Seam::Breakdown;
    default:
        return false;
    }
}

bool inSong(const SongSheet& song, int section)
{
    return section >= 0 && static_cast<std::size_t>(section) < song.sections.size();
}

// The order's consecutive pairs whose two sections both exist.
template <class Visit> void eachSeam(const SongSheet& song, Visit&& visit)
{
    // Starting at 1 lets an empty or one-entry order yield nothing. A bad index removes the pairs
    // on both its sides and does not join its neighbours: with three sections, the order 0, 9, 1
    // gives no seam.
    for (std::size_t i = 1; i < song.order.size(); ++i) {
        const int from = song.order[i - 1];
        const int to = song.order[i];
        if (inSong(song, from) && inSong(song, to))
            visit(from, to);
    }
}

void addReason(std::vector<std::string>* reasons, std::string text)
{
    if (reasons == nullptr)
        return;
    // An order that repeats the same two sections builds the same text at each visit; the list
    // keeps the first.
    for (const std::string& r : *reasons)
        if (r == text)
            return;
    reasons->push_back(std::move(text));
}

} // namespace

int kindRank(fx::Kind kind, const SongSheet& song)
{
    bool drop = false;
    bool breakdown = false;
    bool other = false;
    // Pairs of a section with itself count here, while plan leaves them out, so a rank of 0 or
    // more does not promise a note.
    eachSeam(song, [&](int from, int to) {
        const fx::Seam seam = seamOf(song, from, to);
        drop = drop || seam == fx::Seam::Drop;
        breakdown = breakdown || seam == fx::Seam::Breakdown;
        other = other || seam == fx::Seam::Section || seam == fx::Seam::WayOut;
    });
    switch (kind) {
    case fx::Kind::rise:
        return drop || other ? 0 : -1;
    case fx::Kind::hit:
        return drop ? 1 : -1;
    case fx::Kind::fall:
        return drop ? 2 : -1;
    case fx::Kind::atmosphere:
        return breakdown ? 3 : -1;
    default:
        return -1;
    }
}

std::vector<Note> plan(const fx::FxShape& shape, const SongSheet& song, double tempo, double rate, int longestBars,
    std::vector<std::string>* skipped)
{
    std::vector<Note> notes;
    // The range test relies on rise being the first and atmosphere the last of the known kinds in
    // fx::Kind. The negated comparison below also turns away a tempo that is not a number.
    const bool known = shape.shape >= fx::Kind::rise && shape.shape <= fx::Kind::atmosphere;
    if (!(tempo > 0.0) || !known || song.order.size() < 2)
        return notes;
    const std::string kind = fx::kindWord(shape.shape);
    eachSeam(song, [&](int from, int to) {
        if (from == to)
            return;
        const fx::Seam seam = seamOf(song, from, to);
        if (!serves(shape.shape, seam))
            return;
        const library::SongSection& before = song.sections[static_cast<std::size_t>(from)];
        const library::SongSection& after = song.sections[static_cast<std::size_t>(to)];
        // Lengths go in as beats at four to the bar, so a section of 8 bars is 32 beats.
        const fx::Placement placed = fx::placeFx(shape, tempo, before.bars * 4.0, after.bars * 4.0, seam, rate);
        const int holding = placed.inLead ? from : to;
        const std::string label = before.name + " -> " + after.name + " (" + seamWord(seam) + ")";
        if (!placed.fits) {
            // choose searches for the words "does not fit" in this text; a change of wording here
            // must be made there too.
            addReason(skipped, label + ": does not fit \xe2\x80\x94 " + placed.reason);
            return;
        }
        // A section's cell plays at every visit, so a note in it sounds at each seam on the
        // same side of the cell.
        bool clash = false;
        eachSeam(song, [&](int a, int b) {
            // Example: section 0 leads into chorus 1 and later into bridge 2. A rise in the lead
            // of 0, placed for the chorus, would also sound before the bridge, a Breakdown that a
            // rise does not serve, so it is a clash.
            const bool sameSide = placed.inLead ? a == holding && b != holding : b == holding && a != holding;
            clash = clash || (sameSide && !serves(shape.shape, seamOf(song, a, b)));
        });
        if (clash) {
            addReason(skipped,
                label + ": its cell also " + (placed.inLead ? "leads into" : "follows") + " a seam a " + kind
                    + " does not serve, and one cell plays the same note at both");
            return;
        }
        const int bars = song.sections[static_cast<std::size_t>(holding)].bars;
        if (bars > longestBars) {
            addReason(skipped,
                label + ": its cell is " + std::to_string(bars) + " bars, a part is at most "
                    + std::to_string(longestBars) + " \xe2\x80\x94 it would play twice");
            return;
        }
        // The same seam met again, or another seam that puts its note on the same beat of the same
        // cell, adds no second note; the first one's text stays.
        for (const Note& n : notes)
            if (n.section == holding && std::abs(n.beat - placed.startBeat) < 1e-6)
                return;
        notes.push_back({holding, placed.startBeat, placed.lengthBeats, seam, label + ": " + placed.reason});
    });
    return notes;
}

int choose(
    const std::vector<Candidate>& candidates, const SongSheet& song, double tempo, int longestBars, std::string* why)
{
    if (candidates.empty())
        return -1;
    const auto say = [why](std::string text) {
        if (why != nullptr)
            *why = std::move(text);
    };
    int best = -1;
    for (const Candidate& c : candidates)
        if (c.shape) {
            // The lowest rank among the measured candidates wins; those without a shape, or of a
            // kind that ranks -1, have no say.
            const int rank = kindRank(c.shape->shape, song);
            if (rank >= 0 && (best < 0 || rank < best))
                best = rank;
        }
    if (best < 0) {
        say("no measured shape this song wants: the crate's first");
        return 0;
    }
    int fallback = -1;
    std::string kind;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        // The ranks from 0 up differ by kind, so the candidates that pass here are of one kind and
        // `kind` keeps the same word.
        if (!c.shape || kindRank(c.shape->shape, song) != best)
            continue;
        kind = fx::kindWord(c.shape->shape);
        std::vector<std::string> reasons;
        const std::vector<Note> notes = plan(*c.shape, song, tempo, 1.0, longestBars, &reasons);
        // A plan without notes counts as not fitting. A clash or an overlong cell does not rule a
        // sample out as long as at least one note was placed.
        bool fitsEverywhere = !notes.empty();
        for (const std::string& r : reasons)
            fitsEverywhere = fitsEverywhere && r.find("does not fit") == std::string::npos;
        const int position = static_cast<int>(i) + 1;
        if (fitsEverywhere) {
            say("the first " + kind + " whose every placement fits (#" + std::to_string(position) + ")");
            return static_cast<int>(i);
        }
        // The strict comparison keeps the earlier of two equally long samples.
        if (fallback < 0 || c.shape->seconds < candidates[static_cast<std::size_t>(fallback)].shape->seconds)
            fallback = static_cast<int>(i);
    }
    say("no " + kind + " fits every seam: the shortest (#" + std::to_string(fallback + 1) + ")");
    return fallback;
}

std::string line(const fx::FxShape& shape, double tempo)
{
    std::string out = fx::kindWord(shape.shape);
    if (shape.reversed)
        out += " (reversed)";
    out += " \xc2\xb7 " + fixed(shape.seconds, 1) + " s";
    if (tempo > 0.0)
        out += " (" + fixed(fx::barsAt(shape, tempo, 1.0), 1) + " bars at " + fixed(tempo, 0) + ")";
    out += " \xc2\xb7 peak at " + fixed(shape.peakSeconds, 1) + " s";
    out += shape.tonal && shape.pitchClass >= 0 ? " \xc2\xb7 tonal" : " \xc2\xb7 not tonal";
    out += " \xc2\xb7 sure " + fixed(shape.confidence, 2);
    return out;
}

int moveToRoot(int pitchClass, int root)
{
    // The remainder keeps the sign of the difference, hence a correction on either side. Pitch
    // class 11 to root 2 gives -9, then +3; a remainder of 6 or -6 stays as it is.
    int move = (root - pitchClass) % 12;
    if (move >= 7)
        move -= 12;
    else if (move <= -7)
        move += 12;
    return move;
}

bool tempoMoved(double placedAt, double tempo)
{
    if (!(placedAt > 0.0) || !std::isfinite(placedAt) || !std::isfinite(tempo))
        return false;
    // The clamp keeps the product within what llround can return. From 120 to 120.05 is 12000 to
    // 12005, a difference of 5, and counts as moved; 120.04 gives 4 and does not.
    const auto hundredths = [](double bpm) { return std::llround(std::clamp(bpm, -1e12, 1e12) * 100.0); };
    const long long before = hundredths(placedAt);
    const long long now = hundredths(tempo);
    return now - before >= 5 || before - now >= 5;
}

} // namespace jorv::ui::fxplan
