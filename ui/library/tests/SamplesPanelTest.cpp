// The samples panel without a window, over a small library: entries and their texts, the
// filter pass (folder prefix, kinds, hearts, tempo window, IN KEY), when the cards give way to
// the list, NOW changes that re-rank or only re-word, the six cards (locks across re-ranks,
// steps, audition or stop, empty cards), the tag chips (counts, held first, the "+N" pill),
// CLEAR, the quick-filter pills and their looks, the layout as numbers for the worked sizes,
// mouse and keys on the panel, rows and cards, player and folder drops, the drag texts, and the
// state lines written to the log.
#include "ui/library/SamplesPanel.h"

#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/DropCue.h"
#include "jorv/library/GenreStyle.h"
#include "services/library/SampleDrag.h"
#include "services/library/TagLibrary.h"
#include "services/library/tests/SampleRows.h"
#include "ui/library/FavoriteRow.h"
#include "ui/library/SamplesPanelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace lib = jorv::library;
namespace samplesdrag = jorv::ui::samplesdrag;
namespace sm = jorv::ui::samplematch;
namespace ui = jorv::ui::test;
using jorv::ui::MatchCard;
using jorv::ui::SampleRow;
using jorv::ui::SamplesPanel;

// Short form of one library row, written in braces by the tests. Fields left out at the end keep
// their defaults, so {"/d/loop.wav", 9, 0, 0} is a loop with no tempo, root, scale, genre or
// style.
struct RowSpec {
    std::string path;
    // An index, not a word: 0 comes back as the KICK chip and 11 as bass in the entry texts.
    int instrument = -1;
    int kind = 0; // 0 loop, 1 one-shot, -1 unknown
    // 0 stands for a tempo that was not read. Such a sample passes the tempo window and its card
    // line says BPM not read.
    int bpm = 0;
    // A null root means no key, even when a scale is given: the row with scale "minor" and no root
    // gets an empty key text.
    const char* root = nullptr;
    const char* scale = nullptr;
    const char* genre = nullptr;
    const char* style = nullptr;
};

// tagsOf takes the tag source between scale and genre, so its arguments do not simply follow the
// field order of RowSpec. Every row counts as read from the file name.
lib::SampleTags specRow(const RowSpec& s)
{
    return jorv::ui::test::tagsOf(
        s.path, s.instrument, s.kind, s.bpm, s.root, s.scale, lib::Source::Filename, s.genre, s.style);
}

// The root counts semitones up from C: 9 with "minor" is printed as A minor in the state line, and
// 6 is F#.
sm::Now nowOf(double bpm, int root, const char* scale)
{
    return jorv::ui::test::nowAt(bpm, root, scale);
}

// Builds the object a dragged player carries. The var holds the DynamicObject by reference count,
// so nobody deletes it by hand. DragTextsReadBackOnlyTheirOwnKind also uses it as a drag that is
// not text.
juce::var playerDrag(int player)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("kind", "jorv.player");
    o->setProperty("player", player);
    return juce::var(o);
}

// Shared setup for the tests that need a panel, a library or JUCE itself. The usual order is add
// rows, then make the panel, then set its fields directly. After a direct write the test calls
// applyFilter to rebuild the shown rows, resized to lay out again, or both, because a plain
// assignment does neither.
class SamplesPanelTest : public ::testing::Test {
protected:
    // The pixel tests compare rendered colours with the theme's, so the mode is fixed here rather
    // than taken from whatever ran before.
    SamplesPanelTest() { theme::setMode(theme::dark); }
    // The modifier keys are a JUCE global and the row selection test sets them. Resetting them
    // here also covers a test that leaves early on a failed ASSERT, so the next one does not start
    // with shift held down.
    ~SamplesPanelTest() override { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

    // Call this before make, because the panel builds its entries from the library when it is
    // constructed. After a later change to the store the panel needs refresh, as in the test where
    // a locked sample is removed.
    void add(std::vector<RowSpec> specs)
    {
        std::vector<lib::SampleTags> rows;
        for (const auto& s : specs)
            rows.push_back(specRow(s));
        library.store.merge(rows);
    }
    // Replaces any earlier panel, so a reference returned by a former call dangles once this
    // returns. The size is set after construction, which gives the panel its first layout.
    SamplesPanel& make(int w = 600, int h = 800)
    {
        panel = std::make_unique<SamplesPanel>(library);
        panel->setSize(w, h);
        return *panel;
    }
    // shown holds indices into entries, in the order of the list. Turning them into names lets a
    // test check both which samples passed the filter and how they are sorted.
    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> out;
        for (int e : panel->shown)
            out.push_back(panel->entries[static_cast<std::size_t>(e)].name.toStdString());
        return out;
    }
    // The library every model test starts from: two drum loops, three bass loops, a one-shot
    // kick, a sample of unknown kind, and one in a sibling folder with a longer name.
    void standardLibrary()
    {
        // The rows are chosen to sit near a limit. /x/DrumsOld starts with the same letters as
        // /x/Drums, 60 BPM is close to 124 only at half time, and F# lies three semitones from A.
        // Entries keep this order, so index 4 is f.wav.
        add({
            {"/x/Drums/kick.wav", 0, 1, 0},
            {"/x/Drums/Sub/k.wav", 9, 0, 120},
            {"/x/DrumsOld/k2.wav", 9, 0, 130},
            {"/x/Bass/a.wav", 11, 0, 124, "A", "minor"},
            {"/x/Bass/f.wav", 11, 0, 124, "F#", "minor"},
            {"/x/Bass/half.wav", 11, 0, 60, "A", "minor"},
            {"/x/Misc/odd.wav", 9, -1, 124},
        });
    }

    // Members are destroyed in reverse order: first the panel, then the library it reads, and JUCE
    // last. Moving this line below the others would leave components alive after JUCE has shut
    // down.
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::ui::TagLibrary library {juce::File("/nonexistent/jorv-test-support")};
    std::unique_ptr<SamplesPanel> panel;
};

TEST_F(SamplesPanelTest, EmptyLibraryShowsEmptyCardsAndAnEmptyList)
{
    auto& p = make();
    EXPECT_TRUE(p.entries.empty());
    EXPECT_EQ(p.taggedPercent, 0);
    EXPECT_TRUE(p.shown.empty());
    for (const auto& c : p.cards)
        EXPECT_TRUE(c.ranked.empty());
    // An empty library is no reason to switch to the list: the six cards stay and show their empty
    // state.
    EXPECT_FALSE(p.listMode());
    // Every quick-filter pill is unusable, the stepper dimmed, ADD PACK invites the first pack.
    EXPECT_FALSE(p.loopsPill->pressable);
    EXPECT_FALSE(p.inKeyPill->pressable);
    EXPECT_FALSE(p.cardPills[0]->pressable);
    EXPECT_TRUE(p.bpmStepper.dimmed);
    EXPECT_FALSE(p.clearPill->pressable);
    EXPECT_FALSE(p.shufflePill->active);
    EXPECT_TRUE(p.addPackPill.on);
    EXPECT_FALSE(p.heartsPill->active);
    p.setFavorites({{"BASS LOOP", "detail", 0}});
    EXPECT_TRUE(p.heartsPill->active); // the hearts view also lists saved players
    EXPECT_EQ(p.favoriteRows.size(), 1u);
}

TEST_F(SamplesPanelTest, EntriesCarryTheRowTexts)
{
    add({
        {"/l/A minor.wav", 11, 0, 124, "A", "minor", "house"},
        {"/l/A cap.wav", 11, 0, 0, "A", "Minor"},
        {"/l/none.wav", 11, 0, 0, nullptr, "minor"},
        {"/l/one.shot.wav", 17, 1, 0, "F#", "major"},
    });
    auto& p = make();
    ASSERT_EQ(p.entries.size(), 4u);
    // The four rows try the key text. A root with exactly "minor" adds an m, any other scale
    // leaves the bare root, and a scale without a root gives nothing.
    EXPECT_EQ(p.entries[0].keyText, "Am");
    EXPECT_EQ(p.entries[0].bpmText, "124");
    EXPECT_EQ(p.entries[0].genreText, "house");
    EXPECT_EQ(p.entries[0].instrumentText, "bass");
    EXPECT_EQ(p.entries[0].family, 4);
    EXPECT_EQ(p.entries[0].folder, "/l");
    EXPECT_EQ(p.entries[1].keyText, "A"); // "Minor" is not exactly "minor"
    EXPECT_EQ(p.entries[2].keyText, "");
    EXPECT_EQ(p.entries[3].keyText, "F#");
    // Only the last extension is cut, so "one.shot.wav" keeps the dot inside its name.
    EXPECT_EQ(p.entries[3].name, "one.shot");
    EXPECT_EQ(p.entries[3].kind, 1);
    // The third row has neither tempo nor root, and its scale alone does not count, which leaves 3
    // x 100 / 4 = 75.
    EXPECT_EQ(p.taggedPercent, 75); // three of four have a tempo or a root
    EXPECT_FALSE(p.entries[0].hasTraits);
    // An entry without traits holds 0.5 as its brightness, so a reader must look at hasTraits
    // before taking this for a measured value.
    EXPECT_FLOAT_EQ(p.entries[0].brightness, 0.5f);
}

