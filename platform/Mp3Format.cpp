/*
 * Decodes MP3 data to 32-bit float samples with libmpg123, which pulls its bytes from a
 * juce::InputStream through two callbacks. createReaderFor builds an Mp3Reader on the stream, and
 * open() must succeed before anything is read: it sets up the decoder, fixes the rate and channel
 * count and measures the length. readSamples then decodes chunk by chunk into an interleaved
 * buffer and spreads it over the caller's channels. The reader keeps its place between calls, so a
 * read that follows on from the last needs no seek.
 */
#include "platform/Mp3Format.h"

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace jorv::platform {

namespace {

// Frames asked of the decoder per pass, a frame being one sample of each channel. open() sizes
// `block` from it (4096 stereo frames are 8192 floats), so no pass may ask for more.
constexpr int kChunkFrames = 4096;
// Eight passes in a row may give no frames; the ninth ends the stream. This matters for repeated
// MPG123_NEW_FORMAT results, as an empty MPG123_OK pass ends it at once.
constexpr int kMostIdleReads = 8;

// libmpg123's own reads and seeks, on the reader's juce::InputStream.
mpg123_ssize_t mp3StreamRead(void* handle, void* into, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*>(handle);
    // InputStream::read counts in int, so a larger request is cut to INT_MAX; giving fewer bytes
    // than asked is allowed, as with POSIX read.
    const int n = stream->read(into, static_cast<int>(std::min<size_t>(bytes, INT_MAX)));
    return n < 0 ? -1 : static_cast<mpg123_ssize_t>(n);
}

off_t mp3StreamSeek(void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*>(handle);
    juce::int64 base = 0;
    if (whence == SEEK_CUR)
        base = stream->getPosition();
    else if (whence == SEEK_END)
        base = stream->getTotalLength();
    else if (whence != SEEK_SET)
        return -1;
    // Checked before adding, so the sum can neither overflow nor fall before the start: from
    // position 10 an offset of -10 reaches 0 and -11 is refused. A total length of -1 (unknown)
    // refuses SEEK_END here too.
    if (base < 0 || (offset < 0 && -static_cast<juce::int64>(offset) > base)
        || (offset > 0 && static_cast<juce::int64>(offset) > LLONG_MAX - base))
        return -1;
    const juce::int64 at = base + static_cast<juce::int64>(offset);
    return stream->setPosition(at) ? static_cast<off_t>(at) : -1;
}

bool mp3LibraryReady()
{
    // Needed by libraries before 1.27 only, and then once before any handle.
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

class Mp3Reader : public juce::AudioFormatReader {
public:
    explicit Mp3Reader(juce::InputStream* stream)
        : juce::AudioFormatReader(stream, "MP3 file")
    {
    }

    // The decoder goes first, as its callbacks use the stream, which the base class deletes once
    // this body has run.
    ~Mp3Reader() override
    {
        if (handle != nullptr) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }

    // A copy would close and delete the same decoder handle a second time.
    Mp3Reader(const Mp3Reader&) = delete;
    Mp3Reader& operator=(const Mp3Reader&) = delete;

    // Stops at the first step that fails and leaves the clean-up to the destructor, which copes
    // with a null handle. To be called once per reader, since a second call would overwrite
    // `handle`.
    bool open()
    {
        if (!mp3LibraryReady())
            return false;
        int error = MPG123_OK;
        handle = mpg123_new(nullptr, &error);
        if (handle == nullptr)
            return false;
        // Quiet on damaged input; ID3v2 tags skipped, not parsed; a change of format part-way
        // ends the stream rather than starting another one.
        mpg123_param(
            handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN, 0.0);
        mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
        // The stream's own rate and channels, always as floats.
        mpg123_format_none(handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        // The callbacks must be in place before the handle is opened on `input`. No clean-up
        // callback is given, because the stream belongs to the base class.
        if (mpg123_replace_reader_handle(handle, mp3StreamRead, mp3StreamSeek, nullptr) != MPG123_OK
            || mpg123_open_handle(handle, input) != MPG123_OK)
            return false;
        // Every frame walked once: the length is what the file holds, whatever its headers say.
        if (mpg123_scan(handle) != MPG123_OK)
            return false;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        // readSamples copies plain floats for one or two channels, so any other format is refused
        // here.
        if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0
            || (channels != 1 && channels != 2) || encoding != MPG123_ENC_FLOAT_32)
            return false;
        // Counted in samples per channel, the unit of lengthInSamples; an error comes back
        // negative and is refused along with an empty stream.
        const off_t frames = mpg123_length(handle);
        if (frames <= 0)
            return false;
        streamRate = rate;
        streamChannels = channels;
        sampleRate = static_cast<double>(rate);
        numChannels = static_cast<unsigned int>(channels);
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = static_cast<juce::int64>(frames);
        block.resize(static_cast<size_t>(kChunkFrames * channels));
        return true;
    }

    // The destination pointers are typed int but take floats, as usesFloatingPointData announces.
    // Null channels are skipped, and what lies past the end of the stream is filled with silence.
    bool readSamples(int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
        juce::int64 startSampleInFile, int numSamples) override
    {
        const int channels = std::min(numDestChannels, streamChannels);
        const auto silence = [&](int from, int count) {
            for (int c = 0; c < numDestChannels; ++c)
                if (destSamples[c] != nullptr)
                    std::fill_n(reinterpret_cast<float*>(destSamples[c]) + from, count, 0.0f);
        };
        int at = startOffsetInDestBuffer;
        if (startSampleInFile != position) {
            if (startSampleInFile >= lengthInSamples
                || mpg123_seek(handle, static_cast<off_t>(startSampleInFile), SEEK_SET) < 0) {
                silence(at, numSamples);
                ended = true;
                return startSampleInFile >= lengthInSamples;
            }
            position = startSampleInFile;
            ended = false;
        }
        while (numSamples > 0) {
            if (ended) {
                silence(at, numSamples);
                return true;
            }
            // A request for 5000 frames takes a pass of 4096 and then one of at most 904.
            const int want = std::min(numSamples, kChunkFrames);
            size_t bytes = 0;
            const int result = mpg123_read(handle, block.data(),
                static_cast<size_t>(want) * static_cast<size_t>(streamChannels) * sizeof(float), &bytes);
            // Bytes to whole frames: 8192 bytes of stereo floats are 1024 frames.
            const int got = static_cast<int>(bytes / (sizeof(float) * static_cast<size_t>(streamChannels)));
            // The block is interleaved by the stream's channel count, even when the caller takes
            // fewer: in stereo, the second channel of frame 3 is at index 7.
            for (int c = 0; c < channels; ++c) {
                if (destSamples[c] == nullptr)
                    continue;
                float* out = reinterpret_cast<float*>(destSamples[c]) + at;
                for (int i = 0; i < got; ++i)
                    out[i] = block[static_cast<size_t>(i * streamChannels + c)];
            }
            // Counted before the result is looked at, since frames can arrive together with a
            // result other than MPG123_OK.
            at += got;
            numSamples -= got;
            position += got;
            // A damaged stream must not keep the loop turning without giving frames.
            idleReads = got > 0 ? 0 : idleReads + 1;
            if (idleReads > kMostIdleReads)
                ended = true;
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int nowChannels = 0;
                int encoding = 0;
                // A report that matches what open() fixed lets decoding go on; any other format
                // would not fit the block's layout or the announced rate.
                if (mpg123_getformat(handle, &rate, &nowChannels, &encoding) != MPG123_OK || rate != streamRate
                    || nowChannels != streamChannels || encoding != MPG123_ENC_FLOAT_32)
                    ended = true;
            } else if (result == MPG123_DONE) {
                ended = true;
            } else if (result != MPG123_OK) {
                // Frames already decoded stay in place, and only the rest is silenced before the
                // failure is reported.
                silence(at, numSamples);
                return false;
            } else if (got == 0) {
                ended = true;
            }
        }
        return true;
    }

private:
    mpg123_handle* handle = nullptr;
    long streamRate = 0;
    int streamChannels = 0;
    // The stream frame the next mpg123_read begins at, against which each request's start is
    // compared.
    juce::int64 position = 0;
    bool ended = false;
    int idleReads = 0;
    std::vector<float> block;
};

} // namespace

Mp3Format::Mp3Format()
    : juce::AudioFormat("MP3 file", ".mp3")
{
}

juce::Array<int> Mp3Format::getPossibleSampleRates()
{
    return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
}

juce::AudioFormatReader* Mp3Format::createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    auto reader = std::make_unique<Mp3Reader>(sourceStream);
    if (reader->open())
        return reader.release();
    // The base class's destructor deletes `input`, so it is cleared first to leave the stream with
    // the caller.
    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

} // namespace jorv::platform
