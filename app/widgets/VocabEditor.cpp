/*
 * Lets the user enter a vocabulary item of their own, either an instrument or a word, in a dialog
 * with an OK and a CANCEL pill. The kind is fixed at construction and decides which controls are
 * shown, laid out and captioned. On OK or Return, `commit` has `build` gather the controls through
 * `fields` and pass them to `vocabedit::build`; a good entry goes to `onCommit` and the dialog
 * closes, a refused one leaves it open with the reason in the message line.
 */
#include "app/widgets/VocabEditor.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/InstrumentMenu.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"

#include <algorithm>
#include <initializer_list>

namespace jorv::ui {

namespace {

// An index into `kFamilies`, whose order the family field's items follow. It is the family chosen
// at the start and the one whose second field offers MONO and POLY, so it must move if that table
// is reordered.
constexpr int kHarmonyFamily = 5;

// "—" (none) and the nineteen genres; item i stands for kGenres[i - 1].
juce::StringArray vocabGenreItems()
{
    juce::StringArray items {juce::String::fromUTF8("\xe2\x80\x94")};
    for (const char* g : jorv::library::kGenres)
        items.add(g);
    return items;
}

juce::StringArray vocabFamilyItems()
{
    juce::StringArray items;
    for (const auto& f : jorv::library::kFamilies)
        items.add(f.name);
    return items;
}

} // namespace

juce::String VocabEditor::titleFor(Kind kind)
{
    return kind == Kind::instrument ? "Your instrument" : "Your word";
}

juce::Rectangle<int> VocabEditor::sizeFor(Kind kind)
{
    return kind == Kind::instrument ? juce::Rectangle<int>(560, 250) : juce::Rectangle<int>(560, 520);
}

VocabEditor* VocabEditor::open(Kind kind, const jorv::library::UserVocab& vocab,
    std::function<void(const Entry&)> onCommit, juce::Component* parent)
{
    // The dialog takes ownership of the editor in `launchTagEditor`; the returned pointer is for
    // filling in fields and is dead once the dialog closes.
    auto* editor = new VocabEditor(kind, vocab, std::move(onCommit));
    launchTagEditor(editor, titleFor(kind), parent, sizeFor(kind).getWidth(), sizeFor(kind).getHeight());
    return editor;
}

VocabEditor::VocabEditor(Kind k, const jorv::library::UserVocab& v, std::function<void(const Entry&)> commitTo)
    : kind(k)
    , vocab(&v)
    , onCommit(std::move(commitTo))
    , familyField(theme::blue)
    , parentField(theme::blue)
    , genreField(theme::blue)
    , genre2Field(theme::blue)
    , okPill("OK", theme::green)
    , cancelPill("CANCEL", theme::red)
{
    setLookAndFeel(&look);
    okPill.on = true;
    cancelPill.outlined = true;

    styleTagField(nameField, kind == Kind::instrument ? "bell" : "triphop");
    nameField.onReturnKey = [this] { commit(); };
    styleTagField(aliasesField, "other spellings, comma-separated");
    addAndMakeVisible(nameField);
    addAndMakeVisible(aliasesField);

    if (kind != Kind::instrument) {
        genreField.items = vocabGenreItems();
        genre2Field.items = vocabGenreItems();
        genreField.index = genre2Field.index = 0;
        styleTagField(bpmFromField, "from");
        styleTagField(bpmToField, "to");
        for (auto* f : {&bpmFromField, &bpmToField})
            f->setInputRestrictions(3, "0123456789");
        // With no limit, `toggle` never refuses a word and its note stays empty, which is why
        // `onChange` ignores it. The repaint is for the count in the style caption.
        stylePicker.limit = 0;
        stylePicker.onChange = [this](const juce::String&) { repaint(styleLine); };
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &genreField, &genre2Field, &bpmFromField, &bpmToField, &stylePicker})
            addAndMakeVisible(c);
    } else {
        familyField.items = vocabFamilyItems();
        // Setting `index` directly does not run `onChange`, so `rebuildParents` is called by hand
        // below to fill the parent field.
        familyField.index = kHarmonyFamily;
        familyField.onChange = [this](int) { rebuildParents(); };
        addAndMakeVisible(familyField);
        addAndMakeVisible(parentField);
        rebuildParents();
    }

    okPill.onClick = [this] { commit(); };
    cancelPill.onClick = [this] { close(); };
    addAndMakeVisible(cancelPill);
    addAndMakeVisible(okPill);
}

VocabEditor::~VocabEditor()
{
    // `look` is a member and is destroyed before the component base class, which must not be left
    // pointing to it.
    setLookAndFeel(nullptr);
}

void VocabEditor::close()
{
    closeTagEditor(*this);
}

void VocabEditor::rebuildParents()
{
    const int family = familyField.index;
    // `fields` hands over `parents` together with the parent field's index, so the list and the
    // field's items are rebuilt together and must keep the same order.
    parents = vocabedit::parentsOf(family);
    juce::StringArray items;
    if (family == kHarmonyFamily) {
        items.add(juce::String::fromUTF8("MONO \xe2\x80\x94 one note, like keys/piano"));
        items.add(juce::String::fromUTF8("POLY \xe2\x80\x94 already a chord, like chords"));
    } else {
        for (int i : parents)
            items.add("a kind of " + instrumentLabel(i, {}).toLowerCase());
    }
    if (parentField.items != items) {
        parentField.items = items;
        parentField.repaint();
    }
    // An index chosen under the old family would point at an unrelated item under the new one, so
    // the choice returns to the first.
    parentField.index = 0;
    parentField.repaint();
    // The caption above the parent field depends on the family and is drawn by this component, not
    // by the field.
    repaint();
}

