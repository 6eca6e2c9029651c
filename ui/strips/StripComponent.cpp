// The strip's construction, column layout, painting and badge drag.
#include "ui/strips/StripComponent.h"

#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "app/widgets/DropCue.h"
#include "jorv/library/Instruments.h"
#include "services/scenes/DragPayloads.h"
#include "ui/strips/StripBadge.h"
#include "ui/strips/StripLayout.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// An index outside 0 to 7 takes the nearest end's colour, so 9 gives the colour of 7.
juce::Colour stripColour(int index)
{
    return theme::channel[static_cast<std::size_t>(std::clamp(index, 0, 7))];
}

} // namespace

// Wires the children to the strip. The index is kept as given and goes out with the callbacks,
// while the family, colour and default instrument use it clamped to 0 to 7. Nothing is laid out
// here; that waits for the first resized.
StripComponent::StripComponent(int stripIndex)
    : index(stripIndex)
    , roleFamily(std::clamp(stripIndex, 0, 7))
    , colour(stripColour(stripIndex))
    , defaultInstrument(jorv::library::kFamilies[static_cast<std::size_t>(std::clamp(stripIndex, 0, 7))].defaultInstrument)
    , gear(juce::String(juce::CharPointer_UTF8("\xe2\x9a\x99")), 13.0f, stripColour(stripIndex))
    , editPill("EDIT", theme::blue)
    , fileName(stripColour(stripIndex))
    , bodyStems(stripColour(stripIndex), 3)
    , headerStems(stripColour(stripIndex), 0)
    , zoomInChip("+", theme::blue)
    , zoomOutChip(juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")), theme::blue)
    , gridChip("G", theme::blue)
    , nameBox(stripColour(stripIndex))
    , snapField(stripColour(stripIndex))
    , quantFader("QUANT", theme::blue)
    , times2Pill(juce::String(juce::CharPointer_UTF8("\xc3\x97" "2")), theme::blue)
    , halfPill(juce::String(juce::CharPointer_UTF8("\xc3\x97\xc2\xbd")), theme::blue)
    , viewFader("VIEW", theme::blue)
    , rowsFader("ROWS", theme::blue)
    , dlyFader("DLY", theme::fxDelay)
    , revFader("REV", theme::fxReverb)
    , drvFader("DRV", theme::fxClipper)
    , scFader("SC", theme::fxSidechain)
    , highFader("HIGH", stripColour(stripIndex))
    , midFader("MID", stripColour(stripIndex))
    , lowFader("LOW", stripColour(stripIndex))
    , filterFader("FILTER", stripColour(stripIndex))
    , playPill(juce::String(juce::CharPointer_UTF8("\xe2\x96\xb6")), stripColour(stripIndex))
    , volumeFader(stripColour(stripIndex))
    , synthFace(stripColour(stripIndex))
    , kitFace(stripColour(stripIndex))
    , trackFace(TrackFace::Depth::Strip, stripColour(stripIndex))
{
    roleInstrument = defaultInstrument;
    // The strip fills its whole area: a neighbour's moving parts that reach under it leave it
    // unpainted (see repaintUncovered), as does the window beneath it.
    setOpaque(theme::panel.isOpaque());
    // The header, the chips, the roll row and the rail.
    buildHeader();
    buildViewChips();
    buildRollRow();
    buildRail();

    // The synth face.
    addChildComponent(synthFace);
    synthFace.setTopRowOpen(!topRowClosed);
    // The name box is brought up to date before the owner hears of the change, so it already shows
    // the new state if the owner reads it. The kit face's onEdited keeps the same order.
    synthFace.onChange = [this] {
        syncNameBox();
        if (onSynthChanged)
            onSynthChanged(index);
    };

    // The kit face.
    addChildComponent(kitFace);
    kitFace.onPadPress = [this](int pad) {
        if (onPadHit)
            onPadHit(index, pad);
    };
    kitFace.onStep = [this](int pad, int step) {
        if (onPadStep)
            onPadStep(index, pad, step);
    };
    kitFace.onEdited = [this](int) {
        syncNameBox();
        if (onKitChanged)
            onKitChanged(index);
    };

    // The track face and the two half-press listeners.
    addChildComponent(trackFace);
    // With engine and roll side by side, a press in one half makes that half the current view. In
    // any other layout besideShown is false and the press changes nothing.
    engineHalf.action = [this] {
        if (besideShown)
            setRollView(false);
    };
    rollHalf.action = [this] {
        if (besideShown)
            setRollView(true);
    };
    // The second argument also delivers presses on the face's nested children, so touching a
    // control inside it counts as a press in the engine half.
    synthFace.addMouseListener(&engineHalf, true);
    kitFace.addMouseListener(&engineHalf, true);

    // The split grip.
    addChildComponent(splitGrip);
    // Turns the grip's position into a ratio and stores only that; resized then works out the real
    // split from it. The repaint is needed because the line along the split is drawn by the strip
    // itself, not by the grip.
    splitGrip.onDrag = [this](int x) {
        if (!besideShown)
            return;
        const strip::Split s = strip::dragSplit(getWidth(), railLeft, engineKind, x);
        splitRatio = s.ratio;
        resized();
        repaint();
    };
    splitGrip.onDoubleClick = [this] {
        // Back to the field's starting value, which drops the ratio stored by a drag.
        splitRatio = -1.0;
        resized();
    };
    // The seam lies 6 pixels into the grip, the same offset paint uses for its line. With the grip
    // at x = 200 the seam is 206: a point at 205 passes through if the waveform is visible and
    // holds a sample, a point at 206 does not.
    splitGrip.passThrough = [this](juce::Point<int> p) {
        const int seam = splitGrip.getX() + 6;
        return p.x < seam && waveform != nullptr && waveform->isVisible() && sample != nullptr;
    };

    // The control row, relayed.
    controls = std::make_unique<PlayerControls>(*this, index, colour);
    controls->instrument = defaultInstrument;
    controls->setNeon();
    controls->onRelayout = [this] { resized(); };
    controls->onRepaint = [this] { repaint(); };
    controls->onWaveRepaint = [this] {
        if (waveform != nullptr)
            waveform->repaint();
    };
    controls->onSnapChanged = [this] { pushSnap(); };
    // This relay and those below look up the strip's callback when the event comes, not now, so
    // the owner can set or replace callbacks after construction.
    controls->onControlsChanged = [this](int s) {
        if (onControlsChanged)
            onControlsChanged(s);
    };
    controls->onToggleRecord = [this](int s) {
        if (onToggleRecord)
            onToggleRecord(s);
    };
    controls->onSlicesChanged = [this](int s) {
        if (onSlicesChanged)
            onSlicesChanged(s);
    };
    controls->onModeChanged = [this](int s, int from, int to) {
        if (onModeChanged)
            onModeChanged(s, from, to);
    };
    controls->onLoopKeyChanged = [this](int s) {
        if (onLoopKeyChanged)
            onLoopKeyChanged(s);
    };
    controls->onShowTip = [this](juce::Component& c, const juce::String& text) {
        if (onShowTip)
            onShowTip(c, text);
    };
    controls->onEnterSynth = [this](int s) {
        if (onEnterSynth)
            onEnterSynth(s);
    };
    controls->onEnterKit = [this](int s) {
        if (onEnterKit)
            onEnterKit(s);
    };
    controls->onCycleSample = [this](int s, int d) {
        if (onCycleSample)
            onCycleSample(s, d);
    };
    controls->onLeaveTrack = [this](int s) {
        if (onLeaveTrack)
            onLeaveTrack(s);
    };
    controls->onRecordPills = [this](int s, bool countIn, bool loopTake, bool overdub) {
        if (onRecordPills)
            onRecordPills(s, countIn, loopTake, overdub);
    };
}

// The two listeners are declared after the faces, the waveform and the roll, and members are
// destroyed in reverse order, so they go first. Removing them here keeps those children from
// holding pointers to listeners that are gone.
StripComponent::~StripComponent()
{
    synthFace.removeMouseListener(&engineHalf);
    kitFace.removeMouseListener(&engineHalf);
    if (waveform != nullptr)
        waveform->removeMouseListener(&engineHalf);
    if (roll != nullptr)
        roll->removeMouseListener(&rollHalf);
}

// Gives the layout a mode even with no player bound, so resized can run before bind.
int StripComponent::modeOrUnbound() const
{
    return player != nullptr ? player->mode.get() : strip::kUnbound;
}

// Mirroring moves the rail, and with it the seam and the edge lines the strip paints itself, so a
// new layout alone isn't enough and a repaint follows.
void StripComponent::setMirrored(bool left)
{
    if (left == railLeft)
        return;
    railLeft = left;
    resized();
    repaint();
}

// Only stores the tags. It neither lays out nor repaints, so the caller has to act on a true
// result.
bool StripComponent::setBadges(const juce::String& audio, const juce::String& midi)
{
    if (audio == inputTag && midi == midiTag)
        return false;
    inputTag = audio;
    midiTag = midi;
    return true;
}

void StripComponent::setFocused(bool on)
{
    if (on == focused)
        return;
    focused = on;
    repaint();
    badgeCell.repaint();
}

// ---- Column layout ----

void StripComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // The layout is computed from this snapshot of the strip's state and then applied to the
    // children below. A change to one of these fields therefore shows only after resized runs
    // again, which is why the setters call it directly even when the size is the same.
    strip::ColumnIn in;
    in.width = W;
    in.height = H;
    in.railLeft = railLeft;
    in.mode = modeOrUnbound();
    in.isTrack = isTrack;
    in.editRowOpen = editRowOpen;
    in.rollBeside = rollBeside;
    in.rollView = rollView;
    in.topRowClosed = topRowClosed;
    in.splitRatio = splitRatio;
    // A sample still being decoded counts as shown but not as loaded, so the layout can tell the
    // two apart.
    in.sampleShown = sample != nullptr || sampleLoading;
    in.stemsAvailable = stemsAvailable;
    in.sampleLoaded = sample != nullptr;
    const strip::ColumnOut col = strip::column(in);
    // Leaves the children and the stored layout results, such as besideShown, as the last
    // successful layout set them.
    if (!col.laidOut)
        return;

    // The rail and the header.
    layoutRail(col.railArea);
    // Kept for use between layouts: the grip's drag needs engineKind, and the half presses and the
    // painting of the split line need besideShown.
    engineKind = col.engineKind;
    besideShown = col.beside;
    besideReason = col.besideReason;
    const bool synthOrKit = in.mode == 3 || in.mode == 4;
    layoutHeader(col.header);

    // The control row and the roll row.
    juce::Rectangle<int> rollRowArea;
    // layoutRow returns what the control row leaves over, and the roll row goes there. The roll
    // row shows only when the control row is open, the roll stands alone and some area is left; a
    // closed control row gets an empty rectangle, and so does the roll row.
    if (col.controlRowOpen)
        rollRowArea = controls->layoutRow(col.controlRow, true, col.rollAlone);
    else
        controls->layoutRow({}, false, false);
    layoutRollRow(rollRowArea, col.controlRowOpen && col.rollAlone && !rollRowArea.isEmpty());

    // The view switch.
    viewSwitch.enabled = col.rollAvailable;
    if (col.beside) {
        viewSwitch.engineTip = "ENGINE CONTROLS";
        viewSwitch.rollTip = "PIANO ROLL CONTROLS";
    } else {
        viewSwitch.engineTip = "ENGINE VIEW";
        viewSwitch.rollTip = "PIANO ROLL";
    }
    // Decides what a click on the unlit cell asks for: both views where they fit side by side,
    // otherwise a change from one to the other.
    viewSwitch.allowBoth = col.besidePossible;
    // Side by side lights both cells, the roll alone lights only the right one, and everything
    // else lights only the left one, so the switch is never fully dark.
    const bool engineLit = col.beside || !col.rollAlone;
    const bool rollLit = col.beside || col.rollAlone;
    if (viewSwitch.engineLit != engineLit || viewSwitch.rollLit != rollLit) {
        viewSwitch.engineLit = engineLit;
        viewSwitch.rollLit = rollLit;
        viewSwitch.repaint();
    }

    // The split grip.
    splitGrip.setVisible(col.beside);
    if (col.beside) {
        splitGrip.setBounds(col.grip);
        // Raised so that the views on either side can't cover the part of the grip that overlaps
        // them; false leaves the keyboard focus where it is.
        splitGrip.toFront(false);
    }

    // The engine's views.
    if (waveform != nullptr) {
        waveform->setBounds(col.waveform);
        // Bit 1 marks a seam at the left and bit 2 one at the right, so a waveform with both gets
        // 3.
        waveform->setSeams((col.waveLeftSeam ? 1 : 0) | (col.waveRightSeam ? 2 : 0));
        waveform->setVisible(col.waveformVisible);
    }
    // The three faces share one rectangle and are placed even when hidden; the visibility flags
    // choose which of them is seen.
    trackFace.setBounds(col.engine);
    trackFace.setVisible(col.trackFaceVisible);
    synthFace.setBounds(col.engine);
    synthFace.setVisible(col.synthFaceVisible);
    kitFace.setBounds(col.engine);
    kitFace.setVisible(col.kitFaceVisible);

    // The roll.
    if (roll != nullptr) {
        roll->setBounds(col.rollView);
        roll->setVisible(col.rollVisible);
    }

    // The chips column and the zoom target.
    const strip::ChipsOut chips = strip::chips(in, col);
    for (ViewChip* c : {&zoomInChip, &zoomOutChip, &gridChip})
        c->setVisible(chips.chipsVisible);
    zoomInChip.setBounds(chips.plus);
    zoomOutChip.setBounds(chips.minus);
    gridChip.setBounds(chips.grid);
    snapField.setBounds(chips.snap);
    snapField.setVisible(chips.snapVisible);
    rollZoomTarget = chips.zoomTargetRoll;
    // The chips and the snap field lie over the views placed above, so they are raised after them.
    for (ViewChip* c : {&zoomInChip, &zoomOutChip, &gridChip})
        c->toFront(false);
    snapField.toFront(false);

    // The file-name label.
    fileName.setVisible(col.fileNameVisible);
    fileName.boxed = true;
    // Only the position is set here. The size comes from fitFileName, which reads fileNameWidest,
    // so the line storing that width has to come before the call.
    fileName.setTopLeftPosition(col.fileNameOrigin);
    fileNameWidest = col.fileNameMaxWidth;
    fitFileName();
    fileName.toFront(false);

    // The body's stem picker.
    bodyStems.setVisible(col.stemPickerVisible);
    if (col.stemPickerVisible) {
        // The chips get 24 pixels extra, up to the room there is: chips 60 wide ask for 84 but get
        // 70 if that is the limit. A negative limit ends as a width of 0.
        const int w = std::min(bodyStems.chipWidth() + 24, col.stemPickerMaxWidth);
        bodyStems.setBounds(col.stemPickerOrigin.x, col.stemPickerOrigin.y, std::max(0, w), 14);
        bodyStems.toFront(false);
    }

    // The header's cells over a closed top row, last: they stack over what was laid out above.
    const bool shadeVisible = topRowClosed && !isTrack && !col.compactTop;
    headerShade.setVisible(shadeVisible);
    badgeCell.setVisible(col.compactTop);
    headerTab.setVisible(topRowClosed && !isTrack);
    // The waveform goes to the back first, then each visible child that lies wholly within the
    // header's height and meets the shade or the tab. Each lands below those sent before it, so
    // they all end up under the waveform. In the other order the waveform would lie beneath them.
    if (col.compactTop) {
        if (waveform != nullptr)
            waveform->toBack();
        // Sending a child to the back shifts only children the loop has already passed, so the
        // walk continues with the right one.
        for (auto* child : getChildren()) {
            if (child == waveform.get() || !child->isVisible() || child->getBottom() > strip::kHeaderH)
                continue;
            if (child->getBounds().intersects(headerShade.getBounds()) || child->getBounds().intersects(headerTab.getBounds()))
                child->toBack();
        }
    }
    // Raised one after another, so each ends above the one before it: the shade lowest, then the
    // badge cell, the tab, the name box, the view switch and the crate stepper, with the gear on
    // top.
    if (topRowClosed)
        for (juce::Component* c : {static_cast<juce::Component*>(&headerShade), static_cast<juce::Component*>(&badgeCell),
                 static_cast<juce::Component*>(&headerTab), static_cast<juce::Component*>(&nameBox),
                 static_cast<juce::Component*>(&viewSwitch), static_cast<juce::Component*>(controls->crateStepper.get()),
                 static_cast<juce::Component*>(&gear)})
            c->toFront(false);
    (void)synthOrKit;
}

