// Editing the library table: a click on a cell opens the editor of its column (the sample
// metadata editor for FILE, menus for INSTRUMENT, KIND, KEY, GENRE and STYLE, an inline field
// for BPM). Every editor works on a copy of the row taken when it opened; on commit the row
// is read again from the library by path and only the fields the edit changed are replaced,
// so that a tagging run or hearing pass that stored the row meanwhile keeps its values. The
// change is saved to "tags.csv" and named in the status line.
#include "ui/ai/AiPanel.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/InstrumentMenu.h"
#include "app/widgets/SampleMetaEditor.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "services/ai/LibraryView.h"
#include "services/library/TagLibrary.h"

namespace jorv::ui {

namespace {

using jorv::library::SampleTags;

juce::String editText(const std::string& s)
{
    return fromUtf8(s);
}

// The status texts of the table's edits.
constexpr const char* kSavedSuffix = " — saved to tags.csv";
constexpr const char* kNotWritten = "could not write tags.csv";

// Pops a cell's menu up at the cell; `edit` gets the page and the result of a pick, never a
// dismissal, and nothing once the page is gone. It works on the copy of the row the menu
// opened on.
void showCellMenu(AiPanel& page, juce::PopupMenu& menu, juce::Rectangle<int> area, const SampleTags& row,
    std::function<libview::Edit(SampleTags&, int)> edit)
{
    menu.setLookAndFeel(&page.look);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(area),
        [safe = juce::Component::SafePointer<AiPanel>(&page), row, edit = std::move(edit)](int result) {
            // PopupMenu reports a dismissal as 0, which is why the menus below number their items
            // from 1 upwards. The page is tested as well because the menu is asynchronous and can
            // outlive it.
            if (safe == nullptr || result == 0)
                return;
            // The captured row has to stay as it was, because commitEdit needs it beside the
            // edited copy to tell which fields the pick changed. The edit function therefore works
            // on a second copy.
            SampleTags after = row;
            const libview::Edit e = edit(after, result);
            if (!e.refusal.empty())
                safe->setStatus(editText(e.refusal), theme::amber, false);
            else if (e.changed)
                safe->commitEdit(row, after, editText(e.message));
        });
}

// The sample metadata editor on a copy of a row; its commit stores the fields it changed.
SampleMetaEditor* openMetaEditor(AiPanel& page, const SampleTags& row)
{
    // The lambda holds its own copy of the row, not the reference passed in. Callers pass an
    // element of `rows`, which applyView rebuilds, so a reference could be dangling by the time
    // the editor commits.
    auto onCommit = [safe = juce::Component::SafePointer<AiPanel>(&page), row](const SampleTags& edited) {
        if (safe == nullptr)
            return;
        libview::storeEdit(safe->library.store, row, edited);
        // The result is kept until the view has been rebuilt, so that the status text comes last.
        // The rebuild happens even after a failed write, since the store in memory already holds
        // the edit.
        const bool saved = safe->library.save();
        safe->applyView();
        if (saved)
            safe->setStatus("saved to tags.csv", theme::green, false);
        else
            safe->setStatus(kNotWritten, theme::red, false);
    };
    return SampleMetaEditor::open(row, onCommit, &page, &page.library.vocab);
}

} // namespace

void AiPanel::cellClicked(int row, int columnId, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    editCell(row, columnId);
}

void AiPanel::cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e)
{
    juce::ignoreUnused(row, columnId, e);
}

// Mouse clicks and editCellAt both come through here. An open BPM field is settled first, and only
// then is the row copied for the column's editor: committing the field can rebuild `rows`, so
// nothing read from it earlier could be relied on.
void AiPanel::editCell(int row, int columnId)
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    // Moving to another cell commits the typed tempo. The cell being edited is exempt: with bpmRow
    // at 3, a call for row 3 in the BPM column skips the commit, while row 4, or another column of
    // row 3, triggers it.
    if (bpmRow >= 0 && !(columnId == libview::kBpmColumn && row == bpmRow))
        finishBpmEdit(true);
    if (row >= static_cast<int>(rows.size()))
        return; // the finished edit rebuilt the view without this row
    const SampleTags copy = rows[static_cast<std::size_t>(row)];
    const auto area = table.localAreaToGlobal(table.getCellPosition(columnId, row, true));
    // These numbers are the table's column ids. The BPM case has to agree with
    // libview::kBpmColumn, which the test above and the placing of the field use. An id without a
    // case opens nothing.
    switch (columnId) {
    case 1:
        editRow(row);
        break;
    case 2:
        pickInstrument(copy, area);
        break;
    case 3:
        pickKind(copy, area);
        break;
    case 4:
        beginBpmEdit(row);
        break;
    case 5:
        pickKey(copy, area);
        break;
    case 6:
        pickGenre(copy, area);
        break;
    case 7:
        pickStyle(copy, area);
        break;
    default:
        break;
    }
}

