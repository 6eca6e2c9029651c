/*
 * Draws an equaliser as a response curve with four draggable handles above six number fields, and
 * wires it to a set of engine controls. Handle drags, double-clicks and wheel steps go through
 * `setValue`, field edits through `fieldEdited`; both store into the shared `values`, refresh the
 * view and call `onChange`, which the panel turns into a write to the matching control.
 * `syncFromEngine` runs the other way, from controls to view, without notifying. Press, handle
 * hover and field hover are kept apart and meet in `litBand`, which decides the highlight, the
 * stacking and so the hit testing.
 */
#include "ui/master/MasterEqPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/WheelSteps.h"
#include "ui/master/FxRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Both arrays are indexed by the number of a `ColourEq::Value`, as are `ranges`, `values` and
// `fields`, so a change of order has to be made in all of them and in `fieldsOf` and
// `bandOfField`.
constexpr std::array<const char*, 6> kFieldCaptions {"HP", "LO", "LO GAIN", "HI", "HI GAIN", "LP"};
constexpr std::array<int, 6> kFieldLengths {40, 40, 46, 40, 46, 40};

bool isGain(ColourEq::Value v)
{
    return v == ColourEq::loDb || v == ColourEq::hiDb;
}

// The fields a band's handle stands for: its first and last index.
std::pair<int, int> fieldsOf(ColourEq::Band band)
{
    switch (band) {
    case ColourEq::hp:
        return {0, 0};
    case ColourEq::lo:
        return {1, 2};
    case ColourEq::hi:
        return {3, 4};
    case ColourEq::lp:
        return {5, 5};
    default:
        return {-1, -1};
    }
}

const char* bandLabel(ColourEq::Band band)
{
    switch (band) {
    case ColourEq::hp:
        return "HP";
    case ColourEq::lo:
        return "LO";
    case ColourEq::hi:
        return "HI";
    case ColourEq::lp:
        return "LP";
    default:
        return "";
    }
}

// Anything that is not HP, LO or HI falls through to the LP frequency, `none` included, so callers
// rule out `none` first.
ColourEq::Value frequencyOf(ColourEq::Band band)
{
    return band == ColourEq::hp ? ColourEq::hpHz
        : band == ColourEq::lo  ? ColourEq::loHz
        : band == ColourEq::hi  ? ColourEq::hiHz
                                : ColourEq::lpHz;
}

// Only meaningful for LO and HI: every band but LO yields the HI gain. The drag and wheel handlers
// check the band before they call it.
ColourEq::Value gainOf(ColourEq::Band band)
{
    return band == ColourEq::lo ? ColourEq::loDb : ColourEq::hiDb;
}

} // namespace

// ---- ColourEq ----

std::array<ColourEq::Range, 6> ColourEq::standardRanges()
{
    // Each entry is minimum, maximum and start. HP starts at its minimum, LP at its maximum and
    // both gains at 0, so by the tests in `active` no band is on at the start.
    return {{{20.0f, 2000.0f, 20.0f}, {80.0f, 2000.0f, 400.0f}, {-12.0f, 12.0f, 0.0f}, {1000.0f, 12000.0f, 3000.0f},
        {-12.0f, 12.0f, 0.0f}, {500.0f, 20000.0f, 20000.0f}}};
}

