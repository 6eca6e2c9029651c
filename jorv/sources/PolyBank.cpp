/*
 * Plays samples, or slices of them, as pitched voices mixed into a stereo pair. noteOn starts a
 * voice directly, while syncHeld starts and releases voices by comparing the player's held-key
 * bits with those it stored last; both go through pickSlot and startVoice. renderAdd settles the
 * stem mix for the block, then renderVoiceAdd reads, loops and fades each voice in turn. A voice
 * counts as active while it holds a sample and is not pending. It ends through retire, which moves
 * the sample to the retired list; while that list is full the voice keeps its sample, silent and
 * marked pending.
 */
#include "jorv/sources/PolyBank.h"

#include "jorv/dsp/Resample.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/sources/SliceSet.h"
#include "jorv/stems/StemSet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jorv {

namespace {

// The keys 64 … 72 of the second held-key word.
constexpr std::uint64_t kHighKeysMask = (std::uint64_t {1} << (PolyBank::kKeys - 64)) - 1;

// The finite test comes first because std::clamp hands a NaN straight back, and the envelope would
// then carry it into the output.
float usableVelocity(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

double usableRate(double rate)
{
    return rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
}

// Key k is bit k & 63 of word k >> 6, so key 70 is bit 6 of the second word.
bool keyIn(const std::array<std::uint64_t, 2>& set, int k)
{
    return ((set[static_cast<std::size_t>(k >> 6)] >> (k & 63)) & 1u) != 0;
}

// A fade length in frames from milliseconds at a rate, held to 0 … limit.
int fadeFrames(float ms, double rate, int limit)
{
    // With 5 ms at 48000 Hz this gives 240 frames, cut to 100 if the limit is 100. A negative or
    // NaN length ends up as 0.
    const double frames = std::floor(static_cast<double>(std::max(0.0f, ms)) / 1000.0 * rate);
    if (!(frames > 0.0) || limit <= 0)
        return 0;
    return static_cast<int>(std::min(frames, static_cast<double>(limit)));
}

// Both tests are needed: a voice started at velocity 0 also has a target of 0, but its slope is 0,
// so it is not fading out.
bool releasing(const PolyBank::PolyVoice& v)
{
    return v.target == 0.0f && v.slope < 0.0f;
}

// How one voice reads its sample in one block: the span, the sustain loop, the slice edge
// fades and the stem gains of the current frame.
struct VoiceReader {
    const float* left = nullptr;
    const float* right = nullptr;
    std::int64_t last = 0; // the last readable frame
    const stems::StemSet* set = nullptr; // non-null while the stem mix is used
    stems::StemGains gains = stems::kPlainGains;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool sustain = false;
    std::int64_t sStart = 0;
    std::int64_t sEnd = 0;
    std::int64_t loopLen = 1;
    std::int64_t xfade = 0;
    int attack = 0;
    int release = 0;

    bool fades() const { return attack > 0 || release > 0; }

    // Clamps the index to the readable frames, so crossfade and filter reads cannot leave the
    // buffers. The stem gains use the clamped index too, which keeps stems and sample on the same
    // frame.
    void raw(std::int64_t k, float& l, float& r) const
    {
        const auto i = static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, last));
        l = left[i];
        r = right[i];
        if (set != nullptr)
            stems::applyStemGains(gains, *set, static_cast<std::int64_t>(i), l, r);
    }

