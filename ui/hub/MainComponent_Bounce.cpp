// Recording: per-player takes (a loop player's live input as a dated take file that becomes
// its loop, any other player's played notes as its part) and the master recording with its
// save dialog, discard question and WAV or MP3 export.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "jorv/sources/Sequencer.h"
#include "jorv/stems/StemRouter.h"
#include "ui/edit/EditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/project/MasterExport.h"
#include "ui/project/Takes.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

namespace diag = jorv::ui::diag;
namespace bounce = jorv::ui::bounce;
namespace takes = jorv::ui::takes;

namespace {

using SafeMain = juce::Component::SafePointer<MainComponent>;

void bounceWarn(MainComponent& main, const juce::String& title, const juce::String& text)
{
    if (main.dialogs.warn) {
        main.dialogs.warn(title, text);
        return;
    }
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
}

void bounceAskDiscard(MainComponent& main, std::function<void(bool)> answer)
{
    if (main.dialogs.askDiscard)
        main.dialogs.askDiscard(std::move(answer));
    else
        bounce::askDiscardInBox(std::move(answer));
}

} // namespace

// ---- Per-player takes ----

void MainComponent::toggleRecord(int strip)
{
    strip = std::clamp(strip, 0, kStrips - 1);
    auto& takeRecorder = rig.takeRecorder;
    auto& midiRecorder = rig.midiRecorder;
    const int active = takeIsMidi ? midiRecorder.state.load() : takeRecorder.state.load();
    if (active != jorv::TakeRecorder::kIdle && strip == takeStrip) {
        if (takeIsMidi)
            midiRecorder.stop(transport);
        else
            takeRecorder.stop(true);
        return;
    }
    takeRecorder.cancel();
    midiRecorder.cancel();

    const int p = bank * kStrips + strip;
    auto& state = *engine.players[static_cast<std::size_t>(p)];
    if (state.mode.get() != static_cast<int>(jorv::PlayMode::Loop)) {
        armMidiRecord(strip);
        return;
    }
    const auto& takeOptions = recordOptions[static_cast<std::size_t>(strip)];
    const bool countIn = takeOptions[0];
    takeRecorder.arm(countIn ? jorv::TakeRecorder::Arm::CountIn : jorv::TakeRecorder::Arm::NextBar, p,
        takes::takeBars(state.loopLengthBarsX100.get()));
    takeStrip = strip;
    takeIsMidi = false;
    loopTakeCopy = takeOptions[1];

    state.launchCommand.store(2);
    jorv::VoiceEvent stop;
    stop.kind = jorv::VoiceEvent::kKill;
    state.events.push(stop); // dropped when the ring is full
    if (countIn) {
        rig.click.on.store(true);
        masterBar->setClick(true);
    }
}

void MainComponent::armMidiRecord(int strip)
{
    selectPlayer(strip);
    const int p = bank * kStrips + strip;
    auto& state = *engine.players[static_cast<std::size_t>(p)];
    const auto& takeOptions = recordOptions[static_cast<std::size_t>(strip)];
    const bool countIn = takeOptions[0];
    const bool overdub = takeOptions[2];
    std::int64_t origin = -1;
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
    midiStateSeen = jorv::MidiRecorder::kArmed;
    if (countIn) {
        rig.click.on.store(true);
        masterBar->setClick(true);
    }
}

void MainComponent::collectTake()
{
    auto& recorder = rig.takeRecorder;
    if (!recorder.ready.load(std::memory_order_acquire))
        return;
    const std::int64_t endFrame = recorder.stopFrame;
    const int player = recorder.slot.load();
    std::vector<float> left, right;
    if (recorder.collect(left, right) > 0)
        landTake(player, std::move(left), std::move(right), endFrame);
}

