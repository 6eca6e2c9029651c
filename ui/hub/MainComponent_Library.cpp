// The samples browser's and the whole players' side of the main window: building the samples
// panel (and the plug-in's narrow tab) with the browser that drives it and the whole players
// behind its favourites shelf; the adapters through which the two controllers (ui/library:
// SampleBrowser, WholePlayers) reach the master bar, the decks, the tracks view, the scenes,
// the kits, synth presets, mixer and strips, the favourites store and the settings window.
#include "ui/hub/MainComponent.h"

#include "ui/ai/AiPanel.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/library/SamplesPanel.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

// Lets the sample browser and the whole players work on the main window through two adapters,
// which turn their calls into reads and writes on the window's members. buildSamples makes the
// panel first, then each adapter before the controller that takes it by reference, and last the
// callbacks that reach those controllers. From then on openSamples and closeSamples pass requests
// to the browser, and the controllers answer through their adapters. The adapters hold no state
// beyond a plain reference to the window, so they must not be used after it is gone.
struct MainComponent::BrowserLink final : jorv::ui::SampleBrowserHost {
    explicit BrowserLink(MainComponent& m)
        : main(m)
    {
    }

    int keyRoot() const override { return main.masterBar != nullptr ? main.masterBar->keyRoot : 0; }
    int mood() const override { return main.masterBar != nullptr ? main.masterBar->mood : 0; }

    // A deck's song and key as the decks and the DJ key know them; unknown (tonic -1) when
    // nothing told the key.
    jorv::ui::samplenow::Deck deckOf(int player) const override
    {
        jorv::ui::samplenow::Deck d;
        // A player outside 0 to kPlayers - 1 gets the default Deck, so the array index further
        // down needs no check of its own.
        if (player < 0 || player >= kPlayers)
            return d;
        d.track = main.decks->hasSong(player);
        d.key = main.djKey->knownKey(player);
        // The tempo is taken from the deck's memo only while a song is there; without one it is
        // 0.0, so a number left in the memo is not passed off as a live grid.
        d.gridBpm = d.track ? main.decks->memos[static_cast<std::size_t>(player)].sent.bpm : 0.0;
        return d;
    }
    bool hearing() const override { return main.hearPass.isThreadRunning(); }

    void pollDecks() override
    {
        // The decks are synced before the shelf and the DJ key are polled, so whatever those two
        // read from the decks belongs to this round and not to the last one.
        main.decks->syncDecks();
        main.shelf->poll();
        main.djKey->poll();
    }

    void closeTracksView() override { main.shelf->closeView(); }
    void layOut() override { main.resized(); }
    void raiseOverlays() override
    {
        // Whatever was just raised would cover the map overlay, so it goes back on top; false
        // keeps the keyboard focus where it is.
        if (main.mapOverlay != nullptr)
            main.mapOverlay->toFront(false);
    }
    void focusWindow() override { main.grabKeyboardFocus(); }
    void lightSamples(bool on) override
    {
        // The pill and the narrow tab are two lamps for one state. Either may be missing (the tab
        // is built for a plug-in window only), so each is tested by itself, and each repaints only
        // when its state really changes.
        auto* pill = main.masterBar != nullptr ? main.masterBar->samplesToggle.get() : nullptr;
        if (pill != nullptr && pill->on != on) {
            pill->on = on;
            pill->repaint();
        }
        if (main.samplesTab != nullptr && main.samplesTab->active != on) {
            main.samplesTab->active = on;
            main.samplesTab->repaint();
        }
    }

    void refreshLibraryView() override { main.refreshLibraryView(); }

    MainComponent& main;
};

struct MainComponent::WholeLink final : jorv::ui::WholePlayersHost {
    explicit WholeLink(MainComponent& m)
        : main(m)
    {
    }

    // Clamping keeps the index inside the per-player arrays, but it also redirects a bad number:
    // -1 reads or writes player 0 and kPlayers the last player. Callers still have to pass a real
    // player.
    static std::size_t at(int p) { return static_cast<std::size_t>(std::clamp(p, 0, kPlayers - 1)); }

    jorv::SessionData captureProject() const override { return main.project->captureProject(); }
    std::shared_ptr<const jorv::SampleData> sceneSample(const std::string& path) const override
    {
        return main.scenes->cachedSample(path);
    }
    std::array<int, 8> padPicks(int p) const override { return main.playerKits->padCursor[at(p)]; }
    bool synthChosen(int p) const override { return main.playerSynths->chosen[at(p)]; }
    bool blocksCannotRun() const override
    {
        // True takes three things together: a device manager exists, it has no open device, and
        // the rig is not a plug-in. A null manager therefore answers false, and so does a plug-in.
        auto* manager = main.rig.devices();
        return manager != nullptr && manager->getCurrentAudioDevice() == nullptr && !main.rig.isPlugin();
    }
    jorv::stems::StemRouter* stemRouter() override { return main.rig.stemRouter(); }
    bool mixerLabel(int p, juce::String& label) const override
    {
        // The subword wins over the word when it has text. The label is written even for an unused
        // channel, so the caller must go by the returned flag and not by whether the label is
        // empty.
        const auto channel = main.mixer->channel(p);
        label = channel.subword.isNotEmpty() ? channel.subword : channel.word;
        return channel.used;
    }

    void drainSceneRetirement() override { main.drainSceneRetirement(); }
    void absorbSceneLandings() override { main.scenes->absorbLandings(); }

