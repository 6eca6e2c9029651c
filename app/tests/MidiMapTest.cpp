// The MIDI bindings turn controller messages into target values the way a controller should
// feel: ranges and inversion, pickup and jump takeover, the three relative-encoder dialects,
// toggle and momentary pads, and learns that leave exactly one binding; the note masks tell
// the input thread which pads are bound; and "midi-map.json" keeps bindings and options
// across a restart, reads damaged or odd values as their defaults and clamps, and keeps an
// unreadable file aside instead of losing it at the next save.
#include "app/MidiMap.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using jorv::ui::MidiMap;
using CtrlType = MidiMap::CtrlType;
using Encoding = MidiMap::Encoding;

// Device is the last argument, so naming an input means giving the channel too. It is an index
// into the map's `devices` list, not a name, and the closing false is the note-off flag, which
// only notes use.
MidiMap::Event cc(int number, int value, int channel = 1, int device = 0)
{
    return {device, channel, CtrlType::Cc, number, value, false};
}

// The channel is fixed at 1. A release can be written two ways: `off` true for a real note-off, or
// velocity 0 with `off` false, which MIDI also treats as a release.
MidiMap::Event note(int number, int velocity, bool off = false, int device = 0)
{
    return {device, 1, CtrlType::Note, number, velocity, off};
}

// A map with one binding of `ctrl` to "t", and the target's values kept in `values`.
struct Bindings {
    MidiMap map;
    std::map<std::string, float> values {{"t", 0.0f}};
    // Handed to every route call. A message that moves nothing must leave it empty, or `send`
    // would apply the outputs of the message before it again.
    std::vector<MidiMap::Applied> out;

    // Fills the list directly instead of calling `bind`, so the other fields keep their defaults
    // and the binding still has to pass pickup. The returned reference points into the vector and
    // holds only until the list changes.
    MidiMap::Binding& bindOne(MidiMap::Ctrl ctrl)
    {
        map.bindings.clear();
        MidiMap::Binding b;
        b.ctrl = std::move(ctrl);
        b.target = "t";
        map.bindings.push_back(b);
        return map.bindings.back();
    }
    // Routes and applies every output to `values`; the outputs' values, in order.
    std::vector<float> send(const MidiMap::Event& e)
    {
        // The lambda is how the map learns where a target stands now, which pickup, toggles and
        // relative steps all need. An id not seen before reads as 0, because operator[] creates
        // it.
        map.route(
            e, [this](const std::string& id) { return values[id]; }, out);
        std::vector<float> got;
        for (const auto& a : out) {
            // Written back so that the next message starts from the moved value; a second toggle
            // press only turns the target off because the first one was stored here.
            values[a.target] = a.value;
            got.push_back(a.value);
        }
        return got;
    }
};

TEST(MidiMapRouting, AbsoluteControlsScaleIntoTheirRange)
{
    struct Case {
        const char* what;
        CtrlType type;
        float min, max;
        bool invert;
        int value;
        float expected;
    };
    // The position is scaled to 0..1, inverted if asked, then placed between min and max. CC 127
    // gives 0.2 + 1 × 0.6 = 0.8, inverted 0.2 + 0 × 0.6 = 0.2, and with the ends swapped 0.8 + 1 ×
    // (0.2 - 0.8) = 0.2. Bend has 14 bits, so its centre is 8192 / 16383, a little above one half.
    const Case cases[] = {
        {"top of a narrowed range", CtrlType::Cc, 0.2f, 0.8f, false, 127, 0.8f},
        {"inverted top", CtrlType::Cc, 0.2f, 0.8f, true, 127, 0.2f},
        {"a reversed range runs backwards", CtrlType::Cc, 0.8f, 0.2f, false, 127, 0.2f},
        {"bottom", CtrlType::Cc, 0.2f, 0.8f, false, 0, 0.2f},
        {"bend at the top", CtrlType::Bend, 0.0f, 1.0f, false, 16383, 1.0f},
        {"bend centred", CtrlType::Bend, 0.0f, 1.0f, false, 8192, 8192.0f / 16383.0f},
        {"pressure", CtrlType::Pressure, 0.0f, 1.0f, false, 127, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bindings r;
        auto& b = r.bindOne({"", 0, c.type, c.type == CtrlType::Cc ? 7 : 0});
        b.min = c.min;
        b.max = c.max;
        b.invert = c.invert;
        // Skips pickup: the target stands at 0, so a control arriving at the top of its range
        // would otherwise be held back and give no output.
        b.engaged = true;
        MidiMap::Event e = cc(7, c.value);
        e.type = c.type;
        e.number = c.type == CtrlType::Cc ? 7 : 0;
        const auto got = r.send(e);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0], c.expected, 1e-6f);
    }
}

