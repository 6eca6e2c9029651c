/*
 * Draws the AUTO, play and CREATE controls and turns a mouse release inside them into a callback.
 * The owner writes their state straight into public fields, and nothing here watches those fields,
 * so the owner also has to ask for the repaint. A click does not change on, playing or busy; that
 * is left to whoever takes the callback. BuildButton's hit test, release and tooltip repeat the
 * pixel limits of its two parts, so those have to change together.
 */
#include "ui/master/BarButtons.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

// ---- KeyAuto ----

KeyAuto::KeyAuto()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
    syncTooltip();
}

KeyAuto::~KeyAuto() = default;

void KeyAuto::syncTooltip()
{
    // The text is fixed at the moment of the call, so this has to run again after on or
    // masterTrack changes.
    if (!on)
        setTooltip("AUTO: let the MASTER track set the key");
    else if (masterTrack >= 1)
        setTooltip("AUTO: the key follows track " + juce::String(masterTrack) + " - touch NOTE or SCALE to take it back");
    else
        setTooltip("AUTO: no track is MASTER yet - the key stays where it is");
}

void KeyAuto::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
}

void KeyAuto::mouseUp(const juce::MouseEvent& e)
{
    // Read and cleared before the callback, so onClick already finds the control released.
    const bool p = pressed;
    pressed = false;
    if (p && e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight() && onClick)
        onClick();
}

bool KeyAuto::hitTest(int x, int y)
{
    // Leaves out the outer ring of one pixel: at a width of 40, x from 1 to 38 hits.
    return x > 0 && x <= std::max(0, getWidth() - 2) && y > 0 && y <= getHeight() - 2;
}

void KeyAuto::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int iw = std::max(0, W - 2), ih = std::max(0, H - 2);
    const int t = H - 2 >= 30 ? 1 : 0;
    const int hc = std::max(11, ih - 2 - 4 * t);
    const juce::Colour accent = theme::reshade(theme::blue);
    const bool hover = isMouseOver(false);

    if (on) {
        juce::Colour c = accent;
        // With no track to follow, the frame fades to 38 percent: an alpha of 255 becomes 97.
        if (masterTrack <= 0)
            c = c.withAlpha(static_cast<juce::uint8>(std::min(255, juce::roundToInt(c.getAlpha() * 0.38f))));
        g.setColour(c);
        g.drawRect(getLocalBounds().toFloat(), 1.0f);
    } else if (hover) {
        g.setColour(accent);
        g.drawRect(getLocalBounds().toFloat(), 1.0f);
    }

    // b is the height of the text block: 27 for the word with the badge 15 below its top, 12 for
    // the word alone. In a button 40 high, hc is 32, so the word starts at 11 with the badge from
    // 26 to 38, or at 18 when off.
    const int b = on ? 27 : 12;
    const int ty = 1 + 2 * t + 11 + (hc - 11 - b) / 2;
    g.setColour(on ? accent : hover ? theme::text : theme::dim2);
    theme::drawTextLine(g, theme::mono(9, on), "AUTO", {1, ty, iw, 12}, juce::Justification::centred);
    if (!on)
        return;
    const juce::Rectangle<int> badge(iw / 2 - 7, ty + 15, 16, 12);
    if (masterTrack > 0) {
        g.setColour(theme::reshade(trackColour));
        g.fillRect(badge);
        g.setColour(theme::onAccent);
        theme::drawTextLine(g, theme::mono(8, true), juce::String(masterTrack), badge, juce::Justification::centred);
    } else {
        g.setColour(theme::dim);
        theme::drawTextLine(
            g, theme::mono(9, false), juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")), badge, juce::Justification::centred);
    }
}

// ---- TransportButton ----

TransportButton::TransportButton()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
}

TransportButton::~TransportButton() = default;

void TransportButton::mouseUp(const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, so a drag that ends outside has to
    // be dropped here.
    if (e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight() && onClick)
        onClick();
}

void TransportButton::paint(juce::Graphics& g)
{
    if (synced) {
        g.beginTransparencyLayer(0.38f);
        paintButton(g);
        g.endTransparencyLayer();
    } else {
        paintButton(g);
    }
}

juce::Rectangle<int> TransportButton::beatLight(int width, int count, int i)
{
    // The clamp keeps the division away from zero and a light at least 3 pixels wide.
    const int n = std::clamp(count, 1, 8);
    const int bw = (40 - 2 * n) / n;
    const int s = bw + 2;
    // The gap after the last light does not count, hence the 2. Four lights in a width of 60 are 8
    // wide, step by 10 and start at 11, which leaves 11 free on both sides.
    const int x0 = (width + 2 - n * s) / 2;
    return {x0 + i * s, 35, bw, 5};
}

