/*
 * Rates how well library samples suit the current key and tempo, then words, sorts and filters
 * them. A tag row becomes Facts, the settling step adds the semitone move to the project key, and
 * fitInto turns both into scores and reason texts. Sorting and filtering read those Facts and
 * Fits, so they must be brought up to date first. Ranks written into the rows by rankRows let the
 * sort avoid comparing texts; without usable ranks it falls back to comparing them, with the same
 * order as the result.
 */
#include "services/library/SampleMatch.h"

#include "jorv/library/SampleTags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace jorv::ui::samplematch {

namespace {

// Slack for rounding errors in doubles: it settles near ties between tempo readings, keeps a floor
// from losing a point, and keeps the edge of a BPM window inside.
constexpr double kTie = 1e-9;

// Separates two cases that both need no tuning: the very same key, and another key that moves by 0
// semitones.
bool sameKey(const Facts& f, const Now& now)
{
    return f.root == now.root && f.minor == now.minor;
}

std::string decimal(long long v)
{
    return std::to_string(v);
}

// Declared ahead because tempoScore calls it before its definition further down.
int tempoScoreOf(const Facts& f, const Now& now, const TempoReading& r);

} // namespace

long long roundHalfAway(double value)
{
    return std::llround(value);
}

// The words stand in the order of the enum's values, so the two must change together. A value
// outside the cards gives an empty word.
const char* categoryWord(Category category)
{
    static const char* const kWord[] = {"DRUMS", "BASS", "CHORDS", "MELODY", "VOCALS", "FX"};
    const int i = static_cast<int>(category);
    return i >= 0 && i < kCardCount ? kWord[i] : "";
}

const char* sortWord(Sort sort)
{
    static const char* const kWord[] = {"MATCH", "BPM", "KEY", "A\xe2\x80\x93Z", "NEW"};
    const int i = static_cast<int>(sort);
    return i >= 0 && i < kSortCount ? kWord[i] : "";
}

// Tempos count as equal when they round to the same tenth: 120.01 and 120.04 both become 1200,
// while 120.06 becomes 1201 and calls for a new match.
bool Now::sameMatch(const Now& other) const
{
    return roundHalfAway(bpm * 10.0) == roundHalfAway(other.bpm * 10.0) && root == other.root && minor == other.minor
        && scale == other.scale && deckKey == other.deckKey && deck == other.deck && keyPending == other.keyPending;
}

// Starts from the natural note and moves a semitone for each '#' or 'b' after it, so "Bb" is 11 -
// 1 = 10. Other trailing characters are ignored. Empty text or a first character outside capital A
// to G gives -1.
int pitchClassOf(const std::string& root)
{
    if (root.empty())
        return -1;
    static const int kNatural[] = {9, 11, 0, 2, 4, 5, 7}; // A … G
    const char first = root[0];
    if (first < 'A' || first > 'G')
        return -1;
    int pc = kNatural[first - 'A'];
    for (std::size_t i = 1; i < root.size(); ++i) {
        if (root[i] == '#')
            ++pc;
        else if (root[i] == 'b')
            --pc;
    }
    // The remainder of a negative number is negative in C++, so 12 is added before the second one:
    // "Cb" goes from -1 to 11.
    return ((pc % 12) + 12) % 12;
}

