// The first-run guide: seven short steps over the main window (the welcome, the key and the
// folders on the settings' AI page, the MASTER row, the producer, SNAPSHOTS, a player's top
// row and the end), shown once at the first launch and again from the settings' GENERAL page.
// It fills the guide overlay (ui/project/GuideOverlay) with the steps, their texts and
// targets, what each step opens on its way in and closes on its way out, and logs each step
// and the end. The second step's card changes to the way that needs no key when the AI page
// stays locked for want of a keyring; the producer step's NEXT starts a creation when the
// library has rows to create from.
//
// The main window owns one beside the overlay, builds its steps once the overlay exists,
// starts it (at start-up when `dueAtStart`, from the GENERAL page) and tells it when the AI
// page's lock was answered. What the steps point at and open goes through GuideHost
// (MainComponent::GuideLink; tests replace it).
//
// Message thread only.
#pragma once

#include "ui/project/GuideOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>

namespace jorv::ui {

// The rest of the window, as the guide sees it. Areas are in the overlay's coordinates and
// empty for what is not on screen.
class GuideHost {
public:
    virtual ~GuideHost() = default;

    // A cell of the master bar ("play", "SCALE", "prompt", "CREATE"), clipped to the bar.
    virtual juce::Rectangle<int> masterBarCell(const char* name) const = 0;
    // The scenes panel while it shows.
    virtual juce::Rectangle<int> scenesArea() const = 0;
    // The first strip's top row, from its number to its gear, while it shows.
    virtual juce::Rectangle<int> firstStripTopRow() const = 0;
    virtual bool scenesShown() const = 0;
    virtual void toggleScenes() = 0;
    // The settings window on its AI page, and hidden again.
    virtual void openAiSettings() = 0;
    virtual void hideSettings() = 0;
    // The AI page stays locked because no keyring runs on this computer.
    virtual bool noKeyring() const = 0;
    // The library has rows the producer can pick from.
    virtual bool libraryHasRows() const = 0;
    // The brief in the prompt line, and a creation from it.
    virtual void showBrief(const juce::String& brief) = 0;
    virtual void buildTrack(const juce::String& brief) = 0;
    // The guide ended: the window takes the keyboard back.
    virtual void focusWindow() = 0;
};

class GuideFlow {
public:
    static constexpr int kKeysStep = 1; // the key and folders card

    GuideFlow(GuideOverlay& overlay, GuideHost& host);
    GuideFlow(const GuideFlow&) = delete;
    GuideFlow& operator=(const GuideFlow&) = delete;

    // Whether the guide starts by itself: not seen yet, and neither JORV_GUIDE=off nor
    // JORV_NO_WELCOME=1 (values as read: nothing when unset).
    static bool dueAtStart(
        const std::optional<std::string>& guideHook, const std::optional<std::string>& noWelcomeHook, bool seen);

    // The overlay's steps and its end, built afresh.
    void build();
    // Starts at a step (0-based), marking the guide as seen in the general preferences.
    void start(int step);
    // The second step's card: the designed one, or, while the AI page stays locked because no
    // keyring runs here, the one that leads to what works without a key (+ ADD PACK).
    void pickKeysCard();

    bool running = false;
    bool createOnNext = false; // the producer step's NEXT starts a creation

private:
    GuideOverlay::Step welcomeStep();
    GuideOverlay::Step foldersStep();
    GuideOverlay::Step masterStep();
    GuideOverlay::Step producerStep();
    GuideOverlay::Step snapshotsStep();
    GuideOverlay::Step playersStep();
    GuideOverlay::Step doneStep();
    // The area of two master bar cells together.
    std::function<juce::Rectangle<int>()> barCells(const char* first, const char* second) const;

    GuideOverlay& overlay;
    GuideHost& host;
};

} // namespace jorv::ui
