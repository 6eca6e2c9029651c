/*
 * Turns mouse releases and drags on four small controls into callbacks, and paints the state the
 * owner has set. Three of them fire from mouseUp, and only if smallReleasedInside finds the
 * pointer still over them. CutGrip instead reports a wanted split position on each drag event,
 * using an offset taken in mouseDown, and its hitTest decides which points fall through to what
 * lies beneath. Unset callbacks are skipped.
 */
#include "app/widgets/SmallButtons.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <cmath>

namespace jorv::ui {

namespace {

bool smallReleasedInside(const juce::Component& c, const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed even when the pointer has left it,
    // so moving off before letting go cancels the click.
    return e.x >= 0 && e.y >= 0 && e.x < c.getWidth() && e.y < c.getHeight();
}

juce::uint8 smallAlpha(int a)
{
    return static_cast<juce::uint8>(a);
}

} // namespace

RecordButton::RecordButton()
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

RecordButton::~RecordButton() = default;

void RecordButton::mouseUp(const juce::MouseEvent& e)
{
    if (smallReleasedInside(*this, e) && onClick)
        onClick();
}

int RecordButton::symbolSize() const
{
    const float s = static_cast<float>(std::min(getWidth(), getHeight()));
    // With a shorter side of 32 the square is 0.28 * 32 = 8.96, rounded to 9, and the dot 10.24,
    // rounded to 10.
    return std::max(2, static_cast<int>(std::round(s * (recording ? 0.28f : 0.32f))));
}

void RecordButton::paint(juce::Graphics& g)
{
    paintAs(g, isMouseOver());
}

void RecordButton::paintAs(juce::Graphics& g, bool hovered)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const bool counting = countIn > 0;
    // A count-in wins over recording, while waiting turns the button amber only when it is not
    // recording.
    const bool amber = counting || (waiting && !recording);
    const bool active = recording || amber;
    const auto base = amber ? theme::amber : theme::red;
    // A height of 1 or less leaves no radius, and plain rectangles are drawn instead.
    const float radius = (h - 1) / 2;
    const auto fillRounded = [&](juce::Rectangle<float> r) {
        if (radius > 0)
            g.fillRoundedRectangle(r, radius);
        else
            g.fillRect(r);
    };

    if (active)
        g.setColour(base);
    else
        g.setColour(hovered ? theme::panel2.overlaidWith(base.withAlpha(smallAlpha(0x4C))) : theme::panel2);
    fillRounded({0.5f, 0.5f, w - 1, h - 1});

    g.setColour(active ? base : base.withAlpha(smallAlpha(0x80)));
    const juce::Rectangle<float> outline(1, 1, w - 2, h - 2);
    if (radius > 0)
        g.drawRoundedRectangle(outline, radius, 1.0f);
    else
        g.drawRect(outline, 1.0f);

    g.setColour(active ? theme::onAccent : base);
    const auto centre = getLocalBounds().toFloat().getCentre();
    // The number replaces the symbol, even while recording is set.
    if (counting) {
        theme::drawTextLine(
            g, theme::mono(11, true), juce::String(countIn), getLocalBounds(), juce::Justification::centred);
        return;
    }
    const float side = static_cast<float>(symbolSize());
    if (recording)
        g.fillRect(juce::Rectangle<float>(side, side).withCentre(centre));
    else
        g.fillEllipse(juce::Rectangle<float>(side, side).withCentre(centre));
}

TwoWaySwitch::TwoWaySwitch(juce::String left, juce::String right, juce::Colour chosenColour)
    : leftWord(std::move(left))
    , rightWord(std::move(right))
    , colour(chosenColour)
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

TwoWaySwitch::~TwoWaySwitch() = default;

void TwoWaySwitch::mouseUp(const juce::MouseEvent& e)
{
    // position must be 0 or 1 for 1 - position to name the other side; any other value would also
    // leave both words without the accent colour in paintAs.
    if (smallReleasedInside(*this, e) && onChange)
        onChange(1 - position);
}

void TwoWaySwitch::paint(juce::Graphics& g)
{
    paintAs(g, isMouseOver());
}

