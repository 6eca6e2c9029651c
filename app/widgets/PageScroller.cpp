#include "app/widgets/PageScroller.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

PageScroller::PageScroller(std::unique_ptr<juce::Component> page, int height)
    : contentHeight(height)
{
    viewport.setViewedComponent(page.release(), true);
    viewport.setScrollBarsShown(true, false, false, false);
    addAndMakeVisible(viewport);
    visibilityChanged(); // the viewport shows the page; the frame is not shown yet
}

PageScroller::PageScroller(juce::Component& page, int height)
    : contentHeight(height)
{
    viewport.setViewedComponent(&page, false);
    viewport.setScrollBarsShown(true, false, false, false);
    addAndMakeVisible(viewport);
    visibilityChanged();
}

PageScroller::~PageScroller() = default;

void PageScroller::setContentHeight(int height)
{
    if (height == contentHeight)
        return;
    contentHeight = height;
    resized();
}

void PageScroller::scrollTo(float fraction)
{
    auto* page = viewed();
    if (page == nullptr)
        return;
    const int range = std::max(0, page->getHeight() - viewport.getViewHeight());
    const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    viewport.setViewPosition(0, static_cast<int>(std::lround(f * static_cast<float>(range))));
}

void PageScroller::visibilityChanged()
{
    if (auto* page = viewed())
        page->setVisible(isVisible());
}

void PageScroller::resized()
{
    viewport.setBounds(getLocalBounds());
    auto* page = viewed();
    if (page == nullptr)
        return;
    // Whether the bar shows follows from the heights alone, so the page's width is right at
    // once rather than one layout late.
    const bool scrolls = contentHeight > getHeight();
    const int width = std::max(0, getWidth() - (scrolls ? viewport.getScrollBarThickness() : 0));
    const juce::Rectangle<int> want(0, 0, width, std::max(getHeight(), contentHeight));
    if (page->getBounds() != want)
        page->setBounds(want);
}

} // namespace jorv::ui
