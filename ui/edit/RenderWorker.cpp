/*
 * Works through its jobs one at a time on its own thread, each giving at most one new file. `run`
 * hands a job to `runJob`, which copies, writes notes or bounces to WAV under a free name in the
 * folder, waiting for stems first where a bounce needs them. The message thread reads the status
 * and the written list under `lock`, and the progress through atomics. Two flags stop the work:
 * the thread's exit flag is tested between jobs and in stem waits, `cancel` inside a copy, a
 * bounce or a WAV write.
 */
#include "ui/edit/RenderWorker.h"

#include "jorv/render/MidiPart.h"
#include "jorv/render/PlayerBounce.h"
#include "jorv/state/sources/KitState.h"
#include "jorv/stems/StemSet.h"
#include "services/edit/MidiFileWriter.h"
#include "ui/edit/RenderText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

constexpr size_t kRenderStreamBuffer = 32 * 1024;
constexpr int kRenderBounceBlock = 512;
constexpr int kRenderStemWaitMs = 100;
constexpr int kRenderWavChunk = 65536; // a cancel is seen between chunks
constexpr juce::int64 kRenderCopyChunk = 1 << 20;

// A failed set counts as done too, otherwise the wait would never end; `runJob` tells the two
// cases apart afterwards.
bool renderStemsDone(const stems::StemSet& set)
{
    return set.complete() || set.failed.load(std::memory_order_acquire);
}

} // namespace

// `total` reads the member `jobs`, which is declared before it and so already filled. A rate that
// is zero, negative or NaN becomes 48000.
RenderWorker::RenderWorker(
    SessionData s, std::vector<Job> j, juce::File f, double rate, std::function<bool()> preparing)
    : juce::Thread("jorv render")
    , session(std::move(s))
    , jobs(std::move(j))
    , folder(std::move(f))
    , sampleRate(rate > 0.0 ? rate : 48000.0)
    , total(static_cast<int>(jobs.size()))
    , stemsPreparing(std::move(preparing))
{
}

// The thread reads the members until it ends, so it has to be joined before they are destroyed.
RenderWorker::~RenderWorker()
{
    stopNow();
}

// Leaves `cancel` alone, so a copy or bounce in progress runs to its end. The notify wakes a stem
// wait at once instead of after its 100 ms.
void RenderWorker::requestStop()
{
    signalThreadShouldExit();
    notify();
}

void RenderWorker::stopNow()
{
    cancel.store(true);
    requestStop();
    // Every wait inside the thread checks the flags at least every 100 ms and a bounce every
    // block, so this join is short; a thread is never killed.
    waitForThreadToExit(-1);
}

void RenderWorker::setStatus(const juce::String& text)
{
    const juce::ScopedLock sl(lock);
    status = text;
}

juce::String RenderWorker::statusNow() const
{
    const juce::ScopedLock sl(lock);
    return status;
}

juce::StringArray RenderWorker::writtenNow() const
{
    const juce::ScopedLock sl(lock);
    return written;
}

// Only the last dot cuts: player 6 with "Pad.v2.wav" gives "07 Pad.v2", but "Kick 1.5" loses its
// ".5". Slashes are removed, so a name can't lead into another folder. The cut to 128 comes before
// the tempo, bars and extension are added, so the full file name can be longer.
juce::String RenderWorker::baseName(int player, const juce::String& name)
{
    juce::String stem = name;
    const int dot = stem.lastIndexOfChar('.');
    if (dot >= 0)
        stem = stem.substring(0, dot);
    const juce::String number = juce::String(player + 1).paddedLeft('0', 2);
    juce::String base = (number + " " + stem).removeCharacters("\"#@,;:<>*^|?\\/");
    return base.substring(0, 128);
}

// A tempo that is not finite prints as 0, since it can't be rounded to an integer. At 89.6 bpm, 4
// bars add " 90bpm 4bar".
juce::String RenderWorker::passLabel(const juce::String& base, double bars) const
{
    const double bpm = std::isfinite(session.bpm) ? session.bpm : 0.0;
    return base + " " + juce::String(static_cast<juce::int64>(std::llround(bpm))) + "bpm " + rendertext::trimmed(bars)
        + "bar";
}

// Only finds a name and creates nothing, so the file must be written before the next call for the
// same stem; jobs running one after another ensure that.
juce::File RenderWorker::freeFile(const juce::File& dir, const juce::String& stem, const juce::String& extension)
{
    return dir.getNonexistentChildFile(stem, extension, true);
}

// The percentage is rounded down and held to 0-100: 2 of 3 segments show 66%. A total below 1
// shows 0% instead of dividing by zero.
juce::String RenderWorker::stemWaitLine(int doneSegments, int totalSegments, bool preparing)
{
    if (doneSegments <= 0 && preparing)
        return "PREPARING STEMS";
    const int d = std::max(0, doneSegments);
    const int percent
        = totalSegments < 1 ? 0 : std::min(100, static_cast<int>(static_cast<long long>(d) * 100 / totalSegments));
    return "WAITING FOR STEMS " + juce::String(percent) + "%";
}

