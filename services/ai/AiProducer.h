// The AI producer: turns a written brief into a whole arrangement. One instance lives in the
// main window's content (and one in the offline dry run) and is reused by every build.
//
// A build runs in four stages: `start` (message thread) stores the request and the library's
// digests and starts the producer thread "jorv-ai-producer"; `run` asks the executive producer
// (one chat call labelled "producer") for the session sheet, reads it and corrects it; the
// sheet lands on the message thread (`finishOnMessageThread`), which settles the progression,
// the picks and the band groove and reports `onSheet`; then the writers write every strip's
// part in waves on the producer's pool of five threads, followed by the arranger, fills and
// transitions calls, and `onDone`. Results reach the caller through seven callbacks, always on
// the message thread; every call posted from a worker carries its own copy of them.
//
// Stopping: the producer owns one cancel token that every chat call of a build waits on.
// `cancel()` (and the destructor) raises the `cancelled` flag and the token, which ends a
// request in flight and every wait between attempts at once; the destructor then waits for
// the thread and the pool to finish. Nothing is ever killed.
#pragma once

#include "app/JobPool.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/groove/FxShape.h"
#include "jorv/groove/Groove.h"
#include "jorv/harmony/ArpShape.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/Fills.h"
#include "jorv/harmony/FitContext.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/Progressions.h"
#include "jorv/harmony/RenderOptions.h"
#include "jorv/library/Anchor.h"
#include "jorv/library/RecentRing.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/Target.h"
#include "jorv/library/UserVocab.h"
#include "jorv/pick/Crates.h"
#include "jorv/pick/SongSheet.h"
#include "services/ai/AiChat.h"
#include "services/ai/AiConfig.h"
#include "services/ai/BandRules.h"
#include "services/ai/SheetReply.h"
#include "services/create/CreateSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui {

class AiProducer : public juce::Thread {
public:
    // How long the destructor waits for the thread and for the pool before it says so in the
    // log (and goes on waiting: nothing is killed).
    static constexpr int kStopMs = 8000;
    // The writer sections, by section number; also the names of the writers' role files.
    static constexpr std::array<const char*, 5> kSectionNames {"drums", "bass", "chords", "melody", "other"};
    // Engines of a strip.
    static constexpr int kSample = 0;
    static constexpr int kSynth = 1;
    static constexpr int kKit = 2;
    // Most characters of a line meant for people (an intent, an option's reason), of a kit's name.
    static constexpr int kMaxLineChars = 200;
    static constexpr int kMaxKitNameChars = 40;
    // Most options a sheet keeps.
    static constexpr std::size_t kMaxOptions = 9;

    // One strip's written part.
    struct Part {
        std::vector<Note> notes; // empty: nothing written (a groove, a kit without lanes, no answer)
        double lengthBeats = 16.0; // always bars × 4
        harmony::DegreePart degrees; // the part in scale degrees when the writer wrote degrees
        bool strum = false; // the degree part's chords are strummed

        friend bool operator==(const Part&, const Part&) = default;
    };

    // What a strip's degree grid is read against.
    struct RoleContext {
        harmony::ChordTrack track;
        harmony::Role role = harmony::Role::melody;
        bool masterLine = false; // the strip is a written BASS or MAIN MELODY master: the track has only the key
    };

    // What one writer call gives back; posted whether or not `error` is empty.
    struct SectionResult {
        int section = -1;
        int wave = 1;
        std::array<Part, 8> parts;
        std::array<std::vector<std::string>, 8> styles; // style words the writer chose for sample strips
        std::array<bool, 8> mine {}; // the strips of this section
        juce::String error;
    };

    // One other way to lead the same track.
    struct LeaderPlan {
        library::Anchor anchor = library::Anchor::automatic; // never AUTO once read
        int slot = -1;
        std::string pick; // the handle the model picked, trimmed
        std::string pickPath; // set at landing
        juce::String why; // at most kMaxLineChars characters

        friend bool operator==(const LeaderPlan&, const LeaderPlan&) = default;
    };

