/*
 * Checks that a user vocabulary survives the trip between memory and its line-based text, both in
 * strings and on disk. A small sample vocabulary feeds the exact-layout test and the file test,
 * while a table of odd lines fixes what the reader keeps and what it drops. The last test sends
 * the same long list through the text reader and through add, and requires equal results, refusals
 * included.
 */
#include "jorv/library/LibraryFiles.h"
#include "jorv/library/UserVocab.h"

#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

using namespace jorv::library;

namespace {

// Each add is expected to return an empty string, which is how it reports success. The four
// entries cover an instrument with and without aliases, and a concept with few and with all fields
// set.
UserVocab sampleVocab()
{
    UserVocab v;
    EXPECT_EQ(v.add(UserInstrument {"mellotron", 12, {"mtron", "tron"}}), "");
    EXPECT_EQ(v.add(UserInstrument {"kazoo", 14, {}}), "");
    Concept sunday;
    sunday.name = "sunday";
    sunday.genre = "soul";
    sunday.style = {"mellow"};
    // Only the upper bound is set, so the writer must print the open range as bpm=-90.
    sunday.bpmHi = 90;
    EXPECT_EQ(v.add(sunday), "");
    Concept peak;
    peak.name = "peaktime";
    peak.band = 1;
    peak.genre = "techno";
    peak.genre2 = "house";
    peak.style = {"driving", "hard"};
    peak.bpmLo = 128;
    peak.bpmHi = 134;
    peak.aliases = {"peak"};
    EXPECT_EQ(v.add(peak), "");
    return v;
}

} // namespace

TEST(UserVocabText, WritesTheLayoutAndReadsItBack)
{
    const UserVocab v = sampleVocab();
    const std::string text = v.toText();
    // Instruments come before concepts, each in the order they were added, and fields without a
    // value leave no empty key behind. The parent is stored as an index but written as a word, so
    // 12 becomes keys/piano and 14 becomes leads.
    EXPECT_EQ(text,
        "# Jorv Studio \xE2\x80\x94 your own words. One per line; the app rewrites this file.\n"
        "# instrument <name> parent=<one of the eighteen> aliases=a,b\n"
        "# concept <name> band=genre|style genre=<word> genre2=<word> style=a,b bpm=<lo>-<hi> aliases=a,b\n"
        "instrument mellotron parent=keys/piano aliases=mtron,tron\n"
        "instrument kazoo parent=leads\n"
        "concept sunday band=genre genre=soul style=mellow bpm=-90\n"
        "concept peaktime band=style genre=techno genre2=house style=driving,hard bpm=128-134 aliases=peak\n");
    EXPECT_EQ(UserVocab::fromText(text), v);
    // The leading newline in the search text keeps the commented "# instrument" header line from
    // matching.
    EXPECT_EQ(UserVocab {}.toText().find("\ninstrument "), std::string::npos);
}

TEST(UserVocabText, ReadsLineByLineAndDropsWhatItCannotUse)
{
    // Each case gives the expected entry counts and may add a closer check; an empty function
    // means the counts say enough. The text is a std::string because one case starts with a zero
    // byte and must be built with its length.
    const struct {
        std::string text;
        std::size_t instruments, concepts;
        std::function<void(const UserVocab&)> check;
    } cases[] = {
        {"concept slow bpm=90\n", 0, 1,
            [](const UserVocab& v) {
                // A lone number is the lower bound, not an exact tempo, so the upper bound stays
                // absent.
                EXPECT_EQ(v.concepts[0].bpmLo, 90);
                EXPECT_FALSE(v.concepts[0].bpmHi);
            }},
        {"concept slow bpm=-90\n", 0, 1,
            [](const UserVocab& v) {
                EXPECT_FALSE(v.concepts[0].bpmLo);
                EXPECT_EQ(v.concepts[0].bpmHi, 90);
            }},
        {"concept slow bpm=abc-100\n", 0, 1,
            [](const UserVocab& v) {
                // An unreadable half of the range is dropped by itself; the concept and the other
                // bound remain.
                EXPECT_FALSE(v.concepts[0].bpmLo);
                EXPECT_EQ(v.concepts[0].bpmHi, 100);
            }},
        {"concept huge bpm=99999999999999999999-\n", 0, 1,
            [](const UserVocab& v) { EXPECT_GT(*v.concepts[0].bpmLo, 0); }},
        {"instrument mellotron parent=Keys/Piano\n", 0, 0, {}},
        {"instrument mellotron parent=keys/piano\n", 1, 0,
            [](const UserVocab& v) { EXPECT_EQ(v.instruments[0].parent, 12); }},
        {"instrument a parent=kick\ninstrument A parent=toms\n", 1, 0, {}},
        {"instrument house parent=kick\n", 0, 0, {}},
        {"concept mood band=style\n", 0, 0, {}},
        {"concept x genre=\n", 0, 0, {}},
        {"instrument m parent=kick aliases=a,,b,\n", 1, 0,
            [](const UserVocab& v) {
                // The doubled and the trailing comma leave empty pieces, which must not become
                // aliases.
                EXPECT_EQ(v.instruments[0].aliases, (std::vector<std::string> {"a", "b"}));
            }},
        {"instrument  m   parent=kick  \r\n\r\n\ninstrument n parent=kick\r\n", 2, 0, {}},
        {"# instrument hidden parent=kick\n #instrument shown parent=kick\nfoo bar\nconcept\n"
         "Instrument up parent=kick\n",
            0, 0, {}},
        {"concept z genre=soul genre=house genre2=soul\n", 0, 1,
            [](const UserVocab& v) {
                // The first genre= on a line wins, so house is ignored. The second genre then
                // equals the first and is dropped, leaving soul alone.
                EXPECT_EQ(v.concepts[0].genre, "soul");
                EXPECT_FALSE(v.concepts[0].genre2);
            }},
        {"concept w style=dark band=genre parent=kick junk\n", 0, 1,
            [](const UserVocab& v) {
                // Keys may come in any order, and neither a key meant for instruments nor a bare
                // word spoils the line.
                EXPECT_EQ(v.concepts[0].band, 0);
                EXPECT_EQ(v.concepts[0].style, std::vector<std::string> {"dark"});
            }},
        {std::string("\0\xff\xfe junk\ninstrument ok parent=fx", 32), 1, 0, {}},
    };
    for (const auto& c : cases) {
        const UserVocab v = UserVocab::fromText(c.text);
        EXPECT_EQ(v.instruments.size(), c.instruments) << c.text;
        EXPECT_EQ(v.concepts.size(), c.concepts) << c.text;
        // The checks index element 0, so they run only when the counts match; a failed count is
        // then reported without reading past the end of a vector.
        if (c.check && v.instruments.size() == c.instruments && v.concepts.size() == c.concepts)
            c.check(v);
    }
}

