// The embedded prompt documents: lookups go to the table only, by exact path; genre sheet
// names come back sorted; a document's body is what follows its first rule line; placeholders
// are filled pair by pair without filling a value into itself. The structure every document
// must have (the sheet head naming its own genre, a form, role phrases, the producer's and the
// writer's placeholder sets) is checked on a small table the tests embed through the same
// build step as the program's, and on the program's own table. The program's own documents
// are checked further: the twenty-two paths in table order, each sheet's head values, its
// sections and the number of pattern blocks under each, a form whose play order and seams are
// all spelled out, the producer's and writer's headings in the order their prompt builders
// expect, and no placeholder of either set left once the prompts are filled as the builders
// fill them.
#include "jorv/library/Sheets.h"

#include "jorv/library/GenreSheet.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace lib = jorv::library;

namespace jorv::library::testdocs {
// A const at namespace scope is local to its file unless declared extern, so the word is needed
// for this name to bind to the table defined elsewhere.
extern const DocTable kDocs;
} // namespace jorv::library::testdocs

namespace {

const lib::DocTable& docs()
{
    return lib::testdocs::kDocs;
}

std::string_view trimmed(std::string_view s)
{
    // strchr also finds the terminating NUL of its list, so a NUL character would count as blank
    // without the second test.
    const auto blank = [](char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

int ruleLines(std::string_view text)
{
    int rules = 0;
    std::size_t start = 0;
    // The bound is <= so that an empty last line is visited too. For "a\n---" the lines start at 0
    // and 2; the second ends at 5, the size, and start becomes 6, which ends the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Blanks around the dashes are allowed but nothing else, the same reading of a rule that
        // the promptBody cases below expect.
        if (trimmed(text.substr(start, end - start)) == "---")
            ++rules;
        start = end + 1;
    }
    return rules;
}

int occurrences(std::string_view text, std::string_view token)
{
    int n = 0;
    for (std::size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, at + 1))
        ++n;
    return n;
}

// The key is searched with both braces, so {role} is not counted inside {role_rules}. Keys missing
// from the map are not noticed here.
void expectPlaceholders(const std::string& body, const std::map<std::string, int>& counts)
{
    for (const auto& [key, count] : counts)
        EXPECT_EQ(occurrences(body, "{" + key + "}"), count) << key;
}

// Gives the rank of a path in table order. Anything that is neither a sheet nor a role ranks last,
// including a path of no known kind, which expectDocumentStructure then reports.
int groupOf(std::string_view path)
{
    if (path.starts_with("genres/"))
        return 0;
    if (path.starts_with("prompts/roles/"))
        return 1;
    return 2;
}

// What the prompt builders and the sheet readers rely on in every embedded document.
void expectDocumentStructure(lib::DocTable table)
{
    std::set<std::string> paths;
    // The names come from the table under check, so the producer prompt is held to the sheets that
    // are embedded beside it.
    const std::vector<std::string> sheets = lib::genreSheetNames(table);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const lib::ProducerDoc& doc = table[i];
        const std::string path = doc.path;
        // Adds the path to each failure in this pass of the loop; the checks themselves mostly do
        // not name the document.
        SCOPED_TRACE(path);
        EXPECT_TRUE(paths.insert(path).second) << "each path once";
        if (i > 0) {
            const std::string before = table[i - 1].path;
            // The group is compared before the path because plain byte order would put
            // prompts/producer.md ahead of prompts/roles/bass.md. The comparison is strict, so two
            // equal neighbours fail as well.
            EXPECT_TRUE(std::make_pair(groupOf(before), before) < std::make_pair(groupOf(path), path))
                << "sheets, then roles, then prompts, each in byte order";
        }
        // The text must be followed by a NUL beyond its stated length. This is an ASSERT because
        // strlen on the next line would otherwise run on past the end; on failure it leaves this
        // helper, not the whole test.
        ASSERT_EQ(doc.text[doc.length], '\0');
        EXPECT_EQ(std::strlen(doc.text), doc.length) << "no NUL inside";
        const std::string_view text(doc.text, doc.length);
        EXPECT_EQ(text.find('\r'), std::string_view::npos);

        if (groupOf(path) == 0) {
            // Drops "genres/" (7 characters) and ".md" (3): "genres/house.md" has 15, so 5 are
            // taken from position 7, giving "house".
            const std::string name = path.substr(7, path.size() - 10);
            const lib::SheetHead head = lib::sheetHead(text);
            EXPECT_EQ(head.genre, name);
            // The genre must already be in canonical form, that is, canonicalGenre must map it to
            // itself.
            EXPECT_EQ(lib::canonicalGenre(head.appGenre), head.appGenre);
            // The equality before this could also hold for an empty word, so that case is ruled
            // out separately.
            EXPECT_FALSE(head.appGenre.empty());
            EXPECT_GT(head.tempo, 0);
            EXPECT_GE(head.swing, 50);
            EXPECT_EQ(ruleLines(text), 0) << "a sheet is always used whole";
            EXPECT_FALSE(lib::sheetForm(text).sections.empty());
            // A sheet without patterns passes this loop; how many there must be is checked for the
            // program's sheets only, in SheetsHoldTheirSectionsAndPatternCounts.
            for (const lib::SheetPattern& p : lib::sheetPatterns(text)) {
                EXPECT_TRUE(p.instrument == "drums" || p.instrument == "bass" || p.instrument == "melody"
                    || p.instrument == "chords" || p.instrument == "other")
                    << p.name;
                EXPECT_TRUE(p.bars == 1 || p.bars == 2) << p.name;
            }
        } else if (groupOf(path) == 1) {
            // One rule is needed to part the note from the body. Later rules are allowed here
            // because promptBody cuts at the first and keeps the others as text.
            EXPECT_GE(ruleLines(text), 1);
            const std::string body = lib::promptBody(text);
            // writerValues takes this first line as the value of {role}, so an empty one would
            // leave the writer's opening sentence without its role. Without a line feed, find
            // gives npos and the whole body is taken.
            EXPECT_FALSE(trimmed(body.substr(0, body.find('\n'))).empty()) << "the role phrase";
            // The role body is filled into the writer's prompt, and pairs filled after it also
            // search the inserted text. A {styles} in a role body would therefore be replaced
            // there.
            EXPECT_EQ(body.find('{'), std::string::npos) << "a role body holds no placeholder";
        } else if (path == "prompts/producer.md") {
            EXPECT_EQ(ruleLines(text), 1);
            const std::string body = lib::promptBody(text);
            // Exact counts, so a placeholder that is dropped, misspelled or used once more in the
            // prompt shows up here.
            expectPlaceholders(body,
                {{"instruments", 1}, {"own_instruments", 1}, {"genres", 1}, {"styles", 1}, {"own_words", 1},
                    {"scales", 1}, {"max_slot_style", 5}, {"max_kit_name", 2}, {"band_roles", 1}});
            for (const std::string& sheet : sheets)
                EXPECT_NE(body.find(sheet), std::string::npos) << sheet;
        } else if (path == "prompts/writer.md") {
            EXPECT_EQ(ruleLines(text), 1);
            const std::string body = lib::promptBody(text);
            // The role phrase has to complete this sentence, which is why role bodies open with a
            // phrase and not with a heading.
            EXPECT_TRUE(body.starts_with("You are {role}"));
            expectPlaceholders(body,
                {{"role", 1}, {"role_rules", 1}, {"genre_sheet", 1}, {"octave_policy", 1}, {"max_style", 1},
                    {"styles", 1}, {"own_words", 1}});
        } else {
            // Reached by a path outside genres/ and prompts/roles/ that is not one of the two
            // prompts. A new kind of document needs a branch of its own here.
            ADD_FAILURE() << "a document of no known kind";
        }
    }
}

} // namespace

