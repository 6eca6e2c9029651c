/*
 * Applies loaded sounds and edits of notes and slices to a player's engine state, its copy in the
 * book and the views that show it. A load runs the longest path: decode, tag, choose the mode, set
 * the pitch and loop seat, push the sample, then rebuild the slices and carry the part if needed.
 * Changed parts go through applyPattern and applyFill, which give them to the open edit window or
 * publish them to the rings; retryFills later delivers what did not fit. Callers that change a
 * mode set it in the state before carrying the part, because the seat is reconciled against the
 * mode found there.
 */
#include "ui/project/PlayerLoads.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/stems/StemRouter.h"
#include "services/project/LoadRules.h"
#include "services/project/SampleLoad.h"
#include "ui/project/LoopSeat.h"
#include "ui/project/PartLanding.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

constexpr int kLoadsLoopMode = static_cast<int>(PlayMode::Loop);
constexpr int kLoadsSliceMode = static_cast<int>(PlayMode::Slice);
constexpr int kLoadsSynthMode = static_cast<int>(PlayMode::Synth);
constexpr int kLoadsKitMode = static_cast<int>(PlayMode::Kit);
// Indexed by the host's mood number, so the order here must match moods 0 to 4.
constexpr const char* kLoadsMoodWords[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};

} // namespace

PlayerLoads::PlayerLoads(Engine& e, Transport& t, PlayerBook& b, PlayerLoadsHost& h)
    : engine(e)
    , transport(t)
    , book(b)
    , host(h)
{
}

int PlayerLoads::stripOf(int player) const
{
    // With bank 1 on screen, player 10 is strip 2, while player 5 gives -3 and so -1.
    const int shown = player - host.bank() * kStrips;
    return shown >= 0 && shown < kStrips ? shown : -1;
}

// ---- Loading a sound ----

void PlayerLoads::loadInto(int strip, const juce::File& file, bool byHand, std::shared_ptr<const SampleData> given)
{
    // A negative strip could otherwise reach a player of the previous bank: strip -1 on bank 1
    // works out as player 7.
    if (strip < 0)
        return;
    loadIntoPlayer(playerOf(strip), file, byHand, std::move(given));
}

