// Decoding a sound file into a sample (loadSample's decoder with its caps) on any bytes, as
// a sound file of the kind its first bytes claim (".wav" for RIFF, RF64 and BW64, ".aiff" for
// FORM, ".flac" for fLaC, ".ogg" for OggS, ".mp3" for anything else, read by libmpg123): the
// decoder returns with a sample or a reason, never reads past its memory budget (64 MiB here,
// so that a claimed length beyond it is refused rather than read), and a sample it gives has
// no more frames than the file's bytes can hold, both channels of its stated length, finite
// values within its peak, and a usable rate.
#include "services/project/SampleLoad.h"
#include "services/project/SoundFile.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzText.h"

#include <cmath>
#include <cstring>

namespace {

const char* fuzzExtension(const std::uint8_t* data, std::size_t size)
{
    const auto starts = [&](const char* magic) { return size >= 4 && std::memcmp(data, magic, 4) == 0; };
    if (starts("RIFF") || starts("RF64") || starts("BW64"))
        return ".wav";
    if (starts("FORM"))
        return ".aiff";
    if (starts("fLaC"))
        return ".flac";
    if (starts("OggS"))
        return ".ogg";
    return ".mp3";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    constexpr std::uint64_t kBudget = 64u << 20;
    const juce::File file = jorv::fuzz::privateHome().getChildFile(juce::String("input") + fuzzExtension(data, size));
    jorv::fuzz::putFile(file, data, size);

    juce::String why;
    const auto sample = jorv::detail::loadSampleWithin(file, kBudget, &why);
    file.deleteFile();
    if (sample == nullptr) {
        require(why.isNotEmpty(), "a refusal says why");
        return 0;
    }
    require(sample->frames > 0 && sample->frames <= jorv::SampleData::kMaxFrames, "a length within the cap");
    require(jorv::detail::sampleBytes(sample->frames) <= kBudget, "within the memory budget");
    require(static_cast<std::uint64_t>(sample->frames) <= jorv::detail::mostFramesIn(size, true, 1, 8),
        "no more frames than the file's bytes can hold");
    require(sample->left.size() == static_cast<std::size_t>(sample->frames)
            && sample->right.size() == static_cast<std::size_t>(sample->frames),
        "both channels of the stated length");
    require(std::isfinite(sample->sampleRate) && sample->sampleRate > 0, "a usable rate");
    for (const std::vector<float>* channel : {&sample->left, &sample->right})
        for (const float v : *channel)
            require(std::isfinite(v) && std::abs(v) <= sample->peak, "finite values within the peak");
    return 0;
}
