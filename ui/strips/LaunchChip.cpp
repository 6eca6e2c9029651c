/*
 * Shows one of three launch values on a small chip and lets the user change it. A plain click is
 * armed in mouseDown() and carried out in mouseUp() by step(), while a pop-up click opens the list
 * at once and its answer arrives later in listClosed(). Both paths store through setValue() and
 * then call onChange. setValue() itself does not call onChange, so the owner can push a value in
 * without hearing it back.
 */
#include "ui/strips/LaunchChip.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/HitInset.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// A press that asks for the pop-up list: the right button, or a click with Ctrl.
bool popupClick(const juce::ModifierKeys& m)
{
    // JUCE's isPopupMenu() counts a Ctrl click only on macOS, so Ctrl is tested separately for the
    // other platforms.
    return m.isPopupMenu() || m.isRightButtonDown() || m.isCtrlDown();
}

} // namespace

LaunchChip::LaunchChip(juce::Colour rowColour)
    : colour(rowColour)
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    syncTooltip();
}

LaunchChip::~LaunchChip() = default;

void LaunchChip::syncTooltip()
{
    // The clamp keeps the table index within its three entries whatever value holds.
    const int v = std::clamp(static_cast<int>(value), 0, 2);
    setTooltip(juce::String("Cues, loops and jumps land ") + deck::kLaunchWords[static_cast<std::size_t>(v)].phrase
        + " - press for the next");
}

void LaunchChip::setValue(deck::Launch v)
{
    if (v == value)
        return;
    value = v;
    syncTooltip();
    repaint();
}

void LaunchChip::step()
{
    setValue(deck::nextLaunch(value));
    if (onChange)
        onChange(value);
}

void LaunchChip::mouseDown(const juce::MouseEvent& e)
{
    const bool popup = popupClick(e.mods);
    clickPending = !popup;
    if (popup && live)
        openList();
}

void LaunchChip::mouseUp(const juce::MouseEvent& e)
{
    // The flag is cleared before step() runs, so one press gives at most one step. A release
    // outside the chip drops the click.
    const bool wasPending = clickPending;
    clickPending = false;
    if (wasPending && live && e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight())
        step();
}

bool LaunchChip::hitTest(int x, int y)
{
    bool self = true, children = true;
    getInterceptsMouseClicks(self, children);
    if (!self)
        return juce::Component::hitTest(x, y);
    if (getWidth() < 3)
        return false;
    return insideInset(*this, x, y);
}

juce::PopupMenu LaunchChip::buildList()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    // Ids start at 1 because JUCE reports 0 for a dismissed menu.
    for (int i = 0; i < 3; ++i)
        menu.addItem(i + 1, deck::kLaunchWords[static_cast<std::size_t>(i)].entry, true, value == i);
    return menu;
}

void LaunchChip::openList()
{
    showList(buildList());
}

void LaunchChip::showList(juce::PopupMenu menu)
{
    // The menu outlives this call. If the chip is deleted meanwhile, the pointer turns null and
    // the answer is dropped.
    juce::Component::SafePointer<LaunchChip> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [self](int result) {
        if (self != nullptr)
            self->listClosed(result);
    });
}

void LaunchChip::listClosed(int result)
{
    if (result < 1 || result > 3)
        return;
    setValue(static_cast<deck::Launch>(result - 1));
    if (onChange)
        onChange(value);
}

LaunchChip::Areas LaunchChip::areasFor(int width, int height)
{
    // All areas sit inside a one-pixel edge. For 62 by 36, w = 60, h = 34 and top = 3: the caption
    // starts at y 4, the word covers 14 to 29, and the dashes lie at y 30 and x 20, 28 and 36,
    // centred on 31.
    const int w = std::max(width - 2, 0), h = std::max(height - 2, 0);
    const int top = h >= 30 ? 3 : 1, bottomInset = top;
    Areas a;
    a.caption = {1, top + 1, w, 10};
    a.word = {1, top + 11, w, h - bottomInset - top - 13};
    a.dashY = h - bottomInset - 1;
    a.dashX[0] = w / 2 - 10;
    a.dashX[1] = w / 2 - 2;
    a.dashX[2] = w / 2 + 6;
    return a;
}

void LaunchChip::paint(juce::Graphics& g)
{
    const int w = std::max(getWidth() - 2, 0), h = std::max(getHeight() - 2, 0);
    const auto accent = theme::reshade(colour);
    const bool hovered = isMouseOver(false);
    // A negative progress means no bar. At 0.5 and w = 60 the bar is 30 px wide.
    if (live && progress >= 0.0f) {
        g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x4C)));
        g.fillRect(1, 1, static_cast<int>(std::lround(w * progress)), h);
    }
    const Areas a = areasFor(getWidth(), getHeight());
    g.setColour(live && hovered ? theme::text : theme::dim2);
    theme::drawTextLine(g, theme::mono(8, true), "QUANT", a.caption, juce::Justification::centred);
    const int v = std::clamp(static_cast<int>(value), 0, 2);
    g.setColour(live ? theme::text : theme::dim);
    theme::drawTextLine(g, theme::mono(13, false), deck::kLaunchWords[static_cast<std::size_t>(v)].word, a.word,
        juce::Justification::centred);
    for (int i = 0; i < 3; ++i) {
        g.setColour(i == value ? (live ? accent : theme::dim) : theme::borderStrong);
        g.fillRect(a.dashX[i], a.dashY, 6, 2);
    }
}

} // namespace jorv::ui
