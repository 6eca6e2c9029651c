/*
 * Picks the library sample a strip plays, steps it through alternatives and writes hand-set tags
 * back to the library. A strip number is first turned into a player number, which indexes the
 * book's paths and crates and the cursors in crateIndex. cycleSample walks a crate parked by
 * parkMasterCrate or randomizeSlot, and falls back to the strip's whole library cell when no crate
 * entry can be loaded. A sample pick then goes in a fixed order: load, pitch to the key, seat the
 * loop key, sync the strip. Kit rolls go out through setKit instead, and tag edits end in
 * commitSampleTags.
 */
#include "ui/create/StripPicks.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/SampleMetaEditorModel.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/library/SortRows.h"
#include "jorv/library/TextLines.h"
#include "jorv/pick/Ranking.h"
#include "services/ai/AiConfig.h"
#include "services/ai/BandGroove.h"
#include "services/master/MasterRules.h"
#include "services/project/FileKinds.h"
#include "services/project/LoadRules.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace diag = jorv::ui::diag;

namespace {

const juce::String spEmDash = juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 "));
const juce::String spDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));

// These are compared with the raw mode number a player's state holds, so they must stay equal to
// the numbers the engine uses.
constexpr int spLoopMode = 0;
constexpr int spSliceMode = 2;
constexpr int spSynthMode = 3;
constexpr int spKitMode = 4;

// The file name of a path without its folders and its extension.
juce::String spStem(const std::string& path)
{
    const std::string name = jorv::library::fileName(path);
    // A leading dot is not taken as the start of an extension: "kick.wav" gives "kick", while
    // ".hidden" stays whole instead of becoming an empty name.
    const auto dot = name.find_last_of('.');
    // A name that is not UTF-8 shows its bad bytes as U+FFFD, so the log stays readable.
    return jorv::ui::pathForLog(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}

// A regular file (or a link to one) is there to load.
bool spFileThere(const juce::String& path)
{
    // The error_code overload makes an unreadable or vanished path answer false instead of
    // throwing, so a walk over many files can go on to the next entry.
    std::error_code ec;
    const std::filesystem::path p(path.toStdString());
    return !path.isEmpty() && std::filesystem::is_regular_file(p, ec);
}

// Only rows whose path is path text can name a file to load (see outsideFile).
void spKeepPathText(std::vector<const jorv::library::SampleTags*>& rows)
{
    // The rows that stay keep their order, and null rows go too, so code after this call can
    // dereference each row without asking.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                   [](const jorv::library::SampleTags* r) {
                       return r == nullptr || !jorv::library::detail::isPathText(r->path);
                   }),
        rows.end());
}

} // namespace

