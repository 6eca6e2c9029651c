/*
 * Works through the tag library's rows on a low-priority thread, making each row's hearing, map,
 * groove and FX shape where they are wanted and not yet there. start queues the rows; runWalk
 * settles what needs no decoding, then takes each item through groove, FX shape and hearing or
 * map, filling one Result. land carries batches of results to the message thread, where landNow
 * updates the store and the sets of settled paths. No lock guards those sets here, so start and
 * waiting belong on that thread too.
 */
#include "services/ai/HearPass.h"

#include "app/Diagnostics.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/groove/FxDocument.h"
#include "jorv/groove/FxShape.h"
#include "jorv/groove/GrooveAnalysis.h"
#include "jorv/groove/GrooveDocument.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/CrepeModel.h"
#include "jorv/harmony/MapDocument.h"
#include "jorv/harmony/MapSample.h"
#include "jorv/harmony/NoteModel.h"
#include "jorv/library/LibraryFiles.h"
#include "jorv/library/TextLines.h"
#include "services/ai/MasterListen.h"
#include "services/library/TagLibrary.h"
#include "services/project/FileKinds.h"
#include "services/project/SampleLoad.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <filesystem>

namespace jorv::ui {

namespace {

double hearNowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Makes the document's folder; the writers replace the file whole.
bool hearReadyFolder(const juce::File& file)
{
    return file.getParentDirectory().createDirectory().wasOk();
}

std::filesystem::path hearFsPath(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}

juce::String hearFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // A path without a slash is shown whole; otherwise the part after the last slash is, so
    // "a/b.wav" logs as "b.wav".
    return pathForLog(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
}

// Built with fromUTF8 because the plain juce::String constructor expects ASCII text, and the dot
// is a two-byte character.
const juce::String kHearDot = juce::String::fromUTF8(" \xc2\xb7 ");

} // namespace

HearPass::HearPass()
    : juce::Thread("jorv-hear-pass")
    , makeNoteModel([](int threads) { return harmony::NoteModel::create(threads); })
    , makeCrepeModel([](int threads) { return harmony::CrepeModel::create(threads); })
{
}

HearPass::~HearPass()
{
    *alive = false;
    // The flag cleared above is shared with the callbacks land has queued: one that runs after
    // this object is gone sees false and touches no member. That holds when the destructor runs on
    // the message thread, where no callback can be halfway through.
    requestStop();
    // Every analysis and decode polls the cancel flag: the thread is waited for, never killed
    // under it.
    if (!waitForThreadToExit(kStopMs)) {
        diag::log("hear pass: waiting for the sample in hand to finish");
        // A wait of -1 has no time limit. The thread uses this object's members to its end, so the
        // destructor must not return before it.
        waitForThreadToExit(-1);
    }
}

void HearPass::requestStop()
{
    // Both signals are needed: `cancel` is what the analyses are given to watch, while the exit
    // flag ends the loops and waits. notify wakes a thread that sleeps in wait, so the stop does
    // not have to sit out the interval.
    cancel = true;
    signalThreadShouldExit();
    notify();
}

juce::File HearPass::backupFile()
{
    const juce::File tags = supportFolder().getChildFile("tags.csv");
    return tags.getSiblingFile(tags.getFileName() + ".before-hearing");
}

harmony::CalcSettings HearPass::mapSettings()
{
    // A change to these values reaches only maps made afterwards: settleMapsUpFront takes a cached
    // map as done, whatever settings it was made with.
    harmony::CalcSettings s;
    s.pyinLowestHz = 27.5;
    s.onsetShift = 512;
    s.onsetFloor = 0.1;
    s.ghostSameStart = 0.05;
    s.attackBefore = 0.08;
    s.attackAfter = 0.03;
    s.rehitMerge = true;
    s.rehitGap = 0.15;
    s.rehitSpacing = 0.15;
    s.ghostDrop = true;
    s.ghostOverlap = 0.5;
    s.ghostLouder = 1.0;
    s.ghostChordGuard = true;
    s.tidyLines = true;
    s.tidyModelNotes = false;
    s.repitchLines = true;
    s.slideLength = 0.15;
    s.slideStepLine = 7;
    s.slideStepModel = 2;
    s.slideGap = 0.04;
    s.dropOutside = false;
    s.accentStrength = 0.3;
    s.accentBeats = 0.5;
    s.onBeat = 0.05;
    s.disagreeBelow = 0.1;
    s.repairGlides = true;
    s.glideLength = 0.3;
    s.glideGap = 0.35;
    s.glideStepBefore = 3;
    s.glideStepAfter = 3;
    s.glideKeepOnBeat = false;
    s.glideKeepAttacked = true;
    s.loudnessFromAudio = true;
    s.loudnessWindow = 0.03;
    s.snapToOnsets = true;
    s.lineConfidence = 0.5;
    s.lineDrift = 0.6;
    s.lineGap = 0.03;
    return s;
}

bool HearPass::start(TagLibrary& lib, const MasterListen* masterListener, Progress onProgress)
{
    if (isThreadRunning())
        return false;
    todos.clear();
    // openModels clears `canListen` when there is no note model; later starts then queue only
    // grooves and FX shapes.
    const bool listen = canListen;
    int hearCount = 0;
    int grooveCount = 0;
    int notText = 0;
    for (const auto& row : lib.store.rows) {
        if (skipped.count(row.path) != 0)
            continue;
        // A path that is not UTF-8 names no file the pass could open (another one, if any): the
        // row is skipped for the session.
        if (!library::detail::isPathText(row.path)) {
            skipped.insert(row.path);
            ++notText;
            continue;
        }
        Todo todo;
        if (listen) {
            todo.hear = harmony::wantsHearing(row) && row.heard <= 0;
            // Two flags, because settleMapsUpFront may clear `map` for a row that still has to be
            // heard. `mapQueued` stays set, and resultFor uses it to report the map as settled.
            if (!fake)
                todo.map = todo.mapQueued = mapped.count(row.path) == 0;
        }
        if (!fake) {
            if (library::wantsGroove(row) && measured.count(row.path) == 0) {
                todo.groove = true;
                // A tempo that itself came from audio is not passed on as the stated one, so an
                // earlier measurement does not steer the next.
                if (row.bpm.known() && row.bpm.source != library::Source::Audio)
                    todo.nameBpm = static_cast<double>(*row.bpm.value);
            }
            todo.fx = fx::wantsFxShape(row) && shaped.count(row.path) == 0;
        }
        if (!todo.hear && !todo.map && !todo.groove && !todo.fx)
            continue;
        todo.path = row.path;
        todo.instrument = row.instrument.known() ? *row.instrument.value : -1;
        if (todo.mapQueued) {
            // Size, time and id are still blank here; mapItem fills them in when it reaches the
            // sample.
            todo.mapInfo = harmony::mapInfoOf(row, 0, 0, "", "");
            todo.filed = harmony::filedOf(row);
        }
        hearCount += todo.hear ? 1 : 0;
        grooveCount += todo.groove ? 1 : 0;
        todos.push_back(std::move(todo));
    }
    if (notText > 0)
        diag::log("hear pass: left out " + juce::String(notText) + (notText == 1 ? " row" : " rows")
            + " whose path is not UTF-8");
    if (todos.empty())
        return false;
    // Rows to be heard go first, and the stable partition keeps the library's order within both
    // groups. It has to happen before the thread starts, since settleMapsUpFront returns its keys
    // by position in this list.
    std::stable_partition(todos.begin(), todos.end(), [](const Todo& t) { return t.hear; });

    // Only the addresses are kept: the library and the listener must outlive the walk and the
    // landings it has queued.
    library = &lib;
    listener = masterListener;
    progress = std::move(onProgress);
    heardTotal = 0;
    loopsToHear = hearCount;
    mapsDone = 0;
    mapsToMake = 0;
    diag::log("hear pass: " + juce::String(hearCount) + " loops to hear, once each; "
        + juce::String(static_cast<int>(todos.size()) - hearCount) + " more rows to look at for a map; "
        + juce::String(grooveCount) + " drum, top and percussion loops to look at for a groove");
    // Comes last because the thread reads the fields set above as soon as it runs.
    startThread(juce::Thread::Priority::low);
    return true;
}

// Counts rows, not jobs: a loop that wants a hearing, a map and a groove adds 1. The tests mirror
// those of start and have to change with them, or the number would differ from what start queues.
int HearPass::waiting(const TagLibrary& lib) const
{
    // The cheap tests of a row come first; a row counts when the first rule that applies says
    // so, its path was not found unreadable and is UTF-8 (start leaves any other out).
    const bool listen = canListen;
    int count = 0;
    for (const auto& row : lib.store.rows) {
        bool counts = false;
        if (listen && harmony::wantsHearing(row) && row.heard <= 0)
            counts = true;
        else if (listen && !fake && mapped.count(row.path) == 0)
            counts = true;
        else if (fake)
            counts = false;
        else if (library::wantsGroove(row) && measured.count(row.path) == 0)
            counts = true;
        else if (fx::wantsFxShape(row) && shaped.count(row.path) == 0)
            counts = true;
        if (counts && skipped.count(row.path) == 0 && library::detail::isPathText(row.path))
            ++count;
    }
    return count;
}

void HearPass::run()
{
    if (fake)
        runFake();
    else
        runWalk();
}

bool HearPass::hasWork(const Todo& todo)
{
    return todo.hear || todo.map || todo.groove || todo.fx;
}

// A row's result before anything is measured: what it was queued for counts as settled.
HearPass::Result HearPass::resultFor(const Todo& todo)
{
    Result r;
    r.path = todo.path;
    r.hearJob = todo.hear;
    // Claimed in advance and taken back on failure: mapItem and listenItem clear it when the note
    // model fails. The groove and FX claims stand even when the file turns out unreadable.
    r.mapSettled = todo.mapQueued;
    r.grooveSettled = todo.groove;
    r.fxSettled = todo.fx;
    return r;
}

// The master listener has the ears first; false when the pass is asked to stop meanwhile.
bool HearPass::waitForListener()
{
    // Polls ten times a second, and sooner after a stop, since requestStop notifies the thread.
    while (listener != nullptr && listener->busy && !threadShouldExit())
        wait(100);
    return !threadShouldExit();
}

// Gives the queued rows fixed facts after a short pause, without opening a sample. The results
// land like real ones, so landNow writes them to the store, marks the rows heard and saves the
// library.
void HearPass::runFake()
{
    const double t0 = hearNowMs();
    std::vector<Result> batch;
    for (const Todo& todo : todos) {
        if (threadShouldExit())
            break;
        if (!hasWork(todo))
            continue;
        if (!waitForListener())
            break;
        wait(150);
        if (threadShouldExit())
            break;
        Result r = resultFor(todo);
        r.factsValid = true;
        r.facts.tonal = true;
        // landNow counts a voicing of 1 as MONO and 2 as POLY, so instrument 13 comes out as POLY
        // and the others as MONO.
        r.facts.voicing = todo.instrument == 13 ? 2 : 1;
        r.facts.voicingConfidence = 0.9f;
        r.facts.key.tonic = 9;
        r.facts.key.minor = 1;
        r.facts.key.confidence = 0.6f;
        r.facts.key.source = 3;
        r.facts.root = 9;
        r.facts.rootConfidence = 0.6f;
        batch.push_back(std::move(r));
        if (batch.size() >= 16) {
            land(std::move(batch), false);
            // The vector was moved from; clear brings it back to a known empty state before it is
            // filled again.
            batch.clear();
        }
    }
    // Lands even when the batch is empty, because the final landing is what makes landNow report
    // the end to `progress`.
    land(std::move(batch), true);
    const juce::String seconds = diag::fixed((hearNowMs() - t0) / 1000.0, 1);
    diag::log(
        "hear pass: 0 listened, 0 from the cache, in " + seconds + " s" + (threadShouldExit() ? " (stopped)" : ""));
}

// What one walk keeps from item to item: the map settings, the models (opened when first
// needed) and the counts it reports.
struct HearPass::Walk {
    harmony::CalcSettings settings = mapSettings();
    std::unique_ptr<harmony::NoteModel> noteModel;
    std::unique_ptr<harmony::CrepeModel> crepeModel;
    // Set at the first try, successful or not, so that a missing model is not asked for again at
    // each row.
    bool modelsTried = false;
    int listened = 0;
    int fromCache = 0;
    int made = 0;
    int heardNoMap = 0;
    // Goes up once per item decoded, however many steps share the sample, except that a groove and
    // an FX shape made from one sample count separately.
    int decodes = 0; // since the last landing
    // A stop asked for while a long file decodes ends the decode at its next chunk.
    DecodeLimits whole;
};

// One item's sample file and cache key; the sample is decoded once for the item, when a step
// first needs it. A decode cut short by a stop is no unreadable file: `stop` says so, and it
// ends the walk.
struct HearPass::ItemSample {
    std::optional<juce::File> file;
    std::string key;
    std::shared_ptr<const SampleData> sample;
    bool decodeTried = false;
    bool stop = false;

