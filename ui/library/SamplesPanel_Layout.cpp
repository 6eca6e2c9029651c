// Where the samples panel puts its bands and children: fixed bands from the top (title, NOW,
// chip band, sort bar), then one of five bodies (empty library, MAP, match cards, hearts view,
// list with chip rows and folder tree). Every cut takes what it asks or what is left.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "ui/library/FavoriteRow.h"
#include "ui/library/SamplesPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace sampleslayout {

namespace {

// Places items left to right in a row, each taking what it asks or what is left.
struct RowCursor {
    int x = 0;
    int y = 0;
    int left = 0;

    int take(int asked)
    {
        const int t = std::max(0, std::min(asked, left));
        x += t;
        left -= t;
        return t;
    }
    juce::Rectangle<int> place(int width, int height)
    {
        const int x0 = x;
        const int w = take(width);
        return {x0, y, w, height};
    }
};

// The view switch and ADD PACK to the right of the title's word.
void layOutTitle(Bands& b, int innerWidth)
{
    const int room = std::max(0, innerWidth - 88);
    const int switchWidth = std::min(96, room);
    const int switchHeight = std::max(0, b.title.getHeight() - 6);
    b.viewSwitch = {64, 3, switchWidth, switchHeight};
    const int pw = std::min(84, room - switchWidth);
    b.addPack = {64 + room - pw, 3, pw, switchHeight};
}

// First row: the kinds and hearts, the scales, the tempo window and its stepper, with a
// divider after each group. Second row: the six categories, a divider, IN KEY.
void layOutChipRows(Bands& b, int rowWidth, int innerWidth)
{
    const int top = b.chips.getY();
    RowCursor row {4, top + 2, rowWidth};
    static const int kQuickWidths[6] = {37, 42, 24, 37, 37, 28};
    for (int i = 0; i < 6; ++i) {
        b.quickFilters[static_cast<std::size_t>(i)] = row.place(kQuickWidths[i], 18);
        row.take(2);
        if (i == 2 || i == 5) {
            b.dividers.emplace_back(row.x + 3, top + 5, 1, 12);
            row.take(7);
        }
    }
    {
        const int x0 = row.x;
        b.bpmWindow = {x0, row.y, row.take(40), 18};
    }
    row.take(4);
    const int s = std::min(33, row.left);
    b.bpmStepper = {row.x - (33 - s) / 2, row.y, 33, 18};

    const int band = std::max(4, b.chips.getHeight() - 22);
    RowCursor row2 {4, top + 24, std::max(0, innerWidth - 8)};
    static const int kCategoryWidths[samplematch::kCardCount] = {37, 33, 42, 42, 42, 23};
    for (int i = 0; i < samplematch::kCardCount; ++i) {
        b.categories[static_cast<std::size_t>(i)] = row2.place(kCategoryWidths[i], band - 4);
        row2.take(2);
    }
    b.dividers.emplace_back(row2.x + 3, top + 27, 1, band - 10);
    row2.take(7);
    b.inKey = row2.place(42, band - 4);
}

// SORT's cells, each as wide as its word and a margin, and CLEAR at the right.
void layOutSortBar(Bands& b, int rowWidth)
{
    const int lead = std::min(30, rowWidth);
    RowCursor row {8 + lead, b.sort.getY(), rowWidth - lead};
    const auto& f = theme::mono(8.0f, true);
    for (int i = 0; i < samplematch::kSortCount; ++i) {
        const juce::String word = juce::String::fromUTF8(samplematch::sortWord(static_cast<samplematch::Sort>(i)));
        const int x0 = row.x;
        const int cw = row.take(static_cast<int>(std::ceil(theme::textWidthF(f, word))) + 10);
        b.sortCells[static_cast<std::size_t>(i)] = {x0, b.sort.getY(), cw, b.sort.getHeight()};
        row.take(4);
    }
    const int sw = std::max(4, b.sort.getWidth());
    const int cw = std::min(37, sw - 4);
    b.clear = {b.sort.getX() + sw - 4 - cw, b.sort.getY() + 2, cw, std::max(0, b.sort.getHeight() - 4)};
}

} // namespace

