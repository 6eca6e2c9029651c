// The producer's later calls on its pool, answered through the chat-override hook: the
// arranger, fills and transitions calls of a song build with their labels, the results each
// delivers when its call fails (the transitions an empty one with the error), the fills' fallback to
// the genre sheet, a cancelled build whose later calls post nothing; and the option leader:
// one call at a time and never beside a build, the leader's strip seen as the master, the
// sheet put back when the result lands, a strip without a writer, a failed call and a
// producer destroyed before its result lands.
#include "services/ai/AiProducer.h"

#include "app/tests/TestHome.h"
#include "services/ai/tests/AiTestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <map>

namespace jorv::ui {
namespace {

// Runs the message loop in slices of 10 ms until the condition holds. The producer's results
// arrive as messages on this thread, so a plain sleep here would keep them from ever landing.
template <class F> bool pumpLaterUntil(F&& done, int ms = 20000)
{
    // The limit counts slices, not clock time: the default of 20000 allows 2000 turns of the loop,
    // and a slow callback inside a turn stretches the real wait.
    for (int waited = 0; waited < ms && !done(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // Asked once more after the loop, so a condition met in the last slice still counts as
    // success.
    return done();
}

// A song of a verse and a chorus (the anchor) for a kick, a bass, a chords master and a lead,
// with the kick and the bass playing the fills.
const char* kSongMaster = R"({"tempo": 120, "root": "A", "scale": "minor", "genre": "house", "genre_sheet": "house",
    "master": {"slot": 2, "anchor": "chord progression"}, "hero2": 3,
    "slots": [{"slot": 0, "instrument": "kick"}, {"slot": 1, "instrument": "bass", "role": "BASS"},
              {"slot": 2, "instrument": "chords", "role": "CHORDS"}, {"slot": 3, "instrument": "leads", "role": "MAIN MELODY"}],
    "song": {"anchor": "chorus", "sections": [{"type": "verse", "bars": 8, "energy": 3, "plays": [0, 1, 2]},
             {"type": "chorus", "bars": 8, "energy": 5, "plays": [0, 1, 2, 3]}],
             "order": ["verse", "chorus", "verse", "chorus"], "fill_band": [0, 1]}})";

// The calls a build made, by label, with their user prompts.
struct LaterCalls {
    // The override runs on the producer's pool, where several writers can call at the same moment,
    // so every add takes this lock.
    std::mutex lock;
    // Keyed by label: a second call under the same label would replace the first prompt here,
    // while `labels` keeps both entries and so shows the repeat.
    std::map<std::string, std::string> users;
    std::vector<std::string> labels;

