// The master chord progression: built from a sheet, installed, chosen and stepped; the loop
// re-picks of every choice; the library loops that could lead a locked progression.
#include "ui/master/MasterProgression.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/engine/ScenePayload.h"
#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/CalcPicks.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/harmony/MasterProgression.h"
#include "jorv/library/RowGuess.h"
#include "services/master/MasterRules.h"
#include "ui/master/MasterSection.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace jorv::ui {

namespace {

// Keeps the list of chord progressions the band can play over, with a loop and pitch per strip for
// each option. A new list enters through setProgression, which settles the chosen option before it
// prepares loop picks and has the section re-render its followers. An arrow step goes from
// stepProgression to chooseProgression, or waits in pendingChoice until loopDecoded or the tick in
// landDueLoopPicks releases it. The generation counter tells the section that rendered parts are
// stale, while loopPickGeneration discards decodes asked for by an older list.
constexpr int kMgPlayers = MasterSection::kPlayers;

// A path's file name without its extension, from the text alone.
juce::String mgStem(const std::string& path)
{
    // Only a dot after the first character starts an extension: "/a.b/kick.wav" gives "kick",
    // while ".take" keeps its whole name. The slash is cut first so that a dot in a folder name
    // cannot shorten the result.
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return jorv::ui::fromUtf8(name);
}

juce::String mgSourceLabel(int source)
{
    switch (source) {
    case 1:
        return "A (the chord loop, locked)";
    case 2:
        return "B (fitted to the leader's line)";
    case 3:
        return "C (the library, the producer's pick first)";
    default:
        return "none";
    }
}

} // namespace

MasterProgression::MasterProgression(Engine& e, Transport& t, PlayerBook& b, MasterHost& h, MasterSection& s)
    : engine(e)
    , transport(t)
    , book(b)
    , host(h)
    , section(s)
{
}

// ---- Building, installing, choosing and stepping ----

jorv::SessionData::Progression MasterProgression::fromSheet(const SheetChords& sheet)
{
    // An empty result stands for no progression; setProgression ignores it because it has no
    // options.
    jorv::SessionData::Progression out;
    if (sheet.steps.empty())
        return out;
    const harmony::ChordTrack spelled = harmony::trackOf(sheet.steps, sheet.key);
    if (spelled.spans.empty())
        return out;
    out.source = 3;
    // Searching backwards from position 0 makes this a prefix test: "library x" passes and "my
    // library x" does not.
    const bool fromLibrary = sheet.source.rfind("library ", 0) == 0;
    harmony::McpChoice first;
    first.id = fromLibrary ? sheet.id : "sheet";
    first.track = spelled;
    first.fit = 1.0f;
    first.why = sheet.source;
    // The library is asked only when the target yields a project key. Otherwise this list stays
    // empty and the sheet's own chords are the single option.
    std::vector<harmony::McpChoice> library;
    if (const auto key = jorv::library::projectKeyOf(sheet.target))
        library = harmony::mcpFromLibrary(fromLibrary ? sheet.id : std::string(), sheet.query, *key, 5);
    // The sheet's progression may itself be one of the library's answers. Its name and fit are
    // then borrowed from that entry in place of the fit of 1 set above.
    for (const harmony::McpChoice& c : library)
        if (c.id == first.id) {
            first.name = c.name;
            first.fit = c.fit;
        }
    if (first.name.empty())
        first.name = fromLibrary ? sheet.id : "THE BRIEF'S";
    // The option is moved out here, so the comparisons below read options.front() and not the
    // emptied local.
    out.options.push_back(std::move(first));
    // Five are asked of the library because one of them can be the sheet's own, which is dropped
    // below. The finished list holds at most five: the sheet's and four more.
    for (harmony::McpChoice& c : library) {
        if (out.options.size() >= 5)
            break;
        // An entry is skipped for the same id, for no chords, or for the same chords under another
        // id, so that an arrow step leads to a different progression.
        if (c.id == out.options.front().id || c.track.spans.empty() || master::sameTrack(c.track, spelled))
            continue;
        // Each option takes the sheet's key, so stepping between options does not change how the
        // chords are spelled.
        c.track.key = spelled.key;
        out.options.push_back(std::move(c));
    }
    out.track = spelled;
    return out;
}

