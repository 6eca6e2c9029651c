/*
 * Lays out one page of text and three child buttons, whose clicks call back into the page. The
 * copy action leaves a message that the next paint shows under the help text. The update check
 * comes from the owner and ends through a callback, so a flag and the button's label carry its
 * state until then. resized() stores the rectangles that paint() draws into.
 */
#include "ui/settings/AboutPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "platform/Opener.h"

#include <algorithm>

#ifndef JORV_SUPPORT_EMAIL
#define JORV_SUPPORT_EMAIL ""
#endif

namespace jorv::ui {

namespace {

// The notices box is never lower than this (about eight lines).
constexpr int kAboutLeastNotices = 100;

} // namespace

PanelButton::PanelButton(juce::String text, bool accented)
    : label(std::move(text))
    , accent(accented)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Gives the redraw on enter and leave that the hover colours in paint() depend on.
    setRepaintsOnMouseActivity(true);
}

PanelButton::~PanelButton() = default;

void PanelButton::paint(juce::Graphics& g)
{
    const bool over = isMouseOver();
    g.fillAll(accent ? (over ? theme::focusHi : theme::focus) : (over ? theme::panel3 : theme::panel2));
    g.setColour(accent ? theme::onAccent : theme::text);
    theme::drawTextLine(g, theme::mono(11.0f, true), label, getLocalBounds(), juce::Justification::centred);
}

void PanelButton::mouseUp(const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that took the press, even if the pointer has moved
    // off it, so the position is tested. On a button 190 wide, x from 0 to 189 counts.
    if (e.x >= 0 && e.y >= 0 && e.x < getWidth() && e.y < getHeight() && onClick)
        onClick();
}

juce::String supportAddress()
{
    return JORV_SUPPORT_EMAIL;
}

AboutPage::AboutPage()
    : toClipboard([](const juce::String& text) { juce::SystemClipboard::copyTextToClipboard(text); })
{
    notices.setMultiLine(true, false);
    notices.setReadOnly(true);
    notices.setScrollbarsShown(true);
    notices.setCaretVisible(false);
    notices.setFont(theme::mono(10.0f, false));
    notices.setColour(juce::TextEditor::backgroundColourId, theme::sunken);
    notices.setColour(juce::TextEditor::textColourId, theme::dim);
    notices.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    // Decoded as UTF-8 because juce::String takes a plain char pointer as ASCII; false keeps the
    // editor from sending a change message.
    notices.setText(juce::String(juce::CharPointer_UTF8(kAboutNotices)), false);
    addAndMakeVisible(notices);
    checkUpdatesButton.onClick = [this] { checkForUpdates(); };
    copyButton.onClick = [this] { copyDiagnostics(); };
    showLogButton.onClick = [this] { showLogFile(); };
    addAndMakeVisible(copyButton);
    addAndMakeVisible(showLogButton);
    addChildComponent(checkUpdatesButton);
}

AboutPage::~AboutPage() = default;

void AboutPage::setUpdateCheck(UpdateCheck check)
{
    onCheckForUpdates = std::move(check);
    // An empty check hides the button again.
    checkUpdatesButton.setVisible(onCheckForUpdates != nullptr);
}

void AboutPage::checkForUpdates()
{
    if (checking || !onCheckForUpdates)
        return;
    // Flag and label are set before the check starts, so a check that calls done at once still
    // ends with the normal label. Until done is called, further clicks are ignored.
    checking = true;
    checkUpdatesButton.label = "CHECKING...";
    checkUpdatesButton.repaint();
    // The page may be deleted while the check runs; the pointer then yields null and the late
    // answer is dropped.
    juce::Component::SafePointer<AboutPage> safe(this);
    onCheckForUpdates([safe] {
        auto* page = safe.getComponent();
        if (page == nullptr)
            return;
        page->checking = false;
        page->checkUpdatesButton.label = "CHECK FOR UPDATES";
        page->checkUpdatesButton.repaint();
    });
}

void AboutPage::copyDiagnostics()
{
    const juce::String log = diag::readAll();
    if (toClipboard)
        toClipboard(log);
    if (log.isEmpty())
        copyMessage = "nothing logged yet";
    else if (supportAddress().isEmpty())
        copyMessage = "copied - paste it into an email";
    else
        copyMessage = "copied - paste it into an email to " + supportAddress();
    repaint();
}

void AboutPage::showLogFile()
{
    // The file manager is opened on the log's folder: xdg-open cannot select a file in it,
    // and on a file it would open an editor instead.
    const juce::File log = productSupportFolder(kProductName).getChildFile("diagnostics.log");
    const bool shown = platform::showFolder(log.getParentDirectory());
    diag::log(juce::String("settings: log folder ") + (shown ? "shown" : "could not be shown"));
}

void AboutPage::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The clamps give an empty area when the page is smaller than its margins. The 2 * 14 in the
    // reported height adds the top and bottom margins back.
    PageStack stack({16, 14, std::max(0, w - 32), std::max(0, h - 28)});
    auto& box = stack.area;
    const auto take = [&stack](int height) { return stack.take(height); };
    headerArea = take(70);
    checkUpdatesButton.setBounds(headerArea.getRight() - 388, headerArea.getY() + 8, 190, 30);
    take(6);
    helpArea = take(46);
    // Filled from the right: 170 for the log button, a gap of 8, then 170 for the copy button, 348
    // in all. On a narrow page the copy button shrinks first.
    auto row = helpArea.withHeight(std::min(26, helpArea.getHeight()));
    showLogButton.setBounds(row.removeFromRight(std::min(box.getWidth(), 170)));
    row.removeFromRight(std::min(8, row.getWidth()));
    copyButton.setBounds(row.removeFromRight(std::min(row.getWidth(), 170)));
    take(8);
    // The notices scroll in their own box, which fills the rest: counted at its least.
    notices.setBounds(box);
    stack.count(kAboutLeastNotices);
    // Reported last: the frame may lay the page out again at once.
    reportContentHeight(stack.asked + 2 * 14);
}

void AboutPage::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    g.setColour(theme::text);
    const auto heading = headerArea.withHeight(std::min(headerArea.getHeight(), 20))
                             .withWidth(std::max(0, headerArea.getWidth() - 202));
    theme::drawTextLine(g, theme::mono(15.0f, true), juce::String("JORV STUDIO ") + kProductVersion, heading,
        juce::Justification::centredLeft);
    // The buttons' 348 plus 12 of space: a help area 568 wide gives the text 208, and the copy
    // button starts at 220.
    const int textWidth = std::max(0, helpArea.getWidth() - 360);
    const auto help = helpArea.withHeight(std::min(helpArea.getHeight(), 30)).withWidth(textWidth);
    if (textWidth > 0) {
        g.setColour(theme::dim);
        g.setFont(theme::mono(10.0f, false));
        g.drawFittedText("Something not working? COPY DIAGNOSTICS puts a short log of what the app did on the "
                         "clipboard - paste it into an email. Your key is never in it.",
            help, juce::Justification::topLeft, 2, 1.0f);
    }
    if (copyMessage.isNotEmpty() && textWidth > 0) {
        g.setColour(theme::green);
        // The help text takes at most 30 of the area's 46, which leaves 16 for this line.
        const auto below = helpArea.withTrimmedTop(help.getHeight()).withWidth(textWidth);
        theme::drawTextLine(g, theme::mono(10.0f, true), copyMessage, below, juce::Justification::topLeft);
    }
}

} // namespace jorv::ui
