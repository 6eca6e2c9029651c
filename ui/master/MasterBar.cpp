/*
 * Builds the strip of controls along the master bar, lays them out in one row of named cells and
 * paints the captions that span them. User actions leave through optional callbacks or go straight
 * to the transport, while the owner pushes state back through setters that repaint only on a
 * change. Play state, tempo and beat are not pushed: poll copies them from the transport, so it
 * has to be called regularly. The root, mood and bank held here are what the widgets are redrawn
 * from. Two drag gestures share the bar: the tempo caption can be dragged out, and a drag held
 * over SAMPLES fires a delayed callback.
 */
#include "ui/master/MasterBar.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/harmony/ChordNames.h"
#include "services/scenes/DragPayloads.h"
#include "services/strips/ControlRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Indexed by mood, 0 to 4. The order must match scaleField's items and the short words below, and
// respell relies on 1 and 4 being the moods with a major third.
const char* const kBarMoods[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};
const char* const kBarMoodShort[] = {"min", "maj", "dor", "phr", "mix"};

} // namespace

MasterBar::TipPill::TipPill(const juce::String& word, const juce::String& tip)
    : Pill(word, theme::blue)
{
    setTooltip(tip);
}

MasterBar::GripCover::GripCover(MasterBar& owner)
    : bar(&owner)
{
}

// The cover is a child lying above the tempo field, so it receives the mouse first and hands each
// event to the bar. Events are converted to the bar's coordinates because the bar tests them
// against gripCover.getBounds(), which is relative to the bar.
void MasterBar::GripCover::mouseMove(const juce::MouseEvent& e)
{
    bar->mouseMove(e.getEventRelativeTo(bar));
}

void MasterBar::GripCover::mouseExit(const juce::MouseEvent& e)
{
    bar->mouseExit(e.getEventRelativeTo(bar));
}

void MasterBar::GripCover::mouseDown(const juce::MouseEvent& e)
{
    bar->mouseDown(e.getEventRelativeTo(bar));
}

void MasterBar::GripCover::mouseDrag(const juce::MouseEvent& e)
{
    bar->mouseDrag(e.getEventRelativeTo(bar));
}

// The controls are created before any setter, layout or poll can run, since those dereference them
// without a null check. The grip cover is added last so that it stacks above the tempo field;
// added earlier, it would lose the mouse to that field.
MasterBar::MasterBar(jorv::Transport& t)
    : transport(t)
    , statusColour(theme::green)
{
    makeBankPills();
    makePanelToggles();
    makePlayButton();
    makeTempoField();
    makeKeyFields();
    makeMetronome();
    makePromptAndCreate();
    makeSnapshotAndSetup();
    // The grip cover, over everything
    addAndMakeVisible(gripCover);
}

void MasterBar::makeBankPills()
{
    bankA = std::make_unique<Pill>("A", theme::blue);
    bankB = std::make_unique<Pill>("B", theme::blue);
    bankC = std::make_unique<Pill>("C", theme::blue);
    for (int i = 0; i < 3; ++i) {
        Pill& pill = *bankPill(i);
        pill.style = 1;
        pill.onClick = [this, i] {
            // The press is reported even when the bank is already the current one; setBank then
            // returns early, so onBank fires only on a real change. The press also comes first, so
            // its handler runs before the bank moves.
            if (onBankPressed)
                onBankPressed(i);
            setBank(i);
        };
        addAndMakeVisible(pill);
    }
    bankA->on = true;
}

void MasterBar::makePanelToggles()
{
    samplesToggle = std::make_unique<TipPill>("SAMPLES", jorv::ui::fromUtf8("Samples \xe2\x80\x94 Ctrl+L"));
    tracksToggle = std::make_unique<TipPill>("TRACKS", jorv::ui::fromUtf8("Tracks \xe2\x80\x94 Ctrl+T"));
    mixToggle = std::make_unique<TipPill>("MIX", jorv::ui::fromUtf8("Mixer \xe2\x80\x94 Ctrl+M"));
    for (TipPill* pill : {samplesToggle.get(), tracksToggle.get(), mixToggle.get()}) {
        pill->style = 1;
        addAndMakeVisible(*pill);
    }
    samplesToggle->neonSize = 8.0f;
    tracksToggle->neonSize = 8.0f;
    samplesToggle->onClick = [this] {
        if (onSamples)
            onSamples();
    };
    tracksToggle->onClick = [this] {
        if (onTracks)
            onTracks();
    };
    mixToggle->onClick = [this] {
        if (onMixer)
            onMixer();
    };
}

