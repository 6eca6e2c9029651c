// The kit engine driven directly with note lists: hits, merging, choke and stealing, the
// onset and end fades, speeds and reads, duck routes and the kick pair, the part gate, kit
// sets and retiring, the drive, and bad input; and that a block renders the same bits as its
// frames one block each.
#include "jorv/sources/KitEngine.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace jorv {
namespace {

using synth::SynthEvent;
using SamplePtr = std::shared_ptr<const SampleData>;
using SetPtr = std::shared_ptr<const KitSet>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

SamplePtr makeSample(std::vector<float> left, float rate = 48000.0f)
{
    auto s = std::make_shared<SampleData>();
    s->frames = static_cast<std::int32_t>(left.size());
    // The left data is copied to the right channel before it is moved away on the next line. In
    // the other order the right channel would copy an emptied vector. Both channels are therefore
    // equal, so most tests check the left side only.
    s->right = left;
    s->left = std::move(left);
    s->sampleRate = rate;
    return s;
}

// A constant sample turns the rendered output into the gain itself: velocity, volume, onset and
// fade multiply one known value, so a test can read a ramp straight from the buffer without
// knowing the read position.
SamplePtr dc(int frames, float value = 0.5f, float rate = 48000.0f)
{
    return makeSample(std::vector<float>(static_cast<std::size_t>(frames), value), rate);
}

SamplePtr sine(int frames, double hz, float rate = 48000.0f, float amplitude = 0.5f)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)]
            = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * k / static_cast<double>(rate)));
    return makeSample(std::move(x), rate);
}

// By default this is a full-velocity sequenced hit at the first frame of the block. Tests about
// stopping, merging or the part gate have to pass the live flag themselves.
SynthEvent on(int pad, int frame = 0, float velocity = 1.0f, bool live = false)
{
    SynthEvent e;
    e.frame = frame;
    e.kind = synth::NoteOn;
    e.note = pad;
    e.velocity = velocity;
    e.live = live;
    return e;
}

SynthEvent event(std::uint8_t kind, int frame)
{
    SynthEvent e;
    e.frame = frame;
    e.kind = kind;
    return e;
}

// Independent Catmull-Rom of one channel, frames before the start taken as the first frame
// and frames from the end on as silence.
float catmullRomAt(const std::vector<float>& x, double position)
{
    // Clamping at the start repeats frame 0 for the y(-1) tap of position 0. The end is treated
    // differently and reads as zero, so the curve drops towards silence over the last taps.
    const auto at = [&](std::int64_t k) {
        if (k >= static_cast<std::int64_t>(x.size()))
            return 0.0f;
        return x[static_cast<std::size_t>(std::max<std::int64_t>(0, k))];
    };
    const auto i = static_cast<std::int64_t>(std::floor(position));
    const double t = position - static_cast<double>(i);
    const double ym1 = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
    // The cubic passes through the source frames: at t = 0 only y0 is left, and at t = 1 the terms
    // cancel to y1. It is worked out in double and narrowed once at the end, so the test's own
    // rounding stays far below the 1e-5 tolerance used against it.
    return static_cast<float>(y0
        + t
            * ((y1 - ym1) / 2
                + t * ((ym1 - 2.5 * y0 + 2 * y1 - y2 / 2) + t * (1.5 * y0 - ym1 / 2 - 1.5 * y1 + y2 / 2))));
}

// Fixture with one player, one transport and one engine, plus output buffers that each block
// overwrites from index 0. Tests look into the engine's heads, park list and gate directly, so
// they depend on its internal layout as well as on the sound.
struct Kit : testing::Test {
    // Length of each output buffer and so the longest block a test may ask for. block() passes its
    // frame count on without comparing it with this.
    static constexpr int kMax = 8192;

    Kit()
    {
        transport.prepare(48000.0);
        kit.prepare(48000.0);
        state.mode.set(static_cast<std::int32_t>(PlayMode::Kit));
    }

    // A set with the given samples on pads 0, 1, ...
    static SetPtr setOf(std::initializer_list<SamplePtr> samples)
    {
        // Pads beyond the end of the list stay null, and a nullptr in the list skips a pad. A list
        // of five nullptr and one sample therefore puts the sample on pad 5.
        auto set = std::make_shared<KitSet>();
        int p = 0;
        for (const SamplePtr& s : samples)
            set->pads[static_cast<std::size_t>(p++)] = s;
        return set;
    }
    // The same sample on every pad.
    static SetPtr allPads(const SamplePtr& s)
    {
        auto set = std::make_shared<KitSet>();
        set->pads.fill(s);
        return set;
    }

    void install(SetPtr set)
    {
        // Asking for the read store before each install is fine, because it is sent once per
        // player. The set is then pushed and taken by the sync at once, so after install() the
        // engine already plays from it and no block is needed in between.
        readyKitStore(state.kit);
        ASSERT_TRUE(state.kit.kitInbox.push(std::move(set)));
        kit.syncKit(state);
    }

    // One block as the engine runs it: sync, then render with the given note list.
    void block(std::vector<SynthEvent> events = {}, int frames = 256)
    {
        // The sync comes first so that new sets are in use and parked samples have been handed on
        // before the events are read. The events are held by value, which keeps the pointer given
        // to process valid for the whole call.
        kit.syncKit(state);
        kit.process(state, transport, 48000.0, events.data(), static_cast<int>(events.size()), mainL.data(),
            mainR.data(), withKick ? kickL.data() : nullptr, withKick ? kickR.data() : nullptr, frames,
            withApart ? apartL.data() : nullptr, withApart ? apartR.data() : nullptr, withKick ? key.data() : nullptr);
    }

    // Each pad owns three neighbouring heads, so pad 2 has heads 6, 7 and 8. Three is also the
    // number of voices a pad can overlap before a further hit must steal one.
    const KitEngine::Head& head(int pad, int j) const { return kit.heads[static_cast<std::size_t>(3 * pad + j)]; }
    // A fading head still counts as sounding. A head that is done but still holds its sample does
    // not: it has ended and only waits for room in the park list.
    int soundingHeads(int pad) const
    {
        int n = 0;
        for (int j = 0; j < 3; ++j)
            n += head(pad, j).sample != nullptr && !head(pad, j).done ? 1 : 0;
        return n;
    }
    // The counter lives in the player state and adds up over blocks, so tests compare it with the
    // number of voices started since the beginning of the test.
    std::int32_t hits(int pad) const { return state.kit.padHits[static_cast<std::size_t>(pad)].load(); }

    // Largest absolute value in the half-open range from..to. A NaN compares false in std::max and
    // leaves the result as it was, so tests about bad numbers use their own finite check instead.
    static float peak(const std::vector<float>& x, int from, int to)
    {
        float p = 0.0f;
        for (int k = from; k < to; ++k)
            p = std::max(p, std::fabs(x[static_cast<std::size_t>(k)]));
        return p;
    }

    // This has to be declared before the reference below it: members are initialised in
    // declaration order, and state binds to the object that owned points to.
    std::unique_ptr<PlayerState> owned = std::make_unique<PlayerState>();
    PlayerState& state = *owned;
    Transport transport;
    KitEngine kit;
    // With this off, block() passes null for the unducked pair, which sends its pads to the main
    // pair instead.
    bool withApart = true;
    // This one flag covers the kick pair and the key buffer together; they are given or left out
    // as a group.
    bool withKick = false;
    std::vector<float> mainL = std::vector<float>(kMax), mainR = std::vector<float>(kMax);
    std::vector<float> apartL = std::vector<float>(kMax), apartR = std::vector<float>(kMax);
    std::vector<float> kickL = std::vector<float>(kMax), kickR = std::vector<float>(kMax);
    std::vector<float> key = std::vector<float>(kMax);
};

