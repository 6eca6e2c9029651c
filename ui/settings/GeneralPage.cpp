#include "ui/settings/GeneralPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "ui/edit/SnapGrid.h"

#include <algorithm>

namespace jorv::ui {

namespace {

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

void gpGap(juce::Rectangle<int>& area, int height)
{
    gpTake(area, height);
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
    if (area.getWidth() <= 0 || n <= 0)
        return;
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
    applyPill.onClick = [this] {
        if (onApplyToStrips)
            onApplyToStrips();
    };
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
    for (juce::Component* c : {static_cast<juce::Component*>(&darkPill), static_cast<juce::Component*>(&lightPill),
             static_cast<juce::Component*>(&editOpenPill), static_cast<juce::Component*>(&editShutPill),
             static_cast<juce::Component*>(&gridField), static_cast<juce::Component*>(&applyPill),
             static_cast<juce::Component*>(&topOpenPill), static_cast<juce::Component*>(&topShutPill),
             static_cast<juce::Component*>(&hearOnPill), static_cast<juce::Component*>(&hearOffPill)})
        addAndMakeVisible(*c);
    addChildComponent(updatePill);
    addAndMakeVisible(guidePill);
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

void GeneralPage::syncStartRows()
{
    const auto& prefs = GeneralPrefs::current();
    gpLight(hearOnPill, prefs.hearNotesOnGrid);
    gpLight(hearOffPill, !prefs.hearNotesOnGrid);
    gpLight(editOpenPill, prefs.editRowOpen);
    gpLight(editShutPill, !prefs.editRowOpen);
    gpLight(topOpenPill, !prefs.topRowClosed);
    gpLight(topShutPill, prefs.topRowClosed);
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
    resized();
    repaint();
}

void GeneralPage::checkForUpdates()
{
    if (checking || !updateCheck)
        return;
    checking = true;
    if (updatePill.word != "CHECKING...") {
        updatePill.word = "CHECKING...";
        updatePill.repaint();
    }
    updatePill.pressable = false;
    updatePill.setMouseCursor(juce::MouseCursor::NormalCursor);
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

void GeneralPage::resized()
{
    auto area = getLocalBounds().reduced(16, 12);
    const int w = area.getWidth();
    auto& a = areas;
    a = {};
    if (updateCheck) {
        a.updatesCaption = gpTake(area, 10);
        gpGap(area, 6);
        auto row = gpTake(area, 28);
        updatePill.setBounds(row.removeFromLeft(std::min(w, 150)));
        row.removeFromLeft(std::min(12, row.getWidth()));
        a.versionLine = row;
        gpGap(area, 14);
    }
    a.guideCaption = gpTake(area, 10);
    gpGap(area, 6);
    guidePill.setBounds(gpTake(area, 28).withWidth(std::min(w, 150)));
    gpGap(area, 12);
    a.guideLine = gpTake(area, 14);
    gpGap(area, 14);

    a.appearanceCaption = gpTake(area, 10);
    gpGap(area, 6);
    auto looks = gpTake(area, 28);
    darkPill.setBounds(looks.removeFromLeft(std::min(w, 110)));
    looks.removeFromLeft(std::min(6, looks.getWidth()));
    lightPill.setBounds(looks.removeFromLeft(std::min(110, looks.getWidth())));
    gpGap(area, 10);
    a.appearanceText = gpTake(area, 28);
    gpGap(area, 14);

    a.startCaption = gpTake(area, 10);
    gpGap(area, 8);
    a.startText = gpTake(area, 26);
    gpGap(area, 4);
    // A row: caption at the left edge, controls 62 px in, 90 wide, 6 apart.
    const auto placeRow = [](juce::Rectangle<int> row, juce::Rectangle<int>& captionArea, juce::Component& first,
                              juce::Component* second) {
        captionArea = row.withWidth(std::min(62, row.getWidth()))
                          .withSizeKeepingCentre(std::min(62, row.getWidth()), std::min(10, row.getHeight()));
        auto rest = row.withTrimmedLeft(std::min(62, row.getWidth()));
        first.setBounds(rest.removeFromLeft(std::min(90, rest.getWidth())));
        if (second != nullptr) {
            rest.removeFromLeft(std::min(6, rest.getWidth()));
            second->setBounds(rest.removeFromLeft(std::min(90, rest.getWidth())));
        }
    };
    placeRow(gpTake(area, 28), a.topRowCaption, topOpenPill, &topShutPill);
    gpGap(area, 14);
    placeRow(gpTake(area, 28), a.editRowCaption, editOpenPill, &editShutPill);
    gpGap(area, 6);
    placeRow(gpTake(area, 28), a.gridCaption, gridField, nullptr);
    gpGap(area, 6);
    auto applyRow = gpTake(area, 28).withTrimmedLeft(std::min(62, w));
    applyPill.setBounds(applyRow.withWidth(std::min(186, applyRow.getWidth())));
    gpGap(area, 14);

    a.pianoCaption = gpTake(area, 10);
    gpGap(area, 8);
    a.hearText = gpTake(area, 14);
    gpGap(area, 4);
    placeRow(gpTake(area, 28), a.hearCaption, hearOnPill, &hearOffPill);
    gpGap(area, 14);

    a.legendCaption = gpTake(area, 10);
    gpGap(area, 6);
    a.legend = gpTake(area, 64).withWidth(std::min(w, 460));
    gpGap(area, 16);
    a.rampsCaption = gpTake(area, 10);
    gpGap(area, 6);
    a.channelRamp = gpTake(area, 24).withWidth(std::min(w, 460));
    gpGap(area, 6);
    a.fxRamp = gpTake(area, 24).withWidth(std::min(w, 460));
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
        const auto line = [&g, &lines](const char* words, juce::Colour colour, const juce::Font& f, int height) {
            g.setColour(colour);
            theme::drawTextLine(g, f, juce::String(juce::CharPointer_UTF8(words)),
                lines.removeFromTop(std::min(height, lines.getHeight())), juce::Justification::centredLeft);
        };
        line("TEXT \xe2\x80\x94 a sample name, a number you read", theme::text, theme::mono(11.0f, false), 14);
        line("DIM \xe2\x80\x94 a hint, a status line", theme::dim, theme::mono(10.0f, false), 13);
        line("DIM2 \xe2\x80\x94 THE CAPTION UNDER EVERY KNOB", theme::dim2, theme::mono(8.0f, true), 10);
    }
    gpCaption(g, "THE TWO IDENTITY RAMPS", a.rampsCaption);
    paintRamp(g, a.channelRamp, theme::channel, 8);
    const juce::Colour fx[] = {theme::fxSidechain, theme::fxFilter, theme::fxDelay, theme::fxReverb, theme::fxClipper,
        theme::fxComp, theme::fxLimiter};
    paintRamp(g, a.fxRamp, fx, 7);
}

} // namespace jorv::ui
