// The samples panel as the model of its sample list: one SampleRow per shown sample, filled
// from its entry and fit, and the row actions (play, heart, select, drag).
#include "ui/library/SamplesPanel.h"

#include "ui/library/SamplesPanelText.h"

namespace jorv::ui {

int SamplesPanel::getNumRows() { return static_cast<int>(shown.size()); }

// Nothing is painted here, because each row is a SampleRow component that draws itself.
void SamplesPanel::paintListBoxItem(int, juce::Graphics&, int, int, bool) { }

juce::Component* SamplesPanel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    // The list hands back a component it no longer needs for reuse and owns the one returned. One
    // of another type must be deleted here, or it would leak.
    auto* sampleRow = dynamic_cast<SampleRow*>(existing);
    if (sampleRow == nullptr) {
        delete existing;
        sampleRow = new SampleRow();
    }
    // Repaints only when the flag really changes.
    auto setFlag = [sampleRow](bool& flag, bool value) {
        if (flag != value) {
            flag = value;
            sampleRow->repaint();
        }
    };
    // The list can also ask for rows past the end, which get a blank row below.
    if (row >= 0 && row < getNumRows()) {
        // entries, fits and facts share one index: if shown holds 4 and 9, row 1 reads place 9 in
        // all three.
        const int e = shown[static_cast<std::size_t>(row)];
        const auto& entry = entries[static_cast<std::size_t>(e)];
        const auto& f = fits[static_cast<std::size_t>(e)];
        SampleRow::Item item;
        item.name = entry.name;
        item.bpmText = entry.bpmText;
        item.keyText = entry.keyText;
        item.family = entry.family;
        item.showScore = true;
        item.score = f.score;
        item.showHeart = true;
        item.hearted = hearts.count(entry.path) != 0;
        item.tooltip = detail::text(f.reason);
        const std::string camelot = samplematch::camelotWords(facts[static_cast<std::size_t>(e)], now);
        if (!camelot.empty())
            item.tooltip << detail::dot() << detail::text(camelot);
        sampleRow->item = std::move(item);
        // item has been moved from by now, so the tooltip is read from the row's own copy.
        sampleRow->setTooltip(sampleRow->item.tooltip);
        sampleRow->repaint();
        setFlag(sampleRow->selected, selection.count(row) != 0);
        setFlag(sampleRow->auditioning, auditioningPath.isNotEmpty() && auditioningPath == entry.path);
        // Components are reused for other rows, so the callbacks are set anew at each refresh.
        sampleRow->onPlay = [this, row] { auditionRow(row, juce::ModifierKeys::currentModifiers.isAltDown()); };
        sampleRow->onSelect = [this, row] { selectFromRow(row, juce::ModifierKeys::currentModifiers); };
        // The heart keeps the path itself and so still means this sample if shown changes, while
        // the other callbacks look their row up when called.
        const juce::String path = entry.path;
        sampleRow->onHeart = [this, path] { heartPath(path); };
        sampleRow->onDragStart = [this, row](const juce::MouseEvent& ev) { startDrag(row, ev); };
    } else {
        sampleRow->item = SampleRow::Item();
        sampleRow->setTooltip({});
        sampleRow->repaint();
        setFlag(sampleRow->selected, false);
        setFlag(sampleRow->auditioning, false);
        // Cleared so that a reused component can't act on the sample it showed before.
        sampleRow->onPlay = nullptr;
        sampleRow->onSelect = nullptr;
        sampleRow->onHeart = nullptr;
        sampleRow->onDragStart = nullptr;
    }
    return sampleRow;
}

void SamplesPanel::auditionRow(int row, bool alt)
{
    if (row < 0 || row >= static_cast<int>(shown.size()))
        return;
    const auto& entry = entries[static_cast<std::size_t>(shown[static_cast<std::size_t>(row)])];
    // Playing the sample already being auditioned stops it instead of starting it again.
    if (auditioningPath.isNotEmpty() && entry.path == auditioningPath) {
        if (onStopAudition)
            onStopAudition();
        return;
    }
    if (onAudition)
        onAudition(entry, alt);
}

void SamplesPanel::selectFromRow(int row, juce::ModifierKeys mods)
{
    if (mods.isCommandDown()) {
        // erase returns 0 when the row was not selected, so this one test toggles it.
        if (selection.erase(row) == 0)
            selection.insert(row);
        selectedRow = row;
    } else if (mods.isShiftDown() && selectedRow >= 0) {
        // Shift adds to the selection and leaves selectedRow as the anchor: from row 3, shift on 6
        // adds 3 to 6, and shift on 1 then adds 1 to 3.
        for (int r = std::min(row, selectedRow); r <= std::max(row, selectedRow); ++r)
            selection.insert(r);
    } else {
        selection = {row};
        selectedRow = row;
    }
    // Focus can only be taken while showing; with it, the arrow and letter keys reach keyPressed.
    if (isShowing())
        grabKeyboardFocus();
    list.repaint();
    const int count = getNumRows();
    for (int r = 0; r < count; ++r) {
        // Rows off screen have no component and get their flag from refreshComponentForRow when
        // they appear.
        if (auto* c = dynamic_cast<SampleRow*>(list.getComponentForRowNumber(r))) {
            const bool on = selection.count(r) != 0;
            if (c->selected != on) {
                c->selected = on;
                c->repaint();
            }
        }
    }
}

} // namespace jorv::ui
