/*
 * Shows which of a sample's four stems are chosen and heard, and lets the user change the choice,
 * as a row or column of cells with mute boxes or as a chip that opens a menu. cellAt turns a mouse
 * position into a cell number; press, or menuResult for the menu, turns the number into a new mask
 * for onPick. The mask lives in status, which is only read here, so a press shows no new choice
 * until status is updated. A mask of 0 stands for the whole sample.
 */
#include "app/widgets/StemPicker.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Both tables are indexed by cell, so the stem at kStemBits[k] has its word at k + 1.
const char* const kWords[5] {"ALL", "DRUMS", "BASS", "VOCALS", "MUSIC"};
const char* const kShortWords[5] {"ALL", "DRM", "BAS", "VOX", "MUS"};

// The row's pieces left to right at its base width of 218: x, width, and the cell (0-4) or
// mute box (11-14) each is.
struct RowPiece {
    int x, width, id;
};
// Neighbours overlap by one pixel to share a border: the BASS cell covers x 72 to 102 and its mute
// box starts at 102. The last piece ends at 204 + 14 = 218.
constexpr RowPiece kRowPieces[9] {{0, 25, 0}, {24, 36, 1}, {59, 14, 11}, {72, 31, 2}, {102, 14, 12}, {115, 42, 3},
    {156, 14, 13}, {169, 36, 4}, {204, 14, 14}};

int bitCount(int mask)
{
    int n = 0;
    for (const int b : kStemBits)
        n += (mask & b) != 0 ? 1 : 0;
    return n;
}

int noFifteen(int mask)
{
    mask &= 15;
    // All four stems together are the whole sample, which is written as 0; without this the same
    // choice would have two masks.
    return mask == 15 ? 0 : mask;
}

} // namespace

StemPicker::StemPicker(juce::Colour c, int f)
    : colour(c)
    , form(f)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
}

StemPicker::~StemPicker() = default;

const char* StemPicker::word(int cell)
{
    return cell >= 0 && cell < 5 ? kWords[cell] : "";
}

const char* StemPicker::shortWord(int cell)
{
    return cell >= 0 && cell < 5 ? kShortWords[cell] : "";
}

juce::String StemPicker::maskWord(int mask)
{
    // No stem gives ALL, one its full word, two the short words, as in DRM+BAS, and more a count,
    // as in 3 STEMS.
    const int n = bitCount(mask);
    if (n == 0)
        return "ALL";
    if (n >= 3)
        return juce::String(n) + " STEMS";
    juce::StringArray words;
    for (int k = 0; k < 4; ++k)
        if ((mask & kStemBits[k]) != 0)
            words.add(n == 1 ? kWords[k + 1] : kShortWords[k + 1]);
    return words.joinIntoString("+");
}

juce::String StemPicker::chipWord() const
{
    // title and getTooltip test these three states in the same order, so that the word, the title
    // and the tooltip agree when several are set.
    if (status.memoryFull)
        return "FULL";
    if (status.failed)
        return "FAILED";
    if (status.preparing)
        return "PREPARING";
    if ((status.stems & 15) != 0)
        return maskWord(status.stems);
    return "STEMS";
}

int StemPicker::chipWidth() const
{
    // paintChip insets the text by 4 pixels on the left and 12 on the right for the chevron; 18
    // covers both with 2 to spare.
    return static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9.0f, true), chipWord()))) + 18;
}

StemPicker::Title StemPicker::title(int width) const
{
    const auto& f = theme::mono(8.0f, true);
    const auto fits
        = [&](const char* text) { return width >= static_cast<int>(std::ceil(theme::textWidthF(f, text))); };
    if (status.memoryFull)
        return {fits("MEMORY FULL") ? "MEMORY FULL" : "FULL", theme::red};
    if (status.failed)
        return {"FAILED", theme::red};
    if (status.preparing)
        return {fits("PREPARING") ? "PREPARING" : "WAIT", theme::dim};
    return {"STEM", theme::dim2};
}

