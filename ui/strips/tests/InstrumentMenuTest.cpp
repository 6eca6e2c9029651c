// The instrument and strip menus as built, without showing them: the label rule of the
// eighteen instruments and of user instruments; the instrument menu's heads for the CREATE
// pickers, its ticks and its one-family form; the strip menu's three lead lists, their SAVE
// menuEntries, placeholders (which still take an id, so later ids keep their picks), ticks that
// follow the mode, and that every entry id maps to the pick it shows.
#include "app/widgets/InstrumentMenu.h"

#include "app/tests/TestHome.h"
#include "jorv/library/UserVocab.h"
#include "ui/strips/StripMenus.h"

#include <gtest/gtest.h>

#include <vector>

namespace jorv::ui::instrument_menu_test {

// Holds copied values rather than a reference to the JUCE item, so a list stays usable after the
// menu it was read from is gone. The depth is 0 for the top level and grows by one for each
// submenu.
struct MenuEntry {
    juce::String text;
    int id = 0;
    bool enabled = false;
    bool ticked = false;
    bool header = false;
    bool submenu = false;
    int depth = 0;
};

// Appends in display order with a parent directly before its children, so index 0 is the first
// top-level item. Separators are dropped, which means neighbouring indexes in the tests count only
// rows with content.
void menuFlatten(const juce::PopupMenu& menu, std::vector<MenuEntry>& out, int depth = 0)
{
    // The iterator visits one level by default; the recursion below goes into submenus itself
    // because it has to record the depth.
    juce::PopupMenu::MenuItemIterator it(menu);
    while (it.next()) {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        out.push_back({item.text, item.itemID, item.isEnabled, item.isTicked, item.isSectionHeader,
            item.subMenu != nullptr, depth});
        if (item.subMenu != nullptr)
            menuFlatten(*item.subMenu, out, depth + 1);
    }
}

std::vector<MenuEntry> menuEntries(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    menuFlatten(menu, out);
    return out;
}

// Returns the first match in flattened order, or nullptr. The submenu flag must match too, so a
// family's submenu is found only when asked for, while section headers count as plain entries. The
// pointer leads into the given vector and dies with it.
const MenuEntry* menuFind(const std::vector<MenuEntry>& all, const juce::String& text, bool submenu = false)
{
    for (const auto& e : all)
        if (e.text == text && e.submenu == submenu)
            return &e;
    return nullptr;
}

// Reads the bytes as UTF-8. The labels hold dashes, arrows and ellipses, which the plain char
// constructor of juce::String is not meant for.
juce::String menuText(const char* s)
{
    return juce::String(juce::CharPointer_UTF8(s));
}

// Members are built in order and destroyed in reverse, so the home is in place before JUCE starts
// and outlasts its shutdown.
struct StripMenuTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(StripMenuTest, InstrumentLabels)
{
    // The position in this list is the instrument number the other tests use: 8 is Top-loops, 11
    // is Bass and 12 is Keys/piano.
    const char* expected[] = {"Kick", "Toms", "Snare", "Claps", "Percussion", "Hihat", "Shakers", "Cymbals",
        "Top-loops", "Drum-loops", "808", "Bass", "Keys/piano \xe2\x80\x93 mono", "Chords \xe2\x80\x93 poly", "Leads",
        "Vocals", "Ambient", "Fx"};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(instrumentLabel(i, {}), menuText(expected[i])) << i;
    // A user name replaces the built-in name but keeps the mono or poly ending of the instrument
    // it is based on. A number outside 0 to 17 gives an empty label even when a name is passed.
    EXPECT_EQ(instrumentLabel(12, "rhodes"), menuText("Rhodes \xe2\x80\x93 mono"));
    EXPECT_EQ(instrumentLabel(18, "x"), "");
    EXPECT_EQ(instrumentLabel(-1, {}), "");
    EXPECT_EQ(instrumentLabel(14, "\xc3\xa9lan"), menuText("\xc3\x89lan"))
        << "a whole multi-byte character is upper-cased";
}

TEST_F(StripMenuTest, InstrumentMenuHeadsTicksAndOneFamily)
{
    jorv::library::UserVocab vocab;
    // An empty string means the instrument was accepted; the assertions below need it, so a
    // refusal stops the test here.
    ASSERT_EQ(vocab.add(jorv::library::UserInstrument {"zorblat", 12, {}}), "");

    std::vector<InstrumentRow> rows;
    // The choice is family 5, instrument 12 with a user name, and the -1 before rows asks for all
    // families instead of one. The builder fills rows, which turn a chosen id back into a pick.
    const auto plain = menuEntries(buildInstrumentMenu(5, 12, "zorblat", MenuTop::none, &vocab, -1, rows));
    const MenuEntry* harmony = menuFind(plain, "Harmony", true);
    ASSERT_NE(harmony, nullptr);
    EXPECT_TRUE(harmony->ticked && harmony->submenu);
    const MenuEntry* rhodes = menuFind(plain, menuText("  \xe2\x86\xb3 Zorblat \xe2\x80\x93 mono"));
    ASSERT_NE(rhodes, nullptr);
    EXPECT_TRUE(rhodes->ticked);
    EXPECT_FALSE(menuFind(plain, menuText("Keys/piano \xe2\x80\x93 mono"))->ticked)
        << "the user instrument is the choice";
    // Ids start at 1, because JUCE returns 0 for a menu closed without a choice, so an id's row
    // sits at id - 1.
    EXPECT_EQ(rows[static_cast<std::size_t>(rhodes->id - 1)].userName, "zorblat");
    EXPECT_EQ(rows[static_cast<std::size_t>(rhodes->id - 1)].family, 5);
    // Every entry maps to its row by id.
    for (const auto& e : plain)
        if (!e.submenu) {
            ASSERT_GE(e.id, 1);
            ASSERT_LE(e.id, static_cast<int>(rows.size()));
        }
    EXPECT_TRUE(menuFind(plain, "All Drums-Bass") != nullptr);

    // Emptied so that the fixed row indexes below count from this menu's own first entry.
    rows.clear();
    const auto create = menuEntries(buildInstrumentMenu(-1, -4, "PAD", MenuTop::autoKitPresets, nullptr, -1, rows));
    EXPECT_EQ(create[0].text, menuText("AUTO \xe2\x80\x94 the producer decides"));
    EXPECT_FALSE(create[0].ticked);
    EXPECT_EQ(create[1].text, menuText("DRUM KIT \xe2\x80\x94 eight pads from the library"));
    EXPECT_TRUE(menuFind(create, "SYNTH PRESET", true)->ticked);
    EXPECT_TRUE(menuFind(create, "PAD")->ticked);
    // The heads use negative instrument numbers: -1 for AUTO, -3 for the drum kit and -4 for a
    // synth preset, with the preset's name in userName. Two heads and 13 presets fill rows 0 to
    // 14, so the first family row is 15.
    EXPECT_EQ(rows[0].instrument, -1);
    EXPECT_EQ(rows[1].instrument, -3);
    EXPECT_EQ(rows[2].instrument, -4);
    EXPECT_EQ(rows[2].userName, "INIT");
    EXPECT_EQ(rows[15].family, 0) << "13 presets, then the families";

    rows.clear();
    const auto keep = menuEntries(buildInstrumentMenu(-1, -1, {}, MenuTop::keepRandom, nullptr, -1, rows));
    EXPECT_EQ(keep[0].text, menuText("KEEP \xe2\x80\x94 roll inside this strip's instrument"));
    EXPECT_TRUE(keep[0].ticked);
    EXPECT_EQ(keep[1].text, menuText("RANDOM \xe2\x80\x94 any instrument in the library"));
    // RANDOM carries -2 in both fields, which keeps it apart from KEEP, the entry ticked for -1.
    EXPECT_EQ(rows[1].family, -2);
    EXPECT_EQ(rows[1].instrument, -2);

    rows.clear();
    // With a family given, its items move up to the top level: first the entry for the whole
    // family, then its instruments, starting at number 8, Top-loops.
    const auto one = menuEntries(buildInstrumentMenu(0, 0, {}, MenuTop::none, nullptr, 3, rows));
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one[0].text, "All Drums-Others");
    EXPECT_EQ(one[0].depth, 0) << "only that family's submenu";
    EXPECT_EQ(rows[static_cast<std::size_t>(one[0].id - 1)].family, 3);
    EXPECT_EQ(rows[static_cast<std::size_t>(one[1].id - 1)].instrument, 8);
}

