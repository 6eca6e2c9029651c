// The samples panel's construction, the actions of its pills and switches, the saved players'
// rows and the state texts written to the log.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/Icons.h"
#include "services/library/TagLibrary.h"
#include "ui/library/FavoriteRow.h"
#include "ui/library/FolderTree.h"
#include "ui/library/SamplesPanelText.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

TipPill::TipPill(juce::String word, juce::Colour colour)
    : Pill(std::move(word), colour)
{
}

TipPill::~TipPill() = default;

// The base Pill gets an empty word, so its own paint draws no text, and the real word is kept here
// for paint to place beside the mark.
SamplesPanel::MarkPill::MarkPill(Mark m, juce::String w, juce::Colour colour, bool isFramed)
    : Pill({}, colour)
    , mark(m)
    , word(std::move(w))
    , markColour(colour)
    , framed(isFramed)
{
    style = framed ? 2 : 1;
    neonSize = 8.0f;
}

SamplesPanel::MarkPill::~MarkPill() = default;

void SamplesPanel::MarkPill::paint(juce::Graphics& g)
{
    Pill::paint(g); // frame and ground; the word is empty
    const bool lit = active && (on || highlighted);
    const bool hovered = active && isMouseOver(false);
    const juce::Colour accent = framed ? theme::dim : theme::reshade(markColour);
    // Lit wins over hovered, and an inactive pill is neither. A framed pill uses the same dim
    // colour for both states, so on it they differ in the font weight.
    const juce::Colour c = lit ? accent : hovered ? (framed ? theme::dim : theme::text) : theme::dim2;
    // One pixel on each side is left to the frame; the "+ 1" in the positions below steps back
    // over it.
    const int bw = std::max(getWidth() - 2, 0);
    const int bh = std::max(getHeight() - 2, 0);
    if (mark == heart) {
        theme::heartIcon(
            g, {static_cast<float>((bw - 11) / 2 + 1), static_cast<float>((bh - 10) / 2 + 1), 11.0f, 10.0f}, c, lit);
        return;
    }
    const auto& f = theme::mono(8.0f, lit);
    // The 15 px are the die's 11 and the gap's 4. With a 40 px word in 70 px of room the group is
    // 55 wide and starts at 8, and the word starts at 23. The cap keeps the group inside a pill
    // too narrow for it.
    const int group = std::min(static_cast<int>(std::ceil(theme::textWidthF(f, word))) + 15, bw);
    // The die's slot is served before the gap and the word, so the word shrinks first.
    const int slot = std::min(group, 11);
    const int x0 = (bw - group) / 2 + 1;
    // With a full slot this is just x0; in a narrower one the 11 px die stays centred and sticks
    // out evenly on both sides.
    const float dx = std::floor(static_cast<float>(slot - 11) / 2.0f + static_cast<float>(x0));
    const float dy = std::floor(static_cast<float>(bh - 11) / 2.0f + 1.0f);
    g.setColour(c);
    g.fillRoundedRectangle(dx, dy, 11.0f, 11.0f, 1.65f);
    g.setColour(theme::panel);
    // Pip centres measured from the die's top left corner, with 5.5 as the middle; each pip has a
    // radius of 1.1.
    static const float kPips[5][2] = {{2.97f, 2.97f}, {8.03f, 2.97f}, {5.5f, 5.5f}, {2.97f, 8.03f}, {8.03f, 8.03f}};
    for (const auto& p : kPips)
        g.fillEllipse(dx + p[0] - 1.1f, dy + p[1] - 1.1f, 2.2f, 2.2f);
    const int gap = std::min(4, group - slot);
    g.setColour(c);
    g.setFont(f);
    g.drawText(word, juce::Rectangle<int>(x0 + slot + gap, 1, group - slot - gap, bh), juce::Justification::centredLeft,
        false);
}

// The pill becomes a visible child here, but the caller owns it and has to keep the pointer, since
// a destroyed component leaves its parent. The order of these calls is also part of the z-order.
std::unique_ptr<Pill> SamplesPanel::makePill(const juce::String& word)
{
    auto pill = std::make_unique<Pill>(word, theme::blue);
    pill->style = 1;
    pill->neonSize = 9.0f;
    addAndMakeVisible(*pill);
    return pill;
}

