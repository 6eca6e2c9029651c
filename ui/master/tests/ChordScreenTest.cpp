// The chord screen over a stand-in of the main window's state (ChordHost): one period of the
// progression spelled in the shown key (repeats folded, names that repeat sooner than the
// spans folded too, equal neighbours grouped with their summed beats), the labels each cell
// can afford, pages that split evenly and follow the sounding chord, the arrows that exist
// and which of them are live, the option row and its tooltips, the tick (a waiting option
// asked for every sixth poll, options 2 to 4 built at once and later ones when the user
// reaches them, the sounding chord through the master's origin and the start-up hook, the
// queued mark's blink), the log text, the arrows' clicks, the option row as the options
// change it, and the option stepper.
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "ui/master/ChordScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using jorv::ui::ChordScreen;
using R = juce::Rectangle<int>;
namespace ui = jorv::ui::test;

struct FakeHost final : jorv::ui::ChordHost {
    int key = 0, written = 0, pending = -1, slot = -1;
    jorv::SessionData::Progression mcp;
    juce::String path;
    bool isPlaying = false;
    double beat = 0.0;
    std::int64_t bar = 0;
    std::optional<double> origin;
    juce::String word;
    std::int64_t followBar = -1, polls = 0;
    std::vector<int> states;
    int current = 0, requested = -1, building = -1;
    bool busy = false;
    std::vector<std::string> calls;

    int keyRoot() const override { return key; }
    int writtenRoot() const override { return written; }
    const jorv::SessionData::Progression& progression() const override { return mcp; }
    int pendingChoice() const override { return pending; }
    int masterSlot() const override { return slot; }
    juce::String samplePath(int) const override { return path; }
    bool playing() const override { return isPlaying; }
    double beatNow() const override { return beat; }
    std::int64_t barNow() const override { return bar; }
    std::optional<double> masterOrigin() const override { return origin; }
    juce::String hookScreenWord() const override { return word; }
    std::int64_t lastFollowBar() const override { return followBar; }
    std::int64_t pollCount() const override { return polls; }
    int optionCount() const override { return static_cast<int>(states.size()); }
    int optionState(int i) const override { return states[static_cast<std::size_t>(i)]; }
    int currentOption() const override { return current; }
    int requestedOption() const override { return requested; }
    int buildingOption() const override { return building; }
    bool producerBusy() const override { return busy; }
    void landDueLoopPicks() override { calls.push_back("picks"); }
    void requestOption(int i) override { calls.push_back("request " + std::to_string(i)); }
    void buildOption(int i) override { calls.push_back("build " + std::to_string(i)); }
    void refreshOptionRow() override { calls.push_back("row"); }
};

// Bare roots (quality "1"): the screen shows their pitch names.
jorv::harmony::ChordTrack roots(const std::vector<int>& pcs, double beats = 4.0, int tonic = 0, int minor = 0)
{
    jorv::harmony::ChordTrack t;
    for (const int pc : pcs) {
        t.spans.push_back({t.length, beats, pc, "1", -1});
        t.length += beats;
    }
    t.key.tonic = tonic;
    t.key.minor = minor;
    return t;
}

struct ChordScreenTest : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    ChordScreen screen;
    FakeHost host;

    void SetUp() override
    {
        theme::setMode(theme::dark);
        screen.setSize(306, 53);
    }
    void refresh() { jorv::ui::refreshChordScreen(screen, host); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& c : screen.chords)
            out.push_back(c.name.toStdString());
        return out;
    }
    std::vector<int> kinds() const
    {
        std::vector<int> out;
        for (const auto& c : screen.cells)
            out.push_back(c.kind);
        return out;
    }
    int floorOf(const juce::String& label) const
    {
        return static_cast<int>(std::ceil(theme::textWidthF(theme::font(11, true), label))) + 6;
    }
};