void MasterBar::makePlayButton()
{
    playButton = std::make_unique<TransportButton>();
    playButton->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    playButton->neon = true;
    playButton->beatLights = true;
    playButton->onClick = [this] { pressPlay(); };
    addAndMakeVisible(*playButton);
}

void MasterBar::makeTempoField()
{
    bpmField = std::make_unique<NumField>(
        static_cast<float>(Transport::kMinBpm), static_cast<float>(Transport::kMaxBpm), 0.3f, theme::amber);
    bpmField->setFontStyle(22.0f, theme::amber);
    bpmField->setLook(NumField::stack, {});
    bpmField->setValueFontSize(22.0f);
    // The transport's tempo is brought into the field's range first. The tempo found at
    // construction also becomes the field's default value.
    const auto startBpm = static_cast<float>(std::clamp(transport.bpm(), Transport::kMinBpm, Transport::kMaxBpm));
    bpmField->value = startBpm;
    bpmField->defaultValue = startBpm;
    bpmField->hasDefault = true;
    bpmField->format = [](float v) { return roundedText(v, 1); };
    bpmField->onChange = [this](float v) { transport.setBpm(v); };
    addAndMakeVisible(*bpmField);
}

void MasterBar::makeKeyFields()
{
    // The key
    keyField = std::make_unique<SelectField>(theme::blue);
    keyField->items = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    keyField->scrub = true;
    keyField->firstChoice = 0;
    keyField->lastChoice = -1;
    keyField->doubleClickChoice = 0;
    keyField->captioned = true;
    // A blank caption: the word KEY is painted once by the bar, centred across the key, mood and
    // AUTO cells.
    keyField->caption = " ";
    keyField->onChange = [this](int k) { pickKey(k); };
    addAndMakeVisible(*keyField);

    // The mood
    scaleField = std::make_unique<SelectField>(theme::blue);
    scaleField->items = {"minor", "major", "dorian", "phrygian", "mixolydian"};
    scaleField->captioned = true;
    scaleField->caption = " ";
    scaleField->onChange = [this](int m) { pickMood(m); };
    addAndMakeVisible(*scaleField);

    // AUTO: the key follows the master
    keyAuto = std::make_unique<KeyAuto>();
    keyAuto->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    keyAuto->syncTooltip();
    keyAuto->onClick = [this] {
        // The button flips its own state before reporting it. Picking a key or mood by hand turns
        // it off again through keyAutoOff.
        keyAuto->on = !keyAuto->on;
        keyAuto->syncTooltip();
        keyAuto->repaint();
        if (onKeyAuto)
            onKeyAuto(keyAuto->on);
    };
    addAndMakeVisible(*keyAuto);
    // Needs both keyField and scaleField, so it comes after they are made. It replaces the sharp
    // names above with the spelling that suits the starting key and mood.
    respell();
}

void MasterBar::makeMetronome()
{
    clickPill = std::make_unique<Pill>("OFF", theme::green);
    clickPill->style = 2;
    clickPill->caption = " ";
    clickPill->onClick = [this] {
        const bool on = !clickPill->on;
        // The pill is updated first and the callback told afterwards. setClick itself reports
        // nothing, so the owner can call it to mirror a state without an echo.
        setClick(on);
        if (onMetronome)
            onMetronome(on);
    };
    addAndMakeVisible(*clickPill);
    clickLevel = std::make_unique<Knob>("", 0.0f, 1.0f, 0.5f, theme::green);
    clickLevel->value = 0.5f;
    clickLevel->labelColour = theme::dim2;
    clickLevel->showValue = false;
    clickLevel->format = [](float v) { return juce::String(static_cast<int>(v * 100.0f)) + "%"; };
    clickLevel->onChange = [this](float v) {
        if (onClickLevel)
            onClickLevel(v);
    };
    addAndMakeVisible(*clickLevel);
}