ColourEq::ColourEq(juce::Colour c, const std::array<Range, 6>& r)
    : colour(c)
    , ranges(r)
{
    setOpaque(true);
    for (std::size_t i = 0; i < 6; ++i) {
        const auto v = static_cast<Value>(i);
        const Range& range = ranges[i];
        values[i] = range.start;
        auto f = std::make_unique<NumField>(range.min, range.max, isGain(v) ? 0.1f : 0.03125f, colour);
        f->logarithmic = !isGain(v);
        f->defaultValue = range.start;
        f->hasDefault = true;
        f->setValue(range.start);
        f->setLook(NumField::stack, kFieldCaptions[i]);
        f->setValueFontSize(10.0f);
        // HP at the bottom of its range and LP at the top read "OFF", the same ends at which
        // `active` calls them inactive: 20 Hz and 20000 Hz with the standard ranges.
        f->format = [this, v](float x) {
            const Range& rg = ranges[static_cast<std::size_t>(v)];
            if (v == hpHz && x <= rg.min)
                return juce::String("OFF");
            if (v == lpHz && x >= rg.max)
                return juce::String("OFF");
            return isGain(v) ? fx::gainText(x) : fx::hzText(x);
        };
        // The off value given to the parser is 20000 for LP and the field's minimum for the
        // others, with the standard ranges 20 for HP, 80 for LO and 1000 for HI. For LO and HI
        // that is just a low frequency, since their gain decides whether they are active.
        if (!isGain(v)) {
            const float off = v == lpHz ? range.max : range.min;
            f->parse = [off](const juce::String& text) { return fx::parseHz(text, off); };
        }
        f->onChange = [this, v](float x) { fieldEdited(v, x); };
        // With false, events of a field's own children are not delivered, so the event component
        // is the field itself, which is what `bandOfField` compares against.
        f->addMouseListener(&fieldHover, false);
        addAndMakeVisible(*f);
        fields[i] = std::move(f);
    }
    fieldRow.edgeTop = true;
    refreshReadout();
}

// The fields hold a pointer to `fieldHover`; detaching it here means the order in which the
// members are destroyed does not matter.
ColourEq::~ColourEq()
{
    for (auto& f : fields)
        f->removeMouseListener(&fieldHover);
}

juce::String ColourEq::hzText(float hz)
{
    return fx::hzText(hz);
}

float ColourEq::parseHz(const juce::String& text, float offValue)
{
    return fx::parseHz(text, offValue);
}

// Ignores a value that is not finite and clamps the rest. A gain within 0.05 dB of zero becomes
// exactly 0 (0.04 gives 0), because `active` compares gains exactly. When the result equals the
// stored value nothing is repainted or reported.
void ColourEq::setValue(Value value, float x, bool notify)
{
    const auto i = static_cast<std::size_t>(value);
    const Range& range = ranges[i];
    if (!std::isfinite(x))
        return;
    float result = std::clamp(x, range.min, range.max);
    if (isGain(value) && std::abs(result) < 0.05f)
        result = 0.0f;
    if (result == values[i])
        return;
    values[i] = result;
    fields[i]->setValue(result); // repaints only when its number moved
    refreshReadout();
    repaint();
    if (notify && onChange)
        onChange(value, result);
}

// Differs from `setValue` in two ways: a value that is not finite falls back to the stored one,
// and `onChange` is called even if the result is unchanged.
void ColourEq::fieldEdited(Value value, float x)
{
    const auto i = static_cast<std::size_t>(value);
    const Range& range = ranges[i];
    float result = std::clamp(std::isfinite(x) ? x : values[i], range.min, range.max);
    if (isGain(value) && std::abs(result) < 0.05f)
        result = 0.0f;
    values[i] = result;
    NumField& f = *fields[i];
    // The field may hold a number that clamping or the snap to zero has altered, such as 0.04 dB
    // against a stored 0, so it is corrected to match.
    if (f.value != result) {
        f.setValue(result);
        f.repaint();
    }
    refreshReadout();
    repaint();
    if (onChange)
        onChange(value, result);
}

// Exact comparisons are enough because clamping lands precisely on the range ends and small gains
// are snapped to 0. LO and HI go by gain alone: LO moved to 900 Hz at 0 dB is still inactive.
bool ColourEq::active(Band band) const
{
    switch (band) {
    case hp:
        return values[hpHz] > ranges[hpHz].min;
    case lp:
        return values[lpHz] < ranges[lpHz].max;
    case lo:
        return values[loDb] != ranges[loDb].start;
    case hi:
        return values[hiDb] != ranges[hiDb].start;
    default:
        return false;
    }
}

// A press outranks handle hover, which outranks field hover, so a dragged handle stays lit while
// it passes over others.
ColourEq::Band ColourEq::litBand() const
{
    if (pressedBand != none)
        return pressedBand;
    if (hoverBand != none)
        return hoverBand;
    return fieldHoverBand;
}