StemPicker::Geometry StemPicker::geometry() const
{
    Geometry g;
    const int w = getWidth(), h = getHeight();
    if (form == Row) {
        // The row's extra width goes to the five cells, one more pixel each to the first
        // extra % 5; everything right of a widened cell moves along.
        const int extra = std::max(0, w - kRowWidth);
        int shift = 0;
        for (const RowPiece& piece : kRowPieces) {
            const int x = piece.x + shift;
            if (piece.id < 11) {
                // At width 225 extra is 7: each cell gains 1, and cells 0 and 1 gain one more.
                // BASS then starts at 72 + 4 = 76, and the last mute box runs from 211 to the edge
                // at 225.
                const int gain = extra / 5 + (piece.id < extra % 5 ? 1 : 0);
                g.cells[static_cast<std::size_t>(piece.id)] = {x, 11, piece.width + gain, h - 11};
                shift += gain;
            } else {
                g.boxes[static_cast<std::size_t>(piece.id - 10)] = {x, 11, piece.width, h - 11};
            }
        }
    } else if (form == Column) {
        // n is the height inside a cell's borders. At height 100 it is 84 / 5 = 16, so cell 0
        // covers y 11 to 28 and cell 1 starts at 28 on the shared border. From height 151 on it
        // stays at 27.
        const int n = std::min(27, (h - 16) / 5);
        g.cells[0] = {0, 11, w, n + 2};
        for (int k = 1; k <= 4; ++k) {
            g.cells[static_cast<std::size_t>(k)] = {0, 11 + k * (n + 1), w - 13, n + 2};
            g.boxes[static_cast<std::size_t>(k)] = {w - 14, 11 + k * (n + 1), 14, n + 2};
        }
    }
    return g;
}

std::array<juce::Rectangle<int>, 5> StemPicker::cells() const
{
    return geometry().cells;
}

std::array<juce::Rectangle<int>, 5> StemPicker::muteBoxes() const
{
    return geometry().boxes;
}

juce::Rectangle<int> StemPicker::chipBounds() const
{
    const int h = getHeight();
    // Keeps the chip at the bottom left: in a height of 40 it starts at y 26 and is 14 high; a
    // height below 14 is filled from y 0.
    return {0, std::max(h, 14) - 14, std::min(chipWidth(), getWidth()), std::min(h, 14)};
}

int StemPicker::cellAt(juce::Point<int> p) const
{
    if (form == Chip) {
        const auto r = chipBounds();
        return p.x >= 0 && p.x < r.getWidth() && p.y >= r.getY() && p.y < r.getBottom() ? kChipCell : kNone;
    }
    const auto boxes = muteBoxes();
    // reduced(1) leaves out the shared borders, so a pointer on one hits nothing. In a row of base
    // width x 101 is BASS, 102 nothing, and 103 its mute box, returned as 12.
    for (int k = 1; k <= 4; ++k)
        if (boxes[static_cast<std::size_t>(k)].reduced(1).contains(p))
            return 10 + k;
    const auto all = cells();
    for (int c = 0; c < 5; ++c)
        if (all[static_cast<std::size_t>(c)].reduced(1).contains(p))
            return c;
    return kNone;
}

// Points refused here go to whatever lies beneath: all of them when no stems are available, those
// around the chip, or the outer one-pixel frame of the other forms. The title strip takes the
// mouse although cellAt finds no cell there.
bool StemPicker::hitTest(int x, int y)
{
    if (!status.available)
        return false;
    if (form == Chip)
        return cellAt({x, y}) == kChipCell;
    return x > 0 && x < getWidth() - 1 && y > 0 && y < getHeight() - 1;
}

void StemPicker::mouseMove(const juce::MouseEvent& e)
{
    const int cell = cellAt(e.getPosition());
    if (cell != hover) {
        hover = cell;
        repaint();
    }
}

void StemPicker::mouseExit(const juce::MouseEvent&)
{
    if (hover != -1) {
        hover = -1;
        repaint();
    }
}

void StemPicker::mouseDown(const juce::MouseEvent& e)
{
    pressed = cellAt(e.getPosition());
}

void StemPicker::mouseUp(const juce::MouseEvent& e)
{
    const int was = pressed;
    pressed = kNone;
    if (!status.available || !getLocalBounds().contains(e.getPosition()))
        return;
    // The chip accepts a release anywhere inside the component, while a cell needs it on the same
    // cell as the press.
    if (form == Chip) {
        if (was == kChipCell)
            showMenu();
        return;
    }
    if (was >= 0 && cellAt(e.getPosition()) == was)
        press(was);
}

