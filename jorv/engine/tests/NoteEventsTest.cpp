// The players' note events in the block: sequencer notes reaching the synth and kit note
// lists, the sample voice and the poly bank; held keys and live notes reaching their sources
// in the same block; fills and follow patterns through the engine; the hand-back of patterns
// and samples without touching the heap.
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace jorv {
namespace {

using test::EngineHost;

// Sample players here play through a stretcher with no latency unless a test gives one: the
// sequencer's hits are then sent at their own frames.
constexpr Voice::StretcherFactory kExact = test::delayStretchers<0>;
using PatternPtr = std::shared_ptr<const Pattern>;

// Frames in one beat at the tempo and rate the tests set. A position written as n / kFpb puts a
// note on exactly frame n: 100.0 / kFpb becomes frame 100.
constexpr double kFpb = 24000.0; // 120 BPM at 48 kHz

// Rounds to the nearest frame, so expected values do not slip by one through a truncated product.
// Beat 1.5 gives frame 36000.
std::int64_t frameOf(double beat)
{
    return static_cast<std::int64_t>(std::llround(beat * kFpb));
}

// A note's values are its start in beats, its length in beats, its semitone (a slice or pad number
// in those modes) and its velocity. The default length is one bar of four beats, so a note at beat
// 1 comes round again at beats 5 and 9.
PatternPtr makePattern(std::vector<Note> notes, double lengthBeats = 4.0)
{
    auto p = std::make_shared<Pattern>();
    p->notes = std::move(notes);
    p->lengthBeats = lengthBeats;
    return p;
}

// A stretcher that only reports a latency.
class LatencyStretcher : public IStretcher {
public:
    explicit LatencyStretcher(int frames)
        : latency(frames)
    {
    }
    int latency;
    StretchKey key() const override { return {}; }
    unsigned dstRate() const override { return 48000; }
    void reset() override { }
    void prime(float*, float*, int) override { }
    void applyRuntime(const StretchParams&) override { }
    int samplesRequired() const override { return 0; }
    int available() const override { return 0; }
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return 0; }
    int outputFramesFor(int source) const override { return source; }
    int sourceFramesFor(int output) const override { return output; }
    double sourcePerOutputFrame() const override { return 1.0; }
    int pendingSourceFrames() const override { return 0; }
    int process(const float*, const float*, int frames, bool) override { return frames; }
    int retrieve(float*, float*, int) override { return 0; }
    int latencyOutputFrames() const override { return latency; }
};

// One event taken from a player's ring, with its block-relative offset already turned into a song
// frame so that tests can compare across blocks.
struct Sent {
    std::int64_t frame; // absolute
    std::uint8_t kind;
    int note;
    bool aligned;
    int lead;
};

// Clocks one player's sequencer step alone, block by block, and keeps what it sends.
struct SequencerDrive {
    EngineHost& h;
    int player;
    // Grows over all blocks until a test clears it. Clear it before a second run whose events are
    // to be judged alone.
    std::vector<Sent> sent;

    // Calls runSequencer directly instead of a whole engine step, so the voice does not consume
    // the events before the test sees them. Sample players' events come out of the ring here,
    // while hits for the poly bank go straight into the channel's bank.
    void block(int n = 256)
    {
        h.transport.beginBlock();
        // Read before the transport advances, since event offsets count from the start of this
        // block.
        const std::int64_t start = h.transport.position.load();
        PlayerState& s = h.player(player);
        h.channel(player).eventCount = 0;
        h.engine->runSequencer(s, h.channel(player), h.transport, n, s.playMode());
        VoiceEvent e;
        // The ring is emptied within the block, both to tie each event to the right start frame
        // and to keep the ring's 64 cells from filling up over a long run.
        while (s.events.pop(e))
            sent.push_back({start + e.offset, e.kind, static_cast<int>(std::lround(e.note)), e.aligned, e.lead});
        h.transport.advance(n);
    }
    // Runs whole blocks, so it can stop past the frame asked for. From 0 to beat 6, frame 144000,
    // it takes 563 blocks and ends at 144128.
    void runTo(std::int64_t frame)
    {
        while (h.transport.position.load() < frame)
            block();
    }
    std::vector<Sent> ofKind(std::uint8_t kind) const
    {
        std::vector<Sent> out;
        for (const Sent& e : sent)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
};

// A player made to play from the song's beat 0 with the transport running.
void playFromTop(EngineHost& h, int player, int mode)
{
    // Writes the play state and start beat directly rather than through launchCommand.
    // SequencerDrive calls runSequencer alone, so the player must already count as playing when it
    // does.
    PlayerState& s = h.player(player);
    s.mode.set(mode);
    s.playState.set(2);
    s.startBeat.set(0.0);
    h.transport.setPlaying(true);
}

// Adopts a sample into the player's voice (blocks run with the transport stopped).
void adopt(EngineHost& h, int player, test::SamplePtr sample)
{
    h.load(player, std::move(sample));
    // With the transport stopped the two blocks leave the song position where it was, so a
    // following playFromTop still begins at frame 0.
    h.transport.setPlaying(false);
    h.run(2);
    // A failed ASSERT leaves just this helper, not the test that called it, and it compiles here
    // because the helper returns void.
    ASSERT_NE(h.channel(player).voice.sample, nullptr);
}

// The note at beat 1 is due at frame 24000 and its trigger is sent at 23000, so a stretcher 1000
// frames late makes it heard on time. Its end at beat 1.5 is sent at 36000 with no lead. The
// second pass gives 119000 and 132000.
TEST(NoteEvents, SampleTriggersArriveEarlyByTheStretchersLatencyWhileReleasesKeepTheirTime)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    LatencyStretcher stretcher(1000);
    // The voice has no sample here. The sequencer needs the active stretcher just for its latency,
    // so a stub that renders nothing is enough.
    h.channel(0).voice.active = &stretcher;
    PlayerState& s = h.player(0);
    // Without the gate a one-shot sends no releases, and the second half of the checks would have
    // nothing to look at.
    s.gateOn.set(true);
    s.markerS.set(0.25f);
    s.patterns.push(makePattern({{1.0, 0.5, 3, 0.6f}}));
    playFromTop(h, 0, 1);
    SequencerDrive d {h, 0, {}};
    d.runTo(frameOf(6.0));

    const auto triggers = d.ofKind(VoiceEvent::kTrigger);
    // Six beats of a four-beat pattern hold the note twice, at beats 1 and 5.
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[0].frame, frameOf(1.0) - 1000);
    EXPECT_EQ(triggers[1].frame, frameOf(5.0) - 1000);
    EXPECT_TRUE(triggers[0].aligned);
    EXPECT_EQ(triggers[0].lead, 1000);
    EXPECT_EQ(triggers[0].note, 3);
    const auto releases = d.ofKind(VoiceEvent::kNoteOff);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].frame, frameOf(1.5));
    EXPECT_EQ(releases[1].frame, frameOf(5.5));

    // Without anything to play the latency is not asked for, and with a pattern but no
    // stretcher the triggers are neither early nor marked aligned.
    h.channel(0).voice.active = nullptr;
    // Drops what the first run sent, so index 0 below is the hit at beat 9, frame 216000. It lies
    // in the stretch from beat 6 to beat 10 and now comes exactly on its frame.
    d.sent.clear();
    d.runTo(frameOf(10.0));
    ASSERT_FALSE(d.ofKind(VoiceEvent::kTrigger).empty());
    EXPECT_EQ(d.ofKind(VoiceEvent::kTrigger)[0].frame, frameOf(9.0));
    EXPECT_FALSE(d.ofKind(VoiceEvent::kTrigger)[0].aligned);
}

