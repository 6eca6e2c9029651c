/*
 * Keeps what is known of each song in one folder, under a key made from the file's content, so a
 * renamed or moved song finds its documents again. A key leads to up to three documents: the
 * analysis, the user's grid and a regrid made for a changed tempo or downbeat; effective() joins
 * them into the timing to use. The index maps a path, with its size and modification time, to the
 * key; it is loaded at construction and reaches the disk through saveIndex(). The mutex guards the
 * index and its dirty flag, not the documents.
 */
#include "ui/tracks/TrackCache.h"

#include "app/SettingsIo.h"
#include "app/Utf8Text.h"
#include "jorv/harmony/JsonValue.h"
#include "platform/RegularFileStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace jorv::ui {

namespace json = jorv::harmony::json;

namespace tracks {

namespace {

// Per-song documents are a few kilobytes; anything far larger is not ours.
constexpr juce::int64 kMaxDocumentBytes = 16 * 1024 * 1024;

double nearestAway(double x)
{
    return x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
}

bool finiteNumber(const json::Value& v)
{
    return v.kind == json::Value::Kind::Number && std::isfinite(v.num);
}

// A bar shift a migration may apply: finite and within the range of a cue bar.
bool usableShift(double bars)
{
    return std::isfinite(bars) && std::abs(bars) <= static_cast<double>(kMaxCueBar);
}

// Negative slots hold no cue and must not be moved into range. The free cue counts in beats, hence
// four per bar: a shift of 5 bars takes beat 2 to beat 22.
void shiftCues(UserGrid& grid, int bars)
{
    for (auto& c : grid.cues)
        if (c >= 0)
            c += bars;
    if (grid.cueBeat)
        *grid.cueBeat = std::clamp(*grid.cueBeat + 4.0 * bars, -kMaxBeats, kMaxBeats);
}

const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f'))
        ++p;
    return p;
}

// std::from_chars takes neither leading blanks nor a plus sign, so both are stepped over first.
// Whatever follows the digits is ignored: " +42x" reads as 42. A field without digits, a number
// too large for the type, or a minus sign on an unsigned type returns false.
template <typename Int> bool readLeadingInt(std::string_view field, Int& out)
{
    const char* p = skipBlanks(field.data(), field.data() + field.size());
    const char* end = field.data() + field.size();
    if (p < end && *p == '+')
        ++p;
    const auto r = std::from_chars(p, end, out);
    return r.ec == std::errc();
}

// A document of our own, read whole when it is a plain file of a plausible size.
std::optional<std::string> readDocument(const juce::File& file)
{
    if (!file.existsAsFile())
        return std::nullopt;
    const auto size = file.getSize();
    if (size > kMaxDocumentBytes)
        return std::nullopt;
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return std::nullopt;
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

// The folder is made again before each write, so one deleted while the program runs does not stop
// later saves.
bool writeDocument(const juce::File& folder, const juce::File& file, const std::string& text)
{
    folder.createDirectory();
    return settings::replaceWithText(file, fromUtf8(text));
}

} // namespace

bool UserGrid::anyCue() const
{
    return std::any_of(cues.begin(), cues.end(), [](std::int32_t c) { return c != kUnsetCue; });
}

// Loops and numbering are left out because they mean nothing without a cue or a downbeat.
// storeUser() deletes the document of an empty grid, so a new field that can stand alone has to be
// tested here or it will not be kept.
bool UserGrid::empty() const
{
    return playAs == 0 && !bpm && !firstDownbeatSec && !anyCue() && !cueBeat;
}

// Fills the hash from its last digit backwards and keeps the leading zeros, so the dash always
// stands at position 16, where isKey() looks for it. A hash of 0x2f and a size of 1000 give
// "000000000000002f-1000".
std::string keyText(std::uint64_t hash, std::uint64_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[hash & 15u];
        hash >>= 4;
    }
    text += '-';
    text += std::to_string(size);
    return text;
}

