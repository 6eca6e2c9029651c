// A build's start, with the rest of the interface faked: the refusals before anything is asked
// (an empty library, no strip switched on, an RND-only build with nothing to roll) say why in
// the refusal colour, the CREATE panel closed first; an RND-only build that rolls a strip
// starts the transport and asks no producer; with a key the producer is asked, the status line
// says it is thinking and the log names the provider, and a producer that fails is said and
// the build made by name.
#include "app/tests/TestHome.h"
#include "jorv/library/tests/RowMaker.h"
#include "tests/support/MessageLoop.h"
#include "ui/create/tests/CreateRig.h"

#include <atomic>
#include <memory>

namespace jorv::ui::test {
namespace {

using library::test::RowMaker;

juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

TEST(CreateFlowTest, RefusalsSayWhyInTheRefusalColour)
{
    CreateRig rig;
    auto& flow = rig.flow;
    std::vector<std::function<void(bool)>> questions;
    flow.askForKey = [&questions](std::function<void(bool)> answer) { questions.push_back(std::move(answer)); };

    flow.buildTrack("dark techno");
    EXPECT_EQ(rig.fake.panelCloses, 1); // closed first
    EXPECT_EQ(rig.fake.status, u8("no samples indexed \xe2\x80\x94 analyse a folder in \xe2\x9a\x99"));
    EXPECT_EQ(rig.fake.statusColour, theme::amber);

    rig.addRows({RowMaker(rig.wav("kick.wav")).instrument(0).oneShot()});
    for (auto& s : rig.settings.slots)
        s.on = false;
    flow.buildTrack("dark techno");
    EXPECT_EQ(rig.fake.status, u8("every player is kept \xe2\x80\x94 switch one on under CREATE \xe2\x96\xbe"));

    // RND only, with nothing the library holds for the strips' cells: the producer is not
    // asked and nothing plays.
    const auto before = flow.build.number;
    for (auto& s : rig.settings.slots) {
        s.on = true;
        s.source = CreateSettings::Rnd;
        s.family = 7; // no row of that family
    }
    flow.buildTrack("dark techno");
    EXPECT_EQ(rig.fake.status, u8("nothing to randomize \xe2\x80\x94 point the strips at instruments the library holds"));
    EXPECT_EQ(rig.fake.statusColour, theme::amber);
    EXPECT_TRUE(rig.logged(u8("build: RND only \xe2\x80\x94 nothing to randomize")));
    EXPECT_FALSE(rig.transport().playing.load());

    // One strip can roll the kick; a strip in SLICE is neither rolled nor counted.
    rig.settings.slots[0].family = 0;
    rig.state(7).mode.set(static_cast<int>(PlayMode::Slice));
    flow.buildTrack("dark techno");
    EXPECT_EQ(rig.fake.status, "1 strip randomized, 6 with nothing indexed");
    EXPECT_EQ(rig.fake.statusColour, theme::green);
    EXPECT_EQ(rig.book.samplePaths[0].fromLastOccurrenceOf("/", false, false), "kick.wav");
    EXPECT_TRUE(rig.transport().playing.load());
    EXPECT_EQ(flow.build.number, before);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(rig.fake.panelCloses, 4);
}

TEST(CreateFlowTest, WithAKeyTheProducerIsAskedAndSaidToThink)
{
    jorv::test::ScopedEnv noKeychain {"JORV_NO_KEYCHAIN", "1"};
    CreateRig rig;
    auto& flow = rig.flow;
    ASSERT_TRUE(AiConfig::file().getParentDirectory().createDirectory());
    ASSERT_TRUE(AiConfig::file().replaceWithText(R"({"provider": "openai", "openai_key": "sk-test-0123456789"})"));
    rig.addRows({RowMaker(rig.wav("kick.wav")).instrument(0).oneShot()});
    // The producer's model call waits until the test lets it fail.
    auto answer = std::make_shared<std::atomic<bool>>(false);
    rig.producer.chatOverride
        = [answer](const juce::String&, const juce::String&, const juce::String&, juce::String&, juce::String& error) {
              while (!answer->load())
                  juce::Thread::sleep(2);
              error = "no model here";
              return false;
          };
    std::vector<juce::String> failures;
    flow.tellProducerFailed = [&failures](const juce::String& text) { failures.push_back(text); };

    const auto before = flow.build.number;
    flow.buildTrack("dark techno");
    EXPECT_EQ(rig.fake.status, u8("the producer is thinking\xe2\x80\xa6"));
    EXPECT_EQ(rig.fake.statusColour, theme::green);
    EXPECT_TRUE(rig.fake.busy);
    EXPECT_EQ(flow.build.number, before + 1);
    EXPECT_EQ(flow.build.brief, "dark techno");
    EXPECT_TRUE(rig.logged(u8("build: \"dark techno\" \xe2\x80\x94 asking OpenAI ")));
    EXPECT_TRUE(rig.producer.isRunning());

    answer->store(true);
    EXPECT_TRUE(jorv::test::pumpUntil([&] { return !failures.empty(); }, 20000));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures.front().contains("Samples were picked by name instead"));
    EXPECT_TRUE(rig.logged(u8("build: the master producer failed \xe2\x80\x94 ")));
    EXPECT_TRUE(jorv::test::pumpUntil([&] { return !rig.producer.isRunning() && !rig.producer.isThreadRunning(); }));
}

} // namespace
} // namespace jorv::ui::test
