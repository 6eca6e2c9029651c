// The producer's life: construction and the stop that cancels before it joins, the start of a
// build with the library's digests, the producer thread's master call, and the chat call with
// its retry rules.
#include "services/ai/AiProducer.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/Digest.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/LibraryFolders.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/synth/FactoryPresets.h"

#include <algorithm>
#include <cctype>

namespace jorv::ui {

namespace {

// The separator goes in only once something has been written, so items {"a", "b"} give "a, b",
// while an empty first item leaves no leading separator.
std::string joinedWith(const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

// The progression moods the brief and its target name, each once, in the order first met.
std::vector<std::string> moodsOfBrief(const juce::String& brief, const library::Target& target)
{
    const std::vector<std::string>& moods = harmony::progressionMoods();
    std::vector<std::string> out;
    // Lower-cases ASCII letters only, then drops a word that is empty, not a known mood or already
    // taken, so callers may pass anything.
    const auto consider = [&](std::string word) {
        for (char& c : word)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (word.empty() || std::find(moods.begin(), moods.end(), word) == moods.end()
            || std::find(out.begin(), out.end(), word) != out.end())
            return;
        out.push_back(word);
    };
    const std::string text = brief.toStdString();
    std::string word;
    for (const char c : text) {
        // Any byte that is not an ASCII letter ends the word: "dark-happy" is tried as "dark" and
        // "happy". The target's styles and words further down are tried whole, hyphens included.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += c;
            continue;
        }
        consider(word);
        word.clear();
    }
    // A brief that ends in a letter still has its last word pending here; if it ended otherwise
    // the word is empty and is dropped.
    consider(word);
    for (const std::string& style : target.styles)
        consider(style);
    for (const std::string& w : target.words)
        consider(w);
    return out;
}

// One line per candidate of THE PROGRESSIONS.
std::string progressionsDigest(
    const std::vector<harmony::Candidate>& candidates, const std::optional<harmony::calculator::Key>& key)
{
    std::string out;
    for (const harmony::Candidate& c : candidates) {
        out += "- " + c.id + ": " + c.numerals + " (" + c.mode + ")";
        if (!c.name.empty() && c.name != c.numerals)
            out += " \"" + c.name + "\"";
        if (!c.moods.empty())
            out += " \xc2\xb7 mood " + joinedWith(c.moods, ", ");
        if (!c.genres.empty())
            out += " \xc2\xb7 " + joinedWith(c.genres, ", ");
        out += " \xc2\xb7 common " + std::to_string(c.common);
        // Numerals can be spelled as chord names only against a root, so without a key the line
        // stops at the common count.
        if (key && !c.steps.empty()) {
            out += " \xc2\xb7 in " + key->name + ":";
            for (const library::ChordStep& step : c.steps)
                out += " " + library::chordName(step, key->root);
        }
        out += "\n";
    }
    return out;
}

} // namespace

AiProducer::AiProducer()
    : juce::Thread("jorv-ai-producer")
{
}

AiProducer::~AiProducer()
{
    // Lowered first: a landing already posted by run holds this pointer and a copy of the token,
    // and must find it false once the producer is gone.
    aliveToken->store(false);
    cancel();
    signalThreadShouldExit();
    // The thread uses this object's members, so destruction cannot go on until it has ended; the
    // timeout only decides when to log, and the second wait has no limit.
    if (!waitForThreadToExit(kStopMs)) {
        diag::log("producer: the producer thread is still in a call after 8000 ms; waiting for it to end");
        waitForThreadToExit(-1);
    }
    pool.requestStop();
    if (!pool.waitForIdle(kStopMs))
        diag::log("producer: a writer call is still running after 8000 ms; waiting for it to end");
    pool.stop();
}

void AiProducer::cancel()
{
    // The flag goes up before the token, so a chat call woken by the token already finds it set
    // and returns instead of starting another attempt.
    cancelled.store(true);
    cancelToken.cancel();
}

bool AiProducer::start(const juce::String& briefText, const library::TagStore& store, const AiConfig& config,
    const library::Target& parsed, const Constraints& given, const library::UserVocab& words,
    const std::vector<std::string>& folderPaths, Callbacks given_callbacks)
{
    // The exchange tests and takes the busy flag in one step; a refused start leaves the fields of
    // the running build untouched.
    if (running.exchange(true))
        return false;
    // A build started from the last build's callbacks finds that build's thread returning
    // from run: it has posted its last call and touches nothing more, so it ends at once.
    if (isThreadRunning() && !waitForThreadToExit(kStopMs)) {
        // Every exit after the flag is taken must give it back, or later starts would all be
        // refused.
        running.store(false);
        diag::log("producer: the last build's thread has not ended; the new build was not started");
        return false;
    }
    // Reset only now that the old thread has ended. A flag or token still raised from a cancelled
    // build would make the new one stop quietly at its first call.
    callCount.store(0);
    cancelled.store(false);
    cancelToken.rearm();

    brief = briefText;
    provider = config.provider;
    // With an override the key is emptied too, so one loaded by an earlier build does not stay
    // behind.
    if (chatOverride) {
        apiKey = {};
    } else {
        config.loadKey(provider);
        apiKey = config.key(provider);
    }
    model = config.modelFor(Job::producer);
    target = parsed;
    constraints = given;
    vocab = words;
    callbacks = std::move(given_callbacks);

    libraryBlock = jorv::ui::fromUtf8(library::digest(store, vocab));
    for (int i = 0; i < 18; ++i) {
        const auto si = static_cast<std::size_t>(i);
        instrumentDigests[si] = jorv::ui::fromUtf8(library::digestFor(store, {i}, vocab));
        stylesHeld[si] = library::stylesPresent(store, i);
    }
    // Reads the brief and target members, so it has to come after they are stored above.
    folders = library::libraryFolders(store, folderPaths, 60, library::briefWords(brief.toStdString(), target));
    foldersBlock = jorv::ui::fromUtf8(library::foldersDigest(folders));
    kitBlock = jorv::ui::fromUtf8(library::kitDigest(store));
    presetBlock = jorv::ui::fromUtf8(synth::presetDigest());
    for (int p = 0; p < 8; ++p)
        padCounts[static_cast<std::size_t>(p)] = static_cast<int>(library::padCandidates(store, p).size());

    // The producer is reused, so the query starts afresh; a target without a genre, or with one
    // not in the table, leaves the default genre in place.
    query = {};
    for (int g = 0; g < library::kGenreCount; ++g)
        if (target.genre && *target.genre == library::kGenres[static_cast<std::size_t>(g)])
            query.genre = g;
    query.moods = moodsOfBrief(brief, target);
    query.count = 6;
    // Going through unsigned keeps a negative seed within 32 bits: -1 becomes 4294967295 rather
    // than being sign-extended to 64 bits.
    query.seed = static_cast<std::uint64_t>(static_cast<unsigned>(seed));
    // A root that is merely suggested does not count: unless the key is fixed, candidates are
    // drawn without one and listed as numerals only.
    const std::optional<harmony::calculator::Key> key
        = constraints.keyFixed && target.root ? library::projectKeyOf(target) : std::nullopt;
    candidates = harmony::progressionCandidates(query, key);
    progressionsBlock = jorv::ui::fromUtf8(progressionsDigest(candidates, key));

    // The loop below adds to these, so leftovers of the previous build would be counted twice.
    stock = {};
    heardLoopRows.clear();
    grooveRows.clear();
    for (const library::SampleTags& row : store.rows) {
        // The range check guards the array index. A row that fails it is left out of the stock but
        // can still join the heard loops and groove rows below.
        if (row.instrument.known() && *row.instrument.value >= 0 && *row.instrument.value < 18) {
            const int instrument = *row.instrument.value;
            const auto ii = static_cast<std::size_t>(instrument);
            // A row of unknown kind is counted under shots, yet it is not a one-shot here and so
            // cannot become playable.
            const bool loop = row.kind.known() && *row.kind.value == library::Kind::Loop;
            const bool oneShot = row.kind.known() && *row.kind.value == library::Kind::OneShot;
            if (loop)
                ++stock.loops[ii];
            else
                ++stock.shots[ii];
            // Playable needs a known root. A root taken from the audio is refused for instrument
            // 13 and for poly samples: instrument 11 heard as mono counts, heard as poly does not.
            if (oneShot && instrument >= 10 && row.root.known()) {
                const bool heardRoot = row.root.source == library::Source::Audio;
                const bool poly = row.voicing.known() && *row.voicing.value == library::Voicing::Poly;
                if (!(heardRoot && (instrument == 13 || poly)))
                    ++stock.playable[ii];
            }
        }
        if (row.kind.known() && *row.kind.value == library::Kind::Loop && row.voicing.known()
            && row.voicing.source == library::Source::Audio)
            heardLoopRows.push_back(row);
        if (library::wantsGroove(row))
            grooveRows.push_back(row);
    }
    // Counts pads with at least one candidate, not the candidates: {3, 0, 1, 0, 0, 0, 0, 2} gives
    // 3.
    stock.kitPads = static_cast<int>(std::count_if(padCounts.begin(), padCounts.end(), [](int c) { return c > 0; }));
    heardBlock = jorv::ui::fromUtf8(library::heardDigest(store));
    for (int i = 0; i < 18; ++i)
        heardLoopCounts[static_cast<std::size_t>(i)] = {library::heardLoops(store, i, library::Voicing::Poly),
            library::heardLoops(store, i, library::Voicing::Mono)};

    // THE CALCULATOR, only when the build start gave it something to measure with.
    shownPicks.clear();
    // calculatorFacts appends to shownPicks, hence the clear just before, which also applies when
    // the calculator is skipped.
    calculatorBlock
        = fit || grooveLookup || fxShapeLookup ? jorv::ui::fromUtf8(calculatorFacts(store)) : juce::String();

    // Comes last because the new thread reads the fields filled above without a lock.
    if (!startThread(juce::Thread::Priority::normal)) {
        running.store(false);
        diag::log("producer: the producer thread could not be started");
        return false;
    }
    return true;
}

void AiProducer::run()
{
    const juce::String user = masterUserPrompt();
    const juce::String system = masterSystemPrompt(vocab);
    juce::String reply;
    juce::String error;
    const bool ok = chat("producer", system, user, reply, error);
    // A cancelled build drops even a good reply and calls nobody back; it only frees the busy
    // flag.
    if (cancelled.load()) {
        running.store(false);
        return;
    }
    // Stays empty both when the call failed and when the reply could not be read, so the two share
    // the error path below.
    std::optional<Sheet> read;
    if (ok)
        read = parseMasterReply(
            reply, target, &constraints, &vocab, &stylesHeld, &folders, &padCounts, &heardLoopCounts, &brief, &stock);
    if (read) {
        sheet = std::move(*read);
        sheet.seed = seed != 0 ? seed : static_cast<int>(juce::Time::getMillisecondCounter());
        // The shared token outlives the producer, so the posted call can test it before touching
        // this. The busy flag stays up, since the build goes on in the landing.
        auto alive = aliveToken;
        juce::MessageManager::callAsync([this, alive] {
            if (alive->load())
                finishOnMessageThread();
        });
        return;
    }
    if (error.isEmpty())
        error = juce::String(providerName(provider)) + ": a reply came back in a shape this build could not read.";
    // The posted call carries its own callbacks and no pointer to the producer, so it stays valid
    // if the producer is destroyed or started again first.
    Callbacks copy = callbacks;
    running.store(false);
    juce::MessageManager::callAsync([copy = std::move(copy), error] {
        if (copy.onError)
            copy.onError(error);
        if (copy.onDone)
            copy.onDone();
    });
}

std::optional<int> AiProducer::retryWaitMs(const CallOutcome& outcome, int attempt)
{
    if (attempt >= 3 || outcome.cancelled || outcome.badKey || outcome.noCredit || outcome.tooSlow)
        return std::nullopt;
    // Without a usable delay from the service the wait is 4000 ms; otherwise it is held to
    // 2000-20000, so 500 becomes 2000 and 60000 becomes 20000.
    if (outcome.status == 429)
        return outcome.retryAfterMs <= 0 ? 4000 : std::clamp(outcome.retryAfterMs, 2000, 20000);
    // Judged by the latest failure: a 429 followed by some other error on the second attempt ends
    // the call.
    if (attempt == 2)
        return std::nullopt;
    return 700;
}

bool AiProducer::chat(const juce::String& label, const juce::String& system, const juce::String& user,
    juce::String& reply, juce::String& error)
{
    // Counts exchanges, not attempts, so a call that needed three tries adds one.
    ++callCount;
    // The override's answer is final: it gets no retries and no cancel token.
    if (chatOverride)
        return chatOverride(label, system, user, reply, error);
    // Ends through the returns inside. Three 429 replies without a delay mean waits of 4000 ms and
    // 4000 ms, then false after the third.
    for (int attempt = 1;; ++attempt) {
        CallOutcome outcome;
        if (aiChatEx(provider, apiKey, model, system, user, reply, error, outcome, &cancelToken))
            return true;
        if (cancelled.load())
            return false;
        const std::optional<int> wait = retryWaitMs(outcome, attempt);
        if (!wait)
            return false;
        // Either wait returns true when the build was cancelled meanwhile; the flag is read as
        // well, in case a replaced waiter did not notice.
        const bool stopped = retryWaiter ? retryWaiter(*wait) : cancelToken.waitFor(*wait);
        if (stopped || cancelled.load())
            return false;
    }
}

} // namespace jorv::ui
