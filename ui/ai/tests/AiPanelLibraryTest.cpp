// The SAMPLES page of the AI page, without a window, over a small library in a private
// support folder: chips toggle the shared filter and the table follows; a header sort by name
// survives the next refresh; a BPM typed into a row lands in the library and in "tags.csv" as
// the user's while a tagging run's genre stored after the field opened is kept; a failed write
// of "tags.csv" says so in red; the chip rows overflow into a "+N ▾" button on a narrow page
// and many folders wrap the LIBRARY row; the user's own words show first in amber, are added
// through the editor (on a display) and removed by their canonical form; and an import whose "tags.csv" cannot be
// written holds the failure in red and logs it.
#include "ui/ai/AiPanel.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"
#include "jorv/library/Filter.h"
#include "services/library/TagLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// A named namespace: unity builds put other tests' declarations beside these.
namespace aipanellibrarytest {

namespace lib = jorv::library;
using jorv::ui::AiPanel;
using jorv::ui::TagLibrary;

lib::SampleTags tagged(const std::string& path, int instrument, const char* genre, int bpm)
{
    lib::SampleTags r;
    r.path = path;
    r.instrument.set(instrument, 0.8f, lib::Source::Ai);
    if (genre != nullptr)
        r.genre.set(genre, 0.8f, lib::Source::Ai);
    if (bpm > 0)
        r.bpm.set(bpm, 0.8f, lib::Source::Ai);
    return r;
}

class AiPanelLibraryTest : public ::testing::Test {
protected:
    AiPanelLibraryTest()
    {
        theme::setMode(theme::dark);
        support = jorv::ui::test::supportDir().getChildFile("panel-" + juce::String(++serial));
        support.createDirectory();
        library = std::make_unique<TagLibrary>(support);
        library->store.merge({tagged("/p/Drums/b kick.wav", 0, "house", 124),
            tagged("/p/Drums/a kick.wav", 0, "techno", 0), tagged("/p/Bass/sub.wav", 11, "house", 120)});
        library->folders = {juce::File("/p/Drums"), juce::File("/p/Bass")};
    }

    AiPanel& make(int w = 1000, int h = 700)
    {
        panel = std::make_unique<AiPanel>(*library);
        panel->samplesPage->setSize(w, h);
        return *panel;
    }

    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (const auto& r : panel->rows)
            out.push_back(r.path);
        return out;
    }

    std::string tagsCsv() const { return support.getChildFile("tags.csv").loadFileAsString().toStdString(); }

    static inline int serial = 0;
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File support;
    std::unique_ptr<TagLibrary> library;
    std::unique_ptr<AiPanel> panel;
};

