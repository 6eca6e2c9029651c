/*
 * Drives SynthControls from both of its sides: a controlling side that sets targets and publishes
 * macro tables, and an audio side that takes them block by block. Writes go in through set(),
 * drive(), setMacroMap() or applyPatch(). They reach the smoothed values and active routes only
 * when beginBlock() or resolve() runs, and resolve() also fills a BlockCtl with the values after
 * routing. The early tests play both sides on one thread; the hand-over tests split them over
 * several, where a snap must not get lost and a route table must arrive whole.
 */
#include "jorv/synth/SynthPatch.h"
#include "jorv/state/synth/SynthControls.h"

#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace jorv::synth;

namespace {

// The route stores its target as a 16-bit number, hence the cast. Routes are linear unless exp is
// passed.
MacroRoute route(P target, float from, float to, bool exp = false)
{
    return {static_cast<std::uint16_t>(target), from, to, exp};
}

// The value last asked for. It changes at once, whereas smoothed() shows how far the blocks run so
// far have moved towards it.
float target(const SynthControls& c, P p)
{
    return c.params[static_cast<std::size_t>(p)].get();
}
// A plain read of state that running a block changes, so the tests call it only on the thread that
// runs the blocks.
float smoothed(const SynthControls& c, P p)
{
    return c.params[static_cast<std::size_t>(p)].smoothed;
}

// A map whose 32 routes all carry `tag` in their ends, so a reader can tell whole tables
// apart from tables mixed out of two publications.
MacroMap taggedMap(float tag)
{
    // Targets count up from 0 to 31, so no two routes share one and none overrides another. The
    // tags in use and their sums with 0.5 are exact in float, which lets the readers compare with
    // == and !=.
    MacroMap map;
    for (int k = 0; k < kMacroCount; ++k)
        for (int r = 0; r < kRoutesPerMacro; ++r)
            map.macros[static_cast<std::size_t>(k)].routes[static_cast<std::size_t>(r)]
                = route(static_cast<P>(k * kRoutesPerMacro + r), tag, tag + 0.5f);
    return map;
}

} // namespace

TEST(SynthControls, StartsAtTheDefaults)
{
    SynthControls c;
    for (const ParamSpec& s : kParams) {
        EXPECT_EQ(target(c, s.id), s.def) << s.key;
        EXPECT_EQ(smoothed(c, s.id), s.def) << s.key;
        EXPECT_EQ(c.steps[static_cast<std::size_t>(s.id)].load(), static_cast<int>(s.def)) << s.key;
    }
    EXPECT_EQ(c.name(), "INIT");
    EXPECT_EQ(c.category(), "");
    const MacroMap map = c.macroMap();
    for (const Macro& m : map.macros) {
        EXPECT_EQ(m.nameView(), "");
        for (const MacroRoute& r : m.routes) {
            // A slot counts as empty by its target alone; its ends still hold 0 and 1.
            EXPECT_EQ(r.target, kEmptyRoute);
            EXPECT_EQ(r.from, 0.0f);
            EXPECT_EQ(r.to, 1.0f);
            EXPECT_FALSE(r.exp);
        }
    }
}

// Halfway from 100 to 10000, the exponential law gives 100 * 100^0.5 = 1000, where a linear one
// would give 5050. The cases that follow cover the fallback to linear and the normalising of the
// result.
TEST(SynthControls, RouteEvaluationLaws)
{
    // Exponential only when both ends are above zero.
    EXPECT_NEAR(evaluateRoute(FltCutoff, 100, 10000, true, 0.5f), 1000.0f, 0.05f);
    EXPECT_NEAR(evaluateRoute(FltCutoff, 0, 10000, true, 0.5f), 5000.0f, 1e-3f); // from 0: linear
    EXPECT_NEAR(evaluateRoute(FltEnv, -1, 1, true, 0.75f), 0.5f, 1e-6f); // negative end: linear
    EXPECT_EQ(evaluateRoute(FltCutoff, 0, 99999, false, 1.0f), 20000.0f); // normalised for the target
    EXPECT_EQ(evaluateRoute(L2Div, 4, 11, false, 0.5f), 8.0f); // 7.5 rounds away from zero
    // A NaN end makes the result NaN, and that is replaced by the target's default, 300, not by
    // one of its limits.
    EXPECT_EQ(evaluateRoute(AmpDec, std::numeric_limits<float>::quiet_NaN(), 1, false, 0.5f), 300.0f);
}

