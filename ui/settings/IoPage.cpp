/*
 * Puts the audio device chooser and the MIDI controls on one page, with the router as the source
 * of what the MIDI part shows. A click changes the router through a function in iopage, and the
 * pills are then lit from what the router reports. refresh runs at construction, when the page is
 * shown and on a timer; it rebuilds the input toggles when the list of names differs. resized lays
 * out by the number of toggles, so a rebuild calls it, and paint draws the captions and divider it
 * placed.
 */
#include "ui/settings/IoPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "ui/settings/IoPageModel.h"

namespace jorv::ui {

namespace {

void ioLog(const juce::String& what)
{
    diag::log("settings i/o: " + what);
}

void ioLight(Pill& pill, bool on)
{
    if (pill.on == on)
        return;
    pill.on = on;
    pill.repaint();
}

} // namespace

IoPage::IoPage(juce::AudioDeviceManager& d, MidiRouter& r, MidiMatrix& m)
    : devices(d)
    , router(r)
    , matrix(m)
{
    // 0-64 inputs, exactly 2 outputs, no MIDI lists, channels one by one, advanced shown.
    deviceSelector
        = std::make_unique<juce::AudioDeviceSelectorComponent>(devices, 0, 64, 2, 2, false, false, false, false);
    // Set before tintChooser, which sends a look change to the chooser and so needs it to exist
    // and hold this look.
    deviceSelector->setLookAndFeel(&chooserLook);
    tintChooser();
    addAndMakeVisible(*deviceSelector);

    outputField = std::make_unique<SelectField>(theme::blue);
    outputField->scrub = true;
    outputField->onChange = [this](int index) { chooseOutput(index); };
    addAndMakeVisible(*outputField);

    sendClockPill = std::make_unique<Pill>("SEND CLOCK", theme::blue);
    // The pill shows the state read back from the router, not a flip of its own; the two pills
    // after it work alike.
    sendClockPill->onClick = [this] {
        const bool on = iopage::toggleSendClock(router);
        ioLight(*sendClockPill, on);
        ioLog(juce::String("send clock ") + (on ? "on" : "off"));
    };
    followClockPill = std::make_unique<Pill>("FOLLOW CLOCK", theme::blue);
    followClockPill->onClick = [this] {
        const bool on = iopage::toggleFollowClock(router);
        ioLight(*followClockPill, on);
        ioLog(juce::String("follow clock ") + (on ? "on" : "off") + ", clock source "
            + juce::String(router.clockSource.get()));
    };
    echoNotesPill = std::make_unique<Pill>("ECHO NOTES", theme::blue);
    echoNotesPill->onClick = [this] {
        const bool on = iopage::toggleEcho(router);
        ioLight(*echoNotesPill, on);
        ioLog(juce::String("echo notes ") + (on ? "on" : "off"));
    };
    for (auto* pill : {sendClockPill.get(), followClockPill.get(), echoNotesPill.get()})
        addAndMakeVisible(*pill);

    // Comes last because it uses the output field and the three switch pills, which must exist by
    // now.
    refresh();
}

IoPage::~IoPage()
{
    stopTimer();
    // chooserLook is declared after deviceSelector and so is destroyed before it; detaching here
    // keeps the chooser from holding a look that is gone.
    deviceSelector->setLookAndFeel(nullptr);
}

void IoPage::tintChooser()
{
    const auto colour = theme::text;
    // The label colour stands for both colours: while it matches the theme, the timer's calls
    // cause no look change.
    if (chooserLook.findColour(juce::Label::textColourId) == colour)
        return;
    chooserLook.setColour(juce::Label::textColourId, colour);
    chooserLook.setColour(juce::ToggleButton::textColourId, colour);
    deviceSelector->sendLookAndFeelChange();
}

void IoPage::refresh()
{
    tintChooser();
    const auto names = router.inputNames();
    if (!iopage::sameList(names, listedInputs)) {
        listedInputs = names;
        const auto open = router.openNames;
        toggles.clear();
        for (const auto& name : names) {
            DeviceToggle toggle;
            toggle.name = name;
            toggle.pill = std::make_unique<Pill>(name.toUpperCase(), theme::blue);
            toggle.pill->on = open.contains(name);
            // Captures the pill's address and not toggle, which is moved into the vector below.
            // The Pill itself stays at its place on the heap through that move and any later
            // growth.
            toggle.pill->onClick = [this, pill = toggle.pill.get()] { clickToggle(pill); };
            addAndMakeVisible(*toggle.pill);
            toggles.push_back(std::move(toggle));
        }
        // New pills have no bounds yet, and the number of rows may have changed.
        resized();
    }
    refreshMidiLabels();
}

void IoPage::clickToggle(Pill* pill)
{
    pill->on = !pill->on;
    pill->repaint();
    // Collects the lit pills, so the flip above has to come first.
    applyMidiInputs();
    // Lights the pills from what the router has open, so an input that did not open goes dark
    // again. refresh would be wrong here: it could delete the pill whose click is still running.
    refreshMidiLabels();
}

void IoPage::applyMidiInputs()
{
    juce::StringArray lit;
    for (const auto& toggle : toggles)
        if (toggle.pill->on)
            lit.add(toggle.name);
    bool saved = false;
    const auto summary = iopage::applyInputs(router, matrix, lit, saved);
    ioLog(summary + (saved ? "" : " (could not write midi-routing.json)"));
}

void IoPage::chooseOutput(int index)
{
    ioLog(iopage::chooseOutput(router, index));
    refreshMidiLabels();
}

void IoPage::refreshMidiLabels()
{
    const auto items = iopage::outputItems(router);
    if (items != outputField->items) {
        outputField->items = items;
        outputField->repaint();
    }
    const int selected = iopage::outputIndex(items, router.outputName);
    if (selected != outputField->index) {
        outputField->index = selected;
        outputField->repaint();
    }
    for (auto& toggle : toggles)
        ioLight(*toggle.pill, router.openNames.contains(toggle.name));
    ioLight(*sendClockPill, router.sendClock.get());
    ioLight(*followClockPill, router.followClock.get());
    ioLight(*echoNotesPill, router.echo.get());
    repaint();
}

void IoPage::visibilityChanged()
{
    if (isVisible()) {
        // Refreshed at once, so the page does not show an old list until the first tick.
        refresh();
        startTimer(250);
    } else {
        stopTimer();
    }
}

void IoPage::timerCallback()
{
    refresh();
}

void IoPage::resized()
{
    PageStack stack(getLocalBounds().reduced(16, 12));
    const auto take = [&stack](int h) { return stack.take(h); };
    const auto gap = [&take](int h) { take(h); };
    const int toggleCount = static_cast<int>(toggles.size());

    deviceCaption = take(10);
    gap(4);
    // The chooser takes what the items under it (iopage::belowChooser) leave, within its
    // bounds: counted at its least.
    const int chooser = iopage::selectorHeight(stack.area.getHeight(), toggleCount);
    deviceSelector->setBounds(stack.area.removeFromTop(chooser));
    // Counting the least height, not the height given, keeps the reported content height from
    // growing with the window.
    stack.count(iopage::kLeastChooser);
    gap(10);
    divider = take(1);
    gap(12);
    midiCaption = take(10);
    gap(6);
    auto inLine = take(10);
    inCaption = inLine.removeFromLeft(std::min(26, inLine.getWidth()));
    emptyNote = inLine;
    gap(4);

    // Rounds up: 4 toggles make (4 + 2) / 3 = 2 rows, and none make 0. The heights and gaps from
    // here down have to match belowChooser.
    const int rowsNeeded = (toggleCount + iopage::kPerRow - 1) / iopage::kPerRow;
    std::size_t next = 0;
    for (int r = 0; r < rowsNeeded; ++r) {
        if (r > 0)
            gap(2);
        auto row = take(22);
        for (int c = 0; c < iopage::kPerRow && next < toggles.size(); ++c, ++next) {
            if (c > 0)
                row.removeFromLeft(std::min(8, row.getWidth()));
            const int w = std::min(190, row.getWidth() / 3);
            toggles[next].pill->setBounds(row.removeFromLeft(w));
        }
    }

    gap(10);
    auto outRow = take(24);
    outCaption = outRow.removeFromLeft(std::min(30, outRow.getWidth())).withSizeKeepingCentre(30, 10);
    outputField->setBounds(outRow.removeFromLeft(std::min(260, outRow.getWidth())));

    gap(12);
    // The switches need 104 + 8 + 118 + 8 + 100 = 338 px; on a narrower page the last ones shrink,
    // down to no width.
    auto pills = take(22);
    sendClockPill->setBounds(pills.removeFromLeft(std::min(104, pills.getWidth())));
    pills.removeFromLeft(std::min(8, pills.getWidth()));
    followClockPill->setBounds(pills.removeFromLeft(std::min(118, pills.getWidth())));
    pills.removeFromLeft(std::min(8, pills.getWidth()));
    echoNotesPill->setBounds(pills.removeFromLeft(std::min(100, pills.getWidth())));
    // Reported last: the frame may lay the page out again at once.
    reportContentHeight(stack.asked + 2 * 12);
}

void IoPage::paint(juce::Graphics& g)
{
    g.setColour(theme::dim2);
    const auto& caption = theme::mono(8.0f, true);
    theme::drawTextLine(g, caption, "AUDIO DEVICE", deviceCaption, juce::Justification::centredLeft);
    theme::drawTextLine(g, caption, "MIDI", midiCaption, juce::Justification::centredLeft);
    theme::drawTextLine(g, caption, "IN", inCaption, juce::Justification::centredLeft);
    theme::drawTextLine(g, caption, "OUT", outCaption, juce::Justification::centredLeft);
    if (toggles.empty()) {
        g.setFont(theme::mono(10.0f, true));
        g.drawText("NO MIDI CONTROLLERS FOUND", emptyNote, juce::Justification::centredLeft, false);
    }
    g.setColour(theme::seam);
    g.fillRect(divider);
}

} // namespace jorv::ui
