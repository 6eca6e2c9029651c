// Offline renders of one player against the live engine, their lengths and warm-up, and every
// way a render can fail.
#include "jorv/render/PlayerBounce.h"

#include "jorv/engine/SessionApply.h"
#include "jorv/stems/StemSet.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace jorv::render {
namespace {

// kBar120 is derived from this rate: four beats of half a second give 2 s, or 96000 frames.
// Changing one without the other breaks the lengths expected below.
constexpr double kRate = 48000.0;
// A zero-based index. It has to stay below the four players that loopSession() creates.
constexpr int kPlayer = 2;
constexpr int kBar120 = 96000; // one bar at 120 BPM and 48 kHz

using test::SamplePtr;

// The seed is fixed, so two calls with the same arguments return the same frames and separate
// renders can be compared. Left and right are drawn in turn from one generator, so the channels
// differ and a swapped channel would show.
SamplePtr noiseSample(int frames, float amplitude = 0.4f, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        l[static_cast<std::size_t>(k)] = u(rng);
        r[static_cast<std::size_t>(k)] = u(rng);
    }
    return test::makeSample(std::move(l), std::move(r));
}

// Silence, then a burst over the last `burst` frames: a pass of it starts silent unless the
// pass before it rings on.
SamplePtr lateBurst(int frames, int burst)
{
    // `burst` must not exceed `frames`, or k would start below zero. The sine's phase counts from
    // frame 0, not from the burst: with 96000 and 4800 frames it starts at frame 91200, exactly
    // 950 cycles of 96 frames, so it enters at a zero crossing without a click.
    std::vector<float> x(static_cast<std::size_t>(frames), 0.0f);
    for (int k = frames - burst; k < frames; ++k)
        x[static_cast<std::size_t>(k)]
            = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 500.0 * k / kRate));
    return test::makeSample(std::move(x));
}

// Four players at 120 BPM through a transparent master (unity, no limiter); player 2 loops
// its sample at the project tempo.
SessionData loopSession()
{
    SessionData s;
    s.bpm = 120.0;
    s.masterVolume = 1.0f;
    s.limitOn = false;
    // Valid indices are 0 to 3; FailuresSayWhy relies on 4 being the first one outside.
    s.players.resize(4);
    for (auto& p : s.players)
        p.volume = 0.8f;
    SessionData::Player& p = s.players[kPlayer];
    p.samplePath = "/packs/loop.wav";
    p.playMode = 0;
    p.sampleBpm = 120.0f;
    // Overrides the 0.8 the loop above gave to every player, so the rendered player is at unity.
    p.volume = 1.0f;
    return s;
}

Options options(int block = 512)
{
    Options o;
    o.rate = kRate;
    o.block = block;
    return o;
}

// Takes the half-open range [from, to), with `to` cut to the size of x. An empty range gives 0,
// which would satisfy an upper bound, so tests that expect near silence assert the render's length
// first.
float peakOf(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float p = 0.0f;
    for (std::size_t k = from; k < std::min(to, x.size()); ++k)
        p = std::max(p, std::fabs(x[k]));
    return p;
}

// A plain sum of squares, not divided by the length, so a longer range gathers more. It adds up in
// double to keep small terms from being lost over tens of thousands of frames.
double energyOf(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t k = from; k < std::min(to, x.size()); ++k)
        e += static_cast<double>(x[k]) * x[k];
    return e;
}

