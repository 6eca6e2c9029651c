// The track shelf, the deck actions and the DJ key on a real engine, without a window: the
// engine's own offline host (whose players' rings the decks fill), a players' book, and
// recording stand-ins for the rest of the interface (the tracks panel is a real one, shown by
// no window; the sample library is a tag store of the rig's own). The stand-ins lend simple
// words of their own for the panels' words. Every rig gets a HOME of its own, so the support
// folder, the track cache and the log belong to one test.
#pragma once

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "services/players/PlayerBook.h"
#include "tests/support/EngineHost.h"
#include "tests/support/SampleFixtures.h"
#include "ui/tracks/tests/TrackFixtures.h"
#include "ui/tracks/DeckActions.h"
#include "ui/tracks/DjKey.h"
#include "ui/tracks/TrackShelf.h"
#include "ui/tracks/TracksPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui::test {

// The window as the track shelf sees it: its tracks panel, the sample library's folders and
// rows, and whether the view shows.
struct FakeShelfHost final : TrackShelfHost {
    TracksPanel* panel() override { return &tracksPanel; }
    void showView(bool open) override
    {
        tracksPanel.setVisible(open);
        views.push_back(open);
    }
    bool kindsPassRunning() const override { return kindsRunning; }
    bool isPlugin() const override { return plugin; }
    const std::vector<juce::File>& libraryFolders() const override { return folders; }
    library::TagStore& libraryRows() override { return rows; }
    void saveLibrary() override { ++saves; }
    void libraryChanged() override { ++changes; }

    TracksPanel tracksPanel;
    std::vector<bool> views; // every showing (true) and hiding of the view
    bool kindsRunning = false;
    bool plugin = false;
    std::vector<juce::File> folders;
    library::TagStore rows;
    int saves = 0;
    int changes = 0;
};

// The strips and the edit window as the deck actions see them, recording what they are shown.
struct FakeDeckHost final : DeckHost {
    struct Shown {
        bool track = false;
        double bpm = 0.0;
        juce::String title, artist;
        std::optional<DeckPrefs> prefs;
        std::optional<DeckFace> face;
    };

    int bank() const override { return shownBank; }
    int editStrip() const override { return edit; }
    stems::StemRouter* stemRouter() override { return nullptr; }
    void refreshSlices(int player) override { refreshed.push_back(player); }
    void syncStrip(int strip) override { synced.push_back(strip); }
    void syncEditRow(int strip) override
    {
        if (strip == edit)
            ++editSyncs;
    }
    void showSongTitle(int strip, const juce::String& title, const juce::String& artist) override
    {
        strips[at(strip)].title = title;
        strips[at(strip)].artist = artist;
    }
    void showTrack(int strip, bool track, double bpm) override
    {
        strips[at(strip)].track = track;
        strips[at(strip)].bpm = bpm;
    }
    void showEditTrack(bool loaded, double) override { editTrack = loaded; }
    void showDeckPrefs(int strip, const DeckPrefs& prefs) override { strips[at(strip)].prefs = prefs; }
    void showFace(int strip, const DeckFace& face) override { strips[at(strip)].face = face; }
    void showStems(int, int) override { }
    void showEditStems(int) override { }

    // The deck row's lengths and launch words, as the strips offer them.
    const char* launchWord(int launch) const override
    {
        static constexpr const char* words[3] {"BAR", "1/16", "NOW"};
        return words[launch];
    }
    DeckLength loopLength(int index) const override
    {
        static constexpr DeckLength lengths[8] {{0.25, "1/4"}, {0.5, "1/2"}, {1.0, "1"}, {2.0, "2"}, {4.0, "4"},
            {8.0, "8"}, {16.0, "16"}, {32.0, "32"}};
        return lengths[index];
    }
    DeckLength jumpLength(int index) const override
    {
        static constexpr DeckLength lengths[7] {
            {1.0, "1"}, {2.0, "2"}, {4.0, "4"}, {8.0, "8"}, {16.0, "16"}, {32.0, "32"}, {64.0, "64"}};
        return lengths[index];
    }
    juce::String stemWords(int mask) const override { return "stems " + juce::String(mask); }

