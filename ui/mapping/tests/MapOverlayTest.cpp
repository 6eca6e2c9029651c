// The MIDI-learn overlay without a window: the hit test picks the smallest control under the
// point (the earlier of equal ones) and never a hidden one or one without a component; clicks
// outside map mode go through; in map mode a click arms, a right-, Ctrl- or Alt-click unmaps,
// a click on empty space gives up the armed control (and tells the owner, who disarms the
// bindings); Escape disarms first and leaves second; Delete unmaps only while armed; the
// ghosts of pickup controls are where the hardware stands, until the control is caught.
#include "ui/mapping/MapOverlay.h"
#include "app/MidiMap.h"
#include "app/widgets/Faders.h"
#include "app/widgets/MapTargets.h"
#include "ui/mapping/PadLights.h"

#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

namespace {

using jorv::ui::HitCandidate;
using jorv::ui::MapOverlay;
using jorv::ui::MapRegistry;
using jorv::ui::MidiMap;

TEST(MapOverlayTest, PickTargetTakesTheSmallestThenTheEarliest)
{
    const std::vector<HitCandidate> candidates = {
        {"strip", {0, 0, 100, 300}},
        {"knob", {10, 10, 30, 30}},
        {"twin-a", {50, 50, 20, 20}},
        {"twin-b", {50, 50, 20, 20}},
    };
    struct Case {
        juce::Point<int> at;
        const char* expected;
    };
    const Case cases[] = {
        {{20, 20}, "knob"}, // inside the strip too: the smaller wins
        {{10, 10}, "knob"}, // left and top edges are inside
        {{40, 40}, "strip"}, // right and bottom edges are outside
        {{55, 55}, "twin-a"}, // equal areas: the earlier
        {{100, 10}, ""},
        {{-1, 5}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jorv::ui::pickTarget(candidates, c.at), c.expected) << c.at.toString();
}

TEST(MapOverlayTest, BannerTexts)
{
    EXPECT_TRUE(jorv::ui::mapBannerText("", false).startsWith("MIDI MAP  "));
    EXPECT_TRUE(jorv::ui::mapBannerText("", false).endsWith("ESC TO EXIT"));
    EXPECT_TRUE(jorv::ui::mapBannerText("VOLUME", true).startsWith("MOVE A KNOB OR PRESS A PAD  "));
    EXPECT_TRUE(jorv::ui::mapBannerText("VOLUME", true).endsWith("  VOLUME"));
}

TEST(MapOverlayTest, PadTargetsAndLights)
{
    using jorv::ui::pads::padOfTarget;
    EXPECT_EQ(padOfTarget("g.pad.3.4"), std::optional(std::pair(3, 4)));
    EXPECT_EQ(padOfTarget("g.pad.0.0"), std::optional(std::pair(0, 0)));
    EXPECT_EQ(padOfTarget("g.pad.x.2"), std::optional(std::pair(0, 2))); // no digits read as 0
    EXPECT_EQ(padOfTarget("g.pad.3"), std::nullopt); // no column
    EXPECT_EQ(padOfTarget("g.pad.8.0"), std::nullopt);
    EXPECT_EQ(padOfTarget("g.pad.0.12"), std::nullopt);
    EXPECT_EQ(padOfTarget("g.up"), std::nullopt);

    using jorv::ui::pads::PadCell;
    using jorv::ui::pads::padVelocity;
    struct Case {
        PadCell cell;
        std::int64_t polls;
        int expected;
    };
    const Case cases[] = {
        {{false, true, true, true}, 0, 0}, // off the grid
        {{true, true, false, true}, 0, 127}, // armed: lit for polls 0-11
        {{true, true, false, true}, 11, 127}, {{true, true, false, true}, 12, 0}, // dark for 12-23
        {{true, true, true, true}, 23, 0}, // armed again while live: still blinks
        {{true, true, true, true}, 24, 127}, {{true, false, true, true}, 12, 127}, // live
        {{true, false, false, true}, 12, 40}, // occupied
        {{true, false, false, false}, 12, 0}, // empty
    };
    for (const auto& c : cases)
        EXPECT_EQ(padVelocity(c.cell, c.polls), c.expected) << c.polls;
}

class MapOverlayWindow : public ::testing::Test, protected jorv::test::GuiTest {
protected:
    MapRegistry registry;
    MidiMap map;
    juce::Component window;
    jorv::ui::Fader big {juce::Colours::blue};
    jorv::ui::Fader small {juce::Colours::blue};
    juce::Component unregistered;
    std::unique_ptr<MapOverlay> overlay;
    std::vector<std::string> armed, unmapped;
    int exits = 0, cancels = 0;
    float bigValue = 0.0f;

    void SetUp() override
    {
        window.setSize(400, 300);
        window.setVisible(true); // as the main window is
        window.addAndMakeVisible(big);
        window.addAndMakeVisible(small);
        window.addAndMakeVisible(unregistered);
        big.setBounds(10, 10, 100, 200);
        small.setBounds(20, 20, 20, 20);
        unregistered.setBounds(200, 10, 50, 50);
        big.onChange = [this](float v) { bigValue = v; };
        registry.addFader("big", "BIG", "G", big);
        registry.addFader("small", "SMALL", "G", small);
        registry.addValue(
            "bare", "BARE", "G", jorv::ui::TargetKind::Value, [](float) {}, [] { return 0.0f; }, nullptr);
        overlay = std::make_unique<MapOverlay>(registry, map);
        window.addAndMakeVisible(*overlay);
        overlay->setBounds(window.getLocalBounds());
        overlay->onArm = [this](const std::string& id) {
            armed.push_back(id);
            overlay->setArmed(id);
        };
        overlay->onUnmap = [this](const std::string& id) { unmapped.push_back(id); };
        overlay->onExit = [this] { ++exits; };
        overlay->onCancel = [this] { ++cancels; };
    }
    // The 50 ms poll's work, run by hand.
    void timerTick() { overlay->pollGhosts(); }
    juce::MouseEvent press(int x, int y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const juce::Point<float> at(static_cast<float>(x), static_cast<float>(y));
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
            0.0f, overlay.get(), overlay.get(), now, at, now, 1, false);
    }
};

TEST_F(MapOverlayWindow, ClicksArmUnmapOrGiveUpOnlyInMapMode)
{
    bool self = true, children = true;
    overlay->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self); // clicks go through to the controls
    overlay->mouseDown(press(30, 30));
    EXPECT_TRUE(armed.empty());

