// Playing a song as a deck: for every player, whether it wants its song as a deck and on
// which grid, kept in step with the player's deck every 40 ms through the deck's rings; the
// user's play-as choice and grid edit, kept in the track cache's user file and handed to the
// analysis pass; and the track faces fed from what the deck handling knows.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/SampleTags.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/stems/StemSet.h"
#include "jorv/track/state/DeckState.h"
#include "ui/edit/EditWindow.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/TrackCache.h"
#include "ui/tracks/TrackPass.h"
#include "ui/tracks/TrackScan.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

namespace diag = jorv::ui::diag;

// Callers test for a tempo above 0 first and use other words for a missing grid.
juce::String gridWords(const jorv::track::DeckGrid& g)
{
    return diag::fixed(g.bpm, 2) + " BPM, the 1 at " + diag::fixed(g.firstDownbeatSec, 3) + " s";
}

// Exact comparison is right here: the sent grid is a copy of the wanted one, so an unchanged grid
// matches bit for bit and any edit, however small, is sent.
bool sameGrid(const jorv::track::DeckGrid& a, const jorv::track::DeckGrid& b)
{
    return a.bpm == b.bpm && a.firstDownbeatSec == b.firstDownbeatSec;
}

// A result with neither flag, such as the entry setPlayAsTrack creates, may hold the user's choice
// but does not settle whether the song has a grid.
bool isFinal(const jorv::ui::TrackPass::Result& r)
{
    return r.kept || r.analysedNow;
}

} // namespace

// Reads the track cache on the first request for a key and then hands out the entry held in
// memory. Changes to the returned reference stay in memory until keepTrackUser writes them.
jorv::ui::tracks::UserGrid& MainComponent::userGridFor(const std::string& key)
{
    auto it = userGrids.find(key);
    if (it == userGrids.end())
        it = userGrids.emplace(key, trackCache.user(key)).first;
    return it->second;
}

// A key from the results comes before the one found in the cache. memo.path must belong to the
// current sample, which deckWantFor sees to; the answer is empty when neither place has a key.
const std::string& MainComponent::songKeyOf(int player) const
{
    const auto& memo = deckMemos[static_cast<std::size_t>(player)];
    if (const auto it = trackResults.find(memo.path); it != trackResults.end() && !it->second.key.empty())
        return it->second.key;
    return memo.key;
}

// False means that the ring did not take the command. Callers that must not lose it leave their
// memo unchanged, so the next poll sends it again.
bool MainComponent::pushDeckCommand(int player, const jorv::track::DeckCommand& c)
{
    return engine.players[static_cast<std::size_t>(player)]->deckCommands.push(c);
}

