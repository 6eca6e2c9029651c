// The strip's header: its cells fitted to the width at a fold level, the badge with its
// tags, and the gear, EDIT and view-switch presses.
#include "ui/strips/StripComponent.h"

#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "ui/strips/StripBadge.h"
#include "ui/strips/StripLayout.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Handed by layoutHeader to controls::headerLengths as its measuring function, so the cells are
// fitted to the width of this 12-unit bold font.
float boldTwelve(const juce::String& s)
{
    return theme::textWidthF(theme::font(12.0f, true), s);
}

} // namespace

// Reads the preferences once into the strip's own flags, which the gear and EDIT presses below
// then change without assigning to the preferences.
void StripComponent::buildHeader()
{
    const GeneralPrefs& prefs = GeneralPrefs::current();
    editRowOpen = prefs.editRowOpen;
    topRowClosed = prefs.topRowClosed;
    rollBeside = prefs.rollBeside;

    gear.painter = [](juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c) {
        theme::gearIcon(g, juce::Rectangle<float>(18.0f, 18.0f).withCentre(area.getCentre()), c);
    };
    gear.onClick = [this] {
        // With the top row closed, a gear press on a strip other than a TRACK strip only reopens
        // that row; the menu takes a further press. The face gets editClosed alone because
        // topRowClosed has just become false, which gives the same result as the expression in
        // layoutHeader.
        if (topRowClosed && !isTrack) {
            topRowClosed = false;
            synthFace.setTopRowOpen(editClosed);
            resized();
            repaint();
            return;
        }
        showGearMenu();
    };
    addAndMakeVisible(gear);

    editPill.on = editRowOpen;
    editPill.style = 2;
    editPill.onClick = [this] {
        // Only a TRACK strip goes past this branch. There an open grid is closed, a strip without
        // a grid asks the owner to open the editor through onOpenEdit, and a grid that exists but
        // is closed is opened. The pill is restyled last, so it shows the state the press left
        // behind.
        if (!isTrack) {
            editRowOpen = !editRowOpen;
            styleEditPill();
            resized();
            return;
        }
        if (trackFace.gridOpen)
            trackFace.setGridOpen(false);
        else if (!trackFace.hasGrid()) {
            if (onOpenEdit)
                onOpenEdit(index);
        } else
            trackFace.setGridOpen(true);
        styleEditPill();
    };
    addAndMakeVisible(editPill);

    addChildComponent(headerShade);
    badgeCell.painter = [this](juce::Graphics& g) { paintBadge(g); };
    addChildComponent(badgeCell);
    headerTab.painter = [this](juce::Graphics& g) {
        g.setColour(theme::borderStrong);
        g.fillRect(headerTab.getX(), 0, 1, strip::kHeaderH);
        g.fillRect(headerTab.getX(), strip::kHeaderH - 1, headerTab.getWidth(), 1);
    };
    addChildComponent(headerTab);

    // Two lit cells ask for engine and roll side by side. If setRollBeside refuses, the code falls
    // through with rollLit still true, so the roll alone is shown; with only the engine cell lit,
    // setRollView(false) goes back to the engine.
    viewSwitch.onCellsChanged = [this](bool engineLit, bool rollLit) {
        if (engineLit && rollLit && setRollBeside(true))
            return;
        setRollBeside(false);
        setRollView(rollLit);
    };
    addAndMakeVisible(viewSwitch);

    fileName.boxed = true;
    addAndMakeVisible(fileName);
    // Both pickers report through the same callback with the strip's index; the strip itself
    // records nothing here. They start hidden, and layoutHeader decides when headerStems shows.
    for (StemPicker* picker : {&bodyStems, &headerStems}) {
        picker->onPick = [this](int stem) {
            if (onPickStem)
                onPickStem(index, stem);
        };
        addChildComponent(*picker);
    }
}