void MasterProgression::setProgression(jorv::SessionData::Progression next, const juce::String& reason)
{
    if (next.options.empty())
        return;
    progression = std::move(next);
    // A stored choice may lie outside the new list: 7 with three options becomes 2, and -1 becomes
    // 0. The early return on an empty list keeps the upper bound from falling below the lower one.
    progression.chosen = std::clamp(progression.chosen, 0, static_cast<int>(progression.options.size()) - 1);
    progression.track = progression.options[static_cast<std::size_t>(progression.chosen)].track;
    // A waiting index pointed into the list just replaced, so it is dropped before anything can
    // act on it.
    pendingChoice = -1;
    ++generation;
    juce::StringArray names;
    for (const harmony::McpChoice& c : progression.options)
        names.add(jorv::ui::fromUtf8(c.name));
    diag::log("mcp: " + mgSourceLabel(progression.source) + ", " + juce::String(static_cast<int>(names.size()))
        + " options -- " + reason + " -- [" + names.joinIntoString(" | ") + "] -- plays"
        + master::chordsLine(progression.track, section.keyShift()));
    // The picks are prepared after the chosen index is settled, because the chosen option records
    // the loops playing now. applyFollow comes last and sees the raised generation, which makes it
    // render the followers again.
    prepareLoopPicks();
    host.refreshChordScreen();
    section.applyFollow();
}

void MasterProgression::chooseProgression(int index, const juce::String& reason)
{
    const int n = static_cast<int>(progression.options.size());
    if (index < 0 || index >= n)
        return;
    const harmony::McpChoice& choice = progression.options[static_cast<std::size_t>(index)];
    progression.chosen = index;
    progression.track = choice.track;
    ++generation;
    const bool playing = transport.playing.load(std::memory_order_relaxed);
    // The hand-over bar is read once and used for both the loops and the followers' parts. Reading
    // it twice could split them over two bars if the transport crossed a bar line in between.
    const std::int64_t bar = jorv::handoverBar(transport, transport.position.load(std::memory_order_relaxed));
    landLoopPicks(index, bar);
    // The override holds for this one call. Without it applyFollow would choose its own landing
    // bar, and if it stayed set, later passes would aim at a bar already gone.
    section.followLandingBar = bar;
    section.applyFollow();
    section.followLandingBar.reset();
    host.refreshChordScreen();
    // In a locked progression an option's id is the path of its loop, so its file name is what is
    // shown. An id with no slash or dot, such as "heard", comes through unchanged.
    if (progression.source == 1)
        host.sayBriefly(mgStem(choice.id));
    diag::log("mcp: option " + juce::String(index + 1) + " of " + juce::String(n) + " (" + reason + ") -- "
        + jorv::ui::fromUtf8(choice.name) + " --" + master::chordsLine(progression.track, section.keyShift())
        + (playing ? " -- on bar " + juce::String(bar) : juce::String(" -- at once")));
}

// A loop counts as decoding while its path has no entry in pickedLoops. A failed decode leaves an
// entry holding null, which ends the wait; testing the pointer instead would hold the choice for
// good. A choice with no list has nothing to wait for.
bool MasterProgression::loopsDecoding(int choice) const
{
    if (choice < 0 || choice >= static_cast<int>(progression.loopPick.size()))
        return false;
    const auto& list = progression.loopPick[static_cast<std::size_t>(choice)];
    return std::any_of(list.begin(), list.end(), [this](const jorv::SessionData::Progression::LoopPick& pick) {
        return !pick.path.empty() && pickedLoops.find(pick.path) == pickedLoops.end();
    });
}

void MasterProgression::stepProgression(int delta)
{
    const int n = static_cast<int>(progression.options.size());
    if (n < 2)
        return;
    // Steps count from the waiting choice when there is one: with option 0 playing and option 1
    // waiting, another step forward aims at option 2. The ends do not wrap round.
    const int from = pendingChoice >= 0 ? pendingChoice : progression.chosen;
    const int target = std::clamp(from + delta, 0, n - 1);
    if (target == from)
        return;
    // An armed scene matters only to a choice that changes loops, since its re-picks are
    // themselves posted as a scene. A choice that changes only chords goes ahead while a scene is
    // armed.
    const bool forLoops = loopsDecoding(target);
    if (forLoops || (repickWanted(target) && engine.scenePending())) {
        pendingChoice = target;
        diag::log(
            "mcp: option " + juce::String(target + 1) + " waits for " + (forLoops ? "its loops" : "the armed scene"));
        host.refreshChordScreen();
        return;
    }
    pendingChoice = -1;
    chooseProgression(target, delta < 0 ? "the < arrow" : "the > arrow");
}