void MainComponent::landTake(int player, std::vector<float> left, std::vector<float> right, std::int64_t endFrame)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    const juce::Time now = juce::Time::getCurrentTime();
    const double rate = rig.deviceRate;
    juce::String error;
    const juce::File file = takes::write(left, right, rate, now, error);
    const bool written = file != juce::File();
    if (written) {
        diag::log("take: strip " + juce::String(player + 1) + " written to " + file.getFileName() + ", "
            + juce::String(static_cast<int>(left.size())) + " frames");
    } else {
        diag::log("take: strip " + juce::String(player + 1) + " NOT written -- " + error);
        setStatus(juce::String(juce::CharPointer_UTF8("take not saved \xe2\x80\x94 ")) + error, theme::amber);
    }

    auto& state = *engine.players[i];
    state.sampleBpm.set(static_cast<float>(transport.bpm()));
    state.bpmManual.set(false);
    state.markerL.set(0.0f);
    state.markerS.set(0.0f);
    state.markerE.set(1.0f);
    const auto sample
        = takes::sampleOf(std::move(left), std::move(right), rate, written ? file.getFullPathName() : juce::String());
    state.samples.push(sample); // not pushed when the ring is full
    const bool wasLoop = state.mode.get() == static_cast<int>(jorv::PlayMode::Loop);
    if (auto* router = rig.stemRouter(); router != nullptr && state.stems.get() != 0)
        router->choose(player, state, sample, state.stems.get(), wasLoop);

    book.samples[i] = sample;
    book.samplePaths[i] = written ? file.getFullPathName() : juce::String();
    book.sampleNames[i] = written ? takes::displayName(file) : "take " + now.formatted("%H:%M");
    book.libraryRows[i] = {};
    pushSample(player - bank * kStrips, sample, book.sampleNames[i], false);

    state.mode.set(static_cast<int>(jorv::PlayMode::Loop));
    state.loopFollowsRoll.set(false);
    book.mirrors[i].loopSeat = 0;
    reconcileLoopKey(player);
    if (loopTakeCopy) {
        if (endFrame > 0)
            state.launchRequest.store(endFrame); // in phase with the bar where the take ended
        else
            state.launchCommand.store(1);
    }
    takeStrip = -1;
    loopTakeCopy = false;
}

void MainComponent::pollMidiTake()
{
    auto& recorder = rig.midiRecorder;
    recorder.poll(transport);
    const int state = recorder.state.load();
    if (state != midiStateSeen) {
        if (state == jorv::MidiRecorder::kRecording && recorder.replace)
            applyPattern(recorder.slot, {});
        midiStateSeen = state;
    }
    const int changes = recorder.version.load();
    if (changes != midiChangesSeen) {
        midiChangesSeen = changes;
        midiTakeNotes.clear();
        if (state != jorv::MidiRecorder::kIdle)
            recorder.peek(transport, midiTakeNotes);
        const int position = recorder.slot - bank * kStrips;
        if (position >= 0 && position < kStrips) {
            strips[static_cast<std::size_t>(position)]->setLiveNotes(midiTakeNotes);
            if (position == focusStrip)
                editWindow->setLiveNotes(midiTakeNotes);
        }
    }
    collectMidiTake();
}

void MainComponent::collectMidiTake()
{
    auto& recorder = rig.midiRecorder;
    int player = 0;
    std::int64_t origin = -1;
    bool replace = false;
    int bars = 0;
    {
        const std::lock_guard<std::mutex> hold(recorder.lock);
        if (!recorder.ready)
            return;
        player = recorder.slot;
        origin = recorder.anchorRequest;
        replace = recorder.replace;
        bars = recorder.lengthBars;
    }
    std::vector<jorv::Note> notes;
    recorder.collect(notes);
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    std::vector<jorv::Note> existing;
    if (replace) {
        state.seqLengthBarsX100.set(std::max(bars, 0) * 100);
        state.loopStartBarsX100.set(0);
    } else {
        existing = book.notes[static_cast<std::size_t>(player)];
    }
    applyPattern(player,
        takes::placeNotes(
            existing, std::move(notes), state.seqLengthBarsX100.get(), jorv::Sequencer::loopStartBeats(state)));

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
    midiStateSeen = jorv::MidiRecorder::kIdle;
}

// ---- Master recording ----

void MainComponent::toggleMasterRecord()
{
    if (!rig.canRecordMaster())
        return;
    if (rig.isMasterRecording()) {
        rig.stopMasterRecord();
        masterFxBar->setRecording(false);
        return;
    }
    if (rig.startMasterRecord()) {
        masterFxBar->setRecording(true);
        setStatus("recording the master", theme::red);
        diag::log("bounce: recording");
    } else {
        setStatus("could not start recording: no audio device running, or no room for the file", theme::amber);
        diag::log("bounce: start refused");
    }
}

void MainComponent::stopMasterRecordOnceItHolds(double seconds, double heldBefore, juce::uint32 heldSince)
{
    if (!rig.isMasterRecording())
        return;
    const double held = rig.masterRecordSeconds();
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    const bool stalled = heldBefore >= 0.0 && held <= heldBefore && now - heldSince >= 500;
    if (held >= seconds || stalled) {
        toggleMasterRecord();
        return;
    }
    // Looked at again once what is missing should be there (a little after, never sooner than
    // 20 ms): the take ends within a few blocks of its length.
    const int waitMs = std::clamp(static_cast<int>((seconds - held) * 1000.0) + 10, 20, 1000);
    const bool grew = heldBefore < 0.0 || held > heldBefore;
    const double before = grew ? held : heldBefore;
    const juce::uint32 since = grew ? now : heldSince;
    juce::Timer::callAfterDelay(
        waitMs, [safe = juce::Component::SafePointer<MainComponent>(this), seconds, before, since] {
            if (safe != nullptr)
                safe->stopMasterRecordOnceItHolds(seconds, before, since);
        });
}

