/*
 * Turns a scene grid into a plan of files to share. A caller picks an index from targets, gets its
 * sections in play order, and hands them to makePlan, which gives the players of each section
 * their clips and reuses a player's clip when the digest is equal. totalsOf estimates file sizes
 * from that plan and blocker compares them with the limits, so both must be given the same plan.
 * The manifest writer also uses cleanText, number and sectionName, so a change to them alters its
 * text.
 */
#include "services/share/SharePlan.h"

#include "jorv/engine/SessionApply.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/render/PlayerBounce.h"
#include "jorv/render/ShareHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace jorv::share {

namespace {

std::string upperBytes(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string rowLabel(const SceneGrid& grid, int row)
{
    if (row >= 0 && row < grid.rowCount() && !grid.rows[static_cast<std::size_t>(row)].empty())
        return grid.rows[static_cast<std::size_t>(row)];
    return "SONG " + std::to_string(row + 1);
}

const SceneCell* cellAt(const SceneGrid& grid, int row, int col)
{
    const int cols = static_cast<int>(grid.cols.size());
    if (row < 0 || col < 0 || row >= grid.rowCount() || col >= cols)
        return nullptr;
    // Cells lie row by row: with 4 columns, row 2, column 1 is cell 9. The check after it covers a
    // cells list shorter than rows times columns.
    const auto at = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(col);
    return at < grid.cells.size() ? &grid.cells[at] : nullptr;
}

bool cellHasOwnName(const SceneGrid& grid, const render::SongSection& s)
{
    const SceneCell* cell = cellAt(grid, s.row, s.col);
    return cell != nullptr && !cell->name.empty();
}

// Counts under upper-cased names, so lookups must fold the name the same way.
std::map<std::string, int> nameCounts(const std::vector<render::SongSection>& list)
{
    std::map<std::string, int> counts;
    for (const auto& s : list)
        ++counts[upperBytes(s.name)];
    return counts;
}

bool playerExists(const SessionData& session, int j)
{
    return j >= 0 && j < static_cast<int>(std::min<std::size_t>(session.players.size(), kPlayers));
}

double lastNoteEnd(const std::vector<Note>& notes)
{
    double end = 0.0;
    for (const Note& n : notes)
        end = std::max(end, n.start + n.len);
    return end;
}

std::string mb(std::uint64_t bytes)
{
    return number(static_cast<double>(bytes) / 1048576.0, 1);
}

} // namespace

std::vector<int> targets(const SceneGrid& grid, What what)
{
    std::vector<int> out;
    if (what == What::COLUMN) {
        for (int c = 0; c < static_cast<int>(grid.cols.size()); ++c)
            for (int r = 0; r < grid.rowCount(); ++r) {
                const SceneCell* cell = cellAt(grid, r, c);
                if (!grid.isFillRow(r) && cell != nullptr && cell->occupied && !cell->fill) {
                    out.push_back(c);
                    break;
                }
            }
        return out;
    }
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.rowHasCells(r) && !grid.isFillRow(r))
            out.push_back(r);
    return out;
}

std::vector<render::SongSection> sections(const SceneGrid& grid, What what, int index, double bpm)
{
    if (what == What::SONG)
        return render::songSections(grid, index, bpm);
    if (what == What::ROW) {
        if (index < 0 || index >= grid.rowCount() || grid.isFillRow(index))
            return {};
        return render::cellSections(grid, render::rowVisits(grid, index), 0.0);
    }
    if (index < 0 || index >= static_cast<int>(grid.cols.size()))
        return {};
    // Names are settled in three passes. Unnamed cells take their row's label, then cells with
    // their own name that clash get the label added, and what still clashes is numbered. Sections
    // "Drop" and "drop" in unnamed rows 0 and 2 become "Drop (SONG 1)" and "drop (SONG 3)".
    auto list = render::cellSections(grid, render::columnVisits(grid, index), 0.0);
    for (auto& s : list)
        if (!cellHasOwnName(grid, s))
            s.name = rowLabel(grid, s.row);
    auto counts = nameCounts(list);
    for (auto& s : list)
        if (counts[upperBytes(s.name)] >= 2 && cellHasOwnName(grid, s))
            s.name += " (" + rowLabel(grid, s.row) + ")";
    // Counted afresh because the suffixes changed the names; rows that share a label can still
    // leave equal ones, which are numbered from 1 in play order.
    counts = nameCounts(list);
    std::map<std::string, int> running;
    for (auto& s : list) {
        const auto key = upperBytes(s.name);
        if (counts[key] > 1)
            s.name += " " + std::to_string(++running[key]);
    }
    return list;
}

std::pair<double, double> passOf(const SessionData& session, int player, const SampleData* sample)
{
    if (!playerExists(session, player))
        return {0.0, 0.0};
    const auto& p = session.players[static_cast<std::size_t>(player)];
    PlayerState state;
    applyPlayerParams(p, state, true, true);
    static const SampleData kNone {};
    const auto pass = render::passLength(state, sample != nullptr ? *sample : kNone, p.notes, session.bpm, 48000.0);
    // Written as a negated comparison so that NaN also counts as no pass.
    if (!(pass.frames >= 1.0))
        return {0.0, 0.0};
    return {pass.frames, pass.bars};
}