    // Frame p as the voice hears it: through the sustain crossfade inside its zone while
    // looping, else weighted by the slice fades.
    void frame(std::int64_t p, bool looping, float& l, float& r) const
    {
        // An equal-power blend of frame p with the frame one loop length earlier. For a loop of
        // 1000 to 3000 and a crossfade of 200, frame 2900 is half way: it mixes frames 2900 and
        // 900 at about 0.707 each. By frame 3000 the earlier read has reached 1000, exactly where
        // the wrap continues.
        if (looping && xfade > 0 && p >= sEnd - xfade && p < sEnd) {
            const double theta
                = static_cast<double>(p - (sEnd - xfade)) / static_cast<double>(xfade) * (std::numbers::pi / 2.0);
            const auto c = static_cast<float>(std::cos(theta));
            const auto s = static_cast<float>(std::sin(theta));
            float al = 0.0f, ar = 0.0f, bl = 0.0f, br = 0.0f;
            raw(p, al, ar);
            raw(p - loopLen, bl, br);
            l = al * c + bl * s;
            r = ar * c + br * s;
            return;
        }
        raw(p, l, r);
        if (!fades())
            return;
        float w = 1.0f;
        const std::int64_t a = p - start;
        if (a < attack) {
            const float x = static_cast<float>(a) / static_cast<float>(attack);
            w *= x * x;
        }
        // The distance is measured to the exclusive end, so the last frame has rr = 1 and is
        // weighted 1 / release squared, not zero.
        const std::int64_t rr = end - p;
        if (rr < release) {
            const float x = static_cast<float>(rr) / static_cast<float>(release);
            w *= x * x;
        }
        l *= w;
        r *= w;
    }

    // A tap index of a band-limited read mapped to the frame the voice plays there.
    std::int64_t map(std::int64_t k, bool looping, bool wrapsSpan) const
    {
        // For a loop of 1000 to 3000, tap 3005 becomes 1005. Taps before the loop start stay where
        // they are and read the lead-in.
        if (looping && k >= sEnd) {
            k = sStart + (k - sStart) % loopLen;
        } else if (wrapsSpan) {
            const std::int64_t span = end - start;
            // The remainder of a negative number is negative in C++, hence the correction: in a
            // span of 100 to 500, tap 98 gives -2, then 398, and lands on frame 498.
            std::int64_t m = (k - start) % span;
            if (m < 0)
                m += span;
            k = start + m;
        }
        return std::clamp(k, start, end - 1);
    }
};

} // namespace

// The shortest of both channels and the declared length, so an index below it is valid in either
// channel. An empty right channel means mono and does not count as length 0.
std::int32_t PolyBank::usableFrames(const SampleData& sample)
{
    const auto left = static_cast<std::int64_t>(sample.left.size());
    const auto right = sample.right.empty() ? left : static_cast<std::int64_t>(sample.right.size());
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::min({left, right, std::int64_t {sample.frames}}), 0, SampleData::kMaxFrames));
}

// Moving the pointer keeps the voice from dropping what may be the last reference, which would
// free the sample on the spot. With a full list the voice keeps the sample and its slot; a later
// call for the same voice completes the move once there is room.
void PolyBank::retire(PolyVoice& voice)
{
    if (voice.sample == nullptr) {
        voice.retirePending = false;
        return;
    }
    if (retiredCount >= kRetired) {
        voice.retirePending = true;
        return;
    }
    retired[static_cast<std::size_t>(retiredCount++)] = std::move(voice.sample);
    voice.sample = nullptr;
    voice.retirePending = false;
}

void PolyBank::silence()
{
    for (PolyVoice& v : voices) {
        if (v.sample != nullptr)
            retire(v);
        // retire may have found the list full, so the flag has to survive the reset; without it
        // the voice would count as active again with its old sample.
        const bool pending = v.retirePending;
        v.position = 0.0;
        v.step = 1.0;
        v.note = 0;
        v.loops = v.isSlice = v.held = v.inSustainXfade = false;
        v.level = v.target = v.slope = 0.0f;
        v.startOffset = 0;
        v.retirePending = pending;
    }
    heldKeys = {0, 0};
}

// Voices already playing change speed at once. Slices play at the base rate itself, other voices
// at a factor of 2^(note / 12), so note 12 runs at twice the base rate, within the step limits.
void PolyBank::setBaseRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate) || rate == baseRate)
        return;
    baseRate = rate;
    for (PolyVoice& v : voices)
        if (v.sample != nullptr && !v.retirePending)
            v.step = std::clamp((v.isSlice ? 1.0 : std::exp2(v.note / 12.0)) * baseRate, kMinStep, kMaxStep);
}

