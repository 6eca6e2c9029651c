/*
 * Reads tempo, key, meter and bass words out of a sample's path. mapText gathers the first three
 * into one record, asking the file name before the folders for tempo and key; nameKey and scaleSet
 * then turn the key it found into pitch classes through rootPc, which refuses a root it cannot
 * read. isBass stands apart and looks at the file name only when there is no instrument word.
 */
#include "jorv/harmony/MapText.h"

#include "jorv/library/PathGuess.h"
#include "jorv/library/PathTokens.h"

#include <algorithm>

namespace jorv::harmony {

namespace {

constexpr std::array<std::string_view, 9> kMeters {"3/4", "5/4", "6/4", "7/4", "5/8", "6/8", "7/8", "9/8", "12/8"};
// Lower case, because isBass lowers each word before it compares.
constexpr std::array<std::string_view, 12> kWords {
    "808", "808s", "bass", "basses", "bassline", "basslines", "sub", "subs", "subbass", "303", "reese", "wobble"};
// Semitones above the root, as scaleSet adds them.
constexpr std::array<int, 7> kMinor {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kMajor {0, 2, 4, 5, 7, 9, 11};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool endsHere(std::string_view s, std::size_t i)
{
    return i >= s.size() || !isAlnum(s[i]);
}

bool isSeparator(char c)
{
    return c == '_' || c == '-';
}

bool isUnit(char c)
{
    return c == '8' || c == '4';
}

std::string_view fileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The pitch class of a root written "A"-"G" with an optional "#" or "b"; -1 otherwise.
int rootPc(std::string_view root)
{
    static constexpr int kLetter[7] = {9, 11, 0, 2, 4, 5, 7}; // A … G
    // The letter check also keeps the table index within 0 to 6, so lower-case roots are refused.
    if (root.empty() || root.size() > 2 || root[0] < 'A' || root[0] > 'G')
        return -1;
    int pc = kLetter[root[0] - 'A'];
    if (root.size() == 2) {
        if (root[1] == '#')
            ++pc;
        else if (root[1] == 'b')
            --pc;
        else
            return -1;
    }
    // Wraps roots that step over the octave: "Cb" gives -1 and becomes 11, "B#" gives 12 and
    // becomes 0.
    return (pc % 12 + 12) % 12;
}

} // namespace

// Tempo and key are looked up separately, so one may come from the file name and the other from a
// folder.
MapText mapText(const std::string& path)
{
    MapText t;
    const library::PathTokens tokens = library::tokenizePath(path);

    if (const library::Field<int> bpm = library::detectBpm(tokens.file); bpm.known()) {
        t.bpm = *bpm.value;
        t.bpmConfidence = bpm.confidence;
        t.bpmFrom = "filename";
    } else if (const library::Field<int> folderBpm = library::detectBpm(tokens.folders); folderBpm.known()) {
        t.bpm = *folderBpm.value;
        t.bpmConfidence = folderBpm.confidence;
        t.bpmFrom = "folder";
    }

    library::KeyFields key = library::detectKey(tokens.file);
    std::string from = "filename";
    if (!key.root.known()) {
        key = library::detectKey(tokens.folders);
        from = "folder";
    }
    if (key.root.known()) {
        t.keyRoot = *key.root.value;
        t.keyScale = key.scale.value.value_or(std::string {});
        t.keyConfidence = key.root.confidence;
        t.keyFrom = from;
    }

    // Takes the raw file name, since meterOf checks the separators itself; folders are not asked.
    t.meter = meterOf(fileNameOf(path));

    // A glued tempo is the last resort: a plain one in a folder wins over a glued one in the file
    // name.
    if (t.bpm == 0) {
        int glued = library::gluedTempo(tokens.file);
        if (glued <= 0)
            glued = library::gluedTempo(tokens.folders);
        if (glued > 0) {
            t.bpm = glued;
            t.bpmConfidence = 0.6f;
            t.bpmFrom = "glued";
        }
    }
    return t;
}

std::optional<Meter> meterOf(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        // A meter may only start where a word starts, so the "6" in "C16_8" is not read as 6/8.
        if (i > 0 && isAlnum(s[i - 1])) {
            ++i;
            continue;
        }
        int numerator = -1;
        int unit = 0;
        std::size_t end = 0;
        // Both forms must end at a non-alphanumeric character or the end of the text. In
        // "Keys_6_8_Am" the scan reaches the "6", finds "_8" and then "_", and gives 6/8.
        if (i + 3 < s.size() && isDigit(s[i]) && isDigit(s[i + 1]) && isSeparator(s[i + 2]) && isUnit(s[i + 3])
            && endsHere(s, i + 4)) {
            numerator = (s[i] - '0') * 10 + (s[i + 1] - '0');
            unit = s[i + 3] - '0';
            end = i + 4;
        } else if (i + 2 < s.size() && isDigit(s[i]) && isSeparator(s[i + 1]) && isUnit(s[i + 2])
            && endsHere(s, i + 3)) {
            numerator = s[i] - '0';
            unit = s[i + 2] - '0';
            end = i + 3;
        }
        if (numerator < 0) {
            ++i;
            continue;
        }
        // Building the text from the numbers drops a leading zero, so "06_8" also reads as 6/8.
        const std::string says = std::to_string(numerator) + "/" + std::to_string(unit);
        if (std::find(kMeters.begin(), kMeters.end(), says) != kMeters.end())
            return Meter {says, numerator, unit};
        // An unlisted pair such as "4_4" does not end the search; a later meter can still be
        // found.
        i = end;
    }
    return std::nullopt;
}

std::optional<NameKey> nameKey(const MapText& text)
{
    const int pc = rootPc(text.keyRoot);
    if (pc < 0)
        return std::nullopt;
    NameKey k;
    k.pc = pc;
    // Any other scale word leaves the scale empty but keeps the root.
    if (text.keyScale == "minor" || text.keyScale == "major")
        k.scale = text.keyScale;
    k.from = text.keyFrom;
    return k;
}

std::optional<std::array<int, 7>> scaleSet(const std::string& root, const std::string& scale)
{
    const int pc = rootPc(root);
    if (pc < 0)
        return std::nullopt;
    const std::array<int, 7>& steps = scale == "minor" ? kMinor : kMajor;
    std::array<int, 7> set {};
    for (std::size_t k = 0; k < 7; ++k)
        set[k] = (pc + steps[k]) % 12;
    // Wrapping at 12 breaks the order: F minor comes out as 5, 7, 8, 10, 0, 1, 3 and is sorted to
    // 0, 1, 3, 5, 7, 8, 10.
    std::sort(set.begin(), set.end());
    return set;
}

bool isBass(std::string_view instrument, std::string_view fileName)
{
    // A given instrument word settles it, so "leads" is no bass even if the file name says so.
    if (!instrument.empty())
        return instrument == "808" || instrument == "bass";
    std::string word;
    const auto isBassWord = [&] { return std::find(kWords.begin(), kWords.end(), word) != kWords.end(); };
    for (char c : fileName) {
        if (isAlnum(c)) {
            word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            continue;
        }
        // Whole words are compared: "Deep_Bass_01" matches at "bass", while "Bass01" stays one
        // word and does not.
        if (isBassWord())
            return true;
        word.clear();
    }
    // The last word has no separator after it, so it is tested here.
    return isBassWord();
}

} // namespace jorv::harmony
