// The words of a tagging run: the progress line's kept part, its first-batch and time-left
// endings (seconds under 90, minutes above, both rounded half up rather than half to even);
// the outcome line chosen by the first rule that holds (no key, nothing to send, a hard
// failure before any answer, partial runs with failed batches, a cancel or giving up, and
// success with its percentages and extra parts) with its tone; and the resting status.
#include "services/ai/TagRunText.h"

#include <gtest/gtest.h>

namespace tagruntext_test {

using namespace jorv::ui::runtext;

struct ProgressCase {
    RunProgress progress;
    const char* expected;
};

TEST(TagRunTextTest, ProgressLines)
{
    const ProgressCase cases[] = {
        {{120, 300, 40, 3, 2, 5, 50.0},
            "model: 120 of 300 (40 already answered, kept) \xc2\xb7 3 in flight \xc2\xb7 ~75 s left"},
        {{120, 300, 0, 3, 2, 5, 100.0}, "model: 120 of 300 \xc2\xb7 3 in flight \xc2\xb7 ~3 min left"},
        {{0, 300, 0, 5, 0, 5, 0.0}, "model: 0 of 300 \xc2\xb7 5 in flight \xc2\xb7 first batch out"},
        // 89.5 s left is under 90, so seconds, and rounds half up to 90.
        {{10, 100, 0, 1, 2, 181, 1.0}, "model: 10 of 100 \xc2\xb7 1 in flight \xc2\xb7 ~90 s left"},
        {{10, 100, 0, 1, 4, 5, 10.0}, "model: 10 of 100 \xc2\xb7 1 in flight \xc2\xb7 ~3 s left"}, // 2.5 -> 3
        {{10, 100, 0, 1, 8, 10, 22.0}, "model: 10 of 100 \xc2\xb7 1 in flight \xc2\xb7 ~6 s left"}, // 5.5 -> 6
        {{10, 100, 0, 0, 5, 5, 60.0}, "model: 10 of 100 \xc2\xb7 0 in flight"}, // every batch done
        {{10, 100, 0, 1, 2, 5, 0.0}, "model: 10 of 100 \xc2\xb7 1 in flight"}, // no time yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressLine(c.progress), c.expected);
}

TEST(TagRunTextTest, TimeLeftSwitchesToMinutesAtNinetySeconds)
{
    // 1 batch left of 2 after 89 s: 89 s; after 90 s: 2 minutes (1.5 rounded half up).
    EXPECT_NE(progressLine({1, 2, 0, 1, 1, 2, 89.0}).find("~89 s left"), std::string::npos);
    EXPECT_NE(progressLine({1, 2, 0, 1, 1, 2, 90.0}).find("~2 min left"), std::string::npos);
}

struct OutcomeCase {
    const char* name;
    RunOutcome outcome;
    Line expected;
};

RunOutcome outcome(int rows, int answered, int sent)
{
    RunOutcome o;
    o.rows = rows;
    o.answered = answered;
    o.sent = sent;
    o.usedModel = true;
    return o;
}

TEST(TagRunTextTest, OutcomeLines)
{
    std::vector<OutcomeCase> cases;
    {
        RunOutcome o = outcome(40, 0, 0);
        o.usedModel = false;
        cases.push_back({"no key", o, {"40 tagged \xc2\xb7 no key: name parser only, no genre or style", Tone::amber}});
    }
    cases.push_back({"nothing to send", outcome(40, 0, 0),
        {"40 tagged \xc2\xb7 every row already has the model's word \xc2\xb7 hold Shift and press ANALYZE to send "
         "them again",
            Tone::green}});
    {
        RunOutcome o = outcome(60, 0, 60);
        o.hardFailure = true;
        o.failedBatches = 1;
        o.error = "  OpenAI refused the key (401)  \nmore detail";
        cases.push_back({"hard failure first", o, {"OpenAI refused the key (401)", Tone::red}});
    }
    {
        RunOutcome o = outcome(600, 480, 600);
        o.failedBatches = 2;
        o.error = "timed out\nsecond line";
        cases.push_back({"two failed batches", o,
            {"answered 480 of 600 by the model \xc2\xb7 2 batches failed: timed out", Tone::amber}});
    }
    {
        RunOutcome o = outcome(600, 0, 600);
        o.failedBatches = 1;
        o.error = "service unavailable";
        cases.push_back({"one failed batch, nothing answered", o,
            {"answered 0 of 600 by the model \xc2\xb7 1 batch failed: service unavailable", Tone::red}});
    }
    {
        RunOutcome o = outcome(600, 120, 600);
        o.cancelled = true;
        o.stoppedAt = 180;
        cases.push_back({"cancelled", o,
            {"answered 120 of 600 by the model \xc2\xb7 cancelled at 180 \xc2\xb7 press ANALYZE to continue with the "
             "rest",
                Tone::amber}});
    }
    {
        RunOutcome o = outcome(600, 60, 600);
        o.gaveUp = true;
        o.failedBatches = 3;
        o.error = "bad gateway";
        o.stoppedAt = 300;
        cases.push_back({"gave up", o,
            {"answered 60 of 600 by the model \xc2\xb7 3 batches failed: bad gateway \xc2\xb7 gave up at 300 after 3 "
             "failures in a row",
                Tone::amber}});
    }
    {
        RunOutcome o = outcome(10, 10, 10);
        o.seconds = 12.4;
        o.genreKnown = 7;
        o.styleKnown = 3;
        cases.push_back({"success", o,
            {"PACK ANALYZED SUCCESSFULLY \xc2\xb7 10 tagged in 12 s \xc2\xb7 genre 70% \xc2\xb7 style 30%",
                Tone::green}});
    }
    {
        RunOutcome o = outcome(3, 2, 3);
        o.seconds = 2.5; // half up: 3, never 2
        o.genreKnown = 2; // 66.7% -> 67%
        o.styleKnown = 1; // 33.3% -> 33%
        o.kept = 4;
        cases.push_back({"success with extras", o,
            {"PACK ANALYZED SUCCESSFULLY \xc2\xb7 3 tagged in 3 s \xc2\xb7 genre 67% \xc2\xb7 style 33% \xc2\xb7 1 "
             "needed nothing \xc2\xb7 4 kept from before",
                Tone::green}});
    }
    for (const auto& c : cases) {
        const Line got = outcomeLine(c.outcome);
        EXPECT_EQ(got.text, c.expected.text) << c.name;
        EXPECT_EQ(got.tone, c.expected.tone) << c.name;
    }
}

TEST(TagRunTextTest, RestingStatus)
{
    struct Case {
        bool keyLoaded;
        const char* problem;
        bool folder;
        bool keyEmpty;
        Line expected;
    };
    const Case cases[] = {
        {true, "The OpenAI box holds a Claude key", true, false, {"The OpenAI box holds a Claude key", Tone::red}},
        {false, "", true, true, {"", Tone::dim2}}, // the key is not read before the owner check
        {true, "", true, false, {"ready", Tone::green}},
        {true, "", true, true, {"no key: the name parser will run on its own", Tone::amber}},
        {true, "", false, false, {"choose a folder of samples", Tone::dim2}},
        {false, "", false, true, {"choose a folder of samples", Tone::dim2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restingLine(c.keyLoaded, c.problem, c.folder, c.keyEmpty), c.expected) << c.expected.text;
}

} // namespace tagruntext_test