// Both notes fall into the first 256-frame block, at frames 0 and 100. The voice gets one trigger
// a block. The second note is dropped when poly is off and becomes a bank voice when it is on, so
// the ring shows the same single trigger either way.
TEST(NoteEvents, AMonophonicSamplePlayerPlaysOnlyTheFirstOfTwoNotesInOneBlock)
{
    for (bool poly : {false, true}) {
        SCOPED_TRACE(poly);
        EngineHost h(48000, 256, 2048, kExact);
        h.transport.setBpm(120.0);
        // The bank plays the sample the voice holds, so the sample has to be adopted before the
        // sequencer runs.
        adopt(h, 0, test::dcSample(48000, 0.3f));
        PlayerState& s = h.player(0);
        s.poly.set(poly);
        s.patterns.push(makePattern({{0.0, 0.5, 0, 1.0f}, {100.0 / kFpb, 0.5, 7, 0.5f}}));
        playFromTop(h, 0, 1);
        SequencerDrive d {h, 0, {}};
        d.block();
        const auto triggers = d.ofKind(VoiceEvent::kTrigger);
        ASSERT_EQ(triggers.size(), 1u);
        EXPECT_EQ(triggers[0].frame, 0);
        EXPECT_EQ(triggers[0].note, 0);
        const PolyBank& bank = h.channel(0).poly;
        // Compares with the loop's own flag: the bank must be empty in the mono round and sounding
        // in the poly round.
        EXPECT_EQ(bank.anyActive(), poly) << "the second note goes to the poly bank";
        if (poly) {
            EXPECT_EQ(bank.voices[0].note, 7);
            // The bank voice keeps the note's offset inside the block, so its first frame falls at
            // 100 and not at the block's start.
            EXPECT_EQ(bank.voices[0].startOffset, 100);
            EXPECT_EQ(bank.voices[0].start, h.channel(0).voice.spanStart);
            // The end marker is at its default of 1.0, so the voice may run to the last of the
            // 48000 frames.
            EXPECT_EQ(bank.voices[0].end, 48000);
            EXPECT_FLOAT_EQ(bank.voices[0].target, 0.5f);
        }
    }
}

