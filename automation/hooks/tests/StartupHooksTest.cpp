// The start-up hooks without a window: values are cut, read and clamped as each hook says
// (the edge cases the hooks are known by), the table reads its variables in their fixed order
// with the steps between them, empty and unset variables do nothing, each hook acts at once
// or is scheduled with its own delay, later hooks see what earlier ones did, and a deferred
// action looks its targets up when it runs (the scene grid, the edit window, JORV_WORDS).
#include "automation/hooks/StartupHooks.h"

#include "automation/hooks/HookValues.h"
#include "automation/hooks/tests/FakeLater.h"
#include "jorv/engine/SceneGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace jorv::ui::hooks {
namespace {

// ---- Helpers ----

std::string text(float v)
{
    std::ostringstream s;
    // A stream starts with the global locale, which may write a decimal comma. The classic one
    // keeps the expected lines the same on every machine: 98.5 is "98.5" and a whole 2.0 is just
    // "2".
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

// Ends each line with a line break, the last one included, so a list of logs can be compared with
// one multi-line literal. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    return all;
}

// Records every operation as one line; answers queries from its fields.
struct RecordingTarget : Target {
    // Operations in the order they arrive. Log lines are kept apart in `logs`, so an expected call
    // list need not mention them and a test can check that nothing was logged.
    std::vector<std::string> calls;
    std::vector<std::string> logs;
    // A path counts as a file only when a test lists it here; nothing is looked up on disk.
    std::set<std::string> files;
    std::map<int, int> instruments;
    std::map<int, int> modes;
    std::set<int> samples, kits;
    // Left empty, `sceneGrid()` returns null, which stands for a program without a grid. Tests
    // that need cells call `emplace` first.
    std::optional<SceneGrid> grid;
    bool scenesShown = false;
    bool createShown = false;
    bool recordable = true;
    // -1 means that no edit window is open. `showEditWindow` stores the strip here, so a hook that
    // runs later in the same start finds the window open.
    int editStrip = -1;
    // Holds the column in x and the row in y. With the -1 pair there is no cell under the cursor,
    // and a fill press then fires nothing.
    Point cursor {-1, -1};
    double bpm = 124.0;
    std::optional<CreateSettings> create;
    std::string createCells;
    int bank = 0;

    void add(std::string line) { calls.push_back(std::move(line)); }
    static std::string n(int v) { return std::to_string(v); }

    void log(const std::string& line) override { logs.push_back(line); }
    // Turns a shown strip into a player number, eight strips to a bank: with bank 1, strip 0 is
    // player 8.
    int playerAt(int strip) const override { return bank * 8 + strip; }
    bool isFile(const std::string& path) const override { return files.count(path) > 0; }
    void replaceWithFile(const std::string& path) override { add("replaceWithFile " + path); }
    void loadInto(int player, const std::string& path) override { add("loadInto " + n(player) + " " + path); }
    int instrumentOf(int player) const override
    {
        // -1 stands for a player without an instrument, a case the mode hook treats differently
        // from any real instrument number.
        const auto it = instruments.find(player);
        return it == instruments.end() ? -1 : it->second;
    }
    void setMode(int player, int mode) override { add("setMode " + n(player) + " " + n(mode)); }
    // The bool goes through `n` as an int, so the recorded line ends in 1 or 0. The other on/off
    // operations are written the same way.
    void setRepitch(int player, bool r) override { add("setRepitch " + n(player) + " " + n(r)); }
    void reconcileLoopKey(int player) override { add("reconcileLoopKey " + n(player)); }
    void setSampleBpm(int player, float v) override { add("setSampleBpm " + n(player) + " " + text(v)); }
    void setPitch(int player, float v) override { add("setPitch " + n(player) + " " + text(v)); }
    void setLoopLength(int player, int v) override { add("setLoopLength " + n(player) + " " + n(v)); }
    void setRail(int player, const RailSettings& r) override
    {
        // Writes just two of the rail's fields, which is enough to tell which player got the
        // settings. The full mapping is checked on `parseRail` itself.
        add("setRail " + n(player) + " " + text(r.highDb) + " " + text(r.hpHz));
    }
    void setSlice(int player, const Slice& s) override { add("setSlice " + n(player) + " " + n(s.type)); }
    void refreshSlices(int player) override { add("refreshSlices " + n(player)); }
    void applyPattern(int player, std::vector<Note> notes) override
    {
        // Records the number of notes, not their content. The counts identify the demonstration
        // patterns (34 for the kit, 17 with the long note, 16 without), whose notes have a test of
        // their own.
        add("applyPattern " + n(player) + " " + n(static_cast<int>(notes.size())));
    }
    void applyFill(int player, std::vector<Note> notes) override
    {
        add("applyFill " + n(player) + " " + n(static_cast<int>(notes.size())));
    }
    void startTransport() override { add("startTransport"); }
    bool hasSample(int player) const override { return samples.count(player) > 0; }
    int modeOf(int player) const override
    {
        // A player without an entry is in mode 0, the loop mode.
        const auto it = modes.find(player);
        return it == modes.end() ? 0 : it->second;
    }
    bool kitLoaded(int player) const override { return kits.count(player) > 0; }
    void requestStart(int player) override { add("requestStart " + n(player)); }
    void startFreshProject() override { add("startFreshProject"); }
    void runMasterHooks() override { add("runMasterHooks"); }
    void runSynthHooks() override { add("runSynthHooks"); }
    void runKitHooks() override { add("runKitHooks"); }
    bool canRecordMaster() const override { return recordable; }
    void setBounceTarget(const std::string& path) override { add("setBounceTarget " + path); }
    void toggleMasterRecord() override { add("toggleMasterRecord"); }
    // Written in whole milliseconds to keep fractions out of the line: 2.5 seconds becomes 2500.
    void stopMasterRecordOnceItHolds(double s) override { add("stopMasterRecordOnceItHolds " + n(int(s * 1000))); }
    void setSlot(const SlotItem& s) override
    {
        add("setSlot " + n(s.strip) + " " + n(s.family) + " " + n(s.instrument) + " " + s.name);
    }
    void openInstrumentMenu(int strip, int family) override { add("openInstrumentMenu " + n(strip) + " " + n(family)); }
    void dragFilesOver(int strip, const std::vector<std::string>& f) override
    {
        add("dragFilesOver " + n(strip) + " " + n(static_cast<int>(f.size())));
    }
    void dropFiles(int strip, const std::vector<std::string>& f) override
    {
        add("dropFiles " + n(strip) + " " + n(static_cast<int>(f.size())));
    }
    void showGearMenu(int strip) override { add("showGearMenu " + n(strip)); }
    void saveSampleMeta(int strip) override { add("saveSampleMeta " + n(strip)); }
    void editSampleMeta(int strip, const std::string& genre) override
    {
        add("editSampleMeta " + n(strip) + " [" + genre + "]");
    }
    void syncControls(int strip) override { add("syncControls " + n(strip)); }
    void tapRail(int strip, int control, float x) override
    {
        add("tapRail " + n(strip) + " " + n(control) + " " + text(x));
    }
    void setParamsOpen(bool open) override { add("setParamsOpen " + n(open)); }
    void setTopRowClosed(bool closed) override { add("setTopRowClosed " + n(closed)); }
    void setSnap(const Snap& s) override { add("setSnap " + n(s.on) + " " + n(s.choice)); }
    void tapWaveform(int strip, float x, float y) override
    {
        add("tapWaveform " + n(strip) + " " + text(x) + " " + text(y));
    }
    void dragWaveform(const WaveDrag& d) override { add("dragWaveform " + n(d.strip) + " " + text(d.y)); }
    void setRollView(int strip, bool roll) override { add("setRollView " + n(strip) + " " + n(roll)); }
    void dragPitch(int strip, float amount) override { add("dragPitch " + n(strip) + " " + text(amount)); }
    void tapRoll(const CardTap& t) override { add("tapRoll " + n(t.strip) + " " + n(t.clicks)); }
    void dragRoll(const CardDrag& d) override { add("dragRoll " + n(d.strip)); }
    void popName(int strip) override { add("popName " + n(strip)); }
    void cycleSample(int strip, int step) override { add("cycleSample " + n(strip) + " " + n(step)); }
    // Points into this target's own optional, so the pointer holds until a test replaces `grid`.
    const SceneGrid* sceneGrid() const override { return grid ? &*grid : nullptr; }
    bool scenesVisible() const override { return scenesShown; }
    void toggleScenesPanel() override
    {
        // Flipping the flag matters as much as recording the call: a hook that asks
        // `scenesVisible` afterwards sees the panel open and does not toggle it shut again.
        scenesShown = !scenesShown;
        add("toggleScenesPanel");
    }
    void captureSceneInto(int row, int column) override
    {
        // Marks the cell as occupied so that an action looking at the grid after the capture finds
        // it filled. `cellAt` gives null outside the grid; the call is recorded in either case.
        if (grid)
            if (SceneCell* c = grid->cellAt(row, column))
                c->occupied = true;
        add("captureSceneInto " + n(row) + " " + n(column));
    }
    void nameSceneCell(int row, int column, const std::string& name) override
    {
        add("nameSceneCell " + n(row) + " " + n(column) + " " + name);
    }
    void setSongBars(int row, int step, int bars) override
    {
        add("setSongBars " + n(row) + " " + n(step) + " " + n(bars));
    }
    void startSong(int row) override { add("startSong " + n(row)); }
    void holdSongSection() override { add("holdSongSection"); }
    void fireFillCell(int row, int column, int scope) override
    {
        add("fireFillCell " + n(row) + " " + n(column) + " " + n(scope));
    }
    void armScene(int row, int column) override { add("armScene " + n(row) + " " + n(column)); }
    void holdFillKey() override { add("holdFillKey"); }
    Point fillCursor() const override { return cursor; }
    void hoverScenes(Point at) override { add("hoverScenes " + n(at.x) + " " + n(at.y)); }
    double transportBpm() const override { return bpm; }
    void dragOntoScenes(const DragItem& d, double b, Point at) override
    {
        // The tempo passes through float to be formatted by `text`, and " drop" is added only when
        // the drag ends in one, which tells a hover from a drop in the expected lines.
        add("dragOntoScenes p" + n(d.player) + " " + text(static_cast<float>(b)) + " " + n(at.x) + "," + n(at.y)
            + (d.drop ? " drop" : ""));
    }
    void showCellMenu(int row, int column) override { add("showCellMenu " + n(row) + " " + n(column)); }
    void openShare(int what, int index) override { add("openShare " + n(what) + " " + n(index)); }
    std::string shareSheetPlace() const override { return sharePlace; }
    std::string sharePlace;
    // A menu would stay open from this look on (0: at once; -1: never).
    bool menuWouldStay(int strip) const override
    {
        // Counts this look before answering, so the comparison says how many looks fail first.
        // With `menuStaysAtLook` 3, looks 1 to 3 answer false and look 4 answers true; with 0 the
        // first look already succeeds.
        ++menuLooks;
        return menuStaysAtLook >= 0 && menuLooks > menuStaysAtLook;
    }
    int menuStaysAtLook = 0;
    mutable int menuLooks = 0;
    CreateSettings* createSettings() override { return create ? &*create : nullptr; }
    int sectionOf(std::string_view word) const override
    {
        // The transparent comparison allows lookups by other string types than the key. Words are
        // lowered first, so their case does not matter; an unknown word gives -1 and not a
        // section.
        static const std::map<std::string, int, std::less<>> kWords {
            {"intro", 0}, {"verse", 1}, {"build", 2}, {"chorus", 3}, {"post", 4}, {"bridge", 5}};
        const auto it = kWords.find(lower(word));
        return it == kWords.end() ? -1 : it->second;
    }
    void createSettingsChanged() override { add("createSettingsChanged"); }
    bool createVisible() const override { return createShown; }
    void toggleCreatePanel() override
    {
        createShown = !createShown;
        add("toggleCreatePanel");
    }
    std::string describeCreateCells() const override { return createCells; }
    void pressOutsideCreate() override { add("pressOutsideCreate"); }
    void startCreateRender(int kind) override { add("startCreateRender " + n(kind)); }
    void buildTrack(const std::string& brief) override { add("buildTrack " + brief); }
    void openSettings(int page) override { add("openSettings " + n(page)); }
    void scrollSettingsPage(float f) override { add("scrollSettingsPage " + text(f)); }
    void openRenderPage(int mode) override { add("openRenderPage " + n(mode)); }
    void forgetLibrary(const std::string& folder, bool all) override { add("forgetLibrary " + folder + " " + n(all)); }
    void viewFolder(int v) override { add("viewFolder " + n(v)); }
    void analyzeFolder(const std::string& folder, bool all) override { add("analyzeFolder " + folder + " " + n(all)); }
    void toggleTag(const BandWord& t) override { add("toggleTag " + t.band + "/" + t.word); }
    void sortLibrary(const Sort& s) override { add("sortLibrary " + s.column + " " + n(s.ascending)); }
    void setAiSetupShown(bool shown) override { add("setAiSetupShown " + n(shown)); }
    void setAvoidRepeats(bool on) override { add("setAvoidRepeats " + n(on)); }
    void editLibraryCell(const CellEdit& e) override
    {
        add("editLibraryCell " + n(e.row) + " " + e.column + "=" + e.value);
    }
    // The brackets make an empty text visible: an edit without a value ends in "[]".
    void editLibraryRow(const RowEdit& e) override { add("editLibraryRow " + n(e.row) + " [" + e.text + "]"); }
    void openVocabEditor(const VocabItem& item, bool commit) override
    {
        add("openVocabEditor " + item.band + " " + item.spec + " " + n(commit));
    }
    void removeVocab(const std::string& word) override { add("removeVocab " + word); }
    void startTagBench(const std::string& model, const std::string& folder) override
    {
        add("startTagBench [" + model + "] [" + folder + "]");
    }
    void writePromptDump(const std::string& path, const std::optional<Words>& words) override
    {
        // The words are added only when present, so a dump without them leaves the path alone at
        // the end of the line.
        add("writePromptDump " + path + (words ? " " + words->root + "|" + words->sample : std::string()));
    }
    void setMidiOpenDevices(const std::vector<std::string>& names) override
    {
        std::string all;
        for (const auto& s : names)
            all += "[" + s + "]";
        // Each name stands in its own brackets, so an empty name shows as "[]" and the number of
        // names can be read from the line.
        add("setMidiOpenDevices " + all);
    }
    void glueMidi(const MidiGlue& g) override { add("glueMidi " + n(g.player) + " " + n(g.channel)); }
    void glueInput(const InputGlue& g) override { add("glueInput " + n(g.row) + " " + n(g.first) + " " + n(g.stereo)); }
    void refreshInputBadges() override { add("refreshInputBadges"); }
    int editWindowStrip() const override { return editStrip; }
    void showEditWindow(int strip, int mode) override
    {
        // Stores the strip before recording, as the real window would then be open on it. The
        // tests of the roll and chip hooks depend on this to see that the window is not opened
        // twice for one strip.
        editStrip = strip;
        add("showEditWindow " + n(strip) + " " + n(mode));
    }
    void clickModeChip(int mode) override { add("clickModeChip " + n(mode)); }
    void winRec(WinRec w) override { add(w == WinRec::countIn ? "winRec countIn" : "winRec overdub"); }
    void setEditNotes(std::vector<Note> notes) override { add("setEditNotes " + n(static_cast<int>(notes.size()))); }
    void setFillView(bool on) override { add("setFillView " + n(on)); }
    void rollLoop(const RollLoop& l) override { add("rollLoop " + n(l.startX100) + " " + n(l.lengthX100)); }
    void rollLength(int x100) override { add("rollLength " + n(x100)); }
};

using test::FakeLater;

// One simulated start: `vars` plays the environment, `target` the program and `later` the
// schedule. Call `go` first, then `deferred` for what was put off; a fresh HookRun is needed for
// an independent start, since the recorded state stays.
struct HookRun {
    std::map<std::string, std::string> vars;
    RecordingTarget target;
    FakeLater later;

