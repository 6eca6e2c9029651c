/*
 * Writes plain-text summaries of a tag store, telling the reader which instruments, genres, styles
 * and tempos can be asked for. The summaries count rows into a fresh Tally, and appendRanked or
 * appendPresent then turn the counts into text, using the position in the word tables as the
 * shared index. The overloads that take a vocabulary call the plain ones and add the musician's
 * own words to their result. No function changes the store, and the only state kept between calls
 * is the word index built on first use.
 */
#include "jorv/library/Digest.h"

#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/RowGuess.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace jorv::library {

namespace {

// The vocabulary overload of digestFor searches for the words "nothing indexed" to recognise this
// answer, so rewording it means changing that search as well.
constexpr const char* kNothingIndexed = "nothing indexed for this section";

// Index of a word in a table, through a hash built once.
template <std::size_t N> int indexIn(const std::array<const char*, N>& table, int count, std::string_view word)
{
    // One map exists per table size N, filled from the table of the first call, so tables looked
    // up through this function must differ in size. The keys are views into the table's strings,
    // which therefore have to live as long as the program.
    static const std::unordered_map<std::string_view, int> index = [&table, count] {
        std::unordered_map<std::string_view, int> m;
        for (int i = 0; i < count; ++i)
            m.emplace(table[static_cast<std::size_t>(i)], i);
        return m;
    }();
    // The match is exact, including case; a word that is not in the table gives -1, which callers
    // must test before indexing.
    const auto it = index.find(word);
    return it == index.end() ? -1 : it->second;
}

int genreIndex(std::string_view word)
{
    return indexIn(kGenres, kGenreCount, word);
}

int styleIndex(std::string_view word)
{
    return indexIn(kStyles, kStyleCount, word);
}

// The counts of one walk over rows.
struct Tally {
    std::array<int, kInstrumentCount> instruments {};
    std::array<int, kGenreCount> genres {};
    std::array<int, kStyleCount> styles {};
    int loops = 0;
    int oneShots = 0;
    int unknown = 0;
    int low = 0;
    int high = 0;
    int knownKey = 0;
    int rows = 0;

    void add(const SampleTags& row)
    {
        ++rows;
        // An instrument number outside the table is left out of the per-instrument counts, but the
        // row still counts in the totals.
        if (row.instrument.value && *row.instrument.value >= 0 && *row.instrument.value < kInstrumentCount)
            ++instruments[static_cast<std::size_t>(*row.instrument.value)];
        addGenres(row);
        addStyles(row);
        // Each row falls into exactly one of three groups, so unknown, loops and oneShots add up
        // to rows. Any stated kind other than Loop counts as a one-shot.
        if (!row.kind.value)
            ++unknown;
        else if (*row.kind.value == Kind::Loop)
            ++loops;
        else
            ++oneShots;
        if (row.bpm.value) {
            const int t = *row.bpm.value;
            if (t >= high)
                high = t;
            // A low of 0 means no tempo seen yet, so the first one sets both ends. Tempos 120, 90,
            // 140 give 120-120, then 90-120, then 90-140.
            if (low == 0 || t < low)
                low = t;
        }
        if (row.root.value)
            ++knownKey;
    }

    void addGenres(const SampleTags& row)
    {
        // A row with two known genres counts under both, so the genre counts can add up to more
        // than the number of rows.
        for (const auto* field : {&row.genre, &row.genre2})
            if (field->value)
                if (const int g = genreIndex(*field->value); g >= 0)
                    ++genres[static_cast<std::size_t>(g)];
    }

