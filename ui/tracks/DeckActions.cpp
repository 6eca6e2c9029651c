/*
 * Keeps the decks of all players in step with the samples the player book holds, and turns presses
 * on the strips into deck commands. syncDecks is the pass to call again and again: wantFor decides
 * for each player whether its sample plays as a track and on which grid, syncDeck loads, regrids
 * or unloads to match, pollCues finishes what had to wait, and the titles and faces follow. The
 * memo of each player carries the state between these steps. The presses go out as commands on the
 * deck's ring, so their effect is read back later through viewOf. What the user decides about a
 * song is stored under its key, or under its path while it has none.
 */
#include "ui/tracks/DeckActions.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/SampleTags.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/stems/StemSet.h"
#include "jorv/state/track/DeckState.h"
#include "services/players/PlayerBook.h"
#include "ui/tracks/TrackScan.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

using track::DeckCommand;

juce::String gridWords(const track::DeckGrid& g)
{
    return diag::fixed(g.bpm, 2) + " BPM, the 1 at " + diag::fixed(g.firstDownbeatSec, 3) + " s";
}

// Exact comparison is enough, because memo.sent is a copy of the grid wantFor gave earlier: an
// unchanged grid compares equal, and the smallest edit counts as a new one to send.
bool sameGrid(const track::DeckGrid& a, const track::DeckGrid& b)
{
    return a.bpm == b.bpm && a.firstDownbeatSec == b.firstDownbeatSec;
}

// The analysis is done: analysed now, or kept from the cache.
bool isFinal(const TrackPass::Result& r)
{
    return r.kept || r.analysedNow;
}

DeckCommand commandOf(std::uint8_t kind)
{
    DeckCommand c;
    c.kind = kind;
    return c;
}

juce::String beatWord(double beat)
{
    return std::isfinite(beat) ? diag::fixed(beat, 3) : juce::String("-");
}

} // namespace

DeckActions::DeckActions(Engine& e, Transport& t, PlayerBook& b, TrackShelf& s, DeckHost& h)
    : engine(e)
    , transport(t)
    , book(b)
    , shelf(s)
    , host(h)
{
}

// Each player starts with launch choice 0, loop length index 3 and jump length index 5, in the
// order in which act reads them.
std::array<DeckPrefs, kDeckPlayers> DeckActions::defaultSettings()
{
    std::array<DeckPrefs, kDeckPlayers> s {};
    s.fill({0, 3, 5});
    return s;
}

// The strip is not checked here. On bank 1 strip -1 would give kDeckStrips - 1, a valid player of
// bank 0, so callers test the strip for being negative as well as the player for being too high.
int DeckActions::playerOf(int strip) const
{
    return host.bank() * kDeckStrips + strip;
}

// ---- Decks ----

const std::string& DeckActions::songKeyOf(int player) const
{
    // The key in the scan result wins over the one remembered from the cache. The path comes from
    // the memo, so the answer is for the sample wantFor last saw; call wantFor first where the
    // sample may have just changed. The reference points into the result or the memo and must not
    // outlive a change of either.
    const auto& memo = memos[static_cast<std::size_t>(player)];
    if (const auto it = shelf.results.find(memo.path); it != shelf.results.end() && !it->second.key.empty())
        return it->second.key;
    return memo.key;
}

bool DeckActions::hasSong(int player) const
{
    return player >= 0 && player < kDeckPlayers && memos[static_cast<std::size_t>(player)].loaded != nullptr;
}

// False means the ring had no room. Callers that must not lose a command leave their memo as it
// was in that case, so that the next pass sees the same difference and tries again.
bool DeckActions::pushCommand(int player, const DeckCommand& c)
{
    return engine.players[static_cast<std::size_t>(player)]->deckCommands.push(c);
}

