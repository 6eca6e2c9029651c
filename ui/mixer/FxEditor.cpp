/*
 * Shows the effect in one rack slot as a grid of controls and keeps popup and slot in step.
 * rebuild() reads the slot's kind, has the face make one control per shown parameter and lets
 * bindControls() give them values and handlers; the handlers write straight to the slot.
 * timerCallback() carries changes the other way, from the slot to the knobs, lists, meters and
 * note keys, and rebuilds when the kind differs from shownKind. Parameter i, face.params[i] and
 * face.controls[i] share one index throughout, and the pixel sums in heightFor(), the resized()
 * methods and paint() depend on one another.
 */
#include "ui/mixer/FxEditor.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "app/widgets/Knob.h"
#include "app/widgets/SelectField.h"
#include "jorv/fx/Tuner.h"
#include "services/mixer/ChannelState.h"
#include "services/strips/ControlRules.h"
#include "ui/mixer/FxMenu.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace jorv::ui {

namespace {

const char* const kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// nearbyint rounds halves to the even neighbour under the default rounding mode, so 194.5 becomes
// 194 and 195.5 becomes 196.
int nearestEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// Up to six significant digits with no trailing zeros.
juce::String shortNumber(double v)
{
    std::array<char, 32> buf {};
    // to_chars writes no terminator, so the length comes from r.ptr. 1234.567 gives 1234.57, and
    // values from about a million up switch to an exponent.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, 6);
    return r.ec == std::errc() ? juce::String(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())) : "0";
}

// Turns a value into the index of its step, the inverse of the list handler in bindControls(). The
// step must be above zero, which controlFor() ensures for every list. With minimum 0, maximum 12
// and step 1, a value of 4.6 gives 5, and 20 is clamped first and gives 12.
int choiceOf(const FxFace::Param& p, float value)
{
    const float v = std::clamp(value, p.minimum, p.maximum);
    return static_cast<int>(std::lround((v - p.minimum) / p.step));
}

} // namespace

// ---- TuneMeter ----

TuneMeter::TuneMeter()
{
    // An opaque component must cover its whole area, which the fillAll in paint() does.
    setOpaque(true);
}

TuneMeter::~TuneMeter() = default;

void TuneMeter::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int hp = std::max(0, h - 8);
    const int b = std::max(0, w - 16);
    g.fillAll(theme::sunken);
    g.setColour(idle ? theme::dim2 : theme::text);
    theme::drawTextLine(g, theme::font(26.0f, true), idle ? juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")) : note,
        {8, 4, std::min(64, b), hp}, juce::Justification::centredLeft);
    // The note takes up to 64 px at the left and the scale gets the rest after a 6 px gap. At the
    // face's 320 by 64 px, b is 304, x0 is 78, W is 234 and yc is 26.
    const int rest = b - std::min(64, b);
    const int x0 = 8 + std::min(64, b) + std::min(6, rest);
    const int W = rest - std::min(6, rest);
    const int yc = (hp - 12) / 2 + 4;
    g.setColour(theme::borderStrong);
    g.fillRect(x0, yc, W, 1);
    // Ticks span W - 1 px so that the last one lies on the line's final pixel: with x0 78 and W
    // 234, tick 0 is at 78 and tick 10 at 311.
    const auto tickX = [&](int k) { return nearestEven(k / 10.0 * (W - 1) + x0); };
    for (int k = 0; k <= 10; ++k) {
        if (k == 5)
            continue;
        g.fillRect(tickX(k), yc - 3, 1, 6);
    }
    g.setColour(theme::dim);
    g.fillRect(tickX(5), yc - 7, 1, 14);
    g.setColour(theme::dim2);
    const auto& small = theme::mono(7.0f, false);
    theme::drawTextLine(g, small, "-50", {x0, hp - 17, 24, 9}, juce::Justification::centredLeft);
    theme::drawTextLine(g, small, "+50", {b - 16, hp - 17, 24, 9}, juce::Justification::centredRight);
    if (!idle) {
        const float magnitude = std::abs(cents);
        const juce::Colour c = magnitude <= 5.0f ? theme::green : magnitude > 25.0f ? theme::amber : theme::text;
        g.setColour(c);
        // Only the needle is held to 50 cents either side; the text uses the unclamped figure, so
        // 60 cents puts the needle at the right end and reads +60. With x0 78 and W 234, zero
        // cents gives 194, the same position as the middle tick.
        const int xn = nearestEven(
            (std::clamp(cents, -50.0f, 50.0f) + 50.0f) / 100.0f * static_cast<float>(W - 1) + static_cast<float>(x0));
        g.fillRect(xn - 1, 6, 2, hp - 16);
        const juce::String text = (cents >= 0.0f ? "+" : "") + juce::String(nearestEven(cents))
            + juce::String(juce::CharPointer_UTF8("\xc2\xa2"));
        theme::drawTextLine(g, theme::mono(9.0f, true), text, {x0, 4, 40, 10}, juce::Justification::centredLeft);
    }
    g.setColour(theme::dim);
    theme::drawTextLine(g, theme::mono(9.0f, false),
        idle ? juce::String() : juce::String(juce::CharPointer_UTF8("\xe2\x86\x92 ")) + target, {x0, hp - 8, W, 12},
        juce::Justification::centred);
}

