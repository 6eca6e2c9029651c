/*
 * Prepares an AI producer run whose chat calls are answered by a local fake model, and writes each
 * exchange and parsed result to a report. The start step fixes the target, fake model, repeat
 * list, fit context and lookups before it launches the producer, because the producer's threads
 * may call back from then on. Worker threads then enter the chat override, where they take turns,
 * while results come back through callbacks that write their own blocks. The sheet callback has to
 * run before the section and transition callbacks, which look up slots and section names in the
 * stored sheet. Shared state is the report, guarded by a lock, and the producer's cancel flag,
 * which ends the waits.
 */
#include "automation/dryrun/AiDryRun.h"

#include "app/Diagnostics.h"
#include "app/JobPool.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"
#include "jorv/groove/FxDocument.h"
#include "jorv/groove/FxShape.h"
#include "jorv/groove/GrooveAnalysis.h"
#include "jorv/groove/GrooveDocument.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/LibraryFolders.h"
#include "jorv/library/SongForm.h"
#include "services/ai/AiConfig.h"
#include "services/ai/MasterListen.h"
#include "services/project/SampleLoad.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace jorv::ui {

namespace {

// Only presence counts, not the value: a switch set to "0" is still on.
bool envSet(const char* name)
{
    return std::getenv(name) != nullptr;
}

// The separator of facts on one line: a blank, a middle dot and a blank.
const juce::String kDot = juce::String::fromUTF8(" \xc2\xb7 ");

// The leading decimal integer of a text (blanks before it skipped); 0 when there is none.
long long leadingInteger(const juce::String& text)
{
    // Parsing stops at the first character that is not a digit, so " 12abc" gives 12 and "abc"
    // gives 0. A single sign is accepted.
    const std::string s = text.toStdString();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    long long value = 0;
    // The cap is applied after each digit, so a long run of digits stays at 1000000 and the
    // multiplication cannot overflow.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = std::min(value * 10 + (s[i] - '0'), 1000000LL);
    return negative ? -value : value;
}

// The "YOUR FOLDERS" line: the folders listed of all found, the roots fed, and the packs the
// brief's words name.
juce::String folderLine(const TagLibrary& tags, const juce::String& brief, const library::Target& target)
{
    // The same listing is made twice, once capped at 60 folders and once without a cap, so the
    // line can say how many were left out. Both get the brief's words, which makes the two counts
    // of named packs comparable.
    const std::vector<std::string> roots = tags.folderPaths();
    const std::vector<std::string> words = library::briefWords(brief.toStdString(), target);
    const auto shown = library::libraryFolders(tags.store, roots, 60, words);
    const auto all = library::libraryFolders(tags.store, roots, INT_MAX, words);
    const auto named = [](const std::vector<library::Folder>& list) {
        // A folder counts as named when it shares at least one word with the brief.
        return static_cast<juce::int64>(
            std::count_if(list.begin(), list.end(), [](const library::Folder& f) { return f.shared > 0; }));
    };
    juce::StringArray joinedWords;
    for (const std::string& w : words)
        joinedWords.add(jorv::ui::fromUtf8(w));
    const auto count = [](std::size_t n) { return juce::String(static_cast<juce::int64>(n)); };
    // Both sizes are cast to signed before the subtraction, since an unsigned difference would
    // wrap to a huge number if there were more roots than listed folders.
    return "YOUR FOLDERS: " + count(shown.size()) + " shown of " + count(all.size()) + " (" + count(roots.size())
        + (roots.size() == 1 ? " root fed, " : " roots fed, ")
        + juce::String(static_cast<juce::int64>(all.size()) - static_cast<juce::int64>(roots.size()))
        + " packs one level down)" + kDot + "at most 60 lines" + kDot + "brief words ["
        + joinedWords.joinIntoString(" ") + "] name " + juce::String(named(all)) + " packs, "
        + juce::String(named(shown)) + " of them listed first\n";
}

} // namespace

// The turn keeper reads the producer's job count and cancel flag through these lambdas and its
// thread count at once. This relies on the producer being declared before it in the class, so that
// it is already constructed here.
AiDryRun::AiDryRun()
    : turns([this] { return producer.pool.jobCount(); }, producer.pool.threadCount(),
        [this] { return producer.cancelled.load(); })
{
}

