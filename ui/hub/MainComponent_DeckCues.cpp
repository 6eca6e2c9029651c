// Deck cues, jumps, loops and the deck row's acts: each press becomes one or two commands in
// the player's deck command ring (the deck quantises them on the master's beat); a loop pad
// waiting for its bar, a master started only for a CUE preview and the CUE point restored
// after a load are followed every 40 ms; the user's cue pads and CUE point are kept in the
// song's user file. One log line per action.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "jorv/track/state/DeckState.h"
#include "ui/edit/EditWindow.h"
#include "ui/strips/DeckLaunch.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

namespace diag = jorv::ui::diag;
using jorv::track::DeckCommand;

// The command starts with the default fields of DeckCommand, so a caller fills in just what its
// kind needs, such as bar for a jump or value for a loop length.
DeckCommand commandOf(std::uint8_t kind)
{
    DeckCommand c;
    c.kind = kind;
    return c;
}

// For log lines: a beat that is not finite, as on a deck that has no beat to give, is printed as
// "-" and not as a number.
juce::String beatWord(double beat)
{
    return std::isfinite(beat) ? diag::fixed(beat, 3) : juce::String("-");
}

} // namespace

// Wraps the player's shared state in a temporary DeckState and reads it once. The index is not
// checked here, so callers must have tested it against kPlayers. The press handlers take their
// view before they push, so tests and log lines speak of the deck as it was when pressed.
jorv::track::DeckView MainComponent::deckViewOf(int player) const
{
    return jorv::track::DeckState(*engine.players[static_cast<std::size_t>(player)]).view();
}

double MainComponent::masterBeatNow() const
{
    return transport.beatAt(transport.position.load(std::memory_order_relaxed));
}

// Unlike trackHotCue this neither starts a stopped master nor drops a loop that waits for its bar.
// The view is read for the log line alone.
void MainComponent::trackJump(int strip, int bar)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kPlayers)
        return;
    const auto view = deckViewOf(p);
    auto c = commandOf(DeckCommand::kJumpBar);
    c.bar = bar;
    pushDeckCommand(p, c);
    diag::log("deck: strip " + juce::String(p + 1) + " jump to bar " + juce::String(bar) + " pressed in its bar "
        + (view.positionBar == jorv::track::kNoBar ? juce::String("-") : juce::String(view.positionBar))
        + ", master beat " + diag::fixed(masterBeatNow(), 3) + (view.playing ? "" : " · stopped: the start point"));
}

// The target goes in value as seconds of the song, where the bar jumps use the bar field.
void MainComponent::trackJumpSec(int strip, double seconds)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kPlayers)
        return;
    auto c = commandOf(DeckCommand::kSeek);
    c.value = seconds;
    pushDeckCommand(p, c);
    diag::log("deck: strip " + juce::String(p + 1) + " jump to " + diag::fixed(seconds, 2) + " s");
}

// Leaves masterStartedForCue unset, so pollDeckCues does not stop this master again as it does
// after a CUE preview.
void MainComponent::startMasterForHotCue(int player)
{
    if (transport.playing.load())
        return;
    transport.setPlaying(true);
    diag::log("deck: strip " + juce::String(player + 1) + " hot cue on a stopped master · the master started for it");
}

// The same command is pushed on the first press and on a repeat; the view read beforehand tells
// the two apart, for the log and for the master start. A mark of kind 1 on this very bar means
// that the jump was already waiting.
void MainComponent::trackHotCue(int strip, int bar)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kPlayers)
        return;
    auto& memo = deckMemos[static_cast<std::size_t>(p)];
    const auto view = deckViewOf(p);
    // A loop left waiting by an earlier loop pad must go, or pollDeckCues would switch it on once
    // the deck played through that bar.
    memo.pendingLoopBar = INT_MIN;
    const bool again = view.markKind == 1 && view.targetBar == bar;
    auto c = commandOf(DeckCommand::kHotCueJump);
    c.bar = bar;
    pushDeckCommand(p, c);
    const juce::String who = "deck: strip " + juce::String(p + 1) + " hot cue bar " + juce::String(bar);
    // A cancelling press returns before the master start, so taking back a wait leaves a stopped
    // master stopped.
    if (again) {
        diag::log(who + " · pressed again: its wait cancelled");
        return;
    }
    startMasterForHotCue(p);
    diag::log(who + " pressed in its bar "
        + (view.positionBar == jorv::track::kNoBar ? juce::String("-") : juce::String(view.positionBar))
        + (view.playing ? "" : " · stopped: starts from it"));
}

