/*
 * Draws and handles one vertical mixer channel: insert slots, a small waveform, an input meter
 * that turns into a clip button, and the strip that holds them with its faders and pills. Callers
 * set state through fields and setters, paint reads that state, and user actions leave through
 * optional callbacks. Geometry flows from resized, which rebuilds the nested row layouts and
 * stores the rectangles that paint and the strip's mouse handlers later use. A change to
 * inputsShown, extra or removable therefore needs a fresh resized before it shows correctly.
 * setExtra turns an ordinary strip into an input strip, and nothing here turns it back.
 */
#include "ui/mixer/MixerStrip.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "services/mixer/ChannelText.h"
#include "services/strips/ControlRules.h"
#include "ui/mixer/MixerLayout.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Follows the current rounding mode, which by default sends ties to the even number: 2.5 gives 2
// and 3.5 gives 4.
int nearest(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// The right and bottom edges are exclusive, so a component of width 20 accepts x from 0 to 19.
bool inside(juce::Point<int> p, int w, int h)
{
    return p.x >= 0 && p.y >= 0 && p.x < w && p.y < h;
}

} // namespace

// ---- InsertSlot ----

InsertSlot::InsertSlot()
{
    // paint reads the live hover state, so the slot has to redraw when the mouse enters or leaves.
    setRepaintsOnMouseActivity(true);
}

InsertSlot::~InsertSlot() = default;

// Leaves the outer one-pixel ring dead, matching the area paintAs fills. A slot 80 wide reacts to
// x from 1 to 78.
bool InsertSlot::hitTest(int x, int y)
{
    const int w = std::max(getWidth() - 2, 0), h = std::max(getHeight() - 2, 0);
    return x > 0 && x <= w && y > 0 && y <= h;
}

void InsertSlot::mouseDown(const juce::MouseEvent&)
{
    dragStarted = false;
    pressed = true;
}

void InsertSlot::mouseDrag(const juce::MouseEvent& e)
{
    // State 0 is an empty slot, which has nothing to drag. The dragStarted test limits onDragOut
    // to one call per press.
    if (dragStarted || state == 0)
        return;
    // The distance is rounded before the test, so a drag starts just past 4.5 pixels: 4.5 rounds
    // to 4 and is ignored, 4.6 rounds to 5 and counts. Smaller movement still ends as a click in
    // mouseUp.
    if (nearest(e.getMouseDownPosition().toFloat().getDistanceFrom(e.position)) < 5)
        return;
    // Set before the callback so that further drag events cannot start a second drag, and so that
    // mouseUp does not treat the release as a click.
    dragStarted = true;
    if (onDragOut)
        onDragOut(e);
}

void InsertSlot::mouseUp(const juce::MouseEvent& e)
{
    // The press is taken and cleared before any callback runs. A release without a matching press,
    // after a drag, or outside the bounds does nothing.
    const bool was = pressed;
    pressed = false;
    if (!was || dragStarted || !inside(e.getPosition(), getWidth(), getHeight()))
        return;
    if (state == 0) {
        // An empty slot offers the effect choice wherever it is clicked. A filled one splits into
        // a toggle zone on the left and an edit zone on the rest.
        if (onChoose)
            onChoose();
    } else if (e.x <= 12) {
        // The on/off square is painted at x 4 to 9; accepting everything up to 12 gives it a more
        // forgiving target.
        if (onToggle)
            onToggle();
    } else if (onEdit) {
        onEdit();
    }
}

namespace {

// Shared by the setters so that repeating the current value costs no repaint. Writing a field
// directly skips the repaint, and the caller must then ask for one.
template <class T> void storeAndRepaint(juce::Component& c, T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    c.repaint();
}

} // namespace

void InsertSlot::setState(int s)
{
    storeAndRepaint(*this, state, s);
}
void InsertSlot::setEffectName(const juce::String& n)
{
    storeAndRepaint(*this, name, n);
}
void InsertSlot::setFirstEmpty(bool b)
{
    storeAndRepaint(*this, firstEmpty, b);
}
void InsertSlot::setSelected(bool b)
{
    storeAndRepaint(*this, selected, b);
}
void InsertSlot::setDragging(bool b)
{
    storeAndRepaint(*this, dragging, b);
}
void InsertSlot::setDropMarker(int m)
{
    storeAndRepaint(*this, dropMarker, m);
}