// Names a current instrument, preset and kit all at once, so only the two mode flags can decide
// which is ticked. The user presets stay empty to bring out their placeholder.
StripMenuState menuStateOf(bool synthMode, bool kitMode)
{
    StripMenuState s;
    s.family = 4;
    s.instrument = 11;
    s.factoryPresets = {"INIT", "ACID 303"};
    s.currentPreset = "ACID 303";
    s.synthMode = synthMode;
    s.userKits = {"BOOM"};
    s.currentKit = "BOOM";
    s.kitMode = kitMode;
    return s;
}

TEST_F(StripMenuTest, StripMenuListsAndPicks)
{
    struct Case {
        StripList list;
        bool synthMode, kitMode;
        const char* first;
        bool firstEnabled;
    };
    // SAVE leads both the preset and the kit list but is enabled only in the matching mode; the
    // last row has synth mode on and still expects the kit SAVE to be off.
    const Case cases[] = {
        {StripList::instruments, false, false, "Drums-Bass", true},
        {StripList::synthPresets, true, false, "SAVE", true},
        {StripList::synthPresets, false, false, "SAVE", false},
        {StripList::kits, false, true, "SAVE", true},
        {StripList::kits, true, false, "SAVE", false},
    };
    for (const auto& c : cases) {
        std::vector<StripPick> picks;
        const auto all = menuEntries(buildStripMenu(c.list, menuStateOf(c.synthMode, c.kitMode), picks));
        EXPECT_EQ(all[0].text, c.first);
        EXPECT_EQ(all[0].enabled, c.firstEnabled) << c.first;
        // Every entry's id maps to its pick: presets and kits by name, instruments by number.
        for (const auto& e : all) {
            // Submenus and headers are not picks. Placeholders are not skipped, since they hold an
            // id and a pick with action 0.
            if (e.submenu || e.header)
                continue;
            ASSERT_GE(e.id, 1) << e.text;
            ASSERT_LE(e.id, static_cast<int>(picks.size()));
            const StripPick& p = picks[static_cast<std::size_t>(e.id - 1)];
            if (p.action == 2 || p.action == 5)
                EXPECT_EQ(p.itemName, e.text);
            if (e.text.startsWith("none yet"))
                EXPECT_TRUE(p.action == 0 && !e.enabled);
        }
        // The lead list changes only what comes first: the instrument, the preset and the kit are
        // looked up in every case.
        const MenuEntry* bass = menuFind(all, "Bass");
        ASSERT_NE(bass, nullptr);
        EXPECT_EQ(bass->ticked, !c.synthMode && !c.kitMode) << "no instrument ticked in synth or kit mode";
        EXPECT_EQ(picks[static_cast<std::size_t>(bass->id - 1)].action, 1);
        EXPECT_EQ(picks[static_cast<std::size_t>(bass->id - 1)].instrument, 11);
        EXPECT_EQ(menuFind(all, "ACID 303")->ticked, c.synthMode);
        EXPECT_EQ(menuFind(all, "BOOM")->ticked, c.kitMode);
        const MenuEntry* noPresets = menuFind(all, menuText("none yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one"));
        ASSERT_NE(noPresets, nullptr) << "no user presets yet";
        EXPECT_NE(menuFind(all, menuText("none yet \xe2\x80\x94 CREATE builds them")), nullptr);
        EXPECT_NE(menuFind(all, "FACTORY"), nullptr);
    }

    std::vector<StripPick> picks;
    const auto synth = menuEntries(buildStripMenu(StripList::synthPresets, menuStateOf(true, false), picks));
    // SAVE and SAVE AS take ids 1 and 2, so their actions sit in the first two picks, ahead of the
    // preset names.
    EXPECT_EQ(picks[0].action, 3);
    EXPECT_EQ(picks[1].action, 4);
    EXPECT_EQ(synth[1].text, menuText("SAVE AS\xe2\x80\xa6"));
    EXPECT_TRUE(synth[2].header && synth[2].text == "YOUR PRESETS");

    picks.clear();
    StripMenuState none = menuStateOf(false, false);
    none.factoryPresets.clear();
    none.userPresets = {"MY BASS"};
    const auto bare = menuEntries(buildStripMenu(StripList::synthPresets, none, picks));
    const MenuEntry* factory = menuFind(bare, "FACTORY");
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(menuFind(bare, "MY BASS") != nullptr);
    // The subtraction gives the header's index. Testing for the last entry first keeps index + 1
    // inside the vector.
    EXPECT_TRUE(factory == &bare.back() || bare[static_cast<std::size_t>(factory - bare.data()) + 1].depth == 0)
        << "an empty factory list shows only its header";
}

} // namespace jorv::ui::instrument_menu_test
