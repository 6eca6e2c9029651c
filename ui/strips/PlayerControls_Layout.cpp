// The control row placed in its hosts: header cells, the strip's bottom row, the edit
// window's panel; its captions, its neon look, the TRACK switch, the pitch block's state and
// its MIDI targets.
#include "ui/strips/PlayerControls.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/NeonRow.h"
#include "services/strips/ControlRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

using controls::Ctl;

// Handed to the header planning functions as their text measure, so the planned widths rest on
// this one font.
float boldTwelve(const juce::String& s)
{
    return theme::textWidthF(theme::font(12.0f, true), s);
}

} // namespace

// Gathers what the layout plans depend on, so the functions in controls need neither widgets nor
// the player. Each layout call takes a fresh copy; a fact that changes later has no effect until
// the host lays out again.
controls::RowFacts PlayerControls::rowFacts() const
{
    controls::RowFacts r;
    r.bound = player != nullptr;
    // With no player the row is planned as mode 0 with slice type 2, the list's "TRNS".
    r.mode = player != nullptr ? player->mode.get() : 0;
    r.sliceType = player != nullptr ? player->sliceType.get() : 2;
    r.isTrack = isTrack;
    r.modeFold = modeFold;
    r.showBpm = showBpm;
    r.hasExtraCell = extraCell != nullptr;
    r.extraCellUnits = extraCellUnits;
    r.showPitchBlock = showPitchBlock;
    r.pitchBlockStyle = pitchBlockStyle;
    r.neon = neon;
    return r;
}

// Ties each Ctl name to its widget, which lets plans speak of controls without holding pointers. A
// new Ctl value needs a case here: without one it yields null, and applyPlacement and
// setAllVisible pass over it.
juce::Component* PlayerControls::widget(Ctl c) const
{
    switch (c) {
    case Ctl::crateStepper:
        return crateStepper.get();
    case Ctl::pitchBlock:
        return pitchBlock.get();
    case Ctl::bpmField:
        return bpmField.get();
    case Ctl::pitchField:
        return pitchField.get();
    case Ctl::pitchModePill:
        return pitchModePill.get();
    case Ctl::loopPill:
        return loopPill.get();
    case Ctl::oneShotPill:
        return oneShotPill.get();
    case Ctl::slicePill:
        return slicePill.get();
    case Ctl::synthPill:
        return synthPill.get();
    case Ctl::kitPill:
        return kitPill.get();
    case Ctl::modeSelect:
        return modeSelect.get();
    case Ctl::sustainPill:
        return sustainPill.get();
    case Ctl::keysPill:
        return keysPill.get();
    case Ctl::barLengthSelect:
        return barLengthSelect.get();
    case Ctl::sliceTypeSelect:
        return sliceTypeSelect.get();
    case Ctl::sliceGridSelect:
        return sliceGridSelect.get();
    case Ctl::cutsKnob:
        return cutsKnob.get();
    case Ctl::gatePill:
        return gatePill.get();
    case Ctl::releaseKnob:
        return releaseKnob.get();
    case Ctl::polyPill:
        return polyPill.get();
    case Ctl::inKnob:
        return inKnob.get();
    case Ctl::outKnob:
        return outKnob.get();
    case Ctl::xfadeKnob:
        return xfadeKnob.get();
    case Ctl::recSourcePill:
        return recSourcePill.get();
    case Ctl::loopRecordPill:
        return loopRecordPill.get();
    case Ctl::countInPill:
        return countInPill.get();
    case Ctl::recordButton:
        return recordButton.get();
    }
    return nullptr;
}

// Carries out a plan on the real widgets. Visibility and bounds are separate and optional: a
// control with bounds but no visibility entry moves and stays as shown or hidden as it was, and
// one with neither is left alone.
void PlayerControls::applyPlacement(const controls::Placement& p)
{
    for (int i = 0; i < controls::kCtlCount; ++i) {
        // Relies on the Ctl values running from 0 to kCtlCount - 1 without gaps.
        const auto c = static_cast<Ctl>(i);
        juce::Component* w = widget(c);
        if (w == nullptr)
            continue;
        if (const auto v = p.shown(c))
            w->setVisible(*v);
        if (const auto r = p.at(c))
            w->setBounds(*r);
    }
}

