/*
 * Turns the owner's song roots and rows into a folder tree and a sorted, filtered track list, and
 * passes clicks, keys and drops back through callbacks. Data runs one way: `roots` and `entries`
 * are turned into tree nodes and `visibleFolders`, while `entries`, the selected folder and the
 * sort column give `order`, which both the list and the counter line read. These lists hold plain
 * indices, so a change to `entries` has to be followed by a rebuild of the tree or the order
 * before the rows are used again. Expansion and selection are kept as paths, which lets them
 * outlive a rebuild.
 */
#include "ui/tracks/TracksPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/FolderRow.h"
#include "app/widgets/Icons.h"
#include "services/library/SampleDrag.h"
#include "services/strips/PitchWords.h"

#include <algorithm>

namespace jorv::ui {

namespace {

// Stands for a value not known yet; the row painter also compares against it to pick the dimmer
// colour.
const juce::String kEllipsis = juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6"));

// Folders are compared by the platform's rule for paths (here, case counts).
bool sameFolder(const juce::File& a, const juce::String& b)
{
    return a == juce::File(b);
}

// The folder, or a folder inside it.
bool atOrInside(const juce::String& folder, const juce::File& root)
{
    // Works on whole path parts and not on a text prefix, so "/music/sets2" does not count as
    // inside "/music/sets".
    const juce::File f(folder);
    return f == root || f.isAChildOf(root);
}

} // namespace

// ---- Rows ----

class TracksPanel::Row : public juce::Component {
public:
    explicit Row(TracksPanel& p)
        : panel(p)
    {
        // `paint` reads the hover state, so the row must repaint when the mouse enters or leaves
        // or the highlight would go stale.
        setRepaintsOnMouseActivity(true);
    }

    void mouseDown(const juce::MouseEvent&) override
    {
        // Armed again at each press, which gives one drag start per press.
        dragStarted = false;
        if (onPress)
            onPress();
    }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        // Movement under 5 pixels still counts as a click: 4 pixels does nothing, 5 starts the
        // drag, and later moves in the same press are ignored.
        if (dragStarted || juce::roundToInt(e.getDistanceFromDragStart()) < 5)
            return;
        dragStarted = true;
        if (onDrag)
            onDrag();
    }
    void paint(juce::Graphics& g) override
    {
        // A row component past the end of the list has no entry and stays blank.
        if (entry == nullptr)
            return;
        const int w = getWidth();
        const int h = getHeight();
        if (selected)
            g.fillAll(theme::blue.withAlpha(0.3f));
        else if (isMouseOver())
            g.fillAll(theme::panel2);
        const auto spans = tracklist::columns(w);
        // Leaves a 6 pixel gap after the text, so a 50 pixel column draws in 44; the clamp keeps a
        // very narrow column from getting a negative width.
        const auto cell = [&](int c) {
            const auto& s = spans[static_cast<std::size_t>(c)];
            return juce::Rectangle<int>(s.x, 0, std::max(0, s.w - 6), h);
        };
        if (spans[tracklist::Title].w > 0) {
            g.setColour(theme::text);
            theme::drawTextLine(
                g, theme::font(11.0f, false), entry->title, cell(tracklist::Title), juce::Justification::centredLeft);
        }
        if (spans[tracklist::Artist].w > 0) {
            g.setColour(theme::dim);
            theme::drawTextLine(
                g, theme::font(11.0f, false), entry->artist, cell(tracklist::Artist), juce::Justification::centredLeft);
        }
        // For the number columns; a column given no width at this row size is left out.
        const auto right = [&](int c, const juce::String& text) {
            if (spans[static_cast<std::size_t>(c)].w <= 0)
                return;
            g.setColour(text == kEllipsis ? theme::dim2 : theme::dim);
            theme::drawTextLine(g, theme::mono(9.0f, false), text, cell(c), juce::Justification::centredRight);
        };
        right(tracklist::Bpm, panel.bpmText(*entry));
        right(tracklist::Key, panel.keyText(*entry));
        right(tracklist::Time, panel.timeText(*entry));
    }