    // The drum kit of one strip.
    struct KitPlan {
        juce::String name; // at most kMaxKitNameChars characters
        std::array<std::vector<std::string>, 8> pads; // per pad, ranked style words, at most 3
        std::uint8_t padMask = 0; // bit p: pad p is used

        friend bool operator==(const KitPlan&, const KitPlan&) = default;
    };

    // The plan of one build, read from the master reply and corrected on the producer thread,
    // completed at landing on the message thread, then read by every writer.
    struct Sheet {
        library::Recipe recipe; // the brief's target, overwritten by the reply; one slot per strip
        std::string genre_sheet;
        std::vector<library::ChordStep> progression; // at most 8
        std::string progression_id; // at most 64 bytes, lower case
        int richness = -1; // -1 none, 0 triads, 1 sevenths, 2 ninths
        std::string progression_from_brief; // at most 400 bytes
        bool chordsFromBrief = false;
        std::vector<LeaderPlan> options; // at most kMaxOptions
        std::array<std::string, 8> pick; // per strip, the handle the model picked
        std::array<std::string, 8> pickPath; // landing: the path each handle stands for
        int swing = 50; // 50-66
        int energy = 3; // 1-5
        int master = -1;
        int hero2 = -1;
        library::Anchor anchor = library::Anchor::automatic;
        std::array<int, 8> sectionOf {-1, -1, -1, -1, -1, -1, -1, -1};
        std::array<juce::String, 8> intent; // at most kMaxLineChars characters
        std::array<band::Role, 8> role {};
        bool briefOwnBand = false;
        std::string brief_asks; // at most 400 bytes
        std::array<bool, 8> addedByBand {};
        std::vector<std::string> bandNotes;
        std::array<int, 8> engine {}; // kSample, kSynth or kKit
        std::array<std::string, 8> preset; // a synth strip's factory preset, as the factory spells it
        std::array<KitPlan, 8> kit;
        std::array<bool, 8> kept {};
        std::array<bool, 8> notesOnly {};
        library::SongSheet song; // anchor -1: no song
        library::FormBlock form;
        int seed = 0; // producer thread: the seed of the landing's crate mixes
        std::string progressionSource; // landing: where the chords came from
        std::string progressionName; // landing: the library progression's name (its id when it has none)
        harmony::CandidateQuery progressionQuery; // landing
        std::vector<harmony::ToneFit> toneFits; // landing
        std::optional<groove::Groove> bandGroove; // landing: the groove every sequenced part locks to
        std::string grooveReason; // landing

        // The writer sections of the master and the second hero (the master's first); none for
        // a loop master, which plays itself.
        std::vector<int> heroSections() const;
    };

    // The CREATE settings of a build and what the eight strips hold now.
    struct Constraints {
        std::array<CreateSettings::Slot, 8> slots {};
        bool tempoFixed = false;
        bool keyFixed = false;
        bool song = true; // a whole song rather than a loop
        library::SongAsk songAsk = allSections();
        int fills = 3;
        std::array<int, 8> stripInstrument {-1, -1, -1, -1, -1, -1, -1, -1};
        std::array<int, 8> stripEngine {}; // kSample, kSynth or kKit
        std::array<bool, 8> stripSliced {};
        std::array<std::string, 8> stripSynthName;
        std::array<std::uint8_t, 8> stripKitPads {};

        static library::SongAsk allSections()
        {
            library::SongAsk ask;
            ask.types.fill(true);
            return ask;
        }
    };

    // The arranger's answer for one writer: a cell per song section and the second-visit variants.
    struct SongResult {
        struct Cell {
            std::array<Part, 8> parts;
            std::array<bool, 8> written {};
        };
        int writer = -1;
        std::vector<Cell> cells;
        std::vector<Cell> variants;
        std::array<bool, 8> strips {};
        juce::String error;
    };
    // The fills call's answer.
    struct FillsResult {
        int writer = -1;
        std::vector<library::FillIdea> fills;
        std::vector<std::array<harmony::DegreePart, 8>> degrees;
        bool fromProducer = false;
        juce::String error;
    };
    // The transitions call's answer.
    struct TransResult {
        struct One {
            int section = -1;
            library::FillIdea fill;
            std::array<harmony::DegreePart, 8> degrees;
        };
        int writer = -1;
        std::vector<One> transitions;
        juce::String error;
    };

