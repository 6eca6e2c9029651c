// The dialog in which the user makes one entry of their own vocabulary: an instrument of
// their own under one of the eighteen, or a word of their own (genre band or style band) made
// of genres, style words and a tempo range. It checks the entry and refuses it with one
// sentence on its message line; adding the entry to the vocabulary and saving it is the
// commit callback's business.
//
// Use: `VocabEditor::open(kind, vocab, onCommit, parent)` returns the editor at once (its
// dialog owns it); a caller may fill fields before the user sees them: the texts of
// nameField, aliasesField, bpmFromField and bpmToField, a family in familyField followed by
// rebuildParents(), the parentField entry whose `parents` value is an instrument, and
// setGenre / setGenre2 / setStyles. `commit()` is what OK and Return do.
#pragma once

#include "app/JorvLookAndFeel.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "app/widgets/StylePicker.h"
#include "app/widgets/VocabEditorModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace jorv::ui {

class VocabEditor : public juce::Component {
public:
    using Kind = vocabedit::Kind;
    using Entry = vocabedit::Entry;

    // Makes the editor sized for its kind and shows it in an asynchronous modal dialog that
    // owns it, centred on `parent`. The entry handed to `onCommit` lives only during the call;
    // `vocab` is read at every commit and must outlive the dialog.
    static VocabEditor* open(Kind kind, const jorv::library::UserVocab& vocab,
        std::function<void(const Entry&)> onCommit, juce::Component* parent);

    VocabEditor(Kind kind, const jorv::library::UserVocab& vocab, std::function<void(const Entry&)> onCommit);
    ~VocabEditor() override;

    // Choose a genre from a word or an alias of one ("—" when it is no genre).
    void setGenre(const juce::String& word);
    void setGenre2(const juce::String& word);
    // The chosen style words: the canonical form of each, words without one left out.
    void setStyles(const std::vector<std::string>& words);
    // Checks the fields; on success hands the entry on and closes the dialog, else shows why.
    void commit();
    // Checks the fields and makes the entry; false with the reason in `error`.
    bool build(Entry& entry, juce::String& error) const;
    // Refills the parent choice from the chosen family and chooses its first entry.
    void rebuildParents();
    // The fields as the checks read them.
    vocabedit::Fields fields() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The dialog's title and size for a kind.
    static juce::String titleFor(Kind kind);
    static juce::Rectangle<int> sizeFor(Kind kind);

    Kind kind;
    const jorv::library::UserVocab* vocab;
    std::function<void(const Entry&)> onCommit;
    juce::TextEditor nameField;
    juce::TextEditor aliasesField;
    juce::TextEditor bpmFromField;
    juce::TextEditor bpmToField;
    SelectField familyField;
    SelectField parentField;
    SelectField genreField;
    SelectField genre2Field;
    StylePicker stylePicker;
    std::vector<int> parents;
    Pill okPill;
    Pill cancelPill;
    juce::String message;
    juce::Rectangle<int> nameLabel, aliasesLabel, familyLabel, parentLabel, genreLabel, genre2Label, bpmFromLabel,
        bpmToLabel, styleLine, messageLine;
    theme::Look look;

private:
    void close();
};

} // namespace jorv::ui
