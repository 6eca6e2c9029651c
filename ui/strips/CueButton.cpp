/*
 * Pairs each accepted mouse press with one release and paints the look chosen by the state, blink,
 * loopArmed and enabled fields. The pressed flag joins the two halves: mouseDown sets it only for
 * a click it passes on, and mouseUp reports a release only when it is set. The owner writes the
 * look fields directly, so it also has to call repaint after changing them.
 */
#include "ui/strips/CueButton.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/HitInset.h"

#include <algorithm>

namespace jorv::ui {

namespace {

// Moves each colour channel a fifth of the way to black in the light theme and to white otherwise,
// keeping alpha: a channel of 100 becomes 80 or 131. The added 0.5 makes the cast round to
// nearest.
juce::Colour toned(juce::Colour c)
{
    const auto channel = [](juce::uint8 v) {
        const float f = theme::mode() == theme::light ? v * 0.8f : 255.0f - (255.0f - v) * 0.8f;
        return static_cast<juce::uint8>(std::clamp(static_cast<int>(f + 0.5f), 0, 255));
    };
    return juce::Colour(channel(c.getRed()), channel(c.getGreen()), channel(c.getBlue()), c.getAlpha());
}

} // namespace

CueButton::CueButton()
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip("CUE - stopped: hold to hear it, release to come back; playing: back to the cue");
}

CueButton::~CueButton() = default;

void CueButton::mouseDown(const juce::MouseEvent& e)
{
    pressed = false;
    // A pop-up click or a click while disabled leaves pressed false, so the mouse-up that follows
    // is ignored too.
    const bool popup = e.mods.isPopupMenu() || e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    if (!enabled || popup)
        return;
    pressed = true;
    if (onPress)
        onPress();
}

void CueButton::mouseUp(const juce::MouseEvent& e)
{
    if (!pressed)
        return;
    pressed = false;
    if (onRelease)
        onRelease(localPointToGlobal(e.getPosition()));
}

bool CueButton::hitTest(int x, int y)
{
    bool self = true, children = true;
    getInterceptsMouseClicks(self, children);
    if (!self)
        return juce::Component::hitTest(x, y);
    if (getWidth() < 3)
        return false;
    return insideInset(*this, x, y);
}

void CueButton::paint(juce::Graphics& g)
{
    const int w = std::max(getWidth() - 2, 0), h = std::max(getHeight() - 2, 0);
    const auto bounds = getLocalBounds();
    const bool hovered = isMouseOver(false);
    const bool marker = loopArmed && enabled;
    // The loop marker takes 5 pixels from the text's height: a button 28 high has h = 26 and
    // centres CUE in 21.
    const int textH = marker ? std::max(h, 5) - 5 : h;
    const juce::Rectangle<int> textArea(1, 1, w, textH);
    const auto amber = theme::amber;

    if (!enabled) {
        g.setColour(theme::dim2);
        theme::drawTextLine(g, theme::font(12, false), "CUE", textArea, juce::Justification::centred);
        return;
    }
    juce::Colour textColour = theme::dim2;
    switch (state) {
    case 1:
        g.setColour(hovered ? (theme::mode() == theme::light ? amber.darker(0.15f) : amber.brighter(0.15f)) : amber);
        g.fillRect(bounds);
        textColour = theme::onAccent;
        break;
    case 2:
        if (hovered || blink) {
            g.setColour(amber);
            g.drawRect(bounds, 1);
        }
        textColour = amber;
        break;
    case 3:
        g.setColour(toned(amber));
        g.fillRect(bounds);
        textColour = theme::onAccent;
        break;
    default:
        if (hovered) {
            g.setColour(amber);
            g.drawRect(bounds, 1);
        }
        textColour = hovered ? theme::text : theme::dim2;
        break;
    }
    if (marker) {
        // On the filled looks a backing one pixel larger on every side keeps the green strip apart
        // from the fill. At 44 by 28 the backing is 36 by 5 at (4, 20) and the strip 34 by 3 at
        // (5, 21).
        if (state == 1 || state == 3) {
            g.setColour(theme::onAccent);
            g.fillRect(4, h - 6, std::max(getWidth() - 8, 0), 5);
        }
        g.setColour(theme::green);
        g.fillRect(5, h - 5, w - 8, 3);
    }
    g.setColour(textColour);
    theme::drawTextLine(g, theme::font(12, state >= 1 && state <= 3), "CUE", textArea, juce::Justification::centred);
}

} // namespace jorv::ui
