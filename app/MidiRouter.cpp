/*
 * Carries MIDI between the devices, the players and the transport. Incoming messages pass through
 * handleMessage, which offers them in turn to clock following, control mapping and note routing;
 * notes end as events in a player's ring, and mapping events wait in a ring of their own. On the
 * way out, emitClock computes tick times block by block and timerCallback hands them to the
 * output. The output pointer is guarded by outputLock, while the rest of what the two sides share
 * is mostly atomic. Inputs are known by their position in the open list, so that list, the matrix
 * and the map must be updated together.
 */
#include "app/MidiRouter.h"

#include "app/Diagnostics.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

constexpr int kRouterMinSemi = -36;
constexpr int kRouterMaxSemi = 36;

// The MIDI velocity of a 0-1 value the way the echo computes it: truncated, at most 127.
int routerVelocity7(float v)
{
    // Written as a negated comparison so that NaN also gives 0. A value of 0.5 gives 63.5,
    // truncated to 63.
    if (!(v > 0.0f))
        return 0;
    return std::min(127, static_cast<int>(v * 127.0f));
}

void routerSetHeldKey(PlayerState& s, int note, bool on)
{
    // The bitmap covers 73 semitones. A note outside it is merely not shown as held; its voice
    // event is pushed separately by the callers.
    if (note < kRouterMinSemi || note > kRouterMaxSemi)
        return;
    // Note 0 is bit 36 of word 0, and note 30 is bit 66, which is bit 2 of word 1.
    const int bit = note - kRouterMinSemi;
    const std::uint64_t mask = std::uint64_t {1} << (bit & 63);
    auto& word = s.heldKeys[static_cast<std::size_t>(bit >> 6)];
    if (on)
        word.fetch_or(mask, std::memory_order_relaxed);
    else
        word.fetch_and(~mask, std::memory_order_relaxed);
}

} // namespace

// Eight keys from middle C up are pads 0 to 7 directly. Other keys follow the General MIDI
// percussion layout, with several drums sharing a pad, such as all the toms on pad 6. The result
// is -1 when the key has no pad.
int kitPadForMidiNote(int midiNote)
{
    if (midiNote >= 60 && midiNote <= 67)
        return midiNote - 60;
    switch (midiNote) {
    case 35:
    case 36:
        return 0;
    case 37:
    case 38:
    case 40:
        return 1;
    case 39:
        return 2;
    case 42:
    case 44:
        return 3;
    case 46:
        return 4;
    case 75:
        return 5;
    case 41:
    case 43:
    case 45:
    case 47:
    case 48:
    case 50:
        return 6;
    case 49:
    case 51:
    case 52:
    case 53:
    case 55:
    case 57:
    case 59:
        return 7;
    default:
        return -1;
    }
}

MidiRouter::MidiRouter(Transport& t, Engine& e, MidiRecorder& r)
    : clockMs([] { return juce::Time::getMillisecondCounterHiRes(); })
    , transport(t)
    , engine(e)
    , recorder(r)
    , system(makeJuceMidiSystem())
{
    for (auto& id : inputIds)
        id.store(nullptr, std::memory_order_relaxed);
}

MidiRouter::~MidiRouter()
{
    // The timer and the inputs both use the output, so they are stopped before it is taken away.
    stopTimer();
    closeInputs();
    std::unique_ptr<MidiOut> old;
    {
        std::lock_guard<std::mutex> hold(outputLock);
        old = std::move(output);
    }
    old.reset(); // stops the background sender
}

void MidiRouter::setSystem(std::unique_ptr<MidiSystem> s)
{
    if (s != nullptr)
        system = std::move(s);
}

// ---- Input side ----

juce::StringArray MidiRouter::inputNames()
{
    return system->inputNames();
}