TEST_F(ChordScreenTest, ShowsOnePeriodSpelledInTheShownKey)
{
    // Eight spans that repeat four chords twice: four chords, in the written key.
    host.mcp.track = roots({9, 5, 0, 7, 9, 5, 0, 7}, 4.0, 9, 1);
    host.mcp.options.resize(1);
    refresh();
    EXPECT_EQ(names(), (std::vector<std::string> {"A", "F", "C", "G"}));
    EXPECT_EQ(screen.spansInCycle, 4);
    EXPECT_EQ(screen.shownCycle, 4);
    EXPECT_TRUE(screen.chords.front().rootOnly);
    EXPECT_EQ(host.calls, (std::vector<std::string> {"row"})) << "the option row is refreshed last";

    // The band's parts were written in A major; the project is in Db: everything moves up 4
    // (the short way), and Db major is spelled with flats.
    host.key = 1;
    host.written = 9;
    host.mcp.track = roots({9, 5, 0, 7}, 4.0, 9, 0);
    refresh();
    EXPECT_EQ(names(), (std::vector<std::string> {"Db", "A", "E", "B"}));
    // Written in C major, shown in Bb: down 2.
    host.key = 10;
    host.written = 0;
    host.mcp.track = roots({0, 5}, 4.0, 0, 0);
    refresh();
    EXPECT_EQ(names(), (std::vector<std::string> {"Bb", "Eb"}));

    // Spans that differ only where the names do not show: a cycle of four, two shown.
    host.key = 0;
    host.written = 0;
    auto track = roots({0, 7, 0, 7});
    track.spans[2].bass = 7;
    track.spans[3].bass = 2;
    host.mcp.track = track;
    refresh();
    EXPECT_EQ(screen.spansInCycle, 4);
    EXPECT_EQ(screen.shownCycle, 2);
    EXPECT_TRUE(screen.describe().contains(" cycle 2 of 4"));

    // Neighbours of one name make one group and one cell, weighted by their summed beats.
    track = roots({0, 0, 7}, 2.0);
    track.spans[1].bass = 4;
    host.mcp.track = track;
    refresh();
    ASSERT_EQ(screen.groups.size(), 2u);
    EXPECT_EQ(screen.groups[0].count, 2);
    EXPECT_DOUBLE_EQ(screen.groups[0].beats, 4.0);
    EXPECT_EQ(kinds(), (std::vector<int> {ChordScreen::chord, ChordScreen::chord}));

    // No progression: one "none" cell under the heading.
    host.mcp.track = {};
    refresh();
    EXPECT_TRUE(screen.chords.empty());
    EXPECT_EQ(kinds(), (std::vector<int> {ChordScreen::none}));
    EXPECT_EQ(screen.cells[0].area, R(0, 13, 306, 40));
}

TEST_F(ChordScreenTest, LabelsFitTheirCells)
{
    struct Case {
        const char* name;
        const char* triad;
        const char* withBass;
    };
    const Case cases[] = {{"F#m7", "F#m", "F#m"}, {"Bbmaj7/D", "Bb", "Bb/D"}, {"G7sus4", "G", "G"},
        {"Am7/G", "Am", "Am/G"}, {"Bm7b5", "Bdim", "Bdim"}, {"Csus2", "Csus2", "Csus2"}, {"Eaug", "Eaug", "Eaug"},
        {"D5", "D5", "D5"}, {"C", "C", "C"}, {"N.C.", "N", "N"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ChordScreen::triadOf(c.name), c.triad) << c.name;
        EXPECT_EQ(ChordScreen::triadWithBass(c.name), c.withBass) << c.name;
    }

    // Floors: neighbours that share a triad are told apart by their bass, else by their names.
    const auto floors = [this](std::vector<juce::String> chordNames) {
        screen.chords.clear();
        screen.groups.clear();
        for (int i = 0; i < static_cast<int>(chordNames.size()); ++i) {
            screen.chords.push_back({chordNames[static_cast<std::size_t>(i)], 4.0, false});
            screen.groups.push_back({i, 1, 4.0});
        }
        return std::vector<int> {screen.floorAt(0), screen.floorAt(1)};
    };
    EXPECT_EQ(floors({"C", "C/E"}), (std::vector<int> {floorOf("C"), floorOf("C/E")}));
    EXPECT_EQ(floors({"C", "Cmaj7"}), (std::vector<int> {floorOf("C"), floorOf("Cmaj7")}));
    EXPECT_EQ(floors({"Cmaj7", "Am7"}), (std::vector<int> {floorOf("C"), floorOf("Am")}));

    // A cell shows the longest text that fits 8 pixels inside it, and squeezes the triad last.
    screen.chords = {{"Bbmaj7/D", 4.0, false}};
    const auto fit = [this](int width) { return screen.fitOf({ChordScreen::chord, 0, 1, {0, 0, width, 40}}); };
    EXPECT_EQ(fit(200).text, "Bbmaj7/D");
    EXPECT_EQ(fit(200).size, 13.0f);
    EXPECT_EQ(fit(floorOf("Bb/D") + 2).text, "Bb/D");
    EXPECT_EQ(fit(4).text, "Bb");
    EXPECT_TRUE(fit(4).squeezed);
}

