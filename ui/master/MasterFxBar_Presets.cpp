// The master effects bar's presets and glides, the DELAY switch column, flattening a return's
// EQ, and which of the return EQ panels and MORE panels is open.
#include "ui/master/MasterFxBar.h"

#include "app/widgets/ApproxEqual.h"
#include "ui/master/FxRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Applies presets to the two returns and animates the controls towards them, keeps the preset, EQ
// and MORE pills lit to match, and lets one panel be open at a time. A preset or a flatten writes
// the engine state at once; the glide then moves only what the knobs and EQ panels show, from
// their present values to the new state, stepped by the poll. So the state has to be written
// before a glide starts. A manual edit ends the glide and unlights the preset.
dsp::ColourEqControls& coloursOf(MasterState& s, int bus)
{
    return bus == 0 ? s.delayColour : s.reverbColour;
}

void setLit(Pill& pill, bool lit)
{
    if (pill.on != lit) {
        pill.on = lit;
        pill.repaint();
    }
}

} // namespace

void MasterFxBar::addPresets(Device& device, int bus)
{
    for (int i = 0; i < 3; ++i) {
        const char* name = bus == delayBus ? kDelayPresets[i].name : kReverbPresets[i].name;
        Switch sw;
        sw.pill = std::make_unique<Pill>(name, device.colour);
        sw.pill->style = 1;
        sw.pill->neonSize = 8.0f;
        sw.pill->onClick = [this, bus, i] { pressPreset(bus, i); };
        // The key doubles as the MIDI-map id, which saved bindings refer to, so renaming a preset
        // changes its id. With the prefix "m.delay.", ECHO becomes "m.delay.echo".
        sw.key = device.prefix + juce::String(name).toLowerCase().toStdString();
        sw.press = true;
        addAndMakeVisible(*sw.pill);
        device.presets.push_back(std::move(sw));
    }
    device.eqPill = std::make_unique<Pill>("EQ", device.colour);
    device.eqPill->style = 1;
    device.eqPill->neonSize = 8.0f;
    // Pressing the pill of the open EQ closes it; pressing the other return's pill switches
    // straight over.
    device.eqPill->onClick = [this, bus] { setEqOpen(eqOpen == bus ? -1 : bus); };
    addAndMakeVisible(*device.eqPill);
}

void MasterFxBar::pressPreset(int bus, int index)
{
    if (index < 0 || index > 2 || bus < 0 || bus > 1)
        return;
    if (bus == reverbBus) {
        applyReverbPreset(state, index);
        presetIndex[1] = index;
        startGlide(bus);
    } else {
        applyDelayPreset(state, index);
        presetIndex[0] = index;
        refreshFeel(); // the preset may change sync, feel and ping-pong
        startGlide(bus);
    }
    auto& device = deviceOf(bus);
    for (std::size_t i = 0; i < device.presets.size(); ++i)
        setLit(*device.presets[i].pill, static_cast<int>(i) == presetIndex[static_cast<std::size_t>(bus)]);
    refreshEqCell(bus);
}

