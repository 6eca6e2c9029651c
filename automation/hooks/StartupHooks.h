// The scripted start-up hooks: "JORV_..." variables that the main window reads once while
// it is built and turns into actions on the interface (open a project, load samples, set up
// the strips, drive the scene grid, the CREATE flow, the settings window and the editors,
// record the master), so a script can start the program straight into a situation.
//
// One table, in the order the variables are read, holds every hook as {variable, when it
// applies, plan}: the plan parses the value into plain numbers and texts and asks for the
// actions, at once or later on the message thread. The actions call `Target`, the main
// window's side; what the window cannot do yet its Target leaves undone, silently. The
// parsing, the scheduling and the order are all here, free of any window, so tests drive
// them with a recording Target.
//
// Rules shared by every hook:
// - A variable that is not set, or set to the empty string, does nothing (three count as
//   soon as they are set: JORV_CHECK_UPDATES, read by the recovery step, JORV_ANALYZE_ALL
//   and JORV_BENCH_FOLDER). Some variables are read only inside another hook's plan.
// - Lists are cut at "," and items at ":", empty pieces kept; whole and decimal numbers are
//   read like atoi and atof (hooks::leadingInt, hooks::leadingDecimal); strips are 0-7,
//   clamped unless the hook says otherwise; players 0-23.
// - A hook that acts at once has finished before the next variable is read. Deferred actions
//   find their target when they run and do nothing once the window is gone (Later's job).
// - Hooks report nothing and log only where a hook says so.
//
// Message thread only.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "services/create/CreateSettings.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jorv {
struct SceneGrid;
}
namespace juce {
class KeyPress;
}