// More than a getter: when the player's sample has changed, it first fills the memo anew. The grid
// then comes from a result with a beat, else from the cached grid, unless a final result says that
// there is none. Without a sample the wish is empty and seen is cleared, so the same sample is
// read afresh when it returns.
MainComponent::DeckWant MainComponent::deckWantFor(int player)
{
    const auto i = static_cast<std::size_t>(player);
    auto& memo = deckMemos[i];
    const auto& sample = book.samples[i];
    if (sample == nullptr || book.samplePaths[i].isEmpty()) {
        memo.seen = nullptr;
        return {};
    }
    // The address of the sample tells whether it is a new one, so the path analysis and the cache
    // lookups run once per change and not every 40 ms.
    if (sample.get() != memo.seen) {
        memo.seen = sample.get();
        memo.path = book.samplePaths[i].toStdString();
        memo.guessTrack = false;
        // The test keeps the division defined; a sample without a rate is not guessed to be a
        // track.
        if (sample->sampleRate > 0.0f) {
            const double seconds = static_cast<double>(sample->frames) / static_cast<double>(sample->sampleRate);
            const auto row = jorv::library::analyzePath(memo.path);
            const auto& kind = row.kind;
            // A loop is sure when the user said so or the confidence is at least 0.9. A file of
            // 4320000 frames at 48000 Hz lasts 90 s: guessed a loop at 0.7 it still counts as a
            // track, at 0.95 it does not.
            const bool surelyLoop = kind.known() && *kind.value == jorv::library::Kind::Loop
                && (kind.source == jorv::library::Source::User || kind.confidence >= 0.9f);
            memo.guessTrack = seconds > 60.0 && !surelyLoop;
        }
        // Everything from the last song is cleared before the lookup, which may find nothing. That
        // includes prevMode, so leaveTrack cannot bring back a mode noted for another song.
        memo.userPlayAs = 0;
        memo.cachedGrid.reset();
        memo.key.clear();
        memo.cues.clear();
        memo.barEnd = 0;
        memo.analysedDownbeat = 0.0;
        memo.prevMode.reset();
        if (const auto entry = trackCache.lookupAny(memo.path); entry && !entry->key.empty()) {
            memo.key = entry->key;
            memo.userPlayAs = userGridFor(memo.key).playAs;
            if (const auto eff = trackCache.effective(memo.key)) {
                // An entry without a tempo still fills cachedGrid, with an empty grid. A filled
                // optional thus means that the cache has answered, and pushTrackFaces no longer
                // shows the grid as pending.
                memo.cachedGrid = eff->bpm > 0.0 ? jorv::track::DeckGrid {eff->bpm, eff->firstDownbeatSec}
                                                 : jorv::track::DeckGrid {};
                memo.cues = eff->cues;
                // One past the last bar: a first bar of -2 and 90 bars give 88.
                memo.barEnd = eff->firstBar + static_cast<int>(eff->bars.size());
            }
            // Taken from the analysis itself and not from the effective grid, because
            // editTrackGrid measures its shift by whole bars against this point.
            if (const auto raw = trackCache.analysis(memo.key))
                memo.analysedDownbeat = raw->firstDownbeatSec;
        }
    }
    DeckWant want;
    if (const auto it = trackResults.find(memo.path); it != trackResults.end()) {
        const auto& r = it->second;
        want.asTrack = r.asTrack;
        if (r.hasBeat) {
            want.grid = {r.bpm, r.firstDownbeatSec};
            return want;
        }
        // A final result without a beat ends the search, so a cached grid cannot slip in. A result
        // that is not final decides just between track and sample and leaves the grid to the
        // cache.
        if (isFinal(r))
            return want;
    } else {
        // The user's word comes first, 1 for track and 2 for sample; 0 means no choice, and the
        // guess from length and name decides.
        want.asTrack = memo.userPlayAs != 0 ? memo.userPlayAs == 1 : memo.guessTrack;
    }
    if (memo.cachedGrid)
        want.grid = *memo.cachedGrid;
    return want;
}