// ---- FxFace ----

FxFace::Control FxFace::controlFor(const Param& p)
{
    // The number of steps in the range picks the control: 0 to 1 by 1 is one step and gives a
    // pill, 0 to 11 by 1 is eleven and gives a list. The negated test also sends a NaN step to the
    // knob, before the division.
    if (!(p.step > 0.0f))
        return Control::knob;
    const long long n = std::llround((p.maximum - p.minimum) / p.step);
    return n == 0 ? Control::knob : n == 1 ? Control::pill : Control::select;
}

juce::String FxFace::knobText(float value, const juce::String& unit)
{
    // Percent parameters hold a fraction, so 0.704 is multiplied by 100 and rounded to 70.
    if (unit == "%")
        return juce::String(std::llround(static_cast<double>(value) * 100.0)) + "%";
    if (std::abs(value) < 10.0f)
        return roundedText(value, 1) + unit;
    return shortNumber(value) + unit;
}

FxFace::FxFace(juce::Colour a)
    : accent(a)
{
}

FxFace::~FxFace() = default;

// The controls get only range and default here. A list stays without items until bindControls()
// fills it, so the editor calls that right after this.
void FxFace::setParams(std::vector<Param> newParams, Meter newMeter)
{
    for (auto& c : controls)
        removeChildComponent(c.get());
    controls.clear();
    params = std::move(newParams);
    meter = newMeter;
    if (meter == tuner)
        addAndMakeVisible(tuneMeter);
    else
        removeChildComponent(&tuneMeter);
    for (const auto& p : params) {
        std::unique_ptr<juce::Component> control;
        switch (controlFor(p)) {
        case Control::knob: {
            auto knob = std::make_unique<Knob>(p.name, p.minimum, p.maximum, p.defaultValue, accent);
            // A range with zero strictly inside it, such as -24 to 24, makes the knob bipolar; 0
            // to 1 does not.
            knob->bipolar = p.minimum < 0.0f && 0.0f < p.maximum;
            // The unit is copied into the lambda because the knob keeps the lambda after the
            // loop's p is gone.
            knob->format = [unit = p.unit](float v) { return knobText(v, unit); };
            control = std::move(knob);
            break;
        }
        case Control::pill: {
            auto pill = std::make_unique<Pill>(p.name, accent);
            pill->style = 1;
            pill->on = p.defaultValue >= p.maximum;
            control = std::move(pill);
            break;
        }
        case Control::select:
            control = std::make_unique<SelectField>(accent);
            break;
        }
        addAndMakeVisible(*control);
        controls.push_back(std::move(control));
    }
    // New controls have no bounds yet and the face's own size may stay the same, so the layout is
    // run by hand.
    resized();
    repaint();
}

void FxFace::resized()
{
    const int w = getWidth();
    int top = 0;
    reductionArea = {};
    // The strips of 22 and 64 px, each with a 1 px rule below, are the 23 and 65 that heightFor()
    // adds for COMP and TUNE; change both places together.
    if (meter == gainReduction) {
        reductionArea = {0, 0, w, 22};
        top = 23;
    } else if (meter == tuner) {
        tuneMeter.setBounds(0, 0, w, 64);
        top = 65;
    }
    // Four 76 px cells make 304 px, centred, so at width 320 left is 8. Control 5 falls in column
    // 1, row 1; without a meter, its knob is at x 86, y 78. The lower pills and lists start 29 px
    // down the cell instead of 8.
    const int left = (w - 304) / 2;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const int column = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
        auto* c = controls[i].get();
        if (dynamic_cast<Knob*>(c) != nullptr)
            c->setBounds(left + 2 + 76 * column, top + 8 + 70 * row, 72, 66);
        else
            c->setBounds(left + 6 + 76 * column, top + 29 + 70 * row, 64, 24);
    }
}