// Answers what the player should be, without touching the deck. A scan result decides first, then
// the user's word from the cache, then the guess; the grid comes from the result if it has a beat,
// else from the cache. It also refreshes the memo when the sample has changed, so even a call
// whose answer is ignored has an effect.
DeckActions::Want DeckActions::wantFor(int player)
{
    const auto i = static_cast<std::size_t>(player);
    auto& memo = memos[i];
    const auto& sample = book.samples[i];
    if (sample == nullptr || book.samplePaths[i].isEmpty()) {
        // Forgetting the seen sample makes the next one refill the memo, even if the same sample
        // comes back.
        memo.seen = nullptr;
        return {};
    }
    // The path analysis and the cache lookups run once per sample object and not on every poll.
    // Everything remembered about the previous song is replaced or cleared here; a field left out
    // would leak into the new song.
    if (sample.get() != memo.seen) {
        memo.seen = sample.get();
        memo.path = book.samplePaths[i].toStdString();
        memo.guessTrack = false;
        if (sample->sampleRate > 0.0f) {
            const double seconds = static_cast<double>(sample->frames) / static_cast<double>(sample->sampleRate);
            const auto row = library::analyzePath(memo.path);
            const auto& kind = row.kind;
            // Over 60 seconds counts as a track unless the path surely says loop. A file of 200 s
            // marked Loop with confidence 0.95 stays a sample; with 0.8 it becomes a track, unless
            // that kind came from the user. Without a sample rate there is no length, and the
            // guess stays false.
            const bool surelyLoop = kind.known() && *kind.value == library::Kind::Loop
                && (kind.source == library::Source::User || kind.confidence >= 0.9f);
            memo.guessTrack = seconds > 60.0 && !surelyLoop;
        }
        memo.userPlayAs = 0;
        memo.cachedGrid.reset();
        memo.key.clear();
        memo.cues.clear();
        memo.barEnd = 0;
        memo.analysedDownbeat = 0.0;
        memo.prevMode.reset();
        if (const auto entry = shelf.cache.lookupAny(memo.path); entry && !entry->key.empty()) {
            memo.key = entry->key;
            // 0 is no word from the user, 1 is track and 2 is sample, as setPlayAsTrack stores
            // them.
            memo.userPlayAs = shelf.userGridFor(memo.key).playAs;
            if (const auto eff = shelf.cache.effective(memo.key)) {
                // A cached song without a tempo gets an empty grid, not an empty optional. faceFor
                // relies on the difference: an empty grid means the answer is known, no value
                // means it is still to come.
                memo.cachedGrid
                    = eff->bpm > 0.0 ? track::DeckGrid {eff->bpm, eff->firstDownbeatSec} : track::DeckGrid {};
                memo.cues = eff->cues;
                // The bar after the last one: a first bar of -1 and 50 bars give 49.
                memo.barEnd = eff->firstBar + static_cast<int>(eff->bars.size());
            }
            // Taken from the analysis itself, because editGrid measures the user's first downbeat
            // against it.
            if (const auto raw = shelf.cache.analysis(memo.key))
                memo.analysedDownbeat = raw->firstDownbeatSec;
        }
    }
    Want want;
    if (const auto it = shelf.results.find(memo.path); it != shelf.results.end()) {
        const auto& r = it->second;
        want.asTrack = r.asTrack;
        if (r.hasBeat) {
            want.grid = {r.bpm, r.firstDownbeatSec};
            return want;
        }
        // A finished analysis without a beat is an answer too: the grid stays empty and the cached
        // one is not used.
        if (isFinal(r))
            return want;
    } else {
        want.asTrack = memo.userPlayAs != 0 ? memo.userPlayAs == 1 : memo.guessTrack;
    }
    if (memo.cachedGrid)
        want.grid = *memo.cachedGrid;
    return want;
}

// Covers the players of every bank, not just the shown strips. All decks are synced before any cue
// is polled, and the faces come last, so that they show the songs and grids this pass has settled.
void DeckActions::syncDecks()
{
    auto* router = host.stemRouter();
    for (int p = 0; p < kDeckPlayers; ++p)
        syncDeck(p, router);
    for (int p = 0; p < kDeckPlayers; ++p)
        if (memos[static_cast<std::size_t>(p)].loaded != nullptr)
            pollCues(p);
    showTitles();
    pushFaces();
}

// Brings one deck to what wantFor asks for: a new grid for the song already on it, a load, an
// unload, or nothing. The memo changes only after the deck has accepted the step, so a refused one
// is repeated by the next pass.
void DeckActions::syncDeck(int p, stems::StemRouter* router)
{
    const auto i = static_cast<std::size_t>(p);
    auto& memo = memos[i];
    auto& state = *engine.players[i];
    const Want want = wantFor(p);
    // Built only for a line that is logged: most polls change nothing.
    const auto who = [p] { return "deck: strip " + juce::String(p + 1); };
    if (want.asTrack) {
        // The same sample is still on the deck, so only its grid can differ. The song is not
        // loaded again for that, which leaves its position and its loops to the deck.
        if (memo.loaded != nullptr && memo.loaded == book.samples[i]) {
            if (sameGrid(want.grid, memo.sent))
                return;
            DeckCommand c;
            c.kind = DeckCommand::kGrid;
            c.grid = want.grid;
            if (!pushCommand(p, c))
                return;
            // Recorded only after the push went through; otherwise the next pass would take the
            // grid for sent and the deck would keep the old one.
            memo.sent = want.grid;
            diag::log(who() + " grid " + (want.grid.bpm > 0.0 ? gridWords(want.grid) : juce::String("removed")));
            return;
        }
        // A deck runs in mode 0, so mode 1 or 2 is set aside for leaveTrack to put back. If the
        // load below is refused, the next pass finds mode 0 and skips this block, so the
        // remembered mode is not overwritten.
        const int mode = state.mode.get();
        if (mode == 1 || mode == 2) {
            memo.prevMode = mode;
            state.mode.set(0);
            state.loopFollowsRoll.set(false);
            host.refreshSlices(p);
            // Turns the player back into a strip of the shown bank. A player of another bank falls
            // outside 0 to kDeckStrips - 1 and has no strip to refresh.
            if (const int s = p - host.bank() * kDeckStrips; s >= 0 && s < kDeckStrips)
                host.syncStrip(s);
        }
        if (!track::DeckState(state).load(book.samples[i], want.grid, 0, 0.0))
            return;
        if (router != nullptr) {
            // The router lets go of the old song before it gets the new one for the same player.
            if (memo.loaded != nullptr)
                router->unload(p);
            router->preload(p, state, book.samples[i]);
            // giveStemCues computes -1 or a frame from 0 up, so -2 matches nothing and forces the
            // cue starts to be handed over again for the new song.
            stemCueFrames[i].fill(-2);
        }
        DeckCommand q;
        q.kind = DeckCommand::kQuantize;
        q.quantize = deckSettings[i][0];
        pushCommand(p, q);
        memo.loaded = book.samples[i];
        memo.sent = want.grid;
        // From here the memo describes the new song. Its saved CUE is still to be restored, and a
        // seek or a loop that was waiting for the previous song is dropped, since pollCues would
        // otherwise apply it to this one.
        memo.cueRestored = false;
        memo.cuePolls = 0;
        wires[i].seekSeconds = -1.0;
        memo.pendingLoopBar = INT_MIN;
        if (memo.freshLoad) {
            const int stems = state.stems.get() & 15;
            // A fresh load becomes a sidechain source only when part of the stems play and bit 0
            // is among them: masks 1 and 5 do, while 6 lacks the bit, and 0 and 15 are not a part.
            state.isSidechainSource.set(stems != 0 && stems != 15 && (stems & 1) != 0);
            memo.freshLoad = false;
        }
        diag::log(who() + " loads " + juce::File(book.samplePaths[i]).getFileName() + " · "
            + (want.grid.bpm > 0.0 ? gridWords(want.grid) : juce::String("no grid yet")));
    } else if (memo.loaded != nullptr) {
        DeckCommand c;
        c.kind = DeckCommand::kUnload;
        // If the ring is full, the song stays in the memo as loaded, and the next pass asks for
        // the unload again.
        if (!pushCommand(p, c))
            return;
        if (router != nullptr)
            router->unload(p);
        memo.loaded = nullptr;
        memo.cueRestored = false;
        memo.sent = {};
        diag::log(who() + " unloads · plays as a sample");
    }
}

