/*
 * Draws a song key cell beside two pills and turns clicks on them into requests. setState is the
 * one way in for data: it copies the state to the block and to the key cell, then refreshes list,
 * tooltips and pill looks. A click changes nothing here; it calls onShift, onLink or onMaster with
 * the wanted value, and the display moves when setState comes back with it. setForm picks one of
 * four arrangements, which resized and paint both read, so their pixel positions have to agree.
 */
#include "ui/strips/PitchBlock.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

PitchBlock::KeyCell::KeyCell()
    : SelectField(theme::blue)
{
}

void PitchBlock::KeyCell::paint(juce::Graphics& g)
{
    SelectField::paint(g);
    const int w = std::max(0, getWidth() - 2);
    const int h2 = std::max(0, getHeight() - 2);
    const bool tall = getHeight() - 2 >= 30;
    const int y = tall ? 14 : 12;
    // The last max keeps the text height from going negative: a cell 40 high gives max(38 - 6, 11)
    // - 11 = 21, one 12 high gives max(10 - 2, 11) - 11 = 0.
    const int th = std::max(h2 - (tall ? 6 : 2), 11) - 11;
    // A negative root means no key, so its name is drawn alone and dim, with no shift or arrow.
    if (state.key.root < 0) {
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::mono(13, false), pitch::name(state.key), {1, y, w, th}, juce::Justification::centred);
        return;
    }
    const juce::String shifted = pitch::name(pitch::moved(state.key, state.shift));
    const juce::String own = pitch::name(state.key);
    const juce::String word = pitch::shiftWord(state.shift);
    const bool from = state.shift != 0 && showOwnKey;
    const int fromW = from ? static_cast<int>(std::ceil(theme::textWidthF(theme::mono(11, false), own))) : 0;
    const float mainW = theme::textWidthF(theme::mono(13, false), shifted);
    const int wordW = state.shift != 0 ? static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9, true), word))) : 0;
    // Own key plus 10 for the arrow gap, shift word plus 2, then the played key, centred as one
    // group. With widths 14, 12 and 16 in a 72 wide area the total is 24 + 14 + 16 = 54, so x
    // starts at 36 - 27 + 1 = 10.
    const int total = (from ? fromW + 10 : 0) + (state.shift != 0 ? wordW + 2 : 0) + static_cast<int>(std::ceil(mainW));
    int x = w / 2 - total / 2 + 1;
    if (from) {
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::mono(11, false), own, {x, y, fromW + 1, th}, juce::Justification::centredLeft);
        const float ym = static_cast<float>(y) + static_cast<float>(th) / 2.0f;
        juce::Path arrow;
        arrow.startNewSubPath(static_cast<float>(x + fromW + 3), ym - 3.5f);
        arrow.lineTo(static_cast<float>(x + fromW + 7), ym);
        arrow.lineTo(static_cast<float>(x + fromW + 3), ym + 3.5f);
        g.setColour(theme::dim2);
        g.strokePath(arrow, juce::PathStrokeType(1.5f));
        x += fromW + 10;
    }
    const juce::Colour keyColour = state.linked ? theme::reshade(theme::blue) : theme::text;
    g.setColour(keyColour);
    const int mw = static_cast<int>(std::ceil(mainW));
    theme::drawTextLine(g, theme::mono(13, false), shifted, {x, y, mw + 1, th}, juce::Justification::centredLeft);
    if (state.shift != 0) {
        // A shift of five or more in either direction turns the word amber; the key name keeps its
        // colour.
        g.setColour(std::abs(state.shift) >= 5 ? theme::reshade(theme::amber) : keyColour);
        theme::drawTextLine(
            g, theme::mono(9, true), word, {x + mw + 2, tall ? 15 : 13, wordW + 1, th}, juce::Justification::centredLeft);
    }
}

