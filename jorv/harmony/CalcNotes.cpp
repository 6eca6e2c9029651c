/*
 * Turns what an ear heard, a pitch track or a model's notes, into one cleaned list of notes.
 * calcNotes runs the passes in a fixed order: cut or copy the notes, settle pitches, merge and
 * drop, snap to onsets, check against the key, measure loudness. An Attacks object over the
 * detected onsets tells the passes whether a note has a stroke of its own. Merged and rejected
 * notes go to a dropped list with their fate, except short notes and partials, which leave no
 * trace. Until loudness is measured, amp holds the ear's confidence or velocity.
 */
#include "jorv/harmony/CalcNotes.h"

#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/ChordHelpers.h"
#include "jorv/harmony/TempoReading.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace jorv::harmony {

namespace {

constexpr double kShortest = 0.0625; // notes shorter than this vanish
constexpr double kPolyKeep = 0.3; // from this polyphony on, partials stay

double endOf(const CalcNote& n)
{
    return n.start + n.length;
}

double overlapOf(const CalcNote& a, const CalcNote& b)
{
    return std::min(endOf(a), endOf(b)) - std::max(a.start, b.start);
}

int pcOf(int pitch)
{
    const int r = pitch % 12;
    return r < 0 ? r + 12 : r;
}

// 440 Hz gives 69 and 220 Hz gives 57. Needs a frequency above zero, which callers check first,
// since the logarithm of 0 is minus infinity.
double midiOf(float hz)
{
    return 12.0 * std::log2(static_cast<double>(hz) / 440.0) + 69.0;
}

// The transients as attacks: the strongest transient in a time's attack window.
class Attacks {
public:
    // Keeps a reference to the transients, so the list must outlive this object and stay
    // unchanged. Sorting an index list instead of the transients leaves their places readable for
    // the tie rule in of.
    Attacks(const std::vector<Transient>& transients, const CalcSettings& settings)
        : list_(transients)
        , before_(settings.attackBefore)
        , after_(settings.attackAfter)
    {
        order_.resize(list_.size());
        std::iota(order_.begin(), order_.end(), std::size_t {0});
        std::stable_sort(
            order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return list_[a].time < list_[b].time; });
    }

    bool any() const { return !list_.empty(); }

    // The window of time `t`: [t - attackBefore, t + attackAfter].
    bool inWindow(double time, double t) const { return time >= t - before_ && time <= t + after_; }

    // The strongest transient in the window of `t` (the earliest in the list among equals).
    const Transient* of(double t) const
    {
        const double lo = t - before_;
        const double hi = t + after_;
        // Finds the first transient not before the window and walks on to its end, which relies on
        // order_ being sorted by time. An empty window gives null: no stroke of its own.
        auto it = std::lower_bound(
            order_.begin(), order_.end(), lo, [&](std::size_t i, double v) { return list_[i].time < v; });
        const Transient* best = nullptr;
        std::size_t bestIndex = 0;
        for (; it != order_.end() && list_[*it].time <= hi; ++it) {
            const Transient& c = list_[*it];
            if (best == nullptr || c.strength > best->strength || (c.strength == best->strength && *it < bestIndex)) {
                best = &c;
                bestIndex = *it;
            }
        }
        return best;
    }

private:
    const std::vector<Transient>& list_;
    std::vector<std::size_t> order_;
    double before_;
    double after_;
};

void sortByStart(std::vector<CalcNote>& notes)
{
    std::stable_sort(
        notes.begin(), notes.end(), [](const CalcNote& a, const CalcNote& b) { return a.start < b.start; });
}

void sortByStartThenPitch(std::vector<CalcNote>& notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const CalcNote& a, const CalcNote& b) {
        return a.start < b.start || (a.start == b.start && a.pitch < b.pitch);
    });
}

