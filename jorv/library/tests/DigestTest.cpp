// The library's texts for the AI producer, byte for byte: the library digest (all eighteen
// instruments, genres and styles in table order, a genre field counted each time it holds a
// word, the tempo range, kinds with unknowns only when there are some, the musician's own
// instruments and words), the stock lines of single instruments (ranked lists with ties in
// table order, skipped indices, duplicated lines), the kit pads' stock with its rides, the
// style words present, and the heard digest of poly and mono loops and the one-shots that can
// follow the chords. Track rows count nowhere.
#include "jorv/library/Digest.h"

#include "jorv/library/tests/RowMaker.h"

#include <gtest/gtest.h>

namespace lib = jorv::library;
using lib::Source;
using lib::Voicing;
using lib::test::RowMaker;
using lib::test::storeWith;

namespace {

// With nothing to count, each instrument is still listed at 0 and the genre and style headings
// stay with nothing after them, not even a space. The last line has no "unknown" part and no
// newline at its end.
const std::string kEmptyDigest = "instruments available (name: count) — ask only for these:\n"
                                 "  kick: 0\n  toms: 0\n  snare: 0\n  claps: 0\n  percussion: 0\n  hihat: 0\n"
                                 "  shakers: 0\n  cymbals: 0\n  top-loops: 0\n  drum-loops: 0\n  808: 0\n  bass: 0\n"
                                 "  keys/piano: 0\n  chords: 0\n  leads: 0\n  vocals: 0\n  ambient: 0\n  fx: 0\n"
                                 "genres present:\n"
                                 "styles present:\n"
                                 "tempo range: no sample states a tempo\n"
                                 "loops: 0, one-shots: 0, with a known key: 0, total: 0";

// One sentence stands in for both the poly and the mono line, but the one-shots line is still
// written, with a zero for each of the instruments 10 to 17.
const std::string kNoneHeard = "  none heard yet — no loop can lead this track; write the lead (BASS MELODY, MAIN "
                               "MELODY or CHORD PROGRESSION)\n"
                               "  ONE-SHOTS THAT FOLLOW THE CHORDS (a root stated, or heard on a single note): 808 0, "
                               "bass 0, keys/piano 0, chords 0, leads 0, vocals 0, ambient 0, fx 0";

// Seven rows that count and one track. The track carries a tempo of 200, a root, a genre and a
// style, so counting it by mistake would shift several figures at once. The last row has no
// instrument and shows up only in totals over the whole library; "Bass 84" is neither loop nor
// one-shot and gives the one unknown.
lib::TagStore stock()
{
    return storeWith({
        RowMaker("/s/Kick 1.wav").instrument(0).oneShot().genre("house").style("punchy dark"),
        RowMaker("/s/Bass Loop 90.wav").instrument(11).loop().bpm(90).root("A").scale("minor").genre("house")
            .genre2("techno").style("dark deep"),
        RowMaker("/s/Bass Loop 128.wav").instrument(11).loop().bpm(128).genre("techno").style("dark warm"),
        RowMaker("/s/Bass Hit C.wav").instrument(11).oneShot().root("C").genre("house").genre2("house")
            .style("dark dark notastyle"),
        RowMaker("/s/Bass 84.wav").instrument(11).bpm(84),
        RowMaker("/s/Song.wav").instrument(11).loop().bpm(200).root("D").genre("house").style("dark").track(),
        RowMaker("/s/Keys.wav").instrument(12).oneShot().userInstrument("warm-keys").style("warm"),
        RowMaker("/s/Mystery 174.wav").loop().bpm(174).genre("disco"),
    });
}

// The lists are filled directly and not through add, so no entry is checked and the hyphenated
// names stand as written. No row in stock() carries "old-upright", which shows that an instrument
// of the user's own is listed even at 0.
lib::UserVocab vocabWith(bool instruments, bool concepts)
{
    lib::UserVocab v;
    if (instruments) {
        v.instruments.push_back(lib::UserInstrument {"warm-keys", 12, {}});
        v.instruments.push_back(lib::UserInstrument {"old-upright", 12, {}});
    }
    if (concepts) {
        lib::Concept c;
        c.name = "darkhouse";
        c.genre = "house";
        c.style = {"dark"};
        v.concepts.push_back(c);
    }
    return v;
}

// The four bass rows of stock(), worked out. "Bass Hit C" has "dark" twice and both count, which
// with the two loops makes dark(4), while "notastyle" is left out. Its two "house" fields also
// count separately, and with the 90 loop make house(3). "warm" and "deep" tie at 1 and keep the
// order of the style table. The tempo starts at 84, from the row of unknown kind, and ends at 128.
const std::string kBassLine
    = "bass: 4 (1 one-shots, 2 loops, 1 unknown); tempo 84-128; styles: dark(4), warm(1), deep(1); genres: house(3), "
      "techno(2)";

} // namespace

