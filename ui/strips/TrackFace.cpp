/*
 * Lays out the deck face, feeds its child views from the owner's model and the deck's state, and
 * turns gestures into callbacks. Data comes down two ways: pushModel hands the sample, grid and
 * cues to the children, while poll copies the deck's state into the shared deck member and updates
 * the playhead, loop, cue point and pad lights from it. Grid edits run through editGrid, which
 * changes the model, pushes it and then tells the owner. The areas computed in resized decide what
 * is visible and where paint draws, so gridOpen and model.gridPending have to be up to date before
 * resized runs.
 */
#include "ui/strips/TrackFace.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/ApproxEqual.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/MapTargets.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/track/DeckState.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/track/DeckState.h"
#include "ui/strips/DeckPeaks.h"
#include "ui/strips/DeckRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::ui {

namespace {

constexpr double kStartHoldMs = 180.0;

const juce::String kBeatLabel = juce::String::fromUTF8("THE 1 \xc2\xb7 BEAT");
const juce::String kFineLabel = juce::String::fromUTF8("THE 1 \xc2\xb7 FINE");

// x rounded to the nearest hundredth, halves away from zero.
double hundredths(double x)
{
    return std::round(x * 100.0) / 100.0;
}

// Seconds to the nearest frame, halves away from zero, never below 0.
int frameAt(double seconds, double rate)
{
    const double f = std::round(seconds * rate);
    // The negated test also catches NaN, which compares false with everything, so a bad time
    // becomes frame 0 instead of reaching the cast.
    if (!(f > 0.0))
        return 0;
    // Converting a double beyond the int range is undefined behaviour, so very late positions
    // saturate at the largest int.
    return f >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                      : static_cast<int>(f);
}

bool sameCursor(juce::Component& c, juce::MouseCursor::StandardCursorType type)
{
    return c.getMouseCursor() == juce::MouseCursor(type);
}

void setCursor(juce::Component& c, juce::MouseCursor::StandardCursorType type)
{
    if (!sameCursor(c, type))
        c.setMouseCursor(type);
}

void setPillEnabled(Pill& p, bool enabled)
{
    // The early return means repeated syncs with an unchanged state cause no repaint; flag, cursor
    // and look change together.
    if (p.pressable == enabled)
        return;
    p.pressable = enabled;
    p.setMouseCursor(enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    p.repaint();
}

} // namespace

TrackFace::TrackFace(Depth d, juce::Colour c)
    : depth(d)
    , colour(c)
    , deckView(c, d == Depth::Strip)
    , trackView(c)
    , deckControls(DeckControls::Layout::Strip, c)
    , beatStepper(theme::blue, Stepper::Small)
    , fineStepper(theme::blue, Stepper::Small)
    , bpmField(40.0f, 300.0f, 0.01f, theme::blue)
    , bpmStepper(theme::blue, Stepper::Small)
    , halfPill(juce::String::fromUTF8("\xc3\x97\xc2\xbd"), theme::blue)
    , doublePill(juce::String::fromUTF8("\xc3\x97" "2"), theme::blue)
    , resetPill("RESET", theme::blue)
{
    // An opaque component must cover its whole area itself, which paint does by starting with
    // fillAll.
    setOpaque(true);
    // Until a read succeeds, this placeholder is what the code sees in deck, with its position and
    // cue point at zero.
    deck = deck::unreadDeck();
    deck.positionSec = 0.0;
    deck.cueSec = 0.0;

    addAndMakeVisible(deckView);
    addAndMakeVisible(trackView);
    // The wrapper looks up the face's own callback at the time of the gesture, so the owner may
    // assign or replace onJumpBar after construction. The track view gets a copy of the same
    // wrapper.
    deckView.onJumpBar = [this](int bar) {
        if (onJumpBar)
            onJumpBar(bar);
    };
    trackView.onJumpBar = deckView.onJumpBar;
    deckView.onJumpSeconds = [this](double t) {
        if (onJumpSeconds)
            onJumpSeconds(t);
    };
    trackView.onJumpSeconds = deckView.onJumpSeconds;
    deckView.onMoveStart = [this](double t) { moveStart(t); };
    trackView.onMoveStart = deckView.onMoveStart;
    // A dragged cue keeps its loop length, unlike one moved through the pad menu. The bar is held
    // at 0 or above because a negative bar means "clear" to onSetCue.
    deckView.onCueMoved = [this](int slot, int bar) {
        if (slot < 0 || slot >= deck::kCueCount || !onSetCue)
            return;
        onSetCue(slot, std::max(0, bar), model.cues[static_cast<std::size_t>(slot)].loopBars);
    };
    deckView.onDownbeatAt = [this](int frame) { editGrid(GridEdit::DownbeatAt, frame); };
    deckView.onShiftGrid = [this](double delta) { editGrid(GridEdit::Shift, delta); };

    for (int i = 0; i < deck::kCueCount; ++i) {
        auto& pad = pads[static_cast<std::size_t>(i)];
        pad = std::make_unique<CuePad>(c);
        pad->onPress = [this, i] { pressPad(i); };
        pad->onMenu = [this, i] { padMenu(i); };
        addAndMakeVisible(*pad);
    }
    // In depth Window the transport row is constructed but never added as a child, so the code
    // that lays it out, feeds it or polls it checks for Strip first.
    if (depth == Depth::Strip)
        addChildComponent(deckControls);

    beatStepper.back.setTooltip("The 1 one beat earlier");
    beatStepper.forward.setTooltip("The 1 one beat later");
    fineStepper.back.setTooltip("The 1 2 ms earlier");
    fineStepper.forward.setTooltip("The 1 2 ms later");
    bpmStepper.back.setTooltip("0.01 BPM slower");
    bpmStepper.forward.setTooltip("0.01 BPM faster");
    bpmField.format = [](float v) { return juce::String(v, 2); };
    beatStepper.onStep = [this](int d) { editGrid(GridEdit::Beat, d); };
    fineStepper.onStep = [this](int d) { editGrid(GridEdit::Fine, d); };
    bpmStepper.onStep = [this](int d) { editGrid(GridEdit::BpmStep, d); };
    bpmField.onChange = [this](float v) { editGrid(GridEdit::BpmField, v); };
    halfPill.onClick = [this] { editGrid(GridEdit::Half, 0.0); };
    doublePill.onClick = [this] { editGrid(GridEdit::Double, 0.0); };
    resetPill.onClick = [this] { editGrid(GridEdit::Reset, 0.0); };
    // These start hidden; resized shows them when gridOpen is set.
    for (juce::Component* w : std::initializer_list<juce::Component*> {
             &beatStepper, &fineStepper, &bpmField, &bpmStepper, &halfPill, &doublePill, &resetPill})
        addChildComponent(w);
    syncGridRow();
}

TrackFace::~TrackFace() = default;

bool TrackFace::gridUsable() const
{
    return model.gridValid && model.bpm > 0.0 && !model.gridPending;
}

// The tempo that edits start from and the field displays: the grid's own when there is one,
// otherwise the master tempo. Unlike gridUsable it ignores gridPending.
double TrackFace::baseTempo() const
{
    return model.gridValid && model.bpm > 0.0 ? model.bpm : model.masterBpm;
}

void TrackFace::readDeck()
{
    if (player != nullptr)
        track::DeckState(*player).view(deck); // a deck that kept writing leaves the last read
}

// ---------------------------------------------------------------------------------------
// Layout

TrackFace::Areas TrackFace::areasFor(Depth depth, int W, int H)
{
    Areas a;
    if (W <= 0 || H <= 0)
        return a;
    if (depth == Depth::Strip) {
        if (H <= 39) {
            a.pads = {0, 0, W, H};
        } else if (H <= 67) {
            a.deck = {0, 0, W, H - 19};
            a.pads = {0, H - 18, W, 18};
        } else if (H <= 99) {
            a.deck = {0, 0, W, H - 47};
            a.pads = {0, H - 46, W, 18};
            a.controls = {0, H - 29, W, 29};
        } else {
            // For a height of 148, h is 16 and T is 148 - 46 - 16 - 1 = 85: the deck takes rows 0
            // to 83, a divider row 84, the track rows 85 to 100, a divider row 101, and the pads
            // begin at 102.
            const int h = H >= 148 ? 16 : 12;
            const int T = H - 46 - h - 1;
            a.deck = {0, 0, W, T - 1};
            a.track = {0, T, W, h};
            a.pads = {0, H - 46, W, 18};
            a.controls = {0, H - 29, W, 29};
        }
        return a;
    }
    // For a height of 220 the pads take 44 and P is 176; below, h is 32 and T is 143, so the deck
    // ends at 142, the track covers 143 to 174 and row 175 is the divider. Under 150 the track is
    // dropped and the deck takes the space above the pads.
    const int n = H >= 220 ? 44 : std::min(H, 40);
    const int P = H - n;
    a.pads = {0, H - n, W, n};
    if (H < 150) {
        if (P >= 2)
            a.deck = {0, 0, W, P - 1};
    } else {
        const int h = H >= 220 ? 32 : 28;
        const int T = P - h - 1;
        if (T >= 2)
            a.deck = {0, 0, W, T - 1};
        a.track = {0, T, W, h};
    }
    return a;
}

juce::Rectangle<int> TrackFace::padBounds(juce::Rectangle<int> row, int i)
{
    const int w = row.getWidth();
    if (w <= 0 || row.getHeight() <= 0)
        return {};
    // The pads fill the row exactly. With eight pads in 100 pixels, base is 12 and extra is 4:
    // pads 0 to 3 are 13 wide, the rest 12, and pad 5 starts at 5 * 12 + 4 = 64.
    const int base = w / deck::kCueCount, extra = w % deck::kCueCount;
    return {row.getX() + i * base + std::min(i, extra), row.getY(), base + (i < extra ? 1 : 0), row.getHeight()};
}

juce::Rectangle<int> TrackFace::viewsArea() const
{
    if (areas.deck.isEmpty())
        return areas.track;
    if (areas.track.isEmpty())
        return areas.deck;
    return areas.deck.getUnion(areas.track);
}

// Tells whether the area the grid row would occupy is missing: the pads' in a window, the
// transport row's in a strip. setGridOpen refuses to open without it.
bool TrackFace::hostAreaEmpty() const
{
    return depth == Depth::Window ? areas.pads.isEmpty() : areas.controls.isEmpty();
}

void TrackFace::resized()
{
    areas = areasFor(depth, getWidth(), getHeight());

    // The flag is cleared directly because setGridOpen itself calls resized and would re-enter
    // this method. It has to happen before the visibility decisions below, which read gridOpen.
    if (depth == Depth::Strip && gridOpen && areas.controls.isEmpty()) {
        gridOpen = false; // no transport row to stand in for: closed without restoring the zoom
        deckView.setGridEdit(false);
        setCursor(deckView, juce::MouseCursor::NormalCursor);
    }

    // Shifts the left edge of a view by viewsInset and keeps the right edge in place; an inset
    // wider than the view gives width 0, not a negative one. Pads and controls are not inset.
    const auto inset = [this](juce::Rectangle<int> r) {
        return juce::Rectangle<int>(r.getX() + viewsInset, r.getY(), std::max(0, r.getWidth() - viewsInset),
            r.getHeight());
    };
    const bool deckShown = areas.deck.getWidth() >= 1 && areas.deck.getHeight() >= 1;
    deckView.setVisible(deckShown);
    if (deckShown)
        deckView.setBounds(inset(areas.deck));
    const bool trackShown = areas.track.getWidth() >= 1 && areas.track.getHeight() >= 1;
    trackView.setVisible(trackShown);
    if (trackShown)
        trackView.setBounds(inset(areas.track));

    // While the track is being read, paint writes its message in the pad row, and in a window the
    // open grid row takes that space, so the pads give way in both cases.
    const bool padsShown = !model.gridPending && !(gridOpen && depth == Depth::Window);
    for (int i = 0; i < deck::kCueCount; ++i) {
        auto& pad = *pads[static_cast<std::size_t>(i)];
        pad.setBounds(padBounds(areas.pads, i));
        pad.setVisible(padsShown);
    }

    if (depth == Depth::Strip) {
        // The bounds are set even while the grid row covers the transport row, so it is already in
        // place when the grid row closes.
        const bool rowShown = !areas.controls.isEmpty() && !gridOpen;
        deckControls.setVisible(rowShown);
        if (!areas.controls.isEmpty())
            deckControls.setBounds(areas.controls);
    }

    for (juce::Component* w : std::initializer_list<juce::Component*> {
             &beatStepper, &fineStepper, &bpmField, &bpmStepper, &halfPill, &doublePill, &resetPill})
        w->setVisible(gridOpen);
    gridLabels = {};
    if (gridOpen) {
        const auto host = depth == Depth::Strip ? areas.controls : areas.pads;
        // The first pixel row of the host is left out because in a strip paint draws the
        // separating line there.
        layoutGridRow({host.getX(), host.getY() + 1, host.getWidth(), std::max(0, host.getHeight() - 1)});
    }
}

// Places the row from left to right, with 10-pixel labels over 18-pixel controls, 28 in all,
// centred vertically in the area. The label widths g1 and g2 push the later groups to the right,
// so the texts don't run into each other in whatever font is in use.
void TrackFace::layoutGridRow(juce::Rectangle<int> r)
{
    const int x = r.getX();
    const int y0 = r.getY() + (r.getHeight() - 28) / 2;
    const auto& f = theme::mono(8, true);
    // The floor of 31 keeps the groups apart when the text is narrow: the beat stepper ends at x +
    // 41 and the fine stepper then starts no earlier than x + 55, a gap of 14. The same holds
    // between the fine stepper and the tempo field.
    const int g1 = std::max(31, static_cast<int>(std::ceil(theme::textWidthF(f, kBeatLabel))));
    const int g2 = std::max(31, static_cast<int>(std::ceil(theme::textWidthF(f, kFineLabel))));
    const int B = x + g1 + g2;
    gridLabels[0] = {x + 8, y0, g1 + 2, 10};
    beatStepper.setBounds(x + 8, y0 + 10, 33, 18);
    gridLabels[1] = {x + g1 + 24, y0, g2 + 2, 10};
    fineStepper.setBounds(x + g1 + 24, y0 + 10, 33, 18);
    // The width of 149 spans the tempo field, its stepper and both factor pills, from B + 40 to B
    // + 189.
    gridLabels[2] = {B + 40, y0, 149, 10};
    bpmField.setBounds(B + 40, y0 + 10, 52, 18);
    bpmStepper.setBounds(B + 96, y0 + 10, 33, 18);
    halfPill.setBounds(B + 133, y0 + 10, 26, 18);
    doublePill.setBounds(B + 163, y0 + 10, 26, 18);
    resetPill.setBounds(B + 203, y0 + 10, 46, 18);
}

// ---------------------------------------------------------------------------------------
// Painting

void TrackFace::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    g.setColour(theme::borderStrong);
    for (const auto& a : {areas.deck, areas.track})
        if (!a.isEmpty())
            g.fillRect(a.getX(), a.getBottom(), a.getWidth(), 1);