void StripComponent::fitFileName()
{
    // Eleven zeros stand for the longest shortened name, ten characters and the ellipsis, measured
    // in the label's own font. If the cut in CopyableName::text changes, this string has to change
    // with it.
    const int digits = static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9.0f, false), "00000000000")));
    const int width = strip::fileNameWidth(captionWidth, digits, fileNameWidest);
    fileName.setSize(width, 14);
}

// ---- Painting ----

void StripComponent::paint(juce::Graphics& g)
{
    setOpaque(theme::panel.isOpaque()); // the theme may have changed
    g.fillAll(theme::panel);
    headerRow.paint(g);
    railRow.paint(g);
    // The line lies inside the rail, on the side facing the body: the rail's last column when it
    // is at the left, its first when it is at the right.
    const int seamX = railLeft ? strip::kRailW - 1 : getWidth() - strip::kRailW;
    // Two colours go over the same column, so where the second is translucent the first shows
    // through it. The split line below is built the same way.
    g.setColour(theme::seam);
    g.fillRect(seamX, 0, 1, getHeight());
    g.setColour(theme::borderStrong);
    g.fillRect(seamX, 0, 1, getHeight());
    if (besideShown && splitGrip.isVisible()) {
        const int x = splitGrip.getX() + 6;
        g.setColour(theme::seam);
        g.fillRect(x, strip::kHeaderH, 1, getHeight() - strip::kHeaderH);
        g.setColour(theme::borderStrong);
        g.fillRect(x, strip::kHeaderH, 1, getHeight() - strip::kHeaderH);
    }
    controls->paintCaptions(g);
    paintBadge(g);
}

