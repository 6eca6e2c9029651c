/*
 * Turns the deck row's clicks and mapped controls into Act values for the owner's onAct, and shows
 * the deck's state on the same widgets. Most commands pass through raise, which drops those that
 * can't apply now; the cue goes through its own press and release pair, tracked by pendingCue.
 * Nothing here changes the preferences on a command: the owner answers through setPrefs. syncLive
 * derives which widgets are enabled, while poll reads the player and repaints only what differs
 * from the last reading. One of two layouts places the widgets, in a single strip row or in three
 * window rows.
 */
#include "ui/strips/DeckControls.h"

#include "app/Theme.h"
#include "app/widgets/ApproxEqual.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/MapTargets.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/track/DeckState.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/track/DeckState.h"
#include "ui/strips/DeckRules.h"

#include <algorithm>

namespace jorv::ui {

namespace {

// Keeps the table's order, so a select's index is also the table's row number, and that index is
// what the length commands carry as their value.
juce::StringArray labelsOf(const auto& table)
{
    juce::StringArray out;
    for (const auto& row : table)
        out.add(row.label);
    return out;
}

// home serves as both the first selection and the choice a double click returns to. It is fixed
// here, so later preferences move the index but not the double-click choice.
void setupSelect(SelectField& f, const juce::StringArray& items, const char* caption, const char* tip, int home)
{
    f.items = items;
    f.captioned = true;
    f.caption = caption;
    f.setTooltip(tip);
    f.index = home;
    f.scrub = true;
    f.doubleClickChoice = home;
    f.setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

} // namespace

DeckControls::DeckControls(Layout l, juce::Colour c)
    : layout(l)
    , colour(c)
    , chip(c)
    , loopSelect(theme::dim)
    , jumpSelect(theme::dim)
    , stems(c, 0)
{
    deck = deck::unreadDeck();
    cue.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    loopPill.colour = theme::green;
    loopPill.style = 1;
    loopPill.solidOn = true;
    for (Pill* p : {&halfPill, &doublePill, &backPill, &forwardPill, &stretchPill})
        p->colour = c, p->style = 2;
    backPill.glyph = 5;
    forwardPill.glyph = 6;
    stretchPill.caption = "STRETCH";
    // The stretch pill is display only: it lets clicks pass through and has no onClick.
    stretchPill.setInterceptsMouseClicks(false, false);
    stretchPill.setMouseCursor(juce::MouseCursor::NormalCursor);
    editPill.colour = theme::blue;
    editPill.style = 2;
    setupSelect(loopSelect, labelsOf(deck::kLoopLengths), "BARS", "LOOP's length, in bars", prefs.loop);
    setupSelect(jumpSelect, labelsOf(deck::kJumpLengths), "JUMP", "JUMP's length, in bars", prefs.jump);

    // The handlers send their commands through raise, so the conditions hold for a mouse click and
    // for a mapped control alike.
    chip.onChange = [this](deck::Launch v) { raise(Act::Quant, static_cast<int>(v)); };
    loopPill.onClick = [this] { raise(Act::Loop, 0); };
    halfPill.onClick = [this] { raise(Act::LoopHalf, 0); };
    doublePill.onClick = [this] { raise(Act::LoopDouble, 0); };
    backPill.onClick = [this] { raise(Act::JumpBack, 0); };
    forwardPill.onClick = [this] { raise(Act::JumpForward, 0); };
    editPill.onClick = [this] { raise(Act::Edit, 0); };
    loopSelect.onChange = [this](int i) { raise(Act::LoopLength, i); };
    jumpSelect.onChange = [this](int i) { raise(Act::JumpLength, i); };
    cue.onPress = [this] { cuePressed(); };
    cue.onRelease = [this](juce::Point<int> at) { cueReleased(at); };
    stems.onPick = [this](int stem) {
        if (onStem)
            onStem(stem);
    };

    for (juce::Component* child : std::initializer_list<juce::Component*> {&chip, &cue, &loopPill, &halfPill,
             &doublePill, &backPill, &forwardPill, &loopSelect, &jumpSelect, &clock})
        addAndMakeVisible(child);
    // These three start hidden. A layout shows them only when it gives them a cell, and the stem
    // picker takes no clicks until setStemStatus reports stems as available.
    addChildComponent(stretchPill);
    addChildComponent(editPill);
    addChildComponent(stems);
    stems.setInterceptsMouseClicks(false, false);
    syncLive();
}

DeckControls::~DeckControls() = default;

// Commands measured in bars need a known, positive tempo on a valid grid, and none is accepted
// while a new grid is pending.
bool DeckControls::live() const
{
    return gridValid && bpm > 0.0 && !gridPending;
}

void DeckControls::raise(Act act, int value)
{
    // The conditions match the enabled states set by syncLive, and a change to one has to be made
    // in the other. The loop length index runs from 0 to 7, so halving stops at 0 and doubling at
    // 7. Choosing a length needs no grid and passes through the default case.
    const bool ok = [&] {
        switch (act) {
        case Act::Quant:
        case Act::Loop:
        case Act::JumpBack:
        case Act::JumpForward:
            return live();
        case Act::LoopHalf:
            return live() && prefs.loop > 0;
        case Act::LoopDouble:
            return live() && prefs.loop <= 6;
        case Act::Edit:
            return !gridPending;
        default:
            return true;
        }
    }();
    if (ok && onAct)
        onAct(act, value);
}

void DeckControls::cuePressed()
{
    if (pendingCue && onAct)
        onAct(Act::CueUp, 0); // the release of an earlier press never came
    // Set even when CueDown is not sent, for instance without a sample. The release then still
    // sends CueUp, so the receiver has to accept one with no CueDown before it.
    pendingCue = true;
    if (sample != nullptr && !gridPending && onAct)
        onAct(Act::CueDown, 0);
}

void DeckControls::cueReleased(juce::Point<int> screenPoint)
{
    // The value sent with CueUp is 1 when overPlay accepts the release point and 0 otherwise, or
    // when no overPlay callback is set.
    const bool over = overPlay ? overPlay(screenPoint) : false;
    if (!pendingCue)
        return;
    pendingCue = false;
    if (onAct)
        onAct(Act::CueUp, over ? 1 : 0);
}

// Triggers a command without the mouse by calling the same handlers the widgets use, so raise
// still applies its conditions. The cue is the exception: CueUp takes its value from the caller,
// as there is no screen point to test.
void DeckControls::press(Act act, int value)
{
    switch (act) {
    case Act::Quant:
        if (chip.live)
            chip.step();
        break;
    case Act::LoopLength:
        if (loopSelect.onChange)
            loopSelect.onChange(value);
        break;
    case Act::JumpLength:
        if (jumpSelect.onChange)
            jumpSelect.onChange(value);
        break;
    case Act::Loop:
        loopPill.onClick();
        break;
    case Act::LoopHalf:
        halfPill.onClick();
        break;
    case Act::LoopDouble:
        doublePill.onClick();
        break;
    case Act::JumpBack:
        backPill.onClick();
        break;
    case Act::JumpForward:
        forwardPill.onClick();
        break;
    case Act::Edit:
        editPill.onClick();
        break;
    case Act::CueDown:
        cuePressed();
        break;
    case Act::CueUp:
        // A CueUp with no press outstanding is dropped, so a repeated release from a mapped
        // control sends nothing.
        if (pendingCue) {
            pendingCue = false;
            if (onAct)
                onAct(Act::CueUp, value);
        }
        break;
    }
}

void DeckControls::setPrefs(const Prefs& p)
{
    // Clamping comes before the comparison, so a loop index of 9 becomes 7 and counts as unchanged
    // if 7 is already set.
    const Prefs kept {p.launch, std::clamp(p.loop, 0, 7), std::clamp(p.jump, 0, 6)};
    if (kept == prefs)
        return;
    prefs = kept;
    chip.setValue(static_cast<deck::Launch>(prefs.launch));
    if (loopSelect.index != prefs.loop) {
        loopSelect.index = prefs.loop;
        loopSelect.repaint();
    }
    if (jumpSelect.index != prefs.jump) {
        jumpSelect.index = prefs.jump;
        jumpSelect.repaint();
    }
    // The half and double pills depend on the loop length as well as the grid, so their enabled
    // state is refreshed after the new index is stored.
    syncLive();
}

// Returns early when nothing changes, so syncLive can be called often without causing repaints.
void DeckControls::setPillEnabled(Pill& p, bool enabled)
{
    if (p.pressable == enabled)
        return;
    p.pressable = enabled;
    p.setMouseCursor(enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    p.repaint();
}

// Reads gridValid, bpm, gridPending, sample and prefs; after one of them changes, the widgets keep
// their old state until this runs. The edit pill only waits for a pending grid, and the cue also
// needs a sample but no valid grid.
void DeckControls::syncLive()
{
    const bool isLive = live();
    if (chip.live != isLive) {
        chip.live = isLive;
        chip.setMouseCursor(isLive ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        chip.repaint();
    }
    setPillEnabled(loopPill, isLive);
    setPillEnabled(backPill, isLive);
    setPillEnabled(forwardPill, isLive);
    setPillEnabled(halfPill, isLive && prefs.loop > 0);
    setPillEnabled(doublePill, isLive && prefs.loop < 7);
    setPillEnabled(editPill, !gridPending);
    const bool cueOn = sample != nullptr && !gridPending;
    if (cue.enabled != cueOn) {
        cue.enabled = cueOn;
        cue.setMouseCursor(cueOn ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        cue.repaint();
    }
}

void DeckControls::setStemStatus(const StemStatus& s)
{
    if (s == stems.status)
        return;
    const bool wasAvailable = stems.status.available != 0;
    stems.status = s;
    const bool available = s.available != 0;
    stems.setInterceptsMouseClicks(available, available);
    stems.repaint();
    // Only a change in availability adds or removes the picker's cell and so needs a new layout;
    // other status changes just repaint it.
    if (available != wasAvailable)
        resized();
}

void DeckControls::setStemsInRow(bool v)
{
    if (v == stemsInRow)
        return;
    stemsInRow = v;
    resized();
}

void DeckControls::setEditLit(bool lit)
{
    if (editPill.on == lit)
        return;
    editPill.on = lit;
    editPill.style = lit ? 1 : 2;
    editPill.repaint();
}

void DeckControls::poll(bool blink)
{
    // Without a player the widgets keep what they last showed.
    if (player == nullptr)
        return;
    track::DeckState(*player).view(deck); // a deck that kept writing leaves the last read
    deck::RowInputs in;
    in.gridValid = gridValid;
    in.bpm = bpm;
    in.gridPending = gridPending;
    in.hasSample = sample != nullptr;
    // The song's length is frames over sample rate, so 441000 frames at 44100 Hz give 10 seconds.
    // The test avoids dividing by zero, and without it passing songSeconds keeps its default.
    if (sample != nullptr && sample->sampleRate > 0.0f)
        in.songSeconds = static_cast<double>(sample->frames) / sample->sampleRate;
    if (masterBeat)
        in.masterBeat = masterBeat();
    if (masterTempo)
        in.masterTempo = masterTempo();
    const deck::RowReadout r = deck::readRow(deck, in, blink);

    if (loopPill.on != r.loopLit || loopPill.outlined != r.loopMarked) {
        loopPill.on = r.loopLit;
        loopPill.outlined = r.loopMarked;
        loopPill.repaint();
    }
    // When the cue's state can't be told, the button keeps its last look, including the blink
    // phase.
    if (r.cueKnown) {
        bool changed = cue.state != r.cueState || cue.loopArmed != r.cueLoopArmed;
        if (cue.blink != blink) {
            // CueButton paints the blink only in state 2, so a change of phase alone repaints it
            // only there. The phase is stored in every state, ready for when state 2 begins.
            changed = changed || r.cueState == 2;
            cue.blink = blink;
        }
        cue.state = r.cueState;
        cue.loopArmed = r.cueLoopArmed;
        if (changed)
            cue.repaint();
    }
    if (forwardPill.outlined != r.jumpForwardMarked) {
        forwardPill.outlined = r.jumpForwardMarked;
        forwardPill.repaint();
    }
    if (backPill.outlined != r.jumpBackMarked) {
        backPill.outlined = r.jumpBackMarked;
        backPill.repaint();
    }
    // The progress is a computed float, so it is compared with a tolerance to avoid repaints for
    // differences too small to see.
    if (!approximatelyEqual(chip.progress, r.progress)) {
        chip.progress = r.progress;
        chip.repaint();
    }
    const juce::String bar = juce::String::fromUTF8(r.barText.c_str());
    const juce::String left = juce::String::fromUTF8(r.leftText.c_str());
    if (bar != clock.barText || left != clock.leftText || r.warn != clock.warn) {
        clock.barText = bar;
        clock.leftText = left;
        clock.warn = r.warn;
        clock.repaint();
    }
}

void DeckControls::registerMapTargets(MapRegistry& r, const std::string& prefix, const std::string& group)
{
    // The callbacks given to the registry capture this object, so they must not be called once it
    // is destroyed.
    r.addValue(prefix + "quant", "DECK QUANT", group, TargetKind::press, [this](float) { press(Act::Quant, 0); }, {},
        &chip);
    r.addPress(prefix + "deckloop", "DECK LOOP", group, loopPill);
    r.addPress(prefix + "loophalf", "DECK LOOP 1/2", group, halfPill);
    r.addPress(prefix + "looptwice", "DECK LOOP x2", group, doublePill);
    r.addChoice(prefix + "looplen", "DECK LOOP BARS", group, loopSelect);
    r.addPress(prefix + "jumpback", "DECK JUMP BACK", group, backPill);
    r.addPress(prefix + "jumpfwd", "DECK JUMP FORWARD", group, forwardPill);
    r.addChoice(prefix + "jumplen", "DECK JUMP BARS", group, jumpSelect);
    r.addValue(
        prefix + "cue", "DECK CUE", group, TargetKind::toggle,
        [this](float v) {
            // The cue is mapped as a held control: a value of 0.5 or more presses, a lower one
            // releases with value 0. The registry reads pendingCue back, so it also sees a press
            // made with the mouse.
            if (v >= 0.5f)
                press(Act::CueDown, 0);
            else
                press(Act::CueUp, 0);
        },
        [this] { return pendingCue ? 1.0f : 0.0f; }, &cue);
}

void DeckControls::layoutStrip()
{
    const int W = getWidth();
    const bool stemsShown = stems.status.available != 0 && stemsInRow;
    const deck::StripCells cells = deck::stripCells(W, stemsShown);
    // The picker uses its compact form at every cell width but 216.
    stems.compact = cells.stemPicker != 216;

    NeonRow& row = rows[0];
    row.clear();
    row.edgeTop = true;
    row.edgeLeft = row.edgeBottom = row.edgeRight = false;
    rows[1].clear();
    frames = {};
    keyCellArea = {};
    // Called just before an add to join that cell to the one on its left without a separator, so
    // the loop pill, its length and its half and double pills form one group, and the jump cells
    // another.
    const auto plain = [&row] { row.nextNoSeparator = true; };

    row.add(&chip, 40, true);
    row.add(&loopPill, 42, true);
    // stripCells decides what fits: a width of 0 leaves the cell out. The half and double pills
    // share one width, so they appear or vanish together.
    if (cells.halfPill > 0) {
        plain();
        row.add(&halfPill, cells.halfPill, false);
    }
    plain();
    row.add(&loopSelect, 34, true);
    if (cells.halfPill > 0) {
        plain();
        row.add(&doublePill, cells.halfPill, false);
    }
    if (stemsShown)
        row.add(&stems, cells.stemPicker, false);
    if (cells.jumpGroup) {
        row.add(&backPill, 22, false);
        plain();
        row.add(&jumpSelect, 34, true);
        plain();
        row.add(&forwardPill, 22, false);
    }
    if (cells.clock > 0)
        row.add(&clock, cells.clock, true);
    if (cells.stretch > 0)
        row.add(&stretchPill, cells.stretch, false);
    row.add(&cue, 44, false);

    // Everything is hidden first, then only the components that received a cell are shown. This
    // also removes widgets that had room at an earlier width.
    for (juce::Component* c : std::initializer_list<juce::Component*> {&chip, &cue, &loopPill, &halfPill, &doublePill,
             &backPill, &forwardPill, &stretchPill, &editPill, &loopSelect, &jumpSelect, &clock, &stems})
        c->setVisible(false);
    row.layout(getLocalBounds());
    for (const auto& cell : row.cells)
        if (cell.component != nullptr)
            cell.component->setVisible(true);
}

void DeckControls::layoutWindow()
{
    const int W = getWidth(), H = getHeight();
    for (auto& r : rows)
        r.clear();
    frames = {};
    keyCellArea = {};
    for (juce::Component* c : std::initializer_list<juce::Component*> {&chip, &cue, &loopPill, &halfPill, &doublePill,
             &backPill, &forwardPill, &stretchPill, &editPill, &loopSelect, &jumpSelect, &clock, &stems})
        c->setVisible(false);
    // Three rows of 29 that overlap by one pixel need 29 + 28 + 28 = 85. In anything lower all
    // widgets stay hidden, and the cleared rows and frames leave paint nothing but the background.
    if (H < 85 || W <= 0)
        return;

    for (auto& r : rows)
        r.edgeTop = r.edgeLeft = r.edgeBottom = r.edgeRight = true;
    NeonRow& first = rows[0];
    first.add(&chip, 46, true);
    first.add(&loopPill, 46, true);
    first.nextNoSeparator = true;
    first.add(&halfPill, 24, false);
    first.nextNoSeparator = true;
    first.add(&loopSelect, 40, true);
    first.nextNoSeparator = true;
    first.add(&doublePill, 24, false);
    first.layout({0, 0, W, 29});

    NeonRow& second = rows[1];
    second.add(&backPill, 24, false);
    second.nextNoSeparator = true;
    second.add(&jumpSelect, 40, true);
    second.nextNoSeparator = true;
    second.add(&forwardPill, 24, false);
    second.add(&editPill, 60, true);
    // The rows start at 0, 28 and 56, so each shares a border line with the one above. Sideways it
    // is the same: at W = 300 this row ends on pixel 238, where the cue's frame begins.
    second.layout({0, 28, W - 61, 29});

    cue.setBounds(W - 62, 28, 62, 29);
    // From 249 pixels on, the clock leaves the right of the row to keyCellArea, again sharing one
    // border pixel: at W = 300 the clock spans 0 to 152 and the area 152 to 299. Narrower windows
    // give the clock the full width and leave the area empty.
    clock.setBounds(W < 249 ? juce::Rectangle<int>(0, 56, W, 29) : juce::Rectangle<int>(0, 56, W - 147, 29));
    if (W >= 249)
        keyCellArea = {W - 148, 56, 148, 29};
    frames = {cue.getBounds(), clock.getBounds(), keyCellArea};
    for (juce::Component* c : std::initializer_list<juce::Component*> {&chip, &cue, &loopPill, &halfPill, &doublePill,
             &backPill, &forwardPill, &editPill, &loopSelect, &jumpSelect, &clock})
        c->setVisible(true);
}

// Also called directly when the stem picker comes or goes, so both layouts rebuild their rows from
// scratch each time.
void DeckControls::resized()
{
    if (layout == Layout::Strip)
        layoutStrip();
    else
        layoutWindow();
}

void DeckControls::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    rows[0].paint(g);
    if (layout != Layout::Window)
        return;
    rows[1].paint(g);
    // Children paint after this, so a frame shows only where they leave their outer pixel free.
    // The clock does, and so does the cue in its unfilled looks without an outline. An empty
    // keyCellArea gets no frame.
    g.setColour(theme::borderStrong);
    for (const auto& f : frames)
        if (!f.isEmpty())
            g.drawRect(f, 1);
}

} // namespace jorv::ui