    if (model.gridPending) {
        const auto& p = areas.pads;
        g.setColour(theme::panel);
        g.fillRect(p);
        // The progress bar adds 4 pixels to the 12 of the text when centring. In an 18-pixel row
        // the text starts at 1 and the bar at 15; the later min keeps the bar inside rows too low
        // for that.
        const int d = model.progress >= 0.0f ? 4 : 0;
        const int textTop = p.getY() + (p.getHeight() - 12 - d) / 2;
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::mono(9, true), "READING THE TRACK", {p.getX(), textTop, p.getWidth(), 12},
            juce::Justification::centred);
        if (model.progress >= 0.0f) {
            const int barY = std::min(textTop + 14, p.getY() + p.getHeight() - 2);
            const int track = p.getWidth() - 16;
            g.setColour(theme::dim.withAlpha(static_cast<juce::uint8>(0x40)));
            g.fillRect(p.getX() + 8, barY, track, 2);
            g.setColour(theme::dim);
            g.fillRect(p.getX() + 8, barY, static_cast<int>(std::lround(track * std::min(1.0f, model.progress))), 2);
        }
        return;
    }
    if (!gridOpen)
        return;
    if (depth == Depth::Strip && !areas.controls.isEmpty()) {
        g.setColour(theme::borderStrong);
        g.fillRect(areas.controls.getX(), areas.controls.getY(), areas.controls.getWidth(), 1);
    }
    g.setColour(theme::dim2);
    const juce::String words[3] = {kBeatLabel, kFineLabel, "BPM"};
    for (int i = 0; i < 3; ++i)
        if (!gridLabels[static_cast<std::size_t>(i)].isEmpty())
            theme::drawTextLine(g, theme::mono(8, true), words[i], gridLabels[static_cast<std::size_t>(i)],
                juce::Justification::centredLeft);
}

