// The drum-kit face and its pad tiles, on a real player state and without a window: each
// tile layout places its press area, stepper, fader, pills and knob at the designed pixels
// (and gives the name line the room when it is narrow); the fader's label, colour, fill and
// hover texts follow the pad's state and layout; the play pill shows each part state; presses,
// pills and the knob raise their callbacks only where they should. The face picks its layout
// by height, places the tiles as numbers and describes them in one line; its poll carries
// the player's kit fields into the tiles without flashing what binding already counted; its
// edits reach the player's kit fields (the part word only by atomic XOR, OR and AND) and
// nothing is written while unbound; its map targets and nearest-pad and drop marks behave.
// The flash of a hit needs the face on screen and runs under a display of its own.
#include "ui/strips/KitFace.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/widgets/MapTargets.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui {
namespace {

using TileRect = juce::Rectangle<int>;
using TileLayout = PadTile::Layout;

// Builds a single click without modifiers at a point in the component's own coordinates. The down
// position equals the current one and both times are the same, so it never reads as a drag.
juce::MouseEvent kitPadEvent(juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = at.toFloat();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(), 1.0f,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
}

// A hidden control may still hold bounds from an earlier layout, so it is reported as an empty
// rectangle. An empty entry in the tables therefore means "not shown".
TileRect visibleBounds(const juce::Component& c)
{
    return c.isVisible() ? c.getBounds() : TileRect();
}

// Components need JUCE running, so the fixture starts it before a test body makes a tile. The face
// tests derive from this fixture, which gives their face member the same guarantee.
struct PadTileTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
};

// ---- The pad tile ----

