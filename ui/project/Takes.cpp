/*
 * Names and writes recorded takes, wraps them as samples and merges played notes into a pattern,
 * keeping nothing between calls. write() picks its place with dayFolder and fileFor and reports
 * failure by an empty file plus the error text; displayName turns such a file name back into a
 * clock time.
 */
#include "ui/project/Takes.h"

#include "app/Diagnostics.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace jorv::ui::takes {

namespace {

constexpr int kTakeStreamBuffer = 32768;

double takesFold(double start, double length)
{
    // fmod keeps the sign of its first argument, so a note ahead of the start comes out negative:
    // -1 with length 16 stays -1 and is then raised to 15.
    double m = std::fmod(start, length);
    if (m < 0.0)
        m += length;
    return m;
}

} // namespace

juce::String displayName(const juce::File& file)
{
    const juce::String name = file.getFileNameWithoutExtension();
    if (!name.startsWith("take "))
        return name;
    const juce::String rest = name.substring(5);
    const int n = rest.length();
    // Five characters are hours and minutes, eight add seconds. "take 14-05" becomes "take 14:05",
    // while "take 14-05 (2)" is returned unchanged.
    if ((n != 5 && n != 8) || !rest.containsOnly("0123456789-") || rest[2] != '-')
        return name;
    return "take " + rest.replaceCharacter('-', ':');
}

juce::File dayFolder(const juce::Time& time)
{
    return supportFolder().getChildFile("Takes").getChildFile(time.formatted("%Y-%m-%d"));
}

juce::File fileFor(const juce::File& folder, const juce::Time& time)
{
    const juce::File minute = folder.getChildFile("take " + time.formatted("%H-%M") + ".wav");
    // A second take in the same minute gets seconds in its name, and a further one in the same
    // second a number, so earlier takes keep their files.
    if (!minute.exists())
        return minute;
    const juce::File second = folder.getChildFile("take " + time.formatted("%H-%M-%S") + ".wav");
    if (!second.exists())
        return second;
    return second.getNonexistentSibling(true);
}

int takeBars(int loopLengthBarsX100)
{
    // Whole bars only: 250 gives 2, and anything under 100 gives 0.
    return loopLengthBarsX100 >= 100 ? loopLengthBarsX100 / 100 : 0;
}

juce::File write(const std::vector<float>& left, const std::vector<float>& right, double rate, const juce::Time& time,
    juce::String& error)
{
    const auto frames = static_cast<int>(std::min<std::size_t>(left.size(), static_cast<std::size_t>(INT32_MAX)));
    // The writer reads this many frames from both channels, so a right channel shorter than the
    // left is refused, not read past its end.
    if (frames <= 0 || right.size() < static_cast<std::size_t>(frames)) {
        error = "an empty take";
        return {};
    }
    const juce::File folder = dayFolder(time);
    if (!folder.createDirectory().wasOk() || !folder.isDirectory()) {
        error = "could not make " + folder.getFullPathName();
        return {};
    }
    const juce::File file = fileFor(folder, time);

    // Written beside the take under a hidden name and moved into place once complete.
    juce::TemporaryFile temp(file, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream>(temp.getFile(), kTakeStreamBuffer);
    if (!stream->openedOk()) {
        error = "could not open " + file.getFileName();
        return {};
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, 2, 32, juce::StringPairArray(), 0));
    if (writer == nullptr) {
        error = "could not write " + file.getFileName();
        return {};
    }
    stream.release(); // the writer owns it now
    const float* channels[2] = {left.data(), right.data()};
    bool ok = writer->writeFromFloatArrays(channels, 2, frames);
    ok = writer->flush() && ok;
    // Destroying the writer closes the file it owns, so that the temporary can then replace the
    // target.
    writer.reset();
    if (!ok || !temp.overwriteTargetFileWithTemporary()) {
        error = "could not write " + file.getFileName();
        return {};
    }
    return file;
}

std::shared_ptr<const SampleData> sampleOf(
    std::vector<float> left, std::vector<float> right, double rate, const juce::String& path)
{
    auto s = std::make_shared<SampleData>();
    s->name = "take";
    s->path = path.toStdString();
    s->frames = static_cast<std::int32_t>(std::min<std::size_t>(left.size(), static_cast<std::size_t>(INT32_MAX)));
    float peak = 0.0f;
    for (const auto* channel : {&left, &right})
        for (const float v : *channel)
            peak = std::max(peak, std::abs(v));
    s->peak = peak;
    s->left = std::move(left);
    s->right = std::move(right);
    s->sampleRate = static_cast<float>(rate);
    return s;
}

std::vector<Note> placeNotes(
    const std::vector<Note>& existing, std::vector<Note> taken, int seqLengthBarsX100, double loopStartBeats)
{
    // A set length folds the notes into the loop: 400 is 16 beats, so a note at 17.5 lands 1.5
    // beats after the loop start.
    if (seqLengthBarsX100 > 0) {
        const double length = static_cast<double>(seqLengthBarsX100) / 100.0 * 4.0;
        for (Note& n : taken)
            n.start = takesFold(n.start, length) + loopStartBeats;
    } else if (!existing.empty()) {
        double end = -1e300;
        for (const Note& n : existing)
            end = std::max(end, n.start + n.len);
        // The tiny step back keeps a rounding error from doubling the length. Notes ending at 10
        // or at 16 give 16 beats; an end beyond 64 gives 128.
        end -= 1e-9;
        double length = 128.0;
        if (end <= 4.0)
            length = 4.0;
        else
            for (const double beats : {8.0, 16.0, 32.0, 64.0})
                if (beats >= end) {
                    length = beats;
                    break;
                }
        for (Note& n : taken) {
            n.start = takesFold(n.start, length) + loopStartBeats;
            // Cut at the loop's end: with length 16 and loop start 0, a note of 3 beats at 15
            // keeps 1.
            n.len = std::min(n.len, loopStartBeats + length - n.start);
        }
    }
    // With no length set and no existing notes, the taken ones keep the times they were played at.
    std::vector<Note> pattern = existing;
    pattern.insert(pattern.end(), taken.begin(), taken.end());
    return pattern;
}

} // namespace jorv::ui::takes
