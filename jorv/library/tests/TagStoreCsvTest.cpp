/*
 * Checks that a TagStore written as CSV text reads back the same, and that text which is old,
 * hand-made or damaged still gives the rows that can be read. Rows from fullRow go through storeOf
 * into a store, toCsv writes it and fromCsv reads it; line and columns make single lines by hand
 * for the reader. Later tests go through saveTagStore and loadTagStore, where lines end in CR LF
 * and errors come back as text, and the last ones cover reading numbers, also while the process
 * uses a comma-decimal locale.
 */
#include "jorv/library/LibraryFiles.h"
#include "jorv/library/TextLines.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <string>

using namespace jorv::library;

namespace {

// Column positions count from 0 and are used as bare numbers in columns(): kind 1, instrument 8,
// path 12, sources 18, play_as 25. Moving a column here means changing those numbers too. root and
// scale share key_conf, and genre2 has no confidence column of its own.
constexpr const char* kHeaderLine = "name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,"
                                    "genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,"
                                    "user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as\n";

// A row with every field set, confidences already at two decimals so they survive exactly.
SampleTags fullRow(const std::string& path)
{
    SampleTags r;
    r.path = path;
    // Fields that share a confidence column are given the same confidence: root and scale 0.95,
    // genre and genre2 0.9, instrument and user_instrument 0.85. With different ones the row read
    // back would not equal this one.
    r.kind.set(Kind::Loop, 0.95f, Source::Folder);
    r.bpm.set(124, 0.6f, Source::Filename);
    r.root.set("F#", 0.95f, Source::Filename);
    r.scale.set("minor", 0.95f, Source::Audio);
    r.voicing.set(Voicing::Poly, 1.0f, Source::User);
    r.instrument.set(13, 0.85f, Source::Ai);
    r.user_instrument.set("mellotron", 0.85f, Source::Folder);
    r.genre.set("house", 0.9f, Source::Folder);
    r.genre2.set("disco", 0.9f, Source::Ai);
    r.style.set("warm dark", 0.8f, Source::Ai);
    r.notes.set("stab, \"big\" one\nsecond line", 1.0f, Source::User);
    r.bright.set(0.1234f, 0.5f, Source::Audio);
    r.distorted.set(0.5f, 1.0f, Source::Audio);
    r.seconds.set(7.5f, 1.0f, Source::Audio);
    r.play_as.set(PlayAs::Sample, 1.0f, Source::User);
    r.asked = 2;
    r.heard = 1;
    return r;
}

TagStore storeOf(std::vector<SampleTags> rows)
{
    TagStore s;
    s.merge(rows);
    return s;
}

// Joins the fields as they are, without quoting; a field that holds a comma has to bring its own
// quotes.
std::string line(const std::vector<std::string>& fields)
{
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? "," : "") + fields[i];
    return out + "\n";
}

// A 26-column line with the given columns set, the rest empty.
std::string columns(std::initializer_list<std::pair<int, std::string>> set)
{
    // Positions must be 0 to 25, since the subscript below is not checked. Field 0 stays empty
    // unless set, so such a line is not taken for the header.
    std::vector<std::string> f(26);
    for (const auto& [i, v] : set)
        f[static_cast<std::size_t>(i)] = v;
    return line(f);
}

} // namespace

TEST(TagStoreCsv, RoundTripKeepsEveryField)
{
    const SampleTags full = fullRow("/Packs/A, B \"quoted\"/Chord\nStab.wav");
    SampleTags sparse;
    sparse.path = "/Packs/plain.wav";
    sparse.genre = {};
    // No value but a source: this is what tells a genre the user cleared from one never set, and
    // it must outlive a save.
    sparse.genre.source = Source::User; // cleared by the user
    sparse.genre.confidence = 1.0f;
    const TagStore store = storeOf({full, sparse});

    const std::string text = store.toCsv();
    EXPECT_EQ(text.rfind(kHeaderLine, 0), 0u);
    const TagStore back = TagStore::fromCsv(text);
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.rows[0], full);
    EXPECT_FALSE(back.rows[1].genre.known());
    EXPECT_EQ(back.rows[1].genre.source, Source::User);
    EXPECT_FLOAT_EQ(back.rows[1].genre.confidence, 1.0f);
    EXPECT_EQ(back.find(full.path), &back.rows[0]);
    EXPECT_EQ(back.toCsv(), text) << "a second save writes the same text";
}