Plan makePlan(std::vector<render::SongSection> list, const SampleLookup& lookup)
{
    Plan plan;
    plan.sections = std::move(list);
    plan.clipOf.assign(plan.sections.size(), {});
    // Zero would be a valid position in plan.clips, so the empty slots must be -1.
    for (auto& row : plan.clipOf)
        row.fill(-1);
    // The player is part of the key, so two players with the same digest still get separate files.
    std::map<std::pair<int, std::uint64_t>, int> known;
    std::array<int, kPlayers> counter {};
    std::array<bool, kPlayers> used {};
    auto sampleOf = [&lookup](int i, int j) -> const SampleData* { return lookup ? lookup(i, j) : nullptr; };

    for (std::size_t si = 0; si < plan.sections.size(); ++si) {
        const int i = static_cast<int>(si);
        const auto& section = plan.sections[si];
        const double tempo = section.session.bpm;
        if (i == 0)
            plan.bpm = tempo;
        else if (plan.oneTempo && std::abs(tempo - plan.bpm) > 1e-6) {
            // Tempos are compared with the first section's, and only the first that differs is
            // kept, for blocker's sentence.
            plan.oneTempo = false;
            plan.otherBpm = tempo;
        }
        for (int j = 0; j < kPlayers; ++j) {
            if (!section.plays[static_cast<std::size_t>(j)] || !playerExists(section.session, j))
                continue;
            const auto& p = section.session.players[static_cast<std::size_t>(j)];
            const SampleData* sample = sampleOf(i, j);
            // Modes 3 and 4 need no sample. For the others a missing or empty one is noted and the
            // slot stays at -1, with neither clip nor MIDI for this section.
            if (p.playMode != 3 && p.playMode != 4 && (sample == nullptr || sample->frames <= 0)) {
                plan.missing.push_back(p.samplePath);
                continue;
            }
            std::uint64_t digest = render::dryClipDigest(section.session, j);
            int tailOf = -1;
            if (i > 0) {
                const auto& prev = plan.sections[si - 1];
                if (prev.plays[static_cast<std::size_t>(j)] && playerExists(prev.session, j)) {
                    const auto& q = prev.session.players[static_cast<std::size_t>(j)];
                    // Notes of the section just before can ring on into this one when it has the
                    // same sample path and no notes of its own. A pass of 2 bars is 8 beats, so a
                    // note from 7.5 lasting 1 ends at 8.5 and does.
                    if (p.notes.empty() && p.samplePath == q.samplePath && !q.notes.empty()) {
                        const auto [frames, bars] = passOf(prev.session, j, sampleOf(i - 1, j));
                        (void)frames;
                        if (bars > 0.0 && lastNoteEnd(q.notes) > bars * 4.0 + 1e-6) {
                            const std::uint64_t before = render::dryClipDigest(prev.session, j);
                            // Mixing in the earlier digest keeps this clip apart from the same
                            // clip without a tail, which the lookup in known would otherwise merge
                            // with it. The unsigned arithmetic may wrap, which is well defined.
                            digest ^= before * 0xbf58476d1ce4e5b9ULL + 0xd67411c46c86742dULL;
                            tailOf = i - 1;
                        }
                    }
                }
            }
            int clip = -1;
            if (const auto it = known.find({j, digest}); it != known.end()) {
                clip = it->second;
            } else {
                const auto [frames, bars] = passOf(section.session, j, sample);
                // Tested before the counter moves, so a pass too short to use leaves no gap in the
                // player's file numbers.
                if (!(frames >= 1.0))
                    continue;
                Clip c;
                c.player = j;
                c.index = counter[static_cast<std::size_t>(j)]++;
                c.section = i;
                c.digest = digest;
                c.file = "p" + std::to_string(j) + "-c" + std::to_string(c.index) + ".wav";
                c.frames = frames;
                c.bars = bars;
                c.tailOf = tailOf;
                clip = static_cast<int>(plan.clips.size());
                plan.clips.push_back(std::move(c));
                known[{j, digest}] = clip;
            }
            plan.clipOf[si][static_cast<std::size_t>(j)] = clip;
            used[static_cast<std::size_t>(j)] = true;
            // Runs for a reused clip too: MIDI files are kept per section, so two sections sharing
            // one clip can give two MIDI files.
            if (render::playsNotes(p))
                plan.midi.push_back({j, i, "p" + std::to_string(j) + "-s" + std::to_string(i) + ".mid",
                    static_cast<int>(p.notes.size())});
        }
    }
    for (int j = 0; j < kPlayers; ++j)
        if (used[static_cast<std::size_t>(j)])
            plan.players.push_back(j);
    return plan;
}

