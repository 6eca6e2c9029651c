// The DJ key: a song player shifts its key by hand (KEY), follows the bar's key by the
// shortest shift (LINK) or leads it (MASTER, while the master bar's AUTO is on). The user's
// presses act at once; the 40 ms poll follows the songs' analyses. Message thread only.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "jorv/track/SongAnalysis.h"
#include "ui/edit/EditWindow.h"
#include "ui/mapping/MapTargets.h"
#include "ui/master/BarButtons.h"
#include "ui/master/MasterBar.h"
#include "ui/strips/PitchWords.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/TrackCache.h"

#include <algorithm>
#include <cmath>

namespace {

namespace diag = jorv::ui::diag;

// The index is the bar's mood number. barIsMinor tests 1 and 4 by number, so reordering these
// words would change which moods count as major.
const char* const kMoodWords[5] {"minor", "major", "dorian", "phrygian", "mixolydian"};

// Dorian and phrygian count as minor and mixolydian as major, because a song's key carries just a
// minor flag to compare with.
bool barIsMinor(int mood)
{
    return mood != 1 && mood != 4;
}

juce::String strip(int player)
{
    return "key: strip " + juce::String(player + 1) + " · ";
}

juce::String signedPitch(double x)
{
    return (x >= 0.0 ? "+" : "") + diag::fixed(x, 2);
}

// A tonic outside 0 to 11 becomes -1, the root djStateOf also uses when there is no song.
jorv::ui::pitch::Key keyOf(const jorv::track::SongKey& k)
{
    return {k.tonic >= 0 && k.tonic <= 11 ? k.tonic : -1, k.minor};
}

int roundPitch(float x)
{
    return static_cast<int>(std::lround(x)); // halves away from zero
}

} // namespace

bool MainComponent::djHasSong(int player) const
{
    return player >= 0 && player < kPlayers && deckMemos[static_cast<std::size_t>(player)].loaded != nullptr;
}

