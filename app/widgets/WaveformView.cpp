/*
 * Draws a sample's wave with its played span, beat grid, cuts, fade ramps, sustain loop and
 * playhead, and turns mouse gestures into marker changes or callbacks. Positions are fractions of
 * the whole sample, and xOfPosition() and positionAt() convert between them and pixels through the
 * shared zoom and offset. Setters store a value and ask for a repaint; those that alter the wave's
 * columns also set `stale`, and the next paint() rebuilds the columns before drawing. A press
 * records what it took hold of and the state at that moment, and the drags that follow work from
 * that record. Span markers are written straight to the player state, while moved cuts and loop
 * edges are only reported to the owner.
 */
#include "app/widgets/WaveformView.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Uncovered.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

constexpr int kTopBand = 12; // y at or above: the cut tags and loop handles
// The least distance kept between a start and its end, as a fraction of the sample: 96 frames in a
// sample of 96000.
constexpr float kMinGap = 0.001f;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would give -2.
float roundAway(double v)
{
    return static_cast<float>(v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

juce::Colour shaded(juce::Colour c, float amount)
{
    return theme::lift(c, amount);
}

} // namespace

WaveformView::WaveformView(PlayerState& p, juce::Colour c)
    : state(p)
    , colour(c)
{
    // An opaque component gets nothing painted behind it, so paint() has to go on filling its
    // whole area first.
    setOpaque(true);
}

WaveformView::~WaveformView() = default;

// ---- Settings ----

void WaveformView::setSample(std::shared_ptr<const SampleData> s)
{
    // Compares pointers and not contents, so handing in the same sample again costs nothing.
    if (s == sample)
        return;
    sample = std::move(s);
    stale = true;
    repaint();
}

// Cuts are drawn from their positions at each paint and are no part of the cached columns, so a
// repaint is enough and `stale` is left alone. The same holds for tempo, snap and seams.
void WaveformView::setCuts(const std::vector<float>& positions, bool sliceModeOn)
{
    if (positions == cuts && sliceModeOn == sliceMode)
        return;
    cuts = positions;
    sliceMode = sliceModeOn;
    repaint();
}

void WaveformView::setTempo(double bpm)
{
    if (bpm == tempo)
        return;
    tempo = bpm;
    repaint();
}

void WaveformView::setSnap(bool on, float bars)
{
    if (on == snapOn && bars == snapBars)
        return;
    snapOn = on;
    snapBars = bars;
    repaint();
}

void WaveformView::setSeams(int edges)
{
    edges = std::clamp(edges, 0, 3);
    if (edges == seams)
        return;
    seams = edges;
    repaint();
}

void WaveformView::setStemPeaks(StemReader reader, std::uint64_t key)
{
    // Two std::function objects can't be compared, so `key` stands for what the reader delivers. A
    // caller whose peaks have changed must pass a new key, or the old columns stay on screen. The
    // reader itself is replaced on every call.
    if (static_cast<bool>(reader) != static_cast<bool>(stemPeaks) || key != stemKey)
        stale = true;
    stemPeaks = std::move(reader);
    stemKey = key;
    repaint();
}

// `playShown` tells whether the last paint drew the playhead, so `playing` is compared with what
// is on screen and not with the previous call. A move inside one pixel column stores the frame but
// repaints nothing.
void WaveformView::setPlayFrame(std::int64_t frame, bool playing)
{
    const int f = static_cast<int>(std::clamp<std::int64_t>(frame, 0, std::numeric_limits<int>::max()));
    if (f == playFrame && playing == playShown)
        return;
    const int xOld = xOfPosition(static_cast<double>(playFrame) / std::max(1, frames()));
    const int xNew = xOfPosition(static_cast<double>(f) / std::max(1, frames()));
    playFrame = f;
    if (xOld == xNew && playing == playShown)
        return;
    // Only the playhead's column depends on the play position: the column it was drawn in and
    // the one it will be drawn in are repainted, apart when they are (a jump back to a loop's
    // start would otherwise repaint all the wave between them). A playhead that is not drawn
    // (stopped, or outside the view, as a one-shot resting at its end) needs no repaint.
    const auto around = [this](int x, bool drawn) {
        return drawn && x >= 0 && x < getWidth() ? juce::Rectangle<int>(x - 1, 0, 3, getHeight())
                                                 : juce::Rectangle<int>();
    };
    const auto was = around(xOld, playShown), now = around(xNew, playing);
    // Bands that overlap or touch go out as one: a move from x 100 to 103 gives columns 99 to 101
    // and 102 to 104, repainted together. From 4 pixels on they are repainted apart.
    if (!was.isEmpty() && !now.isEmpty() && was.intersects(now.expanded(1, 0))) {
        repaintUncovered(*this, was.getUnion(now));
        return;
    }
    for (const auto& band : {was, now})
        if (!band.isEmpty())
            repaintUncovered(*this, band);
}

void WaveformView::setZoomAndOffset(float z, float o)
{
    // The tolerance for zoom grows with the zoom itself, while the one for offset is fixed.
    // Nothing is clamped here, so callers must pass values already in range.
    if (std::abs(z - zoom) <= 1e-6f * zoom && std::abs(o - offset) <= 1e-6f)
        return;
    zoom = z;
    offset = o;
    stale = true;
    repaint();
}

// Zooms in around the start marker by placing it half a visible width from the left side. From
// zoom 1 with the marker at 0.5, the view becomes 0.625 wide and starts at 0.1875. The clamp keeps
// the view inside the sample when the marker lies near either end.
void WaveformView::zoomIn()
{
    const float z = std::clamp(1.6f * zoom, 1.0f, 512.0f);
    const float o = std::clamp(startMarker() - 0.5f / (1.6f * zoom), 0.0f, 1.0f - 1.0f / z);
    setZoomAndOffset(z, o);
}

// Keeps the middle of the present view in place, unlike zoomIn(). At zoom 4 and offset 0.5 the
// middle is 0.625; at zoom 2.5 half a view is 0.2, so the offset becomes 0.425.
void WaveformView::zoomOut()
{
    const float z = std::clamp(zoom / 1.6f, 1.0f, 512.0f);
    const float centre = offset + 0.5f / zoom;
    const float o = std::clamp(centre - 0.5f / (zoom / 1.6f), 0.0f, 1.0f - 1.0f / z);
    setZoomAndOffset(z, o);
}

void WaveformView::resized()
{
    // There is one column per pixel of width, and its height is scaled from the component's
    // height, so a new size makes all of them wrong.
    stale = true;
}

// ---- Geometry ----

int WaveformView::xOfPosition(double position) const
{
    return static_cast<int>(getWidth() * static_cast<double>(zoom) * (position - offset));
}

float WaveformView::positionAt(float x) const
{
    return x / (static_cast<float>(std::max(getWidth(), 1)) * zoom) + offset;
}

PlaySpan WaveformView::span() const
{
    if (!hasFrames())
        return {};
    return state.playSpanAt(sample->frames, sample->sampleRate, state.loopLengthBarsX100.get());
}

// Mode 0 has a start marker of its own, markerL; every other mode uses markerS. setStart() writes
// the same one, or both while linkSL is on.
float WaveformView::startMarker() const
{
    return state.mode.get() != 0 ? state.markerS.get() : state.markerL.get();
}

void WaveformView::setStart(float value)
{
    const bool link = state.linkSL.get();
    if (state.mode.get() != 0 || link)
        state.markerS.set(value);
    if (state.mode.get() == 0 || link)
        state.markerL.set(value);
}

// Mode 0 takes the sample's own BPM and mode 4 the tempo from setTempo(). The other modes take the
// latter when pitchMode or poly is on, and mode 1 also while bpmManual is off. The floor of 20
// keeps the divisions by this value finite.
double WaveformView::gridTempo() const
{
    const int m = state.mode.get();
    const bool followsProject
        = m != 0 && (m == 4 || state.pitchMode.get() || state.poly.get() || (m == 1 && !state.bpmManual.get()));
    return std::max(20.0, followsProject ? tempo : static_cast<double>(state.sampleBpm.get()));
}

float WaveformView::snapped(float p) const
{
    if (!snapOn || !hasFrames())
        return p;
    // A bar of four beats lasts 240 / BPM seconds. At 120 BPM and 48000 Hz a quarter bar is 24000
    // frames, so in a sample of 96000 frames 0.3 is 1.2 steps and snaps to 0.25. The result can
    // pass 1 when the sample is no whole number of steps, so callers clamp it.
    const double step = snapBars * sample->sampleRate * 240.0 / gridTempo();
    // Steps under one frame are no usable grid, and this also catches a step of 0, which would be
    // divided by below.
    if (step < 1.0)
        return p;
    const double n = sample->frames;
    return static_cast<float>(roundAway(p * n / step) * step / n);
}

int WaveformView::loopEdgeAt(int x) const
{
    if (!hasFrames())
        return -1;
    const PlaySpan s = span();
    if (s.loopStart < 0)
        return -1;
    const double n = sample->frames;
    // Distances are measured to points 2 pixels inside the loop, within the handles that paint()
    // draws there. On a tie the start wins: a loop from x 100 to 104 puts both points at 102.
    const int a = xOfPosition(s.loopStart / n) + 2;
    const int b = xOfPosition(s.loopEnd / n) - 2;
    const int da = std::abs(x - a), db = std::abs(x - b);
    if (da <= db && da <= 10)
        return 0;
    if (db < da && db <= 10)
        return 1;
    return -1;
}

int WaveformView::cutNear(int x, int radius) const
{
    int best = -1;
    int bestDistance = radius + 1;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const int d = std::abs(xOfPosition(cuts[i]) - x);
        // The strict comparison keeps the first of several equally near cuts.
        if (d <= radius && d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

int WaveformView::partAt(int x) const
{
    const PlaySpan s = span();
    const double n = std::max(1, frames());
    const int sx = xOfPosition(s.start / n);
    const int ex = xOfPosition(s.end / n);
    // A span of up to 23 pixels has no middle to take hold of, so the nearer edge is chosen, and
    // the start on a tie. In a wider one the outer thirds reach beyond the span: from x 100 to
    // 160, everything below 120 is part 0, 120 to 139 is part 1 and the rest is part 2.
    if (ex - sx <= 23)
        return std::abs(x - ex) < std::abs(x - sx) ? 2 : 0;
    const int third = (ex - sx) / 3;
    return x < sx + third ? 0 : x < sx + 2 * third ? 1 : 2;
}

// ---- Gestures ----

void WaveformView::mouseMove(const juce::MouseEvent& e)
{
    if (!hasFrames()) {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        return;
    }
    const int x = e.x;
    const bool inTop = e.y <= kTopBand;
    const bool sustain = span().loopStart >= 0;
    // Cuts come before loop edges and both before the thirds. The reach is wider in the top band,
    // where the cuts have their number tags.
    const int cut = sliceMode ? cutNear(x, inTop ? 21 : 10) : -1;
    const int edge = inTop && sustain ? loopEdgeAt(x) : -1;
    if (cut != hoverCut || edge != hoverEdge) {
        hoverCut = cut;
        hoverEdge = edge;
        repaint();
    }
    if (cut >= 0 || edge >= 0) {
        setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
        if (hoverShown) {
            hoverShown = false;
            repaint();
        }
        return;
    }
    if (!inTop || (!sliceMode && !sustain)) {
        const int part = partAt(x);
        const PlaySpan s = span();
        // A span of 99.9 % of the sample or more has nowhere to go, and moveRegionTo() refuses it
        // by the same limit, so the hand cursor is not offered.
        const bool whole = (s.end - s.start) / static_cast<double>(sample->frames) >= 0.999;
        setMouseCursor(
            part == 1 && !whole ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::LeftRightResizeCursor);
        if (!hoverShown || part != hoverPart) {
            hoverShown = true;
            hoverPart = part;
            repaint();
        }
        return;
    }
    setMouseCursor(juce::MouseCursor::NormalCursor);
    if (hoverShown) {
        hoverShown = false;
        repaint();
    }
}

void WaveformView::mouseExit(const juce::MouseEvent&)
{
    if (hoverShown || hoverCut >= 0 || hoverEdge >= 0) {
        hoverShown = false;
        hoverCut = hoverEdge = -1;
        repaint();
    }
}

void WaveformView::mouseDown(const juce::MouseEvent& e)
{
    if (!hasFrames())
        return;
    const int x = e.x;
    const bool inTop = e.y <= kTopBand;
    if (sliceMode && !cuts.empty()) {
        pressedCut = cutNear(x, inTop ? 21 : 10);
        if (pressedCut >= 0) {
            repaint();
            return;
        }
    }
    if (inTop) {
        dragEdge = loopEdgeAt(x);
        if (dragEdge >= 0) {
            bodyDrag = false;
            repaint();
        }
        return;
    }
    dragEdge = -1;
    bodyDrag = true;
    dragPart = partAt(x);
    const double n = sample->frames;
    if (dragPart != 1 && state.mode.get() == 0 && state.loopLengthBarsX100.get() != 0) {
        // The loop lets go of its length in bars, so its edges can be dragged freely.
        state.markerE.set(static_cast<float>(span().end / n));
        // Cleared only after markerE has its new value: span() needs the length in bars to find
        // the present end, and markerE takes over as the end once the length is 0.
        state.loopLengthBarsX100.set(0);
    }
    // Length, pointer position and start are taken once per press. Drags compute from these and
    // not from the last move, so rounding and snapping don't add up along the way.
    lengthAtPress = std::max(0.0f, static_cast<float>(span().end / n) - startMarker());
    pressPos = positionAt(static_cast<float>(x));
    startAtPress = startMarker();
    // A press on an outer third brings that edge to the pointer at once. The middle waits for
    // movement, and in slice mode so do the edges, which lets a click or double click leave them
    // in place.
    if (dragPart != 1 && !sliceMode)
        drag(e);
}

void WaveformView::drag(const juce::MouseEvent& e)
{
    if (!hasFrames())
        return;
    const float p = std::clamp(snapped(positionAt(static_cast<float>(e.x))), 0.0f, 1.0f);
    const bool barLoop = state.mode.get() == 0 && state.loopLengthBarsX100.get() != 0;
    if (dragPart == 2) {
        // A loop measured in bars keeps its length, so pulling its end shifts the whole region
        // until the end meets the pointer: 0.75 with a length of 0.25 puts the start at 0.5.
        // Otherwise only the end moves and stays kMinGap above the start.
        if (barLoop)
            moveRegionTo(p - lengthAtPress);
        else
            state.markerE.set(std::max(p, startMarker() + kMinGap));
    } else if (dragPart == 1) {
        // The new start is snapped, not the pointer, so the region lands on the grid wherever it
        // was gripped. Pressed at 0.40 with the start at 0.30, a pointer at 0.55 asks for a start
        // of 0.45 before snapping.
        moveRegionTo(snapped(positionAt(static_cast<float>(e.x)) - pressPos + startAtPress));
    } else {
        const float limit = barLoop ? 0.999f : std::max(0.0f, state.markerE.get() - kMinGap);
        setStart(std::min(p, limit));
    }
    if (onChanged)
        onChanged();
    repaint();
}

void WaveformView::moveRegionTo(float s)
{
    if (!hasFrames() || (state.mode.get() == 0 && state.loopLengthBarsX100.get() < 0))
        return;
    const double n = sample->frames;
    const float start = startMarker();
    if (std::max(0.0f, static_cast<float>(span().end / n) - start) >= 0.999f)
        return;
    // Stopping the start at 1 - length keeps the region's length at the sample's end: one of 0.25
    // gets no further than 0.75.
    s = std::clamp(s, 0.0f, std::max(0.0f, 1.0f - lengthAtPress));
    // In mode 0 with a length in bars the end follows from the start, so markerE is left alone.
    const bool writeEnd = state.mode.get() != 0 || state.loopLengthBarsX100.get() == 0;
    const float end = std::min(1.0f, s + lengthAtPress);
    // The audio thread reads the markers as they change: the start never passes the end.
    if (s > start) {
        // Going right, the end goes first. Moving 0.1-0.3 to 0.5-0.7 with the start written first
        // would show the audio thread a start of 0.5 with an end of 0.3.
        if (writeEnd)
            state.markerE.set(end);
        setStart(s);
    } else {
        setStart(s);
        if (writeEnd)
            state.markerE.set(end);
    }
}

void WaveformView::mouseDrag(const juce::MouseEvent& e)
{
    if (pressedCut >= 0) {
        // The view doesn't move the cut itself; the picture changes when the owner calls
        // setCuts(). `pressedCut` is an index, so the owner must keep the order of the cuts during
        // a drag, or the drag goes on with another cut.
        if (onCutMoved)
            onCutMoved(pressedCut, std::clamp(snapped(positionAt(static_cast<float>(e.x))), 0.0f, 1.0f));
        return;
    }
    if (dragEdge >= 0) {
        const PlaySpan s = span();
        if (s.loopStart < 0 || !hasFrames())
            return;
        const double n = sample->frames;
        float p = snapped(positionAt(static_cast<float>(e.x)));
        const float start = static_cast<float>(s.start / n), end = static_cast<float>(s.end / n);
        const float ls = static_cast<float>(s.loopStart / n), le = static_cast<float>(s.loopEnd / n);
        // The end stays between the loop's start plus kMinGap and the span's end, and the start is
        // held the mirrored way. The inner min and max keep the lower bound from passing the
        // upper, which std::clamp does not allow: a loop start of 0.9995 with the span ending at 1
        // would give 1.0005.
        if (dragEdge == 1)
            p = std::clamp(p, std::min(ls + kMinGap, end), end);
        else
            p = std::clamp(p, start, std::max(le - kMinGap, start));
        if (onLoopEdge)
            onLoopEdge(dragEdge == 0 ? LoopEdge::Start : LoopEdge::End, p);
        repaint();
        return;
    }
    if (bodyDrag)
        drag(e);
}

void WaveformView::mouseUp(const juce::MouseEvent& e)
{
    // Read before the fields are reset below, since the last branch needs to know whether a
    // highlight from the press is still on screen.
    const bool wasDragging = pressedCut >= 0 || dragEdge >= 0 || e.mouseWasDraggedSinceMouseDown();
    pressedCut = -1;
    dragEdge = -1;
    bodyDrag = true;
    if (getLocalBounds().contains(e.getPosition()))
        mouseMove(e);
    else if (wasDragging)
        repaint();
}

void WaveformView::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!sliceMode || !hasFrames() || !onDoubleClick)
        return;
    const float raw = std::clamp(positionAt(static_cast<float>(e.x)), 0.0f, 1.0f);
    float p = std::clamp(snapped(raw), 0.0f, 1.0f);
    const double n = sample->frames;
    // When snapping lands within 32 frames of an existing cut, the unsnapped position is reported
    // instead. With a cut at frame 24000, a click at 26000 that snaps onto it is passed on as
    // 26000.
    for (const float cut : cuts)
        if (std::abs((cut - p) * n) <= 32.0) {
            p = raw;
            break;
        }
    onDoubleClick(p, cutNear(e.x, 10));
}

void WaveformView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Sideways movement pans; with Shift held, a wheel that only turns vertically counts as
    // sideways, and its vertical part is then taken as 0.
    float delta = wheel.deltaX;
    if (e.mods.isShiftDown() && wheel.deltaX == 0.0f)
        delta = wheel.deltaY;
    const float vertical = e.mods.isShiftDown() && wheel.deltaX == 0.0f ? 0.0f : wheel.deltaY;
    // Whatever can't pan here goes to the parent, so that a surrounding view can still scroll: the
    // whole sample is visible, nothing moves sideways, or the vertical part is the larger.
    if (zoom <= 1.0f || delta == 0.0f || 0.999f * std::abs(vertical) > std::abs(delta)) {
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove(e.getEventRelativeTo(parent), wheel);
        return;
    }
    // Dividing by the zoom makes a turn move the same share of the view at any zoom: a delta of
    // 0.2 at zoom 4 shifts the offset by 0.05, a fifth of the visible width.
    const float o = std::clamp(offset - delta / zoom, 0.0f, 1.0f - 1.0f / zoom);
    if (o != offset) {
        offset = o;
        stale = true;
        repaint();
    }
}

