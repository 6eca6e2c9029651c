// The master bar across the top of the main window: one row of neon cells holding the play
// button, the metronome switch and level, the master tempo, the project key and mood with
// the AUTO key toggle, the computer keyboard's octave, the chord screen, the prompt line, the
// CREATE button, SNAPSHOT, the bank pills A, B and C, MIX, and either SAMPLES and TRACKS or,
// in the plug-in build, SETUP.
//
// The bar owns the project key and mood as the rest of the program reads them (`keyRoot`,
// `mood`). The main window builds it once, sets its callbacks and drives it: `poll` every
// 40 ms, the dropped-block count, the panels' open states, the bank, the click and the
// status line. Its tempo caption starts a "jorv.bpm" drag onto the open scene grid, and a
// player dragged onto SAMPLES for 500 ms springs the samples panel open. Message thread only.
#pragma once

#include "app/widgets/Icons.h"
#include "app/widgets/Knob.h"
#include "app/widgets/NeonRow.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "jorv/state/engine/Transport.h"
#include "ui/master/BarButtons.h"
#include "ui/master/ChordScreen.h"
#include "ui/master/PromptBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace jorv::ui {

class MapRegistry;

class MasterBar : public juce::Component, public juce::DragAndDropTarget {
public:
    // A pill with a tooltip of its own.
    class TipPill : public Pill, public juce::SettableTooltipClient {
    public:
        TipPill(const juce::String& word, const juce::String& tip);
    };

    // The transparent cover over the tempo caption: hands its mouse to the bar.
    class GripCover : public juce::Component {
    public:
        explicit GripCover(MasterBar& owner);
        void mouseMove(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        MasterBar* bar;
    };

    explicit MasterBar(jorv::Transport& transport);
    ~MasterBar() override;

    // ---- juce::Component ----
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // ---- juce::DragAndDropTarget ----
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    // ---- Driven by the main window ----
    void setBank(int bank);
    void setMixerOpen(bool open);
    void setScenesOpen(bool open);
    void setHostControlled(bool controlled);
    // The key root (wrapped into 0-11) and a mood word; an unknown word keeps the mood.
    void setKeyAndMood(int key, const juce::String& mood);
    void setClick(bool on);
    void showStatus(const juce::String& text, juce::Colour colour);
    void setDroppedBlocks(std::int64_t count);
    void setOctave(int shift);
    // The status (or "DROPPED " and the count) into the prompt line.
    void sayInPrompt();
    void poll();
    // The key field's names spelled for the key, its selection, and the scale word.
    void respell();
    void showScale();
    // A cell's rectangle by key, ignoring case ("level": the knob's bounds); empty when none.
    juce::Rectangle<int> cellBounds(const juce::String& name) const;
    // The prompt line's text submitted as a brief: nothing while a build runs. The CREATE
    // button, Return in the prompt line and the "t.create" map target all come here.
    void submitBrief(const juce::String& brief);
    // Lays the row out; the prompt cell's length (0 when it has none).
    int layoutRow();
    // A SAMPLES hover starts or ends.
    void setSamplesHover(bool hover);
    // The 500 ms spring of hover `generation`: acts only while that hover still runs.
    void springSamples(int generation);
    // The tempo caption's hot zone is live: the scene grid is open and the tempo is ours.
    bool gripLive() const { return scenesOpen && !hostControlled; }
    // The tempo caption as painted.
    juce::String bpmCaptionText() const { return hostControlled ? "SYNC" : "MASTER BPM"; }
    // The master bar's MIDI-map targets, group "TRANSPORT".
    void registerMapTargets(MapRegistry& registry);

    std::function<void(int)> onBank;
    std::function<void(bool)> onMetronome;
    std::function<void(float)> onClickLevel;
    std::function<void()> onSettings;
    std::function<void()> onScenes;
    std::function<void()> onMixer;
    std::function<void(int)> onBankPressed;
    std::function<void()> onSamples;
    std::function<void()> onSamplesSpring;
    std::function<void()> onTracks;
    std::function<void()> onCreateSettings;
    std::function<void(const juce::String&)> onPrompt;
    std::function<void(int, int)> onKey;
    std::function<void(bool)> onKeyAuto;

    GripCover gripCover {*this};
    NeonRow row;
    juce::StringArray cellKeys;
    bool gripHover = false, dragArmed = false, dragStarted = false;
    jorv::Transport& transport;
    std::unique_ptr<TransportButton> playButton;
    std::unique_ptr<Pill> bankA, bankB, bankC;
    std::unique_ptr<TipPill> mixToggle, samplesToggle, tracksToggle;
    std::unique_ptr<Pill> clickPill;
    std::unique_ptr<IconButton> snapshotButton;
    std::unique_ptr<IconButton> settingsButton;
    std::unique_ptr<NumField> bpmField;
    std::unique_ptr<SelectField> keyField;
    std::unique_ptr<SelectField> scaleField;
    std::unique_ptr<KeyAuto> keyAuto;
    std::unique_ptr<Knob> clickLevel;
    std::unique_ptr<PromptBar> promptBar;
    std::unique_ptr<BuildButton> buildButton;
    std::unique_ptr<ChordScreen> chordScreen;
    juce::Rectangle<int> bpmCaption, octaveArea;
    juce::uint32 samplesHoverSince = 0; // 0: no hover
    int samplesHoverGeneration = 0;
    bool hostControlled = false;
    bool scenesOpen = false;
    bool mixerOpen = false;
    // The CREATE settings panel is open (the main window keeps it).
    bool createSettingsOpen = false;
    int bank = 0;
    int keyRoot = 0; // the key, 0 (C) to 11
    int mood = 0; // 0 minor, 1 major, 2 dorian, 3 phrygian, 4 mixolydian
    int octave = 0;
    std::int64_t droppedBlocks = 0;
    juce::String statusText;
    juce::Colour statusColour;

private:
    // The construction, one group of widgets at a time, in the order they are stacked.
    // The bank pills A, B and C; A is on.
    void makeBankPills();
    // SAMPLES, TRACKS and MIX.
    void makePanelToggles();
    // The play button with its beat lights.
    void makePlayButton();
    // The master tempo, starting at the transport's.
    void makeTempoField();
    // The key, the mood and AUTO (the key follows the master), spelled for the key.
    void makeKeyFields();
    // The metronome's switch and level.
    void makeMetronome();
    // The prompt line, the chord screen and CREATE.
    void makePromptAndCreate();
    void makeSnapshotAndSetup();

    void pickKey(int k);
    void pickMood(int m);
    void keyAutoOff();
    void pressPlay();
    void setGripHover(bool hover);
    void startTempoDrag(const juce::MouseEvent& e);
    Pill* bankPill(int i) const;
    int cellIndex(const juce::String& name, bool ignoreCase) const;
};

} // namespace jorv::ui