TEST_F(PadTileTest, TileLayoutsPlaceEveryControl)
{
    // The press and label rectangles are areas of the tile itself; the others are bounds of child
    // controls. The side column stands for the key pill or the duck pill, whichever the pad has.
    struct Case {
        const char* what;
        TileLayout layout;
        int index, w, h;
        TileRect press, stepper, fader, play, mute, side, knob, label;
    };
    // Several rows sit on either side of a limit. A tile becomes wide at 60 high with 120 inside
    // its 4-pixel margins, so 128 x 60 is wide while 128 x 59 and 127 x 60 are not. In the first
    // row the bottom controls start at 54 - 4 - 18 = 32 and the fader ends at 135 - 4 = 131. In
    // the wide kick the fader stops at 91 to leave 3 pixels before the knob.
    const Case cases[] = {
        {"full tile", TileLayout::pad, 4, 135, 54, {0, 0, 135, 32}, {4, 32, 33, 18}, {40, 32, 91, 18}, {113, 4, 18, 18},
            {96, 4, 18, 18}, {}, {}, {5, 4, 88, 18}},
        {"short tile: small pills", TileLayout::pad, 4, 135, 40, {0, 0, 135, 19}, {3, 19, 33, 18}, {39, 19, 93, 18},
            {116, 3, 16, 12}, {101, 3, 16, 12}, {}, {}, {4, 3, 94, 12}},
        {"42 high: tall pills", TileLayout::pad, 4, 135, 42, {0, 0, 135, 21}, {3, 21, 33, 18}, {39, 21, 93, 18},
            {114, 3, 18, 18}, {97, 3, 18, 18}, {}, {}, {4, 3, 90, 18}},
        {"59 high: not wide", TileLayout::pad, 1, 128, 59, {0, 0, 128, 37}, {4, 37, 33, 18}, {40, 37, 84, 18},
            {106, 4, 18, 18}, {89, 4, 18, 18}, {}, {}, {5, 4, 81, 18}},
        {"inner width 119: not wide", TileLayout::pad, 1, 127, 60, {0, 0, 127, 38}, {4, 38, 33, 18}, {40, 38, 83, 18},
            {105, 4, 18, 18}, {88, 4, 18, 18}, {}, {}, {5, 4, 80, 18}},
        {"wide kick: key pill and knob", TileLayout::pad, 1, 128, 60, {0, 0, 128, 38}, {4, 38, 33, 18},
            {40, 38, 51, 18}, {106, 4, 18, 18}, {89, 4, 18, 18}, {54, 4, 36, 18}, {94, 25, 30, 31}, {5, 4, 46, 18}},
        {"wide snare: duck pill", TileLayout::pad, 2, 128, 60, {0, 0, 128, 38}, {4, 38, 33, 18}, {40, 38, 51, 18},
            {106, 4, 18, 18}, {89, 4, 18, 18}, {54, 4, 36, 18}, {94, 25, 30, 31}, {5, 4, 46, 18}},
        {"wide open hat: knob only", TileLayout::pad, 5, 128, 60, {0, 0, 128, 38}, {4, 38, 33, 18}, {40, 38, 51, 18},
            {106, 4, 18, 18}, {89, 4, 18, 18}, {}, {94, 25, 30, 31}, {5, 4, 81, 18}},
        {"tall wide tile: bigger knob", TileLayout::pad, 6, 200, 90, {0, 0, 200, 68}, {4, 68, 33, 18},
            {40, 68, 105, 18}, {178, 4, 18, 18}, {161, 4, 18, 18}, {}, {148, 28, 48, 58}, {5, 4, 153, 18}},
        {"narrow tile: the name takes the pills' room", TileLayout::pad, 4, 70, 54, {0, 0, 70, 32}, {4, 32, 33, 18},
            {40, 32, 26, 18}, {}, {}, {}, {}, {5, 4, 61, 18}},
        {"line", TileLayout::line, 4, 95, 29, {0, 5, 14, 18}, {16, 5, 33, 18}, {51, 5, 44, 18}, {}, {}, {}, {}, {}},
        {"line 129 wide: no pills", TileLayout::line, 4, 129, 29, {0, 5, 14, 18}, {16, 5, 33, 18}, {51, 5, 78, 18}, {},
            {}, {}, {}, {}},
        {"line 130 wide: mute and play", TileLayout::line, 4, 130, 29, {0, 5, 14, 18}, {16, 5, 33, 18}, {51, 5, 42, 18},
            {112, 5, 18, 18}, {95, 5, 18, 18}, {}, {}, {}},
        {"levels", TileLayout::levels, 4, 48, 30, {}, {}, {0, 6, 48, 18}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // The tile's index counts from 1: the kick is 1, the snare 2 and the clap 3. The face's
        // tiles and the player's pad fields count from 0.
        PadTile tile(c.index, "PAD", juce::Colours::orange);
        // The layout is chosen first, so the resize that follows places the controls for it.
        tile.setLayout(c.layout);
        tile.setBounds(0, 0, c.w, c.h);
        EXPECT_EQ(tile.pressArea, c.press) << c.what;
        EXPECT_EQ(visibleBounds(tile.stepper), c.stepper) << c.what;
        EXPECT_EQ(visibleBounds(tile.fader), c.fader) << c.what;
        EXPECT_EQ(visibleBounds(tile.playPill), c.play) << c.what;
        EXPECT_EQ(visibleBounds(tile.mutePill), c.mute) << c.what;
        // Both pills share one place, and the checks below allow the key pill only on pad 1 and
        // the duck pill only on pads 2 and 3, so at most one of them can be there.
        EXPECT_EQ(
            visibleBounds(tile.keyPill).isEmpty() ? visibleBounds(tile.duckPill) : visibleBounds(tile.keyPill), c.side)
            << c.what;
        EXPECT_EQ(visibleBounds(tile.driveKnob), c.knob) << c.what;
        EXPECT_EQ(tile.labelArea, c.label) << c.what;
        EXPECT_FALSE(tile.keyPill.isVisible() && c.index != 1) << c.what;
        EXPECT_FALSE(tile.duckPill.isVisible() && c.index != 2 && c.index != 3) << c.what;
    }
}

TEST_F(PadTileTest, TileFaderFollowsStateAndLayout)
{
    struct Case {
        PadState state;
        TileLayout layout;
        bool muted;
        const char* word;
        bool dim;
        bool filled;
        const char* tileTip;
        const char* faderTip;
    };
    // In the pad layout the fader shows the sample's label and the tile needs no hover text. The
    // line and levels layouts show the pad's name instead, so the label moves to the tile's
    // tooltip. A missing file replaces the word only in the line layout, and muting empties the
    // bar without dimming the text.
    const Case cases[] = {
        {PadState::loaded, TileLayout::pad, false, "punchy", false, true, "", "Kick Punchy.wav"},
        {PadState::loaded, TileLayout::pad, true, "punchy", false, false, "", "Kick Punchy.wav"},
        {PadState::empty, TileLayout::pad, false, "empty", true, false, "", ""},
        {PadState::missing, TileLayout::pad, false, "punchy", true, false, "", "missing: Kick Punchy.wav"},
        {PadState::loaded, TileLayout::line, false, "KICK", false, true, "punchy", "Kick Punchy.wav"},
        {PadState::empty, TileLayout::line, false, "KICK", true, false, "punchy", ""},
        {PadState::missing, TileLayout::line, false, "missing", false, false, "missing: punchy",
            "missing: Kick Punchy.wav"},
        {PadState::loaded, TileLayout::levels, false, "KICK", false, true, "punchy", "Kick Punchy.wav"},
        {PadState::empty, TileLayout::levels, false, "KICK", true, false, "punchy", ""},
        {PadState::missing, TileLayout::levels, false, "KICK", false, false, "missing: punchy",
            "missing: Kick Punchy.wav"},
    };
    for (const Case& c : cases) {
        PadTile tile(1, "KICK", juce::Colours::orange);
        tile.setBounds(0, 0, 135, 54);
        tile.setLayout(c.layout);
        tile.setLabel("punchy");
        tile.setFileName("Kick Punchy.wav");
        tile.setState(c.state);
        tile.setMuted(c.muted);
        const auto what = juce::String(c.word) + " " + juce::String(static_cast<int>(c.layout));
        EXPECT_EQ(tile.fader.label, c.word) << what;
        EXPECT_EQ(tile.fader.textColour, c.dim ? theme::dim : theme::text) << what;
        EXPECT_EQ(tile.fader.fill, c.filled) << what;
        EXPECT_EQ(tile.getTooltip(), c.tileTip) << what;
        EXPECT_EQ(tile.fader.getTooltip(), c.faderTip) << what;
        EXPECT_EQ(tile.fader.fontSize, c.layout == TileLayout::pad ? 9.0f : 8.0f) << what;
    }
    // A new tile with no file name set, unlike the tiles above, so the fader's tooltip has to fall
    // back to the label.
    PadTile tile(1, "KICK", juce::Colours::orange);
    tile.setState(PadState::loaded);
    tile.setLabel("punchy");
    EXPECT_EQ(tile.fader.getTooltip(), "punchy") << "the label stands in for a missing file name";
}

TEST_F(PadTileTest, TilePlayPillShowsThePartState)
{
    struct Case {
        int part;
        bool running, blink;
        bool lit, marked;
        int glyph; // 2 filled, 3 outlined
    };
    // States 0 and 3 use the filled glyph, 1 and 2 the outlined one. Only 0 and 3 can be lit, and
    // only while the player runs. While blink is set, states 2 and 3 show the outline mark instead
    // of the light; states 0 and 1 ignore blink.
    const Case cases[] = {
        {0, true, false, true, false, 2},
        {0, false, true, false, false, 2},
        {1, true, true, false, false, 3},
        {2, true, false, false, false, 3},
        {2, true, true, false, true, 3},
        {3, true, false, true, false, 2},
        {3, true, true, false, true, 2},
        {3, false, false, false, false, 2},
    };
    for (const Case& c : cases) {
        PadTile tile(1, "KICK", juce::Colours::orange);
        tile.setPartState(c.part);
        tile.setPlayerRunning(c.running);
        tile.setBlink(c.blink);
        const auto what = ::testing::Message() << "part " << c.part << " running " << c.running << " blink " << c.blink;
        EXPECT_EQ(tile.playPill.on, c.lit) << what;
        EXPECT_EQ(tile.playPill.outlined, c.marked) << what;
        EXPECT_EQ(tile.playPill.glyph, c.glyph) << what;
        EXPECT_TRUE(tile.playPill.solidOn) << "a lit play pill is filled";
    }
}

TEST_F(PadTileTest, TileGesturesRaiseOnlyTheirOwnCallbacks)
{
    PadTile tile(1, "KICK", juce::Colours::orange);
    tile.setLayout(TileLayout::pad);
    // At 128 x 60 the kick tile is just wide enough to show its key pill and drive knob, which the
    // presses below aim at.
    tile.setBounds(0, 0, 128, 60);
    int presses = 0;
    std::vector<int> keys;
    std::vector<bool> mutes, ducks;
    tile.onPress = [&] { ++presses; };
    tile.onKey = [&](int k) { keys.push_back(k); };
    tile.onMute = [&](bool m) { mutes.push_back(m); };

    // Calls the tile's handlers directly. On screen the child controls would take these clicks
    // first, so this checks that the tile itself turns them away.
    const auto pressAt = [&](juce::Point<int> p) {
        tile.mouseDown(kitPadEvent(tile, p));
        tile.mouseUp(kitPadEvent(tile, p));
    };
    pressAt({20, 20});
    EXPECT_EQ(presses, 0) << "an empty pad does not press";
    tile.setState(PadState::missing);
    pressAt({20, 20});
    EXPECT_EQ(presses, 0) << "a missing pad does not press";
    tile.setState(PadState::loaded);
    pressAt({20, 20});
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(tile.pressed) << "the release ends the press";
    // The centres of the mute and key pills, (98, 13) and (72, 13), fall inside the press
    // rectangle of 128 x 38, so being in that rectangle is not enough for a press.
    pressAt(tile.mutePill.getBounds().getCentre());
    pressAt(tile.keyPill.getBounds().getCentre());
    pressAt(tile.driveKnob.getBounds().getCentre());
    pressAt({20, 45}); // the bottom row
    EXPECT_EQ(presses, 1) << "pills, the knob and the bottom row are not the press area";

    // The source starts at 0 and each click moves it on by one and wraps after 2, hence 1, 2, 0.
    // Back at 0 the word is SC KICK; two more clicks reach 2, which is SC OFF.
    for (int i = 0; i < 3; ++i)
        tile.keyPill.onClick();
    EXPECT_EQ(keys, (std::vector<int> {1, 2, 0}));
    EXPECT_EQ(tile.keyPill.word, "SC KICK");
    tile.keyPill.onClick();
    tile.keyPill.onClick();
    EXPECT_EQ(tile.keyPill.word, "SC OFF");
    EXPECT_FALSE(tile.keyPill.on) << "OFF is unlit";

    tile.startFlash();
    EXPECT_EQ(tile.flash, 1.0f);
    // The pill's own click handler is used, so the flash, the light, the callback and the fader's
    // fill are all checked as results of one click.
    tile.mutePill.onClick();
    EXPECT_EQ(tile.flash, 0.0f) << "muting ends the flash at once";
    EXPECT_TRUE(tile.mutePill.on);
    EXPECT_EQ(mutes, (std::vector<bool> {true}));
    EXPECT_FALSE(tile.fader.fill) << "a muted pad's bar is not filled";

    PadTile snare(2, "SNARE", juce::Colours::orange);
    snare.onDuck = [&](bool d) { ducks.push_back(d); };
    // The second argument says the key is off. The flag can still be switched on then; the pill
    // only shows it fainter.
    snare.setDuck(false, true);
    snare.duckPill.onClick();
    EXPECT_TRUE(snare.duckPill.on);
    EXPECT_TRUE(snare.duckPill.faintOn) << "faded while the key is off";
    EXPECT_EQ(ducks, (std::vector<bool> {true}));
}

// ---- The face ----

struct KitFaceTest : PadTileTest {
    // Declared before the face so that it is destroyed after it: the face is bound to this object
    // through a plain pointer.
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(3);
    KitFace face {juce::Colours::orange};

    // Eight identical loaded pads, so that a test changes only the views it is about.
    static std::array<KitFace::PadView, 8> allLoaded()
    {
        std::array<KitFace::PadView, 8> views;
        for (auto& v : views)
            v = {PadState::loaded, "x", "x.wav"};
        return views;
    }
};

TEST_F(KitFaceTest, LayoutFollowsTheHeight)
{
    struct Case {
        int w, h;
        bool full;
        TileLayout layout;
    };
    // The heights sit on both sides of each limit: 48 is the first line height and 82 the first
    // with pad tiles. Asking for full tiles overrides the height, even at 30.
    const Case cases[] = {
        {400, 47, false, TileLayout::levels},
        {400, 48, false, TileLayout::line},
        {400, 81, false, TileLayout::line},
        {400, 82, false, TileLayout::pad},
        {400, 30, true, TileLayout::pad},
        {400, 60, true, TileLayout::pad},
    };
    for (const Case& c : cases) {
        face.setFullTiles(c.full);
        face.setSize(c.w, c.h);
        EXPECT_EQ(face.layout, c.layout) << c.h << (c.full ? " full" : "");
        for (const auto& t : face.tiles)
            EXPECT_EQ(t->layout, c.layout);
    }
}

TEST_F(KitFaceTest, TilesSitAtTheirPlaces)
{
    face.setSize(560, 120);
    // Four columns share 560 - 2 x 4 - 3 x 4 = 540 pixels, so each is 135 wide and they start 139
    // apart. Two rows share 120 - 8 - 4 = 108, so each is 54 high. Pads 0 to 3 take the lower row.
    const int xs[] = {4, 143, 282, 421};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(face.padBounds(i), TileRect(xs[i % 4], i < 4 ? 62 : 4, 135, 54)) << "pad " << i + 1;
    EXPECT_EQ(face.padAt({5, 100}), 0) << "the kick is bottom left";
    EXPECT_EQ(face.padAt({5, 10}), 4) << "the open hat top left";

    face.setSize(400, 70);
    EXPECT_EQ(face.layout, TileLayout::line);
    // Width and height are packed into one number to compare both at once: (400 - 20) / 4 = 95 and
    // (70 - 12) / 2 = 29.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(face.padBounds(i).getWidth() * 1000 + face.padBounds(i).getHeight(), 95 * 1000 + 29);

    // The levels layout puts all eight in one row with 1-pixel gaps: (400 - 8 - 7) / 8 gives 48.
    // The row then takes 8 x 48 + 7 = 391 pixels, and half of the 9 left over, rounded down, is
    // the first x of 4.
    face.setSize(400, 30);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(face.padBounds(i), TileRect(4 + 49 * i, 6, 48, 18));
    face.setPads(allLoaded());
    // The tile size after the layout's name is what a two-row grid would give, here (30 - 12) / 2
    // = 9 high, not the size of the level bars listed after it.
    EXPECT_EQ(face.describe(),
        "face 400x30 LEVELS pad 95x9 | 1:4,6 48x18 | 2:53,6 48x18 | 3:102,6 48x18 | 4:151,6 48x18 | 5:200,6 48x18 | "
        "6:249,6 48x18 | 7:298,6 48x18 | 8:347,6 48x18");

    // Covers a width where the cap of 52 matters as well as ones with little room. An odd number
    // of spare pixels cannot be split evenly, so the two margins may differ by one.
    for (int w : {1000, 300, 120, 15}) {
        face.setSize(w, 30);
        const TileRect first = face.padBounds(0), last = face.padBounds(7);
        EXPECT_LE(first.getWidth(), 52) << w;
        for (int i = 1; i < 8; ++i)
            EXPECT_EQ(face.padBounds(i).getX(), face.padBounds(i - 1).getRight() + 1) << w;
        EXPECT_LE(std::abs(first.getX() - (w - last.getRight())), 1) << "centred at " << w;
    }
    // With no width the tiles are empty, and the nearest-pad search must report none rather than
    // choose an empty tile.
    face.setSize(0, 30);
    EXPECT_TRUE(face.padBounds(3).isEmpty());
    EXPECT_EQ(face.padAt({1, 1}), -1) << "no tile has a size";
}

TEST_F(KitFaceTest, DescribeNamesTheVisibleControls)
{
    face.setFullTiles(true);
    face.setSize(540, 130); // tiles 130 x 59: pills, no knob
    auto views = allLoaded();
    // The views count from 0 and the description from 1, so these two appear as pads 2 and 7.
    views[1].state = PadState::empty;
    views[6].state = PadState::missing;
    face.setPads(views);
    const juce::String d = face.describe();
    // A tile's position is relative to the face, its controls' positions are relative to the tile.
    // Play sits at 130 - 4 - 18 = 108 and mute 17 pixels to its left, at 91.
    EXPECT_TRUE(d.startsWith("face 540x130 PAD pad 130x59 | 1:4,67 130x59 M 91,4 18x18 PLAY 108,4 18x18 | 2:")) << d;
    EXPECT_TRUE(d.contains("| 2:138,67 130x59 empty M")) << d;
    EXPECT_TRUE(d.contains("| 7:272,4 130x59 missing M")) << d;
    EXPECT_FALSE(d.contains("DRV") || d.contains("SC") || d.contains("DUCK")) << d;

    face.setSize(540, 140); // tiles 130 x 64: wide
    const juce::String wide = face.describe();
    // Counts by searching again from one past each hit. The spaces around the words passed in keep
    // a match to a whole word of the description.
    const auto count = [&wide](const char* word) {
        int n = 0;
        for (int at = wide.indexOf(word); at >= 0; at = wide.indexOf(at + 1, word))
            ++n;
        return n;
    };
    EXPECT_EQ(count(" SC "), 1) << wide;
    EXPECT_EQ(count(" DUCK "), 2) << wide;
    EXPECT_EQ(count(" DRV "), 8) << wide;
    EXPECT_LT(wide.indexOf(" SC "), wide.indexOf("| 2:")) << "the key pill is the kick's";
}

TEST_F(KitFaceTest, PollCarriesThePlayerIntoTheTiles)
{
    face.setSize(560, 120);
    face.setPads(allLoaded());
    // Set before binding, so the face has to take 41 as its starting count and not as 41 new hits.
    player->kit.padHits[2].store(41);
    face.bind(player.get());
    for (const auto& t : face.tiles)
        EXPECT_EQ(t->flash, 0.0f) << "binding flashes nothing";
    // Only the difference from the remembered count is a hit. The count is taken even when nothing
    // can flash, so the hit is not left over for a later poll.
    player->kit.padHits[2].store(42);
    face.poll(0);
    EXPECT_EQ(face.lastHits[2], 42) << "the hit is counted";
    EXPECT_EQ(face.tiles[2]->flash, 0.0f) << "a face not on screen does not flash";

    // The fader's full travel covers volumes 0 to 1.5, so 1.5 reads as 1.0 and the untouched pad
    // 3, at volume 1.0, reads as 1.0 / 1.5.
    player->kit.padVolume[0].set(1.5f);
    player->kit.padMuted[1].set(true);
    player->kit.padDrive[2].set(0.25f);
    player->kit.keySource.set(2);
    player->kit.padDucks[1].set(true);
    player->playState.set(2);
    // False says that no part switch is waiting, however many other fields have changed.
    EXPECT_FALSE(face.poll(0));
    EXPECT_EQ(face.tiles[0]->fader.value, 1.0f);
    EXPECT_EQ(face.tiles[3]->fader.value, 1.0f / 1.5f) << "volume 1.0 is two thirds";
    EXPECT_TRUE(face.tiles[1]->muted);
    EXPECT_TRUE(face.tiles[1]->mutePill.on);
    EXPECT_EQ(face.tiles[2]->driveKnob.value, 0.25f);
    EXPECT_EQ(face.tiles[0]->keyPill.word, "SC OFF");
    EXPECT_TRUE(face.tiles[1]->duckPill.on);
    EXPECT_TRUE(face.tiles[1]->duckPill.faintOn) << "the duck pills fade while the key is off";
    EXPECT_FALSE(face.tiles[4]->duck) << "only the snare and clap follow the duck flags";
    EXPECT_TRUE(face.tiles[0]->playPill.on) << "a playing part lights while the player runs";

    // A part switch waiting for the engine blinks in the face's own count.
    player->kitParts.fetch_xor(1 << 5);
    std::vector<bool> blinks;
    for (int i = 0; i < 9; ++i) {
        // With -1 the face counts the polls itself, and true means something is still waiting.
        // Polls 1 to 3 are dark, 4 to 7 lit, 8 and 9 dark again, so each phase lasts four counts.
        EXPECT_TRUE(face.poll(-1));
        blinks.push_back(face.tiles[5]->blink);
    }
    EXPECT_EQ(blinks, (std::vector<bool> {false, false, false, true, true, true, true, false, false}));
    EXPECT_EQ(face.tiles[5]->partState, 3);
    // Stands in for the engine taking the switch. The wanted and lit bits for pad 5 now agree on
    // off, so the state goes from 3 to 1, the poll reports nothing pending and the blink count
    // starts over.
    player->kit.kitPadsLit.set(static_cast<std::uint8_t>(0xff & ~(1 << 5)));
    EXPECT_FALSE(face.poll(-1));
    EXPECT_EQ(face.tiles[5]->partState, 1);
    EXPECT_EQ(face.blinkCount, 0);
}

TEST_F(KitFaceTest, APollWithNothingChangedTouchesNoHeap)
{
    face.setSize(560, 140);
    face.setPads(allLoaded());
    face.bind(player.get());
    player->kit.padVolume[2].set(0.4f);
    player->kit.padDrive[5].set(0.3f);
    face.poll(0); // takes the changes
    // Measured only after the poll above has taken the changes, because the rule is about idle
    // polls: repeating one must neither allocate nor free. Only the polls run inside the measured
    // block.
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int tick = 0; tick < 3; ++tick)
            face.poll(0);
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}