void StemPicker::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (auto* parent = getParentComponent(); parent != nullptr)
        parent->mouseWheelMove(e.getEventRelativeTo(parent), wheel);
}

void StemPicker::press(int cell)
{
    if (!onPick)
        return;
    const int m = status.stems;
    if (cell == 0) {
        onPick(0);
    } else if (cell >= 1 && cell <= 4) {
        const int b = kStemBits[cell - 1];
        // While locked a press only adds, so pressing a chosen stem sends its mask again instead
        // of dropping the stem. Otherwise it toggles: with DRUMS and BASS chosen, BASS leaves
        // DRUMS, and adding the fourth stem to three gives 0.
        onPick(noFifteen(locked() ? (m | b) : (m ^ b)));
    } else if (cell >= 11 && cell <= 14) {
        const int b = kStemBits[cell - 11];
        const int playing = playingSet(m);
        // The last playing stem cannot be muted: the empty mask that would result means the whole
        // sample.
        if (playing == b)
            return;
        const int next = noFifteen(playing ^ b);
        if (next != m)
            onPick(next);
    }
}

// The ids are those handed out in showMenu and must stay in step with it. The masks follow the
// rules of press, except that muting the last playing stem returns the current mask instead of
// doing nothing.
std::optional<int> StemPicker::menuResult(int id) const
{
    const int m = status.stems;
    if (id == 1)
        return 0;
    if (id >= 2 && id <= 5) {
        const int b = kStemBits[id - 2];
        return noFifteen(locked() ? (m | b) : (m ^ b));
    }
    if (id >= 12 && id <= 15) {
        const int b = kStemBits[id - 12];
        const int playing = playingSet(m);
        return playing == b ? m : noFifteen(playing ^ b);
    }
    return std::nullopt;
}

void StemPicker::showMenu()
{
    const int m = status.stems;
    const bool isLocked = locked();
    const int playing = playingSet(m);
    juce::PopupMenu menu;
    // While locked, ALL is ticked and no stem is, whatever mask was chosen.
    menu.addItem(1, "ALL", true, m == 0 || isLocked);
    menu.addSeparator();
    for (int k = 0; k < 4; ++k)
        menu.addItem(2 + k, kWords[k + 1], true, !isLocked && (m & kStemBits[k]) != 0);
    menu.addSeparator();
    for (int k = 0; k < 4; ++k) {
        const int b = kStemBits[k];
        const int next = noFifteen(playing ^ b);
        // Enabled only where press would act: not for the last playing stem, nor where the mask
        // would stay the same. The tick marks stems left out of a choice, so there is none when
        // the mask is 0.
        menu.addItem(12 + k, juce::String("MUTE ") + kWords[k + 1], (playing ^ b) != 0 && next != m,
            m != 0 && !isLocked && (m & b) == 0);
    }
    // The picker may be gone when the menu closes. menuResult reads status at that moment, so the
    // result builds on the stems chosen then, not on those ticked when the menu opened.
    juce::Component::SafePointer<StemPicker> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [self](int id) {
        if (self == nullptr || id <= 0 || !self->onPick)
            return;
        if (const auto mask = self->menuResult(id))
            self->onPick(*mask);
    });
}

juce::String StemPicker::getTooltip()
{
    if (!status.available)
        return {};
    if (status.memoryFull)
        return "Not enough memory for another set of stems - press again after closing a track";
    if (status.failed)
        return "These stems could not be made - press again to try once more";
    if (status.preparing)
        return "The first time on this computer takes a few seconds - it plays the full mix meanwhile";
    if (form == Chip || hover < 0)
        return "STEMS - turn on any of the drums, bass, vocals or the rest of the music; none on is the whole sample";
    if (hover == 0)
        return "Play the whole sample";
    if (hover >= 1 && hover <= 4)
        return juce::String(kWords[hover]) + " on or off - with none on, the whole sample plays";
    if (hover >= 11 && hover <= 14) {
        const int b = kStemBits[hover - 11];
        if (playingSet(status.stems) == b)
            return "The last stem playing - press ALL for the whole sample, or pull the fader";
        return juce::String("Mute ") + kWords[hover - 10] + " - the other stems keep playing";
    }
    return {};
}

