/*
 * Lays out and paints a single-line text field with an optional status strip at its right. The
 * split is decided in resized(), which reads status, showDot and editorEmpty and leaves statusArea
 * and dotOnly for paintStatus() to draw from. Code that changes one of those inputs must therefore
 * call resized() before repaint(), as the setters here do. The frame and background belong to the
 * bar, not to the editor inside it.
 */
#include "ui/master/PromptBar.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Rounds up, so a fractional text width never yields a box narrower than the text.
int promptTextWidth(const juce::Font& font, const juce::String& text)
{
    return static_cast<int>(std::ceil(theme::textWidthF(font, text)));
}

} // namespace

PromptBar::PromptBar()
{
    editor.setMultiLine(false);
    editor.setReturnKeyStartsNewLine(false);
    editor.setBorder(juce::BorderSize<int>(0, 10, 0, 8));
    editor.setJustification(juce::Justification::centredLeft);
    editor.setFont(theme::font(12, false));
    editor.setTextToShowWhenEmpty(juce::String(juce::CharPointer_UTF8("describe the track you want\xe2\x80\xa6")), theme::dim2);
    // Transparent, so the background and focus frame drawn by paint() show through the editor.
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::textColourId, theme::text);
    editor.setColour(juce::TextEditor::highlightColourId, theme::focus.withAlpha(static_cast<juce::uint8>(0x66)));
    editor.setColour(juce::CaretComponent::caretColourId, theme::focusHi);
    editor.onReturnKey = [this] { returnPressed(); };
    editor.onTextChange = [this] { textChanged(); };
    addAndMakeVisible(editor);
}

PromptBar::~PromptBar() = default;

void PromptBar::setNeon()
{
    if (neon)
        return;
    neon = true;
    editor.setFont(theme::font(14, false));
    // setFont() governs text added later; text already in the field needs this call.
    editor.applyFontToAllText(theme::font(14, false));
    resized();
    repaint();
}

void PromptBar::returnPressed()
{
    if (onSubmit)
        onSubmit(editor.getText());
}

void PromptBar::textChanged()
{
    const bool empty = editor.isEmpty();
    // The layout depends on whether the field is empty, not on its content, so other keystrokes
    // skip the relayout.
    if (empty == editorEmpty)
        return;
    editorEmpty = empty;
    resized();
    repaint();
}

void PromptBar::setText(const juce::String& text)
{
    editor.setText(text, false);
    // The silent setText() does not trigger textChanged(), so the flag is updated by hand.
    editorEmpty = editor.isEmpty();
    resized();
    repaint();
}

bool PromptBar::focused() const
{
    const juce::Component* f = juce::Component::getCurrentlyFocusedComponent();
    return f != nullptr && (f == &editor || editor.isParentOf(f));
}

void PromptBar::setStatus(juce::String text, bool, juce::String tooltip)
{
    status = std::move(text);
    showDot = false;
    // An empty status clears the tooltip even when one was passed.
    editor.setTooltip(status.isEmpty() ? juce::String() : tooltip.isNotEmpty() ? tooltip : status);
    resized();
    // Scrolls an idle field back to its start after the width change; a focused one keeps the
    // user's caret and selection.
    if (!focused()) {
        editor.setCaretPosition(0);
        editor.setHighlightedRegion({});
    }
    repaint();
}

void PromptBar::applyPlaceholder()
{
    if (placeholder.isEmpty())
        return;
    editor.setTextToShowWhenEmpty(placeholder, theme::dim2);
    editor.repaint();
}

int PromptBar::placeholderNeonW() const
{
    const juce::String shown = placeholder.isNotEmpty() ? placeholder : editor.getTextToShowWhenEmpty();
    return promptTextWidth(theme::font(14, false), shown) + editor.getLeftIndent() + 12;
}

void PromptBar::resized()
{
    const int W = getWidth(), H = getHeight();
    statusArea = {};
    int iw = std::max(0, W - 4);
    const int ih = std::max(0, H - 4);
    dotOnly = false;
    if (status.isNotEmpty()) {
        const int tw = promptTextWidth(theme::font(12, false), status);
        int sw = showDot ? tw + 12 : tw;
        sw += 24;
        // With iw 396 the strip gets at most 217 pixels; a 100-pixel text takes 124 and leaves the
        // field 272.
        sw = std::min(sw, static_cast<int>(static_cast<double>(iw) * 0.55));
        if (editorEmpty && showDot && iw - sw < placeholderNeonW()) {
            dotOnly = true;
            sw = 30;
        }
        // Keeps the field's width from going negative when the bar is narrower than the 30-pixel
        // dot strip.
        sw = std::min(sw, iw);
        iw -= sw;
        statusArea = {iw + 2, 2, sw, ih};
    }
    const int eh = std::min(ih, 26);
    editor.setBounds(2, 2 + (ih - eh) / 2, iw, eh);
}

void PromptBar::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int a = std::max(0, W - 2), b = std::max(0, H - 2);
    g.setColour(theme::sunken);
    g.fillRect(1, 1, a, b);
    const bool hasFocus = focused();
    g.setColour(hasFocus ? theme::focusHi : theme::focus);
    g.drawRect(getLocalBounds().toFloat(), 1.0f);
    if (hasFocus) {
        g.setColour(theme::focusHi);
        g.fillRect(1, 1, a, 1);
        g.fillRect(1, 1, 1, b);
        g.fillRect(a, 1, 1, b);
    }
    paintStatus(g);
}

void PromptBar::paintStatus(juce::Graphics& g) const
{
    const int x = statusArea.getX(), y = statusArea.getY(), w = statusArea.getWidth(), h = statusArea.getHeight();
    if (w <= 0 || h <= 0)
        return;
    if (dotOnly) {
        g.setColour(theme::reshade(dotColour));
        g.fillRect(x + w / 2 - 3, y + h / 2 - 3, 6, 6);
        return;
    }
    int t = w < 12 ? 0 : w - 12;
    int tx = x;
    if (showDot) {
        const int s = std::min(12, t);
        tx += s;
        t -= s;
    }
    // With a dot and a 100-pixel text, w is 136: the text box is 112 wide from x + 12, so the dot
    // lands at x + 12 and the right-aligned text at x + 24.
    g.setColour(theme::dim);
    theme::drawTextLine(g, theme::font(12, false), status, {tx, y, t, h}, juce::Justification::centredRight);
    if (showDot) {
        const int d = std::min(promptTextWidth(theme::font(12, false), status), t);
        g.setColour(theme::reshade(dotColour));
        g.fillRect(tx + t - d - 12, y + h / 2 - 3, 6, 6);
    }
}

bool PromptBar::keyStateChanged(bool)
{
    // Returning true stops key-state changes from reaching parent components while the user types.
    return focused();
}

void PromptBar::focusOfChildComponentChanged(juce::Component::FocusChangeType)
{
    // The editor takes the focus, but the bar draws the focus frame, so it must repaint.
    repaint();
}

} // namespace jorv::ui
