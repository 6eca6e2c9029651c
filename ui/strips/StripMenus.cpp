// The strip menu behind a strip's name: the instruments, synth presets and kits the strip
// can take, led by the list asked for, and the SAVE entries of its synth or kit.
#include "ui/strips/StripMenus.h"

#include "app/JorvLookAndFeel.h"
#include "app/widgets/InstrumentMenu.h"

#include <memory>
#include <utility>

namespace jorv::ui {

namespace {

// The dash and ellipsis are written as UTF-8 bytes, so this text must go through CharPointer_UTF8
// on its way into a juce::String, as the code below does. A plain conversion would misread the
// bytes.
const char* const kMenuNoneYetPresets = "none yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one";
const char* const kMenuNoneYetProducer = "none yet \xe2\x80\x94 CREATE builds them";

// The look the strip menu uses, made on first use and kept.
theme::Look& menuStripLook()
{
    // A menu keeps only a reference to its look, and showMenuAsync returns while the menu is still
    // open. The look therefore has to outlive the call that builds the menu.
    static theme::Look look;
    return look;
}

// The strip menu under construction: entries numbered from 1, one pick each.
struct MenuStripBuilder {
    // All three are references, so a builder must not outlive the call that made it. Submenus
    // share this one picks list, which keeps ids unique across the whole menu.
    const StripMenuState& state;
    std::vector<StripPick>& picks;
    juce::LookAndFeel& look;

    int add(juce::PopupMenu& menu, const juce::String& text, bool enabled, bool ticked, StripPick pick)
    {
        // The pick goes in first and the new size becomes the id, so id n is picks[n - 1] and 0
        // stays free for the framework's "dismissed". Disabled entries take a slot too, or later
        // ids would drift from their picks.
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
        const bool other = state.synthMode || state.kitMode;
        // addFamilies numbers its own entries, starting from here. With 12 picks already stored,
        // the first instrument is id 13 and must become picks[12].
        int nextId = static_cast<int>(picks.size()) + 1;
        std::vector<InstrumentRow> rows;
        addFamilies(menu, nextId, rows, other ? -1 : state.family, other ? -1 : state.instrument, state.userName,
            state.vocab, -1, nullptr, look);
        // The rows must be appended in the order addFamilies numbered them, with nothing added to
        // picks in between, or an entry would report its neighbour's instrument.
        for (const auto& row : rows) {
            StripPick p;
            p.action = 1;
            p.family = row.family;
            p.instrument = row.instrument;
            p.userName = row.userName;
            picks.push_back(std::move(p));
        }
    }

    void addPresets(juce::PopupMenu& menu)
    {
        menu.addSectionHeader("YOUR PRESETS");
        if (state.userPresets.isEmpty())
            add(menu, juce::String(juce::CharPointer_UTF8(kMenuNoneYetPresets)), false, false, {});
        // The tick and the pick go by name alone. A user preset and a factory preset of the same
        // name are both ticked in synth mode and report identical picks.
        for (const auto& name : state.userPresets)
            add(menu, name, true, state.synthMode && name == state.currentPreset, {2, 0, -1, {}, name});
        menu.addSectionHeader("FACTORY");
        for (const auto& name : state.factoryPresets)
            add(menu, name, true, state.synthMode && name == state.currentPreset, {2, 0, -1, {}, name});
    }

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

    void addSaves(juce::PopupMenu& menu, int save, bool enabled)
    {
        // SAVE AS is the action after SAVE: 3 gives 3 and 4 for the synth, 6 gives 6 and 7 for the
        // kit.
        add(menu, "SAVE", enabled, false, StripPick {.action = save});
        add(menu, juce::String(juce::CharPointer_UTF8("SAVE AS\xe2\x80\xa6")), enabled, false,
            StripPick {.action = save + 1});
    }
};

} // namespace

juce::PopupMenu buildStripMenu(StripList list, const StripMenuState& state, std::vector<StripPick>& picks)
{
    // Entries are appended to picks, which is not cleared here. Ids follow the order in which the
    // add calls run, whatever level of the menu they land in.
    MenuStripBuilder b {state, picks, menuStripLook()};
    juce::PopupMenu menu = b.submenu();
    switch (list) {
    case StripList::instruments: {
        b.addInstruments(menu);
        menu.addSeparator();
        // A submenu is filled before it is attached, because addSubMenu takes the menu by value
        // and later additions would not show.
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
    // The callback runs after this function has returned, so it shares ownership of the picks. It
    // holds no reference to state or target.
    auto picks = std::make_shared<std::vector<StripPick>>();
    juce::PopupMenu menu = buildStripMenu(list, state, *picks);
    auto options = juce::PopupMenu::Options().withTargetComponent(&target);
    if (insideTopLevel)
        options = options.withParentComponent(target.getTopLevelComponent());
    menu.showMenuAsync(options, [picks, onPick = std::move(onPick)](int result) {
        StripPick pick;
        // Dismissal gives 0 and leaves the default pick with action 0. Result 3 reads index 2.
        if (result >= 1 && result <= static_cast<int>(picks->size()))
            pick = (*picks)[static_cast<std::size_t>(result - 1)];
        if (onPick)
            onPick(pick);
    });
}

} // namespace jorv::ui