void StemPicker::paint(juce::Graphics& g)
{
    if (!status.available)
        return;
    if (form == Chip)
        paintChip(g);
    else
        paintCells(g);
}

void StemPicker::paintCells(juce::Graphics& g)
{
    const juce::Colour player = theme::reshade(colour);
    const int w = getWidth();
    const auto t = title(w - 2);
    g.setColour(t.colour);
    theme::drawTextLine(g, theme::mono(8.0f, true), t.text, {0, 1, w, 10}, juce::Justification::centred);
    const auto all = cells();
    const auto boxes = muteBoxes();
    g.setColour(theme::borderStrong);
    g.fillRect(0, 10, w, 1);
    if (form == Column)
        g.drawRect(getLocalBounds(), 1);
    for (int k = 1; k <= 4; ++k) {
        const auto& c = all[static_cast<std::size_t>(k)];
        const auto& b = boxes[static_cast<std::size_t>(k)];
        if (form == Row)
            g.fillRect(c.getX(), c.getY(), 1, c.getHeight());
        else
            g.fillRect(c.getX(), c.getY(), w, 1);
        g.fillRect(b.getX(), b.getY(), 1, b.getHeight());
    }
    const bool isLocked = locked();
    const int heard = status.heard > 0 ? status.heard : 0;
    const int chosen = status.stems & 15;
    // Also ensures that chunks is above 0, which the division for the bar's length relies on.
    const bool barOn = !isLocked && !status.preparing && status.chunks > 0 && status.readyChunks < status.chunks;
    const auto& labelFont = [](bool bold) -> const juce::Font& { return theme::mono(11.0f, bold); };
    for (int cell = 0; cell < 5; ++cell) {
        const auto r = all[static_cast<std::size_t>(cell)].reduced(1);
        const bool hovered = hover == cell;
        const juce::String text = compact ? kShortWords[cell] : kWords[cell];
        // With no stem heard on its own, ALL is bold, but outlined only if nothing is chosen or
        // the picker is locked; a choice still on its way takes the outline off.
        if (cell == 0 && heard == 0) {
            if (chosen == 0 || isLocked) {
                g.setColour(theme::dim);
                g.drawRect(r, 1);
            }
            g.setColour(theme::dim);
            theme::drawTextLine(g, labelFont(true), text, r, juce::Justification::centred);
            continue;
        }
        const int bit = cell == 0 ? 0 : kStemBits[cell - 1];
        const bool filled = bit != 0 && (heard & bit) != 0;
        // Filled means heard now; pending means chosen but not yet heard, and only a pending cell
        // gets the progress bar.
        const bool pending = bit != 0 && !filled && (chosen & bit) != 0 && !isLocked;
        if (filled) {
            g.setColour(hovered ? theme::lift(player, 1.0f / 1.15f) : player);
            g.fillRect(r);
            g.setColour(theme::onAccent);
        } else if (pending) {
            g.setColour(player);
            g.drawRect(r, 1);
            g.setColour(theme::text);
        } else if (hovered) {
            g.setColour(cell == 0 ? theme::dim : player);
            g.drawRect(r, 1);
            g.setColour(theme::text);
        } else {
            g.setColour(theme::dim2);
        }
        theme::drawTextLine(g, labelFont(filled || pending), text, r, juce::Justification::centred);
        if (pending && barOn) {
            // Multiplying first keeps the fraction in whole numbers: a BASS cell 31 wide has 27
            // pixels for the bar, and 3 of 8 chunks give 81 / 8 = 10.
            const int len = (r.getWidth() - 2) * status.readyChunks / status.chunks;
            g.setColour(filled ? theme::onAccent : player);
            g.fillRect(r.getX() + 1, r.getBottom() - 3, len, 2);
        }
    }
    const int playing = playingSet(chosen);
    for (int k = 1; k <= 4; ++k) {
        const auto r = boxes[static_cast<std::size_t>(k)].reduced(1);
        const int bit = kStemBits[k - 1];
        // A solid box means the stem is missing from what is heard; an outlined one can mean it is
        // left out of the choice but the sound has not followed yet.
        const bool mutedHeard = heard != 0 && (heard & bit) == 0;
        const bool mutedChosen = chosen != 0 && !isLocked && (chosen & bit) == 0 && !mutedHeard;
        // The same conditions as in press, so the M is dimmed where pressing would do nothing.
        const bool pressWouldAct = playing != bit && noFifteen(playing ^ bit) != chosen;
        if (mutedHeard) {
            g.setColour(theme::amber);
            g.fillRect(r);
        } else if (mutedChosen || (hover == 10 + k && pressWouldAct)) {
            g.setColour(theme::amber);
            g.drawRect(r, 1);
        }
        g.setColour((mutedHeard ? theme::onAccent : theme::text).withMultipliedAlpha(pressWouldAct ? 1.0f : 0.38f));
        theme::drawTextLine(g, theme::mono(9.0f, true), "M", r, juce::Justification::centred);
    }
    // Cuts between filled neighbours.
    g.setColour(theme::panel);
    // The fills stop short of the shared borders, so this repaints a border in the panel colour
    // where two filled areas meet, and must follow the drawing of the borders. In a column those
    // are two heard cells or two solid mute boxes. In a row it is the solid box of an unheard stem
    // before the next, heard cell: at base width, x 72 when BASS is heard without DRUMS.
    for (int k = 1; k < 4; ++k) {
        const int a = kStemBits[k - 1], b = kStemBits[k];
        if (form == Column) {
            if ((heard & a) != 0 && (heard & b) != 0)
                g.fillRect(all[static_cast<std::size_t>(k + 1)].getX(), all[static_cast<std::size_t>(k + 1)].getY(),
                    w - 13, 1);
            if (heard != 0 && (heard & a) == 0 && (heard & b) == 0)
                g.fillRect(boxes[static_cast<std::size_t>(k + 1)].getX(), boxes[static_cast<std::size_t>(k + 1)].getY(),
                    14, 1);
        } else if ((heard & b) != 0 && (heard & a) == 0) {
            const auto& c = all[static_cast<std::size_t>(k + 1)];
            g.fillRect(c.getX(), c.getY(), 1, c.getHeight());
        }
    }
}

