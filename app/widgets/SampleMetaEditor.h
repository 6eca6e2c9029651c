// The "Sample metadata" dialog: one library row's tempo, loop or one-shot, key, instrument,
// genres and up to five style words set by hand. OK hands back a copy of the row in which
// only the fields whose control the user moved are replaced and marked as the user's; the
// editor never touches the library itself. Callers may drive it from scripted hooks through
// the pointer `open` returns (bpmField's text, setGenre, setInstrument, commit), at once.
#pragma once

#include "app/JorvLookAndFeel.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SampleMetaEditorModel.h"
#include "app/widgets/SelectField.h"
#include "app/widgets/StylePicker.h"
#include "jorv/library/SampleTags.h"
#include "jorv/library/UserVocab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace jorv::ui {

class SampleMetaEditor : public juce::Component {
public:
    using Commit = std::function<void(const jorv::library::SampleTags&)>;
    // The editor's designed size.
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 540;

    // Makes the editor (560 x 540) and shows it in an asynchronous modal dialog that owns it,
    // centred around `parent`; returns it at once. `vocab` may be null.
    static SampleMetaEditor* open(const jorv::library::SampleTags& row, Commit onCommit, juce::Component* parent,
        const jorv::library::UserVocab* vocab);

    SampleMetaEditor(const jorv::library::SampleTags& row, Commit onCommit, const jorv::library::UserVocab* vocab);
    ~SampleMetaEditor() override;

    // Builds the edited row; on success hands it to onCommit and closes the dialog, else
    // shows the reason and stays open.
    void commit();
    bool build(jorv::library::SampleTags& out, juce::String& error) const;
    void setInstrument(int index, std::string name);
    void pickInstrument();
    // Selects the word in GENRE when it is one of the nineteen genres, else "—".
    void setGenre(const juce::String& word);
    // What the controls show now.
    metaedit::Controls controls() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    jorv::library::SampleTags initial;
    Commit onCommit;
    const jorv::library::UserVocab* vocab;
    juce::TextEditor bpmField;
    SelectField kindField;
    SelectField rootField;
    SelectField scaleField;
    SelectField genreField;
    SelectField genre2Field;
    Pill instrumentPill;
    Pill clearInstrumentPill;
    int instrument = -1;
    std::string userInstrument;
    StylePicker stylePicker;
    Pill okPill;
    Pill cancelPill;
    juce::String message;
    juce::Rectangle<int> titleArea, bpmLabel, kindLabel, rootLabel, scaleLabel, instrumentLabelArea, genreLabel,
        genre2Label, styleLabel, messageLine;
    // What the controls showed when the editor opened: a control still showing this was not
    // touched, and its fields are handed back as they were.
    metaedit::Controls opened;
    theme::Look look;

private:
    void close();
    juce::WeakReference<SampleMetaEditor>::Master masterReference;
    friend class juce::WeakReference<SampleMetaEditor>;
};

} // namespace jorv::ui