// Each shown strip: the title of the song on its deck, and whether it shows a deck.
void DeckActions::showTitles()
{
    for (int s = 0; s < kDeckStrips; ++s) {
        const auto i = static_cast<std::size_t>(playerOf(s));
        // The shown bank can reach past the last player; such strips are skipped.
        if (i >= memos.size())
            continue;
        auto& memo = memos[i];
        if (memo.loaded != nullptr) {
            // The file name is split into title and artist once per path. titledPath tells which
            // song the stored words belong to.
            if (memo.titledPath != book.samplePaths[i]) {
                const auto [title, artist]
                    = deck::songTitle(juce::File(book.samplePaths[i]).getFileName().toStdString());
                memo.title = fromUtf8(title);
                memo.artist = fromUtf8(artist);
                memo.titledPath = book.samplePaths[i];
            }
            host.showSongTitle(s, memo.title, memo.artist);
        }
        // Also told for an empty deck, so that the strip stops showing one after an unload.
        host.showTrack(s, memo.loaded != nullptr, memo.sent.bpm);
    }
}

// -1 without a player or a sample, 1 for a track, 0 for a sample. This is the wish and not the
// deck's state: after setPlayAsTrack it answers at once, while the deck follows at the next
// syncDecks.
int DeckActions::trackStateOf(int strip)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kDeckStrips || p >= kDeckPlayers)
        return -1;
    if (book.samples[static_cast<std::size_t>(p)] == nullptr)
        return -1;
    return wantFor(p).asTrack ? 1 : 0;
}

// Records the user's word in three places: in the scan result, where wantFor finds it at once, in
// the song's user data if it has a key, and under the path. The deck itself is not touched;
// syncDecks does that.
void DeckActions::setPlayAsTrack(int strip, bool asTrack)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kDeckPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    if (book.samplePaths[i].isEmpty())
        return;
    const std::string path = book.samplePaths[i].toStdString();
    const int word = asTrack ? 1 : 2;
    auto& result = shelf.results[path];
    result.path = path;
    result.asTrack = asTrack;
    result.word = word;
    wantFor(p); // the memo knows this sample
    if (const std::string key = songKeyOf(p); !key.empty())
        shelf.userGridFor(key).playAs = word;
    TrackPass::Job job;
    job.kind = 1;
    job.file = juce::File(book.samplePaths[i]);
    job.reportStrips = true;
    job.word = word;
    job.setWord = true;
    shelf.lookAt(job);
    shelf.keepWord(path, word);
    diag::log("track: strip " + juce::String(p + 1) + " · play " + juce::File(book.samplePaths[i]).getFileName()
        + " as a " + (asTrack ? "track" : "sample"));
}

// The word has to change first, because syncDecks unloads the deck only when wantFor no longer
// asks for a track. The strip is refreshed last, when the mode and the deck are both settled.
void DeckActions::leaveTrack(int strip)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kDeckPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    setPlayAsTrack(strip, false);
    auto& memo = memos[i];
    if (memo.prevMode) {
        auto& state = *engine.players[i];
        // The earlier mode returns only if the player is still in mode 0. Any other mode was
        // chosen since, and it stays.
        if (state.mode.get() == 0) {
            state.mode.set(*memo.prevMode);
            host.refreshSlices(p);
        }
        memo.prevMode.reset();
    }
    syncDecks();
    if (strip < kDeckStrips)
        host.syncStrip(strip);
    host.syncEditRow(strip);
}

