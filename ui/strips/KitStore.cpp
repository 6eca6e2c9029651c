/*
 * Keeps drum kits as text files in a user folder and its producer subfolder. format and parse
 * convert between a kit and its text, while KitStore finds the files of a name through storefiles.
 * Both saves go through write, then remove the producer files that no longer count, then rescan.
 * Lookups by load and fileFor go to the disk on each call; the name lists and the kits cached by
 * reference show the state of an earlier read until rescan renews the lists and empties the cache.
 */
#include "ui/strips/KitStore.h"

#include "app/JsonRead.h"
#include "app/Utf8Text.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/PadDuck.h"
#include "jorv/library/TextLines.h"
#include "jorv/state/sources/KitState.h"
#include "ui/strips/PresetName.h"
#include "ui/strips/StoreFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace jorv::ui {

namespace fs = std::filesystem;

namespace {

// saveUser and saveProducer spell this extension out when they build a file name; the three must
// agree, or a saved kit would not be listed.
constexpr std::string_view kKitFileExt = ".jorvkit";
constexpr int kKitPadCount = SessionData::kKitPads;

// The indices of `times` newest first; equal times keep their order.
std::vector<int> kitNewestFirst(const std::vector<std::int64_t>& times)
{
    std::vector<int> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return times[static_cast<std::size_t>(a)] > times[static_cast<std::size_t>(b)]; });
    return order;
}

// The names a folder holds, each with its files in the order a load takes them and the time
// of the file a load reads, in listing order.
struct KitName {
    std::string name;
    std::vector<fs::path> files;
    std::int64_t modified = 0;
};

// Several files can stand for one name, so a name already collected is skipped and its single
// entry carries all of its files.
std::vector<KitName> kitNames(const fs::path& dir)
{
    const std::vector<storefiles::Entry> entries = storefiles::list(dir, kKitFileExt, kitfile::kMaxName);
    std::vector<KitName> names;
    for (const storefiles::Entry& e : entries) {
        if (e.name.empty()
            || std::any_of(names.begin(), names.end(), [&](const KitName& n) { return n.name == e.name; }))
            continue;
        KitName n {e.name, storefiles::named(entries, dir, e.name, kKitFileExt), 0};
        // front() needs at least one file; the name asked for was taken from the same entries.
        n.modified = storefiles::modifiedMs(n.files.front());
        names.push_back(std::move(n));
    }
    return names;
}

// Entry i is the time of names[i], so indices sorted by these times can be used on `names`
// directly.
std::vector<std::int64_t> kitTimes(const std::vector<KitName>& names)
{
    std::vector<std::int64_t> times;
    for (const KitName& n : names)
        times.push_back(n.modified);
    return times;
}

// substr stops at the end of a short line, which then simply compares unequal.
bool kitLineStarts(std::string_view line, std::string_view word)
{
    return line.substr(0, word.size()) == word;
}

// A decimal integer as the kit file's numbers are read: leading blanks, a sign, digits up to
// the first other character; no digits read as 0. Held far outside the pad range rather than
// overflowing.
long long kitInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    // The cap is applied at every digit, so the product stays near ten billion at most and cannot
    // overflow. "12x" gives 12, and a long run of digits gives 1000000000, which the pad range
    // check then refuses.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1000000000LL);
    return negative ? -value : value;
}

// Clamps while still a double: a number such as 1e300 does not fit a float, so it must be cut to
// the range before the conversion.
float kitNumber(std::string_view text, float lo, float hi)
{
    const double v = jsonTextNumber(text); // never NaN or infinite
    return static_cast<float>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

// to_chars ignores the locale, so the decimal sign is a point on every system. The largest float
// has 39 digits before the point, so 64 characters hold any finite value.
std::string kitDecimals(float value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0.000");
}

// Splits "N rest" after a line's word: the pad number (1 to 8) and the rest; none when there
// is no space after the number or the number is out of range.
std::optional<std::pair<int, std::string_view>> kitPadAndRest(std::string_view afterWord)
{
    // Only the first space splits, so the rest may hold spaces itself: "3 0.500 My Kit/a.wav"
    // gives 3 and "0.500 My Kit/a.wav". The returned view points into the caller's text.
    const std::size_t space = afterWord.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const long long pad = kitInteger(afterWord.substr(0, space));
    if (pad < 1 || pad > kKitPadCount)
        return std::nullopt;
    return std::pair {static_cast<int>(pad), afterWord.substr(space + 1)};
}

} // namespace