    static std::size_t at(int strip) { return static_cast<std::size_t>(std::clamp(strip, 0, kDeckStrips - 1)); }

    int shownBank = 0;
    int edit = -1;
    std::array<Shown, kDeckStrips> strips {};
    std::optional<bool> editTrack;
    std::vector<int> refreshed;
    std::vector<int> synced;
    int editSyncs = 0;
};

// The master bar, the master section and the pitch blocks as the DJ key sees them.
struct FakeKeyHost final : DjKeyHost {
    int bank() const override { return shownBank; }
    BarKey barKey() const override { return bar; }
    void setBarKey(int root, int mood) override
    {
        retunes.emplace_back(bar.root, root);
        bar.root = root;
        bar.mood = mood;
    }
    void switchAutoOn() override { bar.autoOn = true; }
    void showLeader(int track, int) override { leader = track; }
    void logPitch(int player, float, float) override { pitchLogs.push_back(player); }
    void retuneTakes(int, float) override { }
    void syncStrip(int strip) override { synced.push_back(strip); }
    void syncEditRow(int) override { }
    void showKey(int strip, const KeyFace& face) override { faces[static_cast<std::size_t>(strip)] = face; }
    // Note names with sharps and "m" for minor; shifts signed.
    juce::String keyName(int root, bool minor) const override
    {
        static const char* names[12] {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        return root < 0 || root > 11 ? juce::String("-") : juce::String(names[root]) + (minor ? "m" : "");
    }
    juce::String shiftWord(int n) const override { return (n > 0 ? "+" : "") + juce::String(n); }

    int shownBank = 0;
    BarKey bar {0, 1, false}; // C major, AUTO off
    std::vector<std::pair<int, int>> retunes; // (from, to) roots
    int leader = 0;
    std::vector<int> pitchLogs;
    std::vector<int> synced;
    std::array<KeyFace, kDeckStrips> faces {};
};

struct DeckRig {
    DeckRig()
        : shelf(supportFolder(), book, shelfHost)
        , decks(*engineHost.engine, engineHost.transport, book, shelf, deckHost)
        , djKey(*engineHost.engine, book, shelf, decks, keyHost)
    {
    }

    PlayerState& player(int p) { return engineHost.player(p); }
    Transport& transport() { return engineHost.transport; }
    static juce::String log() { return diag::readAll(); }

    // Puts a song on a player as the sample-loading code would.
    void put(int p, std::shared_ptr<const SampleData> sample, const juce::String& path)
    {
        book.samples[static_cast<std::size_t>(p)] = std::move(sample);
        book.samplePaths[static_cast<std::size_t>(p)] = path;
    }

    // Makes the cache know the path under a key (TrackFixtures' keySong).
    std::string keyed(const juce::String& path, double bpm, double downbeat, const std::vector<int>& cueBars = {})
    {
        return keySong(shelf.cache, path, bpm, downbeat, cueBars);
    }

    std::vector<track::DeckCommand> drain(int p)
    {
        std::vector<track::DeckCommand> out;
        track::DeckCommand c;
        while (player(p).deckCommands.pop(c))
            out.push_back(c);
        return out;
    }
    int drainLoads(int p)
    {
        int n = 0;
        std::unique_ptr<track::DeckLoad> load;
        while (player(p).deckLoads.pop(load))
            ++n;
        return n;
    }

    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::EngineHost engineHost;
    PlayerBook book;
    FakeShelfHost shelfHost;
    FakeDeckHost deckHost;
    FakeKeyHost keyHost;
    TrackShelf shelf;
    DeckActions decks;
    DjKey djKey;
};

} // namespace jorv::ui::test
