#include "jorv/render/PlayerBounce.h"

#include "jorv/dsp/NoDenormals.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/harmony/OnsetMap.h"
#include "jorv/sources/Sequencer.h"
#include "jorv/sources/Slicing.h"
#include "jorv/state/sources/KitState.h"
#include "jorv/stems/StemSet.h"
#include "jorv/stretch/StretchPool.h"
#include "jorv/state/stretch/StretchParams.h"
#include "jorv/track/TrackDeck.h"
#include "jorv/state/track/DeckState.h"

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

namespace {

// Why the player has nothing to render, or null when it has: a kit without audio or notes, an
// empty player, or stems it plays that are not separated yet.
const char* materialProblem(const SessionData::Player& player, PlayMode mode,
    const std::shared_ptr<const SampleData>& sample, const std::shared_ptr<const KitSet>& kit, bool withStems,
    const Options& options)
{
    if (mode == PlayMode::Kit) {
        const bool anyPad = kit != nullptr && std::any_of(kit->pads.begin(), kit->pads.end(), holdsAudio);
        if (!anyPad)
            return "the kit is empty";
        if (player.notes.empty())
            return "nothing written in the roll";
    } else if (mode != PlayMode::Synth && !holdsAudio(sample)) {
        return "the player is empty";
    }
    if (withStems
        && (options.stems == nullptr || options.stems->sample.get() != sample.get() || !options.stems->complete()))
        return "stems not separated yet";
    return nullptr;
}

// The material goes through the player's rings, as the user interface hands it over. False
// when the track does not load.
bool handOverMaterial(PlayerState& state, const SessionData::Player& player, PlayMode mode,
    const std::shared_ptr<const SampleData>& sample, const std::shared_ptr<const KitSet>& kit, bool withStems,
    const Options& options)
{
    if (options.track) {
        if (!track::DeckState(state).load(
                sample, {options.gridBpm, options.firstDownbeatSec}, options.homeBar, options.homeSec))
            return false;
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
    return true;
}

// The render's blocks: the private engine and transport, the stretcher pool and the block
// buffers, and the cancel flag.
struct Blocks {
    Engine& engine;
    Transport& transport;
    StretchPool& pool;
    std::vector<float>& left;
    std::vector<float>& right;
    int block;
    const std::atomic<bool>* cancel;

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
    void run()
    {
        pool.pollOnce();
        transport.beginBlock();
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        engine.processBlock(
            transport, left.data(), right.data(), block, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        transport.advance(block);
    }
};

// One pass: the song's for a track, else the player's own.
PassLength passFor(const Options& options, const PlayerState& state, const SessionData::Player& player,
    const std::shared_ptr<const SampleData>& sample, const Transport& transport, double rate)
{
    const double fpb = transport.framesPerBar();
    if (options.track) {
        // A song without a rate of its own plays at the output's, as the deck plays it.
        const double songRate = std::isfinite(sample->sampleRate) && sample->sampleRate > 0.0f
            ? static_cast<double>(sample->sampleRate)
            : rate;
        const double songSeconds = sample->frames / songRate;
        return detail::songPass(options, songSeconds, transport.bpm(), rate, fpb);
    }
    static const SampleData kNoSample;
    return passLength(state, sample != nullptr ? *sample : kNoSample, player.notes, transport.bpm(), rate);
}

// One bar of pre-roll, then the launch on the next bar. A pre-roll that ends on a bar line (a
// bar of whole blocks) would have the engine launch the player on that very line, with no time
// left for its latency: a deck would then start late and lose the song's first moments. The
// launch then waits for the bar after it. Returns the frame the launch was asked at, or nothing
// when cancelled.
std::optional<std::int64_t> preRollAndLaunch(Blocks& blocks, PlayerState& state, int index, std::int64_t preRoll)
{
    Transport& transport = blocks.transport;
    transport.setPlaying(true);
    for (std::int64_t ran = 0; ran < preRoll; ran += blocks.block) {
        if (blocks.cancelled())
            return std::nullopt;
        blocks.run();
    }
    const std::int64_t here = transport.position.load(std::memory_order_relaxed);
    const std::int64_t nextBar = transport.frameAtBar(transport.barAtOrAfter(here));
    if (nextBar - here < blocks.engine.playerLatency(index)) {
        while (transport.position.load(std::memory_order_relaxed) <= nextBar) {
            if (blocks.cancelled())
                return std::nullopt;
            blocks.run();
        }
    }
    const std::int64_t s = transport.position.load(std::memory_order_relaxed);
    state.launchCommand.store(1, std::memory_order_release);
    return s;
}

// How a capture ended.
enum class Captured { complete, cancelled, neverLaunched };

// Captures blocks until the window after the launch (asked at frame s) is complete: the
// warm-up, the master chain's latency and the pass from the player's start. `end` is the
// window's end in the capture, -1 while the player has not started; a capture cut short by
// memory stops early.
Captured captureWindow(Blocks& blocks, const PlayerState& state, std::int64_t s, std::int64_t afterLaunch,
    std::int64_t neverLaunched, std::vector<float>& capL, std::vector<float>& capR, std::int64_t& end)
{
    end = -1;
    while (end < 0 || static_cast<std::int64_t>(capL.size()) < end) {
        if (blocks.cancelled())
            return Captured::cancelled;
        blocks.run();
        try {
            capL.insert(capL.end(), blocks.left.begin(), blocks.left.end());
            capR.insert(capR.end(), blocks.right.begin(), blocks.right.end());
        } catch (const std::bad_alloc&) {
            break;
        }
        if (end < 0 && state.playState.get() == 2) {
            const std::int64_t launch = blocks.transport.frameAtBeat(state.startBeat.get());
            end = (launch - s) + afterLaunch;
        }
        if (end < 0 && static_cast<std::int64_t>(capL.size()) > neverLaunched)
            return Captured::neverLaunched;
    }
    return Captured::complete;
}

// The last pass of the captured window, ending at `end`.
Bounce lastPass(const std::vector<float>& capL, const std::vector<float>& capR, std::int64_t end,
    std::int64_t passFrames, double bars)
{
    Bounce out;
    const auto from = static_cast<std::ptrdiff_t>(end - passFrames);
    const auto to = static_cast<std::ptrdiff_t>(end);
    out.left.assign(capL.begin() + from, capL.begin() + to);
    out.right.assign(capR.begin() + from, capR.begin() + to);
    for (std::size_t k = 0; k < out.left.size(); ++k)
        out.peak = std::max({out.peak, std::fabs(out.left[k]), std::fabs(out.right[k])});
    out.bars = bars;
    out.ok = true;
    return out;
}

} // namespace

Bounce bouncePlayer(const SessionData& session, int index, std::shared_ptr<const SampleData> sample,
    const Options& options, std::shared_ptr<const KitSet> kit, const std::atomic<bool>* cancel)
{
    // The player and its material.
    if (index < 0 || index >= SessionData::kPlayerSlots || static_cast<std::size_t>(index) >= session.players.size())
        return failed("no such player");
    const SessionData::Player player = sanitized(session.players[static_cast<std::size_t>(index)]);
    const PlayMode mode = PlayerState::toPlayMode(player.playMode);
    const bool withStems = sample != nullptr && partialStems(player.stems);
    if (const char* why = materialProblem(player, mode, sample, kit, withStems, options))
        return failed(why);

    const double rate
        = std::isfinite(options.rate) && options.rate > 0.0 ? std::min(options.rate, kMaxRate) : kDefaultRate;
    const int block = std::clamp(options.block, kMinBlock, kMaxBlock);

    // A private engine playing a copy of the session; the transport and the pool are
    // declared after the engine, so they are destroyed before it.
    auto engine = std::make_unique<Engine>();
    auto transport = std::make_unique<Transport>();
    transport->prepare(rate);
    engine->prepare(rate, block);
    engine->masterChain.clampOutput = false;
    applySession(renderSession(session, index, options.dry), *engine, *transport);
    PlayerState& state = *engine->players[static_cast<std::size_t>(index)];
    if (!handOverMaterial(state, player, mode, sample, kit, withStems, options))
        return failed("the track did not load");

    // The render's own denormal mode, stretcher pool and block buffers.
    const dsp::NoDenormals noDenormals;
    StretchPool pool;
    pool.watch(state);
    pool.setRate(static_cast<unsigned>(std::lround(rate)));
    std::vector<float> blockL(static_cast<std::size_t>(block)), blockR(static_cast<std::size_t>(block));
    Blocks blocks {*engine, *transport, pool, blockL, blockR, block, cancel};

    // The engine takes the hand-offs (and the session's tempo).
    blocks.run();
    if (options.track && state.deck.hasSong.get() == 0)
        return failed("the track did not load");

    const double fpb = transport->framesPerBar();
    const PassLength pass = passFor(options, state, player, sample, *transport, rate);
    if (!(pass.frames >= 1.0) || !(fpb >= 1.0) || !std::isfinite(pass.frames))
        return failed("that loop has no length");

    const auto preRoll = static_cast<std::int64_t>(std::floor(fpb));
    const std::optional<std::int64_t> s = preRollAndLaunch(blocks, state, index, preRoll);
    if (!s)
        return {};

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

    std::vector<float> capL, capR;
    try {
        const auto expected = static_cast<std::size_t>(passFrames + warmFrames + latency + 2 * preRoll + 2 * block);
        capL.reserve(expected);
        capR.reserve(expected);
    } catch (const std::bad_alloc&) {
        return failed("the render came up short");
    }
    std::int64_t end = -1;
    const Captured captured = captureWindow(blocks, state, *s, warmFrames + latency + passFrames,
        static_cast<std::int64_t>(kLongestWait * rate), capL, capR, end);
    if (captured == Captured::cancelled)
        return {};
    if (captured == Captured::neverLaunched)
        return failed("the player never launched");
    if (end < passFrames || static_cast<std::int64_t>(capL.size()) < end)
        return failed("the render came up short");
    return lastPass(capL, capR, end, passFrames, pass.bars);
}

} // namespace jorv::render
