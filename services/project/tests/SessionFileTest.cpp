/*
 * Checks the project file from end to end: SessionFile turns a session, a scene grid and the extra
 * channels into one JSON text, saves it beside a backup and loads it again. Tests on text call
 * toJson and fromJson directly, and the others go through files in the fixture's folder, some of
 * them in a forked child process. Two rules run through them. A failed load leaves the caller's
 * records as they were, which is why they are filled before the call. A failed or interrupted save
 * leaves a whole project on disk.
 */
#include "ProjectFixtures.h"

#include <cfloat>
#include <cmath>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace jorv;
using jorv::test::project::expectSameGrid;
using jorv::test::project::expectSameSession;
using jorv::test::project::hasKey;
using jorv::test::project::keysOf;
using jorv::test::project::richGrid;
using jorv::test::project::richPlayer;
using jorv::test::project::richSession;
using jorv::ui::SessionFile;
using Player = jorv::SessionData::Player;

// Builds two extra channels for the two written forms: slot 5 holds defaults and so gets no "fx"
// key, and slot 31 carries a filled rack. 31 is the highest slot the reader takes, as 32 is
// skipped.
SessionFile::Extras sessionFileExtras()
{
    Player mixer = richPlayer(0, 3);
    SessionFile::Extras extras;
    extras.emplace_back(5, Player {});
    extras.emplace_back(31, Player {});
    // Only the mixer fields travel for an extra channel.
    Player& e = extras.back().second;
    // Only fields that are written for an extra channel may be set here. Any other would come back
    // as its default and break the comparison after the round trip.
    e.volume = mixer.volume;
    e.pan = mixer.pan;
    e.mute = true;
    e.solo = true;
    e.fx = mixer.fx;
    e.delaySend = mixer.delaySend;
    e.reverbSend = mixer.reverbSend;
    e.sidechainAmount = mixer.sidechainAmount;
    e.isSidechainSource = true;
    e.eqHpFreq = mixer.eqHpFreq;
    e.eqHpRes = mixer.eqHpRes;
    e.eqLpFreq = mixer.eqLpFreq;
    e.eqLpRes = mixer.eqLpRes;
    e.eqMidFreq = mixer.eqMidFreq;
    e.eqMidGainDb = mixer.eqMidGainDb;
    e.eqLowGainDb = mixer.eqLowGainDb;
    e.eqHighGainDb = mixer.eqHighGainDb;
    e.drive = mixer.drive;
    return extras;
}

// A folder of its own under the system's temporary folder, removed afterwards.
class SessionFileTest : public ::testing::Test {
protected:
    // createTempFile only picks an unused name, so the folder still has to be made.
    void SetUp() override
    {
        folder = juce::File::createTempFile("jorv-project-test");
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }
    // Entries cannot be removed from a folder without write permission, so it is opened first.
    // This covers the outer folder alone: a test that locks a subfolder has to open it again
    // itself.
    void TearDown() override
    {
        ::chmod(folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }

    juce::File folder;
};

TEST_F(SessionFileTest, RichProjectRoundTripsToEqualTextAndRecords)
{
    const SessionData session = richSession();
    const SceneGrid grid = richGrid();
    const SessionFile::Extras extras = sessionFileExtras();
    const juce::File file = folder.getChildFile("song.jorv");

    juce::String error;
    ASSERT_TRUE(SessionFile::save(file, session, error, true, &grid, &extras)) << error;
    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("{\r\n")) << "CR LF line ends";
    // With the CR LF pairs taken out, any LF still left stood alone.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "no bare LF";

    SessionData back;
    SceneGrid backGrid;
    SessionFile::Extras backExtras;
    ASSERT_TRUE(SessionFile::load(file, back, error, &backGrid, &backExtras)) << error;
    expectSameSession(session, back);
    expectSameGrid(grid, backGrid);
    ASSERT_EQ(backExtras.size(), extras.size());
    for (std::size_t i = 0; i < extras.size(); ++i) {
        EXPECT_EQ(backExtras[i].first, extras[i].first);
        EXPECT_TRUE(backExtras[i].second == extras[i].second) << "extra " << i;
    }
    // The file's own text is the yardstick, so this also shows that save writes just what toJson
    // gives, line ends included.
    EXPECT_EQ(SessionFile::toJson(back, &backGrid, &backExtras), text) << "a second write gives equal text";

