/*
 * Draws a song's waveform scrolling under a playhead that stays a third of the way across, with
 * grid, cues, loop and cue point laid over it, and turns mouse gestures into callbacks. Setters
 * store what the owner gives and ask for a repaint. Positions go through playheadTime,
 * secondsPerPixel, xOf and secAtX, so drawing and hit testing share one mapping. While the song
 * plays, setPlayhead stamps a frame with the clock, a vertical blank callback repaints when the
 * view has scrolled, and paint holds the time still until it is done.
 */
#include "ui/strips/DeckView.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

using deck::withAlphaByte;

juce::String DeckView::zoomLabel(int index)
{
    // An index outside the list takes the nearest label; adding a label means raising the upper
    // bound of 6 below as well.
    static const char* const labels[] = {"\xc2\xbd BAR", "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS", "32 BARS"};
    return juce::String::fromUTF8(labels[std::clamp(index, 0, 6)]);
}

DeckView::DeckView(juce::Colour c, bool compactLayout)
    : colour(c)
    , compact(compactLayout)
    , zoomInChip("+", theme::blue)
    , zoomOutChip(juce::String::fromUTF8("\xe2\x88\x92"), theme::blue)
{
    // paint fills the whole area first, so JUCE need not draw what lies behind.
    setOpaque(true);
    // Lower zoom indexes show less of the song, so zooming in steps down.
    zoomInChip.onClick = [this] { zoomStep(-1); };
    zoomOutChip.onClick = [this] { zoomStep(1); };
    addAndMakeVisible(zoomInChip);
    addAndMakeVisible(zoomOutChip);
}

DeckView::~DeckView() = default;

// Returns whether a repaint was requested. A stopped playhead that has not changed is left alone;
// a moving one is stamped again on each call, which corrects the drift of the time extrapolated in
// between.
bool DeckView::setPlayhead(int frame, double fps)
{
    const bool moving = fps > 0.0 && frame >= 0;
    if (!moving && frame == playFrame && fps == framesPerSecond)
        return false;
    // Read before the attachment is created or dropped below, since its presence is the record of
    // the previous state.
    const bool wasMoving = vblank != nullptr;
    playFrame = frame;
    stampMs = juce::Time::getMillisecondCounterHiRes();
    framesPerSecond = fps;
    if (moving) {
        // An attachment that is already running is kept, so frequent polls do not restart it.
        if (vblank == nullptr)
            vblank = std::make_unique<juce::VBlankAttachment>(this, [this] {
                // A minimized or hidden window's deck scrolls unseen.
                if (isShowing())
                    refreshPlayhead();
            });
    } else {
        vblank.reset();
    }
    // A poll that finds the playhead still moving only re-stamps it: the refreshes show it.
    if (moving && wasMoving)
        return refreshPlayhead();
    // Starting, stopping or being moved while stopped repaints without comparing columns.
    repaint();
    return true;
}

// Compares with the column recorded by the last paint, so vertical blanks that do not move the
// picture cost no repaint.
bool DeckView::refreshPlayhead()
{
    if (scrollColumn() == paintedColumn)
        return false;
    repaint();
    return true;
}

void DeckView::setSample(std::shared_ptr<const SampleData> song, std::shared_ptr<const deck::Peaks> songPeaks)
{
    sample = std::move(song);
    peaks = std::move(songPeaks);
    repaint();
}

void DeckView::setGrid(bool valid, double tempo, double firstDownbeat)
{
    gridValid = valid;
    bpm = tempo;
    firstDownbeatSeconds = firstDownbeat;
    repaint();
}

void DeckView::setCues(const deck::Cues& c)
{
    cues = c;
    repaint();
}

// A length that is not above 0 means no loop: loopLabel and paint both test for it.
void DeckView::setLoop(double startBar, double lengthBars)
{
    loopStartBar = startBar;
    loopLengthBars = lengthBars;
    repaint();
}

// A negative position hides the cue point.
void DeckView::setCuePoint(double seconds)
{
    cuePointSeconds = seconds;
    repaint();
}

