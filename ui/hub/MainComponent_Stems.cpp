// Stems on players: a stem choice reaches the router, and every 40 ms each shown strip and
// the edit window get the player's stem status, the peak readers of the chosen stems and the
// map of separated chunks while the separation runs.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/stems/StemSet.h"
#include "ui/edit/EditWindow.h"
#include "ui/strips/StemFace.h"
#include "ui/strips/StripComponent.h"

namespace {

// Replaces a track view's separated-chunk map only when it changed.
void showSpans(jorv::ui::TrackView& view, std::vector<bool> spans, int chunkFrames)
{
    // Both parts are compared because the same flags with another chunk length cover different
    // frames. The poll repeats this call for a strip many times a second, so an unchanged map must
    // not reach the view again.
    if (view.stemSpans == spans && view.stemSpanFrames == chunkFrames)
        return;
    view.setStemSpans(std::move(spans), chunkFrames);
}

// The edit window's own picker and views, where the window has them; its track face and deck
// row otherwise.
template <class Window>
void feedEditWindow(Window& w, const jorv::ui::StemStatus& status, const jorv::ui::stemface::PeakReader& reader,
    std::uint64_t key, const void* identity, const jorv::ui::stemface::PeakReader& rest)
{
    // The choice is made at compile time. It works because Window is a template parameter: the
    // branch not taken is never instantiated, so a window type without setStemStatus still
    // compiles.
    if constexpr (requires { w.setStemStatus(status); })
        w.setStemStatus(status);
    else
        w.deckRow.setStemStatus(status);
    if constexpr (requires { w.setStemPeaks(reader, key, identity, rest); })
        w.setStemPeaks(reader, key, identity, rest);
    else
        (void)identity;
}

} // namespace

// Only the low four bits of the mask count as stems, so 19 acts as 3 and 16 acts as 0. A player
// number out of range is ignored.
void MainComponent::pickStem(int player, int mask)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    auto* router = rig.stemRouter();
    // The router is asked only when it exists, at least one stem is chosen and the player has a
    // sample to separate. Otherwise the mask is written straight into the player's state, which is
    // also how a choice is cleared with 0.
    if (router != nullptr && (mask & 15) != 0 && book.samples[i] != nullptr)
        router->choose(player, state, book.samples[i], mask & 15, state.mode.get() == 0);
    else
        state.stems.set(mask & 15);
    jorv::ui::diag::log("stems: strip " + juce::String(player + 1) + " plays "
        + juce::String(jorv::ui::stemwords::words(mask)) + (router == nullptr ? " (no separator here)" : ""));
}

// Builds the status afresh from the player's state and the router. Without a router, or for a
// player out of range, the default status goes back with available not set.
jorv::ui::StemStatus MainComponent::stemStatusOf(int player)
{
    jorv::ui::StemStatus s;
    auto* router = rig.stemRouter();
    if (router == nullptr || player < 0 || player >= kPlayers)
        return s;
    s.available = true;
    const auto& state = *engine.players[static_cast<std::size_t>(player)];
    s.stems = state.stems.get();
    // A deck with a song has its own stem state, which takes the place of the player's.
    s.heard = state.deck.hasSong.get() != 0 ? state.deck.stemState.get() : state.stemStatus.get();
    s.memoryFull = router->memoryFull(player);
    // With no stem chosen the chunk counts, the failure flag and preparing keep their defaults,
    // even if the router still holds a set.
    if (s.stems == 0)
        return s;
    if (const auto set = router->heldFor(player); set != nullptr) {
        s.chunks = set->chunks;
        // The acquire loads make visible here whatever another thread wrote before a matching
        // release store.
        s.readyChunks = set->readyCount.load(std::memory_order_acquire);
        s.failed = set->failed.load(std::memory_order_acquire);
    }
    // The phase belongs to the router's worker as a whole, not to this player's set.
    s.preparing = router->worker().phase() == 1;
    return s;
}

void MainComponent::pollStems()
{
    auto* router = rig.stemRouter();
    const auto peaksOf = [&](int p, std::uint64_t& key, const void*& identity, jorv::ui::stemface::PeakReader& rest) {
        const auto i = static_cast<std::size_t>(p);
        return jorv::ui::stemface::peaksFor(router, p, *engine.players[i], book.samples[i], key, identity, rest);
    };
    for (int s = 0; s < kStrips; ++s) {
        // A strip whose player number lies past the last player is skipped and keeps what it
        // showed before.
        const int p = playerOf(s);
        if (p >= kPlayers)
            continue;
        auto& strip = *strips[static_cast<std::size_t>(s)];
        strip.setStemStatus(stemStatusOf(p));
        std::uint64_t key = 0;
        const void* identity = nullptr;
        jorv::ui::stemface::PeakReader rest;
        auto reader = peaksOf(p, key, identity, rest);
        strip.setStemPeaks(std::move(reader), key, identity, std::move(rest));
        int chunkFrames = 0;
        // chunkFrames is filled by this call through a reference, so it must finish before
        // showSpans reads the value; folding both into one expression would leave the order of
        // evaluation open.
        auto spans
            = jorv::ui::stemface::spansToShow(router, p, *engine.players[static_cast<std::size_t>(p)], chunkFrames);
        showSpans(strip.trackFace.trackView, std::move(spans), chunkFrames);
    }
    if (editWindow == nullptr || focusStrip < 0)
        return;
    const int p = playerOf(focusStrip);
    if (p >= kPlayers)
        return;
    std::uint64_t key = 0;
    const void* identity = nullptr;
    jorv::ui::stemface::PeakReader rest;
    // Unlike the strips, the edit window takes the readers by const reference, so nothing is moved
    // here.
    const auto reader = peaksOf(p, key, identity, rest);
    feedEditWindow(*editWindow, stemStatusOf(p), reader, key, identity, rest);
    int chunkFrames = 0;
    auto spans = jorv::ui::stemface::spansToShow(router, p, *engine.players[static_cast<std::size_t>(p)], chunkFrames);
    showSpans(editWindow->trackFace.trackView, std::move(spans), chunkFrames);
}
