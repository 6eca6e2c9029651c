// The user's own words from the chip bands: the band's "+" opens the vocabulary editor (an
// instrument of their own in the instrument band, a word of their own in the genre and style
// bands); a committed entry joins the vocabulary, "vocabulary.txt" is written, every row is
// read again against the vocabulary and the view rebuilt. A right-click on one of the user's
// own chips offers to remove the word again. Scripted start-up hooks reach both through
// `openVocabEditor` and `removeVocab`.
#include "ui/ai/AiPanel.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/VocabEditor.h"
#include "jorv/library/Filter.h"
#include "services/ai/LibraryView.h"
#include "services/library/TagLibrary.h"

namespace jorv::ui {

namespace {

// Adding and removing keep the same order: the vocabulary changes in memory, is saved, the rows
// are read against it again, applyView rebuilds the page and the status line is set last. A failed
// save does not undo the change; the word stays for the session and the status reports the
// failure. Editor and menu answer through callbacks that hold the page by safe pointer. The
// scripted entry points only translate their arguments and then share the path of the clicks.
juce::String wordText(const std::string& s)
{
    return fromUtf8(s);
}

// Fills an editor from "key=value;…" fields, in order; unknown keys are passed over.
void prefillEditor(VocabEditor& editor, const juce::String& text)
{
    const bool instrumentKind = editor.kind == VocabEditor::Kind::instrument;
    for (const auto& field : libview::parsePrefill(text.toStdString())) {
        const juce::String value = wordText(field.value);
        if (field.key == "name") {
            editor.nameField.setText(value, juce::dontSendNotification);
        } else if (field.key == "aliases") {
            editor.aliasesField.setText(value, juce::dontSendNotification);
        } else if (field.key == "family") {
            // Only instruments have a family. The parent list is rebuilt for the chosen one, so
            // "family" has to stand before "parent" in the text: the parent is looked up in the
            // list as it is at that moment.
            if (instrumentKind) {
                editor.familyField.index = libview::prefillFamily(field.value);
                editor.rebuildParents();
            }
        } else if (field.key == "parent") {
            // The value is matched against the entries of the list, not taken as a position: with
            // parents {12, 40, 41}, "parent=40" selects index 1. A number that is not listed
            // leaves the selection as it was.
            const int parent = value.getIntValue();
            for (std::size_t i = 0; i < editor.parents.size(); ++i)
                if (editor.parents[i] == parent)
                    editor.parentField.index = static_cast<int>(i);
            editor.parentField.repaint();
        } else if (field.key == "genre") {
            editor.setGenre(value);
        } else if (field.key == "genre2") {
            editor.setGenre2(value);
        } else if (field.key == "style") {
            std::vector<std::string> words;
            // Commas alone separate the words, and spaces around them are trimmed: "dark, slow
            // burn" gives "dark" and "slow burn".
            for (const auto& w : juce::StringArray::fromTokens(value, ",", ""))
                words.push_back(w.trim().toStdString());
            editor.setStyles(words);
        } else if (field.key == "bpm") {
            const auto [from, to] = libview::prefillBpm(field.value);
            editor.bpmFromField.setText(wordText(from), juce::dontSendNotification);
            editor.bpmToField.setText(wordText(to), juce::dontSendNotification);
        }
    }
}

} // namespace

// Nothing is added by this call itself; the work is in onCommit, which the editor is given to run
// with the finished entry. Text fills the fields first and commit then submits them at once, so a
// script goes through the same checks and messages as a user typing.
void AiPanel::addVocab(Band band, const juce::String& text, bool commit)
{
    auto onCommit = [safe = juce::Component::SafePointer<AiPanel>(this)](const VocabEditor::Entry& entry) {
        if (safe == nullptr)
            return;
        AiPanel& page = *safe;
        auto& lib = page.library;
        std::string name;
        std::string refused;
        if (entry.instrument != nullptr) {
            name = entry.instrument->name;
            refused = lib.vocab.add(*entry.instrument);
        } else if (entry.word != nullptr) {
            name = entry.word->name;
            refused = lib.vocab.add(*entry.word);
        } else {
            return;
        }
        // add answers with the reason for a refusal, and an empty string means the word went in. A
        // refusal leaves before the save, so file, rows and view stay untouched.
        if (!refused.empty()) {
            page.setStatus(wordText(refused), theme::amber, false);
            return;
        }
        const bool written = lib.saveVocab();
        // Has to run before applyView, which copies the library's rows into the table; the other
        // way round, the table would show the old readings until its next refresh. It runs even
        // when the save failed, because the word is already in the vocabulary.
        const int moved = lib.applyVocabToRows();
        page.applyView();
        if (written)
            page.setStatus(wordText(libview::addedStatus(name, moved)), theme::green, false);
        else
            page.setStatus("could not write vocabulary.txt", theme::red, false);
        diag::log("vocab: added " + wordText(name) + ", " + juce::String(moved) + " rows moved");
    };
    // The band's number is used directly as the editor's kind, so the two enums must keep matching
    // values.
    VocabEditor* editor = VocabEditor::open(static_cast<VocabEditor::Kind>(band), library.vocab, onCommit, this);
    if (editor == nullptr)
        return;
    if (text.isNotEmpty())
        prefillEditor(*editor, text);
    if (commit)
        editor->commit();
}

void AiPanel::askRemoveVocab(const std::string& word, Chip& chip)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    menu.addItem(1, "Remove " + wordText(word).toUpperCase());
    // The menu answers after this call has returned, so the word is captured by value rather than
    // by reference. Dismissing the menu gives 0 and removes nothing.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&chip),
        [safe = juce::Component::SafePointer<AiPanel>(this), word](int result) {
            if (safe != nullptr && result == 1)
                safe->removeVocabWord(word);
        });
}

// Returns -1 when the vocabulary did not remove the word, otherwise the count of rows that moved.
// That count can be 0, so only a negative result means nothing was removed.
int AiPanel::removeVocabWord(const std::string& word)
{
    if (!library.vocab.remove(word))
        return -1;
    // The filter must let go of the word before applyView, or the rows would still be filtered by
    // it. The test comes first because toggling a word that is not chosen would switch it on.
    if (filter->hasUserInstrument(word))
        filter->toggleUserInstrument(word);
    for (const auto& c : filter->concepts) {
        if (c.name == word) {
            // Toggling a chosen concept takes it out of the list being walked, so it is handed
            // over as a copy, and the loop ends there instead of going on with an iterator that
            // may no longer be valid.
            const jorv::library::Concept copy = c;
            filter->toggleConcept(copy);
            break;
        }
    }
    const bool written = library.saveVocab();
    const int moved = library.applyVocabToRows();
    applyView();
    if (written)
        setStatus(wordText(libview::removedStatus(word, moved)), theme::green, false);
    else
        setStatus("could not write vocabulary.txt", theme::red, false);
    diag::log("vocab: removed " + wordText(word) + ", " + juce::String(moved) + " rows moved");
    return moved;
}

void AiPanel::openVocabEditor(const juce::String& kind, const juce::String& text, bool commit)
{
    addVocab(static_cast<Band>(libview::bandOfKind(kind.toStdString())), text, commit);
}

int AiPanel::removeVocab(const juce::String& word)
{
    // Brought to its canonical form first, because the chosen concepts are compared with the word
    // by exact name.
    return removeVocabWord(jorv::library::canonicalWord(word.toStdString()));
}

} // namespace jorv::ui