void InsertSlot::paint(juce::Graphics& g)
{
    // The slot being dragged drops its hover look, so no grip or hover outline appears under the
    // veil that paintOverChildren adds.
    paintAs(g, isMouseOver(true) && !dragging);
}

// Takes hover as an argument instead of asking the mouse, so the look can be rendered for either
// case. State 0 is empty, 1 is filled and on, and other values are drawn as filled but off.
void InsertSlot::paintAs(juce::Graphics& g, bool hover)
{
    const int w = getWidth(), h = getHeight();
    const int wi = std::max(w - 2, 0), hi = std::max(h - 2, 0);
    g.setColour(state == 1 ? theme::panel2 : theme::sunken);
    g.fillRect(1, 1, wi, hi);
    const auto& font = theme::mono(9.0f, state == 1);
    if (state != 0) {
        const int ty = (hi - 6) / 2 + 1;
        if (state == 1) {
            g.setColour(theme::green);
            g.fillRect(4, ty, 6, 6);
        } else {
            g.setColour(theme::dim2);
            g.drawRect(4, ty, 6, 6, 1);
        }
        // Pixels left for the name after the 15-pixel toggle column, never below zero. With a
        // width of 80, wi is 78 and room is 63; on hover the grip takes 10, leaving 53, and the
        // name gets 51 of them.
        int room = std::max(wi, 15) - 15;
        if (hover) {
            const int grip = std::min(room, 10);
            // Centres the 5-pixel-wide dot pattern (two 2-pixel dots and a gap) in the grip area.
            // With wi 78 and grip 10 the dots start at x 71.
            const int gx = 1 + wi - grip + (grip - 5) / 2;
            const int gy = 1 + (hi - 8) / 2;
            g.setColour(theme::dim2);
            for (int col = 0; col < 2; ++col)
                for (int row = 0; row < 3; ++row)
                    g.fillRect(gx + 3 * col, gy + 3 * row, 2, 2);
            room -= grip;
        }
        g.setColour(state == 1 ? theme::text : theme::dim);
        theme::drawTextLine(g, font, name, {16, 1, std::max(room, 2) - 2, hi}, juce::Justification::centredLeft);
    } else if (hover || firstEmpty) {
        g.setColour(hover ? theme::text : theme::dim2);
        // m is the width reserved for the plus sign, from 8 to 17 pixels. At the full 17, px is 6,
        // the vertical bar sits at x 9, and the ADD FX text starts at 18.
        const int m = std::min(std::max(wi, 8), 17);
        const int px = (m - 15) / 2 + 5;
        const int cy = (hi - 7) / 2 + 1;
        g.fillRect(px, static_cast<int>(std::floor(cy + 3.5)), 7, 1);
        g.fillRect(static_cast<int>(std::floor(px + 3.5)), cy, 1, 7);
        if (hover)
            theme::drawTextLine(g, font, "ADD FX", {m + 1, 1, std::max(std::max(wi, 8) - m, 4) - 4, hi},
                juce::Justification::centredLeft);
    }
    // Selection wins over hover, so a selected slot keeps its blue outline under the mouse.
    if (selected) {
        g.setColour(theme::blue);
        g.drawRect(getLocalBounds(), 1);
    } else if (hover) {
        g.setColour(theme::dim);
        g.drawRect(getLocalBounds(), 1);
    }
    // A negative marker means none, 0 draws the line on the top edge and a positive value draws it
    // on the bottom edge. It comes last so the outline cannot cover it.
    if (dropMarker >= 0) {
        g.setColour(theme::blue);
        g.fillRect(0, dropMarker == 0 ? 0 : h - 2, w, 2);
    }
}

// Lays a translucent veil over the finished slot while it is being dragged, which dims name,
// square and outline together.
void InsertSlot::paintOverChildren(juce::Graphics& g)
{
    if (!dragging)
        return;
    g.setColour(theme::sunken.withAlpha(static_cast<juce::uint8>(0x9E)));
    g.fillRect(getLocalBounds());
}

// ---- MiniWave ----

MiniWave::MiniWave()
{
    // The opaque flag obliges paint to cover the whole bounds, which its first fillAll does.
    setOpaque(true);
    // Clicks pass through to the component behind, so the wave never takes mouse events from the
    // strip.
    setInterceptsMouseClicks(false, false);
}

