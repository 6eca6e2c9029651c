// Records and helpers shared by the project JSON tests: a session with every field away
// from its default, a deep comparison of two sessions, and small JSON helpers.
#pragma once

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "services/project/ProjectJson.h"
#include "services/project/SessionFile.h"
#include "tests/support/SessionFixtures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace jorv::test::project {

using Player = SessionData::Player;

// Text that is not valid JSON, or holds neither an object nor an array, gives a void var and no
// error.
inline juce::var parse(const std::string& text)
{
    return juce::JSON::parse(juce::String(text));
}

inline std::string write(const juce::var& v)
{
    return juce::JSON::toString(v, true).toStdString();
}

// A DynamicObject keeps its properties in the order they were set, so tests can check the order of
// keys as well as their presence. Anything but an object gives an empty list.
inline std::vector<std::string> keysOf(const juce::var& v)
{
    std::vector<std::string> keys;
    if (auto* obj = v.getDynamicObject())
        for (const auto& p : obj->getProperties())
            keys.push_back(p.name.toString().toStdString());
    return keys;
}

// A key whose value is null counts as present, which v[key] could not tell from a missing one; for
// anything but an object the answer is false.
inline bool hasKey(const juce::var& v, const char* key)
{
    auto* obj = v.getDynamicObject();
    return obj != nullptr && obj->hasProperty(key);
}

using test::richNotes;
using test::richPlayer;
using test::richRoles;
using test::richTrack;

// What the short form keeps of a player: the mixer-only fields go back to their defaults.
inline Player shortFormOf(Player p)
{
    // p is a copy, so the caller's player stays whole. The fields reset here have to match what
    // playerVar leaves out of its short form, or the round-trip tests fail.
    const Player d;
    p.pan = d.pan;
    p.mute = d.mute;
    p.solo = d.solo;
    p.cardView = d.cardView;
    p.deckLaunch = d.deckLaunch;
    p.deckLoop = d.deckLoop;
    p.deckJump = d.deckJump;
    p.keyLink = d.keyLink;
    p.keyMaster = d.keyMaster;
    p.fx = d.fx;
    return p;
}

// A snapshot session, as scenes and options keep them (only the short form's fields).
inline SessionData richSnapshot(int seed)
{
    // The seed makes snapshots differ: 9 gives 109 bpm, root 9 and players of modes 0, 1 and 2
    // with seeds 9, 10 and 11.
    SessionData s;
    s.bpm = 100.0 + seed;
    s.root = seed % 12;
    s.masterVolume = 0.5f;
    for (int i = 0; i < 3; ++i) {
        s.players.push_back(shortFormOf(richPlayer(i % 5, seed + i)));
    }
    return s;
}

// Every session field away from its default, players of every mode, a master record, a
// progression and song options (one built, one not). The band groove and the arpeggio
// shapes stay unset: the project file does not keep them yet.
inline SessionData richSession()
{
    SessionData s = richMaster();
    s.bpm = 128.25; // a tempo with a fraction
    // Slots 0 to 9 go through modes 0 to 4 twice, with a different seed each; later slots hold
    // default players, so rich and untouched ones stand side by side.
    for (int slot = 0; slot < SessionData::kPlayerSlots; ++slot)
        s.players.push_back(slot < 10 ? richPlayer(slot % 5, slot) : Player {});

    s.master.slot = 3;
    s.master.corrections.push_back({2, {8.0, 4.0, 5, "M", 9}});
    s.master.heardFrom = "audio";
    s.master.anchor = 4;
    s.master.written = richTrack(1);

    s.mcp.source = 3;
    s.mcp.options.push_back({"p1", "Pop", richTrack(2), 0.8f, "bright"});
    s.mcp.options.push_back({"p2", "Dark", richTrack(3), 0.4f, ""});
    s.mcp.chosen = 1;
    s.mcp.track = richTrack(3);
    // The rows differ in length (6 and 1) and the first row's pick sits behind five default
    // entries, so code that skips empty entries and shifts the positions is caught.
    s.mcp.loopPick.resize(2);
    s.mcp.loopPick[0].resize(6);
    s.mcp.loopPick[0][5] = {"/loops/a.wav", 2.0f};
    s.mcp.loopPick[1].resize(1);
    s.mcp.loopPick[1][0] = {"/loops/b.wav", -1.0f};

    SessionData::Option built;
    built.state = 2;
    built.anchor = 2;
    built.leader = 5;
    built.name = "Option A";
    built.why = "because";
    built.pickPath = "/loops/c.wav";
    built.calls = 3;
    Player part = richSnapshot(9).players[1];
    built.cells.push_back({1, 2, 7, part});
    // A session that has been read back lives at another address, so expectSameOptions compares
    // the contents and not the pointers. This snapshot has no options of its own, which ends the
    // recursion there.
    built.session = std::make_shared<const SessionData>(richSnapshot(4));
    SessionData::Option unbuilt;
    unbuilt.leader = 2;
    unbuilt.name = "Option B";
    s.options.slots = {built, unbuilt};
    s.options.current = 1;
    return s;
}