TEST_F(SamplesPanelTest, FilterPassFollowsFolderKindsHeartsAndWindows)
{
    standardLibrary();
    auto& p = make();
    // The tempo window and IN KEY compare samples with NOW, so it has to be known before those
    // filters mean anything.
    p.setNow(nowOf(124, 9, "minor"), "from the bar", "tip");

    // The folder takes in its subfolders but not a sibling whose name merely begins the same way:
    // k from /x/Drums/Sub is shown and k2 from /x/DrumsOld is not. Comparing path text without the
    // separator would let k2 in.
    p.selectFolder(juce::File("/x/Drums"));
    EXPECT_TRUE(p.listMode());
    EXPECT_EQ(shownNames(), (std::vector<std::string> {"k", "kick"}));
    p.selectFolder(juce::File());

    // kindFilter is written directly here, so shown stays as it was until applyFilter runs.
    p.kindFilter = 1; // loops: the sample of unknown kind goes
    p.applyFilter();
    EXPECT_EQ(p.shown.size(), 5u);
    // Kind 3 is the hearts view. It goes by the hearted paths and not by loop or one-shot, so the
    // sample of unknown kind that the loop filter dropped can be shown.
    p.kindFilter = 3;
    p.hearts.insert("/x/Misc/odd.wav");
    p.applyFilter();
    EXPECT_EQ(shownNames(), (std::vector<std::string> {"odd"}));
    p.kindFilter = 0;
    p.hearts.clear();

    // With NOW at 124 and a window of 5, 60 is read as 120 and lies 4 away, while 130 lies 6 away.
    // The kick has no tempo to compare and stays.
    p.bpmWindow = 5; // 60 is half time 4 away, 130 is 6 away, the one-shot passes
    p.applyFilter();
    auto names = shownNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "half"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "k2"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "kick"), names.end());
    p.bpmWindow = 0;

    // cardChips 0 to 5 are the six categories and 6 is IN KEY. f.wav is three semitones from NOW's
    // A and goes, while k2.wav has no root and stays.
    p.cardChips[6] = true; // IN KEY: the bass 3 semitones away goes, drum loops stay
    p.applyFilter();
    names = shownNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), "f"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "k2"), names.end());
    // In list mode the MAP's mask follows the list.
    EXPECT_EQ(p.map.mask.size(), p.entries.size());
    // The mask has one bit for each entry, in entry order and not in list order. Index 4 is f.wav,
    // which IN KEY has just hidden.
    EXPECT_FALSE(p.map.mask[4]);
}

TEST_F(SamplesPanelTest, SortsAndChoicesSwitchFromCardsToTheList)
{
    standardLibrary();
    auto& p = make();
    // listMode is worked out from the current fields at each call, so the checks below see a
    // change of sort, direction, choice or tags without applyFilter or resized in between.
    EXPECT_FALSE(p.listMode());
    p.sort = sm::Sort::bpm;
    EXPECT_TRUE(p.listMode());
    p.sort = sm::Sort::match;
    p.sortForward = false;
    EXPECT_TRUE(p.listMode());
    p.sortForward = true;
    p.listChosen = true;
    EXPECT_TRUE(p.listMode());
    p.listChosen = false;
    // One held tag is enough to leave the cards, even if no sample carries it. Toggling the same
    // word again takes it out, which brings the cards back further down.
    p.filter.toggleGenre("house");
    EXPECT_TRUE(p.listMode());
    // Card mode keeps every dot lit.
    p.filter.toggleGenre("house");
    p.kindFilter = 0;
    // The mask is stored, unlike listMode, so it has to be rebuilt before it can show the return
    // to card mode.
    p.applyFilter();
    for (bool bit : p.map.mask)
        EXPECT_TRUE(bit);
}

TEST_F(SamplesPanelTest, NowChangesRerankOnlyWhenTheMatchChanges)
{
    standardLibrary();
    auto& p = make();
    p.setNow(nowOf(124, 9, "minor"), "from the bar", "tip");
    const auto ranked = p.cards[1].ranked;
    // Card 1 is BASS and ranks the three bass loops. a.wav comes first because it matches NOW in
    // both tempo and key.
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(p.entries[static_cast<std::size_t>(ranked[0])].name, "a");
    p.lockCard(1);
    p.stepCard(1, 1);
    EXPECT_EQ(p.cards[1].step, 1);
    // Same match, new label: nothing re-ranked, the card keeps its step; the tooltip follows.
    p.setNow(nowOf(124.04, 9, "minor"), juce::String::fromUTF8("TRACK 2 \xc2\xb7 song"), "tip");
    // A move from 124 to 124.04 BPM is too small to count as a new match, so the user's place in
    // the card survives. The tooltip is refreshed all the same, since the label can change without
    // the ranking.
    EXPECT_EQ(p.cards[1].step, 1);
    EXPECT_TRUE(p.cardViews[1]->getTooltip().endsWith(juce::String::fromUTF8("TRACK 2 \xc2\xb7 song")));
    // A new key re-ranks; the locked card follows its sample to its new place.
    const juce::String locked = p.cards[1].lockedPath;
    // Moving NOW from A to F# changes the key match, so positions in the ranking may shift. The
    // path was read beforehand because a lock holds a sample, not a position: the step must be
    // found again from the path.
    p.setNow(nowOf(124, 6, "minor"), "from the bar", "tip");
    ASSERT_TRUE(p.cards[1].locked);
    EXPECT_EQ(
        p.entries[static_cast<std::size_t>(p.cards[1].ranked[static_cast<std::size_t>(p.cards[1].step)])].path, locked);
}

TEST_F(SamplesPanelTest, CardsLockStepPlayAndUnlockWhenTheSampleGoes)
{
    standardLibrary();
    auto& p = make();
    juce::String auditioned, stopped;
    // 99 is only a starting value, so the later comparison fails if the callback does not run.
    int move = 99;
    p.onAuditionInKey = [&](const SamplesPanel::Entry& e, int m) {
        auditioned = e.path;
        move = m;
    };
    p.onStopAudition = [&] { stopped = "stop"; };
    p.setNow(nowOf(124, 9, "minor"), "", "");

    // Empty categories do nothing.
    EXPECT_TRUE(p.cards[3].ranked.empty());
    // The standard library has nothing for card 3, MELODY. With an empty ranking there is no
    // sample to step to, lock or play, so each of these calls has to return before it indexes
    // ranked.
    p.stepCard(3, 1);
    p.lockCard(3);
    p.auditionCard(3);
    EXPECT_FALSE(p.cards[3].locked);
    EXPECT_TRUE(auditioned.isEmpty());
    EXPECT_EQ(p.cardViews[3]->item.count, 0);

    // Stepping stops at both ends.
    p.stepCard(1, -1);
    // Steps are clamped and do not wrap. Three bass samples give steps 0 to 2, so the third step
    // forward changes nothing, and the view shows the position counted from one: 2 + 1 = 3.
    EXPECT_EQ(p.cards[1].step, 0);
    p.stepCard(1, 1);
    p.stepCard(1, 1);
    p.stepCard(1, 1);
    EXPECT_EQ(p.cards[1].step, 2);
    EXPECT_EQ(p.cardViews[1]->item.position, 3);

    // Play auditions moved into NOW's key; play on the sample that plays stops it.
    p.auditionCard(1);
    EXPECT_EQ(auditioned, p.entries[static_cast<std::size_t>(p.cards[1].ranked[2])].path);
    // facts runs parallel to entries, so the index taken from ranked serves both. The move is the
    // shift the ranking worked out for this sample against NOW.
    EXPECT_EQ(move, p.facts[static_cast<std::size_t>(p.cards[1].ranked[2])].move);
    // The panel does not take its own play request as proof that the sample is sounding. The owner
    // has to report it here, and the next play is compared with that path to decide between
    // playing and stopping.
    p.setAuditioning(auditioned);
    EXPECT_TRUE(p.cardViews[1]->auditioning);
    p.auditionCard(1);
    EXPECT_EQ(stopped, "stop");

    // Lock F# bass, then take it out of the library: the card unlocks and shows the best.
    p.stepCard(1, -1);
    // The path is copied before the row is removed, because indices and entries are rebuilt by the
    // refresh below.
    const juce::String path = p.entries[static_cast<std::size_t>(p.cards[1].ranked[1])].path;
    p.lockCard(1);
    EXPECT_EQ(p.cards[1].lockedPath, path);
    auto& rows = library.store.rows;
    rows.erase(std::remove_if(
                   rows.begin(), rows.end(), [&](const lib::SampleTags& r) { return r.path == path.toStdString(); }),
        rows.end());
    // The rows were cut directly and not through the store's own calls, so the store is reindexed
    // first. The panel then takes in the new contents with refresh; reversing the two would have
    // it read a stale index.
    library.store.reindex();
    p.refresh();
    // A lock cannot outlive its sample. With the path gone the card drops the lock and returns to
    // step 0, the best of the two samples left.
    EXPECT_FALSE(p.cards[1].locked);
    EXPECT_EQ(p.cards[1].step, 0);
    EXPECT_EQ(p.cards[1].ranked.size(), 2u);
}

