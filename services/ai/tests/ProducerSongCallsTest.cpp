// The producer's later calls on a landed song sheet, without a model: the arranger's, the
// fills' and the transitions' user prompts piece by piece, and their reply readers from tables of
// replies — the sections a word names, the strips an entry may write, slot numbers, energy
// scales, variants, kit pads, degree grids over the last bar of the chords, the names of
// fills and transitions — and hostile replies (wrong shapes and types, huge numbers, deep
// nesting, 10 MB bodies, broken UTF-8), each of which ends in its designed failure text.
#include "services/ai/AiProducer.h"

#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/DegreeGrid.h"
#include "jorv/harmony/PitchedGrid.h"
#include "services/ai/SongCalls.h"
#include "services/ai/tests/SongFixture.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

using namespace songtest;
using Part = AiProducer::Part;
using SongResult = AiProducer::SongResult;

// The exact text all three reply readers report when a reply's outer shape cannot be read. The
// tests compare it word for word, so a change of wording in the readers has to be made here too.
// It stays distinct from the "named no strip" and "named no section" texts, which mean the shape
// was read but nothing in it could be used.
const std::string kShape = "a reply came back in a shape this build could not read";

// ---- The arranger ----

TEST(ProducerSongCallsTest, ArrangerPrompt)
{
    // The fixture's song has four sections, and results are indexed by them throughout: 0 INTRO, 1
    // VERSE, 2 HOOK (the anchor), 3 BRIDGE. Writer 1 is the bass, whose only strip is slot 1.
    SongFixture f;
    const juce::String bass = f.producer.arrangerUserPrompt(1);
    EXPECT_TRUE(bass.startsWith(f.producer.sessionSheetForPrompt()));
    // HOOK gets no block of its own in the section list, because its parts are already written.
    // Only BRIDGE prints a harmony line, as it alone has its own progression: counted from A, 5:M
    // is DM and 7:M is EM. The order visits VERSE and HOOK twice each, so those two are named in
    // the variant request, while INTRO and BRIDGE are not.
    EXPECT_TRUE(holds(bass,
        "\nTHE SONG \xe2\x80\x94 THE THIRD CALL. The anchor section is HOOK (chorus), 16 bars, energy 5: your parts "
        "for "
        "it are written and playing (YOUR ANCHOR PARTS, below). Write every section below as a named variation of "
        "them.\n"
        "\nsection INTRO (intro), 8 bars, energy 1. The band: 0 2 4\n"
        "  slot 1: bass \xe2\x80\x94 OUT in this section: write nothing for it\n"
        "\nsection VERSE (verse), 16 bars, energy 3. The band: 0 1 2 4\n"
        "  slot 1: bass \xe2\x80\x94 roots only\n"
        "\nsection BRIDGE (bridge), 8 bars, energy 5. The band: 0 2 3\n"
        "  slot 1: bass \xe2\x80\x94 OUT in this section: write nothing for it\n"
        "  harmony: THIS section's own progression (semitones from the root, beats): 5:M(4) 7:M(4)  = DM EM\n"
        "\nTHE ORDER: INTRO VERSE HOOK VERSE HOOK BRIDGE\n"
        "The order visits VERSE HOOK more than once: for each, also write a \"variant\" grid per strip of yours that "
        "plays there, a small variation of that section's own part (a different last bar, a changed hat, one note "
        "moved). For the anchor write only the variant.\n"
        "\nYOUR ANCHOR PARTS (HOOK, as written and playing):\n"
        "slot 1: bass (2 bars): "))
        << bass;
    // The legend closes the prompt, after the anchor parts whose symbols it explains, so anything
    // appended later would break this check.
    EXPECT_TRUE(bass.endsWith("\n(semitones from the root as you write them; `-` holds, `+` joins notes that sound "
                              "together)\n"));

    // The drums writer: its kit's lanes under the strip's line, its top loop a groove.
    const juce::String drums = f.producer.arrangerUserPrompt(0);
    // A kit is shown as named lanes, starting on the line below its heading. The sample strip
    // beside it gets a sentence instead of a grid.
    EXPECT_TRUE(holds(drums, "slot 0: KIT (1 bar): \n  kick"));
    EXPECT_TRUE(holds(drums,
        "slot 4: top_loops (4 bars): groove \xe2\x80\x94 the sample plays itself; stays groove in every section (no "
        "grid)\n"));

    // A writer whose strips play only in the anchor still sees every other section, OUT.
    const juce::String other = f.producer.arrangerUserPrompt(4);
    for (const char* name : {"INTRO", "VERSE", "BRIDGE"})
        EXPECT_TRUE(holds(other,
            std::string("section ") + name + " ("
                + (name[0] == 'I'        ? "intro"
                        : name[0] == 'V' ? "verse"
                                         : "bridge")))
            << name;
    // The count matters as much as the presence: one OUT line is expected for each of INTRO, VERSE
    // and BRIDGE, and none for the anchor. Each search resumes one character past the last match,
    // so the same line is not counted twice.
    const std::string otherText = other.toStdString();
    const std::string out = "  slot 6: fx \xe2\x80\x94 OUT in this section: write nothing for it\n";
    std::size_t outs = 0;
    for (std::size_t at = otherText.find(out); at != std::string::npos; at = otherText.find(out, at + 1))
        ++outs;
    EXPECT_EQ(outs, 3u) << other;

    // An order without repeats has no repeats line.
    f.sheet.song.order = {0, 1, 2, 3};
    // With the order 0 1 2 3 each section is played once, so there is nothing to vary and the
    // whole request for variants disappears.
    EXPECT_FALSE(f.producer.arrangerUserPrompt(1).contains("The order visits"));
}