// Closes in an order that suits callbacks still running: the inputs stop, the count drops to zero
// so none passes as the default device, and the identities are wiped only after the inputs are
// gone, so a late callback can still find its index.
void MidiRouter::closeInputs()
{
    for (auto& in : inputs)
        in->stop();
    openCount.store(0, std::memory_order_release);
    inputs.clear(); // each waits for a callback in flight
    for (auto& id : inputIds)
        id.store(nullptr, std::memory_order_release);
    openNames.clear();
}

void MidiRouter::publishMapDevices()
{
    // The bindings name inputs; events carry positions in this list.
    MidiMap* bindings = map.load(std::memory_order_acquire);
    if (bindings == nullptr)
        return;
    bindings->devices.clear();
    for (const auto& n : openNames)
        bindings->devices.push_back(n.toStdString());
    bindings->republish();
}

juce::String MidiRouter::openInputs(const juce::StringArray& names)
{
    // Keys held on the old inputs may never send their release, so everything is silenced. Doing
    // it after the close means no late note-on from those inputs can follow the reset.
    closeInputs();
    allNotesOff();
    MidiMatrix* m = matrix.load(std::memory_order_acquire);
    if (names.isEmpty()) {
        if (m != nullptr)
            m->setOpenDevices({});
        publishMapDevices();
        return "MIDI in: none";
    }

    juce::StringArray notFound;
    for (const auto& name : names) {
        // Names past the limit are neither opened nor listed as not found.
        if (static_cast<int>(inputs.size()) >= kMaxInputs)
            break;
        auto in = system->openInput(name, this);
        if (in == nullptr) {
            notFound.add(name);
            continue;
        }
        // The index counts opened inputs, not requested names: with A, B and C asked for and B
        // missing, C gets index 1. openNames grows in step, so the matrix and the map see the same
        // positions.
        const int index = static_cast<int>(inputs.size());
        // Identity and count are published before start, because the first callback may arrive at
        // once and has to find its index.
        inputIds[static_cast<std::size_t>(index)].store(in->identity(), std::memory_order_release);
        openNames.add(name);
        inputs.push_back(std::move(in));
        openCount.store(index + 1, std::memory_order_release);
        inputs.back()->start();
    }

    if (m != nullptr) {
        std::vector<std::string> open;
        for (const auto& n : openNames)
            open.push_back(n.toStdString());
        m->setOpenDevices(std::move(open));
    }
    publishMapDevices();
    juce::String summary = "MIDI in: " + (openNames.isEmpty() ? juce::String("none") : openNames.joinIntoString(", "));
    if (!notFound.isEmpty())
        summary << "  (not found: " << notFound.joinIntoString(", ") << ")";
    return summary;
}

void MidiRouter::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    // An unknown or null source stays -1. Such a message can still reach mapping, but its notes
    // match no route and no default device.
    int device = -1;
    for (int i = 0; i < kMaxInputs; ++i) {
        if (source != nullptr && inputIds[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == source) {
            device = i;
            break;
        }
    }
    handleMessage(device, message);
}

