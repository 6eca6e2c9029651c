// The traits pass measures brightness and distortion of the library rows not measured yet and
// lands them in batches of 40 on the message thread, saved with source audio. These tests
// prove that a measured library starts nothing, that 100 samples land as 40, 40 and 20 with
// the last report (100, 100, finished), that missing files, folders, FIFOs and undecodable
// files count as processed but write nothing, that a row deleted meanwhile is skipped, and
// that a pass destroyed mid-run lands nothing.
#include "services/library/TraitsPass.h"

#include "app/tests/TestHome.h"
#include "services/library/TagLibrary.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/GuiHome.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

namespace {

using jorv::library::SampleTags;
using jorv::library::Source;
using Report = std::tuple<int, int, bool>;

class TraitsPassWorkerTest : public ::testing::Test {
protected:
    jorv::test::GuiHome gui;
    juce::File dir = gui.home.home().getChildFile("pack");
    jorv::ui::TagLibrary library {gui.home.home().getChildFile("support")};
    std::vector<Report> reports;

    TraitsPassWorkerTest()
    {
        dir.createDirectory();
        library.supportFolder().createDirectory();
    }

    std::string tone(const juce::String& name, double seconds = 0.25, std::uint32_t seed = 1)
    {
        const juce::File f = dir.getChildFile(name);
        EXPECT_TRUE(jorv::test::writeWav(
            f.getFullPathName().toStdString(), jorv::test::noise(seconds, seed, 8000), jorv::test::WavEncoding::pcm16));
        return f.getFullPathName().toStdString();
    }

    void addRow(const std::string& path, bool measured = false)
    {
        SampleTags row;
        row.path = path;
        if (measured) {
            row.bright.set(0.5f, 1.0f, Source::Audio);
            row.distorted.set(0.5f, 1.0f, Source::Audio);
        }
        library.store.merge(std::vector<SampleTags> {row});
    }

    jorv::ui::TraitsPass::Progress recorder()
    {
        return [this](int done, int total, bool finished) { reports.emplace_back(done, total, finished); };
    }

    bool finished() const { return !reports.empty() && std::get<2>(reports.back()); }

    int measuredRows() const
    {
        int n = 0;
        for (const auto& row : library.store.rows)
            if (row.bright.known() && row.bright.source == Source::Audio && row.distorted.known())
                ++n;
        return n;
    }
};

TEST_F(TraitsPassWorkerTest, AMeasuredLibraryStartsNothing)
{
    addRow(tone("a.wav"), true);
    jorv::ui::TraitsPass pass;
    EXPECT_FALSE(pass.start(library, recorder()));
    EXPECT_FALSE(pass.isThreadRunning());
    jorv::test::GuiHome::pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(reports.empty());
}

TEST_F(TraitsPassWorkerTest, LandsInBatchesOfFortyAndSavesWithSourceAudio)
{
    for (int i = 0; i < 100; ++i)
        addRow(tone("s" + juce::String(i) + ".wav", 0.1, static_cast<std::uint32_t>(i + 1)));
    addRow(tone("measured.wav"), true);
    jorv::ui::TraitsPass pass;
    ASSERT_TRUE(pass.start(library, recorder()));
    EXPECT_FALSE(pass.start(library, recorder())) << "one run at a time";
    ASSERT_TRUE(jorv::test::GuiHome::pumpUntil([this] { return finished(); }, 60000));
    const std::vector<Report> expected {{40, 100, false}, {80, 100, false}, {100, 100, true}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(measuredRows(), 101);
    for (const auto& row : library.store.rows) {
        EXPECT_GE(*row.bright.value, 0.0f);
        EXPECT_GE(*row.distorted.value, 0.0f);
    }
    EXPECT_TRUE(library.supportFolder().getChildFile("tags.csv").existsAsFile());
}

TEST_F(TraitsPassWorkerTest, WhatCannotBeMeasuredCountsButWritesNothing)
{
    std::vector<std::string> good;
    for (int i = 0; i < 6; ++i) {
        good.push_back(tone("g" + juce::String(i) + ".wav", 0.1, static_cast<std::uint32_t>(i + 1)));
        addRow(good.back());
    }
    const juce::File fifo = dir.getChildFile("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    dir.getChildFile("folder.wav").createDirectory();
    dir.getChildFile("text.wav").replaceWithText("not a sound");
    const std::string gone = tone("gone.wav");
    dir.getChildFile("later").createDirectory();
    const std::string cutShort = tone("later/vanishes.wav");
    for (const auto& p : {fifo.getFullPathName(), dir.getChildFile("folder.wav").getFullPathName(),
             dir.getChildFile("text.wav").getFullPathName(), juce::String(gone), juce::String(cutShort)})
        addRow(p.toStdString());
    juce::File(juce::String(gone)).deleteFile();
    addRow(tone("tiny.wav", 0.01)); // under the measurer's 512 frames

    jorv::ui::TraitsPass pass;
    ASSERT_TRUE(pass.start(library, recorder()));
    // A row removed from the library while its measurement is in flight is skipped on landing.
    ASSERT_EQ(library.store.removeUnder(dir.getChildFile("later").getFullPathName().toStdString()), 1);
    ASSERT_TRUE(jorv::test::GuiHome::pumpUntil([this] { return finished(); }, 30000));
    const std::vector<Report> expected {{12, 12, true}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(measuredRows(), 6);
    for (const auto& p : good)
        EXPECT_TRUE(library.store.find(p)->bright.known()) << p;
}

TEST_F(TraitsPassWorkerTest, DestroyedMidRunLandsNothing)
{
    // A long file first: the pass is inside its decode when it is told to go.
    addRow(tone("long.wav", 600.0));
    for (int i = 0; i < 50; ++i)
        addRow(tone("s" + juce::String(i) + ".wav", 0.1, static_cast<std::uint32_t>(i + 1)));
    {
        jorv::ui::TraitsPass pass;
        ASSERT_TRUE(pass.start(library, recorder()));
    }
    jorv::test::GuiHome::pumpUntil([] { return false; }, 300);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(measuredRows(), 0);
}

} // namespace
