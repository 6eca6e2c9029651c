#include "app/widgets/Uncovered.h"

#include <algorithm>
#include <span>

namespace jorv::ui {

namespace {

// Whether a sibling paints every pixel of its bounds itself.
bool coversItsBounds(const juce::Component& sibling)
{
    return sibling.isVisible() && sibling.isOpaque() && !sibling.isTransformed() && sibling.getAlpha() >= 1.0f;
}

bool anyTransformed(const juce::Component& c)
{
    for (const auto* level = &c; level != nullptr; level = level->getParentComponent())
        if (level->isTransformed())
            return true;
    return false;
}

// The walk up from `c`: `visit(parent, laterSiblings, offset)` for each level, `offset` being
// c's origin in the parent's coordinates; stops when `visit` returns false. The siblings are
// read straight from the parent's list: a window holds many, and this runs for every moving
// part on every frame.
template <typename Visit> void eachLevel(const juce::Component& c, Visit&& visit)
{
    juce::Point<int> offset;
    for (const juce::Component* level = &c;;) {
        const auto* parent = level->getParentComponent();
        if (parent == nullptr)
            return;
        offset += level->getPosition();
        const auto& children = parent->getChildren();
        auto* const end = children.end();
        auto* later = std::find(children.begin(), end, level);
        if (later != end)
            ++later;
        if (!visit(*parent, std::span<juce::Component* const>(later, end), offset))
            return;
        level = parent;
    }
}

} // namespace

juce::RectangleList<int> uncoveredArea(const juce::Component& c, juce::Rectangle<int> area)
{
    juce::RectangleList<int> region(area.getIntersection(c.getLocalBounds()));
    if (region.isEmpty() || anyTransformed(c))
        return region;
    juce::Point<int> origin;
    eachLevel(c, [&](const juce::Component& parent, std::span<juce::Component* const> later, juce::Point<int> offset) {
        region.offsetAll(offset - origin);
        origin = offset;
        region.clipTo(parent.getLocalBounds());
        for (const auto* sibling : later) {
            if (region.isEmpty())
                break;
            if (region.intersectsRectangle(sibling->getBounds()) && coversItsBounds(*sibling))
                region.subtract(sibling->getBounds());
        }
        return !region.isEmpty();
    });
    region.offsetAll(-origin);
    return region;
}

void repaintUncovered(juce::Component& c, juce::Rectangle<int> area)
{
    // A hidden component repaints nothing: its neighbours are not looked at either.
    if (!c.isVisible())
        return;
    // Most repaints stay one rectangle: it is worked out without a list, and a list only when
    // a sibling splits it.
    auto box = area.getIntersection(c.getLocalBounds());
    if (box.isEmpty())
        return;
    if (anyTransformed(c)) {
        c.repaint(box);
        return;
    }
    bool split = false;
    juce::Point<int> origin;
    eachLevel(c, [&](const juce::Component& parent, std::span<juce::Component* const> later, juce::Point<int> offset) {
        box += offset - origin;
        origin = offset;
        box = box.getIntersection(parent.getLocalBounds());
        for (const auto* sibling : later) {
            if (box.isEmpty())
                break;
            const auto bounds = sibling->getBounds();
            if (!bounds.intersects(box) || !coversItsBounds(*sibling))
                continue;
            if (bounds.contains(box))
                box = {};
            else if (!box.reduceIfPartlyContainedIn(bounds))
                split = true;
        }
        return !split && !box.isEmpty();
    });
    if (split) {
        for (const auto& part : uncoveredArea(c, area))
            c.repaint(part);
        return;
    }
    if (!box.isEmpty())
        c.repaint(box - origin);
}

} // namespace jorv::ui