namespace jorv::ui::hooks {

struct MapBindingItem;
struct MapMidiItem;

inline constexpr int kStrips = 8;
inline constexpr int kPlayers = 24;
// JORV_GEAR looks this many times, 100 ms apart, for a menu that would stay open.
inline constexpr int kGearMenuLooks = 100;

// A strip number clamped to 0-7.
int clampStrip(int n);

// ---- Parsed values ----

// JORV_SLOT: a strip takes an instrument, its family and a name.
struct SlotItem {
    int strip = 0;
    int family = -1;
    int instrument = -1;
    std::string name;
    friend bool operator==(const SlotItem&, const SlotItem&) = default;
};
std::vector<SlotItem> parseSlots(std::string_view value);

// JORV_SLOT_MENU: -1 for the whole menu.
struct SlotMenu {
    int strip = 0;
    int family = -1;
    friend bool operator==(const SlotMenu&, const SlotMenu&) = default;
};
SlotMenu parseSlotMenu(std::string_view value);

// JORV_DROP: [strip:]path,path,...
struct DropFiles {
    int strip = 0;
    std::vector<std::string> files;
    friend bool operator==(const DropFiles&, const DropFiles&) = default;
};
DropFiles parseDrop(std::string_view value);

// JORV_LOAD: the non-empty items among the first 24, trimmed, with their player.
struct LoadItem {
    int player = 0;
    std::string path;
    friend bool operator==(const LoadItem&, const LoadItem&) = default;
};
std::vector<LoadItem> parseLoad(std::string_view value);

// Per-strip lists: item i for strip i, at most eight.
std::vector<int> parseModes(std::string_view value); // JORV_MODE: 0 loop, 1 one-shot, 2 slice
std::vector<float> parsePitches(std::string_view value); // JORV_PITCH
std::vector<bool> parseRepitch(std::string_view value); // JORV_TS: true where the number is 0
std::vector<int> parseBars(std::string_view value); // JORV_BARS: loop lengths in hundredths of a bar

// JORV_MODE's rule for the repitch mark after a mode change; nothing when the mark stays (a
// loop whose player has no instrument yet).
std::optional<bool> repitchForMode(int mode, int instrument);

// JORV_RAIL: the nine rail settings every player gets.
struct RailSettings {
    float highDb = 0.0f;
    float midDb = 0.0f;
    float lowDb = 0.0f;
    float hpHz = 20.0f;
    float lpHz = 20000.0f;
    float delay = 0.0f;
    float reverb = 0.0f;
    float drive = 0.0f;
    float sidechain = 0.0f;
};
RailSettings parseRail(std::string_view value);
float railGainDb(float v); // 0 -> -40 dB, 0.5 -> 0 dB, 1 -> +6 dB

// JORV_RAIL_TAP: rail control 0-7 (others do nothing) pressed at a fraction of its width.
struct RailTap {
    int control = 0;
    float x = 0.0f;
    friend bool operator==(const RailTap&, const RailTap&) = default;
};
std::vector<RailTap> parseRailTaps(std::string_view value);

// JORV_SONG_PLAY with JORV_SONG_HOLD.
struct SongPlay {
    int row = 0;
    int delayMs = 1000;
    bool hold = false;
    friend bool operator==(const SongPlay&, const SongPlay&) = default;
};
SongPlay parseSongPlay(std::string_view value, const std::optional<std::string>& hold);

int fillHoldDelayMs(std::string_view value); // JORV_FILL_HOLD
int fillPressDelayMs(std::string_view value); // JORV_FILL_PRESS

// A point in the scenes panel's own coordinates.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The centre of a cell's whole-moment part (whole) or of the part to its right.
Point sceneCellPoint(int row, int column, bool whole);

// JORV_SCENE_HOVER: row[:column[:part[:ms]]].
struct SceneHover {
    int row = 0;
    int column = 0;
    bool whole = true;
    int delayMs = 1500;
    friend bool operator==(const SceneHover&, const SceneHover&) = default;
};
SceneHover parseSceneHover(std::string_view value);

// JORV_BOUNCE: seconds:path. Recording starts after startMs and stops after stopMs, always
// later than the start.
struct Bounce {
    std::string path; // empty: no target, the take is offered as usual
    int startMs = 3000;
    int stopMs = 3000;
    friend bool operator==(const Bounce&, const Bounce&) = default;
};
Bounce parseBounce(std::string_view value);

// JORV_PRESS_MODE: the edit window's mode chip for a strip (0 loop ... 4 kit).
struct PressMode {
    int strip = 0;
    int mode = 0;
    friend bool operator==(const PressMode&, const PressMode&) = default;
};
std::vector<PressMode> parsePressModes(std::string_view value);

// Where a drag onto the scene grid lands (the scenes panel's DropOn values).
enum class DropOn { cell = 0, rowName = 1, columnName = 2, all = 3 };

// JORV_DRAG_PLAYER: a crate step ("next=strip") or a drag of a player or a tempo.
struct DragItem {
    bool step = false; // next=: strip steps its crate
    int strip = 0;
    bool tempo = false; // bpm=: a tempo drag (player 0)
    double bpm = 0.0; // not above 0: the transport's tempo
    int player = 0;
    DropOn on = DropOn::cell;
    int row = 0; // the cell's row, or the row of a row name
    int column = 0; // the cell's column, or the column of a column name
    bool whole = false; // a cell's whole-moment part
    bool drop = false; // the drag ends with a drop
    friend bool operator==(const DragItem&, const DragItem&) = default;
};
std::vector<DragItem> parseDrags(std::string_view value);
Point dropPoint(const DragItem& drag);
// Whether the drag's target exists on a grid of this size (ALL always does).
bool dragTargetExists(const DragItem& drag, int rows, int columns);
// The "drag: cell ..." lines after a drop: one per occupied cell, rows first.
std::vector<std::string> occupiedCellLines(const SceneGrid& grid, const DragItem& drag);

// JORV_SCENE_MENU: row[:column].
Point parseSceneMenu(std::string_view value); // x = column, y = row

// JORV_CREATE_SET items, JORV_KEEP and JORV_CREATE_SONG, applied to the CREATE settings.
void applyCreateSlots(CreateSettings& settings, std::string_view value);
void applyKeep(CreateSettings& settings, std::string_view value);
// The section type a word names (0 intro ... 5 bridge), or -1.
using SectionReader = std::function<int(std::string_view word)>;
void applyCreateSong(CreateSettings& settings, std::string_view value, const std::optional<std::string>& energies,
    const std::optional<std::string>& fills, const SectionReader& sectionOf);

// JORV_CREATE_RENDER: the render kind (0 render, 1 copy, 2 MIDI parts) and its delay;
// nothing for another first character.
struct CreateRender {
    int kind = 0;
    int delayMs = 1500;
    friend bool operator==(const CreateRender&, const CreateRender&) = default;
};
std::optional<CreateRender> parseCreateRender(std::string_view value);

// Settings pages: 0 I/O, 1 AUDIO, 2 MIDI, 3 MAPPING, 4 AI, 5 TIME-STRETCH, 6 GENERAL,
// 7 PROJECTS, 8 RENDER, 9 ABOUT, 10 SAMPLES.
inline constexpr int kAiPage = 4;
inline constexpr int kRenderPage = 8;
int parseSettingsPage(std::string_view value);
float parseFraction(std::string_view value); // clamped to 0-1
// The mapping page's scroll position for a fraction of the scrollable height.
int scrollTop(float fraction, int contentHeight, int viewHeight);

// The AI and library page's hooks.
struct BandWord {
    std::string band;
    std::string word;
    friend bool operator==(const BandWord&, const BandWord&) = default;
};
std::vector<BandWord> parseViewTags(std::string_view value); // JORV_VIEW_TAG
struct Sort {
    std::string column;
    bool ascending = true;
    friend bool operator==(const Sort&, const Sort&) = default;
};
Sort parseSort(std::string_view value);
struct CellEdit {
    int row = 0;
    std::string column;
    std::string value;
    friend bool operator==(const CellEdit&, const CellEdit&) = default;
};
std::optional<CellEdit> parseEditCell(std::string_view value);
struct RowEdit {
    int row = 0;
    std::string text;
    friend bool operator==(const RowEdit&, const RowEdit&) = default;
};
RowEdit parseEditRow(std::string_view value);
struct VocabItem {
    std::string band;
    std::string spec;
    friend bool operator==(const VocabItem&, const VocabItem&) = default;
};
VocabItem parseVocabItem(std::string_view item);
std::vector<VocabItem> parseVocabItems(std::string_view value); // items separated by "|"
// JORV_WORDS: root|sample, both trimmed; nothing without a "|" after the first character.
struct Words {
    std::string root;
    std::string sample;
    friend bool operator==(const Words&, const Words&) = default;
};
std::optional<Words> parseWords(std::string_view value);

// JORV_MIDI_GLUE: player 0-23 and channel 0 (any) or 1-16.
struct MidiGlue {
    int player = 0;
    int channel = 0;
    friend bool operator==(const MidiGlue&, const MidiGlue&) = default;
};
std::vector<MidiGlue> parseMidiGlue(std::string_view value);
// JORV_GLUE: routing row 0-55 to the device input `first` (0-based; -1 or past the device
// leaves the row unrouted), mono or a stereo pair.
struct InputGlue {
    int row = 0;
    int first = -1;
    bool stereo = false;
    friend bool operator==(const InputGlue&, const InputGlue&) = default;
};
std::vector<InputGlue> parseInputGlue(std::string_view value);

// JORV_SNAP: off, or on with a grid choice 0-5.
struct Snap {
    bool on = false;
    int choice = 0;
    friend bool operator==(const Snap&, const Snap&) = default;
};
Snap parseSnap(std::string_view value);

// JORV_SLICE: strip:method[:argument].
struct Slice {
    int strip = 0;
    int type = 2; // 0 user markers, 1 beats, 2 transients
    std::optional<std::vector<float>> markers; // replaces the user markers, sorted
    std::optional<int> gridDiv32;
    std::optional<float> transientAmount;
    friend bool operator==(const Slice&, const Slice&) = default;
};
std::optional<Slice> parseSlice(std::string_view value);

// JORV_SLICE_TAP: double clicks on a strip's waveform at fractions of its size.
struct WaveTaps {
    int strip = 0;
    std::vector<float> xs;
    float y = 0.05f;
    friend bool operator==(const WaveTaps&, const WaveTaps&) = default;
};
std::optional<WaveTaps> parseSliceTaps(std::string_view value);
// JORV_SLICE_DRAG items.
struct WaveDrag {
    int strip = 0;
    float from = 0.0f;
    float to = 0.0f;
    float y = 0.5f;
    friend bool operator==(const WaveDrag&, const WaveDrag&) = default;
};
std::vector<WaveDrag> parseSliceDrags(std::string_view value);

// JORV_EDITWIN: strip[:view]; mode 0 SAMPLE, 1 ROLL.
struct EditWin {
    int strip = 0;
    int mode = 0;
    friend bool operator==(const EditWin&, const EditWin&) = default;
};
EditWin parseEditWin(std::string_view value);

// JORV_WIN_REC words, in order.
enum class WinRec { countIn, overdub };
std::vector<WinRec> parseWinRec(std::string_view value);

// JORV_CARD_NOTES items: which notes a strip's player gets.
enum class CardNotes { line, wide, kit };
struct CardNotesItem {
    int strip = 0;
    CardNotes kind = CardNotes::line;
    friend bool operator==(const CardNotesItem&, const CardNotesItem&) = default;
};
std::vector<CardNotesItem> parseCardNotes(std::string_view value);
// JORV_CARD_VIEW items: roll (true) or waveform view.
struct CardView {
    int strip = 0;
    bool roll = true;
    friend bool operator==(const CardView&, const CardView&) = default;
};
std::vector<CardView> parseCardViews(std::string_view value);
// JORV_CARD_PITCH items: a drag of the pitch control by an amount (semitones).
struct CardPitch {
    int strip = 0;
    float amount = 0.0f;
    friend bool operator==(const CardPitch&, const CardPitch&) = default;
};
std::vector<CardPitch> parseCardPitches(std::string_view value);
// JORV_CARD_TAP: strip:x:y[:clicks].
struct CardTap {
    int strip = 0;
    float x = 0.0f;
    float y = 0.0f;
    int clicks = 1;
    friend bool operator==(const CardTap&, const CardTap&) = default;
};
std::optional<CardTap> parseCardTap(std::string_view value);
// JORV_CARD_DRAG: strip:x1:y1:x2:y2.
struct CardDrag {
    int strip = 0;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    friend bool operator==(const CardDrag&, const CardDrag&) = default;
};
std::optional<CardDrag> parseCardDrag(std::string_view value);
std::vector<int> parseStripList(std::string_view value); // JORV_DEMO_FILL

// JORV_ROLL_FILL: strip[:ms]; no delay below 1 ms, at most 60000.
struct RollFill {
    int strip = 0;
    std::optional<int> delayMs;
    friend bool operator==(const RollFill&, const RollFill&) = default;
};
RollFill parseRollFill(std::string_view value);
// JORV_ROLL_LOOP: start,length[,zoom[,factor]] in bars.
struct RollLoop {
    int startX100 = 0;
    int lengthX100 = 0;
    std::optional<float> zoom; // 0 the whole extent ... 1 the loop alone
    std::optional<double> factor;
    friend bool operator==(const RollLoop&, const RollLoop&) = default;
};
std::optional<RollLoop> parseRollLoop(std::string_view value);
// The edit window's zoom for a fader position z: loop length L and extent E in beats.
double loopZoom(double z, double loopBeats, double extentBeats);
// JORV_ROLL_LEN: hundredths of a bar; -1 for a negative value.
int parseRollLength(std::string_view value);

// Demonstration notes: the sixteen-note line (with its long low note at `lowSemi` when
// given), the two-bar kit pattern (34 notes) and the sixteen-note fill.
std::vector<Note> demoLine(std::optional<int> lowSemi);
std::vector<Note> kitPattern();
std::vector<Note> demoFill();

// ---- What the hooks act on ----

// The main window's side. Every operation does nothing, and every query answers "nothing
// there", until the window overrides it: a hook whose operation does not exist yet says
// nothing. Strips are 0-7; players 0-23.
class Target {
public:
    virtual ~Target() = default;

