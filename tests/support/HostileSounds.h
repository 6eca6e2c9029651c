// Sound files that lie, and paths that are not files, for the tests of every reader of sounds
// a user chose: WAV and AIFF headers that claim far more audio than the file holds (read as
// claimed, gigabytes of silence), and a FIFO named like a sound (an open for reading waits for
// a writer). Header-only and JUCE-free.
//
// returnsWithoutAWriter runs a call on a thread of its own and says whether it came back in
// time. A call stuck opening the FIFO is then freed by opening the FIFO for writing (a FIFO's
// blocked reader returns once a writer comes), so a test of a reader that still waits fails
// with a message instead of hanging the test run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jorv::test {

namespace detail {

inline void hostilePut(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes, bool bigEndian = false)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        b.push_back(static_cast<std::uint8_t>((v >> shift) & 0xffu));
    }
}

inline void hostileTag(std::vector<std::uint8_t>& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}

inline bool hostileWrite(const std::filesystem::path& p, const std::vector<std::uint8_t>& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// The start of a WAV file up to its data chunk's size: a RIFF chunk of `riffBytes`, a format
// chunk of plain PCM (or, when `extensible`, of WAVE_FORMAT_EXTENSIBLE with the PCM subtype
// and front left and right), and a data chunk that claims `dataBytes`.
inline std::vector<std::uint8_t> hostileWavHeader(
    std::uint32_t riffBytes, bool extensible, int channels, int rate, int bits, std::uint32_t dataBytes)
{
    std::vector<std::uint8_t> b;
    const int frameBytes = channels * bits / 8;
    hostileTag(b, "RIFF");
    hostilePut(b, riffBytes, 4);
    hostileTag(b, "WAVE");
    hostileTag(b, "fmt ");
    hostilePut(b, extensible ? 40 : 16, 4);
    hostilePut(b, extensible ? 0xfffe : 1, 2);
    hostilePut(b, static_cast<std::uint64_t>(channels), 2);
    hostilePut(b, static_cast<std::uint64_t>(rate), 4);
    hostilePut(b, static_cast<std::uint64_t>(rate * frameBytes), 4);
    hostilePut(b, static_cast<std::uint64_t>(frameBytes), 2);
    hostilePut(b, static_cast<std::uint64_t>(bits), 2);
    if (extensible) {
        hostilePut(b, 22, 2); // extension size
        hostilePut(b, static_cast<std::uint64_t>(bits), 2); // valid bits
        hostilePut(b, 3, 4); // front left and right
        // KSDATAFORMAT_SUBTYPE_PCM
        hostilePut(b, 1, 4);
        hostilePut(b, 0, 2);
        hostilePut(b, 0x10, 2);
        for (const std::uint8_t v : {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71})
            b.push_back(v);
    }
    hostileTag(b, "data");
    hostilePut(b, dataBytes, 4);
    return b;
}

} // namespace detail

// 108 bytes: a 44-byte header of 8-bit mono PCM at 48 kHz whose data chunk claims 2^31
// frames (12 hours), and 64 bytes of audio.
inline std::vector<std::uint8_t> wavClaiming2To31Frames()
{
    std::vector<std::uint8_t> b = detail::hostileWavHeader(100, false, 1, 48000, 8, 0x80000000u);
    for (int i = 0; i < 64; ++i)
        b.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 168 : 88));
    return b;
}

// 172 bytes: an extensible header (16-bit stereo PCM at 44.1 kHz) whose data chunk claims
// 750,000,000 bytes (187,500,000 frames, 71 minutes), and 104 bytes of audio.
inline std::vector<std::uint8_t> extensibleWavClaimingMoreThanItHolds()
{
    std::vector<std::uint8_t> b = detail::hostileWavHeader(164, true, 2, 44100, 16, 750000000u);
    for (int i = 0; i < 26; ++i) {
        detail::hostilePut(b, static_cast<std::uint16_t>(i * 1000), 2);
        detail::hostilePut(b, static_cast<std::uint16_t>(-i * 1000), 2);
    }
    return b;
}

// An AIFF of 16-bit mono at 44.1 kHz whose COMM chunk claims 2^31 - 1 frames and whose SSND
// chunk claims 0x7ffffff0 bytes, with 256 bytes of audio.
inline std::vector<std::uint8_t> aiffClaimingMoreThanItHolds()
{
    using detail::hostilePut;
    using detail::hostileTag;
    std::vector<std::uint8_t> b;
    hostileTag(b, "FORM");
    hostilePut(b, 4 + 26 + 8 + 256 + 8, 4, true);
    hostileTag(b, "AIFF");
    hostileTag(b, "COMM");
    hostilePut(b, 18, 4, true);
    hostilePut(b, 1, 2, true);
    hostilePut(b, 0x7fffffffu, 4, true);
    hostilePut(b, 16, 2, true);
    // 44100 as an 80-bit extended float.
    for (const std::uint8_t v : {0x40, 0x0e, 0xac, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
        b.push_back(v);
    hostileTag(b, "SSND");
    hostilePut(b, 0x7ffffff0u, 4, true);
    hostilePut(b, 0, 4, true); // offset
    hostilePut(b, 0, 4, true); // block size
    for (int i = 0; i < 128; ++i)
        hostilePut(b, static_cast<std::uint16_t>(i * 200), 2, true);
    return b;
}

inline bool writeHostile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes)
{
    return detail::hostileWrite(p, bytes);
}

// A FIFO at `p` (nothing ever writes to it).
inline bool makeFifo(const std::filesystem::path& p)
{
    return ::mkfifo(p.c_str(), 0600) == 0;
}

// Opens the FIFO at `p` for writing and closes it again: a reader waiting in its open returns
// (and then reads its end).
inline void openFifoForAMoment(const std::filesystem::path& p)
{
    const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// Whether `call` returned within `seconds` while nothing wrote to the FIFO at `fifo`; a call
// still waiting then is freed (see the top of this file) and joined before this returns.
inline bool returnsWithoutAWriter(
    const std::filesystem::path& fifo, const std::function<void()>& call, double seconds = 5.0)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    const auto inTime = finished.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    while (finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        openFifoForAMoment(fifo);
    worker.join();
    return inTime;
}

} // namespace jorv::test