MiniWave::~MiniWave() = default;

// Reduces count values to one bar per pixel column by taking the largest value in that column's
// share. Empty areas, a null pointer or a zero count draw nothing.
void MiniWave::paintColumns(
    juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, const float* values, int count, bool centred)
{
    const int w = area.getWidth(), h = area.getHeight();
    if (w <= 0 || h <= 0 || values == nullptr || count <= 0)
        return;
    g.setColour(colour);
    for (int x = 0; x < w; ++x) {
        // Multiplying in 64 bits keeps count * x from overflowing. With 100 values over 40
        // columns, column 0 reads values 0 and 1, and column 1 reads 2 to 4.
        const int from = static_cast<int>(static_cast<long long>(count) * x / w);
        // Every column reads at least one value, so short data is repeated instead of leaving
        // gaps: with 10 values over 40 columns, column 5 has from 1 and to 2.
        const int to
            = std::min(std::max(static_cast<int>(static_cast<long long>(count) * (x + 1) / w), from + 1), count);
        // Starting from zero means negative values never show, and a NaN loses the comparison in
        // std::max and is skipped too.
        float v = 0.0f;
        for (int i = from; i < to; ++i)
            v = std::max(v, values[i]);
        // Near-silence leaves the column blank. Anything louder gets a bar at least one pixel
        // tall, so quiet material stays visible.
        if (v <= 0.002f)
            continue;
        const float px = static_cast<float>(area.getX() + x);
        if (centred) {
            // Half the bar height, mirrored around the middle with two pixels kept free at top and
            // bottom. For h 24 and v 0.5, half is 5, giving a 10-pixel bar.
            const float half = std::max(v * static_cast<float>(h - 4) * 0.5f, 0.5f);
            g.fillRect(juce::Rectangle<float>(
                px, static_cast<float>(area.getY()) + static_cast<float>(h) / 2.0f - half, 1.0f, 2.0f * half));
        } else {
            const float bar = std::max(v * static_cast<float>(h - 4), 1.0f);
            g.fillRect(juce::Rectangle<float>(px, static_cast<float>(area.getY() + h - 2) - bar, 1.0f, bar));
        }
    }
}

void MiniWave::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(theme::sunken);
    const juce::Colour c = theme::reshade(colour);
    // State 0 uses the full colour, 1 the same colour at about 55 percent, and other states a grey
    // that ignores the strip colour.
    const juce::Colour draw = state == 0 ? c
        : state == 1                     ? c.withAlpha(static_cast<juce::uint8>(0x8C))
                                         : theme::dim2.withAlpha(static_cast<juce::uint8>(0xB2));
    if (kind == 0) {
        paintColumns(g, getLocalBounds(), draw, peaks.data(), static_cast<int>(peaks.size()), true);
        g.setColour(theme::borderStrong);
        // Slice and playhead positions are fractions of the width. Scaling by w - 1 puts 0 on the
        // first column and 1 on the last, still inside the bounds.
        for (float s : slices)
            g.fillRect(nearest(s * static_cast<float>(w - 1)), 0, 1, h);
        // A negative playhead means no position to show, and state 1 hides it as well.
        if (playhead >= 0.0f && state != 1) {
            g.setColour(theme::text);
            g.fillRect(nearest(playhead * static_cast<float>(w - 1)), 0, 1, h);
        }
    } else if (kind == 1) {
        paintColumns(g, getLocalBounds(), draw, trace.data(), static_cast<int>(trace.size()), false);
    } else {
        // A caption pushes the grid of two rows of four down so its plate does not cover the pads.
        // For h 40 with a caption, ch is 12 and the rows start at y 13 and 26.
        const int captionRows = caption.isNotEmpty() ? 11 : 0;
        const int y0 = captionRows > 0 ? 13 : 2;
        const int ch = std::max((std::max(h - 4, 0) - captionRows - 1) / 2, 0);
        const int cw = std::max((std::max(w - 4, 0) - 3) / 4, 0);
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 4; ++i) {
                // Pads are numbered from the bottom left: the lower row holds 0 to 3 and the upper
                // row 4 to 7.
                const int pad = row == 0 ? 4 + i : i;
                const int x = 2 + i * (cw + 1);
                const int y = y0 + row * (ch + 1);
                g.setColour(theme::panel2);
                g.fillRect(x, y, cw, ch);
                const float raw = pads[static_cast<std::size_t>(pad)];
                // NaN would pass through std::clamp unchanged and then reach an integer
                // conversion, so non-finite levels are turned into zero first.
                const float level = std::isfinite(raw) ? std::clamp(raw, 0.0f, 1.0f) : 0.0f;
                if (level > 0.01f) {
                    const int bar = std::max(nearest(level * static_cast<float>(ch)), 1);
                    g.setColour(draw);
                    g.fillRect(x, y + ch - bar, cw, bar);
                }
            }
    }
    if (caption.isNotEmpty()) {
        const auto& font = theme::mono(8.0f, false);
        // The plate is the text plus three pixels on either side, capped to stay within the wave.
        // It is painted last so the caption stays readable over the bars.
        const int bw = std::min(static_cast<int>(std::ceil(theme::textWidthF(font, caption))) + 6, w - 2);
        g.setColour(theme::sunken.withAlpha(static_cast<juce::uint8>(0xD9)));
        g.fillRect(1, 1, bw, 10);
        g.setColour(theme::dim);
        theme::drawTextLine(g, font, caption, {4, 1, bw - 6, 10}, juce::Justification::centredLeft);
    }
}