    virtual void log(const std::string& line) { (void)line; }

    // Players and the project.
    virtual int playerAt(int strip) const { return strip; } // the player a strip shows
    virtual bool isFile(const std::string& path) const { return (void)path, false; } // a regular file
    virtual void replaceWithFile(const std::string& path) { (void)path; }
    virtual void loadInto(int player, const std::string& path) { (void)player, (void)path; }
    virtual int instrumentOf(int player) const { return (void)player, -1; }
    virtual void setMode(int player, int mode) { (void)player, (void)mode; }
    virtual void setRepitch(int player, bool repitch) { (void)player, (void)repitch; }
    virtual void reconcileLoopKey(int player) { (void)player; }
    virtual void setSampleBpm(int player, float bpm) { (void)player, (void)bpm; }
    virtual void setPitch(int player, float semitones) { (void)player, (void)semitones; }
    virtual void setLoopLength(int player, int lengthX100) { (void)player, (void)lengthX100; }
    virtual void setRail(int player, const RailSettings& rail) { (void)player, (void)rail; }
    virtual void setSlice(int player, const Slice& slice) { (void)player, (void)slice; }
    virtual void refreshSlices(int player) { (void)player; }
    virtual void applyPattern(int player, std::vector<Note> notes) { (void)player, (void)notes; }
    virtual void applyFill(int player, std::vector<Note> notes) { (void)player, (void)notes; }
    virtual void startTransport() { }
    virtual bool hasSample(int player) const { return (void)player, false; }
    virtual int modeOf(int player) const { return (void)player, 0; }
    virtual bool kitLoaded(int player) const { return (void)player, false; }
    virtual void requestStart(int player) { (void)player; }
    virtual void startFreshProject() { }
    virtual void runMasterHooks() { }
    virtual void runSynthHooks() { }
    virtual void runKitHooks() { }

