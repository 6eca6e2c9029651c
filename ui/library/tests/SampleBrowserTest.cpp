// The samples browser on a stand-in window: hearts are written to "sample-hearts.txt" with CR
// LF and logged, and a write that fails is logged and shown in amber; NOW is logged only when
// its match changes; an audition of a missing file ends at once, the newest of two quick
// presses is the one heard, and a finished preview clears after 25 quiet polls; the traits
// pass starts after 72 polls unless JORV_TRAITS_PASS is exactly "off"; forgetting a folder
// keeps its look-alike sibling's rows; a pack is listed once, tagged from its names without a
// key, saved and shown, and a second pack asked for meanwhile is refused in amber; tagging
// answers reach "tags.csv" within seconds; the poll releases what the preview player handed
// back, and runs the decks' polls first.
#include "ui/library/tests/SampleBrowserRig.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using jorv::ui::test::SampleBrowserRig;

class SampleBrowserTest : public ::testing::Test, protected SampleBrowserRig {
protected:
    juce::File wav(const char* name, double seconds)
    {
        const juce::File f = home.home().getChildFile("pack").getChildFile(name);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE(jorv::test::writeWav(f.getFullPathName().toStdString(), jorv::test::sine(220.0, seconds, 48000)));
        return f;
    }
    static juce::String dot() { return juce::String::fromUTF8(" \xc2\xb7 "); }
};

TEST_F(SampleBrowserTest, HeartsAreSavedWithCrLfAndLogged)
{
    const juce::File file = browser->heartsFile();
    panel.heartPath("/lib/Kick 1.wav");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), "/lib/Kick 1.wav\r\n");
    EXPECT_TRUE(log().contains("samples: hearted Kick 1.wav" + dot() + "1 in sample-hearts.txt"));
    panel.heartPath("/lib/Kick 1.wav");
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_TRUE(log().contains("samples: un-hearted Kick 1.wav" + dot() + "0 in sample-hearts.txt"));

    // A hearts file of another run: any line end, blanks and repeats.
    ASSERT_TRUE(file.replaceWithText("/b.wav\n\n  /a.wav \n/b.wav\n", false, false, "\n"));
    browser->loadHearts();
    EXPECT_EQ(panel.hearts, (std::set<juce::String> {"/a.wav", "/b.wav"}));

    // The file's name taken by a folder: the write fails, is logged and shown in amber.
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(file.createDirectory().wasOk());
    ASSERT_TRUE(file.getChildFile("blocker").replaceWithText("x"));
    panel.heartPath("/c.wav");
    EXPECT_TRUE(log().contains("could not write sample-hearts.txt"));
    EXPECT_TRUE(panel.statusWarn);
    EXPECT_TRUE(panel.status.contains("could not write"));
}

TEST_F(SampleBrowserTest, OpeningAndClosingAskTheWindowOnceEach)
{
    browser->open(false);
    browser->open(false);
    EXPECT_TRUE(browser->isOpen());
    EXPECT_TRUE(host.lit);
    EXPECT_EQ(host.tracksClosed, 1);
    EXPECT_EQ(host.raised, 1);
    EXPECT_EQ(count(log(), "samples: open"), 1) << "opening again does nothing";

    browser->close();
    browser->close();
    EXPECT_FALSE(browser->isOpen());
    EXPECT_FALSE(host.lit);
    EXPECT_EQ(host.layouts, 2);
    EXPECT_EQ(host.focused, 1);
    EXPECT_EQ(count(log(), "samples: shut"), 1);

    // Opened for hearts: the hearted samples and favourites.
    browser->open(true);
    EXPECT_EQ(panel.kindFilter, 3);
}

