/*
 * Checks the value layer under the project text: single JSON members, effect racks, degree parts
 * and chord tracks, taken from hand-written JSON by a reader or built by a writer and read back.
 * Writers are checked by their key lists and sizes. Readers are expected not to fail on a wrong
 * shape: they skip the element or fall back to a default. Some numbers are held in a range, while
 * others, such as rack parameters, are taken as they stand. The tests share no state, so their
 * order does not matter.
 */
#include "ProjectFixtures.h"

#include "jorv/state/fx/Rack.h"

#include <cfloat>
#include <climits>

namespace {

using namespace jorv;
using namespace jorv::ui::projectjson;
using jorv::test::project::hasKey;
using jorv::test::project::keysOf;
using jorv::test::project::parse;
using Strings = std::vector<std::string>;

TEST(ProjectGetters, ConvertLikeVarsAndFallBackOnlyForNothing)
{
    // 1e999 is beyond a double and the table expects DBL_MAX for it, so the value has to be held
    // finite on its way from text to getter. The nines of longText differ from 1e23 by less than a
    // double can show at that size, which the small margin of EXPECT_DOUBLE_EQ allows for.
    const juce::var o = parse(R"({"n": null, "digits": "42", "frac": 2.9, "neg": -2.9, "t": true, "f": false,
        "s": "abc", "arr": [1], "obj": {}, "big": 1e300, "huge": 1e999, "long": 123456789012345,
        "longText": "99999999999999999999999", "one": 1, "zero": 0})");
    struct Case {
        const char* key;
        // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A value past int, such
        // as 123456789012345, stops at INT_MAX instead of wrapping.
        int i;
        double d;
        // The fallback is true, so a false in this column shows that the member itself was
        // converted.
        bool b;
    };
    // Fallbacks: 7, 7.5, true.
    const Case cases[] = {
        {"missing", 7, 7.5, true},
        {"n", 7, 7.5, true},
        {"digits", 42, 42.0, true},
        {"frac", 2, 2.9, true},
        {"neg", -2, -2.9, true},
        {"t", 1, 1.0, true},
        {"f", 0, 0.0, false},
        {"s", 0, 0.0, false},
        {"arr", 0, 0.0, true}, // juce::var counts any object or array as true
        {"obj", 0, 0.0, true},
        {"big", INT_MAX, 1e300, true},
        {"huge", INT_MAX, DBL_MAX, true},
        {"long", INT_MAX, 123456789012345.0, true},
        {"longText", INT_MAX, 1e23, true},
        {"one", 1, 1.0, true},
        {"zero", 0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(getI(o, c.key, 7), c.i);
        EXPECT_DOUBLE_EQ(getD(o, c.key, 7.5), c.d);
        EXPECT_EQ(getB(o, c.key, true), c.b);
    }
    EXPECT_EQ(getF(o, "big", 1.0f), FLT_MAX) << "beyond float: the largest float, never infinity";
    EXPECT_EQ(getF(o, "frac", 1.0f), 2.9f);

    // A lookup in something that is no object falls back.
    for (const char* text : {"[1, 2]", "5", "\"x\""}) {
        const juce::var v = juce::JSON::fromString(text);
        // The name "0" must not act as an index: picking the first element of [1, 2] would give 1,
        // not the fallback -4.
        EXPECT_EQ(getI(v, "0", -4), -4) << text;
        EXPECT_EQ(getF(v, "x", 0.5f), 0.5f) << text;
    }
    EXPECT_EQ(getI(juce::var(), "x", 3), 3);
}

TEST(ProjectRack, WritesSixSlotsOnlyWhenOneHoldsAnEffect)
{
    FxRack rack {};
    EXPECT_TRUE(rackVar(rack).isVoid()) << "six empty slots write nothing";

    rack[3] = {static_cast<int>(fx::Effect::phaser), true, {0.5f, 0.25f}}; // on, not bypassed
    const juce::var v = rackVar(rack);
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(keysOf(v[i]), (Strings {"kind", "bypass", "p"}));
        EXPECT_EQ(v[i]["kind"].toString(), i == 3 ? "PHASER" : "") << i;
        // The text stores the opposite of the slot's on flag, and empty slots are expected to
        // write false here as well.
        EXPECT_FALSE(static_cast<bool>(v[i]["bypass"])) << i;
        EXPECT_EQ(v[i]["p"].size(), 8);
    }

