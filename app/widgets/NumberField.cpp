/*
 * Turns drags, typed text and double clicks into one bounded value. Drags, typing and the reset to
 * the default go through applyValue, which calls onChange when the stored value changed, while
 * setValue stores without reporting. The inline editor is a child whose visibility marks that
 * typing is under way: painting, the highlight and endEdit all test it. A click opens it after a
 * delay, and clickSerial cancels an opening that a later click has overtaken. The look decides the
 * hit area, the editor's place and how the field is painted.
 */
#include "app/widgets/NumberField.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/ApproxEqual.h"
#include "app/widgets/HitInset.h"

#include <cmath>
#include <limits>

namespace jorv::ui {

namespace {
constexpr float kNumFieldHoverShade = 0.7407407f; // 1/1.35
}

NumField::NumField(float minValue, float maxValue, float dragStep, juce::Colour fieldColour)
    : minimum(minValue)
    , maximum(maxValue)
    , step(dragStep)
    , colour(fieldColour)
    , value(minValue)
    , textColour(theme::text)
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);

    editor.setMultiLine(false);
    editor.setReturnKeyStartsNewLine(false);
    editor.setBorder(juce::BorderSize<int>(0));
    editor.setJustification(juce::Justification::centred);
    editor.setColour(juce::TextEditor::backgroundColourId, theme::sunken);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour(
        juce::TextEditor::highlightColourId, theme::reshade(colour).withAlpha(static_cast<juce::uint8>(0x59)));
    // Return and a loss of focus both accept the typed text; Escape drops it.
    editor.onReturnKey = [this] { endEdit(true); };
    editor.onFocusLost = [this] { endEdit(true); };
    editor.onEscapeKey = [this] { endEdit(false); };
    addChildComponent(editor);
}

NumField::~NumField() = default;

void NumField::applyValue(float v)
{
    if (!storeClamped(value, minimum, maximum, v))
        return;
    if (onChange)
        onChange(value);
    repaint();
}

// Drags are measured from this value, so it has to be captured before the first drag event.
void NumField::mouseDown(const juce::MouseEvent&)
{
    dragStart = value;
}

void NumField::mouseDrag(const juce::MouseEvent& e)
{
    if (inert)
        return;
    const int pixels = juce::roundToInt(e.position.x - e.mouseDownPosition.x);
    // The distance counts from the press, not from the last event, so dragging back to the start
    // restores the old value. With a step of 0.5, 10 pixels add 5, or 1.25 with Shift; pressing
    // Shift during a drag rescales the whole distance.
    const float amount = static_cast<float>(pixels) * step * (e.mods.isShiftDown() ? 0.25f : 1.0f);
    // A logarithmic field multiplies: a step of 0.01 over 100 pixels is one octave, taking 440 to
    // 880. The start is raised to the smallest positive normal float, since 0 would stay 0 however
    // far the drag went.
    const float next
        = logarithmic ? std::max(std::numeric_limits<float>::min(), dragStart) * std::exp2(amount) : dragStart + amount;
    applyValue(next);
}

void NumField::mouseUp(const juce::MouseEvent& e)
{
    if (inert || e.mouseWasDraggedSinceMouseDown())
        return;
    // Releasing outside the field abandons the click.
    if (e.x < 0 || e.y < 0 || e.x >= getWidth() || e.y >= getHeight())
        return;
    const int serial = ++clickSerial;
    // Wait out the double-click time so a double click never opens the editor first.
    juce::Timer::callAfterDelay(
        juce::MouseEvent::getDoubleClickTimeout() + 20, [field = juce::Component::SafePointer<NumField>(this), serial] {
            // The field may be deleted during the wait, which the SafePointer reports as null. A
            // different serial means another click or a double click has come since.
            if (field == nullptr || field->clickSerial != serial || field->editor.isVisible())
                return;
            field->openEditor();
        });
}