// ---- Loop re-picks ----

void MasterProgression::prepareLoopPicks()
{
    // Raised before any new decode is asked for, so that a result still on its way for the old
    // lists is turned away by loopDecoded.
    ++loopPickGeneration;
    pickedLoops.clear();
    repickRetry = -1;
    const int choices = static_cast<int>(progression.options.size());
    if (choices == 0)
        return;
    // The project key may be absent. No new picks are made then, but picks already in the lists
    // are still decoded at the end.
    const auto key = master::projectKey(host.keyRoot(), host.mood());

    // Strips whose loops may change with the chords: melodic loops the library picked, keyed.
    std::vector<int> candidates;
    for (int p = 0; p < kMgPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const auto& state = *engine.players[i];
        // The master is left out because its loops come with a locked progression from the
        // section. Also left out are strips with a loop picked by hand, a crate of fewer than two
        // entries, no sample, another play mode, a loop that follows its roll, or a family of 3 or
        // lower.
        if (p == section.masterState.slot || book.mirrors[i].pickedByHand || book.crates[i].size() < 2
            || book.samplePaths[i].isEmpty() || state.mode.get() != master::kLoop || state.loopFollowsRoll.get()
            || section.familyOfPlayer(p) <= 3)
            continue;
        // With no sample map passed, the answer rests on the strip's tags alone. A strip that
        // fails here keeps its loop under each option.
        if (!jorv::library::keyForMove(section.tagsOfPlayer(p), nullptr)) {
            diag::log("mcp: strip " + juce::String(p + 1) + " states no key -- it stays as it is");
            continue;
        }
        candidates.push_back(p);
    }
    // One list per choice; lists past the last choice go. (With no strip to re-pick, no empty
    // lists are added: an absent list holds no pick, and the project's text stays as it was.)
    if (progression.loopPick.size() > static_cast<std::size_t>(choices) || (key && !candidates.empty()))
        progression.loopPick.resize(static_cast<std::size_t>(choices));

    if (key && !candidates.empty()) {
        // The options are stored in the written key, so each track is moved by this shift before
        // loops are compared with what will sound.
        const int shift = section.keyShift();
        for (const int p : candidates) {
            const auto i = static_cast<std::size_t>(p);
            // The two lists run in parallel: entry n of one belongs to entry n of the other. Both
            // must be complete before picksOver runs, because its result points into maps and
            // growing the vector would invalidate that pointer.
            std::vector<harmony::SampleMap> maps;
            std::vector<std::string> mapPaths;
            for (const CratePick& entry : book.crates[i]) {
                const std::string path = entry.path.toStdString();
                const auto map = host.sampleMap(path);
                const jorv::library::SampleTags* row = host.storedRow(path);
                if (map == nullptr || !harmony::calculator::calculable(*map) || row == nullptr
                    || !jorv::library::keyForMove(*row, map.get()))
                    continue;
                maps.push_back(*map);
                mapPaths.push_back(path);
            }
            if (maps.empty()) {
                diag::log("mcp: strip " + juce::String(p + 1) + " has no heard loop in its crate -- it stays");
                continue;
            }
            for (int c = 0; c < choices; ++c) {
                auto& list = progression.loopPick[static_cast<std::size_t>(c)];
                if (list.size() <= i)
                    list.resize(i + 1);
                // Only gaps are filled. A pick restored with a project or set by a locked
                // progression stays, which is why repickProgressionLoops empties the lists before
                // it calls this method.
                if (!list[i].path.empty())
                    continue;
                // The chosen option records the loop and pitch in place now, so returning to it
                // restores them. A retune still waiting for its bar counts as in place: a strip at
                // 0 with +3 pending is recorded at +3.
                if (c == progression.chosen) {
                    list[i] = {book.samplePaths[i].toStdString(),
                        section.pendingRetune ? (*section.pendingRetune)[i] : engine.players[i]->pitchSemitones.get()};
                    continue;
                }
                const harmony::ChordTrack over
                    = master::shiftTrack(progression.options[static_cast<std::size_t>(c)].track, shift);
                const auto picks = harmony::calculator::picksOver(over, maps, *key, 1);
                // With no usable pick the entry stays empty, and the strip keeps whatever it plays
                // when this option is chosen.
                if (picks.empty() || picks.front().map == nullptr)
                    continue;
                const auto& pick = picks.front();
                // The distance from the start of maps is the index of the pick: a pointer to
                // maps[2] gives 2, and mapPaths[2] is its file.
                const std::string& path = mapPaths[static_cast<std::size_t>(pick.map - maps.data())];
                const jorv::library::SampleTags* row = host.storedRow(path);
                const int pitch = row != nullptr ? jorv::library::moveFor(*row, pick.map, *key) : 0;
                list[i] = {path, static_cast<float>(pitch)};
                diag::log("mcp: option " + juce::String(c + 1) + " re-picks strip " + juce::String(p + 1) + ": "
                    + mgStem(path) + " FIT " + (pick.fit.ok ? juce::String(pick.fit.points) : juce::String("-"))
                    + ", PITCH " + juce::String(pitch));
            }
        }
    }

    // Every picked loop decoded ahead, once; a loop a player holds is taken as it is.
    std::set<std::string> paths;
    for (const auto& list : progression.loopPick)
        for (const auto& pick : list)
            if (!pick.path.empty())
                paths.insert(pick.path);
    // The set holds a path once even when several options or strips share it, so no loop is
    // decoded twice in this pass.
    for (const std::string& path : paths) {
        std::shared_ptr<const jorv::SampleData> held;
        for (int p = 0; p < kMgPlayers && held == nullptr; ++p)
            if (book.samples[static_cast<std::size_t>(p)] != nullptr
                && book.samplePaths[static_cast<std::size_t>(p)].toStdString() == path)
                held = book.samples[static_cast<std::size_t>(p)];
        if (held != nullptr) {
            pickedLoops[path] = std::move(held);
            continue;
        }
        // The request carries the present generation, which loopDecoded compares when the sample
        // comes back.
        host.decodeLoop(path, loopPickGeneration);
    }
}

