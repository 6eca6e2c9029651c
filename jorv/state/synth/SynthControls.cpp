/*
 * Holds a synth's settings in atomics and turns them into one set of values per block. Edits store
 * parameter targets and steps directly, while a whole macro table goes through RouteExchange,
 * which publishes it in one of several slots. For each block, resolve has beginBlock take the
 * newest table and advance the smoothing, then lays the macro routes over the parameters' own
 * values. The queries and drive read the same table without consuming the change that the block
 * side is waiting for.
 */
#include "jorv/state/synth/SynthControls.h"

#include "jorv/state/synth/TextCut.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace jorv::synth {

namespace {
constexpr std::size_t kRouteCount = kMacroCount * kRoutesPerMacro;
constexpr std::size_t kNameBytes = 16;
constexpr std::size_t kCategoryBytes = 8;

// Index in bits 0 to 7, version in 8 to 31, snap count in 32 to 63, so one compare-exchange
// changes all three together. Index 2, version 5 and snaps 1 give 0x100000502. The version wraps
// to 0 after 0xFFFFFF.
constexpr std::uint64_t pack(std::uint32_t index, std::uint32_t version, std::uint32_t snaps)
{
    return std::uint64_t {index & 0xFFu} | (std::uint64_t {version & 0xFFFFFFu} << 8) | (std::uint64_t {snaps} << 32);
}
constexpr int indexOf(std::uint64_t word)
{
    return static_cast<int>(word & 0xFFu);
}
constexpr std::uint32_t versionOf(std::uint64_t word)
{
    return static_cast<std::uint32_t>(word >> 8) & 0xFFFFFFu;
}
constexpr std::uint32_t snapsOf(std::uint64_t word)
{
    return static_cast<std::uint32_t>(word >> 32);
}

std::uint32_t packHead(const LiveRoute& r)
{
    // The cast to 16 unsigned bits keeps an empty target of -1 from spilling into the exp bit: it
    // packs as 0xFFFF and unpackRoute turns it back into -1.
    return static_cast<std::uint16_t>(r.target) | (std::uint32_t {r.exp ? 1u : 0u} << 16);
}
std::uint64_t packEnds(const LiveRoute& r)
{
    // The floats travel as raw bits, so both ends of a route load and store as one atomic word.
    return std::uint64_t {std::bit_cast<std::uint32_t>(r.from)}
    | (std::uint64_t {std::bit_cast<std::uint32_t>(r.to)} << 32);
}
LiveRoute unpackRoute(std::uint32_t head, std::uint64_t ends)
{
    LiveRoute r;
    r.target = static_cast<std::int16_t>(static_cast<std::uint16_t>(head & 0xFFFFu));
    r.exp = static_cast<std::uint8_t>((head >> 16) & 1u);
    r.from = std::bit_cast<float>(static_cast<std::uint32_t>(ends & 0xFFFFFFFFu));
    r.to = std::bit_cast<float>(static_cast<std::uint32_t>(ends >> 32));
    return r;
}

// Where a route of the live table is a real target (0-69) rather than empty.
bool isLive(const LiveRoute& r)
{
    return r.target >= 0 && r.target < kFirstMacro;
}

// The live table's driver of p: the last route that targets it.
Driver findDriver(const RouteTable& table, P p)
{
    Driver found;
    for (int i = 0; i < static_cast<int>(kRouteCount); ++i) {
        const LiveRoute& r = table[static_cast<std::size_t>(i)];
        // Scans on after a match, so the precedence is that of driverOf and of the overwriting in
        // resolve. With four routes per macro, entry 13 is macro 3, route 1, counted from 0.
        if (isLive(r) && r.target == p)
            found = {i / kRoutesPerMacro, i % kRoutesPerMacro};
    }
    return found;
}
} // namespace

// ---- RouteExchange ----

RouteExchange::RouteExchange()
{
    const RouteTable empty {};
    // Slot 0 is named the newest before anything is published, so the slots must already hold a
    // valid empty table.
    for (Slot& slot : slots_)
        for (std::size_t i = 0; i < kRouteCount; ++i) {
            slot.heads[i].store(packHead(empty[i]), std::memory_order_relaxed);
            slot.ends[i].store(packEnds(empty[i]), std::memory_order_relaxed);
        }
    latest_.store(pack(0, 0, 0), std::memory_order_release);
}

