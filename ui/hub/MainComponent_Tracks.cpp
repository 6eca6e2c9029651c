// Tracks and decks on the main window: the window's side of the track shelf, the deck actions
// and the DJ key (ui/tracks: TrackShelf, DeckActions, DjKey). Their adapters hand the
// controllers' models to the strips' track faces, deck rows, stem pickers and pitch blocks,
// the edit window and the master bar, and lend them the panels' words; the tracks view and
// the DJ key's controls are wired to them here.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/widgets/MapTargets.h"
#include "jorv/stems/StemRouter.h"
#include "services/strips/PitchWords.h"
#include "services/strips/StemFace.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/library/SamplesPanel.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/BarButtons.h"
#include "ui/master/MasterBar.h"
#include "ui/strips/DeckLaunch.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/TracksPanel.h"

#include <algorithm>

namespace {

// The position is the mood number that setBarKey receives, so 3 means phrygian; reordering the
// words would change the key that is set.
const char* const kTracksMoodWords[5] {"minor", "major", "dorian", "phrygian", "mixolydian"};

// Replaces a track view's separated-chunk map only when it changed.
void showSpans(jorv::ui::TrackView& view, std::vector<bool> spans, int chunkFrames)
{
    // Equal flags are not enough to skip the update: with another chunk length they mark other
    // parts of the track.
    if (view.stemSpans == spans && view.stemSpanFrames == chunkFrames)
        return;
    view.setStemSpans(std::move(spans), chunkFrames);
}

// The edit window's own picker and views, where the window has them; its track face and deck
// row otherwise.
template <class Window>
void feedEditWindow(Window& w, const jorv::ui::StemStatus& status, const jorv::ui::stemface::PeakReader& reader,
    std::uint64_t key, const void* identity, const jorv::ui::stemface::PeakReader& rest)
{
    // Resolved while compiling, for the window type at hand; the other branch is dropped, so it
    // may name members that this type lacks.
    if constexpr (requires { w.setStemStatus(status); })
        w.setStemStatus(status);
    else
        w.deckRow.setStemStatus(status);
    if constexpr (requires { w.setStemPeaks(reader, key, identity, rest); })
        w.setStemPeaks(reader, key, identity, rest);
    else
        (void)identity;
}

// The edit window shows whether its player plays a deck, where the window can.
template <class Window> void showWindowTrack(Window& window, bool on)
{
    // For a window type without setTrack the function has an empty body and the call costs
    // nothing.
    if constexpr (requires { window.setTrack(on); })
        window.setTrack(on);
}

// Copies a deck's face into the form the track faces draw. showFace compares the result with the
// model on show, so a field left out here would neither be drawn nor cause an update.
jorv::ui::TrackFace::Model faceModel(const jorv::ui::DeckFace& face)
{
    jorv::ui::TrackFace::Model m;
    m.sample = face.sample;
    m.bpm = face.bpm;
    m.firstDownbeatSeconds = face.firstDownbeatSec;
    m.gridValid = face.gridValid;
    m.gridPending = face.gridPending;
    m.userGrid = face.userGrid;
    m.masterBpm = face.masterBpm;
    // The same value for any deck, so progress never makes two models built here differ.
    m.progress = -1.0f;
    // Pads, cues and cue spans share one index; the model's arrays and face.spans must be at least
    // as long as face.pads.
    for (std::size_t j = 0; j < face.pads.size(); ++j) {
        const auto& pad = face.pads[j];
        auto& cue = m.cues[j];
        cue.bar = pad.bar;
        cue.sameAs = pad.sameAs;
        cue.user = pad.user;
        cue.loopBars = pad.loopBars;
        cue.start = pad.start;
        m.cueSpans[j] = face.spans[j];
    }
    return m;
}

} // namespace

// ---- The track shelf's side of the window ----

struct MainComponent::ShelfLink final : jorv::ui::TrackShelfHost {
    explicit ShelfLink(MainComponent& m)
        : main(m)
    {
    }

