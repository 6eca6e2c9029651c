// NOW follows the bar (transport tempo, master bar key and mood) unless a song plays on a TRACK
// deck: then the deck with the MASTER flag, else the lowest-numbered playing, unmuted deck,
// sets the key, moved by its PITCH, at the transport tempo. These tables prove which deck is
// chosen, the key NOW lands in (and whether that is the song's rather than the bar's), the
// label and tip texts, and the clamping of the mood index.
#include "ui/library/SampleNow.h"

#include <gtest/gtest.h>

namespace {

using namespace jorv::ui::samplenow;

// A tonic counts semitones up from C, so 9 is A and 2 is D, and -1 stands for a key not analysed
// yet. A grid of 0.0 leaves the grid line out of the tip. The muted flag keeps Deck's default, so
// a case that needs a muted deck sets it afterwards.
Deck songDeck(int tonic, bool minor, float pitch = 0.0f, const char* name = "Song", double grid = 0.0)
{
    Deck d;
    d.track = true;
    d.playing = true;
    d.key.tonic = tonic;
    d.key.minor = minor;
    d.pitch = pitch;
    d.name = name;
    d.gridBpm = grid;
    return d;
}

// Holds a running transport and no song, so on its own NOW can only follow the bar. The mood is an
// index: 0 minor, 1 major, 2 dorian, 3 phrygian, 4 mixolydian.
Session bar(int root, int mood, double bpm = 124.0)
{
    Session s;
    s.playing = true;
    s.bpm = bpm;
    s.barRoot = root;
    s.barMood = mood;
    return s;
}

TEST(SampleNowTest, ChoosesTheMasterDeckElseTheLowestPlayingUnmutedOne)
{
    // Decks are indexed from 0: fifthMuted acts on decks[4] and secondStopped on decks[1]. In
    // master, skip and deck, -1 means none.
    struct Case {
        const char* what;
        bool playing;
        int master;
        bool fifthMuted;
        bool secondStopped;
        int skip;
        int deck;
    };
    // In the last row deck 4 is muted, deck 1 is skipped and deck 7 holds no song, so nothing is
    // left and the answer is -1.
    const Case cases[] = {
        {"master qualifies", true, 4, false, false, -1, 4},
        {"master muted", true, 4, true, false, -1, 1},
        {"no master flag", true, -1, false, false, -1, 1},
        {"master flag on a player with no deck", true, 7, false, false, -1, 1},
        {"transport stopped", false, 4, false, false, -1, -1},
        {"the lower one stopped", true, -1, false, true, -1, 4},
        {"skip the master", true, 4, false, false, 4, 1},
        {"skip the only one", true, -1, true, false, 1, -1},
    };
    for (const Case& c : cases) {
        Session s = bar(0, 1);
        s.playing = c.playing;
        s.master = c.master;
        s.decks[4] = songDeck(9, true);
        s.decks[4].muted = c.fifthMuted;
        s.decks[1] = songDeck(2, false);
        s.decks[1].playing = !c.secondStopped;
        s.decks[7].playing = true; // plays, but holds no song
        EXPECT_EQ(nowDeck(s, c.skip), c.deck) << c.what;
    }
}

TEST(SampleNowTest, KeyLabelAndTip)
{
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    struct Case {
        const char* what;
        Session session;
        int root;
        const char* scale;
        bool minor;
        bool deckKey;
        int deck;
        bool songKey;
        bool keyPending;
        juce::String label;
        juce::String tip;
    };
    // The deck is marked as playing, yet the stopped transport outranks it: the key stays the
    // bar's A minor and the deck is -1.
    Session stopped = bar(9, 0, 98.0);
    stopped.playing = false;
    stopped.decks[0] = songDeck(2, false, 0.0f);

    // The deck is still chosen, but without a tonic it has no key to give, so root 5 and minor
    // come from the bar. The label shows the key as pending, while the tip still names the song.
    Session pending = bar(5, 0);
    pending.decks[2] = songDeck(-1, false, 0.0f, "Intro");

    // 9 + 2 = 11, so samples land in B minor. The tip's 8A is the key before the PITCH move.
    Session pitched = bar(0, 1);
    pitched.decks[0] = songDeck(9, true, 2.0f, "Night Drive", 0.0);

    // A pitch of 0.4 rounds to no semitones, so the root stays 9 and the tip mentions no move.
    // Root and minor family both match the bar, so its word "dorian" is kept and songKey is false.
    Session sameFamily = bar(9, 2);
    sameFamily.decks[3] = songDeck(9, true, 0.4f, "Dusk", 124.04);

    // -1.6 rounds to -2, giving 4 - 2 = 2; cutting off the fraction would give 3. The tip rounds
    // the grid 118.26 to 118.3.
    Session down = bar(0, 1, 120.0);
    down.decks[1] = songDeck(4, true, -1.6f, "Low", 118.26);

    // The deck field is the index from 0, while the texts count from 1, so deck 2 reads "TRACK 3".
    const Case cases[] = {
        {"stopped transport", stopped, 9, "minor", true, false, -1, false, false, "from the bar",
            "The bar's BPM and KEY - play a TRACK and NOW follows it"},
        {"key not analysed yet", pending, 5, "minor", true, false, 2, false, true,
            "TRACK 3" + dot + juce::String::fromUTF8("key \xe2\x80\xa6"),
            "TRACK 3" + dot + "Intro\nsamples land in this key"},
        {"A minor up 2 over C major", pitched, 11, "minor", true, true, 0, true, false, "TRACK 1" + dot + "Night Drive",
            "TRACK 1" + dot + "Night Drive" + dot
                + "8A moved 2 by its PITCH\nsamples land in this song's key, not the "
                  "bar's"},
        {"A minor over A dorian keeps the bar's word", sameFamily, 9, "dorian", true, true, 3, false, false,
            "TRACK 4" + dot + "Dusk",
            "TRACK 4" + dot + "Dusk" + dot
                + "8A\nits grid 124.0 BPM, played at the master's 124.0\nsamples land "
                  "in this key"},
        {"E minor down 2 over C major", down, 2, "minor", true, true, 1, true, false, "TRACK 2" + dot + "Low",
            "TRACK 2" + dot + "Low" + dot
                + "9A moved -2 by its PITCH\nits grid 118.3 BPM, played at the "
                  "master's 120.0\nsamples land in this "
                  "song's key, not the bar's"},
    };
    for (const Case& c : cases) {
        juce::String label, tip;
        const auto now = matchNow(c.session, &label, &tip);
        // The tempo is the transport's even when the song has its own grid, as with 118.26 against
        // 120.0.
        EXPECT_EQ(now.bpm, c.session.bpm) << c.what;
        EXPECT_EQ(now.root, c.root) << c.what;
        EXPECT_EQ(now.scale, c.scale) << c.what;
        EXPECT_EQ(now.minor, c.minor) << c.what;
        EXPECT_EQ(now.deckKey, c.deckKey) << c.what;
        EXPECT_EQ(now.deck, c.deck) << c.what;
        EXPECT_EQ(now.songKey, c.songKey) << c.what;
        EXPECT_EQ(now.keyPending, c.keyPending) << c.what;
        EXPECT_EQ(label, c.label) << c.what;
        EXPECT_EQ(tip, c.tip) << c.what;
        // Without pointers the same NOW comes back.
        EXPECT_TRUE(matchNow(c.session, nullptr, nullptr).sameMatch(now)) << c.what;
    }
}

TEST(SampleNowTest, TheMoodIndexIsClamped)
{
    struct Case {
        int mood;
        const char* scale;
        bool minor;
    };
    // -3 is raised to 0 and 9 lowered to 4, the two ends of the mood list.
    const Case cases[] = {{-3, "minor", true}, {1, "major", false}, {3, "phrygian", true}, {4, "mixolydian", false},
        {9, "mixolydian", false}};
    for (const Case& c : cases) {
        const auto now = matchNow(bar(7, c.mood), nullptr, nullptr);
        EXPECT_EQ(now.scale, c.scale) << c.mood;
        EXPECT_EQ(now.minor, c.minor) << c.mood;
        EXPECT_EQ(now.root, 7) << c.mood;
    }
}

} // namespace