    TracksPanel& panel;
    std::function<void()> onPress;
    std::function<void()> onDrag;
    // Borrowed from the panel's `entries`, not owned. Replacing or erasing entries makes it stale
    // until `applyOrder` has refreshed the rows.
    const Entry* entry = nullptr;
    bool selected = false;
    bool dragStarted = false;
};

// Serves the tree from `visibleFolders`. The rows are real components that draw themselves and
// take their own clicks, so the model's own painting is empty.
class TracksPanel::FolderModel : public juce::ListBoxModel {
public:
    explicit FolderModel(TracksPanel& p)
        : panel(&p)
    {
    }
    int getNumRows() override { return static_cast<int>(panel->visibleFolders.size()); }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override { }
    juce::Component* refreshComponentForRow(int row, bool, juce::Component* existing) override
    {
        // The list box hands over the old component for reuse, and this method must return it or
        // delete it; one of another type is deleted and replaced.
        auto* folderRow = dynamic_cast<FolderRow*>(existing);
        if (folderRow == nullptr) {
            delete existing;
            folderRow = new FolderRow();
        }
        // A row past the end is emptied, callbacks included, so that a reused component cannot act
        // on the folder it showed before.
        if (row < 0 || row >= getNumRows()) {
            folderRow->name = {};
            folderRow->count = 0;
            folderRow->hasChildren = false;
            folderRow->chosen = false;
            folderRow->onToggle = nullptr;
            folderRow->onChoose = nullptr;
            folderRow->onMenu = nullptr;
            folderRow->repaint();
            return folderRow;
        }
        // Two steps: the row gives a node index, the index gives the node. Collapsing a folder
        // changes the first list and leaves the nodes alone.
        const int index = panel->visibleFolders[static_cast<std::size_t>(row)];
        const auto& node = panel->folders[static_cast<std::size_t>(index)];
        const juce::String path = node.path.getFullPathName();
        folderRow->name = node.name;
        folderRow->count = node.count;
        folderRow->depth = node.depth;
        folderRow->hasChildren = node.hasChildren;
        folderRow->open = panel->open.count(path) != 0;
        folderRow->chosen = sameFolder(panel->selectedFolder, path) && panel->selectedFolder != juce::File();
        TracksPanel* p = panel;
        // Captures the path by value because the node it came from is destroyed when the tree is
        // rebuilt.
        folderRow->onToggle = [p, path] {
            if (p->open.count(path) != 0)
                p->open.erase(path);
            else
                p->open.insert(path);
            p->flattenFolders();
        };
        const juce::File folder = node.path;
        folderRow->onMenu = [p, index] { p->openFolderMenu(index); };
        folderRow->onChoose = [p, folder] {
            // Choosing the folder that is already chosen clears the filter and shows all songs
            // again.
            const bool already = p->selectedFolder != juce::File() && p->selectedFolder == folder;
            p->selectFolder(already ? juce::File() : folder);
        };
        folderRow->repaint();
        return folderRow;
    }
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override
    {
        if ((e.mods.isPopupMenu() || e.mods.isCtrlDown()) && row >= 0 && row < getNumRows())
            panel->openFolderMenu(panel->visibleFolders[static_cast<std::size_t>(row)]);
    }

    TracksPanel* panel;
};

// ---- Construction ----