void DeckView::setGridEdit(bool on)
{
    gridEdit = on;
    repaint();
}

void DeckView::setGridPending(bool pending)
{
    gridPending = pending;
    repaint();
}

void DeckView::setCompact(bool on)
{
    compact = on;
    // The component's size has not changed, so JUCE would not call this itself, yet the chips'
    // places depend on compact.
    resized();
    repaint();
}

void DeckView::setDragMovesStart(bool moves)
{
    dragMovesStart = moves;
    repaint();
}

void DeckView::setCuePreview(bool on)
{
    cuePreview = on;
    repaint();
}

void DeckView::setLoopArmed(bool armed)
{
    loopArmed = armed;
    repaint();
}

void DeckView::setZoomIndex(int index)
{
    const int next = std::clamp(index, 0, static_cast<int>(deck::kZoomBars.size()) - 1);
    // An unchanged index does not reach onZoom, so an owner that answers the callback by setting
    // the same zoom does not loop.
    if (next == zoomIndex)
        return;
    zoomIndex = next;
    zoomInChip.setEnabled(next > 0);
    zoomOutChip.setEnabled(next < static_cast<int>(deck::kZoomBars.size()) - 1);
    if (onZoom)
        onZoom(deck::kZoomBars[static_cast<std::size_t>(next)]);
    repaint();
}

void DeckView::setStemPeaks(deck::StemFetch fetch, unsigned long long key, deck::StemFetch fetchRest)
{
    stems.set(std::move(fetch), key);
    // The left-out stems are drawn only as ghosts behind the chosen ones, so without a main source
    // their fetch is dropped too.
    if (stems.hasSource())
        stemsRest.set(std::move(fetchRest), key);
    else
        stemsRest.set(nullptr, 0);
    repaint();
}

double DeckView::playheadTime() const
{
    // During a paint this returns the time frozen there; outside one paintTime is negative.
    if (paintTime >= 0.0)
        return paintTime;
    if (playFrame < 0)
        return 0.0;
    // A stopped playhead gets an elapsed time of zero. Moving from frame 48000 at 48000 frames per
    // second, 250 ms later it stands at frame 60000, or 1.25 s at a 48 kHz rate.
    const double now = framesPerSecond != 0.0 ? juce::Time::getMillisecondCounterHiRes() : stampMs;
    const double t = (playFrame + framesPerSecond * (now - stampMs) * 0.001) / sampleRate();
    return std::clamp(t, 0.0, songLength());
}

double DeckView::secondsPerPixel() const
{
    // The zoom entry is the number of bars across the full width. If a bar takes 2 s, four bars
    // over 800 pixels give 0.01 s per pixel. The lower bound of 1 avoids dividing by zero before
    // the view has a size.
    return scaleBar() * deck::kZoomBars[static_cast<std::size_t>(zoomIndex)] / std::max(1, getWidth());
}

int DeckView::xOf(double seconds) const
{
    // In a view 900 pixels wide the playhead is at 300; at 0.01 s per pixel a point 1.5 s later
    // falls at 450.
    return deck::floorInt((seconds - playheadTime()) / secondsPerPixel() + getWidth() / 3.0);
}

double DeckView::secAtX(double x) const
{
    // The inverse of xOf without its rounding. The result can lie before the song or past its end,
    // so callers clamp where that matters.
    return secondsPerPixel() * (x - getWidth() / 3.0) + playheadTime();
}

int DeckView::playColumn() const
{
    const long third = std::lround(getWidth() / 3.0);
    // The playhead is two pixels wide, this column and the next, so it straddles the third: 900
    // pixels give column 299. The upper limit keeps both pixels inside a narrow view.
    return third < 1 ? 0 : std::min(getWidth() - 2, static_cast<int>(third) - 1);
}

int DeckView::cueX(const deck::Cue& c) const
{
    return xOf(c.seconds >= 0.0 ? c.seconds : gridTime(c.bar));
}