// The length limits follow from keyText(): 16 hex digits, a dash and 1 to 20 decimal digits, 20
// being the most a 64-bit size needs. Keys become file names, so the methods that read or write a
// song's documents test them here first; a key with a path separator or a capital letter is
// refused.
bool isKey(std::string_view key)
{
    if (key.size() < 18 || key.size() > 37 || key[16] != '-')
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = key[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return std::all_of(key.begin() + 17, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Fails only when the text is not a user document at all. Within one, each field stands alone:
// numbers out of range are clamped and unusable ones leave that field unset, so one bad value does
// not cost the user the rest.
std::optional<UserGrid> decodeUser(std::string_view text)
{
    const auto doc = json::parse(text);
    if (!doc || doc->kind != json::Value::Kind::Object)
        return std::nullopt;
    const auto& kind = (*doc)["kind"];
    if (kind.kind != json::Value::Kind::String || kind.str() != "jorv-track-user")
        return std::nullopt;

    UserGrid g;
    const auto& playAs = (*doc)["playAs"].str();
    g.playAs = playAs == "track" ? 1 : playAs == "sample" ? 2 : 0;

    if (const auto& bpm = (*doc)["bpm"]; finiteNumber(bpm) && bpm.num > 0.0)
        g.bpm = std::clamp(bpm.num, kMinBpm, kMaxBpm);

    // Presence counts here: a field that is there but is no number, such as null, reads as 0,
    // while a missing one leaves the analysis' downbeat in force.
    if (doc->has("firstDownbeatSec")) {
        const auto& f = (*doc)["firstDownbeatSec"];
        if (f.kind != json::Value::Kind::Number)
            g.firstDownbeatSec = 0.0;
        else if (std::isfinite(f.num))
            g.firstDownbeatSec = std::clamp(f.num, -kMaxSeconds, kMaxSeconds);
    }

    if (const auto& cues = (*doc)["cues"]; cues.kind == json::Value::Kind::Array) {
        for (std::size_t i = 0; i < 8 && i < cues.items.size(); ++i) {
            const auto& c = cues.items[i];
            // A skipped entry keeps its slot unset, and the later ones keep their positions.
            if (!finiteNumber(c))
                continue;
            // Fractions round down, so 3.7 becomes bar 3, and everything below zero becomes -1
            // rather than bar 0.
            const double bar = std::floor(c.num);
            g.cues[i] = bar < 0.0 ? -1 : static_cast<std::int32_t>(std::min(bar, static_cast<double>(kMaxCueBar)));
        }
    }
    if (const auto& loops = (*doc)["cueLoops"]; loops.kind == json::Value::Kind::Array) {
        for (std::size_t i = 0; i < 8 && i < loops.items.size(); ++i) {
            const auto& l = loops.items[i];
            // A loop is taken only for a slot that holds a cue, so the cues have to be decoded
            // before this.
            if (finiteNumber(l) && l.num > 0.0 && g.cues[i] >= 0)
                g.cueLoops[i] = std::min(l.num, kMaxLoopBars);
        }
    }

    if (doc->has("cueBeat")) {
        const auto& b = (*doc)["cueBeat"];
        if (b.kind != json::Value::Kind::Number)
            g.cueBeat = 0.0;
        else if (std::isfinite(b.num))
            g.cueBeat = std::clamp(b.num, -kMaxBeats, kMaxBeats);
        if (g.cueBeat) {
            const auto& loop = (*doc)["cueLoopBars"];
            if (finiteNumber(loop) && loop.num > 0.0)
                g.cueLoopBars = std::min(loop.num, kMaxLoopBars);
        }
    }

    // Cues and downbeats depend on how bars are numbered, and a document that has them without
    // saying which numbering counts as 1, which migrateUser() still has to convert. With none of
    // them there is nothing to convert, so the grid starts at 2.
    if (g.anyCue() || g.firstDownbeatSec || g.cueBeat) {
        const auto& n = (*doc)["numbering"];
        g.numbering = finiteNumber(n)
            ? static_cast<std::int32_t>(std::clamp(std::trunc(n.num), double(INT_MIN), double(INT_MAX)))
            : 1;
    } else {
        g.numbering = 2;
    }
    return g;
}

// Writes only what is set, since decodeUser() gives meaning to a field merely being there. The
// numbering goes out whenever something depends on it; without it a migrated grid would read as
// numbering 1 and be shifted a second time.
std::string encodeUser(const UserGrid& g)
{
    std::string out = "{\"kind\":\"jorv-track-user\",\"v\":1";
    const bool cues = g.anyCue();
    if (cues || g.firstDownbeatSec || g.cueBeat)
        out += ",\"numbering\":" + std::to_string(g.numbering);
    if (g.playAs != 0)
        out += g.playAs == 1 ? ",\"playAs\":\"track\"" : ",\"playAs\":\"sample\"";
    if (g.bpm)
        out += ",\"bpm\":" + json::number(*g.bpm);
    if (g.firstDownbeatSec)
        out += ",\"firstDownbeatSec\":" + json::number(*g.firstDownbeatSec);
    if (cues) {
        out += ",\"cues\":[";
        for (std::size_t i = 0; i < 8; ++i) {
            if (i > 0)
                out += ',';
            // All eight slots are written, null for the unset ones, because the position in the
            // array is the slot.
            out += g.cues[i] == kUnsetCue ? std::string("null") : std::to_string(g.cues[i]);
        }
        out += ']';
        if (std::any_of(g.cueLoops.begin(), g.cueLoops.end(), [](double l) { return l > 0.0; })) {
            out += ",\"cueLoops\":[";
            for (std::size_t i = 0; i < 8; ++i) {
                if (i > 0)
                    out += ',';
                out += json::number(g.cueLoops[i] > 0.0 ? g.cueLoops[i] : 0.0);
            }
            out += ']';
        }
    }
    if (g.cueBeat) {
        out += ",\"cueBeat\":" + json::number(*g.cueBeat);
        if (g.cueLoopBars > 0.0)
            out += ",\"cueLoopBars\":" + json::number(g.cueLoopBars);
    }
    out += '}';
    return out;
}

// Moves a grid from the old bar numbering to the one counted from the analysis' first downbeat, so
// that its cues stay on the same music. The user's own downbeat is the best reference, then the
// grid of the analysis being replaced, and last the phrase bar alone.
void migrateUser(
    UserGrid& grid, double analysisFirstDownbeatSec, double analysisBpm, std::optional<OldGrid> old, int phraseBar)
{
    if (grid.numbering >= 2)
        return;
    // Set before the early returns below, so a grid is converted at most once, even when its cues
    // cannot be moved.
    grid.numbering = 2;
    const double a = analysisFirstDownbeatSec;

    if (grid.firstDownbeatSec) {
        const double f = *grid.firstDownbeatSec;
        const double b = grid.bpm ? *grid.bpm : analysisBpm;
        if (!(b > 0.0) || !std::isfinite(b))
            return;
        // A bar is four beats, so it lasts 240 / bpm seconds. The user's downbeat moves by whole
        // bars to the place nearest the analysis' one, and the cues gain as many bars. At 120 bpm
        // a bar is 2 s; with f = 10.5 and a = 0.4, n is 5 and the downbeat moves to 0.5. Cue bar 3
        // becomes 8, and both mean 16.5 s.
        const double len = 240.0 / b;
        const double n = nearestAway((f - a) / len);
        const double moved = f - n * len;
        const double j = nearestAway((f - moved) / len);
        // A shift past any bar a cue can hold comes from a damaged grid: leave the grid be.
        if (!usableShift(n) || !usableShift(j) || !std::isfinite(moved))
            return;
        shiftCues(grid, static_cast<int>(j));
        grid.firstDownbeatSec = moved;
        return;
    }

    if (old && analysisBpm > 0.0 && old->bpm > 0.0) {
        const double len = 240.0 / analysisBpm;
        for (auto& c : grid.cues) {
            if (c < 0)
                continue;
            // Goes through seconds: the cue's time on the old grid, then the nearest bar of the
            // new one. At an old 100 bpm with its downbeat at 0.4 s, bar 5 lies at 12.4 s; at a
            // new 120 bpm with the same downbeat that is bar 6.
            const double bar = nearestAway((c * 240.0 / old->bpm + old->firstDownbeatSec - a) / len);
            if (!usableShift(bar))
                continue; // the cue stays where it was rather than land nowhere
            // A cue before the new first downbeat lands on bar 0, since a negative bar would read
            // as no cue.
            c = bar < 0.0 ? 0 : static_cast<std::int32_t>(bar);
        }
        return;
    }

    // With no grid to compare, the bars are taken as counted from the phrase bar, so its number is
    // added to each cue; a negative phrase bar shifts nothing.
    const int shift = std::max(phraseBar, 0);
    if (shift > kMaxCueBar)
        return;
    shiftCues(grid, shift);
}

// A stored regrid serves only the tempo it was made for, but its downbeat may lie whole bars away,
// since the beat grid is then the same. At 120 bpm, downbeats at 0.5 s and 4.5 s are two bars
// apart and fit; 0.5 s and 1.5 s are half a bar apart and do not. The tests are written as !(x >
// 0) so that a NaN tempo fails too.
bool regridFits(const jorv::track::TrackAnalysis& regrid, double bpm, double firstDownbeatSec)
{
    if (!(regrid.bpm > 0.0) || !(bpm > 0.0) || std::abs(regrid.bpm - bpm) > 0.000001)
        return false;
    const double d = (regrid.firstDownbeatSec - firstDownbeatSec) / (240.0 / bpm);
    return std::isfinite(d) && std::abs(d - nearestAway(d)) <= 0.0001;
}

// Keeps the bar numbers and recomputes only their times from the user's tempo and downbeat, each
// falling back to the analysis'. With firstBar -1, 120 bpm and a downbeat at 0.5 s, the first bar
// starts at -1.5 s. Without a tempo the bar length is 0 and every bar falls on the downbeat, which
// avoids a division by zero.
jorv::track::TrackAnalysis retimed(jorv::track::TrackAnalysis analysis, const UserGrid& grid)
{
    const double b = grid.bpm ? *grid.bpm : analysis.bpm;
    const double f = grid.firstDownbeatSec ? *grid.firstDownbeatSec : analysis.firstDownbeatSec;
    const double len = b > 0.0 ? 240.0 / b : 0.0;
    analysis.bpm = b;
    analysis.firstDownbeatSec = f;
    for (std::size_t i = 0; i < analysis.bars.size(); ++i)
        analysis.bars[i].startSec = (static_cast<double>(analysis.firstBar) + static_cast<double>(i)) * len + f;
    for (auto& cue : analysis.cues)
        cue.sec = static_cast<double>(cue.bar) * len + f;
    return analysis;
}

// One line per file: seconds, size, modification time, key and path, parted by tabs. The path
// comes last because it may hold tabs itself, and readIndexText() splits at the first four only.
std::string indexText(const std::map<std::string, IndexEntry>& index)
{
    std::string text;
    for (const auto& [path, e] : index) {
        // A line break in a path would split its line and let the rest read as an entry of
        // its own: such a file is simply keyed again next time.
        if (path.empty() || path.find_first_of("\r\n") != std::string::npos)
            continue;
        text += json::number(e.seconds);
        text += '\t';
        text += std::to_string(e.size);
        text += '\t';
        text += std::to_string(e.modified);
        text += '\t';
        text += e.key;
        text += '\t';
        text += path;
        text += '\n';
    }
    return text;
}

// Adds to the map it is given, a later line replacing an earlier one for the same path. A line it
// cannot use is dropped on its own and the reading goes on.
void readIndexText(std::string_view text, std::map<std::string, IndexEntry>& into)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        // Steps over the line end, taking CR LF as one; the blank line it would otherwise leave
        // would only be skipped.
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

        std::array<std::size_t, 4> tabs {};
        std::size_t from = 0;
        bool whole = true;
        for (auto& t : tabs) {
            t = line.find('\t', from);
            if (t == std::string_view::npos) {
                whole = false;
                break;
            }
            from = t + 1;
        }
        // Fewer than four tabs, or nothing after the fourth, leaves no path to file the entry
        // under.
        if (!whole || tabs[3] + 1 >= line.size())
            continue;
        const auto seconds = json::parse(line.substr(0, tabs[0]));
        if (!seconds || seconds->kind != json::Value::Kind::Number)
            continue;
        IndexEntry e;
        if (!readLeadingInt(line.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1), e.size)
            || !readLeadingInt(line.substr(tabs[1] + 1, tabs[2] - tabs[1] - 1), e.modified))
            continue;
        e.seconds = std::isfinite(seconds->num) ? std::clamp(seconds->num, 0.0, kMaxSeconds) : 0.0;
        const auto key = line.substr(tabs[2] + 1, tabs[3] - tabs[2] - 1);
        // A malformed key leaves the entry without one but keeps its length, size and time.
        if (isKey(key))
            e.key = std::string(key);
        e.path = std::string(line.substr(tabs[3] + 1));
        // std::move is only a cast here: the map copies e.path as its key before the assignment
        // empties the entry.
        into[e.path] = std::move(e);
    }
}

