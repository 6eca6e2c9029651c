// The sample metadata editor on small library rows: what its controls show for stored values
// (flat roots, modes, genres outside the list, extra style words), that OK without a change
// hands back the row exactly, even for values no control can show, that a moved control
// writes only its own field as the user's (or clears it), that a control moved back counts as
// untouched, the tempo range refusals, the BPM field's input rules, and commit calling back
// once on success and never on a refusal.
#include "app/widgets/SampleMetaEditor.h"

#include "app/Theme.h"
#include "app/widgets/SampleMetaEditorModel.h"
#include "app/widgets/VocabEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace lib = jorv::library;
using jorv::ui::SampleMetaEditor;
using Src = lib::Source;

// A fully tagged loop as a guess would leave it: A minor bass at 124, house and techno,
// two style words, every field from the AI at 0.6.
lib::SampleTags baseRow()
{
    lib::SampleTags r;
    r.path = "/lib/Bass/a_bass_124.wav";
    r.kind.set(lib::Kind::Loop, 0.6f, Src::Ai);
    r.bpm.set(124, 0.6f, Src::Ai);
    r.root.set("A", 0.6f, Src::Ai);
    r.scale.set("minor", 0.6f, Src::Ai);
    r.instrument.set(11, 0.6f, Src::Ai);
    r.genre.set("house", 0.6f, Src::Ai);
    r.genre2.set("techno", 0.6f, Src::Ai);
    r.style.set("dark warm", 0.6f, Src::Ai);
    // The one field here that comes from the audio and not from the AI. It has no control in these
    // tests, so it has to come through each edit unchanged.
    r.bright.set(0.4f, 0.8f, Src::Audio);
    return r;
}

// Sets a field the way the editor is expected to write a user's choice: full confidence, with the
// user as source.
template <typename T> void mine(lib::Field<T>& f, T v)
{
    f.set(std::move(v), 1.0f, Src::User);
}
// A field the user emptied has no value and no confidence but still names the user as its source.
// The tests expect this exact state, so a cleared control is more than a missing value.
template <typename T> void clearedByUser(lib::Field<T>& f)
{
    f.value.reset();
    f.confidence = 0.0f;
    f.source = Src::User;
}

// The gui member is built before the constructor body runs, so JUCE is already up when the theme
// is set.
class SampleMetaEditorTest : public ::testing::Test {
protected:
    SampleMetaEditorTest() { theme::setMode(theme::dark); }
    juce::ScopedJuceInitialiser_GUI gui;
};

