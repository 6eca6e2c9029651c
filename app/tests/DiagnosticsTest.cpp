/*
 * Exercises the diagnostics log through real files under a home folder scoped to each test. The
 * tests write with diag::log and then read back with diag::readAll or look at the log files
 * themselves. Where a test needs a particular starting state, it first writes a log file directly,
 * past diag::log, or changes file modes. The umask and the environment belong to the whole
 * process, so the tests that change them put them back.
 */
#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace jorv::ui;

class DiagnosticsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no log is left over from the test before;
    // the first-run test depends on this.
    jorv::test::ScopedHome home;

    // Writes the log directly so that it has an exact size. The filler holds no newline, so an
    // entry appended to it lands on the same line. A failed ASSERT returns from this helper alone,
    // and the calling test goes on.
    static void fillLog(juce::int64 bytes)
    {
        ASSERT_TRUE(diag::file().getParentDirectory().createDirectory().wasOk());
        juce::MemoryBlock block(static_cast<size_t>(bytes), true);
        block.fillWith('x');
        ASSERT_TRUE(diag::file().replaceWithData(block.getData(), block.getSize()));
    }
};

TEST_F(DiagnosticsTest, SupportFolderIsUnderTheConfigFolderAndNotCreated)
{
    EXPECT_EQ(supportFolder().getFullPathName(), home.home().getChildFile(".config/Jorv Studio").getFullPathName());
    EXPECT_EQ(productSupportFolder("Other").getFileName(), "Other");
    EXPECT_FALSE(supportFolder().exists());
}

TEST_F(DiagnosticsTest, FirstRunReadsEmptyThenLinesAreStampedAndAppended)
{
    EXPECT_TRUE(diag::readAll().isEmpty());
    diag::log("project: saved");
    diag::log("audio: two\nlines");
    const std::string text = diag::readAll().toStdString();
    // The newline inside the second message must come out as a backslash and an n. regex_match has
    // to consume the whole text, so a stray byte before, between or after the entries fails too.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  project: saved\n)"
                           R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  audio: two\\nlines\n)");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

// Outside text in a message (a service's reply, a file name) cannot forge a line: every
// control character is written as a visible escape, so one call is always one line.
TEST_F(DiagnosticsTest, ControlCharactersAreEscapedSoOneEntryIsOneLine)
{
    struct Case {
        juce::String message;
        const char* logged;
    };
    const juce::String forged = "share: begin w1\n2026-01-01 00:00:00  share: public https://example.org/x";
    const Case cases[] = {
        {"plain text stays", "plain text stays"},
        {forged, "share: begin w1\\n2026-01-01 00:00:00  share: public https://example.org/x"},
        {"cr\rlf\ntab\tesc\x1b[2Jdel\x7f nul-free \x01", "cr\\rlf\\ntab\\tesc\\x1b[2Jdel\\x7f nul-free \\x01"},
        {juce::String::fromUTF8("nel\xc2\x85ls\xe2\x80\xa8ps\xe2\x80\xa9"
                                "csi\xc2\x9b"),
            "nel\\u0085ls\\u2028ps\\u2029csi\\u009b"},
        {juce::String::fromUTF8("caf\xc3\xa9 \xe2\x80\x94 \\n stays"), "caf\xc3\xa9 \xe2\x80\x94 \\n stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(diag::oneLine(c.message).toStdString(), std::string(c.logged));
    }
    for (const Case& c : cases)
        diag::log(c.message);
    juce::StringArray lines;
    lines.addTokens(diag::readAll(), "\n", "");
    lines.removeEmptyStrings();
    ASSERT_EQ(lines.size(), static_cast<int>(std::size(cases)));
    // Cuts at the first double space, the one after the stamp, so the double space inside the
    // forged message stays in the compared text.
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].fromFirstOccurrenceOf("  ", false, false).toStdString(), std::string(cases[i].logged));
}

