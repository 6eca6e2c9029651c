// The samples browser without a window: the rig with no device (its engine and transport,
// prepared as the window's tests prepare them), the players' book, a tag library in the
// test's own HOME with its kind and traits passes, the samples panel, and a recording
// stand-in for the rest of the interface (FakeBrowserHost) that keeps the bar's key, what the
// decks know of their songs and counts what the browser asked of the window. JORV_TRAITS_PASS
// is "off" while a rig lives, as the window's tests have it.
#pragma once

#include "app/Diagnostics.h"
#include "services/ai/KindPass.h"
#include "services/library/TagLibrary.h"
#include "services/library/TraitsPass.h"
#include "tests/support/DeviceFreeRig.h"
#include "tests/support/GuiHome.h"
#include "ui/library/SampleBrowser.h"
#include "ui/library/SamplesPanel.h"

#include <array>
#include <cstdlib>
#include <memory>

namespace jorv::ui::test {

// The rest of the interface as the browser sees it, recording what it is asked.
struct FakeBrowserHost final : SampleBrowserHost {
    int keyRoot() const override { return root; }
    int mood() const override { return moodIndex; }
    samplenow::Deck deckOf(int player) const override { return decks[static_cast<std::size_t>(player)]; }
    bool hearing() const override { return hearingNow; }
    void pollDecks() override { ++deckPolls; }
    void closeTracksView() override { ++tracksClosed; }
    void layOut() override { ++layouts; }
    void raiseOverlays() override { ++raised; }
    void focusWindow() override { ++focused; }
    void lightSamples(bool on) override { lit = on; }
    void refreshLibraryView() override { ++libraryViews; }

    int root = 0, moodIndex = 0;
    std::array<samplenow::Deck, 24> decks {};
    bool hearingNow = false;
    bool lit = false;
    int deckPolls = 0, tracksClosed = 0, layouts = 0, raised = 0, focused = 0, libraryViews = 0;
};

// Sets JORV_TRAITS_PASS for the rig's life.
struct TraitsPassOff {
    TraitsPassOff() { ::setenv("JORV_TRAITS_PASS", "off", 1); }
    ~TraitsPassOff() { ::unsetenv("JORV_TRAITS_PASS"); }
    TraitsPassOff(const TraitsPassOff&) = delete;
    TraitsPassOff& operator=(const TraitsPassOff&) = delete;
};

// The GUI framework and HOME first, then the engine, the library and its passes, the panel
// and the browser, made and wired as the window makes them.
struct SampleBrowserRig : jorv::test::GuiHome {
    SampleBrowserRig()
    {
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
        panel.setSize(900, 500);
        browser = std::make_unique<SampleBrowser>(
            rig.engine, rig.transport, book, library, kindPass, traitsPass, panel, host);
        browser->loadHearts();
    }
    ~SampleBrowserRig()
    {
        kindPass.signalThreadShouldExit();
        traitsPass.signalThreadShouldExit();
        browser->cancelTagging();
        browser.reset();
    }

    static juce::String log() { return diag::readAll(); }
    static int count(const juce::String& text, const juce::String& what)
    {
        int n = 0;
        for (int at = text.indexOf(what); at >= 0; at = text.indexOf(at + 1, what))
            ++n;
        return n;
    }

    TraitsPassOff traitsOff;
    jorv::test::DeviceFreeRig rig;
    PlayerBook book;
    TagLibrary library;
    KindPass kindPass;
    TraitsPass traitsPass;
    SamplesPanel panel {library};
    FakeBrowserHost host;
    std::unique_ptr<SampleBrowser> browser;
};

} // namespace jorv::ui::test