// Runs in three passes: load, regrid or unload each deck, then poll the cues of loaded decks, then
// update the strips. The memo changes after the deck has accepted a step, so a refused one is
// simply met again on the next call.
void MainComponent::syncDecks()
{
    auto* router = rig.stemRouter();
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        auto& memo = deckMemos[i];
        auto& state = *engine.players[i];
        const DeckWant want = deckWantFor(p);
        // Built only for a line that is logged: most polls change nothing.
        const auto who = [p] { return "deck: strip " + juce::String(p + 1); };
        if (want.asTrack) {
            // With the same sample already loaded, a changed grid goes over as a command of its
            // own and the song is not loaded again.
            if (memo.loaded != nullptr && memo.loaded == book.samples[i]) {
                if (sameGrid(want.grid, memo.sent))
                    continue;
                jorv::track::DeckCommand c;
                c.kind = jorv::track::DeckCommand::kGrid;
                c.grid = want.grid;
                if (!pushDeckCommand(p, c))
                    continue;
                memo.sent = want.grid;
                diag::log(who() + " grid " + (want.grid.bpm > 0.0 ? gridWords(want.grid) : juce::String("removed")));
                continue;
            }
            const int mode = state.mode.get();
            // Modes 1 and 2 are replaced by 0 for a deck and noted for leaveTrack. If the load
            // below fails, the next try finds mode 0 and so does not overwrite the note.
            if (mode == 1 || mode == 2) {
                memo.prevMode = mode;
                state.mode.set(0);
                state.loopFollowsRoll.set(false);
                playerLoads->refreshSlices(p);
                // Turns the player into a strip of the shown bank; with 8 strips to a bank, player
                // 11 is strip 3 of bank 1. A player outside the bank has no controls to refresh.
                if (const int s = p - bank * kStrips; s >= 0 && s < kStrips)
                    strips[static_cast<std::size_t>(s)]->syncControls();
            }
            // A refused load leaves the memo as it was, so the whole branch runs again on the next
            // pass.
            if (!jorv::track::DeckState(state).load(book.samples[i], want.grid, 0, 0.0))
                continue;
            if (router != nullptr) {
                // The last song's stems are let go before those of the new one are asked for.
                if (memo.loaded != nullptr)
                    router->unload(p);
                router->preload(p, state, book.samples[i]);
                // The frames worked out in pushTrackFaces are -1 or above, so -2 matches none of
                // them and the cue frames are written again for the new song.
                stemCueFrames[i].fill(-2);
            }
            // deckSettings outlives the song, so the strip's QUANT choice is sent again behind
            // each load.
            jorv::track::DeckCommand q;
            q.kind = jorv::track::DeckCommand::kQuantize;
            q.quantize = deckSettings[i][0];
            pushDeckCommand(p, q);
            memo.loaded = book.samples[i];
            memo.sent = want.grid;
            // Makes pollDeckCues send the stored CUE point to the new deck. The seek and the loop
            // still waiting belonged to what played before, so they are dropped too.
            memo.cueRestored = false;
            memo.cuePolls = 0;
            deckWires[i].seekSeconds = -1.0;
            memo.pendingLoopBar = INT_MIN;
            // Just the first load after a fresh choice sets the sidechain flag, so switching
            // between track and sample later keeps the user's setting. It is on when bit 0 is
            // among the chosen stems but not all four are: 1 and 5 turn it on, 0, 14 and 15 do
            // not.
            if (memo.freshLoad) {
                const int stems = state.stems.get() & 15;
                state.isSidechainSource.set(stems != 0 && stems != 15 && (stems & 1) != 0);
                memo.freshLoad = false;
            }
            diag::log(who() + " loads " + juce::File(book.samplePaths[i]).getFileName() + " · "
                + (want.grid.bpm > 0.0 ? gridWords(want.grid) : juce::String("no grid yet")));
        } else if (memo.loaded != nullptr) {
            // If the ring is full, loaded stays set and the unload is tried again; the stems are
            // released after the command has gone in.
            jorv::track::DeckCommand c;
            c.kind = jorv::track::DeckCommand::kUnload;
            if (!pushDeckCommand(p, c))
                continue;
            if (router != nullptr)
                router->unload(p);
            memo.loaded = nullptr;
            memo.cueRestored = false;
            memo.sent = {};
            diag::log(who() + " unloads · plays as a sample");
        }
    }
    // A loop of its own, because the first one leaves a player early with continue in several
    // cases and would skip its cues. A deck loaded just now is polled in the same call, with its
    // grid already noted.
    for (int p = 0; p < kPlayers; ++p)
        if (deckMemos[static_cast<std::size_t>(p)].loaded != nullptr)
            pollDeckCues(p);
    for (int s = 0; s < kStrips; ++s) {
        const auto i = static_cast<std::size_t>(playerOf(s));
        if (i >= deckMemos.size() || strips[static_cast<std::size_t>(s)] == nullptr)
            continue;
        auto& memo = deckMemos[i];
        auto& strip = *strips[static_cast<std::size_t>(s)];
        if (memo.loaded != nullptr) {
            // The file name is split into title and artist just when the path changes, not on
            // every poll.
            if (memo.titledPath != book.samplePaths[i]) {
                const auto [title, artist]
                    = jorv::ui::deck::songTitle(juce::File(book.samplePaths[i]).getFileName().toStdString());
                memo.title = jorv::ui::fromUtf8(title);
                memo.artist = jorv::ui::fromUtf8(artist);
                memo.titledPath = book.samplePaths[i];
            }
            strip.setSongTitle(memo.title, memo.artist);
        }
        strip.setTrack(memo.loaded != nullptr, memo.sent.bpm);
    }
    pushTrackFaces();
}