// ---- InputLamp ----

InputLamp::InputLamp() = default;
InputLamp::~InputLamp() = default;

// The lamp asks for its own repaints on enter and exit because its paint brightens or darkens the
// clip fill under the mouse.
void InputLamp::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void InputLamp::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void InputLamp::mouseUp(const juce::MouseEvent& e)
{
    // Clickable only while a clip or hot state is held. As a plain meter it ignores clicks, and a
    // drag or a release outside cancels.
    if ((clipHeld || hotHeld) && !e.mouseWasDraggedSinceMouseDown() && inside(e.getPosition(), getWidth(), getHeight())
        && onClick)
        onClick();
}

void InputLamp::paint(juce::Graphics& g)
{
    const int wi = std::max(getWidth() - 2, 0), hi = std::max(getHeight() - 2, 0);
    if (!clipHeld && !hotHeld) {
        const int y = (hi - 3) / 2 + 1;
        const int x = wi >= 11 ? 6 : (10 - wi) / 2 + 6;
        const int length = wi - 10;
        g.setColour(theme::sunken);
        g.fillRect(x, y, length, 3);
        // The lit part is a share of the track. For a lamp 30 wide, wi is 28 and the track 18, so
        // level 0.5 lights 9 pixels. The level picks one colour for the whole lit part.
        const int lit = nearest(static_cast<double>(length) * level);
        g.setColour(level > 0.95f ? theme::red : level > 0.75f ? theme::yellow : theme::green);
        g.fillRect(x, y, lit, 3);
        return;
    }
    juce::Colour red = theme::red;
    // Moves the red away from the background in either theme: darker on light, brighter otherwise.
    // Only the translucent fill changes, not the outline.
    if (isMouseOver(true))
        red = theme::mode() == theme::light ? red.darker(0.15f) : red.brighter(0.15f);
    g.setColour(red.withAlpha(static_cast<juce::uint8>(0x4C)));
    g.fillRect(1, 1, wi, hi);
    g.setColour(theme::red);
    g.drawRect(getLocalBounds(), 1);
    g.setColour(theme::text);
    theme::drawTextLine(g, theme::mono(8.0f, true), "CLIP", {1, 1, wi, hi}, juce::Justification::centred);
}

// ---- MixerStrip ----

