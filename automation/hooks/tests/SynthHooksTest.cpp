// The scripted synth hooks' plan read from a scripted environment: what each variable asks
// for, with the reading rules (lenient strips clamped to 0-7, lists keeping empty items,
// names trimmed, page words in any case) and the times the actions run at, with and
// without the delay; unset and empty variables plan nothing.
#include "automation/hooks/SynthHooks.h"

#include <gtest/gtest.h>

#include <map>

namespace jorv::ui::synth_hooks_test {

namespace sh = synthhooks;

// Each test writes its variables as a map, has planOf turn them into a plan and checks the plan's
// fields, so the process environment is never touched. The lambda stands in for the environment
// lookup: a key absent from the map gives nullopt, while a key with an empty value gives an empty
// string, which keeps unset and empty apart for readPlan. The map is often a temporary that is
// gone before the plan is checked, so nothing in a plan may refer back to it. Requests are
// optionals, asserted before they are dereferenced.
sh::Plan planOf(const std::map<std::string, std::string>& env)
{
    return sh::readPlan([&env](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end())
            return std::nullopt;
        return it->second;
    });
}

TEST(SynthHooksPlan, NothingSetPlansNothing)
{
    // Covers both ways of asking for nothing: these two are present but empty, the other variables
    // are absent.
    const auto plan = planOf({{"JORV_SYNTH", ""}, {"JORV_SYNTH_GEOM", ""}});
    EXPECT_FALSE(plan.presets || plan.sustains || plan.menu || plan.page || plan.cards || plan.geomAt || plan.save);
    EXPECT_EQ(plan.delay, -1);
}

TEST(SynthHooksPlan, PresetsAndSustainItems)
{
    // The presets split at the commas into four items, the last one empty, and 9 is clamped to
    // strip 7. A sustain item reads strip:start:end, and one without the two positions has no
    // markers.
    const auto plan = planOf({{"JORV_SYNTH", "0:ACID 303,2: PAD ,9:X,"}, {"JORV_SUSTAIN", "1:0.25:0.75,x,"}});
    ASSERT_TRUE(plan.presets);
    ASSERT_EQ(plan.presets->size(), 4u);
    EXPECT_EQ((*plan.presets)[0].name, "ACID 303");
    EXPECT_EQ((*plan.presets)[1].strip, 2);
    EXPECT_EQ((*plan.presets)[1].name, "PAD") << "trimmed";
    EXPECT_EQ((*plan.presets)[2].strip, 7) << "clamped";
    EXPECT_EQ((*plan.presets)[3].strip, 0) << "a trailing comma: strip 1 with no name";
    EXPECT_EQ((*plan.presets)[3].name, "");
    ASSERT_TRUE(plan.sustains);
    ASSERT_EQ(plan.sustains->size(), 3u);
    EXPECT_TRUE((*plan.sustains)[0].markers);
    EXPECT_DOUBLE_EQ((*plan.sustains)[0].start, 0.25);
    EXPECT_DOUBLE_EQ((*plan.sustains)[0].end, 0.75);
    EXPECT_EQ((*plan.sustains)[1].strip, 0) << "not a number: strip 0";
    EXPECT_FALSE((*plan.sustains)[2].markers);
    EXPECT_FALSE(plan.presetsAt()) << "no delay: while the window is built";
    EXPECT_FALSE(plan.sustainAt());
}

