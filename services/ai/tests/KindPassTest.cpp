// The kind pass settles loops and one-shots from the audio: by length alone below 1 s and
// above 4 s (from the header, confidence 0.65, source duration), else by the tail of the
// sound against its peak (confidence 0.6, source audio), leaving unreadable and silent files,
// headers that claim more than their file holds and FIFOs (at once) unknown. The pass's thread works on copies of the rows of unknown kind; the one landing
// merges and saves what it settled, logs one line and calls back (settled, looked at); a
// file that is gone is not counted; a library with nothing to settle starts nothing; and a
// pass destroyed mid-run lands nothing at all.
#include "services/ai/KindPass.h"

#include "app/Diagnostics.h"
#include "services/ai/tests/KindTones.h"
#include "services/library/TagLibrary.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/GuiHome.h"
#include "tests/support/HostileSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using jorv::library::Kind;
using jorv::library::SampleTags;
using jorv::library::Source;

using jorv::test::kindRowFor;
using jorv::test::toneWithTail;
using jorv::test::writeKindTone;

TEST(KindPassTest, HintsFromLengthAndTail)
{
    jorv::test::ScopedHome home;
    const juce::File dir = home.home().getChildFile("hints");
    struct Case {
        const char* name;
        double seconds;
        double tailDb;
        float level;
        int channels;
        std::optional<Kind> kind;
        float confidence;
        Source source;
    };
    const Case cases[] = {
        {"short.wav", 0.5, 0.0, 0.5f, 1, Kind::OneShot, 0.65f, Source::Duration},
        {"long.wav", 6.0, 0.0, 0.5f, 2, Kind::Loop, 0.65f, Source::Duration},
        {"decays.wav", 2.0, -40.0, 0.5f, 2, Kind::OneShot, 0.6f, Source::Audio},
        {"rings.wav", 2.0, -20.0, 0.5f, 1, Kind::Loop, 0.6f, Source::Audio},
        // Exactly 1 and 4 seconds are not settled by the length.
        {"one.wav", 1.0, -40.0, 0.5f, 1, Kind::OneShot, 0.6f, Source::Audio},
        {"four.wav", 4.0, 0.0, 0.5f, 1, Kind::Loop, 0.6f, Source::Audio},
        {"silent.wav", 1.5, 0.0, 0.0f, 1, std::nullopt, 0.0f, Source::Default},
    };
    for (const Case& c : cases) {
        const juce::File file = writeKindTone(dir, c.name, toneWithTail(c.seconds, c.tailDb, c.level, c.channels));
        SampleTags row = kindRowFor(file);
        jorv::hintKindFromFile(file, row);
        EXPECT_EQ(row.kind.value, c.kind) << c.name;
        EXPECT_EQ(row.kind.confidence, c.confidence) << c.name;
        EXPECT_EQ(row.kind.source, c.source) << c.name;
    }

    // Not audio, or no file: unknown. A known kind is never touched.
    const juce::File text = dir.getChildFile("notes.wav");
    ASSERT_TRUE(text.replaceWithText("not a wave file"));
    SampleTags row = kindRowFor(text);
    jorv::hintKindFromFile(text, row);
    EXPECT_FALSE(row.kind.known());
    jorv::hintKindFromFile(dir.getChildFile("gone.wav"), row);
    EXPECT_FALSE(row.kind.known());
    SampleTags set = kindRowFor(dir.getChildFile("short.wav"));
    set.kind.set(Kind::Loop, 0.3f, Source::Filename);
    jorv::hintKindFromFile(dir.getChildFile("short.wav"), set);
    EXPECT_EQ(set.kind.value, Kind::Loop);
    EXPECT_EQ(set.kind.source, Source::Filename);
}

// A header claiming twelve hours in 108 bytes says nothing of the sound's length, and a FIFO
// named like a sound is never opened (an open would wait for a writer, holding the pass).
TEST(KindPassTest, AFifoOrALyingHeaderLeavesTheKindUnknown)
{
    jorv::test::ScopedHome home;
    const juce::File dir = home.home().getChildFile("hostile");
    ASSERT_TRUE(dir.createDirectory());
    const std::filesystem::path claims = dir.getChildFile("claims.wav").getFullPathName().toStdString();
    ASSERT_TRUE(jorv::test::writeHostile(claims, jorv::test::wavClaiming2To31Frames()));
    const std::filesystem::path fifo = dir.getChildFile("pipe.wav").getFullPathName().toStdString();
    ASSERT_TRUE(jorv::test::makeFifo(fifo));

    for (const auto& path : {claims, fifo}) {
        const juce::File file(juce::String(path.string()));
        SampleTags row = kindRowFor(file);
        EXPECT_TRUE(jorv::test::returnsWithoutAWriter(fifo, [&] { jorv::hintKindFromFile(file, row); }))
            << path << ": the hint waited on a FIFO";
        EXPECT_FALSE(row.kind.known()) << path;
    }
}

