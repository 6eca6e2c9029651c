/*
 * Turns clicks, drags, wheel turns and menu choices into an index into items, and paints the entry
 * at that index. Drag, wheel and double click go through choose, which reports only a change; a
 * menu choice goes through listClosed, which reports a repeat as well. A click runs from mouseUp
 * through openList and showList to listClosed, which comes later, when the asynchronous menu
 * closes; listOpen stays set in between. Only drag and wheel keep to allowedSpan.
 */
#include "app/widgets/SelectField.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "app/widgets/WheelSteps.h"

namespace jorv::ui {

SelectField::SelectField(juce::Colour fieldColour)
    : colour(fieldColour)
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

SelectField::~SelectField() = default;

// Both ends are inclusive, unlike the usual juce::Range. Five items with firstChoice 1 and
// lastChoice -1 give 1 to 4; a lastChoice below the low end shrinks the span to that one index,
// and an empty list gives 0 to 0.
juce::Range<int> SelectField::allowedSpan() const
{
    const int count = items.size();
    int hi = count >= 2 ? count - 1 : 0;
    const int lo = juce::jlimit(0, hi, firstChoice);
    if (lastChoice >= 0)
        hi = std::max(lo, std::min(hi, lastChoice));
    return {lo, hi};
}

int SelectField::clampToSpan(int i) const
{
    const auto span = allowedSpan();
    return juce::jlimit(span.getStart(), span.getEnd(), i);
}

void SelectField::choose(int newIndex)
{
    if (newIndex == index)
        return;
    index = newIndex;
    repaint();
    if (onChange)
        onChange(index);
}

void SelectField::mouseDown(const juce::MouseEvent&)
{
    // Drag steps count from here, not from the previous event, so moving back to the start
    // restores this index.
    dragStartIndex = clampToSpan(index);
    pressed = true;
    // The menu's callback may clear listOpen before the release, so mouseUp needs the state at the
    // press to avoid opening the list again.
    openAtPress = listOpen;
}

void SelectField::mouseDrag(const juce::MouseEvent& e)
{
    if (!scrub || items.isEmpty()) // an empty list steps nowhere, and reports nothing
        return;
    // One step for each full 9 pixels, upwards raising the index: 20 pixels up is -20 / 9 = -2,
    // negated to +2.
    const int steps = -(juce::roundToInt(e.position.y - e.mouseDownPosition.y) / 9);
    choose(clampToSpan(dragStartIndex + steps));
}

void SelectField::mouseUp(const juce::MouseEvent& e)
{
    if (!pressed)
        return;
    const bool wasOpen = openAtPress;
    pressed = false;
    openAtPress = false;
    if (wasOpen || e.mouseWasDraggedSinceMouseDown())
        return;
    if (e.x < 0 || e.y < 0 || e.x >= getWidth() || e.y >= getHeight())
        return;
    if (doubleClickChoice < 0) {
        openList();
        return;
    }
    // Opening waits in case a second click follows. Each release takes a new serial and
    // mouseDoubleClick, which JUCE calls after the second release, takes another: releases 1 and 2
    // then both find 3 and open nothing.
    const int serial = ++clickSerial;
    juce::Timer::callAfterDelay(juce::MouseEvent::getDoubleClickTimeout() + 20,
        [field = juce::Component::SafePointer<SelectField>(this), serial] {
            if (field != nullptr && field->clickSerial == serial)
                field->openList();
        });
}

void SelectField::mouseDoubleClick(const juce::MouseEvent&)
{
    ++clickSerial;
    if (doubleClickChoice >= 0 && doubleClickChoice < items.size())
        choose(doubleClickChoice);
}

void SelectField::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!scrub || listOpen) {
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    if (wheel.isInertial || items.isEmpty())
        return;
    const int steps = wheelSteps(wheel, wheelRemainder);
    if (wheel.isSmooth && steps == 0)
        return;
    // The inner clamp makes steps count from the span's edge: index 7 in a span of 0 to 4, one
    // step down, gives 3, not 4.
    choose(clampToSpan(clampToSpan(index) + steps));
}

