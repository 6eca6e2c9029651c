#include "ui/create/SheetLanding.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/state/engine/SongPlan.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/DegreeRender.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/harmony/PartCleanup.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/LibraryFolders.h"
#include "jorv/library/NoteName.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/pick/Crates.h"
#include "jorv/pick/Ranking.h"
#include "services/master/MasterRules.h"
#include "ui/create/CreateSong.h"
#include "ui/create/SongOptions.h"
#include "ui/create/StripPicks.h"
#include "services/project/FileKinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace diag = jorv::ui::diag;

namespace jorv::ui {

namespace {

constexpr int kLoopMode = 0, kOneShotMode = 1, kSliceMode = 2, kSynthMode = 3, kKitMode = 4;

const juce::String kLineDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));
const juce::String kDash = juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 "));

// Text from the library or a reply as the interface shows it: bytes that are not UTF-8 (a
// folder's name may hold any) show as U+FFFD rather than spoiling the line.
juce::String sectionName(int section)
{
    return section >= 0 && section < static_cast<int>(jorv::ui::AiProducer::kSectionNames.size())
        ? juce::String(jorv::ui::AiProducer::kSectionNames[static_cast<std::size_t>(section)])
        : juce::String("?");
}

// Bars of a part: its beats over four, rounded, at least 1 and at most 8.
int barsOf(double beats)
{
    return std::clamp(static_cast<int>(std::lround(beats * 0.25)), 1, 8);
}

// A playing part makes its player poly when notes sound together and mono when none do; a
// SYNTH player is never made mono this way. Going mono releases the held voices with the
// same three writes the engine makes when it silences a player's poly voices.
void polyByNotes(jorv::PlayerState& state, const std::vector<jorv::Note>& notes, int mode)
{
    const bool chords = jorv::library::hasSimultaneousNotes(notes);
    if (chords == state.poly.get() || (!chords && mode == kSynthMode))
        return;
    state.poly.set(chords);
    if (!chords) {
        state.heldKeys[0].store(0);
        state.heldKeys[1].store(0);
        state.voiceGeneration.fetch_add(1);
    }
}

bool songPlanned(const jorv::ui::AiProducer::Sheet& sheet)
{
    return sheet.song.anchor >= 0 && !sheet.song.sections.empty();
}

// The "build: plan landed" line: tempo, key, chords, sheet, swing and energy, heroes, folders,
// each strip's sound and role, and the producer kit's pads.
juce::String planLandedLine(const jorv::ui::AiProducer::Sheet& sheet, int rootPitch)
{
    const auto& target = sheet.recipe.target;
    juce::String line = "build: plan landed";
    if (target.bpm)
        line << kLineDot << *target.bpm << " bpm";
    if (target.root) {
        line << kLineDot << jorv::ui::fromUtf8(*target.root);
        if (target.scale)
            line << " " << jorv::ui::fromUtf8(*target.scale);
    }
    if (!sheet.progression.empty()) {
        line << juce::String(juce::CharPointer_UTF8(" \xc2\xb7"));
        for (const auto& step : sheet.progression)
            line << " " << jorv::ui::fromUtf8(jorv::library::chordName(step, rootPitch));
    }
    if (!sheet.genre_sheet.empty())
        line << kLineDot << "sheet " << jorv::ui::fromUtf8(sheet.genre_sheet);
    line << kLineDot << "swing " << sheet.swing << " (stored)" << kLineDot << "energy " << sheet.energy;
    if (sheet.master >= 0) {
        line << kLineDot << "hero strip " << (sheet.master + 1);
        if (sheet.hero2 >= 0)
            line << " + " << (sheet.hero2 + 1);
    }
    if (target.folder)
        line << kLineDot << "folder " << jorv::ui::fromUtf8(target.folder->name);
    for (std::size_t i = 0; i < 8; ++i)
        if (const auto& own = sheet.recipe.slots[i].folder)
            line << kLineDot << "strip " << static_cast<int>(i + 1) << " folder " << jorv::ui::fromUtf8(own->name);
    line << kLineDot << "slots:";
    for (std::size_t i = 0; i < 8; ++i) {
        const int instrument = sheet.recipe.slots[i].instrument;
        if (instrument < 0) {
            line << " -";
            continue;
        }
        if (sheet.engine[i] == jorv::ui::AiProducer::kSynth)
            line << " SYNTH:" << jorv::ui::fromUtf8(sheet.preset[i]).replace(" ", "_");
        else if (sheet.engine[i] == jorv::ui::AiProducer::kKit)
            line << " KIT";
        else
            line << " " << (instrument < 18 ? jorv::library::kInstruments[static_cast<std::size_t>(instrument)] : "?");
        if (sheet.role[i] != jorv::ui::band::Role::none) {
            line << "=" << juce::String(jorv::ui::band::roleWord(sheet.role[i])).replace(" ", "_");
            if (sheet.addedByBand[i])
                line << "+";
        }
    }
    if (sheet.briefOwnBand)
        line << kLineDot << "band: the brief's own";
    for (std::size_t k = 0; k < 8; ++k)
        if (sheet.engine[k] == jorv::ui::AiProducer::kKit) {
            line << kLineDot << "kit on strip " << static_cast<int>(k + 1) << " \"" << sheet.kit[k].name << "\" pads";
            for (int pad = 0; pad < 8; ++pad)
                if ((sheet.kit[k].padMask >> pad) & 1)
                    line << " " << (pad + 1);
            break;
        }
    return line;
}

} // namespace