    void addStyles(const SampleTags& row)
    {
        if (!row.style.value)
            return;
        for (const std::string& word : row.styleTags())
            if (const int s = styleIndex(word); s >= 0)
                ++styles[static_cast<std::size_t>(s)];
    }
};

// " word(count), word(count)" of the `limit` most frequent words (equal counts in table
// order), after the label; nothing at all when no word has a count.
template <std::size_t N, std::size_t M>
void appendRanked(std::string& out, const char* label, const std::array<int, N>& counts,
    const std::array<const char*, M>& words, std::size_t limit)
{
    std::vector<std::size_t> present;
    for (std::size_t i = 0; i < N; ++i)
        if (counts[i] > 0)
            present.push_back(i);
    // Returning before the label is written keeps a heading without words out of the line.
    if (present.empty())
        return;
    // Positions are sorted, not counts, so each count stays tied to its word. Counts 2, 5, 0, 5
    // with a limit of 2 list the second and the fourth word, in that order, because a stable sort
    // keeps ties in table order.
    std::stable_sort(present.begin(), present.end(), [&counts](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });
    out += label;
    for (std::size_t i = 0; i < present.size() && i < limit; ++i) {
        out += i == 0 ? " " : ", ";
        out += words[present[i]];
        out += '(';
        out += std::to_string(counts[present[i]]);
        out += ')';
    }
}

// " word(count)" for every word with a count, in table order.
template <std::size_t N, std::size_t M>
void appendPresent(std::string& out, const std::array<int, N>& counts, const std::array<const char*, M>& words)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (counts[i] <= 0)
            continue;
        out += ' ';
        out += words[i];
        out += '(';
        out += std::to_string(counts[i]);
        out += ')';
    }
}

// The instrument indexes kInstruments unchecked, so callers pass it through validInstrument first.
std::string stockLine(const TagStore& store, int instrument)
{
    Tally tally;
    for (const SampleTags* row : store.byInstrument(instrument))
        tally.add(*row);
    std::string line = kInstruments[static_cast<std::size_t>(instrument)];
    line += ": ";
    line += std::to_string(tally.rows);
    if (tally.rows == 0) {
        // The three escaped bytes are an em dash in UTF-8. The line ends here because an empty
        // tally has nothing further to report.
        line += " \xE2\x80\x94 none indexed, do not ask for this";
        return line;
    }
    line += " (" + std::to_string(tally.oneShots) + " one-shots, " + std::to_string(tally.loops) + " loops";
    if (tally.unknown > 0)
        line += ", " + std::to_string(tally.unknown) + " unknown";
    line += ')';
    if (tally.high > 0)
        line += "; tempo " + std::to_string(tally.low) + "-" + std::to_string(tally.high);
    appendRanked(line, "; styles:", tally.styles, kStyles, 8);
    appendRanked(line, "; genres:", tally.genres, kGenres, 4);
    return line;
}

bool validInstrument(int instrument)
{
    return instrument >= 0 && instrument < kInstrumentCount;
}

} // namespace

std::string digest(const TagStore& store)
{
    Tally tally;
    for (const SampleTags& row : store.rows)
        if (!isTrack(row))
            tally.add(row);

    std::string out = "instruments available (name: count) \xE2\x80\x94 ask only for these:";
    for (int i = 0; i < kInstrumentCount; ++i) {
        // Instruments with a count of 0 are listed too, unlike genres and styles, so the reader
        // sees what is missing.
        out += "\n  ";
        out += kInstruments[static_cast<std::size_t>(i)];
        out += ": ";
        out += std::to_string(tally.instruments[static_cast<std::size_t>(i)]);
    }
    out += "\ngenres present:";
    appendPresent(out, tally.genres, kGenres);
    out += "\nstyles present:";
    appendPresent(out, tally.styles, kStyles);
    out += "\ntempo range: ";
    if (tally.low < 1)
        out += "no sample states a tempo";
    else
        out += std::to_string(tally.low) + "-" + std::to_string(tally.high) + " bpm";
    out += "\nloops: " + std::to_string(tally.loops) + ", one-shots: " + std::to_string(tally.oneShots);
    if (tally.unknown > 0)
        out += ", unknown: " + std::to_string(tally.unknown);
    out += ", with a known key: " + std::to_string(tally.knownKey) + ", total: " + std::to_string(tally.rows);
    return out;
}

std::string digest(const TagStore& store, const UserVocab& vocab)
{
    std::string out = digest(store);
    if (!vocab.instruments.empty()) {
        out += "\nthe musician's own instruments (name: count, and the one of the eighteen it is a kind of):";
        for (const UserInstrument& u : vocab.instruments) {
            out += "\n  " + u.name + ": " + std::to_string(store.byUserInstrument(u.parent, u.name).size())
                + " (a kind of ";
            // The parent comes from the vocabulary and may lie outside the table; a question mark
            // then stands in for its name.
            out += validInstrument(u.parent) ? kInstruments[static_cast<std::size_t>(u.parent)] : "?";
            out += ')';
        }
    }
    if (!vocab.concepts.empty()) {
        out += "\nthe musician's own words, each a bundle of the genres and styles above \xE2\x80\x94 when the brief "
               "says one, it means its parts:";
        for (const Concept& c : vocab.concepts) {
            int matched = 0;
            // Tracks are skipped as in the main digest, so this number can be compared with its
            // total. Every concept walks all rows once.
            for (const SampleTags& row : store.rows)
                if (!isTrack(row) && c.matches(row))
                    ++matched;
            out += "\n  " + c.name + " = " + c.definition() + " (" + std::to_string(matched) + " samples)";
        }
    }
    return out;
}