    void kitArrived(int p, const std::array<bool, 8>& missing) override { main.playerKits->kitArrived(p, missing); }
    void setPadPicks(int p, const std::array<int, 8>& picks) override { main.playerKits->padCursor[at(p)] = picks; }
    void setKitKeysDucker(int p, bool on) override { main.playerKits->keyedDucker[at(p)] = on; }
    void setSynthChosen(int p, bool chosen) override { main.playerSynths->chosen[at(p)] = chosen; }
    void setDeck(int p, int launch, int loop, int jump, bool keyLinked) override
    {
        // The three numbers are filled in by position, so their order here must match the fields
        // of the deck settings: launch, loop, jump.
        main.decks->deckSettings[at(p)] = {launch, loop, jump};
        main.djKey->linked[at(p)] = keyLinked;
    }
    void showReplaced(int p) override
    {
        main.playerLoads->refreshSlices(p);
        // When the replaced player leads, the watch on the master is reset to its defaults, so
        // nothing remembered about the former content is compared with the new one.
        if (p == main.masterSection->masterState.slot)
            main.masterSection->masterWatch = {};
        // Players are numbered across banks, so p / kStrips is the bank and p % kStrips the strip.
        // If kStrips were 4, player 6 would be strip 2 of bank 1. Rebinding is needed only when
        // that bank is on screen; another bank is bound when it is chosen.
        if (p / kStrips == main.bank)
            main.bindBank(main.bank);
        if (main.mixerPanel != nullptr && main.mixerPanel->isVisible())
            main.mixerPanel->refreshChannels();
    }

    juce::StringArray favoriteNames() override
    {
        // The rescan comes first so that the returned names, a copy, include changes made to the
        // store since the last call.
        main.favorites.rescan();
        return main.favorites.names;
    }
    std::optional<jorv::ui::wholeplayer::Preset> loadFavorite(
        const juce::String& name, juce::String* reason) const override
    {
        return main.favorites.load(name, reason);
    }
    std::int64_t favoriteModifiedMs(const juce::String& name) const override
    {
        return main.favorites.modifiedMs(name);
    }
    bool saveFavorite(const jorv::ui::wholeplayer::Preset& preset, juce::String& error) override
    {
        return main.favorites.save(preset, error);
    }
    bool removeFavorite(const juce::String& name, int& deleted) override
    {
        return main.favorites.remove(name, &deleted);
    }
    juce::String cleanFavoriteName(const juce::String& typed) const override
    {
        return jorv::ui::FavoriteStore::cleanName(typed);
    }

    void showFavorites(std::vector<jorv::ui::SamplesPanel::Favorite> list) override
    {
        if (main.samplesPanel != nullptr)
            main.samplesPanel->setFavorites(std::move(list));
    }
    void flashStrip(int p, const juce::String& text) override
    {
        // Gives the strip's place in the shown bank, which is negative or at least kStrips for a
        // player of another bank. The message is then dropped and not flashed on a strip that
        // shows someone else.
        const int strip = p - kStrips * main.bank;
        if (strip >= 0 && strip < kStrips)
            main.strips[static_cast<std::size_t>(strip)]->fileName.flash(text);
    }

    MainComponent& main;
};

void MainComponent::buildSamples()
{
    samplesPanel = std::make_unique<jorv::ui::SamplesPanel>(tagLibrary);
    auto& panel = *samplesPanel;
    panel.setVisible(false);
    addChildComponent(panel);

    browserLink = std::make_unique<BrowserLink>(*this);
    browser = std::make_unique<jorv::ui::SampleBrowser>(
        engine, transport, book, tagLibrary, kindPass, traitsPass, panel, *browserLink);
    wholeLink = std::make_unique<WholeLink>(*this);
    wholePlayers = std::make_unique<jorv::ui::WholePlayers>(engine, transport, book, *wholeLink);

    // These callbacks use wholePlayers without a null test, so they are set only once it exists.
    panel.onSaveFavorite = [this](int player) { wholePlayers->addFavorite(player); };
    panel.onRemoveFavorite = [this](const juce::String& name) { wholePlayers->removeFavorite(name); };
    wholePlayers->refreshFavorites();
    browser->loadHearts();
    // Key presses made while the panel has the focus are also offered to the window's own input
    // handler, which would otherwise miss them.
    panel.addKeyListener(&windowInput);

    // The master bar's SAMPLES pill and its hover-open are wired with the bar
    // (MainComponent_MasterBar.cpp). The narrow tab is for a host's window only.
    if (!rig.isPlugin())
        return;
    samplesTab = std::make_unique<jorv::ui::SamplesTab>();
    // The tab decides by the browser's own state and not by its lamp, which lightSamples merely
    // paints to match.
    samplesTab->onClick = [this] {
        if (browser->isOpen())
            closeSamples();
        else
            openSamples(false);
    };
    samplesTab->setVisible(true);
    addAndMakeVisible(*samplesTab);
}

void MainComponent::openSamples(bool hearts)
{
    // A request that comes before buildSamples has made the browser does nothing; it is not
    // remembered for later.
    if (browser != nullptr)
        browser->open(hearts);
}

void MainComponent::closeSamples()
{
    if (browser != nullptr)
        browser->close();
}

void MainComponent::refreshLibraryView()
{
    if (settings != nullptr && settings->aiPage != nullptr)
        settings->aiPage->applyView();
}