// The fold is an argument and modeFold stays as it is, so a host can compare several folds before
// it settles on one with addHeaderCells.
juce::StringArray PlayerControls::headerNames(ModeFold fold) const
{
    return controls::headerNames(rowFacts(), fold);
}

std::vector<int> PlayerControls::headerLengths(ModeFold fold) const
{
    // The mode list's texts go in as well, and setTrack changes the first of them, so the lengths
    // should be asked for again after a TRACK switch.
    return controls::headerLengths(rowFacts(), fold, boldTwelve, modeSelect->items);
}

void PlayerControls::addHeaderCells(NeonRow& row, ModeFold fold)
{
    // Stored before rowFacts is called, because the facts copy modeFold; the other way round the
    // plan would get the previous fold.
    modeFold = fold;
    const controls::HeaderPlan plan = controls::addHeaderCells(rowFacts(), fold, boldTwelve, modeSelect->items);
    applyPlacement(plan.place);
    // The first test asks whether the plan names a form at all, so form 0 counts. The second
    // avoids setForm's layout and repaint when nothing changes.
    if (plan.pitchBlockForm && pitchBlock->form != *plan.pitchBlockForm)
        pitchBlock->setForm(*plan.pitchBlockForm);
    // A negative form leaves the pill alone. Form 0 gives style 0 without a caption, 1 gives style
    // 1 without a caption, and 2 gives style 1 with "STRETCH".
    if (plan.pitchModeCellForm >= 0) {
        const int style = plan.pitchModeCellForm == 0 ? 0 : 1;
        const juce::String caption = plan.pitchModeCellForm == 2 ? juce::String("STRETCH") : juce::String();
        if (pitchModePill->style != style || pitchModePill->caption != caption) {
            pitchModePill->style = style;
            pitchModePill->caption = caption;
            pitchModePill->repaint();
        }
    }
    for (const auto& cell : plan.cells) {
        // Has to be set before add, and is set for each cell so that no value carries over from
        // the one before.
        row.nextSoftSeparator = cell.softDivider;
        // The extra cell is the host's own component and has no Ctl name, so it bypasses widget.
        row.add(cell.extra ? extraCell : widget(cell.widget), cell.width, cell.stretch);
    }
    // Emptied because paintCaptions skips empty rectangles; otherwise captions from an earlier
    // panel or row layout would still be drawn.
    bpmCaption = pitchCaption = stretchCaption = nameArea = {};
}

juce::Rectangle<int> PlayerControls::layoutRow(juce::Rectangle<int> area, bool shown, bool compact)
{
    const controls::RowPlan plan = controls::layoutRow(rowFacts(), area, shown, compact);
    applyPlacement(plan.place);
    nameArea = {};
    // Replaced only when the plan has one, so an earlier stretch caption area otherwise stays; the
    // BPM and PITCH areas are not touched here either.
    if (plan.stretchCaption)
        stretchCaption = *plan.stretchCaption;
    return plan.result;
}

// Unlike layoutRow, overwrites all the caption, name and track areas on each call, so nothing from
// an earlier layout survives.
void PlayerControls::layoutPanel(juce::Rectangle<int> area, int rowHeight)
{
    const controls::PanelPlan plan = controls::layoutPanel(rowFacts(), area, rowHeight);
    applyPlacement(plan.place);
    bpmCaption = plan.bpmCaption;
    pitchCaption = plan.pitchCaption;
    stretchCaption = plan.stretchCaption;
    nameArea = plan.nameArea;
    trackArea = plan.trackArea;
    if (plan.pitchBlockForm && pitchBlock->form != *plan.pitchBlockForm)
        pitchBlock->setForm(*plan.pitchBlockForm);
}