// ---- Painting ----

void WaveformView::rebuildColumns()
{
    wavePath.clear();
    pendingPath.clear();
    waveColumns.clear();
    pendingColumns.clear();
    const int w = std::max(1, getWidth());
    const float h = static_cast<float>(getHeight());
    const double n = sample->frames;
    const double o = offset * n;
    // Frames per column: 480000 frames at zoom 2 over 400 pixels give 600.
    const double f = n / (zoom * w);
    std::vector<float> mins, maxs;
    std::vector<unsigned char> ready;
    if (stemPeaks) {
        mins.assign(static_cast<std::size_t>(w), 0.0f);
        maxs.assign(static_cast<std::size_t>(w), 0.0f);
        // Starting at 0 means that a column the reader doesn't touch counts as not ready.
        ready.assign(static_cast<std::size_t>(w), 0);
        const int first = static_cast<int>(std::clamp(o, 0.0, n));
        const int end = static_cast<int>(std::clamp(o + n / zoom, 0.0, n));
        stemPeaks(first, end, w, mins.data(), maxs.data(), ready.data());
    }
    // A full-scale value reaches 42 % of the height from the middle: at height 100, a peak of 1
    // has its top at y 8.
    const float c = h / 2.0f, scale = 0.42f * h;
    const auto& left = sample->left;
    for (int j = 0; j < w; ++j) {
        // Both start at 0, so each column touches the middle line even when its samples lie on one
        // side of it. The minimum height of 1 further down turns silence into a thin line.
        float lo = 0.0f, hi = 0.0f;
        const bool fromStems = stemPeaks && ready[static_cast<std::size_t>(j)] != 0;
        if (fromStems) {
            lo = std::min(0.0f, mins[static_cast<std::size_t>(j)]);
            hi = std::max(0.0f, maxs[static_cast<std::size_t>(j)]);
        } else {
            const auto a = static_cast<std::int64_t>(std::clamp(j * f + o, 0.0, n));
            const auto b = static_cast<std::int64_t>(std::clamp((j + 1) * f + o, 0.0, n));
            for (auto k = a; k < b && k < static_cast<std::int64_t>(left.size()); ++k) {
                lo = std::min(lo, left[static_cast<std::size_t>(k)]);
                hi = std::max(hi, left[static_cast<std::size_t>(k)]);
            }
        }
        const float top = c - hi * scale;
        const juce::Rectangle<float> r(static_cast<float>(j), top, 1.0f, std::max(1.0f, (c - lo * scale) - top));
        if (fromStems || !stemPeaks) {
            waveColumns.push_back(r);
            wavePath.addRectangle(r);
        } else {
            pendingColumns.push_back(r);
            pendingPath.addRectangle(r);
        }
    }
}

