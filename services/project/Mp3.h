// MP3 encoding of master recordings through the system's LAME library, which the program does
// not link: it is opened at run time by its name, "libmp3lame.so.0", through the system's
// library search path only (never a path beside the program or in a folder a user can write),
// once per process, and reached through fifteen functions looked up by name. When the library
// is missing or incomplete MP3 export is simply unavailable and WAV still works. The library
// is never closed again: an encode may still be running while the program ends.
//
// Threads: encodeWav runs on a worker; each encode makes its own encoder instance, so several
// may run at once. The once-only loading may be reached first from any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace jorv::ui::mp3 {

// The encoder's functions, looked up by name (the library's own types are opaque here).
struct Lame {
    using Flags = void*;
    void* handle = nullptr;
    Flags (*init)() = nullptr;
    int (*setInSampleRate)(Flags, int) = nullptr;
    int (*setOutSampleRate)(Flags, int) = nullptr;
    int (*setNumChannels)(Flags, int) = nullptr;
    int (*setBitRate)(Flags, int) = nullptr;
    int (*setQuality)(Flags, int) = nullptr;
    int (*setMode)(Flags, int) = nullptr; // 1 joint stereo, 3 mono
    int (*setVbr)(Flags, int) = nullptr; // 0 constant bit rate
    int (*setWriteId3tagAutomatic)(Flags, int) = nullptr;
    int (*initParams)(Flags) = nullptr;
    int (*encodeBufferIeeeFloat)(Flags, const float*, const float*, int, unsigned char*, int) = nullptr;
    int (*encodeFlush)(Flags, unsigned char*, int) = nullptr;
    std::size_t (*getLametagFrame)(Flags, unsigned char*, std::size_t) = nullptr;
    int (*close)(Flags) = nullptr;
    const char* (*getVersion)() = nullptr;
};

// The loaded encoder, or null for the rest of the process when the library or one of its
// functions is missing.
const Lame* lame();

// Whether the encoder is loaded (the probe, once per process).
inline bool available()
{
    return lame() != nullptr;
}

// The output rate for an input rate: 32000, 44100 and 48000 stay; other multiples of 11025
// give 44100; anything else 48000.
int outputRate(int inputRate);

// Encodes the WAV file `wav` into `mp3` at 320 kbit/s constant bit rate, joint stereo (mono for
// a one-channel file), quality 2, without an ID3 tag, with the encoder's closing tag frame
// written at the start. The file is written beside `mp3` under a hidden name and moved into
// place only once complete, so a failed or cancelled encode leaves no partial file and never
// touches an existing `mp3` until it succeeds. `progress` (may be null) receives the fraction
// done; `cancel` (may be null) ends the encode with "cancelled" when it becomes true. The WAV
// file is never changed.
juce::Result encodeWav(
    const juce::File& wav, const juce::File& mp3, std::atomic<float>* progress, const std::atomic<bool>* cancel);

namespace detail {

// Opens a library by name and looks the fifteen functions up; null when any is missing.
// (lame() calls this once with "libmp3lame.so.0".)
std::unique_ptr<Lame> open(const char* soname);
// encodeWav with a given encoder (null: "not installed").
juce::Result encodeWith(const Lame* encoder, const juce::File& wav, const juce::File& mp3, std::atomic<float>* progress,
    const std::atomic<bool>* cancel);

} // namespace detail

// The master-recording exports that are encoding now, each on a thread of its own ("jorv-mp3").
// The destructor raises every running encode's cancel flag and joins it: the partial MP3 is
// removed by the encoder, and the recording is kept in the takes folder (logged), so quitting
// during an encode loses nothing and leaves no thread behind.
class Exports {
public:
    Exports();
    ~Exports();
    Exports(const Exports&) = delete;
    Exports& operator=(const Exports&) = delete;

    // Encodes `wav` into `mp3` on a new thread; on success the WAV is deleted. `done` runs on
    // the message thread with the result, unless this object is gone by then.
    void start(const juce::File& wav, const juce::File& mp3, std::function<void(juce::Result)> done);

    // Encodes still running.
    int running() const;

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::atomic<bool>> finished;
        juce::File wav;
    };

    void reap();

    std::vector<Job> jobs;
    std::shared_ptr<int> token; // posted results hold a weak reference
};

} // namespace jorv::ui::mp3