// A note end is sent when the gate is on, or when a one-shot has its sustain loop on, which would
// otherwise have nothing to end it. The slice case shows that the sustain setting alone does not
// count outside one-shot mode.
TEST(NoteEvents, NoteEndsReleaseOnlyWithTheGateOrAOneShotsSustainLoop)
{
    struct Case {
        // Modes are written as their stored numbers: 0 is loop, 1 one-shot and 2 slice.
        const char* name;
        int mode;
        bool gate;
        bool sustain;
        bool releases;
    };
    for (const Case& c : {Case {"loop, gate off", 0, false, false, false}, Case {"loop, gate on", 0, true, false, true},
             Case {"one-shot, sustain loop", 1, false, true, true}, Case {"one-shot, plain", 1, false, false, false},
             Case {"slice, sustain loop", 2, false, true, false}}) {
        SCOPED_TRACE(c.name);
        EngineHost h(48000, 256, 2048, kExact);
        h.transport.setBpm(120.0);
        PlayerState& s = h.player(0);
        s.loopFollowsRoll.set(true); // a loop player plays its pattern only while it follows the roll
        s.gateOn.set(c.gate);
        s.sustainLoop.set(c.sustain);
        s.patterns.push(makePattern({{0.0, 1.0, 2, 1.0f}}));
        playFromTop(h, 0, c.mode);
        SequencerDrive d {h, 0, {}};
        // Two beats take in the note's start at 0 and its end at beat 1, but not the pattern's
        // next pass at beat 4. One trigger and at most one release are therefore expected.
        d.runTo(frameOf(2.0));
        EXPECT_EQ(d.ofKind(VoiceEvent::kTrigger).size(), 1u);
        EXPECT_EQ(d.ofKind(VoiceEvent::kNoteOff).size(), c.releases ? 1u : 0u);
    }
}

// Places a start, a release with a re-hit on the same frame, and a later release inside one block,
// and checks that both the ring and the bank see them in time order. Frames 306, 356 and 456 are
// offsets 50, 100 and 200 of the second block.
TEST(NoteEvents, ReleasesReachTheVoiceAndTheBankInTimeAroundTheHits)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    adopt(h, 0, test::dcSample(48000, 0.3f));
    PlayerState& s = h.player(0);
    // With poly on the second hit of a block, here the re-hit of note 4, goes to the bank and
    // sends no trigger. That is why the second block sends three events and not four.
    s.poly.set(true);
    s.gateOn.set(true);
    // Note 4 ends at frame 300 of the first block's successor, where note 4 starts again.
    // In the second block: note 9 at 50, note 4's end and a new note 4 at 100 (re-hit), and
    // note 9 ends at 200.
    s.patterns.push(makePattern(
        {{0.0, 356.0 / kFpb, 4, 1.0f}, {306.0 / kFpb, 150.0 / kFpb, 9, 1.0f}, {356.0 / kFpb, 0.2, 4, 1.0f}}, 8.0));
    playFromTop(h, 0, 1);
    SequencerDrive d {h, 0, {}};
    d.block();
    // The first block holds nothing but the start of note 4 at frame 0, since its end at 356 lies
    // past frame 255.
    ASSERT_EQ(d.sent.size(), 1u);
    d.sent.clear();
    d.block();
    // In time: the trigger of the first hit (note 9 at 306), then the release of note 4 that
    // comes with the re-hit at 356, then the release of note 9 at 456.
    ASSERT_EQ(d.sent.size(), 3u);
    EXPECT_EQ(d.sent[0].kind, VoiceEvent::kTrigger);
    EXPECT_EQ(d.sent[0].frame, 306);
    EXPECT_EQ(d.sent[1].kind, VoiceEvent::kNoteOff);
    EXPECT_EQ(d.sent[1].note, 4);
    EXPECT_EQ(d.sent[1].frame, 356);
    EXPECT_EQ(d.sent[2].kind, VoiceEvent::kNoteOff);
    EXPECT_EQ(d.sent[2].note, 9);
    EXPECT_EQ(d.sent[2].frame, 456);
    // The bank's note 4 was started after its old note 4 was let go, so it is still held.
    const PolyBank& bank = h.channel(0).poly;
    // Looks through all bank voices rather than at a fixed slot. The start offset of 100, which is
    // 356 - 256, tells the re-hit from other voices. Were the release applied after the re-hit,
    // the new voice would no longer be held.
    bool held4 = false;
    for (const auto& v : bank.voices)
        held4 = held4 || (v.sample != nullptr && v.note == 4 && v.held && v.startOffset == 100);
    EXPECT_TRUE(held4);
}