    // A kind the program does not know counts as an effect when writing, and reads back empty.
    FxRack odd {};
    odd[0].kind = 9;
    odd[0].params[0] = 3.0f;
    const juce::var written = rackVar(odd);
    ASSERT_TRUE(written.isArray());
    EXPECT_EQ(written[0]["kind"].toString(), "");
    FxRack back {};
    readRack(written, back);
    EXPECT_EQ(back[0].kind, 0);
}

TEST(ProjectRack, ReadsKindsByExactNameWithDefaultsUnderTheGivenParameters)
{
    const auto tune = fx::paramsFor(fx::Effect::tune);
    const auto comp = fx::paramsFor(fx::Effect::comp);
    // comp[1] and comp[3] are read below, so a shorter table has to end the test here.
    ASSERT_GE(comp.size(), 4u);

    FxRack rack {};
    // Entry i belongs to slot i, and a bad entry keeps its place instead of moving later ones up:
    // "COMP" lands in slot 2 although "comp" before it is not recognised. A known effect starts
    // from its defaults, and "p" then replaces the positions that hold a number.
    readRack(parse(R"([
        {"kind": "TUNE"},
        {"kind": "comp", "bypass": true},
        {"kind": "COMP", "bypass": true, "p": [0.5, "x", 99999, true]},
        {"kind": "NOPE", "p": [1, 2, 3]},
        5
    ])"),
        rack);

    EXPECT_EQ(rack[0].kind, static_cast<int>(fx::Effect::tune));
    EXPECT_TRUE(rack[0].on);
    for (std::size_t k = 0; k < tune.size() && k < 8; ++k)
        EXPECT_EQ(rack[0].params[k], tune[k].def) << k;

    EXPECT_EQ(rack[1].kind, 0) << "names are matched with their letter case";
    EXPECT_TRUE(rack[1] == Player::FxSlot {});

    EXPECT_EQ(rack[2].kind, static_cast<int>(fx::Effect::comp));
    EXPECT_FALSE(rack[2].on) << "bypassed";
    EXPECT_EQ(rack[2].params[0], 0.5f);
    EXPECT_EQ(rack[2].params[1], comp[1].def) << "a text item leaves the default";
    EXPECT_EQ(rack[2].params[2], 99999.0f) << "no range is applied";
    EXPECT_EQ(rack[2].params[3], comp[3].def) << "a boolean item leaves the default";

    EXPECT_EQ(rack[3].kind, 0);
    EXPECT_EQ(rack[3].params[2], 3.0f) << "an unknown kind is an empty slot that still takes its numbers";
    EXPECT_TRUE(rack[4] == Player::FxSlot {});

    struct Case {
        const char* fx;
        int filled;
    };
    // Of eight entries the first six fill the rack, two entries leave slots 2 to 5 empty, and a
    // lone object, being no array, fills none.
    for (const Case& c : {Case {R"([{"kind":"EQ8"},{"kind":"EQ8"},{"kind":"EQ8"},{"kind":"EQ8"},
                                    {"kind":"EQ8"},{"kind":"EQ8"},{"kind":"EQ8"},{"kind":"EQ8"}])",
                              6},
             Case {R"([{"kind":"EQ8"},{"kind":"EQ8"}])", 2}, Case {R"({"kind":"EQ8"})", 0}}) {
        FxRack r {};
        readRack(parse(c.fx), r);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r[static_cast<std::size_t>(i)].kind != 0, i < c.filled) << c.fx << " slot " << i;
    }
}

