// Digests of dry clips and the common peak trim of a share package.
#include "jorv/render/ShareHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace jorv::render {
namespace {

// The player under test sits at index 1, behind a default player, so that a case can change a
// neighbour and expect the digest to hold.
SessionData sessionWith(SessionData::Player p)
{
    SessionData s;
    s.bpm = 120.0;
    s.players = {SessionData::Player {}, std::move(p)};
    return s;
}

SessionData::Player loopPlayer()
{
    SessionData::Player p;
    p.samplePath = "/loops/a.wav";
    // Two notes share beat 2.0 and differ in their third field. Sorting by start alone would leave
    // their order to chance, so the reordering case below also proves that ties are broken.
    p.notes = {{0.0, 1.0, 0, 0.8f}, {2.0, 0.5, 3, 1.0f}, {2.0, 0.5, 1, 1.0f}};
    return p;
}

TEST(DryClipDigest, ChangesWithWhatShapesTheClipOnly)
{
    struct Case {
        const char* what;
        std::function<void(SessionData&)> change;
        bool changes;
    };
    // The reference return type matters: with plain `auto` deduction the lambda would return a
    // copy and the changes would be lost.
    const auto player = [](SessionData& s) -> SessionData::Player& { return s.players[1]; };
    // `false` marks what a dry clip does not carry: channel settings, stems, effects, other
    // players, and kit pads outside kit mode. Negative zero equals zero yet has different bits, so
    // hashing raw floats would wrongly tell them apart.
    const std::vector<Case> cases = {
        {"volume", [&](SessionData& s) { player(s).volume = 0.2f; }, false},
        {"pan, sends and EQ",
            [&](SessionData& s) {
                player(s).pan = -0.5f;
                player(s).delaySend = 0.4f;
                player(s).eqLowGainDb = 6.0f;
            },
            false},
        {"stem choice", [&](SessionData& s) { player(s).stems = 3; }, false},
        {"an effect", [&](SessionData& s) { player(s).fx[0].kind = 3; }, false},
        {"another player", [&](SessionData& s) { s.players[0].samplePath = "/b.wav"; }, false},
        {"the order notes were written in", [&](SessionData& s) { std::swap(player(s).notes[0], player(s).notes[2]); },
            false},
        {"a zero of the other sign", [&](SessionData& s) { player(s).pitchSemitones = -0.0f; }, false},
        {"kit pads outside kit mode", [&](SessionData& s) { player(s).kit.paths[0] = "/k.wav"; }, false},
        {"one note's velocity", [&](SessionData& s) { player(s).notes[1].vel = 0.9f; }, true},
        {"one note's length", [&](SessionData& s) { player(s).notes[0].len = 1.5; }, true},
        {"the sample", [&](SessionData& s) { player(s).samplePath = "/loops/b.wav"; }, true},
        {"the tempo", [&](SessionData& s) { s.bpm = 121.0; }, true},
        {"the key", [&](SessionData& s) { s.root = 2; }, true},
        {"the written key", [&](SessionData& s) { s.writtenRoot = 4; }, true},
        {"the mode", [&](SessionData& s) { player(s).playMode = 1; }, true},
        {"a marker", [&](SessionData& s) { player(s).markerE = 0.5f; }, true},
        {"the loop length", [&](SessionData& s) { player(s).loopLengthBarsX100 = 200; }, true},
        {"the tuning", [&](SessionData& s) { player(s).detuneCents = 5.0f; }, true},
        {"a stretch setting", [&](SessionData& s) { player(s).rbFormantScale = 0.5f; }, true},
        {"the pitch mode", [&](SessionData& s) { player(s).pitchMode = false; }, true},
        {"a note more",
            [&](SessionData& s) {
                player(s).notes.push_back({3.0, 1.0, 0, 1.0f});
            },
            true},
    };
    const SessionData base = sessionWith(loopPlayer());
    const std::uint64_t digest = dryClipDigest(base, 1);
    // Zero is what a player outside the session gets, so a real clip's digest must differ from it.
    EXPECT_NE(digest, 0u);
    EXPECT_EQ(dryClipDigest(base, 1), digest);
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so changes do not add up and a mismatch points to
        // one field.
        SessionData s = base;
        c.change(s);
        EXPECT_EQ(dryClipDigest(s, 1) != digest, c.changes) << c.what;
    }
}

