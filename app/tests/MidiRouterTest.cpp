/*
 * Drives a MIDI router against a real engine and transport, with fake devices in place of
 * hardware. Input tests call handleMessage() directly with a device slot and then read the
 * players' event rings, held-key bits or the queue of mapping events. Output tests let emitClock()
 * queue ticks and timerCallback() pass them on, then compare what the fake output recorded. Time
 * comes from a variable that the tests step by hand, so tempo and due times are exact. Reading a
 * ring empties it, so many tests drain events between steps to keep each check separate.
 */
#include "app/MidiRouter.h"
#include "tests/support/RealtimeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using namespace jorv;
using jorv::ui::MidiMap;
using jorv::ui::MidiMatrix;
using jorv::ui::MidiRouter;
using juce::MidiMessage;

// What the fake output was asked to send: the bytes, and the due time (-1: at once).
struct Sent {
    std::vector<int> bytes;
    double due = -1.0;
};

// Shared by reference between the fixture and the fakes, so it has to outlive them. Tests change
// it to decide which devices exist or fail, and read it to see what was opened and sent.
struct FakeWorld {
    juce::StringArray inputs;
    juce::StringArray outputs;
    std::set<juce::String> failing; // present but refuse to open
    std::vector<Sent> sent;
    int inputsOpen = 0;
};

class FakeOut final : public ui::MidiOut {
public:
    explicit FakeOut(FakeWorld& w)
        : world(w)
    {
    }
    void sendNow(const MidiMessage& m) override { world.sent.push_back({bytesOf(m), -1.0}); }
    // The third argument is dropped; the tests compare bytes and due times.
    void sendAt(const MidiMessage& m, double due, double) override { world.sent.push_back({bytesOf(m), due}); }
    // The two pointers select the vector's range constructor, so this copies every raw byte and
    // widens it to int for easy comparison.
    static std::vector<int> bytesOf(const MidiMessage& m)
    {
        return {m.getRawData(), m.getRawData() + m.getRawDataSize()};
    }
    FakeWorld& world;
};

// Counts itself in and out of the shared world, so the number of open inputs also shows whether
// the router has destroyed the old ones.
class FakeIn final : public ui::MidiIn {
public:
    explicit FakeIn(FakeWorld& w)
        : world(w)
    {
        ++world.inputsOpen;
    }
    ~FakeIn() override { --world.inputsOpen; }
    void start() override { }
    void stop() override { }
    // The object's own address differs between inputs that are open at the same time.
    const void* identity() const override { return this; }
    FakeWorld& world;
};

class FakeSystem final : public ui::MidiSystem {
public:
    explicit FakeSystem(FakeWorld& w)
        : world(w)
    {
    }
    juce::StringArray inputNames() override { return world.inputs; }
    juce::StringArray outputNames() override { return world.outputs; }
    // The callback is ignored because no fake input produces messages; tests pass them to the
    // router themselves. A null result stands for a device that is absent or refuses to open.
    std::unique_ptr<ui::MidiIn> openInput(const juce::String& name, juce::MidiInputCallback*) override
    {
        if (!world.inputs.contains(name) || world.failing.count(name) != 0)
            return nullptr;
        return std::make_unique<FakeIn>(world);
    }
    std::unique_ptr<ui::MidiOut> openOutput(const juce::String& name) override
    {
        if (!world.outputs.contains(name) || world.failing.count(name) != 0)
            return nullptr;
        return std::make_unique<FakeOut>(world);
    }
    FakeWorld& world;
};

// A router on a real engine and transport, with fake devices "In 0" ... "In 9" and "Out".
class MidiRouterTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order. JUCE's message manager therefore outlives the
    // router, which runs a timer, and the router goes before the transport, engine, world and
    // matrix it refers to.
    juce::ScopedJuceInitialiser_GUI juce;
    Transport transport;
    Engine engine;
    MidiRecorder recorder;
    FakeWorld world;
    MidiMatrix matrix;
    MidiMap bindings;
    std::unique_ptr<MidiRouter> router;
    // Milliseconds returned by the router's clock. Nothing advances it except the tests.
    double now = 1000.0;

    void SetUp() override
    {
        for (int i = 0; i < 10; ++i)
            world.inputs.add("In " + juce::String(i));
        world.outputs.add("Out");
        transport.prepare(48000.0);
        router = std::make_unique<MidiRouter>(transport, engine, recorder);
        router->setSystem(std::make_unique<FakeSystem>(world));
        // Captures the fixture rather than the value, so a later change to the time is seen at
        // once.
        router->clockMs = [this] { return now; };
        router->setMatrix(&matrix);
    }

    PlayerState& player(int p) { return *engine.players[static_cast<std::size_t>(p)]; }

    // Every event waiting in a player's ring, oldest first.
    std::vector<VoiceEvent> events(int p)
    {
        // Popping consumes the events, so a second call returns only what arrived since. Tests
        // also call this just to clear a ring.
        std::vector<VoiceEvent> out;
        VoiceEvent e;
        while (player(p).events.pop(e))
            out.push_back(e);
        return out;
    }

    // Returns the notes of triggers alone, but drains the whole ring, so note-offs waiting there
    // are lost to later checks.
    std::vector<float> notesOn(int p)
    {
        std::vector<float> out;
        for (const auto& e : events(p))
            if (e.kind == VoiceEvent::kTrigger)
                out.push_back(e.note);
        return out;
    }

    // Notes count in semitones from MIDI note 60, and the bit set starts 36 below it. Note 0 is
    // bit 36 of the first word; note 30 would be bit 66, which is bit 2 of the second word.
    bool heldKey(int p, int note)
    {
        const int bit = note + 36;
        return ((player(p).heldKeys[static_cast<std::size_t>(bit >> 6)].load() >> (bit & 63)) & 1u) != 0;
    }

    void openTwo() { router->openInputs({"In 0", "In 1"}); }

    // A requested tempo waits in the transport until a block begins, so beginBlock() is needed
    // before the new tempo counts.
    void startTransport(double bpm)
    {
        transport.setBpm(bpm);
        transport.setPlaying(true);
        transport.beginBlock();
    }

    // Leaves out the due times, for tests that care about content and order.
    std::vector<std::vector<int>> sentBytes() const
    {
        std::vector<std::vector<int>> out;
        for (const auto& s : world.sent)
            out.push_back(s.bytes);
        return out;
    }
};

