/*
 * Exercises the matrix that routes device inputs to 24 player rows and 32 extra rows. A row names
 * its own source or follows the shared default; a new device or `reroute` resolves these to packed
 * channel numbers, and the block call then fills the engine's targets with buffer pointers and
 * gains. Switching on, off or to another source passes through silent blocks, so tests that want a
 * row at full gain run two blocks first. Live switches belong to a device and are dropped or
 * restored once its name and input count are known. The rest covers meters and the saved file.
 */
#include "app/InputMatrix.h"
#include "app/tests/TestHome.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using jorv::Engine;
using jorv::ui::InputMatrix;
using Source = InputMatrix::Source;

// A matrix on a named device with `inputs` channels of 64-frame buffers.
class InputMatrixTest : public ::testing::Test {
protected:
    static constexpr int kFrames = 64;
    jorv::test::ScopedHome home;
    InputMatrix m;
    // Channel c holds the constant 0.1 x (c + 1), so a meter value tells which channel it came
    // from: 0.2 is channel 1.
    std::array<std::array<float, kFrames>, 8> buffers {};
    std::array<const float*, 8> inputs {};
    // Row r below 24 lands in players[r], a row from 24 on in extras[r - 24]; row 40 is thus
    // extras[16].
    std::array<Engine::LiveInput, 24> players {};
    std::array<Engine::LiveInput, 32> extras {};
    int changes = 0;

    void SetUp() override
    {
        for (int c = 0; c < 8; ++c) {
            buffers[c].fill(0.1f * static_cast<float>(c + 1));
            inputs[c] = buffers[c].data();
        }
        m.onChange = [this] { ++changes; };
    }

    void openDevice(int n, const std::string& name = "Card")
    {
        m.setDeviceInputCount(n);
        m.setDeviceName(name);
    }

    // Returns whether some row is routed in this block, silent blocks included.
    bool block(int n = 4) { return m.resolve(inputs.data(), n, kFrames, players.data(), extras.data()); }
};

TEST_F(InputMatrixTest, SourcesResolveOnlyWhenTheyFitTheDevice)
{
    struct Case {
        int inputs;
        Source source;
        int packed;
    };
    // The packed number is twice the first channel, plus 1 for a pair: 3 mono is 6, the pair from
    // 2 is 5; -1 means no source.
    const Case cases[] = {
        {0, {0, false}, -1},
        {4, {3, true}, -1}, // a pair past the last input never falls back to mono
        {4, {3, false}, 6},
        {4, {2, true}, 5},
        {64, {63, false}, 126},
        {64, {64, false}, -1},
        {64, {-1, false}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inputs << " inputs, first " << c.source.first);
        InputMatrix fresh;
        fresh.loaded = true; // keep the default source as set
        fresh.setDeviceInputCount(c.inputs);
        fresh.setDefaultSource(c.source);
        EXPECT_EQ(fresh.resolved[0].get(), c.packed);
        // Unpacks that number into the expected channel bits: 5 is odd, so two bits shifted by 5 /
        // 2 = 2 give 0b1100; 126 sets bit 63 alone.
        const std::uint64_t bits = c.packed < 0 ? 0 : ((c.packed & 1) ? 3ull : 1ull) << (c.packed / 2);
        EXPECT_EQ(fresh.usedChannels.get(), bits);
    }
}

TEST_F(InputMatrixTest, ExtraRowsResolveOnlyAsChannelsPlayerRowsAlways)
{
    openDevice(4);
    m.links[30] = {false, {2, true}};
    m.links[5] = {false, {1, false}};
    // The links were written directly, so the resolved numbers stay as they were until this call.
    m.reroute();
    EXPECT_EQ(m.resolved[30].get(), -1);
    EXPECT_EQ(m.resolved[5].get(), 2);
    const int before = changes;
    m.setChannel(30, true);
    EXPECT_EQ(m.resolved[30].get(), 5);
    m.setChannel(5, true);
    EXPECT_EQ(m.resolved[5].get(), 2);
    EXPECT_EQ(changes, before + 2);
    // Setting the present value or naming a row past 55 changes nothing and sends no notification.
    m.setChannel(5, true); // unchanged
    m.setChannel(99, true);
    EXPECT_EQ(changes, before + 2);
    EXPECT_EQ(m.usedChannels.get(), 0b1111u); // default {0, stereo}, row 5 on 1, row 30 on 2-3
}