void StemPicker::paintChip(juce::Graphics& g)
{
    const juce::Colour player = theme::reshade(colour);
    const auto r = chipBounds();
    const bool hovered = hover == kChipCell;
    const bool isLocked = locked();
    const int chosen = status.stems & 15;
    // Lit needs the heard mask to equal the whole choice; if only some of the chosen stems are
    // heard, the chip stays pending.
    const bool lit = chosen != 0 && !isLocked && status.heard == chosen;
    const bool pending = chosen != 0 && !lit && !isLocked;
    juce::Colour textColour;
    if (lit) {
        g.setColour(hovered ? theme::lift(player, 1.0f / 1.15f) : player);
        g.fillRect(r);
        g.setColour(theme::panelHi);
        g.drawRect(r, 1);
        textColour = theme::onAccent;
    } else {
        g.setColour(theme::inkInv.withAlpha(hovered ? 0.85f : 0.72f));
        g.fillRect(r);
        g.setColour(isLocked ? theme::red : pending ? player : hovered ? theme::borderStrong : theme::border);
        g.drawRect(r, 1);
        textColour = hovered || isLocked || pending ? theme::text : theme::dim;
    }
    g.setColour(textColour);
    const auto words = r.withTrimmedRight(12).withTrimmedLeft(4);
    theme::drawTextLine(g, theme::mono(9.0f, true), chipWord(), words, juce::Justification::centredLeft);
    theme::chevronIcon(g, {r.getRight() - 12, r.getY() + 3, 8, 8}, textColour, true);
    if (!isLocked && !status.preparing && status.chunks > 0 && status.readyChunks < status.chunks && chosen != 0) {
        // The bar can also run on a lit chip, where the player's colour would be lost against the
        // fill.
        g.setColour(lit ? theme::onAccent : player);
        g.fillRect(r.getX() + 1, r.getBottom() - 2, (r.getWidth() - 2) * status.readyChunks / status.chunks, 2);
    }
}

} // namespace jorv::ui