juce::PopupMenu SelectField::buildList()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&popupLook);
    for (int i = 0; i < items.size(); ++i)
        menu.addItem(i + 1, items[i], true, i == index);
    return menu;
}

void SelectField::openList()
{
    auto menu = buildList();
    listOpen = true;
    repaint();
    showList(std::move(menu));
}

void SelectField::showList(juce::PopupMenu menu)
{
    // The field may be gone by the time the menu closes (its panel rebuilt meanwhile).
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
        [field = juce::Component::SafePointer<SelectField>(this)](int result) {
            if (field != nullptr)
                field->listClosed(result);
        });
}

void SelectField::listClosed(int result)
{
    listOpen = false;
    repaint();
    if (result <= 0)
        return;
    const int chosen = result - 1;
    if (chosen != index) {
        index = chosen;
        repaint();
    }
    if (onChange)
        onChange(chosen); // choosing the current item again still reports it
}

juce::String SelectField::shownText() const
{
    if (overrideText.isNotEmpty())
        return overrideText;
    if (index >= 0 && index < items.size())
        return items[index];
    return juce::String::fromUTF8("\xe2\x80\x94");
}

void SelectField::paint(juce::Graphics& g)
{
    paintAs(g, isMouseOver());
}

void SelectField::paintAs(juce::Graphics& g, bool hovered)
{
    const int w = getWidth(), h = getHeight();
    const int w2 = std::max(0, w - 2), h2 = std::max(0, h - 2);
    const auto bounds = getLocalBounds();
    const auto c = theme::reshade(colour);

    if (!captioned) {
        g.setColour(overlay ? theme::inkInv.withAlpha(static_cast<juce::uint8>(hovered ? 0xC4 : 0x8C)) : theme::sunken);
        g.fillRect(bounds);
        g.setColour(listOpen ? c : hovered ? c.withAlpha(static_cast<juce::uint8>(0x8C)) : theme::border);
        g.drawRect(bounds, 1);
        const float size = fontSize > 0 ? fontSize : overlay ? 9.0f : 10.0f;
        g.setColour(overlay && !hovered ? theme::dim : theme::text);
        theme::drawTextLine(g, theme::mono(size, false), shownText(), bounds, juce::Justification::centred);
        return;
    }

    // From a height of 32 the caption moves from y 2 to 4 and the value from 12 to 14.
    const int tall = h - 2 >= 30 ? 1 : 0;
    if (caption.isNotEmpty()) {
        if (listOpen) {
            g.setColour(theme::dim);
            g.drawRect(bounds, 1);
        }
        g.setColour(hovered || listOpen ? theme::text : theme::dim2);
        theme::drawTextLine(g, theme::mono(8, true), caption, {1, 2 + 2 * tall, w2, 10}, juce::Justification::centred);
        g.setColour(theme::text);
        theme::drawTextLine(g, theme::mono(13, false), shownText(),
            {1, 12 + 2 * tall, w2, std::max(12, h2 - 2 - 4 * tall) - 11}, juce::Justification::centred);
        return;
    }

    g.setColour(hovered || listOpen ? theme::lift(c, 0.8695652f) : c);
    g.fillRect(bounds);
    // At width 100, W is 98 and cw 9: the text runs from x 8 to 78 and the chevron starts at 83.
    // The minimum of 14 keeps cw from going negative.
    const int W = std::max(14, w - 2);
    const int cw = std::min(9, W - 14);
    g.setColour(theme::onAccent);
    theme::drawTextLine(g, theme::font(12, true), shownText(), {8, 1, std::max(5, W - 14 - cw) - 5, h2},
        juce::Justification::centredLeft);
    theme::chevronIcon(g, {W - cw + cw / 2 - 10, h2 / 2 - 1, 9, 5}, theme::onAccent, true);
}

} // namespace jorv::ui
