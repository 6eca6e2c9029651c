// The track analysis pass: background workers that walk folders for songs and look at
// single song files: recognise each in the track cache (or take its content key), read the
// user's grid and word on how it plays, decide whether it is a track, analyse it or take
// the cached analysis, hear the key of an analysis stored before keys were kept, analyse it
// again on the user's own grid when the user moved the grid, and post one Result per song
// to the message thread. When it runs out of work it posts its running counts.
//
// Threads: the workers ("jorv-track-pass-N", low priority) run the jobs; the message thread
// builds the pass, sets the callbacks, starts, pushes and, through the destructor, stops it.
// Stopping raises the stop flag (every analysis and decode takes it as its cancel flag,
// walks check it between files), empties the queue and joins the workers without a kill.
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "services/project/SampleWildcards.h"
#include "ui/tracks/TrackCache.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jorv::ui {

namespace trackpass {

// Songs longer than this are never decoded or analysed.
inline constexpr double kMaxSongSeconds = 1200.0;

// A song decoded to one channel (the mean of the first two), or null: no reader (a file that
// is not a regular one is never opened), a rate outside 8,000-384,000 Hz, more frames than
// the file can hold (openSoundFile) or than an int counts, no memory, a block that fails to
// read, or `stop` raised between blocks. `why` says which.
std::shared_ptr<jorv::SampleData> decodeMono(
    const juce::File& file, const std::atomic<bool>* stop, juce::String* why = nullptr);

// The file's length in seconds from its header; 0 when it is unreadable as audio, is not a
// regular file (never opened: a FIFO would wait) or claims more than its bytes hold.
double lengthOf(const juce::File& file);

// Whether a file of this length looks like a song: over 60 s, unless its path says, surely
// or by the user's word, that it is a loop.
bool looksLikeSong(const std::string& path, double seconds);

} // namespace trackpass

class TrackPass {
public:
    struct Job {
        int kind = 1; // 0: walk the folder `file`; 1: look at the song `file`
        juce::File file;
        bool reportStrips = false; // from a player: always answered, never dropped as seen
        int word = 0; // the play-as word to set: 1 track, 2 sample
        bool setWord = false;
        bool regrid = false; // follows an edit of the song's grid
    };

    struct Result {
        std::string path;
        std::string key;
        double seconds = 0.0;
        bool asTrack = false;
        int word = 0;
        bool kept = false;
        bool analysedNow = false;
        bool notAnalysed = false;
        bool reportStrips = false;
        bool hasBeat = false;
        double bpm = 0.0;
        double firstDownbeatSec = 0.0;
        int cueCount = 0;
        double tempoConfidence = 0.0;
        double analysisSeconds = 0.0;
        std::vector<jorv::track::HotCue> cues;
        double analysisFirstDownbeatSec = 0.0;
        int barEnd = 0;
        tracks::UserGrid user;
        int keyTonic = -1;
        bool keyMinor = false;
        float keyConfidence = 0.0f;
        bool oldKeyHeard = false;
    };

    struct Counts {
        int queued = 0;
        int looked = 0;
        int tracks = 0;
        int kept = 0;
        int analysed = 0;
        int notAnalysed = 0;
        int oldKeysHeard = 0;
        double analysisSeconds = 0.0;
    };

    explicit TrackPass(TrackCache& cache);
    ~TrackPass();
    TrackPass(const TrackPass&) = delete;
    TrackPass& operator=(const TrackPass&) = delete;

    std::function<void(const Result&)> onResult;
    std::function<void(const Counts&)> onCounts;

    // Creates and starts the workers (0 or less: JORV_TRACK_THREADS, else by cores); does
    // nothing once any exists.
    void start(int threads);
    void push(Job job, bool atFront);
    void addFolder(const juce::File& folder);
    // Cancels, empties the queue, joins the workers (no kill) and saves the index.
    void stop();
    // The first half of stop, without waiting: the workers end their files at their next
    // chunk while the owner stops its other work. Nothing pushed after it runs.
    void requestStop();

    int threadCount() const { return static_cast<int>(workers.size()); }
    juce::String threadName(int i) const;
    Counts counts() const;
    TrackCache& cache() { return cache_; }

    // The worker count start(0) chooses for this many processor cores and this value of
    // JORV_TRACK_THREADS (null when not set).
    static int chooseThreads(int cores, const char* env);

private:
    class Worker;
    struct Leave;

    bool pop(Job& job, juce::Thread& thread);
    void walk(const juce::File& folder);
    void look(const Job& job);
    // The steps of look, in order.
    struct SongDecode;
    // The path is this worker's to look at; false when another worker has it (the job parked
    // when it must be answered).
    bool claimPath(const Job& job, const std::string& path);
    tracks::IndexEntry indexEntryOf(const juce::File& file, const std::string& path);
    // The user's grid and word for the song, its content key taken into `entry` when needed.
    tracks::UserGrid userGridOf(const Job& job, tracks::IndexEntry& entry, bool song);
    bool analysisOf(const tracks::IndexEntry& entry, tracks::UserGrid& grid, SongDecode& decode, Result& r,
        std::optional<jorv::track::TrackAnalysis>& analysis);
    bool regridOf(const tracks::IndexEntry& entry, const tracks::UserGrid& grid,
        const std::optional<jorv::track::TrackAnalysis>& analysis, SongDecode& decode,
        std::optional<jorv::track::TrackAnalysis>& regrid);
    // The result's key and beat from the analysis (and the one on the user's grid).
    void takeAnalysis(Result& r, const jorv::track::TrackAnalysis& analysis,
        const std::optional<jorv::track::TrackAnalysis>& regrid, const tracks::UserGrid& grid);
    void finishedOne();
    void deliver(Result result);
    void pushLocked(Job job, bool atFront, bool& queued);

    TrackCache& cache_;
    std::vector<std::unique_ptr<Worker>> workers;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::set<std::string> seenPaths;
    std::set<std::string> busyPaths;
    std::map<std::string, std::vector<Job>> parkedJobs;
    int inFlight = 0;
    Counts counts_;
    std::atomic<bool> stopFlag {false};
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace jorv::ui