std::pair<int, int> DeckView::loopXs() const
{
    return {xOf(gridTime(loopStartBar)), xOf(gridTime(loopStartBar + loopLengthBars))};
}

// With a usable grid the jump goes out as the bar holding the time, otherwise as seconds. A grid
// without an onJumpBar callback sends nothing.
void DeckView::jumpAt(float x)
{
    const double t = std::clamp(secAtX(x), 0.0, songLength());
    if (gridValid && bpm > 0.0) {
        // A bar of four beats lasts 240 / bpm seconds, 2 s at 120 BPM. With the first downbeat at
        // 0.5 s, 4.7 s is 2.1 bars in, so bar 2; times before the downbeat give negative bars. The
        // small addend keeps a time on a bar line from falling into the bar before.
        if (onJumpBar)
            onJumpBar(deck::floorInt((t - firstDownbeatSeconds) / (240.0 / bpm) + 1e-9));
    } else if (onJumpSeconds) {
        onJumpSeconds(t);
    }
}

void DeckView::resized()
{
    const int w = getWidth(), h = getHeight();
    // barLabels and paint read the chip's visibility and position set here, so the text beside the
    // chips follows this layout.
    const bool shown = w >= 120 && (!compact || h > 70);
    zoomInChip.setVisible(shown);
    zoomOutChip.setVisible(shown);
    if (compact) {
        zoomInChip.setBounds(w - 25, 15, 22, 16);
        zoomOutChip.setBounds(w - 25, 33, 22, 16);
    } else {
        zoomOutChip.setBounds(w - 25, 2, 22, 16);
        zoomInChip.setBounds(w - 49, 2, 22, 16);
    }
}

// The peak under a column of plain drawing: from the sample itself while a pixel covers
// fewer than 64 frames, else from the 64-frame summary.
float DeckView::columnPeak(double t0, double t1) const
{
    const double rate = peaks->sampleRate;
    if (!(rate > 0.0))
        return 0.0f;
    // At 48 kHz, 0.001 s per pixel is 48 frames and reads the samples; 0.01 s is 480 and uses the
    // summary. The frame counts must agree because the norm applied below comes from the summary.
    if (sample != nullptr && rate * secondsPerPixel() < 64.0 && sample->frames == peaks->frames) {
        const long frames = std::min<long>(sample->frames, static_cast<long>(sample->left.size()));
        if (frames <= 0)
            return 0.0f;
        const long from = std::clamp(static_cast<long>(std::floor(t0 * rate)), 0L, frames - 1);
        // Reads at least one sample, even when a pixel covers less than one.
        const long to = std::max(from + 1, std::min(frames, static_cast<long>(std::ceil(t1 * rate))));
        const bool both = sample->right.size() == sample->left.size();
        float m = 0.0f;
        for (long i = from; i < to; ++i) {
            m = std::max(m, std::abs(sample->left[static_cast<std::size_t>(i)]));
            if (both)
                m = std::max(m, std::abs(sample->right[static_cast<std::size_t>(i)]));
        }
        // Raw samples are not normalised as the summary's values are, so the norm brings both
        // routes to the same height.
        return std::min(1.0f, m * peaks->norm);
    }
    return peaks->peakBetween(t0, t1);
}