void FxFace::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    if (meter == none)
        return;
    g.setColour(theme::borderStrong);
    g.fillRect(0, meter == gainReduction ? 22 : 64, getWidth(), 1);
    if (meter != gainReduction)
        return;
    const auto area = reductionArea.withTrimmedLeft(8).withTrimmedRight(8).withTrimmedTop(6).withTrimmedBottom(6);
    g.setColour(theme::dim2);
    theme::drawTextLine(g, theme::mono(8.0f, true), "GR", area.withWidth(22), juce::Justification::centredLeft);
    const juce::Rectangle<int> bar(
        area.getX() + 22, area.getY(), std::max(0, area.getWidth() - 22 - 46), area.getHeight());
    g.setColour(theme::sunken);
    g.fillRect(bar);
    // The bar fills from the right, with 24 dB of reduction as full scale: in a bar of 236 px, -6
    // dB fills 59. The clamp keeps larger reductions inside the bar.
    const int filled = nearestEven(bar.getWidth() * std::clamp(reductionDb / -24.0f, 0.0f, 1.0f));
    g.setColour(theme::reshade(theme::fxComp));
    g.fillRect(bar.getRight() - filled, bar.getY(), filled, bar.getHeight());
    g.setColour(theme::text);
    theme::drawTextLine(g, theme::mono(9.0f, true), roundedText(reductionDb, 1) + "dB",
        {area.getRight() - 46, area.getY(), 46, area.getHeight()}, juce::Justification::centredRight);
}

// ---- NotesRow ----

FxEditor::NotesRow::NotesRow() = default;
FxEditor::NotesRow::~NotesRow() = default;

// Key edges are w * i / 12 in whole pixels, so each key ends where the next begins and rounding
// leaves no gap. In a row 320 px wide, w is 308 and key 1 covers x from 31 up to, but not
// including, 57. The 6 px margins give -1.
int FxEditor::NotesRow::keyAt(int x) const
{
    const int w = getWidth() - 12;
    for (int i = 0; i < 12; ++i)
        if (x >= 6 + w * i / 12 && x < 6 + w * (i + 1) / 12)
            return i;
    return -1;
}

void FxEditor::NotesRow::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const int i = keyAt(e.x);
    // A key outside the scale does not answer clicks. Bit 0 of scaleMask is C and bit 11 is B.
    if (i < 0 || (scaleMask & (1u << i)) == 0)
        return;
    if (onToggle)
        onToggle(i);
}

void FxEditor::NotesRow::paint(juce::Graphics& g)
{
    const int w = getWidth() - 12;
    const auto& font = theme::mono(8.0f, true);
    for (int i = 0; i < 12; ++i) {
        // This is the same split as in keyAt(), so drawn and clicked keys agree. Each box starts 2
        // px into its key and is 4 px narrower, which leaves a gap between neighbours.
        const int x = w * i / 12;
        const int k = w * (i + 1) / 12 - x;
        const juce::Rectangle<int> box(x + 8, 3, std::max(0, k - 4), std::max(0, getHeight() - 6));
        const bool inScale = (scaleMask & (1u << i)) != 0;
        // offMask starts at -1, whose bits are all set and would read as every note off, so a
        // negative mask counts as no note off.
        const bool off = offMask >= 0 && (offMask & (1 << i)) != 0;
        if (!inScale) {
            g.setColour(theme::dim2.withAlpha(static_cast<juce::uint8>(0x73)));
        } else if (off) {
            g.setColour(theme::dim2);
            g.drawRect(box, 1);
        } else {
            g.setColour(colour);
            g.fillRect(box);
            g.setColour(theme::onAccent);
        }
        theme::drawTextLine(g, font, kSharpNames[i], box, juce::Justification::centred);
    }
}

// ---- FxEditor ----

