/*
 * Turns pointer positions into values from 0 to 1 for a vertical fader with a level meter and for
 * a horizontal one with text. Both store through storeClamped, then call onChange and repaint only
 * when the value moved. The vertical fader takes its geometry from track() for mouse, painting and
 * meter alike, so these stay aligned. Meter levels come in through setLevel, which repaints just
 * the meter strip, by way of an opaque child column where the strip falls on whole pixels.
 */
#include "app/widgets/Faders.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/ApproxEqual.h"
#include "app/widgets/HitInset.h"
#include "app/widgets/Uncovered.h"

#include <cmath>

namespace jorv::ui {

Fader::MeterColumn::MeterColumn(Fader& f)
    : fader(f)
{
    // Presses on the meter go through to the fader, which follows them like any other.
    setInterceptsMouseClicks(false, false);
    // JUCE does not paint the fader beneath an opaque child, so paintMeter has to cover the
    // column's whole bounds.
    setOpaque(true);
}

void Fader::MeterColumn::paint(juce::Graphics& g)
{
    // paintMeter works in the fader's coordinates, so the origin is moved back from the column's
    // corner to the fader's.
    g.setOrigin(-getPosition());
    fader.paintMeter(g, fader.track());
}

Fader::Fader(juce::Colour fillColour)
    : colour(fillColour)
{
    setRepaintsOnMouseActivity(true);
    // Added hidden; placeMeter shows it once it has usable bounds.
    addChildComponent(meterColumn);
}

Fader::~Fader() = default;

void Fader::resized()
{
    placeMeter();
}

// Empty when the column could not fill each of its pixels: a translucent background, less than a
// pixel of height, or an edge between pixels. A captionless rail 12 high, for example, has its
// track top at 5.5 and gets no column.
juce::Rectangle<int> Fader::opaqueMeterBounds() const
{
    const auto t = track();
    const float bottom = t.trackTop + t.trackHeight;
    if (!theme::bg.isOpaque() || t.trackHeight < 1.0f || t.trackTop != std::floor(t.trackTop)
        || bottom != std::floor(bottom))
        return {};
    return {t.bodyX + 16, static_cast<int>(t.trackTop), 5, static_cast<int>(t.trackHeight)};
}

void Fader::placeMeter()
{
    const auto bounds = opaqueMeterBounds();
    if (bounds.isEmpty()) {
        // The fader's own paint still draws the meter then.
        meterColumn.setVisible(false);
        return;
    }
    meterColumn.setBounds(bounds);
    meterColumn.setVisible(true);
}

// With a rail, one pixel is kept free all round and a caption takes its height plus a line. The
// travel stops 5 pixels short at both ends so that the 9 high cap fits. At height 102 without a
// caption the travel runs from 6 to 96 and the track from 6 to 101. The body is 21 wide: cap 14,
// gap 2, meter 5.
Fader::Track Fader::track() const
{
    const int w = getWidth(), h = getHeight();
    if (!rail)
        return {0, 0.0f, static_cast<float>(h), 0.0f, static_cast<float>(h)};
    const int h2 = std::max(0, h - 2), w2 = std::max(0, w - 2);
    int freeTop = 1, free = h2;
    if (label.isNotEmpty()) {
        const int caption = std::min(h2, labelHeight + 1);
        freeTop = caption + 1;
        free = h2 - caption;
    }
    const int travel = free < 12 ? 1 : std::max(1, free - 10);
    const float travelTop = static_cast<float>(freeTop) + static_cast<float>(free - travel) / 2.0f;
    return {
        (w2 - 21) / 2 + 1, travelTop, static_cast<float>(h2 + 1) - travelTop, travelTop, static_cast<float>(travel)};
}

void Fader::followMouse(const juce::MouseEvent& e)
{
    const auto t = track();
    // The top of the travel is 1: with 90 pixels from 6, a pointer at 51 gives 0.5. Positions past
    // the ends are clamped, and the minimum length of 1 avoids a division by zero.
    if (!storeClamped(value, 0.0f, 1.0f, 1.0f - (e.position.y - t.travelTop) / std::max(1.0f, t.travelLength)))
        return;
    if (onChange)
        onChange(value);
    repaint();
}

void Fader::mouseDown(const juce::MouseEvent& e)
{
    followMouse(e);
}
void Fader::mouseDrag(const juce::MouseEvent& e)
{
    followMouse(e);
}

bool Fader::hitTest(int x, int y)
{
    if (!juce::Component::hitTest(x, y))
        return false;
    return !rail || insideInset(*this, x, y);
}

// Returns true when a repaint was asked for. Each call is one step of the peak's fall, so its
// speed depends on how often this is called: from a fresh peak of 1 over silence it goes to 0.988,
// 0.964, 0.928.
bool Fader::setLevel(float newLevel)
{
    const float oldLevel = level, oldPeak = peak;
    level = newLevel;
    if (level >= peak) {
        peak = level;
        peakFall = 0.0f;
    } else {
        peakFall += 0.012f; // the held peak falls ever faster, never below the level
        peak = std::max(peak - peakFall, level);
    }
    if (std::abs(level - oldLevel) <= 0.002f && std::abs(peak - oldPeak) <= 0.002f)
        return false;

    const auto t = track();
    const float T = t.trackTop, H = t.trackHeight;
    const float shown = juce::jlimit(0.0f, 1.0f, level);
    // From here the picture is reduced to colour zones and positions in eighths of a pixel, -1
    // meaning not drawn. The thresholds repeat those in paintMeter; change them together, or a
    // colour change may not be repainted.
    int zone = -1, top = 0;
    if (shown * H > 0.5f) {
        zone = shown > 0.85f ? 2 : shown > 0.7f ? 1 : 0;
        top = juce::roundToInt((T + H - shown * H) * 8.0f);
    }
    int peakZone = -1, peakTop = 0;
    float peakBottom = 0.0f;
    if (peak > 0.01f) {
        peakZone = peak > 0.85f ? 1 : 0;
        const float y = T + H - std::min(1.0f, peak) * H;
        peakTop = juce::roundToInt(8.0f * y);
        // The mark is 1.5 high and can pass the track's end: with the track from 6 to 101, a peak
        // of 0.012 sits at 99.86 and ends at 101.36.
        peakBottom = y + 1.5f;
    }
    // Same colours and positions as last time, so a repaint would show nothing new.
    if (zone == shownZone && top == shownTop && peakZone == shownPeakZone && peakTop == shownPeakTop)
        return false;
    const float oldBottom = shownPeakBottom;
    shownZone = zone;
    shownTop = top;
    shownPeakZone = peakZone;
    shownPeakTop = peakTop;
    shownPeakBottom = peakBottom;
    // The previous mark's bottom counts too, otherwise its overhang would stay on screen.
    const float bottom = std::max({T + H, oldBottom, peakBottom});
    const juce::Rectangle<int> area(
        t.bodyX + 16, static_cast<int>(std::floor(T)), 5, static_cast<int>(std::ceil(bottom - std::floor(T))));
    // Has to come before the visibility test, which decides who repaints the strip.
    placeMeter();
    if (!meterColumn.isVisible()) {
        repaintUncovered(*this, area);
        return true;
    }
    // The column paints itself alone; the fader only where a held peak near the floor reaches
    // below it.
    const auto column = meterColumn.getBounds();
    repaintUncovered(meterColumn, meterColumn.getLocalBounds());
    if (area.getBottom() > column.getBottom())
        repaintUncovered(*this, area.withTop(column.getBottom()));
    return true;
}

void Fader::paint(juce::Graphics& g)
{
    // The caption or the layout may have changed without a new size.
    placeMeter();
    paintAs(g, isMouseOverOrDragging());
}

void Fader::paintAs(juce::Graphics& g, bool hovered)
{
    const auto t = track();
    const float bx = static_cast<float>(t.bodyX);
    const int w2 = std::max(0, getWidth() - 2);
    if (rail && label.isNotEmpty()) {
        g.setColour(theme::dim2);
        // Centred over the cap's middle (`bodyX` + 7), not over the fader's width.
        const auto captionBox = juce::Rectangle<int>(w2, labelHeight).withCentre({t.bodyX + 7, 1 + labelHeight / 2});
        theme::drawTextLine(g, theme::mono(8, true), label, captionBox.withY(1), juce::Justification::centred);
        g.setColour(theme::borderStrong);
        g.fillRect(1, labelHeight + 1, w2, 1);
    }

    const float trackBottom = t.trackTop + t.trackHeight;
    g.setColour(theme::bg);
    g.fillRect(juce::Rectangle<float>(bx + 3, t.trackTop, 8, t.trackHeight));

    // The inverse of followMouse: value 1 is at the top of the travel.
    const float capY = t.travelTop + t.travelLength * (1.0f - value);
    // On a rail the track goes on below the travel, so a little fill remains even at value 0.
    if (trackBottom - capY > 1.0f) {
        g.setColour(theme::reshade(colour).withMultipliedBrightness(0.51f));
        g.fillRect(juce::Rectangle<float>(bx + 3, capY, 8, trackBottom - capY));
    }

    const juce::Rectangle<float> cap(bx, capY - 4.5f, 14, 9);
    g.setColour(hovered ? theme::ink : theme::text);
    g.fillRect(cap);
    g.setColour(theme::inkInv.withAlpha(static_cast<juce::uint8>(0x59)));
    g.drawRect(cap, 1.0f);

    // Needed beside the column, which may be hidden and does not reach a peak mark below the
    // track.
    paintMeter(g, t);
}

void Fader::paintMeter(juce::Graphics& g, const Track& t) const
{
    const float bx = static_cast<float>(t.bodyX);
    const float trackBottom = t.trackTop + t.trackHeight;
    const juce::Rectangle<float> meter(bx + 16, t.trackTop, 5, t.trackHeight);
    g.setColour(theme::bg);
    g.fillRect(meter);
    if (!rail) {
        g.setColour(theme::border);
        g.drawRect(meter, 1.0f);
    }
    const float H = t.trackHeight;
    const float shown = juce::jlimit(0.0f, 1.0f, level);
    if (shown * H > 0.5f) {
        g.setColour(shown > 0.85f ? theme::red : shown > 0.7f ? theme::amber : theme::green);
        const float top = trackBottom - shown * H;
        g.fillRect(juce::Rectangle<float>(bx + 16, top, 5, trackBottom - top));
    }
    // Only the drawn position stops at 1; a stored peak of 1.4 stays at the top until it has
    // fallen below 1.
    if (peak > 0.01f) {
        g.setColour(peak > 0.85f ? theme::red : theme::text.withAlpha(static_cast<juce::uint8>(0xB2)));
        g.fillRect(juce::Rectangle<float>(bx + 16, trackBottom - std::min(1.0f, peak) * H, 5, 1.5f));
    }
}

HFader::HFader(juce::String caption, juce::Colour fillColour)
    : label(std::move(caption))
    , colour(fillColour)
    , textColour(theme::text)
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
}