// Works in two steps on a playing deck: the jump is pushed now, and the loop is remembered for
// pollDeckCues, which pushes it once the deck has landed in the bar. A stopped deck gets both
// commands at once.
void MainComponent::trackJumpLoop(int strip, int bar, double loopBars)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kPlayers)
        return;
    auto& memo = deckMemos[static_cast<std::size_t>(p)];
    const auto view = deckViewOf(p);
    auto c = commandOf(DeckCommand::kHotCueJump);
    c.bar = bar;
    pushDeckCommand(p, c);
    // The remembered bar is tested as well as the mark, because the mark may be gone after the
    // landing while the loop still waits for the next poll. A stopped deck has no wait to cancel,
    // so there each press counts as a new one.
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
    // There is no landing to wait for on a stopped deck, so the loop follows directly behind the
    // jump and any older waiting loop is forgotten.
    if (!view.playing) {
        auto loop = commandOf(DeckCommand::kLoopIn);
        loop.value = loopBars;
        pushDeckCommand(p, loop);
        memo.pendingLoopBar = INT_MIN;
        diag::log(line + " · stopped: starts from it, armed");
        return;
    }
    // One loop can wait per player, so a new pad replaces the last one. The time noted here starts
    // the 8 second limit in pollDeckCues.
    memo.pendingLoopBar = bar;
    memo.pendingLoopBars = loopBars;
    memo.pendingLoopAtMs = juce::Time::getMillisecondCounterHiRes();
    diag::log(line);
}

// Any negative bar is stored as -1, which means cleared by the user. That differs from INT_MIN,
// where pushTrackFaces shows the analysed cue instead, so clearing a pad hides the analysed cue
// too.
void MainComponent::setTrackCue(int strip, int cue, int bar, double loopBars)
{
    const int p = playerOf(strip);
    // A pad number outside the eight pads would write outside the user's cue table.
    if (strip < 0 || p >= kPlayers || cue < 0 || cue >= 8)
        return;
    // Cues are kept under the song's key; without one there is no entry to write to.
    const std::string key = songKeyOf(p);
    if (key.empty())
        return;
    auto& grid = userGridFor(key);
    const auto c = static_cast<std::size_t>(cue);
    grid.cues[c] = bar < 0 ? -1 : bar;
    // A cleared pad gets loop length 0.0, so no old loop stays behind on it.
    const bool withLoop = bar >= 0 && loopBars > 0.0;
    grid.cueLoops[c] = withLoop ? loopBars : 0.0;
    keepTrackUser(key);
    diag::log("deck: strip " + juce::String(p + 1) + " cue " + juce::String(cue + 1)
        + (bar < 0 ? juce::String(" cleared") : " set on bar " + juce::String(bar))
        + (withLoop ? " with a loop of " + diag::fixed(loopBars, 2) + " bars" : juce::String()) + ", kept");
    pushTrackFaces();
}