// Returns true when the message was a clock message and is used up. Tempo comes from the smoothed
// time between ticks, and position from the number of ticks since Start or Continue.
bool MidiRouter::followClockMessage(const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    if (message.getRawDataSize() < 1)
        return false;
    const std::uint8_t status = raw[0];
    // These are the MIDI real-time bytes for tick, Start, Continue and Stop. Other messages go on
    // to the normal handling.
    if (status != 0xF8 && status != 0xFA && status != 0xFB && status != 0xFC)
        return false;

    // setFollowClock only raises a flag, and the reset happens here, so the clock state is not
    // changed from outside while a tick is being handled.
    if (clockResetPending.exchange(false, std::memory_order_acq_rel)) {
        clockRunning = false;
        clockTicks = 0;
        clockCount = 0;
        lastClockMs = 0.0;
        clockIntervalMs = 0.0;
    }

    switch (status) {
    case 0xF8: {
        const double now = clockMs();
        // The first tick has no predecessor to measure from, so it only sets the time base.
        if (!clockRunning) {
            clockRunning = true;
            clockTicks = 0;
            clockCount = 0;
            lastClockMs = now;
            return true;
        }
        ++clockTicks;
        const double dt = now - lastClockMs;
        lastClockMs = now;
        // A gap outside this range, such as a pause in the clock, would spoil the average. It is
        // left out of the tempo, but the tick still counts for the position.
        if (dt > 0.5 && dt < 200.0) {
            // The first gap is taken whole, and later ones move the average by 8 percent of the
            // difference: from 20 ms, a gap of 25 ms gives 20.4 ms.
            clockIntervalMs = clockIntervalMs > 0.0 ? clockIntervalMs + (dt - clockIntervalMs) * 0.08 : dt;
            const std::int32_t previous = clockCount++;
            // The tempo is updated once per beat's worth of measured ticks. At 24 ticks per beat,
            // an average of 20.83 ms gives 60000 / 500 = 120 bpm. Differences of up to 0.05 bpm
            // are ignored so that jitter does not keep changing the tempo.
            if (previous >= kTicksPerBeat - 1) {
                clockCount = 0;
                const double bpm = 60000.0 / (clockIntervalMs * kTicksPerBeat);
                if (bpm > 20.0 && bpm < 400.0 && std::fabs(bpm - transport.bpm()) > 0.05)
                    transport.setBpm(bpm);
            }
        }
        if (clockCount == 0 && transport.playing.load(std::memory_order_relaxed)) {
            const double beat = static_cast<double>(clockTicks) / kTicksPerBeat;
            const double at = transport.beatAt(transport.position.load(std::memory_order_relaxed));
            // Small drift is left alone, since each correction is a jump. If the ticks say beat
            // 2.0, a transport at 2.2 plays on and one at 2.3 is moved.
            if (std::fabs(at - beat) > 0.25)
                transport.setPositionFromHost(transport.frameAtBeat(beat));
        }
        return true;
    }
    case 0xFA:
        clockTicks = 0;
        clockCount = 0;
        clockRunning = true;
        transport.setPlaying(true);
        transport.setPositionFromHost(0);
        return true;
    case 0xFB:
        // Continue resumes from the transport's own position, so the tick count is rebuilt from
        // it. At 24 ticks per beat, beat 2.5 becomes tick 60. Without this, the next drift check
        // would pull playback back to an old count.
        clockTicks = std::llround(transport.beatAt(transport.position.load(std::memory_order_relaxed)) * kTicksPerBeat);
        clockCount = 0;
        clockRunning = true;
        transport.setPlaying(true);
        return true;
    default: { // 0xFC
        const bool wasPlaying = transport.playing.load(std::memory_order_relaxed);
        transport.setPlaying(false);
        // Logging is posted to the message thread instead of being done in the MIDI callback, and
        // a repeated Stop logs nothing.
        if (wasPlaying)
            juce::MessageManager::callAsync([] { diag::log("transport: stopped by MIDI clock Stop"); });
        return true;
    }
    }
}

// The read and write counters only grow, and the remainder by kMapSlots picks the slot. When the
// ring is full the oldest event gives way, so the newest controller values get through.
void MidiRouter::pushMapEvent(const MidiMap::Event& event)
{
    const std::uint64_t w = mapWrite.load(std::memory_order_relaxed);
    std::uint64_t r = mapRead.load(std::memory_order_acquire);
    // If the exchange fails, the reader has just taken that event itself, which frees the room
    // just as well.
    if (w - r >= kMapSlots - 1)
        mapRead.compare_exchange_strong(r, r + 1, std::memory_order_acq_rel); // drop the oldest
    mapEvents[static_cast<std::size_t>(w % kMapSlots)] = event;
    mapWrite.store(w + 1, std::memory_order_release);
}