PitchBlock::PitchBlock()
    : linkPill("LINK", theme::blue)
    , masterPill("MASTER", theme::text)
{
    keyCell.captioned = true;
    keyCell.caption = "KEY";
    keyCell.overrideText = " ";
    keyCell.scrub = true;
    keyCell.firstChoice = 0;
    keyCell.lastChoice = -1;
    keyCell.doubleClickChoice = 6;
    // List index 6 stands for no shift, so index 0 reports -6 and index 8 reports +2;
    // doubleClickChoice uses the same centre.
    keyCell.onChange = [this](int index) {
        if (onShift)
            onShift(index - 6);
    };
    for (TipPill* p : {&linkPill, &masterPill}) {
        p->style = 1;
        p->neonSize = 9.0f;
    }
    addAndMakeVisible(keyCell);
    addAndMakeVisible(linkPill);
    addAndMakeVisible(masterPill);
    linkPill.onClick = [this] {
        if (onLink)
            onLink(!state.linked);
    };
    masterPill.onClick = [this] {
        if (onMaster)
            onMaster(!state.master);
    };
    // Applies a default state so the tooltips, list and pills are filled before the owner supplies
    // one.
    setState({});
}

PitchBlock::~PitchBlock() = default;

void PitchBlock::setState(const pitch::State& s)
{
    state = s;
    keyCell.state = s;
    const juce::StringArray items = pitch::keyItems(s);
    if (items != keyCell.items) {
        keyCell.items = items;
        keyCell.repaint();
    }
    const int selected = pitch::selectedItem(s);
    if (selected != keyCell.index) {
        keyCell.index = selected;
        keyCell.repaint();
    }
    // Without a key the cell lets clicks through, so there is nothing to drag or choose.
    keyCell.setInterceptsMouseClicks(s.key.root >= 0, false);
    keyCell.setTooltip(pitch::keyTooltip(s));
    if (linkPill.on != s.linked)
        linkPill.on = s.linked;
    const bool pressable = pitch::linkPressable(s);
    if (linkPill.pressable != pressable) {
        linkPill.pressable = pressable;
        linkPill.setMouseCursor(pressable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        linkPill.repaint();
    }
    linkPill.setTooltip(pitch::linkTooltip(s));
    masterPill.on = s.master;
    masterPill.faintOn = s.master && !s.autoOn;
    masterPill.setTooltip(pitch::masterTooltip(s));
    // Covers the children as well, so a changed key cell state shows even when items and index
    // stayed the same.
    repaint();
}

void PitchBlock::setForm(int newForm)
{
    form = std::clamp(newForm, 0, 3);
    // Forms 0 and 3 have the 72 wide cell, which leaves room for the song's own key before the
    // arrow.
    const bool own = form == 0 || form == 3;
    if (keyCell.showOwnKey != own) {
        keyCell.showOwnKey = own;
        keyCell.repaint();
    }
    linkPill.setVisible(form != 2);
    masterPill.setVisible(form != 2);
    // Called directly because a new form need not change the block's size, and JUCE calls resized
    // only when it does.
    resized();
    repaint();
}

void PitchBlock::resized()
{
    const int H = getHeight();
    const int kw = form == 1 || form == 2 ? 44 : 72;
    keyCell.setBounds(0, 0, kw + 2, H);
    if (form == 2)
        return;
    if (form == 3) {
        linkPill.setBounds(73, 0, 38, H);
        masterPill.setBounds(110, 0, 38, H);
        return;
    }
    // The stacked pills share one pixel row, where paint puts the divider. At height 41, g is 20:
    // LINK covers 0 to 20, MASTER 20 to 40, and the line is at 20. Form 3 does the same sideways
    // at x = 110.
    const int g = (H - 1) / 2;
    linkPill.setBounds(kw + 1, 0, 38, g + 1);
    masterPill.setBounds(kw + 1, g, 38, H - g);
}

void PitchBlock::paint(juce::Graphics& g)
{
    if (form == 2)
        return;
    g.setColour(theme::borderStrong);
    g.fillRect(keyCell.getRight() - 1, 0, 1, getHeight());
    if (form == 3)
        g.fillRect(linkPill.getRight() - 1, 0, 1, getHeight());
    else
        g.fillRect(linkPill.getX(), linkPill.getBottom() - 1, linkPill.getWidth(), 1);
}

} // namespace jorv::ui
