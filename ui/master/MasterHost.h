// The rest of the interface as the master section sees it (MasterSection and the
// MasterProgression it owns): the library's knowledge of a file, the hearing cache and the
// master's listener, the master bar's key, the build sheet's chords, and what the strips,
// the chord screen and the prompt line show.
//
// The main window implements it through a small adapter (MainComponent::MasterLink) that
// forwards each call to the member that knows; tests replace it with a recording stand-in
// (ui/master/tests/MasterRig.h). The section reads and writes the engine, the transport,
// the scene grid and the players' book directly; everything else goes through here.
//
// Message thread only.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/SampleMap.h"
#include "jorv/library/SampleTags.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui {

class MasterHost {
public:
    virtual ~MasterHost() = default;

    // ---- The library ----
    // The library row of a path: what the path tells, with what the user and the audio told
    // the library; the empty row for an empty path.
    virtual library::SampleTags tagsOfPath(const std::string& path) const = 0;
    // The row the library stores for a path, or null.
    virtual const library::SampleTags* storedRow(const std::string& path) const = 0;
    // The sample map the hearing pass made of a file, or null.
    virtual std::shared_ptr<const harmony::SampleMap> sampleMap(const std::string& path) = 0;
    // The hearing cached for a library file, or none.
    virtual std::optional<harmony::Hearing> cachedHearing(const std::string& path) const = 0;
    // The path names an existing file outside the program's own folders.
    virtual bool isOutsideFile(const std::string& path) const = 0;

    // ---- Hearing the master ----
    // The hearing cache's key of a sample file, and the hearing cached under a key.
    virtual std::string hearingKey(const juce::String& path) const = 0;
    virtual std::optional<harmony::Hearing> readHearing(const std::string& key) const = 0;
    // Queues a hearing of `sample`, replacing a pending one; its answer comes back on the
    // message thread through MasterSection::landHearing with the same player and generation.
    virtual void listen(
        int player, std::shared_ptr<const SampleData> sample, const std::string& key, unsigned generation)
        = 0;
    // Abandons the hearing queued or under way.
    virtual void stopListening() = 0;

    // ---- The rest of the window ----
    // The project key on the master bar: its root (0-11) and mood (0 minor, 1 major, ...).
    virtual int keyRoot() const = 0;
    virtual int mood() const = 0;
    // The key root the band's parts were written in.
    virtual int writtenRoot() const = 0;
    // The bank on screen (0-2).
    virtual int bank() const = 0;
    // CREATE's KEEP KEY setting.
    virtual bool keepKey() const = 0;
    // The scene actions are bringing back the moment before a fill.
    virtual bool fillReturning() const = 0;
    // The build sheet's chords as a track in its key (empty: none), and its genre word.
    virtual harmony::ChordTrack sheetTrack() const = 0;
    virtual std::optional<std::string> sheetGenre() const = 0;
    // An FX placed as not tonal keeps its own pitch whatever the key.
    virtual bool keepsOwnPitch(int player) const = 0;
    // The live session: the engine's state and what the interface keeps.
    virtual SessionData captureProject() const = 0;
    // Ranks the player's master crate by FIT against the band.
    virtual void parkMasterCrate(int player) = 0;
    // Decodes a picked loop off the message thread; the sample (null on failure) comes back
    // through MasterProgression::loopDecoded with the same generation and path.
    virtual void decodeLoop(const std::string& path, int generation) = 0;

    // ---- Showing ----
    // The key root and mood on the master bar.
    virtual void setKey(int root, bool minor) = 0;
    // The master marks of the strips and the edit window, the chord screen and its targets.
    virtual void refreshRibbon() = 0;
    // The chord screen rebuilt, its per-poll tick, and its state as one log line.
    virtual void refreshChordScreen() = 0;
    virtual void tickChordScreen() = 0;
    virtual juce::String describeChordScreen() const = 0;
    // The controls of every strip on screen, or of one player's strip when it is on screen.
    virtual void syncStrips() = 0;
    virtual void syncPlayer(int player) = 0;
    // A player's notes are new: its strip and the edit window show them when on screen.
    virtual void showNotes(int player) = 0;
    // A player's sample is new: its strip shows it when on screen.
    virtual void showSample(int player) = 0;
    // Hands a player's part to its pattern ring (parked in the book when the ring is full).
    virtual void publishPart(int player, const std::vector<Note>& notes, double beats) = 0;
    // Lets the stem router split a re-picked loop ahead (nothing without a router).
    virtual void prefetchStems(int player, const std::shared_ptr<const SampleData>& sample, bool loopMode) = 0;
    // A notice in the prompt line: brief, or a warning in amber.
    virtual void sayBriefly(const juce::String& text) = 0;
    virtual void warn(const juce::String& text) = 0;
};

} // namespace jorv::ui
