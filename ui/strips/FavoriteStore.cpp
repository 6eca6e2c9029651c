/*
 * Keeps player presets as JSON files in one folder and maintains a sorted list of their names.
 * Saving cleans the name, turns the preset into text with toJson() and replaces the target file;
 * loading cleans the name the same way, looks it up in a fresh folder listing and hands the text
 * to fromJson(). The member names is filled by rescan() and extended by save(), while load(),
 * modifiedMs() and remove() search the disk, so they don't depend on an earlier rescan(). The
 * helpers come in pairs, one writing a var and one reading it back with defaults, so a key changed
 * in one must change in the other.
 */
#include "ui/strips/FavoriteStore.h"

#include "app/JsonRead.h"
#include "app/Utf8Text.h"
#include "jorv/library/TextLines.h"
#include "services/project/ProjectJson.h"
#include "ui/strips/PresetName.h"
#include "ui/strips/StoreFiles.h"

#include <algorithm>

namespace jorv::ui {

namespace pj = projectjson;

namespace {

constexpr std::string_view kFavouriteFileExt = ".jorvplayer";
const juce::String kNotAFavourite = "not an Jorv Studio favourite";

bool favouriteIsObject(const juce::var& v)
{
    return !v.isArray() && v.getDynamicObject() != nullptr;
}

// Compares upper-cased copies, so "apple" comes before "Banana". Names that differ only in case
// count as equal, and std::sort promises no order between them.
void sortFavouriteNames(juce::StringArray& names)
{
    std::sort(names.begin(), names.end(),
        [](const juce::String& a, const juce::String& b) { return a.toUpperCase() < b.toUpperCase(); });
}

// Writes transpose and wild only when they differ from the defaults favouriteCrateFromVar() fills
// in. A pick with transpose 0 and wild false becomes just its path and still reads back the same.
juce::var favouritePickVar(const wholeplayer::Pick& pick)
{
    pj::ObjectBuilder o;
    o.add("path", pick.path);
    if (pick.transpose != 0)
        o.add("transpose", pick.transpose);
    if (pick.wild)
        o.add("wild", true);
    return o.build();
}

juce::var favouriteCrateVar(const std::vector<wholeplayer::Pick>& crate)
{
    juce::Array<juce::var> list;
    for (const wholeplayer::Pick& pick : crate)
        list.add(favouritePickVar(pick));
    return juce::var(list);
}

// Every element gives a pick, defaults where a key is missing; no array gives none.
std::vector<wholeplayer::Pick> favouriteCrateFromVar(const juce::var& value)
{
    std::vector<wholeplayer::Pick> crate;
    if (const juce::Array<juce::var>* list = value.getArray())
        for (const juce::var& e : *list)
            crate.push_back({pj::textAt(e, "path"), pj::getI(e, "transpose", 0), pj::getB(e, "wild", false)});
    return crate;
}

// padCrates and padPick are written as parallel arrays: element n of both belongs to pad n. Empty
// pads are written too, because skipping one would shift the pads after it.
juce::var favouriteCardVar(const wholeplayer::Card& card)
{
    pj::ObjectBuilder o;
    o.add("name", card.name);
    if (!card.child.empty())
        o.add("child", card.child);
    o.add("crate", favouriteCrateVar(card.crate));
    o.add("pick", card.pick);
    juce::Array<juce::var> padCrates;
    juce::Array<juce::var> padPick;
    for (std::size_t pad = 0; pad < card.padCrates.size(); ++pad) {
        padCrates.add(favouriteCrateVar(card.padCrates[pad]));
        padPick.add(card.padPick[pad]);
    }
    o.add("padCrates", juce::var(padCrates));
    o.add("padPick", juce::var(padPick));
    o.add("synthChosen", card.synthChosen);
    o.add("modeBeforeSynth", card.modeBeforeSynth);
    o.add("modeBeforeKit", card.modeBeforeKit);
    o.add("handLoaded", card.handLoaded);
    return o.build();
}

// Modes 0 to 4 pass; anything else, such as -1 or 7 from an edited file, becomes 0.
int favouriteMode(int mode)
{
    return mode >= 0 && mode <= 4 ? mode : 0;
}

// Reads leniently: a value that isn't an object gives a default card, and missing keys give
// defaults.
wholeplayer::Card favouriteCardFromVar(const juce::var& value)
{
    wholeplayer::Card card;
    if (!favouriteIsObject(value))
        return card;
    card.name = pj::textAt(value, "name");
    card.child = pj::textAt(value, "child");
    card.crate = favouriteCrateFromVar(pj::valueAt(value, "crate"));
    // A negative index becomes 0, so -3 reads as 0.
    card.pick = std::max(0, pj::getI(value, "pick", 0));
    // The smaller of the two sizes bounds the loop: surplus entries in the file are ignored, and
    // pads the file lacks keep their defaults.
    if (const juce::Array<juce::var>* list = pj::valueAt(value, "padCrates").getArray())
        for (int pad = 0; pad < std::min(list->size(), static_cast<int>(card.padCrates.size())); ++pad)
            card.padCrates[static_cast<std::size_t>(pad)] = favouriteCrateFromVar(list->getReference(pad));
    if (const juce::Array<juce::var>* list = pj::valueAt(value, "padPick").getArray())
        for (int pad = 0; pad < std::min(list->size(), static_cast<int>(card.padPick.size())); ++pad)
            card.padPick[static_cast<std::size_t>(pad)] = std::max(0, pj::intOf(list->getReference(pad), 0));
    card.synthChosen = pj::getB(value, "synthChosen", false);
    card.modeBeforeSynth = favouriteMode(pj::getI(value, "modeBeforeSynth", 0));
    card.modeBeforeKit = favouriteMode(pj::getI(value, "modeBeforeKit", 0));
    card.handLoaded = pj::getB(value, "handLoaded", false);
    return card;
}

// Mute and solo are left out of a favourite. They are cleared on a copy, so the caller's player is
// untouched, and then their keys are removed from the built object, which the var shares by
// reference.
juce::var favouritePlayerVar(const SessionData::Player& player)
{
    SessionData::Player copy = player;
    copy.mute = false;
    copy.solo = false;
    juce::var object = pj::playerVar(copy, true);
    object.getDynamicObject()->removeProperty("mute");
    object.getDynamicObject()->removeProperty("solo");
    return object;
}

} // namespace

// Reads nothing from disk; the existing favourites are listed once rescan() runs.
FavoriteStore::FavoriteStore(juce::File favoritesFolder)
    : folder(std::move(favoritesFolder))
{
}

// Builds and sorts a separate list first, then moves it over names, so favourites whose files have
// gone drop out.
void FavoriteStore::rescan()
{
    juce::StringArray found;
    for (const storefiles::Entry& e : storefiles::list(storefiles::pathOf(folder), kFavouriteFileExt, kMaxName))
        if (!e.name.empty())
            found.addIfNotAlreadyThere(juce::String(e.name));
    sortFavouriteNames(found);
    names = std::move(found);
}

juce::String FavoriteStore::cleanName(const juce::String& typed)
{
    return juce::String(cleanPresetName(typed.toStdString(), kMaxName));
}

juce::File FavoriteStore::fileFor(const juce::String& name) const
{
    // data() can serve as a C string here only because the view covers a whole literal, which ends
    // in a null.
    return folder.getChildFile(name + juce::String(kFavouriteFileExt.data()));
}

juce::String FavoriteStore::toJson(const wholeplayer::Preset& preset)
{
    pj::ObjectBuilder o;
    o.add("kind", std::string("jorv-player"));
    o.add("version", 1);
    o.add("name", preset.name);
    o.add("player", favouritePlayerVar(preset.player));
    // false spreads the JSON over several lines; 15 is the most decimal places a number gets.
    o.add("card", favouriteCardVar(preset.card));
    // The framework's writer ends its lines with CR LF; the file keeps LF.
    return juce::JSON::toString(o.build(), false, 15).replace("\r\n", "\n");
}

// Fills a local preset and moves it out last, so on failure the caller's preset is unchanged and
// error says why.
bool FavoriteStore::fromJson(const juce::String& text, wholeplayer::Preset& preset, juce::String& error)
{
    juce::var root;
    juce::String why;
    if (!readJson(text, root, why) || !favouriteIsObject(root) || !pj::valueAt(root, "kind").isString()
        || pj::valueAt(root, "kind").toString() != "jorv-player") {
        error = kNotAFavourite;
        return false;
    }
    // A missing version reads as 0 and is accepted, as is 1; 2 or more is refused.
    if (pj::getI(root, "version", 0) > 1) {
        error = "this favourite was saved by a newer Jorv Studio";
        return false;
    }
    const juce::var player = pj::valueAt(root, "player");
    if (!favouriteIsObject(player)) {
        error = "the favourite holds no player";
        return false;
    }
    wholeplayer::Preset read;
    read.name = pj::textAt(root, "name");
    read.player = pj::playerFromVar(player);
    read.card = favouriteCardFromVar(pj::valueAt(root, "card"));
    preset = std::move(read);
    return true;
}

// The name is checked before the folder is created, so an empty one leaves the disk alone. names
// changes only after the file is written.
bool FavoriteStore::save(const wholeplayer::Preset& preset, juce::String& error)
{
    const std::string clean = cleanPresetName(preset.name, kMaxName);
    if (clean.empty()) {
        error = "a favourite needs a name";
        return false;
    }
    if (!storefiles::makeFolder(storefiles::pathOf(folder))) {
        error = "could not create " + folder.getFullPathName();
        return false;
    }
    wholeplayer::Preset copy = preset;
    // The cleaned name goes into the file as well, so the stored name and the file name agree.
    copy.name = clean;
    const juce::File target = fileFor(juce::String(clean));
    if (!storefiles::replace(storefiles::pathOf(target), toJson(copy).toStdString())) {
        error = "could not write " + target.getFullPathName();
        return false;
    }
    names.addIfNotAlreadyThere(juce::String(clean));
    sortFavouriteNames(names);
    return true;
}

std::optional<wholeplayer::Preset> FavoriteStore::load(const juce::String& name, juce::String* error) const
{
    const std::string clean = cleanPresetName(name.toStdString(), kMaxName);
    const auto dir = storefiles::pathOf(folder);
    const auto files
        = storefiles::named(storefiles::list(dir, kFavouriteFileExt, kMaxName), dir, clean, kFavouriteFileExt);
    if (files.empty()) {
        if (error != nullptr)
            *error = "no favourite called " + juce::String(clean);
        return std::nullopt;
    }
    // The file found is the favourite: a damaged one does not let another file stand in.
    const auto bytes = storefiles::read(files.front(), kJsonMaxBytes);
    wholeplayer::Preset preset;
    // Preset for the cases where fromJson() never runs: an unreadable file or bytes that fail the
    // text check. fromJson() overwrites it with its own reason.
    juce::String why = kNotAFavourite;
    if (!bytes || !jorv::library::detail::isPathText(*bytes) || !fromJson(fromUtf8(*bytes), preset, why)) {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    }
    // The name asked for wins over the one stored inside the file, which may differ if the file
    // was renamed by hand.
    preset.name = clean;
    return preset;
}

// Gives 0 when no file matches the name.
std::int64_t FavoriteStore::modifiedMs(const juce::String& name) const
{
    const std::string clean = cleanPresetName(name.toStdString(), kMaxName);
    const auto dir = storefiles::pathOf(folder);
    const auto files
        = storefiles::named(storefiles::list(dir, kFavouriteFileExt, kMaxName), dir, clean, kFavouriteFileExt);
    return files.empty() ? 0 : storefiles::modifiedMs(files.front());
}

// Deletes every file that matches the cleaned name, not just the first one load() would use.
bool FavoriteStore::remove(const juce::String& name, int* deleted)
{
    const std::string clean = cleanPresetName(name.toStdString(), kMaxName);
    const auto dir = storefiles::pathOf(folder);
    std::error_code ec;
    int count = 0;
    for (const auto& file :
        storefiles::named(storefiles::list(dir, kFavouriteFileExt, kMaxName), dir, clean, kFavouriteFileExt))
        if (std::filesystem::remove(file, ec))
            ++count;
    if (deleted != nullptr)
        *deleted = count;
    rescan();
    // Success is judged by listing the folder again: true means no match is left, even if there
    // was none to begin with. The deleted count tells those cases apart.
    return storefiles::named(storefiles::list(dir, kFavouriteFileExt, kMaxName), dir, clean, kFavouriteFileExt).empty();
}

// Compares two players in memory; neither the folder nor names is involved.
juce::StringArray FavoriteStore::differences(
    const SessionData::Player& a, const SessionData::Player& b, bool withMuteSolo)
{
    return pj::differingKeys(a, b, withMuteSolo);
}

} // namespace jorv::ui