// Note numbers pick slices. Slice 0 goes to the voice, and slices 1 and 2 land in the bank's first
// two voices with spans cut from the slice table. Note 3 has no slice to play and must not take up
// a voice.
TEST(NoteEvents, APolySlicePlayerPlaysFurtherSlicesWithinTheirBounds)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    adopt(h, 0, test::dcSample(10000, 0.3f));
    PlayerState& s = h.player(0);
    s.markerE.set(0.9f); // the player's span ends at frame 9000
    // Slice positions are fractions of the sample: with 10000 frames, 0.2 and 0.5 are frames 2000
    // and 5000. A slice ends where the next one starts.
    s.sliceSets.push(std::make_shared<const SliceSet>(SliceSet {{0.0f, 0.2f, 0.5f}}));
    s.poly.set(true);
    s.mode.set(2);
    h.run(1); // the slice table is taken
    // The four notes start ten frames apart, so they all meet in the first block and the last
    // three are candidates for the bank.
    s.patterns.push(makePattern(
        {{0.0, 0.5, 0, 1.0f}, {10.0 / kFpb, 0.5, 1, 1.0f}, {20.0 / kFpb, 0.5, 2, 1.0f}, {30.0 / kFpb, 0.5, 3, 1.0f}}));
    playFromTop(h, 0, 2);
    SequencerDrive d {h, 0, {}};
    d.block();
    const PolyBank& bank = h.channel(0).poly;
    // Stops here if a voice is empty, because the bounds of an unused voice would say nothing.
    ASSERT_TRUE(bank.voices[0].sample != nullptr && bank.voices[1].sample != nullptr);
    EXPECT_EQ(bank.voices[0].start, 2000);
    EXPECT_EQ(bank.voices[0].end, 5000);
    EXPECT_TRUE(bank.voices[0].isSlice);
    EXPECT_EQ(bank.voices[1].start, 5000);
    EXPECT_EQ(bank.voices[1].end, 9000) << "the last slice ends with the player's span";
    EXPECT_EQ(bank.voices[2].sample, nullptr) << "no slice 3";
}

// The mask that counts is the one in force at a hit's own frame, not at the block's start. Pad 0
// is dropped at frame 0 and heard at frame 200, with the switch at 128 between them. Notes 1 and 9
// pass before the switch with their numbers unchanged.
TEST(NoteEvents, AKitHitOnAPadWhosePartIsOffIsDroppedUntilTheMaskChanges)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    PlayerState& s = h.player(0);
    // A length of 0.001 beats is 24 frames, so the three short notes end at 24, 74 and 224, inside
    // the block. A note end wrongly passed to the kit would show up in the list.
    s.patterns.push(makePattern({{0.0, 0.001, 0, 1.0f}, {50.0 / kFpb, 0.001, 1, 1.0f}, {200.0 / kFpb, 0.001, 0, 0.5f},
        {60.0 / kFpb, 1, 9, 1}}));
    playFromTop(h, 0, 4);
    Engine::Channel& c = h.channel(0);
    // Bit n of the mask belongs to pad n, so 0xFE has just pad 0 off.
    c.kitEngine.partsBefore = 0xFE; // pad 0 off until frame 128
    c.kitEngine.partsAfter = 0xFF;
    c.kitEngine.partsSwitchAt = 128;
    // The block is opened by hand, without SequencerDrive, because kit notes go to the channel's
    // own list and not to the ring that SequencerDrive reads. The list count is reset first so
    // that it covers this block alone.
    h.transport.beginBlock();
    c.eventCount = 0;
    EXPECT_TRUE(h.engine->runSequencer(s, c, h.transport, 256, PlayMode::Kit));
    std::vector<std::pair<int, int>> notes;
    for (int k = 0; k < c.eventCount; ++k) {
        EXPECT_EQ(c.events[static_cast<std::size_t>(k)].kind, synth::NoteOn) << "ends are ignored by the kit";
        notes.emplace_back(c.events[static_cast<std::size_t>(k)].frame, c.events[static_cast<std::size_t>(k)].note);
    }
    // Sorted before comparing, so this test does not depend on the order in which the list was
    // filled.
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>> {{50, 1}, {60, 9}, {200, 0}}));
}

// 32 notes from the sequencer, then 97 from the event ring in two rounds: the list takes 128
// in taking order, sorted by offset, and drops the last.
TEST(NoteEvents, ASynthPlayerTakesAtMost128NoteEntriesInABlock)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    PlayerState& s = h.player(0);
    h.unity(s);
    std::vector<Note> notes;
    // Frames run backwards, from 255 down to 193, so the notes arrive in the wrong order and the
    // list has to sort them. At one beat long none of them ends in this block, which leaves 32
    // entries and no note ends.
    for (int k = 0; k < 32; ++k)
        notes.push_back({(255.0 - 2 * k) / kFpb, 1.0, k % 24, 1.0f});
    s.patterns.push(makePattern(notes));
    playFromTop(h, 0, 3);
    Engine::Channel& c = h.channel(0);
    h.transport.beginBlock();
    c.eventCount = 0;
    h.engine->runSequencer(s, c, h.transport, 256, PlayMode::Synth);
    ASSERT_EQ(c.eventCount, 32);
    // Puts a live trigger into the ring the way a played key would. The ASSERT proves the ring
    // took it, as a refused push would spoil the count below.
    const auto live = [&](int offset, int note) {
        VoiceEvent e;
        e.kind = VoiceEvent::kTrigger;
        e.offset = offset;
        e.note = static_cast<float>(note);
        e.live = true;
        ASSERT_TRUE(s.events.push(e));
    };
    // 64 events fill the ring's 64 cells. The remaining 33 have to wait until takeNoteEvents has
    // emptied it, hence the two rounds.
    for (int k = 0; k < 64; ++k)
        live(k, 30);
    h.engine->takeNoteEvents(s, c, 256);
    // The entries add up to 32 + 64 + 33 = 129. The last one carries note 40 so that it can be
    // recognised. Its offset of 132 would sort before the sequencer's notes at 193 and later, so
    // its absence shows that the limit goes by order of taking and not by time.
    for (int k = 0; k < 33; ++k)
        live(100 + k, k == 32 ? 40 : 31);
    h.engine->takeNoteEvents(s, c, 256);
    ASSERT_EQ(c.eventCount, 128);
    // Starts below zero so that an entry at frame 0 passes. Equal frames are allowed, because a
    // chord shares its frame.
    int prev = -1;
    for (int k = 0; k < c.eventCount; ++k) {
        const synth::SynthEvent& e = c.events[static_cast<std::size_t>(k)];
        EXPECT_GE(e.frame, prev) << "in offset order";
        prev = e.frame;
        EXPECT_NE(e.note, 40) << "the 129th was dropped";
    }
    // Runs the full list through the synth once, to show that a block with 128 entries still
    // renders and sounds.
    std::vector<float> l(256), r(256);
    c.synth.process(s, h.transport, c.events.data(), c.eventCount, l.data(), r.data(), 256);
    EXPECT_TRUE(c.synth.isSounding());
}

