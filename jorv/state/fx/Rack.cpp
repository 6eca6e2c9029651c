/*
 * Describes the parameters of seven effect kinds and carries out the edits on a rack. A position
 * is turned into a slot number through the packed order word, so reordering rewrites that word and
 * leaves the slots where they are. Choosing a kind copies the defaults from its table into the
 * slot before the kind itself is published. Kinds outside 1 to 7 are treated as empty throughout.
 */
#include "jorv/state/fx/Rack.h"

namespace jorv::fx {

namespace {

// A row's place is its parameter index: setKind copies defaults by it, and mixIndexOf names MIX by
// number, here 5. Moving rows means updating that function too.
constexpr ParamInfo kComp[] = {
    {"THRESH", -60.0f, 0.0f, -18.0f, "dB", false, 0.0f},
    {"RATIO", 1.0f, 20.0f, 4.0f, ":1", true, 0.0f},
    {"ATTACK", 0.1f, 100.0f, 10.0f, "ms", true, 0.0f},
    {"RELEASE", 5.0f, 2000.0f, 150.0f, "ms", true, 0.0f},
    {"MAKEUP", 0.0f, 24.0f, 0.0f, "dB", false, 0.0f},
    {"MIX", 0.0f, 1.0f, 1.0f, "%", false, 0.0f},
};

constexpr ParamInfo kEq8[] = {
    {"60", -15.0f, 15.0f, 0.0f, "dB", false, 0.0f},
    {"150", -15.0f, 15.0f, 0.0f, "dB", false, 0.0f},
    {"400", -15.0f, 15.0f, 0.0f, "dB", false, 0.0f},
    {"1K", -15.0f, 15.0f, 0.0f, "dB", false, 0.0f},
    {"2.5K", -15.0f, 15.0f, 0.0f, "dB", false, 0.0f},
    {"5K", -15.0f, 15.0f, 0.0f, "dB", false, 0.0f},
    {"10K", -15.0f, 15.0f, 0.0f, "dB", false, 0.0f},
    {"16K", -15.0f, 15.0f, 0.0f, "dB", false, 0.0f},
};

// MIX is not the last row here. It stands at index 3, as in the phaser and doubler, which lets
// mixIndexOf answer for all three together.
constexpr ParamInfo kFlanger[] = {
    {"RATE", 0.05f, 5.0f, 0.25f, "Hz", true, 0.0f},
    {"DEPTH", 0.0f, 1.0f, 0.7f, "%", false, 0.0f},
    {"FEEDBACK", -0.95f, 0.95f, 0.5f, "%", false, 0.0f},
    {"MIX", 0.0f, 1.0f, 0.5f, "%", false, 0.0f},
    {"DELAY", 0.5f, 10.0f, 1.5f, "ms", true, 0.0f},
};

constexpr ParamInfo kPhaser[] = {
    {"RATE", 0.05f, 5.0f, 0.4f, "Hz", true, 0.0f},
    {"DEPTH", 0.0f, 1.0f, 0.7f, "%", false, 0.0f},
    {"FEEDBACK", -0.9f, 0.9f, 0.4f, "%", false, 0.0f},
    {"MIX", 0.0f, 1.0f, 0.5f, "%", false, 0.0f},
};

constexpr ParamInfo kCrusher[] = {
    {"BITS", 1.0f, 16.0f, 8.0f, "bit", false, 1.0f},
    {"DOWNSAMPLE", 1.0f, 32.0f, 1.0f, "x", true, 0.0f},
    {"MIX", 0.0f, 1.0f, 1.0f, "%", false, 0.0f},
};

constexpr ParamInfo kDoubler[] = {
    {"WIDTH", 0.0f, 1.0f, 0.8f, "%", false, 0.0f},
    {"DETUNE", 0.0f, 30.0f, 8.0f, "ct", false, 0.0f},
    {"DELAY", 5.0f, 40.0f, 15.0f, "ms", false, 0.0f},
    {"MIX", 0.0f, 1.0f, 0.5f, "%", false, 0.0f},
};

// These eight rows use up kParamCount; setKind would never copy the default of a ninth.
constexpr ParamInfo kTune[] = {
    {"KEY", 0.0f, 11.0f, 0.0f, "key", false, 1.0f},
    {"SCALE", 0.0f, 12.0f, 0.0f, "", false, 1.0f},
    {"SPEED", 0.0f, 400.0f, 20.0f, "ms", false, 0.0f},
    {"AMOUNT", 0.0f, 1.0f, 1.0f, "%", false, 0.0f},
    {"VOICE", 0.0f, 2.0f, 1.0f, "", false, 1.0f},
    {"HUMANIZE", 0.0f, 1.0f, 0.0f, "%", false, 0.0f},
    {"VIBRATO", 0.0f, 1.0f, 0.0f, "%", false, 0.0f},
    {"NOTES OFF", 0.0f, 4095.0f, 0.0f, "", false, 1.0f},
};

// The integer overload of setKind casts without checking, so a kind can hold any number. Folding
// strays to 0 keeps the name lookup within its array.
int kindIndex(Effect kind)
{
    const auto k = static_cast<std::int32_t>(kind);
    return k >= 1 && k <= 7 ? k : 0;
}

} // namespace

bool available(Effect kind)
{
    return kindIndex(kind) != 0;
}

std::span<const ParamInfo> paramsFor(Effect kind)
{
    switch (kindIndex(kind)) {
    case 1:
        return kComp;
    case 2:
        return kEq8;
    case 3:
        return kFlanger;
    case 4:
        return kPhaser;
    case 5:
        return kCrusher;
    case 6:
        return kDoubler;
    case 7:
        return kTune;
    default:
        // An empty span makes setKind write 0 to all eight targets.
        return {};
    }
}

const char* nameOf(Effect kind)
{
    static constexpr const char* kNames[] = {"", "COMP", "EQ8", "FLANGER", "PHASER", "CRUSHER", "DOUBLER", "TUNE"};
    return kNames[kindIndex(kind)];
}

int mixIndexOf(Effect kind)
{
    switch (kind) {
    case Effect::comp:
        return 5;
    case Effect::flanger:
    case Effect::phaser:
    case Effect::doubler:
        return 3;
    case Effect::crusher:
        return 2;
    default:
        return -1;
    }
}

bool isValidOrder(std::uint32_t order)
{
    // Six fields of 3 bits fill bits 0 to 17, so anything left after the shift lies above them.
    if ((order >> (3 * kSlotCount)) != 0)
        return false;
    unsigned seen = 0;
    for (int p = 0; p < kSlotCount; ++p) {
        const std::uint32_t s = slotAt(order, p);
        // A 3-bit field can also read 6 or 7, which name no slot. Six fields in range without a
        // repeat must cover 0 to 5, so no separate check for a missing slot is needed.
        if (s >= static_cast<std::uint32_t>(kSlotCount) || (seen & (1u << s)) != 0)
            return false;
        seen |= 1u << s;
    }
    return true;
}

Rack::Rack()
    : slots(std::make_unique<std::array<Slot, kSlotCount>>())
{
    // 0 is a valid MIDI note, so "no pitch" has to be set to -1 here.
    for (auto& n : note)
        n.set(-1);
}

Slot* Rack::at(int position)
{
    // The cast turns a negative position into a very large number, so one comparison rejects both
    // ends.
    if (static_cast<unsigned>(position) >= static_cast<unsigned>(kSlotCount))
        return nullptr;
    const std::uint32_t s = slotAt(order.get(), position);
    return s < static_cast<std::uint32_t>(kSlotCount) ? &(*slots)[s] : nullptr;
}

const Slot* Rack::at(int position) const
{
    // The non-const version only reads, so casting const away here modifies nothing.
    return const_cast<Rack*>(this)->at(position);
}

void Rack::setKind(int position, Effect kind)
{
    Slot* slot = at(position);
    if (slot == nullptr)
        return;
    const auto table = paramsFor(kind);
    // Runs over all eight targets so nothing of the old kind remains. Going from EQ8 to CRUSHER
    // sets the first three to 8, 1 and 1 and the other five to 0.
    for (int i = 0; i < kParamCount; ++i)
        slot->params[static_cast<std::size_t>(i)].set(
            static_cast<std::size_t>(i) < table.size() ? table[static_cast<std::size_t>(i)].def : 0.0f);
    slot->bypass.set(false);
    // Released after the targets, so the audio thread that sees the new kind adopts it with
    // the new defaults rather than the old kind's values.
    slot->kind.value.store(kind, std::memory_order_release);
}

void Rack::move(int from, int to)
{
    const auto limit = static_cast<unsigned>(kSlotCount);
    if (from == to || static_cast<unsigned>(from) >= limit || static_cast<unsigned>(to) >= limit)
        return;
    // Works on a local copy of the word, so a reader sees the old order or the new one, never a
    // half-finished shift.
    const std::uint32_t word = order.get();
    std::uint32_t numbers[kSlotCount];
    for (int p = 0; p < kSlotCount; ++p)
        numbers[p] = slotAt(word, p);
    const std::uint32_t taken = numbers[from];
    // Moving 1 to 4 in identity order turns 0 1 2 3 4 5 into 0 2 3 4 1 5. Each loop walks away
    // from the gap, so a number is copied before it is overwritten.
    if (from < to) {
        for (int p = from; p < to; ++p)
            numbers[p] = numbers[p + 1];
    } else {
        for (int p = from; p > to; --p)
            numbers[p] = numbers[p - 1];
    }
    numbers[to] = taken;
    std::uint32_t packed = 0;
    for (int p = 0; p < kSlotCount; ++p)
        packed |= numbers[p] << (3 * p);
    order.set(packed);
}

void Rack::clear()
{
    // Leftover parameter targets do no harm to a later choice, because setKind rewrites them all.
    for (Slot& s : *slots) {
        s.bypass.set(false);
        s.kind.set(Effect::empty);
    }
    order.set(kIdentityOrder);
}

bool Rack::hasEffect() const
{
    // Goes by slot number, since running order does not matter here. A bypassed effect still
    // counts.
    for (const Slot& s : *slots)
        if (available(s.kind.get()))
            return true;
    return false;
}

} // namespace jorv::fx
