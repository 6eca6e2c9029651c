// The mixer's geometry as numbers: a strip's fixed budget, wave height and how many insert
// rows it keeps as it gets shorter (four, then two with the input rows, then none); the
// header's areas; the panel's strip width, visible count, content width and overflow (a row
// that exactly fills the width scrolls); the scroll bar's thumb and where a click on the
// track jumps; scrolling to show a strip; the volume scale dropping a mark too close to the
// one above; and the insert drag's text and where a drop lands (before, after, or nowhere
// when the order would not change).
#include "ui/mixer/MixerLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace jorv::ui::mixer {
namespace {

TEST(MixerLayout, StripColumnKeepsFewerInsertRowsAsTheStripShrinks)
{
    struct Case {
        int height;
        int slotRows;
        bool inputs;
        int reserve, wave, slots, spare;
        bool roomy;
    };
    const Case cases[] = {
        {599, 6, false, 280, 36, 6, 211, true},
        {600, 6, false, 296, 52, 6, 196, true},
        {520, 6, true, 316, 36, 4, 132, true}, // six leave 96: four fit
        {480, 6, true, 316, 36, 2, 128, true}, // four leave 92: with the input rows, two
        {440, 6, true, 316, 36, 0, 124, true}, // even two leave 88: none
        {450, 6, false, 280, 36, 0, 170, true}, // without input rows there is no stop at two
        {520, 3, false, 280, 36, 3, 186, true},
        {300, 6, false, 280, 36, 0, 20, false},
        {700, 0, true, 332, 52, 0, 368, true},
    };
    for (const auto& c : cases) {
        const auto col = stripColumn(c.height, c.slotRows, c.inputs);
        EXPECT_EQ(col.reserve, c.reserve) << c.height;
        EXPECT_EQ(col.waveHeight, c.wave) << c.height;
        EXPECT_EQ(col.visibleSlots, c.slots) << c.height << (c.inputs ? " with inputs" : "");
        EXPECT_EQ(col.spare, c.spare) << c.height;
        EXPECT_EQ(col.roomy, c.roomy) << c.height;
    }
}

TEST(MixerLayout, HeaderAreasLeaveRoomForTheStepperOnPlayersOnly)
{
    const auto player = stripHeader({0, 0, 178, 35}, false);
    EXPECT_EQ(player.badge, juce::Rectangle<int>(1, 1, 26, 33));
    EXPECT_EQ(player.nameArea, juce::Rectangle<int>(28, 1, 149, 33));
    EXPECT_EQ(player.instrument, juce::Rectangle<int>(27, 0, 151, 18));
    EXPECT_EQ(player.stepper, juce::Rectangle<int>(143, 16, 35, 18));
    EXPECT_EQ(player.detailArea, juce::Rectangle<int>(28, 17, 115, 16));
    const auto extra = stripHeader({0, 0, 178, 35}, true);
    EXPECT_EQ(extra.detailArea.getWidth(), 149);
    // A strip narrower than the badge keeps the minimum inner width of 27.
    EXPECT_EQ(stripHeader({0, 0, 10, 35}, false).nameArea.getWidth(), 0);
}

TEST(MixerLayout, PanelShareOutTheWidthAndScrollWhenTheStripsDoNotFit)
{
    struct Case {
        int width, height, count;
        bool inputs;
        int stripWidth, visible, content;
        bool overflows;
        int stripHeight;
    };
    const Case cases[] = {
        {1000, 600, 0, false, 96, 0, 0, false, 582},
        {1000, 600, 1, false, 176, 1, 178, false, 582}, // q = 999: the widest strip
        {1000, 600, 11, false, 96, 10, 1068, true, 574}, // q = 90: back to 96, and it scrolls
        {970, 600, 10, false, 96, 9, 971, true, 574}, // ten strips exactly fill it: still scrolls
        {1000, 600, 0, true, 96, 0, 41, false, 582}, // only the add column
        {1040, 600, 4, true, 176, 4, 749, false, 582},
        {600, 600, 6, true, 96, 5, 623, true, 574},
        {10, 600, 3, true, 96, 0, 332, true, 574},
    };
    for (const auto& c : cases) {
        const auto p = panelLayout(c.width, c.height, c.count, c.inputs);
        EXPECT_EQ(p.stripWidth, c.stripWidth) << c.width << " x " << c.count;
        EXPECT_EQ(p.visibleStrips, c.visible) << c.width << " x " << c.count;
        EXPECT_EQ(p.contentWidth, c.content) << c.width << " x " << c.count;
        EXPECT_EQ(p.overflows, c.overflows) << c.width << " x " << c.count;
        EXPECT_EQ(p.stripHeight, c.stripHeight) << c.width << " x " << c.count;
    }
}

TEST(MixerLayout, ScrollStaysInsideTheContent)
{
    EXPECT_EQ(clampScroll(500, 1068, 1000), 68);
    EXPECT_EQ(clampScroll(-5, 1068, 1000), 0);
    EXPECT_EQ(clampScroll(40, 900, 1000), 0); // narrower than the panel: no scroll at all
}

TEST(MixerLayout, ThumbSizeAndPlaceFollowTheScroll)
{
    // Thirty strips in a 1000-pixel panel: 2911 pixels of content.
    const auto at0 = thumb(1000, 600, 2911, 0);
    EXPECT_EQ(at0.trackHeight, 8);
    EXPECT_EQ(at0.width, 343);
    EXPECT_EQ(at0.x, 0);
    EXPECT_EQ(at0.y, 595); // H - 5 for a full track
    EXPECT_EQ(at0.hit, juce::Rectangle<int>(0, 592, 343, 9));
    EXPECT_EQ(thumb(1000, 600, 2911, 1911).x, 657); // scrolled to the end: the thumb at the end
    EXPECT_EQ(thumb(1000, 600, 40000, 0).width, 25);
    EXPECT_EQ(thumb(1000, 600, 100000, 0).width, 24); // never thinner than 24
    EXPECT_EQ(thumb(1000, 4, 2911, 0).y, 1);
}

TEST(MixerLayout, ScrollingToAStripMovesOnlyAsFarAsNeeded)
{
    struct Case {
        int k, stripWidth, scroll, width, content;
        bool inputs;
        std::optional<int> next;
    };
    const Case cases[] = {
        {2, 96, 0, 1000, 2911, false, std::nullopt}, // in view
        {20, 96, 0, 1000, 2911, false, 1038}, // 20 x 97 + 96 + 2 - 1000
        {20, 96, 0, 1000, 2911, true, 1078}, // the add column's width more
        {3, 96, 500, 1000, 2911, false, 291}, // left of the view: its left edge
        {29, 96, 0, 1000, 2911, true, 1911}, // clamped to the content
        {0, 96, 0, 1000, 2911, false, std::nullopt},
        {-1, 96, 0, 1000, 2911, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrollToShow(c.k, c.stripWidth, c.scroll, c.width, c.content, c.inputs), c.next) << c.k;
}

TEST(MixerLayout, VolumeScaleLeavesOutAMarkTooCloseToTheOneAbove)
{
    const auto labels = [](const std::vector<ScaleMark>& marks) {
        std::vector<std::string> out;
        for (const auto& m : marks)
            out.push_back(m.label.toStdString());
        return out;
    };
    const auto tall = volumeScale({10, 100, 80, 400});
    EXPECT_EQ(labels(tall), (std::vector<std::string> {"+3", "0", "-6", "-12", "-24"}));
    ASSERT_EQ(tall.size(), 5u);
    EXPECT_EQ(tall[3].y, 432); // bottom 494, -12 dB 62 pixels up
    EXPECT_EQ(tall[4].y, 478);
    EXPECT_EQ(tall[0].left, 38); // x + (78 - 21) / 2
    // On a short fader -24 would sit 9 pixels under -12: it is left out.
    const auto shortFader = volumeScale({0, 0, 80, 100});
    EXPECT_EQ(labels(shortFader), (std::vector<std::string> {"+3", "0", "-6", "-12"}));
    EXPECT_EQ(shortFader[3].y - shortFader[2].y, 11);
}

TEST(MixerLayout, InsertDragTextReadsBackItsChannelAndSlot)
{
    EXPECT_EQ(fxDragText(3, 2), "jorv-fx\n3\n2");
    EXPECT_TRUE(isFxDrag(fxDragText(30, 5)));
    EXPECT_FALSE(isFxDrag("jorv-fx"));
    EXPECT_FALSE(isFxDrag("{\"kind\":\"jorv.scene\"}"));
    EXPECT_FALSE(isFxDrag("JORV-FX\n1\n2"));

    const auto read = readFxDrag("jorv-fx\n30\n4");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->channel, 30);
    EXPECT_EQ(read->slot, 4);
    EXPECT_FALSE(readFxDrag("jorv-fx\n3").has_value());
    const auto noNumber = readFxDrag("jorv-fx\nabc\n2x");
    ASSERT_TRUE(noNumber.has_value());
    EXPECT_EQ(noNumber->channel, 0); // a line without a leading number reads 0
    EXPECT_EQ(noNumber->slot, 2);
}

TEST(MixerLayout, DropLandsBetweenSlotCentres)
{
    // Slot k at y = 100 + 18k, 17 tall: centres 108, 126, 144, 162, 180, 198.
    const std::vector<int> six {108, 126, 144, 162, 180, 198};
    struct Case {
        int from, y;
        FxDrop drop;
    };
    const Case cases[] = {
        {1, 170, {7, 1, 3, 4, 0}}, // between the centres of 3 and 4: before 4, lands at 3
        {1, 205, {7, 1, 5, 5, 1}}, // below the last centre: after slot 5
        {1, 120, {7, 1, 1, 1, 0}}, // its own upper half: no move
        {1, 140, {7, 1, 1, 2, 0}}, // the upper half of the slot below: no move either
        {4, 100, {7, 4, 0, 0, 0}}, // above everything: to the top
        {6, 150, {7, 6, 3, 3, 0}}, // a from past the rack reaches Rack::move, which ignores it
    };
    for (const auto& c : cases)
        EXPECT_EQ(fxDropAt(7, c.from, six, c.y), c.drop) << c.from << " at " << c.y;
    // Three laid-out slots: a release under the third lands at 2.
    EXPECT_EQ(fxDropAt(30, 0, {108, 126, 144}, 150), (FxDrop {30, 0, 2, 2, 1}));
    EXPECT_EQ(fxDropAt(56, 0, six, 150), FxDrop {}); // no such channel
    EXPECT_EQ(fxDropAt(-1, 0, six, 150), FxDrop {});
    EXPECT_EQ(fxDropAt(3, 0, {}, 150), FxDrop {}); // no slot laid out
}

} // namespace
} // namespace jorv::ui::mixer
