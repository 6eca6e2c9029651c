/*
 * Fits small icons to a box and fills or strokes them in the caller's colour, and draws the button
 * that shows such an icon or a text glyph. The functions in detail build paths without a graphics
 * context; their painters set the colour, then draw the result. The button reads its public fields
 * afresh on each paint and fires its callback on release.
 */
#include "app/widgets/Icons.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <cmath>

namespace theme {

namespace detail {

// s is the largest whole height whose box, 1.1 times as wide, still fits. The references hand that
// box to heartIcon, which needs it to shrink the outline. A 16 by 14 area gives s = 14, wd =
// floor(15.4) = 15.
juce::Path heartPath(juce::Rectangle<float> area, float& s, float& wd, float& x0, float& y0)
{
    s = std::floor(std::min(area.getHeight(), area.getWidth() / 1.1f));
    wd = std::floor(1.1f * s);
    x0 = std::floor(area.getCentreX() - wd / 2);
    y0 = std::floor(area.getCentreY() - s / 2);
    const float mx = x0 + wd / 2;
    juce::Path p;
    // Runs from the notch round the left lobe to the bottom point, then back up as the mirror
    // image.
    p.startNewSubPath(mx, y0 + 0.28f * s);
    p.cubicTo(mx, y0 - 0.02f * s, x0, y0 - 0.02f * s, x0, y0 + 0.34f * s);
    p.cubicTo(x0, y0 + 0.58f * s, mx - 0.18f * wd, y0 + 0.74f * s, mx, y0 + s);
    p.cubicTo(mx + 0.18f * wd, y0 + 0.74f * s, x0 + wd, y0 + 0.58f * s, x0 + wd, y0 + 0.34f * s);
    p.cubicTo(x0 + wd, y0 - 0.02f * s, mx, y0 - 0.02f * s, mx, y0 + 0.28f * s);
    p.closeSubPath();
    return p;
}

// 0.866 is the height-to-side ratio of an equilateral triangle. The added u / 12 moves it halfway
// from a centred box to a centred centroid, as its mass lies to the left. A 20 by 20 box at the
// origin gives t = 20, u = 17, x0 = floor(2.92) = 2.
IconShape playShape(juce::Rectangle<float> box)
{
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    const float t = std::floor(std::min(w / 0.866f, h));
    const float u = std::floor(0.866f * t);
    const float x0 = std::floor(x + w / 2 - u / 2 + u / 12);
    const float y0 = std::floor(y + h / 2 - t / 2);
    IconShape shape;
    shape.path.addTriangle(x0, y0, x0, y0 + t, x0 + u, y0 + t / 2);
    return shape;
}

// The end points sit half a stroke inside the box. An 8 by 5 box gives t = 3 * 0.5 = 1.5, arms
// from x 0.75 to 7.25 and the tip at 4. The floored tip falls half a pixel left of the middle when
// the width is odd.
IconShape chevronShape(juce::Rectangle<int> box, bool down)
{
    const float x = static_cast<float>(box.getX()), y = static_cast<float>(box.getY());
    const float w = static_cast<float>(box.getWidth()), h = static_cast<float>(box.getHeight());
    const float t = std::max(std::floor(0.6f * h) * 0.5f, 1.0f);
    const float xL = x + t / 2, xR = x + w - t / 2, yT = y + t / 2, yB = y + h - t / 2;
    const float tip = std::floor((xL + xR) / 2);
    IconShape shape;
    shape.stroke = t;
    if (down) {
        shape.path.startNewSubPath(xL, yT);
        shape.path.lineTo(tip, yB);
        shape.path.lineTo(xR, yT);
    } else {
        shape.path.startNewSubPath(xL, yB);
        shape.path.lineTo(tip, yT);
        shape.path.lineTo(xR, yB);
    }
    return shape;
}

// Only the height sets the size; the width just centres the shape. A 5 by 8 box gives t = 2, hh =
// 3 and hw = 1: arms at x 1, tip at x 3, y from 1 to 7.
IconShape chevronSideShape(juce::Rectangle<float> box, bool right)
{
    const float h = box.getHeight();
    const float t = std::max(std::floor(0.2f * h), 2.0f);
    const float hh = std::max(std::floor(h / 2 - t / 2), 1.0f);
    const float hw = std::max(std::floor(0.6f * hh), 1.0f);
    const float cx = std::floor(box.getX() + box.getWidth() / 2), cy = std::floor(box.getY() + h / 2);
    const float arms = right ? cx - hw : cx + hw, tip = right ? cx + hw : cx - hw;
    IconShape shape;
    shape.stroke = t;
    shape.path.startNewSubPath(arms, cy - hh);
    shape.path.lineTo(tip, cy);
    shape.path.lineTo(arms, cy + hh);
    return shape;
}

// At 12 by 14 the body is 12 by 8 and the shackle 8 wide with 6-pixel legs, which stop where the
// body starts. The shackle's bars overlap at the corners, which the path's non-zero winding fills
// as solid.
IconShape lockShape(juce::Rectangle<float> box)
{
    const float w = box.getWidth(), h = box.getHeight();
    const float H = std::floor(std::min(7 * w / 6, h));
    const float W = std::floor(6 * H / 7);
    const float x0 = std::floor(box.getX() + w / 2 - W / 2), y0 = std::floor(box.getY() + h / 2 - H / 2);
    const float B = std::floor(0.6f * H);
    const float t = H < 12 ? 1.0f : 2.0f;
    const float sw = std::floor(0.7f * W);
    const float sx = x0 + std::floor((W - sw) / 2);
    IconShape shape;
    shape.path.addRectangle(x0, y0 + H - B, W, B);
    shape.path.addRectangle(sx, y0, sw, t);
    shape.path.addRectangle(sx, y0, t, H - B);
    shape.path.addRectangle(sx + sw - t, y0, t, H - B);
    return shape;
}

IconShape crossShape(juce::Rectangle<float> box)
{
    const float s = std::floor(std::min(box.getWidth(), box.getHeight()));
    const float t = std::max(std::floor(0.36f * s) * 0.5f, 1.5f);
    // 0.3536 is half the cosine of 45 degrees: a square-cut diagonal stroke reaches that share of
    // its width past its end point, so this inset brings the corners just to the box edge. s = 12
    // gives t = 2, i = 0.71.
    const float i = 0.3536f * t;
    const float x0 = std::floor(box.getCentreX() - s / 2), y0 = std::floor(box.getCentreY() - s / 2);
    IconShape shape;
    shape.stroke = t;
    shape.path.startNewSubPath(x0 + i, y0 + i);
    shape.path.lineTo(x0 + s - i, y0 + s - i);
    shape.path.startNewSubPath(x0 + i, y0 + s - i);
    shape.path.lineTo(x0 + s - i, y0 + i);
    return shape;
}

IconShape jorvMarkShape(juce::Rectangle<float> box)
{
    const float side = std::min(box.getWidth(), box.getHeight());
    IconShape shape;
    shape.path.addRectangle(juce::Rectangle<float>(side, side).withCentre(box.getCentre()));
    return shape;
}

} // namespace detail

namespace {

void iconsStroke(juce::Graphics& g, const detail::IconShape& shape, juce::PathStrokeType::JointStyle joint,
    juce::PathStrokeType::EndCapStyle end)
{
    g.strokePath(shape.path, juce::PathStrokeType(shape.stroke, joint, end));
}

} // namespace

void playIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool outline)
{
    g.setColour(colour);
    const auto shape = detail::playShape(box);
    if (outline)
        g.strokePath(shape.path, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    else
        g.fillPath(shape.path);
}

void chevronIcon(juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour, bool down)
{
    g.setColour(colour);
    iconsStroke(g, detail::chevronShape(box, down), juce::PathStrokeType::curved, juce::PathStrokeType::butt);
}

void chevronSide(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool right)
{
    g.setColour(colour);
    iconsStroke(g, detail::chevronSideShape(box, right), juce::PathStrokeType::curved, juce::PathStrokeType::butt);
}

void noteIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour(colour);
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    // The note keeps a 2 to 3 shape at nine tenths of the room. A 20 by 20 box gives S = 18, U =
    // 12, a head 7 by 5 centred on (8, 16) and a stem from x 9 to 11.
    const float S = std::floor(std::min(1.5f * w, h) * 0.9f);
    const float U = std::floor(2 * S / 3);
    const float x0 = std::floor(x + w / 2 - U / 2), y0 = std::floor(y + h / 2 - S / 2);
    const float hw = std::round(0.58f * U), hh = std::round(0.42f * U);
    const juce::Point<float> centre(x0 + hw / 2 + 0.5f, y0 + S - hh / 2 - 0.5f);

    juce::Path head;
    head.addEllipse(juce::Rectangle<float>(hw, hh).withCentre(centre));
    g.fillPath(head, juce::AffineTransform::rotation(-0.35f, centre.x, centre.y));

    const float sw = std::max(std::floor(U / 6), 2.0f);
    const float sx = std::floor(centre.x + hw / 2);
    // The stem ends at the head's centre line, inside the head, so no gap shows.
    g.fillRect(juce::Rectangle<float>(sx - sw, y0, sw, centre.y - y0));

    juce::Path flag;
    flag.startNewSubPath(sx - sw / 2, y0 + sw / 2);
    flag.cubicTo(sx + 1, y0 + 0.18f * S, x0 + U, y0 + 0.24f * S, x0 + U - 0.75f * sw, y0 + 0.5f * S);
    g.strokePath(flag, juce::PathStrokeType(sw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void gearIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour(colour);
    const float R = std::min(box.getWidth(), box.getHeight()) / 2;
    const auto c = box.getCentre();
    juce::Path teeth;
    for (int k = 0; k < 8; ++k) {
        juce::Path tooth;
        tooth.addRoundedRectangle(-0.2f * R, -R, 0.4f * R, 0.5f * R, 0.06f * R);
        // Each tooth is made pointing up from the origin, turned by 45 degrees times k and only
        // then moved; moved first, it would swing about the context's origin instead.
        teeth.addPath(tooth,
            juce::AffineTransform::rotation(static_cast<float>(k) * juce::MathConstants<float>::pi / 4)
                .translated(c.x, c.y));
    }
    g.fillPath(teeth);
    // The line is centred on radius 0.5 R, so the ring spans 0.33 R to 0.67 R: it covers the
    // teeth's inner ends and leaves the hole open.
    g.drawEllipse(juce::Rectangle<float>(R, R).withCentre(c), 0.34f * R);
}

void lockIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour(colour);
    g.fillPath(detail::lockShape(box).path);
}

void crossIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour(colour);
    iconsStroke(g, detail::crossShape(box), juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

void jorvMark(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour(colour);
    g.fillPath(detail::jorvMarkShape(box).path);
}

void heartIcon(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool filled)
{
    float s = 0, wd = 0, x0 = 0, y0 = 0;
    juce::Path heart = detail::heartPath(area, s, wd, x0, y0);
    g.setColour(colour);
    if (filled) {
        g.fillPath(heart);
        return;
    }
    // Tiny areas floor to zero, and the scale below divides by both.
    if (wd <= 0 || s <= 0)
        return;
    const float mx = x0 + wd / 2;
    const float my = y0 + s / 2;
    // Half of the 1-pixel stroke falls outside the path, so the heart first loses one pixel each
    // way: 15 by 14 becomes 14 by 13, and the stroke brings it back.
    heart.applyTransform(juce::AffineTransform::scale((wd - 1) / wd, (s - 1) / s, mx, my));
    g.strokePath(heart, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace theme

namespace jorv::ui {

IconButton::IconButton(juce::String glyphText, float glyphSize, juce::Colour accent)
    : glyph(std::move(glyphText))
    , size(glyphSize)
    , colour(accent)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
}

IconButton::~IconButton() = default;

void IconButton::mouseDown(const juce::MouseEvent&)
{
    armed_ = true;
}

void IconButton::mouseUp(const juce::MouseEvent& e)
{
    const bool wasArmed = armed_;
    armed_ = false;
    // Dragging off before the release cancels the click. The flag is cleared above, so it is
    // already reset when the callback runs.
    if (wasArmed && e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight() && onClick)
        onClick();
}

void IconButton::paint(juce::Graphics& g)
{
    if (dimmed) {
        // Fades the finished button as one picture; fading each colour would let the box show
        // through the glyph.
        g.beginTransparencyLayer(0.38f);
        paintIcon(g);
        g.endTransparencyLayer();
    } else {
        paintIcon(g);
    }
}

void IconButton::paintIcon(juce::Graphics& g)
{
    paintIcon(g, isMouseOver(false));
}

// The first match wins: solid, on, tinted, plain. The flat look has no tinted case and draws no
// box unless solid or on.
void IconButton::paintIcon(juce::Graphics& g, bool hovered)
{
    const int w = getWidth(), h = getHeight();
    const auto bounds = getLocalBounds();
    const auto c = theme::reshade(colour);
    const auto glyphIn = [&](juce::Rectangle<int> area, juce::Colour glyphColour) {
        if (painter) {
            const auto box = area.toFloat().reduced(inset);
            painter(g, box.withSize(std::max(0.0f, box.getWidth()), std::max(0.0f, box.getHeight())), glyphColour);
        } else {
            g.setColour(glyphColour);
            theme::drawTextLine(g, theme::font(size, false), glyph, area, juce::Justification::centred);
        }
    };

    if (!flat) {
        if (solid) {
            g.setColour(hovered || on ? theme::lift(c, 0.78125f) : c);
            g.fillRect(bounds);
        } else if (on) {
            g.setColour(c.withAlpha(static_cast<juce::uint8>(0x4C)));
            g.fillRect(bounds);
            g.setColour(c.withAlpha(static_cast<juce::uint8>(0xBF)));
            g.drawRect(bounds, 1);
        } else if (tinted) {
            g.setColour(c.withAlpha(static_cast<juce::uint8>(hovered ? 0x42 : 0x24)));
            g.fillRect(bounds);
            g.setColour(hovered ? c : c.withAlpha(static_cast<juce::uint8>(0x8C)));
            g.drawRect(bounds, 1);
        } else {
            g.setColour(theme::panel2);
            g.fillRect(bounds);
            g.setColour(hovered ? theme::borderStrong : theme::border);
            g.drawRect(bounds, 1);
        }

        juce::Colour glyphColour;
        if (solid)
            glyphColour = theme::onAccent;
        else if (on)
            glyphColour = theme::lift(c, 0.7692308f);
        else if (tinted)
            glyphColour = hovered ? (theme::mode() == theme::light ? c.darker(0.25f) : c.brighter(0.25f)) : c;
        else
            glyphColour = hovered ? theme::text : theme::dim2;

        if (painter) {
            const float fw = static_cast<float>(w), fh = static_cast<float>(h);
            painter(g, {inset, inset, std::max(fw - 2 * inset, 0.0f), std::max(fh - 2 * inset, 0.0f)}, glyphColour);
        } else {
            glyphIn(bounds, glyphColour);
        }
        if (dot) {
            g.setColour(glyphColour);
            g.fillRect(w - 5, 1, 4, 4);
        }
        return;
    }

    const int W = std::max(w - 2, 0), H = std::max(h - 2, 0);
    const bool big = h - 2 >= 30;
    if (solid) {
        g.setColour(hovered || on ? theme::lift(c, 0.78125f) : c);
        g.fillRect(bounds);
    } else if (on) {
        g.setColour(theme::dim);
        g.drawRect(bounds, 1);
    }

    juce::Rectangle<int> area(1, 1, W, H);
    if (caption.isNotEmpty()) {
        g.setColour(hovered ? theme::text : theme::dim2);
        theme::drawTextLine(g, theme::mono(8, true), caption, {1, big ? 4 : 2, W, 10}, juce::Justification::centred);
        // The glyph goes under the caption's 10-pixel line, and the inner max keeps its height
        // from going negative. Height 34 gives H = 32, so the area starts at 14 and is 32 - 6 - 11
        // = 15 high.
        area = {1, big ? 14 : 12, W, std::max(H - (big ? 6 : 2), 11) - 11};
    }
    const auto glyphColour = solid ? theme::onAccent : (hovered || on ? theme::text : theme::dim2);
    glyphIn(area, glyphColour);
    if (dot) {
        g.setColour(glyphColour);
        g.fillRect(W - 4, area.getY() + 1, 4, 4);
    }
}

} // namespace jorv::ui
