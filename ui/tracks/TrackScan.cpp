/*
 * Builds the rows of the track list from folders, without decoding any audio. scanSongs walks each
 * root, takes a file's length from the cache or its header, and keeps it as a song by
 * trackpass::looksLikeSong or the user's stored word. A kept file gets its title and artist from
 * nameRow, which starts from deck::songTitle and lets tags win, and its tempo and key from the
 * cached analysis. readFolderList and folderListText turn a list of folders from and to text, one
 * path a line.
 */
#include "ui/tracks/TrackScan.h"

#include "app/Utf8Text.h"
#include "jorv/library/TextLines.h"
#include "services/project/SoundFile.h"
#include "ui/tracks/SongWalk.h"
#include "ui/tracks/TrackPass.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <charconv>

namespace jorv::ui {

namespace deck {

namespace {

std::string trimSpaces(std::string s)
{
    const auto a = s.find_first_not_of(' ');
    // An empty or all-space string must leave here: substr with npos as its start would throw.
    if (a == std::string::npos)
        return {};
    const auto b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// What follows the first `sep` when it does not start the name and something follows it.
std::string afterSeparator(const std::string& name, std::string_view sep)
{
    const auto at = name.find(sep);
    // Only the first separator splits, so "A - B - C" gives "B - C".
    if (at == std::string::npos || at == 0 || at + sep.size() >= name.size())
        return {};
    return trimSpaces(name.substr(at + sep.size()));
}

} // namespace

// Returns the cleaned name and the part after its dash, which is empty without a usable dash.
// "01_Artist_-_Song.wav" becomes "01 Artist - Song", then "Artist - Song" with the part "Song".
std::pair<std::string, std::string> songTitle(std::string_view name)
{
    std::string s(name);
    // An ending counts as an extension up to five characters after the last dot; a name that
    // starts with its only dot stays whole.
    if (const auto dot = s.rfind('.'); dot != std::string::npos && dot != 0 && s.size() - dot <= 6)
        s.resize(dot);
    for (auto& c : s)
        if (c == '_')
            c = ' ';
    s = trimSpaces(std::move(s));
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!s.empty() && digit(s[0])) {
        // At most two leading digits are a track number, and only before a space or mark: "01.
        // Song" gives "Song", while "1999" stays because a third digit follows.
        const std::size_t d = s.size() > 1 && digit(s[1]) ? 2 : 1;
        const auto cut = [](char c) { return c == ' ' || c == ')' || c == '-' || c == '.'; };
        if (d < s.size() && cut(s[d])) {
            std::size_t e = d;
            while (e < s.size() && (s[e] == ' ' || s[e] == '.' || s[e] == ')' || s[e] == '-'))
                ++e;
            // A name that is only a number and marks is kept, not erased to nothing.
            if (e < s.size())
                s.erase(0, e);
        }
    }
    // Runs of spaces shrink to one so that "A  -  B" still matches the separator.
    std::string collapsed;
    for (const char c : s)
        if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' '))
            collapsed += c;
    std::string title = afterSeparator(collapsed, " - ");
    // These bytes are an en dash in UTF-8, tried when the hyphen gives no title.
    if (title.empty())
        title = afterSeparator(collapsed, " \xe2\x80\x93 ");
    return {collapsed, title};
}

} // namespace deck

namespace tracks {

namespace {

juce::String trimBlanks(const juce::String& s)
{
    return s.trimCharactersAtStart(" \t").trimCharactersAtEnd(" \t");
}

// The order of the keys is their priority; a blank value falls through to the next.
juce::String tagOf(const juce::StringPairArray& meta, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const juce::String v = meta.getValue(k, {}).trim();
        if (v.isNotEmpty())
            return v;
    }
    return {};
}

} // namespace

std::pair<juce::String, juce::String> nameRow(
    const juce::String& fileName, const juce::String& artistTag, const juce::String& titleTag)
{
    const auto [clean, part] = deck::songTitle(fileName.toStdString());
    juce::String title;
    juce::String artist;
    if (part.empty() || clean.size() <= part.size() + 3) {
        title = fromUtf8(clean);
    } else {
        title = fromUtf8(part);
        // The part is the exact end of the clean name, so cutting its length leaves the artist and
        // separator: "Artist - Song" leaves "Artist - ", then "Artist".
        std::string a = clean.substr(0, clean.size() - part.size());
        for (const std::string_view tail : {std::string_view(" - "), std::string_view(" \xe2\x80\x93 ")})
            if (a.size() >= tail.size() && a.compare(a.size() - tail.size(), tail.size(), tail) == 0) {
                a.resize(a.size() - tail.size());
                break;
            }
        artist = trimBlanks(fromUtf8(a));
    }
    // Each tag replaces its half independently, so a file with only a title tag keeps the artist
    // from its name.
    if (trimBlanks(artistTag).isNotEmpty())
        artist = trimBlanks(artistTag);
    if (trimBlanks(titleTag).isNotEmpty())
        title = trimBlanks(titleTag);
    // A name such as "___.wav" cleans to nothing, and the row then shows the file name.
    if (title.isEmpty())
        title = fileName;
    return {title, artist};
}