    jorv::ui::TracksPanel* panel() override { return main.tracksPanel.get(); }

    void showView(bool open) override
    {
        // The panel is used without a test, so buildTracksView must have run before the view is
        // opened or closed. The master bar, in contrast, may still be absent.
        auto& panel = *main.tracksPanel;
        auto* toggle = main.masterBar != nullptr ? main.masterBar->tracksToggle.get() : nullptr;
        // The samples panel is closed before the tracks view appears, so the two are not left open
        // together.
        if (open)
            main.closeSamples();
        panel.setVisible(open);
        // The toggle is touched only when it disagrees with the view, as when the view is closed
        // from its own panel.
        if (toggle != nullptr && toggle->on != open) {
            toggle->on = open;
            toggle->repaint();
        }
        // The layout runs after the visibility has changed, so it can take the new state into
        // account.
        main.resized();
        if (!open) {
            // The hidden panel can no longer take keys, so the focus goes back to the main window.
            main.grabKeyboardFocus();
            return;
        }
        // False means the panel is raised without being activated. The mapping overlay is raised
        // after it and so stays above the tracks view.
        panel.toFront(false);
        if (main.mapOverlay != nullptr)
            main.mapOverlay->toFront(false);
        // This has to follow setVisible, because JUCE refuses focus to a component that is not
        // showing.
        panel.grabKeyboardFocus();
    }

    bool kindsPassRunning() const override { return main.kindPass.isThreadRunning(); }
    bool isPlugin() const override { return main.rig.isPlugin(); }
    const std::vector<juce::File>& libraryFolders() const override { return main.tagLibrary.folders; }
    jorv::library::TagStore& libraryRows() override { return main.tagLibrary.store; }
    void saveLibrary() override { main.tagLibrary.save(); }
    void libraryChanged() override
    {
        // A hidden samples panel is not refreshed, but the library view below is, whether or not
        // the panel exists.
        if (main.samplesPanel != nullptr && main.samplesPanel->isVisible())
            main.samplesPanel->refresh();
        main.refreshLibraryView();
    }

    MainComponent& main;
};

// ---- The deck actions' side of the window ----

struct MainComponent::DeckLink final : jorv::ui::DeckHost {
    explicit DeckLink(MainComponent& m)
        : main(m)
    {
    }

    jorv::ui::StripComponent* strip(int s) const
    {
        // Null for a number outside the strips, which lets the methods below treat such a strip as
        // nothing to show.
        return s >= 0 && s < kStrips ? main.strips[static_cast<std::size_t>(s)].get() : nullptr;
    }
    // The edit window when it shows the strip.
    jorv::ui::HubEditWindow* windowOf(int s) const
    {
        // Null both when there is no window and when it shows another strip, so callers need one
        // test.
        return main.editWindow != nullptr && s == main.focusStrip ? main.editWindow.get() : nullptr;
    }

    int bank() const override { return main.bank; }
    // Without an edit window the focused strip is not reported, even if a number is still stored;
    // -1 stands for none.
    int editStrip() const override { return main.editWindow != nullptr ? main.focusStrip : -1; }
    jorv::stems::StemRouter* stemRouter() override { return main.rig.stemRouter(); }