    // Master recording.
    virtual bool canRecordMaster() const { return false; }
    virtual void setBounceTarget(const std::string& path) { (void)path; }
    virtual void toggleMasterRecord() { }
    // Ends the take once it holds `seconds` of audio (a busy machine may have dropped blocks
    // on the way), or at once where the window cannot tell.
    virtual void stopMasterRecordOnceItHolds(double seconds)
    {
        (void)seconds;
        toggleMasterRecord();
    }

    // Strips.
    virtual void setSlot(const SlotItem& slot) { (void)slot; }
    virtual void openInstrumentMenu(int strip, int family) { (void)strip, (void)family; }
    virtual void dragFilesOver(int strip, const std::vector<std::string>& files) { (void)strip, (void)files; }
    virtual void dropFiles(int strip, const std::vector<std::string>& files) { (void)strip, (void)files; }
    virtual void showGearMenu(int strip) { (void)strip; }
    // A pop-up menu on the strip would stay open now: the strip shows and one of the
    // program's windows has the focus (the framework closes a menu at once otherwise). Where
    // the window cannot tell, at once.
    virtual bool menuWouldStay(int strip) const { return (void)strip, true; }
    virtual void saveSampleMeta(int strip) { (void)strip; }
    virtual void editSampleMeta(int strip, const std::string& genre) { (void)strip, (void)genre; }
    virtual void syncControls(int strip) { (void)strip; }
    virtual void tapRail(int strip, int control, float x) { (void)strip, (void)control, (void)x; }
    virtual void setParamsOpen(bool open) { (void)open; }
    virtual void setTopRowClosed(bool closed) { (void)closed; }
    virtual void setSnap(const Snap& snap) { (void)snap; }
    virtual void tapWaveform(int strip, float x, float y) { (void)strip, (void)x, (void)y; }
    virtual void dragWaveform(const WaveDrag& drag) { (void)drag; }
    virtual void setRollView(int strip, bool roll) { (void)strip, (void)roll; }
    virtual void dragPitch(int strip, float amount) { (void)strip, (void)amount; }
    virtual void tapRoll(const CardTap& tap) { (void)tap; }
    virtual void dragRoll(const CardDrag& drag) { (void)drag; }
    virtual void popName(int strip) { (void)strip; }
    virtual void cycleSample(int strip, int step) { (void)strip, (void)step; }

