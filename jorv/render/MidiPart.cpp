#include "jorv/render/MidiPart.h"

#include "jorv/engine/SessionApply.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/sources/Sequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::render {

namespace {

constexpr double kShortestNote = 1.0 / 32.0; // beats
constexpr int kSliceBase = 36;
constexpr int kPitchBase = 60;
constexpr int kFirstKeyedFamily = 4; // bass, harmony, melodies, others follow the key

MidiPart failedPart(MidiPart part, const char* why)
{
    part.why = why;
    return part;
}

// Semitones by which the key moved since the notes were written, folded to -5 ... +6.
int keyMove(const SessionData& session)
{
    if (session.writtenRoot < 0)
        return 0;
    auto d = static_cast<int>((static_cast<std::int64_t>(session.root) - session.writtenRoot) % 12);
    if (d >= 7)
        d -= 12;
    else if (d < -6)
        d += 12;
    return d;
}

// Round to nearest, an exact half to the even neighbour; never below 0.
std::int64_t ticksOf(double value)
{
    if (!(value > 0.0))
        return 0;
    constexpr double kMaxTicks = 1e15;
    if (value >= kMaxTicks)
        return static_cast<std::int64_t>(kMaxTicks);
    const double lower = std::floor(value);
    const double frac = value - lower;
    auto t = static_cast<std::int64_t>(lower);
    if (frac > 0.5 || (frac == 0.5 && (t % 2) != 0))
        ++t;
    return t;
}

void putVarLen(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    // A delta of the format holds at most four groups of seven bits.
    value = std::min<std::uint64_t>(value, 0x0fffffff);
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value != 0 && n < 4);
    while (n > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void putBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int k = bytes - 1; k >= 0; --k)
        out.push_back(static_cast<std::uint8_t>((value >> (8 * k)) & 0xff));
}

struct TrackEvent {
    std::int64_t tick = 0;
    std::vector<std::uint8_t> bytes; // status (or FF) first
};

} // namespace

MidiPart midiPart(const SessionData& session, int index)
{
    MidiPart part;
    part.bpm = session.bpm > 0.0 ? session.bpm : 124.0;
    if (index < 0 || static_cast<std::size_t>(index) >= session.players.size())
        return failedPart(std::move(part), "no such player");
    const SessionData::Player player = sanitized(session.players[static_cast<std::size_t>(index)]);
    if (player.notes.empty())
        return failedPart(std::move(part), "nothing written in the roll");

    // The loop: the sequencer's length and start for this player's pattern.
    Pattern pattern;
    pattern.lengthBeats = patternLengthFor(player);
    PlayerState scratch;
    scratch.seqLengthBarsX100.set(player.seqLengthBarsX100);
    scratch.loopStartBarsX100.set(player.loopStartBarsX100);
    const double loopBeats = Sequencer::patternBeats(scratch, &pattern);
    const double loopStart = Sequencer::loopStartBeats(scratch);
    if (!(loopBeats > 0.0))
        return failedPart(std::move(part), "the pattern has no length");
    part.bars = loopBeats / 4.0;

    const PlayMode mode = PlayerState::toPlayMode(player.playMode);
    int base = kPitchBase;
    if (mode == PlayMode::Slice)
        base = kSliceBase;
    else if (player.family >= kFirstKeyedFamily)
        base += keyMove(session);

    for (const Note& n : player.notes) {
        const double p = n.start - loopStart;
        if (!(p >= 0.0 && p < loopBeats))
            continue;
        int number = 0;
        if (mode == PlayMode::Kit) {
            if (n.semi < 0 || n.semi >= static_cast<int>(library::kKitPadTable.size()))
                continue;
            number = library::kKitPadTable[static_cast<std::size_t>(n.semi)].note;
            if (n.semi == 7 && library::isRide(player.kit.paths[7]))
                number = library::kRideNote;
        } else {
            number = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(base) + n.semi, 0, 127));
        }
        MidiNote m;
        m.start = p;
        m.length = std::min(n.len, loopBeats - p);
        if (!(m.length >= kShortestNote))
            m.length = kShortestNote;
        m.note = number;
        m.velocity = static_cast<int>(std::clamp<long>(std::lround(n.vel * 127.0f), 1, 127));
        part.notes.push_back(m);
    }
    if (part.notes.empty())
        return failedPart(std::move(part), "no notes inside the loop");
    std::stable_sort(
        part.notes.begin(), part.notes.end(), [](const MidiNote& a, const MidiNote& b) { return a.start < b.start; });
    part.ok = true;
    return part;
}

std::vector<std::uint8_t> midiFileBytes(const MidiPart& part, std::string_view trackName)
{
    constexpr double kTicks = kMidiTicksPerQuarter;
    std::vector<TrackEvent> events;
    // After every event of the same or an earlier tick, so events of one tick keep the order
    // in which they were added.
    const auto add = [&events](std::int64_t tick, std::vector<std::uint8_t> bytes) {
        const auto at = std::upper_bound(
            events.begin(), events.end(), tick, [](std::int64_t t, const TrackEvent& e) { return t < e.tick; });
        events.insert(at, TrackEvent {tick, std::move(bytes)});
    };

    std::vector<std::uint8_t> name {0xff, 0x03};
    putVarLen(name, trackName.size());
    name.insert(name.end(), trackName.begin(), trackName.end());
    add(0, std::move(name));

    const double bpm = std::isfinite(part.bpm) ? std::max(20.0, part.bpm) : 20.0;
    const auto micros = static_cast<std::uint32_t>(std::clamp<std::int64_t>(ticksOf(60'000'000.0 / bpm), 1, 0xffffff));
    std::vector<std::uint8_t> tempo {0xff, 0x51, 0x03};
    putBig(tempo, micros, 3);
    add(0, std::move(tempo));
    add(0, {0xff, 0x58, 0x04, 0x04, 0x02, 0x01, 0x60});

    for (const MidiNote& n : part.notes) {
        const auto key = static_cast<std::uint8_t>(n.note & 0x7f);
        const auto velocity = static_cast<std::uint8_t>(std::clamp(n.velocity, 1, 127));
        add(ticksOf(n.start * kTicks), {0x90, key, velocity});
        add(ticksOf((n.start + n.length) * kTicks), {0x80, key, 0x00});
    }
    // The end of the track is the last event, even when a note lengthened to the shortest
    // length near the loop's end lets go after it: a note-off past the end would leave a
    // reader with a hanging note and an invalid file.
    const std::int64_t lastTick = events.back().tick;
    add(std::max(ticksOf(part.bars * 4.0 * kTicks), lastTick), {0xff, 0x2f, 0x00});

    std::vector<std::uint8_t> track;
    std::int64_t previousTick = 0;
    int runningStatus = -1;
    for (const TrackEvent& e : events) {
        putVarLen(track, static_cast<std::uint64_t>(e.tick - previousTick));
        previousTick = e.tick;
        const std::uint8_t status = e.bytes.front();
        if (status == 0xff) {
            runningStatus = -1; // the next channel event carries its status again
            track.insert(track.end(), e.bytes.begin(), e.bytes.end());
        } else if (status == runningStatus) {
            track.insert(track.end(), e.bytes.begin() + 1, e.bytes.end());
        } else {
            runningStatus = status;
            track.insert(track.end(), e.bytes.begin(), e.bytes.end());
        }
    }

    std::vector<std::uint8_t> file {'M', 'T', 'h', 'd'};
    putBig(file, 6, 4);
    putBig(file, 1, 2); // format 1
    putBig(file, 1, 2); // one track
    putBig(file, kMidiTicksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBig(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

} // namespace jorv::render