// Saves a vocabulary, reads it back, then saves an empty one over it and expects the file to go
// away instead of holding just the header.
TEST(UserVocabText, FileIsDeletedWhenTheVocabularyIsEmpty)
{
    jorv::test::TempDir dir;
    const auto file = dir / "Jorv Studio/vocabulary.txt";
    std::string error;
    ASSERT_TRUE(saveUserVocab(sampleVocab(), file, error)) << error;
    const auto raw = readTextFile(file);
    ASSERT_TRUE(raw.has_value());
    // The file on disk uses CRLF line ends although toText writes plain newlines, so the raw text
    // is searched for the converted form.
    EXPECT_NE(raw->find("this file.\r\n# instrument"), std::string::npos);
    // Equality here also shows that the reader takes the carriage returns off again.
    EXPECT_EQ(loadUserVocab(file), sampleVocab());

    ASSERT_TRUE(saveUserVocab(UserVocab {}, file, error));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(loadUserVocab(file).empty());
    EXPECT_TRUE(saveUserVocab(UserVocab {}, file, error)) << "already absent";
}

// The reader keeps an index of the words already taken instead of scanning every earlier
// entry: it must still refuse and drop exactly what adding the entries one by one does.
TEST(UserVocabText, LongFileReadsAsAddingEachEntryInTurn)
{
    UserVocab expected;
    std::string text;
    const int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i) {
        // The plain name is replaced for some entries: number 3 is called w0, an earlier name, and
        // number 5 is called a4, an alias listed by number 4.
        const std::string n = "w" + std::to_string(i);
        // Names that repeat an earlier name or alias, aliases that repeat their own name, each
        // other or an earlier entry's words, and aliases the built-in tables own.
        const std::string name = i % 7 == 3 ? "w" + std::to_string(i - 3)
            : i % 11 == 5                   ? "a" + std::to_string(i - 1)
                                            : n;
        // Entry 15, for example, lists a15, A15, w15, a7, kick and w16: a case variant, its own
        // name, an earlier alias, a built-in word and the plain name of the entry that follows.
        const std::vector<std::string> aliases {"a" + std::to_string(i), "A" + std::to_string(i), name,
            "a" + std::to_string(i / 2), i % 5 == 0 ? "kick" : "b" + std::to_string(i), "w" + std::to_string(i + 1)};
        std::string joined;
        for (const auto& a : aliases)
            joined += (joined.empty() ? "" : ",") + a;
        if (i % 2 == 0) {
            // Both sides must describe the same entry: the word bass goes with index 11, and the
            // unknown word nope goes with -1.
            text += "instrument " + name + " parent=" + (i % 13 == 0 ? "nope" : "bass") + " aliases=" + joined + "\n";
            expected.add(UserInstrument {name, i % 13 == 0 ? -1 : 11, aliases});
        } else {
            // The lone tempo in the text matches an entry with just bpmLo set; entry 61 gets 81 on
            // both sides.
            text += "concept " + name + " band=style bpm=" + std::to_string(80 + i % 60) + " aliases=" + joined + "\n";
            Concept c;
            c.name = name;
            c.band = 1;
            c.bpmLo = 80 + i % 60;
            c.aliases = aliases;
            // The result is ignored on purpose, since many of these entries are meant to be
            // refused.
            expected.add(c);
        }
    }
    const UserVocab read = UserVocab::fromText(text);
    // The two bounds show that plenty of entries got in and that some did not. Without them, the
    // comparison below could pass on two empty vocabularies.
    ASSERT_GT(read.instruments.size() + read.concepts.size(), 1000u);
    ASSERT_LT(read.instruments.size() + read.concepts.size(), static_cast<std::size_t>(kEntries));
    EXPECT_EQ(read, expected);
    // What was read holds accepted entries only, so writing it out and reading it again must lose
    // nothing.
    EXPECT_EQ(UserVocab::fromText(read.toText()), read);
}