// Returns a slot that this caller alone may write and that is not the newest. It spins until one
// is free, so there must be more slots than publishers at work at one time.
int RouteExchange::claimSlot()
{
    for (;;) {
        for (int i = 0; i < kSlots; ++i) {
            if (indexOf(latest_.load(std::memory_order_acquire)) == i)
                continue;
            Slot& slot = slots_[static_cast<std::size_t>(i)];
            // The acquire pairs with the release at the end of publish, so the check below sees an
            // index that the previous owner has just published.
            if (slot.owned.exchange(true, std::memory_order_acquire))
                continue;
            // It may have become the newest between the look and the claim (its owner
            // published and let go); the newest slot is never written.
            if (indexOf(latest_.load(std::memory_order_acquire)) == i) {
                slot.owned.store(false, std::memory_order_release);
                continue;
            }
            return i;
        }
    }
}

// Writes under a sequence count that is odd while the contents are changing, for example 6, 7, 8.
// The caller must own the slot, since two writers would spoil the count.
void RouteExchange::fillSlot(Slot& slot, const RouteTable& table)
{
    const std::uint32_t seq = slot.seq.load(std::memory_order_relaxed);
    slot.seq.store(seq + 1, std::memory_order_relaxed);
    // Keeps the route stores from becoming visible ahead of the odd count. Without it a reader
    // could copy new routes and still find the old even count.
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < kRouteCount; ++i) {
        slot.heads[i].store(packHead(table[i]), std::memory_order_relaxed);
        slot.ends[i].store(packEnds(table[i]), std::memory_order_relaxed);
    }
    slot.seq.store(seq + 2, std::memory_order_release);
}

// Copies a slot and accepts the copy only if the sequence count was even and did not move
// meanwhile. On failure `out` is left as it was.
bool RouteExchange::copySlot(int index, RouteTable& out) const
{
    const Slot& slot = slots_[static_cast<std::size_t>(index)];
    const std::uint32_t before = slot.seq.load(std::memory_order_acquire);
    if (before & 1u)
        return false;
    RouteTable copy;
    for (std::size_t i = 0; i < kRouteCount; ++i)
        copy[i]
            = unpackRoute(slot.heads[i].load(std::memory_order_relaxed), slot.ends[i].load(std::memory_order_relaxed));
    // Keeps the second look at the count after the route loads, otherwise a torn copy could pass.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.seq.load(std::memory_order_relaxed) != before)
        return false;
    out = copy;
    return true;
}

void RouteExchange::publish(const RouteTable& table, bool snap)
{
    const int index = claimSlot();
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    fillSlot(slot, table);
    std::uint64_t current = latest_.load(std::memory_order_relaxed);
    // A failed exchange reloads `current`, so the version and snap count are built on the latest
    // word and a concurrent requestSnap is not lost.
    while (!latest_.compare_exchange_weak(current,
        pack(static_cast<std::uint32_t>(index), versionOf(current) + 1, snapsOf(current) + (snap ? 1u : 0u)),
        std::memory_order_acq_rel, std::memory_order_relaxed)) { }
    // Let go only after the index is published. Earlier, another publisher could claim this slot
    // and rewrite it before it became the newest.
    slot.owned.store(false, std::memory_order_release);
}

// Asks for a jump without a new table: the index stays, and the version must move as well because
// take looks no further when it is unchanged.
void RouteExchange::requestSnap()
{
    std::uint64_t current = latest_.load(std::memory_order_relaxed);
    while (!latest_.compare_exchange_weak(current,
        pack(static_cast<std::uint32_t>(indexOf(current)), versionOf(current) + 1, snapsOf(current) + 1),
        std::memory_order_acq_rel, std::memory_order_relaxed)) { }
}

