/*
 * Connects the metadata form's controls to the window-free model in metaedit. The constructor
 * fills the controls from shown and then records what they hold in opened; commit reads them again
 * through controls, and build compares the two readings to make the new row from initial. The
 * instrument and its name live in members beside the pill, which only displays them, so changes go
 * through setInstrument. A failed build puts its reason in message, while a good one passes the
 * row to onCommit and then closes the dialog.
 */
#include "app/widgets/SampleMetaEditor.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/InstrumentMenu.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/SortRows.h"

#include <algorithm>

namespace jorv::ui {

namespace {

juce::String metaDash()
{
    return juce::String::fromUTF8("\xe2\x80\x94");
}

// The dash takes index 0, so item i is words[i - 1], the numbering that metaedit::Controls uses
// for its select fields.
template <std::size_t N> juce::StringArray metaWithNone(const std::array<const char*, N>& words)
{
    juce::StringArray items {metaDash()};
    for (const char* w : words)
        items.add(w);
    return items;
}

} // namespace

// The dialog owns the editor, so the returned pointer is good only while the dialog lives. Callers
// must not delete it or keep it past a successful commit.
SampleMetaEditor* SampleMetaEditor::open(const jorv::library::SampleTags& row, Commit onCommit, juce::Component* parent,
    const jorv::library::UserVocab* vocab)
{
    auto* editor = new SampleMetaEditor(row, std::move(onCommit), vocab);
    launchTagEditor(editor, "Sample metadata", parent, kWidth, kHeight);
    return editor;
}

SampleMetaEditor::SampleMetaEditor(
    const jorv::library::SampleTags& row, Commit commitTo, const jorv::library::UserVocab* userVocab)
    : initial(row)
    , onCommit(std::move(commitTo))
    , vocab(userVocab)
    , kindField(theme::blue)
    , rootField(theme::blue)
    , scaleField(theme::blue)
    , genreField(theme::blue)
    , genre2Field(theme::blue)
    , instrumentPill(metaDash() + juce::String::fromUTF8("  pick\xe2\x80\xa6"), theme::blue)
    , clearInstrumentPill(metaDash(), theme::blue)
    , okPill("OK", theme::green)
    , cancelPill("CANCEL", theme::red)
{
    setLookAndFeel(&look);
    const metaedit::Controls c = metaedit::shown(row);

    styleTagField(bpmField, {});
    // This limits typing to three digits, so 0 to 999 can still be entered; the real range is
    // checked in metaedit::build.
    bpmField.setInputRestrictions(3, "0123456789");
    bpmField.setText(juce::String(c.bpm), juce::dontSendNotification);
    bpmField.onReturnKey = [this] { commit(); };

    kindField.items = metaWithNone(metaedit::kKinds);
    kindField.index = c.kind;
    rootField.items = metaWithNone(metaedit::kRoots);
    rootField.index = c.root;
    scaleField.items = metaWithNone(metaedit::kScales);
    scaleField.index = c.scale;
    genreField.items = metaWithNone(jorv::library::kGenres);
    genreField.index = c.genre;
    genre2Field.items = genreField.items;
    genre2Field.index = c.genre2;

    instrumentPill.outlined = true;
    clearInstrumentPill.outlined = true;
    cancelPill.outlined = true;
    okPill.on = true;
    setInstrument(c.instrument, c.userInstrument);
    instrumentPill.onClick = [this] { pickInstrument(); };
    clearInstrumentPill.onClick = [this] { setInstrument(-1, {}); };

    stylePicker.chosen = c.styles;
    // paint writes the same 5 into the STYLE caption, so the two have to change together.
    stylePicker.limit = 5;
    stylePicker.onChange = [this](const juce::String& note) {
        message = note;
        repaint(messageLine);
        repaint(styleLabel);
    };

    okPill.onClick = [this] { commit(); };
    cancelPill.onClick = [this] { close(); };

    for (juce::Component* child :
        std::initializer_list<juce::Component*> {&bpmField, &kindField, &rootField, &scaleField, &instrumentPill,
            &clearInstrumentPill, &genreField, &genre2Field, &stylePicker, &cancelPill, &okPill})
        addAndMakeVisible(child);

    // This has to come last, once every control is filled. Reading the controls back, instead of
    // copying c, puts whatever a control did to its value into the baseline, so it is not mistaken
    // for an edit by the user.
    opened = controls();
}

SampleMetaEditor::~SampleMetaEditor()
{
    // look is a member, so the component must let go of it before it is destroyed. Clearing
    // masterReference turns the weak reference held by an open instrument menu's callback into
    // null.
    setLookAndFeel(nullptr);
    masterReference.clear();
}

void SampleMetaEditor::close()
{
    closeTagEditor(*this);
}

metaedit::Controls SampleMetaEditor::controls() const
{
    metaedit::Controls c;
    c.bpm = bpmField.getText().toStdString();
    c.kind = kindField.index;
    c.root = rootField.index;
    c.scale = scaleField.index;
    c.genre = genreField.index;
    c.genre2 = genre2Field.index;
    c.instrument = instrument;
    c.userInstrument = userInstrument;
    c.styles = stylePicker.chosen;
    return c;
}

void SampleMetaEditor::setInstrument(int index, std::string name)
{
    // An index out of range means none and also drops the name, so a name is never kept without an
    // instrument. The members are set first because the label is made from them.
    const bool valid = index >= 0 && index < jorv::library::kInstrumentCount;
    instrument = valid ? index : -1;
    userInstrument = valid ? std::move(name) : std::string();
    const juce::String text = valid ? instrumentLabel(instrument, userInstrument).toUpperCase()
                                    : metaDash() + juce::String::fromUTF8("  pick\xe2\x80\xa6");
    if (instrumentPill.word != text) {
        instrumentPill.word = text;
        instrumentPill.repaint();
    }
}

void SampleMetaEditor::pickInstrument()
{
    const int family = jorv::library::familyOf(instrument);
    // The menu answers later, possibly after the editor is gone, so the callback holds a weak
    // reference and not this. A negative pick leaves the current instrument alone; clearing is
    // done by the dash pill.
    const juce::WeakReference<SampleMetaEditor> weak(this);
    showInstrumentMenu(
        instrumentPill, instrumentPill.getScreenBounds(), family, instrument, userInstrument, MenuTop::none, vocab,
        [weak](int, int picked, std::string name) {
            if (auto* self = weak.get(); self != nullptr && picked >= 0)
                self->setInstrument(picked, std::move(name));
        },
        -1);
}

void SampleMetaEditor::setGenre(const juce::String& word)
{
    const int item = metaedit::genreItem(word.toStdString());
    if (genreField.index != item) {
        genreField.index = item;
        genreField.repaint();
    }
}

bool SampleMetaEditor::build(jorv::library::SampleTags& out, juce::String& error) const
{
    std::string why;
    if (metaedit::build(initial, opened, controls(), out, why))
        return true;
    error = juce::String(why);
    return false;
}

// On failure onCommit is not called and the controls keep their values for another try. On success
// onCommit gets a reference to a local row, so a receiver that keeps it needs a copy. Closing
// comes last because it may end the editor's life.
void SampleMetaEditor::commit()
{
    jorv::library::SampleTags row;
    juce::String error;
    if (!build(row, error)) {
        message = error;
        repaint(messageLine);
        return;
    }
    if (onCommit)
        onCommit(row);
    close();
}

void SampleMetaEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int left = 16;
    const int right = w - 16;
    const int full = std::max(0, right - left);