// A line note takes the pitch it settles on in its second half.
void repitch(std::vector<CalcNote>& notes, const PitchTrack& track, const CalcSettings& settings)
{
    if (!(track.hop > 0.0))
        return;
    const auto frames = static_cast<long long>(std::min(track.f0.size(), track.confidence.size()));
    const auto frameAt = [&](double t) { return std::floor((t - track.offset) / track.hop + 0.5); };
    std::vector<double> pitches;
    for (CalcNote& n : notes) {
        const double from = frameAt(n.start);
        const double to = frameAt(endOf(n));
        // A cast of an infinite or NaN frame to an integer would be undefined.
        if (!std::isfinite(from) || !std::isfinite(to))
            continue;
        // For frames 10 to 20 the median is taken over 15 to 19; the first half, where the pitch
        // may still be moving, is ignored.
        const double half = std::floor((from + to) / 2.0);
        const auto first = static_cast<long long>(std::max(half, 0.0));
        const auto end = static_cast<long long>(std::min(to, static_cast<double>(frames)));
        pitches.clear();
        for (long long f = first; f < end; ++f) {
            const auto k = static_cast<std::size_t>(f);
            if (track.f0[k] > 0.0f && track.confidence[k] >= settings.lineConfidence)
                pitches.push_back(midiOf(track.f0[k]));
        }
        if (pitches.empty())
            continue;
        std::sort(pitches.begin(), pitches.end());
        // The upper middle of the sorted pitches: the third of four.
        n.pitch = static_cast<int>(std::floor(pitches[pitches.size() / 2] + 0.5));
    }
}

// A short note that runs into a near note is that note's slide: the note takes its start.
void mergeSlides(std::vector<CalcNote>& notes, std::vector<CalcNote>& dropped, const Attacks& attacks, int step,
    const CalcSettings& settings)
{
    sortByStart(notes);
    std::vector<bool> used(notes.size(), true);
    // Goes round again after a merge because the longer note now starts earlier, and another short
    // note may reach it. Each merge retires one note, so the loop ends. The inner scan covers the
    // whole list, as moved starts break the sort.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t a = notes.size(); a-- > 0;) {
            if (!used[a] || !(notes[a].length <= settings.slideLength))
                continue;
            const CalcNote& A = notes[a];
            const double aEnd = endOf(A);
            std::size_t best = notes.size();
            double bestDistance = 0.0;
            for (std::size_t b = 0; b < notes.size(); ++b) {
                if (b == a || !used[b])
                    continue;
                const CalcNote& B = notes[b];
                // The 5 ms keep notes of one chord from being taken as a slide into each other.
                if (!(B.start > A.start + 0.005) || !(B.start <= aEnd + settings.slideGap))
                    continue;
                const int d = std::abs(B.pitch - A.pitch);
                // The same pitch is left to mergeRehits.
                if (d < 1 || d > step)
                    continue;
                // If the later note has a stroke that does not also cover the short note, it was
                // struck on its own and takes no slide.
                if (attacks.any()) {
                    const Transient* own = attacks.of(B.start);
                    if (own != nullptr && !attacks.inWindow(own->time, A.start))
                        continue;
                }
                const double distance = std::abs(B.start - aEnd);
                if (best == notes.size() || distance < bestDistance) {
                    best = b;
                    bestDistance = distance;
                }
            }
            if (best == notes.size())
                continue;
            CalcNote& B = notes[best];
            // The end is read before the start moves, or it would shift along. A short 60 at
            // 0–0.05 before a 62 at 0.05–0.50 leaves one 62 at 0–0.50.
            const double bEnd = endOf(B);
            B.start = A.start;
            B.length = bEnd - B.start;
            CalcNote gone = A;
            gone.fate = kFateSlide;
            dropped.push_back(gone);
            used[a] = false;
            changed = true;
        }
    }
    std::vector<CalcNote> kept;
    kept.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (used[i])
            kept.push_back(notes[i]);
    notes = std::move(kept);
}

