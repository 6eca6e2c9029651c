// Crash recovery's flow over the project's life without a window: a crashed run's backup is
// offered (the bar shown, this run's autosave free to write), START FRESH sets it aside and
// ends the offer, RESTORE asks the loss question first and keeps the offer open when the
// question is cancelled or the backup cannot be read, and once it loaded ends the offer with
// the backup as this run's autosave; JORV_RESTORE=1 restores at once without the bar or its
// log line, JORV_RESTORE=0 leaves the backup waiting; a second copy says it offers nothing,
// a plug-in does nothing at all; and an answer that comes after the flow is gone does nothing.
#include "ui/hub/RecoveryFlow.h"
#include "services/project/SessionFile.h"
#include "ui/hub/Recovery.h"
#include "ui/project/tests/ProjectRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace recovery = jorv::ui::recovery;
using jorv::ui::test::ProjectRig;

// The recovery bar, as a count of its showings and endings.
struct FakeRecoveryHost final : jorv::ui::RecoveryHost {
    void showOffer() override { ++shown; }
    void endOffer() override { ++ended; }
    int shown = 0;
    int ended = 0;
};

class RecoveryFlowTest : public ::testing::Test, protected ProjectRig {
protected:
    // A run that crashed after its autosave wrote `backup`.
    static void crashedRun(const juce::String& backup)
    {
        recovery::folder().createDirectory();
        recovery::flagFile().create();
        recovery::autosaveFile().replaceWithText(backup);
    }
    // A crashed run whose backup is a project with player 2 at `pitch` semitones.
    void crashedProject(float pitch)
    {
        jorv::SessionData session;
        session.players.resize(24);
        session.players[1].pitchSemitones = pitch;
        juce::String error;
        ASSERT_TRUE(jorv::ui::SessionFile::save(file("saved.jorv"), session, error, false, nullptr, nullptr));
        crashedRun(file("saved.jorv").loadFileAsString());
    }
    int lines(const char* text) const
    {
        const juce::String all = log();
        return (all.length() - all.replace(text, "").length()) / juce::String(text).length();
    }

    FakeRecoveryHost host;
    jorv::ui::RecoveryFlow flow {project, host};
};

TEST_F(RecoveryFlowTest, StartFreshSetsTheOfferedBackupAside)
{
    crashedRun("the backup");
    flow.start(false, false, std::nullopt);
    EXPECT_EQ(host.shown, 1);
    EXPECT_EQ(flow.offered, recovery::offeredFile());
    EXPECT_FALSE(project.autosave.held) << "the backup is out of this run's autosave's way";

    flow.choose(false);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(recovery::declinedFile().loadFileAsString(), "the backup");
    EXPECT_FALSE(recovery::offeredFile().exists());
    EXPECT_EQ(lines("recovery: declined, snapshot set aside"), 1);
}

TEST_F(RecoveryFlowTest, RestoreAsksFirstAndKeepsTheOfferUntilTheBackupLoads)
{
    crashedProject(-7.0f);
    flow.start(false, false, std::nullopt);
    ASSERT_EQ(host.shown, 1);

    // Unsaved work: the loss question comes first, and cancelling it keeps the offer.
    player(0).pitchSemitones.set(2.0f);
    dialogs.answer = jorv::ui::work::Cancel;
    flow.choose(true);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(host.ended, 0);
    EXPECT_TRUE(recovery::offeredFile().existsAsFile());

    // Answered, it loads: the offer ends and the backup becomes this run's autosave.
    dialogs.answer = jorv::ui::work::DontSave;
    flow.choose(true);
    EXPECT_EQ(dialogs.asked, 2);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(lines("recovery: restored"), 1) << "the cancelled RESTORE said nothing";
    EXPECT_FLOAT_EQ(player(1).pitchSemitones.get(), -7.0f);
    EXPECT_FALSE(recovery::offeredFile().exists());
    EXPECT_TRUE(recovery::autosaveFile().existsAsFile());
    EXPECT_FALSE(project.autosave.held);
}

TEST_F(RecoveryFlowTest, ABackupThatCannotBeReadStaysOnOffer)
{
    crashedRun("not a project: the restore fails");
    flow.start(false, false, std::nullopt);
    flow.choose(true);
    EXPECT_EQ(dialogs.asked, 0) << "the untouched session has nothing to lose";
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_TRUE(dialogs.warnings[0].startsWith("Could not open"));
    EXPECT_EQ(host.ended, 0);
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), "not a project: the restore fails");
}

TEST_F(RecoveryFlowTest, TheRestoreHookAndTheCopiesThatOfferNothing)
{
    struct Case {
        const char* name;
        bool plugin;
        bool second;
        std::optional<std::string> restore;
        bool restored;
        bool waits; // the backup stays on offer for a later start
    };
    const Case cases[] = {
        {"JORV_RESTORE=1", false, false, std::string("1"), true, false},
        {"JORV_RESTORE=0", false, false, std::string("0"), false, true},
        {"a second copy", false, true, std::nullopt, false, false},
        {"a plug-in", true, false, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jorv::test::ScopedHome fresh;
        crashedProject(-5.0f);
        player(1).pitchSemitones.set(0.0f);
        FakeRecoveryHost bar;
        jorv::ui::RecoveryFlow own(project, bar);
        own.start(c.plugin, c.second, c.restore);
        EXPECT_EQ(bar.shown, 0);
        EXPECT_EQ(player(1).pitchSemitones.get() == -5.0f, c.restored);
        EXPECT_EQ(recovery::offeredFile().existsAsFile(), c.waits);
        EXPECT_EQ(lines("recovery: restored"), 0) << "the hook restores without a line";
        EXPECT_EQ(lines("recovery: another copy of Jorv Studio is running, this one offers no recovery and writes no "
                        "autosave"),
            c.second ? 1 : 0);
    }
}

TEST_F(RecoveryFlowTest, AnAnswerAfterTheFlowIsGoneDoesNothing)
{
    crashedProject(-7.0f);
    auto gone = std::make_unique<jorv::ui::RecoveryFlow>(project, host);
    gone->start(false, false, std::nullopt);
    player(0).pitchSemitones.set(2.0f);
    jorv::ui::work::AnswerFn later;
    dialogs.ask = [&later](const jorv::ui::work::Question&, jorv::ui::work::AnswerFn reply) { later = reply; };
    gone->choose(true);
    ASSERT_TRUE(static_cast<bool>(later));
    gone.reset();
    later(jorv::ui::work::DontSave);
    EXPECT_EQ(host.ended, 0);
    EXPECT_TRUE(recovery::offeredFile().existsAsFile());
}

} // namespace