TEST(ProjectDegreePart, WritesEveryNoteAndReadsWithinRanges)
{
    harmony::DegreePart empty;
    const juce::var e = rolesVar(empty);
    EXPECT_EQ(keysOf(e), (Strings {"beats", "clean", "notes"}));
    EXPECT_EQ(e["notes"].size(), 0);

    const harmony::DegreePart rich = jorv::test::project::richRoles(1);
    // The hand position is optional: the empty part above has none and writes no "hand" key.
    EXPECT_EQ(keysOf(rolesVar(rich)), (Strings {"beats", "clean", "hand", "notes"}));
    EXPECT_TRUE(rolesFromVar(parse(juce::JSON::toString(rolesVar(rich)).toStdString())) == rich);

    // A note is an array of at least eight items: start, length, velocity, kind, value, octave,
    // accidental, written. The first entry's ninth item is ignored, the second has seven items and
    // is dropped, and kinds 9 and -1 drop the next two. The fifth is kept with its numbers held at
    // the ends, so it becomes notes[1].
    const harmony::DegreePart read = rolesFromVar(parse(R"({"beats": 9000, "hand": 99, "notes": [
        [1, 2, 0.5, 0, 1, 0, 0, 0, "extra"],
        [1, 2, 0.5, 0, 1, 0, 0],
        [1, 2, 0.5, 9, 1, 0, 0, 0],
        [1, 2, 0.5, -1, 1, 0, 0, 0],
        [-5, 5000, 3, "8", 60, -7, -12, 4],
        {"start": 1},
        7
    ]})"));
    EXPECT_EQ(read.length, 4096.0);
    // The text has no "clean" key, so true is the default.
    EXPECT_TRUE(read.clean);
    EXPECT_EQ(read.hand, 48);
    ASSERT_EQ(read.notes.size(), 2u) << "short notes, kinds outside 0-8 and non-arrays are dropped";
    const harmony::DegreeNote& n = read.notes[1];
    EXPECT_EQ(n.start, 0.0);
    EXPECT_EQ(n.length, 4096.0);
    EXPECT_EQ(n.velocity, 1.0f);
    EXPECT_EQ(n.kind, harmony::DegreeKind::passing) << "a numeric text reads as its number";
    EXPECT_EQ(n.value, 48);
    EXPECT_EQ(n.octave, -4);
    EXPECT_EQ(n.accidental, -1);
    EXPECT_TRUE(n.written);

    EXPECT_EQ(rolesFromVar(parse(R"({"hand": null})")).hand, 0) << "the key alone gives a hand position";
    EXPECT_FALSE(rolesFromVar(parse(R"({"beats": 2})")).hand.has_value());
    EXPECT_TRUE(rolesFromVar(juce::var(3)) == harmony::DegreePart {});
}

TEST(ProjectChordTrack, RoundTripsAndReadsWithinRanges)
{
    const harmony::ChordTrack rich = jorv::test::project::richTrack(5);
    const juce::var v = trackVar(rich);
    EXPECT_EQ(keysOf(v), (Strings {"beats", "key", "spans"}));
    EXPECT_EQ(keysOf(v["key"]), (Strings {"tonic", "minor", "confidence", "source"}));
    EXPECT_EQ(keysOf(v["spans"][0]), (Strings {"start", "beats", "root", "q"})) << "no bass of its own";
    EXPECT_EQ(keysOf(v["spans"][1]), (Strings {"start", "beats", "root", "q", "bass"}));
    EXPECT_TRUE(trackFromVar(parse(juce::JSON::toString(v).toStdString())) == rich);

    const harmony::ChordTrack noKey = trackFromVar(parse(R"({"beats": 8, "spans": [1, {"root": 15}, "x", {}]})"));
    EXPECT_EQ(noKey.key.tonic, -1);
    EXPECT_EQ(noKey.key.minor, 1);
    ASSERT_EQ(noKey.spans.size(), 2u) << "elements that are no objects are skipped";
    EXPECT_EQ(noKey.spans[0].root, -1);
    EXPECT_EQ(noKey.spans[1].length, 4.0) << "a span without beats is 4 beats long";

    // Pitches and amounts are treated differently: a tonic of 12 is outside 0 to 11 and becomes
    // -1, not 11, while a confidence of 1.7 is held at 1 and a source of 9 at 3. The root of 15
    // above and the bass of 12 below become -1 in the same way.
    const harmony::ChordTrack clamped
        = trackFromVar(parse(R"({"key": {"tonic": 12, "minor": false, "confidence": 1.7, "source": 9}})"));
    EXPECT_EQ(clamped.key.tonic, -1);
    EXPECT_EQ(clamped.key.minor, 0);
    EXPECT_EQ(clamped.key.confidence, 1.0f);
    EXPECT_EQ(clamped.key.source, 3);

    const harmony::ChordSpan span
        = spanFromVar(parse(R"({"start": -3, "beats": 1e9, "root": 4, "q": "dim", "bass": 12})"));
    EXPECT_EQ(span.start, 0.0);
    EXPECT_EQ(span.length, 4096.0);
    EXPECT_EQ(span.root, 4);
    EXPECT_EQ(span.quality, "dim");
    EXPECT_EQ(span.bass, -1);
    EXPECT_TRUE(spanFromVar(juce::var("x")) == (harmony::ChordSpan {0.0, 4.0, -1, "", -1}));
}

} // namespace