TEST(PlayerBounce, LoopMatchesTheLiveEngine)
{
    // A loop through its channel EQ, drive, a rack and a delay send: everything the player's
    // own strip does must come out as it does live. Quiet enough that the live output's
    // final clip never acts.
    SessionData session = loopSession();
    SessionData::Player& p = session.players[kPlayer];
    p.eqMidGainDb = 4.0f;
    p.eqHpFreq = 120.0f;
    p.drive = 0.3f;
    p.delaySend = 0.4f;
    p.fx[0] = {1, true, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}}; // comp
    p.fx[1] = {2, true, {0.7f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}}; // eq8
    const SamplePtr sample = noiseSample(kBar120, 0.05f);

    // Block 512 here against 256 in the live engine: a result that depended on where blocks begin
    // would show up as a difference.
    const Bounce b = bouncePlayer(session, kPlayer, sample, options(512), nullptr);
    ASSERT_TRUE(b.ok) << b.why;
    // The comparison loop indexes both channels by the left one's size, so the lengths must be
    // settled first.
    ASSERT_EQ(b.left.size(), static_cast<std::size_t>(kBar120));
    ASSERT_EQ(b.right.size(), b.left.size());
    EXPECT_DOUBLE_EQ(b.bars, 1.0);
    // The lower bound rules out a silent render; the upper one confirms that the live output's
    // final clip could not have caused a difference.
    EXPECT_GT(b.peak, 0.02f);
    EXPECT_LT(b.peak, 1.0f);

    // Live, on another block size and launched on another bar.
    test::EngineHost h(kRate, 256, 2048);
    applySession(session, *h.engine, h.transport);
    ASSERT_TRUE(h.load(kPlayer, sample));
    h.keepHistory = false;
    h.step();
    h.transport.setPlaying(true);
    h.keepHistory = true;
    // 3 * 96000 / 256 is 1125 blocks, plus 7 more: the launch command arrives 1792 frames into the
    // fourth bar, away from the start of the transport.
    h.run(3 * kBar120 / 256 + 7);
    PlayerState& live = h.player(kPlayer);
    live.launchCommand.store(1);
    // startBeat is read after the player has reached this state. Right after the store above, the
    // engine has not yet taken a step with the command in place.
    while (live.playState.get() != 2)
        h.step();
    const std::int64_t launch = h.transport.frameAtBeat(live.startBeat.get());
    const std::int64_t from = launch + 2 * kBar120; // after the bounce's two-bar warm-up
    // The last frame compared is one past the bar, read by the `shifted` check. Running on by the
    // latency and another block makes sure the history reaches that far.
    h.runUntil(from + kBar120 + h.latency() + 256);

    float worst = 0.0f;
    float shifted = 0.0f; // the same, one frame late
    for (std::size_t k = 0; k < b.left.size(); ++k) {
        const auto t = from + static_cast<std::int64_t>(k);
        worst = std::max({worst, std::fabs(b.left[k] - h.musicL(t)), std::fabs(b.right[k] - h.musicR(t))});
        shifted = std::max(shifted, std::fabs(b.left[k] - h.musicL(t + 1)));
    }
    EXPECT_LT(worst, 1e-5f);
    // Guards the check above against passing for the wrong reason. Neighbouring noise frames are
    // unrelated, so a comparison one frame off must differ clearly; two silent outputs would give
    // 0 here and fail.
    EXPECT_GT(shifted, 0.01f);
}