TEST(TagStoreCsv, WrittenColumnsFollowTheLayout)
{
    SampleTags r = fullRow("/a/b.wav");
    r.style.set("dark", 0.004f, Source::Filename);
    const std::string text = storeOf({r}).toCsv();
    // Instrument 13 is written by name as chords, bright and distorted take four decimals and
    // seconds two. The sources column names no source for bright, distorted, seconds and play_as.
    // asked and heard have no column of their own and travel there too.
    EXPECT_EQ(text.substr(std::string(kHeaderLine).size()),
        "b.wav,Loop,0.95,F#,minor,0.95,124,0.60,chords,0.85,house,0.90,/a/b.wav,Poly,dark,0.00,disco,"
        "\"stab, \"\"big\"\" one\nsecond line\",kind:folder bpm:filename root:filename scale:audio instrument:ai "
        "genre:folder genre2:ai style:filename notes:user voicing:user user_instrument:folder asked:2 heard:1,"
        "mellotron,0.1234,0.50,0.5000,1.00,7.50,sample\n");
    const TagStore back = TagStore::fromCsv(text);
    EXPECT_FALSE(back.rows[0].style.known()) << "a confidence written as 0.00 reads back unknown";

    EXPECT_EQ(TagStore {}.toCsv(), kHeaderLine);
    EXPECT_TRUE(TagStore::fromCsv(kHeaderLine).rows.empty());
}