    // The scene grid.
    virtual const SceneGrid* sceneGrid() const { return nullptr; }
    virtual bool scenesVisible() const { return false; }
    virtual void toggleScenesPanel() { }
    virtual void openShare(int what, int index) { (void)what, (void)index; }
    // The visible share sheet's screen bounds as "X,Y WxH"; empty when it is not shown.
    virtual std::string shareSheetPlace() const { return {}; }
    virtual void captureSceneInto(int row, int column) { (void)row, (void)column; }
    virtual void nameSceneCell(int row, int column, const std::string& name) { (void)row, (void)column, (void)name; }
    virtual void setSongBars(int row, int step, int bars) { (void)row, (void)step, (void)bars; }
    virtual void startSong(int row) { (void)row; }
    virtual void holdSongSection() { }
    virtual void fireFillCell(int row, int column, int scope) { (void)row, (void)column, (void)scope; }
    virtual void armScene(int row, int column) { (void)row, (void)column; }
    virtual void holdFillKey() { }
    virtual Point fillCursor() const { return {-1, -1}; } // x column, y row
    virtual void hoverScenes(Point at) { (void)at; }
    virtual double transportBpm() const { return 0.0; }
    // Enters the drag at the drop point (and drops it there when the drag says so).
    virtual void dragOntoScenes(const DragItem& drag, double bpm, Point at) { (void)drag, (void)bpm, (void)at; }
    virtual void showCellMenu(int row, int column) { (void)row, (void)column; }