TEST_F(KitFaceTest, EditsReachThePlayerOnlyWhenBound)
{
    face.setSize(560, 120);
    std::vector<int> edited;
    face.onEdited = [&](int pad) { edited.push_back(pad); };

    // Calls the handlers the face installed on its tiles, as a user's drag or click would. They
    // exist before a player is bound and must cope with having none.
    face.tiles[0]->fader.onChange(0.5f);
    face.tiles[0]->driveKnob.onChange(0.5f);
    face.tiles[0]->playPill.onClick();
    EXPECT_TRUE(edited.empty()) << "unbound: nothing is written or reported";

    face.bind(player.get());
    face.tiles[0]->fader.onChange(1.0f);
    EXPECT_FLOAT_EQ(player->kit.padVolume[0].get(), 1.5f);
    // Moves the fader off unity first so the reset can be seen. The position goes to 2/3 and the
    // volume to 2/3 x 1.5 = 1.0, so the display and the player stay in step.
    face.tiles[0]->fader.value = 0.2f;
    face.tiles[0]->fader.onDoubleClick();
    EXPECT_FLOAT_EQ(face.tiles[0]->fader.value, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(player->kit.padVolume[0].get(), 1.0f) << "a double click goes back to unity";
    // Drive is limited to 1.0, so a value past the end of the knob is clamped before it is stored.
    face.tiles[3]->driveKnob.onChange(1.4f);
    EXPECT_EQ(player->kit.padDrive[3].get(), 1.0f);
    face.tiles[0]->keyPill.onClick();
    EXPECT_EQ(player->kit.keySource.get(), 1);
    face.tiles[2]->duckPill.onClick();
    EXPECT_TRUE(player->kit.padDucks[2].get());
    face.tiles[6]->mutePill.onClick();
    EXPECT_TRUE(player->kit.padMuted[6].get());
    // One entry for each edit, in order: the fader, its double click, the drive, the key source,
    // which belongs to pad 0, and the duck flag.
    EXPECT_EQ(edited, (std::vector<int> {0, 0, 3, 0, 2})) << "mute is no edit of the kit";

    // Two clicks before the engine takes the first leave the word as it was.
    player->kitParts.store(0x1ff); // bit 8 as the engine might still hold it
    // Pad 4 owns bit 0x10, so 0x1ff becomes 0x1ef. Only that bit may change, since the engine can
    // write the same word; storing a whole new value could undo its work.
    face.tiles[4]->playPill.onClick();
    EXPECT_EQ(player->kitParts.load(), 0x1ef);
    // No poll has run since the click, so the handler itself must have refreshed the tile.
    EXPECT_EQ(face.tiles[4]->partState, 3) << "the click shows at once";
    face.tiles[4]->playPill.onClick();
    EXPECT_EQ(player->kitParts.load(), 0x1ff) << "bit 8 is never touched";
    EXPECT_EQ(face.tiles[4]->partState, 0);
    EXPECT_FALSE(face.poll(0));
}

TEST_F(KitFaceTest, MapTargetsDriveThePads)
{
    face.setSize(560, 140);
    MapRegistry registry;
    face.registerMapTargets(registry, "s2.", "SCREEN POSITION 2");
    std::vector<std::string> ids;
    for (const auto& t : registry.all())
        ids.push_back(t.id);
    // Six targets for each of the eight pads, plus the kick's key source and the duck flags of the
    // snare and the clap: 48 + 3 = 51.
    ASSERT_EQ(ids.size(), 8u * 6u + 3u);
    // The first 14 are the seven of pad 1 and the seven of pad 2. The ids count pads from 1 and
    // carry the prefix given at registration.
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 14),
        (std::vector<std::string> {"s2.pad1prev", "s2.pad1next", "s2.pad1level", "s2.pad1mute", "s2.pad1play",
            "s2.pad1drive", "s2.pad1src", "s2.pad2prev", "s2.pad2next", "s2.pad2level", "s2.pad2mute", "s2.pad2play",
            "s2.pad2drive", "s2.pad2duck"}));
    EXPECT_EQ(registry.find("s2.pad4level")->label, "CLOSED HAT LEVEL");
    EXPECT_EQ(registry.find("s2.pad1src")->label, "KICK SC SOURCE");
    EXPECT_EQ(registry.find("s2.pad8play")->group, "SCREEN POSITION 2");
    EXPECT_EQ(registry.find("s2.pad8play")->kind, static_cast<int>(TargetKind::toggle));
    EXPECT_EQ(registry.find("s2.pad1prev")->kind, static_cast<int>(TargetKind::press));

    std::vector<std::pair<int, int>> steps;
    face.onStep = [&](int pad, int dir) { steps.emplace_back(pad, dir); };
    registry.apply("s2.pad3prev", 1.0f);
    registry.apply("s2.pad3next", 1.0f);
    // A press target acts on the high value only, so one push and release of a mapped button makes
    // one step. The reported pad counts from 0: pad3 arrives as 2.
    registry.apply("s2.pad3next", 0.2f); // a release
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>> {{2, -1}, {2, 1}}));

    // Registering does not need a player. The target must accept a value while unbound, drop it
    // and read as 0.
    registry.apply("s2.pad5play", 0.3f);
    EXPECT_EQ(registry.find("s2.pad5play")->get(), 0.0f) << "unbound reads 0";

    face.bind(player.get());
    // Toggles take the value as the wanted side, with 0.3 as off and 0.7 as on. Sending off twice
    // must not flip the part back on, although the pill itself toggles at each click.
    registry.apply("s2.pad5play", 0.3f);
    EXPECT_EQ(player->kitParts.load() & (1 << 4), 0);
    registry.apply("s2.pad5play", 0.3f);
    EXPECT_EQ(player->kitParts.load() & (1 << 4), 0) << "off stays off";
    registry.apply("s2.pad5play", 0.7f);
    EXPECT_NE(player->kitParts.load() & (1 << 4), 0);
    EXPECT_EQ(registry.find("s2.pad5play")->get(), 1.0f);

    // Mapped values use the same scale as the controls: level 1.0 becomes volume 1.5, while drive
    // is passed through unchanged.
    registry.apply("s2.pad2level", 1.0f);
    EXPECT_FLOAT_EQ(player->kit.padVolume[1].get(), 1.5f);
    registry.apply("s2.pad2drive", 0.5f);
    EXPECT_FLOAT_EQ(player->kit.padDrive[1].get(), 0.5f);
    registry.apply("s2.pad2duck", 1.0f);
    EXPECT_TRUE(player->kit.padDucks[1].get());
    registry.apply("s2.pad1src", 1.0f);
    EXPECT_EQ(player->kit.keySource.get(), 1);
    registry.apply("s2.pad6mute", 1.0f);
    registry.apply("s2.pad6mute", 1.0f);
    EXPECT_TRUE(player->kit.padMuted[5].get()) << "a toggle clicks only when the wanted side differs";
}