void RouteExchange::read(RouteTable& out) const
{
    // The newest slot is not rewritten while it is the newest, so a failed copy means another
    // table has been published. The index is therefore loaded afresh on each try.
    while (!copySlot(indexOf(latest_.load(std::memory_order_acquire)), out)) { }
}

// Hands over a table once per version. The taken version and snap count are updated without any
// locking between callers, so one thread at a time may call this.
RouteExchange::Change RouteExchange::take(RouteTable& out)
{
    // Bounded, unlike read: after four spoiled copies it reports no change and leaves the taken
    // version alone, so the next call tries again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::uint64_t current = latest_.load(std::memory_order_acquire);
        if (versionOf(current) == takenVersion_)
            return {};
        if (copySlot(indexOf(current), out)) {
            // Compares counts rather than a flag, so several snap requests between two calls merge
            // into one.
            const bool snap = snapsOf(current) != takenSnaps_;
            takenVersion_ = versionOf(current);
            takenSnaps_ = snapsOf(current);
            return {true, snap};
        }
    }
    return {};
}

// ---- BlockCtl ----

BlockCtl::BlockCtl()
{
    for (const ParamSpec& s : kParams) {
        const auto i = static_cast<std::size_t>(s.id);
        // Equal start and end values mean there is nothing to glide from before the first block is
        // resolved.
        from[i] = values[i] = to[i] = s.def;
        steps[i] = static_cast<std::int32_t>(s.def);
    }
}

// ---- text words ----

std::uint64_t packWord(std::string_view text)
{
    std::uint64_t word = 0;
    // Byte i lands in bits 8 * i and up, so "INIT" becomes 0x54494E49. The unsigned cast stops
    // bytes of 0x80 and above from setting all the higher bits.
    for (std::size_t i = 0; i < std::min<std::size_t>(8, text.size()); ++i)
        word |= std::uint64_t {static_cast<unsigned char>(text[i])} << (8 * i);
    return word;
}

std::string unpackWord(std::uint64_t word)
{
    std::string text;
    // A full word of eight characters has no NUL, so the loop bound ends it.
    for (int i = 0; i < 8; ++i) {
        const char c = static_cast<char>((word >> (8 * i)) & 0xFFu);
        if (c == '\0')
            break;
        text.push_back(c);
    }
    return text;
}

// ---- SynthControls ----

SynthControls::SynthControls()
{
    for (const ParamSpec& s : kParams) {
        const auto i = static_cast<std::size_t>(s.id);
        params[i].reset(s.def);
        steps[i].store(static_cast<std::int32_t>(s.def), std::memory_order_relaxed);
    }
    for (auto& word : macroNames)
        word.store(0, std::memory_order_relaxed);
    nameWords[0].store(0, std::memory_order_relaxed);
    nameWords[1].store(0, std::memory_order_relaxed);
    storeName("INIT");
}

void SynthControls::setMacroMap(const MacroMap& map, bool snap)
{
    RouteTable table;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kMacroCount); ++k) {
        const Macro& macro = map.macros[k];
        // Names travel outside the route exchange, one atomic word per macro, which the 8-byte
        // limit of nameView makes possible.
        macroNames[k].store(packWord(macro.nameView()), std::memory_order_relaxed);
        for (std::size_t r = 0; r < static_cast<std::size_t>(kRoutesPerMacro); ++r) {
            const MacroRoute& route = macro.routes[r];
            LiveRoute& live = table[k * kRoutesPerMacro + r];
            // Any target of 70 or more, kEmptyRoute included, becomes -1, the form isLive rejects.
            live.target = route.target < kFirstMacro ? static_cast<std::int16_t>(route.target) : std::int16_t {-1};
            live.from = route.from;
            live.to = route.to;
            live.exp = route.exp ? 1 : 0;
        }
    }
    routes.publish(table, snap);
}

void SynthControls::storeName(std::string_view text)
{
    // Cut at the first NUL, because unpackWord would stop there in the first word while name still
    // appended the second.
    const std::string_view kept = cutAtCharBoundary(text.substr(0, text.find('\0')), kNameBytes);
    nameWords[0].store(packWord(kept.substr(0, std::min<std::size_t>(8, kept.size()))), std::memory_order_relaxed);
    // The split at byte 8 may fall inside a multi-byte character. It is whole again once name
    // joins the two words.
    nameWords[1].store(packWord(kept.size() > 8 ? kept.substr(8) : std::string_view {}), std::memory_order_relaxed);
}

