// Crash recovery as files: a start offers a backup only after a run that left both its
// marker and its backup, moves that backup out of the new run's way first, sets an older
// run's backup aside when nothing is offered, and leaves recovery alone in a plug-in or a
// second copy; over runs one after another, a backup stays on offer until it is answered,
// whatever the runs between did, and the work of a run that crashed while it was on offer is
// kept beside it; and the period is held to one second ... one day. (The recent list and the
// autosave writer on their own: RecentProjectsTest and AutosaveTest in services/project; the
// offer's bar: RecoveryBarTest in ui/project.)
#include "ui/hub/Recovery.h"
#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "services/project/Autosave.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace recovery = jorv::ui::recovery;
using jorv::test::ScopedHome;

class RecoveryTest : public ::testing::Test {
protected:
    ScopedHome home;

    static void make(const juce::File& f, const juce::String& text)
    {
        ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(f.replaceWithText(text));
    }
};

TEST_F(RecoveryTest, AnOfferOnlyAfterARunThatLeftBothMarks)
{
    struct Case {
        bool flag;
        bool backup;
        const char* restore; // nullptr: unset
        recovery::Start what;
    };
    const Case cases[] = {
        {true, true, nullptr, recovery::Start::offer},
        {true, true, "", recovery::Start::offer},
        {true, true, "x", recovery::Start::offer},
        {true, true, "0", recovery::Start::keep},
        {true, true, "1yes", recovery::Start::restore},
        {true, false, "1", recovery::Start::nothing}, // a flag alone
        {false, true, nullptr, recovery::Start::nothing}, // an orderly exit
        {false, false, nullptr, recovery::Start::nothing},
    };
    for (const Case& c : cases) {
        ScopedHome fresh;
        if (c.flag)
            make(recovery::flagFile(), "");
        if (c.backup)
            make(recovery::autosaveFile(), "crashed run");
        const auto restore = c.restore ? std::optional<std::string>(c.restore) : std::nullopt;
        const recovery::StartUp s = recovery::begin(false, false, restore);
        EXPECT_EQ(s.start, c.what) << c.flag << c.backup << (c.restore ? c.restore : "-");
        EXPECT_TRUE(recovery::flagFile().existsAsFile()) << "this run is marked";
        switch (c.what) {
        default:
            break;
        case recovery::Start::offer:
        case recovery::Start::restore:
        case recovery::Start::keep:
            EXPECT_EQ(s.backup, recovery::offeredFile());
            EXPECT_EQ(s.backup.loadFileAsString(), "crashed run");
            EXPECT_FALSE(recovery::autosaveFile().exists()) << "out of the new run's way";
            EXPECT_FALSE(s.holdAutosave);
            break;
        case recovery::Start::nothing:
            EXPECT_FALSE(recovery::autosaveFile().exists());
            if (c.backup)
                EXPECT_EQ(recovery::previousFile().loadFileAsString(), "crashed run") << "an older run's, set aside";
            break;
        }
    }
}

TEST_F(RecoveryTest, FoldersInPlaceOfTheFilesCountAsMissing)
{
    ASSERT_TRUE(recovery::flagFile().createDirectory().wasOk());
    make(recovery::autosaveFile(), "x");
    EXPECT_EQ(recovery::begin(false, false, std::nullopt).start, recovery::Start::nothing);
}

TEST_F(RecoveryTest, APluginAndASecondCopyLeaveRecoveryAlone)
{
    make(recovery::flagFile(), "");
    make(recovery::autosaveFile(), "first copy's");
    make(recovery::offeredFile(), "on offer in the first copy");
    EXPECT_EQ(recovery::begin(true, false, std::string("1")).start, recovery::Start::plugin);
    EXPECT_EQ(recovery::begin(false, true, std::string("1")).start, recovery::Start::secondCopy);
    EXPECT_TRUE(recovery::folder().isDirectory());
    EXPECT_EQ(recovery::autosaveFile().loadFileAsString(), "first copy's");
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), "on offer in the first copy");
}

TEST_F(RecoveryTest, DecliningTwiceKeepsOnlyTheLatest)
{
    for (const char* text : {"first crash", "second crash"}) {
        make(recovery::flagFile(), "");
        make(recovery::autosaveFile(), text);
        const recovery::StartUp s = recovery::begin(false, false, std::nullopt);
        ASSERT_EQ(s.start, recovery::Start::offer);
        EXPECT_TRUE(recovery::setAside(s.backup));
    }
    EXPECT_EQ(recovery::declinedFile().loadFileAsString(), "second crash");
    EXPECT_FALSE(recovery::offeredFile().exists());
    EXPECT_FALSE(recovery::autosaveFile().exists());
}

