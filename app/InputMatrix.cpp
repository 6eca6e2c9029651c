/*
 * Decides which device inputs feed each row and hands the engine their sample pointers and gains
 * block by block. Setters change the wanted sources; reroute turns those into one packed number
 * per row, with a mask of the channels in use, and resolve reads only these results. Live flags
 * are tied to a device's name and input count: reconcileLive restores the saved ones on a match
 * and drops them when the device changes. Persisted carries the settings to and from JSON, and
 * adopt puts them into effect.
 */
#include "app/InputMatrix.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"

#include "jorv/dsp/Float4.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace jorv::ui {

namespace {

// The largest magnitude in a block of one input, NaN samples passed over. The host resolves
// the inputs in every block, resting or not, so four samples go at a time; `maxOf` keeps the
// running peak where a sample is a NaN, as the scalar a > peak ? a : peak does.
float peakOf(const float* x, int n)
{
    using jorv::dsp::simd::Float4;
    Float4 peak4 = Float4::fill(0.0f);
    int i = 0;
    // Whole groups of four only; with n = 10 this covers samples 0 to 7 and the scalar loop below
    // takes 8 and 9.
    for (; i + 4 <= n; i += 4)
        peak4 = jorv::dsp::simd::maxOf(peak4, jorv::dsp::simd::magnitude(Float4::load(x + i)));
    std::array<float, 4> lanes {};
    peak4.store(lanes.data());
    float peak = std::max({lanes[0], lanes[1], lanes[2], lanes[3]}); // no lane holds a NaN
    for (; i < n; ++i) {
        const float a = std::fabs(x[i]);
        // A NaN compares false, so the peak so far is kept.
        peak = a > peak ? a : peak;
    }
    return peak;
}

} // namespace

std::int32_t InputMatrix::Source::packedFor(int inputs) const
{
    const int width = stereo ? 2 : 1;
    // A stereo source needs both its channels: with 4 inputs, first = 2 fits (2 + 2 = 4) but first
    // = 3 does not, and gives -1 for no source.
    if (first < 0 || first >= kMaxInputs || first + width > inputs)
        return -1;
    // The low bit marks stereo and the rest is the first channel: mono 3 packs to 6, stereo 3 to
    // 7. Unpack relies on this layout.
    return first * 2 + (stereo ? 1 : 0);
}

InputMatrix::Source InputMatrix::unpack(std::int32_t packed)
{
    if (packed < 0)
        return {};
    return {packed / 2, (packed & 1) != 0};
}

InputMatrix::InputMatrix()
{
    for (int r = 0; r < kRows; ++r) {
        resolved[r].set(-1);
        gain[r].set(1.0f);
    }
}

void InputMatrix::reroute()
{
    std::uint64_t used = 0;
    for (int r = 0; r < kRows; ++r) {
        std::int32_t packed = -1;
        // Player rows resolve whatever their channel flag says; the rows after them resolve only
        // while it is on.
        if (r < kPlayerRows || channel[r]) {
            const Source& s = links[r].follows ? defaultSource : links[r].source;
            packed = s.packedFor(deviceInputs);
        }
        resolved[r].set(packed);
        if (packed >= 0) {
            const Source s = unpack(packed);
            // One bit per channel, so stereo from channel 3 sets bits 3 and 4. The mask has 64
            // bits, which kMaxInputs must not exceed. Channels without a bit are not measured in
            // resolve.
            used |= std::uint64_t {1} << s.first;
            if (s.stereo)
                used |= std::uint64_t {1} << (s.first + 1);
        }
    }
    usedChannels.set(used);
    if (onChange)
        onChange();
}

void InputMatrix::setDefaultSource(Source source)
{
    if (source == defaultSource)
        return;
    defaultSource = source;
    reroute();
}

void InputMatrix::setFollowsDefault(int row, bool follows)
{
    if (row < 0 || row >= kRows || links[row].follows == follows)
        return;
    links[row].follows = follows;
    reroute();
}

void InputMatrix::setChannel(int row, bool on)
{
    if (row < 0 || row >= kRows || channel[row] == on)
        return;
    channel[row] = on;
    // A player row's flag has no part in routing, so listeners are told without a reroute; for the
    // other rows reroute does the telling.
    if (row >= kPlayerRows)
        reroute();
    else if (onChange)
        onChange();
}

