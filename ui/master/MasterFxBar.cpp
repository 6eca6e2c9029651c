// The master effects bar's devices and controls: construction, the knobs over one parameter
// and the knobs of the table, the ON switches and the MORE cells.
#include "ui/master/MasterFxBar.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "jorv/state/engine/FaderLaw.h"
#include "ui/master/FxRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// The parameter a table row writes directly; null for the CLIP macro and the limiter's gain,
// which are written through their own rules.
Param<float>* paramOfRow(MasterState& s, int row)
{
    // Both users, rowValue and the onChange in addSpecKnob, dereference the result without a null
    // check, so each must branch on clipAmount and limitGain first. A new table row needs a case
    // here or a branch of its own in both.
    switch (row) {
    case jorv::master::scThreshold:
        return &s.scThresholdDb;
    case jorv::master::scRelease:
        return &s.scReleaseMs;
    case jorv::master::scRatio:
        return &s.scRatio;
    case jorv::master::scAttack:
        return &s.scAttackMs;
    case jorv::master::clipDrive:
        return &s.clipDriveDb;
    case jorv::master::clipCeiling:
        return &s.clipCeilingDb;
    case jorv::master::clipSoft:
        return &s.clipSoft;
    case jorv::master::compThreshold:
        return &s.compThresholdDb;
    case jorv::master::compMix:
        return &s.compMix;
    case jorv::master::compRatio:
        return &s.compRatio;
    case jorv::master::compAttack:
        return &s.compAttackMs;
    case jorv::master::compRelease:
        return &s.compReleaseMs;
    case jorv::master::compMakeup:
        return &s.compMakeupDb;
    case jorv::master::limitRelease:
        return &s.limitReleaseMs;
    case jorv::master::limitCeiling:
        return &s.limitCeilingDb;
    default:
        return nullptr;
    }
}

// What the table row shows of the master state, in the row's unit.
float rowValue(const MasterState& s, int row)
{
    // The macro is read back from the drive alone: 3 dB shows 0.5, and 6 dB or more shows 1.
    // Moving only the ceiling therefore leaves this knob where it is.
    if (row == jorv::master::clipAmount)
        return std::clamp(s.clipDriveDb.get() / 6.0f, 0.0f, 1.0f);
    // limitGain is stored as a linear factor, so 2.0 shows as about 6 dB. The floor keeps the
    // logarithm finite: a gain of 0 reads as -120 dB.
    if (row == jorv::master::limitGain)
        return 20.0f * std::log10(std::max(1e-6f, s.limitGain.get()));
    // The cast only lets the reader share paramOfRow with the writer; nothing is written through
    // it here.
    return paramOfRow(const_cast<MasterState&>(s), row)->get();
}

} // namespace

// ---- Construction ----

