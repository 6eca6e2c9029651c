/*
 * Pins the JSON form of a SessionData in both directions: the keys sessionVar writes and their
 * order, and what sessionFromVar makes of absent, mistyped, out-of-range or newer input. Write
 * tests fill a session and inspect the resulting var; read tests pass small JSON literals through
 * sessionJsonRead and inspect the session. Bad input rarely refuses a project: numbers are clamped
 * or replaced by a "none" value, and list entries of the wrong type are dropped. Since entries
 * drop out before indexes are checked, many expected values count the entries kept, not those in
 * the text.
 */
#include "ProjectFixtures.h"

namespace {

using namespace jorv;
using namespace jorv::ui::projectjson;
using jorv::test::project::expectSameSession;
using jorv::test::project::hasKey;
using jorv::test::project::keysOf;
using jorv::test::project::parse;
using jorv::test::project::richSession;
using jorv::test::project::richTrack;
using Strings = std::vector<std::string>;

// For input that must be accepted. A refusal is recorded with its text and error but doesn't stop
// the test, because an ASSERT can't be used in a function that returns a value; the caller then
// gets the session as the reader left it.
SessionData sessionJsonRead(const std::string& text)
{
    SessionData s;
    juce::String error;
    EXPECT_TRUE(sessionFromVar(parse(text), s, error)) << text << ": " << error;
    return s;
}

TEST(SessionJson, ADefaultSessionWritesItsKeysInOrder)
{
    const Strings expected = {"version", "bpm", "root", "writtenRoot", "minor", "mode", "masterVolume", "filterPos",
        "filterRes", "delayTimeNorm", "delaySync", "delayFeel", "delayFeedback", "delayPingPong", "delayReturn",
        "delayDrive", "delayWow", "delayColour", "reverbSize", "reverbDecay", "reverbDamp", "reverbReturn",
        "reverbPreDelayMs", "reverbWidth", "reverbColour", "sidechainOn", "scThresholdDb", "scRatio", "scAttackMs",
        "scReleaseMs", "clipOn", "clipDriveDb", "clipCeilingDb", "clipSoft", "compOn", "compThresholdDb", "compRatio",
        "compAttackMs", "compReleaseMs", "compMakeupDb", "compMix", "limitOn", "limitCeilingDb", "limitReleaseMs",
        "players"};
    const juce::var v = sessionVar(SessionData {}, true);
    EXPECT_EQ(keysOf(v), expected);
    EXPECT_EQ(keysOf(v["delayColour"]), (Strings {"hpHz", "lpHz", "bell1Hz", "bell1Db", "bell2Hz", "bell2Db"}));
    EXPECT_EQ(v["players"].size(), 0);

    // Neither limitGainDb nor keyAuto is in the default list above: they are written once they
    // differ from the default, and each has a fixed place among its neighbours.
    SessionData s;
    s.limitGainDb = 3.0f;
    s.keyAuto = true;
    const Strings keys = keysOf(sessionVar(s, true));
    // A missing key gives keys.size(), so it fails the neighbour comparisons below instead of
    // reading out of bounds.
    const auto at = [&keys](const char* k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    EXPECT_EQ(at("limitGainDb"), at("limitCeilingDb") + 1);
    EXPECT_EQ(at("limitReleaseMs"), at("limitGainDb") + 1);
    EXPECT_EQ(at("keyAuto"), at("mode") + 1);
    EXPECT_TRUE(static_cast<bool>(sessionVar(s, true)["keyAuto"]));
}

TEST(SessionJson, RichSessionRoundTripsThroughText)
{
    const SessionData s = richSession();
    // Going through text, not just the var, puts number formatting and parsing under test too.
    const juce::String text = juce::JSON::toString(sessionVar(s, true));
    SessionData back;
    juce::String error;
    ASSERT_TRUE(sessionFromVar(juce::JSON::parse(text), back, error)) << error;
    expectSameSession(s, back);
    // Writing the session again must give identical text, which also catches changes in key order
    // or in which optional keys appear.
    EXPECT_EQ(juce::JSON::toString(sessionVar(back, true)), text);
}

TEST(SessionJson, VersionRule)
{
    // The target starts out filled so that a partial read would show: a refusal must leave it
    // whole. The bpm in the input gives a reader that checks the version too late something to
    // overwrite.
    SessionData kept = richSession();
    juce::String error = "untouched";
    EXPECT_FALSE(sessionFromVar(parse(R"({"version": 2, "bpm": 90})"), kept, error));
    EXPECT_EQ(error, "this project was saved by a newer version of Jorv Studio");
    expectSameSession(kept, richSession());

    struct Case {
        const char* json;
        int version;
    };
    // Any version up to 1 is accepted, even a negative one, and a missing version reads as 0.
    for (const Case& c : {Case {R"({"version": 1})", 1}, Case {R"({"version": 0})", 0}, Case {R"({"version": -3})", -3},
             Case {"{}", 0}}) {
        SessionData s;
        juce::String e = "kept";
        ASSERT_TRUE(sessionFromVar(parse(c.json), s, e)) << c.json;
        EXPECT_EQ(s.version, c.version) << c.json;
        EXPECT_EQ(e, "kept") << "the error is written only on refusal";
    }
    EXPECT_EQ(static_cast<int>(sessionVar(sessionJsonRead("{}"), true)["version"]), 0) << "the number read is kept";
}

TEST(SessionJson, ReaderDefaultsAndLimits)
{
    const SessionData empty = sessionJsonRead("{}");
    EXPECT_EQ(empty.mode, 1) << "no minor flag: major";
    EXPECT_TRUE(empty.players.empty());
    EXPECT_FALSE(empty.bandGroove.has_value());
    EXPECT_EQ(empty.bpm, 124.0);

    // The minor flag alone picks mode 0, but an explicit mode wins over it: minor with mode 4
    // stays 4.
    EXPECT_EQ(sessionJsonRead(R"({"minor": true})").mode, 0);
    const SessionData moody = sessionJsonRead(R"({"minor": true, "mode": 4})");
    EXPECT_EQ(moody.mode, 4);
    EXPECT_TRUE(moody.minor);

    struct Case {
        const char* json;
        float gain;
    };
    // The gain is clamped to 0..12, so 20 gives 12 and -4 gives 0. 1e999 is too large for a double
    // and must still end at the upper limit.
    for (const Case& c : {Case {R"({"limitGainDb": 20})", 12.0f}, Case {R"({"limitGainDb": -4})", 0.0f},
             Case {"{}", 0.0f}, Case {R"({"limitGainDb": 1e999})", 12.0f}})
        EXPECT_EQ(sessionJsonRead(c.json).limitGainDb, c.gain) << c.json;

    EXPECT_EQ(sessionJsonRead(R"({"bpm": 0})").bpm, 0.0) << "no range for the tempo";
    EXPECT_EQ(sessionJsonRead(R"({"bpm": 1000})").bpm, 1000.0);

    // A number in place of the colour object leaves all its defaults; an object with one key
    // changes just that field.
    const SessionData colour = sessionJsonRead(R"({"delayColour": 5, "reverbColour": {"hpHz": 80}})");
    EXPECT_TRUE(dsp::sameValues(colour.delayColour, dsp::ColourEqParams {}));
    dsp::ColourEqParams expected;
    expected.hpHz = 80.0f;
    EXPECT_TRUE(dsp::sameValues(colour.reverbColour, expected));

    // An object with numeric keys doesn't pass for a player array.
    EXPECT_TRUE(sessionJsonRead(R"({"players": {"0": {}}})").players.empty());
    std::string many = R"({"players": [)";
    // The count must stay above kPlayerSlots, or the cut isn't exercised.
    for (int i = 0; i < 40; ++i)
        many += i == 0 ? "{}" : ", {}";
    many += "]}";
    EXPECT_EQ(sessionJsonRead(many).players.size(), static_cast<std::size_t>(SessionData::kPlayerSlots))
        << "players past the last slot are not read";
}

TEST(SessionJson, MasterRecordIsWrittenOnlyWhenSomethingIsSet)
{
    EXPECT_FALSE(hasKey(sessionVar(SessionData {}, true), "master"));
    using Set = void (*)(SessionData&);
    // Each setter touches one field, so each must bring out the record by itself. Slot 0 counts as
    // set, since "none" is -1.
    const Set setters[] = {
        [](SessionData& s) { s.master.slot = 0; },
        [](SessionData& s) { s.master.corrections.push_back({}); },
        [](SessionData& s) { s.master.heardFrom = "x"; },
        [](SessionData& s) { s.master.anchor = 1; },
        [](SessionData& s) { s.master.written = richTrack(1); },
    };
    for (Set set : setters) {
        SessionData s;
        set(s);
        const juce::var v = sessionVar(s, true);
        ASSERT_TRUE(hasKey(v, "master"));
        EXPECT_EQ(keysOf(v["master"])[0], "slot");
        // The setters that leave the slot alone still get it written, as an explicit -1.
        if (s.master.slot < 0)
            EXPECT_EQ(static_cast<int>(v["master"]["slot"]), -1);
    }

    struct Case {
        const char* json;
        int slot;
    };
    // A slot outside 0..23 becomes -1 and is not clamped: 24 doesn't turn into 23.
    for (const Case& c : {Case {R"({"master": {"slot": 24}})", -1}, Case {R"({"master": {"slot": -5}})", -1},
             Case {R"({"master": {"slot": 23}})", 23}, Case {R"({"master": 5})", -1}})
        EXPECT_EQ(sessionJsonRead(c.json).master.slot, c.slot) << c.json;

    // Spans are clamped to 0..4096. The bare 3 is dropped, so the third entry in the text ends up
    // at index 1.
    const SessionData fixes
        = sessionJsonRead(R"({"master": {"corrections": [{"span": 5000}, 3, {"span": -2, "chord": {"root": 2}}]}})");
    ASSERT_EQ(fixes.master.corrections.size(), 2u);
    EXPECT_EQ(fixes.master.corrections[0].span, 4096);
    EXPECT_EQ(fixes.master.corrections[1].span, 0);
    EXPECT_EQ(fixes.master.corrections[1].chord.root, 2);
}

TEST(SessionJson, OldMasterTrackBecomesAProgressionUnlessOneIsSaved)
{
    const std::string track = R"({"spans": [{"root": 1}, {"start": 4, "root": 5}]})";
    // A track under master with no mcp record is turned into a progression holding one choice,
    // already chosen. Its source follows from the anchor without being a plain copy: anchor 1
    // gives 1, anchor 4 gives 2.
    const SessionData poly = sessionJsonRead(R"({"master": {"anchor": 1, "track": )" + track + "}}");
    EXPECT_EQ(poly.mcp.source, 1);
    ASSERT_EQ(poly.mcp.options.size(), 1u);
    const harmony::McpChoice& saved = poly.mcp.options[0];
    EXPECT_EQ(saved.id, "saved");
    EXPECT_EQ(saved.name, "SAVED");
    EXPECT_EQ(saved.fit, 1.0f);
    EXPECT_EQ(saved.why, "the project's chords before the MCP");
    EXPECT_EQ(saved.track.spans.size(), 2u);
    EXPECT_TRUE(poly.mcp.track == saved.track);
    EXPECT_EQ(poly.mcp.chosen, 0);
    EXPECT_TRUE(poly.mcp.loopPick.empty());

    EXPECT_EQ(sessionJsonRead(R"({"master": {"anchor": 4, "track": )" + track + "}}").mcp.source, 2);
    const SessionData both
        = sessionJsonRead(R"({"master": {"anchor": 1, "track": )" + track + R"(}, "mcp": {"source": 3}})");
    EXPECT_EQ(both.mcp.source, 3);
    EXPECT_TRUE(both.mcp.options.empty()) << "a saved progression replaces the upgrade whole";
}

TEST(SessionJson, ProgressionLimitsAndPickLists)
{
    EXPECT_FALSE(hasKey(sessionVar(SessionData {}, true), "mcp"));

    std::string twenty = R"({"mcp": {"options": [)";
    for (int i = 0; i < 20; ++i)
        twenty += (i == 0 ? "" : ",") + std::string(R"({"id": "c)") + std::to_string(i) + R"("})";
    twenty += "], \"chosen\": 30}}";
    // The options are cut to 16 first and chosen is clamped to what remains, so 30 becomes 15.
    const SessionData many = sessionJsonRead(twenty);
    ASSERT_EQ(many.mcp.options.size(), 16u);
    EXPECT_EQ(many.mcp.options[15].id, "c15");
    EXPECT_EQ(many.mcp.chosen, 15);

    struct Case {
        const char* chosen;
        int expected;
    };
    // The bare 4 in the options is dropped, leaving indexes 0 to 2. Chosen 7 therefore becomes 2,
    // which is the entry with root 9.
    for (const Case& c : {Case {"7", 2}, Case {"-1", 0}, Case {"1", 1}}) {
        const SessionData s = sessionJsonRead(std::string(R"({"mcp": {"options": [{"track": {"spans": [{"root": 0}]}},
            {"track": {"spans": [{"root": 7}]}}, 4, {"track": {"spans": [{"root": 9}]}}], "chosen": )")
            + c.chosen + "}}");
        ASSERT_EQ(s.mcp.options.size(), 3u) << "the number is skipped";
        EXPECT_EQ(s.mcp.chosen, c.expected) << c.chosen;
        ASSERT_EQ(s.mcp.track.spans.size(), 1u) << "without a track of its own it takes the chosen one's";
        // The track must come from the index after clamping, not from the number in the text.
        EXPECT_EQ(s.mcp.track.spans[0].root, s.mcp.options[static_cast<std::size_t>(c.expected)].track.spans[0].root);
    }
    EXPECT_EQ(sessionJsonRead(R"({"mcp": {"chosen": 3}})").mcp.chosen, 0) << "no choices: 0";

    SessionData why;
    why.mcp.options.push_back({"a", "A", {}, 0.5f, ""});
    // An empty why is left out of the written choice.
    EXPECT_EQ(keysOf(sessionVar(why, true)["mcp"]["options"][0]), (Strings {"id", "name", "fit", "track"}));

    // Picks are sparse in the text but indexed by player in memory: player 5 makes a list of six
    // with blanks before it. Players 24 and -1 are dropped, and so is the pick without a player,
    // which would otherwise put "y" at index 0.
    const SessionData picks = sessionJsonRead(R"({"mcp": {"loopPick": [
        [{"player": 5, "path": "/a.wav", "pitch": 2}, {"player": 24, "path": "x"}, {"player": -1}, {"path": "y"}],
        7]}})");
    ASSERT_EQ(picks.mcp.loopPick.size(), 2u);
    ASSERT_EQ(picks.mcp.loopPick[0].size(), 6u);
    EXPECT_EQ(picks.mcp.loopPick[0][5].path, "/a.wav");
    EXPECT_EQ(picks.mcp.loopPick[0][5].pitch, 2.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(picks.mcp.loopPick[0][static_cast<std::size_t>(i)].path.empty());
    // The 7 isn't a list, yet it leaves an empty one behind, so later lists keep their index.
    EXPECT_TRUE(picks.mcp.loopPick[1].empty());

    const juce::var back = sessionVar(picks, true)["mcp"]["loopPick"];
    ASSERT_EQ(back.size(), 2);
    // The five blank entries are not written back, so the sparse form returns.
    ASSERT_EQ(back[0].size(), 1);
    EXPECT_EQ(static_cast<int>(back[0][0]["player"]), 5);
    EXPECT_EQ(keysOf(back[0][0]), (Strings {"player", "path", "pitch"}));
    EXPECT_EQ(back[1].size(), 0) << "an empty pick list keeps its place";
}