// Reduces a tag row to what scoring needs. The move is left at 0 here; settleMove or a MoveSettler
// has to fill it in before the key score means anything.
Facts factsOf(const library::SampleTags& row)
{
    Facts f;
    const int instrument = row.instrument.known() ? *row.instrument.value : -1;
    // A root that came from audio analysis does not count as a known key.
    if (row.root.known() && row.root.source != library::Source::Audio && !row.root.value->empty()) {
        const char c = (*row.root.value)[0];
        // The same letter range as in pitchClassOf, so a known key never carries the root -1.
        if (c >= 'A' && c <= 'G') {
            f.keyKnown = true;
            f.root = pitchClassOf(*row.root.value);
        }
    }
    // A missing scale counts as minor, as does any word other than "major".
    f.minor = !(row.scale.known() && *row.scale.value == "major");
    if (instrument >= 0 && instrument <= 9) {
        f.category = Category::drums;
    } else if (instrument == 10 || instrument == 11) {
        f.category = Category::bass;
        f.keyMatters = true;
    } else if (instrument == 12 || instrument == 13) {
        f.category = Category::chords;
        f.keyMatters = true;
    } else if (instrument == 14) {
        f.category = Category::melody;
        f.keyMatters = true;
    } else if (instrument == 15) {
        f.category = Category::vocals;
        f.keyMatters = true;
    } else if (instrument == 16) {
        // Instrument 16 depends on the key: with one it is listed and scored as chords, without
        // one as an effect that suits any key.
        f.category = f.keyKnown ? Category::chords : Category::fx;
        f.keyMatters = f.keyKnown;
    } else if (instrument == 17) {
        f.category = Category::fx;
        f.keyMatters = f.keyKnown;
    } else {
        f.category = Category::none;
        // An unknown instrument is held to the key, so a missing key lowers its rating instead of
        // being excused.
        f.keyMatters = true;
    }
    // 0 is a loop, 1 any other known kind, -1 unknown. An unknown kind still has its tempo judged,
    // since just 1 is exempt below.
    f.kind = row.kind.known() ? (*row.kind.value != library::Kind::Loop ? 1 : 0) : -1;
    f.tempoMatters = f.kind != 1;
    f.bpm = row.bpm.known() ? static_cast<double>(*row.bpm.value) : 0.0;
    f.move = 0;
    return f;
}

// Without a key to move from, the sample's key is marked as not read. With a known key but no
// project key the move is 0 and the key stays known.
void settleMove(Facts& facts, const std::optional<harmony::calculator::MapKey>& moveFrom,
    const std::optional<harmony::calculator::Key>& projectKey)
{
    if (!moveFrom) {
        facts.keyKnown = false;
        facts.move = 0;
    } else if (facts.keyKnown && projectKey) {
        facts.move = harmony::calculator::moveKey(moveFrom, *projectKey).semitones;
    } else {
        facts.move = 0;
    }
}

namespace {
// Marks a memo cell not worked out yet, so it must lie outside the semitone moves that moveKey can
// return.
constexpr int kUnknownMove = 1000;
} // namespace

// The memo holds moves towards this one project key, so its cells would be wrong for another key.
MoveSettler::MoveSettler(std::optional<harmony::calculator::Key> projectKey)
    : key_(std::move(projectKey))
{
    memo_.fill(kUnknownMove);
}

// Gives the same result as settleMove, but works out each pair of tonic and mode once and then
// reads it from the table. That pays off when a whole library shares a few keys.
void MoveSettler::settle(Facts& facts, const std::optional<harmony::calculator::MapKey>& moveFrom)
{
    if (!moveFrom || !facts.keyKnown || !key_) {
        settleMove(facts, moveFrom, key_);
        return;
    }
    const int tonic = moveFrom->tonic;
    const int mode = moveFrom->mode;
    // Guards the table index below, which runs from 0 to 11 * 16 + 15 = 191. Keys outside these
    // ranges are worked out directly.
    if (tonic < 0 || tonic > 11 || mode < 0 || mode > 15) {
        settleMove(facts, moveFrom, key_);
        return;
    }
    int& move = memo_[static_cast<std::size_t>(tonic * 16 + mode)];
    if (move == kUnknownMove)
        move = harmony::calculator::moveKey(moveFrom, *key_).semitones;
    facts.move = move;
}