MasterFxBar::MasterFxBar(MasterState& s)
    : clock([] { return juce::Time::getMillisecondCounterHiRes(); })
    , state(s)
{
    // Measured from the longest of the three words the feel switch can show, rounded to a whole
    // pixel with 3 px to spare.
    feelWidth = static_cast<int>(std::lround(theme::textWidthF(theme::mono(8, true), "STRAIGHT") + 3.0f));

    auto& sc = add("SIDECHAIN", "m.sc.", theme::fxSidechain, noBus);
    addOn(sc, state.sidechainOn);
    // The loop depends on the row constants being consecutive. Their order in the table is also
    // the order of the knobs, here and in the three dynamics devices below.
    for (int row = jorv::master::scThreshold; row <= jorv::master::scAttack; ++row)
        addSpecKnob(sc, row);
    // The last field, the view, stays null here; the loop over all devices further down creates
    // it.
    sc.meters.push_back({"KEY", &state.scKeyHold, 0, 0.0f, {}, {}});
    sc.meters.push_back({"DUCK", &state.scGain, 1, 0.0f, {}, {}});

    auto& filter = add("FILTER", "m.filter.", theme::fxFilter, noBus);
    addKnob(filter, "cutoff", "CUTOFF", -1.0f, 1.0f, 0.0f, state.filterPos)->format = fx::cutoffText;
    addKnob(filter, "res", "RES", 0.0f, 1.0f, 0.5f, state.filterRes)->format = fx::pctText;

    auto& delay = add("DELAY", "m.delay.", theme::fxDelay, delayBus);
    addPresets(delay, delayBus);
    addSwitch(delay.switches, delay, "sync", "SYNC", false)->onClick = [this] {
        state.delaySync.store(!state.delaySync.load(std::memory_order_relaxed), std::memory_order_relaxed);
        refreshFeel();
        manualEdit(delayBus);
    };
    // A stored feel other than 1 or 2 is shown as STRAIGHT.
    const int feel = state.delayFeel.load(std::memory_order_relaxed);
    addSwitch(delay.switches, delay, "feel", feel == 1 ? "TRIPLET" : feel == 2 ? "DOTTED" : "STRAIGHT", true)->onClick
        = [this] {
              // Feel has no effect without sync, so the click is dropped before manualEdit and a
              // running glide or a lit preset stays as it is.
              if (!state.delaySync.load(std::memory_order_relaxed))
                  return;
              const int f = state.delayFeel.load(std::memory_order_relaxed);
              // Steps 0, 1, 2 and back to 0. The clamp comes first so that a stray value still
              // lands in range: 7 becomes 2 and then 0, -3 becomes 0 and then 1.
              state.delayFeel.store((std::clamp(f, 0, 2) + 1) % 3, std::memory_order_relaxed);
              refreshFeel();
              manualEdit(delayBus);
          };
    addSwitch(delay.switches, delay, "ping", "PING", false)->onClick = [this] {
        state.delayPingPong.store(!state.delayPingPong.load(std::memory_order_relaxed), std::memory_order_relaxed);
        refreshFeel();
        manualEdit(delayBus);
    };
    syncers.push_back([this] { refreshFeel(); });
    // Places the switch column after knob 0, which is TIME because it is the first knob added
    // below.
    delay.switchAfter = 0;
    // The text depends on sync and feel as well as on v, and both are read at each call, so it can
    // change while the knob stands still.
    addKnob(delay, "time", "TIME", 0.0f, 1.0f, 0.5f, state.delayTimeNorm)->format = [this](float v) {
        return fx::delayTimeText(
            v, state.delaySync.load(std::memory_order_relaxed), state.delayFeel.load(std::memory_order_relaxed));
    };
    addKnob(delay, "fdbk", "FDBK", 0.0f, 0.95f, 0.35f, state.delayFeedback)->format = fx::pctText;
    addKnob(delay, "drive", "DRIVE", 0.0f, 1.0f, 0.0f, state.delayDrive)->format = fx::driveText;
    addKnob(delay, "wow", "WOW", 0.0f, 1.0f, 0.0f, state.delayWow)->format = fx::pctText;
    addKnob(delay, "rtn", "RTN", 0.0f, 1.5f, 1.0f, state.delayReturn)->format = fx::returnText;

    auto& reverb = add("REVERB", "m.reverb.", theme::fxReverb, reverbBus);
    addPresets(reverb, reverbBus);
    addKnob(reverb, "pre", "PRE", 0.0f, 250.0f, 0.0f, state.reverbPreDelayMs)->format = fx::msText;
    addKnob(reverb, "size", "SIZE", 0.0f, 1.0f, 0.5f, state.reverbSize)->format = fx::pctText;
    addKnob(reverb, "decay", "DECAY", 0.0f, 1.0f, 0.4f, state.reverbDecay)->format = fx::decayText;
    addKnob(reverb, "damp", "DAMP", 0.0f, 0.877f, 0.3f, state.reverbDamp)->format = fx::dampText;
    addKnob(reverb, "width", "WIDTH", 0.0f, 1.0f, 1.0f, state.reverbWidth)->format = fx::pctText;
    addKnob(reverb, "mix", "MIX", 0.0f, 1.5f, 1.0f, state.reverbReturn)->format = fx::returnText;

    auto& clip = add("CLIPPER", "m.clip.", theme::fxClipper, noBus);
    addOn(clip, state.clipOn);
    for (int row = jorv::master::clipAmount; row <= jorv::master::clipSoft; ++row)
        addSpecKnob(clip, row);
    clip.meters.push_back({"GR", &state.clipReductionDb, 2, 0.0f, {}, {}});

    auto& comp = add("COMPRESSOR", "m.comp.", theme::fxComp, noBus);
    addOn(comp, state.compOn);
    for (int row = jorv::master::compThreshold; row <= jorv::master::compMakeup; ++row)
        addSpecKnob(comp, row);
    comp.meters.push_back({"GR", &state.compReductionDb, 2, 0.0f, {}, {}});

    auto& limit = add("LIMITER", "m.limit.", theme::fxLimiter, noBus);
    addOn(limit, state.limitOn);
    for (int row = jorv::master::limitGain; row <= jorv::master::limitCeiling; ++row)
        addSpecKnob(limit, row);
    limit.meters.push_back({"GR", &state.limitReductionDb, 2, 0.0f, {}, {}});

    // Runs once all devices have their knobs and meters, since makeExtras picks from the finished
    // knob list. The meter views start hidden.
    for (auto& d : devices) {
        makeExtras(*d);
        for (auto& m : d->meters) {
            m.view = std::make_unique<MeterBar>(m.source, m.kind, d->colour);
            addChildComponent(*m.view);
        }
    }

    // The array index is the Bus value: 0 for delay, 1 for reverb. The panels are not added as
    // children here, because the main window hosts them.
    eqPanels[0] = std::make_unique<MasterEqPanel>("DELAY", theme::fxDelay, state.delayColour);
    eqPanels[1] = std::make_unique<MasterEqPanel>("REVERB", theme::fxReverb, state.reverbColour);
    for (int bus = 0; bus < 2; ++bus) {
        auto& panel = *eqPanels[static_cast<std::size_t>(bus)];
        // The panel has already written the EQ control by itself; what remains for the bar is to
        // treat it as a manual edit of that return and refresh its EQ cell.
        panel.onChange = [this, bus] {
            manualEdit(bus);
            refreshEqCell(bus);
        };
        panel.onFlat = [this, bus] { flatten(bus); };
        panel.onClose = [this] { closeEq(); };
    }

    volume = std::make_unique<Fader>(theme::text);
    // The fader works in its own position scale, so volumes pass through faderOfVolume on the way
    // in and volumeOfFader on the way out. The two must stay inverses, or the fader would jump
    // when it is read back.
    volume->value = faderOfVolume(state.masterVolume.get());
    volume->onChange = [this](float v) { state.masterVolume.set(volumeOfFader(v)); };
    addAndMakeVisible(*volume);

    recordButton = std::make_unique<RecordButton>();
    // The callback is tested at click time, so the owner can set onRecord after construction.
    recordButton->onClick = [this] {
        if (onRecord)
            onRecord();
    };
    addChildComponent(*recordButton);

    formatPill = std::make_unique<Pill>("WAV", theme::text);
    formatPill->style = 2;
    formatPill->neonSize = 8.0f;
    formatPill->onClick = [this] {
        // MP3 always goes back to WAV, but WAV goes to MP3 only when it is available. Otherwise
        // the choice stays WAV, and onFormat is still called, with false.
        formatMp3 = formatMp3 ? false : mp3Available;
        const juce::String word = formatMp3 ? "MP3" : "WAV";
        if (formatPill->word != word) {
            formatPill->word = word;
            formatPill->repaint();
        }
        if (onFormat)
            onFormat(formatMp3);
    };
    addChildComponent(*formatPill);

    // Comes last because the devices, panels, volume fader and recorder controls must exist before
    // they are brought in line with the state.
    syncControls();
}