TEST_F(KitFaceTest, NearestPadAndDropMark)
{
    face.setSize(560, 120); // columns at 4, 143, ...; 135 wide, 4-pixel gaps
    // The kick covers x from 4 to 138 and the snare starts at 143, so the gap is 139 to 142. Its
    // four pixels are divided by distance.
    EXPECT_EQ(face.padAt({139, 80}), 0) << "1 pixel past the kick, 4 before the snare";
    EXPECT_EQ(face.padAt({141, 80}), 1);
    EXPECT_EQ(face.padAt({140, 80}), 0) << "2 pixels from the kick, 3 from the snare";
    EXPECT_EQ(face.padAt({2000, -50}), 7) << "a point outside every tile still gets the nearest";

    face.setSize(400, 30); // one-pixel gaps: 4..51, 53..100
    EXPECT_EQ(face.padAt({52, 15}), 0) << "equal distance: the lower pad";

    // -1 means no mark, and the caption given with it must not turn up on a tile.
    face.setDropPad(-1, "nothing");
    EXPECT_EQ(face.dropPad, -1);
    for (const auto& t : face.tiles)
        EXPECT_FALSE(t->dropTarget);
    face.setDropPad(2, "Snare 04");
    // Moving the mark straight from one pad to another must clear the old tile and its caption
    // without a call to remove it in between.
    face.setDropPad(5, "Perc 01");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(face.tiles[static_cast<std::size_t>(i)]->dropTarget, i == 5);
        EXPECT_EQ(face.tiles[static_cast<std::size_t>(i)]->dropCaption, i == 5 ? "Perc 01" : "");
    }
    face.setDropPad(-1, {});
    EXPECT_FALSE(face.tiles[5]->dropTarget);
}