// ---------------------------------------------------------------------------------------
// The model

void TrackFace::pushModel()
{
    // With an unusable grid the children receive no grid and empty cues, even if the model holds
    // some, so no cue is shown against a grid that can't place it. The model itself keeps its
    // values.
    const bool usable = gridUsable();
    const deck::Cues noCues {};
    const deck::Cues& cues = usable ? model.cues : noCues;
    const bool valid = usable && model.gridValid;
    const double bpm = usable ? model.bpm : 0.0;
    const double first = usable ? model.firstDownbeatSeconds : 0.0;

    // The sample is compared by pointer, so peaks are requested for a view when the sample changes
    // and not on each push, which also happens after every grid edit.
    if (model.sample != deckView.sample)
        deckView.setSample(model.sample, deck::peaksFor(model.sample));
    if (model.sample != trackView.sample)
        trackView.setSample(model.sample, deck::peaksFor(model.sample));
    deckView.setGrid(valid, bpm, first);
    trackView.setGrid(valid, bpm, first);
    deckView.setCues(cues);
    trackView.setCues(cues);
    deckView.setGridPending(model.gridPending);
    trackView.setGridPending(model.gridPending);

    for (int i = 0; i < deck::kCueCount; ++i)
        pads[static_cast<std::size_t>(i)]->setCue(
            i + 1, cues[static_cast<std::size_t>(i)], usable ? model.cueSpans[static_cast<std::size_t>(i)] : 0);

    if (depth == Depth::Strip) {
        deckControls.sample = model.sample;
        deckControls.gridValid = valid;
        deckControls.bpm = bpm;
        deckControls.gridPending = model.gridPending;
        deckControls.syncLive();
    }
    // A pending read closes the grid row, which also restores the zoom. This comes before resized
    // so that the layout sees the final gridOpen.
    if (model.gridPending && gridOpen)
        setGridOpen(false);
    syncGridRow();
    resized();
    repaint();
}