// anyStandingApart is false only where no target has a hardware position, in every state a
// binding can be in, and with a second binding of a target standing apart behind a first.
TEST(MidiMapRouting, AnyStandingApartIsTrueWheneverATargetHasAHardwarePosition)
{
    MidiMap empty;
    EXPECT_FALSE(empty.anyStandingApart());
    // The four low bits of the counter each drive one flag, so the 16 rounds cover every
    // combination. With a single binding the quick check and the exact lookup must agree in all of
    // them.
    for (int bits = 0; bits < 16; ++bits) {
        SCOPED_TRACE(bits);
        MidiMap map;
        map.bind({"", 0, CtrlType::Cc, 7}, "t");
        MidiMap::Binding& b = map.bindings[0];
        b.hardwareSeen = (bits & 1) != 0;
        b.engaged = (bits & 2) != 0;
        b.isButton = (bits & 4) != 0;
        b.encoding = (bits & 8) != 0 ? Encoding::TwosComp : Encoding::Absolute;
        float ghost = 0.0f;
        EXPECT_EQ(map.anyStandingApart(), map.hardwarePosition("t", ghost));
    }
    MidiMap second;
    // Two bindings share a target and only the second has been seen. The lookup is expected to
    // answer for the first and find nothing, while the quick check looks past it and says yes.
    second.bindings.resize(2);
    second.bindings[0].target = second.bindings[1].target = "t";
    second.bindings[1].hardwareSeen = true;
    float ghost = 0.0f;
    EXPECT_FALSE(second.hardwarePosition("t", ghost));
    EXPECT_TRUE(second.anyStandingApart()); // a gate: it may say yes where no ghost shows
}

TEST(MidiMapRouting, PickupWaitsForTheControlAndJumpTakesOverAtOnce)
{
    Bindings r;
    r.bindOne({"", 0, CtrlType::Cc, 7});
    r.values["t"] = 0.5f;
    // The distance is 0.5 - 0.299 = 0.201, far outside the pickup window of 1.5/127, about 0.012.
    // The value is withheld, but the position is remembered and can be shown as the ghost.
    EXPECT_TRUE(r.send(cc(7, 38)).empty()); // 0.299: still far from 0.5
    EXPECT_FALSE(r.map.bindings[0].engaged);
    float ghost = 0.0f;
    ASSERT_TRUE(r.map.hardwarePosition("t", ghost));
    EXPECT_NEAR(ghost, 38.0f / 127.0f, 1e-6f);
    const auto caught = r.send(cc(7, 63)); // 0.496, within 1.5/127
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_NEAR(caught[0], 63.0f / 127.0f, 1e-6f);
    EXPECT_TRUE(r.map.bindings[0].engaged);
    EXPECT_FALSE(r.map.hardwarePosition("t", ghost));
    // Being engaged lasts: 10/127 is about 0.079, far from the 0.496 the target now holds, and
    // still passes.
    EXPECT_EQ(r.send(cc(7, 10)).size(), 1u); // from now on every value passes

    Bindings j;
    j.map.takeover = MidiMap::Takeover::Jump;
    j.bindOne({"", 0, CtrlType::Cc, 7});
    j.values["t"] = 0.5f;
    const auto jumped = j.send(cc(7, 0));
    ASSERT_EQ(jumped.size(), 1u);
    EXPECT_EQ(jumped[0], 0.0f);

    // Raw 0 inverts to 1.0, exactly where the target stands, so it is caught at once. Comparing
    // the raw 0 with 1.0 would have held it back.
    Bindings inverted; // pickup compares the inverted position with where the target stands
    auto& b = inverted.bindOne({"", 0, CtrlType::Cc, 7});
    b.invert = true;
    inverted.values["t"] = 1.0f;
    EXPECT_EQ(inverted.send(cc(7, 0)), std::vector<float> {1.0f});
}