TEST_F(SamplesPanelTest, HeartsAreToggledReportedAndFilterTheHeartsView)
{
    standardLibrary();
    auto& p = make();
    std::vector<juce::String> told;
    p.onHeartChanged = [&](const juce::String& path) { told.push_back(path); };
    p.kindFilter = 3;
    // heartPath refilters by itself: in the hearts view the row appears and disappears with no
    // applyFilter here. The callback comes for adding as well as for removing, hence two reports.
    p.heartPath("/x/Bass/a.wav");
    EXPECT_EQ(shownNames(), (std::vector<std::string> {"a"}));
    p.heartPath("/x/Bass/a.wav");
    EXPECT_TRUE(p.shown.empty());
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(p.hearts.empty());
}

TEST_F(SamplesPanelTest, ChipsCountHoldAndToggle)
{
    // Each genre, style and instrument occurs twice, so the chip order cannot come from the
    // counts. Only 4.wav lies in /d, which gives the folder step below a different count.
    add({
        {"/c/1.wav", 0, 1, 0, nullptr, nullptr, "house", "dark"},
        {"/c/2.wav", 0, 1, 0, nullptr, nullptr, "house", "warm"},
        {"/c/3.wav", 11, 0, 0, nullptr, nullptr, "techno", "dark"},
        {"/d/4.wav", 11, 0, 0, nullptr, nullptr, "techno", "warm"},
    });
    auto& p = make();
    int changed = 0;
    p.onFiltersChanged = [&] { ++changed; };
    ASSERT_EQ(p.instrumentChips.size(), 2u);
    EXPECT_EQ(p.instrumentChips[0]->getName(), "KICK 2");
    EXPECT_EQ(p.instrumentChips[0]->getComponentID(), "kick");
    // Equal counts keep the table's order.
    ASSERT_EQ(p.styleChips.size(), 2u);
    // Finds a word's place in the style table, which ends with a null pointer. That place is what
    // decides between two chips with equal counts.
    const auto styleIndex = [](const juce::String& w) {
        for (std::size_t i = 0; lib::kStyles[i] != nullptr; ++i)
            if (w == lib::kStyles[i])
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(styleIndex(p.styleChips[0]->getComponentID()), styleIndex(p.styleChips[1]->getComponentID()));

    // The first argument is the chip row, 0 for instruments and 1 for genres. The word is matched
    // without regard to case and ends up as index 11.
    p.toggleChip(0, "BASS"); // a row-0 key in another case still names the instrument
    EXPECT_TRUE(p.filter.hasInstrument(11));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(shownNames(), (std::vector<std::string> {"3", "4"}));
    // A held genre with no sample left keeps its chip, first, with 0.
    p.toggleChip(1, "house");
    ASSERT_FALSE(p.genreChips.empty());
    EXPECT_EQ(p.genreChips[0]->getName(), "HOUSE 0");
    EXPECT_TRUE(p.genreChips[0]->on);
    // A folder limits the counts.
    p.selectFolder(juce::File("/d"));
    EXPECT_EQ(p.genreChips[0]->getName(), "HOUSE 0");
    // 4.wav counts for TECHNO although only house is held: a row's counts ignore the row's own
    // choices, while the bass tag and the folder still apply. Otherwise the count could not show
    // what choosing another genre would offer.
    EXPECT_EQ(p.genreChips[1]->getName(), "TECHNO 1");

    // CLEAR with tags calls back once; with only quick filters it does not.
    p.clearAll();
    // Two toggles and one CLEAR make three. Choosing the folder in between did not report, and
    // neither does the second CLEAR, because the callback speaks for tags alone.
    EXPECT_EQ(changed, 3);
    EXPECT_TRUE(p.filter.instruments.empty());
    EXPECT_TRUE(p.folder.getFullPathName().isEmpty());
    p.kindFilter = 1;
    p.clearAll();
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(p.kindFilter, 0);
}

TEST_F(SamplesPanelTest, ChipRowsThatDoNotFitHideBehindThePlusPill)
{
    // One sample for each genre gives every genre a chip with count 1, more than a 420 px panel
    // can hold. The numbered file names keep the paths distinct.
    std::vector<RowSpec> specs;
    for (int g = 0; g < lib::kGenreCount; ++g)
        specs.push_back({"/g/" + std::to_string(g) + ".wav", 9, 0, 120, nullptr, nullptr,
            lib::kGenres[static_cast<std::size_t>(g)]});
    add(specs);
    auto& p = make(420, 800);
    // The chips are laid out only with the filters unfolded in the list body, so both fields are
    // set before resized.
    p.filtersOpen = true;
    p.kindFilter = 1; // the list
    p.resized();
    int hidden = 0;
    for (const auto& chip : p.genreChips)
        hidden += chip->isVisible() ? 0 : 1;
    ASSERT_GT(hidden, 0);
    ASSERT_TRUE(p.moreChips[1]->isVisible());
    EXPECT_EQ(p.moreChips[1]->word, "+" + juce::String(hidden));
    // The chip row is inset 4 px on both sides, so x + 4 + width - 8 is the right edge less 4. The
    // pill stays at that edge however many chips fit.
    EXPECT_EQ(p.moreChips[1]->getRight(), p.filterRowsArea.getX() + 4 + p.filterRowsArea.getWidth() - 8);
    for (const auto& chip : p.genreChips)
        if (chip->isVisible())
            EXPECT_LE(chip->getRight(), p.moreChips[1]->getX());
}

TEST_F(SamplesPanelTest, QuickFilterPillsAct)
{
    standardLibrary();
    auto& p = make();
    // The callbacks are called directly, which tests what a pill does without depending on where
    // it lies.
    p.loopsPill->onClick();
    EXPECT_EQ(p.kindFilter, 1);
    EXPECT_TRUE(p.loopsPill->on);
    p.loopsPill->onClick();
    EXPECT_EQ(p.kindFilter, 0);
    // The kinds exclude each other: choosing loops while one-shots is on replaces it, and only a
    // second click on the same pill returns to 0.
    p.oneShotPill->onClick();
    p.loopsPill->onClick();
    EXPECT_EQ(p.kindFilter, 1);
    p.minorPill->onClick();
    p.minorPill->onClick();
    EXPECT_EQ(p.scaleFilter, 1); // scale pills do not toggle off
    p.anyKeyPill->onClick();
    EXPECT_EQ(p.scaleFilter, 0);
    // One click on the stepper moves the window by 2 BPM, from 0 to 2.
    p.bpmStepper.onStep(1);
    EXPECT_EQ(p.bpmWindow, 2);
    p.cardPills[4]->onClick();
    EXPECT_TRUE(p.cardChips[4]);
    p.inKeyPill->onClick();
    EXPECT_TRUE(p.cardChips[6]);
    EXPECT_TRUE(p.clearPill->pressable);
    p.clearPill->onClick();
    EXPECT_FALSE(p.cardChips[4]);
    EXPECT_TRUE(p.shufflePill->active);
    p.viewSwitch.onChange(1);
    EXPECT_EQ(p.view, 1);
    EXPECT_TRUE(p.map.isVisible());
}

TEST_F(SamplesPanelTest, LayoutBandsForWorkedSizes)
{
    standardLibrary();
    auto& p = make();

    // The bands are one pixel narrower than the panel, so a width of 1 leaves them 0. The stepper
    // has a fixed size and is not squeezed.
    p.setSize(1, 400); // nothing has width but the stepper
    EXPECT_EQ(p.titleArea.getWidth(), 0);
    EXPECT_EQ(p.loopsPill->getWidth(), 0);
    EXPECT_EQ(p.sortCells[0].getWidth(), 0);
    EXPECT_EQ(p.bpmStepper.getWidth(), 33);
    EXPECT_EQ(p.bpmStepper.getHeight(), 18);

    p.setSize(600, 30); // a short panel: title 24, gap 1, NOW 5
    EXPECT_EQ(p.titleArea.getHeight(), 24);
    EXPECT_EQ(p.nowArea.getY(), 25);
    EXPECT_EQ(p.nowArea.getHeight(), 5);
    EXPECT_EQ(p.chipArea.getHeight(), 0);
    EXPECT_EQ(p.sortArea.getHeight(), 0);

    p.kindFilter = 1; // the list body
    p.setSize(600, 699);
    // The folder list has two heights and switches at a panel height of 700, hence the pair of
    // sizes one pixel apart.
    EXPECT_EQ(p.folderList.getHeight(), 90);
    p.setSize(600, 700);
    EXPECT_EQ(p.folderList.getHeight(), 144);
    // Title, NOW, chips and sort bar with a gap after each add up to 116. The later sizes written
    // as 116 + n use this to get a content area of n.
    EXPECT_EQ(p.contentArea.getY(), 24 + 1 + 22 + 1 + 44 + 1 + 22 + 1);

    p.status = "ADDING";
    p.resized();
    EXPECT_EQ(p.statusArea.getHeight(), 30);
    EXPECT_EQ(p.statusArea.getBottom(), 700);

    // Cards: 336 px available gives six 52-px cards that fill it exactly.
    p.kindFilter = 0;
    p.status = {};
    // Six cards with a 1 px gap take 6 x 53 = 318 of the 336 px, which leaves 18 for the
    // browse-all line.
    p.setSize(600, 116 + 336);
    ASSERT_EQ(p.contentArea.getHeight(), 336);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.cardViews[i]->getHeight(), 52) << i;
    EXPECT_EQ(p.cardViews[5]->getBottom() + 1, p.browseAllArea.getY());
    EXPECT_EQ(p.browseAllArea.getBottom(), p.contentArea.getBottom());
    p.status = "busy"; // the card column ends 30 px higher
    p.resized();
    // The content area keeps its full height and the status line lies over its last 30 px. What is
    // placed inside must stop above it.
    EXPECT_EQ(p.browseAllArea.getBottom(), p.contentArea.getBottom() - 30);
}