TEST_F(MidiRouterTest, OpenInputsOpensAtMostEightAndReportsMissingOnes)
{
    world.failing.insert("In 2");
    // Names that fail to open don't use up one of the eight places, so "In 8" still fits. "In 9"
    // comes after the limit and is not reported as missing.
    const juce::StringArray wanted {
        "In 0", "Nope", "In 1", "In 2", "In 3", "In 4", "In 5", "In 6", "In 7", "In 8", "In 9"};
    EXPECT_EQ(
        router->openInputs(wanted), "MIDI in: In 0, In 1, In 3, In 4, In 5, In 6, In 7, In 8  (not found: Nope, In 2)");
    EXPECT_EQ(world.inputsOpen, 8);
    EXPECT_EQ(matrix.openDevices.size(), 8u);
    EXPECT_EQ(matrix.defaultDevice, "In 0");

    // Opening a new list closes the previous inputs, so an empty list closes them all.
    EXPECT_EQ(router->openInputs({}), "MIDI in: none");
    EXPECT_EQ(world.inputsOpen, 0);
    EXPECT_TRUE(matrix.openDevices.empty());
    EXPECT_EQ(router->openInputs({"Nope"}), "MIDI in: none  (not found: Nope)");
}

TEST_F(MidiRouterTest, OpeningInputsReleasesEverySoundingNote)
{
    openTwo();
    router->targetRow = 4;
    // "In 0" became the default device as the first one opened, so its notes reach the selected
    // player without a link.
    router->handleMessage(0, MidiMessage::noteOn(1, 60, 0.5f));
    ASSERT_TRUE(heldKey(4, 0));
    const auto generation = player(4).voiceGeneration.load();
    // Reopening the very same list must still clear held keys and raise the voice generation by
    // one.
    openTwo();
    EXPECT_FALSE(heldKey(4, 0));
    EXPECT_EQ(player(4).voiceGeneration.load(), generation + 1);
    EXPECT_EQ(router->held[60].load(), 0u);
}

TEST_F(MidiRouterTest, NotesFollowTheRoutesAndTheirChannels)
{
    openTwo();
    // Link channel 0 accepts every channel, while 3 accepts just that one. A note from "In 1" on
    // channel 3 therefore reaches players 0 and 1, and on channel 4 only player 1.
    matrix.setLink(0, "In 1", 3);
    matrix.setLink(1, "In 1", 0);
    matrix.setLink(2, "In 0", 0);
    struct Case {
        int device;
        int channel;
        std::vector<int> players;
    };
    const Case cases[] = {
        {1, 3, {0, 1}}, {1, 4, {1}}, {0, 3, {2}}, {-1, 3, {}}, // not one of our inputs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "device " << c.device << " channel " << c.channel);
        router->handleMessage(c.device, MidiMessage::noteOn(c.channel, 64, static_cast<juce::uint8>(100)));
        for (int p = 0; p < 3; ++p) {
            const bool expected = std::find(c.players.begin(), c.players.end(), p) != c.players.end();
            const auto got = events(p);
            ASSERT_EQ(got.size(), expected ? 1u : 0u) << "player " << p;
            if (expected) {
                EXPECT_EQ(got[0].kind, VoiceEvent::kTrigger);
                // MIDI note 64 is 64 - 60 = 4 semitones above the reference note.
                EXPECT_EQ(got[0].note, 4.0f);
                EXPECT_FLOAT_EQ(got[0].velocity, 100.0f / 127.0f);
                EXPECT_TRUE(got[0].live);
                EXPECT_EQ(matrix.activity[p].get(), 1.0f);
            }
            // Resets the meter, so a 1.0 in the next case must come from that case.
            matrix.activity[p].set(0.0f);
        }
        // Releases the note and drains the rings, so the next case counts nothing but its own
        // trigger.
        router->handleMessage(c.device, MidiMessage::noteOff(c.channel, 64));
        for (int p = 0; p < 3; ++p)
            events(p);
    }
}