TEST_F(Kit, TwoHitsOfOnePadAtOneFrameMakeOneVoiceWithTheLouderVelocity)
{
    install(allPads(dc(48000)));
    // The quieter live hit and the louder sequenced one merge: velocity takes the larger value,
    // 0.9, while the live flag needs both hits to have it and so ends up false.
    block({on(2, 5, 0.4f, true), on(2, 5, 0.9f, false)});
    EXPECT_EQ(soundingHeads(2), 1);
    EXPECT_EQ(head(2, 0).velocity, 0.9f);
    EXPECT_FALSE(head(2, 0).live) << "live only when both hits were live";
    EXPECT_EQ(hits(2), 1);

    // The same pad at another frame is a new hit that cross-fades over the first.
    block({on(2, 5, 0.4f)}, 100);
    EXPECT_EQ(hits(2), 2);
    EXPECT_EQ(soundingHeads(2), 2);
    // The old voice starts its 240-frame fade at the new hit's frame 5. The block has 100 frames,
    // so 95 of them have run and 145 are left. The new voice takes the next free head.
    EXPECT_EQ(head(2, 0).fadeLeft, 240 - 95);
    EXPECT_EQ(head(2, 1).velocity, 0.4f);
}

TEST_F(Kit, PadThreeChokesOlderVoicesOfPadFourButNotTheReverse)
{
    install(allPads(dc(48000)));
    block({on(4, 0)});
    ASSERT_EQ(soundingHeads(4), 1);
    block({on(3, 20)}, 100);
    // The fade starts at frame 20 of a 100-frame block, so 80 frames have run and 160 remain. The
    // following block of 200 frames is long enough to finish it.
    EXPECT_EQ(head(4, 0).fadeLeft, 240 - 80) << "choked at the hit's frame over 240 frames";
    block({}, 200);
    EXPECT_EQ(soundingHeads(4), 0) << "the choked voice ended";

    // Pad 3 rings; a hit on pad 4 leaves it alone.
    ASSERT_EQ(soundingHeads(3), 1);
    block({on(4, 10)});
    EXPECT_EQ(soundingHeads(3), 1);
    EXPECT_EQ(head(3, 0).fadeLeft, 0);

    // A pad 4 hit at the same frame as the pad 3 hit is not older: it keeps ringing.
    block({on(4, 30), on(3, 30)}, 60);
    // Pad 4 now has its earlier voice, which is fading, and the one started at frame 30. Only the
    // new one may have no fade running. The pad 4 event stands before the pad 3 event in the list,
    // so this also shows that age is judged by frame and not by list order.
    int fresh = 0;
    for (int j = 0; j < 3; ++j)
        fresh += head(4, j).sample != nullptr && head(4, j).fadeLeft == 0 ? 1 : 0;
    EXPECT_EQ(fresh, 1);
}

TEST_F(Kit, AFourthRapidHitStealsTheVoiceFadingLongest)
{
    install(allPads(dc(48000)));
    // The first three hits fill heads 0 to 2, and each hit starts the fade of the voice before it,
    // at frames 10, 20 and 30. The fourth finds no free head and takes the one whose fade is
    // furthest along, head 0.
    block({on(6, 0), on(6, 10), on(6, 20), on(6, 30)}, 40);
    EXPECT_EQ(hits(6), 4) << "one per started voice";
    // The low 16 bits of a head's stamp are the frame of its hit within the block, so 30 here
    // shows that the fourth hit now sits in head 0.
    EXPECT_EQ(head(6, 0).stamp & 0xffff, 30u) << "the first voice, fading since frame 10, was stolen";
    EXPECT_EQ(head(6, 0).fadeLeft, 0);
    // Head 1 has been fading since frame 20 and head 2 since frame 30, so by the end of this
    // 40-frame block they have used 20 and 10 frames of their fades.
    EXPECT_EQ(head(6, 1).fadeLeft, 240 - 20);
    EXPECT_EQ(head(6, 2).fadeLeft, 240 - 10);
    EXPECT_EQ(kit.parkedCount, 1) << "the stolen voice's sample waits in the park list";

    // The audio side never drops a sample itself. A stolen or finished voice's sample goes to the
    // park list during the block, and the next sync moves it to the retire ring for the other
    // thread to release.
    kit.syncKit(state);
    EXPECT_EQ(kit.parkedCount, 0);
    EXPECT_EQ(state.sampleRetire.size(), 1u);
}

TEST_F(Kit, AVoiceRisesOver24FramesAndFadesOverTheLastFramesOfAShortSample)
{
    const SamplePtr s = dc(100, 0.5f);
    // Pad 5 is used where a test reads the main pair, since it goes there even when the unducked
    // pair is given. With 100 frames the sample is shorter than the 240-frame end fade, so the
    // fade spans all of it.
    install(setOf({nullptr, nullptr, nullptr, nullptr, nullptr, s}));
    block({on(5, 10)});
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(mainL[static_cast<std::size_t>(k)], 0.0f);
    for (int k = 0; k < 100; ++k) {
        // Onset and end fade run together and multiply. At k = 12 the onset is 0.5 and the fade
        // 0.88, giving 0.5 * 0.5 * 0.88 = 0.22.
        const float onset = std::min(1.0f, static_cast<float>(k) / 24.0f);
        const float fade = 1.0f - static_cast<float>(k) / 100.0f;
        ASSERT_NEAR(mainL[static_cast<std::size_t>(10 + k)], 0.5f * onset * fade, 1e-5f) << k;
    }
    for (int k = 110; k < 256; ++k)
        ASSERT_EQ(mainL[static_cast<std::size_t>(k)], 0.0f) << k;
    // The last frame is k = 99, where the fade is down to 0.01 and the output to 0.005, so the
    // step to silence is small.
    EXPECT_LT(mainL[109], 0.006f) << "no click at the end";
    EXPECT_FALSE(kit.isSounding()) << "the voice freed itself";
    EXPECT_EQ(kit.parkedCount, 1);

    kit.syncKit(state);
    SamplePtr back;
    ASSERT_TRUE(state.sampleRetire.pop(back));
    EXPECT_EQ(back, s);
}

TEST_F(Kit, ALongSampleFadesOverItsLast240OutputFrames)
{
    install(setOf({nullptr, nullptr, nullptr, nullptr, nullptr, dc(1000, 0.5f)}));
    block({on(5, 0)}, 1024);
    EXPECT_NEAR(mainL[500], 0.5f, 1e-6f);
    EXPECT_NEAR(mainL[760], 0.5f, 1e-6f);
    // The fade covers frames 760 to 999. At 880 half of it has run, so 0.5 falls to 0.25; the
    // level is still full at 760, the fade's first frame.
    EXPECT_NEAR(mainL[880], 0.5f * (1.0f - 120.0f / 240.0f), 1e-4f);
    EXPECT_EQ(mainL[1000], 0.0f);
}

