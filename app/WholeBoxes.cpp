#include "app/WholeBoxes.h"

#include "app/Diagnostics.h"

#include <map>

namespace jorv::app {

bool cutsAChild(juce::Rectangle<int> size, const juce::Array<juce::Rectangle<int>>& shownChildren)
{
    const juce::Rectangle<int> inside(0, 0, size.getWidth(), size.getHeight());
    for (const auto& child : shownChildren)
        if (!child.isEmpty() && !inside.contains(child))
            return true;
    return false;
}

bool mendShrunkBox(juce::AlertWindow& box)
{
    juce::Array<juce::Rectangle<int>> shown;
    for (auto* child : box.getChildren())
        if (child->isVisible())
            shown.add(child->getBounds());
    if (!cutsAChild(box.getLocalBounds(), shown))
        return false;
    // The box's layout runs again on a change of look (its size from its content, kept
    // centred where it stands). A box made by the framework's current look was given more
    // room than that layout, its buttons moved 25 px right and 40 down and the box 50 px
    // larger each way; where the buttons stood so, it gets that room again.
    juce::Array<juce::Point<int>> buttonsWere;
    for (auto* child : box.getChildren())
        if (dynamic_cast<juce::TextButton*>(child) != nullptr)
            buttonsWere.add(child->getPosition());
    box.sendLookAndFeelChange();
    const juce::Point<int> roomy(25, 40);
    const int grow = 50;
    bool moved = !buttonsWere.isEmpty();
    int i = 0;
    for (auto* child : box.getChildren())
        if (dynamic_cast<juce::TextButton*>(child) != nullptr)
            moved = moved && buttonsWere[i++] == child->getPosition() + roomy;
    if (moved) {
        box.setBounds(box.getBounds().withSizeKeepingCentre(box.getWidth() + grow, box.getHeight() + grow));
        for (auto* child : box.getChildren())
            if (dynamic_cast<juce::TextButton*>(child) != nullptr)
                child->setTopLeftPosition(child->getPosition() + roomy);
    }
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(box.getScreenBounds());
    if (display == nullptr || !display->userArea.contains(box.getScreenBounds())) {
        if (display == nullptr)
            display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        if (display != nullptr)
            box.setBounds(box.getBounds().withPosition(
                display->userArea.getCentre() - juce::Point<int>(box.getWidth() / 2, box.getHeight() / 2)));
    }
    return true;
}

void mendShrunkBoxes()
{
    // Tries per box still on the desktop.
    static std::map<juce::Component*, int> tries;
    auto& desktop = juce::Desktop::getInstance();
    std::map<juce::Component*, int> still;
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        auto* box = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i));
        if (box == nullptr || !box->isVisible())
            continue;
        int& n = still[box];
        if (const auto seen = tries.find(box); seen != tries.end())
            n = seen->second;
        if (n >= kBoxMendTries)
            continue;
        const auto before = box->getBounds();
        if (mendShrunkBox(*box)) {
            if (n == 0)
                ui::diag::log("window: box \"" + box->getName() + "\" shown at " + juce::String(before.getWidth()) + "x"
                    + juce::String(before.getHeight()) + ", laid out again at " + juce::String(box->getWidth()) + "x"
                    + juce::String(box->getHeight()));
            ++n;
        }
    }
    tries.swap(still);
}

} // namespace jorv::app
