/*
 * Builds two pop-up menus, one that picks an instrument and one that picks whatever a strip can
 * play, and hands the choice to a callback. Each builder fills a vector alongside its menu so that
 * entry id n stands for element n - 1, which means a numbered entry must add exactly one element,
 * disabled entries included. One routine writes the family submenus for both menus. The show
 * functions keep the vector in shared storage because the menu answers after they have returned;
 * the callback then turns the id back into its record.
 */
#include "ui/strips/InstrumentMenu.h"

#include "app/JorvLookAndFeel.h"
#include "app/Utf8Text.h"
#include "jorv/library/Instruments.h"
#include "jorv/synth/FactoryPresets.h"

#include <memory>

namespace jorv::ui {

namespace {

// The capital of a letter of the Latin, Greek and Cyrillic alphabets, independent of the
// process locale (the framework's upper-casing follows it and knows only ASCII in "C").
juce::juce_wchar menuCapital(juce::juce_wchar c)
{
    // In these ranges the capital lies 0x20 below the small letter: 0xE9 gives 0xC9. Left out are
    // 0xF7, the division sign, and 0x3C2, the final sigma, which has no capital at that distance.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        || (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    // The 0x20 step would give 0xDF, the sharp s; the capital of this letter is in another block.
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    // Here a capital and its small letter are neighbours with the capital on the even code, so
    // 0x101 gives 0x100 and an even code falls through unchanged.
    const bool pairOddLower = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x4BF);
    if (pairOddLower && (c & 1) == 1)
        return c - 1;
    // The parity is reversed in these ranges: 0x13A gives 0x139. 0x178 lies in neither group, so a
    // capital produced above would pass through unchanged.
    const bool pairEvenLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (pairEvenLower && (c & 1) == 0)
        return c - 1;
    return c;
}

// The first character (a whole code point) upper-cased, the rest unchanged.
juce::String menuCapFirst(const juce::String& text)
{
    if (text.isEmpty())
        return text;
    return juce::String::charToString(menuCapital(text[0])) + text.substring(1);
}

// The suffix depends on the index alone, so a user instrument filed under 12 or 13 carries its
// parent's "mono" or "poly" as well.
juce::String menuVoicingSuffix(int index)
{
    const juce::String dash(juce::CharPointer_UTF8(" \xe2\x80\x93 "));
    if (index == 12)
        return dash + "mono";
    if (index == 13)
        return dash + "poly";
    return {};
}

// These are raw UTF-8 bytes and must go through CharPointer_UTF8 when made into a juce::String,
// whose plain char constructor expects ASCII.
const char* const kMenuNoneYetPresets = "none yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one";
const char* const kMenuNoneYetProducer = "none yet \xe2\x80\x94 CREATE builds them";

// The look every menu of this file uses, made on first use and kept.
theme::Look& menuInstrumentLook()
{
    // A menu only refers to its look and does not own it, so the look has to outlive every menu; a
    // local static does.
    static theme::Look look;
    return look;
}
// A second instance for the strip menu. It travels through MenuStripBuilder into the family
// submenus, so they match the menu around them.
theme::Look& menuStripLook()
{
    static theme::Look look;
    return look;
}

// Declared ahead because MenuStripBuilder calls it; the body follows in the second unnamed
// namespace, which is the same namespace within this translation unit.
void menuFamiliesWithLook(juce::PopupMenu& menu, int& nextId, std::vector<InstrumentRow>& rows, int family,
    int instrument, const std::string& userName, const jorv::library::UserVocab* vocab, int copyFamily,
    juce::PopupMenu* copyOut, juce::LookAndFeel& lookAndFeel);

// The strip menu under construction: entries numbered from 1, one pick each.
struct MenuStripBuilder {
    // The references are borrowed for one build. The size of `picks` supplies the ids, so it must
    // be empty when building starts.
    const StripMenuState& state;
    std::vector<StripPick>& picks;
    juce::LookAndFeel& look;

    // The pick is stored first, so the new size is the entry's id: the first entry gets 1 and
    // picks[0]. Placeholder lines pass an empty pick, which keeps the ids after them in step.
    int add(juce::PopupMenu& menu, const juce::String& text, bool enabled, bool ticked, StripPick pick)
    {
        picks.push_back(std::move(pick));
        const int id = static_cast<int>(picks.size());
        menu.addItem(id, text, enabled, ticked);
        return id;
    }

