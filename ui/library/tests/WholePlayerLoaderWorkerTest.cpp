// The whole-player loader decodes every job it is given, in order, on one worker: a job's
// sample and kit pads that are missing, not plain files or too big for memory come back
// empty without ending the worker, a kit asked for always comes back as a set of eight pads,
// each file is read for at most an hour, and destroying the loader mid-decode stops the
// decode, joins the worker and lands nothing.
#include "ui/library/WholePlayerLoader.h"

#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

using jorv::ui::WholePlayerLoader;

// Shared by the fake decoder, which runs on the loader's worker, and the test thread. The lock
// guards names and limits; holding is atomic so the test can poll it without taking the lock.
struct Decodes {
    std::mutex lock;
    std::vector<juce::String> names;
    std::vector<double> limits;
    std::atomic<bool> holding {false};
};

// The returned lambda owns a share of the record, so the record outlives whichever of the test or
// the loader goes first. The file name picks the outcome: "hold" blocks until stopped, "huge"
// throws, and any other name gives one silent stereo frame.
WholePlayerLoader::Decoder fakeDecoder(std::shared_ptr<Decodes> d)
{
    return [d](const juce::File& f, const jorv::DecodeLimits& limits,
               juce::String*) -> std::shared_ptr<const jorv::SampleData> {
        {
            // Logged before the outcome is chosen, so a decode that throws or is stopped still
            // leaves its name. The scope ends before the wait below, which therefore never holds
            // the lock.
            const std::lock_guard<std::mutex> hold(d->lock);
            d->names.push_back(f.getFileName());
            d->limits.push_back(limits.maxSeconds);
        }
        if (f.getFileName().contains("hold")) {
            d->holding.store(true);
            // Only a stop function that is set and returns true ends this wait; an empty one
            // counts as "keep going".
            while (!(limits.stop && limits.stop()))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return {};
        }
        if (f.getFileName().contains("huge"))
            throw std::bad_alloc();
        auto s = std::make_shared<jorv::SampleData>();
        s->frames = 1;
        s->left.assign(1, 0.0f);
        s->right.assign(1, 0.0f);
        return s;
    };
}

class WholePlayerLoaderWorkerTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so gui exists before dir asks for the home
    // directory.
    jorv::test::GuiTest gui;
    juce::File dir = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("wp");

    // The files hold just "x", because the fake decoder looks only at names. gone.wav is
    // deliberately not created, and folder.wav is a directory despite its name.
    void SetUp() override
    {
        ASSERT_TRUE(dir.createDirectory());
        for (const char* name : {"a.wav", "b.wav", "huge.wav", "hold.wav"})
            ASSERT_TRUE(dir.getChildFile(name).replaceWithText("x"));
        ASSERT_TRUE(dir.getChildFile("folder.wav").createDirectory());
    }
    std::string path(const char* name) const { return dir.getChildFile(name).getFullPathName().toStdString(); }
};

TEST_F(WholePlayerLoaderWorkerTest, EveryJobLandsInOrderAndFailuresComeBackEmpty)
{
    auto decodes = std::make_shared<Decodes>();
    // Declared before the loader, so it is destroyed after it and the landing callback never
    // writes to a dead vector.
    std::vector<WholePlayerLoader::Result> landed;
    WholePlayerLoader loader(
        [&](WholePlayerLoader::Result r) { landed.push_back(std::move(r)); }, fakeDecoder(decodes));

    struct Case {
        const char* sample; // nullptr: no sample wanted
        bool kit;
        bool hasSample;
    };
    const Case cases[] = {
        {"a.wav", false, true},
        {"huge.wav", false, false}, // out of memory
        {"gone.wav", false, false}, // missing: never decoded
        {"folder.wav", false, false}, // a folder: never decoded
        {nullptr, true, false},
    };
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        WholePlayerLoader::Job job;
        job.id = ++id;
        job.wantSample = c.sample != nullptr;
        job.samplePath = c.sample != nullptr ? path(c.sample) : std::string();
        job.wantKit = c.kit;
        if (c.kit)
            job.padPaths = {path("b.wav"), "", path("gone.wav"), path("huge.wav"), path("a.wav")};
        loader.add(std::move(job));
    }
    // Fatal on failure, because the loop below indexes landed by case number.
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return landed.size() == std::size(cases); }));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(landed[k].id, k + 1);
        EXPECT_EQ(landed[k].sample != nullptr, cases[k].hasSample);
        EXPECT_EQ(landed[k].kit != nullptr, cases[k].kit);
    }
    const auto& kit = *landed.back().kit;
    EXPECT_NE(kit.pads[0], nullptr);
    EXPECT_EQ(kit.pads[1], nullptr);
    EXPECT_EQ(kit.pads[2], nullptr);
    EXPECT_EQ(kit.pads[3], nullptr);
    EXPECT_NE(kit.pads[4], nullptr);
    const std::lock_guard<std::mutex> hold(decodes->lock);
    // Job 1 gives a.wav and job 2 huge.wav; jobs 3 and 4 never reach the decoder. The kit adds
    // b.wav, huge.wav and a.wav, skipping its empty and missing pads, and a.wav is decoded afresh
    // although job 1 already had it.
    EXPECT_EQ(decodes->names, (std::vector<juce::String> {"a.wav", "huge.wav", "b.wav", "huge.wav", "a.wav"}));
    for (const double seconds : decodes->limits)
        EXPECT_EQ(seconds, WholePlayerLoader::kMostSeconds);
}

TEST_F(WholePlayerLoaderWorkerTest, DestroyedMidDecodeItStopsJoinsAndLandsNothing)
{
    auto decodes = std::make_shared<Decodes>();
    int landed = 0;
    {
        WholePlayerLoader loader([&](WholePlayerLoader::Result) { ++landed; }, fakeDecoder(decodes));
        WholePlayerLoader::Job held;
        held.id = 1;
        held.wantSample = true;
        held.samplePath = path("hold.wav");
        loader.add(held);
        // Copies wantSample along with the rest, so only the id and path need changing.
        WholePlayerLoader::Job next = held;
        next.id = 2;
        next.samplePath = path("a.wav");
        loader.add(next);
        // Waits at least 1 ms a round, about ten seconds at most, until the first decode is under
        // way. The loader is then destroyed at the end of this block with a.wav still queued
        // behind it.
        for (int k = 0; k < 10000 && !decodes->holding.load(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(decodes->holding.load());
    }
    // The condition is never true, so the pump runs to its limit and a landing left in the message
    // queue would be counted.
    jorv::test::GuiTest::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(landed, 0);
    const std::lock_guard<std::mutex> hold(decodes->lock);
    // The queued a.wav is absent: stopping also drops jobs that have not started.
    EXPECT_EQ(decodes->names, std::vector<juce::String> {"hold.wav"});
}

} // namespace