deck::WaveBars DeckView::waveform()
{
    deck::WaveBars out;
    out.playColumn = playColumn();
    const int w = getWidth(), h = getHeight();
    if (peaks == nullptr || w <= 0 || h <= 0)
        return out;
    const int t = top();
    const float centre = t + (h - t) / 2.0f;
    const float scale = 0.46f * (h - t);
    const double length = songLength();
    const double spp = secondsPerPixel();
    const double p = playheadTime();
    const double rate = peaks->sampleRate;
    const bool stemMode = stems.hasSource() && sample != nullptr;
    for (int j = 0; j < w; ++j) {
        const double t0 = p + (j - w / 3.0) * spp, t1 = t0 + spp;
        // Columns wholly before the start or after the end of the song stay empty.
        if (t1 <= 0.0 || t0 >= length)
            continue;
        const bool past = j < out.playColumn;
        float peak = 0.0f;
        bool ready = true;
        if (stemMode) {
            const double columnFrames = rate * spp;
            // The index counts columns from the start of the song and not from the edge of the
            // view, so at a given zoom a stretch of song keeps about the same index while the view
            // scrolls.
            const auto column = static_cast<long>(std::floor(std::max(0.0, t0) * rate / columnFrames));
            float v = 0.0f;
            ready = stems.at(column, columnFrames, sample->frames, v);
            if (ready) {
                peak = std::min(1.0f, v * peaks->norm);
                float s = 0.0f;
                // Ghosts wait until the main stems of the column are ready; until then the plain
                // peak stands in for both.
                if (stemsRest.hasSource() && stemsRest.at(column, columnFrames, sample->frames, s) && s > 0.0f)
                    deck::WaveBars::add(past ? out.ghostPast : out.ghostFuture, j, centre,
                        std::max(1.0f, std::min(1.0f, s * peaks->norm) * scale));
            } else {
                peak = columnPeak(t0, t1);
            }
        } else {
            peak = columnPeak(t0, t1);
        }
        // A half-height of at least one pixel keeps silence visible as a thin line.
        const float half = std::max(1.0f, peak * scale);
        if (ready)
            deck::WaveBars::add(past ? out.barsPast : out.barsFuture, j, centre, half);
        else
            deck::WaveBars::add(past ? out.notReadyPast : out.notReadyFuture, j, centre, half);
    }
    return out;
}

DeckView::GridLines DeckView::gridLines() const
{
    GridLines out;
    const int w = getWidth(), h = getHeight();
    if (!gridShown() || w <= 0)
        return out;
    const int t = top();
    const double spb = 240.0 / bpm;
    const double ppb = spb / secondsPerPixel(); // pixels per bar
    const double length = songLength();
    const auto barAt = [&](double x) { return (secAtX(x) - firstDownbeatSeconds) / spb; };
    // The range is generous at the left; the line helper drops whatever falls outside the view or
    // the song.
    const long first = static_cast<long>(std::floor(barAt(0))) - 1;
    const long last = static_cast<long>(std::ceil(barAt(w)));
    const auto line = [&](juce::RectangleList<int>& list, double seconds) {
        const int x = xOf(seconds);
        if (x >= 0 && x < w && seconds >= 0.0 && seconds <= length)
            list.addWithoutMerging({x, t, 1, h - t});
    };
    for (long b = first; b <= last; ++b) {
        const double start = gridTime(static_cast<double>(b));
        for (int k = 1; k < 16; ++k) {
            // k counts sixteenths within the bar and every fourth is a beat. Each kind appears
            // only when its lines are far enough apart: at 100 pixels per bar beats are 25 apart
            // and drawn, sixteenths 6.25 apart and left out.
            if (k % 4 != 0 && ppb / 16.0 >= 12.0)
                line(out.sixteenths, start + k * spb / 16.0);
            else if (k % 4 == 0 && ppb / 4.0 >= 6.0)
                line(out.beats, start + k * spb / 16.0);
        }
        if (b == 0)
            continue; // the first downbeat's marker stands there
        if (b % 4 == 0)
            line(out.phrases, start);
        else if (ppb >= 4.0)
            line(out.bars, start);
    }
    return out;
}

