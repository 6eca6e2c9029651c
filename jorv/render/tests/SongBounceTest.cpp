// Offline renders of a whole song on a player's deck: where its beats land at the session
// tempo, how long the render runs, and how it fails or stops.
#include "jorv/render/PlayerBounce.h"

#include "jorv/engine/SessionApply.h"
#include "jorv/stems/StemSet.h"
#include "jorv/state/track/DeckState.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace jorv::render {
namespace {

constexpr double kRate = 48000.0;
constexpr int kPlayer = 1;

using test::SamplePtr;

// One-frame clicks `kClickLag` seconds after every beat of a grid at `bpm` whose bar 0 lies
// at `firstDownbeat`: 0.8 after the downbeats, 0.4 after the other beats. A stretcher may
// move a click by a few frames either way; lagging the beat keeps every click off the
// render's first frame. The clicks are placed at `clickRate` frames per second, which a
// song without a rate of its own (`rate` 0) plays at.
constexpr double kClickLag = 0.05;

SamplePtr clickSong(double seconds, double bpm, double firstDownbeat, float rate = 48000.0f, double clickRate = 0.0)
{
    const double fps = clickRate > 0.0 ? clickRate : rate;
    const auto frames = static_cast<std::size_t>(seconds * fps);
    std::vector<float> x(frames, 0.0f);
    for (int k = 0;; ++k) {
        const auto f = static_cast<std::size_t>(std::llround((firstDownbeat + kClickLag + k * 60.0 / bpm) * fps));
        if (f >= frames)
            break;
        x[f] = k % 4 == 0 ? 0.8f : 0.4f;
    }
    return test::makeSample(std::move(x), {}, rate);
}

// A session at `bpm` whose player 1 is a loop player (a deck when it holds a song), through a
// transparent master.
SessionData songSession(double bpm)
{
    SessionData s;
    s.bpm = bpm;
    s.masterVolume = 1.0f;
    s.limitOn = false;
    s.players.resize(3);
    s.players[kPlayer].playMode = 0;
    s.players[kPlayer].volume = 1.0f;
    return s;
}

Options songOptions(double gridBpm, double firstDownbeat, int homeBar, double homeSec, double maxSeconds)
{
    Options o;
    o.rate = kRate;
    o.block = 512;
    o.track = true;
    o.gridBpm = gridBpm;
    o.firstDownbeatSec = firstDownbeat;
    o.homeBar = homeBar;
    o.homeSec = homeSec;
    o.maxSeconds = maxSeconds;
    return o;
}

struct Click {
    std::int64_t at = 0;
    float height = 0.0f;
};

// The clicks heard in `x`: the loudest frame of each run of frames above 0.1 (runs closer
// than 2000 frames count as one click).
std::vector<Click> clicksIn(const std::vector<float>& x)
{
    std::vector<Click> out;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const float a = std::fabs(x[k]);
        if (a <= 0.1f)
            continue;
        const auto at = static_cast<std::int64_t>(k);
        if (!out.empty() && at - out.back().at < 2000) {
            if (a > out.back().height)
                out.back() = {at, a};
            continue;
        }
        out.push_back({at, a});
    }
    return out;
}