TEST(Sheets, DocumentsHaveTheirStructure)
{
    // The size is pinned first because the structure check is a loop and would pass on an empty
    // table. The size of the program's table is pinned in TheProgramCarriesItsTwentyTwoDocuments.
    ASSERT_EQ(docs().size(), 6u);
    expectDocumentStructure(docs());
    expectDocumentStructure(lib::detail::kProducerDocs);
}

TEST(Sheets, LookupsByExactPath)
{
    const std::string_view house = lib::producerDoc(docs(), "genres/house.md");
    ASSERT_FALSE(house.empty());
    EXPECT_TRUE(house.starts_with("# House"));
    EXPECT_EQ(lib::genreSheet(docs(), "house"), house);
    // Equal text would also hold for a copy; equal addresses show that both lookups point at the
    // same bytes.
    EXPECT_EQ(lib::genreSheet(docs(), "house").data(), house.data()) << "a view of the table, not a copy";
    // Near misses: case, a missing extension and a leading blank each find nothing, since no
    // lookup tidies its argument.
    EXPECT_TRUE(lib::producerDoc(docs(), "genres/House.md").empty());
    EXPECT_TRUE(lib::producerDoc(docs(), "genres/house").empty());
    EXPECT_TRUE(lib::genreSheet(docs(), "House").empty());
    EXPECT_TRUE(lib::genreSheet(docs(), " house").empty());
    EXPECT_TRUE(lib::genreSheet(docs(), "").empty());
    // An unknown name and an empty one both give an empty view, and for the empty one the pointer
    // must be null too.
    EXPECT_EQ(lib::genreSheet(docs(), "").data(), nullptr);

    EXPECT_FALSE(lib::roleDoc(docs(), "bass").empty());
    EXPECT_TRUE(lib::roleDoc(docs(), "keys").empty());
    EXPECT_EQ(lib::roleDoc(docs(), "").data(), nullptr);
    EXPECT_EQ(lib::producerDoc(docs(), "prompts/roles/bass.md"), lib::roleDoc(docs(), "bass"));

    // The whole list is compared, so order, stripped folder and extension, and the absence of role
    // and prompt paths are checked at once.
    EXPECT_EQ(lib::genreSheetNames(docs()), (std::vector<std::string> {"drum-and-bass", "house", "lo-fi"}));

    // The program's own lookups read the program's table, which holds none of the test files
    // under a test path.
    EXPECT_TRUE(lib::producerDoc("genres/nonexistent-genre.md").empty());
    // The expected number is counted from the table by path prefix, so this check needs no change
    // when a sheet is added.
    EXPECT_EQ(lib::genreSheetNames().size(), static_cast<std::size_t>(std::count_if(lib::detail::kProducerDocs.begin(),
                                                 lib::detail::kProducerDocs.end(),
                                                 [](const lib::ProducerDoc& d) { return groupOf(d.path) == 0; })));
}