namespace jorv::ui {

// Gives the full path to store in a crate, or nullopt when outsideFile refuses the text. Whether
// the file exists is not asked here; rollKitPads asks playableFile for that.
std::optional<juce::String> StripPicks::crateText(const std::string& path)
{
    const auto file = jorv::ui::outsideFile(path);
    if (!file)
        return std::nullopt;
    return file->getFullPathName();
}

// Adds the existence check to outsideFile's: nullopt covers both a path that was refused and a
// file that is not on the disk.
std::optional<juce::File> StripPicks::playableFile(const juce::String& path)
{
    auto file = jorv::ui::outsideFile(path.toStdString());
    if (!file || !file->existsAsFile())
        return std::nullopt;
    return file;
}


// Describes the project in the terms library rows are scored by: whole BPM, root name and scale
// word. The double modulo brings a negative root into 0 to 11, so -1 becomes 11 and not an index
// below zero.
jorv::library::Target StripPicks::currentTarget() const
{
    jorv::library::Target target;
    target.bpm = static_cast<int>(std::lround(transport.bpm()));
    target.root = std::string(jorv::ui::create::sharpName(((host.keyRoot() % 12) + 12) % 12));
    target.scale = std::string(jorv::ui::master::moodWord(host.mood()));
    return target;
}

// Null means the ranking gets no ring of recent samples. Otherwise the pointer leads to the tag
// library's own ring, not to a copy, so it is good only as long as that library.
const jorv::library::RecentRing* StripPicks::avoidRing() const
{
    const jorv::ui::AiConfig config;
    return config.avoid_repeats ? &tagLibrary.recent : nullptr;
}

// Sets the pitch from toC, the shift that brings the sample to C, and the project's key. Call it
// after the load: it reads the player's tags and its pitch as the load left them, and before the
// load both would belong to the previous sample.
void StripPicks::pitchRootedToKey(int player, int toC, const juce::String& label)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    const float before = state.pitchSemitones.get();
    // Only a pitched sample that states its root moves with the key; a drum loop or a sample
    // of no stated root stays at its own pitch, as the load left it.
    const jorv::library::SampleTags& row = host.tagsOfPlayer(player);
    const bool hasRoot = row.root.known() && !row.root.value->empty();
    // A sample with no known instrument goes in as -1, and toC counts as a stated root only when
    // the root is both known and not empty.
    const float after
        = jorv::ui::load::rootedPitch(row.instrument.value.value_or(-1), hasRoot, toC, host.keyRoot(), host.writtenRoot());
    state.pitchSemitones.set(after);
    host.logKeyPitch(label, player, before, after, -2);
}

// Collects the harmony maps a candidate is measured against: strips of the current bank that play
// in loop mode, hold a sample of families 4 to 7 and have a calculable map. `counts` can leave
// players out; an empty function leaves none out. Without a project key the result is nullopt,
// while an empty `against` list is still a valid context.
std::optional<jorv::library::FitContext> StripPicks::fitContext(const std::function<bool(int)>& counts)
{
    const auto key = jorv::ui::master::projectKey(host.keyRoot(), host.mood());
    if (!key)
        return std::nullopt;
    jorv::library::FitContext context;
    // The lookup holds a pointer into hearPass, so the context must not outlive it.
    context.mapOf = [maps = &hearPass.maps](const std::string& path) { return maps->find(path); };
    context.key = *key;
    context.weight = 0.6;
    for (int strip = 0; strip < kStrips; ++strip) {
        const int p = playerOf(strip);
        if (p >= kPlayers || (counts && !counts(p)))
            continue;
        const auto i = static_cast<std::size_t>(p);
        if (book.samplePaths[i].isEmpty() || engine.players[i]->mode.get() != spLoopMode)
            continue;
        const auto& tags = host.tagsOfPlayer(p);
        // The sample's own tagged instrument decides the family; the book's family for the strip
        // stands in only when the instrument is unknown.
        const int family = tags.instrument.known() ? jorv::library::familyOf(*tags.instrument.value) : book.family[i];
        if (family < 4 || family > 7)
            continue;
        const auto map = hearPass.maps.find(book.samplePaths[i].toStdString());
        // The master's map weighs 2.0 and the others 1.0, so a clash with the master costs a
        // candidate more than the same clash with another strip.
        if (map != nullptr && jorv::harmony::calculator::calculable(*map))
            context.against.push_back({map, p == host.masterSlot() ? 2.0 : 1.0, map->name});
    }
    return context;
}

// Writes one log line and changes nothing. `wordsRow` is optional: when given, the line also tells
// whether a choice by tags alone would have been the same sample.
void StripPicks::logFit(const juce::String& stage, int player, const jorv::library::SampleTags& row,
    const jorv::library::FitContext& context, const jorv::library::SampleTags* wordsRow)
{
    const jorv::library::RowFit fit = jorv::library::rowFit(row, context);
    juce::String line = "fit: " + stage + " strip " + juce::String(player + 1) + " " + spStem(row.path) + " -- ";
    if (fit.fit)
        line << "FIT " << jorv::ui::bandgroove::fixed(*fit.fit, 1) << " (" << jorv::ui::fromUtf8(fit.line) << ")";
    else if (fit.calculable)
        line << "FIT - (nothing to fit against yet)";
    else
        line << "no map: by words";
    // Only a move of +1 or more needs its sign added; a negative number prints its own minus and
    // zero stays bare.
    line << ", MOVE " << (fit.move >= 1 ? "+" : "") << fit.move << " into " << jorv::ui::fromUtf8(context.key.name);
    if (wordsRow != nullptr)
        line << (wordsRow->path == row.path ? juce::String(" | words alone: the same")
                                            : " | words alone: " + spStem(wordsRow->path));
    diag::log(line);
}