    juce::PopupMenu submenu()
    {
        juce::PopupMenu m;
        m.setLookAndFeel(&look);
        return m;
    }

    void addInstruments(juce::PopupMenu& menu)
    {
        // While the strip plays a synth or a kit, -1 is passed for family and instrument; it
        // matches no family, so nothing here is ticked.
        const bool other = state.synthMode || state.kitMode;
        // Numbering continues after the entries already made: with five picks stored, the first
        // family entry gets id 6 and its row becomes picks[5]. The rows must be turned into picks,
        // in order, before another entry is added.
        int nextId = static_cast<int>(picks.size()) + 1;
        std::vector<InstrumentRow> rows;
        menuFamiliesWithLook(menu, nextId, rows, other ? -1 : state.family, other ? -1 : state.instrument,
            state.userName, state.vocab, -1, nullptr, look);
        for (const auto& row : rows) {
            StripPick p;
            p.action = 1;
            p.family = row.family;
            p.instrument = row.instrument;
            p.userName = row.userName;
            picks.push_back(std::move(p));
        }
    }

    // User and factory presets both report action 2 and the name, so the pick itself does not tell
    // which list it came from.
    void addPresets(juce::PopupMenu& menu)
    {
        menu.addSectionHeader("YOUR PRESETS");
        if (state.userPresets.isEmpty())
            add(menu, juce::String(juce::CharPointer_UTF8(kMenuNoneYetPresets)), false, false, {});
        for (const auto& name : state.userPresets)
            add(menu, name, true, state.synthMode && name == state.currentPreset, {2, 0, -1, {}, name});
        menu.addSectionHeader("FACTORY");
        for (const auto& name : state.factoryPresets)
            add(menu, name, true, state.synthMode && name == state.currentPreset, {2, 0, -1, {}, name});
    }

    // Kits report action 5 with the name, whichever section they stand in. An empty section shows
    // the disabled line `none` instead.
    void addKitSection(
        juce::PopupMenu& menu, const juce::String& title, const juce::StringArray& names, const char* none)
    {
        menu.addSectionHeader(title);
        if (names.isEmpty())
            add(menu, juce::String(juce::CharPointer_UTF8(none)), false, false, {});
        for (const auto& name : names)
            add(menu, name, true, state.kitMode && name == state.currentKit, {5, 0, -1, {}, name});
    }

    void addKits(juce::PopupMenu& menu)
    {
        addKitSection(menu, "YOUR KITS", state.userKits, kMenuNoneYetPresets);
        addKitSection(menu, "PRODUCER KITS", state.producerKits, kMenuNoneYetProducer);
    }

    // `save` is the action of SAVE and the number after it that of SAVE AS: 3 and 4 for a synth, 6
    // and 7 for a kit.
    void addSaves(juce::PopupMenu& menu, int save, bool enabled)
    {
        add(menu, "SAVE", enabled, false, StripPick {.action = save});
        add(menu, juce::String(juce::CharPointer_UTF8("SAVE AS\xe2\x80\xa6")), enabled, false,
            StripPick {.action = save + 1});
    }
};

} // namespace

// The range check comes first because `index` reads the library's table. An empty `name` selects
// the library's own name for that instrument.
juce::String instrumentLabel(int index, const std::string& name)
{
    if (index < 0 || index >= jorv::library::kInstrumentCount)
        return {};
    const juce::String base = name.empty() ? juce::String(jorv::library::kInstruments[static_cast<std::size_t>(index)])
                                           : jorv::ui::fromUtf8(name);
    return menuCapFirst(base) + menuVoicingSuffix(index);
}

void addFamilies(juce::PopupMenu& menu, int& nextId, std::vector<InstrumentRow>& rows, int family, int instrument,
    const std::string& userName, const jorv::library::UserVocab* vocab, int copyFamily, juce::PopupMenu* copyOut)
{
    menuFamiliesWithLook(
        menu, nextId, rows, family, instrument, userName, vocab, copyFamily, copyOut, menuInstrumentLook());
}

