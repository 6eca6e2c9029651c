// Slices and takes. A slice-mode player publishes a slice set over the span it plays and any
// other mode none; beat and transient slicing freeze into user markers on the first edit; taps
// add and remove markers and renumber the part so each note keeps its audio; drags stop at
// the ends and one gap before a neighbour; transient onsets are analysed once per sample
// object. Take files get their time names and are shown by them, collide into seconds and
// then numbered siblings, and are whole stereo 32-bit float WAVs; a note take folds into the
// pattern's loop or into the bars the existing part holds.
#include "services/players/SliceEdit.h"
#include "ui/project/Takes.h"

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace jorv;
namespace slices = jorv::ui::slices;
namespace takes = jorv::ui::takes;

std::shared_ptr<const SampleData> clicks(int frames, float rate, int every)
{
    auto s = std::make_shared<SampleData>();
    s->left.assign(static_cast<std::size_t>(frames), 0.0f);
    for (int i = 0; i < frames; i += every)
        for (int k = 0; k < 64 && i + k < frames; ++k)
            s->left[static_cast<std::size_t>(i + k)] = (k % 2 ? 0.9f : -0.9f) * (1.0f - k / 64.0f);
    s->right = s->left;
    s->frames = frames;
    s->sampleRate = rate;
    s->peak = 0.9f;
    return s;
}

std::vector<int> sliceSemis(const std::vector<Note>& notes)
{
    std::vector<int> out;
    for (const Note& n : notes)
        out.push_back(n.semi);
    return out;
}

TEST(SliceEditTest, OnlyASlicePlayerWithASampleIsSliced)
{
    PlayerState player(0);
    const auto sample = clicks(96000, 48000.0f, 12000);
    slices::OnsetCache cache;
    bool sliced = true;
    EXPECT_TRUE(slices::refresh(player, sample, {}, cache, sliced).empty()) << "loop mode";
    EXPECT_FALSE(sliced);
    PlayerState::SliceSetPtr set;
    EXPECT_FALSE(player.sliceSets.pop(set));

    player.mode.set(static_cast<int>(PlayMode::Slice));
    EXPECT_TRUE(slices::refresh(player, nullptr, {}, cache, sliced).empty());
    EXPECT_FALSE(sliced);

    player.sliceType.set(static_cast<int>(SliceType::Beats));
    player.sampleBpm.set(120.0f);
    player.sliceGridDiv32.set(8); // a quarter bar: a beat
    const std::vector<float> beats = slices::refresh(player, sample, {}, cache, sliced);
    EXPECT_TRUE(sliced);
    ASSERT_EQ(beats.size(), 4u) << "two seconds at 120 BPM";
    EXPECT_FLOAT_EQ(beats[1], 0.25f);
    ASSERT_TRUE(player.sliceSets.pop(set));
    EXPECT_EQ(set->positions, beats);
}

TEST(SliceEditTest, TransientOnsetsAreAnalysedOncePerSampleObject)
{
    PlayerState player(0);
    player.mode.set(static_cast<int>(PlayMode::Slice));
    player.sliceType.set(static_cast<int>(SliceType::Transients));
    player.transientAmount.set(0.05f);
    const auto sample = clicks(96000, 48000.0f, 12000);
    slices::OnsetCache cache;
    bool sliced = false;
    slices::refresh(player, sample, {}, cache, sliced);
    const auto first = cache.onsets;
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->onsetFrames.empty());
    slices::refresh(player, sample, {}, cache, sliced);
    EXPECT_EQ(cache.onsets, first) << "the same sample object";
    const auto again = std::make_shared<const SampleData>(*sample);
    slices::refresh(player, again, {}, cache, sliced);
    EXPECT_NE(cache.onsets, first) << "a new load of the same audio is analysed again";
}