// Fills the player's crate with the sample that is loaded, then the library rows that rank best by
// fit. True means there is at least one alternative to step to. The early returns leave the book
// untouched, but a crate holding only the loaded sample is still stored and answers false.
bool StripPicks::parkMasterCrate(int player, int depth)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(player);
    const std::string loaded = book.samplePaths[i].toStdString();
    const jorv::library::SampleTags* row = loaded.empty() ? nullptr : tagLibrary.store.find(loaded);
    jorv::library::Slot slot;
    // The book's instrument wins, then the loaded row's tag, then -1 for unknown. fitRanks decides
    // on this slot whether ranking by fit applies at all.
    slot.instrument = book.instrument[i] >= 0      ? book.instrument[i]
        : row != nullptr && row->instrument.known() ? *row->instrument.value
                                                    : -1;
    if (!jorv::library::fitRanks(slot))
        return false;
    std::vector<const jorv::library::SampleTags*> candidates;
    for (const auto* r : tagLibrary.store.candidates(book.family[i], slot.instrument, book.instrumentName[i]))
        if (r != nullptr && r->path != loaded && r->kind.value != jorv::library::Kind::OneShot)
            candidates.push_back(r);
    spKeepPathText(candidates);
    // The player itself is left out here because its loaded sample is added by hand below;
    // counting it in both places would weigh it twice.
    auto context = fitContext([player](int q) { return q != player; });
    if (!context)
        return false;
    // Counted before the loaded sample joins the list, so the log gives the number of other strips
    // only.
    const std::size_t band = context->against.size();
    if (const auto map = loaded.empty() ? nullptr : hearPass.maps.find(loaded);
        map != nullptr && jorv::harmony::calculator::calculable(*map))
        context->against.push_back({map, 2.0, map->name});
    jorv::library::Target target = currentTarget();
    target.genre = build.sheet.recipe.target.genre;
    const auto ranked = jorv::library::rankedOf(
        candidates, target, slot, static_cast<unsigned>(build.seed), depth, avoidRing(), &*context);

    std::vector<CratePick> crate;
    // Entry 0 is the sample playing now, so cursor 0 matches what is heard and a walk round the
    // crate comes back to it. With nothing loaded its path is empty, and cycleSample passes over
    // it because spFileThere refuses empty paths.
    crate.push_back({book.samplePaths[i], row != nullptr ? jorv::library::transposeToC(*row) : 0, false});
    juce::String names;
    for (const auto* r : ranked) {
        crate.push_back({jorv::ui::fromUtf8(r->path), jorv::library::transposeToC(*r), false});
        names << (names.isEmpty() ? "" : ", ") << spStem(r->path);
    }
    // The copy has to come before the move, and the return value reads the book's copy because
    // `crate` has been moved from by then.
    book.crates[i] = crate;
    book.masterCrates[i] = std::move(crate);
    crateIndex[i] = 0;
    diag::log("fit: master crate for strip " + juce::String(player + 1) + ", by FIT against " + spStem(loaded) + " and "
        + juce::String(static_cast<int>(band)) + " of the band: " + names);
    return book.crates[i].size() > 1;
}