TEST_F(SamplesPanelTest, ChipBandPlacesPillsLeftToRight)
{
    standardLibrary();
    auto& p = make(600, 700);
    const int top = p.chipArea.getY();
    struct Case {
        juce::Component* pill;
        int x, width;
    };
    // Pills are 2 px apart: 4 + 37 + 2 = 43, then 43 + 42 + 2 = 87. A divider stands 3 px past the
    // next pill position and adds 7 in all, so 87 + 24 + 2 = 113 gives a divider at 116 and the
    // minor pill at 120.
    const Case row1[] = {{p.loopsPill.get(), 4, 37}, {p.oneShotPill.get(), 43, 42}, {p.heartsPill.get(), 87, 24},
        {p.minorPill.get(), 120, 37}, {p.majorPill.get(), 159, 37}, {p.anyKeyPill.get(), 198, 28}};
    for (const auto& c : row1) {
        EXPECT_EQ(c.pill->getBounds(), juce::Rectangle<int>(c.x, top + 2, c.width, 18)) << c.pill->getName();
    }
    ASSERT_EQ(p.dividers.size(), 3u);
    EXPECT_EQ(p.dividers[0], juce::Rectangle<int>(116, top + 5, 1, 12));
    EXPECT_EQ(p.dividers[1], juce::Rectangle<int>(231, top + 5, 1, 12));
    EXPECT_EQ(p.bpmWindowArea, juce::Rectangle<int>(235, top + 2, 40, 18));
    EXPECT_EQ(p.bpmStepper.getBounds(), juce::Rectangle<int>(279, top + 2, 33, 18));
    // Row 2: the six category pills, a divider, IN KEY.
    const int widths[] = {37, 33, 42, 42, 42, 23};
    int x = 4;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.cardPills[i]->getBounds(), juce::Rectangle<int>(x, top + 24, widths[i], 18)) << i;
        x += widths[i] + 2;
    }
    EXPECT_EQ(p.dividers[2], juce::Rectangle<int>(x + 3, top + 27, 1, 12));
    EXPECT_EQ(p.inKeyPill->getBounds(), juce::Rectangle<int>(x + 7, top + 24, 42, 18));
    // Title and NOW strip pieces anchored to the right.
    EXPECT_EQ(p.viewSwitch.getBounds(), juce::Rectangle<int>(64, 3, 96, 18));
    // 64 + 599 - 88 = 575 is the pill's right edge. That leaves 24 px at the end of the title,
    // where the click that closes the panel lands.
    EXPECT_EQ(p.addPackPill.getBounds(), juce::Rectangle<int>(64 + 599 - 88 - 84, 3, 84, 18));
    EXPECT_EQ(p.shufflePill->getBounds(), juce::Rectangle<int>(599 - 4 - 62, p.nowArea.getY() + 2, 62, 18));
    EXPECT_EQ(p.sortCells[0].getX(), 38);
    EXPECT_EQ(p.clearPill->getRight(), 599 - 4);
}