    const juce::var root = juce::JSON::parse(text);
    const auto keys = keysOf(root);
    EXPECT_EQ(keys.front(), "version");
    // The range below starts six keys before the end, which is valid only if there are that many.
    ASSERT_GE(keys.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 6, keys.end()),
        (std::vector<std::string> {"players", "master", "mcp", "options", "scenes", "extras"}));
    EXPECT_TRUE(hasKey(root["players"][0], "pan")) << "the project's players are in the full form";
    EXPECT_EQ(keysOf(root["extras"][0]),
        (std::vector<std::string> {"slot", "volume", "pan", "mute", "solo", "delaySend", "reverbSend",
            "sidechainAmount", "isSidechainSource", "eqHpFreq", "eqHpRes", "eqLpFreq", "eqLpRes", "eqMidFreq",
            "eqMidGainDb", "eqLowGainDb", "eqHighGainDb", "drive"}))
        << "no fx key for six empty slots";
    EXPECT_TRUE(hasKey(root["extras"][1], "fx"));
}

TEST_F(SessionFileTest, OptionalPartsAreLeftOutOrReset)
{
    const SessionData session;
    const juce::String bare = SessionFile::toJson(session, nullptr, nullptr);
    // Without a grid and extras, toJson adds nothing to the session's own object.
    EXPECT_EQ(bare, juce::JSON::toString(jorv::ui::projectjson::sessionVar(session, true)));
    const SceneGrid fresh;
    const SessionFile::Extras none;
    EXPECT_EQ(SessionFile::toJson(session, &fresh, &none), bare) << "an untouched grid and no extras write nothing";

    // A project without "scenes" or "extras" resets what the caller passed in.
    SceneGrid grid = richGrid();
    SessionFile::Extras extras = sessionFileExtras();
    SessionData read;
    juce::String error;
    ASSERT_TRUE(SessionFile::fromJson(bare, read, error, &grid, &extras)) << error;
    expectSameGrid(grid, SceneGrid {});
    EXPECT_TRUE(extras.empty());

    // Slots 32 and -1 are out of range, one entry has no slot and "x" is no object, so these four
    // are skipped. Of the two entries for slot 5 the first stays, and the result keeps the order
    // of the text: 5, then 2.
    ASSERT_TRUE(SessionFile::fromJson(R"({"scenes": 5, "extras": [
        {"slot": 32}, {"slot": -1}, {"volume": 0.1}, {"slot": 5, "volume": 0.2}, {"slot": 5, "volume": 0.3},
        {"slot": 2, "pan": 9}, "x"]})",
        read, error, &grid, &extras))
        << error;
    expectSameGrid(grid, SceneGrid {});
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_EQ(extras[0].first, 5);
    EXPECT_EQ(extras[0].second.volume, 0.2f) << "the first entry for a channel wins";
    EXPECT_EQ(extras[1].first, 2);
    EXPECT_EQ(extras[1].second.pan, 9.0f) << "mixer values are taken as they stand";
}

TEST_F(SessionFileTest, SaveKeepsTheEarlierTextInTheBackup)
{
    const juce::File file = folder.getChildFile("song.jorv");
    const juce::File bak = folder.getChildFile("song.jorv.bak");
    SessionData first;
    // The two sessions need different tempos, since with equal texts the backup check could not
    // tell the old project from the new one.
    first.bpm = 90.0;
    juce::String error;
    ASSERT_TRUE(SessionFile::save(file, first, error, true, nullptr, nullptr)) << error;
    EXPECT_FALSE(bak.exists()) << "nothing to back up the first time";
    const juce::String firstText = file.loadFileAsString();

    SessionData second;
    second.bpm = 140.0;
    ASSERT_TRUE(SessionFile::save(file, second, error, true, nullptr, nullptr)) << error;
    EXPECT_EQ(bak.loadFileAsString(), firstText);
    EXPECT_EQ(file.loadFileAsString(), SessionFile::toJson(second, nullptr, nullptr));
    // The two entries are the project and its backup.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 2) << "no temporary file left";
}

