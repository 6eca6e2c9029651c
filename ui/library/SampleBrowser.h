// The samples browser's flow: opening and closing the samples view, its 40 ms poll (NOW and
// the deck that sets it, the end of an audition, the start of the traits pass and the tag
// saves of a pack being tagged), auditions as they are or moved into NOW's key, the hearts
// file, the view's status line, adding a sample pack (its tagging, the kinds pass over its
// rows) and forgetting a folder.
//
// The main window owns one browser beside the samples panel it drives and lends it the tag
// library with its kind and traits passes; the window's 40 ms poll calls `poll`, and its
// keys, the master bar's pill and the tracks view open and close the view through it. The
// panel's own callbacks for these are wired to the browser when it is made. What belongs to
// the rest of the interface goes through SampleBrowserHost.
//
// Message thread only. Auditions are decoded on the browser's AuditionWorker (the newest
// request only) and reach the preview player through the engine's audition slot; a pack is
// tagged on its AiTagger's thread, measured on the traits pass and sorted into loops and
// one-shots on the kind pass, each answering on the message thread.
#pragma once

#include "app/FileChoosers.h"
#include "jorv/engine/Engine.h"
#include "services/ai/AiTagger.h"
#include "services/ai/KindPass.h"
#include "services/library/SampleMatch.h"
#include "services/library/TagLibrary.h"
#include "services/library/TraitsPass.h"
#include "services/players/PlayerBook.h"
#include "ui/library/AuditionWorker.h"
#include "ui/library/SampleBrowserHost.h"
#include "ui/library/SampleNow.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace jorv::ui {

class SamplesPanel;

class SampleBrowser {
public:
    static constexpr int kPlayers = PlayerBook::kPlayers;

    // Wires the panel's callbacks of this flow (closing, auditions, hearts, packs, folders and
    // the filter) to the browser.
    SampleBrowser(Engine& engine, Transport& transport, PlayerBook& book, TagLibrary& library, KindPass& kinds,
        TraitsPass& traits, SamplesPanel& panel, SampleBrowserHost& host);
    ~SampleBrowser();
    SampleBrowser(const SampleBrowser&) = delete;
    SampleBrowser& operator=(const SampleBrowser&) = delete;

    // ---- The view ----
    // Opens the samples view (then its hearted samples and favourites when `hearts`); closes
    // it. Each does nothing when the view is already so, apart from the hearts filter.
    void open(bool hearts);
    void close();
    bool isOpen() const;
    // The view's status line: text, bar (below 0 none) and warning, set together.
    void setStatus(const juce::String& text, float progress, bool warn);

    // ---- The 40 ms poll ----
    // The decks' polls, the traits pass's start, the tag saves due, NOW and an audition's end.
    void poll();
    // The hearing pass's and the traits pass's reports.
    void hearProgress(int done, int total);
    void traitsProgress(int done, int total, bool finished);

    // ---- NOW ----
    // The session as NOW looks at it, and NOW with its label and tip.
    samplenow::Session nowSession() const;
    samplematch::Now matchNow(juce::String* label, juce::String* tip) const;

    // ---- Auditions ----
    // As it is (in time with the transport when `synced`), or moved into NOW's key (a
    // one-shot plays as it is); decoded on the audition worker, the newest request only.
    void audition(const juce::String& path, bool synced);
    void auditionInKey(const juce::String& path, int semitones, bool oneShot);
    void stopAudition();

    // ---- Hearts ----
    // "sample-hearts.txt" in the library's support folder; a save that fails is said (false).
    juce::File heartsFile() const;
    void loadHearts();
    bool saveHearts();

    // ---- Packs and folders ----
    // The folder chooser of + ADD PACK, and adding one folder: listed, tagged from its names
    // (and by the model when a key is set), then sorted by the kinds pass.
    void chooseAddPack();
    void addPack(const juce::File& folder);
    // Removes a folder's rows from the library (nothing is deleted from the disk).
    void forgetFolder(const juce::File& folder);

    // ---- Tags ----
    // Writes "tags.csv" now (answered tagging batches wait for it a few seconds at most), or
    // only when answered batches wait (the window's end).
    void saveTagsNow();
    void saveTagsIfPending();
    // The tagging of a pack ends at once (the window's end).
    void cancelTagging();

    // ---- State (read by the window and the tests) ----
    juce::String auditionPath; // the sample auditioned or loading; empty: none
    juce::uint32 nowChangedAt = 0; // when NOW last changed on the panel
    bool traitsTried = false; // the traits pass was started (or declined) since the last pack
    int traitsPollCount = 0; // polls counted towards the traits pass's start
    bool tagsSavePending = false; // answered batches not yet in "tags.csv"
    juce::uint32 tagsSaveFrom = 0; // when the first of them was answered

private:
    void heartChanged(const juce::String& path);
    void startTraitsPassWhenDue();
    void raiseAuditionGeneration();
    void startAudition(const juce::String& path, bool synced, bool inKey, int semitones, bool oneShot);
    void landAudition(const AuditionWorker::Request& request, std::shared_ptr<const SampleData> sample);
    void endAuditionWhenQuiet();
    // The pack's tagging, as its tagger reports it: the rows its names gave, a batch the
    // model answered, the end of the run (which hands the rows to the kinds pass).
    void packNamed(const juce::String& pack, bool hasKey, std::vector<library::SampleTags> rows,
        AiTagger::Progress progress);
    void packAnswered(const juce::String& pack, std::vector<library::SampleTags> rows, AiTagger::Progress progress);
    void packTagged(const juce::String& pack, AiTagger::Result result);
    void packKindsDone(const juce::String& pack, int settled, int lookedAt);
    // Clears the status line after `ms` (when `unlessHearing`, only if the hearing pass is not
    // running by then).
    void clearStatusLater(int ms, bool unlessHearing);

    Engine& engine;
    Transport& transport;
    PlayerBook& book;
    TagLibrary& tagLibrary;
    KindPass& kindPass;
    TraitsPass& traitsPass;
    SamplesPanel& panel;
    SampleBrowserHost& host;

    int auditionGeneration = 0;
    int quietPolls = 0; // polls since the preview player last played
    juce::File packFolder; // the pack being added or last added
    // From the add until the pack's kinds are settled: its tagger's thread may have ended while
    // what it posted has yet to land.
    bool packAdding = false;
    std::unique_ptr<AiTagger> packTagger;
    std::unique_ptr<FileChooserBox> packChooser;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // callbacks land only while it lives
    // Last, so that it goes first: it joins its thread.
    std::unique_ptr<AuditionWorker> auditionWorker;
};

} // namespace jorv::ui
