// How the sample browser ranks the library against NOW (the tempo and key playing at this
// moment): the facts of one sample, the score from 0 to 100 with its reasons in words, the
// five list orders, the natural-order name comparison, and the pure halves of the browser's
// list model (the quick filters, the tempo window steps and the card shuffle). JUCE-free and
// without state, so that tests and the benchmark drive it from plain values; the samples
// panel calls it on the message thread.
#pragma once

#include "jorv/harmony/CalcKey.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::library {
struct SampleTags;
} // namespace jorv::library

namespace jorv::ui::samplematch {

// The match card a sample belongs to; `none` has no card.
enum class Category : std::int32_t { drums = 0, bass, chords, melody, vocals, fx, none };
inline constexpr int kCardCount = 6;

// "DRUMS" … "FX"; empty for `none`.
const char* categoryWord(Category category);

// What the browser knows of one sample for matching.
struct Facts {
    Category category = Category::none;
    bool keyMatters = false;
    bool keyKnown = false;
    int root = -1; // pitch class 0-11, -1 none
    bool minor = true;
    bool tempoMatters = false;
    double bpm = 0.0; // 0 unknown
    int kind = -1; // 1 one-shot, 0 loop, -1 unknown
    int move = 0; // semitones into NOW's key
};

// The tempo and key samples are matched against.
struct Now {
    double bpm = 120.0;
    int root = 0;
    bool minor = true;
    std::string scale = "minor";
    bool deckKey = false; // the key comes from a playing track deck
    int deck = -1; // the player whose deck sets NOW, -1 the bar
    bool songKey = false; // samples land in the song's key, not the bar's
    bool keyPending = false; // a deck sets NOW but its key is not known yet

    // Both would rank every sample alike (tempi to a tenth of a BPM; `songKey` not compared).
    bool sameMatch(const Now& other) const;
};

// One sample matched against NOW.
struct Fit {
    int score = -1; // 0-100, -1 none
    int keyScore = -1;
    int tempoScore = -1;
    int move = 0;
    bool partial = false; // one of key and tempo counts but was not read: capped at 69
    bool both = false; // key and tempo both scored
    std::string reason;
    std::string shortReason; // the key move written short
};

// What ordering needs of an entry besides its facts and fit.
struct Row {
    std::string name; // file name without extension
    std::string path;
    int index = 0; // position in the library's row order
    // Ranks that `rankRows` fills so that sorting compares numbers instead of texts: the name's
    // place in natural order (equal names share it) and the row's place in the tie-break order
    // (name, then path bytes). -1: not ranked, the texts are compared.
    int nameRank = -1;
    int tieRank = -1;
};

// Fills every row's ranks; call again whenever names or paths change.
void rankRows(std::vector<Row>& rows);

enum class Sort : std::int32_t { match = 0, bpm, key, name, newest };
inline constexpr int kSortCount = 5;
// "MATCH", "BPM", "KEY", "A–Z", "NEW".
const char* sortWord(Sort sort);

// The widths of the tempo window the chips step through (0 off).
inline constexpr std::array<int, 4> kBpmWindows {0, 2, 5, 10};

// Pitch class of a root text ("A", "F#", "Bb"); -1 when it does not begin with A-G.
int pitchClassOf(const std::string& root);

// The facts of one library row (its key move still 0).
Facts factsOf(const library::SampleTags& row);

// Settles the key move against the project key: without a key to move from the key becomes
// unknown; with one and a project key the move is the calculator's; otherwise 0.
void settleMove(Facts& facts, const std::optional<harmony::calculator::MapKey>& moveFrom,
    const std::optional<harmony::calculator::Key>& projectKey);

// settleMove for a whole library against one project key: the calculator's move depends only
// on the sample key's tonic and mode, so each pair is asked once.
class MoveSettler {
public:
    explicit MoveSettler(std::optional<harmony::calculator::Key> projectKey);
    void settle(Facts& facts, const std::optional<harmony::calculator::MapKey>& moveFrom);

private:
    std::optional<harmony::calculator::Key> key_;
    std::array<int, 12 * 16> memo_ {}; // by tonic x mode; kUnknown until asked
};

// The reading of a sample's tempo against NOW's: the same tempo, half time or double time.
struct TempoReading {
    enum Kind : std::int32_t { none = 0, same, half, twice };
    Kind kind = none; // none when either tempo is 0 or less
    double reference = 0.0; // the sample's tempo as read (s, 2s or s/2)
    double deviation = 0.0; // percent
};
TempoReading tempoRelation(double sampleBpm, double nowBpm);

int keyScore(const Facts& facts, const Now& now); // -1 when the key does not count or is unknown
int tempoScore(const Facts& facts, const Now& now); // -1 when the tempo does not count or is unknown

Fit fit(const Facts& facts, const Now& now);
// The same into an existing fit, reusing its strings' room (the re-rank's form).
void fitInto(const Facts& facts, const Now& now, Fit& out);
std::string keyWords(const Facts& facts, const Now& now, bool shortForm);
std::string tempoWords(const Facts& facts, const Now& now);

// "8A", "9B"; empty for a root outside 0-11.
std::string camelotCode(int root, bool minor);
// 0 for 1A, 1 for 1B … 23 for 12B; -1 for a root outside 0-11.
int camelotPosition(int root, bool minor);
// "8A → 9A"; empty when the sample's key is unknown.
std::string camelotWords(const Facts& facts, const Now& now);

// The ids (indices into the three vectors) in list order; a total order.
std::vector<int> order(const std::vector<int>& ids, const std::vector<Row>& rows, const std::vector<Facts>& facts,
    const std::vector<Fit>& fits, Sort sort, bool forward);

// The quick filters of the list, as the panel keeps them.
struct QuickFilter {
    int kind = 0; // 0 any, 1 loops, 2 one-shots, 3 hearted
    int scale = 0; // 0 any, 1 minor, 2 major
    int bpmWindow = 0; // one of kBpmWindows
    std::array<bool, 7> chips {}; // the six categories, then IN KEY
};
// The kind, scale, tempo window, category and IN KEY tests of one sample.
bool passesQuick(const Facts& facts, const Fit& fit, bool hearted, const QuickFilter& filter, double nowBpm);

// The tempo window after one step up (delta > 0) or down; an unknown window counts as past
// the end of the table.
int steppedBpmWindow(int window, int delta);

// The step a shuffled card moves to: `scores` are its ranked samples' scores, best first,
// `step` the one it shows, `card` its index, `count` the panel's shuffle counter.
int shuffledStep(const std::vector<int>& scores, int step, int card, int count);

// Milliseconds from `since` to `now` on the framework's 32-bit millisecond counter, right
// across its wrap after 49.7 days.
inline std::uint32_t elapsedMs(std::uint32_t now, std::uint32_t since)
{
    return now - since;
}

// Rounds half away from zero (displayed values; the framework rounds halves to even).
long long roundHalfAway(double value);

} // namespace jorv::ui::samplematch

namespace jorv::ui::tracklist {

// Natural order over bytes: digit runs compare by value (leading zeros ignored), ASCII letters
// without case; negative, zero or positive.
int compareText(std::string_view a, std::string_view b);

// A text whose plain byte order is compareText's order: letters folded, each digit run written
// as its length and its digits without leading zeros. Equal keys compare equal.
std::string naturalKey(std::string_view text);

} // namespace jorv::ui::tracklist