std::vector<DeckView::Label> DeckView::barLabels() const
{
    std::vector<Label> out;
    const int w = getWidth();
    if (!gridShown() || compact || getHeight() < 40 || w <= 0)
        return out;
    const double spb = 240.0 / bpm;
    const double ppb = spb / secondsPerPixel();
    // Labels thin out as bars get narrow: at 10 pixels per bar only every fourth is labelled,
    // since four bars take 40 pixels.
    const int every = ppb >= 24.0 ? 1 : 4.0 * ppb >= 24.0 ? 4 : 16;
    // Stops short of the zoom label, which paint puts in the 42 pixels left of the chip.
    const int limit = zoomInChip.isVisible() ? zoomInChip.getX() - 42 : w;
    const auto barAt = [&](double x) { return (secAtX(x) - firstDownbeatSeconds) / spb; };
    // Bars before the first downbeat get no number.
    const long first = std::max(0L, static_cast<long>(std::floor(barAt(0))) - 1);
    const long last = static_cast<long>(std::ceil(barAt(w)));
    for (long b = first; b <= last; ++b) {
        if (b % every != 0)
            continue;
        const juce::String text(b + 1);
        const int x = xOf(gridTime(static_cast<double>(b)));
        const int width = 6 * text.length() + 2;
        const int end = x + 3 + width;
        if (end <= 0 || x + 3 >= limit || end > limit)
            continue;
        bool overFlag = false;
        for (const auto& c : cues) {
            if (!c.isSet())
                continue;
            const int fx = cueX(c);
            // A flag is 14 pixels wide; one more is kept free. A label that would touch a flag is
            // dropped, not moved.
            overFlag = overFlag || (x < fx + 15 && fx < end);
        }
        if (!overFlag)
            out.push_back({text, {x + 3, 0, width, 12}});
    }
    return out;
}

std::optional<DeckView::LoopLabel> DeckView::loopLabel() const
{
    if (!gridShown() || getHeight() < 40 || !(loopLengthBars > 0.0))
        return std::nullopt;
    juce::String text;
    if (loopArmed) {
        text = "ON";
    } else if (loopLengthBars >= 1.0) {
        const long bars = deck::roundLong(loopLengthBars);
        text = juce::String(bars) + (bars > 1 ? " BARS" : " BAR");
    } else {
        // A quarter-bar loop reads 1/4.
        text = "1/" + juce::String(deck::roundLong(1.0 / loopLengthBars));
    }
    const auto [x0, x1] = loopXs();
    const int width = static_cast<int>(std::ceil(text.length() * 4.1376));
    // Room is measured on the visible part of the loop, less three pixels at each end, so the
    // label stays centred in view as the loop scrolls. With edges at -40 and 100 in a wider view
    // the room is 94; ON with its icon needs 20 and starts at 40.
    const int room = std::min(getWidth(), x1) - std::max(0, x0) - 6;
    const int need = width + 2 + (loopArmed ? 9 : 0);
    if (room < need)
        return std::nullopt;
    const int lx = std::max(0, x0) + 3 + (room - need) / 2;
    LoopLabel out {text, {lx, 0, width + 2, 12}, {}};
    if (loopArmed)
        out.icon = {lx + width + 3, 3, 6, 6};
    return out;
}

juce::Colour DeckView::cueLineColour() const
{
    const auto accent = theme::reshade(colour);
    const auto shade = [](juce::uint8 c) {
        // Moves each channel three eighths of the way to black in the light theme and to white
        // otherwise: 80 becomes 50 or 146.
        const double v = theme::mode() == theme::light ? c * 0.625 : 255.0 - (255.0 - c) * 0.625;
        return static_cast<juce::uint8>(std::lround(v));
    };
    return juce::Colour(shade(accent.getRed()), shade(accent.getGreen()), shade(accent.getBlue()), accent.getAlpha());
}