TEST(TagStoreCsv, ReadsOldAndHandMadeLines)
{
    // Without a header the first line is a row; a line of 13 fields still names its path.
    const std::string noHeader = "k.wav,loop,0.9,A,minor,0.95,120,0.5,kick,0.95,house,0.9,/x/k.wav\n";
    const TagStore a = TagStore::fromCsv(noHeader);
    ASSERT_EQ(a.rows.size(), 1u);
    const SampleTags& k = a.rows[0];
    // There is no sources column here, so the source is worked out from the confidence: 0.9 is
    // taken for the file name, 0.5 for Ai.
    EXPECT_EQ(k.kind.value, Kind::Loop);
    EXPECT_EQ(k.kind.source, Source::Filename);
    EXPECT_EQ(k.bpm.value, 120);
    EXPECT_EQ(k.bpm.source, Source::Ai); // below 0.8
    EXPECT_EQ(k.root.value, "A");
    EXPECT_FLOAT_EQ(k.scale.confidence, 0.95f);
    EXPECT_EQ(k.instrument.value, 0);
    EXPECT_FALSE(k.bright.known());
    EXPECT_EQ(k.asked, 0);

    EXPECT_TRUE(TagStore::fromCsv("name,whatever,else\n").rows.empty());
    EXPECT_EQ(TagStore::fromCsv(std::string("\xEF\xBB\xBF") + kHeaderLine + noHeader).rows.size(), 1u)
        << "a byte-order mark does not turn the header into a row";
    EXPECT_TRUE(TagStore::fromCsv("a,b,c,d,e,f,g,h,i,j,k,l\n").rows.empty()) << "12 fields: no path";
    EXPECT_EQ(TagStore::fromCsv("\nname,a,b,c,d,e,f,g,h,i,j,k,/p.wav\n").rows.size(), 1u)
        << "an empty first line uses up the header test";

    // Words for the instrument must match in case: sub and ride read as 11 and 7, Kick does not
    // read. A user instrument without an instrument is dropped. bpm takes the leading digits, so
    // 120.5bpm gives 120, while x120, a negative number and one too large for an int stay unknown.
    const struct {
        std::string line;
        std::function<void(const SampleTags&)> check;
    } cases[] = {
        {columns({{1, "ONE-SHOT"}, {2, "0.5"}, {12, "/p"}}),
            [](const SampleTags& r) {
                EXPECT_EQ(r.kind.value, Kind::OneShot);
                EXPECT_FLOAT_EQ(r.kind.confidence, 0.5f);
                EXPECT_EQ(r.kind.source, Source::Ai);
            }},
        {columns({{1, "Loop"}, {2, "0.00"}, {12, "/p"}}), [](const SampleTags& r) { EXPECT_FALSE(r.kind.known()); }},
        {columns({{8, "sub"}, {9, "0.9"}, {12, "/p"}}),
            [](const SampleTags& r) {
                EXPECT_EQ(r.instrument.value, 11);
                EXPECT_EQ(r.instrument.source, Source::Filename);
            }},
        {columns({{8, "ride"}, {9, "0.9"}, {12, "/p"}}), [](const SampleTags& r) { EXPECT_EQ(r.instrument.value, 7); }},
        {columns({{8, "Kick"}, {9, "0.9"}, {12, "/p"}}),
            [](const SampleTags& r) { EXPECT_FALSE(r.instrument.known()); }},
        {columns({{10, "Deep House"}, {11, "0.9"}, {16, "house"}, {12, "/p"}}),
            [](const SampleTags& r) {
                EXPECT_EQ(r.genre.value, "house");
                EXPECT_FALSE(r.genre2.known());
            }},
        {columns({{19, "mellotron"}, {9, "0.9"}, {12, "/p"}}),
            [](const SampleTags& r) { EXPECT_FALSE(r.user_instrument.known()); }},
        {columns({{20, "0.7"}, {24, "0"}, {12, "/p"}}),
            [](const SampleTags& r) {
                // A bright value without a confidence counts fully and as heard in the audio; a
                // length of 0 seconds counts as unknown.
                EXPECT_EQ(r.bright.value, 0.7f);
                EXPECT_FLOAT_EQ(r.bright.confidence, 1.0f);
                EXPECT_EQ(r.bright.source, Source::Audio);
                EXPECT_FALSE(r.seconds.known());
            }},
        {columns({{25, "Track"}, {12, "/p"}}), [](const SampleTags& r) { EXPECT_FALSE(r.play_as.known()); }},
        {columns({{25, "track"}, {12, "/p"}}),
            [](const SampleTags& r) {
                EXPECT_EQ(r.play_as.value, PlayAs::Track);
                EXPECT_EQ(r.play_as.source, Source::User);
            }},
        {columns({{18, "genre:user asked:ai heard:-3 nocolon bogus:user kind:User"}, {12, "/p"}}),
            [](const SampleTags& r) {
                // genre:user with an empty genre column means cleared by the user. asked:ai has no
                // number and counts as 1, heard:-3 becomes 0, and the entries without a colon,
                // with an unknown field or with a capital in User are passed over.
                EXPECT_FALSE(r.genre.known());
                EXPECT_EQ(r.genre.source, Source::User);
                EXPECT_FLOAT_EQ(r.genre.confidence, 1.0f);
                EXPECT_EQ(r.asked, 1);
                EXPECT_EQ(r.heard, 0);
                EXPECT_EQ(r.kind.source, Source::Default);
            }},
        {columns({{14, "\"Dark,warm  dusty\""}, {15, "0.85"}, {13, "MONO"}, {12, "/p"}}),
            [](const SampleTags& r) {
                // The quotes keep the comma inside the field; comma and double space then become
                // single spaces and dusty becomes lo-fi. Voicing has no confidence column and gets
                // 0.8.
                EXPECT_EQ(r.style.value, "dark warm lo-fi");
                EXPECT_EQ(r.voicing.value, Voicing::Mono);
                EXPECT_FLOAT_EQ(r.voicing.confidence, 0.8f);
            }},
        {columns({{6, "x120"}, {7, "0.9"}, {12, "/p"}}), [](const SampleTags& r) { EXPECT_FALSE(r.bpm.known()); }},
        {columns({{6, "120.5bpm"}, {7, "0.9"}, {12, "/p"}}), [](const SampleTags& r) { EXPECT_EQ(r.bpm.value, 120); }},
        {columns({{6, "-120"}, {7, "0.9"}, {12, "/p"}}), [](const SampleTags& r) { EXPECT_FALSE(r.bpm.known()); }},
        {columns({{6, "99999999999999"}, {7, "0.9"}, {12, "/p"}}),
            [](const SampleTags& r) { EXPECT_FALSE(r.bpm.known()); }},
        {"a.wav,loop,\"0.9\",,,,,,,,,,\"/q,\"\"r\"\".wav\"\n",
            [](const SampleTags& r) {
                EXPECT_EQ(r.path, "/q,\"r\".wav");
                EXPECT_EQ(r.kind.value, Kind::Loop);
            }},
        {"a.wav,,,,,,,,,,,,/q\"a,b\"c.wav\n",
            [](const SampleTags& r) { EXPECT_EQ(r.path, "/qa,bc.wav") << "quotes may open and close inside a field"; }},
        {columns({{2, "nan"}, {1, "loop"}, {20, "inf"}, {9, "5"}, {8, "kick"}, {12, "/p"}}),
            [](const SampleTags& r) {
                // nan and inf read as 0: as a confidence that makes kind unknown, as a bright
                // value it is a plain 0. A confidence of 5 is cut to 1.
                EXPECT_FALSE(r.kind.known());
                EXPECT_EQ(r.bright.value, 0.0f);
                EXPECT_FLOAT_EQ(r.instrument.confidence, 1.0f);
            }},
    };
    for (const auto& c : cases) {
        const TagStore s = TagStore::fromCsv(c.line);
        ASSERT_EQ(s.rows.size(), 1u) << c.line;
        SCOPED_TRACE(c.line);
        c.check(s.rows[0]);
    }
}

