/*
 * Turns vertical drags and reset clicks into a value and paints it as an arc with a pointer. The
 * mouse handlers go through applyValue, which reports and repaints only when storeClamped says the
 * value changed. mouseDown must come before mouseDrag, since a drag is measured from the value and
 * position saved there. Painting takes its layout from geometry and its angles from angleOf.
 */
#include "app/widgets/Knob.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/ApproxEqual.h"

#include <cmath>

namespace jorv::ui {

namespace {
// 225 degrees clockwise from the top is the lower left; 270 more end at the lower right, leaving a
// gap of 90 degrees at the bottom.
constexpr float kKnobStart = 1.25f * juce::MathConstants<float>::pi;
constexpr float kKnobSweep = 1.5f * juce::MathConstants<float>::pi;
} // namespace

Knob::Knob(juce::String name, float minValue, float maxValue, float resetValue, juce::Colour arcColour)
    : label(std::move(name))
    , minimum(minValue)
    , maximum(maxValue)
    , defaultValue(resetValue)
    , value(resetValue)
    , colour(arcColour)
    , labelColour(theme::dim2)
{
    // The hover state changes what paintAs draws, so entering and leaving must repaint.
    setRepaintsOnMouseActivity(true);
}

Knob::~Knob() = default;

void Knob::applyValue(float v)
{
    if (!storeClamped(value, minimum, maximum, v))
        return;
    // Listeners get the stored value, not the requested v, and it is already in place when they
    // run.
    if (onChange)
        onChange(value);
    repaint();
}

void Knob::mouseDown(const juce::MouseEvent& e)
{
    dragStart = value;
    pressPoint = e.position;
    // A pop-up-menu click: the right button, or Control held (JUCE counts only the right
    // button on this system).
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        applyValue(defaultValue);
}

void Knob::mouseDrag(const juce::MouseEvent& e)
{
    const float range = maximum - minimum;
    const bool fine = e.mods.isShiftDown();
    // Screen y grows downwards, so moving up raises the value. On a range of 0 to 1, a quick knob
    // adds 0.25 for 16 pixels (16 / 64) and a normal one for 40 (40 / 160); Shift makes either
    // need 640 pixels for the full range.
    if (quick) {
        const float distance = pressPoint.y - e.position.y;
        applyValue(dragStart + range * distance / (fine ? 640.0f : 64.0f));
    } else {
        const int pixels = -juce::roundToInt(e.position.y - e.mouseDownPosition.y);
        applyValue(dragStart + range * static_cast<float>(pixels) / (fine ? 640.0f : 160.0f));
    }
}

void Knob::mouseDoubleClick(const juce::MouseEvent&)
{
    applyValue(defaultValue);
}

Knob::Geometry Knob::geometry() const
{
    const int w = getWidth(), h = getHeight();
    Geometry geo;
    // A knob without a label still gets a band when it has a value to show on hover.
    geo.hasBand = label.isNotEmpty() || (showValue && format != nullptr);
    if (!large) {
        juce::Rectangle<int> dialArea(0, 0, w, h);
        if (geo.hasBand) {
            const int b = std::min(10, h);
            geo.band = labelBelow != 0 ? juce::Rectangle<int>(0, h - b, w, b) : juce::Rectangle<int>(0, 0, w, b);
            dialArea = labelBelow != 0 ? juce::Rectangle<int>(0, 0, w, h - b) : juce::Rectangle<int>(0, b, w, h - b);
        }
        const float side = static_cast<float>(std::min(dialArea.getWidth(), dialArea.getHeight()));
        geo.dial = juce::Rectangle<float>(side, side).withCentre(dialArea.toFloat().getCentre());
        return geo;
    }

    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    int b = geo.hasBand ? 13 : 0;
    const float firstSide = std::floor(std::min({56.0f, fw, fh - static_cast<float>(b)}));
    float side = firstSide;
    // Large text needs a dial of 40 pixels beside its 13-pixel band. At 38 by 50 the first try
    // gives 37, so the band shrinks to 10 and the dial grows to 38.
    const bool roomForBig = w >= 42 && firstSide >= 40;
    if (geo.hasBand && !roomForBig) {
        b = 10;
        side = std::floor(std::min({56.0f, fw, fh - 10.0f}));
    }
    // A height below that of the band would give a negative side; at 0 paintAs draws no dial.
    side = std::max(0.0f, side);
    const int pad = static_cast<int>((fh - static_cast<float>(b) - side) / 2);
    const int iside = static_cast<int>(side);
    if (geo.hasBand)
        geo.band = labelBelow != 0 ? juce::Rectangle<int>(0, pad + iside, w, b) : juce::Rectangle<int>(0, pad, w, b);
    geo.dial = {fw / 2 - side / 2, static_cast<float>(labelBelow != 0 ? pad : pad + b), side, side};
    geo.bigText = geo.hasBand && roomForBig;
    return geo;
}

float Knob::angleOf(float v) const
{
    // The floor of 1e-9 avoids dividing by zero when both ends are equal. On 0 to 1, the value 0.5
    // gives 1.25 pi + 0.75 pi, a full turn, so the pointer stands upright.
    return kKnobStart + kKnobSweep * (v - minimum) / std::max(1e-9f, maximum - minimum);
}

void Knob::paint(juce::Graphics& g)
{
    paintAs(g, isMouseOverOrDragging());
}

void Knob::paintAs(juce::Graphics& g, bool hovered)
{
    const auto geo = geometry();
    if (geo.hasBand) {
        if (hovered && format) {
            g.setColour(theme::text);
            theme::drawTextLine(g, theme::mono(geo.bigText ? 10.0f : 8.5f, false), format(value), geo.band,
                juce::Justification::centred);
        } else {
            juce::Colour labelShade;
            if (large) {
                labelShade = hovered ? theme::text : theme::dim;
            } else {
                labelShade = theme::reshade(labelColour);
                // Reached while hovered only without a format, as the value would otherwise
                // replace the label. Labels in another shade than dim2 keep it.
                if (hovered && labelShade == theme::dim2)
                    labelShade = theme::dim;
            }
            g.setColour(labelShade);
            theme::drawTextLine(
                g, theme::mono(geo.bigText ? 10.0f : 8.0f, true), label, geo.band, juce::Justification::centred);
        }
    } else if (hovered && format) {
        g.setColour(theme::text);
        theme::drawTextLine(
            g, theme::mono(8.5f, false), format(value), geo.dial.toNearestInt(), juce::Justification::centred);
    }

    const float side = geo.dial.getWidth();
    if (side <= 0)
        return;
    const float pointerWidth = large ? juce::jlimit(1.6f, 2.6f, side * 0.046f) : 1.6f;
    const float arcWidth = large ? juce::jlimit(2.5f, 4.0f, side * 0.07f) : 2.5f;
    const auto c = geo.dial.getCentre();
    // The radius leaves room for half the stroke: at side 56 the margin is 2.24 and half the arc
    // width 1.96.
    const float r = side * 0.46f;
    const juce::PathStrokeType arcStroke(arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path trackArc;
    trackArc.addCentredArc(c.x, c.y, r, r, 0.0f, kKnobStart, kKnobStart + kKnobSweep, true);
    g.setColour(theme::track);
    g.strokePath(trackArc, arcStroke);

    const float a = angleOf(value);
    // A bipolar arc grows from the default value to either side, hence the min and max below; at
    // the default itself there is nothing to draw.
    const float s = bipolar ? angleOf(defaultValue) : kKnobStart;
    if (!(bipolar && std::abs(a - s) < 0.0001f)) {
        juce::Path valueArc;
        valueArc.addCentredArc(c.x, c.y, r, r, 0.0f, std::min(a, s), std::max(a, s), true);
        g.setColour(theme::reshade(colour).withAlpha(static_cast<juce::uint8>(hovered ? 255 : 217)));
        g.strokePath(valueArc, arcStroke);
    }

    // Angles run clockwise from the top and y points down, so angle 0 gives (0, -1), straight up.
    const juce::Point<float> direction(std::sin(a), -std::cos(a));
    g.setColour(theme::text);
    g.drawLine({c + direction * (0.14f * side), c + direction * (0.31f * side)}, pointerWidth);
}

} // namespace jorv::ui