MasterFxBar::~MasterFxBar()
{
    // The MORE panels may still hold the extra knobs as children; they go first.
    for (auto& d : devices)
        if (d->morePanel != nullptr)
            d->morePanel->setKnobs({});
}

// The returned reference stays valid while more devices are added: the vector holds pointers, so
// its growth moves those and not the Device objects.
MasterFxBar::Device& MasterFxBar::add(const juce::String& name, const char* prefix, juce::Colour colour, int bus)
{
    auto d = std::make_unique<Device>();
    d->name = name;
    d->prefix = prefix;
    d->colour = colour;
    d->bus = bus;
    d->switchAfter = -1;
    d->switchColumn.vertical = true;
    devices.push_back(std::move(d));
    return *devices.back();
}

// The updater holds a raw pointer to the pill and a reference to the flag, and copies of it live
// in syncers and in the click handler. Pill and state must therefore outlive every call of the
// syncers.
Pill* MasterFxBar::addOn(Device& device, AtomicParam<bool>& on)
{
    device.onPill = std::make_unique<Pill>("OFF", device.colour);
    Pill* pill = device.onPill.get();
    pill->style = 1;
    pill->neonSize = 8.0f;
    device.onKey = device.prefix + "on";
    const auto show = [pill, &on] {
        const bool lit = on.get();
        const juce::String word = lit ? "ON" : "OFF";
        if (pill->on != lit || pill->word != word) {
            pill->on = lit;
            pill->word = word;
            pill->repaint();
        }
    };
    // The pill is built with the word OFF, so this first call corrects it when the flag is already
    // set.
    show();
    syncers.push_back(show);
    pill->onClick = [show, &on] {
        on.set(!on.get());
        show();
    };
    addAndMakeVisible(*pill);
    return pill;
}