// Acts 0 to 2 set the launch, loop and jump choices, 3 to 5 work the loop, 6 and 7 jump back and
// forward, 9 and 10 are CUE down and up. Any other number, 8 included, is ignored. Acts that break
// out of the switch share the log line and the refresh of both deck rows at the end.
void MainComponent::deckAct(int strip, int act, double rawValue)
{
    const int p = playerOf(strip);
    if (strip < 0 || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    auto& memo = deckMemos[i];
    auto& prefs = deckSettings[i]; // launch, loop index, jump index
    const auto view = deckViewOf(p);
    // Kind 5 is a loop armed on a stopped deck and counts as active, so the next LOOP press
    // disarms it. A loop shown with kind 4 counts as already over, so a press starts a new one.
    const bool loopActive = (view.loopShown && view.markKind != 4) || view.markKind == 5;
    // The cap comes before the cast, since a double too large for an int has no defined result:
    // 3e9 becomes 1000000, and -2 becomes 0. Each act then limits the value to its own table.
    const int value = rawValue < 0.0 ? 0 : static_cast<int>(std::min(rawValue, 1.0e6));
    // Both lambdas read prefs when called, so after an act has changed an index they give the new
    // length. The clamps below must run before the first call, as the indices are used unchecked.
    const auto loopLength = [&] { return jorv::ui::deck::kLoopLengths[static_cast<std::size_t>(prefs[1])]; };
    const auto jumpLength = [&] { return jorv::ui::deck::kJumpLengths[static_cast<std::size_t>(prefs[2])]; };
    prefs[1] = std::clamp(prefs[1], 0, 7);
    prefs[2] = std::clamp(prefs[2], 0, 6);
    juce::String text;
    switch (act) {
    case 0: {
        prefs[0] = std::min(value, 2);
        auto c = commandOf(DeckCommand::kQuantize);
        c.quantize = prefs[0];
        pushDeckCommand(p, c);
        text = juce::String("QUANT ") + jorv::ui::deck::kLaunchWords[static_cast<std::size_t>(prefs[0])].word;
        break;
    }
    case 1: {
        prefs[1] = std::min(value, 7);
        text = juce::String("LOOP length ") + loopLength().label;
        // With a loop on or armed, a second kLoopIn carries the new length to it. Otherwise the
        // index is just stored for the next LOOP press.
        if (loopActive) {
            auto c = commandOf(DeckCommand::kLoopIn);
            c.value = loopLength().bars();
            pushDeckCommand(p, c);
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
            c.value = loopLength().bars();
            pushDeckCommand(p, c);
            text = juce::String(view.playing ? "LOOP in " : "LOOP armed at the start point, ") + loopLength().label
                + " bars";
        } else {
            pushDeckCommand(p, commandOf(DeckCommand::kLoopExit));
            text = view.markKind == 5 ? "LOOP disarmed" : "LOOP exit";
        }
        break;
    // At the shortest length the act returns without a command or a log line, which keeps the
    // index inside the table. Act 5 does the same at index 7.
    case 4:
        if (prefs[1] == 0)
            return;
        --prefs[1];
        if (loopActive)
            pushDeckCommand(p, commandOf(DeckCommand::kLoopHalf));
        text = juce::String("LOOP 1/2 to ") + loopLength().label;
        break;
    case 5:
        if (prefs[1] == 7)
            return;
        ++prefs[1];
        if (loopActive)
            pushDeckCommand(p, commandOf(DeckCommand::kLoopDouble));
        text = juce::String("LOOP x2 to ") + loopLength().label;
        break;
    case 6:
    case 7: {
        const int bars = jumpLength().numerator;
        auto c = commandOf(DeckCommand::kJumpBars);
        c.bar = act == 6 ? -bars : bars;
        pushDeckCommand(p, c);
        text = juce::String("JUMP ") + (act == 6 ? "-" : "+") + juce::String(bars) + " bars";
        break;
    }
    case 9: {
        memo.cueHeld = true;
        pushDeckCommand(p, commandOf(DeckCommand::kCuePress));
        // Beats are compared when both are known, else seconds. The small tolerance absorbs
        // rounding: 32.0 and 32.0000005 are the same place.
        const bool atCue = std::isfinite(view.homeBeat) && std::isfinite(view.cueBeat)
            ? std::fabs(view.homeBeat - view.cueBeat) < 1e-6
            : std::fabs(view.positionSec - view.cueSec) < 1e-4;
        if (view.playing) {
            text = "CUE (playing: back to the cue, stopped)";
        } else if (atCue) {
            text = "CUE held";
            // The flag is set just when this press started the master, so a master that already
            // ran keeps running after the release.
            if (!transport.playing.load()) {
                transport.setPlaying(true);
                memo.masterStartedForCue = true;
                memo.letGoPolls = 0;
                text = "CUE held, the master started for it";
            }
        } else {
            text = "CUE set here";
        }
        break;
    }
    case 10:
        memo.cueHeld = false;
        // Value 1 on a held CUE starts the deck properly instead of releasing it. Clearing the
        // flag stops pollDeckCues from halting the master under the playing deck.
        if (value == 1 && view.cueHeld) {
            engine.players[i]->launchCommand.store(1);
            memo.masterStartedForCue = false;
            text = "CUE let go over the play button: plays on";
        } else {
            pushDeckCommand(p, commandOf(DeckCommand::kCueRelease));
            memo.letGoPolls = 0;
            text = "CUE released";
        }
        break;
    default:
        return;
    }
    diag::log("deck: strip " + juce::String(p + 1) + " " + text + " pressed at master beat "
        + diag::fixed(masterBeatNow(), 3) + " · its beat " + beatWord(view.positionBeat) + " · QUANT "
        + jorv::ui::deck::kLaunchWords[static_cast<std::size_t>(std::clamp(prefs[0], 0, 2))].word);
    const jorv::ui::DeckControls::Prefs shown {prefs[0], prefs[1], prefs[2]};
    if (strip < kStrips)
        strips[static_cast<std::size_t>(strip)]->trackFace.deckControls.setPrefs(shown);
    if (strip == focusStrip && editWindow != nullptr)
        editWindow->deckRow.setPrefs(shown);
}

// Called by syncDecks for loaded decks. The steps run in order: a waiting seek, a waiting loop,
// the master of a CUE preview, then the stored CUE point. What the ring refuses stays noted and is
// tried again on the next poll.
void MainComponent::pollDeckCues(int player)
{
    const auto i = static_cast<std::size_t>(player);
    auto& memo = deckMemos[i];
    const auto view = deckViewOf(player);
    // Built only for a line that is logged: most polls change nothing.
    const auto who = [player] { return "deck: strip " + juce::String(player + 1); };
    if (auto& seek = deckWires[i].seekSeconds; seek >= 0.0) {
        auto c = commandOf(DeckCommand::kSeek);
        c.value = seek;
        if (pushDeckCommand(player, c))
            seek = -1.0;
    }
    if (memo.pendingLoopBar != INT_MIN) {
        // The wait is given up after 8 seconds or when the deck stops, so an old press cannot
        // bring up a loop much later.
        if (juce::Time::getMillisecondCounterHiRes() - memo.pendingLoopAtMs > 8000.0 || !view.playing) {
            memo.pendingLoopBar = INT_MIN;
        } else if (view.markKind != 1 && view.positionBar == memo.pendingLoopBar) {
            // The bar alone is not enough: a deck that already plays in the target bar would loop
            // before its jump. The mark of kind 1 must be gone first.
            auto c = commandOf(DeckCommand::kLoopIn);
            c.value = memo.pendingLoopBars;
            if (pushDeckCommand(player, c)) {
                diag::log(who() + " landed in bar " + juce::String(view.positionBar) + " · its loop of "
                    + diag::fixed(memo.pendingLoopBars, 2) + " bars on");
                memo.pendingLoopBar = INT_MIN;
            }
        }
    }
    const bool masterPlays = transport.playing.load();
    if (memo.masterStartedForCue && !memo.cueHeld && !view.cueHeld && !view.playing && masterPlays) {
        // The counter reads 0, 1, 2, so the master stops on the third poll, roughly 120 ms after
        // the release, which gives the deck time to act on it.
        const int before = memo.letGoPolls++;
        if (before > 1) {
            transport.setPlaying(false);
            memo.masterStartedForCue = false;
            diag::log(who() + " CUE let go · the master stopped again");
        }
    }
    // However the master was stopped, the flag goes, so a later start by the user is not undone.
    if (!transport.playing.load())
        memo.masterStartedForCue = false;
    const std::string& key = songKeyOf(player);
    // The CUE point is stored in beats, so it needs a sent grid as well as a key and a loaded
    // song.
    if (key.empty() || !(memo.sent.bpm > 0.0) || !view.hasSong)
        return;
    auto& grid = userGridFor(key);
    // Until the stored point has been sent, nothing is saved from the deck; otherwise the CUE of a
    // freshly loaded deck could overwrite the user's own.
    if (!memo.cueRestored) {
        if (!grid.cueBeat) {
            memo.cueRestored = true;
            memo.cuePolls = 0;
            return;
        }
        auto c = commandOf(DeckCommand::kSetCue);
        c.value = *grid.cueBeat;
        c.loopBars = grid.cueLoopBars;
        if (!pushDeckCommand(player, c))
            return;
        memo.cueRestored = true;
        memo.cuePolls = 0;
        diag::log(who() + " CUE back on beat " + diag::fixed(*grid.cueBeat, 3)
            + (grid.cueLoopBars > 0.0 ? " with a loop of " + diag::fixed(grid.cueLoopBars, 2) + " bars"
                                      : juce::String()));
        return;
    }
    // Six polls, about 240 ms, pass before the deck's CUE is compared, so a view from before
    // kSetCue took effect is not saved as a change.
    if (memo.cuePolls < 6) {
        ++memo.cuePolls;
        return;
    }
    if (!view.cueSet || !std::isfinite(view.cueBeat))
        return;
    // The file is written just on a real change, not on every poll.
    const bool moved = !grid.cueBeat || std::fabs(*grid.cueBeat - view.cueBeat) >= 1e-6
        || std::fabs(grid.cueLoopBars - view.cueLoopBars) >= 1e-6;
    if (!moved)
        return;
    grid.cueBeat = view.cueBeat;
    grid.cueLoopBars = std::max(view.cueLoopBars, 0.0);
    keepTrackUser(key);
    // Beats count from 0 and the logged bars from 1, with four beats to a bar: beat 32 gives 32 /
    // 4 + 1, bar 9.00.
    diag::log(who() + " CUE kept on beat " + diag::fixed(view.cueBeat, 3) + " (bar "
        + diag::fixed(view.cueBeat / 4.0 + 1.0, 2) + ")"
        + (grid.cueLoopBars > 0.0 ? " with a loop of " + diag::fixed(grid.cueLoopBars, 2) + " bars" : juce::String()));
}
