/*
 * Turns a finished WAV recording into an MP3, normally on a background thread. The encoder's
 * function table is resolved once and shared; each encode then reads blocks, feeds them to its own
 * encoder instance and collects the bytes in a temporary file that is swapped in at the end.
 * Exports pairs each thread with two shared flags: `cancel` carries the owner's wish to the
 * worker, `finished` tells the owner that the thread can be joined. The token's lifetime stands
 * for the owner's, so a posted result can tell whether anyone is left to receive it.
 */
#include "services/project/Mp3.h"

#include "app/Diagnostics.h"
#include "app/TempFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <mutex>

namespace jorv::ui::mp3 {

namespace {

constexpr int kBlockFrames = 8192;
constexpr int kOutBytes = kBlockFrames + kBlockFrames / 4 + 7200; // 1.25 x 8192 + 7200 = 17440
constexpr int kTagBytes = 2880;
constexpr int kStreamBuffer = 16384;

template <typename F> bool mp3Find(void* handle, const char* name, F& into)
{
    // dlsym returns an untyped address and the cast takes the field's type, so each signature
    // declared in Lame must match the library's C function; no compiler checks it.
    into = reinterpret_cast<F>(::dlsym(handle, name));
    return into != nullptr;
}

juce::Result mp3Fail(const char* text)
{
    return juce::Result::fail(text);
}

// Runs lame_close on every way out once lame_init succeeded.
struct Mp3Closer {
    const Lame& lib;
    Lame::Flags flags;
    ~Mp3Closer() { lib.close(flags); }
};

} // namespace

namespace detail {

std::unique_ptr<Lame> open(const char* soname)
{
    // RTLD_NOW resolves every symbol here, so a library with unmet dependencies fails at opening
    // and not in the middle of an encode.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    auto lib = std::make_unique<Lame>();
    lib->handle = handle;
    // The chain stops at the first missing name and leaves the later pointers null, which is why
    // an incomplete table is dropped whole.
    const bool all = mp3Find(handle, "lame_init", lib->init)
        && mp3Find(handle, "lame_set_in_samplerate", lib->setInSampleRate)
        && mp3Find(handle, "lame_set_out_samplerate", lib->setOutSampleRate)
        && mp3Find(handle, "lame_set_num_channels", lib->setNumChannels)
        && mp3Find(handle, "lame_set_brate", lib->setBitRate) && mp3Find(handle, "lame_set_quality", lib->setQuality)
        && mp3Find(handle, "lame_set_mode", lib->setMode) && mp3Find(handle, "lame_set_VBR", lib->setVbr)
        && mp3Find(handle, "lame_set_write_id3tag_automatic", lib->setWriteId3tagAutomatic)
        && mp3Find(handle, "lame_init_params", lib->initParams)
        && mp3Find(handle, "lame_encode_buffer_ieee_float", lib->encodeBufferIeeeFloat)
        && mp3Find(handle, "lame_encode_flush", lib->encodeFlush)
        && mp3Find(handle, "lame_get_lametag_frame", lib->getLametagFrame) && mp3Find(handle, "lame_close", lib->close)
        && mp3Find(handle, "get_lame_version", lib->getVersion);
    if (!all) {
        ::dlclose(handle);
        return nullptr;
    }
    return lib;
}

juce::Result encodeWith(const Lame* lib, const juce::File& wav, const juce::File& mp3, std::atomic<float>* progress,
    const std::atomic<bool>* cancel)
{
    if (lib == nullptr)
        return mp3Fail("The MP3 encoder (LAME) is not installed with this copy.");

    juce::WavAudioFormat format;
    auto input = std::make_unique<juce::FileInputStream>(wav);
    if (!input->openedOk())
        return mp3Fail("Could not read the recording.");
    // The stream's ownership passes to this call: the reader deletes it later, and `true` has it
    // deleted when no reader can be made.
    const std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(input.release(), true));
    if (reader == nullptr)
        return mp3Fail("Could not read the recording.");

    // A file with more than two channels is encoded from its first two.
    const int channels = std::clamp(static_cast<int>(reader->numChannels), 1, 2);
    Lame::Flags flags = lib->init();
    if (flags == nullptr)
        return mp3Fail("The MP3 encoder would not start.");
    const Mp3Closer closer {*lib, flags};

    const int inRate = static_cast<int>(reader->sampleRate);
    lib->setInSampleRate(flags, inRate);
    lib->setOutSampleRate(flags, outputRate(inRate));
    lib->setNumChannels(flags, channels);
    lib->setMode(flags, channels == 2 ? 1 : 3);
    lib->setVbr(flags, 0);
    lib->setBitRate(flags, 320);
    lib->setQuality(flags, 2);
    // With no ID3 tag in front, the encoder's reserved first frame sits at offset 0, where the
    // closing tag is written below.
    lib->setWriteId3tagAutomatic(flags, 0);
    if (lib->initParams(flags) < 0)
        return mp3Fail("The MP3 encoder refused these settings.");

    // The encode goes to a hidden sibling that replaces the MP3 only once it is whole.
    juce::TemporaryFile temp(mp3, juce::TemporaryFile::useHiddenFile);
    // Declared after `temp`, so on an early return it closes before `temp` deletes the file.
    juce::FileOutputStream out(temp.getFile(), kStreamBuffer);
    if (!out.openedOk())
        return juce::Result::fail("Could not write " + mp3.getFullPathName());