TEST(TagStoreCsv, DuplicatePathsFoldIntoTheFirstLine)
{
    const std::string text = std::string(kHeaderLine)
        + columns({{10, "techno"}, {11, "1.00"}, {18, "genre:user"}, {12, "/d.wav"}}) + columns({{12, "/e.wav"}})
        + columns({{10, "house"}, {11, "0.95"}, {8, "kick"}, {9, "0.95"}, {12, "/d.wav"}});
    // The later line for /d.wav cannot replace techno, which the user set at 1.00, with house at
    // 0.95, but its kick fills the empty instrument. The joined row keeps the place of the first.
    const TagStore s = TagStore::fromCsv(text);
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[0].path, "/d.wav");
    EXPECT_EQ(s.rows[0].genre.value, "techno");
    EXPECT_EQ(s.rows[0].instrument.value, 0);
    EXPECT_EQ(s.find("/e.wav"), &s.rows[1]);
}

TEST(TagStoreCsv, DamagedTextLosesOnlyTheDamagedLines)
{
    SampleTags good1 = fullRow("/ok/one.wav");
    SampleTags good2 = fullRow("/ok/two.wav");
    good2.notes.set("multi\nline, \"note\"", 1.0f, Source::User);
    const std::string goodText = storeOf({good1, good2}).toCsv();
    // Used to cut off the header, leaving bare records that can be set between damaged lines.
    const std::size_t headerSize = std::string(kHeaderLine).size();
    const std::string record1 = storeOf({good1}).toCsv().substr(headerSize);
    const std::string record2 = storeOf({good2}).toCsv().substr(headerSize);

    // The quote left open in the broken line would take in the start of record1 if it were
    // followed to the next quote, and the stray quote after x does the same to the first copy of
    // record2; the copy after it is whole. In the huge line the last field is number 13, so field
    // 12, the path, is empty.
    const std::string hostile = std::string(kHeaderLine) + "broken,\"never closed,x,y\n" + record1
        + std::string(100000, 'z') + "," + std::string(12, ',') + "/huge\n" // a huge field
        + "only,a,few\n" // wrong column count, no path
        + columns({{12, "/bad\xff\xfe utf8.wav"}, {10, "\xc3"}, {11, "0.9"}}) // invalid UTF-8 kept as bytes
        + std::string(60, ',') + "/wide.wav\n" // too many columns
        + "x,\"" + record2 // a stray quote before a good record
        + record2;
    const TagStore s = TagStore::fromCsv(hostile);
    ASSERT_NE(s.find("/ok/one.wav"), nullptr);
    ASSERT_NE(s.find("/ok/two.wav"), nullptr);
    EXPECT_EQ(*s.find("/ok/one.wav"), good1);
    EXPECT_EQ(*s.find("/ok/two.wav"), good2);
    EXPECT_NE(s.find("/bad\xff\xfe utf8.wav"), nullptr);
    EXPECT_FALSE(s.find("/bad\xff\xfe utf8.wav")->genre.known());

    // CR LF line ends (as stored on disk) read the same as LF.
    std::string crlf;
    // This also changes the line breaks inside quoted notes, and good2 still has to come back
    // equal, with plain LF in its note.
    for (char c : goodText) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const TagStore fromDisk = TagStore::fromCsv(crlf);
    ASSERT_EQ(fromDisk.rows.size(), 2u);
    EXPECT_EQ(fromDisk.rows[1], good2);

    // Unclosed quote at the very end: the line is read as it stands.
    const TagStore tail = TagStore::fromCsv(columns({{12, "/t.wav"}}) + "x,\"open");
    EXPECT_EQ(tail.rows.size(), 1u);
}