// Gives -1 for a strip out of range or without a sample, 1 for a track and 0 for a sample. It asks
// deckWantFor, so it may refresh the memo on the way.
int MainComponent::trackStateOf(int strip)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers)
        return -1;
    if (book.samples[static_cast<std::size_t>(p)] == nullptr)
        return -1;
    return deckWantFor(p).asTrack ? 1 : 0;
}

// The choice goes to four places: the result that deckWantFor reads, the user entry in memory, a
// job for the analysis pass and the song's library row. The deck itself changes on the next
// syncDecks.
void MainComponent::setPlayAsTrack(int strip, bool asTrack)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    if (book.samplePaths[i].isEmpty())
        return;
    const std::string path = book.samplePaths[i].toStdString();
    const int word = asTrack ? 1 : 2;
    // A new entry is not final, so deckWantFor takes the choice from it but still falls back to
    // the cached grid.
    auto& result = trackResults[path];
    result.path = path;
    result.asTrack = asTrack;
    result.word = word;
    deckWantFor(p); // the memo knows this sample
    if (const std::string key = songKeyOf(p); !key.empty())
        userGridFor(key).playAs = word;
    startTrackWorkers();
    jorv::ui::TrackPass::Job job;
    job.kind = 1;
    job.file = juce::File(book.samplePaths[i]);
    job.reportStrips = true;
    job.word = word;
    job.setWord = true;
    trackPass.push(job, true);
    // Works on a copy of the stored row, marked as the user's own word with full confidence. A
    // song that is not in the store gets no row.
    if (const auto* stored = tagLibrary.store.find(path)) {
        auto row = *stored;
        row.play_as.set(static_cast<jorv::library::PlayAs>(word), 1.0f, jorv::library::Source::User);
        pendingTrackRows.push_back(std::move(row));
        flushTrackRows();
    }
    diag::log("track: strip " + juce::String(p + 1) + " · play " + juce::File(book.samplePaths[i]).getFileName() + " as a "
        + (asTrack ? "track" : "sample"));
}

// The order matters: the wish must change first, or syncDecks would see a track and set the mode
// to 0 again. Calling syncDecks here unloads the deck without waiting for the next poll.
void MainComponent::leaveTrack(int strip)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    setPlayAsTrack(strip, false);
    auto& memo = deckMemos[i];
    if (memo.prevMode) {
        auto& state = *engine.players[i];
        // The old mode comes back just if it is still the 0 that syncDecks set; a mode chosen
        // since then stays.
        if (state.mode.get() == 0) {
            state.mode.set(*memo.prevMode);
            playerLoads->refreshSlices(p);
        }
        memo.prevMode.reset();
    }
    syncDecks();
    if (strip < kStrips)
        strips[static_cast<std::size_t>(strip)]->syncControls();
    if (strip == focusStrip && editWindow != nullptr)
        editWindow->controls.sync();
}

