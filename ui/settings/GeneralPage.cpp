/*
 * Builds, lays out and paints the settings page for the look, the player defaults and the update
 * check. A click on a start-row or piano-roll control goes to a setter that changes the shared
 * GeneralPrefs::current(), saves it and calls syncStartRows, which shows the stored values; the
 * look goes through theme::setMode instead. One function, layout, works out the geometry: resized
 * gives its rectangles to the child controls and keeps the painted ones in areas, while
 * contentHeight takes the total from a trial run. paint draws from areas, so a change to what is
 * stacked needs resized before the repaint.
 */
#include "ui/settings/GeneralPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "services/edit/SnapGrid.h"

#include <algorithm>

namespace jorv::ui {

namespace {

// Valid grid indexes are 0 to 5. This has to agree with snapGridItems, which fills the field: a
// seventh entry there would be clamped back to the sixth.
constexpr int kGrids = 6;

// Lights or unlights a pill, repainting only on a change.
void gpLight(Pill& pill, bool on)
{
    if (pill.on == on)
        return;
    pill.on = on;
    pill.repaint();
}

// Takes up to `height` from the top of `area`.
juce::Rectangle<int> gpTake(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(std::min(height, area.getHeight()));
}

void gpCaption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour(theme::dim2);
    theme::drawTextLine(g, theme::mono(8.0f, true), text, area, juce::Justification::centredLeft);
}

// Dim text fitted into at most `lines` lines from the top left.
void gpText(juce::Graphics& g, const juce::String& words, juce::Rectangle<int> area, int lines)
{
    g.setColour(theme::dim);
    g.setFont(theme::mono(10.0f, false));
    g.drawFittedText(words, area, juce::Justification::topLeft, lines, 1.0f);
}

} // namespace

void paintRamp(juce::Graphics& g, juce::Rectangle<int> area, const juce::Colour* colours, int n)
{
    // A rectangle with no height (a page squeezed below its content) gets nothing either: its
    // numbers would land on whatever stands at that line.
    if (area.getWidth() <= 0 || area.getHeight() <= 0 || n <= 0)
        return;
    // Whole-pixel cells: 460 px for 8 colours gives 57 per cell, painted 56 wide with a 1 px gap,
    // and the 4 px left over stay empty at the right. With fewer pixels than colours the cell is
    // 0, and the max below keeps the box width from going negative.
    const int cell = area.getWidth() / n;
    for (int i = 0; i < n; ++i) {
        const juce::Rectangle<int> box(area.getX() + i * cell, area.getY(), std::max(0, cell - 1), area.getHeight());
        g.setColour(colours[i].withAlpha(static_cast<juce::uint8>(0x4C)));
        g.fillRect(box);
        g.setColour(colours[i]);
        g.drawRect(box, 1);
        theme::drawTextLine(g, theme::mono(9.0f, true), juce::String(i + 1), box, juce::Justification::centred);
    }
}

GeneralPage::GeneralPage()
{
    const bool dark = theme::mode() == theme::dark;
    darkPill.on = dark;
    lightPill.on = !dark;
    darkPill.onClick = [this] { setLook(theme::dark); };
    lightPill.onClick = [this] { setLook(theme::light); };
    editOpenPill.onClick = [this] { setEditRow(true); };
    editShutPill.onClick = [this] { setEditRow(false); };
    if (gridField.items != snapGridItems())
        gridField.items = snapGridItems();
    gridField.onChange = [this](int i) { chooseGrid(i); };
    // The callback is looked up at click time, so the owner may install it after construction;
    // with none installed the click does nothing.
    applyPill.onClick = [this] {
        if (onApplyToStrips)
            onApplyToStrips();
    };
    // The top row is stored as closed but the edit row as open, so here OPEN passes false and SHUT
    // passes true.
    topOpenPill.onClick = [this] { setTopRow(false); };
    topShutPill.onClick = [this] { setTopRow(true); };
    hearOnPill.onClick = [this] { setHearNotes(true); };
    hearOffPill.onClick = [this] { setHearNotes(false); };
    updatePill.onClick = [this] { checkForUpdates(); };
    guidePill.onClick = [this] {
        if (onWatchGuide)
            onWatchGuide();
    };
    for (Pill* p : {&darkPill, &lightPill, &editOpenPill, &editShutPill, &applyPill, &topOpenPill, &topShutPill,
             &hearOnPill, &hearOffPill, &updatePill, &guidePill})
        p->wordSize = 11.0f;
    // The casts give the list one element type, which cannot be deduced from a mix of Pill and
    // SelectField pointers.
    for (juce::Component* c : {static_cast<juce::Component*>(&darkPill), static_cast<juce::Component*>(&lightPill),
             static_cast<juce::Component*>(&editOpenPill), static_cast<juce::Component*>(&editShutPill),
             static_cast<juce::Component*>(&gridField), static_cast<juce::Component*>(&applyPill),
             static_cast<juce::Component*>(&topOpenPill), static_cast<juce::Component*>(&topShutPill),
             static_cast<juce::Component*>(&hearOnPill), static_cast<juce::Component*>(&hearOffPill)})
        addAndMakeVisible(*c);
    // Added hidden: setUpdateCheck shows it once there is a check to run.
    addChildComponent(updatePill);
    addAndMakeVisible(guidePill);
    // Brings in the saved preferences. It does not touch the look pills, which is why those were
    // set above.
    syncStartRows();
}

