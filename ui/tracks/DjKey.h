// The DJ key: a song played as a deck shifts its key by hand (KEY), follows the bar's key by
// the shortest shift keeping its detune (LINK), or leads the bar's key (MASTER, while the
// master bar's AUTO is on: the bar takes the key the MASTER song sounds in, keeping its mood
// when the families agree). PITCH by hand releases LINK once it crosses the linked semitone;
// one MASTER at a time, and a MASTER is never linked.
//
// A song's key is the landed analysis' when there is one, else what the track cache holds for
// the sample the deck has; each song's key is logged once. The user's presses act at once;
// the 40 ms poll follows the analyses and the bar's key, and shows each shown strip's pitch
// block.
//
// The pitch lives in the player's state; what the DJ key keeps beside it (LINK per player)
// is here, MASTER in the players' book. The master bar, the master section's pitch log and
// key retune, the strips' pitch blocks and the words of keys go through DjKeyHost, which the
// main window implements (MainComponent::DeckLink) and tests replace
// (ui/tracks/tests/DeckRig.h).
//
// Message thread only.
#pragma once

#include "jorv/engine/Engine.h"
#include "jorv/track/SongAnalysis.h"

#include <juce_core/juce_core.h>

#include <array>

namespace jorv::ui {

struct PlayerBook;
class DeckActions;
class MapRegistry;
class TrackShelf;

// The master bar's key: its root (0-11), its mood (0 minor, 1 major, 2 dorian, 3 phrygian,
// 4 mixolydian) and whether AUTO is on.
struct BarKey {
    int root = 0;
    int mood = 0;
    bool autoOn = false;
};

// What a song player's pitch block shows of the DJ key.
struct KeyFace {
    int root = -1; // the song's own key; -1 while it is read
    bool minor = false;
    bool noKey = false; // the analysis finished without a key
    int shift = 0; // semitones the player is moved by
    bool linked = false;
    bool master = false;
    bool autoOn = false; // master, and the bar's AUTO is on
    friend bool operator==(const KeyFace&, const KeyFace&) = default;
};

// The rest of the interface, as the DJ key sees it.
class DjKeyHost {
public:
    virtual ~DjKeyHost() = default;

    // The bank on screen (0-2).
    virtual int bank() const = 0;

    // ---- The master bar ----
    virtual BarKey barKey() const = 0;
    // The bar's key and mood; the band is retuned from the old root to the new one.
    virtual void setBarKey(int root, int mood) = 0;
    virtual void switchAutoOn() = 0;
    // AUTO's leading track (1-24; 0 none) and the player whose strip colour it takes (-1 none).
    virtual void showLeader(int leader, int master) = 0;

    // ---- The master section ----
    // The pitch log line of a DJ key move, before the pitch changes.
    virtual void logPitch(int player, float from, float to) = 0;
    // A key retune waiting for its bar takes the player's new pitch.
    virtual void retuneTakes(int player, float semitones) = 0;

    // ---- The strips and the edit window ----
    virtual void syncStrip(int strip) = 0;
    virtual void syncEditRow(int strip) = 0;
    // The strip's pitch block, and the edit window's when it shows the strip.
    virtual void showKey(int strip, const KeyFace& face) = 0;

    // ---- Words ----
    // A key's name ("—" for root -1), a shift's ("0", "+3").
    virtual juce::String keyName(int root, bool minor) const = 0;
    virtual juce::String shiftWord(int semitones) const = 0;
};

class DjKey {
public:
    // A song's key as the cache last told it, and as the log last said it.
    struct Memo {
        const SampleData* sample = nullptr;
        int root = -1;
        bool minor = false;
        float confidence = 0.0f;
        bool known = false;
    };
    struct Logged {
        int root = -1;
        bool minor = false;
        float confidence = 0.0f;
    };
    // A song's key with what is known of it: not analysed yet, or analysed without a key.
    struct SongKey {
        track::SongKey key;
        bool unknown = false;
        bool noneFound = false;
    };

    DjKey(Engine& engine, PlayerBook& book, TrackShelf& shelf, const DeckActions& decks, DjKeyHost& host);
    DjKey(const DjKey&) = delete;
    DjKey& operator=(const DjKey&) = delete;

    bool hasSong(int player) const;
    // The song's key, asking the track cache once per sample the deck holds.
    SongKey songKey(int player);
    // The song's key as the DJ key knows it now, without asking the cache: the landed
    // analysis', else what the cache told for the sample the deck holds; tonic -1 otherwise.
    track::SongKey knownKey(int player) const;

    // ---- The user's presses ----
    void keyShift(int player, int semitones);
    void keyLink(int player, bool on);
    void keyMaster(int player, bool on);
    // The user moved the pitch by hand.
    void handPitch(int player);
    // The master bar's AUTO was switched.
    void autoSwitched(bool on);
    // A controller's KEY value (0-1 over -6 ... +6), and the value it shows.
    void mappedShift(int player, float value);
    float mappedShiftValue(int player) const;
    // Each player's KEY LINK, KEY MASTER and KEY targets for MIDI mapping ("p1.keylink" ...).
    void registerTargets(MapRegistry& registry);

    // The 40 ms poll: AUTO, the songs' keys, LINK, then the faces.
    void poll();
    void pushFaces();
    KeyFace faceOf(int player);

    // ---- State (read by the window and the tests) ----
    std::array<bool, Engine::kPlayers> linked {};
    std::array<Memo, Engine::kPlayers> memos {};
    std::array<Logged, Engine::kPlayers> logged {};

private:
    void writePitch(int player, float semitones);
    int masterPlayer() const;
    void followMaster();

    Engine& engine;
    PlayerBook& book;
    TrackShelf& shelf;
    const DeckActions& decks;
    DjKeyHost& host;
};

} // namespace jorv::ui
