// The SAMPLES page's library table: the page is the table's model. It keeps filtered,
// sorted copies of the library rows (`rows`), paints every cell, sorts on header clicks and
// rebuilds the rows, the chip bands and the layout in `applyView`, the one refresh that every
// change of the library, the viewed folder or the chosen tags goes through. The status line
// shared by the AI and SAMPLES pages, and the hearing pass's progress in it, live here too.
#include "ui/ai/AiPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/library/Filter.h"
#include "services/ai/LibraryView.h"
#include "services/library/TagLibrary.h"

namespace jorv::ui {

namespace {

juce::Colour inkColour(libview::Ink ink)
{
    switch (ink) {
    case libview::Ink::dim:
        return theme::dim;
    case libview::Ink::dim2:
        return theme::dim2;
    case libview::Ink::amber:
        return theme::amber;
    case libview::Ink::text:
        break;
    }
    return theme::text;
}

} // namespace

int AiPanel::getNumRows()
{
    return static_cast<int>(rows.size());
}

void AiPanel::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    if (selected)
        g.fillAll(theme::focus.withAlpha(static_cast<juce::uint8>(0x40)));
    else if (row % 2 == 1)
        g.fillAll(theme::panel.withAlpha(static_cast<juce::uint8>(0x80)));
    juce::ignoreUnused(width, height);
}

void AiPanel::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    juce::ignoreUnused(selected);
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    if (columnId == libview::kBpmColumn && row == bpmRow)
        return; // the inline field covers it
    const libview::Cell cell = libview::cellOf(rows[static_cast<std::size_t>(row)], columnId);
    g.setColour(inkColour(cell.ink));
    theme::drawTextLine(g, theme::mono(10.0f, false), fromUtf8(cell.text), {6, 0, width - 10, height},
        juce::Justification::centredLeft);
}

juce::String AiPanel::getCellTooltip(int row, int columnId)
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    return fromUtf8(libview::cellTooltip(rows[static_cast<std::size_t>(row)], columnId));
}

void AiPanel::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    sortColumn = newSortColumnId >= 1 && newSortColumnId <= 7 ? newSortColumnId : 0;
    sortForwards = isForwards;
    voicingSort = newSortColumnId == libview::kVoicingColumn;
    libview::sortView(rows, voicingSort ? libview::kVoicingColumn : sortColumn, sortForwards);
    table.updateContent();
    table.repaint();
}

void AiPanel::scrollBarMoved(juce::ScrollBar* scrollBar, double newRangeStart)
{
    juce::ignoreUnused(scrollBar, newRangeStart);
    if (bpmRow >= 0)
        finishBpmEdit(true);
}

void AiPanel::applyView()
{
    filter->folder = libview::folderPrefix(viewedFolder.getFullPathName().toStdString());
    rows.clear();
    for (const auto* row : jorv::library::apply(*filter, library.store))
        rows.push_back(*row);
    libview::sortView(rows, voicingSort ? libview::kVoicingColumn : sortColumn, sortForwards);
    rebuildBand(Band::instrument, instrumentBand);
    rebuildBand(Band::genre, genreBand);
    rebuildBand(Band::style, styleBand);
    if (samplesPage != nullptr) {
        samplesPage->resized();
        samplesPage->repaint();
    }
    table.updateContent();
    table.repaint();
}

void AiPanel::sortBy(const juce::String& name, bool ascending)
{
    const int id = libview::columnNamed(name.toStdString(), true);
    if (id == 0)
        return;
    table.getHeader().setSortColumnId(id, ascending);
}

void AiPanel::setStatus(const juce::String& text, juce::Colour colour, bool idle)
{
    status = text;
    statusColour = colour;
    statusIsIdle = idle;
    repaint(statusArea.getIntersection(getLocalBounds()));
    if (samplesPage != nullptr)
        samplesPage->repaint(samplesStatusArea);
}

void AiPanel::paintHearing(juce::Graphics& g, juce::Rectangle<int> area)
{
    if (!hearingProgress)
        return;
    const auto [done, total] = hearingProgress();
    const std::string text = libview::hearingText(done, total);
    if (text.empty())
        return;
    if (progressTotal > 0 && tagger.isThreadRunning())
        return; // the run's own progress bar has the line
    g.setColour(theme::dim);
    theme::drawTextLine(g, theme::mono(11.0f, false), juce::String(text), area, juce::Justification::centredRight);
}

} // namespace jorv::ui