void TransportButton::paintButton(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int hw = W / 2;
    const bool hover = isMouseOver(false);
    juce::Colour lights;
    if (!playing) {
        juce::Colour face = theme::green;
        if (hover)
            face = theme::mode() == theme::light ? face.darker(0.15f) : face.brighter(0.15f);
        g.setColour(face);
        g.fillRect(0, 0, W, H);
        theme::playIcon(g, juce::Rectangle<int>(hw - 8, 11, 16, 16).toFloat(), theme::onAccent, false);
        lights = theme::onAccent;
    } else {
        if (hover) {
            g.setColour(theme::amber.withAlpha(static_cast<juce::uint8>(0x26)));
            g.fillRect(0, 0, W, H);
        }
        g.setColour(theme::amber);
        g.drawRect(getLocalBounds().toFloat(), 1.0f);
        g.fillRect(hw - 6, 11, 4, 16);
        g.fillRect(hw + 2, 11, 4, 16);
        lights = theme::amber;
    }
    if (!beatLights)
        return;
    g.setColour(lights);
    for (int i = 0; i < beatsPerBar; ++i) {
        const juce::Rectangle<int> light = beatLight(W, beatsPerBar, i);
        // A beat outside the bar, such as the initial -1, fills no light.
        if (playing && i == beat)
            g.fillRect(light);
        else
            g.drawRect(light, 1);
    }
}

// ---- BuildButton ----

BuildButton::BuildButton()
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

BuildButton::~BuildButton() = default;

juce::Rectangle<int> BuildButton::cornerPart() const
{
    if (!corner)
        return {};
    const int W = getWidth();
    const int cw = std::min(24, W);
    return {W - cw, 0, cw, getHeight()};
}

juce::Rectangle<int> BuildButton::mainPart() const
{
    if (!corner)
        return getLocalBounds();
    // At a width of 120 the corner covers 96 to 119 and the main part 0 to 91; the 4 pixels
    // between belong to neither.
    const int cx = cornerPart().getX();
    return {0, 0, cx - std::min(4, cx), getHeight()};
}

void BuildButton::mouseMove(const juce::MouseEvent&)
{
    // The pointer can cross between the two parts without entering or leaving the component, so
    // the highlight needs a repaint on each move.
    repaint();
}

bool BuildButton::hitTest(int x, int y)
{
    const int W = getWidth();
    if (corner && x >= W - 28 && x < W - 24)
        return false;
    return juce::Component::hitTest(x, y);
}

void BuildButton::mouseUp(const juce::MouseEvent& e)
{
    const int W = getWidth();
    if (e.x < 0 || e.x >= W || e.y < 0 || e.y >= getHeight() || !hitTest(e.x, e.y))
        return;
    // The corner is handled first and returns, so busy blocks the main part alone.
    if (corner && e.x >= W - 24) {
        if (onCorner)
            onCorner();
        return;
    }
    if (onClick && !busy)
        onClick();
}

juce::String BuildButton::getTooltip()
{
    if (corner && juce::roundToInt(getMouseXYRelative().toFloat().x) >= getWidth() - 24)
        return cornerTip;
    return mainTip;
}

void BuildButton::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const juce::Rectangle<int> main = mainPart(), side = cornerPart();
    const bool over = isMouseOver(false);
    const juce::Point<int> m = getMouseXYRelative();
    const bool cornerHover = corner && over && m.x >= side.getX() && m.x < W && m.y >= 0 && m.y < H;
    // Busy draws both parts at 60 percent, but a corner that is hovered or has its panel open
    // stays at full strength.
    const auto a = static_cast<juce::uint8>(busy ? 0x99 : 0xff);
    g.setColour((over && !cornerHover ? theme::focusHi : theme::focus).withAlpha(a));
    g.fillRect(main);
    if (corner) {
        g.setColour(cornerHover || panelOpen ? theme::focusHi : theme::focus.withAlpha(a));
        g.fillRect(side);
    }
    g.setColour(theme::onAccent);
    theme::drawTextLine(g, theme::mono(11, true), busy ? busyText : juce::String("CREATE"), main, juce::Justification::centred);
    if (!corner)
        return;
    if (iconPainter) {
        const float cw = static_cast<float>(side.getWidth());
        const float inset = iconInset;
        iconPainter(g,
            {static_cast<float>(side.getX()) + inset, inset, std::max(0.0f, cw - 2 * inset),
                std::max(0.0f, static_cast<float>(H) - 2 * inset)},
            theme::onAccent);
    }
    if (settingsChanged) {
        g.setColour(theme::onAccent);
        g.fillRect(W - 5, 1, 4, 4);
    }
}

} // namespace jorv::ui
