// The master effects bar's layout and painting: the width a device's header needs, the
// devices shared across the bar, one device's header, knobs, switch column and meters, and the
// MASTER column.
#include "ui/master/MasterFxBar.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "ui/master/FxRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Measures, places and paints the master effects bar. A resize first takes the MASTER column off
// the right edge, then describes each device by its header width, fixed parts and knob count, has
// fx::placeDevices share out the remaining width, and sets every device's controls inside its
// place. Painting uses the bounds, rows and caption area stored by that pass, so a layout has to
// run before it. Word cells are measured with the same bold font they are drawn in, rounded up to
// whole pixels.
int widthOf(const juce::String& text)
{
    return static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8, true), text)));
}

// Must skip the same knobs as layoutDevice does, since the bar's width is shared out by this
// count: five knobs with two marked more count as three.
int barKnobs(const MasterFxBar::Device& d)
{
    return static_cast<int>(
        std::count_if(d.knobs.begin(), d.knobs.end(), [](const MasterFxBar::KnobBind& k) { return !k.more; }));
}

// The opaque colour of theme::borderStrong laid over theme::panel.
juce::Colour separatorColour()
{
    // Premixing makes the lines opaque, so pixels where two lines cross, or where a row has
    // already drawn an edge, do not blend twice and come out stronger.
    return theme::panel.overlaidWith(theme::borderStrong);
}

// The name in the first cell of a row, as a device name is written.
void paintRowName(juce::Graphics& g, const NeonRow& row, const juce::String& text, juce::Colour colour)
{
    if (row.size() == 0)
        return;
    const auto b = row.cellBounds(0);
    g.setColour(colour);
    theme::drawTextLine(g, theme::mono(8, true), text,
        {b.getX() + 5, b.getY() + 1, std::max(0, b.getWidth() - 6), std::max(0, b.getHeight() - 2)},
        juce::Justification::centredLeft);
}

} // namespace

// Adds up the cells that layoutDevice will put in the header, so the paddings and the tests for
// optional pills must stay the same in both. One pixel is added between neighbours: cells of 32,
// 30 and 26 need 88 + 2 = 90.
int MasterFxBar::headerNeed(const Device& d) const
{
    std::vector<int> cells {widthOf(d.name) + 8};
    for (const auto& p : d.presets)
        cells.push_back(widthOf(p.pill->word) + 8);
    if (d.eqPill != nullptr)
        cells.push_back(widthOf("EQ") + 24);
    if (d.morePill != nullptr)
        cells.push_back(17);
    if (d.onPill != nullptr)
        cells.push_back(widthOf("OFF") + 8);
    int total = 0;
    for (const int c : cells)
        total += c;
    return total + static_cast<int>(cells.size()) - 1;
}

void MasterFxBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int mw = std::min(w, showRecorder ? 86 : 52);
    masterArea = {w - mw, 0, mw, h};
    const int mx = masterArea.getX();

    masterRow.clear();
    masterRow.edgeBottom = true;
    masterRow.add(nullptr, widthOf("MASTER") + 8, true);
    if (showRecorder)
        masterRow.add(formatPill.get(), widthOf("WAV") + 8, false);
    masterRow.layout({mx - 1, 0, mw + 1, 19});

    // The column's content starts at 22, under the 19-pixel row, and stops 2 pixels above the
    // bottom edge, hence 24 in total. A bar shorter than that gets a height of zero instead of a
    // negative one.
    const int o = std::max(0, h - 24);
    if (showRecorder) {
        // With the full 86 pixels, g is 70 and the fader takes the last 21, at mx + 57. The
        // caption gets 32 pixels from mx + 8, and the 28-pixel button is centred over it at mx +
        // 10. At a height of 100, o is 76, so the button sits at y 41 and the caption at y 88.
        const int g = std::max(0, mw - 16);
        const int fw = std::min(g, 21);
        volume->setBounds(mx + 8 + g - fw, 22, fw, o);
        const int c = std::min(o, 10);
        const int b = std::min(g - fw, 32);
        captionArea = {mx + 8, 22 + o - c, b, c};
        recordButton->setBounds(mx + 8 + (b - 28) / 2, 22 + (o - c - 28) / 2, 28, 28);
    } else {
        volume->setBounds(mx + (mw - 21) / 2, 22, 21, o);
        captionArea = {};
    }

    // Keeps one column free for the line after the last device, unless no width is left. At a
    // width of 800 with the recorder, end is 713: the line can fall on column 713 and MASTER
    // starts at 714.
    const int end = w - mw - std::min(w - mw, 1);
    std::vector<fx::DeviceShape> shapes;
    for (const auto& d : devices) {
        fx::DeviceShape s;
        s.headerNeed = headerNeed(*d);
        // The part of a device that does not scale with its knobs: the switch column with a pixel
        // on either side, and 22 pixels a meter. A device with two meters and no switches has 44.
        s.fixed = (d->switches.empty() ? 0 : feelWidth + 2) + 22 * static_cast<int>(d->meters.size());
        s.main = barKnobs(*d);
        shapes.push_back(s);
    }
    const fx::BarPlaces places = fx::placeDevices(shapes, end);
    knobWidth = places.knobWidth;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        Device& d = *devices[i];
        const auto& place = places.devices[i];
        d.bounds = {place.x, 0, place.width, h};
        layoutDevice(d, place.knobWidth);
        if (d.morePanel != nullptr) {
            d.morePanel->cellWidth = std::max(knobWidth, 40.0f);
            // Called directly because a new cellWidth leaves the panel's bounds unchanged, and
            // JUCE only calls resized() itself when the size changes.
            d.morePanel->resized();
        }
    }
}

// Rebuilds the header and switch column from nothing on every layout, so the rows must be cleared
// first or their cells would pile up. The key lists are filled in step with the rows: entry n
// names cell n, so a cell added to one needs its entry in the other at the same position.
void MasterFxBar::layoutDevice(Device& d, float kw)
{
    const int x = d.bounds.getX();
    const int w = d.bounds.getWidth();
    const int h = getHeight();

    d.header.clear();
    d.headerKeys.clear();
    d.header.edgeBottom = true;
    d.header.add(nullptr, widthOf(d.name) + 8, d.presets.empty());
    d.headerKeys.add(d.name);
    for (auto& p : d.presets) {
        d.header.add(p.pill.get(), widthOf(p.pill->word) + 8, true);
        d.headerKeys.add(p.pill->word);
    }
    if (d.eqPill != nullptr) {
        d.header.nextSoftSeparator = true;
        d.header.add(d.eqPill.get(), widthOf("EQ") + 24, false);
        d.headerKeys.add("EQ");
    }
    if (d.morePill != nullptr) {
        d.header.add(d.morePill.get(), 17, false);
        d.headerKeys.add("MORE");
    }
    if (d.onPill != nullptr) {
        d.header.add(d.onPill.get(), widthOf("OFF") + 8, false);
        d.headerKeys.add("ON");
    }
    // The row reaches one pixel past the device on both sides, so its outer edges fall on the
    // separator columns that paint() draws, the right one at bounds.getRight().
    d.header.layout({x - 1, 0, w + 2, 19});

    // The body's knob places are numbered by bar knobs alone. Indexing them with a position in
    // d.knobs would go wrong as soon as a knob marked more comes before a bar knob.
    std::vector<KnobBind*> shown;
    for (auto& k : d.knobs)
        if (!k.more)
            shown.push_back(&k);
    const fx::DeviceBody body = fx::layDeviceBody(x, w, kw, static_cast<int>(shown.size()), d.switchAfter,
        !d.switches.empty(), feelWidth + 2, static_cast<int>(d.meters.size()), h);
    for (std::size_t j = 0; j < shown.size(); ++j)
        shown[j]->knob->setBounds(body.knobs[j]);
    d.switchColumn.clear();
    d.switchKeys.clear();
    if (!d.switches.empty()) {
        d.switchColumn.edgeLeft = true;
        d.switchColumn.edgeRight = true;
        for (std::size_t i = 0; i < d.switches.size(); ++i) {
            if (i == 2)
                d.switchColumn.nextSoftSeparator = true;
            d.switchColumn.add(d.switches[i].pill.get(), 19, true);
            const juce::String key(d.switches[i].key);
            // Keeps what follows the last point, so a key ending in ".sync" is listed as "SYNC"; a
            // key without a point is kept whole.
            d.switchKeys.add(key.fromLastOccurrenceOf(".", false, false).toUpperCase());
        }
        d.switchColumn.layout(body.switchColumn);
    }
    for (std::size_t m = 0; m < d.meters.size(); ++m) {
        auto& cell = d.meters[m];
        cell.bounds = body.meters[m];
        if (cell.view != nullptr) {
            cell.view->setBounds(cell.bar());
            // The view declares itself opaque, which only holds while the sunken colour it fills
            // with is opaque. Otherwise it is hidden and paint() draws the bar itself.
            cell.view->setVisible(theme::sunken.isOpaque() && !cell.bar().isEmpty());
        }
    }
}

