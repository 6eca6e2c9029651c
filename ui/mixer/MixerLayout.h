// The mixer's geometry and its insert-drag text as plain numbers, so that tests check them
// without a window: a strip's column (its fixed budget, wave height and how many insert rows
// fit), its header areas, the panel's strip widths and scrolling, the volume scale's marks,
// and where a dragged insert would land.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace jorv::ui::mixer {

inline constexpr int kChannels = 56; // ids 0-23 players, 24-55 extra live-input channels
inline constexpr int kPlayers = 24;
inline constexpr int kHeaderHeight = 18; // the panel's header band
inline constexpr int kAddColumnWidth = 41;
inline constexpr int kAddBoxHeight = 37;

// A strip of height h: the fixed budget, the wave's height and the insert rows that fit.
struct StripColumn {
    int reserve = 0;
    int waveHeight = 36;
    int visibleSlots = 0;
    int spare = 0; // what is left for the volume fader
    bool roomy = false; // spare >= 120
};
StripColumn stripColumn(int height, int slotRows, bool inputsShown);

// The header cell's parts: badge, name area, instrument button, stepper and the detail line.
struct StripHeader {
    juce::Rectangle<int> badge, nameArea, instrument, stepper, detailArea;
};
StripHeader stripHeader(juce::Rectangle<int> cell, bool extra);

// The panel's strips for its size and the number shown.
struct PanelLayout {
    int stripWidth = 96; // without the 1-pixel gap
    int visibleStrips = 0;
    int contentWidth = 0;
    bool overflows = false;
    int stripHeight = 0;
    int step() const { return stripWidth + 1; }
};
PanelLayout panelLayout(int width, int height, int count, bool hasInputs);

// The scroll offset kept inside the content.
int clampScroll(int scroll, int contentWidth, int width);

// The scroll bar's thumb for a panel of width x height.
struct Thumb {
    int trackHeight = 0;
    int width = 0;
    int x = 0;
    int y = 0; // the drawn thumb's top
    juce::Rectangle<int> hit; // hover and click rectangle: 3 pixels above and below the drawn thumb
};
Thumb thumb(int width, int height, int contentWidth, int scroll);

// Where the panel scrolls to show channel position k (-1: it stays).
std::optional<int> scrollToShow(int k, int stripWidth, int scroll, int width, int contentWidth, bool hasInputs);

// The volume scale: the marks drawn for a fader at `bounds`, top to bottom in label order,
// a mark within 11 pixels of the last drawn one left out.
struct ScaleMark {
    int y = 0;
    int left = 0;
    juce::String label;
};
std::vector<ScaleMark> volumeScale(juce::Rectangle<int> fader);

// The dragged insert's text: "jorv-fx", the channel id and the slot's order position on
// three lines.
juce::String fxDragText(int channel, int slot);
bool isFxDrag(const juce::String& text);
struct FxDragSource {
    int channel = -1;
    int slot = -1;
};
// Reads the channel and slot of a drag text; nothing with fewer than three lines. A line
// without a leading number reads 0; the numbers are not checked.
std::optional<FxDragSource> readFxDrag(const juce::String& text);

// Where a drag would put the insert: all -1 when it would not.
struct FxDrop {
    int channel = -1;
    int from = -1;
    int to = -1;
    int markerSlot = -1;
    int after = -1;
    bool operator==(const FxDrop&) const = default;
};
// The drop for a pointer at height y over a strip whose laid-out slots have the given
// vertical centres (top + height / 2), dragging order position `from`.
FxDrop fxDropAt(int channel, int from, const std::vector<int>& slotCentres, int y);

} // namespace jorv::ui::mixer
