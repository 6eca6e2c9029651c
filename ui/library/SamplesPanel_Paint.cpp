// Painting of the samples panel around its children: title, NOW strip, chip band labels,
// sort bar, the body's headers and empty texts, the status line, and over the children the
// right edge, the close cross and the save-as-favourite cue.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/DropCue.h"
#include "app/widgets/Icons.h"
#include "ui/library/SamplesPanelText.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace samplespaint {

// Rounds up, so a text of 41.2 px gets 42 and its last letter is not cut off.
int widthOf(const juce::Font& f, const juce::String& text)
{
    return static_cast<int>(std::ceil(theme::textWidthF(f, text)));
}

void lineUnder(juce::Graphics& g, juce::Rectangle<int> r, int panelWidth)
{
    // getBottom() is the first pixel row below r, so the line lies just outside the area and
    // covers none of its content. It runs across the whole panel, whatever the x and width of r.
    g.setColour(theme::borderStrong);
    g.fillRect(0, r.getBottom(), panelWidth, 1);
}

// Two centred lines of an empty body.
void emptyTexts(juce::Graphics& g, juce::Rectangle<int> body, const juce::String& first, const juce::String& second)
{
    // The 40 px are two lines of 20. In a body 200 px high that starts at y 100, the first line
    // begins at 180 and the second at 200.
    const int y = body.getY() + (body.getHeight() - 40) / 2;
    const juce::Rectangle<int> top(body.getX() + 12, y, body.getWidth() - 24, 20);
    g.setColour(theme::dim);
    g.setFont(theme::font(13.0f, false));
    g.drawText(first, top, juce::Justification::centred, true);
    g.setColour(theme::dim2);
    g.setFont(theme::font(11.0f, false));
    g.drawFittedText(second, top.translated(0, 20), juce::Justification::centred, 2);
}

// The NOW tempo as the strip shows it: a whole number within 0.05 of one, else one decimal.
juce::String nowTempoText(double bpm)
{
    // 119.96 is within reach of 120 and shows "120", while 120.3 keeps its decimal.
    const double whole = std::round(bpm);
    if (std::abs(bpm - whole) <= 0.05)
        return juce::String(static_cast<long long>(whole));
    return juce::String(bpm, 1);
}

// A head's words from 8 px in, over what is left of its width after `rightMargin`.
void headText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> head, int rightMargin, bool ellipsis)
{
    // The margin is taken from the full width, although the text starts 8 px in. A rightMargin of
    // 8 therefore reaches exactly to the right edge, and 124 leaves 116 px free there. The width
    // stops at zero for a very narrow head.
    g.drawText(text,
        juce::Rectangle<int>(
            head.getX() + 8, head.getY(), std::max(head.getWidth() - rightMargin, 0), head.getHeight()),
        juce::Justification::centredLeft, ellipsis);
}

// A side chevron of 4 x 7 centred on (x, the middle of `band`).
void sideChevronAt(juce::Graphics& g, float x, juce::Rectangle<int> band, juce::Colour c)
{
    // The middle is worked out in floats, so a band of odd height keeps its half pixel instead of
    // shifting the chevron.
    theme::chevronSide(g,
        juce::Rectangle<float>(4.0f, 7.0f)
            .withCentre({x, static_cast<float>(band.getY()) + static_cast<float>(band.getHeight()) / 2.0f}),
        c, true);
}

} // namespace samplespaint

using namespace samplespaint;

// Paints the background and the four bars at the top in every state, then the one body that fits
// the view. The areas come from the layout, so they must be up to date before this runs.
void SamplesPanel::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    paintTitle(g);
    paintNowStrip(g);
    paintChipBand(g);
    paintSortBar(g);

    // The hearts view (kindFilter 3) goes on even without samples, because its lower part is about
    // players, not library entries.
    if (entries.empty() && kindFilter != 3) {
        emptyTexts(
            g, bodyArea, "No samples yet.", "Add a folder of samples - they show up here, matched to your track.");
        return;
    }
    // The order of the tests decides which body is drawn: the map first, then the cards, known by
    // their BROWSE ALL area not being empty, then the hearts, and the list for what remains. The
    // list painters can therefore rely on kindFilter not being 3.
    if (view == 1 && map.isVisible())
        paintMapCaption(g);
    else if (!browseAllArea.isEmpty())
        paintCardsFoot(g);
    else if (kindFilter == 3)
        paintHeartsHeads(g);
    else {
        paintFilterHeads(g);
        paintListHead(g);
    }
    paintStatusLine(g);
}

