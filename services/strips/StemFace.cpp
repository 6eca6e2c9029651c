/*
 * Joins a player's stem mask with the set the router holds for that player, and hands views plain
 * values and closures to draw from. Each call asks the router afresh, and the readers keep the set
 * they got alive by shared ownership. Ready counts and failure are loaded with acquire order, as
 * the separation may still be running while views read.
 */
#include "services/strips/StemFace.h"

#include "app/widgets/StemPicker.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/stems/StemSet.h"

#include <memory>

namespace jorv::ui {

std::string stemwords::words(int mask)
{
    mask &= 15;
    if (mask == 0 || mask == 15)
        return "ALL";
    static const char* const kWords[4] {"DRUMS", "BASS", "VOCALS", "MUSIC"};
    std::string out;
    for (int k = 0; k < 4; ++k) {
        if ((mask & (1 << k)) == 0)
            continue;
        if (!out.empty())
            out += '+';
        out += kWords[k];
    }
    return out;
}

namespace {

constexpr int kModelLoading = 1; // the stem worker's phase while its model is being made

stemface::PeakReader readerOver(std::shared_ptr<const stems::StemSet> set, int mask)
{
    // The lambda owns a share of the set, so it can be called after the router has let the set go.
    return [set = std::move(set), mask](
               int first, int end, int columns, float* mins, float* maxs, unsigned char* ready) -> int {
        if (mins == nullptr || maxs == nullptr || columns < 1)
            return 0;
        if (ready == nullptr)
            return set->peaks(mask, first, end, columns, mins, maxs, nullptr);
        // The set wants a bool array but callers pass bytes, so the flags go through a buffer. It
        // starts all false, so a column the set leaves untouched reads as 0.
        const std::unique_ptr<bool[]> flags(new bool[static_cast<std::size_t>(columns)]());
        const int n = set->peaks(mask, first, end, columns, mins, maxs, flags.get());
        for (int i = 0; i < columns; ++i)
            ready[i] = flags[static_cast<std::size_t>(i)] ? 1 : 0;
        return n;
    };
}

} // namespace

stemface::PeakReader stemface::peaksFor(stems::StemRouter* router, int player, const PlayerState& state,
    const std::shared_ptr<const SampleData>& sample, std::uint64_t& key, const void*& identity, PeakReader& rest)
{
    // Cleared before any return, so a refusal never leaves the caller an older key, address or
    // reader.
    key = 0;
    identity = nullptr;
    rest = nullptr;
    if (router == nullptr)
        return {};
    const int m = state.stems.get() & 15;
    if (m == 0 || m == 15 || router->memoryFull(player))
        return {};
    auto set = router->heldFor(player);
    if (set == nullptr || set->failed.load(std::memory_order_acquire) || set->sample == nullptr
        || set->sample != sample)
        return {};
    // With mask 5 and 3 ready chunks the key is 5 * 2^32 + 3 = 21474836483, so either change gives
    // a new key. The 32-bit cast keeps the count out of the mask's half.
    key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(set->readyCount.load(std::memory_order_acquire)))
        | (static_cast<std::uint64_t>(m) << 32);
    identity = set.get();
    // Takes its copy of the set before the next line moves it away. Mask 5 leaves 10 for the rest.
    rest = readerOver(set, m ^ 15);
    return readerOver(std::move(set), m);
}

std::vector<bool> stemface::spansToShow(
    stems::StemRouter* router, int player, const PlayerState& state, int& chunkFrames)
{
    chunkFrames = 0;
    if (router == nullptr || state.stems.get() == 0)
        return {};
    const auto set = router->heldFor(player);
    if (set == nullptr || set->complete() || set->failed.load(std::memory_order_acquire))
        return {};
    chunkFrames = set->chunkFrames;
    // A negative count would turn into a huge size without the clamp.
    std::vector<bool> out(static_cast<std::size_t>(std::max(0, set->chunks)));
    for (int c = 0; c < set->chunks; ++c)
        out[static_cast<std::size_t>(c)] = set->chunkIsReady(c);
    return out;
}

StemStatus stemface::statusOf(stems::StemRouter* router, int player, const PlayerState* state)
{
    StemStatus s;
    if (router == nullptr || state == nullptr)
        return s;
    s.available = true;
    s.stems = state->stems.get();
    s.heard = state->deck.hasSong.get() != 0 ? state->deck.stemState.get() : state->stemStatus.get();
    s.memoryFull = router->memoryFull(player);
    if (s.stems == 0)
        return s;
    if (const auto set = router->heldFor(player); set != nullptr) {
        s.chunks = set->chunks;
        s.readyChunks = set->readyCount.load(std::memory_order_acquire);
        s.failed = set->failed.load(std::memory_order_acquire);
    }
    // The phase is the worker's own, not this player's.
    s.preparing = router->worker().phase() == kModelLoading;
    return s;
}

} // namespace jorv::ui