TEST(TagStoreCsv, ASecondGenreStandingAloneSurvivesSaving)
{
    // A second genre without a first (a tagger's answer, a first genre the user cleared) shares
    // the first's confidence column: it reads back with its value and confidence.
    SampleTags second = fullRow("/a/second.wav");
    second.genre = {};
    // 0.75 differs from the 0.9 that fullRow gives, so the check below shows that the shared
    // column carries the confidence of the second genre when the first has no value.
    second.genre2.set("disco", 0.75f, Source::Ai);
    SampleTags cleared = fullRow("/a/cleared.wav");
    cleared.genre = {};
    cleared.genre.source = Source::User;
    const TagStore back = TagStore::fromCsv(storeOf({second, cleared}).toCsv());
    ASSERT_EQ(back.rows.size(), 2u);
    for (const SampleTags& row : back.rows) {
        EXPECT_FALSE(row.genre.known()) << row.path;
        EXPECT_EQ(row.genre2.value, "disco") << row.path;
    }
    EXPECT_FLOAT_EQ(back.rows[0].genre2.confidence, 0.75f);
    EXPECT_EQ(back.rows[1].genre.source, Source::User) << "the cleared genre stays the user's";
}

TEST(TagStoreCsv, FieldsOfManyLinesReadBack)
{
    // A note of many lines (as a tagger's reply may give) and a path with line breaks, whose
    // file name the record holds twice: every row the writer writes reads back, on disk too.
    SampleTags longNote = fullRow("/ok/long.wav");
    // The comma and line break in each piece make one quoted field of 400 line breaks. The path
    // adds 150, twice over. A limit on how far the reader follows an open quote, to recover from
    // damaged lines, must allow for this.
    std::string note;
    for (int i = 0; i < 400; ++i)
        note += "line " + std::to_string(i) + ",\n";
    longNote.notes.set(note, 0.8f, Source::Ai);
    std::string name = "/odd/";
    for (int i = 0; i < 150; ++i)
        name += "a\n";
    const TagStore store
        = storeOf({fullRow("/ok/first.wav"), longNote, fullRow(name + ".wav"), fullRow("/ok/last.wav")});
    std::string crlf;
    for (const char c : store.toCsv())
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {store.toCsv(), crlf}) {
        const TagStore back = TagStore::fromCsv(text);
        ASSERT_EQ(back.rows.size(), 4u);
        EXPECT_EQ(back.rows, store.rows);
    }
}