MixerStrip::MixerStrip(juce::Colour a)
    : accent(a)
    , pitchField(-24.0f, 24.0f, 0.05f, theme::blue)
    , soloPill("S", theme::blue)
    , mutePill("M", theme::amber)
    , playPill(juce::String(juce::CharPointer_UTF8("\xe2\x96\xb6")), a)
    , volumeFader(a)
    , sourceField(theme::blue)
    , gainFader("GAIN", theme::dim)
    , livePill("LIVE", theme::green)
    , instrument(a)
    , stepper(a, Stepper::Regular)
{
    // Indexed by the same row constants used throughout the class, so reordering the rows means
    // reordering these words as well.
    static const char* const kWord[kRows] = {"HIGH", "MID", "LOW", "FILTER", "DLY", "REV", "DRV", "SC", "PAN"};
    wave.colour = accent;
    addAndMakeVisible(wave);
    for (int i = 0; i < kRows; ++i) {
        const juce::Colour colour = i == delay ? theme::fxDelay
            : i == reverb                      ? theme::fxReverb
            : i == drv                         ? theme::fxClipper
            : i == sidechain                   ? theme::fxSidechain
                                               : accent;
        auto row = std::make_unique<HFader>(kWord[i], colour);
        // Two-sided controls rest at 0.5 and draw from the middle; the effect sends, drive and
        // sidechain rest at 0.
        const bool centred = i <= filter || i == pan;
        row->centred = centred ? 1 : 0;
        row->value = centred ? 0.5f : 0.0f;
        row->railLook = 1;
        addAndMakeVisible(*row);
        rows[static_cast<std::size_t>(i)] = std::move(row);
    }
    rows[pan]->format = [](float v) { return channel::panText(v); };

    pitchField.setLook(NumField::row, "PITCH");
    pitchField.value = 0.0f;
    pitchField.format = [](float v) { return controls::pitchText(v, true); };
    addAndMakeVisible(pitchField);

    for (auto& slot : slots) {
        slot = std::make_unique<InsertSlot>();
        // Slots start hidden; resized shows as many as the height allows.
        addChildComponent(*slot);
    }
    addAndMakeVisible(soloPill);
    addAndMakeVisible(mutePill);
    playPill.glyph = 2;
    addAndMakeVisible(playPill);
    volumeFader.rail = true;
    volumeFader.label = "VOL";
    volumeFader.labelHeight = 17;
    addAndMakeVisible(volumeFader);

    sourceField.fontSize = 8.5f;
    // The four input controls are added hidden and appear through showInputControls.
    addChildComponent(sourceField);
    gainFader.centred = 1;
    gainFader.value = 0.5f;
    gainFader.railLook = 1;
    gainFader.format = [](float v) { return channel::inputGainText(v); };
    addChildComponent(gainFader);
    addChildComponent(livePill);
    addChildComponent(lamp);

    ticks = {{0.9416917f, "+3"}, {0.6666667f, "0"}, {0.3341248f, "-6"}, {0.16745909f, "-12"}, {0.042063817f, "-24"}};

    instrument.framed = true;
    instrument.small = true;
    addAndMakeVisible(instrument);
    stepper.halves = true;
    stepper.chevronSize = {10, 12};
    addAndMakeVisible(stepper);

    // The shortened label is refreshed before the owner hears of the change, because it depends on
    // the newly chosen index.
    sourceField.onChange = [this](int item) {
        fitSourceWord();
        if (onSource)
            onSource(item);
    };
    gainFader.onChange = [this](float v) {
        if (onGain)
            onGain(channel::inputGainDb(v));
    };
    // Returns the fader to its centre and reports 0 dB. The report goes out even when the fader
    // already stood at the centre.
    gainFader.onDoubleClick = [this] {
        if (gainFader.value != 0.5f) {
            gainFader.value = 0.5f;
            gainFader.repaint();
        }
        if (onGain)
            onGain(0.0f);
    };
    // Asks for the opposite of liveOn without changing it; the handler does not update the strip's
    // own state.
    livePill.onClick = [this] {
        if (onLive)
            onLive(!liveOn);
    };
    lamp.onClick = [this] {
        if (onClearClip)
            onClearClip();
    };
}

MixerStrip::~MixerStrip() = default;

void MixerStrip::showInputControls(bool shown)
{
    sourceField.setVisible(shown);
    gainFader.setVisible(shown);
    livePill.setVisible(shown);
    lamp.setVisible(shown);
}

// Returns whether anything changed. The flag is set before resized, which reads it to decide on
// the input rows, while visibility has to be switched separately because resized only places those
// widgets.
bool MixerStrip::setInputsShown(bool shown)
{
    if (inputsShown == shown)
        return false;
    inputsShown = shown;
    showInputControls(shown);
    resized();
    repaint();
    return true;
}