// The fixed bands as plain rectangles: they run down the panel one pixel apart while the
// height lasts, each taking what it asks or what is left; the content takes the rest, and a
// status line the content's last 30 px.
TEST(SamplesPanelBands, BandsRunDownThePanelAndTakeWhatIsLeft)
{
    // One panel size with the heights expected from it. The function under test takes numbers and
    // returns rectangles, so these tests need neither JUCE's setup nor a library.
    struct Case {
        int width, height;
        bool status;
        int nowHeight, chipsHeight, sortHeight, contentHeight, statusHeight;
    };
    // At height 130 the content gets 130 - 116 = 14 and the status line is cut from 30 to the same
    // 14. At 100 the sort bar starts at 24 + 1 + 22 + 1 + 44 + 1 = 93 and keeps 7.
    const Case cases[] = {
        {600, 800, false, 22, 44, 22, 684, 0},
        {600, 800, true, 22, 44, 22, 684, 30},
        {600, 130, true, 22, 44, 22, 14, 14},
        {600, 100, false, 22, 44, 7, 0, 0},
        {600, 30, true, 5, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto b = jorv::ui::sampleslayout::layOutBands(c.width, c.height, c.status);
        const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(b.title, juce::Rectangle<int>(0, 0, c.width - 1, 24)) << at;
        EXPECT_EQ(b.now.getHeight(), c.nowHeight) << at;
        EXPECT_EQ(b.chips.getHeight(), c.chipsHeight) << at;
        EXPECT_EQ(b.sort.getHeight(), c.sortHeight) << at;
        EXPECT_EQ(b.content.getHeight(), c.contentHeight) << at;
        EXPECT_EQ(b.status.getHeight(), c.statusHeight) << at;
        // The start of a band is held at the panel's bottom edge. At height 30 NOW ends at 30, so
        // the chips start at 30 and not at 31, and an empty band does not fall outside the panel.
        EXPECT_EQ(b.now.getY(), std::min(b.title.getBottom() + 1, c.height)) << at;
        EXPECT_EQ(b.chips.getY(), std::min(b.now.getBottom() + 1, c.height)) << at;
        EXPECT_EQ(b.sort.getY(), std::min(b.chips.getBottom() + 1, c.height)) << at;
        EXPECT_EQ(b.content.getY(), std::min(b.sort.getBottom() + 1, c.height)) << at;
        EXPECT_EQ(b.content.getBottom(), c.height) << at;
        // room is the part of content that bodies may use: the same top, but ending where the
        // status line begins.
        EXPECT_EQ(b.room.getY(), b.content.getY()) << at;
        EXPECT_EQ(b.room.getBottom(), c.status ? b.status.getY() : b.content.getBottom()) << at;
        if (c.status)
            EXPECT_EQ(b.status.getBottom(), b.content.getBottom()) << at;
    }
}

// A narrow panel squeezes what comes last in each row to nothing; CLEAR keeps its width at
// the sort bar's right.
TEST(SamplesPanelBands, NarrowPanelsSqueezeTheLastControls)
{
    const auto b = jorv::ui::sampleslayout::layOutBands(60, 800, false);
    // At width 60 the row runs from 4 to 55. The first pill takes 37, the second starts at 43 and
    // gets the 12 that remain, and the others get nothing. The category row gives the same numbers
    // because its first pill is just as wide.
    const int firstRow[] = {37, 12, 0, 0, 0, 0};
    for (std::size_t i = 0; i < b.quickFilters.size(); ++i)
        EXPECT_EQ(b.quickFilters[i].getWidth(), firstRow[i]) << i;
    EXPECT_EQ(b.bpmWindow.getWidth(), 0);
    EXPECT_EQ(b.bpmStepper.getWidth(), 33) << "the stepper keeps its size, centred on what is left";
    for (std::size_t i = 0; i < b.categories.size(); ++i)
        EXPECT_EQ(b.categories[i].getWidth(), firstRow[i]) << i;
    EXPECT_EQ(b.inKey.getWidth(), 0);
    EXPECT_EQ(b.viewSwitch.getWidth(), 0);
    EXPECT_EQ(b.addPack.getWidth(), 0);
    int sortWidth = 0;
    for (const auto& cell : b.sortCells)
        sortWidth += cell.getWidth();
    // The cells take their widths from left to right until the 21 px are used up, so the last one
    // ends with none.
    EXPECT_EQ(sortWidth, 51 - 30); // the row less SORT's lead
    EXPECT_EQ(b.sortCells.back().getWidth(), 0);
    EXPECT_EQ(b.clear, juce::Rectangle<int>(59 - 4 - 37, b.sort.getY() + 2, 37, 18));
}

TEST_F(SamplesPanelTest, HeartsViewLaysOutSamplesAndPlayers)
{
    standardLibrary();
    auto& p = make(600, 116 + 400);
    p.setFavorites({{"A", "", 0}, {"B", "", 1}, {"C", "", 2}, {"D", "", 3}});
    // The paths go straight into the set, without heartPath, so no callback runs and the filter is
    // applied once afterwards.
    for (const char* path : {"/x/Bass/a.wav", "/x/Bass/f.wav", "/x/Bass/half.wav", "/x/Drums/kick.wav",
             "/x/Drums/Sub/k.wav", "/x/DrumsOld/k2.wav", "/x/Misc/odd.wav"})
        p.hearts.insert(path);
    p.kindFilter = 3;
    p.applyFilter();
    p.resized();
    // F = min(400 x 45 / 100, 4 x 35) + 16 = 156.
    EXPECT_EQ(p.playersHeadArea.getHeight() + p.favoritesArea.getHeight(), 156);
    EXPECT_TRUE(p.favoritesView.isVisible());
    EXPECT_TRUE(p.list.isVisible());
    // No hearted sample shown: the list gives way to the empty body, the players stay.
    p.hearts.clear();
    p.applyFilter();
    p.resized();
    EXPECT_EQ(p.playersHeadArea.getHeight() + p.favoritesArea.getHeight(), 156);
    EXPECT_FALSE(p.bodyArea.isEmpty());
    EXPECT_FALSE(p.viewSwitch.isEnabled());
    // Another filter shrinks the players to their header.
    p.scaleFilter = 1;
    // resized alone is enough: the height of the players' part is decided from the filter fields
    // at layout time and not from the filtered rows.
    p.resized();
    EXPECT_EQ(p.playersHeadArea.getHeight() + p.favoritesArea.getHeight(), 16);
    EXPECT_FALSE(p.favoritesView.isVisible());
}

TEST_F(SamplesPanelTest, MouseOnTheBandsClosesSortsBrowsesAndFolds)
{
    standardLibrary();
    auto& p = make();
    // No close callback: the click falls through to the later tests (nothing here).
    ui::click(p, {static_cast<float>(p.titleArea.getRight() - 5), 10.0f});
    int closed = 0;
    p.onClose = [&] { ++closed; };
    ui::click(p, {static_cast<float>(p.titleArea.getRight() - 5), 10.0f});
    EXPECT_EQ(closed, 1);

    // Reads the cell's place at the time of each click, since a click can change the mode and lay
    // the panel out again.
    const auto cell = [&](int i) { return p.sortCells[i].getCentre().toFloat(); };
    ui::click(p, cell(0)); // MATCH again flips it
    EXPECT_FALSE(p.sortForward);
    EXPECT_TRUE(p.listMode());
    // Choosing another column starts in its forward direction and drops the flip left by the click
    // on MATCH.
    ui::click(p, cell(1)); // BPM in its natural direction
    EXPECT_EQ(p.sort, sm::Sort::bpm);
    EXPECT_TRUE(p.sortForward);

    // CLEAR has to undo the BPM sort as well: the panel would otherwise stay in list mode, where
    // there is no browse-all line to click.
    p.clearAll();
    ASSERT_FALSE(p.browseAllArea.isEmpty());
    ui::click(p, p.browseAllArea.getCentre().toFloat());
    EXPECT_TRUE(p.listChosen);
    EXPECT_TRUE(p.listMode());
    ASSERT_FALSE(p.filterHeadArea.isEmpty());
    ui::click(p, p.filterHeadArea.getCentre().toFloat());
    EXPECT_TRUE(p.filtersOpen);
    EXPECT_FALSE(p.filterRowsArea.isEmpty());
}

TEST_F(SamplesPanelTest, KeysDriveCardsAndRows)
{
    standardLibrary();
    auto& p = make();
    juce::String heard;
    bool heardAlt = false;
    int stops = 0;
    p.onAudition = [&](const SamplesPanel::Entry& e, bool alt) {
        heard = e.path;
        heardAlt = alt;
    };
    p.onAuditionInKey = [&](const SamplesPanel::Entry& e, int) { heard = e.path; };
    p.onStopAudition = [&] { ++stops; };
    using K = juce::KeyPress;

    // A key that has nothing to act on returns false, so JUCE can offer it to another component.
    // The arrow keys sideways need a focused card first.
    EXPECT_FALSE(p.keyPressed(K(K::leftKey))); // no focused card yet
    EXPECT_TRUE(p.keyPressed(K(K::downKey)));
    EXPECT_EQ(p.focusedCard, 0);
    EXPECT_TRUE(p.keyPressed(K(K::downKey)));
    EXPECT_EQ(p.focusedCard, 1);
    EXPECT_TRUE(p.keyPressed(K(K::rightKey)));
    EXPECT_EQ(p.cards[1].step, 1);
    // The key code is lower case and the text character upper case here, as with shift or caps
    // lock, and the lock still has to work.
    EXPECT_TRUE(p.keyPressed(K('l', {}, 'L')));
    EXPECT_TRUE(p.cards[1].locked);
    EXPECT_TRUE(p.keyPressed(K(K::spaceKey)));
    EXPECT_FALSE(heard.isEmpty());

    p.listChosen = true;
    p.applyFilter();
    EXPECT_TRUE(p.keyPressed(K(K::upKey))); // no selection: the first row
    EXPECT_EQ(p.selectedRow, 0);
    EXPECT_TRUE(p.keyPressed(K(K::upKey)));
    EXPECT_EQ(p.selectedRow, 0);
    // Twenty presses are more than the seven rows, so the selection has to stop at the last one.
    for (int i = 0; i < 20; ++i)
        p.keyPressed(K(K::downKey));
    EXPECT_EQ(p.selectedRow, static_cast<int>(p.shown.size()) - 1);
    // In the list, space goes through onAudition, which carries the alt state. The cards use
    // onAuditionInKey instead, which is why both callbacks write to heard.
    EXPECT_TRUE(p.keyPressed(K(K::spaceKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_TRUE(heardAlt);
    const juce::String last = heard;
    p.setAuditioning(last);
    EXPECT_TRUE(p.keyPressed(K(K::spaceKey)));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(p.keyPressed(K('h', {}, 'h')));
    EXPECT_EQ(p.hearts.count(last), 1u);
    EXPECT_FALSE(p.keyPressed(K(K::leftKey)));
    p.selectRow(99, false); // out of range: nothing changes
    EXPECT_EQ(p.selectedRow, static_cast<int>(p.shown.size()) - 1);
    p.view = 1;
    EXPECT_FALSE(p.keyPressed(K(K::downKey))); // the MAP takes no keys
}

TEST_F(SamplesPanelTest, RowsSelectPlayHeartAndRecycle)
{
    standardLibrary();
    auto& p = make();
    p.listChosen = true;
    p.applyFilter();
    juce::String heard;
    int stops = 0;
    p.onAudition = [&](const SamplesPanel::Entry& e, bool) { heard = e.path; };
    p.onStopAudition = [&] { ++stops; };

    std::vector<std::unique_ptr<juce::Component>> rows;
    // Passing null makes the panel create a new row, and the caller owns it. Six rows are enough
    // for the range from 2 to 5 below.
    for (int r = 0; r < 6; ++r)
        rows.emplace_back(p.refreshComponentForRow(r, false, nullptr));
    auto* row2 = dynamic_cast<SampleRow*>(rows[2].get());
    ASSERT_NE(row2, nullptr);
    EXPECT_TRUE(row2->item.showScore);
    EXPECT_TRUE(row2->item.showHeart);

    // Shift with no anchor selects only the row; then a range keeps its anchor.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    // The row's callback takes no modifiers, so the panel reads them from the JUCE global that the
    // test has just set.
    row2->onSelect();
    EXPECT_EQ(p.selection, (std::set<int> {2}));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    row2->onSelect();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    dynamic_cast<SampleRow*>(rows[5].get())->onSelect();
    EXPECT_EQ(p.selection, (std::set<int> {2, 3, 4, 5}));
    // The shift click extends the selection but leaves selectedRow at 2, the anchor from which the
    // next range is measured.
    EXPECT_EQ(p.selectedRow, 2);
    dynamic_cast<SampleRow*>(rows[3].get())->onSelect();
    // A shift click inside the range adds rows 2 to 3, which are already in. The selection does
    // not shrink to the new range.
    EXPECT_EQ(p.selection, (std::set<int> {2, 3, 4, 5}));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    dynamic_cast<SampleRow*>(rows[4].get())->onSelect();
    EXPECT_EQ(p.selection, (std::set<int> {2, 3, 5}));
    // The command click took row 4 out of the selection and still made it the current row, so
    // selectedRow need not be a member of selection.
    EXPECT_EQ(p.selectedRow, 4);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

    // Play, then play again on the playing row stops.
    row2->onPlay();
    EXPECT_EQ(heard, p.entries[static_cast<std::size_t>(p.shown[2])].path);
    p.setAuditioning(heard);
    row2->onPlay();
    EXPECT_EQ(stops, 1);

    // Past the end: a blank row whose actions are gone.
    std::unique_ptr<juce::Component> blank(p.refreshComponentForRow(static_cast<int>(p.shown.size()), false, nullptr));
    // A list can ask for rows beyond its last one. Rows are recycled, so the old callbacks must be
    // emptied or a blank line could still play the sample it showed before.
    auto* b = dynamic_cast<SampleRow*>(blank.get());
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->onPlay);
    EXPECT_FALSE(b->item.showHeart);
    // Another kind of component is replaced by a row.
    auto* other = new juce::Component();
    std::unique_ptr<juce::Component> replaced(p.refreshComponentForRow(0, false, other));
    EXPECT_NE(dynamic_cast<SampleRow*>(replaced.get()), nullptr);

    // A row keyed by a sample shows its reason and Camelot words.
    p.setNow(nowOf(124, 9, "minor"), "", "");
    // The rows are fetched again after setNow because a row keeps the texts it was given when it
    // was last refreshed. Entries without a key have nothing to relate to NOW, so their tooltip
    // lacks the arrow.
    for (int r = 0; r < static_cast<int>(p.shown.size()); ++r) {
        std::unique_ptr<juce::Component> c(p.refreshComponentForRow(r, false, nullptr));
        const auto& e = p.entries[static_cast<std::size_t>(p.shown[static_cast<std::size_t>(r)])];
        const auto tip = dynamic_cast<SampleRow*>(c.get())->item.tooltip;
        if (e.keyText.isNotEmpty())
            EXPECT_TRUE(tip.contains(juce::String::fromUTF8("\xe2\x86\x92"))) << e.name;
        else
            EXPECT_FALSE(tip.contains(juce::String::fromUTF8("\xe2\x86\x92"))) << e.name;
    }
}

TEST_F(SamplesPanelTest, RowAndCardPressesTurnIntoTheirActions)
{
    SampleRow row;
    row.setSize(300, 21);
    row.item.showHeart = true;
    int play = 0, heart = 0, select = 0, drags = 0;
    row.onPlay = [&] { ++play; };
    row.onHeart = [&] { ++heart; };
    row.onSelect = [&] { ++select; };
    row.onDragStart = [&](const juce::MouseEvent&) { ++drags; };
    // Three presses, on the play end, on the heart and on the middle. The counts show that play
    // and heart do not also select the row.
    ui::click(row, {10.0f, 10.0f});
    ui::click(row, {280.0f, 10.0f});
    ui::click(row, {100.0f, 10.0f});
    EXPECT_EQ(play, 1);
    EXPECT_EQ(heart, 1);
    EXPECT_EQ(select, 1);
    ui::pressAndDrag(row, {100.0f, 10.0f}, {103.0f, 12.0f}); // 3.6 px: not yet
    EXPECT_EQ(drags, 0);
    // These moves continue the same press, now 10 and 30 px from its start. The first passes the
    // drag distance and the second must not start another drag.
    row.mouseDrag(ui::mouse(row, {110.0f, 10.0f}, {100.0f, 10.0f}, {}, 1, true));
    row.mouseDrag(ui::mouse(row, {130.0f, 10.0f}, {100.0f, 10.0f}, {}, 1, true));
    EXPECT_EQ(drags, 1); // once per press
    ui::pressAndDrag(row, {280.0f, 10.0f}, {200.0f, 10.0f}); // began on the heart
    // Where the press began decides: 80 px of movement from the heart is still no drag.
    EXPECT_EQ(drags, 1);

    MatchCard card;
    card.setSize(400, 60);
    int steps = 0, lastStep = 0, selects = 0;
    card.onStep = [&](int d) {
        ++steps;
        lastStep = d;
    };
    card.onSelect = [&] { ++selects; };
    EXPECT_EQ(card.partAt({10, 30}), MatchCard::none); // empty card
    card.item.count = 5;
    card.item.position = 1;
    // The 18 px buttons are centred in the 60 px card, so they cover y from 21 to 38.
    const int by = (60 - 18) / 2;
    EXPECT_EQ(card.partAt({10, 2}), MatchCard::body);
    EXPECT_EQ(card.partAt({400 - 100, by}), MatchCard::previous);
    // Just above a button is neither the button nor the body, so a near miss on the right side
    // does not select the card.
    EXPECT_EQ(card.partAt({400 - 100, by - 1}), MatchCard::none);
    EXPECT_EQ(card.partAt({400 - 80, by + 17}), MatchCard::next);
    EXPECT_EQ(card.partAt({400 - 60, by}), MatchCard::play);
    EXPECT_EQ(card.partAt({400 - 40, by}), MatchCard::heart);
    EXPECT_EQ(card.partAt({400 - 20, by}), MatchCard::lock);
    EXPECT_EQ(card.partAt({400 - 3, by}), MatchCard::none);
    EXPECT_EQ(card.partAt({400, by}), MatchCard::none);
    // partAt still names the previous button at position 1. The click itself has to check the
    // position, and it does the same for next on the last sample.
    ui::click(card, {400.0f - 100.0f, static_cast<float>(by + 5)}); // position 1: no previous
    EXPECT_EQ(steps, 0);
    ui::click(card, {400.0f - 80.0f, static_cast<float>(by + 5)});
    EXPECT_EQ(lastStep, 1);
    card.item.position = 5; // the last: no next
    ui::click(card, {400.0f - 80.0f, static_cast<float>(by + 5)});
    EXPECT_EQ(steps, 1);
    ui::click(card, {20.0f, 55.0f});
    EXPECT_EQ(selects, 1);
}

TEST_F(SamplesPanelTest, DropsSavePlayersAndAddFolders)
{
    standardLibrary();
    auto& p = make();
    using SD = juce::DragAndDropTarget::SourceDetails;
    // The details are built by hand with no source component, so the panel has to judge a drag by
    // its description alone.
    const SD player(playerDrag(4), nullptr, {10, 10});
    const SD other(juce::var("jorv-samples\n/a.wav"), nullptr, {10, 10});
    EXPECT_TRUE(p.isInterestedInDragSource(player));
    EXPECT_FALSE(p.isInterestedInDragSource(other));
    p.itemDragEnter(player);
    // The player's number is kept during the hover because it decides both the pill's glow and the
    // cue painted over the content; -1 means no player.
    EXPECT_EQ(p.hoverPlayer, 4);
    EXPECT_TRUE(p.heartsPill->highlighted);
    EXPECT_TRUE(p.heartsPill->dragGlow);
    p.itemDragExit(player);
    EXPECT_EQ(p.hoverPlayer, -1);
    EXPECT_FALSE(p.heartsPill->dragGlow);

    p.itemDropped(player); // no callback: nothing, not even the kind
    EXPECT_EQ(p.kindFilter, 0);
    int saved = -1;
    p.onSaveFavorite = [&](int i) { saved = i; };
    p.itemDropped(player);
    EXPECT_EQ(saved, 4);
    // A saved player appears in the hearts view, so the drop switches there. Without a callback
    // nothing was saved and the view stays as it was.
    EXPECT_EQ(p.kindFilter, 3);

    // createTempFile only picks an unused name and creates nothing on disk, so the folder has to
    // be made in the next line.
    const juce::File dir = juce::File::createTempFile("samples-drop");
    ASSERT_TRUE(dir.createDirectory());
    const juce::File second = dir.getChildFile("second");
    ASSERT_TRUE(second.createDirectory());
    const juce::File file = dir.getChildFile("a.wav");
    ASSERT_TRUE(file.create());
    std::vector<juce::String> added;
    p.onAddFolder = [&](const juce::File& f) { added.push_back(f.getFullPathName()); };
    EXPECT_FALSE(p.isInterestedInFileDrag({file.getFullPathName()}));
    // One folder among the dragged items is enough to accept the drag. The drop then passes on the
    // folders in their order and skips the files.
    EXPECT_TRUE(p.isInterestedInFileDrag({file.getFullPathName(), second.getFullPathName()}));
    p.filesDropped({dir.getFullPathName(), file.getFullPathName(), second.getFullPathName()}, 0, 0);
    EXPECT_EQ(added, (std::vector<juce::String> {dir.getFullPathName(), second.getFullPathName()}));
    dir.deleteRecursively();
}

TEST_F(SamplesPanelTest, DragTextsReadBackOnlyTheirOwnKind)
{
    // The format is the kind on the first line and one path on each further line, so blanks inside
    // a path need no escaping.
    const juce::String two = samplesdrag::dragDescription({"/a b/1.wav", "/c/2.wav"});
    EXPECT_EQ(two, "jorv-samples\n/a b/1.wav\n/c/2.wav");
    EXPECT_EQ(samplesdrag::pathsIn(two), juce::StringArray({"/a b/1.wav", "/c/2.wav"}));
    struct Case {
        const char* text;
        juce::StringArray paths;
        const char* favorite;
    };
    // Paths may be split by LF, CR or both, and lines of blanks are dropped, but blanks at the end
    // of a path stay since they can belong to a file name. Duplicates stay too. A favourite's name
    // is trimmed, and the kind must match in case.
    const Case cases[] = {
        {"jorv-samples\r\n/a.wav\r\n/b.wav", {}, ""}, // the kind line itself must end in LF
        {"jorv-samples\n/a.wav\r\n/b.wav\r/c.wav", {"/a.wav", "/b.wav", "/c.wav"}, ""},
        {"jorv-samples\n/a.wav\n\n  \n/b.wav ", {"/a.wav", "/b.wav "}, ""},
        {"jorv-samples\n/a.wav\n/a.wav", {"/a.wav", "/a.wav"}, ""},
        {"jorv-samples", {}, ""},
        {"jorv-samples\n\n \n", {}, ""},
        {"Jorv-Samples\n/a.wav", {}, ""},
        {"jorv-favorite\n  BASS LOOP \n", {}, "BASS LOOP"},
        {"jorv-favorite\n   ", {}, ""},
        {"jorv-favorite BASS", {}, ""},
        {"", {}, ""},
    };
    // Both readers run on every text, which shows that neither accepts the other's kind.
    for (const auto& c : cases) {
        const juce::StringArray expected = c.paths;
        EXPECT_EQ(samplesdrag::pathsIn(juce::var(c.text)), expected) << c.text;
        EXPECT_EQ(samplesdrag::favoriteIn(juce::var(c.text)), c.favorite) << c.text;
    }
    // A description need not be text: an object or a number has to give an empty result and not a
    // converted string.
    EXPECT_TRUE(samplesdrag::pathsIn(playerDrag(3)).isEmpty());
    EXPECT_TRUE(samplesdrag::favoriteIn(juce::var(42)).isEmpty());
}

TEST_F(SamplesPanelTest, StateTextsForTheLog)
{
    auto& p = make(400, 600);
    const juce::String state = p.describeState();
    // The time spent on ranking differs from run to run, so the text is checked up to that number
    // and then at its end.
    EXPECT_TRUE(state.startsWith("samples 400x600 | LIST | cards | NOW 120.0 C minor from the bar | both any bpm+-0 | "
                                 "sort MATCH | folder (all) | 0 of 0 rows | 0 hearted | ranked in "))
        << state;
    EXPECT_TRUE(state.endsWith(" ms"));
    // The order here is the card order used throughout: index 0 is DRUMS, 1 BASS, 3 MELODY and 5
    // FX.
    EXPECT_EQ(p.describeCards(),
        "\n  DRUMS (none)\n  BASS (none)\n  CHORDS (none)\n  MELODY (none)\n  VOCALS (none)\n  FX (none)");

    p.cardChips[0] = p.cardChips[5] = true;
    p.cardChips[6] = true;
    p.sortForward = false;
    sm::Now deck = nowOf(124, 9, "minor");
    deck.deckKey = true;
    // Decks count from 0 and the text from 1, so 2 reads as TRACK 3.
    deck.deck = 2;
    deck.keyPending = true;
    // Assigned past setNow, so nothing is ranked or relabelled. describeState reads the fields as
    // they stand.
    p.now = deck;
    const juce::String filtered = p.describeState();
    EXPECT_TRUE(filtered.contains("NOW 124.0 A minor from TRACK 3 (key being read) | both any bpm+-0 in-key DRUMS+FX | "
                                  "sort MATCH flipped |"))
        << filtered;
}

TEST_F(SamplesPanelTest, CardLinesNameTheSampleScoreMoveAndMarks)
{
    // From G up to NOW's A is two semitones, which is the move 2 in the line below. Neither sample
    // has a tempo, so that column stays blank and the reason says so.
    add({{"/b/low.wav", 11, 0, 0, "G", "minor"}, {"/d/loop.wav", 9, 0, 0}});
    auto& p = make();
    p.setNow(nowOf(124, 9, "minor"), "", "");
    p.lockCard(1);
    p.heartPath("/b/low.wav");
    const juce::String cards = p.describeCards();
    EXPECT_TRUE(
        cards.contains(juce::String::fromUTF8("\n  BASS 1/1 low |  Gm | 69 move 2 | tuned up 2 \xc2\xb7 BPM not "
                                              "read | LOCKED | hearted")))
        << cards;
    // The drum loop has no root, so the key column is blank too, the score is a dash and the move
    // is 0. LOCKED and hearted appear only where they hold.
    EXPECT_TRUE(
        cards.contains(juce::String::fromUTF8("\n  DRUMS 1/1 loop |   | - move 0 | any key \xc2\xb7 BPM not read")))
        << cards;
}

TEST_F(SamplesPanelTest, DropCuePlatesFollowTheAreaHeight)
{
    const juce::Colour accent = theme::reshade(theme::blue);
    struct Case {
        // Below 40 px there is no plate. At 63 the plate is 15 high and starts at (63 - 15) / 2 =
        // 24; at 64 it is 16 high and starts at 24 - 9 = 15 to make room for the hint; at 120 it
        // starts at 49 - 9 = 40.
        int height;
        bool plate; // a title plate
        int plateY; // its top
        bool hint;
    };
    // Plate height min(h / 4, 22); with the hint (64 px and up) the plate moves up by 9.
    const Case cases[] = {{39, false, 0, false}, {40, true, 15, false}, {63, true, 24, false}, {64, true, 15, true},
        {120, true, 40, true}};
    for (const auto& c : cases) {
        juce::Image image(juce::Image::ARGB, 200, c.height, true);
        {
            // The Graphics lives in its own block so that drawing is finished before the pixels
            // are read.
            juce::Graphics g(image);
            g.fillAll(juce::Colours::black);
            jorv::ui::paintDropCue(g, {0, 0, 200, c.height}, theme::blue, "SAVE", "a hint");
        }
        const int ph = std::min(c.height / 4, 22);
        const int pw = 40; // a short title still gets 40 px
        const int px = (200 - pw) / 2;
        if (!c.plate) {
            EXPECT_FALSE(ui::sameColour(image.getPixelAt(100, c.height / 2), accent)) << c.height;
            continue;
        }
        // The probes sit one pixel inside the plate's left edge, clear of the centred title, whose
        // letters have another colour.
        EXPECT_TRUE(ui::sameColour(image.getPixelAt(px + 1, c.plateY + 1), accent)) << c.height;
        EXPECT_TRUE(ui::sameColour(image.getPixelAt(px + 1, c.plateY + ph - 1), accent)) << c.height;
        EXPECT_FALSE(ui::sameColour(image.getPixelAt(px + 1, c.plateY - 1), accent)) << c.height;
        // Three pixels below the plate lies the hint's panel-coloured backing. Without a hint the
        // tinted black shows there instead, so the colour tells whether the hint was drawn.
        const juce::Colour underPlate = image.getPixelAt(px + 1, c.plateY + ph + 3);
        EXPECT_EQ(c.hint, ui::sameColour(underPlate, theme::panel.withAlpha(1.0f), 8)) << c.height;
    }
    // An empty title: only the tint and the outline.
    juce::Image image(juce::Image::ARGB, 200, 120, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        jorv::ui::paintDropCue(g, {0, 0, 200, 120}, theme::blue, {}, "hint");
    }
    // The corner belongs to the outline, and the centre is where a title plate would have covered
    // the tint.
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(0, 0), accent));
    EXPECT_FALSE(ui::sameColour(image.getPixelAt(100, 60), accent));
}

TEST_F(SamplesPanelTest, PaintingShowsTheStatusLineOnlyOverALibrary)
{
    auto& empty = make(500, 600);
    empty.status = "ADDING  Pack";
    empty.statusProgress = 0.5f;
    empty.resized();
    ASSERT_FALSE(empty.statusArea.isEmpty());
    auto image = ui::render(empty);
    // In a 30 px status area this is 15 + 8 = 23 px down, the row where the progress bar would
    // run. The area is laid out even over an empty library, but nothing is painted in it.
    const auto statusPixel = empty.statusArea.getCentre().translated(0, 8);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(statusPixel.x, statusPixel.y), theme::panel)); // no status line

    standardLibrary();
    // This replaces the first panel, so the reference named empty must not be used from here on.
    auto& p = make(500, 600);
    p.listChosen = true;
    p.status = "ADDING  Pack";
    p.statusProgress = 1.5f; // fills the whole track
    p.applyFilter();
    p.resized();
    const auto& r = p.statusArea;
    // The track begins 8 px above the bottom and is inset 8 px at both sides. The probe takes its
    // second row and its last pixel, which is filled only if 1.5 is held to a full bar.
    const int barY = r.getY() + std::max(r.getHeight() - 8, 0) + 1;
    const int barEnd = r.getX() + 8 + std::max(r.getWidth() - 16, 0) - 1;
    image = ui::render(p);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(barEnd, barY), theme::blue));
    // Progress matters to painting alone, so rendering again is enough. A negative value means
    // there is none to show, and the strip's own background appears.
    p.statusProgress = -1.0f; // no track at all
    image = ui::render(p);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(barEnd, barY), theme::panel2));

    // Every body paints: cards, hearts, MAP, and the save-as-favourite cue over the content.
    p.status = {};
    p.listChosen = false;
    p.applyFilter();
    p.resized();
    EXPECT_TRUE(ui::render(p).isValid());
    p.kindFilter = 3;
    p.applyFilter();
    p.resized();
    EXPECT_TRUE(ui::render(p).isValid());
    p.kindFilter = 0;
    p.view = 1;
    p.resized();
    EXPECT_TRUE(ui::render(p).isValid());
    // Set directly instead of through a drag. The cue lies over the MAP too, and the probe one
    // pixel below the content's corner meets its outline.
    p.hoverPlayer = 0;
    image = ui::render(p);
    const auto corner = p.contentArea.getTopLeft().translated(0, 1);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(corner.x, corner.y), theme::reshade(theme::blue)));
}

