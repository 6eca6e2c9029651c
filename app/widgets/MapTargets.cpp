/*
 * Makes controls readable and movable by a string id on a common scale of 0 to 1. The add
 * functions wrap a control in a setter and, except for plain actions, a getter, and store both
 * under the id. The setters act as a user would: they click through onClick, or store a changed
 * value, call onChange and repaint. apply first shapes the input by the target's kind, while set
 * hands it over raw. The closures hold references, so a control must outlive the use of its
 * target.
 */
#include "app/widgets/MapTargets.h"

#include "app/widgets/ApproxEqual.h"
#include "app/widgets/Faders.h"
#include "app/widgets/Icons.h"
#include "app/widgets/Knob.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "app/widgets/SmallButtons.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// NaN would pass through std::clamp, so it becomes 0 here, and so do both infinities.
float clamp01(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Controls lit by `on` that act through `onClick`: a toggle clicks them when the wanted side
// (on from 0.5) differs from their state, a press clicks them, the getter reads the light.
template <class Control> std::function<void(float)> toggleOf(Control& c)
{
    // c.on is not written here: it is left to onClick. If that leaves the light as it was, the
    // next call with the same value clicks again.
    return [&c](float v) {
        if ((v >= 0.5f) != c.on && c.onClick)
            c.onClick();
    };
}

// The value is ignored, so even 0 clicks; the 0.5 threshold for presses is in apply.
template <class Control> std::function<void(float)> pressOf(Control& c)
{
    return [&c](float) {
        if (c.onClick)
            c.onClick();
    };
}

template <class Control> std::function<float()> litOf(Control& c)
{
    return [&c] { return c.on ? 1.0f : 0.0f; };
}

// A fader's travel 0-1: stored and reported only when it changes.
template <class F> std::function<void(float)> travelOf(F& fader)
{
    return [&fader](float raw) {
        const float v = clamp01(raw);
        // Sending the same position again neither reports nor repaints.
        if (approximatelyEqual(v, fader.value))
            return;
        fader.value = v;
        if (fader.onChange)
            fader.onChange(v);
        fader.repaint();
    };
}

// Where `value` stands between the ends of a range, 0-1; 0 for a range of no width. The
// range may run backwards.
float linearPosition(float value, float lo, float hi)
{
    if (std::abs(hi - lo) < 1e-9f)
        return 0.0f;
    // With a backward range both differences change sign: 4 between 10 and 0 gives -6 / -10 = 0.6.
    return clamp01((value - lo) / (hi - lo));
}

// `x` held between the two ends, whichever is lower.
float inRange(float x, float a, float b)
{
    // std::clamp is undefined when its low end exceeds the high one, so the ends are sorted first.
    return std::clamp(x, std::min(a, b), std::max(a, b));
}

} // namespace

void MapRegistry::add(MapTarget target)
{
    if (const auto it = byId.find(target.id); it != byId.end()) {
        // A known id is overwritten in its old slot, so the indices in byId stay right and no
        // duplicate arises.
        targets[it->second] = std::move(target);
        return;
    }
    // The size before the push is the index of the new slot, and the id must be read before target
    // is moved from.
    byId[target.id] = targets.size();
    targets.push_back(std::move(target));
}

void MapRegistry::addValue(std::string id, std::string label, std::string group, TargetKind kind,
    std::function<void(float)> set, std::function<float()> get, juce::Component* highlight)
{
    add({std::move(id), std::move(label), std::move(group), static_cast<int>(kind), std::move(set), std::move(get),
        highlight});
}

void MapRegistry::addNum(std::string id, std::string label, std::string group, NumField& f)
{
    // A logarithmic scale needs a positive minimum below the maximum; other ranges fall back to
    // linear. The check runs on each call, so later changes to the field's range count.
    const auto logScale = [&f] { return f.logarithmic && f.minimum > 0.0f && f.minimum < f.maximum; };
    auto set = [&f, logScale](float raw) {
        const float v = clamp01(raw);
        // From 20 to 20000, 0.5 gives 20 * 1000^0.5, about 632, where a linear scale would give
        // 10010. inRange catches rounding past the ends.
        const float x = inRange(
            logScale() ? f.minimum * std::pow(f.maximum / f.minimum, v) : f.minimum + v * (f.maximum - f.minimum),
            f.minimum, f.maximum);
        if (approximatelyEqual(x, f.value))
            return;
        f.value = x;
        if (f.onChange)
            f.onChange(x);
        f.repaint();
    };
    auto get = [&f, logScale] {
        // The inverse of the setter: 632 comes back as about 0.5. Values below the minimum are
        // raised to it so that the logarithm does not go negative.
        if (logScale())
            return clamp01(std::log(std::max(f.minimum, f.value) / f.minimum) / std::log(f.maximum / f.minimum));
        return linearPosition(f.value, f.minimum, f.maximum);
    };
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::value, set, get, &f);
}