TEST_F(SampleBrowserTest, NowIsLoggedOnlyWhenItsMatchChanges)
{
    browser->open(false);
    const auto settle = [this] { browser->nowChangedAt = juce::Time::getMillisecondCounter() - 1000; };
    settle();
    for (int i = 0; i < 5; ++i)
        browser->poll();
    EXPECT_EQ(count(log(), "samples: NOW "), 0);
    EXPECT_EQ(host.deckPolls, 5) << "the decks are polled first, every time";

    rig.transport.setBpm(131.0);
    rig.transport.beginBlock(); // the next block takes the tempo
    browser->poll(); // within the second after opening: not looked at yet
    settle();
    browser->poll();
    browser->poll();
    EXPECT_EQ(count(log(), "samples: NOW 131.0 BPM, key pc 0 minor"), 1);
    EXPECT_EQ(panel.now.bpm, 131.0);
}

TEST_F(SampleBrowserTest, AuditionsPlayTheNewestAndEndCleanly)
{
    browser->open(false);
    const juce::String missing = home.home().getChildFile("gone.wav").getFullPathName();
    browser->audition(missing, false);
    EXPECT_EQ(panel.auditioningPath, missing) << "marked while it loads";
    ASSERT_TRUE(pumpUntil([this] { return browser->auditionPath.isEmpty(); }));
    EXPECT_TRUE(log().contains("samples: audition could not read " + missing));
    EXPECT_TRUE(panel.auditioningPath.isEmpty());

    const juce::File a = wav("a.wav", 2.0);
    const juce::File b = wav("b.wav", 2.0);
    browser->audition(a.getFullPathName(), false);
    browser->audition(b.getFullPathName(), true);
    ASSERT_TRUE(pumpUntil([] { return log().contains("samples: audition synced b.wav"); }));
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(log().contains("samples: audition a.wav"));
    EXPECT_TRUE(log().contains("samples: audition synced b.wav" + dot() + "2.00 s"));

    // In key: a one-shot plays as it is, a loop moved.
    browser->auditionInKey(a.getFullPathName(), -3, true);
    ASSERT_TRUE(pumpUntil([] { return log().contains("samples: audition as it is a.wav"); }));
    browser->auditionInKey(a.getFullPathName(), -3, false);
    ASSERT_TRUE(pumpUntil([] { return log().contains("in key a.wav" + dot() + "moved -3 st"); }));

    // No block runs here, so nothing plays: the 25th quiet poll ends the audition.
    ASSERT_EQ(browser->auditionPath, a.getFullPathName());
    for (int i = 0; i < 24; ++i)
        browser->poll();
    EXPECT_FALSE(browser->auditionPath.isEmpty());
    browser->poll();
    EXPECT_TRUE(browser->auditionPath.isEmpty());
    EXPECT_TRUE(panel.auditioningPath.isEmpty());

    // Closing the view while a load is in flight: the load lands nowhere.
    browser->audition(b.getFullPathName(), false);
    const int before = count(log(), "samples: audition b.wav");
    browser->close();
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(count(log(), "samples: audition b.wav"), before);
}

TEST_F(SampleBrowserTest, TheTraitsPassThreadWaitsSeventyTwoPollsAndObeysOffExactly)
{
    jorv::library::SampleTags row;
    row.path = wav("t.wav", 0.5).getFullPathName().toStdString();
    library.store.merge(std::vector<jorv::library::SampleTags> {row});
    struct Case {
        const char* value;
        bool starts;
    };
    for (const Case& c : {Case {"off", false}, Case {"OFF", true}}) {
        ::setenv("JORV_TRAITS_PASS", c.value, 1);
        browser->traitsTried = false;
        browser->traitsPollCount = 0;
        for (int i = 0; i < 72; ++i)
            browser->poll();
        EXPECT_FALSE(browser->traitsTried) << c.value;
        browser->poll();
        EXPECT_TRUE(browser->traitsTried) << c.value;
        if (c.starts)
            ASSERT_TRUE(pumpUntil([] { return log().contains("traits pass: measured 1 of 1"); }));
        else
            EXPECT_FALSE(traitsPass.isThreadRunning());
    }
    EXPECT_TRUE(library.store.find(row.path)->bright.known());
}

