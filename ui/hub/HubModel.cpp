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

namespace {

void landSay(const LandingActions& act, const std::string& line)
{
    if (act.log)
        act.log(line);
}

} // namespace

void landScene(
    SceneFlow& flow, std::int32_t landings, const LandingClock& clock, bool landedIsFill, const LandingActions& act)
{
    flow.landingsSeen = landings;

    if (flow.pressUndoPending && landings != flow.pressUndoLanding) {
        if (act.landPressUndo)
            act.landPressUndo();
    } else if (flow.fillReturnPending) {
        flow.fillReturnPending = false;
        if (act.applySceneUi)
            act.applySceneUi(flow.returnCell, flow.returnScope);
        flow.playingRow = -1;
        flow.playingColumn = -1;
        if (act.panelShowsPlaying)
            act.panelShowsPlaying(-1, -1);
        const bool keepsBars = flow.songRow >= 0 && flow.songKeepsBars >= 0;
        if (keepsBars && flow.songStepBar)
            *flow.songStepBar += 1;
        std::string line = "fill: back";
        if (clock.playing)
            line += " on bar " + std::to_string(clock.bar);
        if (flow.songKeepsBars >= 0)
            line += " \xc2\xb7 the song keeps its bars";
        landSay(act, line);
        flow.songKeepsBars = -1;
    } else if (flow.armed) {
        const int row = flow.armedRow;
        const int column = flow.armedColumn;
        flow.playingRow = row;
        flow.playingColumn = column;
        const jorv::SceneCell landed = std::move(flow.armedCell);
        const jorv::SceneScope scope = flow.armedScope;
        flow.armed = false;
        flow.armedRow = -1;
        flow.armedColumn = -1;
        flow.armedCell = jorv::SceneCell();
        if (act.panelStopsArmed)
            act.panelStopsArmed();
        if (act.panelShowsPlaying)
            act.panelShowsPlaying(row, column);
        if (act.applySceneUi)
            act.applySceneUi(landed, scope);
        flow.songArmed = false;
        if (flow.fillReturnRequested && landedIsFill) {
            flow.fillReturnRequested = false;
            if (clock.playing) {
                flow.fillReturnPending = true;
                if (act.armReturn)
                    act.armReturn(flow.returnCell, flow.returnScope, clock.bar + 1);
                landSay(act,
                    "fill: playing bar " + std::to_string(clock.bar) + " \xc2\xb7 back on bar "
                        + std::to_string(clock.bar + 1));
            }
        }
    }

    if (flow.songRow >= 0 && flow.songPendingStep >= 0) {
        flow.songStep = flow.songPendingStep;
        flow.songPendingStep = -1;
        flow.songStepBar = clock.playing ? std::optional<std::int64_t>(clock.bar) : std::nullopt;
    }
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
