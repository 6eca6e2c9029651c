/*
 * Maps sample positions 0-1 to pixels through `zoom` and `viewOffset`, and both drawing and mouse
 * handling go through that mapping. Painting reads the markers straight from the player, so a
 * marker changed elsewhere shows at the next repaint. Slice gestures change no cuts here: they are
 * reported through the callbacks, and `cuts` is left to the owner.
 */
#include "ui/edit/WaveformView.h"

#include "app/Theme.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

WaveformView::WaveformView(PlayerState& p, juce::Colour c)
    : player(p)
    , colour(c)
{
}

WaveformView::~WaveformView() = default;

void WaveformView::setSample(std::shared_ptr<const SampleData> s)
{
    sample = std::move(s);
    stale = true;
    repaint();
}

void WaveformView::zoomIn()
{
    const float z = std::clamp(zoom * 1.6f, 1.0f, 512.0f);
    if (z == zoom)
        return;
    const float centre = viewOffset + 0.5f / zoom;
    zoom = z;
    viewOffset = std::clamp(centre - 0.5f / zoom, 0.0f, 1.0f - 1.0f / zoom);
    repaint();
}

// The start is held back so the region fits: 0.2-0.5 moved to 0.9 lands on 0.7-1.0. The length is
// read before any marker changes.
void WaveformView::moveRegionTo(float position)
{
    if (sample == nullptr)
        return;
    const float length = player.markerE.get() - player.markerS.get();
    const float start = std::clamp(position, 0.0f, std::max(0.0f, 1.0f - length));
    player.markerS.set(start);
    player.markerL.set(start);
    player.markerE.set(start + length);
    repaint();
}

float WaveformView::xOf(float position) const
{
    return static_cast<float>(getWidth()) * zoom * (position - viewOffset);
}

// The inverse of `xOf`, but clamped to the sample; `xOf` can return an x outside the view.
float WaveformView::positionAt(float x) const
{
    return getWidth() > 0 ? std::clamp(viewOffset + x / (static_cast<float>(getWidth()) * zoom), 0.0f, 1.0f) : 0.0f;
}

// The first cut in list order within 10 pixels wins.
int WaveformView::cutNear(float x) const
{
    for (std::size_t i = 0; i < cuts.size(); ++i)
        if (std::abs(xOf(cuts[i]) - x) <= 10.0f)
            return static_cast<int>(i);
    return -1;
}

void WaveformView::paint(juce::Graphics& g)
{
    g.fillAll(theme::sunken);
    const juce::Colour c = theme::reshade(colour);
    const int w = getWidth();
    const int h = getHeight();
    if (sample != nullptr && sample->frames > 0 && w > 0) {
        const float mid = static_cast<float>(h) * 0.5f;
        // The floor avoids a division by zero for a silent sample.
        const float scale = mid * 0.9f / std::max(1e-6f, sample->peak);
        g.setColour(c.withAlpha(0.8f));
        for (int x = 0; x < w; ++x) {
            const int a = static_cast<int>(positionAt(static_cast<float>(x)) * static_cast<float>(sample->frames));
            // At least one frame per column, so a deep zoom leaves no gaps.
            const int b = std::max(a + 1, static_cast<int>(positionAt(static_cast<float>(x + 1)) * static_cast<float>(sample->frames)));
            float lo = 0.0f, hi = 0.0f;
            // Limits the reads for a wide column: 6400 frames are read in steps of 100.
            const int step = std::max(1, (b - a) / 64);
            for (int k = a; k < std::min(b, sample->frames); k += step) {
                const float v = sample->left[static_cast<std::size_t>(k)];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            g.fillRect(static_cast<float>(x), mid - hi * scale, 1.0f, std::max(1.0f, (hi - lo) * scale));
        }
        // The span the player plays.
        const float s = player.mode.get() == 0 ? player.markerL.get() : player.markerS.get();
        const float e = player.markerE.get();
        g.setColour(theme::inkInv.withAlpha(0.42f));
        g.fillRect(0.0f, 0.0f, std::max(0.0f, xOf(s)), static_cast<float>(h));
        g.fillRect(xOf(e), 0.0f, std::max(0.0f, static_cast<float>(w) - xOf(e)), static_cast<float>(h));
        g.setColour(theme::playerCut);
        for (float cut : cuts)
            g.fillRect(xOf(cut), 0.0f, 1.0f, static_cast<float>(h));
        if (lastSounding && sample->frames > 0) {
            g.setColour(theme::playhead);
            g.fillRect(xOf(static_cast<float>(lastPosition) / static_cast<float>(sample->frames)), 0.0f, 1.0f,
                static_cast<float>(h));
        }
    }
    stale = false;
}

void WaveformView::mouseDown(const juce::MouseEvent& e)
{
    draggedCut = sliceMode ? cutNear(e.position.x) : -1;
}

void WaveformView::mouseDrag(const juce::MouseEvent& e)
{
    if (draggedCut >= 0 && onSliceDrag)
        onSliceDrag(draggedCut, positionAt(e.position.x));
}

void WaveformView::mouseUp(const juce::MouseEvent&)
{
    draggedCut = -1;
}

void WaveformView::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!sliceMode || sample == nullptr)
        return;
    float at = positionAt(e.position.x);
    if (snapOn && snapBars > 0.0 && masterBpm > 0.0 && sample->sampleRate > 0.0f && sample->frames > 0) {
        // A bar is four beats at the sample's own tempo. At 48000 Hz and 120 bpm it has 96000
        // frames, so a quarter bar in a 192000-frame sample is a step of 0.125, and 0.3 snaps to
        // 0.25.
        const double barFrames = sample->sampleRate * 240.0 / std::max(20.0f, player.sampleBpm.get());
        const double step = snapBars * barFrames / sample->frames;
        if (step > 0.0)
            at = static_cast<float>(std::round(at / step) * step);
    }
    // The cut is looked up at the clicked pixel, not at the snapped position.
    if (onSliceTap)
        onSliceTap(std::clamp(at, 0.0f, 1.0f), cutNear(e.position.x));
}

} // namespace jorv::ui