FxEditor::FxEditor(jorv::Engine& e, int ch, int pos, juce::Colour c, juce::String t)
    : engine(e)
    , channel(ch)
    , position(pos)
    , colour(c)
    , title(std::move(t))
    , face(c)
    , notesRow(std::make_unique<NotesRow>())
    , removePill("REMOVE", theme::red)
{
    addAndMakeVisible(face);
    // The row is added hidden; rebuild() shows it for TUNE alone.
    addChildComponent(*notesRow);
    notesRow->onToggle = [this](int pitchClass) {
        auto* s = slot();
        if (s == nullptr)
            return;
        // Parameter 7 holds the switched-off notes as a whole number from 0 to 4095, one bit per
        // pitch class, which a float stores exactly. Toggling C# (bit 1) in an empty mask gives 2,
        // and toggling it again gives 0.
        auto& value = s->params[7];
        int mask = std::clamp(static_cast<int>(std::lround(value.get())), 0, 4095);
        mask ^= 1 << pitchClass;
        value.set(static_cast<float>(mask));
        // The row shows the new mask at once instead of at the next poll.
        notesRow->offMask = mask;
        notesRow->repaint();
    };
    removePill.style = 2;
    removePill.onClick = [this] {
        if (auto* r = rack())
            r->setKind(position, jorv::fx::Effect::empty);
        close();
    };
    addAndMakeVisible(removePill);
    // Without keyboard focus, keyPressed() would not receive Escape.
    setWantsKeyboardFocus(true);
    rebuild();
    startTimer(41);
}

FxEditor::~FxEditor()
{
    stopTimer();
}

jorv::fx::Rack* FxEditor::rack() const
{
    // The result is null when the channel has no state, and slot() passes that on as null.
    auto* state = mixer::channelState(engine, channel);
    return state != nullptr ? &state->rack : nullptr;
}

jorv::fx::Slot* FxEditor::slot() const
{
    auto* r = rack();
    return r != nullptr ? r->at(position) : nullptr;
}

void FxEditor::close()
{
    // Callers do this as their last step and touch no member afterwards, since what happens to the
    // editor in onClose is up to its owner.
    if (onClose)
        onClose();
}

// Adds the meter strip, 70 px per started row of four controls, the note row with its caption, and
// 62 px for header, margins and REMOVE. COMP gives 23 + 140 + 0 + 62 = 225, and TUNE's seven
// controls give 65 + 140 + 44 + 62 = 311. The cap on the count must match the one in rebuild(), or
// the rows no longer fit the height.
int FxEditor::heightFor(jorv::fx::Effect kind)
{
    const auto infos = jorv::fx::paramsFor(kind);
    int r = static_cast<int>(std::min<std::size_t>(infos.size(), 8));
    const bool tune = kind == jorv::fx::Effect::tune;
    if (tune && r > 6)
        r = 7;
    const int m = kind == jorv::fx::Effect::comp ? 23 : tune ? 65 : 0;
    const int t = tune ? 44 : 0;
    return m + 70 * ((r + 3) / 4) + t + 62;
}

juce::String FxEditor::channelLabel(int ch)
{
    // Ids count from 0, so 0 reads "1" and 24 reads "E1". The 23 is tied to kPlayers being 24.
    return ch >= jorv::Engine::kPlayers ? "E" + juce::String(ch - 23) : juce::String(ch + 1);
}

// shownKind is set first because bindControls(), heightFor() and resized() are all fed from it. A
// missing slot is treated as an empty one.
void FxEditor::rebuild()
{
    const auto* s = slot();
    shownKind = s != nullptr ? s->kind.get() : jorv::fx::Effect::empty;
    const auto infos = jorv::fx::paramsFor(shownKind);
    std::size_t r = std::min<std::size_t>(infos.size(), 8);
    const bool tune = shownKind == jorv::fx::Effect::tune;
    // TUNE is cut to parameters 0 to 6, because parameter 7 is the note mask and is edited through
    // the note row.
    if (tune && r > 6)
        r = 7;
    std::vector<FxFace::Param> params;
    for (std::size_t i = 0; i < r; ++i) {
        const auto& info = infos[i];
        params.push_back({juce::String(info.name), info.lo, info.hi, info.def,
            juce::String(info.unit != nullptr ? info.unit : ""), info.step});
    }
    face.setParams(params,
        shownKind == jorv::fx::Effect::comp ? FxFace::gainReduction
            : tune                          ? FxFace::tuner
                                            : FxFace::none);
    // This has to follow setParams(), which replaces the controls that the handlers are set on.
    bindControls();
    notesRow->setVisible(tune);
    setSize(kWidth, heightFor(shownKind));
    // setSize() triggers a layout only when the size changes, and two kinds can share a height, so
    // resized() is called as well.
    resized();
    repaint();
}