TEST_F(Kit, StepsFollowPitchAndRateAndPickTheRead)
{
    state.pitchSemitones.reset(12.0f);
    install(setOf({nullptr, sine(44100, 15000.0, 44100.0f)}));
    block({on(1, 0)}, 2048);
    // The step is the pitch ratio times the sample rate over the output rate: 12 semitones give 2,
    // and 2 * 44100 / 48000 = 1.8375. At that step the 15 kHz tone would come out at 30 kHz, above
    // the 24 kHz limit of a 48 kHz output.
    EXPECT_NEAR(kit.padStep[1], 2.0 * 44100.0 / 48000.0, 1e-9);
    EXPECT_NEAR(head(1, 0).step, 1.8375, 1e-9);
    // 15 kHz at twice the speed lies far above the output's Nyquist frequency: the band-limited
    // read leaves next to nothing of it, where four-point interpolation would alias it down.
    EXPECT_LT(peak(apartL, 200, 2048), 0.02f);

    // +2 semitones: Catmull-Rom.
    state.pitchSemitones.reset(2.0f);
    std::vector<float> noise(4000);
    std::uint32_t seed = 12345;
    for (float& v : noise) {
        // The unsigned product wraps at 32 bits, which is well defined, and the fixed seed gives
        // the same noise on each run. The top 24 bits are scaled to the range -0.5 up to, but not
        // including, 0.5.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    // Kill only starts a fade. The 512 empty frames that follow outlast its 240, so nothing of the
    // sine is left when the noise is compared frame by frame.
    kit.kill();
    block({}, 512);
    ASSERT_FALSE(kit.isSounding());
    install(setOf({nullptr, makeSample(noise)}));
    block({on(1, 0)}, 512);
    const double step = std::exp2(2.0 / 12.0);
    EXPECT_NEAR(kit.padStep[1], step, 1e-9);
    double position = 0.0;
    for (int k = 0; k < 512; ++k) {
        // The first 24 frames carry the onset ramp and would not match the plain interpolation.
        // The position still has to advance through them, or later frames would be compared at the
        // wrong place.
        if (k >= 24)
            ASSERT_NEAR(apartL[static_cast<std::size_t>(k)], catmullRomAt(noise, position), 1e-5f) << k;
        position += step;
    }

    // The pitch moves a ringing hit along.
    state.pitchSemitones.reset(-12.0f);
    block();
    EXPECT_NEAR(head(1, 0).step, 0.5, 1e-9);
}

// Every hit of a pad reads the same positions, so the reads of one hit serve the hits that
// follow; a hit after the step or the set changed still reads its own sample at its own step.
TEST_F(Kit, EachHitReadsItsOwnSampleAtTheStepOfItsTime)
{
    const auto noise = [](std::uint32_t seed) {
        std::vector<float> x(6000);
        for (float& v : x) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
        }
        return x;
    };
    const std::vector<float> first = noise(1);
    const std::vector<float> second = noise(2);
    struct Case {
        const char* what;
        float semitones; // for the second hit
        bool newSet; // the second hit plays another sample on the same pad
    };
    const Case cases[] = {
        {"the same step and set", 0.0f, false},
        {"a higher step", 2.0f, false},
        {"a lower step", -3.0f, false},
        {"a new set", 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preparing again releases the voices of the previous case while the player state lives
        // on, so each case starts with a silent engine.
        kit.prepare(48000.0);
        state.pitchSemitones.reset(0.0f);
        install(setOf({nullptr, makeSample(first)}));
        block({on(1, 0)}, 2048);
        state.pitchSemitones.reset(c.semitones);
        if (c.newSet)
            install(setOf({nullptr, makeSample(second)}));
        block({on(1, 0)}, 2048);
        // The first hit has faded out after 240 frames.
        const std::vector<float>& x = c.newSet ? second : first;
        const double step = std::exp2(static_cast<double>(c.semitones) / 12.0);
        double position = 0.0;
        for (int k = 0; k < 2048; ++k) {
            // Until frame 240 the fading first hit is mixed in, so only the later frames show the
            // second hit alone. They tell whether cached reads of the first hit were used where
            // the step or the sample had changed.
            if (k >= 240)
                ASSERT_NEAR(apartL[static_cast<std::size_t>(k)], catmullRomAt(x, position), 1e-5f) << k;
            position += step;
        }
        // Sets and samples handed back in this case are released here, so that the retire rings do
        // not fill up over the cases.
        SetPtr set;
        while (state.kit.kitRetired.pop(set)) { }
        SamplePtr sample;
        while (state.sampleRetire.pop(sample)) { }
    }
}

TEST_F(Kit, AVoiceOfAnOldSetKeepsTheSpeedOfItsOwnSample)
{
    install(setOf({nullptr, nullptr, nullptr, nullptr, nullptr, dc(48000, 0.5f, 24000.0f)}));
    block({on(5, 0)});
    EXPECT_NEAR(head(5, 0).step, 0.5, 1e-12);
    install(setOf({nullptr, nullptr, nullptr, nullptr, nullptr, dc(48000, 0.5f, 96000.0f)}));
    // This hit starts the fade of head 0, which still plays the old 24 kHz sample at step 0.5,
    // while head 1 plays the 96 kHz one at 96000 / 48000 = 2.
    block({on(5, 100)});
    EXPECT_NEAR(head(5, 0).step, 0.5, 1e-12);
    EXPECT_NEAR(head(5, 1).step, 2.0, 1e-12);
    // The fade has run 156 frames in the last block and 50 here, 206 of 240. Head 0 therefore
    // still holds its sample and its step can be checked once more after another block.
    block({}, 50);
    ASSERT_NE(head(5, 0).sample, nullptr);
    EXPECT_NEAR(head(5, 0).step, 0.5, 1e-12) << "the step rule runs on the voice's own sample";
}

// Inputs of one routing case and the expected result. When toMain is false, the pad must be absent
// from the main pair and present in the unducked one.
struct RouteCase {
    int pad;
    bool duckFlag;
    bool apartGiven;
    bool toMain;
};

TEST_F(Kit, DuckClassesRouteThePads)
{
    // The table holds three kinds of pad. Pad 0 goes to the unducked pair whatever its flag says,
    // pads 1 and 2 go there only with their flag off, and pads 3, 5 and 7 stay in the main pair.
    // Without an unducked pair the pads fall back to the main pair.
    const RouteCase cases[] = {
        {0, false, true, false},
        {0, true, true, false},
        {0, false, false, true},
        {1, true, true, true},
        {1, false, true, false},
        {1, false, false, true},
        {2, true, true, true},
        {2, false, true, false},
        {3, false, true, true},
        {5, false, true, true},
        {7, true, true, true},
        {7, false, true, true},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << c.pad << " flag " << c.duckFlag << " apart " << c.apartGiven);
        // This releases the voice of the previous case. Left ringing, it would sound in a pair
        // that the next case expects to be silent.
        kit.prepare(48000.0);
        state.kit.padDucks[static_cast<std::size_t>(c.pad)].set(c.duckFlag);
        withApart = c.apartGiven;
        install(allPads(dc(48000)));
        block({on(c.pad, 0)});
        // The window starts after the 24-frame onset, where a routed pad sits at 0.5. A threshold
        // of 0.4 then tells present from absent without depending on the exact gain.
        EXPECT_EQ(peak(mainL, 100, 256) > 0.4f, c.toMain);
        if (c.apartGiven)
            EXPECT_EQ(peak(apartL, 100, 256) > 0.4f, !c.toMain);
        EXPECT_EQ(kit.apartUsed, !c.toMain);
        EXPECT_EQ(kit.kickSounded, c.pad == 0);
        state.kit.padDucks[static_cast<std::size_t>(c.pad)].set(false);
    }
}