void ColourEq::refreshReadout()
{
    // In field order. The frequency and gain fields of LO dim together, and so do those of HI,
    // since the gain decides for both.
    const std::array<bool, 6> off {!active(hp), !active(lo), !active(lo), !active(hi), !active(hi), !active(lp)};
    for (std::size_t i = 0; i < 6; ++i) {
        if (fields[i]->dimmed != off[i]) {
            fields[i]->dimmed = off[i];
            fields[i]->repaint();
        }
    }
}

void ColourEq::refreshLit()
{
    // For `none` the range is -1 to -1, which matches no index, so all six fields go unlit.
    const auto [first, last] = fieldsOf(litBand());
    for (int i = 0; i < 6; ++i) {
        const bool lit = i >= first && i <= last;
        auto& f = *fields[static_cast<std::size_t>(i)];
        if (f.lit != lit) {
            f.lit = lit;
            f.repaint();
        }
    }
}

// Logarithmic scale with 20 Hz at x = 11 and 20 kHz 11 px from the right edge. In a width of 322
// the span is 300, so 200 Hz lands at 11 + 300 / 3 = 111. The margin leaves room for the lit
// frame, which reaches 9 px from a handle's centre. The floor of 1 Hz keeps the logarithm finite.
float ColourEq::xOf(float hz) const
{
    const float w = static_cast<float>(std::max(0, getWidth() - 22));
    return 11.0f + w * std::log(std::max(1.0f, hz) / 20.0f) / std::log(1000.0f);
}

// Inverse of `xOf`. It does not clamp, so the margins give frequencies outside 20 Hz to 20 kHz: in
// a width of 322, x = 0 is about 15.5 Hz.
float ColourEq::hzAt(float x) const
{
    const float w = static_cast<float>(std::max(0, getWidth() - 22));
    return 20.0f * std::pow(1000.0f, (x - 11.0f) / std::max(1.0f, w));
}

// The plot leaves 8 px free above and 39 below, 32 of them the field row. A height of 247 gives a
// plot of 200 and a zero line at y = 108.
float ColourEq::zeroY() const
{
    const float hp = static_cast<float>(std::max(0, getHeight() - 47));
    return 8.0f + hp / 2.0f;
}

// The plot's height spans -15 to +15 dB, so gains of up to 12 dB keep their handles inside it. At
// a height of 247, +12 dB is 108 - 80 = 28.
float ColourEq::yOf(float db) const
{
    const float hp = static_cast<float>(std::max(0, getHeight() - 47));
    return zeroY() - db / 15.0f * hp / 2.0f;
}

// Inverse of `yOf`: at a height of 247, y = 58 is 50 px above zero and gives 7.5 dB.
float ColourEq::dbAt(float y) const
{
    const float hp = static_cast<float>(std::max(0, getHeight() - 47));
    return (zeroY() - y) / std::max(1.0f, hp / 2.0f) * 15.0f;
}

juce::Point<float> ColourEq::handleCentre(Band band) const
{
    switch (band) {
    case hp:
        return {xOf(values[hpHz]), zeroY()};
    case lo:
        return {xOf(values[loHz]), yOf(values[loDb])};
    case hi:
        return {xOf(values[hiHz]), yOf(values[hiDb])};
    case lp:
        return {xOf(values[lpHz]), zeroY()};
    default:
        return {};
    }
}

// Bottom to top: inactive bands, then active ones, then the lit one. Each band enters once, so the
// four slots are exactly filled. With only HI active and LP lit the order is HP, LO, HI, LP.
std::array<ColourEq::Band, 4> ColourEq::paintOrder() const
{
    std::array<Band, 4> order {};
    std::size_t n = 0;
    const Band lit = litBand();
    for (const bool wantActive : {false, true})
        for (const Band b : {hp, lp, lo, hi})
            if (b != lit && active(b) == wantActive)
                order[n++] = b;
    if (lit != none)
        order[n++] = lit;
    return order;
}