void MainComponent::offerMasterTake(jorv::Rig::MasterTake take)
{
    masterFxBar->setRecording(false);
    if (bounce::unusable(take)) {
        setStatus("nothing was recorded", theme::amber);
        diag::log("bounce: nothing was recorded");
        if (take.file != juce::File() && take.file.existsAsFile())
            take.file.deleteFile();
        return;
    }
    diag::log(bounce::takeLine(take));
    if (bounceTarget != juce::File()) {
        const bool asMp3 = bounceTarget.hasFileExtension("mp3") && jorv::ui::mp3::available();
        saveMasterTake(std::move(take), bounceTarget, asMp3);
        return;
    }
    masterTakes.push_back(std::move(take));
    if (!offeringTake)
        nextMasterTake();
}

void MainComponent::nextMasterTake()
{
    if (masterTakes.empty())
        return;
    offeringTake = true;
    const jorv::Rig::MasterTake& front = masterTakes.front();
    auto& prefs = jorv::ui::GeneralPrefs::current();
    const bool asMp3 = prefs.bounceMp3 && jorv::ui::mp3::available();
    const juce::String extension = asMp3 ? ".mp3" : ".wav";
    const juce::File start
        = bounce::proposedFolder(prefs.bounceFolder)
              .getChildFile(bounce::proposedName(projectFile, juce::Time::getCurrentTime(), extension));
    const juce::String title = bounce::dialogTitle(front);

    auto chosen = [safe = SafeMain(this), asMp3](const juce::File& file) {
        auto* self = safe.getComponent();
        if (self == nullptr || self->masterTakes.empty())
            return;
        if (file != juce::File()) {
            const bounce::Destination d = bounce::destinationFor(file, asMp3, jorv::ui::mp3::available());
            auto& p = jorv::ui::GeneralPrefs::current();
            p.bounceFolder = d.file.getParentDirectory().getFullPathName();
            p.save();
            jorv::Rig::MasterTake take = std::move(self->masterTakes.front());
            self->masterTakes.pop_front();
            self->offeringTake = false;
            self->saveMasterTake(std::move(take), d.file, d.asMp3);
            self->nextMasterTake();
            return;
        }
        bounceAskDiscard(*self, [safe](bool discard) {
            auto* me = safe.getComponent();
            if (me == nullptr || me->masterTakes.empty())
                return;
            if (discard) {
                me->masterTakes.front().file.deleteFile();
                me->masterTakes.pop_front();
                me->setStatus("recording discarded", theme::amber);
                me->offeringTake = false;
            }
            // "Save..." or a dismissal: the recording stays and its dialog comes again.
            me->nextMasterTake();
        });
    };

    if (dialogs.chooseFile) {
        dialogs.chooseFile(true, title, start, "*" + extension, std::move(chosen));
        return;
    }
    jorv::ui::ChooserRequest request;
    request.key = "take";
    request.title = title;
    request.kind = jorv::ui::ChooserRequest::Kind::saveFile;
    request.patterns = "*" + extension;
    request.start = start;
    request.fileName = start.getFileName();
    takeChooser = std::make_unique<jorv::ui::FileChooserBox>(request, this, std::move(chosen));
}

void MainComponent::saveMasterTake(jorv::Rig::MasterTake take, const juce::File& destination, bool asMp3)
{
    if (!asMp3) {
        if (bounce::saveWav(take, destination)) {
            setStatus("saved " + destination.getFileName(), theme::green);
            diag::log("bounce: saved " + destination.getFileName());
        } else {
            bounceWarn(*this, "Could not save the recording",
                "Could not write " + destination.getFullPathName() + "\n\nThe recording is still at "
                    + take.file.getFullPathName());
        }
        return;
    }
    setStatus("saving " + destination.getFileName() + " ...", theme::green);
    const juce::File wav = take.file;
    mp3Exports.start(wav, destination, [safe = SafeMain(this), destination, wav](juce::Result result) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        if (result.wasOk()) {
            self->setStatus("saved " + destination.getFileName(), theme::green);
            diag::log("bounce: saved " + destination.getFileName());
            return;
        }
        diag::log("bounce: mp3 failed: " + result.getErrorMessage());
        bounceWarn(*self, "Could not save the MP3",
            result.getErrorMessage() + "\n\nThe recording is still at " + wav.getFullPathName());
    });
}
