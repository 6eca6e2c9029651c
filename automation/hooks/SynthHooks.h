// The scripted synth hooks read once at start-up ("JORV_SYNTH", "JORV_SUSTAIN",
// "JORV_PRESET_MENU", "JORV_SYNTH_PAGE", "JORV_SYNTH_CARD", "JORV_SYNTH_GEOM",
// "JORV_PRESET_SAVE" and the two delays) into a plan of what runs when; the main window
// carries the plan out. Unset and empty variables plan nothing. Strips count from 0 and are
// clamped to 0-7; times are milliseconds from the moment the hooks run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui::synthhooks {

// "OSC", "FILTER", "AMP" or "MOD" in any letter case: the editor page 0-3; else -1.
int pageOfWord(std::string_view word);

struct PresetItem {
    int strip = 0;
    std::string name; // trimmed
};

struct SustainItem {
    int strip = 0;
    bool markers = false; // start and end given
    double start = 0.0;
    double end = 0.0;
};

struct MenuPress {
    int strip = 0;
    bool secondPress = false;
    int at = 2500;
};

struct PageOpen {
    int strip = 0;
    int page = 0;
};

struct CardItem {
    int strip = 0;
    int page = 0;
};

struct SaveItem {
    int strip = 0;
    std::string name; // as typed; the main window cleans it
};

struct Plan {
    int delay = -1; // JORV_SYNTH_DELAY, -1 when unset
    std::optional<std::vector<PresetItem>> presets;
    std::optional<std::vector<SustainItem>> sustains;
    std::optional<MenuPress> menu;
    std::optional<PageOpen> page;
    std::optional<std::vector<CardItem>> cards; // items with a page word only
    std::optional<int> geomAt;
    std::optional<SaveItem> save;

    // Shift of every hook but the menu: the delay when positive, else 0.
    int shift() const { return delay > 0 ? delay : 0; }
    // When the presets and the sustain items run; nothing means at once, while the window is
    // being built.
    std::optional<int> presetsAt() const;
    std::optional<int> sustainAt() const;
    int pageAt() const { return shift() + 600; }
    int cardsAt() const { return shift() + 700; }
    int saveAt() const { return shift() + 1500; }
};

// The plan from the environment as `value` reads it (nothing for an unset variable).
Plan readPlan(const std::function<std::optional<std::string>(const char*)>& value);

} // namespace jorv::ui::synthhooks
