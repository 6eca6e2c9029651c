/*
 * Turns controller messages into target values through a list of bindings, and lets an armed learn
 * add to that list. A message goes to route, which either binds its address to the waiting target
 * or tests it against each binding in turn, scales what matches into the binding's range and hands
 * the results back for the caller to apply. Changes to the list end in republish, which rebuilds
 * the note masks that noteBound reads from the MIDI thread.
 */
#include "app/MidiMap.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

float clamp01(float v)
{
    // std::clamp would pass NaN through, so anything not finite becomes 0, plus infinity included.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Ticks of a relative encoder from its 7-bit value.
int encoderTicks(MidiMap::Encoding encoding, int v)
{
    v &= 0x7F;
    // One tick down arrives as 65 in SignedBit, 63 in BinOffset and 127 in TwosComp; one tick up
    // is 1, 65 and 1.
    switch (encoding) {
    case MidiMap::Encoding::SignedBit:
        return (v & 0x40) != 0 ? -(v & 0x3F) : (v & 0x3F);
    case MidiMap::Encoding::BinOffset:
        return v - 64;
    case MidiMap::Encoding::TwosComp:
        return v < 64 ? v : v - 128;
    case MidiMap::Encoding::Absolute:
        break;
    }
    return 0;
}

// One and a half steps of a 7-bit control, about 0.012, so a control within one step of its target
// catches it.
constexpr float kPickupWindow = 1.5f / 127.0f;

// An absolute control heard but not yet caught up with its target.
bool standsApart(const MidiMap::Binding& b)
{
    // Without hardwareSeen, a control that has not moved since loading would count as standing at
    // its default position of 0.
    return b.hardwareSeen && !b.engaged && !b.isButton && b.encoding == MidiMap::Encoding::Absolute;
}

} // namespace

int MidiMap::bind(const Ctrl& ctrl, const std::string& target)
{
    // Older bindings of the target go first, so the new one is its only binding and sits last,
    // which gives the returned index.
    clearTarget(target);
    Binding b;
    b.ctrl = ctrl;
    b.target = target;
    b.isButton = buttonTest ? buttonTest(target) : false;
    // A fresh binding moves its target from the next message on, even in pickup mode; one loaded
    // from a file in that mode has to catch its target first.
    b.engaged = true;
    bindings.push_back(std::move(b));
    republish();
    return static_cast<int>(bindings.size()) - 1;
}

void MidiMap::clearTarget(const std::string& target)
{
    const auto before = bindings.size();
    std::erase_if(bindings, [&target](const Binding& b) { return b.target == target; });
    if (bindings.size() != before)
        republish();
}

void MidiMap::erase(int index)
{
    if (index < 0 || index >= static_cast<int>(bindings.size()))
        return;
    bindings.erase(bindings.begin() + index);
    republish();
}

std::string MidiMap::label(const Ctrl& ctrl)
{
    static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::string text;
    switch (ctrl.type) {
    case CtrlType::Cc:
        text = "CC " + std::to_string(ctrl.number);
        break;
    case CtrlType::Note: {
        const int n = std::max(0, ctrl.number);
        // Note 60 is C3 here: 60 / 12 - 2 = 3. Note 0 is C-2.
        text = std::string(kNames[n % 12]) + std::to_string(n / 12 - 2);
        break;
    }
    case CtrlType::Bend:
        text = "BEND";
        break;
    case CtrlType::Pressure:
        text = "PRESS";
        break;
    }
    if (ctrl.channel != 0)
        text += " ch" + std::to_string(ctrl.channel);
    return text;
}

std::string MidiMap::labelForTarget(const std::string& target) const
{
    for (const auto& b : bindings)
        if (b.target == target)
            return label(b.ctrl);
    return {};
}

bool MidiMap::matches(const Binding& b, const Event& e) const
{
    if (b.ctrl.type != e.type)
        return false;
    if ((e.type == CtrlType::Cc || e.type == CtrlType::Note) && b.ctrl.number != e.number)
        return false;
    if (b.ctrl.channel != 0 && b.ctrl.channel != e.channel)
        return false;
    // Tested before the device index, so a binding for any input also takes events whose device is
    // -1.
    if (b.ctrl.device.empty())
        return true;
    if (e.device < 0 || e.device >= static_cast<int>(devices.size()))
        return false;
    return devices[static_cast<std::size_t>(e.device)] == b.ctrl.device;
}

