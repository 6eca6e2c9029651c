// Where the samples panel puts its bands and children: fixed bands from the top (title, NOW,
// chip band, sort bar), then one of five bodies (empty library, MAP, match cards, hearts view,
// list with chip rows and folder tree). Every cut takes what it asks or what is left.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "ui/library/FavoriteRow.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace sampleslayout {

// Cuts bands from the top of a column.
struct Column {
    int x = 0;
    int y = 0;
    int width = 0;
    int left = 0; // height still to give

    juce::Rectangle<int> cut(int asked)
    {
        const int take = std::min(asked, left);
        const juce::Rectangle<int> r(x, y, width, std::max(take, 0));
        y += std::max(take, 0);
        left -= std::max(take, 0);
        return r;
    }
    void gap(int asked) { cut(asked); }
};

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
    void place(juce::Component& c, int width, int height)
    {
        const int x0 = x;
        const int w = take(width);
        c.setBounds(x0, y, w, height);
    }
};

} // namespace sampleslayout

using namespace sampleslayout;

void SamplesPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int W = std::max(w, 1) - 1;
    const int U = std::max(w, 9) - 9;
    Column col {0, 0, W, h};

    // Title.
    titleArea = col.cut(24);
    const int switchWidth = std::min(96, std::max(0, W - 88));
    const int switchHeight = std::max(0, titleArea.getHeight() - 6);
    viewSwitch.setBounds(64, 3, switchWidth, switchHeight);
    {
        const int r = std::max(0, W - 88) - switchWidth;
        const int pw = std::min(84, r);
        addPackPill.setBounds(64 + std::max(0, W - 88) - pw, 3, pw, switchHeight);
    }

    // NOW strip.
    col.gap(1);
    nowArea = col.cut(22);
    {
        const int sw = std::min(62, std::max(0, W - 4));
        shufflePill->setBounds(std::max(0, W - 4) - sw, nowArea.getY() + 2, sw, std::max(0, nowArea.getHeight() - 4));
    }

    // Chip band.
    col.gap(1);
    chipArea = col.cut(44);
    dividers.clear();
    {
        const int top = chipArea.getY();
        RowCursor row {4, top + 2, U};
        auto divider = [&](int y, int height) {
            dividers.emplace_back(row.x + 3, y, 1, height);
            row.take(7);
        };
        row.place(*loopsPill, 37, 18);
        row.take(2);
        row.place(*oneShotPill, 42, 18);
        row.take(2);
        row.place(*heartsPill, 24, 18);
        row.take(2);
        divider(top + 5, 12);
        row.place(*minorPill, 37, 18);
        row.take(2);
        row.place(*majorPill, 37, 18);
        row.take(2);
        row.place(*anyKeyPill, 28, 18);
        row.take(2);
        divider(top + 5, 12);
        {
            const int x0 = row.x;
            bpmWindowArea = {x0, row.y, row.take(40), 18};
        }
        row.take(4);
        {
            const int s = std::min(33, row.left);
            bpmStepper.setBounds(row.x - (33 - s) / 2, row.y, 33, 18);
        }

        const int band = std::max(4, chipArea.getHeight() - 22);
        RowCursor row2 {4, top + 24, std::max(0, W - 8)};
        static const int kWidths[6] = {37, 33, 42, 42, 42, 23};
        for (int i = 0; i < samplematch::kCardCount; ++i) {
            row2.place(*cardPills[i], kWidths[i], band - 4);
            row2.take(2);
        }
        dividers.emplace_back(row2.x + 3, top + 27, 1, band - 10);
        row2.take(7);
        row2.place(*inKeyPill, 42, band - 4);
    }

    // Sort bar.
    col.gap(1);
    sortArea = col.cut(22);
    {
        const int lead = std::min(30, U);
        RowCursor row {8 + lead, sortArea.getY(), U - lead};
        const auto& f = theme::mono(8.0f, true);
        for (int i = 0; i < samplematch::kSortCount; ++i) {
            const juce::String word = juce::String::fromUTF8(samplematch::sortWord(static_cast<samplematch::Sort>(i)));
            const int x0 = row.x;
            const int cw = row.take(static_cast<int>(std::ceil(theme::textWidthF(f, word))) + 10);
            sortCells[i] = {x0, sortArea.getY(), cw, sortArea.getHeight()};
            row.take(4);
        }
        const int sw = std::max(4, sortArea.getWidth());
        const int cw = std::min(37, sw - 4);
        clearPill->setBounds(sortArea.getX() + sw - 4 - cw, sortArea.getY() + 2, cw,
            std::max(0, sortArea.getHeight() - 4));
    }

    // Content and status.
    col.gap(1);
    contentArea = col.cut(col.left);
    auto work = contentArea;
    if (status.isNotEmpty()) {
        statusArea = work.removeFromBottom(std::min(30, work.getHeight()));
    } else {
        statusArea = {};
    }

    // Everything a body may show starts hidden.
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

    const bool heartsView = kindFilter == 3;
    if (heartsView) {
        const bool any = !shown.empty();
        viewSwitch.setEnabled(any);
        viewSwitch.setAlpha(any ? 1.0f : 0.38f);
    } else {
        viewSwitch.setEnabled(true);
        viewSwitch.setAlpha(1.0f);
        if (entries.empty()) {
            bodyArea = work;
            return;
        }
    }

    Column body {work.getX(), work.getY(), work.getWidth(), work.getHeight()};

    if (view == 1 && !(heartsView && shown.empty())) {
        mapHeadArea = body.cut(22);
        const int first = std::min(120, U);
        mapShapeSwitch.setBounds(4, mapHeadArea.getY() + 2, first, std::max(0, mapHeadArea.getHeight() - 4));
        const int rest = U - first;
        const int gap = std::min(8, rest);
        mapGroupSwitch.setBounds(4 + first + gap, mapHeadArea.getY() + 2, std::min(160, rest - gap),
            std::max(0, mapHeadArea.getHeight() - 4));
        mapShapeSwitch.setVisible(true);
        mapGroupSwitch.setVisible(true);
        map.setBounds(0, body.y, W, body.left - std::min(14, body.left));
        map.setVisible(true);
        return;
    }

    if (!listMode()) {
        layoutCards();
        return;
    }

    if (heartsView) {
        const int rowsCount = static_cast<int>(favoriteRows.size());
        const bool other = anotherFilter();
        int F = 16;
        if (!other && rowsCount > 0) {
            const int cap = !shown.empty() ? (work.getHeight() * 45) / 100 : work.getHeight() - 32;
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
        favoritesView.setVisible(!other && favoritesArea.getHeight() > 0 && w >= 2);
        const int contentHeight = 35 * rowsCount;
        const int viewWidth = favoritesView.getWidth();
        const int rowWidth = std::max(0,
            contentHeight > favoritesView.getHeight() ? viewWidth - favoritesView.getScrollBarThickness() : viewWidth);
        favoritesContent.setSize(rowWidth, contentHeight);
        for (int i = 0; i < rowsCount; ++i)
            favoriteRows[static_cast<std::size_t>(i)]->setBounds(0, 35 * i, rowWidth, 34);
        return;
    }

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
    folderList.setBounds(body.cut(std::min(body.left, h < 700 ? 90 : 144)));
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