// Steps a strip by `step`, forward or back. Synth and kit players hand a nonzero step to the host;
// step 0 goes on to the sample walks in every mode and tries the current position again.
void StripPicks::cycleSample(int strip, int step)
{
    if (strip < 0 || strip >= kStrips)
        return;
    const int p = playerOf(strip);
    if (p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    auto& state = *engine.players[i];
    const int mode = state.mode.get();
    if (step != 0 && mode == spSynthMode) {
        host.cycleSynthPreset(strip, step);
        return;
    }
    if (step != 0 && mode == spKitMode) {
        host.cycleKit(strip, step);
        return;
    }
    const bool isMaster = p == host.masterSlot();
    // A master loop without a crate gets one on the first press, ranked by fit. If that leaves the
    // crate empty, the library walk below takes over.
    if (isMaster && book.crates[i].empty() && mode == spLoopMode)
        parkMasterCrate(p, 9);
    const auto sync = [this, strip] { host.syncStrip(strip); };

    // The crate walk: the next entry whose file is still there.
    const auto& crate = book.crates[i];
    const int n = static_cast<int>(crate.size());
    int found = -1;
    for (int tries = 0, position = crateIndex[i]; tries < n; ++tries) {
        // The first try moves by `step`, and later tries go on in the same direction past missing
        // files. With 4 entries, cursor 3 and step 1 give 0, and cursor 0 with step -1 gives 3.
        // Step 0 tests the current entry first and then advances by 1, otherwise it would test the
        // same missing file n times.
        position = ((position + (tries == 0 || step != 0 ? step : 1)) % n + n) % n;
        if (spFileThere(crate[static_cast<std::size_t>(position)].path)) {
            found = position;
            break;
        }
    }
    if (found >= 0) {
        // Copied before the load because `crate` is a reference into the book; the pick and the
        // first path must not depend on what the load does to it.
        const CratePick pick = crate[static_cast<std::size_t>(found)];
        const juce::String first = crate.front().path;
        crateIndex[i] = found;
        host.loadInto(strip, juce::File(pick.path));
        const std::string path = pick.path.toStdString();
        const jorv::library::SampleTags* row = tagLibrary.store.find(path);
        // Only logs how the swapped-in loop fits. The crate's first sample joins at weight 2.0,
        // the weight parkMasterCrate gave it when ranking, so the logged fit is measured against
        // the same anchor.
        if (isMaster && found != 0 && row != nullptr && pick.path != first) {
            if (auto context = fitContext([p](int q) { return q != p; })) {
                if (const auto map = hearPass.maps.find(first.toStdString());
                    map != nullptr && jorv::harmony::calculator::calculable(*map))
                    context->against.push_back({map, 2.0, map->name});
                logFit("master swap", p, *row, *context, nullptr);
            }
        }
        pitchRootedToKey(p, pick.transpose, "crate walk: rooted to C + KEY");
        host.seatLoopKey(p, nullptr);
        // When this player is the one the band takes its groove from, a new loop brings a new
        // groove, so the others are locked again to it.
        if (p == build.groovePlayer && host.bandGroove()) {
            const auto choice = jorv::ui::bandgroove::choose(
                hearPass.grooves.find(path), jorv::library::fileName(path), build.sheet.swing);
            host.relockBand(choice.groove, jorv::ui::fromUtf8(choice.reason));
        }
        sync();
        host.setStatus(juce::String(found + 1) + " of " + juce::String(n) + " in the crate"
                + (pick.wild ? spDot + "wild" : spDot + "ranked"),
            theme::green);
        return;
    }

    // The library walk: every row of the strip's cell, best for the project first.
    auto rows = tagLibrary.store.candidates(book.family[i], book.instrument[i], book.instrumentName[i]);
    spKeepPathText(rows);
    if (rows.empty()) {
        const int instrument = book.instrument[i];
        host.setStatus(instrument < 0 || instrument >= jorv::library::kInstrumentCount
                ? juce::String("nothing indexed for this family")
                : "nothing indexed for "
                    + juce::String(jorv::library::kInstruments[static_cast<std::size_t>(instrument)]),
            theme::green);
        return;
    }
    const jorv::library::Target target = currentTarget();
    std::vector<std::pair<float, const jorv::library::SampleTags*>> ranked;
    for (const auto* r : rows)
        ranked.emplace_back(jorv::library::score(*r, target), r);
    // Equal scores are ordered by path, so the list comes out the same on each press while target
    // and library stay the same. The cursor is only a position in this list and relies on that.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second->path < b.second->path;
    });
    const int count = static_cast<int>(ranked.size());
    const int position = ((crateIndex[i] + step) % count + count) % count;
    // The cursor moves before the file is checked. A missing file is reported and loads nothing,
    // but the next press goes past it instead of stopping there again.
    crateIndex[i] = position;
    const jorv::library::SampleTags& row = *ranked[static_cast<std::size_t>(position)].second;
    const juce::String path = jorv::ui::fromUtf8(row.path);
    if (!spFileThere(path)) {
        host.setStatus("missing: " + jorv::ui::pathForLog(jorv::library::fileName(row.path)), theme::green);
        return;
    }
    host.loadInto(strip, juce::File(path));
    pitchRootedToKey(p, jorv::library::transposeToC(row), "the arrows walk: rooted to C + KEY");
    host.seatLoopKey(p, &row);
    sync();
    host.setStatus(juce::String(position + 1) + " of " + juce::String(count), theme::green);
}