// A linear fade from the current level to 0. A voice already fading is left alone, since a new
// slope from a lower level would stretch its fade. A voice at level 0 has nothing to fade and
// retires now.
void PolyBank::release(PolyVoice& v, int frames)
{
    if (releasing(v))
        return;
    if (v.level > 0.0f) {
        v.target = 0.0f;
        v.slope = -v.level / static_cast<float>(std::max(1, frames));
    } else {
        retire(v);
    }
}

void PolyBank::releaseAll()
{
    for (PolyVoice& v : voices) {
        if (v.sample == nullptr || v.retirePending)
            continue;
        v.held = false;
        release(v, kEndFadeFrames);
    }
    // With the stored keys cleared, a key still down in the player's state counts as newly pressed
    // at the next syncHeld.
    heldKeys = {0, 0};
}

bool PolyBank::anyActive() const
{
    for (const PolyVoice& v : voices)
        if (v.sample != nullptr && !v.retirePending)
            return true;
    return false;
}

// Prefers a free slot, then a voice on the same note, then the voice with the lowest age, which
// started first. Pending voices are passed over; if all are pending it returns 0, and startVoice
// tries to retire that voice once more.
int PolyBank::pickSlot(int note) const
{
    for (int i = 0; i < kVoices; ++i)
        if (voices[static_cast<std::size_t>(i)].sample == nullptr)
            return i;
    for (int i = 0; i < kVoices; ++i) {
        const PolyVoice& v = voices[static_cast<std::size_t>(i)];
        if (!v.retirePending && v.note == note)
            return i;
    }
    int oldest = -1;
    for (int i = 0; i < kVoices; ++i) {
        const PolyVoice& v = voices[static_cast<std::size_t>(i)];
        if (!v.retirePending && (oldest < 0 || v.age < voices[static_cast<std::size_t>(oldest)].age))
            oldest = i;
    }
    return oldest >= 0 ? oldest : 0;
}

// The caller must have checked the span against the sample. A voice taken over stops without a
// fade, and the new one ramps up from level 0 over kAttackFrames.
bool PolyBank::startVoice(int slot, const std::shared_ptr<const SampleData>& sample, int note, int start, int end,
    bool loops, float velocity, bool isSlice, int startOffset)
{
    PolyVoice& v = voices[static_cast<std::size_t>(slot)];
    if (v.sample != nullptr) {
        retire(v);
        if (v.retirePending)
            return false; // no room to let the old sample go: the note is dropped
    }
    const float vel = usableVelocity(velocity);
    ++noteCounter;
    v.sample = sample;
    v.position = static_cast<double>(start);
    v.step = std::clamp((isSlice ? 1.0 : std::exp2(note / 12.0)) * baseRate, kMinStep, kMaxStep);
    v.start = start;
    v.end = end;
    v.loops = loops;
    v.note = note;
    v.isSlice = isSlice;
    v.held = true;
    v.inSustainXfade = false;
    v.startOffset = std::max(0, startOffset);
    v.retirePending = false;
    v.level = 0.0f;
    v.target = vel;
    v.slope = vel / static_cast<float>(kAttackFrames);
    v.age = noteCounter;
    return true;
}

// Ignores a missing sample, an empty or negative span, a note outside the key range, or a span
// reaching past the readable frames.
void PolyBank::noteOn(const std::shared_ptr<const SampleData>& sample, int note, int start, int end, bool loops,
    float velocity, bool isSlice, int startOffset)
{
    if (sample == nullptr || start < 0 || start >= end || note < kLowestNote || note > kHighestNote
        || usableFrames(*sample) < end)
        return;
    startVoice(pickSlot(note), sample, note, start, end, loops, velocity, isSlice, startOffset);
}