SamplesPanel::SamplesPanel(TagLibrary& tagLibrary)
    : library(tagLibrary)
    , filter(tagLibrary.filter)
    , viewSwitch("LIST", "MAP", theme::blue)
    , addPackPill("+ ADD PACK", theme::blue)
    , mapShapeSwitch("CIRCLE", "PLANE", theme::blue)
    , mapGroupSwitch("BY FAMILY", "BY GENRE", theme::blue)
    , bpmStepper(theme::blue, Stepper::Small)
{
    folderList.setName({});
    list.setName({});
    map.setOpaque(true);
    setOpaque(true);
    // The panel takes the keyboard itself; both lists are told not to, so a click in one does not
    // draw the keys away from the panel.
    setWantsKeyboardFocus(true);

    // The children in the order they are added: that order is also their z-order.
    addTitleControls();
    addQuickFilters();
    addCategoryPills();
    addClearAndShuffle();
    addCards();
    addChipOverflow();
    addFavoritesView();
    addMapSwitches();
    addLists();
    addMap();

    // Runs after every add step, when the pills, cards and lists that these calls may reach have
    // been built.
    syncFilterPills();
    refresh();
}

// The LIST / MAP switch and ADD PACK in the title.
void SamplesPanel::addTitleControls()
{
    viewSwitch.onChange = [this](int side) {
        view = side != 0 ? 1 : 0;
        viewSwitch.position = view;
        // Called by hand because the switch changes which children are laid out while the panel's
        // size stays the same.
        resized();
        repaint();
    };
    addAndMakeVisible(viewSwitch);

    addPackPill.style = 2;
    addPackPill.neonSize = 8.0f;
    addPackPill.onClick = [this] {
        // Looked up at the click, so the owner can set the callback after construction or leave it
        // empty.
        if (onAddPack)
            onAddPack();
    };
    addAndMakeVisible(addPackPill);
}

// The chip band's first row: LOOPS and 1-SHOT, hearts, the scales and the tempo stepper.
void SamplesPanel::addQuickFilters()
{
    loopsPill = makePill("LOOPS");
    loopsPill->onClick = [this] {
        // LOOPS, 1-SHOT and hearts share one number, so turning one on turns the others off. From
        // 2, a press on LOOPS gives 1, and a second press gives 0, which lets both kinds through.
        kindFilter = kindFilter == 1 ? 0 : 1;
        refilter();
    };
    oneShotPill = makePill("1-SHOT");
    oneShotPill->onClick = [this] {
        kindFilter = kindFilter == 2 ? 0 : 2;
        refilter();
    };

    heartsPill = std::make_unique<MarkPill>(MarkPill::heart, juce::String(), theme::blue, false);
    heartsPill->setTooltip("Your hearted samples and saved players");
    heartsPill->onClick = [this] {
        kindFilter = kindFilter == 3 ? 0 : 3;
        refilter();
    };
    addAndMakeVisible(*heartsPill);

    minorPill = makePill("MINOR");
    majorPill = makePill("MAJOR");
    anyKeyPill = makePill("ANY");
    minorPill->onClick = [this] {
        // Unlike the kinds, a second press on a scale does not undo it; ANY is the way back to 0.
        scaleFilter = 1;
        refilter();
    };
    majorPill->onClick = [this] {
        scaleFilter = 2;
        refilter();
    };
    anyKeyPill->onClick = [this] {
        scaleFilter = 0;
        refilter();
    };

    bpmStepper.onStep = [this](int delta) {
        // The step goes through samplematch, which decides the next window; the panel just stores
        // the result.
        bpmWindow = samplematch::steppedBpmWindow(bpmWindow, delta);
        refilter();
    };
    addAndMakeVisible(bpmStepper);
}