bool RenderWorker::writeWav(const juce::File& file, const std::vector<float>& left, const std::vector<float>& right,
    double rate, juce::String& error, const std::atomic<bool>* stop)
{
    // With channels of unequal length the shorter one decides, so no read passes the end of
    // either.
    const auto frames = static_cast<juce::int64>(std::min(left.size(), right.size()));
    auto stream = std::make_unique<juce::FileOutputStream>(file, kRenderStreamBuffer);
    if (!stream->openedOk()) {
        error = "could not open " + file.getFileName();
        return false;
    }
    // The stream opens an existing file at its end, so old content has to be dropped before the
    // header is written.
    stream->setPosition(0);
    stream->truncate();
    // Kept because the stream's own error status is still needed after the writer takes ownership.
    juce::FileOutputStream* out = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, 2, 24, juce::StringPairArray(), 0));
    // On failure the writer has not taken the stream. It is closed here first, as an open file
    // can't be deleted on every platform.
    if (writer == nullptr) {
        stream.reset();
        file.deleteFile();
        error = "could not write " + file.getFileName();
        return false;
    }
    stream.release(); // the writer owns it now

    bool ok = true;
    bool stopped = false;
    // 150000 frames go out as 65536, 65536 and 18928.
    for (juce::int64 at = 0; ok && at < frames; at += kRenderWavChunk) {
        if (stop != nullptr && stop->load()) {
            stopped = true;
            break;
        }
        const int n = static_cast<int>(std::min<juce::int64>(kRenderWavChunk, frames - at));
        const float* channels[2] = {left.data() + at, right.data() + at};
        ok = writer->writeFromFloatArrays(channels, 2, n) && out->getStatus().wasOk();
    }
    if (ok && !stopped) {
        // The header with the final sizes, then everything buffered: each step checked.
        ok = writer->flush();
        out->flush();
        ok = ok && out->getStatus().wasOk();
    }
    writer.reset(); // writes the header once more and closes the file
    // `error` stays untouched here, which is how the caller tells a stop from a failure.
    if (stopped) {
        file.deleteFile();
        return false;
    }
    constexpr juce::int64 kBytesPerFrame = 6; // two channels of 24 bits
    // The header comes on top of the audio, so the size is only a lower bound: 48000 frames need
    // at least 288000 bytes.
    if (!ok || file.getSize() < frames * kBytesPerFrame) {
        file.deleteFile();
        error = "could not write " + file.getFileName();
        return false;
    }
    return true;
}

// `to` must be a name not yet in use, because the output stream would append to an existing file.
// The inner block closes both streams before the sizes are compared or the copy is deleted; a read
// that ends early is caught by that comparison.
bool RenderWorker::copyFile(const juce::File& from, const juce::File& to)
{
    bool ok = false;
    bool stopped = false;
    {
        juce::FileInputStream in(from);
        juce::FileOutputStream out(to, kRenderStreamBuffer);
        if (!in.openedOk() || !out.openedOk())
            return false;
        ok = true;
        juce::HeapBlock<char> buffer(static_cast<size_t>(kRenderCopyChunk));
        while (ok && !in.isExhausted()) {
            if (cancel.load()) {
                stopped = true;
                break;
            }
            const int n = in.read(buffer.get(), static_cast<int>(kRenderCopyChunk));
            if (n < 0)
                ok = false;
            else if (n > 0)
                ok = out.write(buffer.get(), static_cast<size_t>(n));
            else
                break;
        }
        out.flush();
        ok = ok && out.getStatus().wasOk() && in.getStatus().wasOk();
    }
    if (stopped || !ok || to.getSize() != from.getSize()) {
        to.deleteFile();
        return false;
    }
    return true;
}

// Returns true for a failed set as well, and false whenever a stop was asked for, even if the
// stems became ready at the same moment. `stemsPreparing` is called on this thread, not the
// message thread.
bool RenderWorker::waitForStems(const Job& job)
{
    waitingForStems.store(true);
    while (!threadShouldExit() && !renderStemsDone(*job.stems)) {
        int segments = 0;
        int ready = 0;
        // The line shows the progress of all incomplete sets in the batch, not just this job's: 10
        // of 40 and 20 of 60 segments read 30%.
        for (const Job& other : jobs) {
            if (other.stems == nullptr || other.stems->complete())
                continue;
            segments += other.stems->chunks;
            ready += other.stems->readyCount.load(std::memory_order_acquire);
        }
        const bool preparing = ready <= 0 && stemsPreparing && stemsPreparing();
        setStatus(stemWaitLine(ready, segments, preparing));
        wait(kRenderStemWaitMs);
    }
    waitingForStems.store(false);
    return !threadShouldExit();
}

