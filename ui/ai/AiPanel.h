// The settings window's AI page and the SAMPLES page it owns.
//
// The AI page holds the AI SETUP block (provider, a model for each job, the API key), the
// folder of samples to tag with ANALYZE and CANCEL, a status line and the pills that forget a
// folder or clear the library. It sits behind the owner gate (services/ai/AiPageGate.h): until the
// keyring has been unlocked in this run it shows only UNLOCK AI SETTINGS and a locked notice,
// and the keyring is read only after that. The SAMPLES page (shown by the settings window as
// a tab of its own, not a child of this page) holds the library table, the folder chips, the
// three bands of tag chips, the avoid-repeats option and the tags.csv import.
//
// The files: AiPanel.cpp (construction, the gate, visibility, teardown),
// AiPanelPaint.cpp (the AI page's layout and painting), AiPanelSetup.cpp (unlock,
// provider, models, key), AiPanelRuns.cpp (tagging runs, forgetting, the status refresh),
// and the table, editing, chip, own-words and SAMPLES page files.
//
// A tagging run (ANALYZE; Shift-click sends every file again) lands its rows in the tag
// library by merge and writes "tags.csv" after the name pass, after every fourth batch and at
// the end; the run's folder joins the library's folders when none has exactly its path. A
// write that fails is held in the status line as "could not write tags.csv" in red and logged.
//
// What scripted runs read in the log: "ai settings: unlocked", "ai page: locked · <notice>",
// "ai page: unlock answered · <answer>", "ai page: at X,Y WxH (un)locked" (its place on the
// screen), "ai tagging: run started on <folder>", "ai tagging: <outcome>", "ai library: N
// forgotten under <folder>" and "ai library: forget declined, the library is kept"
// (tests/e2e/aipage-e2e.sh: locked without a keyring; unlocked with one, tagging against the
// loopback chat service of tests/e2e/TagChat.cpp).
//
// Message thread only. Everything that answers later (the tagger's posted calls, the owner
// check, menus, choosers, message boxes) reaches the page through a safe pointer.
#pragma once

#include "app/FileChoosers.h"
#include "app/JorvLookAndFeel.h"
#include "app/widgets/PageStack.h"
#include "app/widgets/Pill.h"
#include "jorv/library/SampleTags.h"
#include "services/ai/AiConfig.h"
#include "services/ai/AiPageGate.h"
#include "services/ai/AiTagger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jorv::library {
struct Filter;
}

namespace jorv::ui {

class TagLibrary;

class AiPanel : public juce::Component,
                public juce::TableListBoxModel,
                public juce::ScrollBar::Listener,
                public ContentHeight {
public:
    // The SAMPLES page: paints and lays out through its AI page.
    class SamplesPage : public juce::Component, public ContentHeight {
    public:
        explicit SamplesPage(AiPanel* owner);
        ~SamplesPage() override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        AiPanel* page;
    };

    // A pill with a tooltip and a secondary-click action (right button or Ctrl-click).
    class Chip : public Pill, public juce::SettableTooltipClient {
    public:
        Chip(juce::String word, juce::Colour colour);
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;

        std::function<void()> onSecondaryClick;

    private:
        bool secondaryDown_ = false;
    };

    struct TagChip {
        std::string word;
        int count = 0;
        bool on = false; // the word is selected in the filter
        bool mine = false; // one of the user's own words
        std::unique_ptr<Chip> chip;
    };

    struct BandRow {
        std::vector<TagChip> chips;
        std::unique_ptr<Chip> more; // the overflow chip
        std::unique_ptr<Chip> add; // "+"
        int hidden = 0; // chips that did not fit at the last layout
        juce::Rectangle<int> labelArea;
    };

    enum Band : int { instrument = 0, genre = 1, style = 2 };

    // A yes/no box: `answer` runs later on the message thread with 1 for Yes and 0 for No,
    // Escape or closing. The default is JUCE's own box with a warning icon, attached to
    // `attach`; tests put their own in its place.
    using YesNoBox = std::function<void(
        const juce::String& title, const juce::String& text, juce::Component* attach, std::function<void(int)> answer)>;
    static YesNoBox yesNoBox;

    // `ask` is the owner check (empty: the keyring's unlock, localauth::authenticate).
    explicit AiPanel(TagLibrary& library, AiPageGate::Ask ask = {});
    ~AiPanel() override;

    // juce::Component
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // juce::TableListBoxModel (the library table)
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent& event) override;
    void sortOrderChanged(int columnId, bool ascending) override;
    juce::String getCellTooltip(int row, int columnId) override;

