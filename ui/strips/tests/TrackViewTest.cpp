// The song overview in numbers and gestures, on a 400-pixel view of a 100-second song (a
// quarter second per pixel): cues in time order (seconds win
// over bars, equal times keep their numbers), clicks that jump to a bar counted from the
// first downbeat or, without a usable grid, to a time, clamped to the song; a stopped deck's
// start point moved by press and drag; pop-up clicks and a view without peaks ignored; the
// waveform's bars grouped by playhead and stem readiness, with ghosts of the stems left out;
// the loop bracket kept at least 13 pixels wide and inside the view; the stem spans merged;
// and a paint that draws only the background without peaks.
#include "ui/strips/TrackView.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace jorv::ui {
namespace track_view_test {

using R = juce::Rectangle<int>;

// 100 s at 6400 Hz: 10,000 blocks of 64 frames, one per 10 ms; every block at 0.5.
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

deck::Cue at(double seconds, int b = -1)
{
    deck::Cue c;
    c.seconds = seconds;
    c.bar = b;
    return c;
}

struct Calls {
    std::optional<int> bar;
    std::optional<double> seconds, start;
    int count = 0;
};

struct TrackViewTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    TrackView view {juce::Colours::orange};
    Calls calls;

    void SetUp() override
    {
        view.setSize(400, 40);
        view.setSample(nullptr, hundredSeconds());
        view.onJumpBar = [this](int b) { calls.bar = b, ++calls.count; };
        view.onJumpSeconds = [this](double t) { calls.seconds = t, ++calls.count; };
        view.onMoveStart = [this](double t) { calls.start = t, ++calls.count; };
    }
    Calls press(float x, juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier))
    {
        calls = {};
        view.mouseDown(test::mouse(view, {x, 20.0f}, {x, 20.0f}, mods));
        return calls;
    }
};

TEST_F(TrackViewTest, CutsInTimeOrder)
{
    view.setGrid(true, 120.0, 1.0); // 2 s per bar
    deck::Cues cues;
    cues[0] = bar(10); // 21 s
    cues[2] = at(5.0, 40); // its seconds win
    cues[5] = bar(2); // 5 s, the same time as cue 3
    cues[7] = at(0.0);
    view.setCues(cues);
    EXPECT_EQ(view.cutsInOrder(), (std::vector<std::pair<double, int>> {{0.0, 8}, {5.0, 3}, {5.0, 6}, {21.0, 1}}));
    EXPECT_DOUBLE_EQ(view.xOf(21.0), 84.0);
    view.setSample(nullptr, nullptr);
    EXPECT_DOUBLE_EQ(view.xOf(21.0), 0.0) << "a song of length 0 places every x at 0";
}

TEST_F(TrackViewTest, ClicksJumpToBarsOrTimes)
{
    struct Case {
        const char* what;
        bool grid, pending;
        float x;
        std::optional<int> bar;
        std::optional<double> seconds;
    };
    for (const Case& c :
        {Case {"on a bar line", true, false, 44.0f, 5, {}}, Case {"inside a bar", true, false, 47.9f, 5, {}},
            Case {"before the first downbeat", true, false, 2.0f, -1, {}},
            Case {"left of the view", true, false, -30.0f, -1, {}}, Case {"past the end", true, false, 450.0f, 49, {}},
            Case {"no grid", false, false, 44.0f, {}, 11.0}, Case {"grid pending", true, true, 44.0f, {}, 11.0},
            Case {"no grid, past the end", false, false, 450.0f, {}, 100.0},
            Case {"no grid, left of the view", false, false, -1.0f, {}, 0.0}}) {
        view.setGrid(c.grid, c.grid ? 120.0 : 0.0, 1.0);
        view.setGridPending(c.pending);
        const Calls got = press(c.x);
        EXPECT_EQ(got.count, 1) << c.what;
        EXPECT_EQ(got.bar, c.bar) << c.what;
        ASSERT_EQ(got.seconds.has_value(), c.seconds.has_value()) << c.what;
        if (c.seconds)
            EXPECT_NEAR(*got.seconds, *c.seconds, 1e-9) << c.what;
    }

    // Bar lines that the division lands a hair short of still count as the bar.
    view.setSize(300, 40);
    view.setGrid(true, 180.0, 0.1); // 4/3 s per bar
    for (int b = 0; b < 60; ++b) {
        const double t = 0.1 + b * 240.0 / 180.0;
        const auto x = static_cast<float>(t / 100.0 * 300.0);
        if (static_cast<double>(x) / 300.0 * 100.0 < t)
            continue; // the float pixel itself lies left of the line
        EXPECT_EQ(press(x).bar, b) << b;
    }
}