TEST_F(SessionFileTest, MalformedProjectsLoadDefaultsOrFailWithoutChangingAnything)
{
    struct Case {
        const char* name;
        std::string text;
        // Compared as the start of the message, so a bare "not a project file: " leaves the detail
        // after it open.
        const char* error; // null: loads
    };
    // A parser that calls itself once for each bracket could run out of stack on 100000 levels, so
    // the text has to be refused with an ordinary error.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // "[]" is valid JSON, but the root has to be an object. A null version passes like a missing
    // one, while version 2 is refused. Below the root, wrong types and bad elements do not fail
    // the load.
    const Case cases[] = {
        {"not json", "this is not json", "not a project file: 1:1: error: Expected '{' or '['"},
        {"truncated", R"({"bpm": 120, "players": [)", "not a project file: "},
        {"array", "[]", "not a project file: "},
        {"empty", "", "not a project file: "},
        {"blank", "  \r\n ", "not a project file: "},
        {"newer", R"({"version": 2})", "this project was saved by a newer version of Jorv Studio"},
        {"deeply nested", "{\"x\": " + deep + "}", "not a project file: "},
        {"empty object", "{}", nullptr},
        {"nulls", R"({"version": null, "bpm": null, "players": null, "master": null, "mcp": null, "options": null,
            "scenes": null, "extras": null})",
            nullptr},
        {"wrong types", R"({"bpm": "fast", "root": [], "minor": {}, "players": {"a": 1}, "delayColour": [1],
            "master": [], "mcp": "x", "options": 3, "scenes": [], "extras": {"slot": 1}})",
            nullptr},
        {"out of range", R"({"limitGainDb": 1e999, "players": [{"stems": 1e20, "cardView": -1e20, "mode": 1e300,
            "volume": -1e999, "loopSeat": 9223372036854775807}], "mcp": {"source": 1e30, "chosen": -1e30},
            "master": {"slot": 1e12}})",
            nullptr},
        {"bad elements", R"({"players": [1, "x", null, [], {}], "scenes": {"cells": [1, null, {"row": "a"}],
            "songs": [1, {"row": null}]}, "extras": [null, 7]})",
            nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three records start filled, so a failed load that changed or cleared them would
        // show.
        SessionData session = richSession();
        SceneGrid grid = richGrid();
        SessionFile::Extras extras = sessionFileExtras();
        juce::String error = "before";
        const bool ok = SessionFile::fromJson(juce::String(c.text), session, error, &grid, &extras);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(error, "before");
            // Whatever was read writes and reads back to the same text.
            const juce::String text = SessionFile::toJson(session, &grid, &extras);
            // The first read already holds values in range, so a second trip has nothing left to
            // change. A limitGainDb of 1e999, for example, is read as 12 and then written as 12.
            SessionData again;
            SceneGrid againGrid;
            SessionFile::Extras againExtras;
            ASSERT_TRUE(SessionFile::fromJson(text, again, error, &againGrid, &againExtras));
            EXPECT_EQ(SessionFile::toJson(again, &againGrid, &againExtras), text);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.startsWith(c.error)) << error;
        // The text therefore has to be parsed and accepted before anything is assigned to the
        // caller's records.
        expectSameSession(session, richSession());
        expectSameGrid(grid, richGrid());
        EXPECT_EQ(extras.size(), sessionFileExtras().size());
    }
}

TEST_F(SessionFileTest, ClampedValuesFromAHostileFile)
{
    SessionData s;
    juce::String error;
    ASSERT_TRUE(SessionFile::fromJson(R"({"limitGainDb": 1e999, "players": [{"stems": 1e20, "cardView": -1e20,
        "loopSeat": 9223372036854775807, "sampleBpm": 1e999}], "mcp": {"source": 1e30}})",
        s, error, nullptr, nullptr));
    EXPECT_EQ(s.limitGainDb, 12.0f);
    ASSERT_EQ(s.players.size(), 1u);
    EXPECT_EQ(s.players[0].stems, 15);
    EXPECT_EQ(s.players[0].cardView, 0);
    // 9223372036854775807 is the largest signed 64-bit number. Cutting it to its low 32 bits would
    // give -1, which would be held at the lower end, so the range has to be applied before
    // narrowing.
    EXPECT_EQ(s.players[0].loopSeat, 6);
    EXPECT_TRUE(std::isfinite(s.players[0].sampleBpm));
    EXPECT_EQ(s.mcp.source, 3);
}