void SynthControls::storeCategory(std::string_view text)
{
    const std::string_view kept = cutAtCharBoundary(text.substr(0, text.find('\0')), kCategoryBytes);
    categoryWord.store(packWord(kept), std::memory_order_relaxed);
}

MacroMap SynthControls::macroMap() const
{
    RouteTable table;
    routes.read(table);
    MacroMap map;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kMacroCount); ++k) {
        Macro& macro = map.macros[k];
        const std::string text = unpackWord(macroNames[k].load(std::memory_order_relaxed));
        // At most 8 bytes go into the 12 zeroed ones, so the name stays NUL-terminated.
        std::copy(text.begin(), text.end(), macro.name.begin());
        for (std::size_t r = 0; r < static_cast<std::size_t>(kRoutesPerMacro); ++r) {
            const LiveRoute& live = table[k * kRoutesPerMacro + r];
            MacroRoute& route = macro.routes[r];
            route.target = isLive(live) ? static_cast<std::uint16_t>(live.target) : kEmptyRoute;
            route.from = live.from;
            route.to = live.to;
            route.exp = live.exp != 0;
        }
    }
    return map;
}

std::string SynthControls::name() const
{
    return unpackWord(nameWords[0].load(std::memory_order_relaxed))
        + unpackWord(nameWords[1].load(std::memory_order_relaxed));
}

std::string SynthControls::category() const
{
    return unpackWord(categoryWord.load(std::memory_order_relaxed));
}

// The value a parameter is heading for, not its smoothed one: its own setting, or its driving
// route evaluated at the macro's target position.
float SynthControls::effective(P p) const
{
    if (!isValidParam(p))
        return 0.0f;
    RouteTable table;
    routes.read(table);
    const Driver driver = findDriver(table, p);
    if (driver.macro < 0)
        return isStepped(p) ? static_cast<float>(steps[static_cast<std::size_t>(p)].load(std::memory_order_relaxed))
                            : params[static_cast<std::size_t>(p)].get();
    const LiveRoute& r = table[static_cast<std::size_t>(driver.macro * kRoutesPerMacro + driver.route)];
    const float m = params[static_cast<std::size_t>(kFirstMacro + driver.macro)].get();
    return evaluateRoute(p, r.from, r.to, r.exp != 0, m);
}

// Sets a parameter the way a user would expect to hear it: the value is stored directly when no
// macro drives it, otherwise the macro is moved to where the route yields it. That also moves the
// macro's other targets. The result names the driver, or -1 when there is none or p is invalid.
Driver SynthControls::drive(P p, float v)
{
    if (!isValidParam(p))
        return {};
    RouteTable table;
    routes.read(table);
    const Driver driver = findDriver(table, p);
    if (driver.macro < 0) {
        const float c = normalise(p, v);
        if (isStepped(p))
            steps[static_cast<std::size_t>(p)].store(static_cast<std::int32_t>(c), std::memory_order_relaxed);
        else
            params[static_cast<std::size_t>(p)].set(c);
        return driver;
    }
    const LiveRoute& r = table[static_cast<std::size_t>(driver.macro * kRoutesPerMacro + driver.route)];
    const float a = r.from;
    const float b = r.to;
    // With equal ends no macro position changes the result, and both formulas below would divide
    // by zero.
    if (a == b)
        return driver;
    float c = normalise(p, v);
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    c = c < lo ? lo : (c > hi ? hi : c);
    // Inverts evaluateRoute. From 100 to 10000 exponential, 1000 gives ln 10 / ln 100 = 0.5; from
    // 1 to 0 linear, 0.25 gives 0.75.
    float m = (r.exp != 0 && a > 0.0f && b > 0.0f) ? std::log(c / a) / std::log(b / a) : (c - a) / (b - a);
    m = m < 0.0f ? 0.0f : (m > 1.0f ? 1.0f : m);
    const P macro = static_cast<P>(kFirstMacro + driver.macro);
    params[static_cast<std::size_t>(macro)].set(normalise(macro, m));
    return driver;
}

