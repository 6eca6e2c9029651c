// Landing the sheet on the message thread: the progression (a library progression spelled in
// the project key, or the chords the brief spelled), the picks by handle, the band groove, the
// master's crate and hearing, THE MASTER block, onSheet, and the first writer wave.
#include "services/ai/AiProducer.h"

#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/CalcOdds.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/KeyAnchors.h"
#include "services/ai/BandGroove.h"
#include "services/ai/MasterListen.h"
#include "services/project/FileKinds.h"

#include <algorithm>

namespace jorv::ui {

namespace {

// Any mode outside these four words, an empty or unknown one included, counts as major.
// settleProgression compares the answer with the project key to decide whether a respelling on the
// relative key is needed.
bool candidateIsMinor(const std::string& mode)
{
    return mode == "minor" || mode == "dorian" || mode == "phrygian" || mode == "harmonic";
}

// Every root, set bass and tone-fit pitch class moved up by `shift`, modulo 12.
void shiftCandidate(harmony::Candidate& c, int shift)
{
    // The second modulo keeps the result in 0 to 11 for a negative shift too: 5 moved by 9 gives
    // 14, then 2, and 2 moved by -3 gives -1, then 11.
    const auto wrap = [shift](int pc) { return ((pc + shift) % 12 + 12) % 12; };
    for (library::ChordStep& step : c.steps) {
        step.root = wrap(step.root);
        // A negative bass means that none is set. Wrapping it would turn -1 into a real pitch
        // class, 8 for a shift of 9.
        if (step.bass >= 0)
            step.bass = wrap(step.bass);
    }
    for (harmony::ToneFit& fit : c.tones)
        for (auto* list : {&fit.chordTones, &fit.colourTones, &fit.avoidTones})
            for (std::int32_t& pc : *list)
                pc = wrap(pc);
}

} // namespace

void AiProducer::finishOnMessageThread()
{
    // The callbacks are copied and running is cleared before onDone, so a handler that starts
    // another build or replaces the callbacks finds the producer idle and the call still runs on
    // its own copy.
    if (cancelled.load()) {
        const Callbacks copy = callbacks;
        running.store(false);
        if (copy.onDone)
            copy.onDone();
        return;
    }
    // The order matters: the master block below quotes the progression, and both settleGroove and
    // the master's crate read the pick paths that settlePicks resolves.
    settleProgression();
    settlePicks();
    settleGroove();

    std::optional<library::SampleTags> masterTags;
    std::optional<harmony::Hearing> masterHearing;
    const int m = sheet.master;
    // Only a loop anchor has a recording to look up. A written master leaves both optionals empty,
    // and masterBlockFor then works from the progression alone.
    if (library::isLoopAnchor(sheet.anchor) && m >= 0 && m <= 7) {
        const auto mi = static_cast<std::size_t>(m);
        library::TagStore store;
        store.merge(heardLoopRows);
        std::vector<library::CrateEntry> crate = library::mixCrate(store, sheet.recipe.target, sheet.recipe.slots[mi],
            static_cast<unsigned>(sheet.seed), recent ? &*recent : nullptr, static_cast<unsigned>(m + 1), nullptr,
            nullptr, library::CrateDepth::standard);
        // The resolved pick goes in ahead of the mix, because the front entry is the one taken as
        // the master below.
        putPickFirst(crate, store, sheet.pickPath[mi]);
        if (!crate.empty() && crate.front().tags != nullptr) {
            masterTags = *crate.front().tags;
            // The lookup has precedence, and the cache is tried only when no lookup was given. If
            // neither yields a hearing, the block tells the writers to play over the session
            // progression.
            if (hearingLookup)
                masterHearing = hearingLookup(masterTags->path);
            else if (const auto file = outsideFile(masterTags->path))
                masterHearing = MasterListen::readCache(MasterListen::cacheKey(*file));
        }
    }
    // This has to be stored before planWaves, since writerUserPrompt pastes masterBlock into the
    // writers' prompts.
    masterBlock = masterBlockFor(sheet, masterTags ? &*masterTags : nullptr, masterHearing ? &*masterHearing : nullptr);
    if (callbacks.onSheet)
        callbacks.onSheet(sheet);
    planWaves();
}

// Decides which chords the session uses and records where they came from in progressionSource,
// whose wording is tested later here and in sessionSheetForPrompt. The note odds come last because
// they need the final chords.
void AiProducer::settleProgression()
{
    const std::optional<harmony::calculator::Key> key = library::projectKeyOf(sheet.recipe.target);
    sheet.progressionQuery = query;
    std::vector<std::string> ids;
    for (const harmony::Candidate& c : candidates)
        ids.push_back(c.id);
    const bool hasChords = !sheet.progression.empty();
    const reply::ProgressionChoice choice
        = reply::chooseProgression(sheet.progression_id, hasChords, sheet.chordsFromBrief, ids);
    const std::string fromReply = "the reply (the library could not spell one)";
    switch (choice.kind) {
    case 3:
        sheet.progressionSource = "the brief (\"" + sheet.progression_from_brief + "\")";
        break;
    case 1:
    case 2: {
        std::optional<harmony::Candidate> spelled;
        // Without a project key nothing can be spelled, so the case falls through to the reply's
        // own chords if there are any.
        if (key)
            spelled = harmony::progressionById(choice.id, *key, sheet.richness);
        if (spelled && !spelled->steps.empty()) {
            const bool keyMajor = key->mode == 0 || key->mode == 4;
            const bool minorCandidate = candidateIsMinor(spelled->mode);
            std::string relative;
            // A minor progression in a major project is spelled again on the relative minor, nine
            // semitones up: for C major (0) that is A minor (9). The same 9 is then added to its
            // pitch classes. If the respelling fails or has no steps, the first spelling stays.
            if (minorCandidate && keyMajor) {
                if (const auto rel = harmony::calculator::projectKey(key->root + 9, "minor"))
                    if (auto again = harmony::progressionById(choice.id, *rel, sheet.richness);
                        again && !again->steps.empty()) {
                        shiftCandidate(*again, 9);
                        spelled = std::move(again);
                        relative = "minor";
                    }
            } else if (!minorCandidate && !keyMajor) {
                // The mirror case: a major progression in a minor project goes to the relative
                // major three semitones up, A minor (9) to C major (12, the same pitch class as
                // 0).
                if (const auto rel = harmony::calculator::projectKey(key->root + 3, "major"))
                    if (auto again = harmony::progressionById(choice.id, *rel, sheet.richness);
                        again && !again->steps.empty()) {
                        shiftCandidate(*again, 3);
                        spelled = std::move(again);
                        relative = "major";
                    }
            }
            sheet.progression = spelled->steps;
            sheet.toneFits = spelled->tones;
            sheet.progression_id = choice.id;
            sheet.progressionName = spelled->name.empty() ? choice.id : spelled->name;
            // Keep the "library " prefix: the tone fits below survive only with it, and
            // sessionSheetForPrompt looks for it before naming the progression.
            sheet.progressionSource = "library " + choice.id;
            if (!relative.empty())
                sheet.progressionSource += " (on the relative " + relative + ")";
            if (choice.kind == 2)
                sheet.progressionSource += " (the reply's id was not one shown: the first candidate)";
        } else if (hasChords) {
            sheet.progressionSource = fromReply;
        }
        break;
    }
    case 4:
        sheet.progressionSource = fromReply;
        break;
    default:
        break;
    }
    // Tone fits describe the library's spelling, so they must not stay beside chords from the
    // brief or the reply.
    if (sheet.progression_id.empty() || sheet.progressionSource.rfind("library ", 0) != 0)
        sheet.toneFits.clear();

    // Cleared first, so a build with no key or no chords cannot show the writers an earlier
    // build's odds.
    noteOdds = {};
    if (key && !sheet.progression.empty()) {
        const harmony::ChordTrack track = harmony::trackOf(sheet.progression, sheetKey(sheet.recipe.target));
        for (const std::string& line : harmony::calculator::oddsLinesOf(track, *key))
            noteOdds += juce::String::fromUTF8(line.c_str()) + "\n";
    }
}

void AiProducer::settlePicks()
{
    std::array<reply::PickSlot, 8> requests;
    for (int i = 0; i < 8; ++i) {
        const auto si = static_cast<std::size_t>(i);
        const library::Slot& slot = sheet.recipe.slots[si];
        reply::PickSlot& r = requests[si];
        r.handle = sheet.pick[si];
        r.instrument = slot.instrument;
        // A handle counts only on a sample strip that the build may refill; kept strips,
        // notes-only strips, kits and synths take no pick.
        r.allowed = !sheet.kept[si] && !sheet.notesOnly[si] && sheet.engine[si] == kSample;
        r.refusesLoops = slot.playsWrittenNotes;
        r.topLoop = sheet.role[si] == band::Role::topLoop;
        if (slot.masterCrate)
            r.voicing = slot.heardPoly ? 1 : 0;
    }
    sheet.pickPath = reply::resolvePicks(requests, shownPicks);
    for (LeaderPlan& option : sheet.options) {
        if (option.pick.empty() || !library::isLoopAnchor(option.anchor) || option.slot < 0 || option.slot > 7)
            continue;
        // An option is resolved alone in a fresh request list, with its strip opened to picks and
        // to loops, because as leader that strip would play the loop itself. The voicing follows
        // the option's anchor, not the strip's slot.
        const auto si = static_cast<std::size_t>(option.slot);
        std::array<reply::PickSlot, 8> one;
        one[si] = requests[si];
        one[si].handle = option.pick;
        one[si].allowed = true;
        one[si].refusesLoops = false;
        one[si].voicing = option.anchor == library::Anchor::polyLoop ? 1 : 0;
        option.pickPath = reply::resolvePicks(one, shownPicks)[si];
    }
}

void AiProducer::settleGroove()
{
    int strip = -1;
    // The strip test in the loop condition stops at the first free top loop; later ones do not
    // affect the groove.
    for (int i = 0; i < 8 && strip < 0; ++i) {
        const auto si = static_cast<std::size_t>(i);
        if (sheet.role[si] == band::Role::topLoop && !sheet.kept[si] && sheet.engine[si] == kSample
            && sheet.recipe.slots[si].instrument >= 0)
            strip = i;
    }
    std::optional<groove::Groove> measured;
    std::string name;
    if (strip >= 0 && grooveLookup) {
        const auto si = static_cast<std::size_t>(strip);
        library::TagStore store;
        store.merge(grooveRows);
        library::GrooveContext context;
        context.grooveOf = grooveLookup;
        std::vector<library::CrateEntry> crate = library::mixCrate(store, sheet.recipe.target, sheet.recipe.slots[si],
            static_cast<unsigned>(sheet.seed), recent ? &*recent : nullptr, static_cast<unsigned>(strip + 1), nullptr,
            &context, library::CrateDepth::standard);
        putPickFirst(crate, store, sheet.pickPath[si]);
        if (!crate.empty() && crate.front().tags != nullptr) {
            // The path is also the key for the groove lookup. With no slash in it, find_last_of
            // gives npos, npos + 1 wraps to 0, and the whole path becomes the name.
            const std::string& path = crate.front().tags->path;
            measured = grooveLookup(path);
            // The file name's bytes as they are; the framework's text would change bytes that are not UTF-8.
            name = path.substr(path.find_last_of('/') + 1);
            // With no pick named, the measured loop is pinned as this strip's pick, so the strip
            // and the groove refer to the same recording.
            if (sheet.pickPath[si].empty())
                sheet.pickPath[si] = path;
        }
    }
    // Reached with or without a top loop: an empty measurement is passed on together with the
    // sheet's swing.
    bandgroove::Choice choice = bandgroove::choose(measured, name, sheet.swing);
    sheet.bandGroove = std::move(choice.groove);
    sheet.grooveReason = std::move(choice.reason);
}

} // namespace jorv::ui
