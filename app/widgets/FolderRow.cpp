/*
 * Draws a folder row as cells from left to right and turns a mouse release into one of the owner's
 * callbacks, while the plain fields stay as the owner set them, who must therefore repaint the row
 * after changing one.
 */
#include "app/widgets/FolderRow.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "platform/Opener.h"

#include <algorithm>

namespace jorv::ui {

FolderRow::FolderRow() = default;
FolderRow::~FolderRow() = default;

bool FolderRow::popupClick(const juce::MouseEvent& e)
{
    // In a mouse-up event JUCE still reports the buttons held just before the release, so this
    // test works there too.
    return e.mods.isRightButtonDown() || e.mods.isPopupMenu() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown());
}

void FolderRow::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(isMouseOver(true) ? theme::panel2 : theme::panel);
    if (chosen) {
        g.setColour(theme::blue);
        g.fillRect(0, 2, 2, h - 4);
    }
    // Each cell takes at most what the earlier ones left, so a narrow row gives zero widths, not
    // negative ones. At width 200 and depth 2 the arrow cell starts at 30 and the name at 45, 115
    // pixels wide.
    const int x0 = std::min(w, depth * 12 + 6);
    const int a = std::min(w - x0, 12);
    int rest = w - x0 - a;
    if (hasChildren) {
        if (open)
            theme::chevronIcon(g, {x0 + (a - 8) / 2, (h - 5) / 2, 8, 5}, theme::dim2, true);
        else
            theme::chevronSide(g,
                {static_cast<float>(x0) + static_cast<float>(a - 5) / 2.0f, static_cast<float>(h - 8) / 2.0f, 5.0f,
                    8.0f},
                theme::dim2, true);
    }
    const int gap = std::min(rest, 3);
    rest -= gap;
    const int cw = std::min(rest, 40);
    g.setColour(theme::dim2);
    g.setFont(theme::mono(9.0f, false));
    g.drawText(juce::String(count), w - cw, 0, std::max(cw, 6) - 6, h, juce::Justification::centredRight, false);
    g.setColour(chosen ? theme::text : theme::dim);
    theme::drawTextLine(
        g, theme::font(11.0f, chosen), name, {x0 + a + gap, 0, rest - cw, h}, juce::Justification::centredLeft);
}

void FolderRow::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    // The row takes its own clicks, so the pop-up click is answered here too.
    if (popupClick(e)) {
        if (onMenu)
            onMenu();
        return;
    }
    if (hasChildren && e.x < arrowEdge()) {
        if (onToggle)
            onToggle();
    } else if (onChoose) {
        onChoose();
    }
}

bool showInFileManager(const juce::File& folder)
{
    return platform::showFolder(folder);
}

} // namespace jorv::ui