    void add(const juce::String& label, const juce::String& user)
    {
        std::lock_guard<std::mutex> l(lock);
        labels.push_back(label.toStdString());
        users[label.toStdString()] = user.toStdString();
    }
    // Gives a sorted copy, since writers of the same wave finish in no fixed order and only the
    // set of calls can be compared.
    std::vector<std::string> sorted()
    {
        std::lock_guard<std::mutex> l(lock);
        std::vector<std::string> out = labels;
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Records what the callbacks deliver, both as one list of events in order and as the results by
// kind. It has no lock and relies on the callbacks arriving on the thread that pumps the loop.
struct LaterSeen {
    std::vector<std::string> events;
    std::vector<AiProducer::SongResult> songs;
    std::vector<AiProducer::FillsResult> fills;
    std::vector<AiProducer::TransResult> trans;
    int done = 0;

    // Each callback holds a bare pointer to this object, so it must stay in place and outlive the
    // producer that was given them.
    AiProducer::Callbacks callbacks()
    {
        AiProducer::Callbacks c;
        c.onSheet = [this](const AiProducer::Sheet&) { events.push_back("sheet"); };
        c.onSong = [this](const AiProducer::SongResult& r) {
            events.push_back("song " + std::to_string(r.writer));
            songs.push_back(r);
        };
        c.onFills = [this](const AiProducer::FillsResult& r) {
            events.push_back("fills " + std::to_string(r.writer));
            fills.push_back(r);
        };
        c.onTrans = [this](const AiProducer::TransResult& r) {
            events.push_back("trans " + std::to_string(r.writer));
            trans.push_back(r);
        };
        c.onError = [this](juce::String) { events.push_back("error"); };
        c.onDone = [this] {
            events.push_back("done");
            ++done;
        };
        return c;
    }
};

// The members are destroyed in reverse order, so the producer goes first, while the recorder, the
// message manager and the environment it may still use are alive. Keep it declared last.
struct ProducerLaterCallsThreadsTest : ::testing::Test {
    test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    test::ScopedEnv noKeychain {"JORV_NO_KEYCHAIN", "1"};
    LaterSeen seen;
    // Shared, because the override keeps its own reference and a pool thread can be inside it
    // while the test is winding down.
    std::shared_ptr<LaterCalls> calls = std::make_shared<LaterCalls>();
    AiConfig config;
    std::unique_ptr<AiProducer> producer = std::make_unique<AiProducer>();

    // Answers the producer with the song above and every writer with the reply `answer`
    // gives for the call's label; an empty answer fails the call with "down".
    void answer(std::function<std::string(const std::string&)> answerFor)
    {
        // Captures copies and not the fixture, so a running call depends on nothing in the test's
        // own frame.
        producer->chatOverride = [calls = calls, answerFor](const juce::String& label, const juce::String&,
                                     const juce::String& user, juce::String& reply, juce::String& error) {
            calls->add(label, user);
            // The producer's own call is answered with the song whatever `answerFor` would say, so
            // a test that fails calls still gets a sheet for the writers to work from.
            const std::string text = label == "producer" ? std::string(kSongMaster) : answerFor(label.toStdString());
            if (text.empty()) {
                error = "down";
                return false;
            }
            reply = juce::String::fromUTF8(text.c_str());
            return true;
        };
    }

    // Starts the build from a fixed request and gives back what `start` says, so a refused build
    // stops the test at once instead of running into the pump's limit.
    bool startSong()
    {
        AiProducer::Constraints c;
        c.songAsk = {};
        c.songAsk.types[1] = true;
        c.songAsk.types[3] = true;
        // Also the upper bound FailedLaterCalls checks when the fills come from the genre sheet.
        c.fills = 2;
        return producer->start(
            "house song", {}, config, library::parseTarget("house song"), c, {}, {}, seen.callbacks());
    }
};

// Picks a reply by label. The later calls are tested first because their labels begin like the
// first ones: "writer:drums wave 3" would otherwise match the "writer:drums" prefix and get a
// plain drum part.
std::string writerAnswer(const std::string& label)
{
    // The same verse is given to each arranger, with slots 0, 1 and 2 in it, whichever slots that
    // writer owns.
    if (label.find(" wave 3") != std::string::npos)
        return R"({"sections": [{"type": "verse", "slots": [{"slot": 0, "grid": "x.......x......."},
            {"slot": 1, "grid": "@1 . . . . . . . @1 . . . . . . ."}, {"slot": 2, "grid": "@ - - - - - - - - - - - - - - -"}]}]})";
    if (label.find(" fills") != std::string::npos)
        return R"({"fills": [{"name": "kick out", "slots": [{"slot": 1, "grid": "0 . . . 0 . . . 0 . . . 0 . . ."}]}]})";
    if (label.find(" transitions") != std::string::npos)
        return R"({"transitions": [{"section": "verse", "name": "lift", "slots": [{"slot": 0, "grid": "x.x.x.x.xxxxxxxx"}]}]})";
    if (label.rfind("writer:drums", 0) == 0)
        return R"({"slots": [{"slot": 0, "grid": "x...x...x...x..."}]})";
    if (label.rfind("writer:bass", 0) == 0)
        return R"({"slots": [{"slot": 1, "grid": "@1 . . . @5 . . . @1 . . . @5 . . ."}]})";
    if (label.rfind("writer:chords", 0) == 0)
        return R"({"slots": [{"slot": 2, "grid": "@ - - - - - - - @ - - - - - - -"}]})";
    // What is left is the melody writer's first call, for slot 3.
    return R"({"slots": [{"slot": 3, "grid": "@1 . @3 . @5 . @3 . @1 . @3 . @5 . @3 ."}]})";
}