TEST_F(MidiRouterTest, SelectedPlayerTakesDefaultDeviceNotesOnceAndNoteOffsReleaseEverywhere)
{
    openTwo();
    // Player 5 is reachable from "In 0" twice, through its link and as the selected player. The
    // two ways must not give two triggers.
    matrix.setLink(5, "In 0", 0);
    matrix.setLink(6, "In 1", 0);
    router->targetRow = 5;
    router->handleMessage(0, MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(64)));
    EXPECT_EQ(notesOn(5), std::vector<float> {-12.0f}); // routed and selected: played once
    router->handleMessage(1, MidiMessage::noteOn(2, 48, static_cast<juce::uint8>(64)));
    EXPECT_EQ(notesOn(6), std::vector<float> {-12.0f});
    EXPECT_TRUE(notesOn(5).empty()); // In 1 is not the default device
    EXPECT_TRUE(heldKey(5, -12));
    EXPECT_EQ(matrix.activity[5].get(), 1.0f);

    // A note-off from a third device on another channel releases both players.
    router->openInputs({"In 0", "In 1", "In 2"});
    router->handleMessage(0, MidiMessage::noteOn(1, 50, static_cast<juce::uint8>(64)));
    router->handleMessage(1, MidiMessage::noteOn(1, 50, static_cast<juce::uint8>(64)));
    // Removes the triggers, so the one event expected below is the release.
    events(5);
    events(6);
    // A release goes by note number alone. Neither the device nor channel 9 matches the two
    // note-ons, yet both players let go of the key.
    router->handleMessage(2, MidiMessage::noteOff(9, 50));
    for (int p : {5, 6}) {
        const auto got = events(p);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].kind, VoiceEvent::kNoteOff);
        EXPECT_EQ(got[0].velocity, 1.0f);
        EXPECT_FALSE(got[0].live);
        EXPECT_FALSE(heldKey(p, -10));
    }
    // A note-on with velocity 0 is a release.
    router->handleMessage(0, MidiMessage::noteOn(1, 50, static_cast<juce::uint8>(64)));
    router->handleMessage(0, MidiMessage::noteOn(1, 50, static_cast<juce::uint8>(0)));
    const auto got = events(5);
    // The trigger of the first message is still in the ring, followed by the release.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].kind, VoiceEvent::kNoteOff);
}

TEST_F(MidiRouterTest, DefaultDeviceRules)
{
    EXPECT_FALSE(router->isDefaultDevice(0)); // nothing open
    router->openInputs({"In 0", "In 1", "In 2"});
    // The name takes effect through republish(), which updates the slot the router compares with.
    matrix.defaultDevice = "In 2";
    matrix.republish();
    EXPECT_FALSE(router->isDefaultDevice(0));
    EXPECT_TRUE(router->isDefaultDevice(2));
    EXPECT_FALSE(router->isDefaultDevice(3));
    // With no default named, slot 0 takes the part of the default device.
    matrix.defaultDevice.clear();
    matrix.republish();
    EXPECT_TRUE(router->isDefaultDevice(0));
    EXPECT_FALSE(router->isDefaultDevice(1));
    // Without a matrix there is no slot to compare with, so slot 1 counts as default too; a
    // negative slot still doesn't.
    router->setMatrix(nullptr);
    EXPECT_TRUE(router->isDefaultDevice(1));
    EXPECT_FALSE(router->isDefaultDevice(-1));
}

TEST_F(MidiRouterTest, KitPlayersTranslateNotesToPads)
{
    openTwo();
    player(3).mode.set(static_cast<std::int32_t>(PlayMode::Kit));
    router->targetRow = 3;
    struct Case {
        int midi;
        float pad; // -1: nothing
    };
    // In kit mode the event carries a pad number instead of semitones: MIDI 38 arrives as 1, not
    // as 38 - 60 = -22. Note 54 has no pad here and must not trigger anything.
    for (const Case c : {Case {38, 1}, Case {62, 2}, Case {54, -1}, Case {36, 0}, Case {75, 5}, Case {59, 7}}) {
        SCOPED_TRACE(c.midi);
        router->handleMessage(0, MidiMessage::noteOn(1, c.midi, static_cast<juce::uint8>(90)));
        const auto on = notesOn(3);
        if (c.pad < 0)
            EXPECT_TRUE(on.empty());
        else
            EXPECT_EQ(on, std::vector<float> {c.pad});
        router->handleMessage(0, MidiMessage::noteOff(1, c.midi));
        events(3);
    }
}

