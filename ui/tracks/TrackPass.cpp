#include "ui/tracks/TrackPass.h"

#include "jorv/library/RowGuess.h"
#include "jorv/track/SongAnalysis.h"
#include "services/project/FileKinds.h"
#include "services/project/SoundFile.h"
#include "ui/tracks/SongWalk.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <new>

namespace jorv::ui {

namespace trackpass {

namespace {

constexpr int kBlockFrames = 65536;
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;

} // namespace

std::shared_ptr<jorv::SampleData> decodeMono(const juce::File& file, const std::atomic<bool>* stop, juce::String* why)
{
    const auto fail = [why](const char* text) {
        if (why != nullptr)
            *why = text;
        return std::shared_ptr<jorv::SampleData> {};
    };
    // Opened without waiting (a FIFO named like a song is refused at once), and only when the
    // file's bytes can hold the frames its header claims.
    const auto reader = openSoundFile(file);
    if (reader == nullptr)
        return fail("could not decode");
    const double rate = reader->sampleRate;
    if (!(rate >= kMinRate && rate <= kMaxRate))
        return fail("could not decode");
    const juce::int64 frames = reader->lengthInSamples;
    const int channels = static_cast<int>(std::min<unsigned>(reader->numChannels, 2u));
    if (frames > std::min<juce::int64>(INT_MAX, jorv::SampleData::kMaxFrames))
        return fail("could not decode");

    // Making room for a long song takes a while by itself: a stop raised meanwhile is seen
    // before it, then between blocks.
    if (stop != nullptr && stop->load())
        return fail("stopped");
    auto sample = std::make_shared<jorv::SampleData>();
    try {
        sample->left.resize(static_cast<std::size_t>(frames));
    } catch (const std::bad_alloc&) {
        return fail("could not decode");
    }
    sample->name = file.getFileNameWithoutExtension().toStdString();
    sample->path = file.getFullPathName().toStdString();
    sample->sampleRate = static_cast<float>(rate);
    sample->frames = static_cast<std::int32_t>(frames);

    juce::AudioBuffer<float> block(channels, kBlockFrames);
    float peak = 0.0f;
    for (juce::int64 at = 0; at < frames; at += kBlockFrames) {
        if (stop != nullptr && stop->load())
            return fail("stopped");
        const int n = static_cast<int>(std::min<juce::int64>(kBlockFrames, frames - at));
        if (!reader->read(block.getArrayOfWritePointers(), channels, at, n))
            return fail("could not decode");
        const float* l = block.getReadPointer(0);
        const float* r = block.getReadPointer(channels - 1);
        float* out = sample->left.data() + at;
        for (int i = 0; i < n; ++i) {
            const float v = channels == 1 ? l[i] : 0.5f * (l[i] + r[i]);
            out[i] = v;
            peak = std::max(peak, std::abs(v));
        }
    }
    sample->peak = peak;
    return sample;
}

double lengthOf(const juce::File& file)
{
    const auto reader = openSoundFile(file);
    if (reader == nullptr)
        return 0.0;
    return static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
}

bool looksLikeSong(const std::string& path, double seconds)
{
    if (!(seconds > 60.0))
        return false;
    const auto guess = jorv::library::analyzePath(path);
    const bool sureLoop = guess.kind.known() && *guess.kind.value == jorv::library::Kind::Loop
        && (guess.kind.source == jorv::library::Source::User || guess.kind.confidence >= 0.9f);
    return !sureLoop;
}

} // namespace trackpass

// ---- Workers ----

class TrackPass::Worker : public juce::Thread {
public:
    Worker(TrackPass& p, const juce::String& name)
        : juce::Thread(name)
        , pass(p)
    {
    }
    void run() override
    {
        Job job;
        while (pass.pop(job, *this)) {
            if (job.kind == 0)
                pass.walk(job.file);
            else
                pass.look(job);
            pass.finishedOne();
        }
    }

private:
    TrackPass& pass;
};

// Undoes a look's busy mark however the look ends, and sends the jobs parked behind it to
// the front of the queue, in the order they were parked.
struct TrackPass::Leave {
    TrackPass& pass;
    std::string path;
    ~Leave()
    {
        std::vector<Job> parked;
        {
            const std::lock_guard<std::mutex> hold(pass.mutex);
            pass.busyPaths.erase(path);
            if (const auto it = pass.parkedJobs.find(path); it != pass.parkedJobs.end()) {
                parked = std::move(it->second);
                pass.parkedJobs.erase(it);
            }
        }
        if (pass.stopFlag.load())
            return;
        for (auto it = parked.rbegin(); it != parked.rend(); ++it)
            pass.push(std::move(*it), true);
    }
};

TrackPass::TrackPass(TrackCache& cache)
    : cache_(cache)
{
}

TrackPass::~TrackPass()
{
    alive->store(false);
    stop();
}

int TrackPass::chooseThreads(int cores, const char* env)
{
    if (env != nullptr) {
        int n = 0;
        const char* end = env + std::char_traits<char>::length(env);
        const auto r = std::from_chars(env, end, n);
        if (r.ec == std::errc() && r.ptr == end && n > 0)
            return n;
    }
    if (cores < 4)
        return 1;
    return std::min(cores / 4, 2);
}

void TrackPass::start(int threads)
{
    if (!workers.empty())
        return;
    const int count
        = threads > 0 ? threads : chooseThreads(juce::SystemStats::getNumCpus(), std::getenv("JORV_TRACK_THREADS"));
    stopFlag.store(false);
    for (int i = 0; i < count; ++i) {
        workers.push_back(std::make_unique<Worker>(*this, "jorv-track-pass-" + juce::String(i)));
        workers.back()->startThread(juce::Thread::Priority::low);
    }
}

juce::String TrackPass::threadName(int i) const
{
    return i >= 0 && i < threadCount() ? workers[static_cast<std::size_t>(i)]->getThreadName() : juce::String();
}

TrackPass::Counts TrackPass::counts() const
{
    const std::lock_guard<std::mutex> hold(mutex);
    return counts_;
}

void TrackPass::pushLocked(Job job, bool atFront, bool& queued)
{
    queued = false;
    const std::string path = job.file.getFullPathName().toStdString();
    if (job.kind == 1 && !job.reportStrips && !job.setWord && !seenPaths.insert(path).second)
        return;
    if (job.regrid && std::any_of(queue.begin(), queue.end(), [&](const Job& q) {
            return q.regrid && q.file.getFullPathName().toStdString() == path;
        }))
        return;
    if (atFront)
        queue.push_front(std::move(job));
    else
        queue.push_back(std::move(job));
    ++counts_.queued;
    queued = true;
}

void TrackPass::push(Job job, bool atFront)
{
    bool queued = false;
    {
        const std::lock_guard<std::mutex> hold(mutex);
        pushLocked(std::move(job), atFront, queued);
    }
    if (queued)
        wake.notify_one();
}

void TrackPass::addFolder(const juce::File& folder)
{
    if (!folder.isDirectory())
        return;
    Job job;
    job.kind = 0;
    job.file = folder;
    push(std::move(job), false);
}

bool TrackPass::pop(Job& job, juce::Thread& thread)
{
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
        if (thread.threadShouldExit())
            return false;
        if (!queue.empty()) {
            job = std::move(queue.front());
            queue.pop_front();
            ++inFlight;
            return true;
        }
        wake.wait_for(hold, std::chrono::milliseconds(250));
    }
}