TEST_F(ProducerLaterCallsThreadsTest, ASongsLaterCallsAndTheirResults)
{
    answer(writerAnswer);
    ASSERT_TRUE(startSong());
    ASSERT_TRUE(pumpLaterUntil([this] { return seen.done > 0; }));
    // The master's and the second hero's writers go in wave 1, the drums and the bass in wave 2,
    // and each of the four then arranges in wave 3. The fills and transitions are both asked of
    // the drums writer.
    EXPECT_EQ(calls->sorted(),
        (std::vector<std::string> {"producer", "writer:bass wave 2", "writer:bass wave 3", "writer:chords wave 1",
            "writer:chords wave 3", "writer:drums fills", "writer:drums transitions", "writer:drums wave 2",
            "writer:drums wave 3", "writer:melody wave 1", "writer:melody wave 3"}));
    // One producer call, four first parts, four arrangements, the fills and the transitions: 1 + 4
    // + 4 + 1 + 1 = 11.
    EXPECT_EQ(producer->callCount.load(), 11);
    // Done must come after the last result, since a listener may take it as the end of the build.
    EXPECT_EQ(seen.events.back(), "done");
    ASSERT_EQ(seen.songs.size(), 4u);
    for (const auto& song : seen.songs) {
        EXPECT_TRUE(song.error.isEmpty()) << song.writer << ": " << song.error;
        EXPECT_EQ(song.cells.size(), 2u);
    }
    ASSERT_EQ(seen.fills.size(), 1u);
    EXPECT_TRUE(seen.fills[0].fromProducer);
    EXPECT_EQ(seen.fills[0].writer, 0);
    ASSERT_EQ(seen.fills[0].fills.size(), 1u);
    // The reply said "kick out": names are put in capitals on the way in, as is "lift" below.
    EXPECT_EQ(seen.fills[0].fills[0].name, "KICK OUT");
    ASSERT_EQ(seen.trans.size(), 1u);
    ASSERT_EQ(seen.trans[0].transitions.size(), 1u);
    EXPECT_EQ(seen.trans[0].transitions[0].fill.name, "LIFT");

    // The arranger saw its anchor parts; the fills and transitions their band.
    const std::string bass = calls->users["writer:bass wave 3"];
    // The first bass reply must come back in this later prompt as a one-bar part, which shows that
    // wave 3 waits for the earlier parts. A missing label would give an empty prompt and fail here
    // too.
    EXPECT_NE(
        bass.find("YOUR ANCHOR PARTS (DROP, as written and playing):\nslot 1: bass (1 bar): @1"), std::string::npos)
        << bass;
    const std::string fills = calls->users["writer:drums fills"];
    // The order verse, chorus, verse, chorus has three seams, with the chorus shown as DROP. The
    // bytes are the UTF-8 arrow, and the literal is split after it because the D of DROP is a hex
    // digit and would be read as part of the escape.
    EXPECT_NE(fills.find("THE SEAMS this song has: VERSE\xe2\x86\x92"
                         "DROP DROP\xe2\x86\x92VERSE VERSE\xe2\x86\x92"
                         "DROP\n"),
        std::string::npos);
    EXPECT_NE(fills.find("\nslot 0: kick: x...x...x...x...\nslot 1: bass: "), std::string::npos) << fills;
    // The song's fill band is slots 0 and 1, so the chords of slot 2 stay out of the fills prompt.
    EXPECT_EQ(fills.find("slot 2:"), std::string::npos);
}