    // The CREATE flow.
    virtual CreateSettings* createSettings() { return nullptr; }
    virtual int sectionOf(std::string_view word) const { return (void)word, -1; }
    virtual void createSettingsChanged() { } // refreshes the CREATE button's mark
    virtual bool createVisible() const { return false; }
    virtual void toggleCreatePanel() { }
    virtual std::string describeCreateCells() const { return {}; }
    virtual void pressOutsideCreate() { } // the press-outside rule, as for a press on strip 0
    virtual void startCreateRender(int kind) { (void)kind; }
    virtual void buildTrack(const std::string& brief) { (void)brief; }

    // The settings window: made if needed, projects page refreshed, page selected, shown.
    virtual void openSettings(int page) { (void)page; }
    // Scrolls the current tab's page, when it scrolls, to a fraction of the way down.
    virtual void scrollSettingsPage(float fraction) { (void)fraction; }
    virtual void openRenderPage(int mode) { (void)mode; } // 1 RENDER, 2 COPY every loaded row
    // The AI and library page; each does nothing while the settings window is not made.
    virtual void forgetLibrary(const std::string& folder, bool all) { (void)folder, (void)all; }
    virtual void viewFolder(int n) { (void)n; }
    virtual void analyzeFolder(const std::string& folder, bool resendAll) { (void)folder, (void)resendAll; }
    virtual void toggleTag(const BandWord& tag) { (void)tag; }
    virtual void sortLibrary(const Sort& sort) { (void)sort; }
    virtual void setAiSetupShown(bool shown) { (void)shown; }
    virtual void setAvoidRepeats(bool on) { (void)on; }
    virtual void editLibraryCell(const CellEdit& edit) { (void)edit; }
    virtual void editLibraryRow(const RowEdit& edit) { (void)edit; }
    virtual void openVocabEditor(const VocabItem& item, bool commit) { (void)item, (void)commit; }
    virtual void removeVocab(const std::string& word) { (void)word; }
    virtual void startTagBench(const std::string& model, const std::string& folder) { (void)model, (void)folder; }
    virtual void writePromptDump(const std::string& path, const std::optional<Words>& words)
    {
        (void)path, (void)words;
    }