TEST_F(InputMatrixTest, FirstDeviceCountPicksTheDefaultSourceUnlessAFileWasAdopted)
{
    InputMatrix stereo;
    stereo.setDeviceInputCount(2);
    EXPECT_EQ(stereo.defaultSource, (Source {0, true}));
    InputMatrix mono;
    mono.setDeviceInputCount(1);
    EXPECT_EQ(mono.defaultSource, (Source {0, false}));
    InputMatrix adopted;
    adopted.adopt(InputMatrix::Persisted {});
    adopted.setDeviceInputCount(2);
    EXPECT_EQ(adopted.defaultSource, (Source {-1, false}));
}

TEST_F(InputMatrixTest, DeviceCountIsClampedAndOnlyAChangeClearsGluedRows)
{
    m.setDeviceInputCount(100);
    EXPECT_EQ(m.deviceInputs, 64);
    m.glued[3].set(true);
    m.setDeviceInputCount(64);
    // Both calls come to 64, the count already in force, since 200 is clamped; the glued row
    // survives until 8 is a real change.
    m.setDeviceInputCount(200);
    EXPECT_TRUE(m.glued[3].get());
    m.setDeviceInputCount(8);
    EXPECT_FALSE(m.glued[3].get());
    m.setDeviceInputCount(-5);
    EXPECT_EQ(m.deviceInputs, 0);
}

TEST_F(InputMatrixTest, LiveRowComesInAfterOneSilentBlockAndLeavesAfter256Frames)
{
    openDevice(4);
    m.gainDb[2] = 6.0f;
    m.gain[2].set(2.0f);
    EXPECT_FALSE(block());
    m.live[2].set(true);

    // The first block already carries the pointers, but at gain 0; the row is at full gain from
    // the second block on.
    ASSERT_TRUE(block());
    EXPECT_EQ(players[2].left, inputs[0]);
    EXPECT_EQ(players[2].right, inputs[1]);
    EXPECT_EQ(players[2].gain, 0.0f);
    ASSERT_TRUE(block());
    EXPECT_EQ(players[2].gain, 2.0f);
    EXPECT_EQ(players[1].left, nullptr);

    m.live[2].set(false);
    // 256 frames are four blocks of 64. The pointers stay for them at gain 0, and the fifth block
    // returns the target to null and gain 1.
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        ASSERT_TRUE(block());
        EXPECT_EQ(players[2].left, inputs[0]);
        EXPECT_EQ(players[2].gain, 0.0f);
    }
    EXPECT_FALSE(block());
    EXPECT_EQ(players[2].left, nullptr);
    EXPECT_EQ(players[2].gain, 1.0f);
}

TEST_F(InputMatrixTest, SourceChangeFadesTheOldSourceBeforeMovingToTheNew)
{
    openDevice(4);
    m.live[0].set(true);
    block();
    block();
    m.links[0] = {false, {2, false}};
    m.reroute();
    for (int b = 0; b < 4; ++b) {
        block();
        EXPECT_EQ(players[0].left, inputs[0]);
        EXPECT_EQ(players[0].gain, 0.0f);
    }
    // The new source starts at its gain straight away, without another silent block, as the four
    // blocks above were silent already.
    block();
    EXPECT_EQ(players[0].left, inputs[2]);
    EXPECT_EQ(players[0].right, inputs[2]); // a mono source feeds both sides
    EXPECT_EQ(players[0].gain, 1.0f);
}

TEST_F(InputMatrixTest, ExtraChannelsAndGluedRowsPlay)
{
    openDevice(4);
    m.setChannel(40, true);
    m.live[40].set(true);
    // A glued row plays with its live switch off.
    m.glued[7].set(true);
    block();
    block();
    EXPECT_EQ(extras[16].left, inputs[0]);
    EXPECT_EQ(extras[16].gain, 1.0f);
    EXPECT_EQ(players[7].gain, 1.0f);
    // Without an extras array the extra rows idle and nothing is written there.
    EXPECT_TRUE(m.resolve(inputs.data(), 4, kFrames, players.data(), nullptr));
    // The call above still returns true because of row 7, while row 40 loses its switch state at
    // once.
    EXPECT_FALSE(m.switches[40].engaged);
}