AiDryRun::~AiDryRun()
{
    // A run cut short (the application quit early): end the producer's calls before the fake
    // model and the report go; the producer's own destructor waits for its threads.
    producer.cancel();
    // Members are destroyed in reverse order of declaration, so the turn keeper and the fake model
    // go before the producer, while a worker could still be inside the chat override. The loop
    // gives such workers up to kStopMs to leave, checking about every 5 ms, and goes on as soon as
    // no job is left.
    for (int waited = 0; waited < AiProducer::kStopMs && producer.pool.jobCount() > 0; waited += 5)
        juce::Thread::sleep(5);
}

// Turns the two texts into a song request. A null or empty first text leaves the constraints at
// their defaults, and the energies are then ignored too.
AiProducer::Constraints AiDryRun::constraintsFrom(const char* createSong, const char* songEnergy)
{
    AiProducer::Constraints constraints;
    const juce::String asked = createSong == nullptr ? juce::String() : fromUtf8(createSong);
    // The value "1" keeps the default section types. Any other text is a comma-separated list that
    // replaces them: all types are cleared first, then each recognised word switches its type on,
    // and unknown words are skipped.
    if (asked.isNotEmpty() && asked != "1") {
        constraints.songAsk.types.fill(false);
        for (const juce::String& piece : juce::StringArray::fromTokens(asked, ",", ""))
            if (const auto type = library::sectionTypeFromWord(piece.trim().toStdString()))
                constraints.songAsk.types[static_cast<std::size_t>(*type)] = true;
    }
    if (asked.isNotEmpty() && songEnergy != nullptr) {
        const juce::StringArray pieces = juce::StringArray::fromTokens(fromUtf8(songEnergy), ",", "");
        int next = 0;
        // Energies are handed out in the order of the type array, not in the order the words were
        // written. With types 1 and 3 on and "4,9" given, type 1 gets 4 and type 3 gets 9 clamped
        // to 5. Types left over once the pieces run out keep their default, and extra pieces are
        // ignored.
        for (std::size_t t = 0; t < constraints.songAsk.types.size(); ++t)
            if (constraints.songAsk.types[t] && next < pieces.size())
                constraints.songAsk.energy[t]
                    = static_cast<std::int32_t>(std::clamp<long long>(leadingInteger(pieces[next++]), 0, 5));
    }
    return constraints;
}

void AiDryRun::emit(const juce::String& text)
{
    // The lock covers the whole write, since worker threads and the message thread both report
    // here.
    const juce::ScopedLock lock(reportLock);
    if (toStdout) {
        std::fputs(text.toRawUTF8(), stdout);
        std::fflush(stdout);
        return;
    }
    // The file is opened anew for each block, and JUCE places the stream at the end of an existing
    // file, so blocks append. If it cannot be opened, the block is dropped and the run goes on.
    juce::FileOutputStream out(reportFile, 16384);
    if (!out.openedOk())
        return;
    const std::string crlf = settings::crlfBytes(text);
    out.write(crlf.data(), crlf.size());
    out.flush();
}

