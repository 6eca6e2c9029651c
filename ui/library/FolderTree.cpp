#include "ui/library/FolderTree.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>
#include <map>

namespace jorv::ui {

namespace {

juce::String folderTreeParent(const juce::String& path)
{
    const int slash = path.lastIndexOfChar('/');
    return slash <= 0 ? juce::String("/") : path.substring(0, slash);
}

} // namespace

void FolderTree::rebuild(const std::vector<juce::File>& libraryFolders, const std::vector<juce::String>& entryFolders)
{
    nodes.clear();
    roots.clear();
    std::map<juce::String, int> byPath;
    auto nodeFor = [this, &byPath](const juce::File& folder, int depth) {
        const juce::String path = folder.getFullPathName();
        if (const auto it = byPath.find(path); it != byPath.end())
            return it->second;
        FolderNode n;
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

    // Folders seen once resolve to the same chain again: most entries share a folder.
    std::map<juce::String, std::vector<int>> chains; // entry folder -> root, then the chain's nodes
    for (const auto& text : entryFolders) {
        auto it = chains.find(text);
        if (it == chains.end()) {
            std::vector<int> found;
            const bool absolute = juce::File::isAbsolutePath(text);
            const juce::File f(absolute ? text : juce::String("/"));
            int root = -1;
            for (const int r : absolute ? roots : std::vector<int> {}) {
                const juce::File& rf = nodes[static_cast<std::size_t>(r)].folder;
                if (rf.getFullPathName().equalsIgnoreCase(f.getFullPathName()) || f.isAChildOf(rf)) {
                    root = r;
                    break;
                }
            }
            if (root >= 0) {
                const juce::File rootFolder = nodes[static_cast<std::size_t>(root)].folder;
                std::vector<juce::File> chain;
                juce::String at = f.getFullPathName();
                while (!at.equalsIgnoreCase(rootFolder.getFullPathName()) && juce::File(at).isAChildOf(rootFolder)) {
                    chain.insert(chain.begin(), juce::File(at));
                    at = folderTreeParent(at);
                }
                found.push_back(root);
                int parent = root;
                for (const auto& folder : chain) {
                    const int child = nodeFor(folder, nodes[static_cast<std::size_t>(parent)].depth + 1);
                    auto& kids = nodes[static_cast<std::size_t>(parent)].children;
                    if (std::find(kids.begin(), kids.end(), child) == kids.end())
                        kids.push_back(child);
                    nodes[static_cast<std::size_t>(parent)].hasChildren = true;
                    found.push_back(child);
                    parent = child;
                }
            }
            it = chains.emplace(text, std::move(found)).first;
        }
        for (const int n : it->second)
            ++nodes[static_cast<std::size_t>(n)].count;
    }

    if (open.empty())
        for (const int r : roots)
            open.insert(nodes[static_cast<std::size_t>(r)].folder.getFullPathName());

    for (auto& n : nodes)
        std::stable_sort(n.children.begin(), n.children.end(), [this](int a, int b) {
            return nodes[static_cast<std::size_t>(a)].name.compareNatural(
                       nodes[static_cast<std::size_t>(b)].name, false)
                < 0;
        });
    flatten();
}

void FolderTree::flatten()
{
    rows.clear();
    std::function<void(int)> visit = [this, &visit](int n) {
        rows.push_back(n);
        const auto& node = nodes[static_cast<std::size_t>(n)];
        if (open.count(node.folder.getFullPathName()) > 0)
            for (const int c : node.children)
                visit(c);
    };
    for (const int r : roots)
        visit(r);
}

void FolderTree::openAncestors(const juce::File& folder)
{
    const juce::String chosen = folder.getFullPathName();
    if (chosen.isNotEmpty()) {
        juce::String at = chosen;
        for (;;) {
            const juce::String up = folderTreeParent(at);
            if (up.equalsIgnoreCase(at))
                break; // the top of the file system
            if (!up.equalsIgnoreCase(chosen) && folderTreeParent(up) != up)
                open.insert(up);
            at = up;
        }
    }
    flatten();
}

const FolderNode* FolderTree::nodeAtRow(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return nullptr;
    return &nodes[static_cast<std::size_t>(rows[static_cast<std::size_t>(row)])];
}

void FolderRow::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(isMouseOver(true) ? theme::panel2 : theme::panel);
    if (chosen) {
        g.setColour(theme::blue);
        g.fillRect(0, 2, 2, h - 4);
    }
    const int x0 = std::min(w, depth * 12 + 6);
    const int a = std::min(w - x0, 12);
    int rest = w - x0 - a;
    if (hasChildren) {
        if (open)
            theme::chevronIcon(g, {x0 + (a - 8) / 2, (h - 5) / 2, 8, 5}, theme::dim2, true);
        else
            theme::chevronSide(g,
                {static_cast<float>(x0) + static_cast<float>(a - 5) / 2.0f, static_cast<float>(h - 8) / 2.0f, 5.0f,
                    8.0f},
                theme::dim2, true);
    }
    const int gap = std::min(rest, 3);
    rest -= gap;
    const int cw = std::min(rest, 40);
    g.setColour(theme::dim2);
    g.setFont(theme::mono(9.0f, false));
    g.drawText(juce::String(count), w - cw, 0, std::max(cw, 6) - 6, h, juce::Justification::centredRight, false);
    g.setColour(chosen ? theme::text : theme::dim);
    theme::drawTextLine(
        g, theme::font(11.0f, chosen), name, {x0 + a + gap, 0, rest - cw, h}, juce::Justification::centredLeft);
}

void FolderRow::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    if (hasChildren && e.x < arrowEdge()) {
        if (onToggle)
            onToggle();
    } else if (onChoose) {
        onChoose();
    }
}

bool showInFileManager(const juce::File& folder)
{
    const juce::String path = folder.getFullPathName();
    if (!juce::File::isAbsolutePath(path) || !folder.isDirectory())
        return false;
    juce::ChildProcess process;
    return process.start(juce::StringArray {"xdg-open", path}, 0);
}

} // namespace jorv::ui