// Builds a channel for each knob or EQ value whose display differs from the state, including knobs
// on the MORE panel. Old channels are dropped first, so a press in mid-glide carries on from where
// the controls stand: a knob caught at 0.4 on its way to 0.6 starts the next glide at 0.4. When
// nothing differs, no glide becomes active.
void MasterFxBar::startGlide(int bus)
{
    if (bus < 0 || bus > 1)
        return;
    Glide& glide = glides[static_cast<std::size_t>(bus)];
    glide.channels.clear();
    for (auto& k : deviceOf(bus).knobs) {
        Knob* knob = k.knob.get();
        // The target is held to the knob's range because the setter clamps as well; a target
        // outside it could never be reached.
        const float to = std::clamp(k.read(), knob->minimum, knob->maximum);
        const float from = knob->value;
        if (approximatelyEqual(to, from))
            continue;
        GlideChannel channel;
        // Writes the shown value directly without running an edit callback, so the frames in
        // between do not go back into the state. The channel keeps a plain pointer to the knob,
        // which therefore has to outlive it.
        channel.set = [knob](float v) {
            v = std::clamp(v, knob->minimum, knob->maximum);
            if (knob->value != v) {
                knob->value = v;
                knob->repaint();
            }
        };
        channel.from = from;
        channel.to = to;
        glide.channels.push_back(std::move(channel));
    }
    ColourEq& eq = eqPanels[static_cast<std::size_t>(bus)]->eq;
    dsp::ColourEqControls& controls = coloursOf(state, bus);
    // HP, LO, LO GAIN, HI, HI GAIN, LP.
    for (const auto value : {ColourEq::hpHz, ColourEq::loHz, ColourEq::loDb, ColourEq::hiHz, ColourEq::hiDb,
             ColourEq::lpHz}) {
        const float from = eq.valueOf(value);
        const float to = controlOf(controls, value).get();
        if (approximatelyEqual(from, to))
            continue;
        GlideChannel channel;
        channel.set = [&eq, value](float v) { eq.setValue(value, v, false); };
        channel.from = from;
        channel.to = to;
        channel.logarithmic = logarithmicValue(value);
        glide.channels.push_back(std::move(channel));
    }
    glide.active = !glide.channels.empty();
    glide.start = clock();
}

void MasterFxBar::stepGlide(int bus, double nowMs)
{
    if (bus < 0 || bus > 1)
        return;
    Glide& glide = glides[static_cast<std::size_t>(bus)];
    if (!glide.active)
        return;
    // The fraction of kGlideMs that has passed: 0.5 at half time, 0 if the clock reads earlier
    // than the start, and 1 however late the poll comes.
    const double t = std::clamp((nowMs - glide.start) / kGlideMs, 0.0, 1.0);
    if (t < 1.0) {
        const float e = fx::glideEase(t);
        for (auto& c : glide.channels)
            c.set(fx::glideValue(c.from, c.to, e, c.logarithmic));
        return;
    }
    // The last step sets the targets themselves, so no rounding from the easing remains.
    for (auto& c : glide.channels)
        c.set(c.to);
    glide.active = false;
}

// Ends a glide early by jumping the knobs and EQ to the engine's values. Without this, the
// controls would stay at an in-between position that does not match the state.
void MasterFxBar::stopGlide(int bus)
{
    if (bus < 0 || bus > 1)
        return;
    Glide& glide = glides[static_cast<std::size_t>(bus)];
    if (!glide.active)
        return;
    glide.active = false;
    showKnobs(deviceOf(bus));
    eqPanels[static_cast<std::size_t>(bus)]->syncFromEngine();
}

// A knob turned, an EQ value changed or a DELAY switch pressed on this return.
void MasterFxBar::manualEdit(int bus)
{
    if (bus < 0 || bus > 1)
        return;
    // Comes before the early return because a glide can run with no preset lit, as after
    // flatten(), and it would otherwise draw over the user's edit.
    stopGlide(bus);
    auto& index = presetIndex[static_cast<std::size_t>(bus)];
    if (index < 0)
        return;
    index = -1;
    for (auto& p : deviceOf(bus).presets)
        setLit(*p.pill, false);
}

// Opens both filters fully and zeroes the bell gains but keeps the bell frequencies. manualEdit()
// must come before startGlide(), since it would stop the new glide.
void MasterFxBar::flatten(int bus)
{
    if (bus < 0 || bus > 1)
        return;
    dsp::ColourEqControls& c = coloursOf(state, bus);
    c.hpHz.set(20.0f);
    c.lpHz.set(20000.0f);
    c.bell1Db.set(0.0f);
    c.bell2Db.set(0.0f);
    manualEdit(bus);
    startGlide(bus);
    refreshEqCell(bus);
}