// A call that routes nothing leaves its targets as it found them only when they are the ones
// the last call cleared: other arrays, or the extra rows' given again after a call without
// them, are cleared whatever they held.
TEST_F(InputMatrixTest, TargetsNotClearedByTheLastCallAreCleared)
{
    openDevice(4);
    EXPECT_FALSE(block());
    const Engine::LiveInput junk {inputs[0], inputs[1], 3.0f};
    const auto clear = [](const auto& targets) {
        for (const Engine::LiveInput& t : targets)
            if (t.left != nullptr || t.right != nullptr || t.gain != 1.0f)
                return false;
        return true;
    };
    std::array<Engine::LiveInput, 24> others;
    std::array<Engine::LiveInput, 32> otherExtras;
    others.fill(junk);
    otherExtras.fill(junk);
    EXPECT_FALSE(m.resolve(inputs.data(), 4, kFrames, others.data(), otherExtras.data()));
    EXPECT_TRUE(clear(others));
    EXPECT_TRUE(clear(otherExtras));

    otherExtras.fill(junk);
    // Without extras this call clears nothing there, so the next one must clear them although the
    // player targets are the same as before.
    EXPECT_FALSE(m.resolve(inputs.data(), 4, kFrames, others.data(), nullptr));
    EXPECT_FALSE(m.resolve(inputs.data(), 4, kFrames, others.data(), otherExtras.data()));
    EXPECT_TRUE(clear(otherExtras));

    // After a live row, the next call clears what it wrote.
    m.live[5].set(true);
    ASSERT_TRUE(block());
    m.live[5].set(false);
    // Runs out the fade, which takes four blocks; the limit of 8 keeps a row that never leaves
    // from looping for ever.
    for (int b = 0; b < 8 && block(); ++b) {
    }
    EXPECT_FALSE(block());
    EXPECT_TRUE(clear(players));
}

TEST_F(InputMatrixTest, MissingInputsIdleEverySwitchAndLetMetersFall)
{
    openDevice(4);
    m.live[0].set(true);
    block();
    const float meter = m.meter[0].get();
    EXPECT_FLOAT_EQ(meter, 0.2f);
    EXPECT_FALSE(m.resolve(nullptr, 4, kFrames, players.data(), extras.data()));
    EXPECT_FALSE(m.switches[0].engaged);
    // With no inputs the meter falls to 0.92 of its value in the call, 0.2 to 0.184, instead of
    // dropping to zero.
    EXPECT_FLOAT_EQ(m.meter[0].get(), meter * 0.92f);
    // A null channel buffer releases the row instead of being read.
    block();
    // No fade is possible without samples to play, so the row is released in the same call.
    inputs[0] = nullptr;
    EXPECT_FALSE(block());
    EXPECT_FALSE(m.switches[0].engaged);
}

TEST_F(InputMatrixTest, MetersAndOverloadFlags)
{
    openDevice(4);
    m.links[1] = {false, {2, true}};
    m.reroute();
    inputs[3] = inputs[2]; // a pair sharing one buffer
    buffers[2][10] = -0.5f;
    buffers[0][3] = 0.99f;
    m.gain[1].set(2.0f);
    block();
    EXPECT_FLOAT_EQ(m.meter[1].get(), 0.5f);
    // Clipping goes by the input itself, 0.5 here; too hot goes by the level after the gain, 0.5 x
    // 2 = 1. Row 0 at 0.99 sets both with a gain of 1. Neither row is live, so the meters run
    // without that switch.
    EXPECT_FALSE(m.clipping[1].get());
    EXPECT_TRUE(m.tooHot[1].get());
    EXPECT_TRUE(m.clipping[0].get());
    EXPECT_TRUE(m.tooHot[0].get());
    inputs[3] = buffers[3].data();
    buffers[3][0] = 0.7f;
    block();
    EXPECT_FLOAT_EQ(m.meter[1].get(), 0.7f);
}

TEST_F(InputMatrixTest, ResolveTouchesNoHeap)
{
    openDevice(8);
    for (int r = 0; r < InputMatrix::kRows; ++r) {
        m.setChannel(r, true);
        m.live[r].set(true);
    }
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int b = 0; b < 8; ++b)
            block(8);
    });
    EXPECT_TRUE(counts.clean());
}

