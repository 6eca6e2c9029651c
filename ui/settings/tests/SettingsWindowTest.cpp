// The settings window on stand-ins for the pages other features make: the close steps mute
// every monitored input, stop the floating timer and hide the window without losing the
// current tab, and the window floats exactly while the program is in front and no message box
// or desktop file dialog waits for an answer (a box on a display of its own). The general
// page scrolls in its tab instead of squeezing its items onto each other, in the window's
// first size and its smallest; and the handed-in pages hear when the window shows (the AI
// page only on its own tab) and closes. (The tabs' order and every page's scrolling, with the
// real pages: HubSettingsWindowTest in ui/hub/tests.)
#include "ui/settings/tests/SettingsFixture.h"

#include "app/FileChoosers.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/PageScroller.h"
#include "app/widgets/Pill.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/ProjectsPage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using jorv::ui::SettingsWindow;

TEST(SettingsWindowTest, ClosingMutesEveryMonitoredInputStopsTheTimerAndKeepsTheTab)
{
    jorv::test::SettingsParts parts;
    int changes = 0;
    parts.inputs.onChange = [&changes] { ++changes; };
    auto window = parts.window(true);
    window->isForeground = [] { return true; };
    window->selectKind(SettingsWindow::kProjects);
    window->show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isTimerRunning());
    EXPECT_EQ(window->getTimerInterval(), SettingsWindow::kTimerMs);

    // Two players and one extra input channel monitored.
    for (int row : {2, 9, 30})
        parts.inputs.live[static_cast<std::size_t>(row)].set(true);
    window->closeButtonPressed();
    for (int row = 0; row < jorv::ui::InputMatrix::kRows; ++row)
        EXPECT_FALSE(parts.inputs.live[static_cast<std::size_t>(row)].get()) << "row " << row;
    EXPECT_EQ(changes, 1); // the badges and the mixer hear of it once
    EXPECT_FALSE(window->isTimerRunning());
    EXPECT_FALSE(window->isVisible());

    // Closing with nothing monitored tells nobody; showing again turns nothing back on.
    window->show();
    window->closeButtonPressed();
    EXPECT_EQ(changes, 1);
    window->show();
    EXPECT_EQ(window->currentKind(), SettingsWindow::kProjects);
    for (int row = 0; row < jorv::ui::InputMatrix::kRows; ++row)
        EXPECT_FALSE(parts.inputs.live[static_cast<std::size_t>(row)].get());
}

TEST(SettingsWindowTest, FloatsOnlyWhileTheProgramIsInFront)
{
    jorv::test::SettingsParts parts;
    auto window = parts.window(false);
    bool front = true;
    window->isForeground = [&front] { return front; };
    window->show();
    EXPECT_TRUE(window->isAlwaysOnTop());
    front = false; // another program came to the front
    window->timerCallback();
    EXPECT_FALSE(window->isAlwaysOnTop());
    front = true;
    window->timerCallback();
    EXPECT_TRUE(window->isAlwaysOnTop());
    {
        // The desktop's file dialog (another program's window) waits: not covered.
        const jorv::ui::DesktopDialogWaits dialog;
        window->timerCallback();
        EXPECT_FALSE(window->isAlwaysOnTop());
    }
    window->timerCallback(); // answered
    EXPECT_TRUE(window->isAlwaysOnTop());
    window->closeButtonPressed();
    front = false;
    window->show(); // shown from behind another program: not floating
    EXPECT_FALSE(window->isAlwaysOnTop());
}

TEST(SettingsWindowTest, TheHandedInPagesHearWhenTheWindowShowsAndCloses)
{
    jorv::test::SettingsParts parts;
    auto plain = parts.window(false);
    EXPECT_EQ(parts.guests.mappingTabs, 0) << "no mapping tab without a device manager";
    auto window = parts.window(true);
    EXPECT_EQ(parts.guests.mappingTabs, 1);
    EXPECT_EQ(window->tabBar().getTabNames()[window->tabIndices[SettingsWindow::kMapping]], "MAPPING");
    window->isForeground = [] { return false; };

    window->selectKind(SettingsWindow::kGeneral);
    window->show();
    EXPECT_EQ(parts.guests.shownTimes, 1);
    EXPECT_EQ(parts.guests.shownOnAi, 0);
    window->closeButtonPressed();
    EXPECT_EQ(parts.guests.closedTimes, 1);

    window->selectKind(SettingsWindow::kAi);
    window->show();
    EXPECT_EQ(parts.guests.shownTimes, 2);
    EXPECT_EQ(parts.guests.shownOnAi, 1);
    window->closeButtonPressed();
    EXPECT_EQ(parts.guests.closedTimes, 2);
}

