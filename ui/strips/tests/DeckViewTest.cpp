// The zoomed deck view in numbers and through synthesised mouse, wheel and pinch events, on a
// 512 x 60 view of a 100-second song at 120 BPM with its first downbeat at 1 s, 8 bars (a
// 32nd of a second per pixel) across and the still playhead at 10 s: where the chips stand
// and when they show; zoom steps by chip, wheel (partial sums kept for 300 ms, reversed
// deltas, steps past the ends that reset the sum) and pinch; clicks that jump to a bar or, without
// a grid, to a time; cue flags dragged to other bars (the top flag wins, seconds-placed flags
// stay until the owner pushes them, no flags below 40 pixels); grid edits (a still click sets
// the downbeat, a drag of 3 pixels or more only slides the grid); the stopped deck's start
// point dragged, with the click jumping on release; a pending grid ignoring the mouse; the
// grid lines, bar numbers and loop label by zoom and room; and the waveform reading the sample
// itself only when a pixel covers fewer than 64 frames.
#include "ui/strips/DeckView.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace jorv::ui {
namespace deck_view_test {

using R = juce::Rectangle<int>;
using M = juce::ModifierKeys;

std::shared_ptr<const deck::Peaks> hundredSeconds()
{
    auto p = std::make_shared<deck::Peaks>();
    p->sampleRate = 6400.0;
    p->frames = 640000;
    p->values.assign(10000, 0.5f);
    p->norm = 2.0f;
    return p;
}

deck::Cue bar(int b)
{
    deck::Cue c;
    c.bar = b;
    return c;
}

std::vector<int> xs(const juce::RectangleList<int>& list)
{
    std::vector<int> out;
    for (const auto& r : list)
        out.push_back(r.getX());
    std::sort(out.begin(), out.end());
    return out;
}

struct Calls {
    std::optional<int> bar, downbeat;
    std::optional<double> seconds, start, zoom;
    std::vector<std::pair<int, int>> moved;
    std::vector<double> shifts;
    int count = 0;
};

struct DeckViewTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    DeckView view {juce::Colours::orange};
    Calls calls;

    void SetUp() override
    {
        view.setSize(512, 60);
        view.setSample(nullptr, hundredSeconds());
        view.setGrid(true, 120.0, 1.0);
        view.setPlayhead(64000, 0.0);
        view.onJumpBar = [this](int b) { calls.bar = b, ++calls.count; };
        view.onJumpSeconds = [this](double t) { calls.seconds = t, ++calls.count; };
        view.onMoveStart = [this](double t) { calls.start = t, ++calls.count; };
        view.onDownbeatAt = [this](int f) { calls.downbeat = f, ++calls.count; };
        view.onShiftGrid = [this](double d) { calls.shifts.push_back(d), ++calls.count; };
        view.onCueMoved = [this](int slot, int b) { calls.moved.push_back({slot, b}), ++calls.count; };
        view.onZoom = [this](double bars) { calls.zoom = bars, ++calls.count; };
    }
    // x of a time with the playhead at 10 s: floor(32 (t - 10) + 512 / 3).
    static float xAt(double t) { return static_cast<float>(32.0 * (t - 10.0) + 512.0 / 3.0); }

    void down(float x, float y = 30.0f, int mods = M::leftButtonModifier)
    {
        press = {x, y};
        view.mouseDown(test::mouse(view, press, press, M(mods)));
    }
    void drag(float x, float y = 30.0f)
    {
        view.mouseDrag(test::mouse(view, {x, y}, press, M::leftButtonModifier, 1, true));
    }
    void up(float x, bool dragged = false, int mods = 0)
    {
        view.mouseUp(test::mouse(view, {x, press.y}, press, M(mods), 1, dragged));
    }
    void wheel(float dy, double ms, bool reversed = false, float dx = 0.0f)
    {
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {100.0f, 30.0f}, M(), 0.0f, 0.0f,
            0.0f, 0.0f, 0.0f, &view, &view, juce::Time(static_cast<juce::int64>(ms)), {100.0f, 30.0f},
            juce::Time(static_cast<juce::int64>(ms)), 1, false);
        juce::MouseWheelDetails d {dx, dy, reversed, false, false};
        view.mouseWheelMove(e, d);
    }
    juce::Point<float> press;
};

