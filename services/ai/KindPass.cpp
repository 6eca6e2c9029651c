#include "services/ai/KindPass.h"

#include "app/Diagnostics.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/TextLines.h"
#include "services/library/TagLibrary.h"
#include "services/project/FileKinds.h"
#include "services/project/SoundFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace jorv {

namespace {
constexpr double kHintMostRate = 768000.0;
constexpr unsigned kHintMostChannels = 64;
constexpr int kHintReadBlock = 65536;
} // namespace

void hintKindFromFile(const juce::File& file, jorv::library::SampleTags& row, const std::function<bool()>& stop)
{
    if (row.kind.known())
        return;
    const std::unique_ptr<juce::AudioFormatReader> reader = openSoundFile(file);
    if (reader == nullptr)
        return;
    const double rate = reader->sampleRate;
    const double seconds = static_cast<double>(reader->lengthInSamples) / rate;
    jorv::library::applyDurationHint(row, seconds);
    if (row.kind.known())
        return;

    // Between 1 and 4 seconds: the tail of (at most) the first 12 seconds against their peak,
    // mixed to mono a block at a time. A header that claims an absurd rate or channel count
    // is taken as a file that cannot be read, rather than as a reason to allocate gigabytes.
    if (rate > kHintMostRate || reader->numChannels < 1 || reader->numChannels > kHintMostChannels)
        return;
    const auto frames = static_cast<int>(
        std::min<juce::int64>(static_cast<juce::int64>(std::trunc(12.0 * rate)), reader->lengthInSamples));
    const int channels = static_cast<int>(reader->numChannels);
    const float gain = 1.0f / static_cast<float>(channels);
    std::vector<float> mono(static_cast<std::size_t>(frames), 0.0f);
    juce::AudioBuffer<float> block(channels, kHintReadBlock);
    for (int at = 0; at < frames; at += kHintReadBlock) {
        if (stop && stop())
            return;
        const int n = std::min(kHintReadBlock, frames - at);
        if (!reader->read(&block, 0, n, at, true, true))
            return;
        for (int c = 0; c < channels; ++c) {
            const float* in = block.getReadPointer(c);
            for (int i = 0; i < n; ++i)
                mono[static_cast<std::size_t>(at + i)] += in[i] * gain;
        }
    }
    auto measure = jorv::library::measureTail(mono.data(), mono.size(), rate);
    measure.seconds = seconds;
    jorv::library::applyAudioHint(row, measure);
}

} // namespace jorv

namespace jorv::ui {

KindPass::KindPass()
    : juce::Thread("jorv-kind-pass")
{
}

KindPass::~KindPass()
{
    *alive = false;
    signalThreadShouldExit();
    // The walk looks at its exit flag before every file and every block it reads: it ends
    // within one block's read. It is waited for, never killed.
    if (!waitForThreadToExit(kStopMs)) {
        diag::log("kind pass: waiting for the file in hand before quitting");
        waitForThreadToExit(-1);
    }
}

bool KindPass::start(TagLibrary& lib, std::function<void(int, int)> onProgress)
{
    if (isThreadRunning())
        return false;
    rows.clear();
    for (const auto& row : lib.store.rows)
        if (!row.kind.known())
            rows.push_back(row);
    if (rows.empty())
        return false;
    library = &lib;
    progress = std::move(onProgress);
    return startThread(juce::Thread::Priority::low);
}

void KindPass::run()
{
    int lookedAt = 0;
    int notText = 0;
    std::vector<jorv::library::SampleTags> settled;
    for (auto& row : rows) {
        if (threadShouldExit())
            break;
        // A path that is not UTF-8 would open another file, or none: the row is left as it is.
        if (!jorv::library::detail::isPathText(row.path)) {
            ++notText;
            continue;
        }
        const auto file = outsideFile(row.path);
        if (!file || !file->existsAsFile())
            continue;
        hintKindFromFile(*file, row, [this] { return threadShouldExit(); });
        if (threadShouldExit())
            break;
        ++lookedAt;
        if (row.kind.known())
            settled.push_back(row);
    }
    if (notText > 0)
        diag::log("kind pass: left out " + juce::String(notText) + (notText == 1 ? " row" : " rows")
            + " whose path is not UTF-8");
    juce::MessageManager::callAsync(
        [alive = alive, lib = library, onProgress = progress, settled = std::move(settled), lookedAt]() {
            if (!*alive)
                return;
            const int count = static_cast<int>(settled.size());
            if (!settled.empty()) {
                lib->store.merge(settled);
                lib->save();
            }
            diag::log("kind pass: looked at " + juce::String(lookedAt) + " files the name could not call, settled "
                + juce::String(count));
            if (onProgress)
                onProgress(count, lookedAt);
        });
}

} // namespace jorv::ui