void TrackFace::setStemPeaks(deck::StemFetch fetch, unsigned long long key, deck::StemFetch fetchRest)
{
    // The first view gets copies and the second the moved originals; moving first would leave the
    // sources empty for the other view.
    deckView.setStemPeaks(fetch, key, fetchRest);
    trackView.setStemPeaks(std::move(fetch), key, std::move(fetchRest));
}

// ---------------------------------------------------------------------------------------
// The grid row

void TrackFace::syncGridRow()
{
    // The field is touched only when the displayed tempo really differs. A master tempo outside 40
    // to 300 is shown at the nearer limit, while the model keeps its value.
    const float shown = static_cast<float>(std::clamp(baseTempo(), 40.0, 300.0));
    if (!approximatelyEqual(shown, bpmField.value)) {
        bpmField.setValue(shown);
        bpmField.repaint();
    }
    setPillEnabled(resetPill, model.userGrid);
    const bool gridded = model.gridValid && model.bpm > 0.0;
    setPillEnabled(halfPill, gridded);
    setPillEnabled(doublePill, gridded);
}

// Computes a new tempo and THE 1 from the current ones, then stores them as the user's own grid.
// Fine, DownbeatAt, Shift and both tempo edits also work without a grid: they start from the
// master tempo and so create one. Beat, Half and Double need an existing grid.
bool TrackFace::editGrid(GridEdit edit, double value)
{
    const double base = baseTempo();
    const bool gridded = model.gridValid && model.bpm > 0.0;
    double bpm = base;
    double first = model.firstDownbeatSeconds;
    switch (edit) {
    case GridEdit::Beat:
        if (!gridded)
            return false;
        bpm = model.bpm;
        // One beat lasts 60 / bpm seconds, so at 120 BPM a step of +1 moves THE 1 by 0.5 s.
        first += value * 60.0 / model.bpm;
        break;
    case GridEdit::Fine:
        if (!(base > 0.0))
            return false;
        first += value * 0.002;
        break;
    case GridEdit::DownbeatAt:
        if (model.sample == nullptr || !(model.sample->sampleRate > 0.0f) || !(base > 0.0))
            return false;
        first = value / model.sample->sampleRate;
        break;
    case GridEdit::Shift:
        if (!(base > 0.0))
            return false;
        first += value;
        break;
    case GridEdit::BpmStep:
        // The result is rounded to a hundredth, so a measured 123.456 steps up to 123.47, and
        // later steps stay on round hundredths.
        bpm = hundredths(base + value * 0.01);
        if (!(bpm > 0.0))
            return false;
        break;
    case GridEdit::BpmField:
        bpm = hundredths(value);
        if (!(bpm > 0.0))
            return false;
        break;
    case GridEdit::Half:
    case GridEdit::Double:
        if (!gridded)
            return false;
        bpm = model.bpm * (edit == GridEdit::Half ? 0.5 : 2.0);
        break;
    // Reset leaves the model untouched and reports two empty values; the face shows another grid
    // only once the owner pushes one.
    case GridEdit::Reset:
        if (!model.userGrid)
            return false;
        if (onGridEdit)
            onGridEdit(std::nullopt, std::nullopt);
        return true;
    }
    // Clamping would let NaN through, so values that are not finite are dropped before they reach
    // the model.
    if (!std::isfinite(first) || !std::isfinite(bpm))
        return false;
    // The range applies to every edit that gets here: 70 BPM halved gives 35 and is stored as 40.
    // The owner is told the stored value, not the requested one.
    model.bpm = std::clamp(bpm, 40.0, 300.0);
    model.firstDownbeatSeconds = first;
    model.gridValid = true;
    model.userGrid = true;
    pushModel();
    if (onGridEdit)
        onGridEdit(model.bpm, model.firstDownbeatSeconds);
    return true;
}