void InputMatrix::setDeviceName(const std::string& name)
{
    if (name == deviceName)
        return;
    deviceName = name;
    reconcileLive();
}

void InputMatrix::setDeviceInputCount(int n)
{
    const int clamped = std::clamp(n, 0, kMaxInputs);
    if (clamped == deviceInputs)
        return;
    deviceInputs = clamped;
    // Picks a first source only when no settings were adopted and none is chosen: one input gives
    // mono 0, two or more give the stereo pair 0 and 1.
    if (!loaded && n > 0 && defaultSource.first < 0)
        defaultSource = {0, n >= 2};
    for (auto& g : glued)
        g.set(false);
    // Must come before reconcileLive, which checks the resolved sources against the new input
    // count.
    reroute();
    reconcileLive();
}

InputMatrix::Persisted InputMatrix::persisted() const
{
    Persisted p;
    p.defaultFirst = defaultSource.first;
    p.defaultStereo = defaultSource.stereo;
    for (int r = 0; r < kRows; ++r) {
        auto& row = p.rows[r];
        row.follows = links[r].follows;
        row.first = links[r].source.first;
        row.stereo = links[r].source.stereo;
        row.gainDb = gainDb[r];
        row.live = live[r].get();
        row.channel = channel[r];
    }
    // The live flags belong to the device they were last reconciled with, so that one is saved
    // beside them, even if the current name or count has since changed.
    const bool reconciled = !reconciledName.empty();
    p.deviceName = reconciled ? reconciledName : deviceName;
    p.deviceInputs = reconciled ? reconciledInputs : deviceInputs;
    return p;
}

void InputMatrix::adopt(const Persisted& p)
{
    loaded = true;
    defaultSource = {p.defaultFirst, p.defaultStereo};
    for (int r = 0; r < kRows; ++r) {
        const auto& row = p.rows[r];
        links[r].follows = row.follows;
        links[r].source = {row.first, row.stereo};
        // NaN would survive a clamp and poison the gain: it reads as no trim.
        gainDb[r] = std::isnan(row.gainDb) ? 0.0f : std::clamp(row.gainDb, -kMaxTrimDb, kMaxTrimDb);
        // Decibels to a linear factor: 0 dB gives 1, -6 dB about 0.5.
        gain[r].set(std::pow(10.0f, gainDb[r] / 20.0f));
        channel[r] = row.channel;
        savedLive[r] = row.live;
        // Held off until reconcileLive has compared the saved device with the present one;
        // savedLive keeps the wish meanwhile.
        live[r].set(false);
    }
    savedName = p.deviceName;
    savedInputs = p.deviceInputs;
    adoptPending = true;
    reroute();
    reconcileLive();
}

void InputMatrix::reconcileLive()
{
    // Nothing is judged until both a name and inputs are known, so at start they may arrive in
    // either order. A device that drops to no inputs and returns unchanged also keeps its flags.
    if (deviceName.empty() || deviceInputs <= 0)
        return;
    bool turnedOn = false;
    bool turnedOff = false;
    const auto allOff = [&] {
        for (auto& l : live) {
            if (l.get())
                turnedOff = true;
            l.set(false);
        }
    };
    if (adoptPending) {
        adoptPending = false;
        if (deviceName == savedName && deviceInputs == savedInputs) {
            for (int r = 0; r < kRows; ++r) {
                const std::int32_t packed = resolved[r].get();
                // A saved live row comes back only if it resolves to a stereo source: packed 7
                // passes, 6 (mono) and -1 do not.
                const bool on = savedLive[r] && packed >= 0 && (packed & 1) != 0;
                if (on && !live[r].get())
                    turnedOn = true;
                live[r].set(on);
            }
        } else {
            allOff();
        }
    } else if (!reconciledName.empty() && !(deviceName == reconciledName && deviceInputs == reconciledInputs)) {
        allOff();
    }
    reconciledName = deviceName;
    reconciledInputs = deviceInputs;
    if ((turnedOn || turnedOff) && onChange)
        onChange();
}