// Runs one table of replies through writer 0, the drums, whose strips are 0 and 4. Replies that
// need another writer or a changed sheet follow the table. In each result the first index is the
// section and the second the strip: cells hold the main parts, variants the repeat versions.
TEST(ProducerSongCallsTest, ArrangerReplies)
{
    SongFixture f;
    const AiProducer::Sheet& sheet = f.sheet;
    // The tom lane is there to be dropped when the reply is read against the sheet, whose kit has
    // no tom. Kick and snare are the lanes expected to survive.
    const std::string lanes = R"({"kick": "x...x...x...x...", "snare": "....x.......x...", "tom": "x.x.x.x.x.x.x.x."})";
    // Measures the velocity a lane hit has before any energy scaling, by calling the kit reader
    // directly. The energy case can then compare against a measured value instead of a copied
    // constant. The at(0) throws if the lanes gave no note, which fails the test instead of
    // reading past the end.
    const auto kitVelocity = [&](const std::string& slot) {
        Part part;
        AiProducer::readKitPart(songJson(slot), "lanes", 0x07, part);
        return part.notes.at(0).vel;
    };
    // One reply with its expected error text and a check of its own. The loop below tests what
    // every case shares, then hands the result to check.
    struct Case {
        const char* name;
        std::string reply;
        std::string error;
        std::function<void(const SongResult&)> check;
    };
    const std::vector<Case> cases {
        {"an empty array writes nothing", R"({"sections": []})", "",
            [](const SongResult& r) {
                // Four cells are expected even from an empty reply, one per section, so a caller
                // can index by section without asking whether the reply mentioned it. The ASSERT
                // leaves only this lambda, and the loop goes on to the next case.
                ASSERT_EQ(r.cells.size(), 4u);
                for (const auto& c : r.cells)
                    EXPECT_EQ(c.written, (std::array<bool, 8> {}));
            }},
        {"the type finds the section whatever its name",
            R"({"sections": [{"type": "chorus", "name": "verse", "slots": [{"slot": 0, "variant_lanes": )" + lanes
                + R"(}]}]})",
            "",
            [](const SongResult& r) {
                // The entry's type says chorus and its name says verse. Section 2 is the chorus,
                // so its variant is filled, and the empty variant at section 1 shows that the name
                // did not win.
                EXPECT_TRUE(r.variants[2].written[0]) << "the anchor's variant";
                EXPECT_FALSE(r.cells[2].written[0]) << "the anchor's main part is never replaced";
                EXPECT_FALSE(r.variants[1].written[0]);
            }},
        {"a name with other capitals and spaces",
            R"({"sections": [{"name": "  Bridge ", "slots": [{"slot": 0, "lanes": )" + lanes + "}]}]}", "",
            [](const SongResult& r) { EXPECT_TRUE(r.cells[3].written[0]); }},
        {"energy 1 scales by 0.6, energy 5 not at all",
            R"({"sections": [{"type": "intro", "slots": [{"slot": 0, "lanes": )" + lanes
                + R"(}]}, {"type": "bridge", "slots": [{"slot": 0, "lanes": )" + lanes + "}]}]}",
            "",
            [&](const SongResult& r) {
                // INTRO has energy 1 and BRIDGE energy 5, and both receive the same lanes. A first
                // hit of velocity v must therefore come out as 0.6 v in cells[0] and as v in
                // cells[3].
                const float full = kitVelocity(R"({"lanes": )" + lanes + "}");
                EXPECT_FLOAT_EQ(r.cells[0].parts[0].notes.at(0).vel, full * 0.6f);
                EXPECT_FLOAT_EQ(r.cells[3].parts[0].notes.at(0).vel, full);
                // The kick sits on semi 0 and the snare on semi 1, so a note above 1 would mean
                // that the tom lane had got through.
                for (const Note& n : r.cells[0].parts[0].notes)
                    EXPECT_LE(n.semi, 1) << "the kit holds no tom";
            }},
        {"slot numbers: 3.9, -0.5, and a text",
            R"({"sections": [{"type": "bridge", "slots": [{"slot": 3.9, "grid": "0 . . . 3 . . . 7 . . . 3 . . ."},
                {"slot": -0.5, "lanes": {"kick": "x..............."}}, {"slot": "2", "grid": "0:m - - -"}]}]})",
            "",
            [](const SongResult& r) {
                // Real slot numbers are cut toward zero, so 3.9 becomes 3 and -0.5 becomes 0.
                // Strip 3 does play in the bridge, but it is not one of writer 0's strips, so the
                // entry is dropped without an error.
                EXPECT_FALSE(r.cells[3].written[3]) << "strip 3 is the melody writer's";
                EXPECT_TRUE(r.cells[3].written[0]) << "-0.5 is strip 0";
                EXPECT_FALSE(r.cells[3].written[2]) << "a text is no slot";
            }},
        {"strips out of the section, foreign, without an instrument, ARP or FX",
            R"({"sections": [{"type": "intro", "slots": [{"slot": 1, "grid": "0 . . . . . . . . . . . . . . ."},
                {"slot": 7, "grid": "0"}, {"slot": 5, "grid": "0"}, {"slot": 6, "grid": "0"}, {"slot": 8}, {"slot": 1e7},
                "slot 1", null]}]})",
            "",
            [](const SongResult& r) {
                // The entries fail for different reasons: strips 1, 5, 6 and 7 are not writer 0's,
                // 8 and 1e7 lie past the eight strips, and the last two are not objects. The reply
                // as a whole still counts as read, with an empty error text.
                for (const auto& c : r.cells)
                    EXPECT_EQ(c.written, (std::array<bool, 8> {}));
            }},
        {"a groove answer is written and empty",
            R"({"sections": [{"type": "verse", "slots": [{"slot": 4, "mode": "groove", "grid": ""}]}]})", "",
            [](const SongResult& r) {
                // The written flag and the notes are separate facts. A strip that answers with
                // groove is marked written although it has no notes, so code that tests only for
                // notes would take the answer for a missing one.
                EXPECT_TRUE(r.cells[1].written[4]);
                EXPECT_TRUE(r.cells[1].parts[4].notes.empty());
            }},
        {"later entries overwrite earlier ones",
            R"({"sections": [{"type": "verse", "slots": [{"slot": 0, "lanes": {"kick": "x...x...x...x..."}}]},
                {"type": "verse", "slots": [{"slot": 0, "lanes": {"kick": "x..............."}}]}]})",
            "", [](const SongResult& r) { EXPECT_EQ(r.cells[1].parts[0].notes.size(), 1u); }},
        {"a section word that names nothing",
            R"({"sections": [{"type": "outro", "slots": [{"slot": 0, "lanes": {"kick": "x"}}]}, {"slots": 3}]})", "",
            [](const SongResult& r) {
                // The first entry names a section type this song lacks. The second has neither
                // type nor name, and a number where its slots should be. Both are skipped quietly.
                for (const auto& c : r.cells)
                    EXPECT_EQ(c.written, (std::array<bool, 8> {}));
            }},
    };
    // These checks hold whatever the reply says: writer and strips come from the call and the
    // sheet, and both lists have one entry for each of the four sections. The per-case checks rely
    // on that length when they index by section.
    for (const Case& c : cases) {
        const SongResult r = AiProducer::parseSongReply(0, songText(c.reply), sheet);
        EXPECT_EQ(r.writer, 0) << c.name;
        EXPECT_EQ(r.error.toStdString(), c.error) << c.name;
        EXPECT_EQ(r.strips, (std::array<bool, 8> {true, false, false, false, true, false, false, false})) << c.name;
        EXPECT_EQ(r.cells.size(), 4u) << c.name;
        EXPECT_EQ(r.variants.size(), 4u) << c.name;
        c.check(r);
    }

    // The bass writes its verse in degrees, as its anchor was written: they are read over the
    // chords (the bridge's over its own) and kept with the notes.
    const std::string degrees
        = R"({"sections": [{"type": "verse", "slots": [{"slot": 1, "grid": "@1 . . . @5 . . . @1 . . . @5 . . .",
        "variant": "@1 . . . @1 . . . @1 . . . @5 . @3 ."}]}]})";
    // The variant differs from the main grid in two places: its second beat plays @1 instead of
    // @5, and it adds @3 two steps before the end. It must therefore give a different list of
    // notes, which the last check of this block compares.
    const SongResult bass = AiProducer::parseSongReply(1, songText(degrees), sheet);
    ASSERT_TRUE(bass.cells[1].written[1]);
    EXPECT_FALSE(bass.cells[1].parts[1].notes.empty());
    EXPECT_FALSE(bass.cells[1].parts[1].degrees.notes.empty());
    EXPECT_TRUE(bass.variants[1].written[1]);
    EXPECT_NE(bass.variants[1].parts[1].notes, bass.cells[1].parts[1].notes);

    // 3.9 is strip 3, the melody writer's, which plays in the bridge.
    const SongResult lead = AiProducer::parseSongReply(3,
        songText(
            R"({"sections": [{"type": "bridge", "slots": [{"slot": 3.9, "grid": "0 . . . 3 . . . 7 . . . 3 . . ."}]}]})"),
        sheet);
    // The same entry was dropped when the drums sent it in the table above. Here the writer owns
    // strip 3, so it lands, which shows that ownership decided and not the number 3.9.
    EXPECT_TRUE(lead.cells[3].written[3]);
    EXPECT_FALSE(lead.cells[3].parts[3].notes.empty());

    // Two sections of one name: a name match lands in the later one.
    SongFixture same;
    // Only the names change; the types stay intro and bridge. The word PART matches no type, so
    // the search has to go by name, and it ignores capitals.
    same.sheet.song.sections[0].name = "part";
    same.sheet.song.sections[3].name = "part";
    const SongResult twice = AiProducer::parseSongReply(0,
        songText(R"({"sections": [{"name": "PART", "slots": [{"slot": 0, "lanes": {"kick": "x..."}}]}]})"), same.sheet);
    // Strip 0 plays in both INTRO and BRIDGE, so either section could have taken the part. Only
    // the choice between the equal names puts it in section 3.
    EXPECT_TRUE(twice.cells[3].written[0]);
    EXPECT_FALSE(twice.cells[0].written[0]);

    // No song on the sheet.
    SongFixture none;
    // A sheet without a song has its own error text, different from kShape, so a caller can tell
    // it from a reply that could not be read.
    none.sheet.song = {};
    EXPECT_EQ(AiProducer::parseSongReply(0, "{\"sections\": []}", none.sheet).error, "no song on the sheet");
}

