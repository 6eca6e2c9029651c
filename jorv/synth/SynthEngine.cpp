/*
 * Renders one block of a synth player's sound. process resolves the controls into ctl, plays the
 * block in pieces cut at the event frames, applies each event between pieces, then runs the chorus
 * over the mix and checks it for non-finite samples. Poly mode spreads notes over the first
 * kPlayable voices; mono mode plays voice 0 and keeps the pressed keys in held, newest last. Two
 * further slots take the sound of stolen voices while it fades. prepare must come first, as it
 * sets the wavetables and the chorus lines, and events must already be in frame order.
 */
#include "jorv/synth/SynthEngine.h"

#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Float4.h"
#include "jorv/dsp/Rounding.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace jorv::synth {

namespace {

// A pitch offset the voices can use: a non-finite one (a stray store) counts as 0, and
// anything beyond ten octaves already pins the oscillators to their frequency limits.
float usablePitch(float semitones)
{
    if (!std::isfinite(semitones))
        return 0.0f;
    return std::clamp(semitones, -480.0f, 480.0f);
}

std::uint32_t seedFor(std::uint64_t counter)
{
    const std::uint64_t y = counter * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    const std::uint64_t x = y ^ (y >> 29);
    return static_cast<std::uint32_t>(x) ^ static_cast<std::uint32_t>(x >> 32);
}

} // namespace

SynthEngine::SynthEngine()
{
    ctl.unisonCap = 7;
}

// Clears the voices, the held keys and the running phases and sizes the chorus lines, which
// allocates memory. The wavetables are kept as a bare pointer, so they must outlive their use
// here; with null, process gives silence.
void SynthEngine::prepare(double rate, int, const Wavetables* wavetables)
{
    tables = wavetables;
    // A non-finite rate is taken as 48 kHz; one beyond any real device's is capped so
    // that the chorus lines stay a sensible size.
    sampleRate = rate > 0.0 && std::isfinite(rate) ? std::min(rate, 1536000.0) : 48000.0;
    for (SynthVoice& v : voices)
        v = SynthVoice {};
    heldCount = 0;
    haveTo = false;
    lastPoly = false;
    generationSeen = false;
    haveLastNote = false;
    lastNote = 0.0f;
    // Ages come from this counter, so it may restart just because the voices were cleared above;
    // older voices with higher ages would upset the choice of a victim.
    noteCounter = 0;
    lfo2FreePhase = 0.0;
    lfo2Beat = 0.0;
    faultCount.store(0, std::memory_order_relaxed);
    // The length is rounded up to a power of two so that indices wrap with a mask. At 48 kHz, 50
    // ms is 2400 frames, 2404 with the margin, which gives 4096 and a mask of 4095.
    const auto wanted = static_cast<std::size_t>(std::floor(0.05 * sampleRate)) + 4;
    std::size_t length = 1;
    while (length < wanted)
        length <<= 1;
    chorusL.assign(length, 0.0f);
    chorusR.assign(length, 0.0f);
    chorusMask = static_cast<std::int32_t>(length - 1);
    chorusWrite = 0;
    chorusPhase = 0.0;
}

bool SynthEngine::isSounding() const
{
    for (const SynthVoice& v : voices)
        if (v.active())
            return true;
    return false;
}

// Fades the sounding voices over kFadeFrames instead of cutting them, and forgets the held keys so
// a later mono note-off has no old key to return to.
void SynthEngine::kill()
{
    for (SynthVoice& v : voices)
        if (v.active())
            v.startFade(kFadeFrames);
    heldCount = 0;
}

// Orders by frame, then by kind, and leaves equal events as they came: (10, 2), (10, 1), (4, 3)
// becomes (4, 3), (10, 1), (10, 2). The numeric values of the kinds thus decide what happens first
// within a frame. process does not sort, so this has to run before it.
void SynthEngine::sortEvents(SynthEvent* events, int count)
{
    if (events == nullptr)
        return;
    // Insertion sort: stable, in place, no temporary buffer.
    for (int i = 1; i < count; ++i) {
        const SynthEvent e = events[i];
        int j = i - 1;
        while (j >= 0 && (events[j].frame > e.frame || (events[j].frame == e.frame && events[j].kind > e.kind))) {
            events[j + 1] = events[j];
            --j;
        }
        events[j + 1] = e;
    }
}

