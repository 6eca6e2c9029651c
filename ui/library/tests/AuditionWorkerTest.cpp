// The audition decoder serves only the newest request: a request waiting behind a decode is
// replaced undecoded by a newer one, the decode in hand gives up between chunks once its
// generation is stale (a newer request or a stop), and only decodes of the wanted generation
// land on the message thread. These tests also prove that a file is read for at most ten
// minutes, that a missing file and running out of memory land as failures without ending the
// worker, and that destroying the worker mid-decode joins it and lands nothing.
#include "ui/library/AuditionWorker.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace {

using jorv::ui::AuditionWorker;

struct Landed {
    juce::String path;
    int generation = 0;
    bool hasSample = false;
    juce::String why;
};

// A decoder that holds every decode of a path containing "hold" until the gate opens or the
// worker says stop, asking as a real decode does between chunks.
struct GateDecoder {
    std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> holding = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::vector<juce::String>> decoded = std::make_shared<std::vector<juce::String>>();
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();

    AuditionWorker::Decoder fn() const
    {
        return [gate = gate, holding = holding, decoded = decoded, lock = lock](const juce::File& f,
                   const jorv::DecodeLimits& limits, juce::String* why) -> std::shared_ptr<const jorv::SampleData> {
            {
                const std::lock_guard<std::mutex> hold(*lock);
                decoded->push_back(f.getFileName());
            }
            if (f.getFileName().contains("hold")) {
                holding->fetch_add(1);
                while (!gate->load()) {
                    if (limits.stop && limits.stop()) {
                        *why = "stopped";
                        return {};
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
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
    std::vector<juce::String> names() const
    {
        const std::lock_guard<std::mutex> hold(*lock);
        return *decoded;
    }
};

class AuditionWorkerTest : public ::testing::Test {
protected:
    jorv::test::GuiTest gui;
    std::vector<Landed> landed;

    AuditionWorker::Landing recorder()
    {
        return [this](const AuditionWorker::Request& r, std::shared_ptr<const jorv::SampleData> s,
                   const juce::String& why) {
            landed.push_back({r.path, r.generation, s != nullptr, why});
        };
    }
    static AuditionWorker::Request req(const char* path, int generation)
    {
        AuditionWorker::Request r;
        r.path = juce::String("/nowhere/") + path;
        r.generation = generation;
        return r;
    }
};

TEST_F(AuditionWorkerTest, OnlyTheNewestRequestIsDecodedAndLands)
{
    GateDecoder gate;
    AuditionWorker worker(recorder(), gate.fn());
    worker.request(req("hold-a.wav", 1));
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return gate.holding->load() == 1; }));
    // Arrowing on: b waits, c replaces it before it is ever decoded; a gives up.
    worker.request(req("b.wav", 2));
    worker.request(req("c.wav", 3));
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return !landed.empty(); }));
    jorv::test::GuiTest::pumpUntil([] { return false; }, 100);
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].path, "/nowhere/c.wav");
    EXPECT_EQ(landed[0].generation, 3);
    EXPECT_TRUE(landed[0].hasSample);
    EXPECT_EQ(gate.names(), (std::vector<juce::String> {"hold-a.wav", "c.wav"}));
}

TEST_F(AuditionWorkerTest, AStopDropsTheDecodeInHandAndTheWaitingRequest)
{
    GateDecoder gate;
    AuditionWorker worker(recorder(), gate.fn());
    worker.request(req("hold-a.wav", 1));
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return gate.holding->load() == 1; }));
    worker.request(req("b.wav", 2));
    worker.want(3); // stopped: nothing is wanted any more
    jorv::test::GuiTest::pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(landed.empty());
    EXPECT_EQ(gate.names(), (std::vector<juce::String> {"hold-a.wav"}));
    // The worker still serves the next request.
    worker.request(req("d.wav", 4));
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return landed.size() == 1; }));
    EXPECT_EQ(landed[0].path, "/nowhere/d.wav");
}

TEST_F(AuditionWorkerTest, FailuresLandWithTheirReasonAndTheWorkerGoesOn)
{
    GateDecoder gate;
    AuditionWorker worker(recorder(), gate.fn());
    worker.request(req("huge.wav", 1));
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return landed.size() == 1; }));
    EXPECT_FALSE(landed[0].hasSample);
    EXPECT_EQ(landed[0].why, "too long for the memory this machine has free");
    worker.request(req("fine.wav", 2));
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return landed.size() == 2; }));
    EXPECT_TRUE(landed[1].hasSample);

    // The real decoder: a missing file.
    AuditionWorker real(recorder());
    real.request(req("missing.wav", 7));
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return landed.size() == 3; }));
    EXPECT_FALSE(landed[2].hasSample);
    EXPECT_EQ(landed[2].why, "no such file");
}

TEST_F(AuditionWorkerTest, ReadsAtMostTenMinutesOfAFile)
{
    const juce::File f = gui.home.home().getChildFile("long.wav");
    const int rate = 2000;
    ASSERT_TRUE(jorv::test::writeWav(f.getFullPathName().toStdString(),
        jorv::test::sine(100.0, AuditionWorker::kMostSeconds + 30.0, rate), jorv::test::WavEncoding::pcm16));
    std::shared_ptr<const jorv::SampleData> got;
    AuditionWorker worker([&got](const AuditionWorker::Request&, std::shared_ptr<const jorv::SampleData> s,
                              const juce::String&) { got = std::move(s); });
    AuditionWorker::Request r;
    r.path = f.getFullPathName();
    r.generation = 1;
    worker.request(r);
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return got != nullptr; }));
    EXPECT_EQ(got->frames, static_cast<int>(AuditionWorker::kMostSeconds) * rate);
}

TEST_F(AuditionWorkerTest, DestroyedMidDecodeJoinsAndLandsNothing)
{
    GateDecoder gate;
    {
        AuditionWorker worker(recorder(), gate.fn());
        worker.request(req("hold-a.wav", 1));
        ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return gate.holding->load() == 1; }));
    }
    gate.gate->store(true);
    jorv::test::GuiTest::pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(landed.empty());
}

} // namespace
