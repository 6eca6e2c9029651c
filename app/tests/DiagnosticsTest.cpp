#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {

using namespace jorv::ui;

class DiagnosticsTest : public ::testing::Test {
protected:
    jorv::test::ScopedHome home;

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
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  project: saved\n)"
                           R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  audio: two\nlines\n)");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST_F(DiagnosticsTest, RotatesOnlyAboveOneMebibyteAndReplacesTheOlderGeneration)
{
    struct Case {
        juce::int64 size;
        bool rotates;
    };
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
    EXPECT_TRUE(std::regex_match(
        line, std::regex("---- Jorv Studio 0\\.2\\.0 \\(app, x86_64\\) on \\S.* \xc2\xb7 test hooks off")))
        << line;
    EXPECT_TRUE(diag::readAll().contains(diag::launchLine("app")));
}

TEST_F(DiagnosticsTest, AFolderInTheLogsPlaceLosesTheEntrySilently)
{
    ASSERT_TRUE(diag::file().createDirectory().wasOk());
    diag::log("audio: lost");
    EXPECT_TRUE(diag::readAll().isEmpty());
    EXPECT_TRUE(diag::file().isDirectory());
}

} // namespace
