// The samples browser's MAP view: every entry as a dot on a plane of brightness (dark to
// bright) and drive (soft to distorted), or in the circle layout gathered into one sector per
// family or genre, brightness moving a dot from the centre to the rim and drive placing it
// within its sector. Dots are coloured by family; entries the filters leave out stay as faint
// squares that cannot be hovered or pressed. Hovering shows the name and tags, a press picks
// (auditions) and a press that moves 5 px drags.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace jorv::ui {

class SampleMap : public juce::Component {
public:
    struct Dot {
        float x = 0.5f; // brightness 0-1
        float y = 0.5f; // drive 0-1
        int group = 0; // index into the group labels
        int family = -1; // 0-7; -1 without traits
        juce::String name;
        juce::String tip; // the hover box's second line
    };

    SampleMap();

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    // The margin and plot of the current size and layout.
    juce::Point<float> margin() const;
    // A dot's position in the component.
    juce::Point<float> position(const Dot& d) const;
    // The dot under a point (lit dots only, within 6 px, the lower index on a tie); -1 none.
    int hit(juce::Point<float> at) const;
    // The hover box of a dot (kept 4 px inside the map); empty when the map is too small.
    juce::Rectangle<int> hoverBox(int dot) const;

    std::function<void(int dot)> onPick;
    std::function<void(int dot, const juce::MouseEvent& e)> onDrag;

    std::vector<Dot> dots;
    std::vector<bool> mask; // one per dot: passes the browser's filters
    std::vector<juce::String> groups; // labels; the last is the catch-all
    int layout = 0; // 0 circle, 1 plane
    int hoverDot = -1;
    int auditionDot = -1;
    int pressedDot = -1;
    bool dragStarted = false;

    // Labels and dots for a list of browser entries (fields brightness, drive, hasTraits,
    // family, genreText, name, instrumentText, bpmText, keyText), grouped by family or by
    // the eight most common genres and "OTHER". Returns whether the labels changed; replaces
    // the dots, lights every one, and repaints.
    template <class Entry> bool rebuild(const std::vector<Entry>& entries, bool byGenre);

    static const std::vector<juce::String>& familyLabels();

private:
    bool takeGroups(std::vector<juce::String> labels);
};

template <class Entry> bool SampleMap::rebuild(const std::vector<Entry>& entries, bool byGenre)
{
    std::vector<juce::String> labels;
    std::map<juce::String, int> genreGroup;
    if (!byGenre) {
        labels = familyLabels();
    } else {
        std::map<juce::String, int> counts;
        for (const auto& e : entries)
            if (e.genreText.isNotEmpty())
                ++counts[e.genreText];
        std::vector<std::pair<juce::String, int>> ranked(counts.begin(), counts.end());
        // Most first; equal counts in name order.
        std::stable_sort(
            ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (std::size_t i = 0; i < ranked.size() && i < 8; ++i) {
            genreGroup[ranked[i].first] = static_cast<int>(i);
            labels.push_back(ranked[i].first.toUpperCase());
        }
        labels.push_back("OTHER");
    }
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    std::vector<Dot> built;
    built.reserve(entries.size());
    for (const auto& e : entries) {
        Dot d;
        d.x = e.hasTraits ? e.brightness : 0.5f;
        d.y = e.hasTraits ? e.drive : 0.5f;
        d.family = e.hasTraits ? e.family : -1;
        if (!byGenre) {
            d.group = e.family >= 0 && e.family <= 7 ? e.family : 7;
        } else {
            const auto it = genreGroup.find(e.genreText);
            d.group = it != genreGroup.end() ? it->second : static_cast<int>(labels.size()) - 1;
        }
        d.name = e.name;
        juce::String tip = e.instrumentText.isEmpty() ? juce::String("?") : e.instrumentText.toUpperCase();
        if (e.bpmText.isNotEmpty())
            tip << dot << e.bpmText;
        if (e.keyText.isNotEmpty())
            tip << dot << e.keyText;
        if (!e.hasTraits)
            tip << dot << "not measured yet";
        d.tip = tip;
        built.push_back(std::move(d));
    }
    const bool changed = takeGroups(std::move(labels));
    dots = std::move(built);
    mask.assign(dots.size(), true);
    repaint();
    return changed;
}

} // namespace jorv::ui