    titleArea = {left, 14, full, 16};
    int y = 14 + 16 + 8;
    // Captions sit in the 10 px directly above their control, which is why each row starts at y +
    // 10 and y then moves on by 10 + 24 + 8. The three rows of controls start at 48, 90 and 132.
    const auto captionOver = [](juce::Rectangle<int> r) { return r.withHeight(10).translated(0, -10); };

    auto row2 = tagEditorRow(left, right, y + 10, 24, {70, 110, 70, 90});
    bpmField.setBounds(row2[0]);
    kindField.setBounds(row2[1]);
    rootField.setBounds(row2[2]);
    scaleField.setBounds(row2[3]);
    bpmLabel = captionOver(row2[0]);
    kindLabel = captionOver(row2[1]);
    rootLabel = captionOver(row2[2]);
    scaleLabel = captionOver(row2[3]);
    y += 10 + 24 + 8;

    auto row3 = tagEditorRow(left, right, y + 10, 24, {220, 24});
    instrumentPill.setBounds(row3[0]);
    clearInstrumentPill.setBounds(row3[1]);
    instrumentLabelArea = captionOver(row3[0]);
    y += 10 + 24 + 8;

    auto row4 = tagEditorRow(left, right, y + 10, 24, {150, 150});
    genreField.setBounds(row4[0]);
    genre2Field.setBounds(row4[1]);
    genreLabel = captionOver(row4[0]);
    genre2Label = captionOver(row4[1]);
    y += 10 + 24 + 8;

    const int bottomY = h - 14 - 24;
    styleLabel = {left, y, full, 10};
    // The picker takes the height left between its caption and the buttons: at 540 high, y is 164
    // and bottomY 502, which gives 318.
    stylePicker.setBounds(left, y + 12, full, std::max(0, bottomY - 8 - (y + 12)));

    // The buttons are placed from the right edge: at 560 wide, OK starts at 454 and CANCEL at 356,
    // leaving the message 332 px. In a narrow window the clamps hold both at the left margin, and
    // CANCEL shrinks to nothing before OK does.
    const int okX = std::max(left, right - 90);
    const int cancelX = std::max(left, okX - 8 - 90);
    okPill.setBounds(okX, bottomY, std::min(90, right - okX), 24);
    cancelPill.setBounds(cancelX, bottomY, std::min(90, std::max(0, okX - 8 - cancelX)), 24);
    messageLine = {left, bottomY, std::max(0, cancelX - 8 - left), 24};
}

void SampleMetaEditor::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    g.setColour(theme::dim);
    g.setFont(theme::mono(10.0f, false));
    drawTagCaption(g, fromUtf8(jorv::library::fileName(initial.path)), titleArea);

    g.setColour(theme::dim2);
    g.setFont(theme::mono(8.0f, true));
    drawTagCaption(g, "BPM", bpmLabel);
    drawTagCaption(g, "KIND", kindLabel);
    drawTagCaption(g, "ROOT", rootLabel);
    drawTagCaption(g, "SCALE", scaleLabel);
    drawTagCaption(g, "INSTRUMENT", instrumentLabelArea);
    drawTagCaption(g, "GENRE", genreLabel);
    drawTagCaption(g, "GENRE 2", genre2Label);
    // The count is read live from the picker, so its onChange has to repaint styleLabel along with
    // the message.
    drawTagCaption(g, "STYLE  " + juce::String(static_cast<int>(stylePicker.chosen.size())) + " / 5", styleLabel);

    g.setFont(theme::mono(10.0f, false));
    drawTagMessage(g, message,
        juce::String::fromUTF8("what you set here is yours \xe2\x80\x94 a re-analysis will not overwrite it"),
        messageLine);
}

} // namespace jorv::ui