TEST(SongBounce, BeatsLandWhereTheSessionTempoPutsThem)
{
    // The pass starts on the home (a bar of the grid, or homeSec without one) and runs at the
    // session tempo over the grid's: a song beat s seconds after the home is heard
    // s / (session / grid) seconds into the pass, its downbeats louder than its other beats.
    struct Case {
        const char* what;
        double sessionBpm, songBpm, gridBpm, firstDownbeat;
        int homeBar;
        double homeSec, maxSeconds, songSeconds;
        float songRate;
        int block;
        std::int32_t sigBlock = 4096; // the player's stretch block: the larger, the later its sound
    };
    const Case cases[] = {
        {"grid at the session tempo", 120.0, 120.0, 120.0, 0.25, 1, 0.0, 5.0, 12.0, 48000.0f, 512},
        {"slower grid played faster", 120.0, 100.0, 100.0, 0.25, 2, 0.0, 8.0, 30.0, 48000.0f, 512},
        {"faster grid played slower", 120.0, 140.0, 140.0, 0.1, 1, 0.0, 5.0, 12.0, 48000.0f, 256},
        {"to the song's end", 96.0, 120.0, 120.0, 0.5, 2, 0.0, 0.0, 9.75, 48000.0f, 512},
        {"a 44.1 kHz song", 120.0, 120.0, 120.0, 0.25, 1, 0.0, 5.0, 12.0, 44100.0f, 1024},
        {"a song without a rate plays at the output's", 120.0, 120.0, 120.0, 0.25, 1, 0.0, 5.0, 12.0, 0.0f, 512},
        {"no grid: from homeSec at the song's own speed", 90.0, 100.0, 0.0, 0.2, 7, 1.3, 6.0, 12.0, 48000.0f, 512},
        {"the largest stretch block", 120.0, 100.0, 100.0, 0.25, 1, 0.0, 5.0, 12.0, 48000.0f, 512, 16384},
    };
    const auto check = [](const Case& c) {
        const bool grid = c.gridBpm > 0.0;
        Options o = songOptions(c.gridBpm, c.firstDownbeat, c.homeBar, c.homeSec, c.maxSeconds);
        o.block = c.block;
        const SamplePtr song
            = clickSong(c.songSeconds, c.songBpm, c.firstDownbeat, c.songRate, c.songRate > 0.0f ? 0.0 : kRate);
        SessionData session = songSession(c.sessionBpm);
        session.players[kPlayer].sigBlock = c.sigBlock;
        const Bounce b = bouncePlayer(session, kPlayer, song, o, nullptr);
        ASSERT_TRUE(b.ok) << c.what << ": " << b.why;

        const double start = grid ? c.firstDownbeat + c.homeBar * 4 * 60.0 / c.gridBpm : c.homeSec;
        const double speed = grid ? c.sessionBpm / c.gridBpm : 1.0;
        double span = c.songSeconds - start;
        if (c.maxSeconds > 0.0)
            span = std::min(span, c.maxSeconds);
        const auto frames = static_cast<std::size_t>(std::llround(span / speed * kRate));
        ASSERT_EQ(b.left.size(), frames) << c.what;
        EXPECT_NEAR(b.bars, static_cast<double>(frames) / (4.0 * 60.0 / c.sessionBpm * kRate), 1e-9) << c.what;

        std::vector<Click> expected;
        for (int k = 0;; ++k) {
            const double t = c.firstDownbeat + kClickLag + k * 60.0 / c.songBpm;
            const double at = (t - start) / speed * kRate;
            if (at >= static_cast<double>(frames) - 64.0)
                break;
            if (at >= 0.0)
                expected.push_back({std::llround(at), k % 4 == 0 ? 1.0f : 0.0f});
        }
        const std::vector<Click> heard = clicksIn(b.left);
        ASSERT_EQ(heard.size(), expected.size()) << c.what;
        ASSERT_GT(expected.size(), 8u) << c.what;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_NEAR(heard[i].at, expected[i].at, 32) << c.what << ", beat " << i;
            if (expected[i].height > 0.0f)
                EXPECT_GT(heard[i].height, 0.3f) << c.what << ", downbeat " << i;
            else
                EXPECT_LT(heard[i].height, 0.3f) << c.what << ", beat " << i;
        }
    };
    for (const Case& c : cases)
        check(c);
}