ColourEq::Band ColourEq::bandAt(juce::Point<float> p) const
{
    // Below these sizes the plot has no width or no height left, and positions no longer map to
    // values.
    if (getWidth() < 23 || getHeight() < 48)
        return none;
    const auto order = paintOrder();
    // Topmost first, so a click takes the handle seen on top. The lit band is last in the paint
    // order, so where handles overlap the one under the pointer keeps the hover. The rounding and
    // the half-open 14 px square match what `paintHandle` fills.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto c = handleCentre(*it);
        const float rx = std::round(c.x);
        const float ry = std::round(c.y);
        if (p.x >= rx - 7.0f && p.x < rx + 7.0f && p.y >= ry - 7.0f && p.y < ry + 7.0f)
            return *it;
    }
    Band best = none;
    // Outside every square, the nearest centre up to and including 12 px away still counts.
    float bestDistance = 12.0f;
    for (const Band b : order) {
        const float d = handleCentre(b).getDistanceFrom(p);
        if (d <= bestDistance) { // a later (upper) band wins a tie
            best = b;
            bestDistance = d;
        }
    }
    return best;
}

void ColourEq::setHover(Band band)
{
    setMouseCursor(band == hp || band == lp ? juce::MouseCursor::LeftRightResizeCursor
            : band == lo || band == hi      ? juce::MouseCursor::UpDownLeftRightResizeCursor
                                            : juce::MouseCursor::NormalCursor);
    if (band == hoverBand)
        return;
    hoverBand = band;
    refreshLit();
    repaint();
}

ColourEq::Band ColourEq::bandOfField(const juce::Component* c) const
{
    for (std::size_t i = 0; i < 6; ++i) {
        if (fields[i].get() != c)
            continue;
        return i == 0 ? hp : i <= 2 ? lo : i <= 4 ? hi : lp;
    }
    return none;
}

void ColourEq::FieldHover::mouseEnter(const juce::MouseEvent& e)
{
    const Band band = eq.bandOfField(e.eventComponent);
    if (band == none || band == eq.fieldHoverBand)
        return;
    eq.fieldHoverBand = band;
    eq.refreshLit();
    eq.repaint();
}

// Clears the hover only if this field's band still holds it, so an exit from a LO field cannot
// wipe a hover that a HI field has taken over.
void ColourEq::FieldHover::mouseExit(const juce::MouseEvent& e)
{
    const Band band = eq.bandOfField(e.eventComponent);
    if (band == none || band != eq.fieldHoverBand)
        return;
    eq.fieldHoverBand = none;
    eq.refreshLit();
    eq.repaint();
}

void ColourEq::mouseMove(const juce::MouseEvent& e)
{
    setHover(bandAt(e.position));
}

void ColourEq::mouseExit(const juce::MouseEvent&)
{
    // During a press the hover is left as it is; `mouseUp` works it out again from the release
    // point.
    if (pressedBand != none)
        return;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    if (hoverBand != none) {
        hoverBand = none;
        refreshLit();
        repaint();
    }
}

void ColourEq::mouseDown(const juce::MouseEvent& e)
{
    pressedBand = bandAt(e.position);
    if (pressedBand == none)
        return;
    // The drag moves this unrounded centre by the mouse's travel instead of placing the handle at
    // the pointer, so grabbing a handle off centre does not make it jump.
    dragCentre = handleCentre(pressedBand);
    lastMouse = e.position;
    refreshLit();
    repaint();
}

void ColourEq::mouseDrag(const juce::MouseEvent& e)
{
    if (pressedBand == none)
        return;
    const juce::Point<float> before = dragCentre;
    const float scale = e.mods.isShiftDown() ? 0.25f : 1.0f;
    // Travel is added event by event, so pressing or releasing Shift mid-drag changes the speed
    // without a jump. With Shift, 8 px of mouse moves the handle 2 px.
    dragCentre += (e.position - lastMouse) * scale;
    lastMouse = e.position;

    const Value freq = frequencyOf(pressedBand);
    const Range& fr = ranges[static_cast<std::size_t>(freq)];
    // Clamping the centre itself discards overshoot, so the handle answers at once when the mouse
    // turns back from the end of the range.
    dragCentre.x = std::clamp(dragCentre.x, xOf(fr.min), xOf(fr.max));
    // A purely vertical drag leaves the frequency alone rather than passing it through pixels and
    // back, which could shift it by rounding.
    if (dragCentre.x != before.x)
        setValue(freq, hzAt(dragCentre.x), true);

    if (pressedBand == lo || pressedBand == hi) {
        const Value gain = gainOf(pressedBand);
        const Range& gr = ranges[static_cast<std::size_t>(gain)];
        dragCentre.y = std::clamp(dragCentre.y, yOf(gr.max), yOf(gr.min));
        if (dragCentre.y != before.y) {
            float g = dbAt(dragCentre.y);
            // Makes 0 dB easy to hit. Only the value snaps; `dragCentre.y` keeps its place, so
            // slow movement still leads out of the zone. At a height of 247 a pixel is 0.15 dB, so
            // the zone reaches one whole pixel either side of zero.
            if (std::abs(g) < 0.25f)
                g = 0.0f;
            setValue(gain, g, true);
        }
    }
}

