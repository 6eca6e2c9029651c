/*
 * Builds the instrument pop-up and turns a picked entry back into a family, an instrument and a
 * name. Ids and rows grow in step: an entry takes the next id and its row is pushed straight
 * after, so id n belongs to rows[n - 1]. The heading entries are numbered first and addFamilies
 * carries on with the same counter. The rows are kept alive until the asynchronous menu answers.
 * An entry without a row would shift the picks after it.
 */
#include "app/widgets/InstrumentMenu.h"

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
    // In these blocks the capital lies 0x20 below, as é 0xE9 gives É 0xC9. Left out are the
    // division sign 0xF7, which is no letter, and the final sigma 0x3C2, which has no capital at
    // that distance.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        || (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    // Here capital and small letter alternate with the capital on the even code: ā 0x101 gives Ā
    // 0x100.
    const bool pairOddLower = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x4BF);
    if (pairOddLower && (c & 1) == 1)
        return c - 1;
    // In these two stretches the small letter is the even one: ł 0x142 gives Ł 0x141.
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

juce::String menuVoicingSuffix(int index)
{
    const juce::String dash(juce::CharPointer_UTF8(" \xe2\x80\x93 "));
    if (index == 12)
        return dash + "mono";
    if (index == 13)
        return dash + "poly";
    return {};
}

// The look the instrument menu uses, made on first use and kept.
theme::Look& menuInstrumentLook()
{
    // A menu does not own its look, and the pop-up is still on screen after the functions here
    // have returned, so the look must outlast them.
    static theme::Look look;
    return look;
}

} // namespace

juce::String instrumentLabel(int index, const std::string& name)
{
    if (index < 0 || index >= jorv::library::kInstrumentCount)
        return {};
    const juce::String base = name.empty() ? juce::String(jorv::library::kInstruments[static_cast<std::size_t>(index)])
                                           : jorv::ui::fromUtf8(name);
    // The suffix follows user names too: "rhodes" under instrument 12 becomes "Rhodes – mono".
    return menuCapFirst(base) + menuVoicingSuffix(index);
}

void addFamilies(juce::PopupMenu& menu, int& nextId, std::vector<InstrumentRow>& rows, int family, int instrument,
    const std::string& userName, const jorv::library::UserVocab* vocab, int copyFamily, juce::PopupMenu* copyOut)
{
    addFamilies(menu, nextId, rows, family, instrument, userName, vocab, copyFamily, copyOut, menuInstrumentLook());
}

// A caller with entries of its own passes nextId and rows already in step: after two entries
// nextId is 3, and the first "All" entry gets id 3 and rows[2].
void addFamilies(juce::PopupMenu& menu, int& nextId, std::vector<InstrumentRow>& rows, int family, int instrument,
    const std::string& userName, const jorv::library::UserVocab* vocab, int copyFamily, juce::PopupMenu* copyOut,
    juce::LookAndFeel& lookAndFeel)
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
            // The empty-name test keeps the parent unticked while one of its user instruments is
            // current.
            sub.addItem(nextId++, instrumentLabel(k, {}), true, k == instrument && i == family && userName.empty());
            rows.push_back({i, k, {}});
            if (vocab == nullptr)
                continue;
            for (const auto* child : vocab->childrenOf(k)) {
                sub.addItem(nextId++,
                    juce::String(juce::CharPointer_UTF8("  \xe2\x86\xb3 ")) + instrumentLabel(k, child->name), true,
                    k == instrument && i == family && userName == child->name);
                // The row holds its own copy of the name, so a later pick does not read the
                // vocabulary.
                rows.push_back({i, k, child->name});
            }
        }
        if (copyOut != nullptr && i == copyFamily)
            *copyOut = sub;
        menu.addSubMenu(fam.name, sub, true, nullptr, i == family);
    }
}

juce::PopupMenu buildInstrumentMenu(int family, int instrument, const std::string& userName, MenuTop top,
    const jorv::library::UserVocab* vocab, int openFamily, std::vector<InstrumentRow>& rows)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&menuInstrumentLook());
    // JUCE reports 0 for a dismissed menu, so ids start at 1. rows is not cleared here and must
    // come in empty.
    int nextId = 1;
    if (top == MenuTop::autoKitPresets) {
        // A whole family also has instrument -1; the negative family tells AUTO from it.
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
            // Skipped before an id is taken or a row pushed, which keeps the two in step.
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
    // The families are all added even when one is wanted, so the copy keeps the ids of the full
    // menu and the same rows serve both. Under KEEP and RANDOM, family 0 opened alone starts at id
    // 3, rows[2].
    addFamilies(menu, nextId, rows, family, instrument, userName, vocab, openFamily, &only);
    if (openFamily >= 0 && openFamily < jorv::library::kFamilyCount)
        return only;
    return menu;
}

void showInstrumentMenu(juce::Component& target, juce::Rectangle<int> screenArea, int family, int instrument,
    const std::string& userName, MenuTop top, const jorv::library::UserVocab* vocab,
    std::function<void(int, int, std::string)> onPick, int openFamily)
{
    auto rows = std::make_shared<std::vector<InstrumentRow>>();
    juce::PopupMenu menu = buildInstrumentMenu(family, instrument, userName, top, vocab, openFamily, *rows);
    auto options = juce::PopupMenu::Options().withTargetComponent(&target).withTargetScreenArea(screenArea);
    // A single family opens inside the target's window rather than in one of its own on the
    // desktop.
    if (openFamily >= 0 && openFamily < jorv::library::kFamilyCount)
        options = options.withParentComponent(target.getTopLevelComponent());
    menu.showMenuAsync(options, [rows, onPick = std::move(onPick)](int result) {
        if (result < 1 || result > static_cast<int>(rows->size()) || !onPick)
            return;
        const InstrumentRow& r = (*rows)[static_cast<std::size_t>(result - 1)];
        onPick(r.family, r.instrument, r.userName);
    });
}

} // namespace jorv::ui
