/*
 * Reads text grids into raw notes and writes players' notes back as the same kind of text, one
 * step being a quarter of a beat. On the way in, parsePitchedGrid takes separated tokens while
 * parseDrumLane takes single characters; both count steps and let finish turn the count into bars.
 * Text that cannot be read clears ok but still takes up its step, so later notes keep their place.
 * On the way out, the writers walk the steps and ask startsIn which notes begin there, and the
 * loudest of those sets the mark.
 */
#include "jorv/harmony/PitchedGrid.h"

#include "jorv/harmony/ChordStep.h"
#include "jorv/library/KitPadTable.h"

#include <algorithm>

namespace jorv::library {
namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '|';
}

// One to four characters: an optional leading "-" and at least one digit.
bool readNumber(std::string_view s, int& value)
{
    // Four characters at most keep the value within -999 to 9999, so the sum below cannot
    // overflow.
    if (s.empty() || s.size() > 4)
        return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size())
        return false;
    int v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    value = s[0] == '-' ? -v : v;
    return true;
}

void finish(RawPart& part, long long steps)
{
    // 20 steps round up to 2 bars, and the test below then clears ok because 20 is no multiple of
    // 16.
    part.bars = steps == 0 ? 0 : static_cast<int>(std::min<long long>((steps + 15) / 16, INT32_MAX));
    if (steps % 16 != 0 || (part.bars != 1 && part.bars != 2 && part.bars != 4 && part.bars != 8))
        part.ok = false;
}

int rootOffset(int tonic)
{
    if (tonic >= 0 && tonic <= 6)
        return tonic;
    if (tonic >= 7 && tonic <= 11)
        return tonic - 12;
    return 0;
}

int stepsOf(int bars)
{
    return 16 * std::clamp(bars, 1, kMaxGridWriteBars);
}

bool startsIn(const Note& n, int step)
{
    // Both edges sit 1e-6 early, so a start of 0.2499995 counts as step 1, and neighbouring steps
    // never claim the same note.
    return n.start >= step * 0.25 - 1e-6 && n.start < step * 0.25 + 0.25 - 1e-6;
}

} // namespace

RawPart parsePitchedGrid(std::string_view text, bool chords)
{
    RawPart part;
    // The notes that sound up to the step just read, which a hold extends: kept as a list so
    // that a hold costs only the notes it extends, however long the reply.
    std::vector<std::size_t> held;
    long long steps = 0;
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && isSeparator(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = pos;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        std::string_view token = text.substr(pos, end - pos);
        pos = end;
        const long long k = steps++;
        if (token == "-") {
            // In "0 - . -" the first hold stretches the note to 0.5 beats; the second finds
            // nothing held and passes as a rest.
            for (const std::size_t i : held)
                part.notes[i].length += 0.25;
            continue;
        }
        // Every token other than a hold ends the sounding notes, an unreadable one included.
        held.clear();
        if (token == ".")
            continue;
        float velocity = 0.8f;
        if (token.back() == '!' || token.back() == '~') {
            velocity = token.back() == '!' ? 1.0f : 0.5f;
            token.remove_suffix(1);
        }
        // Pitches are gathered before one is stored, so an unreadable entry, as in "0+x", drops
        // the whole token.
        std::vector<int> pitches;
        bool valid = true;
        std::size_t from = 0;
        while (valid) {
            const std::size_t plus = token.find('+', from);
            const std::string_view entry
                = token.substr(from, plus == std::string_view::npos ? std::string_view::npos : plus - from);
            const std::size_t colon = entry.find(':');
            const std::string_view quality
                = colon == std::string_view::npos ? std::string_view {} : entry.substr(colon + 1);
            int number = 0;
            if (!readNumber(entry.substr(0, colon), number)) {
                valid = false;
                break;
            }
            const std::vector<int> intervals = chordIntervals(quality);
            // A quality without intervals clears ok, yet its root still sounds.
            if (!quality.empty() && intervals.empty())
                part.ok = false;
            if (chords && !intervals.empty())
                for (int i : intervals)
                    pitches.push_back(number + i);
            else
                pitches.push_back(number);
            if (plus == std::string_view::npos)
                break;
            from = plus + 1;
        }
        if (!valid) {
            part.ok = false;
            continue;
        }
        for (int pitch : pitches) {
            held.push_back(part.notes.size());
            part.notes.push_back({static_cast<double>(k) * 0.25, 0.25, pitch, velocity});
        }
    }
    // Text without a step keeps ok and gives 0 bars here, whereas parseDrumLane clears ok for it.
    if (steps > 0)
        finish(part, steps);
    return part;
}

