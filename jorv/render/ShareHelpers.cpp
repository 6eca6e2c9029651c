/*
 * Boils a player's settings and notes down to one 64-bit number, and scales a set of rendered
 * clips by one common gain. The digest walks the session and player fields in a fixed order and
 * feeds each into a running hash, so both the order of the calls and the type of each field are
 * part of the result. Mode settings enter only for the mode in use, and the notes go in last, from
 * a sorted copy. The gain trim is separate: it shares no state with the digest and works in place
 * on the bounces it is given.
 */
#include "jorv/render/ShareHelpers.h"

#include "jorv/synth/SynthPatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace jorv::render {

namespace {

constexpr std::uint64_t kDigestSeed = 0x338101b753bd3f16ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1a over 64-bit words fed least significant byte first.
struct Digest {
    std::uint64_t state = kDigestSeed;

    // The xor comes before the multiply, which is what makes this FNV-1a and not FNV-1. The
    // product wraps modulo 2^64.
    void byte(std::uint8_t b)
    {
        state ^= b;
        state *= kFnvPrime;
    }
    // Shifting instead of reading memory gives the same digest on machines of either byte order.
    void word(std::uint64_t w)
    {
        for (int k = 0; k < 8; ++k)
            byte(static_cast<std::uint8_t>(w >> (8 * k)));
    }
    // Negative values are sign-extended, so -1 feeds eight 0xff bytes whatever width the field
    // had.
    void integer(std::int64_t v) { word(static_cast<std::uint64_t>(v)); }
    void flag(bool v) { word(v ? 1u : 0u); }
    // Both zeros digest alike: -0 and +0 render the same.
    void number(float v) { word(v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v)); }
    // A double feeds all its 64 bits while a float feeds 32 bits padded with zeros, so changing a
    // field between the two types changes the digest even at the same value.
    void number(double v) { word(v == 0.0 ? 0u : std::bit_cast<std::uint64_t>(v)); }
    // The length goes in first to keep neighbouring texts apart: "ab" then "c" must not digest
    // like "a" then "bc".
    void text(const std::string& s)
    {
        word(s.size());
        for (const char c : s)
            byte(static_cast<std::uint8_t>(c));
    }
};

// A total order for sorting: NaN after every number.
bool before(double a, double b)
{
    // Two NaNs come out as equal, neither before the other. A plain a < b would make NaN tie with
    // every number, which breaks the ordering std::stable_sort requires.
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

} // namespace

// A setting that changes the dry render must be fed in here, or two clips that sound different
// would digest alike.
std::uint64_t dryClipDigest(const SessionData& session, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= session.players.size())
        return 0;
    const SessionData::Player& p = session.players[static_cast<std::size_t>(index)];
    Digest d;

    d.number(session.bpm);
    d.integer(session.root);
    d.integer(session.writtenRoot);
    d.flag(session.minor);
    d.integer(session.mode);

    d.integer(p.playMode);
    d.text(p.samplePath);
    d.number(p.markerL);
    d.number(p.markerS);
    d.number(p.markerE);
    d.flag(p.linkSL);
    d.number(p.markerLS);
    d.number(p.markerLE);
    d.flag(p.sustainLoop);
    d.number(p.loopXfadeMs);
    d.integer(p.loopLengthBarsX100);
    d.integer(p.seqLengthBarsX100);
    d.integer(p.loopStartBarsX100);
    d.flag(p.loopFollowsRoll);
    d.number(p.sampleBpm);
    d.flag(p.bpmManual);
    d.number(p.pitchSemitones);
    d.number(p.detuneCents);
    d.number(p.fadeInMs);
    d.number(p.fadeOutMs);
    d.flag(p.gateOn);
    d.number(p.gateReleaseMs);
    d.integer(p.engine);
    d.flag(p.pitchMode);
    d.flag(p.poly);
    // The project's key order of the stretch settings.
    d.integer(p.sigBlock);
    d.integer(p.sigInterval);
    d.number(p.sigTonality);
    d.number(p.sigFormant);
    d.flag(p.sigFormantComp);
    d.number(p.sigFormantBase);
    d.integer(p.bungeeHop);
    d.integer(p.rbEngine);
    d.integer(p.rbWindow);
    d.integer(p.rbTransients);
    d.integer(p.rbDetector);
    d.integer(p.rbPhase);
    d.integer(p.rbPitchQuality);
    d.flag(p.rbSmoothing);
    d.flag(p.rbStereoTog);
    d.flag(p.rbFormantOn);
    d.number(p.rbFormantScale);

    // Settings left over from another mode do not count: a synth player with old kit paths digests
    // like one without them.
    switch (p.playMode) {
    case 4: // kit
        for (int pad = 0; pad < SessionData::kKitPads; ++pad) {
            const auto k = static_cast<std::size_t>(pad);
            d.text(p.kit.paths[k]);
            d.number(p.kit.volumes[k]);
            d.number(p.kit.drives[k]);
            d.flag(p.kit.muted[k]);
            d.flag(p.kit.playing[k]);
        }
        break;
    case 3: { // synth: the sound, not what it is called
        // Works on a copy, since blanking the name and category must not touch the session's own
        // patch.
        synth::SynthPatch patch = p.synth;
        patch.setName("");
        patch.setCategory("");
        d.text(synth::formatPatch(patch));
        break;
    }
    case 2: // slice
        d.integer(p.sliceType);
        d.integer(p.sliceGridDiv32);
        d.number(p.transientAmount);
        // The count keeps the marks from running into the notes that follow.
        d.word(p.sliceManual.size());
        for (const float m : p.sliceManual)
            d.number(m);
        break;
    default:
        break;
    }

    // The notes in time order, so the order they were written in does not count.
    std::vector<Note> notes = p.notes;
    // Compares start, then semi, then length, then velocity. These are the same four fields fed in
    // below, so notes of ordinary numbers that tie here feed equal bytes in either order.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        if (before(a.start, b.start) || before(b.start, a.start))
            return before(a.start, b.start);
        if (a.semi != b.semi)
            return a.semi < b.semi;
        if (before(a.len, b.len) || before(b.len, a.len))
            return before(a.len, b.len);
        return before(a.vel, b.vel);
    });
    d.word(notes.size());
    for (const Note& n : notes) {
        d.number(n.start);
        d.number(n.len);
        d.integer(n.semi);
        d.number(n.vel);
    }
    return d.state;
}

float trimToSharePeak(std::vector<Bounce>& bounces)
{
    float loudest = 0.0f;
    for (const Bounce& b : bounces)
        loudest = std::max(loudest, b.peak); // a NaN peak is passed over
    // An infinite peak would give a gain of 0 and silence every clip, so it leaves them all as
    // they are.
    if (!(loudest > kSharePeak) || !std::isfinite(loudest))
        return 1.0f;
    // One gain for all clips keeps their levels relative to each other. With a loudest peak of
    // 1.782 the gain is 0.5, and a clip peaking at 0.4 drops to 0.2.
    const float gain = kSharePeak / loudest;
    for (Bounce& b : bounces) {
        float peak = 0.0f;
        for (std::vector<float>* channel : {&b.left, &b.right})
            for (float& x : *channel) {
                x *= gain;
                peak = std::max(peak, std::fabs(x));
            }
        b.peak = peak;
    }
    return gain;
}

} // namespace jorv::render