TEST_F(Kit, TheKickPairCarriesPadZeroAloneAndTheKeyIsOne)
{
    withKick = true;
    // The three levels can be told apart in a sum. Pad 0 at half volume gives 0.125 in the kick
    // pair, adds to pad 1 as 0.625 in the unducked pair, and leaves pad 5 alone in the main pair
    // with 0.125.
    install(setOf({dc(48000, 0.25f), dc(48000, 0.5f), nullptr, nullptr, nullptr, dc(48000, 0.125f)}));
    state.kit.padVolume[0].reset(0.5f);
    block({on(0, 0), on(1, 0), on(5, 0)});
    for (int k = 100; k < 256; ++k) {
        const auto i = static_cast<std::size_t>(k);
        ASSERT_NEAR(kickL[i], 0.125f, 1e-6f) << "pad 0 times its volume";
        ASSERT_NEAR(apartL[i], 0.125f + 0.5f, 1e-6f);
        ASSERT_NEAR(mainL[i], 0.125f, 1e-6f);
    }
    // The key is 1 from frame 0, through the onset too: it does not follow the kick's envelope,
    // level or pad volume.
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(key[static_cast<std::size_t>(k)], 1.0f);
    EXPECT_TRUE(kit.kickSounded);
    EXPECT_NEAR(state.kit.padPeak[0].get(), 0.125f, 1e-6f);
    EXPECT_NEAR(state.kit.padPeak[1].get(), 0.5f, 1e-6f);
    EXPECT_EQ(state.kit.padPeak[2].get(), 0.0f);

    // Without the unducked pair the kick sounds in the main pair and still keys.
    kit.kill();
    // These frames let the 240-frame fade started by kill run out, so the next block contains only
    // its own hit.
    block({}, 512);
    withApart = false;
    block({on(0, 0)});
    EXPECT_NEAR(mainL[200], 0.125f, 1e-6f);
    EXPECT_NEAR(kickL[200], 0.125f, 1e-6f);
    EXPECT_TRUE(kit.kickSounded);
    kit.kill();
    block({}, 512);
    block({on(5, 0)});
    EXPECT_FALSE(kit.kickSounded);
    // The kick pair is written even when no kick sounds. Otherwise the fade of the killed kick,
    // rendered into the same buffer one block earlier, would still be there.
    EXPECT_EQ(peak(kickL, 0, 256), 0.0f);
}

// One call of syncParts: the requested word, the transport's place, and the expected gate. The low
// eight bits of the word are a mask with one bit per pad, and 0x100 asks for a switch at once. The
// before mask holds up to switchAt and the after mask from there on.
struct GateCase {
    const char* what;
    std::uint16_t word;
    bool playing;
    int toBar;
    std::uint8_t before, after;
    int switchAt;
    std::uint8_t lit;
    std::uint16_t wordAfter;
};

TEST_F(Kit, ThePartGateSwitchesOneFrameBeforeTheBarWhilePlayingAndAtOnceOtherwise)
{
    // The switch frame is one less than the distance to the bar, but not below 0: 100 gives 99 and
    // 0 gives 0. A bar 256 frames away still belongs to this block, at 255, while 257 would need
    // frame 256 and has to wait. Without a switch, switchAt is the block length. A snap bit is
    // cleared from the word once used.
    const GateCase cases[] = {
        {"no change", 0xff, true, 40, 0xff, 0xff, 256, 0xff, 0xff},
        {"playing, bar in the block", 0xfb, true, 100, 0xff, 0xfb, 99, 0xfb, 0xfb},
        {"playing, bar at the block's start", 0xfb, true, 0, 0xff, 0xfb, 0, 0xfb, 0xfb},
        {"playing, bar at the next block's start", 0xfb, true, 256, 0xff, 0xfb, 255, 0xfb, 0xfb},
        {"playing, no bar in the block", 0xfb, true, 257, 0xff, 0xff, 256, 0xff, 0xfb},
        {"stopped", 0xfb, false, 100, 0xff, 0xfb, 0, 0xfb, 0xfb},
        {"snap asked for", 0x1fb, true, 100, 0xff, 0xfb, 0, 0xfb, 0xfb},
        {"snap with the same mask", 0x1ff, true, 100, 0xff, 0xff, 0, 0xff, 0xff},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        state.kit.kitPadsLit.set(0xff);
        state.kitParts.store(c.word);
        kit.syncParts(state, c.playing, c.toBar, 256);
        EXPECT_EQ(kit.partsBefore, c.before);
        EXPECT_EQ(kit.partsAfter, c.after);
        EXPECT_EQ(kit.partsSwitchAt, c.switchAt);
        EXPECT_EQ(state.kit.kitPadsLit.get(), c.lit);
        EXPECT_EQ(state.kitParts.load(), c.wordAfter);
    }

    // A change waiting for its bar lands in a later block; after it the gate stays put.
    state.kit.kitPadsLit.set(0xff);
    state.kitParts.store(0xfb);
    // The bar at 257 is one frame too far for this block, so the request stays in the word. The
    // next call finds a bar at 44 and switches at 43; the third has nothing left to change, and
    // both masks show the new value.
    kit.syncParts(state, true, 257, 256);
    kit.syncParts(state, true, 44, 256);
    EXPECT_EQ(kit.partsSwitchAt, 43);
    kit.syncParts(state, true, 257, 256);
    EXPECT_EQ(kit.partsBefore, 0xfb);
    EXPECT_EQ(kit.partsAfter, 0xfb);

    // The gate is the sequencer's: a live hit of a pad that is not playing still sounds.
    install(allPads(dc(48000)));
    // The mask is still 0xfb, whose cleared bit is the one for pad 2, so this live hit meets a
    // closed gate.
    block({on(2, 0, 1.0f, true)});
    EXPECT_EQ(hits(2), 1);
    EXPECT_GT(peak(apartL, 100, 256), 0.4f);
}

TEST_F(Kit, KitSetsAreTakenInOrderAndRetiredWithoutBeingFreed)
{
    const SetPtr first = setOf({dc(10)});
    install(first);
    const SetPtr a = setOf({dc(11)}), b = setOf({dc(12)}), c = setOf({dc(13)});
    // Each push gets its own copy to move from, so the test keeps a, b and c and can compare the
    // pointers that come back later.
    for (const SetPtr& s : {a, b, c})
        ASSERT_TRUE(state.kit.kitInbox.push(SetPtr(s)));
    kit.syncKit(state);
    EXPECT_EQ(kit.kit, c);
    EXPECT_EQ(kit.retiring, nullptr);
    for (const SetPtr& expected : {first, a, b}) {
        SetPtr back;
        ASSERT_TRUE(state.kit.kitRetired.pop(back));
        EXPECT_EQ(back, expected);
    }
    EXPECT_TRUE(state.kit.kitRetired.empty());

    // A full retire ring holds the next sets back.
    const SetPtr filler = setOf({});
    // These 15 entries use up the ring's room. The next sync can still take d, but c, the set it
    // replaces, cannot be handed back and stays in the engine's single retiring slot.
    for (int k = 0; k < 15; ++k)
        ASSERT_TRUE(state.kit.kitRetired.push(SetPtr(filler)));
    const SetPtr d = setOf({dc(14)}), e = setOf({dc(15)});
    ASSERT_TRUE(state.kit.kitInbox.push(SetPtr(d)));
    ASSERT_TRUE(state.kit.kitInbox.push(SetPtr(e)));
    kit.syncKit(state);
    EXPECT_EQ(kit.kit, d);
    EXPECT_EQ(kit.retiring, c) << "waits for room";
    EXPECT_EQ(state.kit.kitInbox.size(), 1u) << "no new set while an old one waits";
    // Repeating the sync without draining the ring must change nothing. Taking e now would leave d
    // with nowhere to go, as the retiring slot still holds c.
    kit.syncKit(state);
    EXPECT_EQ(kit.kit, d);

    // A staged set is refused while one waits, and left with the caller.
    SetPtr staged = setOf({dc(16)});
    // The argument is moved from only when the call succeeds. On refusal the caller still owns the
    // set, so it can be offered again below.
    EXPECT_FALSE(kit.stageKit(state, std::move(staged)));
    ASSERT_NE(staged, nullptr);

    SetPtr drained;
    while (state.kit.kitRetired.pop(drained))
        drained.reset();
    // With room in the ring this one call first hands back c, then takes e and hands back d, which
    // keeps the sets in the order they were in use.
    kit.syncKit(state);
    EXPECT_EQ(kit.kit, e);
    // A successful stageKit empties staged, so a copy is kept to compare with the set the engine
    // now uses.
    const SetPtr stagedCopy = staged;
    EXPECT_TRUE(kit.stageKit(state, std::move(staged)));
    EXPECT_EQ(kit.kit, stagedCopy);
    for (const SetPtr& expected : {c, d, e}) {
        SetPtr back;
        ASSERT_TRUE(state.kit.kitRetired.pop(back));
        EXPECT_EQ(back, expected);
    }
}