TEST(Digest, TheLibraryDigest)
{
    EXPECT_EQ(lib::digest(lib::TagStore {}), kEmptyDigest);
    EXPECT_EQ(lib::digest(storeWith({RowMaker("/s/Song.wav").instrument(3).bpm(99).genre("soul").track()})),
        kEmptyDigest)
        << "a library of tracks only is an empty library";

    // The kick adds one each to the bass figures for "house" and "dark", giving house(4) and
    // dark(5). The tempo reaches 174 through the row without an instrument, not 200 through the
    // track. The three loops include that same row, and the two known keys are the A of the 90
    // loop and the C of the bass hit.
    EXPECT_EQ(lib::digest(stock()),
        "instruments available (name: count) — ask only for these:\n"
        "  kick: 1\n  toms: 0\n  snare: 0\n  claps: 0\n  percussion: 0\n  hihat: 0\n"
        "  shakers: 0\n  cymbals: 0\n  top-loops: 0\n  drum-loops: 0\n  808: 0\n  bass: 4\n"
        "  keys/piano: 1\n  chords: 0\n  leads: 0\n  vocals: 0\n  ambient: 0\n  fx: 0\n"
        "genres present: house(4) techno(2) disco(1)\n"
        "styles present: dark(5) warm(2) deep(1) punchy(1)\n"
        "tempo range: 84-174 bpm\n"
        "loops: 3, one-shots: 3, unknown: 1, with a known key: 2, total: 7");
}

TEST(Digest, TheMusiciansOwnInstrumentsAndWords)
{
    const auto store = stock();
    const std::string base = lib::digest(store);
    // An empty vocabulary must leave the digest as it is, without a bare heading. The blocks below
    // are only ever added behind this base text, which is why each begins with a newline.
    EXPECT_EQ(lib::digest(store, lib::UserVocab {}), base);
    const std::string instruments
        = "\nthe musician's own instruments (name: count, and the one of the eighteen it is a kind of):\n"
          "  warm-keys: 1 (a kind of keys/piano)\n  old-upright: 0 (a kind of keys/piano)";
    // The three samples are the kick, the 90 loop and the bass hit, each both house and dark. The
    // 128 loop is dark but techno, and the track does not count.
    const std::string words = "\nthe musician's own words, each a bundle of the genres and styles above — when the "
                              "brief says one, it means its parts:\n  darkhouse = house + dark (3 samples)";
    EXPECT_EQ(lib::digest(store, vocabWith(true, false)), base + instruments);
    EXPECT_EQ(lib::digest(store, vocabWith(false, true)), base + words);
    // With both present, the instruments come before the words.
    EXPECT_EQ(lib::digest(store, vocabWith(true, true)), base + instruments + words);
}

TEST(Digest, StockLines)
{
    const auto store = stock();
    struct Case {
        std::vector<int> instruments;
        std::string text;
    };
    // An index outside the table, such as 42 or -1, is passed over without a line, while a
    // repeated one gives its line again. Only when no valid index is left does the "nothing
    // indexed" text appear; a valid instrument without samples gets its own line instead. The
    // tempo, styles and genres parts are left out when there is nothing to put in them.
    const Case cases[] = {
        {{11}, kBassLine},
        {{0}, "kick: 1 (1 one-shots, 0 loops); styles: dark(1), punchy(1); genres: house(1)"},
        {{12}, "keys/piano: 1 (1 one-shots, 0 loops); styles: warm(1)"},
        {{5, 42, 5}, "hihat: 0 — none indexed, do not ask for this\nhihat: 0 — none indexed, do not ask for this"},
        {{-1, 11}, kBassLine},
        {{42}, "nothing indexed for this section"},
        {{}, "nothing indexed for this section"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lib::digestFor(store, c.instruments), c.text);
        // A vocabulary that holds words but no instruments must not alter these lines.
        EXPECT_EQ(lib::digestFor(store, c.instruments, vocabWith(false, true)), c.text) << "no own instruments";
    }

    const auto vocab = vocabWith(true, false);
    // The user's instruments are named only on the line of their parent, so keys/piano gets both
    // and the bass line stays unchanged.
    EXPECT_EQ(lib::digestFor(store, {12, 42, 11}, vocab),
        "keys/piano: 1 (1 one-shots, 0 loops); styles: warm(1); the musician's own: warm-keys(1), old-upright(0)\n"
            + kBassLine);
    EXPECT_EQ(lib::digestFor(store, {42}, vocab), "nothing indexed for this section");
}

