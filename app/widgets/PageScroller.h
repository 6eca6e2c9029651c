// A page in a scrolling frame, for the settings window's tabs whose pages can be higher than
// the window: the page is as wide as the frame (less the scroll bar while one shows) and as
// high as the frame or its content, whichever is more, so it is never squeezed; a vertical
// scroll bar shows exactly when the content is higher than the frame. The page is shown and
// hidden with the frame, so a page that starts and stops work as its tab shows and hides
// (visibilityChanged) does so inside the frame too.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace jorv::ui {

class PageScroller : public juce::Component {
public:
    PageScroller(std::unique_ptr<juce::Component> page, int contentHeight);
    // A page owned elsewhere; it may go before the frame does.
    PageScroller(juce::Component& page, int contentHeight);
    ~PageScroller() override;

    // The page's natural height changed: lays the page out again when it differs.
    void setContentHeight(int height);
    // Scrolls to `fraction` of the way down (0 the top, 1 the end; clamped).
    void scrollTo(float fraction);
    // The page being scrolled (owned by the viewport).
    juce::Component* viewed() const { return viewport.getViewedComponent(); }

    void resized() override;
    void visibilityChanged() override;

    juce::Viewport viewport;
    int contentHeight = 0;
};

} // namespace jorv::ui
