/*
 * Shows a drum kit as a set of pad tiles and keeps them in step with a player. Edits go out
 * through the callbacks set in wire, which store into the player's shared values and mostly report
 * through onEdited; poll, called repeatedly, brings those values back into the widgets. Names,
 * files and load states arrive separately through setPads. Without a player the edits and poll do
 * nothing, while layout, labels and stepping still work. resized records the tile rectangles that
 * padBounds and padAt later answer from.
 */
#include "ui/strips/KitFace.h"

#include "app/Theme.h"
#include "app/widgets/ApproxEqual.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/MapTargets.h"
#include "jorv/state/engine/FaderLaw.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/state/sources/KitState.h"
#include "jorv/state/engine/FaderLaw.h"
#include "jorv/state/sources/KitState.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

constexpr float kFaceUnity = faderOfVolume(1.0f); // the fader position of volume 1.0

juce::String facePadWord(int pad)
{
    return juce::String(jorv::library::kKitPadTable[static_cast<std::size_t>(pad)].name).toUpperCase();
}

// Pad 0 is the lowest bit, so pad 3 gives 8. The cast brings the shifted value back to the width
// of the part mask.
std::uint16_t facePartBit(int pad)
{
    return static_cast<std::uint16_t>(1u << pad);
}

// Sets a widget's float when it differs beyond rounding; true when it was set.
bool faceStoreFloat(float& value, float v)
{
    // The tolerance matters because a level goes from fader to volume and back, which need not
    // return the identical float; an exact test could repaint on every poll.
    if (approximatelyEqual(value, v))
        return false;
    value = v;
    return true;
}

} // namespace

KitFace::KitFace(juce::Colour accentColour)
    : accent(accentColour)
{
    for (int i = 0; i < kPads; ++i) {
        // Tiles are numbered from 1 on screen but indexed from 0 everywhere in this class. The
        // tile must exist before wire, which attaches callbacks to it.
        tiles[static_cast<std::size_t>(i)] = std::make_unique<PadTile>(i + 1, facePadWord(i), accentColour);
        wire(i);
        addAndMakeVisible(*tiles[static_cast<std::size_t>(i)]);
    }
}

KitFace::~KitFace() = default;

// Works from the volume behind the fader position. A volume of 0.5 is about -6.02 dB, which makes
// 60 tenths and the text "-6.0dB"; 0.0001, or -80 dB, and below read "-inf".
juce::String KitFace::levelText(float v)
{
    const float volume = volumeOfFader(v);
    if (volume <= 0.0001f)
        return "-inf";
    const double db = 20.0 * std::log10(static_cast<double>(volume));
    // One decimal, halves away from zero, written without the locale.
    const long tenths = std::lround(std::abs(db) * 10.0);
    juce::String text = juce::String(tenths / 10) + "." + juce::String(tenths % 10);
    // The sign is added by hand because `tenths` comes from the absolute value. A level that
    // rounds to zero gets none, so "-0.0dB" cannot appear.
    if (db < 0.0 && tenths != 0)
        text = "-" + text;
    return (db > 0.05 ? "+" : "") + text + "dB";
}

// Compares what was asked for with what is lit: 0 both, 1 neither, 2 asked for but not lit yet, 3
// still lit but no longer asked for. With wanted 0101 and current 0011 in binary, pads 0 to 3 give
// 0, 3, 2 and 1.
int KitFace::partStateOf(int pad, unsigned wanted, unsigned current)
{
    const bool w = (wanted >> pad) & 1u;
    const bool c = (current >> pad) & 1u;
    return w && c ? 0 : !w && !c ? 1 : w ? 2 : 3;
}

// Lets a press on the play pill show at once instead of at the next poll.
void KitFace::refreshPart(int pad)
{
    if (player == nullptr)
        return;
    const unsigned wanted = player->kitParts.load(std::memory_order_relaxed);
    const unsigned current = player->kit.kitPadsLit.get();
    tiles[static_cast<std::size_t>(pad)]->setPartState(partStateOf(pad, wanted, current));
}

