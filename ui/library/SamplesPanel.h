// The SAMPLES view: the user's tagged library as a list or six match cards, scored against
// NOW, with quick filters, tag chips, a folder tree, a MAP of the measured traits and the
// saved whole players. The panel keeps its own copy of the library's rows (`entries`) and
// never calls the engine, the stores or the disk: it asks through its eleven callbacks, which
// the main window sets right after making it. Message thread only.
//
// Files: SamplesPanel.cpp (construction, the pills, state text), _Model.cpp (entries,
// re-rank, filter, cards), _Chips.cpp (chip rows and quick-filter looks), _Layout.cpp (the
// bands of SamplesPanelLayout.h, and the bodies), _Paint.cpp, _Input.cpp (mouse, keys,
// tooltips, drops), _List.cpp (list model and row actions), _Drag.cpp (drag texts),
// SampleRow.cpp, MatchCard.cpp, SamplesTab.cpp (the tab and the drop cue), FolderTree.cpp
// (the folder tree), SampleMap.cpp (the MAP view), FavoriteRow.cpp (the saved players' rows).
#pragma once

#include "app/widgets/Pill.h"
#include "app/widgets/SmallButtons.h"
#include "services/library/SampleMatch.h"
#include "ui/library/SampleMap.h"
#include "app/widgets/Stepper.h"

#include "jorv/harmony/CalcKey.h"
#include "jorv/library/Filter.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace jorv::ui {

class TagLibrary;
class FavoriteRow;

namespace sampleslayout {
struct Bands;
}

// One row of the sample list: colour strip, play zone, name, score, tempo, key, heart, grip.
class SampleRow : public juce::Component, public juce::SettableTooltipClient {
public:
    struct Item {
        juce::String name;
        juce::String bpmText;
        juce::String keyText;
        int family = -1; // 0-7, -1 none
        bool showScore = false;
        int score = -1; // 0-100, -1 none
        bool showHeart = false;
        bool hearted = false;
        juce::String tooltip;
    };

    SampleRow();
    ~SampleRow() override;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    bool inPlayZone(int x) const { return x >= 3 && x < 23; }
    bool inHeartSlot(juce::Point<int> p) const;

    Item item;
    bool selected = false;
    bool auditioning = false;
    bool hoverPlay = false;
    bool hoverHeart = false;
    bool dragStarted = false;
    std::function<void()> onPlay;
    std::function<void()> onSelect;
    std::function<void()> onHeart;
    std::function<void(const juce::MouseEvent&)> onDragStart;
};

// One match card: the suggested sample of a category with its reason, score and five buttons.
class MatchCard : public juce::Component, public juce::SettableTooltipClient {
public:
    struct Item {
        juce::String title;
        juce::String name;
        juce::String bpmText;
        juce::String keyText;
        juce::String reason;
        juce::String tooltip;
        int score = -1;
        int family = -1;
        int position = 0; // 1-based place among the candidates; 0 on an empty card
        int count = 0; // candidates; 0 an empty card
    };
    // What a point of the card is: 0 none, 1 body, 2 previous, 3 next, 4 play, 5 heart, 6 lock.
    enum Part : int { none = 0, body, previous, next, play, heart, lock };

    MatchCard();
    ~MatchCard() override;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    int partAt(juce::Point<int> p) const;

    Item item;
    int hoverPart = 0;
    bool locked = false;
    bool hearted = false;
    bool auditioning = false;
    bool focused = false;
    bool dragStarted = false;
    std::function<void(int)> onStep;
    std::function<void()> onPlay;
    std::function<void()> onHeart;
    std::function<void()> onLock;
    std::function<void()> onSelect;
    std::function<void(const juce::MouseEvent&)> onDragStart;
};

// A pill with a settable tooltip and no behaviour of its own.
class TipPill : public Pill, public juce::SettableTooltipClient {
public:
    TipPill(juce::String word, juce::Colour colour);
    ~TipPill() override;
};