TEST_F(ProducerLaterCallsThreadsTest, FailedLaterCalls)
{
    // Every later call fails: each arranger reports its error, the fills fall back to the
    // genre sheet's own (keeping the error), the transitions deliver none with the error.
    answer([](const std::string& label) {
        // Only the calls made after the first parts fail; the producer and waves 1 and 2 succeed,
        // so the build gets far enough to make the later ones.
        const bool later = label.find(" wave 3") != std::string::npos || label.find(" fills") != std::string::npos
            || label.find(" transitions") != std::string::npos;
        return later ? std::string() : writerAnswer(label);
    });
    ASSERT_TRUE(startSong());
    ASSERT_TRUE(pumpLaterUntil([this] { return seen.done > 0; }));
    ASSERT_EQ(seen.songs.size(), 4u);
    for (const auto& song : seen.songs) {
        EXPECT_EQ(song.error, "down");
        EXPECT_TRUE(song.cells.empty());
    }
    ASSERT_EQ(seen.fills.size(), 1u);
    EXPECT_FALSE(seen.fills[0].fromProducer);
    EXPECT_EQ(seen.fills[0].error, "down");
    EXPECT_FALSE(seen.fills[0].fills.empty()) << "the house sheet's fills";
    // The fallback keeps to the count asked for in `startSong`, which is 2.
    EXPECT_LE(seen.fills[0].fills.size(), 2u);
    // Degrees come with a producer's reply only; the sheet's fills bring none.
    EXPECT_TRUE(seen.fills[0].degrees.empty());
    ASSERT_EQ(seen.trans.size(), 1u);
    EXPECT_TRUE(seen.trans[0].transitions.empty());
    EXPECT_EQ(seen.trans[0].error, "down");
    // Failed later calls still end the build, and end it once.
    EXPECT_EQ(seen.done, 1);
}

TEST_F(ProducerLaterCallsThreadsTest, CancelledDuringTheLaterCalls)
{
    // A manual-reset event: one signal frees all the waiting calls and lets later ones through. An
    // automatic one would free a single call and leave the rest to their timeouts.
    auto release = std::make_shared<juce::WaitableEvent>(true);
    auto waiting = std::make_shared<std::atomic<int>>(0);
    answer([release, waiting](const std::string& label) {
        if (label.find(" wave 3") != std::string::npos || label.find(" fills") != std::string::npos
            || label.find(" transitions") != std::string::npos) {
            // Counted before the wait, so the test knows a call is really in flight when it
            // cancels.
            ++*waiting;
            release->wait(20000);
        }
        return writerAnswer(label);
    });
    ASSERT_TRUE(startSong());
    // Six calls can reach the wait, but how many do so together depends on the pool. Five end the
    // pump early; after the full wait, a single one is enough for the test to go on.
    ASSERT_TRUE(pumpLaterUntil([&] { return waiting->load() == 5; }) || waiting->load() > 0);
    // Cancelled before the release, so the good replies come back to a build that is already
    // cancelled. The other order could let a result through first.
    producer->cancel();
    release->signal();
    ASSERT_TRUE(pumpLaterUntil([this] { return seen.done > 0; }));
    // Runs the loop a little longer, so that a result or a second done posted late would be caught
    // by the checks below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(seen.done, 1);
    EXPECT_TRUE(seen.songs.empty());
    EXPECT_TRUE(seen.fills.empty());
    EXPECT_TRUE(seen.trans.empty());
    EXPECT_FALSE(producer->isRunning());
}

// ---- The option leader ----