void PolyBank::noteOff(int note)
{
    for (PolyVoice& v : voices) {
        if (v.sample == nullptr || v.retirePending || v.note != note || !v.held)
            continue;
        v.held = false; // with the gate off it plays on to its end
        if (gateOn)
            release(v, gateReleaseFrames);
    }
}

void PolyBank::syncHeld(const PlayerState& state, const std::shared_ptr<const SampleData>& sample, int start, int end,
    bool loops, float velocity, int ownNote, bool skipOwnNote, const SliceSet* slices)
{
    std::array<std::uint64_t, 2> wanted {state.heldKeys[0].load(std::memory_order_relaxed),
        state.heldKeys[1].load(std::memory_order_relaxed) & kHighKeysMask};
    // Removing the own note from the wanted set means it is not started here, and if it was held
    // before, it is released below.
    const std::int64_t ownKey = static_cast<std::int64_t>(ownNote) - kLowestNote;
    if (skipOwnNote && ownKey >= 0 && ownKey < kKeys)
        wanted[static_cast<std::size_t>(ownKey >> 6)] &= ~(std::uint64_t {1} << (ownKey & 63));
    if (wanted == heldKeys)
        return;

    const std::int32_t frames = sample != nullptr ? usableFrames(*sample) : 0;
    for (int k = 0; k < kKeys; ++k) {
        // Only keys that have just gone down start a voice; a key held since the last call keeps
        // the one it has.
        if (!keyIn(wanted, k) || keyIn(heldKeys, k))
            continue;
        const int d = k + kLowestNote;
        if (slices != nullptr) {
            const int count = slices->count();
            if (sample == nullptr || frames <= 0 || d < 0 || d >= count)
                continue;
            const auto at = [&](int index) {
                // Positions are fractions of the readable length: 0.25 of 48000 frames is frame
                // 12000.
                const float p = slices->positions[static_cast<std::size_t>(index)];
                const double f = std::isfinite(p) ? static_cast<double>(p) * frames : 0.0;
                return static_cast<std::int32_t>(std::clamp(f, 0.0, static_cast<double>(frames)));
            };
            const std::int32_t s = at(d);
            // A slice runs to the next marker, or for the last one to the given end, and never
            // past that end. Two markers on the same frame leave an empty slice, which is skipped.
            std::int32_t e = d + 1 < count ? at(d + 1) : end;
            e = std::min(e, end);
            if (s >= e || frames < e)
                continue;
            startVoice(pickSlot(d), sample, d, s, e, false, velocity, true, 0);
        } else {
            if (start < 0 || start >= end || sample == nullptr || frames < end)
                continue;
            startVoice(pickSlot(d), sample, d, start, end, loops, velocity, false, 0);
        }
    }
    for (int k = 0; k < kKeys; ++k)
        if (keyIn(heldKeys, k) && !keyIn(wanted, k))
            noteOff(k + kLowestNote);
    // Stored even for keys that could not start, so such a key is not tried again until it has
    // been let go and pressed anew.
    heldKeys = wanted;
}

void PolyBank::renderAdd(float* left, float* right, int frames)
{
    if (frames > 0 && left != nullptr && right != nullptr) {
        // The stem mix: the player's selection once every voice on the stem set's sample
        // can read its stems, else the plain sample.
        bool onSet = false;
        // One voice whose stems are not ready sends the whole bank to the plain sample, so voices
        // on the same sample do not differ in mix.
        bool ready = true;
        if (stems != nullptr) {
            for (const PolyVoice& v : voices) {
                if (v.sample == nullptr || v.retirePending || v.sample.get() != stems->sample.get())
                    continue;
                onSet = true;
                ready = ready && stems->ready(std::max(0, v.start), std::min(v.end, stems->frames));
            }
        }
        if (!onSet) {
            stemMix.snap(0);
        } else {
            const int selection = stemSelection & 15;
            const int wanted
                = selection != 0 && !stems->failed.load(std::memory_order_acquire) && ready ? selection : 0;
            // A fade is only needed if voices were sounding after the last call; otherwise the mix
            // can jump without being heard.
            if (wasSounding)
                stemMix.setTarget(wanted, stemFadeFrames);
            else
                stemMix.snap(wanted);
        }
        const bool mixed = !stemMix.plain();

        // The voices get the mix by pointer to const and advance copies of it. The shared one
        // moves on once, after all of them, so they all start from the same state.
        for (PolyVoice& v : voices)
            if (v.sample != nullptr && !v.retirePending)
                renderVoiceAdd(v, left, right, frames, mixed ? &stemMix : nullptr);
        if (mixed)
            stemMix.advance(frames);
    }
    wasSounding = anyActive();
}