bool MidiRouter::popMapEvent(MidiMap::Event& out)
{
    for (;;) {
        std::uint64_t r = mapRead.load(std::memory_order_acquire);
        if (r == mapWrite.load(std::memory_order_acquire))
            return false;
        // The event is copied before it is claimed, because once mapRead has moved on the writer
        // may reuse the slot.
        const MidiMap::Event copy = mapEvents[static_cast<std::size_t>(r % kMapSlots)];
        // Fails only when the MIDI thread dropped this event meanwhile: take the next.
        if (mapRead.compare_exchange_strong(r, r + 1, std::memory_order_acq_rel)) {
            out = copy;
            return true;
        }
    }
}

bool MidiRouter::asMapEvent(const juce::MidiMessage& message, int device, MidiMap::Event& e)
{
    // Starting from a fresh event leaves `number` at its default for pressure and pitch bend,
    // which have none.
    e = MidiMap::Event {};
    e.device = device;
    e.channel = message.getChannel();
    if (message.isController()) {
        e.type = MidiMap::CtrlType::Cc;
        e.number = message.getControllerNumber();
        e.value = message.getControllerValue();
        return true;
    }
    if (message.isNoteOnOrOff()) {
        e.type = MidiMap::CtrlType::Note;
        e.number = message.getNoteNumber();
        e.value = message.getVelocity();
        // With true, a note-on of velocity 0 also counts as a release, as MIDI allows.
        e.off = message.isNoteOff(true);
        return true;
    }
    if (message.isChannelPressure()) {
        e.type = MidiMap::CtrlType::Pressure;
        e.value = message.getChannelPressureValue();
        return true;
    }
    if (message.isPitchWheel()) {
        e.type = MidiMap::CtrlType::Bend;
        e.value = message.getPitchWheelValue();
        return true;
    }
    return false;
}

// Decides whether an input may play the target row. Without a matrix any open input may; with no
// default named, only the first. A default that is named but not open has slot -1, which no valid
// index equals.
bool MidiRouter::isDefaultDevice(int device) const
{
    if (device < 0 || device >= openCount.load(std::memory_order_acquire))
        return false;
    const MidiMatrix* m = matrix.load(std::memory_order_acquire);
    if (m == nullptr)
        return true;
    const std::int32_t slot = m->defaultSlot.get();
    if (slot == MidiMatrix::kNoDefaultDevice)
        return device == 0;
    return device == slot;
}

