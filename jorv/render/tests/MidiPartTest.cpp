// A player's notes as a MIDI part, and the part's Standard MIDI File read back by a small
// reader of our own.
#include "jorv/render/MidiPart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jorv::render {
namespace {

// ---- A reader of format-1 files of one track ----

struct ReadNote {
    // `off` stays at -1 while the note is open, so a note that is never ended fails a comparison
    // of its end tick.
    std::int64_t on = 0, off = -1;
    int key = 0, velocity = 0;
};

// The -1 defaults mark what the file did not contain, which keeps a missing tempo or end apart
// from a value of 0.
struct ReadFile {
    int format = -1, tracks = 0, division = 0;
    std::string name;
    std::int64_t tempo = -1; // microseconds per quarter note
    std::vector<std::uint8_t> timeSignature;
    std::vector<ReadNote> notes; // in note-on order
    std::int64_t endTick = -1;
    bool endIsLast = false;
    std::vector<std::string> order; // "on", "off", "meta" per event
};

// Walks the bytes once with a single position, `at`, that the small readers below share and
// advance. An empty result means the file broke the layout expected here.
std::optional<ReadFile> readMidi(const std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 0;
    const auto need = [&](std::size_t n) { return at + n <= bytes.size(); };
    // Reads most significant byte first and does not check the bounds, so each caller asks need()
    // beforehand.
    const auto big = [&](int n) {
        std::uint32_t v = 0;
        for (int k = 0; k < n; ++k)
            v = (v << 8) | bytes[at++];
        return v;
    };
    // Moves on only when the four letters match.
    const auto tag = [&](const char* t) {
        if (!need(4)
            || std::string(
                   bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4)
                != t)
            return false;
        at += 4;
        return true;
    };
    // Each byte carries seven bits, and a set high bit says another follows: 0x87 0x40 is 7 x 128
    // + 64 = 960. A fourth byte that still asks for more is refused.
    const auto varLen = [&](std::uint32_t& v) {
        v = 0;
        for (int k = 0; k < 4; ++k) {
            if (!need(1))
                return false;
            const std::uint8_t b = bytes[at++];
            v = (v << 7) | (b & 0x7f);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    };

    ReadFile f;
    // The ten bytes are the four of the length field plus the six it announces.
    if (!tag("MThd") || !need(10) || big(4) != 6)
        return std::nullopt;
    f.format = static_cast<int>(big(2));
    f.tracks = static_cast<int>(big(2));
    f.division = static_cast<int>(big(2));
    if (!tag("MTrk") || !need(4))
        return std::nullopt;
    const std::size_t end = at + 4 + big(4);
    // The track has to reach exactly to the last byte, so trailing data or a further track is
    // refused.
    if (end != bytes.size())
        return std::nullopt;

    // Deltas are summed into absolute ticks, which the tests compare directly.
    std::int64_t tick = 0;
    int status = -1;
    while (at < end) {
        std::uint32_t delta = 0;
        if (!varLen(delta) || !need(1))
            return std::nullopt;
        tick += delta;
        if (f.endTick >= 0)
            return std::nullopt; // an event after the end of the track
        // A meta event cancels running status, so the next channel event must bring its own status
        // byte.
        if (bytes[at] == 0xff) {
            ++at;
            status = -1;
            const std::uint8_t type = bytes[at++];
            std::uint32_t length = 0;
            if (!varLen(length) || !need(length))
                return std::nullopt;
            const std::vector<std::uint8_t> data(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
            f.order.push_back("meta");
            // Other meta types are noted in `order` and otherwise skipped.
            if (type == 0x03)
                f.name.assign(data.begin(), data.end());
            else if (type == 0x51 && length == 3)
                f.tempo = (data[0] << 16) | (data[1] << 8) | data[2];
            else if (type == 0x58)
                f.timeSignature = data;
            else if (type == 0x2f)
                f.endTick = tick;
            continue;
        }
        // A status byte has its high bit set. Anything lower is already the first data byte, and
        // the previous status applies again.
        if (bytes[at] & 0x80)
            status = bytes[at++];
        else if (status < 0)
            return std::nullopt; // running status with no status to run on
        if (!need(2))
            return std::nullopt;
        const int key = bytes[at++];
        const int value = bytes[at++];
        // A note-on with velocity 0 means note-off and falls to the next branch. Only the first
        // channel is accepted; any other status makes the file unreadable.
        if (status == 0x90 && value > 0) {
            f.notes.push_back({tick, -1, key, value});
            f.order.push_back("on");
        } else if (status == 0x80 || status == 0x90) {
            f.order.push_back("off");
            // Ends the earliest open note of that key, so repeated notes pair up in the order they
            // began.
            for (ReadNote& n : f.notes)
                if (n.key == key && n.off < 0) {
                    n.off = tick;
                    break;
                }
        } else {
            return std::nullopt;
        }
    }
    f.endIsLast = !f.order.empty() && f.order.back() == "meta" && f.endTick >= 0;
    return f;
}

// ---- Parts ----

SessionData::Player synthPlayer(std::vector<Note> notes)
{
    SessionData::Player p;
    p.playMode = 3;
    p.notes = std::move(notes);
    return p;
}

SessionData sessionOf(SessionData::Player p, double bpm = 120.0)
{
    SessionData s;
    s.bpm = bpm;
    // The player under test sits at index 1 behind a default one, which makes 2 the first index
    // outside the session.
    s.players = {SessionData::Player {}, std::move(p)};
    return s;
}

TEST(MidiPart, NotesInsideTheLoopAsMidiNotes)
{
    struct Expect {
        double start, length;
        int note, velocity;
    };
    struct Case {
        const char* what;
        SessionData::Player player;
        double bars;
        std::vector<Expect> notes;
    };

    // The note at 7.5 lands at 3.5 and keeps only half a beat, since the loop ends at beat 8. The
    // note at 8.0 starts on the end itself and is out.
    SessionData::Player looped = synthPlayer({{3.0, 1.0, 0, 1.0f}, {4.0, 1.0, 2, 1.0f}, {7.5, 1.0, 4, 1.0f},
        {8.0, 1.0, 5, 1.0f}, {5.0, 1.0 / 64.0, 7, 1.0f}});
    looped.seqLengthBarsX100 = 100; // the loop is beats 4 ... 8
    looped.loopStartBarsX100 = 100;

    SessionData::Player kit;
    kit.playMode = 4;
    kit.notes = {{0.0, 0.25, 7, 1.0f}, {1.0, 0.25, 9, 1.0f}, {1.0, 0.25, 0, 1.0f}, {2.0, 0.25, 3, 1.0f}};
    // Only the path of pad 7 differs from `kit`, and that alone moves the expected note from 49 to
    // 51.
    SessionData::Player ride = kit;
    ride.kit.paths[7] = "/kits/Jazz Ride 02.wav";

    SessionData::Player slice;
    slice.playMode = 2;
    slice.notes = {{0.0, 1.0, 0, 1.0f}, {1.0, 1.0, 5, 1.0f}};

    // 60 + 100 and 60 - 100 are held at 127 and 0. Velocity 0 becomes 1, because a note-on of
    // velocity 0 would be read as a note-off.
    SessionData::Player ranges = synthPlayer({{0.0, 1.0, 100, 0.0f}, {1.0, 1.0, -100, 0.5f}, {2.0, 1.0, 0, 1.0f}});

    // Within equal starts the expected notes run 67, 62 and 64, 60, so a sort that also ordered by
    // pitch would fail.
    SessionData::Player order
        = synthPlayer({{2.0, 1.0, 4, 1.0f}, {0.0, 1.0, 7, 1.0f}, {2.0, 1.0, 0, 1.0f}, {0.0, 1.0, 2, 1.0f}});

    // In the first case the last note ends at beat 6, one and a half bars, and the part is
    // expected to fill up to two whole bars.
    const std::vector<Case> cases = {
        {"notes to beat 6 make two bars", synthPlayer({{0.0, 1.0, 0, 1.0f}, {5.0, 1.0, 0, 1.0f}}), 2.0,
            {{0.0, 1.0, 60, 127}, {5.0, 1.0, 60, 127}}},
        {"a loop from beat 4: before its start and at its end left out, cut at its end, short notes "
         "lengthened",
            looped, 1.0, {{0.0, 1.0, 62, 127}, {1.0, 1.0 / 32.0, 67, 127}, {3.5, 0.5, 64, 127}}},
        {"kit pads as drums, pad 9 dropped", kit, 1.0,
            {{0.0, 0.25, 49, 127}, {1.0, 0.25, 36, 127}, {2.0, 0.25, 42, 127}}},
        {"a ride on the cymbal pad", ride, 1.0, {{0.0, 0.25, 51, 127}, {1.0, 0.25, 36, 127}, {2.0, 0.25, 42, 127}}},
        {"slices from 36", slice, 1.0, {{0.0, 1.0, 36, 127}, {1.0, 1.0, 41, 127}}},
        {"numbers and velocities kept in range", ranges, 1.0,
            {{0.0, 1.0, 127, 1}, {1.0, 1.0, 0, 64}, {2.0, 1.0, 60, 127}}},
        {"sorted by start, equal starts in written order", order, 1.0,
            {{0.0, 1.0, 67, 127}, {0.0, 1.0, 62, 127}, {2.0, 1.0, 64, 127}, {2.0, 1.0, 60, 127}}},
    };
    for (const Case& c : cases) {
        const MidiPart part = midiPart(sessionOf(c.player), 1);
        ASSERT_TRUE(part.ok) << c.what << ": " << part.why;
        EXPECT_DOUBLE_EQ(part.bars, c.bars) << c.what;
        EXPECT_DOUBLE_EQ(part.bpm, 120.0) << c.what;
        // Stops the test on a wrong count, since the loop below indexes both lists.
        ASSERT_EQ(part.notes.size(), c.notes.size()) << c.what;
        for (std::size_t k = 0; k < c.notes.size(); ++k) {
            EXPECT_DOUBLE_EQ(part.notes[k].start, c.notes[k].start) << c.what << " note " << k;
            EXPECT_DOUBLE_EQ(part.notes[k].length, c.notes[k].length) << c.what << " note " << k;
            EXPECT_EQ(part.notes[k].note, c.notes[k].note) << c.what << " note " << k;
            EXPECT_EQ(part.notes[k].velocity, c.notes[k].velocity) << c.what << " note " << k;
        }
    }
}

// The written note is 60, so the distance of each expected note from 60 is the move itself. The
// move is root minus written root, folded to within six semitones either way: 9 becomes -3, while
// 6 and -6 both stay.
TEST(MidiPart, PitchedPartsFollowTheKeyChange)
{
    struct Case {
        int family, root, writtenRoot, note;
    };
    const Case cases[] = {
        {4, 9, 0, 57}, // up 9 folds to down 3
        {4, 0, 9, 63}, // down 9 folds to up 3
        {6, 7, 0, 55}, // up 7 folds to down 5
        {6, 6, 0, 66}, // up 6 stays
        {5, 0, 6, 54}, // down 6 stays
        {4, 2, -1, 60}, // no written root: no move
        {3, 9, 0, 60}, // drum families keep their notes
        {4, 21, 0, 57}, // roots taken modulo 12: up 9 again
    };
    for (const Case& c : cases) {
        SessionData::Player p = synthPlayer({{0.0, 1.0, 0, 1.0f}});
        p.family = c.family;
        SessionData s = sessionOf(p);
        s.root = c.root;
        s.writtenRoot = c.writtenRoot;
        const MidiPart part = midiPart(s, 1);
        // Checked before notes.at(0), which throws on an empty part.
        ASSERT_TRUE(part.ok) << part.why;
        EXPECT_EQ(part.notes.at(0).note, c.note)
            << "family " << c.family << " root " << c.root << " written " << c.writtenRoot;
    }
}

TEST(MidiPart, FailuresSayWhy)
{
    SessionData::Player outside = synthPlayer({{4.0, 1.0, 0, 1.0f}, {-0.5, 0.25, 0, 1.0f}});
    outside.seqLengthBarsX100 = 100; // beats 0 ... 4; a negative start plays at 0 and stays in
    SessionData::Player late = synthPlayer({{4.0, 1.0, 0, 1.0f}});
    late.seqLengthBarsX100 = 100;
    late.loopStartBarsX100 = 200; // beats 8 ... 12

    struct Case {
        const char* why;
        SessionData session;
        int index;
    };
    // The last two cases differ in kind: one player has no notes at all, the other has a note at
    // beat 4 that misses its loop of beats 8 to 12.
    const std::vector<Case> cases = {
        {"no such player", sessionOf(synthPlayer({{0.0, 1.0, 0, 1.0f}})), 2},
        {"no such player", sessionOf(synthPlayer({{0.0, 1.0, 0, 1.0f}})), -1},
        {"nothing written in the roll", sessionOf(synthPlayer({})), 1},
        {"no notes inside the loop", sessionOf(late), 1},
    };
    for (const Case& c : cases) {
        const MidiPart part = midiPart(c.session, c.index);
        EXPECT_FALSE(part.ok) << c.why;
        EXPECT_EQ(part.why, c.why);
        EXPECT_TRUE(part.notes.empty());
    }
    EXPECT_TRUE(midiPart(sessionOf(outside), 1).ok);

    // A tempo of 0 or NaN is replaced by 124, not passed on.
    EXPECT_DOUBLE_EQ(midiPart(sessionOf(synthPlayer({{0.0, 1.0, 0, 1.0f}}), 0.0), 1).bpm, 124.0);
    EXPECT_DOUBLE_EQ(midiPart(sessionOf(synthPlayer({{0.0, 1.0, 0, 1.0f}}), std::nan("")), 1).bpm, 124.0);
}

// ---- The file ----

MidiPart partOf(std::vector<MidiNote> notes, double bars = 1.0, double bpm = 120.0)
{
    // Fills the part by hand, so the file tests control the exact beats, bars and tempo without
    // going through midiPart.
    MidiPart p;
    p.notes = std::move(notes);
    p.bars = bars;
    p.bpm = bpm;
    p.ok = true;
    return p;
}

TEST(MidiFile, ReadsBackWithExactTicksAndTempo)
{
    const MidiPart part = midiPart(
        sessionOf(
            synthPlayer({{0.0, 1.0, 0, 1.0f}, {1.5, 0.25, 4, 0.5f}, {3.0, 2.5, 7, 0.8f}, {6.0, 1.0, 12, 1.0f}}), 100.0),
        1);
    ASSERT_TRUE(part.ok) << part.why;
    const auto file = readMidi(midiFileBytes(part, "Bass line"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->format, 1);
    EXPECT_EQ(file->tracks, 1);
    EXPECT_EQ(file->division, 960);
    EXPECT_EQ(file->name, "Bass line");
    EXPECT_EQ(file->tempo, 600000); // 100 BPM
    EXPECT_EQ(file->timeSignature, (std::vector<std::uint8_t> {4, 2, 1, 96}));
    // Ticks are beats x 960: the second note starts at 1.5 x 960 = 1440 and ends at 1.75 x 960 =
    // 1680. Velocity 0.8 x 127 = 101.6 rounds to 102.
    const std::vector<ReadNote> expected {
        {0, 960, 60, 127}, {1440, 1680, 64, 64}, {2880, 5280, 67, 102}, {5760, 6720, 72, 127}};
    ASSERT_EQ(file->notes.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(file->notes[k].on, expected[k].on) << k;
        EXPECT_EQ(file->notes[k].off, expected[k].off) << k;
        EXPECT_EQ(file->notes[k].key, expected[k].key) << k;
        EXPECT_EQ(file->notes[k].velocity, expected[k].velocity) << k;
    }
    // The last note ends at beat 7, yet the track runs to the end of the second bar, 8 x 960.
    EXPECT_EQ(file->endTick, 7680); // two bars
    EXPECT_TRUE(file->endIsLast);
}

TEST(MidiFile, ChordBytesUseRunningStatus)
{
    const auto bytes = midiFileBytes(partOf({{0.0, 1.0, 60, 100}, {0.0, 1.0, 64, 90}}, 1.0, 124.0), "");
    // Header, track header, then: name (empty), tempo 483871 us, time signature.
    const std::vector<std::uint8_t> head {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xc0, 'M', 'T', 'r', 'k'};
    // Makes sure the fixed offsets up to byte 21 exist before they are read.
    ASSERT_GT(bytes.size(), head.size() + 4);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // The track data starts at byte 22, after 14 bytes of file header and 8 of track header.
    const std::vector<std::uint8_t> track(bytes.begin() + 22, bytes.end());
    const std::vector<std::uint8_t> expected {0x00, 0xff, 0x03, 0x00, // name
        0x00, 0xff, 0x51, 0x03, 0x07, 0x62, 0x1f, // tempo
        0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x01, 0x60, // 4/4
        0x00, 0x90, 60, 100, 0x00, 64, 90, // the chord, the second on running status
        0x87, 0x40, 0x80, 60, 0x00, 0x00, 64, 0x00, // delta 960, offs on running status
        0x96, 0x40, 0xff, 0x2f, 0x00}; // delta 2880 to the end at 3840
    EXPECT_EQ(track, expected);
    // The length field is big-endian at bytes 18 to 21 and counts the track data without its own
    // 8-byte header.
    const std::uint32_t length = (bytes[18] << 24) | (bytes[19] << 16) | (bytes[20] << 8) | bytes[21];
    EXPECT_EQ(length, expected.size());
}

TEST(MidiFile, TicksRoundHalfToEven)
{
    struct Case {
        double start;
        std::int64_t tick;
    };
    // The halves are exact in binary: 1/128 beat is 7.5 ticks and goes to 8, 3/128 is 22.5 and
    // goes to 22, 5/128 is 37.5 and goes to 38. The 22 is the case that tells this rule from
    // rounding halves up.
    const Case cases[] = {{0.0005, 0}, {1.0 / 128.0, 8}, {3.0 / 128.0, 22}, {5.0 / 128.0, 38}, {1.0, 960}};
    for (const Case& c : cases) {
        const auto file = readMidi(midiFileBytes(partOf({{c.start, 0.5, 60, 100}}), "x"));
        ASSERT_TRUE(file.has_value());
        ASSERT_EQ(file->notes.size(), 1u);
        EXPECT_EQ(file->notes[0].on, c.tick) << c.start;
    }
    // A part of one and a half bars ends at 6 x 960; the file does not round it to whole bars.
    EXPECT_EQ(readMidi(midiFileBytes(partOf({}, 1.5), "x"))->endTick, 5760);
}

TEST(MidiFile, OrderAtOneTickAndEdgeTexts)
{
    // A note ending where the next starts: the note-off comes first.
    auto file = readMidi(midiFileBytes(partOf({{0.0, 1.0, 60, 100}, {1.0, 1.0, 62, 100}}), "x"));
    ASSERT_TRUE(file.has_value());
    // Name, tempo and time signature come first. The off and on in the middle share tick 960, and
    // the closing meta event is the end of the track.
    EXPECT_EQ(file->order, (std::vector<std::string> {"meta", "meta", "meta", "on", "off", "on", "off", "meta"}));

    // No notes: the three meta events and the end.
    file = readMidi(midiFileBytes(partOf({}, 2.0), "x"));
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->notes.empty());
    // Without notes the end still comes from the part's length, 2 x 4 x 960.
    EXPECT_EQ(file->endTick, 7680);

    // Tempo floor and a name whose length counts bytes.
    const std::string name = "B\xc3\xa4sse \xe2\x99\xaf"; // 5 letters and a sharp sign, 10 bytes
    file = readMidi(midiFileBytes(partOf({}, 1.0, 10.0), name));
    ASSERT_TRUE(file.has_value());
    // 10 BPM would be 6000000 microseconds per quarter note; the expected value is that of 20 BPM.
    EXPECT_EQ(file->tempo, 3000000);
    EXPECT_EQ(file->name, name);
    const auto bytes = midiFileBytes(partOf({}, 1.0, 10.0), name);
    // Byte 22 is the event's delta and byte 24 its type, so the length follows at 25.
    EXPECT_EQ(bytes[23], 0xff);
    EXPECT_EQ(bytes[25], 10); // the name's length field
}

TEST(MidiFile, EndOfTrackStaysLastAfterALengthenedNote)
{
    // A note shorter than 1/32 beat in the loop's last 1/64 beat is lengthened past the end;
    // its note-off must still come before the end of the track.
    SessionData::Player p = synthPlayer({{0.0, 1.0, 0, 1.0f}, {3.99, 0.001, 2, 1.0f}});
    p.seqLengthBarsX100 = 100;
    const MidiPart part = midiPart(sessionOf(p), 1);
    ASSERT_TRUE(part.ok) << part.why;
    ASSERT_EQ(part.notes.size(), 2u);
    // Confirms that the part really overruns its bar; otherwise the checks below would pass
    // without testing anything.
    ASSERT_GT(part.notes[1].start + part.notes[1].length, 4.0);

    const auto file = readMidi(midiFileBytes(part, "x"));
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->notes.size(), 2u);
    EXPECT_TRUE(file->endIsLast);
    EXPECT_EQ(file->order.back(), "meta");
    EXPECT_EQ(file->notes[1].off, 3860); // round(4.021 x 960), after the bar's 3840
    // The end moves out to the late note-off and shares its tick, so it follows with a delta of 0.
    EXPECT_EQ(file->endTick, file->notes[1].off);

    // Notes that end inside the part leave the end at the part's length.
    EXPECT_EQ(readMidi(midiFileBytes(partOf({{0.0, 4.0, 60, 100}}, 1.0), "x"))->endTick, 3840);
}

} // namespace
} // namespace jorv::render