TracksPanel::TracksPanel()
    : folderModel(std::make_unique<FolderModel>(*this))
{
    // Holds because `paint` fills the whole panel first.
    setOpaque(true);
    // Needed for the up and down keys to reach `keyPressed`.
    setWantsKeyboardFocus(true);
    addPill.colour = theme::blue;
    rescanPill.colour = theme::blue;
    addPill.onClick = [this] {
        if (onAddFolder)
            onAddFolder();
    };
    // An empty file asks for every folder to be rescanned; without roots there is nothing to ask
    // for.
    rescanPill.onClick = [this] {
        if (onRescan && !roots.empty())
            onRescan(juce::File());
    };
    addAndMakeVisible(addPill);
    addAndMakeVisible(rescanPill);
    // The lists are added hidden; `resized` shows them once there is a root.
    for (auto* list : {&folderList, &trackList}) {
        list->setColour(juce::ListBox::backgroundColourId, theme::panel);
        list->setOutlineThickness(0);
        list->getViewport()->setScrollBarThickness(6);
        addChildComponent(*list);
    }
    folderList.setRowHeight(18);
    trackList.setRowHeight(21);
    folderList.setModel(folderModel.get());
    trackList.setModel(this);
}

TracksPanel::~TracksPanel()
{
    // The lists keep raw pointers to their models. `folderModel` is declared after them and so
    // destroyed first, which means they must let go here.
    folderList.setModel(nullptr);
    trackList.setModel(nullptr);
}

// ---- Owner ----

void TracksPanel::setRows(std::vector<juce::File> newRoots, std::vector<Entry> newEntries)
{
    roots = std::move(newRoots);
    entries = std::move(newEntries);
    // The selection survives if it is still a root or lies inside one: "/m/a" stays while "/m" is
    // a root, and otherwise the filter falls back to all folders.
    if (selectedFolder != juce::File()) {
        const juce::String sel = selectedFolder.getFullPathName();
        const bool kept
            = std::any_of(roots.begin(), roots.end(), [&](const juce::File& r) { return atOrInside(sel, r); });
        if (!kept)
            selectedFolder = juce::File();
    }
    rebuildFolders();
    applyOrder();
    // The lists' visibility and the rescan pill depend on whether there are roots, so new roots
    // need a new layout as well as a repaint.
    resized();
    repaint();
}

void TracksPanel::setRoots(std::vector<juce::File> newRoots)
{
    // Drops the songs of removed roots at once, without waiting for a scan. A newly added root
    // stays at zero songs until `setRows` brings its rows.
    std::vector<Entry> kept;
    for (auto& e : entries)
        if (std::any_of(newRoots.begin(), newRoots.end(), [&](const juce::File& r) { return atOrInside(e.folder, r); }))
            kept.push_back(std::move(e));
    setRows(std::move(newRoots), std::move(kept));
}

int TracksPanel::findNode(const juce::File& path) const
{
    // Compares the full path text and gives -1 when no node has it.
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (folders[i].path.getFullPathName() == path.getFullPathName())
            return static_cast<int>(i);
    return -1;
}

int TracksPanel::nodeFor(const juce::File& path, int depth)
{
    // Finds or adds, so many songs in one folder share one node; `depth` matters only when the
    // node is new. Adding may move the whole `folders` vector, which is why callers hold indices
    // and not references across this call.
    if (const int found = findNode(path); found >= 0)
        return found;
    FolderNode node;
    node.path = path;
    node.name = path.getFileName();
    node.depth = depth;
    folders.push_back(std::move(node));
    return static_cast<int>(folders.size()) - 1;
}