// A producer whose build has landed: a bass (writer 1), a chords master (writer 2) and a lead
// (writer 3), the lead the second hero; a strip 6 with no writer.
void landedForLeader(AiProducer& p)
{
    // Fills the sheet in by hand, so the leader tests need no build and count no calls but their
    // own.
    AiProducer::Sheet& s = p.sheet;
    s.recipe.target.root = "C";
    s.recipe.target.scale = "major";
    // In C major this is a C major chord followed by an A minor one, 9 semitones up.
    s.progression = {{0, "M", 4, -1}, {9, "m", 4, -1}};
    // Each entry is a strip, its instrument and its writer. Here strip and writer numbers agree,
    // so a result's section 3 is the writer of strip 3.
    for (const auto& [strip, instrument, writer] :
        std::vector<std::tuple<int, int, int>> {{1, 11, 1}, {2, 13, 2}, {3, 14, 3}}) {
        s.recipe.slots[static_cast<std::size_t>(strip)].instrument = instrument;
        s.sectionOf[static_cast<std::size_t>(strip)] = writer;
    }
    s.role[1] = band::Role::bass;
    s.role[2] = band::Role::chords;
    s.role[3] = band::Role::mainMelody;
    s.master = 2;
    s.hero2 = 3;
    s.anchor = library::Anchor::chordProgression;
    // A text found nowhere else, so a block left behind by the leader's run is told apart from the
    // build's own.
    p.masterBlock = "THE BUILD'S MASTER BLOCK\n";
}

AiProducer::LeaderPlan leaderPlan(library::Anchor anchor, int slot)
{
    AiProducer::LeaderPlan plan;
    plan.anchor = anchor;
    plan.slot = slot;
    return plan;
}

// A leader's `done` that keeps every result it is given.
std::function<void(AiProducer::SectionResult)> keepInto(std::vector<AiProducer::SectionResult>& results)
{
    // Holds the vector by reference, so the vector must live until the last result has landed.
    return [&results](AiProducer::SectionResult r) { results.push_back(std::move(r)); };
}

TEST_F(ProducerLaterCallsThreadsTest, TheOptionLeader)
{
    landedForLeader(*producer);
    auto release = std::make_shared<juce::WaitableEvent>(true);
    producer->chatOverride = [calls = calls, release](const juce::String& label, const juce::String&,
                                 const juce::String& user, juce::String& reply, juce::String&) {
        calls->add(label, user);
        // Holds the leader's call open, so the refusals below are surely tried while it is
        // running.
        release->wait(20000);
        // Slot 1 is the bass writer's. It is put into the melody writer's reply to show that a
        // writer cannot fill another's strip.
        reply = R"({"slots": [{"slot": 3, "grid": "0 . 2 . 3 . 5 . 7 . 5 . 3 . 2 ."}, {"slot": 1, "grid": "0"}]})";
        return true;
    };
    // A count left from an earlier build. The leader starts again from zero, so its one call must
    // leave 1 and not 8.
    producer->callCount = 7;
    const AiProducer::Sheet before = producer->sheet;
    AiProducer::LeaderPlan plan = leaderPlan(library::Anchor::mainMelody, 3);
    std::vector<AiProducer::SectionResult> results;
    // True means the leader was taken on, and its result follows through the message loop. A
    // refused one returns false and its `done` is not called.
    ASSERT_TRUE(producer->writeLeader(plan, keepInto(results)));
    EXPECT_FALSE(producer->writeLeader(plan, [](AiProducer::SectionResult) { ADD_FAILURE() << "a refused leader"; }));
    EXPECT_FALSE(producer->start("b", {}, config, {}, {}, {}, {}, seen.callbacks())) << "no build beside a leader";
    release->signal();
    ASSERT_TRUE(pumpLaterUntil([&] { return !results.empty(); }));
    EXPECT_EQ(producer->callCount.load(), 1)
        << "the leader's exchange counts from zero, and a refused start or leader leaves the count alone";

    EXPECT_EQ(calls->sorted(), (std::vector<std::string> {"writer:melody (option leader)"}));
    const std::string user = calls->users["writer:melody (option leader)"];
    EXPECT_NE(user.find("slot 3: leads \xe2\x80\x94 ROLE: MAIN MELODY \xe2\x80\x94 THE MASTER, a MAIN MELODY"),
        std::string::npos)
        << user;
    EXPECT_NE(user.find("THE MASTER \xe2\x80\x94 slot 3, a MAIN MELODY: leads"), std::string::npos) << user;
    // The lead is the sheet's second hero, but as leader it is the master, and the prompt must not
    // give one strip both places.
    EXPECT_EQ(user.find("THE SECOND HERO"), std::string::npos);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].section, 3);
    EXPECT_TRUE(results[0].error.isEmpty());
    EXPECT_FALSE(results[0].parts[3].notes.empty());
    EXPECT_TRUE(results[0].parts[1].notes.empty()) << "the bass is not the melody writer's";
    // The leader's strip was the master for the length of the call only; with the result, strip 2
    // has to be the master again.
    EXPECT_EQ(producer->sheet.master, before.master);
    EXPECT_EQ(producer->sheet.hero2, before.hero2);
    EXPECT_EQ(producer->sheet.anchor, before.anchor);
    EXPECT_EQ(producer->masterBlock, "THE BUILD'S MASTER BLOCK\n");
    EXPECT_FALSE(producer->isRunning());

    // Free again: a strip without a writer makes no call and answers an empty result.
    plan.slot = 6;
    ASSERT_TRUE(producer->writeLeader(plan, keepInto(results)));
    ASSERT_TRUE(pumpLaterUntil([&] { return results.size() == 2; }));
    // With no writer there is no section to name, so -1 and an empty error mean nothing was asked,
    // not that something failed.
    EXPECT_EQ(results[1].section, -1);
    EXPECT_TRUE(results[1].error.isEmpty());
    for (const auto& part : results[1].parts) {
        EXPECT_TRUE(part.notes.empty());
        // A part nobody wrote keeps the length of 16 beats, four bars of four.
        EXPECT_EQ(part.lengthBeats, 16.0);
    }
    EXPECT_EQ(calls->sorted().size(), 1u);
    // Taking the plan on sets the count back to zero, and no call follows to raise it.
    EXPECT_EQ(producer->callCount.load(), 0);
}

