// The master effects bar's MIDI-map targets: every device's switches, presets, knobs and, for
// the two returns, their colour EQs' fields (one group per device), then the master volume
// and the recorder (group "MASTER"). The ids are what saved bindings refer to.
#include "ui/master/MasterFxBar.h"

#include "app/widgets/MapTargets.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// The part of an id after its last point, upper-cased: "m.delay.fdbk" gives "FDBK".
std::string leafName(const std::string& id)
{
    const auto dot = id.find_last_of('.');
    std::string leaf = dot == std::string::npos ? id : id.substr(dot + 1);
    std::transform(leaf.begin(), leaf.end(), leaf.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return leaf;
}

// A bell's gain as a value target on its field: snapped to exactly 0 within 0.1 dB, and the
// field's own edit run when the number changes (so it reaches the engine with the panel shut).
void addGainTarget(MapRegistry& r, const std::string& id, const std::string& label, const std::string& group, NumField& f)
{
    auto set = [&f](float raw) {
        const float v = std::isfinite(raw) ? std::clamp(raw, 0.0f, 1.0f) : 0.0f;
        float g = f.minimum + v * (f.maximum - f.minimum);
        if (std::abs(g) < 0.1f)
            g = 0.0f;
        g = std::clamp(g, f.minimum, f.maximum);
        if (g == f.value)
            return;
        f.value = g;
        f.repaint();
        if (f.onChange)
            f.onChange(g);
    };
    auto get = [&f] { return (f.value - f.minimum) / std::max(0.000001f, f.maximum - f.minimum); };
    r.addValue(id, label, group, TargetKind::value, set, get, &f);
}

} // namespace

void MasterFxBar::registerMapTargets(MapRegistry& r)
{
    const std::string dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    for (auto& d : devices) {
        const std::string group = "MASTER" + dot + d->name.toStdString();
        if (d->onPill != nullptr)
            r.addToggle(d->onKey, leafName(d->onKey), group, *d->onPill);
        for (auto& p : d->presets)
            r.addPress(p.key, leafName(p.key), group, *p.pill);
        for (auto& s : d->switches) {
            if (s.press)
                r.addPress(s.key, leafName(s.key), group, *s.pill);
            else
                r.addToggle(s.key, leafName(s.key), group, *s.pill);
        }
        for (auto& k : d->knobs)
            r.addKnob(k.key, leafName(k.key), group, *k.knob);
        if (d->bus != delayBus && d->bus != reverbBus)
            continue;
        ColourEq& eq = eqPanels[static_cast<std::size_t>(d->bus)]->eq;
        r.addNum(d->prefix + "hp", "EQ HP", group, eq.field(ColourEq::hpHz));
        r.addNum(d->prefix + "b1f", "EQ LO", group, eq.field(ColourEq::loHz));
        addGainTarget(r, d->prefix + "b1g", "EQ LO GAIN", group, eq.field(ColourEq::loDb));
        r.addNum(d->prefix + "b2f", "EQ HI", group, eq.field(ColourEq::hiHz));
        addGainTarget(r, d->prefix + "b2g", "EQ HI GAIN", group, eq.field(ColourEq::hiDb));
        r.addNum(d->prefix + "lp", "EQ LP", group, eq.field(ColourEq::lpHz));
    }

    r.addFader("m.volume", "MASTER VOLUME", "MASTER", *volume);
    if (!showRecorder)
        return;
    r.addValue(
        "m.record", "MASTER RECORD", "MASTER", TargetKind::press,
        [this](float v) {
            if (v >= 0.5f && recordButton->onClick)
                recordButton->onClick();
        },
        {}, recordButton.get());
    r.addPress("m.format", "WAV / MP3", "MASTER", *formatPill);
}

} // namespace jorv::ui
