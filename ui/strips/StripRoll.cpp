/*
 * Translates the framework's mouse, wheel, pinch and key events into the plain values roll::Editor
 * works with, and leaves every editing decision to that base class. Results flow back through
 * overrides the editor can call, for keyboard focus and the note-preview preference. Scripted taps
 * and drags build real mouse events and send them through the same handlers as the user's, so both
 * take one path. The editor learns its size only from resized.
 */
#include "ui/strips/StripRoll.h"

#include "app/GeneralPrefs.h"

namespace jorv::ui {

StripRoll::StripRoll(PlayerState& p, juce::Colour c)
    : roll::Editor(&p)
    , colour(c)
{
    // Opaque is a promise that paint covers the full bounds, since nothing behind is drawn. paint
    // keeps it by filling the whole area first.
    setOpaque(true);
    setWantsKeyboardFocus(true);
}

StripRoll::~StripRoll() = default;

roll::Pointer StripRoll::pointerOf(const juce::MouseEvent& e)
{
    roll::Pointer p;
    p.x = juce::roundToInt(e.position.x);
    p.y = juce::roundToInt(e.position.y);
    // The press point stays fixed through a drag, so the editor can measure the whole movement
    // from any single event.
    p.downX = juce::roundToInt(e.mouseDownPosition.x);
    p.downY = juce::roundToInt(e.mouseDownPosition.y);
    p.clicks = e.getNumberOfClicks();
    p.mods.shift = e.mods.isShiftDown();
    p.mods.command = e.mods.isCommandDown();
    // Outside macOS the framework's command key is Ctrl itself. Without the second test one Ctrl
    // press would set both flags; there it counts as command only.
    p.mods.control = e.mods.isCtrlDown() && !e.mods.isCommandDown() ? true : false;
    p.mods.alt = e.mods.isAltDown();
    p.mods.right = e.mods.isRightButtonDown();
    return p;
}

void StripRoll::mouseDown(const juce::MouseEvent& e)
{
    Editor::mouseDown(pointerOf(e));
}

void StripRoll::mouseDrag(const juce::MouseEvent& e)
{
    Editor::mouseDrag(pointerOf(e));
}

void StripRoll::mouseUp(const juce::MouseEvent& e)
{
    Editor::mouseUp(pointerOf(e));
}

void StripRoll::mouseDoubleClick(const juce::MouseEvent& e)
{
    Editor::mouseDoubleClick(pointerOf(e));
}

void StripRoll::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    Editor::wheel(pointerOf(e), wheel.deltaX, wheel.deltaY);
}

void StripRoll::mouseMagnify(const juce::MouseEvent& e, float scale)
{
    Editor::magnify(pointerOf(e), scale);
}

bool StripRoll::keyPressed(const juce::KeyPress& key)
{
    roll::KeyIn k;
    k.command = key.getModifiers().isCommandDown();
    k.shift = key.getModifiers().isShiftDown();
    const int code = key.getKeyCode();
    // Letters and brackets match by typed character or by key code. Lower-casing makes Shift+D
    // match 'd', and the code still matches when a held modifier leaves no usable character.
    const juce::juce_wchar ch = juce::CharacterFunctions::toLowerCase(key.getTextCharacter());
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        k.key = roll::Key::deleteKey;
    else if (code == juce::KeyPress::leftKey)
        k.key = roll::Key::left;
    else if (code == juce::KeyPress::rightKey)
        k.key = roll::Key::right;
    else if (code == juce::KeyPress::upKey)
        k.key = roll::Key::up;
    else if (code == juce::KeyPress::downKey)
        k.key = roll::Key::down;
    else if (code == juce::KeyPress::escapeKey)
        k.key = roll::Key::escape;
    else if (ch == 'd' || code == 'D')
        k.key = roll::Key::d;
    else if (ch == 'a' || code == 'A')
        k.key = roll::Key::a;
    else if (ch == 'z' || code == 'Z')
        k.key = roll::Key::z;
    else if (ch == ']' || code == ']')
        k.key = roll::Key::rightBracket;
    else if (ch == '[' || code == '[')
        k.key = roll::Key::leftBracket;
    // An unlisted key is passed on with the key value a fresh KeyIn holds. Returning false lets
    // the framework offer the key to the parent components.
    return Editor::key(k);
}

bool StripRoll::keyStateChanged(bool)
{
    // Declining lets parent components see keys going down and up while the roll has focus.
    return false;
}

void StripRoll::resized()
{
    Editor::resizedTo(getWidth(), getHeight());
}

void StripRoll::takeFocus()
{
    // The framework expects a component to be on screen before it grabs focus.
    if (isShowing())
        grabKeyboardFocus();
}

void StripRoll::focusTop()
{
    if (auto* top = getTopLevelComponent(); top != nullptr && top->isShowing())
        top->grabKeyboardFocus();
}

bool StripRoll::hearNotesOnGrid() const
{
    return GeneralPrefs::current().hearNotesOnGrid;
}

void StripRoll::tap(float fx, float fy, int clicks)
{
    // A fraction of exactly 0 on either axis cancels the tap.
    if (fx == 0.0f || fy == 0.0f)
        return;
    const juce::Point<float> at(fx * static_cast<float>(getWidth()), fy * static_cast<float>(getHeight()));
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // These are the live modifiers, so a key physically held during a scripted gesture changes
    // what it does.
    const auto mods = juce::ModifierKeys::currentModifiers;
    const auto event = [&](int n) {
        return juce::MouseEvent(source, at, mods, 1.0f, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, this, this, now, at, now, n, false);
    };
    // One press carries the full click count: two clicks send down, double-click, up.
    mouseDown(event(clicks));
    if (clicks > 1)
        mouseDoubleClick(event(clicks));
    mouseUp(event(clicks));
}

void StripRoll::dragTo(float x0, float y0, float x1, float y1)
{
    if (x0 == 0.0f || y0 == 0.0f || x1 == 0.0f || y1 == 0.0f)
        return;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const juce::Point<float> a(x0 * w, y0 * h);
    const juce::Point<float> b(x1 * w, y1 * h);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto mods = juce::ModifierKeys::currentModifiers;
    // Each event keeps a as its press point, even when its own position has moved on.
    const auto event = [&](juce::Point<float> at, bool dragged) {
        return juce::MouseEvent(source, at, mods, 1.0f, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, this, this, now, a, now, 1, dragged);
    };
    mouseDown(event(a, false));
    // The midpoint comes first, so the editor sees movement on the way. A drag from x 100 to 300
    // reports 200, then 300, and is released at 300.
    mouseDrag(event((a + b) * 0.5f, true));
    mouseDrag(event(b, true));
    mouseUp(event(b, true));
}

} // namespace jorv::ui
