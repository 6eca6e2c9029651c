/*
 * Paints and handles the small cells of a strip's header. The name label shortens its stored name
 * for display, and its painting and hit test both measure that short form, or the flash message
 * standing in for it, so the drawn box and the clickable area agree. A click on the label opens a
 * pop-up holding the whole name for copying. The view switch does not change its own lit cells: it
 * hands the pair a click asks for to its callback, and its owner writes the lit flags back. The
 * remaining cells paint for their parent, and the badge cell also passes its mouse events up to
 * it.
 */
#include "ui/strips/StripCells.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

// ---- The name label ----

CopyableName::Popup::Popup(const juce::String& name, juce::Colour c)
    : copy("COPY", theme::blue)
{
    editor.setReadOnly(true);
    editor.setMultiLine(false);
    editor.setFont(theme::mono(11.0f, false));
    editor.setBorder({0, 4, 0, 4});
    editor.setText(name, false);
    editor.setColour(juce::TextEditor::backgroundColourId, theme::sunken);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::textColourId, theme::text);
    editor.setColour(juce::TextEditor::highlightColourId, c.withAlpha(static_cast<juce::uint8>(0x59)));
    addAndMakeVisible(editor);
    addAndMakeVisible(copy);
    // The text is read back from the editor, which is read-only and so still holds the full name.
    // The pill then stays at COPIED for as long as this pop-up lives.
    copy.onClick = [this] {
        juce::SystemClipboard::copyTextToClipboard(editor.getText());
        copy.word = "COPIED";
        copy.on = true;
        copy.repaint();
    };
    // Measured in the font the editor was given above, so the two must change together or long
    // names no longer fit.
    const int w = static_cast<int>(std::ceil(theme::textWidthF(theme::mono(11.0f, false), name)));
    setSize(popupWidth(w), 32);
}

// Leaves a 6-pixel margin, puts the pill at the right and gives the editor the rest. At a width of
// 230, inner is 218, the pill takes 56 pixels from x = 168, and the editor takes 156 from x = 6,
// ending 6 short of the pill. The clamps keep a very small pop-up from giving negative sizes.
void CopyableName::Popup::resized()
{
    const int inner = std::max(0, getWidth() - 12);
    const int pill = std::min(inner, 56);
    const int h = std::max(0, getHeight() - 12);
    copy.setBounds(6 + inner - pill, 6, pill, h);
    editor.setBounds(6, 6, std::max(0, inner - pill - 6), h);
}

void CopyableName::Popup::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
}

// Keyboard focus can be taken only once the component is really on screen, hence the isShowing
// test. With everything selected, the copy shortcut works at once.
void CopyableName::Popup::visibilityChanged()
{
    if (isShowing()) {
        editor.grabKeyboardFocus();
        editor.selectAll();
    }
}

CopyableName::CopyableName(juce::Colour c)
    : colour(c)
{
}

CopyableName::~CopyableName() = default;

// The three ranges meet without a jump: 129 gives 230, 130 gives 130 + 100 = 230, 459 gives 559,
// and from 460 on the width stays at 560. In the middle range the margins, pill and gap use 74 of
// the added 100, which leaves the editor 26 pixels more than the text.
int CopyableName::popupWidth(int w)
{
    if (w < 130)
        return 230;
    if (w < 460)
        return w + 100;
    return 560;
}