// Gives each control the slot's value, or the default when there is no slot. The handlers look the
// slot up again on each use instead of keeping a pointer to it. They capture the index and, where
// they need the range, a copy of p, since p itself refers into face.params.
void FxEditor::bindControls()
{
    const auto infos = jorv::fx::paramsFor(shownKind);
    auto* s = slot();
    for (std::size_t i = 0; i < face.controls.size(); ++i) {
        const auto& p = face.params[i];
        const float value = s != nullptr ? s->params[i].get() : p.defaultValue;
        auto* c = face.controls[i].get();
        if (auto* knob = dynamic_cast<Knob*>(c)) {
            knob->value = std::clamp(value, p.minimum, p.maximum);
            knob->onChange = [this, i](float v) {
                if (auto* sl = slot())
                    sl->params[i].set(v);
            };
        } else if (auto* select = dynamic_cast<SelectField*>(c)) {
            // Choice k stands for minimum + k * step, which is what the handler below writes back,
            // so the words must come in step order.
            select->items = fxui::stepWords(infos[i]);
            select->index = choiceOf(p, value);
            select->onChange = [this, i, p](int choice) {
                if (auto* sl = slot())
                    sl->params[i].set(static_cast<float>(choice) * p.step + p.minimum);
            };
        } else if (auto* pill = dynamic_cast<Pill*>(c)) {
            // A pill is on only at the maximum; a lower value shows as off, and a click writes one
            // end of the range or the other.
            pill->on = value >= p.maximum;
            pill->onClick = [this, i, p, pill] {
                pill->on = !pill->on;
                pill->repaint();
                if (auto* sl = slot())
                    sl->params[i].set(pill->on ? p.maximum : p.minimum);
            };
        }
    }
}

void FxEditor::timerCallback()
{
    auto* s = slot();
    const auto kind = s != nullptr ? s->kind.get() : jorv::fx::Effect::empty;
    // A missing slot and an emptied one end the same way. Past this check s is not null, and
    // neither is the rack, since slot() goes through rack().
    if (kind == jorv::fx::Effect::empty) {
        close();
        return;
    }
    // This must come before the loop below, which would otherwise pair the old kind's controls
    // with the new kind's values.
    if (kind != shownKind)
        rebuild();
    for (std::size_t i = 0; i < face.controls.size(); ++i) {
        const auto& p = face.params[i];
        const float value = s->params[i].get();
        auto* c = face.controls[i].get();
        if (auto* knob = dynamic_cast<Knob*>(c)) {
            const float v = std::clamp(value, p.minimum, p.maximum);
            // A knob held by the mouse is left alone, so that the poll does not pull it away from
            // the user. The comparison saves a repaint on ticks where nothing moved.
            if (!knob->isMouseButtonDown() && knob->value != v) {
                knob->value = v;
                knob->repaint();
            }
        } else if (auto* select = dynamic_cast<SelectField*>(c)) {
            const int choice = choiceOf(p, value);
            if (select->index != choice) {
                select->index = choice;
                select->repaint();
            }
        }
    }
    auto* r = rack();
    // The slot has one meter value whose meaning depends on the kind: gain reduction in dB for
    // COMP, cents off the note for TUNE.
    const float v = r->meter[static_cast<std::size_t>(position)].get();
    if (kind == jorv::fx::Effect::comp) {
        const float reduction = std::min(v, 0.0f);
        if (face.reductionDb != reduction) {
            face.reductionDb = reduction;
            face.repaint();
        }
    }
    if (kind == jorv::fx::Effect::tune) {
        // TUNE's parameters are read by fixed index: 0 is the key, 1 the scale, 7 the note mask.
        // Rounding and clamping keep the cast to Scale within 0 to 12.
        const int key = std::clamp(static_cast<int>(std::lround(s->params[0].get())), 0, 11);
        const int scale = std::clamp(static_cast<int>(std::lround(s->params[1].get())), 0, 12);
        const auto mask = jorv::tune::scaleMask(key, static_cast<jorv::tune::Scale>(scale));
        const int off = std::clamp(static_cast<int>(std::lround(s->params[7].get())), 0, 4095);
        const auto rowColour = theme::reshade(colour);
        if (notesRow->scaleMask != mask || notesRow->offMask != off || notesRow->colour != rowColour) {
            notesRow->scaleMask = mask;
            notesRow->offMask = off;
            notesRow->colour = rowColour;
            notesRow->repaint();
        }
        const int frames = r->tuneLatency.get();
        if (frames != latency) {
            latency = frames;
            repaint();
        }
        const int n = r->note[static_cast<std::size_t>(position)].get();
        auto& m = face.tuneMeter;
        if (n >= 0) {
            // Notes are numbered as in MIDI, with 60 as C4: for 69, 69 % 12 is 9, which is A, and
            // 69 / 12 - 1 is 4, so the label is A4. A negative n means that no note is heard.
            const juce::String label = juce::String(kSharpNames[n % 12]) + juce::String(n / 12 - 1);
            if (m.idle || m.note != label || m.target != label || m.cents != v) {
                m.note = label;
                m.target = label;
                m.cents = v;
                m.idle = false;
                m.repaint();
            }
        } else if (!m.idle) {
            m.idle = true;
            m.repaint();
        }
    }
    // The chip is repainted on each tick so that a bypass changed elsewhere shows. These 40 px are
    // also the chip's click area in mouseUp().
    repaint(getWidth() - 62, 0, 40, std::min(kHeader, getHeight()));
}