void MasterFxBar::refreshFeel()
{
    // Relies on the order of the switches: sync, feel, ping-pong. With fewer than three there is
    // nothing to refresh.
    auto& device = deviceOf(delayBus);
    if (device.switches.size() < 3)
        return;
    const bool sync = state.delaySync.load(std::memory_order_relaxed);
    const int feel = state.delayFeel.load(std::memory_order_relaxed);
    setLit(*device.switches[0].pill, sync);
    Pill& feelPill = *device.switches[1].pill;
    const juce::String word = feel == 1 ? "TRIPLET" : feel == 2 ? "DOTTED" : "STRAIGHT";
    if (feelPill.word != word) {
        feelPill.word = word;
        feelPill.repaint();
    }
    setLit(feelPill, feel != 0);
    // The feel can only be pressed while sync is on, but its word and light keep showing the
    // stored feel when it is off.
    if (feelPill.pressable != sync) {
        feelPill.pressable = sync;
        feelPill.setMouseCursor(sync ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        feelPill.repaint();
    }
    setLit(*device.switches[2].pill, state.delayPingPong.load(std::memory_order_relaxed));
    if (!device.knobs.empty())
        device.knobs.front().knob->repaint(); // TIME's text follows sync and feel
}

void MasterFxBar::refreshEqCell(int bus)
{
    if (bus < 0 || bus > 1)
        return;
    auto& device = deviceOf(bus);
    if (device.eqPill == nullptr)
        return;
    const dsp::ColourEqParams t = coloursOf(state, bus).targets();
    // Tests for exactly the values flatten() writes, so a flattened EQ loses its dot. Moving only
    // a bell's frequency while its gain is 0 does not count as shaped. The dot marks a shaped EQ,
    // the light an open panel.
    const bool shaped = t.hpHz > 20.0f || t.lpHz < 20000.0f || t.bell1Db != 0.0f || t.bell2Db != 0.0f;
    Pill& pill = *device.eqPill;
    if (pill.dot != shaped) {
        pill.dot = shaped;
        pill.repaint();
    }
    setLit(pill, eqOpen == bus);
}

void MasterFxBar::setEqOpen(int bus)
{
    // Any number other than 0 or 1 means closed.
    const int wanted = bus == 0 || bus == 1 ? bus : -1;
    if (wanted == eqOpen)
        return;
    eqOpen = wanted;
    if (wanted >= 0) {
        if (moreOpen >= 0) {
            // Changed here instead of through setMoreOpen(), so that onPanelsChanged runs once,
            // after both panels are settled.
            moreOpen = -1;
            for (auto& d : devices)
                if (d->morePill != nullptr)
                    setLit(*d->morePill, false);
        }
        eqPanels[static_cast<std::size_t>(wanted)]->syncFromEngine();
    }
    refreshEqCell(0);
    refreshEqCell(1);
    if (onPanelsChanged)
        onPanelsChanged();
}

void MasterFxBar::closeEq()
{
    if (eqOpen == -1)
        return;
    eqOpen = -1;
    refreshEqCell(0);
    refreshEqCell(1);
    if (onPanelsChanged)
        onPanelsChanged();
}

// Takes a position in devices, not a bus number. A position out of range, or a device without a
// MORE panel, closes the open panel; if none is open, nothing happens and an open EQ stays open.
void MasterFxBar::setMoreOpen(int device)
{
    int wanted = -1;
    if (device >= 0 && device < static_cast<int>(devices.size())) {
        wanted = devices[static_cast<std::size_t>(device)]->morePanel != nullptr ? device : -1;
        if (wanted == moreOpen)
            return;
        // The EQ gives way only when a MORE panel really opens.
        if (wanted >= 0 && eqOpen >= 0) {
            eqOpen = -1;
            refreshEqCell(0);
            refreshEqCell(1);
        }
    } else if (moreOpen == -1) {
        return;
    }
    moreOpen = wanted;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i]->morePill != nullptr)
            setLit(*devices[i]->morePill, static_cast<int>(i) == moreOpen);
    if (onPanelsChanged)
        onPanelsChanged();
}

} // namespace jorv::ui