void CopyableName::setName(const juce::String& name, bool isLoading)
{
    // An unchanged name is skipped only when no flash is showing; during a flash, even the same
    // name goes on and ends the message early.
    if (name == fullName && isLoading == loading && flashText.isEmpty())
        return;
    fullName = name;
    loading = isLoading;
    flashText.clear();
    // Makes the timer of an earlier flash out of date, so it can't clear a message that starts
    // after this call.
    ++flashGeneration;
    setTooltip(loading || name.isEmpty() ? juce::String() : name);
    setMouseCursor(!loading && name.isNotEmpty() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

juce::String CopyableName::text() const
{
    if (loading)
        return fullName;
    if (fullName.isEmpty())
        return juce::String(juce::CharPointer_UTF8("\xe2\x80\x94"));
    // Only the last dot counts: "kick.loop.wav" becomes "kick.loop", and "Ambient pad 03.wav"
    // becomes "Ambient pa" and the ellipsis. A name such as ".wav" would leave nothing before the
    // dot, so it is shown whole.
    const int dot = fullName.lastIndexOfChar('.');
    juce::String base = dot >= 0 ? fullName.substring(0, dot) : fullName;
    if (base.isEmpty())
        base = fullName;
    if (base.length() <= 10) // juce::String counts code points
        return base;
    return base.substring(0, 10) + juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6"));
}

void CopyableName::flash(const juce::String& message)
{
    flashText = message;
    // Each flash takes a new number and its timer acts only if that number is still current. With
    // flashes at 0 and 1000 ms, the first timer fires at 1800, finds a newer number and does
    // nothing; the second clears the text at 2800. The SafePointer covers a label deleted in the
    // meantime.
    const int generation = ++flashGeneration;
    juce::Timer::callAfterDelay(1800, [safe = juce::Component::SafePointer<CopyableName>(this), generation] {
        if (auto* self = safe.getComponent(); self != nullptr && self->flashGeneration == generation) {
            self->flashText.clear();
            self->repaint();
        }
    });
    repaint();
}

void CopyableName::showFullName()
{
    if (loading || fullName.isEmpty())
        return;
    auto content = std::make_unique<Popup>(fullName, colour);
    // The box takes over the content and deletes itself when dismissed, so only a SafePointer to
    // it is kept, which then turns null. With no parent given, the target area has to be in screen
    // coordinates.
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(content), getScreenBounds(), nullptr);
    popup = &box;
}

// When boxed, only the drawn box takes the mouse, and clicks to the right of it reach what lies
// beneath. The width must be worked out as in paint: a text 50.2 wide gives 51 + 8 = 59, capped at
// the label's width.
bool CopyableName::hitTest(int x, int y)
{
    if (!boxed)
        return juce::Component::hitTest(x, y);
    const juce::String shown = flashText.isNotEmpty() ? flashText : text();
    const int w = std::min(getWidth(), static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9.0f, false), shown))) + 8);
    return x >= 0 && x < w && y >= 0 && y < getHeight();
}

void CopyableName::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    // Noted at the press, because that same press may dismiss the box before the release. Without
    // it, clicking the label to close the pop-up would open it again.
    popupWasOpen = popup != nullptr;
}

void CopyableName::mouseUp(const juce::MouseEvent& e)
{
    const bool began = pressed;
    pressed = false;
    if (began && !popupWasOpen && getLocalBounds().contains(e.getPosition()))
        showFullName();
}

void CopyableName::paint(juce::Graphics& g)
{
    const juce::Font& font = theme::mono(9.0f, false);
    const bool flashing = flashText.isNotEmpty();
    if (boxed) {
        const juce::String shown = flashing ? flashText : text();
        const bool hover = !flashing && !loading && fullName.isNotEmpty() && isMouseOver();
        const int w = std::min(getWidth(), static_cast<int>(std::ceil(theme::textWidthF(font, shown))) + 8);
        const juce::Rectangle<int> box(0, 0, w, getHeight());
        g.setColour(flashing || loading ? theme::panel : theme::inkInv.withAlpha(static_cast<juce::uint8>(hover ? 0xD9 : 0xB8)));
        g.fillRect(box);
        g.setColour(hover ? theme::borderStrong : theme::border);
        g.drawRect(box, 1);
        // A flash outranks loading, and loading outranks hover, so a message shows green even
        // while the name is in its loading state.
        g.setColour(flashing ? theme::green : loading ? theme::red : hover ? theme::text : theme::dim);
        theme::drawTextLine(g, font, shown, {4, 0, std::max(0, w - 8), getHeight()}, juce::Justification::centredLeft);
        return;
    }
    if (flashing) {
        g.setColour(theme::green);
        theme::drawTextLine(g, font, flashText, getLocalBounds(), juce::Justification::centredLeft);
        return;
    }
    const bool hover = isMouseOver();
    g.setColour(loading ? theme::red : hover ? theme::text : fullName.isEmpty() ? theme::dim2 : theme::dim);
    theme::drawTextLine(g, font, text(), getLocalBounds(), juce::Justification::centredLeft);
}

// ---- The view switch ----

ViewSwitch::ViewSwitch()
{
    setSize(53, 20);
}

ViewSwitch::~ViewSwitch() = default;

// Returns (engine, roll), with at least one of them lit. From engine alone, a click on the roll
// gives (true, true) if allowBoth is set and (false, true) if not; a click on the lit engine gives
// (false, true). From both lit, a click on the roll gives (true, false).
std::pair<bool, bool> ViewSwitch::clicked(int cell) const
{
    const bool right = cell == 1;
    if (right ? rollLit : engineLit) // a lit cell: the other alone
        return right ? std::make_pair(true, false) : std::make_pair(false, true);
    const bool keep = (right ? engineLit : rollLit) && allowBoth;
    return right ? std::make_pair(keep, true) : std::make_pair(true, keep);
}

