/*
 * Builds canned JSON answers to chat calls out of the prompt's own text, without asking a model.
 * The call's label selects the builder: the producer's answer draws on the brief, the parsed
 * target, a genre sheet and the lists in its prompt, while the later answers read only the prompt
 * they are given. The builders look for fixed headings and line starts, so the prompt's wording
 * and these parsers must change together. Environment variables steer parts of the producer's
 * answer. No call stores anything in the object, so one answer never depends on an earlier one.
 */
#include "automation/dryrun/FakeModel.h"

#include "app/Utf8Text.h"
#include "jorv/library/GenreSheet.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Sheets.h"
#include "jorv/library/SongForm.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::ui {

namespace {

using Lines = std::vector<std::string>;

// All parsing below works on UTF-8 bytes; that is sound because the markers searched for are
// ASCII, which never occurs inside a multi-byte character.
std::string utf8(const juce::String& text)
{
    return text.toStdString();
}
// Lines at LF, CR LF or a lone CR.
Lines linesOf(std::string_view text)
{
    Lines lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(std::move(line));
            line.clear();
            // The LF of a CR LF pair is skipped here, or the pair would count as two breaks and
            // add an empty line, which several parsers take as the end of a list.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // Only a last line without a break still has text here: "a\n\nb" gives "a", "" and "b", while
    // "a\n" gives just "a".
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// A fixed ASCII set rather than std::isspace, so the answer does not depend on the locale and a
// negative char is no problem.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(std::string_view text)
{
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return std::string(text.substr(from, to - from));
}

bool startsWith(std::string_view text, std::string_view head)
{
    // substr clips at the end of the text, so a text shorter than the head simply compares
    // unequal.
    return text.substr(0, head.size()) == head;
}
bool endsWith(std::string_view text, std::string_view tail)
{
    // The size test must come first: for a shorter text the subtraction would wrap round and
    // substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}
bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The text after the first occurrence of `marker`; empty when there is none.
std::string after(std::string_view text, std::string_view marker)
{
    const auto at = text.find(marker);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at + marker.size()));
}

// The text up to the first occurrence of `marker`; the whole text when there is none.
std::string upTo(std::string_view text, std::string_view marker)
{
    const auto at = text.find(marker);
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

// The leading decimal number (white space and a sign allowed first); 0 without digits.
long long numberOf(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    // The cap keeps a long run of digits from overflowing: value never exceeds 1000000000000
    // before it is multiplied by ten. Reading stops at the first other character, so " -12 bars"
    // gives -12.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1000000000000LL);
    return negative ? -value : value;
}

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, since an empty text is found at every position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A variable that is unset and one that is set to nothing both come back as an empty string, which
// the callers take as "not given".
std::string envText(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// A text as a JSON string: backslashes and double quotes escaped, nothing else.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string joined(const std::vector<std::string>& parts, std::string_view glue)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += glue;
        out += parts[i];
    }
    return out;
}

// The n-th best of the listed folders for the brief and its genre words; empty when fewer fit.
std::string folderFitting(const std::string& brief, const std::vector<std::string>& genreWords,
    const std::vector<std::string>& folders, std::size_t index)
{
    std::vector<std::string> tokens;
    std::string token;
    // The added blank is a separator that flushes the last word; without it the brief's final
    // token would be lost.
    for (const char c : lower(brief) + " ") {
        if (std::string_view(" ,.;:-_/\"'").find(c) != std::string_view::npos) {
            if (!trim(token).empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    std::vector<std::pair<int, std::size_t>> scored;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        // Hyphens become blanks in the folder and in the genre words alike, so "deep-house" and
        // "deep house" match each other.
        const std::string text = replaceAll(lower(folders[f]), "-", " ");
        int score = 0;
        // A genre word weighs two points and a word of the brief one. For the brief "deep house
        // with rhodes" and the genre "house", a folder "Deep-House" scores 2 for the genre, 1 for
        // "deep" and 1 for "house", 4 in all. Empty genre words are skipped because an empty text
        // is contained in every folder.
        for (const std::string& genre : genreWords)
            if (!genre.empty() && contains(text, replaceAll(lower(genre), "-", " ")))
                score += 2;
        // Words under four characters and three common longer ones are left out, as they would
        // match folders by accident.
        for (const std::string& t : tokens)
            if (t.size() >= 4 && t != "with" && t != "that" && t != "this" && contains(text, t))
                score += 1;
        if (score > 0)
            scored.emplace_back(score, f);
    }
    // The sort is stable so that folders with equal scores keep the order of the prompt, which
    // keeps the choice the same from run to run.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return index < scored.size() ? folders[scored[index].second] : std::string();
}

// The instrument a heard-loops line names: the word after "by instrument: ", "/" and "-" as "_".
std::string heardInstrument(const std::string& line)
{
    if (!contains(line, "by instrument: "))
        return {};
    // The underscore form is the one the reply's "instrument" values use: "keys/piano" in the
    // prompt becomes "keys_piano". masterPickFor turns the underscores back into slashes when it
    // searches the prompt.
    std::string word = upTo(after(line, "by instrument: "), " ");
    std::replace(word.begin(), word.end(), '/', '_');
    std::replace(word.begin(), word.end(), '-', '_');
    return word;
}

// The first three tokens of the brief (a stretch in double quotes stays one token).
std::string briefWords(const std::string& brief)
{
    if (brief.empty())
        return {};
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    for (const char c : brief) {
        // The quote only toggles the state and is itself kept in the token, so the result can
        // contain double quotes and has to pass through jsonString.
        if (c == '"')
            quoted = !quoted;
        if (c == ' ' && !quoted) {
            tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    tokens.push_back(token);
    // min keeps resize from padding a short brief with empty tokens. Splitting and joining both
    // use one blank, so the result is an exact beginning of the brief: `warm "late night" house
    // tune` gives `warm "late night" house`.
    tokens.resize(std::min<std::size_t>(tokens.size(), 3));
    return joined(tokens, " ");
}

// Takes the second entry when there is one, the only entry otherwise, and an empty string for an
// empty list; callers leave out the pick when it is empty.
std::string secondOrOnly(const std::vector<std::string>& candidates)
{
    if (candidates.empty())
        return {};
    return candidates.size() >= 2 ? candidates[1] : candidates[0];
}

// Four chords of 4 beats each, 16 beats in all. The text ends in a comma, so another member must
// follow it in the object.
constexpr const char* kProgressionLine
    = " \"progression\": [{\"chord\": \"0:m7\", \"beats\": 4}, {\"chord\": \"5:m7\", \"beats\": 4}, {\"chord\": "
      "\"10:M7\", \"beats\": 4}, {\"chord\": \"3:M7\", \"beats\": 4}],\n";

// The slots agree with the ones anchorFor gives these kinds by default: 3 for the bass, 4 for
// chords and poly loops, 5 for the melody and mono loops. Like the progression line, it ends in a
// comma and cannot be the last member.
constexpr const char* kOptionsLine
    = " \"options\": [{\"anchor\": \"POLY LOOP\", \"slot\": 4, \"why\": \"a chord loop that already plays the "
      "changes\"}, {\"anchor\": \"BASS MELODY\", \"slot\": 3, \"why\": \"the bass line carries it\"}, {\"anchor\": "
      "\"MAIN MELODY\", \"slot\": 5, \"why\": \"the hook on the lead\"}, {\"anchor\": \"MONO LOOP\", \"slot\": 5, "
      "\"why\": \"a vocal or lead loop rides it\"}, {\"anchor\": \"CHORD PROGRESSION\", \"slot\": 4, \"why\": "
      "\"written keys chords\"}],\n";

// ---- Canned parts ----

std::string cannedGrid(const std::string& word)
{
    // Two notations share this table: drum words have one character a step and no blanks, pitched
    // words have tokens parted by blanks with "|" between the bars. isDegreeGrid tells them apart
    // by the blank alone, so a step grid must never contain one.
    static const std::array<std::pair<const char*, const char*>, 15> kGrids {{
        {"kick", "x...x...x...x..."},
        {"toms", "..............xx"},
        {"snare", "....X.......X..."},
        {"claps", "....x.......x..."},
        {"percussion", "..x...x.x...x..."},
        {"hihat", "x.x.x.x.x.x.x.x."},
        {"shakers", "xgxgxgxgxgxgxgxg"},
        {"cymbals", "x..............."},
        {"808", "@B . @8 . @B . @8 . @B . @8 . @B . @5 . | @B . @8 . @B . @8 . @B . @8 . @B . @> ."},
        {"bass", "@B . @8 . @B . @8 . @B . @8 . @B . @5 . | @B . @8 . @B . @8 . @B . @8 . @B . @> ."},
        {"keys_piano", "@ - - - - - - - @ - - - - - - - | @ - - - - - - - @ - - - - - - -"},
        {"chords", "@ - - - - - - - @ - - - - - - - | @ - - - - - - - @ - - - - - - -"},
        {"leads", ". . @5 - . . @5 - . . @6 - . @5 . @3 | . . @5 - . . @5 - . . @7 - @5 - - ."},
        {"ambient", "=0 - - - - - - - - - - - - - - - | =0 - - - - - - - - - - - - - - -"},
        {"vocals", ""},
    }};
    for (const auto& [name, grid] : kGrids)
        if (word == name)
            return grid;
    // An unknown word gives the same empty grid as "vocals"; the callers turn an empty grid into
    // the mode "groove" with one bar.
    return {};
}

// Writes the lanes object of a kit strip, two bars a lane with "|" between them. The "chat" lane
// is present only from energy 3 up, so energy 2 gives seven lanes and energy 3 all eight.
std::string cannedKitLanes(long long energy)
{
    static const std::array<std::pair<const char*, const char*>, 8> kLanes {{
        {"kick", "x...x...x...x...|x...x...x...x.x."},
        {"snare", "....x.......x...|....x.......x..g"},
        {"clap", "....x.......x...|....x.......x..."},
        {"chat", "x.x.x.x.x.x.x.x.|x.x.x.x.x.x.x.x."},
        {"ohat", "..x...x...x...x.|..x...x...x...x."},
        {"perc", "...x......x.....|...x......x....."},
        {"tom", "................|............xx.."},
        {"crash", "x...............|................"},
    }};
    std::vector<std::string> entries;
    for (const auto& [lane, bars] : kLanes)
        if (std::string_view(lane) != "chat" || energy >= 3)
            entries.push_back(std::string("\"") + lane + "\": \"" + bars + "\"");
    return "{" + joined(entries, ", ") + "}";
}

bool isDegreeGrid(const std::string& grid)
{
    return contains(grid, " ");
}

// Thins a canned grid at energy 2 or less and stresses it at 4 or more; energy 3 returns it
// unchanged. An empty grid must return first, because the last branch writes to its first
// character.
std::string adjustedGrid(std::string grid, long long energy)
{
    if (grid.empty())
        return grid;
    if (energy <= 2) {
        // In a token grid the "@8" entries become "-", one token for one token, so the number of
        // steps in each bar stays the same: "@B . @8 . @B" becomes "@B . - . @B".
        if (isDegreeGrid(grid))
            return replaceAll(std::move(grid), " @8 ", " - ");
        int hit = 0;
        // Every second hit is silenced, counted over the whole grid: "x.x.x.x.x.x.x.x." becomes
        // "x...x...x...x...". The length does not change.
        for (char& c : grid)
            if (c == 'x' || c == 'X' || c == 'g')
                if (++hit % 2 == 0)
                    c = '.';
        return grid;
    }
    // The first step becomes "X" even where the grid had no hit there: "....x.......x..." becomes
    // "X...x.......x...".
    if (energy >= 4 && !isDegreeGrid(grid))
        grid[0] = 'X';
    return grid;
}

// Makes the varied version of a grid by emptying its end, while the length of the pattern is kept.
std::string variantOf(const std::string& grid)
{
    if (isDegreeGrid(grid)) {
        std::vector<std::string> tokens;
        std::string token;
        // The blank added at the end flushes the last token, and the empty-token test swallows
        // doubled blanks.
        for (const char c : grid + " ") {
            if (c == ' ') {
                if (!token.empty())
                    tokens.push_back(token);
                token.clear();
            } else {
                token += c;
            }
        }
        const std::size_t from = tokens.size() > 4 ? tokens.size() - 4 : 0;
        // Bar lines among the last four tokens are left standing, since overwriting one would
        // merge two bars. The bass grid's ending "@B . @> ." becomes ". . . .".
        for (std::size_t i = from; i < tokens.size(); ++i)
            if (tokens[i] != "|")
                tokens[i] = ".";
        return joined(tokens, " ");
    }
    // A step grid loses its last four characters to dots: "x...x...x...x..." becomes
    // "x...x...x.......". A grid of four characters or fewer becomes four dots.
    return grid.size() > 4 ? grid.substr(0, grid.size() - 4) + "...." : std::string("....");
}

// ---- The writers' later calls ----

struct SlotLists {
    // Both lists hold the slot as text cut from the prompt, in prompt order. They are kept apart
    // because a kit is answered with named lanes and the other strips with a single grid.
    std::vector<std::string> kit;
    std::vector<std::string> other;
};

SlotLists slotLines(const Lines& lines)
{
    SlotLists lists;
    for (const std::string& line : lines) {
        // Strips whose line mentions "groove" are left out, so the fills and transitions write
        // nothing for them.
        if (!startsWith(line, "slot ") || contains(line, "groove"))
            continue;
        // A line "slot 0: KIT" puts "0" in the kit list. The text goes into the JSON without
        // quotes, where it stands as a number.
        const std::string slot = trim(upTo(after(line, "slot "), ":"));
        (contains(line, ": KIT") ? lists.kit : lists.other).push_back(slot);
    }
    return lists;
}

// Writes as many fills as the prompt asks for, each covering all slots that slotLines found. The
// fills differ only in name and in the pattern taken from the two tables at the same index.
std::string fillsReply(const Lines& lines, const std::string& prompt)
{
    static const std::array<const char*, 6> kNames {
        "SNARE ROLL", "KICK OUT", "THE CUT", "TOM RUN", "CRASH IN", "GHOST BAR"};
    static const std::array<const char*, 6> kLanes {"x.x.x.x.xxxxXXXX", "....X.......X...", "x...x...........",
        "x.xxX.xxX.xxXXXX", "X...............", "gggggggggggggggg"};
    const std::string marker = "THE FOURTH CALL. Write ";
    long long count = contains(prompt, marker) ? numberOf(after(prompt, marker)) : 0;
    // Without the marker, or with a number that is zero or negative, three fills are written. The
    // upper bound is the size of both tables, so a request for 9 gives 6 and the indexing below
    // stays in range.
    count = count <= 0 ? 3 : std::min<long long>(count, 6);
    const SlotLists slots = slotLines(lines);
    std::vector<std::string> fills;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        std::vector<std::string> entries;
        for (const std::string& slot : slots.other)
            entries.push_back("{\"slot\": " + slot + ", \"grid\": \"" + kLanes[i] + "\"}");
        // In a kit the fill's own pattern goes to the snare, over a kick and a crash that are the
        // same in every fill.
        for (const std::string& slot : slots.kit)
            entries.push_back("{\"slot\": " + slot + ", \"lanes\": {\"snare\": \"" + kLanes[i]
                + "\", \"kick\": \"x.......x.......\", \"crash\": \"...............x\"}}");
        fills.push_back(std::string("  {\"name\": \"") + kNames[i] + "\", \"slots\": [" + joined(entries, ", ") + "]}");
    }
    return "{\"fills\": [\n" + joined(fills, ",\n") + "\n]}";
}

// Writes one move for each section listed in the prompt, in the listed order, with the same slots
// in each move.
std::string transitionsReply(const Lines& lines)
{
    static const std::array<const char*, 6> kMoveNames {"LIFT", "TURN", "DROP OUT", "SWEEP", "CUT", "PUSH"};
    static const std::array<const char*, 6> kLanes {"x...x...x...x.xx", "x.......x...xxxx", "....x.......x..x",
        "x...x...x...X...", "X..............x", "x...x...xxxxxxxx"};
    std::vector<std::string> sections;
    bool reading = false;
    for (const std::string& line : lines) {
        // The list starts after this heading and ends at the first line that is not indented by
        // two blanks. Without the heading no section is found and the reply has an empty array.
        if (startsWith(line, "THE SECTIONS")) {
            reading = true;
            continue;
        }
        if (!reading)
            continue;
        if (!startsWith(line, "  "))
            break;
        // A line "  VERSE (8 bars)" gives the section name "VERSE".
        sections.push_back(trim(upTo(trim(line), " (")));
    }
    const SlotLists slots = slotLines(lines);
    std::vector<std::string> moves;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Six patterns and names are used in turn, so the seventh section gets those of the first
        // again.
        const char* grid = kLanes[i % 6];
        std::vector<std::string> entries;
        for (const std::string& slot : slots.other)
            entries.push_back("{\"slot\": " + slot + ", \"grid\": \"" + grid + "\"}");
        for (const std::string& slot : slots.kit)
            entries.push_back(
                "{\"slot\": " + slot + ", \"lanes\": {\"kick\": \"" + grid + "\", \"ohat\": \"..x...x...x...x.\"}}");
        moves.push_back("  {\"section\": \"" + sections[i] + "\", \"name\": \"" + kMoveNames[i % 6] + "\", \"slots\": ["
            + joined(entries, ", ") + "]}");
    }
    return "{\"transitions\": [\n" + joined(moves, ",\n") + "\n]}";
}

// Answers a writer's call with one entry for each strip under "YOUR STRIPS". It is also the answer
// for labels that reply does not know; a prompt without that heading gives an empty list of slots.
std::string writerReply(const Lines& lines)
{
    // These two lines are for strips marked "PLAIN NUMBERS": they hold bare numbers in place of
    // the "@" tokens of the canned grids. The first serves "808" and "bass", the second all other
    // words.
    static const std::string kPlainFirst = "0 0 12 0 3 . 0 7 0 . 10 0 12 . 3 5 | 0 0 12 0 3 . 0 7 0 . 10 0 15 . 12 10";
    static const std::string kPlainSecond = ". . 7 - . . 7 - . . 9 - . 7 . 4 | . . 7 - . . 7 - . . 10 - 7 - - .";
    std::vector<std::string> entries;
    bool reading = false;
    for (const std::string& line : lines) {
        if (!reading) {
            reading = line == "YOUR STRIPS";
            continue;
        }
        // The first empty line ends the list, so slot lines further down in the prompt are not
        // read as strips.
        if (line.empty())
            break;
        if (!startsWith(line, "slot "))
            continue;
        const std::string slot = std::to_string(numberOf(after(line, "slot ")));
        // The word after the first ": " selects the grid: "slot 3: bass ..." gives "bass". It has
        // to match a name in cannedGrid exactly, or the strip gets an empty grid.
        const std::string word = upTo(after(line, ": "), " ");
        if (word == "KIT") {
            entries.push_back("  {\"slot\": " + slot
                + ", \"bars\": 2, \"mode\": \"sequenced\", \"lanes\": " + cannedKitLanes(3) + "}");
            continue;
        }
        std::string grid;
        // "PLAIN NUMBERS" is tested first and wins over "plays itself". A strip that plays itself
        // keeps the empty grid on purpose and is therefore written as a groove.
        if (contains(line, "PLAIN NUMBERS"))
            grid = word == "808" || word == "bass" ? kPlainFirst : kPlainSecond;
        else if (!contains(line, "plays itself"))
            grid = cannedGrid(word);
        entries.push_back("  {\"slot\": " + slot + ", \"style\": [\"dark\"], \"bars\": " + (grid.empty() ? "1" : "2")
            + ", \"mode\": \"" + (grid.empty() ? "groove" : "sequenced") + "\", \"grid\": \"" + grid + "\""
            + (word == "keys_piano" ? ", \"strum\": true" : "") + "}");
    }
    return "{\"slots\": [\n" + joined(entries, ",\n") + "\n]}";
}

// The strips of the canned song's sections, by section type.
const std::array<std::vector<int>, library::kSectionTypeCount> kPlays {{
    {0, 2, 6},
    {0, 1, 2, 3, 4, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 6, 7},
    {2, 4, 6, 7},
}};
// Indexed by the strip numbers in kPlays without a range check, so a strip number added there must
// stay below 8 or get its word here too.
const std::array<const char*, 8> kStripWords {
    "kick", "claps", "hihat", "bass", "keys_piano", "leads", "ambient", "percussion"};

// The genre sheet of a producer's reply: the last whose app genre is the brief's genre, else
// house.
std::string sheetNameFor(const library::Target& target)
{
    std::string sheetName = "house";
    if (target.genre)
        for (const std::string& name : library::genreSheetNames())
            if (library::canonicalGenre(library::sheetHead(library::genreSheet(name)).appGenre) == *target.genre)
                sheetName = name;
    return sheetName;
}

// The library's folders, listed under "YOUR FOLDERS:".
std::vector<std::string> listedFolders(const Lines& lines)
{
    std::vector<std::string> folders;
    bool header = false;
    for (const std::string& line : lines) {
        if (!header) {
            header = line == "YOUR FOLDERS:";
            continue;
        }
        // A repeated heading is passed over; it is not indented and would otherwise end the list.
        if (line == "YOUR FOLDERS:")
            continue;
        if (!startsWith(line, "  "))
            break;
        // The last colon is the one before the figures, so a name with a colon in it stays whole:
        // "  Cuts: Deep: 12" gives "Cuts: Deep". A colon at index 3 or later guarantees at least
        // one character of name after the indent.
        const auto colon = line.rfind(':');
        if (colon != std::string::npos && colon >= 3)
            folders.push_back(line.substr(2, colon - 2));
    }
    return folders;
}

// What the producer's prompt lists: the progressions, the heard loops, the bass candidates
// and the riser.
struct Listed {
    std::vector<std::string> progressionIds;
    // The counts stay 0 and the instruments empty when the prompt has no such line, and anchorFor
    // then passes over the loop anchors. The instruments are in the underscore form of
    // heardInstrument.
    long long polyCount = 0;
    long long monoCount = 0;
    std::string polyInstrument;
    std::string monoInstrument;
    std::vector<std::string> bassCandidates;
    std::string riser;
};

// Gathers all lists in one pass. The two flags are independent of each other and each line is put
// to every test, so the order of the lists in the prompt does not matter.
Listed listedIn(const Lines& lines)
{
    Listed l;
    bool inProgressions = false;
    bool inBass = false;
    for (const std::string& line : lines) {
        if (startsWith(line, "THE PROGRESSIONS:")) {
            inProgressions = true;
        } else if (inProgressions) {
            // Blank lines between the entries are tolerated; the first other line without "- "
            // closes the list. An entry "- two-five: ..." gives the id "two-five".
            if (startsWith(line, "- "))
                l.progressionIds.push_back(trim(upTo(line.substr(2), ":")));
            else if (!trim(line).empty())
                inProgressions = false;
        }
        // Unlike the progressions, this list closes at the first line that does not start with two
        // blanks and a P, a blank one included. An entry "  P12: ..." gives "P12".
        if (line == "bass:") {
            inBass = true;
        } else if (inBass) {
            if (startsWith(line, "  P"))
                l.bassCandidates.push_back(upTo(trim(line), ":"));
            else
                inBass = false;
        }
        const std::string trimmed = trim(line);
        // A line such as "POLY LOOP (slot 4): 12 loops, by instrument: keys/piano 8" gives the
        // count 12 and the instrument "keys_piano". A later line with the same start replaces both
        // values.
        if (startsWith(trimmed, "POLY LOOP")) {
            l.polyCount = numberOf(after(trimmed, "): "));
            l.polyInstrument = heardInstrument(trimmed);
        } else if (startsWith(trimmed, "MONO LOOP")) {
            l.monoCount = numberOf(after(trimmed, "): "));
            l.monoInstrument = heardInstrument(trimmed);
        }
        // The first riser found is kept, in contrast to the loop lines, where the last one counts.
        if (l.riser.empty() && startsWith(trimmed, "F") && contains(trimmed, ": rise")) {
            const std::string id = upTo(trimmed, ":");
            // Demanding digits after the F keeps out lines that merely start with that letter:
            // "F12: riser" is taken, "FX: rise" is not.
            if (std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; }))
                l.riser = id;
        }
    }
    return l;
}

// The master's anchor, its slot and the reason given.
struct AnchorChoice {
    std::string anchor;
    // The default serves the poly loop and the written chords, whose branches in anchorFor set no
    // slot.
    long long slot = 4;
    std::string reason;
};

// JORV_AI_ANCHOR ("KIND" or "KIND@SLOT") when set; else a bass melody for acid, a mono loop
// for house when one was heard, a poly loop when one was heard, else written chords.
AnchorChoice anchorFor(const std::string& briefText, const Listed& listed)
{
    AnchorChoice a;
    const std::string lowerBrief = lower(briefText);
    if (const std::string given = envText("JORV_AI_ANCHOR"); !given.empty()) {
        a.anchor = utf8(fromUtf8(given).toUpperCase());
        // The slot follows from the kind first, so "mono loop" gives 5; a slot named after "@"
        // then overrides it.
        a.slot = contains(a.anchor, "BASS") ? 3 : contains(a.anchor, "MONO") || contains(a.anchor, "MAIN") ? 5 : 4;
        if (const auto at = a.anchor.rfind('@'); at != std::string::npos) {
            // The slot must be read before the next line cuts it off the anchor. "bass melody@9"
            // gives slot 7 and the anchor "BASS MELODY"; an "@" without digits gives slot 0.
            a.slot = std::clamp<long long>(numberOf(a.anchor.substr(at + 1)), 0, 7);
            a.anchor = trim(a.anchor.substr(0, at));
        }
        a.reason = "JORV_AI_ANCHOR names it";
    } else if (contains(lowerBrief, "acid")) {
        // Tested before house, so a brief that asks for acid house gets the bass line even when
        // mono loops were heard.
        a.anchor = "BASS MELODY";
        a.slot = 3;
        a.reason = "acid is led by a written bass line on the synth";
    } else if (listed.monoCount > 0 && contains(lowerBrief, "house")) {
        a.anchor = "MONO LOOP";
        a.slot = 5;
        a.reason = "house rides a vocal or lead loop, and HEARD LOOPS holds " + std::to_string(listed.monoCount)
            + " MONO loops (" + listed.monoInstrument + " first)";
    } else if (listed.polyCount > 0 && !listed.polyInstrument.empty()) {
        // The brief plays no part here: a counted poly loop with a known instrument is enough.
        a.anchor = "POLY LOOP";
        a.reason = "HEARD LOOPS holds " + std::to_string(listed.polyCount) + " POLY loops, the most of them "
            + listed.polyInstrument + ": a loop that already plays the chords leads";
    } else {
        a.anchor = "CHORD PROGRESSION";
        a.reason = "HEARD LOOPS holds no loop that fits, so the chords are written";
    }
    return a;
}

// The master's pick for a loop anchor: the second listed loop of the anchor's instrument and
// voicing; none for the other anchors.
std::string masterPickFor(const Lines& lines, const std::string& anchor, const Listed& listed)
{
    if (anchor != "POLY LOOP" && anchor != "MONO LOOP")
        return {};
    const bool poly = anchor == "POLY LOOP";
    std::string instrument = poly ? listed.polyInstrument : listed.monoInstrument;
    std::replace(instrument.begin(), instrument.end(), '_', '/');
    // The needle has the shape ": keys/piano POLY ", which ties instrument and voicing together.
    // The closing blank makes sure that the voicing is a whole word.
    const std::string needle = ": " + instrument + " " + (poly ? "POLY" : "MONO") + " ";
    std::vector<std::string> candidates;
    // The id is the part before the first colon, so "L7: keys/piano POLY ..." gives "L7".
    // Indentation is trimmed away before the test.
    for (const std::string& line : lines)
        if (const std::string trimmed = trim(line); startsWith(trimmed, "L") && contains(trimmed, needle))
            candidates.push_back(upTo(trimmed, ":"));
    return secondOrOnly(candidates);
}

// The eight slot entries of the producer's reply, one a line.
std::string slotsJson(const std::string& anchor, const std::string& band, const Listed& listed,
    const std::string& secondFolder, bool songAsked)
{
    const std::string& polyInstrument = listed.polyInstrument;
    const std::string bassPick = secondOrOnly(listed.bassCandidates);
    // The chord loop under the band needs the anchor "NONE" and a heard poly instrument. getenv is
    // compared with null directly, so the variable counts as soon as it exists, whatever its
    // value.
    const bool chordLoop = anchor == "NONE" && std::getenv("JORV_AI_CHORD_LOOP") != nullptr && !polyInstrument.empty();
    std::string out;
    // The entries must be written in slot order. The first seven end in a comma and the eighth
    // does not, so a new entry at the end would need that comma moved.
    out += "  {\"slot\": 0, \"role\": \"DRUM KIT\", \"engine\": \"kit\", \"kit\": {\"name\": \"NIGHT DISCO\", "
           "\"pads\": "
           "[[\"punchy\", \"dark\"], [\"tight\"], [\"dry\"], [\"tight\", \"vintage\"], [\"vintage\"], [\"latin\"], "
           "null, [\"vintage\"]]}, \"intent\": \"the whole kit: four on the floor, the disco hats, a clap on the "
           "backbeat\""
        + (secondFolder.empty() ? std::string() : ", \"folder\": " + jsonString(secondFolder)) + "},\n";
    // With the band "brief", strips 1 and 2 are null but keep their places, since a strip is found
    // by its position in the array as well as by its number. "check" changes strip 1 only; any
    // other value gives the full band.
    if (band == "brief")
        out += "  null,\n";
    else if (band == "check")
        out += "  {\"slot\": 1, \"role\": \"ARP\", \"engine\": \"synth\", \"preset\": \"DISCO STRINGS\", "
               "\"instrument\": \"chords\", \"style\": [\"dry\"], \"intent\": \"offbeat stabs on the changes\"},\n";
    else
        out += "  {\"slot\": 1, \"role\": \"ARP\", \"engine\": \"synth\", \"preset\": \"TRANCE PLUCK\", "
               "\"instrument\": \"keys_piano\", \"intent\": \"the second melody, an octave over the hook, sixteenths "
               "through the chord\"},\n";
    if (band == "brief")
        out += "  null,\n";
    else
        out += "  {\"slot\": 2, \"role\": \"TOP LOOP\", \"engine\": \"slice\", \"instrument\": \"top_loops\", "
               "\"style\": [\"vintage\"], \"intent\": \"a live top loop over the kit\"},\n";
    // When the bass line is the master, strip 3 is a synth playing it and the listed bass
    // candidate is not used, because that pick belongs to a sample.
    if (anchor == "BASS MELODY")
        out += "  {\"slot\": 3, \"role\": \"BASS\", \"engine\": \"synth\", \"preset\": \"ACID 303\", \"instrument\": "
               "\"bass\", \"intent\": \"the master: the acid line the track is built on\"},\n";
    else
        out += "  {\"slot\": 3, \"role\": \"BASS\", \"engine\": \"sample\", \"instrument\": \"bass\", \"style\": "
               "[\"dark\", \"deep\", \"analog\"]"
            + (bassPick.empty() ? std::string() : ", \"pick\": " + jsonString(bassPick))
            + ", \"intent\": \"octave bass, roots under every kick\"},\n";
    // The same strip serves as the master or as a mere chord loop; only the intent text tells the
    // two cases apart.
    if (anchor == "POLY LOOP" || chordLoop)
        out += "  {\"slot\": 4, \"role\": \"CHORDS\", \"engine\": \"sample\", \"instrument\": \"" + polyInstrument
            + "\", \"intent\": \""
            + (chordLoop ? "a chord loop under the band" : "the master: the loop that plays the chords") + "\"},\n";
    else
        out += "  {\"slot\": 4, \"role\": \"CHORDS\", \"engine\": \"sample\", \"instrument\": \"keys_piano\", "
               "\"style\": [\"rhodes\", \"warm\"], \"intent\": \"held sevenths, one voicing per change, under the "
               "bass\"},\n";
    if (anchor == "MONO LOOP")
        out += "  {\"slot\": 5, \"role\": \"MAIN MELODY\", \"engine\": \"sample\", \"instrument\": \""
            + listed.monoInstrument + "\", \"intent\": \"the master: the line the band sits under\"},\n";
    else
        out += "  {\"slot\": 5, \"role\": \"MAIN MELODY\", \"engine\": \"synth\", \"preset\": \"square lead\", "
               "\"instrument\": \"leads\", \"intent\": \"one hook, two bars, answers the bass\"},\n";
    if (band == "brief")
        out += "  {\"slot\": 6, \"role\": \"FX\", \"engine\": \"sample\", \"instrument\": \"fx\", \"intent\": \"a "
               "riser into the chorus, on the seam\"},\n";
    else
        out += "  {\"slot\": 6, \"role\": \"AMBIENT\", \"engine\": \"synth\", \"preset\": \"PAD\", \"instrument\": "
               "\"ambient\", \"intent\": \"a pad on the changing root, high and thin\"},\n";
    // The riser goes on strip 7 only when a song is asked for. The band "brief" already has its
    // riser on strip 6, so there strip 7 stays percussion.
    if (songAsked && band != "brief")
        out += "  {\"slot\": 7, \"role\": \"FX\", \"engine\": \"sample\", \"instrument\": \"fx\""
            + (listed.riser.empty() ? std::string() : ", \"pick\": " + jsonString(listed.riser))
            + ", \"intent\": \"a riser into every drop\"}\n";
    else
        out += "  {\"slot\": 7, \"role\": \"PERC\", \"engine\": \"sample\", \"instrument\": \"percussion\", "
               "\"style\": [\"latin\"], \"intent\": \"a conga answering the hats, sparse\"}\n";
    return out;
}

} // namespace

