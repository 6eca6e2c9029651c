/*
 * Shows the MIDI matrix and turns clicks into edits of it, keeping only openCount as a copy of its
 * state. A field's onChange goes to chooseDefault or chooseRoute, which have the midipage
 * functions change and save the matrix, log the words that come back, and then call refresh to
 * read everything again. So refresh is where this page gives the fields their items and index,
 * whatever caused the change. A timer runs while the page is visible, to fade the lights and to
 * notice devices opening or closing. The rectangles set in resized are what paint draws into.
 */
#include "ui/settings/MidiPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "ui/settings/MidiPageModel.h"
#include "ui/settings/PlayerRows.h"

namespace jorv::ui {

namespace {

void midiLog(const juce::String& what)
{
    diag::log("settings midi: " + what);
}

} // namespace

MidiPage::MidiPage(MidiMatrix& m)
    : matrix(m)
{
    defaultField = std::make_unique<SelectField>(theme::blue);
    defaultField->scrub = true;
    defaultField->onChange = [this](int index) { chooseDefault(index); };
    addAndMakeVisible(*defaultField);

    clearAllPill = std::make_unique<Pill>("CLEAR ALL", theme::red);
    clearAllPill->onClick = [this] { clearAll(); };
    addAndMakeVisible(*clearAllPill);

    // Each callback holds its own copy of i, so a field keeps reporting its own player after the
    // loop has ended. The captured `this` stays valid because the page owns the fields.
    for (int i = 0; i < kRows; ++i) {
        auto& field = rows[static_cast<std::size_t>(i)].routeField;
        field = std::make_unique<SelectField>(theme::blue);
        field->scrub = true;
        field->onChange = [this, i](int index) { chooseRoute(i, index); };
        addAndMakeVisible(*field);
    }

    // Has to come after the loop: refresh dereferences the default field and every row's field.
    refresh();
}

MidiPage::~MidiPage()
{
    stopTimer();
}

juce::StringArray MidiPage::routeItems() const
{
    return midipage::routeItems(matrix);
}

int MidiPage::linkToIndex(int player) const
{
    return midipage::linkToIndex(matrix, player);
}

bool MidiPage::indexToLink(int index, juce::String& device, int& channel) const
{
    return midipage::indexToLink(matrix, index, device, channel);
}

juce::StringArray MidiPage::namedDevices() const
{
    return midipage::namedDevices(matrix);
}

void MidiPage::refresh()
{
    // Kept for timerCallback, which compares it with the live number of devices, and for the count
    // text in paint.
    openCount = static_cast<int>(matrix.openDevices.size());
    const auto defaults = midipage::defaultItems(matrix);
    if (defaultField->items != defaults) {
        defaultField->items = defaults;
        defaultField->repaint();
    }
    const int chosen = midipage::defaultIndex(matrix);
    if (defaultField->index != chosen) {
        defaultField->index = chosen;
        defaultField->repaint();
    }

    const auto list = routeItems();
    for (int i = 0; i < kRows; ++i) {
        auto& field = *rows[static_cast<std::size_t>(i)].routeField;
        auto items = list;
        int selected = 0;
        // The shared list has no entry that says a link leads nowhere, so this row's copy of it
        // gets one more at the end. With no named devices the list fills indices 0 to 17, and the
        // extra entry is selected at 18.
        if (midipage::notConnected(matrix, i)) {
            items.add(midipage::notConnectedEntry(matrix.links[static_cast<std::size_t>(i)]));
            selected = items.size() - 1;
        } else {
            selected = linkToIndex(i);
        }
        if (field.items != items) {
            field.items = items;
            field.repaint();
        }
        if (field.index != selected) {
            field.index = selected;
            field.repaint();
        }
    }
    repaint();
}

void MidiPage::chooseDefault(int index)
{
    midiLog(midipage::chooseDefault(matrix, index));
    // The route rows need this as much as the default field: the default device is left out of the
    // named devices, so a new default changes which route entries exist and the index of each one
    // after them.
    refresh();
}

void MidiPage::chooseRoute(int player, int index)
{
    midiLog(midipage::chooseRoute(matrix, player, index));
    // Reading the matrix back also drops the row's extra NOT CONNECTED entry once the row no
    // longer counts as not connected.
    refresh();
}

void MidiPage::clearAll()
{
    midiLog(midipage::clearAll(matrix));
    refresh();
}

void MidiPage::visibilityChanged()
{
    if (isVisible()) {
        // No timer ran while the page was hidden, so any change to the matrix in that time is
        // picked up here, before the first tick.
        refresh();
        startTimer(41);
    } else {
        stopTimer();
    }
}

void MidiPage::timerCallback()
{
    matrix.decayActivity();
    // The lists are rebuilt only when the number of open devices differs from the last refresh.
    // The repaint below runs on each tick, about 24 times a second, because the lights fade all
    // the time.
    if (static_cast<int>(matrix.openDevices.size()) != openCount)
        refresh();
    repaint();
}

void MidiPage::resized()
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
    hintText = fieldLine;
    take(14);
    auto routeLine = take(10);
    routeCaption = routeLine.removeFromLeft(std::min(b, 60));
    // Leaves 60 pixels for the ROUTE caption: a page 148 or wider gives the pill its full 88, one
    // 100 wide gives a slot of 40, and below 60 the slot is 0. The pill is 18 high on a line of
    // 10, so it reaches 4 pixels into the gaps above and below, which are 14 and 6.
    const int pillSlot = std::max(0, std::min(b - 60, 88));
    clearAllPill->setBounds(
        routeLine.removeFromRight(std::min(pillSlot, routeLine.getWidth())).withSizeKeepingCentre(88, 18));
    take(6);
    divider = take(1);
    take(10);