RawPart parseDrumLane(std::string_view text)
{
    RawPart part;
    long long steps = 0;
    for (char c : text) {
        if (isSeparator(c))
            continue;
        const long long k = steps++;
        float velocity = 0.0f;
        if (c == 'x')
            velocity = 0.8f;
        else if (c == 'X')
            velocity = 1.0f;
        else if (c == 'g')
            velocity = 0.4f;
        else if (c != '.' && c != '-' && c != '_')
            part.ok = false;
        // An unreadable character leaves velocity at 0, so it passes as a rest.
        if (velocity > 0.0f)
            part.notes.push_back({static_cast<double>(k) * 0.25, 0.25, 0, velocity});
    }
    if (steps == 0)
        part.ok = false;
    else
        finish(part, steps);
    return part;
}

KitLanes readKitLanes(const std::vector<std::pair<std::string, std::string>>& lanes)
{
    KitLanes kit;
    for (const auto& [name, text] : lanes) {
        const int pad = kitPadForLane(name);
        if (pad < 0) {
            kit.unknownLanes.push_back(name);
            continue;
        }
        RawPart lane = parseDrumLane(text);
        std::vector<RawNote>& notes = kit.pads[static_cast<std::size_t>(pad)];
        // Lanes that name the same pad are pooled, and doubles among them stay in here.
        notes.insert(notes.end(), lane.notes.begin(), lane.notes.end());
        kit.bars = std::max(kit.bars, lane.bars);
        kit.ok = kit.ok && lane.ok;
    }
    return kit;
}

std::string formatPitchedGrid(const std::vector<Note>& notes, int bars, int tonic)
{
    const long long offset = rootOffset(tonic);
    const int steps = stepsOf(bars);
    std::string out;
    for (int i = 0; i < steps; ++i) {
        if (i > 0)
            out += i % 16 == 0 ? " | " : " ";
        std::string token;
        float loudest = -1.0f;
        for (const Note& n : notes) {
            if (!startsIn(n, i))
                continue;
            if (!token.empty())
                token += '+';
            // Pitch -5 in a key on 7 is written as 0.
            token += std::to_string(static_cast<long long>(n.semi) - offset);
            // A token carries one mark for all its notes, so the loudest decides. The limits 0.95
            // and 0.55 lie around the reader's 1.0, 0.8 and 0.5, so those velocities come back
            // unchanged.
            loudest = std::max(loudest, n.vel);
        }
        if (!token.empty()) {
            out += token;
            if (loudest >= 0.95f)
                out += '!';
            else if (loudest <= 0.55f)
                out += '~';
            continue;
        }
        const double at = i * 0.25;
        // A note that ends on this step is not a hold: one from 0 to 0.5 gives "-" at step 1 and
        // "." at step 2.
        const bool held = std::any_of(notes.begin(), notes.end(),
            [&](const Note& n) { return n.start < at - 1e-6 && n.start + n.len > at + 1e-6; });
        out += held ? '-' : '.';
    }
    return out;
}

std::string formatDrumLane(const std::vector<Note>& notes, int bars)
{
    const int steps = stepsOf(bars);
    std::string out;
    for (int i = 0; i < steps; ++i) {
        if (i > 0 && i % 16 == 0)
            out += '|';
        bool hit = false;
        float loudest = 0.0f;
        for (const Note& n : notes) {
            if (startsIn(n, i)) {
                // The first hit sets the value, and later ones can only raise it.
                loudest = hit ? std::max(loudest, n.vel) : n.vel;
                hit = true;
            }
        }
        if (!hit)
            out += '.';
        else if (loudest >= 0.95f)
            out += 'X';
        else if (loudest <= 0.55f)
            out += 'g';
        else
            out += 'x';
    }
    return out;
}

std::string formatKitLanes(const std::vector<Note>& notes, int bars)
{
    std::string out;
    for (int pad = 0; pad < 8; ++pad) {
        std::vector<Note> lane;
        // Notes whose pitch is no pad from 0 to 7 appear in no line.
        for (const Note& n : notes)
            if (n.semi == pad)
                lane.push_back(n);
        if (lane.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += std::string(kKitPadTable[static_cast<std::size_t>(pad)].lane) + ": " + formatDrumLane(lane, bars);
    }
    return out;
}

} // namespace jorv::library
