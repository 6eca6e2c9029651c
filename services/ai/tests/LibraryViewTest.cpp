// The SAMPLES page's decisions without a window: cell texts with their colours (dashes for
// empty cells, amber for what the user set, "?" for heard keys), sorting by every column with
// empty values last both ways and the voicing sort in file-name order, the chip bands'
// choice and order and the toggles behind them, the folder chips (exact path identity), how
// many chips fit a row, every edit the menus and the BPM field make to a row and what they
// refuse, storing an edit over a row a tagging run changed meanwhile without losing the run's
// fields, and the prefill and status texts of the user's own words.
#include "services/ai/LibraryView.h"

#include "jorv/library/GenreStyle.h"
#include "jorv/library/SortRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A named namespace: unity builds put other tests' declarations beside these.
namespace libraryviewtest {

namespace lv = jorv::ui::libview;
using jorv::library::Concept;
using jorv::library::Filter;
using jorv::library::Kind;
using jorv::library::SampleTags;
using jorv::library::Source;
using jorv::library::TagStore;
using jorv::library::UserInstrument;
using jorv::library::UserVocab;
using jorv::library::Voicing;

// Builds a row that carries only its path. The tests set fields on it one at a time, so whatever a
// test leaves alone is still unset.
SampleTags row(const std::string& path)
{
    SampleTags r;
    r.path = path;
    return r;
}

// Reduces rows to their file names in the order they stand, so that a sort can be checked against
// a plain list of words.
std::vector<std::string> names(const std::vector<SampleTags>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(jorv::library::fileName(r.path));
    return out;
}

TEST(LibraryViewCells, TextsAndColours)
{
    // The fields come from different sources on purpose: the source decides the ink and the
    // question mark. The user's BPM turns amber, while the root heard in the audio puts "?" after
    // the key.
    SampleTags r = row("/lib/drums/kick.wav");
    r.instrument.set(0, 0.8f, Source::Filename);
    r.kind.set(Kind::OneShot, 0.9f, Source::Duration);
    r.bpm.set(128, 1.0f, Source::User);
    r.root.set("F#", 0.5f, Source::Audio);
    r.scale.set("minor", 1.0f, Source::User);
    r.genre2.set("disco", 0.5f, Source::Ai);
    r.voicing.set(Voicing::Poly, 0.5f, Source::Ai);

    struct Case {
        int column;
        std::string text;
        lv::Ink ink;
    } cases[] = {
        {1, "drums/kick.wav", lv::Ink::dim},
        {2, "kick", lv::Ink::text},
        {3, "ONE-SHOT", lv::Ink::text},
        {4, "128", lv::Ink::amber},
        {5, "F#m?", lv::Ink::amber}, // heard root, but the user set the scale
        {6, "—", lv::Ink::dim2}, // a second genre alone shows nothing
        {7, "—", lv::Ink::dim2},
        {8, "POLY", lv::Ink::text},
    };
    for (const auto& c : cases) {
        const lv::Cell cell = lv::cellOf(r, c.column);
        EXPECT_EQ(cell.text, c.text) << c.column;
        EXPECT_EQ(cell.ink, c.ink) << c.column;
    }
    // The tooltip belongs to the heard root alone; the BPM cell, which the user set, has none.
    EXPECT_EQ(lv::cellTooltip(r, 5), "Heard from the audio, so it is a guess.");
    EXPECT_EQ(lv::cellTooltip(r, 4), "");
}

TEST(LibraryViewCells, KeysInstrumentsAndPaths)
{
    SampleTags r = row("kick.wav");
    r.root.set("Eb", 0.5f, Source::Filename);
    EXPECT_EQ(lv::cellOf(r, 5).text, "Eb");
    // A root without a scale is shown bare. Major adds a spaced " maj", whereas minor, in the test
    // above, joins on as "F#m".
    r.scale.set("major", 0.5f, Source::Filename);
    EXPECT_EQ(lv::cellOf(r, 5).text, "Eb maj");
    EXPECT_EQ(lv::cellTooltip(r, 5), "");
    // Index 18 still counts as a set instrument: the cell reads "unknown" instead of showing the
    // dash of an empty cell.
    r.instrument.set(18, 0.5f, Source::Ai);
    EXPECT_EQ(lv::cellOf(r, 2).text, "unknown");
    r.genre.set("house", 0.5f, Source::Ai);
    r.genre2.set("disco", 0.5f, Source::Ai);
    EXPECT_EQ(lv::cellOf(r, 6).text, "house+disco");

    // The parent folder is shown in "/x/a/kick.wav" but not in "a/kick.wav" or "/kick.wav", where
    // the file name stands alone.
    const std::pair<std::string, std::string> paths[] = {{"kick.wav", "kick.wav"}, {"/kick.wav", "kick.wav"},
        {"a/kick.wav", "kick.wav"}, {"/x/a/kick.wav", "a/kick.wav"}};
    for (const auto& [path, shown] : paths)
        EXPECT_EQ(lv::shortPath(path), shown) << path;
}

TEST(LibraryViewSort, EmptyValuesStayLastInBothDirections)
{
    // The rows start out of name order, so that column 0, which sorts nothing, can be told apart
    // from a sort by name. Rows a and d have no BPM, and row a has no voicing either.
    std::vector<SampleTags> rows {row("/l/b.wav"), row("/l/a.wav"), row("/l/c.wav"), row("/l/d.wav")};
    rows[0].bpm.set(90, 1, Source::Ai);
    rows[2].bpm.set(120, 1, Source::Ai);
    rows[0].voicing.set(Voicing::Poly, 1, Source::Ai);
    rows[2].voicing.set(Voicing::Mono, 1, Source::Ai);
    rows[3].voicing.set(Voicing::Poly, 1, Source::Ai);

    // Reversing a sort turns round the values but not the ties or the empties. By voicing, c is
    // mono and b and d are poly: forwards gives c, b, d and backwards b, d, c, so b stays ahead of
    // d both times, and a, which has no voicing, ends both lists.
    struct Case {
        int column;
        bool forwards;
        std::vector<std::string> order;
    } cases[] = {
        {4, true, {"b.wav", "c.wav", "a.wav", "d.wav"}},
        {4, false, {"c.wav", "b.wav", "a.wav", "d.wav"}},
        {8, true, {"c.wav", "b.wav", "d.wav", "a.wav"}},
        {8, false, {"b.wav", "d.wav", "c.wav", "a.wav"}},
        {1, false, {"d.wav", "c.wav", "b.wav", "a.wav"}},
        {0, true, {"b.wav", "a.wav", "c.wav", "d.wav"}},
    };
    for (const auto& c : cases) {
        // sortView reorders the list it is given, so each case sorts a new copy. Without it, the
        // column 0 case would see the order left by the case before.
        auto sorted = rows;
        lv::sortView(sorted, c.column, c.forwards);
        EXPECT_EQ(names(sorted), c.order) << c.column << " " << c.forwards;
    }
}

TEST(LibraryViewSort, ColumnNames)
{
    // Names match in any letter case and with spaces around them, and "file" means the same column
    // as "name". The flag says whether the voicing column may be named: with it off, "voicing"
    // gives 0, the same answer as the unknown word "size", and column 0 leaves the order as it is.
    const std::tuple<std::string, bool, int> cases[] = {{" Voicing ", true, 8}, {"voicing", false, 0},
        {"NAME", true, 1}, {"file", false, 1}, {" bpm", false, 4}, {"style", true, 7}, {"size", true, 0}};
    for (const auto& [name, voicing, id] : cases)
        EXPECT_EQ(lv::columnNamed(name, voicing), id) << name;
    // The added slash keeps a prefix match inside the folder: "/a/Drums/" cannot match a path
    // under "/a/Drums2". An empty folder stays empty and does not become "/", so it goes on
    // matching every path.
    EXPECT_EQ(lv::folderPrefix(""), "");
    EXPECT_EQ(lv::folderPrefix("/a/Drums"), "/a/Drums/");
}

// A small library: three kicks (one funk), a bass and a user instrument "rimmy" under snare.
struct LibraryViewBands : ::testing::Test {
    TagStore store;
    UserVocab vocab;
    Filter filter;

