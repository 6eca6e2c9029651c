// Unsaved work and the loss question: the marks call a session dirty exactly when its work
// text differs from both the untouched session and the last save; recomputed progression
// candidates are no work while another choice is; the flow goes on only after a real save,
// a "don't save" or no work at all. (The boxes that ask it: WorkBoxTest in ui/project.)
#include "services/project/Work.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace jorv;
namespace work = jorv::ui::work;

TEST(WorkMarks, DirtyOnlyAgainstBothMarks)
{
    struct Case {
        const char* fresh;
        const char* saved;
        const char* now;
        bool dirty;
    };
    const Case cases[] = {
        {"start", "", "start", false}, // untouched
        {"start", "", "changed", true}, // never saved
        {"start", "saved", "saved", false}, // as saved
        {"start", "saved", "changed", true},
        {"start", "saved", "start", false}, // changed back to the start
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        work::Marks marks {c.fresh, c.saved};
        EXPECT_EQ(marks.dirty(c.now), c.dirty) << c.fresh << " / " << c.saved << " / " << c.now;
    }
}

TEST(WorkMarks, DoorsQuestionsAndAnswers)
{
    EXPECT_STREQ(work::doorWord(work::New), "new");
    EXPECT_STREQ(work::doorWord(work::Open), "open");
    EXPECT_STREQ(work::doorWord(work::Quit), "quit");
    EXPECT_STREQ(work::doorWord(7), "?");
    for (const int door : {0, 1, 2, 9})
        EXPECT_STREQ(work::questionFor(door).title, "Save the current project first?");
    EXPECT_STREQ(work::questionFor(work::New).detail,
        "A new project clears every strip. Anything you haven't saved will be lost.");
    EXPECT_STREQ(work::questionFor(work::Open).detail,
        "Opening a project replaces every strip. Anything you haven't saved will be lost.");
    EXPECT_STREQ(work::questionFor(work::Quit).detail,
        "Closing Jorv Studio closes this project. Anything you haven't saved will be lost.");
    EXPECT_STREQ(work::questionFor(-1).detail, "");
    // The framework's three-button results, by button.
    EXPECT_EQ(work::answerFromBox(1), work::Save);
    EXPECT_EQ(work::answerFromBox(2), work::DontSave);
    EXPECT_EQ(work::answerFromBox(0), work::Cancel);
    EXPECT_EQ(work::answerFromBox(3), work::Cancel);
}

SessionData::Progression workProgression(int candidates, int chosen)
{
    SessionData::Progression p;
    for (int i = 0; i < candidates; ++i) {
        harmony::McpChoice choice;
        choice.name = "choice " + std::to_string(i);
        p.options.push_back(choice);
        p.loopPick.push_back({SessionData::Progression::LoopPick {"/s/" + std::to_string(i) + ".wav", float(i)}});
    }
    p.chosen = chosen;
    return p;
}

TEST(WorkMarks, DerivedCandidatesAreCutToTheChosenOne)
{
    SessionData::Progression p = workProgression(4, 2);
    work::forgetDerived(p);
    ASSERT_EQ(p.options.size(), 1u);
    EXPECT_EQ(p.options[0].name, "choice 2");
    ASSERT_EQ(p.loopPick.size(), 1u);
    EXPECT_EQ(p.loopPick[0][0].path, "/s/2.wav");
    EXPECT_EQ(p.chosen, 2) << "the index stays";

    SessionData::Progression outside = workProgression(2, 5);
    work::forgetDerived(outside);
    EXPECT_TRUE(outside.options.empty());
    EXPECT_TRUE(outside.loopPick.empty());

    // Recomputed candidates around the same choice give the same text; another choice does not.
    SessionData a, b, c;
    a.mcp = workProgression(3, 1);
    b.mcp = workProgression(5, 1);
    c.mcp = workProgression(3, 2);
    for (SessionData* s : {&a, &b, &c})
        work::forgetDerived(*s);
    EXPECT_EQ(a.mcp, b.mcp);
    EXPECT_NE(a.mcp, c.mcp);
}

TEST(WorkMarks, OptionSnapshotsAreCutInAPrivateCopy)
{
    auto snapshot = std::make_shared<SessionData>();
    snapshot->mcp = workProgression(3, 0);
    SessionData session;
    SessionData::Option option;
    option.session = snapshot;
    session.options.slots.push_back(option);
    session.options.slots.push_back(SessionData::Option {}); // no snapshot

    work::forgetDerived(session);
    EXPECT_EQ(snapshot->mcp.options.size(), 3u) << "the live option keeps its candidates";
    ASSERT_NE(session.options.slots[0].session, nullptr);
    EXPECT_NE(session.options.slots[0].session, snapshot);
    EXPECT_EQ(session.options.slots[0].session->mcp.options.size(), 1u);
    EXPECT_EQ(session.options.slots[1].session, nullptr);
}

// Drives work::confirmLoss with a scripted answer and save result.
struct WorkFlow {
    std::optional<work::Answer> answer;
    bool saveResult = true;
    int asked = 0;
    int saves = 0;
    int proceeded = 0;
    const char* lastTitle = "";

    void run(bool dirty, int door)
    {
        work::confirmLoss(
            dirty, door,
            [this](const work::Question& q, work::AnswerFn reply) {
                ++asked;
                lastTitle = q.title;
                if (answer)
                    reply(*answer);
            },
            [this](std::function<void(bool)> done) {
                ++saves;
                done(saveResult);
            },
            [this] { ++proceeded; });
    }
};

TEST(WorkFlowTest, GoesOnOnlyWhenNothingIsLost)
{
    struct Case {
        bool dirty;
        std::optional<work::Answer> answer;
        bool saveResult;
        int asked, saves, proceeded;
    };
    const Case cases[] = {
        {false, std::nullopt, true, 0, 0, 1}, // nothing to lose: on at once
        {true, work::Save, true, 1, 1, 1}, {true, work::Save, false, 1, 1, 0}, // cancelled Save As or a failed write
        {true, work::DontSave, true, 1, 0, 1}, {true, work::Cancel, true, 1, 0, 0},
        {true, std::nullopt, true, 1, 0, 0}, // the box never answered
    };
    for (const Case& c : cases) {
        WorkFlow flow;
        flow.answer = c.answer;
        flow.saveResult = c.saveResult;
        flow.run(c.dirty, work::Open);
        EXPECT_EQ(flow.asked, c.asked);
        EXPECT_EQ(flow.saves, c.saves);
        EXPECT_EQ(flow.proceeded, c.proceeded);
    }
}

} // namespace
