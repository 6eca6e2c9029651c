/*
 * Decodes a sound file into a two-channel float sample held in memory. Both public loaders take a
 * budget from the free memory and go through the same bounded decoder, which opens a reader,
 * settles the frame count, checks the budget, allocates, reads in chunks and then scans the
 * samples for bad values and the peak. A failure gives an empty pointer and a reason, and a sample
 * is handed out only once it is complete.
 */
#include "services/project/SampleLoad.h"

#include "app/Utf8Text.h"
#include "services/project/FileKinds.h"
#include "services/project/SoundFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string_view>

#include <unistd.h>

namespace jorv {

namespace {

// Frames per read, and so the longest stretch decoded between two questions to the stop callback.
constexpr int kDecodeChunk = 65536;

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
std::uint64_t sampleLoadMemAvailable()
{
    const juce::String text = ui::loadUtf8File(juce::File("/proc/meminfo"));
    const int at = text.indexOf("MemAvailable:");
    if (at < 0)
        return 0;
    const std::string line = text.substring(at + 13).upToFirstOccurrenceOf("\n", false, false).trim().toStdString();
    std::uint64_t kib = 0;
    // from_chars stops at the first character that is no digit, so "16384 kB" gives 16384, which
    // the return below turns into 16777216 bytes.
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
    if (ec != std::errc() || end == line.data())
        return 0;
    return kib * 1024u;
}

bool sampleLoadFail(juce::String* why, const char* text)
{
    if (why != nullptr)
        *why = text;
    return false;
}

} // namespace

namespace detail {

std::uint64_t sampleBytes(std::int64_t frames)
{
    return frames <= 0 ? 0u : static_cast<std::uint64_t>(frames) * 2u * sizeof(float);
}

std::uint64_t decodeBudget()
{
    std::uint64_t available = sampleLoadMemAvailable();
    // Zero means the figure could not be read, so the free pages are counted instead. When that
    // fails too the budget stays 0 and a file with even one frame is refused.
    if (available == 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0)
            available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
    }
    // Dividing first keeps the product from overflowing; 8 GiB available gives 6 GiB.
    return available / 4u * 3u;
}

std::shared_ptr<const SampleData> loadSampleWithin(const juce::File& file, std::uint64_t budget, juce::String* why)
{
    return loadSampleWithin(file, budget, DecodeLimits {}, why);
}

std::shared_ptr<const SampleData> loadSampleWithin(
    const juce::File& file, std::uint64_t budget, const DecodeLimits& limits, juce::String* why)
{
    // Opened without waiting, only as a regular file, and only when the file's bytes can hold
    // the length its header claims.
    const std::unique_ptr<juce::AudioFormatReader> reader = openSoundFile(file, why);
    if (reader == nullptr)
        return {};
    std::int64_t frames = std::min<std::int64_t>(reader->lengthInSamples, SampleData::kMaxFrames);
    if (limits.maxSeconds > 0.0 && std::isfinite(limits.maxSeconds)) {
        // Rounded up, so half a second at 44100 Hz gives 22050 frames and a tiny limit still gives
        // one. The comparison is made in double before the cast, so a huge limit is never
        // converted to an integer it does not fit.
        const double head = std::ceil(limits.maxSeconds * reader->sampleRate);
        if (head < static_cast<double>(frames))
            frames = std::max<std::int64_t>(1, static_cast<std::int64_t>(head));
    }
    // Refused before allocating, because Linux may grant memory it does not have and fail only
    // when the pages are touched.
    if (sampleBytes(frames) > budget) {
        sampleLoadFail(why, "too long for the memory this machine has free");
        return {};
    }

    auto sample = std::make_shared<SampleData>();
    try {
        sample->left.resize(static_cast<std::size_t>(frames));
        sample->right.resize(static_cast<std::size_t>(frames));
    } catch (const std::bad_alloc&) {
        sampleLoadFail(why, "too long for the memory this machine has free");
        return {};
    }

    const int channels = reader->numChannels >= 2 ? 2 : 1;
    for (std::int64_t at = 0; at < frames; at += kDecodeChunk) {
        if (limits.stop && limits.stop()) {
            sampleLoadFail(why, "stopped");
            return {};
        }
        const int n = static_cast<int>(std::min<std::int64_t>(kDecodeChunk, frames - at));
        float* dest[2] = {sample->left.data() + at, sample->right.data() + at};
        if (!reader->read(dest, channels, at, n)) {
            sampleLoadFail(why, "the file could not be read to its end");
            return {};
        }
    }
    if (channels == 1)
        sample->right = sample->left;

    float peak = 0.0f;
    for (std::vector<float>* channel : {&sample->left, &sample->right})
        for (float& v : *channel) {
            // Replaced before the peak is taken, or a single infinity would become the peak of the
            // whole sample.
            if (!std::isfinite(v))
                v = 0.0f;
            peak = std::max(peak, std::abs(v));
        }

    sample->name = file.getFileNameWithoutExtension().toStdString();
    sample->path = file.getFullPathName().toStdString();
    sample->sampleRate = static_cast<float>(reader->sampleRate);
    sample->frames = static_cast<std::int32_t>(frames);
    sample->peak = peak;
    return sample;
}

} // namespace detail

std::shared_ptr<const SampleData> loadSample(const juce::File& file, juce::String* why)
{
    return detail::loadSampleWithin(file, detail::decodeBudget(), why);
}

std::shared_ptr<const SampleData> loadSampleHead(const juce::File& file, const DecodeLimits& limits, juce::String* why)
{
    // Asked once before the file is opened, so work already abandoned costs no disk access.
    if (limits.stop && limits.stop()) {
        sampleLoadFail(why, "stopped");
        return {};
    }
    return detail::loadSampleWithin(file, detail::decodeBudget(), limits, why);
}

} // namespace jorv
