/*
 * Hand-built bar readings, with no audio behind them, drive the split of a song into labelled
 * parts and the choice of its hot cues. findParts() reads the bars of a record and writes both
 * lists into it, while pickCues() is also called directly with a made-up novelty curve, so that
 * cue rules can be tested apart from the splitting. Bars last 2 s throughout, which makes a cue's
 * time easy to check from its bar number.
 */
#include "jorv/track/SongAnalysisDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace jorv::track;
using namespace jorv::track::detail;

namespace {

// One bar of a sound: sound 0, 1, 2 ... differ in level, rhythm and harmony.
BarReading soundBar(int sound)
{
    BarReading b;
    b.bassDb = -20.0f - 8.0f * static_cast<float>(sound % 3);
    b.midDb = -25.0f + 6.0f * static_cast<float>(sound % 2);
    // This level and highRate grow without a modulo, so two different sounds never give equal
    // bars, even where the other levels repeat after three.
    b.highDb = -40.0f + 5.0f * static_cast<float>(sound);
    b.lufs = -14.0f - 3.0f * static_cast<float>(sound % 3);
    b.onsetRate = 8.0f + 8.0f * static_cast<float>(sound % 2);
    b.lowRate = 4.0f;
    b.highRate = 8.0f * static_cast<float>(sound);
    // The two shares add up to 1. Sound 0 fills classes 0 and 4, sound 1 fills 7 and 11, and sound
    // 2 fills 2 and 6.
    b.chroma[static_cast<std::size_t>((sound * 7) % 12)] = 0.6f;
    b.chroma[static_cast<std::size_t>((sound * 7 + 4) % 12)] = 0.4f;
    return b;
}

// A record at 120 BPM (2 s bars) from the first downbeat at 0, one sound per bar.
TrackAnalysis songOf(const std::vector<std::pair<int, int>>& sections, int phraseBar = 0)
{
    TrackAnalysis a;
    a.bpm = 120.0;
    a.phraseBar = phraseBar;
    for (const auto& [bars, sound] : sections)
        for (int i = 0; i < bars; ++i) {
            BarReading b = soundBar(sound);
            // The size is read before the bar is added, so the first bar starts at 0 and the next
            // at 2 s.
            b.startSec = 2.0 * static_cast<double>(a.bars.size());
            a.bars.push_back(b);
        }
    a.seconds = 2.0 * static_cast<double>(a.bars.size());
    return a;
}

std::vector<int> startsOf(const TrackAnalysis& a)
{
    std::vector<int> s;
    for (const Part& p : a.parts)
        s.push_back(p.startBar);
    return s;
}

std::vector<int> cueBars(const std::vector<HotCue>& cues)
{
    std::vector<int> s;
    for (const HotCue& c : cues)
        s.push_back(c.bar);
    return s;
}

bool has(const std::vector<int>& v, int x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Parts tile bars 0 .. J, only the last may be a single bar, and `short` marks the rest under 5 bars.
void expectWellFormed(const TrackAnalysis& a, int usable)
{
    // A fatal failure leaves only this helper, not the calling test, but it keeps front() below
    // from running on an empty list.
    ASSERT_FALSE(a.parts.empty());
    int at = 0;
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        const Part& p = a.parts[i];
        const bool last = i + 1 == a.parts.size();
        EXPECT_EQ(p.startBar, at);
        EXPECT_GE(p.bars, last ? 1 : 2);
        EXPECT_EQ(p.isShort, !last && p.bars < 5);
        // Labels are numbered in order of first appearance, so part i can carry at most label i.
        EXPECT_LE(p.label, static_cast<int>(i));
        at += p.bars;
    }
    EXPECT_EQ(at, usable);
    EXPECT_EQ(a.parts.front().strength, 1.0f);
    ASSERT_FALSE(a.cues.empty());
    EXPECT_EQ(a.cues.front().bar, 0);
    // A cue lasts until the next one, and the last cue until the end of the usable bars.
    EXPECT_EQ(a.cues.back().bars, usable - a.cues.back().bar);
}

} // namespace