void DeckView::paintCuePoint(juce::Graphics& g, int areaTop, int column) const
{
    if (cuePointSeconds < 0.0 || peaks == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    const int x = xOf(cuePointSeconds);
    // The tint runs between playhead and cue point and comes before the early return below, since
    // it can be visible while the mark itself is out of view.
    if (cuePreview && playFrame >= 0) {
        const int a = std::max(0, std::min(column, x)), b = std::min(w, std::max(column, x));
        if (b > a) {
            g.setColour(withAlphaByte(theme::amber, 0x38));
            g.fillRect(a, areaTop, b - a, h - areaTop);
        }
    }
    if (x < -9 || x >= w + 9)
        return;
    const auto tri = deck::cuePointTriangle(x, h, 9.0f, 6.0f);
    // A wider backing under the line and triangle keeps the amber readable over the waveform.
    g.setColour(theme::panelHi);
    g.fillRect(x - 1, areaTop, 3, h - areaTop);
    g.strokePath(tri, juce::PathStrokeType(2.0f));
    g.setColour(theme::amber);
    g.fillRect(x, areaTop, 1, h - areaTop);
    g.fillPath(tri);
}

void DeckView::paint(juce::Graphics& g)
{
    // A moving playhead is read once: every x of this paint is taken at the same time.
    struct Freeze {
        double& time;
        // Also runs on the early return for an empty view; a time left behind would freeze
        // playheadTime for later calls.
        ~Freeze() { time = -1.0; }
    } freeze {paintTime};
    paintTime = playheadTime();
    // Taken after the freeze, so refreshPlayhead compares with exactly what this paint shows.
    paintedColumn = scrollColumn();
    const int w = getWidth(), h = getHeight();
    g.fillAll(theme::sunken);
    if (w <= 0 || h <= 0)
        return;
    const auto accent = theme::reshade(colour);
    const int t = top();
    const int column = playColumn();

    if (peaks != nullptr) {
        const auto bars = waveform();
        const auto fill = [&g](const juce::RectangleList<int>& list, juce::Colour c) {
            if (!list.isEmpty()) {
                g.setColour(c);
                g.fillRectList(list);
            }
        };
        // Grid editing gives the waveform one lower alpha so that the blue grid stands out.
        const auto edit = [this](juce::Colour c, int a) { return withAlphaByte(c, gridEdit ? 0x66 : a); };
        fill(bars.ghostPast, edit(theme::stemOff, 0x99));
        fill(bars.ghostFuture, edit(theme::stemOff, 0xFF));
        fill(bars.notReadyPast, withAlphaByte(accent, 0x2E));
        fill(bars.notReadyFuture, withAlphaByte(accent, 0x4C));
        fill(bars.barsPast, edit(accent, 0x8C));
        fill(bars.barsFuture, edit(accent, 0xE6));
    }

    if (gridShown()) {
        const auto lines = gridLines();
        const auto fillLines = [&g](const juce::RectangleList<int>& list, juce::Colour c) {
            if (!list.isEmpty()) {
                g.setColour(c);
                g.fillRectList(list);
            }
        };
        fillLines(lines.sixteenths, gridEdit ? withAlphaByte(theme::blue, 0x38) : withAlphaByte(theme::ink, 0x14));
        fillLines(lines.beats, gridEdit ? withAlphaByte(theme::blue, 0x73) : withAlphaByte(theme::ink, 0x29));
        fillLines(lines.bars, gridEdit ? withAlphaByte(theme::blue, 0xCC) : withAlphaByte(theme::ink, 0x6B));
        fillLines(lines.phrases, gridEdit ? theme::blue : withAlphaByte(theme::ink, 0xB2));

        g.setColour(cueLineColour());
        for (const auto& c : cues) {
            if (!c.isSet())
                continue;
            const int x = cueX(c);
            if (x >= 0 && x < w)
                g.fillRect(x, t, 1, h - t);
        }

        const int dx = xOf(firstDownbeatSeconds);
        // The margin keeps the marker's triangle visible while its line is just outside the view.
        if (dx >= -7 && dx < w + 7) {
            g.setColour(gridEdit ? theme::blue : theme::text);
            g.fillRect(dx, t, 1, h - t);
            juce::Path tri;
            tri.addTriangle(
                dx + 0.5f - 3.5f, static_cast<float>(t), dx + 0.5f + 3.5f, static_cast<float>(t), dx + 0.5f, t + 6.0f);
            g.fillPath(tri);
        }

        if (loopLengthBars > 0.0) {
            const auto [x0, x1] = loopXs();
            // The band is clipped to the view, but the edges below use the unclipped positions, so
            // an edge scrolled out of view is not drawn at the border.
            const int a = std::max(0, x0), b = std::min(w, x1);
            if (a < b) {
                g.setColour(withAlphaByte(theme::green, 0x29));
                g.fillRect(a, t, b - a, h - t);
                if (h >= 40) {
                    g.setColour(theme::green);
                    g.fillRect(a, 0, b - a, t);
                }
            }
            g.setColour(theme::panelHi);
            g.fillRect(x0 - 1, t, 4, h - t);
            g.setColour(theme::green);
            g.fillRect(x0, 0, 2, h);
            g.setColour(theme::panelHi);
            g.fillRect(x1 - 3, t, 4, h - t);
            g.setColour(theme::green);
            // The end edge lies inside the loop, its last pixel just before the bar line at x1.
            g.fillRect(x1 - 2, 0, 2, h);
        }

        paintCuePoint(g, t, column);

        if (h >= 40) {
            g.setColour(theme::dim);
            g.setFont(theme::mono(8.0f, false));
            for (const auto& label : barLabels())
                g.drawText(label.text, label.box, juce::Justification::centredLeft, false);
            // Later slots paint over earlier ones, and mouseDown searches in the opposite order so
            // that the flag on top is the one grabbed.
            for (int i = 0; i < deck::kCueCount; ++i) {
                const auto& c = cues[static_cast<std::size_t>(i)];
                if (!c.isSet())
                    continue;
                const int x = cueX(c);
                if (x >= -14 && x < w)
                    deck::paintFlag(g, {x, 0, 14, 13}, accent, i + 1);
            }
            if (const auto label = loopLabel()) {
                g.setColour(theme::onAccent);
                g.setFont(theme::mono(8.0f, true));
                g.drawText(label->text, label->box, juce::Justification::centredLeft, false);
                if (!label->icon.isEmpty())
                    theme::playIcon(g, label->icon.toFloat(), theme::onAccent, false);
            }
        }
    } else {
        paintCuePoint(g, t, column);
    }

    if (!compact && zoomInChip.isVisible()) {
        g.setColour(theme::dim);
        g.setFont(theme::mono(8.0f, false));
        g.drawText(zoomLabel(zoomIndex), juce::Rectangle<int>(zoomInChip.getX() - 42, zoomInChip.getY(), 40, 16),
            juce::Justification::centredRight, false);
    }

    // Painted last to stay above everything else; a negative frame means there is no playhead.
    if (playFrame >= 0) {
        g.setColour(theme::text);
        g.fillRect(column, 0, 2, h);
        juce::Path tri;
        tri.addTriangle(column + 1 - 4.5f, 0.0f, column + 1 + 4.5f, 0.0f, column + 1.0f, 5.0f);
        g.fillPath(tri);
    }
}

void DeckView::mouseDown(const juce::MouseEvent& e)
{
    const float x = e.position.x;
    downX = lastX = x;
    // Kept for the whole gesture, because mouseDrag works out the new start from where the
    // playhead was at the press.
    downSeconds = playFrame >= 0 ? playheadTime() : 0.0;
    draggedCue = -1;
    gridDragged = startDragged = false;
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown() || gridPending)
        return;
    if (gridValid && bpm > 0.0 && e.position.y < top()) {
        const int fx = deck::floorInt(x);
        for (int i = deck::kCueCount - 1; i >= 0; --i) {
            const auto& c = cues[static_cast<std::size_t>(i)];
            if (!c.isSet())
                continue;
            const int cx = cueX(c);
            // The grab area reaches two pixels beyond the flag on both sides.
            if (fx >= cx - 2 && fx < cx + 16) {
                draggedCue = i;
                return;
            }
        }
    }
    // Only the plain mode jumps on the press. The other two must first see whether it becomes a
    // drag, so mouseUp handles their clicks.
    if (!gridEdit && !dragMovesStart)
        jumpAt(x);
}