TEST_F(SampleBrowserTest, ForgettingAFolderKeepsItsLookAlikeSibling)
{
    const juce::File pack = home.home().getChildFile("Pack");
    const juce::File pack2 = home.home().getChildFile("Pack 2");
    std::vector<jorv::library::SampleTags> rows(2);
    rows[0].path = pack.getChildFile("a.wav").getFullPathName().toStdString();
    rows[1].path = pack2.getChildFile("b.wav").getFullPathName().toStdString();
    library.store.merge(rows);
    library.folders = {pack, pack2};
    browser->forgetFolder(pack);
    EXPECT_EQ(library.store.find(rows[0].path), nullptr);
    EXPECT_NE(library.store.find(rows[1].path), nullptr);
    EXPECT_EQ(library.folders, std::vector<juce::File> {pack2});
    EXPECT_EQ(host.libraryViews, 1) << "the settings window's table follows";
}

TEST_F(SampleBrowserTest, PackTaggerThreadTagsFromNamesAndRefusesASecondPack)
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
    library.folders = {juce::File(pack.getFullPathName().replace("Pack", "PACK"))};

    // Nothing happens for what is not a folder.
    browser->addPack(juce::File());
    browser->addPack(home.home().getChildFile("missing"));
    EXPECT_FALSE(log().contains("samples: add pack"));

    browser->addPack(pack);
    browser->addPack(other); // while the first is being tagged
    EXPECT_EQ(panel.status, "ADDING  Pack" + dot() + "one pack at a time");
    EXPECT_TRUE(panel.statusWarn);
    EXPECT_LT(panel.statusProgress, 0.0f);
    EXPECT_EQ(count(log(), "samples: add pack "), 1);

    ASSERT_TRUE(pumpUntil([] { return log().contains("samples: pack kinds "); }, 30000));
    EXPECT_TRUE(log().contains("samples: pack tagged Pack" + dot() + "30 rows" + dot() + "0 by a model"));
    EXPECT_EQ(panel.status, "ADDING  Pack" + dot() + "done");
    EXPECT_EQ(panel.statusProgress, 1.0f);
    EXPECT_EQ(library.folders.size(), 1u);
    EXPECT_EQ(library.rowsUnder(pack), 30);
    EXPECT_TRUE(library.supportFolder().getChildFile("tags.csv").existsAsFile());
    EXPECT_EQ(panel.folder, pack) << "the list shows the pack";
    EXPECT_FALSE(browser->traitsTried) << "the traits pass looks at the new rows";

    // Once the first is done, the next pack is taken.
    browser->addPack(other);
    EXPECT_EQ(count(log(), "samples: add pack "), 2);
    ASSERT_TRUE(pumpUntil([] { return count(log(), "samples: pack kinds ") == 2; }, 30000));
}

TEST_F(SampleBrowserTest, AnsweredTagsReachTheFileWithinSeconds)
{
    const juce::File csv = library.supportFolder().getChildFile("tags.csv");
    csv.deleteFile();
    jorv::library::SampleTags row;
    row.path = "/lib/a.wav";
    library.store.merge(std::vector<jorv::library::SampleTags> {row});

    // A batch answered just now waits; three seconds on, the poll writes it.
    browser->tagsSavePending = true;
    browser->tagsSaveFrom = juce::Time::getMillisecondCounter();
    browser->poll();
    EXPECT_FALSE(csv.existsAsFile());
    browser->tagsSaveFrom = juce::Time::getMillisecondCounter() - 3000;
    browser->poll();
    EXPECT_TRUE(csv.loadFileAsString().contains("/lib/a.wav"));
    EXPECT_FALSE(browser->tagsSavePending);
}

TEST_F(SampleBrowserTest, ThePollReleasesWhatThePreviewLetGoOf)
{
    auto sample = jorv::test::makeSample(std::vector<float>(4800, 0.25f));
    rig.engine.audition.play(sample, -6.0f, false);
    std::vector<float> left(256), right(256);
    for (int block = 0; block < 60; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        rig.engine.audition.render(rig.transport, left.data(), right.data(), 256);
    }
    ASSERT_LT(rig.engine.audition.progress.load(), 0.0f) << "the one-shot has played out";
    EXPECT_GT(sample.use_count(), 1) << "handed back by the audio side, not yet released";
    browser->poll();
    EXPECT_EQ(sample.use_count(), 1);
}

} // namespace
