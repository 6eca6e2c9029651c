// The TRACKS view: a folder tree of the user's song folders on the left and a sortable list
// of their songs on the right. The main window feeds it the roots and rows its scan makes,
// updates a row when a song's analysis lands, and handles the five requests it raises (close,
// add a folder, a folder dropped, rescan, forget). Songs leave it only by drag and drop onto
// a player strip, carrying the samples drag text. Message thread only.
#pragma once

#include "app/widgets/FolderRow.h"
#include "app/widgets/Pill.h"
#include "ui/tracks/TrackList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace jorv::ui {

class TracksPanel : public juce::Component, public juce::FileDragAndDropTarget, public juce::ListBoxModel {
public:
    struct Entry {
        juce::String file; // full path: selection and drags
        std::string path; // the same path; what `landed` finds the row by
        juce::String folder; // the folder that holds the song
        juce::String title, artist;
        double seconds = 0.0;
        double bpm = 0.0;
        int keyRoot = -1;
        bool keyMinor = false;
        int state = 0; // 0 not read yet, 1 with a beat, 2 without, 3 not analysed
    };

    struct FolderNode {
        juce::File path;
        juce::String name;
        int count = 0;
        int depth = 0;
        bool hasChildren = false;
        std::vector<int> children; // node indices, by name
    };

    TracksPanel();
    ~TracksPanel() override;

    // ---- Owner ----
    void setRows(std::vector<juce::File> roots, std::vector<Entry> entries);
    void setRoots(std::vector<juce::File> roots);
    void selectFolder(juce::File folder);
    void landed(const std::string& path, bool asTrack, double seconds, bool hasBeat, double bpm, int keyRoot,
        bool keyMinor, bool notAnalysed);
    void sortBy(tracklist::Column column);

    std::function<void()> onClose;
    std::function<void()> onAddFolder;
    std::function<void(const juce::File&)> onFolderDropped;
    std::function<void(const juce::File&)> onRescan;
    std::function<void(const juce::File&)> onForget;

    std::vector<juce::File> roots;
    std::vector<Entry> entries;
    std::vector<int> order; // indices into entries, display order, under the selected folder
    juce::File selectedFolder; // empty: all folders
    tracklist::Column sortColumn = tracklist::Title;
    bool ascending = true;
    juce::String selectedTrack; // the highlighted song's full path
    juce::String status; // the owner's one-line notice
    std::vector<FolderNode> folders;
    std::vector<int> rootFolders;
    std::set<juce::String> open; // expanded folders' paths
    std::vector<int> visibleFolders;

    // ---- What the panel shows (tests read it) ----
    juce::String counterText() const;
    juce::String bpmText(const Entry& e) const;
    juce::String keyText(const Entry& e) const;
    juce::String timeText(const Entry& e) const;
    // The folder menu's items for a node: ids 1 show, 2 rescan, 3 forget.
    juce::PopupMenu folderMenu(int node) const;
    void runFolderMenu(int node, int result);
    // A pop-up click on a folder row (the rows take their own clicks).
    void openFolderMenu(int node);
    bool keyPressed(const juce::KeyPress& key) override;

    // ---- Component ----
    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // ---- The track list's model ----
    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override { }
    juce::Component* refreshComponentForRow(int row, bool isSelected, juce::Component* existing) override;

    class Row;
    class FolderModel;

    Pill addPill {"+ ADD FOLDER", juce::Colour()};
    Pill rescanPill {"RESCAN", juce::Colour()};
    juce::ListBox folderList;
    juce::ListBox trackList;
    juce::Rectangle<int> titleBar, closeBox, foldersCaption, counterLine, header, statusStrip, listArea;

private:
    void rebuildFolders();
    void flattenFolders();
    void applyOrder();
    void refreshRows();
    void startDrag(const juce::String& file);
    void pressRow(const juce::String& file);
    int findNode(const juce::File& path) const;
    int nodeFor(const juce::File& path, int depth);

    std::unique_ptr<FolderModel> folderModel;
};

} // namespace jorv::ui