// The log holds the user's briefs, paths and error texts: the support folder is the user's
// alone (made 0700, narrowed at start-up when an older version left it open), and both log
// generations are 0600, also when a log of an older version was open to others.
TEST_F(DiagnosticsTest, TheFolderAndTheLogsAreTheUsersAlone)
{
    // Under 022 a plain create gives 0755 and 0644, so the modes expected below must come from the
    // code and not from a strict umask in the shell that runs the test.
    const mode_t umaskWas = ::umask(022);
    diag::log("start: first");
    EXPECT_EQ(jorv::test::modeOf(supportFolder()), 0700u);
    EXPECT_EQ(jorv::test::modeOf(diag::file()), 0600u);

    ASSERT_EQ(::chmod(supportFolder().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ(::chmod(diag::file().getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE(diag::previousFile().replaceWithText("older generation"));
    ASSERT_EQ(::chmod(diag::previousFile().getFullPathName().toRawUTF8(), 0664), 0);
    EXPECT_TRUE(makeSupportFolderPrivate());
    EXPECT_EQ(jorv::test::modeOf(supportFolder()), 0700u);
    EXPECT_EQ(jorv::test::modeOf(diag::file()), 0600u);
    EXPECT_EQ(jorv::test::modeOf(diag::previousFile()), 0600u);

    // A log left open to others is narrowed by the next entry; a rotated one stays narrow.
    ASSERT_EQ(::chmod(diag::file().getFullPathName().toRawUTF8(), 0644), 0);
    diag::log("start: second");
    EXPECT_EQ(jorv::test::modeOf(diag::file()), 0600u);
    fillLog(diag::kRotateBytes + 1);
    ASSERT_EQ(::chmod(diag::file().getFullPathName().toRawUTF8(), 0644), 0);
    diag::log("start: third");
    EXPECT_EQ(jorv::test::modeOf(diag::previousFile()), 0600u);
    EXPECT_EQ(jorv::test::modeOf(diag::file()), 0600u);
    EXPECT_TRUE(diag::readAll().endsWith("  start: third\n"));

    // A folder made by the first start is private at once, its missing parents too.
    ASSERT_TRUE(supportFolder().deleteRecursively());
    ASSERT_TRUE(supportFolder().getParentDirectory().deleteRecursively());
    EXPECT_TRUE(makeSupportFolderPrivate());
    EXPECT_EQ(jorv::test::modeOf(supportFolder()), 0700u);
    ::umask(umaskWas);
}

TEST_F(DiagnosticsTest, RotatesOnlyAboveOneMebibyteAndReplacesTheOlderGeneration)
{
    struct Case {
        juce::int64 size;
        bool rotates;
    };
    // The limit itself, 1024 * 1024 = 1048576 bytes, does not rotate, and one byte more does. The
    // size is judged before the entry is added: in the first case the file ends above the limit
    // and still stays in place.
    for (const Case c : {Case {1048576, false}, Case {1048577, true}}) {
        SCOPED_TRACE(c.size);
        fillLog(c.size);
        ASSERT_TRUE(diag::previousFile().replaceWithText("older generation"));
        diag::log("quit: done");
        if (c.rotates) {
            EXPECT_EQ(diag::previousFile().getSize(), c.size);
            EXPECT_TRUE(diag::readAll().endsWith("  quit: done\n"));
            EXPECT_LT(diag::file().getSize(), 100);
        } else {
            EXPECT_EQ(diag::previousFile().loadFileAsString(), juce::String("older generation"));
            EXPECT_GT(diag::file().getSize(), c.size);
        }
    }
}

TEST_F(DiagnosticsTest, ConcurrentWritersNeverInterleaveInsideALine)
{
    // An entry takes 19 + 2 + 5 + 3000 + 1 = 3027 bytes, so all 100 come to 302700, well under the
    // rotation limit, and no line moves to the older generation.
    const juce::String a = juce::String::repeatedString("a", 3000);
    const juce::String b = juce::String::repeatedString("b", 3000);
    std::thread t1([&] {
        for (int i = 0; i < 50; ++i)
            diag::log("one: " + a);
    });
    std::thread t2([&] {
        for (int i = 0; i < 50; ++i)
            diag::log("two: " + b);
    });
    t1.join();
    t2.join();
    juce::StringArray lines;
    lines.addLines(diag::readAll());
    lines.removeEmptyStrings();
    ASSERT_EQ(lines.size(), 100);
    for (const auto& line : lines) {
        const auto body = line.fromFirstOccurrenceOf("  ", false, false);
        EXPECT_TRUE(body == "one: " + a || body == "two: " + b);
    }
}

TEST_F(DiagnosticsTest, LaunchLineNamesProgramKindProcessorAndSystem)
{
    diag::logLaunch("app");
    const std::string line = diag::launchLine("app").toStdString();
    // The version and the processor are literals, so a version change or a build for another
    // processor needs a new pattern. It also expects that no hook variable is set in the
    // environment the test runs in.
    EXPECT_TRUE(std::regex_match(
        line, std::regex("---- Jorv Studio 0\\.2\\.0 \\(app, x86_64\\) on \\S.* \xc2\xb7 test hooks off")))
        << line;
    EXPECT_TRUE(diag::readAll().contains(diag::launchLine("app")));
}

TEST_F(DiagnosticsTest, LaunchLineSaysWhetherStartUpHooksAreSet)
{
    struct Case {
        std::vector<const char*> environment;
        bool on;
    };
    const Case cases[] = {
        {{"HOME=/x", "PATH=/bin"}, false},
        {{"JORV_BOUNCE=2:/tmp/a.wav"}, true},
        {{"JORV_OPEN="}, true}, // present, even empty
        {{"JORV_WINDOW=1280x800", "JORV_NO_INPUT=", "JORV_AI_DRY=1", "JORV_BUILD=x",
             "JORV_SECOND_INSTANCE=", "JORV_STRETCH_RENDER=0", "JORV_APPCAST_URL=x", "JORV_TRACK_THREADS=2"},
            false}, // settings, not hooks
        {{"JORV_WINDOW=1280x800", "JORV_SLOT=1:2"}, true},
        {{"XJORV_BOUNCE=1", "JORV_=1", "JORV"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> env = c.environment;
        env.push_back(nullptr);
        SCOPED_TRACE(c.environment.front());
        EXPECT_EQ(diag::hookVariablePresent(env.data()), c.on);
    }
    EXPECT_FALSE(diag::hookVariablePresent(nullptr));

    ::setenv("JORV_BOUNCE", "1:/tmp/x.wav", 1);
    // The same process must get "on" after setenv and "off" again after unsetenv, so the
    // environment has to be read at each call and not cached.
    EXPECT_TRUE(diag::launchLine("app").endsWith("test hooks on"));
    ::unsetenv("JORV_BOUNCE");
    EXPECT_TRUE(diag::launchLine("app").endsWith("test hooks off"));
}

TEST_F(DiagnosticsTest, FixedDecimalsIgnoreTheLocale)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    for (const Case& c : {Case {5.3333, 1, "5.3"}, Case {90.0, 2, "90.00"}, Case {48000.0, 0, "48000"},
             Case {44100.4, 0, "44100"}, Case {0.0, 1, "0.0"}, Case {1.25e6, 1, "1250000.0"}}) {
        EXPECT_EQ(diag::fixed(c.value, c.decimals), c.text);
    }
}

TEST_F(DiagnosticsTest, AFolderInTheLogsPlaceLosesTheEntrySilently)
{
    // A directory at the log's path cannot be opened for writing. The entry is dropped without an
    // exception, and the directory must not be removed to make room for a file.
    ASSERT_TRUE(diag::file().createDirectory().wasOk());
    diag::log("audio: lost");
    EXPECT_TRUE(diag::readAll().isEmpty());
    EXPECT_TRUE(diag::file().isDirectory());
}

} // namespace
