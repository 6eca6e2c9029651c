/*
 * Checks the synth engine from outside: a rig queues note, stop and kill events at frame numbers
 * that keep counting across calls to render, then the tests read the rendered samples and the
 * engine's own voices, held keys and control values. An event is queued before the render call
 * that reaches its frame, and what a test expects often hangs on how many frames past the event
 * that render ends. Times work out at 48 frames per millisecond. Some tests bypass the rig and
 * call process, runChorus or renderAll themselves; a test that does so with a running transport
 * brackets process with beginBlock and advance.
 */
#include "jorv/synth/SynthEngine.h"

#include "SynthRig.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

using namespace jorv::synth;
using jorv::synth::test::eventOf;
using jorv::synth::test::noteOff;
using jorv::synth::test::noteOn;
using jorv::synth::test::SynthRig;

namespace {

// The range is half open and is cut at the end of the buffer, and an empty range gives 0. A NaN
// sample leaves the peak unchanged, because std::max keeps its first argument when the comparison
// is false, so a peak of 0 does not by itself rule out NaN.
double peakOf(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, static_cast<double>(std::abs(x[i])));
    return p;
}

// The step into the frame at from is measured against the frame before it, so a range that starts
// exactly where a setting changes includes the jump across that change. Frame 0 has no
// predecessor, so the loop starts at 1 at the earliest.
double largestStep(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, x.size()); ++i)
        p = std::max(p, static_cast<double>(std::abs(x[i] - x[i - 1])));
    return p;
}

// The comparison with zero is exact, so even the faint first sample of an attack counts. A silent
// buffer returns its size, which callers use as the value for "no sound".
std::size_t firstSound(const std::vector<float>& x)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}

} // namespace

// Each event carries a distinct note number, so the notes alone show the resulting order. At frame
// 2 the stop comes before the two note-ons, and at frame 5 both note-offs come before the note-on.
// Events equal in frame and kind keep their input order: 2 before 4, and 3 before 5.
TEST(SynthEngineEvents, SortIsStableByFrameThenKind)
{
    SynthEvent e[] = {
        {5, NoteOn, 1, 1.0f, false},
        {2, NoteOn, 2, 1.0f, false},
        {5, NoteOff, 3, 0.0f, false},
        {2, NoteOn, 4, 1.0f, false},
        {5, NoteOff, 5, 0.0f, false},
        {0, Kill, 6, 0.0f, false},
        {2, StopSequenced, 7, 0.0f, false},
    };
    SynthEngine::sortEvents(e, 7);
    const int notes[] = {6, 7, 2, 4, 3, 5, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(e[i].note, notes[i]) << i;
    // Neither call may touch an element: the first has no array despite its count of 3, the second
    // has an array but a count of 0. Getting through them is the whole check.
    SynthEngine::sortEvents(nullptr, 3);
    SynthEngine::sortEvents(e, 0);
}

TEST(SynthEngineEvents, OutOfRangeNotesAndFrames)
{
    struct Case {
        int frame;
        int note;
        std::size_t firstFrame; // of the block's output; 256 = silent
    };
    // Frames outside the block are pulled to its nearest edge, so -5 sounds from frame 0 and 1000
    // from frame 255, the last of 256. Notes are not clamped: 72 and -72 still play, while one
    // semitone further is dropped and leaves the block silent.
    const Case cases[] = {{-5, 0, 0}, {1000, 0, 255}, {100, 72, 100}, {100, -72, 100}, {100, 73, 256}, {100, -73, 256}};
    for (const Case& c : cases) {
        SynthRig rig(true);
        rig.set(AmpAtt, 0.3f);
        SynthEvent e = noteOn(c.frame, c.note);
        float l[256];
        float r[256];
        rig.synth.process(*rig.state, *rig.transport, &e, 1, l, r, 256);
        EXPECT_EQ(firstSound(std::vector<float>(l, l + 256)), c.firstFrame) << c.frame << ", " << c.note;
    }

    // Unknown kinds are ignored.
    SynthRig rig(true);
    SynthEvent odd {0, 9, 0, 1.0f, false};
    float l[64];
    float r[64];
    rig.synth.process(*rig.state, *rig.transport, &odd, 1, l, r, 64);
    EXPECT_FALSE(rig.synth.isSounding());
}

TEST(SynthEngineEvents, SilenceBeforePrepareAndForEmptyBlocks)
{
    SynthRig rig(true);
    SynthEngine unprepared;
    SynthEvent e = noteOn(0, 0);
    float l[64];
    float r[64];
    // The buffers start at 1 so that reading silence afterwards proves process overwrote them,
    // rather than returning early and leaving them as they were.
    std::fill_n(l, 64, 1.0f);
    std::fill_n(r, 64, 1.0f);
    unprepared.process(*rig.state, *rig.transport, &e, 1, l, r, 64);
    EXPECT_EQ(peakOf(std::vector<float>(l, l + 64), 0, 64), 0.0);
    EXPECT_EQ(peakOf(std::vector<float>(r, r + 64), 0, 64), 0.0);
    EXPECT_FALSE(unprepared.isSounding());
}

TEST(SynthEnginePoly, NinthNoteStealsTheOldestIntoAFadeSlot)
{
    SynthRig rig(true);
    for (int i = 0; i < 8; ++i)
        rig.at(noteOn(i, i));
    rig.render(256);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.slotOf(i), i) << "lowest free slot first";
    rig.at(noteOn(300, 20));
    rig.render(100);
    EXPECT_EQ(rig.slotOf(20), 0);
    // The stolen note is still sounding in slot 8, yet slotOf no longer reports it: a note that
    // has moved to a fade slot does not count as being played.
    EXPECT_EQ(rig.slotOf(0), -1);
    const SynthVoice& fading = rig.synth.voices[8];
    EXPECT_TRUE(fading.active());
    EXPECT_EQ(fading.note, 0);
    // The steal happens at frame 300 and rendering has reached frame 356, so 56 of the 240 fade
    // frames are used and 184 remain. Rendering 183 more leaves exactly one, and the single frame
    // after that ends the voice.
    EXPECT_EQ(fading.fadeLeft, 240 - 56);
    rig.render(183);
    EXPECT_TRUE(rig.synth.voices[8].active());
    rig.render(1);
    EXPECT_FALSE(rig.synth.voices[8].active()) << "the stolen note ends 240 frames after the steal";
    EXPECT_EQ(rig.activeSlots(), 8);
}

