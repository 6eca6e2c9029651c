// What the deck row shows, worked out from the deck's published state and the row's inputs
// without any widget: the lights of LOOP and the jump arrows, the CUE look, the launch
// chip's progress, the clock's texts, and which cells a strip's row has room for.
#pragma once

#include "jorv/state/track/DeckTypes.h"

#include <optional>
#include <string>

namespace jorv::ui::deck {

// The row's inputs besides the deck's record.
struct RowInputs {
    bool gridValid = false;
    double bpm = 0.0;
    bool gridPending = false;
    bool hasSample = false;
    double songSeconds = 0.0; // frames / rate of the song, 0 without one
    std::optional<double> masterBeat; // the master transport's beat, when the owner gives one
    std::optional<double> masterTempo; // the master tempo in BPM, when the owner gives one
};

// What the row mirrors after one read of the deck.
struct RowReadout {
    bool loopLit = false;
    bool loopMarked = false;
    bool cueKnown = false; // the CUE look below applies only while the deck holds a song
    int cueState = 0; // 0 playing, 1 on the cue, 2 elsewhere, 3 held
    bool cueLoopArmed = false;
    bool jumpForwardMarked = false;
    bool jumpBackMarked = false;
    float progress = -1.0f; // the launch chip's fill, -1 for none
    std::string barText; // UTF-8
    std::string leftText; // UTF-8
    bool warn = false;
};

// Live: the row takes launch, loop and jump gestures (a usable grid).
bool isLive(const RowInputs& in);

// The deck's record before any read: not loaded, stopped, nothing pending, no numbers.
track::DeckView unreadDeck();

RowReadout readRow(const track::DeckView& deck, const RowInputs& in, bool blink);

// "bar.beat" for a position in bars (a dash below -1e8).
std::string barText(double positionBars);
// The time left as a minus sign, minutes and two-digit seconds, rounded up (a dash below 0).
std::string leftText(double secondsLeft);

// The cells a strip's row has room for at width `w`.
struct StripCells {
    int halfPill = 0; // width of each half pill, 0 hidden
    bool jumpGroup = false;
    int clock = 0; // 0 hidden
    int stretch = 0; // 0 hidden
    int stemPicker = 0; // width of the stem picker when stems are shown
};
StripCells stripCells(int w, bool stemsShown);

} // namespace jorv::ui::deck