TEST(SynthHooksPlan, TimesFollowTheDelay)
{
    struct Case {
        // A null delay leaves the variable out. In presets and sustain, nullopt means the action
        // has no time of its own and happens while the window is built.
        const char* delay;
        std::optional<int> presets, sustain;
        int page, cards, save, geom;
    };
    // A delay of 0 differs from no delay: presets and sustain then get times, 0 and 200. A delay
    // of 1000 moves every column by 1000, so page goes from 600 to 1600. A negative delay counts
    // as unset.
    const Case cases[] = {
        {nullptr, std::nullopt, std::nullopt, 600, 700, 1500, 2500},
        {"0", 0, 200, 600, 700, 1500, 2500},
        {"1000", 1000, 1200, 1600, 1700, 2500, 3500},
        {"-5", std::nullopt, std::nullopt, 600, 700, 1500, 2500},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env {{"JORV_SYNTH_GEOM", "1"}};
        if (c.delay != nullptr)
            env["JORV_SYNTH_DELAY"] = c.delay;
        const auto plan = planOf(env);
        EXPECT_EQ(plan.presetsAt(), c.presets) << (c.delay ? c.delay : "unset");
        EXPECT_EQ(plan.sustainAt(), c.sustain);
        EXPECT_EQ(plan.pageAt(), c.page);
        EXPECT_EQ(plan.cardsAt(), c.cards);
        EXPECT_EQ(plan.saveAt(), c.save);
        EXPECT_EQ(plan.geomAt, c.geom) << "below 2: the default wait";
    }
    // A value of 2 or more is the wait itself, and the delay is still added: 4000 + 1000 = 5000.
    EXPECT_EQ(planOf({{"JORV_SYNTH_GEOM", "4000"}}).geomAt, 4000);
    EXPECT_EQ(planOf({{"JORV_SYNTH_GEOM", "4000"}, {"JORV_SYNTH_DELAY", "1000"}}).geomAt, 5000);
}

TEST(SynthHooksPlan, MenuPageCardsAndSave)
{
    auto plan = planOf({{"JORV_PRESET_MENU", "3:Swap"}, {"JORV_SYNTH_DELAY", "1000"}});
    ASSERT_TRUE(plan.menu);
    EXPECT_EQ(plan.menu->strip, 3);
    EXPECT_TRUE(plan.menu->secondPress);
    EXPECT_EQ(plan.menu->at, 2500) << "the delay does not move the menu";
    // The word is trimmed and ends at the next colon, so " swap :x" still asks for the second
    // press. The menu's own delay variable replaces the 2500 wait.
    plan = planOf({{"JORV_PRESET_MENU", "1: swap :x"}, {"JORV_PRESET_MENU_DELAY", "300"}});
    EXPECT_TRUE(plan.menu->secondPress);
    EXPECT_EQ(plan.menu->at, 300);
    // The whole word must match; a longer word that starts with it does not count.
    EXPECT_FALSE(planOf({{"JORV_PRESET_MENU", "1:swapped"}}).menu->secondPress);

    struct PageCase {
        const char* value;
        int strip, page;
    };
    // A missing or unknown page word falls back to page 0 here, and the strip is still used.
    for (const PageCase c :
        {PageCase {"2:filter", 2, 1}, PageCase {"2", 2, 0}, PageCase {"4:nope", 4, 0}, PageCase {"5: Mod ", 5, 3}}) {
        plan = planOf({{"JORV_SYNTH_PAGE", c.value}});
        ASSERT_TRUE(plan.page) << c.value;
        EXPECT_EQ(plan.page->strip, c.strip) << c.value;
        EXPECT_EQ(plan.page->page, c.page) << c.value;
    }

    // Unlike the single page above, a card without a known word is dropped: "1:bogus" and "3" go,
    // leaving strips 0 and 2.
    plan = planOf({{"JORV_SYNTH_CARD", "0:amp,1:bogus,2:MOD,3"}});
    ASSERT_TRUE(plan.cards);
    ASSERT_EQ(plan.cards->size(), 2u) << "items without a page word do nothing";
    EXPECT_EQ((*plan.cards)[0].page, 2);
    EXPECT_EQ((*plan.cards)[1].strip, 2);
    EXPECT_EQ((*plan.cards)[1].page, 3);

    plan = planOf({{"JORV_PRESET_SAVE", "1:my bass, two"}});
    ASSERT_TRUE(plan.save);
    EXPECT_EQ(plan.save->strip, 1);
    EXPECT_EQ(plan.save->name, "my bass, two") << "one item, not a list";
    // -1 is the answer for no match, distinct from page 0.
    EXPECT_EQ(sh::pageOfWord("OSC1"), -1);
    EXPECT_EQ(sh::pageOfWord("filter"), 1);
}

} // namespace jorv::ui::synth_hooks_test
