// The waveform view's gestures on a real player state, driven by made-up mouse events on a
// 400-pixel view of an 8-second sample: a loop with a length in bars lets go of it when an
// edge is pressed but keeps it when the middle is dragged; start and end stop 0.001 short of
// each other; snapping follows the grid tempo (the sample's own, at least 20); zoom steps and
// their limits; the wheel pans only sideways or with shift; a region covering the whole
// sample does not move; a double-click near a cut passes the unsnapped place; dragged cuts
// and sustain-loop edges stay within the sample and the played span; a playhead jump repaints
// and fills only its two columns.
#include "app/widgets/WaveformView.h"

#include "app/tests/MouseEvents.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace jorv::ui {
namespace {

namespace m = testmouse;

constexpr int kFrames = 384000; // 8 s at 48 kHz: 4 bars at 120 BPM

struct WheelCatcher : juce::Component {
    int wheels = 0;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
};

struct WaveformViewTest : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    PlayerState player;
    WheelCatcher parent;
    std::unique_ptr<WaveformView> view;

    void SetUp() override
    {
        player.sampleBpm.set(120.0f);
        view = std::make_unique<WaveformView>(player, juce::Colours::orange);
        auto s = std::make_shared<SampleData>();
        s->sampleRate = 48000.0f;
        s->frames = kFrames;
        s->left.assign(static_cast<std::size_t>(kFrames), 0.5f);
        s->right = s->left;
        s->peak = 0.5f;
        view->setSample(std::move(s));
        view->setSnap(false, 0.25f);
        parent.addAndMakeVisible(*view);
        parent.setSize(400, 100);
        view->setBounds(0, 0, 400, 100);
    }
    void press(float x, float y = 50.0f) { view->mouseDown(m::at(*view, x, y)); }
    void dragTo(float from, float x, float y = 50.0f) { view->mouseDrag(m::at(*view, {x, y}, {from, y})); }
};

TEST_F(WaveformViewTest, LoopInBarsFreedByAnEdgeButKeptByTheMiddle)
{
    player.mode.set(0);
    player.loopLengthBarsX100.set(100); // one bar: 0 .. 0.25, pixels 0 .. 100
    press(10.0f); // the start third: the loop becomes free, and the start follows the press
    EXPECT_EQ(player.loopLengthBarsX100.get(), 0);
    EXPECT_FLOAT_EQ(player.markerE.get(), 0.25f);
    EXPECT_FLOAT_EQ(player.markerL.get(), 0.025f);
    EXPECT_FLOAT_EQ(player.markerS.get(), 0.025f) << "S follows L while linked";
    view->mouseUp(m::at(*view, 10.0f, 50.0f));

    player.markerL.set(0.0f);
    player.markerS.set(0.0f);
    player.markerE.set(1.0f);
    player.loopLengthBarsX100.set(100);
    int changed = 0;
    view->onChanged = [&] { ++changed; };
    press(50.0f); // the middle third
    dragTo(50.0f, 90.0f);
    EXPECT_EQ(player.loopLengthBarsX100.get(), 100);
    EXPECT_FLOAT_EQ(player.markerL.get(), 0.1f);
    EXPECT_FLOAT_EQ(player.markerS.get(), 0.1f);
    EXPECT_FLOAT_EQ(player.markerE.get(), 1.0f) << "a loop in bars keeps its end marker";
    EXPECT_EQ(changed, 1);
}

TEST_F(WaveformViewTest, StartAndEndStopShortOfEachOther)
{
    player.mode.set(1);
    player.markerS.set(0.2f);
    player.markerE.set(0.5f); // pixels 80 .. 200
    press(85.0f);
    dragTo(85.0f, 380.0f);
    EXPECT_FLOAT_EQ(player.markerS.get(), 0.499f);
    view->mouseUp(m::at(*view, 380.0f, 50.0f));

    player.markerS.set(0.2f);
    press(195.0f);
    dragTo(195.0f, 10.0f);
    EXPECT_FLOAT_EQ(player.markerE.get(), 0.201f);
}

TEST_F(WaveformViewTest, SnapFollowsTheGridTempo)
{
    struct Case {
        int mode;
        float sampleBpm;
        bool pitchMode;
        float in, out;
    };
    // At 120 BPM a quarter bar is 24,000 frames (1/16 of the sample); 10 BPM counts as 20;
    // a one-shot with pitch mode follows the project's 124.
    const double projectStep = 0.25 * 48000.0 * 240.0 / 124.0 / kFrames;
    const Case cases[] {
        {0, 120.0f, false, 0.07f, 0.0625f},
        {0, 120.0f, false, 0.09375f, 0.125f}, // a half step rounds away from zero
        {0, 10.0f, false, 0.2f, 0.375f},
        {1, 120.0f, true, 0.2f, static_cast<float>(std::round(0.2 / projectStep) * projectStep)},
    };
    view->setSnap(true, 0.25f);
    for (const Case& c : cases) {
        player.mode.set(c.mode);
        player.sampleBpm.set(c.sampleBpm);
        player.pitchMode.set(c.pitchMode);
        EXPECT_NEAR(view->snapped(c.in), c.out, 1e-6) << c.sampleBpm << " BPM, " << c.in;
    }
    view->setSnap(false, 0.25f);
    EXPECT_FLOAT_EQ(view->snapped(0.07f), 0.07f);
}