void AiDryRun::start(const juce::String& briefText, const juce::String& reportPath, std::function<void()> done)
{
    // Where the report goes.
    toStdout = reportPath == "1";
    if (!toStdout) {
        reportFile = juce::File::getCurrentWorkingDirectory().getChildFile(reportPath);
        reportFile.getParentDirectory().createDirectory();
        // Emptied once here because later writes only append; otherwise a new report would follow
        // the previous one.
        reportFile.replaceWithData("", 0);
    }

    // The library, the brief and its target.
    library.load();
    brief = briefText;
    target = library::parseTarget(brief.toStdString(), library.vocab);
    // Gaps in the brief are filled with fixed values before the target is used, so the fake model,
    // the folder line, the fit context and the producer all work from the same complete target. A
    // brief that names only a tempo of 128 becomes F minor at 128.
    if (!target.root)
        target.root = "F";
    if (!target.scale)
        target.scale = "minor";
    if (!target.bpm)
        target.bpm = 120;

    // The header.
    emit(jorv::ui::fromUtf8("JORV_AI_DRY \xe2\x80\x94 the AI producer v2 against a fake model. Brief: \"") + brief
        + "\". Library: " + juce::String(static_cast<juce::int64>(library.store.rows.size()))
        + " rows. No network call is made.\n");

    // The song request.
    const AiProducer::Constraints constraints
        = constraintsFrom(std::getenv("JORV_CREATE_SONG"), std::getenv("JORV_SONG_ENERGY"));
    songAsk = constraints.song ? constraints.songAsk : library::SongAsk {};

    // The fake model, the chat override and the callbacks. The override is in place
    // before the producer starts, so the producer reads no key and the keyring is never asked.
    model = std::make_unique<FakeModel>(brief, target, songAsk);
    producer.chatOverride
        = [this](const juce::String& label, const juce::String& system, const juce::String& user, juce::String& reply,
              juce::String& error) { return chat(label, system, user, reply, error); };
    // The callback is shared because the callbacks object is moved into the producer below, while
    // this method still needs it if the start is refused.
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    AiProducer::Callbacks callbacks;
    callbacks.onSheet = [this](const AiProducer::Sheet& s) { onSheet(s); };
    callbacks.onSection = [this](const AiProducer::SectionResult& r) { onSection(r); };
    callbacks.onSong = [this](const AiProducer::SongResult& r) { onSong(r); };
    callbacks.onFills = [this](const AiProducer::FillsResult& r) { onFills(r); };
    callbacks.onTrans = [this](const AiProducer::TransResult& r) { onTrans(r); };
    callbacks.onError = [this](juce::String message) { onError(message); };
    callbacks.onDone = [this, finished] { onDone(*finished); };

    // The AI settings (read from "ai.json" only) and the avoid-repeats line.
    const AiConfig config;
    crateSeed = 20260916;
    // Points into the library member, so it stays valid as long as this object does. Null means
    // repeats are not avoided.
    avoidRing = config.avoid_repeats ? &library.recent : nullptr;
    emit(juce::String("avoid repeating samples: ") + (config.avoid_repeats ? "ON" : "off") + kDot + "the ring holds "
        + juce::String(static_cast<juce::int64>(library.recent.paths.size())) + " paths" + kDot + "crate seed "
        + juce::String(static_cast<juce::int64>(crateSeed)) + "\n");

    emit(folderLine(library, brief, target));

    // The FIT context, with the kept loop when asked for.
    library::FitContext fit;
    fit.mapOf = [this](const std::string& path) { return sampleMaps.find(path); };
    // Adds at most one loop for the producer to fit against: the first row in library order that
    // passes every test. Without a project key for the target, nothing is added.
    if (envSet("JORV_AI_KEEP_LOOP"))
        if (const auto key = library::projectKeyOf(target)) {
            fit.key = *key;
            for (const library::SampleTags& row : library.store.rows) {
                const bool loop = row.kind.known() && *row.kind.value == library::Kind::Loop;
                // The voicing has to come from listening to the audio; a poly tag from another
                // source is not enough.
                const bool heardPoly = row.voicing.known() && *row.voicing.value == library::Voicing::Poly
                    && row.voicing.source == library::Source::Audio;
                const bool chordy
                    = row.instrument.known() && (*row.instrument.value == 12 || *row.instrument.value == 13);
                if (!loop || !heardPoly || !chordy)
                    continue;
                const auto map = sampleMaps.find(row.path);
                // A row whose map is absent or cannot be used by the calculator is passed over,
                // and the search moves on to the next candidate.
                if (map == nullptr || !harmony::calculator::calculable(*map))
                    continue;
                fit.against.push_back({map, 2.0, map->name});
                emit("JORV_AI_KEEP_LOOP: FIT against " + juce::File(jorv::ui::fromUtf8(row.path)).getFileName() + " in "
                    + jorv::ui::fromUtf8(key->name) + "\n");
                break;
            }
        }
    producer.fit = fit;

    // The measuring lookups and, when asked, the measuring pass.
    producer.grooveLookup = [this](const std::string& path) { return grooveMaps.find(path); };
    producer.fxShapeLookup = [this](const std::string& path) { return fxMaps.find(path); };
    // The pass runs to its end on this thread before the producer starts, so the lookups set above
    // can find the files it writes.
    if (envSet("JORV_GROOVE_MEASURE"))
        measure();

    // The producer's settings, and the start.
    producer.seed = static_cast<int>(crateSeed);
    // Cleared first, so that with the setting off the producer has no recent samples to avoid.
    producer.recent.reset();
    if (avoidRing != nullptr)
        producer.recent = *avoidRing;
    if (!producer.start(brief, library.store, config, target, constraints, library.vocab, library.folderPaths(),
            std::move(callbacks))) {
        emit("could not start\n");
        diag::log("dry run: the producer could not start");
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->setApplicationReturnValue(1);
        // After a refused start the done callback is called from here, so that the owner is still
        // told that the run is over.
        if (*finished)
            (*finished)();
    }
}

