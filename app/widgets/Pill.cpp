/*
 * Draws a small clickable button and decides when a press counts as a click. paint works out the
 * hover state and hands it to paintAs, which picks the boxed or the flat look by style; both can
 * end in paintWord, and a strike line is laid over the mark using strikeBounds. The look flags are
 * plain public fields that painting only reads, so code that changes one has to request the
 * repaint itself; setDragGlow does both. A click runs onClick and leaves on as it was.
 */
#include "app/widgets/Pill.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <cmath>

namespace jorv::ui {

namespace {

struct PillKeyboard {
    int kh, k, x0, y0;
};

// Seven 3 px keys on a 4 px step make a strip 27 px wide, centred in the area. For a height of 24,
// kh is capped at 17, k is 11 and y0 lies 6 px below the top. paintWord and strikeBounds share
// this geometry, so the strike stays on the keys.
PillKeyboard pillKeyboard(juce::Rectangle<int> area)
{
    const int kh = std::min(area.getHeight(), 17);
    const int k = kh - 6;
    return {kh, k, area.getX() + (area.getWidth() - 27) / 2, area.getY() + (area.getHeight() - k) / 2};
}

// Colour::withAlpha takes a byte or a float, and a bare int would be ambiguous between them; the
// cast picks the 0 to 255 form.
juce::uint8 pillAlpha(int a)
{
    return static_cast<juce::uint8>(a);
}

} // namespace

Pill::Pill(juce::String text, juce::Colour accentColour)
    : word(std::move(text))
    , colour(accentColour)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
}

Pill::~Pill() = default;

void Pill::mouseDown(const juce::MouseEvent&)
{
    armed_ = true;
}

// A click needs a press, then a release within the bounds while pressable is set, so dragging off
// before letting go cancels it. armed_ is cleared before onClick runs, and nothing here touches
// the pill afterwards.
void Pill::mouseUp(const juce::MouseEvent& e)
{
    const bool wasArmed = armed_;
    armed_ = false;
    if (wasArmed && pressable && e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight() && onClick)
        onClick();
}

bool Pill::hitTest(int x, int y)
{
    if (!juce::Component::hitTest(x, y))
        return false;
    if (style == 0)
        return true;
    // The flat looks give up a one pixel rim: at width 10 only x from 1 to 8 hits. mouseUp tests
    // the full bounds, so a release on the rim still completes a press.
    return x >= 1 && x <= std::max(getWidth() - 2, 0) && y >= 1 && y <= getHeight() - 2;
}

void Pill::paint(juce::Graphics& g)
{
    paintAs(g, pressable && (dragGlow || isMouseOver(false)));
}

void Pill::setDragGlow(bool glow)
{
    if (glow == dragGlow)
        return;
    dragGlow = glow;
    repaint();
}

void Pill::paintAs(juce::Graphics& g, bool hovered)
{
    hovered = hovered && pressable;
    if (style == 0)
        paintBoxed(g, hovered);
    else
        paintFlat(g, hovered);
}

void Pill::paintBoxed(juce::Graphics& g, bool hovered)
{
    const juce::Graphics::ScopedSaveState saved(g);
    const auto bounds = getLocalBounds();
    const auto c = theme::reshade(colour);
    // Only the box is faded by this layer. Every branch below must run on to endTransparencyLayer;
    // an early return in between would leave the layer open.
    if (!pressable)
        g.beginTransparencyLayer(0.38f);

    if (on) {
        g.setColour(c.withAlpha(pillAlpha(0x4C)));
        g.fillRect(bounds);
        g.setColour(c.withAlpha(pillAlpha(0xBF)));
        g.drawRect(bounds, 1);
    } else if (accent) {
        g.setColour(hovered ? theme::panel3 : theme::panel2);
        g.fillRect(bounds);
        g.setColour(c.withAlpha(pillAlpha(0x8C)));
        g.drawRect(bounds, 1);
    } else {
        g.setColour(theme::panel2);
        g.fillRect(bounds);
        g.setColour(theme::border);
        g.drawRect(bounds, 1);
        if (hovered) {
            g.setColour(theme::panel3);
            g.fillRect(bounds);
            g.setColour(theme::borderStrong);
            g.drawRect(bounds, 1);
        }
    }

    juce::Colour wordColour;
    if (pressable) {
        wordColour = on ? theme::text : accent ? c : hovered ? theme::text : theme::dim;
    } else {
        wordColour = theme::dim;
        g.endTransparencyLayer(); // the word stays legible at full opacity
    }
    paintWord(g, bounds, wordColour);

    if (struck) {
        const auto box = strikeBounds(bounds);
        g.setColour(pressable ? theme::text.withAlpha(pillAlpha(0xCC)) : wordColour);
        g.drawLine(box.getX(), box.getY(), box.getRight(), box.getBottom(), 1.5f);
    }
}