// The lit state follows the grid on a TRACK strip and the edit row on the others. Style 1 is used
// only for a TRACK strip whose grid is open; the remaining cases use style 2.
void StripComponent::styleEditPill()
{
    const bool on = isTrack ? trackFace.gridOpen : editRowOpen;
    const int style = isTrack && trackFace.gridOpen ? 1 : 2;
    // A TRACK strip restyles the pill on every poll: only a change repaints it.
    if (on == editPill.on && style == editPill.style)
        return;
    editPill.on = on;
    editPill.style = style;
    editPill.repaint();
}

int StripComponent::namePreferredWidth(const juce::String& text) const
{
    return nameBox.neededWidth(text);
}

// Works in a fixed order: strip::header chooses the fold level and widths from the facts, the
// options go to the controls, the cells are added left to right, the row is laid out, and only
// then are cell rectangles read back. Reading them before headerRow.layout would give positions
// from no current layout.
void StripComponent::layoutHeader(juce::Rectangle<int> area)
{
    const int mode = modeOrUnbound();
    strip::HeaderIn in;
    in.width = area.getWidth();
    in.tagWidth = tagWidth();
    in.isTrack = isTrack;
    in.synthOrKit = mode == 3 || mode == 4;
    in.topRowClosed = topRowClosed;
    in.railLeft = railLeft;
    in.namePreferred = namePreferredWidth(nameBox.label);
    // An empty short label falls back to the full one, so the short form is not measured as an
    // empty text.
    in.nameShortPreferred = namePreferredWidth(nameBox.shortLabel.isNotEmpty() ? nameBox.shortLabel : nameBox.label);
    in.nameCompact = nameBox.small;
    in.stemsAvailable = stemsAvailable;
    in.row = controls->rowFacts();
    const juce::StringArray items = controls->modeSelect->items;
    // The lengths are passed as a function because they depend on the fold level and on the row
    // options being tried, both of which strip::header is still choosing.
    in.lengths = [items](int fold, const controls::RowFacts& row) {
        return controls::headerLengths(row, fold, boldTwelve, items);
    };
    const strip::HeaderOut out = strip::header(in);
    foldLevel = out.fold;

    // The TRACK header's options go to the control row first.
    controls->showBpm = isTrack ? out.row.showBpm : true;
    controls->showPitchBlock = isTrack && out.row.showPitchBlock;
    controls->pitchBlockStyle = out.row.pitchBlockStyle;
    // Strips other than TRACK pass null and zero explicitly, so no picker from an earlier layout
    // stays in the control row.
    controls->extraCell = isTrack && out.stemInHeader ? &headerStems : nullptr;
    controls->extraCellUnits = isTrack && out.stemInHeader ? out.row.extraCellUnits : 0;
    trackFace.deckControls.setStemsInRow(isTrack && out.deckShowsStems);

    headerRow.clear();
    headerRow.edgeLeft = true;
    headerCellNames.clear();
    // 35 for the badge plus the tags: a tag width of 20 gives a cell of 55, and no tags leave 35.
    // paintBadge uses the same sum before the first layout.
    const int number = tagWidth() + 35;
    headerRow.add(nullptr, number, false);
    headerCellNames.add("number");
    headerRow.add(&nameBox, out.nameWidth, isTrack);
    headerCellNames.add("name");
    const juce::StringArray rowNames = controls->headerNames(out.fold);
    if (!isTrack) {
        controls->crateStepper->setVisible(true);
        headerRow.add(controls->crateStepper.get(), controls::stepperCellWidth(out.fold), false);
    } else {
        controls->crateStepper->setVisible(false);
    }
    // Taken before the row's cells are added: 2 on a TRACK strip (number, name) and 3 on the
    // others, which also have the stepper. It later tells where the shade starts.
    const int firstRowCell = headerRow.size();
    controls->addHeaderCells(headerRow, out.fold);
    // A TRACK strip skips the first name because it has no crate stepper cell; this keeps the
    // names in step with the cells.
    for (int i = isTrack ? 1 : 0; i < rowNames.size(); ++i)
        headerCellNames.add(rowNames[i]);
    // Any fold above 0 uses the narrow set: view, EDIT and gear together take 113 instead of 131,
    // or 64 instead of 74 on a TRACK strip, which has no view switch.
    const int viewW = out.fold == 0 ? 57 : 49;
    const int editW = out.fold == 0 ? 42 : 36;
    const int gearW = out.fold == 0 ? 32 : 28;
    viewSwitch.setVisible(!isTrack);
    if (!isTrack) {
        headerRow.add(&viewSwitch, viewW, true);
        headerCellNames.add("view");
    }
    headerRow.add(&editPill, editW, !isTrack);
    headerCellNames.add("EDIT");
    headerRow.add(&gear, gearW, !isTrack);
    headerCellNames.add("gear");
    headerRow.layout(area);
    headerRow.keepWidgetsOffLines(); // the header's widgets sit between the lines
    headerStems.setVisible(isTrack && out.stemInHeader && stemsAvailable);

    // These rectangles are relative to the header, hence the translation. The override must follow
    // the row's layout, which would otherwise overwrite it, and precede closeX, which reads the
    // final positions.
    if (!isTrack && out.gear && out.view) {
        gear.setBounds(out.gear->translated(area.getX(), area.getY()));
        viewSwitch.setBounds(out.view->translated(area.getX(), area.getY()));
    }
    headerCellRects.clear();
    for (int i = 0; i < headerRow.size(); ++i)
        headerCellRects.push_back(headerRow.betweenLines(i));
    badgeCell.setBounds(headerRow.betweenLines(0));
    // Left edge of the closing controls: the view switch while the top row is closed, the gear
    // otherwise. The shade and the tab are both measured from it, so they must be placed after the
    // two widgets.
    const int closeX = topRowClosed && !isTrack ? viewSwitch.getX() : gear.getX();
    const int rowCellX = firstRowCell < headerRow.size() ? headerRow.betweenLines(firstRowCell).getX() : closeX;
    headerShade.setBounds(strip::headerShade(area, rowCellX, closeX));
    headerTab.setBounds(strip::headerTab(area, closeX, railLeft));
    synthFace.setTopRowOpen(!topRowClosed && editClosed);
    styleEditPill();
}