void ColourEq::mouseUp(const juce::MouseEvent& e)
{
    // Cleared first, because `setHover` refreshes the highlight and a press would still win in
    // `litBand`.
    pressedBand = none;
    setHover(bandAt(e.position));
    // Needed even after `setHover`, which returns early when the hover band is unchanged, although
    // the end of the press can change which band is lit.
    refreshLit();
    repaint();
}

// Switches HP or LP off by sending it to the end of its range, and returns LO or HI to its
// starting gain while its frequency stays.
void ColourEq::mouseDoubleClick(const juce::MouseEvent& e)
{
    switch (bandAt(e.position)) {
    case hp:
        setValue(hpHz, ranges[hpHz].min, true);
        break;
    case lo:
        setValue(loDb, ranges[loDb].start, true);
        break;
    case hi:
        setValue(hiDb, ranges[hiDb].start, true);
        break;
    case lp:
        setValue(lpHz, ranges[lpHz].max, true);
        break;
    default:
        break;
    }
}

void ColourEq::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const Band band = bandAt(e.position);
    if (band != lo && band != hi) {
        juce::Component::mouseWheelMove(e, wheel); // on to the nearest enabled parent
        return;
    }
    // Momentum events over a LO or HI handle are dropped here and not passed to the parent either.
    if (wheel.isInertial)
        return;
    const int steps = wheelSteps(wheel, wheelRemainder);
    if (steps == 0)
        return;
    const Value gain = gainOf(band);
    // Half a decibel per step, so three steps up from 0 give 1.5 dB; `setValue` stops the gain at
    // the range ends.
    setValue(gain, valueOf(gain) + 0.5f * static_cast<float>(steps), true);
}

void ColourEq::resized()
{
    fieldRow.clear();
    for (std::size_t i = 0; i < 6; ++i) {
        fieldRow.nextSoftSeparator = i == 1 || i == 3 || i == 5; // HP | LO, LO GAIN | HI, HI GAIN | LP
        fieldRow.add(fields[i].get(), kFieldLengths[i], true);
    }
    fieldRow.layout({0, getHeight() - 32, getWidth(), 32});
}

void ColourEq::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(theme::panel);
    fieldRow.paint(g);
    if (w - 22 < 2 || h < 49)
        return;

    const auto c = theme::reshade(colour);
    {
        const juce::Graphics::ScopedSaveState saved(g);
        // The field row is already painted and the curve can run far below the plot, so the clip
        // keeps it off the fields. It ends with this block, before the handles are drawn.
        g.reduceClipRegion(0, 0, w, h - 31);
        g.setColour(theme::border);
        for (const float f : {100.0f, 1000.0f, 10000.0f})
            g.fillRect(static_cast<int>(std::floor(xOf(f))), 0, 1, h - 31);
        const float y0 = zeroY();
        g.setColour(theme::borderStrong);
        g.fillRect(0, static_cast<int>(std::floor(y0)), w, 1);

        juce::Path line;
        juce::Path area;
        // The middle of the one-pixel zero line. The area starts and ends here, so the tint fills
        // the space between the curve and 0 dB on either side.
        const float base = std::floor(y0) + 0.5f;
        area.startNewSubPath(0.0f, base);
        for (int x = 0; x <= w; ++x) {
            // One point per pixel, edges included. Without a `curveDb` the curve is flat at 0 dB,
            // and a result that is not finite is drawn as -60 dB so that it cannot spoil the path.
            float r = curveDb ? curveDb(values, hzAt(static_cast<float>(x))) : 0.0f;
            if (!std::isfinite(r))
                r = -60.0f;
            r = std::clamp(r, -60.0f, 40.0f);
            const juce::Point<float> pt(static_cast<float>(x), yOf(r));
            if (x == 0)
                line.startNewSubPath(pt);
            else
                line.lineTo(pt);
            area.lineTo(pt);
        }
        area.lineTo(static_cast<float>(w), base);
        area.closeSubPath();
        g.setColour(c.withAlpha(static_cast<juce::uint8>(0x1F)));
        g.fillPath(area);
        g.setColour(c);
        g.strokePath(line, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        g.setColour(theme::dim);
        const std::array<std::pair<float, const char*>, 3> marks {{{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}}};
        for (const auto& [f, text] : marks)
            theme::drawTextLine(g, theme::mono(8, false), text,
                {static_cast<int>(std::floor(xOf(f))) + 3, h - 43, 24, 10}, juce::Justification::centredLeft);
    }
    for (const Band b : paintOrder())
        paintHandle(g, b, c);
}

