// Landing track analyses: the main window's side of the track analysis pass. It decides
// once, shortly after start, whether the pass reads the library and song folders; starts the
// workers; queues a song the moment it is loaded onto a player; and lands every result on
// the message thread: the latest result per song, cue grids renumbered by the cache, answers
// to an older GRID edit refused, the tracks panel and the log told, and library rows that
// gain a length, the player's word or a measured tempo merged in batches.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "ui/library/SamplesPanel.h"
#include "ui/tracks/TrackScan.h"
#include "ui/tracks/TracksPanel.h"

#include <cmath>
#include <cstdlib>

namespace {

const juce::String kDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));

bool sameOptional(const std::optional<double>& a, const std::optional<double>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || std::abs(*a - *b) < 1e-9;
}

double roundAway(double x)
{
    return x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
}

juce::String fileNameOf(const std::string& path)
{
    return juce::File(jorv::ui::fromUtf8(path)).getFileName();
}

} // namespace

void MainComponent::startTrackWorkers()
{
    if (trackPass.threadCount() > 0)
        return;
    trackPass.onResult = [this](const jorv::ui::TrackPass::Result& r) { trackLanded(r); };
    trackPass.onCounts = [this](const jorv::ui::TrackPass::Counts& c) { trackCountsLanded(c); };
    trackStartMs = juce::Time::getMillisecondCounterHiRes();
    trackPass.start(0);
}

void MainComponent::pollTracks()
{
    if (!trackPassDecided) {
        if (trackPolls++ < 95)
            return;
        if (kindPass.isThreadRunning())
            return;
        trackPassDecided = true;
        const char* env = std::getenv("JORV_TRACK_PASS");
        if (rig.isPlugin()) {
            trackPassOn = false;
            return;
        }
        trackPassOn = env == nullptr || !jorv::ui::fromUtf8(env).equalsIgnoreCase("off");
        if (!trackPassOn)
            return;
        startTrackWorkers();
        jorv::ui::diag::log("tracks: reading " + juce::String(static_cast<int>(tagLibrary.folders.size()))
            + " library folders for songs" + kDot + juce::String(trackPass.threadCount()) + " threads" + kDot
            + juce::String(trackCache.indexSize()) + " files indexed");
    }
    if (!trackPassOn)
        return;
    for (const auto& folder : tagLibrary.folders)
        if (givenTrackFolders.insert(folder.getFullPathName().toStdString()).second)
            trackPass.addFolder(folder);
    for (const auto& folder : trackFolders)
        giveTrackFolder(folder, false);
}

void MainComponent::noteTrackLoad(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return;
    startTrackWorkers();
    jorv::ui::TrackPass::Job job;
    job.kind = 1;
    job.file = file;
    job.reportStrips = true;
    trackPass.push(job, true);
}