// Rebuilds the layout from scratch. The column must be laid out first, since the button, source,
// gain and header parts are placed inside its cells.
void MixerStrip::resized()
{
    const int h = getHeight();
    // Decides from the height how many insert slots fit and how tall the wave is, so the rows
    // added below depend on this result.
    const auto c = mixer::stripColumn(h, slotRows, inputsShown);
    waveHeight = c.waveHeight;
    visibleSlots = c.visibleSlots;
    spare = c.spare;
    roomy = c.roomy;

    column.clear();
    column.vertical = true;
    column.add(nullptr, 35, false);
    inputRow = -1;
    if (inputsShown) {
        column.nextSoftSeparator = true;
        column.add(nullptr, 17, false);
        // Remembered so the nested source row can find its cell; the gain row is the next one, at
        // inputRow + 1.
        inputRow = column.size() - 1;
        column.add(nullptr, 17, false);
    }
    for (int i = high; i <= sidechain; ++i) {
        if (i == high || i == delay)
            column.nextSoftSeparator = true;
        column.add(rows[static_cast<std::size_t>(i)].get(), 17, false);
    }
    column.nextSoftSeparator = true;
    column.add(&pitchField, 17, false);
    for (int k = 0; k < static_cast<int>(slots.size()); ++k) {
        auto& slot = *slots[static_cast<std::size_t>(k)];
        const bool shown = k < visibleSlots;
        slot.setVisible(shown);
        if (!shown)
            continue;
        if (k == 0)
            column.nextSoftSeparator = true;
        column.add(&slot, 17, false);
    }
    column.nextSoftSeparator = true;
    column.add(rows[pan].get(), 17, false);
    column.add(nullptr, 24, false);
    // The position varies with the input rows and the number of visible slots, so it is recorded
    // here instead of being a constant.
    buttonRow = column.size() - 1;
    column.add(&wave, waveHeight, false);
    column.add(&volumeFader, 0, true);
    column.layout({0, 0, getWidth(), h});
    column.keepWidgetsOffLines();

    buttons.clear();
    if (extra) {
        buttons.add(&soloPill, 0, true);
        buttons.add(&mutePill, 0, true);
    } else {
        buttons.add(&soloPill, 22, false);
        buttons.add(&mutePill, 22, false);
        buttons.add(&playPill, 0, true);
    }
    buttons.layout(column.betweenLines(buttonRow));
    buttons.keepWidgetsOffLines();

    // Cleared on each layout so a strip without input rows keeps no stale remove target.
    removeBox = {};
    sourceRow.clear();
    gainRow.clear();
    if (inputsShown) {
        sourceRow.add(&sourceField, 0, true);
        sourceRow.add(&livePill, 34, false);
        if (removable)
            sourceRow.add(nullptr, 16, false);
        sourceRow.layout(column.betweenLines(inputRow));
        sourceRow.keepWidgetsOffLines();
        // The remove cell was added last, so it is the final one in the row. It has no widget;
        // paint draws the cross and mouseUp handles the click.
        if (removable)
            removeBox = sourceRow.betweenLines(sourceRow.size() - 1).reduced(1);
        gainRow.add(&gainFader, 0, true);
        gainRow.add(&lamp, 30, false);
        gainRow.layout(column.betweenLines(inputRow + 1));
        gainRow.keepWidgetsOffLines();
        // The inset must come before fitSourceWord, which measures the label against the final
        // width.
        sourceField.setBounds(sourceField.getBounds().reduced(2));
        fitSourceWord();
    }

    const auto head = mixer::stripHeader(column.betweenLines(0), extra);
    badge = head.badge;
    nameArea = head.nameArea;
    detailArea = head.detailArea;
    instrument.setBounds(head.instrument);
    stepper.setBounds(head.stepper);

    // Marks the first empty slot among the visible ones, which then shows its plus sign without
    // hover. It uses the slot states as they are at layout time.
    bool seenEmpty = false;
    for (int k = 0; k < static_cast<int>(slots.size()); ++k) {
        auto& slot = *slots[static_cast<std::size_t>(k)];
        const bool first = k < visibleSlots && slot.state == 0 && !seenEmpty;
        if (first)
            seenEmpty = true;
        slot.setFirstEmpty(first);
    }
}

