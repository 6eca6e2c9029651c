// The jorv-meta documents: every map round-trips (write, read, equal) in one line with a
// fixed member order, the reader is lenient member by member yet refuses other kinds and
// versions and any map that does not fit its own sample (a note ending after it, more beats
// than its length holds), and the files are replaced whole, with a damaged file read as
// missing so that its sample is mapped again.
#include "jorv/harmony/MapDocument.h"
#include "jorv/harmony/BuildMap.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

using namespace jorv::harmony;
namespace fs = std::filesystem;

namespace {

// An empty id or a pitch class of -1 stands for a member that the choice does not use. The
// document leaves such members out, so they must hold these values for a round trip to compare
// equal.
KeyChoice choice(const char* id, int pc, const char* name, double p)
{
    return {id, pc, name, p};
}

// A map in the form the reader gives back: every member set, the record's defaults where a
// choice does not use a member.
SampleMap fullMap()
{
    SampleMap m;
    m.id = "a1b2";
    // The quotes and the non-ASCII letter in the path make the writer escape and encode text. The
    // size and time below exceed 32 bits, so a narrower integer on either side would show.
    m.name = "Keys \"Am\" 124.wav";
    m.path = "/packs/ü/Keys \"Am\" 124.wav";
    m.instrument = "keys/piano";
    m.sampleKind = "Loop";
    m.made = "2024-06-01T12:00:00Z";
    m.size = 123456789012;
    m.mtimeMs = 1717243200123;
    m.ear = Ear::bp;
    m.verdict = 2;
    m.seconds = 7.742;
    // The members have to agree or the reader refuses the map: 7.742 s at 124 BPM hold 16 beats,
    // which is four bars of four, and 16 / 3 gives the 5.333 bars in the stated 3/4.
    m.tempo = {124.0, "filename", 4.001, 4, 16, true, true, 5.333};
    KeyAnswer k;
    k.set = choice("D0", -1, "C major / A minor", 0.91);
    k.setPcs = {0, 2, 4, 5, 7, 9, 11};
    k.setAlt = {choice("D5", -1, "F major / D minor", 0.05), choice("D7", -1, "G major / E minor", 0.02)};
    k.home = choice("", 9, "A", 0.8);
    k.homeAlt = {choice("", 0, "C", 0.1), choice("", 4, "E", 0.05)};
    k.mode = choice("minor", -1, "A minor", 0.75);
    k.tonic = 9;
    k.modeWord = "minor";
    k.modePcs = {0, 2, 4, 5, 7, 9, 11};
    k.modeAlt = {choice("", -1, "C major", 0.1), choice("", -1, "A dorian", 0.05)};
    k.notesOnlySet = choice("", -1, "C major / A minor", 0.8);
    k.notesOnlyHome = choice("", -1, "A", 0.6);
    k.notesOnlyMode = choice("", -1, "A minor", 0.5);
    k.named = true;
    k.says = "A minor";
    k.from = "filename";
    k.notesGiveIt = 0.512;
    m.key = k;
    m.meter = Meter {"3/4", 3, 4};
    m.disagree = true;
    m.outOfKey = 0.125;
    m.outOfKeyBeforeSlides = 0.25;
    m.slides = 3;
    for (int b = 0; b < 4; ++b) {
        MapBar bar;
        bar.bar = b + 1;
        bar.chord = "Am";
        bar.root = 9;
        bar.q = "m";
        bar.bass = 9;
        bar.numeral = "i";
        bar.p = 0.81;
        // Bars 2 and 4 are implied, so both written forms of a bar occur.
        bar.implied = b % 2 == 1;
        for (int j = 0; j < 4; ++j) {
            MapBeat beat;
            beat.notes = {45, 57, 60, 64};
            // The four beats cover the three forms of a beat: the first two have a chord and a
            // root probability, the third a chord without that probability, and the fourth only
            // notes.
            if (j != 3) {
                beat.chord = "Am";
                beat.root = 9;
                beat.q = "m";
                beat.bass = 9;
                beat.numeral = "i";
                beat.p = 0.9;
                if (j != 2)
                    beat.rootP = 0.97;
            }
            bar.beats.push_back(beat);
        }
        m.bars.push_back(bar);
    }
    // The last note ends at 5.807 + 1.935 = 7.742, exactly the sample's length, so the fit tests
    // can push it over the end by a small edit. The fifth member stays 0 because the document
    // stores four numbers for a note.
    m.notes = {{0.0, 1.935, 45, 0.9, 0}, {0.002, 1.9, 57, 0.61, 0}, {5.807, 1.935, 67, 0.02, 0}};
    return m;
}

// Replaces the first match only, so a pattern needs enough context to hit the intended member. A
// pattern that is not found fails the test at once; otherwise the text would go on unchanged and
// the check after it would prove nothing. The check is a non-fatal one because a function that
// returns a value cannot use the fatal form.
std::string withMember(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

const char* kBare = "{\"kind\":\"jorv-meta\",\"v\":1}";

} // namespace

// A round trip is tested both ways: the decoded map equals the source, and encoding it again gives
// the same bytes. The second check also fixes member order and number format, which comparing maps
// cannot see.
TEST(MapDocument, EveryMapRoundTrips)
{
    const SampleMap m = fullMap();
    const std::string text = encodeMap(m);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    bool inString = false;
    // Follows whether the scan is inside a string, since spaces are allowed there. A quote after a
    // backslash does not end the string; looking back one character is enough because no text in
    // this map contains a backslash of its own. The final line feed is left out of the scan.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\'))
            inString = !inString;
        else if (!inString)
            EXPECT_FALSE(text[i] == ' ' || text[i] == '\t' || text[i] == '\n') << "whitespace at " << i;
    }
    const std::optional<SampleMap> back = decodeMap(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
    EXPECT_EQ(encodeMap(*back), text);

    SampleMap plain;
    plain.seconds = 2.0;
    EXPECT_EQ(decodeMap(encodeMap(plain)), plain);

    // A map the builder made.
    CalcResult r;
    r.ear = Ear::bp;
    r.verdict = 2;
    for (int p : {45, 57, 60, 64})
        r.notes.push_back({0.0, 1.95, p, 0.8, 0});
    MapText name;
    name.bpm = 120;
    name.bpmFrom = "filename";
    name.keyRoot = "A";
    name.keyScale = "minor";
    name.keyFrom = "folder";
    MapInfo info;
    info.sampleKind = "Loop";
    // Four seconds at 120 BPM give room for eight beats, and the notes end at 1.95 s, so the built
    // map passes the reader's fit checks.
    const SampleMap built = buildMap(r, 4.0, name, FiledBpm {}, info);
    // Without bars the round trip would say little about what the builder produces, so the test
    // stops here.
    ASSERT_FALSE(built.bars.empty());
    EXPECT_EQ(decodeMap(encodeMap(built)), built);
}

// Pins the written text itself, since a round trip would still pass if writer and reader changed a
// name together. Documents already on disk depend on these names and on their order.
TEST(MapDocument, TheDocumentsShape)
{
    const std::string text = encodeMap(fullMap());
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(
        text.rfind("{\"kind\":\"jorv-meta\",\"v\":1,\"id\":\"a1b2\",\"name\":\"Keys \\\"Am\\\" 124.wav\"", 0), 0u);
    // Large integers are written digit by digit, with no exponent or decimal point.
    EXPECT_NE(text.find("\"size\":123456789012,\"mtimeMs\":1717243200123,"), std::string::npos);
    EXPECT_NE(text.find("\"ear\":\"bp\",\"verdict\":\"POLY\",\"seconds\":7.742,"), std::string::npos);
    EXPECT_NE(text.find("\"tempo\":{\"bpm\":124,\"from\":\"filename\",\"barsExact\":4.001,\"bars\":4,\"beats\":16,"
                        "\"lengthOk\":true,\"whole\":true,\"barsInMeter\":5.333}"),
        std::string::npos);
    // The choices differ in shape: a set has an id and its pitch classes, a home has a pitch class
    // and no id, and a mode writes its id as the member "mode" beside the tonic. The choices under
    // "notesOnly" keep just a name and a probability.
    EXPECT_NE(text.find("\"set\":{\"id\":\"D0\",\"pcs\":[0,2,4,5,7,9,11],\"name\":\"C major / A minor\",\"p\":0.91,"
                        "\"alt\":[{\"id\":\"D5\",\"name\":\"F major / D minor\",\"p\":0.05}"),
        std::string::npos);
    EXPECT_NE(text.find("\"home\":{\"pc\":9,\"name\":\"A\",\"p\":0.8,\"alt\":[{\"pc\":0,\"name\":\"C\",\"p\":0.1}"),
        std::string::npos);
    EXPECT_NE(text.find("\"mode\":{\"tonic\":9,\"mode\":\"minor\",\"name\":\"A minor\",\"p\":0.75,"
                        "\"pcs\":[0,2,4,5,7,9,11],\"alt\":[{\"name\":\"C major\",\"p\":0.1}"),
        std::string::npos);
    EXPECT_NE(text.find("\"notesOnly\":{\"set\":{\"name\":\"C major / A minor\",\"p\":0.8},"), std::string::npos);
    EXPECT_NE(
        text.find("\"name\":{\"says\":\"A minor\",\"from\":\"filename\",\"notesGiveIt\":0.512}}"), std::string::npos);
    // "fourFour" and the note are worked out by the writer; the record holds only the text, the
    // beats and the unit. The escaped bytes are a dash in UTF-8.
    EXPECT_NE(text.find("\"meter\":{\"says\":\"3/4\",\"beats\":3,\"unit\":4,\"fourFour\":false,\"note\":\"not 4/4 "
                        "\xE2\x80\x94 kept out of FIT and the master (the app is 4/4 only)\"}"),
        std::string::npos);
    // The rule's wording is left open; only its place after the slides is checked.
    EXPECT_NE(text.find("\"flag\":{\"disagree\":true,\"outOfKey\":0.125,\"outOfKeyBeforeSlides\":0.25,\"slides\":3,"
                        "\"rule\":\""),
        std::string::npos);
    // The first bar is not implied, and its probability is followed directly by its beats: the
    // member is written only when it is true, as the second bar shows next.
    EXPECT_NE(text.find("{\"bar\":1,\"chord\":\"Am\",\"root\":9,\"q\":\"m\",\"bass\":9,\"numeral\":\"i\",\"p\":0.81,"
                        "\"beats\":[{\"chord\":\"Am\",\"root\":9,\"q\":\"m\",\"bass\":9,\"numeral\":\"i\",\"p\":0.9,"
                        "\"rootP\":0.97,\"notes\":[45,57,60,64]}"),
        std::string::npos);
    EXPECT_NE(text.find("\"p\":0.81,\"implied\":true,\"beats\""), std::string::npos);
    // A beat without a chord gets a fixed name and root -1, and its other chord members are left
    // out.
    EXPECT_NE(text.find("{\"chord\":\"N.C.\",\"root\":-1,\"notes\":[45,57,60,64]}"), std::string::npos);
    EXPECT_NE(text.find("\"chord\":null,\"notes\":[[0,1.935,45,0.9],[0.002,1.9,57,0.61],[5.807,1.935,67,0.02]]}\n"),
        std::string::npos);
}

// Absence has two forms: key, meter and chord are written as null, while the tempo members that do
// not apply are left out completely. Both must read back as the same empty record.
TEST(MapDocument, AbsentMembersAreNullOrLeftOut)
{
    SampleMap m;
    m.seconds = 1.0;
    m.tempo.from = "none";
    const std::string text = encodeMap(m);
    EXPECT_NE(text.find("\"key\":null"), std::string::npos);
    EXPECT_NE(text.find("\"meter\":null"), std::string::npos);
    EXPECT_NE(text.find("\"chord\":null"), std::string::npos);
    EXPECT_EQ(text.find("whole"), std::string::npos);
    EXPECT_EQ(text.find("barsInMeter"), std::string::npos);
    EXPECT_TRUE(text.ends_with(",\"notes\":[]}\n"));
    EXPECT_NE(text.find("\"ear\":\"none\",\"verdict\":\"DRUMS\""), std::string::npos);
    const auto back = decodeMap(text);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->key);
    EXPECT_FALSE(back->meter);
    EXPECT_FALSE(back->chord);

