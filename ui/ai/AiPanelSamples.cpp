// The SAMPLES page's layout and painting: the REPEATS row, the LIBRARY row of folder chips
// (wrapping onto further lines rather than hiding a folder), the three tag bands with their
// overflow and "+" buttons, the library table, the import / forget / clear buttons and the
// status strip with the indexed count. The page holds no state; the AI page owns every child.
// The tags.csv import's outcome is reported here too.
#include "ui/ai/AiPanel.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "services/ai/LibraryView.h"
#include "services/library/TagLibrary.h"

#include <cmath>

namespace jorv::ui {

namespace {

constexpr int kSamplesRowHeight = 24;
constexpr int kSamplesLabelColumn = 70;
// The library table is never lower than its header and four rows.
constexpr int kSamplesLeastTable = 20 + 4 * 20 + 2;

// A heading's area in the left column of a row.
juce::Rectangle<int> headingArea(juce::Rectangle<int> row)
{
    return {row.getX(), row.getY() + 7, kSamplesLabelColumn, 9};
}

// A slice of the nominal size, or what is left.
juce::Rectangle<int> sliceTop(juce::Rectangle<int>& area, int h)
{
    return area.removeFromTop(std::min(h, area.getHeight()));
}
juce::Rectangle<int> sliceBottom(juce::Rectangle<int>& area, int h)
{
    return area.removeFromBottom(std::min(h, area.getHeight()));
}
juce::Rectangle<int> sliceLeft(juce::Rectangle<int>& area, int w)
{
    return area.removeFromLeft(std::min(w, area.getWidth()));
}
juce::Rectangle<int> sliceRight(juce::Rectangle<int>& area, int w)
{
    return area.removeFromRight(std::min(w, area.getWidth()));
}

// A control keeps its nominal size, centred on its slice.
void placeOnSlice(juce::Component* c, juce::Rectangle<int> slice, int w, int h)
{
    if (c != nullptr)
        c->setBounds(slice.withSizeKeepingCentre(w, h));
}

int measuredChipWidth(const juce::Component& chip)
{
    const float w = theme::textWidthF(theme::mono(9.0f, true), chip.getName());
    return libview::chipWidth(static_cast<int>(std::ceil(w)));
}

} // namespace

int AiPanel::layoutSamples()
{
    if (samplesPage == nullptr)
        return 0;
    const int W = samplesPage->getWidth();
    const int H = samplesPage->getHeight();
    juce::Rectangle<int> content(16, 14, std::max(0, W - 32), std::max(0, H - 28));
    const int contentWidth = content.getWidth();
    // What the rows ask for, counted apart from what they get.
    int asked = 0;
    const auto top = [&content, &asked](int h) {
        asked += h;
        return sliceTop(content, h);
    };
    const auto bottom = [&content, &asked](int h) {
        asked += h;
        return sliceBottom(content, h);
    };

    // REPEATS.
    {
        auto row = top(kSamplesRowHeight);
        repeatsLabelArea = headingArea(row);
        sliceLeft(row, kSamplesLabelColumn);
        placeOnSlice(avoidPill.get(), sliceLeft(row, 200), 200, kSamplesRowHeight);
        sliceLeft(row, 6);
        sliceLeft(row, 4);
        repeatsNoteArea = row;
    }
    top(8);

    // LIBRARY: the ALL chip and the folder chips, wrapping.
    {
        std::vector<Chip*> chips;
        if (allFoldersChip != nullptr)
            chips.push_back(allFoldersChip.get());
        for (auto& c : folderChips)
            chips.push_back(c.get());
        std::vector<int> widths;
        for (auto* c : chips)
            widths.push_back(measuredChipWidth(*c));
        const int lineWidth = std::max(0, contentWidth - kSamplesLabelColumn);
        const auto flow = libview::flowChips(widths, lineWidth);
        auto line = top(kSamplesRowHeight);
        libraryLabelArea = headingArea(line);
        std::vector<juce::Rectangle<int>> lines {line};
        for (std::size_t i = 0; i < chips.size(); ++i) {
            while (static_cast<int>(lines.size()) <= flow[i].second) {
                auto more = top(30);
                lines.push_back({more.getX(), more.getY() + 6, more.getWidth(), kSamplesRowHeight});
            }
            const auto& l = lines[static_cast<std::size_t>(flow[i].second)];
            chips[i]->setBounds(l.getX() + kSamplesLabelColumn + flow[i].first, l.getCentreY() - kSamplesRowHeight / 2,
                widths[i], kSamplesRowHeight);
        }
    }
    top(6);

    // The three bands.
    for (BandRow* band : {&instrumentBand, &genreBand, &styleBand}) {
        auto row = top(kSamplesRowHeight);
        top(6);
        band->labelArea = headingArea(row);
        placeOnSlice(band->add.get(), sliceRight(row, 28), 28, kSamplesRowHeight);
        const int space = std::max(0, contentWidth - kSamplesLabelColumn - 28 - 6);
        std::vector<int> widths;
        for (const auto& entry : band->chips)
            widths.push_back(entry.chip != nullptr ? measuredChipWidth(*entry.chip) : 0);
        const int shown = libview::chipsThatFit(widths, space);
        int x = row.getX() + kSamplesLabelColumn;
        for (std::size_t i = 0; i < band->chips.size(); ++i) {
            Chip* chip = band->chips[i].chip.get();
            if (chip == nullptr)
                continue;
            const bool visible = static_cast<int>(i) < shown;
            if (visible) {
                chip->setBounds(x, row.getCentreY() - kSamplesRowHeight / 2, widths[i], kSamplesRowHeight);
                x += widths[i] + libview::kChipGap;
            }
            chip->setVisible(visible);
        }
        band->hidden = static_cast<int>(band->chips.size()) - shown;
        if (band->more != nullptr) {
            const juce::String label = juce::String::fromUTF8(libview::moreLabel(band->hidden).c_str());
            if (band->more->word != label) {
                band->more->word = label;
                band->more->repaint();
            }
            band->more->setVisible(band->hidden > 0);
            if (band->hidden > 0)
                band->more->setBounds(x, row.getCentreY() - kSamplesRowHeight / 2, 64, kSamplesRowHeight);
        }
    }
    top(4);

    // The status strip, the button row above it, and the table in between.
    const auto strip = bottom(22);
    indexedCountArea = strip;
    samplesStatusArea = strip.withWidth(std::max(0, contentWidth - 220));
    bottom(8);
    auto buttons = bottom(kSamplesRowHeight);
    placeOnSlice(importPill.get(), sliceLeft(buttons, 130), 130, kSamplesRowHeight);
    placeOnSlice(samplesClearPill.get(), sliceRight(buttons, 120), 120, kSamplesRowHeight);
    sliceRight(buttons, 6);
    placeOnSlice(samplesForgetPill.get(), sliceRight(buttons, 126), 126, kSamplesRowHeight);
    bottom(8);
    // The table fills the rest: counted at its least.
    table.setBounds(content);
    asked += kSamplesLeastTable;

    if (bpmRow >= 0) {
        const auto cell = samplesPage->getLocalArea(&table, table.getCellPosition(libview::kBpmColumn, bpmRow, true));
        bpmEditor.setBounds(cell.reduced(1));
    }
    return asked + 28;
}

void AiPanel::paintSamples(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    const auto heading = [&g](const char* text, juce::Rectangle<int> area) {
        g.setColour(theme::dim2);
        theme::drawTextLine(g, theme::mono(8.0f, true), text, area, juce::Justification::centredLeft);
    };
    heading("REPEATS", repeatsLabelArea);
    heading("LIBRARY", libraryLabelArea);
    heading("INSTRUMENT", instrumentBand.labelArea);
    heading("GENRE", genreBand.labelArea);
    heading("STYLE", styleBand.labelArea);

    g.setColour(theme::dim);
    const std::string note
        = libview::rememberingText(config.avoid_repeats, static_cast<int>(library.recent.paths.size()));
    theme::drawTextLine(g, theme::mono(9.0f, false), juce::String::fromUTF8(note.c_str()), repeatsNoteArea,
        juce::Justification::centredLeft);

    if (!statusIsIdle) {
        g.setColour(theme::reshade(statusColour));
        theme::drawTextLine(g, theme::mono(11.0f, false), status, samplesStatusArea, juce::Justification::centredLeft);
    }
    paintHearing(g, samplesStatusArea);
    paintIndexedCount(g, indexedCountArea);
}

void AiPanel::paintIndexedCount(juce::Graphics& g, juce::Rectangle<int> area)
{
    const int count = static_cast<int>(library.store.rows.size());
    g.setColour(count == 0 ? theme::amber : theme::green);
    theme::drawTextLine(
        g, theme::mono(11.0f, false), libview::indexedText(count), area, juce::Justification::centredRight);
}

void AiPanel::importTags(const juce::File& picked)
{
    bool written = false;
    const int added = library.import(picked, &written);
    if (added < 0) {
        setStatus("could not read " + picked.getFileName(), theme::red, false);
        return;
    }
    if (written) {
        setStatus(juce::String(added) + " new, " + juce::String(library.store.rows.size()) + " in total", theme::green,
            false);
    } else {
        // The rows are merged in memory; the file on disk is the old one. Held, so that the
        // page's resting refresh does not hide it.
        heldStatus = "could not write tags.csv";
        heldColour = theme::red;
        setStatus(heldStatus, heldColour, false);
        diag::log("library: could not write tags.csv after importing " + picked.getFullPathName());
    }
    rebuildChips();
    viewFolder({});
}

} // namespace jorv::ui