void SheetLanding::applySheet(const jorv::ui::AiProducer::Sheet& sheet)
{
    const auto& target = sheet.recipe.target;
    const int rootPitch = target.root ? jorv::library::semitoneOf(*target.root) : -1;
    diag::log(planLandedLine(sheet, rootPitch));

    // The band check's notes, and the groove every sequenced part locks to.
    for (const auto& note : sheet.bandNotes)
        diag::log("build: band check: " + jorv::ui::fromUtf8(note));
    if (!sheet.grooveReason.empty())
        diag::log("build: every sequenced part locks to " + jorv::ui::fromUtf8(sheet.grooveReason));

    // What the later landings need, afresh: the sheet, its groove and swing, no FX notes or
    // cells, the top loop's player, the seed and the writers still to answer.
    build.sheet = sheet;
    host.setBandGroove(sheet.bandGroove);
    build.swing = sheet.swing;
    song.forgetFx();
    build.topLoopPlayer = -1;
    for (int i = 0; i < kStrips; ++i)
        if (sheet.role[static_cast<std::size_t>(i)] == jorv::ui::band::Role::topLoop)
            build.topLoopPlayer = build.player(i);
    build.progress = {};
    build.progress.seed = sheet.seed != 0 ? static_cast<std::uint32_t>(sheet.seed) : juce::Time::getMillisecondCounter();
    build.seed = static_cast<int>(build.progress.seed & 0x7fffffffu);
    for (std::size_t i = 0; i < 8; ++i) {
        const int writer = sheet.sectionOf[i];
        if (writer < 0)
            continue;
        build.progress.writersPending |= 1 << writer;
        build.progress.arpPending[i] = sheet.engine[i] != jorv::ui::AiProducer::kKit && sheet.role[i] == jorv::ui::band::Role::arp;
    }
    build.arrangersPending = sheet.song.anchor >= 0 && sheet.song.sections.size() >= 2 ? build.progress.writersPending : 0;
    build.song = SongBuild {};

    // The sheet's tempo and key; the players move with the key.
    if (target.bpm)
        transport.setBpm(static_cast<double>(*target.bpm));
    if (rootPitch >= 0) {
        const int oldKey = host.keyRoot();
        const juce::String mood = target.scale ? jorv::ui::fromUtf8(*target.scale)
                                               : juce::String(jorv::ui::master::moodWord(host.mood()));
        host.setKeyAndMood(rootPitch, mood);
        host.retuneToKey(oldKey, rootPitch);
        host.setWrittenRoot(rootPitch);
    }

    // Each strip's instrument and family, with an empty crate; kept and notes-only strips stay.
    for (int i = 0; i < kStrips; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const int instrument = sheet.recipe.slots[s].instrument;
        if (instrument < 0 || instrument > 17 || sheet.kept[s] || sheet.notesOnly[s])
            continue;
        const auto p = static_cast<std::size_t>(build.player(i));
        book.instrument[p] = instrument;
        book.family[p] = jorv::library::familyOf(instrument);
        book.instrumentName[p] = sheet.recipe.slots[s].userInstrument;
        if (build.bank == host.bank())
            host.setStripSlot(i, book.family[p], instrument, book.instrumentName[p]);
        book.crates[p].clear();
        picks.crateIndex[p] = 0;
    }

    // The master leads no longer; the last song's options go.
    if (host.masterSlot() >= 0)
        host.setMaster(host.masterSlot());
    options.forgetOptions();
    options.refreshOptionRow();

    // The master chords.
    auto mcp = host.progressionFromSheet(sheet);
    if (mcp.options.empty())
        diag::log("mcp: this sheet has no chords -- the last MCP stands");
    else
        host.setProgression(std::move(mcp), "CREATE, " + jorv::ui::fromUtf8(sheet.progressionSource));

    // A planned song gets its row in the scene grid; then the status line.
    if (songPlanned(sheet))
        song.landSongRow(sheet);
    buildStatus({});
}