void MapRegistry::addKnob(std::string id, std::string label, std::string group, Knob& k)
{
    auto set = [&k](float raw) {
        // On a knob from -12 to 12, 0.75 gives -12 + 18 = 6.
        const float x = inRange(k.minimum + clamp01(raw) * (k.maximum - k.minimum), k.minimum, k.maximum);
        if (approximatelyEqual(x, k.value))
            return;
        k.value = x;
        if (k.onChange)
            k.onChange(x);
        k.repaint();
    };
    auto get = [&k] { return linearPosition(k.value, k.minimum, k.maximum); };
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::value, set, get, &k);
}

void MapRegistry::addToggle(std::string id, std::string label, std::string group, Pill& p)
{
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::toggle, toggleOf(p), litOf(p), &p);
}

void MapRegistry::addToggle(std::string id, std::string label, std::string group, ViewChip& c)
{
    auto set = [&c](float v) {
        // The chip's own rule decides whether to click, in place of the 0.5 comparison used for
        // the other toggles.
        if (ViewChip::mappedToggleFires(c.on, v) && c.onClick)
            c.onClick();
    };
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::toggle, set, litOf(c), &c);
}

void MapRegistry::addPress(std::string id, std::string label, std::string group, Pill& p)
{
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::press, pressOf(p), litOf(p), &p);
}

void MapRegistry::addPress(std::string id, std::string label, std::string group, ViewChip& c)
{
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::press, pressOf(c), litOf(c), &c);
}

void MapRegistry::addToggle(std::string id, std::string label, std::string group, IconButton& b)
{
    auto set = [&b](float v) {
        if ((v >= 0.5f) != b.on && b.onClick)
            b.onClick();
    };
    auto get = [&b] { return b.on ? 1.0f : 0.0f; };
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::toggle, set, get, &b);
}

void MapRegistry::addPress(std::string id, std::string label, std::string group, IconButton& b)
{
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::press, pressOf(b), litOf(b), &b);
}

void MapRegistry::addAction(std::string id, std::string label, std::string group, std::function<void()> action)
{
    auto set = [action = std::move(action)](float) {
        if (action)
            action();
    };
    // An action has no state to read and no component to highlight. Its getter is empty, and
    // calling an empty std::function throws, so test it first.
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::press, std::move(set), {}, nullptr);
}

void MapRegistry::addChoice(std::string id, std::string label, std::string group, SelectField& f)
{
    auto set = [&f](float v) {
        const int n = f.items.size();
        if (n < 1)
            return;
        // n items make n - 1 steps: with 5 items, 0.6 gives 2.4 and picks index 2, which reads
        // back as 2 / 4 = 0.5.
        const int i = static_cast<int>(std::lround(static_cast<float>(n - 1) * clamp01(v)));
        if (i == f.index)
            return;
        f.index = i;
        f.repaint();
        if (f.onChange)
            f.onChange(i);
    };
    auto get = [&f] {
        const int n = f.items.size();
        // With a single item the divisor would be 0, so fewer than two items read as 0.
        return n < 2 ? 0.0f : static_cast<float>(f.index) / static_cast<float>(n - 1);
    };
    addValue(std::move(id), std::move(label), std::move(group), TargetKind::value, set, get, &f);
}

void MapRegistry::addFader(std::string id, std::string label, std::string group, Fader& fader)
{
    addValue(
        std::move(id), std::move(label), std::move(group), TargetKind::value, travelOf(fader),
        [&fader] { return fader.value; }, &fader);
}

void MapRegistry::addFader(std::string id, std::string label, std::string group, HFader& fader)
{
    addValue(
        std::move(id), std::move(label), std::move(group), TargetKind::value, travelOf(fader),
        [&fader] { return fader.value; }, &fader);
}

// Unknown ids are ignored.
void MapRegistry::apply(const std::string& id, float v) const
{
    const MapTarget* t = find(id);
    if (t == nullptr || !t->set)
        return;
    switch (static_cast<TargetKind>(t->kind)) {
    case TargetKind::toggle:
        t->set(v >= 0.5f ? 1.0f : 0.0f);
        break;
    case TargetKind::press:
        // A 1 followed by a 0 presses once. There is no memory of the last value, so each call
        // from 0.5 up presses again.
        if (v >= 0.5f)
            t->set(1.0f);
        break;
    case TargetKind::value:
        t->set(clamp01(v));
        break;
    }
}

const MapTarget* MapRegistry::find(const std::string& id) const
{
    // The pointer leads into targets itself, and a later add may overwrite or move what it points
    // to, so do not keep it.
    const auto it = byId.find(id);
    return it != byId.end() ? &targets[it->second] : nullptr;
}

bool MapRegistry::set(const std::string& id, float v) const
{
    const MapTarget* t = find(id);
    if (t == nullptr || !t->set)
        return false;
    // No threshold or clamping here: a press target fires even for 0. True means that a setter
    // ran, not that the control changed.
    t->set(v);
    return true;
}

} // namespace jorv::ui
