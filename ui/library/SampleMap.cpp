/*
 * Places each dot by its brightness and drive, draws the map, and turns mouse positions back into
 * dot indices. Painting, hit testing and the hover box all go through position, so what is seen
 * and what can be pressed agree for either layout. The mouse handlers keep the hovered and pressed
 * indices and tell the owner through onPick and onDrag. Dots, mask and group labels belong
 * together: an index into dots is also an index into mask, and a dot's group is an index into
 * groups. A dot without a lit mask entry is drawn faint and skipped by hit.
 */
#include "ui/library/SampleMap.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "jorv/library/Instruments.h"
#include "ui/library/SamplesPanel.h"

#include <cmath>

namespace jorv::ui {

namespace {

constexpr float kMapPi = juce::MathConstants<float>::pi;

} // namespace

SampleMap::SampleMap()
{
    // paint fills the whole area first, so JUCE need not draw what lies behind the map.
    setOpaque(true);
}

// Built on the first call and kept for the program's life. The order of kFamilies matters, because
// rebuild uses a dot's family number directly as its index into these labels.
const std::vector<juce::String>& SampleMap::familyLabels()
{
    static const std::vector<juce::String> labels = [] {
        std::vector<juce::String> out;
        for (const auto& f : jorv::library::kFamilies)
            out.push_back(juce::String(f.name).toUpperCase());
        return out;
    }();
    return labels;
}

// Called by rebuild with labels that match the group numbers of the dots it is about to install.
// Both change within one call on the message thread, so no paint falls between new labels and old
// dots.
bool SampleMap::takeGroups(std::vector<juce::String> labels)
{
    if (labels == groups)
        return false;
    groups = std::move(labels);
    repaint();
    return true;
}

// The circle needs the wider margin because its sector labels are centred 12 px outside the rim;
// the plane has its words just below or inside the plot.
juce::Point<float> SampleMap::margin() const
{
    return layout == 1 ? juce::Point<float> {16.0f, 16.0f} : juce::Point<float> {34.0f, 26.0f};
}

// The sizes stop at zero, so a component smaller than its margins collapses the plot to a point
// instead of turning it inside out. On the plane y is flipped, drive growing upwards: at 232 x 132
// the plot is 200 x 100, and a dot with x 0.25 and y 0.8 lands at (66, 36).
juce::Point<float> SampleMap::position(const Dot& d) const
{
    const auto m = margin();
    const float aw = std::max(static_cast<float>(getWidth()) - 2.0f * m.x, 0.0f);
    const float ah = std::max(static_cast<float>(getHeight()) - 2.0f * m.y, 0.0f);
    if (layout == 1)
        return {m.x + d.x * aw, m.y + ah - d.y * ah};
    const float s = std::min(aw, ah);
    const juce::Point<float> c {m.x + (aw - s) / 2.0f + s / 2.0f, m.y + (ah - s) / 2.0f + s / 2.0f};
    const float n = static_cast<float>(std::max(static_cast<int>(groups.size()), 1));
    // Sectors start at twelve o'clock and run clockwise, since y grows downwards. Drive spans 0.08
    // to 0.92 of a sector, which keeps dots off the dividing lines. With 8 groups, group 0 and
    // drive 0.5 give half of 45 degrees, so 22.5 degrees past the top.
    const float theta = (static_cast<float>(d.group) + 0.08f + 0.84f * d.y) * 2.0f * kMapPi / n - kMapPi / 2.0f;
    // The radius starts at a tenth of the rim's and ends at 0.98 of it, so the darkest dots do not
    // all pile up on the centre. With s at 200, brightness 0.5 gives 54 px.
    const float r = (0.1f + 0.88f * d.x) * s / 2.0f;
    return {c.x + std::cos(theta) * r, c.y + std::sin(theta) * r};
}

int SampleMap::hit(juce::Point<float> at) const
{
    int best = -1;
    // A squared distance, 6 px times 6 px, which spares a square root for each dot. The strict
    // comparison below lets the first of two equally near dots win.
    float bestDistance = 36.0f;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        if (i >= mask.size() || !mask[i])
            continue;
        const auto p = position(dots[i]);
        const float dx = p.x - at.x;
        const float dy = p.y - at.y;
        const float dd = dx * dx + dy * dy;
        if (dd < bestDistance) {
            bestDistance = dd;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Measures both text lines and takes the wider, with 6 px of padding on either side. A stale or
// negative index gives an empty box, and so does a map too small to keep the 4 px inset.
juce::Rectangle<int> SampleMap::hoverBox(int index) const
{
    if (index < 0 || index >= static_cast<int>(dots.size()))
        return {};
    const auto& d = dots[static_cast<std::size_t>(index)];
    const int W = getWidth();
    const int textW = static_cast<int>(std::max(std::ceil(theme::textWidthF(theme::font(11.0f, true), d.name)),
        std::ceil(theme::textWidthF(theme::mono(9.0f, false), d.tip))));
    const int width = std::min(textW + 12, W - 8);
    const auto p = position(d);
    // Starts 8 px right of the dot and 30 px above it, then slides back inside. In a map 200 px
    // wide, a 120 px box for a dot at x 100 would start at 108, and constraining it moves it to 76
    // so that it ends at 196.
    juce::Rectangle<int> box(
        static_cast<int>(std::lround(p.x)) + 8, static_cast<int>(std::lround(p.y)) - 30, std::max(width, 0), 30);
    const auto inside = getLocalBounds().reduced(4);
    if (inside.isEmpty() || box.isEmpty())
        return {};
    box = box.constrainedWithin(inside);
    return box;
}

void SampleMap::paint(juce::Graphics& g)
{
    g.fillAll(theme::sunken);
    const auto& label = theme::mono(8.0f, true);
    g.setFont(label);
    const auto m = margin();
    const float W = static_cast<float>(getWidth());
    const float H = static_cast<float>(getHeight());
    const float aw = std::max(W - 2.0f * m.x, 0.0f);
    const float ah = std::max(H - 2.0f * m.y, 0.0f);

    if (layout == 1) {
        const juce::Rectangle<float> plot(m.x, m.y, aw, ah);
        g.setColour(theme::borderStrong);
        // The floor puts the one-pixel axes on whole pixels, so they are not smeared over two.
        g.fillRect(plot.getX(), std::floor(plot.getCentreY()), plot.getWidth(), 1.0f);
        g.fillRect(std::floor(plot.getCentreX()), plot.getY(), 1.0f, plot.getHeight());
        g.setColour(theme::dim2);
        const int px = static_cast<int>(plot.getX());
        const int py = static_cast<int>(plot.getY());
        const int pr = static_cast<int>(plot.getRight());
        const int pb = static_cast<int>(plot.getBottom());
        g.drawText(
            juce::String::fromUTF8("DARK \xe2\x86\x90"), px, pb + 3, 80, 10, juce::Justification::centredLeft, false);
        g.drawText(juce::String::fromUTF8("\xe2\x86\x92 BRIGHT"), pr - 80, pb + 3, 80, 10,
            juce::Justification::centredRight, false);
        g.drawText(juce::String::fromUTF8("DISTORTED \xe2\x86\x91"), px + 4, py + 2, 90, 10,
            juce::Justification::centredLeft, false);
        g.drawText(juce::String::fromUTF8("SOFT \xe2\x86\x93"), px + 4, pb - 12, 90, 10,
            juce::Justification::centredLeft, false);
    } else {
        // Square size and centre are worked out exactly as in position; changing one without the
        // other would move the dots off their rings and sectors.
        const float s = std::min(aw, ah);
        const juce::Point<float> c {m.x + (aw - s) / 2.0f + s / 2.0f, m.y + (ah - s) / 2.0f + s / 2.0f};
        g.setColour(theme::borderStrong);
        for (const float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
            const float dia = f * s;
            g.drawEllipse(c.x - dia / 2.0f, c.y - dia / 2.0f, dia, dia, 1.0f);
        }
        // At least one sector, so the divisions by n hold before any labels have been set; the
        // label lookup below then falls back to an empty string.
        const int n = std::max(static_cast<int>(groups.size()), 1);
        for (int i = 0; i < n; ++i) {
            const float phi = static_cast<float>(i) * 2.0f * kMapPi / static_cast<float>(n) - kMapPi / 2.0f;
            g.setColour(theme::borderStrong);
            g.drawLine(c.x, c.y, c.x + std::cos(phi) * s / 2.0f, c.y + std::sin(phi) * s / 2.0f, 1.0f);
            // Half a sector past its opening line, so the label sits in the middle of its sector.
            const float mid = phi + kMapPi / static_cast<float>(n);
            const juce::Point<float> at {
                c.x + std::cos(mid) * (s / 2.0f + 12.0f), c.y + std::sin(mid) * (s / 2.0f + 12.0f)};
            g.setColour(theme::dim2);
            g.drawText(i < static_cast<int>(groups.size()) ? groups[static_cast<std::size_t>(i)] : juce::String(),
                juce::Rectangle<float>(at.x - 40.0f, at.y - 5.0f, 80.0f, 10.0f), juce::Justification::centred, false);
        }
        g.setColour(theme::dim2);
        g.drawText(
            "DARK", juce::Rectangle<float>(c.x - 20.0f, c.y + 2.0f, 40.0f, 10.0f), juce::Justification::centred, false);
    }

    auto square = [this, &g](const Dot& d) {
        const auto p = position(d);
        g.fillRect(std::floor(p.x) - 1.0f, std::floor(p.y) - 1.0f, 3.0f, 3.0f);
    };
    // Two passes, the faint dots first, so that a dot left out by the filters cannot cover a lit
    // one.
    g.setColour(theme::dim2.withAlpha(static_cast<juce::uint8>(0x40)));
    for (std::size_t i = 0; i < dots.size(); ++i)
        if (i >= mask.size() || !mask[i])
            square(dots[i]);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        if (i >= mask.size() || !mask[i])
            continue;
        const int f = dots[i].family;
        // A dot without traits has family -1, which must not reach the colour table.
        g.setColour(f >= 0 && f <= 7 ? theme::reshade(theme::channel[f]) : theme::dim);
        square(dots[i]);
    }
    const int count = static_cast<int>(dots.size());
    // The 9 px frame starts 4 px before the dot's pixel, leaving a 2 px gap around the 3 px
    // square. Callers check the index first, because the stored hover and audition indices can
    // outlive a shorter list of dots.
    auto outline = [this, &g](int i, juce::Colour colour) {
        const auto p = position(dots[static_cast<std::size_t>(i)]);
        g.setColour(colour);
        g.drawRect(static_cast<int>(p.x) - 4, static_cast<int>(p.y) - 4, 9, 9, 1);
    };
    if (auditionDot >= 0 && auditionDot < count)
        outline(auditionDot, theme::green);
    // Drawn last, so the hover box lies over the dots. On the auditioned dot the frame stays
    // green.
    if (hoverDot >= 0 && hoverDot < count) {
        outline(hoverDot, hoverDot == auditionDot ? theme::green : theme::text);
        const auto box = hoverBox(hoverDot);
        if (!box.isEmpty()) {
            const auto& d = dots[static_cast<std::size_t>(hoverDot)];
            g.setColour(theme::panel2);
            g.fillRect(box);
            g.setColour(theme::borderStrong);
            g.drawRect(box, 1);
            g.setColour(theme::text);
            theme::drawTextLine(g, theme::font(11.0f, true), d.name,
                {box.getX() + 6, box.getY() + 2, std::max(box.getWidth() - 12, 0),
                    std::min(std::max(box.getHeight() - 4, 0), 14)},
                juce::Justification::centredLeft);
            g.setColour(theme::dim);
            theme::drawTextLine(g, theme::mono(9.0f, false), d.tip,
                {box.getX() + 6, box.getY() + 16, std::max(box.getWidth() - 12, 0), std::max(box.getHeight() - 18, 0)},
                juce::Justification::centredLeft);
        }
    }
}

void SampleMap::mouseMove(const juce::MouseEvent& e)
{
    const int h = hit(e.position);
    // Repaints when the dot under the mouse changes, not for each mouse event.
    if (h != hoverDot) {
        hoverDot = h;
        repaint();
    }
}

void SampleMap::mouseExit(const juce::MouseEvent&)
{
    if (hoverDot != -1) {
        hoverDot = -1;
        repaint();
    }
}

void SampleMap::mouseDown(const juce::MouseEvent& e)
{
    dragStarted = false;
    // The pressed dot is remembered for mouseDrag, which starts from it even after the mouse has
    // moved over another one. The pick goes out at once, before it is known whether the press will
    // become a drag.
    pressedDot = dots.empty() ? -1 : hit(e.position);
    if (pressedDot >= 0 && onPick)
        onPick(pressedDot);
}

void SampleMap::mouseDrag(const juce::MouseEvent& e)
{
    if (dragStarted || pressedDot < 0)
        return;
    // The distance is rounded first, so a drag begins from 4.5 px.
    if (std::lround(e.position.getDistanceFrom(e.mouseDownPosition)) < 5)
        return;
    // Set before the callback, so one press starts at most one drag.
    dragStarted = true;
    if (onDrag)
        onDrag(pressedDot, e);
}

void SamplesPanel::rebuildMap()
{
    // Makes one dot per entry in the same order, which lets the panel use a dot's index as an
    // entry's index.
    map.rebuild(entries, mapByGenre);
    // Every dot starts lit; the filter pass narrows the mask to what the filters let through.
    applyFilter();
}

} // namespace jorv::ui