TEST(Sheets, TheBodyFollowsTheFirstRule)
{
    struct Case {
        const char* text;
        const char* body;
    };
    // The cases fix what counts as a rule and what is trimmed. "----" and "--- word" are ordinary
    // text, and only the first real rule cuts, so a second "---" stays in the body. Text without a
    // rule is used whole. The carriage returns of "---\r\nbody\r\n" go as blanks, and a rule with
    // nothing after it gives an empty body.
    const Case cases[] = {
        {"# T\nnote\n---\n\n  body line\nmore\n\n", "body line\nmore"},
        {"note\n   ---  \t\nbody", "body"},
        {"note\n----\nnot a rule\n--- word\n---\nbody\n---\nsecond", "body\n---\nsecond"},
        {"  whole text, no rule \n", "whole text, no rule"},
        {" \n\t\n ", ""},
        {"", ""},
        {"note\n---", ""},
        {"note\n---\n  \n", ""},
        {"---\r\nbody\r\n", "body"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::promptBody(c.text), c.body) << c.text;

    const std::string bass = lib::promptBody(lib::roleDoc(docs(), "bass"));
    // Blank lines inside a body survive, since only its ends are trimmed; writerValues depends on
    // the line feed after the phrase.
    EXPECT_TRUE(bass.starts_with("BASS — the low line under the chords\n\nRules:"));
}

TEST(Sheets, PlaceholdersAreFilledPairByPair)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The search has to go on behind the inserted value; starting again from the front would find
    // the new {x} each time and never end.
    EXPECT_EQ(lib::fillPrompt("a {x} b {x}", {{"x", "{x}"}}), "a {x} b {x}") << "a value is never scanned again";
    // The pairs run in the order given: x first makes "a {y} b {y}", then y fills both with 1.
    // With the pairs swapped, y would find nothing and {y} would stay in the result.
    EXPECT_EQ(lib::fillPrompt("a {x} b {x}", {{"x", "{y}"}, {"y", "1"}}), "a 1 b 1");
    EXPECT_EQ(lib::fillPrompt("a {x} b {x}", {}), "a {x} b {x}");
    // Keys match exactly, so another case or a blank inside the braces leaves the text as it is.
    // Two placeholders side by side are both filled.
    EXPECT_EQ(lib::fillPrompt("{X} { x} {x}{x}", {{"x", "v"}}), "{X} { x} vv");
    // An empty key is not special: its token is simply "{}".
    EXPECT_EQ(lib::fillPrompt("{}", Pairs {{"", "empty key"}}), "empty key");

    // own_words is filled with an empty value, which must remove the placeholder just as a longer
    // value does.
    const std::string writer = lib::fillPrompt(lib::promptBody(lib::producerDoc(docs(), "prompts/writer.md")),
        {{"role", "BASS"}, {"role_rules", "rules"}, {"genre_sheet", "sheet"}, {"octave_policy", "low"},
            {"max_style", "3"}, {"styles", "dark"}, {"own_words", ""}});
    // The small writer document has no braces other than its placeholders, so the bare character
    // can be searched for. The program's prompts are checked with placeholdersIn instead.
    EXPECT_EQ(writer.find('{'), std::string::npos);
    EXPECT_TRUE(writer.starts_with("You are BASS."));
}

namespace {

// The counterpart of docs(): the tests from here on read the table built into the program, so
// their expected values change together with the documents.
const lib::DocTable& program()
{
    return lib::detail::kProducerDocs;
}

// The braces of a placeholder: "{" and a lower-case key of letters and underscores, "}".
std::vector<std::string> placeholdersIn(std::string_view text)
{
    std::vector<std::string> found;
    // The search resumes one character after each brace, not after the match, so "{{role}" still
    // yields "{role}": the first brace has no letters behind it, the second does.
    for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '_'))
            ++end;
        // Refuses "{}", an unclosed key and anything with other characters in it. A JSON object
        // such as {"a": 1} is therefore not taken for a placeholder.
        if (end > at + 1 && end < text.size() && text[end] == '}')
            found.emplace_back(text.substr(at, end + 1 - at));
    }
    return found;
}

