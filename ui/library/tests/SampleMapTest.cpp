// The MAP view places each entry by brightness and drive, on a plane or in family or genre
// sectors of a circle; entries without traits sit in the middle (of the plane, or of their
// sector at 54 % of the radius) and say "not measured yet". These tests prove the grouping
// (eight genres and OTHER, families with a catch-all), the 6-px hit radius over lit dots only,
// presses and drags, and that tiny maps paint and keep the hover box inside or empty.
#include "ui/library/SampleMap.h"

#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using jorv::ui::SampleMap;

struct MapEntry {
    float brightness = 0.5f;
    float drive = 0.5f;
    bool hasTraits = false;
    int family = -1;
    juce::String genreText, name, instrumentText, bpmText, keyText;
};

MapEntry measured(float b, float d, int family, const char* genre = "")
{
    MapEntry e;
    e.brightness = b;
    e.drive = d;
    e.hasTraits = true;
    e.family = family;
    e.genreText = genre;
    e.name = "s";
    return e;
}

class SampleMapTest : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    SampleMap map;
    std::vector<int> picks;
    std::vector<int> drags;

    SampleMapTest()
    {
        map.setBounds(0, 0, 432, 352);
        map.onPick = [this](int d) { picks.push_back(d); };
        map.onDrag = [this](int d, const juce::MouseEvent&) { drags.push_back(d); };
    }
    void press(juce::Point<float> at) { map.mouseDown(jorv::ui::test::mouse(map, at, at)); }
    void dragTo(juce::Point<float> from, juce::Point<float> to)
    {
        map.mouseDrag(
            jorv::ui::test::mouse(map, to, from, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1, true));
    }
};

TEST_F(SampleMapTest, GroupsByFamilyOrByTheEightCommonestGenres)
{
    std::vector<MapEntry> entries;
    const char* genres[] = {"house", "techno", "trance", "garage", "pop", "rock", "funk", "soul", "disco", "trap"};
    for (int g = 0; g < 10; ++g)
        for (int n = 0; n < 10 - g; ++n)
            entries.push_back(measured(0.3f, 0.3f, g % 8, genres[g]));
    entries.push_back(measured(0.3f, 0.3f, -1, ""));

    EXPECT_TRUE(map.rebuild(entries, true));
    ASSERT_EQ(map.groups.size(), 9u);
    EXPECT_EQ(map.groups.front(), "HOUSE");
    EXPECT_EQ(map.groups[7], "SOUL");
    EXPECT_EQ(map.groups.back(), "OTHER");
    EXPECT_EQ(map.dots.back().group, 8) << "no genre";
    EXPECT_EQ(map.dots[entries.size() - 2].group, 8) << "trap is the tenth genre";
    EXPECT_FALSE(map.rebuild(entries, true)) << "the same labels";

    EXPECT_TRUE(map.rebuild(entries, false));
    EXPECT_EQ(map.groups, SampleMap::familyLabels());
    EXPECT_EQ(map.groups.front(), "DRUMS-BASS");
    EXPECT_EQ(map.dots.back().group, 7) << "no family goes with the last one";
    EXPECT_EQ(map.mask, std::vector<bool>(entries.size(), true));
}

TEST_F(SampleMapTest, UnmeasuredEntriesSitInTheMiddle)
{
    MapEntry e;
    e.family = 4;
    e.name = "Sub";
    e.instrumentText = "bass";
    e.bpmText = "124";
    e.keyText = "Am";
    map.rebuild(std::vector<MapEntry> {e}, false);
    const auto& d = map.dots[0];
    EXPECT_EQ(d.family, -1);
    EXPECT_EQ(d.group, 4);
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    EXPECT_EQ(d.tip, "BASS" + dot + "124" + dot + "Am" + dot + "not measured yet");

    map.layout = 1;
    const auto plane = map.position(d);
    EXPECT_FLOAT_EQ(plane.x, 16.0f + 0.5f * 400.0f);
    EXPECT_FLOAT_EQ(plane.y, 16.0f + 320.0f - 0.5f * 320.0f);

    map.layout = 0;
    const auto p = map.position(d);
    const float s = 300.0f; // min(432 - 68, 352 - 52)
    const juce::Point<float> c {34.0f + (364.0f - s) / 2.0f + s / 2.0f, 26.0f + s / 2.0f};
    const float pi = juce::MathConstants<float>::pi;
    const float theta = (4.0f + 0.5f) * 2.0f * pi / 8.0f - pi / 2.0f;
    EXPECT_NEAR(p.getDistanceFrom(c), 0.54f * s / 2.0f, 1e-3f);
    EXPECT_NEAR(p.x, c.x + std::cos(theta) * 0.54f * s / 2.0f, 1e-3f);
}

TEST_F(SampleMapTest, PressesHitLitDotsWithinSixPixels)
{
    map.layout = 1;
    map.rebuild(std::vector<MapEntry> {measured(0.25f, 0.5f, 1), measured(0.75f, 0.5f, 2)}, false);
    const auto a = map.position(map.dots[0]);

    struct Case {
        float dx;
        int picked;
    };
    for (const Case& c : {Case {6.0f, -1}, Case {5.9f, 0}, Case {0.0f, 0}}) {
        picks.clear();
        press({a.x + c.dx, a.y});
        EXPECT_EQ(map.pressedDot, c.picked) << c.dx;
        EXPECT_EQ(picks, c.picked < 0 ? std::vector<int> {} : std::vector<int> {c.picked}) << c.dx;
    }

    // A press becomes one drag once it has moved 5 px.
    press(a);
    dragTo(a, {a.x + 4.0f, a.y});
    EXPECT_TRUE(drags.empty());
    dragTo(a, {a.x + 5.0f, a.y});
    dragTo(a, {a.x + 9.0f, a.y});
    EXPECT_EQ(drags, std::vector<int> {0});

    // A dot the filters leave out is neither picked nor hovered.
    map.mask = {false, true};
    picks.clear();
    press(a);
    EXPECT_EQ(map.pressedDot, -1);
    EXPECT_TRUE(picks.empty());
    map.mouseMove(jorv::ui::test::mouse(map, a, a));
    EXPECT_EQ(map.hoverDot, -1);
}

TEST_F(SampleMapTest, AnEmptyOrTinyMapPaintsAndPressesNothing)
{
    press({10.0f, 10.0f});
    EXPECT_EQ(map.pressedDot, -1);
    dragTo({10.0f, 10.0f}, {40.0f, 10.0f});
    EXPECT_TRUE(picks.empty());
    EXPECT_TRUE(drags.empty());

    map.rebuild(std::vector<MapEntry> {measured(0.9f, 0.9f, 3)}, false);
    for (const int layout : {0, 1}) {
        map.layout = layout;
        map.setBounds(0, 0, 40, 30);
        map.hoverDot = 0;
        jorv::ui::test::render(map);
        const auto box = map.hoverBox(0);
        EXPECT_TRUE(map.getLocalBounds().reduced(4).contains(box)) << layout;
        map.setBounds(0, 0, 8, 30);
        EXPECT_TRUE(map.hoverBox(0).isEmpty()) << layout;
        jorv::ui::test::render(map);
    }
    // Near the right edge the box is moved back inside.
    map.setBounds(0, 0, 432, 352);
    map.layout = 1;
    map.dots[0].x = 1.0f;
    map.dots[0].y = 1.0f;
    const auto box = map.hoverBox(0);
    EXPECT_LE(box.getRight(), 428);
    EXPECT_GE(box.getY(), 4);
}

} // namespace