    // An empty string from add means the word was accepted. The concept's own band number is 0,
    // yet its chip appears in chip band 1 with the genres, so the two numberings must not be
    // mixed. No row is soul, which is why its chip counts 0.
    void SetUp() override
    {
        std::vector<SampleTags> rows;
        for (int i = 0; i < 3; ++i) {
            rows.push_back(row("/l/kick" + std::to_string(i) + ".wav"));
            rows.back().instrument.set(0, 1, Source::Ai);
        }
        rows[0].genre.set("funk", 1, Source::Ai);
        rows.push_back(row("/l/bass.wav"));
        rows.back().instrument.set(11, 1, Source::Ai);
        rows.back().genre.set("house", 1, Source::Ai);
        store.merge(rows);
        ASSERT_EQ(vocab.add(UserInstrument {"rimmy", 2, {}}), "");
        Concept late;
        late.name = "latenight";
        late.band = 0;
        late.genre = "soul";
        ASSERT_EQ(vocab.add(late), "");
    }

    // Writes one band as text, with "*" after a selected chip and "!" after one of the user's own.
    // The tags are counted again on each call, so the result follows whatever pressTag has just
    // done to the filter.
    std::vector<std::string> labels(int band)
    {
        std::vector<std::string> out;
        for (const auto& e : lv::bandEntries(band, jorv::library::countTags(store, filter, vocab), filter, vocab))
            out.push_back(lv::chipLabel(e.word, e.count) + (e.on ? "*" : "") + (e.mine ? "!" : ""));
        return out;
    }
};

TEST_F(LibraryViewBands, ChoiceOrderAndSelection)
{
    // The user's own words lead even at a count of 0, then the larger counts. House and funk tie
    // at 1 and do not fall into alphabetical order.
    EXPECT_EQ(labels(0), (std::vector<std::string> {"RIMMY 0!", "KICK 3", "BASS 1"}));
    EXPECT_EQ(labels(1), (std::vector<std::string> {"LATENIGHT 0!", "HOUSE 1", "FUNK 1"}));
    EXPECT_EQ(labels(2), (std::vector<std::string> {}));

    // Selecting bass narrows the genre counts but not the instrument band's own.
    lv::pressTag(0, "bass", filter, vocab);
    // A selected chip moves ahead of the user's own words. Kick still counts 3 because a band's
    // counts ignore its own selection; funk leaves the genre band because the only bass row is
    // house.
    EXPECT_EQ(labels(0), (std::vector<std::string> {"BASS 1*", "RIMMY 0!", "KICK 3"}));
    EXPECT_EQ(labels(1), (std::vector<std::string> {"LATENIGHT 0!", "HOUSE 1"}));
    // A selected word that no row carries keeps its chip so that it can be unselected.
    lv::pressTag(1, "techno", filter, vocab);
    EXPECT_EQ(labels(1).front(), "TECHNO 0*");
    // Pressing a selected word again takes it out, so these two presses empty the filter and the
    // next steps start from nothing selected.
    lv::pressTag(1, "techno", filter, vocab);
    lv::pressTag(0, "bass", filter, vocab);
    EXPECT_TRUE(filter.instruments.empty());
    EXPECT_TRUE(filter.genres.empty());

    // The user's own go through their own lists; words that name nothing toggle nothing.
    lv::pressTag(0, "rimmy", filter, vocab);
    lv::pressTag(1, "latenight", filter, vocab);
    lv::pressTag(0, "tuba", filter, vocab);
    lv::pressTag(1, "minor", filter, vocab);
    lv::pressTag(2, "nonsense", filter, vocab);
    EXPECT_EQ(filter.userInstruments, std::vector<std::string> {"rimmy"});
    ASSERT_EQ(filter.concepts.size(), 1u);
    EXPECT_EQ(filter.concepts[0].name, "latenight");
    EXPECT_TRUE(filter.instruments.empty() && filter.genres.empty() && filter.styles.empty());

    // Rimmy is now both selected and the user's own, so it comes first. Its tooltip names the
    // parent, snare, from the index 2 it was added with.
    const auto entries = lv::bandEntries(0, jorv::library::countTags(store, filter, vocab), filter, vocab);
    EXPECT_EQ(entries.front().tooltip, "rimmy, a kind of snare  ·  right-click to remove");
}

TEST(LibraryViewChips, LabelsBandNamesAndFolders)
{
    EXPECT_EQ(lv::chipLabel("drum-and-bass", 3), "DRUM-AND-BASS 3");
    // Band names must match exactly, unlike column names: "Genre" gives -1, not band 1.
    EXPECT_EQ(lv::bandNamed("genre"), 1);
    EXPECT_EQ(lv::bandNamed("Genre"), -1);

    // The fourth argument says whether the folder can be reached now, and the last is the folder
    // currently chosen. An empty choice turns no chip on.
    const auto away = lv::folderChip("drums", "/x/drums", 120, false, "");
    EXPECT_EQ(away.label, "DRUMS 120 · AWAY");
    EXPECT_EQ(away.tooltip, "/x/drums  (not on this computer right now)");
    EXPECT_FALSE(away.on);
    // Folder identity is the exact path: another letter case is another folder.
    EXPECT_TRUE(lv::folderChip("drums", "/x/drums", 1, true, "/x/drums").on);
    EXPECT_FALSE(lv::folderChip("drums", "/x/drums", 1, true, "/x/Drums").on);
    EXPECT_FALSE(lv::folderChip("drums", "/x/drums", 1, true, "/x/drums2").on);
}

TEST(LibraryViewLayout, ChipWidthsAndHowManyFit)
{
    // A chip is its label plus 20 px, held between 56 and 260. A label of 35 would give 55 and is
    // raised to 56, 36 gives 56 exactly, 240 reaches 260, and 900 is cut back to it.
    const std::pair<int, int> widths[] = {{0, 56}, {35, 56}, {36, 56}, {100, 120}, {239, 259}, {240, 260}, {900, 260}};
    for (const auto& [label, chip] : widths)
        EXPECT_EQ(lv::chipWidth(label), chip) << label;

    // Chips stand 6 px apart, so two of 100 need 206 and three need 312. At 311 the third no
    // longer fits, and two are shown because 206 and the 70 px kept free make 276.
    struct Case {
        std::vector<int> chips;
        int space;
        int shown;
    } cases[] = {
        {{100, 100}, 206, 2}, // all fit: the last needs no room for the overflow button
        {{100, 100, 100}, 311, 2}, // one too many: 70 px stay free after the last shown chip
        {{100, 100, 100}, 312, 3},
        {{300, 50}, 200, 0}, // a first chip wider than the space hides the whole band
        {{}, 100, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lv::chipsThatFit(c.chips, c.space), c.shown) << c.space;
    EXPECT_EQ(lv::moreLabel(12), "+12 ▾");

    // Each pair is the left edge and the row. The third chip would run from 212 to 312, past 250,
    // so it starts row 1. The chip of 500 is wider than the space but still gets a row to itself
    // instead of being dropped.
    const auto flow = lv::flowChips({100, 100, 100, 500}, 250);
    const std::vector<std::pair<int, int>> expected {{0, 0}, {106, 0}, {0, 1}, {0, 2}};
    EXPECT_EQ(flow, expected);
}

TEST(LibraryViewEdits, MenusAndBpmField)
{
    // Each field starts with a value that did not come from the user, so the table can tell
    // picking the same value again from a real change.
    SampleTags base = row("/l/a.wav");
    base.root.set("Db", 0.6f, Source::Filename);
    base.genre.set("house", 0.6f, Source::Ai);
    base.bpm.set(120, 0.6f, Source::Filename);

    using Pick = lv::Edit (*)(SampleTags&, int);
    // The results are menu ids. For keys, 2 is C# and 3 is D, 101 sets minor and 200 clears the
    // key. For genres, low ids set the first genre and 100 clears it, while ids above 200 set the
    // second and 200 clears it. C# on a Db row changes nothing because both name one note, and a
    // second genre equal to the first is cleared instead of stored twice.
    struct Case {
        const char* name;
        Pick pick;
        int result;
        bool changed;
        std::string message;
    } cases[] = {
        {"C# on Db", lv::pickKey, 2, false, ""},
        {"D", lv::pickKey, 3, true, "D"},
        {"minor", lv::pickKey, 101, true, "MINOR"},
        {"key cleared", lv::pickKey, 200, true, "KEY cleared"},
        {"loop", lv::pickKind, 1, true, "LOOP"},
        {"clear absent kind", lv::pickKind, 3, false, ""},
        {"same genre", lv::pickGenre, 1, false, ""},
        {"techno", lv::pickGenre, 2, true, "TECHNO"},
        {"second = genre", lv::pickGenre, 201, true, "SECOND GENRE cleared"},
        {"second disco", lv::pickGenre, 216, true, "DISCO"},
        {"clear genre", lv::pickGenre, 100, true, "GENRE cleared"},
        {"clear absent second", lv::pickGenre, 200, false, ""},
        {"dismissed", lv::pickGenre, 0, false, ""},
    };
    for (const auto& c : cases) {
        SampleTags r = base;
        const lv::Edit e = c.pick(r, c.result);
        EXPECT_EQ(e.changed, c.changed) << c.name;
        EXPECT_EQ(e.message, c.message) << c.name;
        // The reported change must agree with the row itself, so an edit that says it did nothing
        // must also have left each field, with its source and confidence, as it was.
        EXPECT_EQ(r != base, c.changed) << c.name;
    }

    // Clearing is an edit too: the fields lose their values but carry the user as source with
    // confidence 0, which sets them apart from fields nobody has touched.
    SampleTags r = base;
    lv::pickKey(r, 200);
    EXPECT_FALSE(r.root.known() || r.scale.known());
    EXPECT_EQ(r.root.source, Source::User);
    EXPECT_EQ(r.root.confidence, 0.0f);
    r = base;
    lv::pickGenre(r, 100);
    EXPECT_FALSE(r.genre.known());
    lv::pickGenre(r, 216);
    EXPECT_EQ(lv::cellOf(r, 6).text, "—"); // the second genre stays, unseen

    // 39 and 301 lie just outside the accepted range. Spaces around a number are ignored, and an
    // empty text is a request to clear, not a bad number. Typing the 120 already there counts as
    // no change.
    struct Bpm {
        std::string text;
        bool changed;
        std::string message;
        std::string refusal;
    } bpms[] = {{"128", true, "128 BPM", ""}, {" 100 ", true, "100 BPM", ""}, {"120", false, "", ""},
        {"39", false, "", "BPM is 40 to 300"}, {"301", false, "", "BPM is 40 to 300"},
        {"x", false, "", "BPM is 40 to 300"}, {"", true, "BPM cleared", ""}};
    for (const auto& b : bpms) {
        SampleTags t = base;
        const lv::Edit e = lv::typeBpm(t, b.text);
        EXPECT_EQ(e.changed, b.changed) << b.text;
        EXPECT_EQ(e.message, b.message) << b.text;
        EXPECT_EQ(e.refusal, b.refusal) << b.text;
    }
    SampleTags t = base;
    lv::typeBpm(t, "128");
    EXPECT_EQ(t.bpm, (jorv::library::Field<int> {128, 1.0f, Source::User}));
    // With the field back to its unset state there is nothing to clear, so the same empty text
    // that cleared 120 above now reports no change.
    t.bpm = {};
    EXPECT_FALSE(lv::typeBpm(t, "").changed);

    // Only a whole, exactly spelled flat is turned into its sharp. Cb, a lower-case "db" and a key
    // with its scale attached come back as they were.
    const std::pair<std::string, std::string> sharps[]
        = {{"Db", "C#"}, {"Bb", "A#"}, {"Cb", "Cb"}, {"db", "db"}, {"Dbm", "Dbm"}, {"F#", "F#"}};
    for (const auto& [flat, sharp] : sharps)
        EXPECT_EQ(lv::sharpOf(flat), sharp);
}

TEST(LibraryViewEdits, StyleWordsAndInstrument)
{
    SampleTags r = row("/l/a.wav");
    // Finds a word's menu id from its place in the style list, counting from 1. A word missing
    // from the list gives -1.
    const auto idx = [](const char* word) {
        for (int i = 0; i < jorv::library::kStyleCount; ++i)
            if (std::string(jorv::library::kStyles[i]) == word)
                return i + 1;
        return -1;
    };
    // Five words fill the limit, so a sixth is refused and the row must stay exactly as it was.
    r.style.set("dark warm deep acid dirty", 0.5f, Source::Ai);
    SampleTags t = r;
    lv::Edit e = lv::pickStyle(t, t.styleTags(), idx("clean"));
    EXPECT_EQ(e.refusal, "up to 5 style words on one sample");
    EXPECT_EQ(t, r);
    // Picking a word the row already has takes it out and keeps the order of the rest. That leaves
    // four, so "clean", refused a moment ago, now goes on at the end.
    e = lv::pickStyle(t, t.styleTags(), idx("warm"));
    EXPECT_EQ(e.message, "WARM off");
    EXPECT_EQ(*t.style.value, "dark deep acid dirty");
    e = lv::pickStyle(t, t.styleTags(), idx("clean"));
    EXPECT_EQ(e.message, "CLEAN on");
    // One added word makes the whole field the user's at full confidence, including the four words
    // that came from the tagging run.
    EXPECT_EQ(t.style, (jorv::library::Field<std::string> {"dark deep acid dirty clean", 1.0f, Source::User}));
    e = lv::pickStyle(t, t.styleTags(), 1000);
    EXPECT_EQ(e.message, "STYLE cleared");
    EXPECT_FALSE(t.style.known());
    EXPECT_FALSE(lv::pickStyle(t, t.styleTags(), 1000).changed);

    SampleTags i = row("/l/b.wav");
    i.instrument.set(2, 0.5f, Source::Ai);
    // An index of -1 stands for no choice and leaves the row alone.
    EXPECT_FALSE(lv::pickInstrument(i, -1, "").changed);
    EXPECT_TRUE(lv::pickInstrument(i, 2, "rimmy").changed);
    EXPECT_EQ(*i.user_instrument.value, "rimmy");
    EXPECT_FALSE(lv::pickInstrument(i, 2, "rimmy").changed);
    // The parent index stays 2, but the empty name drops "rimmy", so this is still a change. The
    // emptied field keeps the user as its source.
    EXPECT_TRUE(lv::pickInstrument(i, 2, "").changed);
    EXPECT_FALSE(i.user_instrument.known());
    EXPECT_EQ(i.user_instrument.source, Source::User);
}

// A menu opened on a row; meanwhile a tagging run stores a genre and a BPM for it; then the
// user picks a kind. The run's fields must survive, and only the kind is the user's.
TEST(LibraryViewEdits, StoringAnEditKeepsWhatARunStoredMeanwhile)
{
    TagStore store;
    SampleTags opened = row("/l/a.wav");
    opened.instrument.set(0, 0.5f, Source::Filename);
    store.merge(std::vector<SampleTags> {opened});

    SampleTags byRun = opened;
    byRun.genre.set("techno", 0.8f, Source::Ai);
    byRun.bpm.set(126, 0.8f, Source::Ai);
    byRun.instrument.set(9, 0.8f, Source::Ai);
    store.merge(std::vector<SampleTags> {byRun});

    // The edit is made on the row as it was when the menu opened, so it lacks the run's genre and
    // BPM and still holds instrument 0. Storing it whole would undo the run; storeEdit is given
    // both copies so that only what differs between them, here the kind, reaches the stored row.
    SampleTags edited = opened;
    ASSERT_TRUE(lv::pickKind(edited, 1).changed);
    lv::storeEdit(store, opened, edited);

    const SampleTags* now = store.find("/l/a.wav");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->kind, (jorv::library::Field<Kind> {Kind::Loop, 1.0f, Source::User}));
    EXPECT_EQ(now->genre, byRun.genre);
    EXPECT_EQ(now->bpm, byRun.bpm);
    EXPECT_EQ(now->instrument, byRun.instrument);
    EXPECT_EQ(store.rows.size(), 1u);

    // A row that left the store meanwhile is stored as edited.
    TagStore empty;
    lv::storeEdit(empty, opened, edited);
    ASSERT_NE(empty.find("/l/a.wav"), nullptr);
    EXPECT_EQ(*empty.find("/l/a.wav"), edited);
}

TEST(LibraryViewWords, PrefillAndStatus)
{
    // The text is split at semicolons and each part at its equals sign, with spaces trimmed from
    // both sides. "=x" has no key and "nothing" has no equals sign, so both are dropped and the
    // other three keep their order.
    const auto fields = lv::parsePrefill(" name = rimmy ;=x; nothing ;parent=2;bpm=90-100;");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].key, "name");
    EXPECT_EQ(fields[0].value, "rimmy");
    EXPECT_EQ(fields[1].key, "parent");
    EXPECT_EQ(fields[2].value, "90-100");

    // A family above the range is brought down to 7, while a negative number or a word gives 0.
    const std::pair<std::string, int> families[] = {{"12", 7}, {"-1", 0}, {"x", 0}, {" 3 ", 3}};
    for (const auto& [text, family] : families)
        EXPECT_EQ(lv::prefillFamily(text), family) << text;
    // A single BPM fills only the first of the two fields.
    EXPECT_EQ(lv::prefillBpm("90-100"), (std::pair<std::string, std::string> {"90", "100"}));
    EXPECT_EQ(lv::prefillBpm("95"), (std::pair<std::string, std::string> {"95", ""}));

    // A kind it does not know, or an empty one, falls back to the genre band, where bandNamed
    // would give -1.
    const std::pair<std::string, int> kinds[] = {{" Instrument ", 0}, {"style", 2}, {"genre", 1}, {"", 1}, {"x", 1}};
    for (const auto& [kind, band] : kinds)
        EXPECT_EQ(lv::bandOfKind(kind), band) << kind;

    // The part about rows is left out when the count is 0.
    EXPECT_EQ(lv::addedStatus("rimmy", 3), "RIMMY is yours — 3 rows read it");
    EXPECT_EQ(lv::addedStatus("rimmy", 0), "RIMMY is yours");
    EXPECT_EQ(lv::removedStatus("rimmy", 2), "RIMMY removed — 2 rows are a plain parent again");
    EXPECT_EQ(lv::removedStatus("rimmy", 0), "RIMMY removed");
}

TEST(LibraryViewText, PageTexts)
{
    EXPECT_EQ(lv::rememberingText(true, 4), "the last samples a build served rank lower — remembering 4");
    EXPECT_EQ(lv::rememberingText(false, 0), "off: every build ranks the same way — remembering 0");
    EXPECT_EQ(lv::indexedText(0), "no samples indexed");
    EXPECT_EQ(lv::indexedText(3), "3 samples indexed");
    // The progress text goes away once the count reaches the total, which also covers a run with
    // nothing to hear, 0 of 0.
    EXPECT_EQ(lv::hearingText(3, 10), "HEARING 3 / 10");
    EXPECT_EQ(lv::hearingText(10, 10), "");
    EXPECT_EQ(lv::hearingText(0, 0), "");
}

} // namespace libraryviewtest