// Each text found after the one before it.
void expectInOrder(std::string_view text, const std::vector<std::string>& parts)
{
    // The position moves past each part that is found. A missing part leaves it where it was, so
    // one missing heading is reported once and those after it are still looked for.
    std::size_t from = 0;
    for (const std::string& part : parts) {
        const std::size_t at = text.find(part, from);
        EXPECT_NE(at, std::string_view::npos) << "missing, or out of order: " << part;
        if (at != std::string_view::npos)
            from = at + part.size();
    }
}

// Lines come without their line feed. Text ending in a line feed yields an empty last line, and
// empty text yields one empty line, so the result always has at least one element.
std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Kept in byte order, because the tests compare it directly with the paths in the table and with
// genreSheetNames. A new sheet needs its name here, a row in the heads table and a new pattern
// total.
const std::vector<std::string>& sheetNames()
{
    static const std::vector<std::string> kNames {"afrobeat", "disco", "drum-and-bass", "funk", "hip-hop", "house",
        "hyperpop", "jazz", "lo-fi", "pop", "psychedelic", "reggaeton", "rock", "soul", "techno"};
    return kNames;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Takes a container of C strings and stops at the first null pointer, so a table padded with nulls
// yields only its filled front: "a", "b", null gives "a,b".
std::string joined(const auto& words)
{
    std::string out;
    for (const char* w : words) {
        if (w == nullptr)
            break;
        if (!out.empty())
            out += ',';
        out += w;
    }
    return out;
}

// The nine values the producer's prompt builder fills, as it fills them for a musician with
// one instrument and one word of their own.
Pairs producerValues()
{
    std::string instruments;
    for (const char* w : lib::kInstruments) {
        std::string name = w;
        // Slashes and hyphens both become underscores, so a name like keys/piano is offered as
        // keys_piano, the form used in the own_instruments text.
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '-', '_');
        instruments += (instruments.empty() ? "" : ",") + name;
    }
    // The musician's own instrument joins the same list, so it can be answered like the built-in
    // ones; own_instruments explains what it is.
    instruments += ",mellotron";
    return {{"instruments", instruments},
        {"own_instruments",
            "THE MUSICIAN'S OWN INSTRUMENTS, each a kind of one of the eighteen and answered by its own name: "
            "mellotron = a kind of keys_piano (mono);"},
        {"genres", joined(lib::kGenres)}, {"styles", joined(lib::kStyles)},
        {"own_words",
            "THE MUSICIAN'S OWN WORDS, each a bundle of the genres and style words above; a brief that says one "
            "means its parts, so answer the parts: nightdrive = synthwave, dark, analog;"},
        {"scales", "minor,major,dorian,phrygian,mixolydian"}, {"max_slot_style", "3"}, {"max_kit_name", "12"},
        {"band_roles",
            "\"CHORDS\", \"BASS\", \"MAIN MELODY\", \"ARP\", \"DRUM KIT\", \"TOP LOOP\", \"AMBIENT\", "
            "\"DRUM LOOP\", \"PERC\", \"FX\""}};
}

// Stands in for the sheet when none is found. It holds no braces, so it cannot look like an
// unfilled placeholder.
const char* kNoSheet = "(no genre sheet for this build — write from the session sheet and your role's rules and tools)";

// The seven values the writer's prompt builder fills for one role and one sheet.
Pairs writerValues(std::string_view roleWord, std::string_view sheetName)
{
    // The role body is split in two: "the bass\n\nRules: x" gives the role "the bass" and the
    // rules "Rules: x". Without a line feed the whole body is the role and the rules are empty.
    const std::string body = lib::promptBody(lib::roleDoc(roleWord));
    const std::size_t feed = body.find('\n');
    const std::string role = body.substr(0, feed);
    std::string rules = feed == std::string::npos ? std::string() : body.substr(feed + 1);
    // Removes the blank line between phrase and rules. If nothing but line breaks is left,
    // find_first_not_of gives npos and erase clears the string.
    rules.erase(0, rules.find_first_not_of("\r\n"));
    const std::string_view sheet = lib::genreSheet(sheetName);
    // FilledPromptsKeepNoPlaceholder reads the role and its rules as elements 0 and 1, so these
    // two pairs must stay first. Both also have to come before styles and the rest if their text
    // is to be searched by the later pairs, as in pair by pair filling.
    return {{"role", role}, {"role_rules", rules}, {"genre_sheet", sheet.empty() ? kNoSheet : std::string(sheet)},
        {"octave_policy",
            "THE OCTAVE PLAYS AS WRITTEN, EVERYWHERE: `@8` and an `'` sound an octave up, a `,` an octave down, and "
            "a plain 12 an octave over 0."},
        {"max_style", "3"}, {"styles", joined(lib::kStyles)},
        {"own_words", "THE MUSICIAN'S OWN WORDS: nightdrive = synthwave, dark, analog;"}};
}

} // namespace