// Drawn after the children so that none of them hides the strip's edges. The right edge gets a
// line only when the rail is at the left, and the drop cue comes last to cover everything.
void StripComponent::paintOverChildren(juce::Graphics& g)
{
    const juce::Colour c = theme::reshade(colour);
    g.setColour(c);
    g.fillRect(0, 0, getWidth(), 1);
    g.fillRect(0, 0, 1, getHeight());
    if (railLeft)
        g.fillRect(getWidth() - 1, 0, 1, getHeight());
    if (dropCueShown)
        paintDropCue(g, getLocalBounds(), colour, dropLine1, dropLine2);
}

// ---- The badge drag ----

void StripComponent::mouseMove(const juce::MouseEvent& e)
{
    // The first header rectangle is the badge's, so the header layout must keep it in front. The
    // list can still be empty before the first layout, hence the check before front().
    const bool inBadge = !headerCellRects.empty() && headerCellRects.front().contains(e.getPosition());
    setMouseCursor(inBadge ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void StripComponent::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

// Arms a drag only for a press on the badge of a bound strip. Presses on the badge cell arrive
// here already in the strip's coordinates, so one test serves both ways in.
void StripComponent::mouseDown(const juce::MouseEvent& e)
{
    dragStarted = false;
    dragArmed = player != nullptr && !headerCellRects.empty() && headerCellRects.front().contains(e.getPosition());
    dragFrom = e.getPosition();
}

void StripComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragArmed || dragStarted)
        return;
    // A small movement still counts as a click. Moving by (3, 4) is a distance of 5 and does
    // nothing; (4, 4) is about 5.66, rounds to 6 and starts the drag.
    if (juce::roundToInt(e.getPosition().getDistanceFrom(dragFrom)) < 6)
        return;
    startBadgeDrag();
}

void StripComponent::startBadgeDrag()
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr || player == nullptr)
        return;
    // Set only once a container and a player are found, so a failed try is repeated on the next
    // drag event, while a started drag isn't started twice.
    dragStarted = true;
    const juce::Colour c = theme::reshade(colour);
    // The badge is 37 by 37 but is drawn at double size into 74 by 74 pixels, and the ScaledImage
    // below brings it back to 37, which keeps it sharp on dense screens. The inner block ends the
    // Graphics, and so the drawing, before the image is handed on.
    juce::Image image(juce::Image::ARGB, 74, 74, true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        theme::playerBadge(g, {0, 0, 37, 37}, c, player->id + 1, true, {});
    }
    // Moves the image up and left by about half of its 37 pixels, so the pointer sits at the
    // badge's centre.
    const juce::Point<int> offset(-18, -18);
    // The drag carries the player's id, not the strip's index, so it names the player itself
    // whichever strip shows it.
    container->startDragging(
        scenedrag::playerDragDescription(player->id, c), this, juce::ScaledImage(image, 2.0), false, &offset);
}

} // namespace jorv::ui