TEST_F(ChordScreenTest, PagesSplitEvenlyAndFollowTheSoundingChord)
{
    // Nine groups; the width holds five of them but not six: two pages of five (not 8 + 1).
    host.mcp.track = roots({0, 2, 4, 5, 7, 9, 11, 1, 3});
    refresh();
    ASSERT_EQ(screen.groups.size(), 9u);
    int five = 0, six = 0;
    for (int g = 0; g < 6; ++g)
        (g < 5 ? five : six) += screen.floorAt(g) + 1;
    six += five;
    int rest = 0;
    for (int g = 5; g < 9; ++g)
        rest += screen.floorAt(g) + 1;
    const int width = std::max(five, rest) + 1;
    ASSERT_GE(six, width);
    screen.setSize(width, 53);
    EXPECT_EQ(screen.perPage, 5);
    EXPECT_EQ(screen.page, 0);
    EXPECT_EQ(screen.cells.size(), 5u);
    EXPECT_EQ(screen.cells.back().area.getRight(), width) << "the last cell ends at the right edge";

    host.isPlaying = true;
    host.mcp.track.length = 36.0;
    host.beat = 6 * 4 + 1.0; // the seventh chord
    jorv::ui::tickChordScreen(screen, host);
    EXPECT_EQ(screen.sounding, 6);
    EXPECT_EQ(screen.page, 1);
    ASSERT_EQ(screen.cells.size(), 4u);
    EXPECT_EQ(screen.cells.front().index, 5);
}

TEST_F(ChordScreenTest, ArrowsCounterAndOptionRow)
{
    host.mcp.track = roots({0, 7});
    host.mcp.options.resize(1);
    refresh();
    EXPECT_EQ(kinds(), (std::vector<int> {ChordScreen::chord, ChordScreen::chord})) << "one choice: no arrows";
    EXPECT_FALSE(screen.prevHit.isVisible() || screen.nextHit.isVisible());

    host.mcp.options.resize(3);
    refresh();
    EXPECT_EQ(kinds(), (std::vector<int> {ChordScreen::prev, ChordScreen::next, ChordScreen::chord, ChordScreen::chord}));
    EXPECT_EQ(screen.cells[0].area, R(0, 0, 24, 53));
    EXPECT_EQ(screen.cells[2].area.getX(), 23);
    EXPECT_EQ(screen.cells.back().area.getRight(), 306 - 23);
    EXPECT_FALSE(screen.arrowLive(ChordScreen::prev));
    EXPECT_TRUE(screen.arrowLive(ChordScreen::next));
    EXPECT_EQ(screen.nextHit.getTooltip(), "Next chord progression (1 of 3). The band follows from the next bar.");

    // Clicks: a dead arrow ignores them, a live one steps; a release outside does nothing.
    std::vector<int> steps;
    screen.onStep = [&](int d) { steps.push_back(d); };
    ui::click(screen.prevHit, {10, 20});
    ui::click(screen.nextHit, {10, 20});
    screen.nextHit.mouseDown(ui::mouse(screen.nextHit, {10, 20}, {10, 20}));
    screen.nextHit.mouseUp(ui::mouse(screen.nextHit, {40, 20}, {10, 20}));
    EXPECT_EQ(steps, (std::vector<int> {1}));
    EXPECT_FALSE(screen.nextHit.hitTest(0, 20)) << "the arrow's outer pixel takes no mouse";

    // A pending choice is shown; locked chord loops name their loop.
    host.pending = 2;
    host.mcp.source = 1;
    host.slot = 9;
    host.path = "/lib/Warm Keys.wav";
    refresh();
    EXPECT_EQ(screen.choice, 2);
    EXPECT_TRUE(screen.locked);
    EXPECT_EQ(screen.loopName, "Warm Keys");
    EXPECT_EQ(screen.getTooltip(), "Chords from the loop that leads: Warm Keys. The band follows them.");
    EXPECT_EQ(screen.prevHit.getTooltip(),
        "Previous chord loop (3 of 3). The band follows from the next bar. Now: Warm Keys.");
    EXPECT_EQ(screen.masterColour, theme::channel[1]);
    EXPECT_EQ(kinds(), (std::vector<int> {ChordScreen::prev, ChordScreen::next, ChordScreen::lock, ChordScreen::chord,
                           ChordScreen::chord}));

    // Two rows while there are options: the counter cell takes the heading's place.
    screen.optionCount = 4;
    screen.option = 1;
    screen.optionReady = {true, true, false, true};
    screen.optionName = "Bass Melody";
    screen.refreshTips();
    screen.relayout();
    EXPECT_EQ(kinds(), (std::vector<int> {ChordScreen::optPrev, ChordScreen::optNext, ChordScreen::prev,
                           ChordScreen::next, ChordScreen::counter, ChordScreen::chord, ChordScreen::chord}));
    EXPECT_EQ(screen.cells[0].area, R(0, 0, 24, 27));
    EXPECT_EQ(screen.cells[4].area, R(306 - 23 - 40, 26, 40, 27));
    EXPECT_TRUE(screen.arrowLive(ChordScreen::optPrev));
    EXPECT_FALSE(screen.arrowLive(ChordScreen::optNext)) << "option 3 is still being built";
    EXPECT_EQ(screen.optNextHit.getTooltip(),
        "Option 3 is still being built. It opens when it is ready. Now: Bass Melody leads.");
    EXPECT_EQ(screen.optPrevHit.getTooltip(),
        "Previous option (2 of 4). The drums stay; the music around them changes. Now: Bass Melody leads.");
    EXPECT_EQ(ChordScreen::countText(1, 5), "2 / 5");
}