namespace kitfile {

// For times {10, 30, 20} and keep 2 the order is 1, 2, 0 and the result is {0}. A negative keep
// counts as 0 and returns every index; a keep beyond the size returns none.
std::vector<int> oldestBeyond(const std::vector<std::int64_t>& modifiedMs, int keep)
{
    std::vector<int> order = kitNewestFirst(modifiedMs);
    order.erase(order.begin(), order.begin() + std::min<std::ptrdiff_t>(std::max(keep, 0), std::ssize(order)));
    return order;
}

std::string format(const SessionData::Player::Kit& kit)
{
    std::string text = "jorvkit 1\nname " + kit.name + "\n";
    for (int p = 0; p < kKitPadCount; ++p) {
        const auto i = static_cast<std::size_t>(p);
        float volume = kit.volumes[i];
        // clamp would let a NaN through, since its comparisons are false, so it is replaced first.
        if (std::isnan(volume))
            volume = 1.0f;
        volume = std::clamp(volume, 0.0f, KitState::kMaxPadVolume);
        if (volume == 0.0f)
            volume = 0.0f; // no "-0.000"
        text += "pad " + std::to_string(p + 1) + " " + kitDecimals(volume);
        // The path comes last on its line, so its spaces need no quoting. Without a path the
        // separating space is left out too.
        if (!kit.paths[i].empty())
            text += " " + kit.paths[i];
        text += "\n";
    }
    for (int p = 0; p < kKitPadCount; ++p) {
        const float drive = kit.drives[static_cast<std::size_t>(p)];
        // The floor is where three decimals stop rounding to zero: 0.0005 is written as 0.001,
        // anything less would be written as 0.000.
        if (drive >= kDriveFloor) // false for a NaN
            text += "drive " + std::to_string(p + 1) + " " + kitDecimals(std::min(drive, 1.0f)) + "\n";
    }
    // Any value other than 1 and 2 is written as KICK, matching parse, which reads any other word
    // as 0.
    text += kit.keySource == 1 ? "key KIT\n" : kit.keySource == 2 ? "key OFF\n" : "key KICK\n";
    std::string duck;
    // The table decides which pads can duck by choice; a flag set on another pad is not written,
    // and parse would not take it either.
    for (int p = 0; p < kKitPadCount; ++p)
        if (library::kPadDuck[static_cast<std::size_t>(p)] == 1 && kit.ducks[static_cast<std::size_t>(p)])
            duck += std::string(" ") + library::kKitPadTable[static_cast<std::size_t>(p)].name;
    if (!duck.empty())
        text += "duck" + duck + "\n";
    return text;
}

// Consumes the text line by line. A pad or drive without a valid line keeps the value of a fresh
// Kit, and when a pad is given twice the later valid line wins.
std::optional<SessionData::Player::Kit> parse(std::string_view text)
{
    SessionData::Player::Kit kit;
    bool isKit = false;
    while (!text.empty()) {
        // Without a further line feed, find gives npos and min turns it into the text's size, so
        // the last line needs no line end. The min below likewise keeps remove_prefix within the
        // text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty())
            continue;
        // Accepts CRLF files. Only one CR is taken off; another one left in a path makes the pad
        // line invalid below.
        if (line.back() == '\r')
            line.remove_suffix(1);
        if (kitLineStarts(line, "key ")) {
            kit.keySource = line == "key KIT" ? 1 : line == "key OFF" ? 2 : 0;
        } else if (kitLineStarts(line, "duck ")) {
            std::string_view rest = line.substr(5);
            while (true) {
                const std::size_t space = rest.find(' ');
                // After the last space has been passed, `space` is npos and substr takes the whole
                // remainder, so the last word is matched before the loop ends. Unknown words are
                // ignored.
                const std::string_view word = rest.substr(0, space);
                for (int p = 0; p < kKitPadCount; ++p)
                    if (library::kPadDuck[static_cast<std::size_t>(p)] == 1
                        && word == library::kKitPadTable[static_cast<std::size_t>(p)].name)
                        kit.ducks[static_cast<std::size_t>(p)] = true;
                if (space == std::string_view::npos)
                    break;
                rest.remove_prefix(space + 1);
            }
        } else if (kitLineStarts(line, "drive ")) {
            if (const auto padRest = kitPadAndRest(line.substr(6)))
                kit.drives[static_cast<std::size_t>(padRest->first - 1)] = kitNumber(padRest->second, 0.0f, 1.0f);
        } else if (kitLineStarts(line, "pad ")) {
            const auto padRest = kitPadAndRest(line.substr(4));
            if (!padRest)
                continue;
            const std::string_view rest = padRest->second;
            const std::size_t space = rest.find(' ');
            // For "pad 2 0.800 My Kit/a b.wav" the rest is "0.800 My Kit/a b.wav": the volume ends
            // at its first space and all that follows is the path. With no space the whole rest is
            // the volume.
            const std::string_view path = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            // A path that cannot name a file of ours, or that no kit file can hold, is a
            // damaged line.
            if (!jorv::library::detail::isPathText(path) || path.find('\r') != std::string_view::npos)
                continue;
            const auto i = static_cast<std::size_t>(padRest->first - 1);
            kit.volumes[i] = kitNumber(rest.substr(0, space), 0.0f, KitState::kMaxPadVolume);
            kit.paths[i] = std::string(path);
            isKit = true;
        }
    }
    if (!isKit)
        return std::nullopt;
    return kit;
}

// A CR is refused as well as a line feed: at the end of a path parse would take it off as part of
// the line end, and elsewhere it would reject the line. The pad is named by its number from 1, as
// in the file.
juce::String pathFault(const SessionData::Player::Kit& kit)
{
    for (int p = 0; p < kKitPadCount; ++p)
        if (kit.paths[static_cast<std::size_t>(p)].find_first_of("\r\n") != std::string::npos)
            return "the path of pad " + juce::String(p + 1) + " holds a line break, which a kit file cannot keep";
    return {};
}

} // namespace kitfile