bool MidiMap::route(const Event& e, const std::function<float(const std::string&)>& current, std::vector<Applied>& out)
{
    out.clear();
    if (learning) {
        if (e.off)
            return true; // a release neither binds nor disarms
        Ctrl address;
        // An event from an unlisted device leaves the name empty, and the new binding then listens
        // to any input.
        if (e.device >= 0 && e.device < static_cast<int>(devices.size()))
            address.device = devices[static_cast<std::size_t>(e.device)];
        address.channel = e.channel;
        address.type = e.type;
        address.number = (e.type == CtrlType::Cc || e.type == CtrlType::Note) ? e.number : 0;
        // Copied because disarm clears learnTarget before bind uses it.
        const std::string target = learnTarget;
        disarm();
        bind(address, target);
        return true;
    }

    const auto now = [&current](const std::string& id) { return current ? current(id) : 0.0f; };
    bool any = false;
    for (auto& b : bindings) {
        if (!matches(b, e))
            continue;
        any = true;
        if (e.type == CtrlType::Note) {
            const bool released = e.value <= 0 || e.off;
            if (b.press == PressMode::Momentary) {
                // Pressed gives max and released gives min; invert swaps the two.
                const bool high = released == b.invert;
                out.push_back({b.target, high ? b.max : b.min});
            } else if (!released) {
                const float c = now(b.target);
                // The choice rests on the target's present value, not on a remembered state. With
                // a range of 0.2 to 0.8, a target at 0.8 goes to 0.2 and one at 0.2 goes to 0.8.
                out.push_back({b.target, c > (b.min + b.max) * 0.5f ? b.min : b.max});
            }
            continue;
        }
        const int v = e.value;
        if (e.type == CtrlType::Cc && b.encoding == Encoding::Absolute) {
            // Counted before the pickup test, so messages that pickup holds back are included. The
            // cap keeps the counters from growing without end.
            const bool mid = v >= 5 && v <= 123 && (v < 63 || v > 65);
            int& count = mid ? b.midCount : b.edgeCount;
            count = std::min(kCountCap, count + 1);
        }
        const float c = now(b.target);
        float x = 0.0f;
        if (b.encoding != Encoding::Absolute && e.type == CtrlType::Cc) {
            x = clamp01(c + static_cast<float>(encoderTicks(b.encoding, v)) * b.step);
            b.hardware = x;
            b.hardwareSeen = true;
        } else if (b.encoding != Encoding::Absolute) {
            // Bend and pressure read as 7-bit ticks too when a binding says so.
            const int seven = e.type == CtrlType::Bend ? (v >> 7) : v;
            x = clamp01(c + static_cast<float>(encoderTicks(b.encoding, seven)) * b.step);
            b.hardware = x;
            b.hardwareSeen = true;
        } else {
            x = clamp01(static_cast<float>(v) / (e.type == CtrlType::Bend ? 16383.0f : 127.0f));
            b.hardware = x;
            b.hardwareSeen = true;
            if (!b.engaged && !b.isButton) {
                if (takeover == Takeover::Pickup) {
                    // Turns the target's value back into a position within the range, to compare
                    // with the control after inversion. With a range of 0.2 to 0.8 and a target at
                    // 0.5, t is 0.5: a CC value of 64 (0.504) catches it, 40 (0.315) is held back.
                    // A range of almost no width takes 0 to avoid dividing by zero.
                    const float t = std::abs(b.max - b.min) < 1e-6f ? 0.0f : clamp01((c - b.min) / (b.max - b.min));
                    const float p = b.invert ? 1.0f - x : x;
                    if (std::abs(p - t) > kPickupWindow)
                        continue;
                }
                b.engaged = true;
            }
        }
        const float h = b.invert ? 1.0f - x : x;
        out.push_back({b.target, clamp01(b.min + (b.max - b.min) * h)});
    }
    // True as soon as a binding matched, even if out is empty because pickup held the control back
    // or a toggle pad was released.
    return any;
}

bool MidiMap::hardwarePosition(const std::string& target, float& out) const
{
    const auto it
        = std::find_if(bindings.begin(), bindings.end(), [&](const Binding& b) { return b.target == target; });
    if (it == bindings.end())
        return false;
    const Binding& b = *it;
    if (!standsApart(b))
        return false;
    // With a range of 0.2 to 0.8, inverted, a control at 0.25 stands at 0.2 + 0.6 * 0.75 = 0.65.
    const float h = b.invert ? 1.0f - b.hardware : b.hardware;
    out = b.min + (b.max - b.min) * h;
    return true;
}

bool MidiMap::anyStandingApart() const
{
    return std::any_of(bindings.begin(), bindings.end(), standsApart);
}

void MidiMap::republish()
{
    // Built aside and stored one whole word at a time, so the MIDI thread never reads a word that
    // is cleared but not yet refilled.
    std::array<std::array<std::uint64_t, 2>, kDevices> masks {};
    for (const auto& b : bindings) {
        if (b.ctrl.type != CtrlType::Note || b.ctrl.number < 0 || b.ctrl.number > 127)
            continue;
        // Note 70 lands in word 1, bit 6.
        const auto word = static_cast<std::size_t>(b.ctrl.number >> 6);
        const std::uint64_t bit = std::uint64_t {1} << (b.ctrl.number & 63);
        if (b.ctrl.device.empty()) {
            for (auto& m : masks)
                m[word] |= bit;
            continue;
        }
        const auto at = std::find(devices.begin(), devices.end(), b.ctrl.device);
        const auto d = at - devices.begin();
        // A named input that is not open, or lies beyond the first kDevices, gets no bit.
        if (at != devices.end() && d < kDevices)
            masks[static_cast<std::size_t>(d)][word] |= bit;
    }
    for (std::size_t d = 0; d < masks.size(); ++d)
        for (std::size_t w = 0; w < 2; ++w)
            noteMasks[d][w].value.store(masks[d][w], std::memory_order_release);
}

void MidiMap::arm(const std::string& target)
{
    learning = true;
    learnTarget = target;
    // The MIDI thread reads this atomic alone; learning and learnTarget are plain fields and stay
    // with the message thread.
    learnArmed.value.store(true, std::memory_order_release);
}

void MidiMap::disarm()
{
    learning = false;
    learnTarget.clear();
    learnArmed.value.store(false, std::memory_order_release);
}

void MidiMap::setButtonTest(std::function<bool(const std::string&)> test)
{
    buttonTest = std::move(test);
    // isButton is a cached answer, so bindings made or loaded before the test was set have to be
    // asked again.
    for (auto& b : bindings)
        b.isButton = buttonTest ? buttonTest(b.target) : false;
}

bool MidiMap::noteBound(int device, int note) const
{
    // Keeps the array indexes in range; an input without a mask reports its notes as not bound.
    if (device < 0 || device >= kDevices || note < 0 || note > 127)
        return false;
    const auto& word = noteMasks[static_cast<std::size_t>(device)][static_cast<std::size_t>(note >> 6)];
    return ((word.value.load(std::memory_order_acquire) >> (note & 63)) & 1u) != 0;
}

} // namespace jorv::ui