void MidiRouter::handleMessage(int device, const juce::MidiMessage& message)
{
    // Clock.
    if (followClock.get() && followClockMessage(message))
        return;

    // All Notes Off / All Sound Off silence everything first, bindings or not; mapping
    //    still sees them below (a control may be bound to them).
    const bool silence
        = message.isController() && (message.getControllerNumber() == 123 || message.getControllerNumber() == 120);
    if (silence)
        allNotesOff();

    // Mapping.
    if (MidiMap* bindings = map.load(std::memory_order_acquire)) {
        MidiMap::Event e;
        if (asMapEvent(message, device, e)) {
            // With a map attached, controllers, pressure and pitch bend go to mapping whether
            // bound or not. Notes go there only while learning or when bound, and then they do not
            // play.
            const bool toMapping = e.type != MidiMap::CtrlType::Note || bindings->learnArmed.get()
                || bindings->noteBound(device, e.number);
            if (toMapping) {
                pushMapEvent(e);
                inputWake.triggerAsyncUpdate();
                return;
            }
        }
    }
    if (silence)
        return;

    // Notes only.
    if (!message.isNoteOnOrOff())
        return;
    const int n = message.getNoteNumber();
    // Players count semitones from middle C, so key 64 becomes note 4.
    const int note = n - 60;
    const auto slot = static_cast<std::size_t>(n & 127);

    // A note-on with velocity 0 is not accepted here and falls through to the release path below.
    if (message.isNoteOn(false)) {
        const float velocity = message.getFloatVelocity();
        // One bit for each player that receives this key, so the release can find them again.
        std::uint32_t bits = 0;
        MidiMatrix* m = matrix.load(std::memory_order_acquire);
        if (device >= 0 && m != nullptr) {
            const int channel = message.getChannel();
            for (int p = 0; p < MidiMatrix::kPlayers; ++p) {
                const std::int32_t r = m->routes[p].get();
                if (r < 0 || MidiMatrix::routeDevice(r) != device)
                    continue;
                // Channel 0 in a route accepts every channel. Route 74, for example, needs input 2
                // and channel 10.
                const int c = r <= 0 ? 0 : MidiMatrix::routeChannel(r);
                if (c != 0 && c != channel)
                    continue;
                playNoteOn(p, note, velocity, false);
                m->activity[p].set(1.0f);
                bits |= 1u << p;
            }
        }
        const int target = targetRow.load(std::memory_order_acquire);
        // The target row also plays from the default device, unless a route has already triggered
        // it; otherwise one key would start two voices on it.
        if (target >= 0 && target < Engine::kPlayers && isDefaultDevice(device) && (bits & (1u << target)) == 0) {
            playNoteOn(target, note, velocity, false);
            bits |= 1u << target;
        }
        // Remembering the players lets the release reach them even if routes or target row change
        // while the key is down. Adding bits rather than overwriting keeps players from an earlier
        // press of the same key, including one from another input.
        held[slot].fetch_or(bits, std::memory_order_acq_rel);
        if (bits == 0)
            return;
        inputWake.triggerAsyncUpdate();
        if (echo.get())
            sendToOutput(juce::MidiMessage::noteOn(1, n, static_cast<juce::uint8>(routerVelocity7(velocity))));
        return;
    }

    // Taking and clearing in one step means a second release of the key does nothing. A value of
    // binary 101 releases players 0 and 2.
    const std::uint32_t flags = held[slot].exchange(0, std::memory_order_acq_rel);
    for (int p = 0; p < Engine::kPlayers; ++p)
        if ((flags >> p) & 1u)
            playNoteOff(p, note, false);
    if (flags != 0 && echo.get())
        sendToOutput(juce::MidiMessage::noteOff(1, n, static_cast<juce::uint8>(0)));
}

namespace {

// The player a played key goes to, with `note` turned into a pad for a kit when it is not
// one already (a semitone offset from middle C counts as its MIDI note); null when the
// player does not exist or a kit has no pad for the note.
PlayerState* routerKeyTarget(Engine& engine, int player, int& note)
{
    if (player < 0 || player >= Engine::kPlayers)
        return nullptr;
    PlayerState& s = *engine.players[static_cast<std::size_t>(player)];
    // Notes 0 to 7 are already pads. Note -24 is MIDI key 36 and becomes pad 0, while note 10 is
    // key 70, which has no pad, so the note is ignored.
    if (s.playMode() == PlayMode::Kit && (note < 0 || note > 7)) {
        note = kitPadForMidiNote(note + 60);
        if (note < 0)
            return nullptr;
    }
    return &s;
}

} // namespace

void MidiRouter::playNoteOn(int player, int note, float velocity, bool last)
{
    juce::ignoreUnused(last);
    PlayerState* target = routerKeyTarget(engine, player, note);
    if (target == nullptr)
        return;
    PlayerState& s = *target;
    // A velocity that is not finite becomes 0, because clamp would let NaN through to the recorder
    // and the voice.
    const float v = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
    // The state is tested before locking, so the lock is not taken while the recorder is idle. The
    // slot is compared under the lock. For a kit the recorder receives the pad number, since the
    // note was converted above.
    if (recorder.state.load(std::memory_order_acquire) != MidiRecorder::kIdle) {
        std::lock_guard<std::mutex> hold(recorder.lock);
        if (recorder.slot == player)
            recorder.writeOn(transport, recorder.now(transport), note, v, transport.playingThisBlock());
    }
    VoiceEvent e {};
    e.kind = VoiceEvent::kTrigger;
    e.note = static_cast<float>(note);
    e.velocity = v;
    e.position = s.markerS.get();
    e.live = true;
    s.events.push(e); // a full ring drops the note
    routerSetHeldKey(s, note, true);
}