GeneralPage::~GeneralPage() = default;

void GeneralPage::setLook(int wanted)
{
    if (theme::mode() == wanted)
        return;
    theme::setMode(static_cast<theme::Mode>(wanted));
    gpLight(darkPill, wanted == theme::dark);
    gpLight(lightPill, wanted == theme::light);
    diag::log(juce::String("settings: look ") + (wanted == theme::dark ? "dark" : "light"));
}

void GeneralPage::setEditRow(bool open)
{
    auto& prefs = GeneralPrefs::current();
    prefs.editRowOpen = open;
    prefs.save();
    diag::log(juce::String("settings: edit row ") + (open ? "open" : "shut"));
    syncStartRows();
}

void GeneralPage::setTopRow(bool closed)
{
    auto& prefs = GeneralPrefs::current();
    prefs.topRowClosed = closed;
    prefs.save();
    diag::log(juce::String("settings: top row ") + (closed ? "shut" : "open"));
    syncStartRows();
    // Told last, when the preference is stored and the pills agree with it, so a listener that
    // reads GeneralPrefs finds the new value.
    if (onTopRow)
        onTopRow(closed);
}

void GeneralPage::setHearNotes(bool on)
{
    auto& prefs = GeneralPrefs::current();
    prefs.hearNotesOnGrid = on;
    prefs.save();
    diag::log(juce::String("settings: hear notes ") + (on ? "on" : "off"));
    syncStartRows();
}

void GeneralPage::chooseGrid(int index)
{
    auto& prefs = GeneralPrefs::current();
    prefs.gridIndex = std::clamp(index, 0, kGrids - 1);
    prefs.save();
    diag::log("settings: grid " + snapGridItems()[prefs.gridIndex]);
    syncStartRows();
}

// Works one way, from the preferences to the widgets, and saves nothing. The setters call it after
// storing, so the pills show what was stored rather than what was clicked.
void GeneralPage::syncStartRows()
{
    const auto& prefs = GeneralPrefs::current();
    gpLight(hearOnPill, prefs.hearNotesOnGrid);
    gpLight(hearOffPill, !prefs.hearNotesOnGrid);
    gpLight(editOpenPill, prefs.editRowOpen);
    gpLight(editShutPill, !prefs.editRowOpen);
    gpLight(topOpenPill, !prefs.topRowClosed);
    gpLight(topShutPill, prefs.topRowClosed);
    // Clamped on reading too, because a stored index need not have come through chooseGrid; the
    // preference itself is left as it is.
    const int grid = std::clamp(prefs.gridIndex, 0, kGrids - 1);
    if (gridField.index != grid) {
        gridField.index = grid;
        gridField.repaint();
    }
}

void GeneralPage::setUpdateCheck(UpdateCheck check)
{
    updateCheck = std::move(check);
    updatePill.setVisible(updateCheck != nullptr);
    // Called by hand because the page's size has not changed, so JUCE would not lay it out again.
    // The update block is 10 + 6 + 28 + 14 = 58 px high, and the items below it move by that much.
    resized();
    repaint();
    if (onContentHeight)
        onContentHeight(contentHeight());
}