juce::String FxEditor::latencyCaption() const
{
    // Frames become milliseconds: 480 frames at 48000 Hz give 10. The floor of 1 on the rate
    // avoids a division by zero.
    if (latency > 0)
        return "+" + roundedText(latency * 1000.0 / std::max(1.0, engine.sampleRate), 1) + " ms LATENCY";
    return juce::String(juce::CharPointer_UTF8("NOTES \xc2\xb7 TUNES TO THE LIT KEYS"));
}

void FxEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int inner = w - 2;
    const bool tune = shownKind == jorv::fx::Effect::tune;
    // Positions count from the bottom. At TUNE's height of 311 the face runs from y 23 to 240, the
    // note row from 240 to 270 and paint()'s caption from there to 284, with REMOVE starting at
    // 287.
    removePill.setBounds(w - 67, h - 24, 62, 20);
    if (tune)
        notesRow->setBounds(1, h - 71, inner, 30);
    face.setBounds(1, kHeader + 1, inner, std::max(0, h - 50 - (tune ? 44 : 0)));
}

void FxEditor::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Colour c = theme::reshade(colour);
    g.fillAll(theme::panel);
    const int hh = std::min(kHeader, h);
    g.setColour(theme::panel2);
    g.fillRect(0, 0, w, hh);
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    g.setColour(c);
    // The text area ends at w - 66, short of the chip at w - 58.
    theme::drawTextLine(g, theme::mono(9.0f, true),
        channelLabel(channel) + dot + title + dot + jorv::fx::nameOf(shownKind), {8, 0, w - 74, hh},
        juce::Justification::centredLeft);
    const auto* s = slot();
    const bool on = s != nullptr && !s->bypass.get();
    const juce::Rectangle<int> chip(w - 58, 4, 32, 14);
    if (on) {
        g.setColour(theme::green);
        g.fillRect(chip);
        g.setColour(theme::onAccent);
    } else {
        g.setColour(theme::dim2);
        g.drawRect(chip, 1);
        g.setColour(theme::dim);
    }
    theme::drawTextLine(g, theme::mono(9.0f, true), on ? "ON" : "OFF", chip, juce::Justification::centred);
    g.setColour(theme::borderStrong);
    g.fillRect(w - 22, 0, 1, 22);
    theme::crossIcon(g, {static_cast<float>(w) - 15.5f, 6.5f, 9.0f, 9.0f}, theme::dim);
    g.setColour(theme::borderStrong);
    g.fillRect(0, 22, w, 1);
    if (shownKind == jorv::fx::Effect::tune) {
        const auto row = notesRow->getBounds();
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::mono(8.0f, false), latencyCaption(),
            {row.getX() + 8, row.getBottom(), row.getWidth() - 8, 14}, juce::Justification::centredLeft);
    }
    g.setColour(c);
    // Children paint over their parent, so the border stays visible only because resized() keeps
    // them at least 1 px from the edges.
    g.drawRect(getLocalBounds(), 1);
}

void FxEditor::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() || e.y >= kHeader)
        return;
    const int w = getWidth();
    // The two click areas are wider than the chip and the cross they belong to, and they meet
    // between w - 23 and w - 22 without a gap.
    if (e.x >= w - 62 && e.x <= w - 23) {
        if (auto* s = slot())
            s->bypass.set(!s->bypass.get());
        repaint();
    } else if (e.x >= w - 22 && e.x <= w - 1) {
        close();
    }
}

bool FxEditor::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !key.getModifiers().isAnyModifierKeyDown()) {
        close();
        return true;
    }
    // Returning false lets JUCE offer the key to the parent components.
    return false;
}

} // namespace jorv::ui