    overlay->setMapMode(true);
    overlay->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_TRUE(overlay->getWantsKeyboardFocus());
    EXPECT_EQ(overlay->targetAt({30, 30}), "small");
    EXPECT_EQ(overlay->targetAt({60, 100}), "big");
    EXPECT_EQ(overlay->targetAt({210, 20}), ""); // no target there
    overlay->mouseDown(press(30, 30));
    EXPECT_EQ(armed, std::vector<std::string>({"small"}));
    EXPECT_EQ(bigValue, 0.0f); // the control below did not move

    const juce::ModifierKeys unmapMods[] = {juce::ModifierKeys::rightButtonModifier,
        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)};
    for (const auto& mods : unmapMods)
        overlay->mouseDown(press(60, 100, mods));
    EXPECT_EQ(unmapped, std::vector<std::string>(3, "big"));

    small.setVisible(false); // hidden controls are never hit
    EXPECT_EQ(overlay->targetAt({30, 30}), "big");

    overlay->mouseDown(press(300, 250)); // empty space: the armed control is given up
    EXPECT_TRUE(overlay->armedId.empty());
    EXPECT_EQ(cancels, 1);
    overlay->mouseDown(press(300, 250)); // nothing armed: nothing to give up
    EXPECT_EQ(cancels, 1);
}

TEST_F(MapOverlayWindow, EscapeDisarmsThenLeavesAndDeleteUnmapsOnlyWhileArmed)
{
    const auto escape = juce::KeyPress(juce::KeyPress::escapeKey);
    const auto del = juce::KeyPress(juce::KeyPress::deleteKey);
    const auto backspace = juce::KeyPress(juce::KeyPress::backspaceKey);
    EXPECT_FALSE(overlay->keyPressed(escape)); // outside map mode nothing is consumed
    EXPECT_EQ(exits, 0);

    overlay->setMapMode(true);
    EXPECT_FALSE(overlay->keyPressed(del));
    overlay->setArmed("big");
    EXPECT_TRUE(overlay->keyPressed(del));
    EXPECT_TRUE(overlay->keyPressed(backspace));
    EXPECT_EQ(unmapped, std::vector<std::string>(2, "big"));
    EXPECT_EQ(overlay->armedId, "big"); // still armed
    EXPECT_FALSE(overlay->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(overlay->keyPressed(escape));
    EXPECT_TRUE(overlay->armedId.empty());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(overlay->keyPressed(escape));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(overlay->keyPressed(juce::KeyPress('a')));
}

TEST_F(MapOverlayWindow, GhostsShowWhereAPickupControlStandsUntilItIsCaught)
{
    map.bind({"", 1, MidiMap::CtrlType::Cc, 7}, "big");
    map.bind({"", 1, MidiMap::CtrlType::Cc, 8}, "bare"); // no component: never a ghost
    for (auto& b : map.bindings)
        b.engaged = false;
    timerTick();
    EXPECT_FALSE(overlay->isVisible()); // nothing to draw: repaints below leave it out
    registry.set("big", 0.2f);
    std::vector<MidiMap::Applied> out;
    auto current = [this](const std::string& id) {
        const auto* t = registry.find(id);
        return t != nullptr && t->get ? t->get() : 0.0f;
    };
    MidiMap::Event e;
    e.device = 0;
    e.channel = 1;
    e.number = 7;
    e.value = 64;
    map.route(e, current, out); // far from 0.2: not caught
    e.number = 8;
    map.route(e, current, out);
    const auto ghosts = overlay->ghostPositions();
    ASSERT_EQ(ghosts.size(), 1u);
    EXPECT_EQ(ghosts[0].first, "big");
    EXPECT_NEAR(ghosts[0].second, 64.0f / 127.0f, 1e-3f);
    overlay->setMapMode(true); // the ghost poll rests in map mode
    timerTick();
    EXPECT_TRUE(overlay->ghosts.empty());
    EXPECT_TRUE(overlay->isVisible());
    overlay->setMapMode(false);
    timerTick();
    EXPECT_EQ(overlay->ghosts, (std::vector<std::pair<std::string, int>> {{"big", 101}}));
    EXPECT_TRUE(overlay->isVisible());

    e.number = 7;
    for (int v = 60; v >= 20; v -= 4) { // the control passes the fader's value
        e.value = v;
        map.route(e, current, out);
        for (const auto& a : out)
            registry.apply(a.target, a.value);
    }
    EXPECT_TRUE(overlay->ghostPositions().empty());
    timerTick();
    EXPECT_TRUE(overlay->ghosts.empty());
    EXPECT_FALSE(overlay->isVisible());
}

} // namespace
