// Live-input channels on a real input matrix and engine: socket names and the input menu
// (a channel named only by its number adds nothing, an input the device lacks shows as NOT
// CONNECTED and picking it changes nothing), which item a row shows, the first free device
// input for a new channel (a stereo row takes two; all taken gives the first), adding up to
// 32 extra channels with their mix, gain, monitor and overload marks reset and refusing the
// 33rd, removing (never a player that still has something to play), routing a row to an
// item, the clip-then-hot warning over the mixer and why the add column is grey.
#include "app/InputMatrix.h"
#include "app/tests/TestHome.h"
#include "jorv/engine/Engine.h"
#include "services/mixer/LiveInputs.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

const juce::String kDot(juce::CharPointer_UTF8(" \xc2\xb7 "));

struct LiveInputsTest : ::testing::Test {
    jorv::test::ScopedHome home;
    jorv::Engine engine;
    InputMatrix matrix;
    int changes = 0;

    void SetUp() override
    {
        matrix.setDeviceInputCount(4);
        matrix.onChange = [this] { ++changes; };
    }
    void route(int row, int first, bool stereo, bool on = true)
    {
        matrix.links[static_cast<std::size_t>(row)].follows = false;
        matrix.links[static_cast<std::size_t>(row)].source = {first, stereo};
        matrix.channel[static_cast<std::size_t>(row)] = on;
        matrix.reroute();
    }
};

TEST_F(LiveInputsTest, SocketNamesAndTheInputList)
{
    EXPECT_EQ(inputname::socket({2, false}), "IN 3");
    EXPECT_EQ(inputname::socket({2, true}), "IN 3+4");
    EXPECT_EQ(inputname::socket({-1, false}), "");
    EXPECT_EQ(inputname::socketOfResolved(5), "IN 3+4");
    EXPECT_EQ(inputname::socketOfResolved(-1), "");
    EXPECT_EQ(inputname::list(4, {}).joinIntoString(","), "IN 1,IN 2,IN 3,IN 4,IN 1+2,IN 2+3,IN 3+4");
    const auto named = inputname::list(3, {"Mic", "2", "  "});
    EXPECT_EQ(named[0], "IN 1" + kDot + "Mic");
    EXPECT_EQ(named[1], "IN 2"); // named by its own number: nothing added
    EXPECT_EQ(named[2], "IN 3");
    EXPECT_TRUE(inputname::list(0, {}).isEmpty());
    EXPECT_EQ(inputname::list(1, {}).size(), 1); // no pair with one input
}

TEST_F(LiveInputsTest, MenuShowsTheRowsItem)
{
    int selected = -5;
    const auto items = liveinput::items(matrix, 26, {}, selected);
    EXPECT_EQ(items.joinIntoString(","),
        juce::String(juce::CharPointer_UTF8(
            "\xe2\x80\x94 default \xe2\x80\x94,\xe2\x80\x94 none \xe2\x80\x94,IN 1,IN 2,IN 3,IN 4,IN 1+2,IN 2+3,IN 3+4")));
    EXPECT_EQ(selected, 0); // follows the default
    struct Case {
        int first;
        bool stereo;
        int selected;
    };
    for (const auto& c : {Case {2, true, 8}, Case {-1, false, 1}, Case {1, false, 3}, Case {0, true, 6}}) {
        route(26, c.first, c.stereo);
        liveinput::items(matrix, 26, {}, selected);
        EXPECT_EQ(selected, c.selected) << c.first << (c.stereo ? "+" : "");
    }
    // An input the device lacks stays stored and is offered as not connected.
    route(26, 4, false);
    const auto missing = liveinput::items(matrix, 26, {}, selected);
    EXPECT_EQ(missing.size(), 10);
    EXPECT_EQ(missing[9], "IN 5" + kDot + "NOT CONNECTED");
    EXPECT_EQ(selected, 9);
    route(26, 3, true); // the pair 4+5 with four inputs
    EXPECT_EQ(liveinput::items(matrix, 26, {}, selected)[9], "IN 4+5" + kDot + "NOT CONNECTED");
    liveinput::items(matrix, 56, {}, selected);
    EXPECT_EQ(selected, 0);
}

TEST_F(LiveInputsTest, NewChannelsTakeTheFirstFreeInput)
{
    EXPECT_EQ(liveinput::firstUnusedInput(matrix), 0);
    route(3, 0, true); // a player row on the pair 1+2
    EXPECT_EQ(liveinput::firstUnusedInput(matrix), 2);
    route(3, 0, true, false); // off and not monitored: it uses nothing
    EXPECT_EQ(liveinput::firstUnusedInput(matrix), 0);
    matrix.live[3].set(true); // monitored counts
    EXPECT_EQ(liveinput::firstUnusedInput(matrix), 2);
    matrix.links[3].follows = true; // following the default counts for nothing
    EXPECT_EQ(liveinput::firstUnusedInput(matrix), 0);
    route(30, 0, false);
    route(31, 1, true);
    route(32, 3, false);
    EXPECT_EQ(liveinput::firstUnusedInput(matrix), 0); // all four taken: the first
}