// What a section's strips are drawn from: the build's seed, its search recipe, the recent
// ring it avoids, the FIT context and each strip's measured fit, and a crate of rows per strip.
struct SheetLanding::SectionCrates {
    unsigned seed = 0;
    jorv::library::Recipe recipe;
    const jorv::library::RecentRing* ring = nullptr;
    std::optional<jorv::library::FitContext> fit;
    std::array<jorv::library::FitContext, 8> fits {};
    std::array<std::vector<jorv::library::CrateEntry>, 8> rows;
};

void SheetLanding::applySection(const jorv::ui::AiProducer::SectionResult& result)
{
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;

    // This section's writer has answered.
    if (result.section >= 0 && result.section < 31)
        build.progress.writersPending &= ~(1 << result.section);

    SectionCrates crates = sectionCrates(result);
    regrooveLoopCrates(result, crates);
    if (songPlanned(sheet))
        orderFxCrates(result, crates);
    putProducerPicksFirst(result, crates);

    std::vector<std::string> served;
    const bool something = landSectionStrips(result, crates, served);

    // The master.
    const int masterStrip = sheet.master;
    if (sheet.anchor != jorv::library::Anchor::automatic && masterStrip >= 0 && masterStrip < kStrips
        && result.mine[static_cast<std::size_t>(masterStrip)])
        host.setMaster(build.player(masterStrip), sheet.anchor);

    // The progression's loops are picked again for what landed.
    host.repickProgressionLoops();

    // What was served is remembered.
    if (!served.empty()) {
        for (const auto& path : served)
            tagLibrary.recent.record(path);
        tagLibrary.saveRecent();
    }

    // A strip that sounds starts the transport.
    if (something && !transport.playing.load())
        transport.setPlaying(true);

    logSection(result);

    // Arpeggios whose writers have answered; once all have, the song's anchor is taken.
    const bool allLanded = build.progress.writersPending == 0;
    landArps(allLanded);
    if (allLanded && build.song.row >= 0 && !build.song.anchorCaptured)
        song.captureSongAnchor();
    buildStatus({});
}

SheetLanding::SectionCrates SheetLanding::sectionCrates(const jorv::ui::AiProducer::SectionResult& result)
{
    // The section's crates, from its search recipe.
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;
    SectionCrates crates;
    crates.seed = build.progress.seed;
    crates.recipe = jorv::ui::AiProducer::searchRecipe(sheet, result);
    const jorv::ui::AiConfig config;
    crates.ring = config.avoid_repeats ? &tagLibrary.recent : nullptr;
    // FIT is measured against the build's strips outside this section whose writer has
    // landed (or that have none); the strips of another bank never count.
    const int pending = build.progress.writersPending;
    crates.fit = picks.fitContext([&](int p) {
        const int s = p - build.bank * kStrips;
        if (s < 0 || s >= kStrips || result.mine[static_cast<std::size_t>(s)])
            return false;
        const int w = sheet.sectionOf[static_cast<std::size_t>(s)];
        return w < 0 || ((pending >> w) & 1) == 0;
    });
    crates.rows = jorv::library::pickCrates(tagLibrary.store, crates.recipe, crates.seed, crates.ring,
        crates.fit ? &*crates.fit : nullptr, crates.fit ? &crates.fits : nullptr, nullptr);
    return crates;
}

