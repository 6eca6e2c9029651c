/*
 * Turns record-button presses into armed recorders and lands what they bring back. toggleRecord
 * arms the audio or the note recorder; the timer's calls to collectTake and pollMidiTake then find
 * the finished take and land it, which changes the player's state, the book and the strip and may
 * launch the player. What was noted at arming is used again at landing. Master recordings go
 * another way: offerMasterTake saves to the bounce target at once or queues the take, and
 * nextMasterTake works through the queue one dialog at a time.
 */
#include "ui/project/TakeFlow.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/TempFiles.h"
#include "app/Theme.h"
#include "jorv/sources/Sequencer.h"
#include "jorv/stems/StemRouter.h"
#include "ui/project/MasterExport.h"
#include "ui/project/PlayerLoads.h"
#include "ui/project/Takes.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <mutex>

namespace jorv::ui {

TakeFlow::TakeFlow(Rig& r, PlayerBook& b, PlayerLoads& p, TakeFlowHost& h)
    : rig(r)
    , engine(r.engine)
    , transport(r.transport)
    , book(b)
    , players(p)
    , host(h)
{
}

// ---- Per-player takes ----

void TakeFlow::toggleRecord(int strip)
{
    strip = std::clamp(strip, 0, kStrips - 1);
    auto& takeRecorder = rig.takeRecorder;
    auto& midiRecorder = rig.midiRecorder;
    // takeIsMidi tells which recorder holds the current take, so it is read before anything is
    // armed anew. A press on the strip that owns the take stops it; a press on another strip
    // abandons it and arms there.
    const int active = takeIsMidi ? midiRecorder.state.load() : takeRecorder.state.load();
    if (active != TakeRecorder::kIdle && strip == takeStrip) {
        if (takeIsMidi)
            midiRecorder.stop(transport);
        else
            takeRecorder.stop(true);
        return;
    }
    // Both are cancelled because the take being left may be of the other kind than the one armed
    // next.
    takeRecorder.cancel();
    midiRecorder.cancel();

    const int p = host.bank() * kStrips + strip;
    auto& state = *engine.players[static_cast<std::size_t>(p)];
    if (state.mode.get() != static_cast<int>(PlayMode::Loop)) {
        armMidiRecord(strip);
        return;
    }
    const auto& takeOptions = recordOptions[static_cast<std::size_t>(strip)];
    const bool countIn = takeOptions[0];
    takeRecorder.arm(countIn ? TakeRecorder::Arm::CountIn : TakeRecorder::Arm::NextBar, p,
        takes::takeBars(state.loopLengthBarsX100.get()));
    takeStrip = strip;
    takeIsMidi = false;
    // Copied now, since landTake reads it only when the take is over and the strip's option may
    // have been switched meanwhile.
    loopTakeCopy = takeOptions[1];

    state.launchCommand.store(2);
    VoiceEvent stop;
    stop.kind = VoiceEvent::kKill;
    state.events.push(stop); // dropped when the ring is full
    if (countIn) {
        rig.click.on.store(true);
        host.showClick(true);
    }
}

void TakeFlow::armMidiRecord(int strip)
{
    host.selectPlayer(strip);
    const int p = host.bank() * kStrips + strip;
    auto& state = *engine.players[static_cast<std::size_t>(p)];
    const auto& takeOptions = recordOptions[static_cast<std::size_t>(strip)];
    const bool countIn = takeOptions[0];
    const bool overdub = takeOptions[2];
    std::int64_t origin = -1;
    // An overdub counts as fresh only when the player has neither a pattern length nor notes. If
    // it is not fresh and the player is in play state 2, the recorder gets the frame of the
    // player's start beat as origin; otherwise the origin stays -1.
    if (overdub) {
        freshNoteTake = state.seqLengthBarsX100.get() <= 0 && book.notes[static_cast<std::size_t>(p)].empty();
        if (state.playState.get() == 2 && !freshNoteTake)
            origin = transport.frameAtBeat(state.startBeat.get());
    } else {
        freshNoteTake = true;
    }
    rig.midiRecorder.arm(transport, p, countIn, takes::takeBars(state.loopLengthBarsX100.get()), !overdub, origin);
    takeStrip = strip;
    takeIsMidi = true;
    midiStateSeen = MidiRecorder::kArmed;
    if (countIn) {
        rig.click.on.store(true);
        host.showClick(true);
    }
}

void TakeFlow::collectTake()
{
    auto& recorder = rig.takeRecorder;
    // The flag is loaded with acquire before stopFrame is read; the other order could pair a new
    // flag with an old end frame.
    if (!recorder.ready.load(std::memory_order_acquire))
        return;
    const std::int64_t endFrame = recorder.stopFrame;
    const int player = recorder.slot.load();
    std::vector<float> left, right;
    if (recorder.collect(left, right) > 0)
        landTake(player, std::move(left), std::move(right), endFrame);
}

void TakeFlow::landTake(int player, std::vector<float> left, std::vector<float> right, std::int64_t endFrame)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    const juce::Time now = juce::Time::getCurrentTime();
    const double rate = rig.deviceRate;
    juce::String error;
    // A failed write does not stop the take from landing: the sample is held in memory, with an
    // empty path in the book and a name made from the clock, such as "take 14:05".
    const juce::File file = takes::write(left, right, rate, now, error);
    const bool written = file != juce::File();
    if (written) {
        diag::log("take: strip " + juce::String(player + 1) + " written to " + file.getFileName() + ", "
            + juce::String(static_cast<int>(left.size())) + " frames");
    } else {
        diag::log("take: strip " + juce::String(player + 1) + " NOT written -- " + error);
        host.setStatus(juce::String(juce::CharPointer_UTF8("take not saved \xe2\x80\x94 ")) + error, theme::amber);
    }