// A value left out keeps what the deck has now; with both left out the user's grid is removed and
// the analysis' one returns. The result is changed along with the stored grid, so the syncDecks at
// the end sends the new grid without waiting for the scan.
void DeckActions::editGrid(int strip, std::optional<double> bpm, std::optional<double> firstDownbeatSec)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kDeckPlayers)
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
    wantFor(p);
    const std::string key = songKeyOf(p);
    // The user's grid is stored by song key, so without one there is nothing to store it under.
    if (key.empty()) {
        diag::log(who + "GRID before the song was keyed: not kept");
        return;
    }
    auto& memo = memos[i];
    auto& grid = shelf.userGridFor(key);
    const std::string path = book.samplePaths[i].toStdString();
    if (shelf.results.find(path) == shelf.results.end())
        shelf.results[path].asTrack = wantFor(p).asTrack; // a new entry keeps the player's wish
    auto& result = shelf.results[path];
    result.path = path;
    result.key = key;
    if (bpm || firstDownbeatSec) {
        // The first downbeat as analysed, before any edit. Measuring from it and not from the last
        // edit keeps repeated edits from drifting away bar by bar.
        const double reference = isFinal(result) ? result.analysisFirstDownbeatSec : memo.analysedDownbeat;
        const bool deckGrid = memo.sent.bpm > 0.0;
        // The given tempo, else the deck's, else the master's. The first downbeat falls back in
        // the same way, ending at the analysed one.
        const double tempo = bpm ? *bpm : deckGrid ? memo.sent.bpm : transport.bpm();
        const double one = firstDownbeatSec ? *firstDownbeatSec : deckGrid ? memo.sent.firstDownbeatSec : reference;
        const double bar = 240.0 / tempo;
        // The user may mark any downbeat as the 1, so whole bars are taken off until it lies
        // within half a bar of the analysed one. At 120 BPM a bar is 2 s: with the reference at
        // 1.0 s, a mark at 21.3 s is 10.15 bars away, 10 bars come off and 1.3 s is stored. Bar
        // numbers, and the cues that use them, so keep their places in the song.
        double stored = one;
        if (bar > 0.0 && std::isfinite(bar))
            stored = one - std::round((one - reference) / bar) * bar; // halves away from zero
        grid.bpm = tempo;
        grid.firstDownbeatSec = stored;
        result.hasBeat = true;
        result.bpm = tempo;
        result.firstDownbeatSec = stored;
    } else {
        // With the user's values gone, the tempo, the downbeat, the cues and the bar count all
        // come from the stored analysis again, and together, since the cues count bars on that
        // grid.
        grid.bpm.reset();
        grid.firstDownbeatSec.reset();
        if (const auto a = shelf.cache.analysis(key)) {
            result.hasBeat = a->bpm > 0.0;
            result.bpm = a->bpm;
            result.firstDownbeatSec = a->firstDownbeatSec;
            result.cues = a->cues;
            result.barEnd = a->firstBar + static_cast<int>(a->bars.size());
        }
    }
    shelf.keepUser(key);
    TrackPass::Job job;
    job.kind = 1;
    job.file = juce::File(book.samplePaths[i]);
    job.reportStrips = true;
    job.regrid = true;
    shelf.lookAt(job);
    if (grid.bpm || grid.firstDownbeatSec)
        diag::log(who + "GRID " + diag::fixed(grid.bpm.value_or(0.0), 3) + " BPM, the 1 at "
            + diag::fixed(grid.firstDownbeatSec.value_or(0.0), 4) + " s");
    else
        diag::log(who + "GRID reset");
    syncDecks();
}

// ---- Track faces ----

void DeckActions::pushFaces()
{
    for (int s = 0; s < kDeckStrips; ++s) {
        const int p = playerOf(s);
        if (p >= kDeckPlayers)
            continue;
        const auto i = static_cast<std::size_t>(p);
        const auto& memo = memos[i];
        const bool loaded = memo.loaded != nullptr;
        // The edit view is told about an empty deck too, so this comes before the check that skips
        // it.
        if (host.editStrip() == s)
            host.showEditTrack(loaded, memo.sent.bpm > 0.0 ? memo.sent.bpm : 0.0);
        // giveStemCues reads the sample rate through face.sample, which is memo.loaded, so an
        // empty deck must not get past this point.
        if (!loaded)
            continue;
        host.showDeckPrefs(s, deckSettings[i]);
        const DeckFace face = faceFor(p);
        giveStemCues(p, face);
        host.showFace(s, face);
    }
}