TEST_F(AiPanelLibraryTest, ChipsFilterTheTableAndASortSurvivesTheRefresh)
{
    AiPanel& p = make();
    EXPECT_EQ(p.rows.size(), 3u);
    ASSERT_FALSE(p.instrumentBand.chips.empty());
    EXPECT_EQ(p.instrumentBand.chips[0].chip->getName(), "KICK 2");

    p.toggleTag("instrument", " KICK ");
    EXPECT_TRUE(library->filter.hasInstrument(0)) << "the filter is the library's, shared with the browser";
    EXPECT_EQ(shown(), (std::vector<std::string> {"/p/Drums/b kick.wav", "/p/Drums/a kick.wav"}));
    EXPECT_TRUE(p.instrumentBand.chips[0].on);
    p.toggleTag("Instrument", "kick"); // band words are exact
    EXPECT_EQ(p.rows.size(), 2u);

    p.sortBy(" FILE ", true);
    const std::vector<std::string> byName {"/p/Drums/a kick.wav", "/p/Drums/b kick.wav"};
    // the header tells the model asynchronously
    EXPECT_TRUE(jorv::ui::test::pumpUntil([&] { return shown() == byName; }));
    p.sortBy("size", false);
    EXPECT_TRUE(jorv::ui::test::pumpUntil([&] { return p.sortColumn == 1; }));

    // A right-click on a built-in word's chip toggles it as a left click does (posted: the
    // click rebuilds the chip's own row).
    p.toggleTag("instrument", "kick");
    AiPanel::Chip* bass = nullptr;
    for (auto& entry : p.instrumentBand.chips)
        if (entry.word == "bass")
            bass = entry.chip.get();
    ASSERT_NE(bass, nullptr);
    const auto right = jorv::ui::test::mouse(
        *bass, {5.0f, 5.0f}, {5.0f, 5.0f}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    bass->mouseDown(right);
    bass->mouseUp(right);
    EXPECT_FALSE(library->filter.hasInstrument(11));
    EXPECT_TRUE(jorv::ui::test::pumpUntil([&] { return library->filter.hasInstrument(11); }));
    EXPECT_EQ(shown(), (std::vector<std::string> {"/p/Bass/sub.wav"}));
    p.toggleTag("instrument", "bass");

    p.viewedFolder = juce::File("/p/Bass");
    p.applyView();
    EXPECT_EQ(shown(), (std::vector<std::string> {"/p/Bass/sub.wav"}));
    EXPECT_EQ(library->filter.folder, "/p/Bass/");
}

TEST_F(AiPanelLibraryTest, TypedBpmIsTheUsersAndKeepsWhatARunStoredMeanwhile)
{
    AiPanel& p = make();
    const int row = 2; // /p/Bass/sub.wav in store order
    ASSERT_EQ(p.rows[row].path, "/p/Bass/sub.wav");
    p.editCell(row, 4);
    ASSERT_EQ(p.bpmRow, row);
    EXPECT_EQ(p.bpmEditor.getText(), "120");

    // A tagging run lands the row while the field is open.
    lib::SampleTags byRun = *library->store.find("/p/Bass/sub.wav");
    byRun.genre.set("techno", 0.9f, lib::Source::Ai);
    byRun.style.set("dark", 0.9f, lib::Source::Ai);
    library->store.merge({byRun});

    p.bpmEditor.setText("128", juce::dontSendNotification);
    p.finishBpmEdit(true);
    const lib::SampleTags* now = library->store.find("/p/Bass/sub.wav");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->bpm, (lib::Field<int> {128, 1.0f, lib::Source::User}));
    EXPECT_EQ(now->genre.value, "techno");
    EXPECT_EQ(now->style.value, "dark");
    EXPECT_EQ(p.status, juce::String::fromUTF8("128 BPM — saved to tags.csv"));
    EXPECT_EQ(p.statusColour, theme::green);
    EXPECT_EQ(lib::TagStore::fromCsv(tagsCsv()).rows, library->store.rows);

    // Scripted: refused, then cleared.
    p.editCellAt(row, "BPM", " 39 ");
    EXPECT_EQ(p.status, "BPM is 40 to 300");
    EXPECT_EQ(p.statusColour, theme::amber);
    EXPECT_EQ(p.bpmRow, -1);
    p.editCellAt(row, "voicing", "1");
    EXPECT_EQ(p.bpmRow, -1);
    p.editCell(row, 4);
    p.bpmEditor.setText("", juce::dontSendNotification);
    p.finishBpmEdit(true);
    EXPECT_FALSE(library->store.find("/p/Bass/sub.wav")->bpm.known());
    EXPECT_EQ(library->store.find("/p/Bass/sub.wav")->bpm.source, lib::Source::User);
    EXPECT_EQ(p.status, juce::String::fromUTF8("BPM cleared — saved to tags.csv"));
}

TEST_F(AiPanelLibraryTest, AnEditThatCannotBeWrittenSaysSoInRed)
{
    AiPanel& p = make();
    ASSERT_TRUE(support.getChildFile("tags.csv").getChildFile("in-the-way").create().wasOk());
    p.editCellAt(0, "bpm", "100");
    EXPECT_EQ(p.status, "could not write tags.csv");
    EXPECT_EQ(p.statusColour, theme::red);
    EXPECT_EQ(*library->store.find(p.rows[0].path)->bpm.value, 100) << "kept in memory";
}

TEST_F(AiPanelLibraryTest, NarrowPagesOverflowBandsAndManyFoldersWrap)
{
    AiPanel& wide = make(1000, 700);
    EXPECT_EQ(wide.instrumentBand.hidden, 0);
    EXPECT_FALSE(wide.instrumentBand.more->isVisible());
    const int tallTable = wide.table.getHeight();

    panel.reset();
    for (int i = 0; i < 12; ++i)
        library->folders.push_back(juce::File("/p/Folder number " + juce::String(i)));
    // KICK 2 and BASS 1 are 56 wide each. At 262 the chip space is 262 - 32 - 70 - 28 - 6 =
    // 126: KICK 2 with 70 left for the overflow button, then BASS 1, the last, needing none.
    // One pixel less and KICK 2 no longer leaves the button its room: both go to the menu.
    AiPanel& fits = make(262, 700);
    EXPECT_EQ(fits.instrumentBand.hidden, 0);
    EXPECT_FALSE(fits.instrumentBand.more->isVisible());
    panel.reset();
    AiPanel& narrow = make(261, 700);
    EXPECT_EQ(narrow.instrumentBand.hidden, 2);
    EXPECT_TRUE(narrow.instrumentBand.more->isVisible());
    EXPECT_EQ(narrow.instrumentBand.more->word, juce::String::fromUTF8("+2 ▾"));
    EXPECT_FALSE(narrow.instrumentBand.chips[0].chip->isVisible());
    EXPECT_LT(narrow.table.getHeight(), tallTable - 30 * 10) << "every folder chip keeps a place";
    for (const auto& chip : narrow.folderChips)
        EXPECT_TRUE(narrow.samplesPage->getLocalBounds().contains(chip->getBounds().getTopLeft()));
}