// With both values absent, the user's grid is removed and the analysed one returns. With one
// given, the other is filled in from the deck's grid, or else from the master tempo or the
// analysed downbeat. The new grid goes to the user file, the result and the deck.
void MainComponent::editTrackGrid(int strip, std::optional<double> bpm, std::optional<double> firstDownbeatSec)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    if (book.samplePaths[i].isEmpty())
        return;
    // A tempo of 0 or below, or a "1" that is not a number, would give no grid at all.
    if (bpm && !(std::isfinite(*bpm) && *bpm > 0.0))
        bpm.reset();
    if (firstDownbeatSec && !std::isfinite(*firstDownbeatSec))
        firstDownbeatSec.reset();
    const juce::String who = "track: strip " + juce::String(p + 1) + " · ";
    // Called for its side effect: the key and the analysed downbeat used below must belong to the
    // sample now in the player.
    deckWantFor(p);
    const std::string key = songKeyOf(p);
    if (key.empty()) {
        diag::log(who + "GRID before the song was keyed: not kept");
        return;
    }
    auto& memo = deckMemos[i];
    auto& grid = userGridFor(key);
    const std::string path = book.samplePaths[i].toStdString();
    // The right side of an assignment is evaluated first, so deckWantFor still finds no entry and
    // answers from the memo. Creating the entry beforehand would make it read the entry's own
    // default.
    if (trackResults.find(path) == trackResults.end())
        trackResults[path].asTrack = deckWantFor(p).asTrack; // a new entry keeps the player's wish
    auto& result = trackResults[path];
    result.path = path;
    result.key = key;
    if (bpm || firstDownbeatSec) {
        const double reference = isFinal(result) ? result.analysisFirstDownbeatSec : memo.analysedDownbeat;
        const bool deckGrid = memo.sent.bpm > 0.0;
        const double tempo = bpm ? *bpm : deckGrid ? memo.sent.bpm : transport.bpm();
        const double one = firstDownbeatSec ? *firstDownbeatSec : deckGrid ? memo.sent.firstDownbeatSec : reference;
        // Length of a bar of four beats in seconds: 240 / 120 BPM = 2 s.
        const double bar = 240.0 / tempo;
        // Moves the 1 by whole bars to the place nearest the analysed one. With 2 s bars, a 1 set
        // at 9.3 s and a reference of 0.5 s, 8.8 / 2 = 4.4 rounds to 4 bars, so 1.3 s is stored.
        // Cues are kept as bar numbers counted from this point, so without the shift they would
        // all move four bars along.
        double stored = one;
        if (bar > 0.0 && std::isfinite(bar))
            stored = one - std::round((one - reference) / bar) * bar; // halves away from zero
        grid.bpm = tempo;
        grid.firstDownbeatSec = stored;
        // The result takes the new grid at once, so syncDecks below sends it to the deck before
        // the pass has run.
        result.hasBeat = true;
        result.bpm = tempo;
        result.firstDownbeatSec = stored;
    } else {
        grid.bpm.reset();
        grid.firstDownbeatSec.reset();
        // Puts the analysed grid, cues and bar end back into the result. If the cache holds no
        // analysis, the result stays as it is for now.
        if (const auto a = trackCache.analysis(key)) {
            result.hasBeat = a->bpm > 0.0;
            result.bpm = a->bpm;
            result.firstDownbeatSec = a->firstDownbeatSec;
            result.cues = a->cues;
            result.barEnd = a->firstBar + static_cast<int>(a->bars.size());
        }
    }
    // Written before the job is queued, so that a pass reading the user file finds the new grid.
    keepTrackUser(key);
    startTrackWorkers();
    jorv::ui::TrackPass::Job job;
    job.kind = 1;
    job.file = juce::File(book.samplePaths[i]);
    job.reportStrips = true;
    job.regrid = true;
    trackPass.push(job, true);
    if (grid.bpm || grid.firstDownbeatSec)
        diag::log(who + "GRID " + diag::fixed(grid.bpm.value_or(0.0), 3) + " BPM, the 1 at "
            + diag::fixed(grid.firstDownbeatSec.value_or(0.0), 4) + " s");
    else
        diag::log(who + "GRID reset");
    syncDecks();
}

// Writes the whole entry for the key, grid and cues alike. A key that userGridFor has not loaded
// has nothing to write; a failed write is logged, and the change lives on in memory.
void MainComponent::keepTrackUser(const std::string& key)
{
    const auto it = userGrids.find(key);
    if (it == userGrids.end())
        return;
    if (!trackCache.storeUser(key, it->second))
        diag::log("track: could not keep the player's grid and cues for " + juce::String(key));
}