    SampleMap unnamed = fullMap();
    // Clearing the flag turns the whole "name" object into null, so the texts that it would have
    // held must be cleared too or the round trip could not compare equal. A named key without a
    // figure keeps the object and writes null for that one member.
    unnamed.key->named = false;
    unnamed.key->says.clear();
    unnamed.key->from.clear();
    unnamed.key->notesGiveIt.reset();
    EXPECT_NE(
        encodeMap(unnamed).find("\"notesOnly\":{\"set\":{\"name\":\"C major / A minor\",\"p\":0.8},\"home\":{"
                                "\"name\":\"A\",\"p\":0.6},\"mode\":{\"name\":\"A minor\",\"p\":0.5}},\"name\":null}"),
        std::string::npos);
    EXPECT_EQ(decodeMap(encodeMap(unnamed)), unnamed);
    SampleMap named = fullMap();
    named.key->notesGiveIt.reset();
    EXPECT_NE(encodeMap(named).find("\"notesGiveIt\":null"), std::string::npos);
    EXPECT_EQ(decodeMap(encodeMap(named)), named);
}

// A member of the wrong type or with an unknown value falls back to its default and does not cost
// the map. Refusal is kept for the kind, the version and the fit to the sample.
TEST(MapDocument, TheReaderIsLenientMemberByMember)
{
    const auto bare = decodeMap(kBare);
    ASSERT_TRUE(bare) << "kind and version are all a map needs";
    EXPECT_EQ(*bare, SampleMap {});

    const std::string text = encodeMap(fullMap());
    // Edits one member of the complete document and decodes the result, so that any difference
    // comes from that member.
    const auto read
        = [&](const std::string& from, const std::string& to) { return decodeMap(withMember(text, from, to)); };
    EXPECT_EQ(read("\"whole\":true", "\"whole\":null")->tempo.whole, false);
    EXPECT_EQ(read("\"verdict\":\"POLY\"", "\"verdict\":\"DRUMS\"")->verdict, 0);
    // Words are matched by case, and a number is not taken as a verdict even if it equals the
    // stored value. Both fall back to 0, which is also what "DRUMS" means, so the MONO check is
    // the one that proves words are read at all.
    EXPECT_EQ(read("\"verdict\":\"POLY\"", "\"verdict\":\"drums\"")->verdict, 0);
    EXPECT_EQ(read("\"verdict\":\"POLY\"", "\"verdict\":2")->verdict, 0);
    EXPECT_EQ(read("\"verdict\":\"POLY\"", "\"verdict\":\"MONO\"")->verdict, 1);
    EXPECT_EQ(read("\"ear\":\"bp\"", "\"ear\":\"none\"")->ear, Ear::none);
    EXPECT_EQ(read("\"ear\":\"bp\"", "\"ear\":\"crepe\"")->ear, Ear::crepe);
    EXPECT_EQ(read("\"ear\":\"bp\"", "\"ear\":\"pyin27\"")->ear, Ear::pyin27);
    EXPECT_EQ(read("\"ear\":\"bp\"", "\"ear\":1")->ear, Ear::none);
    EXPECT_EQ(read("\"size\":123456789012", "\"size\":1024")->size, 1024);
    // Fractions are handled differently by member: a file size is cut off (1023.9 gives 1023),
    // while a pitch is rounded with halves away from zero (60.5 gives 61, -60.5 gives -61).
    EXPECT_EQ(read("\"size\":123456789012", "\"size\":1023.9")->size, 1023);
    EXPECT_EQ(read("\"size\":123456789012", "\"size\":\"big\"")->size, 0);
    EXPECT_EQ(read("[0,1.935,45,0.9]", "[0,1.935,60.5,0.9]")->notes[0].pitch, 61);
    EXPECT_EQ(read("[0,1.935,45,0.9]", "[0,1.935,-60.5,0.9]")->notes[0].pitch, -61);
    EXPECT_EQ(read("[0,1.935,45,0.9]", "[0,1.935,45]")->notes[0].amp, 0.0);
    // The pattern runs on into the name so that it matches the set's pitch classes and not the
    // mode's. A short list is filled with zeros and a long one is cut after seven.
    const auto five = read("\"pcs\":[0,2,4,5,7,9,11],\"name\":\"C major", "\"pcs\":[1,2,3,4,5],\"name\":\"C major");
    EXPECT_EQ(five->key->setPcs, (std::array<std::int32_t, 7> {1, 2, 3, 4, 5, 0, 0}));
    const auto nine
        = read("\"pcs\":[0,2,4,5,7,9,11],\"name\":\"C major", "\"pcs\":[1,2,3,4,5,6,7,8,9],\"name\":\"C major");
    EXPECT_EQ(nine->key->setPcs, (std::array<std::int32_t, 7> {1, 2, 3, 4, 5, 6, 7}));
    // The old array moves under an unknown member, which keeps the text valid and also shows that
    // unknown members are skipped.
    EXPECT_TRUE(read("\"bars\":[", "\"bars\":{\"x\":1},\"ignored\":[")->bars.empty())
        << "a value that is not an array gives no elements";

    // A beat without a chord keeps only its notes; one without a chord member reads empty.
    const auto beats = decodeMap(std::string("{\"kind\":\"jorv-meta\",\"v\":1,\"seconds\":2,\"tempo\":{\"bpm\":120,"
                                             "\"beats\":4},\"bars\":[{\"beats\":[{\"chord\":\"Am\",\"root\":-1,"
                                             "\"q\":\"m\",\"bass\":9,\"p\":0.4,\"rootP\":0.5,\"notes\":[57]},"
                                             "{\"root\":9,\"p\":0.5}]}]}"));
    ASSERT_TRUE(beats);
    ASSERT_EQ(beats->bars.size(), 1u);
    EXPECT_EQ(beats->bars[0].bar, 1);
    EXPECT_TRUE(beats->bars[0].chord.empty());
    const MapBeat& nc = beats->bars[0].beats[0];
    EXPECT_EQ(nc.root, -1);
    EXPECT_EQ(nc.bass, -1);
    EXPECT_EQ(nc.p, 0.0);
    EXPECT_TRUE(nc.q.empty());
    EXPECT_FALSE(nc.rootP);
    EXPECT_EQ(nc.notes, (std::vector<std::int32_t> {57}));
    EXPECT_TRUE(beats->bars[0].beats[1].chord.empty());
    EXPECT_EQ(beats->bars[0].beats[1].p, 0.5);

    // A beat written with root -1 is "N.C." whatever it held.
    SampleMap m = fullMap();
    // The root is left at -1, so the writer must ignore the chord and both probabilities set here.
    m.bars[0].beats[3].chord = "Am";
    m.bars[0].beats[3].p = 0.4;
    m.bars[0].beats[3].rootP = 0.3;
    const auto normalised = decodeMap(encodeMap(m));
    EXPECT_EQ(normalised->bars[0].beats[3], fullMap().bars[0].beats[3]);

    // After a round trip the choices keep only the members they use.
    SampleMap loose = fullMap();
    // These are members that the document has no place for in the given choice. Code that needs
    // them after loading must look elsewhere: the mode's tonic, for example, is kept in the key.
    loose.key->set.pc = 4;
    loose.key->home.id = "x";
    loose.key->mode.pc = 2;
    loose.key->notesOnlyMode.id = "minor";
    EXPECT_EQ(decodeMap(encodeMap(loose)), fullMap());
}

