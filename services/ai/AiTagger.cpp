/*
 * Tags the audio files of a folder on a background thread: a row is kept from the store or drafted
 * from the file's path and, if its kind is still open, from its audio, and with a key the drafted
 * rows go to a chat model in batches. start copies what the run needs into members and launches
 * run, which hands over to batchPhase when there is something to send. Worker threads there loop
 * through claimBatch, sendBatch and accountForBatch on one shared Phase, which outlives them
 * because batchPhase joins them. Counters and progress change under the lock, while rows are
 * written without it because no two batches share a row. Callbacks are posted to the message
 * thread with their own copies of the data. bench is separate: it sends a single batch on the
 * caller's thread and uses none of the run's state.
 */
#include "services/ai/AiTagger.h"

#include "app/Diagnostics.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/VocabApply.h"
#include "services/ai/KindPass.h"
#include "services/ai/TagContract.h"
#include "services/ai/TagPrompts.h"

#include <algorithm>
#include <thread>

namespace jorv::ui {

using tagging::kDot;

namespace {

juce::String tagLine(const juce::String& text)
{
    return withoutControls(text);
}

// Guards the process-wide timing below. start copies it into runTiming once, so a later change
// does not reach a run already under way.
std::mutex tagTimingLock;
AiTagger::Timing tagTimingNow;

} // namespace

// The batch phase's shared records, guarded by the tagger's lock.
struct AiTagger::Counters {
    int total = 0;
    int batchSize = kBatchSize;
    // Index into toSend of the first unclaimed row. It grows by whole batches and can pass total:
    // 45 rows in batches of 20 give 0, 20, 40, 60.
    int next = 0;
    int inFlight = 0;
    // Counts failures in the order batches are accounted for, across all workers, and goes back to
    // 0 on an answered batch.
    int failedInARow = 0;
    int started = 0;
    int ok = 0;
    int failed = 0;
    int retried = 0;
    int waits = 0;
    bool cancelled = false;
    // gaveUp is set by too many failures in a row, stopped by one refused batch. Either one makes
    // claimBatch return false from then on.
    bool gaveUp = false;
    bool stopped = false;
};

// What the workers of one run share: the counters and last failure (under the lock) and,
// read only, the file and to-send lists and the system prompt; each worker writes only the
// rows of its own batch.
struct AiTagger::Phase {
    std::vector<juce::File> files;
    // Holds indices that are valid in both files and rows, which run in parallel: rows[i] belongs
    // to files[i].
    std::vector<int> toSend;
    std::vector<jorv::library::SampleTags> rows;
    juce::String system;
    Counters counters;
    // The text of the latest failure, including rate limits that were later waited out, so it can
    // be set even when no batch failed.
    juce::String lastFailure;
    int answered = 0;
};

AiTagger::AiTagger()
    : juce::Thread("jorv-ai-tagger")
{
}

AiTagger::Timing AiTagger::timing()
{
    const std::lock_guard<std::mutex> hold(tagTimingLock);
    return tagTimingNow;
}

void AiTagger::setTimingForTests(const Timing& t)
{
    const std::lock_guard<std::mutex> hold(tagTimingLock);
    tagTimingNow = t;
    // At least 1, because run divides by the batch size to count the batches.
    tagTimingNow.batchSize = std::max(1, t.batchSize);
}

int AiTagger::rateLimitWaitMs(int retryAfterMs, int w, int firstWaitMs)
{
    // A wait named by the server wins, up to the cap. Without one the first wait doubles each
    // time: from 1000 ms, w of 0, 1, 2 gives 1000, 2000, 4000 as long as kRateLimitWaits is at
    // least 3. The clamp keeps the shift from going negative or growing past the last step.
    if (retryAfterMs > 0)
        return std::min(retryAfterMs, kLongestRateLimitWaitMs);
    return firstWaitMs << std::clamp(w, 0, kRateLimitWaits - 1);
}

AiTagger::~AiTagger()
{
    cancel();
    // Every wait ends on `wake` and every call on `token`, so the run ends within moments;
    // it is waited for, never killed, so no worker outlives the data it uses.
    if (!waitForThreadToExit(kStopMs)) {
        diag::log("analyze: waiting for the tagger's calls to end");
        waitForThreadToExit(-1);
    }
}

bool AiTagger::start(const juce::File& folderToTag, const AiConfig& config, const jorv::library::UserVocab& words,
    const jorv::library::TagStore& tags, bool sendAll, RowsCallback named, RowsCallback batch,
    ProgressCallback progressed, DoneCallback done)
{
    // A second start during a run returns false before any member is touched, since the running
    // thread reads them without a lock.
    if (isThreadRunning())
        return false;
    folder = folderToTag;
    vocab = words;
    store = tags;
    resendAll = sendAll;
    runTiming = timing();
    provider = config.provider;
    config.loadKey(provider);
    key = config.key(provider);
    model = config.modelFor(Job::tagger);
    onNamed = std::move(named);
    onBatch = std::move(batch);
    onProgress = std::move(progressed);
    onDone = std::move(done);
    // A cancel of the previous run leaves the event and the token set. Both are made ready again
    // before the thread starts, or the new run's waits and calls could end at once.
    wake.reset();
    token.rearm();
    {
        const std::lock_guard<std::mutex> hold(lock);
        progress = {};
        // Zero means the batch phase has not begun, and snapshotLocked then reports 0 seconds.
        startMs = 0.0;
    }
    return startThread(juce::Thread::Priority::normal);
}

void AiTagger::cancel()
{
    // The exit flag is raised first, so a worker released from a wait or a call by the next two
    // lines already finds it set.
    signalThreadShouldExit();
    wake.signal();
    token.cancel();
}

AiTagger::Progress AiTagger::snapshotLocked() const
{
    // The caller must hold the lock. The elapsed time is worked out afresh in the copy and the
    // stored progress stays as it is.
    Progress p = progress;
    p.seconds = startMs > 0.0 ? (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0 : 0.0;
    return p;
}

void AiTagger::deliver(Result result)
{
    // The callback and the result travel inside the message, so delivery does not depend on the
    // tagger's members or on the run's Phase.
    juce::MessageManager::callAsync([done = onDone, r = std::move(result)]() mutable {
        if (done)
            done(std::move(r));
    });
}

void AiTagger::run()
{
    Phase phase;
    Result result;

    // The audio files, in path order. A cancel ends the walk of a large tree at once.
    const auto stopping = [this] { return threadShouldExit(); };
    tagging::collectAudio(folder, phase.files, stopping);

    // Name pass: a row per file; rows the model answered before are kept unless all go again.
    for (int i = 0; i < static_cast<int>(phase.files.size()); ++i) {
        const std::string path = phase.files[static_cast<std::size_t>(i)].getFullPathName().toStdString();
        const auto* stored = store.find(path);
        // A stored row is kept as it is only if it has answered the current question and no resend
        // was asked for. Both paths of this loop push exactly one row, which keeps rows in step
        // with files.
        if (stored != nullptr && !resendAll && jorv::library::askedCurrentQuestion(*stored)) {
            phase.rows.push_back(*stored);
            ++result.kept;
            continue;
        }
        auto row = jorv::library::analyzePath(path);
        jorv::library::applyUserVocab(row, vocab);
        // The stored fields are adopted after the fresh parse and the user's vocabulary, so that
        // these two cannot overwrite them.
        if (stored != nullptr) {
            jorv::library::adoptUserFields(row, *stored);
            jorv::library::adoptHeardFields(row, *stored);
        }
        phase.rows.push_back(std::move(row));
        phase.toSend.push_back(i);
    }

    // Kind hints from the audio for the rows to send.
    int asked = 0;
    int settled = 0;
    for (const int i : phase.toSend) {
        if (threadShouldExit())
            break;
        auto& row = phase.rows[static_cast<std::size_t>(i)];
        // A kind already known from the name or the stored row needs no look at the audio. This
        // pass has to come before the batches, because sendBatch copies its drafts from these
        // rows.
        if (row.kind.known())
            continue;
        hintKindFromFile(phase.files[static_cast<std::size_t>(i)], row, stopping);
        ++asked;
        if (row.kind.known())
            ++settled;
    }

    const bool hasKey = key.trim().isNotEmpty();
    const int toSend = static_cast<int>(phase.toSend.size());
    {
        const std::lock_guard<std::mutex> hold(lock);
        progress.files = static_cast<int>(phase.files.size());
        progress.toSend = hasKey ? toSend : 0;
        progress.kept = result.kept;
        // Rounds up so that a short last batch counts: 45 rows in batches of 20 give (45 + 19) /
        // 20 = 3. Without a key nothing is sent and both figures are 0.
        progress.batches = hasKey ? (toSend + runTiming.batchSize - 1) / runTiming.batchSize : 0;
    }
    if (onNamed) {
        Progress snapshot;
        {
            const std::lock_guard<std::mutex> hold(lock);
            snapshot = snapshotLocked();
        }
        // The rows are copied, not moved, because the batch phase goes on working on phase.rows.
        juce::MessageManager::callAsync(
            [named = onNamed, rows = phase.rows, snapshot]() mutable { named(std::move(rows), snapshot); });
    }

    juce::String line = "analyze: " + juce::String(static_cast<int>(phase.files.size())) + " files under "
        + folder.getFileName() + kDot + "name parser done" + kDot + "audio asked for " + juce::String(asked)
        + ", settled " + juce::String(settled) + kDot + "key: " + (hasKey ? "yes" : "no") + kDot + "model: " + model
        + kDot + juce::String(toSend) + " to send, " + juce::String(result.kept) + " already answered";
    if (resendAll)
        line += kDot + "resend all";
    diag::log(tagLine(line));

    // batchPhase moves the rows into the result and delivers it, so run must return here or onDone
    // would be called twice.
    if (hasKey && toSend > 0) {
        batchPhase(phase, result);
        return;
    }
    result.hadKey = hasKey;
    result.rows = std::move(phase.rows);
    deliver(std::move(result));
}

void AiTagger::batchPhase(Phase& phase, Result& result)
{
    result.hadKey = true;
    result.sent = static_cast<int>(phase.toSend.size());
    phase.system = tagSystemPrompt(vocab);
    // The counters are filled in before the first worker exists. total then stays fixed, while
    // next moves towards it.
    phase.counters.total = std::max(0, static_cast<int>(phase.toSend.size()));
    {
        const std::lock_guard<std::mutex> hold(lock);
        startMs = juce::Time::getMillisecondCounterHiRes();
    }

    const int size = runTiming.batchSize;
    phase.counters.batchSize = size;
    // No more workers than batches: 45 rows in batches of 20 need at most 3. run calls this only
    // with rows to send, so there is at least one.
    const int workers = std::min((phase.counters.total + size - 1) / size, kMostWorkers);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([this, &phase] { workerLoop(phase); });
    // The workers hold a reference to phase, which lives on run's stack, so they must all have
    // ended before this method returns.
    for (auto& t : threads)
        t.join();

    const Counters& c = phase.counters; // every worker has joined: no lock needed for these
    result.batches = c.started;
    result.failed = c.failed;
    result.retried = c.retried;
    result.rateLimitWaits = c.waits;
    result.gaveUp = c.gaveUp;
    result.stopped = c.stopped;
    result.cancelled = c.cancelled || threadShouldExit();
    // next can overshoot, so it is cut back to total: 60 becomes 45. The figure counts rows in
    // claimed batches, whether or not they were answered.
    result.reached = std::min(c.next, c.total);
    result.answered = phase.answered;
    {
        const std::lock_guard<std::mutex> hold(lock);
        result.seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
        // The last failure is reported only if a batch really failed, since a rate limit that was
        // waited out leaves its text there too.
        if (result.failed > 0)
            result.lastError = phase.lastFailure;
    }

    juce::String line = "analyze: done" + kDot + juce::String(static_cast<int>(phase.rows.size())) + " tagged, "
        + juce::String(result.answered) + " answered by the model of " + juce::String(result.sent) + " sent, "
        + juce::String(result.kept) + " kept from before" + kDot + juce::String(result.batches) + " batches, "
        + juce::String(result.failed) + " failed, " + juce::String(result.retried) + " retried, "
        + juce::String(result.rateLimitWaits) + " rate-limit waits" + kDot + diag::fixed(result.seconds, 1) + " s";
    if (result.cancelled)
        line += kDot + "cancelled";
    if (result.gaveUp)
        line += kDot + "gave up";
    if (result.reached < result.sent)
        line += kDot + "stopped at " + juce::String(result.reached);
    if (result.lastError.isNotEmpty())
        line += kDot + "last error: " + result.lastError.substring(0, 300);
    diag::log(tagLine(line));

    result.rows = std::move(phase.rows);
    deliver(std::move(result));
}

// How a batch ended: answered, failed (every attempt, or refused for good) or cancelled; the
// rate-limit waits it took and the attempt that was answered.
struct AiTagger::BatchEnd {
    enum class End { answered, failed, cancelled };
    // Starts as failed because sendBatch's attempt loop runs on while it holds that value; a
    // failed attempt simply leaves it unchanged.
    End end = End::failed;
    bool refused = false; // a bad key or no credit: the run stops
    int waits = 0;
    // Counted from 1, and 0 while no attempt has been answered.
    int attemptAnswered = 0;
};

// The next batch of the run, counted as started and in flight: its first index into toSend and
// its size. False when the run is over (cancelled, given up, stopped or every batch claimed).
bool AiTagger::claimBatch(Phase& phase, int& start, int& count)
{
    Counters& c = phase.counters;
    Progress snapshot;
    {
        // The check and the claim share one hold of the lock, so two workers cannot take the same
        // rows.
        const std::lock_guard<std::mutex> hold(lock);
        if (c.cancelled || c.gaveUp || c.stopped || c.next >= c.total)
            return false;
        start = c.next;
        // The last batch takes what is left: with 45 rows and a start of 40 it holds 5.
        count = std::min(c.total - start, c.batchSize);
        c.next += c.batchSize;
        c.started += 1;
        c.inFlight += 1;
        progress.inFlight = c.inFlight;
        snapshot = snapshotLocked();
    }
    // The message is posted after the lock is released, with the snapshot taken under it, so the
    // figures belong to this claim.
    if (onProgress)
        juce::MessageManager::callAsync([cb = onProgress, snapshot] { cb(snapshot); });
    return true;
}

void AiTagger::noteFailure(Phase& phase, const juce::String& error)
{
    const std::lock_guard<std::mutex> hold(lock);
    phase.lastFailure = error;
}

// A reply's answers onto the batch's rows, the rows marked as asked and handed on. False when
// the reply answered nothing at all: a failed attempt.
bool AiTagger::takeAnswers(Phase& phase, int start, int count, const juce::String& reply, const juce::String& name,
    const juce::String& batchAt, const juce::String& attemptAt)
{
    const auto answers = contract::parseReply(reply.toStdString(), count, vocab);
    // Turns a position in the batch into a row index by way of toSend: with start 20, position 3
    // is the row named by toSend[23].
    const auto rowOf
        = [&](int k) { return static_cast<std::size_t>(phase.toSend[static_cast<std::size_t>(start + k)]); };
    int answered = 0;
    int corrections = 0;
    for (int k = 0; k < count; ++k) {
        const auto& answer = answers[static_cast<std::size_t>(k)];
        // A row without an answer keeps its draft and adds nothing to the count.
        if (contract::isEmptyAnswer(answer))
            continue;
        // No lock is needed here: claimed ranges do not overlap and toSend names each row once, so
        // no other worker touches this row.
        jorv::library::applyAi(phase.rows[rowOf(k)], answer);
        ++answered;
        corrections += contract::draftCorrections(answer);
    }
    // Returning before any row is marked or handed on lets sendBatch make another attempt with the
    // rows unchanged.
    if (answered == 0) {
        noteFailure(phase,
            name + " answered " + model + " with nothing at all for " + juce::String(count)
                + juce::String::fromUTF8(" samples \xe2\x80\x94 every file came back empty. The samples "
                                         "keep their name-parsed tags; try a smaller batch or a different "
                                         "model."));
        diag::log(tagLine(attemptAt + juce::String::fromUTF8(" \xe2\x80\x94 the model said nothing for all ")
            + juce::String(count) + ": " + reply.substring(0, 200)));
        return false;
    }
    // Mark the rows as asked the current question: all of them when at least half the batch
    // was answered, else only the answered ones.
    const bool all = 2 * answered >= count;
    std::vector<jorv::library::SampleTags> copies;
    for (int k = 0; k < count; ++k) {
        // In a batch of 20, 10 answers mark all 20 rows as asked, while 9 mark just those 9. The
        // copy is taken after the mark, and unanswered rows are handed on too.
        auto& row = phase.rows[rowOf(k)];
        if (all || !contract::isEmptyAnswer(answers[static_cast<std::size_t>(k)]))
            row.asked = 2;
        copies.push_back(row);
    }
    Progress after;
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Two tallies grow together: this one feeds the final result, the one in progress feeds
        // the live snapshots.
        phase.answered += answered;
        progress.answered += answered;
        after = snapshotLocked();
    }
    diag::log(batchAt + " answered " + juce::String(answered) + " of " + juce::String(count) + ", corrected "
        + juce::String(corrections) + " draft fields");
    if (onBatch)
        juce::MessageManager::callAsync(
            [cb = onBatch, rows = std::move(copies), after]() mutable { cb(std::move(rows), after); });
    return true;
}

// The batch's prompt sent until it is answered: up to kAttempts attempts, each waiting out up
// to kRateLimitWaits rate limits; a bad key or no credit ends it at once.
AiTagger::BatchEnd AiTagger::sendBatch(Phase& phase, int start, int count, const juce::String& name)
{
    std::vector<juce::File> files;
    std::vector<jorv::library::SampleTags> drafts;
    // Files and drafts are copied once, before the attempts, so a later attempt sends the same
    // prompt as the first.
    for (int k = 0; k < count; ++k) {
        const auto index = static_cast<std::size_t>(phase.toSend[static_cast<std::size_t>(start + k)]);
        files.push_back(phase.files[index]);
        drafts.push_back(phase.rows[index]);
    }
    const juce::String user = batchPrompt(files, drafts, folder);

    using End = BatchEnd::End;
    BatchEnd b;
    const juce::String batchAt = "analyze: batch at " + juce::String(start);
    for (int attempt = 1; attempt <= kAttempts && b.end == End::failed && !b.refused; ++attempt) {
        // The wait falls between attempts only, and a cancel cuts it short through wake.
        if (attempt > 1)
            wake.wait(runTiming.secondAttemptWaitMs);
        const juce::String attemptAt = batchAt + " attempt " + juce::String(attempt);
        // Each attempt has its own allowance of rate-limit waits, while b.waits adds them up over
        // the batch. With 2 attempts and 3 waits, a batch could make up to 2 x 4 = 8 calls.
        int w = 0;
        for (;;) {
            // Checked ahead of every call, also after a wait, so a wait ended by a cancel does not
            // lead to another request.
            if (threadShouldExit()) {
                b.end = End::cancelled;
                break;
            }
            juce::String reply, error;
            CallOutcome outcome;
            if (aiChatEx(provider, key, model, phase.system, user, reply, error, outcome, &token)) {
                if (!takeAnswers(phase, start, count, reply, name, batchAt, attemptAt))
                    break; // a failed attempt
                b.attemptAnswered = attempt;
                b.end = End::answered;
                break;
            }
            if (outcome.cancelled)
                break; // a failed attempt; the next one's first step sees the exit flag
            // Another attempt would meet the same refusal, so refused ends the attempt loop, and
            // accountForBatch turns it into a stop for the run.
            if (outcome.badKey || outcome.noCredit) {
                noteFailure(phase, error);
                diag::log(
                    tagLine(attemptAt + juce::String::fromUTF8(" failed \xe2\x80\x94 ") + error.substring(0, 300)));
                b.refused = true;
                break;
            }
            // A rate limit repeats the call within the same attempt instead of using one up.
            if (outcome.status == 429) {
                noteFailure(phase, error);
                juce::String said = batchAt + " rate-limited";
                if (outcome.retryAfterMs > 0)
                    said += ", retry after " + juce::String(outcome.retryAfterMs) + " ms";
                diag::log(said);
                // Tested before waiting: with an allowance of 3, the fourth 429 of an attempt
                // fails it without a further wait.
                if (w >= kRateLimitWaits)
                    break; // a failed attempt
                wake.wait(rateLimitWaitMs(outcome.retryAfterMs, w, runTiming.firstRateLimitWaitMs));
                ++w;
                ++b.waits;
                continue;
            }
            noteFailure(phase, error);
            diag::log(tagLine(attemptAt + juce::String::fromUTF8(" failed \xe2\x80\x94 ") + error.substring(0, 300)));
            break; // a failed attempt
        }
    }
    return b;
}

// The batch's end into the run's counters: a cancel, an answer (a retried one counted), or a
// failure, which stops the run when refused and gives up after too many in a row.
void AiTagger::accountForBatch(Phase& phase, const BatchEnd& b)
{
    using End = BatchEnd::End;
    Counters& c = phase.counters;
    Progress snapshot;
    {
        const std::lock_guard<std::mutex> hold(lock);
        c.inFlight -= 1;
        c.waits += b.waits;
        // A cancelled batch counts as neither answered nor failed, so batchesDone leaves it out.
        if (b.end == End::cancelled) {
            c.cancelled = true;
        } else if (b.end == End::answered) {
            c.ok += 1;
            if (b.attemptAnswered == 2)
                c.retried += 1;
            c.failedInARow = 0;
        } else {
            c.failed += 1;
            // The flags set here are read when a batch is claimed, so other workers still finish
            // the batch they hold.
            if (b.refused)
                c.stopped = true;
            // The test runs before the increment: with a limit of 3, the third failure in a row
            // finds 2 here and gives up.
            if (c.failedInARow >= kFailuresBeforeGivingUp - 1)
                c.gaveUp = true;
            c.failedInARow += 1;
        }
        progress.inFlight = c.inFlight;
        progress.batchesDone = c.ok + c.failed;
        snapshot = snapshotLocked();
    }
    if (onProgress)
        juce::MessageManager::callAsync([cb = onProgress, snapshot] { cb(snapshot); });
}

void AiTagger::workerLoop(Phase& phase)
{
    const juce::String name = providerName(provider);
    int start = 0;
    int count = 0;
    // Each claim that succeeds is matched by one accountForBatch call, which keeps inFlight right.
    // The worker ends at the first claim that returns false.
    while (claimBatch(phase, start, count))
        accountForBatch(phase, sendBatch(phase, start, count, name));
}

juce::String AiTagger::folderWords(const juce::File& f, const juce::File& root)
{
    return tagging::folderWords(f, root);
}
juce::String AiTagger::nameWords(const juce::File& file)
{
    return tagging::nameWords(file);
}
juce::String AiTagger::wordsForSample(const juce::File& file, const juce::File& root)
{
    return tagging::wordsForSample(file, root);
}
juce::String AiTagger::tagSystemPrompt(const jorv::library::UserVocab& words)
{
    return tagging::systemPrompt(words);
}
juce::String AiTagger::batchPrompt(const std::vector<juce::File>& files,
    const std::vector<jorv::library::SampleTags>& drafts, const juce::File& startFolder)
{
    return tagging::batchPrompt(files, drafts, startFolder);
}

juce::String AiTagger::bench(const juce::File& benchFolder, const AiConfig& config, const juce::String& benchModel,
    const jorv::library::UserVocab& words)
{
    std::vector<juce::File> files;
    tagging::collectAudio(benchFolder, files);
    // Cut to one batch's worth, so the bench makes a single call however large the folder is.
    if (files.size() > static_cast<std::size_t>(kBatchSize))
        files.resize(static_cast<std::size_t>(kBatchSize));
    std::vector<jorv::library::SampleTags> rows;
    for (const auto& file : files) {
        auto row = jorv::library::analyzePath(file.getFullPathName().toStdString());
        jorv::library::applyUserVocab(row, words);
        if (!row.kind.known())
            hintKindFromFile(file, row);
        rows.push_back(std::move(row));
    }
    const Provider p = config.provider;
    // A blank model name falls back to the one configured for the tagger.
    const juce::String m = benchModel.trim().isNotEmpty() ? benchModel.trim() : config.modelFor(Job::tagger);
    const int n = static_cast<int>(files.size());
    const juce::String head = "bench " + juce::String(providerName(p)) + " " + m + ": " + juce::String(n)
        + " files under " + benchFolder.getFileName();
    juce::String line;
    // An empty folder ends here, before a key is loaded or a call is made.
    if (n == 0) {
        line = head + kDot + "no audio files";
    } else {
        const juce::String system = tagSystemPrompt(words);
        const juce::String user = batchPrompt(files, rows, benchFolder);
        config.loadKey(p);
        juce::String reply, error;
        CallOutcome outcome;
        // There is no cancel token, no retry and no rate-limit wait: the caller blocks until this
        // one call has ended.
        if (aiChatEx(p, config.key(p), m, system, user, reply, error, outcome, nullptr)) {
            const auto answers = contract::parseReply(reply.toStdString(), n, words);
            int answered = 0, genreOn = 0, styleOn = 0, corrections = 0;
            for (int k = 0; k < n; ++k) {
                const auto& answer = answers[static_cast<std::size_t>(k)];
                if (contract::isEmptyAnswer(answer))
                    continue;
                auto copy = rows[static_cast<std::size_t>(k)];
                jorv::library::applyAi(copy, answer);
                ++answered;
                // Genre and style are counted on the row after the answer is applied, so a value
                // the draft already held can count as well. Unanswered rows are left out.
                if (copy.genre.known())
                    ++genreOn;
                if (!copy.styleTags().empty())
                    ++styleOn;
                corrections += contract::draftCorrections(answer);
            }
            line = head + kDot + diag::fixed(outcome.elapsedMs / 1000.0, 1) + " s" + kDot
                + juce::String(outcome.replyChars) + " reply chars (prompt " + juce::String(user.length())
                + " + system " + juce::String(system.length()) + ")" + kDot + "answered " + juce::String(answered)
                + " of " + juce::String(n) + kDot + "genre on " + juce::String(genreOn) + kDot + "style on "
                + juce::String(styleOn) + kDot + "corrected " + juce::String(corrections) + " draft fields";
        } else {
            // Just the first line of the error is used, to keep the report on one line.
            line = head + kDot + "failed after " + diag::fixed(outcome.elapsedMs / 1000.0, 1)
                + " s: " + error.upToFirstOccurrenceOf("\n", false, false);
        }
    }
    line = tagLine(line);
    diag::log(line);
    return line;
}

} // namespace jorv::ui