// Whole milliseconds, the finer part cut off: 12 s and 345678901 ns give 12345. Index entries are
// compared for equality on this value, so a change of unit or rounding would make the stored
// entries miss. 0 means the file could not be examined.
std::int64_t modifiedMs(const juce::File& file)
{
    struct stat st { };
    if (::stat(file.getFullPathName().toRawUTF8(), &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000
        + static_cast<std::int64_t>(st.st_mtim.tv_nsec) / 1000000;
}

} // namespace tracks

using tracks::IndexEntry;
using tracks::UserGrid;

TrackCache::TrackCache(juce::File folder)
    : folder_(std::move(folder))
{
    folder_.createDirectory();
    loadIndex();
}

void TrackCache::loadIndex()
{
    const juce::File file = folder_.getChildFile("index.tsv");
    if (!file.existsAsFile())
        return;
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return;
    // The view points into data, so the block has to outlive the parsing below.
    const std::string_view text(static_cast<const char*>(data.getData()), data.getSize());
    const std::lock_guard<std::mutex> hold(mutex_);
    tracks::readIndexText(text, index_);
}

// Makes the key from the file's size and a 64-bit FNV-1a hash of its bytes, and returns an empty
// string on any failure, which isKey() refuses. The windows, their order and the hash are part of
// each stored document's name: change one and the songs lose their analyses and user grids.
std::string TrackCache::keyOf(const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};
    // Only a regular file is read, through the descriptor that was checked: a FIFO named like a
    // song would wait for a writer.
    const auto opened = platform::RegularFileStream::open(file);
    if (opened == nullptr)
        return {};
    platform::RegularFileStream& in = *opened;
    const juce::int64 size = in.getTotalLength();
    if (size < 1)
        return {};

    constexpr juce::int64 kWindow = 65536;
    std::vector<std::pair<juce::int64, juce::int64>> windows;
    // Long files are sampled at the start, the middle and the end, so the cost does not grow with
    // the song. For 1000000 bytes the windows start at 0, 467232 and 934464. Up to 196608 bytes
    // the whole file is hashed, so the windows never overlap.
    if (size > 3 * kWindow)
        windows = {{0, kWindow}, {size / 2 - kWindow / 2, kWindow}, {size - kWindow, kWindow}};
    else
        windows = {{0, size}};

    std::uint64_t hash = 14695981039346656037ull;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(windows.front().second));
    for (const auto& [offset, length] : windows) {
        if (in.getPosition() != offset && !in.setPosition(offset))
            return {};
        const int got = in.read(buffer.data(), static_cast<int>(length));
        // A short read gives no key, since hashing part of a window would name the song
        // differently from a full read.
        if (got != static_cast<int>(length))
            return {};
        for (int i = 0; i < got; ++i) {
            hash ^= buffer[static_cast<std::size_t>(i)];
            hash *= 1099511628211ull;
        }
    }
    return tracks::keyText(hash, static_cast<std::uint64_t>(size));
}