void DeckView::mouseDrag(const juce::MouseEvent& e)
{
    if (gridPending)
        return;
    const float x = e.position.x;
    if (draggedCue >= 0) {
        long b = 0;
        // Snaps to the nearest bar line: at 120 BPM with the downbeat at 0.5 s, a pointer at 6.7 s
        // is 3.1 bars in and gives bar 3. Negative bars are clamped to 0.
        if (gridValid && bpm > 0.0)
            b = deck::roundLong((secAtX(x) - firstDownbeatSeconds) / (240.0 / bpm));
        const int bar = static_cast<int>(std::clamp(b, 0L, 1L << 30));
        auto& cue = cues[static_cast<std::size_t>(draggedCue)];
        if (bar != cue.bar) {
            cue.bar = bar;
            if (onCueMoved)
                onCueMoved(draggedCue, bar);
            repaint();
        }
    } else if (gridEdit) {
        // Movement under three pixels still counts as a click. lastX is untouched until then, so
        // the first shift includes the distance already covered.
        if (!gridDragged && std::abs(x - downX) < 3.0f)
            return;
        gridDragged = true;
        const double d = secondsPerPixel() * (x - lastX);
        lastX = x;
        if (d != 0.0 && onShiftGrid)
            onShiftGrid(d);
    } else if (dragMovesStart && playFrame >= 0) {
        if (!startDragged && std::abs(x - downX) < 3.0f)
            return;
        startDragged = true;
        // Measured from the press and not from the last event, since moving the start also moves
        // the mapping under the pointer. Dragging right pulls earlier material to the playhead.
        if (onMoveStart)
            onMoveStart(std::clamp(downSeconds - (x - downX) * secondsPerPixel(), 0.0, songLength()));
    }
}