HFader::~HFader() = default;

void HFader::followMouse(const juce::MouseEvent& e)
{
    // The value spans the painted width without the inset: 102 wide with an inset, a pointer at 26
    // gives 0.25, where paintAs draws it. On a centred one, 47 to 53 of those 100 pixels snap to
    // 0.5.
    const float in = inset ? 1.0f : 0.0f;
    const float x = e.position.x - in;
    const float width = std::max(1.0f, static_cast<float>(getWidth()) - 2 * in);
    // Near the middle a centred fader snaps to it.
    const float v = centred == 1 && std::abs(x - width / 2) <= 3.0f ? 0.5f : x / width;
    if (!storeClamped(value, 0.0f, 1.0f, v))
        return;
    if (onChange)
        onChange(value);
    repaint();
}

void HFader::mouseDown(const juce::MouseEvent& e)
{
    // The second press of a double click, and its drag, must not move the value when a handler is
    // set; the first press already did. Each press sets the flag anew.
    ignoringGesture_ = onDoubleClick != nullptr && e.getNumberOfClicks() >= 2;
    if (ignoringGesture_)
        return;
    // Called before the value moves, so the handler can still read the old one.
    if (onPress)
        onPress();
    followMouse(e);
}

void HFader::mouseDrag(const juce::MouseEvent& e)
{
    if (!ignoringGesture_)
        followMouse(e);
}