void TracksPanel::rebuildFolders()
{
    // Node indices from before this point are void. Each song adds one to its root and to every
    // folder between: with root "/m", a song in "/m/a/b" raises the counts of m, a and b, so a
    // folder's number includes its subfolders.
    folders.clear();
    rootFolders.clear();
    for (const auto& root : roots)
        rootFolders.push_back(nodeFor(root, 0));
    for (const auto& e : entries) {
        int rootIndex = -1;
        // The first root that holds the song takes it, so with nested roots it is counted once,
        // under the one listed earlier.
        for (std::size_t r = 0; r < roots.size(); ++r)
            if (atOrInside(e.folder, roots[r])) {
                rootIndex = static_cast<int>(r);
                break;
            }
        // A song outside every root gets no place in the tree.
        if (rootIndex < 0)
            continue;
        const int rootNode = rootFolders[static_cast<std::size_t>(rootIndex)];
        folders[static_cast<std::size_t>(rootNode)].count += 1;
        const juce::File& root = roots[static_cast<std::size_t>(rootIndex)];
        // The chain from the song's folder up to (not including) the root.
        std::vector<juce::File> chain;
        for (juce::File d(e.folder); !sameFolder(d, root.getFullPathName()) && d.isAChildOf(root);
             d = d.getParentDirectory())
            chain.push_back(d);
        int parent = rootNode;
        // The chain was gathered from the deepest folder up, so it is walked backwards: the parent
        // must exist before its child can take a depth one greater. For "/m/a/b" that makes a at
        // depth 1, then b at depth 2. A song lying directly in the root has an empty chain.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const int depth = folders[static_cast<std::size_t>(parent)].depth + 1;
            const int node = nodeFor(*it, depth);
            // Taken after `nodeFor`, since a reference from before it could dangle once the vector
            // grows.
            auto& kids = folders[static_cast<std::size_t>(parent)].children;
            // A second song in the same folder meets the same child again, which must be listed
            // once.
            if (std::find(kids.begin(), kids.end(), node) == kids.end())
                kids.push_back(node);
            folders[static_cast<std::size_t>(parent)].hasChildren = true;
            folders[static_cast<std::size_t>(node)].count += 1;
            parent = node;
        }
    }
    // Roots are expanded only while nothing is open, so a rebuild keeps the folders the user has
    // opened.
    if (open.empty())
        for (const auto& root : roots)
            open.insert(root.getFullPathName());
    // Natural order puts "Set 2" before "Set 10". Only the child indices are sorted; the nodes
    // stay where they are, and the roots keep the order they were given in.
    for (auto& node : folders)
        std::sort(node.children.begin(), node.children.end(), [this](int a, int b) {
            return folders[static_cast<std::size_t>(a)].name.compareNatural(folders[static_cast<std::size_t>(b)].name)
                < 0;
        });
    flattenFolders();
}

void TracksPanel::flattenFolders()
{
    visibleFolders.clear();
    // Walks depth first: a node is listed before its children, and a closed one is listed without
    // them. It is a `std::function` so that it can call itself.
    std::function<void(int)> add = [&](int node) {
        visibleFolders.push_back(node);
        if (open.count(folders[static_cast<std::size_t>(node)].path.getFullPathName()) == 0)
            return;
        for (const int child : folders[static_cast<std::size_t>(node)].children)
            add(child);
    };
    for (const int r : rootFolders)
        add(r);
    folderList.updateContent();
    folderList.repaint();
}

void TracksPanel::selectFolder(juce::File folder)
{
    selectedFolder = folder;
    // Opens every ancestor so the chosen folder has a visible row. The walk ends at the top of the
    // file system, where a directory is its own parent; the folder itself is not expanded.
    if (folder != juce::File())
        for (juce::File d = folder.getParentDirectory(); d != d.getParentDirectory(); d = d.getParentDirectory())
            open.insert(d.getFullPathName());
    flattenFolders();
    // Must follow the flattening, which gives the folder its row. An empty choice matches no row
    // and scrolls nowhere.
    for (std::size_t row = 0; row < visibleFolders.size(); ++row)
        if (folders[static_cast<std::size_t>(visibleFolders[row])].path == folder)
            folderList.scrollToEnsureRowIsOnscreen(static_cast<int>(row));
    applyOrder();
    repaint();
}