void GeneralPage::checkForUpdates()
{
    if (checking || !updateCheck)
        return;
    // The busy state is set in full before the check starts, so a check that calls done at once
    // still leaves the pill ready for another press.
    checking = true;
    if (updatePill.word != "CHECKING...") {
        updatePill.word = "CHECKING...";
        updatePill.repaint();
    }
    updatePill.pressable = false;
    updatePill.setMouseCursor(juce::MouseCursor::NormalCursor);
    // The check may finish after the page has been destroyed; the SafePointer then yields null and
    // the callback touches nothing.
    juce::Component::SafePointer<GeneralPage> safe(this);
    updateCheck([safe] {
        auto* page = safe.getComponent();
        if (page == nullptr)
            return;
        page->checking = false;
        page->updatePill.word = "CHECK FOR UPDATES";
        page->updatePill.pressable = true;
        page->updatePill.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        page->updatePill.repaint();
    });
}

std::vector<juce::Component*> GeneralPage::controls()
{
    // The order is a contract with layout, where controls[i] is the rectangle for entry i here. A
    // new control needs its place in this list, its index there and a larger resize(12).
    return {&updatePill, &guidePill, &darkPill, &lightPill, &topOpenPill, &topShutPill, &editOpenPill, &editShutPill,
        &gridField, &applyPill, &hearOnPill, &hearOffPill};
}

GeneralPage::Layout GeneralPage::layout(juce::Rectangle<int> bounds) const
{
    Layout out;
    auto& a = out.areas;
    out.controls.resize(12);
    auto& c = out.controls;
    auto area = bounds.reduced(16, 12);
    const int w = area.getWidth();
    // What the stack asks for, counted apart from what it gets.
    int asked = 0;
    const auto take = [&area, &asked](int height) {
        // Adds the full height requested even when gpTake returns less, which makes the total
        // independent of the space available.
        asked += height;
        return gpTake(area, height);
    };
    if (updateCheck) {
        a.updatesCaption = take(10);
        take(6);
        auto row = take(28);
        c[0] = row.removeFromLeft(std::min(w, 150));
        row.removeFromLeft(std::min(12, row.getWidth()));
        a.versionLine = row;
        take(14);
    }
    a.guideCaption = take(10);
    take(6);
    c[1] = take(28).withWidth(std::min(w, 150));
    take(12);
    a.guideLine = take(14);
    take(14);

    a.appearanceCaption = take(10);
    take(6);
    auto looks = take(28);
    c[2] = looks.removeFromLeft(std::min(w, 110));
    looks.removeFromLeft(std::min(6, looks.getWidth()));
    c[3] = looks.removeFromLeft(std::min(110, looks.getWidth()));
    take(10);
    a.appearanceText = take(28);
    take(14);

    a.startCaption = take(10);
    take(8);
    a.startText = take(26);
    take(4);
    // A row: caption at the left edge, controls 62 px in, 90 wide, 6 apart.
    const auto placeRow = [](juce::Rectangle<int> row, juce::Rectangle<int>& caption, juce::Rectangle<int>& first,
                              juce::Rectangle<int>* second) {
        // Centres a 10 px caption in the row, 9 px down when the row is 28 high. At full width the
        // controls then span 62 to 152 and 158 to 248 px from the row's left edge.
        caption = row.withWidth(std::min(62, row.getWidth()))
                      .withSizeKeepingCentre(std::min(62, row.getWidth()), std::min(10, row.getHeight()));
        auto rest = row.withTrimmedLeft(std::min(62, row.getWidth()));
        first = rest.removeFromLeft(std::min(90, rest.getWidth()));
        if (second != nullptr) {
            rest.removeFromLeft(std::min(6, rest.getWidth()));
            *second = rest.removeFromLeft(std::min(90, rest.getWidth()));
        }
    };
    placeRow(take(28), a.topRowCaption, c[4], &c[5]);
    take(14);
    placeRow(take(28), a.editRowCaption, c[6], &c[7]);
    take(6);
    placeRow(take(28), a.gridCaption, c[8], nullptr);
    take(6);
    // Starts under the first control of the rows above and is 90 + 6 + 90 = 186 px wide, so its
    // right edge lines up with the second control's.
    auto applyRow = take(28).withTrimmedLeft(std::min(62, w));
    c[9] = applyRow.withWidth(std::min(186, applyRow.getWidth()));
    take(14);

    a.pianoCaption = take(10);
    take(8);
    a.hearText = take(14);
    take(4);
    placeRow(take(28), a.hearCaption, c[10], &c[11]);
    take(14);

    a.legendCaption = take(10);
    take(6);
    a.legend = take(64).withWidth(std::min(w, 460));
    take(16);
    a.rampsCaption = take(10);
    take(6);
    a.channelRamp = take(24).withWidth(std::min(w, 460));
    take(6);
    a.fxRamp = take(24).withWidth(std::min(w, 460));
    // Adds the margins above and below: 624 + 24 = 648 px without an update check, and 58 more,
    // 706, with one.
    out.needed = asked + 2 * 12;
    return out;
}

