// The dry run drives the real producer against the fake model on a generated library and
// writes the designed report: the whole report is compared with the stored one (every reply
// read back through the producer's own readers), and two runs give the same bytes although the
// writer pool runs its calls at once. Around it: the song request read from the environment,
// the report's destination and line ends, the frames of the callback blocks, the song and row
// reports, and a producer that refuses to start ending the run at once instead of leaving it
// waiting. Faults caught: a report that changes between runs, a reply the producer cannot read,
// a misread song request, a file that keeps an older report or LF line ends, a block framed or
// counted wrongly, a run that never ends.
//
// The stored report is regenerated only on purpose: run this test with JORV_DRY_REGENERATE set.
#include "automation/dryrun/AiDryRun.h"
#include "app/Diagnostics.h"
#include "automation/dryrun/tests/DryLibrary.h"
#include "automation/dryrun/tests/DryRunEnv.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/GuiHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using jorv::ui::AiDryRun;
using jorv::ui::AiProducer;

using jorv::test::DryEnv;
using jorv::test::PlainDryEnv;

// Gives the file's content with its line ends as they are on disk, so the tests can tell CR LF
// from LF. A file that can't be loaded leaves the block empty and yields an empty string, with no
// error raised here.
std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block.toString().toStdString();
}

// The folder is fixed at compile time by a macro, so the temporary home the tests set up does not
// move it.
juce::File storedReport()
{
    return juce::File(JORV_DRY_REPORT_DIR).getChildFile("dry-run-report.txt");
}