void HFader::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

bool HFader::hitTest(int x, int y)
{
    if (!juce::Component::hitTest(x, y))
        return false;
    return !inset || insideInset(*this, x, y);
}

juce::String HFader::valueText() const
{
    // Without a formatter, 0.456 reads as 46%.
    return format ? format(value) : juce::String(juce::roundToInt(value * 100.0f)) + "%";
}

void HFader::paint(juce::Graphics& g)
{
    paintAs(g, isMouseOverOrDragging());
}

void HFader::paintAs(juce::Graphics& g, bool hovered)
{
    const auto r = inset ? getLocalBounds().reduced(1) : getLocalBounds();
    const float x0 = static_cast<float>(r.getX()), y0 = static_cast<float>(r.getY());
    const float W = static_cast<float>(r.getWidth()), Hr = static_cast<float>(r.getHeight());
    const auto c = theme::reshade(colour);
    g.setColour(theme::sunken);
    g.fillRect(r);

    // The fill starts at the middle on a centred fader, else at the left: centred, 100 wide, value
    // 0.25 fills 25 to 50.
    const float xo = centred == 1 ? x0 + W / 2 : x0;
    const float xv = x0 + value * W;
    if (fill && std::abs(xv - xo) > 1.0f) {
        g.setColour(c.withAlpha(static_cast<juce::uint8>(0x4C)));
        g.fillRect(juce::Rectangle<float>(std::min(xo, xv), y0, std::abs(xv - xo), Hr));
    }
    if (centred == 1) {
        const float mx = x0 + W / 2 - 0.5f;
        g.setColour(theme::borderStrong);
        if (railLook == 1) {
            const float tick = std::max(2.0f, 0.28f * Hr);
            g.fillRect(juce::Rectangle<float>(mx, y0 + 1, 1, tick));
            g.fillRect(juce::Rectangle<float>(mx, y0 + Hr - 1 - tick, 1, tick));
        } else {
            g.fillRect(juce::Rectangle<float>(mx, y0 + 1, 1, Hr - 2));
        }
    }

    // With a fill, the handle shows only near the ends and the origin, where the fill alone
    // would not show the value.
    const bool fillShows = fill && xv > x0 + 2.5f && xv < x0 + W - 2.5f && std::abs(xv - xo) > 2.0f;
    if (!fillShows) {
        // Keeps the 2 wide handle inside: 100 wide, it starts between 1.5 and 97.5. The inner
        // maximum keeps the limits in order on a very narrow fader.
        const float hx = juce::jlimit(x0 + 1.5f, std::max(x0 + 1.5f, x0 + W - 2.5f), xv);
        // Two ticks leave the middle to the text: at height 24 and font size 9 they are 6 high
        // with 10 free between them.
        const float tick = std::max(2.0f, railLook == 1 ? 0.28f * Hr : std::floor((Hr - fontSize - 2) * 0.5f));
        g.setColour(hovered ? theme::ink.withAlpha(static_cast<juce::uint8>(0xE6))
                            : theme::text.withAlpha(static_cast<juce::uint8>(0x80)));
        g.fillRect(juce::Rectangle<float>(hx, y0 + 1, 2, tick));
        g.fillRect(juce::Rectangle<float>(hx, y0 + Hr - 1 - tick, 2, tick));
    }

    // With an inset the outer pixel is painted only while hovered or lit; otherwise whatever lies
    // behind shows there.
    if (!inset) {
        g.setColour(hovered ? c : theme::border);
        g.drawRect(getLocalBounds(), 1);
    } else if (hovered || lit) {
        g.setColour(c);
        g.drawRect(getLocalBounds(), 1);
    }

    const auto& f = theme::mono(fontSize, true);
    const auto text = valueText();
    // At rest this look shows only the label. Hovering adds the value, and the label gives way if
    // both and a gap of 6 do not fit: 60 and 30 fit a box of 100, 65 and 30 do not.
    if (railLook == 1) {
        const juce::Rectangle<int> box(r.getX() + 4, r.getY(), std::max(0, r.getWidth() - 8), r.getHeight());
        if (!hovered) {
            g.setColour(lit ? theme::text : theme::reshade(textColour));
            theme::drawTextLine(g, f, label, box, juce::Justification::centredLeft);
        } else {
            g.setColour(theme::text);
            if (std::ceil(theme::textWidthF(f, label)) + std::ceil(theme::textWidthF(f, text)) + 6
                <= static_cast<float>(box.getWidth()))
                theme::drawTextLine(g, f, label, box, juce::Justification::centredLeft);
            theme::drawTextLine(g, f, text, box, juce::Justification::centredRight);
        }
        return;
    }
    g.setColour(hovered || value > 0 || format ? theme::text : theme::dim);
    const auto whole = label + " " + text;
    // The caption needs 8 pixels free at each side, or the value stands alone.
    const bool withCaption = label.isNotEmpty() && W >= theme::textWidthF(f, whole) + 16;
    theme::drawTextLine(g, f, withCaption ? whole : text, r, juce::Justification::centred);
}

} // namespace jorv::ui