TEST(SongBounce, MatchesTheDeckPlayedLive)
{
    // The same song played live on the same block: loaded, the master started, one bar of
    // pre-roll, launched on the next bar. The render is the live music from that bar on,
    // frame for frame.
    const SessionData session = songSession(120.0);
    const SamplePtr song = clickSong(30.0, 100.0, 0.25);
    const Bounce b = bouncePlayer(session, kPlayer, song, songOptions(100.0, 0.25, 2, 0.0, 8.0), nullptr);
    ASSERT_TRUE(b.ok) << b.why;
    ASSERT_EQ(b.left.size(), 320000u);

    test::EngineHost h(kRate, 512, 2048);
    applySession(session, *h.engine, h.transport);
    ASSERT_TRUE(track::DeckState(h.player(kPlayer)).load(song, track::DeckGrid {100.0, 0.25}, 2, 0.0));
    h.step();
    h.transport.setPlaying(true);
    h.run(200);
    PlayerState& live = h.player(kPlayer);
    live.launchCommand.store(1);
    while (live.playState.get() != 2)
        h.step();
    // History frame of the transport frame the song starts on.
    const std::int64_t from
        = h.transport.frameAtBeat(live.startBeat.get()) + h.rendered() - h.transport.position.load();
    h.runUntil(h.transport.position.load() + static_cast<std::int64_t>(b.left.size()) + 4096);

    float worst = 0.0f;
    float shifted = 0.0f; // the same, one frame late
    for (std::size_t k = 0; k < b.left.size(); ++k) {
        const auto t = from + static_cast<std::int64_t>(k);
        worst = std::max({worst, std::fabs(b.left[k] - h.musicL(t)), std::fabs(b.right[k] - h.musicR(t))});
        shifted = std::max(shifted, std::fabs(b.left[k] - h.musicL(t + 1)));
    }
    EXPECT_GT(b.peak, 0.3f);
    EXPECT_LT(worst, 1e-5f);
    EXPECT_GT(shifted, 0.1f);
}

TEST(SongBounce, LengthRulesAndFailures)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int mode;
        double songSeconds; // 0: an empty song; below 0: none
        double gridBpm, firstDownbeat;
        int homeBar;
        double homeSec, maxSeconds;
        std::size_t frames; // when it renders
        const char* why; // when it fails
    };
    const Case cases[] = {
        {"30 s limit without a grid", 0, 40.0, 0.0, 0.0, 0, 5.0, 30.0, 1440000, ""},
        {"a limit past the song's end", 0, 6.0, 0.0, 0.0, 0, 1.0, 30.0, 240000, ""},
        {"a grid the deck cannot use plays from homeSec", 0, 6.0, 1.0e6, 0.0, 3, 2.0, 0.0, 192000, ""},
        {"a first downbeat that is no number: no grid", 0, 6.0, 120.0, nan, 3, 2.0, 0.0, 192000, ""},
        {"a home that is no number starts at 0", 0, 4.0, 0.0, 0.0, 0, inf, 0.0, 192000, ""},
        {"a first downbeat before the song's start", 0, 4.0, 120.0, -0.5, 0, 0.0, 0.0, 216000, ""},
        {"home past the end without a grid", 0, 6.0, 0.0, 0.0, 0, 6.5, 0.0, 0, "that loop has no length"},
        {"home bar past the end", 0, 6.0, 120.0, 0.0, 3, 0.0, 0.0, 0, "that loop has no length"},
        {"an empty song", 0, 0.0, 120.0, 0.0, 0, 0.0, 0.0, 0, "the player is empty"},
        {"no song", 0, -1.0, 120.0, 0.0, 0, 0.0, 0.0, 0, "the player is empty"},
        {"an empty song on a synth player", 3, 0.0, 120.0, 0.0, 0, 0.0, 0.0, 0, "the track did not load"},
        {"no song on a synth player", 3, -1.0, 120.0, 0.0, 0, 0.0, 0.0, 0, "the track did not load"},
    };
    for (const Case& c : cases) {
        SessionData session = songSession(120.0);
        session.players[kPlayer].playMode = c.mode;
        const SamplePtr song
            = c.songSeconds < 0.0 ? nullptr : test::sineSample(static_cast<int>(c.songSeconds * kRate));
        const Bounce b = bouncePlayer(session, kPlayer, song,
            songOptions(c.gridBpm, c.firstDownbeat, c.homeBar, c.homeSec, c.maxSeconds), nullptr);
        EXPECT_EQ(b.why, c.why) << c.what;
        EXPECT_EQ(b.ok, c.frames > 0) << c.what;
        EXPECT_EQ(b.left.size(), c.frames) << c.what;
        if (b.ok) { // the song sounds to the end of the pass
            float tail = 0.0f;
            for (std::size_t k = b.left.size() - 2000; k < b.left.size(); ++k)
                tail = std::max(tail, std::fabs(b.left[k]));
            EXPECT_GT(tail, 0.2f) << c.what;
        }
    }
}