// The end is moved to frame 101, one after the start at 100. In a list ordered by frame the
// note-off can then not come ahead of its own note-on, which would leave the note sounding.
TEST(NoteEvents, AZeroLengthSynthNoteEndsAFrameAfterItStartsAndFallsSilent)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    PlayerState& s = h.player(0);
    h.unity(s);
    s.mode.set(3);
    // The length is in hundredths of a bar, so 2000 is 20 bars or 1,920,000 frames. The test runs
    // at most 1501 blocks, 384,256 frames, and a second pass cannot restart the note.
    s.seqLengthBarsX100.set(2000); // plays once within the test
    s.patterns.push(makePattern({{100.0 / kFpb, 0.0, 0, 1.0f}}));
    s.launchCommand.store(1);
    h.transport.setPlaying(true);
    h.step();
    Engine::Channel& c = h.channel(0);
    ASSERT_EQ(c.eventCount, 2);
    EXPECT_EQ(c.events[0].kind, synth::NoteOn);
    EXPECT_EQ(c.events[0].frame, 100);
    EXPECT_EQ(c.events[1].kind, synth::NoteOff);
    EXPECT_EQ(c.events[1].frame, 101);
    // Limits the wait for the release tail to 1500 blocks, eight seconds of sound, so a hanging
    // note fails the test instead of looping forever.
    int blocks = 0;
    while (c.synth.isSounding() && blocks < 1500) {
        h.step();
        ++blocks;
    }
    EXPECT_FALSE(c.synth.isSounding()) << "the note was released";
}

// Three ways in, each heard or listed after a single step: a held key into the poly bank, a live
// trigger into the synth's list, and another into the kit's. The transport is stopped throughout,
// so nothing comes from a pattern.
TEST(NoteEvents, HeldKeysAndLiveNotesReachTheirSourcesWithinTheBlock)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    adopt(h, 0, test::sineSample(48000, 440.0));
    PlayerState& poly = h.player(0);
    h.unity(poly);
    poly.mode.set(1);
    poly.poly.set(true);
    // The key's bit number is its semitone plus 36: bit 48 comes out as note 12 in the bank.
    poly.heldKeys[0].fetch_or(std::uint64_t {1} << 48); // +12
    h.step();
    ASSERT_TRUE(h.channel(0).poly.anyActive());
    EXPECT_EQ(h.channel(0).poly.voices[0].note, 12);
    EXPECT_GT(poly.level.get(), 0.05f) << "sounded in the same block";

    PlayerState& synthPlayer = h.player(1);
    h.unity(synthPlayer);
    synthPlayer.mode.set(3);
    PlayerState& kitPlayer = h.player(2);
    kitPlayer.mode.set(4);
    for (PlayerState* p : {&synthPlayer, &kitPlayer}) {
        // The same event goes to both players. Offset 30 has to come back as the list entry's
        // frame, and the live mark has to survive the move from ring to list.
        VoiceEvent e;
        e.kind = VoiceEvent::kTrigger;
        e.offset = 30;
        e.note = 2.0f;
        e.live = true;
        p->events.push(e);
    }
    h.step();
    for (int i : {1, 2}) {
        const Engine::Channel& c = h.channel(i);
        ASSERT_EQ(c.eventCount, 1);
        EXPECT_EQ(c.events[0].frame, 30);
        EXPECT_TRUE(c.events[0].live);
    }
    EXPECT_TRUE(h.channel(1).synth.isSounding());
    EXPECT_GT(synthPlayer.level.get(), 0.0f);
}