// An active band is a filled square, an inactive one a hollow square with its label in the band
// colour. The lit band gets an extra 18 px frame, 2 px outside the square.
void ColourEq::paintHandle(juce::Graphics& g, Band band, juce::Colour c) const
{
    if (band == none)
        return;
    const auto centre = handleCentre(band);
    const int rx = static_cast<int>(std::round(centre.x));
    const int ry = static_cast<int>(std::round(centre.y));
    const juce::Rectangle<int> square(rx - 7, ry - 7, 14, 14);
    juce::Colour labelColour = c;
    if (active(band)) {
        g.setColour(c);
        g.fillRect(square);
        labelColour = theme::onAccent;
    } else {
        g.setColour(theme::panel);
        g.fillRect(square);
        g.setColour(c);
        g.drawRect(square, 1);
    }
    g.setColour(labelColour);
    theme::drawTextLine(g, theme::mono(8, true), bandLabel(band), square, juce::Justification::centred);
    if (band == litBand()) {
        g.setColour(theme::text);
        g.drawRect(rx - 9, ry - 9, 18, 18, 1);
    }
}

// ---- MasterEqPanel ----

void styleCloseButton(IconButton& button, const juce::String& tooltip)
{
    button.size = 9.0f;
    button.colour = theme::dim;
    button.flat = false;
    button.painter = [](juce::Graphics& g, juce::Rectangle<float> box, juce::Colour c) { theme::crossIcon(g, box, c); };
    button.inset = 4.0f;
    button.setTooltip(tooltip);
}

MasterEqPanel::MasterEqPanel(juce::String t, juce::Colour c, dsp::ColourEqControls& returnControls)
    : title(std::move(t))
    , colour(c)
    , controls(returnControls)
    , eq(c, ColourEq::standardRanges())
    , flatPill("FLAT", c)
    , closeButton({}, 9.0f, theme::dim)
{
    setOpaque(true);
    // Painting calls this once per pixel column with the same values, so the curve is kept inside
    // the closure and rebuilt only when a parameter or the sample rate differs from the last call.
    eq.curveDb = [this, last = dsp::ColourEqParams {}, lastRate = 0.0f,
                     curve = dsp::colour_detail::Curve(dsp::ColourEqParams {}, 48000.0f)](
                     const ColourEq::Values& v, float hz) mutable {
        // Filled by position, and the order is not that of `Values`: LP comes second here but last
        // there.
        const dsp::ColourEqParams p {v[ColourEq::hpHz], v[ColourEq::lpHz], v[ColourEq::loHz], v[ColourEq::loDb],
            v[ColourEq::hiHz], v[ColourEq::hiDb]};
        if (!dsp::sameValues(p, last) || lastRate != sampleRate) {
            curve = dsp::colour_detail::Curve(p, sampleRate);
            last = p;
            lastRate = sampleRate;
        }
        // The floor of 1e-9 limits the result to -180 dB, where a magnitude of zero would give
        // minus infinity.
        return static_cast<float>(20.0 * std::log10(std::max(1e-9, curve.magnitude(hz))));
    };
    eq.onChange = [this](ColourEq::Value value, float x) {
        // The control is written before `onChange` runs, so a listener that reads the controls
        // finds the new value.
        controlOf(controls, value).set(x);
        if (onChange)
            onChange();
    };
    addAndMakeVisible(eq);

    flatPill.style = 2;
    flatPill.neonSize = 8.0f;
    flatPill.onClick = [this] {
        if (onFlat)
            onFlat();
    };
    addAndMakeVisible(flatPill);

    styleCloseButton(closeButton, "Close the EQ (Esc)");
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(closeButton);
    header.edgeBottom = true;
    syncFromEngine();
}