void TwoWaySwitch::paintAs(juce::Graphics& g, bool hovered)
{
    const int w = getWidth(), h = getHeight();
    g.setColour(hovered ? theme::panel3 : theme::panel2);
    g.fillAll();
    // An odd pixel goes to the right side: width 101 splits into 50 and 51.
    const int L = leftWidth > 0 ? leftWidth : w / 2;
    const int R = std::max(0, w - L);
    const juce::Rectangle<int> left(0, 0, L, h), right(L, 0, R, h);
    const auto c = theme::reshade(colour);
    g.setColour(c);
    g.fillRect(position == 0 ? left : right);
    g.drawRect(getLocalBounds(), 1);

    g.setFont(theme::mono(9, true));
    const auto other = hovered ? theme::text : theme::dim;
    g.setColour(position == 0 ? theme::onAccent : other);
    g.drawText(leftWord, left, juce::Justification::centred, false);
    g.setColour(position == 1 ? theme::onAccent : other);
    g.drawText(rightWord, right, juce::Justification::centred, false);
}

ViewChip::ViewChip(juce::String chipWord, juce::Colour onColour)
    : word(std::move(chipWord))
    , colour(onColour)
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

ViewChip::~ViewChip() = default;

void ViewChip::mouseUp(const juce::MouseEvent& e)
{
    if (smallReleasedInside(*this, e) && onClick)
        onClick();
}

bool ViewChip::mappedToggleFires(bool isOn, float position)
{
    // At 0.7 a chip that is off fires and one that is on does not, so once the owner has set the
    // new state, further positions on that side do nothing.
    return (position >= 0.5f) != isOn;
}

void ViewChip::paint(juce::Graphics& g)
{
    paintAs(g, isMouseOver());
}

void ViewChip::paintAs(juce::Graphics& g, bool hovered)
{
    const auto bounds = getLocalBounds();
    if (on) {
        const auto c = theme::reshade(colour);
        g.setColour(c.withAlpha(smallAlpha(0x4A)));
        g.fillRect(bounds);
        g.setColour(c);
        g.drawRect(bounds, 1);
    } else {
        g.setColour(theme::inkInv.withAlpha(smallAlpha(hovered ? 0xC4 : 0x8C)));
        g.fillRect(bounds);
        g.setColour(hovered ? theme::borderStrong : theme::border);
        g.drawRect(bounds, 1);
    }
    g.setColour(on || hovered ? theme::text : theme::dim);
    theme::drawTextLine(g, theme::mono(11, true), word, bounds, juce::Justification::centred);
}

CutGrip::CutGrip()
{
    setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
    setOpaque(false);
    setWantsKeyboardFocus(false);
}

CutGrip::~CutGrip() = default;

bool CutGrip::hitTest(int x, int y)
{
    // Centres the 28 rows of the handle: at height 100 they are rows 36 to 63. The box matches the
    // handle drawn in paint and takes the mouse without asking passThrough.
    const int ht = (getHeight() - 28) / 2;
    if (x >= 2 && x <= 10 && y >= ht && y < ht + 28)
        return true;
    // The point goes out in the parent's coordinates. With no passThrough set, the whole component
    // takes the mouse.
    return !(passThrough && passThrough({x + getX(), y + getY()}));
}

void CutGrip::mouseEnter(const juce::MouseEvent&)
{
    if (!hovered) {
        hovered = true;
        repaint();
    }
}

void CutGrip::mouseExit(const juce::MouseEvent&)
{
    if (hovered) {
        hovered = false;
        repaint();
    }
}

void CutGrip::mouseDown(const juce::MouseEvent& e)
{
    pressed = true;
    // Measured in the parent's coordinates, because the grip itself may move during the drag. With
    // getX() 200, gripX 206 and a press at x 9 the offset is 3; a pointer at 250 in the parent
    // then reports 247, so the split does not jump to the pointer.
    grabOffset = e.x + getX() - gripX;
    repaint();
}

void CutGrip::mouseDrag(const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag(e.x + getX() - grabOffset);
}

void CutGrip::mouseUp(const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void CutGrip::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void CutGrip::paint(juce::Graphics& g)
{
    const int h = getHeight();
    const int ht = (h - 28) / 2;
    // pressed keeps the grip lit while it is held, whatever hovered says.
    const bool lit = hovered || pressed;
    if (lit) {
        g.setColour(theme::text);
        g.fillRect(6, 0, 1, h);
    }
    g.setColour(lit ? theme::text : theme::dim2);
    g.fillRoundedRectangle(2.0f, static_cast<float>(ht), 9.0f, 28.0f, 3.0f);
    g.setColour(lit ? theme::panel : theme::dim);
    // Centres the two 12-pixel lines on the handle: at height 100 they start at 36 + 14 - 6 = 44,
    // around a middle of 50.
    const int lineTop = ht + 14 - 6;
    g.fillRect(4, lineTop, 1, 12);
    g.fillRect(8, lineTop, 1, 12);
}

} // namespace jorv::ui
