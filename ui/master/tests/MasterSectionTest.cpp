// The master player on the real engine, clocked by hand, behind a stand-in for the window:
// players are made master, released and refused with their reasons; a master heard from its
// notes takes the key and the band is retuned on the next bar (at once while stopped), drums,
// kits and decks staying put; KEEP KEY moves a loop named in a key into the project key
// instead; a retune counts as landed once its bar has begun (or at once while stopped) and one
// the engine's ring refuses leaves no pending state; the poll hears the master again only when
// its sample, mode or notes change, and a hearing for an earlier master is dropped; a locked
// chord loop and a fitted line give their progressions; a key picked on the master bar
// retunes the band the short way; and a saved session, an opened project and a landed song
// option carry the master, the progression and its loop picks as they say.
#include "ui/master/tests/MasterRig.h"

#include "jorv/harmony/KeyAnchors.h"
#include "services/master/MasterRules.h"

#include <gtest/gtest.h>

namespace jorv::ui::test {
namespace {

using Anchor = jorv::library::Anchor;

TEST_F(MasterSectionTest, PlayersLeadAreReleasedAndAreRefusedWithTheirReasons)
{
    MasterRig& m = open();
    player(6, kOneShot, 6, 14, "C", "major", "/lib/lead C.wav");
    m.section.setMaster(6);
    ASSERT_EQ(m.section.masterState.slot, 6);
    EXPECT_TRUE(logged("master: player 7 is the master (read from its notes)"));

    struct Refusal {
        const char* name;
        int player;
        int mode;
        int instrument;
        bool sample;
        const char* reason;
    };
    for (const Refusal& c : std::vector<Refusal> {
             {"a kit", 0, kKit, 12, true, "drums have no chords for the band to follow."},
             {"a drum loop", 1, kLoop, 0, true, "drums have no chords for the band to follow."},
             {"an empty slice", 2, kSlice, -1, false, "SLICE plays chops, not a line the band can follow."},
             {"an empty loop", 3, kLoop, -1, false,
                 "this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first."},
         }) {
        player(c.player, c.mode, 5, c.instrument, {}, {}, c.sample ? "/lib/p" + std::to_string(c.player) + ".wav" : "");
        m.section.setMaster(c.player);
        EXPECT_EQ(m.section.masterState.slot, 6) << c.name << ": the previous master stays";
        EXPECT_TRUE(
            logged("master: refused player " + juce::String(c.player + 1) + " -- MASTER unavailable: " + c.reason))
            << c.name;
    }

    // A synth without notes leads; asking again releases it, and the progression stays.
    player(5, kSynth, 6);
    m.section.mcp.progression.source = 3;
    m.section.mcp.progression.options.push_back({"sheet", "THE BRIEF'S", {}, 1.0f, ""});
    const auto progression = m.section.mcp.progression;
    m.section.setMaster(5);
    EXPECT_EQ(m.section.masterState.slot, 5);
    EXPECT_TRUE(logged("master: player 6 is the master (read from its notes)"));
    m.section.setMaster(5);
    EXPECT_EQ(m.section.masterState.slot, -1);
    EXPECT_TRUE(logged("master: player 6 no longer leads; the MCP stays"));
    EXPECT_EQ(m.section.mcp.progression, progression);

    // The same anchor again does nothing; another one makes the player lead afresh.
    m.section.setMaster(5, Anchor::bassMelody);
    EXPECT_EQ(m.section.masterState.anchor, 3);
    m.section.setMaster(5, Anchor::bassMelody);
    EXPECT_EQ(count("is the BASS MELODY (CREATE)"), 1);
    m.section.setMaster(5, Anchor::polyLoop);
    EXPECT_EQ(m.section.masterState.slot, 5);
    EXPECT_EQ(m.section.masterState.anchor, 1);
    EXPECT_EQ(count("master: player 6 no longer leads"), 2);
    EXPECT_TRUE(logged("master: player 6 is the POLY LOOP (CREATE)"));
    EXPECT_EQ(m.section.masterAnchor(), Anchor::polyLoop);

    // The key-pitch line, and none for a move below 1e-4.
    player(1, kOneShot, 4, 11, "A", {}, "/lib/bass A.wav");
    m.section.logKeyPitch("why", 1, 2.00001f, 2.00005f, -2);
    EXPECT_FALSE(logged("key pitch: strip 2"));
    m.section.logKeyPitch("why", 1, -2.0f, 1.0f, -2);
    EXPECT_TRUE(logged(
        juce::String(juce::CharPointer_UTF8("key pitch: strip 2 (Bass, 1-SHOT) why \xc2\xb7 PITCH -2.00 -> 1.00"))));
}

TEST_F(MasterSectionTest, FollowersAnchorsAndStatedKeys)
{
    MasterRig& m = open();
    player(1, kOneShot, 0, 11, "A", {}, "/lib/bass A.wav");
    player(2, kOneShot, 0, 11, {}, {}, "/lib/bass.wav");
    player(3, kLoop, 0, 13, "C", {}, "/lib/chords C.wav");
    player(4, kSynth, 6);
    EXPECT_TRUE(m.section.isFollower(1));
    EXPECT_FALSE(m.section.isFollower(2)) << "no root: not pitched";
    EXPECT_FALSE(m.section.isFollower(3)) << "a loop that does not follow its roll";
    m.engine.players[3]->loopFollowsRoll.set(true);
    EXPECT_TRUE(m.section.isFollower(3));
    EXPECT_TRUE(m.section.isFollower(4));
    m.section.setMaster(4);
    EXPECT_FALSE(m.section.isFollower(4)) << "the master is no follower";

    // A one-shot master heard as one line is a bass or a main melody by its family; as
    // chords, a chord progression.
    player(6, kOneShot, 0, 11, "A", {}, "/lib/bass line A.wav");
    m.book.notes[6] = {{0.0, 1.0, 0, 1.0f}, {1.0, 1.0, 3, 1.0f}, {2.0, 1.0, 7, 1.0f}};
    m.section.setMaster(6);
    EXPECT_EQ(m.section.masterAnchor(), Anchor::bassMelody);
    player(7, kOneShot, 0, 15, "A", {}, "/lib/lead line A.wav");
    m.book.notes[7] = m.book.notes[6];
    m.section.setMaster(7);
    EXPECT_EQ(m.section.masterAnchor(), Anchor::mainMelody);
    m.book.notes[7] = triads({0, 5, 7, 0});
    m.section.setMaster(7);
    m.section.setMaster(7);
    EXPECT_EQ(m.section.masterAnchor(), Anchor::chordProgression);

    player(8, kLoop, 5, 12, "F#", "major", "/lib/keys.wav");
    EXPECT_EQ(m.section.statedKeyOf(8), (jorv::harmony::KeyEstimate {6, 0, 1.0f, 1}));
    jorv::library::SampleTags heard;
    heard.path = "/lib/heard.wav";
    heard.root.set("D", 0.6f, jorv::library::Source::Audio);
    m.host.merge(std::vector<jorv::library::SampleTags> {heard});
    player(9, kLoop, 5, -1, {}, {}, "/lib/heard.wav");
    EXPECT_EQ(m.section.statedKeyOf(9).tonic, -1) << "a root heard in the audio states no key";
}

// A master heard from its notes takes the key: the master plays at its own pitch and the band
// moves with it on the next bar.
TEST_F(MasterSectionTest, AMasterTakesTheKeyAndTheBandRetunesOnTheBar)
{
    MasterRig& m = open(9, 0); // A minor
    player(0, kSynth, 5); // the master: C, F, G, C played as triads
    m.book.notes[0] = triads({0, 5, 7, 0});
    player(1, kOneShot, 4, 11, "A", {}, "/lib/bass A.wav");
    pitch(1, -2.0f);
    player(2, kOneShot, 5, 12, "E", {}, "/lib/pad E.wav");
    pitch(2, 5.0f);
    player(3, kOneShot, 0, 0, {}, {}, "/lib/kick.wav");
    pitch(3, 3.0f);
    player(4, kKit, 5);
    pitch(4, 1.0f);
    player(8, kLoop, 6, 14, "C", {}, "/lib/song.wav");
    m.engine.players[8]->deck.hasSong.set(1);
    pitch(8, 2.0f);

    play();
    runIntoBar(2, false);
    m.section.setMaster(0);
    EXPECT_TRUE(logged("master: plays at its own pitch, KEY C major (heard, a guess), the band +3 st on bar 3"));
    EXPECT_TRUE(logged(juce::String(juce::CharPointer_UTF8(
        "key pitch: strip 2 (Bass, 1-SHOT) MASTER strip 1 takes the key, on bar 3 \xc2\xb7 PITCH -2.00 -> 1.00"))));
    EXPECT_FALSE(logged("key pitch: strip 4")) << "drums stay";
    EXPECT_EQ(m.host.root, 0);
    EXPECT_EQ(m.host.moodIndex, 1);
    ASSERT_TRUE(m.section.pendingRetune.has_value());
    EXPECT_EQ(m.section.pendingRetuneBar, 3);

    block();
    m.section.poll();
    EXPECT_FALSE(logged("master: the retune landed")) << "not before its bar";
    runToJustBefore(3);
    EXPECT_EQ(pitchOf(1), -2.0f) << "nothing moves before the bar";
    block(); // the block holding bar 3
    EXPECT_EQ(pitchOf(0), 0.0f);
    EXPECT_EQ(pitchOf(1), 1.0f);
    EXPECT_EQ(pitchOf(2), -4.0f) << "5 + 3 folds down to -4";
    EXPECT_EQ(pitchOf(3), 3.0f);
    EXPECT_EQ(pitchOf(4), 1.0f);
    EXPECT_EQ(pitchOf(8), 2.0f) << "a song deck keeps its pitch";
    m.section.poll();
    EXPECT_TRUE(logged("master: the retune landed in bar 3"));
    EXPECT_FALSE(m.section.pendingRetune.has_value());

    // The chords the master plays became the progression.
    ASSERT_EQ(m.section.mcp.progression.options.size(), 1u);
    EXPECT_EQ(m.section.mcp.progression.options[0].name, "THE PART");
    EXPECT_EQ(m.section.mcp.progression.source, 2);
}

TEST_F(MasterSectionTest, KeepKeyMovesALoopNamedInAKeyIntoTheProjectKey)
{
    struct Case {
        const char* name;
        int mode;
        std::string root; // what the master's name states
        bool keepKey;
        const char* line; // the closing line's start
    };
    for (const Case& c : std::vector<Case> {
             {"a loop named in F# major (spelled Gb)", kLoop, "F#", true,
                 "master: KEEP KEY -- the master (Gb major, its name's) moves "},
             {"a loop that names no key", kLoop, "", true,
                 "master: KEEP KEY, but no key in its name -- never moved by a guess: plays at its own pitch, KEY G "
                 "major (heard, a guess), the band -5 st at once"},
             {"a synth", kSynth, "", true, "master: plays at its own pitch, KEY G major (heard, a guess)"},
             {"keep key off", kLoop, "F#", false,
                 "master: plays at its own pitch, KEY Gb major, the band +6 st at once"},
         }) {
        SCOPED_TRACE(c.name);
        MasterRig& m = open(0, 1); // C major
        m.section.takeHooks("C.G.Am.F|G.D|Em.C", ""); // the middle track is in G major
        m.host.keep = c.keepKey;
        player(0, c.mode, 5, 13, c.root, c.root.empty() ? "" : "major", "/lib/keys loop.wav");
        m.engine.players[0]->pitchMode.set(true);
        player(1, kOneShot, 4, 11, "A", {}, "/lib/bass A.wav");
        m.section.setMaster(0);
        EXPECT_TRUE(logged(c.line)) << log();
        if (c.mode == kLoop && c.keepKey && !c.root.empty()) {
            const auto key = jorv::library::projectKeyOf(0, "major");
            const int move = jorv::library::moveFor(m.section.tagsOfPlayer(0), nullptr, *key);
            EXPECT_EQ(m.section.pendingMasterPitch, static_cast<float>(move));
            EXPECT_EQ(m.host.root, 0) << "the key stays";
            EXPECT_FALSE(logged("key pitch: strip 2")) << "the band stays";
            EXPECT_TRUE(m.section.masterOffTurntable);
            block();
            EXPECT_EQ(pitchOf(0), static_cast<float>(move));
            EXPECT_FALSE(m.engine.players[0]->pitchMode.get()) << "time-stretched from now on";
        } else {
            EXPECT_NE(m.host.root, 0);
        }
        rig.reset();
    }
}

TEST_F(MasterSectionTest, RetunesLandOnceTheirBarHasBegunOrAtOnceWhileStopped)
{
    MasterRig& m = open();
    player(0, kSynth, 5);
    m.section.setMaster(0);
    const auto pending = [&](std::int64_t bar, float masterPitch) {
        m.section.pendingRetune = std::array<float, MasterSection::kPlayers> {};
        m.section.pendingMasterPitch = masterPitch;
        m.section.pendingRetuneBar = bar;
    };

    // Stopped: at once, and nothing after the words.
    pending(40, 0.0f);
    m.section.poll();
    EXPECT_TRUE(log().trimEnd().endsWith("master: the retune landed"));
    EXPECT_FALSE(m.section.pendingMasterPitch.has_value());

    // Playing: not before its bar; then also when the master never reached its target (a
    // dropped post or a new master would otherwise keep it pending for ever).
    play();
    runIntoBar(8, false);
    pending(9, 7.0f);
    m.section.poll();
    EXPECT_TRUE(m.section.pendingMasterPitch.has_value());
    runIntoBar(9, false);
    m.section.poll();
    EXPECT_TRUE(logged("master: the retune landed in bar 9"));
    EXPECT_FALSE(m.section.pendingRetune.has_value());

    // Without a master it lands at once.
    pending(99, 0.0f);
    m.section.setMaster(0);
    m.section.poll();
    EXPECT_FALSE(m.section.pendingMasterPitch.has_value());

    // A retune the engine's ring refuses leaves nothing pending.
    transport().setPlaying(false);
    block();
    for (int k = 0; k < 7; ++k)
        ASSERT_TRUE(m.engine.retuneAtBar(0, {}));
    m.host.setKey(9, true);
    player(1, kOneShot, 4, 11, "A", {}, "/lib/bass A.wav");
    m.book.notes[0] = triads({0, 5, 7, 0});
    m.section.setMaster(0);
    EXPECT_TRUE(logged("master: the retune could not be queued (the ring was full); the band keeps its pitches"));
    EXPECT_FALSE(m.section.pendingRetune.has_value());
    EXPECT_FALSE(m.section.pendingMasterPitch.has_value());
}

TEST_F(MasterSectionTest, ThePollHearsTheMasterAgainOnlyWhenItsSoundChanges)
{
    MasterRig& m = open();
    player(0, kLoop, 5, 13, "C", "major", "/lib/chords C.wav");
    m.section.setMaster(0);
    m.section.poll(); // the first look after a new master
    const unsigned heard = m.section.hearingGeneration;
    m.book.notes[0] = triads({0, 5});
    m.section.poll();
    EXPECT_EQ(m.section.hearingGeneration, heard) << "a loop master is not heard from its notes";
    m.engine.players[0]->sampleBpm.set(97.0f);
    m.section.poll();
    EXPECT_EQ(m.section.hearingGeneration, heard) << "a new tempo derives again from the same hearing";
    EXPECT_EQ(m.section.masterWatch.sampleBpm, 97.0f);
    m.book.samples[0] = tone(48000);
    m.section.poll();
    EXPECT_EQ(m.section.hearingGeneration, heard + 1) << "a new sample is heard";

    // A hearing that lands for an earlier request, or for another master, is dropped.
    const juce::String before = log();
    m.section.landHearing(0, heard, hearingOf(triads({0, 5, 7, 0})), false);
    m.section.landHearing(3, m.section.hearingGeneration, hearingOf(triads({0, 5, 7, 0})), false);
    EXPECT_EQ(log(), before);
    EXPECT_FALSE(m.section.masterHearing.has_value());
    EXPECT_TRUE(m.section.listening);
}

TEST_F(MasterSectionTest, AChordLoopLocksItsProgressionAndALineIsFittedUnderIt)
{
    MasterRig& m = open(0, 1);
    player(0, kLoop, 5, 13, "C", "major", "/lib/house chords C.wav", 120);
    m.engine.players[0]->loopLengthBarsX100.set(400);
    m.engine.players[0]->sampleBpm.set(120.0f); // played at its own tempo: no varispeed shift
    m.section.setMaster(0);
    ASSERT_TRUE(m.section.listening);
    m.section.landHearing(0, m.section.hearingGeneration, hearingOf(triads({0, 5, 7, 0})), false);
    EXPECT_TRUE(logged("master: player 1 heard"));
    EXPECT_TRUE(logged("master: 12 notes, tonal, POLY (poly share 1.00)"));
    EXPECT_TRUE(logged("mcp: screen the screen"));
    ASSERT_EQ(m.section.mcp.progression.source, 1);
    ASSERT_FALSE(m.section.mcp.progression.options.empty());
    const auto& locked = m.section.mcp.progression.options.front();
    EXPECT_EQ(locked.id, "/lib/house chords C.wav");
    EXPECT_EQ(locked.name, "house chords C");
    EXPECT_GE(locked.fit, 0.7f);
    EXPECT_EQ(m.section.mcp.progression.loopPick.front().size(), 1u);
    EXPECT_EQ(m.section.mcp.progression.loopPick.front()[0].path, "/lib/house chords C.wav");
    EXPECT_TRUE(logged("mcp: A (the chord loop, locked), 1 options -- the chord loop's own chords, sure "));
    EXPECT_TRUE(logged("master: track in the file's pitch (16.0 beats): 0.0+4.0:C 4.0+4.0:F 8.0+4.0:G 12.0+4.0:C"));
    EXPECT_EQ(m.section.masterState.heardFrom, m.section.lastHeardFrom);

    // A correction replaces the locked chord, while the heard track keeps what was heard.
    m.section.masterState.corrections.push_back({2, jorv::harmony::ChordSpan {0.0, 0.0, 9, "m", -1}});
    m.section.deriveMaster(false);
    EXPECT_EQ(m.section.mcp.progression.options.front().track.spans[2].root, 9);
    EXPECT_EQ(m.section.heardTrack.spans[2].root, 7);

    // A one-line master: progressions fitted under its line.
    player(1, kLoop, 6, 14, "C", "major", "/lib/lead C.wav", 120);
    m.engine.players[1]->loopLengthBarsX100.set(400);
    m.engine.players[1]->sampleBpm.set(120.0f);
    m.section.setMaster(1);
    std::vector<jorv::Note> line;
    for (int k = 0; k < 16; ++k)
        line.push_back({static_cast<double>(k), 1.0, (k % 4 == 0) ? 0 : 4 + (k % 3), 0.8f});
    m.section.landHearing(1, m.section.hearingGeneration, hearingOf(line), false);
    EXPECT_EQ(m.section.masterAnchor(), Anchor::monoLoop);
    EXPECT_EQ(m.section.mcp.progression.source, 2);
    EXPECT_LE(m.section.mcp.progression.options.size(), 5u);
    EXPECT_TRUE(logged("options -- fitted to the leader's line, "));
}

TEST_F(MasterSectionTest, APickedKeyRootMovesTheBandTheShortWay)
{
    struct Case {
        const char* name;
        int mode;
        int family;
        int instrument;
        std::string root;
        float from;
        int seatApplied;
        int oldRoot, newRoot;
        float to;
        int seat; // -1: not re-seated
    };
    for (const Case& c : std::vector<Case> {
             {"a bass one-shot folds down", kOneShot, 4, 11, "", 5.0f, 0, 0, 3, -4.0f, -1},
             {"keys an octave up keep octave and fraction", kOneShot, 5, 12, "", 12.3f, 0, 0, 2, 14.3f, -1},
             {"a seat of 3 is carried", kLoop, 5, 12, "", 3.0f, 3, 0, 1, 4.0f, -1},
             {"down a fourth, not up a fifth", kSynth, 6, -1, "", 0.0f, 0, 0, 7, -5.0f, -1},
             {"a kick stays", kOneShot, 0, 0, "", 2.0f, 0, 0, 5, 2.0f, -1},
             {"a kit stays", kKit, 5, 12, "", 2.0f, 0, 0, 5, 2.0f, -1},
             {"the same root changes nothing", kOneShot, 4, 11, "", 5.0f, 0, 4, 4, 5.0f, -1},
             {"a keyed one-shot is re-seated, nothing applied", kOneShot, 5, 12, "D", 1.0f, 0, 0, 2, 3.0f, 0},
         }) {
        SCOPED_TRACE(c.name);
        MasterRig& m = open(c.newRoot, 0);
        player(2, c.mode, c.family, c.instrument, c.root, {}, c.instrument >= 0 ? "/lib/p.wav" : "");
        pitch(2, c.from);
        m.book.mirrors[2].loopSeatApplied = c.seatApplied;
        const int lines = count("key pitch: strip 3 (");
        m.section.retuneToKey(c.oldRoot, c.newRoot);
        EXPECT_NEAR(pitchOf(2), c.to, 1e-4);
        EXPECT_EQ(count("key pitch: strip 3 (") - lines, std::abs(c.to - c.from) >= 1e-4f ? 1 : 0);
        if (c.seat >= 0) {
            const auto key = jorv::ui::master::projectKey(c.newRoot, 0);
            const int whole = jorv::ui::master::roundAway(c.to);
            EXPECT_EQ(m.book.mirrors[2].loopSeat,
                jorv::ui::master::octaveOf(whole) + jorv::library::moveFor(m.section.tagsOfPlayer(2), nullptr, *key)
                    - whole);
            EXPECT_EQ(m.book.mirrors[2].loopSeatApplied, 0) << "not in loop mode";
        }
        rig.reset();
    }
}

TEST_F(MasterSectionTest, SessionsCarryTheMasterAndTheProgression)
{
    MasterRig& m = open();
    // A saved session: the master, the progression and a key retune waiting for its bar.
    m.section.masterState.slot = 3;
    m.section.mcp.progression.chosen = 1;
    SessionData saved = m.host.captureProject();
    pitch(2, 0.5f);
    m.section.captureInto(saved);
    EXPECT_EQ(saved.master.slot, 3);
    EXPECT_EQ(saved.mcp.chosen, 1);
    m.section.pendingRetune = std::array<float, MasterSection::kPlayers> {};
    (*m.section.pendingRetune)[2] = 1.5f;
    m.section.retuneWithPending(4, -2.0f);
    m.section.captureInto(saved);
    EXPECT_FLOAT_EQ(saved.players[2].pitchSemitones, 1.5f) << "the waiting retune is the band's pitch";
    EXPECT_FLOAT_EQ(saved.players[4].pitchSemitones, -2.0f) << "a deck's key move joins the waiting retune";

    // An opened project: nothing pending is kept, what leads is logged.
    SessionData project = saved;
    project.master.slot = 4;
    project.mcp.options.resize(2);
    m.section.mcp.pendingChoice = 1;
    const int generation = m.section.mcp.generation;
    m.section.takeProject(project);
    EXPECT_EQ(m.section.masterState.slot, 4);
    EXPECT_EQ(m.section.mcp.pendingChoice, -1);
    EXPECT_EQ(m.section.mcp.generation, generation + 1);
    EXPECT_FALSE(m.section.pendingRetune.has_value());
    EXPECT_TRUE(logged("master: player 5 leads, from the project, 0 corrected"));
    EXPECT_TRUE(logged("mcp: from the project, 2 options, 0 chords, option 2"));

    // A landed option: riding the next section keeps a choice waiting; landing on its own
    // bar does not.
    project.master.slot = 6;
    for (const bool riding : {true, false}) {
        m.section.listening = true;
        m.section.mcp.pendingChoice = 1;
        const int stops = m.host.stops;
        m.section.takeOption(project, riding, "/lib/lead.wav|6");
        EXPECT_EQ(m.section.masterState.slot, 6);
        EXPECT_EQ(m.section.landedLeader, "/lib/lead.wav|6");
        EXPECT_EQ(m.host.stops, stops + 1) << "the listener stops";
        EXPECT_EQ(m.section.listening, riding);
        EXPECT_EQ(m.section.mcp.pendingChoice, riding ? 1 : -1);
    }

    // Loops picked again: all but the master's own loop of a progression heard from it.
    m.section.mcp.progression.source = 1;
    m.section.mcp.progression.options.resize(2);
    const SessionData::Progression::LoopPick pick {"/lib/keys.wav", 0.0f};
    m.section.mcp.progression.loopPick.assign(2, std::vector<SessionData::Progression::LoopPick>(8, pick));
    m.section.repickProgressionLoops();
    for (const auto& list : m.section.mcp.progression.loopPick)
        for (std::size_t p = 0; p < list.size(); ++p)
            EXPECT_EQ(list[p].path, p == 6 ? pick.path : std::string()) << p;

    // After a landing: a changed player that was not rendered follows nothing.
    m.section.appliedFollow[1].follows = true;
    m.section.followLandedOption({1}, {}, 12, true);
    EXPECT_EQ(m.section.appliedFollow[1], MasterSection::FollowKey {});
    EXPECT_FALSE(m.section.followLandingBar.has_value());
}

} // namespace
} // namespace jorv::ui::test