void DeckView::mouseUp(const juce::MouseEvent& e)
{
    const bool popUp = e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    // True only for a plain click that neither grabbed a cue nor moved.
    const bool still = draggedCue < 0 && !gridPending && !popUp && !e.mouseWasDraggedSinceMouseDown();
    if (gridEdit) {
        if (still && !gridDragged && onDownbeatAt) {
            const double t = std::clamp(secAtX(e.position.x), 0.0, songLength());
            // The downbeat goes out as a frame number: 1.5 s at 48 kHz is 72000.
            onDownbeatAt(static_cast<int>(deck::roundLong(t * sampleRate())));
        }
    } else if (dragMovesStart && still && !startDragged) {
        jumpAt(e.position.x);
    }
    draggedCue = -1;
    gridDragged = startDragged = false;
}

void DeckView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (gridPending || peaks == nullptr)
        return;
    const double now = static_cast<double>(e.eventTime.toMilliseconds());
    // A pause of more than 300 ms drops a partial turn, so leftovers do not add to the next
    // gesture.
    if (now - lastWheelMs > 300.0)
        wheelAccumulator = 0.0f;
    lastWheelMs = now;
    if (std::abs(wheel.deltaX) <= std::abs(wheel.deltaY)) {
        wheelAccumulator += wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
        // Small movements add up to one step, and the sum restarts at zero, so even a large turn
        // zooms by one step per event.
        if (std::abs(wheelAccumulator) >= 0.12f) {
            const int step = wheelAccumulator > 0.0f ? -1 : 1;
            wheelAccumulator = 0.0f;
            zoomStep(step);
        }
    } else if (dragMovesStart && playFrame >= 0 && onMoveStart) {
        const double dx = wheel.isReversed ? -wheel.deltaX : wheel.deltaX;
        // A full unit of horizontal wheel scrolls 256 pixels: 0.1 at 0.01 s per pixel moves the
        // start by 0.256 s.
        onMoveStart(std::clamp(playheadTime() - 256.0 * dx * secondsPerPixel(), 0.0, songLength()));
    }
}

void DeckView::mouseMagnify(const juce::MouseEvent&, float scale)
{
    if (scale <= 0.0f)
        return;
    // Logarithms turn successive scale factors into a sum in which opposite pinches cancel. Two
    // events of 1.1 reach 0.19 and zoom in one step; the check above keeps out scales that have no
    // logarithm.
    pinchAccumulator += std::log(scale);
    if (std::abs(pinchAccumulator) >= 0.18f) {
        const int step = pinchAccumulator > 0.0f ? -1 : 1;
        pinchAccumulator = 0.0f;
        zoomStep(step);
    }
}

} // namespace jorv::ui
