// The synth faces on a real player state, without a window: the geometry as numbers (macro
// cells in a row or a grid, the card's threshold, the card's slots, the editor's window rows),
// the editor's pages (knobs that switch parameter with the shape and the LFO sync, dimmed
// knobs, the shape-and-table select, list picks, macro marks and their page colours, synthRouted
// selects refusing picks, the value words) and its describe text in both looks; the macro
// face (which macros show and how they are labelled and coloured, card mode, tabs switched by
// a click but not a drag, a macro turn stored as the macro's value); and the synth parameter
// map targets of the selected channel (ids, labels, kinds, curves, the shape-and-table sweep,
// no channel, registering twice).
#include "ui/strips/SynthFace.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "jorv/state/engine/PlayerState.h"
#include "services/strips/SynthSpell.h"
#include "jorv/state/engine/PlayerState.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace jorv::ui::synth_faces_test {

using namespace jorv::synth;
namespace sg = synthgrid;

// Value-initialising the flags leaves every macro off first, so only the first n come out shown.
// The index is not checked, so n must not exceed the size of Shown.
sg::Shown synthFirstShown(int n)
{
    sg::Shown s {};
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = true;
    return s;
}

// Builds a map from pairs of a zero-based macro index and a parameter. Several pairs may name the
// same macro: {2, FltCutoff}, {2, FltReso}, {4, FltSlope} fills routes 0 and 1 of macro 2 and
// route 0 of macro 4. Names stay unset, so a macro counts as in use here through its routes alone.
MacroMap synthRouted(std::initializer_list<std::pair<int, P>> routes)
{
    MacroMap map;
    // The next free route of each macro. Without a counter per macro a second pair would overwrite
    // the first one's route. Nothing stops the count at the end of the routes array, so the caller
    // must keep within it.
    std::array<int, 8> used {};
    for (const auto& [macro, p] : routes) {
        auto& r = map.macros[static_cast<std::size_t>(macro)]
                      .routes[static_cast<std::size_t>(used[static_cast<std::size_t>(macro)]++)];
        r.target = static_cast<std::uint16_t>(p);
        // Each route spans the parameter's whole range, so the tests need not give a range of
        // their own.
        r.from = spec(p).min;
        r.to = spec(p).max;
    }
    return map;
}

// A mouse event handed straight to a component's handlers, with no real mouse involved. Both
// positions are in c's own coordinates, because c is both the event component and the originator.
// The moved flag alone decides whether JUCE reports a drag; the distance between at and down does
// not set it.
juce::MouseEvent faceEventOn(juce::Component& c, juce::Point<float> at, juce::Point<float> down, bool moved)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 1.0f,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, moved);
}

// ---- Geometry as numbers ----