// Results may arrive in any order. Each is stored, null included, and the waiting choice plays
// when its last missing loop is in: with two loops to wait for, the first arrival changes nothing
// and the second releases it.
void MasterProgression::loopDecoded(
    int forGeneration, const std::string& path, std::shared_ptr<const SampleData> sample)
{
    if (forGeneration != loopPickGeneration)
        return;
    pickedLoops[path] = std::move(sample);
    // The index is copied and the field cleared before the choice is played, so the tick cannot
    // find it waiting and play it again.
    const int waiting = pendingChoice;
    if (waiting < 0 || loopsDecoding(waiting))
        return;
    pendingChoice = -1;
    chooseProgression(waiting, "its loops are in");
}

bool MasterProgression::repickWanted(int choice) const
{
    if (choice < 0 || choice >= static_cast<int>(progression.loopPick.size()))
        return false;
    const auto& list = progression.loopPick[static_cast<std::size_t>(choice)];
    for (std::size_t p = 0; p < list.size() && p < static_cast<std::size_t>(kMgPlayers); ++p) {
        if (list[p].path.empty())
            continue;
        // Pitches closer than 0.0001 semitone count as equal, so rounding alone does not post a
        // scene. The same file at another pitch is still a change.
        if (list[p].path != book.samplePaths[p].toStdString()
            || std::abs(list[p].pitch - engine.players[p]->pitchSemitones.get()) > 1e-4f)
            return true;
    }
    return false;
}

