// The samples browser on the real main window over a rig without a device: the view opens
// and shuts from the master bar's pill, Control+L and Escape (clearing the list's filters
// first), once each; hearts are written to "sample-hearts.txt" with CR LF and logged, and a
// write that fails is logged and shown in amber; NOW is logged only when its match changes;
// an audition of a missing file ends at once, the newest of two quick presses is the one
// heard, and a finished preview clears after 25 quiet polls; the traits pass starts after 72
// polls unless JORV_TRAITS_PASS is exactly "off"; forgetting a folder keeps its look-alike
// sibling's rows; a pack is listed once, tagged from its names without a key, saved and shown,
// and a second pack asked for meanwhile is refused in amber; tagging answers reach "tags.csv"
// within seconds and at quit; the poll releases what the preview player handed back.
#include "app/Diagnostics.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/library/SampleHearts.h"
#include "ui/library/SamplesPanel.h"
#include "ui/master/MasterBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

class MainComponentSamplesTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::unique_ptr<MainComponent> main;

    void SetUp() override
    {
        ::setenv("JORV_TRAITS_PASS", "off", 1);
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
        main = std::make_unique<MainComponent>(rig);
        main->stopTimer();
        main->setSize(1420, 900);
    }
    void TearDown() override
    {
        main.reset();
        ::unsetenv("JORV_TRAITS_PASS");
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    static int count(const juce::String& text, const juce::String& what)
    {
        int n = 0;
        for (int at = text.indexOf(what); at >= 0; at = text.indexOf(at + 1, what))
            ++n;
        return n;
    }
    jorv::ui::SamplesPanel& panel() { return *main->samplesPanel; }
    juce::File wav(const char* name, double seconds)
    {
        const juce::File f = home.home().getChildFile("pack").getChildFile(name);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE(jorv::test::writeWav(f.getFullPathName().toStdString(), jorv::test::sine(220.0, seconds, 48000)));
        return f;
    }
};

TEST_F(MainComponentSamplesTest, OpensAndShutsOnceFromEveryDoor)
{
    ASSERT_NE(main->samplesPanel, nullptr);
    EXPECT_FALSE(panel().isVisible());
    auto& pill = *main->masterBar->samplesToggle;

    main->masterBar->onSamples();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(pill.on);
    main->openSamples(false);
    EXPECT_EQ(count(log(), "samples: open"), 1) << "opening again does nothing";

    const juce::KeyPress ctrlL('l', juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_TRUE(main->windowShortcut(ctrlL));
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(pill.on);
    EXPECT_EQ(count(log(), "samples: shut"), 1);
    EXPECT_TRUE(main->windowShortcut(ctrlL));
    EXPECT_TRUE(panel().isVisible());

    // Escape clears the list's filters first, then closes.
    panel().kindFilter = 1;
    ASSERT_TRUE(panel().listMode());
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().kindFilter, 0);
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel().isVisible());

    // A player drag resting on SAMPLES opens the hearted view.
    main->openSamples(true);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().kindFilter, 3);
}

TEST_F(MainComponentSamplesTest, HeartsAreSavedWithCrLfAndLogged)
{
    const juce::File file = main->sampleHeartsFile();
    panel().heartPath("/lib/Kick 1.wav");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), "/lib/Kick 1.wav\r\n");
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    EXPECT_TRUE(log().contains("samples: hearted Kick 1.wav" + dot + "1 in sample-hearts.txt"));
    panel().heartPath("/lib/Kick 1.wav");
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_TRUE(log().contains("samples: un-hearted Kick 1.wav" + dot + "0 in sample-hearts.txt"));

    // A hearts file of another run: any line end, blanks and repeats.
    ASSERT_TRUE(file.replaceWithText("/b.wav\n\n  /a.wav \n/b.wav\n", false, false, "\n"));
    main->loadSampleHearts();
    EXPECT_EQ(panel().hearts, (std::set<juce::String> {"/a.wav", "/b.wav"}));

    // The file's name taken by a folder: the write fails, is logged and shown in amber.
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(file.createDirectory().wasOk());
    ASSERT_TRUE(file.getChildFile("blocker").replaceWithText("x"));
    panel().heartPath("/c.wav");
    EXPECT_TRUE(log().contains("could not write sample-hearts.txt"));
    EXPECT_TRUE(panel().statusWarn);
    EXPECT_TRUE(panel().status.contains("could not write"));
}