TEST(MidiMapRouting, RelativeEncodersStepFromTheCurrentValue)
{
    constexpr float s = MidiMap::kDefaultStep;
    struct Case {
        Encoding encoding;
        int value;
        float start;
        float expected;
    };
    // BinOffset counts from 64: 65 is +1 and 63 is -1. SignedBit uses 64 as the sign, so 65 is -1
    // and 64 alone is no movement. TwosComp wraps at 128, so 127 is -1 and 64 is -64. The result
    // is held within 0..1.
    const Case cases[] = {
        {Encoding::BinOffset, 65, 0.5f, 0.5f + s}, {Encoding::BinOffset, 63, 0.5f, 0.5f - s},
        {Encoding::BinOffset, 64, 0.5f, 0.5f}, {Encoding::SignedBit, 1, 0.5f, 0.5f + s},
        {Encoding::SignedBit, 65, 0.5f, 0.5f - s}, {Encoding::SignedBit, 64, 0.5f, 0.5f},
        {Encoding::TwosComp, 1, 0.5f, 0.5f + s}, {Encoding::TwosComp, 127, 0.5f, 0.5f - s},
        {Encoding::TwosComp, 64, 0.5f, 0.0f}, // 64 steps down, held at the bottom
        {Encoding::BinOffset, 70, 1.0f, 1.0f}, // at the top it stays there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.encoding) << " " << c.value);
        Bindings r;
        auto& b = r.bindOne({"", 0, CtrlType::Cc, 20});
        b.encoding = c.encoding;
        b.engaged = false; // relative controls never wait for pickup
        r.values["t"] = c.start;
        const auto got = r.send(cc(20, c.value));
        // One output is expected in each case, even when the encoder reports no movement or the
        // value is already held at an end.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0], c.expected, 1e-6f);
        EXPECT_EQ(r.map.bindings[0].edgeCount + r.map.bindings[0].midCount, 0); // only absolute values count
    }
}

TEST(MidiMapRouting, AbsoluteValuesAreCountedForTheEncoderGuess)
{
    Bindings r;
    r.bindOne({"", 0, CtrlType::Cc, 20}).engaged = true;
    // 1 and 127 both count as edge values, and 1200 messages go past the cap, so the counter has
    // to stop there instead of growing on.
    for (int i = 0; i < 1200; ++i)
        r.send(cc(20, i % 2 == 0 ? 1 : 127));
    EXPECT_EQ(r.map.bindings[0].edgeCount, MidiMap::kCountCap);
    EXPECT_EQ(r.map.bindings[0].midCount, 0);
    // Probes both sides of each limit: 4 and 124 are still edge values, as are 63 and 65 next to
    // the centre. The edge counter is already full, so only the middle counter can show the split.
    for (int v : {4, 5, 62, 63, 65, 66, 123, 124})
        r.send(cc(20, v));
    EXPECT_EQ(r.map.bindings[0].midCount, 4); // 5, 62, 66 and 123
}

