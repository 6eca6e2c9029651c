// The rules that settle a player when a sound reaches it: a loaded loop snaps to whole bar
// lengths within their margins; the play mode follows the kind, the hand and the mode the
// player had; melodic loops stretch and everything else plays turntable; a pitched sample is
// rooted to C and moved by the key, both folded the short way; a heard one-shot root comes
// over from the library row only under its conditions; and the load's log line.
#include "services/project/LoadRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace jorv;
namespace load = jorv::ui::load;
using library::Kind;
using library::Source;

TEST(LoadRules, LoopLengthSnapsWithinItsMargins)
{
    const double rate = 48000.0;
    const auto framesFor = [rate](double bars, double bpm) {
        return static_cast<std::int64_t>(std::llround(bars * 240.0 * rate / bpm));
    };
    struct Case {
        double bars;
        int x100;
    };
    const Case cases[] = {
        {4.0, 400},
        {1.03, 0},
        {0.985, 100},
        {1.02, 100},
        {0.25, 25},
        {0.2549, 25},
        {0.256, 0},
        {0.5, 50},
        {2.04, 200},
        {2.05, 0},
        {4.0625, 400},
        {7.95, 800},
        {8.07, 0},
        {3.0, 0},
        {16.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load::snapLoopLength(framesFor(c.bars, 120.0), 120.0, rate), c.x100) << c.bars;
    EXPECT_EQ(load::snapLoopLength(384000, 120.0, 48000.0), 400) << "four bars at 120 BPM";
    EXPECT_EQ(load::snapLoopLength(0, 120.0, rate), 0);
    EXPECT_EQ(load::snapLoopLength(384000, 0.0, rate), 0);
    EXPECT_EQ(load::snapLoopLength(384000, 120.0, 0.0), 0);
}

TEST(LoadRules, ModeAfterALoad)
{
    constexpr int loop = 0, shot = 1, slice = 2, synth = 3, kit = 4;
    struct Case {
        int mode;
        bool byHand;
        std::optional<Kind> kind;
        int beforeSynth, beforeKit;
        int result;
    };
    const Case cases[] = {
        {kit, true, Kind::OneShot, loop, loop, shot}, // a one-shot dropped on a kit player
        {kit, true, std::nullopt, loop, slice, slice}, // no kind: the mode before kit
        {kit, true, std::nullopt, loop, synth, loop}, // ... loop when that was synth
        {kit, false, Kind::OneShot, loop, loop, kit}, // a crate walk keeps kit mode
        {synth, true, std::nullopt, shot, loop, shot},
        {synth, false, std::nullopt, kit, loop, loop},
        {slice, true, std::nullopt, loop, loop, slice}, // no kind: slice stays
        {slice, true, Kind::Loop, loop, loop, loop},
        {loop, false, Kind::OneShot, loop, loop, shot},
        {shot, true, std::nullopt, loop, loop, shot},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load::modeAfterLoad(c.mode, c.byHand, c.kind, c.beforeSynth, c.beforeKit), c.result)
            << c.mode << ' ' << c.byHand;
}

TEST(LoadRules, TurntableOrStretch)
{
    EXPECT_FALSE(load::turntableAfterLoad(0, 11, true)) << "a bass loop stretches";
    EXPECT_FALSE(load::turntableAfterLoad(0, 17, true));
    EXPECT_TRUE(load::turntableAfterLoad(0, 9, false)) << "a drum loop plays turntable";
    EXPECT_TRUE(load::turntableAfterLoad(0, 10, false)) << "808";
    EXPECT_TRUE(load::turntableAfterLoad(1, 12, false)) << "every non-loop mode";
    EXPECT_FALSE(load::turntableAfterLoad(0, -1, false)) << "no instrument: a loop keeps its playback";
    EXPECT_TRUE(load::turntableAfterLoad(0, -1, true));
    EXPECT_TRUE(load::turntableAfterLoad(2, -1, false));
}

TEST(LoadRules, RootedPitchFoldsTheShortWay)
{
    EXPECT_EQ(load::wrapSemis(7), -5);
    EXPECT_EQ(load::wrapSemis(6), 6);
    EXPECT_EQ(load::wrapSemis(-6), -6);
    EXPECT_EQ(load::wrapSemis(-7), 5);
    EXPECT_EQ(load::wrapSemis(-13), -1);
    EXPECT_EQ(load::wrapSemis(25), 1);
    struct Case {
        int instrument;
        bool hasRoot;
        int toC, projectRoot, writtenRoot;
        float pitch;
    };
    const Case cases[] = {
        {12, true, 2, 0, 0, 2.0f}, // Bb keys to C
        {12, true, -5, 0, 0, -5.0f},
        {12, true, 2, 5, 0, -5.0f}, // key move F: 2 + 5 = 7 folds to -5
        {11, true, -6, 2, 0, -4.0f},
        {11, true, 0, 11, 0, -1.0f}, // the key move folds too
        {10, true, 3, 0, 3, 0.0f},
        {12, true, -9, 0, 0, -9.0f}, // kept in its octave
        {0, true, 3, 0, 0, 0.0f}, // a kick is no pitched sample
        {12, false, 3, 0, 0, 0.0f}, // no stated root
        {-1, true, 3, 0, 0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load::rootedPitch(c.instrument, c.hasRoot, c.toC, c.projectRoot, c.writtenRoot), c.pitch)
            << c.instrument << ' ' << c.toC << ' ' << c.projectRoot;
    EXPECT_EQ(load::familyOf(0), 0);
    EXPECT_EQ(load::familyOf(4), 1);
    EXPECT_EQ(load::familyOf(9), 3);
    EXPECT_EQ(load::familyOf(13), 5);
    EXPECT_EQ(load::familyOf(17), 7);
    EXPECT_EQ(load::familyOf(18), -1);
    EXPECT_EQ(load::familyOf(-1), -1);
}

TEST(LoadRules, RootedToKeyKeepsWholeOctavesOnly)
{
    struct Case {
        int toC, keyOffset, pitch;
    };
    const Case cases[] = {
        {0, 0, 0},
        {5, 0, 5},
        {-6, 0, -6},
        {6, 0, 6},
        {7, 0, -5}, // not a whole octave: the shorter way
        {-7, 0, 5},
        {-9, 0, 3},
        {12, 0, 12}, // a whole octave is kept
        {19, 0, 7}, // an octave and a fifth: the octave kept, the fifth folded
        {-19, 0, -7},
        {-24, 0, -24},
        {5, 3, -4}, // the key move is added before folding
        {3, -2, 1},
        {-2, 6, 4},
        {14, -5, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load::rootedToKey(c.toC, c.keyOffset), c.pitch) << c.toC << ' ' << c.keyOffset;
}

library::SampleTags heardOneShot()
{
    library::SampleTags stored;
    stored.path = "/s/a.wav";
    stored.kind.set(Kind::OneShot, 0.8f, Source::Duration);
    stored.root.set("D", 0.7f, Source::Audio);
    stored.scale.set("minor", 0.6f, Source::Audio);
    stored.voicing.set(library::Voicing::Mono, 0.6f, Source::Audio);
    return stored;
}

TEST(LoadRules, AHeardOneShotRootComesOverOnlyUnderItsConditions)
{
    library::SampleTags row;
    load::adoptStored(row, heardOneShot());
    EXPECT_EQ(row.root.value, std::optional<std::string>("D"));
    EXPECT_EQ(row.root.source, Source::Audio);
    EXPECT_EQ(row.scale.value, std::optional<std::string>("minor"));
    EXPECT_EQ(row.voicing.value, library::Voicing::Mono);

    struct Case {
        const char* what;
        std::function<void(library::SampleTags& row, library::SampleTags& stored)> change;
    };
    const Case cases[] = {
        {"a root heard from the file name", [](auto&, auto& s) { s.root.source = Source::Filename; }},
        {"a loop", [](auto&, auto& s) { s.kind.value = Kind::Loop; }},
        {"poly", [](auto&, auto& s) { s.voicing.value = library::Voicing::Poly; }},
        {"chords", [](auto&, auto& s) { s.instrument.set(13, 0.9f, Source::Ai); }},
        {"the new row has a root", [](auto& r, auto&) { r.root.set("A", 0.5f, Source::Filename); }},
    };
    for (const Case& c : cases) {
        library::SampleTags r;
        library::SampleTags s = heardOneShot();
        c.change(r, s);
        const auto before = r.root;
        load::adoptStored(r, s);
        EXPECT_EQ(r.root, before) << c.what;
    }

    // The user's own fields always come over.
    library::SampleTags stored;
    stored.bpm.set(98, 1.0f, Source::User);
    library::SampleTags fresh;
    fresh.bpm.set(120, 0.5f, Source::Filename);
    load::adoptStored(fresh, stored);
    EXPECT_EQ(fresh.bpm.value, 98);
}

TEST(LoadRules, TheLoadLine)
{
    library::SampleTags row;
    row.kind.set(Kind::Loop, 0.7f, Source::Filename);
    EXPECT_EQ(load::logLine(4, "bass.wav", 1.5, row, 0, false),
        "load strip 5: bass.wav \xc2\xb7 1.50 s \xc2\xb7 kind loop (filename) \xc2\xb7 TS");
    library::SampleTags unknown;
    EXPECT_EQ(load::logLine(0, "x.aif", 0.0, unknown, 0, true),
        "load strip 1: x.aif \xc2\xb7 0.00 s \xc2\xb7 kind unknown, strip keeps Loop \xc2\xb7 turntable");
    EXPECT_EQ(load::logLine(0, "x.aif", 0.25, unknown, 2, true),
        "load strip 1: x.aif \xc2\xb7 0.25 s \xc2\xb7 kind unknown, strip keeps 1-shot \xc2\xb7 turntable");
}

} // namespace