// A grid with names, cells, silent squares, variants, fills and song plans.
inline SceneGrid richGrid()
{
    SceneGrid g;
    g.rows = {"Verse", "", "Fills", "", "", ""};
    g.cols = {"A", "B", "", "", ""};
    g.enforceBounds();
    // c and f refer to cells inside the grid, so enforceBounds comes before them and nothing may
    // resize the cells while they are in use.
    SceneCell& c = *g.cellAt(0, 1);
    c.occupied = true;
    c.name = "Drop";
    c.number = 4;
    c.session = richSnapshot(1);
    c.running[0] = true;
    c.running[23] = true;
    // Entry 23 is both running and silent, entry 0 only running, so mixing up the two arrays
    // shows.
    c.silent[23] = true;
    c.knobs = true;
    c.variant.notes[2] = richNotes(3);
    c.variant.roles[2] = richRoles(2);
    c.fills.notes[5] = richNotes(5);
    SceneCell& f = *g.cellAt(2, 0);
    f.occupied = true;
    f.fill = true;
    f.number = 9;
    f.session = richSnapshot(2);
    f.running[1] = true;
    g.songs[0].steps = {{1, 8, 2, false}, {1, 4, -1, true}};
    // One above the highest number given out here, which is 9.
    g.nextNumber = 10;
    return g;
}

// Declared ahead because sessions and options compare each other recursively. The default argument
// can stand only here, not again at the definition.
inline void expectSameSession(const SessionData& a, const SessionData& b, const std::string& where = "session");

inline void expectSameOptions(const SessionData::Options& a, const SessionData::Options& b, const std::string& where)
{
    EXPECT_EQ(a.current, b.current) << where;
    // A failed ASSERT leaves just this function and the caller goes on; it keeps the index into b
    // in range below.
    ASSERT_EQ(a.slots.size(), b.slots.size()) << where;
    for (std::size_t i = 0; i < a.slots.size(); ++i) {
        const SessionData::Option& x = a.slots[i];
        const SessionData::Option& y = b.slots[i];
        const std::string at = where + ".options[" + std::to_string(i) + "]";
        EXPECT_EQ(x.state, y.state) << at;
        EXPECT_EQ(x.anchor, y.anchor) << at;
        EXPECT_EQ(x.leader, y.leader) << at;
        EXPECT_EQ(x.name, y.name) << at;
        EXPECT_EQ(x.why, y.why) << at;
        EXPECT_EQ(x.pickPath, y.pickPath) << at;
        EXPECT_EQ(x.calls, y.calls) << at;
        EXPECT_TRUE(x.cells == y.cells) << at;
        // Both must be null or both set; without this stop the comparison below could dereference
        // a null y.session.
        ASSERT_EQ(x.session == nullptr, y.session == nullptr) << at;
        if (x.session != nullptr)
            expectSameSession(*x.session, *y.session, at + ".session");
    }
}