    // Any of them may be empty; all run on the message thread.
    struct Callbacks {
        std::function<void(const Sheet&)> onSheet;
        std::function<void(const SectionResult&)> onSection;
        std::function<void(const SongResult&)> onSong;
        std::function<void(const FillsResult&)> onFills;
        std::function<void(const TransResult&)> onTrans;
        std::function<void(juce::String)> onError;
        std::function<void()> onDone;
    };

    // (label, system prompt, user prompt, reply out, error out) → whether it answered.
    using ChatOverride = std::function<bool(
        const juce::String&, const juce::String&, const juce::String&, juce::String&, juce::String&)>;

    AiProducer();
    ~AiProducer() override;
    AiProducer(const AiProducer&) = delete;
    AiProducer& operator=(const AiProducer&) = delete;

    // Message thread. False at once when a build is running; otherwise stores the request,
    // builds the library's digests, counts and lists, and starts the producer thread. A start
    // made while the previous build's thread is still returning waits for it; when the thread
    // cannot be started the build is given up (false, `running` cleared, logged).
    bool start(const juce::String& brief, const library::TagStore& store, const AiConfig& config,
        const library::Target& target, const Constraints& constraints, const library::UserVocab& vocab,
        const std::vector<std::string>& folderPaths, Callbacks callbacks);

    // Asks the running build to stop: raises `cancelled` and the cancel token, so that a chat
    // call in flight and any wait between attempts end at once. The build ends quietly; a
    // landing already posted reports only `onDone`.
    void cancel();

    bool isRunning() const { return running.load(); }

    // One chat exchange with the retry rules: up to three attempts for a rate-limited call,
    // one more after 700 ms for any other failure on the first attempt; no retry for a refused
    // key, an empty account or a service that did not answer in time. Every attempt waits on
    // the producer's cancel token, and so does every wait between attempts.
    bool chat(const juce::String& label, const juce::String& system, const juce::String& user, juce::String& reply,
        juce::String& error);
    // The wait before attempt `attempt` + 1 after a failed attempt (1 or 2), or none when the
    // call gives up.
    static std::optional<int> retryWaitMs(const CallOutcome& outcome, int attempt);

    // ---- Prompts of the executive producer ----
    static juce::String masterSystemPrompt(const library::UserVocab& vocab);
    static juce::String constraintsForPrompt(const Constraints& constraints, const library::Target& target);
    static juce::String songBlockForPrompt(const library::SongAsk& ask);
    // The user prompt `run` sends, from the fields `start` filled.
    juce::String masterUserPrompt() const;
    // THE CALCULATOR's text for this build (CalculatorFacts.h), from the library and the
    // members the caller set; appends the picks it shows to `shownPicks`.
    std::string calculatorFacts(const library::TagStore& library);

    // ---- Reading and correcting the master reply ----
    static std::optional<Sheet> parseMasterReply(const juce::String& reply, const library::Target& target,
        const Constraints* constraints, const library::UserVocab* vocab,
        const std::array<std::vector<std::string>, 18>* heldStyles, const std::vector<library::Folder>* folders,
        const std::array<int, 8>* padCounts, const std::array<std::pair<int, int>, 18>* heardLoopCounts,
        const juce::String* brief, const band::Stock* stock);

    // ---- Writer prompts ----
    static juce::String writerSystemPrompt(int section, const std::string& genreSheet, const library::UserVocab& vocab);
    juce::String writerUserPrompt(int section, int wave) const;
    static juce::String masterBlockFor(
        const Sheet& sheet, const library::SampleTags* tags, const harmony::Hearing* hearing);
    juce::String sessionSheetForPrompt() const;
    juce::String stripName(int strip) const;
    std::string partForPrompt(int strip, const Part& part, int rootPitchClass, const char* indent) const;
    // The line of a MONO LOOP master's first four bars, in semitones over the key's root.
    static std::string heardLine(const harmony::Hearing& hearing, double tempo, int tonic);