// These three values shape the producer's reply only; the replies to the later calls do not read
// them.
FakeModel::FakeModel(juce::String briefText, library::Target parsed, library::SongAsk ask)
    : brief(std::move(briefText))
    , target(std::move(parsed))
    , songAsk(ask)
{
}

juce::String FakeModel::reply(const juce::String& label, const juce::String& userPrompt) const
{
    const std::string name = utf8(label);
    const std::string prompt = utf8(userPrompt);
    // The producer's label must match in full, while the later calls are known by the end of their
    // label, so whatever stands before it does not matter.
    if (name == "producer")
        return jorv::ui::fromUtf8(producerReply(prompt));
    if (endsWith(name, "wave 3"))
        return arrangement(userPrompt);
    const Lines lines = linesOf(prompt);
    if (endsWith(name, "fills"))
        return jorv::ui::fromUtf8(fillsReply(lines, prompt));
    if (endsWith(name, "transitions"))
        return jorv::ui::fromUtf8(transitionsReply(lines));
    // Every label not matched above ends here and is answered as a writer's call.
    return jorv::ui::fromUtf8(writerReply(lines));
}

std::string FakeModel::producerReply(const std::string& prompt) const
{
    const Lines lines = linesOf(prompt);
    const std::string briefText = utf8(brief);
    // Chosen first because tempo, swing and genre are read from this sheet's head, and the song
    // further down takes its form from the same sheet.
    const std::string sheetName = sheetNameFor(target);
    const library::SheetHead head = library::sheetHead(library::genreSheet(sheetName));

    const std::vector<std::string> folders = listedFolders(lines);
    std::vector<std::string> genreWords;
    if (target.genre)
        genreWords.push_back(*target.genre);
    if (target.genre2)
        genreWords.push_back(*target.genre2);
    const std::string firstFolder = folderFitting(briefText, genreWords, folders, 0);
    // The second best folder is used for the kit strip alone. It is empty when fewer than two
    // folders score, and the kit then names no folder.
    const std::string secondFolder = folderFitting(briefText, genreWords, folders, 1);

    const Listed listed = listedIn(lines);
    const AnchorChoice choice = anchorFor(briefText, listed);
    const std::string& anchor = choice.anchor;
    const std::string masterPick = masterPickFor(lines, anchor, listed);
    const std::string words = briefWords(briefText);
    const std::string band = envText("JORV_AI_BAND");
    const std::string progression = envText("JORV_AI_PROG");

    std::string out = "{\"genre_sheet\": \"" + sheetName + "\",\n";
    // A target without a root gives an empty string here, not null.
    out += " \"tempo\": " + std::to_string(head.tempo) + ", \"root\": \"" + target.root.value_or("")
        + "\", \"scale\": \"minor\",\n";
    out += " \"genre\": \"" + head.appGenre + "\", \"genre2\": null,\n";
    out += " \"folder\": " + (firstFolder.empty() ? std::string("null") : jsonString(firstFolder)) + ",\n";
    // "brief" writes chords and quotes the brief's first words as their source, "invent" writes
    // the same chords under an id of its own, and any other value names a listed progression.
    if (progression == "brief") {
        out += kProgressionLine;
        out += " \"progression_from_brief\": " + jsonString(words) + ",\n";
    } else if (progression == "invent") {
        out += " \"progression_id\": \"my-own-groove\",\n";
        out += kProgressionLine;
    } else {
        const std::string id = secondOrOnly(listed.progressionIds);
        // With no progressions listed the id is null; with one that one is named, with more the
        // second.
        out += " \"progression_id\": " + (listed.progressionIds.empty() ? std::string("null") : jsonString(id))
            + ", \"richness\": 1,\n";
    }
    out += " \"swing\": " + std::to_string(head.swing) + ", \"energy\": 3,\n";
    out += " \"_fake_reasoning\": " + jsonString(choice.reason) + ",\n";
    // The anchor "NONE", which can only come from JORV_AI_ANCHOR, leaves the master and both
    // heroes null. The pick is written only when masterPickFor found a loop.
    if (anchor == "NONE")
        out += " \"master\": null, \"hero\": null, \"hero2\": null,\n";
    else
        out += " \"master\": {\"anchor\": " + jsonString(anchor) + ", \"slot\": " + std::to_string(choice.slot)
            + (masterPick.empty() ? std::string() : ", \"pick\": " + jsonString(masterPick)) + "}, \"hero2\": null,\n";
    out += band == "brief" ? " \"band\": {\"brief_asks\": " + jsonString(words) + "},\n"
                           : std::string(" \"band\": \"default\",\n");
    // The options are left out together with the master, so a reply without an anchor offers no
    // choice of anchors.
    if (anchor != "NONE")
        out += kOptionsLine;
    out += " \"slots\": [\n";
    out += slotsJson(anchor, band, listed, secondFolder, songAsk.any());
    out += " ]";
    // The slots array was closed without a comma, so the comma is written here, where the song
    // follows it.
    if (songAsk.any())
        out += ",\n \"song\": " + utf8(song(sheetName)) + "\n";
    out += "}";
    return out;
}

