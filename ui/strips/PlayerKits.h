// Kits on players: each player's kit record (kept in the players' book) and the decoded pads
// behind it. Loading a kit decodes its pads on a one-shot worker, except pads whose sample was
// decoded from the very path they are given now; the landing hands the set to the engine's
// kit ring, or keeps it for the 40 ms poll to retry, arms the ducker key when the kit's kick
// (or the whole kit) should key it, and shows the pads. Around that: the ducker key given back
// when the player leaves KIT, the kit as it plays now, kit sets from the scenes' decoded
// samples, and what the user does with kits: the first kit a player gets from the library,
// stepping a pad through its candidates, a file dropped on a pad, a stored kit put on a player
// by name, cycling the stored kits and saving a player's kit (at once, or through the name
// dialog and the question before replacing one). The scripted kit hooks (JORV_KIT...) run
// through the same operations.
//
// A pad keeps its decoded sample across loads only when that sample was decoded from the very
// path the pad is given now: the record already holds the paths of a load still decoding, so
// comparing with the record alone could pair a pad with the file of another load.
//
// The main window owns one and lends it the kit store and the library's rows; the strips' and
// the edit window's kit callbacks, the create flow, the scene actions, the project's life and
// the whole players reach kits through it. It reads and writes the players' book and the
// engine's kit state directly; what the rest of the interface shows or does goes through
// PlayerKitsHost, which the window implements (MainComponent::KitLink) and tests replace
// (ui/strips/tests/KitRig.h).
//
// Message thread only, except the decode worker, which reads only what it was handed and posts
// its result back to the message thread. Kit sets reach the audio thread through each
// player's kit ring.
#pragma once

#include "automation/hooks/KitHooks.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/SessionData.h"
#include "jorv/library/RecentRing.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/Target.h"
#include "jorv/state/sources/KitState.h"
#include "services/players/PlayerBook.h"
#include "ui/strips/KitFace.h"
#include "ui/strips/KitStore.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jorv::ui {

// The rest of the interface, as the kits on players see it. Strips are screen positions 0-7 of
// the bank on screen, players 0-23.
class PlayerKitsHost {
public:
    virtual ~PlayerKitsHost() = default;

    // ---- Reading the interface ----
    // The bank on screen (0-2): strip s shows player bank x 8 + s.
    virtual int bank() const = 0;
    // The build target of the moment: the producer's sheet with the tempo and the key now.
    virtual library::Target buildTarget() const = 0;
    // The producer's recent picks, which the library's picks avoid (null: none).
    virtual const library::RecentRing* recentPicks() const = 0;
    // The sample the scenes decoded from a path, or null.
    virtual std::shared_ptr<const SampleData> sceneSample(const std::string& path) const = 0;

    // ---- Showing ----
    // A strip's kit face, and the edit window's when it shows that strip, show a kit's pads.
    virtual void showKit(
        int strip, const SessionData::Player::Kit& record, const std::array<KitFace::PadView, 8>& views)
        = 0;
    // A pad flashes on a strip's kit face, and on the edit window's when it shows that strip.
    virtual void flashPad(int strip, int pad) = 0;
    // A strip's controls follow its player again.
    virtual void syncStrip(int strip) = 0;
    // The prompt line's status.
    virtual void setStatus(const juce::String& text, juce::Colour colour) = 0;

    // ---- What other features keep of a player ----
    // The player was put from play mode `from` into `to`: its slices and its part follow.
    virtual void modeChanged(int player, int from, int to) = 0;

    // ---- Saving a kit under a name ----
    // The name typed (nothing when cancelled), and whether a stored kit of that name is
    // replaced (true only for "Replace").
    virtual void askName(const juce::String& title, const juce::String& message, const juce::String& initial,
        std::function<void(std::optional<juce::String>)> answer)
        = 0;
    virtual void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> answer)
        = 0;

    // ---- The scripted kit hooks' gestures ----
    // A press on a strip's KIT button.
    virtual void pressKitButton(int strip) = 0;
    // Where a strip's kit face sits in the strip, and a file dropped on the strip at a point.
    virtual juce::Rectangle<int> kitFaceBounds(int strip) const = 0;
    virtual void dropFile(int strip, const juce::String& path, int x, int y) = 0;
    // A press on one control of a pad tile of a strip's kit face: "m" its mute, "play" its
    // play switch, "sc" its key switch, "duck" its duck switch (pads 2 and 3 only),
    // "drv=value" its drive knob turned to the value; anything else presses nothing.
    virtual void pressPadControl(int strip, int pad, const std::string& action) = 0;
    // The layout of a strip's kit face, and of the edit window's, while it is on screen.
    virtual std::optional<juce::String> describeKitFace(int strip) const = 0;
    virtual std::optional<juce::String> describeEditKit() const = 0;
    // The file a hook's path names (an empty one for none), and the project saved there (false
    // with the reason in `error`).
    virtual juce::File hookFile(const std::string& path) const = 0;
    virtual bool saveProject(const juce::File& file, juce::String& error) = 0;
};