TEST(SynthEnginePoly, StealingPrefersFadingThenReleasedThenOldest)
{
    struct Case {
        const char* what;
        std::vector<int> released; // notes let go, in this order
        int fadingSlot; // a playable slot fading out, -1 none
        int victimNote;
    };
    // Notes 0 to 7 go on one frame apart and fill slots 0 to 7, so note, slot and age order agree.
    // In the second case note 5 is let go before note 2, yet 2 is the victim: among released
    // voices the start decides, not the time of release.
    const std::vector<Case> cases = {
        {"all held: the oldest", {}, -1, 0},
        {"released ones before held ones, the oldest of them", {5, 2}, -1, 2},
        {"a fading one before anything else", {1}, 6, 6},
    };
    for (const Case& c : cases) {
        SynthRig rig(true);
        // A long release keeps the released voices ringing at frame 128. If they had ended, the
        // new note would take a free slot and nothing would be stolen.
        rig.set(AmpRel, 5000.0f);
        for (int i = 0; i < 8; ++i)
            rig.at(noteOn(i, i));
        rig.render(64);
        int frame = 64;
        for (int note : c.released)
            rig.at(noteOff(frame++, note));
        rig.render(64);
        // The fade is started by hand because an ordinary steal puts the fading voice in slot 8 or
        // 9, not in a playable slot. At 1000 frames it cannot run out before the note-on at frame
        // 128.
        if (c.fadingSlot >= 0)
            rig.synth.voices[static_cast<std::size_t>(c.fadingSlot)].startFade(1000);
        rig.at(noteOn(128, 40));
        rig.render(64);
        EXPECT_EQ(rig.synth.voices[8].note, c.victimNote) << c.what;
        // The new note takes over the victim's slot, and since slot and note numbers match in this
        // setup, the victim's note is also the expected slot.
        EXPECT_EQ(rig.slotOf(40), c.victimNote) << c.what;
    }
}

TEST(SynthEnginePoly, StealWithBothFadeSlotsBusyReusesTheShorterFade)
{
    SynthRig rig(true);
    for (int i = 0; i < 8; ++i)
        rig.at(noteOn(0, i));
    rig.at(noteOn(10, 20)); // steals note 0 into slot 8
    rig.at(noteOn(20, 21)); // steals note 1 into slot 9
    rig.at(noteOn(30, 22)); // slot 8 has 20 frames fewer left: its tail is replaced
    // The render stops one frame after the third steal. At frame 30 slot 8 has 240 - 20 = 220
    // frames left and slot 9 has 240 - 10 = 230, so slot 8 gives up its tail to note 2, whose own
    // fade has then advanced by one frame.
    rig.render(31);
    EXPECT_EQ(rig.synth.voices[8].note, 2);
    EXPECT_EQ(rig.synth.voices[8].fadeLeft, 240 - 1);
    EXPECT_EQ(rig.synth.voices[9].note, 1);

    // On a tie, slot 8.
    SynthRig tie(true);
    for (int i = 0; i < 8; ++i)
        tie.at(noteOn(0, i));
    tie.at(noteOn(5, 20));
    tie.at(noteOn(5, 21));
    tie.at(noteOn(5, 22));
    tie.render(6);
    EXPECT_EQ(tie.synth.voices[8].note, 2);
    EXPECT_EQ(tie.synth.voices[9].note, 1);
}

TEST(SynthEnginePoly, SameNoteRetriggersOrRestarts)
{
    // Reset off: one voice, struck again, its oscillators running on.
    SynthRig rig(true);
    // The short decay to a low sustain brings the level well down before frame 2000, so the second
    // strike has a real climb ahead of it and the voice is still in Attack when the render ends 28
    // frames later.
    rig.set(AmpSus, 0.2f);
    rig.set(AmpDec, 10.0f);
    rig.at(noteOn(0, 5));
    rig.at(noteOn(2000, 5, 0.5f));
    rig.render(2028);
    EXPECT_EQ(rig.activeSlots(), 1);
    // Age comes from a counter of strikes, not of frames: striking the same voice a second time
    // gives it 2.
    EXPECT_EQ(rig.synth.voices[0].age, 2u);
    EXPECT_EQ(rig.synth.voices[0].velocity, 0.5f);
    EXPECT_EQ(rig.synth.voices[0].stage, SynthVoice::Attack);

    // Reset on: the old note fades from slot 8 while the new one starts with zero phases,
    // exactly like a first note at the same frame.
    SynthRig reset(true);
    SynthRig fresh(true);
    for (SynthRig* r : {&reset, &fresh}) {
        r->set(O1Reset, 1.0f);
        r->set(O1Unison, 3.0f);
    }
    reset.at(noteOn(0, 5));
    reset.at(noteOn(100, 5));
    // The reference rig plays its only note at frame 100, so both voices have run the same 28
    // frames when their phases are compared. Any phase left over from the first note in the other
    // rig would break the exact match.
    fresh.at(noteOn(100, 5));
    reset.render(128);
    fresh.render(128);
    EXPECT_EQ(reset.activeSlots(), 2);
    EXPECT_TRUE(reset.synth.voices[8].active());
    EXPECT_EQ(reset.synth.voices[0].osc1.phase, fresh.synth.voices[0].osc1.phase);

    // Without reset, two notes start at different phases.
    SynthRig a(true);
    a.set(O1Unison, 3.0f);
    a.at(noteOn(0, 5));
    a.at(noteOn(0, 9));
    a.render(16);
    EXPECT_NE(a.synth.voices[0].osc1.phase, a.synth.voices[1].osc1.phase);
}

TEST(SynthEnginePoly, GlideAndLegato)
{
    // Glide on: a new note glides from the last note played.
    SynthRig rig(true);
    rig.set(VGlide, 100.0f);
    rig.at(noteOn(0, 0));
    rig.at(noteOff(1000, 0));
    rig.at(noteOn(2000, 12));
    // One frame past the note-on is enough to show where the glide starts: the pitch is still near
    // the old note 0, not at 12.
    rig.render(2001);
    const int slot = rig.slotOf(12);
    ASSERT_GE(slot, 0);
    EXPECT_LT(rig.synth.voices[static_cast<std::size_t>(slot)].pitch, 1.0f);
    // This reaches frame 6800, 4800 frames or 100 ms after the note-on. A glide covers about 99
    // percent of the distance in its set time, so 12 * exp(-4.6), about 0.12 semitones, should
    // remain. The two bounds, below 0.125 and above 0.1, hold it to that.
    rig.render(4799);
    EXPECT_NEAR(rig.synth.voices[static_cast<std::size_t>(slot)].pitch, 12.0f, 0.125f);
    EXPECT_GT(12.0f - rig.synth.voices[static_cast<std::size_t>(slot)].pitch, 0.1f) << "still gliding at 100 ms";

    // Legato on: glide only while another key is held.
    SynthRig legato(true);
    legato.set(VGlide, 100.0f);
    legato.set(VLegato, 1.0f);
    legato.at(noteOn(0, 0));
    legato.at(noteOff(100, 0));
    legato.at(noteOn(200, 7)); // detached: no glide
    legato.at(noteOn(300, 12)); // key 7 held: glides
    legato.render(301);
    // Exact equality works here because a note that does not glide is placed straight on its
    // pitch. Note 12 starts from 7, the last note played, so one frame later it is still below 8.
    EXPECT_EQ(legato.synth.voices[static_cast<std::size_t>(legato.slotOf(7))].pitch, 7.0f);
    EXPECT_LT(legato.synth.voices[static_cast<std::size_t>(legato.slotOf(12))].pitch, 8.0f);
}