TEST(MidiMapRouting, PadsToggleOrHoldAndButtonsNeverWaitForPickup)
{
    Bindings toggle;
    toggle.bindOne({"", 0, CtrlType::Note, 36});
    // The binding was never engaged and the target is at 0, yet the first press acts. Toggling
    // goes by the target's value, not by velocity: 0 becomes 1, and the next press turns 1 back to
    // 0.
    EXPECT_EQ(toggle.send(note(36, 100)), std::vector<float> {1.0f});
    EXPECT_TRUE(toggle.send(note(36, 0, true)).empty()); // releases do nothing
    EXPECT_EQ(toggle.send(note(36, 100)), std::vector<float> {0.0f});

    Bindings hold;
    auto& h = hold.bindOne({"", 0, CtrlType::Note, 36});
    h.press = MidiMap::PressMode::Momentary;
    h.min = 0.1f;
    h.max = 0.9f;
    EXPECT_EQ(hold.send(note(36, 100)), std::vector<float> {0.9f});
    EXPECT_EQ(hold.send(note(36, 0)), std::vector<float> {0.1f}); // note-on with velocity 0
    // Inverting swaps the two ends, so a press now sends min.
    hold.map.bindings[0].invert = true;
    EXPECT_EQ(hold.send(note(36, 100)), std::vector<float> {0.1f});

    Bindings button; // a controller on a press target: 64 and up fire, through the registry's 0.5 rule
    // The test answers yes for any id, which makes "t" a press target. Clearing `engaged` below
    // then shows that no pickup is needed: 64/127 is about 0.504 while the target stands at 0. One
    // step lower, 63/127 is about 0.496, is still sent but falls below the 0.5 threshold.
    button.map.setButtonTest([](const std::string&) { return true; });
    button.map.bind({"", 1, CtrlType::Cc, 64}, "t");
    button.map.bindings[0].engaged = false;
    button.values["t"] = 0.0f;
    const auto fired = button.send(cc(64, 64));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_GE(fired[0], 0.5f);
    EXPECT_LT(button.send(cc(64, 63)).at(0), 0.5f);
}

TEST(MidiMapRouting, ChannelAndDeviceDecideWhichBindingsMatch)
{
    MidiMap map;
    // Events carry an index and bindings a name, and this list joins them: 0 is "Pads", 1 is
    // "Keys".
    map.devices = {"Pads", "Keys"};
    struct Case {
        MidiMap::Ctrl ctrl;
        MidiMap::Event event;
        bool matches;
    };
    // An empty name and channel 0 are wildcards, so even input 3, which has no name here, matches
    // the first case. A named binding needs an input whose listed name is equal: index -1 has
    // none, and "Gone" is not in the list.
    const Case cases[] = {
        {{"", 0, CtrlType::Cc, 7}, cc(7, 1, 5, 3), true}, // any device, any channel
        {{"", 2, CtrlType::Cc, 7}, cc(7, 1, 1), false},
        {{"", 0, CtrlType::Cc, 8}, cc(7, 1), false},
        {{"Keys", 0, CtrlType::Cc, 7}, cc(7, 1, 1, 1), true},
        {{"Keys", 0, CtrlType::Cc, 7}, cc(7, 1, 1, 0), false},
        {{"Keys", 0, CtrlType::Cc, 7}, cc(7, 1, 1, -1), false},
        {{"Gone", 0, CtrlType::Cc, 7}, cc(7, 1, 1, 0), false},
        {{"", 0, CtrlType::Bend, 0}, {0, 1, CtrlType::Bend, 0, 9000, false}, true},
        {{"", 0, CtrlType::Note, 7}, cc(7, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MidiMap::label(c.ctrl));
        MidiMap::Binding b;
        b.ctrl = c.ctrl;
        EXPECT_EQ(map.matches(b, c.event), c.matches);
    }
}

TEST(MidiMapLearn, TheNextMessageBindsTheArmedTargetAndMovesNothing)
{
    Bindings r;
    r.map.devices = {"Pads"};
    r.map.bind({"", 0, CtrlType::Cc, 1}, "m.volume");
    r.map.bind({"", 0, CtrlType::Cc, 2}, "other");
    r.map.arm("m.volume");
    EXPECT_TRUE(r.map.learnArmed.get());

    // No value getter is passed, since an armed map takes the message without reading any target.
    // The result is true even for the ignored note-off, so it counts as used up and does not go on
    // to play.
    EXPECT_TRUE(r.map.route(note(40, 0, true), {}, r.out)); // a note-off leaves the learn armed
    EXPECT_TRUE(r.map.learning);
    EXPECT_EQ(r.map.bindings.size(), 2u);

    EXPECT_TRUE(r.map.route(cc(7, 99, 1, 0), {}, r.out));
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.map.learning);
    EXPECT_FALSE(r.map.learnArmed.get());
    EXPECT_TRUE(r.map.learnTarget.empty());
    // Still two: the learn removed the old CC 1 binding of "m.volume" and added the new one at the
    // end, which moves "other" to the front.
    ASSERT_EQ(r.map.bindings.size(), 2u);
    const auto& b = r.map.bindings.back();
    EXPECT_EQ(b.ctrl, (MidiMap::Ctrl {"Pads", 1, CtrlType::Cc, 7}));
    EXPECT_EQ(b.target, "m.volume");
    EXPECT_EQ(b.min, 0.0f);
    EXPECT_EQ(b.max, 1.0f);
    // Engaged from the start, so the control just moved by hand drives its target without a
    // pickup.
    EXPECT_TRUE(b.engaged);
    EXPECT_EQ(r.map.bindings.front().target, "other");

    // With no inputs listed the learned binding answers every input; bend keeps no number.
    MidiMap any;
    any.arm("x");
    any.route({4, 3, CtrlType::Bend, 0, 5000, false}, {}, r.out);
    ASSERT_EQ(any.bindings.size(), 1u);
    EXPECT_EQ(any.bindings[0].ctrl, (MidiMap::Ctrl {"", 3, CtrlType::Bend, 0}));
}