void MainComponent::trackLanded(const jorv::ui::TrackPass::Result& result)
{
    // The cache renumbered the cues of a grid the players hold in the older numbering.
    if (!result.key.empty()) {
        if (const auto it = userGrids.find(result.key);
            it != userGrids.end() && it->second.numbering <= 1 && result.user.numbering >= 2) {
            it->second = result.user;
            jorv::ui::diag::log(
                "track: the player's cues on " + juce::String(result.key) + " renumbered from the song's start");
        }
    }
    // An answer to an older GRID edit: its grid and cues are not taken.
    if (!result.key.empty() && result.asTrack) {
        if (const auto it = userGrids.find(result.key); it != userGrids.end()) {
            const bool differs = !sameOptional(it->second.bpm, result.user.bpm)
                || !sameOptional(it->second.firstDownbeatSec, result.user.firstDownbeatSec);
            if (differs) {
                if (const auto earlier = trackResults.find(result.path); earlier != trackResults.end()) {
                    auto kept = result;
                    kept.hasBeat = earlier->second.hasBeat;
                    kept.bpm = earlier->second.bpm;
                    kept.firstDownbeatSec = earlier->second.firstDownbeatSec;
                    kept.cues = earlier->second.cues;
                    kept.barEnd = earlier->second.barEnd;
                    earlier->second = std::move(kept);
                    jorv::ui::diag::log("track: an answer for an older GRID edit, its grid not taken");
                    return;
                }
            }
        }
    }
    // The result is kept and the tracks panel shows it.
    trackResults[result.path] = result;
    if (tracksPanel != nullptr)
        tracksPanel->landed(result.path, result.asTrack, result.seconds, result.hasBeat, result.bpm,
            result.keyTonic >= 0 && result.keyTonic <= 11 ? result.keyTonic : -1, result.keyMinor, result.notAnalysed);

    // The log: the grid found, or why the song was not analysed.
    const juce::String name = fileNameOf(result.path);
    if (result.asTrack && result.analysedNow) {
        const juce::String grid = result.hasBeat ? jorv::ui::diag::fixed(result.bpm, 2) + " BPM" + kDot + "the 1 at "
                + jorv::ui::diag::fixed(result.firstDownbeatSec, 3) + " s" + kDot + juce::String(result.cueCount)
                + " cues"
                                                 : juce::String("no beat found");
        jorv::ui::diag::log("track: " + name + kDot + grid + kDot + "analysed in "
            + jorv::ui::diag::fixed(result.analysisSeconds, 2) + " s");
    } else if (result.asTrack && result.notAnalysed) {
        const juce::String why = result.seconds > 1200.0
            ? jorv::ui::tracks::sixDigits(result.seconds / 60.0) + " min, a mix"
            : juce::String("could not decode");
        jorv::ui::diag::log("track: " + name + kDot + "not analysed (" + why + ")");
    }
    // Each player that holds the song.
    if (result.reportStrips) {
        const juce::String path = jorv::ui::fromUtf8(result.path);
        for (int p = 0; p < kPlayers; ++p) {
            if (book.samplePaths[static_cast<std::size_t>(p)] != path || path.isEmpty())
                continue;
            juce::String state;
            if (!result.asTrack)
                state = "a sample";
            else if (!result.hasBeat)
                state = "a TRACK, no beat found";
            else
                state = juce::String("a TRACK, its grid ") + (result.kept ? "kept" : "ready") + " ("
                    + jorv::ui::diag::fixed(result.bpm, 2) + " BPM)";
            jorv::ui::diag::log("track: strip " + juce::String(p + 1) + " holds " + name + kDot + state
                + (result.word != 0 ? kDot + "the player's word" : juce::String()));
        }
    }
    // The library row takes the song's length, the player's word and a sure tempo.
    const auto* stored = tagLibrary.store.find(result.path);
    if (stored == nullptr)
        return;
    auto row = *stored;
    bool changed = false;
    using jorv::library::Source;
    if (result.seconds > 60.0
        && (!row.seconds.known() || std::abs(*row.seconds.value - static_cast<float>(result.seconds)) >= 0.005f)) {
        row.seconds.set(static_cast<float>(result.seconds), 1.0f, Source::Audio);
        changed = true;
    }
    if (result.word != 0 && (!row.play_as.known() || static_cast<int>(*row.play_as.value) != result.word)) {
        row.play_as.set(static_cast<jorv::library::PlayAs>(result.word), 1.0f, Source::User);
        changed = true;
    }
    if (result.asTrack && result.hasBeat && result.tempoConfidence >= 0.75) {
        const int b = static_cast<int>(roundAway(std::clamp(result.bpm, 0.0, 100000.0)));
        const auto& bpm = stored->bpm;
        const bool keep = bpm.source == Source::User
            || (bpm.known() && bpm.confidence >= 0.9f && bpm.source != Source::Audio)
            || (bpm.known() && bpm.source == Source::Audio && *bpm.value == b);
        if (!keep) {
            row.bpm.set(b, 0.9f, Source::Audio);
            changed = true;
        }
    }
    if (!changed)
        return;
    pendingTrackRows.push_back(std::move(row));
    if (pendingTrackRows.size() >= 25)
        flushTrackRows();
}

void MainComponent::flushTrackRows()
{
    if (pendingTrackRows.empty())
        return;
    tagLibrary.store.merge(pendingTrackRows);
    tagLibrary.save();
    jorv::ui::diag::log("tracks: " + juce::String(static_cast<int>(pendingTrackRows.size()))
        + " library rows took a length, the player's word or a measured BPM");
    pendingTrackRows.clear();
    if (samplesPanel != nullptr && samplesPanel->isVisible())
        samplesPanel->refresh();
    refreshLibraryView();
}

void MainComponent::trackCountsLanded(const jorv::ui::TrackPass::Counts& c)
{
    flushTrackRows();
    const juce::String each = c.analysed >= 1
        ? " (" + jorv::ui::diag::fixed(c.analysisSeconds / c.analysed, 2) + " s each)"
        : juce::String();
    const juce::String old
        = c.oldKeysHeard >= 1 ? kDot + juce::String(c.oldKeysHeard) + " old keys heard" : juce::String();
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - trackStartMs) / 1000.0;
    jorv::ui::diag::log("tracks: looked at " + juce::String(c.looked) + " files" + kDot + juce::String(c.tracks)
        + " tracks" + kDot + juce::String(c.analysed) + " analysed" + each + kDot + juce::String(c.kept) + " kept"
        + kDot + juce::String(c.notAnalysed) + " not analysed" + old + kDot + jorv::ui::diag::fixed(elapsed, 1)
        + " s since the start" + kDot + juce::String(trackPass.threadCount()) + " threads");
}