TEST(SessionJson, SongOptions)
{
    // Written: state 2 only with a snapshot; the snapshot never carries options.
    SessionData s;
    // Claims state 2 but has no session, so it must be written as state 0 and lose its cells.
    SessionData::Option noSnapshot;
    noSnapshot.state = 2;
    noSnapshot.cells.push_back({});
    SessionData::Option built;
    built.state = 2;
    // The snapshot gets an option of its own to prove that the writer strips it.
    SessionData inner;
    inner.options.slots.push_back({});
    built.session = std::make_shared<const SessionData>(inner);
    s.options.slots = {noSnapshot, built};
    const juce::var slots = sessionVar(s, true)["options"]["slots"];
    EXPECT_EQ(static_cast<int>(slots[0]["state"]), 0);
    EXPECT_FALSE(hasKey(slots[0], "session"));
    EXPECT_FALSE(hasKey(slots[0], "cells"));
    EXPECT_EQ(static_cast<int>(slots[1]["state"]), 2);
    EXPECT_FALSE(hasKey(slots[1]["session"], "options"));
    EXPECT_FALSE(hasKey(slots[1], "cells")) << "a built option without cell parts";

    const SessionData read = sessionJsonRead(R"({"options": {"current": 15, "slots": [
        {"state": 2, "cells": [{"kind": 1}]},
        {"session": {"version": 2}, "cells": [{"kind": 1}]},
        {"leader": 40, "calls": 150, "anchor": 9, "session": {"bpm": 99, "options": {"slots": [{}]}},
         "cells": [{"kind": 5, "col": -9, "player": 30, "p": {"mode": 2}}, 3]},
        {"leader": -7}, 8
    ]}})");
    // The bare 8 is dropped, leaving four slots, and current 15 is clamped to the last of them, 3.
    ASSERT_EQ(read.options.slots.size(), 4u);
    EXPECT_EQ(read.options.current, 3);
    const SessionData::Option& stateOnly = read.options.slots[0];
    EXPECT_EQ(stateOnly.state, 0);
    EXPECT_EQ(stateOnly.session, nullptr);
    EXPECT_TRUE(stateOnly.cells.empty()) << "cells are read only with a snapshot";
    EXPECT_EQ(read.options.slots[1].state, 0) << "a newer snapshot leaves the option unbuilt";
    EXPECT_TRUE(read.options.slots[1].cells.empty());
    const SessionData::Option& good = read.options.slots[2];
    // The text gives this slot no state: a snapshot that reads successfully is what makes it 2.
    EXPECT_EQ(good.state, 2);
    ASSERT_NE(good.session, nullptr);
    EXPECT_EQ(good.session->bpm, 99.0);
    EXPECT_TRUE(good.session->options.slots.empty()) << "options never nest";
    // Clamped from 40; likewise calls go from 150 to 99, anchor from 9 to 5, and in the cell below
    // kind from 5 to 2 and player from 30 to 23. The cell's col has no lower limit at -9.
    EXPECT_EQ(good.leader, 23);
    EXPECT_EQ(good.calls, 99);
    EXPECT_EQ(good.anchor, 5);
    ASSERT_EQ(good.cells.size(), 1u);
    EXPECT_EQ(good.cells[0].kind, 2);
    EXPECT_EQ(good.cells[0].col, -9);
    EXPECT_EQ(good.cells[0].player, 23);
    EXPECT_EQ(good.cells[0].p.playMode, 2);
    // Here the lower limit is -1, so -7 becomes "none", unlike the spans and chosen indexes that
    // stop at 0.
    EXPECT_EQ(read.options.slots[3].leader, -1);

    std::string twelve = R"({"options": {"slots": [)";
    for (int i = 0; i < 12; ++i)
        twelve += i == 0 ? "{}" : ", {}";
    twelve += "]}}";
    // Slots past the tenth are not read.
    EXPECT_EQ(sessionJsonRead(twelve).options.slots.size(), 10u);
    // An array where the options object belongs gives no slots, even though it has an entry.
    EXPECT_EQ(sessionJsonRead(R"({"options": [1]})").options.slots.size(), 0u);
}

} // namespace
