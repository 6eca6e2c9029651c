// Players moved whole: a player captured with its strip card, queued for another slot (its
// sample and kit decoded on the whole-player loader first when they are not at hand), posted
// one at a time as a one-player scene payload for the hand-over bar, watched until it lands
// (posted again when another scene took its place), then mirrored into the players' book and
// checked field by field in the log. A copy of one player onto another and the favourites
// (saved, listed, applied, removed) take the same road.
//
// The main window owns one and calls `checkLanding` and `pump` from its 40 ms poll; the
// strips' copy and favourite gestures and the samples view's favourites shelf call the rest.
// What belongs to the rest of the interface (the scenes, kits, synth presets, decks, mixer,
// strips and the favourites store) goes through WholePlayersHost.
//
// Message thread only. A payload reaches the audio thread through the engine's scene ring
// and lands on its bar there; the decodes run on the loader's own thread.
#pragma once

#include "jorv/engine/Engine.h"
#include "services/players/PlayerBook.h"
#include "services/library/WholePlayer.h"
#include "ui/library/WholePlayerLoader.h"
#include "ui/library/WholePlayersHost.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace jorv::ui {

class WholePlayers {
public:
    static constexpr int kPlayers = PlayerBook::kPlayers;

    // One whole player waiting to land on a player.
    struct Transplant {
        int slot = -1; // the player that receives it, 0-23
        wholeplayer::Preset preset;
        std::shared_ptr<const SampleData> sample; // null: none, missing or undecodable
        std::shared_ptr<const KitSet> kit; // null: no kit came with it
        std::int64_t tag = 0; // the tag of the payload that carries it; 0 until posted
    };

    WholePlayers(Engine& engine, Transport& transport, PlayerBook& book, WholePlayersHost& host);
    ~WholePlayers();
    WholePlayers(const WholePlayers&) = delete;
    WholePlayers& operator=(const WholePlayers&) = delete;

    // ---- Capturing and moving ----
    // The player as a favourite keeps it; the empty preset outside 0-23.
    wholeplayer::Preset capture(int slot) const;
    // Queues a whole player for `slot`, decoding its sample and kit first when they are not
    // at hand (the given ones, the slot's own, the scenes' decoded samples).
    void apply(int slot, const wholeplayer::Preset& preset, std::shared_ptr<const SampleData> sample,
        std::shared_ptr<const KitSet> kit);
    // Copies one player onto another (false for the same player or one outside 0-23).
    bool copy(int fromPlayer, int toPlayer);

    // ---- The 40 ms poll ----
    // The posted player landed (true; mirrored and checked) or was replaced by another scene
    // (queued again at the front).
    bool checkLanding();
    // Posts the next queued player when none is on its way and no scene waits.
    void pump();
    // Mirrors the posted player into the book and logs what the slot says back.
    void land();

    // ---- Favourites ----
    // The samples view's favourites shelf, listed again, newest first.
    void refreshFavorites();
    // Saves a player under its mixer label, numbered when the label is taken.
    void addFavorite(int player);
    bool saveFavorite(int player, const juce::String& name, juce::String& error);
    // False with the reason when there is no favourite of that name.
    bool applyFavorite(const juce::String& name, int player, juce::String& reason);
    void removeFavorite(const juce::String& name);

    // ---- State (read by the tests) ----
    std::deque<Transplant> queued; // waiting for their bar, in order
    std::optional<Transplant> posted; // posted and not landed
    std::map<std::uint64_t, Transplant> decoding; // whose files are being decoded, by job

private:
    void decoded(WholePlayerLoader::Result result);
    // The slot's strip card and play state as the landing leaves them.
    void mirrorCard(const Transplant& t);
    void logLanding(int slot, const wholeplayer::Preset& sent);

    Engine& engine;
    Transport& transport;
    PlayerBook& book;
    WholePlayersHost& host;

    int landedCountAtPost = 0; // the engine's landed count read just before the post
    std::int64_t serial = 0; // the tags are made from it
    std::uint64_t jobs = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // decodes land only while it lives
    // Last, so that it goes first: it joins its thread.
    std::unique_ptr<WholePlayerLoader> loader;
};

} // namespace jorv::ui
