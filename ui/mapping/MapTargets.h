// Stand-in for the registry of MIDI-mappable targets: filled by the window's
// MainComponent::buildMapTargets once MIDI mapping is built; empty until then.
#pragma once

#include <string>
#include <unordered_map>

namespace jorv::ui {

struct MapTarget {
    enum Kind : int { value = 0, toggle = 1, press = 2 };
    std::string id;
    int kind = value;
};

class MapRegistry {
public:
    void add(MapTarget target) { byId[target.id] = std::move(target); }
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