// Texts that hung, read past their end or misread in the framework's parser.
TEST_F(SessionFileTest, TextsThatBrokeTheOldParserFailOrLoadHeldValues)
{
    // Each text ends right after a minus sign, where the digits of a number should follow.
    for (const char* text : {"[-", "{\"a\":-", "{\"players\": [{\"volume\": -"}) {
        SessionData session = richSession();
        juce::String error;
        EXPECT_FALSE(SessionFile::fromJson(text, session, error, nullptr, nullptr)) << text;
        EXPECT_TRUE(error.startsWith("not a project file: ")) << error;
        expectSameSession(session, richSession());
        // Reading a single favourite keeps the same rule as a project: on failure the player stays
        // as it was.
        SessionData::Player player = richPlayer(0, 3);
        EXPECT_FALSE(SessionFile::favouriteFromJson(text, player)) << text;
        EXPECT_TRUE(player == richPlayer(0, 3));
    }

    // Out-of-range numbers, as numbers and as numeric strings, are held at the ends.
    SessionData s;
    juce::String error;
    // The numbers sit just past the integer limits: 18446744073709551617 is 2^64 + 1 and would
    // wrap to 1, and 9223372036854775808 is 2^63 and would wrap to a negative number. The exponent
    // 3000000000 is itself too large for a 32-bit int. Each has to end at the top of its range: 15
    // for stems, 6 for loopSeat, 4 for cardView.
    ASSERT_TRUE(SessionFile::fromJson(R"({"limitGainDb": 1e3000000000,
        "players": [{"stems": 18446744073709551617, "loopSeat": 9223372036854775808, "cardView": "1e3000000000",
        "sampleBpm": -1e3000000000, "volume": "1e999"}]})",
        s, error, nullptr, nullptr))
        << error;
    EXPECT_EQ(s.limitGainDb, 12.0f);
    ASSERT_EQ(s.players.size(), 1u);
    EXPECT_EQ(s.players[0].stems, 15);
    EXPECT_EQ(s.players[0].loopSeat, 6);
    EXPECT_EQ(s.players[0].cardView, 4);
    EXPECT_TRUE(std::isfinite(s.players[0].sampleBpm));
    EXPECT_EQ(s.players[0].volume, FLT_MAX) << "taken as it stands, held within float";
}

TEST_F(SessionFileTest, AHugeFileIsRefusedBeforeItIsRead)
{
    const juce::File file = folder.getChildFile("huge.jorv");
    // truncate changes the length of an existing file and does not create one, so the file is made
    // first.
    ASSERT_TRUE(file.create().wasOk());
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0); // sparse: no disk used
    SessionData session = richSession();
    juce::String error;
    EXPECT_FALSE(SessionFile::load(file, session, error, nullptr, nullptr));
    // The zero bytes would fail as JSON too, so it is the wording that shows the size was the
    // reason.
    EXPECT_EQ(error, "not a project file: more than 16 MB of text");
    expectSameSession(session, richSession());
}

TEST_F(SessionFileTest, LoadReportsMissingFiles)
{
    SessionData session = richSession();
    juce::String error;
    const juce::File missing = folder.getChildFile("gone.jorv");
    EXPECT_FALSE(SessionFile::load(missing, session, error, nullptr, nullptr));
    EXPECT_EQ(error, "no such project: " + missing.getFullPathName());
    // A folder exists but is reported like a missing project, unlike the FIFO further down, which
    // gets a message of its own.
    EXPECT_FALSE(SessionFile::load(folder, session, error, nullptr, nullptr));
    EXPECT_EQ(error, "no such project: " + folder.getFullPathName());

    const juce::File empty = folder.getChildFile("empty.jorv");
    ASSERT_TRUE(empty.replaceWithText(""));
    EXPECT_FALSE(SessionFile::load(empty, session, error, nullptr, nullptr));
    EXPECT_EQ(error, "not a project file: ");
    expectSameSession(session, richSession());
}

