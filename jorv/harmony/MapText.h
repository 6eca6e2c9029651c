// What a sample's path says before it is heard: a tempo, a key, a meter other than 4/4 and
// whether it names a bass. Plain text work on the library's path tokens.
#pragma once

#include "jorv/harmony/SampleMap.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace jorv::harmony {

// The reading of one path.
struct MapText {
    int bpm = 0; // 0 when none
    float bpmConfidence = 0.0f; // the tempo reader's; 0.6 for a glued tempo
    std::string bpmFrom; // "filename", "folder", "glued" or empty
    std::string keyRoot; // as written ("F#", "Bb"), empty when no key was read
    std::string keyScale; // "major", "minor" or empty
    float keyConfidence = 0.0f;
    std::string keyFrom; // "filename", "folder" or empty
    std::optional<Meter> meter; // a meter other than 4/4 from the file name

    friend bool operator==(const MapText&, const MapText&) = default;
};

// The name's key as the clean-up and the key answers use it.
struct NameKey {
    int pc = 0; // 0-11, C = 0
    std::string scale; // "minor", "major" or empty
    std::string from; // a copy of keyFrom

    friend bool operator==(const NameKey&, const NameKey&) = default;
};

MapText mapText(const std::string& path);
// "3/4", "5/4", "6/4", "7/4", "5/8", "6/8", "7/8", "9/8" or "12/8" standing alone in the
// text ("Keys_6_8_Am"); 4/4 and other meters are not reported.
std::optional<Meter> meterOf(std::string_view fileName);
// None unless the root is an upper-case letter A-G alone or followed by "#" or "b".
std::optional<NameKey> nameKey(const MapText& text);
// The seven pitch classes of the root's natural minor ("minor") or major (any other word),
// ascending; none when the root does not read.
std::optional<std::array<int, 7>> scaleSet(const std::string& root, const std::string& scale);
// "808" or "bass" as the instrument word; without one, a bass word in the file name.
bool isBass(std::string_view instrument, std::string_view fileName);

} // namespace jorv::harmony