void TracksPanel::landed(const std::string& path, bool asTrack, double seconds, bool hasBeat, double bpm, int keyRoot,
    bool keyMinor, bool notAnalysed)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path; });
    // A result for a song that is not listed changes nothing.
    if (it == entries.end())
        return;
    // A word that the song is not a track removes its row. For a track, a length of zero or less
    // keeps the one already shown, and a song without a beat gets tempo 0.
    if (asTrack) {
        if (seconds > 0.0)
            it->seconds = seconds;
        it->bpm = hasBeat ? bpm : 0.0;
        it->keyRoot = keyRoot;
        it->keyMinor = keyMinor;
        // Not analysed wins over the beat flag: with both set the state is 3, otherwise 1 with a
        // beat and 2 without.
        it->state = notAnalysed ? 3 : hasBeat ? 1 : 2;
    } else {
        // Erasing shifts the later entries, so `order` and the rows' entry pointers are wrong
        // until `applyOrder` runs below; the rebuild corrects the folder counts.
        entries.erase(it);
        rebuildFolders();
    }
    // Needed for a kept song too, as its new tempo, key or length may move it in the current sort.
    applyOrder();
    repaint(); // the rows and the counter line, whose READING count changed
}

void TracksPanel::sortBy(tracklist::Column column)
{
    // The same column again turns the direction round; another column starts ascending.
    if (sortColumn == column) {
        ascending = !ascending;
    } else {
        sortColumn = column;
        ascending = true;
    }
    applyOrder();
    repaint();
}

void TracksPanel::applyOrder()
{
    // `visible` and `rows` grow in step: position n in both is the same song, which leads from a
    // sorted row back to its entry.
    std::vector<int> visible;
    std::vector<tracklist::Row> rows;
    const juce::String sel = selectedFolder.getFullPathName();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (selectedFolder != juce::File() && !atOrInside(e.folder, selectedFolder))
            continue;
        visible.push_back(static_cast<int>(i));
        rows.push_back(
            {e.title.toStdString(), e.artist.toStdString(), e.path, e.bpm, e.keyRoot, e.keyMinor, e.seconds});
    }
    order.clear();
    // The sort answers in positions within `rows`. If the folder shows entries 1 and 3 and the
    // sort gives 1, 0, then `order` becomes 3, 1.
    for (const int r : tracklist::order(rows, sortColumn, ascending))
        order.push_back(visible[static_cast<std::size_t>(r)]);
    refreshRows();
}

void TracksPanel::refreshRows()
{
    trackList.updateContent();
    // Hands the row components their entry, highlight and callbacks again. A row scrolled out of
    // view may have no component and is skipped. The list box's own selection is not used;
    // `selectedTrack` decides.
    for (int row = 0; row < getNumRows(); ++row)
        if (auto* c = trackList.getComponentForRowNumber(row))
            refreshComponentForRow(row, false, c);
    trackList.repaint();
}

// ---- Texts ----

juce::String TracksPanel::bpmText(const Entry& e) const
{
    if (e.state == 0)
        return kEllipsis;
    return juce::String::fromUTF8(tracklist::bpmText(e.bpm).c_str());
}

juce::String TracksPanel::keyText(const Entry& e) const
{
    if (e.state == 0)
        return kEllipsis;
    // Covers the default of -1, and keeps values outside 0 to 11 away from the name lookup.
    if (e.keyRoot < 0 || e.keyRoot > 11)
        return juce::String(juce::CharPointer_UTF8("\xe2\x80\x94"));
    return pitch::name({e.keyRoot, e.keyMinor});
}

juce::String TracksPanel::timeText(const Entry& e) const
{
    // Does not ask for the state: a length known before the analysis is shown at once, and only an
    // unknown one gives the ellipsis.
    const auto t = tracklist::timeText(e.seconds);
    return t.empty() ? kEllipsis : juce::String(t);
}

juce::String TracksPanel::counterText() const
{
    juce::String where = "ALL FOLDERS";
    if (selectedFolder != juce::File())
        where = selectedFolder.getFileName().toUpperCase();
    // Counts the songs under the selected folder, not the whole list, for example "MIXES · 12
    // TRACKS · 3 READING". The last part goes once no listed song is in state 0.
    const int n = static_cast<int>(order.size());
    juce::String text = where + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")) + juce::String(n)
        + (n == 1 ? " TRACK" : " TRACKS");
    const int reading = static_cast<int>(std::count_if(
        order.begin(), order.end(), [this](int i) { return entries[static_cast<std::size_t>(i)].state == 0; }));
    if (reading > 0)
        text += juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")) + juce::String(reading) + " READING";
    return text;
}