TEST(Sheets, TheProgramCarriesItsTwentyTwoDocuments)
{
    // Built in table order: 15 sheets, 5 roles in byte order, then the 2 prompts, 22 in all.
    // Comparing whole lists catches a path that is extra, missing or misplaced.
    std::vector<std::string> expected;
    for (const std::string& name : sheetNames())
        expected.push_back("genres/" + name + ".md");
    for (const char* role : {"bass", "chords", "drums", "melody", "other"})
        expected.push_back(std::string("prompts/roles/") + role + ".md");
    expected.emplace_back("prompts/producer.md");
    expected.emplace_back("prompts/writer.md");

    // Ties the view of the table to the count published beside it before the entries are walked.
    ASSERT_EQ(program().size(), lib::detail::kProducerDocCount);
    std::vector<std::string> paths;
    for (const lib::ProducerDoc& doc : program())
        paths.emplace_back(doc.path);
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(lib::genreSheetNames(), sheetNames());

    // Every lookup is a view into the table itself.
    for (const lib::ProducerDoc& doc : program()) {
        SCOPED_TRACE(doc.path);
        // A floor, not an exact size: it catches a document that was embedded empty or cut short
        // while leaving room for edits.
        EXPECT_GT(doc.length, 1000u);
        // Compared by address, so a lookup that finds the wrong entry fails even if the texts were
        // alike.
        EXPECT_EQ(lib::producerDoc(doc.path).data(), doc.text);
        const std::string_view path = doc.path;
        if (path.starts_with("genres/"))
            EXPECT_EQ(lib::genreSheet(path.substr(7, path.size() - 10)).data(), doc.text);
        else if (path.starts_with("prompts/roles/"))
            EXPECT_EQ(lib::roleDoc(path.substr(14, path.size() - 17)).data(), doc.text);
    }
    EXPECT_TRUE(lib::genreSheet("House").empty());
    EXPECT_TRUE(lib::producerDoc("genres/house").empty());
    EXPECT_TRUE(lib::roleDoc("keys").empty());
}

TEST(Sheets, SheetHeadsHoldTheirGenreTempoAndSwing)
{
    struct Head {
        const char* sheet;
        const char* appGenre;
        int tempo;
        int swing;
    };
    // In three rows the app genre differs from the sheet's name: hyperpop goes to pop, jazz to
    // soul and psychedelic to trance. For the others the two agree, so neither column can be
    // derived from the other.
    const Head heads[]
        = {{"afrobeat", "afrobeat", 108, 54}, {"disco", "disco", 120, 53}, {"drum-and-bass", "drum-and-bass", 174, 50},
            {"funk", "funk", 105, 57}, {"hip-hop", "hip-hop", 90, 58}, {"house", "house", 124, 56},
            {"hyperpop", "pop", 150, 50}, {"jazz", "soul", 104, 64}, {"lo-fi", "lo-fi", 82, 60},
            {"pop", "pop", 112, 50}, {"psychedelic", "trance", 142, 50}, {"reggaeton", "reggaeton", 94, 50},
            {"rock", "rock", 120, 50}, {"soul", "soul", 88, 58}, {"techno", "techno", 132, 50}};
    // Makes a sheet without a row here fail, rather than be passed over by the loop.
    ASSERT_EQ(std::size(heads), sheetNames().size());
    for (const Head& h : heads) {
        SCOPED_TRACE(h.sheet);
        const lib::SheetHead head = lib::sheetHead(lib::genreSheet(h.sheet));
        EXPECT_EQ(head.genre, h.sheet);
        EXPECT_EQ(head.appGenre, h.appGenre);
        EXPECT_EQ(lib::canonicalGenre(head.appGenre), head.appGenre);
        EXPECT_EQ(head.tempo, h.tempo);
        EXPECT_EQ(head.swing, h.swing);
        EXPECT_GT(head.scale.size(), 20u) << "a remark on the genre's scales";

        // The five head lines, in their order, and nothing else in the block.
        const std::string_view text = lib::genreSheet(h.sheet);
        const std::size_t open = text.find("```sheet\n");
        ASSERT_NE(open, std::string_view::npos);
        // The search starts 3 characters on, behind the opening backticks, which would otherwise
        // be found again as the closing fence.
        const std::size_t close = text.find("```", open + 3);
        std::vector<std::string> keys;
        // "```sheet\n" is 9 characters long, so the block starts at open + 9 and runs up to close.
        // A line without a colon is kept whole as its key and so shows up in the comparison.
        for (const std::string& line : linesOf(text.substr(open + 9, close - open - 9)))
            if (!line.empty())
                keys.push_back(line.substr(0, line.find(':')));
        EXPECT_EQ(keys, (std::vector<std::string> {"genre", "app_genre", "tempo", "swing", "scale"}));
    }
}