    // The rows are cut from stack.area by playerrows::layout and not by take, so their height, 10
    // + 6 + 8 * 26 + 7 * 4 = 252, is counted separately for the content height reported at the
    // end.
    stack.count(playerrows::kHeight);
    playerrows::layout(
        stack.area, bankCaptions, [this](int player, juce::Rectangle<int> badge, juce::Rectangle<int> line) {
            auto& row = rows[static_cast<std::size_t>(player)];
            row.badge = badge;
            // The light is cut from the right end first, then a gap of 8, so the route field gets
            // whatever width is left.
            row.light = line.removeFromRight(std::min(10, line.getWidth())).withSizeKeepingCentre(10, 10);
            line.removeFromRight(std::min(8, line.getWidth()));
            row.routeField->setBounds(line);
        });
    // Reported last: the frame may lay the page out again at once.
    reportContentHeight(stack.asked + 2 * 12);
}

void MidiPage::paint(juce::Graphics& g)
{
    const auto& caption = theme::mono(8.0f, true);
    g.setColour(theme::dim2);
    theme::drawTextLine(g, caption, "DEFAULT MIDI IN", defaultCaption, juce::Justification::centredLeft);
    theme::drawTextLine(g, caption, "ROUTE", routeCaption, juce::Justification::centredLeft);
    playerrows::paintCaptions(g, caption, bankCaptions);

    g.setColour(theme::dim);
    theme::drawTextLine(g, theme::font(11.0f, false),
        juce::String(
            juce::CharPointer_UTF8("Plays whichever strip is in M \xe2\x80\x94 the way MIDI already works. Route a "
                                   "player below to give it its own channel.")),
        hintText, juce::Justification::centredLeft);

    g.setFont(theme::mono(10.0f, true));
    g.setColour(openCount < 1 ? theme::amber : theme::dim2);
    g.drawText(midipage::countText(openCount), countText, juce::Justification::centredRight, false);

    g.setColour(theme::seam);
    g.fillRect(divider);

    for (int i = 0; i < kRows; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        // The badge follows the route, not the link: a player whose link leads to no open device
        // is painted faded, like one without a link.
        const bool routed = matrix.routes[static_cast<std::size_t>(i)].get() >= 0;
        playerrows::paintBadge(g, row.badge, i, routed);
        g.setColour(theme::sunken);
        g.fillRect(row.light);
        // A negative alpha leaves just the sunken box. Otherwise the green is drawn one pixel
        // inside it, so a dark rim stays visible at full level.
        const int alpha = midipage::lightAlpha(matrix.activity[static_cast<std::size_t>(i)].get());
        if (alpha >= 0) {
            g.setColour(theme::green.withAlpha(static_cast<juce::uint8>(alpha)));
            g.fillRect(row.light.reduced(1));
        }
    }
}

} // namespace jorv::ui
