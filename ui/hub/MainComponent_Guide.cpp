// The first-run guide: seven short steps over the main window, shown once at the first
// launch and again from the settings' GENERAL page.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "ui/ai/AiPanel.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/project/GuideOverlay.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

namespace diag = jorv::ui::diag;

namespace {

using Step = jorv::ui::GuideOverlay::Step;

constexpr const char* kGuideBrief = "warm lo-fi hip-hop with dusty drums and soft keys";

juce::String guideText(const char* utf8)
{
    return juce::String(juce::CharPointer_UTF8(utf8));
}

constexpr const char* kKeysCard = "In the window that opened: UNLOCK AI SETTINGS, then AI SETUP > API KEY (GET A KEY "
                                  "fetches one). Then CHOOSE FOLDER, point it at your samples, press ANALYZE. Close "
                                  "the window to carry on.";
// With no keyring the AI page stays locked and keeps no key; samples need none.
constexpr const char* kNoKeyringKeysCard
    = "No keyring runs on this computer, so the AI page stays locked and keeps no key (it says what to start). "
      "Your samples need no key: open SAMPLES (Ctrl+L), press + ADD PACK and pick a folder of samples; they are "
      "tagged by their names. Close the window to carry on.";
constexpr int kKeysStep = 1;

// Two rectangles joined into the smallest one holding both; either alone when the other is
// empty.
juce::Rectangle<int> guideJoin(juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnion(b);
}

} // namespace