// Saving where nothing can be written: as root, permissions do not stop a write, so the
// save runs in a child process that has given up root.
TEST_F(SessionFileTest, SavingIntoAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    const juce::File locked = folder.getChildFile("locked");
    ASSERT_TRUE(locked.createDirectory().wasOk());
    const juce::File file = locked.getChildFile("song.jorv");
    // The modes set next let a process that is no longer root reach the folder and read the file.
    // The inner folder loses its write permission last, once the old project is in it, so that no
    // new file can be made beside it.
    ASSERT_TRUE(file.replaceWithText("old project"));
    ::chmod(folder.getFullPathName().toRawUTF8(), 0755);
    ::chmod(file.getFullPathName().toRawUTF8(), 0644);
    ::chmod(locked.getFullPathName().toRawUTF8(), 0555);

    // Gives a code instead of using test assertions, because a child process can hand its parent
    // only an exit status and a failure recorded in the child would be lost.
    const auto attempt = [&file]() -> int {
        SessionData s;
        juce::String error;
        if (SessionFile::save(file, s, error, true, nullptr, nullptr))
            return 1;
        return error == "could not write " + file.getFullPathName() ? 0 : 2;
    };

    // Matches none of the codes, so the test fails if no attempt sets it.
    int outcome = -1;
    if (::geteuid() != 0) {
        outcome = attempt();
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to be changed first, as a process that has given up its root user may
            // no longer change its group. The child leaves through _exit, which skips the exit
            // handlers and buffered output it copied from the test program.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::_exit(attempt());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit status has a meaning only if the child ended normally and not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        outcome = WEXITSTATUS(status);
    }
    EXPECT_EQ(outcome, 0) << "1: the save succeeded; 2: wrong error text; 3: could not drop root";
    EXPECT_EQ(file.loadFileAsString(), "old project");
    // Just the old project is there: the failed save left neither a backup nor a temporary file.
    EXPECT_EQ(locked.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    ::chmod(locked.getFullPathName().toRawUTF8(), 0755);
}

TEST_F(SessionFileTest, AFifoNamedLikeAProjectIsRefusedWithoutWaiting)
{
    const juce::File fifo = folder.getChildFile("pipe.jorv");
    // Opening a FIFO to read would wait for a writer that does not come, so load has to check the
    // kind of file first.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    SessionData session = richSession();
    juce::String error;
    EXPECT_FALSE(SessionFile::load(fifo, session, error, nullptr, nullptr));
    EXPECT_EQ(error, "not a project file: " + fifo.getFullPathName() + " is not a regular file");
    expectSameSession(session, richSession());
}

// A save killed at any moment leaves the old or the new project whole: a child process saves
// two projects in turn as fast as it can and is killed at a few points in its work.
TEST_F(SessionFileTest, AKillDuringASaveLeavesTheOldOrTheNewFileWhole)
{
    const juce::File file = folder.getChildFile("song.jorv");
    SessionData a = richSession();
    SessionData b = richSession();
    // The projects differ in two separate places, so a file mixed from both would match neither
    // text.
    b.bpm = 91.0;
    b.players[3].samplePath = "/samples/another.wav";
    // Line ends are reduced to LF here and in the text read back, so that only the content is
    // compared.
    const juce::String textA = SessionFile::toJson(a, nullptr, nullptr).replace("\r\n", "\n");
    const juce::String textB = SessionFile::toJson(b, nullptr, nullptr).replace("\r\n", "\n");
    juce::String error;
    // A whole project has to be in place before the first child starts, since that child may be
    // killed before it finishes a save.
    ASSERT_TRUE(SessionFile::save(file, a, error, true, nullptr, nullptr));

    // Microseconds, from 0.3 to 20 ms, so that the kills fall at different points between the
    // child's start and its later saves.
    for (const int delayUs : {300, 1500, 4000, 9000, 20000}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end, so the child cannot run on into the rest of the test and stops
            // only when killed. Even turns save b and odd turns a, so the first save of the first
            // child already replaces the a on disk.
            for (int i = 0;; ++i) {
                juce::String e;
                SessionFile::save(file, i % 2 ? a : b, e, true, nullptr, nullptr);
            }
        }
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(child, SIGKILL);
        int status = 0;
        // Once the child has been waited for it can write no more, so the file below is read at
        // rest. SIGKILL cannot be caught, so the child had no chance to tidy up.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const juce::String now = file.loadFileAsString().replace("\r\n", "\n");
        EXPECT_TRUE(now == textA || now == textB) << "after " << delayUs << " us: " << now.length() << " chars";
        // The text comparison is not enough alone: the file also has to load as a project.
        SessionData back;
        EXPECT_TRUE(SessionFile::load(file, back, error, nullptr, nullptr)) << error;
    }
}

} // namespace