juce::File TrackCache::analysisFile(const std::string& key) const
{
    return folder_.getChildFile(fromUtf8(key) + ".json");
}

juce::File TrackCache::userFile(const std::string& key) const
{
    return folder_.getChildFile(fromUtf8(key) + ".user.json");
}

juce::File TrackCache::regridFile(const std::string& key) const
{
    return folder_.getChildFile(fromUtf8(key) + ".grid.json");
}

std::optional<jorv::track::TrackAnalysis> TrackCache::analysis(const std::string& key) const
{
    bool hasKey = false;
    return analysis(key, hasKey);
}

std::optional<jorv::track::TrackAnalysis> TrackCache::analysis(const std::string& key, bool& hasKey) const
{
    hasKey = false;
    if (!tracks::isKey(key))
        return std::nullopt;
    const auto text = tracks::readDocument(analysisFile(key));
    if (!text)
        return std::nullopt;
    // Searched in the raw text, so a caller can tell a document that has no key field from one
    // whose field is there.
    hasKey = text->find("\"key\":") != std::string::npos;
    return jorv::track::decodeTrack(*text);
}

// The order matters: a user grid in the old numbering can only be converted exactly while the
// analysis it was set against is still on disk, so it is migrated and stored before the new
// analysis replaces that document.
bool TrackCache::storeAnalysis(const std::string& key, const jorv::track::TrackAnalysis& a)
{
    if (!tracks::isKey(key))
        return false;
    folder_.createDirectory();
    const juce::File userDoc = userFile(key);
    const juce::File analysisDoc = analysisFile(key);
    if (userDoc.existsAsFile() && analysisDoc.existsAsFile() && a.bpm > 0.0) {
        const auto userText = tracks::readDocument(userDoc);
        auto grid = userText ? tracks::decodeUser(*userText) : std::nullopt;
        if (grid && grid->numbering <= 1) {
            std::optional<tracks::OldGrid> old;
            if (const auto oldText = tracks::readDocument(analysisDoc)) {
                const auto doc = json::parse(*oldText);
                if (doc && (*doc)["kind"].kind == json::Value::Kind::String && (*doc)["kind"].str() == "jorv-track") {
                    const auto& v = (*doc)["v"];
                    // A document without a version number gets -1 and so counts as an old one
                    // below.
                    const double version = v.kind == json::Value::Kind::Number ? v.num : -1.0;
                    const auto& b = (*doc)["bpm"];
                    const auto& f = (*doc)["firstDownbeatSec"];
                    const double bpm = b.kind == json::Value::Kind::Number ? b.num : 0.0;
                    const double down = f.kind == json::Value::Kind::Number ? f.num : 0.0;
                    // An old tempo or downbeat out of any song's range would move the cues
                    // nowhere sensible: such a grid counts as none.
                    if (version <= 1.0 && bpm >= tracks::kMinBpm && bpm <= tracks::kMaxBpm && std::isfinite(down)
                        && std::abs(down) <= tracks::kMaxSeconds)
                        old = tracks::OldGrid {down, bpm};
                }
            }
            tracks::migrateUser(*grid, a.firstDownbeatSec, a.bpm, old, a.phraseBar);
            storeUser(key, *grid);
        }
    }
    return tracks::writeDocument(folder_, analysisDoc, jorv::track::encodeTrack(a));
}