// Goes field by field so that a failure names the field, and compares numbers exactly, with no
// tolerance. Options come last and may call back here with a longer path, such as
// session.options[0].session.players[1].
inline void expectSameSession(const SessionData& a, const SessionData& b, const std::string& where)
{
#define JORV_SAME(f) EXPECT_EQ(a.f, b.f) << where << "." #f
    JORV_SAME(version);
    JORV_SAME(bpm);
    JORV_SAME(root);
    JORV_SAME(keyAuto);
    JORV_SAME(minor);
    JORV_SAME(writtenRoot);
    JORV_SAME(mode);
    JORV_SAME(masterVolume);
    JORV_SAME(filterPos);
    JORV_SAME(filterRes);
    JORV_SAME(delayTimeNorm);
    JORV_SAME(delaySync);
    JORV_SAME(delayFeel);
    JORV_SAME(delayFeedback);
    JORV_SAME(delayPingPong);
    JORV_SAME(delayReturn);
    JORV_SAME(delayDrive);
    JORV_SAME(delayWow);
    JORV_SAME(reverbSize);
    JORV_SAME(reverbDecay);
    JORV_SAME(reverbDamp);
    JORV_SAME(reverbReturn);
    JORV_SAME(reverbPreDelayMs);
    JORV_SAME(reverbWidth);
    JORV_SAME(sidechainOn);
    JORV_SAME(scThresholdDb);
    JORV_SAME(scRatio);
    JORV_SAME(scAttackMs);
    JORV_SAME(scReleaseMs);
    JORV_SAME(clipOn);
    JORV_SAME(clipDriveDb);
    JORV_SAME(clipCeilingDb);
    JORV_SAME(clipSoft);
    JORV_SAME(compOn);
    JORV_SAME(compThresholdDb);
    JORV_SAME(compRatio);
    JORV_SAME(compAttackMs);
    JORV_SAME(compReleaseMs);
    JORV_SAME(compMakeupDb);
    JORV_SAME(compMix);
    JORV_SAME(limitOn);
    JORV_SAME(limitCeilingDb);
    JORV_SAME(limitReleaseMs);
    JORV_SAME(limitGainDb);
#undef JORV_SAME
    EXPECT_TRUE(dsp::sameValues(a.delayColour, b.delayColour)) << where << ".delayColour";
    EXPECT_TRUE(dsp::sameValues(a.reverbColour, b.reverbColour)) << where << ".reverbColour";
    EXPECT_TRUE(a.master == b.master) << where << ".master";
    EXPECT_TRUE(a.mcp == b.mcp) << where << ".mcp";
    ASSERT_EQ(a.players.size(), b.players.size()) << where;
    for (std::size_t i = 0; i < a.players.size(); ++i)
        EXPECT_TRUE(a.players[i] == b.players[i]) << where << ".players[" << i << "]";
    // Compares only whether a groove is set, not what it holds; richSession leaves it unset.
    EXPECT_EQ(a.bandGroove.has_value(), b.bandGroove.has_value()) << where;
    expectSameOptions(a.options, b.options, where);
}

inline void expectSameGrid(const SceneGrid& a, const SceneGrid& b)
{
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.cols, b.cols);
    EXPECT_EQ(a.nextNumber, b.nextNumber);
    EXPECT_TRUE(a.songs == b.songs);
    // Cells are matched by their index in the flat list, so both lists need the same size.
    // Unoccupied cells are compared too, so stray content in an empty square also fails. A fatal
    // failure inside expectSameSession ends just that call, and the next cells are still checked.
    ASSERT_EQ(a.cells.size(), b.cells.size());
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        const SceneCell& x = a.cells[i];
        const SceneCell& y = b.cells[i];
        const std::string at = "cell " + std::to_string(i);
        EXPECT_EQ(x.occupied, y.occupied) << at;
        EXPECT_EQ(x.name, y.name) << at;
        EXPECT_EQ(x.number, y.number) << at;
        EXPECT_EQ(x.running, y.running) << at;
        EXPECT_EQ(x.silent, y.silent) << at;
        EXPECT_EQ(x.knobs, y.knobs) << at;
        EXPECT_EQ(x.fill, y.fill) << at;
        EXPECT_TRUE(x.fills.notes == y.fills.notes && x.fills.roles == y.fills.roles) << at;
        EXPECT_TRUE(x.variant.notes == y.variant.notes && x.variant.roles == y.variant.roles) << at;
        expectSameSession(x.session, y.session, at);
    }
}

} // namespace jorv::test::project