TEST_F(WaveformViewTest, ZoomStepsAndLimits)
{
    view->zoomIn();
    EXPECT_FLOAT_EQ(view->zoom, 1.6f);
    view->zoomIn();
    EXPECT_NEAR(view->zoom, 2.56f, 1e-5);
    view->zoom = 400.0f;
    view->zoomIn();
    EXPECT_FLOAT_EQ(view->zoom, 512.0f);
    EXPECT_GE(view->offset, 0.0f);
    EXPECT_LE(view->offset, 1.0f - 1.0f / 512.0f);

    view->zoom = 1.0f;
    view->offset = 0.0f;
    view->stale = false;
    view->zoomOut();
    EXPECT_FLOAT_EQ(view->zoom, 1.0f);
    EXPECT_FALSE(view->stale) << "nothing changed, nothing to rebuild";
}

TEST_F(WaveformViewTest, WheelPansSidewaysOrWithShiftOnly)
{
    view->zoom = 4.0f;
    view->offset = 0.5f;
    view->mouseWheelMove(m::at(*view, 100.0f, 50.0f), m::wheel(0.0f, 0.5f));
    EXPECT_EQ(parent.wheels, 1);
    EXPECT_FLOAT_EQ(view->offset, 0.5f);

    view->mouseWheelMove(m::at(*view, 100.0f, 50.0f, juce::ModifierKeys::shiftModifier), m::wheel(0.0f, 0.4f));
    EXPECT_EQ(parent.wheels, 1);
    EXPECT_FLOAT_EQ(view->offset, 0.4f) << "one unit of wheel is one view width, positive toward the start";

    view->mouseWheelMove(m::at(*view, 100.0f, 50.0f), m::wheel(-8.0f, 0.0f));
    EXPECT_FLOAT_EQ(view->offset, 0.75f) << "never past the end";

    view->zoom = 1.0f;
    view->mouseWheelMove(m::at(*view, 100.0f, 50.0f), m::wheel(0.3f, 0.0f));
    EXPECT_EQ(parent.wheels, 2) << "not zoomed in: the parent scrolls";
}

TEST_F(WaveformViewTest, WholeRegionDoesNotMove)
{
    player.mode.set(1);
    player.markerS.set(0.0f);
    player.markerE.set(1.0f);
    view->mouseMove(m::at(*view, 200.0f, 50.0f));
    EXPECT_TRUE(view->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::LeftRightResizeCursor));
    press(200.0f);
    dragTo(200.0f, 300.0f);
    EXPECT_FLOAT_EQ(player.markerS.get(), 0.0f);
    EXPECT_FLOAT_EQ(player.markerE.get(), 1.0f);
}

TEST_F(WaveformViewTest, DoubleClickNearACutPassesTheUnsnappedPlace)
{
    player.mode.set(2);
    view->setCuts({0.5f}, true);
    view->setSnap(true, 0.25f); // steps of 0.0625
    struct Case {
        float x;
        float place;
        int cut;
    };
    const Case cases[] {
        {201.0f, 201.0f / 400.0f, 0}, // snaps onto the cut: the raw place, the cut 1 pixel away
        {209.0f, 209.0f / 400.0f, 0}, // snaps onto the cut 9 pixels away
        {212.0f, 212.0f / 400.0f, -1}, // snaps onto the cut, which is 12 pixels away
        {215.0f, 0.5625f, -1}, // snaps to the next step, far from the cut
    };
    for (const Case& c : cases) {
        float place = -1.0f;
        int cut = -2;
        view->onDoubleClick = [&](float p, int i) {
            place = p;
            cut = i;
        };
        view->mouseDoubleClick(m::at(*view, c.x, 50.0f, {}, 2));
        EXPECT_FLOAT_EQ(place, c.place) << c.x;
        EXPECT_EQ(cut, c.cut) << c.x;
    }
}