// The deck's grid, the grid's state (pending until the first analysis or a grid of the
// user's), and the pads: the user's own cues over the analysis' ones, with their spans.
DeckFace DeckActions::faceFor(int p)
{
    const auto& memo = memos[static_cast<std::size_t>(p)];
    DeckFace m;
    m.sample = memo.loaded;
    m.bpm = memo.sent.bpm;
    m.firstDownbeatSec = memo.sent.firstDownbeatSec;
    m.gridValid = memo.sent.bpm > 0.0;
    m.masterBpm = transport.bpm();
    const bool deckGrid = m.gridValid;
    // The bar count, the cues and the key start from the cache and are swapped for those of the
    // scan result where it has better ones. The pointers save copying the cue list on every pass.
    int barEnd = memo.barEnd;
    const std::vector<track::HotCue>* cues = &memo.cues;
    const std::string* key = &memo.key;
    if (const auto it = shelf.results.find(memo.path); it == shelf.results.end()) {
        // An empty cached grid counts as known: the song has no beat, and nothing is pending.
        m.gridPending = !deckGrid && !memo.cachedGrid;
    } else {
        const auto& r = it->second;
        if (!r.key.empty())
            key = &r.key;
        // A finished analysis ends the waiting even if it found no beat; the cues then stay those
        // of the cache.
        if (isFinal(r)) {
            m.gridPending = false;
            if (r.hasBeat) {
                barEnd = r.barEnd;
                cues = &r.cues;
            }
        } else if (deckGrid || r.notAnalysed) {
            m.gridPending = false;
            if (r.notAnalysed && r.hasBeat) {
                barEnd = r.barEnd;
                cues = &r.cues;
            }
        } else {
            m.gridPending = !memo.cachedGrid;
        }
    }
    if (!key->empty()) {
        const auto& grid = shelf.userGridFor(*key);
        m.userGrid = grid.bpm.has_value() || grid.firstDownbeatSec.has_value();
        for (int j = 0; j < kDeckPads; ++j) {
            auto& pad = m.pads[static_cast<std::size_t>(j)];
            // INT_MIN means the user never touched the pad, so the analysis' cue shows. -1 means
            // the user cleared it, and the pad stays empty although the analysis has a cue for it.
            const int userBar = grid.cues[static_cast<std::size_t>(j)];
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
    // A repeat points at the pad it repeats. If that pad is out of range, empty, or holds a cue of
    // the user's, it no longer shows the part that was meant, and the link is dropped. This needs
    // all pads filled in, hence the separate loop.
    for (auto& pad : m.pads) {
        const int t = pad.sameAs;
        if (t < 0 || t >= kDeckPads || m.pads[static_cast<std::size_t>(t)].user
            || m.pads[static_cast<std::size_t>(t)].bar < 0)
            pad.sameAs = -1;
    }
    // A cue lasts until the next higher cue bar or the end of the song. Cues on bars 0, 16 and 32
    // with an end of 49 span 16, 16 and 17 bars. Pads on the same bar do not cut each other short,
    // and a cue past the end gets 0 rather than a negative span.
    for (int j = 0; j < kDeckPads; ++j) {
        const int b = m.pads[static_cast<std::size_t>(j)].bar;
        if (b < 0)
            continue;
        int end = std::max(barEnd, b);
        for (const auto& other : m.pads)
            if (other.bar > b)
                end = std::min(end, other.bar);
        m.spans[static_cast<std::size_t>(j)] = end - b;
    }
    return m;
}

// A separated song's stem set learns where the cues start (in frames, -1 none), so that it
// separates those places first; only when they or the set changed.
void DeckActions::giveStemCues(int p, const DeckFace& face)
{
    auto* router = host.stemRouter();
    if (router == nullptr)
        return;
    const auto set = router->heldFor(p);
    if (set == nullptr)
        return;
    const auto i = static_cast<std::size_t>(p);
    std::array<int, kDeckPads> frames {};
    const double rate = static_cast<double>(face.sample->sampleRate);
    for (int j = 0; j < kDeckPads; ++j) {
        const auto& pad = face.pads[static_cast<std::size_t>(j)];
        // Bar 8 at 120 BPM with the first downbeat at 0.5 s starts at 8 * 4 * 60 / 120 + 0.5 =
        // 16.5 s, which is frame 792000 at 48 kHz.
        double sec = -1.0;
        if (face.gridValid && pad.bar >= 0)
            sec = pad.bar * 4.0 * 60.0 / face.bpm + face.firstDownbeatSec;
        const double f = std::floor(sec * rate);
        // The range is tested before the cast, since converting a double too large for an int is
        // undefined. The negated comparison also turns a value that is not a number into -1.
        frames[static_cast<std::size_t>(j)] = sec < 0.0 || !(f < static_cast<double>(INT_MAX)) ? -1 : static_cast<int>(f);
    }
    if (frames == stemCueFrames[i] && set.get() == stemCueSet[i])
        return;
    // Cue j goes into slot 2 + j. The relaxed stores give no order between the slots, so a reader
    // can briefly see old and new starts side by side; each one is a whole value by itself.
    for (int j = 0; j < kDeckPads; ++j)
        set->want[static_cast<std::size_t>(2 + j)].store(frames[static_cast<std::size_t>(j)], std::memory_order_relaxed);
    stemCueFrames[i] = frames;
    stemCueSet[i] = set.get();
}

// ---- Deck commands ----

track::DeckView DeckActions::viewOf(int player) const
{
    // A snapshot. The press handlers take it before they push a command, so their decisions and
    // log lines describe the deck as it was when pressed.
    return track::DeckState(*engine.players[static_cast<std::size_t>(player)]).view();
}

double DeckActions::masterBeatNow() const
{
    return transport.beatAt(transport.position.load(std::memory_order_relaxed));
}

// The newest seek wins: one that goes through clears an older waiting one, and one that does not
// replaces it. pollCues sends the waiting one later. Negative means none is waiting.
void DeckActions::seek(int player, double seconds)
{
    if (player < 0 || player >= kDeckPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto c = commandOf(DeckCommand::kSeek);
    c.value = seconds;
    if (pushCommand(player, c))
        wires[i].seekSeconds = -1.0;
    else
        wires[i].seekSeconds = seconds; // kept pending while the ring is full
}

void DeckActions::jump(int strip, int bar)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kDeckPlayers)
        return;
    const auto view = viewOf(p);
    auto c = commandOf(DeckCommand::kJumpBar);
    c.bar = bar;
    pushCommand(p, c);
    diag::log("deck: strip " + juce::String(p + 1) + " jump to bar " + juce::String(bar) + " pressed in its bar "
        + (view.positionBar == track::kNoBar ? juce::String("-") : juce::String(view.positionBar))
        + ", master beat " + diag::fixed(masterBeatNow(), 3) + (view.playing ? "" : " · stopped: the start point"));
}

// One try only: seek keeps a refused command for pollCues, this does not.
void DeckActions::jumpSeconds(int strip, double seconds)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kDeckPlayers)
        return;
    auto c = commandOf(DeckCommand::kSeek);
    c.value = seconds;
    pushCommand(p, c);
    diag::log("deck: strip " + juce::String(p + 1) + " jump to " + diag::fixed(seconds, 2) + " s");
}