void MasterBar::makePromptAndCreate()
{
    promptBar = std::make_unique<PromptBar>();
    promptBar->setNeon();
    promptBar->onSubmit = [this](const juce::String& brief) { submitBrief(brief); };
    addAndMakeVisible(*promptBar);
    chordScreen = std::make_unique<ChordScreen>();
    chordScreen->refreshTips();
    addAndMakeVisible(*chordScreen);
    buildButton = std::make_unique<BuildButton>();
    buildButton->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    buildButton->corner = true;
    buildButton->busyText = jorv::ui::fromUtf8("\xe2\x80\xa6");
    buildButton->iconPainter = theme::noteIcon;
    buildButton->iconInset = 5.0f;
    buildButton->mainTip = {};
    buildButton->cornerTip = "Create settings: what the next CREATE may touch";
    // Pressing the button sends whatever text is in the prompt's editor, by the same path as
    // submitting it from the prompt.
    buildButton->onClick = [this] { submitBrief(promptBar->editor.getText()); };
    buildButton->onCorner = [this] {
        if (onCreateSettings)
            onCreateSettings();
    };
    addAndMakeVisible(*buildButton);
}

void MasterBar::makeSnapshotAndSetup()
{
    snapshotButton = std::make_unique<IconButton>(jorv::ui::fromUtf8("\xe2\x96\xa3"), 15.0f, theme::focus);
    snapshotButton->painter = theme::jorvMark;
    snapshotButton->inset = 8.0f;
    snapshotButton->flat = true;
    snapshotButton->setTooltip("Snapshots: save this moment, jump back to it on the bar");
    snapshotButton->onClick = [this] {
        if (onScenes)
            onScenes();
    };
    addAndMakeVisible(*snapshotButton);
    settingsButton = std::make_unique<IconButton>(jorv::ui::fromUtf8("\xe2\x9a\x99"), 15.0f, theme::blue);
    settingsButton->painter = theme::gearIcon;
    settingsButton->inset = 9.0f;
    settingsButton->tinted = true;
    settingsButton->flat = true;
    settingsButton->caption = "SETUP";
    settingsButton->setTooltip("Settings: audio, MIDI, AI, time-stretch, projects");
    settingsButton->onClick = [this] {
        if (onSettings)
            onSettings();
    };
    addAndMakeVisible(*settingsButton);
}

MasterBar::~MasterBar() = default;

// Takes 0, 1 or 2; any index other than 0 or 1 yields bank C, so callers check the range
// themselves.
Pill* MasterBar::bankPill(int i) const
{
    return i == 0 ? bankA.get() : i == 1 ? bankB.get() : bankC.get();
}

// ---- Controls ----

void MasterBar::pressPlay()
{
    // Only the transport is changed here. The button's own look follows at the next poll, which
    // reads the same flag.
    const bool playing = transport.playing.load(std::memory_order_relaxed);
    if (playing)
        diag::log("transport: stopped by the bar's play button");
    transport.setPlaying(!playing);
}

// Does nothing when AUTO is already off, so onKeyAuto(false) is sent once per switch-off and not
// on each manual pick.
void MasterBar::keyAutoOff()
{
    if (!keyAuto->on)
        return;
    keyAuto->on = false;
    keyAuto->syncTooltip();
    keyAuto->repaint();
    if (onKeyAuto)
        onKeyAuto(false);
}

void MasterBar::pickKey(int k)
{
    keyAutoOff();
    // Read after keyAutoOff, whose callback may itself have set another key, so that onKey gets
    // the root in force just before this pick.
    const int from = keyRoot;
    keyRoot = std::clamp(k, 0, 11);
    respell();
    if (onKey)
        onKey(from, keyRoot);
}