// The callbacks capture `this` and look up the player when they run, so the player may be set or
// changed after construction. The tile reference is captured only by a callback that the tile's
// own fader holds.
void KitFace::wire(int pad)
{
    const auto i = static_cast<std::size_t>(pad);
    PadTile& tile = *tiles[i];
    tile.onPress = [this, pad] {
        if (onPadPress)
            onPadPress(pad);
    };
    tile.stepper.onStep = [this, pad](int dir) {
        if (onStep)
            onStep(pad, dir);
    };
    tile.fader.format = [](float v) { return levelText(v); };
    // The player stores a volume, not a fader position, so the value is converted here and
    // converted back in poll.
    tile.fader.onChange = [this, pad, i](float v) {
        if (player == nullptr)
            return;
        player->kit.padVolume[i].set(volumeOfFader(v));
        if (onEdited)
            onEdited(pad);
    };
    // Assigning the value neither repaints nor notifies, so both are done by hand. A fader already
    // at unity returns early and reports no edit.
    tile.fader.onDoubleClick = [&tile] {
        if (approximatelyEqual(tile.fader.value, kFaceUnity))
            return;
        tile.fader.value = kFaceUnity;
        tile.fader.repaint();
        if (tile.fader.onChange)
            tile.fader.onChange(kFaceUnity);
    };
    // Mute, like the play pill below, changes the player without calling onEdited.
    tile.onMute = [this, i](bool on) {
        if (player != nullptr)
            player->kit.padMuted[i].set(on);
    };
    tile.onPlay = [this, pad] {
        if (player == nullptr)
            return;
        // Flips this pad's bit in one atomic step; a separate load and store could lose a change
        // made to another pad's bit in between.
        player->kitParts.fetch_xor(facePartBit(pad), std::memory_order_acq_rel);
        refreshPart(pad);
    };
    tile.onDrive = [this, pad, i](float v) {
        if (player == nullptr)
            return;
        player->kit.padDrive[i].set(std::clamp(v, 0.0f, 1.0f));
        if (onEdited)
            onEdited(pad);
    };
    // The key source is one value for the whole kit, not one per pad; the pad passed to onEdited
    // only says which tile was used. poll treats 2 as off.
    tile.onKey = [this, pad](int k) {
        if (player == nullptr)
            return;
        player->kit.keySource.set(static_cast<std::uint8_t>(std::clamp(k, 0, 2)));
        if (onEdited)
            onEdited(pad);
    };
    tile.onDuck = [this, pad, i](bool on) {
        if (player == nullptr)
            return;
        player->kit.padDucks[i].set(on);
        if (onEdited)
            onEdited(pad);
    };
}

void KitFace::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
}

void KitFace::resized()
{
    const int w = getWidth(), h = getHeight();
    // A face under 48 high is one row of level tiles and 48 to 81 gives two rows of line tiles;
    // from 82 up, or at any height with fullTiles, the tiles use the full pad layout.
    const bool single = h < 48 && !fullTiles;
    layout = fullTiles || h >= 82 ? PadTile::Layout::pad : single ? PadTile::Layout::levels : PadTile::Layout::line;
    // Two rows of four with a 4 pixel margin and gap: a face of 420 by 92 gives tiles of 100 by
    // 40, with the first at 4,48 and the fifth at 4,4. A tiny face makes these negative, so they
    // are clamped to 0 where they are used.
    gridTileWidth = (w - 20) / 4;
    gridTileHeight = (h - 12) / 2;
    for (int k = 0; k < kPads; ++k) {
        juce::Rectangle<int> r;
        if (w > 0 && h > 0) {
            if (single) {
                // Eight tiles with seven 1 pixel gaps, at most 52 wide and centred. At a width of
                // 300 each is 35 wide, the row starts at 6 and the last tile ends at 293.
                const int t = std::max(0, std::min((w - 15) / 8, 52));
                const int th = std::min(h, 18);
                const int x0 = (w - 8 * t - 7) / 2;
                r = {x0 + k * (t + 1), (h - th) / 2, t, th};
            } else {
                const int t = std::max(0, gridTileWidth), u = std::max(0, gridTileHeight);
                const int column = k % 4;
                const int y = k < 4 ? u + 8 : 4; // kick to closed hat along the bottom
                r = {4 + column * (t + 4), y, t, u};
            }
        }
        // An empty rectangle is recorded too when the face has no size; padAt passes over it.
        tileRects[static_cast<std::size_t>(k)] = r;
        PadTile& tile = *tiles[static_cast<std::size_t>(k)];
        tile.setLayout(layout);
        tile.setBounds(r);
    }
}

juce::Rectangle<int> KitFace::padBounds(int pad) const
{
    if (pad < 0 || pad >= kPads)
        return {};
    return tileRects[static_cast<std::size_t>(pad)];
}