// Walks the library once and writes the FX shapes and grooves that are not yet on disk, each under
// a key made from the sample file. A row can want both, so the two parts are independent. A second
// run over unchanged files mostly finds its results cached.
void AiDryRun::measure()
{
    const double began = juce::Time::getMillisecondCounterHiRes();
    int shaped = 0;
    int measured = 0;
    int onDisk = 0;
    int unreadable = 0;
    for (const library::SampleTags& row : library.store.rows) {
        const juce::File file(jorv::ui::fromUtf8(row.path));
        if (fx::wantsFxShape(row)) {
            const std::string key = MasterListen::cacheKey(file);
            // A file without a key, already cached or impossible to load is passed over here
            // without being counted; the unreadable total covers groove rows only.
            if (!key.empty() && !FxMaps::cached(key))
                if (const auto sample = loadSample(file)) {
                    const fx::FxShape shape = fx::analyzeFx(*sample, fx::FxInput {0.0, 1.0}, nullptr);
                    const juce::File out = FxMaps::fileFor(key);
                    out.getParentDirectory().createDirectory();
                    const std::string text = fx::encodeFx(shape);
                    out.replaceWithData(text.data(), text.size());
                    ++shaped;
                }
        }
        if (library::wantsGroove(row)) {
            const std::string key = MasterListen::cacheKey(file);
            if (key.empty()) {
                ++unreadable;
                continue;
            }
            if (GrooveMaps::cached(key)) {
                ++onDisk;
                continue;
            }
            const auto sample = loadSample(file);
            if (sample == nullptr) {
                ++unreadable;
                continue;
            }
            groove::GrooveInput input;
            // The analysis receives a stated tempo only when the row has one; otherwise the input
            // keeps its default.
            if (row.bpm.known())
                input.statedBpm = static_cast<double>(*row.bpm.value);
            const groove::Groove measuredGroove = groove::analyzeGroove(*sample, input, nullptr);
            const juce::File out = GrooveMaps::fileFor(key);
            out.getParentDirectory().createDirectory();
            const std::string text = groove::encodeGroove(measuredGroove);
            out.replaceWithData(text.data(), text.size());
            const auto heard = library::heardTempo(row, measuredGroove);
            // Reported only when listening changes something: a row tagged 140 but heard at 70
            // prints "140 -> 70", an untagged one prints "- -> 70", and a matching tag prints
            // nothing. The row itself is left as it is.
            if (heard && (!row.bpm.known() || *row.bpm.value != *heard))
                emit("tempo: " + file.getFileName() + " "
                    + (row.bpm.known() ? juce::String(*row.bpm.value) : juce::String("-")) + " -> "
                    + juce::String(*heard) + " heard (" + jorv::ui::fromUtf8(measuredGroove.bpmFrom) + ")\n");
            ++measured;
        }
    }
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - began) / 1000.0;
    emit("JORV_GROOVE_MEASURE: " + juce::String(shaped) + " FX shaped; " + juce::String(measured)
        + " grooves measured, " + juce::String(onDisk) + " already on disk, " + juce::String(unreadable)
        + " unreadable, in " + juce::String(seconds, 1) + " s\n");
}

// ---- The chat override and the callbacks ----

bool AiDryRun::chat(const juce::String& label, const juce::String& system, const juce::String& user,
    juce::String& reply, juce::String& error)
{
    // Calls of the writer pool take their turns; the executive producer's call runs alone.
    const bool pooled = jorv::JobPool::current() != nullptr;
    // Waits until a message posted now has run on the message thread: the jobs of a stage
    // that the message thread queues are then all queued, and the callback of every result
    // posted before has written its block.
    const auto messagesSettled = [this] {
        // The event is shared with the posted message because a cancelled caller may return before
        // the message runs, and the message must still have a live event to signal.
        auto reached = std::make_shared<juce::WaitableEvent>();
        juce::MessageManager::callAsync([reached] { reached->signal(); });
        // Wakes every 20 ms to look at the cancel flag, so a stopped run does not hang on a
        // message thread that no longer handles messages. The message thread itself must not wait
        // here, as it could not run the message it is waiting for.
        while (!reached->wait(20))
            if (producer.cancelled.load())
                return false;
        return true;
    };
    // The first wait comes before queueing for a turn, so that the turn keeper sees the stage's
    // full set of jobs. If it fails, the turn is never requested, so there is nothing to give
    // back.
    if (pooled && (!messagesSettled() || !turns.enter(label.toStdString()))) {
        error = "the dry run was stopped";
        return false;
    }
    // The second wait comes once the turn is held, so that the previous call's parsed result is in
    // the report before this prompt. The turn is already taken here and must be released on this
    // exit too, or the other writers would stay blocked.
    if (pooled && !messagesSettled()) {
        turns.leave();
        error = "the dry run was stopped";
        return false;
    }
    emit("\n===== " + label + kDot + "system prompt =====\n" + system + "\n\n===== " + label + kDot
        + "user prompt =====\n" + user);
    const juce::String answer = model != nullptr ? model->reply(label, user) : juce::String();
    emit("\n===== " + label + kDot + "reply (fake model) =====\n" + answer + "\n");
    reply = answer;
    error = {};
    // Released only after the reply is written, which keeps the prompt and reply of one call
    // together in the report.
    if (pooled)
        turns.leave();
    return true;
}

