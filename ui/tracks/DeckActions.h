// The deck actions: a player's song played as a deck, from the moment the player holds a long
// sample to every press on its track face and deck row.
//
// - Deck wants and syncing: every 40 ms each player's sample is looked at (once per sample):
//   a song over a minute whose path does not surely say "loop" plays as a deck unless the
//   user said otherwise or the analysis found it is a sample; the deck gets the song, the
//   newest grid (the landed analysis, else the cached one) and its launch quantise through its
//   rings, and a song that stops being a deck is unloaded. A one-shot or slice player plays
//   its song in loop mode and gets its mode back when it leaves the deck.
// - The user's play-as choice and GRID edits: kept in the track cache's user file (through the
//   track shelf) and handed to the analysis pass; a GRID edit keeps the user's "1" in phase
//   with the analysed first downbeat.
// - Deck commands: jumps, hot cues, loop pads, the deck row's acts (QUANT, LOOP, JUMP, CUE),
//   each one or two commands in the player's deck command ring; the deck quantises them on
//   the master's beat. The 40 ms poll follows what waits: a seek that found the ring full, a
//   loop pad waiting for its bar, a master started only for a CUE preview, and the CUE point
//   restored after a load and kept once the user moves it.
// - Track faces: the model each shown strip's face (and the edit window's) shows, the deck
//   row's preferences, and the cue starts handed to the stem set of a separated song.
// - Stem picks: a choice of stems reaches the stem router, or the player when there is none.
//
// The controller owns the deck state and talks to the players' deck rings, the transport and
// the track shelf directly; the strips, the edit window and the words of their panels go
// through DeckHost, which the main window implements (MainComponent::DeckLink) and tests
// replace (ui/tracks/tests/DeckRig.h). Strip numbers are screen positions 0-7 of the bank on
// screen; players are 0-23.
//
// Message thread only. Commands reach the audio thread only through the players'
// single-producer rings; a poll that finds nothing new allocates nothing.
#pragma once

#include "jorv/engine/Engine.h"
#include "jorv/state/track/DeckTypes.h"
#include "ui/tracks/TrackShelf.h"

#include <juce_core/juce_core.h>

#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv::stems {
class StemRouter;
}

namespace jorv::ui {

struct PlayerBook;

inline constexpr int kDeckPlayers = 24;
inline constexpr int kDeckStrips = 8;
inline constexpr int kDeckPads = 8;

// One cue pad of a track face: the bar it starts (-1 none), the pad holding the same
// material (-1 none), set by the user (with its loop in bars, 0 none), the song's start.
struct DeckPad {
    int bar = -1;
    int sameAs = -1;
    bool user = false;
    double loopBars = 0.0;
    bool start = false;
    friend bool operator==(const DeckPad&, const DeckPad&) = default;
};

// What a song player's track face shows.
struct DeckFace {
    std::shared_ptr<const SampleData> sample;
    double bpm = 0.0;
    double firstDownbeatSec = 0.0; // THE 1: bar 0 starts here
    bool gridValid = false;
    bool gridPending = false; // not analysed yet and no grid of the user's own
    bool userGrid = false; // the grid comes from the user's edits
    double masterBpm = 0.0;
    std::array<DeckPad, kDeckPads> pads {};
    std::array<int, kDeckPads> spans {}; // bars from each cue to the next, or to the song's end
};

// The deck row's preferences of a player: launch quantise (0 bar, 1 sixteenth, 2 now), loop
// length index (0-7) and jump length index (0-6).
using DeckPrefs = std::array<int, 3>;

// A loop or jump length the deck row offers: its bars and its label.
struct DeckLength {
    double bars = 0.0;
    const char* label = "";
};

// The rest of the interface, as the deck actions see it.
class DeckHost {
public:
    virtual ~DeckHost() = default;

    // ---- Reading the interface ----
    // The bank on screen (0-2).
    virtual int bank() const = 0;
    // The strip the edit window shows; -1 while it is closed.
    virtual int editStrip() const = 0;
    // The stem router, when this program separates stems.
    virtual stems::StemRouter* stemRouter() = 0;

    // ---- The strips and the edit window ----
    virtual void refreshSlices(int player) = 0;
    // The strip's controls read the player again; the edit window's control row too when it
    // shows the strip.
    virtual void syncStrip(int strip) = 0;
    virtual void syncEditRow(int strip) = 0;
    // The strip's title and artist of the song on its deck, and whether it shows a deck with
    // this grid's tempo.
    virtual void showSongTitle(int strip, const juce::String& title, const juce::String& artist) = 0;
    virtual void showTrack(int strip, bool track, double bpm) = 0;
    // The edit window's control row and the window itself: a deck with this tempo, or none.
    virtual void showEditTrack(bool loaded, double bpm) = 0;
    // The deck row's preferences, on the strip and in the edit window when it shows the strip.
    virtual void showDeckPrefs(int strip, const DeckPrefs& prefs) = 0;
    // The strip's track face, and the edit window's face and deck row when it shows the strip.
    virtual void showFace(int strip, const DeckFace& face) = 0;
    // A player's stem status, stem peaks and separated chunks, on a strip or in the edit window.
    virtual void showStems(int strip, int player) = 0;
    virtual void showEditStems(int player) = 0;

