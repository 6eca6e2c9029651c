/*
 * Keeps songs in key with the bar: one player marked master can lead the bar's key, and linked
 * players are transposed to fit it. Presses, mapped controls and pitch moves change the link
 * flags, the master mark or a player's pitch, and most then run poll, which settles the rest. A
 * poll first lets the master song set the bar's key, then retunes the linked players against it,
 * and last redraws the key faces. Song keys come from the shelf's analysis results, or from its
 * cache through a memo kept per loaded sample. The semitone shift is not stored apart: it is the
 * player's pitch rounded to a whole number, and the remainder is fine tuning.
 */
#include "ui/tracks/DjKey.h"

#include "app/Diagnostics.h"
#include "app/widgets/MapTargets.h"
#include "services/players/PlayerBook.h"
#include "ui/tracks/DeckActions.h"
#include "ui/tracks/TrackShelf.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

const char* const kKeyMoodWords[5] {"minor", "major", "dorian", "phrygian", "mixolydian"};

// Dorian (2) and phrygian (3) count as minor and mixolydian (4) as major, so a bar mood can be
// compared with a song's plain minor or major flag.
bool barIsMinor(int mood)
{
    return mood != 1 && mood != 4;
}

juce::String keyStrip(int player)
{
    return "key: strip " + juce::String(player + 1) + " · ";
}

juce::String signedPitch(double x)
{
    return (x >= 0.0 ? "+" : "") + diag::fixed(x, 2);
}

// Folds any tonic outside 0-11 into -1, so callers have a single value for no key.
int tonicOf(const track::SongKey& k)
{
    return k.tonic >= 0 && k.tonic <= 11 ? k.tonic : -1;
}

int roundPitch(float x)
{
    return static_cast<int>(std::lround(x)); // halves away from zero
}

} // namespace

DjKey::DjKey(Engine& e, PlayerBook& b, TrackShelf& s, const DeckActions& d, DjKeyHost& h)
    : engine(e)
    , book(b)
    , shelf(s)
    , decks(d)
    , host(h)
{
}

bool DjKey::hasSong(int player) const
{
    return decks.hasSong(player);
}

// The first marked player wins; -1 when none is marked.
int DjKey::masterPlayer() const
{
    for (int p = 0; p < Engine::kPlayers; ++p)
        if (book.mirrors[static_cast<std::size_t>(p)].keyMaster)
            return p;
    return -1;
}

// Tells two empty cases apart: unknown means no key has been read for the song, while noneFound
// means there is a result but its tonic lies outside 0-11. Both leave a tonic that callers must
// range-check before using it.
DjKey::SongKey DjKey::songKey(int player)
{
    SongKey out;
    if (!hasSong(player))
        return out;
    const auto i = static_cast<std::size_t>(player);
    const auto& deck = decks.memos[i];
    if (const auto it = shelf.results.find(deck.path); it != shelf.results.end()) {
        const auto& r = it->second;
        // A result with none of these flags set is passed over, and the cached key is used
        // instead.
        if (r.analysedNow || r.kept || r.notAnalysed) {
            out.key = {r.keyTonic, r.keyMinor, r.keyConfidence};
            out.noneFound = r.keyTonic < 0 || r.keyTonic > 11;
            return out;
        }
    }
    auto& memo = memos[i];
    // The cache is read once per loaded sample. A miss is remembered too, because the sample is
    // noted before the lookup, so polling does not repeat the lookup until the deck holds another
    // sample.
    if (deck.loaded.get() != memo.sample) {
        memo = {};
        memo.sample = deck.loaded.get();
        if (const auto entry = shelf.cache.lookupAny(deck.path); entry && !entry->key.empty()) {
            if (const auto a = shelf.cache.analysis(entry->key)) {
                memo.root = a->key.tonic;
                memo.minor = a->key.minor;
                memo.confidence = a->key.confidence;
                memo.known = true;
            }
        }
    }
    if (!memo.known) {
        out.unknown = true;
        return out;
    }
    out.key = {memo.root, memo.minor, memo.confidence};
    out.noneFound = memo.root < 0 || memo.root > 11;
    return out;
}