void SamplesPanel::paintTitle(juce::Graphics& g) const
{
    g.setColour(theme::dim);
    g.setFont(theme::mono(9.0f, true));
    g.drawText("SAMPLES", juce::Rectangle<int>(titleArea.getX() + 8, titleArea.getY(), 60, titleArea.getHeight()),
        juce::Justification::centredLeft, false);
    lineUnder(g, titleArea, getWidth());
}

// NOW, its tempo and key, then the label (or the ANALYZE hint), each piece taking what is
// left of the strip's budget.
void SamplesPanel::paintNowStrip(juce::Graphics& g) const
{
    int x = nowArea.getX() + 8;
    // 80 px of the strip stay out of the budget. A strip 300 px wide has 220 px to give: a "NOW"
    // of 20 px leaves 200, and the gap of 7 after it leaves 193.
    int budget = std::max(0, nowArea.getWidth() - 80);
    auto piece = [&](const juce::String& text, const juce::Font& f, juce::Colour c, bool ellipsis) {
        // A piece with an ellipsis takes all that is left, so it has to be the last one. The
        // others take their own width, cut to the budget, which keeps the budget from going below
        // zero.
        const int pw = ellipsis ? budget : std::min(widthOf(f, text), budget);
        g.setColour(c);
        g.setFont(f);
        g.drawText(text, juce::Rectangle<int>(x, nowArea.getY(), pw, nowArea.getHeight()),
            juce::Justification::centredLeft, ellipsis);
        x += pw;
        budget -= pw;
    };
    // Gaps are cut to the budget too. Once it is used up, x stands still and the later pieces get
    // a width of zero.
    auto gap = [&](int n) {
        const int t = std::min(n, budget);
        x += t;
        budget -= t;
    };
    piece("NOW", theme::mono(8.0f, true), theme::dim2, false);
    gap(7);
    piece(nowTempoText(now.bpm), theme::mono(11.0f, true), theme::text, false);
    gap(3);
    piece("BPM", theme::mono(8.0f, false), theme::dim, false);
    gap(9);
    piece(detail::keyName(now.root, now.scale), theme::font(12.0f, false), theme::text, false);
    gap(9);
    // The hint takes the place of the label while fewer than 10 percent of the samples have a
    // tempo or a key. An empty library shows the label, as there is nothing to analyze yet.
    if (!entries.empty() && taggedPercent < 10)
        piece("scores need BPM and KEY - ANALYZE on the AI tab", theme::font(10.0f, false), theme::amber, true);
    else
        piece(nowLabel, theme::font(10.0f, false), theme::dim, true);
    lineUnder(g, nowArea, getWidth());
}

// The quick filters' dividers and the tempo window's words.
void SamplesPanel::paintChipBand(juce::Graphics& g) const
{
    g.setColour(theme::dim2);
    for (const auto& d : dividers)
        g.fillRect(d);

    const bool on = bpmWindow > 0;
    // An empty library wins over an active window: the words stay dim although the window keeps
    // its value.
    g.setColour(entries.empty() ? theme::dim2 : on ? theme::reshade(theme::blue) : theme::dim);
    g.setFont(theme::mono(9.0f, on));
    // The two escaped bytes are the plus-minus sign in UTF-8, so they have to go through fromUTF8.
    // A window of 5 reads "BPM ±5", and 0 reads "BPM ANY".
    g.drawText(on ? juce::String::fromUTF8("BPM \xc2\xb1") + juce::String(bpmWindow) : juce::String("BPM ANY"),
        bpmWindowArea, juce::Justification::centredRight, false);
    lineUnder(g, chipArea, getWidth());
}