TEST_F(DeckViewTest, ChipsAndTimeModel)
{
    struct Case {
        int w, h;
        bool compact, shown;
        R in, out;
    };
    for (const Case& c : {Case {512, 60, false, true, R(463, 2, 22, 16), R(487, 2, 22, 16)},
             Case {119, 60, false, false, R(70, 2, 22, 16), R(94, 2, 22, 16)},
             Case {512, 70, true, false, R(487, 15, 22, 16), R(487, 33, 22, 16)},
             Case {512, 71, true, true, R(487, 15, 22, 16), R(487, 33, 22, 16)}}) {
        view.setSize(c.w, c.h);
        view.setCompact(c.compact);
        EXPECT_EQ(view.zoomInChip.isVisible(), c.shown) << c.w << "x" << c.h << " " << c.compact;
        EXPECT_EQ(view.zoomOutChip.isVisible(), c.shown);
        EXPECT_EQ(view.zoomInChip.getBounds(), c.in);
        EXPECT_EQ(view.zoomOutChip.getBounds(), c.out);
    }
    view.setCompact(false);
    EXPECT_EQ(view.zoomOutChip.word, juce::String::fromUTF8("\xe2\x88\x92"));

    struct Column {
        int w, column;
    };
    for (const Column& c : {Column {512, 170}, Column {3, 0}, Column {2, 0}, Column {0, 0}}) {
        view.setSize(c.w, 60);
        EXPECT_EQ(view.playColumn(), c.column) << c.w;
    }
    view.setSize(512, 60);
    EXPECT_DOUBLE_EQ(view.secondsPerPixel(), 1.0 / 32.0);
    EXPECT_EQ(view.xOf(5.0), 10);
    EXPECT_DOUBLE_EQ(view.secAtX(512.0 / 3.0), 10.0);
    EXPECT_EQ(view.top(), 13);
    view.setGrid(false, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(view.secondsPerPixel(), 2.0 * 8 / 512) << "2 seconds per bar without a grid";
    view.setSize(512, 39);
    EXPECT_EQ(view.top(), 0);
}

TEST_F(DeckViewTest, ZoomByChipsUpToTheEnds)
{
    test::click(view.zoomInChip, {5.0f, 5.0f});
    EXPECT_EQ(view.zoomIndex, 3);
    EXPECT_EQ(calls.zoom, 4.0);
    for (int i = 0; i < 5; ++i)
        test::click(view.zoomInChip, {5.0f, 5.0f});
    EXPECT_EQ(view.zoomIndex, 0);
    EXPECT_FALSE(view.zoomInChip.isEnabled());
    EXPECT_TRUE(view.zoomOutChip.isEnabled());
    EXPECT_EQ(view.zoomLabel(view.zoomIndex), juce::String::fromUTF8("\xc2\xbd BAR"));
    calls = {};
    view.setZoomIndex(-3);
    EXPECT_EQ(calls.count, 0) << "no step past the end";
    view.setZoomIndex(9);
    EXPECT_EQ(view.zoomIndex, 6);
    EXPECT_EQ(calls.zoom, 32.0);
    EXPECT_TRUE(view.zoomInChip.isEnabled());
    EXPECT_FALSE(view.zoomOutChip.isEnabled());
    test::click(view.zoomOutChip, {5.0f, 5.0f});
    EXPECT_EQ(view.zoomIndex, 6);
}

TEST_F(DeckViewTest, WheelAndPinchSteps)
{
    struct Event {
        float dy;
        double ms;
        bool reversed;
        int index; // after the event
    };
    // 0.05 + 0.05 + 0.05 makes a step in; a pause over 300 ms drops a partial sum; a reversed
    // delta counts the other way.
    for (const Event& e : {Event {0.05f, 1000, false, 4}, Event {0.05f, 1100, false, 4}, Event {0.05f, 1300, false, 3},
             Event {0.1f, 1400, false, 3}, Event {0.1f, 1701, false, 3}, Event {0.05f, 1800, false, 2},
             Event {0.2f, 1900, true, 3}, Event {-0.12f, 2000, false, 4}}) {
        wheel(e.dy, e.ms, e.reversed);
        EXPECT_EQ(view.zoomIndex, e.index) << e.ms;
    }

    view.setZoomIndex(0);
    wheel(0.5f, 3000);
    EXPECT_EQ(view.zoomIndex, 0);
    EXPECT_FLOAT_EQ(view.wheelAccumulator, 0.0f) << "a step past the end still resets the sum";
    wheel(-0.1f, 3100);
    EXPECT_EQ(view.zoomIndex, 0);

    view.setGridPending(true);
    wheel(-0.5f, 4000);
    EXPECT_EQ(view.zoomIndex, 0) << "ignored while the grid is pending";
    view.setGridPending(false);
    view.setSample(nullptr, nullptr);
    wheel(-0.5f, 5000);
    EXPECT_EQ(view.zoomIndex, 0) << "ignored without peaks";
    view.setSample(nullptr, hundredSeconds());

    view.setZoomIndex(4);
    view.mouseMagnify(test::mouse(view, {}, {}), 1.1f);
    EXPECT_EQ(view.zoomIndex, 4);
    view.mouseMagnify(test::mouse(view, {}, {}), 1.1f);
    EXPECT_EQ(view.zoomIndex, 3) << "ln 1.1 twice passes 0.18";
    view.mouseMagnify(test::mouse(view, {}, {}), 0.0f);
    view.mouseMagnify(test::mouse(view, {}, {}), 0.8f);
    EXPECT_EQ(view.zoomIndex, 4);
}

TEST_F(DeckViewTest, SidewaysScrollMovesTheStoppedStart)
{
    wheel(0.0f, 1000, false, 0.1f);
    EXPECT_EQ(calls.count, 0) << "only while the start point may move";
    view.setDragMovesStart(true);
    wheel(0.0f, 1100, false, 0.1f);
    EXPECT_NEAR(calls.start.value_or(-1.0), 10.0 - 256.0 * 0.1 / 32.0, 1e-6);
    wheel(0.0f, 1200, true, 0.1f);
    EXPECT_NEAR(calls.start.value_or(-1.0), 10.0 + 256.0 * 0.1 / 32.0, 1e-6);
    wheel(0.0f, 1300, false, 10.0f);
    EXPECT_DOUBLE_EQ(calls.start.value_or(-1.0), 0.0);
    EXPECT_EQ(view.zoomIndex, 4);
}

TEST_F(DeckViewTest, ClicksJump)
{
    struct Case {
        const char* what;
        bool grid;
        float x;
        std::optional<int> bar;
        std::optional<double> seconds;
    };
    for (const Case& c :
        {Case {"at the playhead", true, xAt(10.0), 4, {}}, Case {"on bar 5's line", true, xAt(11.0), 5, {}},
            Case {"left of the song", true, -1000.0f, -1, {}}, Case {"no grid", false, xAt(10.0), {}, 10.0}}) {
        view.setGrid(c.grid, c.grid ? 120.0 : 0.0, 1.0);
        calls = {};
        down(c.x);
        up(c.x);
        EXPECT_EQ(calls.count, 1) << c.what;
        EXPECT_EQ(calls.bar, c.bar) << c.what;
        if (c.seconds)
            EXPECT_NEAR(calls.seconds.value_or(-1.0), *c.seconds, 1e-6) << c.what; // x is a float
    }

    view.setGrid(true, 120.0, 1.0);
    for (int mods : {int(M::rightButtonModifier), M::leftButtonModifier | M::ctrlModifier}) {
        calls = {};
        down(200.0f, 30.0f, mods);
        up(200.0f, false, mods);
        EXPECT_EQ(calls.count, 0) << "a pop-up click";
    }
    view.setGridPending(true);
    calls = {};
    down(200.0f);
    drag(260.0f);
    up(260.0f);
    EXPECT_EQ(calls.count, 0) << "a pending grid ignores the mouse";
}

TEST_F(DeckViewTest, CueFlagsDragToBars)
{
    deck::Cues cues;
    cues[2] = bar(7); // 15 s
    cues[0] = bar(7); // the same bar: cue 3 lies above it
    cues[5].seconds = 11.0; // placed by its seconds
    cues[5].bar = 2;
    view.setCues(cues);
    const int x3 = view.cueX(cues[2]);
    EXPECT_EQ(x3, 330);

    down(static_cast<float>(x3 + 15), 5.0f);
    EXPECT_EQ(view.draggedCue, 2) << "the higher cue wins";
    EXPECT_EQ(calls.count, 0) << "grabbing a flag does not jump";
    drag(xAt(17.0)); // bar 8
    drag(xAt(17.1));
    drag(-500.0f);
    up(-500.0f, true);
    EXPECT_EQ(calls.moved, (std::vector<std::pair<int, int>> {{2, 8}, {2, 0}}));
    EXPECT_EQ(view.cues[2].bar, 0);

    calls = {};
    down(static_cast<float>(x3 + 16), 5.0f);
    EXPECT_EQ(view.draggedCue, -1) << "right of the flag";
    EXPECT_EQ(calls.count, 1);
    up(static_cast<float>(x3 + 16));

    const int x6 = view.cueX(view.cues[5]);
    EXPECT_EQ(x6, static_cast<int>(std::floor(xAt(11.0))));
    calls = {};
    down(static_cast<float>(x6 - 2), 5.0f);
    EXPECT_EQ(view.draggedCue, 5);
    drag(xAt(21.0));
    EXPECT_EQ(calls.moved, (std::vector<std::pair<int, int>> {{5, 10}}));
    EXPECT_EQ(view.cueX(view.cues[5]), x6) << "the flag stays until the owner pushes the cue";
    up(xAt(21.0), true);

    view.setSize(512, 39);
    calls = {};
    down(static_cast<float>(view.cueX(view.cues[5])), 5.0f);
    EXPECT_EQ(view.draggedCue, -1) << "no flag strip below 40 pixels";
    EXPECT_EQ(calls.count, 1);
}

TEST_F(DeckViewTest, GridEdits)
{
    view.setGridEdit(true);
    down(200.0f);
    EXPECT_EQ(calls.count, 0) << "no jump while the grid is edited";
    up(201.0f);
    ASSERT_TRUE(calls.downbeat.has_value()) << "a still click sets the downbeat where it is released";
    EXPECT_EQ(*calls.downbeat, static_cast<int>(std::lround(view.secAtX(201.0) * 6400.0)));

    calls = {};
    down(200.0f);
    drag(202.0f);
    EXPECT_TRUE(calls.shifts.empty()) << "less than 3 pixels";
    drag(204.0f);
    drag(210.0f);
    drag(210.0f);
    up(210.0f, true);
    EXPECT_EQ(calls.shifts, (std::vector<double> {4.0 / 32.0, 6.0 / 32.0}));
    EXPECT_FALSE(calls.downbeat.has_value()) << "a drag only slides the grid";

    calls = {};
    down(200.0f);
    drag(201.0f);
    up(201.0f, true);
    EXPECT_FALSE(calls.downbeat.has_value()) << "the framework saw a drag";
}

TEST_F(DeckViewTest, StoppedDeckStartPoint)
{
    view.setDragMovesStart(true);
    down(200.0f);
    EXPECT_EQ(calls.count, 0) << "a click jumps on release";
    up(200.0f);
    EXPECT_EQ(calls.bar, 4);
    EXPECT_EQ(calls.count, 1);

    calls = {};
    down(200.0f);
    drag(202.0f);
    EXPECT_EQ(calls.count, 0);
    drag(232.0f);
    EXPECT_DOUBLE_EQ(calls.start.value_or(-1.0), 9.0) << "the song follows the pointer";
    drag(-5000.0f);
    EXPECT_DOUBLE_EQ(calls.start.value_or(-1.0), 100.0);
    up(-5000.0f, true);
    EXPECT_FALSE(calls.bar.has_value()) << "a drag does not jump";
}

TEST_F(DeckViewTest, GridLinesByZoom)
{
    auto lines = view.gridLines();
    EXPECT_EQ(xs(lines.bars), (std::vector<int> {10, 74, 202, 266, 330, 458}));
    EXPECT_EQ(xs(lines.phrases), (std::vector<int> {138, 394}));
    EXPECT_EQ(lines.beats.getNumRectangles(), 24);
    EXPECT_TRUE(lines.sixteenths.isEmpty()) << "64 pixels a bar";
    EXPECT_EQ(lines.bars.getRectangle(0), R(lines.bars.getRectangle(0).getX(), 13, 1, 47));

    view.setZoomIndex(0); // 1024 pixels a bar
    lines = view.gridLines();
    EXPECT_FALSE(lines.sixteenths.isEmpty());
    view.setZoomIndex(6); // 16 pixels a bar
    lines = view.gridLines();
    EXPECT_TRUE(lines.beats.isEmpty());
    EXPECT_FALSE(lines.bars.isEmpty());

    view.setZoomIndex(4);
    view.setPlayhead(19200, 0.0); // 3 s: the song's start and bar 0 in view
    lines = view.gridLines();
    for (const auto* list : {&lines.bars, &lines.phrases, &lines.beats})
        for (const auto& r : *list) {
            EXPECT_GE(r.getX(), view.xOf(0.0)) << "no line before the song starts";
            EXPECT_NE(r.getX(), view.xOf(1.0)) << "the downbeat marker stands at bar 0";
        }

    view.setGridPending(true);
    EXPECT_TRUE(view.gridLines().phrases.isEmpty());
    view.setGridPending(false);
    view.setGrid(false, 0.0, 0.0);
    EXPECT_TRUE(view.gridLines().phrases.isEmpty());
}

TEST_F(DeckViewTest, BarNumbersKeepClearOfChipsAndFlags)
{
    auto texts = [&] {
        std::vector<juce::String> out;
        for (const auto& l : view.barLabels())
            out.push_back(l.text);
        return out;
    };
    EXPECT_EQ(texts(), (std::vector<juce::String> {"3", "4", "5", "6", "7", "8", "9"}))
        << "bar 10 would run under the zoom label";
    EXPECT_EQ(view.barLabels()[0].box, R(13, 0, 8, 12));
    deck::Cues cues;
    cues[0] = bar(5);
    view.setCues(cues);
    EXPECT_EQ(texts(), (std::vector<juce::String> {"3", "4", "5", "7", "8", "9"}));
    view.setCues({});
    view.setZoomIndex(6); // 16 pixels a bar: every fourth
    for (const auto& t : texts())
        EXPECT_EQ((t.getIntValue() - 1) % 4, 0) << t;
    view.setCompact(true);
    EXPECT_TRUE(texts().empty());
}

TEST_F(DeckViewTest, LoopLabel)
{
    struct Case {
        double length;
        bool armed;
        std::optional<juce::String> text;
        R box, icon;
    };
    for (const Case& c : {Case {2.0, false, "2 BARS", R(188, 0, 27, 12), {}}, Case {1.0, false, "1 BAR", {}, {}},
             Case {1.5, false, "2 BARS", {}, {}}, Case {0.5, false, "1/2", R(146, 0, 15, 12), {}},
             Case {0.25, false, std::nullopt, {}, {}}, Case {2.0, true, "ON", R(192, 0, 11, 12), R(204, 3, 6, 6)}}) {
        view.setLoop(4.0, c.length); // from 9 s, x 138
        view.setLoopArmed(c.armed);
        const auto label = view.loopLabel();
        ASSERT_EQ(label.has_value(), c.text.has_value()) << c.length;
        if (!label)
            continue;
        EXPECT_EQ(label->text, *c.text);
        if (!c.box.isEmpty())
            EXPECT_EQ(label->box, c.box) << c.length;
        EXPECT_EQ(label->icon, c.icon);
    }
    view.setLoopArmed(false);
    view.setGrid(false, 0.0, 0.0);
    EXPECT_FALSE(view.loopLabel().has_value()) << "no loop without a grid";
}

TEST_F(DeckViewTest, WaveformReadsTheSampleOnlyBelow64FramesAPixel)
{
    // 10 s at 6400 Hz, quiet but for one loud frame at 5 s.
    auto song = std::make_shared<SampleData>();
    song->sampleRate = 6400.0f;
    song->frames = 64000;
    song->left.assign(64000, 0.1f);
    song->left[32000 + 30] = 0.8f;
    song->right = song->left;
    std::shared_ptr<const SampleData> s = song;
    view.setSample(s, deck::peaksFor(s));
    view.setPlayhead(32000, 0.0);
    const float full = 0.46f * 47.0f;
    const auto loudColumns = [&] {
        const auto bars = view.waveform();
        int n = 0;
        for (const auto* list : {&bars.barsPast, &bars.barsFuture})
            for (const auto& r : *list)
                n += static_cast<float>(r.getHeight()) > full * 1.9f ? 1 : 0;
        return n;
    };
    view.setZoomIndex(0); // 12.5 frames a pixel
    EXPECT_EQ(loudColumns(), 1);
    view.setZoomIndex(1); // 25 frames a pixel: still the sample
    EXPECT_EQ(loudColumns(), 1);
    view.setZoomIndex(2); // 50
    EXPECT_EQ(loudColumns(), 1);
    view.setZoomIndex(3); // 100 frames a pixel: the summary, whose loud block straddles two columns
    EXPECT_EQ(loudColumns(), 2);
    view.setZoomIndex(0);
    auto other = std::make_shared<SampleData>(*song);
    other->frames = 63999;
    view.setSample(std::shared_ptr<const SampleData>(other), deck::peaksFor(s));
    EXPECT_GE(loudColumns(), 5) << "peaks of another length: the summary's 64-frame block";

    view.setSample(nullptr, hundredSeconds());
    view.setZoomIndex(4);
    view.setPlayhead(6400, 0.0); // 1 s: the song starts left of the playhead
    const auto bars = view.waveform();
    EXPECT_EQ(bars.barsPast.getNumRectangles() + bars.barsFuture.getNumRectangles(), 512 - 138)
        << "columns ending before the song's start are skipped";
    EXPECT_EQ(bars.barsPast.getRectangle(0), R(138, 26, 1, 21)) << "36.5 -+ 10.81, in whole pixels";
}

TEST_F(DeckViewTest, PlayheadRepaintsOnlyWhileMoving)
{
    view.setPlayhead(1000, 6400.0);
    EXPECT_TRUE(view.movesOnVBlank());
    view.setPlayhead(1000, 0.0);
    EXPECT_FALSE(view.movesOnVBlank());
    view.setPlayhead(-1, 6400.0);
    EXPECT_FALSE(view.movesOnVBlank());
    EXPECT_DOUBLE_EQ(view.playheadTime(), 0.0);

    // Between polls the playhead runs on from its stamp at its speed, up to the song's end.
    view.setPlayhead(64000, 12800.0); // 10 s, at twice the song's rate
    view.stampMs -= 1000.0;
    EXPECT_NEAR(view.playheadTime(), 12.0, 0.2);
    view.stampMs -= 1.0e6;
    EXPECT_DOUBLE_EQ(view.playheadTime(), 100.0);
}

TEST_F(DeckViewTest, PlayheadRepaintsOnlyWhenItShowsSomethingNew)
{
    // A stopped deck is polled with the same playhead again and again: nothing to repaint.
    EXPECT_FALSE(view.setPlayhead(64000, 0.0));
    EXPECT_TRUE(view.setPlayhead(64100, 0.0)) << "a still playhead moved elsewhere";
    // Moving at 8 frames a second, a 200-frame pixel takes 25 s: from 64100 (pixel 320.5)
    // the test's own steps, not the clock of a busy machine, cross into the next pixel.
    EXPECT_TRUE(view.setPlayhead(64100, 8.0)) << "it starts moving";

    // While it moves, a refresh or a poll's re-stamp repaints only once the song has scrolled
    // by a pixel since the last paint.
    juce::Image image(juce::Image::RGB, 512, 60, true);
    juce::Graphics g(image);
    view.paint(g);
    EXPECT_FALSE(view.refreshPlayhead());
    view.stampMs -= 8000.0; // pixel 320.82
    EXPECT_FALSE(view.refreshPlayhead());
    view.stampMs -= 8000.0; // pixel 321.14
    EXPECT_TRUE(view.refreshPlayhead());
    view.paint(g);
    EXPECT_FALSE(view.setPlayhead(64300, 8.0)) << "a poll where the playhead already shows";
    EXPECT_TRUE(view.setPlayhead(6400, 8.0)) << "a jump";

    EXPECT_TRUE(view.setPlayhead(6400, 0.0)) << "it stops";
    EXPECT_FALSE(view.setPlayhead(6400, 0.0));
}

TEST_F(DeckViewTest, Painting)
{
    view.setCuePoint(12.0);
    view.setLoop(4.0, 2.0);
    auto image = test::render(view);
    EXPECT_TRUE(test::sameColour(image.getPixelAt(171, 40), theme::text)) << "the playhead";
    EXPECT_TRUE(test::sameColour(image.getPixelAt(230, 12), theme::green)) << "the loop's top strip";
    const int cx = view.xOf(12.0);
    EXPECT_TRUE(test::sameColour(image.getPixelAt(cx, 20), theme::amber)) << "the cue point";

    view.setGrid(false, 0.0, 0.0);
    image = test::render(view);
    EXPECT_TRUE(test::sameColour(image.getPixelAt(230, 12), theme::sunken)) << "no loop without a grid";
    EXPECT_TRUE(test::sameColour(image.getPixelAt(view.xOf(12.0), 20), theme::amber)) << "the cue point stays";
    view.setSize(0, 0);
    test::render(view);
}

} // namespace deck_view_test
} // namespace jorv::ui