void MasterBar::pickMood(int m)
{
    keyAutoOff();
    mood = std::clamp(m, 0, 4);
    respell();
}

void MasterBar::submitBrief(const juce::String& brief)
{
    // A build under way is never joined by a second one, whichever way the brief came.
    if (buildButton->busy || !onPrompt)
        return;
    onPrompt(brief);
}

// ---- Operations ----

void MasterBar::setBank(int b)
{
    // Out-of-range and repeated banks are ignored without a callback.
    if (b < 0 || b > 2 || b == bank)
        return;
    bank = b;
    for (int i = 0; i < 3; ++i) {
        Pill& pill = *bankPill(i);
        // While the mixer is open no bank pill is lit, but the chosen bank is still stored, so
        // closing the mixer lights the right one.
        const bool lit = !mixerOpen && i == bank;
        if (pill.on != lit) {
            pill.on = lit;
            pill.repaint();
        }
    }
    if (onBank)
        onBank(bank);
}

void MasterBar::setMixerOpen(bool open)
{
    mixerOpen = open;
    if (mixToggle->on != open) {
        mixToggle->on = open;
        mixToggle->repaint();
    }
    for (int i = 0; i < 3; ++i) {
        Pill& pill = *bankPill(i);
        const bool lit = !open && i == bank;
        if (pill.on != lit) {
            pill.on = lit;
            pill.repaint();
        }
    }
}

void MasterBar::setScenesOpen(bool open)
{
    scenesOpen = open;
    if (snapshotButton->on != open) {
        snapshotButton->on = open;
        snapshotButton->repaint();
    }
    // The mouse may be resting on the caption as the state changes, and no mouse event would then
    // come to clear the hover. The flag is set above so that gripLive sees the new state.
    if (!gripLive())
        setGripHover(false);
    repaint(bpmCaption);
}

void MasterBar::setHostControlled(bool controlled)
{
    if (controlled == hostControlled)
        return;
    hostControlled = controlled;
    // With a host in control, play and tempo cannot be operated here, but poll still updates both
    // so they show what the transport does.
    playButton->setEnabled(!controlled);
    bpmField->setEnabled(!controlled);
    playButton->synced = controlled;
    bpmField->setInert(controlled);
    if (!gripLive())
        setGripHover(false);
    repaint();
}

// Sets key and mood from outside without calling onKey and without switching AUTO off, unlike
// pickKey. A mood name that is not in the list leaves the mood as it was.
void MasterBar::setKeyAndMood(int k, const juce::String& moodName)
{
    // Wraps any integer into 0 to 11, negatives included: -1 gives -1 + 12 = 11, and 14 gives 2.
    // The second modulo brings 12 to 23 back into range.
    keyRoot = ((k % 12) + 12) % 12;
    if (keyField->index != keyRoot) {
        keyField->index = keyRoot;
        keyField->repaint();
    }
    const juce::String word = moodName.trim().toLowerCase();
    for (int i = 0; i < 5; ++i)
        if (word == kBarMoods[i]) {
            mood = i;
            if (scaleField->index != i) {
                scaleField->index = i;
                scaleField->repaint();
            }
        }
    respell();
}

void MasterBar::setClick(bool on)
{
    const juce::String word = on ? "ON" : "OFF";
    if (clickPill->on == on && clickPill->word == word)
        return;
    clickPill->on = on;
    clickPill->word = word;
    clickPill->repaint();
}

void MasterBar::showStatus(const juce::String& text, juce::Colour colour)
{
    if (text == statusText && colour == statusColour)
        return;
    statusText = text;
    statusColour = colour;
    sayInPrompt();
}

// The count takes the place of the status text while it is not zero. The text from showStatus is
// kept meanwhile, so it returns when the count goes back to zero.
void MasterBar::setDroppedBlocks(std::int64_t count)
{
    const bool crossed = (count != 0) != (droppedBlocks != 0);
    droppedBlocks = count;
    if (crossed)
        sayInPrompt();
}

void MasterBar::setOctave(int shift)
{
    if (shift == octave)
        return;
    octave = shift;
    repaint(octaveArea);
}