// Fills the engine's targets for one block and returns whether any row was given samples. The
// pointers written are the caller's input buffers, not copies, so they hold only as long as those
// do.
bool InputMatrix::resolve(
    const float* const* inputs, int nIn, int nFrames, Engine::LiveInput* players, Engine::LiveInput* extras)
{
    // The targets are cleared unless they are the ones the last call left clear.
    if (targetsWritten || players != clearedPlayers || extras != clearedExtras) {
        if (players != nullptr)
            for (int i = 0; i < kPlayerRows; ++i)
                players[i] = Engine::LiveInput {};
        if (extras != nullptr)
            for (int i = 0; i < kExtraRows; ++i)
                extras[i] = Engine::LiveInput {};
        clearedPlayers = players;
        clearedExtras = extras;
    }
    targetsWritten = false;

    // With no input the meters still fall, and all switches let go at once; the clip marks stay as
    // they are.
    if (inputs == nullptr || nIn <= 0 || nFrames <= 0) {
        for (auto& m : meter)
            m.set(m.get() * kMeterFall);
        switches.fill(LiveSwitch {});
        engagedRows = 0;
        return false;
    }

    const int n = std::min(nIn, kMaxInputs);
    const std::uint64_t used = usedChannels.get();
    // Each channel is measured once however many rows share it. Channels that are unused or null
    // keep a peak of 0.
    std::array<float, kMaxInputs> peaks {};
    for (int c = 0; c < n; ++c) {
        if (((used >> c) & 1u) == 0 || inputs[c] == nullptr)
            continue;
        peaks[c] = peakOf(inputs[c], nFrames);
    }

    bool any = false;
    for (int r = 0; r < kRows; ++r) {
        const std::int32_t s = resolved[r].get();
        const Source src = unpack(s);
        const bool inRange = src.first >= 0 && src.first < n;

        float level = 0.0f;
        if (inRange) {
            level = peaks[src.first];
            // When both sides point to the same buffer the first peak already covers it.
            if (src.stereo && src.first + 1 < n && inputs[src.first + 1] != inputs[src.first])
                level = std::max(level, peaks[src.first + 1]);
        }
        // Clipping is judged on the raw input, tooHot on the level after the row's trim. Both
        // latch: this function sets them but never clears them.
        if (level >= kHot)
            clipping[r].set(true);
        if (level > 0.0f && gain[r].get() * level >= kHot)
            tooHot[r].set(true);
        // Rises to a new peak at once and otherwise falls by kMeterFall per block, so its speed
        // depends on the block length.
        meter[r].set(std::max(meter[r].get() * kMeterFall, level));

        const bool want = inRange && (glued[r].get() || live[r].get());
        Engine::LiveInput* target = r < kPlayerRows ? (players != nullptr ? &players[r] : nullptr)
                                                    : (extras != nullptr ? &extras[r - kPlayerRows] : nullptr);
        // A switch not engaged is as it started: rows with nothing to play leave it alone.
        const std::uint64_t bit = std::uint64_t {1} << r;
        if ((engagedRows & bit) == 0 && (!want || target == nullptr))
            continue;
        LiveSwitch& sw = switches[r];
        if (target == nullptr) {
            // With nowhere to write, the switch is reset along with its bit; engagedRows must
            // match the engaged flags or the skip above would pass over an active row.
            sw = LiveSwitch {};
            engagedRows &= ~bit;
            continue;
        }

        std::int32_t cur = sw.held;
        if (!sw.engaged) {
            sw.held = s;
            sw.engaged = true;
            engagedRows |= bit;
            sw.quietFrames = 0;
            // Makes the gain 0 for the block in which a source is first attached; the row's own
            // gain applies from the next block.
            sw.fresh = true;
            cur = s;
        }

        const Source c = unpack(cur);
        // The held source may have gone since the last block. There is nothing left to hand over
        // from, so the switch resets without counting quiet frames.
        if (c.first < 0 || c.first >= n || inputs[c.first] == nullptr) {
            sw = LiveSwitch {};
            engagedRows &= ~bit;
            continue;
        }

        // Full gain needs the held source to be the row's present one, still wanted and not fresh.
        // During a change the old source stays attached at gain 0.
        const float g = (cur == s && want && !sw.fresh) ? gain[r].get() : 0.0f;
        sw.fresh = false;

        target->left = inputs[c.first];
        // A mono source, or a stereo one whose second channel is absent, plays its first channel
        // on both sides.
        target->right
            = (c.stereo && c.first + 1 < n && inputs[c.first + 1] != nullptr) ? inputs[c.first + 1] : inputs[c.first];
        target->gain = g;
        any = true;
        // Makes the next call clear the targets before it fills them.
        targetsWritten = true;

        if (g != 0.0f) {
            sw.quietFrames = 0;
        } else {
            sw.quietFrames += nFrames;
            // Only after kHandOverFrames of unbroken zero gain does an unwanted row let go or a
            // changed row take its new source. For a change from A to B, A is held at gain 0 for
            // that count, then held becomes B, and the next block finds cur equal to s and plays B
            // at the row's gain.
            if (sw.quietFrames >= kHandOverFrames) {
                if (!want) {
                    sw.held = -1;
                    sw.engaged = false;
                    sw.quietFrames = 0;
                    engagedRows &= ~bit;
                } else if (cur != s) {
                    sw.held = s;
                }
            }
        }
    }
    return any;
}

