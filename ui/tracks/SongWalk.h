// Walking a song folder: every regular file below it, hidden ones included, following
// symbolic links but never into a folder already walked (a link back up the tree would
// otherwise walk for ever), with the stop test asked before every entry. Names the
// framework's text cannot hold (not UTF-8) are left out: such a file could not be opened
// by its name anyway.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace jorv::ui::tracks {

// Calls `visit` for each regular file in the platform's directory order; returns false when
// `stop` answered true before the walk was over.
bool walkSongFiles(
    const juce::File& root, const std::function<bool()>& stop, const std::function<void(const juce::File&)>& visit);

} // namespace jorv::ui::tracks