Bands layOutBands(int width, int height, bool withStatus)
{
    const int innerWidth = std::max(width, 1) - 1; // left of the right edge's line
    const int rowWidth = std::max(width, 9) - 9;
    Bands b;
    Column col {0, 0, innerWidth, height};
    b.title = col.cut(24);
    layOutTitle(b, innerWidth);

    col.gap(1);
    b.now = col.cut(22);
    const int shuffleWidth = std::min(62, std::max(0, innerWidth - 4));
    b.shuffle = {
        std::max(0, innerWidth - 4) - shuffleWidth, b.now.getY() + 2, shuffleWidth, std::max(0, b.now.getHeight() - 4)};

    col.gap(1);
    b.chips = col.cut(44);
    layOutChipRows(b, rowWidth, innerWidth);

    col.gap(1);
    b.sort = col.cut(22);
    layOutSortBar(b, rowWidth);

    col.gap(1);
    b.content = col.cut(col.left);
    b.room = b.content;
    if (withStatus)
        b.status = b.room.removeFromBottom(std::min(30, b.room.getHeight()));
    return b;
}

} // namespace sampleslayout

void SamplesPanel::resized()
{
    const auto bands = sampleslayout::layOutBands(getWidth(), getHeight(), status.isNotEmpty());
    placeBands(bands);
    hideBodies();

    const bool heartsView = kindFilter == 3;
    if (heartsView) {
        const bool any = !shown.empty();
        viewSwitch.setEnabled(any);
        viewSwitch.setAlpha(any ? 1.0f : 0.38f);
    } else {
        viewSwitch.setEnabled(true);
        viewSwitch.setAlpha(1.0f);
        if (entries.empty()) {
            bodyArea = bands.room;
            return;
        }
    }
    if (view == 1 && !(heartsView && shown.empty()))
        layoutMapBody(bands.room);
    else if (!listMode())
        layoutCards();
    else if (heartsView)
        layoutHeartsBody(bands.room);
    else
        layoutListBody(bands.room);
}

// The bands' areas, and the controls in them, in the order they run across the panel.
void SamplesPanel::placeBands(const sampleslayout::Bands& bands)
{
    titleArea = bands.title;
    viewSwitch.setBounds(bands.viewSwitch);
    addPackPill.setBounds(bands.addPack);
    nowArea = bands.now;
    shufflePill->setBounds(bands.shuffle);
    chipArea = bands.chips;
    dividers = bands.dividers;
    Pill* const quickFilters[]
        = {loopsPill.get(), oneShotPill.get(), heartsPill.get(), minorPill.get(), majorPill.get(), anyKeyPill.get()};
    for (std::size_t i = 0; i < bands.quickFilters.size(); ++i)
        quickFilters[i]->setBounds(bands.quickFilters[i]);
    bpmWindowArea = bands.bpmWindow;
    bpmStepper.setBounds(bands.bpmStepper);
    for (int i = 0; i < samplematch::kCardCount; ++i)
        cardPills[i]->setBounds(bands.categories[static_cast<std::size_t>(i)]);
    inKeyPill->setBounds(bands.inKey);
    sortArea = bands.sort;
    for (int i = 0; i < samplematch::kSortCount; ++i)
        sortCells[i] = bands.sortCells[static_cast<std::size_t>(i)];
    clearPill->setBounds(bands.clear);
    contentArea = bands.content;
    statusArea = bands.status;
}

// Everything a body may show starts hidden, and the body's areas empty.
void SamplesPanel::hideBodies()
{
    for (auto& card : cardViews)
        card->setVisible(false);
    for (auto* chips : {&instrumentChips, &genreChips, &styleChips})
        for (auto& chip : *chips)
            chip->setVisible(false);
    for (auto& more : moreChips)
        more->setVisible(false);
    folderList.setVisible(false);
    list.setVisible(false);
    favoritesView.setVisible(false);
    map.setVisible(false);
    mapShapeSwitch.setVisible(false);
    mapGroupSwitch.setVisible(false);
    bodyArea = favoritesArea = playersHeadArea = browseAllArea = filterHeadArea = filterRowsArea = mapHeadArea
        = foldersHeadArea = listHeadArea = {};
}

// The MAP's head with its two switches, and the map over the rest but its caption line.
void SamplesPanel::layoutMapBody(juce::Rectangle<int> room)
{
    const int innerWidth = std::max(getWidth(), 1) - 1;
    const int rowWidth = std::max(getWidth(), 9) - 9;
    auto body = sampleslayout::columnOver(room);
    mapHeadArea = body.cut(22);
    const int first = std::min(120, rowWidth);
    mapShapeSwitch.setBounds(4, mapHeadArea.getY() + 2, first, std::max(0, mapHeadArea.getHeight() - 4));
    const int rest = rowWidth - first;
    const int gap = std::min(8, rest);
    mapGroupSwitch.setBounds(
        4 + first + gap, mapHeadArea.getY() + 2, std::min(160, rest - gap), std::max(0, mapHeadArea.getHeight() - 4));
    mapShapeSwitch.setVisible(true);
    mapGroupSwitch.setVisible(true);
    map.setBounds(0, body.y, innerWidth, body.left - std::min(14, body.left));
    map.setVisible(true);
}

