// The deck's block order, its hand-off with the user interface (songs in, spent songs out)
// and the record it publishes after every block.
#include "jorv/track/TrackDeck.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/stems/StemSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::track {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

DeckGrid TrackDeck::usableGrid(DeckGrid g)
{
    if (!std::isfinite(g.bpm) || !std::isfinite(g.firstDownbeatSec) || g.bpm < 1.0 || g.bpm > 10000.0)
        return DeckGrid {0.0, 0.0};
    return g;
}

// ---------------------------------------------------------------------------------------
// Life cycle

TrackDeck::TrackDeck()
{
    entryTokens = &ownTokens;
    prepare(48000.0, 512);
}

TrackDeck::~TrackDeck() = default;

void TrackDeck::prepare(double rate, int maxBlock)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    blockLimit = std::max(1, maxBlock);
    fade10 = std::max(1, static_cast<int>(std::lround(0.01 * sampleRate)));
    fade5 = std::max(1, static_cast<int>(std::lround(0.005 * sampleRate)));
    feedL.assign(kFeedFrames, 0.0f);
    feedR.assign(kFeedFrames, 0.0f);
    for (auto& b : blockBuffers)
        b.assign(static_cast<std::size_t>(blockLimit), 0.0f);
    for (Lane& lane : lanes) {
        lane.ringL.assign(kRingFrames, 0.0f);
        lane.ringR.assign(kRingFrames, 0.0f);
        lane.ringRead = 0;
        lane.ringFill = 0;
        lane.skip = 0;
    }
}

bool TrackDeck::busy(const PlayerState& s) const
{
    // A song without a fitting spare takes the pool's primed stretcher as soon as it arrives,
    // resting or not: the engine launches the deck by its planning lead, which is only right
    // for the stretcher the deck holds. A lead left at the fallback would start a slow
    // stretcher late and lose the song's first moments.
    const bool spareWaiting = song != nullptr && !spareFits && !s.stretchers.empty();
    return isSounding() || entry.pending || playing || parked != nullptr || unloadPending || restartArmed
        || !s.deckCommands.empty() || !s.deckLoads.empty() || spareWaiting;
}

void TrackDeck::handOver()
{
    restartArmed = false;
    if (playing || lanes[0].active || lanes[1].active)
        stop();
}

// ---------------------------------------------------------------------------------------
// The block

void TrackDeck::process(PlayerState& s, const Transport& t, float* left, float* right, int frames, bool events)
{
    // The block's length and start, silent outputs, and this block's allowance of immediate
    // spectral entries when the deck keeps its own.
    blockLen = std::clamp(frames, 0, blockLimit);
    if (left != nullptr)
        std::fill(left, left + blockLen, 0.0f);
    if (right != nullptr)
        std::fill(right, right + blockLen, 0.0f);
    blockStart = t.position.load(std::memory_order_relaxed);
    if (entryTokens == &ownTokens)
        ownTokens = 1;

    // Hand-offs: parked objects, a new load, stems and the spare stretcher.
    retryParked(s);
    takeLoad(s, t);
    syncStems(s);
    topUpSpare(s);

    // Commands, then the player's events.
    DeckCommand c;
    while (s.deckCommands.pop(c))
        command(c, s, t);
    if (events) {
        VoiceEvent e;
        while (s.events.pop(e))
            event(e, s, t);
    }

    // A new stem choice, and where the stem reader should work next.
    stemMaskStep(s, t);
    writeWanted();

    // The song's plans while it plays, then the stem readout.
    if (playing && !stopping && t.playingThisBlock() && song != nullptr)
        runPlans(s, t);
    writeStemState(s);

    // Sound, landing and the end of a stop.
    renderAndMix(s, t, left, right);

    // Readouts for the interface.
    publish(s, t);
}

// ---------------------------------------------------------------------------------------
// Songs in and out

bool TrackDeck::parkingFree() const
{
    return std::any_of(parking.begin(), parking.end(), [](const auto& p) { return p == nullptr; });
}

bool TrackDeck::retireStretcher(PlayerState& s, std::unique_ptr<IStretcher>& stretcher)
{
    if (stretcher == nullptr)
        return true;
    if (lastStretcher == stretcher.get())
        lastStretcher = nullptr;
    if (s.stretcherRetire.push(std::move(stretcher)))
        return true;
    for (auto& slot : parking)
        if (slot == nullptr) {
            slot = std::move(stretcher);
            return true;
        }
    return false;
}