TEST(SynthControls, LaterRouteToTheSameTargetWins)
{
    SynthControls c;
    MacroMap map;
    // Later means a higher macro index, then a higher route index. Macro 1 at 1.0 would give 200,
    // but macro 4 at 0.5 wins with 1000 + 0.5 * 1000 = 1500.
    map.macros[1].routes[0] = route(FltCutoff, 100, 200);
    map.macros[4].routes[2] = route(FltCutoff, 1000, 2000);
    c.setMacroMap(map);
    const Driver d = driverOf(c.macroMap(), FltCutoff);
    EXPECT_EQ(d.macro, 4);
    EXPECT_EQ(d.route, 2);
    EXPECT_TRUE(routedByMacro(c.macroMap(), FltCutoff));
    EXPECT_FALSE(routedByMacro(c.macroMap(), FltReso));

    c.params[Macro2].set(1.0f);
    c.params[Macro5].set(0.5f);
    BlockCtl ctl;
    // The true requests a snap. Without it the macros would be only halfway along their 512-frame
    // ramp after these 256 frames, and the cutoff would not be 1500 yet.
    c.resolve(ctl, 256, 48000.0f, true, false);
    EXPECT_FLOAT_EQ(ctl.values[FltCutoff], 1500.0f);
    EXPECT_FLOAT_EQ(c.effective(FltCutoff), 1500.0f);
}

TEST(SynthControls, RoutesToMacrosAreDropped)
{
    SynthControls c;
    MacroMap map;
    map.macros[0].routes[0] = route(Macro3, 0, 1);
    map.macros[0].routes[1] = route(FltReso, 0.2f, 0.4f);
    // Spaces are trimmed before the cut to 8 bytes. The other way round, the two leading spaces
    // would use up room and leave only "CUTOFF".
    map.macros[0].setName("  CUTOFF AND MORE ");
    c.setMacroMap(map);
    const MacroMap back = c.macroMap();
    // A dropped route leaves its slot empty and the later routes stay where they are, so route
    // indices remain valid.
    EXPECT_EQ(back.macros[0].routes[0].target, kEmptyRoute);
    EXPECT_EQ(back.macros[0].routes[1].target, FltReso);
    EXPECT_EQ(back.macros[0].nameView(), "CUTOFF A");
    EXPECT_EQ(driverOf(back, Macro3).macro, -1);
}

TEST(SynthControls, DriveMovesTheKnobOrItsMacro)
{
    SynthControls c;
    // Not routed: the normalised value lands on the parameter.
    EXPECT_EQ(c.drive(FltCutoff, 1e9f).macro, -1);
    EXPECT_EQ(target(c, FltCutoff), 20000.0f);
    // A stepped parameter is rounded, 3.5 to 4, and drive() updates its integer copy in steps as
    // well.
    c.drive(O1Unison, 3.5f);
    EXPECT_EQ(c.steps[O1Unison].load(), 4);

    MacroMap map;
    map.macros[2].routes[1] = route(FltCutoff, 100, 10000, true);
    map.macros[3].routes[0] = route(FltReso, 0.5f, 0.5f);
    map.macros[2].routes[2] = route(FltDrive, 0.0f, 1.0f);
    c.setMacroMap(map);

    const Driver d = c.drive(FltCutoff, 1000);
    EXPECT_EQ(d.macro, 2);
    EXPECT_EQ(d.route, 1);
    // The inverse is ln(1000 / 100) / ln(10000 / 100) = 0.5.
    EXPECT_NEAR(target(c, Macro3), 0.5f, 1e-5f); // exponential inverse
    // No block has run yet, so effective() must work from the macro's target and not from its
    // smoothed value.
    EXPECT_NEAR(c.effective(FltCutoff), 1000.0f, 0.05f);
    EXPECT_NEAR(c.effective(FltDrive), 0.5f, 1e-5f); // every route of the macro follows

    c.drive(FltCutoff, 50); // below the route's range: macro at 0, not beyond
    EXPECT_EQ(target(c, Macro3), 0.0f);
    c.drive(FltCutoff, 19000);
    EXPECT_EQ(target(c, Macro3), 1.0f);

    c.params[Macro4].set(0.3f);
    // With equal ends no macro position can produce 0.9, and inverting the route would divide by
    // zero.
    c.drive(FltReso, 0.9f); // from equals to: nothing changes
    EXPECT_EQ(target(c, Macro4), 0.3f);
    // A routed parameter's own target is left alone as well, so it still holds its default of 0.1.
    EXPECT_EQ(target(c, FltReso), 0.1f);
}

