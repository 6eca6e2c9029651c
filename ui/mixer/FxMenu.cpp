/*
 * Turns a slot's state into a list of plain menu records, shows them as a popup and runs the
 * chosen one on the rack. menuItems() decides texts, ticks and order, showMenu() builds the JUCE
 * menus from them, and apply() makes the change once an entry is chosen, after showMenu() has
 * returned. stepWords() stands apart and supplies the texts for the editor's lists.
 */
#include "ui/mixer/FxMenu.h"

#include "app/JorvLookAndFeel.h"
#include "jorv/fx/Tuner.h"

#include <cmath>
#include <cstring>

namespace jorv::ui::fxui {

namespace {

const jorv::fx::Slot* slotAt(const jorv::fx::Rack& rack, int position)
{
    return rack.at(position);
}

// One look for every insert menu, made on first use and kept until exit.
theme::Look& menuLook()
{
    // Menus are shown asynchronously and still need their look after showMenu() has returned, so
    // it cannot be a local of that call.
    static auto* look = new theme::Look();
    return *look;
}

} // namespace

std::vector<MenuItem> menuItems(const jorv::fx::Rack& rack, int position)
{
    static constexpr int kAll[] = {1, 2, 3, 4, 5, 6, 7};
    const auto* slot = slotAt(rack, position);
    // Kind 0 counts as empty here, so a position without a slot gives the same list as an empty
    // slot, with nothing ticked.
    const int current = slot != nullptr ? static_cast<int>(slot->kind.get()) : 0;
    const bool filled = current != 0;
    std::vector<MenuItem> items;
    if (filled) {
        const bool bypassed = slot->bypass.get();
        items.push_back({bypassed ? "TURN ON" : "BYPASS", MenuItem::Act::flipBypass, 0, false, false});
    }
    for (int kind : kAll)
        items.push_back({jorv::fx::nameOf(static_cast<jorv::fx::Effect>(kind)), MenuItem::Act::setKind, kind,
            kind == current, filled});
    if (filled)
        items.push_back({"REMOVE", MenuItem::Act::remove, 0, false, false});
    return items;
}

void apply(jorv::fx::Rack& rack, int position, const MenuItem& item)
{
    auto* slot = rack.at(position);
    if (slot == nullptr)
        return;
    switch (item.act) {
    case MenuItem::Act::setKind:
        rack.setKind(position, static_cast<jorv::fx::Effect>(item.kind));
        break;
    case MenuItem::Act::flipBypass:
        slot->bypass.set(!slot->bypass.get());
        break;
    case MenuItem::Act::remove:
        rack.setKind(position, jorv::fx::Effect::empty);
        break;
    }
}

void showMenu(jorv::fx::Rack& rack, int position, juce::Component& target, std::function<void()> changed)
{
    const auto items = menuItems(rack, position);
    juce::PopupMenu menu;
    juce::PopupMenu replace;
    menu.setLookAndFeel(&menuLook());
    replace.setLookAndFeel(&menuLook());
    bool hasReplace = false;
    for (const auto& item : items) {
        juce::PopupMenu::Item entry(item.text);
        entry.setTicked(item.ticked);
        // The action runs later, so item and changed are copied. The rack is held by reference and
        // must outlive the open menu.
        entry.setAction([&rack, position, item, changed] {
            apply(rack, position, item);
            if (changed)
                changed();
        });
        if (item.inReplace) {
            replace.addItem(std::move(entry));
            hasReplace = true;
            continue;
        }
        if (item.act == MenuItem::Act::remove) {
            // Adding the submenu here puts it above the separator and REMOVE. Clearing hasReplace
            // keeps the check after the loop from adding it twice.
            if (hasReplace)
                menu.addSubMenu("REPLACE WITH", replace);
            hasReplace = false;
            menu.addSeparator();
        }
        menu.addItem(std::move(entry));
    }
    if (hasReplace)
        menu.addSubMenu("REPLACE WITH", replace);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target));
}

juce::StringArray stepWords(const jorv::fx::ParamInfo& info)
{
    juce::StringArray words;
    const char* name = info.name != nullptr ? info.name : "";
    if (std::strcmp(name, "KEY") == 0) {
        // The words are in pitch class order with C as 0, like the editor's note names.
        words.addArray({"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"});
        return words;
    }
    if (std::strcmp(name, "SCALE") == 0) {
        for (int s = 0; s <= 12; ++s)
            words.add(juce::String(jorv::tune::scaleName(static_cast<jorv::tune::Scale>(s))).toUpperCase());
        return words;
    }
    if (std::strcmp(name, "VOICE") == 0) {
        words.addArray({"HIGH", "MID", "LOW"});
        return words;
    }
    if (!(info.step > 0.0f))
        return words;
    // Word k belongs to lo + k * step and both ends count, so 1 to 8 by 1 gives n = 7 and eight
    // words.
    const long long n = std::llround((info.hi - info.lo) / info.step);
    if (n < 0)
        return words;
    const juce::String unit = juce::String(info.unit != nullptr ? info.unit : "").toUpperCase();
    for (long long k = 0; k <= n; ++k)
        words.add(juce::String(std::llround(static_cast<double>(k) * info.step + info.lo)) + " " + unit);
    return words;
}

} // namespace jorv::ui::fxui
