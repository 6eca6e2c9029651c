// The tracks view's list and tree, driven without a window: these tests prove the song
// order of every column (values before blanks, ties by title then path), the row texts, the
// column geometry the header's clicks use, the folder tree's counts and nesting with roots
// inside roots, folder selection and its ancestors, landed analyses updating or dropping a
// row, the arrow keys, folder drops and what the folder menu offers.
#include "ui/tracks/TracksPanel.h"

#include "app/widgets/FolderRow.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace trackspanel_test {
namespace {

using jorv::ui::TracksPanel;
namespace tracklist = jorv::ui::tracklist;

// The path is built from the title, so two rows with different titles also differ in path. The
// defaults describe a song with nothing known: 0 for bpm and seconds and -1 for the key root,
// because root 0 is a real key (C in the cases below).
tracklist::Row row(const char* title, double bpm = 0.0, int keyRoot = -1, bool minor = false, double seconds = 0.0)
{
    tracklist::Row r;
    r.title = title;
    r.path = std::string("/m/") + title;
    r.bpm = bpm;
    r.keyRoot = keyRoot;
    r.keyMinor = minor;
    r.seconds = seconds;
    return r;
}

// order() hands back indices into rows rather than sorted rows, so they are turned into titles
// here and a failed comparison prints readable names.
std::vector<std::string> titles(const std::vector<tracklist::Row>& rows, const std::vector<int>& order)
{
    std::vector<std::string> out;
    for (const int i : order)
        out.push_back(rows[static_cast<std::size_t>(i)].title);
    return out;
}

TEST(TrackListTest, OrdersByEachColumn)
{
    struct Case {
        const char* name;
        std::vector<tracklist::Row> rows;
        tracklist::Column column;
        bool ascending;
        std::vector<std::string> want;
    };
    // In the bpm case 127.96 and 128.04 both round to 128.0, so the title decides, and it still
    // runs a before b while bpm runs down. In the time case 10.4 and 9.6 both round to 10 seconds.
    // Key roots count semitones from C: C (0) and Am (9 minor) share one place on the circle, and
    // Em (4 minor) and G (7) share the next. Blank rows come last whichever way the column runs.
    const std::vector<Case> cases {
        {"bpm down, blanks last, equal tenths tie by title",
            {row("none"), row("b", 127.96), row("a", 128.04), row("slow", 90.0), row("fast", 174.0)}, tracklist::Bpm,
            false, {"fast", "a", "b", "slow", "none"}},
        {"key up round the circle of fifths",
            {row("G", 0, 7, false), row("none"), row("Em", 0, 4, true), row("C", 0, 0, false), row("Am", 0, 9, true)},
            tracklist::Key, true, {"Am", "C", "Em", "G", "none"}},
        {"time down by whole seconds", {row("x", 0, -1, false, 10.4), row("y", 0, -1, false, 9.6), row("z")},
            tracklist::Time, false, {"x", "y", "z"}},
        {"titles in natural order", {row("Track 10"), row("track 2"), row("Track 1"), row("")}, tracklist::Title, true,
            {"Track 1", "track 2", "Track 10", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(c.rows, tracklist::order(c.rows, c.column, c.ascending)), c.want) << c.name;
}

TEST(TrackListTest, RowTexts)
{
    struct Time {
        double seconds;
        const char* text;
    };
    // Rounding has to come before the split into hours, minutes and seconds: 3599.6 becomes 3600
    // and reads 1:00:00, where splitting first could give 59:60. 3729 is 1 h, 2 min and 9 s, so
    // minutes are padded once there is an hour. Zero and negative lengths give no text.
    for (const Time t : {Time {3599.6, "1:00:00"}, Time {59.4, "0:59"}, Time {0.0, ""}, Time {245.0, "4:05"},
             Time {3729.0, "1:02:09"}, Time {-3.0, ""}})
        EXPECT_EQ(tracklist::timeText(t.seconds), t.text) << t.seconds;

    struct Bpm {
        double bpm;
        const char* text;
    };
    // Bpm is rounded to tenths and a zero tenth is dropped: 128.04 becomes 128.0 and reads 128,
    // while 127.5 keeps its decimal. Zero stands for unknown and gives a placeholder instead of a
    // number.
    for (const Bpm b : {Bpm {127.95, "128"}, Bpm {127.5, "127.5"}, Bpm {128.04, "128"}, Bpm {0.0, "\xe2\x80\x94"}})
        EXPECT_EQ(tracklist::bpmText(b.bpm), b.text) << b.bpm;
}

TEST(TrackListTest, ColumnGeometry)
{
    // Up to 299 px there is no TIME column: KEY ends at the right edge.
    const auto narrow = tracklist::columns(299);
    EXPECT_EQ(narrow[tracklist::Time].w, 0);
    // With TIME gone, KEY is 32 wide and starts at 267, so its last pixel is 298, the one columnAt
    // is asked about below.
    EXPECT_EQ(narrow[tracklist::Key].x + narrow[tracklist::Key].w, 299);
    EXPECT_EQ(narrow[tracklist::Key].w, 32);
    EXPECT_EQ(narrow[tracklist::Bpm].w, 34);
    EXPECT_EQ(tracklist::columnAt(299, 298), tracklist::Key);
    const auto wide = tracklist::columns(400);
    // TIME is the last 40 pixels, 360 to 399, so the click at 399 still belongs to it.
    EXPECT_EQ(wide[tracklist::Time].x, 360);
    EXPECT_EQ(tracklist::columnAt(400, 399), tracklist::Time);
    EXPECT_EQ(tracklist::columnAt(400, 3), -1) << "the inset belongs to no column";
    // TITLE takes 58 % of what is left, ties to even: (400 - 8 - 40 - 36 - 42) = 274 -> 158.92 -> 159.
    EXPECT_EQ(wide[tracklist::Title].w, 159);
    EXPECT_EQ(wide[tracklist::Artist].x, 8 + 159);
    // These widths are smaller than the fixed columns together. At 20 px, taking off the inset of
    // 8 and the narrow 32 and 34 would leave -54 for the text columns, so the result must be held
    // at zero or above.
    for (int w : {0, 5, 20})
        for (const auto& s : tracklist::columns(w))
            EXPECT_GE(s.w, 0) << w;
}

// Member order matters: gui sets up JUCE's message handling before panel is built and, as members
// are destroyed in reverse, outlives it.
struct TracksPanelTest : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    TracksPanel panel;

    // Folder and title are cut from the path at its last slash: "/m/a/x/one.wav" gives "/m/a/x"
    // and "one.wav". State 0 is a song still waiting for its analysis, 1 one that has landed. The
    // 200 seconds are what later reads as 3:20.
    static TracksPanel::Entry entry(const juce::String& path, int state = 1, double bpm = 120.0)
    {
        TracksPanel::Entry e;
        e.file = path;
        e.path = path.toStdString();
        e.folder = path.upToLastOccurrenceOf("/", false, false);
        e.title = path.fromLastOccurrenceOf("/", false, false);
        e.state = state;
        e.bpm = bpm;
        e.seconds = 200.0;
        return e;
    }
    // Returns the count of the first node with this path. That matters when a root lies inside
    // another, because the same path then has two nodes. -1 means no such node, as distinct from 0
    // for an empty folder.
    int countOf(const juce::String& path) const
    {
        for (const auto& n : panel.folders)
            if (n.path.getFullPathName() == path)
                return n.count;
        return -1;
    }
    // The panel needs a size because the header's width decides where the columns lie, and the
    // click test reads it.
    TracksPanelTest() { panel.setSize(600, 400); }
};

TEST_F(TracksPanelTest, TheFolderTreeCountsSongsUnderTheFirstRootHoldingThem)
{
    panel.setRows({juce::File("/m"), juce::File("/m/b"), juce::File("/empty")},
        {entry("/m/top.wav"), entry("/m/a/x/one.wav"), entry("/m/a/two.wav"), entry("/m/b/three.wav")});
    EXPECT_EQ(countOf("/m"), 4) << "the nested root's song counts under the first root";
    EXPECT_EQ(countOf("/m/b"), 1) << "a child node of /m, not the second root";
    EXPECT_EQ(countOf("/m/a"), 2);
    EXPECT_EQ(countOf("/m/a/x"), 1);
    EXPECT_EQ(countOf("/empty"), 0);
    ASSERT_EQ(panel.rootFolders.size(), 3u);
    // Roots start open; /m/a is not, so /m/a/x is not listed.
    std::vector<juce::String> shown;
    for (const int n : panel.visibleFolders)
        shown.push_back(panel.folders[static_cast<std::size_t>(n)].path.getFullPathName());
    // /m/b is listed twice, once as a child of /m and once as a root of its own. The songs are
    // still counted once, so the counter below says 4.
    EXPECT_EQ(shown, (std::vector<juce::String> {"/m", "/m/a", "/m/b", "/m/b", "/empty"}));
    EXPECT_EQ(panel.counterText(), juce::String(juce::CharPointer_UTF8("ALL FOLDERS \xc2\xb7 4 TRACKS")));

    // Choosing a deep folder opens its ancestors and limits the list; choosing it again goes
    // back to all folders.
    panel.selectFolder(juce::File("/m/a/x"));
    EXPECT_TRUE(panel.open.count("/m/a"));
    EXPECT_EQ(panel.order.size(), 1u);
    EXPECT_EQ(panel.counterText(), juce::String(juce::CharPointer_UTF8("X \xc2\xb7 1 TRACK")));
    auto* model = panel.folderList.getModel();
    // A list row is not a folder index: visibleFolders maps the row to an index into folders, so
    // the row for /m/a/x has to be searched for.
    int xRow = -1;
    for (int r = 0; r < model->getNumRows(); ++r)
        if (panel.folders[static_cast<std::size_t>(panel.visibleFolders[static_cast<std::size_t>(r)])].path
            == juce::File("/m/a/x"))
            xRow = r;
    ASSERT_GE(xRow, 0);
    // Passing nullptr asks the model for a new component, which the caller then owns, hence the
    // unique_ptr.
    std::unique_ptr<juce::Component> c(model->refreshComponentForRow(xRow, false, nullptr));
    auto* folderRow = dynamic_cast<jorv::ui::FolderRow*>(c.get());
    ASSERT_NE(folderRow, nullptr);
    EXPECT_TRUE(folderRow->chosen);
    // Calls what a click on the row would call. The folder is already chosen, so this clears the
    // choice and all four songs return.
    folderRow->onChoose();
    EXPECT_EQ(panel.selectedFolder, juce::File());
    EXPECT_EQ(panel.order.size(), 4u);

    // A folder outside every root is forgotten by the next rows.
    panel.selectFolder(juce::File("/m/a"));
    // Only /m/b/three.wav lies under the remaining root, so the other three entries go, and with
    // them the selection of /m/a.
    panel.setRoots({juce::File("/m/b")});
    EXPECT_EQ(panel.selectedFolder, juce::File());
    EXPECT_EQ(panel.entries.size(), 1u);
}

TEST_F(TracksPanelTest, LandedAnalysesUpdateOrDropRows)
{
    panel.setRows({juce::File("/m")}, {entry("/m/a/song.wav", 0, 0.0), entry("/m/loop.wav", 0, 0.0)});
    // This reference is used only before the first landed() call. Later checks fetch front()
    // again, since landed() can remove entries.
    const auto& e = panel.entries.front();
    EXPECT_EQ(panel.bpmText(e), juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")));
    EXPECT_EQ(panel.keyText(e), juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")));
    EXPECT_TRUE(panel.counterText().endsWith("2 READING"));

    panel.landed("/m/a/song.wav", true, 0.0, true, 127.95, 9, true, false);
    EXPECT_EQ(panel.entries.front().seconds, 200.0) << "a length of 0 keeps the old one";
    EXPECT_EQ(panel.entries.front().state, 1);
    EXPECT_EQ(panel.bpmText(panel.entries.front()), "128");
    EXPECT_EQ(panel.keyText(panel.entries.front()), "Am");
    EXPECT_EQ(panel.timeText(panel.entries.front()), "3:20");

    // This result brings neither bpm nor key. The row stays in the list, but its text differs from
    // the one shown while waiting.
    panel.landed("/m/a/song.wav", true, 1500.0, false, 0.0, -1, false, true);
    EXPECT_EQ(panel.entries.front().state, 3);
    EXPECT_EQ(panel.bpmText(panel.entries.front()), juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")));

    EXPECT_EQ(countOf("/m"), 2);
    // The second argument says whether the file is a track at all. False removes the entry and
    // also lowers the folder count from 2 to 1.
    panel.landed("/m/loop.wav", false, 0.0, false, 0.0, -1, false, false);
    EXPECT_EQ(panel.entries.size(), 1u) << "not a track: the row goes";
    EXPECT_EQ(countOf("/m"), 1);
    panel.landed("/m/unknown.wav", true, 1.0, true, 1.0, 1, false, false); // nothing happens
    EXPECT_EQ(panel.entries.size(), 1u);
}

TEST_F(TracksPanelTest, KeysSortingDropsAndTheFolderMenu)
{
    panel.setRows({juce::File("/m")}, {entry("/m/b.wav", 1, 90.0), entry("/m/a.wav", 1, 120.0)});
    // Down with nothing selected takes the first row; Up on the first row keeps it.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    // The keys follow the sorted list, not the order given to setRows: a.wav was passed second but
    // comes first by title.
    EXPECT_EQ(panel.selectedTrack, "/m/a.wav");
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(panel.selectedTrack, "/m/a.wav");
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(panel.selectedTrack, "/m/b.wav");
    // An unhandled key must return false so that JUCE can offer it to other components.
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress('x')));

    // A new column starts ascending, so 90 bpm comes first. Sorting by the same column again flips
    // the direction and puts 120 first.
    panel.sortBy(tracklist::Bpm);
    EXPECT_EQ(panel.entries[static_cast<std::size_t>(panel.order.front())].file, "/m/b.wav");
    panel.sortBy(tracklist::Bpm);
    EXPECT_FALSE(panel.ascending);
    EXPECT_EQ(panel.entries[static_cast<std::size_t>(panel.order.front())].file, "/m/a.wav");
    // A click on the header's TIME word sorts by time.
    panel.resized();
    const auto spans = tracklist::columns(panel.header.getWidth());
    // Column spans are relative to the header, while the event below is in panel coordinates, so
    // the header's own position is added. Two pixels more lands inside the column.
    const juce::Point<int> time(panel.header.getX() + spans[tracklist::Time].x + 2, panel.header.getCentreY());
    panel.mouseDown(
        juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), time.toFloat(), juce::ModifierKeys(), 0.0f,
            0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, juce::Time(), time.toFloat(), juce::Time(), 1, false));
    EXPECT_EQ(panel.sortColumn, tracklist::Time);

    // Two folders and a file dropped: two calls.
    juce::TemporaryFile a, b;
    // TemporaryFile only picks an unused name, so the directories must be made before the panel
    // can tell them from plain files.
    ASSERT_TRUE(a.getFile().createDirectory());
    ASSERT_TRUE(b.getFile().createDirectory());
    const juce::File plain
        = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("x", ".wav");
    ASSERT_TRUE(plain.create());
    std::vector<juce::File> dropped;
    panel.onFolderDropped = [&](const juce::File& f) { dropped.push_back(f); };
    const juce::StringArray files {
        a.getFile().getFullPathName(), plain.getFullPathName(), b.getFile().getFullPathName()};
    // One folder among the files is enough to accept the drag; the plain file is left out only on
    // the drop.
    EXPECT_TRUE(panel.isInterestedInFileDrag(files));
    EXPECT_FALSE(panel.isInterestedInFileDrag({plain.getFullPathName()}));
    panel.filesDropped(files, 0, 0);
    EXPECT_EQ(dropped, (std::vector<juce::File> {a.getFile(), b.getFile()}));
    plain.deleteFile();
    a.getFile().deleteRecursively();
    b.getFile().deleteRecursively();

    // The menu: rescan on every folder when the owner rescans, forget only on roots.
    panel.setRows({juce::File("/m")}, {entry("/m/sub/c.wav")});
    // Roots and children are indices into folders, so they are read after setRows has rebuilt the
    // tree.
    const int root = panel.rootFolders.front();
    const int sub = panel.folders[static_cast<std::size_t>(root)].children.front();
    EXPECT_EQ(panel.folderMenu(root).getNumItems(), 1) << "no owner callbacks: only the file manager";
    std::vector<juce::File> rescans, forgets;
    panel.onRescan = [&](const juce::File& f) { rescans.push_back(f); };
    panel.onForget = [&](const juce::File& f) { forgets.push_back(f); };
    // Each owner callback adds its item: a root has the file manager, rescan and forget, a
    // subfolder only the first two.
    EXPECT_EQ(panel.folderMenu(root).getNumItems(), 3);
    EXPECT_EQ(panel.folderMenu(sub).getNumItems(), 2);
    // Item 2 is rescan and item 3 is forget. Running them directly avoids opening a menu, and 0 is
    // what a JUCE menu returns when nothing was picked.
    panel.runFolderMenu(sub, 2);
    panel.runFolderMenu(sub, 3); // not a root: nothing
    panel.runFolderMenu(root, 3);
    panel.runFolderMenu(root, 0); // dismissed
    EXPECT_EQ(rescans, (std::vector<juce::File> {juce::File("/m/sub")}));
    EXPECT_EQ(forgets, (std::vector<juce::File> {juce::File("/m")}));
}

} // namespace
} // namespace trackspanel_test
