/*
 * Builds test audio in memory and carries it to and from RIFF/WAVE files. The tonal and drum
 * generators size a zeroed buffer, write channel 0 and copy it to the others at the end, while
 * noise fills each channel with its own values. Everything rhythmic takes its positions from
 * beatFrame, so the frame lists returned beside the audio match where the sounds start. The drum
 * loops mix overlapping hits into one buffer and clamp the sum. The WAV reader walks the chunks of
 * a file held whole in memory and gives up with empty channels when something does not fit.
 */
#include "tests/support/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace jorv::test {

namespace {

// A channel count below 1 becomes 1, so the generators can use channels[0] without a check.
Audio makeAudio(std::size_t frames, int sampleRate, int numChannels)
{
    Audio a;
    a.sampleRate = sampleRate;
    a.channels.assign(static_cast<std::size_t>(std::max(1, numChannels)), std::vector<float>(frames, 0.0f));
    return a;
}

// Rounds to the nearest frame, so a product just under a whole number does not lose a frame.
// Negative durations give 0.
std::size_t framesFor(double seconds, int sampleRate)
{
    return static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * sampleRate));
}

void copyFirstChannel(Audio& a)
{
    for (std::size_t c = 1; c < a.channels.size(); ++c)
        a.channels[c] = a.channels[0];
}

// Adds a decaying burst starting at `start`.
void addHit(std::vector<float>& out, std::size_t start, std::size_t length, float gain,
            const std::vector<float>& body)
{
    // A hit that runs past the end of the buffer is cut there; the buffer does not grow.
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        // Falls from 1 to e^-6, about 0.0025, over `length`, so the burst stops without an audible
        // step.
        const float env = std::exp(-6.0f * static_cast<float>(i) / static_cast<float>(length));
        // Adding keeps the tails of earlier hits. The index wraps because a body may be shorter
        // than the hit: a snare at 48000 Hz lasts 6000 frames but reads 4096 values of noise. The
        // body must not be empty.
        out[start + i] += gain * env * body[i % body.size()];
    }
}

