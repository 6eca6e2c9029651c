/*
 * Reads pitches back into degree notes and merges a user's edit into the part it was rendered
 * from. An edit is compared with a fresh rendering, which tells for each sounding note which
 * degree note it came from. Untouched degree notes are kept, the remaining notes are read from
 * their pitches, and the result is rendered again to see whether the kept ones still sound the
 * same.
 */
#include "jorv/harmony/DegreeReadBack.h"

#include "jorv/harmony/DegreeFrame.h"
#include "jorv/harmony/DegreeRender.h"

#include <vector>

namespace jorv::harmony {
namespace detail {

// Gives one degree note per pattern note in the same order. The frame gets no part, so a part's
// own hand plays no role in the reading.
DegreePart toRolesWith(const Pattern& pattern, const ChordTrack& track, Role role, const RenderOptions* options)
{
    const Frame frame(track, role, options, nullptr);
    DegreePart part;
    part.length = pattern.lengthBeats;
    part.notes.reserve(pattern.notes.size());
    for (const Note& n : pattern.notes)
        part.notes.push_back(roleOf(frame, n, role));
    return part;
}

} // namespace detail

DegreePart toRoles(const Pattern& pattern, const ChordTrack& track, Role role)
{
    return detail::toRolesWith(pattern, track, role, nullptr);
}

DegreePart applyEdit(
    const DegreePart& part, const ChordTrack& track, Role role, const Pattern& edited, const RenderOptions& options)
{
    std::vector<int> sources;
    std::vector<DegreeNote> occurrences;
    // sources[r] is the index in `occurrences` of the degree note behind rendered note r; each
    // repetition of the part has occurrences of its own.
    const Pattern rendered = detail::renderWith(part, track, role, options, &sources, &occurrences);
    const double total = rendered.lengthBeats;

    // Match each edited note with the first rendered note that sounds exactly the same.
    std::vector<bool> renderedMatched(rendered.notes.size(), false);
    std::vector<bool> editedMatched(edited.notes.size(), false);
    for (std::size_t e = 0; e < edited.notes.size(); ++e) {
        for (std::size_t r = 0; r < rendered.notes.size(); ++r) {
            // A rendered note can serve only once, so if the user doubles a note, one copy counts
            // as kept and the other as added.
            if (!renderedMatched[r] && rendered.notes[r] == edited.notes[e]) {
                renderedMatched[r] = true;
                editedMatched[e] = true;
                break;
            }
        }
    }
    std::vector<int> count(occurrences.size(), 0);
    std::vector<int> matched(occurrences.size(), 0);
    for (std::size_t r = 0; r < rendered.notes.size(); ++r) {
        const auto o = static_cast<std::size_t>(sources[r]);
        ++count[o];
        if (renderedMatched[r])
            ++matched[o];
    }

    DegreePart result;
    result.length = total;
    result.clean = part.clean;
    result.hand = part.hand;
    std::vector<std::vector<Note>> expected;
    std::vector<bool> keptWhole(occurrences.size(), false);
    for (std::size_t o = 0; o < occurrences.size(); ++o) {
        // A degree note stays only if all its sounding notes survive: a three-note chord with one
        // deleted has count 3 and matched 2. One that sounded nothing is left out as well.
        if (count[o] == 0 || matched[o] != count[o])
            continue;
        keptWhole[o] = true;
        result.notes.push_back(occurrences[o]);
        std::vector<Note> sound;
        for (std::size_t r = 0; r < rendered.notes.size(); ++r)
            if (static_cast<std::size_t>(sources[r]) == o)
                sound.push_back(rendered.notes[r]);
        // expected[i] holds the sound of result.notes[i], so both must grow together.
        expected.push_back(std::move(sound));
    }

    Pattern readBack;
    readBack.lengthBeats = total;
    // What survives of a broken chord is still wanted, so these notes are read back one by one
    // with the edited ones.
    for (std::size_t r = 0; r < rendered.notes.size(); ++r)
        if (renderedMatched[r] && !keptWhole[static_cast<std::size_t>(sources[r])])
            readBack.notes.push_back(rendered.notes[r]);
    for (std::size_t e = 0; e < edited.notes.size(); ++e)
        if (!editedMatched[e])
            readBack.notes.push_back(edited.notes[e]);
    for (const DegreeNote& n : detail::toRolesWith(readBack, track, role, &options).notes)
        result.notes.push_back(n);

    // Keep the kept notes sounding as they did: a note whose sound changed is frozen as it was.
    const std::size_t kept = expected.size();
    bool changed = true;
    // Freezing one note can move its neighbours, so the check repeats until nothing changes, for
    // at most kept + 1 passes.
    for (std::size_t pass = 0; changed && pass <= kept; ++pass) {
        changed = false;
        std::vector<int> nowSources;
        std::vector<DegreeNote> nowOccurrences;
        const Pattern now = detail::renderWith(result, track, role, options, &nowSources, &nowOccurrences);
        // The comparison needs occurrence i to be result note i. Differing counts mean a note was
        // skipped or repeated, so the indexes cannot be relied on.
        if (nowOccurrences.size() != result.notes.size())
            break;
        for (std::size_t i = 0; i < kept; ++i) {
            const DegreeNote& note = result.notes[i];
            // A fixed pitch is not placed by its neighbours, so it needs no check.
            if (!note.written || note.kind == DegreeKind::fixed)
                continue;
            std::vector<Note> sound;
            for (std::size_t r = 0; r < now.notes.size(); ++r)
                if (static_cast<std::size_t>(nowSources[r]) == i)
                    sound.push_back(now.notes[r]);
            if (sound == expected[i])
                continue;
            Pattern was;
            was.lengthBeats = total;
            was.notes = expected[i];
            const DegreePart frozen = detail::toRolesWith(was, track, role, &options);
            if (frozen.notes.empty())
                continue;
            // The first frozen note takes the old place and the others go to the end, so the first
            // `kept` indexes still match `expected`.
            result.notes[i] = frozen.notes.front();
            for (std::size_t k = 1; k < frozen.notes.size(); ++k)
                result.notes.push_back(frozen.notes[k]);
            changed = true;
        }
    }
    return result;
}

} // namespace jorv::harmony