TEST(SynthControls, NameWords)
{
    SynthControls c;
    c.storeName("SIXTEEN BYTES OK");
    EXPECT_EQ(c.name(), "SIXTEEN BYTES OK");
    c.storeName("EIGHT CH");
    EXPECT_EQ(c.name(), "EIGHT CH");
    // A name takes up to 16 bytes in two 8-byte words. This one fills the first exactly, so the
    // second must be cleared or the tail of the longer name before it would show.
    EXPECT_EQ(c.nameWords[1].load(), 0u);
    // A two-byte character straddling byte 16 is left out whole, not cut in half.
    c.storeName("FIFTEEN BYTES..\xC3\xA9");
    EXPECT_EQ(c.name(), "FIFTEEN BYTES..");
    c.storeCategory("BASS\xE2\x82\xAC\xE2\x82\xAC"); // 4 + 3 + 3 bytes: the second euro sign does not fit
    EXPECT_EQ(c.category(), "BASS\xE2\x82\xAC");
}

TEST(SynthControls, BeginBlockSmoothing)
{
    SynthControls c;
    c.params[FltReso].set(1.0f);
    c.beginBlock(0);
    EXPECT_EQ(smoothed(c, FltReso), 0.1f) << "a block of no frames changes nothing";
    EXPECT_EQ(c.params[FltReso].rampLeft, 0);
    c.beginBlock(100);
    // A ramp spans 512 frames, so 100 frames bring the value to about 0.276. The count of 256
    // left, where 412 might be expected, shows that rampLeft does not fall frame by frame.
    EXPECT_NEAR(smoothed(c, FltReso), 0.1f + 0.9f * 100.0f / 512.0f, 1e-6f);
    EXPECT_EQ(c.params[FltReso].rampLeft, 256);
}

TEST(SynthControls, ResolveFillsTheBlockSnapshot)
{
    SynthControls c;
    // Storing into steps directly bypasses the normalising that drive() does, so resolve() has to
    // bring 9, -3 and 12 into range itself.
    c.steps[O1Bank].store(9);
    c.steps[O2Bank].store(-3);
    c.steps[O1Unison].store(12); // out of range: normalised
    c.params[FltReso].set(0.5f);
    MacroMap map;
    // Routing has to reach the integer steps too: with the macro at 1 the snapshot must hold 11
    // there.
    map.macros[0].routes[0] = route(L2Div, 4, 11); // a stepped target
    c.setMacroMap(map);
    c.params[Macro1].set(1.0f);

    BlockCtl ctl;
    EXPECT_TRUE(c.resolve(ctl, 64, 44100.0f, true, false));
    EXPECT_EQ(ctl.frames, 64);
    EXPECT_EQ(ctl.rate, 44100.0f);
    EXPECT_EQ(ctl.steps[O1Bank], 5);
    EXPECT_EQ(ctl.steps[O2Bank], 0);
    EXPECT_EQ(ctl.steps[O1Unison], 7);
    EXPECT_EQ(ctl.steps[L2Div], 11);
    EXPECT_EQ(ctl.values[FltReso], 0.5f);
    EXPECT_EQ(ctl.from, ctl.values) << "a snapped block starts at its own values";

    c.params[FltReso].set(1.0f);
    // The last argument says that ctl still holds the preceding block, whose end values become the
    // new start. The same ctl must therefore be passed from block to block.
    EXPECT_FALSE(c.resolve(ctl, 64, 44100.0f, false, true));
    EXPECT_EQ(ctl.from[FltReso], 0.5f) << "from is the previous block's end";
    EXPECT_NEAR(ctl.values[FltReso], 0.5f + 0.5f * 64.0f / 512.0f, 1e-6f);
    EXPECT_EQ(ctl.to, ctl.values);

    // A block of 0 frames is recorded as 1, so dividing by the frame count stays defined.
    EXPECT_EQ(c.resolve(ctl, 0, 44100.0f, false, true), false);
    EXPECT_EQ(ctl.frames, 1);
}