void AiPanel::beginBpmEdit(int row)
{
    if (row < 0 || row >= static_cast<int>(rows.size()) || samplesPage == nullptr)
        return;
    bpmRow = row;
    const auto& bpm = rows[static_cast<std::size_t>(row)].bpm;
    bpmEditor.setText(bpm.known() ? juce::String(*bpm.value) : juce::String(), juce::dontSendNotification);
    const auto cell = samplesPage->getLocalArea(&table, table.getCellPosition(libview::kBpmColumn, row, true));
    // The field sits one pixel inside the cell on each side, so a 60 x 24 cell gives a 58 x 22
    // field. The max keeps a tiny cell from producing a negative size.
    bpmEditor.setBounds(
        cell.getX() + 1, cell.getY() + 1, std::max(0, cell.getWidth() - 2), std::max(0, cell.getHeight() - 2));
    bpmEditor.setVisible(true);
    bpmEditor.grabKeyboardFocus();
    bpmEditor.selectAll();
    table.repaint();
}

// Closes the field and, if `commit` is set, lets typeBpm judge the text. A refused text is named
// in amber and not stored, and the field closes all the same.
void AiPanel::finishBpmEdit(bool commit)
{
    if (bpmRow < 0 || bpmFinishing)
        return;
    // Hiding a focused field takes its focus away, which can lead back into this method. The flag
    // and the early reset of bpmRow make such a nested call return at the test above, so one edit
    // is not committed twice.
    bpmFinishing = true;
    const juce::String text = bpmEditor.getText().trim();
    const int row = bpmRow;
    bpmRow = -1;
    bpmEditor.setVisible(false);
    if (commit && row < static_cast<int>(rows.size())) {
        const SampleTags before = rows[static_cast<std::size_t>(row)];
        SampleTags after = before;
        const libview::Edit edit = libview::typeBpm(after, text.toStdString());
        if (!edit.refusal.empty())
            setStatus(editText(edit.refusal), theme::amber, false);
        else if (edit.changed)
            commitEdit(before, after, editText(edit.message));
    }
    bpmFinishing = false;
    table.repaint();
}

void AiPanel::pickKind(SampleTags row, juce::Rectangle<int> area)
{
    juce::PopupMenu menu;
    const bool known = row.kind.known();
    menu.addItem(1, "LOOP", true, known && *row.kind.value == jorv::library::Kind::Loop);
    menu.addItem(2, "ONE-SHOT", true, known && *row.kind.value == jorv::library::Kind::OneShot);
    menu.addSeparator();
    menu.addItem(3, juce::String::fromUTF8("—  (unknown)"), true, !known);
    showCellMenu(*this, menu, area, row, libview::pickKind);
}

void AiPanel::pickKey(SampleTags row, juce::Rectangle<int> area)
{
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    juce::PopupMenu menu;
    const std::string sharp = row.root.known() ? libview::sharpOf(*row.root.value) : std::string();
    for (int i = 0; i < 12; ++i)
        menu.addItem(i + 1, kNames[i], true, row.root.known() && sharp == kNames[i]);
    menu.addSeparator();
    // Notes use ids 1 to 12, scales 101 and 102, and unknown 200, because libview::pickKey learns
    // of the choice only through the number. F#, at index 6, has id 7.
    menu.addItem(101, "MINOR", true, row.scale.known() && *row.scale.value == "minor");
    menu.addItem(102, "MAJOR", true, row.scale.known() && *row.scale.value == "major");
    menu.addSeparator();
    menu.addItem(200, juce::String::fromUTF8("—  (unknown)"), true, !row.root.known() && !row.scale.known());
    showCellMenu(*this, menu, area, row, libview::pickKey);
}

void AiPanel::pickGenre(SampleTags row, juce::Rectangle<int> area)
{
    using jorv::library::kGenres;
    juce::PopupMenu menu;
    juce::PopupMenu second;
    // Picks from the submenu arrive through the same callback, so the two lists need separate ids:
    // the genre at index 4 is 5 in the main menu and 205 under SECOND GENRE. The list must stay
    // below 100 entries, or its ids would run into 100, the unknown item.
    for (int i = 0; i < jorv::library::kGenreCount; ++i) {
        menu.addItem(i + 1, kGenres[i], true, row.genre.known() && *row.genre.value == kGenres[i]);
        second.addItem(201 + i, kGenres[i], true, row.genre2.known() && *row.genre2.value == kGenres[i]);
    }
    menu.addSeparator();
    menu.addItem(100, juce::String::fromUTF8("—  (unknown)"), true, !row.genre.known());
    menu.addSeparator();
    second.addSeparator();
    second.addItem(200, juce::String::fromUTF8("—  (unknown)"), true, !row.genre2.known());
    menu.addSubMenu("SECOND GENRE", second);
    showCellMenu(*this, menu, area, row, libview::pickGenre);
}