// ---- Track faces ----

void MainComponent::pushTrackFaces()
{
    auto* router = rig.stemRouter();
    // For each visible strip a new model is built from the memo, the result and the user's entry,
    // then shown if it differs. Players without a deck are left out after the edit window has been
    // told, since the window must also learn that a track is gone.
    for (int s = 0; s < kStrips; ++s) {
        const int p = playerOf(s);
        if (p >= kPlayers || strips[static_cast<std::size_t>(s)] == nullptr)
            continue;
        const auto i = static_cast<std::size_t>(p);
        const auto& memo = deckMemos[i];
        auto& strip = *strips[static_cast<std::size_t>(s)];
        const bool inWindow = editWindow != nullptr && focusStrip == s;
        const bool loaded = memo.loaded != nullptr;
        if (inWindow) {
            editWindow->controls.setTrack(loaded, memo.sent.bpm > 0.0 ? memo.sent.bpm : 0.0);
            // A generic lambda, so that the test is made on a template parameter: a window type
            // without setTrack(bool) then compiles and the call drops out.
            [](auto& window, bool on) {
                if constexpr (requires { window.setTrack(on); })
                    window.setTrack(on);
            }(*editWindow, loaded);
        }
        if (!loaded)
            continue;
        const auto& deckSet = deckSettings[i];
        const jorv::ui::DeckControls::Prefs prefs {deckSet[0], deckSet[1], deckSet[2]};
        strip.trackFace.deckControls.setPrefs(prefs);
        if (inWindow)
            editWindow->deckRow.setPrefs(prefs);

        jorv::ui::TrackFace::Model m;
        m.sample = memo.loaded;
        m.bpm = memo.sent.bpm;
        m.firstDownbeatSeconds = memo.sent.firstDownbeatSec;
        m.gridValid = memo.sent.bpm > 0.0;
        m.masterBpm = transport.bpm();
        m.progress = -1.0f;
        const bool deckGrid = m.gridValid;
        int barEnd = memo.barEnd;
        const std::vector<jorv::track::HotCue>* cues = &memo.cues;
        const std::string* key = &memo.key;
        if (const auto it = trackResults.find(memo.path); it == trackResults.end()) {
            // The cues and the bar end come from the memo until a result replaces them. The grid
            // is pending just while neither the deck nor the cache has given one.
            m.gridPending = !deckGrid && !memo.cachedGrid;
        } else {
            const auto& r = it->second;
            if (!r.key.empty())
                key = &r.key;
            if (isFinal(r)) {
                m.gridPending = false;
                if (r.hasBeat) {
                    barEnd = r.barEnd;
                    cues = &r.cues;
                }
            } else if (deckGrid || r.notAnalysed) {
                m.gridPending = false;
                // A result marked notAnalysed ends the waiting without being final; its cues
                // replace the cached ones if it has a beat.
                if (r.notAnalysed && r.hasBeat) {
                    barEnd = r.barEnd;
                    cues = &r.cues;
                }
            } else {
                m.gridPending = !memo.cachedGrid;
            }
        }
        if (!key->empty()) {
            const auto& grid = userGridFor(*key);
            m.userGrid = grid.bpm.has_value() || grid.firstDownbeatSec.has_value();
            for (int j = 0; j < jorv::ui::deck::kCueCount; ++j) {
                auto& pad = m.cues[static_cast<std::size_t>(j)];
                const int userBar = grid.cues[static_cast<std::size_t>(j)];
                // INT_MIN means that the user has not touched the pad, so the analysed cue is
                // shown. A bar of 0 or more is the user's own cue, and -1 leaves the pad empty.
                if (userBar == INT_MIN) {
                    if (static_cast<int>(cues->size()) > j && (*cues)[static_cast<std::size_t>(j)].bar >= 0) {
                        const auto& c = (*cues)[static_cast<std::size_t>(j)];
                        pad.bar = c.bar;
                        pad.sameAs = c.repeatOf;
                        pad.start = j == 0 && c.bar == 0;
                    }
                } else if (userBar >= 0) {
                    pad.bar = userBar;
                    pad.user = true;
                    pad.loopBars = grid.cueLoops[static_cast<std::size_t>(j)];
                }
            }
        }
        // A pad may name another one that it repeats. The link is cut when that pad is out of
        // range, empty or now holds a user cue, as it would point at a different place in the
        // song.
        for (auto& pad : m.cues) {
            const int t = pad.sameAs;
            if (t < 0 || t >= jorv::ui::deck::kCueCount || m.cues[static_cast<std::size_t>(t)].user
                || m.cues[static_cast<std::size_t>(t)].bar < 0)
                pad.sameAs = -1;
        }
        // A span runs to the nearest later cue, whatever the order of the pads: cues on bars 0, 16
        // and 48 with the end at 90 give 16, 32 and 42. Two pads on the same bar get the same
        // span, since just later bars count.
        for (int j = 0; j < jorv::ui::deck::kCueCount; ++j) {
            const int b = m.cues[static_cast<std::size_t>(j)].bar;
            if (b < 0)
                continue;
            // A cue beyond the known end gets a span of 0 and not a negative one.
            int end = std::max(barEnd, b);
            for (const auto& other : m.cues)
                if (other.bar > b)
                    end = std::min(end, other.bar);
            m.cueSpans[static_cast<std::size_t>(j)] = end - b;
        }
        if (router != nullptr) {
            if (const auto set = router->heldFor(p); set != nullptr) {
                std::array<int, 8> frames {};
                const double rate = static_cast<double>(memo.loaded->sampleRate);
                // Turns each pad into a frame of the sample, from its own seconds if it has them,
                // else from its bar. Bar 16 at 120 BPM with the 1 at 0.5 s lies at 32.5 s, which
                // is frame 1433250 at 44100 Hz.
                for (int j = 0; j < 8; ++j) {
                    const auto& pad = m.cues[static_cast<std::size_t>(j)];
                    double sec = -1.0;
                    if (pad.seconds >= 0.0)
                        sec = pad.seconds;
                    else if (deckGrid && pad.bar >= 0)
                        sec = pad.bar * 4.0 * 60.0 / m.bpm + m.firstDownbeatSeconds;
                    // The range is tested before the cast to int. The negated comparison also
                    // catches a value that is not a number, and -1 stands for no frame.
                    const double f = std::floor(sec * rate);
                    frames[static_cast<std::size_t>(j)]
                        = sec < 0.0 || !(f < static_cast<double>(INT_MAX)) ? -1 : static_cast<int>(f);
                }
                // The slots are written just when a frame changed or the router holds another set,
                // which has not had them yet. The eight cues go into slots 2 to 9; slots 0 and 1
                // are not touched here.
                if (frames != stemCueFrames[i] || set.get() != stemCueSet[i]) {
                    for (int j = 0; j < 8; ++j)
                        set->want[static_cast<std::size_t>(2 + j)].store(
                            frames[static_cast<std::size_t>(j)], std::memory_order_relaxed);
                    stemCueFrames[i] = frames;
                    stemCueSet[i] = set.get();
                }
            }
        }
        // This code runs every 40 ms, so a face gets a push just when its model has changed.
        const auto show = [&m](jorv::ui::TrackFace& face) {
            if (face.model == m)
                return;
            face.model = m;
            face.pushModel();
        };
        show(strip.trackFace);
        if (inWindow) {
            show(editWindow->trackFace);
            auto& row = editWindow->deckRow;
            row.sample = memo.loaded;
            // While the grid is pending, the row gets tempo 0 and no valid grid. syncLive runs on
            // every call, outside the comparison that spares the faces.
            row.bpm = m.gridPending ? 0.0 : m.bpm;
            row.gridValid = !m.gridPending && m.gridValid;
            row.gridPending = m.gridPending;
            row.syncLive();
        }
    }
}