void PlayerLoads::loadIntoPlayer(int p, const juce::File& file, bool byHand, std::shared_ptr<const SampleData> given)
{
    if (p < 0 || p >= kPlayers)
        return;
    // The strip that shows the player; a player of another bank has none, and its log line
    // counts it by its player number.
    const int shown = p - host.bank() * kStrips;
    const int strip = shown >= 0 && shown < kStrips ? shown : p;
    const auto i = static_cast<std::size_t>(p);
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];

    juce::String why;
    // A sample handed in is used as it is; the file then serves only for its path and name.
    const std::shared_ptr<const SampleData> sample = given != nullptr ? given : loadSample(file, &why);
    m.pickedByHand = byHand;
    // After a failed decode the player keeps its sound, mode, markers and pitch, and the name
    // shown reports the failure.
    if (sample == nullptr) {
        book.sampleNames[i] = "could not decode " + file.getFileName();
        if (strip == shown)
            host.pushSample(strip, {}, book.sampleNames[i], true);
        diag::log("load strip " + juce::String(strip + 1) + ": could not decode " + file.getFileName()
            + (why.isNotEmpty() ? " -- " + why : juce::String()));
        return;
    }

    // What the sound is: its path, its own audio, and what the library knows of it.
    const std::string path = file.getFullPathName().toStdString();
    // The row starts from what the path suggests, then takes the hint measured from the audio, and
    // the library's stored row is consulted last.
    library::SampleTags row = library::analyzePath(path);
    const double rate = static_cast<double>(sample->sampleRate);
    // A sample rate of zero gives a length of 0 rather than a division by zero; 96000 frames at
    // 48000 give 2 seconds.
    const double seconds = rate > 0.0 ? static_cast<double>(sample->frames) / rate : 0.0;
    library::applyAudioHint(
        row, library::measureTail(sample->left.data(), static_cast<std::size_t>(sample->frames), rate));
    if (const library::SampleTags* stored = host.storedTags(path))
        load::adoptStored(row, *stored);

    // A sound of unknown tempo takes the transport's tempo, which the loop length below is then
    // worked out from.
    const float bpm = row.bpm.known() ? static_cast<float>(*row.bpm.value) : static_cast<float>(transport.bpm());
    state.sampleBpm.set(bpm);
    state.bpmManual.set(false);

    // The old mode is kept because the state is overwritten just below, while the part carry at
    // the end needs both modes.
    const int before = state.mode.get();
    const int mode = load::modeAfterLoad(before, byHand, row.kind.value, m.modeBeforeSynth, m.modeBeforeKit);
    state.mode.set(mode);
    // A loop that follows its roll gets no seat applied, so this must be cleared before
    // seatLoopKey runs.
    if (mode == kLoadsLoopMode)
        state.loopFollowsRoll.set(false);
    // Markers are fractions of the sound, so the new one starts out playing from its beginning to
    // its end.
    state.markerL.set(0.0f);
    state.markerS.set(0.0f);
    state.markerE.set(1.0f);
    if (mode == kLoadsLoopMode)
        state.loopLengthBarsX100.set(load::snapLoopLength(sample->frames, bpm, rate));
    // Slice edits and onsets belong to the sound being replaced; they go before refreshSlices
    // works on the new one.
    m.sliceManual.clear();
    m.slicePoints.clear();
    m.onsets = {};

    // When the tags name no instrument, the one already set for the player decides. The pitch
    // below does not borrow it and passes -1 instead.
    const int instrument = row.instrument.known() ? *row.instrument.value : book.instrument[i];
    const bool turntable = load::turntableAfterLoad(mode, instrument, state.pitchMode.get());
    state.pitchMode.set(turntable);
    diag::log(fromUtf8(load::logLine(strip, file.getFileName().toStdString(), seconds, row, mode, turntable)));

    // An unknown instrument is an empty optional, which does not compare equal to 0. The switch is
    // only turned on here, so loading another sound leaves it as it was.
    if (row.instrument.value == 0) // a kick keys the ducker
        state.isSidechainSource.set(true);

    const bool hasRoot = row.root.known() && !row.root.value->empty();
    // Sets the pitch outright, which also drops the seat of the previous sound. It has to come
    // before seatLoopKey, which measures its move from this value.
    state.pitchSemitones.set(load::rootedPitch(row.instrument.known() ? *row.instrument.value : -1, hasRoot,
        library::transposeToC(row), host.keyRoot(), host.writtenRoot()));

    // Kept so that a later seatLoopKey without a row still has tags to use when the library has
    // none stored.
    book.libraryRows[i] = {file.getFullPathName(), row};
    seatLoopKey(p, &row);

    book.samples[i] = sample;
    book.samplePaths[i] = file.getFullPathName();
    host.markFreshLoad(p, byHand);
    book.sampleNames[i] = file.getFileNameWithoutExtension();
    // Samples have no parked slot as patterns do, so a full ring is reported in the name and the
    // load has to be repeated.
    if (!state.samples.push(sample))
        book.sampleNames[i] = juce::String(juce::CharPointer_UTF8("queue full \xe2\x80\x94 try again"));

    if (auto* router = host.stemRouter(); router != nullptr && state.stems.get() != 0)
        router->choose(p, state, sample, state.stems.get(), mode == kLoadsLoopMode);

    if (strip == shown)
        host.pushSample(strip, sample, book.sampleNames[i], false);
    // Comes after the mode, markers and sample are in place, since the slices are worked out from
    // the player's state and the book's sample.
    refreshSlices(p);
    // Only a load that takes the player out of kit or synth mode carries the part here.
    if ((before == kLoadsKitMode || before == kLoadsSynthMode) && mode != before)
        carryPartAcrossModes(p, before, mode);
    host.noteTrackLoad(file);
}

void PlayerLoads::loadFiles(int strip, const juce::StringArray& paths)
{
    if (strip < 0 || strip >= kStrips || paths.isEmpty())
        return;
    // Files beyond the last strip are ignored: four files dropped on strip 6 fill strips 6 and 7.
    for (int k = 0; k < paths.size() && strip + k < kStrips; ++k)
        loadInto(strip + k, droppedFile(paths[k]), true, {});
}

juce::File PlayerLoads::droppedFile(const juce::String& path)
{
    // getChildFile returns an absolute path unchanged, so only relative ones are resolved against
    // the working folder.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// ---- Loop seats and part carrying ----

void PlayerLoads::seatLoopKey(int player, const library::SampleTags* row)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    const library::SampleTags* source = row;
    // Without a row from the caller, the library's stored row comes first, then the one remembered
    // from the load.
    if (source == nullptr) {
        const std::string path = book.samplePaths[i].toStdString();
        source = path.empty() ? nullptr : host.storedTags(path);
        if (source == nullptr)
            source = &book.libraryRows[i].second;
    }
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];
    // The seat is the distance from the present pitch to the pitch the key asks for. At pitch -2
    // with a move of 3, the seat is 5 and the pitch ends at 3. Rounding affects only the seat, so
    // a fraction in the pitch survives: -2.4 ends at 2.6.
    const int now = static_cast<int>(std::lround(state.pitchSemitones.get()));
    int wanted = 0;
    const int instrument = source->instrument.value.value_or(-1);
    // An unknown instrument becomes -1 and fails the range test. Whatever fails here, or has no
    // project key, gets a seat of 0, replacing any earlier one.
    if (instrument >= 10 && instrument <= 17 && source->root.known()) {
        const char* mood = kLoadsMoodWords[std::clamp(host.mood(), 0, 4)];
        if (const auto key = library::projectKeyOf(host.keyRoot(), mood))
            wanted = library::moveFor(*source, nullptr, *key) - now;
    }
    // The wanted seat is stored even when the mode keeps it out of the pitch, so reconcileLoopKey
    // can put it in later.
    m.loopSeat = wanted;
    m.loopSeatApplied = seat::appliedSeat(state.mode.get(), state.loopFollowsRoll.get(), wanted);
    if (m.loopSeatApplied != 0)
        state.pitchSemitones.set(state.pitchSemitones.get() + static_cast<float>(m.loopSeatApplied));
}