// A pass asked to stop ends its file at the next block: a sound the length cannot call (read
// to its tail, 12 seconds in blocks) is left as it was once the stop is raised after its first
// block.
TEST(KindPassTest, AStopRaisedMidFileLeavesTheRowAsItWas)
{
    jorv::test::ScopedHome home;
    const juce::File file = writeKindTone(home.home().getChildFile("stop"), "rings.wav", toneWithTail(3.0, -20.0));
    SampleTags row = kindRowFor(file);
    int looks = 0;
    jorv::hintKindFromFile(file, row, [&looks] { return ++looks > 1; });
    EXPECT_EQ(looks, 2) << "one block read, then the stop";
    EXPECT_FALSE(row.kind.known());
    jorv::hintKindFromFile(file, row, [] { return false; });
    EXPECT_EQ(row.kind.value, Kind::Loop);
}

struct KindLanding {
    int calls = 0;
    int settled = -1;
    int looked = -1;
};

TEST(KindPassThreadsTest, SettlesRowsAndLandsThemOnce)
{
    jorv::test::GuiHome env;
    const juce::File dir = env.home.home().getChildFile("pack");
    jorv::ui::TagLibrary library(env.home.home().getChildFile("support"));
    library.supportFolder().createDirectory();

    SampleTags known = kindRowFor(writeKindTone(dir, "known.wav", toneWithTail(0.5, 0.0)));
    known.kind.set(Kind::Loop, 1.0f, Source::User);
    SampleTags shortOne = kindRowFor(writeKindTone(dir, "short.wav", toneWithTail(0.5, 0.0)));
    SampleTags longOne = kindRowFor(writeKindTone(dir, "long.wav", toneWithTail(6.0, 0.0)));
    SampleTags silent = kindRowFor(writeKindTone(dir, "silent.wav", toneWithTail(1.5, 0.0, 0.0f)));
    SampleTags gone = kindRowFor(dir.getChildFile("deleted.wav"));
    SampleTags folder = kindRowFor(dir);
    // The user sets a field of the short file while the pass runs: the landing keeps it.
    library.store.merge(std::vector<SampleTags> {known, shortOne, longOne, silent, gone, folder});

    jorv::ui::KindPass pass;
    KindLanding landed;
    ASSERT_TRUE(pass.start(library, [&landed](int settled, int looked) {
        ++landed.calls;
        landed.settled = settled;
        landed.looked = looked;
    }));
    // The user names the short file's genre meanwhile: the landing keeps it.
    const_cast<SampleTags*>(library.store.find(shortOne.path))->genre.set("house", 1.0f, Source::User);
    // A second start while it runs is refused and leaves the run alone.
    if (pass.isThreadRunning())
        EXPECT_FALSE(pass.start(library, [](int, int) { ADD_FAILURE() << "the refused start's callback ran"; }));
    ASSERT_TRUE(jorv::test::GuiHome::pumpUntil([&landed] { return landed.calls > 0; }));
    EXPECT_TRUE(pass.waitForThreadToExit(10000));

    EXPECT_EQ(landed.calls, 1);
    EXPECT_EQ(landed.settled, 2);
    EXPECT_EQ(landed.looked, 3);
    const auto* s = library.store.find(shortOne.path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind.value, Kind::OneShot);
    EXPECT_EQ(s->genre.value, "house");
    EXPECT_EQ(library.store.find(longOne.path)->kind.value, Kind::Loop);
    EXPECT_EQ(library.store.find(known.path)->kind.source, Source::User);
    EXPECT_FALSE(library.store.find(silent.path)->kind.known());
    EXPECT_FALSE(library.store.find(gone.path)->kind.known());
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("kind pass: looked at 3 files the name could not call, settled 2"));
    // Saved once: the file read back holds the settled rows.
    const juce::File tags = library.supportFolder().getChildFile("tags.csv");
    ASSERT_TRUE(tags.existsAsFile());
    const auto reread = jorv::library::TagStore::fromCsv(tags.loadFileAsString().toStdString());
    ASSERT_NE(reread.find(longOne.path), nullptr);
    EXPECT_EQ(reread.find(longOne.path)->kind.value, Kind::Loop);

    // Nothing left to settle but the silent and missing files: a run that settles nothing
    // still reports, and neither merges nor saves.
    ASSERT_TRUE(tags.deleteFile());
    landed = {};
    ASSERT_TRUE(pass.start(library, [&landed](int settled, int looked) {
        ++landed.calls;
        landed.settled = settled;
        landed.looked = looked;
    }));
    ASSERT_TRUE(jorv::test::GuiHome::pumpUntil([&landed] { return landed.calls > 0; }));
    EXPECT_EQ(landed.settled, 0);
    EXPECT_EQ(landed.looked, 1);
    EXPECT_FALSE(tags.existsAsFile());
}