std::string digestFor(const TagStore& store, const std::vector<int>& instruments)
{
    std::string out;
    for (const int i : instruments) {
        // Numbers outside the table are dropped silently; if none remain, the fixed sentence is
        // returned instead of an empty string.
        if (!validInstrument(i))
            continue;
        if (!out.empty())
            out += '\n';
        out += stockLine(store, i);
    }
    return out.empty() ? std::string(kNothingIndexed) : out;
}

std::string digestFor(const TagStore& store, const std::vector<int>& instruments, const UserVocab& vocab)
{
    if (vocab.instruments.empty())
        return digestFor(store, instruments);
    std::string out;
    for (const int i : instruments) {
        // Asking for one instrument at a time gives a line of its own, to which the musician's
        // instruments can be appended.
        std::string line = digestFor(store, std::vector<int> {i});
        // Only a number outside the table leads to this answer. A valid instrument without rows
        // says "none indexed" instead, so its line is kept and can still list the musician's own.
        if (line.find("nothing indexed") != std::string::npos)
            continue;
        const auto children = vocab.childrenOf(i);
        if (!children.empty()) {
            line += "; the musician's own:";
            for (std::size_t c = 0; c < children.size(); ++c) {
                line += c == 0 ? " " : ", ";
                line += children[c]->name + "(" + std::to_string(store.byUserInstrument(i, children[c]->name).size())
                    + ")";
            }
        }
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out.empty() ? std::string(kNothingIndexed) : out;
}

std::string kitDigest(const TagStore& store)
{
    std::string out = "drum kit pads (known one-shots only; a KIT strip plays nothing else, and a pad at 0 stays empty):";
    for (int p = 0; p < static_cast<int>(kKitPadTable.size()); ++p) {
        const auto rows = padCandidates(store, p);
        Tally tally;
        int rides = 0;
        for (const SampleTags* row : rows) {
            // Only genres and styles are tallied here, so tally.rows stays 0 and the pad's count
            // has to come from rows.size().
            tally.addGenres(*row);
            tally.addStyles(*row);
            // Pads count from 0 in the code but from 1 in the text, so this is the pad printed as
            // 8. Its rides are recognised by path and reported separately.
            if (p == 7 && isRide(row->path))
                ++rides;
        }
        out += "\n  " + std::to_string(p + 1) + " " + kKitPadTable[static_cast<std::size_t>(p)].name + ": "
            + std::to_string(rows.size());
        if (p == 7 && !rows.empty())
            out += " (" + std::to_string(rides) + " rides)";
        appendRanked(out, "; styles:", tally.styles, kStyles, 6);
        appendRanked(out, "; genres:", tally.genres, kGenres, 3);
    }
    return out;
}

std::vector<std::string> stylesPresent(const TagStore& store, int instrument)
{
    // The cast covers both bounds with one comparison: -1 becomes a huge unsigned number and fails
    // like any index past the end.
    if (static_cast<unsigned>(instrument) >= static_cast<unsigned>(kInstrumentCount))
        return {};
    Tally tally;
    for (const SampleTags* row : store.byInstrument(instrument))
        tally.addStyles(*row);
    std::vector<std::size_t> present;
    for (std::size_t i = 0; i < tally.styles.size(); ++i)
        if (tally.styles[i] > 0)
            present.push_back(i);
    // Same order as the styles in stockLine, most frequent first and ties in table order, but
    // without its limit of eight.
    std::stable_sort(present.begin(), present.end(),
        [&tally](std::size_t a, std::size_t b) { return tally.styles[a] > tally.styles[b]; });
    std::vector<std::string> words;
    words.reserve(present.size());
    for (const std::size_t i : present)
        words.emplace_back(kStyles[i]);
    return words;
}

} // namespace jorv::library
