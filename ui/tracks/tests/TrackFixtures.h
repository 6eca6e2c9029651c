// Songs as the players, the track cache and the track pass know them, for the tests of the
// track shelf and the decks (their own rig and the main window's tests): a song's sample, a
// song keyed in the cache with an analysis, a result kept from the cache, and the first
// analysis of a song landing.
#pragma once

#include "tests/support/SampleFixtures.h"
#include "ui/tracks/TrackCache.h"
#include "ui/tracks/TrackPass.h"
#include "ui/tracks/TrackScan.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jorv::ui::test {

// A song of `seconds` at a low rate, as a player would hold it.
inline std::shared_ptr<const SampleData> songOf(double seconds)
{
    constexpr float rate = 8000.0f;
    return jorv::test::makeSample(std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.1f), {}, rate);
}

// Makes the cache know the path under a key, with an analysis of `bpm`, its first downbeat
// and its cues at these bars, in A minor; the key.
inline std::string keySong(TrackCache& cache, const juce::String& path, double bpm, double downbeat,
    const std::vector<int>& cueBars = {}, int bars = 64)
{
    const std::string key = "00000000000000aa-" + std::to_string(path.hashCode64() & 0xffff);
    tracks::IndexEntry e;
    e.path = path.toStdString();
    e.size = 1;
    e.modified = 1;
    e.seconds = 120.0;
    e.key = key;
    cache.remember(e);
    track::TrackAnalysis a;
    a.bpm = bpm;
    a.firstDownbeatSec = downbeat;
    a.bars.resize(static_cast<std::size_t>(bars));
    for (const int b : cueBars) {
        track::HotCue c;
        c.bar = b;
        a.cues.push_back(c);
    }
    a.key.tonic = 9;
    a.key.minor = true;
    EXPECT_TRUE(cache.storeAnalysis(key, a));
    return key;
}

// A 200-second track kept from the cache with this tempo (0: no beat found).
inline TrackPass::Result keptTrack(const std::string& path, double bpm)
{
    TrackPass::Result r;
    r.path = path;
    r.key = tracks::keyText(7, 7);
    r.asTrack = true;
    r.kept = true;
    r.hasBeat = bpm > 0.0;
    r.bpm = bpm;
    r.seconds = 200.0;
    return r;
}

// The song's first analysis lands in `result`: keyed, 128 BPM, 64 bars with cues at bars 0,
// 16 and 48, the third the same material as the second.
inline void landFirstAnalysis(TrackPass::Result& result, const std::string& path)
{
    result.path = path;
    result.key = "00000000000000bb-1"; // pads show only for a keyed song
    result.asTrack = true;
    result.analysedNow = true;
    result.hasBeat = true;
    result.bpm = 128.0;
    result.barEnd = 64;
    for (const int b : {0, 16, 48}) {
        track::HotCue c;
        c.bar = b;
        result.cues.push_back(c);
    }
    result.cues[2].repeatOf = 1;
}

} // namespace jorv::ui::test
