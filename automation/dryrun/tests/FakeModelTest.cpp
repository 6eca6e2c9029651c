// The dry run's fake chat model answers each kind of producer call in that call's format: the
// executive producer's plan read from the prompt's folders, progressions, heard loops and
// candidate lines and steered by the environment; the writers', fills and transitions replies
// from the prompt's strip, slot and section lines; the arranger's reply with grids adjusted to
// each section's energy and variants for repeated sections; and the song object from a genre
// sheet's form. Faults caught: a wrong pick among candidates, a prompt block read past its end,
// escaping left out, a misread environment value, a wrong energy rule or variant.
#include "automation/dryrun/FakeModel.h"
#include "automation/dryrun/tests/DryRunEnv.h"
#include "jorv/library/GenreSheet.h"
#include "jorv/library/Sheets.h"
#include "jorv/library/SongForm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using jorv::ui::FakeModel;

using jorv::test::DryEnv;
using jorv::test::QuietEnv;

// Switches on just the listed section types in a fresh SongAsk. The enum value is the index into
// `types`, so the order of the list and a type named twice make no difference.
jorv::library::SongAsk ask(std::initializer_list<jorv::library::SectionType> types)
{
    jorv::library::SongAsk a;
    for (const auto t : types)
        a.types[static_cast<std::size_t>(t)] = true;
    return a;
}

// Builds the fake with root "F", which is why the expected plan says "root": "F" whatever the
// brief. With the default `songAsk` no section type is asked for, and the reply then ends after
// its slots with no "song" object.
FakeModel model(const char* brief, jorv::library::SongAsk songAsk = {}, std::optional<std::string> genre = {})
{
    jorv::library::Target target;
    target.root = "F";
    target.genre = genre;
    return FakeModel(brief, target, songAsk);
}

std::string text(const juce::String& s)
{
    return s.toStdString();
}

