// The DRUM KIT face of a player in kit mode: eight pad tiles, laid out as a 4 x 2 grid of full
// tiles, a 4 x 2 grid of compact rows, or one row of level faders, by the height it gets.
//
// The face is bound to one player's state. It writes the user's pad edits (level, mute, drive,
// key source, duck, which parts play) straight into the player's kit fields, reads them back
// on every poll, flashes a pad whenever the engine plays it and blinks the part switches that
// still wait for the engine. Presses, sample steps and edits go to its host through three
// callbacks; its controls are offered as MIDI-mappable targets; `describe` gives its layout
// as one line for the scripted kit hooks.
//
// Message thread only. Levels, drives, mutes, the key source and ducks are plain stores the
// engine takes on its next block; the wanted parts word is changed only with atomic XOR, OR and
// AND, since the engine clears its bit 8 with an atomic AND.
#pragma once

#include "jorv/state/engine/PlayerState.h"
#include "ui/strips/PadTile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace jorv::ui {

class MapRegistry;

class KitFace : public juce::Component {
public:
    static constexpr int kPads = 8;

    // What the face shows of one pad.
    struct PadView {
        using State = PadState;
        State state = State::empty;
        juce::String label; // a short label of the pad's sample
        juce::String fileName; // the sample's file name with its extension
        friend bool operator==(const PadView&, const PadView&) = default;
    };

    explicit KitFace(juce::Colour accent);
    ~KitFace() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Binds a player (or none); the hits counted so far flash nothing.
    void bind(PlayerState* state)
    {
        player = state;
        if (player != nullptr)
            for (int i = 0; i < kPads; ++i)
                lastHits[static_cast<std::size_t>(i)]
                    = player->kit.padHits[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
        poll(-1);
    }
    void setAccent(juce::Colour c)
    {
        accent = c;
        for (auto& t : tiles)
            t->setAccent(c);
    }
    void setFullTiles(bool on)
    {
        if (on == fullTiles)
            return;
        fullTiles = on;
        resized();
    }

    // Refreshes the tiles from the player; true while some part switch waits for the engine.
    // A negative tick makes the face count its own blink.
    bool poll(int tick);
    void setPads(const std::array<PadView, kPads>& views);
    // Flashes a loaded, unmuted pad's tile.
    void flashPad(int pad);
    // The pad whose tile is nearest to a point of the face; -1 when no tile has a size.
    int padAt(juce::Point<int> p) const;
    // Marks the tile of a file drag (-1 for none), with the file's name as its caption.
    void setDropPad(int pad, const juce::String& caption);
    void registerMapTargets(MapRegistry& registry, const std::string& prefix, const std::string& group);
    // "face WxH LAYOUT pad TxU | 1:x,y wxh ..." with each tile's visible controls.
    juce::String describe() const;
    // Where tile `pad` sits in the face (empty outside 0-7).
    juce::Rectangle<int> padBounds(int pad) const;
    // The part state of pad i from the wanted word and the current mask: 0 on, 1 off, 2
    // turning on, 3 turning off.
    static int partStateOf(int pad, unsigned wanted, unsigned current);
    // The level fader's text for a fader position (its volume by the fader law).
    static juce::String levelText(float v);

    std::function<void(int)> onPadPress;
    std::function<void(int, int)> onStep; // pad, -1 or +1
    std::function<void(int)> onEdited;

    PlayerState* player = nullptr;
    juce::Colour accent;
    bool fullTiles = false;
    PadTile::Layout layout = PadTile::Layout::pad;
    int gridTileWidth = 0;
    int gridTileHeight = 0;
    std::array<juce::Rectangle<int>, kPads> tileRects {};
    std::array<std::unique_ptr<PadTile>, kPads> tiles;
    std::array<int, kPads> lastHits {};
    int dropPad = -1;
    int blinkCount = 0;

private:
    void wire(int pad);
    void refreshPart(int pad);
};

} // namespace jorv::ui
