// The share sheet: what is shared (a song, a row or a column of the scene grid), its title and
// artist, a summary of what goes up, the rights tick box, a message line that turns into a
// progress bar while a share runs, and the foot pills (CANCEL and SHARE; after a share COPY,
// OPEN and DONE). The sheet holds no planning or sending: the share flow (ShareFlow) fills in
// its counts and texts and moves its stage while a share job runs; the sheet decides what each
// control shows and allows in each stage, builds every visible text and reports the user's
// actions through its callbacks. Message thread only.
#pragma once

#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "app/widgets/Pill.h"
#include "services/share/SharePlan.h"

#include <array>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class SharePanel : public juce::Component, private juce::Timer, private juce::TextEditor::Listener {
public:
    struct Target {
        share::What what = share::What::SONG;
        int index = -1; // a row (SONG, ROW) or a column (COLUMN); -1: nothing to share
        juce::String name; // what the title field starts with
    };

    // In this order; the last three are the failure stages.
    enum class Stage { idle, rendering, sending, publishing, shared, unreachable, refused, failed };

    static constexpr int kWidth = 440;
    static constexpr int kHeight = 315;
    static constexpr int kBands = 9;

    SharePanel();
    ~SharePanel() override;

    // Puts the sheet on a target with a fresh form: idle, no tick, no message or link.
    void open(const Target& target, const juce::String& artist);
    // Brings every control up to date with the fields and repaints.
    void sync();

    juce::String title() const { return titleField.getText().trim(); }
    juce::String artist() const { return artistField.getText().trim(); }
    // Why sharing cannot start; empty when it can.
    juce::String readyReason() const;
    // The words of the message area for the current stage.
    juce::String messageWords() const;
    // Summary line 1: sections, players, loops, MIDI parts and the size.
    juce::String summaryWords() const;
    // The fraction the progress bar shows while busy (0 to 1).
    double progress() const;
    void pressAction();
    // Edits a field as the user would (tests, hooks); the change is handled at once.
    void setTitleText(const juce::String& text)
    {
        titleField.setText(text, false);
        textEditorTextChanged(titleField);
    }
    // Sets the title without counting as an edit (the share flow renames it with the target).
    void renameTitle(const juce::String& text) { titleField.setText(text, false); }
    void setArtistText(const juce::String& text)
    {
        artistField.setText(text, false);
        textEditorTextChanged(artistField);
    }
    // The tick box's click.
    void toggleRights();

    bool busy() const { return stage == Stage::rendering || stage == Stage::sending || stage == Stage::publishing; }
    bool locked() const { return busy() || stage == Stage::shared; }
    // The form takes no input: locked, or no share service is set up here.
    bool inert() const { return locked() || notSetUp; }
    bool failed() const { return stage == Stage::unreachable || stage == Stage::refused || stage == Stage::failed; }

    // The nine bands of `area`, top to bottom (band 4 has no seam after it).
    static std::array<juce::Rectangle<int>, kBands> bandsOf(juce::Rectangle<int> area);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // ---- Fields (message thread; a writer calls sync() afterwards) ----
    Target target;
    bool atFirst = true, atLast = true;
    bool titleEdited = false;
    Stage stage = Stage::idle;
    int sectionCount = 0, playerCount = 0, loopCount = 0, midiCount = 0;
    double megabytes = 0.0;
    juce::String formText;
    juce::String blockerText;
    bool samplesLoading = false;
    bool rightsTicked = false;
    juce::String message;
    juce::String link;
    int renderDone = 0, renderTotal = 0;
    double sentBytes = 0.0, sendSize = 0.0;
    bool copied = false;
    juce::String playPage; // the service's public play page, for the "Ready." sentence
    // No share service is set up on this computer: the sheet says so at once and its form
    // stays inert (set by the share flow each time it opens the sheet).
    bool notSetUp = false;

    // ---- Callbacks (skipped when empty) ----
    std::function<void(share::What)> onWhat;
    std::function<void(int)> onStep;
    std::function<void()> onShare, onCancel, onClose;
    std::function<void(const juce::String&)> onArtist, onOpenLink;

    // ---- Children ----
    juce::TextEditor titleField, artistField;
    IconButton closeButton, prevButton, nextButton;
    Pill songPill, rowPill, columnPill, cancelPill, actionPill, openPill, donePill;
    juce::Rectangle<int> nameBox, tickRow, messageBox;
    std::array<juce::Rectangle<int>, 3> summaryLines;

    void restyleFields();
    void layoutFoot();

private:
    void timerCallback() override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    // Escape, the close button and CANCEL.
    void escape();
    static void setWord(Pill& pill, const juce::String& word);

    bool styled = false;
    theme::Mode styledMode = theme::dark;
};

} // namespace jorv::ui