// The returned Pill pointer survives later additions because the pill lives on the heap. A pointer
// to the Switch itself would not, since the vector may move its elements.
Pill* MasterFxBar::addSwitch(
    std::vector<Switch>& into, Device& device, const char* id, const juce::String& text, bool press)
{
    Switch sw;
    sw.pill = std::make_unique<Pill>(text, device.colour);
    sw.pill->style = 2;
    sw.pill->neonSize = 8.0f;
    sw.key = device.prefix + id;
    sw.press = press;
    addAndMakeVisible(*sw.pill);
    into.push_back(std::move(sw));
    return into.back().pill.get();
}

// For parameters whose own unit is the knob's unit: p is read and set without conversion. The map
// key joins prefix and id, so "m.delay." and "time" give "m.delay.time".
Knob* MasterFxBar::addKnob(
    Device& device, const char* id, const char* label, float min, float max, float def, Param<float>& p)
{
    KnobBind bind;
    bind.knob = std::make_unique<Knob>(label, min, max, def, device.colour);
    Knob* knob = bind.knob.get();
    knob->labelColour = theme::dim2;
    knob->labelBelow = 1;
    knob->quick = true;
    bind.key = device.prefix + id;
    bind.label = label;
    bind.read = [&p] { return p.get(); };
    const int bus = device.bus;
    // Only the delay and reverb have a bus of 0 or above. FILTER passes noBus, -1, and so skips
    // the preset and glide handling.
    knob->onChange = [this, &p, bus](float v) {
        p.set(v);
        if (bus >= 0)
            manualEdit(bus);
    };
    addAndMakeVisible(*knob);
    device.knobs.push_back(std::move(bind));
    return knob;
}

