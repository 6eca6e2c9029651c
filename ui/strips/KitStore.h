// The drum kits that can be put back on a KIT player: the user's, "<NAME>.jorvkit" in the
// support folder's "drum-kits" folder, and the AI producer's, in its "producer" subfolder
// (the 30 newest are kept). A user kit shadows a producer kit of the same name.
//
// The kit file, UTF-8 with LF line ends, is written as exactly these lines:
//   jorvkit 1
//   name <NAME>
//   pad <N> <volume>[ <path>]      one for each pad N = 1..8; the path is the rest of the line
//   drive <N> <drive>              only for drives of 0.0005 or more
//   key KICK|KIT|OFF
//   duck[ snare][ clap]            only when pad 2's or pad 3's duck flag is set
// with numbers as "%.3f". The reader takes the lines in any order, ignores what it does not
// know (the header included) and clamps what it reads; a file without a valid pad line is no
// kit. A kit's name is its file's cleaned stem, never the name line.
//
// Message thread only: `reference` fills its cache in a const call.
#pragma once

#include "jorv/engine/SessionData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui {

namespace kitfile {

inline constexpr int kMaxName = 12;
// Producer kits listed and kept on disk.
inline constexpr int kProducerKeep = 30;
// Drives below this are not written.
inline constexpr float kDriveFloor = 0.0005f;
// Eight paths and a few short lines; anything larger is not read.
inline constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

// The indices of `modifiedMs` beyond the `keep` newest, newest first with a stable order
// (equal times keep their order).
std::vector<int> oldestBeyond(const std::vector<std::int64_t>& modifiedMs, int keep);

// The file text of a kit; the caller checks the paths first (pathFault).
std::string format(const SessionData::Player::Kit& kit);
// The kit a file text holds (unnamed); none when it holds no valid pad line. A pad line
// whose path is not UTF-8 or holds a NUL or a CR is not valid.
std::optional<SessionData::Player::Kit> parse(std::string_view text);
// Why the kit cannot be written as a file (a path with a line break would end its line and
// start another); empty when it can.
juce::String pathFault(const SessionData::Player::Kit& kit);

} // namespace kitfile

class KitStore {
public:
    using Kit = SessionData::Player::Kit;

    // Sets the folder; lists nothing until the first rescan.
    explicit KitStore(juce::File kitFolder = {});

    // Lists both folders again, empties the cache and raises `generation`.
    void rescan();

    // The name rule with the kit limit.
    static juce::String cleanName(const juce::String& typed);

    // The file a name is read from in `inFolder` (this folder or its "producer" subfolder):
    // the one named exactly by the name, else the first other whose stem cleans to it; an
    // empty file when there is none, or when the file's name is not UTF-8 (load still reads
    // it: it works on the file system's bytes).
    juce::File fileFor(const juce::File& inFolder, const juce::String& name) const;

    // The kit of that name, the user's before the producer's, named by the name; none when
    // no file stands for it or its file is no kit.
    std::optional<Kit> load(const juce::String& name) const;

    // The stored kit of a name, cached (misses included) until the next rescan; null for an
    // empty name or one that stands for nothing.
    const Kit* reference(const std::string& name) const;

    // Writes the kit file through a ".tmp" sibling, creating the folder. False with a short
    // message in `error`; an existing file is then as it was.
    static bool write(const juce::File& target, const Kit& kit, juce::String& error);

    // Saves a user kit under a name that must already be clean; removes a producer kit of
    // that name. Rescans on success.
    bool saveUser(const juce::String& name, Kit kit, juce::String& error);
    // Saves a producer kit under its cleaned name and keeps the 30 newest. Rescans on
    // success.
    bool saveProducer(const juce::String& name, Kit kit, juce::String& error);

    juce::File folder;
    juce::StringArray userKits; // sorted without regard to case
    juce::StringArray producerKits; // newest first, at most 30
    int generation = 1;

private:
    juce::File producerFolder() const { return folder.getChildFile("producer"); }
    mutable std::map<std::string, std::optional<Kit>> referenceCache;
};

} // namespace jorv::ui
