// The deck views' gestures as the window system delivers them: each view is put on a display
// of its own (tests/e2e/with-display.sh, ctest's e2e.loss_question_buttons; the plain unit
// run skips these) and fed mouse, wheel and button events through its window, so that the
// framework itself routes them to the view or its chips and decides what counts as a drag.
// A still click in grid-edit mode sets the downbeat and a 12-pixel drag only slides the grid;
// the "+" chip zooms without jumping the deck; a wheel notch zooms; a click jumps exactly
// once; dragging a stopped deck's overview moves its start point; a right click on a cue pad
// asks for its menu.
#include "ui/strips/CuePad.h"
#include "ui/strips/DeckView.h"
#include "ui/strips/TrackView.h"

#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace jorv::ui {
namespace deck_gestures_on_display_test {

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

struct DeckGesturesOnDisplay : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::int64 time = juce::Time::currentTimeMillis();

    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
    }
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    // Puts `c` in a window of its own and returns the window.
    juce::ComponentPeer* show(juce::Component& c, int w, int h)
    {
        c.setBounds(100, 100, w, h);
        c.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c.setVisible(true);
        for (int i = 0; i < 200 && !c.isShowing(); ++i)
            pump(10);
        return c.getPeer();
    }
    // One mouse event through the window, 20 ms after the last.
    void send(juce::ComponentPeer& peer, float x, float y, int mods)
    {
        time += 20;
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {x, y}, M(mods),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }
    void click(juce::ComponentPeer& peer, float x, float y, int button = M::leftButtonModifier)
    {
        send(peer, x, y, 0);
        send(peer, x, y, button);
        send(peer, x, y, 0);
    }
    void drag(juce::ComponentPeer& peer, float x0, float x1, float y)
    {
        send(peer, x0, y, 0);
        send(peer, x0, y, M::leftButtonModifier);
        for (float x = x0 + 3.0f; x <= x1; x += 3.0f)
            send(peer, x, y, M::leftButtonModifier);
        send(peer, x1, y, 0);
    }
};

TEST_F(DeckGesturesOnDisplay, DeckViewGridEditsZoomAndJumps)
{
    DeckView view {juce::Colours::orange};
    view.setSample(nullptr, hundredSeconds());
    view.setGrid(true, 120.0, 1.0);
    view.setPlayhead(64000, 0.0);
    std::vector<int> downbeats, bars;
    std::vector<double> shifts, zooms;
    view.onDownbeatAt = [&](int f) { downbeats.push_back(f); };
    view.onShiftGrid = [&](double d) { shifts.push_back(d); };
    view.onJumpBar = [&](int b) { bars.push_back(b); };
    view.onZoom = [&](double z) { zooms.push_back(z); };
    auto* peer = show(view, 512, 60);
    ASSERT_NE(peer, nullptr);

    click(*peer, 200.0f, 30.0f);
    EXPECT_EQ(bars, std::vector<int> {4}) << "one jump per click";

    view.setGridEdit(true);
    click(*peer, 200.0f, 30.0f);
    EXPECT_EQ(downbeats.size(), 1u) << "a still click sets the downbeat";
    drag(*peer, 200.0f, 212.0f, 30.0f);
    EXPECT_EQ(downbeats.size(), 1u) << "a drag does not";
    double slid = 0.0;
    for (double d : shifts)
        slid += d;
    EXPECT_NEAR(slid, 12.0 / 32.0, 1e-9) << "the grid follows the pointer";
    EXPECT_EQ(bars.size(), 1u);

    const auto plus = view.zoomInChip.getBounds().getCentre().toFloat();
    click(*peer, plus.x, plus.y);
    EXPECT_EQ(view.zoomIndex, 3);
    EXPECT_EQ(downbeats.size(), 1u) << "the chip takes its click";

    time += 1000;
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, {300.0f, 30.0f}, time,
        juce::MouseWheelDetails {0.0f, -0.25f, false, false, false});
    EXPECT_EQ(view.zoomIndex, 4) << "a notch down zooms out";
    EXPECT_EQ(zooms, (std::vector<double> {4.0, 8.0}));
    view.removeFromDesktop();
}

TEST_F(DeckGesturesOnDisplay, OverviewDragAndPadMenu)
{
    TrackView track {juce::Colours::orange};
    track.setSample(nullptr, hundredSeconds());
    track.setDragMovesStart(true);
    std::vector<double> starts;
    track.onMoveStart = [&](double t) { starts.push_back(t); };
    auto* peer = show(track, 400, 40);
    ASSERT_NE(peer, nullptr);
    drag(*peer, 100.0f, 160.0f, 20.0f);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_DOUBLE_EQ(starts.front(), 25.0);
    EXPECT_DOUBLE_EQ(starts.back(), 40.0);
    track.removeFromDesktop();

    CuePad pad {juce::Colours::orange};
    int presses = 0, menus = 0;
    pad.onPress = [&] { ++presses; };
    pad.onMenu = [&] { ++menus; };
    peer = show(pad, 120, 40);
    ASSERT_NE(peer, nullptr);
    click(*peer, 20.0f, 20.0f, M::rightButtonModifier);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(presses, 0);
    click(*peer, 20.0f, 20.0f);
    EXPECT_EQ(presses, 1);
    pad.removeFromDesktop();
}

} // namespace deck_gestures_on_display_test
} // namespace jorv::ui