// ---- The fills ----

TEST(ProducerSongCallsTest, FillsPrompt)
{
    // The opening is compared with a freshly built session sheet, not with copied text, so a
    // change to the sheet's wording does not break this test.
    SongFixture f;
    const juce::String user = f.producer.fillsUserPrompt();
    EXPECT_TRUE(user.startsWith(f.producer.sessionSheetForPrompt()
        + "\nTHE FILLS \xe2\x80\x94 THE FOURTH CALL. Write 2 different ONE-BAR fills"));
    // The six entries of the order, 0 1 2 1 2 3, give five seams, one for each neighbouring pair.
    // Repeated seams are kept, so VERSE to HOOK appears twice, in play order.
    EXPECT_TRUE(holds(user,
        "THE SEAMS this song has: INTRO\xe2\x86\x92VERSE VERSE\xe2\x86\x92HOOK HOOK\xe2\x86\x92VERSE "
        "VERSE\xe2\x86\x92HOOK HOOK\xe2\x86\x92"
        "BRIDGE\n"));
    EXPECT_TRUE(holds(user,
        "is SILENT for the fill bar**, so what you write here is the whole of what anyone hears:\n"
        "slot 0: KIT: \n  kick"));
    EXPECT_TRUE(holds(user, "slot 1: bass: "));
    EXPECT_TRUE(holds(user,
        "slot 4: top_loops: groove \xe2\x80\x94 the sample plays itself; it takes NO fill, leave it out\n\nEvery "
        "grid"));
    // Strip 4 is in the band and is listed with a request to leave it out, whereas a strip outside
    // the band, such as 2, is not mentioned at all.
    EXPECT_FALSE(holds(user, "slot 2:")) << "the chords are not in the fill band";
    EXPECT_TRUE(holds(user,
        "GENRE SHEET's own \xe2\x80\x9c"
        "Fills\xe2\x80\x9d examples are the house style"));
    EXPECT_TRUE(user.endsWith("one entry per strip of yours this fill speaks for]}, 2 entries]}\n"));

    // An order of one section has no seams, but the heading is still printed with nothing after
    // it. Only an empty order removes the heading too.
    f.sheet.song.order = {2};
    EXPECT_TRUE(holds(f.producer.fillsUserPrompt(), "THE SEAMS this song has:\n\nTHE FILL BAND"));
    f.sheet.song.order.clear();
    EXPECT_FALSE(f.producer.fillsUserPrompt().contains("THE SEAMS"));
}