    void refreshSlices(int player) override { main.playerLoads->refreshSlices(player); }
    void syncStrip(int s) override
    {
        if (auto* shown = strip(s))
            shown->syncControls();
    }
    void syncEditRow(int s) override
    {
        if (auto* window = windowOf(s))
            window->controls.sync();
    }
    void showSongTitle(int s, const juce::String& title, const juce::String& artist) override
    {
        if (auto* shown = strip(s))
            shown->setSongTitle(title, artist);
    }
    void showTrack(int s, bool track, double bpm) override
    {
        if (auto* shown = strip(s))
            shown->setTrack(track, bpm);
    }
    void showEditTrack(bool loaded, double bpm) override
    {
        if (main.editWindow == nullptr)
            return;
        // The window's controls take the tempo as well, while the window itself is told only
        // whether a track is loaded.
        main.editWindow->controls.setTrack(loaded, bpm);
        showWindowTrack(*main.editWindow, loaded);
    }
    void showDeckPrefs(int s, const jorv::ui::DeckPrefs& prefs) override
    {
        // The values are matched by position, so the order in DeckPrefs must stay that of
        // DeckControls::Prefs.
        const jorv::ui::DeckControls::Prefs shown {prefs[0], prefs[1], prefs[2]};
        if (auto* face = strip(s))
            face->trackFace.deckControls.setPrefs(shown);
        if (auto* window = windowOf(s))
            window->deckRow.setPrefs(shown);
    }
    void showFace(int s, const jorv::ui::DeckFace& face) override
    {
        // The model is built once and compared separately with the strip's face and the window's,
        // since one may be current while the other is not.
        const auto m = faceModel(face);
        const auto show = [&m](jorv::ui::TrackFace& trackFace) {
            // An equal model is not pushed again. The comparison is with the face's own copy, so
            // code that changes that copy affects the next decision.
            if (trackFace.model == m)
                return;
            trackFace.model = m;
            trackFace.pushModel();
        };
        if (auto* shown = strip(s))
            show(shown->trackFace);
        if (auto* window = windowOf(s)) {
            show(window->trackFace);
            auto& row = window->deckRow;
            // The deck row is filled on each call for the focused strip, even when the track face
            // beside it was already current.
            row.sample = face.sample;
            // While the grid is pending the row gets no tempo and no valid grid: a face with 124
            // BPM and a pending grid gives 0, false and true. Once it is no longer pending the row
            // gets 124 and the face's own validity.
            row.bpm = m.gridPending ? 0.0 : m.bpm;
            row.gridValid = !m.gridPending && m.gridValid;
            row.gridPending = m.gridPending;
            row.syncLive();
        }
    }

    jorv::ui::StemStatus stemStatusOf(int player) const
    {
        // A player out of range is passed on as a null pointer instead of being used as an index.
        return jorv::ui::stemface::statusOf(main.rig.stemRouter(), player,
            player >= 0 && player < kPlayers ? main.engine.players[static_cast<std::size_t>(player)].get() : nullptr);
    }
    jorv::ui::stemface::PeakReader peaksOf(
        int p, std::uint64_t& key, const void*& identity, jorv::ui::stemface::PeakReader& rest) const
    {
        // The player number is used as an index unchecked, here and in spansOf, so it must name an
        // existing player. The key, the identity and the second reader come back through the
        // references.
        const auto i = static_cast<std::size_t>(p);
        return jorv::ui::stemface::peaksFor(
            main.rig.stemRouter(), p, *main.engine.players[i], main.book.samples[i], key, identity, rest);
    }
    std::vector<bool> spansOf(int p, int& chunkFrames) const
    {
        return jorv::ui::stemface::spansToShow(
            main.rig.stemRouter(), p, *main.engine.players[static_cast<std::size_t>(p)], chunkFrames);
    }
    void showStems(int s, int p) override
    {
        // Only the strip is tested; the caller answers for p, which peaksOf and spansOf use as an
        // index.
        auto* shown = strip(s);
        if (shown == nullptr)
            return;
        shown->setStemStatus(stemStatusOf(p));
        std::uint64_t key = 0;
        const void* identity = nullptr;
        jorv::ui::stemface::PeakReader rest;
        auto reader = peaksOf(p, key, identity, rest);
        shown->setStemPeaks(std::move(reader), key, identity, std::move(rest));
        int chunkFrames = 0;
        // spansOf also writes chunkFrames, so it stands in a statement of its own before showSpans
        // uses that number.
        auto spans = spansOf(p, chunkFrames);
        showSpans(shown->trackFace.trackView, std::move(spans), chunkFrames);
    }
    void showEditStems(int p) override
    {
        if (main.editWindow == nullptr)
            return;
        std::uint64_t key = 0;
        const void* identity = nullptr;
        jorv::ui::stemface::PeakReader rest;
        // The reader is kept whole because feedEditWindow takes it by const reference; the strip's
        // version moves it.
        const auto reader = peaksOf(p, key, identity, rest);
        feedEditWindow(*main.editWindow, stemStatusOf(p), reader, key, identity, rest);
        int chunkFrames = 0;
        auto spans = spansOf(p, chunkFrames);
        showSpans(main.editWindow->trackFace.trackView, std::move(spans), chunkFrames);
    }