// Unlike addKnob, the knob turns over a position from 0 to 1. The KnobSpec row converts it:
// knobPosition from value to position, knobValue back, and knobText for the display.
Knob* MasterFxBar::addSpecKnob(Device& device, int row)
{
    const jorv::master::KnobSpec& spec = jorv::master::kKnobs[row];
    KnobBind bind;
    const float def = jorv::master::knobPosition(spec, spec.def);
    bind.knob = std::make_unique<Knob>(spec.label, 0.0f, 1.0f, def, device.colour);
    Knob* knob = bind.knob.get();
    knob->labelColour = theme::dim2;
    knob->labelBelow = 1;
    knob->quick = true;
    knob->format = [&spec](float p) { return jorv::master::knobText(spec, p); };
    bind.key = device.prefix + spec.id;
    bind.label = spec.label;
    bind.more = spec.more;
    bind.spec = true;
    // Returns a position, not the parameter's value, so syncFace can compare it directly with
    // knob.value.
    bind.read = [this, row] { return jorv::master::knobPosition(jorv::master::kKnobs[row], rowValue(state, row)); };
    knob->onChange = [this, row](float p) {
        const float x = jorv::master::knobValue(jorv::master::kKnobs[row], p);
        if (row == jorv::master::clipAmount) {
            // A macro: drives the clipper and lowers its ceiling together, and switches it.
            const float u = std::clamp(x, 0.0f, 1.0f);
            // At 0.5 the drive becomes 3 dB, the ceiling -3 dB and the clipper turns on. At 0 both
            // return to 0 dB and it turns off.
            state.clipDriveDb.set(6.0f * u);
            state.clipCeilingDb.set(-6.0f * u);
            state.clipOn.set(x > 0.0f);
        } else if (row == jorv::master::limitGain) {
            // Decibels to a linear factor, the inverse of rowValue: 0 dB stores 1.0 and 6 dB about
            // 2.0.
            state.limitGain.set(std::pow(10.0f, x / 20.0f));
        } else {
            // Never null here, as the two rows without a parameter were handled above.
            paramOfRow(state, row)->set(x);
            // The threshold also works the switch: -12 dB turns the compressor on, 0 dB turns it
            // off.
            if (row == jorv::master::compThreshold)
                state.compOn.set(x < 0.0f);
        }
        // One row can move others, so all table knobs are read again: the clip macro changes the
        // drive and ceiling knobs, and the drive knob changes the macro.
        syncFace();
    };
    addAndMakeVisible(*knob);
    device.knobs.push_back(std::move(bind));
    return knob;
}

// Must run after the device's knobs are added. A device with no knob marked more gets neither pill
// nor panel, which is why other code tests morePill and morePanel for null.
void MasterFxBar::makeExtras(Device& device)
{
    std::vector<Knob*> extra;
    for (auto& k : device.knobs)
        if (k.more)
            extra.push_back(k.knob.get());
    if (extra.empty())
        return;
    device.morePill = std::make_unique<Pill>("", device.colour);
    device.morePill->style = 1;
    device.morePill->glyph = 4; // the drop-down chevron
    Device* d = &device;
    device.morePill->onClick = [this, d] {
        int index = -1;
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].get() == d)
                index = static_cast<int>(i);
        // Pressing the pill of the device that is already open passes -1, which closes it.
        setMoreOpen(index == moreOpen ? -1 : index);
    };
    addAndMakeVisible(*device.morePill);
    device.morePanel = std::make_unique<FxMorePanel>(device.name, device.colour);
    // Does nothing when no MORE panel is open. Otherwise the index and the pills are reset before
    // onPanelsChanged, so the listener already sees the closed state.
    device.morePanel->onClose = [this] {
        if (moreOpen == -1)
            return;
        moreOpen = -1;
        for (auto& dev : devices)
            if (dev->morePill != nullptr && dev->morePill->on) {
                dev->morePill->on = false;
                dev->morePill->repaint();
            }
        if (onPanelsChanged)
            onPanelsChanged();
    };
    // addSpecKnob made these knobs children of the bar. The panel becomes their parent now, while
    // the device's KnobBind entries go on owning them.
    for (Knob* k : extra)
        removeChildComponent(k);
    device.morePanel->setKnobs(extra);
}

