// The sequencer's notes of each player, turned into what its source understands: note-list
// entries for the synth and the kit, trigger and release events for the sample voice, and
// poly-bank notes for a polyphonic sample player. Audio thread; nothing here allocates.
#include "jorv/engine/Engine.h"
#include "jorv/engine/detail/BlockMath.h"

#include <algorithm>
#include <cmath>

namespace jorv {

using namespace engine_detail;

namespace {

constexpr int kMaxHits = 32;

void sortEndsByOffset(Sequencer::EndHit* ends, int count)
{
    for (int i = 1; i < count; ++i) {
        const Sequencer::EndHit e = ends[i];
        int j = i - 1;
        while (j >= 0 && ends[j].offset > e.offset) {
            ends[j + 1] = ends[j];
            --j;
        }
        ends[j + 1] = e;
    }
}

// Where a poly-bank note of a sample player plays: a slice's bounds in slice mode, else the
// voice's span held to the sample. False when there is nothing to play.
bool polySpan(const PlayerState& s, const Engine::Channel& c, PlayMode mode, int note, int& start, int& end)
{
    const SampleData* sample = c.voice.sample.get();
    if (sample == nullptr)
        return false;
    const std::int32_t frames = std::max(0, sample->frames);
    if (mode == PlayMode::Slice) {
        const SliceSet* slices = c.slices.get();
        if (slices == nullptr || note < 0 || note >= slices->count())
            return false;
        const auto at = [&](int index) {
            const float p = slices->positions[static_cast<std::size_t>(index)];
            const double f = std::isfinite(p) ? static_cast<double>(p) * frames : 0.0;
            return static_cast<int>(std::clamp(f, 0.0, static_cast<double>(frames)));
        };
        const int spanEnd = s.playSpanAt(frames, sample->sampleRate, s.loopLengthBarsX100.get()).end;
        start = at(note);
        end = std::min(note + 1 < slices->count() ? at(note + 1) : spanEnd, spanEnd);
        return start < end;
    }
    start = c.voice.spanStart;
    end = std::min(c.voice.spanEnd, std::max(start + 1, frames));
    return start < end;
}

} // namespace

bool Engine::runSequencer(PlayerState& state, Channel& channel, const Transport& transport, int frames, PlayMode mode)
{
    Sequencer& seq = channel.sequencer;
    const int n = std::max(0, frames);
    const std::int64_t blockStart = transport.position.load(std::memory_order_relaxed);

    // New patterns; a follow that need not wait for its bar; what was let go, retired.
    seq.syncPattern(state);
    if (!transport.playingThisBlock() || state.playState.get() != 2
        || (mode == PlayMode::Loop && !state.loopFollowsRoll.get()))
        seq.takeFollowNow(state);
    seq.flushRetired(state);

    // The block's note starts, scanned ahead by the latency of the source that will play them,
    // and its note ends.
    const int player = std::clamp(state.id, 0, kPlayers - 1);
    const int latency = seq.hasWork() ? playerLatency(player) : 0;
    Sequencer::Hit hits[kMaxHits];
    const int hitCount = seq.notesStartingIn(
        transport, state, blockStart, n, hits, kMaxHits, latency, PhaseOrigins {phaseOrigins.data(), kPlayers});
    state.seqBeat.set(seq.beatReadout);
    state.seqSpan.set(seq.barReadout);
    Sequencer::EndHit ends[kMaxHits];
    const int endCount = seq.noteEndsIn(transport, state, blockStart, n, ends, kMaxHits);

    // Synth and kit players take them as entries of the block's note list (a kit only those
    // of pads whose part plays).
    if (mode == PlayMode::Synth || mode == PlayMode::Kit) {
        const KitEngine& kit = channel.kitEngine;
        for (int k = 0; k < hitCount; ++k) {
            const Sequencer::Hit& h = hits[k];
            if (mode == PlayMode::Kit && h.note >= 0 && h.note < KitSet::kPads) {
                const std::uint8_t mask = h.offset < kit.partsSwitchAt ? kit.partsBefore : kit.partsAfter;
                if (((mask >> h.note) & 1u) == 0)
                    continue; // the pad's part is not playing
            }
            if (channel.eventCount >= kMaxNoteEvents)
                break;
            synth::SynthEvent& e = channel.events[static_cast<std::size_t>(channel.eventCount++)];
            e = synth::SynthEvent {};
            e.frame = h.offset;
            e.kind = synth::NoteOn;
            e.note = h.note;
            e.velocity = h.velocity;
            e.live = false;
        }
        if (mode == PlayMode::Synth) {
            for (int k = 0; k < endCount && channel.eventCount < kMaxNoteEvents; ++k) {
                synth::SynthEvent& e = channel.events[static_cast<std::size_t>(channel.eventCount++)];
                e = synth::SynthEvent {};
                e.frame = ends[k].offset;
                e.kind = synth::NoteOff;
                e.note = ends[k].note;
                e.velocity = 0.0f;
                e.live = false;
            }
        }
        return hitCount > 0 || endCount > 0;
    }
    if (mode != PlayMode::Loop && mode != PlayMode::OneShot && mode != PlayMode::Slice)
        return hitCount > 0 || endCount > 0;

    // Sample players take them as voice events: the first start triggers the voice, the others
    // go to a polyphonic player's bank, and ends release notes where a gate makes lengths count.
    const bool poly = state.poly.get();
    const bool releases = state.gateOn.get() || (mode == PlayMode::OneShot && state.sustainLoop.get());
    const int releaseCount = releases ? endCount : 0; // without a gate, note lengths mean nothing
    sortEndsByOffset(ends, releaseCount);
    bool handled[kMaxHits] = {};
    const auto release = [&](int k) {
        handled[k] = true;
        VoiceEvent e;
        e.kind = VoiceEvent::kNoteOff;
        e.offset = ends[k].offset;
        e.note = static_cast<float>(ends[k].note);
        e.velocity = 1.0f;
        state.events.push(e); // dropped when the ring is full
        if (poly)
            channel.poly.noteOff(ends[k].note);
    };

    const int firstOffset = hitCount > 0 ? hits[0].offset : n;
    for (int k = 0; k < releaseCount; ++k)
        if (hitCount == 0 || ends[k].offset <= firstOffset)
            release(k);

    if (hitCount > 0) {
        const Sequencer::Hit& first = hits[0];
        VoiceEvent trigger;
        trigger.kind = VoiceEvent::kTrigger;
        trigger.offset = first.offset;
        trigger.position = state.markerS.get();
        trigger.note = static_cast<float>(first.note);
        trigger.velocity = first.velocity;
        trigger.aligned = latency > 0;
        trigger.lead = latency;
        state.events.push(trigger);
    }
    if (poly) {
        for (int h = 1; h < hitCount; ++h) {
            const Sequencer::Hit& hit = hits[h];
            for (int k = 0; k < releaseCount; ++k)
                if (!handled[k] && ends[k].note == hit.note && ends[k].offset <= hit.offset)
                    release(k);
            int start = 0;
            int end = 0;
            if (polySpan(state, channel, mode, hit.note, start, end))
                channel.poly.noteOn(channel.voice.sample, hit.note, start, end, false, hit.velocity,
                    mode == PlayMode::Slice, hit.offset);
        }
    }
    for (int k = 0; k < releaseCount; ++k)
        if (!handled[k])
            release(k);

    return hitCount > 0 || endCount > 0;
}

} // namespace jorv