    auto& state = *engine.players[i];
    // The take gets the transport's tempo at landing and markers spanning the whole recording, so
    // nothing set for the previous sample carries over.
    state.sampleBpm.set(static_cast<float>(transport.bpm()));
    state.bpmManual.set(false);
    state.markerL.set(0.0f);
    state.markerS.set(0.0f);
    state.markerE.set(1.0f);
    const auto sample
        = takes::sampleOf(std::move(left), std::move(right), rate, written ? file.getFullPathName() : juce::String());
    state.samples.push(sample); // not pushed when the ring is full
    // Read here because the mode is set to Loop further down, while the router is passed the one
    // from before the take.
    const bool wasLoop = state.mode.get() == static_cast<int>(PlayMode::Loop);
    if (auto* router = rig.stemRouter(); router != nullptr && state.stems.get() != 0)
        router->choose(player, state, sample, state.stems.get(), wasLoop);

    book.samples[i] = sample;
    book.samplePaths[i] = written ? file.getFullPathName() : juce::String();
    book.sampleNames[i] = written ? takes::displayName(file) : "take " + now.formatted("%H:%M");
    book.libraryRows[i] = {};
    host.pushSample(player - host.bank() * kStrips, sample, book.sampleNames[i], false);

    state.mode.set(static_cast<int>(PlayMode::Loop));
    state.loopFollowsRoll.set(false);
    book.mirrors[i].loopSeat = 0;
    players.reconcileLoopKey(player);
    // Without the loop-take option the player has its new loop but is not launched.
    if (loopTakeCopy) {
        if (endFrame > 0)
            state.launchRequest.store(endFrame); // in phase with the bar where the take ended
        else
            state.launchCommand.store(1);
    }
    takeStrip = -1;
    loopTakeCopy = false;
}

void TakeFlow::pollMidiTake()
{
    auto& recorder = rig.midiRecorder;
    recorder.poll(transport);
    const int state = recorder.state.load();
    if (state != midiStateSeen) {
        // A replacing take clears the old part when recording begins, not when it is armed, so a
        // take cancelled while still waiting leaves the part as it was.
        if (state == MidiRecorder::kRecording && recorder.replace)
            players.applyPattern(recorder.slot, {});
        midiStateSeen = state;
    }
    const int changes = recorder.version.load();
    // The version count spares a redraw when nothing changed. An idle recorder leaves the list
    // empty, which wipes the live notes from the strip.
    if (changes != midiChangesSeen) {
        midiChangesSeen = changes;
        midiTakeNotes.clear();
        if (state != MidiRecorder::kIdle)
            recorder.peek(transport, midiTakeNotes);
        // The take may belong to a bank that is not on screen: player 11 gives position 3 with
        // bank 1 showing, but 11 with bank 0, and then nothing is drawn.
        const int position = recorder.slot - host.bank() * kStrips;
        if (position >= 0 && position < kStrips)
            host.showLiveNotes(position, midiTakeNotes);
    }
    collectMidiTake();
}