TEST_F(KitFaceTest, PadViewsReachTheTiles)
{
    face.setSize(560, 120);
    auto views = allLoaded();
    views[0] = {PadState::loaded, "punchy", "ZTX Kick Punchy.wav"};
    views[1] = {PadState::empty, {}, {}};
    face.setPads(views);
    EXPECT_EQ(face.tiles[0]->label, "punchy");
    // The text uses the pad's name in lower case. The file now loaded is named only on the back
    // button, and an empty pad leaves that part out.
    EXPECT_EQ(face.tiles[0]->stepper.back.getTooltip(),
        juce::String(juce::CharPointer_UTF8("Previous kick \xe2\x80\x94 now ZTX Kick Punchy.wav")));
    EXPECT_EQ(face.tiles[0]->stepper.forward.getTooltip(), "Next kick");
    EXPECT_EQ(face.tiles[1]->stepper.back.getTooltip(), "Previous snare");

    // Puts the tile in the middle of a press and a flash by hand, so the next setPads has
    // something to end.
    face.tiles[0]->startFlash();
    face.tiles[0]->pressed = true;
    views[0].state = PadState::missing;
    face.setPads(views);
    EXPECT_FALSE(face.tiles[0]->pressed) << "a pad no longer loaded ends its press";
    EXPECT_EQ(face.tiles[0]->flash, 0.0f) << "and its flash";
    // Pad 0 is missing by now and 9 is past the last tile; both calls must be ignored.
    face.flashPad(0);
    face.flashPad(9);
    EXPECT_EQ(face.tiles[0]->flash, 0.0f) << "a missing pad does not flash";
    // A direct call flashes a loaded pad even though the face is not on screen. The poll is
    // stricter and leaves such a tile dark.
    face.flashPad(2);
    EXPECT_EQ(face.tiles[2]->flash, 1.0f);
}