void TrackFace::setGridOpen(bool open)
{
    // Closing is never refused; an opening request that fails a condition counts as closed, so it
    // also closes a row that is already open.
    const bool result = open && !model.gridPending && model.sample != nullptr && !hostAreaEmpty();
    if (result == gridOpen)
        return;
    gridOpen = result;
    deckView.setGridEdit(gridOpen);
    setDeckCursor();
    if (gridOpen) {
        // The zoom has to be saved before it is changed to the editing zoom, since closing
        // restores it from here.
        savedZoom = deckView.zoomIndex;
        if (deckView.zoomIndex != 1)
            deckView.setZoomIndex(1);
        // A stopped deck is sent to THE 1, so the point being edited is in view. The deck is read
        // again first because the last poll may be out of date, and a playing deck is left alone.
        if (player != nullptr && model.gridValid && model.bpm > 0.0) {
            readDeck();
            if (!deck.playing)
                moveStart(model.firstDownbeatSeconds);
        }
    } else {
        const int z = std::clamp(savedZoom, 0, 6);
        if (z != deckView.zoomIndex)
            deckView.setZoomIndex(z);
    }
    resized();
    repaint();
}

// ---------------------------------------------------------------------------------------
// Start point, polling

void TrackFace::moveStart(double seconds)
{
    if (model.sample == nullptr || model.gridPending)
        return;
    const double rate = model.sample->sampleRate;
    const double length = rate > 0.0 ? model.sample->frames / rate : 0.0;
    // The start is kept inside the song and remembered with its time. poll shows it in place of
    // the deck's published position for a short while, so the playhead doesn't jump back before
    // the deck has taken the move.
    pendingStart = std::clamp(seconds, 0.0, length);
    pendingStartMs = juce::Time::getMillisecondCounterHiRes();
    const int frame = frameAt(pendingStart, rate);
    deckView.setPlayhead(frame, 0.0);
    trackView.setPlayFrame(frame);
    if (onMoveStart)
        onMoveStart(pendingStart);
}