// Does not set masterStartedForCue, so pollCues will not stop this master again as it does after a
// CUE preview.
void DeckActions::startMasterForHotCue(int player)
{
    if (transport.playing.load())
        return;
    transport.setPlaying(true);
    diag::log("deck: strip " + juce::String(player + 1) + " hot cue on a stopped master · the master started for it");
}

void DeckActions::hotCue(int strip, int bar)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kDeckPlayers)
        return;
    auto& memo = memos[static_cast<std::size_t>(p)];
    const auto view = viewOf(p);
    // A plain hot cue replaces a loop pad that is still waiting to land, so that loop must not
    // switch on later.
    memo.pendingLoopBar = INT_MIN;
    // Mark kind 1 with the same target bar means that this jump is already waiting. The command
    // sent is the same either way; the distinction only keeps a cancelling press from starting the
    // master.
    const bool again = view.markKind == 1 && view.targetBar == bar;
    auto c = commandOf(DeckCommand::kHotCueJump);
    c.bar = bar;
    pushCommand(p, c);
    const juce::String who = "deck: strip " + juce::String(p + 1) + " hot cue bar " + juce::String(bar);
    if (again) {
        diag::log(who + " · pressed again: its wait cancelled");
        return;
    }
    startMasterForHotCue(p);
    diag::log(who + " pressed in its bar "
        + (view.positionBar == track::kNoBar ? juce::String("-") : juce::String(view.positionBar))
        + (view.playing ? "" : " · stopped: starts from it"));
}

void DeckActions::jumpLoop(int strip, int bar, double loopBars)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kDeckPlayers)
        return;
    auto& memo = memos[static_cast<std::size_t>(p)];
    const auto view = viewOf(p);
    auto c = commandOf(DeckCommand::kHotCueJump);
    c.bar = bar;
    pushCommand(p, c);
    // On a playing deck the pad counts as pressed again while its loop waits here or its jump
    // waits on the deck. A stopped deck has nothing waiting, so there each press starts afresh.
    const bool again = view.playing && (memo.pendingLoopBar == bar || (view.markKind == 1 && view.targetBar == bar));
    const juce::String who = "deck: strip " + juce::String(p + 1);
    if (again) {
        memo.pendingLoopBar = INT_MIN;
        diag::log(who + " loop pad bar " + juce::String(bar) + " pressed again · its wait and its loop cancelled");
        return;
    }
    startMasterForHotCue(p);
    const juce::String line
        = who + " hot cue bar " + juce::String(bar) + " with its loop of " + diag::fixed(loopBars, 2) + " bars";
    if (!view.playing) {
        // A stopped deck goes straight to the bar, so the loop can follow the jump at once.
        auto loop = commandOf(DeckCommand::kLoopIn);
        loop.value = loopBars;
        pushCommand(p, loop);
        memo.pendingLoopBar = INT_MIN;
        diag::log(line + " · stopped: starts from it, armed");
        return;
    }
    // A playing deck lands later. A loop sent now would start where the deck still is, so pollCues
    // sends it once the bar is reached, and the time noted here limits the wait.
    memo.pendingLoopBar = bar;
    memo.pendingLoopBars = loopBars;
    memo.pendingLoopAtMs = juce::Time::getMillisecondCounterHiRes();
    diag::log(line);
}

void DeckActions::setCue(int strip, int cue, int bar, double loopBars)
{
    const int p = playerOf(strip);
    // A pad number outside the eight pads would write outside the user's cue table.
    if (strip < 0 || p >= kDeckPlayers || cue < 0 || cue >= kDeckPads)
        return;
    const std::string key = songKeyOf(p);
    if (key.empty())
        return;
    auto& grid = shelf.userGridFor(key);
    const auto c = static_cast<std::size_t>(cue);
    // Cleared is stored as -1 and not INT_MIN, which would bring the analysis' cue back onto the
    // pad.
    grid.cues[c] = bar < 0 ? -1 : bar;
    const bool withLoop = bar >= 0 && loopBars > 0.0;
    grid.cueLoops[c] = withLoop ? loopBars : 0.0;
    shelf.keepUser(key);
    diag::log("deck: strip " + juce::String(p + 1) + " cue " + juce::String(cue + 1)
        + (bar < 0 ? juce::String(" cleared") : " set on bar " + juce::String(bar))
        + (withLoop ? " with a loop of " + diag::fixed(loopBars, 2) + " bars" : juce::String()) + ", kept");
    pushFaces();
}