KitStore::KitStore(juce::File kitFolder)
    : folder(std::move(kitFolder))
{
}

void KitStore::rescan()
{
    juce::StringArray users;
    for (const KitName& n : kitNames(storefiles::pathOf(folder)))
        users.add(juce::String(n.name));
    // Clean names are upper case: comparing their upper-case forms orders them by code.
    std::sort(users.begin(), users.end(),
        [](const juce::String& a, const juce::String& b) { return a.toUpperCase() < b.toUpperCase(); });

    juce::StringArray producers;
    const std::vector<KitName> made = kitNames(storefiles::pathOf(producerFolder()));
    // Only limits the list; the folder may hold more names until saveProducer removes the oldest.
    for (const int i : kitNewestFirst(kitTimes(made))) {
        if (producers.size() >= kitfile::kProducerKeep)
            break;
        producers.add(juce::String(made[static_cast<std::size_t>(i)].name));
    }

    userKits = std::move(users);
    producerKits = std::move(producers);
    // This destroys the kits that reference() has handed out, so its pointers must not be kept
    // across a rescan. The raised generation marks that moment.
    referenceCache.clear();
    ++generation;
}

juce::String KitStore::cleanName(const juce::String& typed)
{
    return juce::String(cleanPresetName(typed.toStdString(), kitfile::kMaxName));
}

// Lists the folder again on each call, so it also finds files added since the last rescan.
juce::File KitStore::fileFor(const juce::File& inFolder, const juce::String& name) const
{
    const fs::path dir = storefiles::pathOf(inFolder);
    const auto files = storefiles::named(
        storefiles::list(dir, kKitFileExt, kitfile::kMaxName), dir, name.toStdString(), kKitFileExt);
    return files.empty() ? juce::File() : storefiles::fileOf(files.front());
}

