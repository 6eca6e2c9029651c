// The settings window as the main window builds it, with the real pages of the features it
// hosts: the tab bar holds its tabs in the designed order with and without an audio device
// manager, `tabIndices` opens each kind (a kind without a tab opens GENERAL); every page
// scrolls in its tab rather than squeeze its controls, in the rooms the window gets at a
// desktop scale of 2, its smallest and its designed size: no control cut short or on another,
// the lowest one reached by scrolling, and only the current tab's page shown; and closing the
// window ends a learn the mapping page's chip armed.
#include "ui/hub/HubSettingsWindow.h"

#include "app/FileChoosers.h"
#include "app/widgets/PageScroller.h"
#include "app/widgets/Pill.h"
#include "ui/ai/AiPanel.h"
#include "ui/mapping/MappingPage.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/AudioPage.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/ProjectsPage.h"
#include "ui/settings/tests/SettingsFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using jorv::ui::SettingsWindow;

// The parts of a settings window, built with the main window's pages.
struct HubSettingsParts : jorv::test::SettingsParts {
    std::unique_ptr<jorv::ui::HubSettingsWindow> window(bool withDevices)
    {
        return std::make_unique<jorv::ui::HubSettingsWindow>(withDevices ? &devices : nullptr, router, engine,
            transport, library, inputs, midiMatrix, registry, midiMap);
    }
};

TEST(SettingsWindowTest, TabsStandInTheDesignedOrderAndOpenByKind)
{
    struct Case {
        bool withDevices;
        std::array<int, SettingsWindow::kKinds> indices;
        juce::StringArray labels;
    };
    const Case cases[] = {
        {true, {3, 4, 5, 6, 1, 7, 0, 8, 9, 10, 2},
            {"GENERAL", "AI", "SAMPLES", "I/O", "AUDIO", "MIDI", "MAPPING", "TIME-STRETCH", "PROJECTS", "RENDER",
                "ABOUT"}},
        {false, {-1, -1, -1, -1, 1, 3, 0, 4, 5, 6, 2},
            {"GENERAL", "AI", "SAMPLES", "TIME-STRETCH", "PROJECTS", "RENDER", "ABOUT"}},
    };
    HubSettingsParts parts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withDevices ? "with devices" : "without devices");
        auto window = parts.window(c.withDevices);
        EXPECT_EQ(window->tabIndices, c.indices);
        EXPECT_EQ(window->tabBar().getTabNames(), c.labels);
        EXPECT_FALSE(window->isVisible()); // built hidden
        EXPECT_EQ(window->mappingPage != nullptr, c.withDevices);
        ASSERT_NE(window->generalPage, nullptr);
        ASSERT_NE(window->projectsPage, nullptr);
        ASSERT_NE(window->renderPage, nullptr);
        ASSERT_NE(window->aboutPage, nullptr);
        EXPECT_EQ(window->getName(), juce::String(juce::CharPointer_UTF8("Jorv Studio \xe2\x80\x94 settings")));
        for (int kind = 0; kind < SettingsWindow::kKinds; ++kind) {
            window->selectKind(kind);
            const int expected = std::max(c.indices[static_cast<std::size_t>(kind)], 0);
            EXPECT_EQ(window->tabBar().getCurrentTabIndex(), expected) << "kind " << kind;
            EXPECT_EQ(window->tabBar().getCurrentTabName(),
                c.indices[static_cast<std::size_t>(kind)] < 0 ? juce::String("GENERAL")
                                                              : SettingsWindow::tabName(kind));
        }
    }
}

// Every visible control a page holds, named, for the layout rules below.
std::vector<std::pair<std::string, juce::Rectangle<int>>> pageControls(juce::Component& page)
{
    std::vector<std::pair<std::string, juce::Rectangle<int>>> out;
    int n = 0;
    for (juce::Component* c : page.getChildren()) {
        ++n;
        if (!c->isVisible())
            continue;
        std::string name = "control " + std::to_string(n);
        if (auto* pill = dynamic_cast<jorv::ui::Pill*>(c))
            name += " " + pill->word.toStdString();
        else if (auto* button = dynamic_cast<jorv::ui::PanelButton*>(c))
            name += " " + button->label.toStdString();
        out.emplace_back(name, c->getBounds());
    }
    return out;
}