TEST(SynthGeometry, MacroCellsLieInARowOrAGrid)
{
    // The loop compares only as many cells as a case lists, so the case with an empty list checks
    // nothing but the choice between row and grid.
    struct Case {
        int w, h, inUse;
        bool grid;
        std::vector<juce::Rectangle<int>> cells; // the first cells
    };
    // The rectangles are centred. In the first row four cells of 56 with gaps of 8 take 248, and
    // (300 - 248) / 2 = 26. In the grid four of 71 with gaps of 4 take 296, which leaves x = 2,
    // and two rows of 72 with a gap of 6 take 150 of 200, which leaves y = 25.
    const Case cases[] = {
        {300, 80, 4, false, {{26, 4, 56, 72}, {90, 4, 56, 72}, {154, 4, 56, 72}, {218, 4, 56, 72}}},
        {300, 200, 4, true,
            {{2, 25, 71, 72}, {77, 25, 71, 72}, {152, 25, 71, 72}, {227, 25, 71, 72}, {2, 103, 71, 72}}},
        {400, 120, 8, false, {{6, 24, 45, 72}, {55, 24, 45, 72}}},
        {300, 73, 8, false, {}}, // below 74 high: always a row
    };
    for (const auto& c : cases) {
        const auto shown = synthFirstShown(c.inUse);
        EXPECT_EQ(sg::useGrid(c.w, c.h, shown), c.grid) << c.w << "x" << c.h;
        const auto cells = sg::macroCells(c.w, c.h, shown);
        for (std::size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(cells[i], c.cells[i]) << c.w << "x" << c.h << " cell " << i;
    }
    // A row skips the macros not in use; the grid keeps every cell.
    sg::Shown gaps {true, false, true, false, false, false, false, false};
    // The result is indexed by macro, not by place on screen, so macro 1 has an empty rectangle at
    // its own index and macro 2 is still found at index 2.
    const auto row = sg::macroCells(300, 80, gaps);
    EXPECT_TRUE(row[1].isEmpty());
    EXPECT_FALSE(row[2].isEmpty());
    // Macro 2 stays in the third column: 2 + 2 x (71 + 4) = 152.
    const auto grid = sg::macroCells(300, 200, gaps);
    EXPECT_EQ(grid[2].getX(), 152) << "a macro not in use leaves its grid cell rather than moving the others";
    EXPECT_TRUE(sg::macroCells(4, 30, gaps)[0].isEmpty()) << "no room at all";
}

TEST(SynthGeometry, CardThresholdAndSlots)
{
    // Both limits are tested one pixel apart: 120 is the least height at a width of 633, and at a
    // width of 632 no extra height makes up for the missing pixel.
    EXPECT_FALSE(sg::cardFits(633, 119));
    EXPECT_TRUE(sg::cardFits(633, 120));
    EXPECT_FALSE(sg::cardFits(632, 400));

    // The arguments after the area are the row height R and the tops of the two rows, here 4 and 4
    // + 72 + 6 = 82. A width of 175 is one short of the least that gives a knob any width, and
    // then the selects are left out too.
    const auto narrow = sg::cardSlots({289, 4, 175, 150}, 72, 4, 82);
    EXPECT_TRUE(narrow.knobs[0][0].isEmpty());
    EXPECT_TRUE(narrow.selects[1][2].isEmpty());
    // The selects take 160 and the three gaps between four knobs take 12, so a knob gets (width -
    // 172) / 4, rounded down: 176 gives 1, 459 gives 71 and 460 gives 72.
    EXPECT_EQ(sg::cardSlots({0, 0, 176, 150}, 72, 0, 78).knobs[0][0].getWidth(), 1);
    EXPECT_EQ(sg::cardSlots({0, 0, 459, 150}, 72, 0, 78).knobs[0][0].getWidth(), 71);
    EXPECT_EQ(sg::cardSlots({0, 0, 460, 150}, 72, 0, 78).knobs[0][0].getWidth(), 72);

    // The expected bottom is measured from the row's top, and the expected height covers the dial
    // with its label. For R = 72 the bottom is 63 + 9 / 2 = 67 in whole numbers, for R = 70 it is
    // 63 + 7 / 2 = 66. At a width of 339 the slot is only 51 high but still ends at 67, so a
    // narrow knob hangs from the bottom line and not from the row's top.
    struct Case {
        int cw, r, bottom, height;
    };
    // Knob bottoms from the row top: R itself up to 63, then 63 + half the rest.
    for (const Case c :
        {Case {460, 60, 60, 60}, Case {460, 72, 67, 67}, Case {460, 70, 66, 66}, Case {339, 72, 67, 51}}) {
        const auto s = sg::cardSlots({10, 20, c.cw, 200}, c.r, 20, 20 + c.r + 6);
        EXPECT_EQ(s.knobs[0][3].getBottom(), 20 + c.bottom) << c.cw << " R " << c.r;
        EXPECT_EQ(s.knobs[1][0].getBottom(), 20 + c.r + 6 + c.bottom);
        EXPECT_EQ(s.knobs[0][0].getHeight(), c.height) << "dial and label";
        // Knobs start 160 into the area, after the selects, and follow each other with a gap of 4.
        EXPECT_EQ(s.knobs[0][1].getX(), 10 + 160 + s.knobs[0][0].getWidth() + 4);
        // Selects fill the whole row height R, unlike the knobs. The third starts 104 in, which is
        // two selects of 48 with a gap of 4 after each.
        EXPECT_EQ(s.selects[0][2], juce::Rectangle<int>(10 + 104, 20, 48, c.r));
    }
    // Narrower than 340 never has big labels: a dial of 41 and a label 10 high.
    const auto slot = sg::cardSlots({0, 0, 339, 200}, 72, 0, 78).knobs[0][0];
    EXPECT_FALSE(sg::bigKnobLabel(slot.getWidth(), slot.getHeight()));
}

TEST(SynthGeometry, WindowRows)
{
    const auto w = sg::windowRows(640, 150);
    EXPECT_EQ(w.tabs[0], juce::Rectangle<int>(8, 6, 72, 20));
    EXPECT_EQ(w.tabs[3].getX(), 8 + 3 * 76);
    EXPECT_EQ(w.tops[0], 34);
    // The height left for the rows is shared by two: 150 less 34 above, 6 between and 6 below is
    // 104, so 52 each.
    EXPECT_EQ(w.rowH, 52);
    EXPECT_EQ(w.dial, 39);
    EXPECT_FALSE(w.bigLabels);
    // Two more pixels of height give each row one more, and that takes the dial from 39 to 40,
    // where the big labels begin.
    const auto taller = sg::windowRows(640, 152);
    EXPECT_EQ(taller.rowH, 53);
    EXPECT_EQ(taller.dial, 40);
    EXPECT_TRUE(taller.bigLabels);
    EXPECT_EQ(taller.tops[1], 34 + 53 + 6);
    // Tabs take their widths in turn from what is left.
    const auto small = sg::windowRows(100, 150);
    EXPECT_EQ(small.tabs[0].getWidth(), 72);
    // The tabs end 8 short of the right edge, at 92. The first takes 8 to 80, the second starts
    // after a gap of 4 at 84 and gets only the last 8, and nothing is left for the third.
    EXPECT_EQ(small.tabs[1], juce::Rectangle<int>(84, 6, 8, 20));
    EXPECT_EQ(small.tabs[2].getWidth(), 0);
}

// ---- Words ----

TEST(SynthWords, ValuesSpellAsTheEditorShowsThem)
{
    struct Case {
        P p;
        float v;
        const char* text;
    };
    // The cases sit on both sides of each change of format: cutoff goes to k from the thousands
    // on, times go from ms to seconds, and percentages carry a plus sign only where the parameter
    // can also be negative. Stepped parameters are given as the number of the step, so L2Div 0 is
    // the first word and 12 the last.
    const Case cases[] = {
        {FltCutoff, 20000.0f, "20.0k"},
        {FltCutoff, 999.4f, "999"},
        {FltCutoff, 2500.0f, "2.5k"},
        {AmpAtt, 0.3f, "0.3ms"},
        {AmpAtt, 1500.0f, "1.50s"},
        {AmpRel, 300.0f, "300ms"},
        {FltEnv, -0.3f, "-30%"},
        {FltEnv, 0.5f, "+50%"},
        {O1Level, 0.8f, "80%"},
        {L2Rate, 0.05f, "0.05Hz"},
        {L2Rate, 50.0f, "50.0Hz"},
        {O1Fine, 12.0f, "+12ct"},
        {PeAmt, -3.5f, "-3.5st"},
        {O1Oct, -3.0f, "-3"},
        {O1Oct, 2.0f, "+2"},
        {O1Unison, 4.0f, "4"},
        {L2Div, 0.0f, "4 BAR"},
        {L2Div, 12.0f, "1/32"},
        {FltSlope, 0.0f, "12 dB"},
        {O1Shape, 4.0f, "WT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spell(c.p, c.v), c.text) << spec(c.p).key;
    EXPECT_EQ(wordsFor(O1Oct).joinIntoString(","), "-3,-2,-1,0,+1,+2,+3");
    EXPECT_EQ(wordsFor(SubOct).joinIntoString(","), "-1 OCT,-2 OCT");
    EXPECT_EQ(wordsFor(L2Div).size(), 13);
}

TEST(SynthWords, ParametersHaveThePageThatShowsThem)
{
    // The value -1 stands for a parameter that no page shows, which is also the answer for the
    // macros themselves.
    struct Case {
        P p;
        int page;
    };
    for (const Case c : {Case {O1Bank, 0}, Case {O2Pw, 0}, Case {SubLevel, 0}, Case {FxChorus, 0}, Case {FltCutoff, 1},
             Case {NoiseColor, 1}, Case {O1Reset, 2}, Case {PeDec, 2}, Case {L2Div, 3}, Case {L1Wt, 3},
             Case {O1Semi, -1}, Case {E2Wt, -1}, Case {VSlide, -1}, Case {FxCdepth, -1}, Case {Macro1, -1}})
        EXPECT_EQ(synthpages::pageOf(c.p), c.page) << spec(c.p).key;
    // A macro has a page only if all its routes lead to parameters of that one page. A single
    // route elsewhere, or to a parameter without a page, gives -1, as does having no route.
    EXPECT_EQ(synthpages::macroPage(synthRouted({{0, FltCutoff}, {0, FltReso}}), 0), 1);
    EXPECT_EQ(synthpages::macroPage(synthRouted({{0, FltCutoff}, {0, AmpAtt}}), 0), -1) << "two pages";
    EXPECT_EQ(synthpages::macroPage(synthRouted({{0, FltCutoff}, {0, O1Semi}}), 0), -1) << "a parameter on no page";
    EXPECT_EQ(synthpages::macroPage(MacroMap {}, 0), -1) << "no route";
}

// ---- The editor ----

struct SynthPagesTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(3);
    SynthPages window {SynthPages::Look::Window};
    // Counts edits made through the controls. Polling must not add to it, which the morph test
    // shows by polling several times and still expecting 1.
    int changes = 0;

    void SetUp() override
    {
        window.setBounds(0, 40, 640, 220);
        window.player = player.get();
        window.onChange = [this] { ++changes; };
        // Poll copies the player's state into the controls. A test that writes to the player
        // directly has to call it again before it looks at a control.
        window.poll();
    }
    // Finds a knob by its place, not its parameter, since the parameter a knob shows can change
    // with the shape or the sync. A missing knob throws, which fails the test instead of handing
    // back a bad reference.
    SynthPages::KnobCtl& knob(int page, int row, int slot)
    {
        for (auto& c : window.knobCtls)
            if (c.page == page && c.row == row && c.slot == slot)
                return c;
        throw std::logic_error("no knob");
    }
    // Selects are found by parameter, because the one in their spec stays fixed.
    SynthPages::SelectCtl& select(P p)
    {
        for (auto& c : window.selectCtls)
            if (c.spec->param == p)
                return c;
        throw std::logic_error("no select");
    }
    // Writes past the editor, as a change from elsewhere would: no onChange, and the window does
    // not know until the next poll.
    void setStep(P p, int v) { player->synth.steps[static_cast<std::size_t>(p)].store(v); }
    // Stepped parameters are kept as whole numbers in steps and the others in params, so the read
    // has to pick the same array the editor wrote to.
    float stored(P p) const
    {
        return isStepped(p) ? static_cast<float>(player->synth.steps[static_cast<std::size_t>(p)].load())
                            : player->synth.params[static_cast<std::size_t>(p)].get();
    }
};

TEST_F(SynthPagesTest, MorphKnobFollowsTheOscillatorShape)
{
    auto& morph = knob(0, 0, 0);
    struct Case {
        int shape;
        P shown;
        bool enabled;
    };
    // Only shape 1 uses the pulse width and only shape 4, the wavetable, uses the position. The
    // other shapes show the position dimmed, so the knob keeps its place without having an effect
    // to offer.
    for (const Case c : {Case {1, O1Pw, true}, Case {0, O1Pos, false}, Case {4, O1Pos, true}, Case {2, O1Pos, false}}) {
        setStep(O1Shape, c.shape);
        window.poll();
        EXPECT_EQ(morph.shown, c.shown) << "shape " << c.shape;
        EXPECT_EQ(morph.enabled, c.enabled);
        // The tolerance is there because JUCE keeps a component's alpha in 8 bits: 0.38 comes back
        // as 97 / 255, about 0.3804.
        EXPECT_NEAR(morph.knob->getAlpha(), c.enabled ? 1.0f : 0.38f, 0.005f);
    }
    setStep(O1Shape, 1);
    window.poll();
    EXPECT_NEAR(morph.knob->defaultValue, 0.5f, 1e-6f) << "double-click goes to a pulse width of 0.5";
    // Knobs speak in turns from 0 to 1, and the editor converts to the parameter's range, whose
    // top for the pulse width is 0.95.
    morph.knob->onChange(1.0f);
    EXPECT_NEAR(stored(O1Pw), 0.95f, 1e-6f);
    EXPECT_EQ(changes, 1);
}

TEST_F(SynthPagesTest, ShapeSelectPicksShapesAndTables)
{
    auto& shape = select(O1Shape);
    ASSERT_NE(shape.field, nullptr);
    // One list serves two parameters: entries 0 to 3 are plain shapes and entries 4 to 9 are the
    // six tables. Entry 9 therefore stores shape 4 and bank 9 - 4 = 5, while entry 2 stores shape
    // 2 and leaves the bank alone.
    EXPECT_EQ(shape.field->items.size(), 10);
    shape.field->onChange(9); // GROWL
    EXPECT_EQ(stored(O1Shape), 4.0f);
    EXPECT_EQ(stored(O1Bank), 5.0f);
    EXPECT_EQ(shape.field->index, 9);
    shape.field->onChange(2); // TRI
    EXPECT_EQ(stored(O1Shape), 2.0f);
    EXPECT_EQ(stored(O1Bank), 5.0f) << "the table stays";
    EXPECT_EQ(shape.field->shownText(), "TRI");

    window.setPage(SynthPages::Filter);
    auto& slope = select(FltSlope);
    slope.field->onChange(0);
    EXPECT_EQ(stored(FltSlope), 0.0f);
    EXPECT_EQ(slope.field->shownText(), "12 dB");

    window.setPage(SynthPages::Amp);
    auto& legato = select(VLegato);
    // A select control has either a list field or a toggle, so the pointer is checked before use.
    // Each click flips the stored step between 0 and 1.
    ASSERT_NE(legato.toggle, nullptr);
    legato.toggle->onClick();
    EXPECT_EQ(stored(VLegato), 1.0f);
    EXPECT_TRUE(legato.toggle->on);
    legato.toggle->onClick();
    EXPECT_EQ(stored(VLegato), 0.0f);
}

TEST_F(SynthPagesTest, SyncSwitchesTheRateKnobToDivisions)
{
    window.setPage(SynthPages::Mod);
    auto& rate = knob(3, 1, 0);
    setStep(L2Sync, 1);
    window.poll();
    EXPECT_EQ(rate.shown, L2Div);
    EXPECT_EQ(rate.knob->format(0.0f), "4 BAR");
    EXPECT_EQ(rate.knob->format(1.0f), "1/32");
    // The turn is spread over the 13 divisions, numbered 0 to 12: 0.5 x 12 = 6.
    rate.knob->onChange(0.5f);
    EXPECT_EQ(stored(L2Div), 6.0f) << "13 steps";
    setStep(L2Sync, 0);
    window.poll();
    EXPECT_EQ(rate.shown, L2Rate);
    EXPECT_EQ(rate.knob->format(0.0f), "0.05Hz");
    EXPECT_EQ(rate.knob->format(1.0f), "50.0Hz");
    // Half a turn is the geometric middle of 0.05 and 50 Hz, 0.05 x sqrt(1000) or about 1.58 Hz,
    // and not the arithmetic middle of about 25 Hz.
    rate.knob->onChange(0.5f);
    EXPECT_NEAR(stored(L2Rate), 0.05f * std::sqrt(1000.0f), 1e-3f) << "exponential";

    auto& morph = knob(3, 0, 3);
    EXPECT_FALSE(morph.enabled) << "LFO MORPH dimmed while no oscillator is WT";
    // The second oscillator alone is enough to wake the knob, as an LFO may move the table
    // position of either one.
    setStep(O2Shape, 4);
    window.poll();
    EXPECT_TRUE(morph.enabled);
}

TEST_F(SynthPagesTest, MacroMarksAndRoutedControls)
{
    window.setPage(SynthPages::Filter);
    player->synth.setMacroMap(synthRouted({{2, FltCutoff}, {2, FltReso}, {4, FltSlope}}));
    window.poll();
    auto& cutoff = knob(1, 0, 0);
    // The driver is a zero-based index, while the text counts from one, so macro 2 is described as
    // M3.
    EXPECT_EQ(cutoff.driver, 2);
    EXPECT_EQ(window.macroPage[2], 1) << "marked in the FILTER colour";
    EXPECT_TRUE(window.describe().contains("CUTOFF:h") && window.describe().contains(":M3"));
    // A knob a macro drives moves the macro.
    cutoff.knob->onChange(1.0f);
    EXPECT_NEAR(stored(Macro3), 1.0f, 1e-6f);
    EXPECT_EQ(stored(FltCutoff), spec(FltCutoff).def) << "the parameter's own value stays";
    // A synthRouted select refuses picks and greys out.
    auto& slope = select(FltSlope);
    EXPECT_TRUE(slope.routed);
    EXPECT_NEAR(slope.field->getAlpha(), 0.38f, 0.005f);
    const float before = stored(FltSlope);
    slope.field->onChange(0);
    EXPECT_EQ(stored(FltSlope), before);
    EXPECT_TRUE(window.describe().contains("[SLOPE:72x24:bottom") && window.describe().contains(":grey]"));

    // Setting a map replaces the old one whole, so the route to the slope is gone and its select
    // must accept picks again after the poll.
    player->synth.setMacroMap(synthRouted({{2, FltCutoff}, {2, AmpAtt}}));
    window.poll();
    EXPECT_EQ(window.macroPage[2], -1) << "two pages: the accent colour";
    EXPECT_FALSE(select(FltSlope).routed);
}

TEST_F(SynthPagesTest, WindowLayoutAndDescribe)
{
    const auto d = window.describe();
    EXPECT_TRUE(d.startsWith("page OSC | row 1 ringBottom ")) << d;
    EXPECT_TRUE(d.contains(" [SHAPE:72x24:bottom")) << d;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.tabs[static_cast<std::size_t>(i)]->on, i == 0);
    // 600 wide: the fourth knob column (552 + 72 > 592) is hidden, the third shown.
    window.setSize(600, 220);
    EXPECT_FALSE(knob(0, 0, 3).knob->isVisible());
    EXPECT_TRUE(knob(0, 0, 2).knob->isVisible());
    EXPECT_TRUE(window.describe().contains("SUB:h")) << "hidden knobs are still described";
    EXPECT_TRUE(window.describe().contains(":hidden"));
    // The ring bottom of a row is that of its first knob.
    const auto& first = *knob(0, 0, 0).knob;
    const auto dial = first.geometry().dial;
    // The dial's rectangle is in the knob's own coordinates, so the knob's y is added before
    // comparing with the row, and the fraction is rounded the way the layout does it.
    EXPECT_EQ(window.rows[0].ringBottom, first.getY() + static_cast<int>(std::lround(dial.getBottom())));
    // Selects stand on the same line as the rings, not on the bottom of the knobs' labels.
    EXPECT_EQ(select(O1Oct).control().getBottom(), window.rows[0].ringBottom);

    SynthPages::Page page = SynthPages::Osc;
    EXPECT_TRUE(SynthPages::pageFromWord("filter", page));
    EXPECT_EQ(page, SynthPages::Filter);
    EXPECT_TRUE(SynthPages::pageFromWord("Mod", page));
    EXPECT_EQ(page, SynthPages::Mod);
    // The word must match whole, though case does not matter, and the output is written only on
    // success.
    EXPECT_FALSE(SynthPages::pageFromWord("OSC1", page));
    EXPECT_EQ(page, SynthPages::Mod) << "a refused word leaves the page alone";
    window.tabs[2]->onClick();
    EXPECT_EQ(window.page, SynthPages::Amp);
    EXPECT_TRUE(window.describe().startsWith("page AMP"));
}

TEST_F(SynthPagesTest, WithoutAPlayerNothingHappens)
{
    // An editor whose player is still null. Polling and both kinds of control must return early;
    // the fixture's own player, which this window never got, must also stay at its default.
    SynthPages lone(SynthPages::Look::Window);
    lone.setSize(640, 220);
    lone.poll();
    lone.knobCtls[1].knob->onChange(1.0f);
    lone.selectCtls[0].field->onChange(3);
    EXPECT_EQ(stored(O1Detune), spec(O1Detune).def);
}

// ---- The macro face ----

struct SynthFaceTest : SynthPagesTest {
    // Declared before the face because members are built in this order and the face's constructor
    // takes the colour.
    juce::Colour stripColour {0xff123456};
    SynthMacroFace face {stripColour};
    // Counted apart from the window's changes, so an edit on the face is not mixed up with one in
    // the editor.
    int faceChanges = 0;

    void SetUp() override
    {
        SynthPagesTest::SetUp();
        face.onChange = [this] { ++faceChanges; };
    }
    // Puts the map and the size in place before binding, so the face meets its final patch and
    // room when it first reads the player.
    void bindWith(const MacroMap& map, int w, int h)
    {
        player->synth.setMacroMap(map);
        face.setSize(w, h);
        face.bind(player.get());
    }
};

TEST_F(SynthFaceTest, MacrosInUseShowWithTheirLabelsAndColours)
{
    // Three kinds of macro in one map: 0 has only a name, 2 has routes to a single page, and 4 has
    // routes to two pages. A name or a route is enough to show a macro; one without a name is
    // labelled with its number counted from one.
    MacroMap map = synthRouted({{2, FltCutoff}, {4, FltCutoff}, {4, AmpAtt}});
    map.macros[0].setName("WOBBLE");
    bindWith(map, 600, 90);
    EXPECT_TRUE(face.shown[0]) << "named, no routes";
    EXPECT_EQ(face.knobs[0]->label, "WOBBLE");
    EXPECT_TRUE(face.shown[2]);
    EXPECT_EQ(face.knobs[2]->label, "MACRO 3");
    EXPECT_FALSE(face.shown[1]);
    EXPECT_FALSE(face.knobs[1]->isVisible());
    EXPECT_EQ(face.knobs[2]->colour, theme::synthFilter);
    EXPECT_EQ(face.knobs[4]->colour, stripColour) << "two pages: the strip's colour";
    EXPECT_EQ(face.knobs[0]->colour, stripColour);
    const auto d = face.describe();
    EXPECT_TRUE(d.startsWith("row face 600x90 pad 4 words 10pt rings")) << d;
    EXPECT_TRUE(d.contains(":FILTER")) << d;
    EXPECT_TRUE(d.contains(" 5:") && d.contains(":player"));
    EXPECT_TRUE(d.endsWith(" | no page: the face is too small for both")) << d;
}

TEST_F(SynthFaceTest, APatchWithoutMacrosShowsNoKnob)
{
    bindWith(MacroMap {}, 600, 90);
    for (const auto& k : face.knobs)
        EXPECT_FALSE(k->isVisible());
    const auto d = face.describe();
    EXPECT_TRUE(d.contains(" words - rings")) << d;
    int empties = 0;
    // Each search starts one past the last hit, so every macro's entry is counted once and the
    // loop ends when the search gives -1.
    for (int at = d.indexOf("(empty)"); at >= 0; at = d.indexOf(at + 1, "(empty)"))
        ++empties;
    EXPECT_EQ(empties, 8) << d;
}

TEST_F(SynthFaceTest, CardModeNeedsRoomAPlayerAndPermission)
{
    bindWith(synthRouted({{0, FltCutoff}, {1, O1Level}, {2, AmpSus}, {3, L1Rate}}), 633, 119);
    EXPECT_FALSE(face.cardMode());
    EXPECT_FALSE(face.pages.isVisible());
    // One pixel more of height is enough to turn the row into a card, and the pages appear with it
    // without a new bind.
    face.setSize(633, 120);
    EXPECT_TRUE(face.cardMode());
    EXPECT_TRUE(face.pages.isVisible());
    const auto d = face.describe();
    // The block is two rows of four even with four macros in use. Four cells of 50 with gaps of 4
    // make 212, and two of 53 with a gap of 6 make 112, the height less a pad of 4 on each side.
    // The cut follows 8 after the block at 224, the tabs at 224 + 1 + 8 = 233, the page at 233 +
    // 48 + 8 = 289, and 633 - 4 - 289 leaves it 340.
    EXPECT_TRUE(d.startsWith("block 2x4 face 633x120 pad 4")) << d;
    // r = 53, b = 0: the block, the cut, the tabs and the page box.
    EXPECT_TRUE(d.contains(
        " | block 4,4 212x112 | cut 224,4 1x112 | tabs 233,4 48x20 x4 on OSC | page 289,4 340x112 || card page OSC"))
        << d;
    EXPECT_TRUE(d.contains("[OSC 1:")) << "the card names the row on its first SHAPE select: " << d;
    // Macro 4 opens the second row: 4 + 53 + 6 = 63.
    EXPECT_EQ(face.knobs[4]->getBounds(), juce::Rectangle<int>(4, 63, 50, 53));
    // The size still fits a card here; closing the top row alone takes the pages away, and opening
    // it brings them back.
    face.setTopRowOpen(false);
    EXPECT_FALSE(face.pages.isVisible());
    EXPECT_TRUE(face.describe().endsWith(" | no page: EDIT open"));
    face.setTopRowOpen(true);
    face.setSize(632, 400);
    EXPECT_FALSE(face.cardMode());
}

TEST_F(SynthFaceTest, TabsSwitchOnAClickNotADrag)
{
    bindWith(synthRouted({{0, FltCutoff}}), 700, 160);
    ASSERT_TRUE(face.cardMode());
    // The tabs are painted areas of the face, not components, so their rectangles come from the
    // same geometry function and the events go to the face itself.
    const auto tabs = sg::cardFace(700, 160).tabs;
    const auto filterTab = tabs[1].getCentre().toFloat();
    // Pressed on the first tab and released on the second with the drag flag set. Looking only at
    // the release position would switch the page by accident.
    face.mouseUp(faceEventOn(face, filterTab, tabs[0].getCentre().toFloat(), true));
    EXPECT_EQ(face.page, 0) << "a drag released on a tab";
    face.mouseUp(faceEventOn(face, filterTab, filterTab, false));
    EXPECT_EQ(face.page, 1);
    EXPECT_EQ(face.pages.page, SynthPages::Filter);
    face.mouseMove(faceEventOn(face, tabs[3].getCentre().toFloat(), {}, false));
    EXPECT_EQ(face.hoverTab, 3);
    face.mouseExit(faceEventOn(face, {1, 1}, {}, false));
    EXPECT_EQ(face.hoverTab, -1);
}

TEST_F(SynthFaceTest, TurningAMacroStoresItsValue)
{
    bindWith(synthRouted({{1, FltCutoff}}), 600, 90);
    face.knobs[1]->onChange(0.25f);
    EXPECT_FLOAT_EQ(stored(Macro2), 0.25f);
    EXPECT_EQ(face.knobs[1]->format(0.25f), "25%");
    // NaN needs its own check, since every comparison with it is false and a plain clamp would let
    // it through into the stored value.
    face.knobs[1]->onChange(std::nanf(""));
    EXPECT_FLOAT_EQ(stored(Macro2), 0.0f) << "not finite: the default";
    face.knobs[1]->onChange(3.0f);
    EXPECT_FLOAT_EQ(stored(Macro2), 1.0f);
    // The repaired inputs count as changes too: one each for 0.25, the NaN and the 3.0 that was
    // held at 1.
    EXPECT_EQ(faceChanges, 3);
    // A change made behind the face's back; sync carries it to the knob.
    player->synth.params[static_cast<std::size_t>(Macro2)].set(0.6f);
    face.sync();
    EXPECT_FLOAT_EQ(face.knobs[1]->value, 0.6f);

    MapRegistry registry;
    face.registerMapTargets(registry, "s0.", "SCREEN POSITION 1");
    // All eight macros become targets, not only the one shown, so a mapping does not depend on the
    // patch loaded. The ids count from one, which puts macro8 at index 7.
    ASSERT_EQ(registry.size(), 8u);
    EXPECT_EQ(registry.all()[7].id, "s0.macro8");
    EXPECT_EQ(registry.all()[0].label, "MACRO 1");
    registry.apply("s0.macro2", 0.75f);
    EXPECT_FLOAT_EQ(stored(Macro2), 0.75f);

    // A face that was never bound has to ignore both a turn and a sync.
    SynthMacroFace unbound(stripColour);
    unbound.knobs[0]->onChange(0.5f);
    unbound.sync();
    EXPECT_FLOAT_EQ(stored(Macro1), 0.0f);
}

// The strip syncs its face 25 times a second: a sync that finds the patch as it was builds no
// label and touches the heap not at all, in a row and as a card; a renamed macro still shows.
TEST_F(SynthFaceTest, ASyncThatFindsNothingNewAllocatesNothing)
{
    MacroMap map = synthRouted({{0, FltCutoff}, {2, AmpAtt}});
    map.macros[0].setName("WOBBLE");
    for (const auto& size : {juce::Point<int>(600, 90), juce::Point<int>(700, 160)}) {
        bindWith(map, size.x, size.y);
        ASSERT_EQ(face.cardMode(), size.y == 160);
        // A sync outside the count, so that work left over from the new size or the bind is not
        // charged to the ones measured.
        face.sync();
        const auto counts = jorv::test::heapOpsDuring([&] {
            for (int k = 0; k < 3; ++k)
                face.sync();
        });
        EXPECT_TRUE(counts.clean()) << size.toString() << ": " << counts.allocations << " allocations, " << counts.frees
                                    << " frees";
    }
    // Macro 0 stays in use through its route, so clearing its name brings back the numbered label
    // and does not hide it.
    map.macros[0].setName("");
    map.macros[2].setName("SNAP");
    player->synth.setMacroMap(map);
    face.sync();
    EXPECT_EQ(face.knobs[0]->label, "MACRO 1");
    EXPECT_EQ(face.knobs[2]->label, "SNAP");
}

// ---- Map targets of the selected channel ----

struct SynthTargetsTest : SynthPagesTest {
    MapRegistry registry;
    PlayerState* selected = nullptr;
    void SetUp() override
    {
        SynthPagesTest::SetUp();
        selected = player.get();
        // The callback is asked for the channel at each use, so a change to selected takes effect
        // without registering again. The registry belongs to the derived fixture and is destroyed
        // before the window whose knobs its targets point to.
        window.registerMapTargets(registry, [this] { return selected; });
    }
    const MapTarget& target(const std::string& id)
    {
        const auto* t = registry.find(id);
        EXPECT_NE(t, nullptr) << id;
        return *t;
    }
};

TEST_F(SynthTargetsTest, EveryParameterBelowTheMacrosAndBothShapeSweeps)
{
    // Seventy parameters come first, at 0 to 69, and the two sweeps over shapes and tables are
    // added behind them.
    ASSERT_EQ(registry.size(), 72u);
    EXPECT_EQ(registry.all()[0].id, "sel.syn.o1.shape");
    EXPECT_EQ(registry.all()[69].id, "sel.syn.fx.cdepth");
    EXPECT_EQ(registry.all()[70].id, "sel.syn.o1.shape.all");
    EXPECT_EQ(registry.all()[71].id, "sel.syn.o2.shape.all");
    struct Row {
        const char* id;
        const char* label;
        TargetKind kind;
    };
    // A parameter with a control is labelled by page, row and control, so FILTER FILTER CUTOFF is
    // the CUTOFF knob in the FILTER row of the FILTER page. Where two share a control the second
    // adds a word, as in MORPH PW or RATE DIV. One without a control uses its own name, such as
    // OSC1 SEMI. Parameters with just two states are toggles.
    const Row rows[] = {
        {"sel.syn.o1.pos", "OSC OSC 1 MORPH", TargetKind::value},
        {"sel.syn.flt.cutoff", "FILTER FILTER CUTOFF", TargetKind::value},
        {"sel.syn.o1.bank", "OSC OSC 1 SHAPE BANK", TargetKind::value},
        {"sel.syn.o1.pw", "OSC OSC 1 MORPH PW", TargetKind::value},
        {"sel.syn.o1.semi", "OSC1 SEMI", TargetKind::value},
        {"sel.syn.o1.reset", "AMP NOTE RETRIG", TargetKind::toggle},
        {"sel.syn.o2.reset", "OSC2 RESET", TargetKind::toggle},
        {"sel.syn.sub.level", "OSC OSC 1 SUB", TargetKind::value},
        {"sel.syn.sub.shape", "SUB SHAPE", TargetKind::toggle},
        {"sel.syn.flt.slope", "FILTER FILTER SLOPE", TargetKind::toggle},
        {"sel.syn.flt.env", "FILTER FILTER SWEEP", TargetKind::value},
        {"sel.syn.e2.wt", "ENV2 WT", TargetKind::value},
        {"sel.syn.pe.dec", "AMP NOTE DIVE LEN", TargetKind::value},
        {"sel.syn.l2.sync", "MOD LFO 2 SYNC", TargetKind::toggle},
        {"sel.syn.l2.div", "MOD LFO 2 RATE DIV", TargetKind::value},
        {"sel.syn.l2.pitch", "LFO2 PITCH", TargetKind::value},
        {"sel.syn.v.legato", "AMP NOTE LEGATO", TargetKind::toggle},
        {"sel.syn.v.slide", "VOICE SLIDE", TargetKind::value},
        {"sel.syn.fx.chorus", "OSC OSC 2 CHORUS", TargetKind::value},
        {"sel.syn.fx.cdepth", "FX CDEPTH", TargetKind::value},
        {"sel.syn.o1.shape.all", "OSC OSC 1 SHAPE + TABLES", TargetKind::value},
    };
    for (const auto& r : rows) {
        const auto& t = target(r.id);
        EXPECT_EQ(t.label, r.label) << r.id;
        EXPECT_EQ(t.kind, static_cast<int>(r.kind)) << r.id;
        EXPECT_EQ(t.group, "SELECTED CHANNEL \xc2\xb7 SYNTH");
    }
    EXPECT_EQ(target("sel.syn.flt.cutoff").highlight, knob(1, 0, 0).knob.get());
    // Without a control on any page there is nothing to light up, so the pointer is null.
    EXPECT_EQ(target("sel.syn.o1.semi").highlight, nullptr);
    window.registerMapTargets(registry, [this] { return selected; });
    EXPECT_EQ(registry.size(), 72u) << "registered again: replaced, not added";
}

TEST_F(SynthTargetsTest, ValuesFollowTheParametersCurves)
{
    registry.apply("sel.syn.flt.cutoff", 1.0f);
    EXPECT_NEAR(stored(FltCutoff), 20000.0f, 1e-2f);
    registry.apply("sel.syn.flt.cutoff", 0.5f);
    // The middle of the exponential range is sqrt(20 x 20000), about 632.5, and reading the target
    // back must undo the same curve.
    EXPECT_NEAR(stored(FltCutoff), 632.5f, 0.1f);
    EXPECT_NEAR(target("sel.syn.flt.cutoff").get(), 0.5f, 1e-5f);
    registry.apply("sel.syn.l2.div", 0.5f);
    EXPECT_EQ(stored(L2Div), 6.0f);
    registry.apply("sel.syn.o1.oct", 0.0f);
    EXPECT_EQ(stored(O1Oct), -3.0f);
    registry.apply("sel.syn.o1.shape.all", 0.5f); // 4.5 rounds to even: 4
    EXPECT_EQ(stored(O1Shape), 4.0f);
    EXPECT_EQ(stored(O1Bank), 0.0f) << "ANALOG";
    // The sweep runs over the ten entries of the shape list: 0.56 x 9 = 5.04 rounds to entry 5,
    // which is shape 4 with bank 5 - 4 = 1. Reading back gives the entry's exact place, 5 / 9, and
    // not the 0.56 that was sent.
    registry.apply("sel.syn.o1.shape.all", 0.56f);
    EXPECT_EQ(stored(O1Bank), 1.0f) << "DIGITAL";
    EXPECT_NEAR(target("sel.syn.o1.shape.all").get(), 5.0f / 9.0f, 1e-6f);
    // 0.2 x 9 = 1.8 rounds to entry 2, a plain shape.
    registry.apply("sel.syn.o1.shape.all", 0.2f);
    EXPECT_EQ(stored(O1Shape), 2.0f);
    EXPECT_EQ(stored(O1Bank), 1.0f) << "below the tables the bank stays";

    // A sweep whose shape a macro drives is ignored.
    player->synth.setMacroMap(synthRouted({{0, O1Bank}}));
    // The route here is on the bank alone, yet the shape must not move either: a sweep writes
    // both, and half of it would leave a mix nobody picked.
    registry.apply("sel.syn.o1.shape.all", 1.0f);
    EXPECT_EQ(stored(O1Shape), 2.0f);

    selected = nullptr; // no channel selected
    // Without a channel a write is dropped and each target reads 0, so the last cutoff of 632.5 is
    // still in the player.
    registry.apply("sel.syn.flt.cutoff", 0.0f);
    EXPECT_NEAR(stored(FltCutoff), 632.5f, 0.1f);
    for (const auto& t : registry.all())
        EXPECT_EQ(t.get(), 0.0f) << t.id;
}

} // namespace jorv::ui::synth_faces_test
