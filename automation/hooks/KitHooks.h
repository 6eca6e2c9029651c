// The scripted kit hooks: "JORV_KIT..." variables read once while the main window is built,
// turned into a plan of kit actions, each with the delay after which it runs (milliseconds
// from the moment the hooks are read). The plan is plain values, free of any window; the
// window runs each action on the message thread through the same operations as the user.
//
//   JORV_KIT_DELAY    the base delay D (400 when unset or empty)
//   JORV_KIT          strips whose KIT button is clicked, at D
//   JORV_KIT_OPEN     strip:name items, stored kits put on players, at D + 200
//   JORV_KIT_SAVE     strip:name[:ms], the player's kit saved under the cleaned name
//   JORV_KIT_STEP     strip:kit|pad:direction[@ms] items, a kit cycled or a pad stepped
//   JORV_KIT_DROP     strip:fx:fy:path, a file dropped on the strip's kit face, at D + 2000
//   JORV_KIT_PROJECT  path[@ms], the project saved there (4000 ms when no time is given)
//   JORV_KIT_PAD      strip:pad:action[@ms] items: m, play, sc, duck or drv=value
//   JORV_KIT_GEOM     ms (2500 below 2), the kit faces' layout logged
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::hooks {

struct KitAction {
    enum class Kind { kitButtons, open, save, cycle, step, drop, project, pad, geometry };
    Kind kind = Kind::kitButtons;
    int delayMs = 0;
    std::vector<int> strips; // kitButtons: clamped to 0-7, in order
    std::vector<std::pair<int, std::string>> opens; // open: strip and trimmed name
    int strip = 0; // clamped to 0-7
    std::string stripText; // the strip field as written
    std::string name; // save: as written (the window cleans it)
    int direction = 0; // cycle, step
    int pad = 0; // step, pad: 0-7
    std::string padText; // pad: as written
    double fx = 0.0, fy = 0.0; // drop: fractions of the face
    std::string path; // drop, project
    std::string action; // pad: trimmed, lower case

    friend bool operator==(const KitAction&, const KitAction&) = default;
};

// The plan the variables ask for, in the order they are read; `lookup` gives a variable's
// value (nothing when unset). Unset and empty variables add nothing.
std::vector<KitAction> kitHookPlan(const std::function<std::optional<std::string>(const char*)>& lookup);

} // namespace jorv::ui::hooks