// Runs of the program one after another, as the recovery files see them: each run starts
// (begin), may autosave its own work while the offer is open, may answer the offer, and ends
// in order (the flag deleted) or crashes (everything left as it is).
namespace runs {

using recovery::Start;
enum class Answer { none, restore, decline };
enum class End { crash, orderly };

struct Run {
    Start start; // what the start finds
    const char* hook = nullptr; // JORV_RESTORE; nullptr: unset
    const char* work = nullptr; // what the run autosaves while the offer is open; nullptr: nothing
    Answer answer = Answer::none;
    End end = End::crash;
};

struct Case {
    const char* name;
    std::vector<Run> runs;
    std::vector<std::string> loaded; // what the restores loaded, in order
    std::map<std::string, std::string> files; // the Recovery folder afterwards: names and bytes
    std::vector<std::pair<std::string, int>> lines; // log lines and how often each appears
};

std::map<std::string, std::string> listing()
{
    std::map<std::string, std::string> out;
    for (const auto& f : recovery::folder().findChildFiles(juce::File::findFilesAndDirectories, false))
        out[f.getFileName().toStdString()] = f.isDirectory() ? "<folder>" : f.loadFileAsString().toStdString();
    return out;
}

int lineCount(const std::string& text)
{
    int n = 0;
    juce::StringArray lines;
    lines.addLines(jorv::ui::diag::readAll());
    for (const auto& line : lines)
        n += line.length() > 21 && line.substring(21).toStdString() == text ? 1 : 0;
    return n;
}

// Plays the runs; the restores "load" a backup by reading it, and fail on "unreadable".
std::vector<std::string> play(const std::vector<Run>& list)
{
    std::vector<std::string> loaded;
    const auto load = [&loaded](const juce::File& f) {
        const std::string text = f.loadFileAsString().toStdString();
        if (text == "unreadable")
            return false;
        loaded.push_back(text);
        return true;
    };
    int index = 0;
    for (const Run& run : list) {
        SCOPED_TRACE("run " + std::to_string(++index));
        const auto hook = run.hook ? std::optional<std::string>(run.hook) : std::nullopt;
        const recovery::StartUp s = recovery::begin(false, false, hook);
        EXPECT_EQ(s.start, run.start);
        EXPECT_TRUE(recovery::flagFile().existsAsFile()) << "made before any answer";
        if (s.start == Start::restore)
            recovery::restore(s.backup, false, load);
        if (run.work != nullptr) {
            recovery::Autosave autosave;
            autosave.held = s.holdAutosave;
            EXPECT_EQ(autosave.offer(run.work, false), recovery::Autosave::Outcome::Written);
        }
        if (run.answer == Answer::restore)
            recovery::restore(s.backup, true, load);
        else if (run.answer == Answer::decline)
            recovery::setAside(s.backup);
        if (run.end == End::orderly)
            recovery::flagFile().deleteFile();
    }
    return loaded;
}

} // namespace runs