TEST_F(Kit, ASetRetiredWhileItsSampleRingsComesBackApartFromTheSample)
{
    // Weak pointers watch both lifetimes without adding an owner. The scope below gives away its
    // own references, so whatever keeps the objects alive afterwards is the engine or a ring.
    std::weak_ptr<const SampleData> watch;
    std::weak_ptr<const KitSet> watchSet;
    {
        SamplePtr s = dc(2000);
        watch = s;
        SetPtr set = setOf({nullptr, nullptr, nullptr, nullptr, nullptr, std::move(s)});
        watchSet = set;
        install(std::move(set));
    }
    block({on(5, 0)});
    install(setOf({}));
    {
        // The popped pointer is the set's last owner and dies at the closing brace. The sample
        // survives this, because the ringing voice holds a reference of its own.
        SetPtr back;
        ASSERT_TRUE(state.kit.kitRetired.pop(back));
    }
    EXPECT_TRUE(watchSet.expired());
    EXPECT_FALSE(watch.expired()) << "the ringing voice holds its sample";
    // Together with the first block this renders 2816 frames, past the sample's 2000. The blocks
    // left after its end also run a sync, which moves the sample from the park list to the retire
    // ring.
    for (int k = 0; k < 10; ++k)
        block();
    EXPECT_FALSE(kit.isSounding());
    EXPECT_FALSE(watch.expired()) << "handed back, not freed";
    SamplePtr back;
    ASSERT_TRUE(state.sampleRetire.pop(back));
    back.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(Kit, StopSequencedFadesSequencedVoicesAndLeavesLiveOnesRinging)
{
    install(allPads(dc(48000)));
    // The stop comes at frame 10 of 20, so the sequenced voice on pad 5 has done 10 frames of its
    // fade. The live voice on pad 6 has none running.
    block({on(5, 0, 1.0f, false), on(6, 0, 1.0f, true), event(synth::StopSequenced, 10)}, 20);
    EXPECT_EQ(head(5, 0).fadeLeft, 240 - 10);
    EXPECT_EQ(head(6, 0).fadeLeft, 0);
    // A note off has no effect on a pad. This block is here for its length as well: 256 frames are
    // more than the 230 left of pad 5's fade.
    block({event(synth::NoteOff, 0)});
    EXPECT_EQ(soundingHeads(6), 1) << "a pad plays to the end of its sample";
    EXPECT_EQ(soundingHeads(5), 0);
    block({event(synth::Kill, 0)}, 100);
    EXPECT_EQ(head(6, 0).fadeLeft, 140);
    kit.kill(); // a running fade is not restarted
    EXPECT_EQ(head(6, 0).fadeLeft, 140);
    block({}, 140);
    EXPECT_FALSE(kit.isSounding());
}

TEST_F(Kit, MutesAndANewVoiceGenerationFadeWhatSounds)
{
    install(allPads(dc(48000)));
    block({on(5, 0), on(6, 0)});
    state.kit.padMuted[5].set(true);
    // The mute is applied at the start of the block, not at the event: all 100 frames count
    // towards the fade, leaving 140. Had the ignored hit at frame 10 started it, 150 would be
    // left.
    block({on(5, 10)}, 100);
    EXPECT_EQ(hits(5), 1) << "a hit on a muted pad is ignored";
    EXPECT_EQ(head(5, 0).fadeLeft, 140);
    EXPECT_EQ(head(6, 0).fadeLeft, 0);

    // The engine notices that this counter has changed since it last looked and fades what is
    // sounding. The fade begins with the block, so 140 of 240 frames are left after 100.
    state.voiceGeneration.fetch_add(1);
    block({}, 100);
    EXPECT_EQ(head(6, 0).fadeLeft, 140);
    block({}, 200);
    EXPECT_FALSE(kit.isSounding());
}

TEST_F(Kit, ASilentPadTakesItsVolumeAtOnceASoundingOneGlides)
{
    install(allPads(dc(48000)));
    state.kit.padVolume[5].set(0.5f);
    block({on(5, 0)}, 128);
    EXPECT_NEAR(mainL[100], 0.25f, 1e-6f);
    state.kit.padVolume[5].set(1.0f);
    block({}, 128);
    // The glide from 0.25 to 0.5 lasts 256 frames although the block has 128, so it runs on into
    // the next block. The first frame has already taken one step, and frame 127 is exactly
    // halfway, at 0.375.
    EXPECT_NEAR(mainL[0], 0.25f + 0.25f / 256.0f, 1e-5f) << "the ramp spans max(256, n) frames";
    EXPECT_NEAR(mainL[127], 0.25f + 0.25f * 128.0f / 256.0f, 1e-5f);
    block({}, 128);
    EXPECT_NEAR(mainL[127], 0.5f, 1e-6f);
}

TEST_F(Kit, ADriveOfTwoPercentMixesFortyPercentDriven)
{
    install(allPads(dc(48000, 0.5f)));
    state.kit.padDrive[5].set(0.02f);
    block({on(5, 0)});
    // The gain grows from 1 to 10 with the amount, so 0.02 gives 1.18. The driven part is
    // tanh(0.59) / tanh(1.18), about 0.640, and the mix 0.6 * 0.5 + 0.4 * 0.640 is about 0.556.
    const double gain = 1.0 + 9.0 * 0.02;
    const double driven = std::tanh(gain * 0.5) / std::tanh(gain);
    EXPECT_NEAR(mainL[200], 0.6 * 0.5 + 0.4 * driven, 2e-4);
    EXPECT_NEAR(mainR[200], 0.6 * 0.5 + 0.4 * driven, 2e-4);

    KitEngine::Drive d;
    float l[1] = {0.5f}, r[1] = {-0.5f};
    // With amount 0 the samples pass unchanged and the state is not primed, but the last right
    // value is still recorded.
    KitEngine::driveApply(d, false, 0.0f, nullptr, l, r, 1);
    EXPECT_EQ(l[0], 0.5f) << "amount 0 passes";
    EXPECT_EQ(d.lastRight, -0.5f);
    EXPECT_FALSE(d.primed);
}

TEST_F(Kit, ADriveSwitchedOnMidNoteStartsWithoutAClick)
{
    install(allPads(dc(96000, 0.5f)));
    block({on(5, 0)});
    // The next block overwrites mainL, so the output is gathered here. That puts the seam where
    // the drive comes on inside the stretch searched for jumps.
    std::vector<float> out(mainL.begin(), mainL.begin() + 256);
    state.kit.padDrive[5].set(1.0f);
    for (int b = 0; b < 3; ++b) {
        block();
        out.insert(out.end(), mainL.begin(), mainL.begin() + 256);
    }
    float jump = 0.0f;
    // Starting at 100 leaves out the voice's own onset, which is a steep rise and would hide what
    // the drive does.
    for (std::size_t k = 100; k + 1 < out.size(); ++k)
        jump = std::max(jump, std::fabs(out[k + 1] - out[k]));
    EXPECT_LT(jump, 0.03f);
    EXPECT_NEAR(out.back(), std::tanh(5.0) / std::tanh(10.0), 1e-3) << "full drive once the ramp ends";
}

TEST_F(Kit, AFullParkListLeavesFinishedVoicesDoneAndDropsHitsThatNeedASteal)
{
    const SamplePtr dummy = dc(1);
    for (auto& p : kit.parked)
        p = dummy;
    kit.parkedCount = KitEngine::kParkSlots;
    // 63 entries fill the sample ring. With the park list full as well, a sync can move nothing
    // on, so an ended or stolen voice has no place for its sample.
    for (int k = 0; k < 63; ++k)
        ASSERT_TRUE(state.sampleRetire.push(SamplePtr(dummy)));

    install(setOf({nullptr, nullptr, nullptr, nullptr, nullptr, dc(20), dc(48000)}));
    // Pad 5's 20 frames end inside this block, and its head can only be marked done. Pad 6 gets
    // three hits, one for each of its heads, so none of them needs a steal yet.
    block({on(5, 0), on(6, 0), on(6, 10), on(6, 20)}, 30);
    EXPECT_TRUE(head(5, 0).done) << "ended while the list was full";
    EXPECT_FALSE(head(5, 0).sample == nullptr);
    EXPECT_EQ(hits(6), 3);
    block({on(6, 0)}, 10);
    EXPECT_EQ(hits(6), 3) << "no room to park the stolen voice: the hit is dropped";

    SamplePtr drop;
    while (state.sampleRetire.pop(drop))
        drop.reset();
    // This sync hands on parked samples and also collects the one from pad 5's finished head,
    // which frees that head. The ring takes 63 and two stay parked until the next drain and sync.
    kit.syncKit(state);
    EXPECT_EQ(state.sampleRetire.size(), 63u);
    EXPECT_EQ(head(5, 0).sample, nullptr);
    EXPECT_FALSE(head(5, 0).done);
    EXPECT_EQ(kit.parkedCount, 2);
    while (state.sampleRetire.pop(drop))
        drop.reset();
    kit.syncKit(state);
    EXPECT_EQ(kit.parkedCount, 0);
}

TEST_F(Kit, BadInputNeverCrashesNorMakesNonNumbers)
{
    auto hugeFrames = std::make_shared<SampleData>(*dc(64));
    hugeFrames->frames = 1 << 30; // more than the channels hold
    auto emptyLeft = std::make_shared<SampleData>(*dc(64));
    emptyLeft->left.clear();
    auto poisoned = std::make_shared<SampleData>(*dc(2000));
    poisoned->left[100] = kNaN;
    poisoned->right[200] = kInf;
    poisoned->left[300] = std::numeric_limits<float>::max();
    poisoned->sampleRate = kNaN;
    auto set = std::make_shared<KitSet>();
    // Pad by pad: no sample, no frames, a frame count beyond the data, an empty left channel,
    // non-finite and huge values with a NaN rate, then rates of zero, below zero and far too high.
    set->pads = {nullptr, dc(0), hugeFrames, emptyLeft, poisoned, dc(3000, 0.5f, 0.0f), dc(3000, 0.5f, -1.0f),
        dc(3000, 0.5f, 1e30f)};
    withKick = true;
    install(set);

    // Checks all seven buffers, the key included, because a bad value may be routed into any of
    // them.
    const auto finite = [&](int frames) {
        for (const auto* v : {&mainL, &mainR, &apartL, &apartR, &kickL, &kickR, &key})
            for (int k = 0; k < frames; ++k)
                if (!std::isfinite((*v)[static_cast<std::size_t>(k)]))
                    return false;
        return true;
    };
    const float settings[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, -3.0f, 0.3f};
    int round = 0;
    for (float x : settings) {
        SCOPED_TRACE(x);
        state.pitchSemitones.set(x);
        state.detuneCents.set(x);
        for (int p = 0; p < 8; ++p) {
            state.kit.padVolume[static_cast<std::size_t>(p)].set(x);
            state.kit.padDrive[static_cast<std::size_t>(p)].set(x);
        }
        std::vector<SynthEvent> events;
        // Pad numbers outside 0 to 7 are mixed with real ones. Masking with 255 keeps the frame
        // sum small even for the lowest int, and taking off 20 puts some hits before the block:
        // pad 0 lands at -20, pad -1 at 235. The setting under test serves as velocity too.
        for (int pad : {-1, 8, 1000, std::numeric_limits<int>::min(), 0, 1, 2, 3, 4, 5, 6, 7})
            events.push_back(on(pad, (pad & 255) % 300 - 20, x));
        events.push_back(on(4, 250, kNaN)); // out of order
        events.push_back(on(4, std::numeric_limits<int>::max()));
        block(events, 256);
        ASSERT_TRUE(finite(256)) << round;
        // The long block lets voices started with bad settings run on, so a value that only goes
        // wrong after many frames, or at a sample's end, is found as well.
        block({}, 4096);
        ASSERT_TRUE(finite(4096)) << round;
        ++round;
    }
    EXPECT_EQ(hits(0) + hits(1) + hits(3), 0) << "missing or empty pads are ignored";

    // No note list at all, or no frames, is harmless.
    kit.process(state, transport, kNaN, nullptr, 5, mainL.data(), mainR.data(), nullptr, nullptr, 64, nullptr, nullptr,
        nullptr);
    // With zero frames the output pointers may be null. The negative count in the next call must
    // write nothing and is checked with real buffers.
    kit.process(
        state, transport, 48000.0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    kit.process(state, transport, 48000.0, nullptr, 0, mainL.data(), mainR.data(), nullptr, nullptr, -5, nullptr,
        nullptr, nullptr);
    EXPECT_TRUE(finite(64));
}

TEST_F(Kit, TheAudioSideNeverTouchesTheHeap)
{
    withKick = true;
    state.kit.padDrive[2].set(0.5f);
    state.pitchSemitones.set(7.0f); // band-limited reads
    // The sets are built before any counting starts and stay owned by the test for the whole run.
    std::vector<SetPtr> sets;
    for (int k = 0; k < 3; ++k)
        sets.push_back(allPads(sine(3000 + 500 * k, 200.0 * (k + 1))));
    install(sets[0]);
    test::HeapCounts total;
    for (int round = 0; round < 40; ++round) {
        // Sets arrive in rounds 5, 15, 25 and 35, as sets 0, 1, 2 and 0 again, so changes happen
        // while voices of the set before may still ring.
        if (round % 10 == 5) // posted from the message thread, outside the audio side
            state.kit.kitInbox.push(SetPtr(sets[static_cast<std::size_t>(round / 10 % 3)]));
        if (round == 20)
            state.voiceGeneration.fetch_add(1);
        state.kit.padMuted[7].set(round % 7 == 0);
        // The event list allocates, so it is built outside the counted call below. Only what the
        // audio side does itself goes into the totals.
        std::vector<SynthEvent> events;
        for (int p = 0; p < 8; ++p)
            events.push_back(on(p, (round * 37 + p * 11) % 256, 0.8f, p % 2 == 0));
        if (round % 9 == 0)
            events.push_back(event(synth::StopSequenced, 128));
        const test::HeapCounts c = test::heapOpsDuring([&] {
            kit.syncKit(state);
            kit.syncParts(state, true, 100, 256);
            kit.process(state, transport, 48000.0, events.data(), static_cast<int>(events.size()), mainL.data(),
                mainR.data(), kickL.data(), kickR.data(), 256, apartL.data(), apartR.data(), key.data());
            if (round == 30)
                kit.kill();
        });
        total.allocations += c.allocations;
        total.frees += c.frees;
        // The message thread's side: release what came back.
        SetPtr set;
        while (state.kit.kitRetired.pop(set))
            set.reset();
        SamplePtr s;
        while (state.sampleRetire.pop(s))
            s.reset();
    }
    EXPECT_TRUE(total.clean()) << total.allocations << " allocations, " << total.frees << " frees";
    // Guards against an empty success: with no hits started, there would be no heap work to find
    // either.
    EXPECT_GT(hits(0), 10);
}

TEST_F(Kit, SetsAndSettingsCrossThreadsOnlyThroughRingsAndAtomics)
{
    // The message thread posts sets (retrying when the inbox is full), writes settings and
    // releases what comes back, while this thread plays the audio side.
    constexpr int kSets = 200;
    std::atomic<bool> audioDone {false};
    std::atomic<int> released {0};
    std::atomic<int> samplesBack {0};
    std::thread message([&] {
        int posted = 0;
        int tick = 0;
        while (!audioDone.load()) {
            if (posted < kSets) {
                SetPtr set = allPads(dc(300 + posted % 7, 0.25f));
                // A failed push leaves the set with this thread, so moving from it again in the
                // next attempt is valid. Checking audioDone here as well lets the thread leave
                // when the audio side has stopped and nobody empties the inbox any more.
                while (!state.kit.kitInbox.push(std::move(set)) && !audioDone.load())
                    std::this_thread::yield();
                ++posted;
            }
            ++tick;
            state.kit.padVolume[static_cast<std::size_t>(tick % 8)].set(0.5f + 0.1f * static_cast<float>(tick % 5));
            state.kit.padDrive[static_cast<std::size_t>(tick % 8)].set(0.1f * static_cast<float>(tick % 3));
            state.kit.padMuted[static_cast<std::size_t>(tick % 8)].set(tick % 11 == 0);
            // The 0x100 bit asks for the switch at once, so the gate keeps changing under the
            // running audio side instead of waiting for a bar.
            state.kitParts.store(static_cast<std::uint16_t>(0x100 | (tick & 0xff)));
            SetPtr back;
            while (state.kit.kitRetired.pop(back)) {
                back.reset();
                released.fetch_add(1);
            }
            SamplePtr s;
            while (state.sampleRetire.pop(s)) {
                s.reset();
                samplesBack.fetch_add(1);
            }
        }
    });
    // The deadline bounds the test: if sets stopped coming back, the loop would end after 30
    // seconds and the count below would report it, instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int b = 0; released.load() < kSets - 1 && std::chrono::steady_clock::now() < deadline; ++b) {
        std::vector<SynthEvent> events {on(b % 8, b % 128), on((b + 3) % 8, 200)};
        kit.syncKit(state);
        kit.syncParts(state, true, b % 300, 256);
        kit.process(state, transport, 48000.0, events.data(), 2, mainL.data(), mainR.data(), nullptr, nullptr, 256,
            apartL.data(), apartR.data(), nullptr);
        if (b % 16 == 15)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // This must be set before the join, since it is the only thing that ends the message thread's
    // loop.
    audioDone.store(true);
    message.join();
    EXPECT_EQ(released.load(), kSets - 1) << "every set but the one in use came back";
    EXPECT_GT(samplesBack.load(), 0);
    for (int p = 0; p < 8; ++p)
        EXPECT_TRUE(std::isfinite(state.kit.padPeak[static_cast<std::size_t>(p)].get()));
}

// A kit run over `total` frames in blocks of `blockFrames` with the given hits (absolute
// frame, pad, velocity); pad 1's duck flag turns on at frame `flipAt`, so that pad has voices
// on both routes for a while. Returns the main, unducked and kick pairs one after another.
struct TimedHit {
    int frame;
    int pad;
    float velocity;
};

std::vector<float> renderInBlocks(const SetPtr& set, float semitones, const std::vector<TimedHit>& hits, int flipAt,
    int total, int blockFrames, bool readCaches = true)
{
    auto owned = std::make_unique<PlayerState>();
    PlayerState& state = *owned;
    Transport transport;
    transport.prepare(48000.0);
    KitEngine kit;
    kit.prepare(48000.0);
    state.mode.set(static_cast<std::int32_t>(PlayMode::Kit));
    state.pitchSemitones.reset(semitones);
    state.kit.padVolume[5].reset(0.7f);
    if (readCaches)
        readyKitStore(state.kit);
    EXPECT_TRUE(state.kit.kitInbox.push(SetPtr(set)));
    // Seven channels: 0 and 1 are the main pair, 2 and 3 the unducked pair, 4 and 5 the kick pair,
    // and 6 the key. Each has the full length, and the blocks write into it at their start offset.
    std::vector<std::vector<float>> out(7, std::vector<float>(static_cast<std::size_t>(total)));
    bool flipped = false;
    for (int start = 0; start < total; start += blockFrames) {
        const int frames = std::min(blockFrames, total - start);
        // Taken at the start of the block that holds flipAt (pad 1 is not hit in between).
        if (!flipped && start + frames > flipAt) {
            // The flag acts on hits that come after it. With flipAt 558, blocks of 256 set it at
            // frame 512 and blocks of one at 558; pad 1 is next hit at 600, so both send that hit
            // the same way.
            state.kit.padDucks[1].set(true);
            flipped = true;
        }
        std::vector<SynthEvent> events;
        // Each hit belongs to exactly one block, because the range excludes the block's end, and
        // its frame is made relative to the block. With blocks of 256, the hit at 301 becomes
        // frame 45 of the second.
        for (const TimedHit& h : hits)
            if (h.frame >= start && h.frame < start + frames)
                events.push_back(on(h.pad, h.frame - start, h.velocity));
        kit.syncKit(state);
        const auto at = [&](int channel) { return out[static_cast<std::size_t>(channel)].data() + start; };
        kit.process(state, transport, 48000.0, events.data(), static_cast<int>(events.size()), at(0), at(1), at(4),
            at(5), frames, at(2), at(3), at(6));
    }
    std::vector<float> all;
    // The key, channel 6, is left out. The others follow one another, so value k belongs to
    // channel k / total and frame k % total.
    for (int c = 0; c < 6; ++c)
        all.insert(all.end(), out[static_cast<std::size_t>(c)].begin(), out[static_cast<std::size_t>(c)].end());
    return all;
}

// Voices are read four frames at a time wherever they can be: in steady runs, onsets, fades
// cut short by a new hit and the fade at a sample's end, on one route or both. A block must
// come out bit for bit as its frames rendered one block each, where every frame takes the
// frame-by-frame path.
TEST(KitBlocks, ABlockRendersTheBitsOfItsFramesOneAtATime)
{
    struct Case {
        const char* what;
        float rate; // of the pads' samples
        float semitones;
        int blockFrames;
    };
    const Case cases[] = {
        {"whole source frames", 48000.0f, 0.0f, 256},
        {"44.1 kHz pads", 44100.0f, 0.0f, 256},
        {"pitched up, four-point reads", 48000.0f, 2.0f, 256},
        {"pitched up, band-limited reads", 48000.0f, 5.0f, 256},
        {"blocks that are no multiple of four", 44100.0f, -3.0f, 93},
    };
    const auto noise = [](int frames, std::uint32_t seed, float rate) {
        auto s = std::make_shared<SampleData>();
        s->frames = frames;
        s->sampleRate = rate;
        for (int k = 0; k < frames; ++k) {
            seed = seed * 1664525u + 1013904223u;
            s->left.push_back(static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f);
            // The right channel differs from the left in scale and offset, so a fast path that
            // swapped the channels or read one twice would be caught.
            s->right.push_back(0.5f * s->left.back() + 0.1f);
        }
        return SamplePtr(s);
    };
    // The hits are placed to break up runs of four frames: pad 3 at 301 and again one frame later,
    // pad 5 at 1000 and 1003, and pads 0 and 1 struck again while older voices may still ring or
    // fade.
    const std::vector<TimedHit> hits = {{0, 0, 1.0f}, {5, 3, 0.8f}, {30, 1, 0.9f}, {301, 3, 0.5f}, {302, 3, 0.6f},
        {600, 1, 0.7f}, {700, 0, 0.9f}, {1000, 5, 0.6f}, {1003, 5, 1.0f}, {2900, 0, 0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = std::make_shared<KitSet>();
        set->pads[0] = noise(3000, 1u, c.rate);
        set->pads[1] = noise(1500, 2u, c.rate);
        set->pads[3] = noise(200, 3u, c.rate); // shorter than a whole fade
        set->pads[5] = noise(6000, 4u, c.rate);
        const auto blocks = renderInBlocks(set, c.semitones, hits, 558, 4096, c.blockFrames);
        const auto frames = renderInBlocks(set, c.semitones, hits, 558, 4096, 1);
        // Until its store arrives a kit reads without the caches, and sounds the same.
        const auto uncached = renderInBlocks(set, c.semitones, hits, 558, 4096, c.blockFrames, false);
        ASSERT_EQ(blocks.size(), frames.size());
        ASSERT_EQ(blocks.size(), uncached.size());
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            // Comparing the bits is stricter than comparing floats, where 0 and -0 are equal. It
            // also asks for no tolerance, so any change in the order of arithmetic between the
            // paths shows up.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(blocks[k]), std::bit_cast<std::uint32_t>(frames[k]))
                << "pair " << k / 4096 << " frame " << k % 4096;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(blocks[k]), std::bit_cast<std::uint32_t>(uncached[k]))
                << "without read caches, pair " << k / 4096 << " frame " << k % 4096;
        }
    }
}

// The pages of [data, data + bytes) that are in memory, and all of them.
std::pair<std::size_t, std::size_t> residentPages(const void* data, std::size_t bytes)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // mincore needs a start on a page boundary, so the address is rounded down. The page count is
    // rounded up: with pages of 4096 bytes, a span of 5000 counts as 2.
    const auto first = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    const std::size_t pages = (end - first + page - 1) / page;
    std::vector<unsigned char> in(pages);
    // On failure the result says that no page is resident, which makes the caller's comparison
    // fail instead of passing unnoticed.
    if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0)
        return {0, pages};
    // Only the lowest bit of each byte says whether the page is in memory; the other bits are
    // masked off as they carry no such promise.
    return {static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; })),
        pages};
}