TEST(PlayerBounce, PassLengthFollowsNotesLoopLengthOrSample)
{
    struct Case {
        const char* what;
        int mode;
        // Hundredths of a bar: 200 is two bars, and 0 leaves the length to the sample.
        int loopLengthX100;
        std::vector<Note> notes;
        int sampleFrames;
        float sampleRate;
        double frames;
        double bars;
    };
    // At 120 BPM a bar is 96000 output frames. 88200 frames at 44.1 kHz last 2 s, so they fill one
    // bar at 48 kHz. The synth's last note ends on beat 6, which rounds up to two bars. The last
    // case has a note ending on beat 9, which would make three bars if the loop followed its
    // notes, yet the set length of one bar holds.
    const std::vector<Case> cases = {
        {"loop of two set bars", 0, 200, {}, kBar120, 48000.0f, 192000.0, 2.0},
        {"loop of the whole sample", 0, 0, {}, kBar120 * 3 / 2, 48000.0f, 144000.0, 1.5},
        {"loop of a 44.1 kHz sample", 0, 0, {}, 88200, 44100.0f, 96000.0, 1.0},
        {"one-shot without notes", 1, 0, {}, 24000, 48000.0f, 24000.0, 0.25},
        {"synth notes to beat 6", 3, 0, {{0.0, 1.0, 0, 1.0f}, {5.0, 1.0, 0, 1.0f}}, 0, 48000.0f, 192000.0, 2.0},
        {"notes of a loop that ignores them", 0, 100, {{0.0, 9.0, 0, 1.0f}}, kBar120, 48000.0f, 96000.0, 1.0},
    };
    for (const Case& c : cases) {
        SessionData session = loopSession();
        SessionData::Player& p = session.players[kPlayer];
        p.playMode = c.mode;
        p.loopLengthBarsX100 = c.loopLengthX100;
        p.notes = c.notes;
        // A synth case has 0 sample frames and passes a null sample, since its notes alone give
        // the pass its length.
        const SamplePtr sample = c.sampleFrames > 0
            ? test::makeSample(std::vector<float>(static_cast<std::size_t>(c.sampleFrames), 0.1f), {}, c.sampleRate)
            : nullptr;
        const Bounce b = bouncePlayer(session, kPlayer, sample, options(), nullptr);
        ASSERT_TRUE(b.ok) << c.what << ": " << b.why;
        EXPECT_EQ(b.left.size(), static_cast<std::size_t>(std::llround(c.frames))) << c.what;
        EXPECT_NEAR(b.bars, c.bars, 1e-9) << c.what;
    }
}

TEST(PlayerBounce, OptionsOutsideTheirRangesFallBack)
{
    struct Case {
        double rate;
        int block;
        std::size_t frames;
    };
    // A rate that is zero, negative or not a number renders at 48 kHz. 44.1 kHz is a valid rate
    // and keeps its own bar length, 2 s * 44100 = 88200 frames.
    const Case cases[] = {
        {0.0, 512, 96000}, // 48 kHz
        {-44100.0, 512, 96000}, {std::nan(""), 512, 96000}, {44100.0, 1, 88200}, // the block clamped to 64
        {48000.0, 1 << 20, 96000}, // and to 8192
    };
    const SamplePtr sample = noiseSample(kBar120);
    const Bounce reference = bouncePlayer(loopSession(), kPlayer, sample, options(512), nullptr);
    for (const Case& c : cases) {
        Options o = options(c.block);
        o.rate = c.rate;
        const Bounce b = bouncePlayer(loopSession(), kPlayer, sample, o, nullptr);
        ASSERT_TRUE(b.ok) << c.rate << " " << c.block << ": " << b.why;
        EXPECT_EQ(b.left.size(), c.frames) << c.rate << " " << c.block;
        // Whatever ends up at 48 kHz must equal the reference bit for bit, even with the largest
        // block, so the block size may not influence a single sample. The 44.1 kHz render has
        // another length and cannot be compared this way.
        if (c.frames == 96000u)
            EXPECT_EQ(b.left, reference.left) << c.rate << " " << c.block;
    }
}