void WaveformView::fillWave(
    juce::Graphics& g, const juce::Path& path, const std::vector<juce::Rectangle<float>>& columns) const
{
    // Only the columns the clip reaches: a repaint of the playhead's old and new columns far
    // apart (a jump back to a loop's start) fills six columns, not the wave between them.
    const auto clip = g.getClipBounds();
    juce::Path part;
    bool all = true;
    for (const auto& r : columns) {
        // The comparison with the clip's bounds is the cheap first test. The region itself has to
        // be asked as well, since the bounds of two separate bands also cover the gap between
        // them.
        if (r.getRight() > static_cast<float>(clip.getX()) && r.getX() < static_cast<float>(clip.getRight())
            && g.clipRegionIntersects(r.getSmallestIntegerContainer()))
            part.addRectangle(r);
        else
            all = false;
    }
    // When every column is wanted, the path built in advance is used as it is.
    g.fillPath(all ? path : part);
}

// Draws a fade from silence at frameA to full level at frameB and darkens the area above the
// curve. A fade-out is passed with its end first, so xb may lie left of xa. With y = h * (1 - t *
// t), the curve is at the bottom for t 0, at three quarters of the height for 0.5 and at the top
// for 1.
void WaveformView::drawRamp(juce::Graphics& g, double frameA, double frameB) const
{
    const double n = std::max(1, frames());
    const float xa = static_cast<float>(xOfPosition(frameA / n));
    const float xb = static_cast<float>(xOfPosition(frameB / n));
    const float h = static_cast<float>(getHeight());
    const int segments = std::clamp(static_cast<int>(std::abs(xb - xa)), 8, 96);
    juce::Path curve, shade;
    shade.startNewSubPath(xa, 0.0f);
    for (int i = 0; i <= segments; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        const float x = xa + t * (xb - xa), y = h * (1.0f - t * t);
        if (i == 0)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
        shade.lineTo(x, y);
    }
    shade.lineTo(xb, 0.0f);
    shade.closeSubPath();
    g.setColour(theme::sunken.withAlpha(0.62f));
    g.fillPath(shade);
    g.setColour(shaded(theme::reshade(colour), 2.0f / 3.0f).withAlpha(0.85f));
    g.strokePath(curve, juce::PathStrokeType(1.4f));
}

