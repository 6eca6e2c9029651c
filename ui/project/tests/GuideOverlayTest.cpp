// The guide overlay: the card's size and place follow the window, the placement and the target
// (below, above, right of it, or at the bottom; left of it; centred without one); the buttons
// and keys walk the steps, run each step's enter, leave and next actions in their order, and
// end the guide with its finish callback; BACK and SKIP hide at the ends; and a target that
// goes away loses its highlight within the 100 ms poll.
#include "ui/project/GuideOverlay.h"

#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jorv::ui::GuideOverlay;
using R = juce::Rectangle<int>;

TEST(GuideCard, SizeFollowsTheWindow)
{
    // A narrow window sets the card's width: 380 less a 12 px margin on each side is 356, and 16
    // px of padding on each side leaves 324 for the text.
    const GuideOverlay::Card narrow = GuideOverlay::layoutCard(380, 600, 1, {}, 3, true, true);
    EXPECT_EQ(narrow.card.getWidth(), 356);
    EXPECT_EQ(narrow.body.getWidth(), 324);
    EXPECT_EQ(GuideOverlay::bodyWidth(380), 324);
    EXPECT_EQ(narrow.card.getHeight(), 17 * 3 + 94);

    // With room to spare the width stops at 380. Two lines of 17 plus 94 of fixed height make 128,
    // so the centred card starts at (520, 386). The title and the counter share the 348 px of
    // inner width as 300 and 48.
    const GuideOverlay::Card wide = GuideOverlay::layoutCard(1420, 900, 1, {}, 2, true, true);
    EXPECT_EQ(wide.card, R(1420 / 2 - 190, 900 / 2 - 64, 380, 128)) << "centred";
    EXPECT_EQ(wide.title, R(wide.card.getX() + 16, wide.card.getY() + 14, 348 - 48, 18));
    EXPECT_EQ(wide.counter, R(wide.card.getX() + 16 + 300, wide.card.getY() + 14, 48, 18));
    EXPECT_EQ(wide.body, R(wide.card.getX() + 16, wide.card.getY() + 40, 348, 34));
    // The button row starts 12 px under the text: the body begins at 40 and is 34 high, which
    // gives 86. Buttons of 28 then leave 14 px to the card's bottom edge.
    const int row = wide.card.getY() + 34 + 52;
    EXPECT_EQ(wide.skip, R(wide.card.getX() + 16 + 348 - 70, row, 70, 28));
    EXPECT_EQ(wide.back, R(wide.card.getX() + 16, row, 70, 28));
    EXPECT_EQ(wide.next, R(wide.card.getX() + 16 + 76, row, 90, 28));

    const GuideOverlay::Card first = GuideOverlay::layoutCard(1420, 900, 1, {}, 0, false, true);
    EXPECT_EQ(first.textHeight, 17) << "at least one line";
    // Without a way back, BACK gets an empty area and NEXT moves to the left edge in its place.
    EXPECT_TRUE(first.back.isEmpty());
    EXPECT_EQ(first.next.getX(), first.card.getX() + 16);
}