TEST(SongSections, SplitsAtSoundChangesAndLabelsRepeats)
{
    TrackAnalysis a = songOf({{16, 0}, {16, 1}, {16, 0}, {16, 2}});
    findParts(a);
    expectWellFormed(a, 64);
    EXPECT_EQ(startsOf(a), (std::vector<int> {0, 16, 32, 48}));
    ASSERT_EQ(a.parts.size(), 4u);
    EXPECT_EQ(a.parts[0].label, 0);
    EXPECT_EQ(a.parts[1].label, 1);
    EXPECT_EQ(a.parts[2].label, 0);
    EXPECT_EQ(a.parts[3].label, 2);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_GT(a.parts[i].strength, 0.5f) << i;

    // Further cues may be filled in between the part starts, so only membership is tested.
    const std::vector<int> cues = cueBars(a.cues);
    for (const int bar : {0, 16, 32, 48})
        EXPECT_TRUE(has(cues, bar)) << bar;
    for (std::size_t i = 0; i < a.cues.size(); ++i) {
        const HotCue& c = a.cues[i];
        EXPECT_DOUBLE_EQ(c.sec, c.bar * 2.0);
        if (c.bar == 32) {
            EXPECT_EQ(c.label, 0);
            // repeatOf is an index into the cue list, not a bar or part number. The fatal check
            // comes first because -1 cast to size_t would index far outside the list.
            ASSERT_GE(c.repeatOf, 0);
            EXPECT_EQ(a.cues[static_cast<std::size_t>(c.repeatOf)].bar, 0);
        } else {
            EXPECT_EQ(c.repeatOf, -1) << c.bar;
        }
    }
    EXPECT_EQ(a.cues.front().strength, 1.0f);
}

TEST(SongSections, EdgeSongs)
{
    {
        TrackAnalysis a = songOf({{1, 0}});
        findParts(a);
        ASSERT_EQ(a.parts.size(), 1u);
        // The single bar is not marked short, since it is also the last part.
        EXPECT_EQ(a.parts[0], (Part {0, 1, 0, 1.0f, false}));
    }
    {
        TrackAnalysis a = songOf({{64, 0}});
        findParts(a);
        ASSERT_EQ(a.parts.size(), 1u) << "every boundary costs more than it earns";
        EXPECT_EQ(a.parts[0], (Part {0, 64, 0, 1.0f, false}));
        expectWellFormed(a, 64);
        // Cues do not depend on boundaries alone: a song with one part still gets at least four.
        EXPECT_GE(a.cues.size(), 4u);
    }
    {
        // A change on the second-to-last bar line is never a boundary.
        TrackAnalysis a = songOf({{30, 0}, {2, 1}});
        findParts(a);
        expectWellFormed(a, 32);
        EXPECT_FALSE(has(startsOf(a), 30));
        EXPECT_FALSE(has(startsOf(a), 31));
    }
    {
        // A bar whose last quarter lies past the song's end is not used.
        TrackAnalysis a = songOf({{16, 0}, {16, 1}});
        // The 32 bars end at 64 s and the last quarter of the final bar starts at 63.5 s. Cutting
        // the song to 63.4 s therefore drops that bar and leaves 31.
        a.seconds -= 0.6;
        findParts(a);
        expectWellFormed(a, 31);
    }
    // The unary plus turns each lambda into a plain function pointer; without it the four would
    // have different types and could not share one list. With 1 s of audio no bar is usable, as
    // the last quarter of the first one starts at 1.5 s.
    for (auto change : {+[](TrackAnalysis& a) { a.firstBar = 1; }, +[](TrackAnalysis& a) { a.bpm = 0.0; },
             +[](TrackAnalysis& a) { a.bars.clear(); }, +[](TrackAnalysis& a) { a.seconds = 1.0; }}) {
        TrackAnalysis a = songOf({{16, 0}, {16, 1}});
        // A leftover cue shows that findParts() clears old results even when it finds nothing to
        // split.
        a.cues.push_back({});
        change(a);
        findParts(a);
        EXPECT_TRUE(a.parts.empty());
        EXPECT_TRUE(a.cues.empty());
    }
}

TEST(SongSections, LabelsJoinWithinTheDistanceLimit)
{
    // Sections 0 and 3 differ only in chroma: 6 x the share moved, times sqrt 2.
    for (const auto& [moved, sameLabel] : {std::pair {1.2, true}, std::pair {1.3, false}}) {
        TrackAnalysis a = songOf({{16, 0}, {16, 1}, {16, 0}});
        // Moving d from one class to another changes two values, a distance of 6 x d x sqrt 2,
        // which is exactly `moved`. With d about 0.141 the parts join and with 0.153 they do not,
        // so the limit lies between 1.2 and 1.3.
        const float d = static_cast<float>(moved / (6.0 * std::sqrt(2.0)));
        for (std::size_t j = 32; j < 48; ++j) {
            a.bars[j].chroma[0] -= d;
            a.bars[j].chroma[1] += d;
        }
        findParts(a);
        // The shift must not move a boundary, or parts[2] would no longer be the altered section.
        ASSERT_EQ(startsOf(a), (std::vector<int> {0, 16, 32})) << moved;
        EXPECT_EQ(a.parts[2].label, sameLabel ? 0 : 2) << moved;
    }
}