// The kind must match exactly, so a longer word or a trailing space is refused. The version must
// be present but is read as a whole number, so 1.2 counts as 1.
TEST(MapDocument, OtherKindsAndVersionsAreRefused)
{
    EXPECT_FALSE(decodeMap(""));
    EXPECT_FALSE(decodeMap("{\"kind\":\"jorv-meta\",\"v\":1"));
    EXPECT_FALSE(decodeMap("[1,2]"));
    EXPECT_FALSE(decodeMap("{\"kind\":\"jorv-meta-none\",\"v\":1,\"why\":\"drums\"}"));
    EXPECT_FALSE(decodeMap("{\"kind\":\"jorv-meta \",\"v\":1}"));
    EXPECT_FALSE(decodeMap("{\"kind\":\"jorv-meta\",\"v\":2}"));
    EXPECT_FALSE(decodeMap("{\"kind\":\"jorv-meta\"}"));
    EXPECT_TRUE(decodeMap("{\"kind\":\"jorv-meta\",\"v\":1.2}"));
    EXPECT_FALSE(noMapWhy(kBare));
    EXPECT_FALSE(noMapWhy("{\"kind\":\"jorv-meta-none\",\"v\":2,\"why\":\"drums\"}"));
    // An empty reason is still an answer: the document says that there is no map. A refused
    // document gives no value at all, and callers must keep the two apart.
    EXPECT_EQ(noMapWhy("{\"kind\":\"jorv-meta-none\",\"v\":1}"), "");
}