void MainComponent::buildGuide()
{
    if (guideOverlay == nullptr)
        return;
    auto& overlay = *guideOverlay;
    overlay.steps.clear();

    // Two cells of the master bar, clipped to the bar, in the overlay's coordinates.
    const auto barCells = [this](const char* first, const char* second) {
        return [this, first, second]() -> juce::Rectangle<int> {
            const auto cell = [this](const char* name) {
                const juce::Rectangle<int> r = masterBar->cellBounds(name).getIntersection(masterBar->getLocalBounds());
                return r.isEmpty() ? r : guideOverlay->getLocalArea(masterBar.get(), r);
            };
            return guideJoin(cell(first), cell(second));
        };
    };
    const auto entered = [](int n) { return [n] { diag::log("guide: step " + juce::String(n)); }; };

    Step welcome;
    welcome.title = "WELCOME TO JORV STUDIO";
    welcome.text = guideText("Seven short steps: your key and folders, the MASTER row, the producer, SNAPSHOTS and the "
                             "players. Settings live in the Settings menu at the top of the window, or press Ctrl+, "
                             "(Ctrl comma). The arrow keys walk this; Esc leaves it; Settings > GENERAL plays it "
                             "again.");
    welcome.placement = 1;
    welcome.onEnter = entered(1);
    overlay.steps.push_back(std::move(welcome));

    Step folders;
    folders.title = "YOUR KEY AND YOUR FOLDERS";
    folders.text = guideText(kKeysCard);
    folders.placement = 2;
    folders.onEnter = [this, log = entered(2)] {
        log();
        openSettings(jorv::ui::SettingsWindow::kAi);
        pickGuideKeysCard();
    };
    folders.onLeave = [this] { hideSettings(); };
    overlay.steps.push_back(std::move(folders));

    Step master;
    master.title = "THE MASTER ROW";
    master.text
        = guideText("The band's clock. Play and stop, the MASTER BPM every loop follows, the KEY and SCALE every "
                    "pitched player is tuned to, and a CLICK with its own level. Move these and all eight "
                    "players follow.");
    master.placement = 0;
    master.target = barCells("play", "SCALE");
    master.onEnter = entered(3);
    overlay.steps.push_back(std::move(master));

    Step brief;
    brief.title = "THE PRODUCER";
    brief.text = guideText("Describe the track you want and press CREATE: the producer picks samples from your "
                           "folders and writes the parts. The mark beside CREATE opens CREATE SETTINGS - a whole "
                           "song, 3 fills, its own BPM and key by default.");
    brief.placement = 0;
    brief.target = barCells("prompt", "CREATE");
    brief.onEnter = [this, log = entered(4)] {
        log();
        guideCreateOnNext = !tagLibrary.store.rows.empty();
        const juce::String label = guideCreateOnNext ? "CREATE" : "NEXT";
        guideOverlay->steps[3].nextLabel = label;
        guideOverlay->nextButton.word = label;
        guideOverlay->nextButton.repaint();
        guideOverlay->resized();
    };
    brief.onNext = [this] {
        if (!guideCreateOnNext)
            return;
        masterBar->promptBar->setText(kGuideBrief);
        masterBar->repaint();
        create->buildTrack(kGuideBrief);
    };
    overlay.steps.push_back(std::move(brief));

    Step snapshots;
    snapshots.title = "SNAPSHOTS";
    snapshots.text
        = guideText("Every part the producer writes lands here as a row: the song's sections, one cell each, "
                    "then FILLS and TRANSITIONS. Press a cell to jump to that moment; the row's play runs it "
                    "as a song.");
    snapshots.placement = 3;
    snapshots.target = [this]() -> juce::Rectangle<int> {
        if (scenesPanel == nullptr || !scenesPanel->isVisible())
            return {};
        return guideOverlay->getLocalArea(this, scenesPanel->getBounds());
    };
    snapshots.onEnter = [this, log = entered(5)] {
        log();
        if (scenesPanel != nullptr && !scenesPanel->isVisible())
            toggleScenesPanel();
        guideOverlay->grabKeyboardFocus();
    };
    snapshots.onLeave = [this] {
        if (scenesPanel != nullptr && scenesPanel->isVisible())
            toggleScenesPanel();
    };
    overlay.steps.push_back(std::move(snapshots));

    Step players;
    players.title = "THE PLAYERS";
    players.text
        = guideText("Eight players, and this is one's top row: its number, the sample's name, \xe2\x80\xb9 "
                    "\xe2\x80\xba to walk the crate of picks the producer left, then its engine: LOOP, 1-SHOT, "
                    "SLICE, SYNTH or KIT. BPM and STRETCH follow the master.");
    players.placement = 0;
    players.target = [this]() -> juce::Rectangle<int> {
        auto& strip = *strips[0];
        if (!strip.isShowing())
            return {};
        const juce::Rectangle<int> number = strip.cellBounds("number");
        const juce::Rectangle<int> gear = strip.cellBounds("gear");
        if (number.isEmpty() || gear.isEmpty())
            return {};
        return guideOverlay->getLocalArea(&strip, number.getUnion(gear).getIntersection(strip.getLocalBounds()));
    };
    players.onEnter = entered(6);
    overlay.steps.push_back(std::move(players));

    Step done;
    done.title = "THAT IS THE WHOLE INSTRUMENT";
    done.text = guideText("Type, press CREATE, play. Everything else on screen shapes what that gave you. To walk this "
                          "again: Settings > GENERAL > WATCH IT AGAIN. Now go make something.");
    done.placement = 1;
    done.nextLabel = "DONE";
    done.onEnter = entered(7);
    overlay.steps.push_back(std::move(done));

    // The guide's end is logged too, so a run can be followed in the log.
    overlay.onFinished = [this, finished = std::move(overlay.onFinished)] {
        guideRunning = false;
        diag::log("guide: ended");
        if (finished)
            finished();
    };
}

void MainComponent::pickGuideKeysCard()
{
    if (guideOverlay == nullptr || guideOverlay->steps.size() <= static_cast<std::size_t>(kKeysStep))
        return;
    const bool noKeyring = settings != nullptr && settings->aiPage != nullptr && settings->aiPage->gate.noKeyring();
    const juce::String text = guideText(noKeyring ? kNoKeyringKeysCard : kKeysCard);
    auto& step = guideOverlay->steps[static_cast<std::size_t>(kKeysStep)];
    if (step.text == text)
        return;
    step.text = text;
    diag::log(noKeyring ? "guide: step 2 shows the way without a keyring" : "guide: step 2 shows the key card");
    if (guideOverlay->isActive() && guideOverlay->currentStep() == kKeysStep) {
        guideOverlay->resized();
        guideOverlay->repaint();
    }
}

void MainComponent::startGuide(int step)
{
    if (guideOverlay == nullptr)
        return;
    auto& prefs = jorv::ui::GeneralPrefs::current();
    if (!prefs.guideSeen) {
        prefs.guideSeen = true;
        prefs.save();
    }
    diag::log("guide: start at step " + juce::String(step + 1));
    guideRunning = true;
    guideOverlay->start(step);
}
