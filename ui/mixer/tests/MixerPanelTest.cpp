// The mixer panel on a real engine, without a window: the shown players come first in id
// order, then the extra channels that are on, under "BANK A  1–8"-style labels with a
// separator where a group starts; one strip in a wide panel gets the widest strip and many
// fall back to 96 pixels and scroll; the wheel, a click on the scroll track and a thumb drag
// move the strips and never past the content, which also pulls the scroll back when strips
// go; the close box closes; a sample's overview is computed off the message thread and
// shown, dropped when the strip shows another sample by then, and a player that turns into
// a synth or kit loses it until it plays a sample again; the log's layout line reads as it
// should; and an insert dragged within its strip marks where it would land, reorders the
// channel's rack on the drop (extras too), and does nothing anywhere else.
#include "app/tests/UiTestSupport.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/mixer/tests/MixerRig.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace jorv::ui {
namespace {

namespace ui = jorv::ui::test;
using jorv::fx::Effect;

std::shared_ptr<const jorv::SampleData> ramp(int frames, float scale = 1.0f)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->left.resize(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        s->left[static_cast<std::size_t>(k)] = scale * static_cast<float>(k + 1) / static_cast<float>(frames);
    s->frames = frames;
    s->sampleRate = 48000.0f;
    s->peak = frames > 0 ? scale : 0.0f;
    return s;
}

class MixerPanelTest : public jorv::ui::test::MixerRig {
protected:
    void SetUp() override { makePanel(1000, 600); }
    std::vector<int> shown() const
    {
        std::vector<int> ids;
        for (int id = 0; id < 56; ++id)
            if (const auto* s = panel->stripOf(id); s != nullptr && s->isVisible())
                ids.push_back(id);
        return ids;
    }
};

TEST_F(MixerPanelTest, PlayersThenExtrasUnderTheirGroupLabels)
{
    EXPECT_EQ(panel->stripOf(0) != nullptr, true); // the 24 player strips exist from the start
    EXPECT_EQ(panel->stripOf(24), nullptr);
    use(3);
    use(10);
    records[5].live = true; // an empty player that monitors an input still gets a strip
    matrix.channel[25] = matrix.channel[28] = true;
    panel->setInputs(&matrix);
    panel->refreshChannels();
    EXPECT_EQ(panel->order, (std::vector<int> {3, 5, 10, 25, 28}));
    EXPECT_EQ(shown(), panel->order);
    ASSERT_NE(panel->stripOf(25), nullptr);
    EXPECT_TRUE(panel->stripOf(25)->extra);
    EXPECT_EQ(panel->stripOf(25)->number, 2);
    EXPECT_EQ(panel->stripOf(3)->number, 4);

    const auto labels = panel->groupLabels();
    ASSERT_EQ(labels.size(), 3u);
    const juce::String dash(juce::CharPointer_UTF8("\xe2\x80\x93"));
    EXPECT_EQ(labels[0].text, "BANK A  1" + dash + "8");
    EXPECT_EQ(labels[1].text, "BANK B  9" + dash + "16");
    EXPECT_EQ(labels[2].text, "EXTRA  2" + dash + "5");
    EXPECT_FALSE(labels[0].separator);
    EXPECT_TRUE(labels[1].separator);
    EXPECT_TRUE(labels[2].separator);
    EXPECT_TRUE(labels[2].extras);
    const int step = panel->stripWidth + 1;
    EXPECT_EQ(labels[1].x, 2 * step);
    EXPECT_EQ(labels[2].x, 3 * step);

    // A row switched off hides its strip (which stays); a single extra reads alone.
    matrix.channel[25] = false;
    matrix.channel[28] = false;
    matrix.channel[30] = true;
    records[5].live = false;
    panel->refreshChannels();
    EXPECT_EQ(panel->order, (std::vector<int> {3, 10, 30}));
    EXPECT_NE(panel->stripOf(25), nullptr);
    EXPECT_FALSE(panel->stripOf(25)->isVisible());
    EXPECT_EQ(panel->groupLabels().back().text, "EXTRA  7");
    // Without a record source nothing changes.
    panel->channelFor = nullptr;
    panel->refreshChannels();
    EXPECT_EQ(panel->order, (std::vector<int> {3, 10, 30}));
}

TEST_F(MixerPanelTest, StripWidthsAndTheAddColumn)
{
    use(0);
    panel->refreshChannels();
    EXPECT_EQ(panel->stripWidth, 176);
    EXPECT_EQ(panel->stripOf(0)->getBounds(), juce::Rectangle<int>(0, 0, 178, 582));
    EXPECT_TRUE(panel->stripOf(0)->last); // the last strip, no add column after it
    for (int id = 1; id < 11; ++id)
        use(id);
    panel->refreshChannels();
    EXPECT_EQ(panel->stripWidth, 96);
    EXPECT_EQ(panel->stripOf(10)->getBounds(), juce::Rectangle<int>(970, 0, 98, 574)); // eight less: a scroll bar
    EXPECT_TRUE(panel->overflows);
    EXPECT_FALSE(panel->stripOf(0)->last);

    // No strips with inputs: the add column alone, at the left, and the hint names it.
    records = {};
    panel->setInputs(&matrix);
    panel->refreshChannels();
    EXPECT_TRUE(panel->order.empty());
    EXPECT_TRUE(panel->addColumn.isVisible());
    EXPECT_EQ(panel->addColumn.getBounds(), juce::Rectangle<int>(0, 0, 41, 582));
    EXPECT_EQ(MixerPanel::emptyHint(true), "Press CREATE, drop a sample on a card, or + for a live input.");
    EXPECT_EQ(MixerPanel::emptyHint(false), "Press CREATE, or drop a sample on a card.");
    EXPECT_FALSE(ui::render(*panel).isNull());
    // Every strip shows its input rows while the panel has a matrix.
    EXPECT_TRUE(panel->stripOf(7)->inputsShown);
    panel->setInputs(nullptr);
    EXPECT_FALSE(panel->stripOf(7)->inputsShown);
    EXPECT_FALSE(panel->addColumn.isVisible());
}

TEST_F(MixerPanelTest, ScrollByWheelTrackAndThumbStaysInTheContent)
{
    for (int id = 0; id < 24; ++id)
        use(id);
    panel->refreshChannels();
    ASSERT_EQ(panel->contentWidth, 24 * 97 + 1);
    const auto wheel = [&](float dx, float dy) {
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        panel->mouseWheelMove(ui::mouse(*panel, {500, 300}, {500, 300}), w);
    };
    wheel(0.1f, -0.5f);
    EXPECT_EQ(panel->scrollX, 120);
    EXPECT_EQ(panel->content.getX(), -120);
    wheel(-0.5f, 0.1f); // the larger delta wins: sideways this time
    EXPECT_EQ(panel->scrollX, 240);
    wheel(0.0f, -100.0f);
    EXPECT_EQ(panel->scrollX, 1329); // the content's right edge at the panel's
    wheel(0.0f, 100.0f);
    EXPECT_EQ(panel->scrollX, 0);

    // A click on the track right of the thumb centres the thumb on it, then drags from there.
    const int H = panel->getHeight();
    panel->mouseDown(ui::mouse(*panel, {500, static_cast<float>(H - 3)}, {500, static_cast<float>(H - 3)}));
    EXPECT_EQ(panel->scrollX, 665); // (500 - 429 / 2) x 1329 / 571
    EXPECT_TRUE(panel->draggingThumb);
    panel->mouseDrag(ui::mouse(*panel, {550, static_cast<float>(H - 3)}, {500, static_cast<float>(H - 3)}));
    EXPECT_EQ(panel->scrollX, 781);
    panel->mouseUp(ui::mouse(*panel, {550, static_cast<float>(H - 3)}, {500, static_cast<float>(H - 3)}));
    EXPECT_FALSE(panel->draggingThumb);

    // Fewer strips: the scroll comes back so no gap opens at the right.
    for (int id = 12; id < 24; ++id)
        records[static_cast<std::size_t>(id)] = {};
    panel->refreshChannels();
    EXPECT_EQ(panel->scrollX, 165); // 12 x 97 + 1 - 1000
    panel->setSize(1400, 600);
    EXPECT_EQ(panel->scrollX, 0);
    EXPECT_FALSE(panel->overflows);

    int closes = 0;
    panel->onClose = [&] { ++closes; };
    panel->mouseDown(ui::mouse(*panel, {1395, 5}, {1395, 5}));
    panel->mouseDown(ui::mouse(*panel, {1380, 5}, {1380, 5})); // left of the box
    EXPECT_EQ(closes, 1);
}

TEST_F(MixerPanelTest, ScrollToAPlayerShowsItsStrip)
{
    for (int id = 0; id < 24; ++id)
        use(id);
    panel->refreshChannels();
    panel->scrollToPlayer(20); // 20 x 97 + 96 + 2 - 1000
    EXPECT_EQ(panel->scrollX, 1038);
    panel->scrollToPlayer(3);
    EXPECT_EQ(panel->scrollX, 291);
    panel->scrollToPlayer(40); // not shown: nothing
    EXPECT_EQ(panel->scrollX, 291);
}

TEST_F(MixerPanelTest, OverviewBinsFromTheSample)
{
    // Fewer frames than bins: one frame a bin, the ramp divided by its peak.
    const auto bins = MixerPanel::overviewOf(*ramp(100, 0.5f));
    ASSERT_EQ(bins.size(), 256u);
    EXPECT_FLOAT_EQ(bins[0], 0.01f);
    EXPECT_FLOAT_EQ(bins[255], 1.0f);
    EXPECT_TRUE(MixerPanel::overviewOf(*ramp(0)).empty());
    // The right channel counts too; a sample without a peak is not divided.
    auto stereo = std::make_shared<jorv::SampleData>(*ramp(512));
    stereo->right.assign(512, 0.0f);
    stereo->right[0] = -0.75f;
    stereo->peak = 0.0f;
    const auto both = MixerPanel::overviewOf(*stereo);
    EXPECT_FLOAT_EQ(both[0], 0.75f);
    EXPECT_FLOAT_EQ(both[1], 4.0f / 512.0f);
}

TEST_F(MixerPanelTest, OverviewWorkerFollowsTheSampleShownAndDropsAStaleOne)
{
    const auto a = ramp(4096);
    use(0, 0, a);
    panel->refreshChannels();
    auto& wave = panel->stripOf(0)->wave;
    ASSERT_TRUE(jorv::ui::test::pumpUntil([&] { return !wave.peaks.empty(); }));
    EXPECT_EQ(wave.peaks, MixerPanel::overviewOf(*a));

    // A synth shows its level trace and no overview; a sample mode brings one back.
    use(0, 3);
    panel->refreshChannels();
    EXPECT_EQ(wave.kind, 1);
    EXPECT_TRUE(wave.peaks.empty());
    const auto b = ramp(2000, 0.25f);
    use(0, 2, b);
    records[0].slices = {0.25f, 0.5f};
    panel->refreshChannels();
    EXPECT_EQ(wave.kind, 0);
    EXPECT_EQ(wave.slices, (std::vector<float> {0.25f, 0.5f}));
    ASSERT_TRUE(jorv::ui::test::pumpUntil([&] { return !wave.peaks.empty(); }));
    EXPECT_EQ(wave.peaks, MixerPanel::overviewOf(*b));

    // The sample changes while the old overview is still on its way: the new one is shown.
    std::vector<float> stale(256, 1.0f);
    const auto c = ramp(3000, 0.5f);
    const auto d = std::make_shared<jorv::SampleData>(*ramp(8192));
    use(0, 0, c);
    panel->refreshChannels();
    use(0, 0, d);
    panel->refreshChannels();
    EXPECT_TRUE(wave.slices.empty()); // not a slice player any more
    ASSERT_TRUE(jorv::ui::test::pumpUntil([&] { return !wave.peaks.empty(); }));
    ui::pump(100); // the first job's answer, if it comes late, is dropped
    EXPECT_EQ(wave.peaks, MixerPanel::overviewOf(*d));

    // A kit shows its pads; the caption follows the record.
    records[0].caption = "KIT";
    use(0, 4);
    panel->refreshChannels();
    EXPECT_EQ(wave.kind, 2);
    EXPECT_TRUE(wave.peaks.empty());
    EXPECT_EQ(wave.caption, "KIT");

    // Answers still queued when the panel goes are dropped without harm.
    use(0, 0, ramp(100000));
    panel->refreshChannels();
    panel.reset();
    ui::pump(100);
}

TEST_F(MixerPanelTest, LayoutLineForTheLog)
{
    panel->setSize(1420, 760);
    for (int id : {0, 1, 2})
        use(id);
    matrix.channel[24] = true;
    panel->setInputs(&matrix);
    engine.players[1]->pan.set(-0.25f);
    engine.players[1]->mute.set(true);
    panel->refreshChannels();
    EXPECT_EQ(panel->describeLayout(),
        "mixer 1420x760 | 4 strips w 176 visible 4 | strip h 742 wave 52 vol 410 | + available: Add a "
        "live-input channel | players 1 2(pan -0.25 M) 3 E1");

    panel->setInputs(nullptr);
    engine.players[1]->pan.set(0.0f);
    engine.players[1]->mute.set(false);
    engine.players[2]->solo.set(true);
    for (int id = 3; id < 24; ++id)
        use(id);
    panel->setSize(1000, 500);
    panel->refreshChannels();
    const auto line = panel->describeLayout();
    EXPECT_TRUE(line.startsWith("mixer 1000x500 | 24 strips w 96 visible 10 scrolls | strip h 474 wave 36 vol 194 "
                                "| players 1 2 3(pan 0.00 S) 4 "))
        << line;
    EXPECT_TRUE(line.endsWith(" 24"));

    // Nothing shown: no wave or fader figures.
    records = {};
    panel->refreshChannels();
    EXPECT_EQ(panel->describeLayout(), "mixer 1000x500 | 0 strips w 96 visible 0 | strip h 482 | players");
}

class InsertDragTest : public MixerPanelTest {
protected:
    void SetUp() override
    {
        MixerPanelTest::SetUp();
        use(2);
        use(3);
        matrix.channel[30] = true;
        panel->setInputs(&matrix);
        panel->setSize(1000, 800);
        panel->refreshChannels();
        for (int id : {2, 30}) {
            auto& rack = panel->stateOf(id)->rack;
            const Effect kinds[] = {Effect::comp, Effect::eq8, Effect::flanger, Effect::phaser, Effect::crusher,
                Effect::doubler};
            for (int k = 0; k < 6; ++k)
                rack.setKind(k, kinds[k]);
            panel->pollStrip(id);
        }
    }
    // A drag of (channel, slot) over panel point p.
    juce::DragAndDropTarget::SourceDetails over(int channel, int slot, juce::Point<int> p)
    {
        return {MixerPanel::fxDragDescription(channel, slot), nullptr, p};
    }
    // The panel point at height y (strip coordinates) inside channel id's strip.
    juce::Point<int> inStrip(int id, int y)
    {
        auto* strip = panel->stripOf(id);
        return panel->getLocalPoint(strip, juce::Point<int>(20, y));
    }
    int centreOf(int id, int slot)
    {
        const auto b = panel->stripOf(id)->slots[static_cast<std::size_t>(slot)]->getBounds();
        return b.getY() + b.getHeight() / 2;
    }
    std::vector<juce::String> names(int id)
    {
        std::vector<juce::String> out;
        for (const auto& s : panel->stripOf(id)->slots)
            out.push_back(s->name);
        return out;
    }
};

TEST_F(InsertDragTest, DropMovesTheEffectAndShowsTheNewOrder)
{
    auto* strip = panel->stripOf(2);
    ASSERT_EQ(strip->visibleSlots, 6);
    EXPECT_TRUE(panel->isInterestedInDragSource(over(2, 1, {})));
    const juce::DragAndDropTarget::SourceDetails outside {"{\"kind\":\"jorv.player\",\"player\":2}", nullptr, {}};
    EXPECT_FALSE(panel->isInterestedInDragSource(outside));

    // Between the centres of slots 3 and 4: a line before slot 4, the effect lands at 3.
    const auto at = inStrip(2, (centreOf(2, 3) + centreOf(2, 4)) / 2);
    strip->slots[1]->setDragging(true);
    panel->itemDragMove(over(2, 1, at));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(strip->slots[static_cast<std::size_t>(k)]->dropMarker, k == 4 ? 0 : -1) << k;
    panel->itemDropped(over(2, 1, at));
    EXPECT_EQ(names(2), (std::vector<juce::String> {"COMP", "FLANGER", "PHASER", "EQ8", "CRUSHER", "DOUBLER"}));
    for (const auto& slot : strip->slots) {
        EXPECT_EQ(slot->dropMarker, -1);
        EXPECT_FALSE(slot->dragging);
    }

    // Below the last centre: after slot 5.
    const auto below = inStrip(2, centreOf(2, 5) + 3);
    panel->itemDragMove(over(2, 0, below));
    EXPECT_EQ(strip->slots[5]->dropMarker, 1);
    panel->itemDragExit(over(2, 0, below));
    EXPECT_EQ(strip->slots[5]->dropMarker, -1);
    panel->itemDropped(over(2, 0, below));
    EXPECT_EQ(names(2), (std::vector<juce::String> {"FLANGER", "PHASER", "EQ8", "CRUSHER", "DOUBLER", "COMP"}));
}

TEST_F(InsertDragTest, DropsThatWouldNotMoveOrLieElsewhereChangeNothing)
{
    const auto before = names(2);
    auto* strip = panel->stripOf(2);
    // Its own upper half and the upper half of the slot below: no marker, no move.
    for (const int y : {centreOf(2, 1) - 3, centreOf(2, 2) - 3}) {
        panel->itemDragMove(over(2, 1, inStrip(2, y)));
        for (const auto& slot : strip->slots)
            EXPECT_EQ(slot->dropMarker, -1);
        panel->itemDropped(over(2, 1, inStrip(2, y)));
        EXPECT_EQ(names(2), before);
    }
    // Over another channel's strip: nothing moves, the source looks as before.
    strip->slots[1]->setDragging(true);
    panel->itemDropped(over(2, 1, inStrip(3, centreOf(3, 4))));
    EXPECT_EQ(names(2), before);
    EXPECT_FALSE(strip->slots[1]->dragging);
    // A malformed text: nothing.
    panel->itemDropped({"jorv-fx\n2", nullptr, inStrip(2, centreOf(2, 5))});
    panel->itemDropped({"jorv-fx\n99\n1", nullptr, inStrip(2, centreOf(2, 5))});
    EXPECT_EQ(names(2), before);
    // A drag that ended elsewhere is cleaned up by the next poll.
    strip->slots[3]->setDragging(true);
    panel->pollStrip(2);
    EXPECT_FALSE(strip->slots[3]->dragging);
}

TEST_F(InsertDragTest, AnExtraChannelReordersItsOwnRack)
{
    const auto at = inStrip(30, centreOf(30, 0) - 3);
    panel->itemDropped(over(30, 4, at));
    EXPECT_EQ(names(30), (std::vector<juce::String> {"CRUSHER", "COMP", "EQ8", "FLANGER", "PHASER", "DOUBLER"}));
    EXPECT_EQ(panel->stateOf(30)->rack.at(0)->kind.get(), Effect::crusher);
    EXPECT_EQ(panel->stateOf(2)->rack.at(0)->kind.get(), Effect::comp); // the player's rack is its own
}

} // namespace
} // namespace jorv::ui