    // Routing.
    virtual void setMidiOpenDevices(const std::vector<std::string>& names) { (void)names; }
    virtual void glueMidi(const MidiGlue& glue) { (void)glue; }
    virtual void glueInput(const InputGlue& glue) { (void)glue; }
    virtual void refreshInputBadges() { }

    // The edit window; -1 while it is closed.
    virtual int editWindowStrip() const { return -1; }
    virtual void showEditWindow(int strip, int mode) { (void)strip, (void)mode; }
    virtual void clickModeChip(int mode) { (void)mode; }
    virtual void winRec(WinRec word) { (void)word; }
    virtual void setEditNotes(std::vector<Note> notes) { (void)notes; }
    virtual void setFillView(bool on) { (void)on; }
    virtual void rollLoop(const RollLoop& loop) { (void)loop; }
    virtual void rollLength(int lengthX100) { (void)lengthX100; }

    // The last hooks, read once the window is built (LastHooks: runLast).
    // A press on the strip's first part, as the window-wide press watcher hears it.
    virtual void pressStrip(int strip) { (void)strip; }
    virtual void toggleEditWindow() { }
    // A key script's keys: to the window's shortcuts, to the scenes panel's key handling, to
    // the computer keyboard (then, for a key the script lets go, its held mark cleared).
    virtual void shortcutKey(const juce::KeyPress& key) { (void)key; }
    virtual void scenesKey(const juce::KeyPress& key) { (void)key; }
    virtual void scenesKeysUp() { }
    virtual void keyboardKey(const juce::KeyPress& key) { (void)key; }
    virtual void clearRHeld() { }
    virtual void clearSpaceHeld() { }
    virtual void releasePlayerKeys() { }
    // MIDI mapping: a binding made, the pad window shown again after them, map mode, a press
    // on the map overlay at fractions of its size.
    virtual void bindMap(const MapBindingItem& item) { (void)item; }
    virtual void mapBindingsChanged() { }
    virtual void setMapMode(bool on) { (void)on; }
    virtual void pressMapOverlay(double x, double y) { (void)x, (void)y; }
    // JORV_MAP_MIDI's controller messages into the MIDI router's input as from its first
    // input, with their pauses; once the master take records when `afterTake`.
    virtual void playMapMidi(const std::vector<MapMidiItem>& items, bool afterTake) { (void)items, (void)afterTake; }
};

// ---- Running them ----

class Later;

using Action = std::function<void(Target&)>;
// A deferred action that defers more of its own (a wait, a retry): it is handed a Later to
// do that with when it runs.
using Chained = std::function<void(Target&, Later&)>;

// How deferred actions reach the message thread. The window's implementation holds a weak
// reference to itself in each and drops the action once the window is gone.
class Later {
public:
    virtual ~Later() = default;
    virtual void async(Action action) = 0; // on the first turn of the message loop
    virtual void secondTurn(Action action) = 0; // after everything posted on the first turn
    virtual void after(int ms, Action action) = 0; // once, ms after now
    virtual void asyncChained(Chained action) = 0; // as async
    virtual void afterChained(int ms, Chained action) = 0; // as after
};

// A variable's value, or nothing when it is not set.
using Env = std::function<std::optional<std::string>(const char* name)>;
Env processEnvironment();

// When a table row acts.
enum class Presence {
    nonEmpty, // set and not empty
    set, // set, even to the empty string
    always, // a step between hooks that runs whether any variable is set or not
};

struct Plan {
    const Env& env;
    Target& target;
    Later& later;
};

struct Hook {
    const char* variable; // for an `always` row: what the step is, in parentheses
    Presence presence;
    void (*plan)(std::string_view value, Plan& plan);
};

// Every hook and step in the order they are read.
std::span<const Hook> table();

// Reads the variables in table order and runs or schedules their actions.
void run(const Env& env, Target& target, Later& later);

} // namespace jorv::ui::hooks