// The hearted samples' head and list over the saved players' head and rows. The players take
// up to 45 % of the room (all of it but 32 px with no hearted sample), or only their head when
// another filter hides them.
void SamplesPanel::layoutHeartsBody(juce::Rectangle<int> room)
{
    auto body = sampleslayout::columnOver(room);
    const int rowsCount = static_cast<int>(favoriteRows.size());
    const bool other = anotherFilter();
    int F = 16;
    if (!other && rowsCount > 0) {
        const int cap = !shown.empty() ? (room.getHeight() * 45) / 100 : room.getHeight() - 32;
        F = std::min(cap, 35 * rowsCount) + 16;
    }
    listHeadArea = body.cut(16);
    const auto listArea = body.cut(body.left - std::min(body.left, F));
    if (!shown.empty()) {
        list.setBounds(listArea);
        list.setVisible(true);
    } else {
        bodyArea = listArea;
    }
    playersHeadArea = body.cut(std::min(16, F));
    favoritesArea = body.cut(std::max(0, F - std::min(16, F)));
    favoritesView.setBounds(favoritesArea);
    favoritesView.setVisible(!other && favoritesArea.getHeight() > 0 && getWidth() >= 2);
    const int contentHeight = 35 * rowsCount;
    const int viewWidth = favoritesView.getWidth();
    const int rowWidth = std::max(
        0, contentHeight > favoritesView.getHeight() ? viewWidth - favoritesView.getScrollBarThickness() : viewWidth);
    favoritesContent.setSize(rowWidth, contentHeight);
    for (int i = 0; i < rowsCount; ++i)
        favoriteRows[static_cast<std::size_t>(i)]->setBounds(0, 35 * i, rowWidth, 34);
}

// The tag filters' fold (and its three chip rows when open), the folder tree, and the list
// under its head.
void SamplesPanel::layoutListBody(juce::Rectangle<int> room)
{
    auto body = sampleslayout::columnOver(room);
    filterHeadArea = body.cut(16);
    body.gap(1);
    if (filtersOpen) {
        filterRowsArea = body.cut(66);
        layoutChipRow(0, instrumentChips);
        layoutChipRow(1, genreChips);
        layoutChipRow(2, styleChips);
        body.gap(1);
    }
    foldersHeadArea = body.cut(14);
    folderList.setBounds(body.cut(std::min(body.left, getHeight() < 700 ? 90 : 144)));
    folderList.setVisible(true);
    body.gap(1);
    listHeadArea = body.cut(16);
    const auto listArea = body.cut(body.left);
    if (!shown.empty()) {
        list.setBounds(listArea);
        list.setVisible(true);
    } else {
        bodyArea = listArea;
    }
}

bool SamplesPanel::anotherFilter() const
{
    bool anyChip = false;
    for (bool c : cardChips)
        anyChip = anyChip || c;
    return scaleFilter != 0 || bpmWindow != 0 || anyChip || !filter.instruments.empty() || !filter.genres.empty()
        || !filter.styles.empty() || !filter.userInstruments.empty() || !filter.concepts.empty()
        || folder.getFullPathName().isNotEmpty();
}

void SamplesPanel::layoutCards()
{
    const auto area = contentArea;
    const int avail = std::max(0, area.getHeight() - (status.isNotEmpty() ? 30 : 0));
    const int cardHeight = std::clamp((avail - 24) / 6, 52, 72);
    const int browse = std::min(avail, 18);
    browseAllArea = {area.getX(), area.getY() + avail - browse, area.getWidth(), browse};
    int left = avail - browse;
    left -= std::min(1, left);
    int y = area.getY();
    for (auto& card : cardViews) {
        const int ch = std::min(left, cardHeight);
        card->setBounds(area.getX(), y, area.getWidth(), ch);
        card->setVisible(true);
        y += ch;
        left -= ch;
        const int gap = std::min(1, left);
        y += gap;
        left -= gap;
    }
    syncCards();
}

} // namespace jorv::ui