class PlayerKits {
public:
    using Kit = SessionData::Player::Kit;
    static constexpr int kPlayers = PlayerBook::kPlayers;
    static constexpr int kStrips = 8;
    static constexpr int kPads = KitSet::kPads;
    static constexpr int kKitMode = 4; // the play mode of a kit player

    PlayerKits(Engine& engine, Transport& transport, PlayerBook& book, KitStore& store,
        const library::TagStore& tags, PlayerKitsHost& host);
    ~PlayerKits();
    PlayerKits(const PlayerKits&) = delete;
    PlayerKits& operator=(const PlayerKits&) = delete;

    // ---- Loading ----
    // Loads a kit onto a player: pads whose path is unchanged keep their decoded sample, the
    // others decode on a worker, and the landing hands the set to the engine's kit ring (or
    // keeps it for the poll to retry), arms the ducker key, logs one "kit: player " line,
    // shows the pads and, while stopped, auditions `auditionPad` (-1 none). With
    // `applyLevels` the player takes the kit's levels, drives, ducks and key source too.
    void setKit(int player, const Kit& kit, bool applyLevels, const juce::String& label, int auditionPad, bool armKey);
    // A decode's result for load number `load`, with the pads whose file did not decode;
    // dropped when a newer load was asked for since.
    void landKit(int player, int load, std::shared_ptr<const KitSet> set, std::array<bool, kPads> gone,
        const juce::String& label, int auditionPad, bool armKey);
    // Offers waiting kit sets to their players' kit rings again (the 40 ms poll).
    void retryKits();
    // A kit set that arrived decoded (a scene's, a whole player's) is the player's newest: a
    // load still decoding lands no more, nothing waits for the ring, and `absent` marks the
    // pads whose file did not decode.
    void kitArrived(int player, const std::array<bool, kPads>& absent);
    // A scene's kit arrived decoded: the record takes its name and paths and the player its
    // set, and pads with a path but no sample count as missing.
    void takeDecoded(int player, const Kit& kit, std::shared_ptr<const KitSet> set);
    // A project's kit: loaded as the project holds it; without one, a load still decoding
    // lands no more and nothing of the old kit goes on sounding.
    void openKit(int player, const Kit& kit);
    // A note-on for pad `pad` of a kit player, into its event ring (dropped when full).
    void playPad(int player, int pad);

    // ---- What the faces show and what plays ----
    // The eight pad views of a player on screen, to its strip and the edit window showing it.
    void pushKitView(int player);
    // The kit as it plays now: the record with the player's live levels, drives, ducks and key.
    Kit liveKit(int player) const;
    // A kit set of samples already decoded for scenes; nothing is decoded. `absent` (when
    // given) marks pads with a path and no sample.
    std::shared_ptr<const KitSet> kitSetFromCache(const Kit& kit, std::array<bool, kPads>* absent) const;

    // ---- The ducker key ----
    // Undoes the kit's hold on the ducker key when the player leaves KIT.
    void releaseKitKey(int player);
    // The player's own (non-kit) sample is a kick.
    bool sampleIsKick(int player) const;

    // ---- Picking, stepping and saving kits; each says what it did in the prompt line ----
    // The first kit of a player without one: a crate of library one-shots for each pad.
    void enterKitDefault(int player);
    // A pad steps through its crate, then the library's candidates, past files that are gone.
    void stepPad(int player, int pad, int direction);
    void dropOnPad(int player, int pad, const juce::File& file);
    // The stored kit of that name on a player, which goes into KIT.
    bool applyKitByName(int player, const juce::String& name);
    // Strip `strip` of the shown bank steps through the user's kits, then the producer's.
    void cycleKit(int strip, int direction);
    // Saves the player's live kit as the user's kit of a clean name.
    bool writeKit(int player, const juce::String& name);
    // SAVE (the kit's own stored name at once) and SAVE AS... (a name dialog).
    void saveKit(int strip, bool asNew);

    // ---- The scripted kit hooks ----
    // Reads the JORV_KIT... hooks once and runs each action after its delay.
    void runHooks();
    void runHookAction(const hooks::KitAction& action);

    // ---- State (read by the window and the tests) ----
    // Pads missing in the last decode, a decoded set the kit ring had no room for, the serial
    // of the newest load and each pad's stepping position.
    std::array<std::array<bool, kPads>, kPlayers> missing {};
    std::array<std::shared_ptr<const KitSet>, kPlayers> pending;
    std::array<int, kPlayers> serial {};
    std::array<std::array<int, kPads>, kPlayers> padCursor {};
    // The kit's kick (or the whole kit) made the player key the ducker.
    std::array<bool, kPlayers> keyedDucker {};

private:
    int playerOf(int strip) const { return host.bank() * kStrips + strip; }
    // The strip that shows `player` in the bank on screen, or -1.
    int stripOf(int player) const;

    Engine& engine;
    Transport& transport;
    PlayerBook& book;
    KitStore& store;
    const library::TagStore& tagStore; // the library's rows
    PlayerKitsHost& host;
    // Raised when the kits go: a decode still running stops at its next pad.
    std::shared_ptr<std::atomic<bool>> loadsStop = std::make_shared<std::atomic<bool>>(false);
    // Expires with the kits: posted landings, dialogs and hook actions find it gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