// A note struck again soon after the same pitch, without a stroke of its own, is a re-hit.
void mergeRehits(
    std::vector<CalcNote>& notes, std::vector<CalcNote>& dropped, const Attacks& attacks, const CalcSettings& settings)
{
    sortByStartThenPitch(notes);
    std::vector<CalcNote> kept;
    kept.reserve(notes.size());
    // For a pitch, the index of its newest note in kept, -1 before the first. latestOf returns a
    // reference, so writing last below updates this table.
    std::array<std::ptrdiff_t, 128> latest {};
    latest.fill(-1);
    std::map<int, std::ptrdiff_t> latestOther; // pitches outside 0-127
    const auto latestOf = [&](int pitch) -> std::ptrdiff_t& {
        if (pitch >= 0 && pitch < 128)
            return latest[static_cast<std::size_t>(pitch)];
        return latestOther.try_emplace(pitch, -1).first->second;
    };
    for (const CalcNote& n : notes) {
        std::ptrdiff_t& last = latestOf(n.pitch);
        bool keep = last < 0;
        if (!keep) {
            const CalcNote& p = kept[static_cast<std::size_t>(last)];
            if (n.start > endOf(p) + settings.rehitGap) {
                keep = true;
            } else if (attacks.any()) {
                // Within the gap a note survives only with a stroke that is not also the earlier
                // note's, and far enough from its start. With no transients at all it is merged.
                const Transient* own = attacks.of(n.start);
                keep = own != nullptr && !attacks.inWindow(own->time, p.start)
                    && n.start - p.start >= settings.rehitSpacing;
            }
        }
        if (keep) {
            last = static_cast<std::ptrdiff_t>(kept.size());
            kept.push_back(n);
            continue;
        }
        // The kept note grows to the later end, so the next hit is measured from there; 0–1.00 and
        // 1.02–1.50 become 0–1.50. The maximum matters when the second note ends inside the first.
        CalcNote& p = kept[static_cast<std::size_t>(last)];
        p.length = std::max(endOf(p), endOf(n)) - p.start;
        CalcNote gone = n;
        gone.fate = kFateRehit;
        dropped.push_back(gone);
    }
    notes = std::move(kept);
}

// A note an octave or two from a louder note that covers it, without a stroke of its own,
// is that note's ghost.
void dropGhosts(
    std::vector<CalcNote>& notes, std::vector<CalcNote>& dropped, const Attacks& attacks, const CalcSettings& settings)
{
    // Judged from the highest pitch down. A note marked as a ghost no longer guards or covers the
    // notes judged after it.
    std::vector<std::size_t> byPitch(notes.size());
    std::iota(byPitch.begin(), byPitch.end(), std::size_t {0});
    std::stable_sort(
        byPitch.begin(), byPitch.end(), [&](std::size_t a, std::size_t b) { return notes[a].pitch > notes[b].pitch; });
    std::vector<bool> ghost(notes.size(), false);
    for (std::size_t g : byPitch) {
        const CalcNote& G = notes[g];
        bool guarded = false;
        if (settings.ghostChordGuard) {
            for (std::size_t h = 0; h < notes.size() && !guarded; ++h) {
                if (h == g || ghost[h])
                    continue;
                const int d = notes[h].pitch - G.pitch;
                // A neighbour up to 11 semitones above, sounding for at least half of this note,
                // makes it the lower voice of a chord, which is kept.
                guarded = d >= 1 && d <= 11 && overlapOf(notes[h], G) >= 0.5 * G.length;
            }
        }
        if (guarded)
            continue;
        const Transient* own = attacks.any() ? attacks.of(G.start) : nullptr;
        for (std::size_t s = 0; s < notes.size(); ++s) {
            if (s == g || ghost[s])
                continue;
            const CalcNote& S = notes[s];
            const int d = std::abs(S.pitch - G.pitch);
            if ((d != 12 && d != 24) || !(S.amp > G.amp * settings.ghostLouder)
                || !(overlapOf(S, G) >= settings.ghostOverlap * G.length))
                continue;
            // Loudness and cover are not enough: a note with its own stroke stays unless it starts
            // with the louder one. The null test has to come before the stroke is read.
            if (std::abs(S.start - G.start) <= settings.ghostSameStart || !attacks.any() || own == nullptr
                || attacks.inWindow(own->time, S.start)) {
                ghost[g] = true;
                break;
            }
        }
    }
    std::vector<CalcNote> kept;
    std::vector<CalcNote> gone;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (ghost[i]) {
            gone.push_back(notes[i]);
            gone.back().fate = kFateGhost;
        } else {
            kept.push_back(notes[i]);
        }
    }
    sortByStart(gone);
    dropped.insert(dropped.end(), gone.begin(), gone.end());
    notes = std::move(kept);
}

