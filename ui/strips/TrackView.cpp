/*
 * Draws a whole song across the width of a component and turns pointer positions back into song
 * time. The setters store their values and ask for a repaint; paint then derives what it draws
 * from those fields through the helper methods. The peaks are the key input: their length gives
 * the time axis that xOf and secondsAt share, and without them paint stops at the background and
 * the mouse is ignored. Times are in seconds, bars count from the first downbeat, and
 * secondsPerBar links the two.
 */
#include "ui/strips/TrackView.h"

#include "app/Theme.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

TrackView::TrackView(juce::Colour c)
    : colour(c)
{
    // An opaque component must cover its whole area, as JUCE skips what lies behind it; paint does
    // so by filling the background before its early return.
    setOpaque(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

TrackView::~TrackView() = default;

void TrackView::setSample(std::shared_ptr<const SampleData> song, std::shared_ptr<const deck::Peaks> songPeaks)
{
    sample = std::move(song);
    peaks = std::move(songPeaks);
    repaint();
}

void TrackView::setGrid(bool valid, double tempo, double firstDownbeat)
{
    gridValid = valid;
    bpm = tempo;
    firstDownbeatSeconds = firstDownbeat;
    repaint();
}

void TrackView::setCues(const deck::Cues& c)
{
    cues = c;
    repaint();
}

void TrackView::setPlayFrame(int frame)
{
    playFrame = frame;
    repaint();
}

void TrackView::setWindow(int firstFrame, int endFrame)
{
    windowFirstFrame = firstFrame;
    windowEndFrame = endFrame;
    repaint();
}

void TrackView::setLoop(double startBar, double lengthBars)
{
    loopStartBar = startBar;
    loopLengthBars = lengthBars;
    repaint();
}

// While this is true gridUsable is false even with a valid tempo, so the sections and flags vanish
// and a click jumps by time instead of by bar.
void TrackView::setGridPending(bool pending)
{
    gridPending = pending;
    repaint();
}

void TrackView::setDragMovesStart(bool moves)
{
    dragMovesStart = moves;
    repaint();
}

void TrackView::setCuePoint(double seconds)
{
    cuePointSeconds = seconds;
    repaint();
}

// Entry k stands for frames k * framesPerSpan up to (k + 1) * framesPerSpan; a framesPerSpan of
// zero or less draws no spans.
void TrackView::setStemSpans(std::vector<bool> spans, int framesPerSpan)
{
    stemSpans = std::move(spans);
    stemSpanFrames = framesPerSpan;
    repaint();
}

void TrackView::setStemPeaks(deck::StemFetch fetch, unsigned long long key, deck::StemFetch fetchRest)
{
    // The first source must be set before hasSource is asked, since the answer decides whether the
    // second is kept. Both share one key.
    stems.set(std::move(fetch), key);
    if (stems.hasSource())
        stemsRest.set(std::move(fetchRest), key);
    else
        stemsRest.set(nullptr, 0);
    repaint();
}

// A cue with its own time ignores its bar. Otherwise, at 120 BPM with the first downbeat at 0.5 s,
// a bar lasts 2 s and bar 16 falls at 32.5 s.
double TrackView::cueTime(const deck::Cue& c) const
{
    return c.seconds >= 0.0 ? c.seconds : c.bar * secondsPerBar() + firstDownbeatSeconds;
}

// The result is not clamped to the width, so callers that need a bounded column clamp it
// themselves. In 800 pixels, second 50 of a 200 s song lands at 200.
double TrackView::xOf(double seconds) const
{
    const double length = songLength();
    return length > 0.0 ? getWidth() * seconds / length : 0.0;
}

std::vector<std::pair<double, int>> TrackView::cutsInOrder() const
{
    std::vector<std::pair<double, int>> cuts;
    for (int i = 0; i < deck::kCueCount; ++i)
        if (cues[static_cast<std::size_t>(i)].isSet())
            cuts.emplace_back(cueTime(cues[static_cast<std::size_t>(i)]), i + 1);
    // Pairs compare by time first and then by cue number, which gives cues at the same time a
    // stable order.
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

int TrackView::playColumn() const
{
    if (playFrame < 0 || peaks == nullptr || peaks->frames <= 0)
        return -1;
    // A play frame equal to the frame count gives the width itself, one past the last column;
    // paint pulls the line back inside.
    return static_cast<int>(std::lround(static_cast<double>(getWidth()) * playFrame / peaks->frames));
}

deck::WaveBars TrackView::waveform()
{
    deck::WaveBars out;
    out.playColumn = playColumn();
    const int w = getWidth(), h = getHeight();
    const double length = songLength();
    if (peaks == nullptr || w <= 0 || h <= 0 || length <= 0.0)
        return out;
    const float centre = h / 2.0f;
    // The loudest bar reaches 0.46 of the height to each side of the centre: 23 pixels each way in
    // a height of 50, which leaves 2 free at the top and bottom.
    const float scale = 0.46f * h;
    const double framesPerColumn = static_cast<double>(peaks->frames) / std::max(1, w);
    for (int i = 0; i < w; ++i) {
        const double t0 = i * length / w, t1 = (i + 1) * length / w;
        float peak = peaks->peakBetween(t0, t1);
        // The column under the playhead still counts as future, and a hidden playhead (-1) leaves
        // every column in the future group.
        const bool past = i < out.playColumn;
        bool ready = true;
        if (stems.hasSource()) {
            float v = 0.0f;
            // When the stem column is not ready, the peak of the whole song stays in place and the
            // bar goes to the not-ready group, so the shape is visible before the stems are.
            ready = stems.at(i, framesPerColumn, peaks->frames, v);
            if (ready) {
                peak = std::min(1.0f, v * peaks->norm);
                float s = 0.0f;
                // A silent or unready rest column adds no ghost; without the test against zero,
                // the half-pixel minimum would draw one.
                if (stemsRest.hasSource() && stemsRest.at(i, framesPerColumn, peaks->frames, s) && s > 0.0f)
                    deck::WaveBars::add(past ? out.ghostPast : out.ghostFuture, i, centre,
                        std::max(0.5f, std::min(1.0f, s * peaks->norm) * scale));
            }
        }
        const float half = std::max(0.5f, peak * scale);
        if (ready)
            deck::WaveBars::add(past ? out.barsPast : out.barsFuture, i, centre, half);
        else
            deck::WaveBars::add(past ? out.notReadyPast : out.notReadyFuture, i, centre, half);
    }
    return out;
}

std::optional<TrackView::LoopMark> TrackView::loopMark() const
{
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!(loopLengthBars > 0.0))
        return std::nullopt;
    const int w = getWidth(), h = getHeight();
    const double spb = secondsPerBar();
    const double x0 = xOf(loopStartBar * spb + firstDownbeatSeconds);
    const double x1 = xOf((loopStartBar + loopLengthBars) * spb + firstDownbeatSeconds);
    // A short loop is widened around its middle to at least 13 pixels: edges at 100 and 104 give a
    // centre of 102 and a span from 95 to 109 after rounding outwards.
    const double c = (x0 + x1) / 2.0, half = std::max(13.0, x1 - x0) / 2.0;
    const int a = std::max(1, static_cast<int>(std::floor(c - half)));
    const int b = std::min(w - 1, static_cast<int>(std::ceil(c + half)));
    // The clamps can cross when the loop lies beyond either edge, and then there is nothing to
    // draw.
    if (a >= b)
        return std::nullopt;
    const int e = b == a + 2 ? a : b - 4;
    return LoopMark {{a, 0, b - a, h},
        {{a, 0, 2, h}, {a, 0, 4, 2}, {a, h - 2, 4, 2}, {b - 2, 0, 2, h}, {e, 0, 4, 2}, {e, h - 2, 4, 2}}};
}

juce::RectangleList<int> TrackView::stemSpanRects() const
{
    juce::RectangleList<int> list;
    if (stemSpans.empty() || stemSpanFrames <= 0 || peaks == nullptr || !(peaks->sampleRate > 0.0))
        return list;
    const int w = getWidth(), h = getHeight();
    const double rate = peaks->sampleRate;
    for (std::size_t k = 0; k < stemSpans.size(); ++k) {
        if (!stemSpans[k])
            continue;
        const int x0 = static_cast<int>(std::floor(xOf(static_cast<double>(k) * stemSpanFrames / rate)));
        int x1 = std::min(w, static_cast<int>(std::ceil(xOf(static_cast<double>(k + 1) * stemSpanFrames / rate))));
        // A span narrower than a pixel still gets one column.
        x1 = std::max(x1, x0 + 1);
        list.add(x0, h - 2, x1 - x0, 2);
    }
    // Rounding outwards makes neighbouring spans touch or overlap; merging them leaves fewer,
    // continuous rectangles.
    list.consolidate();
    return list;
}

void TrackView::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(theme::sunken);
    if (w <= 0 || h <= 0 || peaks == nullptr)
        return;
    const auto accent = theme::reshade(colour);
    const bool sections = gridUsable();
    const auto cuts = cutsInOrder();

    if (sections) {
        g.setColour(deck::withAlphaByte(accent, 0x1F));
        // Every second section is shaded, starting at the first cut. With three cuts, first to
        // second and third to the right edge are shaded, while the part before the first cut stays
        // plain.
        for (std::size_t i = 0; i < cuts.size(); i += 2) {
            const int from = static_cast<int>(std::floor(xOf(cuts[i].first)));
            const int to = i + 1 < cuts.size() ? static_cast<int>(std::floor(xOf(cuts[i + 1].first))) : w;
            if (to > from)
                g.fillRect(from, 0, to - from, h);
        }
    }
    if (windowFirstFrame < windowEndFrame) {
        const double rate = peaks->sampleRate;
        const int from = std::max(0, static_cast<int>(std::floor(xOf(windowFirstFrame / rate))));
        const int to = std::min(w, static_cast<int>(std::ceil(xOf(windowEndFrame / rate))));
        if (to > from) {
            g.setColour(deck::withAlphaByte(theme::ink, 0x1F));
            g.fillRect(from, 0, to - from, h);
        }
    }

    // Called once per paint, and its play column is used again for the playhead, so the line and
    // the split between past and future bars agree.
    const auto bars = waveform();
    const auto fill = [&g](const juce::RectangleList<float>& list, juce::Colour c) {
        if (!list.isEmpty()) {
            g.setColour(c);
            g.fillRectList(list);
        }
    };
    // The ghosts go first so that the bars of the playing stems lie over them.
    fill(bars.ghostFuture, deck::withAlphaByte(theme::stemOff, 0x99));
    fill(bars.ghostPast, theme::stemOff);
    fill(bars.notReadyFuture, deck::withAlphaByte(accent, 0x2E));
    fill(bars.notReadyPast, deck::withAlphaByte(accent, 0x4C));
    fill(bars.barsFuture, deck::withAlphaByte(accent, 0x8C));
    fill(bars.barsPast, deck::withAlphaByte(accent, 0xF2));

    if (sections) {
        g.setColour(deck::withAlphaByte(theme::ink, 0x99));
        for (const auto& cut : cuts)
            g.fillRect(static_cast<int>(std::floor(xOf(cut.first))), 0, 1, h);
        // A second pass over the cuts keeps a neighbouring cut's line from crossing a flag already
        // drawn.
        for (const auto& cut : cuts) {
            const int x = static_cast<int>(std::floor(xOf(cut.first)));
            if (h > 23) {
                deck::paintFlag(g, {x, 0, 10, 10}, accent, cut.second);
            } else {
                g.setColour(accent);
                g.fillRect(x, 0, 3, 3);
            }
        }
    }

    if (const auto loop = loopMark()) {
        g.setColour(deck::withAlphaByte(theme::green, 0x4C));
        g.fillRect(loop->span);
        // All the one-pixel borders are drawn before any green, since the bracket's pieces overlap
        // and a later border would cover an earlier piece.
        g.setColour(theme::panelHi);
        for (const auto& r : loop->bracket)
            g.fillRect(r.expanded(1));
        g.setColour(theme::green);
        for (const auto& r : loop->bracket)
            g.fillRect(r);
    }

    const auto spans = stemSpanRects();
    if (!spans.isEmpty()) {
        g.setColour(theme::panelHi);
        for (const auto& r : spans)
            g.fillRect(r.getX(), r.getY() - 1, r.getWidth(), 1);
        g.setColour(accent);
        g.fillRectList(spans);
    }

    if (cuePointSeconds >= 0.0) {
        const int x = static_cast<int>(std::floor(xOf(cuePointSeconds)));
        const bool small = h < 24;
        const auto tri = deck::cuePointTriangle(x, h, small ? 7.0f : 9.0f, small ? 5.0f : 6.0f);
        g.setColour(theme::panelHi);
        g.fillRect(x - 1, 0, 3, h);
        g.strokePath(tri, juce::PathStrokeType(2.0f));
        g.setColour(theme::amber);
        g.fillRect(x, 0, 1, h);
        g.fillPath(tri);
    }

    if (const int px = bars.playColumn; px >= 0) {
        // The line is two pixels wide around the play column, kept inside at both ends: in a width
        // of 800, column 800 starts the line at 798.
        const int lx = px == 0 ? 0 : std::min(w - 2, px - 1);
        g.setColour(theme::text);
        g.fillRect(lx, 0, 2, h);
        juce::Path p;
        p.addTriangle(lx + 1 - 4.5f, 0.0f, lx + 1 + 4.5f, 0.0f, lx + 1.0f, 5.0f);
        g.fillPath(p);
    }
}

bool TrackView::ignores(const juce::MouseEvent& e) const
{
    return peaks == nullptr || e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

double TrackView::secondsAt(float x) const
{
    const double length = songLength();
    // Clamping lets a drag that leaves the component hold the song's start or end.
    return std::clamp(static_cast<double>(x) / std::max(1, getWidth()) * length, 0.0, length);
}

void TrackView::mouseDown(const juce::MouseEvent& e)
{
    if (ignores(e) || getWidth() < 1)
        return;
    const double t = secondsAt(e.position.x);
    // Moving the start takes precedence over jumping, whatever the grid's state.
    if (dragMovesStart) {
        if (onMoveStart)
            onMoveStart(t);
    } else if (gridUsable()) {
        // The small addition keeps a click on a bar line from falling into the bar before through
        // rounding. At 120 BPM with the downbeat at 0.5 s, 9.0 s gives 4.25 and so bar 4, while
        // 0.2 s gives bar -1.
        if (onJumpBar)
            onJumpBar(static_cast<int>(std::floor((t - firstDownbeatSeconds) / secondsPerBar() + 1e-9)));
    } else if (onJumpSeconds) {
        onJumpSeconds(t);
    }
}

// Dragging acts only while the start may be moved; otherwise a press jumps once and the drag that
// follows does nothing.
void TrackView::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragMovesStart || ignores(e))
        return;
    if (onMoveStart)
        onMoveStart(secondsAt(e.position.x));
}

} // namespace jorv::ui