// The chip band's second row: one pill per card category, and IN KEY.
void SamplesPanel::addCategoryPills()
{
    for (int i = 0; i < samplematch::kCardCount; ++i) {
        cardPills[i] = makePill(samplematch::categoryWord(static_cast<samplematch::Category>(i)));
        // The index is captured by value, since the loop variable is gone when the pill is
        // clicked. Each category has a flag of its own, so several can be on together.
        cardPills[i]->onClick = [this, i] {
            cardChips[i] = !cardChips[i];
            refilter();
        };
    }

    inKeyPill = std::make_unique<TipPill>("IN KEY", theme::blue);
    inKeyPill->style = 1;
    inKeyPill->neonSize = 9.0f;
    inKeyPill->setTooltip("only samples that need 2 notes of tuning or less");
    inKeyPill->onClick = [this] {
        // IN KEY uses the slot after the six category flags, so code that walks the categories has
        // to test it separately, as describeState does.
        cardChips[6] = !cardChips[6];
        refilter();
    };
    addAndMakeVisible(*inKeyPill);
}

// CLEAR at the sort bar's end and SHUFFLE at the NOW strip's.
void SamplesPanel::addClearAndShuffle()
{
    clearPill = std::make_unique<Pill>("CLEAR", theme::blue);
    clearPill->style = 2;
    clearPill->neonSize = 9.0f;
    clearPill->onClick = [this] { clearAll(); };
    addAndMakeVisible(*clearPill);

    shufflePill = std::make_unique<MarkPill>(MarkPill::die, "SHUFFLE", theme::blue, true);
    shufflePill->setTooltip("New suggestions - nothing is loaded");
    shufflePill->onClick = [this] { shuffleCards(); };
    addAndMakeVisible(*shufflePill);
}

// The six match cards, hidden until the cards body shows them.
void SamplesPanel::addCards()
{
    for (int i = 0; i < samplematch::kCardCount; ++i) {
        cardViews[i] = std::make_unique<MatchCard>();
        auto& card = *cardViews[i];
        // The callbacks carry the card's number rather than a sample, so each looks up what the
        // card shows at the moment of the click.
        card.onStep = [this, i](int delta) { stepCard(i, delta); };
        card.onPlay = [this, i] { auditionCard(i); };
        card.onHeart = [this, i] { heartCard(i); };
        card.onLock = [this, i] { lockCard(i); };
        card.onSelect = [this, i] {
            // The focus moves before syncCards, so the cards are brought up to date with the new
            // choice.
            focusedCard = i;
            syncCards();
            // JUCE expects a component to be on screen when it asks for the keyboard.
            if (isShowing())
                grabKeyboardFocus();
        };
        card.onDragStart = [this, i](const juce::MouseEvent&) { startCardDrag(i); };
        addChildComponent(card);
    }
}

// The "+N" pill at the end of each tag chip row, for the chips that do not fit.
void SamplesPanel::addChipOverflow()
{
    for (int r = 0; r < 3; ++r) {
        moreChips[r] = std::make_unique<Pill>("+0", theme::blue);
        moreChips[r]->style = 2;
        moreChips[r]->neonSize = 9.0f;
        moreChips[r]->onClick = [this, r] { openMoreMenu(r); };
        addChildComponent(*moreChips[r]);
    }
}

// The scrolling view of the saved players' rows.
void SamplesPanel::addFavoritesView()
{
    // The false leaves ownership with the panel: favoritesContent is a member, and a viewport that
    // deleted it would free it twice.
    favoritesView.setViewedComponent(&favoritesContent, false);
    favoritesView.setScrollBarsShown(true, false);
    favoritesView.setScrollBarThickness(6);
    addChildComponent(favoritesView);
}

// The MAP's shape (circle or plane) and grouping (family or genre) switches.
void SamplesPanel::addMapSwitches()
{
    mapShapeSwitch.onChange = [this](int side) {
        const int s = side != 0 ? 1 : 0;
        if (mapShapeSwitch.position != s) {
            mapShapeSwitch.position = s;
            mapShapeSwitch.repaint();
        }
        // A new shape needs just a repaint, because dots store brightness and drive rather than
        // pixels, and position works out the rest at each paint.
        if (map.layout != s) {
            map.layout = s;
            map.repaint();
        }
    };
    mapGroupSwitch.onChange = [this](int side) {
        const bool g = side == 1;
        if (mapGroupSwitch.position != (g ? 1 : 0)) {
            mapGroupSwitch.position = g ? 1 : 0;
            mapGroupSwitch.repaint();
        }
        // Grouping does need a rebuild, since the labels and each dot's group number change with
        // it. The test saves that work when the same side is chosen again.
        if (g != mapByGenre) {
            mapByGenre = g;
            rebuildMap();
        }
    };
    addChildComponent(mapShapeSwitch);
    addChildComponent(mapGroupSwitch);
}