TEST_F(MidiRouterTest, MappingTakesControllersBoundNotesAndEverythingWhileLearning)
{
    openTwo();
    // Cleared beforehand, so the check at the end can be met only by controller 123 further down.
    router->allOffPending = false;
    router->targetRow = 0;
    router->setMap(&bindings);
    MidiMap::Binding pad;
    // The binding names device, channel and note together, so the same note on another device is
    // still free to play.
    pad.ctrl = {"In 1", 1, MidiMap::CtrlType::Note, 40};
    pad.target = "mixer.volume.1";
    bindings.bindings.push_back(pad);
    bindings.republish();

    router->handleMessage(0, MidiMessage::controllerEvent(2, 7, 99));
    router->handleMessage(1, MidiMessage::noteOn(1, 40, static_cast<juce::uint8>(70))); // bound on device 1
    router->handleMessage(0, MidiMessage::noteOn(1, 40, static_cast<juce::uint8>(70))); // not bound on device 0
    // Of the two notes 40, only the one from device 0 was played: 40 - 60 = -20. The bound one
    // went to mapping instead.
    EXPECT_EQ(notesOn(0), std::vector<float> {-20.0f});
    // While a target is armed, an unbound note goes to mapping too, so note 41 must not sound.
    bindings.arm("mixer.volume.1");
    router->handleMessage(0, MidiMessage::noteOn(1, 41, static_cast<juce::uint8>(70)));
    router->handleMessage(0, MidiMessage::controllerEvent(1, 123, 0)); // goes to mapping and silences
    EXPECT_TRUE(events(0).empty());
    EXPECT_TRUE(router->allOffPending.load());

    MidiMap::Event e;
    std::vector<std::pair<int, int>> seen;
    while (router->popMapEvent(e))
        seen.emplace_back(static_cast<int>(e.type), e.number);
    // Type 0 is a controller and 1 a note, oldest first. Note 40 appears once, since the one that
    // was played never entered this queue.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> {{0, 7}, {1, 40}, {1, 41}, {0, 123}}));
}

// What the interface has to answer (a mapping event, a played note) wakes it on the message
// thread, once for messages close together; what it need not see wakes nothing.
TEST_F(MidiRouterTest, InputsWakeTheInterfaceForMappingEventsAndPlayedNotesThreads)
{
    openTwo();
    router->allOffPending = false;
    router->setMap(&bindings);
    router->setFollowClock(true);
    int calls = 0;
    router->onInput = [&calls] { ++calls; };
    struct Case {
        const char* name;
        std::vector<MidiMessage> messages;
        int target; // the selected player
        int calls;
    };
    const auto note = [](int n) { return MidiMessage::noteOn(1, n, static_cast<juce::uint8>(90)); };
    // The map has no bindings here, so notes aren't mapping events. Note 61 wakes nobody because
    // no player is selected to take it, whereas note 60 is played and does.
    const Case cases[] = {
        {"a controller, for mapping", {MidiMessage::controllerEvent(1, 7, 99)}, -1, 1},
        {"a burst of controllers", std::vector<MidiMessage>(40, MidiMessage::controllerEvent(1, 7, 99)), -1, 1},
        {"a note played on the selected player", {note(60)}, 0, 1},
        {"a note no player takes", {note(61)}, -1, 0},
        {"a note off", {MidiMessage::noteOff(1, 60)}, 0, 0},
        {"clock ticks", std::vector<MidiMessage>(24, MidiMessage::midiClock()), -1, 0},
        {"active sensing", {MidiMessage(0xFE)}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        router->targetRow = c.target;
        // Messages are sent from a second thread, while the counter is changed by the callback on
        // the message thread. Joining first means that everything has been handed in before the
        // dispatch loop runs.
        std::thread input([&] {
            for (const auto& message : c.messages)
                router->handleMessage(0, message);
        });
        input.join();
        // Runs the message loop for 30 ms so that a pending wake-up can arrive. The 40 controllers
        // are all in by then and must share a single call.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        EXPECT_EQ(calls, c.calls);
    }
    MidiMap::Event e;
    while (router->popMapEvent(e)) { }
}

TEST_F(MidiRouterTest, MappingRingKeepsTheNewest255)
{
    router->setMap(&bindings);
    // Controller number and value together encode the index: 130 is sent as number 2 with value 1
    // and read back as 1 * 128 + 2. The ring holds 255 events, so the 256th pushes out index 0 and
    // the sequence starts at 1.
    for (int i = 0; i < 256; ++i)
        router->handleMessage(0, MidiMessage::controllerEvent(1, i % 128, i / 128));
    MidiMap::Event e;
    std::vector<int> order;
    while (router->popMapEvent(e))
        order.push_back(e.value * 128 + e.number);
    ASSERT_EQ(order.size(), 255u);
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), 255);
}