// ---- Folder menu ----

juce::PopupMenu TracksPanel::folderMenu(int node) const
{
    juce::PopupMenu menu;
    if (node < 0 || node >= static_cast<int>(folders.size()))
        return menu;
    menu.addItem(1, "Show in file manager");
    // Items appear only when the owner has set a handler, and forgetting is offered for roots
    // alone, since a subfolder is not in the list of song folders.
    if (onRescan)
        menu.addItem(2, "Rescan this folder");
    if (onForget && folders[static_cast<std::size_t>(node)].depth == 0)
        menu.addItem(3, "Forget this folder");
    return menu;
}

void TracksPanel::openFolderMenu(int node)
{
    // The menu answers later, when the panel may already be gone; the safe pointer is null then.
    juce::Component::SafePointer<TracksPanel> safe(this);
    folderMenu(node).showMenuAsync(juce::PopupMenu::Options(), [safe, node](int result) {
        if (safe != nullptr)
            safe->runFolderMenu(node, result);
    });
}

void TracksPanel::runFolderMenu(int node, int result)
{
    // Tested again because the tree may have been rebuilt with fewer nodes while the menu was
    // open.
    if (node < 0 || node >= static_cast<int>(folders.size()))
        return;
    // A copy, since a handler that sets new roots or rows clears `folders` while the call is still
    // running.
    const juce::File folder = folders[static_cast<std::size_t>(node)].path;
    if (result == 1) {
        showInFileManager(folder);
    } else if (result == 2 && onRescan) {
        onRescan(folder);
    } else if (result == 3 && onForget && folders[static_cast<std::size_t>(node)].depth == 0) {
        onForget(folder);
    }
}

// ---- Input ----

bool TracksPanel::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    // Other keys are declined, so they go on to the parent components.
    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;
    const int rows = static_cast<int>(order.size());
    int found = -1;
    for (int r = rows - 1; r >= 0; --r)
        if (entries[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])].file == selectedTrack) {
            found = r;
            break;
        }
    // With no highlighted song in view either key picks the first row. Otherwise the step stops at
    // the ends: in 5 rows, down from row 4 gives 5, clamped to 4. An empty list yields target 0,
    // which the next test rejects.
    const int target = found < 0 ? 0 : std::clamp(found + (code == juce::KeyPress::upKey ? -1 : 1), 0, rows - 1);
    if (target >= 0 && target < rows) {
        selectedTrack = entries[static_cast<std::size_t>(order[static_cast<std::size_t>(target)])].file;
        trackList.scrollToEnsureRowIsOnscreen(target);
        refreshRows();
    }
    return true;
}

void TracksPanel::pressRow(const juce::String& file)
{
    selectedTrack = file;
    // Lets the up and down keys carry on from the pressed row.
    grabKeyboardFocus();
    refreshRows();
}

void TracksPanel::startDrag(const juce::String& file)
{
    // A drag needs a container among the parents; without one nothing starts.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    // Falls back to the whole panel as the drag's source when the song's row has no component.
    juce::Component* source = this;
    for (int row = 0; row < getNumRows(); ++row)
        if (entries[static_cast<std::size_t>(order[static_cast<std::size_t>(row)])].file == file)
            if (auto* c = trackList.getComponentForRowNumber(row))
                source = c;
    // Taken at double size and handed over with scale 2, so it stays sharp and appears at the
    // row's size: a 300 by 21 row makes a 600 by 42 image.
    juce::Image image = source->createComponentSnapshot(source->getLocalBounds(), true, 2.0f);
    {
        // The inner scope ends the drawing before the image's pixels are changed below.
        juce::Graphics g(image);
        g.setColour(theme::blue);
        g.drawRect(image.getBounds(), 1);
    }
    image.multiplyAllAlphas(0.9f);
    container->startDragging(
        samplesdrag::dragDescription(juce::StringArray {file}), source, juce::ScaledImage(image, 2.0), false);
}