// Short notes vanish; partials of louder notes below go too unless the notes are polyphonic.
void dropShortAndPartials(std::vector<CalcNote>& notes, double seconds)
{
    std::vector<CalcNote> longEnough;
    for (const CalcNote& n : notes)
        if (n.length >= kShortest)
            longEnough.push_back(n);
    std::vector<CalcNote> plain;
    for (const CalcNote& x : longEnough) {
        double covered = 0.0;
        for (const CalcNote& y : longEnough) {
            const int below = x.pitch - y.pitch;
            // 12, 19, 24 and 28 semitones are, to the nearest one, the second to fifth harmonics
            // of the lower note.
            if ((below == 12 || below == 19 || below == 24 || below == 28) && y.amp > x.amp) {
                const double o = overlapOf(x, y);
                // Covers add up, so several lower notes in turn can hide one long partial.
                if (o > 0.0)
                    covered += o;
            }
        }
        if (!(covered >= 0.6 * x.length))
            plain.push_back(x);
    }
    // Polyphony is measured on the list without partials, so that the partials do not count as
    // voices.
    std::vector<NoteEvent> events;
    events.reserve(plain.size());
    for (const CalcNote& n : plain)
        events.push_back({n.start, n.length, n.pitch, 0.8f});
    const float poly = detail::polyShare(events, seconds, 0.01);
    notes = poly >= kPolyKeep ? std::move(longEnough) : std::move(plain);
}