// One entry for the strip's deck buttons, told apart by number. The length settings change even
// without a loop; the deck hears of a new loop length only while one is active. Numbers not
// handled here do nothing and log nothing.
void DeckActions::act(int strip, int which, double rawValue)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kDeckPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    auto& memo = memos[i];
    auto& prefs = deckSettings[i]; // launch, loop index, jump index
    const auto view = viewOf(p);
    // An armed loop, mark kind 5, counts as active though none is shown yet; a shown loop under
    // mark kind 4 does not, so a press on LOOP then sets a new one.
    const bool loopActive = (view.loopShown && view.markKind != 4) || view.markKind == 5;
    // Bounded before the cast so that it fits an int: -2.0 gives 0, 3.9 gives 3, and 5e9 gives
    // 1000000, which each case then limits to its own range.
    const int value = rawValue < 0.0 ? 0 : static_cast<int>(std::min(rawValue, 1.0e6));
    // These read the index when called, so after a case has changed it they give the new length.
    const auto loopLength = [&] { return host.loopLength(prefs[1]); };
    const auto jumpLength = [&] { return host.jumpLength(prefs[2]); };
    prefs[1] = std::clamp(prefs[1], 0, 7);
    prefs[2] = std::clamp(prefs[2], 0, 6);
    juce::String text;
    switch (which) {
    case 0: {
        prefs[0] = std::min(value, 2);
        auto c = commandOf(DeckCommand::kQuantize);
        c.quantize = prefs[0];
        pushCommand(p, c);
        text = juce::String("QUANT ") + host.launchWord(prefs[0]);
        break;
    }
    case 1: {
        prefs[1] = std::min(value, 7);
        text = juce::String("LOOP length ") + loopLength().label;
        if (loopActive) {
            auto c = commandOf(DeckCommand::kLoopIn);
            c.value = loopLength().bars;
            pushCommand(p, c);
            text += ", the loop resized";
        }
        break;
    }
    case 2:
        prefs[2] = std::min(value, 6);
        text = juce::String("JUMP length ") + jumpLength().label;
        break;
    case 3:
        if (!loopActive) {
            auto c = commandOf(DeckCommand::kLoopIn);
            c.value = loopLength().bars;
            pushCommand(p, c);
            text = juce::String(view.playing ? "LOOP in " : "LOOP armed at the start point, ") + loopLength().label
                + " bars";
        } else {
            pushCommand(p, commandOf(DeckCommand::kLoopExit));
            text = view.markKind == 5 ? "LOOP disarmed" : "LOOP exit";
        }
        break;
    case 4:
        // At the shortest length the press does nothing, so that the index and the deck's loop
        // stay in step. The longest length below works the same way.
        if (prefs[1] == 0)
            return;
        --prefs[1];
        if (loopActive)
            pushCommand(p, commandOf(DeckCommand::kLoopHalf));
        text = juce::String("LOOP 1/2 to ") + loopLength().label;
        break;
    case 5:
        if (prefs[1] == 7)
            return;
        ++prefs[1];
        if (loopActive)
            pushCommand(p, commandOf(DeckCommand::kLoopDouble));
        text = juce::String("LOOP x2 to ") + loopLength().label;
        break;
    case 6:
    case 7: {
        const int bars = static_cast<int>(jumpLength().bars);
        auto c = commandOf(DeckCommand::kJumpBars);
        c.bar = which == 6 ? -bars : bars;
        pushCommand(p, c);
        text = juce::String("JUMP ") + (which == 6 ? "-" : "+") + juce::String(bars) + " bars";
        break;
    }
    case 9:
        text = pressCue(p, view);
        break;
    case 10:
        memo.cueHeld = false;
        // Let go over the play button while the deck holds the cue: the launch takes over from the
        // preview. Clearing masterStartedForCue keeps pollCues from stopping the master under the
        // playing song.
        if (value == 1 && view.cueHeld) {
            engine.players[i]->launchCommand.store(1);
            memo.masterStartedForCue = false;
            text = "CUE let go over the play button: plays on";
        } else {
            pushCommand(p, commandOf(DeckCommand::kCueRelease));
            // Starts the count by which pollCues decides when to stop a master that was started
            // for the preview.
            memo.letGoPolls = 0;
            text = "CUE released";
        }
        break;
    default:
        return;
    }
    diag::log("deck: strip " + juce::String(p + 1) + " " + text + " pressed at master beat "
        + diag::fixed(masterBeatNow(), 3) + " · its beat " + beatWord(view.positionBeat) + " · QUANT "
        + host.launchWord(std::clamp(prefs[0], 0, 2)));
    if (strip < kDeckStrips)
        host.showDeckPrefs(strip, prefs);
}

// CUE pressed: back to the cue while playing, held (starting a stopped master for the
// preview) at the cue, set here elsewhere. The words of the act.
juce::String DeckActions::pressCue(int p, const track::DeckView& view)
{
    auto& memo = memos[static_cast<std::size_t>(p)];
    memo.cueHeld = true;
    // The same command goes out in every case, and the deck decides what it means. The rest works
    // out the same decision from the view taken before the press, for the log and to know whether
    // the master has to start.
    pushCommand(p, commandOf(DeckCommand::kCuePress));
    // Compared in beats if both are known, else in seconds with a wider tolerance, as there is no
    // beat position without a grid.
    const bool atCue = std::isfinite(view.homeBeat) && std::isfinite(view.cueBeat)
        ? std::fabs(view.homeBeat - view.cueBeat) < 1e-6
        : std::fabs(view.positionSec - view.cueSec) < 1e-4;
    if (view.playing)
        return "CUE (playing: back to the cue, stopped)";
    if (!atCue)
        return "CUE set here";
    if (transport.playing.load())
        return "CUE held";
    transport.setPlaying(true);
    memo.masterStartedForCue = true;
    memo.letGoPolls = 0;
    return "CUE held, the master started for it";
}

