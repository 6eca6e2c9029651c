// The vocabulary editor: the entries its fields make and the one sentence that refuses them
// (the vocabulary's own reasons, the tempo range, an empty word, a missing parent), comma
// lists of aliases, the parent choices of each family, genres and style words filled in from
// words or aliases, and a refused commit that keeps every field while a later good one calls
// back once.
#include "app/widgets/VocabEditor.h"

#include "app/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace lib = jorv::library;
namespace ve = jorv::ui::vocabedit;
using jorv::ui::VocabEditor;
using Kind = VocabEditor::Kind;
using Words = std::vector<std::string>;

// Gives a vocabulary with one instrument of the user's own, so that both "bell" and its alias
// "bellz" count as taken. The check inside is an EXPECT because a failing ASSERT returns without a
// value, which does not compile in a function that returns one.
lib::UserVocab vocabWithBell()
{
    lib::UserVocab v;
    lib::UserInstrument bell;
    bell.name = "bell";
    bell.parent = 12;
    bell.aliases = {"bellz"};
    EXPECT_EQ(v.add(bell), "");
    return v;
}

TEST(VocabEditorAliases, CommaListsKeepTrimmedPiecesInOrder)
{
    struct Case {
        const char* text;
        Words pieces;
    };
    // Commas and semicolons both separate, and empty pieces between them vanish. A space inside a
    // piece stays, repeats are kept, and quotes do not shield a comma: "q,uoted" in quotes still
    // falls into two pieces.
    const std::vector<Case> cases {
        {"", {}},
        {" , ;; ", {}},
        {"a,b", {"a", "b"}},
        {"  tri hop ;; trip,  ", {"tri hop", "trip"}},
        {"x,x", {"x", "x"}},
        {"\"q,uoted\"", {"\"q", "uoted\""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ve::splitCommas(c.text), c.pieces) << c.text;
}

TEST(VocabEditorBuild, EntriesAndRefusals)
{
    // All cases share this const vocabulary, so no accepted entry is added to it and the order of
    // the cases does not matter.
    const lib::UserVocab vocab = vocabWithBell();
    struct Case {
        const char* what;
        Kind kind;
        std::function<void(ve::Fields&)> fill;
        std::string error; // empty: accepted
    };
    // Sets a name that none of the word lists refuses, so the cases built on it succeed or fail by
    // their other fields. The lambdas below hold it by reference, so it must be declared before
    // them.
    const auto word = [](ve::Fields& f) { f.name = "triphop"; };
    const std::vector<Case> cases {
        {"spaces only", Kind::genreWord, [](ve::Fields& f) { f.name = "   "; },
            "a word needs at least one letter or digit"},
        {"a built-in instrument", Kind::instrument, [](ve::Fields& f) { f.name = "Kick"; },
            "that is one of the eighteen instruments"},
        {"a genre", Kind::styleWord, [](ve::Fields& f) { f.name = "house"; }, "that is already a genre"},
        {"a style word", Kind::genreWord, [](ve::Fields& f) { f.name = "dark"; }, "that is already a style word"},
        {"a mood", Kind::instrument, [](ve::Fields& f) { f.name = "dorian"; }, "that is a mood"},
        {"already yours by alias", Kind::genreWord, [](ve::Fields& f) { f.name = " bellz "; },
            "that word is already yours"},
        {"only an alias", Kind::genreWord,
            [&](ve::Fields& f) {
                word(f);
                // An alias gives a word no meaning: with neither genre, style word nor tempo it is
                // refused just as a bare name would be.
                f.aliases = "trip";
            },
            "a word is made of at least one genre, style word or tempo"},
        {"from 39", Kind::genreWord,
            [&](ve::Fields& f) {
                word(f);
                f.bpmFrom = "39";
            },
            "BPM is 40 to 300"},
        {"to 301", Kind::styleWord,
            [&](ve::Fields& f) {
                word(f);
                // With a genre set the word already has a meaning, which leaves 301, one above the
                // limit, as the only ground for refusal.
                f.genre = 1;
                f.bpmTo = "301";
            },
            "BPM is 40 to 300"},
        {"40 to 300", Kind::genreWord,
            [&](ve::Fields& f) {
                word(f);
                f.bpmFrom = "40";
                f.bpmTo = "300";
            },
            ""},
        {"from above to", Kind::genreWord,
            [&](ve::Fields& f) {
                word(f);
                // A lower tempo above the upper one is no ground for refusal; each bound only has
                // to lie in 40 to 300.
                f.bpmFrom = "120";
                f.bpmTo = "90";
            },
            ""},
        {"only to", Kind::genreWord,
            [&](ve::Fields& f) {
                word(f);
                // One bound alone is enough to count as a tempo.
                f.bpmTo = "90";
            },
            ""},
        {"only a style word", Kind::styleWord,
            [&](ve::Fields& f) {
                word(f);
                f.styles = {"dark"};
            },
            ""},
        {"instrument without a parent", Kind::instrument,
            [](ve::Fields& f) {
                f.name = "mybell";
                // With no parents on offer, position 0 points at nothing, so the instrument is
                // refused although the index looks like a valid one.
                f.parents = {};
                f.parent = 0;
            },
            "pick MONO or POLY"},
        {"instrument", Kind::instrument,
            [](ve::Fields& f) {
                f.name = "mybell";
                f.parents = {16, 17};
                // The parent is a position in the list above, not an instrument number: 1 picks
                // 17.
                f.parent = 1;
            },
            ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fields, entry and error start fresh for each case, so nothing left from one case can
        // make the next one pass.
        ve::Fields f;
        c.fill(f);
        ve::Entry entry;
        std::string error;
        EXPECT_EQ(ve::build(c.kind, vocab, f, entry, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.error.empty())
            EXPECT_EQ(entry.instrument != nullptr, c.kind == Kind::instrument);
        EXPECT_EQ(entry.word != nullptr, c.error.empty() && c.kind != Kind::instrument);
    }
}

TEST(VocabEditorBuild, AWordCarriesEveryField)
{
    ve::Fields f;
    f.name = "  triphop ";
    f.aliases = "trip hop; trip-hop,";
    f.genre = 10; // ambient
    f.genre2 = 8; // pop
    f.styles = {"dark", "dreamy"};
    f.bpmFrom = "80";
    ve::Entry entry;
    std::string error;
    // An ASSERT, because the next line follows entry.word and must not be reached after a refusal.
    ASSERT_TRUE(ve::build(Kind::styleWord, lib::UserVocab {}, f, entry, error)) << error;
    const lib::Concept& w = *entry.word;
    EXPECT_EQ(w.name, "triphop");
    // The kind of word decides the band: 1 for a style word, and 0 for the genre word built from
    // the same fields below.
    EXPECT_EQ(w.band, 1);
    EXPECT_EQ(w.aliases, (Words {"trip hop", "trip-hop"}));
    EXPECT_EQ(w.genre, std::optional<std::string>("ambient"));
    EXPECT_EQ(w.genre2, std::optional<std::string>("pop"));
    EXPECT_EQ(w.style, (Words {"dark", "dreamy"}));
    EXPECT_EQ(w.bpmLo, std::optional<int>(80));
    // A tempo field left empty gives no bound at all, not 0 or the limit of 300.
    EXPECT_EQ(w.bpmHi, std::nullopt);

    ASSERT_TRUE(ve::build(Kind::genreWord, lib::UserVocab {}, f, entry, error));
    // Read through the entry again, since w was bound to the first build's word.
    EXPECT_EQ(entry.word->band, 0);
}

// JUCE is started by the first member, so it is up before the constructor's body sets the theme
// and goes down only after the vocabulary and each test's own editors are gone.
class VocabEditorTest : public ::testing::Test {
protected:
    VocabEditorTest() { theme::setMode(theme::dark); }
    juce::ScopedJuceInitialiser_GUI gui;
    lib::UserVocab vocab = vocabWithBell();
};

TEST_F(VocabEditorTest, FamiliesGiveTheirParents)
{
    VocabEditor e(Kind::instrument, vocab, {});
    EXPECT_EQ(e.familyField.index, 5);
    EXPECT_EQ(e.parents, (std::vector<int> {12, 13}));
    EXPECT_TRUE(e.parentField.items[0].startsWith("MONO"));
    EXPECT_TRUE(e.parentField.items[1].startsWith("POLY"));
    struct Case {
        int family;
        std::vector<int> parents;
        const char* first;
    };
    for (const Case& c : std::vector<Case> {{0, {0, 1}, "a kind of kick"}, {1, {2, 3, 4}, "a kind of snare"},
             {3, {8, 9}, "a kind of top-loops"}, {7, {16, 17}, "a kind of ambient"}}) {
        // Moved off the first entry beforehand, so that the check for 0 below shows a real reset.
        e.parentField.index = 1;
        e.familyField.index = c.family;
        e.rebuildParents();
        EXPECT_EQ(e.parents, c.parents) << c.family;
        EXPECT_EQ(e.parentField.items[0], c.first);
        EXPECT_EQ(e.parentField.index, 0) << "another family starts at its first entry";
    }
    e.familyField.index = -1;
    e.rebuildParents();
    EXPECT_TRUE(e.parents.empty());
    // A good name leaves the missing parent as the only reason to refuse; with no family chosen
    // the parent list is empty.
    e.nameField.setText("mybell");
    VocabEditor::Entry entry;
    juce::String error;
    EXPECT_FALSE(e.build(entry, error));
    EXPECT_EQ(error, "pick MONO or POLY");
}

TEST_F(VocabEditorTest, GenresAndStyleWordsFilledFromWords)
{
    VocabEditor e(Kind::genreWord, vocab, {});
    EXPECT_EQ(e.stylePicker.limit, 0);
    struct Case {
        const char* word;
        int item;
    };
    // Item 0 stands for no genre. "jazz" comes after "dnb" has set item 4, so its 0 shows that an
    // unknown word clears the choice instead of leaving the old one.
    for (const Case& c : std::vector<Case> {{"techno", 2}, {"dnb", 4}, {"jazz", 0}, {"", 0}}) {
        e.setGenre(c.word);
        e.setGenre2(c.word);
        EXPECT_EQ(e.genreField.index, c.item) << c.word;
        EXPECT_EQ(e.genre2Field.index, c.item) << c.word;
    }
    // "dist" resolves to "distorted", case is ignored, and the unknown word is dropped. The second
    // "dark" is kept, so four words give three choices.
    e.setStyles({"dist", "Dark", "nonsense", "dark"});
    EXPECT_EQ(e.stylePicker.chosen, (Words {"distorted", "dark", "dark"}));
}

TEST_F(VocabEditorTest, ARefusedCommitKeepsTheFieldsAndAGoodOneCallsOnce)
{
    // The callback writes to these two by reference, so they are declared before the editor and
    // outlive it.
    int calls = 0;
    std::string made;
    VocabEditor e(Kind::genreWord, vocab, [&](const VocabEditor::Entry& entry) {
        ++calls;
        made = entry.word ? entry.word->name : "?";
    });
    e.nameField.setText("triphop");
    e.aliasesField.setText("trip");
    e.commit();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(e.message, "a word is made of at least one genre, style word or tempo");
    EXPECT_EQ(e.nameField.getText(), "triphop");
    EXPECT_EQ(e.aliasesField.getText(), "trip");

    // Inserted text passes through the field's input filter as typing does: the x is dropped and
    // 905 remains. The filter does not check the range, so 905 would still be refused on commit,
    // and 95 replaces it.
    e.bpmToField.insertTextAtCaret("9x05");
    EXPECT_EQ(e.bpmToField.getText(), "905") << "digits only, three at most";
    e.bpmToField.setText("95");
    // The name and alias kept from the refused commit are used again; the tempo supplies what was
    // missing.
    e.commit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(made, "triphop");
}

TEST_F(VocabEditorTest, KindsShowTheirOwnFieldsAtTheirSize)
{
    VocabEditor inst(Kind::instrument, vocab, {});
    VocabEditor word(Kind::styleWord, vocab, {});
    EXPECT_EQ(VocabEditor::titleFor(Kind::instrument), "Your instrument");
    EXPECT_EQ(VocabEditor::titleFor(Kind::genreWord), "Your word");
    EXPECT_EQ(VocabEditor::sizeFor(Kind::instrument), juce::Rectangle<int>(560, 250));
    EXPECT_EQ(VocabEditor::sizeFor(Kind::styleWord), juce::Rectangle<int>(560, 520));
    // isVisible reads each component's own flag, so no window has to be open. Both kinds of editor
    // have all these fields and hide the ones they do not use.
    EXPECT_TRUE(inst.familyField.isVisible());
    EXPECT_FALSE(inst.stylePicker.isVisible());
    EXPECT_FALSE(word.familyField.isVisible());
    EXPECT_TRUE(word.stylePicker.isVisible());

    // Setting the size triggers the layout. Fields and pills end at x 544, 16 short of the width
    // (204 + 340, 454 + 90), and the picker ends at 474, 8 above the pills.
    word.setSize(560, 520);
    EXPECT_EQ(word.aliasesField.getBounds(), juce::Rectangle<int>(204, 24, 340, 24));
    EXPECT_EQ(word.bpmToField.getBounds(), juce::Rectangle<int>(410, 66, 70, 24));
    EXPECT_EQ(word.stylePicker.getBounds(), juce::Rectangle<int>(16, 110, 528, 364));
    EXPECT_EQ(word.okPill.getBounds(), juce::Rectangle<int>(454, 482, 90, 24));
    EXPECT_EQ(word.cancelPill.getBounds(), juce::Rectangle<int>(356, 482, 90, 24));
    inst.setSize(560, 250);
    EXPECT_EQ(inst.parentField.getBounds(), juce::Rectangle<int>(184, 66, 360, 24));
}

} // namespace