TEST_F(ProducerLaterCallsThreadsTest, TheOptionLeaderFailsOrOutlivesItsProducer)
{
    landedForLeader(*producer);
    producer->chatOverride
        = [](const juce::String&, const juce::String&, const juce::String&, juce::String&, juce::String& error) {
              error = "Claude: the service is busy";
              return false;
          };
    const AiProducer::LeaderPlan plan = leaderPlan(library::Anchor::bassMelody, 1);
    std::vector<AiProducer::SectionResult> results;
    ASSERT_TRUE(producer->writeLeader(plan, keepInto(results)));
    ASSERT_TRUE(pumpLaterUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].error, "Claude: the service is busy");
    // A failed call still names its writer, so the caller knows whose part is missing.
    EXPECT_EQ(results[0].section, 1);
    for (const auto& part : results[0].parts)
        EXPECT_TRUE(part.notes.empty());
    // The sheet is put back after a failure as well: strip 1 led, and strip 2 is the master again.
    EXPECT_EQ(producer->sheet.master, 2);

    // Destroyed before its result lands: nothing is called, nothing touched.
    auto release = std::make_shared<juce::WaitableEvent>(true);
    producer->chatOverride
        = [release](const juce::String&, const juce::String&, const juce::String&, juce::String& reply, juce::String&) {
              release->wait(20000);
              reply = "{\"slots\": []}";
              return true;
          };
    bool called = false;
    ASSERT_TRUE(producer->writeLeader(plan, [&called](AiProducer::SectionResult) { called = true; }));
    // The signal comes from another thread because this one is about to be inside the producer's
    // destructor. If that waits for the running call, a signal sent after it would come too late
    // to free it.
    std::thread letGo([release] {
        juce::Thread::sleep(100);
        release->signal();
    });
    // The call is still held when this begins, so the producer goes away with a leader in flight.
    producer.reset();
    letGo.join();
    // Gives a result that was already posted its chance to arrive. `called` is still alive here,
    // so a late call would show up as a failure.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace jorv::ui