TEST(Digest, RankedListsAreCutButStylesPresentAreNot)
{
    // Ten style words under the leads: counts 10 down to 1 for the first words of the table,
    // and two words at the same count to show the table order among ties.
    const std::vector<std::string> words {"dark", "bright", "warm", "cold", "hard", "soft", "deep", "acid", "dirty",
        "clean"};
    std::vector<lib::SampleTags> rows;
    // The word at place w gets 10 - w rows, from 10 for "dark" down to 1 for "clean". There are
    // ten words, so the unsigned subtraction cannot go below 1.
    for (std::size_t w = 0; w < words.size(); ++w)
        for (std::size_t n = 0; n < 10 - w; ++n)
            rows.push_back(RowMaker("/l/" + words[w] + std::to_string(n) + ".wav").instrument(14).oneShot().style(words[w]));
    // Lifts "clean" from 1 to 2, level with "dirty", and brings the rows from 55 to 56.
    rows.push_back(RowMaker("/l/x.wav").instrument(14).oneShot().style("clean"));
    const auto store = storeWith(rows);
    // The list stops after eight words, so the tied pair "dirty" and "clean" falls behind the cut
    // and only the full list below shows its order.
    EXPECT_EQ(lib::digestFor(store, {14}),
        "leads: 56 (56 one-shots, 0 loops); styles: dark(10), bright(9), warm(8), cold(7), hard(6), soft(5), deep(4), "
        "acid(3)");
    EXPECT_EQ(lib::stylesPresent(store, 14),
        (std::vector<std::string> {"dark", "bright", "warm", "cold", "hard", "soft", "deep", "acid", "dirty", "clean"}));
    // 18 and -1 lie just outside the table and give an empty list, as does the valid instrument 0,
    // which has no rows here.
    EXPECT_TRUE(lib::stylesPresent(store, 18).empty());
    EXPECT_TRUE(lib::stylesPresent(store, -1).empty());
    EXPECT_TRUE(lib::stylesPresent(store, 0).empty());
}

TEST(Digest, KitPads)
{
    const std::string head = "drum kit pads (known one-shots only; a KIT strip plays nothing else, and a pad at 0 "
                             "stays empty):";
    EXPECT_EQ(lib::kitDigest(lib::TagStore {}),
        head + "\n  1 kick: 0\n  2 snare: 0\n  3 clap: 0\n  4 closed hat: 0\n  5 open hat: 0\n  6 perc: 0\n  7 tom: 0\n"
               "  8 cymbal: 0");
    // The kick loop must not be counted. Both hi-hat pads draw on instrument 5, and nothing but
    // the file name in this row speaks of an open one. The ride and the crash share instrument 7.
    const auto store = storeWith({
        RowMaker("/k/Kick 1.wav").instrument(0).oneShot().genre("house").style("punchy dark"),
        RowMaker("/k/Kick Loop.wav").instrument(0).loop(),
        RowMaker("/k/Ride_Bell.wav").instrument(7).oneShot(),
        RowMaker("/k/Crash 1.wav").instrument(7).oneShot().style("bright").genre("techno"),
        RowMaker("/k/HH_Open_03.wav").instrument(5).oneShot(),
    });
    // The ride is counted within the two cymbals and named again in brackets, not taken out of the
    // total. The open hat lands on pad 5 and leaves pad 4 at 0.
    EXPECT_EQ(lib::kitDigest(store),
        head + "\n  1 kick: 1; styles: dark(1), punchy(1); genres: house(1)\n  2 snare: 0\n  3 clap: 0\n  4 closed hat: 0\n"
               "  5 open hat: 1\n  6 perc: 0\n  7 tom: 0\n  8 cymbal: 2 (1 rides); styles: bright(1); genres: techno(1)");
}