int GeneralPage::contentHeight() const
{
    // A trial run that moves nothing. The huge height does not affect the sum, which counts
    // requests, and the width is kept at 1 or more for a page not yet sized.
    return layout({0, 0, std::max(getWidth(), 1), 1 << 20}).needed;
}

void GeneralPage::resized()
{
    const Layout laid = layout(getLocalBounds());
    areas = laid.areas;
    const auto children = controls();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (i > 0 || updateCheck) // without an update check its pill keeps out of the stack
            children[i]->setBounds(laid.controls[i]);
}

void GeneralPage::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    const auto& a = areas;
    if (updateCheck) {
        gpCaption(g, "UPDATES", a.updatesCaption);
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::mono(10.0f, false), juce::String("You have ") + kProductVersion, a.versionLine,
            juce::Justification::centredLeft);
    }
    gpCaption(g, "FIRST-RUN GUIDE", a.guideCaption);
    g.setColour(theme::dim);
    theme::drawTextLine(g, theme::mono(10.0f, false),
        "Seven steps: your key and folders, the MASTER row, the producer, SNAPSHOTS, the players.", a.guideLine,
        juce::Justification::centredLeft);
    gpCaption(g, "APPEARANCE", a.appearanceCaption);
    gpText(
        g, "The room the app is lit in. The choice is remembered, and the plugin takes it too.", a.appearanceText, 2);
    gpCaption(g, "HOW A PLAYER STARTS", a.startCaption);
    gpText(g,
        "TOP ROW changes all 8 at once. EDIT ROW and GRID decide what a NEW player looks like; the button under "
        "them puts them on the 8 on screen.",
        a.startText, 2);
    gpCaption(g, "TOP ROW", a.topRowCaption);
    gpCaption(g, "EDIT ROW", a.editRowCaption);
    gpCaption(g, "GRID", a.gridCaption);
    gpCaption(g, "PIANO ROLL", a.pianoCaption);
    gpText(g, "HEAR NOTES: a note sounds as you write or grab it on the grid. The keys on the left always sound.",
        a.hearText, 2);
    gpCaption(g, "HEAR NOTES", a.hearCaption);

    gpCaption(g, "WHAT IT LOOKS LIKE", a.legendCaption);
    if (!a.legend.isEmpty()) {
        g.setColour(theme::panel);
        g.fillRect(a.legend);
        auto lines = a.legend.reduced(10, 0).withTrimmedTop(8);
        // Each call cuts its line from the top of what is left, 14, 13 and 10 px out of the 56
        // inside the panel. The words carry UTF-8 bytes for the dash, hence CharPointer_UTF8.
        const auto line = [&g, &lines](const char* words, juce::Colour colour, const juce::Font& f, int height) {
            g.setColour(colour);
            theme::drawTextLine(g, f, juce::String(juce::CharPointer_UTF8(words)),
                lines.removeFromTop(std::min(height, lines.getHeight())), juce::Justification::centredLeft);
        };
        // The space after \x94 is needed: a hex escape runs on through hex digits, and the letter
        // that follows, a, is one.
        line("TEXT \xe2\x80\x94 a sample name, a number you read", theme::text, theme::mono(11.0f, false), 14);
        line("DIM \xe2\x80\x94 a hint, a status line", theme::dim, theme::mono(10.0f, false), 13);
        line("DIM2 \xe2\x80\x94 THE CAPTION UNDER EVERY KNOB", theme::dim2, theme::mono(8.0f, true), 10);
    }
    gpCaption(g, "THE TWO IDENTITY RAMPS", a.rampsCaption);
    paintRamp(g, a.channelRamp, theme::channel, 8);
    // Collected afresh on each paint, so the ramp takes the theme's colours of that moment. The 7
    // below has to match this list, since paintRamp reads as many colours as it is told.
    const juce::Colour fx[] = {theme::fxSidechain, theme::fxFilter, theme::fxDelay, theme::fxReverb, theme::fxClipper,
        theme::fxComp, theme::fxLimiter};
    paintRamp(g, a.fxRamp, fx, 7);
}

} // namespace jorv::ui
