// The style picker: which row is a heading and which a word (the group edges), clicks that
// add, remove or are refused at the limit with the note, no limit at 0, owner-set lists longer
// than the limit or holding words the list lacks, and headings that ignore clicks.
#include "app/widgets/StylePicker.h"

#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/StylePickerModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jorv::ui::StylePicker;
namespace sp = jorv::ui::stylepick;
using Words = std::vector<std::string>;

// The four headings take rows of their own among the words, so adding or removing a word shifts
// every later row here and the total of 142. Rows -1 and 142 lie just outside the list and must
// give neither a heading nor a word.
TEST(StylePickerRows, HeadingsAndWordsAtTheGroupEdges)
{
    struct Case {
        int row;
        const char* heading; // nullptr: not a heading
        const char* word; // "" for none
    };
    const std::vector<Case> cases {
        {-1, nullptr, ""},
        {0, "CHARACTER", ""},
        {1, nullptr, "dark"},
        {59, nullptr, "sharp"},
        {60, "PROCESSING", ""},
        {61, nullptr, "distorted"},
        {85, nullptr, "bitcrushed"},
        {86, "TIMBRE", ""},
        {87, nullptr, "piano"},
        {124, nullptr, "brushed"},
        {125, "VOICE & FEEL", ""},
        {126, nullptr, "female"},
        {141, nullptr, "ghost"},
        {142, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const char* h = sp::headingAt(c.row);
        // A std::string may not be built from a null pointer, so "-" stands for no heading on both
        // sides.
        EXPECT_EQ(h == nullptr ? std::string("-") : std::string(h), c.heading ? c.heading : "-");
        EXPECT_EQ(sp::wordAt(c.row), c.word);
    }
}

// The toggle edits the list in place and returns the note to show, empty when the change was made.
// Removal comes before the limit check: with five chosen and a limit of 5, "dry" still comes off
// and leaves four. A list already over the limit is not trimmed.
TEST(StylePickerToggle, AddsRemovesAndStopsAtTheLimit)
{
    struct Case {
        const char* what;
        Words chosen;
        int limit;
        std::string word;
        Words after;
        std::string note;
    };
    const Words five {"dark", "warm", "dry", "wet", "raw"};
    const std::vector<Case> cases {
        {"adds at the end", {"warm"}, 5, "dark", {"warm", "dark"}, ""},
        {"removes keeping the order", {"dark", "warm", "dry"}, 5, "warm", {"dark", "dry"}, ""},
        {"full: a sixth is refused", five, 5, "fat", five, "up to 5 style words"},
        {"full: a chosen one still comes off", five, 5, "dry", {"dark", "warm", "wet", "raw"}, ""},
        {"no limit at 0", five, 0, "fat", {"dark", "warm", "dry", "wet", "raw", "fat"}, ""},
        {"no limit below 0", five, -1, "fat", {"dark", "warm", "dry", "wet", "raw", "fat"}, ""},
        {"over the limit from the owner: nothing added", {"dark", "warm", "dry", "wet", "raw", "wide"}, 5, "fat",
            {"dark", "warm", "dry", "wet", "raw", "wide"}, "up to 5 style words"},
        {"a limit of 2 says 2", {"dark", "warm"}, 2, "fat", {"dark", "warm"}, "up to 2 style words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the cases are const and the toggle changes the list it is given.
        Words chosen = c.chosen;
        EXPECT_EQ(sp::toggle(chosen, c.limit, c.word), c.note);
        EXPECT_EQ(chosen, c.after);
    }
}

// The GUI initialiser is a member of the fixture, so JUCE is up before a test body creates its
// picker and stays up until that picker is gone.
class StylePickerTest : public ::testing::Test {
protected:
    StylePickerTest() { theme::setMode(theme::dark); }
    juce::ScopedJuceInitialiser_GUI gui;
};

// Calls the list's click handler directly, so the row argument alone picks the word and one mouse
// event serves for all rows. The notes show how often onChange ran: not at all for headings, once
// with an empty note for each accepted word.
TEST_F(StylePickerTest, ClicksOnWordsReportAndHeadingsDoNothing)
{
    StylePicker p;
    p.setSize(300, 400);
    EXPECT_EQ(p.getNumRows(), 142);
    EXPECT_EQ(p.limit, 5);
    EXPECT_EQ(p.list.getBounds(), p.getLocalBounds());
    std::vector<juce::String> notes;
    p.onChange = [&notes](const juce::String& n) { notes.push_back(n); };
    // No row shows this word, so no click can take it off; it must keep its place while others
    // come and go.
    p.chosen = {"not-a-style-word"};

    const juce::MouseEvent e = jorv::ui::test::mouse(p, {10.0f, 10.0f}, {10.0f, 10.0f});
    p.listBoxItemClicked(0, e); // a heading
    p.listBoxItemClicked(60, e);
    EXPECT_TRUE(notes.empty());
    p.listBoxItemClicked(1, e);
    p.listBoxItemClicked(126, e);
    EXPECT_EQ(p.chosen, (Words {"not-a-style-word", "dark", "female"})) << "a word the list lacks stays chosen";
    EXPECT_EQ(notes, (std::vector<juce::String> {"", ""}));
    // A second click on row 1 removes "dark" again and leaves the words around it in order.
    p.listBoxItemClicked(1, e);
    EXPECT_EQ(p.chosen, (Words {"not-a-style-word", "female"}));
    EXPECT_EQ(p.wordAt(87), "piano");
    EXPECT_EQ(p.wordAt(86), "");
}

} // namespace