TEST_F(MidiRouterTest, MapEventsDescribeEachKind)
{
    struct Case {
        MidiMessage message;
        bool accepted;
        MidiMap::Event event;
    };
    // Every accepted event carries the device slot 2 passed in below. A note-off keeps its release
    // velocity as the value, and a note-on with velocity 0 also counts as off. Pressure and bend
    // have no number of their own and use 0. Bend joins two 7-bit bytes, low byte first: 0x41 *
    // 128 + 0x05 = 8325.
    const Case cases[] = {
        {MidiMessage::controllerEvent(3, 74, 12), true, {2, 3, MidiMap::CtrlType::Cc, 74, 12, false}},
        {MidiMessage::noteOn(16, 61, static_cast<juce::uint8>(5)), true,
            {2, 16, MidiMap::CtrlType::Note, 61, 5, false}},
        {MidiMessage::noteOff(1, 61, static_cast<juce::uint8>(33)), true,
            {2, 1, MidiMap::CtrlType::Note, 61, 33, true}},
        {MidiMessage::noteOn(1, 61, static_cast<juce::uint8>(0)), true, {2, 1, MidiMap::CtrlType::Note, 61, 0, true}},
        {MidiMessage::channelPressureChange(4, 90), true, {2, 4, MidiMap::CtrlType::Pressure, 0, 90, false}},
        {MidiMessage(0xE1, 0x05, 0x41), true, {2, 2, MidiMap::CtrlType::Bend, 0, (0x41 << 7) | 0x05, false}},
        {MidiMessage::midiClock(), false, {}},
        {MidiMessage::programChange(1, 3), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.getDescription());
        MidiMap::Event e;
        ASSERT_EQ(MidiRouter::asMapEvent(c.message, 2, e), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(e.device, c.event.device);
        EXPECT_EQ(e.channel, c.event.channel);
        EXPECT_EQ(e.type, c.event.type);
        EXPECT_EQ(e.number, c.event.number);
        EXPECT_EQ(e.value, c.event.value);
        EXPECT_EQ(e.off, c.event.off);
    }
}

TEST_F(MidiRouterTest, AllNotesOffControllersSilenceEverything)
{
    openTwo();
    router->targetRow = 2;
    for (int controller : {123, 120}) {
        SCOPED_TRACE(controller);
        router->handleMessage(0, MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(64)));
        // This is the computer keyboard's path, which keeps its own held bits. The controller has
        // to clear those as well as the MIDI ones.
        router->noteOn(3, 0.5f);
        const auto generation = player(2).voiceGeneration.load();
        // Player 23 was given no note. Its generation must rise all the same, since silencing
        // covers players that seem idle.
        const auto untouched = player(23).voiceGeneration.load();
        // Arrives on channel 7 although the note came on channel 1, so the channel plays no part.
        router->handleMessage(0, MidiMessage::controllerEvent(7, controller, 0));
        EXPECT_FALSE(heldKey(2, 0));
        EXPECT_EQ(router->held[60].load(), 0u);
        EXPECT_EQ(router->keyboardHeld[0].load() | router->keyboardHeld[1].load(), 0u);
        EXPECT_EQ(player(2).voiceGeneration.load(), generation + 1);
        EXPECT_EQ(player(23).voiceGeneration.load(), untouched + 1);
        // Reads and clears the flag in one step, so the second controller has to set it again.
        EXPECT_TRUE(router->allOffPending.exchange(false));
        events(2);
    }
}

TEST_F(MidiRouterTest, AllNotesOffControllersSilenceEverythingWhileBindingsExist)
{
    openTwo();
    router->targetRow = 2;
    router->setMap(&bindings);
    MidiMap::Binding fader;
    // Bound to controller 7, so neither 123 nor 120 matches it. Having bindings at all must not
    // keep those two from silencing the players.
    fader.ctrl = {"In 0", 1, MidiMap::CtrlType::Cc, 7};
    fader.target = "mixer.volume.1";
    bindings.bindings.push_back(fader);
    bindings.republish();
    for (int controller : {123, 120}) {
        SCOPED_TRACE(controller);
        router->allOffPending = false;
        router->handleMessage(0, MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(64)));
        ASSERT_TRUE(heldKey(2, 0));
        const auto generation = player(2).voiceGeneration.load();
        // Sent from another device and channel than the held note, which must be released all the
        // same.
        router->handleMessage(1, MidiMessage::controllerEvent(3, controller, 0));
        EXPECT_FALSE(heldKey(2, 0));
        EXPECT_EQ(router->held[60].load(), 0u);
        EXPECT_EQ(player(2).voiceGeneration.load(), generation + 1);
        EXPECT_TRUE(router->allOffPending.load());
        MidiMap::Event e; // mapping still sees the controller
        ASSERT_TRUE(router->popMapEvent(e));
        EXPECT_EQ(e.number, controller);
        EXPECT_EQ(e.device, 1);
        EXPECT_FALSE(router->popMapEvent(e));
        events(2);
    }
}