void AiPanel::pickStyle(SampleTags row, juce::Rectangle<int> area)
{
    struct Group {
        const char* name;
        int first;
        int end;
    };
    // Each group runs from `first` up to but not including `end`, and starts where the previous
    // one stopped, so indices 0 to 137 are covered once. A word inserted into kStyles shifts the
    // bounds after it, which then have to be changed here too.
    static constexpr Group kGroups[]
        = {{"CHARACTER", 0, 59}, {"PROCESSING", 59, 84}, {"TIMBRE", 84, 122}, {"VOICE & FEEL", 122, 138}};
    const std::vector<std::string> words = row.styleTags();
    juce::PopupMenu menu;
    for (const auto& group : kGroups) {
        juce::PopupMenu sub;
        for (int i = group.first; i < group.end; ++i) {
            const char* word = jorv::library::kStyles[static_cast<std::size_t>(i)];
            // The id counts through the whole list, not the group: the first word of PROCESSING,
            // index 59, has id 60. Several words can be ticked at once, as a row may hold more
            // than one style.
            sub.addItem(i + 1, word, true, std::find(words.begin(), words.end(), word) != words.end());
        }
        menu.addSubMenu(group.name, sub);
    }
    menu.addSeparator();
    menu.addItem(1000, juce::String::fromUTF8("—  (unknown)"), true, words.empty());
    showCellMenu(*this, menu, area, row,
        [words](SampleTags& after, int result) { return libview::pickStyle(after, words, result); });
}

void AiPanel::pickInstrument(SampleTags row, juce::Rectangle<int> area)
{
    const int instrument = row.instrument.known() ? *row.instrument.value : -1;
    const std::string userName = row.user_instrument.known() ? *row.user_instrument.value : std::string();
    showInstrumentMenu(
        *this, area, jorv::library::familyOf(instrument), instrument, userName, MenuTop::none, &library.vocab,
        [safe = juce::Component::SafePointer<AiPanel>(this), row](int, int index, std::string name) {
            if (safe == nullptr)
                return;
            SampleTags after = row;
            if (!libview::pickInstrument(after, index, name).changed)
                return;
            safe->commitEdit(row, after, instrumentLabel(index, name).toUpperCase());
        },
        -1);
}

juce::String AiPanel::sharpOf(const juce::String& name)
{
    return editText(libview::sharpOf(name.toStdString()));
}

// This overload hands the whole row to merge, while the one below passes both copies to storeEdit,
// which works from their difference.
void AiPanel::commitEdit(SampleTags row, const juce::String& message)
{
    library.store.merge(std::vector<SampleTags> {std::move(row)});
    reportCommit(library.save(), message);
}

void AiPanel::commitEdit(const SampleTags& before, const SampleTags& after, const juce::String& message)
{
    libview::storeEdit(library.store, before, after);
    reportCommit(library.save(), message);
}

void AiPanel::reportCommit(bool saved, const juce::String& message)
{
    applyView();
    if (saved)
        setStatus(message + kSavedSuffix, theme::green, false);
    else
        setStatus(kNotWritten, theme::red, false);
}

void AiPanel::editRow(int row)
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    openMetaEditor(*this, rows[static_cast<std::size_t>(row)]);
}

void AiPanel::editRowAt(int row, const juce::String& text)
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    if (text.isEmpty()) {
        editRow(row);
        return;
    }
    if (SampleMetaEditor* editor = openMetaEditor(*this, rows[static_cast<std::size_t>(row)])) {
        editor->bpmField.setText(text, juce::dontSendNotification);
        editor->commit();
    }
}

void AiPanel::editCellAt(int row, const juce::String& column, const juce::String& value)
{
    const int id = libview::columnNamed(column.toStdString(), false);
    if (id == 0)
        return;
    editCell(row, id);
    // `value` matters for the BPM column alone; for other columns the call has just opened the
    // menu or editor. The bpmRow test makes sure the field did open on this row, and a blank value
    // leaves it open for typing.
    if (id == libview::kBpmColumn && value.trim().isNotEmpty() && bpmRow == row) {
        bpmEditor.setText(value.trim(), juce::dontSendNotification);
        finishBpmEdit(true);
    }
}

} // namespace jorv::ui