// Turning poly off must cut the bank within the next block, clear the held keys so they do not
// start again, and raise the generation by exactly one.
TEST(NoteEvents, SwitchingPolyOffSilencesTheBankAtOnceAndBumpsTheVoiceGeneration)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    adopt(h, 0, test::sineSample(96000, 440.0));
    PlayerState& s = h.player(0);
    h.unity(s);
    s.mode.set(1);
    s.poly.set(true);
    s.heldKeys[0].fetch_or(std::uint64_t {1} << 36);
    s.heldKeys[0].fetch_or(std::uint64_t {1} << 40);
    h.run(10);
    ASSERT_TRUE(h.channel(0).poly.anyActive());
    EXPECT_GT(h.musicPeak(h.rendered() - 256, 256), 0.3f);
    const std::int32_t generation = s.voiceGeneration.load();

    s.poly.set(false);
    // The frame count at the moment of the switch. The silence check at the end looks at the first
    // block rendered after it.
    const std::int64_t from = h.rendered();
    ASSERT_LT(h.latency(), 4096);
    h.step();
    EXPECT_FALSE(h.channel(0).poly.anyActive());
    EXPECT_EQ(s.voiceGeneration.load(), generation + 1);
    EXPECT_EQ(s.heldKeys[0].load(), 0u);
    // Zero here means that no sample reference is still waiting in the bank for room in the retire
    // ring.
    EXPECT_EQ(h.channel(0).poly.retiredCount, 0) << "their samples went back to the retire ring";
    // 20 blocks are 5120 frames, more than the 4096 that the latency was just checked to stay
    // under. The output belonging to the switched block has then come through and can be measured.
    h.run(20);
    EXPECT_LT(h.musicPeak(from, 256), 1e-3f) << "no release tail";
}

// The engine hands the bank its base rate and the one-shot's sustain loop every block.
TEST(NoteEvents, ThePolyBankGetsItsBaseRateAndSustainLoopFromThePlayer)
{
    struct Case {
        const char* name;
        int mode;
        float sampleRate; // 0: no sample
        float pitch;
        float sampleBpm;
        // The expected rate is 2^(pitch / 12) times the sample rate over the engine rate, and for
        // a loop also the song tempo over the sample's tempo. For the loop case that is 120 / 100
        // = 1.2.
        double baseRate;
    };
    for (const Case& c :
        {Case {"one-shot at 44.1 kHz, an octave up", 1, 44100.0f, 12.0f, 124.0f, 2.0 * 44100.0 / 48000.0},
            Case {"slice an octave down", 2, 48000.0f, -12.0f, 124.0f, 0.5},
            Case {"a one-shot does not follow the tempo", 1, 48000.0f, 0.0f, 60.0f, 1.0},
            Case {"a loop follows the tempo", 0, 48000.0f, 0.0f, 100.0f, 1.2},
            Case {"no sample: the engine rate stands in", 1, 0.0f, 7.0f, 124.0f, std::exp2(7.0 / 12.0)}}) {
        SCOPED_TRACE(c.name);
        EngineHost h(48000, 256, 2048, kExact);
        h.transport.setBpm(120.0);
        if (c.sampleRate > 0.0f)
            adopt(h, 0, test::makeSample(std::vector<float>(48000, 0.1f), {}, c.sampleRate));
        PlayerState& s = h.player(0);
        s.mode.set(c.mode);
        s.poly.set(true);
        s.pitchSemitones.set(c.pitch);
        s.sampleBpm.set(c.sampleBpm);
        h.step();
        EXPECT_NEAR(h.channel(0).poly.baseRate, c.baseRate, 1e-9);
        // The sustain loop is off in these cases, and -1 tells the bank that there is none.
        EXPECT_EQ(h.channel(0).poly.sustainStart, -1);
    }

    EngineHost h(48000, 256, 2048, kExact);
    adopt(h, 0, test::dcSample(48000, 0.1f));
    PlayerState& s = h.player(0);
    s.mode.set(1);
    s.poly.set(true);
    s.sustainLoop.set(true);
    // On 48000 frames the markers 0.25 and 0.75 give a loop from 12000 to 36000.
    s.markerLS.set(0.25f);
    s.markerLE.set(0.75f);
    s.gateOn.set(true);
    s.gateReleaseMs.set(100.0f);
    s.fadeInMs.set(-5.0f);
    // At 48 frames a millisecond, 10 ms is 480 frames. 1000 ms would be 48000 but is cut to 12000,
    // because the fade cannot reach back past the sample's start. The loop's length of 24000 would
    // be the looser limit here. A negative time becomes 0.
    for (const auto& [ms, xfade] : {std::pair {10.0f, 480}, std::pair {1000.0f, 12000}, std::pair {-1.0f, 0}}) {
        s.loopXfadeMs.set(ms);
        h.step();
        const PolyBank& bank = h.channel(0).poly;
        EXPECT_EQ(bank.sustainStart, 12000);
        EXPECT_EQ(bank.sustainEnd, 36000);
        EXPECT_EQ(bank.sustainXfade, xfade) << "held to the loop start and the loop length";
        EXPECT_TRUE(bank.gateOn);
        EXPECT_EQ(bank.gateReleaseFrames, 4800);
        EXPECT_EQ(bank.fadeInMs, 0.0f);
    }
}