    // ---- The arranger, fills and transitions calls ----
    juce::String arrangerUserPrompt(int writer) const;
    static SongResult parseSongReply(int writer, const juce::String& reply, const Sheet& sheet);
    juce::String fillsUserPrompt() const;
    static FillsResult parseFillsReply(
        const std::array<bool, 8>& band, const juce::String& reply, const Sheet& sheet, int count);
    juce::String transUserPrompt() const;
    static TransResult parseTransReply(const std::array<bool, 8>& band, const juce::String& reply, const Sheet& sheet);
    // A kit strip's one-bar fill from a slot entry's "lanes": only the pads of the mask.
    static std::vector<Note> readKitFillPart(const juce::var& slotEntry, std::uint8_t padMask);
    // A pitched strip's one-bar fill read as degrees over the last bar of the sheet's chords;
    // false (and the outputs untouched) when the strip has no degree context or nothing sounds.
    static bool readFillRoles(
        const Sheet& sheet, int slot, const juce::String& grid, std::vector<Note>& notes, harmony::DegreePart& degrees);

    // ---- The option leader ----
    // Message thread. Writes the section of the plan's strip again as the master with the
    // plan's anchor, on the pool. False (nothing done, `done` never called) while a build or
    // another leader runs; otherwise `done` gets the writer's result on the message thread,
    // after the sheet is put back as it was, unless the producer is gone by then.
    bool writeLeader(const LeaderPlan& plan, std::function<void(SectionResult)> done);

    // ---- Writer waves ----
    bool sectionWrites(int section) const;
    static SectionResult parseSectionReply(int section, const juce::String& reply, const Sheet& sheet,
        const std::array<std::vector<std::string>, 18>* stylesHeld);

    // ---- Reading a writer's part ----
    static bool readPart(
        const juce::var& slot, int instrument, int root, const char* key, Part& part, const RoleContext* context);
    static bool readKitPart(const juce::var& slot, const char* key, std::uint8_t padMask, Part& part);
    static std::optional<RoleContext> roleContextFor(const Sheet& sheet, int strip);
    static harmony::KeyEstimate sheetKey(const library::Target& target);
    // ---- What the landings draw from the sheet ----
    // The sample search of a writer's section: the sheet's target and slots, with the
    // section's style words on its sample strips, one-shots preferred for a strip that plays
    // written notes (unless it asks for a voicing), and no instrument (nothing picked) on any
    // other strip.
    static library::Recipe searchRecipe(const Sheet& sheet, const SectionResult& section);
    // The eight pad crates of a producer kit on `strip` (all empty unless its engine is a kit):
    // pads whose words are the same share one kit pick, each taking its own pad's crate.
    static std::array<std::vector<library::CrateEntry>, 8> kitCrates(
        const library::TagStore& store, const Sheet& sheet, int strip, unsigned seed, const library::RecentRing* ring);
    // A strip's arpeggio shape for the sheet's genre: a synth arpeggio on a synth strip, a
    // broken chord for a guitar, else the instrument's; its seed is the strip (low 8 bits) and
    // `seed` above them.
    static harmony::arp::Shape arpShapeFor(const Sheet& sheet, int strip, bool guitar, unsigned seed);
    // The arpeggio written as degrees, placed from the main melody's middle pitch when a melody
    // is given.
    static harmony::DegreePart arpPartFor(
        const harmony::arp::Shape& shape, const Sheet& sheet, const std::vector<Note>* melody);
    // The pitch the arpeggio is placed from: the melody's middle against the key's root placed
    // nearest C; none without a melody.
    static std::optional<int> arpHandFor(const Sheet& sheet, const std::vector<Note>* melody);