// Looks in trackResults first and in the track cache second. The outcome is a usable tonic,
// noneFound when the analysis gave no tonic from 0 to 11, or unknown when neither source has an
// answer.
MainComponent::DjSongKey MainComponent::djSongKey(int player)
{
    DjSongKey out;
    if (!djHasSong(player))
        return out;
    const auto i = static_cast<std::size_t>(player);
    const auto& deck = deckMemos[i];
    if (const auto it = trackResults.find(deck.path); it != trackResults.end()) {
        const auto& r = it->second;
        if (r.analysedNow || r.kept || r.notAnalysed) {
            out.key = {r.keyTonic, r.keyMinor, r.keyConfidence};
            out.noneFound = r.keyTonic < 0 || r.keyTonic > 11;
            return out;
        }
    }
    auto& memo = djMemo[i];
    // The cache is asked once per loaded sample, even when it has nothing, because the poll comes
    // here many times a second. The pointer only serves to notice a new sample.
    if (deck.loaded.get() != memo.sample) {
        memo = {};
        memo.sample = deck.loaded.get();
        if (const auto entry = trackCache.lookupAny(deck.path); entry && !entry->key.empty()) {
            if (const auto a = trackCache.analysis(entry->key)) {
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

// The DJ key's pitch writes all go through here, so the log, a waiting retune and the visible
// controls stay in step. LINK is left alone; the callers decide whether a write ends it.
void MainComponent::djWritePitch(int player, float semitones)
{
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    masterSection->logKeyPitch("DJ KEY (LINK / KEY)", player, state.pitchSemitones.get(), semitones, -2);
    state.pitchSemitones.set(semitones);
    // A retune waiting for its bar stores a pitch for each player. This player's entry is replaced
    // and the set handed over again, so the waiting retune carries the new pitch and not the old
    // one.
    if (masterSection->pendingRetune) {
        (*masterSection->pendingRetune)[i] = semitones;
        engine.retuneAtBar(masterSection->pendingRetuneBar, *masterSection->pendingRetune);
    }
    // A player outside the shown bank has no strip to refresh. With bank at 1, player kStrips + 2
    // is strip 2.
    const int s = player - bank * kStrips;
    if (s >= 0 && s < kStrips) {
        strips[static_cast<std::size_t>(s)]->syncControls();
        if (s == focusStrip && editWindow != nullptr)
            editWindow->controls.sync();
    }
}

// Writes a whole number, so fine tuning is dropped: 2.3 with a request for -1 becomes -1. LINK
// goes off first, or the poll at the end would pull the pitch back to the linked shift.
void MainComponent::djKeyShift(int player, int semitones)
{
    if (!djHasSong(player))
        return;
    const auto i = static_cast<std::size_t>(player);
    const bool wasLinked = djKeyLinked[i];
    djKeyLinked[i] = false;
    djWritePitch(player, static_cast<float>(semitones));
    diag::log(
        strip(player) + "KEY by hand " + jorv::ui::pitch::shiftWord(semitones) + (wasLinked ? " · LINK off" : ""));
    pollDjKey();
}

// Switching on writes no pitch here; the poll does that, at once or when the key is known. The
// MASTER cannot be linked, since it leads the bar.
void MainComponent::djKeyLink(int player, bool on)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    if ((on && book.mirrors[i].keyMaster) || djKeyLinked[i] == on)
        return;
    djKeyLinked[i] = on;
    // Going off removes the whole semitones and keeps the fine tuning: 2.3 returns to 0.3 and -3.2
    // to -0.2.
    if (!on && djHasSong(player)) {
        const float x = engine.players[i]->pitchSemitones.get();
        djWritePitch(player, x - static_cast<float>(roundPitch(x)));
    }
    const auto key = djSongKey(player).key;
    diag::log(strip(player) + (on ? "LINK on" : "LINK off")
        + (on && (key.tonic < 0 || key.tonic > 11) ? " · waits for the key" : ""));
    pollDjKey();
}

// Clears all marks before setting the new one, so at most one player is MASTER. Marking also ends
// that player's LINK and turns AUTO on, without which the bar would not follow. Unmarking leaves
// AUTO as it stands.
void MainComponent::djKeyMaster(int player, bool on)
{
    if (player < 0 || player >= kPlayers)
        return;
    int former = -1;
    for (int p = 0; p < kPlayers && former < 0; ++p)
        if (book.mirrors[static_cast<std::size_t>(p)].keyMaster)
            former = p;
    auto& autoToggle = *masterBar->keyAuto;
    if (on) {
        for (auto& m : book.mirrors)
            m.keyMaster = false;
        book.mirrors[static_cast<std::size_t>(player)].keyMaster = true;
        djKeyLinked[static_cast<std::size_t>(player)] = false;
        if (!autoToggle.on) {
            autoToggle.on = true;
            autoToggle.syncTooltip();
            autoToggle.repaint();
        }
    } else {
        book.mirrors[static_cast<std::size_t>(player)].keyMaster = false;
    }
    diag::log(strip(player) + (on ? "MASTER on" : "MASTER off")
        + (on && former >= 0 && former != player
                ? juce::String::fromUTF8(" · strip ") + juce::String(former + 1) + " unmarked"
                : "")
        + (autoToggle.on ? " · AUTO on" : " · AUTO off"));
    pollDjKey();
}

// Judges a pitch already moved by hand. With a linked shift of 2, 2.4 stays linked as fine tuning,
// while 2.6 rounds to 3 and ends LINK; otherwise the next poll would undo the move.
void MainComponent::djKeyHandPitch(int player)
{
    if (!djHasSong(player))
        return;
    const auto i = static_cast<std::size_t>(player);
    const auto key = djSongKey(player).key;
    if (key.tonic < 0 || key.tonic > 11 || !djKeyLinked[i] || book.mirrors[i].keyMaster)
        return;
    const int s = jorv::track::keyShiftSemis(key.tonic, key.minor, masterBar->keyRoot, barIsMinor(masterBar->mood));
    const float x = engine.players[i]->pitchSemitones.get();
    if (roundPitch(x) == s)
        return;
    djKeyLinked[i] = false;
    diag::log(strip(player) + "PITCH by hand " + signedPitch(x) + " crossed the linked " + jorv::ui::pitch::shiftWord(s)
        + " · LINK off");
}

// Leaves the toggle itself alone: the poll at the end reads keyAuto->on, which must already hold
// the new state.
void MainComponent::setKeyAuto(bool on)
{
    int master = -1;
    for (int p = 0; p < kPlayers && master < 0; ++p)
        if (book.mirrors[static_cast<std::size_t>(p)].keyMaster)
            master = p;
    diag::log(juce::String("key: AUTO ") + (on ? "on" : "off")
        + (master >= 0 ? juce::String::fromUTF8(" · strip ") + juce::String(master + 1) + " is MASTER"
                       : juce::String::fromUTF8(" · no MASTER")));
    pollDjKey();
}

// The order matters: the MASTER may move the bar's key, linked players then follow that key, and
// the faces show the outcome last.
void MainComponent::pollDjKey()
{
    // AUTO: the bar's key follows the MASTER song as it sounds.
    int master = -1;
    for (int p = 0; p < kPlayers && master < 0; ++p)
        if (book.mirrors[static_cast<std::size_t>(p)].keyMaster)
            master = p;
    auto& bar = *masterBar;
    if (bar.keyAuto->on && master >= 0 && djHasSong(master)) {
        const auto song = djSongKey(master).key;
        if (song.tonic >= 0 && song.tonic <= 11) {
            const int k = roundPitch(engine.players[static_cast<std::size_t>(master)]->pitchSemitones.get());
            // The second modulo brings negative sums back into 0 to 11: tonic 1 shifted by -3
            // gives -2, then 10.
            const int sounding = ((song.tonic + k) % 12 + 12) % 12;
            const bool familiesAgree = barIsMinor(bar.mood) == song.minor;
            if (bar.keyRoot != sounding || !familiesAgree) {
                // A mood of the right family is kept, so a minor song leaves dorian in place;
                // otherwise plain minor or major is chosen.
                const int moodIndex = familiesAgree ? std::clamp(bar.mood, 0, 4) : (song.minor ? 0 : 1);
                // Saved before setKeyAndMood replaces it, because retuneToKey takes both roots.
                const int oldRoot = bar.keyRoot;
                bar.setKeyAndMood(sounding, kMoodWords[moodIndex]);
                masterSection->retuneToKey(oldRoot, sounding);
                diag::log(juce::String::fromUTF8("key: AUTO · strip ") + juce::String(master + 1) + " leads ("
                    + jorv::ui::pitch::name(keyOf(song)) + " " + jorv::ui::pitch::shiftWord(k) + ") · the bar's key "
                    + jorv::ui::pitch::name({sounding, song.minor}) + " " + kMoodWords[moodIndex]);
            }
        }
    }
    // Read after the AUTO step, so linked players follow a changed root in the same pass.
    const int barRoot = bar.keyRoot;
    const bool barMinor = barIsMinor(bar.mood);
    for (int p = 0; p < kPlayers; ++p) {
        if (!djHasSong(p))
            continue;
        const auto song = djSongKey(p).key;
        if (song.tonic < 0 || song.tonic > 11)
            continue;
        const auto i = static_cast<std::size_t>(p);
        auto& logged = djLogged[i];
        // Logs a key when it becomes known or changes, not on each poll. A new confidence alone
        // logs nothing.
        if (logged.root != song.tonic || logged.minor != song.minor) {
            logged = {song.tonic, song.minor, song.confidence};
            diag::log(strip(p) + "the song's key " + jorv::ui::pitch::name(keyOf(song)));
        }
        if (!djKeyLinked[i] || book.mirrors[i].keyMaster)
            continue;
        const int s = jorv::track::keyShiftSemis(song.tonic, song.minor, barRoot, barMinor);
        const float x = engine.players[i]->pitchSemitones.get();
        if (s == roundPitch(x))
            continue;
        // Fine tuning moves along with the shift: 2.3 leaves 0.3, and with s at -1 the result is
        // -0.7. That rounds to -1, so the next poll leaves it alone.
        const float next = static_cast<float>(s) + (x - static_cast<float>(roundPitch(x)));
        djWritePitch(p, next);
        diag::log(strip(p) + "LINK " + jorv::ui::pitch::name(keyOf(song)) + " to "
            + jorv::ui::pitch::name({barRoot, barMinor}) + " " + jorv::ui::pitch::shiftWord(s) + " · PITCH "
            + signedPitch(next));
    }
    pushDjKeyFaces();
}

// noKey means the analysis found no key; a key that is still unknown leaves it false.
jorv::ui::pitch::State MainComponent::djStateOf(int player)
{
    jorv::ui::pitch::State st;
    st.key.root = -1;
    st.key.minor = false;
    if (!djHasSong(player))
        return st;
    const auto i = static_cast<std::size_t>(player);
    const auto song = djSongKey(player);
    st.key = keyOf(song.key);
    st.noKey = song.noneFound;
    st.shift = roundPitch(engine.players[i]->pitchSemitones.get());
    st.linked = djKeyLinked[i];
    st.master = book.mirrors[i].keyMaster;
    st.autoOn = st.master && masterBar->keyAuto->on;
    return st;
}

void MainComponent::pushDjKeyFaces()
{
    for (int s = 0; s < kStrips; ++s) {
        const int p = playerOf(s);
        if (p >= kPlayers)
            continue;
        const auto st = djStateOf(p);
        const auto colour = theme::channel[s];
        strips[static_cast<std::size_t>(s)]->controls->setPitchState(st, colour);
        if (s == focusStrip && editWindow != nullptr)
            editWindow->controls.setPitchState(st, colour);
    }
    int master = -1;
    for (int p = 0; p < kPlayers && master < 0; ++p)
        if (book.mirrors[static_cast<std::size_t>(p)].keyMaster)
            master = p;
    auto& toggle = *masterBar->keyAuto;
    // Numbered from 1, with 0 for no leader, which includes a MASTER without a song. The colour
    // follows the mark even then.
    const int leader = master >= 0 && djHasSong(master) ? master + 1 : 0;
    const juce::Colour colour = master >= 0 ? theme::channel[master % kStrips] : juce::Colour();
    if (toggle.masterTrack != leader || toggle.trackColour != colour) {
        toggle.masterTrack = leader;
        toggle.trackColour = colour;
        toggle.syncTooltip();
        toggle.repaint();
    }
}

// The handlers turn a slot into a player when they fire, not when they are wired, so a bank change
// needs no rewiring. The edit window is wired if it exists by now.
void MainComponent::buildDjKey()
{
    const auto wire = [this](jorv::ui::PlayerControls& row) {
        row.onKeyShift = [this](int slot, int semitones) { djKeyShift(playerOf(slot), semitones); };
        row.onKeyLink = [this](int slot, bool on) { djKeyLink(playerOf(slot), on); };
        row.onKeyMaster = [this](int slot, bool on) { djKeyMaster(playerOf(slot), on); };
        row.onHandPitch = [this](int slot) { djKeyHandPitch(playerOf(slot)); };
    };
    for (auto& s : strips)
        wire(*s->controls);
    if (editWindow != nullptr)
        wire(editWindow->controls);
}

void MainComponent::registerDjKeyTargets()
{
    for (int n = 1; n <= kPlayers; ++n) {
        const int p = n - 1;
        const auto i = static_cast<std::size_t>(p);
        const std::string id = "p" + std::to_string(n);
        const std::string label = "PLAYER " + std::to_string(n);
        mapRegistry.addValue(
            id + ".keylink", label + " KEY LINK", "DJ KEY", jorv::ui::TargetKind::toggle,
            [this, p](float v) { djKeyLink(p, v >= 0.5f); }, [this, i] { return djKeyLinked[i] ? 1.0f : 0.0f; },
            nullptr);
        mapRegistry.addValue(
            id + ".keymaster", label + " KEY MASTER", "DJ KEY", jorv::ui::TargetKind::toggle,
            [this, p](float v) { djKeyMaster(p, v >= 0.5f); }, [this, i] { return book.mirrors[i].keyMaster ? 1.0f : 0.0f; },
            nullptr);
        mapRegistry.addValue(
            id + ".keyshift", label + " KEY", "DJ KEY", jorv::ui::TargetKind::value,
            [this, p, i](float v) {
                // Thirteen steps: 0 gives -6, 0.5 gives 6.5, cut to 6, hence 0, and 1 gives +6.
                // Negative input is caught first because the cast cuts toward zero.
                const int s = v < 0.0f ? -6 : static_cast<int>(std::min(v, 1.0f) * 12.0f + 0.5f) - 6;
                // A moving controller sends many values within one step. Skipping them keeps
                // djKeyShift from ending LINK and dropping the fine tuning while the shift is
                // unchanged.
                if (s != roundPitch(engine.players[i]->pitchSemitones.get()))
                    djKeyShift(p, s);
            },
            [this, i] {
                // Shifts beyond six semitones read as the end of the range; +2 reads as 8/12,
                // about 0.67.
                const int r = std::clamp(roundPitch(engine.players[i]->pitchSemitones.get()), -6, 6);
                return static_cast<float>(r + 6) / 12.0f;
            },
            nullptr);
    }
}
