// One on-screen player column: header (badge, name box, the control row's header cells, view
// switch, EDIT, gear), a rail of mix faders with the play pill and the volume fader, a body
// with the waveform, the note roll and the player's face, the roll row and the control row.
// The main window builds eight, one per screen position, and binds each to the player of the
// bank shown. The strip lays its widgets out, paints its frame and badge, takes drops, lets
// its badge be dragged, polls its player and relays everything the user does to the main
// window through its callbacks; it writes only its rail's targets and the two loop markers a
// waveform edge drag moves.
//
// Message thread only.
#pragma once

#include "app/FileChoosers.h"
#include "app/widgets/Faders.h"
#include "app/widgets/Icons.h"
#include "app/widgets/InstrumentButton.h"
#include "app/widgets/InstrumentButton.h"
#include "app/widgets/NeonRow.h"
#include "app/widgets/NeonRow.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "app/widgets/SmallButtons.h"
#include "app/widgets/StemPicker.h"
#include "app/widgets/StemPicker.h"
#include "app/widgets/WaveformView.h"
#include "app/widgets/WaveformView.h"
#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/PlayerState.h"
#include "ui/strips/KitFace.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/StripCells.h"
#include "ui/strips/StripMenus.h"
#include "ui/strips/StripRoll.h"
#include "ui/strips/SynthFace.h"
#include "ui/strips/TrackFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::library {
struct UserVocab;
}
namespace jorv::synth {
struct SynthPatch;
}