void SheetLanding::regrooveLoopCrates(const jorv::ui::AiProducer::SectionResult& result, SectionCrates& crates)
{
    // Groove loops again, by their measured grooves.
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;
    const auto& recipe = crates.recipe;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto role = sheet.role[i];
        if (!result.mine[i] || recipe.slots[i].instrument < 0
            || (role != jorv::ui::band::Role::drumLoop && role != jorv::ui::band::Role::topLoop))
            continue;
        jorv::library::GrooveContext groove;
        groove.grooveOf = [this](const std::string& path) { return hearPass.grooves.find(path); };
        groove.noKick = role == jorv::ui::band::Role::topLoop;
        if (role == jorv::ui::band::Role::drumLoop && host.bandGroove()) {
            groove.swing = host.bandGroove()->swing16;
            groove.matchSwing = true;
        }
        crates.rows[i] = jorv::library::mixCrate(tagLibrary.store, recipe.target, recipe.slots[i], crates.seed,
            crates.ring, static_cast<unsigned>(i + 1), nullptr, &groove, jorv::library::CrateDepth::standard);
    }
}

void SheetLanding::orderFxCrates(const jorv::ui::AiProducer::SectionResult& result, SectionCrates& crates)
{
    // The FX sample of each FX strip, for the song's seams.
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;
    for (std::size_t i = 0; i < 8; ++i) {
        auto& crate = crates.rows[i];
        if (!result.mine[i] || sheet.role[i] != jorv::ui::band::Role::fx || !sheet.pickPath[i].empty() || crate.empty())
            continue;
        std::vector<jorv::ui::fxplan::Candidate> candidates;
        for (const auto& entry : crate)
            candidates.push_back({entry.tags != nullptr ? entry.tags->path : std::string(),
                entry.tags != nullptr ? hearPass.shapes.find(entry.tags->path) : std::nullopt});
        std::string why;
        const int k = jorv::ui::fxplan::choose(candidates, sheet.song, transport.bpm(), 64, &why);
        if (k > 0)
            std::rotate(crate.begin(), crate.begin() + k, crate.begin() + k + 1);
        std::stable_partition(crate.begin() + 1, crate.end(), [this](const jorv::library::CrateEntry& e) {
            if (e.tags == nullptr)
                return false;
            const auto shape = hearPass.shapes.find(e.tags->path);
            return shape && shape->shape != jorv::fx::Kind::none;
        });
        diag::log("build: strip " + juce::String(static_cast<int>(i + 1)) + " FX: " + jorv::ui::fromUtf8(why));
    }
}

void SheetLanding::putProducerPicksFirst(const jorv::ui::AiProducer::SectionResult& result, SectionCrates& crates)
{
    // The producer's picks first.
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;
    for (std::size_t i = 0; i < 8; ++i) {
        if (!result.mine[i] || sheet.pickPath[i].empty())
            continue;
        jorv::ui::AiProducer::putPickFirst(crates.rows[i], tagLibrary.store, sheet.pickPath[i]);
        diag::log("build: strip " + juce::String(static_cast<int>(i + 1))
            + (sheet.pick[i].empty() ? juce::String(" plays the loop the band's groove was locked to first")
                                     : " plays the producer's pick " + jorv::ui::fromUtf8(sheet.pick[i]) + " first"));
    }
}