TEST(AiDryRunWholeTest, TheReportMatchesTheStoredOneAndRepeatsByteForByte)
{
    // Declared before any AiDryRun in the test, so they are destroyed after it.
    jorv::test::GuiHome env;
    PlainDryEnv plain;
    // The run loads its rows from this folder: the "Library: 18 rows" expected below counts what
    // writeDryLibrary puts here.
    const juce::File support = jorv::ui::productSupportFolder("Jorv Studio");
    ASSERT_TRUE(jorv::test::writeDryLibrary(support));
    // A key an older version left in the settings file: reading keys would take it (and hand
    // it to the keyring); the fake model needs none, so neither it nor the keyring is read.
    const juce::String legacy = "{\"provider\": \"openai\", \"openai_key\": \"sk-proj-legacy0123456789abcdefghij\"}";
    ASSERT_TRUE(support.getChildFile("ai.json").replaceWithText(legacy));
    std::string reports[2];
    // Both runs share one home and library but have their own AiDryRun and their own file.
    // Whatever the first run leaves on disk is there for the second, and the bytes must still
    // match.
    for (int run = 0; run < 2; ++run) {
        // Neither "reports" nor "run 0" exists yet, so the run has to make the missing folders
        // itself, including one with a space in its name.
        const juce::File file = env.home.home().getChildFile("reports/run " + juce::String(run) + "/dry.txt");
        AiDryRun dry;
        bool done = false;
        dry.start("dark disco with a bass that leads", file.getFullPathName(), [&done] { done = true; });
        // The end of the run is known only through the callback, so the test pumps until it has
        // set the flag. The ASSERT keeps a run that timed out from being compared half written.
        ASSERT_TRUE(jorv::test::GuiHome::pumpUntil([&done] { return done; }, 120000));
        EXPECT_TRUE(dry.producer.apiKey.isEmpty());
        reports[run] = bytesOf(file);
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_FALSE(jorv::ui::diag::readAll().contains("ai keys:"));
    // The settings file must come out unchanged: a run that took the key out of it, or rewrote it
    // in another layout, would fail here.
    EXPECT_EQ(support.getChildFile("ai.json").loadFileAsString(), legacy);

    const std::string& report = reports[0];
    // Every call was read back by the producer: no fallback, a parsed sheet from the model,
    // written parts, the arranger, fills from the producer, named transitions, the closing blocks.
    for (const char* line : {"JORV_AI_DRY \xe2\x80\x94 the AI producer v2 against a fake model. Brief: \"dark disco "
                             "with a bass that leads\". Library: 18 rows. No network call is made.\r\n",
             "\r\n===== the sheet, as parsed =====\r\nfromModel=yes",
             "\r\n===== producer \xc2\xb7 reply (fake model) =====", " wave 1, as parsed =====\r\n",
             " wave 3 (the arranger), as parsed =====\r\n",
             "===== the fill crate, as parsed =====\r\nfrom the producer\r\n  SNARE ROLL:",
             "===== the transitions, as parsed =====\r\n  LIFT (section 0, ",
             "\r\n===== the row, as it would land =====", "\r\nplan: "}) {
        // Each fragment is looked for on its own, so this loop says nothing about order. Its use
        // is to name the part that is missing, which the whole-file comparison at the end does
        // not.
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    // FALLBACK is the word onError puts in its block heading, so its absence shows that no
    // producer error was reported during the run.
    EXPECT_EQ(report.find("FALLBACK"), std::string::npos);
    // The closing block is exactly 20 bytes: 16 for the heading and 2 for each of the two CR LF
    // pairs.
    EXPECT_EQ(report.substr(report.size() - 20), "\r\n===== done =====\r\n");

    // This comes after the checks above but before the comparison below, which therefore compares
    // the new report with itself when the variable is set. Read the changed file before keeping
    // it.
    if (std::getenv("JORV_DRY_REGENERATE") != nullptr) {
        storedReport().getParentDirectory().createDirectory();
        // Writes the bytes as they are; a text write could convert the line ends and the stored
        // file would no longer match.
        ASSERT_TRUE(storedReport().replaceWithData(report.data(), report.size()));
    }
    ASSERT_TRUE(storedReport().existsAsFile()) << "no stored report: run once with JORV_DRY_REGENERATE set";
    // A plain equality inside EXPECT_TRUE keeps a mismatch short: EXPECT_EQ would print both
    // reports in full.
    EXPECT_TRUE(bytesOf(storedReport()) == report) << "the report differs from " << storedReport().getFullPathName();
}

TEST(AiDryRunStartTest, ARefusedStartEndsTheRunAtOnce)
{
    jorv::test::GuiHome env;
    PlainDryEnv plain;
    const juce::File file = env.home.home().getChildFile("refused.txt");
    AiDryRun dry;
    dry.producer.running.store(true); // a build of its own is going: start refuses
    bool done = false;
    dry.start("slow dub", file.getFullPathName(), [&done] { done = true; });
    // No pumping here: on a refusal the callback has to run before start returns.
    EXPECT_TRUE(done);
    const std::string report = bytesOf(file);
    // The last 17 bytes are the 15 of the message and its CR LF. The report is written even though
    // nothing was built.
    EXPECT_EQ(report.substr(report.size() - 17), "could not start\r\n");
    // The flag was raised by hand with no build behind it, so the test lowers it again before dry
    // is destroyed.
    dry.producer.running.store(false);
}

TEST(AiDryRunStartTest, TheReportFileIsMadeEmptiedAndWrittenWithCrLf)
{
    jorv::test::GuiHome env;
    PlainDryEnv plain;
    const juce::File file = env.home.home().getChildFile("deep/er/report.txt");
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    // The path given to start below is relative and must resolve against this folder, which makes
    // it the same file as the absolute path above.
    env.home.home().setAsCurrentWorkingDirectory();
    {
        AiDryRun dry;
        dry.producer.running.store(true);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        // Old content at the same path: a start that appended instead of emptying the file would
        // leave the word "older" in it.
        ASSERT_TRUE(file.replaceWithText("an older, longer report that must go\n"));
        dry.start("x", "deep/er/report.txt", [] {});
        // Mixes a lone LF with a CR LF. The first must gain a CR, the second must not get another,
        // and nothing is added after the final "c".
        dry.emit("a\nb\r\nc");
        dry.producer.running.store(false);
    }
    const std::string report = bytesOf(file);
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" test. The banner is written before the refusal.
    EXPECT_EQ(report.rfind("JORV_AI_DRY \xe2\x80\x94 the AI producer v2", 0), 0u) << report;
    EXPECT_EQ(report.find("older"), std::string::npos);
    // 24 bytes: 17 for the refusal line, then "a" and "b" with 3 each and a bare "c".
    EXPECT_EQ(report.substr(report.size() - 24), "could not start\r\na\r\nb\r\nc");
    // The first LF must sit right behind the first CR, so the banner line too ends in CR LF.
    EXPECT_EQ(report.find("\n"), report.find("\r\n") + 1);
    cwd.setAsCurrentWorkingDirectory();
}

TEST(AiDryRunStartTest, TheMeasuringPassFilesGroovesAndShapesOnceAndTheKeptLoopNeedsAMap)
{
    jorv::test::GuiHome env;
    PlainDryEnv plain;
    DryEnv measure("JORV_GROOVE_MEASURE", "");
    DryEnv keep("JORV_AI_KEEP_LOOP", "");
    const juce::File support = jorv::ui::productSupportFolder("Jorv Studio");
    ASSERT_TRUE(jorv::test::writeDryLibrary(support));
    // Beside the generated rows (whose files are missing): a real two-bar drum loop filed at
    // the tempo it plays, a real riser, and a loop file that does not decode.
    const juce::File packs = env.home.home().getChildFile("packs");
    ASSERT_TRUE(packs.createDirectory());
    const juce::File beat = packs.getChildFile("Beat 120.wav");
    const juce::File riser = packs.getChildFile("Riser.wav");
    const juce::File broken = packs.getChildFile("Broken Loop 120.wav");
    // Two bars at 120, the same tempo the row is filed under below. That agreement is why the
    // report must not hold a "tempo: " line.
    ASSERT_TRUE(jorv::test::writeWav(beat.getFullPathName().toStdString(), jorv::test::drumLoop(120.0, 2).audio));
    ASSERT_TRUE(jorv::test::writeWav(riser.getFullPathName().toStdString(), jorv::test::noise(2.0, 7)));
    ASSERT_TRUE(broken.replaceWithText("not audio"));
    {
        // Loading first keeps the generated rows, merging adds the three new ones, and saving puts
        // them on disk, where each AiDryRun below reads them. Without the save the runs would not
        // see the real files.
        jorv::ui::TagLibrary library(support);
        library.load();
        std::vector<jorv::library::SampleTags> rows(3);
        // Every row starts as a loop; the riser is set to a one-shot further down, and it is the
        // one counted as shaped FX rather than as a groove.
        for (auto& row : rows)
            row.kind.set(jorv::library::Kind::Loop, 0.9f, jorv::library::Source::Duration);
        rows[0].path = beat.getFullPathName().toStdString();
        rows[0].instrument.set(9, 0.9f, jorv::library::Source::Folder);
        // Only the real loop gets a tempo. The broken one has 120 in its file name but none filed.
        rows[0].bpm.set(120, 0.9f, jorv::library::Source::Filename);
        rows[1].path = riser.getFullPathName().toStdString();
        rows[1].instrument.set(17, 0.9f, jorv::library::Source::Folder);
        rows[1].kind.set(jorv::library::Kind::OneShot, 0.9f, jorv::library::Source::Duration);
        rows[2].path = broken.getFullPathName().toStdString();
        rows[2].instrument.set(9, 0.9f, jorv::library::Source::Folder);
        library.store.merge(rows);
        ASSERT_TRUE(library.save());
    }
    // The second run finds the groove on disk; the missing and the broken loops stay unreadable.
    const char* expected[]
        = {"JORV_GROOVE_MEASURE: 1 FX shaped; 1 grooves measured, 0 already on disk, 3 unreadable, in ",
            "JORV_GROOVE_MEASURE: 0 FX shaped; 0 grooves measured, 1 already on disk, 3 unreadable, in "};
    // Each expected line stops at "in ", so whatever the report prints after it is not compared.
    // In the first run the real loop is measured and the riser shaped; in the second the same loop
    // counts as already on disk and no FX is left to shape.
    for (const char* line : expected) {
        const juce::File file = env.home.home().getChildFile("measure.txt");
        AiDryRun dry;
        // With the flag raised start refuses to build, yet the measuring pass and the fit context
        // are still done before it returns. The test can therefore read the results at once, with
        // no pumping.
        dry.producer.running.store(true);
        dry.start("dark disco", file.getFullPathName(), [] {});
        dry.producer.running.store(false);
        const std::string report = bytesOf(file);
        EXPECT_NE(report.find(line), std::string::npos) << report;
        EXPECT_EQ(report.find("tempo: "), std::string::npos) << "the filed tempo is the one heard";
        // No row of this library has a sample map: no kept loop, but the context has the key.
        EXPECT_EQ(report.find("JORV_AI_KEEP_LOOP"), std::string::npos);
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(dry.producer.fit.has_value());
        EXPECT_EQ(dry.producer.fit->key.name, "F minor");
        EXPECT_TRUE(dry.producer.fit->against.empty());
        EXPECT_TRUE(static_cast<bool>(dry.producer.fit->mapOf));
        // In the second pass this is a new AiDryRun that measured nothing, so a map found here
        // must have been read back from disk.
        EXPECT_TRUE(dry.grooveMaps.find(beat.getFullPathName().toStdString()).has_value());
        EXPECT_TRUE(dry.fxMaps.find(riser.getFullPathName().toStdString()).has_value());
    }
}

TEST(AiDryRunStartTest, TheSongRequestComesFromTheEnvironment)
{
    // The two pointers stand for the raw environment values, null meaning unset. The arrays share
    // one index per section type: the cases show intro at 0, verse at 1, chorus at 3 and bridge at
    // 5.
    struct Case {
        const char* createSong;
        const char* energy;
        std::array<bool, 6> types;
        std::array<int, 6> energies;
    };
    // Unset, empty and "1" all ask for every type, but energies count only when the first value is
    // non-empty: "4" with it unset gives zeros. Energies go to the chosen types in turn and are
    // held to 0 to 5, so "9,-2" for verse and chorus gives 5 and 0. Unknown names are dropped,
    // text that is no number gives 0, and of seven values for six types the sixth becomes 5 and
    // the seventh is ignored.
    const Case cases[] = {
        {nullptr, nullptr, {true, true, true, true, true, true}, {0, 0, 0, 0, 0, 0}},
        {"1", nullptr, {true, true, true, true, true, true}, {0, 0, 0, 0, 0, 0}},
        {"", "3,3", {true, true, true, true, true, true}, {0, 0, 0, 0, 0, 0}},
        {nullptr, "4", {true, true, true, true, true, true}, {0, 0, 0, 0, 0, 0}},
        {"verse, chorus,banana", "9,-2", {false, true, false, true, false, false}, {0, 5, 0, 0, 0, 0}},
        {"banana", "3", {false, false, false, false, false, false}, {0, 0, 0, 0, 0, 0}},
        {"intro,bridge,chorus", " 2,x", {true, false, false, true, false, true}, {2, 0, 0, 0, 0, 0}},
        {"1", "1,2,3,4,5,6,7", {true, true, true, true, true, true}, {1, 2, 3, 4, 5, 5}},
    };
    for (const Case& c : cases) {
        // Names the failing case. Null pointers are replaced first, since a std::string must not
        // be built from null.
        SCOPED_TRACE(std::string(c.createSong ? c.createSong : "(unset)") + " / " + (c.energy ? c.energy : "(unset)"));
        const AiProducer::Constraints constraints = AiDryRun::constraintsFrom(c.createSong, c.energy);
        // True in every case, even for "banana", which leaves no type chosen.
        EXPECT_TRUE(constraints.song);
        for (std::size_t t = 0; t < 6; ++t) {
            EXPECT_EQ(constraints.songAsk.types[t], c.types[t]) << t;
            EXPECT_EQ(constraints.songAsk.energy[t], c.energies[t]) << t;
        }
    }
}

// A sheet of three sections (intro, verse, anchor chorus) visited intro, chorus, verse, chorus.
AiProducer::Sheet songSheet()
{
    AiProducer::Sheet sheet;
    sheet.recipe.target.root = "A";
    // Slot 6 stays without an instrument although the intro below says it plays. The song text
    // lists it as "plays: 0 3 6", while the row, which shows only filled slots, has "running: 0
    // 3".
    for (int i = 0; i < 8; ++i)
        sheet.recipe.slots[static_cast<std::size_t>(i)].instrument = i == 6 ? -1 : i;
    sheet.engine[1] = AiProducer::kSynth;
    sheet.preset[1] = "TRANCE PLUCK";
    sheet.engine[0] = AiProducer::kKit;
    // Sets only these four fields; plays, intents and fill keep their defaults until the lines
    // below fill them in.
    const auto section = [](jorv::library::SectionType type, const char* name, int bars, int energy) {
        jorv::library::SongSection s;
        s.type = type;
        s.name = name;
        s.bars = bars;
        s.energy = energy;
        return s;
    };
    sheet.song.sections = {section(jorv::library::SectionType::intro, "intro", 8, 1),
        section(jorv::library::SectionType::verse, "verse", 16, 3),
        section(jorv::library::SectionType::chorus, "hook", 16, 5)};
    sheet.song.sections[0].plays = {true, false, false, true, false, false, true, false};
    sheet.song.sections[0].intents[3] = "roots only";
    sheet.song.sections[1].plays = {true, true, false, true, false, false, false, false};
    sheet.song.sections[2].plays = {true, true, false, true, false, false, false, false};
    sheet.song.sections[2].fill = true;
    // The anchor and the order are both indexes into sections: 2 is the hook, and the order visits
    // it twice, the second time as the repeat printed with a prime mark.
    sheet.song.anchor = 2;
    sheet.song.order = {0, 2, 1, 2};
    return sheet;
}

// Note i carries a velocity of 0.5 + 0.1 * i, so the last note is the loudest: notes(2) peaks at
// 0.60. Counts above 6 would go past 1.0. The part's lengthBeats is left at its default.
AiProducer::Part notes(int count)
{
    AiProducer::Part part;
    for (int i = 0; i < count; ++i)
        part.notes.push_back({static_cast<double>(i), 0.5, 0, 0.5f + 0.1f * static_cast<float>(i)});
    return part;
}

TEST(AiDryRunReportTest, TheSongAndTheRowNameSectionsVisitsAndTheLatestArrangement)
{
    jorv::test::GuiHome env;
    PlainDryEnv plain;
    AiDryRun dry;
    dry.sheet = songSheet();
    dry.songAsk.types.fill(true);
    // The energies 1, 3 and 5 print as velocity factors 0.6, 0.8 and 1.0. An intent line appears
    // only under the section that has one.
    EXPECT_EQ(dry.describe(dry.sheet.song),
        "song: 3 sections, anchor hook (chorus)\n"
        "  section 0: INTRO (intro) \xc2\xb7 8 bars \xc2\xb7 energy 1 (velocity x0.6) \xc2\xb7 plays: 0 3 6\n"
        "      strip 3: roots only\n"
        "  section 1: VERSE (verse) \xc2\xb7 16 bars \xc2\xb7 energy 3 (velocity x0.8) \xc2\xb7 plays: 0 1 3\n"
        "  section 2: HOOK (chorus) \xc2\xb7 16 bars \xc2\xb7 energy 5 (velocity x1.0) \xc2\xb7 ANCHOR \xc2\xb7 fill "
        "out "
        "\xc2\xb7 plays: 0 1 3\n"
        "  order: INTRO HOOK VERSE HOOK'  (' = a repeat visit, written as a variation)\n");
    // An empty song reads in two ways: a failure while song types are asked for, a plain loop once
    // songAsk is cleared.
    jorv::library::SongSheet none;
    EXPECT_EQ(dry.describe(none), "song: asked for and NOT parsed\n");
    dry.songAsk = {};
    EXPECT_EQ(dry.describe(none), "song: none (LOOP)\n");

    // Two arranger results for strip 3 in the verse: the later one counts; a variant of the hook.
    AiProducer::SongResult first;
    // Cells are indexed by section, not by place in the row. Index 1 is the verse, which is
    // visited third and so shows up as "cell 2" below.
    first.cells.resize(3);
    first.cells[1].written[3] = true;
    first.cells[1].parts[3] = notes(2);
    AiProducer::SongResult second = first;
    second.cells[1].parts[3] = notes(5);
    // Variants use the same section index, so 2 is the hook. Its three notes are added to the
    // anchor's line for strip 1 and do not replace it.
    second.variants.resize(3);
    second.variants[2].written[1] = true;
    second.variants[2].parts[1] = notes(3);
    // The vector's order decides: both results wrote strip 3 of the verse, and the row must show
    // the 5 notes of the second, not the 2 of the first.
    dry.songs = {first, second};
    const std::string row = dry.describeRow().toStdString();
    // Compared up to "plan: " only; what the plan line says is not pinned here. The repeat visit
    // of the hook adds no fourth cell.
    EXPECT_EQ(row.substr(0, row.find("plan: ")),
        "\n===== the row, as it would land =====\n"
        "cell 0: INTRO (intro) \xc2\xb7 8 bars \xc2\xb7 running: 0 3\n"
        "    strip 0 KIT: the anchor's part\n"
        "    strip 3 claps: the anchor's part\n"
        "cell 1: HOOK (chorus, anchor) \xc2\xb7 16 bars \xc2\xb7 running: 0 1 3\n"
        "    strip 0 KIT: the anchor's part\n"
        "    strip 1 SYNTH TRANCE PLUCK: the anchor's part \xc2\xb7 variant 3 notes\n"
        "    strip 3 claps: the anchor's part\n"
        "cell 2: VERSE (verse) \xc2\xb7 16 bars \xc2\xb7 running: 0 1 3\n"
        "    strip 0 KIT: the anchor's part\n"
        "    strip 1 SYNTH TRANCE PLUCK: the anchor's part\n"
        "    strip 3 claps: 5 notes, arranged\n");
    EXPECT_EQ(row.substr(row.size() - 30), "  (col:bars[:type[:variant]])\n");

    // The arranger's report of a result: present parts with bars and peak velocity.
    AiProducer::SongResult result;
    // A result can hold an error and parts at once: the error line comes first and the parts are
    // still listed.
    result.error = "a reply came back in a shape this build could not read";
    result.cells.resize(3);
    result.cells[1].written[3] = true;
    result.cells[1].parts[3] = notes(2);
    // Half a bar prints as "1 bars", while the 32 beats of slot 4 print as 8. That slot has no
    // notes, so it gets no peak velocity and a groove line instead.
    result.cells[1].parts[3].lengthBeats = 2.0;
    result.cells[1].written[4] = true;
    result.cells[1].parts[4].lengthBeats = 32.0;
    const std::string arranged = dry.describe(result).toStdString();
    EXPECT_EQ(arranged.rfind("error: a reply came back in a shape this build could not read\n"
                             "  VERSE slot 3: claps \xc2\xb7 2 notes \xc2\xb7 1 bars \xc2\xb7 peak velocity 0.60\n",
                  0),
        0u)
        << arranged;
    EXPECT_NE(arranged.find("  VERSE slot 4: percussion \xc2\xb7 0 notes \xc2\xb7 8 bars\n      (groove)\n"),
        std::string::npos)
        << arranged;
}

TEST(AiDryRunReportTest, TheSheetPrintsMissingValuesPicksAndKitPadsAsDesigned)
{
    jorv::test::GuiHome env;
    PlainDryEnv plain;
    AiDryRun dry;
    AiProducer::Sheet sheet; // no tempo, key, genre or folder; an automatic anchor; no song
    sheet.genre_sheet = "house";
    sheet.master = -1;
    sheet.intent[2] = "stabs";
    sheet.recipe.slots[2].instrument = 13;
    sheet.role[2] = jorv::ui::band::Role::chords;
    // The pick has no path, so it is reported as dropped. Slot 5 has both a pick and a path and is
    // reported as kept.
    sheet.pick[2] = "T4";
    sheet.sectionOf[2] = 2;
    sheet.recipe.slots[0].instrument = 0;
    sheet.engine[0] = AiProducer::kKit;
    sheet.kit[0].name = "ROOM";
    // Three pad states come out of this: in the mask with words, "kick[punchy dark]"; in the mask
    // without words, "snare[]"; outside the mask, "clap[empty]".
    sheet.kit[0].padMask = 0b00000011; // kick with words, snare without, the rest left out
    sheet.kit[0].pads[0] = {"punchy", "dark"};
    sheet.sectionOf[0] = 0;
    sheet.recipe.slots[5].instrument = 14;
    sheet.role[5] = jorv::ui::band::Role::mainMelody;
    sheet.pick[5] = "T1";
    sheet.pickPath[5] = "/lib/lead.wav";
    sheet.addedByBand[5] = true;
    // No writer has this number, so the slot prints "writer ?", where 0 and 2 print drums and
    // chords.
    sheet.sectionOf[5] = 7;
    const std::string text = dry.describe(sheet).toStdString();
    const std::string dot = " \xc2\xb7 ";
    // All entries must have one type for the list to be deduced, which is why the plain literals
    // are wrapped in std::string.
    for (const std::string& line : {"fromModel=yes" + dot + "sheet=house" + dot + "tempo=-" + dot + "key=- -" + dot
                 + "genre=-/-" + dot + "swing=50 (stored, not applied)" + dot + "energy=3" + dot + "master=-1 (AUTO)"
                 + dot + "hero2=-1" + dot + "folder=-\n",
             std::string("typed style words (the only track-level ones):\nprogression:\n"),
             "progression source: none" + dot + "richness -1" + dot + "0 chords of melody facts\n",
             "slot 0: [-] KIT \"ROOM\"" + dot + "writer drums" + dot
                 + "pads: 1 kick[punchy dark] 2 snare[] 3 clap[empty] 4 chat[empty] 5 ohat[empty] 6 perc[empty] 7 "
                   "tom[empty] 8 crash[empty]"
                 + dot + "intent: \n",
             std::string("slot 1: -\n"),
             "slot 2: [CHORDS, pick T4 (not shown: dropped)] chords" + dot + "writer chords" + dot + "style" + dot
                 + "intent: stabs\n",
             "slot 5: [MAIN MELODY, added by the band check, pick T1 (kept)] leads" + dot + "writer ?" + dot + "style"
                 + dot + "intent: \n",
             std::string("groove: every sequenced part locks to nothing\nband: the default six\nwave 1 writers:\n"
                         "song: none (LOOP)\n")}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    }
    EXPECT_EQ(text.find("THE MASTER block"), std::string::npos);
    // With no song in the sheet there is no row to describe, so the text is empty rather than a
    // bare heading.
    EXPECT_TRUE(dry.describeFx().isEmpty());
    EXPECT_TRUE(dry.describeRow().isEmpty());
}

TEST(AiDryRunReportTest, CallbackBlocksAreFramedAndCounted)
{
    jorv::test::GuiHome env;
    PlainDryEnv plain;
    AiDryRun dry;
    const juce::File file = env.home.home().getChildFile("blocks.txt");
    // The file is set directly and start is not called, so there is no banner and the first block
    // begins at byte 0.
    dry.reportFile = file;
    dry.sheet = songSheet();
    dry.sheet.recipe.target.root.reset(); // no key: the crate reports say so and nothing more

    AiProducer::FillsResult fills;
    // The reason for the failure is printed in brackets after "from the genre sheet". The empty
    // result that follows has no reason to give and no fills, hence "(none)".
    fills.error = "Claude: the service did not answer in time.";
    jorv::library::FillIdea fill;
    fill.name = "TOM RUN";
    fill.parts[0] = notes(4).notes;
    fill.parts[5] = notes(1).notes;
    fills.fills.push_back(fill);
    dry.onFills(fills);
    dry.onFills({});

    AiProducer::TransResult trans;
    // The sheet has sections 0 to 2. Section 1 is printed with its name; -1 and 3 lie outside and
    // must print as bare numbers without being used as an index.
    for (const int section : {1, -1, 3}) {
        AiProducer::TransResult::One one;
        one.section = section;
        one.fill.name = "LIFT";
        one.fill.parts[2] = notes(2).notes;
        trans.transitions.push_back(one);
    }
    dry.onTrans(trans);
    dry.onTrans({});
    dry.onError("OpenAI: no reply");

    AiProducer::SectionResult other;
    // Section 4 is headed "other", while 7 matches no name and is headed "?".
    other.section = 4;
    other.wave = 2;
    dry.onSection(other);
    other.section = 7;
    dry.onSection(other);

    juce::String reply;
    // Starts non-empty to show that a successful chat clears it.
    juce::String error = "stale";
    // chat answers through this model, which has to be set by hand because start was never called.
    dry.model = std::make_unique<jorv::ui::FakeModel>("x", jorv::library::Target {}, jorv::library::SongAsk {});
    // The label ends in "fills", so the fake model picks the fills reply although it also names a
    // writer. The LF in the user prompt must reach the file as CR LF.
    EXPECT_TRUE(dry.chat("writer:drums fills", "SYSTEM", "USER\nLAST", reply, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(reply.startsWith("{\"fills\": ["));

    const std::string expected
        = "\r\n===== the fill crate, as parsed =====\r\n"
          "from the genre sheet (the call failed: Claude: the service did not answer in time.)\r\n"
          "  TOM RUN: slot 0 4 notes slot 5 1 notes\r\n"
          "\r\n===== the fill crate, as parsed =====\r\nfrom the genre sheet\r\n  (none)\r\n"
          "\r\n===== the transitions, as parsed =====\r\n"
          "  LIFT (section 1, verse): slot 2 2 notes\r\n"
          "  LIFT (section -1): slot 2 2 notes\r\n"
          "  LIFT (section 3): slot 2 2 notes\r\n"
          "\r\n===== the transitions, as parsed =====\r\n  (none)\r\n"
          "\r\n===== FALLBACK: OpenAI: no reply =====\r\n"
          "\r\n===== other wave 2, as parsed =====\r\n  THE CALCULATOR: the brief names no key, so "
          "every crate is the words' alone\r\n"
          "\r\n===== ? wave 2, as parsed =====\r\n  THE CALCULATOR: the brief names no key, so "
          "every crate is the words' alone\r\n"
          "\r\n===== writer:drums fills \xc2\xb7 system prompt =====\r\nSYSTEM\r\n\r\n"
          "===== writer:drums fills \xc2\xb7 user prompt =====\r\nUSER\r\nLAST"
          "\r\n===== writer:drums fills \xc2\xb7 reply (fake model) =====\r\n{\"fills\": [";
    const std::string report = bytesOf(file);
    // Only the known prefix is compared, up to the opening of the fills reply. The check below
    // covers the end of that reply and its CR LF.
    EXPECT_EQ(report.substr(0, expected.size()), expected);
    EXPECT_EQ(report.substr(report.size() - 4), "]}\r\n");
}

} // namespace
