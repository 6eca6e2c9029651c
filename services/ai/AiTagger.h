// The AI tagger: tags a whole folder of samples (a pack) with a chat model, from the words of
// the files' paths, never their audio.
//
// One run goes from `start` to one `Result` on the message thread. The tagger's thread
// ("jorv-ai-tagger") collects the folder's audio files, gives each a library row from its
// path and the musician's own words (keeping the rows the model already answered, unless
// asked to send everything again), settles unknown kinds from the audio, and then sends the
// rest in batches of 60 files on up to 16 worker threads, merging every answer into its row.
// The owner receives the name-parsed rows once (`onNamed`), the rows of every answered batch
// (`onBatch`), progress, and last the result (`onDone`), all on the message thread and all as
// copies: the posted calls hold copies of the callbacks and the data, never the tagger, so an
// owner that refers to itself in them guards itself. Nothing is written to the library here:
// the owner merges what it receives.
//
// A refused key or an account without credit stops the run; three failed batches in a row
// give up; a rate limit is waited out (up to four waits an attempt), a failed batch tried once
// more after 2 s. `cancel` ends every wait and every call in flight at once; the run still
// delivers its result with every batch answered until then. The destructor cancels and joins
// the thread (which joins its workers); nothing is killed. The object can run again once a
// run has ended.
#pragma once

#include "jorv/library/TagStore.h"
#include "jorv/library/UserVocab.h"
#include "services/ai/AiChat.h"
#include "services/ai/AiConfig.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

namespace jorv::ui {

class AiTagger : public juce::Thread {
public:
    static constexpr int kBatchSize = 60;
    static constexpr int kMostWorkers = 16;
    static constexpr int kAttempts = 2;
    static constexpr int kSecondAttemptWaitMs = 2000;
    static constexpr int kRateLimitWaits = 4; // per attempt
    static constexpr int kLongestRateLimitWaitMs = 60000;
    static constexpr int kFirstRateLimitWaitMs = 5000; // doubled for each further wait
    static constexpr int kFailuresBeforeGivingUp = 3; // batches in a row, across all workers
    static constexpr int kStopMs = 6000;

    struct Progress {
        int answered = 0; // files answered by the model so far
        int toSend = 0; // files to be sent; 0 without a key
        int files = 0; // audio files found
        int kept = 0; // files kept from before, already answered
        int inFlight = 0; // batches being worked on
        int batchesDone = 0; // batches answered or failed
        int batches = 0; // batches to send; 0 without a key
        double seconds = 0.0; // since the batch phase began, at the snapshot; 0 before
    };

    struct Result {
        std::vector<jorv::library::SampleTags> rows; // one per audio file, in file order
        juce::String lastError; // the last failure of a batch; set only when a batch failed
        int answered = 0;
        int sent = 0;
        int kept = 0;
        bool hadKey = false;
        int batches = 0; // started
        int failed = 0;
        int retried = 0; // answered on the second attempt
        int rateLimitWaits = 0;
        bool cancelled = false;
        bool gaveUp = false; // three failed batches in a row
        bool stopped = false; // the key was refused or the account has no credit
        int reached = 0; // files handed to workers
        double seconds = 0.0; // of the batch phase
    };

    // The batch size and the waits of a run; the defaults are the program's. Tests shorten
    // them (a run copies them when it starts).
    struct Timing {
        int batchSize = kBatchSize;
        int secondAttemptWaitMs = kSecondAttemptWaitMs;
        int firstRateLimitWaitMs = kFirstRateLimitWaitMs;
    };
    static Timing timing();
    static void setTimingForTests(const Timing& timing);

    // How long the w-th rate-limit wait (w from 0) of an attempt lasts: the service's
    // Retry-After, at most 60 s, when it gave one; else the first wait doubled w times.
    static int rateLimitWaitMs(int retryAfterMs, int w, int firstWaitMs = kFirstRateLimitWaitMs);

    using RowsCallback = std::function<void(std::vector<jorv::library::SampleTags>, Progress)>;
    using ProgressCallback = std::function<void(Progress)>;
    using DoneCallback = std::function<void(Result)>;

    AiTagger();
    ~AiTagger() override;
    AiTagger(const AiTagger&) = delete;
    AiTagger& operator=(const AiTagger&) = delete;

    // Message thread. Sets a run up with copies of what it needs (the provider, its key and
    // tagger model from `config`, the vocabulary, the store) and starts the thread. False,
    // changing nothing, while a run is going. Empty callbacks are not called.
    bool start(const juce::File& folder, const AiConfig& config, const jorv::library::UserVocab& vocab,
        const jorv::library::TagStore& store, bool resendAll, RowsCallback onNamed, RowsCallback onBatch,
        ProgressCallback onProgress, DoneCallback onDone);

    // Any thread; returns at once. Ends every wait and chat call of the run.
    void cancel();

    void run() override;

    // The words of paths (services/ai/TagPrompts.h).
    static juce::String folderWords(const juce::File& folder, const juce::File& root);
    static juce::String nameWords(const juce::File& file);
    static juce::String wordsForSample(const juce::File& file, const juce::File& root);
    // The prompts (services/ai/TagPrompts.h).
    static juce::String tagSystemPrompt(const jorv::library::UserVocab& vocab);
    static juce::String batchPrompt(const std::vector<juce::File>& files,
        const std::vector<jorv::library::SampleTags>& drafts, const juce::File& startFolder);

    // Blocking: sends the first 60 audio files of `folder` once to `model` (or the settings'
    // tagger model when it is blank) and returns the line it also logs: timing, reply size,
    // how many files were answered and how many got a genre and a style word.
    static juce::String bench(const juce::File& folder, const AiConfig& config, const juce::String& model,
        const jorv::library::UserVocab& vocab);

private:
    struct Counters;
    struct Phase;

    void batchPhase(Phase& phase, Result& result);
    void workerLoop(Phase& phase);
    // workerLoop's steps for one batch (AiTagger.cpp).
    struct BatchEnd;
    bool claimBatch(Phase& phase, int& start, int& count);
    BatchEnd sendBatch(Phase& phase, int start, int count, const juce::String& name);
    bool takeAnswers(Phase& phase, int start, int count, const juce::String& reply, const juce::String& name,
        const juce::String& batchAt, const juce::String& attemptAt);
    void noteFailure(Phase& phase, const juce::String& error);
    void accountForBatch(Phase& phase, const BatchEnd& b);
    void deliver(Result result);
    // `progress` with its seconds filled in; `lock` must be held.
    Progress snapshotLocked() const;

    juce::File folder;
    Provider provider = Provider::openai;
    juce::String key;
    juce::String model;
    jorv::library::UserVocab vocab;
    jorv::library::TagStore store;
    bool resendAll = false;
    Timing runTiming;
    RowsCallback onNamed;
    RowsCallback onBatch;
    ProgressCallback onProgress;
    DoneCallback onDone;
    CancelToken token;
    juce::WaitableEvent wake {true};
    mutable std::mutex lock;
    Progress progress;
    double startMs = 0.0;
};

} // namespace jorv::ui