// The folder tree and the sample list, with thin scroll bars.
void SamplesPanel::addLists()
{
    // The list box keeps a plain pointer to its model, so the panel owns the model and detaches it
    // in the destructor.
    folderModel = std::make_unique<FolderModel>(*this);
    folderList.setModel(folderModel.get());
    folderList.setRowHeight(18);
    folderList.setColour(juce::ListBox::backgroundColourId, theme::panel);
    folderList.setWantsKeyboardFocus(false);
    addChildComponent(folderList);
    for (auto* box : {&folderList, &list}) {
        box->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, theme::dim2);
        box->getViewport()->setScrollBarThickness(6);
    }
    // The panel is itself the model of the sample list, unlike the folder tree, which has a
    // separate one.
    list.setModel(this);
    list.setRowHeight(21);
    list.setColour(juce::ListBox::backgroundColourId, theme::panel);
    list.setWantsKeyboardFocus(false);
    addChildComponent(list);
}

// The MAP: a picked dot auditions its sample (Alt as on a row), a dragged one drags it out.
void SamplesPanel::addMap()
{
    map.onPick = [this](int index) {
        // A dot's number is its entry's number, because the map is rebuilt from entries in order.
        // The range check covers a map that still shows an earlier, longer list. Alt is read from
        // the current modifiers, as onPick passes no mouse event.
        if (index >= 0 && index < static_cast<int>(entries.size()) && onAudition)
            onAudition(entries[static_cast<std::size_t>(index)], juce::ModifierKeys::currentModifiers.isAltDown());
    };
    map.onDrag = [this](int index, const juce::MouseEvent& e) { mapDrag(index, e); };
    addChildComponent(map);
}

SamplesPanel::~SamplesPanel()
{
    // Neither list may ask a half-destroyed model for rows.
    folderList.setModel(nullptr);
    list.setModel(nullptr);
}

// The common end of the filter controls, called after they change a filter value. The layout is
// redone as well as the list, because filters can alter which children are shown.
void SamplesPanel::refilter()
{
    syncFilterPills();
    applyFilter();
    resized();
    repaint();
}

void SamplesPanel::heartPath(const juce::String& path)
{
    // One lookup serves the toggle: erase returns 0 when the path was not hearted, and then it is
    // added. The callback comes after the change, so a listener that reads the set sees the new
    // state.
    if (hearts.erase(path) == 0)
        hearts.insert(path);
    if (onHeartChanged)
        onHeartChanged(path);
    syncCards();
    // With the hearts filter on, the toggle can add or remove a row, so the filter has to run
    // again. Otherwise the same rows stay and the list just refreshes them.
    if (kindFilter == 3)
        applyFilter();
    else
        list.updateContent();
    resized();
}

// Replaces the list and builds all the rows anew. Old rows go before new ones are made, so none
// keeps an index into the previous list.
void SamplesPanel::setFavorites(std::vector<Favorite> newList)
{
    favorites = std::move(newList);
    favoriteRows.clear();
    favoritesContent.removeAllChildren();
    for (std::size_t i = 0; i < favorites.size(); ++i) {
        auto row = std::make_unique<FavoriteRow>();
        row->name = favorites[i].name;
        row->detail = favorites[i].detail;
        row->mode = favorites[i].mode;
        const juce::String name = favorites[i].name;
        // Removal carries a copy of the name, which stays valid when favorites is replaced. The
        // drag below uses the index, which holds because rows and list are always set together
        // here.
        row->onRemove = [this, name] {
            if (onRemoveFavorite)
                onRemoveFavorite(name);
        };
        const int index = static_cast<int>(i);
        row->onDragStart = [this, index](const juce::MouseEvent& e) { startFavoriteDrag(index, e); };
        favoritesContent.addAndMakeVisible(*row);
        favoriteRows.push_back(std::move(row));
    }
    syncFilterPills();
    resized();
    repaint();
}