juce::File InputMatrix::file()
{
    return supportFolder().getChildFile("inputs.json");
}

juce::var InputMatrix::toJson(const Persisted& p)
{
    // The var made from this object at the end takes ownership by reference count; the row objects
    // below pass to theirs in the same way.
    auto* root = new juce::DynamicObject();
    root->setProperty("defaultFirst", p.defaultFirst);
    root->setProperty("defaultStereo", p.defaultStereo);
    juce::Array<juce::var> rows;
    for (int r = 0; r < kRows; ++r) {
        const auto& row = p.rows[r];
        auto* o = new juce::DynamicObject();
        // Holds the row index for the extra rows as well as the players, and fromJson places each
        // entry by it.
        o->setProperty("player", r);
        o->setProperty("follows", row.follows);
        o->setProperty("first", row.first);
        o->setProperty("stereo", row.stereo);
        o->setProperty("gainDb", static_cast<double>(row.gainDb));
        o->setProperty("live", row.live);
        o->setProperty("channel", row.channel);
        rows.add(juce::var(o));
    }
    root->setProperty("links", rows);
    root->setProperty("deviceName", fromUtf8(p.deviceName));
    root->setProperty("deviceInputs", p.deviceInputs);
    return juce::var(root);
}

InputMatrix::Persisted InputMatrix::fromJson(const juce::var& object)
{
    using namespace settings;
    Persisted p;
    p.defaultFirst = intField(object, "defaultFirst", -1);
    p.defaultStereo = boolField(object, "defaultStereo", false);
    p.deviceName = stringField(object, "deviceName", {}).toStdString();
    p.deviceInputs = intField(object, "deviceInputs", -1);
    if (const auto* rows = object["links"].getArray()) {
        for (const auto& element : *rows) {
            const int player = intField(element, "player", -1);
            // Entries without a valid index are skipped. Their order does not matter, rows not
            // listed keep their defaults, and of two entries for one row the later wins.
            if (player < 0 || player >= kRows)
                continue;
            auto& row = p.rows[player];
            row.follows = boolField(element, "follows", true);
            row.first = intField(element, "first", -1);
            row.stereo = boolField(element, "stereo", false);
            // Taken as read; adopt deals with NaN and clamps the range.
            row.gainDb = floatField(element, "gainDb", 0.0f);
            row.live = boolField(element, "live", false);
            row.channel = boolField(element, "channel", false);
        }
    }
    return p;
}

bool InputMatrix::save() const
{
    const bool ok = settings::writeWhole(file(), settings::formatJson(toJson(persisted())));
    if (!ok)
        diag::log("inputs: could not write " + file().getFullPathName());
    return ok;
}

void InputMatrix::load()
{
    const juce::File f = file();
    const juce::var object = settings::readObject(f);
    if (!settings::isObject(object)) {
        // A file that is simply absent is passed over in silence; one that exists but does not
        // parse to an object is set aside and logged.
        if (f.exists()) {
            const juce::File kept = settings::keepUnreadable(f);
            diag::log("inputs: could not read " + f.getFullPathName() + ", using defaults"
                + (kept != juce::File() ? ", kept as " + kept.getFileName() : juce::String()));
        }
        // Leaves without adopt, so loaded stays as it was and setDeviceInputCount may still choose
        // a first source.
        return;
    }
    adopt(fromJson(object));
}

} // namespace jorv::ui