TEST(MapDocument, NoMapDocuments)
{
    const std::string text = noMapText("heard no pitch");
    EXPECT_EQ(text, "{\"kind\":\"jorv-meta-none\",\"v\":1,\"why\":\"heard no pitch\"}\n");
    EXPECT_EQ(text.size(), 55u) << "54 bytes and the line feed";
    for (const char* why :
        {"fx / ambience", "drums", "no instrument and no key in the name", "heard no pitch", "not heard"})
        EXPECT_EQ(noMapWhy(noMapText(why)), why);
}

// JSON has no form for NaN, so the writer puts null and the reader falls back to 0. The member is
// checked alone because NaN is unequal even to itself, which would make a comparison of whole maps
// fail.
TEST(MapDocument, NumbersThatAreNotFiniteReadBackAsZero)
{
    SampleMap m = fullMap();
    m.outOfKey = std::numeric_limits<double>::quiet_NaN();
    const std::string text = encodeMap(m);
    EXPECT_NE(text.find("\"outOfKey\":null"), std::string::npos);
    const auto back = decodeMap(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->outOfKey, 0.0);
    EXPECT_NE(encodeMap(*back).find("\"outOfKey\":0,"), std::string::npos);
}

// The reader checks that parts agree with each other, beyond their types. Notes must end within
// the length apart from a small rounding allowance, and the beats, both as stated in the tempo and
// as counted in the bars, must fit what the length holds at that tempo.
TEST(MapDocument, AMapThatDoesNotFitItsSampleIsRefused)
{
    const std::string text = encodeMap(fullMap()); // 7.742 s at 124 BPM: 16 beats
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool read;
    };
    // The first note case ends at 7.743, one thousandth over, and is accepted; the second ends at
    // 7.752 and is refused. At 60 BPM the sample holds fewer than 8 beats, so the same 16 no
    // longer fit. Fewer beats than the length holds are allowed, as the 12 show. 1e999 is beyond
    // the range of a double, so it cannot be read as a finite number.
    const Case cases[] = {
        {"a note ending within the rounding", "[5.807,1.935,67,0.02]", "[5.807,1.936,67,0.02]", true},
        {"a note ending after the sample", "[5.807,1.935,67,0.02]", "[5.807,1.945,67,0.02]", false},
        {"a note far past the end", "[5.807,1.935,67,0.02]", "[5.807,1e15,67,0.02]", false},
        {"a note that is not finite", "[5.807,1.935,67,0.02]", "[5.807,1e999,67,0.02]", false},
        {"a length that is no length", "\"seconds\":7.742", "\"seconds\":-1", false},
        {"a length that is not finite", "\"seconds\":7.742", "\"seconds\":1e999", false},
        {"more beats in its tempo than its length holds", "\"beats\":16", "\"beats\":2000000000", false},
        {"beats in its tempo one bar short of the length", "\"beats\":16", "\"beats\":12", true},
        {"a tempo that makes its bars too many", "\"bpm\":124", "\"bpm\":60", false},
        {"a tempo that is not finite", "\"bpm\":124", "\"bpm\":1e999", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeMap(withMember(text, c.from, c.to)).has_value(), c.read) << c.what;

    // Bars beyond the length: a fifth bar of beats on a four-bar loop.
    SampleMap m = fullMap();
    // The copied bar brings four more beats. Once it is emptied the map still has five bars and is
    // accepted, so the limit is on the beats in the bars and not on how many bars there are.
    m.bars.push_back(m.bars.back());
    EXPECT_FALSE(decodeMap(encodeMap(m))) << "20 beats in 16";
    m.bars.back().beats.clear();
    EXPECT_TRUE(decodeMap(encodeMap(m))) << "an empty bar holds no beat";

    SampleMap oneShot;
    oneShot.seconds = 0.5;
    // With a tempo of 0 the length holds no beats, so one beat is already too many, even an empty
    // one.
    oneShot.tempo.bpm = 0;
    oneShot.bars.resize(1);
    oneShot.bars[0].beats.resize(1);
    EXPECT_FALSE(decodeMap(encodeMap(oneShot))) << "no tempo holds no beat";
}