// A synth player 0 at unity playing `pattern` from the transport's start, 120 BPM.
PlayerState& startSynth(EngineHost& h, PatternPtr pattern)
{
    h.transport.setBpm(120.0);
    PlayerState& s = h.player(0);
    h.unity(s);
    s.mode.set(3);
    s.patterns.push(std::move(pattern));
    // Asks for the launch but leaves the transport stopped, so that a test can stage fills and
    // follows before the first block runs.
    s.launchCommand.store(1);
    return s;
}

// The notes player 0 started in the last block, at their frames.
std::vector<std::pair<std::int64_t, int>> noteOns(const EngineHost& h)
{
    // Reads the channel's list as the last step left it, so it must be called before the next one.
    // Adding the block's start turns offsets into song frames.
    std::vector<std::pair<std::int64_t, int>> ons;
    const Engine::Channel& c = *h.engine->channels[0];
    for (int k = 0; k < c.eventCount; ++k)
        if (c.events[static_cast<std::size_t>(k)].kind == synth::NoteOn)
            ons.emplace_back(
                h.blockStart + c.events[static_cast<std::size_t>(k)].frame, c.events[static_cast<std::size_t>(k)].note);
    return ons;
}

// Fills and follow patterns reach a synth player through the engine at their bars.
TEST(NoteEvents, FillsAndFollowPatternsSwitchAtTheirBarsThroughTheEngine)
{
    // A bar is 96000 frames. The start pattern plays bars 0 and 1, the fill sounds for bar 2
    // alone, and the follow takes over from bar 3 and stays, so bar 4 still gives note 12.
    EngineHost h(48000, 256, 2048, kExact);
    PlayerState& s = startSynth(h, makePattern({{0.0, 0.5, 0, 1.0f}}));
    s.fillBar.set(2);
    s.fills.push(makePattern({{0.0, 0.5, 7, 1.0f}}));
    s.followTag.set(-2);
    s.followBar.set(3);
    s.follows.push(makePattern({{0.0, 0.5, 12, 1.0f}}));
    h.transport.setPlaying(true);
    std::vector<std::pair<std::int64_t, int>> ons;
    while (h.transport.position.load() < frameOf(20.0)) {
        h.step();
        for (const auto& on : noteOns(h))
            ons.push_back(on);
    }
    EXPECT_EQ(ons,
        (std::vector<std::pair<std::int64_t, int>> {
            {0, 0}, {frameOf(4.0), 0}, {frameOf(8.0), 7}, {frameOf(12.0), 12}, {frameOf(16.0), 12}}));
    // The position is the one at the start of the last block. 480000 frames are exactly 1875
    // blocks, so that block began at 479744, or beat 19.989, which is 3.989 within the four-beat
    // pattern.
    EXPECT_DOUBLE_EQ(s.seqSpan.get(), std::fmod((frameOf(20.0) - 256) / kFpb, 4.0));
}

// A follow the message thread sends for the bar its previous follow landed on lands all the
// same, at once when that bar has begun: land on bar 10, send an edit for bar 10 during bar
// 10, and it sounds in the next block.
TEST(NoteEvents, AFollowSentForTheBarThePreviousFollowLandedOnIsHeardInTheNextBlock)
{
    EngineHost h(48000, 256, 2048, kExact);
    PlayerState& s = startSynth(h, makePattern({{0.0, 0.5, 0, 1.0f}}));
    s.followTag.set(-1);
    s.followBar.set(10);
    // The note fills the whole bar, and so does the one in the edited pattern. When the edit
    // arrives a beat into the bar its note is still due, and can be started late. A half-beat note
    // would already be over.
    s.follows.push(makePattern({{0.0, 4.0, 12, 1.0f}}));
    h.transport.setPlaying(true);
    bool heard12 = false;
    // Bar 10 starts at beat 40, so running to beat 41 leaves the song inside the bar on which the
    // first follow landed.
    while (h.transport.position.load() < frameOf(41.0)) {
        h.step();
        for (const auto& on : noteOns(h))
            heard12 = heard12 || on.second == 12;
    }
    ASSERT_TRUE(heard12) << "the first follow landed on bar 10";
    ASSERT_EQ(h.channel(0).sequencer.lastFollowBar, 10);

    // The edited part, tag and bar stored before the push, as the message thread sends it.
    s.followTag.set(-1);
    // The same bar number as before is the point of the test: having landed on bar 10 once must
    // not make the sequencer ignore a new follow for it.
    s.followBar.set(10);
    ASSERT_TRUE(s.follows.push(makePattern({{0.0, 4.0, 20, 1.0f}})));
    h.step();
    ASSERT_EQ(noteOns(h).size(), 1u);
    EXPECT_EQ(noteOns(h)[0], (std::pair<std::int64_t, int> {h.blockStart, 20})) << "chased into the bar that has begun";
    h.step();
    EXPECT_NE(h.channel(0).sequencer.playing, nullptr);
    EXPECT_EQ(h.channel(0).sequencer.playing->notes.front().semi, 20);
}

