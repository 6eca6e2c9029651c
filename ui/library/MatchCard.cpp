// One match card: painting its sample, reason, score and five buttons, and turning presses
// into the panel's card actions.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "ui/library/SamplesPanelText.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace matchcard {

// Scales the 8-bit alpha to 38 percent, so an opaque 255 gives 96.9 and rounds to 97. The cast to
// uint8 picks JUCE's 0-255 overload of withAlpha; the float overload would read the number as a
// 0-1 fraction.
juce::Colour faded(juce::Colour c)
{
    return c.withAlpha(static_cast<juce::uint8>(std::min(255L, std::lround(c.getAlpha() * 0.38))));
}

} // namespace matchcard

using namespace matchcard;

MatchCard::MatchCard() = default;
MatchCard::~MatchCard() = default;

// Maps a point to the part under it, measuring from the right edge, so the five 20-pixel buttons
// stay together and the body takes the rest. At a width of 400 the body is x 0-293, then the
// buttons start at 294, 314, 334, 354 and 374, and the last 6 pixels belong to nothing. The tests
// run left to right and each relies on the ones before it. paint() repeats these offsets, so
// change both together.
int MatchCard::partAt(juce::Point<int> p) const
{
    const int w = getWidth();
    const int h = getHeight();
    // A card without samples has no parts, which turns off its hover, presses and drags in one
    // place.
    if (item.count <= 0 || p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
        return none;
    if (p.x < w - 106)
        return body;
    // The buttons answer in an 18-pixel band centred in the height; above and below it a point
    // hits nothing, while the body answers over the full height.
    const int by = (h - 18) / 2;
    if (p.y < by || p.y >= by + 18)
        return none;
    if (p.x < w - 86)
        return previous;
    if (p.x < w - 66)
        return next;
    if (p.x < w - 46)
        return play;
    if (p.x < w - 26)
        return heart;
    if (p.x < w - 6)
        return lock;
    return none;
}

void MatchCard::mouseMove(const juce::MouseEvent& e)
{
    const int part = partAt(e.getPosition());
    setMouseCursor(part == body ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints when the part changes, not on each pixel of movement.
    if (part != hoverPart) {
        hoverPart = part;
        repaint();
    }
}

void MatchCard::mouseExit(const juce::MouseEvent&)
{
    if (hoverPart != 0) {
        hoverPart = 0;
        repaint();
    }
}

// Actions fire on the press, not on the release. A press on the body selects the card at once,
// even if it then turns into a drag.
void MatchCard::mouseDown(const juce::MouseEvent& e)
{
    dragStarted = false;
    switch (partAt(e.getPosition())) {
    case body:
        if (onSelect)
            onSelect();
        break;
    case previous:
        // Positions count from 1: with 5 samples, position 1 has no previous and position 5 no
        // next. paint() uses the same bounds to fade the chevrons.
        if (item.count > 0 && item.position >= 2 && onStep)
            onStep(-1);
        break;
    case next:
        if (item.count > 0 && item.position < item.count && onStep)
            onStep(1);
        break;
    case play:
        if (onPlay)
            onPlay();
        break;
    case heart:
        if (onHeart)
            onHeart();
        break;
    case lock:
        if (onLock)
            onLock();
        break;
    default: break;
    }
}

// Starts at most one drag for each press, and only from a press on the body. The part is taken
// from where the press began, so sliding from a button onto the body starts nothing.
void MatchCard::mouseDrag(const juce::MouseEvent& e)
{
    if (dragStarted || partAt(e.mouseDownPosition.roundToInt()) != body)
        return;
    // The distance is rounded before the test, so a drag begins from 4.5 pixels of travel; less
    // than that stays a plain press.
    if (std::lround(e.position.getDistanceFrom(e.mouseDownPosition)) < 5)
        return;
    dragStarted = true;
    if (onDragStart)
        onDragStart(e);
}

void MatchCard::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // Text widths are worked out from W, which is at least 155, so W - 155 can't go below 0 on a
    // narrow card. The score and buttons keep the real width w, to stay in line with partAt().
    const int W = std::max(w, 155);
    const int by = (h - 18) / 2;
    // The three text rows fill 41 pixels: 12 for the title, 15 for the name from 13, and 12 for
    // the reason from 29. At a height of 60 they start at 9 and the buttons at 21.
    const int ty = (h - 41) / 2;
    g.fillAll(theme::panel);
    if (item.count <= 0) {
        g.setColour(theme::dim2);
        g.fillRect(0, 0, 3, h);
        g.setFont(theme::font(11.0f, false));
        g.drawText("No " + item.title + " samples yet", juce::Rectangle<int>(9, 0, W - 119, h),
            juce::Justification::centredLeft, true);
        return;
    }
    if (focused) {
        g.setColour(theme::blue.withAlpha(static_cast<juce::uint8>(0x4c)));
        g.fillRect(3, 0, W - 149, h);
    }
    // The range test guards the index into the channel colours; a family outside 0-7 gets the dim
    // stripe.
    g.setColour(item.family >= 0 && item.family < 8 ? theme::reshade(theme::channel[item.family]) : theme::dim2);
    g.fillRect(0, 0, 3, h);

    const auto& titleFont = theme::mono(8.0f, true);
    g.setColour(theme::dim);
    g.setFont(titleFont);
    g.drawText(item.title, juce::Rectangle<int>(9, ty, W - 155, 12), juce::Justification::centredLeft, false);
    // The measured title width places the counter 5 pixels after the title and shrinks its box to
    // match. With W at 400 and a title of 40, the box runs from 54 to 254, the same right edge as
    // the rows below.
    const int t = static_cast<int>(std::ceil(theme::textWidthF(titleFont, item.title)));
    g.setColour(theme::dim2);
    g.setFont(theme::mono(8.0f, false));
    g.drawText(juce::String(item.position) + "/" + juce::String(item.count),
        juce::Rectangle<int>(t + 14, ty, std::max(0, W - t - 160), 12), juce::Justification::centredLeft, false);

    g.setColour(theme::text);
    g.setFont(theme::font(12.0f, false));
    g.drawText(item.name, juce::Rectangle<int>(9, ty + 13, W - 155, 15), juce::Justification::centredLeft, true);

    {
        juce::String words = item.bpmText;
        if (item.keyText.isNotEmpty())
            words = words.isEmpty() ? item.keyText : words + detail::dot() + item.keyText;
        int x = 9;
        int left = W - 155;
        if (words.isNotEmpty()) {
            const auto& f = theme::mono(9.0f, false);
            // Tempo and key take their measured width first and the reason gets what is left. With
            // W at 400, words of 60 leave 245 - 60 - 6 = 179 pixels from x 75. Capping both the
            // words and the gap at what is left keeps it from going negative.
            const int ww = std::min(left, static_cast<int>(std::ceil(theme::textWidthF(f, words))));
            g.setColour(theme::dim);
            g.setFont(f);
            g.drawText(words, juce::Rectangle<int>(x, ty + 29, ww, 12), juce::Justification::centredLeft, false);
            x += ww;
            left -= ww;
            const int gap = std::min(left, 6);
            x += gap;
            left -= gap;
        }
        g.setColour(theme::dim);
        g.setFont(theme::font(10.0f, false));
        g.drawText(item.reason, juce::Rectangle<int>(x, ty + 29, std::max(left, 0), 12), juce::Justification::centredLeft,
            true);
    }

    g.setColour(detail::scoreColour(item.score));
    g.setFont(theme::mono(15.0f, true));
    // A score below 0 means there is none and shows as a dash.
    g.drawText(item.score >= 0 ? juce::String(item.score) : juce::String::fromUTF8("\xe2\x80\x94"),
        juce::Rectangle<int>(w - 142, 0, 36, h), juce::Justification::centred, false);

    const float fby = static_cast<float>(by);
    const bool canBack = item.count > 0 && item.position >= 2;
    const bool canOn = item.count > 0 && item.position < item.count;
    // A step that isn't possible stays faded even under the pointer, since that case is tested
    // before the hover.
    theme::chevronSide(g, {static_cast<float>(w - 106 + 7), fby + 4.0f, 6.0f, 10.0f},
        !canBack ? faded(theme::dim2) : hoverPart == previous ? theme::text : theme::dim2, false);
    theme::chevronSide(g, {static_cast<float>(w - 86 + 7), fby + 4.0f, 6.0f, 10.0f},
        !canOn ? faded(theme::dim2) : hoverPart == next ? theme::text : theme::dim2, true);
    if (auditioning) {
        g.setColour(theme::green);
        g.fillRect(w - 66, by, 20, 18);
        g.setColour(theme::onAccent);
        // A 5-pixel square near the middle of the 20 by 18 button stands in for the play icon; the
        // half pixels are floored, which puts it at 7, 6 inside the button.
        g.fillRect(static_cast<int>(std::floor(w - 66 + 6 + 4 - 2.5f)), static_cast<int>(std::floor(by + 5 + 4 - 2.5f)), 5, 5);
    } else {
        theme::playIcon(g, {static_cast<float>(w - 66 + 6), fby + 4.5f, 8.0f, 9.0f},
            hoverPart == play ? theme::text : theme::dim2, false);
    }
    theme::heartIcon(g, {static_cast<float>(w - 46) + 4.5f, fby + 4.0f, 11.0f, 10.0f},
        hearted ? theme::blue : hoverPart == heart ? theme::text : theme::dim2, hearted);
    if (locked) {
        g.setColour(theme::blue);
        // The frame sits one pixel inside the lock's 20 by 18 press area.
        g.drawRect(w - 25, by + 1, 18, 16, 1);
    }
    theme::lockIcon(g, {static_cast<float>(w - 26 + 5), fby + 3.0f, 10.0f, 12.0f},
        locked || hoverPart == lock ? theme::text : theme::dim2);
}

} // namespace jorv::ui