// Reading may also write: a grid in the old numbering is converted against the stored analysis and
// saved, so this happens once. Without an analysis that has a tempo, it is returned as it stands
// and the conversion waits for a later call.
UserGrid TrackCache::user(const std::string& key)
{
    if (!tracks::isKey(key))
        return {};
    const auto text = tracks::readDocument(userFile(key));
    if (!text)
        return {};
    auto grid = tracks::decodeUser(*text);
    if (!grid)
        return {};
    if (grid->numbering <= 1) {
        const auto a = analysis(key);
        if (a && a->bpm > 0.0) {
            tracks::migrateUser(*grid, a->firstDownbeatSec, a->bpm, std::nullopt, a->phraseBar);
            storeUser(key, *grid);
        }
    }
    return *grid;
}

// An empty grid is stored by having no document, so clearing the last setting deletes the file;
// when there was none, that already counts as success.
bool TrackCache::storeUser(const std::string& key, const UserGrid& grid)
{
    if (!tracks::isKey(key))
        return false;
    const juce::File file = userFile(key);
    if (grid.empty()) {
        if (file.existsAsFile())
            return file.deleteFile();
        return true;
    }
    return tracks::writeDocument(folder_, file, tracks::encodeUser(grid));
}

std::optional<jorv::track::TrackAnalysis> TrackCache::regrid(const std::string& key) const
{
    if (!tracks::isKey(key))
        return std::nullopt;
    const auto text = tracks::readDocument(regridFile(key));
    if (!text)
        return std::nullopt;
    return jorv::track::decodeTrack(*text);
}

