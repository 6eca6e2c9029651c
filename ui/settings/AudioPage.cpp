/*
 * Keeps the source fields, the HEAR pills and MUTE ALL in step with the input matrix and the
 * current device. A choice or click goes to a rule function that works on the matrix, and
 * refresh() then reads the result back, so the controls show what the matrix holds. While the page
 * is visible a timer polls the meters and live switches, but it leaves the lists to refresh().
 * resized() stores the rectangles that paint() draws into.
 */
#include "ui/settings/AudioPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "ui/settings/AudioPageModel.h"
#include "ui/settings/PlayerRows.h"

#include <cmath>

namespace jorv::ui {

namespace {

void audioLog(const juce::String& what)
{
    diag::log("settings audio: " + what);
}

void audioSetItems(SelectField& field, const juce::StringArray& items, int selected)
{
    // Repaints on a real change alone. The members are written directly and onChange is not called
    // here, so a refresh does not come back as a new choice.
    if (field.items != items) {
        field.items = items;
        field.repaint();
    }
    if (field.index != selected) {
        field.index = selected;
        field.repaint();
    }
}

} // namespace

AudioPage::AudioPage(juce::AudioDeviceManager& d, InputMatrix& m)
    : devices(d)
    , inputs(m)
{
    defaultField = std::make_unique<SelectField>(theme::blue);
    defaultField->scrub = true;
    defaultField->onChange = [this](int index) { chooseDefault(index); };
    addAndMakeVisible(*defaultField);

    muteAllPill = std::make_unique<Pill>("MUTE ALL", theme::red);
    muteAllPill->onClick = [this] { muteAll(); };
    addAndMakeVisible(*muteAllPill);

    // The callbacks capture i by value, so each keeps its own row number after the loop has ended.
    for (int i = 0; i < kRows; ++i) {
        auto& row = rows[static_cast<std::size_t>(i)];
        row.sourceField = std::make_unique<SelectField>(theme::blue);
        row.sourceField->scrub = true;
        row.sourceField->onChange = [this, i](int index) { chooseRow(i, index); };
        row.hearPill = std::make_unique<Pill>("HEAR", theme::green);
        row.hearPill->onClick = [this, i] { clickHear(i); };
        addAndMakeVisible(*row.sourceField);
        addAndMakeVisible(*row.hearPill);
    }

    refresh();
}

AudioPage::~AudioPage()
{
    // Timer is a base class, so its destructor runs after the pills that timerCallback() uses are
    // gone; the timer has to stop before that.
    stopTimer();
}

juce::StringArray AudioPage::channelNames() const
{
    if (auto* device = devices.getCurrentAudioDevice())
        return device->getInputChannelNames();
    return {};
}

juce::StringArray AudioPage::sourceItems(bool withDefault) const
{
    const auto names = channelNames();
    return withDefault ? audiopage::rowItems(inputCount, names) : audiopage::defaultItems(inputCount, names);
}

void AudioPage::refresh()
{
    auto* device = devices.getCurrentAudioDevice();
    // Counts the channels switched on, not all that the device offers: 8 inputs with 2 active give
    // 2, and no device gives 0. The count comes first because sourceItems() and the matrix both
    // work from it.
    inputCount = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    inputs.setDeviceInputCount(inputCount);

    // Built once for all rows; rowView() copies it and may add an entry for its own row.
    const auto rowList = sourceItems(true);
    audioSetItems(*defaultField, sourceItems(false), audiopage::defaultIndex(inputs.defaultSource, inputCount));
    for (int i = 0; i < kRows; ++i) {
        auto& row = rows[static_cast<std::size_t>(i)];
        const auto view = audiopage::rowView(inputs, i, rowList);
        audioSetItems(*row.sourceField, view.items, view.selected);
        const bool responds = audiopage::hearResponds(inputs, i);
        if (row.hearPill->pressable != responds) {
            row.hearPill->pressable = responds;
            row.hearPill->setMouseCursor(
                responds ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
            row.hearPill->repaint();
        }
        // A switch that is on in a row without a resolved input does not light its pill.
        const bool lit = responds && inputs.live[static_cast<std::size_t>(i)].get();
        if (row.hearPill->on != lit) {
            row.hearPill->on = lit;
            row.hearPill->repaint();
        }
    }
    anyMonitored = audiopage::anyMonitored(inputs);
    if (muteAllPill->on != anyMonitored) {
        muteAllPill->on = anyMonitored;
        muteAllPill->repaint();
    }
    // The badges, the count text and the monitoring line are drawn by the page itself, so
    // repainting the children is not enough.
    repaint();
}

void AudioPage::chooseDefault(int index)
{
    audioLog(audiopage::chooseDefault(inputs, index));
    refresh();
}

void AudioPage::chooseRow(int row, int index)
{
    audioLog(audiopage::chooseRow(inputs, row, index));
    refresh();
}

void AudioPage::clickHear(int row)
{
    // False means the row has no resolved input: nothing changed and nothing is logged. The switch
    // is read after the flip, so the log gives the new state.
    if (audiopage::toggleHear(inputs, row))
        audioLog("hear player " + juce::String(row + 1)
            + (inputs.live[static_cast<std::size_t>(row)].get() ? " on" : " off"));
    refresh();
}

void AudioPage::muteAll()
{
    audiopage::muteAll(inputs);
    audioLog("mute all");
    refresh();
}

void AudioPage::visibilityChanged()
{
    if (isVisible()) {
        // The device or the matrix may have changed while the page was hidden, and the timer does
        // not rebuild the lists.
        refresh();
        startTimer(41);
    } else {
        stopTimer();
    }
}

void AudioPage::timerCallback()
{
    for (int i = 0; i < kRows; ++i) {
        auto& pill = *rows[static_cast<std::size_t>(i)].hearPill;
        const bool lit = audiopage::hearResponds(inputs, i) && inputs.live[static_cast<std::size_t>(i)].get();
        if (pill.on != lit) {
            pill.on = lit;
            pill.repaint();
        }
    }
    const bool any = audiopage::anyMonitored(inputs);
    if (any != anyMonitored) {
        anyMonitored = any;
        muteAllPill->on = any;
        muteAllPill->repaint();
    }
    // Pills are repainted on a change, but the page on each tick, about 24 times a second, because
    // the meter levels are not compared with the last ones drawn.
    repaint();
}

void AudioPage::resized()
{
    PageStack stack(getLocalBounds().reduced(16, 12));
    const int b = stack.area.getWidth();
    const auto take = [&stack](int h) { return stack.take(h); };

    auto header = take(10);
    countText = header.removeFromRight(std::min(b, 260));
    defaultCaption = header;
    take(4);
    auto fieldLine = take(26);
    defaultField->setBounds(fieldLine.removeFromLeft(std::min(b / 2, 300)));
    fieldLine.removeFromLeft(std::min(12, fieldLine.getWidth()));
    hintText = fieldLine.withSizeKeepingCentre(fieldLine.getWidth(), std::min(14, fieldLine.getHeight()));
    take(14);
    auto glueLine = take(10);
    glueCaption = glueLine.removeFromLeft(std::min(b, 60));
    glueLine.removeFromLeft(std::min(10, glueLine.getWidth()));
    const int pillSlot = std::min(96, glueLine.getWidth());
    auto pillArea = glueLine.removeFromRight(pillSlot);
    monitorText = glueLine;
    // The pill is 18 high on a line of 10, so it reaches 4 px into the gaps of 14 above and 6
    // below.
    muteAllPill->setBounds(pillArea.withSizeKeepingCentre(88, 18));
    take(6);
    divider = take(1);
    take(10);

    stack.count(playerrows::kHeight);
    playerrows::layout(
        stack.area, bankCaptions, [this](int player, juce::Rectangle<int> badge, juce::Rectangle<int> line) {
            auto& row = rows[static_cast<std::size_t>(player)];
            row.badge = badge;
            row.hearPill->setBounds(line.removeFromRight(std::min(44, line.getWidth())).withSizeKeepingCentre(44, 18));
            line.removeFromRight(std::min(6, line.getWidth()));
            row.meter = line.removeFromRight(std::min(40, line.getWidth())).withSizeKeepingCentre(40, 8);
            line.removeFromRight(std::min(6, line.getWidth()));
            row.sourceField->setBounds(line);
        });
    // Reported last: the frame may lay the page out again at once.
    reportContentHeight(stack.asked + 2 * 12);
}

void AudioPage::paint(juce::Graphics& g)
{
    const auto& caption = theme::mono(8.0f, true);
    g.setColour(theme::dim2);
    theme::drawTextLine(g, caption, "DEFAULT INPUT", defaultCaption, juce::Justification::centredLeft);
    theme::drawTextLine(g, caption, "GLUE", glueCaption, juce::Justification::centredLeft);
    playerrows::paintCaptions(g, caption, bankCaptions);

    g.setColour(theme::dim);
    theme::drawTextLine(g, theme::font(11.0f, false), "Every player uses this unless you glue it to something else.",
        hintText, juce::Justification::centredLeft);

    g.setFont(theme::mono(10.0f, true));
    // Uses the same limit as countText(), so the warning words and the warning colour appear
    // together.
    g.setColour(inputCount < 1 ? theme::amber : theme::dim2);
    g.drawText(audiopage::countText(inputCount), countText, juce::Justification::centredRight, false);

    g.setColour(theme::seam);
    g.fillRect(divider);

    if (anyMonitored) {
        g.setColour(theme::green);
        g.drawText(juce::String(juce::CharPointer_UTF8("MONITORING \xe2\x80\x94 MUTES WHEN THIS WINDOW CLOSES")),
            monitorText, juce::Justification::centredLeft, false);
    }

    for (int i = 0; i < kRows; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        const bool routed = audiopage::hearResponds(inputs, i);
        playerrows::paintBadge(g, row.badge, i, routed);
        g.setColour(theme::sunken);
        // The empty meter is drawn for unrouted rows too; the bar needs a resolved input and a
        // level above the floor in meterBar().
        g.fillRect(row.meter);
        if (!routed)
            continue;
        // meterBar() works with the width less 2, which matches the 1 px inset of the inner
        // rectangle below: a meter 40 wide has 38 for its bar.
        const auto bar = audiopage::meterBar(inputs.meter[static_cast<std::size_t>(i)].get(), row.meter.getWidth());
        if (bar.colour == audiopage::MeterBar::none)
            continue;
        g.setColour(bar.colour == audiopage::MeterBar::red  ? theme::red
                : bar.colour == audiopage::MeterBar::yellow ? theme::yellow
                                                            : theme::green);
        const auto inner = row.meter.toFloat().reduced(1.0f);
        g.fillRect(inner.withWidth(bar.width).withHeight(std::max(0.0f, inner.getHeight())));
    }
}

} // namespace jorv::ui