bool SheetLanding::landSectionStrips(
    const jorv::ui::AiProducer::SectionResult& result, const SectionCrates& crates, std::vector<std::string>& served)
{
    // Each strip of the section.
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;
    bool something = false;
    const bool shown = build.bank == host.bank();
    // A strip that took a sound or a playing part starts with the transport (from the next
    // bar when it already runs), as a strip started by hand would.
    const auto refresh = [this, shown](std::size_t strip, bool sounds) {
        auto& player = *engine.players[static_cast<std::size_t>(build.player(static_cast<int>(strip)))];
        if (sounds && player.playState.get() == 0)
            player.launchCommand.store(1, std::memory_order_relaxed);
        if (shown)
            host.syncStrip(static_cast<int>(strip));
    };
    for (std::size_t i = 0; i < 8; ++i) {
        if (!result.mine[i])
            continue;
        const int p = build.player(static_cast<int>(i));
        const auto pi = static_cast<std::size_t>(p);
        folderNotes[pi] = {};

        if (sheet.notesOnly[i]) {
            applyPartTo(p, i, result);
            refresh(i, !result.parts[i].notes.empty());
            something = something || !result.parts[i].notes.empty();
            continue;
        }
        if (sheet.engine[i] == jorv::ui::AiProducer::kKit || sheet.engine[i] == jorv::ui::AiProducer::kSynth) {
            // A producer kit, or a synth preset (a preset not found keeps the sound).
            bool loaded = false;
            if (sheet.engine[i] == jorv::ui::AiProducer::kKit) {
                for (auto& path : landProducerKit(p, static_cast<int>(i), sheet, crates.seed))
                    served.push_back(std::move(path));
                loaded = book.kits[pi].loaded();
            } else {
                loaded = host.applySynthPreset(p, jorv::ui::fromUtf8(sheet.preset[i]));
            }
            if (loaded) {
                ++build.progress.landed;
                something = true;
            }
            applyPartTo(p, i, result);
            refresh(i, loaded);
            continue;
        }
        if (!landSampleCrate(i, result, crates, served))
            continue;
        refresh(i, true);
        something = true;
    }
    return something;
}

bool SheetLanding::landSampleCrate(std::size_t i, const jorv::ui::AiProducer::SectionResult& result,
    const SectionCrates& crates, std::vector<std::string>& served)
{
    // A sample crate: the strip's crate filled, its first playable pick loaded and rooted to
    // C, then its part; false when no pick of the crate plays.
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;
    const unsigned seed = crates.seed;
    const auto& recipe = crates.recipe;
    const int p = build.player(static_cast<int>(i));
    const auto pi = static_cast<std::size_t>(p);
    auto& state = *engine.players[pi];
    auto& crate = book.crates[pi];
    crate.clear();
    std::vector<const jorv::library::SampleTags*> crateTags; // the row of each pick
    for (const auto& entry : crates.rows[i]) {
        const auto text = entry.tags != nullptr ? StripPicks::crateText(entry.tags->path) : std::nullopt;
        if (!text)
            continue;
        crate.push_back({*text, jorv::library::transposeToC(*entry.tags), entry.wild});
        crateTags.push_back(entry.tags);
        served.push_back(entry.tags->path);
    }
    const auto& folder = recipe.slots[i].folder ? recipe.slots[i].folder : recipe.target.folder;
    if (folder) {
        const auto under = std::count_if(crates.rows[i].begin(), crates.rows[i].end(),
            [&](const auto& e) { return e.tags != nullptr && jorv::library::isUnderFolder(e.tags->path, *folder); });
        folderNotes[pi] = kLineDot + "folder " + jorv::ui::fromUtf8(folder->name) + " "
            + juce::String(static_cast<int>(under)) + "/" + juce::String(static_cast<int>(crate.size()));
    }
    picks.crateIndex[pi] = 0;
    int chosen = -1;
    std::optional<juce::File> file;
    for (std::size_t k = 0; k < crate.size() && chosen < 0; ++k)
        if ((file = StripPicks::playableFile(crate[k].path)))
            chosen = static_cast<int>(k);
    if (chosen < 0)
        return false;
    const CratePick& pick = crate[static_cast<std::size_t>(chosen)];
    host.loadIntoPlayer(p, *file);
    host.logKeyPitch("crate pick: rooted to C", p, state.pitchSemitones.get(), static_cast<float>(pick.transpose), -2);
    state.pitchSemitones.set(static_cast<float>(pick.transpose));
    host.seatLoopKey(p, nullptr);
    picks.crateIndex[pi] = chosen;
    ++build.progress.landed;
    if (sheet.role[i] == jorv::ui::band::Role::fx && songPlanned(sheet))
        song.placeFxNotes(p, pick.path);
    if (crates.fit && jorv::library::fitRanks(recipe.slots[i])) {
        const auto top = jorv::library::rankedOf(jorv::library::slotCandidates(tagLibrary.store, recipe.slots[i]),
            recipe.target, recipe.slots[i], seed, 1, crates.ring, nullptr);
        picks.logFit(static_cast<int>(i) == sheet.master ? "master" : "band", p,
            *crateTags[static_cast<std::size_t>(chosen)], crates.fits[i], top.empty() ? nullptr : top.front());
    }
    const int instrument = sheet.recipe.slots[i].instrument;
    const int mode = state.mode.get();
    if (instrument >= 0 || mode != kLoopMode)
        state.pitchMode.set(mode != kLoopMode || instrument < 11 || instrument > 17);
    applyPartTo(p, i, result);
    return true;
}