// SORT, the sort words with a chevron on the active one, and the count shown at the right.
void SamplesPanel::paintSortBar(juce::Graphics& g) const
{
    const bool has = !entries.empty();
    g.setColour(theme::dim2);
    g.setFont(theme::mono(8.0f, false));
    g.drawText("SORT", juce::Rectangle<int>(sortArea.getX() + 8, sortArea.getY(), 28, sortArea.getHeight()),
        juce::Justification::centredLeft, false);
    // The words are drawn and measured with the same font, since the chevron's place is taken from
    // the width of the active word.
    const auto& f = theme::mono(8.0f, true);
    const int active = static_cast<int>(sort);
    for (int i = 0; i < samplematch::kSortCount; ++i) {
        const juce::String word = juce::String::fromUTF8(samplematch::sortWord(static_cast<samplematch::Sort>(i)));
        g.setColour(!has ? theme::dim2 : i == active ? theme::reshade(theme::blue) : theme::dim);
        g.setFont(f);
        g.drawText(word, sortCells[i], juce::Justification::centredLeft, false);
        if (i == active) {
            const auto& cell = sortCells[i];
            // Tempo, key and name run the other way round from the remaining sorts, so the same
            // sortForward gives them the opposite chevron. Match forward passes true, the flag
            // that the open tag filters use as well; name forward passes false. A new sort has to
            // be placed on one of the two sides here.
            const bool natural
                = sort == samplematch::Sort::bpm || sort == samplematch::Sort::key || sort == samplematch::Sort::name;
            theme::chevronIcon(g, {cell.getX() + widthOf(f, word) + 3, cell.getY() + cell.getHeight() / 2 - 2, 6, 4},
                theme::reshade(theme::blue), natural != sortForward);
        }
    }
    // Outside list mode the filtered list is not on screen, so the number is that of the whole
    // library.
    const int count = listMode() ? static_cast<int>(shown.size()) : static_cast<int>(entries.size());
    // The count ends 47 px before the right edge. A bar 200 px wide gives full = 153 and cw = 60,
    // so the text takes 93 to 153. At 80 px only 33 are left and cw shrinks to that; below 47 it
    // is zero.
    const int full = std::max(sortArea.getWidth(), 47) - 47;
    const int cw = std::min(full, 60);
    g.setColour(theme::dim);
    g.setFont(theme::mono(8.0f, false));
    g.drawText(juce::String(count) + " shown",
        juce::Rectangle<int>(sortArea.getX() + full - cw, sortArea.getY(), cw, sortArea.getHeight()),
        juce::Justification::centredRight, false);
    lineUnder(g, sortArea, getWidth());
}

// What nearness means on the MAP, and how many samples are measured, under the map.
void SamplesPanel::paintMapCaption(juce::Graphics& g) const
{
    // Counts the entries for which refresh() found both brightness and drive; the others have no
    // measured place in either.
    int measured = 0;
    for (const auto& e : entries)
        measured += e.hasTraits ? 1 : 0;
    g.setColour(theme::dim2);
    g.setFont(theme::mono(8.0f, false));
    // The caption lies in the 14 px below the map, not on it: the map is a child and would cover
    // anything painted here within its bounds.
    g.drawText(juce::String("near means alike by ") + (mapByGenre ? "genre" : "family")
            + ", brightness and drive - nothing else" + detail::dot() + juce::String(measured) + " of "
            + juce::String(static_cast<int>(entries.size())) + " measured",
        juce::Rectangle<int>(map.getX() + 8, map.getBottom(), std::max(map.getWidth() - 8, 0), 14),
        juce::Justification::centredLeft, true);
}

// BROWSE ALL under the cards, lit while hovered, and a line under every card shown.
void SamplesPanel::paintCardsFoot(juce::Graphics& g) const
{
    const int w = getWidth();
    // isMouseOver(true) counts the children as well, and the position test then narrows it to the
    // foot.
    const bool hovered = isMouseOver(true) && browseAllArea.contains(getMouseXYRelative());
    const juce::Colour c = hovered ? theme::text : theme::dim;
    const auto& f = theme::mono(8.0f, false);
    const juce::String text = "BROWSE ALL " + juce::String(static_cast<int>(entries.size()));
    // The text is cut to the area less its inset of 9 px, so it cannot run out on the right of a
    // narrow panel.
    const int tw = std::min(widthOf(f, text), std::max(browseAllArea.getWidth() - 9, 0));
    g.setColour(c);
    g.setFont(f);
    g.drawText(text,
        juce::Rectangle<int>(browseAllArea.getX() + 9, browseAllArea.getY(), tw, browseAllArea.getHeight()),
        juce::Justification::centredLeft, false);
    // The chevron sits in a slot of at most 10 px right behind the text. With the area at x 0, 100
    // px wide, and a text of 60 px, the slot starts at 69 and the chevron is centred on 74.
    const int slotX = browseAllArea.getX() + 9 + tw;
    const int slot = std::min(std::max(browseAllArea.getRight() - slotX, 0), 10);
    sideChevronAt(g, static_cast<float>(slotX) + static_cast<float>(slot) / 2.0f, browseAllArea, c);
    g.setColour(theme::borderStrong);
    g.fillRect(0, browseAllArea.getY() - 1, w, 1);
    // Hidden cards get no line; their old bounds would otherwise leave a stray one in the body.
    for (const auto& card : cardViews)
        if (card->isVisible())
            lineUnder(g, card->getBounds(), w);
}

