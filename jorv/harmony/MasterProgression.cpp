/*
 * Builds short lists of chord progressions, each list walking ranked rows from best to worst and
 * keeping the first row for each order of roots. One path scores rows against a heard melody. The
 * other ranks them for a query and puts a named row in front. Both use a set of root strings to
 * drop repeats, so whatever is added first decides which row stands for its root motion.
 */
#include "jorv/harmony/MasterProgression.h"

#include "jorv/harmony/Harmonize.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string>

namespace jorv::harmony {

namespace {

constexpr std::size_t kWhyLength = 95;

// Cut to at most `bytes`, never inside a UTF-8 character.
std::string cut(std::string text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // `end` is the first byte to be dropped. If it is a continuation byte, the character began
    // earlier, so the cut moves back to its lead byte: a limit falling between C2 and B7 drops
    // both.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string twoDecimals(double v)
{
    // Independent of the locale, so the separator stays a dot: 0.816 becomes "0.82". A value too
    // long for the buffer takes the "nan" branch.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

std::string rootsOf(const ChordTrack& track)
{
    std::string roots;
    int last = -2;
    for (const ChordSpan& s : track.spans) {
        // Only changes are written, so roots 0 0 5 0 give "0 5 0 " and chord lengths or repeats do
        // not matter. The space keeps 1 then 11 distinct from 11 then 1.
        if (s.root != last)
            roots += std::to_string(s.root) + " ";
        last = s.root;
    }
    return roots;
}

} // namespace

std::vector<McpChoice> mcpFromLine(
    const Hearing& hearing, const Region& region, const KeyEstimate& key, int genre, int count)
{
    std::vector<McpChoice> out;
    if (count <= 0)
        return out;
    const std::optional<detail::Melody> melody = detail::melodyOf(hearing, region, key);
    if (!melody)
        return out;
    std::vector<std::string> seen;
    const std::vector<detail::Cand> cands = detail::scoreLibrary(*melody, key, genre, seen);
    std::set<std::string> taken;
    for (const detail::Cand& c : cands) {
        if (static_cast<int>(out.size()) >= count)
            break;
        // Rows beyond the first with the same roots are skipped without using up one of the
        // `count` places.
        if (!taken.insert(c.roots).second)
            continue;
        McpChoice choice;
        choice.id = c.option.id;
        choice.name = c.option.name;
        choice.track = c.option.track;
        // The stored fit is clamped, but the text below prints the raw one: 1.2 is stored as 1 and
        // shown as "fit 1.20".
        choice.fit = std::clamp(c.option.fit, 0.0f, 1.0f);
        choice.why = cut("fit " + twoDecimals(c.option.fit) + " \xC2\xB7 tier " + std::to_string(c.option.tier)
                + " \xC2\xB7 " + std::to_string(c.rootCount) + " root" + (c.rootCount == 1 ? "" : "s"),
            kWhyLength);
        out.push_back(std::move(choice));
    }
    return out;
}

std::vector<McpChoice> mcpFromLibrary(
    std::string_view id, const CandidateQuery& query, const calculator::Key& key, int count)
{
    std::vector<McpChoice> out;
    if (count <= 0)
        return out;
    // Ask for the whole library, since dropping repeated root motions from a list of only `count`
    // rows could leave too few.
    CandidateQuery all = query;
    all.count = detail::kProgressionCount;
    const std::vector<Candidate> ranked = progressionCandidates(all, key);
    const double best = ranked.empty() ? 0.0 : ranked.front().score;

    std::set<std::string> taken;
    const auto add = [&](const Candidate& c) {
        // Checked before the set is touched, so a row without chords cannot claim a root motion.
        if (static_cast<int>(out.size()) >= count || c.track.empty())
            return;
        if (!taken.insert(rootsOf(c.track)).second)
            return;
        McpChoice choice;
        choice.id = c.id;
        choice.name = c.name;
        choice.track = c.track;
        // With a best score of 8, a score of 6 gives 0.75. A best score of zero or less gives 0
        // instead of a bad division.
        choice.fit = best > 0.0 ? static_cast<float>(std::clamp(c.score / best, 0.0, 1.0)) : 0.0f;
        choice.why = c.reason;
        out.push_back(std::move(choice));
    };

    // The named row goes in before the others, so a better ranked row with the same roots is the
    // one dropped.
    if (!id.empty()) {
        const auto chosen = std::find_if(ranked.begin(), ranked.end(), [&](const Candidate& c) { return c.id == id; });
        if (chosen != ranked.end()) {
            add(*chosen);
        } else if (std::optional<Candidate> byId = progressionById(id, key, query.tier)) {
            byId->reason = "the producer's choice";
            add(*byId);
        }
    }
    for (const Candidate& c : ranked) {
        if (static_cast<int>(out.size()) >= count)
            break;
        if (c.id != id)
            add(c);
    }
    return out;
}

} // namespace jorv::harmony
