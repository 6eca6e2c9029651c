// The hearing pass: the background job that keeps the library's per-sample analyses up to
// date. One run walks the rows that still want something, once each:
//
//   - hears the loops and pitched one-shots not yet heard (the note model; the hearing text is
//     cached by the sample's key and its facts later written into the row);
//   - maps the musical samples not yet looked at (the note model with the pitch model, or
//     pYIN for every line when there is none);
//   - measures the groove of drum, top and percussion loops, and the shape of FX samples.
//
// Every result is written at once as a document of the hearing cache (MasterListen.h), and the
// results are handed in batches to the message thread (`land`), which records what was looked
// at, tells the in-memory caches about new documents, writes heard tempi and hearing facts
// into the library's rows (copying "tags.csv" aside once, before the first such write), saves
// the library and reports progress.
//
// The main window owns one pass for the life of the window and starts it from its hearing
// poll. Runs are one at a time, at low priority, one sample at a time, and hold back while the
// master listener's model runs. A model run that fails (not cancelled) writes no document: the
// sample is passed over for the rest of the session and tried again at the next start of the
// program. `JORV_HEAR_PASS=fake` (set as `fake` before any start) hears nothing and lands
// made-up facts 150 ms apart, for tests of the program.
//
// Threads: `start`, `waiting`, the landing and the destructor on the message thread; `run`
// on the pass's thread ("jorv-hear-pass"). The destructor cancels the analysis in progress
// and joins the thread, never killing it; no landing changes anything after it.
#pragma once

#include "jorv/groove/Groove.h"
#include "jorv/harmony/CalcSettings.h"
#include "jorv/harmony/LoopFacts.h"
#include "jorv/harmony/SampleFacts.h"
#include "services/ai/GrooveMaps.h"
#include "services/ai/SampleMaps.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace jorv {
struct SampleData;
} // namespace jorv

namespace jorv::harmony {
class NoteModel;
class CrepeModel;
struct Hearing;
} // namespace jorv::harmony

namespace jorv::ui {

class MasterListen;
class TagLibrary;

class HearPass : public juce::Thread {
public:
    static constexpr int kStopMs = 4000;

    using Progress = std::function<void(int done, int total)>;

    // One row's work, built by `start`.
    struct Todo {
        std::string path;
        int instrument = -1; // the row's instrument when known
        bool hear = false; // hear this sample
        bool map = false; // a map is still to be made (cleared when settled before the walk)
        bool mapQueued = false; // the row was queued for a map
        harmony::MapInfo mapInfo; // when mapQueued
        harmony::FiledBpm filed; // when mapQueued
        bool groove = false; // measure this loop's groove
        std::optional<double> nameBpm; // the row's tempo when known and not heard
        bool fx = false; // measure this sample's FX shape
    };

    // What one row's work gave.
    struct Result {
        std::string path;
        bool hearJob = false; // counts toward the heard total whatever happened
        bool factsValid = false; // `facts` come from a hearing
        bool unreadable = false; // no cache key (the file is gone) or it did not decode
        harmony::LoopFacts facts;
        bool mapSettled = false; // the path joins `mapped`
        bool mapMade = false; // a map document was written
        bool grooveSettled = false; // the path joins `measured`
        std::optional<groove::Groove> groove; // measured in this run
        bool fxSettled = false; // the path joins `shaped`
        bool fxMade = false; // an FX-shape document was written
        bool modelFailed = false; // the note model's run failed: nothing written, tried at the next start
    };

    HearPass();
    ~HearPass() override;
    HearPass(const HearPass&) = delete;
    HearPass& operator=(const HearPass&) = delete;

    // Cancels the analysis in progress and asks the thread to end, without waiting (message
    // thread): the owner calls it early at teardown, and the destructor then only joins.
    void requestStop();

    // Builds the work list from the library's rows and starts the thread; false when a run is
    // going or there is nothing to do.
    bool start(TagLibrary& library, const MasterListen* listener, Progress progress);
    // How many rows a `start` now would queue.
    int waiting(const TagLibrary& library) const;

    // Hands a batch to the message thread (from the pass's thread).
    void land(std::vector<Result> results, bool final);
    // What a posted batch does on the message thread.
    void landNow(TagLibrary* library, const Progress& progress, std::vector<Result> results, bool final);

    // "tags.csv.before-hearing" beside the support folder's "tags.csv".
    static juce::File backupFile();
    // The settings the pass maps with.
    static harmony::CalcSettings mapSettings();

    void run() override;

    // The work list of the last start (message thread, while no run is going).
    const std::vector<Todo>& work() const { return todos; }

    bool fake = false; // JORV_HEAR_PASS=fake; set before any start

    // The in-memory document caches, read by the main window through the pass.
    SampleMaps maps;
    GrooveMaps grooves;
    FxMaps shapes;

    // Paths looked at for a map, a groove and an FX shape, and paths found unreadable (or whose
    // model run failed): filled by the landing, never emptied while the pass exists.
    std::unordered_set<std::string> mapped, measured, shaped, skipped;

    std::atomic<int> mapsDone {0}, mapsToMake {0};
    std::atomic<int> heardTotal {0}, loopsToHear {0};
    std::atomic<bool> cancel {false};
    std::atomic<bool> canListen {true}; // cleared for good when the note model cannot be opened

    // How the models are made (the embedded ones by default); tests give their own. Set
    // before any start.
    std::function<std::unique_ptr<harmony::NoteModel>(int threads)> makeNoteModel;
    std::function<std::unique_ptr<harmony::CrepeModel>(int threads)> makeCrepeModel;

private:
    static bool hasWork(const Todo& todo);
    static Result resultFor(const Todo& todo);
    bool waitForListener();
    void runFake();
    void runWalk();
    // runWalk's state and steps (HearPass.cpp).
    struct Walk;
    struct ItemSample;
    std::vector<std::string> settleMapsUpFront(int& already);
    bool measureGroove(const Todo& todo, Walk& walk, ItemSample& item, Result& r);
    bool measureFx(const Todo& todo, Walk& walk, ItemSample& item, Result& r);
    bool openModels(Walk& walk);
    void mapItem(const Todo& todo, Walk& walk, ItemSample& item, const SampleData& s, Result& r,
        std::optional<harmony::Hearing>& hearing);
    void listenItem(
        Walk& walk, ItemSample& item, const SampleData& s, Result& r, std::optional<harmony::Hearing>& hearing);
    bool hearOrMap(const Todo& todo, Walk& walk, ItemSample& item, Result& r);

    TagLibrary* library = nullptr;
    const MasterListen* listener = nullptr;
    std::vector<Todo> todos;
    Progress progress;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
