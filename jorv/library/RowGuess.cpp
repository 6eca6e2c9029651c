/*
 * Builds a row from the words of its path, then lets later evidence fill or replace fields
 * according to each field's source and confidence. analyzePath makes the first guess; the file's
 * length, the tail measure and the AI answer are merged into it, and the adopt functions carry
 * user-set and heard fields over from a stored row. Order matters, because many steps look at what
 * is already known: once a length has decided the kind, applyAudioHint leaves it alone. Nothing is
 * kept between calls except in the row itself.
 */
#include "jorv/library/RowGuess.h"

#include "jorv/library/GenreStyle.h"
#include "jorv/library/PathGuess.h"
#include "jorv/library/PathTokens.h"

#include <algorithm>
#include <cmath>

namespace jorv::library {

namespace {

// Lies below kSettledConfidence, so a value from the AI stays open and a later answer can replace
// it.
constexpr float kAiConfidence = 0.8f;

// Not settled and not the user's: a value later evidence may replace.
template <typename T> bool isOpen(const Field<T>& f)
{
    return !f.known() || (f.source != Source::User && f.confidence < kSettledConfidence);
}

// Voicing that an instrument implies: chords sound as one poly sound, keys and leads play one note.
bool voicingFromInstrument(SampleTags& row, Source source, float polyConf, float monoConf)
{
    // The voicing is overwritten without a look at what it holds, so callers must first make sure
    // that it may be replaced. The result tells whether it was set.
    if (!row.instrument.value)
        return false;
    const int i = *row.instrument.value;
    if (i == 13) {
        row.voicing.set(Voicing::Poly, polyConf, source);
        return true;
    }
    if (i == 12 || i == 14) {
        row.voicing.set(Voicing::Mono, monoConf, source);
        return true;
    }
    return false;
}

template <typename T> void copyIfUser(Field<T>& dst, const Field<T>& src, bool& copied)
{
    // The source alone decides, so an empty field marked as the user's is copied as well. The flag
    // is raised but never cleared, which lets one flag serve a whole series of calls.
    if (src.source == Source::User) {
        dst = src;
        copied = true;
    }
}

void kindFromLength(SampleTags& row, double seconds)
{
    // Half a second gives a one-shot and eight seconds a loop; from 1 to 4 seconds inclusive the
    // length says nothing and the kind stays as it was. At 0.65 the guess remains open to better
    // evidence.
    if (seconds < 1.0)
        row.kind.set(Kind::OneShot, 0.65f, Source::Duration);
    else if (seconds > 4.0)
        row.kind.set(Kind::Loop, 0.65f, Source::Duration);
}

} // namespace

namespace detail {

void mergeField(Field<std::string>& field, const std::optional<std::string>& value)
{
    if (value && !field.settled())
        field.set(*value, kAiConfidence, Source::Ai);
}

} // namespace detail

SampleTags analyzePath(const std::string& path)
{
    SampleTags row;
    row.path = path;
    const PathTokens t = tokenizePath(path);
    row.kind = detectKind(t.file, t.folders);
    row.instrument = detectInstrument(t.file, t.folders);

    row.bpm = detectBpm(t.file);
    if (!row.bpm.known()) {
        row.bpm = detectBpm(t.folders);
        // detectBpm receives just a list of words, so the folder origin has to be noted here.
        if (row.bpm.known())
            row.bpm.source = Source::Folder;
    }
    if (!row.bpm.known()) {
        // Glued tempos are the last resort, tried on the file before the folders. Their 0.6 is too
        // low to settle the tempo or to trigger the loop rule below.
        if (const int v = gluedTempo(t.file); v > 0)
            row.bpm.set(v, 0.6f, Source::Filename);
        else if (const int w = gluedTempo(t.folders); w > 0)
            row.bpm.set(w, 0.6f, Source::Folder);
    }
    // A settled tempo is strong evidence for a loop and replaces an unsettled kind. The kind takes
    // the tempo's source, since that is where the evidence was found.
    if (row.bpm.known() && row.bpm.confidence >= kSettledConfidence && !row.kind.settled())
        row.kind.set(Kind::Loop, 0.95f, row.bpm.source);

    KeyFields key = detectKey(t.file);
    // Without a root in the file name, root and scale are both taken from the folders, even if the
    // file name gave a scale, so the two describe the same key.
    if (!key.root.known()) {
        key = detectKey(t.folders);
        key.root.source = key.root.known() ? Source::Folder : Source::Default;
        key.scale.source = key.scale.known() ? Source::Folder : Source::Default;
    }
    row.root = key.root;
    row.scale = key.scale;

    row.style = detectStyle(t.file, t.folders);
    row.genre = detectGenre(t.file, t.folders);
    // The voicing is still unset at this point, so the unconditional write loses nothing.
    voicingFromInstrument(row, Source::Filename, 0.85f, 0.7f);
    return row;
}

bool refreshFromName(SampleTags& row)
{
    if (row.path.empty())
        return false;
    bool changed = false;
    const PathTokens t = tokenizePath(row.path);

    if (row.style.source != Source::User) {
        const Field<std::string> detected = detectStyle(t.file, t.folders);
        if (detected.known()) {
            if (row.style.known()) {
                // This temporary row serves only to split the detected text with styleTags.
                SampleTags found;
                found.style = detected;
                std::vector<std::string> all = found.styleTags();
                const std::vector<std::string> present = row.styleTags();
                all.insert(all.end(), present.begin(), present.end());
                std::string joined = canonicalStyleTags(all);
                if (joined != *row.style.value) {
                    // Only the text changes: the stored confidence and source stay, although words
                    // from the name may have been added.
                    row.style.value = std::move(joined);
                    changed = true;
                }
            } else {
                row.style = detected;
                changed = true;
            }
        }
    }

    // An empty field whose source is User is left empty here, and the voicing below follows the
    // same rule.
    if (!row.instrument.known() && row.instrument.source != Source::User) {
        const Field<int> detected = detectInstrument(t.file, t.folders);
        if (detected.known()) {
            row.instrument = detected;
            changed = true;
        }
    }

    // This comes after the instrument so that one found just now can supply the voicing. The call
    // stands left of the || because it must run even when changed is already true.
    if (!row.voicing.known() && row.voicing.source != Source::User && row.instrument.known())
        changed = voicingFromInstrument(row, Source::Filename, 0.85f, 0.7f) || changed;
    return changed;
}

void applyAi(SampleTags& row, const AiTags& answer)
{
    if (answer.kind && isOpen(row.kind))
        row.kind.set(*answer.kind, kAiConfidence, Source::Ai);

    // A tempo of 0 or below is no tempo: stored, it would stand for the library's lowest.
    if (row.bpm.source != Source::Audio && answer.bpm && *answer.bpm > 0 && isOpen(row.bpm))
        row.bpm.set(*answer.bpm, kAiConfidence, Source::Ai);

    if (row.root.source != Source::Audio)
        detail::mergeField(row.root, answer.root);
    if (row.scale.source != Source::Audio)
        detail::mergeField(row.scale, answer.scale);

    // A number outside 0 to 17 is ignored, and the free-text instrument and the implied voicing
    // are then skipped too.
    const bool namedInstrument = answer.instrument && *answer.instrument >= 0 && *answer.instrument <= 17;
    if (namedInstrument) {
        if (isOpen(row.instrument))
            row.instrument.set(*answer.instrument, kAiConfidence, Source::Ai);
        // The free text describes the answer's instrument, so it is taken only if the row ended up
        // with that same number.
        if (answer.user_instrument && row.instrument.value == answer.instrument)
            detail::mergeField(row.user_instrument, answer.user_instrument);
    }

    if (row.voicing.source != Source::Audio) {
        if (answer.voicing) {
            // A voicing given in the answer takes precedence; one implied by the instrument is
            // used only when the answer has none and the row's instrument came from the AI.
            if (isOpen(row.voicing))
                row.voicing.set(*answer.voicing, kAiConfidence, Source::Ai);
        } else if (row.instrument.source == Source::Ai && namedInstrument && isOpen(row.voicing)) {
            voicingFromInstrument(row, Source::Ai, kAiConfidence, kAiConfidence);
        }
    }

    if (answer.genre && isOpen(row.genre)) {
        if (std::string g = canonicalGenre(*answer.genre); !g.empty())
            row.genre.set(std::move(g), kAiConfidence, Source::Ai);
    }
    if (answer.genre2 && isOpen(row.genre2)) {
        std::string g = canonicalGenre(*answer.genre2);
        // The first genre must be merged before this, so that the comparison sees its final value
        // and the second never repeats it.
        if (!g.empty() && !(row.genre.value && *row.genre.value == g))
            row.genre2.set(std::move(g), kAiConfidence, Source::Ai);
    }

    if (!answer.styles.empty() && isOpen(row.style)) {
        // The answer's styles join the existing words instead of replacing them, and the combined
        // text takes the AI's source and confidence.
        std::vector<std::string> words = row.styleTags();
        words.insert(words.end(), answer.styles.begin(), answer.styles.end());
        if (std::string s = canonicalStyleTags(words); !s.empty())
            row.style.set(std::move(s), kAiConfidence, Source::Ai);
    }

    if (answer.notes && !answer.notes->empty() && !row.notes.settled())
        row.notes.set(*answer.notes, kAiConfidence, Source::Ai);
}

bool adoptUserFields(SampleTags& row, const SampleTags& stored)
{
    bool copied = false;
    copyIfUser(row.kind, stored.kind, copied);
    copyIfUser(row.bpm, stored.bpm, copied);
    copyIfUser(row.root, stored.root, copied);
    copyIfUser(row.scale, stored.scale, copied);
    copyIfUser(row.voicing, stored.voicing, copied);
    copyIfUser(row.instrument, stored.instrument, copied);
    copyIfUser(row.genre, stored.genre, copied);
    copyIfUser(row.genre2, stored.genre2, copied);
    copyIfUser(row.style, stored.style, copied);
    copyIfUser(row.notes, stored.notes, copied);
    copyIfUser(row.user_instrument, stored.user_instrument, copied);
    copyIfUser(row.play_as, stored.play_as, copied);
    // The higher count wins, and this does not affect the returned flag.
    row.asked = std::max(row.asked, stored.asked);
    return copied;
}

void adoptHeardFields(SampleTags& row, const SampleTags& stored)
{
    row.heard = std::max(row.heard, stored.heard);
    // A heard tempo replaces a weak guess, but not a settled one or the user's.
    if (stored.bpm.known() && stored.bpm.source == Source::Audio && row.bpm.source != Source::User
        && (!row.bpm.known() || row.bpm.confidence < kSettledConfidence))
        row.bpm = stored.bpm;
    if (stored.seconds.known() && !row.seconds.known())
        row.seconds = stored.seconds;
    // Unlike the tempo, a heard voicing also replaces a settled guess; only the user's source
    // holds it off.
    if (stored.voicing.known() && stored.voicing.source == Source::Audio && row.voicing.source != Source::User)
        row.voicing = stored.voicing;
    if (stored.root.known() && stored.root.source == Source::Audio && !row.root.known()
        && row.root.source != Source::User) {
        row.root = stored.root;
        // The heard scale is considered only once the heard root was taken, so it is not attached
        // to a root from elsewhere.
        if (stored.scale.known() && stored.scale.source == Source::Audio && !row.scale.known()
            && row.scale.source != Source::User)
            row.scale = stored.scale;
    }
}

bool askedCurrentQuestion(const SampleTags& row)
{
    return row.asked > 1;
}

void applyDurationHint(SampleTags& row, double seconds)
{
    // NaN fails the comparison and changes nothing, like a length that was never measured.
    if (!(seconds > 0.0) || row.kind.known())
        return;
    kindFromLength(row, seconds);
}

TailMeasure measureTail(const float* samples, std::size_t count, double sampleRate)
{
    TailMeasure m;
    // The zero length returned here makes applyAudioHint do nothing.
    if (samples == nullptr || count == 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return m;
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float a = std::fabs(samples[i]);
        if (a > peak) // NaN never compares greater, so it cannot become the peak
            peak = a;
    }
    const double twentyMs = std::floor(0.02 * sampleRate);
    // The comparison is made in double before the cast, because a huge sample rate could give a
    // value that std::size_t cannot hold.
    const std::size_t shortWindow = twentyMs >= static_cast<double>(count) ? count : static_cast<std::size_t>(twentyMs);
    // The tail is the last tenth, but at least 20 ms if the file is that long. At 48000 Hz, 96000
    // samples use 9600, while 4800 samples use 960 instead of 480.
    const std::size_t window = std::max(count / 10, shortWindow);
    double sum = 0.0;
    for (std::size_t i = count - window; i < count; ++i)
        sum += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
    m.peak = peak;
    // The window is empty for fewer than ten samples at a rate below 50 Hz, hence the guard
    // against dividing by zero.
    m.tailRms = window > 0 ? static_cast<float>(std::sqrt(sum / static_cast<double>(window))) : 0.0f;
    m.seconds = static_cast<double>(count) / sampleRate;
    return m;
}

void applyAudioHint(SampleTags& row, const TailMeasure& measure)
{
    if (!(measure.seconds > 0.0) || row.kind.known())
        return;
    if (measure.seconds < 1.0 || measure.seconds > 4.0) {
        kindFromLength(row, measure.seconds);
        return;
    }
    // A nearly silent file gives no usable ratio. The negated test also turns away a NaN peak, and
    // a zero peak never reaches the division.
    if (!(measure.peak >= 0.0001f))
        return;
    // Tail level relative to the peak, in decibels; the floor of 1e-9 keeps the logarithm finite
    // for a silent tail. With a peak of 0.8, a tail of 0.01 gives about -38, a one-shot, and a
    // tail of 0.2 gives about -12, a loop.
    const double level = 20.0 * std::log10(std::max(static_cast<double>(measure.tailRms), 1e-9) / measure.peak);
    row.kind.set(level < -30.0 ? Kind::OneShot : Kind::Loop, 0.6f, Source::Audio);
}

bool isTrack(const SampleTags& row)
{
    if (row.play_as.value && *row.play_as.value != PlayAs::Auto)
        return *row.play_as.value == PlayAs::Track;
    // An unknown length, a NaN or exactly 60 seconds does not make a track.
    if (!row.seconds.value || !(*row.seconds.value > 60.0f))
        return false;
    if (row.kind.source == Source::User)
        return !(row.kind.value && *row.kind.value == Kind::Loop);
    // The name is analysed afresh because row.kind may rest on length alone: kindFromLength calls
    // everything over 4 seconds a loop, which would rule out every long file. Only a settled loop
    // in the name counts against a track.
    const SampleTags guess = analyzePath(row.path);
    return !(guess.kind.settled() && *guess.kind.value == Kind::Loop);
}

} // namespace jorv::library