Totals totalsOf(const Plan& plan)
{
    Totals t;
    t.sections = static_cast<int>(plan.sections.size());
    t.players = static_cast<int>(plan.players.size());
    t.loops = static_cast<int>(plan.clips.size());
    t.midis = static_cast<int>(plan.midi.size());
    t.files = t.loops + t.midis;
    auto count = [&t](std::uint64_t bytes) {
        t.totalBytes += bytes;
        t.largestBytes = std::max(t.largestBytes, bytes);
    };
    for (const Clip& c : plan.clips) {
        const double frames = std::isfinite(c.frames) ? std::max(0.0, std::round(c.frames)) : 0.0;
        // 44 bytes plus 4 for each frame: 192000 frames give 768044 bytes. The cap keeps both the
        // conversion to an integer and the multiplication in range.
        count(44 + 4 * static_cast<std::uint64_t>(std::min(frames, 4.0e15)));
    }
    for (const Midi& m : plan.midi)
        count(62 + 8 * static_cast<std::uint64_t>(std::max(0, m.notes)));
    return t;
}

// The order of the tests decides which sentence shows when several limits are broken, and a value
// equal to its limit passes. The limits quoted in the sentences are literal text, so they must
// change with the constants in the header.
std::string blocker(const Plan& plan, const Totals& totals)
{
    if (totals.totalBytes > kMaxTotalBytes)
        return "Too big to share: ≈ " + mb(totals.totalBytes)
            + " MB, and a share can be 60. Turn a player off in a snap, or use shorter loops.";
    if (totals.largestBytes > kMaxFileBytes)
        return "One loop is too long to share: ≈ " + mb(totals.largestBytes)
            + " MB, and one file can be 50. Use a shorter loop.";
    if (totals.loops > kMaxLoops)
        return "Too many loops: " + std::to_string(totals.loops) + ", and a share can have 64.";
    if (totals.files > kMaxFiles)
        return "Too many files: " + std::to_string(totals.files) + ", and a share can have 200.";
    if (totals.sections > kMaxSections)
        return "Too many sections: " + std::to_string(totals.sections) + ", and a share can have 256.";
    if (!plan.oneTempo)
        return "Two tempos here (" + number(plan.bpm, 2) + " → " + number(plan.otherBpm, 2)
            + " BPM), and a share plays at one. Give its snaps one tempo to share it.";
    return {};
}

std::string formWords(const Plan& plan)
{
    std::string out;
    for (const auto& s : plan.sections) {
        if (!out.empty())
            out += " → ";
        out += sectionName(s) + " " + std::to_string(s.bars);
    }
    if (!out.empty())
        out += " bars";
    return out;
}

std::string keyWords(const SessionData& session)
{
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static constexpr const char* kModeWords[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};
    int root = session.root % 12;
    // The remainder keeps the sign of the root, so -1 stays -1 and becomes 11, "B".
    if (root < 0)
        root += 12;
    const int mode = std::clamp(session.mode, 0, 4);
    return std::string(kNames[root]) + " " + kModeWords[mode];
}

std::string cleanText(std::string_view text, std::size_t maxChars)
{
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b == 0x7F) {
            // A space is only remembered here and written before the next visible byte, which
            // drops leading and trailing ones and folds runs into one.
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += ch;
    }
    std::size_t chars = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const auto b = static_cast<unsigned char>(out[k]);
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // before a first byte and splits none.
        if ((b & 0xC0) == 0x80)
            continue;
        if (chars == maxChars) {
            out.resize(k);
            break;
        }
        ++chars;
    }
    // The cut can end on a space: "AB CD" at 3 characters leaves "AB ".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool legalFileName(std::string_view name)
{
    std::size_t k = 0;
    auto digits = [&](std::size_t least, std::size_t most) {
        std::size_t n = 0;
        // Reads one digit past the allowed most, so that "p123" counts 3 and fails instead of
        // stopping at 2.
        while (k < name.size() && name[k] >= '0' && name[k] <= '9' && n < most + 1) {
            ++k;
            ++n;
        }
        return n >= least && n <= most;
    };
    if (k >= name.size() || name[k++] != 'p' || !digits(1, 2))
        return false;
    if (k >= name.size() || name[k++] != '-')
        return false;
    if (k >= name.size() || (name[k] != 'c' && name[k] != 's'))
        return false;
    ++k;
    if (!digits(1, 3))
        return false;
    const auto rest = name.substr(k);
    return rest == ".wav" || rest == ".mid";
}

std::string number(double x, int digits)
{
    if (!std::isfinite(x))
        return "0";
    char buffer[64];
    const auto [end, ec]
        = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, std::clamp(digits, 0, 17));
    // A number too long for the buffer, such as 1e70 in fixed form, also gives "0".
    if (ec != std::errc())
        return "0";
    std::string out(buffer, end);
    // Zeros may go only after a point; without this test "100" would shrink to "1". With 4 digits,
    // 1.5 goes from "1.5000" to "1.5".
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    // A tiny negative rounds to minus zero: -0.00001 with 4 digits is "-0.0000", trimmed to "-0".
    if (out == "-0")
        out = "0";
    return out;
}

std::string sectionName(const render::SongSection& section)
{
    auto name = cleanText(section.name, 32);
    if (name.empty())
        name = "PART " + std::to_string(section.col + 1);
    return name;
}

} // namespace jorv::share