TEST(SliceEditTest, TapsFreezeAddRemoveAndRenumber)
{
    PlayerState player(0);
    player.sliceType.set(static_cast<int>(SliceType::Beats));
    std::vector<float> manual;
    const std::vector<float> points {0.0f, 0.25f, 0.5f, 0.75f};
    EXPECT_TRUE(slices::freezeMarkers(player, manual, points));
    EXPECT_EQ(manual, points);
    EXPECT_EQ(player.sliceType.get(), 0);
    EXPECT_FALSE(slices::freezeMarkers(player, manual, {0.1f})) << "markers already";

    // Removing slice 3 (k = 2) of a part on slices 1, 3 and 5 moves them to 1, 2 and 4.
    slices::Renumber r = slices::tap(manual, points, 0.5f, 2, 0.001f);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(manual, (std::vector<float> {0.0f, 0.25f, 0.75f}));
    const std::vector<Note> part {Note {0.0, 1.0, 0, 1.0f}, Note {1.0, 1.0, 2, 1.0f}, Note {2.0, 1.0, 4, 1.0f}};
    EXPECT_EQ(sliceSemis(slices::renumbered(part, r.from, r.delta)), (std::vector<int> {0, 1, 3}));
    EXPECT_EQ(sliceSemis(slices::renumbered(part, 0, -1)), (std::vector<int> {0, 1, 3})) << "slice 1 stays";

    // A tap elsewhere inserts; too close to a neighbour it is refused.
    r = slices::tap(manual, {0.0f, 0.25f, 0.75f}, 0.6f, -1, 0.001f);
    EXPECT_EQ(r.from, 2);
    EXPECT_EQ(r.delta, 1);
    EXPECT_EQ(manual, (std::vector<float> {0.0f, 0.25f, 0.6f, 0.75f}));
    r = slices::tap(manual, manual, 0.6005f, -1, 0.001f);
    EXPECT_FALSE(r.changed);
    // A tap on a slice that no marker equals falls through to an insertion.
    r = slices::tap(manual, {0.0f, 0.3f}, 0.9f, 1, 0.001f);
    EXPECT_EQ(r.delta, 1);
}

TEST(SliceEditTest, DragsStopAtTheEndsAndOneGapBeforeANeighbour)
{
    std::vector<float> manual {0.2f, 0.4f, 0.6f};
    const float gap = 0.01f;
    EXPECT_TRUE(slices::drag(manual, manual, 0, -0.5f, gap));
    EXPECT_FLOAT_EQ(manual[0], 0.0f);
    EXPECT_TRUE(slices::drag(manual, manual, 0, 0.5f, gap));
    EXPECT_FLOAT_EQ(manual[0], 0.39f);
    EXPECT_TRUE(slices::drag(manual, manual, 2, 2.0f, gap));
    EXPECT_FLOAT_EQ(manual[2], 1.0f);
    EXPECT_FALSE(slices::drag(manual, manual, 5, 0.5f, gap));
    EXPECT_FALSE(slices::drag(manual, {0.123f}, 0, 0.5f, gap)) << "no marker equals that slice";
    std::vector<float> none;
    EXPECT_FALSE(slices::drag(none, {0.5f}, 0, 0.5f, gap));
    EXPECT_FLOAT_EQ(slices::minGap(nullptr), 0.0001f);
    EXPECT_FLOAT_EQ(slices::minGap(clicks(3200, 48000.0f, 1000).get()), 0.01f);
}

TEST(TakesTest, NamesShownForTakeFiles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/t/take 14-05.wav", "take 14:05"},
        {"/t/take 14-05-33.wav", "take 14:05:33"},
        {"/t/take 14-05-33(2).wav", "take 14-05-33(2)"},
        {"/t/take 12-34.wav", "take 12:34"},
        {"/t/Take 14-05.wav", "Take 14-05"},
        {"/t/take 1405.wav", "take 1405"},
        {"/t/take 14:05.wav", "take 14:05"}, // not made of digits and "-": shown as it is
        {"/t/take ab-cd.wav", "take ab-cd"},
        {"/t/loop.wav", "loop"},
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(takes::displayName(juce::File(path)), shown) << path;
    EXPECT_EQ(takes::takeBars(250), 2);
    EXPECT_EQ(takes::takeBars(100), 1);
    EXPECT_EQ(takes::takeBars(50), 0);
    EXPECT_EQ(takes::takeBars(-1), 0);
}