// The const counterpart of songKey: it never reads the cache, so it knows a cached key only after
// songKey has filled the memo for the sample now loaded. Until then it returns an empty key.
track::SongKey DjKey::knownKey(int player) const
{
    if (player < 0 || player >= Engine::kPlayers)
        return {};
    const auto i = static_cast<std::size_t>(player);
    const auto& deck = decks.memos[i];
    if (deck.loaded == nullptr)
        return {};
    if (const auto it = shelf.results.find(deck.path); it != shelf.results.end()) {
        const auto& r = it->second;
        if (r.analysedNow || r.kept || r.notAnalysed)
            return {r.keyTonic >= 0 && r.keyTonic <= 11 ? r.keyTonic : -1, r.keyMinor, r.keyConfidence};
    }
    const auto& memo = memos[i];
    if (!memo.known || memo.sample != deck.loaded.get())
        return {};
    return {memo.root >= 0 && memo.root <= 11 ? memo.root : -1, memo.minor, memo.confidence};
}

// Every pitch change made here goes through this, so the log, the takes and the controls follow
// it. The player index must be in range. The old pitch has to be logged before it is overwritten.
void DjKey::writePitch(int player, float semitones)
{
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    host.logPitch(player, state.pitchSemitones.get(), semitones);
    state.pitchSemitones.set(semitones);
    host.retuneTakes(player, semitones);
    // A player on another bank gets its pitch but no control refresh: with bank 1 on screen,
    // player 10 is strip 2 and player 3 gives -5.
    const int s = player - host.bank() * kDeckStrips;
    if (s >= 0 && s < kDeckStrips) {
        host.syncStrip(s);
        host.syncEditRow(s);
    }
}

// ---- The user's presses ----

void DjKey::keyShift(int player, int semitones)
{
    if (!hasSong(player))
        return;
    const auto i = static_cast<std::size_t>(player);
    const bool wasLinked = linked[i];
    // The link must go before the poll below, which would otherwise put the linked shift straight
    // back. The whole number written also drops any fine tuning.
    linked[i] = false;
    writePitch(player, static_cast<float>(semitones));
    diag::log(keyStrip(player) + "KEY by hand " + host.shiftWord(semitones) + (wasLinked ? " · LINK off" : ""));
    poll();
}