// Gathers the re-picks on a captured copy of the project and posts them as one payload. The
// players' book changes only after the engine has accepted it, so a refusal leaves the strips
// showing what they play.
void MasterProgression::landLoopPicks(int choice, std::int64_t bar)
{
    if (!repickWanted(choice))
        return;
    const jorv::SessionData captured = host.captureProject();
    const auto& list = progression.loopPick[static_cast<std::size_t>(choice)];
    std::vector<jorv::Repick> repicks;
    for (std::size_t i = 0; i < list.size() && i < captured.players.size() && i < static_cast<std::size_t>(kMgPlayers);
         ++i) {
        const auto& pick = list[i];
        if (pick.path.empty())
            continue;
        const auto decoded = pickedLoops.find(pick.path);
        // An entry holding null marks a failed decode. That strip keeps its loop while the others
        // in the list still change.
        if (decoded == pickedLoops.end() || decoded->second == nullptr) {
            diag::log("mcp: strip " + juce::String(static_cast<int>(i) + 1) + " -- " + jorv::ui::fromUtf8(pick.path)
                + " could not be decoded; it stays");
            continue;
        }
        jorv::Repick r;
        r.player = static_cast<int>(i);
        // When only the pitch changes, the book's own sample object is reused. The stem check
        // further down compares pointers, and a second copy of the same file would look like a new
        // loop.
        r.sample = pick.path == book.samplePaths[i].toStdString() && book.samples[i] != nullptr ? book.samples[i]
                                                                                                : decoded->second;
        // The record starts as a copy of the captured player. Only the fields tied to the old loop
        // are replaced below, and its other settings carry over.
        jorv::SessionData::Player& rec = r.state = captured.players[i];
        rec.samplePath = pick.path;
        rec.markerL = 0.0f;
        rec.markerS = 0.0f;
        rec.markerE = 1.0f;
        rec.loopSeat = 0;
        rec.loopSeatApplied = 0;
        // The tempo is guessed from the path alone; without a guess the loop is taken to be at the
        // transport's tempo.
        const auto guessed = jorv::library::analyzePath(pick.path).bpm.value;
        rec.sampleBpm = guessed ? static_cast<float>(*guessed) : static_cast<float>(transport.bpm());
        rec.bpmManual = false;
        rec.pitchSemitones = pick.pitch;
        if (guessed && r.sample->sampleRate > 0.0f && r.sample->frames > 0) {
            const double seconds = static_cast<double>(r.sample->frames) / r.sample->sampleRate;
            // A four-beat bar lasts 240 / bpm seconds, so 8 seconds at 120 make 4 bars, stored as
            // 400. Ten bars would be held to 8, stored as 800. Without a tempo guess the captured
            // length stays.
            rec.loopLengthBarsX100 = 100 * std::clamp(master::roundAway(seconds * *guessed / 240.0), 1, 8);
        }
        repicks.push_back(std::move(r));
    }
    if (repicks.empty())
        return;
    // The old samples are noted before the loop below overwrites the book, for the comparison that
    // decides on stems.
    std::vector<std::shared_ptr<const jorv::SampleData>> before;
    for (const jorv::Repick& r : repicks)
        before.push_back(book.samples[static_cast<std::size_t>(r.player)]);
    if (!engine.postScene(jorv::repickPayload(captured, repicks, bar))) {
        // Tried again from the chord screen's tick for the hand-over bar of that moment.
        diag::log("mcp: the re-pick could not be posted (the scene ring was full)");
        host.warn(juce::String(juce::CharPointer_UTF8("queue full \xe2\x80\x94 try again")));
        // The option is remembered for the tick to post again. Returning here leaves the book and
        // the list of posted strips as they were.
        repickRetry = choice;
        return;
    }
    repickRetry = -1;
    postedRepicks.clear();
    for (std::size_t k = 0; k < repicks.size(); ++k) {
        const jorv::Repick& r = repicks[k];
        const int p = r.player;
        const auto i = static_cast<std::size_t>(p);
        auto& state = *engine.players[i];
        // Stems are fetched for a strip that had them on, unless it keeps the same sample and its
        // stems are still on.
        if (captured.players[i].stems != 0 && !(r.sample == before[k] && state.stems.get() != 0))
            host.prefetchStems(p, r.sample, state.mode.get() == master::kLoop);
        const juce::String name = mgStem(r.state.samplePath);
        // The book takes the new loop as soon as the scene is armed, so the strips show it ahead
        // of the bar on which it sounds.
        book.samples[i] = r.sample;
        book.samplePaths[i] = jorv::ui::fromUtf8(r.state.samplePath);
        book.sampleNames[i] = name;
        book.mirrors[i].pickedByHand = false;
        book.mirrors[i].loopSeat = 0;
        book.mirrors[i].loopSeatApplied = 0;
        host.showSample(p);
        diag::log("mcp: strip " + juce::String(p + 1) + " re-picked to " + name + " at PITCH "
            + master::generalNumber(r.state.pitchSemitones) + ", armed for bar " + juce::String(bar));
        postedRepicks.push_back(p);
    }
    // Goes with postedRepicks: landDueLoopPicks syncs those strips once this bar has been reached.
    postedRepickBar = bar;
}