void PolyBank::renderVoiceAdd(PolyVoice& v, float* left, float* right, int frames, const stems::StemMix* mix)
{
    const SampleData& s = *v.sample;
    const std::int32_t usable = usableFrames(s);
    // Checked again for each block before anything is read, because the reads below rely on a
    // non-empty span inside the sample.
    if (v.start < 0 || v.start >= v.end || usable < v.end) {
        retire(v);
        return;
    }

    VoiceReader rd;
    rd.left = s.left.data();
    rd.right = s.right.empty() ? s.left.data() : s.right.data();
    rd.last = usable - 1;
    rd.start = v.start;
    rd.end = v.end;
    const int span = v.end - v.start;

    // Slice edge fades.
    if (v.isSlice && span >= 2) {
        const double rate = usableRate(s.sampleRate);
        // The fade-in gets at most half the span and the fade-out what is left, so the two never
        // overlap.
        rd.attack = fadeFrames(fadeInMs, rate, span / 2);
        rd.release = fadeFrames(fadeOutMs, rate, span - rd.attack);
    }

    // The sustain loop, for a voice that is neither a slice nor a loop.
    rd.sustain = sustainStart >= 0 && sustainStart >= v.start && sustainStart < sustainEnd && sustainEnd <= v.end
        && !v.isSlice && !v.loops;
    if (rd.sustain) {
        rd.sStart = sustainStart;
        rd.sEnd = sustainEnd;
        rd.loopLen = sustainEnd - sustainStart;
        // The crossfade reads one loop length back, so it can reach no further than frame 0.
        rd.xfade = std::clamp<std::int64_t>(sustainXfade, 0, std::min<std::int64_t>(sustainStart, rd.loopLen));
    }

    // Where the voice starts in the block, and its stem mix from there.
    int k = std::clamp(v.startOffset, 0, frames);
    // The offset delays only the first block a voice renders; later blocks begin at frame 0.
    v.startOffset = 0;
    stems::StemMix voiceMix;
    const bool useMix = mix != nullptr && stems != nullptr && stems->sample.get() == v.sample.get()
        && stems->ready(std::max(0, v.start), std::min(v.end, stems->frames));
    if (useMix) {
        voiceMix = *mix;
        // Skips the frames before the voice starts, so its gains match those of the other voices
        // at the same output frame.
        voiceMix.advance(k);
        rd.set = stems;
    }

    const double threshold = dsp::kBandLimitedReadThreshold;
    for (; k < frames; ++k) {
        if (useMix)
            rd.gains = voiceMix.next();
        const double pos = v.position;
        const auto i = static_cast<std::int64_t>(pos);
        const auto f = static_cast<float>(pos - static_cast<double>(i));

        // Whether the voice loops here, and the frame after i.
        const bool looping = rd.sustain && i < rd.sEnd && (v.inSustainXfade || v.held || gateOn);
        // With the gate on, a released voice keeps looping while it fades. With the gate off it
        // leaves the loop and plays to its end, but finishes a crossfade it has entered first.
        std::int64_t j = i + 1;
        if (looping) {
            if (j >= rd.sEnd)
                j = rd.sStart;
        } else if (j >= rd.end) {
            j = rd.start;
        }

        // One frame, band-limited when reading fast.
        float l = 0.0f;
        float r = 0.0f;
        if (v.step > threshold) {
            const double w = dsp::kBandLimitLobes * std::min(dsp::kBandLimitMaxRatio, v.step);
            const auto firstTap = static_cast<std::int64_t>(std::ceil(pos - w));
            const auto lastTap = static_cast<std::int64_t>(std::floor(pos + w));
            // True when no tap meets an edge, a slice fade or the crossfade zone; mapping would
            // change nothing then, so the direct reads give the same result.
            const bool plain = !rd.fades() && firstTap >= rd.start && lastTap <= rd.end - 1
                && (!looping || lastTap < rd.sEnd - rd.xfade);
            if (plain && rd.set == nullptr) {
                dsp::bandLimitedRead(rd.left, rd.right, 0, pos, v.step, l, r); // every tap lies inside the span
            } else if (plain) {
                dsp::bandLimitedRead(
                    [&rd](std::int64_t t, float& tl, float& tr) { rd.raw(t, tl, tr); }, pos, v.step, l, r);
            } else {
                const bool wrapsSpan = v.loops && v.held;
                dsp::bandLimitedRead([&rd, looping, wrapsSpan](std::int64_t t, float& tl,
                                         float& tr) { rd.frame(rd.map(t, looping, wrapsSpan), looping, tl, tr); },
                    pos, v.step, l, r);
            }
        } else {
            float al = 0.0f, ar = 0.0f, bl = 0.0f, br = 0.0f;
            rd.frame(i, looping, al, ar);
            rd.frame(j, looping, bl, br);
            l = al + (bl - al) * f;
            r = ar + (br - ar) * f;
        }

        // Into the pair at the envelope's level; a damaged sample adds nothing.
        if (std::isfinite(l) && std::isfinite(r)) {
            left[k] += l * v.level;
            right[k] += r * v.level;
        }

        // Entering the crossfade zone keeps the voice looping through it.
        if (looping && rd.xfade > 0) {
            const std::int64_t zone = rd.sEnd - rd.xfade;
            if ((i >= zone && i < rd.sEnd) || (j >= zone && j < rd.sEnd))
                v.inSustainXfade = true;
        }

        // The envelope's ramp; a voice that has faded to nothing retires.
        if (v.slope != 0.0f) {
            // The ramp overshoots its target by up to one step, so the level is set to the target
            // exactly.
            v.level += v.slope;
            if ((v.slope > 0.0f && v.level >= v.target) || (v.slope < 0.0f && v.level <= v.target)) {
                v.level = v.target;
                v.slope = 0.0f;
                if (v.level <= 0.0f) {
                    retire(v);
                    return;
                }
            }
        }

        // On to the next frame, wrapping in the sustain loop or in a held loop's span.
        v.position += v.step;
        if (looping && v.position >= static_cast<double>(rd.sEnd)) {
            // The overshoot is kept so the pitch stays steady: in a loop of 1000 to 3000, position
            // 3000.5 becomes 1000.5. fmod also covers a step longer than the loop.
            v.position = static_cast<double>(rd.sStart)
                + std::fmod(v.position - static_cast<double>(rd.sEnd), static_cast<double>(rd.loopLen));
            v.inSustainXfade = false;
        }
        if (v.position >= static_cast<double>(v.end)) {
            if (v.loops && v.held) {
                v.position = v.start + std::fmod(v.position - v.end, static_cast<double>(span));
            } else {
                v.position = static_cast<double>(v.end - 1); // the last frame repeats while it fades
                if (!releasing(v)) {
                    // Clearing held keeps a later noteOff from acting on a voice that is already
                    // ending.
                    v.held = false;
                    if (v.level > 0.0f) {
                        v.target = 0.0f;
                        v.slope = -v.level / static_cast<float>(kEndFadeFrames);
                    } else {
                        retire(v);
                        return;
                    }
                }
            }
        }
    }
}

} // namespace jorv