// The space appears only between two tags. With one tag or none, the plain concatenation is
// already that tag or the empty string.
juce::String StripComponent::tagText() const
{
    if (inputTag.isNotEmpty() && midiTag.isNotEmpty())
        return inputTag + " " + midiTag;
    return inputTag + midiTag;
}

int StripComponent::tagWidth() const
{
    const juce::String t = tagText();
    if (t.isEmpty())
        return 0;
    return static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8.0f, true), t))) + 7;
}

void StripComponent::paintBadge(juce::Graphics& g)
{
    // Before the first layout there are no cell rectangles, so the area is built from the same 35
    // plus tag width, moved right by the rail when that is on the left.
    const juce::Rectangle<int> area = !headerCellRects.empty() ? headerCellRects.front()
                                                                : juce::Rectangle<int>(railLeft ? strip::kRailW : 0, 0, 35 + tagWidth(), strip::kHeaderH);
    // Both ids count from 0 and are shown from 1; the strip's index stands in while no player is
    // bound.
    const int number = player != nullptr ? player->id + 1 : index + 1;
    const juce::Colour ink = theme::playerBadge(g, area, theme::reshade(colour), number, focused, {});
    const juce::String tags = tagText();
    if (tags.isEmpty())
        return;
    // The badge takes a square at the left and the tags get the rest less 5. Taking min(rest, 5)
    // keeps the width from going negative: a rest of 20 leaves 15, a rest of 3 leaves 0.
    const int side = std::min(area.getWidth(), area.getHeight());
    const int rest = area.getWidth() - side;
    g.setColour(ink);
    theme::drawTextLine(g, theme::mono(8.0f, true), tags,
        {area.getX() + side, area.getY(), std::max(0, rest - std::min(rest, 5)), area.getHeight()},
        juce::Justification::centredLeft);
}

} // namespace jorv::ui