void SheetLanding::logSection(const jorv::ui::AiProducer::SectionResult& result)
{
    // A failed writer leaves its strips to the search alone; the status note says so.
    const juce::String name = sectionName(result.section);
    if (result.error.isNotEmpty()) {
        if (build.progress.note.isNotEmpty())
            build.progress.note << ", ";
        build.progress.note << name << " agent failed; its strips are search-only";
    }

    // The summary line.
    juce::String line = "build: " + name + " (wave " + juce::String(result.wave) + ")"
        + (result.error.isNotEmpty() ? juce::String(juce::CharPointer_UTF8(" FAILED \xe2\x80\x94 ")) + result.error
                                     : juce::String(" landed"));
    for (std::size_t i = 0; i < 8; ++i) {
        if (!result.mine[i])
            continue;
        const auto pi = static_cast<std::size_t>(build.player(static_cast<int>(i)));
        const int mode = engine.players[pi]->mode.get();
        line << kLineDot << "strip " << static_cast<int>(i + 1) << ": " << static_cast<int>(result.parts[i].notes.size())
             << " notes"
             << (mode == kOneShotMode        ? " (1-shot, playing)"
                        : mode == kSynthMode ? " (synth, playing)"
                        : mode == kKitMode   ? " (kit, playing)"
                                             : " (loop strip, parked)")
             << folderNotes[pi];
    }
    diag::log(line);
}

void SheetLanding::applyPartTo(int player, std::size_t strip, const jorv::ui::AiProducer::SectionResult& result)
{
    if (player < 0 || player >= kPlayers || strip >= 8)
        return;
    const auto i = static_cast<std::size_t>(player);
    const jorv::ui::AiProducer::Part& part = result.parts[strip];
    if (part.notes.empty()) {
        if (result.error.isEmpty())
            ++build.progress.grooved;
        return;
    }
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];

    // The part's length sets the sequence and, outside LOOP mode, the loop.
    const int bars = barsOf(part.lengthBeats);
    const int mode = state.mode.get();
    if (mode != kLoopMode)
        state.loopLengthBarsX100.set(bars * 100);
    state.seqLengthBarsX100.set(bars * 100);
    const bool plays = mode == kOneShotMode || mode == kSynthMode || mode == kKitMode;

    // The notes, locked to the band's groove when there is one.
    m.grooveLocked = host.bandGroove().has_value();
    std::vector<jorv::Note> notes = part.notes;
    if (host.bandGroove())
        jorv::groove::lockToGroove(notes, *host.bandGroove(), jorv::groove::LockOptions {1.0f, false});
    host.applyPattern(player, notes);

    // What the part was written over, its degrees and strum; no arpeggio.
    m.writtenOver = host.sheetTrack();
    book.roles[i] = part.degrees;
    m.strum = part.strum;
    m.arp.reset();
    ++m.partEdits;

    // Poly or mono, by the notes.
    if (plays && mode != kKitMode)
        polyByNotes(state, notes, mode);

    // The main melody is kept for the arpeggios; the build counts the part as playing or parked.
    if (build.sheet.role[strip] == jorv::ui::band::Role::mainMelody)
        build.progress.melodyNotes = part.notes;
    if (plays)
        ++build.progress.sequenced;
    else
        ++build.progress.parked;
}