void TakeFlow::collectMidiTake()
{
    auto& recorder = rig.midiRecorder;
    int player = 0;
    std::int64_t origin = -1;
    bool replace = false;
    int bars = 0;
    {
        // The ready flag and the fields describing the take are copied under one lock so that they
        // belong together; the block ends before the pattern is applied, so the lock is held only
        // briefly.
        const std::lock_guard<std::mutex> hold(recorder.lock);
        if (!recorder.ready)
            return;
        player = recorder.slot;
        origin = recorder.anchorRequest;
        replace = recorder.replace;
        bars = recorder.lengthBars;
    }
    std::vector<Note> notes;
    recorder.collect(notes);
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    std::vector<Note> existing;
    // A replacing take brings its own length, 4 bars becoming 400, and loops from 0. Both are set
    // before placeNotes is called, since its arguments are read back from the state.
    if (replace) {
        state.seqLengthBarsX100.set(std::max(bars, 0) * 100);
        state.loopStartBarsX100.set(0);
    } else {
        existing = book.notes[static_cast<std::size_t>(player)];
    }
    players.applyPattern(player,
        takes::placeNotes(existing, std::move(notes), state.seqLengthBarsX100.get(), Sequencer::loopStartBeats(state)));

    // A player in play state 2 is left alone unless this take is anchored, that is, fresh and with
    // an origin. An anchored take with origin 48000 is launched from that frame in any play state;
    // origin -1 gives the plain launch command. Frame 0 counts as an origin only when anchored.
    const bool anchored = origin >= 0 && freshNoteTake;
    if (!(state.playState.get() == 2 && !anchored)) {
        if (origin > 0 || anchored)
            state.launchRequest.store(origin);
        else
            state.launchCommand.store(1);
    }
    freshNoteTake = false;
    takeStrip = -1;
    takeIsMidi = false;
    midiStateSeen = MidiRecorder::kIdle;
}

// ---- Master recording ----

void TakeFlow::toggleMasterRecord()
{
    if (!rig.canRecordMaster())
        return;
    if (rig.isMasterRecording()) {
        rig.stopMasterRecord();
        host.showRecording(false);
        return;
    }
    if (rig.startMasterRecord()) {
        host.showRecording(true);
        host.setStatus("recording the master", theme::red);
        diag::log("bounce: recording");
    } else {
        host.setStatus("could not start recording: no audio device running, or no room for the file", theme::amber);
        diag::log("bounce: start refused");
    }
}

void TakeFlow::stopMasterRecordOnceItHolds(double seconds, double heldBefore, juce::uint32 heldSince)
{
    if (!rig.isMasterRecording())
        return;
    const double held = rig.masterRecordSeconds();
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // A first call passes a negative heldBefore, so it cannot count as stalled. The counter is
    // unsigned, so the difference stays right when it wraps round to 0.
    const bool stalled = heldBefore >= 0.0 && held <= heldBefore && now - heldSince >= 500;
    if (held >= seconds || stalled) {
        // Going through the toggle also puts the record button out. It stops, and does not start,
        // because a recording was found running above.
        toggleMasterRecord();
        return;
    }
    // Looked at again once what is missing should be there (a little after, never sooner than
    // 20 ms): the take ends within a few blocks of its length.
    const int waitMs = std::clamp(static_cast<int>((seconds - held) * 1000.0) + 10, 20, 1000);
    // With 10 seconds wanted and 9.5 held, the wait is 510 ms. If the next look still finds 9.5,
    // the 500 ms of standstill have passed and the take ends. Growth restarts that clock; a look
    // without growth carries the old time on.
    const bool grew = heldBefore < 0.0 || held > heldBefore;
    const double before = grew ? held : heldBefore;
    const juce::uint32 since = grew ? now : heldSince;
    juce::Timer::callAfterDelay(waitMs, [this, token = std::weak_ptr<bool>(alive), seconds, before, since] {
        if (!token.expired())
            stopMasterRecordOnceItHolds(seconds, before, since);
    });
}

void TakeFlow::keepTakesAtQuit()
{
    for (auto& take : masterTakes) {
        if (!take.file.existsAsFile())
            continue;
        const juce::File kept = keepInTakes(take.file);
        // When the take could not be moved, kept is empty and the log names the place where the
        // recording was.
        diag::log("quit: master take kept at " + (kept != juce::File() ? kept : take.file).getFullPathName());
    }
    masterTakes.clear();
}