    // Puts the row of `path` at the head of the crate (moving it there, or taking it from the
    // store as a ranked entry); nothing for an empty path or a path neither holds.
    static void putPickFirst(
        std::vector<library::CrateEntry>& crate, const library::TagStore& store, const std::string& path);

    // ---- Set by the caller before start; kept from build to build ----
    int seed = 0; // 0: the millisecond counter when the sheet has been read
    std::optional<library::RecentRing> recent;
    std::optional<library::FitContext> fit;
    std::function<std::optional<groove::Groove>(const std::string&)> grooveLookup;
    std::function<std::optional<fx::FxShape>(const std::string&)> fxShapeLookup;
    ChatOverride chatOverride; // replaces every chat call of a build (the dry run); no key is loaded
    // Replaces the waits between attempts (tests): gets the milliseconds, returns whether the
    // build was cancelled meanwhile. Empty: the cancel token's wait.
    std::function<bool(int)> retryWaiter;
    // Replaces the master listener's hearing cache at landing (tests): a sample path gives its
    // hearing, if any. Empty: the cache.
    std::function<std::optional<harmony::Hearing>(const std::string&)> hearingLookup;

    // ---- Filled by start ----
    juce::String brief;
    Provider provider = Provider::openai;
    juce::String apiKey;
    juce::String model;
    library::Target target;
    Constraints constraints;
    library::UserVocab vocab;
    Callbacks callbacks;
    juce::String libraryBlock;
    std::array<juce::String, 18> instrumentDigests;
    std::array<std::vector<std::string>, 18> stylesHeld;
    std::vector<library::Folder> folders;
    juce::String foldersBlock;
    juce::String kitBlock;
    juce::String presetBlock;
    std::array<int, 8> padCounts {};
    band::Stock stock;
    juce::String heardBlock;
    std::array<std::pair<int, int>, 18> heardLoopCounts {}; // heard poly loops, then mono
    std::vector<library::SampleTags> heardLoopRows;
    std::vector<library::SampleTags> grooveRows;
    std::vector<harmony::Candidate> candidates;
    harmony::CandidateQuery query;
    juce::String progressionsBlock;
    std::vector<reply::ShownPick> shownPicks;
    juce::String calculatorBlock;

    // ---- Produced by a build ----
    Sheet sheet;
    juce::String masterBlock;
    juce::String noteOdds;

    // ---- Synchronisation ----
    // The busy flag: a build and an option leader each take it before anything else, so they
    // never run together; each zeroes callCount only once it holds the flag.
    std::atomic<bool> running {false};
    std::atomic<bool> cancelled {false};
    std::atomic<int> callCount {0};
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>>(true);

    // ---- The writers' state ----
    std::atomic<int> pending {0};
    std::vector<int> waveTwo;
    std::vector<int> arrangerSections;
    int fillSection = -1;
    int fillCount = 0;
    std::array<bool, 8> fillBand {};
    mutable std::mutex partsMutex;
    std::array<Part, 8> heroParts;
    std::array<Part, 8> writtenParts;

    // The landing (message thread), normally posted by `run`; public for the tests of its steps.
    void finishOnMessageThread();
    void settleProgression();
    void settlePicks();
    void settleGroove();

    // The writers' pool: five threads named "jorv-ai-writer", joined at the end, never killed.
    jorv::JobPool pool {"jorv-ai-writer", 5};

private:
    void run() override;

    // The wave plan, run by the landing after onSheet.
    void planWaves();
    void launchWave(int wave, const std::vector<int>& sections);
    void runSection(int section, int wave);
    void finishOne(int stage);
    // One chat call of the writer's for a later call ("writer:<role> <call>"), with the
    // writer's system prompt; the caller looks at `cancelled` afterwards.
    bool askWriter(int writer, const char* call, const juce::String& user, juce::String& reply, juce::String& error);
    void runArranger(int section);
    void runFills(int section);
    void runTrans(int section);
    void queue(std::function<void()> job);
    // Posts onDone (with a copy of the callbacks) after clearing `running`.
    void endBuild();

    CancelToken cancelToken;
};

} // namespace jorv::ui