TEST_F(LiveInputsTest, AddingResetsTheChannelAndStopsAtThirtyTwo)
{
    engine.extraStates[0]->volume.set(0.2f);
    matrix.gainDb[24] = 9.0f;
    matrix.live[24].set(true);
    matrix.clipping[24].set(true);
    route(2, 0, false); // input 1 taken
    changes = 0;
    int input = -1;
    EXPECT_EQ(liveinput::addChannel(matrix, engine, input), 24);
    EXPECT_EQ(input, 1);
    EXPECT_TRUE(matrix.channel[24]);
    EXPECT_FALSE(matrix.links[24].follows);
    EXPECT_EQ(matrix.links[24].source, (InputMatrix::Source {1, false}));
    EXPECT_EQ(matrix.resolved[24].get(), 2);
    EXPECT_EQ(matrix.gainDb[24], 0.0f);
    EXPECT_EQ(matrix.gain[24].get(), 1.0f);
    EXPECT_FALSE(matrix.live[24].get());
    EXPECT_FALSE(matrix.clipping[24].get());
    EXPECT_FLOAT_EQ(engine.extraStates[0]->volume.get(), 0.85f);
    EXPECT_GE(changes, 2); // the monitor switched off, the routing changed

    for (int k = 1; k < 32; ++k)
        EXPECT_EQ(liveinput::addChannel(matrix, engine, input), 24 + k);
    EXPECT_EQ(liveinput::addChannel(matrix, engine, input), -1);
    const auto full = liveinput::addState(matrix, engine);
    EXPECT_FALSE(full.available);
    EXPECT_EQ(full.hint, "32 extra channels is the most");

    // A channel the engine does not offer is skipped.
    InputMatrix other;
    other.setDeviceInputCount(2);
    engine.extras[0].available = false;
    EXPECT_EQ(extras::freeSlot(other, engine), 1);
    EXPECT_EQ(liveinput::addChannel(other, engine, input), 25);

    InputMatrix none;
    EXPECT_EQ(liveinput::addChannel(none, engine, input), -1);
    const auto grey = liveinput::addState(none, engine);
    EXPECT_FALSE(grey.available);
    EXPECT_EQ(grey.hint, juce::String(juce::CharPointer_UTF8("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO")));
    EXPECT_TRUE(liveinput::addState(other, engine).available);
}

TEST_F(LiveInputsTest, RemovingAChannel)
{
    int input = -1;
    ASSERT_EQ(liveinput::addChannel(matrix, engine, input), 24);
    engine.extraStates[0]->solo.set(true);
    matrix.live[24].set(true);
    matrix.tooHot[24].set(true);
    EXPECT_TRUE(liveinput::removeChannel(matrix, engine, 24, false));
    EXPECT_FALSE(matrix.channel[24]);
    EXPECT_FALSE(engine.extraStates[0]->solo.get());
    EXPECT_FALSE(matrix.live[24].get());
    EXPECT_FALSE(matrix.tooHot[24].get());
    EXPECT_FALSE(liveinput::removeChannel(matrix, engine, 24, false)); // already off
    EXPECT_FALSE(liveinput::removeChannel(matrix, engine, 56, false));

    // A player that still plays something keeps its input.
    route(3, 2, false);
    matrix.gainDb[3] = 6.0f;
    EXPECT_FALSE(liveinput::removeChannel(matrix, engine, 3, true));
    EXPECT_TRUE(matrix.channel[3]);
    EXPECT_TRUE(liveinput::removeChannel(matrix, engine, 3, false));
    EXPECT_FALSE(matrix.channel[3]);
    EXPECT_TRUE(matrix.links[3].follows);
    EXPECT_EQ(matrix.gainDb[3], 0.0f);
}

TEST_F(LiveInputsTest, PickingAnItemRoutesTheRow)
{
    route(27, 0, false);
    matrix.clipping[27].set(true);
    EXPECT_TRUE(liveinput::pick(matrix, 27, 7)); // IN 2+3: 2 + 4 inputs + pair index 1
    EXPECT_EQ(matrix.links[27].source, (InputMatrix::Source {1, true}));
    EXPECT_EQ(matrix.resolved[27].get(), 3);
    EXPECT_FALSE(matrix.clipping[27].get());
    EXPECT_TRUE(liveinput::pick(matrix, 27, 3)); // IN 2
    EXPECT_EQ(matrix.resolved[27].get(), 2);
    EXPECT_TRUE(liveinput::pick(matrix, 27, 1)); // none
    EXPECT_EQ(matrix.links[27].source.first, -1);
    EXPECT_EQ(matrix.resolved[27].get(), -1);
    EXPECT_TRUE(liveinput::pick(matrix, 27, 0)); // the default
    EXPECT_TRUE(matrix.links[27].follows);

    // The NOT CONNECTED item (past the last pair) and negative items change and save nothing.
    route(27, 4, false);
    const auto before = matrix.links[27].source;
    EXPECT_FALSE(liveinput::pick(matrix, 27, 9));
    EXPECT_FALSE(liveinput::pick(matrix, 27, -1));
    EXPECT_EQ(matrix.links[27].source, before);
    // Ids past the matrix are only saved.
    EXPECT_TRUE(liveinput::pick(matrix, 60, 3));
}

TEST_F(LiveInputsTest, WarningNamesTheFirstClippingThenTheFirstHotInput)
{
    route(24, 2, false);
    route(25, 0, true);
    route(26, 3, false);
    EXPECT_EQ(liveinput::warning(matrix, {24, 25, 26}), "");
    matrix.tooHot[24].set(true);
    matrix.clipping[26].set(true);
    EXPECT_EQ(liveinput::warning(matrix, {24, 25, 26}),
        juce::String(juce::CharPointer_UTF8("IN 4 is clipping at the interface \xe2\x80\x94 turn its gain down, or press PAD")));
    matrix.clipping[26].set(false);
    EXPECT_EQ(liveinput::warning(matrix, {25, 24, 26}), juce::String(juce::CharPointer_UTF8("IN 3 is too hot \xe2\x80\x94 turn GAIN down")));
    EXPECT_EQ(liveinput::warning(matrix, {25, 26}), ""); // only the shown channels count
}

} // namespace
} // namespace jorv::ui