// Calls passLength directly on one PlayerState that is changed step by step, so each check also
// carries the settings made before it.
TEST(PlayerBounce, PassLengthOfPlayerState)
{
    PlayerState st;
    const SamplePtr sample = test::makeSample(std::vector<float>(kBar120, 0.1f));
    // The last note ends on beat 6, so a pass taken from these notes rounds up to two bars.
    const std::vector<Note> notes {{0.0, 1.0, 0, 1.0f}, {5.0, 1.0, 0, 1.0f}};

    st.mode.set(static_cast<std::int32_t>(PlayMode::Loop));
    // This flag makes a loop take its length from the notes; without it the sample's single bar
    // would count.
    st.loopFollowsRoll.set(true);
    PassLength len = passLength(st, *sample, notes, 120.0, kRate);
    EXPECT_TRUE(len.fromNotes);
    EXPECT_TRUE(len.barExact);
    EXPECT_DOUBLE_EQ(len.bars, 2.0);

    st.seqLengthBarsX100.set(150); // a set sequence length wins over the notes
    len = passLength(st, *sample, notes, 120.0, kRate);
    EXPECT_DOUBLE_EQ(len.bars, 1.5);
    EXPECT_DOUBLE_EQ(len.frames, 144000.0);

    // The sequence length of 150 is still set. With no notes a kit has nothing to play, so the
    // length must come out as 0 all the same.
    st.mode.set(static_cast<std::int32_t>(PlayMode::Kit));
    len = passLength(st, *sample, {}, 120.0, kRate);
    EXPECT_EQ(len.frames, 0.0);
    EXPECT_FALSE(len.barExact);

    st.mode.set(static_cast<std::int32_t>(PlayMode::OneShot));
    // At 20 BPM a bar is 12 s, or 576000 frames. The one-shot's own 96000 frames do not depend on
    // the tempo; only their share of a bar does, here one sixth.
    len = passLength(st, *sample, {}, 10.0, kRate); // tempo floored at 20: one bar is 576000 frames
    EXPECT_FALSE(len.barExact);
    EXPECT_DOUBLE_EQ(len.frames, kBar120);
    EXPECT_NEAR(len.bars, kBar120 / 576000.0, 1e-12);

    // A length of 0 is how passLength reports that no pass can be worked out; callers must test
    // for it before rendering.
    len = passLength(st, *sample, {}, 120.0, 0.0); // no output rate: no bar
    EXPECT_EQ(len.frames, 0.0);
    len = passLength(st, SampleData {}, {}, 120.0, kRate); // nothing to play
    EXPECT_EQ(len.frames, 0.0);
}

TEST(PlayerBounce, WarmUpCarriesTheTailOfThePassBefore)
{
    // A one-bar loop with a burst at its end: with a long reverb its kept pass opens inside
    // the reverb of the pass before; without one it opens in near silence once the loop's
    // seam crossfade and the strip's filters have settled.
    for (const float send : {1.0f, 0.0f}) {
        SessionData session = loopSession();
        session.reverbDecay = 0.9f;
        session.reverbSize = 0.9f;
        session.players[kPlayer].reverbSend = send;
        const Bounce b = bouncePlayer(session, kPlayer, lateBurst(kBar120, 4800), options(), nullptr);
        ASSERT_TRUE(b.ok) << b.why;
        ASSERT_EQ(b.left.size(), static_cast<std::size_t>(kBar120));
        // Frames 2400 to 4800 lie 50 to 100 ms into the pass: late enough for the seam to have
        // settled, early enough to be well before this pass's own burst at frame 91200.
        const float opening = peakOf(b.left, 2400, 4800);
        if (send > 0.0f)
            EXPECT_GT(opening, 1e-2f);
        else
            EXPECT_LT(opening, 5e-4f);
        // A quiet opening proves something only if the burst was really rendered, so its presence
        // is checked for both send levels.
        EXPECT_GT(peakOf(b.left, kBar120 - 4800, kBar120), 0.1f) << send; // the burst itself
    }
}

TEST(PlayerBounce, PeakIsMeasuredPastFullScaleAndSilenceIsRendered)
{
    SessionData session = loopSession();
    // Nominally 0.9 * 1.5 = 1.35, well above full scale, so a clip anywhere in the offline path
    // would pull the peak down to 1.
    session.players[kPlayer].volume = 1.5f;
    const Bounce loud = bouncePlayer(session, kPlayer, test::sineSample(kBar120, 1000.0, 0.9f), options(), nullptr);
    ASSERT_TRUE(loud.ok) << loud.why;
    EXPECT_GT(loud.peak, 1.0f); // no final hard clip offline
    // The reported peak covers both channels, taken from the very samples returned.
    EXPECT_FLOAT_EQ(
        loud.peak, std::max(peakOf(loud.left, 0, loud.left.size()), peakOf(loud.right, 0, loud.right.size())));

    const Bounce silent = bouncePlayer(loopSession(), kPlayer, test::dcSample(kBar120, 0.0f), options(), nullptr);
    // Silence is a valid result, not a failure: the render is ok, has its full length and a peak
    // of exactly 0.
    ASSERT_TRUE(silent.ok) << silent.why;
    EXPECT_EQ(silent.left.size(), static_cast<std::size_t>(kBar120));
    EXPECT_EQ(silent.peak, 0.0f);
}