    Env env() const
    {
        // Looks the name up at each call, not when the function is made, so a deferred action sees
        // variables changed after `go`. A variable set to the empty string gives an empty value,
        // which differs from none. The function keeps `this`, so the HookRun must outlive it.
        return [this](const char* name) -> std::optional<std::string> {
            const auto it = vars.find(name);
            return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    }
    // Runs the table; returns the calls made at once, without the steps every start makes.
    std::vector<std::string> go()
    {
        run(env(), target, later);
        // Filters a copy. `target.calls` keeps the fixed steps, and tests about their order read
        // that list instead of this result.
        return withoutSteps(target.calls);
    }
    std::vector<std::string> deferred()
    {
        // Drops what was recorded at once, so the result holds deferred calls alone. Unlike `go`
        // it does not filter, and therefore shows the control re-reads that a deferred action
        // makes.
        target.calls.clear();
        later.runAll(target);
        return target.calls;
    }
    static std::vector<std::string> withoutSteps(std::vector<std::string> calls)
    {
        // The prefix match takes out the re-reads of all eight strips. A re-read made by a hook
        // itself is removed too, so it cannot be seen in the result of `go`.
        std::erase_if(calls, [](const std::string& c) {
            return c == "runMasterHooks" || c == "runSynthHooks" || c == "runKitHooks" || c.starts_with("syncControls");
        });
        return calls;
    }
};

using Lines = std::vector<std::string>;

// ---- Values ----

TEST(HookTextTest, ListsKeepEmptyPiecesAndWordsCompareAsciiWithoutCase)
{
    // N separators give N + 1 pieces, and even empty text gives one. Lists in which an item's
    // position names its player rely on this: dropping the empty piece of "a,,c" would move "c" to
    // the wrong player.
    EXPECT_EQ(split("a,,c", ','), (std::vector<std::string_view> {"a", "", "c"}));
    EXPECT_EQ(split("", ','), (std::vector<std::string_view> {""}));
    EXPECT_EQ(split("a,", ','), (std::vector<std::string_view> {"a", ""}));
    EXPECT_EQ(trim(" \t x y \r\n"), "x y");
    EXPECT_TRUE(equalsIgnoringCase("SHUT", "shut"));
    // The comparison does not trim. A hook that should accept surrounding spaces has to trim
    // first, and one that does not will treat " shut" as another word.
    EXPECT_FALSE(equalsIgnoringCase(" shut", "shut"));
    EXPECT_TRUE(startsWithIgnoringCase("Next=3", "next="));
    EXPECT_TRUE(containsIgnoringCase("only BPM", "bpm"));
    // Only ASCII letters change. The bytes of "é" pass through untouched, which keeps UTF-8 names
    // intact.
    EXPECT_EQ(upper("warm pad é"), "WARM PAD é");
    EXPECT_EQ(before("a:b:c", ':'), "a");
    // Cuts at the first separator and keeps later ones in the rest, so a value may itself contain
    // a colon. Without a separator there is no rest at all, as the next line shows.
    EXPECT_EQ(after("a:b:c", ':'), std::optional<std::string_view>("b:c"));
    EXPECT_FALSE(after("abc", ':'));
    // One sign only, as the C library reads it.
    EXPECT_EQ(leadingDecimal("+-3"), 0.0);
    // The digits before the point may be missing, and reading stops at the first character that
    // does not fit, so the "x" is ignored.
    EXPECT_EQ(leadingDecimal("-.5x"), -0.5);
}

// ---- The table ----

TEST(StartupHooksTableTest, VariablesAreReadInTheirFixedOrderWithTheStepsBetweenThem)
{
    std::vector<std::string> names;
    for (const Hook& h : table())
        names.emplace_back(h.variable);
    // Entries in parentheses are fixed steps, not variables. The whole list is compared, so a new
    // hook must be entered here at its place in the table. That place has effects: the strips
    // re-read their controls after the hooks that set modes, pitches and rails.
    const std::vector<std::string> expected {"JORV_OPEN", "JORV_LOAD", "JORV_SLOT", "JORV_SLOT_MENU", "JORV_DROP",
        "JORV_SAMPLE_BPM", "JORV_MODE", "JORV_PITCH", "JORV_TS", "(master hooks)", "JORV_GEAR", "JORV_META_SAVE",
        "JORV_META_EDIT", "JORV_BARS", "JORV_RAIL", "(strips re-read their controls)", "JORV_RAIL_TAP", "JORV_AUTOPLAY",
        "JORV_SCENES", "JORV_SONG_PLAY", "JORV_FILL_HOLD", "JORV_FILL_PRESS", "JORV_SCENE_HOVER", "JORV_BOUNCE",
        "JORV_PRESS_MODE", "(synth preset hooks)", "(kit hooks)", "JORV_DRAG_PLAYER", "JORV_SCENE_MENU", "JORV_SHARE",
        "JORV_CREATE_SET", "JORV_KEEP", "JORV_CREATE_SONG", "JORV_CREATE_PANEL", "JORV_CREATE_OUTSIDE",
        "JORV_CREATE_RENDER", "JORV_BUILD", "JORV_AI", "JORV_FORGET", "JORV_NEW_PROJECT", "JORV_SETTINGS",
        "JORV_VIEW_FOLDER", "JORV_ANALYZE", "JORV_TAG_BENCH", "JORV_VIEW_TAG", "JORV_SORT", "JORV_AI_SETUP",
        "JORV_AVOID_REPEATS", "JORV_EDIT_CELL", "JORV_EDIT_ROW", "JORV_VOCAB_ADD", "JORV_VOCAB_OPEN",
        "JORV_VOCAB_REMOVE", "JORV_PROMPT_DUMP", "JORV_MIDI_FAKE", "JORV_MIDI_GLUE", "JORV_GLUE", "JORV_RENDER",
        "JORV_EDIT", "JORV_TOP_ROW", "JORV_SNAP", "JORV_SLICE", "JORV_SLICE_TAP", "JORV_SLICE_DRAG", "JORV_ROLL",
        "JORV_EDITWIN", "JORV_WIN_REC", "JORV_DEMO_PATTERN", "JORV_CARD_NOTES", "JORV_CARD_VIEW", "JORV_CARD_PITCH",
        "JORV_CARD_TAP", "JORV_CARD_DRAG", "JORV_DEMO_FILL", "JORV_ROLL_FILL", "JORV_ROLL_LOOP", "JORV_ROLL_LEN",
        "JORV_NAMEPOP"};
    EXPECT_EQ(names, expected);
}

TEST(StartupHooksTableTest, WithoutVariablesOnlyTheFixedStepsRunAndNothingIsScheduledOrLogged)
{
    HookRun r;
    r.go();
    // Compares `target.calls` and not the result of `go`, which has these very steps removed.
    EXPECT_EQ(r.target.calls,
        (Lines {"runMasterHooks", "syncControls 0", "syncControls 1", "syncControls 2", "syncControls 3",
            "syncControls 4", "syncControls 5", "syncControls 6", "syncControls 7", "runSynthHooks", "runKitHooks"}));
    EXPECT_TRUE(r.later.entries.empty());
    EXPECT_TRUE(r.target.logs.empty());
}

TEST(StartupHooksTableTest, EmptyVariablesDoNothingButTheThreeThatCountWhenSetStillDo)
{
    HookRun r;
    // Steps that always run carry a label instead of a variable name, so there is nothing to set
    // for them. Each of the others is set but empty.
    for (const Hook& h : table())
        if (h.presence != Presence::always)
            r.vars[h.variable] = "";
    // These are read on behalf of another hook: JORV_DROP_GO, for one, belongs to JORV_DROP. Given
    // a real value while their owners are empty, they must not cause anything by themselves.
    for (const char* inner : {"JORV_DROP_GO", "JORV_SONG_HOLD", "JORV_SONG_ENERGY", "JORV_CREATE_FILLS",
             "JORV_SETTINGS_SCROLL", "JORV_WORDS"})
        r.vars[inner] = "1";
    EXPECT_TRUE(r.go().empty());
    EXPECT_TRUE(r.later.entries.empty());

    // JORV_ANALYZE_ALL and JORV_BENCH_FOLDER count when set to the empty string.
    HookRun all;
    // For both inner variables being set is what counts. The analysis gets its flag, the 1 at the
    // end of the deferred line, though the value is empty; without the variable the flag is 0.
    all.vars = {{"JORV_ANALYZE", "/lib"}, {"JORV_ANALYZE_ALL", ""}, {"JORV_TAG_BENCH", "m"}, {"JORV_BENCH_FOLDER", ""}};
    EXPECT_EQ(all.go(), (Lines {"startTagBench [m] []"}));
    EXPECT_EQ(all.deferred(), (Lines {"analyzeFolder /lib 1"}));
    HookRun none;
    none.vars = {{"JORV_ANALYZE", "/lib"}};
    none.go();
    EXPECT_EQ(none.deferred(), (Lines {"analyzeFolder /lib 0"}));
}

TEST(StartupHooksTableTest, LaterHooksSeeWhatEarlierOnesDid)
{
    HookRun r;
    r.target.files = {"/p.jorv", "/a.wav"};
    // The order written here has no effect because `vars` is a map. The table decides: the project
    // opens before the sample loads into it, since opening replaces what is there, and the pitch
    // comes before the stretch switch.
    r.vars = {{"JORV_LOAD", "/a.wav"}, {"JORV_OPEN", "/p.jorv"}, {"JORV_TS", "1"}, {"JORV_PITCH", "2"}};
    EXPECT_EQ(r.go(), (Lines {"replaceWithFile /p.jorv", "loadInto 0 /a.wav", "setPitch 0 2", "setRepitch 0 0"}));
    // The strip steps come where the table puts them, between the hooks.
    const auto& calls = r.target.calls;
    // Gives the position of the first matching call in the unfiltered list, where the fixed steps
    // are still present and can be compared with the hooks around them.
    const auto at = [&calls](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
    EXPECT_LT(at("setRepitch 0 0"), at("runMasterHooks"));
    EXPECT_LT(at("runMasterHooks"), at("syncControls 0"));
}

// ---- Opening, loading, slots and scenes ----

TEST(StartupHooksTest, OpenAndLoadSkipWhatNamesNoFile)
{
    HookRun r;
    r.target.files = {"/b.wav", "/x.wav"};
    // Position picks the player: item 0 is empty and skipped, item 1 loads into player 1 once
    // trimmed, and item 2 names no file.
    std::string load = ", /b.wav ,/missing.wav";
    // Adds 21 empty items, numbers 3 to 23, so the next one is number 24. That path is listed as a
    // file, so it can only be skipped for lying beyond the 24 players.
    for (int i = 3; i < 24; ++i)
        load += ",";
    load += ",/x.wav"; // a 25th item
    r.vars = {{"JORV_OPEN", "/nothing.jorv"}, {"JORV_LOAD", load}};
    EXPECT_EQ(r.go(), (Lines {"loadInto 1 /b.wav"}));
}

TEST(StartupHooksTest, SlotsClampStripsAndSkipUnknownInstruments)
{
    // Strip 9 is clamped to 7 and -3 to 0, but instrument 18 is dropped instead of being clamped
    // to 17. The item "5" has no instrument and is dropped as well. The family is derived from the
    // instrument: 11 gives 4 and 13 gives 5.
    EXPECT_EQ(parseSlots("9:11:Sub,2:18,-3:0,5,1:13: Pad one "),
        (std::vector<SlotItem> {{7, 4, 11, "Sub"}, {0, 0, 0, ""}, {1, 5, 13, "Pad one"}}));
    EXPECT_EQ(parseSlotMenu("3"), (SlotMenu {3, -1}));
    EXPECT_EQ(parseSlotMenu("3:5"), (SlotMenu {3, 5}));
    // The strip is clamped, the family is not: 12 becomes -1, the same as when no family is given.
    EXPECT_EQ(parseSlotMenu("9:12"), (SlotMenu {7, -1}));

    HookRun r;
    r.vars = {{"JORV_SLOT_MENU", "3:2"}};
    EXPECT_TRUE(r.go().empty());
    EXPECT_EQ(r.later.schedule(), (Lines {"after 1500"}));
    EXPECT_EQ(r.deferred(), (Lines {"openInstrumentMenu 3 2"}));
}

TEST(StartupHooksTest, DropEntersTheFilesAndDropsThemOnlyWithGo)
{
    // The space before the second path stays, because it may be part of a file name. Without a
    // strip number the files go to strip 0.
    EXPECT_EQ(parseDrop("3:/a.wav, /b.wav"), (DropFiles {3, {"/a.wav", " /b.wav"}}));
    EXPECT_EQ(parseDrop("/a.wav"), (DropFiles {0, {"/a.wav"}}));
    EXPECT_EQ(parseDrop("12:/a.wav").strip, 7);
    HookRun r;
    // "1x" still counts as a go, whereas "0" in the second run leaves the files held over the
    // strip.
    r.vars = {{"JORV_DROP", "2:/a.wav,/b.wav"}, {"JORV_DROP_GO", "1x"}};
    EXPECT_EQ(r.go(), (Lines {"dragFilesOver 2 2", "dropFiles 2 2"}));
    HookRun hover;
    hover.vars = {{"JORV_DROP", "2:/a.wav"}, {"JORV_DROP_GO", "0"}};
    EXPECT_EQ(hover.go(), (Lines {"dragFilesOver 2 1"}));
}

TEST(StartupHooksTest, ModesPitchesAndBarsGoToTheirStripsPlayers)
{
    // The first letter decides, in either case and after trimming: "Slice" gives 1 just as "shot"
    // does, and "C" gives 2 like "chop". JORV_PRESS_MODE reads its words differently and makes 2
    // of "sl". Anything else, empty items included, gives 0.
    EXPECT_EQ(parseModes("shot,chop,x, Slice,,C"), (std::vector<int> {1, 2, 0, 1, 0, 2}));
    EXPECT_EQ(parseModes("s,s,s,s,s,s,s,s,s").size(), 8u); // a ninth item is ignored
    // The value asks for time-stretching and the result says whether to repitch, so the two are
    // opposites: 1 becomes false and 0 becomes true.
    EXPECT_EQ(parseRepitch("1,0"), (std::vector<bool> {false, true}));
    EXPECT_EQ(parseBars("2,9,-4,6,7"), (std::vector<int> {100, 0, 25, -1, 0}));
    EXPECT_EQ(parsePitches(" -3.5 ,x"), (std::vector<float> {-3.5f, 0.0f}));

    // A loop whose player has no instrument keeps its mark; a loop of bass to leads is
    // time-stretched; every other mode repitches.
    EXPECT_EQ(repitchForMode(0, -1), std::nullopt);
    EXPECT_EQ(repitchForMode(0, 11), false);
    EXPECT_EQ(repitchForMode(0, 17), false);
    EXPECT_EQ(repitchForMode(0, 10), true);
    EXPECT_EQ(repitchForMode(2, -1), true);
    // Outside mode 0 the instrument plays no part: 12 would be stretched as a loop but repitches
    // here.
    EXPECT_EQ(repitchForMode(1, 12), true);

    HookRun r;
    // Only player 0 has an instrument, 11, so it alone gets a stretched loop. Player 1 is a loop
    // without an instrument and shows no setRepitch line, while player 2 is a shot and repitches
    // regardless.
    r.target.instruments = {{0, 11}};
    r.vars = {{"JORV_MODE", "loop,loop,shot"}, {"JORV_SAMPLE_BPM", "98.5"}};
    const auto calls = r.go();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setSampleBpm 23 98.5"), 1);
    // The sample tempo goes to all 24 players and its hook comes before the modes in the table, so
    // the first 24 calls are skipped to reach the mode calls.
    const Lines modes(calls.begin() + 24, calls.end());
    EXPECT_EQ(modes,
        (Lines {"setMode 0 0", "setRepitch 0 0", "reconcileLoopKey 0", "setMode 1 0", "reconcileLoopKey 1",
            "setMode 2 1", "setRepitch 2 1", "reconcileLoopKey 2"}));

    // Strips address the shown bank's players.
    HookRun bankB;
    bankB.target.bank = 1;
    bankB.vars = {{"JORV_PITCH", "1"}};
    EXPECT_EQ(bankB.go(), (Lines {"setPitch 8 1"}));
}

TEST(StartupHooksTest, RailValuesMapToGainsFilterAndSends)
{
    // One item covers only the high gain, and 0.5 is its centre, 0 dB. Items left out keep the
    // neutral state: flat gains, the filters wide open from 20 to 20000 Hz and every send at 0.
    const RailSettings half = parseRail("0.5");
    EXPECT_EQ(half.highDb, 0.0f);
    EXPECT_EQ(half.midDb, 0.0f);
    EXPECT_EQ(half.lowDb, 0.0f);
    EXPECT_EQ(half.hpHz, 20.0f);
    EXPECT_EQ(half.lpHz, 20000.0f);
    EXPECT_EQ(half.delay + half.reverb + half.drive + half.sidechain, 0.0f);

    // The gain scale has two slopes: 0 gives -40 dB, 0.25 gives -20, 0.5 gives 0 and 1 gives only
    // +6. The fourth item is the filter, and sends follow, clamped to 0..1. The last item, 9, sets
    // the eighth value's neighbour to nothing: it is beyond the eight and ignored.
    const RailSettings r = parseRail("0,1,0.25,1,2,-1,0.5,0.25,9");
    EXPECT_FLOAT_EQ(r.highDb, -40.0f);
    EXPECT_FLOAT_EQ(r.midDb, 6.0f);
    EXPECT_FLOAT_EQ(r.lowDb, -20.0f);
    EXPECT_NEAR(r.hpHz, 8000.0f, 0.01f);
    EXPECT_EQ(r.lpHz, 20000.0f);
    EXPECT_EQ(r.delay, 1.0f); // clamped
    EXPECT_EQ(r.reverb, 0.0f);
    EXPECT_EQ(r.drive, 0.5f);
    EXPECT_EQ(r.sidechain, 0.25f);

    const RailSettings dark = parseRail(",,,0");
    // One value drives both filters. At 0 it closes the low-pass to 80 Hz and leaves the high-pass
    // at 20; at 1, above, it raises the high-pass to 8000 Hz and leaves the low-pass open.
    EXPECT_NEAR(dark.lpHz, 80.0f, 0.001f);
    EXPECT_EQ(dark.hpHz, 20.0f);
    EXPECT_FLOAT_EQ(dark.highDb, -40.0f); // an empty item is a value: 0

    HookRun run;
    run.vars = {{"JORV_RAIL", "0,1,0.25,1"}};
    const auto calls = run.go();
    ASSERT_EQ(calls.size(), 24u);
    // The expected frequency is taken from the parsed value and passed through the same formatter,
    // so rounding on the way cannot make the two lines differ.
    EXPECT_EQ(calls[23], "setRail 23 -40 " + text(r.hpHz));
}

TEST(StartupHooksTest, RailTapsPressEveryStripThenEveryStripReReads)
{
    // The parser keeps control 9; it is the hook that leaves it out when the taps are made. A
    // missing position reads as 0.
    EXPECT_EQ(parseRailTaps("7:0.5,9:0.5,3"), (std::vector<RailTap> {{7, 0.5f}, {9, 0.5f}, {3, 0.0f}}));
    HookRun r;
    r.vars = {{"JORV_RAIL_TAP", "9:0.5"}};
    r.go();
    EXPECT_EQ(r.later.schedule(), (Lines {"async"}));
    // No strip is tapped for control 9, yet the eight re-reads still follow, so they do not depend
    // on a tap having happened.
    EXPECT_EQ(r.deferred(),
        (Lines {"syncControls 0", "syncControls 1", "syncControls 2", "syncControls 3", "syncControls 4",
            "syncControls 5", "syncControls 6", "syncControls 7"}));
    HookRun tap;
    tap.vars = {{"JORV_RAIL_TAP", "7:0.5"}};
    tap.go();
    const auto calls = tap.deferred();
    EXPECT_EQ(calls.front(), "tapRail 0 7 0.5");
    EXPECT_EQ(calls[7], "tapRail 7 7 0.5");
    // Eight taps come first, then eight re-reads, 16 in all. A re-read placed between the taps
    // would move `calls[7]` away from strip 7.
    EXPECT_EQ(calls.size(), 16u);
}

TEST(StartupHooksTest, AutoplayStartsThePlayersThatHaveSomethingToPlay)
{
    HookRun r;
    r.target.samples = {2};
    // Player 5 starts in mode 3 without a sample. Players 6 and 7 are both in mode 4, but only 7
    // has its kit loaded, so 6 is passed over. The transport starts before any player is asked to.
    r.target.modes = {{5, 3}, {6, 4}, {7, 4}};
    r.target.kits = {7};
    r.vars = {{"JORV_AUTOPLAY", "1"}};
    EXPECT_EQ(r.go(), (Lines {"startTransport", "requestStart 2", "requestStart 5", "requestStart 7"}));
    HookRun off;
    off.vars = {{"JORV_AUTOPLAY", "0"}};
    EXPECT_TRUE(off.go().empty());
}

TEST(StartupHooksTest, ScenesDemoCapturesTwoCellsAndArmsOrFiresTheSecond)
{
    HookRun r;
    r.target.grid.emplace();
    r.vars = {{"JORV_SCENES", "demo"}};
    r.go();
    EXPECT_EQ(
        r.deferred(), (Lines {"toggleScenesPanel", "captureSceneInto 0 0", "captureSceneInto 0 1", "armScene 0 1"}));

    HookRun fill;
    fill.target.grid.emplace();
    // The capture in the recording target changes only `occupied`, so this mark survives it. The
    // second cell is then fired as a fill, with scope 0, instead of being armed as a scene.
    fill.target.grid->cellAt(0, 1)->fill = true;
    fill.vars = {{"JORV_SCENES", "demo"}};
    fill.go();
    EXPECT_EQ(fill.deferred().back(), "fireFillCell 0 1 0");

    HookRun toggle;
    toggle.vars = {{"JORV_SCENES", "Demo"}}; // "demo" must match exactly
    toggle.go();
    EXPECT_EQ(toggle.deferred(), (Lines {"toggleScenesPanel"}));
}

TEST(StartupHooksTest, SongPlayFillsAnEmptyRowAndHoldsWhenAsked)
{
    // The fields are row, delay in milliseconds and hold. A delay of 50 is raised to 100, and
    // without "@" it is 1000.
    EXPECT_EQ(parseSongPlay("0@50", std::nullopt), (SongPlay {0, 100, false}));
    EXPECT_EQ(parseSongPlay("0@2500", std::string("1")), (SongPlay {0, 2500, true}));
    EXPECT_EQ(parseSongPlay("2", std::string("1 ")), (SongPlay {2, 1000, false})); // the whole value is "1"

    HookRun r;
    // Three rows and two columns. The empty row is filled from the left, which here leaves room
    // for INTRO and VERSE and no more.
    r.target.grid.emplace(std::vector<std::string>(3), std::vector<std::string>(2));
    r.vars = {{"JORV_SONG_PLAY", "0@50"}, {"JORV_SONG_HOLD", "1"}};
    r.go();
    EXPECT_EQ(r.later.schedule(), (Lines {"after 100"}));
    EXPECT_EQ(r.deferred(),
        (Lines {"toggleScenesPanel", "captureSceneInto 0 0", "nameSceneCell 0 0 INTRO", "captureSceneInto 0 1",
            "nameSceneCell 0 1 VERSE", "setSongBars 0 0 4", "startSong 0", "holdSongSection"}));

    // A row with cells is played as it is; a row outside the grid does nothing, hold included.
    HookRun kept;
    kept.target.grid.emplace();
    // An occupied cell in column 3 is enough for the row to count as filled, so nothing is
    // captured over it. The panel is shown already, which is why no toggle appears either.
    kept.target.grid->cellAt(1, 3)->occupied = true;
    kept.target.scenesShown = true;
    kept.vars = {{"JORV_SONG_PLAY", "1"}};
    kept.go();
    EXPECT_EQ(kept.deferred(), (Lines {"startSong 1"}));
    HookRun outside;
    outside.target.grid.emplace(std::vector<std::string>(3), std::vector<std::string>(3));
    outside.vars = {{"JORV_SONG_PLAY", "7"}, {"JORV_SONG_HOLD", "1"}};
    outside.go();
    // Row 7 of a grid with three rows stops the action before its first step: even the panel stays
    // closed.
    EXPECT_TRUE(outside.deferred().empty());
}

TEST(StartupHooksTest, FillHooksWaitTheirTimeAndPressLogsTheCursor)
{
    // The value is in seconds: "2" waits 2000 ms. Short or unreadable values wait 1200, so both
    // "1" and "x" do, and 500 seconds are cut to two minutes.
    for (const auto& [value, ms] :
        std::vector<std::pair<std::string, int>> {{"1", 1200}, {"2", 2000}, {"500", 120000}, {"x", 1200}}) {
        EXPECT_EQ(fillHoldDelayMs(value), ms) << value;
    }
    EXPECT_EQ(fillPressDelayMs("0"), 1000);
    EXPECT_EQ(fillPressDelayMs("999"), 120000);

    HookRun r;
    r.vars = {{"JORV_FILL_PRESS", "0"}, {"JORV_FILL_HOLD", "1"}};
    r.go();
    // Entries are listed in the order they were asked for, with the hold first as in the table.
    // When they run, the press at 1000 ms comes before the hold at 1200, so it finds no cell under
    // the cursor and only logs.
    EXPECT_EQ(r.later.schedule(), (Lines {"after 1200", "after 1000"}));
    EXPECT_EQ(r.deferred(), (Lines {"toggleScenesPanel", "holdFillKey"}));
    EXPECT_EQ(r.target.logs, (Lines {"fill hook: press on row 0, cell 0"}));

    HookRun cursor;
    // Column 2, row 1. The call takes the row first and counts from 0, while the log counts from
    // 1, hence row 2, cell 3.
    cursor.target.cursor = {2, 1};
    cursor.vars = {{"JORV_FILL_PRESS", "3"}};
    cursor.go();
    EXPECT_EQ(cursor.deferred(), (Lines {"fireFillCell 1 2 1"}));
    EXPECT_EQ(cursor.target.logs, (Lines {"fill hook: press on row 2, cell 3"}));
}

TEST(StartupHooksTest, HoverAimsAtACellPartWhenThePanelShows)
{
    // Any part other than "full" aims at the half, but leaving the part out means full. The delay
    // is kept between 1 and 120000 ms, so 0 becomes 1, and it is 1500 when missing.
    EXPECT_EQ(parseSceneHover("1:2:left:0"), (SceneHover {1, 2, false, 1}));
    EXPECT_EQ(parseSceneHover("1:2"), (SceneHover {1, 2, true, 1500}));
    EXPECT_EQ(parseSceneHover("1:2: FULL :999999"), (SceneHover {1, 2, true, 120000}));
    // Both points lie at the same height; the half is aimed at 43 pixels further right than the
    // full cell, 394 against 351.
    EXPECT_EQ(sceneCellPoint(1, 2, false), (Point {394, 112}));
    EXPECT_EQ(sceneCellPoint(1, 2, true), (Point {351, 112}));

    HookRun hidden;
    hidden.vars = {{"JORV_SCENE_HOVER", "1:2:half"}};
    hidden.go();
    // The hover does not open the panel itself. With the panel hidden there is nothing to aim at,
    // and the action ends without a call.
    EXPECT_TRUE(hidden.deferred().empty());
    HookRun shown;
    shown.target.scenesShown = true;
    shown.vars = {{"JORV_SCENE_HOVER", "1:2:half"}};
    shown.go();
    EXPECT_EQ(shown.deferred(), (Lines {"hoverScenes 394 112"}));
}

TEST(StartupHooksTest, BounceRecordsBetweenItsTimesIntoItsTarget)
{
    // Recording starts at a fixed 3000 ms and the number is its length in seconds, so 2.5 stops it
    // at 3000 + 2500 = 5500.
    EXPECT_EQ(parseBounce("2.5:/o/a.mp3"), (Bounce {"/o/a.mp3", 3000, 5500}));
    EXPECT_EQ(parseBounce("1:/o/a:b.wav").path, "/o/a:b.wav"); // only the first ":" cuts
    EXPECT_EQ(parseBounce("2.5"), (Bounce {"", 3000, 5500}));
    EXPECT_EQ(parseBounce("0:/x").stopMs, 3001); // the stop still comes after the start
    EXPECT_EQ(parseBounce("-4:/x").stopMs, 3001);
    // The length is capped at 86400000 ms, one day. Without a cap, 1e12 seconds would not fit the
    // millisecond value of an int.
    EXPECT_EQ(parseBounce("1e12:/x").stopMs, 3000 + 86400000);

    HookRun r;
    r.vars = {{"JORV_BOUNCE", "2.5:/o/a.mp3"}};
    EXPECT_EQ(r.go(), (Lines {"setBounceTarget /o/a.mp3"}));
    EXPECT_EQ(r.later.schedule(), (Lines {"after 3000", "after 5500"}));
    // The stop is given the recording's length, 2.5 seconds, and not the time at which it runs.
    EXPECT_EQ(r.deferred(), (Lines {"toggleMasterRecord", "stopMasterRecordOnceItHolds 2500"}));

    HookRun cannot;
    cannot.target.recordable = false;
    cannot.vars = {{"JORV_BOUNCE", "2.5:/o/a.mp3"}};
    // Whether the master can be recorded is asked first, so not even the bounce target is set when
    // it cannot.
    EXPECT_TRUE(cannot.go().empty());
    EXPECT_TRUE(cannot.later.entries.empty());
}

// ---- Presses, drags, the CREATE flow, AI and library ----

TEST(StartupHooksTest, PressModeOpensTheEditWindowAndClicksTheChipInTurn)
{
    // Here the words need more than their first letter: "sl", "SHOT" and "synth" give 2, 1 and 3.
    // A missing or unknown word gives 0. The strip is clamped, 9 to 7, and a strip may occur more
    // than once.
    EXPECT_EQ(parsePressModes("2:sl,5:Kit,9,1:SHOT,1:synth,0:x"),
        (std::vector<PressMode> {{2, 2}, {5, 4}, {7, 0}, {1, 1}, {1, 3}, {0, 0}}));
    HookRun r;
    r.vars = {{"JORV_PRESS_MODE", "1:SLICE,1:kit,2:x"}};
    r.go();
    // Presses are 600 ms apart, starting at 2000.
    EXPECT_EQ(r.later.schedule(), (Lines {"after 2000", "after 2600", "after 3200"}));
    // The second press finds the window already on strip 1 and just clicks. Strip 2 needs the
    // window moved first, so it is opened again there.
    EXPECT_EQ(r.deferred(),
        (Lines {"showEditWindow 1 1", "clickModeChip 2", "clickModeChip 4", "showEditWindow 2 1", "clickModeChip 0"}));
}

TEST(StartupHooksTest, DragsAimAtTheirTargetsAndLogTheGridAfterADrop)
{
    // Covers the forms an item can take: a player onto a cell, a tempo onto a column head, a step
    // to the next sample, a tempo onto the whole grid and a player onto a row head.
    const auto drags = parseDrags("3:1:2:full:drop,bpm=98.5:col:0,next=4,BPM:all:0:x:drop,30:0:0,1:row:2");
    ASSERT_EQ(drags.size(), 6u);
    EXPECT_EQ(dropPoint(drags[0]), (Point {351, 112}));
    EXPECT_TRUE(drags[0].drop);
    EXPECT_TRUE(drags[1].tempo);
    EXPECT_EQ(drags[1].bpm, 98.5);
    // Column heads share y 19 and row heads share x 52. The corner where they meet, (52, 19), is
    // the target for the whole grid.
    EXPECT_EQ(dropPoint(drags[1]), (Point {154, 19}));
    EXPECT_TRUE(drags[2].step);
    EXPECT_EQ(drags[2].strip, 4);
    EXPECT_EQ(drags[3].on, DropOn::all);
    EXPECT_EQ(dropPoint(drags[3]), (Point {52, 19}));
    // The parser keeps a player number beyond the 24; it is turned down when the drag is about to
    // run.
    EXPECT_EQ(drags[4].player, 30);
    EXPECT_EQ(dropPoint(drags[5]), (Point {52, 167}));
    // Without a fourth part the drag aims at the half, 394. The hover hook does the opposite and
    // takes the full cell.
    EXPECT_EQ(dropPoint(parseDrags("0:1:2")[0]), (Point {394, 112}));
    EXPECT_FALSE(dragTargetExists(parseDrags("0:5:0")[0], 5, 5));
    EXPECT_FALSE(dragTargetExists(parseDrags("0:col:5")[0], 5, 5));
    // The whole grid is a valid target even with no rows or columns, whereas a row or column must
    // be below its count: 5 of 5 is outside.
    EXPECT_TRUE(dragTargetExists(parseDrags("0:all")[0], 0, 0));

    HookRun r;
    r.target.grid.emplace();
    SceneCell& cell = *r.target.grid->cellAt(1, 2);
    cell.occupied = true;
    cell.name = "DROP";
    cell.session.bpm = 122.0;
    // The players must exist before one is given a sample, as the next line indexes the list.
    cell.session.players.resize(24);
    cell.session.players[3].samplePath = "/loops/bass one.wav";
    cell.running[3] = true;
    SceneCell& fill = *r.target.grid->cellAt(0, 0);
    fill.occupied = true;
    fill.fill = true;
    fill.session.bpm = 98.24;
    // Two of the five items cannot be carried out, player 30 and strip 9. A tempo of 0 stands for
    // the transport's own, which is 124 here.
    r.vars = {{"JORV_DRAG_PLAYER", "3:1:2:full:drop,bpm=0:col:0,next=4,30:0:0,next=9"}};
    r.go();
    // Every item takes its slot of 400 ms from 1500 on, even those that turn out to do nothing, so
    // one bad item does not shift the others.
    EXPECT_EQ(r.later.schedule(), (Lines {"after 1500", "after 1900", "after 2300", "after 2700", "after 3100"}));
    EXPECT_EQ(r.deferred(),
        (Lines {"toggleScenesPanel", "dragOntoScenes p3 0 351,112 drop", "dragOntoScenes p0 124 154,19",
            "cycleSample 4 1"}));
    // Only the occupied cells are listed, with rows, columns and players counted from 1: player 3
    // is p4. The tempo has one decimal, 98.24 becoming 98.2, and the sample path is cut to its
    // file name.
    EXPECT_EQ(joined(r.target.logs),
        "drag: cell 1:1 fill \"\" bpm 98.2\n"
        "drag: cell 2:3 \"DROP\" bpm 122.0 p4 in bass one.wav\n");
}

TEST(StartupHooksTest, SceneMenuOpensOnlyOnACellOfTheGrid)
{
    HookRun r;
    // Three rows of one column. The value names the row, and the column left out is 0, so "2" is
    // the last cell here and lies outside the two-row grid below.
    r.target.grid.emplace(std::vector<std::string>(3), std::vector<std::string>(1));
    r.vars = {{"JORV_SCENE_MENU", "2"}};
    r.go();
    EXPECT_EQ(r.deferred(), (Lines {"toggleScenesPanel", "showCellMenu 2 0"}));
    HookRun small;
    small.target.grid.emplace(std::vector<std::string>(2), std::vector<std::string>(1));
    small.vars = {{"JORV_SCENE_MENU", "2"}};
    small.go();
    EXPECT_TRUE(small.deferred().empty());
}

TEST(StartupHooksTest, ShareOpensTheSheetOnItsTarget)
{
    // The first number is what to share, clamped so that 9 becomes 2; the second is its index, or
    // -1 when left out.
    const std::vector<std::pair<const char*, const char*>> cases {
        {"1:0", "openShare 1 0"}, {"2:3", "openShare 2 3"}, {"0", "openShare 0 -1"}, {"9:1", "openShare 2 1"}};
    for (const auto& [value, call] : cases) {
        HookRun r;
        r.target.grid.emplace(std::vector<std::string>(2), std::vector<std::string>(2));
        r.vars = {{"JORV_SHARE", value}};
        r.go();
        EXPECT_EQ(r.deferred(), (Lines {"toggleScenesPanel", call})) << value;
        EXPECT_TRUE(r.target.logs.empty()) << "no sheet shown, no place logged";
    }
    HookRun shown;
    shown.target.sharePlace = "980,78 440x315";
    shown.vars = {{"JORV_SHARE", "1:0"}};
    shown.go();
    shown.deferred();
    EXPECT_EQ(shown.target.logs, (Lines {"share geom: sheet 980,78 440x315"}));
}

TEST(StartupHooksTest, CreateSlotsKeepOrSetTheirFieldsAsTheItemSays)
{
    CreateSettings s;
    // Set beforehand to a value that the item does not mention, so that a kept field can be told
    // from one reset to its default.
    s.slots[0].instrument = 4;
    s.slots[0].family = 1;
    // An item reads slot, on or off, source and choice. The source is told by its letters: ai
    // gives 0, m gives 1 and r gives 2.
    applyCreateSlots(s, "0:off:m,1:on:r:any,2:on:ai:synth=warm pad,3:on:x:12,5:on:ai:40,4:on,6:on:ai:-2,7:on:ai:kit");
    EXPECT_FALSE(s.slots[0].on);
    EXPECT_EQ(s.slots[0].source, 1);
    EXPECT_EQ(s.slots[0].instrument, 4); // no fourth field: kept
    EXPECT_EQ(s.slots[1].source, 2);
    EXPECT_TRUE(s.slots[1].random);
    EXPECT_EQ(s.slots[1].instrument, -1);
    EXPECT_EQ(s.slots[2].source, 0);
    // The preset name is stored in capitals, and choosing one clears the instrument to -1, so a
    // slot does not hold both.
    EXPECT_EQ(s.slots[2].preset, "WARM PAD");
    EXPECT_EQ(s.slots[2].instrument, -1);
    EXPECT_EQ(s.slots[3].instrument, 12);
    EXPECT_EQ(s.slots[3].family, 5);
    // An instrument of 40 is clamped to 17, and its family, 7, is derived after the clamp. At the
    // low end -2 becomes -1, no instrument.
    EXPECT_EQ(s.slots[5].instrument, 17);
    EXPECT_EQ(s.slots[5].family, 7);
    EXPECT_EQ(s.slots[4], CreateSettings::Slot {}); // too few fields: skipped
    EXPECT_EQ(s.slots[6].instrument, -1);
    EXPECT_TRUE(s.slots[7].kit);
    EXPECT_EQ(s.slots[7].family, -1);

    CreateSettings keep;
    // Looks for the word anywhere in the value and ignores its case, so extra words do no harm.
    applyKeep(keep, "BPM only");
    EXPECT_TRUE(keep.keepBpm);
    EXPECT_FALSE(keep.keepKey);
}

TEST(StartupHooksTest, CreateSongChoosesSectionsEnergiesAndFills)
{
    RecordingTarget t;
    const auto sections = [&t](std::string_view w) { return t.sectionOf(w); };
    CreateSettings song;
    // Energies pair with the chosen sections in order, not with all six: 2 goes to the verse, 9 is
    // cut to 5 for the chorus and -1 is raised to 0 for the bridge. Sections not named are
    // switched off.
    applyCreateSong(song, "verse, chorus,bridge", std::string("2,9,-1"), std::nullopt, sections);
    EXPECT_TRUE(song.song);
    EXPECT_EQ(song.sections, (std::array<bool, 6> {false, true, false, true, false, true}));
    EXPECT_EQ(song.energy, (std::array<int, 6> {0, 2, 0, 5, 0, 0}));

    CreateSettings none;
    // "2" turns the song on but names no known section, so all six are off. Only "1", below,
    // leaves the earlier choice as it was.
    applyCreateSong(none, "2", std::nullopt, std::nullopt, sections);
    EXPECT_EQ(none.sections, (std::array<bool, 6> {}));

    CreateSettings kept;
    kept.sections[2] = false;
    applyCreateSong(kept, "1", std::nullopt, std::string("0"), sections);
    EXPECT_FALSE(kept.sections[2]);
    EXPECT_EQ(kept.fills, 1);

    // A loop reads neither the energies nor the fills; the mark is refreshed in both cases.
    HookRun loop;
    loop.target.create.emplace();
    loop.vars = {{"JORV_CREATE_SONG", "0"}, {"JORV_CREATE_FILLS", "5"}, {"JORV_KEEP", "key"}};
    // The keep hook and the song hook each report a change, hence two lines. The fills stay at
    // their default of 3 although the variable says 5.
    EXPECT_EQ(loop.go(), (Lines {"createSettingsChanged", "createSettingsChanged"}));
    EXPECT_FALSE(loop.target.create->song);
    EXPECT_EQ(loop.target.create->fills, 3);
    EXPECT_TRUE(loop.target.create->keepKey);
    EXPECT_FALSE(loop.target.create->isDefault());

    // Without CREATE settings the hooks say nothing.
    HookRun absent;
    absent.vars = {{"JORV_CREATE_SET", "0:off:m"}};
    // `createSettings` returns null here, and the hook then neither changes anything nor reports a
    // change.
    EXPECT_TRUE(absent.go().empty());
}

TEST(StartupHooksTest, CreatePanelRenderAndOutsidePressAreScheduled)
{
    // Kinds are counted from 1 in the value and from 0 in the result. The delay is at least 500 ms
    // and 1500 when left out. Trailing text is ignored in "1x", but a kind above 3 refuses the
    // whole value.
    EXPECT_EQ(parseCreateRender("3@200"), (CreateRender {2, 500}));
    EXPECT_EQ(parseCreateRender("2"), (CreateRender {1, 1500}));
    EXPECT_EQ(parseCreateRender("1x@2500"), (CreateRender {0, 2500}));
    EXPECT_EQ(parseCreateRender("4@100"), std::nullopt);

    HookRun r;
    // The blank line between the two cells must not reach the log: each remaining line is logged
    // separately with its own prefix.
    r.target.createCells = "cell 0 'KICK' 20 px in 60 fits\n\ncell 1 'CHORDS AND MORE' 90 px in 60 CUT\n";
    r.vars = {{"JORV_CREATE_PANEL", "1"}, {"JORV_CREATE_OUTSIDE", "1"}, {"JORV_CREATE_RENDER", "2@100"},
        {"JORV_BUILD", "dark disco"}};
    EXPECT_EQ(r.go(), (Lines {"buildTrack dark disco"}));
    EXPECT_EQ(r.later.schedule(), (Lines {"async", "after 1500", "after 1200", "after 500"}));
    // Runs by time and not in the order scheduled: the render, raised to 500 ms, comes before the
    // press outside at 1200, and the cells are described last at 1500, after the panel has opened.
    EXPECT_EQ(r.deferred(), (Lines {"toggleCreatePanel", "startCreateRender 1", "pressOutsideCreate"}));
    EXPECT_EQ(r.target.logs,
        (Lines {
            "create geom: cell 0 'KICK' 20 px in 60 fits", "create geom: cell 1 'CHORDS AND MORE' 90 px in 60 CUT"}));
}

TEST(StartupHooksTest, SettingsHooksOpenTheWindowAndActOnTheAiPageLater)
{
    EXPECT_EQ(parseSettingsPage("12"), 10);
    EXPECT_EQ(parseSettingsPage("-3"), 0);
    // The scroll range is the content less the view, 900 - 300 = 600. Content shorter than the
    // view gives 0 and not a negative position.
    EXPECT_EQ(scrollTop(1.0f, 900, 300), 600);
    EXPECT_EQ(scrollTop(0.5f, 301, 300), 1); // 0.5 rounds away from zero
    EXPECT_EQ(scrollTop(1.0f, 200, 300), 0);

    HookRun r;
    r.vars = {{"JORV_AI", "1"}, {"JORV_FORGET", "all"}, {"JORV_SETTINGS", "8"}, {"JORV_SETTINGS_SCROLL", "2"},
        {"JORV_NEW_PROJECT", "1"}, {"JORV_VIEW_FOLDER", "0"}, {"JORV_EDIT_ROW", "0:bpm=96"},
        {"JORV_VOCAB_REMOVE", "Dub Techno"}};
    // The first two hooks both open page 4 at once. JORV_SETTINGS opens its page a turn later and
    // so ends up on top.
    EXPECT_EQ(r.go(), (Lines {"openSettings 4", "openSettings 4", "forgetLibrary all 1"}));
    // The two library edits wait for the second turn, because the folder view that has to come
    // before them is changed in the first. The scroll comes last, when the page is there to be
    // moved.
    EXPECT_EQ(r.later.schedule(), (Lines {"async", "async", "after 1500", "async", "second", "second"}));
    EXPECT_EQ(r.deferred(),
        (Lines {"startFreshProject", "openSettings 8", "viewFolder 0", "editLibraryRow 0 [96]",
            "removeVocab Dub Techno", "scrollSettingsPage 1"}));

    // The scroll is read only with JORV_SETTINGS.
    HookRun scroll;
    scroll.vars = {{"JORV_SETTINGS_SCROLL", "0.5"}};
    scroll.go();
    EXPECT_TRUE(scroll.later.entries.empty());
}

TEST(StartupHooksTest, LibraryPageValuesAreCutAsTheirHooksSay)
{
    // Items need both a band and a word: ":x" lacks the first, "none" the second, and both are
    // left out.
    EXPECT_EQ(parseViewTags("genre:House,:x,style: dark,none"),
        (std::vector<BandWord> {{"genre", "House"}, {"style", "dark"}}));
    EXPECT_EQ(parseSort("bpm: desc"), (Sort {"bpm", false}));
    // The direction is trimmed but must be in small letters: "DESC" sorts upwards like any other
    // word.
    EXPECT_EQ(parseSort("bpm: DESC"), (Sort {"bpm", true}));
    EXPECT_EQ(parseSort("Key"), (Sort {"Key", true}));
    // A leading colon leaves no column to cut off, so the whole text stays as the column while the
    // direction is still read.
    EXPECT_EQ(parseSort(":desc"), (Sort {":desc", false}));
    EXPECT_EQ(parseEditCell("3:bpm=120"), (CellEdit {3, "bpm", "120"}));
    EXPECT_EQ(parseEditCell("4:key=C minor"), (CellEdit {4, "key", "C minor"}));
    EXPECT_EQ(parseEditCell("3:genre"), (CellEdit {3, "genre", ""}));
    // With nothing but a space before "=", the text is not cut there: it becomes the column as a
    // whole, with an empty value. A missing row or column part refuses the item, as the next lines
    // show.
    EXPECT_EQ(parseEditCell("3: =x"), (CellEdit {3, "=x", ""}));
    EXPECT_EQ(parseEditCell(":bpm=1"), std::nullopt);
    EXPECT_EQ(parseEditCell("4"), std::nullopt);
    EXPECT_EQ(parseEditRow("0"), (RowEdit {0, ""}));
    EXPECT_EQ(parseEditRow("4:bpm= 128 "), (RowEdit {4, "128"}));
    EXPECT_EQ(parseEditRow("4:BPM=128"), (RowEdit {4, ""})); // "bpm=" counts case
    // "|" separates the items, so ";" and "=" can be used freely inside a specification. An item
    // without a colon has an empty one.
    EXPECT_EQ(parseVocabItems("instrument:name=sub;family=4|style"),
        (std::vector<VocabItem> {{"instrument", "name=sub;family=4"}, {"style", ""}}));
    EXPECT_EQ(parseWords(" /lib | /lib/a/b.wav"), (Words {"/lib", "/lib/a/b.wav"}));
    // The root may not be empty and the "|" must be there; otherwise there are no words at all.
    EXPECT_EQ(parseWords("|/x"), std::nullopt);
    EXPECT_EQ(parseWords("/x"), std::nullopt);
}

TEST(StartupHooksTest, PromptDumpReadsItsWordsWhenItRuns)
{
    HookRun r;
    r.vars = {{"JORV_PROMPT_DUMP", "/out/dump.txt"}};
    r.go();
    EXPECT_EQ(r.later.schedule(), (Lines {"after 1500"}));
    r.vars["JORV_WORDS"] = "/lib|/lib/s.wav"; // set after the constructor read the hooks
    EXPECT_EQ(r.deferred(), (Lines {"writePromptDump /out/dump.txt /lib|/lib/s.wav"}));
}

// ---- MIDI, editing, slicing, rolls and cards ----

TEST(StartupHooksTest, RoutingHooksCountFromOneAndSkipWhatIsOutside)
{
    // Players are counted from 1 and those outside 1 to 24 are skipped, not clamped. Channels are
    // clamped, 20 to 16, and both "*" and a missing channel give 0.
    EXPECT_EQ(parseMidiGlue("3:*,4:20,0:5,25:1,7"), (std::vector<MidiGlue> {{2, 0}, {3, 16}, {6, 0}}));
    // "+" means stereo only as the very last character, so the space in "3:2+ " makes it mono.
    // Input numbers are clamped after the step from 1 to 0: the huge negative one ends at -1
    // without overflowing, and 99 ends at 64.
    EXPECT_EQ(parseInputGlue("25:3+,3:2+ ,57:1,1:-9999999999,2:99"),
        (std::vector<InputGlue> {{24, 2, true}, {2, 1, false}, {0, -1, false}, {1, 64, false}}));

    HookRun r;
    r.vars = {{"JORV_MIDI_FAKE", " Keys , ,Pads"}, {"JORV_MIDI_GLUE", "3:*,0:5"}, {"JORV_GLUE", "25:3+"}};
    // The empty name in the middle of the device list is kept. Each routing hook refreshes the
    // badges once after its last item, even though "0:5" was skipped.
    EXPECT_EQ(r.go(),
        (Lines {"setMidiOpenDevices [Keys][][Pads]", "glueMidi 2 0", "refreshInputBadges", "glueInput 24 2 1",
            "refreshInputBadges"}));
}

TEST(StartupHooksTest, StripWideSwitchesAndRenderReadTheirValues)
{
    EXPECT_EQ(parseSnap("OFF"), (Snap {false, 0}));
    EXPECT_EQ(parseSnap(" off "), (Snap {false, 0}));
    EXPECT_EQ(parseSnap("9"), (Snap {true, 5}));
    EXPECT_EQ(parseSnap("-2"), (Snap {true, 0}));

    HookRun r;
    r.vars = {{"JORV_RENDER", "2x"}, {"JORV_EDIT", "0"}, {"JORV_TOP_ROW", "SHUT"}, {"JORV_NAMEPOP", "12"}};
    // "2x" is read as 2, and strip 12 is clamped to 7 for the name.
    EXPECT_EQ(r.go(), (Lines {"openRenderPage 2", "setParamsOpen 0", "setTopRowClosed 1", "popName 7"}));
    HookRun other;
    other.vars = {{"JORV_RENDER", "3"}, {"JORV_TOP_ROW", " shut"}};
    // Page 3 is not opened. The top row value is compared untrimmed, and whatever is not "shut"
    // opens the row, so the leading space gives 0.
    EXPECT_EQ(other.go(), (Lines {"setTopRowClosed 0"}));
}

TEST(StartupHooksTest, SliceSetsTheMethodAndItsArgument)
{
    const auto man = parseSlice("3:MAN:0.5;0.2;1.7");
    ASSERT_TRUE(man);
    EXPECT_EQ(man->type, 0);
    // The markers come back sorted and held within 0..1, so 1.7 becomes 1.0 and moves to the end.
    EXPECT_EQ(man->markers, (std::vector<float> {0.2f, 0.5f, 1.0f}));
    // Without a list there is no value, which differs from an empty list of markers.
    EXPECT_EQ(parseSlice("3:man")->markers, std::nullopt);
    // A grid of 0 is raised to 1, which keeps the division usable.
    EXPECT_EQ(parseSlice("3:beat:0")->gridDiv32, 1);
    EXPECT_EQ(parseSlice("3:beat:16")->gridDiv32, 16);
    EXPECT_EQ(parseSlice("3:hits:100")->transientAmount, 1.0f);
    EXPECT_EQ(parseSlice("3:hits:0")->transientAmount, 0.0f);
    // Words are matched whole: "manual" is not "man" and gives type 2, not 0.
    EXPECT_EQ(parseSlice("3:manual")->type, 2);
    EXPECT_EQ(parseSlice("3"), std::nullopt);

    HookRun r;
    r.vars = {{"JORV_SLICE", "3:beat:4"}};
    EXPECT_EQ(r.go(), (Lines {"setSlice 3 1", "refreshSlices 3"}));
    EXPECT_NE(std::find(r.target.calls.begin(), r.target.calls.end(), "syncControls 3"), r.target.calls.end());
}

TEST(StartupHooksTest, WaveformTapsAndDragsAreSynthesisedLater)
{
    // One item can hold several positions, which share one height, 0.05 unless a third part gives
    // it.
    EXPECT_EQ(parseSliceTaps("2:0.25;0.5"), (WaveTaps {2, {0.25f, 0.5f}, 0.05f}));
    EXPECT_EQ(parseSliceTaps("2:0.25:0.9")->y, 0.9f);
    EXPECT_EQ(parseSliceTaps("2"), std::nullopt);
    // A drag needs both its ends, so "1:0.3" is left out. The height is 0.5 when not given.
    EXPECT_EQ(parseSliceDrags("1:0.2:0.4,1:0.3,2:0.1:0.9:0.2"),
        (std::vector<WaveDrag> {{1, 0.2f, 0.4f, 0.5f}, {2, 0.1f, 0.9f, 0.2f}}));

    HookRun r;
    r.vars = {{"JORV_SLICE_TAP", "2:0.25;0.5"}, {"JORV_SLICE_DRAG", "1:0.2:0.4"}};
    EXPECT_TRUE(r.go().empty());
    EXPECT_EQ(r.deferred(), (Lines {"tapWaveform 2 0.25 0.05", "tapWaveform 2 0.5 0.05", "dragWaveform 1 0.5"}));
}

TEST(StartupHooksTest, EditWindowHooksActOnlyWhileItIsOpen)
{
    EXPECT_EQ(parseEditWin("2:roll "), (EditWin {2, 1}));
    EXPECT_EQ(parseEditWin("2"), (EditWin {2, 0}));
    // "1234" must match exactly, so "12345" starts nothing, while "LOOP" is accepted with its
    // space and capitals.
    EXPECT_EQ(parseWinRec("1234, LOOP,12345,x"), (std::vector<WinRec> {WinRec::countIn, WinRec::overdub}));

    HookRun closed;
    closed.vars
        = {{"JORV_WIN_REC", "loop"}, {"JORV_DEMO_PATTERN", "1"}, {"JORV_ROLL_LOOP", "0,2"}, {"JORV_ROLL_LEN", "2"}};
    // With `editStrip` at -1 all four hooks stay silent; none of them opens the window itself.
    EXPECT_TRUE(closed.go().empty());

    HookRun open;
    // JORV_ROLL comes earlier in the table and opens the window, which is what lets the other four
    // act in the same start.
    open.vars = {{"JORV_ROLL", "2"}, {"JORV_WIN_REC", "1234,1234"}, {"JORV_DEMO_PATTERN", "10"},
        {"JORV_ROLL_LOOP", "0.5,2.004"}, {"JORV_ROLL_LEN", "-0.2"}};
    // Loop values are turned into whole hundredths, 2.004 into 200, and a negative length becomes
    // -1. The count-in given twice is carried out twice.
    EXPECT_EQ(open.go(),
        (Lines {"showEditWindow 2 1", "winRec countIn", "winRec countIn", "setEditNotes 17", "rollLoop 50 200",
            "rollLength -1"}));
}

TEST(StartupHooksTest, CardNotesViewsAndFillsGoToTheirStrips)
{
    // Empty items are skipped, not counted as a strip, since each item names its own strip.
    // Without a word the plain line is meant.
    EXPECT_EQ(parseCardNotes("0:kit,1:wide,,2, 3 : KIT "),
        (std::vector<CardNotesItem> {
            {0, CardNotes::kit}, {1, CardNotes::wide}, {2, CardNotes::line}, {3, CardNotes::kit}}));
    EXPECT_EQ(parseCardViews("4,5:wave,,6:ROLL"), (std::vector<CardView> {{4, true}, {5, false}, {6, true}}));
    // Both pitches for strip 2 are kept, in their order, so one value can make several drags. "4"
    // has no amount and is left out.
    EXPECT_EQ(parseCardPitches("2:12, 2:-3 ,4"), (std::vector<CardPitch> {{2, 12.0f}, {2, -3.0f}}));
    EXPECT_EQ(parseCardTap("1:0.5:0.5"), (CardTap {1, 0.5f, 0.5f, 1}));
    EXPECT_EQ(parseCardTap("1:0.5:0.5:2")->clicks, 2);
    EXPECT_EQ(parseCardTap("1:0.5:0.5:-1")->clicks, 1);
    EXPECT_EQ(parseCardTap("1:0.5"), std::nullopt);
    // A drag takes two points, so three numbers after the strip are not enough.
    EXPECT_EQ(parseCardDrag("1:0:0:1"), std::nullopt);

    HookRun r;
    r.vars = {{"JORV_CARD_NOTES", "0:kit,1:wide,,2"}, {"JORV_DEMO_FILL", "3"}, {"JORV_CARD_TAP", "1:0.5:0.5:2"}};
    // The counts tell the patterns apart: 34 notes for the kit, 17 for the wide line with its
    // extra long note and 16 for the plain line and the fill.
    EXPECT_EQ(r.go(), (Lines {"applyPattern 0 34", "applyPattern 1 17", "applyPattern 2 16", "applyFill 3 16"}));
    EXPECT_EQ(r.deferred(), (Lines {"tapRoll 1 2"}));
}

TEST(StartupHooksTest, DemonstrationNotesAreBuiltAsDescribed)
{
    const auto line = demoLine(-12);
    ASSERT_EQ(line.size(), 17u);
    // The strength works out as 0.35 + 0.6 / 6 = 0.45.
    EXPECT_EQ(line[3], (Note {1.5, 0.4, 10, 0.35f + 0.6f * 1.0f / 6.0f})); // (5 * 3) % 7 = 1
    // The optional pitch adds one note at the end of the list, held for 8.0 from the start.
    // Without it the line has 16 notes.
    EXPECT_EQ(line[16], (Note {0.0, 8.0, -12, 0.9f}));
    EXPECT_EQ(demoLine(std::nullopt).size(), 16u);

    const auto kit = kitPattern();
    ASSERT_EQ(kit.size(), 34u);
    EXPECT_EQ(kit[0], (Note {0.0, 0.25, 0, 0.95f}));
    EXPECT_EQ(kit[1], (Note {2.5, 0.25, 0, 0.95f}));
    EXPECT_EQ(kit[13], (Note {3.5, 0.2, 4, 0.5f}));
    // Note 15 is note 0 again, 4.0 later. The list is not sorted by time: the last note starts at
    // 0.0, so code that needs time order cannot take it from the list.
    EXPECT_EQ(kit[15], (Note {4.0, 0.25, 0, 0.95f}));
    EXPECT_EQ(kit[33], (Note {0.0, 1.0, 7, 0.7f}));

    const auto fill = demoFill();
    ASSERT_EQ(fill.size(), 16u);
    EXPECT_FLOAT_EQ(fill.front().vel, 0.3f);
    EXPECT_FLOAT_EQ(fill.back().vel, 1.0f);
    EXPECT_EQ(fill[4].start, 1.0);
}

TEST(StartupHooksTest, RollFillWaitsOrActsAtOnceAndLoopsZoomOnTheFaderScale)
{
    // Zero or a negative delay gives no value, which means acting at once, not scheduling with 0
    // ms. The upper limit is one minute.
    EXPECT_EQ(parseRollFill("3:0"), (RollFill {3, std::nullopt}));
    EXPECT_EQ(parseRollFill("3:-5"), (RollFill {3, std::nullopt}));
    EXPECT_EQ(parseRollFill("3:90000"), (RollFill {3, 60000}));

    HookRun now;
    now.vars = {{"JORV_ROLL_FILL", "3:0"}};
    EXPECT_EQ(now.go(), (Lines {"showEditWindow 3 1", "setFillView 1"}));
    HookRun later;
    // The window is already on strip 3, so the deferred action switches the view without opening
    // it again.
    later.target.editStrip = 3;
    later.vars = {{"JORV_ROLL_FILL", "3:90000"}};
    EXPECT_TRUE(later.go().empty());
    EXPECT_EQ(later.later.schedule(), (Lines {"after 60000"}));
    EXPECT_EQ(later.deferred(), (Lines {"setFillView 1"})); // already on strip 3

    const auto loop = parseRollLoop("1,2,0.5,2");
    EXPECT_EQ(loop, (RollLoop {100, 200, 0.5f, 2.0}));
    EXPECT_EQ(parseRollLoop("1"), std::nullopt);
    // z = 0 shows the whole extent, 1 the loop alone.
    EXPECT_DOUBLE_EQ(loopZoom(0.0, 8.0, 32.0), 0.25);
    EXPECT_DOUBLE_EQ(loopZoom(1.0, 8.0, 32.0), 8.0);
    // The middle of the scale is the geometric mean, about 1.41, not the arithmetic 4.125, so
    // equal steps of the fader change the zoom by equal factors.
    EXPECT_DOUBLE_EQ(loopZoom(0.5, 8.0, 32.0), std::sqrt(0.25 * 8.0));
    EXPECT_EQ(parseRollLength("2"), 200);
    EXPECT_EQ(parseRollLength("0"), 0);
    EXPECT_EQ(parseRollLength("-1"), -1);
    // Half a hundredth gives 1 and not 0, so a tiny length stays distinct from the value that 0
    // gives.
    EXPECT_EQ(parseRollLength("0.005"), 1);
}

TEST(StartupHooksTest, StripNumbersOutsideTheStripsDoNothingForTheMenusOfAStrip)
{
    HookRun r;
    // -1 and 8 are skipped, not clamped as the name pop-up does with 12, so just the edit is
    // scheduled. Its text has no "genre=", which leaves the genre empty.
    r.vars = {{"JORV_GEAR", "-1"}, {"JORV_META_SAVE", "8"}, {"JORV_META_EDIT", "2:style=x"}};
    r.go();
    EXPECT_EQ(r.later.schedule(), (Lines {"after 500"}));
    EXPECT_EQ(r.deferred(), (Lines {"editSampleMeta 2 []"}));
    HookRun genre;
    genre.vars = {{"JORV_META_EDIT", "2:genre= house "}, {"JORV_GEAR", "7"}};
    genre.go();
    EXPECT_EQ(genre.deferred(), (Lines {"showGearMenu 7", "editSampleMeta 2 [house]"}));
}

// The framework closes a pop-up menu at once while none of the program's windows has the
// focus, as on a busy machine the main window may not have yet: the gear menu waits for it,
// looking every 100 ms, and opens anyway after its last look.
TEST(StartupHooksTest, TheGearMenuWaitsUntilAMenuWouldStayOpen)
{
    struct Case {
        int staysAtLook; // -1: never
        int waits; // the looks of 100 ms before it opens
    };
    // The last case takes its count from the constant, so the test follows when the number of
    // looks changes.
    for (const Case c : {Case {0, 0}, Case {3, 3}, Case {-1, kGearMenuLooks}}) {
        SCOPED_TRACE(c.staysAtLook);
        HookRun r;
        r.vars = {{"JORV_GEAR", "4"}};
        r.target.menuStaysAtLook = c.staysAtLook;
        r.go();
        EXPECT_EQ(r.later.schedule(), (Lines {"after 500"}));
        r.deferred();
        // Each `deferred` runs one look, and a look that fails schedules the next 100 ms later.
        // With 3, the looks 1 to 3 fail and the fourth opens the menu, so the loop runs three
        // times.
        for (int look = 0; look < c.waits; ++look) {
            ASSERT_EQ(r.later.schedule(), (Lines {"after 100"})) << look;
            EXPECT_TRUE(r.target.calls.empty());
            r.deferred();
        }
        EXPECT_EQ(r.target.calls, (Lines {"showGearMenu 4"}));
        // Once the menu is open no further look may be left over, or it would be opened a second
        // time.
        EXPECT_TRUE(r.later.entries.empty());
    }
}

} // namespace
} // namespace jorv::ui::hooks
