/*
 * Puts the player strips' controls into the edit window. The base window reaches them through its
 * Faces interface; StripFaces owns them and forwards each call, while HubEditWindow holds
 * references to the same objects. Construction order matters: the base gets its StripFaces from
 * the factory, then the references are bound to its members, and only then are the callbacks
 * wired. Reports from the track face and deck row go out through the window's own callbacks, which
 * are tested at each call and so may be set late or left empty.
 */
#include "ui/hub/HubEditWindow.h"

#include <memory>

namespace jorv::ui {

// The strips' control row and faces as the window uses them.
class HubEditWindow::StripFaces final : public EditWindow::Faces {
public:
    explicit StripFaces(EditWindow& window)
        : controls(window, 0, juce::Colours::white)
    {
        kitPads.setFullTiles(true);
    }

    juce::Component& synthFace() override { return synthPages; }
    juce::Component& kitFace() override { return kitPads; }
    juce::Component& trackFace() override { return track; }
    juce::Component& deckRow() override { return deck; }

    void hideControls() override { controls.setAllVisible(false); }
    void bindControls(PlayerState* player, int slot, double masterBpm) override
    {
        // Slot and player are set before the tempo and the sync, so both of those act on the new
        // strip and not on the one bound before.
        controls.slot = slot;
        controls.player = player;
        controls.setMasterBpm(masterBpm);
        controls.sync();
    }
    void setMasterBpm(double bpm) override { controls.setMasterBpm(bpm); }
    void syncLoopLength() override { controls.syncLoopLength(); }
    void layoutPanel(juce::Rectangle<int> area, int rowHeight) override { controls.layoutPanel(area, rowHeight); }
    void paintCaptions(juce::Graphics& g) override { controls.paintCaptions(g); }
    juce::Rectangle<int> nameArea() const override { return controls.nameArea; }
    juce::Rectangle<int> trackArea() const override { return controls.trackArea; }
    juce::Component* pitchBlock() override { return controls.pitchBlock.get(); }

    void bindFaces(PlayerState* player, juce::Colour colour, juce::Colour accent) override
    {
        // Each part is pointed at the player separately, the track's inner deck controls included.
        // They must change together: a part left out would go on working with the previous player.
        // The synth and kit faces are polled at once rather than waiting for the next pollSynth or
        // pollKit.
        synthPages.player = player;
        synthPages.accent = accent;
        synthPages.poll();
        kitPads.setAccent(colour);
        kitPads.bind(player);
        kitPads.poll(-1);
        track.player = player;
        track.deckControls.player = player;
        deck.player = player;
    }
    void pollSynth() override { synthPages.poll(); }
    void pollKit() override { kitPads.poll(-1); }
    void pollTrack(bool blink) override
    {
        track.poll(blink);
        // A hidden deck row is not polled. The edit light is set from the track face's state each
        // time, so it also follows a grid opened or closed by other means than the deck's button.
        if (deck.isVisible()) {
            deck.poll(blink);
            deck.setEditLit(track.gridOpen);
        }
    }
    void setTrackStemPeaks(
        WaveformView::StemReader reader, std::uint64_t key, WaveformView::StemReader otherReader) override
    {
        track.setStemPeaks(std::move(reader), key, std::move(otherReader));
    }
    void setTrackViewsInset(int inset) override
    {
        // Laying out again only on a real change makes repeated calls with the same inset cheap.
        if (track.viewsInset != inset) {
            track.viewsInset = inset;
            track.resized();
        }
    }
    juce::Rectangle<int> trackViewsArea() const override { return track.viewsArea(); }

    SynthPages synthPages {SynthPages::Look::Window};
    KitFace kitPads {juce::Colours::white};
    PlayerControls controls;
    TrackFace track {TrackFace::Depth::Window, juce::Colours::white};
    DeckControls deck {DeckControls::Layout::Window, juce::Colours::white};
};

HubEditWindow::HubEditWindow()
    : EditWindow([](EditWindow& window) -> std::unique_ptr<Faces> { return std::make_unique<StripFaces>(window); })
    , synthPages(stripFaces().synthPages)
    , kitFace(stripFaces().kitPads)
    , controls(stripFaces().controls)
    , trackFace(stripFaces().track)
    , deckRow(stripFaces().deck)
{
    wireControls();
    wireFaces();
}

HubEditWindow::~HubEditWindow() = default;

HubEditWindow::StripFaces& HubEditWindow::stripFaces()
{
    // The cast is unchecked. It holds because the factory given to the base in the constructor
    // makes a StripFaces; putting another kind of Faces there would make it undefined.
    return static_cast<StripFaces&>(*faces);
}

void HubEditWindow::wireControls()
{
    controls.onRelayout = [this] { resized(); };
    controls.onRepaint = [this] { repaint(); };
    controls.onWaveRepaint = [this] {
        // There may be no waveform to repaint, so the pointer is tested at the time of the call.
        if (waveform != nullptr)
            waveform->repaint();
    };
    controls.onSnapChanged = [this] { pushWaveSnap(); };
}

void HubEditWindow::wireFaces()
{
    trackFace.onJumpBar = [this](int bar) {
        // playerIndex is read when the report comes, not when it is wired, so after the window is
        // bound to another strip the same callback carries the new index. The handlers below do
        // the same.
        if (onTrackJump)
            onTrackJump(playerIndex, bar);
    };
    trackFace.onHotCue = [this](int bar) {
        if (onTrackHotCue)
            onTrackHotCue(playerIndex, bar);
    };
    trackFace.onJumpSeconds = [this](double s) {
        if (onTrackJumpSec)
            onTrackJumpSec(playerIndex, s);
    };
    trackFace.onSetCue = [this](int pad, int bar, double loopBars) {
        if (onSetTrackCue)
            onSetTrackCue(playerIndex, pad, bar, loopBars);
    };
    trackFace.onLoopCue = [this](int bar, double loopBars) {
        if (onTrackJumpLoop)
            onTrackJumpLoop(playerIndex, bar, loopBars);
    };
    trackFace.onMoveStart = [this](double s) {
        if (onTrackStart)
            onTrackStart(playerIndex, s);
    };
    trackFace.onGridEdit = [this](std::optional<double> bpm, std::optional<double> downbeat) {
        if (onEditTrackGrid)
            onEditTrackGrid(playerIndex, bpm, downbeat);
    };
    // With no source set the deck row still gets usable numbers, 124 BPM and beat 0, and no point
    // counts as being over the target.
    deckRow.masterTempo = [this] { return masterTempo ? masterTempo() : 124.0; };
    deckRow.masterBeat = [this] { return masterBeat ? masterBeat() : 0.0; };
    deckRow.overPlay = [this](juce::Point<int> p) { return isOverOwnerTarget ? isOverOwnerTarget(p) : false; };
    deckRow.onAct = [this](DeckControls::Act act, int value) {
        // This act is handled in the window and not passed to onDeckAct: it flips the track face's
        // grid and sets the light at once, without waiting for the next poll.
        if (static_cast<int>(act) == 8) {
            trackFace.setGridOpen(!trackFace.gridOpen);
            deckRow.setEditLit(trackFace.gridOpen);
            return;
        }
        if (onDeckAct)
            onDeckAct(playerIndex, act, value);
    };
    deckRow.onStem = [this](int mask) {
        // onPickStem comes from the base window, unlike the callbacks this class declares.
        if (onPickStem)
            onPickStem(playerIndex, mask);
    };
}

} // namespace jorv::ui