TEST(PlayerBounce, DryRenderResetsTheChannelAndKeepsTheTempo)
{
    SessionData session = loopSession();
    session.bpm = 60.0; // one bar lasts 192000 frames
    SessionData::Player& p = session.players[kPlayer];
    // With the fader down, a wet render must be silent, so any sound in the dry one proves that
    // the channel settings were reset.
    p.volume = 0.0f;
    p.loopLengthBarsX100 = 100;
    session.players[0].solo = true; // another player's solo leaves the render alone

    const SamplePtr sample = noiseSample(kBar120);
    const Bounce wet = bouncePlayer(session, kPlayer, sample, options(), nullptr);
    ASSERT_TRUE(wet.ok) << wet.why;
    EXPECT_EQ(wet.peak, 0.0f); // the session's fader is down

    Options o = options();
    o.dry = true;
    const Bounce dry = bouncePlayer(session, kPlayer, sample, o, nullptr);
    ASSERT_TRUE(dry.ok) << dry.why;
    // One bar at 60 BPM is 4 s * 48000 = 192000 frames: a dry render drops the channel settings
    // but still follows the session's tempo.
    EXPECT_EQ(dry.left.size(), 192000u);
    EXPECT_GT(dry.peak, 0.05f);

    // The fader goes back up, because with it down the silence would hide whether the other
    // player's solo had muted this one.
    session.players[kPlayer].volume = 1.0f;
    const Bounce soloed = bouncePlayer(session, kPlayer, sample, options(), nullptr);
    ASSERT_TRUE(soloed.ok) << soloed.why;
    EXPECT_GT(soloed.peak, 0.05f);
}

TEST(PlayerBounce, KitHitsLandOnTheirBeats)
{
    SessionData session = loopSession();
    SessionData::Player& p = session.players[kPlayer];
    p.playMode = 4;
    p.kit.paths[0] = "/kits/kick.wav";
    // The last note ends on beat 2.5, which rounds up to one bar. The third field picks the pad,
    // so both notes strike pads[0].
    p.notes = {{0.0, 0.5, 0, 1.0f}, {2.0, 0.5, 0, 1.0f}}; // a four-beat pattern
    auto kit = std::make_shared<KitSet>();
    kit->pads[0] = test::sineSample(480, 1000.0, 0.5f);

    // No sample is passed: a kit player takes its sound from the kit alone.
    const Bounce b = bouncePlayer(session, kPlayer, nullptr, options(), kit);
    ASSERT_TRUE(b.ok) << b.why;
    ASSERT_EQ(b.left.size(), static_cast<std::size_t>(kBar120));
    EXPECT_EQ(b.bars, 1.0);
    // Beat 2 of 4 falls halfway through the bar, at frame 48000.
    const std::size_t half = kBar120 / 2;
    EXPECT_GT(peakOf(b.left, 0, 400), 0.2f);
    EXPECT_GT(peakOf(b.left, half, half + 400), 0.2f);
    // The pad lasts 480 frames, so by frame 2000 each hit has died away. Both quiet windows stop
    // 64 frames short of where the next hit is due, so its onset is not counted.
    EXPECT_LT(peakOf(b.left, 2000, half - 64), 1e-3f);
    EXPECT_LT(peakOf(b.left, half + 2000, kBar120 - 64), 1e-3f);
}

