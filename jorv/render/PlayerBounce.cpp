#include "jorv/render/PlayerBounce.h"

#include "jorv/dsp/NoDenormals.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/engine/state/PlayerState.h"
#include "jorv/engine/state/Transport.h"
#include "jorv/harmony/OnsetMap.h"
#include "jorv/sources/Sequencer.h"
#include "jorv/sources/Slicing.h"
#include "jorv/sources/state/KitState.h"
#include "jorv/stems/StemSet.h"
#include "jorv/stretch/StretchPool.h"
#include "jorv/stretch/state/StretchParams.h"
#include "jorv/track/TrackDeck.h"
#include "jorv/track/state/DeckState.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace jorv::render {

namespace {

constexpr double kDefaultRate = 48000.0;
// No device runs faster; a caller's absurd rate must not size the engine's buffers.
constexpr double kMaxRate = 768000.0;
constexpr int kMinBlock = 64;
constexpr int kMaxBlock = 8192;
constexpr double kLongestWait = 120.0; // seconds of output a player may take to start
// A pass the render could not hold in memory is refused rather than attempted.
constexpr double kMaxCaptureFrames = static_cast<double>(SampleData::kMaxFrames);

Bounce failed(const char* why)
{
    Bounce b;
    b.why = why;
    return b;
}

bool holdsAudio(const std::shared_ptr<const SampleData>& s)
{
    return s != nullptr && s->frames >= 1 && !s->left.empty();
}

bool partialStems(std::int32_t mask)
{
    const std::int32_t m = mask & 15;
    return m != 0 && m != 15;
}

// The channel strip a dry render plays through: the player defaults.
void resetChannel(SessionData::Player& p)
{
    const SessionData::Player defaults;
    p.volume = 1.0f;
    p.delaySend = 0.0f;
    p.reverbSend = 0.0f;
    p.sidechainAmount = 0.0f;
    p.isSidechainSource = false;
    p.eqHpFreq = defaults.eqHpFreq;
    p.eqHpRes = defaults.eqHpRes;
    p.eqLpFreq = defaults.eqLpFreq;
    p.eqLpRes = defaults.eqLpRes;
    p.eqMidFreq = defaults.eqMidFreq;
    p.eqMidGainDb = defaults.eqMidGainDb;
    p.eqLowGainDb = defaults.eqLowGainDb;
    p.eqHighGainDb = defaults.eqHighGainDb;
    p.drive = 0.0f;
    p.kit.keySource = defaults.kit.keySource;
    p.kit.ducks = defaults.kit.ducks;
    p.kit.keyed = defaults.kit.keyed;
}

// The session the private engine plays: the whole session, or with `dry` a default one that
// keeps only tempo and key. Either way the other players are silenced, and none of them is
// left soloed: a solo elsewhere would mute the very player being rendered.
SessionData renderSession(const SessionData& session, int index, bool dry)
{
    SessionData s;
    if (dry) {
        s.bpm = session.bpm;
        s.root = session.root;
        s.keyAuto = session.keyAuto;
        s.minor = session.minor;
        s.writtenRoot = session.writtenRoot;
        s.mode = session.mode;
        s.players.resize(static_cast<std::size_t>(index) + 1);
        s.players[static_cast<std::size_t>(index)] = session.players[static_cast<std::size_t>(index)];
        resetChannel(s.players[static_cast<std::size_t>(index)]);
    } else {
        s = session;
        s.options = {}; // song options play no part in a render
    }
    const std::size_t count = std::min(s.players.size(), static_cast<std::size_t>(SessionData::kPlayerSlots));
    for (std::size_t j = 0; j < count; ++j) {
        if (static_cast<int>(j) == index)
            continue;
        SessionData::Player& p = s.players[j];
        p.notes.clear();
        p.fill.clear();
        p.volume = 0.0f;
        p.delaySend = 0.0f;
        p.reverbSend = 0.0f;
        p.solo = false;
    }
    return s;
}

// The pattern length in beats of a player playing `notes` with a sequence length of
// `seqLengthX100` (hundredths of a bar; 0 or less: fitted to the notes).
double notesPatternBeats(const std::vector<Note>& notes, std::int32_t seqLengthX100)
{
    SessionData::Player p;
    p.seqLengthBarsX100 = seqLengthX100;
    p.notes = notes;
    return patternLengthFor(p);
}

} // namespace