namespace {

// Every addItem is paired with one row, and a submenu's own heading takes no id. Starting at 1, a
// family of two instruments without user children uses 1 for "All" and 2 and 3 for the
// instruments, so the next family's "All" gets 4.
void menuFamiliesWithLook(juce::PopupMenu& menu, int& nextId, std::vector<InstrumentRow>& rows, int family,
    int instrument, const std::string& userName, const jorv::library::UserVocab* vocab, int copyFamily,
    juce::PopupMenu* copyOut, juce::LookAndFeel& lookAndFeel)
{
    juce::LookAndFeel* look = &lookAndFeel;
    for (int i = 0; i < jorv::library::kFamilyCount; ++i) {
        const auto& fam = jorv::library::kFamilies[static_cast<std::size_t>(i)];
        juce::PopupMenu sub;
        sub.setLookAndFeel(look);
        sub.addItem(nextId++, "All " + juce::String(fam.name), true, i == family && instrument < 0);
        rows.push_back({i, -1, {}});
        sub.addSeparator();
        for (int k = fam.first; k <= fam.last; ++k) {
            // The parent is ticked only while `userName` is empty; otherwise the tick belongs to
            // the child of that name below it.
            sub.addItem(nextId++, instrumentLabel(k, {}), true, k == instrument && i == family && userName.empty());
            rows.push_back({i, k, {}});
            if (vocab == nullptr)
                continue;
            for (const auto* child : vocab->childrenOf(k)) {
                sub.addItem(nextId++,
                    juce::String(juce::CharPointer_UTF8("  \xe2\x86\xb3 ")) + instrumentLabel(k, child->name), true,
                    k == instrument && i == family && userName == child->name);
                rows.push_back({i, k, child->name});
            }
        }
        // Copied once the submenu is complete, so the copy has all its entries, under the ids they
        // have in the whole menu.
        if (copyOut != nullptr && i == copyFamily)
            *copyOut = sub;
        menu.addSubMenu(fam.name, sub, true, nullptr, i == family);
    }
}

} // namespace

// Ids start at 1 here, so `rows` must arrive empty. The head entries come first and the families
// continue their numbering.
juce::PopupMenu buildInstrumentMenu(int family, int instrument, const std::string& userName, MenuTop top,
    const jorv::library::UserVocab* vocab, int openFamily, std::vector<InstrumentRow>& rows)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&menuInstrumentLook());
    int nextId = 1;
    if (top == MenuTop::autoKitPresets) {
        menu.addItem(nextId++, juce::String(juce::CharPointer_UTF8("AUTO \xe2\x80\x94 the producer decides")), true,
            instrument == -1 && family < 0);
        rows.push_back({-1, -1, {}});
        menu.addItem(nextId++,
            juce::String(juce::CharPointer_UTF8("DRUM KIT \xe2\x80\x94 eight pads from the library")), true,
            instrument == -3);
        rows.push_back({-1, -3, {}});
        juce::PopupMenu presets;
        presets.setLookAndFeel(&menuInstrumentLook());
        for (const auto& preset : jorv::synth::factoryPresets()) {
            // Skipped before an id is taken, so `nextId` and `rows` stay in step.
            if (preset.name.empty())
                continue;
            const std::string name(preset.name);
            presets.addItem(nextId++, jorv::ui::fromUtf8(name), true, instrument == -4 && userName == name);
            rows.push_back({-1, -4, name});
        }
        menu.addSubMenu("SYNTH PRESET", presets, true, nullptr, instrument == -4);
        menu.addSeparator();
    } else if (top == MenuTop::keepRandom) {
        menu.addItem(nextId++,
            juce::String(juce::CharPointer_UTF8("KEEP \xe2\x80\x94 roll inside this strip's instrument")), true,
            family == -1 && instrument == -1);
        rows.push_back({-1, -1, {}});
        menu.addItem(nextId++,
            juce::String(juce::CharPointer_UTF8("RANDOM \xe2\x80\x94 any instrument in the library")), true,
            instrument == -2);
        rows.push_back({-2, -2, {}});
        menu.addSeparator();
    }
    juce::PopupMenu only;
    only.setLookAndFeel(&menuInstrumentLook());
    // All families are built even when just one will be shown: its ids then still index `rows`,
    // which describes the whole menu.
    addFamilies(menu, nextId, rows, family, instrument, userName, vocab, openFamily, &only);
    if (openFamily >= 0 && openFamily < jorv::library::kFamilyCount)
        return only;
    return menu;
}