// A short note outside the key between two near notes inside it is a passing note of a line.
void absorbGlides(std::vector<CalcNote>& notes, std::vector<CalcNote>& dropped, const Attacks& attacks,
    const std::array<int, 7>& scale, double bpm, const CalcSettings& settings)
{
    sortByStart(notes);
    const auto inScale = [&](int pitch) { return std::find(scale.begin(), scale.end(), pcOf(pitch)) != scale.end(); };
    const double beat = bpm > 0.0 ? 60.0 / bpm : 0.0;
    std::size_t i = 1;
    while (notes.size() >= 3 && i + 1 < notes.size()) {
        CalcNote& P = notes[i - 1];
        const CalcNote& M = notes[i];
        CalcNote& N = notes[i + 1];
        const int stepBefore = std::abs(M.pitch - P.pitch);
        const int stepAfter = std::abs(M.pitch - N.pitch);
        const double gapBefore = M.start - endOf(P);
        const double gapAfter = N.start - endOf(M);
        // Up to 0.05 s of overlap counts as touching. The passing note has to be short, outside
        // the scale and a small step from both neighbours, which are inside it.
        bool passing = !inScale(M.pitch) && inScale(P.pitch) && inScale(N.pitch) && M.length <= settings.glideLength
            && stepBefore >= 1 && stepBefore <= settings.glideStepBefore && stepAfter >= 1
            && stepAfter <= settings.glideStepAfter && gapBefore >= -0.05 && gapBefore <= settings.glideGap
            && gapAfter >= -0.05 && gapAfter <= settings.glideGap;
        if (passing && settings.glideKeepOnBeat && beat > 0.0) {
            // Beats are counted from time 0. At 120 bpm a beat is 0.5 s, so a note at 1.02 is 0.02
            // from the beat at 1.0 and stays if onBeat allows that much.
            const double nearest = std::floor(M.start / beat + 0.5) * beat;
            passing = !(std::abs(M.start - nearest) <= settings.onBeat);
        }
        if (passing && settings.glideKeepAttacked) {
            // A stroke counts as the passing note's own when it falls outside the window of the
            // note before.
            const Transient* own = attacks.of(M.start);
            passing = own == nullptr || attacks.inWindow(own->time, P.start);
        }
        if (!passing) {
            ++i;
            continue;
        }
        // Joins the neighbour closer in pitch, then the one closer in time, then the earlier. With
        // 60, 61, 64 the steps are 1 and 3, so the 60 is lengthened.
        if (stepBefore < stepAfter || (stepBefore == stepAfter && gapBefore <= gapAfter)) {
            P.length = std::max(endOf(P), endOf(M)) - P.start;
        } else {
            const double nEnd = endOf(N);
            N.start = M.start;
            N.length = nEnd - N.start;
        }
        CalcNote gone = M;
        gone.fate = kFateGlide;
        dropped.push_back(gone);
        // i stays put: the next note has moved into this place and is tried against the same,
        // perhaps longer, note before it. M refers into the vector and no longer means this note
        // after the erase, hence the copy above.
        notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Each note's loudness: the square root of its peak just after its start over the sample's peak.
void measureLoudness(std::vector<CalcNote>& notes, const SampleData& sample, const CalcSettings& settings)
{
    const double rate = sample.sampleRate;
    if (!(rate > 0.0))
        return;
    const bool stereo = !sample.right.empty();
    const std::size_t size = stereo ? std::min(sample.left.size(), sample.right.size()) : sample.left.size();
    const auto mono
        = [&](std::size_t i) { return stereo ? (sample.left[i] + sample.right[i]) * 0.5f : sample.left[i]; };
    float peak = 0.0f;
    for (std::size_t i = 0; i < size; ++i)
        peak = std::max(peak, std::fabs(mono(i)));
    // A silent sample leaves the ear's amp values in place and avoids a division by zero.
    if (!(peak > 0.0f) || !std::isfinite(peak))
        return;
    const double window = std::max(1.0, std::floor(settings.loudnessWindow * rate + 0.5));
    for (CalcNote& n : notes) {
        float value = 0.0f;
        const double first = std::max(0.0, std::floor(n.start * rate + 0.5));
        if (first < static_cast<double>(size)) {
            const auto from = static_cast<std::size_t>(first);
            const auto to = static_cast<std::size_t>(std::min(static_cast<double>(size), first + window));
            for (std::size_t i = from; i < to; ++i)
                value = std::max(value, std::fabs(mono(i)));
        }
        // A quarter of the sample's peak gives 0.5. A note that starts past the end of the audio
        // has value 0 and is raised to 0.02.
        n.amp = std::clamp(std::sqrt(static_cast<double>(value) / peak), 0.02, 1.0);
    }
}

} // namespace

namespace detail {

std::vector<CalcNote> lineNotes(const PitchTrack& track, const CalcSettings& settings)
{
    std::vector<CalcNote> out;
    if (!(track.hop > 0.0) || !std::isfinite(track.hop))
        return out;
    // The allowed gap in frames: 0.05 s at a hop of 0.01 s is 5.
    const long long bridge = std::llround(settings.lineGap / track.hop);
    const std::size_t frames = std::min(track.f0.size(), track.confidence.size());

    bool open = false;
    std::size_t first = 0;
    std::size_t last = 0;
    int count = 0;
    double confidenceSum = 0.0;
    double running = 0.0;
    int pitch = 0;
    long long unvoiced = 0;
    const auto close = [&] {
        if (!open)
            return;
        CalcNote n;
        n.start = static_cast<double>(first) * track.hop + track.offset;
        // Both ends count: frames 10 to 19 are 10 hops. A bridged gap is inside the length, a
        // trailing one is not, since last stays on the last voiced frame.
        n.length = static_cast<double>(last - first + 1) * track.hop;
        n.pitch = pitch;
        n.amp = confidenceSum / count;
        out.push_back(n);
        open = false;
    };
    for (std::size_t i = 0; i < frames; ++i) {
        const float f0 = track.f0[i];
        const double confidence = track.confidence[i];
        if (f0 > 0.0f && confidence >= settings.lineConfidence) {
            const double midi = midiOf(f0);
            // The running pitch moves a tenth of the way each frame, so a slow bend stays one note
            // while a jump past lineDrift starts another. The note's pitch is fixed from its first
            // frame; repitch may correct it later.
            if (open && std::abs(midi - running) <= settings.lineDrift) {
                last = i;
                ++count;
                confidenceSum += confidence;
                running += 0.1 * (midi - running);
            } else {
                close();
                open = true;
                first = last = i;
                count = 1;
                confidenceSum = confidence;
                running = midi;
                pitch = static_cast<int>(std::floor(midi + 0.5));
            }
            unvoiced = 0;
        } else if (open) {
            // Tolerates bridge unvoiced frames in a row and closes on the next.
            if (unvoiced >= bridge)
                close();
            else
                ++unvoiced;
        }
    }
    close();
    return out;
}

std::vector<std::size_t> outsideKey(const std::vector<CalcNote>& notes, const std::vector<Transient>& transients,
    const std::optional<std::array<int, 7>>& scale, double bpm, const CalcSettings& settings)
{
    std::vector<std::size_t> out;
    if (!scale)
        return out;
    const Attacks attacks(transients, settings);
    const double beat = bpm > 0.0 ? 60.0 / bpm : 0.0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const CalcNote& n = notes[i];
        if (std::find(scale->begin(), scale->end(), pcOf(n.pitch)) != scale->end())
            continue;
        bool excused = false;
        if (beat > 0.0) {
            const Transient* own = attacks.of(n.start);
            const double nearest = std::floor(n.start / beat + 0.5) * beat;
            // An accent outside the key is excused if it has a strong stroke, sits near a beat and
            // lasts long enough. All three are needed, and without a tempo none is excused.
            excused = own != nullptr && own->strength >= settings.accentStrength
                && std::abs(n.start - nearest) <= settings.onBeat && n.length >= settings.accentBeats * beat;
        }
        if (!excused)
            out.push_back(i);
    }
    return out;
}

} // namespace detail