TEST(MapDocument, FilesAreReplacedWholeAndDamagedOnesReadAsMissing)
{
    jorv::test::TempDir dir;
    // Nothing here creates the "cache" folder first, so the first write has to do it. Reading
    // before that gives the missing state and not an error.
    const fs::path file = dir / "cache" / "k1-map-v1.json";
    std::string error;

    EXPECT_EQ(readMapFile(file).state, MapFile::State::missing);

    ASSERT_TRUE(writeMapFile(file, fullMap(), error)) << error;
    {
        // Binary mode keeps line endings as they are, which the byte comparison needs on Windows.
        // The inner block closes the stream before the same path is written again, since an open
        // file can block its replacement there.
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, encodeMap(fullMap())) << "byte for byte";
    }
    MapFile f = readMapFile(file);
    EXPECT_EQ(f.state, MapFile::State::map);
    ASSERT_TRUE(f.map);
    EXPECT_EQ(*f.map, fullMap());

    // Written to the path that held the map: one file carries either a map or the reason for
    // having none, so the later write replaces the earlier answer.
    ASSERT_TRUE(writeNoMapFile(file, "heard no pitch", error)) << error;
    f = readMapFile(file);
    EXPECT_EQ(f.state, MapFile::State::none);
    EXPECT_EQ(f.why, "heard no pitch");
    EXPECT_FALSE(f.map);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp")) << "no sibling is left behind";

    // Writes straight into the file, past the normal writer. The stream closes when the lambda
    // returns, so the bytes are on disk before the next read.
    const auto damage = [&](const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    const std::string whole = encodeMap(fullMap());
    // The kinds of damage are a cut document, an empty file, zero bytes, another kind, and a valid
    // document whose notes run past a length of one second. The zero bytes need an explicit count
    // because a plain C string would end at the first of them.
    for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string(), std::string("\0\0\0", 3),
             std::string("{\"kind\":\"jorv-groove\",\"v\":1}"),
             withMember(whole, "\"seconds\":7.742", "\"seconds\":1")}) {
        damage(bytes);
        EXPECT_EQ(readMapFile(file).state, MapFile::State::missing) << bytes.substr(0, 40);
    }

    // One byte over the limit. The result is the same missing state as for damage, so a caller
    // needs no separate branch for it.
    damage(std::string(kMaxMapFileBytes + 1, ' '));
    EXPECT_EQ(readMapFile(file).state, MapFile::State::missing) << "too long to be a map";

    // A folder at the file's path reads as missing, but writing there must fail with a message and
    // must not remove the folder to make room.
    fs::create_directories(dir / "folder.json");
    EXPECT_EQ(readMapFile(dir / "folder.json").state, MapFile::State::missing);
    EXPECT_FALSE(writeMapFile(dir / "folder.json", fullMap(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir / "folder.json")) << "left as it was";
}