TEST_F(InputMatrixTest, SavedLiveSwitchesReturnOnlyOnTheSameDeviceAndOnStereoRows)
{
    struct Case {
        std::string name;
        int inputs;
        bool back;
    };
    // The switches come back only if both name and count match the saved ones: 6 inputs or another
    // name keeps them off.
    for (const Case& c : {Case {"Card", 4, true}, Case {"Card", 6, false}, Case {"Other", 4, false}}) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.inputs));
        InputMatrix::Persisted p;
        p.defaultFirst = 0;
        p.defaultStereo = true;
        p.deviceName = "Card";
        p.deviceInputs = 4;
        p.rows[0].live = true; // stereo default
        p.rows[1] = {false, 2, false, 0.0f, true, false}; // mono: stays off
        InputMatrix fresh;
        int calls = 0;
        fresh.onChange = [&] { ++calls; };
        fresh.adopt(p);
        EXPECT_FALSE(fresh.live[0].get()); // waits for a device
        fresh.setDeviceInputCount(c.inputs);
        fresh.setDeviceName(c.name);
        EXPECT_EQ(fresh.live[0].get(), c.back);
        EXPECT_FALSE(fresh.live[1].get());
        EXPECT_EQ(fresh.reconciledName, c.name);
        EXPECT_EQ(fresh.persisted().deviceInputs, c.inputs);
    }
}

TEST_F(InputMatrixTest, AnotherDeviceTurnsEveryLiveSwitchOff)
{
    openDevice(4);
    m.live[3].set(true);
    const int before = changes;
    m.setDeviceName("Card"); // same: nothing
    EXPECT_TRUE(m.live[3].get());
    m.setDeviceName("USB");
    EXPECT_FALSE(m.live[3].get());
    EXPECT_GT(changes, before);
}

TEST_F(InputMatrixTest, SaveWritesEveryRowInOrderThroughATemporaryFile)
{
    openDevice(4);
    m.links[9] = {false, {1, false}};
    m.gainDb[9] = -3.5f;
    m.live[0].set(true);
    m.setChannel(50, true);
    ASSERT_TRUE(m.save());
    const juce::File f = InputMatrix::file();
    EXPECT_FALSE(f.getSiblingFile("inputs.json.tmp").exists());
    const juce::String text = f.loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    // Removing the CRLF pairs must leave no line feed, which proves that none stands alone.
    EXPECT_FALSE(text.replace("\r\n", "").contains("\n"));
    const juce::var parsed = juce::JSON::parse(text);
    const auto* links = parsed["links"].getArray();
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->size(), 56);
    for (int r = 0; r < 56; ++r)
        EXPECT_EQ(static_cast<int>((*links)[r]["player"]), r);
    EXPECT_EQ(parsed.getDynamicObject()->getProperties().getName(0).toString(), "defaultFirst");
    EXPECT_EQ(parsed["deviceName"].toString(), "Card");

    InputMatrix back;
    back.load();
    EXPECT_EQ(back.links[9].source, (Source {1, false}));
    EXPECT_FALSE(back.links[9].follows);
    EXPECT_FLOAT_EQ(back.gainDb[9], -3.5f);
    EXPECT_TRUE(back.channel[50]);
    // Loading only notes the switch; it stays pending until a device is known.
    EXPECT_TRUE(back.savedLive[0]);
    EXPECT_EQ(back.defaultSource, (Source {0, true}));
}

TEST_F(InputMatrixTest, LoadSkipsBadRowsClampsTrimsAndSurvivesHostileFiles)
{
    const juce::File f = InputMatrix::file();
    ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
    // Row 60 does not exist and the second element names no row, so both are skipped. Gains are
    // held to 24 dB either way, and 10^(24 / 20) = 15.8489 is the linear value.
    f.replaceWithText(R"({"defaultFirst": 2, "links": [
        {"player": 60, "first": 1}, {"first": 3}, {"player": 4, "gainDb": 30, "follows": false, "first": 1},
        {"player": 5, "gainDb": -99}, {"player": 6, "first": 1e300, "stereo": "1", "gainDb": "x"},
        {"player": 4, "gainDb": 30, "follows": false, "first": 2}, 7, null]})");
    m.load();
    EXPECT_TRUE(m.loaded);
    EXPECT_EQ(m.defaultSource.first, 2);
    EXPECT_FLOAT_EQ(m.gainDb[4], 24.0f);
    EXPECT_NEAR(m.gain[4].get(), 15.8489f, 1e-3f);
    EXPECT_EQ(m.links[4].source.first, 2); // a later element wins
    EXPECT_FLOAT_EQ(m.gainDb[5], -24.0f);
    // 1e300 is clamped to the integer's limit, which then fails to resolve like any channel past
    // the inputs.
    EXPECT_EQ(m.links[6].source.first, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(m.resolved[6].get(), -1);
    for (int r : {0, 1, 3})
        EXPECT_EQ(m.links[r].source.first, -1);

    const char* broken[] = {"", "[1,2]", "{\"links\": ", "\"text\"", "{\"links\": {\"player\": 1}}"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        InputMatrix fresh;
        f.replaceWithText(text);
        fresh.load();
        EXPECT_EQ(fresh.defaultSource.first, -1);
        for (int r = 0; r < InputMatrix::kRows; ++r)
            EXPECT_TRUE(fresh.links[r].follows);
    }
}

