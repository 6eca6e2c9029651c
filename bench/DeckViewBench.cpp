// The deck and track views' paints, which run on every display refresh while a deck plays,
// and the peak summary a song's first view builds, on a three-minute stereo song at 44.1 kHz
// (124 BPM, eight cues, a loop, the playhead at 80 s) drawn into an image by the software
// renderer:
//
// BM_PeaksFor builds the 64-frame summary of the whole song (once per song).
// BM_DeckViewPaint/W/zoom paints a W x 80 deck view at a zoom index: 4 (8 bars, the
// summary), 0 (half a bar: under 64 frames a pixel, read from the sample itself).
// BM_DeckViewPaintStems is the 8-bar paint with a stem source and a left-out source whose
// columns are all ready (the cached columns, after the first paint filled them).
// BM_TrackViewPaint/W/H paints the overview strip of a strip (16 high) and of the edit window
// (32 high).
//
// A display refresh is 16.7 ms at 60 Hz; eight strips and the edit window may each paint one
// deck view in it.
#include "ui/strips/DeckView.h"
#include "ui/strips/TrackView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct Juce {
    juce::ScopedJuceInitialiser_GUI gui;
};

std::shared_ptr<const jorv::SampleData> song()
{
    static const auto s = [] {
        auto d = std::make_shared<jorv::SampleData>();
        d->sampleRate = 44100.0f;
        d->frames = 44100 * 180;
        d->left.resize(static_cast<std::size_t>(d->frames));
        d->right.resize(d->left.size());
        for (std::size_t i = 0; i < d->left.size(); ++i) {
            const double t = static_cast<double>(i) / 44100.0;
            const double beat = std::fmod(t * 124.0 / 60.0, 1.0);
            const auto v = static_cast<float>(std::sin(t * 2.0 * 3.14159265 * 110.0) * (1.0 - beat) * 0.8);
            d->left[i] = v;
            d->right[i] = -0.9f * v;
        }
        return std::shared_ptr<const jorv::SampleData>(d);
    }();
    return s;
}

jorv::ui::deck::Cues cues()
{
    jorv::ui::deck::Cues c;
    for (int i = 0; i < jorv::ui::deck::kCueCount; ++i)
        c[static_cast<std::size_t>(i)].bar = 8 * i;
    return c;
}

int ready(int, int, int columns, float* lows, float* highs, unsigned char* flags)
{
    for (int i = 0; i < columns; ++i) {
        lows[i] = -0.3f;
        highs[i] = 0.4f;
        flags[i] = 1;
    }
    return 0;
}

void BM_PeaksFor(benchmark::State& state)
{
    Juce juce;
    const auto s = song();
    for (auto _ : state) {
        auto p = jorv::ui::deck::peaksFor(s);
        benchmark::DoNotOptimize(p.get());
        p.reset(); // nobody holds them: the next call builds them again
    }
}

void paintDeck(benchmark::State& state, bool stems)
{
    Juce juce;
    jorv::ui::DeckView view(juce::Colours::orange);
    const int w = static_cast<int>(state.range(0));
    view.setSize(w, 80);
    view.setSample(song(), jorv::ui::deck::peaksFor(song()));
    view.setGrid(true, 124.0, 0.4);
    view.setCues(cues());
    view.setLoop(40.0, 4.0);
    view.setCuePoint(70.0);
    view.setZoomIndex(static_cast<int>(state.range(1)));
    view.setPlayhead(44100 * 80, 0.0);
    if (stems)
        view.setStemPeaks(ready, 1, ready);
    juce::Image image(juce::Image::ARGB, w, 80, true, juce::SoftwareImageType());
    for (auto _ : state) {
        juce::Graphics g(image);
        view.paint(g);
    }
}

void BM_DeckViewPaint(benchmark::State& state)
{
    paintDeck(state, false);
}

void BM_DeckViewPaintStems(benchmark::State& state)
{
    paintDeck(state, true);
}

void BM_TrackViewPaint(benchmark::State& state)
{
    Juce juce;
    jorv::ui::TrackView view(juce::Colours::orange);
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    view.setSize(w, h);
    view.setSample(song(), jorv::ui::deck::peaksFor(song()));
    view.setGrid(true, 124.0, 0.4);
    view.setCues(cues());
    view.setLoop(40.0, 4.0);
    view.setCuePoint(70.0);
    view.setPlayFrame(44100 * 80);
    view.setWindow(44100 * 75, 44100 * 90);
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (auto _ : state) {
        juce::Graphics g(image);
        view.paint(g);
    }
}

} // namespace

BENCHMARK(BM_PeaksFor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeckViewPaint)->Args({700, 4})->Args({1400, 4})->Args({1400, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeckViewPaintStems)->Args({1400, 4})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackViewPaint)->Args({1400, 16})->Args({1400, 32})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
