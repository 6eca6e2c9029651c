// The scripted kit hooks' plan, read from a table of variables without a window: the base
// delay and each variable's own time, strips clamped and pads counted from 1, lists that keep
// empty items, the "@" of a step taken at its first place and of a pad press or project at its
// last, paths that keep their colons, and variables that are unset, empty or short of fields
// planning nothing.
#include "automation/hooks/KitHooks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace jorv::ui::hooks {
namespace {

using Kind = KitAction::Kind;

// Stands a map in for the variables: a name that isn't in it reads as unset (nullopt), while one
// mapped to "" reads as set but empty, so a test can tell the two apart. Because kitHookPlan looks
// names up one by one, the order of the entries in the braces has no effect on the plan.
std::vector<KitAction> planOf(const std::map<std::string, std::string>& vars)
{
    return kitHookPlan([&vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    });
}

TEST(KitHooks, NothingSetPlansNothing)
{
    EXPECT_TRUE(planOf({}).empty());
    EXPECT_TRUE(planOf({{"JORV_KIT", ""}, {"JORV_KIT_OPEN", ""}, {"JORV_KIT_DELAY", "900"}}).empty());
    // Each item is one field short. The comma in "1:2,3" splits it into "1:2" and "3", and neither
    // has an action.
    EXPECT_TRUE(planOf(
        {{"JORV_KIT_SAVE", "1"}, {"JORV_KIT_DROP", "0:0.5:0.5"}, {"JORV_KIT_STEP", "1:kit"}, {"JORV_KIT_PAD", "1:2,3"}})
                    .empty())
        << "too few fields";
}

TEST(KitHooks, KitButtonsAndStoredKitsFollowTheBaseDelay)
{
    // Strips clamp to 0..7, so 9 becomes 7 and -3 becomes 0. An open item splits at its first
    // colon only, which keeps "DEEP:X" whole, and "5" without a colon gets an empty name.
    auto plan
        = planOf({{"JORV_KIT", "9,-3,2,"}, {"JORV_KIT_DELAY", "1000"}, {"JORV_KIT_OPEN", "0:  ACID KIT ,3:DEEP:X,5"}});
    // Stops the test here on a wrong count, since the checks below index both actions.
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].kind, Kind::kitButtons);
    EXPECT_EQ(plan[0].delayMs, 1000);
    EXPECT_EQ(plan[0].strips, (std::vector<int> {7, 0, 2, 0})) << "the empty item reads as strip 0";
    EXPECT_EQ(plan[1].kind, Kind::open);
    EXPECT_EQ(plan[1].delayMs, 1200);
    EXPECT_EQ(plan[1].opens, (std::vector<std::pair<int, std::string>> {{0, "ACID KIT"}, {3, "DEEP:X"}, {5, ""}}));

    plan = planOf({{"JORV_KIT", "1"}});
    EXPECT_EQ(plan[0].delayMs, 400) << "D is 400 by default";
}

TEST(KitHooks, EachVariableItsOwnTime)
{
    struct Case {
        const char* variable;
        const char* value;
        std::vector<int> delays;
    };
    // Each row sets one variable alone, so D stays at its default of 400. "@0" counts as no time
    // given and falls back to 3400. JORV_KIT_GEOM is a switch when "1", giving 2500, but 3100 is
    // taken as the delay itself.
    const Case cases[] = {
        {"JORV_KIT_SAVE", "2:my kit", {2900}},
        {"JORV_KIT_SAVE", "2:my kit:650", {650}},
        {"JORV_KIT_STEP", "2:kit:1@500,2:3:-1", {500, 3400}},
        {"JORV_KIT_STEP", "2:3:1@0", {3400}},
        {"JORV_KIT_DROP", "0:0.5:0.5:/a/b.wav", {2400}},
        {"JORV_KIT_PROJECT", "/tmp/p.jorv", {4000}},
        {"JORV_KIT_PROJECT", "/tmp/a@b/p.jorv@700", {700}},
        {"JORV_KIT_PAD", "1:2:duck@800,1:5:duck", {800, 3400}},
        {"JORV_KIT_GEOM", "1", {2500}},
        {"JORV_KIT_GEOM", "3100", {3100}},
    };
    for (const Case& c : cases) {
        std::vector<int> delays;
        for (const auto& a : planOf({{c.variable, c.value}}))
            delays.push_back(a.delayMs);
        EXPECT_EQ(delays, c.delays) << c.variable << "=" << c.value;
    }
    auto plan = planOf({{"JORV_KIT_PROJECT", "/x.jorv"}, {"JORV_KIT_DELAY", "5000"}});
    EXPECT_EQ(plan[0].delayMs, 4000) << "the project save is not tied to D";
}

TEST(KitHooks, StepsPadsDropsAndProjectsReadTheirFields)
{
    // Strips count from 0 and pads from 1: in "2:3:-1" strip 2 stays 2 while pad 3 becomes index
    // 2.
    auto plan = planOf({{"JORV_KIT_STEP", "2:kit:1@500,2:3:-1,2:9:1, 4 : KIT :-1"}});
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].kind, Kind::cycle);
    EXPECT_EQ(plan[0].strip, 2);
    EXPECT_EQ(plan[0].direction, 1);
    EXPECT_EQ(plan[1].kind, Kind::step);
    EXPECT_EQ(plan[1].pad, 2);
    EXPECT_EQ(plan[1].direction, -1);
    EXPECT_EQ(plan[2].pad, 7) << "pad 9 is pad 8";
    EXPECT_EQ(plan[3].kind, Kind::cycle) << "the word is trimmed and read in any case";
    EXPECT_EQ(plan[3].strip, 4);

    // Cut at its first "@", the step leaves "30@40", which reads as 30.
    plan = planOf({{"JORV_KIT_STEP", "1:2:1@30@40"}, {"JORV_KIT_PAD", "1:2:M@30@40"}});
    EXPECT_EQ(plan[0].delayMs, 30) << "a step's delay follows its first @";
    EXPECT_EQ(plan[1].delayMs, 40) << "a pad press's its last";
    EXPECT_EQ(plan[1].action, "m@30") << "the earlier @ stays in the action";

    // The pad index is clamped, but padText and stripText keep the number as written.
    plan = planOf({{"JORV_KIT_PAD", "1:0: DRV=0.75 ,7:3:sc"}});
    EXPECT_EQ(plan[0].pad, 0) << "pad 0 is pad 1";
    EXPECT_EQ(plan[0].padText, "0");
    EXPECT_EQ(plan[0].action, "drv=0.75");
    EXPECT_EQ(plan[1].stripText, "7");

    plan = planOf({{"JORV_KIT_DROP", "0:0.5:0.5:/songs/a:b/c.wav"}});
    EXPECT_EQ(plan[0].path, "/songs/a:b/c.wav") << "everything after the third colon";
    EXPECT_EQ(plan[0].fx, 0.5);
    EXPECT_EQ(plan[0].stripText, "0");

    // The save comes first although the project is listed first and is due sooner (700 against
    // 2900), so the plan is not sorted by delay.
    plan = planOf({{"JORV_KIT_PROJECT", "/tmp/a@b/p.jorv@700"}, {"JORV_KIT_SAVE", " 12 :ACID kit"}});
    EXPECT_EQ(plan[0].kind, Kind::save);
    EXPECT_EQ(plan[0].strip, 7);
    EXPECT_EQ(plan[0].name, "ACID kit") << "cleaned by the window";
    EXPECT_EQ(plan[1].path, "/tmp/a@b/p.jorv");
}

} // namespace
} // namespace jorv::ui::hooks