TEST(SynthEngineMono, HeldKeysSlideWithoutRetriggering)
{
    // A slide time of 0 means that no separate slide time is set, and held-key slides then use the
    // glide time, here 200 ms.
    for (float slide : {0.0f, 40.0f}) {
        SynthRig rig(false);
        rig.set(VGlide, 200.0f);
        rig.set(VSlide, slide);
        rig.at(noteOn(0, 0));
        rig.at(noteOn(4800, 7));
        rig.render(4801);
        // A reference rather than a copy, so the later expectations see the voice as each further
        // render leaves it.
        const SynthVoice& v = rig.synth.voices[0];
        EXPECT_EQ(rig.activeSlots(), 1);
        EXPECT_EQ(v.note, 7);
        EXPECT_EQ(v.stage, SynthVoice::Decay) << "envelopes run on";
        const float ms = slide > 0.0f ? slide : 200.0f;
        // The pitch moves once every 16 frames, and 4.6 is close to ln 100, so about 1 percent of
        // the distance is left after ms milliseconds. For 40 ms the exponent is 73.6 / 1920,
        // giving a coefficient near 0.038; for 200 ms it is 73.6 / 9600, near 0.0076.
        EXPECT_NEAR(v.glideCoef, 1.0f - std::exp(-16.0f * 4.6f / (ms * 48.0f)), 1e-6f);
        // Releasing the newest slides back to the first.
        rig.at(noteOff(9600, 7));
        // This ends at frame 9601, one frame after the release of key 7, so the target has changed
        // but the gate must not have dropped: key 0 is still down.
        rig.render(4800);
        EXPECT_EQ(v.targetPitch, 0.0f);
        EXPECT_TRUE(v.gate);
        EXPECT_EQ(v.stage, SynthVoice::Decay);
        rig.at(noteOff(9700, 0));
        rig.render(200);
        EXPECT_EQ(v.stage, SynthVoice::Release);
        EXPECT_EQ(rig.synth.heldCount, 0);
    }
}

TEST(SynthEngineMono, DetachedNotesGlideOnlyWithoutLegato)
{
    struct Case {
        bool legato;
        bool stillRinging; // the first note's release has not ended
    };
    for (const Case& c : {Case {false, true}, Case {false, false}, Case {true, true}, Case {true, false}}) {
        SynthRig rig(false);
        rig.set(VGlide, 100.0f);
        rig.set(VLegato, c.legato ? 1.0f : 0.0f);
        // The gap between the notes is 2000 frames. A 1000 ms release is still sounding then,
        // while a 1 ms release ended long before. The expectations are the same for both, so the
        // previous pitch has to outlive the voice that played it.
        rig.set(AmpRel, c.stillRinging ? 1000.0f : 1.0f);
        rig.at(noteOn(0, 0));
        rig.at(noteOff(1000, 0));
        rig.at(noteOn(3000, 12));
        rig.render(3001);
        const SynthVoice& v = rig.synth.voices[0];
        EXPECT_EQ(v.note, 12);
        EXPECT_EQ(v.stage, SynthVoice::Attack) << "a detached note restarts the envelopes";
        if (c.legato)
            EXPECT_EQ(v.pitch, 12.0f) << "starts at its own pitch";
        else
            EXPECT_LT(v.pitch, 1.0f) << "glides from the previous note";
    }
}

TEST(SynthEngineMono, SeventeenKeysDropTheOldest)
{
    SynthRig rig(false);
    for (int i = 0; i < 17; ++i)
        rig.at(noteOn(i, i));
    rig.render(32);
    EXPECT_EQ(rig.synth.heldCount, 16);
    // Keys are held oldest first. With room for 16, the seventeenth pushes out note 0 and the rest
    // move down by one, so index 0 holds note 1 and index 15 holds note 16.
    EXPECT_EQ(rig.synth.held[0].note, 1);
    EXPECT_EQ(rig.synth.held[15].note, 16);
    // Striking a held key again moves it to the top.
    rig.at(noteOn(40, 3));
    rig.render(16);
    EXPECT_EQ(rig.synth.heldCount, 16);
    EXPECT_EQ(rig.synth.held[15].note, 3);
    // Note 3 sat at index 2, after 1 and 2. Taking it out moves note 4 into that place before 3 is
    // added at the end, so the key appears once and the count stays at 16.
    EXPECT_EQ(rig.synth.held[2].note, 4);
}

TEST(SynthEngineStop, StopSequencedKeepsLiveNotes)
{
    SynthRig poly(true);
    // The last argument marks a note as live. This one is sequenced and must be released by the
    // stop, while the live note in slot 1 keeps its gate.
    poly.at(noteOn(0, 0, 1.0f, false));
    poly.at(noteOn(0, 4, 1.0f, true));
    poly.at(eventOf(100, StopSequenced));
    poly.render(128);
    EXPECT_FALSE(poly.synth.voices[static_cast<std::size_t>(0)].gate);
    EXPECT_TRUE(poly.synth.voices[1].gate);
    EXPECT_EQ(poly.synth.voices[1].note, 4);

    // Mono: the voice slides to the newest live note.
    SynthRig mono(false);
    mono.set(VGlide, 50.0f);
    mono.set(VSlide, 300.0f); // not consulted by a stop
    mono.at(noteOn(0, 2, 1.0f, true));
    mono.at(noteOn(10, 5, 1.0f, true));
    mono.at(noteOn(20, 9, 1.0f, false));
    mono.at(eventOf(100, StopSequenced));
    mono.render(128);
    const SynthVoice& v = mono.synth.voices[0];
    EXPECT_TRUE(v.gate);
    EXPECT_EQ(v.note, 5);
    EXPECT_TRUE(v.live);
    // The coefficient tells the two times apart: the 50 ms glide gives about 0.030, where the 300
    // ms slide would give about 0.005. Taking away the sequenced note 9 leaves the live keys 2 and
    // 5 held, and the voice goes to 5, the newer.
    EXPECT_NEAR(v.glideCoef, 1.0f - std::exp(-16.0f * 4.6f / (50.0f * 48.0f)), 1e-6f);
    EXPECT_EQ(mono.synth.heldCount, 2);

    // With no live key left the voice is released.
    SynthRig alone(false);
    // This note leaves out the live argument and so counts as sequenced, which is why the stop
    // finds no key to fall back to.
    alone.at(noteOn(0, 2));
    alone.at(eventOf(50, StopSequenced));
    alone.render(64);
    EXPECT_EQ(alone.synth.voices[0].stage, SynthVoice::Release);
}

