// Reads a RIFF WAV file's bytes the way a strict player would: walks the chunks, checks
// that the sizes in the header agree with the file, and decodes 16-, 24- or 32-bit PCM
// frames to floats. Header-only and JUCE-free, for the unit tests and the end-to-end
// checker alike.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jorv::test {

// readWav fills these in as it goes and stops at the first fault, so after an error the fields
// already read keep their values, while frames stays 0 and samples empty.
struct WavFile {
    std::string error; // empty when the file is a whole, consistent PCM WAV
    std::uint64_t fileBytes = 0;
    std::uint32_t riffSize = 0; // as written in the header
    std::uint16_t format = 0; // 1 PCM, 0xFFFE extensible
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bits = 0;
    std::uint32_t dataBytes = 0; // as written in the header
    std::uint64_t frames = 0;
    std::vector<std::vector<float>> samples; // per channel

    bool ok() const { return error.empty(); }
};

namespace detail {
// Each byte is widened before its shift, since a top byte of 0x80 or more would otherwise reach
// the sign bit of an int.
inline std::uint32_t wavLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint16_t wavLe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
} // namespace detail

inline WavFile readWav(const std::string& path)
{
    using detail::wavLe16;
    using detail::wavLe32;
    WavFile w;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        w.error = "cannot open " + path;
        return w;
    }
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    w.fileBytes = b.size();
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF"
        || std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        w.error = "not a RIFF WAVE file";
        return w;
    }
    w.riffSize = wavLe32(&b[4]);
    // The size in the header leaves out its own 4 bytes and the RIFF tag: a 48-byte file must say
    // 40. Adding in 64 bits keeps a size near 4 GiB from wrapping.
    if (static_cast<std::uint64_t>(w.riffSize) + 8 != b.size()) {
        w.error = "RIFF size " + std::to_string(w.riffSize) + " does not match a file of " + std::to_string(b.size())
            + " bytes";
        return w;
    }
    std::size_t at = 12;
    std::size_t dataAt = 0;
    bool haveFormat = false;
    // Fewer than 8 bytes left cannot hold a chunk header and end the walk without an error. Other
    // chunks are stepped over, and a repeated fmt or data chunk replaces the earlier one.
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
        const std::uint32_t size = wavLe32(&b[at + 4]);
        const std::size_t body = at + 8;
        if (body + size > b.size()) {
            w.error = "chunk " + id + " runs past the end of the file";
            return w;
        }
        if (id == "fmt " && size >= 16) {
            w.format = wavLe16(&b[body]);
            w.channels = wavLe16(&b[body + 2]);
            w.sampleRate = wavLe32(&b[body + 4]);
            w.bits = wavLe16(&b[body + 14]);
            haveFormat = true;
        } else if (id == "data") {
            w.dataBytes = size;
            dataAt = body;
        }
        // An odd-sized chunk is followed by a pad byte that its size does not count: a 5-byte body
        // at 20 puts the next chunk at 26.
        at = body + size + (size & 1u);
    }
    // A chunk body starts at 20 at the earliest, so 0 can stand for no data chunk.
    if (!haveFormat || dataAt == 0) {
        w.error = "no fmt or data chunk";
        return w;
    }
    if (w.format != 1 && w.format != 0xFFFE) {
        w.error = "not PCM";
        return w;
    }
    const std::size_t bytesPerSample = w.bits / 8u;
    const std::size_t frameBytes = bytesPerSample * w.channels;
    // The zero test comes first because the remainder would otherwise divide by zero, as with no
    // channels.
    if (frameBytes == 0 || w.dataBytes % frameBytes != 0 || (w.bits != 16 && w.bits != 24 && w.bits != 32)) {
        w.error = "data size " + std::to_string(w.dataBytes) + " is no whole number of frames";
        return w;
    }
    w.frames = w.dataBytes / frameBytes;
    w.samples.assign(w.channels, std::vector<float>(static_cast<std::size_t>(w.frames)));
    for (std::uint64_t f = 0; f < w.frames; ++f) {
        for (std::size_t c = 0; c < w.channels; ++c) {
            // Channels are interleaved: in 16-bit stereo, channel 1 of frame 3 lies 3 * 4 + 2 = 14
            // bytes into the data.
            const std::uint8_t* p = &b[dataAt + static_cast<std::size_t>(f) * frameBytes + c * bytesPerSample];
            double v = 0.0;
            // Each width is scaled so that its lowest value gives -1. The 24-bit bytes fill the
            // top of a 32-bit word, which puts their sign bit in its place: 00 00 40 becomes
            // 0x40000000, or 0.5.
            if (w.bits == 16)
                v = static_cast<std::int16_t>(wavLe16(p)) / 32768.0;
            else if (w.bits == 24)
                v = static_cast<std::int32_t>(
                        (std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 24))
                    / 2147483648.0;
            else
                v = static_cast<std::int32_t>(wavLe32(p)) / 2147483648.0;
            w.samples[c][static_cast<std::size_t>(f)] = static_cast<float>(v);
        }
    }
    return w;
}

} // namespace jorv::test
