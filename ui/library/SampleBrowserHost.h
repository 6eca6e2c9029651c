// The rest of the interface as the samples browser sees it (SampleBrowser): the project key
// on the master bar, what the decks know of their songs, the decks' own polls, the hearing
// pass, and the window's side of opening and closing the view (its layout, its focus, the
// pill and tab that light while it shows, the views it replaces or stays under) and of the
// settings window's library table.
//
// The main window implements it through a small adapter (MainComponent::BrowserLink) that
// forwards each call to the member that knows; tests replace it with a recording stand-in
// (ui/library/tests/SampleBrowserRig.h). The browser reads the engine, the transport, the
// players' book, the tag library and its passes directly; everything else goes through here.
//
// Message thread only.
#pragma once

#include "ui/library/SampleNow.h"

namespace jorv::ui {

class SampleBrowserHost {
public:
    virtual ~SampleBrowserHost() = default;

    // ---- Reading the window ----
    // The project key on the master bar: its root (0-11) and mood index.
    virtual int keyRoot() const = 0;
    virtual int mood() const = 0;
    // What the decks know of a player's song: whether it holds one as a TRACK deck, its key and
    // its grid tempo (the browser fills in the rest of the deck).
    virtual samplenow::Deck deckOf(int player) const = 0;
    // The hearing pass is going over the library.
    virtual bool hearing() const = 0;

    // ---- The decks ----
    // The decks, the track analyses and the DJ key, polled ahead of the browser every 40 ms.
    virtual void pollDecks() = 0;

    // ---- Opening and closing the view ----
    // The tracks view gives way to the samples view.
    virtual void closeTracksView() = 0;
    // The window lays its panels out again (the samples view takes or gives back its room).
    virtual void layOut() = 0;
    // The overlays that stay over every view (MIDI mapping's) come back to the front.
    virtual void raiseOverlays() = 0;
    // The keyboard goes back to the window.
    virtual void focusWindow() = 0;
    // The master bar's SAMPLES pill and the plug-in's tab, lit while the view shows.
    virtual void lightSamples(bool on) = 0;

    // ---- The settings window ----
    // The library table and chip bands of the settings window follow a change of the library
    // or of the browser's filter (nothing while that window was never made).
    virtual void refreshLibraryView() = 0;
};

} // namespace jorv::ui