bool TrackCache::storeRegrid(const std::string& key, const jorv::track::TrackAnalysis& a)
{
    if (!tracks::isKey(key))
        return false;
    return tracks::writeDocument(folder_, regridFile(key), jorv::track::encodeTrack(a));
}

// The timing a song should be used with: the analysis itself when the user changed neither tempo
// nor downbeat, else the stored regrid if it still fits those values, else the analysis with its
// times recomputed. Without an analysis there is nothing, even if a user grid exists.
std::optional<jorv::track::TrackAnalysis> TrackCache::effective(const std::string& key)
{
    auto a = analysis(key);
    if (!a)
        return std::nullopt;
    const UserGrid grid = user(key);
    if (!grid.bpm && !grid.firstDownbeatSec)
        return a;
    const double b = grid.bpm ? *grid.bpm : a->bpm;
    const double f = grid.firstDownbeatSec ? *grid.firstDownbeatSec : a->firstDownbeatSec;
    if (auto r = regrid(key); r && tracks::regridFits(*r, b, f))
        return r;
    return tracks::retimed(std::move(*a), grid);
}

// Size and time must both match, so an entry written before the file changed is not taken for the
// present content; lookupAny() returns it all the same.
std::optional<IndexEntry> TrackCache::lookup(const std::string& path, std::uint64_t size, std::int64_t modified) const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto it = index_.find(path);
    if (it == index_.end() || it->second.size != size || it->second.modified != modified)
        return std::nullopt;
    return it->second;
}