// The hearts view's two heads (samples, players) and the empty texts of each part.
void SamplesPanel::paintHeartsHeads(juce::Graphics& g) const
{
    g.setColour(theme::dim);
    g.setFont(theme::mono(8.0f, true));
    headText(g, "SAMPLES" + detail::dot() + juce::String(static_cast<int>(shown.size())), listHeadArea, 8, false);
    g.setColour(theme::borderStrong);
    g.fillRect(0, playersHeadArea.getY() - 1, getWidth(), 1);
    // While another filter is on, the players are not listed. The head then says so and turns dim,
    // and the hint for an empty list is held back below, since the list may not be empty at all.
    const bool other = anotherFilter();
    juce::String head = "PLAYERS" + detail::dot() + juce::String(static_cast<int>(favorites.size()));
    if (other)
        head << " - shown with no other filter";
    g.setColour(other ? theme::dim2 : theme::dim);
    headText(g, head, playersHeadArea, 8, true);
    // An empty bodyArea means there is no room for the texts, so they are left out rather than
    // drawn around a point.
    if (shown.empty() && !bodyArea.isEmpty())
        emptyTexts(g, bodyArea, "No hearted samples yet.",
            juce::String::fromUTF8("Press \xe2\x99\xa5 on a card or a row to keep a sample here."));
    if (!other && favorites.empty() && !favoritesArea.isEmpty()) {
        g.setColour(theme::dim2);
        g.setFont(theme::font(11.0f, false));
        g.drawText("Drag a player's number here, or use its gear menu.",
            juce::Rectangle<int>(
                favoritesArea.getX() + 8, favoritesArea.getY(), std::max(favoritesArea.getWidth() - 16, 0), 20),
            juce::Justification::centredLeft, true);
    }
}

// The list's upper heads: the fold of the tag filters with the rows' labels when open, and
// the FOLDERS head over the folder tree.
void SamplesPanel::paintFilterHeads(juce::Graphics& g) const
{
    const int w = getWidth();
    const auto& r = filterHeadArea;
    // The fold chevron has a slot of up to 10 px after the 8 px inset. Open, the 7 px icon starts
    // 1 px into it; closed, the side chevron is centred in it.
    const int s = std::min(std::max(r.getWidth() - 8, 0), 10);
    if (filtersOpen)
        theme::chevronIcon(g, {r.getX() + 8 + (s - 7) / 2, r.getY() + (r.getHeight() - 4) / 2, 7, 4}, theme::dim, true);
    else
        sideChevronAt(g, static_cast<float>(r.getX() + 8) + s / 2.0f, r, theme::dim);
    g.setColour(theme::dim);
    g.setFont(theme::mono(8.0f, false));
    // The label starts 3 px after the slot: with s = 10 in a head 200 px wide, at 21 with 179 px
    // left, which ends at the right edge.
    g.drawText("INSTRUMENT" + detail::dot() + "GENRE" + detail::dot() + "STYLE",
        juce::Rectangle<int>(r.getX() + s + 11, r.getY(), std::max(r.getWidth() - 8 - s - 3, 0), r.getHeight()),
        juce::Justification::centredLeft, false);
    lineUnder(g, r, w);
    if (filtersOpen) {
        g.setColour(theme::dim2);
        g.setFont(theme::mono(8.0f, true));
        static const char* const kLabels[] = {"INSTR", "GENRE", "STYLE"};
        // The rows are 22 px high, so the labels start at 0, 22 and 44 px from the top of the
        // area. This height must match that of the chip rows beside them.
        for (int row = 0; row < 3; ++row)
            g.drawText(kLabels[row],
                juce::Rectangle<int>(filterRowsArea.getX() + 6, filterRowsArea.getY() + 22 * row, 40, 22),
                juce::Justification::centredLeft, false);
        lineUnder(g, filterRowsArea, w);
    }
    g.setColour(theme::dim2);
    g.setFont(theme::mono(8.0f, true));
    headText(g, "FOLDERS", foldersHeadArea, 8, false);
    // The line follows the bounds of the folder tree itself, so it stays right when the layout
    // gives the tree another height.
    lineUnder(g, folderList.getBounds(), w);
}