void MasterBar::sayInPrompt()
{
    const bool dropped = droppedBlocks != 0;
    const juce::String text = dropped ? "DROPPED " + juce::String(droppedBlocks) : statusText;
    promptBar->dotColour = dropped ? theme::red : statusColour;
    promptBar->setStatus(text, false, {});
    // Read from the prompt's status, so it must follow setStatus; with no text there is no dot.
    promptBar->showDot = promptBar->status.isNotEmpty();
    // Called by hand because JUCE calls resized only when a component's size changes, and here
    // only the contents did.
    promptBar->resized();
    promptBar->repaint();
}

void MasterBar::poll()
{
    const bool playing = transport.playing.load(std::memory_order_relaxed);
    if (playButton->playing != playing) {
        playButton->playing = playing;
        playButton->repaint();
    }
    const auto bpm = static_cast<float>(std::clamp(transport.bpm(), Transport::kMinBpm, Transport::kMaxBpm));
    if (bpmField->value != bpm) {
        // Written straight to the field instead of through onChange, so showing the transport's
        // tempo does not set it again.
        bpmField->value = bpm;
        bpmField->repaint();
    }
    int beat = -1;
    if (playing) {
        // The beat within a bar of four, counted from 0: position 5.7 floors to 5, and 5 mod 4
        // lights beat 1. A stopped transport or a position before beat 0 gives -1, meaning no
        // beat.
        const double b = std::floor(transport.beatAt(transport.position.load(std::memory_order_relaxed)));
        beat = b >= 0.0 ? static_cast<int>(std::fmod(b, 4.0)) : -1;
    }
    if (beat != playButton->beat || playButton->beatsPerBar != 4) {
        playButton->beat = beat;
        playButton->beatsPerBar = 4;
        if (playButton->beatLights)
            playButton->repaint();
    }
}

void MasterBar::respell()
{
    harmony::KeyEstimate estimate;
    estimate.tonic = keyRoot;
    // The estimate knows only major and minor, so major and mixolydian count as major and the
    // other three moods as minor. That choice, with the root, decides between sharp and flat
    // names.
    estimate.minor = mood == 1 || mood == 4 ? 0 : 1;
    const bool flats = harmony::keyUsesFlats(estimate);
    juce::StringArray names;
    for (int pc = 0; pc < 12; ++pc)
        names.add(juce::String(harmony::pitchName(pc, flats)));
    if (names != keyField->items) {
        keyField->items = names;
        keyField->repaint();
    }
    // The names are spelled per pitch class from 0 to 11, so the index stays equal to the root
    // whichever spelling is shown.
    if (keyField->index != keyRoot) {
        keyField->index = keyRoot;
        keyField->repaint();
    }
    showScale();
}

void MasterBar::showScale()
{
    const int m = std::clamp(mood, 0, 4);
    const juce::String shortWord = kBarMoodShort[m];
    // The cell is narrow, so the field shows the three-letter word and the tooltip gives the full
    // one.
    if (scaleField->overrideText != shortWord) {
        scaleField->overrideText = shortWord;
        scaleField->repaint();
    }
    scaleField->setTooltip("SCALE: " + juce::String(kBarMoods[m]));
}

// Cell names and row cells are added in pairs, so an index into cellKeys is also an index into the
// row. Returns -1 for a cell that this layout left out, such as OCT on a narrow bar.
int MasterBar::cellIndex(const juce::String& name, bool ignoreCase) const
{
    for (int i = 0; i < cellKeys.size(); ++i)
        if (ignoreCase ? cellKeys[i].equalsIgnoreCase(name) : cellKeys[i] == name)
            return i;
    return -1;
}

juce::Rectangle<int> MasterBar::cellBounds(const juce::String& name) const
{
    const int i = cellIndex(name, true);
    if (i < 0)
        return {};
    // This cell has no component in the row; its knob is placed by hand, so the knob's own bounds
    // are given rather than the cell's.
    if (cellKeys[i] == "level")
        return clickLevel->getBounds();
    return row.cellBounds(i);
}

