// The folder tree counts the samples at or below each folder from the library's roots down,
// gives a node to every folder between a root and a sample (even one without samples of its
// own), orders sub-folders naturally ignoring case, opens every root while nothing is open,
// opens a chosen folder's ancestors but not the folder, and leaves entries outside every root
// uncounted; folders whose paths differ only in case are two folders. A row toggles from its
// arrow zone, chooses elsewhere, and ignores a drag.
#include "ui/library/FolderTree.h"

#include "app/tests/TestHome.h"
#include "app/widgets/FolderRow.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace tree = jorv::ui::foldertree;

// The panel's four folder members and the two steps over them.
struct FolderTree {
    std::vector<tree::Node> nodes;
    std::vector<int> roots;
    std::set<juce::String> open;
    std::vector<int> rows;

    void rebuild(const std::vector<juce::File>& folders, const std::vector<juce::String>& entries)
    {
        tree::rebuild(nodes, roots, open, folders, entries);
        flatten();
    }
    void flatten() { rows = tree::flatten(nodes, roots, open); }
    void openAncestors(const juce::File& f)
    {
        tree::openAncestors(open, f);
        flatten();
    }
    const tree::Node* nodeAtRow(int r) const
    {
        return r >= 0 && r < static_cast<int>(rows.size())
            ? &nodes[static_cast<std::size_t>(rows[static_cast<std::size_t>(r)])]
            : nullptr;
    }
};

std::vector<juce::String> names(const FolderTree& t)
{
    std::vector<juce::String> out;
    for (int r = 0; r < static_cast<int>(t.rows.size()); ++r)
        out.push_back(t.nodeAtRow(r)->name + ":" + juce::String(t.nodeAtRow(r)->count));
    return out;
}

TEST(FolderTreeTest, CountsNodesAndOpening)
{
    FolderTree t;
    const std::vector<juce::File> roots {juce::File("/L"), juce::File("/M")};
    const std::vector<juce::String> entries {
        "/L", "/L/Drums", "/L/Drums/Sub", "/L/Keys/Deep/Pads", "/L/Kit 10", "/L/kit 2", "/L/Kit 1", "/Elsewhere/x"};
    t.rebuild(roots, entries);
    // Roots open at first; Drums, Keys and the kits are closed.
    EXPECT_EQ(
        names(t), (std::vector<juce::String> {"L:7", "Drums:2", "Keys:1", "Kit 1:1", "kit 2:1", "Kit 10:1", "M:0"}));

    t.open.insert("/L/Drums");
    t.open.insert("/L/Keys");
    t.flatten();
    EXPECT_EQ(names(t),
        (std::vector<juce::String> {
            "L:7", "Drums:2", "Sub:1", "Keys:1", "Deep:1", "Kit 1:1", "kit 2:1", "Kit 10:1", "M:0"}));
    const auto* deep = t.nodeAtRow(4);
    EXPECT_EQ(deep->depth, 2);
    EXPECT_TRUE(deep->hasChildren) << "Deep holds no sample itself but leads to Pads";
    EXPECT_EQ(t.nodeAtRow(99), nullptr);

    // Rebuilding keeps what is open; closing everything opens the roots again.
    t.rebuild(roots, entries);
    EXPECT_EQ(t.rows.size(), 9u);
    t.open.clear();
    t.rebuild(roots, entries);
    EXPECT_EQ(t.rows.size(), 7u);
}

TEST(FolderTreeTest, ChoosingAFolderOpensItsAncestorsOnly)
{
    FolderTree t;
    t.rebuild({juce::File("/L")}, {"/L/Drums/Sub/Deeper"});
    t.open.clear();
    t.openAncestors(juce::File("/L/Drums/Sub"));
    EXPECT_EQ(t.open, (std::set<juce::String> {"/L", "/L/Drums"}));
    EXPECT_EQ(names(t), (std::vector<juce::String> {"L:1", "Drums:1", "Sub:1"}));
}

TEST(FolderTreeTest, FoldersDifferingOnlyInCaseAreTwoFolders)
{
    // The file system here tells "/L" from "/l": each root counts only its own samples.
    FolderTree t;
    t.rebuild({juce::File("/L"), juce::File("/l")}, {"/L/Drums", "/l", "/l/drums"});
    EXPECT_EQ(names(t), (std::vector<juce::String> {"L:1", "Drums:1", "l:2", "drums:1"}));
}

TEST(FolderTreeTest, RowPressesToggleChooseOrNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::ui::FolderRow row;
    row.setBounds(0, 0, 200, 18);
    row.depth = 1;
    int toggles = 0, chooses = 0;
    row.onToggle = [&toggles] { ++toggles; };
    row.onChoose = [&chooses] { ++chooses; };
    struct Case {
        bool hasChildren;
        float x;
        bool dragged;
        int toggles, chooses;
    };
    const Case cases[] = {
        {true, 31.0f, false, 1, 0}, // inside depth x 12 + 20
        {true, 32.0f, false, 0, 1},
        {false, 5.0f, false, 0, 1},
        {true, 31.0f, true, 0, 0},
        {true, 120.0f, true, 0, 0},
    };
    for (const Case& c : cases) {
        toggles = chooses = 0;
        row.hasChildren = c.hasChildren;
        const juce::Point<float> at {c.x, 9.0f};
        row.mouseUp(jorv::ui::test::mouse(row, at, c.dragged ? juce::Point<float> {at.x + 40.0f, 9.0f} : at,
            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1, c.dragged));
        EXPECT_EQ(toggles, c.toggles) << c.x;
        EXPECT_EQ(chooses, c.chooses) << c.x;
    }
}

TEST(FolderTreeTest, TheFileManagerOpensOnlyAnExistingFolder)
{
    jorv::test::ScopedHome home;
    const juce::File file = home.home().getChildFile("a.wav");
    file.replaceWithText("x");
    EXPECT_FALSE(jorv::ui::showInFileManager(file));
    EXPECT_FALSE(jorv::ui::showInFileManager(home.home().getChildFile("missing")));
    EXPECT_FALSE(jorv::ui::showInFileManager(juce::File()));
}

} // namespace