std::optional<IndexEntry> TrackCache::lookupAny(const std::string& path) const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto it = index_.find(path);
    if (it == index_.end())
        return std::nullopt;
    return it->second;
}

void TrackCache::remember(const IndexEntry& entry)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    auto& stored = index_[entry.path];
    IndexEntry incoming = entry;
    // An entry that comes without a key keeps the known one as long as size and time are the same.
    // Once either differs the old key is dropped, as it belongs to other content.
    if (incoming.key.empty() && stored.size == incoming.size && stored.modified == incoming.modified)
        incoming.key = stored.key;
    // An unchanged entry leaves the dirty flag alone, so going through a known library again
    // causes no write.
    if (stored == incoming)
        return;
    stored = std::move(incoming);
    dirty_ = true;
}

bool TrackCache::saveIndex()
{
    std::string text;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (!dirty_)
            return true;
        text = tracks::indexText(index_);
        // Cleared under the same lock that made the text, so an entry remembered during the write
        // sets it again and goes out with the next save. The write itself runs unlocked, so
        // lookups do not wait for the disk.
        dirty_ = false;
    }
    return tracks::writeDocument(folder_, folder_.getChildFile("index.tsv"), text);
}

int TrackCache::indexSize() const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(index_.size());
}

} // namespace jorv::ui