void TrackDeck::retryParked(PlayerState& s)
{
    if (overflowLoad != nullptr)
        s.deckLoadRetire.push(std::move(overflowLoad)); // a full ring leaves it where it is
    for (auto& slot : parking)
        if (slot != nullptr && !s.stretcherRetire.push(std::move(slot)))
            break;
}

bool TrackDeck::retireMedia(PlayerState& s)
{
    if (current == nullptr)
        return true;
    if (s.deckLoadRetire.push(std::move(current)))
        return true;
    if (overflowLoad == nullptr) {
        overflowLoad = std::move(current);
        return true;
    }
    return false;
}

bool TrackDeck::retireStems(PlayerState& s, std::shared_ptr<const stems::StemSet>& set)
{
    if (set == nullptr)
        return true;
    if (s.stemRetire.push(std::move(set)))
        return true;
    if (overflowStems == nullptr) {
        overflowStems = std::move(set);
        return true;
    }
    return false;
}

void TrackDeck::takeLoad(PlayerState& s, const Transport& t)
{
    const bool quiet = !lanes[0].active && !lanes[1].active && !stopping;
    const auto startOnNextBar = [&] {
        playing = true;
        const double b = beatAhead(t);
        planStart(t, std::ceil(b / 4.0 - 1e-9) * 4.0, blockStart);
    };

    // A parked load or an unload waits for the deck to fall quiet.
    if ((parked != nullptr || unloadPending) && quiet) {
        if (current != nullptr && !retireMedia(s))
            return;
        adopt(s, std::move(parked));
        unloadPending = false;
        if (startAfterLoad && t.playingThisBlock() && song != nullptr)
            startOnNextBar();
        startAfterLoad = false;
    }

    // One new load at a time.
    if (parked != nullptr || unloadPending || overflowLoad != nullptr)
        return;
    std::unique_ptr<DeckLoad> incoming;
    if (!s.deckLoads.pop(incoming) || incoming == nullptr)
        return;

    // A deck that plays or sounds fades out first.
    if (playing || !quiet) {
        parked = std::move(incoming);
        startAfterLoad = playing;
        stopSounding();
        return;
    }

    // A quiet deck switches at once.
    if (current != nullptr && !retireMedia(s)) {
        parked = std::move(incoming);
        return;
    }
    adopt(s, std::move(incoming));
    if (song != nullptr && t.playingThisBlock() && s.deck.hotCueStart.get() == 2)
        startOnNextBar();
}

void TrackDeck::adopt(PlayerState& s, std::unique_ptr<DeckLoad> load)
{
    current = std::move(load);
    const SampleData* sample = current != nullptr ? current->sample.get() : nullptr;
    song = sample != nullptr && sample->frames > 0 && !sample->left.empty() ? sample : nullptr;

    if (activeStems != nullptr && activeStems->sample.get() != song)
        retireStems(s, activeStems);
    if (pendingStems != nullptr && song != nullptr && pendingStems->sample.get() == song && activeStems == nullptr)
        activeStems = std::move(pendingStems);
    for (Lane& lane : lanes) {
        lane.stemMix.reset();
        lane.stemReset = true;
    }

    if (song != nullptr) {
        trackRate = song->sampleRate > 0.0f && std::isfinite(song->sampleRate) ? song->sampleRate : sampleRate;
        grid = usableGrid(current->grid);
        homeBeat = 4.0 * static_cast<double>(current->homeBar);
        homeSec = std::isfinite(current->homeSec) ? current->homeSec : 0.0;
        cueSet = false;
        cueInBeatMode = true;
        cueBeat = 0.0;
        cueSec = 0.0;
        cueLoopBeats = 0.0;
        loopArmed = false;
        cueHeld = false;
        phase = 1;
        seamFade = std::max(1.0, trackRate * 0.01);
    } else {
        phase = 0;
        grid = DeckGrid {0.0, 0.0};
        retireStretcher(s, spare); // kept when the ring and every parking slot are full
    }
    locked = false;
    s.deck.hasSong.set(song != nullptr ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Cue arithmetic shared by the controls and the published record

double TrackDeck::cueInBeats() const
{
    if (!cueSet)
        return 0.0;
    if (cueInBeatMode)
        return cueBeat;
    return gridded() ? (cueSec - grid.firstDownbeatSec) / spb(grid) : 0.0;
}

double TrackDeck::cueInSeconds() const
{
    return cueSet && !cueInBeatMode ? cueSec : 0.0;
}

int TrackDeck::songFrames() const
{
    return song != nullptr ? song->frames : 0;
}

double TrackDeck::songBeats() const
{
    if (!gridded())
        return 0.0;
    return (static_cast<double>(songFrames()) / trackRate - grid.firstDownbeatSec) / spb(grid);
}

int TrackDeck::clampBar(std::int64_t bar) const
{
    const double last = gridded() ? std::floor(songBeats() / 4.0) : 0.0;
    const std::int64_t top = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::max(0.0, last)) - 1);
    return static_cast<int>(std::clamp<std::int64_t>(bar, 0, std::min<std::int64_t>(top, 1 << 30)));
}