// The list's head (folder, kind, count, and the KEY and BPM columns) and its empty texts.
void SamplesPanel::paintListHead(juce::Graphics& g) const
{
    // Only the last part of the folder's path is shown, in capitals. The count is that of shown,
    // after all filters, not the number of files in the folder.
    juce::String head
        = folder.getFullPathName().isEmpty() ? juce::String("ALL FOLDERS") : folder.getFileName().toUpperCase();
    head << detail::dot()
         << (kindFilter == 1          ? "LOOPS"
                    : kindFilter == 2 ? "1-SHOTS"
                                      : "ALL")
         << detail::dot() << juce::String(static_cast<int>(shown.size()));
    g.setColour(theme::dim);
    g.setFont(theme::mono(8.0f, true));
    headText(g, head, listHeadArea, 124, true);
    // The columns are laid from right to left, KEY first, each 30 px. They take the space from 91
    // to 31 px before the right edge, clear of the head's text, which stops 116 px before it. A
    // slot shrinks, down to zero, once the head has no room left.
    int right = listHeadArea.getRight() - 31;
    g.setColour(theme::dim2);
    for (const char* label : {"KEY", "BPM"}) {
        const int slot = std::min(30, std::max(right - listHeadArea.getX(), 0));
        g.drawText(label, juce::Rectangle<int>(right - slot, listHeadArea.getY(), slot, listHeadArea.getHeight()),
            juce::Justification::centredRight, false);
        right -= slot;
    }
    // paint() has already returned if the library is empty, so here an empty list means that the
    // filters let nothing through.
    if (shown.empty() && !bodyArea.isEmpty())
        emptyTexts(g, bodyArea, "Nothing fits these filters.", "CLEAR shows the suggestions again.");
}

// The status line over the bottom of the content, with its progress bar while one runs.
void SamplesPanel::paintStatusLine(juce::Graphics& g) const
{
    // An empty area is how the layout says that there is no status to show.
    if (statusArea.isEmpty())
        return;
    const auto& r = statusArea;
    g.setColour(theme::panel2);
    g.fillRect(r);
    g.setColour(theme::borderStrong);
    g.fillRect(r.getX(), r.getY(), r.getWidth(), 1);
    g.setColour(statusWarn ? theme::amber : theme::text);
    g.setFont(theme::mono(9.0f, false));
    // The bottom 6 px are kept out of the text's box so that the words sit a little higher, above
    // the bar.
    g.drawText(status,
        juce::Rectangle<int>(r.getX() + 8, r.getY(), std::max(r.getWidth() - 16, 0), std::max(r.getHeight(), 6) - 6),
        juce::Justification::centredLeft, true);
    // A progress below zero means that no bar is wanted, while 0 draws the empty track.
    if (statusProgress >= 0.0f) {
        const int barW = std::max(r.getWidth() - 16, 0);
        const int y = r.getY() + std::max(r.getHeight() - 8, 0);
        g.setColour(theme::sunken);
        g.fillRect(r.getX() + 8, y, barW, 4);
        // Progress above 1 is cut, so the fill cannot run past the track. At 0.25 of a bar 200 px
        // wide it is 50 px.
        const int fill
            = std::max(0, static_cast<int>(std::lround(std::min(statusProgress, 1.0f) * static_cast<float>(barW))));
        g.setColour(theme::blue);
        g.fillRect(r.getX() + 8, y, fill, 4);
    }
}

// JUCE calls this after the children have been painted, so the edge, the cross and the cue stay
// visible where a child reaches under them.
void SamplesPanel::paintOverChildren(juce::Graphics& g)
{
    g.setColour(theme::borderStrong);
    g.fillRect(getWidth() - 1, 0, 1, getHeight());
    // The close box is the last 24 px of the title, with a line on its left side. The cross is 9
    // px wide and starts 7.5 px in, which leaves 7.5 px after it and so centres it.
    const int cx = titleArea.getRight() - 24;
    g.fillRect(cx, titleArea.getY(), 1, titleArea.getHeight());
    theme::crossIcon(g,
        {static_cast<float>(cx) + 7.5f,
            static_cast<float>(titleArea.getY()) + static_cast<float>(titleArea.getHeight() - 9) / 2.0f, 9.0f, 9.0f},
        theme::dim);
    // hoverPlayer counts from 0 and is below zero when no player is dragged over the panel, so
    // index 2 reads "SAVE PLAYER 3". The cue comes last and lies over everything else in the
    // content area.
    if (hoverPlayer >= 0)
        paintDropCue(g, contentArea, theme::blue, "SAVE PLAYER " + juce::String(hoverPlayer + 1) + " AS A FAVORITE",
            "sound, knobs, FX and notes");
}

} // namespace jorv::ui