void Pill::paintFlat(juce::Graphics& g, bool hovered)
{
    const int W = std::max(getWidth() - 2, 0), H = std::max(getHeight() - 2, 0);
    const juce::Rectangle<int> area(1, 1, W, H);
    const auto bounds = getLocalBounds();
    const auto base = style == 2 ? theme::dim : theme::reshade(colour);

    // A caption replaces the rest of the flat look: two lines of text without fill, outline,
    // glyph, dot or strike. The roomier offsets start at a height of 32; at 34, H is 32 and the
    // word gets y 14 and height 15. The inner max keeps that height from going negative.
    if (caption.isNotEmpty()) {
        const bool big = getHeight() - 2 >= 30;
        g.setColour(hovered ? theme::text : theme::dim2);
        theme::drawTextLine(g, theme::mono(8, true), caption, {1, big ? 4 : 2, W, 10}, juce::Justification::centred);
        g.setColour(pressable ? theme::text : theme::dim);
        theme::drawTextLine(g, theme::mono(11, true), word, {1, big ? 14 : 12, W, std::max(H - (big ? 6 : 2), 11) - 11},
            juce::Justification::centred);
        return;
    }

    if (!pressable) {
        paintNeonMark(g, area, theme::dim2, false);
        return;
    }
    if (on && solidOn) {
        g.setColour(hovered ? theme::lift(base, 0.8695652f) : base);
        g.fillRect(bounds);
        paintNeonMark(g, area, theme::onAccent, true);
        return;
    }
    juce::Colour outline = base;
    bool lit = false;
    if (on) {
        // Only the outline fades, an opaque base going from alpha 255 to 97; the mark keeps the
        // full base colour.
        if (faintOn)
            outline = base.withAlpha(pillAlpha(std::min(255, juce::roundToInt(base.getAlpha() * 0.38f))));
        lit = true;
    } else if (!outlined && !hovered) {
        paintNeonMark(g, area, theme::dim2, false);
        return;
    } else {
        // The pill is off here, but outlined or hovered. Hover alone adds the outline and leaves
        // the mark in regular weight.
        lit = outlined;
    }
    g.setColour(outline);
    g.drawRect(bounds, 1);
    const auto markColour = lit ? base : hovered ? (style == 2 ? theme::dim : theme::text) : theme::dim2;
    paintNeonMark(g, area, markColour, lit);
}

// neonSize and bold count only when glyph is 0. An unlisted glyph number goes to paintWord too,
// which then draws the word in its own font.
void Pill::paintNeonMark(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour markColour, bool bold) const
{
    if (glyph != 0) {
        paintWord(g, area, markColour);
    } else {
        const auto& f = neonSize > 0 ? theme::mono(neonSize, bold) : theme::font(12, bold);
        g.setColour(markColour);
        if (word.isNotEmpty()) {
            const auto& line = theme::textLine(f, word, area, juce::Justification::centred);
            line.draw(g);
            if (dot && line.getNumGlyphs() > 0)
                paintDot(g, line, area);
        }
    }
    if (struck) {
        const auto box = strikeBounds(area);
        g.setColour(markColour);
        g.drawLine(box.getX(), box.getY(), box.getRight(), box.getBottom(), 1.5f);
    }
}

// The dot takes the colour already set on g. The word is centred without it, and the dot then
// hangs 4 px to the right of the glyph boxes.
void Pill::paintDot(juce::Graphics& g, const juce::GlyphArrangement& line, juce::Rectangle<int> area) const
{
    juce::Rectangle<float> united;
    bool any = false;
    auto copy = line; // glyph access is non-const in this JUCE version
    for (int i = 0; i < copy.getNumGlyphs(); ++i) {
        const auto b = copy.getGlyph(i).getBounds();
        if (b.getWidth() > 0 && b.getHeight() > 0) {
            united = any ? united.getUnion(b) : b;
            any = true;
        }
    }
    g.fillEllipse(
        united.getRight() + 4, static_cast<float>(area.getY()) + static_cast<float>(area.getHeight()) * 0.5f - 2, 4, 4);
}