// Compares the project tempo `n` with the sample tempo `s` as it is, doubled and halved, and keeps
// the reading with the smallest deviation in percent. For 70 against 140 the deviations are 100, 0
// and 300, so it reads as half time with reference 140.
TempoReading tempoRelation(double s, double n)
{
    TempoReading r;
    if (n <= 0.0 || s <= 0.0)
        return r;
    const double d1 = std::abs(n / s - 1.0) * 100.0;
    const double d2 = std::abs(n / (2.0 * s) - 1.0) * 100.0;
    const double d3 = std::abs(n / (s / 2.0) - 1.0) * 100.0;
    r = {TempoReading::same, s, d1};
    // Another reading has to be better by more than the slack, so a tie stays with the plain
    // tempo.
    if (d2 < r.deviation - kTie)
        r = {TempoReading::half, 2.0 * s, d2};
    if (d3 < r.deviation - kTie)
        r = {TempoReading::twice, s / 2.0, d3};
    return r;
}

// The further a sample must be tuned, up or down alike, the lower its score. -1 means there is
// nothing to score, either because the key is of no account or because it is not read.
int keyScore(const Facts& f, const Now& now)
{
    if (!f.keyMatters || !f.keyKnown)
        return -1;
    const int m = std::abs(f.move);
    if (m == 0)
        return sameKey(f, now) ? 100 : 90;
    // Entry 0 only keeps the index equal to the move, as a move of 0 has already returned. Two
    // semitones give 75, three drop to 55, and more than five give 20.
    static const int kByMove[] = {0, 85, 75, 55, 40, 30};
    return m <= 5 ? kByMove[m] : 20;
}

int tempoScore(const Facts& f, const Now& now)
{
    return tempoScoreOf(f, now, tempoRelation(f.bpm, now.bpm));
}