void TrackPass::walk(const juce::File& folder)
{
    std::vector<juce::File> found;
    const bool whole = tracks::walkSongFiles(
        folder, [this] { return stopFlag.load(); },
        [&found](const juce::File& file) {
            if (jorv::isSampleFile(file))
                found.push_back(file);
        });
    if (!whole || stopFlag.load())
        return;
    std::sort(found.begin(), found.end(),
        [](const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    for (auto& file : found) {
        Job job;
        job.file = std::move(file);
        push(std::move(job), false);
    }
}

// The song of a look decoded once, by the first step that needs its samples.
struct TrackPass::SongDecode {
    const juce::File& file;
    const std::atomic<bool>& stop;
    std::shared_ptr<jorv::SampleData> decoded;
    bool tried = false;

    // Whether the song is decoded, decoding it on the first call.
    bool ready()
    {
        if (!tried) {
            tried = true;
            decoded = trackpass::decodeMono(file, &stop);
        }
        return decoded != nullptr;
    }
};

void TrackPass::look(const Job& job)
{
    Result r;
    r.path = job.file.getFullPathName().toStdString();
    r.reportStrips = job.reportStrips;
    if (!claimPath(job, r.path))
        return;
    const Leave leave {*this, r.path};
    const juce::File& file = job.file;
    // Only a regular file is looked at: a FIFO, a device or a folder named like a song is
    // never opened (opening a FIFO waits for a writer).
    if (!isRegularFile(file))
        return;

    tracks::IndexEntry entry = indexEntryOf(file, r.path);
    r.seconds = entry.seconds;
    const bool song = trackpass::looksLikeSong(r.path, entry.seconds);
    tracks::UserGrid grid = userGridOf(job, entry, song);
    r.word = grid.playAs;
    r.user = grid;
    r.key = entry.key;
    cache_.remember(entry);

    const bool isTrack = r.word == 1 || (r.word == 0 && song);
    if (!isTrack) {
        if (job.reportStrips)
            deliver(std::move(r));
        return;
    }
    r.asTrack = true;
    {
        const std::lock_guard<std::mutex> hold(mutex);
        ++counts_.tracks;
    }

    SongDecode decode {file, stopFlag, nullptr, false};
    std::optional<jorv::track::TrackAnalysis> analysis;
    if (!analysisOf(entry, grid, decode, r, analysis))
        return;
    {
        const std::lock_guard<std::mutex> hold(mutex);
        counts_.analysisSeconds += r.analysisSeconds;
        counts_.kept += r.kept ? 1 : 0;
        counts_.analysed += r.analysedNow ? 1 : 0;
        counts_.notAnalysed += r.notAnalysed ? 1 : 0;
        counts_.oldKeysHeard += r.oldKeyHeard ? 1 : 0;
    }

    std::optional<jorv::track::TrackAnalysis> regrid;
    if (!regridOf(entry, grid, analysis, decode, regrid))
        return;
    decode.decoded.reset();

    if (analysis)
        takeAnalysis(r, *analysis, regrid, grid);
    deliver(std::move(r));
}

bool TrackPass::claimPath(const Job& job, const std::string& path)
{
    // A song another worker is looking at waits for it: a job that must be answered is parked
    // (one grid edit at most), any other is dropped.
    const std::lock_guard<std::mutex> hold(mutex);
    ++counts_.looked;
    if (busyPaths.count(path) != 0) {
        if (job.reportStrips || job.setWord) {
            auto& parked = parkedJobs[path];
            if (!(job.regrid && std::any_of(parked.begin(), parked.end(), [](const Job& p) { return p.regrid; })))
                parked.push_back(job);
        }
        return false;
    }
    busyPaths.insert(path);
    return true;
}

tracks::IndexEntry TrackPass::indexEntryOf(const juce::File& file, const std::string& path)
{
    // The index's entry while the file's size and time are the same, else a new one with the
    // length its header gives.
    const auto size = static_cast<std::uint64_t>(std::max<juce::int64>(0, file.getSize()));
    const std::int64_t modified = tracks::modifiedMs(file);
    if (const auto known = cache_.lookup(path, size, modified))
        return *known;
    return {path, size, modified, trackpass::lengthOf(file), {}};
}

tracks::UserGrid TrackPass::userGridOf(const Job& job, tracks::IndexEntry& entry, bool song)
{
    // The content key is taken for a song or a file a job asks about; the user's grid and
    // word are read by it, and a job's word is stored.
    tracks::UserGrid grid;
    if (job.reportStrips || job.setWord || song) {
        if (entry.key.empty())
            entry.key = TrackCache::keyOf(job.file);
        grid = cache_.user(entry.key);
    } else if (!entry.key.empty()) {
        grid = cache_.user(entry.key);
    }
    if (job.setWord) {
        grid.playAs = job.word;
        cache_.storeUser(entry.key, grid);
    }
    return grid;
}

bool TrackPass::analysisOf(const tracks::IndexEntry& entry, tracks::UserGrid& grid, SongDecode& decode, Result& r,
    std::optional<jorv::track::TrackAnalysis>& analysis)
{
    // The cached analysis (its key heard now when it was stored without one), else a fresh
    // one, else none for a song too long, without a key or that does not decode. False when
    // the pass stopped meanwhile.
    bool hasKey = false;
    analysis = cache_.analysis(entry.key, hasKey);
    if (analysis) {
        r.kept = true;
        if (!hasKey && analysis->bpm > 0.0 && entry.seconds <= trackpass::kMaxSongSeconds && decode.ready()) {
            const auto key = jorv::track::songKey(decode.decoded->left, {}, decode.decoded->sampleRate, &stopFlag);
            if (stopFlag.load())
                return false;
            if (key.tonic >= 0 && key.tonic <= 11) {
                analysis->key = key;
                cache_.storeAnalysis(entry.key, *analysis);
                r.oldKeyHeard = true;
            }
        }
    } else if (entry.seconds > trackpass::kMaxSongSeconds || entry.key.empty() || !decode.ready()) {
        if (stopFlag.load())
            return false;
        r.notAnalysed = true;
    } else {
        const auto t0 = std::chrono::steady_clock::now();
        auto fresh = jorv::track::analyzeTrack(*decode.decoded, &stopFlag);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (stopFlag.load())
            return false;
        cache_.storeAnalysis(entry.key, fresh);
        if (grid.numbering <= 1) {
            grid = cache_.user(entry.key);
            r.user = grid;
        }
        r.analysedNow = true;
        r.analysisSeconds = took;
        analysis = std::move(fresh);
    }
    return true;
}

bool TrackPass::regridOf(const tracks::IndexEntry& entry, const tracks::UserGrid& grid,
    const std::optional<jorv::track::TrackAnalysis>& analysis, SongDecode& decode,
    std::optional<jorv::track::TrackAnalysis>& regrid)
{
    // A song whose grid the user moved is analysed again on that grid, or the stored analysis
    // on it is taken while it still fits. False when the pass stopped meanwhile.
    if (!(analysis && analysis->bpm > 0.0 && (grid.bpm || grid.firstDownbeatSec)))
        return true;
    const double b = grid.bpm ? *grid.bpm : analysis->bpm;
    const double f = grid.firstDownbeatSec ? *grid.firstDownbeatSec : analysis->firstDownbeatSec;
    auto stored = cache_.regrid(entry.key);
    if (stored && tracks::regridFits(*stored, b, f)) {
        regrid = std::move(stored);
    } else if (entry.seconds <= trackpass::kMaxSongSeconds && decode.ready()) {
        auto onGrid = jorv::track::analyzeOnGrid(*decode.decoded, *analysis, b, f, &stopFlag);
        if (stopFlag.load())
            return false;
        if (onGrid.bpm > 0.0) {
            cache_.storeRegrid(entry.key, onGrid);
            regrid = std::move(onGrid);
        }
    }
    return true;
}

void TrackPass::takeAnalysis(Result& r, const jorv::track::TrackAnalysis& analysis,
    const std::optional<jorv::track::TrackAnalysis>& regrid, const tracks::UserGrid& grid)
{
    // The key as analysed; the beat from the analysis on the user's grid, else the analysis
    // retimed to the user's grid, else the analysis itself.
    r.analysisFirstDownbeatSec = analysis.firstDownbeatSec;
    r.keyTonic = analysis.key.tonic;
    r.keyMinor = analysis.key.minor;
    r.keyConfidence = analysis.key.confidence;
    const jorv::track::TrackAnalysis delivered = regrid ? *regrid
        : (grid.bpm || grid.firstDownbeatSec)           ? tracks::retimed(analysis, grid)
                                                        : analysis;
    r.hasBeat = delivered.bpm > 0.0;
    r.bpm = delivered.bpm;
    r.firstDownbeatSec = delivered.firstDownbeatSec;
    r.cues = delivered.cues;
    r.cueCount = static_cast<int>(delivered.cues.size());
    r.tempoConfidence = delivered.tempoConfidence;
    r.barEnd = delivered.firstBar + static_cast<int>(delivered.bars.size());
}

void TrackPass::finishedOne()
{
    bool idle = false;
    Counts copy;
    {
        const std::lock_guard<std::mutex> hold(mutex);
        --inFlight;
        idle = inFlight == 0 && queue.empty();
        copy = counts_;
    }
    if (idle || copy.looked % 50 == 0)
        cache_.saveIndex();
    if (idle)
        juce::MessageManager::callAsync([this, token = alive, copy] {
            if (token->load() && onCounts)
                onCounts(copy);
        });
}

void TrackPass::deliver(Result result)
{
    juce::MessageManager::callAsync([this, token = alive, r = std::move(result)] {
        if (token->load() && onResult)
            onResult(r);
    });
}

void TrackPass::requestStop()
{
    stopFlag.store(true);
    for (auto& w : workers)
        w->signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> hold(mutex);
        queue.clear();
        parkedJobs.clear();
    }
    wake.notify_all();
}

void TrackPass::stop()
{
    requestStop();
    // Every analysis and decode polls the stop flag, and walks check it between files: the
    // workers are joined, never killed.
    for (auto& w : workers)
        w->waitForThreadToExit(-1);
    workers.clear();
    cache_.saveIndex();
}

} // namespace jorv::ui