TEST(Sheets, SheetsHoldTheirSectionsAndPatternCounts)
{
    const std::vector<std::string> sections {"## DNA", "## Form", "## Patterns"};
    // Compared as whole lines and in order, so a heading with a word added or a blank at its end
    // fails.
    const std::vector<std::string> subsections {
        "### Drums", "### Bass", "### Melody", "### Chords", "### Other", "### Fills"};
    // Fills has no entry because a fill may be for drums or bass; its patterns are checked in a
    // branch of their own. Looking up any other unlisted subsection with at() throws and fails the
    // test.
    const std::map<std::string, std::string> roleOf {{"### Drums", "drums"}, {"### Bass", "bass"},
        {"### Melody", "melody"}, {"### Chords", "chords"}, {"### Other", "other"}};
    std::size_t total = 0;
    for (const std::string& name : sheetNames()) {
        SCOPED_TRACE(name);
        const std::string_view text = lib::genreSheet(name);
        const std::vector<std::string> lines = linesOf(text);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines[0].starts_with("# ") && lines[0].ends_with("genre sheet")) << lines[0];

        // Headings outside fences, the fences' info words, and the subsection of each pattern.
        std::vector<std::string> level2, level3, fences, blockSubsection;
        // A small line reader: inFence flips at each fence, and current holds the latest level-3
        // heading, which is the subsection a pattern block belongs to.
        bool inFence = false;
        std::string current;
        for (const std::string& line : lines) {
            if (line.starts_with("```")) {
                if (!inFence) {
                    fences.push_back(line.substr(3));
                    // One entry is added for each pattern block, in document order, so that entry
                    // i can later be paired with pattern i from sheetPatterns.
                    if (line == "```pattern")
                        blockSubsection.push_back(current);
                }
                inFence = !inFence;
                continue;
            }
            // Lines inside a block are not read as headings, even if they start with a hash.
            if (inFence)
                continue;
            // "### Drums" does not match here, since its third character is a hash and not a
            // blank.
            if (line.starts_with("## "))
                level2.push_back(line);
            if (line.starts_with("### ")) {
                level3.push_back(line);
                current = line;
            }
            // Compares addresses, not text: line is a reference into lines, so only the very first
            // element is exempt. Taking line by value in the loop would break this.
            EXPECT_FALSE(line.starts_with("# ") && &line != &lines[0]) << "one level-1 heading";
        }
        EXPECT_FALSE(inFence) << "every fence is closed";
        EXPECT_EQ(level2, sections);
        EXPECT_EQ(level3, subsections);
        // The next checks read the first two fences, so the test stops here if there are fewer.
        ASSERT_GE(fences.size(), 2u);
        EXPECT_EQ(fences[0], "sheet");
        EXPECT_EQ(fences[1], "form");
        EXPECT_EQ(std::count(fences.begin(), fences.end(), "sheet"), 1);
        EXPECT_EQ(std::count(fences.begin(), fences.end(), "form"), 1);
        EXPECT_EQ(fences.size(), 2 + blockSubsection.size()) << "the other fences are patterns";
        // The sheet goes into the prompt before other pairs are filled, so a placeholder in it
        // would be replaced along with the prompt's own.
        EXPECT_TRUE(placeholdersIn(text).empty()) << "a sheet is filled into the writer's prompt whole";

        const std::vector<lib::SheetPattern> patterns = lib::sheetPatterns(text);
        // The two lists are paired by index below, which holds only if the parser found each block
        // that the line reader found.
        ASSERT_EQ(patterns.size(), blockSubsection.size());
        std::map<std::string, int> counts;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const lib::SheetPattern& p = patterns[i];
            const std::string& under = blockSubsection[i];
            ++counts[under];
            const bool fill = p.name.starts_with("fill — ");
            if (under == "### Fills") {
                EXPECT_TRUE(fill) << p.name << ": a fill is named \"fill — \" and what it does";
                EXPECT_TRUE(p.instrument == "drums" || p.instrument == "bass") << p.name;
            } else {
                EXPECT_FALSE(fill) << p.name;
                EXPECT_EQ(p.instrument, roleOf.at(under)) << p.name;
            }
        }
        // Fixed counts give 4 + 6 + 5 + 2 = 17; with 3 to 5 chords and 5 to 8 fills a sheet has 25
        // to 30 patterns. A subsection without patterns reads as 0 from the map and fails.
        EXPECT_EQ(counts["### Drums"], 4);
        EXPECT_EQ(counts["### Bass"], 6);
        EXPECT_EQ(counts["### Melody"], 5);
        EXPECT_TRUE(counts["### Chords"] >= 3 && counts["### Chords"] <= 5) << counts["### Chords"];
        EXPECT_EQ(counts["### Other"], 2);
        EXPECT_TRUE(counts["### Fills"] >= 5 && counts["### Fills"] <= 8) << counts["### Fills"];
        total += patterns.size();
    }
    // Chords and fills may vary within their ranges, so the sum is what notices a single pattern
    // added or lost there. Over 15 sheets, 405 is 27 on average.
    EXPECT_EQ(total, 405u);
}