    const juce::int64 total = reader->lengthInSamples;
    juce::AudioBuffer<float> block(2, kBlockFrames);
    juce::HeapBlock<unsigned char> bytes(kOutBytes);
    for (juce::int64 at = 0; at < total; at += kBlockFrames) {
        if (cancel != nullptr && cancel->load()) {
            out.flush();
            return mp3Fail("cancelled");
        }
        // The last block is the remainder: 20000 frames go as 8192, 8192 and 3616.
        const int n = static_cast<int>(std::min<juce::int64>(kBlockFrames, total - at));
        if (!reader->read(block.getArrayOfWritePointers(), channels, at, n))
            return mp3Fail("Could not read the recording.");
        const float* left = block.getReadPointer(0);
        const float* right = channels == 2 ? block.getReadPointer(1) : left;
        // The encoder holds samples back between calls, so 0 bytes is a normal answer and only a
        // negative one is an error.
        const int got = lib->encodeBufferIeeeFloat(flags, left, right, n, bytes.get(), kOutBytes);
        if (got < 0)
            return juce::Result::fail("The MP3 encoder failed (" + juce::String(got) + ").");
        if (got > 0 && !out.write(bytes.get(), static_cast<std::size_t>(got)))
            return juce::Result::fail("Could not write " + mp3.getFullPathName());
        if (progress != nullptr)
            progress->store(static_cast<float>(static_cast<double>(at + n) / static_cast<double>(total)));
    }
    // Drains the samples the encoder still holds; without it the end of the recording would be
    // missing.
    const int tail = lib->encodeFlush(flags, bytes.get(), kOutBytes);
    if (tail > 0 && !out.write(bytes.get(), static_cast<std::size_t>(tail)))
        return juce::Result::fail("Could not write " + mp3.getFullPathName());

    unsigned char tag[kTagBytes];
    const std::size_t tagBytes = lib->getLametagFrame(flags, tag, sizeof(tag));
    // LAME answers 0 when it has no tag and the size it needs when the buffer is too small; in
    // both cases the tag is skipped.
    if (tagBytes >= 1 && tagBytes <= sizeof(tag)) {
        const juce::int64 end = out.getPosition();
        if (out.setPosition(0)) {
            out.write(tag, tagBytes);
            out.setPosition(end);
        }
    }
    // The stream buffers its writes, so a full disk may show only after this flush; the status is
    // checked before the old MP3 is replaced.
    out.flush();
    if (out.getStatus().failed())
        return out.getStatus();
    if (!temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("Could not write " + mp3.getFullPathName());
    if (progress != nullptr)
        progress->store(1.0f);
    return juce::Result::ok();
}

} // namespace detail

const Lame* lame()
{
    // Loaded once; never closed, so no encode can outlive its library.
    static const Lame* const loaded = detail::open("libmp3lame.so.0").release();
    return loaded;
}

int outputRate(int inputRate)
{
    if (inputRate == 32000 || inputRate == 44100 || inputRate == 48000)
        return inputRate;
    // 22050 and 88200 become 44100, while 8000 and 96000 become 48000.
    if (inputRate > 0 && inputRate % 11025 == 0)
        return 44100;
    return 48000;
}

juce::Result encodeWav(
    const juce::File& wav, const juce::File& mp3, std::atomic<float>* progress, const std::atomic<bool>* cancel)
{
    return detail::encodeWith(lame(), wav, mp3, progress, cancel);
}

Exports::Exports()
    : token(std::make_shared<int>(0))
{
}

Exports::~Exports()
{
    token.reset();
    // Every flag is raised before the first join, so the encodes wind down together and not one
    // after another.
    for (Job& job : jobs)
        job.cancel->store(true);
    for (Job& job : jobs) {
        // The file test must wait for this join: a worker that succeeds deletes its WAV just
        // before it ends.
        job.thread.join();
        // An encode cut short leaves the recording where nobody would look for it: keep it.
        if (job.wav.existsAsFile()) {
            const juce::File kept = keepInTakes(job.wav);
            diag::log("quit: mp3 export stopped, the recording is kept at "
                + (kept != juce::File() ? kept : job.wav).getFullPathName());
        }
    }
}

void Exports::reap()
{
    for (auto it = jobs.begin(); it != jobs.end();) {
        if (it->finished->load()) {
            // Erasing a thread that is still joinable would terminate the program, so the join
            // comes first.
            it->thread.join();
            it = jobs.erase(it);
        } else {
            ++it;
        }
    }
}

int Exports::running() const
{
    return static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const Job& j) { return !j.finished->load(); }));
}

void Exports::start(const juce::File& wav, const juce::File& mp3, std::function<void(juce::Result)> done)
{
    reap();
    Job job;
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    job.finished = std::make_shared<std::atomic<bool>>(false);
    job.wav = wav;
    std::weak_ptr<int> alive = token;
    job.thread = std::thread([wav, mp3, done = std::move(done), cancel = job.cancel, finished = job.finished, alive] {
        ::pthread_setname_np(::pthread_self(), "jorv-mp3");
        juce::Result result = encodeWav(wav, mp3, nullptr, cancel.get());
        if (result.wasOk())
            wav.deleteFile();
        // The posted call tests the token when it runs, not when it is posted, since the owner may
        // go in between. A cancelled encode posts nothing.
        if (!cancel->load())
            juce::MessageManager::callAsync([alive, done, result] {
                if (alive.lock() != nullptr && done)
                    done(result);
            });
        // Set last, so reap() waits only for a thread that is about to return.
        finished->store(true);
    });
    jobs.push_back(std::move(job));
}

} // namespace jorv::ui::mp3