void PlayerControls::setAllVisible(bool v)
{
    for (int i = 0; i < controls::kCtlCount; ++i) {
        const auto c = static_cast<Ctl>(i);
        // The pitch block is hidden with the rest but never shown from here: passing true leaves
        // it as it is, and a later placement can show it.
        if (c == Ctl::pitchBlock)
            continue;
        if (auto* w = widget(c))
            w->setVisible(v);
    }
    if (!v)
        pitchBlock->setVisible(false);
}

void PlayerControls::paintCaptions(juce::Graphics& g) const
{
    const auto draw = [&g](juce::Rectangle<int> r, const char* word, juce::Colour c) {
        if (r.isEmpty())
            return;
        g.setColour(c);
        theme::drawTextLine(g, theme::mono(8.0f, true), word, r, juce::Justification::centred);
    };
    draw(bpmCaption, "BPM", theme::reshade(bpmCaptionColour));
    draw(pitchCaption, "PITCH", theme::reshade(pitchCaptionColour));
    // Outside the neon look the blue is drawn at 65 percent of its own alpha: 255 gives 165.75,
    // rounded to 166. The cast picks JUCE's withAlpha overload that takes 0 to 255 rather than the
    // one taking a fraction.
    const juce::Colour stretch = neon
        ? theme::dim2
        : theme::blue.withAlpha(
            static_cast<juce::uint8>(std::min(255, static_cast<int>(std::lround(theme::blue.getAlpha() * 0.65f)))));
    draw(stretchCaption, "STRETCH", stretch);
}

// Switches the row to its neon look and has no argument for going back. It restyles existing
// widgets, so their bounds need not change; resized is therefore called by hand on those whose
// inner layout depends on the look.
void PlayerControls::setNeon()
{
    neon = true;
    crateStepper->neon = true;
    crateStepper->resized();
    bpmField->setLook(NumField::stack, "BPM");
    pitchField->setLook(NumField::row, "PITCH");
    bpmField->resized();
    pitchField->resized();
    pitchModePill->style = 1;
    pitchModePill->caption = "STRETCH";
    // The order must follow the mode numbers, because the mode list's colour is looked up by mode
    // below: mode 2, SLICE, takes engineSlice.
    const std::array<std::pair<Pill*, juce::Colour*>, 5> modes {{{loopPill.get(), &theme::synthOsc},
        {oneShotPill.get(), &theme::synthAmp}, {slicePill.get(), &theme::engineSlice}, {synthPill.get(), &theme::amber},
        {kitPill.get(), &theme::synthFilter}}};
    for (auto& [pill, c] : modes) {
        pill->style = 1;
        pill->outlined = true;
        pill->colour = *c;
        pill->repaint();
    }
    modeSelect->captioned = true;
    const int mode = player != nullptr ? player->mode.get() : 0;
    // With no player the list takes the first mode's colour; a mode outside 0 to 4 gets the dim
    // one instead of reading past the table.
    modeSelect->colour = player == nullptr ? theme::synthOsc
        : mode >= 0 && mode <= 4           ? *modes[static_cast<std::size_t>(mode)].second
                                           : theme::dim;
    modeSelect->repaint();
}

void PlayerControls::setTrack(bool on, double songBpm)
{
    // Off always stores a tempo of 0, so setTrack(false, 128) on a player that is no TRACK
    // compares 0 with 0 and does nothing.
    if (!on)
        songBpm = 0.0;
    if (on == isTrack) {
        // Same TRACK state, so only the tempo can be new. A NaN on either side counts as a change,
        // so a tempo that stays NaN is passed on at every call.
        if (songBpm != trackBpm || std::isnan(songBpm) || std::isnan(trackBpm)) {
            trackBpm = songBpm;
            if (on)
                syncTrackBpm();
        }
        return;
    }
    // Both members are set before the sync below, so the reading back works with the new TRACK
    // state and tempo.
    isTrack = on;
    trackBpm = songBpm;
    loopPill->word = on ? "TRACK" : "LOOP";
    loopPill->outlined = on && neon;
    loopPill->repaint();
    // Only the first text differs; the positions stay the same, so a chosen index still means the
    // same mode in pressMode.
    const juce::StringArray items {on ? "TRACK" : "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT"};
    if (modeSelect->items != items) {
        modeSelect->items = items;
        modeSelect->repaint();
    }
    if (player != nullptr)
        sync();
}