TEST_F(InputMatrixTest, AFailedWriteLeavesThePreviousFile)
{
    ASSERT_TRUE(m.save());
    const juce::String before = InputMatrix::file().loadFileAsString();
    const juce::File blocker = InputMatrix::file().getSiblingFile("inputs.json.tmp");
    ASSERT_TRUE(blocker.getChildFile("keep").create().wasOk()); // a folder that cannot be replaced
    m.defaultSource = {5, false};
    EXPECT_FALSE(m.save());
    EXPECT_EQ(InputMatrix::file().loadFileAsString(), before);
}

} // namespace

// A meter reads the block's largest magnitude exactly, wherever it lies, with NaN samples
// passed over and an infinity kept; a block of zeros of either sign reads +0.
TEST_F(InputMatrixTest, MetersReadTheLargestMagnitudePassingOverNaN)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Reads as zero if subnormals are flushed, which the exact comparison would show.
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> samples; // frame, value; the rest of the block is 0
        float peak;
    };
    const Case cases[] = {
        {"zeros", {}, 0.0f},
        {"negative zeros", {{0, -0.0f}, {63, -0.0f}}, 0.0f},
        {"a negative peak last", {{2, 0.25f}, {63, -0.75f}}, 0.75f},
        {"a peak first", {{0, 0.5f}, {40, -0.4999f}}, 0.5f},
        {"a NaN before and after the peak", {{1, kNaN}, {9, -0.3f}, {10, -kNaN}, {13, kNaN}, {61, kNaN}}, 0.3f},
        {"only NaN", {{5, kNaN}, {6, -kNaN}}, 0.0f},
        {"a negative infinity", {{7, 0.9f}, {8, -kInf}, {9, kNaN}}, kInf},
        {"the smallest subnormal", {{33, -kTiny}}, kTiny},
        {"above 1", {{17, 3.5f}, {18, -3.25f}}, 3.5f},
    };
    openDevice(4);
    // A mono source on channel 0, so channel 1's constant 0.2 cannot hide a smaller peak.
    m.links[0] = {false, {0, false}};
    m.reroute();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buffers[0].fill(0.0f);
        for (const auto& [frame, value] : c.samples)
            buffers[0][static_cast<std::size_t>(frame)] = value;
        // Clears the meter between cases, so a higher value left by the one before cannot pass
        // into this one.
        m.meter[0].set(0.0f);
        block();
        const float meter = m.meter[0].get();
        EXPECT_EQ(meter, c.peak);
        // EXPECT_EQ holds for -0 and +0 alike, so the sign is checked apart.
        EXPECT_FALSE(std::signbit(meter));
    }
    // Blocks of any length: the last frames count, the frames past the block do not.
    for (const int frames : {1, 2, 5, 61, 62, 63}) {
        SCOPED_TRACE(frames);
        buffers[0].fill(0.0f);
        buffers[0][static_cast<std::size_t>(frames - 1)] = -0.125f;
        // A louder sample just past the block: reading one frame too many would give 0.875. The
        // largest length is 63, so this index stays inside the 64 frames.
        buffers[0][static_cast<std::size_t>(frames)] = 0.875f;
        m.meter[0].set(0.0f);
        m.resolve(inputs.data(), 4, frames, players.data(), extras.data());
        EXPECT_EQ(m.meter[0].get(), 0.125f);
    }
}