std::vector<std::string> SheetLanding::landProducerKit(
    int player, int slot, const jorv::ui::AiProducer::Sheet& sheet, unsigned seed)
{
    std::vector<std::string> offered;
    if (player < 0 || player >= kPlayers || slot < 0 || slot > 7)
        return offered;
    const auto i = static_cast<std::size_t>(player);
    const auto s = static_cast<std::size_t>(slot);

    const jorv::ui::AiConfig config;
    const auto padRows
        = jorv::ui::AiProducer::kitCrates(tagLibrary.store, sheet, slot, seed, config.avoid_repeats ? &tagLibrary.recent : nullptr);
    jorv::SessionData::Player::Kit kit;
    juce::String padsText;
    for (std::size_t pad = 0; pad < 8; ++pad) {
        auto& crate = book.padCrates[i][pad];
        crate.clear();
        host.setPadCursor(player, static_cast<int>(pad), 0);
        for (const auto& entry : padRows[pad])
            if (const auto text = entry.tags != nullptr ? StripPicks::crateText(entry.tags->path) : std::nullopt) {
                crate.push_back({*text, 0, entry.wild});
                offered.push_back(entry.tags->path);
            }
        bool found = false;
        for (std::size_t k = 0; k < crate.size() && !found; ++k)
            if (const auto file = StripPicks::playableFile(crate[k].path)) {
                kit.paths[pad] = crate[k].path.toStdString();
                host.setPadCursor(player, static_cast<int>(pad), static_cast<int>(k));
                found = true;
                padsText << kLineDot << static_cast<int>(pad + 1) << " " << file->getFileName() << " (1 of "
                         << static_cast<int>(crate.size()) << ")";
            }
        if (!found)
            padsText << kLineDot << static_cast<int>(pad + 1) << " empty";
    }

    juce::String name = host.cleanKitName(sheet.kit[s].name);
    const juce::String firstWord = build.brief.trim().upToFirstOccurrenceOf(" ", false, false);
    if (name.isEmpty() && firstWord.isNotEmpty())
        name = host.cleanKitName(firstWord + " KIT");
    if (name.isEmpty())
        name = "PRODUCER KIT";
    kit.name = name.toStdString();

    host.setKit(player, kit, true, "producer kit", -1, true);
    auto& state = *engine.players[i];
    if (const int old = state.mode.get(); old != kKitMode) {
        state.mode.set(kKitMode);
        host.refreshSlices(player);
        host.carryPartAcrossModes(player, old, kKitMode);
    }

    juce::String outcome;
    if (!kit.loaded()) {
        outcome = " has no pad";
    } else {
        juce::String error;
        outcome = host.saveProducerKit(name, kit, error) ? juce::String(" saved to PRODUCER KITS")
                                                          : " NOT saved (" + error + ")";
    }
    diag::log("kit: strip " + juce::String(slot + 1) + " producer kit \"" + name + "\"" + outcome + padsText);
    host.pushKitView(player);
    return offered;
}

void SheetLanding::landArps(bool force)
{
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;
    const int pending = build.progress.writersPending;
    int melody = -1;
    for (int i = 0; i < kStrips && melody < 0; ++i)
        if (sheet.role[static_cast<std::size_t>(i)] == jorv::ui::band::Role::mainMelody
            && sheet.recipe.slots[static_cast<std::size_t>(i)].instrument >= 0)
            melody = i;
    if (melody >= 0 && !force) {
        const int w = sheet.sectionOf[static_cast<std::size_t>(melody)];
        if (w >= 0 && ((pending >> w) & 1))
            return; // the arpeggios wait for the melody
    }
    for (std::size_t i = 0; i < 8; ++i) {
        const int w = sheet.sectionOf[i];
        if (!build.progress.arpPending[i] || (w >= 0 && ((pending >> w) & 1)))
            continue;
        build.progress.arpPending[i] = false;
        writeArp(build.player(static_cast<int>(i)), i);
    }
}