void TrackFace::setDeckCursor()
{
    // Grid editing wins over dragging the start point, so deckView.gridEdit must be set before
    // this is called.
    const auto type = deckView.gridEdit ? juce::MouseCursor::LeftRightResizeCursor
        : deckView.dragMovesStart       ? juce::MouseCursor::DraggingHandCursor
                                        : juce::MouseCursor::NormalCursor;
    setCursor(deckView, type);
}

int TrackFace::padState(const deck::Cue& c, int span, bool usable, const track::DeckView& d)
{
    if (!c.isSet() || !usable)
        return CuePad::Empty;
    // Queued is tested before Playing, so a cue waiting to be jumped to shows as queued even while
    // its own bars are playing.
    if (d.markKind == 1 && d.targetBar == c.bar)
        return CuePad::Queued;
    if (!d.playing || d.positionBar == track::kNoBar || d.positionBar < c.bar)
        return CuePad::Set;
    // A cue at bar 16 with span 8 is Playing from bar 16 through 23 and Set again at 24. A span of
    // 0 counts as one bar, and the sum is done in long long so that a late bar can't overflow.
    if (static_cast<long long>(d.positionBar) < static_cast<long long>(c.bar) + std::max(1, span))
        return CuePad::Playing;
    return CuePad::Set;
}