// Every rectangle the general page lays out, named, for the layout rules below.
std::vector<std::pair<std::string, juce::Rectangle<int>>> generalPageItems(jorv::ui::GeneralPage& page)
{
    const auto& a = page.areas;
    std::vector<std::pair<std::string, juce::Rectangle<int>>> items {{"guide caption", a.guideCaption},
        {"guide line", a.guideLine}, {"appearance caption", a.appearanceCaption}, {"appearance text", a.appearanceText},
        {"start caption", a.startCaption}, {"start text", a.startText}, {"top row caption", a.topRowCaption},
        {"edit row caption", a.editRowCaption}, {"grid caption", a.gridCaption}, {"piano caption", a.pianoCaption},
        {"hear text", a.hearText}, {"hear caption", a.hearCaption}, {"legend caption", a.legendCaption},
        {"legend", a.legend}, {"ramps caption", a.rampsCaption}, {"channel ramp", a.channelRamp},
        {"fx ramp", a.fxRamp}};
    if (page.updateCheck) {
        items.emplace_back("updates caption", a.updatesCaption);
        items.emplace_back("version line", a.versionLine);
    }
    int n = 0;
    for (juce::Component* c : page.controls()) {
        if (c->isVisible())
            items.emplace_back("control " + std::to_string(n), c->getBounds());
        ++n;
    }
    return items;
}