namespace {

// Appends a whole number in decimal without a temporary string.
void appendNumber(std::string& out, long long v)
{
    // A 64-bit number needs at most 20 characters with its sign, so the conversion cannot run out
    // of room.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void appendKeyWords(std::string& out, const Facts& f, const Now& now, bool shortForm)
{
    if (!f.keyMatters) {
        out.append("any key");
    } else if (!f.keyKnown) {
        out.append("key not read");
    } else if (f.move == 0) {
        out.append(sameKey(f, now) ? "same key" : "same notes");
    } else {
        const int m = std::abs(f.move);
        // Only moves of 3 or more have a shorter wording: +3 reads "tuned +3" instead of "tuned up
        // 3 - may sound processed". fitInto relies on this limit when it reuses the long text, so
        // change both together.
        if (m >= 3 && shortForm) {
            out.append(f.move > 0 ? "tuned +" : "tuned -");
            appendNumber(out, m);
        } else {
            out.append(f.move > 0 ? "tuned up " : "tuned down ");
            appendNumber(out, m);
            if (m >= 3)
                out.append(" - may sound processed");
        }
    }
}

void appendTempoWords(std::string& out, const Facts& f, const Now& now, const TempoReading& r)
{
    if (!f.tempoMatters) {
        out.append("any tempo");
        return;
    }
    if (f.bpm <= 0.0) {
        out.append("BPM not read");
        return;
    }
    // The difference is taken from the reference, not from the sample's own tempo: 70 against 142
    // is measured from 140 and reads "half time +2 BPM". A minus sign comes with the number
    // itself, a plus has to be added.
    const long long d = roundHalfAway(now.bpm - r.reference);
    if (r.kind == TempoReading::half || r.kind == TempoReading::twice) {
        out.append(r.kind == TempoReading::half ? "half time" : "double time");
        if (d == 0)
            return;
        out.push_back(' ');
    } else if (d == 0) {
        out.append("same tempo");
        return;
    }
    if (d > 0)
        out.push_back('+');
    appendNumber(out, d);
    out.append(" BPM");
}

// The tempo score from a reading already made (see tempoScore).
int tempoScoreOf(const Facts& f, const Now& now, const TempoReading& r)
{
    if (!f.tempoMatters || f.bpm <= 0.0)
        return -1;
    // With no project tempo to miss, any tempo that was read fits fully.
    if (now.bpm <= 0.0)
        return 100;
    const double d = r.deviation;
    if (d <= 0.5)
        return 100;
    // Loses 3 points per percent: a deviation of 2 gives 94.
    if (d <= 3.0)
        return static_cast<int>(std::floor(100.0 - 3.0 * d + kTie));
    // Carries on from the 91 points reached at 3 percent with a steeper 4.5 per percent, so 10
    // percent gives 59.5, floored to 59. From about 23 percent on it would fall below 0 and is
    // held there.
    return std::max(0, static_cast<int>(std::floor(91.0 - 4.5 * (d - 3.0) + kTie)));
}

const char* const kDot = " \xc2\xb7 ";

} // namespace

std::string keyWords(const Facts& f, const Now& now, bool shortForm)
{
    std::string out;
    appendKeyWords(out, f, now, shortForm);
    return out;
}

std::string tempoWords(const Facts& f, const Now& now)
{
    std::string out;
    appendTempoWords(out, f, now, tempoRelation(f.bpm, now.bpm));
    return out;
}

// Fills a Fit that may still hold an earlier row's values, so the numbers are reset before any
// early return. Scores are 0 to 100, or -1 where there is nothing to rate.
void fitInto(const Facts& f, const Now& now, Fit& out)
{
    out.score = -1;
    out.keyScore = -1;
    out.tempoScore = -1;
    out.move = f.move;
    out.partial = false;
    out.both = false;
    if (!f.keyMatters && !f.tempoMatters) {
        out.reason.assign("a hit fits anything");
        out.shortReason.assign("a hit fits anything");
        return;
    }
    // One reading serves both the score and the words, so they cannot disagree about half or
    // double time.
    const TempoReading reading = f.tempoMatters && f.bpm > 0.0 ? tempoRelation(f.bpm, now.bpm) : TempoReading {};
    const int k = keyScore(f, now);
    const int t = tempoScoreOf(f, now, reading);
    const bool keyMissing = f.keyMatters && k < 0;
    const bool tempoMissing = f.tempoMatters && t < 0;
    if (f.keyMatters && f.tempoMatters && !keyMissing && !tempoMissing) {
        // The geometric mean lets a poor half pull the whole down: 100 and 20 give 45, where a
        // plain average would give 60.
        out.score = static_cast<int>(roundHalfAway(std::sqrt(static_cast<double>(k) * static_cast<double>(t))));
        out.both = true;
    } else if (keyMissing && tempoMissing) {
        out.score = -1;
    } else {
        out.partial = keyMissing || tempoMissing;
        // One side is left to score: the key if it counts and was read, otherwise the tempo.
        const int sc = f.keyMatters && k >= 0 ? k : t;
        // A fact that should count but was not read caps the score at 69, so a perfect key with an
        // unread tempo gives 69. A side that does not matter costs nothing, and the other keeps
        // its full score.
        out.score = out.partial ? std::min(sc, 69) : sc;
    }
    out.keyScore = k;
    out.tempoScore = t;
    // Assigned in place: a re-rank reuses the strings' room and allocates nothing per row.
    out.reason.clear();
    appendKeyWords(out.reason, f, now, false);
    out.reason.append(kDot);
    const std::size_t tempoAt = out.reason.size();
    appendTempoWords(out.reason, f, now, reading);
    if (!f.keyMatters || !f.keyKnown || std::abs(f.move) < 3) {
        out.shortReason.assign(out.reason); // only a move of 3 or more reads shorter
        return;
    }
    out.shortReason.clear();
    appendKeyWords(out.shortReason, f, now, true);
    out.shortReason.append(kDot);
    // The tempo part is the same in both texts, so it is copied from the long one.
    out.shortReason.append(out.reason, tempoAt, std::string::npos);
}

Fit fit(const Facts& f, const Now& now)
{
    Fit out;
    fitInto(f, now, out);
    return out;
}

// Places a key on the Camelot wheel as 0 to 23, with the minor key of each number just before its
// major. A minor key is looked up through its relative major, 3 semitones up. C major gives number
// 8 and position 15; A minor gives number 8 and position 14. A root outside 0 to 11 gives -1.
int camelotPosition(int root, bool minor)
{
    if (root < 0 || root > 11)
        return -1;
    const int x = minor ? root + 3 : root;
    const int number = ((7 * (x + 1)) % 12) + 1;
    return 2 * (number - 1) + (minor ? 0 : 1);
}

std::string camelotCode(int root, bool minor)
{
    const int p = camelotPosition(root, minor);
    if (p < 0)
        return {};
    return decimal(p / 2 + 1) + (minor ? "A" : "B");
}

// Shows the sample's code, an arrow and the project's code, such as 8A to 5A for A minor against C
// minor.
std::string camelotWords(const Facts& f, const Now& now)
{
    if (!f.keyKnown)
        return {};
    return camelotCode(f.root, f.minor) + " \xe2\x86\x92 " + camelotCode(now.root, now.minor);
}

namespace {

// The slow way to sort, used when the rows' ranks are missing or clash. It must agree with the
// ranked way in `order`, so a change to a sort rule belongs in both.
std::vector<int> orderByTexts(const std::vector<int>& ids, const std::vector<Row>& rows,
    const std::vector<Facts>& facts, const std::vector<Fit>& fits, Sort sort, bool forward)
{
    // Tells whether a row has a value for this sort. Rows without one go last in either direction.
    auto grouped = [&](int i) {
        switch (sort) {
        case Sort::match:
            return fits[i].score >= 0;
        case Sort::bpm:
            return facts[i].bpm > 0.0;
        case Sort::key:
            return facts[i].keyKnown;
        case Sort::name:
            return !rows[i].name.empty();
        default:
            return true;
        }
    };
    auto compareBySort = [&](int a, int b) -> int {
        switch (sort) {
        case Sort::match:
            if (fits[a].score != fits[b].score)
                return fits[a].score > fits[b].score ? -1 : 1;
            // At equal scores, a row rated on both key and tempo comes before one rated on a
            // single side.
            if (fits[a].both != fits[b].both)
                return fits[a].both ? -1 : 1;
            return 0;
        case Sort::bpm:
            return facts[a].bpm < facts[b].bpm ? -1 : (facts[a].bpm > facts[b].bpm ? 1 : 0);
        case Sort::key: {
            const int pa = camelotPosition(facts[a].root, facts[a].minor);
            const int pb = camelotPosition(facts[b].root, facts[b].minor);
            return pa < pb ? -1 : (pa > pb ? 1 : 0);
        }
        case Sort::name:
            if (rows[a].nameRank >= 0 && rows[b].nameRank >= 0)
                return rows[a].nameRank < rows[b].nameRank ? -1 : (rows[a].nameRank > rows[b].nameRank ? 1 : 0);
            return tracklist::compareText(rows[a].name, rows[b].name);
        default:
            return rows[a].index > rows[b].index ? -1 : (rows[a].index < rows[b].index ? 1 : 0);
        }
    };
    auto before = [&](int a, int b) {
        const bool ga = grouped(a);
        const bool gb = grouped(b);
        if (ga != gb)
            return ga;
        if (ga) {
            const int g = compareBySort(a, b);
            // The direction turns only the values round. Ties below keep running from A to Z, then
            // by path.
            if (g != 0)
                return forward ? g < 0 : g > 0;
        }
        if (rows[a].tieRank >= 0 && rows[b].tieRank >= 0)
            return rows[a].tieRank < rows[b].tieRank;
        const int byName = tracklist::compareText(rows[a].name, rows[b].name);
        if (byName != 0)
            return byName < 0;
        return rows[a].path < rows[b].path;
    };
    std::vector<int> out = ids;
    std::sort(out.begin(), out.end(), before);
    return out;
}

} // namespace

// Returns the ids sorted; each must be a valid index into `rows`, `facts` and `fits`.
std::vector<int> order(const std::vector<int>& ids, const std::vector<Row>& rows, const std::vector<Facts>& facts,
    const std::vector<Fit>& fits, Sort sort, bool forward)
{
    // Ranked rows are first put in tie-break order by their tie ranks (one pass over the
    // library), then stably into their groups and values: the same order as comparing the
    // texts, without a comparison sort on the common MATCH and KEY sorts.
    const std::size_t n = rows.size();
    for (int id : ids) {
        const auto& row = rows[static_cast<std::size_t>(id)];
        // A tie rank is used below as an index into an array of `n` slots, so a missing or too
        // large one has to be caught here.
        if (row.tieRank < 0 || static_cast<std::size_t>(row.tieRank) >= n || (sort == Sort::name && row.nameRank < 0))
            return orderByTexts(ids, rows, facts, fits, sort, forward);
    }
    // Each id's group and value, read in the given order (the library's, mostly) and kept
    // compactly by tie rank, so the walk below touches small arrays only.
    struct Item {
        int id = -1;
        bool outside = false;
        double value = 0.0; // forward: lower first
    };
    std::vector<Item> byTie(n);
    for (int id : ids) {
        const auto i = static_cast<std::size_t>(id);
        Item item;
        item.id = id;
        switch (sort) {
        case Sort::match:
            item.outside = fits[i].score < 0;
            // Folds two rules into one number: a score of 89 rated on both sides gives -179 and
            // comes just before a single-sided 89 at -178. Doubling the score keeps the extra 1
            // from ever outweighing a whole point.
            item.value = -(2.0 * fits[i].score + (fits[i].both ? 1.0 : 0.0));
            break;
        case Sort::bpm:
            item.outside = !(facts[i].bpm > 0.0);
            item.value = facts[i].bpm;
            break;
        case Sort::key:
            item.outside = !facts[i].keyKnown;
            item.value = camelotPosition(facts[i].root, facts[i].minor);
            break;
        case Sort::name:
            item.outside = rows[i].name.empty();
            item.value = rows[i].nameRank;
            break;
        default:
            item.value = -static_cast<double>(rows[i].index);
            break;
        }
        // Only the value is negated, so `outside` rows stay last and ties keep their order in both
        // directions.
        if (!forward)
            item.value = -item.value;
        Item& slot = byTie[static_cast<std::size_t>(rows[i].tieRank)];
        // An id passed twice lands here too, as it meets its own slot.
        if (slot.id >= 0) // two rows with one tie rank: not ranked together, compare the texts
            return orderByTexts(ids, rows, facts, fits, sort, forward);
        slot = item;
    }
    std::vector<Item> inside;
    std::vector<int> outside;
    inside.reserve(ids.size());
    for (const auto& item : byTie) {
        if (item.id < 0)
            continue;
        if (item.outside)
            outside.push_back(item.id);
        else
            inside.push_back(item);
    }
    // MATCH and KEY values are few whole numbers: a counting sort, stable like the rest.
    const bool counted = sort == Sort::match || sort == Sort::key;
    std::vector<int> out;
    out.reserve(ids.size());
    if (counted) {
        // The lowest MATCH value is -(2 * 100 + 1) = -201, and the reverse direction mirrors it to
        // 201. KEY positions, at most 23 either way, fit inside.
        constexpr int kLow = -201;
        constexpr int kBuckets = 403; // values -201 … 201
        bool fits201 = true;
        for (const auto& item : inside)
            fits201 = fits201 && item.value >= kLow && item.value <= -kLow;
        if (fits201) {
            // Counts are stored one place up, so that after the running sum each cell holds where
            // its bucket starts. Values -201, -201 and -199 give starts 0 for the first bucket and
            // 2 for the third.
            std::vector<int> counts(kBuckets + 1, 0);
            for (const auto& item : inside)
                ++counts[static_cast<std::size_t>(static_cast<int>(item.value) - kLow + 1)];
            for (std::size_t b = 1; b < counts.size(); ++b)
                counts[b] += counts[b - 1];
            out.resize(inside.size());
            for (const auto& item : inside)
                out[static_cast<std::size_t>(counts[static_cast<std::size_t>(static_cast<int>(item.value) - kLow)]++)]
                    = item.id;
            out.insert(out.end(), outside.begin(), outside.end());
            return out;
        }
    }
    // Stability matters: `inside` is already in tie rank order, and equal values must keep it.
    std::stable_sort(inside.begin(), inside.end(), [](const Item& a, const Item& b) { return a.value < b.value; });
    for (const auto& item : inside)
        out.push_back(item.id);
    out.insert(out.end(), outside.begin(), outside.end());
    return out;
}

// Gives the rows the ranks that `order` works with, so it has to run again when names or paths
// change or rows are added. Rows whose names compare equal share a name rank, while tie ranks are
// all different: "kick 2", "Kick 02" and "kick 10" get name ranks 0, 0, 1 and tie ranks 0 to 2.
void rankRows(std::vector<Row>& rows)
{
    struct Ranked {
        std::string key; // the name's natural-order key
        // Points into `rows`, which is not resized while the ranking runs.
        const std::string* path;
        int id;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        ranked.push_back({tracklist::naturalKey(rows[i].name), &rows[i].path, static_cast<int>(i)});
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        const int c = a.key.compare(b.key);
        if (c != 0)
            return c < 0;
        return *a.path < *b.path;
    });
    int nameRank = -1;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        if (k == 0 || ranked[k - 1].key != ranked[k].key)
            ++nameRank;
        auto& row = rows[static_cast<std::size_t>(ranked[k].id)];
        row.nameRank = nameRank;
        row.tieRank = static_cast<int>(k);
    }
}

