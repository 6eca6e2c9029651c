// Deferred hook actions on the real message loop: first-turn posts run in order and before
// the second-turn ones, delayed ones after their time; every action reaches the target only
// through `reach`, so once the target is gone nothing runs; and an action that defers more
// is handed a Later that reaches the same way.
#include "automation/hooks/MessageLoopLater.h"

#include "tests/support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace jorv::ui::hooks {
namespace {

struct Recorder final : Target {
    void log(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class MessageLoopLaterTest : public ::testing::Test {
protected:
    // The later of a target that may go: `alive` false drops every action.
    MessageLoopLater later()
    {
        return MessageLoopLater([this, alive = alive](const Action& act) {
            if (*alive)
                act(target);
        });
    }
    static Action say(std::string line)
    {
        return [line = std::move(line)](Target& t) { t.log(line); };
    }

    juce::ScopedJuceInitialiser_GUI gui;
    Recorder target;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

TEST_F(MessageLoopLaterTest, TurnsAndDelaysRunInTheirOrder)
{
    auto l = later();
    l.after(30, say("after"));
    l.secondTurn(say("second"));
    l.async(say("first"));
    l.async(say("first again"));
    ASSERT_TRUE(jorv::test::pumpUntil([this] { return target.lines.size() == 4; }));
    EXPECT_EQ(target.lines, (std::vector<std::string> {"first", "first again", "second", "after"}));
}

TEST_F(MessageLoopLaterTest, AChainedActionDefersMoreTheSameWay)
{
    auto l = later();
    l.asyncChained([](Target& t, Later& more) {
        t.log("one");
        more.afterChained(20, [](Target& t2, Later& last) {
            t2.log("two");
            last.async([](Target& t3) { t3.log("three"); });
        });
    });
    ASSERT_TRUE(jorv::test::pumpUntil([this] { return target.lines.size() == 3; }));
    EXPECT_EQ(target.lines, (std::vector<std::string> {"one", "two", "three"}));

    // The chain's later steps find the target gone: nothing more runs.
    target.lines.clear();
    l.afterChained(0, [this](Target& t, Later& more) {
        t.log("before");
        *alive = false;
        more.async([](Target& t2) { t2.log("after it went"); });
    });
    ASSERT_TRUE(jorv::test::pumpUntil([this] { return !target.lines.empty(); }));
    jorv::test::pumpFor(100);
    EXPECT_EQ(target.lines, (std::vector<std::string> {"before"}));
}

TEST_F(MessageLoopLaterTest, NothingRunsOnceTheTargetIsGone)
{
    auto l = later();
    l.async(say("async"));
    l.secondTurn(say("second"));
    l.after(10, say("after"));
    l.asyncChained([](Target& t, Later&) { t.log("chained"); });
    *alive = false;
    jorv::test::pumpFor(150);
    EXPECT_TRUE(target.lines.empty());
}

} // namespace
} // namespace jorv::ui::hooks