void MasterFxBar::paintMeterBar(
    juce::Graphics& g, juce::Rectangle<int> bar, const AtomicParam<float>* source, int kind, juce::Colour colour)
{
    g.setColour(theme::sunken);
    g.fillRect(bar);
    g.setColour(theme::border);
    g.drawRect(bar, 1);
    // A missing source reads as 0 before the mapping below. Kind 2 turns 0 to -12 into 0 to 1, so
    // -6 fills half the bar; kind 1 is inverted, so 0.25 fills three quarters; other kinds are
    // used as they are.
    float v = source != nullptr ? source->get() : 0.0f;
    if (kind == 2)
        v = v / -12.0f;
    else if (kind == 1)
        v = 1.0f - v;
    // Finiteness is tested first because clamping does not remove a NaN, and the result is later
    // cast to an int. A bad reading shows as an empty bar.
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    if (v > 0.001f) {
        const int t = static_cast<int>(v * static_cast<float>(bar.getHeight()));
        g.setColour(theme::reshade(colour));
        g.fillRect(bar.getX(), bar.getBottom() - t, bar.getWidth(), std::max(0, t));
    }
}

MasterFxBar::MeterBar::MeterBar(const AtomicParam<float>* s, int k, juce::Colour c)
    : source(s)
    , kind(k)
    , colour(c)
{
    // Clicks on a meter go through to the bar underneath. Being opaque, the view can be repainted
    // by poll() without the bar having to redraw behind it.
    setInterceptsMouseClicks(false, false);
    setOpaque(true);
}

void MasterFxBar::MeterBar::paint(juce::Graphics& g)
{
    paintMeterBar(g, getLocalBounds(), source, kind, colour);
}

void MasterFxBar::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(theme::panel);

    for (const auto& d : devices) {
        d->header.paint(g);
        if (!d->switches.empty())
            d->switchColumn.paint(g);
        // Drawn after the row, which has no pill for its first cell, so the name lands on top of
        // whatever the row painted there.
        paintRowName(g, d->header, d->name, theme::reshade(d->colour));
        for (const auto& m : d->meters) {
            const auto b = m.bounds;
            const auto bar = m.bar();
            const int u = bar.getHeight();
            g.setColour(theme::dim2);
            // The label gets the height left under the bar: a 40-pixel bar in a 52-pixel cell
            // leaves 12.
            theme::drawTextLine(g, theme::mono(8, true), m.label,
                {b.getX(), b.getY() + u, b.getWidth(), b.getHeight() - u}, juce::Justification::centred);
            // The counterpart of the visibility test in layoutDevice: a visible view paints its
            // own bar, so each bar is drawn in one place only.
            if (m.view == nullptr || !m.view->isVisible())
                paintMeterBar(g, bar, m.source, m.kind, d->colour);
        }
    }

    masterRow.paint(g);
    paintRowName(g, masterRow, "MASTER", theme::text);

    // The separators come last so that they cover the row edges they share pixels with.
    g.setColour(separatorColour());
    g.fillRect(0, 0, w, 1);
    for (const auto& d : devices)
        g.fillRect(d->bounds.getRight(), 0, 1, h);

    if (showRecorder) {
        g.setColour(recording ? theme::red : theme::dim2);
        theme::drawTextLine(g, theme::mono(8, true), recCaption(), captionArea, juce::Justification::centred);
    }
}

} // namespace jorv::ui