MasterEqPanel::~MasterEqPanel() = default;

// LO is the first bell and HI the second; LP is reached through the default case.
Param<float>& controlOf(dsp::ColourEqControls& controls, ColourEq::Value value)
{
    switch (value) {
    case ColourEq::hpHz:
        return controls.hpHz;
    case ColourEq::loHz:
        return controls.bell1Hz;
    case ColourEq::loDb:
        return controls.bell1Db;
    case ColourEq::hiHz:
        return controls.bell2Hz;
    case ColourEq::hiDb:
        return controls.bell2Db;
    default:
        return controls.lpHz;
    }
}

bool logarithmicValue(ColourEq::Value value)
{
    return !isGain(value);
}

// Passes false for `notify`; otherwise copying the engine's values would write them back and
// report an edit. A control outside the range, or a gain within 0.05 dB of zero, is shown adjusted
// while the control keeps its own number.
void MasterEqPanel::syncFromEngine()
{
    for (int v = 0; v < 6; ++v) // HP, LO, LO GAIN, HI, HI GAIN, LP
        eq.setValue(static_cast<ColourEq::Value>(v), controlOf(controls, static_cast<ColourEq::Value>(v)).get(), false);
}

bool MasterEqPanel::setSampleRate(float rate)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    // The result is true only when the rate really changed.
    if (!(rate > 0.0f) || rate == sampleRate)
        return false;
    sampleRate = rate;
    eq.repaint();
    return true;
}

void MasterEqPanel::resized()
{
    const auto& f = theme::mono(8, true);
    header.clear();
    // Measured on the same text and font that `paint` draws, title plus " EQ", so the two have to
    // change together.
    header.add(nullptr, static_cast<int>(std::ceil(theme::textWidthF(f, title + " EQ"))) + 8, true);
    header.add(&flatPill, static_cast<int>(std::ceil(theme::textWidthF(f, "FLAT"))) + 8, false);
    header.add(&closeButton, 17, false);
    header.layout({0, 0, getWidth(), 19});
    eq.setBounds(0, 19, getWidth(), std::max(0, getHeight() - 19));
}

void paintPopupPanel(juce::Graphics& g, const NeonRow& header, const juce::String& title, juce::Colour colour)
{
    g.fillAll(theme::panel);
    header.paint(g);
    juce::Rectangle<int> cell;
    // The title goes into the header's first cell, so the header has to be laid out with that cell
    // first. A 60 px cell gives 54 px of text starting 5 px in; one under 7 px gives no width, and
    // an empty header an empty rectangle.
    if (header.size() > 0) {
        const auto b = header.cellBounds(0);
        cell = {b.getX() + 5, b.getY() + 1, b.getWidth() < 7 ? 0 : b.getWidth() - 6, std::max(0, b.getHeight() - 2)};
    }
    g.setColour(theme::reshade(colour));
    theme::drawTextLine(g, theme::mono(8, true), title, cell, juce::Justification::centredLeft);
}

void outlinePopupPanel(juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour)
{
    g.setColour(theme::reshade(colour));
    g.drawRect(bounds, 1);
}

void MasterEqPanel::paint(juce::Graphics& g)
{
    paintPopupPanel(g, header, title + " EQ", colour);
}

// The outline has to come after the children: `eq` is opaque and spans the full width down to the
// bottom, so it would cover a border drawn in `paint`.
void MasterEqPanel::paintOverChildren(juce::Graphics& g)
{
    outlinePopupPanel(g, getLocalBounds(), colour);
}

} // namespace jorv::ui