// A row must pass each filter that is switched on. The scale, tempo and key filters let through
// rows for which key or tempo does not matter, but reject those where it matters and was not read.
bool passesQuick(const Facts& f, const Fit& fit, bool hearted, const QuickFilter& q, double nowBpm)
{
    // A sample of unknown kind passes neither the loop filter nor the one for other kinds.
    if ((q.kind == 1 && f.kind != 0) || (q.kind == 2 && f.kind != 1) || (q.kind == 3 && !hearted))
        return false;
    if (q.scale != 0 && f.keyMatters) {
        if (!f.keyKnown || f.minor != (q.scale == 1))
            return false;
    }
    if (q.bpmWindow > 0 && f.tempoMatters) {
        if (f.bpm <= 0.0)
            return false;
        // The window is measured from the half or double time reading as well: 70 BPM passes a
        // window of 3 at 142, being 2 away from 140.
        const double reference = tempoRelation(f.bpm, nowBpm).reference;
        if (std::abs(nowBpm - reference) > q.bpmWindow + kTie)
            return false;
    }
    bool anyCategory = false;
    for (int i = 0; i < kCardCount; ++i)
        anyCategory = anyCategory || q.chips[static_cast<std::size_t>(i)];
    // With no category chip set, all categories pass.
    if (anyCategory) {
        const int c = static_cast<int>(f.category);
        if (c < 0 || c >= kCardCount || !q.chips[static_cast<std::size_t>(c)])
            return false;
    }
    // A key score of 75 means a move of at most 2 semitones; an unread key scores -1 and fails.
    if (q.chips[6] && f.keyMatters && fit.keyScore < 75)
        return false;
    return true;
}