TEST(SongBounce, PlaysTheStemsThePlayerChose)
{
    // Beat clicks over a steady tone, the clicks alone in the drum stem: the player playing
    // drums renders the clicks without the tone, the whole song renders both.
    const SamplePtr clicks = clickSong(8.0, 120.0, 0.25);
    std::vector<float> mix = clicks->left;
    for (std::size_t k = 0; k < mix.size(); ++k)
        mix[k] += 0.1f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 220.0 * static_cast<double>(k) / kRate));
    const SamplePtr song = test::makeSample(std::move(mix));
    auto set = std::make_shared<stems::StemSet>(song, false);
    for (float* stem : {set->bassL.get(), set->bassR.get(), set->vocalsL.get(), set->vocalsR.get()})
        std::fill(stem, stem + set->frames, 0.0f);
    std::copy(clicks->left.begin(), clicks->left.end(), set->drumsL.get());
    std::copy(clicks->left.begin(), clicks->left.end(), set->drumsR.get());
    for (int c = 0; c < set->chunks; ++c)
        set->markReady(c);

    for (const int mask : {1, 0}) {
        SessionData session = songSession(120.0);
        session.players[kPlayer].stems = mask;
        Options o = songOptions(120.0, 0.25, 1, 0.0, 4.0);
        o.stems = set;
        const Bounce b = bouncePlayer(session, kPlayer, song, o, nullptr);
        ASSERT_TRUE(b.ok) << mask << ": " << b.why;
        ASSERT_EQ(b.left.size(), 192000u);
        float between = 0.0f; // the tone, away from the clicks
        for (std::size_t k = 6000; k < 20000; ++k)
            between = std::max(between, std::fabs(b.left[k]));
        EXPECT_EQ(clicksIn(b.left).size(), 8u) << mask;
        if (mask == 1)
            EXPECT_LT(between, 1e-3f);
        else
            EXPECT_GT(between, 0.03f);
    }
}

TEST(SongBounce, SongRendersOnSeveralThreadsAtOnceAgree)
{
    const SamplePtr song = clickSong(6.0, 100.0, 0.25);
    const Options o = songOptions(100.0, 0.25, 1, 0.0, 3.0);
    const Bounce alone = bouncePlayer(songSession(120.0), kPlayer, song, o, nullptr);
    ASSERT_TRUE(alone.ok) << alone.why;
    std::vector<Bounce> side(3);
    std::vector<std::thread> threads;
    for (Bounce& b : side)
        threads.emplace_back([&] { b = bouncePlayer(songSession(120.0), kPlayer, song, o, nullptr); });
    for (std::thread& t : threads)
        t.join();
    for (const Bounce& b : side) {
        ASSERT_TRUE(b.ok) << b.why;
        EXPECT_EQ(b.left, alone.left);
        EXPECT_EQ(b.right, alone.right);
    }
}

TEST(SongBounce, CancelStopsALongRender)
{
    // A minute of song, cancelled from another thread while it renders.
    std::atomic<bool> cancel {false};
    Bounce b;
    b.ok = true;
    std::thread render([&] {
        b = bouncePlayer(songSession(120.0), kPlayer, clickSong(60.0, 120.0, 0.0), songOptions(120.0, 0.0, 0, 0.0, 0.0),
            nullptr, &cancel);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel.store(true);
    render.join();
    EXPECT_FALSE(b.ok);
    EXPECT_TRUE(b.why.empty());
    EXPECT_TRUE(b.left.empty() && b.right.empty());
}

} // namespace
} // namespace jorv::render