void TakeFlow::offerMasterTake(Rig::MasterTake take)
{
    host.showRecording(false);
    if (bounce::unusable(take)) {
        host.setStatus("nothing was recorded", theme::amber);
        diag::log("bounce: nothing was recorded");
        if (take.file != juce::File() && take.file.existsAsFile())
            take.file.deleteFile();
        return;
    }
    diag::log(bounce::takeLine(take));
    // With a bounce target there is no queue and no dialog; MP3 is chosen only when both the
    // extension and the encoder allow it.
    if (bounceTarget != juce::File()) {
        const bool asMp3 = bounceTarget.hasFileExtension("mp3") && mp3::available();
        saveMasterTake(std::move(take), bounceTarget, asMp3);
        return;
    }
    masterTakes.push_back(std::move(take));
    if (!offeringTake)
        nextMasterTake();
}

void TakeFlow::nextMasterTake()
{
    if (masterTakes.empty())
        return;
    // Stays true until the front take is saved or discarded, so a take that finishes meanwhile
    // only joins the queue and opens no second dialog.
    offeringTake = true;
    const Rig::MasterTake& front = masterTakes.front();
    auto& prefs = GeneralPrefs::current();
    const bool asMp3 = prefs.bounceMp3 && mp3::available();
    const juce::String extension = asMp3 ? ".mp3" : ".wav";
    const juce::File start
        = bounce::proposedFolder(prefs.bounceFolder)
              .getChildFile(bounce::proposedName(host.projectFile(), juce::Time::getCurrentTime(), extension));
    const juce::String title = bounce::dialogTitle(front);
    const std::weak_ptr<bool> token = alive;

    // Runs when the dialog closes, perhaps after keepTakesAtQuit has emptied the queue or this
    // object is gone, so both are checked before front() is touched.
    auto chosen = [this, token, asMp3](const juce::File& file) {
        if (token.expired() || masterTakes.empty())
            return;
        if (file != juce::File()) {
            const bounce::Destination d = bounce::destinationFor(file, asMp3, mp3::available());
            auto& p = GeneralPrefs::current();
            p.bounceFolder = d.file.getParentDirectory().getFullPathName();
            p.save();
            Rig::MasterTake take = std::move(masterTakes.front());
            masterTakes.pop_front();
            offeringTake = false;
            saveMasterTake(std::move(take), d.file, d.asMp3);
            nextMasterTake();
            return;
        }
        // The take stays at the front while the question is open; only a "Discard" answer deletes
        // its file.
        host.askDiscard([this, token](bool discard) {
            if (token.expired() || masterTakes.empty())
                return;
            if (discard) {
                masterTakes.front().file.deleteFile();
                masterTakes.pop_front();
                host.setStatus("recording discarded", theme::amber);
                offeringTake = false;
            }
            // "Save..." or a dismissal: the recording stays and its dialog comes again.
            nextMasterTake();
        });
    };

    ChooserRequest request;
    request.key = "take";
    request.title = title;
    request.kind = ChooserRequest::Kind::saveFile;
    request.patterns = "*" + extension;
    request.start = start;
    request.fileName = start.getFileName();
    host.chooseFile(request, start, std::move(chosen));
}

void TakeFlow::saveMasterTake(Rig::MasterTake take, const juce::File& destination, bool asMp3)
{
    // The WAV is saved before this returns, whereas the MP3 is encoded in the background, so its
    // outcome is reported from a callback.
    if (!asMp3) {
        if (bounce::saveWav(take, destination)) {
            host.setStatus("saved " + destination.getFileName(), theme::green);
            diag::log("bounce: saved " + destination.getFileName());
        } else {
            host.warn("Could not save the recording",
                "Could not write " + destination.getFullPathName() + "\n\nThe recording is still at "
                    + take.file.getFullPathName());
        }
        return;
    }
    host.setStatus("saving " + destination.getFileName() + " ...", theme::green);
    const juce::File wav = take.file;
    // The exports are this object's own: their results come back only while it lives.
    mp3Exports.start(wav, destination, [this, destination, wav](juce::Result result) {
        if (result.wasOk()) {
            host.setStatus("saved " + destination.getFileName(), theme::green);
            diag::log("bounce: saved " + destination.getFileName());
            return;
        }
        diag::log("bounce: mp3 failed: " + result.getErrorMessage());
        host.warn("Could not save the MP3",
            result.getErrorMessage() + "\n\nThe recording is still at " + wav.getFullPathName());
    });
}

} // namespace jorv::ui
