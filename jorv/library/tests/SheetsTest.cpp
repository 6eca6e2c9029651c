// The embedded prompt documents: lookups go to the table only, by exact path; genre sheet
// names come back sorted; a document's body is what follows its first rule line; placeholders
// are filled pair by pair without filling a value into itself. The structure every document
// must have (the sheet head naming its own genre, a form, role phrases, the producer's and the
// writer's placeholder sets) is checked on a small table the tests embed through the same
// build step as the program's, and on the program's own table.
#include "jorv/library/Sheets.h"

#include "jorv/library/GenreSheet.h"
#include "jorv/library/GenreStyle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace lib = jorv::library;

namespace jorv::library::testdocs {
extern const DocTable kDocs;
} // namespace jorv::library::testdocs

namespace {

const lib::DocTable& docs()
{
    return lib::testdocs::kDocs;
}

std::string_view trimmed(std::string_view s)
{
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
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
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

void expectPlaceholders(const std::string& body, const std::map<std::string, int>& counts)
{
    for (const auto& [key, count] : counts)
        EXPECT_EQ(occurrences(body, "{" + key + "}"), count) << key;
}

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
    const std::vector<std::string> sheets = lib::genreSheetNames(table);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const lib::ProducerDoc& doc = table[i];
        const std::string path = doc.path;
        SCOPED_TRACE(path);
        EXPECT_TRUE(paths.insert(path).second) << "each path once";
        if (i > 0) {
            const std::string before = table[i - 1].path;
            EXPECT_TRUE(std::make_pair(groupOf(before), before) < std::make_pair(groupOf(path), path))
                << "sheets, then roles, then prompts, each in byte order";
        }
        ASSERT_EQ(doc.text[doc.length], '\0');
        EXPECT_EQ(std::strlen(doc.text), doc.length) << "no NUL inside";
        const std::string_view text(doc.text, doc.length);
        EXPECT_EQ(text.find('\r'), std::string_view::npos);

        if (groupOf(path) == 0) {
            const std::string name = path.substr(7, path.size() - 10);
            const lib::SheetHead head = lib::sheetHead(text);
            EXPECT_EQ(head.genre, name);
            EXPECT_EQ(lib::canonicalGenre(head.appGenre), head.appGenre);
            EXPECT_FALSE(head.appGenre.empty());
            EXPECT_GT(head.tempo, 0);
            EXPECT_GE(head.swing, 50);
            EXPECT_EQ(ruleLines(text), 0) << "a sheet is always used whole";
            EXPECT_FALSE(lib::sheetForm(text).sections.empty());
            for (const lib::SheetPattern& p : lib::sheetPatterns(text)) {
                EXPECT_TRUE(p.instrument == "drums" || p.instrument == "bass" || p.instrument == "melody"
                    || p.instrument == "chords" || p.instrument == "other")
                    << p.name;
                EXPECT_TRUE(p.bars == 1 || p.bars == 2) << p.name;
            }
        } else if (groupOf(path) == 1) {
            EXPECT_GE(ruleLines(text), 1);
            const std::string body = lib::promptBody(text);
            EXPECT_FALSE(trimmed(body.substr(0, body.find('\n'))).empty()) << "the role phrase";
            EXPECT_EQ(body.find('{'), std::string::npos) << "a role body holds no placeholder";
        } else if (path == "prompts/producer.md") {
            EXPECT_EQ(ruleLines(text), 1);
            const std::string body = lib::promptBody(text);
            expectPlaceholders(body,
                {{"instruments", 1}, {"own_instruments", 1}, {"genres", 1}, {"styles", 1}, {"own_words", 1},
                    {"scales", 1}, {"max_slot_style", 5}, {"max_kit_name", 2}, {"band_roles", 1}});
            for (const std::string& sheet : sheets)
                EXPECT_NE(body.find(sheet), std::string::npos) << sheet;
        } else if (path == "prompts/writer.md") {
            EXPECT_EQ(ruleLines(text), 1);
            const std::string body = lib::promptBody(text);
            EXPECT_TRUE(body.starts_with("You are {role}"));
            expectPlaceholders(body,
                {{"role", 1}, {"role_rules", 1}, {"genre_sheet", 1}, {"octave_policy", 1}, {"max_style", 1},
                    {"styles", 1}, {"own_words", 1}});
        } else {
            ADD_FAILURE() << "a document of no known kind";
        }
    }
}

} // namespace

TEST(Sheets, DocumentsHaveTheirStructure)
{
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
    EXPECT_EQ(lib::genreSheet(docs(), "house").data(), house.data()) << "a view of the table, not a copy";
    EXPECT_TRUE(lib::producerDoc(docs(), "genres/House.md").empty());
    EXPECT_TRUE(lib::producerDoc(docs(), "genres/house").empty());
    EXPECT_TRUE(lib::genreSheet(docs(), "House").empty());
    EXPECT_TRUE(lib::genreSheet(docs(), " house").empty());
    EXPECT_TRUE(lib::genreSheet(docs(), "").empty());
    EXPECT_EQ(lib::genreSheet(docs(), "").data(), nullptr);

    EXPECT_FALSE(lib::roleDoc(docs(), "bass").empty());
    EXPECT_TRUE(lib::roleDoc(docs(), "keys").empty());
    EXPECT_EQ(lib::roleDoc(docs(), "").data(), nullptr);
    EXPECT_EQ(lib::producerDoc(docs(), "prompts/roles/bass.md"), lib::roleDoc(docs(), "bass"));

    EXPECT_EQ(lib::genreSheetNames(docs()), (std::vector<std::string> {"drum-and-bass", "house", "lo-fi"}));

    // The program's own lookups read the program's table, which holds none of the test files
    // under a test path.
    EXPECT_TRUE(lib::producerDoc("genres/nonexistent-genre.md").empty());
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
    EXPECT_TRUE(bass.starts_with("BASS — the low line under the chords\n\nRules:"));
}

TEST(Sheets, PlaceholdersAreFilledPairByPair)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(lib::fillPrompt("a {x} b {x}", {{"x", "{x}"}}), "a {x} b {x}") << "a value is never scanned again";
    EXPECT_EQ(lib::fillPrompt("a {x} b {x}", {{"x", "{y}"}, {"y", "1"}}), "a 1 b 1");
    EXPECT_EQ(lib::fillPrompt("a {x} b {x}", {}), "a {x} b {x}");
    EXPECT_EQ(lib::fillPrompt("{X} { x} {x}{x}", {{"x", "v"}}), "{X} { x} vv");
    EXPECT_EQ(lib::fillPrompt("{}", Pairs {{"", "empty key"}}), "empty key");

    const std::string writer = lib::fillPrompt(lib::promptBody(lib::producerDoc(docs(), "prompts/writer.md")),
        {{"role", "BASS"}, {"role_rules", "rules"}, {"genre_sheet", "sheet"}, {"octave_policy", "low"},
            {"max_style", "3"}, {"styles", "dark"}, {"own_words", ""}});
    EXPECT_EQ(writer.find('{'), std::string::npos);
    EXPECT_TRUE(writer.starts_with("You are BASS."));
}