TEST_F(MidiRouterTest, ClockFollowSetsTempoAfter24IntervalsOnly)
{
    router->setFollowClock(true);
    EXPECT_EQ(router->clockSource.get(), MidiRouter::kClockSourceMidi);
    // The 25th tick closes the 24th interval. One beat then took 24 * 20.833 = 499.992 ms, and
    // 60000 / 499.992 is about 120.002 BPM. At tick 24 just 23 intervals are known, so no tempo
    // may be asked for yet.
    for (int tick = 1; tick <= 25; ++tick) {
        router->handleMessage(0, MidiMessage::midiClock());
        if (tick == 24)
            EXPECT_EQ(transport.pendingBpm.load(), 0.0);
        now += 20.833;
    }
    EXPECT_NEAR(transport.pendingBpm.load(), 120.0, 0.01);
    // The first tick marks position 0, so 25 ticks leave the count at 24.
    EXPECT_EQ(router->clockTicks, 24);

    // Already within 0.05 BPM: nothing asked.
    transport.beginBlock();
    for (int tick = 0; tick < 24; ++tick) {
        router->handleMessage(0, MidiMessage::midiClock());
        now += 20.833;
    }
    EXPECT_EQ(transport.pendingBpm.load(), 0.0);

    // Ticks 300 ms apart still count but never change the tempo.
    router->setFollowClock(true);
    for (int tick = 0; tick < 60; ++tick) {
        now += 300.0;
        router->handleMessage(0, MidiMessage::midiClock());
    }
    EXPECT_EQ(transport.pendingBpm.load(), 0.0);
    EXPECT_EQ(router->clockTicks, 59);
}

TEST_F(MidiRouterTest, ClockStartContinueAndStop)
{
    router->setFollowClock(true);
    // Continue picks up the tick count from the transport: beat 2.5 * 24 ticks = 60. The position
    // itself must not move.
    transport.setPositionFromHost(transport.frameAtBeat(2.5));
    const auto at = transport.position.load();
    router->handleMessage(0, MidiMessage::midiContinue());
    EXPECT_EQ(router->clockTicks, 60);
    EXPECT_TRUE(transport.playing.load());
    EXPECT_EQ(transport.position.load(), at);

    router->handleMessage(0, MidiMessage::midiStop());
    EXPECT_FALSE(transport.playing.load());
    EXPECT_TRUE(router->clockRunning); // stays running across Stop

    // Unlike Continue, Start goes back to the beginning, so both the tick count and the position
    // become 0.
    router->handleMessage(0, MidiMessage::midiStart());
    EXPECT_EQ(router->clockTicks, 0);
    EXPECT_TRUE(transport.playing.load());
    EXPECT_EQ(transport.position.load(), 0);

    // Without following, clock messages are dropped like any other non-note.
    router->setFollowClock(false);
    // The transport is still playing from the Start above, so a Stop that got through would show
    // here.
    router->handleMessage(0, MidiMessage::midiStop());
    EXPECT_TRUE(transport.playing.load());
    EXPECT_EQ(router->clockSource.get(), MidiRouter::kClockSourceInternal);
}

TEST_F(MidiRouterTest, ClockRepositionsATransportThatDrifted)
{
    router->setFollowClock(true);
    startTransport(120.0);
    // Puts the transport at beat 3, away from where the incoming clock will be.
    transport.setPositionFromHost(transport.frameAtBeat(3.0));
    router->handleMessage(0, MidiMessage::midiClock()); // first tick: running from 0
    for (int tick = 0; tick < 24; ++tick) {
        now += 20.833;
        router->handleMessage(0, MidiMessage::midiClock());
    }
    // After the first tick, 24 more make one beat, and the transport is moved there from its place
    // near beat 3.
    EXPECT_EQ(transport.position.load(), transport.frameAtBeat(1.0));
}

TEST_F(MidiRouterTest, ArmedPlayerNotesReachTheRecorder)
{
    openTwo();
    router->targetRow = 1;
    startTransport(120.0);
    // Arms player 1, so a note counts for the recorder only when it reaches that player.
    recorder.arm(transport, 1, false, 0, true, -1);
    router->handleMessage(0, MidiMessage::noteOn(1, 62, static_cast<juce::uint8>(127)));
    router->targetRow = 2; // another player's notes are not recorded
    router->handleMessage(0, MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(127)));
    // The count and the notes are read under the recorder's own lock.
    std::lock_guard<std::mutex> hold(recorder.lock);
    ASSERT_EQ(recorder.count, 1);
    EXPECT_EQ(recorder.notes[0].semi, 2);
}

// ---- Output side ----

TEST_F(MidiRouterTest, OpenOutputSummaries)
{
    // Listed but refusing to open, which has to give another message than a name that isn't
    // listed.
    world.outputs.add("Broken");
    world.failing.insert("Broken");
    EXPECT_EQ(router->openOutput("Missing"), "MIDI out: Missing not found");
    EXPECT_FALSE(router->hasOutput());
    EXPECT_EQ(router->openOutput("Broken"), "MIDI out: could not open Broken");
    EXPECT_FALSE(router->hasOutput());
    EXPECT_EQ(router->openOutput("Out"), "MIDI out: Out");
    EXPECT_TRUE(router->hasOutput());
    // The timer runs while an output is open and stops when the empty name closes it.
    EXPECT_TRUE(router->isTimerRunning());
    EXPECT_EQ(router->openOutput(""), "MIDI out: none");
    EXPECT_FALSE(router->hasOutput());
    EXPECT_FALSE(router->isTimerRunning());
}

