// The render page's view of the players and the JORV_RENDER start-up hook. The CREATE panel's
// render row reaches the page through renderCreatePlayers (MainComponent_Create.cpp).
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/stems/StemRouter.h"
#include "ui/edit/RenderPage.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/settings/SettingsWindow.h"

#include <cmath>

namespace {

// Gives the render page callbacks that read the players' samples, kits, names, stems and deck
// positions when the page asks, so it sees the state of that moment and not of the wiring.
// Callbacks that index the book or the engine first check the player and answer an empty value or
// zero when it is out of range. The start-up hook then drives the same page: refresh, one choice
// for all, start.
constexpr int kStemModelLoading = 1; // the stem worker's phase while its model is being made

} // namespace

void MainComponent::wireRenderPage()
{
    auto& page = *settings->renderPage;
    const auto valid = [](int p) { return p >= 0 && p < kPlayers; };
    page.captureSession = [this] { return project->captureProject(); };
    page.sampleOf = [this, valid](int p) {
        return valid(p) ? book.samples[static_cast<std::size_t>(p)] : std::shared_ptr<const jorv::SampleData> {};
    };
    // A kit set counts only while the player is in mode 4; in another mode the page gets none,
    // even if the book still holds one.
    page.kitOf = [this, valid](int p) {
        if (!valid(p) || engine.players[static_cast<std::size_t>(p)]->mode.get() != 4)
            return std::shared_ptr<const jorv::KitSet> {};
        return book.kitSets[static_cast<std::size_t>(p)];
    };
    page.nameOf = [this, valid](int p) -> juce::String {
        if (!valid(p))
            return {};
        const auto i = static_cast<std::size_t>(p);
        const int mode = engine.players[i]->mode.get();
        // A kit is named after itself only when no sample is loaded. Otherwise the sample name
        // wins, then in mode 3 the synth's name, and last the book's own name.
        if (mode == 4 && book.samples[i] == nullptr) {
            const auto& name = book.kits[i].name;
            return name.empty() ? juce::String("NEW KIT") : jorv::ui::fromUtf8(name).toUpperCase();
        }
        if (book.sampleNames[i].isNotEmpty())
            return book.sampleNames[i];
        if (mode == 3)
            return jorv::ui::fromUtf8(engine.players[i]->synth.name());
        return book.names[i];
    };
    page.pathOf = [this, valid](int p) { return valid(p) ? book.samplePaths[static_cast<std::size_t>(p)] : juce::String(); };
    page.stemMaskOf
        = [this, valid](int p) { return valid(p) ? engine.players[static_cast<std::size_t>(p)]->stems.get() : 0; };
    // The router is looked up at each call and may be null, which reads as memory not full.
    page.stemMemoryFull = [this](int p) {
        const auto* router = rig.stemRouter();
        return router != nullptr && router->memoryFull(p);
    };
    page.stemsOf = [this](int p) {
        const auto* router = rig.stemRouter();
        return router != nullptr ? router->heldFor(p) : std::shared_ptr<const jorv::stems::StemSet> {};
    };
    // Without a router at wiring time this callback stays unset.
    if (rig.stemRouter() != nullptr)
        page.stemsPreparing = [this] {
            const auto* router = rig.stemRouter();
            return router != nullptr && router->worker().phase() == kStemModelLoading;
        };
    // A song played as a deck: the grid last handed to the deck, where the deck starts, and
    // its loop when one is on with both ends finite.
    page.trackSpanOf = [this, valid](int p) -> std::optional<jorv::ui::RenderPage::TrackSpan> {
        if (!valid(p) || !decks->hasSong(p))
            return std::nullopt;
        const auto& grid = decks->memos[static_cast<std::size_t>(p)].sent;
        const auto view = decks->viewOf(p);
        jorv::ui::RenderPage::TrackSpan span;
        // A tempo that is zero, negative or not finite becomes 0, which stands for no usable grid.
        span.bpm = grid.bpm > 0.0 && std::isfinite(grid.bpm) ? grid.bpm : 0.0;
        span.firstDownbeatSec = std::isfinite(grid.firstDownbeatSec) ? grid.firstDownbeatSec : 0.0;
        span.startBar = view.homeBar;
        // Bars become seconds at four beats each: at 120 bpm, with the first downbeat at 0.5 s and
        // home bar 8, the start is 0.5 + 8 * 4 * 60 / 120 = 16.5 s. With no tempo it is 0, which
        // avoids dividing by zero.
        span.startSec = span.bpm > 0.0 ? span.firstDownbeatSec + view.homeBar * 4.0 * 60.0 / span.bpm : 0.0;
        if (view.loopShown && std::isfinite(view.loopStartBar) && std::isfinite(view.loopEndBar)) {
            span.loop = true;
            span.loopFromBar = view.loopStartBar;
            span.loopToBar = view.loopEndBar;
        }
        return span;
    };
}

void MainComponent::renderAllFromHook(int mode)
{
    // Mode 1 renders all and mode 2 copies all; other values do nothing and don't even make the
    // settings.
    if (mode != 1 && mode != 2)
        return;
    // Must come before the page is reached, since the page belongs to settings.
    ensureSettings();
    auto& page = *settings->renderPage;
    page.refresh();
    page.setAll(mode == 1 ? jorv::ui::RenderPage::render : jorv::ui::RenderPage::copy);
    page.start();
}
