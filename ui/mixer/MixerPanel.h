// The full-width mixer the main window opens over its player strips: one strip for every
// player in use and every extra live-input channel that is on, side by side and scrolling
// sideways, a header band with bank labels and a close box, and a "+" column that adds a
// live-input channel when live inputs exist.
//
// Channel ids: 0-23 the players (bank x 8 + strip), 24-55 the extra live-input channels
// (shown as extra 1-32). Each id has its own PlayerState in the engine, which the strips
// write as plain stores of parameter targets and read back at the 40 ms poll; the input
// controls write the input matrix's row of the same id.
//
// Message thread only, except the waveform overview of `startPeaks`, computed on a
// short-lived worker that reads only the immutable sample and hands its bins back through
// the message loop, dropped when the panel is gone or shows another sample by then.
#pragma once

#include "app/InputMatrix.h"
#include "jorv/engine/Engine.h"
#include "jorv/state/engine/SampleData.h"
#include "ui/mixer/MixerLayout.h"
#include "ui/mixer/MixerStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jorv::ui {

// The "+" column after the last strip: adds a live-input channel while one is available.
class MixerAddColumn : public juce::Component, public juce::SettableTooltipClient {
public:
    MixerAddColumn();
    ~MixerAddColumn() override;

    void setAvailable(bool b);
    // "Add a live-input channel", or why the column is grey.
    juce::String tooltipText() const;
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    std::function<void()> onAdd;
    bool available = true;
    juce::String hint; // why it is grey
};

class MixerPanel : public juce::Component, public juce::DragAndDropTarget {
public:
    static constexpr int kChannels = mixer::kChannels;
    static constexpr int kPlayers = mixer::kPlayers;

    // How the main window describes one player to the mixer.
    struct Channel {
        bool used = false; // a sample, a synth sound or a loaded kit
        juce::String word; // the instrument button's label
        juce::String subword; // its short form; empty: none
        bool preset = false; // a stored synth preset or kit
        bool edited = false; // differs from that preset or kit
        juce::String caption; // the picture's corner text
        int mode = 0;
        std::shared_ptr<const jorv::SampleData> sample;
        std::vector<float> slices;
        bool live = false; // monitors a live input
    };

    explicit MixerPanel(jorv::Engine& engine);
    ~MixerPanel() override;

    // ---- Callbacks (each skipped when empty) ----
    std::function<Channel(int id)> channelFor;
    std::function<int()> selectedPlayer;
    std::function<void()> onClose;
    std::function<void(int id)> onSelectPlayer;
    std::function<void(int id)> onGoToPlayer;
    std::function<void(int id, InstrumentButton& button)> onInstrument;
    std::function<void(int id, int delta)> onStepSample;
    std::function<void(int id, int slot, juce::Rectangle<int> screenBounds)> onOpenInsert;
    std::function<std::pair<int, int>()> openInsert;
    std::function<juce::StringArray(int id, int& chosen)> inputItems;
    std::function<void(int id, int item)> onPickInput;
    std::function<void(int id, bool now)> onInputEdited;
    std::function<void()> onAddInput;
    std::function<void(int id)> onRemoveInput;

    // ---- Channels and strips ----

    // The channel's state: the engine's player or extra channel; null outside 0-55.
    jorv::PlayerState* stateOf(int id) const;
    // The strip of a channel id 0-55, made (hidden) and wired on first use; null outside.
    MixerStrip* ensureStrip(int id);
    MixerStrip* stripOf(int id) const;
    // Re-reads every player's record and the live-input rows, and shows the strips that
    // have something to mix: the players in id order, then the extras that are on.
    void refreshChannels();
    void applyPicture(int id, const Channel& record);
    void startPeaks(int id, std::shared_ptr<const jorv::SampleData> sample);
    // The overview bins of a sample: 256 peaks, divided by the sample's peak.
    static std::vector<float> overviewOf(const jorv::SampleData& sample);

    // ---- Wiring and polling ----
    void wire(int id);
    void pollStrip(int id);
    void pollInput(int id);
    void refreshInputs();
    // Whether the channel is muted, or another channel is soloed and it is not.
    bool silenced(int id) const;

    // ---- Live inputs ----
    void setInputs(InputMatrix* matrix);
    void setAddState(bool available, const juce::String& hint);
    void setInputHint(const juce::String& hint);

    // ---- Layout and the main window's view of it ----
    // A bank's or the extras' label over the strips: where its group starts (in panel
    // pixels, scrolled), whether a separator line is drawn there, and its words.
    struct GroupLabel {
        int x = 0;
        bool separator = false;
        bool extras = false;
        juce::String text;
    };
    std::vector<GroupLabel> groupLabels() const;
    // The second line shown while no channel has a strip.
    static juce::String emptyHint(bool hasInputs);
    void layoutStrips();
    void setScroll(int x);
    void scrollToPlayer(int id);
    juce::String describeLayout() const;

    // ---- Insert drag and drop ----
    void startFxDrag(int channel, int slot);
    static juce::String fxDragDescription(int channel, int slot);
    mixer::FxDrop fxDropAt(const SourceDetails& details) const;
    void clearFxDrop();
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    // ---- juce::Component ----
    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    jorv::Engine& engine;
    std::array<std::unique_ptr<MixerStrip>, kChannels> strips;
    std::array<juce::Colour, kChannels> accents;
    std::array<std::shared_ptr<const jorv::SampleData>, kChannels> overviewSamples;
    std::array<juce::String, kChannels> words, subwords;
    std::array<int, kChannels> modes {};
    std::array<int, kChannels> blinkCounts {};
    std::array<int, kChannels> cutoffRows {};
    InputMatrix* inputs = nullptr;
    MixerAddColumn addColumn;
    juce::String inputHint;
    std::array<juce::String, kChannels> inputKeys;
    std::array<bool, kChannels> listedLive {};
    juce::Component viewport;
    juce::Component content;
    std::vector<int> order;
    int stripWidth = 96;
    int visibleStrips = 0;
    int contentWidth = 0;
    bool overflows = false;
    int scrollX = 0;
    int pollCount = 0;
    bool closeHover = false;
    bool thumbHover = false;
    int dragStartX = 0;
    int dragStartScroll = 0;
    bool draggingThumb = false;
    std::shared_ptr<bool> alive;

private:
    bool inCloseBox(juce::Point<int> p) const;

    // The parts of `pollStrip`, in the order it runs them.
    void pollMark(int id, MixerStrip& strip);
    void pollRows(int id, MixerStrip& strip, jorv::PlayerState& s);
    void pollSlots(int id, MixerStrip& strip, jorv::PlayerState& s);
    void pollPlayerPicture(int id, MixerStrip& strip, jorv::PlayerState& s, bool quiet);
    void pollLaunchPill(int id, MixerStrip& strip, int playState);
    void pollPlayhead(int id, MiniWave& wave, jorv::PlayerState& s, int playState);
    void pollExtraPicture(int id, MixerStrip& strip, jorv::PlayerState& s, bool quiet);
};

} // namespace jorv::ui