void ViewSwitch::trackHover(int x)
{
    const int cell = cellAt(x);
    if (cell != hoverCell) {
        hoverCell = cell;
        tipCell = cell;
        repaint();
    }
    // Set on each move, not just on a change of cell, because a layout can switch enabled while
    // the pointer rests in the same cell.
    setMouseCursor(enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void ViewSwitch::mouseExit(const juce::MouseEvent&)
{
    hoverCell = -1;
    tipCell = -1;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void ViewSwitch::mouseUp(const juce::MouseEvent& e)
{
    if (!enabled || !getLocalBounds().contains(e.getPosition()))
        return;
    const auto [engine, roll] = clicked(cellAt(e.x));
    if (engine == engineLit && roll == rollLit)
        return;
    if (onCellsChanged)
        onCellsChanged(engine, roll);
}

juce::String ViewSwitch::getTooltip()
{
    const auto p = getMouseXYRelative();
    if (!getLocalBounds().contains(p))
        return {};
    return cellAt(p.x) == 1 ? rollTip : engineTip;
}

void ViewSwitch::paint(juce::Graphics& g)
{
    // At the default 53 by 20, m is 25 and the divider falls on x = 26, the first column that
    // cellAt counts as the roll.
    const int m = (std::max(0, getWidth() - 2) - 1) / 2;
    g.setColour(theme::borderStrong);
    g.fillRect(m + 1, 0, 1, getHeight());
    const int half = getWidth() / 2;
    const int bw = std::min(half, 20) - 2;
    const int bh = std::min(getHeight() - 2, 14) - 2;
    // Centres an icon box in the half starting at x0. At the default size, half is 26 and the box
    // 18 by 12, so the engine's starts at (4, 4) and the roll's at (30, 4).
    const auto box = [&](int x0) {
        return juce::Rectangle<int>(x0 + (half - bw) / 2, (getHeight() - bh) / 2, std::max(0, bw), std::max(0, bh));
    };
    // The engine: a small waveform of vertical bars.
    const bool engineOn = engineLit || (enabled && hoverCell == 0);
    g.setColour(engineOn ? theme::text : theme::dim2);
    const auto wave = box(0);
    const int heights[] = {4, 8, 12, 6, 10, 5};
    for (int i = 0; i < 6; ++i) {
        const int bar = std::min(heights[i], wave.getHeight());
        // Bars are 2 wide and at least 3 apart. In the 18-pixel box they start at 4, 7, 10, 13, 16
        // and 19, and the last ends at 21, inside the right edge of 22; in a narrower box the loop
        // stops before a bar would stick out.
        const int x = wave.getX() + i * std::max(3, wave.getWidth() / 6);
        if (x + 2 > wave.getRight())
            break;
        g.fillRect(x, wave.getCentreY() - bar / 2, 2, bar);
    }
    // The roll: a few note bars on rows.
    const bool rollOn = rollLit || (enabled && hoverCell == 1);
    juce::Colour rollColour = rollOn ? theme::text : theme::dim2;
    if (!enabled)
        rollColour = theme::dim.withMultipliedAlpha(0.38f);
    g.setColour(rollColour);
    const auto roll = box(half);
    const int rowH = std::max(1, roll.getHeight() / 4);
    g.fillRect(roll.getX(), roll.getY(), roll.getWidth() / 2, std::max(1, rowH - 1));
    g.fillRect(roll.getX() + roll.getWidth() / 3, roll.getY() + rowH, roll.getWidth() / 2, std::max(1, rowH - 1));
    g.fillRect(roll.getX() + roll.getWidth() / 2, roll.getY() + 2 * rowH, roll.getWidth() / 2, std::max(1, rowH - 1));
    g.fillRect(roll.getX(), roll.getY() + 3 * rowH, roll.getWidth() / 3, std::max(1, rowH - 1));
}

// ---- Plain cells ----

void HeaderTab::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    // Moves the origin to the parent's top left, so the painter can use the strip's own
    // coordinates wherever this cell sits.
    g.setOrigin(-getPosition());
    if (painter)
        painter(g);
}

void BadgeCell::paint(juce::Graphics& g)
{
    g.setOrigin(-getPosition());
    if (painter)
        painter(g);
}

// Calls the parent's own override through the member pointer, with the position converted first: a
// press at x = 3 in a cell placed at x = 10 arrives as 13. The strip compares such positions with
// rectangles in its own coordinates.
void BadgeCell::pass(const juce::MouseEvent& e, void (juce::Component::*handler)(const juce::MouseEvent&))
{
    if (auto* parent = getParentComponent())
        (parent->*handler)(e.getEventRelativeTo(parent));
}

void HeaderShade::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    g.setColour(theme::borderStrong);
    g.drawRect(getLocalBounds(), 1);
}

} // namespace jorv::ui