TEST_F(MainComponentSamplesTest, NowIsLoggedOnlyWhenItsMatchChanges)
{
    main->openSamples(false);
    const auto settle = [this] { main->nowChangedAt = juce::Time::getMillisecondCounter() - 1000; };
    settle();
    for (int i = 0; i < 5; ++i)
        main->pollSamples();
    EXPECT_EQ(count(log(), "samples: NOW "), 0);

    rig.transport.setBpm(131.0);
    rig.transport.beginBlock(); // the next block takes the tempo
    main->pollSamples(); // within the second after opening: not looked at yet
    settle();
    main->pollSamples();
    main->pollSamples();
    EXPECT_EQ(count(log(), "samples: NOW 131.0 BPM, key pc 0 minor"), 1);
    EXPECT_EQ(panel().now.bpm, 131.0);
}

TEST_F(MainComponentSamplesTest, AuditionsPlayTheNewestAndEndCleanly)
{
    main->openSamples(false);
    const juce::String missing = home.home().getChildFile("gone.wav").getFullPathName();
    main->auditionSample(missing, false);
    EXPECT_EQ(panel().auditioningPath, missing) << "marked while it loads";
    ASSERT_TRUE(GuiTest::pumpUntil([this] { return main->auditionPath.isEmpty(); }));
    EXPECT_TRUE(log().contains("samples: audition could not read " + missing));
    EXPECT_TRUE(panel().auditioningPath.isEmpty());

    const juce::File a = wav("a.wav", 2.0);
    const juce::File b = wav("b.wav", 2.0);
    main->auditionSample(a.getFullPathName(), false);
    main->auditionSample(b.getFullPathName(), true);
    ASSERT_TRUE(GuiTest::pumpUntil([] { return log().contains("samples: audition synced b.wav"); }));
    GuiTest::pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(log().contains("samples: audition a.wav"));
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    EXPECT_TRUE(log().contains("samples: audition synced b.wav" + dot + "2.00 s"));

    // In key: a one-shot plays as it is, a loop moved.
    main->auditionSampleInKey(a.getFullPathName(), -3, true);
    ASSERT_TRUE(GuiTest::pumpUntil([] { return log().contains("samples: audition as it is a.wav"); }));
    main->auditionSampleInKey(a.getFullPathName(), -3, false);
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return log().contains("in key a.wav" + dot + "moved -3 st"); }));

    // No block runs here, so nothing plays: the 25th quiet poll ends the audition.
    ASSERT_EQ(main->auditionPath, a.getFullPathName());
    for (int i = 0; i < 24; ++i)
        main->pollSamples();
    EXPECT_FALSE(main->auditionPath.isEmpty());
    main->pollSamples();
    EXPECT_TRUE(main->auditionPath.isEmpty());
    EXPECT_TRUE(panel().auditioningPath.isEmpty());

    // Closing the view while a load is in flight: the load lands nowhere.
    main->auditionSample(b.getFullPathName(), false);
    const int before = count(log(), "samples: audition b.wav");
    main->closeSamples();
    GuiTest::pumpUntil([] { return false; }, 300);
    EXPECT_EQ(count(log(), "samples: audition b.wav"), before);
}

TEST_F(MainComponentSamplesTest, TheTraitsPassThreadWaitsSeventyTwoPollsAndObeysOffExactly)
{
    jorv::library::SampleTags row;
    row.path = wav("t.wav", 0.5).getFullPathName().toStdString();
    main->tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
    struct Case {
        const char* value;
        bool starts;
    };
    for (const Case& c : {Case {"off", false}, Case {"OFF", true}}) {
        ::setenv("JORV_TRAITS_PASS", c.value, 1);
        main->traitsTried = false;
        main->traitsPollCount = 0;
        for (int i = 0; i < 72; ++i)
            main->pollSamples();
        EXPECT_FALSE(main->traitsTried) << c.value;
        main->pollSamples();
        EXPECT_TRUE(main->traitsTried) << c.value;
        if (c.starts)
            ASSERT_TRUE(GuiTest::pumpUntil([] { return log().contains("traits pass: measured 1 of 1"); }));
        else
            EXPECT_FALSE(main->traitsPass.isThreadRunning());
    }
    EXPECT_TRUE(main->tagLibrary.store.find(row.path)->bright.known());
}

TEST_F(MainComponentSamplesTest, ForgettingAFolderKeepsItsLookAlikeSibling)
{
    const juce::File pack = home.home().getChildFile("Pack");
    const juce::File pack2 = home.home().getChildFile("Pack 2");
    std::vector<jorv::library::SampleTags> rows(2);
    rows[0].path = pack.getChildFile("a.wav").getFullPathName().toStdString();
    rows[1].path = pack2.getChildFile("b.wav").getFullPathName().toStdString();
    main->tagLibrary.store.merge(rows);
    main->tagLibrary.folders = {pack, pack2};
    main->forgetSampleFolder(pack);
    EXPECT_EQ(main->tagLibrary.store.find(rows[0].path), nullptr);
    EXPECT_NE(main->tagLibrary.store.find(rows[1].path), nullptr);
    EXPECT_EQ(main->tagLibrary.folders, std::vector<juce::File> {pack2});
}