void VocabEditor::setGenre(const juce::String& word)
{
    const int item = vocabedit::genreItemOf(word.toStdString());
    if (genreField.index != item) {
        genreField.index = item;
        genreField.repaint();
    }
}

void VocabEditor::setGenre2(const juce::String& word)
{
    const int item = vocabedit::genreItemOf(word.toStdString());
    if (genre2Field.index != item) {
        genre2Field.index = item;
        genre2Field.repaint();
    }
}

void VocabEditor::setStyles(const std::vector<std::string>& words)
{
    // Replaces the whole choice without going through `toggle`, so `onChange` does not run and the
    // list and the count are repainted here.
    stylePicker.chosen = vocabedit::canonicalStyles(words);
    stylePicker.list.repaint();
    repaint(styleLine);
}

// Reads every control whatever the kind, including those that were never made visible; `build`
// passes `kind` along with the result.
vocabedit::Fields VocabEditor::fields() const
{
    vocabedit::Fields f;
    f.name = nameField.getText().toStdString();
    f.aliases = aliasesField.getText().toStdString();
    f.bpmFrom = bpmFromField.getText().toStdString();
    f.bpmTo = bpmToField.getText().toStdString();
    f.genre = genreField.index;
    f.genre2 = genre2Field.index;
    f.styles = stylePicker.chosen;
    f.parents = parents;
    f.parent = parentField.index;
    return f;
}

bool VocabEditor::build(Entry& entry, juce::String& error) const
{
    std::string why;
    if (vocabedit::build(kind, *vocab, fields(), entry, why))
        return true;
    error = fromUtf8(why);
    return false;
}

void VocabEditor::commit()
{
    Entry entry;
    juce::String error;
    if (!build(entry, error)) {
        // The typed text stays as it is, so the user can correct it and press OK again.
        message = error;
        repaint(messageLine);
        return;
    }
    if (onCommit)
        onCommit(entry);
    close();
}

void VocabEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int right = w - 16;
    const int f = w - 32;

    // The widths fill the row exactly: 180, a gap of 8 and f - 188 add up to f. At the designed
    // width of 560 the name takes 16 to 196 and the aliases 204 to 544.
    auto top = tagEditorRow(16, right, 24, 24, {180, f - 188});
    nameField.setBounds(top[0]);
    aliasesField.setBounds(top[1]);
    // Each caption is 10 high and ends where its box begins: 14 + 10 = 24 here, 56 + 10 = 66 in
    // the row below.
    nameLabel = top[0].withY(14).withHeight(10);
    aliasesLabel = top[1].withY(14).withHeight(10);

    if (kind == Kind::instrument) {
        auto row = tagEditorRow(16, right, 66, 24, {160, f - 168});
        familyField.setBounds(row[0]);
        parentField.setBounds(row[1]);
        familyLabel = row[0].withY(56).withHeight(10);
        parentLabel = row[1].withY(56).withHeight(10);
    } else {
        auto row = tagEditorRow(16, right, 66, 24, {150, 150, 70, 70});
        genreField.setBounds(row[0]);
        genre2Field.setBounds(row[1]);
        bpmFromField.setBounds(row[2]);
        bpmToField.setBounds(row[3]);
        genreLabel = row[0].withY(56).withHeight(10);
        genre2Label = row[1].withY(56).withHeight(10);
        bpmFromLabel = row[2].withY(56).withHeight(10);
        bpmToLabel = row[3].withY(56).withHeight(10);
        styleLine = {16, 98, std::max(0, f), 10};
        // The 156 is the list's top at 110 plus 46 kept free below. At a height of 520 the list
        // ends at 474, 8 above the bottom row at 482.
        stylePicker.setBounds(16, 110, std::max(0, f), std::max(0, h - 156));
    }

    const int y = h - 38;
    // The message gets what two pills of 90, two gaps of 8 and both margins of 16 leave: 228 in
    // all. At 560 that is 332, and OK ends at 544, in line with the fields above.
    auto bottom = tagEditorRow(16, right, y, 24, {w - 228, 90, 90});
    messageLine = bottom[0];
    cancelPill.setBounds(bottom[1]);
    okPill.setBounds(bottom[2]);
}

void VocabEditor::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    // `drawTagCaption` uses the current colour and font, so both are set before the captions.
    g.setColour(theme::dim2);
    g.setFont(theme::mono(8.0f, true));
    drawTagCaption(g, "NAME", nameLabel);
    drawTagCaption(g, "ALIASES", aliasesLabel);
    if (kind == Kind::instrument) {
        drawTagCaption(g, "FAMILY", familyLabel);
        drawTagCaption(g, familyField.index == kHarmonyFamily ? "MONO / POLY" : "A KIND OF", parentLabel);
    } else {
        drawTagCaption(g, "GENRE", genreLabel);
        drawTagCaption(g, "GENRE 2", genre2Label);
        drawTagCaption(g, "BPM FROM", bpmFromLabel);
        drawTagCaption(g, "BPM TO", bpmToLabel);
        drawTagCaption(g,
            "STYLE WORDS  " + juce::String(static_cast<int>(stylePicker.chosen.size()))
                + juce::String::fromUTF8("  \xc2\xb7  the more you pick, the tighter it is"),
            styleLine);
    }
    // The message line picks its own colour but not its font, so the larger one is set first.
    g.setFont(theme::mono(10.0f, false));
    drawTagMessage(g, message,
        juce::String::fromUTF8("right-click its chip to remove it \xe2\x80\x94 no undo, only adding it again"),
        messageLine);
}

} // namespace jorv::ui