void SynthEngine::process(PlayerState& state, const Transport& transport, const SynthEvent* events, int count,
    float* left, float* right, int n)
{
    if (n <= 0)
        return;
    std::fill_n(left, n, 0.0f);
    std::fill_n(right, n, 0.0f);
    if (tables == nullptr)
        return;

    // Taken before any event of this block starts a voice. With nothing sounding, controls may
    // jump to their new values instead of ramping to them.
    const bool snap = !isSounding();
    resolveControls(state, transport, n, snap);

    const bool poly = state.poly.get();
    ctl.unisonCap = poly ? 4 : 7;
    if (poly != lastPoly)
        releaseAll();
    lastPoly = poly;

    const std::int32_t generation = state.voiceGeneration.load(std::memory_order_relaxed);
    if (generationSeen && generation != lastGeneration)
        releaseAll();
    lastGeneration = generation;
    generationSeen = true;

    int cursor = 0;
    if (events != nullptr) {
        for (int i = 0; i < count; ++i) {
            // Frames outside the block are pulled to its ends: with n at 64, -3 becomes 0 and 64
            // becomes 63.
            const int at = std::clamp(events[i].frame, 0, n - 1);
            // Renders up to the event, so it takes effect on its own frame. Events at 0, 20 and 20
            // in a block of 64 render 0 to 20 once, then 20 to 64 after the loop.
            if (at > cursor) {
                renderAll(left, right, cursor, at);
                cursor = at;
            }
            apply(events[i], poly, at);
        }
    }
    if (cursor < n)
        renderAll(left, right, cursor, n);

    runChorus(left, right, n);

    // A NaN or an infinity anywhere stays in the sum, so one test covers both sides of the whole
    // block.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += std::abs(left[i]) + std::abs(right[i]);
    if (!std::isfinite(sum)) {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        // The voices are replaced, not faded, because their state may hold the bad value. The
        // chorus lines have just stored this block's samples, which later taps would read, so they
        // are cleared too.
        for (SynthVoice& v : voices)
            v = SynthVoice {};
        heldCount = 0;
        std::fill(chorusL.begin(), chorusL.end(), 0.0f);
        std::fill(chorusR.begin(), chorusR.end(), 0.0f);
        countFault();
    }
}

void SynthEngine::resolveControls(PlayerState& state, const Transport& transport, int n, bool snap)
{
    const bool continuing = haveTo;
    state.synth.resolve(ctl, n, static_cast<float>(sampleRate), snap, continuing);
    haveTo = true;
    tickValues.clear();
    ctl.ticks = &tickValues;

    const float pitchTo = usablePitch(state.pitchSemitones.get() + state.detuneCents.get() / 100.0f);
    // The ramp begins where the last block's ended, so this has to read ctl.pitchTo before it is
    // overwritten. pitchSnap asks for a jump once and is then cleared.
    ctl.pitchFrom = (snap || !continuing || pitchSnap) ? pitchTo : ctl.pitchTo;
    pitchSnap = false;
    ctl.pitchTo = pitchTo;

    if (ctl.steps[static_cast<std::size_t>(L2Sync)] == 0) {
        ctl.lfo2Phase = lfo2FreePhase;
        ctl.lfo2Step = static_cast<double>(value(L2Rate)) / sampleRate;
        lfo2FreePhase += static_cast<double>(n) * ctl.lfo2Step;
    } else {
        const double fpb = std::max(1.0, transport.framesPerBeat());
        const double beats
            = kLfoDivBeats[static_cast<std::size_t>(std::clamp(ctl.steps[static_cast<std::size_t>(L2Div)], 0, 12))];
        // While playing, the phase follows the song position, so the same beat gives the same
        // phase. When stopped, it runs on from the beat reached at the end of the last synced
        // block. At beat 3 with a division of half a beat the phase is 6 cycles.
        const double b = transport.playingThisBlock()
            ? transport.beatAt(transport.position.load(std::memory_order_relaxed))
            : lfo2Beat;
        lfo2Beat = b + static_cast<double>(n) / fpb;
        ctl.lfo2Phase = b / beats;
        ctl.lfo2Step = 1.0 / (fpb * beats);
    }
}