namespace {

// The detector's onsets at or above the onset floor, as transients in seconds.
std::vector<Transient> strongOnsets(const Ears& ears, const CalcSettings& settings)
{
    std::vector<Transient> out;
    if (ears.rate <= 0.0)
        return out;
    const std::size_t n = std::min(ears.onsets.onsetFrames.size(), ears.onsets.strengths.size());
    for (std::size_t i = 0; i < n; ++i)
        if (ears.onsets.strengths[i] >= settings.onsetFloor)
            out.push_back({(settings.onsetShift + static_cast<double>(ears.onsets.onsetFrames[i])) / ears.rate,
                ears.onsets.strengths[i]});
    return out;
}

// The notes as the ear gave them: cut from the pitch track of a line ear, else the model's.
std::vector<CalcNote> startingNotes(const Ears& ears, bool line, const CalcSettings& settings)
{
    if (line)
        return detail::lineNotes(ears.pitch, settings);
    std::vector<CalcNote> notes;
    notes.reserve(ears.notes.size());
    for (const NoteEvent& e : ears.notes)
        notes.push_back({e.start, e.length, e.pitch, e.velocity, 0});
    return notes;
}

// A note with a transient in its attack window starts on it and keeps its end.
void snapToOnsets(std::vector<CalcNote>& notes, const Attacks& attacks)
{
    for (CalcNote& n : notes) {
        if (const Transient* own = attacks.of(n.start)) {
            const double end = endOf(n);
            // A transient late in the window can leave a short note with no length or less;
            // dropShortAndPartials, which runs next, removes it.
            n.start = own->time;
            n.length = end - n.start;
        }
    }
}

// Moves the notes at the indices `outside` to `dropped`, marked as outside the key.
void dropOutside(std::vector<CalcNote>& notes, std::vector<CalcNote>& dropped, const std::vector<std::size_t>& outside)
{
    // The indices must come from this same list in its present order, so nothing may sort or erase
    // between outsideKey and here.
    std::vector<bool> drop(notes.size(), false);
    for (std::size_t i : outside)
        drop[i] = true;
    std::vector<CalcNote> kept;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (drop[i]) {
            dropped.push_back(notes[i]);
            dropped.back().fate = kFateOutside;
        } else {
            kept.push_back(notes[i]);
        }
    }
    notes = std::move(kept);
}

} // namespace

