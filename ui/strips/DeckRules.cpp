/*
 * Turns one deck record and the row's inputs into plain values for the widgets to show, keeping no
 * state between calls. readRow takes the lights, CUE look and chip progress from the record, then
 * passes a bar position and the seconds left to barText and leftText. Values that are not numbers
 * stand for unknown, so comparisons are written to let them fall through to a dash or a default.
 */
#include "ui/strips/DeckRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::ui::deck {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string decimal(long long v)
{
    return std::to_string(v);
}

} // namespace

bool isLive(const RowInputs& in)
{
    return in.gridValid && in.bpm > 0.0 && !in.gridPending;
}

track::DeckView unreadDeck()
{
    track::DeckView v;
    v.positionSec = kNaN;
    v.positionBeat = kNaN;
    v.positionBar = track::kNoBar;
    v.targetBar = track::kNoBar;
    v.loopStartBar = kNaN;
    v.loopEndBar = kNaN;
    v.homeBar = track::kNoBar;
    v.homeBeat = kNaN;
    v.cueBeat = kNaN;
    v.cueSec = kNaN;
    v.rate = 1.0;
    return v;
}

std::string barText(double p)
{
    // The negated test also sends a value that is not a number to the dash.
    if (!(p >= -1e8))
        return "\xe2\x80\x94";
    // The small addend keeps a rounding error just below a beat from showing the beat before. 2.5
    // bars is beat 10, shown as 3.3; -0.25 gives 0.4.
    const double beats = std::floor(p * 4.0 + 0.000001);
    const double bar = std::floor(beats / 4.0);
    return decimal(static_cast<long long>(bar) + 1) + "." + decimal(static_cast<long long>(beats - 4.0 * bar) + 1);
}

std::string leftText(double t)
{
    if (!(t >= 0.0))
        return "\xe2\x80\x94";
    // 59.2 seconds rounds up to 60 before the split, so it reads 1:00 and not 0:60.
    const long long s = static_cast<long long>(std::ceil(t));
    const long long sec = s % 60;
    return "\xe2\x88\x92" + decimal(s / 60) + ":" + (sec < 10 ? "0" : "") + decimal(sec);
}

RowReadout readRow(const track::DeckView& d, const RowInputs& in, bool blink)
{
    RowReadout r;
    const bool live = isLive(in);
    const bool L = live && d.hasSong;
    const int pending = d.markKind;

    // Kind 5 lights LOOP before loopShown is set, and kind 3 puts the light out while the loop is
    // still shown, leaving only the blinking mark.
    r.loopLit = L && ((d.loopShown && pending != 3) || pending == 5);
    r.loopMarked = L && (pending == 4 || (pending == 3 && blink));

    // The CUE look depends on the song alone, so it also works without a usable grid.
    if (d.hasSong) {
        r.cueKnown = true;
        r.cueLoopArmed = d.cueLoopBars > 0.0;
        if (d.cueHeld) {
            r.cueState = 3;
        } else if (d.playing) {
            r.cueState = 0;
        } else {
            bool onCue;
            // Beats are compared when both are known, otherwise seconds; unknown seconds fail the
            // comparison and give state 2.
            if (std::isfinite(d.cueBeat) && std::isfinite(d.homeBeat))
                onCue = std::fabs(d.cueBeat - d.homeBeat) < 0.000001;
            else
                onCue = std::fabs(d.positionSec - d.cueSec) < 0.0001;
            r.cueState = onCue ? 1 : 2;
        }
    }

    const bool jumpPending = L && pending == 2 && d.targetBar != track::kNoBar;
    r.jumpForwardMarked = jumpPending && d.positionBar != track::kNoBar && d.targetBar > d.positionBar;
    // A target at the current bar, or an unknown position, counts as a jump back.
    r.jumpBackMarked = jumpPending && !r.jumpForwardMarked;

    double progress = -1.0;
    bool has = false;
    if (L && pending != 0 && pending != 5 && in.masterBeat) {
        if (pending == 4) {
            const double len = d.loopEndBar - d.loopStartBar;
            if (std::isfinite(d.positionBeat) && std::isfinite(len) && len > 0.0) {
                // For a loop from bar 8 to 12, beat 42 is bar 10.5, which gives 0.625.
                progress = (d.positionBeat * 0.25 - d.loopStartBar) / len;
                has = true;
            }
        } else if (d.quantize == 0 || d.quantize == 1) {
            // The fraction kept below runs once per four beats for quantize 0 and once per quarter
            // beat for 1: master beat 6 gives 1.5, then 0.5.
            progress = *in.masterBeat * (d.quantize == 0 ? 0.25 : 4.0);
            has = true;
        }
        if (has && std::isfinite(progress)) {
            progress -= std::floor(progress);
            progress = progress > 1.0 ? 1.0 : progress < 0.0 ? -1.0 : progress;
        } else {
            progress = -1.0;
        }
    }
    r.progress = static_cast<float>(progress);

    double p = -1e9;
    if (in.gridValid && in.bpm > 0.0 && !in.gridPending)
        p = std::isfinite(d.positionBeat) ? d.positionBeat * 0.25 : static_cast<double>(d.homeBar);

    double t = -1.0;
    if (in.hasSample && d.hasSong) {
        // A 120 BPM song under a 126 BPM master runs at 1.05, so 210 seconds of song last 200.
        const double rate = in.gridValid && in.bpm > 0.0 && in.masterTempo ? *in.masterTempo / in.bpm : 1.0;
        const double pos = std::isfinite(d.positionSec) ? d.positionSec : 0.0;
        t = std::max(in.songSeconds - pos, 0.0) / std::max(rate, 0.000001);
    }
    r.barText = barText(p);
    r.leftText = leftText(t);
    r.warn = t >= 0.0 && t < 30.0;
    return r;
}

StripCells stripCells(int w, bool stems)
{
    // Tested from widest to narrowest. As the row shrinks it loses the stretch cell, then the wide
    // stem picker, the clock, the jump group and last the half pills.
    const int base = stems ? 610 : 393;
    const int stemW = stems ? 50 : 0;
    if (w >= base + 45)
        return {22, true, 100, 44, stems ? 216 : 0};
    if (w >= base)
        return {22, true, 100, 0, stems ? 216 : 0};
    if (stems && w > 443)
        return {22, true, 100, 0, 50};
    if (w >= 292 && (!stems || w >= 343))
        return {22, true, 0, 0, stemW};
    if (w >= 211 && (!stems || w >= 262))
        return {22, false, 0, 0, stemW};
    return {0, false, 0, 0, stemW};
}

} // namespace jorv::ui::deck