TEST(MidiMapLearn, EditsKeepOrderAndIgnoreIndicesOutsideTheList)
{
    MidiMap map;
    map.bind({"", 0, CtrlType::Cc, 1}, "a");
    map.bind({"", 0, CtrlType::Cc, 2}, "b");
    map.bind({"", 0, CtrlType::Cc, 3}, "c");
    // With three bindings the valid indices are 0 to 2, so -1 and 3 are the nearest misses on
    // either side and must do nothing.
    map.erase(-1);
    map.erase(3);
    EXPECT_EQ(map.bindings.size(), 3u);
    map.erase(1);
    ASSERT_EQ(map.bindings.size(), 2u);
    EXPECT_EQ(map.bindings[1].target, "c");
    EXPECT_EQ(map.labelForTarget("c"), "CC 3");
    EXPECT_EQ(map.labelForTarget("b"), "");
    map.clearTarget("a");
    EXPECT_EQ(map.bindings.size(), 1u);
}

TEST(MidiMapLabels, AddressesReadAsTheyAreShown)
{
    // Octaves start at -2: 60 / 12 - 2 = 3 gives C3, and 127 is 10 × 12 + 7, so G8. Channel 0
    // means any and adds no suffix; bend and pressure show no number.
    const std::pair<MidiMap::Ctrl, const char*> cases[] = {
        {{"", 0, CtrlType::Cc, 74}, "CC 74"},
        {{"", 2, CtrlType::Cc, 74}, "CC 74 ch2"},
        {{"", 0, CtrlType::Note, 60}, "C3"},
        {{"", 0, CtrlType::Note, 61}, "C#3"},
        {{"", 0, CtrlType::Note, 0}, "C-2"},
        {{"", 0, CtrlType::Note, 127}, "G8"},
        {{"", 1, CtrlType::Bend, 0}, "BEND ch1"},
        {{"", 0, CtrlType::Pressure, 0}, "PRESS"},
    };
    for (const auto& [ctrl, text] : cases)
        EXPECT_EQ(MidiMap::label(ctrl), text);
}