void TrackFace::poll(bool blink)
{
    if (player == nullptr || model.sample == nullptr)
        return;
    readDeck();
    const double rate = model.sample->sampleRate;
    const bool loaded = deck.hasSong;
    const bool moving = loaded && deck.playing && (deck.phase == 2 || deck.phase == 3 || deck.phase == 4);

    double position;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // The requested start is shown only while the deck is stopped and the hold has not run out.
    // Otherwise it is discarded for good, and the deck's own position counts from then on.
    if (!deck.playing && pendingStart >= 0.0 && now - pendingStartMs < kStartHoldMs) {
        position = pendingStart;
    } else {
        pendingStart = -1.0;
        position = loaded && std::isfinite(deck.positionSec) ? deck.positionSec : 0.0;
    }
    const int frame = frameAt(position, rate);
    // The second argument is the speed in frames per second, 0 when nothing moves.
    deckView.setPlayhead(frame, moving ? deck.rate * rate : 0.0);
    if (trackView.playFrame != frame)
        trackView.setPlayFrame(frame);

    const bool dragMovesStart = loaded && !deck.playing && !model.gridPending;
    if (deckView.dragMovesStart != dragMovesStart) {
        deckView.setDragMovesStart(dragMovesStart);
        setDeckCursor();
    }
    if (trackView.dragMovesStart != dragMovesStart) {
        trackView.setDragMovesStart(dragMovesStart);
        setCursor(trackView,
            dragMovesStart ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor);
    }

    // -1 stands for no cue point. Most view setters from here on are called only when a value
    // differs, so an idle deck causes little work.
    const double cuePoint = loaded && std::isfinite(deck.cueSec) ? deck.cueSec : -1.0;
    if (deckView.cuePointSeconds != cuePoint)
        deckView.setCuePoint(cuePoint);
    if (trackView.cuePointSeconds != cuePoint)
        trackView.setCuePoint(cuePoint);
    if (deckView.cuePreview != deck.cueHeld)
        deckView.setCuePreview(deck.cueHeld);
    if (deckView.loopArmed != (deck.markKind == 5))
        deckView.setLoopArmed(deck.markKind == 5);

    // The overview marks the part of the song seen in the deck view: a third of its width before
    // the playhead and two thirds after. With 900 pixels at 0.01 s each and the playhead at 10 s,
    // that is 7 s to 16 s. It has to follow setPlayhead, whose result it reads.
    const double p = deckView.playheadTime(), s = deckView.secondsPerPixel();
    const double w = deckView.getWidth();
    const double viewRate = deckView.sampleRate();
    const int first = static_cast<int>(std::max(0.0, p - (w / 3.0) * s) * viewRate);
    const int end = static_cast<int>(std::max(0.0, p + (w - w / 3.0) * s) * viewRate);
    if (first != trackView.windowFirstFrame || end != trackView.windowEndFrame)
        trackView.setWindow(first, end);

    double loopStart = 0.0, loopLength = 0.0;
    if (deck.loopShown && std::isfinite(deck.loopStartBar) && std::isfinite(deck.loopEndBar)) {
        loopStart = deck.loopStartBar;
        loopLength = deck.loopEndBar - deck.loopStartBar;
    }
    if (deckView.loopStartBar != loopStart || deckView.loopLengthBars != loopLength)
        deckView.setLoop(loopStart, loopLength);
    if (trackView.loopStartBar != loopStart || trackView.loopLengthBars != loopLength)
        trackView.setLoop(loopStart, loopLength);

    if (depth == Depth::Strip && deckControls.isVisible()) {
        deckControls.player = player; // the row reads the same deck
        deckControls.poll(blink);
    }

    const bool usable = gridUsable();
    // Finds the first empty pad, which is marked as next. It stays -1 when the grid is unusable or
    // all the pads are set.
    int next = -1;
    if (usable)
        for (int i = 0; i < deck::kCueCount && next < 0; ++i)
            if (!model.cues[static_cast<std::size_t>(i)].isSet())
                next = i;
    for (int i = 0; i < deck::kCueCount; ++i) {
        auto& pad = *pads[static_cast<std::size_t>(i)];
        const int state = padState(
            model.cues[static_cast<std::size_t>(i)], model.cueSpans[static_cast<std::size_t>(i)], usable, deck);
        bool again = false;
        if (pad.state != state) {
            pad.state = state;
            again = true;
        }
        // The blink phase is stored for every pad, so one that becomes queued later is in step,
        // but only a queued pad is repainted for it.
        if (pad.blink != blink) {
            pad.blink = blink;
            again = again || state == CuePad::Queued;
        }
        if (pad.isNext != (i == next)) {
            pad.isNext = i == next;
            again = true;
        }
        if (again)
            pad.repaint();
    }
}

int TrackFace::barHere() const
{
    if (!gridUsable() || player == nullptr)
        return -1;
    // Works on a copy, since the method is const; if the read fails, the copy still holds the last
    // good state.
    track::DeckView d = deck;
    track::DeckState(*player).view(d);
    double bars;
    if (!d.playing && std::isfinite(d.homeBeat))
        bars = d.homeBeat / 4.0;
    else
        bars = (d.positionSec - model.firstDownbeatSeconds) * model.bpm / 240.0;
    // The small addition keeps a position that rounding left just short of a bar line from falling
    // into the bar before. Positions before THE 1, and NaN, give -1.
    const double bar = std::floor(bars + 1e-9);
    if (!(bar >= 0.0))
        return -1;
    return bar >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                       : static_cast<int>(bar);
}