TEST(KindPassThreadsTest, NothingToSettleStartsNothing)
{
    jorv::test::GuiHome env;
    jorv::ui::TagLibrary library(env.home.home().getChildFile("support"));
    SampleTags row;
    row.path = "/nowhere/kick.wav";
    row.kind.set(Kind::OneShot, 0.65f, Source::Duration);
    library.store.merge(std::vector<SampleTags> {row});
    jorv::ui::KindPass pass;
    bool called = false;
    EXPECT_FALSE(pass.start(library, [&called](int, int) { called = true; }));
    EXPECT_FALSE(pass.isThreadRunning());
    jorv::ui::TagLibrary empty(env.home.home().getChildFile("empty"));
    EXPECT_FALSE(pass.start(empty, [&called](int, int) { called = true; }));
    jorv::test::GuiHome::pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(called);
    EXPECT_FALSE(jorv::ui::diag::readAll().contains("kind pass:"));
}

TEST(KindPassThreadsTest, LeavesOutRowsWhosePathIsNotUtf8)
{
    // Rows whose bytes the framework's text would change name no file: the overlong NUL and
    // the NUL would cut the path at "short.wav", which exists; the Latin-1 byte would read
    // as another character. They stay unknown, one log line counts them, and only the good
    // row is looked at.
    jorv::test::GuiHome env;
    const juce::File dir = env.home.home().getChildFile("pack");
    jorv::ui::TagLibrary library(env.home.home().getChildFile("support"));
    library.supportFolder().createDirectory();
    const SampleTags good = kindRowFor(writeKindTone(dir, "short.wav", toneWithTail(0.5, 0.0)));
    std::vector<SampleTags> rows {good};
    for (const std::string& tail : {std::string("\xc0\x80.txt"), std::string("\0.txt", 5), std::string("\xe9")}) {
        SampleTags bad = good;
        bad.path += tail;
        rows.push_back(bad);
    }
    library.store.merge(rows);

    jorv::ui::KindPass pass;
    KindLanding landed;
    ASSERT_TRUE(pass.start(library, [&landed](int settled, int looked) {
        ++landed.calls;
        landed.settled = settled;
        landed.looked = looked;
    }));
    ASSERT_TRUE(jorv::test::GuiHome::pumpUntil([&landed] { return landed.calls > 0; }));
    EXPECT_TRUE(pass.waitForThreadToExit(10000));
    EXPECT_EQ(landed.settled, 1);
    EXPECT_EQ(landed.looked, 1);
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("kind pass: left out 3 rows whose path is not UTF-8"));
    EXPECT_EQ(library.store.find(good.path)->kind.value, Kind::OneShot);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const SampleTags* bad = library.store.find(rows[i].path);
        ASSERT_NE(bad, nullptr) << i;
        EXPECT_FALSE(bad->kind.known()) << i;
    }
}

TEST(KindPassThreadsTest, DestroyedMidRunLandsNothing)
{
    jorv::test::GuiHome env;
    const juce::File dir = env.home.home().getChildFile("pack");
    jorv::ui::TagLibrary library(env.home.home().getChildFile("support"));
    library.supportFolder().createDirectory();
    const auto tone = toneWithTail(2.0, -40.0);
    std::vector<SampleTags> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(kindRowFor(writeKindTone(dir, ("t" + std::to_string(i) + ".wav").c_str(), tone)));
    library.store.merge(rows);
    bool called = false;
    {
        jorv::ui::KindPass pass;
        ASSERT_TRUE(pass.start(library, [&called](int, int) { called = true; }));
        juce::Thread::sleep(5);
    }
    jorv::test::GuiHome::pumpUntil([] { return false; }, 300);
    EXPECT_FALSE(called);
    EXPECT_FALSE(jorv::ui::diag::readAll().contains("kind pass:"));
    for (const auto& row : library.store.rows)
        EXPECT_FALSE(row.kind.known());
    EXPECT_FALSE(library.supportFolder().getChildFile("tags.csv").existsAsFile());
}

} // namespace
