// Placeholders for the library table, its editing, the chip bands, the user's own words and
// the SAMPLES page's layout and painting, until those land. (Chip and SamplesPage are built
// in AiWindow_Panel.cpp.)
#include "ui/ai/AiPanel.h"

namespace jorv::ui {

int AiPanel::getNumRows()
{
    return static_cast<int>(rows.size());
}
void AiPanel::paintRowBackground(juce::Graphics&, int, int, int, bool) { }
void AiPanel::paintCell(juce::Graphics&, int, int, int, int, bool) { }
void AiPanel::cellClicked(int, int, const juce::MouseEvent&) { }
void AiPanel::cellDoubleClicked(int, int, const juce::MouseEvent&) { }
void AiPanel::sortOrderChanged(int, bool) { }
juce::String AiPanel::getCellTooltip(int, int)
{
    return {};
}
void AiPanel::scrollBarMoved(juce::ScrollBar*, double) { }

void AiPanel::applyView() { }
void AiPanel::sortBy(const juce::String&, bool) { }
void AiPanel::setStatus(const juce::String& text, juce::Colour colour, bool idle)
{
    status = text;
    statusColour = colour;
    statusIsIdle = idle;
    repaint(statusArea);
    if (samplesPage != nullptr)
        samplesPage->repaint(samplesStatusArea);
}
void AiPanel::paintHearing(juce::Graphics&, juce::Rectangle<int>) { }

void AiPanel::editCell(int, int) { }
void AiPanel::beginBpmEdit(int) { }
void AiPanel::finishBpmEdit(bool) { }
void AiPanel::pickKind(jorv::library::SampleTags, juce::Rectangle<int>) { }
void AiPanel::pickKey(jorv::library::SampleTags, juce::Rectangle<int>) { }
void AiPanel::pickGenre(jorv::library::SampleTags, juce::Rectangle<int>) { }
void AiPanel::pickStyle(jorv::library::SampleTags, juce::Rectangle<int>) { }
void AiPanel::pickInstrument(jorv::library::SampleTags, juce::Rectangle<int>) { }
juce::String AiPanel::sharpOf(const juce::String& name)
{
    return name;
}
void AiPanel::editRow(int) { }
void AiPanel::commitEdit(jorv::library::SampleTags, const juce::String&) { }
void AiPanel::editCellAt(int, const juce::String&, const juce::String&) { }
void AiPanel::editRowAt(int, const juce::String&) { }

void AiPanel::rebuildBand(Band, BandRow&) { }
void AiPanel::pressTag(Band, const std::string&) { }
void AiPanel::showOverflow(Band) { }
void AiPanel::rebuildChips() { }
void AiPanel::toggleTag(const juce::String&, const juce::String&) { }
void AiPanel::viewFolderAt(int) { }

void AiPanel::addVocab(Band, const juce::String&, bool) { }
void AiPanel::askRemoveVocab(const std::string&, Chip&) { }
int AiPanel::removeVocabWord(const std::string&)
{
    return -1;
}
void AiPanel::openVocabEditor(const juce::String&, const juce::String&, bool) { }
int AiPanel::removeVocab(const juce::String&)
{
    return -1;
}

void AiPanel::layoutSamples() { }
void AiPanel::paintSamples(juce::Graphics&) { }
void AiPanel::paintIndexedCount(juce::Graphics&, juce::Rectangle<int>) { }

} // namespace jorv::ui