TEST(Digest, HeardLoops)
{
    EXPECT_EQ(lib::heardDigest(lib::TagStore {}), kNoneHeard);
    const auto store = storeWith({
        RowMaker("/h/Chords 1.wav").instrument(13).loop().voicing(Voicing::Poly).genre("house").root("A", Source::Audio)
            .scale("minor"),
        RowMaker("/h/Chords 2.wav").instrument(13).loop().voicing(Voicing::Poly).genre("house").root("A", Source::Audio)
            .scale("minor"),
        RowMaker("/h/Keys Loop.wav").instrument(12).loop().voicing(Voicing::Poly).genre("soul").root("C").scale("major"),
        // Voicing not heard, or a track: not counted.
        RowMaker("/h/Named Mono.wav").instrument(14).loop().voicing(Voicing::Mono, Source::Filename),
        RowMaker("/h/Song.wav").instrument(13).loop().voicing(Voicing::Poly).track(),
        // One-shots that follow the chords, and those that do not.
        RowMaker("/h/808 F.wav").instrument(10).oneShot().root("F"),
        RowMaker("/h/Bass.wav").instrument(11).oneShot().root("A", Source::Audio),
        RowMaker("/h/Chord Hit.wav").instrument(13).oneShot().root("A", Source::Audio),
        RowMaker("/h/Keys Poly.wav").instrument(12).oneShot().root("A", Source::Audio).voicing(Voicing::Poly),
        RowMaker("/h/Keys Mono.wav").instrument(12).oneShot().root("A", Source::Audio).voicing(Voicing::Mono),
        RowMaker("/h/Lead Poly.wav").instrument(14).oneShot().root("G").voicing(Voicing::Poly),
        RowMaker("/h/Kick.wav").instrument(0).oneShot().root("C"),
    });
    // A root from the audio is marked as a guess, so the two A minor loops read "Am?", while the
    // stated C major is plain "C". A one-shot with a stated root counts even when it is poly, as
    // the lead does. With a heard root, the mono keys count but the poly keys do not; the bass
    // counts without a voicing, and the chord hit does not. The kick has a root, but its
    // instrument is not among those listed.
    EXPECT_EQ(lib::heardDigest(store),
        "  POLY LOOP (already chords): 3 — by instrument: chords 2, keys/piano 1; by genre: house 2, soul 1; by key (? "
        "= heard, a guess): Am? 2, C 1\n"
        "  MONO LOOP (one line at a time): 0\n"
        "  ONE-SHOTS THAT FOLLOW THE CHORDS (a root stated, or heard on a single note): 808 1, bass 1, keys/piano 1, "
        "chords 0, leads 1, vocals 0, ambient 0, fx 0");
}

TEST(Digest, HeardLoopsTopListsAndKeyLabels)
{
    std::vector<lib::SampleTags> rows;
    // Seven instruments heard as mono, the first ones more often.
    const int instruments[] = {11, 14, 12, 16, 15, 17, 10};
    // Instrument i gets 7 - i rows, so the counts run from 7 for the bass down to 1 for the 808,
    // 28 in all.
    for (int i = 0; i < 7; ++i)
        for (int n = 0; n <= 6 - i; ++n)
            rows.push_back(RowMaker("/m/" + std::to_string(i) + "-" + std::to_string(n) + ".wav")
                               .instrument(instruments[i])
                               .loop()
                               .voicing(Voicing::Mono));
    // A scale other than major or minor, here dorian, leaves no mark in the label, so this heard
    // root reads "D?".
    rows.push_back(RowMaker("/m/soul.wav").loop().voicing(Voicing::Mono).genre("soul").root("D", Source::Audio)
                       .scale("dorian"));
    rows.push_back(RowMaker("/m/funk.wav").loop().voicing(Voicing::Mono).genre("funk").root("E").scale("minor"));
    // Without instrument, genre or root the loop still counts, and each of its three lists must
    // say "none".
    rows.push_back(RowMaker("/m/Poly.wav").loop().voicing(Voicing::Poly));
    const std::string text = lib::heardDigest(lib::test::storeWith(rows));
    // The text is cut at the first newline so that the whole poly line is compared, its end
    // included.
    EXPECT_EQ(text.substr(0, text.find('\n')), "  POLY LOOP (already chords): 1 — by instrument: none; by genre: none; by key (? = heard, a guess): none");
    // The 28 rows with an instrument and the two without make 30. The instrument list stops after
    // six, so the single 808 is missing. "funk" comes before "soul" at the same count, although
    // the soul row was added first.
    EXPECT_NE(text.find("  MONO LOOP (one line at a time): 30 — by instrument: bass 7, leads 6, keys/piano 5, ambient 4, "
                        "vocals 3, fx 2; by genre: funk 1, soul 1; by key (? = heard, a guess): D? 1, Em 1\n"),
        std::string::npos)
        << text;
}