void showInstrumentMenu(juce::Component& target, juce::Rectangle<int> screenArea, int family, int instrument,
    const std::string& userName, MenuTop top, const jorv::library::UserVocab* vocab,
    std::function<void(int, int, std::string)> onPick, int openFamily)
{
    // The callback holds its own share of the rows, which keeps them alive until the menu is
    // answered.
    auto rows = std::make_shared<std::vector<InstrumentRow>>();
    juce::PopupMenu menu = buildInstrumentMenu(family, instrument, userName, top, vocab, openFamily, *rows);
    auto options = juce::PopupMenu::Options().withTargetComponent(&target).withTargetScreenArea(screenArea);
    if (openFamily >= 0 && openFamily < jorv::library::kFamilyCount)
        options = options.withParentComponent(target.getTopLevelComponent());
    menu.showMenuAsync(options, [rows, onPick = std::move(onPick)](int result) {
        // A dismissed menu answers 0, which ends here without a call to `onPick`.
        if (result < 1 || result > static_cast<int>(rows->size()) || !onPick)
            return;
        const InstrumentRow& r = (*rows)[static_cast<std::size_t>(result - 1)];
        onPick(r.family, r.instrument, r.userName);
    });
}

// `list` is written straight into the menu and the other two lists become submenus, all numbered
// by one builder. With synthPresets leading, SAVE is 1, SAVE AS is 2 and the first line under YOUR
// PRESETS is 3.
juce::PopupMenu buildStripMenu(StripList list, const StripMenuState& state, std::vector<StripPick>& picks)
{
    MenuStripBuilder b {state, picks, menuStripLook()};
    juce::PopupMenu menu = b.submenu();
    switch (list) {
    case StripList::instruments: {
        b.addInstruments(menu);
        menu.addSeparator();
        // A submenu is filled before addSubMenu, which takes it by value; entries added to it
        // afterwards would not show.
        auto presets = b.submenu();
        b.addPresets(presets);
        menu.addSubMenu("SYNTH PRESETS", presets);
        auto kits = b.submenu();
        b.addKits(kits);
        menu.addSubMenu("KITS", kits);
        break;
    }
    case StripList::synthPresets: {
        b.addSaves(menu, 3, state.synthMode);
        b.addPresets(menu);
        menu.addSeparator();
        auto instruments = b.submenu();
        b.addInstruments(instruments);
        menu.addSubMenu("INSTRUMENTS", instruments);
        auto kits = b.submenu();
        b.addKits(kits);
        menu.addSubMenu("KITS", kits);
        break;
    }
    case StripList::kits: {
        b.addSaves(menu, 6, state.kitMode);
        b.addKits(menu);
        menu.addSeparator();
        auto instruments = b.submenu();
        b.addInstruments(instruments);
        menu.addSubMenu("INSTRUMENTS", instruments);
        auto presets = b.submenu();
        b.addPresets(presets);
        menu.addSubMenu("SYNTH PRESETS", presets);
        break;
    }
    }
    return menu;
}

void showStripMenu(juce::Component& target, StripList list, const StripMenuState& state, bool insideTopLevel,
    std::function<void(const StripPick&)> onPick)
{
    auto picks = std::make_shared<std::vector<StripPick>>();
    juce::PopupMenu menu = buildStripMenu(list, state, *picks);
    auto options = juce::PopupMenu::Options().withTargetComponent(&target);
    if (insideTopLevel)
        options = options.withParentComponent(target.getTopLevelComponent());
    menu.showMenuAsync(options, [picks, onPick = std::move(onPick)](int result) {
        // Stays the default pick when the menu is dismissed, so a caller can finish its own state
        // either way.
        StripPick pick;
        if (result >= 1 && result <= static_cast<int>(picks->size()))
            pick = (*picks)[static_cast<std::size_t>(result - 1)];
        if (onPick)
            onPick(pick);
    });
}

} // namespace jorv::ui