TEST(Sheets, SheetFormsSpellOutTheirOrderAndSeams)
{
    for (const std::string& name : sheetNames()) {
        SCOPED_TRACE(name);
        const std::string_view text = lib::genreSheet(name);
        const lib::FormBlock form = lib::sheetForm(text);
        ASSERT_GE(form.sections.size(), 3u);
        // Each section has to be played at least once, so the order cannot be shorter than the
        // list of sections.
        ASSERT_GE(form.order.size(), form.sections.size());
        for (const lib::FormSection& s : form.sections) {
            EXPECT_NE(std::find(form.order.begin(), form.order.end(), s.type), form.order.end())
                << lib::sectionTypeWord(s.type) << " is never played";
            // Allows 4, 8, 12 and so on up to 32 bars.
            EXPECT_TRUE(s.bars >= 4 && s.bars <= 32 && s.bars % 4 == 0) << s.bars;
        }
        EXPECT_NE(form.section(lib::SectionType::chorus), nullptr) << "every form has its peak";
        // Walks neighbouring pairs. A section followed by itself needs no transition: the order A,
        // A, B asks only for A to B. The same step may occur several times and is then looked up
        // again.
        for (std::size_t i = 1; i < form.order.size(); ++i)
            if (form.order[i - 1] != form.order[i])
                EXPECT_TRUE(form.transition(form.order[i - 1], form.order[i]).has_value())
                    << lib::sectionTypeWord(form.order[i - 1]) << "→" << lib::sectionTypeWord(form.order[i]);

        // The form block reads exactly: its text is what the producer's song request prints.
        const std::size_t open = text.find("```form\n");
        // Starts behind the opening backticks, as for the sheet block; "```form\n" is 8
        // characters, which gives the offset below.
        const std::size_t close = text.find("```", open + 3);
        std::string body(text.substr(open + 8, close - open - 8));
        // The line feed before the closing fence belongs to the fence and not to the form, so it
        // is dropped before the comparison.
        while (!body.empty() && body.back() == '\n')
            body.pop_back();
        // A round trip: parsing the block and printing it again must give the same characters.
        // This catches text the parser drops as well as any spacing or order the printer would
        // write differently.
        EXPECT_EQ(lib::formatFormBlock(form), body);
    }
}