TEST(PlayerBounce, SynthPlaysItsNotes)
{
    SessionData session = loopSession();
    SessionData::Player& p = session.players[kPlayer];
    p.playMode = 3;
    // A synth needs neither a sample path nor a sample, and the render below gets null for both
    // sample and kit.
    p.samplePath.clear();
    // The second note ends on beat 5, which rounds up to eight beats. At 24000 frames a beat the
    // notes cover frames 0 to 24000 and 96000 to 120000.
    p.notes = {{0.0, 1.0, 0, 1.0f}, {4.0, 1.0, 7, 0.8f}}; // two bars
    const Bounce b = bouncePlayer(session, kPlayer, nullptr, options(), nullptr);
    ASSERT_TRUE(b.ok) << b.why;
    ASSERT_EQ(b.left.size(), 192000u);
    EXPECT_DOUBLE_EQ(b.bars, 2.0);
    const double note = energyOf(b.left, 0, 24000);
    EXPECT_GT(note, 1.0);
    // The quiet window starts 36000 frames after the first note ends, to let its release fade. It
    // is also half as long again as the note's window, so the summed energies make the test
    // stricter, not easier.
    EXPECT_GT(note, 20.0 * energyOf(b.left, 60000, 96000)); // silent between the notes
    EXPECT_GT(energyOf(b.left, 96000, 120000), 1.0);
}

TEST(PlayerBounce, SlicePlayerCutsItsSampleAsSet)
{
    // A bar of silence then a bar of noise, cut in two by markers or by a one-bar beat grid: a
    // note on slice 1 sounds, a note on slice 0 plays the silence.
    std::vector<float> x(2 * kBar120, 0.0f);
    const SamplePtr noise = noiseSample(kBar120);
    // Puts the noise at frame 96000, exactly where the 0.5 marker and the one-bar grid line both
    // fall in this two-bar sample.
    std::copy(noise->left.begin(), noise->left.end(), x.begin() + kBar120);
    const SamplePtr sample = test::makeSample(std::move(x));
    struct Case {
        int type;
        int slice;
        bool sounds;
    };
    // Markers and grid are both set in each case, so the slice type alone decides which one cuts.
    // Either way the answer must depend on the slice the note names.
    for (const Case c : {Case {0, 1, true}, Case {0, 0, false}, Case {1, 1, true}, Case {1, 0, false}}) {
        SessionData session = loopSession();
        SessionData::Player& p = session.players[kPlayer];
        p.playMode = 2;
        p.sliceType = c.type;
        p.sliceManual = {0.0f, 0.5f};
        p.sliceGridDiv32 = 32; // one bar
        p.notes = {{0.0, 1.0, c.slice, 1.0f}};
        const Bounce b = bouncePlayer(session, kPlayer, sample, options(), nullptr);
        ASSERT_TRUE(b.ok) << b.why;
        EXPECT_EQ(peakOf(b.left, 0, 24000) > 0.1f, c.sounds) << "type " << c.type << " slice " << c.slice;
    }
}