// Covers fields that count in one mode only. The kit's name and the synth's name and category are
// labels, so renaming them must not change the digest. Both slice cases keep the default slice
// type, so markers and grid count whichever of them is in use.
TEST(DryClipDigest, ModeSpecificSound)
{
    SessionData::Player kit;
    kit.playMode = 4;
    kit.kit.paths[0] = "/kits/kick.wav";
    SessionData::Player synth;
    synth.playMode = 3;
    SessionData::Player slice = loopPlayer();
    slice.playMode = 2;

    struct Case {
        const char* what;
        SessionData::Player player;
        std::function<void(SessionData::Player&)> change;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"a kit pad's sample", kit, [](SessionData::Player& p) { p.kit.paths[3] = "/kits/hat.wav"; }, true},
        {"a kit pad's drive", kit, [](SessionData::Player& p) { p.kit.drives[0] = 0.5f; }, true},
        {"a kit pad muted", kit, [](SessionData::Player& p) { p.kit.muted[6] = true; }, true},
        {"the kit's name", kit, [](SessionData::Player& p) { p.kit.name = "808"; }, false},
        {"the synth's sound", synth, [](SessionData::Player& p) { p.synth.params[0] += 0.25f; }, true},
        {"the synth's name and category", synth,
            [](SessionData::Player& p) {
                p.synth.setName("Warm pad");
                p.synth.setCategory("Pads");
            },
            false},
        {"a slice marker", slice, [](SessionData::Player& p) { p.sliceManual.push_back(0.5f); }, true},
        {"the slice grid", slice, [](SessionData::Player& p) { p.sliceGridDiv32 = 4; }, true},
    };
    for (const Case& c : cases) {
        SessionData s = sessionWith(c.player);
        // The reference is taken per case, before the change, because the cases start from
        // different players.
        const std::uint64_t before = dryClipDigest(s, 1);
        c.change(s.players[1]);
        EXPECT_EQ(dryClipDigest(s, 1) != before, c.changes) << c.what;
    }
}

TEST(DryClipDigest, PlayersOutsideTheSessionDigestToZero)
{
    // Two players make 2 the first index past the end; an empty session has no valid index, not
    // even 0.
    const SessionData s = sessionWith(loopPlayer());
    EXPECT_EQ(dryClipDigest(s, 2), 0u);
    EXPECT_EQ(dryClipDigest(s, -1), 0u);
    EXPECT_EQ(dryClipDigest(SessionData {}, 0), 0u);
}

Bounce bounceOf(std::vector<float> left, std::vector<float> right)
{
    Bounce b;
    b.left = std::move(left);
    b.right = std::move(right);
    // The peak is taken over both channels by absolute value, since trimToSharePeak works from
    // this field and the tests need it to match the audio.
    for (const auto* ch : {&b.left, &b.right})
        for (float x : *ch)
            b.peak = std::max(b.peak, std::fabs(x));
    b.ok = true;
    return b;
}

TEST(TrimToSharePeak, ScalesAllBouncesByTheLoudest)
{
    // The loudest sample is the -1.2 in the second bounce's right channel, so sign and channel
    // must both be handled. The gain is 0.891 / 1.2 = 0.7425.
    std::vector<Bounce> bounces {bounceOf({0.5f, -0.25f}, {0.1f, 0.0f}), bounceOf({0.3f, 0.2f}, {-1.2f, 0.6f})};
    const float gain = trimToSharePeak(bounces);
    EXPECT_FLOAT_EQ(gain, 0.891f / 1.2f);
    // The first bounce was already below the ceiling but is scaled too, 0.5 * 0.7425 = 0.371,
    // which keeps the levels between clips as they were. The stored peaks must follow the audio.
    EXPECT_NEAR(bounces[0].peak, 0.371f, 5e-4f);
    EXPECT_FLOAT_EQ(bounces[1].peak, 0.891f);
    EXPECT_FLOAT_EQ(bounces[0].left[1], -0.25f * gain);
    EXPECT_FLOAT_EQ(bounces[1].right[1], 0.6f * gain);
}

TEST(TrimToSharePeak, LeavesQuietOrBrokenPackagesAlone)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> peaks;
        float gain;
    };
    // A gain of 1 means nothing was touched. Dividing the ceiling by an infinite peak would give 0
    // and silence the package, so it is left alone. A NaN peak is skipped and the other one
    // decides: 0.891 / 1.782 = 0.5.
    const std::vector<Case> cases = {
        {"all below the ceiling", {0.5f, 0.8f}, 1.0f},
        {"exactly at the ceiling", {0.891f}, 1.0f},
        {"no bounces", {}, 1.0f},
        {"an infinite peak", {0.5f, inf}, 1.0f},
        {"a NaN peak is passed over", {nan, 1.782f}, 0.5f},
    };
    for (const Case& c : cases) {
        std::vector<Bounce> bounces;
        for (float p : c.peaks) {
            Bounce b;
            // Audio stays finite even where the peak is not, because a NaN sample would never
            // compare equal in the check below.
            b.left = {0.25f, std::isfinite(p) ? p : 0.0f};
            b.right = {0.0f, 0.0f};
            b.peak = p;
            bounces.push_back(b);
        }
        const std::vector<Bounce> before = bounces;
        const float gain = trimToSharePeak(bounces);
        EXPECT_FLOAT_EQ(gain, c.gain) << c.what;
        // The NaN case really is scaled, so its audio is left out of the comparison with the copy.
        if (c.gain == 1.0f)
            for (std::size_t k = 0; k < bounces.size(); ++k)
                EXPECT_EQ(bounces[k].left, before[k].left) << c.what;
    }
}

} // namespace
} // namespace jorv::render