// Does the work that could not be done at the press: a refused seek, the loop of a pad whose jump
// has now landed, and stopping a master that ran only for a CUE preview. It ends by restoring or
// keeping the CUE point.
void DeckActions::pollCues(int player)
{
    const auto i = static_cast<std::size_t>(player);
    auto& memo = memos[i];
    const auto view = viewOf(player);
    // Built only for a line that is logged: most polls change nothing.
    const auto who = [player] { return "deck: strip " + juce::String(player + 1); };
    if (auto& pending = wires[i].seekSeconds; pending >= 0.0) {
        auto c = commandOf(DeckCommand::kSeek);
        c.value = pending;
        if (pushCommand(player, c))
            pending = -1.0;
    }
    if (memo.pendingLoopBar != INT_MIN) {
        // The loop is given up after 8 seconds or when the deck stops, so that it cannot switch on
        // much later when the song happens to pass that bar.
        if (juce::Time::getMillisecondCounterHiRes() - memo.pendingLoopAtMs > 8000.0 || !view.playing) {
            // Landed means that the jump no longer waits and the deck is in the bar. The bar alone
            // would not do, as the deck may be in it already while the jump waits. If the push is
            // refused, the loop stays pending for the next poll.
            memo.pendingLoopBar = INT_MIN;
        } else if (view.markKind != 1 && view.positionBar == memo.pendingLoopBar) {
            auto c = commandOf(DeckCommand::kLoopIn);
            c.value = memo.pendingLoopBars;
            if (pushCommand(player, c)) {
                diag::log(who() + " landed in bar " + juce::String(view.positionBar) + " · its loop of "
                    + diag::fixed(memo.pendingLoopBars, 2) + " bars on");
                memo.pendingLoopBar = INT_MIN;
            }
        }
    }
    const bool masterPlays = transport.playing.load();
    if (memo.masterStartedForCue && !memo.cueHeld && !view.cueHeld && !view.playing && masterPlays) {
        // The master stops at the third poll that finds the preview over: the count before the
        // step is 0, then 1, then 2. A new press within that time starts the count again or holds
        // the cue.
        const int before = memo.letGoPolls++;
        if (before > 1) {
            transport.setPlaying(false);
            memo.masterStartedForCue = false;
            diag::log(who() + " CUE let go · the master stopped again");
        }
    }
    // Once the master has stopped by any means, a later start is not the preview's, and pollCues
    // must not stop it.
    if (!transport.playing.load())
        memo.masterStartedForCue = false;
    keepCuePoint(player, view);
}

// After a load the song's CUE point comes back once; from the seventh poll on, a CUE point
// the user moved on the deck is kept in the song's user file.
void DeckActions::keepCuePoint(int player, const track::DeckView& view)
{
    auto& memo = memos[static_cast<std::size_t>(player)];
    const auto who = [player] { return "deck: strip " + juce::String(player + 1); };
    const std::string& key = songKeyOf(player);
    // The CUE is stored as a beat under the song's key, so it takes a key, a grid and a loaded
    // song to restore or keep it.
    if (key.empty() || !(memo.sent.bpm > 0.0) || !view.hasSong)
        return;
    auto& grid = shelf.userGridFor(key);
    if (!memo.cueRestored) {
        // Nothing saved counts as restored, which opens the way for keeping the first CUE the user
        // sets.
        if (!grid.cueBeat) {
            memo.cueRestored = true;
            memo.cuePolls = 0;
            return;
        }
        auto c = commandOf(DeckCommand::kSetCue);
        c.value = *grid.cueBeat;
        c.loopBars = grid.cueLoopBars;
        if (!pushCommand(player, c))
            return;
        memo.cueRestored = true;
        memo.cuePolls = 0;
        diag::log(who() + " CUE back on beat " + diag::fixed(*grid.cueBeat, 3)
            + (grid.cueLoopBars > 0.0 ? " with a loop of " + diag::fixed(grid.cueLoopBars, 2) + " bars"
                                      : juce::String()));
        return;
    }
    // These polls give the deck time to show the restored CUE. Compared too early, an older point
    // in the view would pass for a move and overwrite the saved one.
    if (memo.cuePolls < 6) {
        ++memo.cuePolls;
        return;
    }
    if (!view.cueSet || !std::isfinite(view.cueBeat))
        return;
    // The tolerance keeps rounding from passing for a move, which would write the user file on
    // every poll.
    const bool moved = !grid.cueBeat || std::fabs(*grid.cueBeat - view.cueBeat) >= 1e-6
        || std::fabs(grid.cueLoopBars - view.cueLoopBars) >= 1e-6;
    if (!moved)
        return;
    grid.cueBeat = view.cueBeat;
    grid.cueLoopBars = std::max(view.cueLoopBars, 0.0);
    shelf.keepUser(key);
    diag::log(who() + " CUE kept on beat " + diag::fixed(view.cueBeat, 3) + " (bar "
        + diag::fixed(view.cueBeat / 4.0 + 1.0, 2) + ")"
        + (grid.cueLoopBars > 0.0 ? " with a loop of " + diag::fixed(grid.cueLoopBars, 2) + " bars" : juce::String()));
}

// ---- Stems ----

void DeckActions::pickStem(int player, int mask)
{
    if (player < 0 || player >= kDeckPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    auto* router = host.stemRouter();
    // The router takes the choice only with at least one stem and a sample; otherwise the mask is
    // just stored in the player's state. The last argument tells it whether the player is in mode
    // 0, the one decks run in.
    if (router != nullptr && (mask & 15) != 0 && book.samples[i] != nullptr)
        router->choose(player, state, book.samples[i], mask & 15, state.mode.get() == 0);
    else
        state.stems.set(mask & 15);
    diag::log("stems: strip " + juce::String(player + 1) + " plays " + host.stemWords(mask)
        + (router == nullptr ? " (no separator here)" : ""));
}

void DeckActions::pollStems()
{
    for (int s = 0; s < kDeckStrips; ++s)
        if (const int p = playerOf(s); p < kDeckPlayers)
            host.showStems(s, p);
    // The strip being edited gets its stems separately from the row of strips; a negative number
    // means none is being edited.
    const int edit = host.editStrip();
    if (edit < 0)
        return;
    if (const int p = playerOf(edit); p < kDeckPlayers)
        host.showEditStems(p);
}

} // namespace jorv::ui