void SheetLanding::writeArp(int player, std::size_t slot)
{
    if (player < 0 || player >= kPlayers || slot >= 8)
        return;
    const auto i = static_cast<std::size_t>(player);
    const jorv::ui::AiProducer::Sheet& sheet = build.sheet;

    // The strip's arpeggio shape (a broken chord when its sample is a guitar) and its degrees.
    const auto& row = host.tagsOfPlayer(player);
    const bool guitar = row.user_instrument.known()
        && juce::String(jorv::ui::fromUtf8(*row.user_instrument.value)).containsIgnoreCase("guitar");
    const auto shape = jorv::ui::AiProducer::arpShapeFor(sheet, static_cast<int>(slot), guitar, build.progress.seed);
    const std::vector<jorv::Note>* melody = build.progress.melodyNotes.empty() ? nullptr : &build.progress.melodyNotes;
    const jorv::harmony::DegreePart part = jorv::ui::AiProducer::arpPartFor(shape, sheet, melody);
    const jorv::harmony::ChordTrack track = host.sheetTrack();

    const juce::String strip = "build: strip " + juce::String(static_cast<int>(slot + 1));
    if (part.notes.empty() || track.empty()) {
        diag::log(strip + " ARP: nothing to write over");
        return;
    }

    // Rendered over the sheet's chords, locked to the band's groove.
    PlayerMirror& m = book.mirrors[i];
    m.grooveLocked = host.bandGroove().has_value();
    const std::optional<int> hand = jorv::ui::AiProducer::arpHandFor(sheet, melody);
    jorv::Pattern rendered = jorv::harmony::renderDegrees(part, track, jorv::harmony::Role::melody,
        host.renderOptionsOf(player, jorv::harmony::Role::melody, hand.has_value()));
    if (host.bandGroove())
        jorv::groove::lockToGroove(rendered.notes, *host.bandGroove(), jorv::groove::LockOptions {1.0f, false});
    if (rendered.notes.empty())
        return;

    // The part goes to the player, its length set as a written part's is.
    auto& state = *engine.players[i];
    const int bars = barsOf(rendered.lengthBeats);
    const int mode = state.mode.get();
    if (mode != kLoopMode)
        state.loopLengthBarsX100.set(bars * 100);
    state.seqLengthBarsX100.set(bars * 100);
    host.applyPattern(player, rendered.notes);
    m.writtenOver = track;
    book.roles[i] = part;
    m.strum = false;
    m.arp = shape;
    ++m.partEdits;

    // A one-shot or synth player plays it (a broken chord needs POLY); a loop player parks it.
    const bool plays = mode == kOneShotMode || mode == kSynthMode;
    if (plays) {
        polyByNotes(state, rendered.notes, mode);
        if (shape.broken && !state.poly.get())
            state.poly.set(true);
        ++build.progress.sequenced;
    } else {
        ++build.progress.parked;
    }

    // The log line; the strip shows the part when its bank is on screen.
    juce::String line = strip + " ARP written by the engine: " + (shape.broken ? "broken chord" : "synth arp") + ", "
        + juce::String(static_cast<int>(rendered.notes.size())) + " notes over " + juce::String(bars)
        + (bars == 1 ? " bar" : " bars");
    if (hand)
        line << ", hand at " << *hand;
    if (build.progress.melodyNotes.empty())
        line << ", no main melody to sit an octave from";
    line << (state.poly.get() ? ", POLY" : ", MONO");
    diag::log(line);
    if (build.bank == host.bank())
        host.syncStrip(static_cast<int>(slot));
}

} // namespace jorv::ui