TEST(SynthEngineStop, PolyModeSwitchAndVoiceGenerationReleaseEverything)
{
    for (bool viaGeneration : {false, true}) {
        SynthRig rig(true);
        for (int i = 0; i < 3; ++i)
            rig.at(noteOn(0, i));
        rig.render(256);
        EXPECT_EQ(rig.activeSlots(), 3);
        if (viaGeneration)
            rig.state->voiceGeneration.fetch_add(1);
        else
            rig.state->poly.set(false);
        rig.render(16);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(rig.synth.voices[static_cast<std::size_t>(i)].gate);
            EXPECT_EQ(rig.synth.voices[static_cast<std::size_t>(i)].stage, SynthVoice::Release);
        }
        // The unison cap shows which mode the engine is in after the release: 4 oscillators per
        // voice in poly, 7 in mono. Raising the voice generation releases the voices but leaves
        // the mode poly.
        EXPECT_EQ(rig.synth.ctl.unisonCap, viaGeneration ? 4 : 7);
    }
}

TEST(SynthEngineKill, FadesEverySlotOutIn240Frames)
{
    SynthRig rig(true);
    for (int i = 0; i < 9; ++i)
        rig.at(noteOn(0, i)); // one of them in a fade slot
    // The ninth note steals at frame 0, and its victim's 240-frame fade is over by frame 256, so
    // the eight playable slots are what remains for the kill to fade.
    rig.render(256);
    ASSERT_EQ(rig.activeSlots(), 8);
    rig.synth.kill();
    // The held keys are forgotten at once, inside kill, while the voices need rendered frames to
    // fade out.
    EXPECT_EQ(rig.synth.heldCount, 0);
    // The block loop kills again and renders without events every block.
    for (int block = 0; block < 3; ++block) {
        rig.synth.kill();
        rig.render(64);
    }
    EXPECT_TRUE(rig.synth.isSounding());
    rig.synth.kill();
    // The loop has rendered 3 * 64 = 192 frames, and these 47 make 239, one short of the end. If
    // any of the repeated kills restarted the fade, the voices would still be sounding at frame
    // 240.
    rig.render(47);
    EXPECT_TRUE(rig.synth.isSounding());
    rig.render(1);
    EXPECT_FALSE(rig.synth.isSounding()) << "240 frames after the first kill";
    rig.render(64);
    EXPECT_EQ(peakOf(rig.left, rig.left.size() - 64, rig.left.size()), 0.0);

    // A kill event in the list works the same way.
    SynthRig ev(false);
    ev.at(noteOn(0, 0));
    ev.at(eventOf(100, Kill));
    // The kill lands at frame 100, so the fade ends at 100 + 240 = 340 and one frame is still due
    // here.
    ev.render(339);
    EXPECT_TRUE(ev.synth.isSounding());
    ev.render(1);
    EXPECT_FALSE(ev.synth.isSounding());
}

TEST(SynthEngineKill, SoundingEndsAfterTheRelease)
{
    SynthRig rig(true);
    rig.set(AmpRel, 100.0f);
    rig.at(noteOn(0, 0));
    rig.at(noteOff(4800, 0));
    rig.render(4800);
    EXPECT_TRUE(rig.synth.isSounding());
    // 100 ms release: 1 to 0.00001 in 2.5 release times.
    rig.render(11800);
    EXPECT_TRUE(rig.synth.isSounding());
    // The level falls to 1 percent per release time, so 0.00001 takes 2.5 of them: 2.5 * 4800 =
    // 12000 frames. The checks stand at 11800 and 12200 frames after the note-off, on either side
    // of that point.
    rig.render(400);
    EXPECT_FALSE(rig.synth.isSounding());
}

TEST(SynthEngineLfo, SyncedLfoFollowsTheSongPosition)
{
    SynthRig rig(true);
    rig.transport->setBpm(90.0);
    rig.transport->setPlaying(true);
    rig.set(L2Div, 8.0f); // 1/8: half a beat per cycle
    rig.at(noteOn(0, 0));
    rig.render(256 * 10);
    // At 90 bpm a beat lasts 32000 frames, so a half-beat cycle lasts 16000. Frame 2304 then gives
    // a phase of 2304 / 16000 = 0.144.
    const double fpb = 48000.0 * 60.0 / 90.0;
    // The last block started at frame 2304: beat 2304 / fpb.
    EXPECT_NEAR(rig.synth.ctl.lfo2Phase, (2304.0 / fpb) / 0.5, 1e-9);
    EXPECT_NEAR(rig.synth.ctl.lfo2Step, 1.0 / (fpb * 0.5), 1e-12);

    // Stopped: runs on at the same rate from where it was.
    const double before = rig.synth.ctl.lfo2Phase;
    rig.transport->setPlaying(false);
    rig.render(256);
    // The control value holds the phase at the start of the latest block. The last playing block
    // started at before, so the first stopped block must start 256 frames later, with no jump and
    // no repeat.
    EXPECT_NEAR(rig.synth.ctl.lfo2Phase, before + 256.0 / (fpb * 0.5), 1e-9);
    rig.render(256);
    EXPECT_NEAR(rig.synth.ctl.lfo2Phase, before + 512.0 / (fpb * 0.5), 1e-9);
}