TEST_F(SamplesPanelTest, FavouriteRowsRemoveOnAStillClickAndDragOnce)
{
    auto& p = make();
    std::vector<juce::String> removed;
    p.onRemoveFavorite = [&](const juce::String& name) { removed.push_back(name); };
    p.setFavorites({{"BASS LOOP", "a.wav \xc2\xb7 120 BPM", 0}, {"KIT 2", "NEW KIT", 4}});
    ASSERT_EQ(p.favoriteRows.size(), 2u);
    auto& row = *p.favoriteRows[1];
    row.setSize(300, 34);
    EXPECT_EQ(row.name, "KIT 2");
    EXPECT_EQ(row.mode, 4);
    ui::click(row, {100.0f, 10.0f}); // not on the cross
    EXPECT_TRUE(removed.empty());
    // Press and release both lie on the cross but one pixel apart. Even so small a move keeps the
    // favourite.
    row.mouseDown(ui::mouse(row, {290.0f, 10.0f}, {290.0f, 10.0f}));
    row.mouseUp(ui::mouse(row, {291.0f, 10.0f}, {290.0f, 10.0f}, {})); // moved: kept
    EXPECT_TRUE(removed.empty());
    ui::click(row, {290.0f, 10.0f});
    // The click only reports the name. The row itself stays until the owner calls setFavorites,
    // which is why the test can go on using it.
    EXPECT_EQ(removed, (std::vector<juce::String> {"KIT 2"}));
    // A drag is not taken while the pointer is over the cross; elsewhere it starts once.
    ui::pressAndDrag(row, {100.0f, 10.0f}, {295.0f, 10.0f});
    EXPECT_FALSE(row.dragging);
    ui::pressAndDrag(row, {100.0f, 10.0f}, {120.0f, 10.0f});
    EXPECT_TRUE(row.dragging);
    // The list is made anew on every call.
    p.setFavorites({});
    // The rows are destroyed by this call, so the reference taken above is no longer valid. The
    // container must lose them as children as well.
    EXPECT_TRUE(p.favoriteRows.empty());
    EXPECT_EQ(p.favoritesContent.getNumChildComponents(), 0);
}

TEST_F(SamplesPanelTest, TabClicksOnlyWhenNotDragged)
{
    jorv::ui::SamplesTab tab;
    tab.setSize(16, 200);
    ui::click(tab, {8.0f, 50.0f}); // no callback: nothing
    int clicks = 0;
    tab.onClick = [&] { ++clicks; };
    ui::click(tab, {8.0f, 50.0f});
    EXPECT_EQ(clicks, 1);
    // The last argument marks the press as a drag. The release still lies on the tab and must not
    // count as a click.
    tab.mouseUp(ui::mouse(tab, {8.0f, 90.0f}, {8.0f, 50.0f}, {}, 1, true));
    EXPECT_EQ(clicks, 1);
}

} // namespace