// ---------------------------------------------------------------------------------------
// Pads

void TrackFace::pressPad(int pad)
{
    if (pad < 0 || pad >= deck::kCueCount || !gridUsable())
        return;
    const deck::Cue& c = model.cues[static_cast<std::size_t>(pad)];
    // A set pad plays its cue: as a loop if it has one and the owner handles loops, else as a hot
    // cue, else as a plain jump.
    if (c.isSet()) {
        if (c.loopBars > 0.0 && onLoopCue)
            onLoopCue(c.bar, c.loopBars);
        else if (onHotCue)
            onHotCue(c.bar);
        else if (onJumpBar)
            onJumpBar(c.bar);
        return;
    }
    int bar = -1;
    double length = 0.0;
    bool fromLoop = false;
    if (player != nullptr) {
        readDeck();
        // An empty pad pressed while a loop is shown stores the loop, not the position. A loop
        // from bar 8.5 to 10.5 is stored as bar 8 with length 2. If its start can't be used as a
        // bar, the press is dropped and barHere is not tried.
        if (deck.loopShown && deck.markKind != 4 && std::isfinite(deck.loopStartBar) && std::isfinite(deck.loopEndBar)
            && deck.loopEndBar - deck.loopStartBar > 0.0) {
            const double b = std::floor(deck.loopStartBar + 1e-9);
            bar = b >= 0.0 && b < 2.0e9 ? static_cast<int>(b) : -1;
            length = deck.loopEndBar - deck.loopStartBar;
            fromLoop = true;
        }
    }
    if (!fromLoop)
        bar = barHere();
    if (bar < 0)
        return;
    if (onSetCue)
        onSetCue(pad, bar, length);
}

std::vector<TrackFace::MenuItem> TrackFace::padMenuItems(int pad, int here) const
{
    const int n = pad + 1;
    // Bars are counted from 0 inside and from 1 on screen. When here is -1 the items that need a
    // bar are disabled.
    const juce::String bar = " here (bar " + juce::String(here + 1) + ")";
    const deck::Cue& c = model.cues[static_cast<std::size_t>(pad)];
    if (c.isSet())
        return {{1, "Clear cue " + juce::String(n), true},
            {2, "Move cue " + juce::String(n) + bar, here >= 0 && here != c.bar}};
    return {{2, "Set cue " + juce::String(n) + bar, here >= 0}};
}

void TrackFace::padMenu(int pad)
{
    if (pad < 0 || pad >= deck::kCueCount || !gridUsable())
        return;
    // The bar is taken once, when the menu opens, and travels with it to padMenuClosed. The cue
    // therefore lands on the bar named in the menu, even if the deck has played on meanwhile.
    const int here = barHere();
    juce::PopupMenu menu;
    for (const MenuItem& item : padMenuItems(pad, here))
        menu.addItem(item.id, item.text, item.enabled);
    showPadMenu(pad, here, std::move(menu));
}

void TrackFace::showPadMenu(int pad, int here, juce::PopupMenu menu)
{
    // The menu is asynchronous and may be answered after the face has been deleted; the safe
    // pointer is then null and the answer is ignored.
    juce::Component::SafePointer<TrackFace> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(pads[static_cast<std::size_t>(pad)].get()),
        [self, pad, here](int result) {
            if (self != nullptr)
                self->padMenuClosed(pad, here, result);
        });
}

void TrackFace::padMenuClosed(int pad, int here, int result)
{
    // A dismissed menu returns 0, which matches neither item, so nothing changes.
    if (!onSetCue || pad < 0 || pad >= deck::kCueCount)
        return;
    if (result == 1)
        onSetCue(pad, -1, 0.0);
    else if (result == 2 && here >= 0)
        onSetCue(pad, here, 0.0); // a moved cue loses its loop
}

void TrackFace::registerMapTargets(MapRegistry& r, const std::string& prefix, const std::string& group)
{
    // Names count from 1 and pads from 0. The action ignores its value and holds a plain this, and
    // the pad is passed as a raw pointer, so the registry must not use these entries after the
    // face is gone.
    for (int i = 1; i <= deck::kCueCount; ++i)
        r.addValue(prefix + "cue" + std::to_string(i), "CUE " + std::to_string(i), group, TargetKind::press,
            [this, i](float) { pressPad(i - 1); }, {}, pads[static_cast<std::size_t>(i - 1)].get());
    if (depth == Depth::Strip)
        deckControls.registerMapTargets(r, prefix, group);
}

} // namespace jorv::ui