void SynthEngine::apply(const SynthEvent& event, bool poly, int frame)
{
    switch (event.kind) {
    case NoteOff:
        if (poly)
            polyNoteOff(event.note);
        else
            monoNoteOff(event.note);
        break;
    case StopSequenced:
        stopSequenced(poly);
        break;
    case Kill:
        kill();
        break;
    case NoteOn:
        if (event.note >= kLowestNote && event.note <= kHighestNote) {
            if (poly)
                polyNoteOn(event, frame);
            else
                monoNoteOn(event, frame);
        }
        break;
    default:
        break;
    }
}

void SynthEngine::renderAll(float* left, float* right, int from, int to)
{
    // Active voices two at a time, in slot order (the pair's sum is the one rendering them
    // one after the other gives). Only voices that tick on the same frames share registers,
    // so a voice whose next neighbour ticks elsewhere goes alone and the neighbour waits for
    // the one after it: every frame still takes the voices' terms in slot order.
    SynthVoice* waiting = nullptr;
    // Moves a voice's fault mark into the engine's count and clears it, so a fault is counted once
    // although a block may be rendered in several pieces.
    const auto settle = [this](SynthVoice& v) {
        if (v.faulted) {
            v.faulted = false;
            countFault();
        }
    };
    for (SynthVoice& v : voices) {
        if (!v.active())
            continue;
        if (waiting == nullptr) {
            waiting = &v;
            continue;
        }
        if (waiting->tickLeft != v.tickLeft) {
            waiting->render(ctl, *tables, left, right, from, to);
            settle(*waiting);
            waiting = &v;
            continue;
        }
        SynthVoice::renderPair(*waiting, v, ctl, *tables, left, right, from, to);
        settle(*waiting);
        settle(v);
        waiting = nullptr;
    }
    if (waiting != nullptr) {
        waiting->render(ctl, *tables, left, right, from, to);
        settle(*waiting);
    }
}