TEST(MidiMapMasks, BoundNotesAreMarkedPerInput)
{
    MidiMap map;
    map.devices = {"A", "B", "C"};
    // An empty device name marks the note on every input slot, including those past the three
    // listed. "C" marks slot 2 only, "Gone" marks none, and a controller number never counts as a
    // note.
    map.bind({"", 0, CtrlType::Note, 36}, "any");
    map.bind({"C", 0, CtrlType::Note, 100}, "third");
    map.bind({"Gone", 0, CtrlType::Note, 50}, "missing");
    map.bind({"", 0, CtrlType::Cc, 37}, "controller");
    for (int d = 0; d < MidiMap::kDevices; ++d) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(map.noteBound(d, 36));
        EXPECT_EQ(map.noteBound(d, 100), d == 2);
        EXPECT_FALSE(map.noteBound(d, 50));
        EXPECT_FALSE(map.noteBound(d, 37));
    }
    // Note 36 is bound on every input, so false here comes from the index being out of range; 128
    // is likewise one past the last MIDI note.
    EXPECT_FALSE(map.noteBound(8, 36));
    EXPECT_FALSE(map.noteBound(0, 128));
    map.clearTarget("any");
    // Removing a binding must publish the masks again, or the input thread would go on treating
    // the note as bound.
    EXPECT_FALSE(map.noteBound(0, 36));
}

// ---- "midi-map.json" ----

TEST(MidiMapFile, SavedBindingsAndOptionsComeBack)
{
    jorv::test::ScopedHome home;
    MidiMap map;
    map.takeover = MidiMap::Takeover::Jump;
    map.padRows = 3;
    map.padCols = 8;
    map.bind({"Pads \xc3\xa9", 5, CtrlType::Note, 61}, "g.pad.0.1");
    map.bind({"", 0, CtrlType::Cc, 7}, "m.volume");
    map.bindings[1].min = 0.2f;
    map.bindings[1].max = 0.7f;
    map.bindings[1].invert = true;
    map.bindings[1].encoding = Encoding::TwosComp;
    map.bindings[1].step = 0.01f;
    map.bindings[0].press = MidiMap::PressMode::Momentary;
    ASSERT_FALSE(MidiMap::file().getParentDirectory().exists()); // created by the save
    map.save();
    ASSERT_TRUE(MidiMap::file().existsAsFile());

    MidiMap back;
    // Set before loading so that the loaded bindings can be classed as buttons. rfind with
    // position 0 is a prefix test.
    back.setButtonTest([](const std::string& id) { return id.rfind("g.pad.", 0) == 0; });
    back.load();
    EXPECT_EQ(back.takeover, MidiMap::Takeover::Jump);
    EXPECT_EQ(back.padRows, 3);
    EXPECT_EQ(back.padCols, 8);
    ASSERT_EQ(back.bindings.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& a = map.bindings[i];
        const auto& b = back.bindings[i];
        EXPECT_EQ(a.ctrl, b.ctrl);
        EXPECT_EQ(a.target, b.target);
        // Exact comparison on purpose: the text must hold enough digits for 0.2f and 0.7f to come
        // back bit for bit.
        EXPECT_EQ(a.min, b.min); // the same 32-bit values
        EXPECT_EQ(a.max, b.max);
        EXPECT_EQ(a.invert, b.invert);
        EXPECT_EQ(a.encoding, b.encoding);
        EXPECT_EQ(a.press, b.press);
        EXPECT_EQ(a.step, b.step);
        EXPECT_TRUE(b.engaged); // jump takeover
    }
    EXPECT_TRUE(back.bindings[0].isButton);
    EXPECT_FALSE(back.bindings[1].isButton);
    // The binding itself survives, but its name has no index while `devices` is empty, so no mask
    // bit is set.
    EXPECT_FALSE(back.noteBound(0, 61)); // "Pads \xc3\xa9" is not open
    EXPECT_EQ(back.toText(), map.toText());

    MidiMap empty;
    EXPECT_TRUE(empty.readText(empty.toText()));
    EXPECT_NE(empty.toText().find("\"bindings\": []"), std::string::npos);
}

