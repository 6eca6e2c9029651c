/*
 * Paints a two-state tab and reports clicks on it. A click only calls `onClick`; `open` stays as
 * it is until a caller uses setOpen, so the tab does not flip by itself. The setters and hover
 * handlers repaint only on a change, and paint takes its layout from tabArea and labelGap.
 */
#include "app/widgets/DrawerTab.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <cmath>

namespace jorv::ui {

namespace {
const juce::String kDrawerWord = "EDIT";

// Rounded up so that the word is not cut; the font has to stay the one paint draws with.
int drawerWordWidth()
{
    return static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8, true), kDrawerWord)));
}
} // namespace

DrawerTab::DrawerTab()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

DrawerTab::~DrawerTab() = default;

void DrawerTab::mouseEnter(const juce::MouseEvent&)
{
    if (!hover_) {
        hover_ = true;
        repaint();
    }
}

void DrawerTab::mouseExit(const juce::MouseEvent&)
{
    if (hover_) {
        hover_ = false;
        repaint();
    }
}

void DrawerTab::mouseUp(const juce::MouseEvent& e)
{
    // JUCE sends the release here even after a drag off the tab, so one outside the bounds is
    // dropped.
    if (e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight() && onClick)
        onClick();
}

void DrawerTab::setOpen(bool shouldBeOpen)
{
    if (open != shouldBeOpen) {
        open = shouldBeOpen;
        repaint();
    }
}

void DrawerTab::setFlip(bool shouldFlip)
{
    if (flip != shouldFlip) {
        flip = shouldFlip;
        repaint();
    }
}

void DrawerTab::setSeam(bool seamPlacement)
{
    if (seam != seamPlacement) {
        seam = seamPlacement;
        repaint();
    }
}

juce::Rectangle<int> DrawerTab::tabArea() const
{
    const int w = getWidth(), h = getHeight();
    return seam ? juce::Rectangle<int>(0, 1, std::max(w - 1, 0), std::max(h - 1, 0)) : juce::Rectangle<int>(0, 0, w, h);
}

int DrawerTab::labelGap() const
{
    // The spare width is shared by both margins and the gap, 8 being the chevron: 34 wide with a
    // 20 wide word gives 2.
    return juce::jlimit(1, 4, (tabArea().getWidth() - drawerWordWidth() - 8) / 3);
}

void DrawerTab::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto area = tabArea();
    juce::Colour labelColour;
    if (open) {
        g.setColour(hover_ ? theme::lift(theme::blue, 0.8695652f) : theme::blue);
        g.fillRect(seam ? getLocalBounds() : area);
        labelColour = theme::onAccent;
    } else {
        const auto fillColour = hover_ ? theme::panelHi : theme::panel;
        labelColour = hover_ ? theme::text : theme::dim;
        if (seam) {
            // The seam's top row and last column lie outside `area`; the two lines below cover
            // them.
            g.setColour(theme::panel);
            g.fillRect(getLocalBounds());
            g.setColour(fillColour);
            g.fillRect(area);
            g.setColour(theme::borderStrong);
            g.fillRect(0, 0, w, 1);
            g.fillRect(w - 1, 1, 1, h - 1);
        } else {
            g.setColour(fillColour);
            g.fillRect(area);
        }
    }

    const int tw = drawerWordWidth();
    const int gap = labelGap();
    // Centres chevron, gap and word as one group: 59 wide, word 20, gap 4 puts the chevron at 13
    // and the word at 25.
    const int sx = (area.getWidth() - (tw + gap) - 8) / 2;
    theme::chevronIcon(g, {sx, area.getHeight() / 2 + area.getY() - 2, 8, 5}, labelColour, chevronDown());
    g.setColour(labelColour);
    g.setFont(theme::mono(8, true));
    g.drawText(kDrawerWord, juce::Rectangle<int>(sx + gap + 8, area.getY(), tw, area.getHeight()),
        juce::Justification::centred, false);
}

} // namespace jorv::ui