TEST(PlayerBounce, FailuresSayWhy)
{
    const SamplePtr sample = noiseSample(kBar120);
    auto emptyKit = std::make_shared<KitSet>();
    // A pad that holds a sample of no frames counts as empty, just as a kit with no pads set.
    emptyKit->pads[3] = test::makeSample({});
    auto kit = std::make_shared<KitSet>();
    kit->pads[0] = test::dcSample(100);
    // otherStems belongs to a different sample of 1000 frames. The next set belongs to the right
    // one, but none of its chunks is marked ready.
    auto otherStems = std::make_shared<stems::StemSet>(noiseSample(1000), true);
    auto unfinished = std::make_shared<stems::StemSet>(sample, true);

    struct Case {
        const char* why;
        int index;
        int mode;
        SamplePtr sample;
        std::shared_ptr<const KitSet> kit;
        std::vector<Note> notes;
        int stems;
        std::shared_ptr<const stems::StemSet> stemSet;
        bool track;
    };
    const std::vector<Note> one {{0.0, 1.0, 0, 1.0f}};
    // Each row breaks one requirement and names the exact text expected. The synth row fails for
    // want of notes, while the same player with `track` set reports the missing track instead.
    const std::vector<Case> cases = {
        {"no such player", 24, 0, sample, nullptr, {}, 0, nullptr, false},
        {"no such player", 4, 0, sample, nullptr, {}, 0, nullptr, false}, // the session holds 4
        {"no such player", -1, 0, sample, nullptr, {}, 0, nullptr, false},
        {"the kit is empty", kPlayer, 4, nullptr, nullptr, one, 0, nullptr, false},
        {"the kit is empty", kPlayer, 4, nullptr, emptyKit, one, 0, nullptr, false},
        {"nothing written in the roll", kPlayer, 4, nullptr, kit, {}, 0, nullptr, false},
        {"the player is empty", kPlayer, 0, nullptr, nullptr, {}, 0, nullptr, false},
        {"the player is empty", kPlayer, 2, test::makeSample({}), nullptr, {}, 0, nullptr, false},
        {"stems not separated yet", kPlayer, 0, sample, nullptr, {}, 1, nullptr, false},
        {"stems not separated yet", kPlayer, 0, sample, nullptr, {}, 6, otherStems, false},
        {"stems not separated yet", kPlayer, 0, sample, nullptr, {}, 1, unfinished, false},
        {"that loop has no length", kPlayer, 3, nullptr, nullptr, {}, 0, nullptr, false},
        {"the track did not load", kPlayer, 3, nullptr, nullptr, {}, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SessionData session = loopSession();
        SessionData::Player& p = session.players[kPlayer];
        p.playMode = c.mode;
        p.notes = c.notes;
        p.stems = c.stems;
        Options o = options();
        o.stems = c.stemSet;
        o.track = c.track;
        const Bounce b = bouncePlayer(session, c.index, c.sample, o, c.kit);
        EXPECT_FALSE(b.ok) << c.why;
        // The texts are compared in full, so changing the wording of a reason in the renderer
        // means changing it here as well.
        EXPECT_EQ(b.why, c.why) << "player " << c.index << " mode " << c.mode;
        EXPECT_TRUE(b.left.empty());
    }
}

TEST(PlayerBounce, CompleteStemsOfTheSampleRender)
{
    const SamplePtr sample = noiseSample(kBar120);
    auto set = std::make_shared<stems::StemSet>(sample, true);
    // All six buffers are written before any chunk is marked ready, so the render does not depend
    // on what they held when allocated.
    for (float* stem : {set->drumsL.get(), set->drumsR.get(), set->bassL.get(), set->bassR.get(), set->vocalsL.get(),
             set->vocalsR.get()})
        std::fill(stem, stem + set->frames, 0.0f);
    // Drums carry the whole signal and the other stems are silent, so a drums-only render is
    // audible only if it reads the right stem.
    std::copy(sample->left.begin(), sample->left.end(), set->drumsL.get());
    std::copy(sample->right.begin(), sample->right.end(), set->drumsR.get());
    // Every chunk must be marked; a set with unready chunks is refused with "stems not separated
    // yet".
    for (int c = 0; c < set->chunks; ++c)
        set->markReady(c);

    SessionData session = loopSession();
    session.players[kPlayer].stems = 1; // drums alone
    Options o = options();
    o.stems = set;
    const Bounce b = bouncePlayer(session, kPlayer, sample, o, nullptr);
    ASSERT_TRUE(b.ok) << b.why;
    EXPECT_GT(b.peak, 0.1f);
}

TEST(PlayerBounce, CancelGivesAnEmptyResult)
{
    // Set before the call, so the outcome does not depend on timing.
    std::atomic<bool> cancel {true};
    const Bounce b = bouncePlayer(loopSession(), kPlayer, noiseSample(kBar120), options(), nullptr, &cancel);
    EXPECT_FALSE(b.ok);
    // An empty reason with ok false is what tells a cancelled render from a failed one, which
    // gives its reason in words.
    EXPECT_TRUE(b.why.empty());
    EXPECT_TRUE(b.left.empty() && b.right.empty());
}

TEST(PlayerBounce, RendersOnSeveralThreadsAtOnceAgree)
{
    // Each render owns its engine: renders side by side equal one made alone.
    SessionData session = loopSession();
    session.players[kPlayer].pitchMode = false; // the spectral stretcher, primed by the render's own pool
    // The sample's tempo differs from the session's 120 BPM, so the stretcher has real work to do.
    session.players[kPlayer].sampleBpm = 100.0f;
    session.players[kPlayer].delaySend = 0.3f;
    const SamplePtr sample = noiseSample(kBar120);
    const Bounce alone = bouncePlayer(session, kPlayer, sample, options(), nullptr);
    ASSERT_TRUE(alone.ok) << alone.why;

    // Sized before the threads start and not resized after, so each thread writes to its own
    // element while session and sample are only read.
    std::vector<Bounce> side(3);
    std::vector<std::thread> threads;
    for (Bounce& b : side)
        threads.emplace_back([&] { b = bouncePlayer(session, kPlayer, sample, options(), nullptr); });
    // All threads are joined before any result is read. No ASSERT may come between start and join,
    // since its early return would destroy a joinable thread and end the process.
    for (std::thread& t : threads)
        t.join();
    for (const Bounce& b : side) {
        ASSERT_TRUE(b.ok) << b.why;
        EXPECT_EQ(b.left, alone.left);
        EXPECT_EQ(b.right, alone.right);
    }
}

TEST(PlayerBounce, SongPassRunsFromHomeToTheLimit)
{
    struct Case {
        const char* what;
        double gridBpm, firstDownbeat;
        int homeBar;
        double homeSec, maxSeconds, songSeconds, transportBpm;
        double frames;
    };
    // With a grid, home is firstDownbeat plus homeBar bars: 0.5 + 4 * 2 s = 8.5 s, leaving 51.5 s
    // of a 60 s song. The homeSec of 99 beside it is ignored, or the pass would be empty. At 240
    // BPM the song plays twice as fast and takes half the time. A maxSeconds of 0 means no limit,
    // and a home of -5 s adds 5 s ahead of the song, 65 in all.
    const Case cases[] = {
        {"no grid, 30 s limit", 0.0, 0.0, 0, 10.0, 30.0, 60.0, 120.0, 30.0 * kRate},
        {"no grid, to the end", 0.0, 0.0, 0, 10.0, 0.0, 60.0, 120.0, 50.0 * kRate},
        {"grid from bar 4", 120.0, 0.5, 4, 99.0, 0.0, 60.0, 120.0, 51.5 * kRate},
        {"grid played twice as fast", 120.0, 0.5, 4, 0.0, 0.0, 60.0, 240.0, 51.5 / 2.0 * kRate},
        {"home past the end", 0.0, 0.0, 0, 70.0, 0.0, 60.0, 120.0, 0.0},
        {"a home before the song runs to its end", 0.0, 0.0, 0, -5.0, 0.0, 60.0, 120.0, 65.0 * kRate},
    };
    for (const Case& c : cases) {
        Options o = options();
        o.track = true;
        o.gridBpm = c.gridBpm;
        o.firstDownbeatSec = c.firstDownbeat;
        o.homeBar = c.homeBar;
        o.homeSec = c.homeSec;
        o.maxSeconds = c.maxSeconds;
        const PassLength len = detail::songPass(o, c.songSeconds, c.transportBpm, kRate, kBar120);
        EXPECT_NEAR(len.frames, c.frames, 1e-6) << c.what;
        // Bars come from the bar length passed in as the last argument, which stays at 96000
        // frames even in the 240 BPM case.
        EXPECT_NEAR(len.bars, c.frames / kBar120, 1e-9) << c.what;
    }
}

} // namespace
} // namespace jorv::render