TEST_F(TrackViewTest, StartPointMovesByPressAndDrag)
{
    view.setGrid(true, 120.0, 1.0);
    view.setDragMovesStart(true);
    auto got = press(100.0f);
    EXPECT_EQ(got.count, 1);
    EXPECT_DOUBLE_EQ(got.start.value_or(-1.0), 25.0) << "no jump while the start point moves";
    view.mouseDrag(
        test::mouse(view, {140.0f, 20.0f}, {100.0f, 20.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_DOUBLE_EQ(calls.start.value_or(-1.0), 35.0);
    view.mouseDrag(
        test::mouse(view, {900.0f, 20.0f}, {100.0f, 20.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_DOUBLE_EQ(calls.start.value_or(-1.0), 100.0);

    view.setDragMovesStart(false);
    calls = {};
    view.mouseDrag(
        test::mouse(view, {140.0f, 20.0f}, {100.0f, 20.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ(calls.count, 0) << "a drag does nothing else";
}

TEST_F(TrackViewTest, IgnoredPresses)
{
    view.setGrid(true, 120.0, 1.0);
    EXPECT_EQ(press(44.0f, juce::ModifierKeys::rightButtonModifier).count, 0);
    EXPECT_EQ(press(44.0f, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier).count, 0);
    view.setDragMovesStart(true);
    calls = {};
    view.mouseDrag(
        test::mouse(view, {140.0f, 20.0f}, {100.0f, 20.0f}, juce::ModifierKeys::rightButtonModifier, 1, true));
    EXPECT_EQ(calls.count, 0);
    view.setSample(nullptr, nullptr);
    EXPECT_EQ(press(44.0f).count, 0) << "no peaks";
    view.setSample(nullptr, hundredSeconds());
    view.setSize(0, 40);
    EXPECT_EQ(press(0.0f).count, 0) << "no width";
}

TEST_F(TrackViewTest, WaveformGroupsByPlayheadAndStems)
{
    view.setSize(100, 40); // 1 s per column, half-height scale 18.4
    view.setPlayFrame(320000); // 50 s
    auto bars = view.waveform();
    EXPECT_EQ(bars.playColumn, 50);
    EXPECT_EQ(bars.barsPast.getNumRectangles(), 50);
    EXPECT_EQ(bars.barsFuture.getNumRectangles(), 50);
    EXPECT_EQ(bars.barsPast.getRectangle(3), juce::Rectangle<float>(3.0f, 20.0f - 9.2f, 1.0f, 18.4f));
    EXPECT_TRUE(bars.notReadyPast.isEmpty());
    view.setPlayFrame(-1);
    EXPECT_EQ(view.waveform().barsPast.getNumRectangles(), 0) << "without a playhead every column is future";

    // Stems ready for the first 30 s (amplitude 0.25 raw, 0.5 normalised); the left-out stems
    // have a ghost only where they hold something.
    const auto source = [](float amplitude, int readyUpTo) {
        return [amplitude, readyUpTo](int from, int to, int columns, float* lows, float* highs, unsigned char* ready) {
            const double per = static_cast<double>(to - from) / columns;
            for (int i = 0; i < columns; ++i) {
                lows[i] = -amplitude;
                highs[i] = amplitude / 2;
                ready[i] = from + i * per < readyUpTo ? 1 : 0;
            }
            return 0;
        };
    };
    view.setPlayFrame(64000); // 10 s
    view.setStemPeaks(source(0.125f, 30 * 6400), 1, source(0.25f, 20 * 6400));
    bars = view.waveform();
    EXPECT_EQ(bars.barsPast.getNumRectangles(), 10);
    EXPECT_EQ(bars.barsFuture.getNumRectangles(), 20);
    EXPECT_EQ(bars.notReadyFuture.getNumRectangles(), 70);
    EXPECT_FLOAT_EQ(bars.barsFuture.getRectangle(0).getHeight(), 2.0f * 0.25f * 18.4f) << "stem amplitude x norm";
    EXPECT_FLOAT_EQ(bars.notReadyFuture.getRectangle(0).getHeight(), 18.4f) << "the plain peak";
    EXPECT_EQ(bars.ghostPast.getNumRectangles(), 10);
    EXPECT_EQ(bars.ghostFuture.getNumRectangles(), 10);
    EXPECT_FLOAT_EQ(bars.ghostFuture.getRectangle(0).getHeight(), 2.0f * 0.5f * 18.4f);

    view.setStemPeaks(nullptr, 0, source(0.25f, 640000));
    EXPECT_FALSE(view.stemsRest.hasSource()) << "the left-out stems go with the played ones";
    bars = view.waveform();
    EXPECT_TRUE(bars.ghostPast.isEmpty() && bars.ghostFuture.isEmpty() && bars.notReadyFuture.isEmpty());
}

TEST_F(TrackViewTest, LoopBracketStaysWideAndInside)
{
    view.setSize(100, 40); // 1 s per pixel
    view.setGrid(true, 240.0, 0.0); // 1 s per bar
    struct Case {
        double start, length;
        std::optional<R> span;
        int e; // x of the bracket's right ticks
    };
    for (const Case& c : {Case {20.0, 30.0, R(20, 0, 30, 40), 46}, Case {40.0, 1.0, R(34, 0, 13, 40), 43},
             Case {0.0, 2.0, R(1, 0, 7, 40), 4}, Case {97.0, 2.0, R(91, 0, 8, 40), 95},
             Case {104.0, 0.5, R(97, 0, 2, 40), 97}, Case {120.0, 2.0, std::nullopt, 0}}) {
        view.setLoop(c.start, c.length);
        const auto mark = view.loopMark();
        ASSERT_EQ(mark.has_value(), c.span.has_value()) << c.start;
        if (!mark)
            continue;
        EXPECT_EQ(mark->span, *c.span) << c.start;
        ASSERT_EQ(mark->bracket.size(), 6u);
        EXPECT_EQ(mark->bracket[0], R(c.span->getX(), 0, 2, 40));
        EXPECT_EQ(mark->bracket[3], R(c.span->getRight() - 2, 0, 2, 40));
        EXPECT_EQ(mark->bracket[4], R(c.e, 0, 4, 2)) << c.start;
        EXPECT_EQ(mark->bracket[5], R(c.e, 38, 4, 2)) << c.start;
    }
    view.setLoop(10.0, 0.0);
    EXPECT_FALSE(view.loopMark().has_value());
}

TEST_F(TrackViewTest, StemSpansMerge)
{
    view.setSize(100, 40); // 6400 frames per pixel
    view.setStemSpans({true, true, false, true}, 3200); // half a pixel each
    auto spans = view.stemSpanRects();
    ASSERT_EQ(spans.getNumRectangles(), 1) << "adjacent spans merge";
    EXPECT_EQ(spans.getRectangle(0), R(0, 38, 2, 2)) << "at least a pixel each";
    view.setStemSpans({true, false, false, false, true}, 64000);
    spans = view.stemSpanRects();
    ASSERT_EQ(spans.getNumRectangles(), 2);
    EXPECT_EQ(spans.getRectangle(1), R(40, 38, 10, 2));
    view.setStemSpans({}, 64000);
    EXPECT_TRUE(view.stemSpanRects().isEmpty());
}

TEST_F(TrackViewTest, Painting)
{
    const auto accent = theme::reshade(juce::Colours::orange);
    view.setSize(100, 40);
    view.setSample(nullptr, nullptr);
    view.setPlayFrame(320000);
    auto image = test::render(view);
    EXPECT_TRUE(test::sameColour(image.getPixelAt(50, 2), theme::sunken)) << "background only without peaks";

    view.setSample(nullptr, hundredSeconds());
    view.setGrid(true, 240.0, 0.0);
    deck::Cues cues;
    cues[0] = bar(20);
    cues[1] = bar(60);
    view.setCues(cues);
    view.setCuePoint(80.0);
    image = test::render(view);
    EXPECT_TRUE(test::sameColour(image.getPixelAt(49, 30), theme::text)) << "the playhead";
    EXPECT_TRUE(test::sameColour(
        image.getPixelAt(40, 1), theme::sunken.overlaidWith(accent.withAlpha(static_cast<juce::uint8>(0x1F)))))
        << "the first section is shaded";
    EXPECT_TRUE(test::sameColour(image.getPixelAt(90, 1), theme::sunken)) << "the second is not";
    EXPECT_TRUE(test::sameColour(image.getPixelAt(80, 15), theme::amber)) << "the cue point";
    EXPECT_TRUE(test::sameColour(image.getPixelAt(20, 5), accent)) << "cue 1's flag";
    view.setGridPending(true);
    image = test::render(view);
    EXPECT_TRUE(test::sameColour(image.getPixelAt(40, 1), theme::sunken)) << "no sections while the grid is pending";
    view.setSize(0, 0);
    test::render(view);
}

} // namespace track_view_test
} // namespace jorv::ui
