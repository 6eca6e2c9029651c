#include "services/project/SoundFile.h"

#include "platform/Mp3Format.h"
#include "platform/RegularFileStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv {

namespace {

// No file this program plays needs more; the framework's WAV and AIFF readers go through a
// buffer of 5,760 bytes a whole frame at a time, and a larger frame never reads.
constexpr unsigned kSoundMostChannels = 256;

std::unique_ptr<juce::AudioFormatReader> soundFileFail(juce::String* why, const char* text)
{
    if (why != nullptr)
        *why = text;
    return nullptr;
}

} // namespace

void registerSoundFormats(juce::AudioFormatManager& formats)
{
    // The framework's MP3 reader is not built into this program (JUCE_USE_MP3AUDIOFORMAT=0):
    // the basic formats are WAV, AIFF, FLAC and Ogg Vorbis.
    formats.registerBasicFormats();
    formats.registerFormat(new platform::Mp3Format, false);
}

std::unique_ptr<juce::AudioFormatReader> openSoundFile(const juce::File& file, juce::String* why)
{
    auto stream = platform::RegularFileStream::open(file, why);
    if (stream == nullptr)
        return nullptr;
    const std::uint64_t fileBytes = stream->regularFile().size();

    juce::AudioFormatManager formats;
    registerSoundFormats(formats);
    std::unique_ptr<juce::AudioFormatReader> reader;
    bool compressed = false;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i) {
        juce::AudioFormat* format = formats.getKnownFormat(i);
        if (!format->canHandleFile(file) || !stream->setPosition(0))
            continue;
        reader.reset(format->createReaderFor(stream.get(), false));
        if (reader != nullptr) {
            stream.release(); // the reader owns it now
            compressed = format->isCompressed();
        }
    }
    if (reader == nullptr)
        return soundFileFail(why, "not a sound file this program reads");
    if (reader->numChannels > kSoundMostChannels)
        return soundFileFail(why, "more channels than this program reads");
    if (reader->lengthInSamples <= 0 || reader->numChannels < 1 || !std::isfinite(reader->sampleRate)
        || reader->sampleRate <= 0.0)
        return soundFileFail(why, "no audio in the file");
    const std::uint64_t most = detail::mostFramesIn(fileBytes, compressed, reader->numChannels, reader->bitsPerSample);
    if (static_cast<std::uint64_t>(reader->lengthInSamples) > most)
        return soundFileFail(why, "the file holds less audio than its header claims");
    return reader;
}

namespace detail {

std::uint64_t mostFramesIn(std::uint64_t fileBytes, bool compressed, unsigned channels, unsigned bitsPerSample)
{
    if (compressed) {
        constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        return fileBytes > most / kCompressedFramesPerByte ? most : fileBytes * kCompressedFramesPerByte;
    }
    const std::uint64_t frameBytes = std::max<std::uint64_t>(
        1u, static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(bitsPerSample) / 8u);
    return fileBytes / frameBytes;
}

} // namespace detail

} // namespace jorv