TEST(GuideCard, PlacedNearItsTarget)
{
    const int w = 1420, h = 900, lines = 2, ch = 17 * lines + 94;
    struct Case {
        const char* what;
        int placement;
        R target;
        juce::Point<int> at;
    };
    // Placement 0 takes the first side with room, in the order below, above, right, bottom. For
    // the target at y 800 below would start at 872 and run past 900, so the card goes above, at
    // 800 - 128 - 12 = 660. Positions are held 12 px inside the window, so the largest x is 1420 -
    // 404 + 12 = 1028 and the largest y is 760.
    const Case cases[] = {
        {"below", 0, R(100, 10, 200, 40), {100, 62}},
        {"below, held off the left edge", 0, R(2, 10, 20, 40), {12, 62}},
        {"below, held off the right edge", 0, R(1400, 10, 20, 40), {w - 404 + 12, 62}},
        {"above", 0, R(100, 800, 200, 60), {100, 800 - ch - 12}},
        {"right", 0, R(100, 10, 200, 860), {312, 12}},
        {"bottom, aligned left", 0, R(300, 10, 1100, 860), {300, h - ch - 12}},
        {"left of a target far right", 3, R(1000, 200, 300, 300), {1000 - 404 + 12, 200}},
        {"left of a target near the left", 3, R(200, 200, 300, 300), {12, 200}},
        {"left, held above the bottom", 3, R(1000, 880, 300, 10), {1000 - 404 + 12, h - ch - 12}},
        {"bottom-left corner", 2, R(1000, 200, 300, 300), {12, h - ch - 12}},
        {"no target: centred", 0, R(), {w / 2 - 190, h / 2 - ch / 2}},
        {"no target to the left: centred", 3, R(), {w / 2 - 190, h / 2 - ch / 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuideOverlay::layoutCard(w, h, c.placement, c.target, lines, true, true).card.getPosition(), c.at)
            << c.what;
}

// Three steps that log their enter, leave and next actions into `events`, so a test can compare
// the exact order. Only the middle step has a target; the outer two show a centred card.
class GuideOverlayTest : public ::testing::Test, protected jorv::test::GuiTest {
protected:
    GuideOverlay overlay;
    std::vector<std::string> events;
    R target = R(100, 100, 50, 50);
    int finished = 0;

    void SetUp() override
    {
        overlay.setBounds(0, 0, 1420, 900);
        for (int i = 0; i < 3; ++i) {
            GuideOverlay::Step s;
            s.title = "STEP " + juce::String(i + 1);
            s.text = "Some words for step " + juce::String(i + 1) + ".";
            s.placement = i == 1 ? 0 : 1;
            // The target is read from the fixture on each call, so a test moves or removes it by
            // assigning `target`, without touching the step.
            if (i == 1)
                s.target = [this] { return target; };
            // Captured by value, since the callbacks run long after this loop has ended.
            const std::string n = std::to_string(i + 1);
            s.onEnter = [this, n] { events.push_back("enter " + n); };
            s.onLeave = [this, n] { events.push_back("leave " + n); };
            s.onNext = [this, n] { events.push_back("next " + n); };
            overlay.steps.push_back(std::move(s));
        }
        overlay.onFinished = [this] { ++finished; };
    }

    // Drops the result; tests that care whether the key was taken call keyPressed themselves.
    void key(int code) { overlay.keyPressed(juce::KeyPress(code)); }
};

TEST_F(GuideOverlayTest, KeysAndButtonsWalkTheSteps)
{
    EXPECT_FALSE(overlay.isVisible());
    overlay.start(0);
    EXPECT_TRUE(overlay.isActive());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.currentStep(), 0);
    EXPECT_FALSE(overlay.backButton.isVisible()) << "BACK hidden on the first step";
    EXPECT_TRUE(overlay.skipButton.isVisible());
    EXPECT_EQ(overlay.nextButton.word, "NEXT");

    key(juce::KeyPress::leftKey); // nothing on the first step
    EXPECT_EQ(overlay.currentStep(), 0);
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(overlay.currentStep(), 1);
    EXPECT_TRUE(overlay.backButton.isVisible());
    EXPECT_EQ(overlay.highlightArea(), target);
    // BACK leaves the step without running its next action, which the event list below confirms.
    overlay.backButton.onClick();
    EXPECT_EQ(overlay.currentStep(), 0);
    overlay.nextButton.onClick();
    key(juce::KeyPress::rightKey);
    EXPECT_EQ(overlay.currentStep(), 2);
    EXPECT_FALSE(overlay.skipButton.isVisible()) << "SKIP hidden on the last step";
    EXPECT_EQ(overlay.nextButton.word, "DONE");
    EXPECT_TRUE(overlay.keyPressed(juce::KeyPress('x'))) << "every key is taken while the guide runs";

    key(juce::KeyPress::returnKey); // the last step: its next, its leave, then the end
    EXPECT_FALSE(overlay.isActive());
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.currentStep(), -1);
    EXPECT_EQ(finished, 1);
    // Going forward logs next, leave, then the following step's enter; going back logs only leave
    // and enter, so "leave 2" is followed directly by "enter 1". The left key on the first step
    // and the 'x' add nothing.
    EXPECT_EQ(events,
        (std::vector<std::string> {"enter 1", "next 1", "leave 1", "enter 2", "leave 2", "enter 1", "next 1", "leave 1",
            "enter 2", "next 2", "leave 2", "enter 3", "next 3", "leave 3"}));
    EXPECT_FALSE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::returnKey))) << "ended: keys pass";
}

TEST_F(GuideOverlayTest, EscapeAndSkipEndWithoutNext)
{
    overlay.start(1);
    // Forgets the "enter 2" from starting, so the list holds only what Escape causes.
    events.clear();
    key(juce::KeyPress::escapeKey);
    EXPECT_EQ(events, (std::vector<std::string> {"leave 2"}));
    EXPECT_EQ(finished, 1);

    overlay.start(0);
    overlay.start(0); // starting again while running only moves
    events.clear();
    overlay.skipButton.onClick();
    EXPECT_EQ(events, (std::vector<std::string> {"leave 1"}));
    // One finish from Escape and one from SKIP: the second start did not end the running guide
    // first.
    EXPECT_EQ(finished, 2);

    // With no steps there is no index to clamp to, so start must leave the guide inactive.
    overlay.steps.clear();
    overlay.start(0);
    EXPECT_FALSE(overlay.isActive()) << "nothing to show";
}

TEST_F(GuideOverlayTest, AStepNamedCustomAndAVanishingTarget)
{
    // A step's own label takes the place of NEXT on the button.
    overlay.steps[1].nextLabel = "CREATE";
    overlay.start(5); // clamped to the last step
    EXPECT_EQ(overlay.currentStep(), 2);
    overlay.go(1);
    EXPECT_EQ(overlay.nextButton.word, "CREATE");
    const juce::Point<int> below = overlay.cardLayout().card.getPosition();
    // The target spans y 100 to 150, and the 12 px gap puts the card at 162, level with the
    // target's left edge.
    EXPECT_EQ(below, juce::Point<int>(100, 162));

    target = R(); // the panel closed
    // The poll needs the message loop to run, so this pumps it until the highlight goes; 2000 is
    // only an upper limit.
    EXPECT_TRUE(pumpUntil([this] { return overlay.highlightArea().isEmpty(); }, 2000));
    // The number of lines depends on how the text wraps, so the expected height is worked out from
    // the overlay's own count.
    const int ch = 17 * overlay.bodyLines() + 94;
    EXPECT_EQ(overlay.cardLayout().card.getPosition(), juce::Point<int>(1420 / 2 - 190, 900 / 2 - ch / 2))
        << "re-centred";

    target = R(1500, 100, 50, 50); // outside the window counts as none
    // Entering the step again reads the new target at once, with no wait for the poll.
    overlay.go(1);
    EXPECT_TRUE(overlay.highlightArea().isEmpty());
    // Ends the guide while the fixture members its callbacks write to are still alive.
    overlay.finish();
}

} // namespace