TEST(TagStoreCsv, SavedThroughAWritingSiblingWithCrLf)
{
    jorv::test::TempDir dir;
    const auto file = dir / "Jorv Studio/tags.csv";
    const TagStore store = storeOf({fullRow("/a.wav"), fullRow("/b, c.wav")});
    std::string error;
    ASSERT_TRUE(saveTagStore(store, file, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Jorv Studio/tags.csv.writing"));
    const auto raw = readTextFile(file);
    ASSERT_TRUE(raw.has_value());
    // kHeaderLine ends in a single LF, so its size less 1 is where the CR of the first line end
    // must stand.
    EXPECT_EQ(raw->find("\r\n"), std::string(kHeaderLine).size() - 1);
    EXPECT_EQ(raw->find("\n\n"), std::string::npos);
    const TagStore back = loadTagStore(file);
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.rows[0], store.rows[0]);
    EXPECT_EQ(back.rows[1], store.rows[1]);

    EXPECT_TRUE(loadTagStore(dir / "missing.csv").rows.empty());
    EXPECT_TRUE(loadTagStore(dir.path()).rows.empty()) << "a folder reads as no file";

    // A failed write leaves the previous file in place.
    std::filesystem::create_directories(dir / "Jorv Studio/tags.csv.writing");
    // A folder now stands where the sibling would be written, so the save cannot open it as a
    // file. The store passed is empty; the two rows read afterwards come from the earlier save.
    EXPECT_FALSE(saveTagStore(storeOf({}), file, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(loadTagStore(file).rows.size(), 2u);
}

TEST(TagStoreCsv, UnreadableFileIsReportedNotMistakenForAnEmptyLibrary)
{
    jorv::test::TempDir dir;
    const auto file = dir / "tags.csv";
    std::string error = "stale";
    EXPECT_TRUE(loadTagStore(file, &error).rows.empty());
    EXPECT_TRUE(error.empty()) << "a missing file is simply an empty library";

    // A file that is there and that no one can read, root included.
    const jorv::test::UnreadableFile unreadable(file);
    ASSERT_TRUE(unreadable.ok());
    // The rows are empty just as for a missing file, so a caller must look at the error before it
    // treats the library as empty or saves over it.
    EXPECT_TRUE(loadTagStore(file, &error).rows.empty());
    EXPECT_EQ(error, "could not read: " + file.string());
}

TEST(TagStoreCsv, DecimalFieldsReadTheLeadingNumberAsTheCLocaleDoes)
{
    // Reading stops at the first character that does not fit: 1e without digits gives 1, and 1,5
    // gives 1. Leading blanks and one sign are accepted. 1e99 is beyond a float and gives 0 rather
    // than infinity, and the words inf and nan, which strtof would accept, give 0 too.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0.85", 0.85f}, {" \t0.5", 0.5f}, {"+0.25", 0.25f}, {"-1.5x", -1.5f}, {".5", 0.5f}, {"5.", 5.0f},
        {"1e3", 1000.0f}, {"1e", 1.0f}, {"7.50 s", 7.5f}, {"1,5", 1.0f}, // a comma ends the number
        {"", 0.0f}, {"abc", 0.0f}, {"+-1", 0.0f}, {"-", 0.0f}, {"- 1", 0.0f}, {"inf", 0.0f}, {"nan", 0.0f},
        {"1e99", 0.0f}, // beyond the float range
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(detail::decimalPrefix(c.text), c.value) << '"' << c.text << '"';
}

// The locale a process runs in can change at any moment (the X11 key handling switches it);
// a library file must read the same whatever it is.
TEST(TagStoreCsv, NumberFieldsReadTheSameInACommaDecimalLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    // The names differ between systems. setlocale returns null and changes nothing for one that is
    // not installed, so the skip below has nothing to restore.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if ((comma = std::setlocale(LC_ALL, name)) != nullptr)
            break;
    if (comma == nullptr)
        GTEST_SKIP() << "no comma-decimal locale on this machine (scripts/setup.sh makes de_DE.UTF-8)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    const TagStore s = TagStore::fromCsv(
        columns({{1, "loop"}, {2, "0.85"}, {20, "0.1234"}, {21, "0.5"}, {24, "7.50"}, {12, "/p.wav"}}));
    const float decimal = detail::decimalPrefix("2.75");
    // Put back before the results are checked, so a failure below does not leave the comma locale
    // to the tests that run after.
    std::setlocale(LC_ALL, saved.c_str());

    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_FLOAT_EQ(s.rows[0].kind.confidence, 0.85f);
    EXPECT_FLOAT_EQ(*s.rows[0].bright.value, 0.1234f);
    EXPECT_FLOAT_EQ(s.rows[0].bright.confidence, 0.5f);
    EXPECT_FLOAT_EQ(*s.rows[0].seconds.value, 7.5f);
    EXPECT_FLOAT_EQ(decimal, 2.75f);
}