TEST(SettingsWindowTest, EveryPageScrollsInItsTabRatherThanSqueezeItsControls)
{
    HubSettingsParts parts;
    auto window = parts.window(true);
    // The AI page at its tallest: unlocked, its set-up unfolded.
    auto& ai = *window->aiPage;
    ai.unlocked = true;
    ai.unlockPill->setVisible(false);
    for (auto* pill :
        {ai.choosePill.get(), ai.analyzePill.get(), ai.cancelPill.get(), ai.forgetPill.get(), ai.clearPill.get()})
        pill->setVisible(true);
    ai.setupOpen = true;
    ai.applySetup();

    struct Room {
        const char* name;
        int width, height;
    };
    // The window at a desktop scale of 2 on 1920x1080 and on 1366x768 (cut to the work area),
    // its smallest and its designed size.
    const Room rooms[] = {{"scale 2 on 1920x1080", 900, 526}, {"scale 2 on 1366x768", 683, 340},
        {"smallest", SettingsWindow::kMinWidth, SettingsWindow::kMinHeight},
        {"designed", SettingsWindow::kWidth, SettingsWindow::kHeight}};
    auto& tabs = window->tabBar();
    for (const Room& room : rooms) {
        window->setSize(room.width, room.height);
        for (int i = 0; i < tabs.getNumTabs(); ++i) {
            SCOPED_TRACE(std::string(room.name) + ", " + tabs.getTabNames()[i].toStdString());
            tabs.setCurrentTabIndex(i, false);
            auto* scroller = dynamic_cast<jorv::ui::PageScroller*>(tabs.getTabContentComponent(i));
            ASSERT_NE(scroller, nullptr);
            ASSERT_NE(scroller->viewed(), nullptr);
            auto& page = *scroller->viewed();
            const int frame = scroller->getHeight();
            const int content = scroller->contentHeight;
            ASSERT_GT(frame, 0);
            ASSERT_GT(content, 0);

            // The page gets the height it needs, and is scrolled exactly when the frame is lower.
            EXPECT_GE(page.getHeight(), content);
            EXPECT_EQ(page.getHeight(), std::max(frame, content));
            EXPECT_EQ(scroller->viewport.getVerticalScrollBar().isVisible(), content > frame);
            EXPECT_LE(page.getRight(), scroller->viewport.getViewWidth()); // never under the scroll bar

            // Every control whole, inside the page and on no other.
            const auto controls = pageControls(page);
            ASSERT_FALSE(controls.empty());
            int lowest = 0;
            for (const auto& [name, r] : controls) {
                EXPECT_FALSE(r.isEmpty()) << name << " " << r.toString();
                EXPECT_TRUE(page.getLocalBounds().contains(r)) << name << " " << r.toString();
                lowest = std::max(lowest, r.getBottom());
            }
            for (std::size_t a = 0; a < controls.size(); ++a)
                for (std::size_t b = a + 1; b < controls.size(); ++b)
                    EXPECT_FALSE(controls[a].second.intersects(controls[b].second))
                        << controls[a].first << " " << controls[a].second.toString() << " and " << controls[b].first
                        << " " << controls[b].second.toString();

            // Scrolled to its end, the frame shows the lowest control whole.
            scroller->scrollTo(1.0f);
            EXPECT_LE(lowest, scroller->viewport.getViewPositionY() + scroller->viewport.getViewHeight());
            scroller->scrollTo(0.0f);

            // Only the page of the current tab is shown, so only it works as a shown page
            // does (the audio page's meters run only while its tab shows).
            for (int j = 0; j < tabs.getNumTabs(); ++j)
                if (auto* other = dynamic_cast<jorv::ui::PageScroller*>(tabs.getTabContentComponent(j)))
                    EXPECT_EQ(other->viewed()->isVisible(), j == i) << tabs.getTabNames()[j];
            EXPECT_EQ(window->audioPage->isTimerRunning(), i == window->tabIndices[SettingsWindow::kAudio]);
        }
    }
}

TEST(MappingPageTest, ClosingTheSettingsWindowEndsAChipLearn)
{
    HubSettingsParts parts;
    const char* ids[] = {"m.volume", "sel.vol"};
    for (const char* id : ids)
        parts.registry.addValue(
            id, std::string("L") + id, "MASTER", jorv::ui::TargetKind::Value, [](float) {}, [] { return 0.0f; },
            nullptr);
    auto window = parts.window(true);
    ASSERT_NE(window->mappingPage, nullptr);
    EXPECT_EQ(window->tabBar().getTabNames()[window->tabIndices[SettingsWindow::kMapping]], "MAPPING");
    auto& page = *window->mappingPage;
    page.navChips[4]->onClick("mod.shift");
    EXPECT_TRUE(parts.midiMap.learning);
    window->closeButtonPressed();
    EXPECT_FALSE(parts.midiMap.learning);

    auto plain = parts.window(false); // without a device manager there is no mapping tab
    EXPECT_EQ(plain->mappingPage, nullptr);
    EXPECT_EQ(plain->tabIndices[SettingsWindow::kMapping], -1);
}

} // namespace
