// The AI page's construction, its lock gate, what showing it does, and its teardown; the
// chips' secondary click and the SAMPLES page's hand-over to its AI page.
#include "ui/ai/AiPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/StylePicker.h"
#include "platform/Opener.h"
#include "services/library/TagLibrary.h"

namespace jorv::ui {

namespace {

// The provider's page where its API keys are made; empty outside the three.
juce::String keyPageOf(Provider p)
{
    switch (p) {
    case Provider::openai:
        return "https://platform.openai.com/api-keys";
    case Provider::anthropic:
        return "https://console.anthropic.com/settings/keys";
    case Provider::gemini:
        return "https://aistudio.google.com/app/apikey";
    }
    return {};
}

// The tag editors' field look, without their indents; `masked` shows bullets for the key.
void styleEditor(juce::TextEditor& editor, bool masked)
{
    styleTagField(editor, {});
    editor.setIndents(0, 0);
    if (masked)
        editor.setPasswordCharacter(static_cast<juce::juce_wchar>(0x2022));
}

// A pill with its word and colour, made visible on `parent`.
void makeShownPill(std::unique_ptr<Pill>& pill, const char* word, juce::Colour colour, juce::Component& parent)
{
    pill = std::make_unique<Pill>(juce::String::fromUTF8(word), colour);
    pill->setVisible(true);
    parent.addAndMakeVisible(*pill);
}

} // namespace

// ---- Chip --------------------------------------------------------------------------------

AiPanel::Chip::Chip(juce::String chipWord, juce::Colour chipColour)
    : Pill(std::move(chipWord), chipColour)
{
}

void AiPanel::Chip::mouseDown(const juce::MouseEvent& e)
{
    // A chip without a secondary action (a built-in word) takes a right-click as a click.
    secondaryDown_ = e.mods.isPopupMenu() && onSecondaryClick != nullptr;
    // A secondary press is kept from Pill, and the flag makes mouseUp keep the matching release
    // from it too, so Pill never sees half a click.
    if (!secondaryDown_)
        Pill::mouseDown(e);
}

void AiPanel::Chip::mouseUp(const juce::MouseEvent& e)
{
    if (secondaryDown_) {
        secondaryDown_ = false;
        // The position is relative to the chip, so sliding off before letting go cancels the
        // action. The flag is already cleared, and nothing of the chip is read once the action has
        // run.
        if (e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight() && onSecondaryClick)
            onSecondaryClick();
        return;
    }
    Pill::mouseUp(e);
}

// ---- SamplesPage -------------------------------------------------------------------------

AiPanel::SamplesPage::SamplesPage(AiPanel* owner)
    : page(owner)
{
}

AiPanel::SamplesPage::~SamplesPage()
{
    // The look is a member of the AiPanel, so the page lets go of it before either is destroyed.
    setLookAndFeel(nullptr);
}

void AiPanel::SamplesPage::paint(juce::Graphics& g)
{
    page->paintSamples(g);
}

void AiPanel::SamplesPage::resized()
{
    // Also called directly by rebuildChips, since new folder chips need placing even when the
    // page's size has not changed.
    reportContentHeight(page->layoutSamples());
}

// ---- AiPanel -----------------------------------------------------------------------------

AiPanel::AiPanel(TagLibrary& lib, AiPageGate::Ask ask)
    : filter(&lib.filter)
    , library(lib)
    , statusColour(theme::dim)
    , heldColour(theme::dim)
    , gate(std::move(ask))
{
    table.setName({});
    taggerModelField.setName({});
    producerModelField.setName({});
    keyField.setName({});
    bpmEditor.setName({});

    setLookAndFeel(&look);
    // Made before the builders below, because several of them put their widgets on *samplesPage.
    samplesPage = std::make_unique<SamplesPage>(this);
    samplesPage->setLookAndFeel(&look);

    makeProviderPills();
    makeModelAndKeyFields();
    makePickPills();
    makeFolderPills();
    makeForgetPills();
    makeUnlockAndSetupPills();
    makeAvoidPill();
    makeTable();
    makeBpmEditor();
    table.getVerticalScrollBar().addListener(this);
    makeBandChips();

    rebuildChips();
    applyView();
    refresh();

    // The lock gate.
    for (auto* child : aiChildren())
        child->setVisible(unlocked);
    // aiChildren includes this pill, so the loop has just hidden it with the rest of a locked
    // page; here it gets the opposite state.
    unlockPill->setVisible(!unlocked);

    applySetup();
    repaint();
}

void AiPanel::makeProviderPills()
{
    makeShownPill(openAiPill, "OpenAI", theme::focus, *this);
    openAiPill->on = config.provider == Provider::openai;
    openAiPill->onClick = [this] { applyProvider(Provider::openai); };
    makeShownPill(claudePill, "Claude", theme::focus, *this);
    claudePill->on = config.provider == Provider::anthropic;
    claudePill->onClick = [this] { applyProvider(Provider::anthropic); };
    makeShownPill(geminiPill, "Gemini", theme::focus, *this);
    geminiPill->on = config.provider == Provider::gemini;
    geminiPill->onClick = [this] { applyProvider(Provider::gemini); };
}

void AiPanel::makeModelAndKeyFields()
{
    // The focus handler keeps a reference to the field, which is sound only because both fields
    // are members of this panel. The text is stored, trimmed, when the field is left and not on
    // each keystroke.
    const auto modelField = [this](juce::TextEditor& field, Job job) {
        styleEditor(field, false);
        field.setText(config.modelFor(job), juce::dontSendNotification);
        field.onFocusLost = [this, &field, job] { config.setModel(job, field.getText().trim()); };
        addAndMakeVisible(field);
    };
    modelField(taggerModelField, Job::tagger);
    modelField(producerModelField, Job::producer);

    styleEditor(keyField, true);
    // Until keyLoaded is set, leaving the field commits nothing, so a field not yet filled is not
    // taken for an entered key.
    keyField.onFocusLost = [this] {
        if (!keyLoaded)
            return;
        // Read before the commit, to tell whether the key belongs to another provider. With OpenAI
        // selected and Provider::anthropic returned, the page switches to anthropic and says so;
        // with the same provider returned, it only refreshes.
        const Provider before = config.provider;
        const Provider owner = commitKeyField();
        if (owner == before) {
            refresh();
            return;
        }
        applyProvider(owner);
        const juce::String name = juce::String::fromUTF8(providerName(owner));
        // Set after applyProvider so that this message is the one left standing.
        setStatus("that is a " + name + " key " + juce::String::fromUTF8("\u2014") + " switched to " + name,
            theme::amber, false);
    };
    addAndMakeVisible(keyField);
}

void AiPanel::makePickPills()
{
    makeShownPill(getKeyPill, "GET A KEY", theme::blue, *this);
    // The provider is read at the click, so the link follows a later switch without the pill being
    // rebuilt.
    getKeyPill->onClick = [this] { platform::openWebLink(keyPageOf(config.provider)); };
    makeShownPill(pickTaggerPill, "PICK \u25be", theme::blue, *this);
    pickTaggerPill->onClick = [this] { pickModel(Job::tagger); };
    makeShownPill(pickProducerPill, "PICK \u25be", theme::blue, *this);
    pickProducerPill->onClick = [this] { pickModel(Job::producer); };
}

void AiPanel::makeFolderPills()
{
    SafePointer<AiPanel> safe(this);
    makeShownPill(choosePill, "CHOOSE FOLDER", theme::blue, *this);
    choosePill->onClick = [this, safe] {
        ChooserRequest request;
        request.key = "samples folder";
        request.title = "A folder of samples";
        request.kind = ChooserRequest::Kind::openFolder;
        request.start = folder;
        // The folder and tags.csv choosers share this one member, so opening either replaces the
        // other. The answer comes later and goes through the safe pointer, not `this`.
        chooser = std::make_unique<FileChooserBox>(request, this, [safe](const juce::File& picked) {
            // An empty file is no directory, so an answer without a choice leaves the earlier
            // folder in place.
            if (safe == nullptr || !picked.isDirectory())
                return;
            safe->folder = picked;
            safe->refresh();
        });
    };
    makeShownPill(analyzePill, "ANALYZE", theme::focus, *this);
    analyzePill->on = true;
    // Shift-click resends every file (window managers here take Alt-click for themselves).
    analyzePill->onClick = [this] { startRun(juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown()); };
    makeShownPill(cancelPill, "CANCEL", theme::red, *this);
    cancelPill->onClick = [this] { stopTagger(); };

    makeShownPill(importPill, "IMPORT tags.csv", theme::green, *samplesPage);
    importPill->onClick = [this, safe] {
        ChooserRequest request;
        request.key = "tags.csv";
        request.title = "A tags.csv from another build";
        request.patterns = "*.csv";
        chooser = std::make_unique<FileChooserBox>(request, samplesPage.get(), [safe](const juce::File& picked) {
            if (safe == nullptr || picked == juce::File() || !picked.existsAsFile())
                return;
            safe->importTags(picked);
        });
    };
}

void AiPanel::makeForgetPills()
{
    makeShownPill(forgetPill, "FORGET FOLDER", theme::red, *this);
    // The first flag picks the whole library over one folder, the second says the request came
    // from the SAMPLES page. The four pills cover the four combinations, for example (true, true)
    // for CLEAR LIBRARY there.
    forgetPill->onClick = [this] { forget(false, false); };
    makeShownPill(clearPill, "CLEAR LIBRARY", theme::red, *this);
    clearPill->onClick = [this] { forget(true, false); };
    makeShownPill(samplesForgetPill, "FORGET FOLDER", theme::red, *samplesPage);
    samplesForgetPill->onClick = [this] { forget(false, true); };
    makeShownPill(samplesClearPill, "CLEAR LIBRARY", theme::red, *samplesPage);
    samplesClearPill->onClick = [this] { forget(true, true); };
}

void AiPanel::makeUnlockAndSetupPills()
{
    makeShownPill(unlockPill, "UNLOCK AI SETTINGS", theme::blue, *this);
    unlockPill->onClick = [this] { requestUnlock(true); };

    makeShownPill(setupPill, "AI SETUP", theme::blue, *this);
    setupPill->outlined = true;
    // Folding the block takes the focus from whichever component has it, because the model and key
    // fields store their text only when they lose focus.
    setupPill->onClick = [this] {
        setupOpen = !setupOpen;
        if (!setupOpen)
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();
        applySetup();
    };
}

void AiPanel::makeAvoidPill()
{
    makeShownPill(avoidPill, "AVOID REPEATING SAMPLES", theme::blue, *samplesPage);
    avoidPill->on = config.avoid_repeats;
    // The option is saved at each click. The pill keeps its own copy of the state, so both must
    // change together.
    avoidPill->onClick = [this] {
        config.avoid_repeats = !config.avoid_repeats;
        config.save();
        avoidPill->on = config.avoid_repeats;
        avoidPill->repaint();
        samplesPage->repaint();
    };
}

void AiPanel::makeTable()
{
    table.setModel(this);
    table.setColour(juce::ListBox::backgroundColourId, theme::sunken);
    table.setColour(juce::ListBox::outlineColourId, theme::border);
    table.setOutlineThickness(1);
    table.setHeaderHeight(20);
    table.setRowHeight(20);
    auto& header = table.getHeader();
    header.setColour(juce::TableHeaderComponent::backgroundColourId, theme::panel2);
    header.setColour(juce::TableHeaderComponent::textColourId, theme::dim2);
    header.setColour(juce::TableHeaderComponent::outlineColourId, theme::border);
    struct Column {
        int id;
        const char* title;
        int width, minimum;
    };
    // The ids are not in display order: VOICING has id 8 but stands fourth. Cell and sort
    // callbacks receive the id, not the position, so a column can be moved here without changing
    // them, but its id must stay. The starting widths add up to 858 pixels, the minimums to 494.
    static constexpr Column kColumns[] = {{1, "FILE", 236, 120}, {2, "INSTRUMENT", 110, 70}, {3, "KIND", 60, 56},
        {8, "VOICING", 56, 48}, {4, "BPM", 52, 40}, {5, "KEY", 64, 40}, {6, "GENRE", 130, 60}, {7, "STYLE", 150, 60}};
    // Without the draggable and appearsOnColumnMenu flags, the user can resize and sort columns
    // but not reorder or hide them.
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
        | juce::TableHeaderComponent::sortable;
    // The -1 leaves a column's maximum width unlimited.
    for (const auto& c : kColumns)
        header.addColumn(c.title, c.id, c.width, c.minimum, -1, flags);
    samplesPage->addAndMakeVisible(table);
}

void AiPanel::makeBpmEditor()
{
    styleEditor(bpmEditor, false);
    // Digits only and at most three, so the text is empty or a whole number from 0 to 999; a sign
    // or decimal point cannot be typed.
    bpmEditor.setInputRestrictions(3, "0123456789");
    bpmEditor.setJustification(juce::Justification::centredLeft);
    // Return and leaving the field both commit, and only Escape discards. Losing the focus can
    // call finishBpmEdit(true) after one of the keys has already ended the edit.
    bpmEditor.onReturnKey = [this] { finishBpmEdit(true); };
    bpmEditor.onEscapeKey = [this] { finishBpmEdit(false); };
    bpmEditor.onFocusLost = [this] { finishBpmEdit(true); };
    // Added after the table, its sibling on the page, so it is drawn above the cells; makeTable
    // has to run first.
    samplesPage->addChildComponent(bpmEditor);
}

void AiPanel::makeBandChips()
{
    // These two chips last as long as the panel: rebuildBand clears only row.chips. Their clicks
    // can therefore act directly, while the word chips must post their work to survive the
    // rebuild.
    for (const Band band : {Band::instrument, Band::genre, Band::style}) {
        BandRow& row = band == Band::instrument ? instrumentBand : band == Band::genre ? genreBand : styleBand;
        row.more = std::make_unique<Chip>(juce::String(), theme::blue);
        row.more->outlined = true;
        row.more->onClick = [this, band] { showOverflow(band); };
        samplesPage->addAndMakeVisible(*row.more);
        row.add = std::make_unique<Chip>("+", theme::amber);
        row.add->outlined = true;
        row.add->setTooltip("add a word of your own to this row");
        row.add->onClick = [this, band] { addVocab(band, {}, false); };
        samplesPage->addAndMakeVisible(*row.add);
    }
}

AiPanel::~AiPanel()
{
    // The run is cancelled first, while the members it works with are still whole.
    stopTagger();
    table.getVerticalScrollBar().removeListener(this);
    setLookAndFeel(nullptr);
    // The table, the BPM editor and the page's pills and chips are its children but belong to this
    // panel. Destroying the page only detaches them; they go later with the other members.
    samplesPage.reset();
    chooser.reset();
}

// A new widget on the AI page has to be listed here, or the lock gate will not hide it. The
// SAMPLES page's widgets are left out, so they stay usable while the AI page is locked. The
// pointers own nothing and are null until the make functions have run.
std::vector<juce::Component*> AiPanel::aiChildren()
{
    return {openAiPill.get(), claudePill.get(), geminiPill.get(), getKeyPill.get(), pickTaggerPill.get(),
        pickProducerPill.get(), &taggerModelField, &producerModelField, &keyField, setupPill.get(), choosePill.get(),
        analyzePill.get(), cancelPill.get(), forgetPill.get(), clearPill.get(), unlockPill.get()};
}

void AiPanel::stopTagger()
{
    // AiTagger::cancel asks the thread to exit, sets the stop flag under its lock, wakes the
    // waiting workers and cancels the chat calls in flight.
    tagger.cancel();
}

// JUCE calls this for the page's own visibility flag. A page already flagged visible that is put
// into a window gets parentHierarchyChanged instead, so both do the same work. isShowing also
// needs each parent visible, so nothing is revealed or logged during construction.
void AiPanel::visibilityChanged()
{
    if (!isShowing())
        return;
    revealKey();
    logPlace();
}

void AiPanel::parentHierarchyChanged()
{
    if (!isShowing())
        return;
    // Can run many times in the page's life, as each move within a showing hierarchy comes through
    // here.
    revealKey();
    logPlace();
}

} // namespace jorv::ui
