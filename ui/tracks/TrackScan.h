// The song folders' side of the tracks view, apart from the main window: cleaning a file
// name into a song title, naming a row from its file name and tags, the song-folder list's
// text ("track-folders.txt"), and the scan that lists the songs of every song folder with
// what the track cache already knows of them (run on the scan pool's thread).
#pragma once

#include "ui/tracks/TrackCache.h"
#include "ui/tracks/TracksPanel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::ui::deck {

// The cleaned name (extension, track number, underscores and doubled spaces gone) and the
// title part after an artist and a dash (empty when there is none). On bytes: UTF-8 passes
// through.
std::pair<std::string, std::string> songTitle(std::string_view name);

} // namespace jorv::ui::deck

namespace jorv::ui::tracks {

// A row's title and artist from its file name (with extension) and its tags (either may be
// empty).
std::pair<juce::String, juce::String> nameRow(
    const juce::String& fileName, const juce::String& artistTag, const juce::String& titleTag);

// The song folders read from "track-folders.txt" (one full path a line; blank lines, and
// lines that are not absolute paths of path text, are dropped) and the text written.
std::vector<juce::File> readFolderList(std::string_view text);
juce::String folderListText(const std::vector<juce::File>& folders);

struct ScanOutput {
    std::vector<TracksPanel::Entry> rows;
    int audioFiles = 0;
    int headersOpened = 0;
};

// Lists the songs below every root; nothing when `stop` answers true before the end.
std::optional<ScanOutput> scanSongs(
    const std::vector<juce::File>& roots, TrackCache& cache, const std::function<bool()>& stop);

// Up to six significant digits, no trailing zeros ("20.8333", "40").
juce::String sixDigits(double value);

} // namespace jorv::ui::tracks