// Substring search, so the long replies can be checked on the one line that matters. Needles that
// begin or end with a comma, bracket or newline also pin where that line stands in the JSON.
bool has(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

// The one producer test that compares the whole reply, so spaces, key order and line breaks all
// count. The empty prompt offers no folder, progression or candidate: "folder" and
// "progression_id" are null and no slot carries a "pick".
TEST(FakeModelProducerTest, AnEmptyPromptGivesTheDefaultPlanWordForWord)
{
    // Has to live until the reply is made: a JORV_AI_ variable left in the developer's shell would
    // otherwise change the plan.
    QuietEnv quiet;
    // Tempo, genre and swing are taken from the sheet itself, so a retuned house sheet does not
    // break the test. The other words of the plan are fixed text.
    const auto head = jorv::library::sheetHead(jorv::library::genreSheet("house"));
    const std::string expected = "{\"genre_sheet\": \"house\",\n \"tempo\": " + std::to_string(head.tempo)
        + ", \"root\": \"F\", \"scale\": \"minor\",\n \"genre\": \"" + head.appGenre
        + "\", \"genre2\": null,\n \"folder\": null,\n \"progression_id\": null, \"richness\": 1,\n \"swing\": "
        + std::to_string(head.swing)
        + ", \"energy\": 3,\n \"_fake_reasoning\": \"HEARD LOOPS holds no loop that fits, so the chords are "
          "written\",\n"
          " \"master\": {\"anchor\": \"CHORD PROGRESSION\", \"slot\": 4}, \"hero2\": null,\n \"band\": \"default\",\n"
          " \"options\": [{\"anchor\": \"POLY LOOP\", \"slot\": 4, \"why\": \"a chord loop that already plays the "
          "changes\"}, {\"anchor\": \"BASS MELODY\", \"slot\": 3, \"why\": \"the bass line carries it\"}, {\"anchor\": "
          "\"MAIN MELODY\", \"slot\": 5, \"why\": \"the hook on the lead\"}, {\"anchor\": \"MONO LOOP\", \"slot\": 5, "
          "\"why\": \"a vocal or lead loop rides it\"}, {\"anchor\": \"CHORD PROGRESSION\", \"slot\": 4, \"why\": "
          "\"written keys chords\"}],\n \"slots\": [\n"
          "  {\"slot\": 0, \"role\": \"DRUM KIT\", \"engine\": \"kit\", \"kit\": {\"name\": \"NIGHT DISCO\", \"pads\": "
          "[[\"punchy\", \"dark\"], [\"tight\"], [\"dry\"], [\"tight\", \"vintage\"], [\"vintage\"], [\"latin\"], "
          "null, "
          "[\"vintage\"]]}, \"intent\": \"the whole kit: four on the floor, the disco hats, a clap on the "
          "backbeat\"},\n"
          "  {\"slot\": 1, \"role\": \"ARP\", \"engine\": \"synth\", \"preset\": \"TRANCE PLUCK\", \"instrument\": "
          "\"keys_piano\", \"intent\": \"the second melody, an octave over the hook, sixteenths through the chord\"},\n"
          "  {\"slot\": 2, \"role\": \"TOP LOOP\", \"engine\": \"slice\", \"instrument\": \"top_loops\", \"style\": "
          "[\"vintage\"], \"intent\": \"a live top loop over the kit\"},\n"
          "  {\"slot\": 3, \"role\": \"BASS\", \"engine\": \"sample\", \"instrument\": \"bass\", \"style\": [\"dark\", "
          "\"deep\", \"analog\"], \"intent\": \"octave bass, roots under every kick\"},\n"
          "  {\"slot\": 4, \"role\": \"CHORDS\", \"engine\": \"sample\", \"instrument\": \"keys_piano\", \"style\": "
          "[\"rhodes\", \"warm\"], \"intent\": \"held sevenths, one voicing per change, under the bass\"},\n"
          "  {\"slot\": 5, \"role\": \"MAIN MELODY\", \"engine\": \"synth\", \"preset\": \"square lead\", "
          "\"instrument\": \"leads\", \"intent\": \"one hook, two bars, answers the bass\"},\n"
          "  {\"slot\": 6, \"role\": \"AMBIENT\", \"engine\": \"synth\", \"preset\": \"PAD\", \"instrument\": "
          "\"ambient\", \"intent\": \"a pad on the changing root, high and thin\"},\n"
          "  {\"slot\": 7, \"role\": \"PERC\", \"engine\": \"sample\", \"instrument\": \"percussion\", \"style\": "
          "[\"latin\"], \"intent\": \"a conga answering the hats, sparse\"}\n ]}";
    // The brief names no genre and the target has none either, yet the plan is on the "house"
    // sheet: that is the fallback checked here.
    EXPECT_EQ(text(model("slow and sad").reply("producer", "")), expected);
}

// Covers who decides the master when several sources speak. The variable wins over the brief, and
// a brief such as "acid house" wins over the heard loops, as its row gives BASS MELODY although
// three POLY loops are listed.
TEST(FakeModelProducerTest, TheAnchorFollowsTheEnvironmentTheBriefAndTheHeardLoops)
{
    QuietEnv quiet;
    // Holds both the summary counts and the L lines, because a POLY master also names a loop. Of
    // the three POLY loops listed, the second, L2, is the expected pick.
    const std::string heard = "HEARD LOOPS\nPOLY LOOP (chords): 4 by instrument: keys/piano 3\n"
                              "MONO LOOP (lines): 2 by instrument: vocals 2\n"
                              "L1: keys/piano POLY 120 a\nL2: keys/piano POLY 122 b\nL3: keys/piano POLY 124 c\n";
    struct Case {
        const char* brief;
        const char* anchorEnv; // null: unset
        const char* prompt;
        const char* masterLine;
    };
    // The value is an anchor name with an optional "@slot", and the name comes back in capitals.
    // "bass melody@9" lands on slot 7, the last one, and "main@x" on slot 0 as x is no number. An
    // empty value acts as unset, and "poly loop" without a slot takes slot 4, with no pick since
    // that prompt lists no loops.
    const Case cases[] = {
        {"acid house", nullptr, heard.c_str(),
            " \"master\": {\"anchor\": \"BASS MELODY\", \"slot\": 3}, \"hero2\": null,\n"},
        {"deep house", nullptr, heard.c_str(),
            " \"master\": {\"anchor\": \"MONO LOOP\", \"slot\": 5}, \"hero2\": null,\n"},
        {"deep disco", nullptr, heard.c_str(),
            " \"master\": {\"anchor\": \"POLY LOOP\", \"slot\": 4, \"pick\": \"L2\"}, \"hero2\": null,\n"},
        {"deep disco", "bass melody@9", heard.c_str(),
            " \"master\": {\"anchor\": \"BASS MELODY\", \"slot\": 7}, \"hero2\": null,\n"},
        {"deep disco", "main@x", "", " \"master\": {\"anchor\": \"MAIN\", \"slot\": 0}, \"hero2\": null,\n"},
        {"deep disco", "", "", " \"master\": {\"anchor\": \"CHORD PROGRESSION\", \"slot\": 4}, \"hero2\": null,\n"},
        {"deep disco", "poly loop", "", " \"master\": {\"anchor\": \"POLY LOOP\", \"slot\": 4}, \"hero2\": null,\n"},
        {"deep disco", "none", heard.c_str(), " \"master\": null, \"hero\": null, \"hero2\": null,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.brief) + " / " + (c.anchorEnv ? c.anchorEnv : "(unset)"));
        // Made anew in each round, inside the life of `quiet`, so one row's value cannot reach the
        // next. A null pointer unsets the variable, while "" sets it to an empty value; the table
        // holds both.
        DryEnv anchor("JORV_AI_ANCHOR", c.anchorEnv);
        const std::string reply = text(model(c.brief).reply("producer", c.prompt));
        EXPECT_TRUE(has(reply, c.masterLine)) << reply;
        // The list of options goes away only when the anchor is "none". The null pointer is
        // swapped for "" first, because a std::string must not be built from null.
        EXPECT_EQ(has(reply, " \"options\": ["), std::string(c.anchorEnv ? c.anchorEnv : "") != "none");
    }
    {
        DryEnv anchor("JORV_AI_ANCHOR", "none");
        // Here an empty value still counts, unlike for the anchor: the variable being set is
        // enough to turn the CHORDS strip into a loop under the band. The line then has neither
        // style words nor a pick.
        DryEnv loop("JORV_AI_CHORD_LOOP", "");
        EXPECT_TRUE(has(text(model("deep disco").reply("producer", heard)),
            "  {\"slot\": 4, \"role\": \"CHORDS\", \"engine\": \"sample\", \"instrument\": \"keys_piano\", "
            "\"intent\": \"a chord loop under the band\"},\n"));
    }
    {
        // A POLY LOOP master forced onto a prompt without heard loops has no loop to take its
        // instrument from, so the field is written as an empty string and not left out.
        DryEnv anchor("JORV_AI_ANCHOR", "poly loop");
        EXPECT_TRUE(has(text(model("deep disco").reply("producer", "")),
            "\"instrument\": \"\", \"intent\": \"the master: the loop that plays the chords\"}"));
    }
}

// Each row places one block in the prompt, often with a tempting line after its end. If reading
// ran on, "Disco Late", "three", "late" or P3 would become a choice.
TEST(FakeModelProducerTest, PromptBlocksAreReadWhereTheyStandAndNoFurther)
{
    QuietEnv quiet;
    struct Case {
        const char* prompt;
        const char* expected;
    };
    // With the brief "dark disco keys", "Disco Drums" shares one word and "Dark Disco Keys" all
    // three, so the second wins. The unindented DONE ends the block. The "\r\n" row checks that no
    // carriage return gets into the name, and the quoted row that quotes and backslashes are
    // escaped. Among progressions a blank line is skipped but "then" ends the list, and "solo :"
    // loses its trailing space.
    const Case cases[] = {
        // Folders: the best fitting one, ties kept in listed order, one ':' at position 2 gives none.
        {"YOUR FOLDERS:\n  Disco Drums: 12\n  Dark Disco Keys: 4\n  :b\nDONE\n  Disco Late: 9\n",
            " \"folder\": \"Dark Disco Keys\",\n"},
        {"YOUR FOLDERS:\r\n  a:b\r\n  Dark Keys: 3\r\n", " \"folder\": \"Dark Keys\",\n"},
        {"YOUR FOLDERS:\n  My \"dark\" \\ pack: 3\n", " \"folder\": \"My \\\"dark\\\" \\\\ pack\",\n"},
        // Progressions: the second listed id, the only one, none after an empty header.
        {"THE PROGRESSIONS:\n- one: i iv\n\n- two: i v\nthen\n- three: x\n", " \"progression_id\": \"two\","},
        {"THE PROGRESSIONS:\n- solo : i\n", " \"progression_id\": \"solo\","},
        {"THE PROGRESSIONS:\nnothing\n- late: x\n", " \"progression_id\": null,"},
        // The bass candidates and the riser.
        {"bass:\n  P1: a\n  P2: b\nx\n  P3: c\n", ", \"pick\": \"P2\", \"intent\": \"octave bass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        const std::string reply = text(model("dark disco keys").reply("producer", c.prompt));
        EXPECT_TRUE(has(reply, c.expected)) << reply;
    }
    // The first "F" line with a digits-only id and ": rise" is the riser of a song's slot 7.
    const std::string reply = text(model("x", ask({jorv::library::SectionType::chorus}))
                                       .reply("producer", "FX:\n  Fa: rise\n  F12: hit\n  F7: rise up\n  F9: rise\n"));
    // Fa fails for its letter and F12 for being a hit. F7 passes although "rise up" goes on after
    // the word, and it comes before F9. The needle runs on into the song, so slot 7 must be the
    // last slot and a comma must join the two parts.
    EXPECT_TRUE(has(reply,
        "\"instrument\": \"fx\", \"pick\": \"F7\", \"intent\": \"a riser into every drop\"}\n ],\n"
        " \"song\": {\"anchor\": \"chorus\",\n"))
        << reply;
    // The nine last characters are the end of the fill band, the brace closing the song, a newline
    // and the brace closing the reply. Comparing the tail shows that nothing follows the song.
    EXPECT_EQ(reply.substr(reply.size() - 9), "[0, 1]}\n}");
}

// Checks that each variable replaces its own lines and leaves the JSON around them whole, first
// with both set to quote the brief, then with other values and no song asked.
TEST(FakeModelProducerTest, TheBandAndProgressionVariablesShapeTheirLines)
{
    QuietEnv quiet;
    {
        DryEnv band("JORV_AI_BAND", "brief");
        DryEnv prog("JORV_AI_PROG", "brief");
        // The brief carries quotes and a double space on purpose. The expected excerpt stops
        // before "bass", keeps one of the two spaces at its end and has its quotes escaped, so a
        // change in how the words are cut or escaped shows up.
        const std::string reply
            = text(model("\"dark disco\" with  bass", ask({jorv::library::SectionType::verse})).reply("producer", ""));
        EXPECT_TRUE(has(reply, " \"band\": {\"brief_asks\": \"\\\"dark disco\\\" with \"},\n")) << reply;
        EXPECT_TRUE(has(reply, " \"progression_from_brief\": \"\\\"dark disco\\\" with \",\n"));
        EXPECT_TRUE(has(reply, " \"slots\": [\n  {\"slot\": 0,"));
        // In this song plan slots 1 and 2 are written as null and not dropped, so the bass stays
        // the fourth entry, at index 3.
        EXPECT_TRUE(has(reply, "},\n  null,\n  null,\n  {\"slot\": 3,"));
        EXPECT_TRUE(has(reply, "\"intent\": \"a riser into the chorus, on the seam\"},\n"));
        EXPECT_TRUE(has(reply, "\"intent\": \"a conga answering the hats, sparse\"}\n ],\n \"song\": "));
        // A progression taken from the brief stands in place of the id line, and "richness"
        // belongs to that line, so it must be gone too.
        EXPECT_FALSE(has(reply, "richness"));
    }
    {
        // "check" changes a strip's preset but not the "band" line, which still reads "default".
        // "invent" gives an id of its own followed by the chords, since no listed progression has
        // that id.
        DryEnv band("JORV_AI_BAND", "check");
        DryEnv prog("JORV_AI_PROG", "invent");
        const std::string reply = text(model("x").reply("producer", ""));
        EXPECT_TRUE(has(reply, " \"progression_id\": \"my-own-groove\",\n \"progression\": [{\"chord\": \"0:m7\""));
        EXPECT_TRUE(has(reply, "\"preset\": \"DISCO STRINGS\""));
        EXPECT_TRUE(has(reply, " \"band\": \"default\",\n"));
    }
}

// The stage name chooses the format of the reply, and the lines of the prompt choose the slots in
// it.
TEST(FakeModelLaterCallsTest, FillsTransitionsAndWritersAnswerTheListedSlots)
{
    const FakeModel fake = model("x");
    // "Write 2" gives two fills. The bass on slot 3 gets a plain grid, while the kit on slot 0 is
    // moved to the end and gets lanes, its snare lane repeating that same grid. Slot 5 is listed
    // as a groove and gets no part in the fills.
    EXPECT_EQ(text(fake.reply("writer:drums fills",
                  "THE FOURTH CALL. Write 2 fills\nslot 0: KIT pads\nslot 3: bass line\nslot 5: leads groove\n")),
        "{\"fills\": [\n"
        "  {\"name\": \"SNARE ROLL\", \"slots\": [{\"slot\": 3, \"grid\": \"x.x.x.x.xxxxXXXX\"}, {\"slot\": 0, "
        "\"lanes\": "
        "{\"snare\": \"x.x.x.x.xxxxXXXX\", \"kick\": \"x.......x.......\", \"crash\": \"...............x\"}}]},\n"
        "  {\"name\": \"KICK OUT\", \"slots\": [{\"slot\": 3, \"grid\": \"....X.......X...\"}, {\"slot\": 0, "
        "\"lanes\": "
        "{\"snare\": \"....X.......X...\", \"kick\": \"x.......x.......\", \"crash\": \"...............x\"}}]}\n]}");
    // The number after "Write" is held to at most six, so 9 gives 6. With no number, or no prompt
    // at all, there are three fills.
    const struct {
        const char* prompt;
        int fills;
    } counts[] = {{"THE FOURTH CALL. Write 9 fills", 6}, {"THE FOURTH CALL. Write none", 3}, {"", 3}};
    for (const auto& c : counts) {
        const std::string reply = text(fake.reply("writer:drums fills", c.prompt));
        int found = 0;
        // Counts the openings of the fill objects. The objects inside them start with "slot", so
        // they are not counted, and searching on from `at + 1` stops the same one from being found
        // again.
        for (std::size_t at = reply.find("{\"name\""); at != std::string::npos; at = reply.find("{\"name\"", at + 1))
            ++found;
        EXPECT_EQ(found, c.fills) << c.prompt;
    }

    std::string sections = "THE SECTIONS\n";
    // Eight sections are more than the six transition names, so the seventh and eighth must begin
    // the list again with LIFT and TURN.
    for (int i = 0; i < 8; ++i)
        sections += "  part" + std::to_string(i) + " (16 bars)\n";
    const std::string moves = text(fake.reply("writer:drums transitions", sections + "slot 2: hihat\n"));
    std::string names;
    for (std::size_t at = moves.find("\"name\": \""); at != std::string::npos; at = moves.find("\"name\": \"", at + 1))
        names += moves.substr(at + 9, moves.find('"', at + 9) - at - 9) + ",";
    EXPECT_EQ(names, "LIFT,TURN,DROP OUT,SWEEP,CUT,PUSH,LIFT,TURN,");
    EXPECT_TRUE(has(moves,
        "  {\"section\": \"part0\", \"name\": \"LIFT\", \"slots\": [{\"slot\": 2, \"grid\": "
        "\"x...x...x...x.xx\"}]},\n"));
    // Without a list of sections the reply is still a well-formed object holding an empty list.
    EXPECT_EQ(text(fake.reply("writer:drums transitions", "")), "{\"transitions\": [\n\n]}");

    // Strips are read from below "YOUR STRIPS" to the blank line, so slot 6 gets no answer. The
    // self-playing strip gets groove mode, one bar and an empty grid. The two PLAIN NUMBERS strips
    // get 16 steps in each of two bars, split by "|", and the kit gets lanes but no style.
    EXPECT_EQ(text(fake.reply("writer:chords wave 1",
                  "intro\nYOUR STRIPS\nslot 2: keys_piano voiced, plays itself\nslot 3: 808 line PLAIN NUMBERS\n"
                  "slot 5: leads hook PLAIN NUMBERS\nslot 0: KIT all\n\nslot 6: ambient\n")),
        "{\"slots\": [\n"
        "  {\"slot\": 2, \"style\": [\"dark\"], \"bars\": 1, \"mode\": \"groove\", \"grid\": \"\", \"strum\": true},\n"
        "  {\"slot\": 3, \"style\": [\"dark\"], \"bars\": 2, \"mode\": \"sequenced\", \"grid\": \"0 0 12 0 3 . 0 7 0 . "
        "10 "
        "0 12 . 3 5 | 0 0 12 0 3 . 0 7 0 . 10 0 15 . 12 10\"},\n"
        "  {\"slot\": 5, \"style\": [\"dark\"], \"bars\": 2, \"mode\": \"sequenced\", \"grid\": \". . 7 - . . 7 - . . "
        "9 "
        "- . 7 . 4 | . . 7 - . . 7 - . . 10 - 7 - - .\"},\n"
        "  {\"slot\": 0, \"bars\": 2, \"mode\": \"sequenced\", \"lanes\": {\"kick\": "
        "\"x...x...x...x...|x...x...x...x.x.\", "
        "\"snare\": \"....x.......x...|....x.......x..g\", \"clap\": \"....x.......x...|....x.......x...\", \"chat\": "
        "\"x.x.x.x.x.x.x.x.|x.x.x.x.x.x.x.x.\", \"ohat\": \"..x...x...x...x.|..x...x...x...x.\", \"perc\": "
        "\"...x......x.....|...x......x.....\", \"tom\": \"................|............xx..\", \"crash\": "
        "\"x...............|................\"}}\n]}");
    // A stage name with a suffix in brackets is still answered as a writer, and a prompt without
    // the strips header gives an empty list of slots.
    EXPECT_EQ(text(fake.reply("writer:bass (option leader)", "no strips")), "{\"slots\": [\n\n]}");
}

// Compares a full arrangement in which energy, a strip that is out, the repeats and the anchor all
// take part, then a quiet one without repeats.
TEST(FakeModelArrangementTest, GridsFollowEnergyAndRepeatedSectionsGetVariants)
{
    const FakeModel fake = model("x");
    // The anchor "hook" has no section line as it is already written; its type comes from the
    // brackets and its slots from the two unindented lines at the end. Verse and hook are both
    // named as repeated, so both need variants, while the intro is visited once and needs none.
    const std::string prompt = "The anchor section is hook (chorus), written first.\n"
                               "section intro (intro), energy 1\n"
                               "  slot 2: hihat shuffle\n"
                               "  slot 3: bass OUT in this section\n"
                               "section verse (verse), energy 5\n"
                               "  slot 0: KIT\n"
                               "  slot 1: snare\n"
                               "  slot 3: bass\n"
                               "  slot 4: vocals\n"
                               "The order visits verse hook more than once.\n"
                               "slot 0: KIT (2 bars): lanes\n"
                               "slot 3: bass (2 bars): line\n";
    // The intro leaves out slot 3, marked OUT. In the verse the kit's variant drops the "chat"
    // lane, and the snare and bass variants fall silent for the last four steps: the snare loses
    // its hit on step 12, counted from 0. Vocals play as a groove and get no variant. The chorus
    // entry has variants only, since its grids exist already.
    EXPECT_EQ(text(fake.arrangement(prompt)),
        "{\"sections\": [\n"
        "  {\"type\": \"intro\", \"slots\": [\n"
        "    {\"slot\": 2, \"bars\": 2, \"mode\": \"sequenced\", \"grid\": \"x...x...x...x...\"}]},\n"
        "  {\"type\": \"verse\", \"slots\": [\n"
        "    {\"slot\": 0, \"bars\": 2, \"mode\": \"sequenced\", \"lanes\": {\"kick\": "
        "\"x...x...x...x...|x...x...x...x.x.\", "
        "\"snare\": \"....x.......x...|....x.......x..g\", \"clap\": \"....x.......x...|....x.......x...\", \"chat\": "
        "\"x.x.x.x.x.x.x.x.|x.x.x.x.x.x.x.x.\", \"ohat\": \"..x...x...x...x.|..x...x...x...x.\", \"perc\": "
        "\"...x......x.....|...x......x.....\", \"tom\": \"................|............xx..\", \"crash\": "
        "\"x...............|................\"}, \"variant_lanes\": {\"kick\": \"x...x...x...x...|x...x...x...x.x.\", "
        "\"snare\": \"....x.......x...|....x.......x..g\", \"clap\": \"....x.......x...|....x.......x...\", \"ohat\": "
        "\"..x...x...x...x.|..x...x...x...x.\", \"perc\": \"...x......x.....|...x......x.....\", \"tom\": "
        "\"................|............xx..\", \"crash\": \"x...............|................\"}},\n"
        "    {\"slot\": 1, \"bars\": 2, \"mode\": \"sequenced\", \"grid\": \"X...X.......X...\", \"variant\": "
        "\"X...X...........\"},\n"
        "    {\"slot\": 3, \"bars\": 2, \"mode\": \"sequenced\", \"grid\": \"@B . @8 . @B . @8 . @B . @8 . @B . @5 . | "
        "@B . @8 . @B . @8 . @B . @8 . @B . @> .\", \"variant\": \"@B . @8 . @B . @8 . @B . @8 . @B . @5 . | @B . @8 . "
        "@B . @8 . @B . @8 . . . . .\"},\n"
        "    {\"slot\": 4, \"bars\": 1, \"mode\": \"groove\", \"grid\": \"\"}]},\n"
        "  {\"type\": \"chorus\", \"slots\": [\n"
        "    {\"slot\": 0, \"bars\": 2, \"mode\": \"sequenced\", \"variant_lanes\": {\"kick\": "
        "\"x...x...x...x...|x...x...x...x.x.\", \"snare\": \"....x.......x...|....x.......x..g\", \"clap\": "
        "\"....x.......x...|....x.......x...\", \"ohat\": \"..x...x...x...x.|..x...x...x...x.\", \"perc\": "
        "\"...x......x.....|...x......x.....\", \"tom\": \"................|............xx..\", \"crash\": "
        "\"x...............|................\"}},\n"
        "    {\"slot\": 3, \"bars\": 2, \"mode\": \"sequenced\", \"variant\": \"@B . @8 . @B . @8 . @B . @8 . @B . @5 "
        ". | "
        "@B . @8 . @B . @8 . @B . @8 . . . . .\"}]}\n]}");

    // Low energy thins drums and opens a bass's octaves; without repeats the anchor is left out.
    const std::string low = text(fake.arrangement("The anchor section is hook (chorus)\n"
                                                  "section intro (intro), energy 2\n  slot 3: bass\n  slot 5: kick\n"
                                                  "slot 3: bass (2 bars): x\n"));
    // At energy 2 each "@8" of the bass becomes "-", while the closing "@5" and "@>" stay. The
    // kick keeps two hits in its bar, on steps 0 and 8.
    EXPECT_TRUE(has(low, "\"grid\": \"@B . - . @B . - . @B . - . @B . @5 . | @B . - . @B . - . @B . - . @B . @> .\"}"));
    EXPECT_TRUE(has(low, "\"grid\": \"x.......x.......\"}"));
    // The anchor's slot 3 is listed here too, but no line names it as repeated, so there is no
    // variant to write and no chorus entry.
    EXPECT_FALSE(has(low, "chorus"));
    EXPECT_EQ(text(fake.arrangement("")), "{\"sections\": [\n\n]}");
}

// Uses a sheet that exists and one that does not, to show which parts come from the form and which
// have a fallback.
TEST(FakeModelSongTest, TheSongObjectFollowsTheAskedTypesAndTheSheetsForm)
{
    using jorv::library::SectionType;
    const auto form = jorv::library::sheetForm(jorv::library::genreSheet("house"));
    const FakeModel verseAndChorus = model("x", ask({SectionType::verse, SectionType::chorus}));
    const std::string song = text(verseAndChorus.song("house"));
    std::string order;
    // Walks the form's order and keeps the asked types, repeats included, so the expected order
    // follows the sheet if its form is edited.
    for (const SectionType t : form.order)
        if (t == SectionType::verse || t == SectionType::chorus)
            order += std::string(order.empty() ? "" : ", ") + "\"" + jorv::library::sectionTypeWord(t) + "\"";
    // Slot 5, the leads, is missing from the verse's plays; the chorus below plays all eight
    // slots. Name and bars come from the form.
    const std::string verseLine = "   {\"type\": \"verse\", \"name\": \"" + form.nameOf(SectionType::verse)
        + "\", \"bars\": " + std::to_string(form.barsOf(SectionType::verse)) + ", \"plays\": [0, 1, 2, 3, 4, 6, 7]";
    // `rfind` with position 0 can match only at the very start, so this asks whether the song
    // begins with this text.
    EXPECT_EQ(song.rfind("{\"anchor\": \"chorus\",\n  \"sections\": [\n" + verseLine, 0), 0u) << song;
    EXPECT_TRUE(has(song, "{\"slot\": 7, \"intent\": \"the percussion in the verse: thinner than the anchor\"}"));
    EXPECT_TRUE(has(song, "\"plays\": [0, 1, 2, 3, 4, 5, 6, 7]"));
    EXPECT_TRUE(has(song, "{\"slot\": 5, \"intent\": \"the leads in the chorus: as written\"}"));
    EXPECT_TRUE(has(song, "],\n  \"order\": [" + order + "],\n  \"fill_band\": [0, 1]}")) << song;

    // With an unknown sheet the section is named after its type, lasts 8 bars and the order is
    // empty. The anchor is still "chorus" although only a bridge was asked for. The bridge also
    // brings its own progression, two chords of 8 beats each.
    const std::string bridge = text(model("x", ask({SectionType::bridge})).song("no such sheet"));
    EXPECT_EQ(bridge,
        "{\"anchor\": \"chorus\",\n  \"sections\": [\n   {\"type\": \"bridge\", \"name\": \"bridge\", \"bars\": 8, "
        "\"plays\": [2, 4, 6, 7], \"intents\": [{\"slot\": 2, \"intent\": \"the hihat in the bridge: thinner than the "
        "anchor\"}, {\"slot\": 4, \"intent\": \"the keys_piano in the bridge: thinner than the anchor\"}, {\"slot\": "
        "6, "
        "\"intent\": \"the ambient in the bridge: thinner than the anchor\"}, {\"slot\": 7, \"intent\": \"the "
        "percussion in the bridge: thinner than the anchor\"}], \"progression\": [{\"chord\": \"8:M7\", \"beats\": 8}, "
        "{\"chord\": \"5:m7\", \"beats\": 8}]}],\n  \"order\": [],\n  \"fill_band\": [0, 1]}");
}

} // namespace