// Brings the player's current values into the tiles and returns whether a pad's part is still
// waiting to change. A control held by the mouse is left alone so the stored value does not fight
// the drag.
bool KitFace::poll(int tick)
{
    if (player == nullptr)
        return false;
    KitState& kit = player->kit;
    const unsigned wanted = player->kitParts.load(std::memory_order_relaxed);
    const unsigned current = kit.kitPadsLit.get();
    // The exclusive or leaves a bit for each pad whose wanted and lit states differ: 0x05 against
    // 0x01 leaves 0x04, so pad 2 is pending.
    const bool pending = ((wanted ^ current) & 0xffu) != 0;
    // A negative tick means the caller has no clock of its own. The face then counts its polls
    // while something is pending and starts again from 0 afterwards.
    if (tick < 0) {
        blinkCount = pending ? blinkCount + 1 : 0;
        tick = blinkCount;
    }
    // Four ticks off, then four on: 0 to 3 are dark, 4 to 7 lit, 8 to 11 dark again.
    const bool blink = (tick / 4) % 2 != 0;
    const bool running = player->playState.get() == 2;
    const int key = kit.keySource.get();
    const bool keyOff = key == 2;
    const bool showing = isShowing();

    for (int i = 0; i < kPads; ++i) {
        const auto s = static_cast<std::size_t>(i);
        PadTile& tile = *tiles[s];
        // Hits: a new one flashes a loaded, unmuted tile on screen.
        const int hits = kit.padHits[s].load(std::memory_order_relaxed);
        // Testing for a difference rather than an increase also copes with a counter that starts
        // over. The count is stored even when no flash follows, so hits made while the face was
        // hidden do not flash later, and several hits between two polls give one flash.
        if (hits != lastHits[s]) {
            lastHits[s] = hits;
            if (showing && tile.state == PadState::loaded && !tile.muted)
                tile.startFlash();
        }
        // Level, unless the fader is held.
        if (!tile.fader.isMouseButtonDown() && faceStoreFloat(tile.fader.value, faderOfVolume(kit.padVolume[s].get())))
            tile.fader.repaint();
        // Mute.
        tile.setMuted(kit.padMuted[s].get());
        // The play pill.
        tile.setPlayerRunning(running);
        tile.setBlink(blink);
        tile.setPartState(partStateOf(i, wanted, current));
        // Drive, unless the knob is held.
        if (!tile.driveKnob.isMouseButtonDown()
            && faceStoreFloat(tile.driveKnob.value,
                std::clamp(kit.padDrive[s].get(), tile.driveKnob.minimum, tile.driveKnob.maximum)))
            tile.driveKnob.repaint();
        // Key source.
        tile.setKeySource(key);
        // Snare and clap: duck.
        if (i == 1 || i == 2)
            tile.setDuck(kit.padDucks[s].get(), keyOff);
    }
    return pending;
}

// `views` is in pad order. Only the back button's tooltip names the current file, and both
// tooltips are set only when their text has changed.
void KitFace::setPads(const std::array<PadView, kPads>& views)
{
    for (int i = 0; i < kPads; ++i) {
        const auto s = static_cast<std::size_t>(i);
        PadTile& tile = *tiles[s];
        const PadView& v = views[s];
        tile.setState(v.state);
        tile.setLabel(v.label);
        tile.setFileName(v.fileName);
        const juce::String word = juce::String(jorv::library::kKitPadTable[s].name);
        juce::String previous = "Previous " + word;
        if (v.fileName.isNotEmpty())
            previous += juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 now ")) + v.fileName;
        if (tile.stepper.back.getTooltip() != previous)
            tile.stepper.back.setTooltip(previous);
        if (tile.stepper.forward.getTooltip() != "Next " + word)
            tile.stepper.forward.setTooltip("Next " + word);
    }
}

// Flashes on request under poll's conditions, except that it does not ask whether the face is
// showing. It leaves lastHits alone, so poll still notices counted hits.
void KitFace::flashPad(int pad)
{
    if (pad < 0 || pad >= kPads)
        return;
    PadTile& tile = *tiles[static_cast<std::size_t>(pad)];
    if (tile.state != PadState::loaded || tile.muted)
        return;
    tile.startFlash();
}