TEST(TakesTest, FilesCollideIntoSecondsThenNumbers)
{
    jorv::test::ScopedHome home;
    const juce::Time at(2026, 0, 2, 14, 5, 33, 0, true);
    std::vector<float> left(4800), right(4800);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
        right[i] = -left[i];
    }
    juce::String error;
    const juce::File a = takes::write(left, right, 48000.0, at, error);
    const juce::File b = takes::write(left, right, 48000.0, at, error);
    const juce::File c = takes::write(left, right, 48000.0, at, error);
    EXPECT_EQ(a.getFileName(), "take 14-05.wav");
    EXPECT_EQ(b.getFileName(), "take 14-05-33.wav");
    EXPECT_EQ(c.getFileName(), "take 14-05-33(2).wav");
    EXPECT_EQ(a.getParentDirectory(), jorv::ui::supportFolder().getChildFile("Takes/2026-01-02"));
    EXPECT_EQ(a.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"), 3) << "no hidden leftovers";

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(a), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_TRUE(reader->usesFloatingPointData);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->lengthInSamples, 4800);
    juce::AudioBuffer<float> back(2, 4800);
    reader->read(&back, 0, 4800, 0, true, true);
    EXPECT_EQ(back.getSample(0, 1234), left[1234]);
    EXPECT_EQ(back.getSample(1, 1234), right[1234]);
    // An independent reader takes it too.
    juce::ChildProcess soxi;
    ASSERT_TRUE(soxi.start(juce::StringArray {"soxi", "-V1", a.getFullPathName()}));
    const juce::String info = soxi.readAllProcessOutput();
    ASSERT_TRUE(soxi.waitForProcessToFinish(20000));
    EXPECT_EQ(soxi.getExitCode(), 0u) << info;
    EXPECT_TRUE(info.contains("Channels       : 2")) << info;
    EXPECT_TRUE(info.contains("Sample Rate    : 48000")) << info;
    EXPECT_TRUE(info.contains("Precision      : 25-bit")) << info;
    EXPECT_TRUE(info.contains("32-bit Floating Point PCM")) << info;

    EXPECT_EQ(takes::write({}, {}, 48000.0, at, error), juce::File());
    EXPECT_EQ(error, "an empty take");
    EXPECT_EQ(takes::write(left, std::vector<float>(10), 48000.0, at, error), juce::File());
    EXPECT_EQ(error, "an empty take");
    // The takes folder's place taken by a file: the day's folder cannot be made.
    ASSERT_TRUE(jorv::ui::supportFolder().getChildFile("Takes").deleteRecursively());
    ASSERT_TRUE(jorv::ui::supportFolder().getChildFile("Takes").replaceWithText("in the way"));
    EXPECT_EQ(takes::write(left, right, 48000.0, at, error), juce::File());
    EXPECT_EQ(error, "could not make " + takes::dayFolder(at).getFullPathName());

    const auto s = takes::sampleOf(left, right, 44100.0, "");
    EXPECT_EQ(s->name, "take");
    EXPECT_EQ(s->path, "");
    EXPECT_EQ(s->frames, 4800);
    EXPECT_EQ(s->sampleRate, 44100.0f);
    EXPECT_NEAR(s->peak, 0.25f, 1e-3f);
}

TEST(TakesTest, NoteTakesFoldIntoThePattern)
{
    // Replace with a loop of 2 bars: every note folds into 8 beats from beat 0.
    std::vector<Note> taken {Note {9.0, 1.0, 0, 1.0f}, Note {-1.0, 0.5, 2, 1.0f}, Note {3.0, 2.0, 4, 1.0f}};
    std::vector<Note> placed = takes::placeNotes({}, taken, 200, 0.0);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_DOUBLE_EQ(placed[0].start, 1.0);
    EXPECT_DOUBLE_EQ(placed[1].start, 7.0);
    EXPECT_DOUBLE_EQ(placed[2].start, 3.0);
    EXPECT_DOUBLE_EQ(placed[2].len, 2.0) << "lengths stay";

    // A loop starting at beat 4.
    placed = takes::placeNotes({}, {Note {1.0, 1.0, 0, 1.0f}}, 100, 4.0);
    EXPECT_DOUBLE_EQ(placed[0].start, 5.0);

    // Overdub on a part without a loop region ending at 9.5: 16 beats, cut at the end.
    const std::vector<Note> existing {Note {0.0, 1.0, 0, 1.0f}, Note {9.0, 0.5, 0, 1.0f}};
    placed = takes::placeNotes(existing, {Note {17.0, 1.0, 5, 1.0f}, Note {15.0, 3.0, 7, 1.0f}}, 0, 0.0);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0], existing[0]);
    EXPECT_DOUBLE_EQ(placed[2].start, 1.0);
    EXPECT_DOUBLE_EQ(placed[3].start, 15.0);
    EXPECT_DOUBLE_EQ(placed[3].len, 1.0) << "trimmed at beat 16";

    // A short existing part: 4 beats.
    placed = takes::placeNotes({Note {0.0, 4.0, 0, 1.0f}}, {Note {5.0, 1.0, 1, 1.0f}}, 0, 0.0);
    EXPECT_DOUBLE_EQ(placed[1].start, 1.0);

    // Nothing to fold into: the notes keep their times.
    placed = takes::placeNotes({}, {Note {37.5, 1.0, 1, 1.0f}}, 0, 0.0);
    EXPECT_DOUBLE_EQ(placed[0].start, 37.5);
}

} // namespace