TEST(NoteEvents, ALoopPlayerWithoutRollTakesAStagedFollowAtOnce)
{
    for (bool roll : {false, true}) {
        SCOPED_TRACE(roll);
        EngineHost h(48000, 256, 2048, kExact);
        h.transport.setBpm(120.0);
        PlayerState& s = h.player(0);
        s.loopFollowsRoll.set(roll);
        s.patterns.push(makePattern({{0.0, 0.5, 0, 1.0f}}));
        playFromTop(h, 0, 0);
        // A second reference is kept, so the check below can tell by identity whether this very
        // pattern is the one playing.
        auto follow = makePattern({{0.0, 0.5, 5, 1.0f}});
        // Bar 50 is far beyond the single block that runs. With roll the follow must still be
        // waiting, and without roll the bar is not waited for.
        s.followBar.set(50);
        s.follows.push(PatternPtr(follow));
        h.step();
        EXPECT_EQ(h.channel(0).sequencer.playing == follow, !roll);
    }
}

// Everything the sequencer and the poly bank let go of comes back to the message thread, and
// none of it is freed, nor anything allocated, on the audio thread.
TEST(NoteEvents, PatternsAndSamplesComeBackThroughTheirRetireRingsWithoutHeapTraffic)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120.0);
    h.keepHistory = false;
    // Weak references see whether a pattern is still alive without keeping it so.
    std::vector<std::weak_ptr<const Pattern>> patterns;
    // The patterns are built up front, in the test's own code. The 60 are used up in round 21 of
    // 40, which leaves the later rounds for the rest to come back.
    std::vector<PatternPtr> staged;
    for (int k = 0; k < 60; ++k) {
        auto p = makePattern({{0.0, 0.5, k % 12, 1.0f}, {1.5, 0.0, 3, 1.0f}, {2.0, 0.25, 5, 0.5f}});
        patterns.push_back(p);
        staged.push_back(std::move(p));
    }
    std::weak_ptr<const SampleData> shot;
    {
        // The inner scope and the move leave the test with no owning reference, so the sample's
        // life depends on the engine and the rings alone.
        auto sample = test::sineSample(20000, 330.0);
        shot = sample;
        h.load(1, std::move(sample));
    }
    PlayerState& synthPlayer = h.player(0);
    PlayerState& polyPlayer = h.player(1);
    synthPlayer.mode.set(3);
    polyPlayer.mode.set(1);
    polyPlayer.poly.set(true);
    polyPlayer.gateOn.set(true);
    synthPlayer.launchCommand.store(1);
    polyPlayer.launchCommand.store(1);
    h.transport.setPlaying(true);
    // Switched on after the setup. The loop below still loads a sample between runs and expects a
    // clean count, so the count covers the engine's blocks and not the message side's work.
    h.realtime = true;

    std::vector<PatternPtr> backPatterns;
    std::vector<test::SamplePtr> backSamples;
    std::size_t next = 0;
    for (int round = 0; round < 40; ++round) {
        const std::int64_t bar = h.transport.barAt(h.transport.position.load());
        // Message thread: new patterns, fills and follows, keys, a new sample; drain the rings.
        for (PlayerState* s : {&synthPlayer, &polyPlayer}) {
            if (next < staged.size())
                s->patterns.push(std::move(staged[next++]));
            if (round % 5 == 0 && next < staged.size()) {
                s->fillBar.set(bar + 1);
                s->fills.push(std::move(staged[next++]));
            }
            if (round % 7 == 0 && next < staged.size()) {
                s->followBar.set(bar + 1 + round % 2);
                s->followTag.set(round % 2 == 0 ? -2 : 0);
                s->follows.push(std::move(staged[next++]));
            }
        }
        // Flips one of ten keys a round, so keys are both pressed and let go while patterns and
        // samples change.
        polyPlayer.heldKeys[0].fetch_xor(std::uint64_t {1} << (30 + round % 10));
        // Poly goes off at round 20 and on again at 25, and the sample is replaced at 30. The bank
        // thus has to give up its references both when it is silenced and when the sample changes.
        if (round == 20)
            polyPlayer.poly.set(false);
        if (round == 25)
            polyPlayer.poly.set(true);
        if (round == 30)
            h.load(1, test::dcSample(5000, 0.2f));
        h.run(40);
        PatternPtr p;
        // The retire rings are emptied every round, as the message thread would do. The pattern
        // ring holds 15, and a ring left full could take nothing more back.
        for (PlayerState* s : {&synthPlayer, &polyPlayer})
            while (s->patternRetire.pop(p))
                backPatterns.push_back(std::move(p));
        test::SamplePtr sp;
        while (polyPlayer.sampleRetire.pop(sp))
            backSamples.push_back(std::move(sp));
    }
    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";

    // The test's own references have to go before the count, or patterns handed back correctly
    // would still look alive.
    backPatterns.clear();
    backSamples.clear();
    staged.clear();
    int alive = 0;
    for (const auto& w : patterns)
        alive += w.expired() ? 0 : 1;
    EXPECT_LE(alive, 10) << "only what the two sequencers still hold is alive";
    EXPECT_TRUE(shot.expired()) << "the replaced sample came back from the voice and the bank";
}

} // namespace
} // namespace jorv