// The read caches' store is made once per player, with its first kit, and every page of it
// is written before the audio thread gets it: the audio thread's first writes take no page
// faults. Taking it allocates nothing.
TEST(KitReadStore, IsInMemoryBeforeTheAudioThreadTakesItAndComesOncePerPlayer)
{
    auto owned = std::make_unique<PlayerState>();
    PlayerState& state = *owned;
    EXPECT_TRUE(state.kit.storeInbox.empty()) << "a player without a kit holds no store";

    readyKitStore(state.kit);
    readyKitStore(state.kit);
    ASSERT_EQ(state.kit.storeInbox.size(), 1u) << "one store per player";
    std::unique_ptr<KitReadStore> store;
    ASSERT_TRUE(state.kit.storeInbox.pop(store));
    ASSERT_NE(store, nullptr);
    // The frames array holds two channels for each pad. Touching it here before the count would
    // bring pages in and spoil the test, so the store is only popped and measured.
    const auto frames = residentPages(
        store->frames.get(), sizeof(float) * 2 * KitSet::kPads * static_cast<std::size_t>(KitReadStore::kFrames));
    EXPECT_EQ(frames.first, frames.second) << "pages of the frames in memory";
    const auto positions = residentPages(
        store->positions.get(), sizeof(double) * KitSet::kPads * static_cast<std::size_t>(KitReadStore::kPositions));
    EXPECT_EQ(positions.first, positions.second) << "pages of the positions in memory";
    // The store has been popped, so the inbox is empty, and still no second one is made: what
    // counts is that it was sent, not whether it is waiting.
    readyKitStore(state.kit);
    EXPECT_TRUE(state.kit.storeInbox.empty()) << "sent already";

    // The engine takes a store from the inbox at its next sync, without the heap.
    auto other = std::make_unique<PlayerState>();
    KitEngine kit;
    kit.prepare(48000.0);
    kit.syncKit(*other);
    EXPECT_FALSE(kit.hasReadStore());
    readyKitStore(other->kit);
    // Only the sync is counted. The store was allocated just before by readyKitStore, and the
    // engine merely takes over its ownership.
    const test::HeapCounts c = test::heapOpsDuring([&] { kit.syncKit(*other); });
    EXPECT_TRUE(c.clean()) << c.allocations << " allocations, " << c.frees << " frees";
    EXPECT_TRUE(kit.hasReadStore());
    kit.prepare(48000.0);
    EXPECT_TRUE(kit.hasReadStore()) << "kept through prepare";
}

TEST_F(Kit, PrepareReleasesVoicesAndResetsTheGateButKeepsTheSet)
{
    install(allPads(dc(48000)));
    block({on(5, 0), on(6, 0)});
    state.kit.kitPadsLit.set(0xff);
    state.kitParts.store(0x0f);
    // As playback is stopped, the new mask takes effect at once. That gives prepare a gate to
    // reset that differs from its starting value.
    kit.syncParts(state, false, 0, 256);
    ASSERT_EQ(kit.partsAfter, 0x0f);
    const SetPtr set = kit.kit;
    // A rate of 0 cannot be used, and the engine ends up at 48000. The voices, gate and block
    // count start afresh, while the installed set stays, so a device change needs no new kit.
    kit.prepare(0.0);
    EXPECT_EQ(kit.sampleRate, 48000.0);
    EXPECT_FALSE(kit.isSounding());
    EXPECT_EQ(kit.partsBefore, 0xff);
    EXPECT_EQ(kit.partsAfter, 0xff);
    EXPECT_EQ(kit.partsSwitchAt, 0);
    EXPECT_EQ(kit.blockCount, 0u);
    EXPECT_EQ(kit.kit, set);
}

} // namespace
} // namespace jorv