void DjKey::keyLink(int player, bool on)
{
    if (player < 0 || player >= Engine::kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    // The master cannot be linked, since it may be leading the very key it would follow. Repeating
    // the current state does nothing, so the pitch is not written again.
    if ((on && book.mirrors[i].keyMaster) || linked[i] == on)
        return;
    linked[i] = on;
    if (!on && hasSong(player)) {
        const float x = engine.players[i]->pitchSemitones.get();
        // Unlinking takes out the whole semitones and keeps the fine tuning: 2.3 becomes 0.3 and
        // -3.25 becomes -0.25.
        writePitch(player, x - static_cast<float>(roundPitch(x)));
    }
    const auto key = songKey(player).key;
    diag::log(keyStrip(player) + (on ? "LINK on" : "LINK off")
        + (on && (key.tonic < 0 || key.tonic > 11) ? " · waits for the key" : ""));
    poll();
}

void DjKey::keyMaster(int player, bool on)
{
    if (player < 0 || player >= Engine::kPlayers)
        return;
    // Read before the marks are cleared, so the log can name the strip that lost the mark.
    const int former = masterPlayer();
    if (on) {
        // Clearing every mark first keeps at most one master. The new master also loses its link,
        // and AUTO is switched on if it was off; taking the mark away leaves AUTO as it is.
        for (auto& m : book.mirrors)
            m.keyMaster = false;
        book.mirrors[static_cast<std::size_t>(player)].keyMaster = true;
        linked[static_cast<std::size_t>(player)] = false;
        if (!host.barKey().autoOn)
            host.switchAutoOn();
    } else {
        book.mirrors[static_cast<std::size_t>(player)].keyMaster = false;
    }
    diag::log(keyStrip(player) + (on ? "MASTER on" : "MASTER off")
        + (on && former >= 0 && former != player
                ? juce::String::fromUTF8(" · strip ") + juce::String(former + 1) + " unmarked"
                : "")
        + (host.barKey().autoOn ? " · AUTO on" : " · AUTO off"));
    poll();
}

// Checks a pitch already changed by hand. Moves that still round to the linked shift keep the
// link, so fine tuning is free: with a shift of 2, 2.4 stays linked, while 2.5 rounds to 3 and
// unlinks.
void DjKey::handPitch(int player)
{
    if (!hasSong(player))
        return;
    const auto i = static_cast<std::size_t>(player);
    const auto key = songKey(player).key;
    if (key.tonic < 0 || key.tonic > 11 || !linked[i] || book.mirrors[i].keyMaster)
        return;
    const auto bar = host.barKey();
    const int s = track::keyShiftSemis(key.tonic, key.minor, bar.root, barIsMinor(bar.mood));
    const float x = engine.players[i]->pitchSemitones.get();
    if (roundPitch(x) == s)
        return;
    linked[i] = false;
    diag::log(keyStrip(player) + "PITCH by hand " + signedPitch(x) + " crossed the linked " + host.shiftWord(s)
        + " · LINK off");
}

// The argument only words the log. The poll reads AUTO from the host, so the host must have
// switched it before calling.
void DjKey::autoSwitched(bool on)
{
    const int master = masterPlayer();
    diag::log(juce::String("key: AUTO ") + (on ? "on" : "off")
        + (master >= 0 ? juce::String::fromUTF8(" · strip ") + juce::String(master + 1) + " is MASTER"
                       : juce::String::fromUTF8(" · no MASTER")));
    poll();
}

void DjKey::mappedShift(int player, float v)
{
    // Maps 0-1 onto -6 to 6 in whole steps: 0.5 gives 6.5, cut to 6, so shift 0; 1 gives 6. Values
    // outside the range are held at its ends.
    const int s = v < 0.0f ? -6 : static_cast<int>(std::min(v, 1.0f) * 12.0f + 0.5f) - 6;
    // A control resting on the current shift does nothing, which spares the link and the fine
    // tuning.
    if (s != roundPitch(engine.players[static_cast<std::size_t>(player)]->pitchSemitones.get()))
        keyShift(player, s);
}

// The inverse of mappedShift: shift 3 reads as 0.75, which maps back to 3. Pitches beyond six
// semitones read as the end of the range.
float DjKey::mappedShiftValue(int player) const
{
    const int r = std::clamp(roundPitch(engine.players[static_cast<std::size_t>(player)]->pitchSemitones.get()), -6, 6);
    return static_cast<float>(r + 6) / 12.0f;
}

void DjKey::registerTargets(MapRegistry& registry)
{
    for (int n = 1; n <= Engine::kPlayers; ++n) {
        const int p = n - 1;
        const auto i = static_cast<std::size_t>(p);
        const std::string id = "p" + std::to_string(n);
        const std::string label = "PLAYER " + std::to_string(n);
        // The callbacks hold this object's address, so it must outlive their use by the registry.
        registry.addValue(
            id + ".keylink", label + " KEY LINK", "DJ KEY", TargetKind::toggle,
            [this, p](float v) { keyLink(p, v >= 0.5f); }, [this, i] { return linked[i] ? 1.0f : 0.0f; }, nullptr);
        registry.addValue(
            id + ".keymaster", label + " KEY MASTER", "DJ KEY", TargetKind::toggle,
            [this, p](float v) { keyMaster(p, v >= 0.5f); },
            [this, i] { return book.mirrors[i].keyMaster ? 1.0f : 0.0f; }, nullptr);
        registry.addValue(
            id + ".keyshift", label + " KEY", "DJ KEY", TargetKind::value, [this, p](float v) { mappedShift(p, v); },
            [this, p] { return mappedShiftValue(p); }, nullptr);
    }
}

// ---- The poll ----

// AUTO: the bar's key follows the MASTER song as it sounds.
void DjKey::followMaster()
{
    const int master = masterPlayer();
    const auto bar = host.barKey();
    if (!bar.autoOn || master < 0 || !hasSong(master))
        return;
    const auto song = songKey(master).key;
    if (song.tonic < 0 || song.tonic > 11)
        return;
    const int k = roundPitch(engine.players[static_cast<std::size_t>(master)]->pitchSemitones.get());
    // The second modulo handles negative sums: tonic 1 shifted by -4 gives -3, then 9. Tonic 10
    // shifted by 3 wraps to 1.
    const int sounding = ((song.tonic + k) % 12 + 12) % 12;
    const bool familiesAgree = barIsMinor(bar.mood) == song.minor;
    if (bar.root == sounding && familiesAgree)
        return;
    // A mood of the right family is kept, so a dorian bar stays dorian under a minor song;
    // otherwise the bar turns plain minor or major.
    const int moodIndex = familiesAgree ? std::clamp(bar.mood, 0, 4) : (song.minor ? 0 : 1);
    host.setBarKey(sounding, moodIndex);
    diag::log(juce::String::fromUTF8("key: AUTO · strip ") + juce::String(master + 1) + " leads ("
        + host.keyName(tonicOf(song), song.minor) + " " + host.shiftWord(k) + ") · the bar's key "
        + host.keyName(sounding, song.minor) + " " + kKeyMoodWords[moodIndex]);
}

void DjKey::poll()
{
    // Must come before the bar's key is read, so linked players follow a new key in this same
    // pass.
    followMaster();
    const auto bar = host.barKey();
    const int barRoot = bar.root;
    const bool barMinor = barIsMinor(bar.mood);
    for (int p = 0; p < Engine::kPlayers; ++p) {
        if (!hasSong(p))
            continue;
        const auto song = songKey(p).key;
        if (song.tonic < 0 || song.tonic > 11)
            continue;
        const auto i = static_cast<std::size_t>(p);
        auto& said = logged[i];
        // Logs a song's key once, then again only when its tonic or mode changes; a new confidence
        // alone is not logged.
        if (said.root != song.tonic || said.minor != song.minor) {
            said = {song.tonic, song.minor, song.confidence};
            diag::log(keyStrip(p) + "the song's key " + host.keyName(tonicOf(song), song.minor));
        }
        if (!linked[i] || book.mirrors[i].keyMaster)
            continue;
        // Worked out from the song's own key, not from how it sounds now, so repeated polls do not
        // add shifts up.
        const int s = track::keyShiftSemis(song.tonic, song.minor, barRoot, barMinor);
        const float x = engine.players[i]->pitchSemitones.get();
        if (s == roundPitch(x))
            continue;
        // Replaces the whole semitones and carries the fine tuning over: from 2.3 to a shift of -1
        // gives -0.7.
        const float next = static_cast<float>(s) + (x - static_cast<float>(roundPitch(x)));
        writePitch(p, next);
        diag::log(keyStrip(p) + "LINK " + host.keyName(tonicOf(song), song.minor) + " to "
            + host.keyName(barRoot, barMinor) + " " + host.shiftWord(s) + " · PITCH " + signedPitch(next));
    }
    pushFaces();
}

KeyFace DjKey::faceOf(int player)
{
    KeyFace f;
    if (!hasSong(player))
        return f;
    const auto i = static_cast<std::size_t>(player);
    const auto song = songKey(player);
    f.root = tonicOf(song.key);
    f.minor = song.key.minor;
    f.noKey = song.noneFound;
    f.shift = roundPitch(engine.players[i]->pitchSemitones.get());
    f.linked = linked[i];
    f.master = book.mirrors[i].keyMaster;
    // AUTO is shown only on the master's face.
    f.autoOn = f.master && host.barKey().autoOn;
    return f;
}

void DjKey::pushFaces()
{
    for (int s = 0; s < kDeckStrips; ++s) {
        const int p = host.bank() * kDeckStrips + s;
        if (p >= Engine::kPlayers)
            continue;
        host.showKey(s, faceOf(p));
    }
    const int master = masterPlayer();
    // The first value counts from 1 and is 0 without a master that has a song; the second is the
    // plain player index, or -1, whether or not a song is loaded.
    host.showLeader(master >= 0 && hasSong(master) ? master + 1 : 0, master);
}

} // namespace jorv::ui