TEST_F(ChordScreenTest, TheOptionRowComesAndGoesWithTheOptions)
{
    host.mcp.track = roots({0, 7});
    refresh();
    const auto oneRow = kinds();
    jorv::ui::showOptionRow(screen, 1, 4, {true, true, false, true}, "Bass Melody");
    EXPECT_EQ(screen.option, 1);
    EXPECT_EQ(screen.optionReady, (std::vector<bool> {true, true, false, true}));
    EXPECT_EQ(kinds().front(), ChordScreen::optPrev) << "the second row is laid out";
    EXPECT_FALSE(screen.arrowLive(ChordScreen::optNext)) << "option 3 is still being built";
    EXPECT_EQ(screen.optNextHit.getTooltip(),
        "Option 3 is still being built. It opens when it is ready. Now: Bass Melody leads.");

    jorv::ui::showOptionRow(screen, 1, 4, {true, true, true, true}, "Bass Melody");
    EXPECT_TRUE(screen.arrowLive(ChordScreen::optNext));
    EXPECT_EQ(screen.optNextHit.getTooltip(),
        "Next option (2 of 4). The drums stay; the music around them changes. Now: Bass Melody leads.");
    jorv::ui::showOptionRow(screen, 2, 4, {true, true, true, true, false}, "Keys");
    EXPECT_EQ(screen.optionReady, (std::vector<bool> {true, true, true, true, false})) << "a fifth mark comes in";
    EXPECT_EQ(screen.optionName, "Keys");

    jorv::ui::showOptionRow(screen, 0, 0, {}, "");
    EXPECT_EQ(kinds(), oneRow) << "no options: one row again";
}

TEST_F(ChordScreenTest, DescribesItselfInOneLine)
{
    screen.setBounds(10, 0, 100, 53);
    host.mcp.track = roots({0, 7});
    host.mcp.options.resize(1);
    refresh();
    juce::String expected = "chords 10,0 100x53 rows 1 one choice 1/1 cycle 2 of 2 sounding -1 page 0 |";
    for (const auto& c : screen.cells)
        expected << " chord" << c.index << "'" << (c.index == 0 ? "C" : "G") << "' " << c.area.getX() << "+"
                 << (c.area.getWidth() - 2);
    EXPECT_EQ(screen.describe(), expected);

    screen.optionCount = 2;
    screen.optionName = "Main";
    screen.optionReady = {true, false};
    screen.relayout();
    EXPECT_TRUE(screen.describe().startsWith("chords 10,0 100x53 rows 2 one choice 1/1 cycle 2 of 2 option 1/2 'Main' ready +."));
    EXPECT_TRUE(screen.describe().contains("| opt.prev 0+22 opt.next 76+22 chord0'C' "));
}