void NumField::openEditor()
{
    // The font follows the one the look paints its value with, but is capped so that the text fits
    // the editor.
    const float size = look == stack ? std::min(16.0f, valueFontSize) : look == row ? 9.0f : std::min(14.0f, fontSize);
    editor.setFont(theme::mono(size, false));
    // Set at each opening because setFontStyle changes textColour without touching the editor.
    editor.setColour(juce::TextEditor::textColourId, theme::reshade(textColour));
    editor.setColour(juce::CaretComponent::caretColourId, theme::reshade(colour));
    editor.setText(editText(value), false);
    editor.applyFontToAllText(theme::mono(size, false));
    editor.applyColourToAllText(theme::reshade(textColour));
    editor.setVisible(true);
    // The editor must be visible before it can take the focus; with all its text selected, the
    // first key typed replaces the old value.
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

// The decimal point stops the trimming, so whole numbers keep their zeros: 100.00 becomes 100. and
// then 100, while 1.50 becomes 1.5.
juce::String NumField::editText(float v)
{
    auto text = juce::String(v, 2).trimCharactersAtEnd("0");
    if (text.endsWithChar('.'))
        text = text.dropLastCharacters(1);
    return text;
}

// The text is read and the editor hidden before anything is applied. That order lets Escape
// discard the text, as the focus loss would otherwise accept it.
void NumField::endEdit(bool apply)
{
    if (!editor.isVisible())
        return;
    const auto text = editor.getText();
    editor.setVisible(false); // the focus loss this causes finds the editor hidden
    // Blank text leaves the value alone, as does a NaN from parse; any other number goes through
    // the same clamping as a drag.
    if (apply && text.trim().isNotEmpty()) {
        const float typed = parse ? parse(text) : static_cast<float>(text.getDoubleValue());
        if (!std::isnan(typed))
            applyValue(typed);
    }
    repaint();
}

void NumField::mouseDoubleClick(const juce::MouseEvent&)
{
    // Bumped even for an inert field, so that no pending click opens the editor after a double
    // click.
    ++clickSerial;
    if (inert)
        return;
    if (onDoubleClick) {
        onDoubleClick();
        return;
    }
    // Reached only without an onDoubleClick handler, which replaces the reset altogether.
    if (hasDefault)
        applyValue(defaultValue);
}

bool NumField::hitTest(int x, int y)
{
    if (!juce::Component::hitTest(x, y))
        return false;
    // The box look takes the mouse over its whole rectangle; the other looks also have to pass the
    // inset test.
    if (look == box)
        return true;
    return insideInset(*this, x, y);
}

bool NumField::keyStateChanged(bool)
{
    // Claims key changes while the editor is open, so they do not travel on to the parent
    // components during typing.
    return editor.isVisible();
}

void NumField::setInert(bool shouldBeInert)
{
    if (inert == shouldBeInert)
        return;
    inert = shouldBeInert;
    // An edit under way is dropped, not applied, when the field becomes inert.
    if (inert && editor.isVisible())
        endEdit(false);
    setMouseCursor(inert ? juce::MouseCursor::NormalCursor : juce::MouseCursor::LeftRightResizeCursor);
    repaint();
}

void NumField::setValue(float v)
{
    if (storeClamped(value, minimum, maximum, v))
        repaint();
}

void NumField::setLook(Look newLook, juce::String newCaption)
{
    if (newLook == look && newCaption == caption)
        return;
    look = newLook;
    caption = std::move(newCaption);
    // The editor's place depends on the look, so it is laid out again even though the size is
    // unchanged.
    resized();
    repaint();
}

void NumField::setFontStyle(float size, juce::Colour newColour)
{
    if (size == fontSize && newColour == textColour)
        return;
    fontSize = size;
    textColour = newColour;
    repaint();
}

void NumField::setValueFontSize(float size)
{
    if (size == valueFontSize)
        return;
    valueFontSize = size;
    // Only the stack look paints with this size; the others just keep it for a later change of
    // look.
    if (look == stack) {
        resized();
        repaint();
    }
}

void NumField::resized()
{
    const int w = getWidth(), h = getHeight();
    const int w2 = std::max(0, w - 2), h2 = std::max(0, h - 2);
    const int tall = h - 2 >= 30 ? 1 : 0;
    switch (look) {
    case stack:
        // Covers the strip where paintAs draws the value: a 32-pixel field is tall, giving top 14
        // and height 13 in both places. The inner limits keep the width and height at 1 or more in
        // a tiny field.
        editor.setBounds(3, 12 + 2 * tall, std::max(w - 2, 5) - 4, std::max(12, h2 - 2 - 4 * tall) - 11);
        break;
    case row: {
        const int half = w2 / 2;
        // The right half only, leaving the caption in view: a 60-pixel field puts the editor at
        // 30, 29 wide.
        editor.setBounds(half + 1, 1, std::max(0, w2 - half), h2);
        break;
    }
    default:
        editor.setBounds(3, 2, std::max(0, w - 6), std::max(0, h - 4));
        break;
    }
}

juce::String NumField::shownText() const
{
    return format ? format(value) : juce::String(value, 1);
}

bool NumField::active(bool hovered) const
{
    if (editor.isVisible() || lit)
        return true;
    // An inert box still lights up under the mouse; an inert stack or row does not.
    return look == box ? hovered : hovered && !inert;
}

void NumField::paint(juce::Graphics& g)
{
    paintAs(g, isMouseOverOrDragging());
}

void NumField::paintField(juce::Graphics& g)
{
    paintField(g, isMouseOverOrDragging());
}

void NumField::paintAs(juce::Graphics& g, bool hovered)
{
    if (look == box) {
        if (dimmed || inert) {
            // The layer fades the finished field as one picture, so overlapping fills and text do
            // not show through each other.
            g.beginTransparencyLayer(0.38f);
            paintField(g, hovered);
            g.endTransparencyLayer();
        } else {
            paintField(g, hovered);
        }
        return;
    }

    const int w = getWidth(), h = getHeight();
    const int w2 = std::max(0, w - 2), h2 = std::max(0, h - 2);
    const bool isActive = active(hovered);
    if (look == row) {
        g.setColour(theme::sunken);
        g.fillRect(1, 1, w2, h2);
    }
    // A fully transparent accent means there is none, and the field then draws no outline of its
    // own.
    if (accent.getAlpha() != 0) {
        const auto a = theme::reshade(accent);
        g.setColour(isActive ? theme::lift(a, kNumFieldHoverShade) : a);
        g.drawRect(getLocalBounds(), 1);
    }
    const auto captionColour = isActive ? theme::text : look == row ? theme::dim : theme::dim2;
    const auto valueColour = inert ? (look == row ? theme::dim : theme::dim2)
        : dimmed                   ? theme::dim
                                   : theme::reshade(textColour);
    const auto text = shownText();

    if (look == row) {
        const auto& f = theme::mono(8, true);
        const int avail = w >= 11 ? w - 10 : 0;
        const juce::Rectangle<int> textBox(5, 1, avail, h2);
        const float fits = std::ceil(theme::textWidthF(f, caption)) + std::ceil(theme::textWidthF(f, text)) + 4;
        // The caption gives way when it and the value do not fit with 4 pixels between them: a
        // 60-pixel row has 50 available, so widths of 20 and 24 fit (48) but 24 and 24 do not
        // (52). The value is drawn either way.
        if (fits <= static_cast<float>(avail)) {
            g.setColour(captionColour);
            theme::drawTextLine(g, f, caption, textBox, juce::Justification::centredLeft);
        }
        if (!editor.isVisible()) {
            g.setColour(valueColour);
            theme::drawTextLine(g, f, text, textBox, juce::Justification::centredRight);
        }
        return;
    }

    // The same threshold as in resized; the two must change together or the editor will not cover
    // the value.
    const int tall = h - 2 >= 30 ? 1 : 0;
    g.setColour(captionColour);
    theme::drawTextLine(g, theme::mono(8, true), caption, {1, 2 + 2 * tall, w2, 10}, juce::Justification::centred);
    if (!editor.isVisible()) {
        g.setColour(valueColour);
        theme::drawTextLine(g, theme::mono(valueFontSize, false), text,
            {1, 12 + 2 * tall, w2, std::max(0, h2 - 13 - 4 * tall)}, juce::Justification::centred);
    }
}

void NumField::paintField(juce::Graphics& g, bool hovered)
{
    const auto bounds = getLocalBounds();
    const bool isActive = active(hovered);
    g.setColour(theme::sunken);
    g.fillRect(bounds);
    // An accent replaces both the plain border and the hover colour, tinting the fill and drawing
    // a thicker outline.
    if (accent.getAlpha() != 0) {
        const auto a = theme::reshade(accent);
        g.setColour(a.withAlpha(static_cast<juce::uint8>(0x1A)));
        g.fillRect(bounds);
        g.setColour(isActive ? theme::lift(a, kNumFieldHoverShade) : a);
        g.drawRect(bounds.toFloat(), 1.8f);
    } else {
        g.setColour(isActive ? theme::reshade(colour) : theme::border);
        g.drawRect(bounds, 1);
    }
    if (!editor.isVisible()) {
        g.setColour(theme::reshade(textColour));
        theme::drawTextLine(g, theme::mono(fontSize, false), shownText(), bounds, juce::Justification::centred);
    }
}

} // namespace jorv::ui