TEST_F(MainComponentSamplesTest, PackTaggerThreadTagsFromNamesAndRefusesASecondPack)
{
    const juce::File pack = home.home().getChildFile("Packs/Pack");
    for (int i = 0; i < 30; ++i) {
        const juce::File f
            = pack.getChildFile(i < 15 ? "Drums" : "Bass").getChildFile("Hit " + juce::String(i) + ".wav");
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE(jorv::test::writeWav(f.getFullPathName().toStdString(), jorv::test::sine(220.0, 0.2, 48000)));
    }
    const juce::File other = home.home().getChildFile("Other");
    other.createDirectory();
    // Listed already under other letter case: not listed twice.
    main->tagLibrary.folders = {juce::File(pack.getFullPathName().replace("Pack", "PACK"))};

    // Nothing happens for what is not a folder.
    main->addPack(juce::File());
    main->addPack(home.home().getChildFile("missing"));
    EXPECT_FALSE(log().contains("samples: add pack"));

    main->addPack(pack);
    main->addPack(other); // while the first is being tagged
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    EXPECT_EQ(panel().status, "ADDING  Pack" + dot + "one pack at a time");
    EXPECT_TRUE(panel().statusWarn);
    EXPECT_LT(panel().statusProgress, 0.0f);
    EXPECT_EQ(count(log(), "samples: add pack "), 1);

    ASSERT_TRUE(GuiTest::pumpUntil([] { return log().contains("samples: pack kinds "); }, 30000));
    EXPECT_TRUE(log().contains("samples: pack tagged Pack" + dot + "30 rows" + dot + "0 by a model"));
    EXPECT_EQ(panel().status, "ADDING  Pack" + dot + "done");
    EXPECT_EQ(panel().statusProgress, 1.0f);
    EXPECT_EQ(main->tagLibrary.folders.size(), 1u);
    EXPECT_EQ(main->tagLibrary.rowsUnder(pack), 30);
    EXPECT_TRUE(main->tagLibrary.supportFolder().getChildFile("tags.csv").existsAsFile());
    EXPECT_EQ(panel().folder, pack) << "the list shows the pack";
    EXPECT_FALSE(main->traitsTried) << "the traits pass looks at the new rows";
}

TEST_F(MainComponentSamplesTest, AnsweredTagsReachTheFileWithinSecondsAndAtQuit)
{
    const juce::File csv = main->tagLibrary.supportFolder().getChildFile("tags.csv");
    csv.deleteFile();
    jorv::library::SampleTags row;
    row.path = "/lib/a.wav";
    main->tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});

    // A batch answered just now waits; three seconds on, the poll writes it.
    main->tagsSavePending = true;
    main->tagsSaveFrom = juce::Time::getMillisecondCounter();
    main->pollSamples();
    EXPECT_FALSE(csv.existsAsFile());
    main->tagsSaveFrom = juce::Time::getMillisecondCounter() - 3000;
    main->pollSamples();
    EXPECT_TRUE(csv.loadFileAsString().contains("/lib/a.wav"));
    EXPECT_FALSE(main->tagsSavePending);

    // One answered after the last save is written when the window goes.
    row.path = "/lib/b.wav";
    main->tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
    main->tagsSavePending = true;
    main->tagsSaveFrom = juce::Time::getMillisecondCounter();
    main.reset();
    EXPECT_TRUE(csv.loadFileAsString().contains("/lib/b.wav"));
}

TEST_F(MainComponentSamplesTest, ThePollReleasesWhatThePreviewLetGoOf)
{
    auto sample = jorv::test::makeSample(std::vector<float>(4800, 0.25f));
    main->engine.audition.play(sample, -6.0f, false);
    std::vector<float> left(256), right(256);
    for (int block = 0; block < 60; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        main->engine.audition.render(rig.transport, left.data(), right.data(), 256);
    }
    ASSERT_LT(main->engine.audition.progress.load(), 0.0f) << "the one-shot has played out";
    EXPECT_GT(sample.use_count(), 1) << "handed back by the audio side, not yet released";
    main->pollSamples();
    EXPECT_EQ(sample.use_count(), 1);
}

} // namespace