TEST(SynthEngineLfo, TremoloPeriodFollowsTheTempo)
{
    // A square LFO 2 at full tremolo silences every other half cycle: the gaps come once
    // per division at the project tempo.
    for (double bpm : {120.0, 150.0}) {
        SynthRig rig(true);
        rig.transport->setBpm(bpm);
        rig.transport->setPlaying(true);
        rig.set(L2Shape, 3.0f);
        rig.set(L2Div, 5.0f); // a quarter note
        rig.set(L2Amp, 1.0f);
        rig.set(O1Shape, 3.0f);
        rig.at(noteOn(0, 12));
        rig.render(96000);
        // Block peaks of 256 frames: count rises from silent to sounding.
        std::vector<int> rises;
        // Starting as loud keeps the onset of the note itself from being counted as a rise; only a
        // return from a silent gap counts.
        bool wasLoud = true;
        for (std::size_t b = 0; b + 256 <= rig.left.size(); b += 256) {
            const bool loud = peakOf(rig.left, b, b + 256) > 0.05;
            if (loud && !wasLoud)
                rises.push_back(static_cast<int>(b));
            wasLoud = loud;
        }
        // Two rises are needed to measure one period. Without this check the loop below could
        // compare nothing and still pass.
        ASSERT_GE(rises.size(), 2u);
        const double period = 48000.0 * 60.0 / bpm;
        // The periods are 24000 frames at 120 bpm and 19200 at 150. Each rise is known only to its
        // 256-frame block, so a distance may be off by up to one block, which the tolerance of 257
        // allows.
        for (std::size_t i = 1; i < rises.size(); ++i)
            EXPECT_NEAR(rises[i] - rises[i - 1], period, 257.0) << bpm;
    }
}

TEST(SynthEngineLfo, FreeLfoRunsInHertz)
{
    SynthRig rig(true);
    rig.set(L2Sync, 0.0f);
    rig.set(L2Rate, 3.0f);
    rig.render(256);
    rig.render(256);
    EXPECT_NEAR(rig.synth.ctl.lfo2Step, 3.0 / 48000.0, 1e-7);
    // Two different moments after two blocks: the control value is the phase at the start of the
    // second block, 256 * 3 / 48000 = 0.016, while the free-running phase has already moved on to
    // the start of the next block, 0.032.
    EXPECT_NEAR(rig.synth.ctl.lfo2Phase, 256.0 * 3.0 / 48000.0, 1e-6);
    EXPECT_NEAR(rig.synth.lfo2FreePhase, 512.0 * 3.0 / 48000.0, 1e-6);
}

TEST(SynthEngineChorus, WetMixRampsAcrossTheBlock)
{
    SynthEngine synth;
    synth.prepare(48000.0, 512, Wavetables::shared());
    EXPECT_EQ(synth.chorusL.size(), 4096u);
    // The mask wraps a position with a bitwise and, which works only because the line length is a
    // power of two.
    EXPECT_EQ(synth.chorusMask, 4095);
    const auto i = static_cast<std::size_t>(FxChorus);
    synth.ctl.values[static_cast<std::size_t>(FxCdepth)] = 0.0f; // a fixed 12 ms tap
    synth.ctl.values[static_cast<std::size_t>(FxCrate)] = 0.6f;

    // Off: the block is only written into the lines.
    std::vector<float> l(512, 1.0f);
    std::vector<float> r(512, -1.0f);
    // Equal from and values entries hold the mix steady across the block. runChorus ramps between
    // the two and does not move from on by itself, so this test sets both ends by hand.
    synth.ctl.from[i] = synth.ctl.values[i] = 0.0f;
    synth.runChorus(l.data(), r.data(), 512);
    EXPECT_EQ(l, std::vector<float>(512, 1.0f));
    EXPECT_EQ(synth.chorusWrite, 512);

    // 0 to 1 across one block: the wet share rises from 0 to 0.5 frame by frame. The tap
    // 576 frames back still reads silence for the first 64 frames, then the ones.
    synth.ctl.values[i] = 1.0f;
    // This block is written from position 512, so frame n reads position n - 64. Up to frame 63
    // that is negative and wraps to a part of the line not written yet. The output is then the dry
    // 1 less the wet share: at frame 32, 1 - 0.5 * 32 / 512 = 0.96875.
    synth.runChorus(l.data(), r.data(), 512);
    for (int n = 0; n < 64; ++n)
        ASSERT_NEAR(l[static_cast<std::size_t>(n)], 1.0f - 0.5f * n / 512.0f, 1e-6f) << n;
    // From here the tap returns the ones of the first block, and mixing 1 with 1 gives 1 at any
    // wet share. Frame 64 is left out because its tap lies right on the edge between silence and
    // the ones.
    for (int n = 65; n < 512; ++n)
        ASSERT_NEAR(l[static_cast<std::size_t>(n)], 1.0f, 1e-6f) << n;
    EXPECT_NEAR(r[32], -1.0f + 0.5f * 32 / 512.0f, 1e-6f);

    // Fully on: half dry, half delayed.
    synth.ctl.from[i] = 1.0f;
    std::vector<float> step(512, 0.0f);
    std::vector<float> quiet(512, 0.0f);
    synth.runChorus(step.data(), quiet.data(), 512);
    // The third block is written from position 1024, so its first frame reads position 448, inside
    // the first block. With a dry input of 0, half of that 1 is all that comes out.
    EXPECT_NEAR(step[0], 0.5f, 1e-6f) << "the ones from 576 frames ago";
}