// Builds a single line from the current state and changes nothing. The clamps keep an odd filter
// value from reading past the word tables.
juce::String SamplesPanel::describeState() const
{
    static const char* const kKind[] = {"both", "loops", "1-shots", "hearts"};
    static const char* const kScale[] = {"any", "minor", "major"};
    juce::String s = "samples " + juce::String(getWidth()) + "x" + juce::String(getHeight());
    s << " | " << (view == 0 ? "LIST" : "MAP");
    s << " | " << (listMode() ? "list" : "cards");
    s << " | NOW " << juce::String(now.bpm, 1) << " " << detail::keyName(now.root, now.scale);
    // Decks count from 0 and are named from 1, so deck 2 is written as TRACK 3.
    if (now.deckKey)
        s << " from TRACK " << juce::String(now.deck + 1);
    else
        s << " from the bar";
    if (now.keyPending)
        s << " (key being read)";
    s << " | " << kKind[std::clamp(kindFilter, 0, 3)] << " " << kScale[std::clamp(scaleFilter, 0, 2)];
    s << " bpm+-" << juce::String(bpmWindow);
    if (cardChips[6])
        s << " in-key";
    juce::StringArray families;
    // Walks the categories alone; IN KEY has been written above.
    for (int i = 0; i < samplematch::kCardCount; ++i)
        if (cardChips[i])
            families.add(samplematch::categoryWord(static_cast<samplematch::Category>(i)));
    if (!families.isEmpty())
        s << " " << families.joinIntoString("+");
    s << " | sort " << juce::String::fromUTF8(samplematch::sortWord(sort));
    if (!sortForward)
        s << " flipped";
    // An empty path means no folder is chosen, and the whole library is meant.
    s << " | folder " << (folder.getFullPathName().isEmpty() ? juce::String("(all)") : folder.getFileName());
    s << " | " << juce::String(static_cast<int>(shown.size())) << " of "
      << juce::String(static_cast<int>(entries.size())) << " rows | ";
    s << juce::String(static_cast<int>(hearts.size())) << " hearted | ranked in ";
    s << juce::String(rerankMs, 2) << " ms";
    return s;
}

// One line per card, each led by a line break, so the text can follow directly after another one.
juce::String SamplesPanel::describeCards() const
{
    juce::String s;
    for (int i = 0; i < samplematch::kCardCount; ++i) {
        s << "\n  " << samplematch::categoryWord(static_cast<samplematch::Category>(i)) << " ";
        const auto& card = cards[i];
        // Two lookups, each with its own check: step picks a place in the card's ranking, and the
        // ranking holds an index into entries. An empty ranking or an index past the end is
        // written as "(none)".
        const int e = card.step >= 0 && card.step < static_cast<int>(card.ranked.size())
            ? card.ranked[static_cast<std::size_t>(card.step)]
            : -1;
        if (e < 0 || e >= static_cast<int>(entries.size())) {
            s << "(none)";
            continue;
        }
        const auto& entry = entries[static_cast<std::size_t>(e)];
        // Shares the index with entries, so fits has to be kept as long as entries; the check
        // above looks at entries alone.
        const auto& f = fits[static_cast<std::size_t>(e)];
        // The step is shown from 1: step 2 in a ranking of 10 reads "3/10". A negative score is
        // written as a dash.
        s << juce::String(card.step + 1) << "/" << juce::String(static_cast<int>(card.ranked.size())) << " "
          << entry.name << " | " << entry.bpmText << " " << entry.keyText << " | "
          << (f.score >= 0 ? juce::String(f.score) : juce::String("-")) << " move " << juce::String(f.move) << " | "
          << fromUtf8(f.reason);
        if (card.locked)
            s << " | LOCKED";
        if (hearts.count(entry.path) != 0)
            s << " | hearted";
    }
    return s;
}

} // namespace jorv::ui