TEST_F(MidiRouterTest, ClockTicksAreDueWhenTheirBlockIsHeard)
{
    // Due = the block's computation time + the tick's offset + a lead of two timer periods
    // and the output latency, so the 16 ms hand-over never delivers a tick late.
    struct Case {
        int latencyFrames;
        double lead;
    };
    // The lead is two 16 ms periods plus the latency: 480 frames at 48000 Hz are 10 ms, so 32 + 10
    // = 42 ms.
    for (const Case& c : {Case {0, 32.0}, Case {480, 42.0}}) {
        SCOPED_TRACE(c.latencyFrames);
        world.sent.clear();
        router->openOutput("Out");
        router->setClockLatency(c.latencyFrames, 48000.0);
        EXPECT_DOUBLE_EQ(router->clockLeadMs.load(), c.lead);
        router->setSendClock(true);
        transport.prepare(48000.0);
        // Puts the tick count back to the start, so the second case expects the same ticks as the
        // first.
        router->nextTick = 0;
        startTransport(120.0);
        router->emitClock(0, 512, 48000.0);
        const double first = now;
        // The second block is computed 10 ms later, and its tick must be timed from that moment
        // and not from the first block.
        now += 10.0;
        router->emitClock(512, 512, 48000.0);
        router->timerCallback();
        ASSERT_EQ(world.sent.size(), 3u);
        EXPECT_EQ(world.sent[0].bytes, std::vector<int> {0xFA}); // Start before the ticks
        EXPECT_EQ(world.sent[0].due, -1.0);
        EXPECT_EQ(world.sent[1].bytes, std::vector<int> {0xF8});
        EXPECT_DOUBLE_EQ(world.sent[1].due, first + c.lead);
        // At 120 BPM a beat is 24000 frames and a tick 1000. The second tick falls on frame 1000,
        // which is 1000 - 512 = 488 frames into the second block.
        EXPECT_NEAR(world.sent[2].due, first + 10.0 + c.lead + 488.0 * 1000.0 / 48000.0, 1e-9);
        // Handed over a whole timer period late, every tick is still ahead of its time.
        EXPECT_GT(world.sent[2].due - (first + 10.0 + MidiRouter::kTimerMs), 0.0);
        // Stops and lets the timer notice it, so the next case gets a fresh Start message.
        transport.setPlaying(false);
        router->timerCallback();
    }
}

TEST_F(MidiRouterTest, ClockTicksThatFindTheRingFullAreCounted)
{
    router->openOutput("Out");
    router->setSendClock(true);
    startTransport(120.0);
    // 100 ticks (a tick every 1000 frames) with no timer pass: the ring keeps 63.
    for (int b = 0; b < 200; ++b)
        router->emitClock(b * 500, 500, 48000.0);
    // The 200 blocks cover 100000 frames, hence 100 ticks. The ring keeps the first 63 that fit
    // and each of the other 37 is counted as dropped.
    EXPECT_EQ(router->droppedTicks.load(), 100u - 63u);
    router->timerCallback();
    // The Start message is among the sent ones too, so only bytes of 0xF8 are counted.
    int ticks = 0;
    for (const auto& sent : world.sent)
        ticks += sent.bytes == std::vector<int> {0xF8} ? 1 : 0;
    EXPECT_EQ(ticks, 63);
    // Drained: ticks flow again.
    router->emitClock(200 * 500, 500, 48000.0);
    router->emitClock(201 * 500, 500, 48000.0);
    EXPECT_EQ(router->droppedTicks.load(), 100u - 63u);
    // This block begins at frame 101000, exactly on a tick, so the measurement covers queueing a
    // tick. emitClock() must do that without touching the heap.
    const auto counts = jorv::test::heapOpsDuring([&] { router->emitClock(202 * 500, 500, 48000.0); });
    EXPECT_TRUE(counts.clean());
}

TEST_F(MidiRouterTest, ClockJumpsRealignTheTickCount)
{
    router->setSendClock(true);
    startTransport(120.0);
    router->emitClock(0, 512, 48000.0);
    EXPECT_EQ(router->nextTick, 1);
    // Frame 192000 is beat 8 at 24000 frames a beat. The count jumps to tick 8 * 24 = 192 instead
    // of sending the ticks between, and after that one the next is 193.
    router->emitClock(48000 * 4, 512, 48000.0); // eight beats later
    EXPECT_EQ(router->nextTick, 8 * 24 + 1);
    // Tick 193 lies at frame 193000, inside this block, so an ordinary tick after the jump is
    // measured.
    const auto counts = jorv::test::heapOpsDuring([&] { router->emitClock(48000 * 4 + 512, 512, 48000.0); });
    EXPECT_TRUE(counts.clean());
}