int steppedBpmWindow(int window, int delta)
{
    // A window not in the list starts past the end, so a step either way lands on the last entry.
    // Steps at the ends stay where they are.
    int index = static_cast<int>(kBpmWindows.size());
    for (std::size_t i = 0; i < kBpmWindows.size(); ++i)
        if (kBpmWindows[i] == window)
            index = static_cast<int>(i);
    index += delta > 0 ? 1 : -1;
    index = std::clamp(index, 0, static_cast<int>(kBpmWindows.size()) - 1);
    return kBpmWindows[static_cast<std::size_t>(index)];
}

// Picks a varied next position among the best matches. `scores` must run from best to worst, since
// the strong ones are counted from the front. The result depends on the arguments alone, so the
// caller has to change `count` to get a new pick.
int shuffledStep(const std::vector<int>& scores, int step, int card, int count)
{
    const int n = static_cast<int>(scores.size());
    int strong = 0;
    while (strong < n && scores[static_cast<std::size_t>(strong)] >= 80)
        ++strong;
    // Three or more scores of at least 80 form the pool by themselves; otherwise the first ten at
    // most do. A pool of fewer than two offers no other choice, so the step stays.
    const int pool = strong > 2 ? strong : std::min(n, 10);
    if (pool < 2)
        return step;
    // Unsigned on purpose: the counter grows for the panel's whole life and wraps.
    const std::uint32_t h
        = (static_cast<std::uint32_t>(count) * 93762557u - static_cast<std::uint32_t>(card) * 1301220661u + 1013904223u)
        >> 8;
    const auto p = static_cast<std::uint32_t>(pool);
    if (step >= 0 && step < pool) {
        // Draws from one place fewer and skips the current one, so the pick differs from it: in a
        // pool of 5 at step 2, draws 0 to 3 become 0, 1, 3 and 4.
        const auto r = static_cast<int>(h % (p - 1u));
        return r >= step ? r + 1 : r;
    }
    return static_cast<int>(h % p);
}

} // namespace jorv::ui::samplematch