bool TracksPanel::isInterestedInFileDrag(const juce::StringArray& files)
{
    // One folder among the dragged items is enough to accept them; `filesDropped` then picks out
    // the folders.
    for (const auto& f : files)
        if (checkedPath(f) && juce::File(f).isDirectory())
            return true;
    return false;
}

// Raises one request per folder and ignores plain files: two folders and a song give two calls.
void TracksPanel::filesDropped(const juce::StringArray& files, int, int)
{
    // A dropped name that is not path text names no folder the list could keep.
    for (const auto& f : files)
        if (checkedPath(f) && juce::File(f).isDirectory() && onFolderDropped)
            onFolderDropped(juce::File(f));
}

void TracksPanel::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (closeBox.contains(p)) {
        if (onClose)
            onClose();
        return;
    }
    // The header is painted only when there are roots, so clicks sort only then. The column is
    // looked up from the header's own left edge, and a negative answer means no column was hit.
    if (!roots.empty() && header.contains(p)) {
        const int c = tracklist::columnAt(header.getWidth(), p.x - header.getX());
        if (c >= 0)
            sortBy(static_cast<tracklist::Column>(c));
    }
}

// ---- The track list's model ----

int TracksPanel::getNumRows()
{
    return static_cast<int>(order.size());
}

juce::Component* TracksPanel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    auto* r = dynamic_cast<Row*>(existing);
    if (r == nullptr) {
        delete existing;
        r = new Row(*this);
    }
    // The list box may ask for rows past the end; those are blanked and lose their callbacks.
    if (row < 0 || row >= getNumRows()) {
        r->entry = nullptr;
        r->selected = false;
        r->onPress = nullptr;
        r->onDrag = nullptr;
        r->repaint();
        return r;
    }
    const auto& e = entries[static_cast<std::size_t>(order[static_cast<std::size_t>(row)])];
    r->entry = &e;
    r->selected = e.file == selectedTrack;
    // Copied for the callbacks, which must not depend on an entry that may move or be erased.
    const juce::String file = e.file;
    r->onPress = [this, file] { pressRow(file); };
    r->onDrag = [this, file] { startDrag(file); };
    r->repaint();
    return r;
}

// ---- Layout and painting ----

void TracksPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Leaves the last pixel column for the border line that `paint` draws.
    const int usable = std::max(0, w - 1);
    titleBar = {0, 0, usable, std::min(24, h)};
    closeBox = {usable - 24, 0, 24, titleBar.getHeight()};
    const int pillH = std::max(0, titleBar.getHeight() - 6);
    // Placed from the right edge: with 400 usable pixels the close box starts at 376, this pill
    // covers 280 to 372 and RESCAN starts at 216.
    addPill.setBounds(usable - 28 - 92, 3, 92, pillH);
    rescanPill.setBounds(addPill.getX() - 4 - 60, 3, 60, pillH);

    auto area = juce::Rectangle<int>(0, titleBar.getBottom() + 1, usable, std::max(0, h - titleBar.getBottom() - 1));
    // The strip takes space only while there is a notice, so setting or clearing `status` needs a
    // new layout to show or remove it.
    statusStrip = {};
    if (status.isNotEmpty())
        statusStrip = area.removeFromBottom(std::min(30, area.getHeight()));
    // Three tenths of the width, between 110 and 190. At 368 the formula also gives 110, so the
    // tree does not jump there; the upper limit is reached at 635.
    const int folderW = w < 368 ? 110 : std::min((w - 1) * 3 / 10, 190);
    auto left = area.removeFromLeft(std::min(folderW, area.getWidth()));
    foldersCaption = left.removeFromTop(14);
    folderList.setBounds(left);
    // Room for the dividing line that `paint` draws at the tree's right edge.
    area.removeFromLeft(1);
    counterLine = area.removeFromTop(16);
    header = area.removeFromTop(18);
    area.removeFromTop(1);
    listArea = area;
    trackList.setBounds(area);

    const bool any = !roots.empty();
    // Hidden without roots, so that the hint painted on the panel itself is not covered.
    folderList.setVisible(any);
    trackList.setVisible(any);
    rescanPill.setEnabled(any);
    rescanPill.setAlpha(any ? 1.0f : 0.38f);
}

