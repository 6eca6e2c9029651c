// What lands on a player between the engine and the interface's copy of it: a sound loaded
// from a file (its mode, markers, tempo, pitch and the loop seat a key gives it), the notes of
// its part and fill, its slice points and their edits by tap and drag, the part carried from
// one play mode to another and a new instrument picked on its strip.
//
// The window and every feature flow that puts something on a player call this controller; it
// reads and writes the players' copies in the PlayerBook the window lends it and hands every
// change to the player's own rings (samples, patterns). What the rest of the interface shows
// (the strips, the edit window) and what other features keep of a player (decks, kits, synth
// presets, tracks, the crate walk) goes through PlayerLoadsHost, which the window implements
// (MainComponent::PlayerLink, ui/hub/MainComponent_Players.cpp, which also keeps the banks, the
// edit window's binding and the strips' showing) and tests replace.
//
// Message thread only. Patterns and samples reach the audio thread through the players'
// single-producer rings; a pattern that finds its ring full is parked in the book and posted
// again by retryFills.
#pragma once

#include "jorv/engine/Engine.h"
#include "jorv/library/SampleTags.h"
#include "services/players/PlayerBook.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace jorv::stems {
class StemRouter;
}

namespace jorv::ui {

// The rest of the interface, as the player loads see it. Strips are screen positions 0-7 of
// the bank on screen, players 0-23.
class PlayerLoadsHost {
public:
    virtual ~PlayerLoadsHost() = default;

    // ---- Reading the interface ----
    // The bank on screen (0-2) and the strip the edit window shows (-1: closed).
    virtual int bank() const = 0;
    virtual int editStrip() const = 0;
    // The project key on the master bar (root 0-11, mood 0-4) and the root the parts were
    // written in.
    virtual int keyRoot() const = 0;
    virtual int mood() const = 0;
    virtual int writtenRoot() const = 0;
    // The tag library's stored row of a sample, by path (null: none).
    virtual const library::SampleTags* storedTags(const std::string& path) const = 0;
    virtual stems::StemRouter* stemRouter() { return nullptr; }

    // ---- Showing a player ----
    // A strip and the edit window when it shows that strip take a sample, or a failed load.
    virtual void pushSample(int strip, std::shared_ptr<const SampleData> sample, const juce::String& name, bool failed)
        = 0;
    // A strip's controls follow its player again.
    virtual void syncStrip(int strip) = 0;
    virtual void showStripSlices(int strip, const std::vector<float>& points, bool sliced) = 0;
    virtual void showStripNotes(int strip, const std::vector<Note>& notes) = 0;
    // The edit window (open on the player's strip) shows the player's slices (a KIT player's
    // eight pads as slices), its part (handing it to the player itself), its part without
    // handing it over, or its fill.
    virtual void showEditSlices(bool kit, bool sliced, const std::vector<float>& points) = 0;
    virtual void showEditNotes(const std::vector<Note>& notes) = 0;
    virtual void showEditNotesQuietly(const std::vector<Note>& notes) = 0;
    virtual void showEditFill(const std::vector<Note>& notes) = 0;

    // ---- What other features keep of a player ----
    // A sound loaded by hand (true) or by a flow: the decks take the next deck load's
    // sidechain from the stems after a load by hand.
    virtual void markFreshLoad(int player, bool byHand) = 0;
    // The tracks view looks at a loaded song now, ahead of the folders.
    virtual void noteTrackLoad(const juce::File& file) = 0;
    // A KIT player's kick stops keying the ducker.
    virtual void releaseKitKey(int player) = 0;
    // A new instrument was picked: the crate walk starts over and a synth player goes back to
    // its sample.
    virtual void instrumentPicked(int player) = 0;
    // The degree parts follow a part edited by hand.
    virtual void rolesFromEdit(int player) = 0;
    // What the edit window handed the player and found no room for is posted again.
    virtual void flushEditPending(int player) = 0;
};

class PlayerLoads {
public:
    static constexpr int kPlayers = PlayerBook::kPlayers;
    static constexpr int kStrips = 8;

    PlayerLoads(Engine& engine, Transport& transport, PlayerBook& book, PlayerLoadsHost& host);
    PlayerLoads(const PlayerLoads&) = delete;
    PlayerLoads& operator=(const PlayerLoads&) = delete;

    // ---- Loading a sound ----
    // Into strip `strip` of the bank on screen (players above 23 are left alone, so strips
    // 0-23 of bank A reach every player); `sample`, when given, is the file already decoded.
    void loadInto(int strip, const juce::File& file, bool byHand, std::shared_ptr<const SampleData> sample);
    // The same for player `player` (0-23) whichever bank shows: its strip is refreshed only
    // while the bank is on screen.
    void loadIntoPlayer(int player, const juce::File& file, bool byHand, std::shared_ptr<const SampleData> sample);
    // Files dropped on a strip, one per strip from there on (paths relative to the working
    // folder allowed).
    void loadFiles(int strip, const juce::StringArray& paths);
    // The file a dropped path names.
    static juce::File droppedFile(const juce::String& path);

    // ---- Loop seats and part carrying ----
    // Seats a pitched loop on the project key (`row`: its library row; null: the stored one).
    void seatLoopKey(int player, const library::SampleTags* row);
    // Puts the loop seat in or out of the pitch as the player's mode wants it now.
    void reconcileLoopKey(int player);
    void carryPartAcrossModes(int player, int from, int to);

    // ---- Slices ----
    void refreshSlices(int player);
    void sliceTapAt(int strip, float place, int slice);
    void sliceDragTo(int strip, int slice, float place);
    void renumberSlicePattern(int player, int from, int delta);

    // ---- Parts and fills ----
    void applyPattern(int player, std::vector<Note> notes);
    void applyFill(int player, std::vector<Note> notes);
    // The 40 ms poll: patterns the audio thread is done with are let go, parked ones and the
    // edit window's posted again.
    void retryFills();

    // ---- The strips' edits ----
    void pickInstrument(int strip, int family, int instrument, const std::string& name);
    void notesEdited(int strip, const std::vector<Note>& notes);

private:
    int playerOf(int strip) const { return host.bank() * kStrips + strip; }
    // The strip that shows `player` in the bank on screen, or -1.
    int stripOf(int player) const;
    // The player of `strip` when it plays in slice mode, its beat or transient slices frozen
    // into markers for an edit by hand (the strip follows); -1 otherwise.
    int sliceEditPlayer(int strip);

    Engine& engine;
    Transport& transport;
    PlayerBook& book;
    PlayerLoadsHost& host;
};

} // namespace jorv::ui