    const char* launchWord(int launch) const override
    {
        // The number goes straight into the table, as in the two length lookups below, so callers
        // must stay within the table's bounds.
        return jorv::ui::deck::kLaunchWords[static_cast<std::size_t>(launch)].word;
    }
    jorv::ui::DeckLength loopLength(int index) const override
    {
        const auto& l = jorv::ui::deck::kLoopLengths[static_cast<std::size_t>(index)];
        // The length in bars is worked out by the entry, while the label is taken as stored.
        return {l.bars(), l.label};
    }
    jorv::ui::DeckLength jumpLength(int index) const override
    {
        const auto& l = jorv::ui::deck::kJumpLengths[static_cast<std::size_t>(index)];
        return {l.bars(), l.label};
    }
    juce::String stemWords(int mask) const override { return juce::String(jorv::ui::stemwords::words(mask)); }

    MainComponent& main;
};

// ---- The DJ key's side of the window ----

struct MainComponent::KeyLink final : jorv::ui::DjKeyHost {
    explicit KeyLink(MainComponent& m)
        : main(m)
    {
    }

    int bank() const override { return main.bank; }

    jorv::ui::BarKey barKey() const override
    {
        // The master bar and its auto toggle must exist by the time the key is asked for; this
        // method and the ones that set the key do not test for them.
        const auto& bar = *main.masterBar;
        return {bar.keyRoot, bar.mood, bar.keyAuto->on};
    }
    void setBarKey(int root, int mood) override
    {
        // The old root is read before the bar is changed. Taken afterwards, it would equal the new
        // one; for a move from 0 to 7 the retune must receive 0 and 7, not 7 and 7.
        const int oldRoot = main.masterBar->keyRoot;
        // A mood outside the table is pulled to its nearest end: -1 becomes minor and 9 becomes
        // mixolydian. The root is passed on as it is.
        main.masterBar->setKeyAndMood(root, kTracksMoodWords[std::clamp(mood, 0, 4)]);
        main.masterSection->retuneToKey(oldRoot, root);
    }
    void switchAutoOn() override
    {
        auto& toggle = *main.masterBar->keyAuto;
        // The flag is set directly, not through a click, so the tooltip and the drawing have to be
        // brought up to date by hand.
        toggle.on = true;
        toggle.syncTooltip();
        toggle.repaint();
    }
    void showLeader(int leader, int master) override
    {
        auto& toggle = *main.masterBar->keyAuto;
        // The remainder gives players beyond the first kStrips the colours of the strips again:
        // player kStrips gets the same one as player 0. A negative master means none and gives the
        // default colour, which also keeps it from indexing the array.
        const juce::Colour colour = master >= 0 ? theme::channel[master % kStrips] : juce::Colour();
        // Leader and colour are both compared, since the master can change while the leader stays
        // the same.
        if (toggle.masterTrack == leader && toggle.trackColour == colour)
            return;
        toggle.masterTrack = leader;
        toggle.trackColour = colour;
        toggle.syncTooltip();
        toggle.repaint();
    }

    void logPitch(int player, float from, float to) override
    {
        main.masterSection->logKeyPitch("DJ KEY (LINK / KEY)", player, from, to, -2);
    }
    void retuneTakes(int player, float semitones) override { main.masterSection->retuneWithPending(player, semitones); }