void TracksPanel::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    g.setColour(theme::border);
    g.fillRect(getWidth() - 1, 0, 1, getHeight());
    g.fillRect(titleBar.getX(), titleBar.getBottom(), titleBar.getWidth(), 1);

    g.setColour(theme::text);
    theme::drawTextLine(
        g, theme::mono(10.0f, true), "TRACKS", titleBar.withTrimmedLeft(8), juce::Justification::centredLeft);
    theme::crossIcon(g, closeBox.toFloat().reduced(8.0f), theme::dim);

    g.setColour(theme::dim2);
    theme::drawTextLine(
        g, theme::mono(8.0f, false), "FOLDERS", foldersCaption.withTrimmedLeft(6), juce::Justification::centredLeft);
    g.setColour(theme::border);
    g.fillRect(folderList.getRight(), titleBar.getBottom() + 1, 1, listArea.getBottom() - titleBar.getBottom() - 1);

    if (roots.empty()) {
        g.setColour(theme::dim);
        // The hint also uses the space of the counter and the header, which are not drawn here; if
        // no list area is left it takes the whole panel.
        const auto area = listArea.isEmpty() ? getLocalBounds() : listArea.withTop(counterLine.getY());
        theme::drawTextLine(g, theme::font(12.0f, true), "No song folders yet.", area.withHeight(area.getHeight() / 2),
            juce::Justification::centredBottom);
        g.setColour(theme::dim2);
        theme::drawTextLine(g, theme::font(11.0f, false), "+ ADD FOLDER, or drop a folder of songs here.",
            area.withTrimmedTop(area.getHeight() / 2 + 4).withHeight(16), juce::Justification::centredTop);
    } else {
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::mono(9.0f, false), counterText(), counterLine.withTrimmedLeft(8),
            juce::Justification::centredLeft);
        const auto spans = tracklist::columns(header.getWidth());
        for (int c = 0; c < 5; ++c) {
            const auto& s = spans[static_cast<std::size_t>(c)];
            if (s.w <= 0)
                continue;
            const bool sorted = c == sortColumn;
            const bool rightAligned = c >= tracklist::Bpm;
            // The same 6 pixel trim as in the rows, which keeps the headings in line with the
            // values below them.
            auto cell
                = juce::Rectangle<int>(header.getX() + s.x, header.getY(), std::max(0, s.w - 6), header.getHeight());
            const auto& font = theme::mono(9.0f, sorted);
            const juce::String word = tracklist::kWord[static_cast<std::size_t>(c)];
            g.setColour(sorted ? theme::blue : theme::dim2);
            theme::drawTextLine(g, font, word, cell,
                rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft);
            if (sorted) {
                const int tw = juce::roundToInt(theme::textWidthF(font, word));
                // The mark is 7 wide and sits 3 pixels from the word, on its inner side. For a
                // right-aligned word 20 wide ending at 200 it covers 170 to 177, and the word
                // starts at 180.
                const int cx = rightAligned ? cell.getRight() - tw - 10 : cell.getX() + tw + 3;
                theme::chevronIcon(g, {cx, header.getCentreY() - 2, 7, 4}, theme::blue, !ascending);
            }
        }
    }
    if (!statusStrip.isEmpty()) {
        g.setColour(theme::panel2);
        g.fillRect(statusStrip);
        g.setColour(theme::dim);
        theme::drawTextLine(
            g, theme::mono(9.0f, false), status, statusStrip.reduced(8, 0), juce::Justification::centredLeft);
    }
}

} // namespace jorv::ui