void SynthControls::snapAll()
{
    // A non-finite target (only a direct store can make one) is not copied into the
    // smoothing, where it would stick.
    for (auto& p : params)
        if (std::isfinite(p.get()))
            p.snapNow();
}

bool SynthControls::beginBlock(int frames)
{
    // Returns before take, so a pending table or snap waits for the next block that has frames.
    if (frames <= 0)
        return false;
    const RouteExchange::Change change = routes.take(active_);
    // Snapping before the advance makes the new table and the jump to its parameter values land in
    // the same block.
    if (change.snap)
        snapAll();
    for (const ParamSpec& s : kParams) {
        if (s.curve == Curve::Stepped)
            continue;
        Param<float>& p = params[static_cast<std::size_t>(s.id)];
        p.advance(frames);
        if (!std::isfinite(p.smoothed) || !std::isfinite(p.ramp)) {
            // Smoothing never recovers from a non-finite value on its own: start again
            // from the default and glide to the target from there.
            p.smoothed = p.ramp = p.rampGoal = s.def;
            // The rest of the broken ramp is dropped too, so no leftover step is applied to the
            // default.
            p.rampStep = 0.0f;
            p.rampLeft = 0;
        }
    }
    return change.snap;
}

// Fills `ctl` for one block: own values first, then macro routes over them, then the start and end
// points. `continuing` says that `ctl` still holds the previous block's end values to glide from.
bool SynthControls::resolve(BlockCtl& ctl, int frames, float rate, bool snap, bool continuing)
{
    if (snap)
        snapAll();
    // beginBlock stands first so that the short circuit cannot skip it when `snap` is set.
    const bool snapped = beginBlock(frames) || snap;
    ctl.frames = std::max(1, frames);
    ctl.rate = rate;
    for (const ParamSpec& s : kParams) {
        const auto i = static_cast<std::size_t>(s.id);
        if (s.curve == Curve::Stepped) {
            const auto v = static_cast<std::int32_t>(
                normalise(s.id, static_cast<float>(steps[i].load(std::memory_order_relaxed))));
            ctl.steps[i] = v;
            ctl.values[i] = static_cast<float>(v);
        } else {
            // Normalising keeps a stray non-finite target that was snapped to out of the voices.
            ctl.values[i] = normalise(s.id, params[i].smoothed);
        }
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(kMacroCount); ++k) {
        // Already filled by the loop above. Routes cannot target macros, so this position does not
        // change while routes are applied.
        const float m = ctl.values[static_cast<std::size_t>(kFirstMacro) + k];
        for (std::size_t r = 0; r < static_cast<std::size_t>(kRoutesPerMacro); ++r) {
            const LiveRoute& route = active_[k * kRoutesPerMacro + r];
            if (!isLive(route))
                continue;
            const P target = static_cast<P>(route.target);
            const float y = evaluateRoute(target, route.from, route.to, route.exp != 0, m);
            const auto t = static_cast<std::size_t>(target);
            // Routes run in table order, so the last one on a target wins. The parameter's own
            // setting is untouched and returns once the route is gone.
            ctl.values[t] = y;
            if (isStepped(target))
                ctl.steps[t] = static_cast<std::int32_t>(y);
        }
    }
    // Done after the routes, so the limit holds whether a bank came from its own step or from a
    // macro.
    for (P bank : {O1Bank, O2Bank})
        ctl.steps[static_cast<std::size_t>(bank)] = std::clamp(ctl.steps[static_cast<std::size_t>(bank)], 0, 5);
    // Must read the old `to` before it is replaced. If the last block ended at 0.2 and this one
    // resolves to 0.6, it runs from 0.2 to 0.6; after a snap it is 0.6 throughout.
    ctl.from = (snapped || !continuing) ? ctl.values : ctl.to;
    ctl.to = ctl.values;
    return snapped;
}

} // namespace jorv::synth