TEST(ProducerSongCallsTest, FillsReplies)
{
    SongFixture f;
    const auto band = f.producer.fillBand;
    // One entry used wherever a fill must have notes. Its tom lane names a pad this kit lacks, so
    // only the kick hits should remain, which the loop below checks by their semi of 0.
    const std::string kick = R"({"slot": 0, "lanes": {"kick": "x...x...x...x...", "tom": "x.x.x.x.x.x.x.x."}})";
    // The count is the number of fills asked for. The expected names also settle the expected
    // fromProducer flag: it must be true exactly when the list is not empty.
    struct Case {
        const char* name;
        std::string reply;
        int count;
        std::vector<std::string> names;
        std::string error;
    };
    // In the first case five fills arrive and three are wanted. "empty" has no notes and uses up
    // no place, the one without a name becomes FILL, and "five" comes after the count is reached.
    // Names are kept in capitals. An empty fills array and a missing one end in different errors:
    // the first was read and held nothing, the second has the wrong shape.
    const std::vector<Case> cases {
        {"the first three that have notes",
            R"({"fills": [{"name": "a snare roll", "slots": [)" + kick + R"(]}, {"name": "empty", "slots": []},
                {"name": "the cut", "slots": [)"
                + kick + R"(]}, {"slots": [)" + kick + R"(]},
                {"name": "five", "slots": [)"
                + kick + "]}]}",
            3, {"A SNARE ROLL", "THE CUT", "FILL"}, ""},
        {"a count of 0 reads one",
            R"({"fills": [{"name": "one", "slots": [)" + kick + R"(]}, {"name": "two", "slots": [)" + kick + "]}]}", 0,
            {"ONE"}, ""},
        {"slots that are texts, booleans, too big, outside the band or without an instrument",
            R"({"fills": [{"name": "x", "slots": [{"slot": "0", "lanes": {"kick": "x"}}, {"slot": true, "lanes": {"kick": "x"}},
                {"slot": 1000000, "grid": "0"}, {"slot": 2, "grid": "0 . . ."}, {"slot": 7, "grid": "x..."}, 4]}]})",
            3, {}, "the fills reply named no strip this band has"},
        {"a kit's lane for a pad it does not hold",
            R"({"fills": [{"name": "toms", "slots": [{"slot": 0, "lanes": {"tom": "xxxx"}}]}]})", 3, {},
            "the fills reply named no strip this band has"},
        {"an empty array", R"({"fills": []})", 3, {}, "the fills reply named no strip this band has"},
        {"no fills array", R"({"fill": []})", 3, {}, kShape},
    };
    // The fills reader is given a band instead of a writer, so its result keeps writer at -1. The
    // degrees list runs parallel to the fills: degrees[i] belongs to fills[i], and the two must
    // stay the same length even when both are empty.
    for (const Case& c : cases) {
        const AiProducer::FillsResult r = AiProducer::parseFillsReply(band, songText(c.reply), f.sheet, c.count);
        EXPECT_EQ(r.writer, -1) << c.name;
        EXPECT_EQ(r.error.toStdString(), c.error) << c.name;
        EXPECT_EQ(r.fromProducer, !c.names.empty()) << c.name;
        std::vector<std::string> names;
        for (const auto& fill : r.fills)
            names.push_back(fill.name);
        EXPECT_EQ(names, c.names) << c.name;
        EXPECT_EQ(r.degrees.size(), r.fills.size()) << c.name;
        for (const auto& fill : r.fills)
            for (const Note& n : fill.parts[0])
                EXPECT_EQ(n.semi, 0) << c.name << ": only the kick pad";
    }

    // Slot numbers as reals: 3.9 is strip 3 (here in the band), -0.5 strip 0.
    std::array<bool, 8> withLead = band;
    // The fixture's fill band leaves strip 3 out, so without this line the 3.9 entry would be
    // dropped for its strip and would show nothing about how reals are read.
    withLead[3] = true;
    const auto reals = AiProducer::parseFillsReply(withLead,
        songText(R"({"fills": [{"name": "x", "slots": [{"slot": 3.9, "grid": "0 . 3 . 7 . 3 . 0 . 3 . 7 . 3 ."},
            {"slot": -0.5, "lanes": {"snare": "....x.......x..."}}]}]})"),
        f.sheet, 1);
    ASSERT_EQ(reals.fills.size(), 1u);
    EXPECT_FALSE(reals.fills[0].parts[3].empty());
    EXPECT_FALSE(reals.fills[0].parts[0].empty());

    // A bass grid in degrees is read over the last bar of the chords (G) and kept as degrees;
    // plain numbers fall back to a fill lane.
    const auto bass = AiProducer::parseFillsReply(band,
        songText(R"({"fills": [{"name": "walk", "slots": [{"slot": 1, "grid": "@1 . . . @1 . . . @5 . . . @5 . . ."}]},
            {"name": "plain", "slots": [{"slot": 1, "grid": "0 . . . 0 . . . 7 . . . 7 . . ."}]}]})"),
        f.sheet, 2);
    ASSERT_EQ(bass.fills.size(), 2u);
    // The ASSERT guards the [0] index below, which would read past the end if the grid had given
    // no notes.
    ASSERT_FALSE(bass.fills[0].parts[1].empty());
    EXPECT_FALSE(bass.degrees[0][1].notes.empty());
    // A semi may be negative, and % keeps the sign in C++, so 12 is added before the second %.
    // Both -5 and 19 become 7, which lets the check ignore the octave.
    EXPECT_EQ((bass.fills[0].parts[1][0].semi % 12 + 12) % 12, 7) << "G under the last bar, in A minor's G major";
    EXPECT_FALSE(bass.fills[1].parts[1].empty());
    // A fill covers one bar of 4 beats, so no note may ring past beat 4. The 1e-9 leaves room for
    // rounding in the sum of start and length.
    for (const auto& fill : bass.fills)
        for (const Note& n : fill.parts[1])
            EXPECT_LE(n.start + n.len, 4.0 + 1e-9) << "one bar";
}