TEST_F(MidiRouterTest, StartStopFollowTheTransportAndTheSwitch)
{
    router->openOutput("Out");
    router->setSendClock(true);
    router->emitClock(0, 512, 48000.0);
    router->timerCallback();
    EXPECT_TRUE(world.sent.empty()); // stopped: no Start, no ticks
    EXPECT_EQ(router->nextTick, 0);

    startTransport(120.0);
    // Two passes while playing must give one Start, because a message belongs to the change of
    // state and not to each pass.
    router->timerCallback();
    router->timerCallback();
    transport.setPlaying(false);
    router->timerCallback();
    EXPECT_EQ(sentBytes(), (std::vector<std::vector<int>> {{0xFA}, {0xFC}}));

    world.sent.clear();
    router->setSendClock(false); // while stopped: nothing
    EXPECT_TRUE(world.sent.empty());
    router->setSendClock(true);
    transport.setPlaying(true);
    router->timerCallback();
    // No timer pass follows, so the Stop has to come from the switch itself.
    router->setSendClock(false); // while running: Stop at once
    EXPECT_EQ(sentBytes(), (std::vector<std::vector<int>> {{0xFA}, {0xFC}}));
}

TEST_F(MidiRouterTest, PendingAllNotesOffIsSentOnTheNextPass)
{
    router->openOutput("Out");
    router->allNotesOff();
    // The first pass sends the pending request and clears it; the second must add nothing.
    router->timerCallback();
    router->timerCallback();
    EXPECT_EQ(sentBytes(), (std::vector<std::vector<int>> {{0xB0, 123, 0}}));
}

TEST_F(MidiRouterTest, FeedbackClampsChannelAndVelocity)
{
    router->sendFeedback(1, 60, 100); // no output: skipped
    router->openOutput("Out");
    // Channel 0 is raised to 1 and 17 lowered to 16, while velocity 200 becomes 127. Velocity 0
    // goes out as a real note-off, 0x8F on channel 16. Notes 128 and -1 are not clamped but
    // skipped.
    router->sendFeedback(0, 60, 200);
    router->sendFeedback(17, 60, 0);
    router->sendFeedback(5, 128, 10);
    router->sendFeedback(5, -1, 10);
    EXPECT_EQ(sentBytes(), (std::vector<std::vector<int>> {{0x90, 60, 127}, {0x8F, 60, 0}}));
}

TEST_F(MidiRouterTest, EchoesPlayedNotesOnChannelOne)
{
    openTwo();
    router->openOutput("Out");
    router->targetRow = 0;
    router->handleMessage(0, MidiMessage::noteOn(5, 70, static_cast<juce::uint8>(9)));
    EXPECT_TRUE(world.sent.empty()); // echo off
    router->setEcho(true);
    // The echo leaves on channel 1 whatever channel the note came in on, so 5 turns into status
    // byte 0x90.
    router->handleMessage(0, MidiMessage::noteOn(5, 72, static_cast<juce::uint8>(9)));
    router->handleMessage(0, MidiMessage::noteOff(5, 72));
    router->handleMessage(0, MidiMessage::noteOff(5, 73)); // held by nobody: no echo
    // Keyboard notes are relative to 60 and are turned back for the output: -12 becomes 48, and
    // full velocity becomes 127.
    router->noteOn(-12, 1.0f);
    router->noteOff(-12);
    EXPECT_EQ(
        sentBytes(), (std::vector<std::vector<int>> {{0x90, 72, 8}, {0x80, 72, 0}, {0x90, 48, 127}, {0x80, 48, 0}}));
}

TEST_F(MidiRouterTest, ChangingTheSelectedPlayerReleasesKeyboardNotesOnTheOldOne)
{
    router->openOutput("Out");
    router->setEcho(true);
    router->targetRow = 7;
    router->noteOn(0, 0.5f);
    router->noteOn(5, 0.5f);
    EXPECT_TRUE(heldKey(7, 0));
    events(7);
    world.sent.clear();
    // The selection moves first, so the old player has to be passed along; by now the router's own
    // target is already 8.
    const int old = router->targetRow.exchange(8);
    router->releaseTargetHeld(old);
    const auto got = events(7);
    // Each held key gives one release on the old player, lowest note first, and the echo sends the
    // matching note-offs for 60 and 65.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, VoiceEvent::kNoteOff);
    EXPECT_EQ(got[0].note, 0.0f);
    EXPECT_EQ(got[1].note, 5.0f);
    EXPECT_FALSE(heldKey(7, 5));
    EXPECT_EQ(sentBytes(), (std::vector<std::vector<int>> {{0x80, 60, 0}, {0x80, 65, 0}}));
    world.sent.clear();
    // The first release also cleared the keyboard's held bits, so a second one finds nothing to
    // pass on to player 8 or the output.
    router->releaseTargetHeld(8); // nothing held any more
    EXPECT_TRUE(events(8).empty());
    EXPECT_TRUE(world.sent.empty());
}

TEST_F(MidiRouterTest, KeyboardWithoutASelectedPlayerPlaysNothing)
{
    router->noteOn(0, 1.0f);
    for (int p = 0; p < Engine::kPlayers; ++p)
        EXPECT_TRUE(events(p).empty());
    // The key is still remembered as held although no player sounded it. The two words are joined
    // because only the presence of a bit matters here.
    EXPECT_NE(router->keyboardHeld[0].load() | router->keyboardHeld[1].load(), 0u);
}

} // namespace
