/*
 * Placing the caret starts or stops the blink timer according to the owner's keyboard focus, and
 * each tick flips visibility until one finds the focus gone.
 */
#include "app/FocusCaret.h"

namespace jorv::app {

FocusCaret::FocusCaret(juce::Component* keyFocusOwner) : juce::CaretComponent(keyFocusOwner), owner(keyFocusOwner) {}

FocusCaret::~FocusCaret()
{
    blink.stopTimer();
}

bool FocusCaret::focused() const
{
    return owner == nullptr || owner->hasKeyboardFocus(false);
}

bool FocusCaret::shown() const
{
    return owner == nullptr || (owner->hasKeyboardFocus(false) && !owner->isCurrentlyBlockedByAnotherModalComponent());
}

void FocusCaret::setCaretPosition(const juce::Rectangle<int>& characterArea)
{
    // As the framework's caret: visible at once where it may be, its blink started afresh.
    if (focused())
        blink.startTimer(kBlinkMs);
    else
        blink.stopTimer();
    setVisible(shown());
    setBounds(characterArea.withWidth(2));
}

void FocusCaret::Blink::timerCallback()
{
    // Runs before the focus check so that the last tick hides the caret. A modal block hides it
    // too but leaves the timer going, so blinking resumes when the block ends.
    caret.setVisible(caret.shown() && !caret.isVisible());
    if (!caret.focused())
        stopTimer();
}

juce::CaretComponent* CaretLook::createCaretComponent(juce::Component* keyFocusOwner)
{
    return new FocusCaret(keyFocusOwner);
}

} // namespace jorv::app