TEST(SongHotCues, FillLongGapsOnThePhraseGrid)
{
    const int usable = 200;
    // There is one value per bar line, the end of the song included, hence usable + 1. The sine
    // gives uneven but repeatable values from 0.05 to 0.95, and the lines at both ends stay 0.
    std::vector<double> novelty(usable + 1, 0.0);
    for (int b = 1; b < usable - 2; ++b)
        novelty[static_cast<std::size_t>(b)] = 0.05 + 0.9 * std::fabs(std::sin(b * 12.9898));
    const std::vector<Part> parts {{0, 100, 0, 1.0f, false}, {100, 100, 1, 0.8f, false}};
    const std::vector<HotCue> cues = pickCues(usable, 0, novelty, parts, 120.0, 0.5);
    const std::vector<int> bars = cueBars(cues);
    EXPECT_TRUE(has(bars, 0));
    EXPECT_TRUE(has(bars, 100));
    // The limits leave just one possible count. With gaps of at most 32 bars and fill cues on
    // multiples of 16, three are needed before bar 100 and three after it (such as 128, 160 and
    // 192). Together with bars 0 and 100 that makes 8, which is also the maximum.
    EXPECT_LE(cues.size(), 8u);
    EXPECT_GE(cues.size(), 4u);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const int next = i + 1 < cues.size() ? cues[i + 1].bar : usable;
        EXPECT_LT(next - cues[i].bar, 33) << cues[i].bar;
        EXPECT_EQ(cues[i].bars, next - cues[i].bar);
        EXPECT_DOUBLE_EQ(cues[i].sec, 0.5 + 2.0 * cues[i].bar);
        // Bar 100 is a part start and keeps its place although it is off the 16-bar grid.
        if (cues[i].bar != 100)
            EXPECT_EQ(cues[i].bar % 16, 0) << cues[i].bar;
        EXPECT_EQ(cues[i].label, cues[i].bar < 100 ? 0 : 1);
    }
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
}

TEST(SongHotCues, AtLeastFourInAShortSong)
{
    std::vector<double> novelty(11, 0.0);
    novelty[3] = 0.5;
    novelty[6] = 0.4;
    const std::vector<HotCue> cues = pickCues(10, 0, novelty, {{0, 10, 0, 1.0f, false}}, 120.0, 0.0);
    // Bars 4 and 8 have no novelty but lie on a four-bar grid. Bar 3 has the highest novelty and
    // gets in one bar away from 4, while bar 6 with 0.4 is left out.
    EXPECT_EQ(cueBars(cues), (std::vector<int> {0, 3, 4, 8})) << "bar 3 joins regardless of its neighbour";
    EXPECT_FLOAT_EQ(cues[1].strength, 0.5f);
    EXPECT_EQ(cues.back().bars, 2);
}

TEST(SongHotCues, PhraseBarAndProximity)
{
    const int usable = 40;
    // A flat curve favours no bar, so position alone decides here.
    const std::vector<double> novelty(usable + 1, 0.5);
    const std::vector<Part> whole {{0, usable, 0, 1.0f, false}};
    EXPECT_TRUE(has(cueBars(pickCues(usable, 5, novelty, whole, 120.0, 0.0)), 5));
    // Bar 1 is too close to the cue at bar 0, which always stays.
    EXPECT_FALSE(has(cueBars(pickCues(usable, 1, novelty, whole, 120.0, 0.0)), 1));

    // A part start two bars before the phrase bar stays out unless one of them starts a short part.
    const std::vector<Part> near {{0, 14, 0, 1.0f, false}, {14, 26, 1, 0.9f, false}};
    EXPECT_FALSE(has(cueBars(pickCues(usable, 16, novelty, near, 120.0, 0.0)), 14));
    const std::vector<Part> shortOne {{0, 14, 0, 1.0f, false}, {14, 2, 1, 0.9f, true}, {16, 24, 0, 0.9f, false}};
    const std::vector<HotCue> cues = pickCues(usable, 16, novelty, shortOne, 120.0, 0.0);
    EXPECT_TRUE(has(cueBars(cues), 14));
    EXPECT_TRUE(has(cueBars(cues), 16));
    for (const HotCue& c : cues)
        if (c.bar == 16)
            EXPECT_EQ(c.repeatOf, 0) << "bar 16 starts a part of bar 0's label";
}