void Pill::paintWord(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour wordColour) const
{
    g.setColour(wordColour);
    const int kind = glyph >= 1 && glyph <= 6 ? glyph : 0;
    switch (kind) {
    case 1: {
        const auto kb = pillKeyboard(area);
        for (int i = 0; i < 7; ++i)
            g.fillRect(kb.x0 + 4 * i, kb.y0, 3, kb.k);
        g.setColour(theme::sunken);
        // Each dark key covers the last pixel of a light key and the gap after it. Skipping offset
        // 10 gives the two and three grouping of a piano octave. The height is six tenths of k,
        // rounded down: 6 of 11.
        for (int o : {2, 6, 14, 18, 22})
            g.fillRect(kb.x0 + o, kb.y0, 2, (6 * kb.kh - 36) / 10);
        g.setColour(wordColour);
        break;
    }
    case 2:
    case 3: {
        const int s = area.getHeight() < 14 ? 6 : std::min(area.getHeight(), 20) - 8;
        const juce::Rectangle<int> square(
            area.getX() + area.getWidth() / 2 - s / 2, area.getY() + area.getHeight() / 2 - s / 2, s, s);
        theme::playIcon(g, square.toFloat(), wordColour, kind == 3);
        break;
    }
    case 4:
        theme::chevronIcon(
            g, {area.getX() + area.getWidth() / 2 - 4, area.getY() + area.getHeight() / 2 - 2, 9, 5}, wordColour, on);
        break;
    case 5:
    case 6: {
        const float r = std::floor(std::min(12.0f, static_cast<float>(area.getHeight())) * 0.5f - 1);
        const float a = std::floor(0.8f * r);
        const float cx = std::floor(static_cast<float>(area.getX()) + static_cast<float>(area.getWidth()) * 0.5f);
        const float cy = std::floor(static_cast<float>(area.getY()) + static_cast<float>(area.getHeight()) * 0.5f);
        // d is the pointing direction. At a height of 24, r is 5 and a is 4, so the left version
        // has its tips at cx + 1 and cx - 5, with arms reaching 4 px to the right. Either
        // direction spans cx - 5 to cx + 5.
        const float d = kind == 5 ? -1.0f : 1.0f;
        juce::Path path;
        for (float tip : {cx - d, cx + d * (a + 1)}) {
            path.startNewSubPath(tip - d * a, cy - r);
            path.lineTo(tip, cy);
            path.lineTo(tip - d * a, cy + r);
        }
        g.strokePath(path, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        break;
    }
    default: {
        // Low areas shrink the text: a height of 16 gives 8 instead of the default 9. strikeBounds
        // repeats this rule, so change both together.
        const auto& f = theme::mono(std::min(static_cast<float>(area.getHeight()) * 0.5f, wordSize), true);
        if (word.isNotEmpty()) {
            const auto& line = theme::textLine(f, word, area, juce::Justification::centred);
            line.draw(g);
            if (dot && line.getNumGlyphs() > 0)
                paintDot(g, line, area);
        }
        break;
    }
    }
}

// Fits the box to what is struck: the keyboard with 2 px spare on each side, the word with 4 px
// added to its width, or the whole inner area when there is neither. Clipping to inner keeps the
// line's ends off the border.
juce::Rectangle<float> Pill::strikeBounds(juce::Rectangle<int> area) const
{
    const auto inner = area.toFloat().reduced(2.0f);
    juce::Rectangle<float> box;
    if (glyph == 1) {
        const auto kb = pillKeyboard(area);
        box = juce::Rectangle<float>(
            static_cast<float>(kb.x0 - 2), static_cast<float>(kb.y0 - 2), 31.0f, static_cast<float>(kb.k + 4))
                  .getIntersection(inner);
    } else if (word.isNotEmpty()) {
        const auto& f = theme::mono(std::min(static_cast<float>(area.getHeight()) * 0.5f, wordSize), true);
        box = juce::Rectangle<float>(theme::textWidthF(f, word) + 4, std::min(f.getHeight() + 2, inner.getHeight()))
                  .withCentre(inner.getCentre())
                  .getIntersection(inner);
    } else {
        box = inner;
    }
    return box.isEmpty() ? juce::Rectangle<float>() : box;
}

} // namespace jorv::ui