// Each case changes a fresh baseRow, opens an editor on it and looks at the controls. The cases
// share no state, so their order does not matter.
TEST_F(SampleMetaEditorTest, ControlsShowWhatTheyCanOfTheRow)
{
    struct Case {
        const char* what;
        std::function<void(lib::SampleTags&)> stored;
        std::function<void(const SampleMetaEditor&)> check;
    };
    const std::vector<Case> cases {
        {"all showable", [](lib::SampleTags&) {},
            [](const SampleMetaEditor& e) {
                EXPECT_EQ(e.bpmField.getText(), "124");
                // Index 0 is the empty choice, 1 is LOOP and 2 is ONE-SHOT; later cases set these
                // numbers directly.
                EXPECT_EQ(e.kindField.index, 1);
                EXPECT_EQ(e.rootField.items[e.rootField.index], "A");
                EXPECT_EQ(e.scaleField.items[e.scaleField.index], "minor");
                EXPECT_EQ(e.genreField.items[e.genreField.index], "house");
                EXPECT_EQ(e.genre2Field.items[e.genre2Field.index], "techno");
                EXPECT_EQ(e.instrument, 11);
                // The stored style is one text with spaces between the words; the picker holds
                // them as separate entries in the same order.
                EXPECT_EQ(e.stylePicker.chosen, (std::vector<std::string> {"dark", "warm"}));
                EXPECT_EQ(e.stylePicker.limit, 5);
            }},
        {"flat root shows its sharp", [](lib::SampleTags& r) { r.root.set("Bb", 0.6f, Src::Ai); },
            [](const SampleMetaEditor& e) { EXPECT_EQ(e.rootField.items[e.rootField.index], "A#"); }},
        {"lower-case root shows none", [](lib::SampleTags& r) { r.root.set("a", 0.6f, Src::Ai); },
            [](const SampleMetaEditor& e) { EXPECT_EQ(e.rootField.index, 0); }},
        {"a mode shows minor", [](lib::SampleTags& r) { r.scale.set("dorian", 0.6f, Src::Ai); },
            [](const SampleMetaEditor& e) { EXPECT_EQ(e.scaleField.items[e.scaleField.index], "minor"); }},
        {"a genre outside the list shows none", [](lib::SampleTags& r) { r.genre.set("jazz", 0.6f, Src::Ai); },
            [](const SampleMetaEditor& e) { EXPECT_EQ(e.genreField.index, 0); }},
        {"one-shot and an out-of-range tempo",
            [](lib::SampleTags& r) {
                r.kind.set(lib::Kind::OneShot, 0.6f, Src::Ai);
                r.bpm.set(20, 0.6f, Src::Ai);
            },
            [](const SampleMetaEditor& e) {
                EXPECT_EQ(e.kindField.items[e.kindField.index], "ONE-SHOT");
                // The field shows the stored 20 as it is, although build() refuses it later.
                // Clamping it here would hide what the row holds.
                EXPECT_EQ(e.bpmField.getText(), "20");
            }},
        {"seven style words all chosen",
            [](lib::SampleTags& r) { r.style.set("dark warm punchy dry wet wide raw", 0.6f, Src::Ai); },
            [](const SampleMetaEditor& e) { EXPECT_EQ(e.stylePicker.chosen.size(), 7u); }},
        {"nothing known",
            [](lib::SampleTags& r) {
                // Resetting the row would also wipe its path, so the path is saved and put back.
                const std::string path = r.path;
                r = {};
                r.path = path;
            },
            [](const SampleMetaEditor& e) {
                EXPECT_TRUE(e.bpmField.isEmpty());
                // Index 0 is the empty choice in all four lists, so a single sum covers them.
                EXPECT_EQ(e.kindField.index + e.rootField.index + e.scaleField.index + e.genreField.index, 0);
                // -1 stands for no instrument, since 0 could be a real one.
                EXPECT_EQ(e.instrument, -1);
                EXPECT_EQ(e.instrumentPill.word, juce::String::fromUTF8("\xe2\x80\x94  pick\xe2\x80\xa6"));
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lib::SampleTags row = baseRow();
        c.stored(row);
        SampleMetaEditor e(row, {}, nullptr);
        c.check(e);
    }
}

// Here build() can't simply read the controls back. "dorian" is shown as minor and "jazz" as no
// genre, so writing what is shown would lose the stored value and credit the user with it. It has
// to tell a moved control from one still standing where it was first put.
TEST_F(SampleMetaEditorTest, OkWithoutTouchingAnythingHandsBackTheRowExactly)
{
    // Every row here holds values the controls show differently or not at all; none of them
    // may be rewritten or become the user's.
    struct Case {
        const char* what;
        std::function<void(lib::SampleTags&)> stored;
    };
    const std::vector<Case> cases {
        {"all showable", [](lib::SampleTags&) {}},
        {"flat root", [](lib::SampleTags& r) { r.root.set("Bb", 0.6f, Src::Ai); }},
        {"lower-case root", [](lib::SampleTags& r) { r.root.set("c#", 0.6f, Src::Ai); }},
        {"a mode", [](lib::SampleTags& r) { r.scale.set("dorian", 0.6f, Src::Filename); }},
        {"genre outside the list", [](lib::SampleTags& r) { r.genre.set("jazz", 0.6f, Src::Ai); }},
        {"second genre outside the list", [](lib::SampleTags& r) { r.genre2.set("Techno", 0.6f, Src::Ai); }},
        {"both genres the same", [](lib::SampleTags& r) { r.genre2.set("house", 0.6f, Src::Ai); }},
        {"seven style words",
            [](lib::SampleTags& r) { r.style.set("dark warm punchy dry wet wide raw", 0.6f, Src::Ai); }},
        {"style words not canonical", [](lib::SampleTags& r) { r.style.set("Dark dist fuzzy", 0.6f, Src::Ai); }},
        {"user instrument without an instrument",
            [](lib::SampleTags& r) {
                // Leaves a user instrument with no instrument beneath it, a pair that must come
                // back without being tidied up.
                r.instrument = {};
                r.user_instrument.set("bell", 1.0f, Src::User);
            }},
        {"instrument outside the eighteen", [](lib::SampleTags& r) { r.instrument.set(40, 0.6f, Src::Ai); }},
        {"a kind value of two", [](lib::SampleTags& r) { r.kind.set(static_cast<lib::Kind>(2), 0.6f, Src::Ai); }},
        {"an empty style text known", [](lib::SampleTags& r) { r.style.set("", 0.3f, Src::Ai); }},
        {"a weak tempo at the top of the range", [](lib::SampleTags& r) { r.bpm.set(300, 0.2f, Src::Duration); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lib::SampleTags row = baseRow();
        c.stored(row);
        SampleMetaEditor e(row, {}, nullptr);
        // Starts out empty, so a field that build() forgets to fill shows up as a difference from
        // the row.
        lib::SampleTags out;
        juce::String error;
        ASSERT_TRUE(e.build(out, error)) << error;
        EXPECT_EQ(out, row);
    }
}

// Checks the edit rules one control at a time. For the style case, seven words without "warm"
// leave dark, punchy, dry, wet, wide and raw; the limit of five then drops raw, and the result
// belongs to the user. That cut comes with the edit: the same seven words stay whole when nobody
// touches them.
TEST_F(SampleMetaEditorTest, AMovedControlWritesOnlyItsOwnField)
{
    // The stored and expect functions may be null. A null stored leaves baseRow as it is, and a
    // null expect means that the edit must leave no trace in the row.
    struct Case {
        const char* what;
        std::function<void(lib::SampleTags&)> stored; // on top of baseRow
        std::function<void(SampleMetaEditor&)> edit;
        std::function<void(lib::SampleTags&)> expect; // applied to the stored row
    };
    const std::vector<Case> cases {
        {"new tempo", nullptr, [](SampleMetaEditor& e) { e.bpmField.setText("128"); },
            [](lib::SampleTags& r) { mine(r.bpm, 128); }},
        {"tempo emptied", nullptr, [](SampleMetaEditor& e) { e.bpmField.setText(""); },
            [](lib::SampleTags& r) { clearedByUser(r.bpm); }},
        {"tempo typed as it was", nullptr, [](SampleMetaEditor& e) { e.bpmField.setText(" 124"); }, nullptr},
        {"one-shot", nullptr, [](SampleMetaEditor& e) { e.kindField.index = 2; },
            [](lib::SampleTags& r) { mine(r.kind, lib::Kind::OneShot); }},
        {"kind cleared", nullptr, [](SampleMetaEditor& e) { e.kindField.index = 0; },
            [](lib::SampleTags& r) { clearedByUser(r.kind); }},
        {"root moved from a flat", [](lib::SampleTags& r) { r.root.set("Bb", 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) { e.rootField.index = 12; },
            [](lib::SampleTags& r) { mine(r.root, std::string("B")); }},
        {"root moved away and back", [](lib::SampleTags& r) { r.root.set("Bb", 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) {
                // The root list has the empty choice at 0, then the notes upwards: A is 10, A# is
                // 11 and B is 12. Bb is shown as A#, so going to 3 and back to 11 ends on the
                // first position, and the stored "Bb" must survive instead of turning into "A#".
                e.rootField.index = 3;
                e.rootField.index = 11;
            },
            nullptr},
        {"lower-case root picked as its note", [](lib::SampleTags& r) { r.root.set("a", 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) { e.rootField.index = 10; },
            [](lib::SampleTags& r) { mine(r.root, std::string("A")); }},
        {"mode set to major", [](lib::SampleTags& r) { r.scale.set("dorian", 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) { e.scaleField.index = 2; },
            [](lib::SampleTags& r) { mine(r.scale, std::string("major")); }},
        {"mode cleared", [](lib::SampleTags& r) { r.scale.set("dorian", 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) { e.scaleField.index = 0; }, [](lib::SampleTags& r) { clearedByUser(r.scale); }},
        {"genre outside the list replaced", [](lib::SampleTags& r) { r.genre.set("jazz", 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) { e.setGenre("funk"); },
            [](lib::SampleTags& r) { mine(r.genre, std::string("funk")); }},
        {"genre set to the second genre drops the second", nullptr, [](SampleMetaEditor& e) { e.setGenre("techno"); },
            [](lib::SampleTags& r) {
                // The row already has techno as its second genre. An edit may not leave the same
                // genre in both places, so the second one is cleared, and that clearing counts as
                // the user's too.
                mine(r.genre, std::string("techno"));
                clearedByUser(r.genre2);
            }},
        {"second genre set to the genre is dropped", nullptr, [](SampleMetaEditor& e) { e.genre2Field.index = 1; },
            [](lib::SampleTags& r) { clearedByUser(r.genre2); }},
        {"second genre alone is kept", [](lib::SampleTags& r) { r.genre = {}; },
            [](SampleMetaEditor& e) { e.genre2Field.index = 3; },
            [](lib::SampleTags& r) { mine(r.genre2, std::string("trance")); }},
        {"instrument with a user instrument", nullptr, [](SampleMetaEditor& e) { e.setInstrument(12, "rhodes"); },
            [](lib::SampleTags& r) {
                // One call writes two fields, as a user instrument is a finer name beneath the
                // chosen instrument.
                mine(r.instrument, 12);
                mine(r.user_instrument, std::string("rhodes"));
            }},
        {"instrument cleared clears the user instrument too",
            [](lib::SampleTags& r) { r.user_instrument.set("sub", 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) { e.clearInstrumentPill.onClick(); },
            [](lib::SampleTags& r) {
                // The user instrument came from the AI, yet it goes with the instrument it
                // belonged to, and both are marked as the user's.
                clearedByUser(r.instrument);
                clearedByUser(r.user_instrument);
            }},
        {"a style word un-chosen keeps the first five canonical ones",
            [](lib::SampleTags& r) { r.style.set("dark warm punchy dry wet wide raw", 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) { e.stylePicker.toggle("warm"); },
            [](lib::SampleTags& r) { mine(r.style, std::string("dark punchy dry wet wide")); }},
        {"all style words un-chosen", nullptr,
            [](SampleMetaEditor& e) {
                // With no word left the style becomes a cleared field, not a known but empty text.
                e.stylePicker.toggle("dark");
                e.stylePicker.toggle("warm");
            },
            [](lib::SampleTags& r) { clearedByUser(r.style); }},
        {"an untouched out-of-range tempo is kept when emptied and typed again",
            [](lib::SampleTags& r) { r.bpm.set(200, 0.6f, Src::Ai); },
            [](SampleMetaEditor& e) {
                // Only the final text counts. The field passes through empty but ends on the
                // stored 200, so the tempo keeps its AI source and its 0.6.
                e.bpmField.setText("");
                e.bpmField.setText("200");
            },
            nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lib::SampleTags row = baseRow();
        // Calling an empty std::function throws, so the null entries of the table are skipped.
        if (c.stored)
            c.stored(row);
        // Copied after stored has run, so expect describes just the moved field and everything
        // else is compared with the row as the editor got it.
        lib::SampleTags expected = row;
        if (c.expect)
            c.expect(expected);
        SampleMetaEditor e(row, {}, nullptr);
        // Many cases assign a control's index directly, so the result rests on what build() reads
        // from the controls when it is called.
        c.edit(e);
        lib::SampleTags out;
        juce::String error;
        ASSERT_TRUE(e.build(out, error)) << error;
        EXPECT_EQ(out, expected);
    }
}

// The range is checked on the number in the field, whether the user typed it or not: a stored 20
// left alone is refused as well. An empty field passes, since no tempo is a valid answer.
TEST_F(SampleMetaEditorTest, TempoOutsideFortyToThreeHundredIsRefused)
{
    struct Case {
        int stored; // 0: unknown
        // nullptr and "" differ: the first leaves the shown tempo alone, the second empties the
        // field.
        const char* typed; // nullptr: left as shown
        bool ok;
    };
    const std::vector<Case> cases {
        {20, nullptr, false}, // shown as stored, refused until changed
        {20, "", true},
        {20, "40", true},
        {124, "300", true},
        {124, "39", false},
        {124, "301", false},
        {124, "0", false},
        {124, "999", false},
        {124, "abc", false}, // a scripted text without digits reads as 0
        {0, "12x", false},
        {0, nullptr, true},
    };
    for (const auto& c : cases) {
        // The check for null is needed because building a string from a null pointer is undefined.
        SCOPED_TRACE(std::to_string(c.stored) + " / " + (c.typed ? c.typed : "(as shown)"));
        lib::SampleTags row = baseRow();
        // A stored 0 is the table's mark for an unknown tempo. The field is reset, so the value 0
        // itself never gets into the row.
        if (c.stored > 0)
            row.bpm.set(c.stored, 0.6f, Src::Ai);
        else
            row.bpm = {};
        SampleMetaEditor e(row, {}, nullptr);
        if (c.typed != nullptr)
            e.bpmField.setText(c.typed);
        lib::SampleTags out;
        juce::String error;
        // The return value and the text are checked together: a refusal has to give the reason,
        // and a success must leave the text empty.
        EXPECT_EQ(e.build(out, error), c.ok);
        EXPECT_EQ(error, c.ok ? "" : "BPM is 40 to 300");
    }
}

TEST_F(SampleMetaEditorTest, BpmFieldTakesAtMostThreeDigits)
{
    lib::SampleTags row = baseRow();
    // An unknown tempo leaves the field empty, so the length limit applies to the inserted text
    // alone.
    row.bpm = {};
    SampleMetaEditor e(row, {}, nullptr);
    // Inserting at the caret goes through the field's input filter, which setText skips; that is
    // how other tests can put "abc" there. From "1a2b34" the digits 1, 2, 3 and 4 remain, and the
    // limit keeps 123.
    e.bpmField.insertTextAtCaret("1a2b34");
    EXPECT_EQ(e.bpmField.getText(), "123");
}

// Commits twice on one editor. The first try is refused, and must neither call back nor stop the
// second from working.
TEST_F(SampleMetaEditorTest, CommitCallsBackOnceAndOnlyWithAValidRow)
{
    std::vector<lib::SampleTags> got;
    SampleMetaEditor e(
        baseRow(), [&got](const lib::SampleTags& r) { got.push_back(r); }, nullptr);
    e.bpmField.setText("999");
    e.commit();
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(e.message, "BPM is 40 to 300");
    EXPECT_EQ(e.bpmField.getText(), "999") << "a refusal keeps what the user typed";

    e.bpmField.setText("90");
    e.commit();
    ASSERT_EQ(got.size(), 1u);
    // The callback gets a whole row, not just the change: the path and the untouched genre come
    // along with the new tempo.
    EXPECT_EQ(got[0].path, baseRow().path);
    EXPECT_EQ(got[0].bpm.value, 90);
    EXPECT_EQ(got[0].bpm.source, Src::User);
    EXPECT_EQ(got[0].genre, baseRow().genre);
}

TEST_F(SampleMetaEditorTest, PickerNotesReachTheMessageLine)
{
    lib::SampleTags row = baseRow();
    // Five words already fill the picker, so the next new one is one too many.
    row.style.set("dark warm punchy dry wet", 0.6f, Src::Ai);
    SampleMetaEditor e(row, {}, nullptr);
    e.stylePicker.toggle("raw");
    EXPECT_EQ(e.message, "up to 5 style words");
    EXPECT_EQ(e.stylePicker.chosen.size(), 5u);
    // Un-choosing a word is allowed at the limit, and it takes the old note off the message line.
    e.stylePicker.toggle("dry");
    EXPECT_EQ(e.message, "");
}

// A merge of three rows: initial is what the editor was opened with, edited is what it handed
// back, and current is what the library holds by then. Comparing the first two tells which fields
// the user changed, and those alone are copied onto the third. Storing edited as a whole would
// undo the new brightness and genre.
TEST(SampleMetaEdits, OnlyTheUsersChangesReachTheStoredRow)
{
    // While the editor was open a pass measured the sample and the AI named a new genre; the
    // user changed the tempo and the style words.
    const lib::SampleTags initial = baseRow();
    lib::SampleTags current = initial;
    current.bright.set(0.9f, 0.9f, Src::Audio);
    current.genre.set("trance", 0.7f, Src::Ai);
    lib::SampleTags edited = initial;
    mine(edited.bpm, 128);
    clearedByUser(edited.style);

    namespace me = jorv::ui::metaedit;
    // The names are compared as an ordered list, so bpm has to come before style. A cleared field
    // counts as changed just like a new value.
    EXPECT_EQ(me::changedFields(initial, edited), (std::vector<std::string> {"bpm", "style"}));
    EXPECT_TRUE(me::changedFields(initial, initial).empty());
    // Built from current, so it keeps the brightness of 0.9 and the genre trance while taking the
    // tempo of 128 and the cleared style.
    lib::SampleTags expected = current;
    expected.bpm = edited.bpm;
    expected.style = edited.style;
    EXPECT_EQ(me::applyEdit(current, initial, edited), expected);
    EXPECT_EQ(me::applyEdit(current, initial, initial), current) << "an edit of nothing changes nothing";
}

TEST_F(SampleMetaEditorTest, LayoutFollowsTheRows)
{
    SampleMetaEditor e(baseRow(), {}, nullptr);
    // The boxes keep 16 pixels from the sides and 8 from each other. The tempo box ends at 16 + 70
    // = 86, so the kind starts at 94. From the right, OK starts at 560 - 16 - 90 = 454 and CANCEL
    // at 454 - 8 - 90 = 356. The style picker gets the height that remains, ending 8 above the
    // buttons: 176 + 318 = 494.
    e.setSize(560, 540);
    EXPECT_EQ(e.bpmField.getBounds(), juce::Rectangle<int>(16, 48, 70, 24));
    EXPECT_EQ(e.kindField.getBounds(), juce::Rectangle<int>(94, 48, 110, 24));
    EXPECT_EQ(e.instrumentPill.getBounds(), juce::Rectangle<int>(16, 90, 220, 24));
    EXPECT_EQ(e.clearInstrumentPill.getBounds(), juce::Rectangle<int>(244, 90, 24, 24));
    EXPECT_EQ(e.genre2Field.getBounds(), juce::Rectangle<int>(174, 132, 150, 24));
    EXPECT_EQ(e.okPill.getBounds(), juce::Rectangle<int>(454, 502, 90, 24));
    EXPECT_EQ(e.cancelPill.getBounds(), juce::Rectangle<int>(356, 502, 90, 24));
    EXPECT_EQ(e.stylePicker.getBounds(), juce::Rectangle<int>(16, 176, 528, 318));
    // Too narrow: the later boxes of a row shrink to what is left.
    e.setSize(200, 300);
    EXPECT_EQ(e.kindField.getBounds(), juce::Rectangle<int>(94, 48, 90, 24));
    EXPECT_EQ(e.rootField.getWidth(), 0);
    EXPECT_EQ(e.scaleField.getWidth(), 0);
}

} // namespace

namespace {

// The two tag editors as dialogs of their own: title, size, CANCEL closing without a call, OK
// closing after one. Needs a display.
class TagDialogsOnDisplay : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so no window is opened without the
    // variable.
    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
        theme::setMode(theme::dark);
    }
    // Runs the message loop for a while, since a dialog closes and is deleted through messages and
    // not inside the click.
    static void run(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(TagDialogsOnDisplay, OkClosesAfterOneCallAndCancelCallsNothing)
{
    int calls = 0;
    // A SafePointer turns null when its component is deleted, which is how the test sees that the
    // dialog has closed.
    juce::Component::SafePointer<SampleMetaEditor> meta(SampleMetaEditor::open(
        baseRow(), [&calls](const lib::SampleTags&) { ++calls; }, nullptr, nullptr));
    ASSERT_NE(meta.getComponent(), nullptr);
    auto* window = meta->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Sample metadata");
    EXPECT_EQ(meta->getWidth(), 560);
    EXPECT_EQ(meta->getHeight(), 540);
    EXPECT_FALSE(window->isResizable());
    meta->cancelPill.onClick();
    run(300);
    EXPECT_EQ(meta.getComponent(), nullptr);
    EXPECT_EQ(calls, 0);

    meta = SampleMetaEditor::open(
        baseRow(), [&calls](const lib::SampleTags&) { ++calls; }, nullptr, nullptr);
    // 10 is below the lowest tempo, so this OK is refused. The loop still runs afterwards, to give
    // a wrong close the time to happen.
    meta->bpmField.setText("10");
    meta->okPill.onClick();
    run(200);
    // An ASSERT and not an EXPECT, because the next lines use the pointer.
    ASSERT_NE(meta.getComponent(), nullptr) << "a refusal keeps the dialog open";
    meta->bpmField.setText("100");
    meta->okPill.onClick();
    run(300);
    EXPECT_EQ(meta.getComponent(), nullptr);
    // One call in all: the cancelled dialog and the refused OK added none.
    EXPECT_EQ(calls, 1);

    lib::UserVocab vocab;
    int made = 0;
    juce::Component::SafePointer<jorv::ui::VocabEditor> word(jorv::ui::VocabEditor::open(
        jorv::ui::VocabEditor::Kind::genreWord, vocab, [&made](const jorv::ui::VocabEditor::Entry&) { ++made; },
        nullptr));
    ASSERT_NE(word.getComponent(), nullptr);
    EXPECT_EQ(word->findParentComponentOfClass<juce::DialogWindow>()->getName(), "Your word");
    EXPECT_EQ(word->getHeight(), 520);
    word->nameField.setText("triphop");
    word->setGenre("ambient");
    // Commits directly instead of through a button; the dialog must still close and report its one
    // entry.
    word->commit();
    run(300);
    EXPECT_EQ(word.getComponent(), nullptr);
    EXPECT_EQ(made, 1);
}

} // namespace