TEST(SettingsWindowTest, GeneralPageScrollsRatherThanDrawItsItemsOverEachOther)
{
    jorv::test::SettingsParts parts;
    auto window = parts.window(false);
    window->selectKind(SettingsWindow::kGeneral);
    auto& page = *window->generalPage;
    auto* scroller = dynamic_cast<jorv::ui::PageScroller*>(
        window->tabBar().getTabContentComponent(window->tabIndices[SettingsWindow::kGeneral]));
    ASSERT_NE(scroller, nullptr);
    ASSERT_EQ(scroller->viewed(), &page);

    struct Case {
        int width, height;
        bool updates;
    };
    // The window's first size and its smallest, with and without the update check (which
    // adds a section at the top after the window is built).
    for (const Case c : {Case {900, 660, false}, Case {760, 540, false}, Case {900, 660, true}, Case {760, 540, true},
             Case {1400, 1200, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.updates ? " with updates" : ""));
        page.setUpdateCheck(
            c.updates ? jorv::ui::GeneralPage::UpdateCheck([](std::function<void()> done) { done(); }) : nullptr);
        window->setSize(c.width, c.height);
        const int frame = scroller->getHeight();
        ASSERT_GT(frame, 0);

        // The page always gets the height it needs, and is scrolled when the frame is lower.
        EXPECT_GE(page.getHeight(), page.contentHeight());
        EXPECT_EQ(scroller->viewport.getVerticalScrollBar().isVisible(), page.contentHeight() > frame);
        EXPECT_LE(page.getRight(), scroller->viewport.getViewWidth()); // never under the scroll bar

        // Every item whole, inside the page, at its designed height, and on no other item.
        const auto items = generalPageItems(page);
        for (const auto& [name, r] : items) {
            EXPECT_FALSE(r.isEmpty()) << name;
            EXPECT_TRUE(page.getLocalBounds().contains(r)) << name << " " << r.toString();
        }
        for (std::size_t i = 0; i < items.size(); ++i)
            for (std::size_t j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(items[i].second.intersects(items[j].second))
                    << items[i].first << " " << items[i].second.toString() << " and " << items[j].first << " "
                    << items[j].second.toString();
        const auto& a = page.areas;
        for (const auto& r : {a.guideCaption, a.rampsCaption, a.legendCaption, a.topRowCaption, a.hearCaption})
            EXPECT_EQ(r.getHeight(), 10);
        EXPECT_EQ(a.channelRamp.getHeight(), 24);
        EXPECT_EQ(a.fxRamp.getHeight(), 24);
        EXPECT_EQ(a.legend.getHeight(), 64);

        // One-line texts fit their width in their font; the paragraphs fit their boxes.
        const std::pair<juce::String, juce::Rectangle<int>> captions[]
            = {{"FIRST-RUN GUIDE", a.guideCaption}, {"APPEARANCE", a.appearanceCaption},
                {"HOW A PLAYER STARTS", a.startCaption}, {"TOP ROW", a.topRowCaption}, {"EDIT ROW", a.editRowCaption},
                {"GRID", a.gridCaption}, {"PIANO ROLL", a.pianoCaption}, {"HEAR NOTES", a.hearCaption},
                {"WHAT IT LOOKS LIKE", a.legendCaption}, {"THE TWO IDENTITY RAMPS", a.rampsCaption}};
        for (const auto& [text, r] : captions)
            EXPECT_LE(theme::textWidthF(theme::mono(8.0f, true), text), static_cast<float>(r.getWidth())) << text;
        EXPECT_LE(theme::textWidthF(theme::mono(10.0f, false),
                      "Seven steps: your key and folders, the MASTER row, the producer, SNAPSHOTS, the players."),
            static_cast<float>(a.guideLine.getWidth()));
        const std::pair<juce::String, juce::Rectangle<int>> paragraphs[] = {
            {"The room the app is lit in. The choice is remembered, and the plugin takes it too.", a.appearanceText},
            {"TOP ROW changes all 8 at once. EDIT ROW and GRID decide what a NEW player looks like; the button under "
             "them puts them on the 8 on screen.",
                a.startText},
            {"HEAR NOTES: a note sounds as you write or grab it on the grid. The keys on the left always sound.",
                a.hearText}};
        for (const auto& [text, r] : paragraphs) {
            juce::GlyphArrangement laid;
            laid.addJustifiedText(theme::mono(10.0f, false), text, 0.0f, 0.0f, static_cast<float>(r.getWidth()),
                juce::Justification::left);
            EXPECT_LE(laid.getBoundingBox(0, -1, true).getBottom(), static_cast<float>(r.getHeight()) + 0.5f) << text;
        }

        // Scrolled to its end, the frame shows the last ramp whole.
        scroller->scrollTo(1.0f);
        const int top = scroller->viewport.getViewPositionY();
        EXPECT_LE(a.fxRamp.getBottom(), top + scroller->viewport.getViewHeight());
        scroller->scrollTo(0.0f);
        EXPECT_EQ(scroller->viewport.getViewPositionY(), 0);
    }
}

// The framework's boxes need a real display: this runs through tests/e2e/with-display.sh and
// skips itself in the plain unit run.
TEST(SettingsWindowOnDisplay, StopsFloatingWhileAMessageBoxWaits)
{
    if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
    jorv::test::SettingsParts parts;
    auto window = parts.window(false);
    bool front = false;
    window->isForeground = [&front] { return front; };
    window->show();
    // A message box waiting for an answer is not covered; answered, the window floats again.
    juce::AlertWindow box("Could not open", "not a project file", juce::MessageBoxIconType::WarningIcon);
    box.enterModalState(false);
    front = true;
    window->timerCallback();
    EXPECT_FALSE(window->isAlwaysOnTop());
    box.exitModalState(0);
    window->timerCallback();
    EXPECT_TRUE(window->isAlwaysOnTop());

    // A box made while the window floats floats too and stays above it: the window is left
    // as it is (stopping it would make the window anew, above the box, with no window manager).
    juce::AlertWindow later("Save the current project first?", "", juce::MessageBoxIconType::QuestionIcon);
    ASSERT_TRUE(later.isAlwaysOnTop());
    later.enterModalState(false);
    window->timerCallback();
    EXPECT_TRUE(window->isAlwaysOnTop());
    // The focus passing to the box leaves the program in front of nothing for a moment: the
    // window keeps floating rather than being made anew above the box.
    front = false;
    window->timerCallback();
    EXPECT_TRUE(window->isAlwaysOnTop());
    front = true;
    window->timerCallback();
    EXPECT_TRUE(window->isAlwaysOnTop());
    later.exitModalState(0);
    window->closeButtonPressed();
}

} // namespace