    void syncStrip(int s) override
    {
        if (s >= 0 && s < kStrips)
            main.strips[static_cast<std::size_t>(s)]->syncControls();
    }
    void syncEditRow(int s) override
    {
        // Another strip's change leaves the window's row alone, because that row shows the focused
        // strip.
        if (s == main.focusStrip && main.editWindow != nullptr)
            main.editWindow->controls.sync();
    }
    void showKey(int s, const jorv::ui::KeyFace& face) override
    {
        // One state is filled and given to both rows, so the strip and the edit window cannot show
        // different keys for the same call.
        jorv::ui::pitch::State st;
        st.key = {face.root, face.minor};
        st.noKey = face.noKey;
        st.shift = face.shift;
        st.linked = face.linked;
        st.master = face.master;
        st.autoOn = face.autoOn;
        // Unlike syncStrip, this uses s as an index without a test, for the colour and for the
        // strip; callers must pass 0 to kStrips - 1.
        const auto colour = theme::channel[s];
        main.strips[static_cast<std::size_t>(s)]->controls->setPitchState(st, colour);
        if (s == main.focusStrip && main.editWindow != nullptr)
            main.editWindow->controls.setPitchState(st, colour);
    }

    juce::String keyName(int root, bool minor) const override { return jorv::ui::pitch::name({root, minor}); }
    juce::String shiftWord(int semitones) const override { return jorv::ui::pitch::shiftWord(semitones); }

    MainComponent& main;
};

// ---- Building ----

void MainComponent::buildTracks()
{
    // The order follows the references: a controller is built after its adapter and after the
    // controllers it is given. The shelf therefore precedes the deck actions, and both precede the
    // DJ key.
    shelfHost = std::make_unique<ShelfLink>(*this);
    shelf = std::make_unique<jorv::ui::TrackShelf>(jorv::ui::supportFolder(), book, *shelfHost);
    deckHost = std::make_unique<DeckLink>(*this);
    decks = std::make_unique<jorv::ui::DeckActions>(engine, transport, book, *shelf, *deckHost);
    keyHost = std::make_unique<KeyLink>(*this);
    djKey = std::make_unique<jorv::ui::DjKey>(engine, book, *shelf, *decks, *keyHost);
}

void MainComponent::buildTracksView()
{
    tracksPanel = std::make_unique<jorv::ui::TracksPanel>();
    // Added without being shown; showView makes it visible later.
    addChildComponent(*tracksPanel);
    auto& panel = *tracksPanel;
    // The callbacks look up the shelf when they fire, but readFolders below uses it at once, so
    // buildTracks must have run before this.
    panel.onClose = [this] { shelf->closeView(); };
    panel.onAddFolder = [this] { shelf->chooseFolder(); };
    panel.onFolderDropped = [this](const juce::File& f) { shelf->addFolder(f); };
    panel.onRescan = [this](const juce::File& f) { shelf->rescan(f); };
    panel.onForget = [this](const juce::File& f) { shelf->forgetFolder(f); };
    // JUCE asks a component's key listeners before its own keyPressed, so window shortcuts still
    // work while this panel has the focus.
    panel.addKeyListener(&windowInput);
    // Comes last, when the panel exists and its callbacks are set, so the adapter's panel()
    // already returns it.
    shelf->readFolders();
}

void MainComponent::buildDjKey()
{
    const auto wire = [this](jorv::ui::PlayerControls& row) {
        // The slot is turned into a player when the control is used, not while wiring, so the
        // callback follows whatever playerOf gives at that time.
        row.onKeyShift = [this](int slot, int semitones) { djKey->keyShift(playerOf(slot), semitones); };
        row.onKeyLink = [this](int slot, bool on) { djKey->keyLink(playerOf(slot), on); };
        row.onKeyMaster = [this](int slot, bool on) { djKey->keyMaster(playerOf(slot), on); };
        row.onHandPitch = [this](int slot) { djKey->handPitch(playerOf(slot)); };
    };
    // Strips and their controls must already exist here, as neither is tested.
    for (auto& s : strips)
        wire(*s->controls);
    // The edit window is wired only if it exists at this point; one created afterwards would need
    // the same wiring.
    if (editWindow != nullptr)
        wire(editWindow->controls);
}
