// An insert slot's menu and the words of stepped effect values: an empty slot offers the
// seven kinds and nothing else; a filled one offers TURN ON or BYPASS, the kinds under
// REPLACE WITH with its own ticked, and REMOVE; running an item changes the slot at that
// position of the running order (choosing the ticked kind again starts it afresh at its
// defaults, REMOVE empties it); and stepped parameters are worded as note names, scale names,
// voices or value and unit, none for a continuous one.
#include "ui/mixer/FxMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jorv::ui::fxui {
namespace {

using jorv::fx::Effect;

std::vector<std::string> texts(const std::vector<MenuItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.text.toStdString() + (i.ticked ? "*" : "") + (i.inReplace ? ">" : ""));
    return out;
}

const MenuItem& item(const std::vector<MenuItem>& items, const char* text, bool inReplace)
{
    for (const auto& i : items)
        if (i.text == text && i.inReplace == inReplace)
            return i;
    ADD_FAILURE() << "no item " << text;
    return items.front();
}

TEST(FxMenu, EmptySlotOffersTheSevenKinds)
{
    jorv::fx::Rack rack;
    const auto items = menuItems(rack, 2);
    EXPECT_EQ(texts(items),
        (std::vector<std::string> {"COMP", "EQ8", "FLANGER", "PHASER", "CRUSHER", "DOUBLER", "TUNE"}));
    apply(rack, 2, item(items, "PHASER", false));
    EXPECT_EQ(rack.at(2)->kind.get(), Effect::phaser);
    EXPECT_FALSE(rack.at(2)->bypass.get());
}

TEST(FxMenu, FilledSlotBypassesReplacesAndRemoves)
{
    jorv::fx::Rack rack;
    rack.setKind(1, Effect::comp);
    rack.at(1)->bypass.set(true);
    auto items = menuItems(rack, 1);
    EXPECT_EQ(texts(items), (std::vector<std::string> {"TURN ON", "COMP*>", "EQ8>", "FLANGER>", "PHASER>", "CRUSHER>",
                                "DOUBLER>", "TUNE>", "REMOVE"}));
    apply(rack, 1, items.front());
    EXPECT_FALSE(rack.at(1)->bypass.get());
    items = menuItems(rack, 1);
    EXPECT_EQ(items.front().text, "BYPASS");

    // The ticked kind again: its defaults, switched on.
    rack.at(1)->params[0].set(-40.0f);
    rack.at(1)->bypass.set(true);
    apply(rack, 1, item(items, "COMP", true));
    EXPECT_EQ(rack.at(1)->kind.get(), Effect::comp);
    EXPECT_FLOAT_EQ(rack.at(1)->params[0].get(), -18.0f);
    EXPECT_FALSE(rack.at(1)->bypass.get());

    apply(rack, 1, item(items, "TUNE", true));
    EXPECT_EQ(rack.at(1)->kind.get(), Effect::tune);
    apply(rack, 1, item(menuItems(rack, 1), "REMOVE", false));
    EXPECT_EQ(rack.at(1)->kind.get(), Effect::empty);
    EXPECT_EQ(menuItems(rack, 1).size(), 7u); // the plain list again
}

TEST(FxMenu, ItemsActOnThePositionInTheRunningOrder)
{
    jorv::fx::Rack rack;
    rack.setKind(0, Effect::crusher);
    rack.move(0, 4); // the crusher now runs fifth
    EXPECT_EQ(menuItems(rack, 0).size(), 7u);
    const auto items = menuItems(rack, 4);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_TRUE(item(items, "CRUSHER", true).ticked);
    apply(rack, 4, item(items, "REMOVE", false));
    EXPECT_EQ(rack.at(4)->kind.get(), Effect::empty);
    // Positions past the rack offer the list and change nothing.
    EXPECT_EQ(menuItems(rack, 6).size(), 7u);
    apply(rack, 6, item(menuItems(rack, 6), "COMP", false));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(rack.at(k)->kind.get(), Effect::empty);
}

TEST(FxMenu, StepWords)
{
    const auto tune = jorv::fx::paramsFor(Effect::tune);
    ASSERT_GE(tune.size(), 8u);
    const auto keys = stepWords(tune[0]);
    EXPECT_EQ(keys.joinIntoString(","), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    const auto scales = stepWords(tune[1]);
    ASSERT_EQ(scales.size(), 13);
    EXPECT_EQ(scales[0], "CHROMATIC");
    EXPECT_EQ(scales[3], "HARMONIC MINOR");
    EXPECT_EQ(scales[12], "BLUES");
    EXPECT_EQ(stepWords(tune[4]).joinIntoString(","), "HIGH,MID,LOW");
    EXPECT_EQ(stepWords(tune[7]).size(), 4096); // NOTES OFF: the editor shows it as keys instead

    const auto bits = stepWords(jorv::fx::paramsFor(Effect::crusher)[0]);
    ASSERT_EQ(bits.size(), 16);
    EXPECT_EQ(bits[0], "1 BIT");
    EXPECT_EQ(bits[15], "16 BIT");

    const jorv::fx::ParamInfo plain {"STEPS", 2.0f, 8.0f, 2.0f, "", false, 3.0f};
    EXPECT_EQ(stepWords(plain).joinIntoString("|"), "2 |5 |8 "); // an empty unit still leaves the blank
    const jorv::fx::ParamInfo continuous {"RATE", 0.05f, 5.0f, 0.25f, "Hz", true, 0.0f};
    EXPECT_TRUE(stepWords(continuous).isEmpty());
    const jorv::fx::ParamInfo upside {"ODD", 4.0f, 1.0f, 1.0f, "x", false, 1.0f};
    EXPECT_TRUE(stepWords(upside).isEmpty());
}

} // namespace
} // namespace jorv::ui::fxui