class SamplesPanel : public juce::Component,
                     public juce::TooltipClient,
                     public juce::FileDragAndDropTarget,
                     public juce::DragAndDropTarget,
                     public juce::ListBoxModel {
public:
    // One library sample as the browser holds it.
    struct Entry {
        juce::String path;
        juce::String name; // file name without extension
        juce::String folder; // the path up to its last slash
        juce::String bpmText; // "124"; empty when unknown
        juce::String keyText; // "Am", "F#"; empty without a root
        juce::String genreText;
        juce::String instrumentText;
        int family = -1;
        int instrument = -1;
        int kind = -1; // 1 one-shot, 0 loop, -1 unknown
        float brightness = 0.5f;
        float drive = 0.5f;
        bool hasTraits = false;
        samplematch::Facts facts;
        std::optional<harmony::calculator::MapKey> moveKey;
    };

    // One match card's state.
    struct CardState {
        std::vector<int> ranked; // entry indices, best first
        int step = 0;
        bool locked = false;
        juce::String lockedPath;
    };

    // One folder of the folder tree.
    struct FolderNode {
        juce::File folder;
        juce::String name;
        int count = 0;
        int depth = 0;
        bool hasChildren = false;
        std::vector<int> children;
    };

    // One saved whole player in the favourites list.
    struct Favorite {
        juce::String name;
        juce::String detail;
        int mode = 0;
    };

    class FolderModel;

    // A pill painting a heart, or a die beside its word.
    class MarkPill : public Pill, public juce::SettableTooltipClient {
    public:
        enum Mark : int { heart = 0, die = 1 };
        MarkPill(Mark mark, juce::String word, juce::Colour colour, bool framed);
        ~MarkPill() override;
        void paint(juce::Graphics& g) override;

        Mark mark;
        juce::String word;
        juce::Colour markColour;
        bool framed;
        bool highlighted = false; // lit while a player is dragged over the panel
        bool active = true; // false paints it dim
    };

    explicit SamplesPanel(TagLibrary& library);
    ~SamplesPanel() override;

    // juce::Component
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    // juce::TooltipClient
    juce::String getTooltip() override;
    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    // juce::DragAndDropTarget
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    // The list model.
    void refresh();
    void rerank();
    void applyFilter();
    bool listMode() const;
    bool passesChips(const Entry& entry) const;
    bool passesMatch(int entry) const;
    void setNow(const samplematch::Now& now, const juce::String& label, const juce::String& tip);
    void setAuditioning(const juce::String& path);
    void selectRow(int row, bool scrollIntoView);
    juce::String reasonFor(int entry, int width) const;

    // Filter chips and pills.
    void clearAll();
    void syncFilterPills();
    void rebuildChips();
    void toggleChip(int row, const juce::String& key);

    // Match cards.
    void syncCards();
    void stepCard(int card, int direction);
    void auditionCard(int card);
    void heartCard(int card);
    void lockCard(int card);
    void shuffleCards();
    void layoutCards();

    // Hearts a path, or takes its heart away, and tells the main window.
    void heartPath(const juce::String& path);

    // The folder tree and the MAP view.
    void rebuildFolders();
    void flattenFolders();
    void selectFolder(const juce::File& chosen);
    void rebuildMap();

    // The saved players' rows.
    void setFavorites(std::vector<Favorite> list);

    // Drags out of the browser (the texts they carry: services/library/SampleDrag).
    void startDrag(int row, const juce::MouseEvent& e);
    void startCardDrag(int card);
    void startFavoriteDrag(int index, const juce::MouseEvent& e);

    // The browser's state for the log: one line, and one line per card.
    juce::String describeState() const;
    juce::String describeCards() const;

    // Callbacks; an empty one is skipped.
    std::function<void(const Entry&, bool alt)> onAudition;
    std::function<void(const Entry&, int move)> onAuditionInKey;
    std::function<void(const juce::String& path)> onHeartChanged;
    std::function<void()> onStopAudition;
    std::function<void()> onAddPack;
    std::function<void()> onClose;
    std::function<void(const juce::File& folder)> onForgetFolder;
    std::function<void(const juce::File& folder)> onAddFolder;
    std::function<void()> onFiltersChanged;
    std::function<void(const juce::String& name)> onRemoveFavorite;
    std::function<void(int player)> onSaveFavorite;

    TagLibrary& library;
    std::vector<Entry> entries;
    std::vector<int> shown;
    jorv::library::Filter& filter;
    juce::File folder; // none: all folders
    int view = 0; // 0 LIST, 1 MAP
    bool mapByGenre = false;
    int selectedRow = -1;
    std::set<int> selection;
    juce::String auditioningPath;
    juce::String status;
    float statusProgress = -1.0f; // below 0: no bar
    bool statusWarn = false;
    std::vector<FolderNode> folderNodes;
    std::vector<int> folderRoots;
    std::set<juce::String> openFolders;
    std::vector<int> folderRows;
    TwoWaySwitch viewSwitch;
    Pill addPackPill;
    std::vector<std::unique_ptr<Pill>> instrumentChips, genreChips, styleChips;
    std::unique_ptr<Pill> moreChips[3];
    TwoWaySwitch mapShapeSwitch;
    TwoWaySwitch mapGroupSwitch;
    std::unique_ptr<FolderModel> folderModel;
    juce::ListBox folderList;
    juce::ListBox list;
    SampleMap map;
    std::vector<Favorite> favorites;
    int hoverPlayer = -1;
    juce::Viewport favoritesView;
    juce::Component favoritesContent;
    std::vector<std::unique_ptr<FavoriteRow>> favoriteRows;
    juce::Rectangle<int> favoritesArea, playersHeadArea;
    samplematch::Now now;
    juce::String nowLabel, nowTip;
    int kindFilter = 0; // 0 all, 1 loops, 2 one-shots, 3 hearts
    int scaleFilter = 0; // 0 any, 1 minor, 2 major
    int bpmWindow = 0;
    bool cardChips[7] {}; // DRUMS … FX, IN KEY
    samplematch::Sort sort = samplematch::Sort::match;
    bool sortForward = true;
    bool listChosen = false;
    bool filtersOpen = false;
    std::vector<samplematch::Row> rows;
    std::vector<samplematch::Fit> fits;
    std::vector<samplematch::Facts> facts;
    std::set<juce::String> hearts;
    double rerankMs = 0.0;
    int shuffleCount = 1;
    int taggedPercent = 0;
    int shownCount = 0;
    CardState cards[6];
    std::unique_ptr<MatchCard> cardViews[6];
    int focusedCard = -1;
    std::unique_ptr<Pill> loopsPill, oneShotPill;
    std::unique_ptr<Pill> minorPill, majorPill, anyKeyPill;
    std::unique_ptr<Pill> cardPills[6];
    std::unique_ptr<TipPill> inKeyPill;
    std::unique_ptr<Pill> clearPill;
    std::unique_ptr<MarkPill> heartsPill;
    std::unique_ptr<MarkPill> shufflePill;
    Stepper bpmStepper;
    juce::Rectangle<int> bpmWindowArea;
    std::vector<juce::Rectangle<int>> dividers;
    juce::Rectangle<int> sortCells[5];
    juce::Rectangle<int> titleArea, nowArea, chipArea, sortArea, contentArea, browseAllArea, filterHeadArea,
        filterRowsArea, mapHeadArea, foldersHeadArea, listHeadArea, statusArea, bodyArea;

private:
    // Construction, one group of children each, in the order they are added.
    void addTitleControls();
    void addQuickFilters();
    void addCategoryPills();
    void addClearAndShuffle();
    void addCards();
    void addChipOverflow();
    void addFavoritesView();
    void addMapSwitches();
    void addLists();
    void addMap();

    // Layout: the fixed bands, then one body in the room under them.
    void placeBands(const sampleslayout::Bands& bands);
    void hideBodies();
    void layoutMapBody(juce::Rectangle<int> room);
    void layoutHeartsBody(juce::Rectangle<int> room);
    void layoutListBody(juce::Rectangle<int> room);

    // Painting, one area each.
    void paintTitle(juce::Graphics& g) const;
    void paintNowStrip(juce::Graphics& g) const;
    void paintChipBand(juce::Graphics& g) const;
    void paintSortBar(juce::Graphics& g) const;
    void paintMapCaption(juce::Graphics& g) const;
    void paintCardsFoot(juce::Graphics& g) const;
    void paintHeartsHeads(juce::Graphics& g) const;
    void paintFilterHeads(juce::Graphics& g) const;
    void paintListHead(juce::Graphics& g) const;
    void paintStatusLine(juce::Graphics& g) const;

    std::unique_ptr<Pill> makePill(const juce::String& word);
    void refilter(); // syncFilterPills, applyFilter, resized, repaint
    void layoutChipRow(int row, std::vector<std::unique_ptr<Pill>>& chips);
    void openMoreMenu(int row);
    void mapDrag(int index, const juce::MouseEvent& e);
    int cardEntry(int card) const; // the entry a card shows, -1 none
    bool anotherFilter() const; // a filter besides the hearted kind
    void auditionRow(int row, bool alt);
    void selectFromRow(int row, juce::ModifierKeys mods);
    void syncRowSelection(); // each row component's selected flag from `selection`
    void setHoverPlayer(int player);
};

// The narrow vertical SAMPLES tab that opens and closes the view.
class SamplesTab : public juce::Component {
public:
    SamplesTab();
    ~SamplesTab() override;
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

    std::function<void()> onClick;
    bool active = false;
};

} // namespace jorv::ui