// Blank and relative lines are skipped; order and duplicates are kept.
std::vector<juce::File> readFolderList(std::string_view text)
{
    std::vector<juce::File> out;
    for (const auto line : jorv::library::detail::linesOfAnyEnd(text)) {
        // A line that is not path text names no folder, and is refused before it is text.
        const auto bytes = pathFromUtf8(line);
        if (!bytes)
            continue;
        const juce::String path = bytes->trim();
        if (path.isEmpty() || !juce::File::isAbsolutePath(path))
            continue;
        out.emplace_back(path);
    }
    return out;
}

juce::String folderListText(const std::vector<juce::File>& folders)
{
    juce::String text;
    for (const auto& f : folders)
        text << f.getFullPathName() << "\n";
    return text;
}

// Gives nullopt as soon as one walk does not finish, dropping the rows gathered so far.
std::optional<ScanOutput> scanSongs(
    const std::vector<juce::File>& roots, TrackCache& cache, const std::function<bool()>& stop)
{
    ScanOutput out;
    const juce::StringArray headerKinds {".wav", ".aif", ".aiff", ".ogg", ".caf"};
    for (const auto& root : roots) {
        const bool whole = walkSongFiles(root, stop, [&](const juce::File& file) {
            if (!jorv::isSampleFile(file))
                return;
            ++out.audioFiles;
            TracksPanel::Entry row;
            row.file = file.getFullPathName();
            row.path = row.file.toStdString();
            row.folder = row.file.upToLastOccurrenceOf("/", false, false);
            std::string key;
            if (const auto known = cache.lookupAny(row.path)) {
                row.seconds = known->seconds;
                key = known->key;
            }
            juce::String artistTag, titleTag;
            // The listed kinds are opened for their tags even when the length is known; other
            // kinds only when it is not.
            if (row.seconds <= 0.0 || headerKinds.contains(file.getFileExtension(), true)) {
                if (const std::unique_ptr<juce::AudioFormatReader> reader = openSoundFile(file)) {
                    ++out.headersOpened;
                    if (reader->sampleRate > 0.0 && reader->lengthInSamples > 0)
                        row.seconds = static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
                    artistTag = tagOf(reader->metadataValues, {"IART", "ARTIST", "artist", "Artist"});
                    titleTag = tagOf(reader->metadataValues, {"INAM", "TITLE", "title", "Title"});
                }
            }
            bool song = trackpass::looksLikeSong(row.path, row.seconds);
            if (!key.empty()) {
                // The user's word, 1 for track and 2 for sample, overrides the guess; it can be
                // read only with a content key.
                const int word = cache.user(key).playAs;
                if (word == 1)
                    song = true;
                else if (word == 2)
                    song = false;
            }
            if (!song)
                return;
            std::tie(row.title, row.artist) = nameRow(file.getFileName(), artistTag, titleTag);
            // State 1 is an analysis with a tempo, 2 one without, and 3 a song with no analysis
            // that is too long for one.
            if (const auto a = key.empty() ? std::nullopt : cache.effective(key)) {
                row.state = a->bpm > 0.0 ? 1 : 2;
                row.bpm = a->bpm > 0.0 ? a->bpm : 0.0;
                row.keyRoot = a->key.tonic >= 0 && a->key.tonic <= 11 ? a->key.tonic : -1;
                row.keyMinor = a->key.minor;
            } else if (row.seconds > trackpass::kMaxSongSeconds) {
                row.state = 3;
            }
            out.rows.push_back(std::move(row));
        });
        if (!whole)
            return std::nullopt;
    }
    return out;
}

// Six significant digits whatever the locale: 127.5 stays "127.5" and 123.456789 gives "123.457".
// The buffer far exceeds the longest such text, so the error code is not read.
juce::String sixDigits(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return juce::String(buf, static_cast<size_t>(r.ptr - buf));
}

} // namespace tracks

} // namespace jorv::ui
