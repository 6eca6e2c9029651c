/*
 * Turns the library folders and the entries' folder paths into a tree of counted nodes, then into
 * the flat list of rows that the list box shows. `rebuildFolders` runs both steps; toggling or
 * choosing a folder alters the open set and flattens again without recounting. Roots, children and
 * rows are indexes into `folderNodes`, which a rebuild renumbers, while the open and chosen
 * folders are kept by path and so carry over. `FolderModel` fills the row components from that
 * state, and their callbacks lead back to the panel.
 */
#include "ui/library/FolderTree.h"

#include "app/Diagnostics.h"
#include "app/widgets/FolderRow.h"
#include "services/library/TagLibrary.h"

#include <algorithm>
#include <functional>
#include <map>

namespace jorv::ui {

namespace {

// Gives "/a" for "/a/b" and "/" for "/a". "/" is its own parent, which is how openAncestors knows
// it has reached the top.
juce::String folderTreeParent(const juce::String& path)
{
    const int slash = path.lastIndexOfChar('/');
    return slash <= 0 ? juce::String("/") : path.substring(0, slash);
}

void folderTreeMenu(SamplesPanel& panel, const juce::File& folder)
{
    juce::PopupMenu menu;
    menu.addItem("Show in file manager", [folder] {
        if (!showInFileManager(folder))
            diag::log("samples: could not show " + folder.getFullPathName() + " in the file manager");
    });
    // The menu is answered after this function has returned, so the callback holds the folder by
    // value and the panel through a SafePointer, and tests the handler again.
    if (panel.onForgetFolder)
        menu.addItem("Forget this folder", [safe = juce::Component::SafePointer<SamplesPanel>(&panel), folder] {
            if (auto* p = safe.getComponent(); p != nullptr && p->onForgetFolder)
                p->onForgetFolder(folder);
        });
    menu.showMenuAsync(juce::PopupMenu::Options());
}

} // namespace

namespace foldertree {

void rebuild(std::vector<Node>& nodes, std::vector<int>& roots, std::set<juce::String>& open,
    const std::vector<juce::File>& libraryFolders, const std::vector<juce::String>& entryFolders)
{
    nodes.clear();
    roots.clear();
    std::map<juce::String, int> byPath;
    // Returns an index, not a pointer, because nodes are still being added and the vector may move
    // them. A path already known keeps its first node and depth.
    auto nodeFor = [&nodes, &byPath](const juce::File& folder, int depth) {
        const juce::String path = folder.getFullPathName();
        if (const auto it = byPath.find(path); it != byPath.end())
            return it->second;
        Node n;
        n.folder = folder;
        n.name = folder.getFileName();
        n.depth = depth;
        nodes.push_back(std::move(n));
        const int index = static_cast<int>(nodes.size()) - 1;
        byPath.emplace(path, index);
        return index;
    };
    for (const auto& folder : libraryFolders)
        roots.push_back(nodeFor(folder, 0));

    // Most entries share their folder with others: each folder's chain is found once.
    std::map<juce::String, std::vector<int>> chains; // entry folder -> its root, then its chain
    for (const auto& text : entryFolders) {
        auto it = chains.find(text);
        if (it == chains.end()) {
            // Stays empty for a path that is relative or outside the roots; that result is cached
            // too and counts nowhere.
            std::vector<int> found;
            if (juce::File::isAbsolutePath(text)) {
                const juce::File f(text);
                int root = -1;
                for (const int r : roots) {
                    const juce::File& rf = nodes[static_cast<std::size_t>(r)].folder;
                    if (rf.getFullPathName() == f.getFullPathName() || f.isAChildOf(rf)) {
                        root = r;
                        break;
                    }
                }
                if (root >= 0) {
                    const juce::File rootFolder = nodes[static_cast<std::size_t>(root)].folder;
                    std::vector<juce::File> chain;
                    juce::String at = f.getFullPathName();
                    // For root /lib and entry folder /lib/drums/kicks the climb adds kicks, then
                    // puts drums in front of it, and stops at /lib. An entry directly in the root
                    // leaves the chain empty and counts for the root alone.
                    while (at != rootFolder.getFullPathName() && juce::File(at).isAChildOf(rootFolder)) {
                        chain.insert(chain.begin(), juce::File(at));
                        at = folderTreeParent(at);
                    }
                    found.push_back(root);
                    int parent = root;
                    for (const auto& folder : chain) {
                        const int child = nodeFor(folder, nodes[static_cast<std::size_t>(parent)].depth + 1);
                        // Taken after nodeFor, whose push_back can move the nodes and leave an
                        // earlier reference dangling.
                        auto& kids = nodes[static_cast<std::size_t>(parent)].children;
                        if (std::find(kids.begin(), kids.end(), child) == kids.end())
                            kids.push_back(child);
                        nodes[static_cast<std::size_t>(parent)].hasChildren = true;
                        found.push_back(child);
                        parent = child;
                    }
                }
            }
            it = chains.emplace(text, std::move(found)).first;
        }
        // Runs for each entry, cached chain or not: three entries in /lib/drums/kicks add 3 to
        // lib, drums and kicks alike.
        for (const int n : it->second)
            ++nodes[static_cast<std::size_t>(n)].count;
    }

    // Happens on a rebuild only: shutting the last open folder by hand just flattens, so the roots
    // stay shut until then.
    if (open.empty())
        for (const int r : roots)
            open.insert(nodes[static_cast<std::size_t>(r)].folder.getFullPathName());

    // Sorting reorders only the child indexes; the nodes stay where they are, so the stored
    // indexes still hold. Roots keep the library's order.
    for (auto& n : nodes)
        std::stable_sort(n.children.begin(), n.children.end(), [&nodes](int a, int b) {
            return nodes[static_cast<std::size_t>(a)].name.compareNatural(
                       nodes[static_cast<std::size_t>(b)].name, false)
                < 0;
        });
}

std::vector<int> flatten(
    const std::vector<Node>& nodes, const std::vector<int>& roots, const std::set<juce::String>& open)
{
    std::vector<int> rows;
    std::function<void(int)> visit = [&](int n) {
        rows.push_back(n);
        const auto& node = nodes[static_cast<std::size_t>(n)];
        // A closed folder hides its whole branch, but open paths below it stay in the set, so
        // reopening it shows them as they were.
        if (open.count(node.folder.getFullPathName()) > 0)
            for (const int c : node.children)
                visit(c);
    };
    for (const int r : roots)
        visit(r);
    return rows;
}

void openAncestors(std::set<juce::String>& open, const juce::File& folder)
{
    const juce::String chosen = folder.getFullPathName();
    if (chosen.isEmpty())
        return;
    juce::String at = chosen;
    for (;;) {
        const juce::String up = folderTreeParent(at);
        if (up == at)
            break; // the top of the file system
        // For /lib/drums/kicks this opens /lib/drums and /lib, and skips the top. Folders above a
        // library root go in as well, with no effect on the rows, since flatten looks up only the
        // paths of nodes.
        if (up != chosen && folderTreeParent(up) != up)
            open.insert(up);
        at = up;
    }
}

} // namespace foldertree

// ---- The panel's tree ----

void SamplesPanel::rebuildFolders()
{
    std::vector<juce::String> entryFolders;
    entryFolders.reserve(entries.size());
    for (const auto& e : entries)
        entryFolders.push_back(e.folder);
    foldertree::rebuild(folderNodes, folderRoots, openFolders, library.folders, entryFolders);
    flattenFolders();
}

void SamplesPanel::flattenFolders()
{
    folderRows = foldertree::flatten(folderNodes, folderRoots, openFolders);
    folderList.updateContent();
    folderList.repaint();
}

void SamplesPanel::selectFolder(const juce::File& chosen)
{
    folder = chosen;
    const juce::String path = chosen.getFullPathName();
    // Done before flattening, or a folder inside a closed branch would have no row to scroll to.
    // An empty file opens nothing and scrolls nowhere.
    foldertree::openAncestors(openFolders, chosen);
    flattenFolders();
    if (path.isNotEmpty())
        for (int r = 0; r < static_cast<int>(folderRows.size()); ++r)
            if (folderNodes[static_cast<std::size_t>(folderRows[static_cast<std::size_t>(r)])].folder.getFullPathName()
                == path)
                folderList.scrollToEnsureRowIsOnscreen(r);
    rebuildChips();
    applyFilter();
    syncFilterPills();
    resized();
    repaint();
}

// ---- The tree list's model ----

SamplesPanel::FolderModel::FolderModel(SamplesPanel& owner)
    : panel(&owner)
{
}

SamplesPanel::FolderModel::~FolderModel() = default;

int SamplesPanel::FolderModel::getNumRows()
{
    return static_cast<int>(panel->folderRows.size());
}

void SamplesPanel::FolderModel::paintListBoxItem(int, juce::Graphics&, int, int, bool) { }

juce::Component* SamplesPanel::FolderModel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    auto* r = dynamic_cast<FolderRow*>(existing);
    if (r == nullptr) {
        delete existing;
        r = new FolderRow();
    }
    SamplesPanel& p = *panel;
    if (row < 0 || row >= static_cast<int>(p.folderRows.size())) {
        r->name.clear();
        r->count = 0;
        r->depth = 0;
        r->hasChildren = false;
        r->open = false;
        r->chosen = false;
        r->onToggle = nullptr;
        r->onChoose = nullptr;
        r->repaint();
        return r;
    }
    const auto& node = p.folderNodes[static_cast<std::size_t>(p.folderRows[static_cast<std::size_t>(row)])];
    // Copied because the callbacks below outlive this call, and a rebuild clears the vector that
    // `node` refers into.
    const juce::File nodeFolder = node.folder;
    const juce::String path = nodeFolder.getFullPathName();
    r->name = node.name;
    r->count = node.count;
    r->depth = node.depth;
    r->hasChildren = node.hasChildren;
    r->open = p.openFolders.count(path) > 0;
    r->repaint();
    const bool chosen = p.folder.getFullPathName() == path;
    if (r->chosen != chosen) {
        r->chosen = chosen;
        r->repaint();
    }
    r->onToggle = [&p, path] {
        if (p.openFolders.count(path) > 0)
            p.openFolders.erase(path);
        else
            p.openFolders.insert(path);
        p.flattenFolders();
    };
    r->onChoose = [&p, nodeFolder] {
        // Choosing the folder already chosen passes an empty file, which clears the choice.
        if (p.folder.getFullPathName() == nodeFolder.getFullPathName())
            p.selectFolder(juce::File());
        else
            p.selectFolder(nodeFolder);
    };
    r->onMenu = [&p, nodeFolder] { folderTreeMenu(p, nodeFolder); };
    return r;
}

void SamplesPanel::FolderModel::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    if (!FolderRow::popupClick(e) || row < 0 || row >= static_cast<int>(panel->folderRows.size()))
        return;
    const auto& node = panel->folderNodes[static_cast<std::size_t>(panel->folderRows[static_cast<std::size_t>(row)])];
    folderTreeMenu(*panel, node.folder);
}

} // namespace jorv::ui