TEST(SynthControls, NonFiniteTargetsNeverReachTheSnapshot)
{
    SynthControls c;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // set() stores what it is given, finite or not, so the snapshot is where bad values have to be
    // stopped.
    c.params[FltCutoff].set(nan);
    c.params[AmpAtt].set(std::numeric_limits<float>::infinity());
    c.params[FltReso].set(nan);
    c.params[FltReso].requestSnap(); // a per-parameter snap copies the bad target into the smoothing
    BlockCtl ctl;
    c.resolve(ctl, 128, 48000.0f, true, false);
    for (const ParamSpec& s : kParams) {
        EXPECT_TRUE(std::isfinite(ctl.values[static_cast<std::size_t>(s.id)])) << s.key;
        EXPECT_GE(ctl.values[static_cast<std::size_t>(s.id)], s.min) << s.key;
        EXPECT_LE(ctl.values[static_cast<std::size_t>(s.id)], s.max) << s.key;
    }
    // A good target afterwards is reached again.
    c.params[FltReso].set(0.6f);
    c.params[FltCutoff].set(500.0f);
    // A NaN left in the smoothing would spread through every later interpolation. Two blocks of
    // 512 frames are more than a whole ramp, and the exact comparison requires it to end on the
    // target itself.
    c.resolve(ctl, 512, 48000.0f, false, true);
    c.resolve(ctl, 512, 48000.0f, false, true);
    EXPECT_EQ(ctl.values[FltReso], 0.6f);
    EXPECT_EQ(ctl.values[FltCutoff], 500.0f);
}

// ---- the hand-over between threads ----

TEST(SynthControlsHandOver, SnappedPatchLandsWithItsRoutesInOneBlock)
{
    SynthControls c;
    SynthPatch patch;
    patch.params[FltCutoff] = 500.0f;
    patch.params[AmpRel] = 2000.0f;
    patch.map.macros[0].routes[0] = route(FltReso, 0.25f, 0.75f);

    // Joining at once puts the helper's writes before the reads below, so this thread can act as
    // the audio side without a race.
    std::thread([&] { applyPatch(c, patch, true); }).join();
    EXPECT_EQ(smoothed(c, FltCutoff), 20000.0f) << "the applying thread does not touch the smoothing";
    // True reports that a snap was taken. The new values and the new routes must both be in place
    // after this one call.
    EXPECT_TRUE(c.beginBlock(64));
    EXPECT_EQ(smoothed(c, FltCutoff), 500.0f);
    EXPECT_EQ(c.params[FltCutoff].ramp, 500.0f);
    EXPECT_EQ(c.params[FltCutoff].rampLeft, 0);
    EXPECT_EQ(smoothed(c, AmpRel), 2000.0f);
    EXPECT_EQ(c.activeRoutes()[0].target, FltReso);
    EXPECT_EQ(c.activeRoutes()[0].to, 0.75f);

    // Without snap the same kind of change glides.
    patch.params[FltCutoff] = 1000.0f;
    std::thread([&] { applyPatch(c, patch, false); }).join();
    // After 64 of 512 frames the value has moved an eighth of the way, to about 562.5.
    EXPECT_FALSE(c.beginBlock(64));
    EXPECT_GT(smoothed(c, FltCutoff), 500.0f);
    EXPECT_LT(smoothed(c, FltCutoff), 1000.0f);
}