namespace jorv::ui {

class MapRegistry;
class SynthPresetStore;
class KitStore;

class StripComponent : public juce::Component,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropTarget,
                       public juce::TooltipClient {
public:
    // A mouse listener that runs one function on every press it hears.
    class HalfPress : public juce::MouseListener {
    public:
        void mouseDown(const juce::MouseEvent&) override
        {
            if (action)
                action();
        }
        std::function<void()> action;
    };

    // One item of the gear menu: its id, label, and whether it is enabled and ticked; the
    // separators and the section header have id 0.
    struct GearItem {
        int id = 0;
        juce::String label;
        bool enabled = true;
        bool ticked = false;
        bool separator = false;
        bool header = false;
    };

    explicit StripComponent(int index);
    ~StripComponent() override;

    // ---- juce::Component ----
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // ---- File and item drags ----
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    juce::String getTooltip() override { return {}; }

    // ---- Binding and polling ----
    void bind(PlayerState* state);
    void poll();
    void syncControls();
    void setSlot(int family, int instrument, const std::string& name);
    // The sample shown and its name; with `loading` (a decode under way or failed) the name
    // shows whole, in red.
    void setSample(std::shared_ptr<const SampleData> s, const juce::String& name, bool loading);
    void setSlices(const std::vector<float>& slices, bool sliceMode);
    void setMasterBpm(double bpm);
    void setTrack(bool on, double bpm);
    void setSongTitle(const juce::String& title, const juce::String& shortTitle);
    void setKitView(const SessionData::Player::Kit& kit, const std::array<KitFace::PadView, 8>& pads);
    void setDropTarget(bool on, const juce::String& line1, const juce::String& line2);
    void setParamsOpen(bool open);
    void setViewCode(int code);
    void setStemPeaks(WaveformView::StemReader reader, std::uint64_t generation, const void* owner,
        WaveformView::StemReader reader2);
    void pushStemPeaks();
    void setStemStatus(const StemStatus& status);
    // The audio-input and MIDI tags; false when neither changed.
    bool setBadges(const juce::String& audio, const juce::String& midi);
    void setFocused(bool on);
    void setMirrored(bool left);
    // The roll's notes without publishing them (the caller hands them to the engine).
    void setNotes(const std::vector<Note>& notes);
    void setLiveNotes(const std::vector<Note>& notes);

    // ---- Rail, roll row and view chips ----
    void setRollView(bool roll);
    void pushSnap();
    // The grid chip on or off and the snap choice (0-5) set as a click and a pick would set
    // them (each repainted only when it changes), then pushed to the views.
    void setSnap(bool on, int choice);
    void syncRollFaders();

    // ---- Header and badge ----
    void paintBadge(juce::Graphics& g);
    juce::String tagText() const;
    int tagWidth() const;
    void fitFileName();
    // The header's name for a cell, or an empty rectangle.
    juce::Rectangle<int> cellBounds(const juce::String& name) const;

    // ---- Name box and pick lists ----
    juce::String slotName() const;
    juce::String slotNameShort() const;
    void syncNameBox();
    void pressName(bool inWindow);
    void openStripList(StripList list, bool inWindow);
    void openInstrumentMenu(int passThrough);
    // What a pick from a list does (the list's handler, after its bookkeeping).
    void applyPick(const StripPick& pick);

    // ---- Gear menu and sample metadata ----
    std::vector<GearItem> gearItems() const;
    void showGearMenu();
    void gearChosen(int id);
    int savableBpm() const;
    void saveSampleMeta();

    // ---- EQ and filter ----
    void showEqDetail();
    void syncEq();
    void syncFilter();

    // ---- Map targets and scripted gestures ----
    void registerMapTargets(MapRegistry& registry, const std::string& prefix, const std::string& group);
    void tapWaveform(float x, float y, int clickCount);
    void dragWaveform(float x0, float x1, float y);

    // ---- Drops ----
    static juce::StringArray audioFilesIn(const juce::StringArray& paths);
    juce::String wholePlayerDetail() const;

    // ---- Callbacks (the first argument is the strip index; each skipped when empty) ----
    std::function<void(int, const juce::File&)> onLoadFile;
    std::function<void(int, const juce::StringArray&)> onLoadFiles;
    std::function<void(int, const juce::StringArray&)> onDropHover;
    std::function<void(int, int, const juce::File&)> onDropOnPad;
    std::function<void(int, int)> onCopyPlayer; // strip, source player
    std::function<void(int, const juce::String&)> onApplyFavorite;
    std::function<void(int)> onAddFavorite;
    std::function<void(int)> onToggleRecord;
    std::function<void(int, bool, bool, bool)> onRecordPills;
    std::function<void(int)> onControlsChanged;
    std::function<void(int)> onSlicesChanged;
    std::function<void(int, int, int)> onModeChanged; // strip, from, to
    std::function<void(int)> onLoopKeyChanged;
    std::function<void(juce::Component&, const juce::String&)> onShowTip;
    std::function<void(int)> onEnterSynth;
    std::function<void(int)> onEnterKit;
    std::function<void(int, int)> onCycleSample;
    std::function<void(int)> onLeaveTrack;
    std::function<void(int)> onLoopLengthChanged; // the roll changed its length
    std::function<void(int)> onLoopEdited; // the waveform moved the loop
    std::function<void(int)> onSynthChanged;
    std::function<void(int, int)> onPadHit;
    std::function<void(int, int, int)> onPadStep;
    std::function<void(int)> onKitChanged;
    std::function<void(int, int)> onPickStem;
    std::function<void(int)> onOpenEdit;
    std::function<void(int)> onViewChanged;
    std::function<void(int, const juce::String&)> onApplySynthPreset;
    std::function<void(int, bool)> onSaveSynthPreset;
    std::function<void(int, const juce::String&)> onApplyKit;
    std::function<void(int, bool)> onSaveKit;
    std::function<void(int, int, int, const std::string&)> onPickInstrument;
    std::function<void(int, int, float)> onAudition; // strip, row, velocity
    std::function<void(int)> onAuditionEnd;
    std::function<void(int, float, int)> onSliceTap; // strip, place, cut or -1
    std::function<void(int, int, float)> onSliceDrag; // strip, cut, place
    std::function<void(int, const std::vector<Note>&)> onNotesEdited;
    std::function<void(int)> onSyncRequest;
    std::function<bool(int)> isInLibrary;
    std::function<bool(int, double)> onSaveSampleBpm;
    std::function<void(int)> onEditSampleMeta;
    std::function<int(int)> trackStateOf;
    std::function<void(int, bool)> onPlayAsTrack;
    std::function<void(int)> onSidechainToggled;

    // ---- Identity and binding ----
    const int index;
    int roleFamily = 0;
    int roleInstrument = 0;
    std::string roleName;
    juce::Colour colour;
    int defaultInstrument = 0;
    PlayerState* player = nullptr;
    bool railLeft = false;
    bool focused = false;
    bool master = false; // the player leads the band as the MASTER (the main window sets it)
    juce::String inputTag, midiTag;
    double masterBpm = 124.0;
    bool isTrack = false;
    double trackBpm = 0.0;
    std::shared_ptr<const SampleData> sample;
    bool sampleLoading = false;
    juce::String loadingName;
    juce::String displayName;
    bool stemsAvailable = false;
    SessionData::Player::Kit kit;
    // ---- View state ----
    bool editRowOpen = false;
    bool topRowClosed = false;
    bool rollBeside = false;
    bool rollView = false;
    bool besideShown = false;
    int besideReason = 1;
    double splitRatio = -1.0;
    int engineKind = 0;
    bool rollZoomTarget = false;
    bool editClosed = true; // no edit window is open (the main window's layout sets it)
    bool macroOpen = true; // the synth face may use its full layout
    bool dropCueShown = false;
    juce::String dropLine1, dropLine2;
    bool dragArmed = false, dragStarted = false;
    juce::Point<int> dragFrom;
    bool syncing = false;
    juce::StringArray headerCellNames;
    std::vector<juce::Rectangle<int>> headerCellRects;
    int foldLevel = 0;
    int fileNameWidest = 0;
    // ---- Name box and lists ----
    juce::String songTitle, songShortTitle;
    const jorv::library::UserVocab* userVocab = nullptr;
    SynthPresetStore* synthPresetStore = nullptr;
    KitStore* kitStore = nullptr;
    bool listOpen = false;
    juce::Component::SafePointer<juce::Component> listAnchor;
    int listGeneration = 0;
    StripList lastList = StripList::instruments;
    std::int64_t listOpenedAt = 0, listClosedAt = 0;
    juce::String nameKey;
    bool nameWasSynth = false, nameWasKit = false;
    juce::String presetRefName;
    int presetRefCount = -1;
    const synth::SynthPatch* presetRef = nullptr;
    juce::String kitRefName;
    int kitRefCount = -1;
    const SessionData::Player::Kit* kitRef = nullptr;
    // ---- Polling ----
    int captionWidth = 0;
    int captionGeneration = 0;
    int nameSyncCount = 0;
    int shownLoopLength = -1000;
    int shownPlayState = 0;
    int blinkCount = 0;
    WaveformView::StemReader stemReader, stemReader2;
    std::uint64_t stemGeneration = 0;
    const void* stemOwner = nullptr;
    bool stemsForcePush = true;
    StemStatus stemStatus;
    bool cachedSynthFilter = false;

    // ---- Children, in creation order ----
    IconButton gear;
    Pill editPill;
    HeaderShade headerShade;
    BadgeCell badgeCell;
    HeaderTab headerTab;
    ViewSwitch viewSwitch;
    CopyableName fileName;
    StemPicker bodyStems;
    StemPicker headerStems;
    ViewChip zoomInChip, zoomOutChip, gridChip;
    InstrumentButton nameBox;
    SelectField snapField;
    HFader quantFader;
    Pill times2Pill, halfPill;
    HFader viewFader, rowsFader;
    HFader dlyFader, revFader, drvFader, scFader, highFader, midFader, lowFader, filterFader;
    Pill playPill;
    Fader volumeFader;
    SynthMacroFace synthFace;
    KitFace kitFace;
    TrackFace trackFace;
    CutGrip splitGrip;
    std::unique_ptr<PlayerControls> controls;
    std::unique_ptr<WaveformView> waveform;
    std::unique_ptr<StripRoll> roll;
    HalfPress engineHalf, rollHalf;
    NeonRow headerRow, railRow;
    std::unique_ptr<FileChooserBox> fileChooser;

private:
    void buildHeader();
    void buildViewChips();
    void buildRollRow();
    void buildRail();
    void layoutHeader(juce::Rectangle<int> area);
    void layoutRail(juce::Rectangle<int> area);
    void layoutRollRow(juce::Rectangle<int> area, bool visible);
    void styleEditPill();
    // Roll beside the engine on or off: the main window hears of it, the strip lays out
    // again. False when it was so already.
    bool setRollBeside(bool beside);
    bool onPad(juce::Point<int> p, int& pad) const;
    int modeOrUnbound() const;
    void setFaderValue(HFader& f, float v);
    void zoomRoll(bool in);
    void zoomWaveform(bool in);
    void startBadgeDrag();
    int namePreferredWidth(const juce::String& text) const;
};

} // namespace jorv::ui
