// Stand-in for the registry of MIDI-mappable targets: panels register their targets with the
// ids, labels and groups under which bindings are saved, and the functions that set and read
// them. MIDI mapping (a later piece of work) reads the registry; until then it is only filled.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace juce {
class Component;
}

namespace jorv::ui {

// 0 a value from 0 to 1, 1 a toggle (on from 0.5), 2 a press.
enum class TargetKind : int { value = 0, toggle = 1, press = 2 };

struct MapTarget {
    enum Kind : int { value = 0, toggle = 1, press = 2 };
    std::string id;
    int kind = value;
    std::string label;
    std::string group;
    std::function<void(float)> set;
    std::function<float()> get;
    juce::Component* component = nullptr; // may be null
};

class MapRegistry {
public:
    void add(MapTarget target) { byId[target.id] = std::move(target); }
    // One target driven by two functions (values 0 to 1); replaces a target of the same id.
    void addValue(std::string id, std::string label, std::string group, TargetKind kind, std::function<void(float)> set,
        std::function<float()> get, juce::Component* component)
    {
        MapTarget target;
        target.id = std::move(id);
        target.kind = static_cast<int>(kind);
        target.label = std::move(label);
        target.group = std::move(group);
        target.set = std::move(set);
        target.get = std::move(get);
        target.component = component;
        add(std::move(target));
    }
    // The target of that id, or null.
    const MapTarget* find(const std::string& id) const
    {
        const auto it = byId.find(id);
        return it != byId.end() ? &it->second : nullptr;
    }
    std::size_t size() const { return byId.size(); }

private:
    std::unordered_map<std::string, MapTarget> byId;
};

} // namespace jorv::ui