TEST_F(AiPanelLibraryTest, OwnWordsShowFirstInAmberAndGoByTheirCanonicalForm)
{
    lib::Concept late;
    late.name = "latenight";
    late.genre = "house";
    ASSERT_EQ(library->vocab.add(late), "");
    AiPanel& p = make();
    ASSERT_FALSE(p.genreBand.chips.empty());
    EXPECT_TRUE(p.genreBand.chips[0].mine);
    EXPECT_EQ(p.genreBand.chips[0].chip->colour, theme::amber);
    EXPECT_EQ(
        p.genreBand.chips[0].chip->getTooltip(), juce::String::fromUTF8("latenight = house  ·  right-click to remove"));

    p.pressTag(AiPanel::genre, "latenight");
    EXPECT_TRUE(library->filter.hasConcept("latenight"));
    EXPECT_EQ(p.rows.size(), 2u);
    EXPECT_GE(p.removeVocab("Late Night!"), 0);
    EXPECT_FALSE(library->filter.hasConcept("latenight")) << "a removed word leaves the filter first";
    EXPECT_EQ(p.rows.size(), 3u);
    EXPECT_TRUE(p.status.startsWith("LATENIGHT removed"));
    EXPECT_EQ(p.statusColour, theme::green);
    EXPECT_TRUE(p.genreBand.chips.empty() || !p.genreBand.chips[0].mine);
    EXPECT_EQ(p.removeVocab("latenight"), -1);
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("vocab: removed latenight, "));
}

// The vocabulary editor is a dialog: it needs a display of its own.
class AiPanelWordsOnDisplay : public AiPanelLibraryTest {
protected:
    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
    }
};

TEST_F(AiPanelWordsOnDisplay, AWordAddedThroughTheEditorJoinsItsBand)
{
    AiPanel& p = make();
    p.openVocabEditor(" Style ", "name=Night Drive; =x; nothing; style=dark, warm; bpm=100-120", true);
    EXPECT_TRUE(jorv::ui::test::pumpUntil([&] { return library->vocab.conceptNamed("nightdrive") != nullptr; }));
    const lib::Concept* word = library->vocab.conceptNamed("nightdrive");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->band, 1);
    EXPECT_EQ(word->bpmLo, 100);
    EXPECT_EQ(word->bpmHi, 120);
    EXPECT_TRUE(p.status.startsWith("NIGHT DRIVE is yours")) << p.status; // the name as typed
    ASSERT_FALSE(p.styleBand.chips.empty());
    EXPECT_EQ(p.styleBand.chips[0].word, "nightdrive");
    EXPECT_TRUE(support.getChildFile("vocabulary.txt").loadFileAsString().contains("nightdrive"));
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("vocab: added Night Drive, "));
}

TEST_F(AiPanelLibraryTest, AnImportWhoseLibraryFileCannotBeWrittenIsHeldInRed)
{
    AiPanel& p = make();
    const juce::File other = support.getChildFile("other.csv");
    lib::TagStore theirs;
    theirs.merge({tagged("/q/new.wav", 2, nullptr, 0)});
    ASSERT_TRUE(other.replaceWithText(theirs.toCsv()));

    p.importTags(other);
    EXPECT_EQ(p.status, "1 new, 4 in total");
    EXPECT_EQ(p.allFoldersChip->getName(), "ALL 4");

    ASSERT_TRUE(support.getChildFile("tags.csv").deleteFile());
    ASSERT_TRUE(support.getChildFile("tags.csv").getChildFile("in-the-way").create().wasOk());
    theirs.merge({tagged("/q/newer.wav", 2, nullptr, 0)});
    ASSERT_TRUE(other.replaceWithText(theirs.toCsv()));
    p.importTags(other);
    EXPECT_EQ(p.status, "could not write tags.csv");
    EXPECT_EQ(p.statusColour, theme::red);
    EXPECT_EQ(p.heldStatus, "could not write tags.csv");
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("could not write tags.csv after importing"));

    p.importTags(support.getChildFile("missing.csv"));
    EXPECT_EQ(p.status, "could not read missing.csv");
}

} // namespace aipanellibrarytest