// ---- Layout ----

int MasterBar::layoutRow()
{
    row.clear();
    cellKeys.clear();
    // The SETUP button's visibility chooses the start of the row: when it is hidden, SAMPLES and
    // TRACKS take its place. It is read only here, so changing it takes effect at the next layout.
    const bool samples = !settingsButton->isVisible();
    samplesToggle->setVisible(samples);
    tracksToggle->setVisible(samples);
    const bool wide = getWidth() >= 1240;

    enum Sep { normal, soft, none, gap4 };
    const auto add = [this](const char* name, juce::Component* c, int length, Sep sep, bool flexible = false) {
        // The row reads these settings for the cell added next, so they must be set before
        // row.add. Each call sets all three, so nothing carries over from the previous cell.
        row.nextSoftSeparator = sep == soft;
        row.nextNoSeparator = sep == none;
        row.nextGap = sep == gap4 ? 4 : 0;
        row.add(c, length, flexible);
        cellKeys.add(name);
    };
    if (samples) {
        add("SAMPLES", samplesToggle.get(), 35, normal);
        add("TRACKS", tracksToggle.get(), 35, normal);
    } else {
        add("SETUP", settingsButton.get(), 38, normal);
    }
    add("play", playButton.get(), 48, soft);
    add("CLICK", clickPill.get(), 46, normal);
    add("level", nullptr, 40, none);
    add("BPM", bpmField.get(), 86, soft);
    add("KEY", keyField.get(), 28, normal);
    add("SCALE", scaleField.get(), 30, none);
    add("AUTO", keyAuto.get(), 30, none);
    add("MCP", chordScreen.get(), wide ? 306 : 206, soft);
    if (wide)
        add("OCT", nullptr, 36, normal);
    // The one flexible cell: it starts at length 0 and takes its width from the layout, while the
    // other cells have fixed lengths.
    add("prompt", promptBar.get(), 0, soft, true);
    add("CREATE", buildButton.get(), 113, soft);
    add("SNAPSHOT", snapshotButton.get(), 34, gap4);
    add("A", bankA.get(), 35, soft);
    add("B", bankB.get(), 35, normal);
    add("C", bankC.get(), 35, normal);
    add("MIX", mixToggle.get(), 35, normal);
    row.layout({0, 0, getWidth(), 53});

    const juce::Rectangle<int> cell = row.cellBounds(cellIndex("level", false));
    // The level knob is a square centred below the CLICK caption, at most 34 pixels a side. In a
    // cell 40 by 53, cw is 38, ch is 51 and b is 1, so room is 51 - 13 - 4 = 34 and side is 34,
    // placed 3 pixels in and 14 down. The max calls keep a tiny cell from giving a negative size.
    const int cw = std::max(0, cell.getWidth() - 2), ch = cell.getHeight() - 2;
    const int b = ch >= 30 ? 1 : 0;
    const int room = std::max(0, std::max(ch, 0) - 13 - 4 * b);
    const int side = std::min({room, cw, 34});
    clickLevel->setBounds(cell.getX() + 1 + (cw - side) / 2, cell.getY() + 12 + 2 * b + (room - side) / 2, side, side);

    const int prompt = cellIndex("prompt", false);
    return prompt >= 0 ? row.lengths[static_cast<std::size_t>(prompt)] : 0;
}

void MasterBar::resized()
{
    // Must come first, as the areas below are read from the cells it has just placed.
    layoutRow();
    const int oct = cellIndex("OCT", false);
    // Empty when the bar is too narrow for the OCT cell, which makes paint skip it.
    octaveArea = oct >= 0 ? row.unitContent(oct, oct) : juce::Rectangle<int>();
    const juce::Rectangle<int> bpmCell = row.cellBounds(cellIndex("BPM", false));
    const int b = bpmCell.getHeight() - 2 >= 30 ? 1 : 0;
    bpmCaption = {bpmCell.getX() + 1, bpmCell.getY() + 2 + 2 * b, std::max(0, bpmCell.getWidth() - 2), 10};
    gripCover.setBounds(bpmCaption.withHeight(11));
    // The same width limit as in layoutRow; below it the prompt has less room and gets the shorter
    // hint.
    promptBar->placeholder = getWidth() < 1240 ? jorv::ui::fromUtf8("describe the track\xe2\x80\xa6")
                                               : jorv::ui::fromUtf8("describe the track you want\xe2\x80\xa6");
    promptBar->applyPlaceholder();
}

