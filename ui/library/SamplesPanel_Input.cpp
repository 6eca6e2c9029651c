// The samples panel's own mouse, keys, tooltips and drops: the close cross, sort words,
// BROWSE ALL and the filter header; the card and list keys; players dropped to be saved as
// favourites; folders dropped from the desktop to be added as packs.
#include "ui/library/SamplesPanel.h"

#include "app/Utf8Text.h"
#include "services/scenes/DragPayloads.h"

#include <sys/stat.h>

namespace jorv::ui {

namespace samplesinput {

bool isFolder(const juce::String& path)
{
    // The text is checked before the disk is asked about it.
    if (!checkedPath(path) || !path.startsWithChar('/')) // only whole paths of path text name a folder
        return false;
    struct stat st { };
    // stat follows links, so a link to a folder counts as one; a path that is missing or can't be
    // read gives false.
    return ::stat(path.toRawUTF8(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLetter(const juce::KeyPress& key, char lower)
{
    const juce::juce_wchar c = key.getTextCharacter();
    // Upper case lies 32 below lower case in ASCII ('h' is 104, 'H' is 72), so lower must be a
    // letter from a to z.
    return c == static_cast<juce::juce_wchar>(lower) || c == static_cast<juce::juce_wchar>(lower - 32);
}

} // namespace samplesinput

using namespace samplesinput;

void SamplesPanel::mouseMove(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    bool hand = filterHeadArea.contains(p) || browseAllArea.contains(p);
    // Sort words take clicks only when there are entries, so the hand follows the same condition
    // as mouseDown.
    if (!hand && !entries.empty())
        for (const auto& cell : sortCells)
            hand = hand || cell.contains(p);
    setMouseCursor(hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // hideBodies empties this area and layoutCards alone fills it, so with another body showing
    // nothing is repainted here.
    if (!browseAllArea.isEmpty())
        repaint(browseAllArea.getIntersection(getLocalBounds()));
}

void SamplesPanel::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // The cross is the last 24 pixels of the title band. Without an onClose handler the click goes
    // on to the checks below.
    if (titleArea.contains(p) && p.x >= titleArea.getRight() - 24 && onClose) {
        onClose();
        return;
    }
    if (!entries.empty() && sortArea.contains(p)) {
        for (int i = 0; i < samplematch::kSortCount; ++i) {
            if (!sortCells[i].contains(p))
                continue;
            // A click on the current sort word turns its direction round; a click on another word
            // picks that sort and starts it forward.
            if (static_cast<int>(sort) == i) {
                sortForward = !sortForward;
            } else {
                sort = static_cast<samplematch::Sort>(i);
                sortForward = true;
            }
            refilter();
            return;
        }
    }
    if (browseAllArea.contains(p)) {
        listChosen = true;
        refilter();
        return;
    }
    if (filterHeadArea.contains(p)) {
        filtersOpen = !filtersOpen;
        // layoutListBody reads filtersOpen to make or drop the chip rows, so the bands are laid
        // out again before the repaint.
        resized();
        repaint();
    }
}

bool SamplesPanel::keyPressed(const juce::KeyPress& key)
{
    // Returning false lets the key travel on to the parent, so outside view 0 the panel uses no
    // keys.
    if (view != 0)
        return false;
    const bool up = key.getKeyCode() == juce::KeyPress::upKey;
    const bool down = key.getKeyCode() == juce::KeyPress::downKey;
    if (!listMode() && !entries.empty()) {
        if (up || down) {
            // With no card focused, either arrow starts at card 0. After that the focus moves by
            // one and stops at the first and last card.
            focusedCard = focusedCard < 0 ? 0 : std::clamp(focusedCard + (up ? -1 : 1), 0, samplematch::kCardCount - 1);
            syncCards();
            return true;
        }
        // The keys below act on the focused card, so without one they are passed on.
        if (focusedCard < 0)
            return false;
        if (key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::rightKey) {
            stepCard(focusedCard, key.getKeyCode() == juce::KeyPress::leftKey ? -1 : 1);
            return true;
        }
        if (key.getKeyCode() == juce::KeyPress::spaceKey) {
            auditionCard(focusedCard);
            return true;
        }
        if (isLetter(key, 'h')) {
            heartCard(focusedCard);
            return true;
        }
        if (isLetter(key, 'l')) {
            lockCard(focusedCard);
            return true;
        }
        return false;
    }
    if (up || down) {
        // Taking at least one row keeps last at 0 for an empty list; -1 would give clamp an upper
        // bound below its lower one.
        const int last = std::max(getNumRows(), 1) - 1;
        // With ten rows, Down from row 9 asks for 10 and is clamped back to 9; with no row
        // selected, either arrow asks for row 0.
        const int target = selectedRow < 0 ? 0 : selectedRow + (up ? -1 : 1);
        selectRow(std::clamp(target, 0, last), true);
        return true;
    }
    // Space is used up even when selectedRow lies past the shown rows; it just plays nothing then.
    if (key.getKeyCode() == juce::KeyPress::spaceKey && selectedRow >= 0) {
        if (selectedRow < static_cast<int>(shown.size()))
            auditionRow(selectedRow, key.getModifiers().isAltDown());
        return true;
    }
    if (isLetter(key, 'h') && selectedRow >= 0 && selectedRow < static_cast<int>(shown.size())) {
        heartPath(entries[static_cast<std::size_t>(shown[static_cast<std::size_t>(selectedRow)])].path);
        return true;
    }
    return false;
}

juce::String SamplesPanel::getTooltip()
{
    const auto p = getMouseXYRelative();
    if (nowArea.contains(p))
        return nowTip;
    if (browseAllArea.contains(p))
        return "Every sample, with no filter";
    if (bpmWindowArea.contains(p))
        return "Only samples this close to NOW's tempo (half and double time count)";
    return {};
}

bool SamplesPanel::isInterestedInDragSource(const SourceDetails& details)
{
    // Players count from 0, and a negative number means the drag carries no player.
    return scenedrag::playerFromDescription(details.description) >= 0;
}

void SamplesPanel::itemDragEnter(const SourceDetails& details)
{
    itemDragMove(details);
}

void SamplesPanel::setHoverPlayer(int player)
{
    hoverPlayer = player;
    const bool on = player >= 0;
    heartsPill->highlighted = on;
    // The glow changes only between no player and some player; going from player 0 to player 1
    // leaves it alone.
    if (heartsPill->dragGlow != on)
        heartsPill->setDragGlow(on);
    repaint();
}

void SamplesPanel::itemDragMove(const SourceDetails& details)
{
    const int player = scenedrag::playerFromDescription(details.description);
    // Moves arrive all through the drag, so only a change of player leads to a repaint.
    if (player == hoverPlayer)
        return;
    setHoverPlayer(player);
}

void SamplesPanel::itemDragExit(const SourceDetails&)
{
    setHoverPlayer(-1);
}

void SamplesPanel::itemDropped(const SourceDetails& details)
{
    // JUCE sends no itemDragExit after a drop, so the hover is cleared here, before any early
    // return.
    setHoverPlayer(-1);
    const int player = scenedrag::playerFromDescription(details.description);
    if (player < 0 || !onSaveFavorite)
        return;
    onSaveFavorite(player);
    // Kind 3 is the hearts view, where resized lays out the saved players. If it is already
    // chosen, no refilter is run here.
    if (kindFilter != 3) {
        kindFilter = 3;
        refilter();
    }
}

bool SamplesPanel::isInterestedInFileDrag(const juce::StringArray& files)
{
    // One folder among the files is enough to accept the drag; filesDropped then passes over the
    // rest.
    for (const auto& f : files)
        if (isFolder(f))
            return true;
    return false;
}

void SamplesPanel::filesDropped(const juce::StringArray& files, int, int)
{
    for (const auto& f : files)
        if (isFolder(f) && onAddFolder)
            onAddFolder(juce::File(f));
}

} // namespace jorv::ui