// Sets knob.value directly instead of going through onChange, so showing a value never writes the
// state or calls back into this method. Unchanged knobs are not repainted.
void MasterFxBar::syncFace()
{
    for (auto& d : devices)
        for (auto& k : d->knobs)
            if (k.spec) {
                Knob& knob = *k.knob;
                const float v = std::clamp(k.read(), knob.minimum, knob.maximum);
                if (knob.value != v) {
                    knob.value = v;
                    knob.repaint();
                }
            }
}

// Shows each knob of the device at its parameter's value.
void MasterFxBar::showKnobs(Device& device)
{
    // Covers all knobs of the one device, whichever way they were built, where syncFace covers
    // just the table knobs of all devices. It does not trigger onChange either.
    for (auto& k : device.knobs) {
        Knob& knob = *k.knob;
        const float v = std::clamp(k.read(), knob.minimum, knob.maximum);
        if (knob.value != v) {
            knob.value = v;
            knob.repaint();
        }
    }
}

// An unknown bus yields the first device, SIDECHAIN, with no sign of the miss, and the list must
// not be empty.
MasterFxBar::Device& MasterFxBar::deviceOf(int bus)
{
    for (auto& d : devices)
        if (d->bus == bus)
            return *d;
    return *devices.front();
}

// Finds knobs shown in a MORE panel too, since they stay in their device's list.
Knob* MasterFxBar::knobFor(const std::string& key) const
{
    for (const auto& d : devices)
        for (const auto& k : d->knobs)
            if (k.key == key)
                return k.knob.get();
    return nullptr;
}

// ---- The MORE panel ----

FxMorePanel::FxMorePanel(juce::String deviceName, juce::Colour deviceColour)
    : name(std::move(deviceName))
    , colour(deviceColour)
    , closeButton({}, 9.0f, theme::dim)
{
    styleCloseButton(closeButton, "Close (Esc)");
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(closeButton);
    header.edgeBottom = true;
}

FxMorePanel::~FxMorePanel() = default;

juce::String FxMorePanel::title() const
{
    // The dot is two UTF-8 bytes, so the text has to pass through CharPointer_UTF8; a plain char
    // literal given to juce::String is expected to be ASCII.
    return name + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 MORE"));
}

void FxMorePanel::setKnobs(std::vector<Knob*> shown)
{
    // A knob that has since moved to another parent is left alone. Passing an empty list just
    // detaches the present knobs, as the bar's destructor does.
    for (Knob* k : knobs)
        if (k != nullptr && k->getParentComponent() == this)
            removeChildComponent(k);
    knobs = std::move(shown);
    for (Knob* k : knobs)
        if (k != nullptr)
            addAndMakeVisible(*k);
    // Called by hand because a new set of knobs does not change the panel's size, so no resize
    // would follow.
    resized();
}

void FxMorePanel::resized()
{
    // The row is rebuilt on each layout, and without the clear its cells would pile up. The first
    // cell has no component because paintPopupPanel draws the title there.
    header.clear();
    header.add(nullptr, 0, true);
    header.add(&closeButton, 17, false);
    header.layout({0, 0, getWidth(), 19});
    // Null entries are counted as well, so places[i] always belongs to knobs[i].
    const auto places = fx::moreKnobPlaces(getWidth(), getHeight(), static_cast<int>(knobs.size()), cellWidth);
    for (std::size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobs[i]->setBounds(places[i]);
}

void FxMorePanel::paint(juce::Graphics& g)
{
    paintPopupPanel(g, header, title(), colour);
}

void FxMorePanel::paintOverChildren(juce::Graphics& g)
{
    outlinePopupPanel(g, getLocalBounds(), colour);
}

} // namespace jorv::ui
