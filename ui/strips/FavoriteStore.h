// Whole-player favourites: a player saved whole under a name, one JSON file
// "<NAME>.jorvplayer" in the support folder's "favorites" folder.
//
// The file is one object of kind "jorv-player", version 1: its "name", the project file's
// full player object without "mute" and "solo", and the player's "card" (ui/library/
// WholePlayer.h). The reader refuses another kind, a newer version and a file without a
// player; everything else falls back to defaults. A favourite's name is its file's cleaned
// stem (up to 24 characters); the "name" inside never reaches the caller.
//
// Message thread only.
#pragma once

#include "services/library/WholePlayer.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace jorv::ui {

class FavoriteStore {
public:
    static constexpr int kMaxName = 24;

    // Sets the folder; lists nothing until the first rescan.
    explicit FavoriteStore(juce::File favoritesFolder = {});

    // Lists the folder again.
    void rescan();

    // The name rule with the favourite limit.
    static juce::String cleanName(const juce::String& typed);

    // The favourite's own file: the folder, the name (used as given) and ".jorvplayer".
    juce::File fileFor(const juce::String& name) const;

    static juce::String toJson(const wholeplayer::Preset& preset);
    // False with the reason in `error` and `preset` untouched when the text is no favourite.
    static bool fromJson(const juce::String& text, wholeplayer::Preset& preset, juce::String& error);

    // Writes the preset under its cleaned name through a ".tmp" sibling, creating the
    // folder; an earlier favourite of that name is replaced. False with a short message.
    bool save(const wholeplayer::Preset& preset, juce::String& error);

    // The favourite of a (cleaned) name, named by it; none with the reason in `*error`.
    std::optional<wholeplayer::Preset> load(const juce::String& name, juce::String* error = nullptr) const;

    // The last-modification time, in milliseconds since 1970, of the file that stands for the
    // (cleaned) name, found the way load finds it (so also when its case differs); 0 when
    // there is none or it cannot be examined.
    std::int64_t modifiedMs(const juce::String& name) const;
    // Deletes every file that stands for the (cleaned) name and lists again. True when none
    // is left (so also when there was none); `deleted`, when given, counts the files deleted.
    bool remove(const juce::String& name, int* deleted = nullptr);

    // The keys of the two players' full project objects whose values differ, in a's key order
    // and then b's; "mute" and "solo" only when asked.
    static juce::StringArray differences(const SessionData::Player& a, const SessionData::Player& b, bool withMuteSolo);

    juce::File folder;
    juce::StringArray names; // clean, once each, sorted without regard to case
};

} // namespace jorv::ui