void PlayerControls::setPitchState(const pitch::State& state, juce::Colour c)
{
    // Handled before the early return, since the colour is no part of the state and can change
    // while the state stays equal.
    if (pitchBlock->masterPill.colour != c) {
        pitchBlock->masterPill.colour = c;
        pitchBlock->masterPill.repaint();
    }
    // pitchStateSet lets the first call through even when its state equals the default one.
    if (pitchStateSet && pitchState == state)
        return;
    pitchState = state;
    pitchStateSet = true;
    pitchBlock->setState(state);
}

// Offers the controls for MIDI mapping under ids made of the prefix and a fixed suffix: prefix
// "a." gives "a.bpm". Each player needs its own prefix to keep the ids apart. Some targets hold
// this object's pointer in their action, so they must not be run after it is destroyed.
void PlayerControls::registerMapTargets(MapRegistry& r, const std::string& prefix, const std::string& group)
{
    const auto id = [&prefix](const char* suffix) { return prefix + suffix; };
    r.addNum(id("bpm"), "BPM", group, *bpmField);
    r.addNum(id("pitch"), "PITCH", group, *pitchField);
    r.addToggle(id("tsmode"), "TS / PITCH", group, *pitchModePill);
    // One pass for each direction: -1 registers "prev" on the back button, +1 "next" on the
    // forward button. The action calls onCycleSample itself, as the stepper does, and ignores the
    // incoming value.
    for (const int direction : {-1, +1}) {
        const bool back = direction < 0;
        r.addValue(
            id(back ? "prev" : "next"), back ? "PREV SAMPLE" : "NEXT SAMPLE", group, TargetKind::press,
            [this, direction](float) {
                if (onCycleSample)
                    onCycleSample(slot, direction);
            },
            {}, back ? &crateStepper->back : &crateStepper->forward);
    }
    // Modes are mapped through their pills and not through modeSelect; both routes lead to
    // pressMode.
    r.addPress(id("loop"), "LOOP MODE", group, *loopPill);
    r.addPress(id("shot"), "1-SHOT MODE", group, *oneShotPill);
    r.addPress(id("slice"), "SLICE MODE", group, *slicePill);
    r.addPress(id("synth"), "SYNTH MODE", group, *synthPill);
    r.addPress(id("kit"), "KIT MODE", group, *kitPill);
    r.addToggle(id("keys"), "KEYS", group, *keysPill);
    r.addToggle(id("sustain"), "SUSTAIN", group, *sustainPill);
    r.addToggle(id("gate"), "GATE", group, *gatePill);
    r.addToggle(id("poly"), "POLY", group, *polyPill);
    r.addToggle(id("rloop"), "LOOP / OVERDUB", group, *loopRecordPill);
    r.addToggle(id("count"), "COUNT-IN", group, *countInPill);
    // Runs the button's own click handler, looked up at the moment of the press, so a mapped press
    // and a mouse click take the same path.
    r.addValue(
        id("rec"), "RECORD", group, TargetKind::press,
        [this](float) {
            if (recordButton->onClick)
                recordButton->onClick();
        },
        {}, recordButton.get());
    r.addChoice(id("bars"), "BARS", group, *barLengthSelect);
    r.addChoice(id("slicetype"), "SLICE TYPE", group, *sliceTypeSelect);
    r.addChoice(id("slicegrid"), "SLICE GRID", group, *sliceGridSelect);
    r.addKnob(id("slicecuts"), "SLICE CUTS", group, *cutsKnob);
    r.addKnob(id("fadein"), "FADE IN", group, *inKnob);
    r.addKnob(id("fadeout"), "FADE OUT", group, *outKnob);
    r.addKnob(id("release"), "RELEASE", group, *releaseKnob);
}

} // namespace jorv::ui