namespace jorv::ui::tracklist {

namespace {
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
// Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged.
unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}
} // namespace

// Compares without regard to ASCII case and takes digit runs as numbers, so "Take 9" comes before
// "take 10". Texts that differ only in case or leading zeros compare as equal, which is why
// callers add the path as a last tie-break.
int compareText(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (isDigit(ca) && isDigit(cb)) {
            while (i < a.size() && a[i] == '0')
                ++i;
            while (j < b.size() && b[j] == '0')
                ++j;
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && isDigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && isDigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            const std::size_t la = ei - i;
            const std::size_t lb = ej - j;
            // Without leading zeros the longer run is the larger number. Comparing lengths and
            // then digits avoids converting, so a run of any length cannot overflow.
            if (la != lb)
                return la < lb ? -1 : 1;
            for (std::size_t k = 0; k < la; ++k)
                if (a[i + k] != b[j + k])
                    return static_cast<unsigned char>(a[i + k]) < static_cast<unsigned char>(b[j + k]) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const unsigned char fa = fold(ca);
        const unsigned char fb = fold(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text has ended: the one with something left comes later.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// Builds a key whose plain byte order equals the order of compareText, so a name is parsed once
// rather than at each comparison.
std::string naturalKey(std::string_view text)
{
    std::string key;
    key.reserve(text.size() + 4);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!isDigit(c)) {
            key.push_back(static_cast<char>(fold(c)));
            ++i;
            continue;
        }
        // Any byte of the digit range sorts against other bytes as the run's first digit does.
        while (i < text.size() && text[i] == '0')
            ++i;
        std::size_t end = i;
        while (end < text.size() && isDigit(static_cast<unsigned char>(text[end])))
            ++end;
        const std::size_t length = end - i;
        if (length <= 8) {
            // The run's length goes before its digits, so a shorter number sorts first: 9 becomes
            // "19" and 12 becomes "212". A run of zeros alone becomes "0".
            key.push_back(static_cast<char>('0' + length));
        } else {
            // Longer runs start with '9', above the one-digit lengths 0 to 8, followed by the
            // length in four bytes. The highest byte goes first so that byte order matches number
            // order.
            key.push_back('9');
            const auto l = static_cast<std::uint32_t>(std::min<std::size_t>(length, 0xFFFFFFFFu));
            for (int shift = 24; shift >= 0; shift -= 8)
                key.push_back(static_cast<char>((l >> shift) & 0xFFu));
        }
        key.append(text.substr(i, length));
        i = end;
    }
    return key;
}

} // namespace jorv::ui::tracklist