// readFillRoles answers whether a grid was read as degrees. On a refusal the caller's notes must
// stay as they were, so that it can go on to read the grid another way.
TEST(ProducerSongCallsTest, FillRolesNeedADegreeContext)
{
    SongFixture f;
    // A note put there beforehand, so that a refused call which still cleared or rewrote the list
    // would be noticed.
    std::vector<Note> notes {{0.0, 1.0, 60, 1.0f}};
    harmony::DegreePart degrees;
    const juce::String grid = "@1 . . . @3 . . . @5 . . . @3 . . .";
    struct Case {
        const char* name;
        int slot;
        bool read;
    };
    for (const Case c : {Case {"a bass", 1, true}, Case {"a kit", 0, false}, Case {"a drum instrument", 4, false},
             Case {"no instrument", 7, false}}) {
        // Each case starts from its own copy, because a successful read may replace the notes and
        // would spoil the comparison for the cases after it.
        std::vector<Note> out = notes;
        EXPECT_EQ(AiProducer::readFillRoles(f.sheet, c.slot, grid, out, degrees), c.read) << c.name;
        if (!c.read)
            EXPECT_EQ(out, notes) << c.name << ": untouched";
    }
    // Strip, grid and master stay the same for the next two calls and only the anchor changes. A
    // main melody master is refused, while the same strip under a chord progression anchor is
    // read.
    f.sheet.master = 3;
    f.sheet.anchor = library::Anchor::mainMelody;
    std::vector<Note> out = notes;
    EXPECT_FALSE(AiProducer::readFillRoles(f.sheet, 3, grid, out, degrees)) << "a written melody master";
    f.sheet.anchor = library::Anchor::chordProgression;
    EXPECT_TRUE(AiProducer::readFillRoles(f.sheet, 3, grid, out, degrees));
    // The call just before shows that strip 3 is accepted in this state, so the refusal here comes
    // from the grid alone.
    EXPECT_FALSE(AiProducer::readFillRoles(f.sheet, 3, "x...x...", out, degrees)) << "no degrees in a drum lane";
}