// Loads a random sample from the strip's cell, or rolls the pads of a kit whose cell is empty.
// False means nothing was found to load.
bool StripPicks::randomizeSlot(int strip)
{
    if (strip < 0 || strip >= kStrips)
        return false;
    const int p = playerOf(strip);
    if (p >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(p);
    const auto& slot = createSettings.slots[static_cast<std::size_t>(strip)];
    const int mode = engine.players[i]->mode.get();
    const bool cellEmpty = slot.family < 0 && slot.instrument < 0;

    std::vector<const jorv::library::SampleTags*> candidates;
    // The sources are tried in this order: a strip set to random draws on the whole library except
    // full tracks, a kit with no cell rolls pads, a strip with no cell uses what the book says it
    // plays, and the rest use the cell from the CREATE settings. Those settings go by strip, the
    // book by player.
    if (slot.random) {
        for (const auto& row : tagLibrary.store.rows)
            if (!jorv::library::isTrack(row))
                candidates.push_back(&row);
    } else if (mode == spKitMode && cellEmpty) {
        if (!rollKitPads(p))
            return false;
        host.syncStrip(strip);
        return true;
    } else if (cellEmpty) {
        candidates = tagLibrary.store.candidates(book.family[i], book.instrument[i], book.instrumentName[i]);
    } else {
        candidates = tagLibrary.store.candidates(slot.family, slot.instrument, slot.word);
    }
    spKeepPathText(candidates);
    if (candidates.empty())
        return false;

    // The rows that suit the player's mode; all of them when none does.
    std::vector<const jorv::library::SampleTags*> kept;
    for (const auto* row : candidates) {
        const bool known = row->kind.known();
        const bool loop = row->kind.value == jorv::library::Kind::Loop;
        // Slice mode takes any kind and loop mode only loops; the other modes take what is not a
        // loop. A row of unknown kind passes in every mode.
        if (mode == spSliceMode || !known || (mode == spLoopMode ? loop : !loop))
            kept.push_back(row);
    }
    if (kept.empty())
        kept = candidates;

    // The strip number is mixed into the clock so that strips rolled within the same millisecond
    // still get different orders.
    std::mt19937 random((static_cast<std::uint32_t>(strip + 1) * 0x9E3779B9u) ^ juce::Time::getMillisecondCounter());
    // Swaps each place with a random one from itself to the end, which gives every order the same
    // chance. The loop after it can then simply take the first usable row.
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        std::uniform_int_distribution<std::size_t> pick(k, kept.size() - 1);
        std::swap(kept[k], kept[pick(random)]);
    }
    const std::string playing = book.samplePaths[i].toStdString();
    const jorv::library::SampleTags* chosen = nullptr;
    // The sample already playing is passed over so a roll is heard as a change, unless it is the
    // only candidate; then it is loaded again.
    for (const auto* row : kept)
        if (spFileThere(jorv::ui::fromUtf8(row->path)) && (row->path != playing || kept.size() == 1)) {
            chosen = row;
            break;
        }
    if (chosen == nullptr)
        return false;

    // The strip takes on the cell of what was drawn, so a later library walk in cycleSample steps
    // through that instrument. A sample of unknown instrument leaves the cell as it was.
    if (chosen->instrument.known()) {
        const int instrument = *chosen->instrument.value;
        book.instrument[i] = instrument;
        book.family[i] = jorv::library::familyOf(instrument);
        book.instrumentName[i] = chosen->user_instrument.known() ? *chosen->user_instrument.value : std::string();
        host.setStripSlot(strip, book.family[i], instrument, book.instrumentName[i]);
    }
    const jorv::library::SampleTags row = *chosen; // the load may merge into the store
    host.loadInto(strip, juce::File(jorv::ui::fromUtf8(row.path)));
    pitchRootedToKey(p, jorv::library::transposeToC(row), "pick: rooted to C + KEY");
    host.seatLoopKey(p, &row);

    std::vector<CratePick> crate;
    crate.push_back({jorv::ui::fromUtf8(row.path), jorv::library::transposeToC(row), false});
    for (const auto* other : kept) {
        if (crate.size() >= 10)
            break;
        if (other->path != row.path)
            crate.push_back({jorv::ui::fromUtf8(other->path), jorv::library::transposeToC(*other), false});
    }
    book.crates[i] = std::move(crate);
    crateIndex[i] = 0;
    host.syncStrip(strip);
    diag::log("rnd strip " + juce::String(strip + 1) + ": " + jorv::ui::pathForLog(jorv::library::fileName(row.path))
        + " from " + juce::String(static_cast<int>(kept.size())) + " candidates");
    return true;
}

