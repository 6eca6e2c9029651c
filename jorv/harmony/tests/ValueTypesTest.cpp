/*
 * Pins down the plain value types of the harmony code: what a default-constructed value holds,
 * that equality sees changes in nested fields, and that copies share no state. Absence is
 * expressed in two ways, as -1 for a root, bass or tonic and as an empty optional for things such
 * as a key or a meter, and the tests fix which one applies where. A changed default or a field
 * left out of a comparison shows up here first.
 */
#include "jorv/harmony/ArpShape.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/McpChoice.h"
#include "jorv/harmony/SampleMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace jorv::harmony;

TEST(HarmonyValues, DefaultsAreTheEmptyValuesTheSessionStartsFrom)
{
    const ChordTrack track;
    EXPECT_EQ(track.length, 0.0);
    EXPECT_TRUE(track.spans.empty());
    EXPECT_EQ(track.key.tonic, -1);
    EXPECT_EQ(track.key.minor, 1) << "a new key estimate has its minor flag set";
    EXPECT_EQ(track.key.confidence, 0.0f);
    EXPECT_EQ(track.key.source, 0);

    const ChordSpan span;
    EXPECT_EQ(span.root, -1) << "a default span is no chord";
    EXPECT_EQ(span.bass, -1);

    const DegreePart part;
    EXPECT_TRUE(part.notes.empty());
    EXPECT_EQ(part.length, 0.0);
    EXPECT_TRUE(part.clean);
    EXPECT_FALSE(part.hand.has_value());

    const McpChoice choice;
    EXPECT_TRUE(choice.id.empty() && choice.name.empty() && choice.why.empty());
    EXPECT_EQ(choice.fit, 0.0f);
    EXPECT_EQ(choice.track, ChordTrack {});

    const arp::Shape shape;
    EXPECT_EQ(shape.rate, 1);
    EXPECT_EQ(shape.order, 0);
    EXPECT_EQ(shape.stepCount, 0);
    EXPECT_EQ(shape.octaves, 1);
    EXPECT_FLOAT_EQ(shape.gate, 0.5f);
    EXPECT_FLOAT_EQ(shape.colour, 0.0f);
    EXPECT_FLOAT_EQ(shape.passing, 0.25f);
    EXPECT_FALSE(shape.broken);
    EXPECT_EQ(shape.bars, 1);
    EXPECT_EQ(shape.seed, 0u);
}

TEST(HarmonyValues, EqualityNoticesEveryNestedField)
{
    McpChoice base;
    base.id = "pop-1";
    base.track.length = 16;
    base.track.spans.push_back({0, 4, 9, "m", -1});

    // Each entry alters one field, from the top level down to a span inside the track. A field
    // added to one of these types needs its own entry, or nothing here notices when equality skips
    // it.
    const std::vector<std::function<void(McpChoice&)>> changes = {
        [](McpChoice& c) { c.id = "pop-2"; },
        [](McpChoice& c) { c.name = "x"; },
        [](McpChoice& c) { c.fit = 0.5f; },
        [](McpChoice& c) { c.why = "y"; },
        [](McpChoice& c) { c.track.length = 8; },
        [](McpChoice& c) { c.track.key.minor = 0; },
        [](McpChoice& c) { c.track.key.source = 3; },
        [](McpChoice& c) { c.track.spans[0].quality = "M"; },
        [](McpChoice& c) { c.track.spans[0].bass = 4; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy for each pass keeps the changes from piling up; otherwise the first one
        // would hide a field that equality ignores.
        McpChoice changed = base;
        EXPECT_EQ(changed, base);
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }

    DegreePart a;
    a.notes.push_back({0.0, 0.5, 0.9f, DegreeKind::chordTone, 2, 0, 0, true});
    DegreePart b = a;
    EXPECT_EQ(a, b);
    // Going from no value to a value must count as a difference too.
    b.hand = -5;
    EXPECT_NE(a, b);
    // Resetting b leaves the accidental as the only difference for the next check.
    b = a;
    b.notes[0].accidental = 1;
    EXPECT_NE(a, b);

    arp::Shape s;
    arp::Shape t = s;
    // stepCount is still 0, so equality has to compare step slots that are not in use as well.
    t.steps[15] = -1;
    EXPECT_NE(s, t);
}

TEST(HarmonyValues, ASampleMapStartsEmptyWithNoChordsAndNoKey)
{
    const SampleMap map;
    EXPECT_EQ(map.ear, Ear::none);
    EXPECT_FALSE(map.key.has_value());
    EXPECT_FALSE(map.meter.has_value()) << "an absent meter means 4/4";
    EXPECT_FALSE(map.chord.has_value());
    EXPECT_FALSE(map.tempo.whole.has_value());
    EXPECT_FALSE(map.tempo.barsInMeter.has_value());
    const MapBar bar;
    EXPECT_EQ(bar.bar, 1);
    EXPECT_EQ(bar.chord, "N.C.");
    EXPECT_EQ(bar.root, -1);
    EXPECT_EQ(bar.bass, -1);
    const MapBeat beat;
    EXPECT_EQ(beat.chord, "N.C.");
    EXPECT_EQ(beat.root, -1);
    EXPECT_FALSE(beat.rootP.has_value());
    EXPECT_EQ(KeyChoice {}.pc, -1);
    EXPECT_EQ(KeyAnswer {}.tonic, -1);
    EXPECT_EQ(CalcNote {}.fate, 0);

    // Copies are deep and a moved-from map stays usable.
    SampleMap a;
    a.bars.push_back(bar);
    a.key = KeyAnswer {};
    SampleMap b = a;
    b.bars[0].root = 4;
    EXPECT_EQ(a.bars[0].root, -1);
    // After the move b is only assigned to, never read, until it holds a's value again. c took
    // over the bar whose root was set to 4, which is why it differs from a.
    SampleMap c = std::move(b);
    b = a;
    EXPECT_EQ(b, a);
    EXPECT_NE(c, a);
}