// Chooses between the full source name and the part before the middle dot, so "Desk · In 1" may
// become "Desk". An index out of range clears the override.
void MixerStrip::fitSourceWord()
{
    const int i = sourceField.index;
    juce::String shown;
    if (i >= 0 && i < sourceField.items.size()) {
        const juce::String full = i < sourceNames.size() ? sourceNames[i] : juce::String();
        const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
        const juce::String shortWord = full.contains(dot) ? full.upToFirstOccurrenceOf(dot, false, false) : full;
        const int need = static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8.5f, true), full)));
        // 16 pixels of the field are not available to text. A field 60 wide offers 44, so a name
        // needing 50 is shortened, provided it has a shorter form.
        if (!(sourceField.getWidth() - 16 >= need || shortWord == full))
            shown = shortWord;
    }
    if (sourceField.overrideText != shown) {
        sourceField.overrideText = shown;
        sourceField.repaint();
    }
}

// Makes the strip a numbered input strip. Repeating the call with the same number does nothing; a
// new number runs through the same steps again.
void MixerStrip::setExtra(int n)
{
    if (extra && number == n)
        return;
    extra = true;
    number = n;
    instrument.setVisible(false);
    stepper.setVisible(false);
    playPill.setVisible(false);
    pitchField.colour = theme::dim2;
    pitchField.editor.setColour(
        juce::TextEditor::highlightColourId, theme::reshade(theme::dim2).withAlpha(static_cast<juce::uint8>(0x59)));
    pitchField.setInert(true);
    if (wave.kind != 1 || wave.caption.isNotEmpty()) {
        wave.kind = 1;
        wave.caption = {};
        wave.repaint();
    }
    livePill.colour = theme::extra;
    livePill.repaint();
    setAccent(theme::extra);
    removable = true;
    // Sets the flag directly instead of calling setInputsShown, so the single resized below covers
    // the extra, removable and input changes together.
    if (!inputsShown) {
        inputsShown = true;
        showInputControls(true);
    }
    resized();
    repaint();
}

// Recolours the strip and the parts that follow its accent. The four effect rows keep their own
// theme colours, and parts whose colour is unchanged are not repainted.
void MixerStrip::setAccent(juce::Colour colour)
{
    if (colour == accent)
        return;
    accent = colour;
    const auto take = [](juce::Component& part, juce::Colour& field, juce::Colour c) {
        if (field == c)
            return;
        field = c;
        part.repaint();
    };
    take(wave, wave.colour, colour);
    instrument.setColour(colour);
    take(stepper, stepper.colour, colour);
    take(volumeFader, volumeFader.colour, colour);
    take(playPill, playPill.colour, colour);
    for (int i : {high, mid, low, filter, pan})
        take(*rows[static_cast<std::size_t>(i)], rows[static_cast<std::size_t>(i)]->colour, colour);
    take(*rows[delay], rows[delay]->colour, theme::fxDelay);
    take(*rows[reverb], rows[reverb]->colour, theme::fxReverb);
    take(*rows[drv], rows[drv]->colour, theme::fxClipper);
    take(*rows[sidechain], rows[sidechain]->colour, theme::fxSidechain);
    repaint();
}

// Picks the largest bold size that leaves two pixels spare: a badge 22 wide needs text of 20 or
// less. If 10 is still too wide, 9 is used without measuring.
float MixerStrip::extraBadgeSize(const juce::String& text, int badgeWidth)
{
    for (float size : {13.0f, 12.0f, 11.0f, 10.0f})
        if (std::ceil(theme::textWidthF(theme::font(size, true), text)) <= static_cast<float>(badgeWidth - 2))
            return size;
    return 9.0f;
}