// Writes the song object for the section types that were asked for, with names, bars and order
// taken from the sheet's form. The sections come in the order of the enumeration, the playing
// order separately.
juce::String FakeModel::song(const std::string& genre) const
{
    const library::FormBlock form = library::sheetForm(library::genreSheet(genre));
    std::vector<std::string> sectionLines;
    std::vector<library::SectionType> asked;
    // The index is cast to the type and also used for songAsk.types and kPlays, so all three must
    // keep the numbering of the enumeration.
    for (int t = 0; t < library::kSectionTypeCount; ++t) {
        if (!songAsk.types[static_cast<std::size_t>(t)])
            continue;
        const auto type = static_cast<library::SectionType>(t);
        asked.push_back(type);
        const std::string word = library::sectionTypeWord(type);
        std::vector<std::string> plays;
        std::vector<std::string> intents;
        for (const int strip : kPlays[static_cast<std::size_t>(t)]) {
            plays.push_back(std::to_string(strip));
            // Only the chorus is "as written", because the song names it as its anchor below; the
            // other sections are described against it.
            intents.push_back("{\"slot\": " + std::to_string(strip) + ", \"intent\": \"the "
                + kStripWords[static_cast<std::size_t>(strip)] + " in the " + word + ": "
                + (type == library::SectionType::chorus ? "as written" : "thinner than the anchor") + "\"}");
        }
        bool fillOut = false;
        // One fill among the transitions that leave this type is enough to mark the section,
        // wherever it leads.
        for (const library::FormTransition& move : form.transitions)
            fillOut = fillOut || (move.from == type && move.kind == library::TransitionKind::fill);
        sectionLines.push_back("   {\"type\": \"" + word + "\", \"name\": \"" + form.nameOf(type)
            + "\", \"bars\": " + std::to_string(form.barsOf(type)) + ", \"plays\": [" + joined(plays, ", ")
            + "], \"intents\": [" + joined(intents, ", ") + "]"
            + (type == library::SectionType::bridge
                    ? ", \"progression\": [{\"chord\": \"8:M7\", \"beats\": 8}, {\"chord\": \"5:m7\", \"beats\": 8}]"
                    : "")
            + (fillOut ? ", \"fill\": true" : "") + "}");
    }
    std::vector<std::string> order;
    // Repeats in the form's order are kept and types not asked for drop out: verse, chorus, verse,
    // bridge with only verse and chorus asked gives verse, chorus, verse.
    for (const library::SectionType type : form.order)
        if (std::find(asked.begin(), asked.end(), type) != asked.end())
            order.push_back(std::string("\"") + library::sectionTypeWord(type) + "\"");
    const std::string text = "{\"anchor\": \"chorus\",\n  \"sections\": [\n" + joined(sectionLines, ",\n")
        + "],\n  \"order\": [" + joined(order, ", ") + "],\n  \"fill_band\": [0, 1]}";
    return jorv::ui::fromUtf8(text);
}