void MasterProgression::landDueLoopPicks()
{
    // A choice waiting for its loops or for the armed scene.
    if (pendingChoice >= 0 && !loopsDecoding(pendingChoice)
        && !(repickWanted(pendingChoice) && engine.scenePending())) {
        // Copied and cleared first, so chooseProgression runs with nothing marked as waiting.
        const int waited = pendingChoice;
        pendingChoice = -1;
        chooseProgression(waited, "it waited");
    }
    // Loops the scene ring refused, posted again once it has room, for the bar of now.
    if (repickRetry >= 0) {
        // A retry is worth making only for the option still playing. The bar is worked out afresh
        // on each try, because the one first aimed at may have passed.
        if (repickRetry != progression.chosen)
            repickRetry = -1;
        else if (!engine.scenePending())
            landLoopPicks(
                repickRetry, jorv::handoverBar(transport, transport.position.load(std::memory_order_relaxed)));
    }
    if (postedRepicks.empty())
        return;
    const bool playing = transport.playing.load(std::memory_order_relaxed);
    const std::int64_t now = transport.barAt(transport.position.load(std::memory_order_relaxed));
    // While playing, the strips are synced only from the posted bar on. While stopped there is no
    // bar to wait for, but the scene must still have left the ring.
    if ((playing && now < postedRepickBar) || engine.scenePending())
        return;
    for (const int p : postedRepicks) {
        host.syncPlayer(p);
        diag::log("mcp: strip " + juce::String(p + 1) + " landed by bar " + juce::String(now) + ", PITCH "
            + diag::fixed(engine.players[static_cast<std::size_t>(p)]->pitchSemitones.get(), 2));
    }
    postedRepicks.clear();
}

// ---- Loops that could lead a locked progression ----

std::vector<jorv::ui::LeaderCandidate> MasterProgression::leaderCandidates(int player)
{
    std::vector<jorv::ui::LeaderCandidate> out;
    const auto key = master::projectKey(host.keyRoot(), host.mood());
    if (!key || player < 0 || player >= kMgPlayers)
        return out;
    const auto i = static_cast<std::size_t>(player);
    if (engine.players[i]->mode.get() != master::kLoop)
        return out;
    // A crate with fewer than two entries is filled once and then measured again. If it is still
    // that short, the player has no other loop to offer.
    if (book.masterCrates[i].size() < 2)
        host.parkMasterCrate(player);
    if (book.masterCrates[i].size() < 2)
        return out;
    // Entry 0 and the loop already playing are passed over. The rest keep the order the crate gave
    // them.
    for (std::size_t k = 1; k < book.masterCrates[i].size(); ++k) {
        const juce::String& file = book.masterCrates[i][k].path;
        if (file == book.samplePaths[i])
            continue;
        if (auto c = leaderCandidateOf(file.toStdString(), *key))
            out.push_back(std::move(*c));
    }
    return out;
}

std::optional<jorv::ui::LeaderCandidate> MasterProgression::leaderCandidateOf(
    const std::string& path, const jorv::harmony::calculator::Key& key)
{
    if (!host.isOutsideFile(path))
        return std::nullopt;
    const jorv::library::SampleTags* row = host.storedRow(path);
    const auto map = host.sampleMap(path);
    // The stated tempo is required because candidateRegion below reads its value directly; the key
    // is required for the move.
    if (row == nullptr || !row->bpm.known() || !jorv::library::keyForMove(*row, map.get()))
        return std::nullopt;
    // Only a stored hearing is used, so listing candidates does not start a listen.
    auto hearing = host.cachedHearing(path);
    if (!hearing)
        return std::nullopt;
    jorv::ui::LeaderCandidate c;
    c.path = path;
    c.name = mgStem(path).toStdString();
    c.move = static_cast<float>(jorv::library::moveFor(*row, map.get(), key));
    // The region depends on the move just computed, and it reads the hearing before that is moved
    // into the result below.
    c.region = jorv::ui::candidateRegion(*hearing, *row->bpm.value, static_cast<int>(c.move), section.keyShift());
    c.hint = jorv::ui::statedHint(*row);
    c.hearing = std::move(*hearing);
    return c;
}

} // namespace jorv::ui
