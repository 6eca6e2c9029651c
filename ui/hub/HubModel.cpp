/*
 * Turns timer ticks, recorder states, input routes and an old folder into plain answers. A tick's
 * weight comes from stepsOf, countTick spends it on the autosave and slow-poll counts, and
 * nextPace judges the pace anew; stir and setSeen change the pace between ticks. Ticks and Pace
 * belong to the caller and hold all that lasts from one tick to the next.
 */
#include "ui/hub/HubModel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace jorv::ui::hub {

TickDue countTick(Ticks& ticks, int steps)
{
    TickDue due;
    steps = std::clamp(steps, 1, kRestEvery);
    if (ticks.autosaveTicks >= 1) {
        ticks.autosaveCount += steps;
        if (ticks.autosaveCount >= ticks.autosaveTicks) {
            ticks.autosaveCount = 0;
            due.autosave = true;
        }
    }
    // The phase carries unspent steps over: phase 3 plus 5 steps makes 8, so one poll falls due
    // and phase 3 remains; 30 steps more make 33, so six polls and phase 3 again.
    due.slowPolls = (ticks.phase + steps) / kSlowEvery;
    due.slowPoll = due.slowPolls > 0;
    ticks.phase = (ticks.phase + steps) % kSlowEvery;
    return due;
}

int stepsOf(const Pace& pace)
{
    return pace.rest ? kRestEvery : pace.slow ? kSlowEvery : 1;
}

int intervalMs(const Pace& pace)
{
    // Multiplied before the division, as 1000 / 120 alone is cut to 8: 30 steps give 250 ms, not
    // 240.
    return stepsOf(pace) * 1000 / kTimerHz;
}

bool nextPace(Pace& pace, bool moving, int steps)
{
    const int before = intervalMs(pace);
    steps = std::max(steps, 1);
    if (moving) {
        pace.quietTicks = 0;
        pace.calmTicks = 0;
        pace.slow = false;
        pace.rest = false;
    } else {
        // Both counters stop at their thresholds, so a long idle cannot overflow them.
        pace.quietTicks = std::min(pace.quietTicks + steps, kQuietTicksBeforeSlow);
        pace.calmTicks = pace.stirred ? 0 : std::min(pace.calmTicks + steps, kCalmTicksBeforeRest);
        pace.slow = pace.quietTicks >= kQuietTicksBeforeSlow;
        pace.rest = pace.slow && !pace.playing && (!pace.seen || pace.calmTicks >= kCalmTicksBeforeRest);
    }
    pace.stirred = false;
    return intervalMs(pace) != before;
}

bool stir(Pace& pace)
{
    pace.stirred = true;
    pace.calmTicks = 0;
    // The stir is noted even when the interval stays, so the next quiet tick keeps the calm count
    // at zero; a hidden window goes on resting.
    if (!pace.rest || !pace.seen)
        return false;
    pace.rest = false;
    return true;
}

bool setSeen(Pace& pace, bool seen)
{
    if (pace.seen == seen)
        return false;
    pace.seen = seen;
    if (seen) {
        // What was hidden is shown again: a calm spell starts anew.
        pace.calmTicks = 0;
        return std::exchange(pace.rest, false);
    }
    if (!pace.slow || pace.rest || pace.playing)
        return false;
    // Slow already means a quiet second has passed, so the rest need not wait for the next tick.
    pace.rest = true;
    return true;
}

RecordShow recordShow(int state, int countInBeat, bool midi, int armedStrip, int strip)
{
    const bool waiting = state == 1;
    const bool recording = state == 2 || (!midi && state == 3);
    RecordShow show;
    if (strip != armedStrip || armedStrip < 0)
        return show;
    show.waiting = waiting;
    show.recording = recording;
    show.count = waiting ? countInBeat : 0;
    return show;
}

juce::String audioBadge(bool followsDefault, std::int32_t resolved)
{
    if (followsDefault || resolved < 0)
        return {};
    // 5 gives first channel 3 and is odd, so A3+4; 4 gives A3.
    const int first = resolved / 2 + 1;
    if ((resolved & 1) != 0)
        return "A" + juce::String(first) + "+" + juce::String(first + 1);
    return "A" + juce::String(first);
}

juce::String midiBadge(std::int32_t route)
{
    if (route < 0)
        return {};
    const int channel = route % 32;
    return channel == 0 ? juce::String("M*") : "M" + juce::String(channel);
}

void copyLegacyFiles(const juce::File& legacy, const juce::File& support)
{
    if (legacy.getFullPathName().isEmpty() || legacy.getFullPathName().equalsIgnoreCase(support.getFullPathName())
        || !legacy.isDirectory())
        return;
    support.createDirectory();
    // Listed and copied as the file system's bytes: the framework's listing reads a name that
    // is not UTF-8 past its end.
    namespace fs = std::filesystem;
    const fs::path to(support.getFullPathName().toStdString());
    std::error_code ec;
    // An error in opening or stepping ends the loop; one on a single file goes to fileError, so it
    // does not.
    for (fs::directory_iterator it(fs::path(legacy.getFullPathName().toStdString()), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError)) // a failed copy is ignored; the others are still tried
            fs::copy_file(it->path(), to / it->path().filename(), fs::copy_options::skip_existing, fileError);
    }
}

} // namespace jorv::ui::hub