// The position is scaled by 1.5 before the conversion: 0.5 gives a gain of 0.75 and 20 x
// log10(0.75) = -2.5 dB. Unity shows without a plus sign. The position 0.00006 would be about -81
// dB and already reads as -inf.
TEST(KitFaceLevel, TextInDecibels)
{
    const std::pair<float, const char*> cases[] = {
        {2.0f / 3.0f, "0.0dB"},
        {1.0f, "+3.5dB"},
        {0.0f, "-inf"},
        {0.00006f, "-inf"},
        {0.5f, "-2.5dB"},
        {0.1f, "-16.5dB"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(KitFace::levelText(v), text) << v;
}

// A hit flashes only a tile on screen that is loaded and not muted; needs a display.
class KitFaceOnDisplay : public KitFaceTest {
protected:
    // Skipping in SetUp keeps the test body from running. The fixture's members, the face
    // included, are already built by then, but no window has been opened.
    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
    }
};

TEST_F(KitFaceOnDisplay, HitsFlashShowingLoadedUnmutedPads)
{
    face.setSize(560, 120);
    auto views = allLoaded();
    views[3].state = PadState::empty;
    face.setPads(views);
    face.bind(player.get());
    // Showing needs both a native window and the visible flag; without them the poll would count
    // the hits and flash nothing.
    face.addToDesktop(0);
    face.setVisible(true);
    ASSERT_TRUE(face.isShowing());
    // The mute and the hits reach the tiles in the same poll, and the mute has to win for pad 1.
    player->kit.padMuted[1].set(true);
    for (int pad : {0, 1, 3})
        player->kit.padHits[static_cast<std::size_t>(pad)].fetch_add(1);
    face.poll(0);
    EXPECT_EQ(face.tiles[0]->flash, 1.0f);
    EXPECT_EQ(face.tiles[1]->flash, 0.0f) << "muted";
    EXPECT_EQ(face.tiles[3]->flash, 0.0f) << "empty";
    // The flash fades over nine ticks of 16 ms.
    for (int waited = 0; waited < 2000 && face.tiles[0]->flash > 0.0f; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // Nine ticks take about 144 ms. The loop above runs the message thread in 10 ms slices so the
    // fade can advance, stops as soon as it is over and gives up after 2000 ms, which leaves room
    // for a slow machine.
    EXPECT_EQ(face.tiles[0]->flash, 0.0f);
    // Takes the window down while the face and JUCE are still alive, before the fixture is
    // destroyed.
    face.removeFromDesktop();
}

} // namespace
} // namespace jorv::ui
