// How a settings page finds and reports the height it needs. PageStack cuts rows off the top
// of a page, each taking the height it asks or what is left, and counts the heights asked:
// `asked` plus the page's margins is the height the page needs to show every row whole.
// ContentHeight holds that height and tells the frame scrolling the page (PageScroller) when
// it changes, so the frame gives the page that much when the room is lower.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>

namespace jorv::ui {

struct PageStack {
    explicit PageStack(juce::Rectangle<int> room)
        : area(room)
    {
    }

    // The next `height` pixels, or what is left of them.
    juce::Rectangle<int> take(int height)
    {
        asked += std::max(0, height);
        return area.removeFromTop(std::clamp(height, 0, area.getHeight()));
    }
    // Counts a row laid out elsewhere in the rest of the area (the rows of a grid helper, a
    // part that stretches to fill what is left) at its least height.
    void count(int height) { asked += std::max(0, height); }

    juce::Rectangle<int> area; // what is left
    int asked = 0;
};

// What a page tells the frame that scrolls it: the height it needs to show every item whole
// (a part that stretches to fill the page counted at its least), as its last layout found
// it. A page whose items come and go reports the new height from its layout.
class ContentHeight {
public:
    int contentHeight() const { return needed; }
    // Told when the content height changes.
    std::function<void(int height)> onContentHeight;

protected:
    void reportContentHeight(int height)
    {
        if (height == needed)
            return;
        needed = height;
        if (onContentHeight)
            onContentHeight(height);
    }

private:
    int needed = 0;
};

} // namespace jorv::ui