// ---- Painting ----

void MasterBar::paint(juce::Graphics& g)
{
    g.fillAll(theme::panelHi);
    row.paint(g);

    const juce::String caption = bpmCaptionText();
    const juce::Colour captionColour = !hostControlled && scenesOpen && gripHover ? theme::text : theme::dim2;
    g.setColour(captionColour);
    const juce::Font& small = theme::mono(8, true);
    theme::drawTextLine(g, small, caption, bpmCaption, juce::Justification::centred);
    if (gripLive()) {
        const int tw = static_cast<int>(std::ceil(theme::textWidthF(small, caption)));
        // The grip is two columns of three 2-pixel dots, starting 4 pixels right of the centred
        // caption. It is 8 pixels high, hence the 4 taken off the caption's middle: a caption at y
        // 4 and 10 high puts the dots from 5 to 13.
        const int X = bpmCaption.getX() + bpmCaption.getWidth() / 2 + tw / 2 + 4;
        const int Y = static_cast<int>(std::floor(bpmCaption.getY() + bpmCaption.getHeight() * 0.5 - 4));
        for (const int dx : {0, 3})
            for (const int dy : {0, 3, 6})
                g.fillRect(X + dx, Y + dy, 2, 2);
    }

    // Paints one word centred over a run of neighbouring cells, and nothing if either end is
    // absent from the row.
    const auto across = [&](const char* first, const char* last, const char* word) {
        const int a = cellIndex(first, false), z = cellIndex(last, false);
        if (a < 0 || z < 0)
            return;
        const juce::Rectangle<int> r = row.unitContent(a, z);
        g.setColour(theme::dim2);
        theme::drawTextLine(g, small, word, {r.getX(), r.getY() + (r.getHeight() >= 30 ? 3 : 1), r.getWidth(), 10},
            juce::Justification::centred);
    };
    across("CLICK", "level", "CLICK");
    across("KEY", "AUTO", "KEY");

    if (octaveArea.getWidth() > 0 && octaveArea.getHeight() > 0) {
        const auto& r = octaveArea;
        const int b = r.getHeight() >= 30 ? 1 : 0;
        g.setColour(theme::dim2);
        theme::drawTextLine(
            g, small, "OCT", {r.getX(), r.getY() + 2 * b + 1, r.getWidth(), 10}, juce::Justification::centred);
        const juce::Rectangle<int> valueBox(
            r.getX(), r.getY() + 2 * b + 11, r.getWidth(), std::max(0, r.getHeight() - 13 - 4 * b));
        if (octave == 0) {
            g.setColour(theme::dim);
            theme::drawTextLine(g, theme::mono(13, false), "0", valueBox, juce::Justification::centred);
        } else {
            // The sign is written separately from the digits, hence the absolute value: an octave
            // of 2 reads "+2".
            const juce::String text = (octave > 0 ? juce::String("+") : jorv::ui::fromUtf8("\xe2\x88\x92"))
                + juce::String(std::abs(octave));
            g.setColour(theme::blue);
            theme::drawTextLine(g, theme::mono(13, true), text, valueBox, juce::Justification::centred);
        }
    }
}

// ---- The tempo caption ----