void PlayerLoads::reconcileLoopKey(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];
    // Also updates the applied seat, so a second call with nothing changed returns 0. A seat of 3
    // gives -3 on leaving plain loop mode and +3 on coming back.
    const int delta = seat::reconcile(state.mode.get(), state.loopFollowsRoll.get(), m.loopSeat, m.loopSeatApplied);
    if (delta == 0)
        return;
    // Adding the difference keeps pitch changes made in between: a seated pitch of 3 turned up to
    // 4 drops to 1 when the seat comes out.
    state.pitchSemitones.set(state.pitchSemitones.get() + static_cast<float>(delta));
    if (const int strip = stripOf(player); strip >= 0)
        host.syncStrip(strip);
}

void PlayerLoads::carryPartAcrossModes(int player, int from, int to)
{
    if (player < 0 || player >= kPlayers || from == to)
        return;
    const auto i = static_cast<std::size_t>(player);
    // Reads the mode from the state rather than from `to`, so the new mode must already be set
    // there.
    reconcileLoopKey(player);
    if (from == kLoadsKitMode)
        host.releaseKitKey(player); // its kit's kick stops keying the ducker
    // Works on copies, so the book stays as it was when the carry moves nothing.
    std::vector<Note> part = book.notes[i];
    std::vector<Note> fill = book.fills[i];
    PlayerMirror& m = book.mirrors[i];
    // Remembered for the way back: a later load passes both modes to modeAfterLoad, and
    // pickInstrument returns a kit player to modeBeforeKit.
    if (to == kLoadsSynthMode)
        m.modeBeforeSynth = from;
    if (to == kLoadsKitMode)
        m.modeBeforeKit = from;
    const seat::Carry carry = seat::carryPart(from, to, part, fill, m.partCarry);
    // Stopping here also spares the part's roles and strum flag, which applyPattern would clear.
    if (!carry.moved)
        return;
    diag::log("mode: player " + juce::String(player + 1) + " part moved " + juce::String(carry.shift) + " semitones ("
        + carry.reason + ")");
    applyPattern(player, std::move(part));
    applyFill(player, std::move(fill));
}

// ---- Slices ----

void PlayerLoads::refreshSlices(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];
    bool sliced = false;
    m.slicePoints = slices::refresh(state, book.samples[i], m.sliceManual, m.onsets, sliced);
    const int strip = stripOf(player);
    if (strip >= 0)
        host.showStripSlices(strip, m.slicePoints, sliced);
    // The first test matters because a closed edit window reports -1, the same value stripOf gives
    // a player that is off screen. The note and fill paths below guard against the same match.
    if (strip >= 0 && host.editStrip() == strip)
        host.showEditSlices(state.mode.get() == kLoadsKitMode, sliced, m.slicePoints);
}

int PlayerLoads::sliceEditPlayer(int strip)
{
    const int p = playerOf(strip);
    if (strip < 0 || p < 0 || p >= kPlayers)
        return -1;
    const auto i = static_cast<std::size_t>(p);
    auto& state = *engine.players[i];
    if (state.mode.get() != kLoadsSliceMode)
        return -1;
    PlayerMirror& m = book.mirrors[i];
    // Freezing comes before the edit so that a tap or drag works on markers held in sliceManual.
    // The strip is refreshed only when something was frozen.
    if (slices::freezeMarkers(state, m.sliceManual, m.slicePoints) && strip < kStrips)
        host.syncStrip(strip);
    return p;
}

void PlayerLoads::sliceTapAt(int strip, float place, int slice)
{
    const int p = sliceEditPlayer(strip);
    if (p < 0)
        return;
    const auto i = static_cast<std::size_t>(p);
    PlayerMirror& m = book.mirrors[i];
    const slices::Renumber r
        = slices::tap(m.sliceManual, m.slicePoints, place, slice, slices::minGap(book.samples[i].get()));
    if (!r.changed)
        return;
    // A tap can change how the slices are numbered, so the part's notes are renumbered along with
    // them. A drag moves a boundary and leaves the part alone.
    renumberSlicePattern(p, r.from, r.delta);
    refreshSlices(p);
}

