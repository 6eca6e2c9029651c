// One row of the sample list: what it paints and how a press becomes play, heart, select or
// a drag. The row knows nothing of entries; the panel fills its item and flags.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "ui/library/SamplesPanelText.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace samplerow {

// Cuts slots from a row's width, each taking what it asks or what is left.
struct Slots {
    // The span still free, from left up to but not including right; each cut narrows it from its
    // own side.
    int left = 0;
    int right = 0;
    juce::Rectangle<int> fromLeft(int asked, int h)
    {
        // A slot never goes past the free span. With 8 px left, a request for 20 gets 8, and the
        // next one gets an empty rectangle.
        const int t = std::max(0, std::min(asked, right - left));
        const juce::Rectangle<int> r(left, 0, t, h);
        left += t;
        return r;
    }
    juce::Rectangle<int> fromRight(int asked, int h)
    {
        const int t = std::max(0, std::min(asked, right - left));
        // The edge moves first because the slot begins at the new right edge.
        right -= t;
        return {right, 0, t, h};
    }
};

// Two columns of three 2 px dots with 1 px between them make a block 5 wide and 8 high; half of
// that is taken off the centre on each axis.
void gripDots(juce::Graphics& g, float centreX, int h)
{
    const int x0 = static_cast<int>(std::floor(centreX - 2.5f));
    const int y0 = static_cast<int>(std::floor(static_cast<float>(h) / 2.0f - 4.0f));
    g.setColour(theme::dim2);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            g.fillRect(x0 + 3 * c, y0 + 3 * r, 2, 2);
}

} // namespace samplerow

using namespace samplerow;

SampleRow::SampleRow() = default;
SampleRow::~SampleRow() = default;

// The 18 px before the last 12 are the heart slot that paint cuts after the grip. The numbers are
// repeated here, so a change to either width in paint has to be made here too. A row without a
// heart leaves this space to select.
bool SampleRow::inHeartSlot(juce::Point<int> p) const
{
    const int w = getWidth();
    return item.showHeart && p.x >= w - 30 && p.x < w - 12 && p.y >= 0 && p.y < getHeight();
}

void SampleRow::mouseMove(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const bool play = inPlayZone(p.x);
    const bool heart = inHeartSlot(p);
    // Repaints when the mouse crosses the edge of a zone, not at each move.
    if (play != hoverPlay || heart != hoverHeart) {
        hoverPlay = play;
        hoverHeart = heart;
        repaint();
    }
}

void SampleRow::mouseExit(const juce::MouseEvent&)
{
    if (hoverPlay || hoverHeart) {
        hoverPlay = hoverHeart = false;
        repaint();
    }
}

// Acts on the press, not the release, and does one thing per press: play is tried first, then the
// heart, then select takes the rest of the row.
void SampleRow::mouseDown(const juce::MouseEvent& e)
{
    dragStarted = false;
    const auto p = e.getPosition();
    if (inPlayZone(p.x)) {
        if (onPlay)
            onPlay();
    } else if (inHeartSlot(p)) {
        if (onHeart)
            onHeart();
    } else if (onSelect) {
        onSelect();
    }
}

void SampleRow::mouseDrag(const juce::MouseEvent& e)
{
    // The heart is tested at the point where the press began, so a press that toggled it does not
    // turn into a drag when the mouse slides away.
    if (dragStarted || inPlayZone(e.x) || inHeartSlot(e.mouseDownPosition.roundToInt()))
        return;
    if (std::lround(e.position.getDistanceFrom(e.mouseDownPosition)) < 5)
        return;
    // Set before the callback, so further moves of the same press do not start a second drag.
    dragStarted = true;
    if (onDragStart)
        onDragStart(e);
}

void SampleRow::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const bool hovered = isMouseOver(true);
    g.fillAll(theme::panel);
    if (selected)
        g.fillAll(theme::blue.withAlpha(static_cast<juce::uint8>(0x4c)));

    // The cutting order decides who loses space in a narrow row: the left slots are served first,
    // then those from the right edge inwards, and the name gets what remains. At 200 px with heart
    // and score, the left side ends at 27 and the score begins at 84, leaving the name 51 px after
    // its 6 px gap.
    Slots s {0, w};
    const auto strip = s.fromLeft(3, h);
    const auto play = s.fromLeft(20, h);
    s.fromLeft(4, h);
    const auto grip = s.fromRight(12, h);
    const auto heart = item.showHeart ? s.fromRight(18, h) : juce::Rectangle<int>();
    const auto key = s.fromRight(30, h);
    const auto tempo = s.fromRight(30, h);
    const auto score = item.showScore ? s.fromRight(26, h) : juce::Rectangle<int>();
    const juce::Rectangle<int> name(s.left, 0, std::max(0, s.right - s.left - 6), h);

    // A family outside 0 to 7 leaves the strip blank and never reaches the colour table.
    if (item.family >= 0 && item.family < 8) {
        g.setColour(theme::reshade(theme::channel[item.family]));
        g.fillRect(strip);
    }
    if (auditioning) {
        g.setColour(theme::green);
        g.fillRect(play);
        g.setColour(theme::onAccent);
        // A 5 px stop square replaces the play icon during an audition. The slot from 3 to 23 has
        // its centre at 13, so the square starts at 10.
        g.fillRect(static_cast<int>(std::floor(play.getCentreX() - 2.5f)),
            static_cast<int>(std::floor(static_cast<float>(h) / 2.0f - 2.5f)), 5, 5);
    } else if (!play.isEmpty()) {
        theme::playIcon(g,
            juce::Rectangle<float>(8.0f, 9.0f).withCentre(play.toFloat().getCentre()),
            hoverPlay ? theme::text : theme::dim, false);
    }
    if (hovered && !grip.isEmpty())
        gripDots(g, grip.toFloat().getCentreX(), h);
    // A hearted row shows its filled heart all the time; an open heart appears on hover alone.
    if (item.showHeart && !heart.isEmpty()) {
        const auto box = juce::Rectangle<float>(10.0f, 9.0f).withCentre(heart.toFloat().getCentre());
        if (item.hearted)
            theme::heartIcon(g, box, theme::blue, true);
        else if (hovered)
            theme::heartIcon(g, box, hoverHeart ? theme::text : theme::dim2, false);
    }
    g.setColour(theme::dim);
    g.setFont(theme::mono(9.0f, false));
    g.drawText(item.keyText, key, juce::Justification::centredRight, false);
    g.drawText(item.bpmText, tempo, juce::Justification::centredRight, false);
    if (item.showScore && !score.isEmpty()) {
        const auto c = detail::scoreColour(item.score);
        g.setColour(c);
        g.fillRect(score.getX() + 2, h / 2 - 5, 2, 10);
        // On a selected row the digits switch to the text colour, while the small bar beside them
        // keeps the score's colour.
        g.setColour(selected ? theme::text : c);
        g.setFont(theme::mono(10.0f, true));
        // A negative score means there is none to show and is drawn as a dash.
        g.drawText(item.score >= 0 ? juce::String(item.score) : juce::String::fromUTF8("\xe2\x80\x94"),
            score.withTrimmedLeft(4), juce::Justification::centredRight, false);
    }
    g.setColour(theme::text);
    g.setFont(theme::font(11.0f, false));
    // The name alone may be shortened with an ellipsis; the other texts are drawn without one.
    g.drawText(item.name, name, juce::Justification::centredLeft, true);
}

} // namespace jorv::ui
