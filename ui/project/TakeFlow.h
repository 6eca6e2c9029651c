// Recording on the interface's side: per-player takes and the master recording.
//
// - A loop player's take: armed for the next bar or after a count-in, its live input written
//   to a dated take file in the takes folder that becomes the player's loop (in phase with
//   the bar where it ended when the strip's loop-take option is on).
// - Any other player's take: the notes played on it, replacing its part or overdubbed on it,
//   shown live on its strip while they come and landed as its part.
// - The master recording: started and stopped from the master effects bar or JORV_BOUNCE,
//   each finished take offered in turn in a save dialog (WAV or MP3 by the general page's
//   choice), deleted only on "Discard"; JORV_BOUNCE writes every take to its own file.
//
// The window calls it from its timer (collectTake, pollMidiTake), from the record buttons and
// from the rig's master-take callback; it lands takes on the players through PlayerLoads and
// the PlayerBook the window lends it, and reaches everything else it shows (strips, the
// master bars, the prompt line, dialogs) through TakeFlowHost, which the window implements
// (MainComponent::TakeLink, ui/hub/MainComponent_Bounce.cpp) and tests replace.
//
// Message thread only. The recorders are the rig's; they hand their takes over through their
// own atomics and lock. MP3 exports run on threads of their own and report back on the
// message thread, unless this object is gone by then.
#pragma once

#include "app/FileChoosers.h"
#include "app/Rig.h"
#include "services/players/PlayerBook.h"
#include "services/project/Mp3.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace jorv::ui {

class PlayerLoads;

// The rest of the interface, as the recording sees it. Strips are screen positions 0-7 of the
// bank on screen.
class TakeFlowHost {
public:
    virtual ~TakeFlowHost() = default;

    virtual int bank() const = 0;
    // The project's file (empty: untitled), the name a recording is proposed under.
    virtual juce::File projectFile() const = 0;
    // The keyboards play the strip's player from now on.
    virtual void selectPlayer(int strip) = 0;
    // A strip (and the edit window showing it) takes a sample.
    virtual void pushSample(int strip, std::shared_ptr<const SampleData> sample, const juce::String& name, bool failed)
        = 0;
    // A strip (and the edit window showing it) shows the notes of a take under way.
    virtual void showLiveNotes(int strip, const std::vector<Note>& notes) = 0;
    // The master bar's CLICK pill, the master effects bar's record button, the prompt line.
    virtual void showClick(bool on) = 0;
    virtual void showRecording(bool on) = 0;
    virtual void setStatus(const juce::String& text, juce::Colour colour) = 0;

    // ---- Dialogs ----
    virtual void warn(const juce::String& title, const juce::String& text) = 0;
    // The discard question of an unsaved recording: true for "Discard", false for "Save..."
    // or a dismissal.
    virtual void askDiscard(std::function<void(bool discard)> answer) = 0;
    // A file dialog for `request`, opening at `start` (none: where the request says); the
    // chosen file, or an empty one when cancelled. A new dialog replaces the one still open.
    virtual void chooseFile(
        const ChooserRequest& request, std::optional<juce::File> start, std::function<void(const juce::File&)> chosen)
        = 0;
};

class TakeFlow {
public:
    static constexpr int kPlayers = PlayerBook::kPlayers;
    static constexpr int kStrips = 8;

    TakeFlow(Rig& rig, PlayerBook& book, PlayerLoads& players, TakeFlowHost& host);
    TakeFlow(const TakeFlow&) = delete;
    TakeFlow& operator=(const TakeFlow&) = delete;

    // ---- Per-player takes ----
    // The record button of strip `strip`: stops the take under way on it, else arms one
    // (an audio take on a loop player, a note take on any other).
    void toggleRecord(int strip);
    void armMidiRecord(int strip);
    // The timer's looks: an audio take that is ready lands; a note take follows its recorder.
    void collectTake();
    void landTake(int player, std::vector<float> left, std::vector<float> right, std::int64_t endFrame);
    void pollMidiTake();
    void collectMidiTake();

    // ---- Master recording ----
    void toggleMasterRecord();
    // The bounce hook's end: stops the take once it holds `seconds` of audio, looking again
    // when what is missing should have come; a take that has not grown for half a second
    // (from `heldBefore`, held at `heldSince` on the millisecond counter) ends as it is.
    void stopMasterRecordOnceItHolds(double seconds, double heldBefore, juce::uint32 heldSince = 0);
    // A finished master recording from the rig.
    void offerMasterTake(Rig::MasterTake take);
    void nextMasterTake();
    void saveMasterTake(Rig::MasterTake take, const juce::File& destination, bool asMp3);
    // The window closes: the finished takes nobody saved are kept in the takes folder (each
    // logged), never dropped, and none waits any more.
    void keepTakesAtQuit();

    // ---- State (read by the window and the tests) ----
    // Per strip: count-in, loop take, overdub.
    std::array<std::array<bool, 3>, kStrips> recordOptions {};
    int takeStrip = -1; // the strip armed for a take
    bool takeIsMidi = false;
    std::deque<Rig::MasterTake> masterTakes; // finished, waiting to be offered
    juce::File bounceTarget; // where JORV_BOUNCE writes every finished take; empty: none
    bool offeringTake = false; // a save dialog or the discard question is open for the front take

private:
    Rig& rig;
    Engine& engine;
    Transport& transport;
    PlayerBook& book;
    PlayerLoads& players;
    TakeFlowHost& host;
    std::vector<Note> midiTakeNotes;
    bool loopTakeCopy = false; // the strip's loop-take option when the audio take was armed
    bool freshNoteTake = false; // the note take starts a pattern from nothing
    int midiStateSeen = 0;
    int midiChangesSeen = 0;
    mp3::Exports mp3Exports; // joined when this goes, cancelled first
    // Callbacks posted for later hold it weakly: once this is gone they do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