TEST(SynthControlsHandOver, SnapIsNotLostUnderALaterChange)
{
    SynthControls c;
    SynthPatch a;
    a.params[FltReso] = 0.9f;
    applyPatch(c, a, true);
    SynthPatch b = a;
    b.map.macros[3].routes[0] = route(FltDrive, 0, 1);
    // This publication replaces the snapped one before any block took it. The pending snap has to
    // survive that, or the 0.9 would glide in.
    applyPatch(c, b, false); // published before the audio thread took the snapped one
    EXPECT_TRUE(c.beginBlock(32));
    EXPECT_EQ(smoothed(c, FltReso), 0.9f);
    // Active routes form one flat list, four slots to a macro, so macro 3, route 0 is entry 12.
    EXPECT_EQ(c.activeRoutes()[12].target, FltDrive);

    EXPECT_FALSE(c.beginBlock(32)) << "a snap is taken once";
    c.params[FltReso].set(0.2f);
    c.requestSnap();
    EXPECT_TRUE(c.beginBlock(32));
    EXPECT_EQ(smoothed(c, FltReso), 0.2f);
    EXPECT_EQ(c.activeRoutes()[12].target, FltDrive) << "a snap alone keeps the routes";
}

TEST(SynthControlsHandOver, AudioSideNeverTouchesTheHeap)
{
    SynthControls c;
    SynthPatch patch;
    patch.map = taggedMap(0.25f);
    BlockCtl ctl;
    // The patch and the snapshot are built beforehand, so that only the calls inside are counted.
    const auto counts = jorv::test::heapOpsDuring([&] {
        applyPatch(c, patch, true); // the scene landing applies on the audio thread too
        c.resolve(ctl, 256, 48000.0f, false, false);
        c.resolve(ctl, 256, 48000.0f, true, true);
        c.drive(FltCutoff, 1000.0f);
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}

// Writers on two threads (the message thread and the audio thread's own scene landing)
// publish whole tables while the audio thread takes them: every table it resolves with
// is one publication, never a mix of two.
TEST(SynthControlsHandOver, TakenRoutesAreAlwaysOneWholePublication)
{
    SynthControls c;
    constexpr int kTags = 5;
    // Tag 100 lies outside the writer's 0 to 4, so a blend of the two publishers' tables cannot
    // pass for a whole one.
    SynthPatch own;
    own.map = taggedMap(100.0f);
    applyPatch(c, own, false);
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        SynthPatch patch;
        for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            patch.map = taggedMap(static_cast<float>(i % kTags));
            applyPatch(c, patch, (i % 3) == 0);
        }
    });
    // A plain int is enough: only the reader thread changes it, and it is read after join().
    int tornCopies = 0;
    std::thread reader([&] {
        // Reads from a third thread, as the editor pages do.
        for (int i = 0; i < 2000 && !stop.load(std::memory_order_relaxed); ++i) {
            // The copy must agree with itself, whichever publication it came from, so the first
            // route's tag serves as the reference.
            const MacroMap map = c.macroMap();
            const float tag = map.macros[0].routes[0].from;
            for (const Macro& m : map.macros)
                for (const MacroRoute& r : m.routes)
                    if (r.from != tag)
                        ++tornCopies;
        }
    });

    // This thread plays the audio side and also publishes every 97th block, which makes it the
    // second writer.
    BlockCtl ctl;
    int mixed = 0;
    for (int block = 0; block < 20000; ++block) {
        if (block % 97 == 0)
            applyPatch(c, own, false);
        // Block 0 has no predecessor in ctl, so the last argument is false there and true
        // afterwards.
        c.resolve(ctl, 64, 48000.0f, false, block > 0);
        const RouteTable& t = c.activeRoutes();
        for (const LiveRoute& r : t)
            if (r.from != t[0].from || r.to != r.from + 0.5f)
                ++mixed;
    }
    // The writer loops until it sees this flag, so it must be set before the joins or the first
    // would never return.
    stop.store(true);
    writer.join();
    reader.join();
    EXPECT_EQ(mixed, 0) << "routes the audio thread resolved with";
    EXPECT_EQ(tornCopies, 0) << "routes a reader on another thread copied";
}