TEST_F(WaveformViewTest, DraggedCutsAndLoopEdgesStayInRange)
{
    player.mode.set(2);
    view->setCuts({0.5f}, true);
    std::vector<std::pair<int, float>> moved;
    view->onCutMoved = [&](int i, float p) { moved.emplace_back(i, p); };
    press(200.0f);
    dragTo(200.0f, 900.0f);
    dragTo(200.0f, -50.0f);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], std::make_pair(0, 1.0f));
    EXPECT_EQ(moved[1], std::make_pair(0, 0.0f));
    view->mouseUp(m::at(*view, -50.0f, 50.0f));

    // A one-shot 0.2 .. 0.8 with a sustain loop 0.4 .. 0.6: handles at pixels 162 and 238.
    player.mode.set(1);
    view->setCuts({}, false);
    player.markerS.set(0.2f);
    player.markerE.set(0.8f);
    player.sustainLoop.set(true);
    player.markerLS.set(0.4f);
    player.markerLE.set(0.6f);
    EXPECT_EQ(view->loopEdgeAt(165), 0);
    EXPECT_EQ(view->loopEdgeAt(240), 1);
    EXPECT_EQ(view->loopEdgeAt(200), -1);
    std::vector<std::pair<WaveformView::LoopEdge, float>> edges;
    view->onLoopEdge = [&](WaveformView::LoopEdge e, float p) { edges.emplace_back(e, p); };
    press(240.0f, 5.0f);
    dragTo(240.0f, 390.0f, 5.0f);
    dragTo(240.0f, 10.0f, 5.0f);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].first, WaveformView::LoopEdge::End);
    EXPECT_NEAR(edges[0].second, 0.8f, 1e-6) << "not past the span's end";
    EXPECT_NEAR(edges[1].second, 0.401f, 1e-6) << "not before the loop's start";
    EXPECT_FLOAT_EQ(player.markerS.get(), 0.2f) << "an edge drag moves no region marker";
}

// The playhead repaints the column it was drawn in and the one it moves to, and a repaint of
// two columns far apart (a jump back to a loop's start) fills the wave of those columns only;
// the pixels after it are the ones a whole repaint draws.
TEST_F(WaveformViewTest, APlayheadJumpRepaintsAndFillsOnlyItsTwoColumns)
{
    player.playState.set(2);
    const auto frameAt = [](int x) { return static_cast<std::int64_t>(x) * kFrames / 400 + 10; };
    view->setPlayFrame(frameAt(395), true);
    const auto before = test::render(*view);
    parent.setVisible(true);
    auto* log = new test::RepaintLog;
    parent.setCachedComponentImage(log); // the parent owns it from here
    view->setPlayFrame(frameAt(5), true);
    juce::RectangleList<int> dirty;
    for (const auto& area : log->areas)
        dirty.add(area);
    parent.setCachedComponentImage(nullptr);
    juce::RectangleList<int> expected({394, 0, 3, 100});
    expected.add({4, 0, 3, 100});
    EXPECT_EQ(dirty.getNumRectangles(), 2);
    EXPECT_EQ(dirty.getBounds(), expected.getBounds());
    EXPECT_FALSE(dirty.intersects(juce::Rectangle<int>(8, 0, 385, 100)));

    auto partial = before.createCopy();
    test::CountingRenderer renderer(partial);
    {
        juce::Graphics g(renderer);
        g.reduceClipRegion(dirty);
        view->paintEntireComponent(g, true);
    }
    ASSERT_FALSE(renderer.paths.empty());
    for (const auto& path : renderer.paths)
        for (int x = 8; x < 393; ++x)
            ASSERT_FALSE(path.contains(static_cast<float>(x) + 0.5f, 40.0f)) << x;
    const auto whole = test::render(*view);
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            ASSERT_TRUE(test::sameColour(partial.getPixelAt(x, y), whole.getPixelAt(x, y), 2)) << x << "," << y;
}

TEST_F(WaveformViewTest, PaintsEveryStateWithoutASampleOrWithStems)
{
    juce::Image image(juce::Image::ARGB, 400, 100, true);
    juce::Graphics g(image);
    view->paint(g);
    int asked = 0;
    view->setStemPeaks(
        [&](int, int, int columns, float* lo, float* hi, unsigned char* ready) {
            ++asked;
            for (int i = 0; i < columns; ++i) {
                lo[i] = -0.25f;
                hi[i] = 0.25f;
                ready[i] = i < columns / 2 ? 1 : 0;
            }
            return columns / 2;
        },
        7);
    view->paint(g);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view->waveColumns.size(), 200u);
    EXPECT_EQ(view->pendingColumns.size(), 200u) << "columns not separated yet show the full mix, dimmed";
    view->paint(g);
    EXPECT_EQ(asked, 1) << "the columns are cached until something changes";
    view->setSample(nullptr);
    view->paint(g);
}

} // namespace
} // namespace jorv::ui