// ---- The transitions ----

TEST(ProducerSongCallsTest, TransitionsPrompt)
{
    SongFixture f;
    const juce::String user = f.producer.transUserPrompt();
    EXPECT_TRUE(user.startsWith(f.producer.sessionSheetForPrompt() + "\nTHE TRANSITIONS \xe2\x80\x94 THE FIFTH CALL."));
    EXPECT_TRUE(
        holds(user, "lets go.\nWHERE EACH ONE GOES, in play order: INTRO\xe2\x86\x92VERSE VERSE\xe2\x86\x92HOOK"));
    // Unlike the arranger's prompt, this list includes HOOK, since the anchor section can take a
    // transition too. Each section appears once, in the sheet's order and not in play order,
    // because the reply wants one entry per section.
    EXPECT_TRUE(holds(user,
        "\nTHE SECTIONS, each with the word to answer with and how long it runs:\n  INTRO (intro), 8 bars, energy 1\n"
        "  VERSE (verse), 16 bars, energy 3\n  HOOK (chorus), 16 bars, energy 5\n  BRIDGE (bridge), 8 bars, energy "
        "5\n\nTHE SAME BAND as the fills"));
    // The sample strip's sentence is the one from the fills prompt with "transition" in place of
    // "fill". The two are checked separately so that neither call borrows the other's word.
    EXPECT_TRUE(holds(user,
        "slot 4: top_loops: groove \xe2\x80\x94 the sample plays itself; it takes NO transition, leave it out\n"));
    EXPECT_TRUE(
        user.endsWith("one entry per strip of the band this one speaks for]}, one entry per section listed]}\n"));
    // Without an order there are no seams to place a transition on, so the heading goes as well,
    // as it does in the fills prompt.
    f.sheet.song.order.clear();
    EXPECT_FALSE(f.producer.transUserPrompt().contains("WHERE EACH ONE GOES"));
}