    // ---- The deck row's and the stem pickers' words ----
    virtual const char* launchWord(int launch) const = 0;
    virtual DeckLength loopLength(int index) const = 0;
    virtual DeckLength jumpLength(int index) const = 0;
    virtual juce::String stemWords(int mask) const = 0;
};

class DeckActions {
public:
    // What the deck actions remember of one player's song and deck.
    struct Memo {
        const SampleData* seen = nullptr; // the sample last examined, by identity
        std::string path;
        bool guessTrack = false; // long, and its path does not surely say "loop"
        int userPlayAs = 0; // 0 none, 1 track, 2 sample
        std::optional<track::DeckGrid> cachedGrid;
        std::shared_ptr<const SampleData> loaded; // what the deck holds; empty: unloaded
        track::DeckGrid sent; // the grid last handed to the deck
        std::string key; // the song's track-cache key
        std::vector<track::HotCue> cues;
        int barEnd = 0;
        double analysedDownbeat = 0.0;
        std::optional<int> prevMode; // one-shot or slice before the deck
        int pendingLoopBar = INT_MIN; // a loop pad waiting for the deck to land in its bar
        double pendingLoopBars = 0.0;
        double pendingLoopAtMs = 0.0;
        bool cueRestored = false;
        bool masterStartedForCue = false;
        bool cueHeld = false;
        int letGoPolls = 0;
        int cuePolls = 0;
        // The last load came from the user's hand: the next deck load takes its sidechain
        // from the stems.
        bool freshLoad = false;
        // The song's title and artist as its strip shows them, worked out once from the file
        // name they were taken from.
        juce::String titledPath, title, artist;
    };
    // Whether a player wants its song as a deck, and on which grid.
    struct Want {
        bool asTrack = false;
        track::DeckGrid grid;
    };
    // A seek waiting for room in the player's command ring.
    struct Wire {
        int cue = -1; // none
        double seekSeconds = -1.0; // none
    };

    DeckActions(Engine& engine, Transport& transport, PlayerBook& book, TrackShelf& shelf, DeckHost& host);
    DeckActions(const DeckActions&) = delete;
    DeckActions& operator=(const DeckActions&) = delete;

    // Launch 0, loop 3 and jump 5 for every player.
    static std::array<DeckPrefs, kDeckPlayers> defaultSettings();

    // ---- Decks ----
    Want wantFor(int player);
    // The 40 ms poll: loads, grids and unloads, the waiting cues, the strips and the faces.
    void syncDecks();
    // The strip's play-as state: -1 no sample, 0 a sample, 1 a track.
    int trackStateOf(int strip);
    void setPlayAsTrack(int strip, bool asTrack);
    void leaveTrack(int strip);
    // The user's GRID: a tempo, a "1", both, or neither (back to the analysis).
    void editGrid(int strip, std::optional<double> bpm, std::optional<double> firstDownbeatSec);
    // The song's track-cache key (empty while not keyed).
    const std::string& songKeyOf(int player) const;
    bool hasSong(int player) const;
    // The faces of the shown strips and of the edit window.
    void pushFaces();

    // ---- Deck commands ----
    bool pushCommand(int player, const track::DeckCommand& command);
    track::DeckView viewOf(int player) const;
    double masterBeatNow() const;
    // The stopped deck's start point moves; kept for the next poll while the ring is full.
    void seek(int player, double seconds);
    void jump(int strip, int bar);
    void jumpSeconds(int strip, double seconds);
    void hotCue(int strip, int bar);
    void jumpLoop(int strip, int bar, double loopBars);
    void setCue(int strip, int cue, int bar, double loopBars);
    // One of the deck row's acts (the deck row's Act: 0 QUANT chip, 1 LOOP length, 2 JUMP
    // length, 3 LOOP in or out, 4 LOOP 1/2, 5 LOOP x2, 6 JUMP back, 7 JUMP on, 9 CUE pressed,
    // 10 CUE let go with `value` 1 over the play button); `value` is the chip's or list's choice.
    void act(int strip, int which, double value);
    // What waits for a player's deck: a seek, a loop pad's bar, a CUE preview's end, the CUE
    // point to restore or keep.
    void pollCues(int player);

    // ---- Stems ----
    void pickStem(int player, int mask);
    // Every shown strip and the edit window show their players' stems.
    void pollStems();

    // ---- State (read by the window and the tests) ----
    std::array<Memo, kDeckPlayers> memos {};
    std::array<Wire, kDeckPlayers> wires {};
    std::array<DeckPrefs, kDeckPlayers> deckSettings = defaultSettings(); // launch, loop, jump
    std::array<std::array<int, kDeckPads>, kDeckPlayers> stemCueFrames {}; // cue starts last given to the stem set
    std::array<const void*, kDeckPlayers> stemCueSet {}; // the stem set they were given to

private:
    int playerOf(int strip) const;
    void syncDeck(int player, stems::StemRouter* router);
    juce::String pressCue(int player, const track::DeckView& view);
    void keepCuePoint(int player, const track::DeckView& view);
    void startMasterForHotCue(int player);
    void showTitles();
    DeckFace faceFor(int player);
    void giveStemCues(int player, const DeckFace& face);

    Engine& engine;
    Transport& transport;
    PlayerBook& book;
    TrackShelf& shelf;
    DeckHost& host;
};

} // namespace jorv::ui
