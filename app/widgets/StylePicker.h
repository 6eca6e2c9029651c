// The style-word list of the two tag editors: the 138 style words under four headings, ticked
// on and off with a click. The owner sets and reads `chosen` (in the order the words were
// chosen) and `limit`; after every click on a word `onChange` gets the note, empty or why the
// word was not added. Below it, what the two tag editors share: their text fields' look, their
// rows, their dialog window, captions and message line.
#pragma once

#include "app/WindowFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace jorv::ui {

class StylePicker : public juce::Component, public juce::ListBoxModel {
public:
    StylePicker();
    ~StylePicker() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void resized() override;

    // The style word of a row; empty for a heading or a row outside the list.
    juce::String wordAt(int row) const;
    // Adds or removes one word, repaints and reports the note.
    void toggle(std::string word);

    std::function<void(const juce::String&)> onChange;
    juce::ListBox list;
    std::vector<std::string> chosen;
    int limit = 5; // 0 or less: no limit
};

// The look of the tag editors' text fields: one line, monospace 11, the placeholder in the
// faint colour while empty, sunken inside, focus outline and caret in the focus colours.
void styleTagField(juce::TextEditor& editor, const juce::String& placeholder);

// The tag editors' rows: boxes laid left to right from `x` with gaps of 8, each as wide as
// asked or as what is left before `right`, whichever is smaller.
std::vector<juce::Rectangle<int>> tagEditorRow(int x, int right, int y, int height, std::initializer_list<int> widths);

// Opens a tag editor in its own dialog window (which owns it), `width` by `height`, centred on
// `parent` and kept inside the work area with its frame; where the screen has less room the
// dialog is cut to it and the editor scrolls. Escape closes it.
void launchTagEditor(
    juce::Component* editor, const juce::String& title, juce::Component* parent, int width, int height);

// The size a tag editor's dialog is shown at on `screen`: its designed size, cut to the room
// (`scrollBar` wider when the height is cut, so the editor keeps its width).
juce::Point<int> tagEditorSize(juce::Point<int> designed, const app::Screen& screen, int scrollBar);

// Closes the dialog window that holds a tag editor.
void closeTagEditor(juce::Component& editor);

// One caption or note of the tag editors: left in `area`, in the current font and colour.
void drawTagCaption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);

// The tag editors' message line: the message in amber, or the hint when there is none.
void drawTagMessage(
    juce::Graphics& g, const juce::String& message, const juce::String& hint, juce::Rectangle<int> area);

} // namespace jorv::ui