void SynthEngine::runChorus(float* left, float* right, int n)
{
    if (chorusL.empty())
        return;
    const std::int32_t mask = chorusMask;
    std::int32_t w = chorusWrite;
    const float m0 = ctl.from[static_cast<std::size_t>(FxChorus)];
    const float m1 = value(FxChorus);
    // With the chorus off the lines are still fed, so when it is turned on the taps find recent
    // sound rather than old.
    if (m0 <= 0.0f && m1 <= 0.0f) {
        for (int i = 0; i < n; ++i) {
            chorusL[static_cast<std::size_t>(w)] = left[i];
            chorusR[static_cast<std::size_t>(w)] = right[i];
            w = (w + 1) & mask;
        }
        chorusWrite = w;
        return;
    }
    // The delay swings around 12 ms by 6 ms times the depth. At 48 kHz and a depth of 1 that is
    // 576 frames plus or minus 288.
    const double base = 0.012 * sampleRate;
    const double depth = static_cast<double>(value(FxCdepth)) * 0.006 * sampleRate;
    const double step = static_cast<double>(value(FxCrate)) / sampleRate;
    const auto tap = [mask](const std::vector<float>& line, double p) {
        const double fl = dsp::floorOf(p);
        const auto j = static_cast<std::int32_t>(fl);
        const float a = line[static_cast<std::size_t>(j & mask)];
        const float b = line[static_cast<std::size_t>((j + 1) & mask)];
        return a + (b - a) * static_cast<float>(p - fl);
    };
    // The LFO's sine and cosine come from a rotation, anchored on the exact values at the
    // block start; over one block it drifts by rounding only.
    double phase = chorusPhase;
    double s = std::sin(2.0 * std::numbers::pi * phase);
    double c = std::cos(2.0 * std::numbers::pi * phase);
    const double turnSin = std::sin(2.0 * std::numbers::pi * step);
    const double turnCos = std::cos(2.0 * std::numbers::pi * step);
    int i = 0;
    {
        // Both sides at once: the left tap's position and the sine in lane 0, the right's and
        // the cosine in lane 1, every lane with the scalar steps (floorOf's included).
        using namespace dsp::simd;
        const Double2 base2 = Double2::fill(base);
        const Double2 depth2 = Double2::fill(depth);
        const Double2 stepCos = Double2::fill(turnCos);
        const Double2 stepSin = Double2::fill(turnSin);
        const Double2 minusSecond = Double2::of(0.0, -0.0);
        Double2 sc = Double2::of(s, c);
        float* lineL = chorusL.data();
        float* lineR = chorusR.data();
        // The wet share ramps over the block; when it holds still every frame's share is
        // m0 / 2 exactly (the ramp adds 0 i / n = +0 to a positive m0), so the ramp is skipped.
        const auto frames = [&]<bool Ramp>() __attribute__((always_inline))
        {
            const Float4 steady = Float4::fill(m0 * 0.5f);
            const Int4 next = Int4::of(0, 1, 0, 1);
            const Int4 lineMask = Int4::fill(mask);
            for (; i < n; ++i) {
                // The dry samples go into the lines before left and right are overwritten below,
                // so the delayed sound is not fed back.
                const Float4 dryL = Float4::loadOne(left + i);
                const Float4 dryR = Float4::loadOne(right + i);
                storeOne(dryL, lineL + w);
                storeOne(dryR, lineR + w);
                // Sine on the left and cosine on the right put the sides a quarter cycle apart.
                // The position may be negative: w at 100 with a delay of 576 gives -476, which a
                // mask of 4095 wraps to 3620.
                const Double2 p = Double2::fill(static_cast<double>(w)) - (base2 + depth2 * sc);
                // p is never -0 (w - x is +0 where they are equal), so floorOf lane by lane is
                // the scalar floorOf.
                const Double2 fl = floorOf(p);
                // The taps' indices, (j, j + 1) of the left side and then of the right, wrapped.
                const Int4 at = (shuffled<0, 0, 1, 1>(truncated(fl)) + next) & lineMask;
                const auto al = static_cast<std::uint32_t>(lane<0>(at));
                const auto bl = static_cast<std::uint32_t>(lane<1>(at));
                const auto ar = static_cast<std::uint32_t>(lane<2>(at));
                const auto br = static_cast<std::uint32_t>(lane<3>(at));
                const Float4 a = interleaveLow(Float4::loadOne(lineL + al), Float4::loadOne(lineR + ar));
                const Float4 b = interleaveLow(Float4::loadOne(lineL + bl), Float4::loadOne(lineR + br));
                const Float4 taps = a + (b - a) * narrow(p - fl);
                // (s turnCos + c turnSin, c turnCos - s turnSin)
                sc = sc * stepCos + flipSigns(swapped(sc) * stepSin, minusSecond);
                const Float4 mix = Ramp
                    ? Float4::fill((m0 + (m1 - m0) * static_cast<float>(i) / static_cast<float>(n)) * 0.5f)
                    : steady;
                const Float4 dry = interleaveLow(dryL, dryR);
                const Float4 out = dry + (taps - dry) * mix;
                storeOne(out, left + i);
                storeOne(shuffled<1, 1, 1, 1>(out), right + i);
                w = (w + 1) & mask;
            }
        };
        const int start = i;
        // Compares bits and also asks for a finite positive value, because the shortcut must give
        // just what the ramp would; for an infinity m1 - m0 would be NaN.
        if (std::bit_cast<std::uint32_t>(m0) == std::bit_cast<std::uint32_t>(m1) && std::isfinite(m0) && m0 > 0.0f)
            frames.template operator()<false>();
        else
            frames.template operator()<true>();
        // The LFO's phase, frame by frame as the frames above would have stepped it.
        for (int k = start; k < n; ++k) {
            phase += step;
            if (phase >= 1.0) [[unlikely]]
                phase -= 1.0;
        }
        s = sc.lane0();
        c = sc.lane1();
    }
    for (; i < n; ++i) {
        chorusL[static_cast<std::size_t>(w)] = left[i];
        chorusR[static_cast<std::size_t>(w)] = right[i];
        const float tapL = tap(chorusL, static_cast<double>(w) - (base + depth * s));
        const float tapR = tap(chorusR, static_cast<double>(w) - (base + depth * c));
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
        const double nextS = s * turnCos + c * turnSin;
        c = c * turnCos - s * turnSin;
        s = nextS;
        const float mix = (m0 + (m1 - m0) * static_cast<float>(i) / static_cast<float>(n)) * 0.5f;
        left[i] += (tapL - left[i]) * mix;
        right[i] += (tapR - right[i]) * mix;
        w = (w + 1) & mask;
    }
    chorusWrite = w;
    chorusPhase = phase;
}

