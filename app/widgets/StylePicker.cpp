/*
 * Shows the style words as a clickable list and holds the helpers the tag editors use for their
 * fields, rows and window. What a row holds and whether a word may be added is decided in
 * `stylepick`; the picker keeps `chosen`, draws the ticks from it and reports each toggle through
 * `onChange`. `launchTagEditor` hands an editor to a dialog sized by `tagEditorSize`, and
 * `closeTagEditor` later ends that dialog from inside the editor.
 */
#include "app/widgets/StylePicker.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/PageScroller.h"
#include "app/widgets/StylePickerModel.h"

#include <algorithm>

namespace jorv::ui {

StylePicker::StylePicker()
{
    list.setModel(this);
    list.setRowHeight(18);
    list.setColour(juce::ListBox::backgroundColourId, theme::sunken);
    list.setColour(juce::ListBox::outlineColourId, theme::border);
    list.setOutlineThickness(1);
    addAndMakeVisible(list);
}

StylePicker::~StylePicker()
{
    // Members are destroyed in reverse order, so `chosen` goes before `list`; the list must let go
    // of its model before that.
    list.setModel(nullptr);
}

int StylePicker::getNumRows()
{
    return stylepick::kRows;
}

juce::String StylePicker::wordAt(int row) const
{
    return juce::String(stylepick::wordAt(row));
}

void StylePicker::toggle(std::string word)
{
    const std::string note = stylepick::toggle(chosen, limit, word);
    // The number of rows never changes, so a repaint is enough and the list's content need not be
    // updated. `onChange` also runs when the limit refused the word, since that is how the owner
    // learns of it.
    list.repaint();
    if (onChange)
        onChange(juce::String(note));
}

void StylePicker::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    const std::string word = stylepick::wordAt(row);
    // A click on a heading row gives an empty word and changes nothing.
    if (!word.empty())
        toggle(word);
}

void StylePicker::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    if (const char* heading = stylepick::headingAt(row)) {
        g.setColour(theme::dim2);
        g.setFont(theme::mono(8.0f, true));
        g.drawText(heading, juce::Rectangle<int>(8, 0, std::max(0, width - 8), height),
            juce::Justification::centredLeft, true);
        return;
    }
    // A list box may also ask for rows past the last one; those have no word and stay blank.
    const std::string word = stylepick::wordAt(row);
    if (word.empty())
        return;
    // The tick comes from `chosen`, not from the list's own row selection, so several rows can be
    // lit at once.
    const bool on = std::find(chosen.begin(), chosen.end(), word) != chosen.end();
    if (on) {
        g.setColour(theme::blue.withAlpha(static_cast<juce::uint8>(0x2e)));
        g.fillRect(0, 0, width, height);
    }
    g.setColour(on ? theme::blue : theme::border);
    g.fillRect(8, (height - 8) / 2, 8, 8);
    g.setColour(on ? theme::text : theme::dim);
    g.setFont(theme::mono(10.0f, false));
    g.drawText(juce::String(word), juce::Rectangle<int>(24, 0, std::max(0, width - 28), height),
        juce::Justification::centredLeft, true);
}

void StylePicker::resized()
{
    list.setBounds(getLocalBounds());
}

void styleTagField(juce::TextEditor& editor, const juce::String& placeholder)
{
    editor.setMultiLine(false, true);
    // JUCE applies a text editor's font and text colour to text added afterwards, so a field is
    // styled before it is filled.
    editor.setFont(theme::mono(11.0f, false));
    editor.setBorder(juce::BorderSize<int>(0, 8, 0, 6));
    editor.setJustification(juce::Justification::centredLeft);
    editor.setTextToShowWhenEmpty(placeholder, theme::dim2);
    editor.setColour(juce::TextEditor::backgroundColourId, theme::sunken);
    editor.setColour(juce::TextEditor::outlineColourId, theme::border);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, theme::focus);
    editor.setColour(juce::TextEditor::textColourId, theme::text);
    editor.setColour(juce::TextEditor::highlightColourId, theme::focus.withAlpha(static_cast<juce::uint8>(0x66)));
    editor.setColour(juce::CaretComponent::caretColourId, theme::focusHi);
}

std::vector<juce::Rectangle<int>> tagEditorRow(int x, int right, int y, int height, std::initializer_list<int> widths)
{
    std::vector<juce::Rectangle<int>> out;
    for (int w : widths) {
        // A box that no longer fits is still returned, with width 0, so callers can index one box
        // per width asked. With x = 16, right = 100 and widths 60 and 60, the boxes are 60 and 16
        // wide.
        const int take = std::max(0, std::min(w, right - x));
        out.emplace_back(x, y, take, height);
        x += take + 8;
    }
    return out;
}

void launchTagEditor(juce::Component* editor, const juce::String& title, juce::Component* parent, int width, int height)
{
    // The editor's designed size does not shrink: on a screen with less room (a small or
    // scaled display) it scrolls inside a dialog cut to the room.
    const app::Screen screen = app::screenNear(parent != nullptr ? parent->getScreenBounds() : juce::Rectangle<int>());
    const auto shown
        = tagEditorSize({width, height}, screen, juce::LookAndFeel::getDefaultLookAndFeel().getDefaultScrollbarWidth());
    editor->setSize(width, height);
    juce::Component* content = editor;
    // From here the scroller owns the editor and the dialog owns the scroller; without a scroller
    // the dialog owns the editor directly. The caller must not delete it in either case.
    if (shown.y < height)
        content = new PageScroller(std::unique_ptr<juce::Component>(editor), height);
    content->setSize(shown.x, shown.y);
    juce::DialogWindow::LaunchOptions o;
    o.content.setOwned(content);
    o.dialogTitle = title;
    o.dialogBackgroundColour = theme::bg;
    o.componentToCentreAround = parent;
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    o.launchAsync();
    // The window was sized with the framework's own title bar; the native one leaves the
    // content its own size again.
    content->setSize(shown.x, shown.y);
    // Centred on the parent, the frame may reach past the work area's edge: moved inside.
    if (auto* dialog = editor->findParentComponentOfClass<juce::DialogWindow>())
        dialog->setBounds(app::fitInside(dialog->getBounds(), screen));
}

juce::Point<int> tagEditorSize(juce::Point<int> designed, const app::Screen& screen, int scrollBar)
{
    const auto room = app::insideRoom(screen);
    if (!room)
        return designed;
    // A scroll bar takes width when the height is cut; the width is kept where it can be.
    const int height = std::min(designed.y, room->getHeight());
    // For a 560 x 520 design, a room of 1000 x 400 and a bar of 8, the result is 568 x 400; in a
    // room only 564 wide it is 564 x 400.
    const int bar = height < designed.y ? scrollBar : 0;
    return {std::min(designed.x + bar, room->getWidth()), height};
}

void closeTagEditor(juce::Component& editor)
{
    // A dialog started with `launchAsync` is deleted once its modal state ends, and the editor it
    // owns goes with it, so pointers to the editor must not be kept past this.
    if (auto* dialog = editor.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState(0);
}

void drawTagCaption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.drawText(text, area, juce::Justification::centredLeft, true);
}

void drawTagMessage(juce::Graphics& g, const juce::String& message, const juce::String& hint, juce::Rectangle<int> area)
{
    // Sets only the colour; the font is whatever the caller set last.
    g.setColour(message.isNotEmpty() ? theme::amber : theme::dim2);
    drawTagCaption(g, message.isNotEmpty() ? message : hint, area);
}

} // namespace jorv::ui
