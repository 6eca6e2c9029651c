#include "app/widgets/Uncovered.h"

namespace jorv::ui {

namespace {

// Whether a sibling paints every pixel of its bounds itself.
bool coversItsBounds(const juce::Component& sibling)
{
    return sibling.isVisible() && sibling.isOpaque() && !sibling.isTransformed() && sibling.getAlpha() >= 1.0f;
}

} // namespace

juce::RectangleList<int> uncoveredArea(const juce::Component& c, juce::Rectangle<int> area)
{
    juce::RectangleList<int> region(area.getIntersection(c.getLocalBounds()));
    for (const auto* level = &c; level != nullptr; level = level->getParentComponent())
        if (level->isTransformed())
            return region;
    juce::Point<int> offset; // c's origin in the coordinates of `level`'s parent
    for (const juce::Component* level = &c; level != nullptr && !region.isEmpty();) {
        const auto* parent = level->getParentComponent();
        if (parent == nullptr)
            break;
        offset += level->getPosition();
        region.offsetAll(level->getPosition());
        region.clipTo(parent->getLocalBounds());
        const int index = parent->getIndexOfChildComponent(level);
        for (int i = index + 1; i < parent->getNumChildComponents() && !region.isEmpty(); ++i) {
            const auto* sibling = parent->getChildComponent(i);
            if (coversItsBounds(*sibling))
                region.subtract(sibling->getBounds());
        }
        level = parent;
    }
    region.offsetAll(-offset);
    return region;
}

void repaintUncovered(juce::Component& c, juce::Rectangle<int> area)
{
    for (const auto& part : uncoveredArea(c, area))
        c.repaint(part);
}

} // namespace jorv::ui