TEST(MidiMapFile, OddValuesReadAsTheirDefaultsAndClamps)
{
    MidiMap map;
    // Words must match exactly, so "JUMP" and "Note" fall back to pickup and CC. Numbers out of
    // range go to the nearest limit: channel 20 to 16, number 300 to 127. Entries that are not
    // objects or have no target are skipped, leaving three of six. A quoted "3" still reads as a
    // channel and 1 as true.
    ASSERT_TRUE(map.readText(R"({"takeover": "JUMP", "padRows": 12, "padCols": -3, "bindings": [
        {"target": "a", "channel": 20, "number": 300, "min": -0.5, "max": 2, "type": "Note",
         "encoding": "relative", "press": "step", "step": 0},
        {"device": "x"},
        {"target": ""},
        7,
        {"target": "b", "step": 0.75, "type": "bend", "channel": "3", "invert": 1},
        {"target": "c", "type": "note", "press": "momentary", "encoding": "bin-offset"}]})"));
    EXPECT_EQ(map.takeover, MidiMap::Takeover::Pickup);
    EXPECT_EQ(map.padRows, 8);
    EXPECT_EQ(map.padCols, 1);
    ASSERT_EQ(map.bindings.size(), 3u);
    const auto& a = map.bindings[0];
    EXPECT_EQ(a.ctrl, (MidiMap::Ctrl {"", 16, CtrlType::Cc, 127}));
    EXPECT_EQ(a.min, 0.0f);
    EXPECT_EQ(a.max, 1.0f);
    EXPECT_EQ(a.encoding, Encoding::Absolute);
    EXPECT_EQ(a.press, MidiMap::PressMode::Toggle);
    // A step of 0 is present, so it is raised to the minimum; the default is used only when the
    // key is absent, as checked at the end.
    EXPECT_EQ(a.step, MidiMap::kMinStep);
    EXPECT_FALSE(a.engaged); // pickup
    const auto& b = map.bindings[1];
    EXPECT_EQ(b.ctrl.type, CtrlType::Bend);
    EXPECT_EQ(b.ctrl.channel, 3);
    EXPECT_TRUE(b.invert);
    EXPECT_EQ(b.step, MidiMap::kMaxStep);
    EXPECT_EQ(map.bindings[2].press, MidiMap::PressMode::Momentary);
    EXPECT_EQ(map.bindings[2].encoding, Encoding::BinOffset);
    // The third binding names no device and no number, so it is note 0 on any input.
    EXPECT_TRUE(map.noteBound(4, 0)); // republished after reading

    MidiMap defaults;
    ASSERT_TRUE(defaults.readText(R"({"bindings": [{"target": "z"}]})"));
    EXPECT_EQ(defaults.bindings.at(0).step, MidiMap::kDefaultStep);
    EXPECT_EQ(defaults.padRows, 4);
}

TEST(MidiMapFile, UnreadableFilesChangeNothingAndAreKeptAside)
{
    jorv::test::ScopedHome home;
    const juce::File f = MidiMap::file();
    ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
    // A root that is not an object, a text cut short, a bare number and bytes that are not valid
    // UTF-8. None contains a zero byte, so strlen gives the full length.
    for (const char* text : {"[1, 2]", "{\"takeover\": ", "7", "\xff\xfe{"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(f.replaceWithData(text, std::strlen(text)));
        MidiMap map;
        map.bind({"", 0, CtrlType::Cc, 7}, "kept");
        map.load();
        ASSERT_EQ(map.bindings.size(), 1u);
        EXPECT_EQ(map.bindings[0].target, "kept");
        const juce::File aside = f.getSiblingFile("midi-map.json.unreadable");
        ASSERT_TRUE(aside.existsAsFile());
        juce::MemoryBlock kept;
        ASSERT_TRUE(aside.loadFileAsData(kept));
        // From the second round on, a file from the round before is already set aside, so this
        // also checks that the newest unreadable text replaces it.
        EXPECT_EQ(kept, juce::MemoryBlock(text, std::strlen(text))); // the next save cannot lose it
        map.save();
        EXPECT_TRUE(aside.existsAsFile());
    }
    MidiMap none; // a missing file or a folder changes nothing and keeps nothing
    none.bind({"", 0, CtrlType::Cc, 1}, "x");
    none.loadFrom(f.getSiblingFile("absent.json"));
    none.loadFrom(f.getParentDirectory());
    EXPECT_EQ(none.bindings.size(), 1u);
}

} // namespace
