/*
 * Divides the window by cutting pieces off one shrinking rectangle, so the order of the cuts is
 * the layout: bars at the top, the bottom row, side panels from the left, the edit window, and the
 * eight strips from what remains. The scenes, share and create panels are not cut out; they hang
 * from the right edge over the rest.
 */
#include "ui/hub/HubLayout.h"

#include <algorithm>

namespace jorv::ui::hub {

juce::Point<int> scenesPanelSize(int rows, int columns)
{
    if (rows < 0 || columns < 0)
        return {710, 383};
    // Three rows of two columns give 2 * 117 + 125 = 359 by 3 * 55 + 108 = 273; below two columns
    // the width stays 324.
    return {columns >= 2 ? columns * 117 + 125 : 324, rows * 55 + 108};
}

LayoutOut layOut(const LayoutIn& in)
{
    LayoutOut out;
    const int w = std::max(0, in.width);
    const int h = std::max(0, in.height);
    out.whole = {0, 0, w, h};

    // The panels that hang from the right edge under the master bar.
    if (in.scenesVisible) {
        const auto size = scenesPanelSize(in.gridRows, in.gridColumns);
        const int pw = std::min(size.x, w);
        // The inner max keeps the clamp's upper bound from falling below 0 in a window shorter
        // than 53, which std::clamp does not allow.
        const int ph = std::clamp(size.y, 0, std::max(0, h - 53));
        out.scenes = {w - pw, 53, pw, ph};
    }
    if (in.shareVisible) {
        const int pw = std::min(w, 440);
        out.share = {w - pw, 53, pw, std::max(0, std::min(h, 368) - 53)};
    }
    if (in.createVisible) {
        const int pw = std::min(w, 721);
        out.create = {w - pw, 53, pw, std::max(0, std::min(h, 412) - 53)};
    }

    juce::Rectangle<int> band = out.whole;
    out.masterBar = band.removeFromTop(kMasterBarHeight);
    if (in.recoveryBar) {
        out.recoveryBar = band.removeFromTop(kRecoveryBarHeight);
        band.removeFromTop(1);
    }
    juce::Rectangle<int> bottom = band.removeFromBottom(kBottomRowHeight);
    out.editTab = bottom.removeFromLeft(in.editWordWidth + 21);
    out.masterFx = bottom;

    if (in.samplesTab)
        out.samplesTab = band.removeFromLeft(kSamplesTabWidth);
    if (in.samplesVisible)
        out.samples = band.removeFromLeft(w < 1240 ? 340 : 420);
    // The two cases meet without a jump: at 1160 the second gives 1160 - 820 = 340, and it grows
    // to 600 at 1420.
    if (in.tracksVisible)
        out.tracks = band.removeFromLeft(w < 1160 ? 340 : std::min(600, w - 820));
    // Taken before the edit window is cut off, so the strip area and the mixer keep the full
    // height and the edit window overlaps their lower part.
    out.stripArea = band;
    if (in.mixerVisible)
        out.mixer = band;

    if (in.editOpen) {
        // A third of the band, but at least 210 and never more than there is: 900 gives 300, 450
        // gives 210, 150 gives 150.
        const int eh = std::min(band.getHeight(), std::max(kEditMinHeight, band.getHeight() / 3));
        out.editWindow = band.removeFromBottom(eh);
        band.removeFromBottom(1);
        // Shortens the scenes panel, which starts at 53, to end a pixel above the edit window.
        if (in.scenesVisible)
            out.scenes.setHeight(std::max(0, std::min(out.scenes.getHeight(), out.editWindow.getY() - 1 - 53)));
    }

    // Two columns of four rows in reading order; neighbours overlap by one pixel.
    const int x = band.getX();
    const int y = band.getY();
    // The extra pixel makes the overlap: a band 1001 wide at x 0 gives a left column from 0 to 501
    // and a right one from 500 to 1001.
    const int leftWidth = band.getWidth() / 2 + 1;
    const int q = band.getHeight() / 4;
    for (int s = 0; s < 8; ++s) {
        const int row = s / 2;
        const int top = y + row * q;
        // The last row takes what the division left over: a height of 403 gives three rows of 101
        // and a last one of 103.
        const int height = row < 3 ? q + 1 : band.getHeight() - 3 * q;
        const int left = s % 2 == 0 ? x : x + leftWidth - 1;
        const int right = s % 2 == 0 ? std::min(x + leftWidth, band.getRight()) : band.getRight();
        out.strips[static_cast<std::size_t>(s)] = {left, top, std::max(0, right - left), std::max(0, height)};
    }
    return out;
}

} // namespace jorv::ui::hub