// Each kind of job reports its file only after it is completely written, and takes `lock` just for
// that, so the page never waits on file work.
bool RenderWorker::runJob(const Job& job, juce::String& why, bool& clipped)
{
    const juce::String base = baseName(job.player, job.name);

    if (job.kind == RenderKind::copy) {
        if (job.source == juce::File() || !job.source.existsAsFile()) {
            why = "the file is gone";
            return false;
        }
        const juce::File to = freeFile(folder, base, job.source.getFileExtension());
        if (!copyFile(job.source, to)) {
            why = cancel.load() ? juce::String() : juce::String("could not copy");
            return false;
        }
        const juce::ScopedLock sl(lock);
        written.add(to.getFullPathName());
        return true;
    }

    if (job.kind == RenderKind::midi) {
        const render::MidiPart part = render::midiPart(session, job.player);
        if (!part.ok) {
            why = juce::String(part.why);
            return false;
        }
        const juce::File to = freeFile(folder, passLabel(base, part.bars), ".mid");
        juce::String error;
        if (!writeMidi(to, part, job.name, error)) {
            why = error;
            return false;
        }
        const juce::ScopedLock sl(lock);
        written.add(to.getFullPathName());
        return true;
    }

    // RENDER
    if (job.stems != nullptr && !job.stems->complete()) {
        if (!waitForStems(job)) {
            why = "stopped while waiting for its stems";
            return false;
        }
        // The wait has overwritten the job's progress line, so it is put back.
        setStatus(juce::String(done.load() + 1) + " / " + juce::String(total) + "   " + job.name);
    }
    if (job.stems != nullptr && job.stems->failed.load(std::memory_order_acquire)) {
        why = "its stems could not be separated";
        return false;
    }
    render::Options options;
    options.rate = sampleRate;
    options.block = kRenderBounceBlock;
    options.dry = false;
    options.stems = job.stems;
    options.track = job.track.isTrack;
    options.gridBpm = job.track.bpm;
    options.firstDownbeatSec = job.track.firstDownbeatSec;
    options.homeBar = job.track.startBar;
    options.homeSec = job.track.startSec;
    options.maxSeconds = job.track.lengthSec;
    // `cancel` is passed in so that `stopNow` can end the bounce midway; `requestStop` does not
    // reach it.
    const render::Bounce bounce = render::bouncePlayer(session, job.player, job.sample, options, job.kit, &cancel);
    // Tested before `bounce.ok`, so a stopped bounce is not listed as a failure.
    if (cancel.load())
        return false; // stopped: no reason, no file
    if (!bounce.ok) {
        why = juce::String(bounce.why);
        return false;
    }
    // Only raises a note for the summary; a loud bounce is still written.
    if (bounce.peak >= 0.999f)
        clipped = true;
    const juce::File to = freeFile(folder, passLabel(base, bounce.bars), ".wav");
    if (bounce.left.empty()) {
        why = "nothing to write";
        return false;
    }
    juce::String error;
    if (!writeWav(to, bounce.left, bounce.right, sampleRate, error, &cancel)) {
        why = error;
        return false;
    }
    const juce::ScopedLock sl(lock);
    written.add(to.getFullPathName());
    return true;
}

void RenderWorker::run()
{
    juce::StringArray failures;
    juce::StringArray clippedPlayers;
    int writtenCount = 0;
    for (const Job& job : jobs) {
        // This test between jobs is what lets `requestStop` finish the current job and skip the
        // rest.
        if (threadShouldExit())
            break;
        setStatus(juce::String(done.load() + 1) + " / " + juce::String(total) + "   " + job.name);
        juce::String why;
        bool clipped = false;
        const bool ok = runJob(job, why, clipped);
        if (clipped)
            clippedPlayers.add(juce::String(job.player + 1).paddedLeft('0', 2));
        // A failure without a reason means the job was stopped, so it is neither counted nor
        // listed.
        if (ok)
            ++writtenCount;
        else if (!why.isEmpty())
            failures.add(job.name + ": " + why);
        // Counts failed jobs too, as it tracks progress through the list and not files written.
        done.fetch_add(1);
    }

    juce::String clipNote;
    if (!clippedPlayers.isEmpty())
        clipNote = juce::String(juce::CharPointer_UTF8("  \xe2\x9a\xa0 clipped: "))
            + clippedPlayers.joinIntoString(", ") + " (turn the channel fader down and render again)";
    juce::String summary;
    // A stop outranks failures and clipping, which are then left out of the summary. If the second
    // of three jobs was still written, it reads "stopped after 2 of 3".
    if (threadShouldExit()) {
        summary = "stopped after " + juce::String(writtenCount) + " of " + juce::String(total);
    } else if (!failures.isEmpty()) {
        summary = juce::String(writtenCount) + " written " + juce::String(juce::CharPointer_UTF8("\xc2\xb7 "))
            + failures.joinIntoString(juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "))) + clipNote;
    } else {
        summary = juce::String(writtenCount) + (writtenCount == 1 ? " file" : " files") + " written" + clipNote;
    }
    setStatus(summary);
    // Set last, so whoever sees it true finds the summary and the full list of written files in
    // place.
    finished.store(true);
}

} // namespace jorv::ui