    const SampleData* decoded(const DecodeLimits& whole)
    {
        if (!decodeTried) {
            // Set before the load, so a file that failed is not loaded again by the item's next
            // step; without a file the sample just stays null.
            decodeTried = true;
            if (file)
                sample = loadSampleHead(*file, whole);
            // A null sample during a stop says nothing about the file. Were it taken as
            // unreadable, landNow would put a good path into `skipped`.
            stop = sample == nullptr && whole.stop();
        }
        return sample.get();
    }

    // The sample for a measurement; null when there is none: the row is unreadable, or the
    // walk is to end (`stop`).
    const SampleData* toMeasure(const DecodeLimits& whole, Result& r)
    {
        const SampleData* s = decoded(whole);
        if (s == nullptr && !stop)
            r.unreadable = true;
        return s;
    }
};

// Map preflight: rows whose map is not wanted, whose file is gone or whose map document exists
// are settled without decoding anything. Returns each row's cache key where a map is wanted;
// `already` counts the maps already made.
std::vector<std::string> HearPass::settleMapsUpFront(int& already)
{
    std::vector<std::string> keys(todos.size());
    int want = 0;
    std::vector<Result> settled;
    for (std::size_t i = 0; i < todos.size() && !threadShouldExit(); ++i) {
        Todo& todo = todos[i];
        if (!todo.map)
            continue;
        // Starts as true so that a row whose map is not wanted is settled without a look at its
        // file.
        bool settle = true;
        if (harmony::wantsMap(todo.mapInfo).musical) {
            const auto file = mapcache::sampleFile(todo.path);
            keys[i] = file ? MasterListen::cacheKey(*file) : std::string();
            ++want;
            if (keys[i].empty())
                settle = true;
            else if (SampleMaps::cached(keys[i]))
                ++already;
            else
                settle = false;
        }
        if (!settle)
            continue;
        todo.map = false;
        // A row that is still to be heard reports its settled map later, with its own result. The
        // others may have no work left, in which case runWalk passes over them, so they get a
        // result now.
        if (!todo.hear) {
            Result r;
            r.path = todo.path;
            r.mapSettled = true;
            settled.push_back(std::move(r));
        }
    }
    mapsToMake = want - already;
    diag::log("maps: " + juce::String(want) + " samples want a map, " + juce::String(already) + " already made, "
        + juce::String(want - already) + " to make");
    // Landed before the walk begins, so these rows count as settled even if the walk is soon
    // stopped.
    if (!settled.empty())
        land(std::move(settled), false);
    return keys;
}

// The groove of a loop whose groove document is not made yet, written as its document. False
// when the walk is to end (a stop).
bool HearPass::measureGroove(const Todo& todo, Walk& walk, ItemSample& item, Result& r)
{
    // Leaving early with `groove` empty still settles the row through resultFor, but landNow then
    // has nothing to announce.
    if (!todo.groove || item.key.empty() || GrooveMaps::cached(item.key))
        return true;
    const SampleData* s = item.toMeasure(walk.whole, r);
    // An unreadable file gives true, so the walk goes on to the next step; only a stop gives
    // false.
    if (s == nullptr)
        return !item.stop;
    groove::GrooveInput input;
    input.statedBpm = todo.nameBpm;
    groove::Groove g = groove::analyzeGroove(*s, input, &cancel);
    // Tested before anything is written: a groove from an analysis cut short would otherwise
    // become a document, and its mere existence would keep the loop from being measured again.
    if (threadShouldExit() || cancel)
        return false;
    const juce::File doc = GrooveMaps::fileFor(item.key);
    std::string error;
    if (hearReadyFolder(doc))
        groove::writeGrooveFile(hearFsPath(doc), g, error);
    // The groove itself travels with the result because landNow derives the row's tempo from it;
    // the FX shape is only flagged, since its readers take it from the document.
    r.groove = std::move(g);
    ++walk.decodes;
    return true;
}

// The FX shape of a sample whose shape document is not made yet, written as its document.
// False when the walk is to end (a stop).
bool HearPass::measureFx(const Todo& todo, Walk& walk, ItemSample& item, Result& r)
{
    if (!todo.fx || item.key.empty() || FxMaps::cached(item.key))
        return true;
    const SampleData* s = item.toMeasure(walk.whole, r);
    if (s == nullptr)
        return !item.stop;
    const fx::FxShape shape = fx::analyzeFx(*s, fx::FxInput {}, &cancel);
    // As with the groove, a half-finished shape must not reach the disk, where FxMaps::cached
    // would take it as done.
    if (threadShouldExit() || cancel)
        return false;
    const juce::File doc = FxMaps::fileFor(item.key);
    std::string error;
    if (hearReadyFolder(doc))
        fx::writeFxFile(hearFsPath(doc), shape, error);
    r.fxMade = true;
    ++walk.decodes;
    return true;
}

// The note and pitch models, opened once a walk when first needed; false when this build has
// no listener.
bool HearPass::openModels(Walk& walk)
{
    if (!walk.modelsTried) {
        walk.modelsTried = true;
        // The argument is the number of threads the model may use. An unset maker counts as no
        // model.
        walk.noteModel = makeNoteModel ? makeNoteModel(1) : nullptr;
        if (walk.noteModel == nullptr) {
            canListen = false;
            diag::log("hear pass: no listener in this build (JORV_WITH_LISTENER=OFF)");
        } else {
            walk.crepeModel = makeCrepeModel ? makeCrepeModel(1) : nullptr;
            // Not fatal: mapSample is then given a null pitch model. Only the note model is
            // required for the walk to go on.
            if (walk.crepeModel == nullptr)
                diag::log("maps: no CREPE in this build, every line goes to pYIN");
        }
    }
    return walk.noteModel != nullptr;
}

// The sample's map, written as its document (or a no-map document saying why); what the ears
// heard on the way is cached, and is the item's hearing when it is to be heard and was not.
void HearPass::mapItem(const Todo& todo, Walk& walk, ItemSample& item, const SampleData& s, Result& r,
    std::optional<harmony::Hearing>& hearing)
{
    harmony::MapInfo info = todo.mapInfo;
    info.id = item.key;
    const auto [size, ms] = hearingcache::sizeAndTime(*item.file);
    info.size = size;
    info.mtimeMs = ms;
    info.made = juce::Time::getCurrentTime().toISO8601(true).toStdString();
    bool failed = false;
    harmony::MapOutcome out = harmony::mapSample(
        s, info, todo.filed, *walk.noteModel, walk.crepeModel.get(), walk.settings, cancel, &failed);
    // The stop is looked at before `failed` and before any writing, so an outcome cut short leaves
    // neither a document nor a mark against the sample.
    if (threadShouldExit() || cancel) {
        item.stop = true;
        return;
    }
    if (failed) {
        r.modelFailed = true;
        // Takes back the claim made by resultFor, so the path does not enter `mapped`; landNow
        // puts it into `skipped` instead.
        r.mapSettled = false;
        return;
    }
    const juce::File doc = SampleMaps::fileFor(item.key);
    std::string error;
    // One of three documents is written under the same name: a no-map one for a sample that was
    // not heard, the map, or a no-map one with the outcome's reason.
    if (hearReadyFolder(doc)) {
        if (out.notHeard)
            harmony::writeNoMapFile(hearFsPath(doc), "not heard", error);
        else if (out.map)
            harmony::writeMapFile(hearFsPath(doc), *out.map, error);
        else
            harmony::writeNoMapFile(hearFsPath(doc), out.why, error);
    }
    r.mapMade = true;
    ++mapsDone;
    // A sample that was not heard also goes to the second count when it has no map.
    ++(out.map ? walk.made : walk.heardNoMap);
    if (!out.notHeard) {
        // A hearing already in the cache is left as it is. The write has to come before the move
        // below, which empties the source.
        if (!MasterListen::cacheFile(item.key).existsAsFile())
            MasterListen::writeCache(item.key, out.ears.hearing);
        // Taking over the hearing here spares listenItem a second run of the note model on the
        // same sample.
        if (todo.hear && !hearing) {
            hearing = std::move(out.ears.hearing);
            ++walk.listened;
        }
    }
}

// The sample heard by the note model, the hearing cached.
void HearPass::listenItem(
    Walk& walk, ItemSample& item, const SampleData& s, Result& r, std::optional<harmony::Hearing>& hearing)
{
    bool failed = false;
    harmony::Hearing heard = harmony::listenAudio(s, *walk.noteModel, cancel, &failed);
    // A stop outranks a failure: it ends the walk with no result for the item, whereas a failure
    // produces a result and puts the path into `skipped`.
    if (threadShouldExit() || cancel) {
        item.stop = true;
    } else if (failed) {
        r.modelFailed = true;
        r.mapSettled = false;
    } else {
        MasterListen::writeCache(item.key, heard);
        hearing = std::move(heard);
        ++walk.listened;
    }
}

// The hearing (from the cache, else heard) and the map the row wants, and the facts of the
// hearing. False when the walk is to end: a stop, or no listener in this build.
bool HearPass::hearOrMap(const Todo& todo, Walk& walk, ItemSample& item, Result& r)
{
    if (!todo.hear && !todo.map)
        return true;
    std::optional<harmony::Hearing> hearing;
    if (item.key.empty()) {
        r.unreadable = true;
    } else {
        if (todo.hear) {
            hearing = MasterListen::readCache(item.key);
            if (hearing)
                ++walk.fromCache;
        }
        // A hearing from the cache with no map to make needs neither models nor a decode, so such
        // rows go through quickly.
        if (todo.map || !hearing) {
            if (!openModels(walk))
                return false;
            // Tells whether the groove or FX step already had the sample, so that one decode is
            // not counted twice towards the next landing.
            const bool decodedBefore = item.decodeTried && item.sample != nullptr;
            const SampleData* s = item.decoded(walk.whole);
            if (s == nullptr) {
                r.unreadable = !item.stop;
            } else {
                if (todo.map)
                    mapItem(todo, walk, item, *s, r, hearing);
                // Listening alone is the last resort: it runs only if the map step left no hearing
                // and neither stopped nor failed.
                if (!item.stop && todo.hear && !hearing && !r.modelFailed)
                    listenItem(walk, item, *s, r, hearing);
                if (!decodedBefore)
                    ++walk.decodes;
            }
        }
    }
    if (item.stop)
        return false;
    if (r.modelFailed)
        diag::log("hear pass: the note model failed on " + hearFileName(todo.path)
            + "; nothing was kept, it is heard again at the next start");
    // Without a hearing `factsValid` stays false, and landNow leaves the row's facts and its heard
    // mark alone.
    if (hearing) {
        r.factsValid = true;
        r.facts = harmony::factsOf(*hearing);
    }
    return true;
}

void HearPass::runWalk()
{
    const double t0 = hearNowMs();
    int already = 0;
    const std::vector<std::string> keys = settleMapsUpFront(already);

    Walk walk;
    // Set before the first item, because ItemSample calls it to tell a stopped decode from an
    // unreadable file.
    walk.whole.stop = [this] { return threadShouldExit() || cancel.load(); };
    double lastLanding = hearNowMs();
    std::vector<Result> batch;
    for (std::size_t i = 0; i < todos.size(); ++i) {
        if (threadShouldExit())
            break;
        const Todo& todo = todos[i];
        if (!hasWork(todo))
            continue;
        if (!waitForListener())
            break;

        Result r = resultFor(todo);
        ItemSample item;
        item.file = mapcache::sampleFile(todo.path);
        item.key = keys[i];
        // Rows queued only for a hearing, a groove or an FX shape have no key from the map
        // preflight and get it here.
        if (item.key.empty() && item.file)
            item.key = MasterListen::cacheKey(*item.file);
        // The steps share one decoded sample, and the first to return false ends the walk. That
        // item's result is dropped, so nothing is marked settled for it, but documents it has
        // already written stay and are found by `cached` next time.
        if (!measureGroove(todo, walk, item, r) || !measureFx(todo, walk, item, r) || !hearOrMap(todo, walk, item, r))
            break;

        batch.push_back(std::move(r));
        const double now = hearNowMs();
        // Lands at the 16th decode or once more than two seconds have gone by, tested only between
        // items. An item that takes three seconds by itself is landed as soon as it is done.
        if (walk.decodes > 15 || now - lastLanding > 2000.0) {
            land(std::move(batch), false);
            batch.clear();
            walk.decodes = 0;
            lastLanding = now;
        }
    }

    // Reached after a stop too, so finished items still land, unless the pass is being destroyed,
    // when the callback finds its token cleared.
    land(std::move(batch), true);
    const juce::String seconds = diag::fixed((hearNowMs() - t0) / 1000.0, 1);
    diag::log("hear pass: " + juce::String(walk.listened) + " listened, " + juce::String(walk.fromCache)
        + " from the cache, in " + seconds + " s" + (threadShouldExit() ? " (stopped)" : ""));
    diag::log("maps: " + juce::String(walk.made) + " made, " + juce::String(walk.heardNoMap) + " heard with no map, "
        + juce::String(already) + " already made, in " + seconds + " s");
}

void HearPass::land(std::vector<Result> results, bool final)
{
    // The library and the progress callback are copied now, so a landing that runs late still uses
    // the ones of its own walk. The lambda is mutable so that the batch can be moved out of it.
    juce::MessageManager::callAsync(
        [this, token = alive, lib = library, onProgress = progress, batch = std::move(results), final]() mutable {
            if (!*token)
                return;
            landNow(lib, onProgress, std::move(batch), final);
        });
}

void HearPass::landNow(TagLibrary* lib, const Progress& onProgress, std::vector<Result> results, bool final)
{
    if (lib == nullptr)
        return;
    std::vector<library::SampleTags> changed;
    // The copy of a row this batch changes, taken from the store once.
    auto changedRow = [&changed](const library::SampleTags& row) -> library::SampleTags& {
        // A row changed by both its tempo and its hearing must end up in one copy; a second one
        // taken from the store would lack the first change. The reference holds only until the
        // next call, which may make the vector grow.
        for (auto& c : changed)
            if (c.path == row.path)
                return c;
        return changed.emplace_back(row);
    };
    int heard = 0, tonal = 0, mono = 0, poly = 0, mapsLanded = 0, groovesLanded = 0, shapesLanded = 0;

    for (const Result& r : results) {
        // Rows that could not be read or heard count as well, so that the total can reach
        // `loopsToHear`.
        heard += r.hearJob ? 1 : 0;
        if (r.mapSettled)
            mapped.insert(r.path);
        if (r.grooveSettled)
            measured.insert(r.path);
        if (r.fxSettled)
            shaped.insert(r.path);
        if (r.fxMade) {
            // Called after the document was written, so that the next `find` reads it instead of a
            // remembered "none".
            shapes.landed(r.path);
            ++shapesLanded;
        }
        if (r.groove) {
            grooves.landed(r.path);
            ++groovesLanded;
            if (const auto* row = lib->store.find(r.path)) {
                const auto t = library::heardTempo(*row, r.groove);
                // A heard tempo equal to the known one changes nothing, which spares a merge and a
                // save: 120 in the name and 120 heard leave the row as it is.
                if (t && (!row->bpm.known() || *row->bpm.value != *t)) {
                    const auto& g = *r.groove;
                    diag::log("tempo: " + hearFileName(r.path) + " "
                        + (row->bpm.known() ? juce::String(*row->bpm.value) + " by its name" : "no tempo in its name")
                        + " -> " + juce::String(*t) + " heard (" + juce::String(g.bpmFrom) + ", "
                        + diag::fixed(g.bpm, 2) + " bpm, sure " + diag::fixed(g.bpmConfidence, 2) + ")");
                    changedRow(*row).bpm.set(*t, static_cast<float>(g.bpmConfidence), library::Source::Audio);
                }
            }
        }
        if (r.mapMade) {
            maps.landed(r.path);
            ++mapsLanded;
        }
        if (r.unreadable || r.modelFailed)
            skipped.insert(r.path);
        // Stands after the tempo, map and FX handling on purpose: those results count even for a
        // row that has no hearing to adopt.
        if (r.unreadable || !r.hearJob || !r.factsValid)
            continue;
        if (const auto* row = lib->store.find(r.path)) {
            auto& copy = changedRow(*row);
            harmony::adoptHearing(copy, r.facts);
            // This is what start and waiting test, so once saved the loop is not queued for
            // hearing again.
            copy.heard = 1;
            tonal += r.facts.tonal ? 1 : 0;
            mono += r.facts.voicing == 1 ? 1 : 0;
            poly += r.facts.voicing == 2 ? 1 : 0;
        }
    }

    if (!changed.empty()) {
        const juce::File tags = lib->supportFolder().getChildFile("tags.csv");
        const juce::File backup = tags.getSiblingFile(tags.getFileName() + ".before-hearing");
        // Copied once only: an existing backup is never replaced, as tags.csv may by then hold
        // heard values. If the copy fails, that is logged and the merge goes ahead.
        if (!backup.existsAsFile() && tags.existsAsFile()) {
            std::string error;
            if (library::copyFile(hearFsPath(tags), hearFsPath(backup), library::kTempSuffix, error))
                diag::log("hear pass: tags.csv copied to " + backup.getFileName() + " before the first write");
            else
                diag::log("hear pass: could not copy tags.csv to " + backup.getFileName() + " before the first write");
        }
        // The merge comes before the save, which would otherwise write the rows without this
        // batch's changes.
        lib->store.merge(std::move(changed));
        lib->save();
    }

    heardTotal += heard;
    const juce::String done = final ? kHearDot + "done" : juce::String();
    if (heard > 0)
        diag::log("hear pass: " + juce::String(heardTotal.load()) + " / " + juce::String(loopsToHear.load()) + kHearDot
            + "this batch " + juce::String(tonal) + " tonal, " + juce::String(mono) + " MONO, " + juce::String(poly)
            + " POLY" + done);
    if (mapsLanded > 0)
        diag::log("maps: " + juce::String(mapsDone.load()) + " of " + juce::String(mapsToMake.load()));
    if (groovesLanded > 0)
        diag::log("grooves: " + juce::String(groovesLanded) + " loops measured" + done);
    if (shapesLanded > 0)
        diag::log("fx shapes: " + juce::String(shapesLanded) + " measured" + done);
    // A batch that brought only maps, grooves or FX shapes does not call back; the final one does
    // even when it is empty.
    if (onProgress && (heard > 0 || final))
        onProgress(heardTotal.load(), loopsToHear.load());
}

} // namespace jorv::ui