TEST_F(RecoveryTest, ABackupStaysOnOfferUntilAnsweredAndNoRunsWorkIsLost)
{
    using recovery::Start;
    using runs::Answer;
    using runs::End;
    const std::string offering = "recovery: offering last run's autosave";
    const std::string restored = "recovery: restored";
    const std::string declined = "recovery: declined, snapshot set aside";
    const std::string kept1 = "recovery: the last run ended badly while the offer was open, its own autosave is kept "
                              "as autosave-kept.jorv";
    const std::string kept2 = "recovery: the last run ended badly while the offer was open, its own autosave is kept "
                              "as autosave-kept-2.jorv";
    const runs::Case cases[] = {
        {"a crash, offered and restored by the bar",
            {{Start::nothing, nullptr, "A"}, {Start::offer, nullptr, nullptr, Answer::restore, End::orderly}}, {"A"},
            {{"autosave.jorv", "A"}}, {{offering, 1}, {restored, 1}}},
        {"an offer left open by an orderly run is made again",
            {{Start::nothing, nullptr, "A"}, {Start::offer, nullptr, "B", Answer::none, End::orderly}, {Start::offer}},
            {}, {{"autosave-offered.jorv", "A"}, {"autosave-previous.jorv", "B"}, {"running.flag", ""}},
            {{offering, 2}, {restored, 0}}},
        {"a crash during the offer, before any autosave; then restored",
            {{Start::nothing, nullptr, "A"}, {Start::offer},
                {Start::offer, nullptr, nullptr, Answer::restore, End::orderly}},
            {"A"}, {{"autosave.jorv", "A"}}, {{offering, 2}, {restored, 1}, {kept1, 0}}},
        {"a crash during the offer after an autosave of its own; then declined",
            {{Start::nothing, nullptr, "A"}, {Start::offer, nullptr, "B"},
                {Start::offer, nullptr, nullptr, Answer::decline, End::orderly}},
            {}, {{"autosave-declined.jorv", "A"}, {"autosave-kept.jorv", "B"}},
            {{offering, 2}, {kept1, 1}, {declined, 1}}},
        {"two crashes during the offer, each with work of its own; each is kept",
            {{Start::nothing, nullptr, "A"}, {Start::offer, nullptr, "B"}, {Start::offer, nullptr, "C"},
                {Start::offer, nullptr, nullptr, Answer::restore}},
            {"A"},
            {{"autosave.jorv", "A"}, {"autosave-kept.jorv", "B"}, {"autosave-kept-2.jorv", "C"}, {"running.flag", ""}},
            {{offering, 3}, {kept1, 1}, {kept2, 1}, {restored, 1}}},
        {"JORV_RESTORE=1 restores the backup under its first name",
            {{Start::nothing, nullptr, "A"}, {Start::restore, "1", nullptr, Answer::none, End::orderly},
                {Start::nothing}},
            {"A"}, {{"autosave-previous.jorv", "A"}, {"running.flag", ""}}, {{offering, 0}, {restored, 0}}},
        {"JORV_RESTORE=1 restores the backup still on offer after a second crash",
            {{Start::nothing, nullptr, "A"}, {Start::offer, nullptr, "B"},
                {Start::restore, "1", nullptr, Answer::none, End::orderly}},
            {"A"}, {{"autosave.jorv", "A"}, {"autosave-kept.jorv", "B"}}, {{offering, 1}, {restored, 0}}},
        {"JORV_RESTORE=0 keeps the backup on offer, away from the run's own autosave",
            {{Start::nothing, nullptr, "A"}, {Start::keep, "0", "B", Answer::none, End::orderly},
                {Start::offer, nullptr, nullptr, Answer::restore, End::orderly}},
            {"A"}, {{"autosave.jorv", "A"}, {"autosave-previous.jorv", "B"}}, {{offering, 1}, {restored, 1}}},
        {"JORV_RESTORE=0 and a crash: both runs' work survives",
            {{Start::nothing, nullptr, "A"}, {Start::keep, "0", "B"}, {Start::keep, "0"}}, {},
            {{"autosave-offered.jorv", "A"}, {"autosave-kept.jorv", "B"}, {"running.flag", ""}},
            {{offering, 0}, {kept1, 1}}},
        {"declined, then the run's own work ends in order",
            {{Start::nothing, nullptr, "A"}, {Start::offer, nullptr, "B", Answer::decline, End::orderly},
                {Start::nothing}},
            {}, {{"autosave-declined.jorv", "A"}, {"autosave-previous.jorv", "B"}, {"running.flag", ""}},
            {{offering, 1}, {declined, 1}}},
        {"a backup that cannot be loaded stays on offer",
            {{Start::nothing, nullptr, "unreadable"}, {Start::offer, nullptr, nullptr, Answer::restore, End::orderly},
                {Start::offer, nullptr, nullptr, Answer::decline, End::orderly}},
            {}, {{"autosave-declined.jorv", "unreadable"}}, {{offering, 2}, {restored, 1}, {declined, 1}}},
        {"orderly runs offer nothing",
            {{Start::nothing, nullptr, "A", Answer::none, End::orderly},
                {Start::nothing, nullptr, "B", Answer::none, End::orderly}},
            {}, {{"autosave.jorv", "B"}, {"autosave-previous.jorv", "A"}}, {{offering, 0}}},
    };
    for (const runs::Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome fresh;
        EXPECT_EQ(runs::play(c.runs), c.loaded);
        EXPECT_EQ(runs::listing(), c.files);
        for (const auto& [line, n] : c.lines)
            EXPECT_EQ(runs::lineCount(line), n) << line;
    }
}

TEST_F(RecoveryTest, AFolderWhereTheBackupWouldWaitHoldsTheAutosaveBack)
{
    // The crashed run's backup cannot move out of "autosave.jorv": this run writes no
    // autosave over it until it is answered, and the next start offers it again.
    make(recovery::flagFile(), "");
    make(recovery::autosaveFile(), "A");
    ASSERT_TRUE(recovery::offeredFile().createDirectory().wasOk());
    for (int run = 0; run < 2; ++run) {
        const recovery::StartUp s = recovery::begin(false, false, std::nullopt);
        ASSERT_EQ(s.start, recovery::Start::offer);
        EXPECT_EQ(s.backup, recovery::autosaveFile());
        EXPECT_TRUE(s.holdAutosave);
        recovery::Autosave autosave;
        autosave.held = s.holdAutosave;
        EXPECT_EQ(autosave.offer("B", false), recovery::Autosave::Outcome::Held);
        EXPECT_EQ(recovery::autosaveFile().loadFileAsString(), "A");
    }
    std::string loaded;
    EXPECT_TRUE(recovery::restore(recovery::autosaveFile(), true, [&loaded](const juce::File& f) {
        loaded = f.loadFileAsString().toStdString();
        return true;
    }));
    EXPECT_EQ(loaded, "A");
    EXPECT_EQ(recovery::autosaveFile().loadFileAsString(), "A") << "restored, it stays as this run's autosave";
}

TEST_F(RecoveryTest, AutosavePeriodInTicks)
{
    struct Case {
        const char* value; // nullptr: unset
        int ticks;
    };
    const Case cases[] = {
        {nullptr, 14400}, {"30", 3600}, {"", 14400}, {"5", 600}, {"2.5", 240}, {"1", 120}, {"0", 120}, {"-5", 120},
        {"soon", 120}, {"86400", 86400 * 120}, {"99999999999", 86400 * 120}, // no overflow switches it off
    };
    for (const Case& c : cases) {
        const auto value = c.value ? std::optional<std::string>(c.value) : std::nullopt;
        EXPECT_EQ(recovery::autosaveTicks(value), c.ticks) << (c.value ? c.value : "unset");
    }
}

} // namespace