    // juce::ScrollBar::Listener
    void scrollBarMoved(juce::ScrollBar* scrollBar, double newStart) override;

    // AI setup. `pressed`: UNLOCK AI SETTINGS was pressed (a no then leaves the gate's
    // answer on the page).
    void requestUnlock(bool pressed = false);
    void revealKey();
    void applyProvider(Provider p);
    Provider commitKeyField();
    void pickModel(Job job);
    void applySetup();

    // Tagging runs, forgetting, the status refresh, folders.
    void startRun(bool resendAll);
    void refresh();
    static juce::String progressLine(const AiTagger::Progress& progress);
    void forget(bool all, bool fromSamplesPage);
    int forgetNow(const juce::File& folder);
    void analyzeFolder(const juce::File& folder, bool resendAll);
    void viewFolder(const juce::File& folder);

    // The library table.
    void applyView();
    void sortBy(const juce::String& name, bool ascending);
    void setStatus(const juce::String& text, juce::Colour colour, bool idle);
    void paintHearing(juce::Graphics& g, juce::Rectangle<int> area);

    // Table editing.
    void editCell(int row, int columnId);
    void beginBpmEdit(int row);
    void finishBpmEdit(bool commit);
    void pickKind(jorv::library::SampleTags row, juce::Rectangle<int> area);
    void pickKey(jorv::library::SampleTags row, juce::Rectangle<int> area);
    void pickGenre(jorv::library::SampleTags row, juce::Rectangle<int> area);
    void pickStyle(jorv::library::SampleTags row, juce::Rectangle<int> area);
    void pickInstrument(jorv::library::SampleTags row, juce::Rectangle<int> area);
    static juce::String sharpOf(const juce::String& name);
    void editRow(int row);
    void commitEdit(jorv::library::SampleTags row, const juce::String& message);
    // Stores what an editor made of the row it opened on: the row is read again by path and
    // only the fields that differ between `before` and `after` change.
    void commitEdit(
        const jorv::library::SampleTags& before, const jorv::library::SampleTags& after, const juce::String& message);
    // The view rebuilt and the outcome of saving "tags.csv" in the status line.
    void reportCommit(bool saved, const juce::String& message);
    void editCellAt(int row, const juce::String& column, const juce::String& value);
    void editRowAt(int row, const juce::String& text);

    // The chip bands and the folder chips.
    void rebuildBand(Band band, BandRow& bandRow);
    void pressTag(Band band, const std::string& word);
    void showOverflow(Band band);
    void rebuildChips();
    void toggleTag(const juce::String& band, const juce::String& word);
    void viewFolderAt(int n);

    // The user's own words.
    void addVocab(Band band, const juce::String& text, bool commit);
    void askRemoveVocab(const std::string& word, Chip& chip);
    int removeVocabWord(const std::string& word);
    void openVocabEditor(const juce::String& kind, const juce::String& text, bool commit);
    int removeVocab(const juce::String& word);

    // The SAMPLES page; its layout returns the height the page needs.
    int layoutSamples();
    void paintSamples(juce::Graphics& g);
    void paintIndexedCount(juce::Graphics& g, juce::Rectangle<int> area);
    // Merges a chosen tags.csv into the library and reports it; a failed write of the
    // library's own "tags.csv" is held in red and logged.
    void importTags(const juce::File& picked);

    // Rows heard and rows to hear of the background hearing pass; empty: no hearing line.
    std::function<std::pair<int, int>()> hearingProgress;
    juce::Rectangle<int> samplesStatusArea;
    juce::Rectangle<int> indexedCountArea;
    bool statusIsIdle = false; // a resting message, not repeated on the SAMPLES page
    jorv::library::Filter* filter = nullptr; // the library's view filter
    int sortColumn = 0; // 1-7 a column id, 0 none (also while VOICING sorts)
    bool sortForwards = true;
    bool voicingSort = false;
    BandRow instrumentBand, genreBand, styleBand;

