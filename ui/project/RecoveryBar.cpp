/*
 * Draws the offer to bring back the last run's backup and turns a press on either pill into one
 * callback carrying the answer. resized() places the pills first and keeps the space left over,
 * which paint() then uses for the message.
 */
#include "ui/project/RecoveryBar.h"

#include "app/Fonts.h"
#include "app/Theme.h"

namespace jorv::ui {

RecoveryBar::RecoveryBar()
    : restore("RESTORE", theme::green)
    , startFresh("START FRESH", theme::dim)
{
    restore.on = true;
    startFresh.outlined = true;
    restore.onClick = [this] {
        if (onChoice)
            onChoice(true);
    };
    startFresh.onClick = [this] {
        if (onChoice)
            onChoice(false);
    };
    addAndMakeVisible(restore);
    addAndMakeVisible(startFresh);
}

const char* RecoveryBar::message()
{
    return "Jorv Studio did not close properly last time \xe2\x80\x94 it kept an automatic backup of what you were "
           "working on.";
}

void RecoveryBar::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel2);
    g.setColour(theme::amber);
    theme::drawTextLine(g, theme::mono(11.0f, true), juce::String(juce::CharPointer_UTF8(message())), text,
        juce::Justification::centredLeft);
}

void RecoveryBar::resized()
{
    auto area = getLocalBounds().withTrimmedLeft(12).withWidth(std::max(0, getWidth() - 24));
    startFresh.setBounds(area.removeFromRight(96).withSizeKeepingCentre(96, 22));
    area.removeFromRight(6);
    restore.setBounds(area.removeFromRight(84).withSizeKeepingCentre(84, 22));
    area.removeFromRight(12);
    // In a bar 800 wide, 24 of margin and 198 of pills and gaps leave the text 578 wide, starting
    // at 12.
    text = area;
}

} // namespace jorv::ui