TEST(Sheets, FilledPromptsKeepNoPlaceholder)
{
    const std::string producerBody = lib::promptBody(lib::producerDoc("prompts/producer.md"));
    // Searched in the body before filling, which is why some of the parts contain placeholders.
    // Rewording or moving one of these passages in the prompt means changing this list too.
    expectInOrder(producerBody,
        {"the executive producer of a small production team working inside a groovebox",
            "READ THE BRIEF LIKE A PRODUCER.",
            "Never answer a reference with the artist's name; answer with the sheet.",
            "THE GENRE SHEET IS THE STYLE GUIDE.", "THE MASTER LEADS — CHOOSE ITS ANCHOR.", "THINK, DO NOT LOOK IT UP.",
            "OPTIONS — THE SAME TRACK LED BY SOMETHING ELSE.",
            "BESIDE THE MASTER, EVERY OTHER PITCHED STRIP PLAYS NOTES.",
            "A ONE-SHOT FOLLOWS THE CHORDS ONLY WITH A ROOT",
            "THE SESSION SHEET YOU WRITE:", "ONE OF THE LIBRARY'S, never one you invent",
            "ONLY WHEN THE BRIEF SPELLS ITS OWN CHORDS", "ASSIGN EVERY STRIP OR LEAVE IT EMPTY.",
            "THE BAND IS SIX BY DEFAULT — THE BRIEF WINS.", "Every strip's role is one of: [{band_roles}].",
            "WHEN THE BRIEF ASKS FOR ANOTHER BAND", "EVERY STRIP HAS AN ENGINE — CHOOSE ONE PER STRIP",
            "WHEN TO USE WHICH — the musician's own reasons.", "ONE KIT PER TRACK AT MOST.",
            "THE STYLE WORDS ARE PER STRIP AND RANKED.", "THE THREE MELODIC BUCKETS ARE TOLD APART BY VOICING.",
            "YOUR FOLDERS ARE THE MUSICIAN'S PACKS.", "THE CALCULATOR THINKS FIRST — CHOOSE AMONG ITS PICKS.",
            "A handle that was not shown, or is not that strip's instrument, is ignored.", "THE STRIPS AS THEY ARE.",
            "WHAT MAKES A BUILD WRONG:", "WHEN THE BRIEF ENDS WITH A SONG BLOCK, ARRANGE THE BAND INTO A SONG.",
            "THE OCTAVE PLAYS AS WRITTEN", "**THE FILL BAND — who plays the fills.**",
            "Reply with ONLY this JSON object:", "THE INSTRUMENTS: [{instruments}]\n{own_instruments}\n",
            "THE GENRES: [{genres}]\n", "THE STYLE WORDS: [{styles}]\n{own_words}\n", "THE SCALES: [{scales}]",
            "Write NO notes anywhere — your writers write the notes.", "Output only the JSON object."});
    for (const char* sheet : {"house", "techno", "hip-hop", "disco", "funk", "rock", "drum-and-bass", "hyperpop",
             "lo-fi", "psychedelic", "pop", "soul", "jazz", "afrobeat", "reggaeton"})
        EXPECT_NE(producerBody.find(sheet), std::string::npos) << sheet;
    // Guards against a key the builder does not know: it would stay in the prompt with its braces.
    // The structure check counts the known keys but does not look for others.
    for (const std::string& placeholder : placeholdersIn(producerBody))
        EXPECT_TRUE(placeholder == "{instruments}" || placeholder == "{own_instruments}" || placeholder == "{genres}"
            || placeholder == "{styles}" || placeholder == "{own_words}" || placeholder == "{scales}"
            || placeholder == "{max_slot_style}" || placeholder == "{max_kit_name}" || placeholder == "{band_roles}")
            << placeholder;
    const std::string producer = lib::fillPrompt(producerBody, producerValues());
    // The text after << is evaluated only when the check fails, and then the list has an element,
    // so front() is valid.
    EXPECT_TRUE(placeholdersIn(producer).empty()) << placeholdersIn(producer).front();
    EXPECT_NE(producer.find("mellotron = a kind of keys_piano"), std::string::npos);
    // Shows the number itself arriving in a sentence: {max_slot_style} is filled with 3.
    EXPECT_NE(producer.find("up to 3 "), std::string::npos);

    const std::string writerBody = lib::promptBody(lib::producerDoc("prompts/writer.md"));
    expectInOrder(writerBody,
        {"You are {role}, in a production team building one loop-length idea on a groovebox.",
            "YOUR STRIPS SAY THEIR ROLE IN THE BAND", "THE GENRE SHEET IS THE LAW AND THE EXAMPLES ARE INSPIRATION.",
            "YOUR ROLE'S RULES AND TOOLS.", "{role_rules}", "THE MASTER LEADS.",
            "STAY ON THE CHORDS — WRITE ROLES, NOT PITCHES.", "WRITING NOTES — THE GRID.", "THE OCTAVE RULE.",
            "{octave_policy}", "SEQUENCE OR GROOVE.", "Reply with ONLY this JSON object:", "{max_style}",
            "THE THIRD CALL — THE ARRANGER.", "THE FOURTH CALL — THE FILLS.", "THE PROMPT NAMES THE FILL BAND",
            "THE FIFTH CALL — THE TRANSITIONS.", "THE STYLE WORDS: [{styles}]", "{own_words}", "THE GENRE SHEET",
            "{genre_sheet}"});
    for (const std::string& placeholder : placeholdersIn(writerBody))
        EXPECT_TRUE(placeholder == "{role}" || placeholder == "{role_rules}" || placeholder == "{genre_sheet}"
            || placeholder == "{octave_policy}" || placeholder == "{max_style}" || placeholder == "{styles}"
            || placeholder == "{own_words}")
            << placeholder;

    // A copy, because an empty name is added to it and the shared list must stay as it is.
    std::vector<std::string> sheets = sheetNames();
    sheets.emplace_back(); // a build without a genre sheet
    // Five roles by sixteen entries, the fifteen sheets and the empty name, make 80 filled
    // prompts.
    for (const char* role : {"drums", "bass", "chords", "melody", "other"}) {
        // The sheet is of no matter for these values: only the role phrase and the rules are read
        // from them, and both come from the role document.
        const Pairs values = writerValues(role, "house");
        SCOPED_TRACE(role);
        // The phrase follows "You are " in the prompt, so it has to start with a lower-case
        // article to read as one sentence.
        EXPECT_TRUE(values[0].second.starts_with("the ")) << values[0].second;
        EXPECT_GT(values[1].second.size(), 200u) << "the role's rules and tools";
        EXPECT_NE(values[1].second.find("\n\n"), std::string::npos) << "rules, then tools";
        for (const std::string& sheet : sheets) {
            const std::string writer = lib::fillPrompt(writerBody, writerValues(role, sheet));
            EXPECT_TRUE(writer.starts_with("You are " + values[0].second + ", in a production team"));
            const std::vector<std::string> left = placeholdersIn(writer);
            EXPECT_TRUE(left.empty()) << sheet << ": " << left.front();
            // The sheet must arrive in the prompt unchanged from first to last character, which
            // also shows that the pairs filled after it altered nothing inside it. The empty name
            // has no sheet to look for.
            if (!sheet.empty())
                EXPECT_NE(writer.find(std::string(lib::genreSheet(sheet))), std::string::npos);
        }
    }
}