// Reads the sections and their strips from the prompt in one pass, then writes an entry for each
// section that has something to add. The order of the lines matters, since a strip belongs to the
// section read last.
juce::String FakeModel::arrangement(const juce::String& promptText) const
{
    struct Sec {
        std::string name;
        std::string type;
        long long energy = 3;
        // slots and words are parallel: addSlot appends to both, so the same index gives a strip's
        // number and its instrument word.
        std::vector<std::string> slots;
        std::vector<std::string> words;
        bool isAnchor = false;
    };
    std::string anchorName;
    std::string anchorType;
    std::vector<Sec> secs;
    std::vector<std::string> repeated;
    // The slot is the text between "slot " and the first ":" after it; the word follows the first
    // ": " in the line.
    const auto addSlot = [](Sec& sec, const std::string& line) {
        sec.slots.push_back(upTo(after(line, "slot "), ":"));
        sec.words.push_back(upTo(after(line, ": "), " "));
    };
    for (const std::string& line : linesOf(utf8(promptText))) {
        // This line must come before the anchor's strips: they are recognised only once anchorType
        // is known.
        if (contains(line, "The anchor section is ")) {
            anchorType = upTo(after(line, "("), ")");
            anchorName = upTo(after(line, "The anchor section is "), " (");
        } else if (startsWith(line, "section ") && contains(line, "energy ")) {
            Sec sec;
            sec.name = upTo(after(line, "section "), " (");
            sec.type = upTo(after(line, "("), ")");
            sec.energy = numberOf(after(line, "energy "));
            secs.push_back(std::move(sec));
        } else if (startsWith(line, "  slot ") && !secs.empty() && !contains(line, "OUT in this section")) {
            addSlot(secs.back(), line);
        } else if (startsWith(line, "The order visits")) {
            std::string piece;
            for (const char c : upTo(after(line, "visits"), " more than once") + " ") {
                if (c == ' ') {
                    // Blanks part the names, and the one added to the end of the list flushes the
                    // last of them.
                    if (!trim(piece).empty())
                        repeated.push_back(piece);
                    piece.clear();
                } else {
                    piece += c;
                }
            }
        } else if (startsWith(line, "slot ") && contains(line, "): ") && !anchorType.empty()) {
            // The anchor's section is opened by its first strip line, as it has no "section" line
            // of its own. Its energy stays at the default 3, at which the canned grids are
            // unchanged.
            if (secs.empty() || !secs.back().isAnchor) {
                Sec sec;
                sec.name = anchorName;
                sec.type = anchorType;
                sec.isAnchor = true;
                secs.push_back(std::move(sec));
            }
            addSlot(secs.back(), line);
        }
    }

    std::vector<std::string> entries;
    for (const Sec& sec : secs) {
        const bool variants = std::find(repeated.begin(), repeated.end(), sec.name) != repeated.end();
        // The anchor's parts are not written again here, so without a repeat in the order it has
        // nothing to contribute and gets no entry.
        if (!variants && sec.isAnchor)
            continue;
        std::vector<std::string> slotEntries;
        for (std::size_t i = 0; i < sec.slots.size(); ++i) {
            const std::string word = i < sec.words.size() ? sec.words[i] : std::string();
            std::string entry = "    {\"slot\": " + sec.slots[i];
            if (word == "KIT") {
                entry += ", \"bars\": 2, \"mode\": \"sequenced\"";
                if (!sec.isAnchor)
                    entry += ", \"lanes\": " + cannedKitLanes(sec.energy);
                // The variant always uses energy 2, which drops the "chat" lane; at energy 3 or
                // more it therefore differs from the main lanes.
                if (variants)
                    entry += ", \"variant_lanes\": " + cannedKitLanes(2);
            } else {
                const std::string canned = cannedGrid(word);
                // For "hihat" at energy 2 the grid is "x...x...x...x..." and its variant
                // "x...x...x.......".
                const std::string grid = adjustedGrid(canned, sec.energy);
                entry
                    += grid.empty() ? ", \"bars\": 1, \"mode\": \"groove\"" : ", \"bars\": 2, \"mode\": \"sequenced\"";
                if (!sec.isAnchor)
                    entry += ", \"grid\": \"" + grid + "\"";
                // A groove has no steps to vary. For the anchor only the variant is written, made
                // from the canned grid itself.
                if (variants && !grid.empty())
                    entry += ", \"variant\": \"" + variantOf(sec.isAnchor ? canned : grid) + "\"";
            }
            slotEntries.push_back(entry + "}");
        }
        // A section whose strips are all out still gets its entry, with an empty slots array.
        entries.push_back("  {\"type\": \"" + sec.type + "\", \"slots\": ["
            + (slotEntries.empty() ? std::string() : "\n" + joined(slotEntries, ",\n")) + "]}");
    }
    return jorv::ui::fromUtf8("{\"sections\": [\n" + joined(entries, ",\n") + "\n]}");
}

} // namespace jorv::ui