// Rolls each of the eight pads from its own candidates. False means no pad got a sample and the
// kit was not set, though the pad crates and cursors have been reset by then.
bool StripPicks::rollKitPads(int player)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(player);
    std::mt19937 random(static_cast<std::uint32_t>(
        (static_cast<std::uint32_t>(player + 1) * 2654435769u) ^ juce::Time::getMillisecondCounter()));
    // Works on a copy, so a pad that finds no candidate keeps its present sample and the player
    // gets the kit in one call at the end.
    jorv::SessionData::Player::Kit kit = book.kits[i];
    kit.name.clear();
    int rolled = 0;
    for (std::size_t pad = 0; pad < 8; ++pad) {
        auto candidates = jorv::library::padCandidates(tagLibrary.store, static_cast<int>(pad));
        std::shuffle(candidates.begin(), candidates.end(), random);
        auto& crate = book.padCrates[i][pad];
        crate.clear();
        host.setPadCursor(player, static_cast<int>(pad), 0);
        const std::string& current = book.kits[i].paths[pad];
        for (const auto* row : candidates) {
            if (crate.size() >= 10)
                break;
            const auto text = row != nullptr ? crateText(row->path) : std::nullopt;
            if (!text || !playableFile(*text))
                continue;
            // The count is of all candidates, before missing files are dropped. If the only others
            // are missing, the crate stays empty and the pad keeps the sample it has.
            if (candidates.size() > 1 && row->path == current)
                continue;
            crate.push_back({*text, 0, true});
        }
        if (!crate.empty()) {
            kit.paths[pad] = crate.front().path.toStdString();
            ++rolled;
        }
    }
    if (rolled == 0)
        return false;
    host.setKit(player, kit, false, "RND, " + juce::String(rolled) + " pads rolled", -1, true);
    // Players are numbered across banks, so the bank's share is taken off to name the strip: in
    // bank 0, player 2 is strip 3.
    diag::log("rnd strip " + juce::String(player - host.bank() * kStrips + 1) + ": a kit, " + juce::String(rolled)
        + " pads rolled from their own instruments");
    return true;
}