TEST(SynthEngineChorus, ModulatedTapsFollowTheLfoFrameByFrame)
{
    // With the delay swept by the LFO, each side reads its line between two stored frames,
    // through the line's wrap and the write position's, at positions that cross whole frames.
    // Every frame must give the bits of the tap read frame by frame from the same sine and
    // cosine (turned frame by frame from the block's start, as the chorus does), however the
    // blocks fall.
    SynthEngine synth;
    synth.prepare(48000.0, 512, Wavetables::shared());
    // Sets both ends of the block's ramp to the same value, so the mix stays constant and the
    // reference below can use a fixed 0.8.
    const auto set = [&synth](P p, float v) {
        synth.ctl.from[static_cast<std::size_t>(p)] = synth.ctl.values[static_cast<std::size_t>(p)] = v;
    };
    set(FxChorus, 0.8f);
    set(FxCdepth, 0.9f);
    set(FxCrate, 7.0f);
    const auto mask = static_cast<std::int32_t>(synth.chorusL.size()) - 1;
    std::vector<float> lineL(synth.chorusL.size(), 0.0f);
    std::vector<float> lineR(synth.chorusR.size(), 0.0f);
    std::int32_t w = 0;
    double phase = 0.0;
    const double base = 0.012 * 48000.0;
    // The delay swings around 576 frames by about 259, so the taps reach from roughly 317 to 835
    // frames back. The float constants are widened to double, as in the engine's float settings,
    // because the comparison below is bit for bit.
    const double depth = static_cast<double>(0.9f) * 0.006 * 48000.0;
    const double step = static_cast<double>(7.0f) / 48000.0;
    // Floor rounds down for negative positions too, so the fraction stays between 0 and 1. The
    // mask then turns an index such as -64 into 4032, the matching place near the end of the line.
    const auto tap = [mask](const std::vector<float>& line, double p) {
        const double fl = std::floor(p);
        const auto j = static_cast<std::int32_t>(fl);
        const float a = line[static_cast<std::size_t>(j & mask)];
        const float b = line[static_cast<std::size_t>((j + 1) & mask)];
        return a + (b - a) * static_cast<float>(p - fl);
    };
    std::uint32_t seed = 5;
    int mismatches = 0;
    // The lengths add up to 5127 frames, more than the 4096 in the line. The write position wraps
    // inside the 512-frame block that starts at 4039, after 57 frames, and the odd lengths make
    // block starts fall at uneven positions.
    for (const int n : {500, 37, 512, 1, 300, 512, 512, 129, 512, 512, 512, 512, 64, 512}) {
        std::vector<float> l(static_cast<std::size_t>(n));
        std::vector<float> r(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Unsigned overflow is well defined, so the noise is the same on every run. Reading
            // the bits as signed and scaling by 2 to the power -31 gives samples from -1 to 1.
            seed = seed * 1664525u + 1013904223u;
            l[static_cast<std::size_t>(i)] = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-31f;
            r[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.01f * static_cast<float>(w + i));
        }
        std::vector<float> wantL = l;
        std::vector<float> wantR = r;
        // Sine and cosine are computed afresh from the phase once per block and then only rotated.
        // Carrying them over from the previous block would round differently and lose the exact
        // match.
        double s = std::sin(2.0 * std::numbers::pi * phase);
        double c = std::cos(2.0 * std::numbers::pi * phase);
        const double turnSin = std::sin(2.0 * std::numbers::pi * step);
        const double turnCos = std::cos(2.0 * std::numbers::pi * step);
        for (std::size_t i = 0; i < wantL.size(); ++i) {
            // The dry sample goes into the line before the tap is read and before the wet signal
            // is mixed in, so the chorus does not feed its own output back.
            lineL[static_cast<std::size_t>(w)] = wantL[i];
            lineR[static_cast<std::size_t>(w)] = wantR[i];
            const float tapL = tap(lineL, static_cast<double>(w) - (base + depth * s));
            const float tapR = tap(lineR, static_cast<double>(w) - (base + depth * c));
            // The phase is added up one frame at a time instead of as n * step, since its rounding
            // must end on the very double that chorusPhase is compared with.
            phase += step;
            if (phase >= 1.0)
                phase -= 1.0;
            // The new sine waits in a temporary because the cosine's update still needs the old
            // one.
            const double nextS = s * turnCos + c * turnSin;
            c = c * turnCos - s * turnSin;
            s = nextS;
            wantL[i] += (tapL - wantL[i]) * (0.8f * 0.5f);
            wantR[i] += (tapR - wantR[i]) * (0.8f * 0.5f);
            w = (w + 1) & mask;
        }
        synth.runChorus(l.data(), r.data(), n);
        // Comparing bytes is stricter than comparing floats: it tells 0 from -0. Mismatches are
        // counted rather than reported singly, so one wrong tap does not print thousands of
        // failures.
        for (std::size_t i = 0; i < l.size(); ++i)
            mismatches += (std::memcmp(&l[i], &wantL[i], sizeof(float)) != 0)
                + (std::memcmp(&r[i], &wantR[i], sizeof(float)) != 0);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(synth.chorusWrite, w);
    EXPECT_EQ(synth.chorusPhase, phase);
}

TEST(SynthEngineFaults, NonFiniteBlockIsSilencedAndCounted)
{
    SynthRig rig(true);
    rig.at(noteOn(0, 0));
    rig.at(noteOn(0, 7));
    rig.render(512);
    ASSERT_EQ(rig.activeSlots(), 2);
    // The fault is planted in one voice only, yet both voices are expected to be gone afterwards:
    // a fault found in the finished block clears the whole engine. It counts once for the block,
    // not once per sample.
    rig.synth.voices[1].gain = std::numeric_limits<float>::infinity();
    rig.render(256);
    EXPECT_EQ(peakOf(rig.left, 512, 768), 0.0);
    EXPECT_EQ(peakOf(rig.right, 512, 768), 0.0);
    EXPECT_EQ(rig.activeSlots(), 0);
    EXPECT_EQ(rig.synth.faults(), 1u);
    // Plays on from the next block.
    rig.at(noteOn(800, 3));
    rig.render(256);
    EXPECT_GT(peakOf(rig.left, 800, 1024), 0.01);
    for (float x : rig.left)
        ASSERT_TRUE(std::isfinite(x));

    // A poisoned chorus line: the lines are cleared with the block.
    SynthRig chorus(true);
    chorus.set(FxChorus, 1.0f);
    chorus.at(noteOn(0, 0));
    chorus.render(512);
    std::fill(chorus.synth.chorusL.begin(), chorus.synth.chorusL.end(), std::numeric_limits<float>::quiet_NaN());
    chorus.render(256);
    EXPECT_EQ(peakOf(chorus.left, 512, 768), 0.0);
    EXPECT_EQ(chorus.synth.faults(), 1u);
    // Clearing the lines matters beyond this block: a NaN left in them would be read again by
    // later taps and would spoil block after block.
    for (float x : chorus.synth.chorusL)
        ASSERT_EQ(x, 0.0f);
}

TEST(SynthEngineFaults, FaultedVoiceIsResetAndCounted)
{
    SynthRig rig(true);
    rig.at(noteOn(0, 0));
    rig.at(noteOn(0, 4));
    rig.render(256);
    // A fault in a voice's filter state is dealt with inside that voice, unlike the infinite gain
    // above: only this voice is reset, the count rises by one, and the block is kept.
    rig.synth.voices[0].svf[1] = std::numeric_limits<float>::infinity();
    rig.render(256);
    EXPECT_EQ(rig.synth.faults(), 1u);
    EXPECT_FALSE(rig.synth.voices[0].active());
    EXPECT_TRUE(rig.synth.voices[1].active()) << "the other voice plays on";
    for (float x : rig.left)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(SynthEngineFaults, WildSettingsNeverReachTheOutput)
{
    // Whatever lands in the targets (NaN, infinities, huge values), the output is finite.
    const float wild[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (float w : wild) {
        SynthRig rig(true);
        for (const ParamSpec& s : kParams) {
            // Converting NaN, an infinity or a float beyond the integer range to an integer is
            // undefined in C++. Stepped parameters therefore get 0 for non-finite values, and 1e30
            // is first clamped to 1e9, which fits in 32 bits.
            if (s.curve == Curve::Stepped)
                rig.state->synth.steps[static_cast<std::size_t>(s.id)].store(
                    std::isfinite(w) ? static_cast<std::int32_t>(std::clamp(w, -1e9f, 1e9f)) : 0);
            else
                rig.state->synth.params[static_cast<std::size_t>(s.id)].set(w);
        }
        rig.state->pitchSemitones.set(w);
        rig.state->detuneCents.set(w);
        rig.at(noteOn(0, 0));
        rig.at(noteOn(10, 70));
        rig.render(4096);
        for (float x : rig.left)
            ASSERT_TRUE(std::isfinite(x)) << w;
        for (float x : rig.right)
            ASSERT_TRUE(std::isfinite(x)) << w;
    }
}

TEST(SynthEngineFades, ChangesMidNoteDoNotClick)
{
    // A low sine, then one change during the note. An instant switch would jump by a large
    // part of the level; behind a fade no frame steps further than the steady signals do.
    struct Case {
        const char* what;
        P param;
        float from;
        float to;
        float cutoff;
    };
    const Case cases[] = {
        {"shape sine to triangle", O1Shape, 3.0f, 2.0f, 20000.0f},
        {"shape sine to wavetable", O1Shape, 3.0f, 4.0f, 20000.0f},
        {"filter low-pass to high-pass", FltType, 0.0f, 2.0f, 300.0f},
        {"filter 24 dB to 12 dB", FltSlope, 1.0f, 0.0f, 300.0f},
        {"unison 1 to 4", O1Unison, 1.0f, 4.0f, 20000.0f},
    };
    for (const Case& c : cases) {
        SynthRig rig(false);
        rig.set(O1Shape, 3.0f);
        rig.set(O1Bank, 4.0f); // all twelve organ drawbars
        rig.set(O1Pos, 1.0f);
        rig.set(FltCutoff, c.cutoff);
        rig.set(FltReso, 0.0f);
        // The value under test is set after the common patch, so it wins where both set the same
        // parameter. The note starts with it, and the change at frame 9600 is then the only
        // difference.
        rig.set(c.param, c.from);
        rig.at(noteOn(0, -24));
        rig.render(9600);
        // The two steady stretches, before the change and well after it, show how far each sound
        // moves per frame by its own waveform. A sine two octaves below middle C, about 65 Hz,
        // moves at most about 0.0086 of its peak per frame.
        const double before = largestStep(rig.left, 4800, 9600);
        rig.set(c.param, c.to);
        rig.render(9600);
        const double after = largestStep(rig.left, 14400, 19200);
        // These 480 frames, 10 ms, start with the first frame rendered after the change, so an
        // immediate jump is caught as well.
        const double during = largestStep(rig.left, 9600, 9600 + 480);
        const double level = peakOf(rig.left, 4800, 9600);
        // A fade over 240 frames between two sounds can add about level / 240 to each frame's
        // step, on top of the steps of the sounds themselves. The second bound is fixed, so a
        // steady sound with large steps of its own cannot excuse a click.
        EXPECT_LE(during, 1.2 * std::max(before, after) + level / 240.0) << c.what;
        EXPECT_LT(during, 0.1 * level) << c.what;
    }
}

TEST(SynthEnginePitch, PlayerPitchRampsAcrossTheBlock)
{
    SynthRig rig(true);
    rig.at(noteOn(0, 0));
    rig.render(256);
    EXPECT_EQ(rig.synth.ctl.pitchFrom, 0.0f);
    rig.state->pitchSemitones.set(2.0f);
    rig.state->detuneCents.set(50.0f);
    rig.render(256);
    EXPECT_EQ(rig.synth.ctl.pitchFrom, 0.0f);
    // Semitones and cents add up to one value: 2 + 50 / 100 = 2.5. The block that first sees the
    // change ramps from the old 0, and the next one starts where that ramp ended.
    EXPECT_EQ(rig.synth.ctl.pitchTo, 2.5f);
    rig.render(256);
    EXPECT_EQ(rig.synth.ctl.pitchFrom, 2.5f);

    // A retune snap starts the next block at its end value.
    rig.state->pitchSemitones.set(-3.0f);
    // Without the snap the next block would ramp from 2.5 down to -3 + 0.5 = -2.5, an audible
    // slide. The flag serves for a single block and is cleared by it.
    rig.synth.pitchSnap = true;
    rig.render(256);
    EXPECT_EQ(rig.synth.ctl.pitchFrom, -2.5f);
    EXPECT_FALSE(rig.synth.pitchSnap);
}

TEST(SynthEnginePresets, EveryFactoryPresetSoundsMiddleC)
{
    for (const FactoryPreset& preset : factoryPresets()) {
        SynthRig rig;
        bool found = false;
        applyPatch(*rig.state, parsePatch(preset.text, &found), true, true);
        ASSERT_TRUE(found);
        rig.at(noteOn(0, 0, 0.8f));
        rig.at(noteOff(48000, 0));
        // One second held and half a second after the note-off, so the release is checked for
        // non-finite samples and faults too.
        rig.render(48000 + 24000);
        for (std::size_t i = 0; i < rig.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(rig.left[i])) << preset.name;
            ASSERT_TRUE(std::isfinite(rig.right[i])) << preset.name;
        }
        // The louder of the two channels is taken, and only over the held second, so a preset
        // passes even if it favours one side.
        const double peak = std::max(peakOf(rig.left, 0, 48000), peakOf(rig.right, 0, 48000));
        EXPECT_GT(peak, 0.01) << preset.name;
        EXPECT_LT(peak, 2.0) << preset.name;
        EXPECT_EQ(rig.synth.faults(), 0u) << preset.name;
    }
}

TEST(SynthEngineRealtime, NoHeapTrafficWhileRendering)
{
    SynthRig rig(true);
    bool found = false;
    applyPatch(*rig.state, parsePatch(factoryPreset("SUPERSAW")->text, &found), true, true);
    rig.set(VGlide, 80.0f);
    rig.set(FxChorus, 0.5f);
    rig.set(FltDrive, 0.6f);
    rig.transport->setPlaying(true);
    std::vector<float> l(512);
    std::vector<float> r(512);
    std::vector<SynthEvent> events;
    // The space is reserved before counting starts. A block adds at most 10 + 1 + 1 = 12 events,
    // so as long as that fits the reserve, push_back does not allocate and a counted allocation
    // comes from the code under test.
    events.reserve(kMaxSynthEvents);
    const auto counts = jorv::test::heapOpsDuring([&] {
        // The uneven divisors make the changes fall in many combinations: steals, stops, mode
        // switches, kills and shape changes meet each other in different blocks instead of always
        // arriving together.
        for (int block = 0; block < 400; ++block) {
            events.clear();
            if (block % 7 == 0)
                for (int k = 0; k < 10; ++k)
                    events.push_back(noteOn(k * 13, (block + k * 5) % 40 - 20, 0.9f, (k & 1) != 0));
            if (block % 5 == 0)
                events.push_back(noteOff(100, (block % 40) - 20));
            if (block % 50 == 10)
                events.push_back(eventOf(200, StopSequenced));
            if (block % 60 == 30)
                rig.state->poly.set(!rig.state->poly.get());
            if (block % 45 == 44)
                rig.synth.kill();
            if (block % 33 == 0)
                rig.set(O1Shape, static_cast<float>(block % 5));
            if (block % 21 == 0)
                rig.set(O1Unison, static_cast<float>(1 + block % 7));
            if (block % 17 == 0)
                rig.set(FltType, static_cast<float>(block % 3));
            if (block % 90 == 89)
                rig.state->voiceGeneration.fetch_add(1);
            // The events are pushed by kind, not by frame, so they need sorting before process. It
            // happens inside the counted stretch because sorting must not allocate either.
            SynthEngine::sortEvents(events.data(), static_cast<int>(events.size()));
            rig.transport->beginBlock();
            rig.synth.process(
                *rig.state, *rig.transport, events.data(), static_cast<int>(events.size()), l.data(), r.data(), 512);
            rig.transport->advance(512);
        }
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
    EXPECT_EQ(rig.synth.faults(), 0u);
}

TEST(SynthEngineThreads, KnobsPatchesAndFlagsMoveWhileItRenders)
{
    // The message thread turns knobs, loads patches and flips flags while the audio thread
    // renders: every hand-over is a plain atomic store, so the output stays finite and the
    // run is clean under the thread sanitizer.
    SynthRig rig(true);
    std::atomic<bool> done {false};
    // The writer touches only the shared state, never the engine or the transport, which belong to
    // the rendering thread.
    std::thread writer([&] {
        const auto presets = factoryPresets();
        std::size_t k = 0;
        // Relaxed order is enough because the flag only ends the loop and hands over no data; the
        // join below does the synchronising.
        while (!done.load(std::memory_order_relaxed)) {
            const FactoryPreset& preset = presets[k % presets.size()];
            applyPatch(*rig.state, parsePatch(preset.text), (k & 1) != 0, true);
            rig.state->synth.drive(FltCutoff, static_cast<float>(100 + (k * 37) % 5000));
            rig.state->synth.drive(O1Unison, static_cast<float>(1 + k % 7));
            rig.state->pitchSemitones.set(static_cast<float>(k % 5));
            rig.state->voiceGeneration.fetch_add(k % 11 == 0 ? 1 : 0);
            ++k;
        }
    });
    std::vector<float> l(256);
    std::vector<float> r(256);
    for (int block = 0; block < 300; ++block) {
        // The note-off releases the note that was started 12 blocks earlier: block 0 starts note
        // -12, and block 12 releases (12 + 12) % 24 - 12 = -12. The list is already in frame
        // order, since the note-on stays below frame 200.
        SynthEvent events[2] = {noteOn(block % 200, block % 24 - 12), noteOff(255, (block + 12) % 24 - 12)};
        rig.transport->beginBlock();
        rig.synth.process(*rig.state, *rig.transport, events, 2, l.data(), r.data(), 256);
        rig.transport->advance(256);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(l[static_cast<std::size_t>(i)]) && std::isfinite(r[static_cast<std::size_t>(i)]));
    }
    done.store(true);
    writer.join();
}

TEST(SynthEnginePairs, VoicesStartedApartRenderTheBitsOfOneAfterTheOther)
{
    // The engine renders its voices two at a time, pairing each with the next active slot
    // that ticks on the same frames. Whatever the pattern of start frames (neighbours apart,
    // runs of voices together, a stolen voice fading in a fade slot, empty slots between),
    // a block must hold the bits of rendering every active slot alone in slot order, and
    // leave every voice in the same state.
    struct Case {
        const char* name;
        std::vector<int> starts; // note-on frames, notes 0, 3, 7, ...
    };
    const Case cases[] = {
        {"all together", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"neighbours apart", {0, 5, 0, 5, 0, 5, 0, 5}},
        {"runs", {0, 5, 5, 9, 9, 9, 20, 20}},
        {"odd one first", {3, 0, 0, 0, 0, 0, 0}},
        {"a steal into a fade slot", {0, 0, 7, 7, 7, 11, 11, 11, 700}},
        {"gaps", {0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SynthRig rig(true);
        rig.set(O1Shape, 0.0f);
        rig.set(O1Unison, 3.0f);
        rig.set(FltCutoff, 900.0f);
        rig.set(FltEnv, 0.4f);
        rig.set(AmpAtt, 12.0f);
        for (std::size_t k = 0; k < c.starts.size(); ++k)
            rig.at(noteOn(c.starts[k], static_cast<int>(3 * k) % 24));
        rig.render(3 * SynthRig::kBlock);

        // A copy of every voice before the block, so both ways of rendering start from identical
        // state.
        const auto voices = rig.synth.voices;
        std::vector<float> pairedL(SynthRig::kBlock), pairedR(SynthRig::kBlock);
        // The voices add to what is in the buffers. Float addition rounds differently in a
        // different order, so starting from a signal instead of zeros also shows whether the
        // voices are added in slot order.
        for (std::size_t i = 0; i < pairedL.size(); ++i) {
            pairedL[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
            pairedR[i] = 0.2f * std::cos(0.07f * static_cast<float>(i));
        }
        std::vector<float> aloneL = pairedL, aloneR = pairedR;
        rig.synth.renderAll(pairedL.data(), pairedR.data(), 0, SynthRig::kBlock);
        // The copies are rendered with the engine's current control values and tables, so this
        // relies on renderAll leaving both as it found them.
        auto alone = voices;
        for (SynthVoice& v : alone)
            if (v.active())
                v.render(rig.synth.ctl, *rig.synth.tables, aloneL.data(), aloneR.data(), 0, SynthRig::kBlock);

        EXPECT_EQ(0, std::memcmp(pairedL.data(), aloneL.data(), pairedL.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(pairedR.data(), aloneR.data(), pairedR.size() * sizeof(float)));
        // Equal samples in one block could still hide a difference that only shows later, so the
        // envelope stage and level, the filter state and the tick countdown are compared for each
        // slot, including those that are not sounding.
        for (std::size_t s = 0; s < alone.size(); ++s) {
            const SynthVoice& paired = rig.synth.voices[s];
            EXPECT_EQ(paired.stage, alone[s].stage) << "slot " << s;
            EXPECT_EQ(paired.svf, alone[s].svf) << "slot " << s;
            EXPECT_EQ(paired.ampLevel, alone[s].ampLevel) << "slot " << s;
            EXPECT_EQ(paired.tickLeft, alone[s].tickLeft) << "slot " << s;
        }
    }
}