void MixerStrip::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    column.paint(g);
    buttons.paint(g);
    if (inputsShown) {
        sourceRow.paint(g);
        gainRow.paint(g);
    }
    if (inputsShown && removable && !removeBox.isEmpty()) {
        // Hover is worked out here from the mouse position, which is why mouseMove repaints the
        // box.
        const bool over = isMouseOver(true) && removeBox.contains(getMouseXYRelative());
        const auto box = juce::Rectangle<int>(7, 7).withCentre(removeBox.getCentre());
        theme::crossIcon(g, box.toFloat(), over ? theme::text : theme::dim);
    }

    const juce::Colour c = theme::reshade(accent);
    juce::Colour badgeText = c;
    if (current) {
        g.setColour(c);
        g.fillRect(badge);
        badgeText = theme::onAccent;
    }
    g.setColour(badgeText);
    if (extra) {
        const juce::String text = "E" + juce::String(number);
        theme::drawTextLine(
            g, theme::font(extraBadgeSize(text, badge.getWidth()), true), text, badge, juce::Justification::centred);
    } else {
        theme::drawTextLine(g, theme::font(number < 10 ? 13.0f : 12.0f, true), juce::String(number), badge,
            juce::Justification::centred);
    }

    g.setColour(theme::borderStrong);
    g.fillRect(badge.getRight(), badge.getY(), 1, badge.getHeight());
    g.fillRect(nameArea.getX(), detailArea.getY() - 1, nameArea.getWidth(), 1);

    if (extra) {
        g.setColour(c);
        // setExtra hides the instrument control but resized still gives it bounds, and the title
        // is drawn in that space.
        const auto area = instrument.getBounds();
        theme::drawTextLine(g, theme::font(12.0f, true), "EXTRA " + juce::String(number),
            area.withTrimmedLeft(6).withTrimmedRight(6), juce::Justification::centredLeft);
        g.setColour(theme::dim2);
        theme::drawTextLine(g, theme::mono(8.0f, true), "INPUT", detailArea.withTrimmedLeft(5).withTrimmedRight(5),
            juce::Justification::centredLeft);
    } else if (mode >= 0 && mode <= 4) {
        // mode indexes both tables, so they must keep the same order and length as the range test
        // above. A mode outside 0 to 4 draws no word.
        static const char* const kModeWord[] = {"LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT"};
        const juce::Colour kModeColour[]
            = {theme::synthOsc, theme::synthAmp, theme::engineSlice, theme::amber, theme::synthFilter};
        g.setColour(theme::reshade(kModeColour[mode]));
        theme::drawTextLine(g, theme::mono(8.0f, true), kModeWord[mode],
            detailArea.withTrimmedLeft(5).withTrimmedRight(5), juce::Justification::centredLeft);
    }

    // The list only switches the scale on or off; the marks themselves come from
    // mixer::volumeScale, so they follow the fader's current bounds.
    if (!ticks.empty()) {
        const auto& font = theme::mono(7.0f, false);
        for (const auto& mark : mixer::volumeScale(volumeFader.getBounds())) {
            g.setColour(theme::borderStrong);
            g.fillRect(mark.left - 5, mark.y, 4, 1);
            g.setColour(theme::dim2);
            theme::drawTextLine(
                g, font, mark.label, {mark.left - 31, mark.y - 5, 24, 10}, juce::Justification::centredRight);
        }
    }
}

// Drawn after the children so no widget hides the accent edge. The right edge is added only for
// the strip flagged last.
void MixerStrip::paintOverChildren(juce::Graphics& g)
{
    g.setColour(theme::reshade(accent));
    g.fillRect(0, 0, getWidth(), 1);
    g.fillRect(0, 0, 1, getHeight());
    if (last)
        g.fillRect(getWidth() - 1, 0, 1, getHeight());
}

void MixerStrip::mouseMove(const juce::MouseEvent& e)
{
    if (!removable || !inputsShown)
        return;
    // The remove box is no component of its own, so the strip has to set the cursor and refresh
    // the hover look itself.
    setMouseCursor(
        removeBox.contains(e.getPosition()) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint(removeBox.getIntersection(getLocalBounds()));
}

void MixerStrip::mouseUp(const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    const bool still = !e.mouseWasDraggedSinceMouseDown();
    if (removable && inputsShown && removeBox.contains(at) && still) {
        // Removal may destroy this strip, so it is posted until the mouse handler has returned.
        // The SafePointer turns null if the strip is gone by then, and the call is dropped.
        juce::MessageManager::callAsync([safe = juce::Component::SafePointer<MixerStrip>(this)] {
            if (auto* self = safe.getComponent(); self != nullptr && self->onRemove)
                self->onRemove();
        });
        // Stops the remove click from also selecting the strip.
        return;
    }
    if (!still || !headerCell().contains(at))
        return;
    // The first release of a double click arrives with a count of 1, so onSelect runs before
    // onOpen. On an extra strip the second click does nothing.
    if (e.getNumberOfClicks() >= 2) {
        if (!extra && onOpen)
            onOpen();
    } else if (onSelect) {
        onSelect();
    }
}

} // namespace jorv::ui