void AiDryRun::onSheet(const AiProducer::Sheet& delivered)
{
    // Kept for the later callbacks, which need its roles, instruments and section names.
    sheet = delivered;
    emit("\n===== the sheet, as parsed =====\n" + describe(delivered));
}

namespace {

juce::String sectionWord(int section)
{
    // A section number outside the name table gives "?" instead of reading past its end.
    return section >= 0 && section < static_cast<int>(AiProducer::kSectionNames.size())
        ? juce::String(AiProducer::kSectionNames[static_cast<std::size_t>(section)])
        : juce::String("?");
}

juce::String noteCounts(const std::array<std::vector<Note>, 8>& notes)
{
    juce::String out;
    // Empty slots are left out, so 16 notes in slot 2 alone give " slot 2 16 notes", and no notes
    // at all give an empty text.
    for (std::size_t s = 0; s < 8; ++s)
        if (!notes[s].empty())
            out << " slot " << static_cast<int>(s) << " " << static_cast<juce::int64>(notes[s].size()) << " notes";
    return out;
}

} // namespace

void AiDryRun::onSection(const AiProducer::SectionResult& result)
{
    // Looks for the first slot that has the main melody role and an instrument. Its notes are
    // stored only if this result owns that slot; otherwise the melody from an earlier result
    // stays. A later owner replaces it.
    for (std::size_t i = 0; i < 8; ++i)
        if (sheet.role[i] == band::Role::mainMelody && sheet.recipe.slots[i].instrument >= 0) {
            if (result.mine[i])
                mainMelody = result.parts[i].notes;
            break;
        }
    emit("\n===== " + sectionWord(result.section) + " wave " + juce::String(result.wave) + ", as parsed =====\n"
        + describe(result));
}

void AiDryRun::onSong(const AiProducer::SongResult& result)
{
    songs.push_back(result);
    emit("\n===== " + sectionWord(result.writer) + " wave 3 (the arranger), as parsed =====\n" + describe(result));
}

void AiDryRun::onFills(const AiProducer::FillsResult& result)
{
    juce::String text = "\n===== the fill crate, as parsed =====\n";
    // A failed call can still deliver fills, so the source, the error and the list are reported
    // independently of each other.
    text << (result.fromProducer ? "from the producer" : "from the genre sheet");
    if (result.error.isNotEmpty())
        text << " (the call failed: " << result.error << ")";
    text << "\n";
    for (const library::FillIdea& fill : result.fills)
        text << "  " << jorv::ui::fromUtf8(fill.name) << ":" << noteCounts(fill.parts) << "\n";
    if (result.fills.empty())
        text << "  (none)\n";
    emit(text);
}

void AiDryRun::onTrans(const AiProducer::TransResult& result)
{
    juce::String text = "\n===== the transitions, as parsed =====\n";
    if (result.error.isNotEmpty())
        text << "(the call failed: " << result.error << ")\n";
    for (const AiProducer::TransResult::One& one : result.transitions) {
        text << "  " << jorv::ui::fromUtf8(one.fill.name) << " (section " << one.section;
        // The section's name is added only if the number exists in the stored sheet; otherwise the
        // number stands alone.
        if (one.section >= 0 && one.section < static_cast<int>(sheet.song.sections.size()))
            text << ", " << jorv::ui::fromUtf8(sheet.song.sections[static_cast<std::size_t>(one.section)].name);
        text << "):" << noteCounts(one.fill.parts) << "\n";
    }
    if (result.transitions.empty())
        text << "  (none)\n";
    emit(text);
}

void AiDryRun::onError(const juce::String& message)
{
    // Only reports the message; the run is not ended here.
    emit("\n===== FALLBACK: " + message + " =====\n");
}

void AiDryRun::onDone(const std::function<void()>& done)
{
    // These summaries are written last because they describe the finished run. The closing line
    // comes before the owner's callback, so the report is complete when the owner takes over.
    emit(describeArps());
    emit(describeFx());
    emit(describeRow());
    emit("\n===== done =====\n");
    if (done)
        done();
}

} // namespace jorv::ui