    TagLibrary& library;
    AiConfig config;
    AiTagger tagger;
    std::unique_ptr<Pill> openAiPill, claudePill, geminiPill;
    std::unique_ptr<Pill> setupPill;
    bool setupOpen = true;
    std::unique_ptr<Pill> choosePill, analyzePill, cancelPill;
    std::unique_ptr<Pill> importPill;
    std::unique_ptr<Pill> getKeyPill;
    std::unique_ptr<Pill> avoidPill;
    std::unique_ptr<Pill> pickTaggerPill, pickProducerPill;
    std::unique_ptr<Pill> forgetPill, clearPill;
    std::unique_ptr<Pill> samplesForgetPill, samplesClearPill;
    std::unique_ptr<Chip> allFoldersChip;
    std::vector<std::unique_ptr<Chip>> folderChips;
    juce::File viewedFolder; // empty: every folder
    juce::Rectangle<int> libraryLabelArea;
    juce::TextEditor taggerModelField, producerModelField;
    juce::TextEditor keyField;
    juce::TableListBox table;
    juce::TextEditor bpmEditor;
    int bpmRow = -1;
    bool bpmFinishing = false;
    juce::File folder; // chosen for tagging runs
    juce::String status;
    juce::Colour statusColour;
    juce::String heldStatus;
    juce::Colour heldColour;
    int progressDone = 0, progressTotal = 0;
    int batchesLanded = 0;
    bool keyLoaded = false;
    int keyProvider = 0; // a Provider
    bool unlocked = false;
    bool unlockPending = false;
    std::unique_ptr<Pill> unlockPill;
    std::vector<jorv::library::SampleTags> rows; // filtered, sorted copies
    std::unique_ptr<FileChooserBox> chooser;
    theme::Look look;
    juce::Rectangle<int> folderArea, statusArea, noteArea, keyLabelArea, keyHintArea, providerLabelArea,
        folderLabelArea, repeatsLabelArea, repeatsNoteArea, summaryArea, taggerLabelArea, producerLabelArea,
        taggerNoteArea, producerNoteArea;
    // The owner check: the keyring's unlock, asked once at a time, never failing open.
    AiPageGate gate;
    // Runs after each answer of the owner check, yes or no (the main window's guide reads
    // whether the page stays locked for want of a keyring).
    std::function<void()> onLockAnswered;
    std::unique_ptr<SamplesPage> samplesPage;

private:
    // The construction, one group of widgets at a time, in the order they are stacked.
    // OpenAI, Claude and Gemini.
    void makeProviderPills();
    // A model field for each job and the API key's field.
    void makeModelAndKeyFields();
    // GET A KEY and the two model pickers.
    void makePickPills();
    // CHOOSE FOLDER, ANALYZE, CANCEL and the SAMPLES page's IMPORT tags.csv.
    void makeFolderPills();
    // FORGET FOLDER and CLEAR LIBRARY on both pages.
    void makeForgetPills();
    void makeUnlockAndSetupPills();
    // The SAMPLES page's avoid-repeats option.
    void makeAvoidPill();
    // The library table and its columns.
    void makeTable();
    // The table's inline BPM editor, hidden until a BPM cell is edited.
    void makeBpmEditor();
    // Each band's overflow and "+" chips.
    void makeBandChips();

    void stopTagger();
    // A "tags.csv" write that failed: held in red on both pages and logged.
    void holdWriteFailure(const char* during);
    // Saves the library; on failure holds the write failure.
    bool saveLibrary(const char* during);
    // Every row is merged and stored; the run's folder joins the library's list.
    void landNamedRows(
        const juce::File& runFolder, std::vector<jorv::library::SampleTags> rows, const AiTagger::Progress& progress);
    void landBatch(std::vector<jorv::library::SampleTags> rows, const AiTagger::Progress& progress);
    void landProgress(const AiTagger::Progress& progress);
    void landOutcome(AiTagger::Result result);
    // The status line while a run goes: a held failure, else the progress line.
    void showRunStatus(const AiTagger::Progress& progress);
    juce::Colour toneColour(int tone) const;
    // Where the page is on the screen, in the log (scripted runs click by it).
    void logPlace();
    // The AI page's children, for the lock gate.
    std::vector<juce::Component*> aiChildren();

    JUCE_DECLARE_NON_COPYABLE(AiPanel)
};

} // namespace jorv::ui
