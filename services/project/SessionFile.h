// The project file ".jorv": a whole session, optionally its scene grid and the mixer
// settings of the extra live-input channels, as one JSON object, and the player object that
// whole-player favourites (".jorvplayer") share with it.
//
// Equal projects give equal text (the unsaved-work mark and the autosave compare texts):
// keys come in a fixed order and numbers are written exactly. Reading is forgiving: missing
// or unusable values take their defaults, numbers are pulled into range and unusable list
// elements are skipped. Only text that is no JSON object, or a session saved by a newer
// version, fails a load, and a failed load changes nothing.
//
// Not kept yet: the band groove ("bandGroove"), whose text form belongs to the groove code;
// it is left out on writing and ignored on reading until that text form exists. A player's
// arpeggio shape ("arp") is kept as its one-line text (services/ai/ArpText.h).
//
// Message thread; no state. Errors are short lower-case sentences for the prompt line.
#pragma once

#include "jorv/engine/SessionData.h"

#include <utility>
#include <vector>

namespace juce {
class File;
class String;
class var;
} // namespace juce

namespace jorv {
struct SceneGrid;
}

namespace jorv::ui {

class SessionFile {
public:
    SessionFile() = delete;

    // Extra live-input channels: channel index 0-31 and its mixer settings.
    using Extras = std::vector<std::pair<int, SessionData::Player>>;

    // The whole project as JSON text with CR LF line ends. A null grid or extras list, an
    // untouched grid and an empty extras list are left out.
    static juce::String toJson(const SessionData& session, const SceneGrid* grid, const Extras* extras);

    // Reads a project. On success the session, and the grid and extras when given, are
    // replaced (a project without "scenes" resets the grid to a new one, one without
    // "extras" empties the list). On failure `error` says why and nothing was changed.
    static bool fromJson(
        const juce::String& text, SessionData& session, juce::String& error, SceneGrid* grid, Extras* extras);

    // Writes the project through a hidden sibling that replaces the file only once it is
    // completely written, so a failed save leaves the old file as it was. With `backup` an
    // existing file is first copied to "<name>.bak" (a failed copy does not stop the save).
    static bool save(const juce::File& file, const SessionData& session, juce::String& error, bool backup,
        const SceneGrid* grid, const Extras* extras);

    // fromJson of the file's text; "no such project: <path>" when there is no file. Only a
    // regular file is read (a FIFO or a device is refused), and a file larger than the JSON
    // reader takes (app/JsonRead.h) is refused before it is read.
    static bool load(
        const juce::File& file, SessionData& session, juce::String& error, SceneGrid* grid, Extras* extras);

    // ---- The player object ----

    // A player as JSON; the full form (project players, favourites) adds the mixer-only
    // keys that scene and option snapshots leave out.
    static juce::var playerVar(const SessionData::Player& player, bool full);
    // Never fails: a value that is no object gives a new player.
    static SessionData::Player playerFromVar(const juce::var& value);

    // A whole-player favourite: {"player": the full form without "mute" and "solo"}.
    static juce::var favouriteVar(const SessionData::Player& player);
    // The favourite's player; false, and `player` untouched, when the value holds no
    // "player" object.
    static bool favouriteFromVar(const juce::var& value, SessionData::Player& player);
    // The same as a file's text, with LF line ends, and read back from such a text (false
    // for text that is no JSON object or holds no "player" object).
    static juce::String favouriteToJson(const SessionData::Player& player);
    static bool favouriteFromJson(const juce::String& text, SessionData::Player& player);
};

} // namespace jorv::ui
