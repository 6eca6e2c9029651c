// The registry of MIDI-mappable targets: each control that may be learned to a MIDI
// controller is entered once, under a string id with a label and a group, as a value, toggle
// or press with a set function (0-1) and a get function, and the component the mapping
// overlay outlines. A later target with the same id replaces the earlier one.
//
// The adders for the shared widgets drive the widget as a mouse would: the value is stored
// and the widget's own action runs. MIDI mapping (learning, bindings, the overlay) builds on
// this registry.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace jorv::ui {

class IconButton;
class NumField;
class Knob;
class Pill;
class ViewChip;
class SelectField;
class Fader;
class HFader;

// How a target reads a normalised value: a continuous position; on from 0.5 (level-driven,
// so a repeated value clicks nothing); a press fired by every value from 0.5. The lower-case
// names are the same kinds.
enum class TargetKind : std::uint8_t {
    Value = 0,
    Toggle = 1,
    Press = 2,
    value = Value,
    toggle = Toggle,
    press = Press
};

struct MapTarget {
    std::string id;
    std::string label;
    std::string group;
    int kind = static_cast<int>(TargetKind::Value); // a TargetKind, held as its number
    std::function<void(float)> set;
    std::function<float()> get; // may be empty (a press)
    juce::Component* highlight = nullptr; // the widget that shows it, not owned; may be null

    TargetKind targetKind() const { return static_cast<TargetKind>(kind); }
};

class MapRegistry {
public:
    void addValue(std::string id, std::string label, std::string group, TargetKind kind, std::function<void(float)> set,
        std::function<float()> get, juce::Component* highlight);
    void addNum(std::string id, std::string label, std::string group, NumField& field);
    void addKnob(std::string id, std::string label, std::string group, Knob& knob);
    void addToggle(std::string id, std::string label, std::string group, Pill& pill);
    void addToggle(std::string id, std::string label, std::string group, ViewChip& chip);
    void addPress(std::string id, std::string label, std::string group, Pill& pill);
    void addPress(std::string id, std::string label, std::string group, ViewChip& chip);
    void addToggle(std::string id, std::string label, std::string group, IconButton& button);
    void addPress(std::string id, std::string label, std::string group, IconButton& button);
    void addChoice(std::string id, std::string label, std::string group, SelectField& field);
    void addFader(std::string id, std::string label, std::string group, Fader& fader);
    void addFader(std::string id, std::string label, std::string group, HFader& fader);
    // A press with no widget and no reading: any value runs the action.
    void addAction(std::string id, std::string label, std::string group, std::function<void()> action);

    // Registers a target; one with the same id is replaced in place (its position kept).
    void add(MapTarget target);

    // The target of that id, or null.
    const MapTarget* find(const std::string& id) const;
    // Drives the target of that id with a value 0-1; false when there is none.
    bool set(const std::string& id, float v) const;
    // A controller's value by the target's kind: a value target gets it clamped to 0-1, a
    // toggle 1 from 0.5 up and 0 below, a press 1 from 0.5 up and nothing below. An unknown
    // id or a target without a setter is ignored.
    void apply(const std::string& id, float v) const;
    std::size_t size() const { return targets.size(); }
    // The targets in registration order (a replaced one keeps its place).
    const std::vector<MapTarget>& all() const { return targets; }

private:
    std::vector<MapTarget> targets;
    std::unordered_map<std::string, std::size_t> byId;
};

} // namespace jorv::ui