void MasterBar::setGripHover(bool hover)
{
    if (hover == gripHover)
        return;
    gripHover = hover;
    setMouseCursor(hover ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint(gripCover.getBounds());
}

void MasterBar::mouseMove(const juce::MouseEvent& e)
{
    setGripHover(gripLive() && gripCover.getBounds().contains(e.getPosition()));
}

void MasterBar::mouseExit(const juce::MouseEvent&)
{
    setGripHover(false);
}

void MasterBar::mouseDown(const juce::MouseEvent& e)
{
    // A press arms the drag only on a live grip. Clearing dragStarted here allows one drag per
    // press.
    dragArmed = gripLive() && gripCover.getBounds().contains(e.getPosition());
    dragStarted = false;
}

void MasterBar::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragArmed || dragStarted)
        return;
    // The distance is rounded before the test, so a drag begins from 5.5 pixels on; smaller
    // movements count as a shaky click.
    if (std::lround(e.mouseDownPosition.getDistanceFrom(e.position)) < 6)
        return;
    startTempoDrag(e);
}

void MasterBar::startTempoDrag(const juce::MouseEvent&)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // Without a drag container above the bar nothing starts, and dragStarted stays false so the
    // next movement tries again.
    if (container == nullptr)
        return;
    dragStarted = true;
    const double tempo = transport.bpm();
    // Drawn at twice the size and handed over with a scale of 2, so the 80 by 36 pixels appear as
    // a sharp 40 by 18 chip. The offset below is minus half of that size.
    juce::Image chip(juce::Image::ARGB, 80, 36, true);
    {
        juce::Graphics g(chip);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        g.setColour(theme::amber);
        g.fillRect(0, 0, 40, 18);
        g.setColour(theme::onAccent);
        theme::drawTextLine(
            g, theme::mono(11, true), roundedText(tempo, 1), {0, 0, 40, 18}, juce::Justification::centred);
    }
    const juce::Point<int> offset(-20, -9); // the chip centred on the mouse
    // The description is built from the tempo as the transport gives it; only the text on the chip
    // is rounded to one decimal.
    container->startDragging(
        scenedrag::bpmDragDescription(tempo), this, juce::ScaledImage(chip, 2.0), false, &offset);
}

// ---- The SAMPLES spring ----

bool MasterBar::isInterestedInDragSource(const SourceDetails& details)
{
    // Only drags whose description names a player are taken, and only while SAMPLES is in the row.
    return samplesToggle != nullptr && samplesToggle->isVisible()
        && scenedrag::playerFromDescription(details.description) >= 0;
}

void MasterBar::itemDragMove(const SourceDetails& details)
{
    // The whole bar is the drop target, so each move is tested against the SAMPLES cell; sliding
    // off it cancels the wait just as leaving the bar does.
    setSamplesHover(cellBounds("SAMPLES").contains(details.localPosition));
}

void MasterBar::itemDragExit(const SourceDetails&)
{
    setSamplesHover(false);
}

void MasterBar::itemDropped(const SourceDetails&)
{
    setSamplesHover(false);
}

void MasterBar::setSamplesHover(bool hover)
{
    if (hover == (samplesHoverSince != 0))
        return;
    if (!hover) {
        samplesHoverSince = 0;
        samplesToggle->setDragGlow(false);
        return;
    }
    // Zero stands for "not hovering", so a clock reading of 0 is raised to 1.
    samplesHoverSince = std::max<juce::uint32>(1, juce::Time::getMillisecondCounter());
    samplesToggle->setDragGlow(true);
    const int generation = ++samplesHoverGeneration;
    // The callback cannot be withdrawn, so it carries the number of the hover that started it, and
    // a SafePointer in case the bar is deleted within the 500 ms.
    juce::Timer::callAfterDelay(500, [safe = juce::Component::SafePointer<MasterBar>(this), generation] {
        if (auto* bar = safe.getComponent())
            bar->springSamples(generation);
    });
}

void MasterBar::springSamples(int generation)
{
    // Both tests are needed. Leaving and coming back changes the generation, so the first visit's
    // timer is ignored; leaving for good keeps the generation but sets the time to 0.
    if (generation != samplesHoverGeneration || samplesHoverSince == 0)
        return;
    samplesToggle->setDragGlow(false);
    // Cleared before calling out, so the handler finds the bar no longer waiting.
    samplesHoverSince = 0;
    if (onSamplesSpring)
        onSamplesSpring();
}

} // namespace jorv::ui