// Writes the low `bytes` bytes, at most 4, in file order whatever the host's byte order. Dropping
// the high bytes keeps small negative numbers intact: -1 in two bytes is ff ff.
void putLe(std::ostream& os, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        os.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The result is zero-extended, so callers reading signed samples must extend the sign themselves.
// They must also make sure that `bytes` bytes are there.
std::uint32_t getLe(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

} // namespace

Audio silence(double seconds, int sampleRate, int numChannels)
{
    return makeAudio(framesFor(seconds, sampleRate), sampleRate, numChannels);
}

Audio sine(double hz, double seconds, int sampleRate, float amplitude, int numChannels)
{
    Audio a = makeAudio(framesFor(seconds, sampleRate), sampleRate, numChannels);
    // Radians per frame. The phase is computed afresh from the frame index, so rounding errors do
    // not pile up over long tones.
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    for (std::size_t i = 0; i < a.frames(); ++i)
        a.channels[0][i] = amplitude * static_cast<float>(std::sin(w * static_cast<double>(i)));
    copyFirstChannel(a);
    return a;
}

Audio noise(double seconds, std::uint32_t seed, int sampleRate, float amplitude, int numChannels)
{
    Audio a = makeAudio(framesFor(seconds, sampleRate), sampleRate, numChannels);
    // One generator runs on through the channels, so they differ from each other, yet channel 0 is
    // the same for a given seed whatever the channel count.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    for (auto& ch : a.channels)
        for (auto& s : ch)
            s = dist(rng);
    return a;
}

std::size_t beatFrame(double beat, double bpm, int sampleRate)
{
    // Rounds each beat from the start of the audio, not from the beat before, so errors do not add
    // up. At 128 bpm and 44100 Hz beat 1 is frame 20672 and beat 5 is 103359, not 5 * 20672 =
    // 103360. The tempo must be positive.
    return static_cast<std::size_t>(std::llround(beat * 60.0 / bpm * sampleRate));
}

Clicks clicks(double bpm, int beats, int sampleRate, float amplitude, int numChannels)
{
    Clicks c;
    // Ends where the next beat would stand, leaving a full beat after the last click: 8 beats at
    // 120 bpm and 48000 Hz give 192000 frames with the last click at 168000.
    c.audio = makeAudio(beatFrame(std::max(0, beats), bpm, sampleRate), sampleRate, numChannels);
    for (int b = 0; b < beats; ++b) {
        const std::size_t f = beatFrame(b, bpm, sampleRate);
        c.frames.push_back(f);
        c.audio.channels[0][f] = amplitude;
    }
    copyFirstChannel(c.audio);
    return c;
}

// The drum loops' sounds: a kick is a falling sine sweep; snare and hat are noise of
// different lengths, read from one seeded stretch of white noise.
static std::pair<std::vector<float>, std::vector<float>> drumSounds(int sampleRate, std::uint32_t seed)
{
    // The seed shapes the noise alone; the kick comes out the same for every seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> whiteNoise(4096);
    for (auto& s : whiteNoise)
        s = dist(rng);
    std::vector<float> kickBody(static_cast<std::size_t>(sampleRate / 5));
    double phase = 0.0;
    for (std::size_t i = 0; i < kickBody.size(); ++i) {
        // Drops from 150 Hz towards 50 Hz with a time constant of 30 ms.
        const double hz = 50.0 + 100.0 * std::exp(-static_cast<double>(i) / (0.03 * sampleRate));
        // The phase is summed step by step because the frequency changes; multiplying the current
        // frequency by the elapsed time would give the wrong pitch.
        phase += 2.0 * std::numbers::pi * hz / sampleRate;
        kickBody[i] = static_cast<float>(std::sin(phase));
    }
    return {std::move(whiteNoise), std::move(kickBody)};
}

DrumLoop drumLoop(double bpm, int bars, int sampleRate, std::uint32_t seed, int numChannels)
{
    DrumLoop d;
    d.bpm = bpm;
    d.bars = std::max(1, bars);
    d.audio = makeAudio(beatFrame(4.0 * d.bars, bpm, sampleRate), sampleRate, numChannels);

    const auto [whiteNoise, kickBody] = drumSounds(sampleRate, seed);

    auto& out = d.audio.channels[0];
    for (int eighth = 0; eighth < 8 * d.bars; ++eighth) {
        const double beat = eighth * 0.5;
        const std::size_t f = beatFrame(beat, bpm, sampleRate);
        const int inBar = eighth % 8;
        // Counted in eighths from 0, so 0 and 4 are beats 1 and 3, and 2 and 6 below are beats 2
        // and 4.
        if (inBar == 0 || inBar == 4) {
            d.kicks.push_back(f);
            addHit(out, f, kickBody.size(), 0.8f, kickBody);
        }
        if (inBar == 2 || inBar == 6) {
            d.snares.push_back(f);
            addHit(out, f, static_cast<std::size_t>(sampleRate / 8), 0.5f, whiteNoise);
        }
        d.hats.push_back(f);
        addHit(out, f, static_cast<std::size_t>(sampleRate / 40), 0.2f, whiteNoise);
    }
    for (auto& s : out)
        s = std::clamp(s, -1.0f, 1.0f);
    copyFirstChannel(d.audio);
    return d;
}

DrumLoop swungLoop(double bpm, int bars, double swing16, int sampleRate, std::uint32_t seed, int numChannels)
{
    DrumLoop d;
    d.bpm = bpm;
    d.bars = std::max(1, bars);
    d.audio = makeAudio(beatFrame(4.0 * d.bars, bpm, sampleRate), sampleRate, numChannels);

    const auto [whiteNoise, kickBody] = drumSounds(sampleRate, seed);

    auto& out = d.audio.channels[0];
    for (int beat = 0; beat < 4 * d.bars; ++beat) {
        const std::size_t f = beatFrame(beat, bpm, sampleRate);
        d.kicks.push_back(f);
        addHit(out, f, kickBody.size(), 0.8f, kickBody);
        // Beats count from 0 here, so the odd ones are beats 2 and 4 of the bar.
        if (beat % 2 == 1) {
            d.snares.push_back(f);
            addHit(out, f, static_cast<std::size_t>(sampleRate / 8), 0.5f, whiteNoise);
        }
        for (int sixteenth = 0; sixteenth < 4; ++sixteenth) {
            // The integer division is meant: sixteenths 0 and 1 give 0, 2 and 3 give half a beat.
            const double eighth = 0.5 * (sixteenth / 2);
            // An eighth is half a beat, so 50 percent gives 0.25 beat. At 120 bpm and 48000 Hz
            // that is 6000 frames into the eighth, and 66 percent is 7920. Values from 0 to 100
            // keep the hats in time order.
            const double within = sixteenth % 2 == 0 ? 0.0 : 0.5 * swing16 / 100.0;
            const std::size_t h = beatFrame(beat + eighth + within, bpm, sampleRate);
            d.hats.push_back(h);
            addHit(out, h, static_cast<std::size_t>(sampleRate / 40), sixteenth % 2 == 0 ? 0.25f : 0.18f, whiteNoise);
        }
    }
    // Clamped once all hits are mixed: a kick, snare and hat on one beat could reach 0.8 + 0.5 +
    // 0.25 = 1.55.
    for (auto& s : out)
        s = std::clamp(s, -1.0f, 1.0f);
    copyFirstChannel(d.audio);
    return d;
}

bool writeWav(const std::filesystem::path& file, const Audio& audio, WavEncoding encoding)
{
    std::ofstream os(file, std::ios::binary | std::ios::trunc);
    if (!os)
        return false;
    const int bytesPerSample = encoding == WavEncoding::pcm16 ? 2 : encoding == WavEncoding::pcm24 ? 3 : 4;
    const auto numChannels = static_cast<std::uint32_t>(audio.numChannels());
    // The data size must fit the 32-bit fields of the header.
    const auto dataBytes = static_cast<std::uint32_t>(audio.frames() * numChannels * bytesPerSample);
    const std::uint32_t blockAlign = numChannels * static_cast<std::uint32_t>(bytesPerSample);

    os.write("RIFF", 4);
    // Counts what follows this field: 4 bytes of WAVE, 24 of format chunk and 8 of data chunk
    // header, then the samples.
    putLe(os, 36 + dataBytes, 4);
    os.write("WAVEfmt ", 8);
    putLe(os, 16, 4);
    putLe(os, encoding == WavEncoding::float32 ? 3 : 1, 2);
    putLe(os, numChannels, 2);
    putLe(os, static_cast<std::uint32_t>(audio.sampleRate), 4);
    putLe(os, static_cast<std::uint32_t>(audio.sampleRate) * blockAlign, 4);
    putLe(os, blockAlign, 2);
    putLe(os, static_cast<std::uint32_t>(bytesPerSample * 8), 2);
    os.write("data", 4);
    putLe(os, dataBytes, 4);

    for (std::size_t i = 0; i < audio.frames(); ++i) {
        for (const auto& ch : audio.channels) {
            const float s = std::clamp(ch[i], -1.0f, 1.0f);
            if (encoding == WavEncoding::float32) {
                std::uint32_t bits;
                // Float samples keep their exact bits and skip the clamp, so values beyond 1
                // survive; the clamped `s` serves the integer encodings.
                std::memcpy(&bits, &ch[i], 4);
                putLe(os, bits, 4);
            } else if (encoding == WavEncoding::pcm16) {
                const auto v = static_cast<std::int32_t>(std::lround(s * 32767.0f));
                putLe(os, static_cast<std::uint32_t>(v), 2);
            } else {
                const auto v = static_cast<std::int32_t>(std::lround(s * 8388607.0f));
                putLe(os, static_cast<std::uint32_t>(v), 3);
            }
        }
    }
    // Flushing first brings errors from buffered writes into the result.
    return static_cast<bool>(os.flush());
}

Audio readWav(const std::filesystem::path& file)
{
    std::ifstream is(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    Audio a;
    a.channels.clear();
    // The size test comes first, so the comparisons stay inside the buffer. A missing file reads
    // as zero bytes and ends here too.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return a;

    int format = 0, numChannels = 0, bits = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t size = getLe(bytes.data() + pos + 4, 4);
        const unsigned char* body = bytes.data() + pos + 8;
        // A chunk that claims more bytes than the file holds ends the read before its body is
        // touched.
        if (pos + 8 + size > bytes.size())
            return a;
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            format = static_cast<int>(getLe(body, 2));
            numChannels = static_cast<int>(getLe(body + 2, 2));
            a.sampleRate = static_cast<int>(getLe(body + 4, 4));
            bits = static_cast<int>(getLe(body + 14, 2));
        } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0 && numChannels > 0) {
            const int bytesPerSample = bits / 8;
            // Checked before the division below, which a bit depth under 8 would turn into a
            // division by zero.
            const bool supported = (format == 1 && (bits == 16 || bits == 24)) || (format == 3 && bits == 32);
            if (!supported)
                return a;
            const std::size_t frames = size / static_cast<std::size_t>(bytesPerSample * numChannels);
            a.channels.assign(static_cast<std::size_t>(numChannels), std::vector<float>(frames));
            const unsigned char* p = body;
            for (std::size_t i = 0; i < frames; ++i) {
                for (int c = 0; c < numChannels; ++c, p += bytesPerSample) {
                    const std::uint32_t raw = getLe(p, bytesPerSample);
                    // Integer samples need their sign back. For 24 bits, 0x800001 shifts up to
                    // 0x80000100 and back down to -8388607, which gives -1.
                    float v;
                    if (format == 3)
                        std::memcpy(&v, &raw, 4);
                    else if (bits == 16)
                        v = static_cast<float>(static_cast<std::int16_t>(raw)) / 32767.0f;
                    else
                        v = static_cast<float>(static_cast<std::int32_t>(raw << 8) >> 8) / 8388607.0f;
                    a.channels[static_cast<std::size_t>(c)][i] = v;
                }
            }
            return a;
        }
        // RIFF pads odd chunks to an even length, so a 3-byte chunk takes 8 + 3 + 1 = 12 bytes.
        pos += 8 + size + (size & 1);
    }
    return a;
}

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so the pattern must be a writable string, and it then
    // holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "jorv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form ignores a failed removal; an exception leaving a destructor would end
    // the program.
    std::filesystem::remove_all(path_, ec);
}

} // namespace jorv::test