TEST_F(ChordScreenTest, TickAsksBuildsAndMarks)
{
    // A waiting option is asked for again every sixth poll.
    host.requested = 2;
    for (host.polls = 0; host.polls <= 12; ++host.polls)
        jorv::ui::tickChordScreen(screen, host);
    int requests = 0;
    for (const auto& c : host.calls)
        requests += c == "request 2" ? 1 : 0;
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(host.calls.front(), "picks") << "due loop re-picks land first";

    // Options 2 to 4 are built at once, later ones when the user reached the last live one.
    struct Case {
        std::vector<int> states;
        int current, building;
        bool busy;
        const char* built;
    };
    const Case cases[] = {
        {{2, 0, 0, 0, 0}, 0, -1, false, "build 1"},
        {{2, 2, 1, 0, 0}, 0, -1, false, "build 3"},
        {{2, 2, 2, 2, 0, 0}, 0, -1, false, ""},
        {{2, 2, 2, 2, 0, 0}, 3, -1, false, "build 4"},
        {{2, 2, 3, 3, 0}, 1, -1, false, "build 4"},
        {{2, 0}, 0, 1, false, ""},
        {{2, 0}, 0, -1, true, ""},
        {{2}, 0, -1, false, ""},
    };
    host.requested = -1;
    for (const Case& c : cases) {
        host.calls.clear();
        host.states = c.states;
        host.current = c.current;
        host.building = c.building;
        host.busy = c.busy;
        jorv::ui::tickChordScreen(screen, host);
        const std::vector<std::string> expected = *c.built ? std::vector<std::string> {"picks", c.built}
                                                           : std::vector<std::string> {"picks"};
        EXPECT_EQ(host.calls, expected) << c.built << " from " << c.current;
    }
}

TEST_F(ChordScreenTest, SoundingChordAndTheQueuedBlink)
{
    host.mcp.track = roots({0, 5, 7});
    host.mcp.options.resize(2);
    refresh();
    host.isPlaying = true;
    host.beat = 5.0;
    jorv::ui::tickChordScreen(screen, host);
    EXPECT_EQ(screen.sounding, 1);
    host.slot = 2;
    host.origin = 4.0; // the master started a bar late: beat 1 of its loop
    jorv::ui::tickChordScreen(screen, host);
    EXPECT_EQ(screen.sounding, 0);
    host.isPlaying = false;
    jorv::ui::tickChordScreen(screen, host);
    EXPECT_EQ(screen.sounding, -1) << "nothing sounds while stopped";
    host.word = "sounding5";
    jorv::ui::tickChordScreen(screen, host);
    EXPECT_EQ(screen.sounding, 2) << "an index beyond the period wraps into it";

    // A waiting choice blinks the count three polls on, three off; the hook's word holds it on.
    host.word = {};
    host.pending = 1;
    std::vector<bool> blink;
    for (host.polls = 0; host.polls < 7; ++host.polls) {
        jorv::ui::tickChordScreen(screen, host);
        EXPECT_TRUE(screen.queued);
        blink.push_back(screen.blinkOn);
    }
    EXPECT_EQ(blink, (std::vector<bool> {true, true, true, false, false, false, true}));
    host.pending = -1;
    host.word = "queued";
    host.polls = 4;
    jorv::ui::tickChordScreen(screen, host);
    EXPECT_TRUE(screen.queued && screen.blinkOn);

    // A follow render waiting for its bar while playing.
    host.word = {};
    host.isPlaying = true;
    host.followBar = 10;
    host.bar = 9;
    jorv::ui::tickChordScreen(screen, host);
    EXPECT_TRUE(screen.queued);
    host.bar = 10;
    jorv::ui::tickChordScreen(screen, host);
    EXPECT_FALSE(screen.queued || screen.blinkOn);
}

TEST(ChordScreenOptions, StepSkipsFailedOptionsButNeverLandsOnOne)
{
    struct Case {
        std::vector<int> states;
        int current, d, to;
    };
    const Case cases[] = {
        {{2, 3, 3, 2}, 0, 1, 3},
        {{2, 3, 3, 2}, 3, -1, 0},
        {{2, 3}, 0, 1, -1}, // the last option failed
        {{3, 2}, 1, -1, -1}, // the first option failed
        {{2, 3, 3, 2, 2}, 3, -1, 0},
        {{2, 2, 2, 3}, 2, 1, -1},
        {{2}, 0, 1, -1},
        {{}, 0, -1, -1},
        {{2, 0, 2}, 0, 1, 1}, // not built yet, but not failed: asked for
        {{2, 2}, 1, 1, -1}, // no wrapping
    };
    for (const Case& c : cases)
        EXPECT_EQ(jorv::ui::optionStep(c.states, c.current, c.d), c.to) << c.current << " by " << c.d;

    // The arrows ask the host for the option the step finds, and for nothing without one.
    FakeHost host;
    host.states = {2, 3, 2};
    jorv::ui::stepOption(host, 1);
    jorv::ui::stepOption(host, -1);
    EXPECT_EQ(host.calls, (std::vector<std::string> {"request 2"}));
}

} // namespace
