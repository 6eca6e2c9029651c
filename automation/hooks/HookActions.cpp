/*
 * Carries out single actions of the automation hooks on the live player, matrix, map and scene
 * grid objects, and on files. The callers pass settings that are already parsed; the functions
 * here write them through the same state objects the app reads, and where a matrix needs it they
 * republish or reroute so that the change takes effect. Paths go through one helper, which
 * resolves them against the working directory. The tag bench alone runs on a thread of its own.
 */
#include "automation/hooks/HookActions.h"

#include "app/Utf8Text.h"
#include "services/ai/AiConfig.h"
#include "services/ai/AiTagger.h"
#include "services/project/SessionFile.h"

#include <juce_events/juce_events.h>

#include <sys/stat.h>

#include <cstdio>

namespace jorv::ui::hooks {

// Gives a null File for an empty path or one that `pathFromUtf8` rejects, so callers must test for
// that. A relative path starts at the working directory; an absolute one is kept as it is.
juce::File hookFile(const std::string& path)
{
    const auto text = pathFromUtf8(path);
    if (path.empty() || !text)
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile(*text);
}

// `stat` follows symbolic links, so a link to a file counts, while folders, pipes and devices do
// not.
bool isRegularFile(const std::string& path)
{
    const juce::File f = hookFile(path);
    struct stat st { };
    return f != juce::File() && ::stat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode);
}

void writeSampleBpm(PlayerState& player, float bpm)
{
    player.sampleBpm.set(bpm);
    player.bpmManual.set(true);
}

void writeRail(PlayerState& player, const RailSettings& rail)
{
    player.eq.highGainDb.set(rail.highDb);
    player.eq.midGainDb.set(rail.midDb);
    player.eq.lowGainDb.set(rail.lowDb);
    player.eq.hpFreq.set(rail.hpHz);
    player.eq.lpFreq.set(rail.lpHz);
    player.delaySend.set(rail.delay);
    player.reverbSend.set(rail.reverb);
    player.drive.set(rail.drive);
    player.sidechainAmount.set(rail.sidechain);
}

// The optional fields that are not given leave the player's present values alone. Markers replace
// the whole list and are not merged into it.
void writeSlice(PlayerState& player, std::vector<float>& manualMarkers, const Slice& slice)
{
    player.mode.set(static_cast<std::int32_t>(PlayMode::Slice));
    player.linkSL.set(false);
    player.sliceType.set(slice.type);
    if (slice.gridDiv32)
        player.sliceGridDiv32.set(*slice.gridDiv32);
    if (slice.transientAmount)
        player.transientAmount.set(*slice.transientAmount);
    if (slice.markers)
        manualMarkers = *slice.markers;
}

void writeRollLoop(PlayerState& player, const RollLoop& loop)
{
    player.loopStartBarsX100.set(loop.startX100);
    player.seqLengthBarsX100.set(loop.lengthX100);
}

// Replaces the player's whole link, then republishes the matrix. `glue.player` is used as an index
// and must be within the links.
void glueMidi(MidiMatrix& matrix, const MidiGlue& glue)
{
    matrix.links[static_cast<std::size_t>(glue.player)] = {true, {}, glue.channel};
    matrix.republish();
}

void glueInput(InputMatrix& matrix, int deviceInputs, const InputGlue& glue)
{
    // The device's input count is set first, so that the reroute below resolves the new source
    // against it.
    matrix.setDeviceInputCount(deviceInputs);
    const auto row = static_cast<std::size_t>(glue.row);
    matrix.links[row].follows = false;
    matrix.links[row].source = {glue.first, glue.stereo};
    matrix.reroute(); // re-resolves every row and tells the change callback
    matrix.glued[row].set(true);
}

// The strip is counted from 0 but printed from 1. The last element of `notes` is taken as the
// newest, and an empty list prints "0 notes" alone.
juce::String rollHookLine(int strip, const char* gesture, const std::vector<Note>& notes)
{
    juce::String words = juce::String(static_cast<int>(notes.size())) + " notes";
    if (!notes.empty())
        words << ", newest at beat " << juce::String(notes.back().start, 2) << " row " << notes.back().semi;
    return "roll hook: strip " + juce::String(strip + 1) + " " + gesture + ", " + words;
}

void bindMap(MidiMap& map, const MapBindingItem& item)
{
    MidiMap::Ctrl ctrl;
    ctrl.channel = item.control.channel;
    ctrl.type = static_cast<MidiMap::CtrlType>(item.control.type);
    ctrl.number = item.control.number;
    map.bind(ctrl, item.id);
}

void nameOccupiedCell(SceneGrid& grid, int row, int column, const std::string& name)
{
    if (auto* cell = grid.cellAt(row, column); cell != nullptr && cell->occupied)
        cell->name = name;
}

// `step` is a place in the plan in force, not a column, so it is translated through the plan
// first; a step outside the plan changes nothing.
void setSongStepBars(SceneGrid& grid, int row, int step, int bars)
{
    const SongPlan plan = grid.effectiveSongPlan(row);
    if (step >= 0 && step < static_cast<int>(plan.steps.size()))
        grid.setSongBars(row, plan.steps[static_cast<std::size_t>(step)].col, bars);
}

// `capture` runs again after the pitch goes up by one semitone, so the two saves differ in that
// value. The player keeps the raised pitch.
void saveTwiceOneStepApart(const juce::File& file, PlayerState& first, const std::function<SessionData()>& capture)
{
    juce::String error;
    SessionFile::save(file, capture(), error, true, nullptr, nullptr);
    first.pitchSemitones.set(first.pitchSemitones.get() + 1.0f);
    SessionFile::save(file, capture(), error, true, nullptr, nullptr);
}

void startTagBench(const juce::String& model, const juce::File& folder, const library::UserVocab& vocab)
{
    // The lambda holds copies, because the thread can outlive the caller's arguments.
    juce::Thread::launch([model, folder, vocab] {
        const AiConfig config;
        const juce::String report = AiTagger::bench(folder, config, model, vocab);
        std::printf("%s\n", report.toRawUTF8());
        std::fflush(stdout);
    });
}

} // namespace jorv::ui::hooks