// Finds the nearest tile, so a point in a gap or outside the face still yields a pad; -1 comes
// back only when no tile has any area. On a tie the lower pad wins, because only a strictly
// smaller distance replaces the best.
int KitFace::padAt(juce::Point<int> p) const
{
    int best = -1;
    long long bestDistance = 0;
    // Distance along one axis, 0 inside. A tile from 4 with width 100 covers 4 to 103 and its
    // neighbour starts at 108, so 105 is 2 from the first and 3 from the second.
    const auto axis = [](int v, int start, int size) -> long long {
        if (v < start)
            return start - v;
        if (v > start + size - 1)
            return v - (start + size - 1);
        return 0;
    };
    for (int i = 0; i < kPads; ++i) {
        const auto& r = tileRects[static_cast<std::size_t>(i)];
        if (r.getWidth() <= 0 || r.getHeight() <= 0)
            continue;
        const long long dx = axis(p.x, r.getX(), r.getWidth());
        const long long dy = axis(p.y, r.getY(), r.getHeight());
        const long long d = dx * dx + dy * dy;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void KitFace::setDropPad(int pad, const juce::String& caption)
{
    // Only a repeated clearing is skipped. The same pad again goes through, since its caption may
    // have changed.
    if (pad < 0 && pad == dropPad)
        return;
    for (int i = 0; i < kPads; ++i)
        tiles[static_cast<std::size_t>(i)]->setDropTarget(i == pad, i == pad ? caption : juce::String());
    dropPad = pad;
}

// Ids are the prefix, "pad", the number from 1 and the control, as in "pad1level" after an empty
// prefix. The callbacks capture this face, so they must not run once it is gone.
void KitFace::registerMapTargets(MapRegistry& registry, const std::string& prefix, const std::string& group)
{
    for (int i = 0; i < kPads; ++i) {
        const auto s = static_cast<std::size_t>(i);
        PadTile& tile = *tiles[s];
        const std::string id = prefix + "pad" + std::to_string(i + 1);
        const std::string word = facePadWord(i).toStdString();
        registry.addValue(
            id + "prev", word + " PREV", group, TargetKind::press,
            [this, i](float) {
                if (onStep)
                    onStep(i, -1);
            },
            {}, &tile.stepper.back);
        registry.addValue(
            id + "next", word + " NEXT", group, TargetKind::press,
            [this, i](float) {
                if (onStep)
                    onStep(i, 1);
            },
            {}, &tile.stepper.forward);
        registry.addFader(id + "level", word + " LEVEL", group, tile.fader);
        registry.addToggle(id + "mute", word + " MUTE", group, tile.mutePill);
        registry.addValue(
            id + "play", word + " PLAY", group, TargetKind::toggle,
            [this, i](float v) {
                if (player == nullptr)
                    return;
                // Sets or clears the bit by value instead of flipping it, so sending the same
                // value twice changes nothing more. The pill itself follows at the next poll.
                if (v >= 0.5f)
                    player->kitParts.fetch_or(facePartBit(i), std::memory_order_acq_rel);
                else
                    player->kitParts.fetch_and(
                        static_cast<std::uint16_t>(~facePartBit(i)), std::memory_order_acq_rel);
            },
            [this, i] {
                if (player == nullptr)
                    return 0.0f;
                // Reports the wanted state, which can differ from the lit one while a change is
                // pending.
                return (player->kitParts.load(std::memory_order_relaxed) & facePartBit(i)) != 0 ? 1.0f : 0.0f;
            },
            &tile.playPill);
        registry.addKnob(id + "drive", word + " DRIVE", group, tile.driveKnob);
        // Registered once, on the first pad, because the kit has a single key source.
        if (i == 0)
            registry.addPress(id + "src", word + " SC SOURCE", group, tile.keyPill);
        if (i == 1 || i == 2)
            registry.addPress(id + "duck", word + " DUCK", group, tile.duckPill);
    }
}

juce::String KitFace::describe() const
{
    // Indexed by the layout's numeric value, so the words must stay in the order of
    // PadTile::Layout.
    static const char* const words[] = {"PAD", "LINE", "LEVELS"};
    juce::String out;
    out << "face " << getWidth() << "x" << getHeight() << " " << words[static_cast<int>(layout)] << " pad "
        << gridTileWidth << "x" << gridTileHeight;
    const auto box = [](const juce::Rectangle<int>& r) {
        return juce::String(r.getX()) + "," + juce::String(r.getY()) + " " + juce::String(r.getWidth()) + "x"
            + juce::String(r.getHeight());
    };
    for (int i = 0; i < kPads; ++i) {
        const PadTile& tile = *tiles[static_cast<std::size_t>(i)];
        // A tile's box is relative to the face, while the boxes of its controls further on are
        // relative to the tile. The first tile of the 420 by 92 face reads "1:4,48 100x40".
        out << " | " << (i + 1) << ":" << box(tile.getBounds());
        if (tile.state == PadState::empty)
            out << " empty";
        else if (tile.state == PadState::missing)
            out << " missing";
        // A null entry marks a control that this pad does not offer; the loop passes over it as it
        // does over hidden ones.
        const std::pair<const char*, const juce::Component*> controls[]
            = {{"M", &tile.mutePill}, {"PLAY", &tile.playPill}, {"DRV", &tile.driveKnob},
                {"SC", i == 0 ? &tile.keyPill : nullptr}, {"DUCK", i == 1 || i == 2 ? &tile.duckPill : nullptr}};
        for (const auto& [name, c] : controls)
            if (c != nullptr && c->isVisible())
                out << " " << name << " " << box(c->getBounds());
    }
    return out;
}

} // namespace jorv::ui