PassLength passLength(
    const PlayerState& player, const SampleData& sample, const std::vector<Note>& notes, double bpm, double rate)
{
    PassLength out;
    const double tempo = std::isfinite(bpm) ? std::max(bpm, 20.0) : 20.0;
    const double fpb = 60.0 / tempo * rate * 4.0;
    if (!(fpb >= 1.0) || !std::isfinite(fpb))
        return out;

    const PlayMode mode = player.playMode();
    if (!notes.empty() && (mode != PlayMode::Loop || player.loopFollowsRoll.get())) {
        Pattern pattern;
        pattern.lengthBeats = notesPatternBeats(notes, player.seqLengthBarsX100.get());
        out.bars = Sequencer::patternBeats(player, &pattern) / 4.0;
        out.fromNotes = true;
        out.barExact = true;
        out.frames = fpb * out.bars;
        return out;
    }
    if (mode == PlayMode::Kit)
        return out;
    const std::int32_t loopLength = player.loopLengthBarsX100.get();
    if (mode == PlayMode::Loop && loopLength > 0) {
        out.bars = loopLength / 100.0;
        out.barExact = true;
        out.frames = fpb * out.bars;
        return out;
    }
    if (sample.frames < 1)
        return out;
    const PlaySpan span = player.playSpanAt(sample.frames, sample.sampleRate, loopLength);
    const double r = sourcePerOutputFrame(player.stretchParams(tempo, sample.sampleRate, rate, 0.0f));
    if (r > 1e-9 && std::isfinite(r) && span.end > span.start) {
        out.frames = static_cast<double>(span.end - span.start) / r;
        out.bars = out.frames / fpb;
    }
    return out;
}

namespace detail {

PassLength songPass(const Options& options, double songSeconds, double transportBpm, double rate, double framesPerBar)
{
    PassLength out;
    // The song as the deck plays it: a grid it cannot compute with is no grid at all, and a
    // home that is no number is the song's start.
    const track::DeckGrid g = track::TrackDeck::usableGrid({options.gridBpm, options.firstDownbeatSec});
    const bool grid = g.bpm > 0.0;
    const double homeSec = std::isfinite(options.homeSec) ? options.homeSec : 0.0;
    const double start = grid ? options.homeBar * 4.0 * 60.0 / g.bpm + g.firstDownbeatSec : homeSec;
    // The pass starts where the deck does, on the home; a home before the song's start (a
    // first downbeat read ahead of the audio) begins with that much silence and still runs
    // to the song's end.
    double d = std::max(0.0, songSeconds - start);
    if (options.maxSeconds > 0.0)
        d = std::min(d, options.maxSeconds);
    out.frames = grid ? d / (transportBpm / g.bpm) * rate : d * rate;
    out.bars = out.frames / std::max(1.0, framesPerBar);
    return out;
}

} // namespace detail