TEST(ProducerSongCallsTest, TransitionsReplies)
{
    SongFixture f;
    const auto band = f.producer.fillBand;
    const std::string kick = R"([{"slot": 0, "lanes": {"kick": "x...x...x...xxxx"}}])";
    // Builds one entry of the reply. Section and name are pasted in as raw JSON, so callers bring
    // their own quotes and can also pass null or 3. Leaving slots out gives the kick part, while
    // passing "[]" gives an entry with no strips at all.
    const auto entry = [&kick](const char* section, const char* name, const std::string& slots = "") {
        return std::string(R"({"section": )") + section + R"(, "name": )" + name + R"(, "slots": )"
            + (slots.empty() ? kick : slots) + "}";
    };
    struct Case {
        const char* name;
        std::string reply;
        std::vector<std::pair<int, std::string>> want; // section, name
        std::string error;
    };
    // In the first case "lift" has no strips and so does not claim HOOK. "drop out" reaches the
    // same section by its type and takes it, and "sweep" comes too late. In the second, a name of
    // "fill" in any capitals, or null, is replaced by a word that depends on the section. A known
    // section whose strips all lie outside the band gives the same error as an unknown one, since
    // nothing is kept either way.
    const std::vector<Case> cases {
        {"by name, by type, and the first one with notes wins",
            "{\"transitions\": [" + entry("\"Hook\"", "\"lift\"", "[]") + ", " + entry("\"chorus\"", "\"drop out\"")
                + ", " + entry("\"HOOK\"", "\"sweep\"") + ", " + entry("\" Intro \"", "\"turn\"") + "]}",
            {{2, "DROP OUT"}, {0, "TURN"}}, ""},
        {"a plain fill takes the seam's kind",
            "{\"transitions\": [" + entry("\"intro\"", "\"Fill\"") + ", " + entry("\"verse\"", "\"fill\"") + ", "
                + entry("\"hook\"", "\"fill\"") + ", " + entry("\"bridge\"", "null") + "]}",
            {{0, "CUT"}, {1, "CRASH"}, {2, "MOVE"}, {3, "MOVE"}}, ""},
        {"entries without a usable section",
            "{\"transitions\": [" + entry("\"outro\"", "\"x\"") + ", " + entry("null", "\"x\"") + ", "
                + entry("\"unknown\"", "\"x\"") + ", " + entry("3", "\"x\"") + ", 7, [1]]}",
            {}, "the transitions reply named no section of this song"},
        {"only strips outside the band",
            "{\"transitions\": ["
                + entry("\"verse\"", "\"x\"", R"([{"slot": 2, "grid": "0 . . ."}, {"slot": 3, "grid": "0"}])") + "]}",
            {}, "the transitions reply named no section of this song"},
        {"not an object with an array", R"({"transitions": {"verse": {}}})", {}, kShape},
    };
    for (const Case& c : cases) {
        const AiProducer::TransResult r = AiProducer::parseTransReply(band, songText(c.reply), f.sheet);
        EXPECT_EQ(r.writer, -1) << c.name;
        EXPECT_EQ(r.error.toStdString(), c.error) << c.name;
        // Pairs are collected in the order the reader returns them, so the comparison also fixes
        // that order: the reply's own, with HOOK before INTRO in the first case.
        std::vector<std::pair<int, std::string>> got;
        for (const auto& one : r.transitions)
            got.emplace_back(one.section, one.fill.name);
        EXPECT_EQ(got, c.want) << c.name;
    }

    // Two sections of one name: the later one takes the transition.
    f.sheet.song.sections[1].name = "chorus";
    // Sections 1 and 2 now both answer to the word as a name, and the result must be 2. The
    // arranger's reader settles equal names the same way.
    f.sheet.song.sections[2].name = "chorus";
    const auto twice = AiProducer::parseTransReply(
        band, songText("{\"transitions\": [" + entry("\"CHORUS\"", "\"x\"") + "]}"), f.sheet);
    ASSERT_EQ(twice.transitions.size(), 1u);
    EXPECT_EQ(twice.transitions[0].section, 2);
}

// ---- Hostile replies ----