// ---------------------------------------------------------------------------------------
// Publishing

void TrackDeck::publish(PlayerState& s, const Transport& t)
{
    (void)t;
    DeckView v;
    const bool g = gridded();
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    v.hasSong = song != nullptr;
    v.playing = playing;
    v.phase = phase;
    if (lane.active && song != nullptr) {
        v.positionSec = realAt(lane, lane.playPos) / trackRate;
        v.rate = lane.rate;
    } else {
        v.positionSec = g ? homeBeat * spb(grid) + grid.firstDownbeatSec : homeSec;
        v.rate = 0.0;
    }
    if (g && song != nullptr) {
        v.positionBeat = (v.positionSec - grid.firstDownbeatSec) / spb(grid);
        const double bar = std::floor(v.positionBeat / 4.0);
        v.positionBar = std::isfinite(bar) && std::fabs(bar) < 2.0e9 ? static_cast<std::int32_t>(bar) : kNoBar;
    } else {
        v.positionBeat = kNaN;
        v.positionBar = kNoBar;
    }

    // Loop shown and loop state.
    v.loopShown = false;
    v.markKind = 0;
    if (g && lane.active) {
        const Segment& seg = lane.newest();
        if (seg.looped) {
            v.loopShown = true;
            v.loopStartBar = seg.loopBeat / 4.0;
            v.loopEndBar = (seg.loopBeat + seg.loopBeats) / 4.0;
            v.markKind = lane.playPos < seg.loopFrom ? 3 : 0;
        } else if (seg.exiting && lane.playPos < seg.exitAt) {
            v.loopShown = true;
            v.loopStartBar = seg.loopBeat / 4.0;
            v.loopEndBar = (seg.loopBeat + seg.loopBeats) / 4.0;
            v.markKind = 4;
        }
    } else if (g && !lane.active && loopArmed) {
        v.loopShown = true;
        v.loopStartBar = armedLoopBeat / 4.0;
        v.loopEndBar = (armedLoopBeat + armedLoopBeats) / 4.0;
        v.markKind = 5;
    }
    if (!v.loopShown && phase == 3) {
        for (int i = 0; i < deferredLoopCount; ++i)
            if (deferredLoops[static_cast<std::size_t>(i)].op == LoopOp::In)
                v.markKind = 3;
    }

    // Moves.
    v.targetBar = kNoBar;
    if (entry.pending && entry.kind == kJump) {
        v.targetBar = entry.bar;
        v.markKind = 1;
    } else if (entry.pending && entry.kind == kMoveBars) {
        v.targetBar = entry.bar;
        v.markKind = 2;
    } else if (deferredBar != kNoBar) {
        v.targetBar = deferredBar;
        v.markKind = 1;
    } else if (deferredBars != 0) {
        v.markKind = 2;
    }

    v.quantize = quantize;
    const double hb = std::floor(homeBeat / 4.0 + 1e-9);
    v.homeBar = std::isfinite(hb) && std::fabs(hb) < 2.0e9 ? static_cast<std::int32_t>(hb) : kNoBar;
    v.homeBeat = g ? homeBeat : kNaN;
    v.cueBeat = g ? cueInBeats() : kNaN;
    if (!cueSet)
        v.cueSec = g ? grid.firstDownbeatSec : 0.0;
    else if (!cueInBeatMode)
        v.cueSec = cueSec;
    else
        v.cueSec = g ? cueBeat * spb(grid) + grid.firstDownbeatSec : 0.0;
    v.cueSet = cueSet;
    v.cueLoopBars = cueLoopBeats / 4.0;
    v.cueHeld = cueHeld;
    v.blockEndFrame = blockStart + blockLen;
    s.deck.view.publish(v);
}

} // namespace jorv::track