Bounce bouncePlayer(const SessionData& session, int index, std::shared_ptr<const SampleData> sample,
    const Options& options, std::shared_ptr<const KitSet> kit, const std::atomic<bool>* cancel)
{
    // The player.
    if (index < 0 || index >= SessionData::kPlayerSlots || static_cast<std::size_t>(index) >= session.players.size())
        return failed("no such player");
    const SessionData::Player player = sanitized(session.players[static_cast<std::size_t>(index)]);
    const PlayMode mode = PlayerState::toPlayMode(player.playMode);

    // Its material.
    if (mode == PlayMode::Kit) {
        const bool anyPad = kit != nullptr && std::any_of(kit->pads.begin(), kit->pads.end(), holdsAudio);
        if (!anyPad)
            return failed("the kit is empty");
        if (player.notes.empty())
            return failed("nothing written in the roll");
    } else if (mode != PlayMode::Synth && !holdsAudio(sample)) {
        return failed("the player is empty");
    }
    const bool withStems = sample != nullptr && partialStems(player.stems);
    if (withStems
        && (options.stems == nullptr || options.stems->sample.get() != sample.get() || !options.stems->complete()))
        return failed("stems not separated yet");

    const double rate
        = std::isfinite(options.rate) && options.rate > 0.0 ? std::min(options.rate, kMaxRate) : kDefaultRate;
    const int block = std::clamp(options.block, kMinBlock, kMaxBlock);
    const auto isCancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };

    // A private engine playing a copy of the session; the transport and the pool are
    // declared after the engine, so they are destroyed before it.
    auto engine = std::make_unique<Engine>();
    auto transport = std::make_unique<Transport>();
    transport->prepare(rate);
    engine->prepare(rate, block);
    engine->masterChain.clampOutput = false;
    applySession(renderSession(session, index, options.dry), *engine, *transport);
    PlayerState& state = *engine->players[static_cast<std::size_t>(index)];

    // The material goes through the player's rings, as the user interface hands it over.
    if (options.track) {
        if (!track::DeckState(state).load(
                sample, {options.gridBpm, options.firstDownbeatSec}, options.homeBar, options.homeSec))
            return failed("the track did not load");
    } else if (sample != nullptr) {
        state.samples.push(sample);
    }
    if (withStems)
        state.stemSets.push(options.stems);
    if (mode == PlayMode::Kit) {
        readyKitStore(state.kit);
        state.kit.kitInbox.push(kit);
    }
    if (mode == PlayMode::Slice && sample != nullptr) {
        const auto type = static_cast<SliceType>(player.sliceType);
        std::optional<library::OnsetMap> onsets;
        if (type == SliceType::Transients)
            onsets = library::analyzeOnsets(*sample);
        state.sliceSets.push(makeSliceSet(
            library::buildSliceTable(*sample, type, player.sampleBpm, player.sliceGridDiv32, player.transientAmount,
                player.sliceManual, player.markerS, player.markerE, onsets ? &*onsets : nullptr),
            type));
    }

    // The render's own denormal mode, stretcher pool and block buffers.
    const dsp::NoDenormals noDenormals;
    StretchPool pool;
    pool.watch(state);
    pool.setRate(static_cast<unsigned>(std::lround(rate)));
    std::vector<float> blockL(static_cast<std::size_t>(block)), blockR(static_cast<std::size_t>(block));
    const auto runBlock = [&] {
        pool.pollOnce();
        transport->beginBlock();
        std::fill(blockL.begin(), blockL.end(), 0.0f);
        std::fill(blockR.begin(), blockR.end(), 0.0f);
        engine->processBlock(
            *transport, blockL.data(), blockR.data(), block, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        transport->advance(block);
    };

    // The engine takes the hand-offs (and the session's tempo).
    runBlock();
    if (options.track && state.deck.hasSong.get() == 0)
        return failed("the track did not load");

    // The pass.
    const double fpb = transport->framesPerBar();
    PassLength pass;
    if (options.track) {
        // A song without a rate of its own plays at the output's, as the deck plays it.
        const double songRate = std::isfinite(sample->sampleRate) && sample->sampleRate > 0.0f
            ? static_cast<double>(sample->sampleRate)
            : rate;
        const double songSeconds = sample->frames / songRate;
        pass = detail::songPass(options, songSeconds, transport->bpm(), rate, fpb);
    } else {
        static const SampleData kNoSample;
        pass = passLength(state, sample != nullptr ? *sample : kNoSample, player.notes, transport->bpm(), rate);
    }
    if (!(pass.frames >= 1.0) || !(fpb >= 1.0) || !std::isfinite(pass.frames))
        return failed("that loop has no length");

    // One bar of pre-roll, then the launch on the next bar. A pre-roll that ends on a bar line
    // (a bar of whole blocks) would have the engine launch the player on that very line, with
    // no time left for its latency: a deck would then start late and lose the song's first
    // moments. The launch then waits for the bar after it.
    transport->setPlaying(true);
    const auto preRoll = static_cast<std::int64_t>(std::floor(fpb));
    for (std::int64_t ran = 0; ran < preRoll; ran += block) {
        if (isCancelled())
            return {};
        runBlock();
    }
    const std::int64_t here = transport->position.load(std::memory_order_relaxed);
    const std::int64_t nextBar = transport->frameAtBar(transport->barAtOrAfter(here));
    if (nextBar - here < engine->playerLatency(index)) {
        while (transport->position.load(std::memory_order_relaxed) <= nextBar) {
            if (isCancelled())
                return {};
            runBlock();
        }
    }
    const std::int64_t s = transport->position.load(std::memory_order_relaxed);
    state.launchCommand.store(1, std::memory_order_release);

    // Warm-up: whole passes covering two bars, so the kept pass carries the tails of the
    // pass before it instead of starting from silence.
    double warmUp = 0.0;
    if (!options.track && (pass.fromNotes || mode == PlayMode::Loop))
        warmUp = std::max(1.0, std::ceil(2.0 * fpb / pass.frames)) * pass.frames;
    const auto passFrames = static_cast<std::int64_t>(std::llround(pass.frames));
    const auto warmFrames = static_cast<std::int64_t>(std::llround(warmUp));
    // The master chain delays the music by its latency, the clipper's 18 frames included.
    const std::int64_t latency = engine->masterChain.latency();
    if (static_cast<double>(passFrames + warmFrames) + 2.0 * fpb + latency + block > kMaxCaptureFrames)
        return failed("the render came up short");

    // Capture until the window after the launch is complete.
    std::vector<float> capL, capR;
    try {
        const auto expected = static_cast<std::size_t>(passFrames + warmFrames + latency + 2 * preRoll + 2 * block);
        capL.reserve(expected);
        capR.reserve(expected);
    } catch (const std::bad_alloc&) {
        return failed("the render came up short");
    }
    const auto neverLaunched = static_cast<std::int64_t>(kLongestWait * rate);
    std::int64_t end = -1; // the window's end in the capture, known once the player has started
    while (end < 0 || static_cast<std::int64_t>(capL.size()) < end) {
        if (isCancelled())
            return {};
        runBlock();
        try {
            capL.insert(capL.end(), blockL.begin(), blockL.end());
            capR.insert(capR.end(), blockR.begin(), blockR.end());
        } catch (const std::bad_alloc&) {
            break;
        }
        if (end < 0 && state.playState.get() == 2) {
            const std::int64_t launch = transport->frameAtBeat(state.startBeat.get());
            end = (launch - s) + warmFrames + latency + passFrames;
        }
        if (end < 0 && static_cast<std::int64_t>(capL.size()) > neverLaunched)
            return failed("the player never launched");
    }
    if (end < passFrames || static_cast<std::int64_t>(capL.size()) < end)
        return failed("the render came up short");

    // The last pass of the window.
    Bounce out;
    const auto from = static_cast<std::ptrdiff_t>(end - passFrames);
    const auto to = static_cast<std::ptrdiff_t>(end);
    out.left.assign(capL.begin() + from, capL.begin() + to);
    out.right.assign(capR.begin() + from, capR.begin() + to);
    for (std::size_t k = 0; k < out.left.size(); ++k)
        out.peak = std::max({out.peak, std::fabs(out.left[k]), std::fabs(out.right[k])});
    out.bars = pass.bars;
    out.ok = true;
    return out;
}

} // namespace jorv::render
