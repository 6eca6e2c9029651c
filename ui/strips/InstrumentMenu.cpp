#include "ui/strips/InstrumentMenu.h"

#include "jorv/library/Instruments.h"
#include "ui/strips/NameBox.h"

#include <memory>

namespace jorv::ui {

namespace {

juce::PopupMenu instrumentsMenu(const StripMenuState& state, std::vector<StripPick>& picks)
{
    juce::PopupMenu menu;
    for (int f = 0; f < jorv::library::kFamilyCount; ++f) {
        const auto& family = jorv::library::kFamilies[static_cast<std::size_t>(f)];
        juce::PopupMenu sub;
        for (int i = family.first; i <= family.last; ++i) {
            StripPick p;
            p.kind = 1;
            p.family = f;
            p.instrument = i;
            picks.push_back(p);
            sub.addItem(static_cast<int>(picks.size()), namebox::slotName(f, i, {}), true,
                state.family == f && state.instrument == i);
        }
        menu.addSubMenu(juce::String(family.name).toUpperCase(), sub, true, nullptr, state.family == f);
    }
    return menu;
}

juce::PopupMenu synthMenu(const StripMenuState& state, std::vector<StripPick>& picks, bool withSaves)
{
    juce::PopupMenu menu;
    if (withSaves) {
        picks.push_back({3});
        menu.addItem(static_cast<int>(picks.size()), "SAVE", state.isSynth);
        picks.push_back({4});
        menu.addItem(static_cast<int>(picks.size()), juce::String(juce::CharPointer_UTF8("SAVE AS\xe2\x80\xa6")), state.isSynth);
    }
    const auto section = [&](const juce::String& title, const juce::StringArray& names) {
        menu.addSectionHeader(title);
        for (const auto& name : names) {
            StripPick p;
            p.kind = 2;
            p.text = name;
            picks.push_back(p);
            menu.addItem(static_cast<int>(picks.size()), name, true, name == state.currentPreset);
        }
    };
    section("YOUR PRESETS", state.userPresets);
    section("FACTORY", state.factoryPresetNames);
    return menu;
}

juce::PopupMenu kitMenu(const StripMenuState& state, std::vector<StripPick>& picks, bool withSaves)
{
    juce::PopupMenu menu;
    if (withSaves) {
        picks.push_back({6});
        menu.addItem(static_cast<int>(picks.size()), "SAVE", state.isKit);
        picks.push_back({7});
        menu.addItem(static_cast<int>(picks.size()), juce::String(juce::CharPointer_UTF8("SAVE AS\xe2\x80\xa6")), state.isKit);
    }
    const auto section = [&](const juce::String& title, const juce::StringArray& names, const char* none) {
        menu.addSectionHeader(title);
        if (names.isEmpty())
            menu.addItem(-1, juce::String(juce::CharPointer_UTF8(none)), false);
        for (const auto& name : names) {
            StripPick p;
            p.kind = 5;
            p.text = name;
            picks.push_back(p);
            menu.addItem(static_cast<int>(picks.size()), name, true, state.isKit && name == state.currentKit);
        }
    };
    section("YOUR KITS", state.userKits, "none yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one");
    section("PRODUCER KITS", state.producerKits, "none yet \xe2\x80\x94 CREATE builds them");
    return menu;
}

} // namespace

juce::PopupMenu buildStripMenu(StripList list, const StripMenuState& state, std::vector<StripPick>& picks)
{
    juce::PopupMenu menu;
    switch (list) {
    case StripList::instruments:
        menu = instrumentsMenu(state, picks);
        menu.addSeparator();
        menu.addSubMenu("SYNTH PRESETS", synthMenu(state, picks, false));
        menu.addSubMenu("KITS", kitMenu(state, picks, false));
        break;
    case StripList::synthPresets:
        menu = synthMenu(state, picks, true);
        menu.addSeparator();
        menu.addSubMenu("INSTRUMENTS", instrumentsMenu(state, picks));
        menu.addSubMenu("KITS", kitMenu(state, picks, false));
        break;
    case StripList::kits:
        menu = kitMenu(state, picks, true);
        menu.addSeparator();
        menu.addSubMenu("INSTRUMENTS", instrumentsMenu(state, picks));
        menu.addSubMenu("SYNTH PRESETS", synthMenu(state, picks, false));
        break;
    }
    return menu;
}

void showStripMenu(
    juce::Component& anchor, StripList list, const StripMenuState& state, bool inWindow, StripPickHandler handler)
{
    auto picks = std::make_shared<std::vector<StripPick>>();
    juce::PopupMenu menu = buildStripMenu(list, state, *picks);
    auto options = juce::PopupMenu::Options().withTargetComponent(&anchor);
    if (inWindow)
        options = options.withParentComponent(anchor.getTopLevelComponent());
    menu.showMenuAsync(options, [picks, handler = std::move(handler)](int result) {
        StripPick pick;
        if (result > 0 && result <= static_cast<int>(picks->size()))
            pick = (*picks)[static_cast<std::size_t>(result - 1)];
        if (handler)
            handler(pick);
    });
}

void showInstrumentMenu(juce::Component& component, juce::Rectangle<int> screenArea, int family, int instrument,
    const std::string& userInstrument, int, const jorv::library::UserVocab*,
    std::function<void(int, int, std::string)> callback, int passThrough)
{
    StripMenuState state;
    state.family = family;
    state.instrument = instrument;
    state.roleName = userInstrument;
    auto picks = std::make_shared<std::vector<StripPick>>();
    juce::PopupMenu menu = instrumentsMenu(state, *picks);
    if (passThrough >= 0 && passThrough < jorv::library::kFamilyCount) {
        // Open straight on that family's instruments.
        juce::PopupMenu::MenuItemIterator it(menu);
        for (int f = 0; it.next(); ++f)
            if (f == passThrough && it.getItem().subMenu != nullptr) {
                menu = *it.getItem().subMenu;
                break;
            }
    }
    auto options = juce::PopupMenu::Options().withTargetScreenArea(screenArea).withParentComponent(
        component.getTopLevelComponent());
    menu.showMenuAsync(options, [picks, callback = std::move(callback)](int result) {
        if (result <= 0 || result > static_cast<int>(picks->size()) || !callback)
            return;
        const StripPick& p = (*picks)[static_cast<std::size_t>(result - 1)];
        callback(p.family, p.instrument, p.name);
    });
}

} // namespace jorv::ui