void MidiRouter::playNoteOff(int player, int note, bool last)
{
    juce::ignoreUnused(last);
    // The same conversion as in playNoteOn, so a kit's release names the pad that was struck.
    PlayerState* target = routerKeyTarget(engine, player, note);
    if (target == nullptr)
        return;
    PlayerState& s = *target;
    if (recorder.state.load(std::memory_order_acquire) != MidiRecorder::kIdle) {
        std::lock_guard<std::mutex> hold(recorder.lock);
        if (recorder.slot == player)
            recorder.writeOff(transport, recorder.now(transport), note);
    }
    routerSetHeldKey(s, note, false);
    VoiceEvent e {};
    e.kind = VoiceEvent::kNoteOff;
    e.note = static_cast<float>(note);
    e.velocity = 1.0f;
    e.live = false;
    s.events.push(e);
}

void MidiRouter::allNotesOff()
{
    // With these masks empty, a release arriving later finds no players and is ignored.
    for (auto& h : held)
        h.store(0, std::memory_order_relaxed);
    for (auto& k : keyboardHeld)
        k.store(0, std::memory_order_relaxed);
    for (int p = 0; p < Engine::kPlayers; ++p) {
        PlayerState& s = *engine.players[static_cast<std::size_t>(p)];
        s.heldKeys[0].store(0, std::memory_order_relaxed);
        s.heldKeys[1].store(0, std::memory_order_relaxed);
        // Raising a counter needs no space in the event ring, so the request cannot be lost when
        // that ring is full.
        s.voiceGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    // timerCallback tells the output later, so this method can run from a MIDI callback without
    // waiting for the output lock.
    allOffPending.store(true, std::memory_order_release);
}

void MidiRouter::setFollowClock(bool on)
{
    followClock.set(on);
    // Asked for when switching on and off alike, so following starts without an old average or
    // tick count.
    clockResetPending.store(true, std::memory_order_release);
    clockSource.set(on ? kClockSourceMidi : kClockSourceInternal);
}

// ---- Output side ----

juce::StringArray MidiRouter::outputNames()
{
    return system->outputNames();
}

bool MidiRouter::hasOutput() const
{
    std::lock_guard<std::mutex> hold(outputLock);
    return output != nullptr;
}

// Without an open output the message is dropped. The lock is not recursive, so code that already
// holds outputLock must call the output directly.
void MidiRouter::sendToOutput(const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> hold(outputLock);
    if (output != nullptr)
        output->sendNow(message);
}

juce::String MidiRouter::openOutput(const juce::String& name)
{
    // The old output is moved out under the lock but destroyed outside it, so other senders are
    // not blocked while its background sender finishes.
    std::unique_ptr<MidiOut> old;
    {
        std::lock_guard<std::mutex> hold(outputLock);
        old = std::move(output);
    }
    old.reset(); // waits for its background sender
    outputName.clear();
    allOffPending.store(false, std::memory_order_relaxed);
    // The new output has not had a Start yet. Clearing this makes the timer send one if the
    // transport is already playing.
    outStarted = false;
    // Ticks queued for the old output are dropped.
    tickRead.store(tickWrite.load(std::memory_order_acquire), std::memory_order_release);

    if (name.isEmpty()) {
        stopTimer();
        return "MIDI out: none";
    }
    // The previous output is already closed by now, so a failure here or below leaves no output
    // and a stopped timer.
    if (!system->hasOutput(name)) {
        stopTimer();
        return "MIDI out: " + name + " not found";
    }
    auto opened = system->openOutput(name);
    if (opened == nullptr) {
        stopTimer();
        return "MIDI out: could not open " + name;
    }
    {
        std::lock_guard<std::mutex> hold(outputLock);
        output = std::move(opened);
    }
    outputName = name;
    startTimer(kTimerMs);
    return "MIDI out: " + name;
}

void MidiRouter::setSendClock(bool on)
{
    sendClock.set(on);
    // Stop goes out at once, and clearing outStarted keeps the timer from sending a second one.
    if (!on && outStarted && hasOutput()) {
        sendToOutput(juce::MidiMessage::midiStop());
        outStarted = false;
    }
}

void MidiRouter::timerCallback()
{
    std::lock_guard<std::mutex> hold(outputLock);
    if (output == nullptr)
        return;
    if (allOffPending.exchange(false, std::memory_order_acq_rel))
        output->sendNow(juce::MidiMessage::controllerEvent(1, 123, 0));
    // Start is sent once, when both clock sending and playback are on, and Stop once when either
    // ends. This precedes the tick loop so that a receiver gets Start before the first ticks.
    if (sendClock.get() && transport.playing.load(std::memory_order_relaxed)) {
        if (!outStarted) {
            output->sendNow(juce::MidiMessage::midiStart());
            outStarted = true;
        }
    } else if (outStarted) {
        output->sendNow(juce::MidiMessage::midiStop());
        outStarted = false;
    }
    // Ticks added after this point wait for the next timer call, which bounds the loop.
    const std::int32_t end = tickWrite.load(std::memory_order_acquire);
    const double rate = transport.sampleRate.load(std::memory_order_relaxed);
    std::int32_t read = tickRead.load(std::memory_order_relaxed);
    while (read != end) {
        output->sendAt(juce::MidiMessage::midiClock(), tickTimes[static_cast<std::size_t>(read)], rate);
        read = (read + 1) % kTickSlots;
        // The slot is given back only after its time has been read, since emitClock may fill it
        // again at once.
        tickRead.store(read, std::memory_order_release);
    }
}

void MidiRouter::setClockLatency(int outputFrames, double sampleRate)
{
    // 480 frames at 48000 Hz add 10 ms to the hand-over time. A negative frame count counts as 0,
    // and an unusable rate adds nothing.
    const double latencyMs = sampleRate > 0.0 ? std::max(0, outputFrames) * 1000.0 / sampleRate : 0.0;
    clockLeadMs.store(kClockHandOverMs + latencyMs, std::memory_order_relaxed);
}

// Finds the ticks that fall inside this block and queues the time of each. nextTick carries over
// between calls, so a tick on a block border is neither repeated nor skipped.
void MidiRouter::emitClock(long long blockStart, int nFrames, double sampleRate)
{
    if (!(sampleRate > 0.0) || !sendClock.get())
        return;
    if (!transport.playingThisBlock()) {
        nextTick = 0;
        return;
    }
    // The loop below ends only when a tick lands past the block, so a beat of a frame or less
    // could fill it with ticks or keep it running.
    if (transport.framesPerBeat() <= 1.0)
        return;
    const double t = transport.beatAt(blockStart) * kTicksPerBeat;
    const auto whole = static_cast<std::int64_t>(t);
    // After a jump or a loop nextTick no longer fits the position and is set to the first tick at
    // or after the block start: at t = 48.3 a nextTick of 0 becomes 49. The margins keep rounding
    // from causing this in steady playback.
    if (nextTick < whole - 1 || nextTick > whole + kTicksPerBeat)
        nextTick = static_cast<std::int64_t>(std::ceil(t));
    // Due when the block is heard, not when it is computed: the lead covers the timer's
    // hand-over and the device's output latency, so no tick is handed over late.
    const double now = clockMs() + clockLeadMs.load(std::memory_order_relaxed);
    std::int32_t write = tickWrite.load(std::memory_order_relaxed);
    for (;;) {
        const std::int64_t f = transport.frameAtBeat(static_cast<double>(nextTick) / kTicksPerBeat)
            - static_cast<std::int64_t>(blockStart);
        if (f >= nFrames)
            break;
        // A tick slightly before the block is passed over without being queued.
        if (f >= 0) {
            const std::int32_t after = (write + 1) % kTickSlots;
            // One slot stays empty so that equal indexes can only mean an empty ring. When full,
            // this tick is lost, but nextTick still advances, so later ticks keep their proper
            // times.
            if (after == tickRead.load(std::memory_order_acquire)) {
                droppedTicks.fetch_add(1, std::memory_order_relaxed); // the timer fell behind: full ring
            } else {
                // A tick 240 frames into the block at 48000 Hz is due 5 ms after `now`. The time
                // is stored before tickWrite makes it visible to the timer.
                tickTimes[static_cast<std::size_t>(write)] = now + static_cast<double>(f) * 1000.0 / sampleRate;
                write = after;
                tickWrite.store(write, std::memory_order_release);
            }
        }
        ++nextTick;
    }
}

// A velocity of 0 or less is sent as a note-off and one above 127 as 127. The channel is forced
// into 1 to 16, but a note out of range is not sent at all.
void MidiRouter::sendFeedback(int channel, int note, int velocity)
{
    if (note < 0 || note > 127)
        return;
    const int c = std::clamp(channel, 1, 16);
    if (velocity > 0)
        sendToOutput(juce::MidiMessage::noteOn(c, note, static_cast<juce::uint8>(std::min(velocity, 127))));
    else
        sendToOutput(juce::MidiMessage::noteOff(c, note, static_cast<juce::uint8>(0)));
}

// Plays a key on the current target row, with the note given in semitones from middle C. Keys
// pressed this way are tracked in keyboardHeld, apart from the device keys in `held`.
void MidiRouter::noteOn(int note, float velocity)
{
    playNoteOn(targetRow.load(std::memory_order_acquire), note, velocity, false);
    const int n = note + 60;
    // Note 4 is key 64, which is bit 0 of the second word.
    if (n >= 0 && n <= 127)
        keyboardHeld[static_cast<std::size_t>(n >> 6)].fetch_or(
            std::uint64_t {1} << (n & 63), std::memory_order_acq_rel);
    if (echo.get())
        sendToOutput(juce::MidiMessage::noteOn(1, n & 127, static_cast<juce::uint8>(routerVelocity7(velocity))));
}

void MidiRouter::noteOff(int note)
{
    playNoteOff(targetRow.load(std::memory_order_acquire), note, false);
    const int n = note + 60;
    if (n >= 0 && n <= 127)
        keyboardHeld[static_cast<std::size_t>(n >> 6)].fetch_and(
            ~(std::uint64_t {1} << (n & 63)), std::memory_order_acq_rel);
    if (echo.get())
        sendToOutput(juce::MidiMessage::noteOff(1, n & 127, static_cast<juce::uint8>(0)));
}

// Lets go of the noteOn keys still down. keyboardHeld does not record which player got them, so
// the caller has to pass the one that was the target when they were pressed. Device keys need no
// such step, because `held` remembers their players.
void MidiRouter::releaseTargetHeld(int player)
{
    // Each word is taken and cleared together, so a key is released here only once even if this is
    // called again.
    const std::uint64_t words[2] = {
        keyboardHeld[0].exchange(0, std::memory_order_acq_rel), keyboardHeld[1].exchange(0, std::memory_order_acq_rel)};
    if (words[0] == 0 && words[1] == 0)
        return;
    const bool echoing = echo.get();
    for (int n = 0; n < 128; ++n) {
        if (((words[n >> 6] >> (n & 63)) & 1u) == 0)
            continue;
        playNoteOff(player, n - 60, false);
        if (echoing)
            sendToOutput(juce::MidiMessage::noteOff(1, n, static_cast<juce::uint8>(0)));
    }
}

} // namespace jorv::ui