void PlayerLoads::sliceDragTo(int strip, int slice, float place)
{
    const int p = sliceEditPlayer(strip);
    if (p < 0)
        return;
    const auto i = static_cast<std::size_t>(p);
    PlayerMirror& m = book.mirrors[i];
    if (slices::drag(m.sliceManual, m.slicePoints, slice, place, slices::minGap(book.samples[i].get())))
        refreshSlices(p);
}

void PlayerLoads::renumberSlicePattern(int player, int from, int delta)
{
    // With no shift or an empty part, applyPattern is skipped, as it would clear the roles and
    // count an edit for nothing.
    if (player < 0 || player >= kPlayers || delta == 0 || book.notes[static_cast<std::size_t>(player)].empty())
        return;
    applyPattern(player, slices::renumbered(book.notes[static_cast<std::size_t>(player)], from, delta));
}

// ---- Parts and fills ----

void PlayerLoads::applyPattern(int player, std::vector<Note> notes)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    book.notes[i] = notes;
    // Roles and strum describe the notes being replaced, so they are cleared with them. A caller
    // that wants them kept has to set them again afterwards.
    book.roles[i] = {};
    book.mirrors[i].strum = false;
    ++book.mirrors[i].partEdits;
    const int strip = stripOf(player);
    if (strip >= 0)
        host.syncStrip(strip);
    if (strip >= 0 && host.editStrip() == strip) {
        // The edit window shows the part and hands it over itself.
        book.parkedPatterns[i].reset();
        host.showEditNotes(book.notes[i]);
        return;
    }
    if (strip >= 0)
        host.showStripNotes(strip, book.notes[i]);
    // Also reached for players of other banks, which have no strip to update but must still get
    // their new part.
    parts::publishPart(*engine.players[i], book.notes[i], book.parkedPatterns[i]);
}

void PlayerLoads::applyFill(int player, std::vector<Note> notes)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    book.fills[i] = std::move(notes);
    book.fillRoles[i] = {};
    // An open edit window takes the fill in place of the direct push; otherwise it is published,
    // whether or not the player is on screen.
    if (const int strip = stripOf(player); strip >= 0 && host.editStrip() == strip) {
        host.showEditFill(book.fills[i]);
        return;
    }
    parts::publishFill(*engine.players[i], book.fills[i], book.parkedFills[i]);
}

void PlayerLoads::retryFills()
{
    // Goes through the players of every bank, since a part can be parked for one that is off
    // screen.
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        // Patterns the audio thread is done with are let go here: a full retire ring would
        // keep every newer part and fill out of the player.
        auto& state = *engine.players[i];
        PlayerState::PatternPtr done;
        // Popping drops the reference here, so a pattern whose last owner was the ring is freed on
        // this thread and not on the audio thread.
        while (state.patternRetire.pop(done))
            done.reset();
        parts::retryParked(state, book.parkedPatterns[i], book.parkedFills[i]);
        host.flushEditPending(p); // the window's own edits land after anything older
    }
}

// ---- The strips' edits ----

void PlayerLoads::pickInstrument(int strip, int family, int instrument, const std::string& name)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    book.family[i] = family;
    book.instrument[i] = instrument;
    book.instrumentName[i] = name;
    book.crates[i].clear(); // the next crate step starts over for the new instrument
    book.pickIndex[i] = 0;
    host.instrumentPicked(p);
    auto& state = *engine.players[i];
    // Players in other modes keep their mode; only a kit has to give way to the picked instrument.
    if (state.mode.get() != kLoadsKitMode)
        return;
    int back = book.mirrors[i].modeBeforeKit;
    // If the remembered mode is kit itself, going back would change nothing, so loop mode is used
    // instead.
    if (back == kLoadsKitMode)
        back = kLoadsLoopMode;
    // Set before the two calls below: refreshSlices reads the mode to choose what the edit window
    // shows, and the carry reconciles the loop seat against it.
    state.mode.set(back);
    refreshSlices(p);
    carryPartAcrossModes(p, kLoadsKitMode, back);
    // The carry refreshes the strip only when the seat or the part moved, so the mode change
    // itself is shown here.
    if (const int shown = stripOf(p); shown >= 0)
        host.syncStrip(shown);
}

void PlayerLoads::notesEdited(int strip, const std::vector<Note>& notes)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers)
        return;
    // Stores the edit without pushing a pattern or clearing roles, unlike applyPattern. It comes
    // first because rolesFromEdit is given only the player number, not the notes.
    book.notes[static_cast<std::size_t>(p)] = notes;
    if (host.editStrip() == strip)
        host.showEditNotesQuietly(notes);
    host.rolesFromEdit(p);
}

} // namespace jorv::ui