CalcResult calcNotes(const Ears& ears, const SampleData* sample, const CalcText& text, const CalcSettings& settings)
{
    CalcResult r;
    r.ear = ears.ear;
    r.verdict = ears.verdict;
    if (ears.ear != Ear::bp && ears.ear != Ear::crepe && ears.ear != Ear::pyin27)
        return r;
    const bool line = ears.ear != Ear::bp;

    r.transients = strongOnsets(ears, settings);
    // Refers to r.transients, so that list must be filled before and left alone after.
    const Attacks attacks(r.transients, settings);
    std::vector<CalcNote> notes = startingNotes(ears, line, settings);

    // Tidy the notes, pass by pass (all but the last can be switched off in the settings).
    if (line && settings.tidyLines && settings.repitchLines)
        repitch(notes, ears.pitch, settings);
    // Runs after repitch, because the step size is judged on settled pitches.
    if (settings.tidyLines && (line || settings.tidyModelNotes))
        mergeSlides(notes, r.dropped, attacks, line ? settings.slideStepLine : settings.slideStepModel, settings);
    if (settings.rehitMerge)
        mergeRehits(notes, r.dropped, attacks, settings);
    if (!line && settings.ghostDrop)
        dropGhosts(notes, r.dropped, attacks, settings);
    // Waits until the merges and the ghost test are done, because snapping moves the starts they
    // compare.
    if (settings.snapToOnsets)
        snapToOnsets(notes, attacks);
    dropShortAndPartials(notes, ears.seconds);

    // How well the notes give the key the name states.
    if (text.nameKey && !notes.empty()) {
        r.notesGiveIt = calc::notesGiveName(notes, ears.seconds, text.bpm, !line, *text.nameKey);
        // When the notes speak against the named key, neither glides nor outside notes are removed
        // on its account.
        r.disagree = r.notesGiveIt && *r.notesGiveIt < settings.disagreeBelow;
    }

    // Notes out of key are counted before passing notes are absorbed and again after.
    r.outOfKeyBeforeSlides
        = static_cast<int>(detail::outsideKey(notes, r.transients, text.scale, text.bpm, settings).size());
    r.examinedBeforeSlides = static_cast<int>(notes.size());
    if (ears.ear == Ear::crepe && settings.repairGlides && text.scale && !r.disagree)
        absorbGlides(notes, r.dropped, attacks, *text.scale, text.bpm, settings);
    // Worked out afresh, since absorbing glides removes notes and shifts the indices.
    const std::vector<std::size_t> outside = detail::outsideKey(notes, r.transients, text.scale, text.bpm, settings);
    r.outOfKey = static_cast<int>(outside.size());
    r.examined = static_cast<int>(notes.size());
    if (settings.dropOutside && text.scale && !r.disagree && !outside.empty())
        dropOutside(notes, r.dropped, outside);

    // Has to come after the ghost and partial tests, which compare amp as the ear set it.
    if (settings.loudnessFromAudio && sample != nullptr)
        measureLoudness(notes, *sample, settings);
    sortByStartThenPitch(notes);
    r.notes = std::move(notes);
    return r;
}

} // namespace jorv::harmony