TEST(ProducerSongCallsTest, HostileRepliesEndInTheirFailureTexts)
{
    SongFixture f;
    const auto band = f.producer.fillBand;
    // The sizes are chosen around the 8 MiB limit. Ten are too many on their own. Nine of spaces
    // are legal JSON padding, so only the size can be the reason for refusal. Three texts of two
    // make 6 MiB, which fits, so that reply is read and fails on its content.
    const std::string tenMegabytes(10u * 1024u * 1024u, 'x');
    const std::string nineMegabytes(9u * 1024u * 1024u, ' ');
    const std::string twoMegabytes(2u * 1024u * 1024u, 'x');
    // About 200 KB, far below the size limit, so only the depth of nesting can cause the refusal.
    // The next string puts 300 levels inside an otherwise good object, to show that depth is also
    // checked below the top level.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepInside = R"({"sections": )" + std::string(300, '[') + std::string(300, ']') + "}";
    // A reply cut in the middle of a three-byte character.
    const std::string cut = std::string(R"({"fills": [{"name": "SNARE )") + "\xe2\x80";
    // One body goes to all three readers. The flag tells whether each must refuse the shape, or
    // read it and find nothing to use. A body of the second kind therefore needs all three arrays:
    // sections, fills and transitions.
    struct Case {
        const char* name;
        juce::String reply;
        bool shape; // every reader refuses its shape
    };
    const std::vector<Case> cases {
        {"empty", "", true},
        {"an array", "[1, 2, 3]", true},
        {"a text", "\"sections\"", true},
        {"a number", "1e999", true},
        {"not JSON", "Sure! Here are your parts:", true},
        {"NaN", "{\"sections\": NaN, \"fills\": NaN, \"transitions\": NaN}", true},
        {"members of the wrong types", R"({"sections": {"a": 1}, "fills": "x", "transitions": 12})", true},
        {"100000 brackets", songText(deep), true},
        {"too deep inside", songText(deepInside), true},
        {"10 MB of text", songText("\"" + tenMegabytes + "\""), true},
        {"valid JSON beyond the chat client's 8 MiB",
            songText(R"({"sections": [], "fills": [], "transitions": [])" + nineMegabytes + "}"), true},
        {"broken UTF-8", songText(cut), true},
        {"huge numbers and strange values",
            songText(R"({"sections": [{"type": "verse", "slots": [{"slot": 1e308, "bars": -1e308, "grid": 5},
                {"slot": -1e308}, {"slot": 9223372036854775807}, {"slot": 1, "grid": {"a": [1]}, "variant": []}]}],
                "fills": [{"name": 7, "slots": [{"slot": 1e308}, {"slot": 0, "lanes": 3}, {"slot": 1, "grid": null}]}],
                "transitions": [{"section": "verse", "name": [], "slots": [{"slot": 0, "lanes": "x"}]}]})"),
            false},
        {"three 2 MB texts inside a valid reply",
            songText(R"({"sections": [{"type": ")" + twoMegabytes + R"(", "slots": []}], "fills": [{"name": ")"
                + twoMegabytes + R"(", "slots": []}], "transitions": [{"section": ")" + twoMegabytes + "\"}]}"),
            false},
    };
    for (const Case& c : cases) {
        // Writer 1 is used because the strange-values reply has an entry for slot 1, the bass's
        // own strip. Its bad grid and variant are thus really looked at, not skipped as foreign.
        const SongResult song = AiProducer::parseSongReply(1, c.reply, f.sheet);
        const auto fills = AiProducer::parseFillsReply(band, c.reply, f.sheet, 3);
        const auto trans = AiProducer::parseTransReply(band, c.reply, f.sheet);
        if (c.shape) {
            EXPECT_EQ(song.error.toStdString(), kShape) << c.name;
            EXPECT_EQ(fills.error.toStdString(), kShape) << c.name;
            EXPECT_EQ(trans.error.toStdString(), kShape) << c.name;
        } else {
            // The readers differ on a reply that yields nothing: the arranger's treats it as a
            // success with no parts written, while the other two report an error.
            EXPECT_TRUE(song.error.isEmpty()) << c.name << ": " << song.error;
            EXPECT_EQ(fills.error, "the fills reply named no strip this band has") << c.name;
            EXPECT_EQ(trans.error, "the transitions reply named no section of this song") << c.name;
        }
        // Whatever the error text says, no notes may be left over from a bad reply, so a caller
        // that looks at the parts first finds nothing to play.
        for (const auto& cell : song.cells)
            for (const Part& part : cell.parts)
                EXPECT_TRUE(part.notes.empty()) << c.name;
        EXPECT_TRUE(fills.fills.empty()) << c.name;
        EXPECT_TRUE(trans.transitions.empty()) << c.name;
    }
}

} // namespace
} // namespace jorv::ui