void SynthEngine::releaseAll()
{
    for (int i = 0; i < kPlayable; ++i)
        if (voices[static_cast<std::size_t>(i)].active())
            voices[static_cast<std::size_t>(i)].release();
    heldCount = 0;
}

// When either oscillator has its reset setting on, the note-on methods do not retrigger a sounding
// voice but move it to a fade slot and start a new one.
bool SynthEngine::resetOn() const
{
    return ctl.steps[static_cast<std::size_t>(O1Reset)] != 0 || ctl.steps[static_cast<std::size_t>(O2Reset)] != 0;
}

void SynthEngine::startVoice(int slot, const SynthEvent& event, int frame, float glideFrom, bool glide, float glideMs)
{
    // Raised first, as the new value is both the voice's age, by which stealing finds the oldest,
    // and the source of its seed.
    noteCounter += 1;
    SynthVoice::Start s;
    s.note = event.note;
    s.velocity = event.velocity;
    s.live = event.live;
    s.seed = seedFor(noteCounter);
    s.glideFrom = glideFrom;
    s.glide = glide;
    s.glideMs = glideMs;
    voices[static_cast<std::size_t>(slot)].start(s, ctl, frame, *tables, noteCounter);
}

// Looks for a slot in three steps: a voice already on this note, then a free slot, then a stolen
// one. With VLegato on, a glide needs some key that is still held.
void SynthEngine::polyNoteOn(const SynthEvent& event, int frame)
{
    const float glideMs = value(VGlide);
    bool glide = glideMs > 0.0f && haveLastNote;
    if (glide && ctl.steps[static_cast<std::size_t>(VLegato)] != 0) {
        bool anyHeld = false;
        for (int i = 0; i < kPlayable; ++i) {
            const SynthVoice& v = voices[static_cast<std::size_t>(i)];
            anyHeld = anyHeld || (v.active() && v.gate);
        }
        glide = anyHeld;
    }
    // Saved before lastNote is overwritten, or the glide would begin at its own target.
    const float glideFrom = lastNote;
    lastNote = static_cast<float>(event.note);
    haveLastNote = true;

    for (int i = 0; i < kPlayable; ++i) {
        SynthVoice& v = voices[static_cast<std::size_t>(i)];
        if (v.active() && v.fadeLeft <= 0 && v.note == event.note) {
            if (!resetOn()) {
                noteCounter += 1;
                v.retrigger(event.note, event.velocity, event.live, 0.0f, noteCounter);
            } else {
                stealToFade(i);
                startVoice(i, event, frame, glideFrom, glide, glideMs);
            }
            return;
        }
    }
    for (int i = 0; i < kPlayable; ++i) {
        if (!voices[static_cast<std::size_t>(i)].active()) {
            startVoice(i, event, frame, glideFrom, glide, glideMs);
            return;
        }
    }
    // Steal: the oldest fading note, else the oldest released one, else the oldest.
    int victim = -1;
    // Later passes run when the earlier ones found nobody, and the last accepts any voice, so a
    // victim is found. With ages 4 held, 7 released and 9 released, 7 is taken although 4 is
    // older.
    for (int pass = 0; pass < 3 && victim < 0; ++pass) {
        std::uint64_t oldest = 0;
        for (int i = 0; i < kPlayable; ++i) {
            const SynthVoice& v = voices[static_cast<std::size_t>(i)];
            const bool eligible = pass == 0 ? v.fadeLeft > 0 : (pass == 1 ? !v.gate : true);
            if (eligible && (victim < 0 || v.age < oldest)) {
                victim = i;
                oldest = v.age;
            }
        }
    }
    stealToFade(victim);
    startVoice(victim, event, frame, glideFrom, glide, glideMs);
}

void SynthEngine::dropHeld(int note)
{
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (held[static_cast<std::size_t>(i)].note != note)
            held[static_cast<std::size_t>(kept++)] = held[static_cast<std::size_t>(i)];
    heldCount = kept;
}