// Null when the strip holds no sample or its file is not in the library. The pointer leads into
// the store, so the callers here copy the row before they change or keep it.
const jorv::library::SampleTags* StripPicks::libraryRowFor(int strip)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers || book.samplePaths[static_cast<std::size_t>(p)].isEmpty())
        return nullptr;
    return tagLibrary.store.find(book.samplePaths[static_cast<std::size_t>(p)].toStdString());
}

// The row is merged in memory first and the listeners are told in either case. If the file cannot
// be written, the new tags still apply in the running program, and false says only that they were
// not saved.
bool StripPicks::commitSampleTags(const jorv::library::SampleTags& row, const juce::String& message)
{
    tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
    const bool written = tagLibrary.save();
    // The settings window's library table re-reads it, and whoever else listens.
    host.libraryChanged();
    if (written)
        host.setStatus(message, theme::green);
    else
        host.setStatus("could not write tags.csv", theme::red);
    return written;
}

bool StripPicks::saveSampleBpm(int strip, double bpm)
{
    const jorv::library::SampleTags* found = libraryRowFor(strip);
    // NaN needs the isfinite test because both range comparisons are false for it. The range is
    // checked before rounding: 39.6 is refused although it would round to 40, and 92.5 is stored
    // as 93.
    if (found == nullptr || !std::isfinite(bpm) || bpm < 40.0 || bpm > 300.0)
        return false;
    jorv::library::SampleTags row = *found;
    const int whole = static_cast<int>(std::lround(bpm));
    row.bpm.set(whole, 1.0f, jorv::library::Source::User);
    return commitSampleTags(
        row, "saved " + juce::String(whole) + " BPM for " + jorv::ui::pathForLog(jorv::library::fileName(row.path)));
}

void StripPicks::editSampleMeta(int strip, const juce::String& genre)
{
    const jorv::library::SampleTags* found = libraryRowFor(strip);
    if (found == nullptr)
        return;
    // What the editor hands back may come after the bank was switched (then the strip's BPM
    // field is left alone) or after the stored row moved on (a pass, a tagging run): only the
    // fields the user changed go onto the row as it is stored then.
    const int player = playerOf(strip);
    // Copied because the editor may answer much later. This snapshot is what the edit is compared
    // with to find the fields the user changed.
    const jorv::library::SampleTags opened = *found;
    const std::weak_ptr<char> alive = life;
    // The callback may outlive this object, so it tests the weak pointer before it touches any
    // member.
    const auto commit = [this, alive, strip, player, opened](const jorv::library::SampleTags& edited) {
        if (alive.expired())
            return;
        const auto changed = jorv::ui::metaedit::changedFields(opened, edited);
        const juce::String name = jorv::ui::pathForLog(jorv::library::fileName(edited.path));
        if (changed.empty()) {
            diag::log("sample tags: " + name + " unchanged");
            return;
        }
        const auto* stored = tagLibrary.store.find(edited.path);
        // If a pass stores a root while the user changes only the BPM, both survive. A row that
        // has left the store is rebuilt from the snapshot.
        const auto row = jorv::ui::metaedit::applyEdit(stored != nullptr ? *stored : opened, opened, edited);
        juce::StringArray fields;
        for (const auto& f : changed)
            fields.add(f);
        diag::log("sample tags: " + name + " set by hand: " + fields.joinIntoString(", "));
        commitSampleTags(row, "saved tags for " + name);
        if (row.bpm.known() && playerOf(strip) == player)
            host.showStripBpm(strip, static_cast<float>(*row.bpm.value));
    };
    diag::log("sample tags: editing " + jorv::ui::pathForLog(jorv::library::fileName(opened.path)));
    host.editTags(opened, commit, genre);
}

} // namespace jorv::ui