std::optional<KitStore::Kit> KitStore::load(const juce::String& name) const
{
    const std::string wanted = name.toStdString();
    for (const juce::File& dir : {folder, producerFolder()}) {
        const fs::path path = storefiles::pathOf(dir);
        const auto files
            = storefiles::named(storefiles::list(path, kKitFileExt, kitfile::kMaxName), path, wanted, kKitFileExt);
        if (files.empty())
            continue;
        // The file found is the kit; a damaged one does not let another file stand in.
        const auto text = storefiles::read(files.front(), kitfile::kMaxFileBytes);
        // A file that cannot be read ends the search in the same way as one that does not parse.
        std::optional<Kit> kit = text ? kitfile::parse(*text) : std::nullopt;
        if (kit)
            kit->name = wanted;
        return kit;
    }
    return std::nullopt;
}

const KitStore::Kit* KitStore::reference(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    // An entry holding no kit records a miss, which spares a missing name from searching both
    // folders on every call.
    if (const auto it = referenceCache.find(name); it != referenceCache.end())
        return it->second ? &*it->second : nullptr;
    std::optional<Kit> kit;
    // Stored names are plain ASCII: other bytes name no kit.
    if (const auto text = pathFromUtf8(name))
        kit = load(*text);
    const auto [it, added] = referenceCache.emplace(name, std::move(kit));
    // Map entries stay in place when others are added, so this pointer holds until the cache is
    // cleared.
    return it->second ? &*it->second : nullptr;
}

// Checks the paths before touching the disk, so a refused kit does not even create the folder. It
// does not rescan: after a direct call the lists and the cache are unchanged until rescan is
// called.
bool KitStore::write(const juce::File& target, const Kit& kit, juce::String& error)
{
    if (const juce::String fault = kitfile::pathFault(kit); fault.isNotEmpty()) {
        error = fault;
        return false;
    }
    const juce::File parent = target.getParentDirectory();
    if (!storefiles::makeFolder(storefiles::pathOf(parent))) {
        error = "could not create " + parent.getFullPathName();
        return false;
    }
    if (!storefiles::replace(storefiles::pathOf(target), kitfile::format(kit))) {
        error = "could not write " + target.getFullPathName();
        return false;
    }
    return true;
}

bool KitStore::saveUser(const juce::String& name, Kit kit, juce::String& error)
{
    const juce::String clean = cleanName(name);
    // A name that cleaning would alter is refused here, whereas saveProducer goes on with the
    // cleaned form.
    if (clean.isEmpty() || clean != name) {
        error = "a kit name is up to 12 letters or digits";
        return false;
    }
    kit.name = clean.toStdString();
    // The producer files are removed only after this write succeeds, so a failed save leaves the
    // producer's kit available.
    if (!write(folder.getChildFile(clean + ".jorvkit"), kit, error))
        return false;
    // The user's kit takes the name over: every producer file that stands for it goes.
    const fs::path made = storefiles::pathOf(producerFolder());
    // A failed removal is not reported. load still returns the user's kit, because it searches the
    // user folder first.
    std::error_code ec;
    for (const fs::path& file :
        storefiles::named(storefiles::list(made, kKitFileExt, kitfile::kMaxName), made, kit.name, kKitFileExt))
        fs::remove(file, ec);
    rescan();
    return true;
}

// Leaves a user kit of the same name alone; load keeps returning that one.
bool KitStore::saveProducer(const juce::String& name, Kit kit, juce::String& error)
{
    const juce::String clean = cleanName(name);
    if (clean.isEmpty()) {
        error = "the producer's kit had no name";
        return false;
    }
    kit.name = clean.toStdString();
    if (!write(producerFolder().getChildFile(clean + ".jorvkit"), kit, error))
        return false;
    // Keeps the 30 newest names, each dated by the file a load reads; an older name goes
    // with every file that stands for it, so none of them can come back in its place.
    const std::vector<KitName> made = kitNames(storefiles::pathOf(producerFolder()));
    std::error_code ec;
    // The indices refer to `made`, which stays unchanged while the files are deleted.
    for (const int i : kitfile::oldestBeyond(kitTimes(made), kitfile::kProducerKeep))
        for (const fs::path& file : made[static_cast<std::size_t>(i)].files)
            fs::remove(file, ec);
    rescan();
    return true;
}

} // namespace jorv::ui