void WaveformView::paintCut(juce::Graphics& g, juce::Rectangle<int> bounds, bool leftJoined, bool rightJoined) const
{
    // A joined side, where the span reaches the component's edge, takes the wave's colour; the
    // others get the border colours.
    const auto side = [&](int x, bool joined) {
        if (joined) {
            g.setColour(theme::reshade(colour));
            g.fillRect(x, bounds.getY(), 1, bounds.getHeight());
            return;
        }
        g.setColour(theme::seam);
        g.fillRect(x, bounds.getY(), 1, bounds.getHeight());
        g.setColour(theme::borderStrong);
        g.fillRect(x, bounds.getY(), 1, bounds.getHeight());
    };
    if (seams == 1 || seams == 3)
        side(bounds.getX(), leftJoined);
    if (seams == 2 || seams == 3)
        side(bounds.getRight() - 1, rightJoined);
}

void WaveformView::paint(juce::Graphics& g)
{
    g.fillAll(theme::sunken);
    const int w = getWidth(), h = getHeight();
    if (!hasFrames()) {
        g.setColour(theme::dim2);
        g.setFont(theme::font(10.0f, false));
        g.drawText("drop a sample", getLocalBounds(), juce::Justification::centred, true);
        paintCut(g, getLocalBounds(), false, false);
        return;
    }
    // Rebuilding here and not in the setters means that several changes before one paint cost a
    // single rebuild.
    if (stale) {
        rebuildColumns();
        stale = false;
    }
    const juce::Colour c = theme::reshade(colour);
    const PlaySpan s = span();
    const double n = sample->frames;
    const int sx = xOfPosition(s.start / n);
    const int ex = xOfPosition(s.end / n);
    const bool cutsOrLoop = sliceMode || s.loopStart >= 0;

    // The played span and the highlighted third under the pointer.
    g.setColour(c.withAlpha(0.07f));
    g.fillRect(sx, 0, std::max(1, ex - sx), h);
    // The same limit of 23 pixels as in partAt(), below which there are no thirds to show.
    if ((hoverShown || isMouseButtonDown()) && ex - sx > 23) {
        const int part = isMouseButtonDown() ? dragPart : hoverPart;
        const int third = (ex - sx) / 3;
        const bool movable = (s.end - s.start) / n < 0.999;
        // Leaves the top band clear when it holds cut tags or loop handles.
        const int top = cutsOrLoop ? kTopBand + 1 : 0;
        if (part != 1 || movable) {
            const int x0 = part == 0 ? sx : part == 1 ? sx + third : sx + 2 * third;
            const int x1 = part == 0 ? sx + third : part == 1 ? sx + 2 * third : ex;
            g.setColour(c.withAlpha(part == 1 ? 0.10f : 0.14f));
            g.fillRect(x0, top, x1 - x0, h - top);
        }
    }

    g.setColour(c.withAlpha(0.9f));
    fillWave(g, wavePath, waveColumns);
    if (!pendingColumns.empty()) {
        g.setColour(c.withAlpha(0.27f));
        fillWave(g, pendingPath, pendingColumns);
    }

    // Laid over the finished wave, so the parts outside the span stay visible but dark. The grid,
    // cuts and ramps come later and are not dimmed.
    g.setColour(theme::sunken.withAlpha(0.72f));
    if (sx > 0)
        g.fillRect(0, 0, sx, h);
    if (ex < w)
        g.fillRect(ex, 0, w - ex, h);

    // The beat grid, whether or not snapping is on.
    const double step = snapBars * sample->sampleRate * 240.0 / gridTempo();
    // Lines closer than 4 pixels are left out. In 960000 frames over 400 pixels, a step of 24000
    // gives 10 pixels and is drawn, while 6000 gives 2.5 and is not.
    if (step >= 1.0 && w * static_cast<double>(zoom) * step / n >= 4.0) {
        // Grid steps per bar, so that bar lines come out stronger: a quarter-bar step gives 4.
        // Steps of several bars would round to 0 and make the modulo below fail, hence at least 1.
        const int perBar
            = std::max(1, static_cast<int>(std::lround(1.0 / std::max(static_cast<double>(snapBars), 1e-6))));
        const auto first = static_cast<long long>(std::floor(offset * n / step));
        const auto last = static_cast<long long>(std::ceil((offset + 1.0 / zoom) * n / step));
        for (long long k = std::max(0LL, first); k <= last; ++k) {
            const int x = xOfPosition(k * step / n);
            g.setColour(theme::ink.withAlpha(k % perBar == 0 ? 0.42f : 0.16f));
            g.fillRect(x, 0, 1, h);
        }
    }

    // Cuts with their numbers.
    const juce::Colour cutColour = shaded(c, 0.625f).withAlpha(sliceMode ? 1.0f : 0.85f);
    const int lit = pressedCut >= 0 ? pressedCut : hoverCut;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const int x = xOfPosition(cuts[i]);
        const bool hot = static_cast<int>(i) == lit;
        g.setColour(hot ? theme::ink : cutColour);
        g.fillRect(x, 0, hot ? 2 : 1, h);
        const juce::String number(static_cast<int>(i) + 1);
        const int tagW = 6 + 5 * number.length();
        g.setColour(cutColour);
        g.fillRect(x, 0, tagW, 11);
        g.setColour(theme::sunken);
        g.setFont(theme::font(8.0f, false));
        g.drawText(number, x, 0, tagW, 11, juce::Justification::centred, false);
    }

    // Fade ramps: over the span, or per slice in slice mode.
    const double rate = sample->sampleRate > 0.0f ? sample->sampleRate : 48000.0;
    // Fades become frames here: 10 ms at 48000 Hz is 480.
    const double fadeIn = rate * state.fadeInMs.get() / 1000.0;
    const double fadeOut = rate * state.fadeOutMs.get() / 1000.0;
    if (state.mode.get() == 2 && !cuts.empty()) {
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const double a = cuts[i] * n;
            // A slice runs to the next cut, and the last one to the end of the span.
            const double b = i + 1 < cuts.size() ? cuts[i + 1] * n : static_cast<double>(s.end);
            if (b - a <= 1.0 || xOfPosition(b / n) - xOfPosition(a / n) <= 1)
                continue;
            // The fade-in gets at most half the slice and the fade-out what remains, so they never
            // overlap: 1000 frames with two fades of 800 give 500 each.
            const double in = std::min(fadeIn, (b - a) / 2.0);
            const double out = std::min(fadeOut, b - a - in);
            if (in > 0.0)
                drawRamp(g, a, a + in);
            if (out > 0.0)
                drawRamp(g, b, b - out);
        }
    } else {
        const double length = s.end - s.start;
        if (fadeIn > 0.0)
            drawRamp(g, s.start, s.start + std::min(fadeIn, length));
        if (fadeOut > 0.0)
            drawRamp(g, s.end, s.end - std::min(fadeOut, length));
    }

    // The span's edges, except where the span meets a seamed side.
    const bool leftJoined = sx <= 0, rightJoined = ex >= w;
    g.setColour(c);
    if (!(leftJoined && (seams & 1) != 0))
        g.fillRect(sx, 0, 2, h);
    // In a very narrow span the end bar moves to the right of the start bar instead of covering
    // it.
    if (!(rightJoined && (seams & 2) != 0))
        g.fillRect(std::max(sx + 2, ex - 2), 0, 2, h);
    paintCut(g, getLocalBounds(), leftJoined, rightJoined);

    // The sustain loop and its handles.
    if (s.loopStart >= 0) {
        const int lx = xOfPosition(s.loopStart / n), rx = xOfPosition(s.loopEnd / n);
        g.setColour(c.withAlpha(0.10f));
        g.fillRect(lx, 0, std::max(0, rx - lx), kTopBand + 1);
        const int hot = dragEdge >= 0 ? dragEdge : hoverEdge;
        for (int edge = 0; edge < 2; ++edge) {
            const int x = edge == 0 ? lx : rx;
            if (x < -5 || x > w + 5)
                continue;
            const bool isHot = edge == hot;
            g.setColour(isHot ? theme::ink : shaded(c, 0.625f));
            g.fillRect(edge == 0 ? x : x - (isHot ? 2 : 1), 0, isHot ? 2 : 1, h);
            g.setColour(shaded(c, 0.625f));
            // Each handle is a bracket with its arms pointing into the loop, so the end's is drawn
            // leftwards from its edge.
            const int bx = edge == 0 ? x : x - 2;
            g.fillRect(bx, 0, 2, 11);
            const int tx = edge == 0 ? x : x - 5;
            g.fillRect(tx, 0, 5, 2);
            g.fillRect(tx, 9, 5, 2);
        }
    }

    // The playhead.
    playShown = state.playState.get() == 2;
    // The flag set just before is what setPlayFrame() relies on to know whether an old playhead
    // column has to be cleared.
    if (playShown) {
        g.setColour(theme::playhead);
        g.fillRect(xOfPosition(playFrame / n), 0, 1, h);
    }
}

} // namespace jorv::ui