void SynthEngine::monoNoteOn(const SynthEvent& event, int frame)
{
    // Counted before the note is dropped, so striking the one held key again still counts as
    // overlapping.
    const int prev = heldCount;
    dropHeld(event.note);
    if (heldCount == kHeld) {
        std::copy(held.begin() + 1, held.end(), held.begin());
        heldCount -= 1;
    }
    held[static_cast<std::size_t>(heldCount++)] = {event.note, event.velocity, event.live};

    SynthVoice& v = voices[0];
    const bool legato = ctl.steps[static_cast<std::size_t>(VLegato)] != 0;
    if (v.active() && v.fadeLeft <= 0) {
        // A key pressed while another is down moves the sounding voice to the new pitch, over the
        // slide time or, if that is 0, the glide time.
        if (prev > 0 && v.gate) {
            const float slide = value(VSlide) > 0.0f ? value(VSlide) : value(VGlide);
            v.legatoTo(event.note, event.velocity, event.live, slide);
        } else {
            const float glideMs = legato ? 0.0f : value(VGlide);
            if (!resetOn()) {
                noteCounter += 1;
                v.retrigger(event.note, event.velocity, event.live, glideMs, noteCounter);
            } else {
                // Read before stealToFade empties voice 0.
                const float glideFrom = v.pitch;
                stealToFade(0);
                startVoice(0, event, frame, glideFrom, glideMs > 0.0f, glideMs);
            }
        }
        lastNote = static_cast<float>(event.note);
        haveLastNote = true;
        return;
    }
    stealToFade(0);
    const float glideMs = legato ? 0.0f : value(VGlide);
    const bool glide = !legato && glideMs > 0.0f && haveLastNote;
    startVoice(0, event, frame, lastNote, glide, glideMs);
    lastNote = static_cast<float>(event.note);
    haveLastNote = true;
}

void SynthEngine::polyNoteOff(int note)
{
    for (int i = 0; i < kPlayable; ++i) {
        SynthVoice& v = voices[static_cast<std::size_t>(i)];
        if (v.active() && v.gate && v.note == note)
            v.release();
    }
}

void SynthEngine::monoNoteOff(int note)
{
    // Done before the checks, so a key let go in the background is forgotten too and cannot be
    // returned to.
    dropHeld(note);
    SynthVoice& v = voices[0];
    if (!(v.active() && v.fadeLeft <= 0 && v.gate && v.note == note))
        return;
    // With 60 and 64 held, releasing 64 slides back to 60; releasing 60 first leaves 64 sounding.
    if (heldCount > 0) {
        const HeldNote& newest = held[static_cast<std::size_t>(heldCount - 1)];
        const float slide = value(VSlide) > 0.0f ? value(VSlide) : value(VGlide);
        v.legatoTo(newest.note, newest.velocity, newest.live, slide);
        lastNote = static_cast<float>(newest.note);
    } else {
        v.release();
    }
}

// Ends the notes that were not played live. In mono the live keys stay in held, and a sequenced
// note that is sounding gives way to the newest of them, or is released if there are none.
void SynthEngine::stopSequenced(bool poly)
{
    if (poly) {
        for (int i = 0; i < kPlayable; ++i) {
            SynthVoice& v = voices[static_cast<std::size_t>(i)];
            if (v.active() && v.gate && !v.live)
                v.release();
        }
        return;
    }
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (held[static_cast<std::size_t>(i)].live)
            held[static_cast<std::size_t>(kept++)] = held[static_cast<std::size_t>(i)];
    heldCount = kept;
    SynthVoice& v = voices[0];
    if (!(v.active() && v.gate && !v.live))
        return;
    if (heldCount > 0) {
        const HeldNote& newest = held[static_cast<std::size_t>(heldCount - 1)];
        v.legatoTo(newest.note, newest.velocity, newest.live, value(VGlide));
    } else {
        v.release();
    }
}

void SynthEngine::stealToFade(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    SynthVoice& stolen = voices[static_cast<std::size_t>(slot)];
    if (!stolen.active())
        return;
    SynthVoice& a = voices[kPlayable];
    SynthVoice& b = voices[kPlayable + 1];
    // Takes an empty fade slot, or else the one with fewer frames left, which is nearer its end:
    // with 40 left in the first and 12 in the second, the second is overwritten.
    SynthVoice* fade = nullptr;
    if (!a.active())
        fade = &a;
    else if (!b.active())
        fade = &b;
    else
        fade = b.fadeLeft < a.fadeLeft ? &b : &a;
    if (fade != &stolen) {
        *fade = stolen;
        // Without this the sound would play from both slots.
        stolen = SynthVoice {};
    }
    fade->startFade(kFadeFrames);
}

} // namespace jorv::synth
