#include "ui/hub/HubModel.h"

#include <utility>

namespace jorv::ui::hub {

TickDue countTick(Ticks& ticks)
{
    TickDue due;
    if (ticks.autosaveTicks >= 1 && ++ticks.autosaveCount >= ticks.autosaveTicks) {
        ticks.autosaveCount = 0;
        due.autosave = true;
    }
    ticks.phase = (ticks.phase + 1) % kSlowEvery;
    due.slowPoll = ticks.phase == 0;
    return due;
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
    for (const auto& file : legacy.findChildFiles(juce::File::findFiles, false, "*")) {
        const juce::File target = support.getChildFile(file.getFileName());
        if (!target.exists())
            file.copyFileTo(target); // a failed copy is ignored; the others are still tried
    }
}

} // namespace jorv::ui::hub
