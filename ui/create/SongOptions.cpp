/*
 * Keeps a list of alternative versions of a created song, each led by a different strip or in a
 * different way, and switches the running session between them. Slot 0 is a snapshot of the
 * session as CREATE left it; the others start as plans and are built one at a time on copies of
 * that snapshot, either from one written part or from a library loop. Each finished or failed
 * build clears `building` and calls pumpOptions for the next. A requested option first has its
 * samples decoded, then goes to the engine as a scene payload, and the book follows. `slots` and
 * `plans` share one index, and pool jobs hand their results back to the message thread.
 */
#include "ui/create/SongOptions.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/harmony/Heard.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/harmony/MasterProgression.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/pick/Ranking.h"
#include "services/ai/MasterListen.h"
#include "services/master/LeaderWalk.h"
#include "services/master/MasterRules.h"
#include "services/master/OptionRules.h"
#include "services/project/FileKinds.h"
#include "services/project/SampleLoad.h"

#include <algorithm>
#include <cmath>

namespace diag = jorv::ui::diag;
namespace harmony = jorv::harmony;
namespace opt = jorv::ui::options;

namespace {

// A path without a slash works too: find_last_of then gives npos, and adding 1 wraps to 0, so the
// whole string is the name. "/loops/Keys 01.wav" gives "Keys 01".
juce::String optStem(const std::string& path)
{
    // The file name's bytes as they are, shown as text (a byte that is not UTF-8 as U+FFFD).
    const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
    // The unchecked factory is used because a bare name is not an absolute path, which the normal
    // juce::File constructor expects.
    return juce::File::createFileWithoutCheckingPath(jorv::ui::pathForLog(name)).getFileNameWithoutExtension();
}

// The option's number as people read it.
juce::String optNumber(int index)
{
    return juce::String(index + 1);
}

// A part's notes as the engine plays them.
std::shared_ptr<const jorv::Pattern> optPattern(const std::vector<jorv::Note>& notes, double beats)
{
    return jorv::makePattern(notes, beats);
}

// A tonal sample: its row names an instrument 10-17 and a root.
bool optTonal(const jorv::library::SampleTags& row)
{
    // Each known() test stands before the value it guards is read. Instrument 12 with a root
    // passes; instrument 12 without a root, or instrument 9 with one, does not.
    return row.instrument.known() && *row.instrument.value >= 10 && *row.instrument.value <= 17 && row.root.known();
}

} // namespace

namespace jorv::ui {

namespace {

// The chords heard in a candidate loop, its key set, and how sure the hearing is of them;
// true when some were heard at the confidence that locks a progression.
bool heardSurelyAsChords(const LeaderCandidate& c, harmony::ChordTrack& t, float& confidence)
{
    // The key is estimated first because the chords are heard against it. Both outputs are written
    // even when the answer is false, so a caller that gets false must not take `t` or `confidence`
    // as a sure hearing.
    const harmony::KeyEstimate k = harmony::keyOf(c.hearing, c.region, c.hint);
    t = harmony::heard(c.hearing, c.region, k);
    t.key = k;
    confidence = t.spans.empty() ? 0.0f : harmony::chordConfidence(c.hearing, c.region, t);
    return !t.spans.empty() && confidence >= kLockedConfidence;
}

// The key that names who owns the option's master: its sample's path and its player; empty
// when the option's master is no player of its session.
std::string optionOwnerKey(const SessionData& session)
{
    // The player index is part of the key, so one loop on two players names two owners: path
    // "a.wav" on player 11 gives "a.wav|11". The range test covers a slot of -1 and a session with
    // fewer players.
    const int optionMaster = session.master.slot;
    const bool masterInSession = optionMaster >= 0 && optionMaster < static_cast<int>(session.players.size());
    return masterInSession
        ? session.players[static_cast<std::size_t>(optionMaster)].samplePath + "|" + std::to_string(optionMaster)
        : std::string();
}

} // namespace

// The writer is made on first use and kept, so the calls counted by startOptions and the requests
// made by writeOptionLeader go through the same object. A writer already set is left in place.
jorv::ui::LeaderWriter& SongOptions::leaderWriterNow()
{
    if (leaderWriter == nullptr)
        leaderWriter = std::make_unique<ProducerWriter>(producer);
    return *leaderWriter;
}

// A lookup that has been set answers alone, even when it finds nothing; the cache is read only
// without one. An empty result means the loop cannot be judged here, and optionLoopsToTry passes
// over it.
std::optional<jorv::harmony::Hearing> SongOptions::cachedHearing(const std::string& path) const
{
    if (hearingLookup)
        return hearingLookup(path);
    if (const auto file = jorv::ui::outsideFile(path))
        return jorv::ui::MasterListen::readCache(jorv::ui::MasterListen::cacheKey(*file));
    return std::nullopt;
}

// True when at least one strip of the sheet belongs to a section. Without that there is no writer
// to ask, so writeOptionLeader fails the option and replanOption offers loop leaders alone.
bool SongOptions::sheetWritesParts() const
{
    return std::any_of(build.sheet.sectionOf.begin(), build.sheet.sectionOf.end(), [](int s) { return s >= 0; });
}

// Slots, plans, replan counts and the three indices are cleared together because they all refer to
// positions in the same list. The record of files being decoded or found undecodable goes by path,
// not by index, and is left as it is.
void SongOptions::forgetOptions()
{
    current = 0;
    slots.clear();
    plans.clear();
    loops.clear();
    replanCounts.clear();
    building = -1;
    requested = -1;
}

// Rebuilds the list from the sheet's plans. It has to run once the CREATE has landed, since the
// first option is captured from the live session and its song cells, and that capture is the base
// the other options are built on.
void SongOptions::startOptions()
{
    forgetOptions();
    if (build.sheet.options.empty()) {
        refreshOptionRow();
        return;
    }

    jorv::SessionData::Option first;
    first.state = opt::kBuilt;
    first.anchor = host.masterAnchor();
    first.leader = host.masterSlot();
    first.name = opt::optionName(first.anchor);
    first.why = "as CREATE landed it";
    first.calls = leaderWriterNow().modelCalls();
    // The snapshot's own option list is emptied, so that a snapshot held by an option does not
    // carry the whole list of options inside it.
    auto session = std::make_shared<jorv::SessionData>(host.captureProject());
    session->options = {};
    first.session = std::move(session);
    first.cells = songCellsNow();
    slots.push_back(std::move(first));
    // An empty plan stands in for option 1, which keeps plans[n] and slots[n] about the same
    // option.
    plans.emplace_back();

    // The limit counts the slot already taken by option 1, so at most kMaxOptions - 1 plans are
    // taken and later ones are passed over.
    for (const auto& plan : build.sheet.options) {
        if (static_cast<int>(slots.size()) >= opt::kMaxOptions)
            break;
        jorv::SessionData::Option o;
        o.state = opt::kWaiting;
        o.anchor = static_cast<int>(plan.anchor);
        // A plan without a strip of the bank leads nothing: its build says so.
        o.leader = plan.slot >= 0 && plan.slot < kStrips ? host.bank() * kStrips + plan.slot : -1;
        o.name = opt::optionName(o.anchor);
        o.why = plan.why.toStdString();
        slots.push_back(std::move(o));
        plans.push_back(plan);
    }

    const auto& one = slots.front();
    diag::log("options: option 1 (" + jorv::ui::fromUtf8(one.name) + ") is the CREATE itself, "
        + juce::String(one.calls) + " model calls");
    const int n = static_cast<int>(slots.size());
    diag::log("options: " + juce::String(n) + " -- option 1 plays; 2-" + juce::String(std::min(n, 4))
        + " build now, the rest on reaching them");
    refreshOptionRow();
    pumpOptions();
}

// Writes the option list into a session about to be kept. The session must already hold the rest
// of the project, because the current option's snapshot is copied from it; this replaces the older
// one, so changes made since the option landed are included. The members themselves are not
// changed.
void SongOptions::captureInto(jorv::SessionData& session) const
{
    session.options.current = current;
    session.options.slots = slots;
    if (current >= 0 && current < static_cast<int>(session.options.slots.size())) {
        auto snapshot = std::make_shared<jorv::SessionData>(session);
        // Cleared on the copy only: the session being written keeps the list, while its snapshot
        // inside that list carries none.
        snapshot->options = {};
        auto& option = session.options.slots[static_cast<std::size_t>(current)];
        option.session = std::move(snapshot);
        option.state = 2; // built
    }
}

// Plans are not read back but derived from the saved slots, one for each, so that the indices
// match again. Nothing is drawn and no build is started here. Decoded loops are dropped, so a
// request decodes what it needs again.
void SongOptions::restoreOptions(const jorv::SessionData::Options& saved)
{
    slots = saved.slots;
    current = saved.current;
    plans.clear();
    for (const auto& o : slots) {
        jorv::ui::AiProducer::LeaderPlan plan;
        plan.anchor = static_cast<jorv::library::Anchor>(std::clamp(o.anchor, 0, 5));
        // Turns a player index back into a strip of its bank: with 8 strips, player 11 is strip 3
        // of bank 1. A leader of -1 stays -1.
        plan.slot = o.leader >= 0 ? o.leader % kStrips : -1;
        plan.pick = o.pickPath;
        plan.why = jorv::ui::fromUtf8(o.why);
        plans.push_back(std::move(plan));
    }
    building = -1;
    requested = -1;
    replanCounts.clear();
    loops.clear();
}

// Starts the next build, if one is due. `building` is the lock that keeps it to one at a time, so
// each path that ends a build has to set it to -1 before calling this, or the queue stands still.
void SongOptions::pumpOptions()
{
    if (building >= 0)
        return;
    std::vector<int> states;
    for (const auto& o : slots)
        states.push_back(o.state);
    // The current index is part of the choice, which is why landing an option also pumps: reaching
    // a later option can make further ones due.
    const int next = opt::nextToBuild(states, current);
    if (next >= 0)
        buildOption(next);
}

// Collects, from the three song rows of this build, the players' records that an option may
// replace: the melodic strips of the shown bank and the master. applySongCells writes such a list
// back, so the kind, column and player stored here are the address of each part.
SongOptions::CellParts SongOptions::songCellsNow()
{
    CellParts out;
    for (int kind = 0; kind < 3; ++kind) {
        const int row = build.rows[static_cast<std::size_t>(kind)];
        if (row < 0 || row >= sceneGrid.rowCount())
            continue;
        for (int col = 0; col < sceneGrid.colCount(); ++col) {
            const jorv::SceneCell* cell = sceneGrid.cellAt(row, col);
            if (cell == nullptr || !cell->occupied)
                continue;
            for (int j = 0; j < kStrips; ++j) {
                const int p = host.bank() * kStrips + j;
                if (p >= static_cast<int>(cell->session.players.size()))
                    break;
                // A cell's session may hold more players than the engine has, and the index is
                // used on the engine's array next.
                if (p >= kPlayers)
                    continue;
                const bool melodic = p != build.topLoopPlayer && engine.players[static_cast<std::size_t>(p)]->mode.get() != 4
                    && host.familyOfPlayer(p) > 3;
                // The master is kept even when it is not melodic by this test, since changing the
                // leader is the very thing an option does to the song.
                if (!melodic && p != host.masterSlot())
                    continue;
                out.push_back({kind, col, p, cell->session.players[static_cast<std::size_t>(p)]});
            }
        }
    }
    return out;
}

// Fewer than two options leave nothing to choose from, so the row is given a count of 0 and no
// name. A slot counts as ready only when it is built and holds a session.
void SongOptions::refreshOptionRow()
{
    const int n = static_cast<int>(slots.size());
    std::vector<bool> ready;
    for (const auto& o : slots)
        ready.push_back(o.state == opt::kBuilt && o.session != nullptr);
    const juce::String name = n >= 2 && current >= 0 && current < n
        ? jorv::ui::fromUtf8(slots[static_cast<std::size_t>(current)].name)
        : juce::String();
    host.showOptionRow(current, n >= 2 ? n : 0, ready, name);
}

// Ends a build that could not go ahead. `building` is released before the pump, which would
// otherwise return at once. The pump may start the same option again in its new form and come back
// here; each round uses up one replan try or drops the option, so the chain ends.
void SongOptions::optionFailed(int n, const juce::String& why)
{
    if (n < 0 || n >= static_cast<int>(slots.size()))
        return;
    auto& o = slots[static_cast<std::size_t>(n)];
    o.state = opt::kFailed;
    building = -1;
    diag::log("options: option " + optNumber(n) + " (" + jorv::ui::fromUtf8(o.name) + " on strip "
        + juce::String(o.leader + 1) + ") could not be built -- " + why);
    // This may erase the slot, so the reference `o` must not be used from here on.
    replanOption(n);
    refreshOptionRow();
    pumpOptions();
}

// Prepares what both ways of building share, then picks the way. Index 0 is refused because option
// 1 is the CREATE itself and the base for the rest. Anchors 1 and 2 lead with a library loop; the
// others have a part written for them.
void SongOptions::buildOption(int n)
{
    const int count = static_cast<int>(slots.size());
    if (n <= 0 || n >= count || n >= static_cast<int>(plans.size()))
        return;
    // Option 1's snapshot is renewed each time that option is left, so an option built later
    // starts from option 1 as the user last left it.
    const auto base = slots.front().session;
    const int leader = slots[static_cast<std::size_t>(n)].leader;
    if (base == nullptr || leader < 0 || leader >= kPlayers || leader >= static_cast<int>(base->players.size())) {
        optionFailed(n, "no strip to lead on");
        return;
    }

    // Both marks are set before the build starts, because a build can fail within this very call,
    // and optionFailed then has to find and clear them.
    slots[static_cast<std::size_t>(n)].state = opt::kBuilding;
    building = n;
    refreshOptionRow();

    OptionBuild b;
    b.n = n;
    b.leader = leader;
    b.number = build.number;
    b.key = jorv::ui::master::projectKey(host.keyRoot(), std::clamp(host.mood(), 0, 4));
    // The build edits a copy of its own. Option 1 and the other options share nothing with it that
    // the changes below could reach.
    b.session = std::make_shared<jorv::SessionData>(*base);
    b.session->options = {};
    b.oldMaster = base->master.slot;
    const bool oldIsLoop = b.oldMaster >= 0 && b.oldMaster < static_cast<int>(base->players.size())
        && base->players[static_cast<std::size_t>(b.oldMaster)].playMode == 0;
    // The old master falls silent only if it was a loop (play mode 0) and is not the new leader;
    // two leading loops would otherwise sound together. With old master 8 as a loop and leader 11,
    // player 8 loses its sample; with leader 8 it does not.
    b.silenceOld = b.oldMaster >= 0 && b.oldMaster != leader && oldIsLoop;
    const int anchor = slots[static_cast<std::size_t>(n)].anchor;
    const auto& leaderRecord = base->players[static_cast<std::size_t>(leader)];

    if (anchor != 1 && anchor != 2)
        writeOptionLeader(b, leaderRecord);
    else
        buildOptionLoop(b, leaderRecord);
}

// Asks the writer for the leader's part and returns; the answer arrives later in landLeaderPart. A
// strip whose loop plays by itself is refused, as written notes would not be what it sounds.
void SongOptions::writeOptionLeader(const OptionBuild& b, const jorv::SessionData::Player& leaderRecord)
{
    // The written way: one model call for the leader's part.
    const int n = b.n, leader = b.leader;
    auto& option = slots[static_cast<std::size_t>(n)];
    if (option.anchor == 0 || !sheetWritesParts()) {
        optionFailed(n, "a written leader is built by the producer of a CREATE; reopened, it waits for the next one");
        return;
    }
    if (leaderRecord.playMode == 0 && !leaderRecord.samplePath.empty() && !leaderRecord.loopFollowsRoll) {
        optionFailed(n, "strip " + juce::String(leader + 1) + " holds a loop that plays itself");
        return;
    }
    // The leader's strip is taken once, from the leader itself, never from the bank shown
    // when the answer comes back.
    const int slot = leader % kStrips;
    jorv::ui::AiProducer::LeaderPlan plan = plans[static_cast<std::size_t>(n)];
    plan.slot = slot;
    // The callback carries values, not references into `slots`, because the list can change before
    // the answer comes. It first checks that this object still lives, then that the build number
    // is still the one that may land.
    const bool asked = leaderWriterNow().writeLeader(plan,
        [this, alive = std::weak_ptr<char>(life), n, leader, slot, session = b.session, oldMaster = b.oldMaster,
            silenceOld = b.silenceOld, number = b.number](jorv::ui::AiProducer::SectionResult result) {
            if (alive.expired() || !build.landsNow(number, "option leader"))
                return;
            landLeaderPart(n, leader, slot, session, oldMaster, silenceOld, result);
        });
    if (!asked) {
        // The producer is busy: tried again once it is idle.
        option.state = opt::kWaiting;
        // The lock is released but the queue is not pumped: pumping here could pick this same
        // option again at once and ask the busy producer in a loop.
        building = -1;
        refreshOptionRow();
    }
}

// Chooses a loop, derives the progression from it and fills in the session before any audio is
// decoded. The option becomes built only in landOptionLoop, once the pool has decoded the sample.
// The steps that can fail come before the session is changed.
void SongOptions::buildOptionLoop(const OptionBuild& b, const jorv::SessionData::Player& leaderRecord)
{
    // The loop way: a library loop heard before, with a stated key; no model call.
    const int n = b.n, leader = b.leader;
    auto& option = slots[static_cast<std::size_t>(n)];
    const bool chordLoop = option.anchor == 1;
    const auto& plan = plans[static_cast<std::size_t>(n)];
    const int instrument
        = leaderRecord.instrument >= 0 ? leaderRecord.instrument : book.instrument[static_cast<std::size_t>(leader)];
    std::string pick = plan.pick;
    std::vector<std::string> tried = optionLoopsToTry(b, instrument, chordLoop, pick);
    // Two or more loops are on the list only when the plan named none, since a named pick is tried
    // alone. After sorting, the front loop becomes the pick, so a loop with sure chords is
    // preferred to one merely ranked higher.
    if (chordLoop && b.key && tried.size() >= 2) {
        sureChordsFirst(tried, *b.key);
        if (plan.pick.empty())
            pick = tried.front();
    }

    if (pick.empty() || !b.key) {
        optionFailed(n,
            "no heard " + juce::String(chordLoop ? "chord" : "melodic") + " loop with a stated key for strip "
                + juce::String(leader + 1));
        return;
    }
    const auto candidate = host.leaderCandidateOf(pick, *b.key);
    if (!candidate) {
        optionFailed(n, "its loop is not heard yet");
        return;
    }
    jorv::SessionData::Progression mcp = optionLoopProgression(b, *candidate, pick, tried, chordLoop);
    // The first entry is used as the chosen progression just below, so an empty list has to end
    // the build here.
    if (mcp.options.empty()) {
        optionFailed(n, "its loop gives no chords");
        return;
    }
    mcp.chosen = 0;
    mcp.track = mcp.options.front().track;

    auto& r = b.session->players[static_cast<std::size_t>(leader)];
    seatOptionLoop(r, pick, *candidate);
    // The old master's record is cleared whole before the new leader is set, so no written chords
    // or hearing key of the former master stay behind.
    b.session->master = {};
    b.session->master.slot = leader;
    b.session->master.anchor = option.anchor;
    if (const auto file = jorv::ui::outsideFile(pick))
        b.session->master.heardFrom = juce::String(jorv::ui::MasterListen::cacheKey(*file)).toStdString();
    b.session->mcp = std::move(mcp);
    if (b.silenceOld)
        b.session->players[static_cast<std::size_t>(b.oldMaster)].samplePath.clear();
    // The song parts are derived from option 1's cells and the leader's finished record `r`, so
    // this has to follow seatOptionLoop.
    option.cells = opt::songFor(slots.front().cells, leader, r, b.oldMaster, b.silenceOld, false);
    option.pickPath = pick;
    option.calls = 0;

    // Decoding is slow and runs on the pool; the prepared session travels along as const. The
    // `alive` test belongs inside callAsync, on the message thread, before any member is touched.
    pool.addJob([this, alive = std::weak_ptr<char>(life), n, pick,
                    prepared = std::shared_ptr<const jorv::SessionData>(b.session), number = b.number,
                    stop = &pool.stopFlag()] {
        const auto sample = decodeForOptions(pick, *stop);
        juce::MessageManager::callAsync([this, alive, n, pick, prepared, sample, number] {
            if (alive.expired() || !build.landsNow(number, "option loop"))
                return;
            landOptionLoop(n, pick, prepared, sample);
        });
    });
}

// `pick` is both input and output: empty on entry, it becomes the first loop that passes. The
// returned list keeps the ranking's order. It is empty when there is no pick, no known instrument
// or no key.
std::vector<std::string> SongOptions::optionLoopsToTry(
    const OptionBuild& b, int instrument, bool chordLoop, std::string& pick)
{
    // The plan's pick first; with none, the ranked library loops of the leader's instrument
    // that no other option took, whose key can move and whose hearing has the voicing wanted
    // (chords for a chord loop, a line otherwise): ten for a chord loop, else the first.
    const auto& plan = plans[static_cast<std::size_t>(b.n)];
    const int wantedVoicing = chordLoop ? 2 : 1;
    std::vector<std::string> tried;
    if (!pick.empty())
        tried.push_back(pick);
    // Paths held by the other slots are left out of the search, so that two options do not lead
    // with the same loop.
    std::vector<std::string> used;
    for (const auto& o : slots)
        if (!o.pickPath.empty())
            used.push_back(o.pickPath);

    if (instrument >= 0 && plan.pick.empty() && b.key) {
        const auto rows = tagLibrary.store.candidates(jorv::library::familyOf(instrument), instrument, {});
        jorv::library::Target target = build.sheet.recipe.target;
        // The search aims at the session as it is now, not at the sheet: tempo, root and scale are
        // overwritten with the live values. The tempo is rounded to a whole number, so 127.6
        // becomes 128.
        target.bpm = static_cast<int>(std::lround(transport.bpm()));
        target.root = harmony::pitchName(host.keyRoot(), false);
        target.scale = jorv::ui::master::moodWord(host.mood());
        jorv::library::Slot asked;
        asked.instrument = instrument;
        asked.keyRoot = -1;
        // The option's index is added to the seed, so the ranking for option 2 is not drawn with
        // the same seed as that for option 3.
        const auto ranked = jorv::library::rankedOf(
            rows, target, asked, static_cast<unsigned>(build.seed + b.n), 40, nullptr, nullptr);
        for (const jorv::library::SampleTags* row : ranked) {
            if (!row->kind.known() || *row->kind.value != jorv::library::Kind::Loop || !row->bpm.known())
                continue;
            if (std::find(used.begin(), used.end(), row->path) != used.end())
                continue;
            const auto map = hearPass.maps.find(row->path);
            // The cheap tests on the tags and the key come before the cached hearing, which may
            // have to be read from a file.
            if (!jorv::library::keyForMove(*row, map.get()))
                continue;
            const auto hearing = cachedHearing(row->path);
            if (!hearing || hearing->voicing != wantedVoicing)
                continue;
            if (pick.empty())
                pick = row->path;
            tried.push_back(row->path);
            if (!chordLoop || tried.size() >= 10)
                break;
        }
    }
    return tried;
}

// A stable split: within the sure loops and within the others, the order of the ranking is kept. A
// loop for which the host gives no candidate counts as unsure and stays on the list.
void SongOptions::sureChordsFirst(std::vector<std::string>& tried, const harmony::calculator::Key& key)
{
    // A loop heard surely as chords leads before the others.
    std::vector<std::string> sure, unsure;
    for (const auto& path : tried) {
        harmony::ChordTrack t;
        float c = 0.0f;
        const auto candidate = host.leaderCandidateOf(path, key);
        (candidate && heardSurelyAsChords(*candidate, t, c) ? sure : unsure).push_back(path);
    }
    tried = sure;
    tried.insert(tried.end(), unsure.begin(), unsure.end());
}

// Source 1 marks a progression taken from the loop's own chords, source 2 one fitted to it;
// landOptionLoop reports them as locked and fitted. A chord loop whose chords were not heard
// surely takes the fitted way too.
jorv::SessionData::Progression SongOptions::optionLoopProgression(const OptionBuild& b,
    const jorv::ui::LeaderCandidate& candidate, const std::string& pick, const std::vector<std::string>& tried,
    bool chordLoop)
{
    // A chord loop heard surely leads with its own chords, the other loops tried walking
    // after it; any other loop gets the progressions fitted to its line.
    const harmony::KeyEstimate k = harmony::keyOf(candidate.hearing, candidate.region, candidate.hint);
    jorv::SessionData::Progression mcp;
    harmony::ChordTrack own;
    float confidence = 0.0f;
    if (chordLoop && heardSurelyAsChords(candidate, own, confidence)) {
        mcp.source = 1;
        mcp.options.push_back({pick, candidate.name, own, confidence, "its own chords"});
        std::vector<jorv::ui::LeaderCandidate> others;
        for (const auto& path : tried)
            if (path != pick)
                if (auto c = host.leaderCandidateOf(path, *b.key))
                    others.push_back(std::move(*c));
        jorv::ui::LockedWalk walk = jorv::ui::lockedWalk(others, 8);
        // The picks are built in the same order as the options: the option's own loop first, then
        // the walk's. Entry k of loopPick thus belongs to progression k, and an insertion on one
        // side needs the same on the other.
        std::vector<jorv::SessionData::Progression::LoopPick> picks {{pick, candidate.move}};
        for (auto& c : walk.choices)
            mcp.options.push_back(std::move(c));
        picks.insert(picks.end(), walk.picks.begin(), walk.picks.end());
        for (const auto& p : picks) {
            // Each list is indexed by player and only as long as the leader needs: for leader 11
            // it has 12 entries, and only entry 11 is filled.
            std::vector<jorv::SessionData::Progression::LoopPick> list(static_cast<std::size_t>(b.leader + 1));
            list[static_cast<std::size_t>(b.leader)] = p;
            mcp.loopPick.push_back(std::move(list));
        }
    } else {
        mcp.source = 2;
        int genre = -1;
        // The genre stays -1 when the recipe names none or a word that is not in the table.
        if (const auto& word = build.sheet.recipe.target.genre)
            for (int g = 0; g < jorv::library::kGenreCount; ++g)
                if (*word == jorv::library::kGenres[static_cast<std::size_t>(g)])
                    genre = g;
        mcp.options = harmony::mcpFromLine(candidate.hearing, candidate.region, k, genre, 5);
        for (auto& c : mcp.options)
            c.track.key = k;
    }
    return mcp;
}

// Turns the leader's record into a loop player. Whatever belonged to the strip's former part is
// reset, notes, roles and seat included, since a leftover part would no longer describe what the
// strip plays. An unknown tempo leaves the record's old one in place.
void SongOptions::seatOptionLoop(
    jorv::SessionData::Player& r, const std::string& pick, const jorv::ui::LeaderCandidate& candidate)
{
    // The leader plays the loop as a LOOP at its stated tempo, moved to the project's key,
    // over its whole length, with no part of its own.
    const jorv::library::SampleTags* row = tagLibrary.store.find(pick);
    r.samplePath = pick;
    r.playMode = 0;
    r.sampleBpm = row != nullptr && row->bpm.known() ? static_cast<float>(*row->bpm.value) : r.sampleBpm;
    r.bpmManual = false;
    r.pitchSemitones = candidate.move;
    r.pitchMode = false;
    r.markerL = 0.0f;
    r.markerS = 0.0f;
    r.markerE = 1.0f;
    r.loopFollowsRoll = false;
    r.notes.clear();
    r.roles = {};
    r.writtenOver = {};
    r.writtenOver.key = {};
    r.loopSeat = 0;
    r.loopSeatApplied = 0;
    r.loopLengthBarsX100 = opt::barsX100(candidate.region.beats);
}

// Receives the written part, puts it in the prepared session and works out the progressions that
// fit it. Nothing is decoded, so the option is finished here. Its message carries the cost of one
// model call, whether or not a part came back.
void SongOptions::landLeaderPart(int n, int leader, int slot, std::shared_ptr<jorv::SessionData> session,
    int oldMaster, bool silenceOld, const jorv::ui::AiProducer::SectionResult& result)
{
    if (n <= 0 || n >= static_cast<int>(slots.size()) || session == nullptr)
        return;
    auto& option = slots[static_cast<std::size_t>(n)];
    // The slot is tested before it indexes the parts, and an error or an empty part counts the
    // same as none.
    const bool noPart = slot < 0 || slot >= kStrips || result.error.isNotEmpty()
        || result.parts[static_cast<std::size_t>(slot)].notes.empty();
    if (noPart) {
        option.state = opt::kFailed;
        option.calls = 1;
        building = -1;
        diag::log("options: option " + optNumber(n) + " -- its writer gave no part"
            + (result.error.isNotEmpty() ? ": " + result.error : juce::String()) + ", 1 model call");
        // A service error would answer every other plan the same way at the same price: the
        // option is not planned again.
        if (result.error.isEmpty())
            replanOption(n);
        refreshOptionRow();
        pumpOptions();
        return;
    }

    const auto& part = result.parts[static_cast<std::size_t>(slot)];
    // A copy, because the result is const and the notes are moved to the band's groove, when there
    // is one, before they are stored and listened to.
    std::vector<jorv::Note> notes = part.notes;
    if (host.bandGroove())
        jorv::groove::lockToGroove(notes, *host.bandGroove(), jorv::groove::LockOptions {1.0f, false});
    // The sheet's chords are kept with the part as the ones it was written over. The same track
    // also heads the choices below.
    const harmony::ChordTrack written = host.sheetTrack();
    auto& r = session->players[static_cast<std::size_t>(leader)];
    r.notes = notes;
    r.roles = part.degrees;
    r.strum = part.strum;
    r.writtenOver = written;
    r.seqLengthBarsX100 = opt::barsX100(part.lengthBeats);
    session->master = {};
    session->master.slot = leader;
    session->master.anchor = option.anchor;
    session->master.written = written;

    // Anchor 5 takes its progressions from the sheet itself; the others have them fitted to the
    // new line.
    if (option.anchor == 5) {
        session->mcp = host.progressionFromSheet(build.sheet);
    } else {
        const harmony::Hearing hearing = harmony::listenNotes(notes, 60);
        harmony::Region region;
        region.bpm = transport.bpm();
        region.beats = part.lengthBeats;
        region.transpose = -host.keyShift();
        std::vector<harmony::McpChoice> choices = harmony::mcpFromLine(hearing, region, written.key, -1, 5);
        // Fitted progressions equal to the sheet's chords are removed first, because those chords
        // are put in front next and would otherwise be offered twice.
        std::erase_if(
            choices, [&](const harmony::McpChoice& c) { return jorv::ui::master::sameTrack(c.track, written); });
        choices.insert(
            choices.begin(), {"sheet", "WRITTEN OVER", written, 1.0f, "the chords the line was written over"});
        // Up to five fitted choices and the sheet's chords can make six; the last one is then cut.
        // Since the sheet's chords were inserted, front() below has an element to return.
        if (choices.size() > 5)
            choices.resize(5);
        for (auto& c : choices)
            c.track.key = written.key;
        jorv::SessionData::Progression mcp;
        mcp.source = 2;
        mcp.track = choices.front().track;
        mcp.options = std::move(choices);
        session->mcp = std::move(mcp);
    }
    if (silenceOld)
        session->players[static_cast<std::size_t>(oldMaster)].samplePath.clear();
    option.cells = opt::songFor(slots.front().cells, leader, r, oldMaster, silenceOld, true);
    // Counted before the session is moved into the option, after which the local pointer is empty.
    // A count of 0 can come only from the anchor 5 branch, and the option is then marked failed.
    const int choices = static_cast<int>(session->mcp.options.size());
    option.session = std::move(session);
    option.calls = 1;
    option.state = choices > 0 ? opt::kBuilt : opt::kFailed;
    building = -1;
    diag::log("options: option " + optNumber(n) + " built -- " + jorv::ui::fromUtf8(option.name) + " on strip "
        + juce::String(leader + 1) + ": a written part of " + juce::String(static_cast<int>(notes.size()))
        + " notes, MCP " + juce::String(choices) + " options, 1 model call");
    refreshOptionRow();
    pumpOptions();
}

// Closes a loop build. The decoded sample is kept in `loops`, so that landing the option does not
// have to wait for it. A null sample marks the option failed without planning it again; in both
// cases the queue moves on.
void SongOptions::landOptionLoop(int n, const std::string& path, std::shared_ptr<const jorv::SessionData> session,
    std::shared_ptr<const jorv::SampleData> sample)
{
    if (n < 0 || n >= static_cast<int>(slots.size()))
        return; // the index belongs to a newer list
    auto& option = slots[static_cast<std::size_t>(n)];
    if (sample != nullptr) {
        loops[path] = sample;
        const int choices = session != nullptr ? static_cast<int>(session->mcp.options.size()) : 0;
        const bool locked = session != nullptr && session->mcp.source == 1;
        option.session = std::move(session);
        option.state = opt::kBuilt;
        diag::log("options: option " + optNumber(n) + " built -- " + jorv::ui::fromUtf8(option.name) + " on strip "
            + juce::String(option.leader + 1) + ": " + optStem(path) + ", MCP " + (locked ? "locked" : "fitted") + " ("
            + juce::String(choices) + "), 0 model calls");
    } else {
        option.state = opt::kFailed;
        diag::log("options: option " + optNumber(n) + " -- its loop would not decode");
    }
    building = -1;
    refreshOptionRow();
    pumpOptions();
}

// Looks for another anchor and strip for an option that could not be built. On success the slot
// and its plan are rewritten in step and wait for the queue, and the answer is true. Otherwise the
// option is removed and the answer is false, after which index n means a different option or none.
bool SongOptions::replanOption(int n)
{
    const int count = static_cast<int>(slots.size());
    if (n <= 0 || n >= count || n >= static_cast<int>(plans.size()))
        return false;
    const int tries = replanCounts[n]++;
    auto& option = slots[static_cast<std::size_t>(n)];
    const auto base = slots.front().session;
    // Without a base the count is 0, so each strip fails the range test below and `base` is not
    // dereferenced.
    const int playersInBase = base != nullptr ? static_cast<int>(base->players.size()) : 0;

    if (tries < opt::kMaxReplans) {
        std::set<int> inUse;
        for (const auto& o : slots)
            inUse.insert(o.anchor);
        for (const int k : opt::replanAnchors(option.anchor, inUse)) {
            const bool loop = k == 1 || k == 2;
            for (int i = host.bank() * kStrips; i < host.bank() * kStrips + kStrips; ++i) {
                if (i == option.leader || i >= playersInBase || i >= kPlayers || i == build.topLoopPlayer)
                    continue;
                if (engine.players[static_cast<std::size_t>(i)]->mode.get() == 4)
                    continue;
                const int family = host.familyOfPlayer(i);
                if (family <= 3)
                    continue;
                // Failed options do not hold their place: a pair of anchor and strip is taken only
                // if an option that is waiting, building or built has it.
                const bool taken
                    = std::any_of(slots.begin(), slots.end(), [k, i](const jorv::SessionData::Option& o) {
                          return o.state != opt::kFailed && o.anchor == k && o.leader == i;
                      });
                if (taken)
                    continue;
                const auto& record = base->players[static_cast<std::size_t>(i)];
                // A loop leader needs a strip that can hold a loop, so modes 3 and 4 are out. A
                // written leader needs a family of the right kind, a record that takes a written
                // part, and a sheet that has writers.
                if (loop) {
                    if (record.playMode == 3 || record.playMode == 4)
                        continue;
                } else {
                    const int role = static_cast<int>(build.sheet.role[static_cast<std::size_t>(i - host.bank() * kStrips)]);
                    if (opt::familyKind(family) != opt::kindForAnchor(k) || !opt::takesWrittenPart(record)
                        || !sheetWritesParts() || role == 4 || role == 10)
                        continue;
                }
                diag::log("options: option " + optNumber(n) + " re-planned -- " + opt::optionName(k) + " on strip "
                    + juce::String(i + 1) + " instead of " + jorv::ui::fromUtf8(option.name) + " on strip "
                    + juce::String(option.leader + 1));
                auto& plan = plans[static_cast<std::size_t>(n)];
                plan.anchor = static_cast<jorv::library::Anchor>(k);
                plan.slot = i - host.bank() * kStrips;
                // The old pick belonged to the former strip and anchor. Emptying it makes a loop
                // build search the library afresh, and emptying pickPath frees that loop for other
                // options.
                plan.pick.clear();
                option.anchor = k;
                option.leader = i;
                option.name = opt::optionName(k);
                option.pickPath.clear();
                option.state = opt::kWaiting;
                return true;
            }
        }
    }

    diag::log("options: option " + optNumber(n) + " dropped -- no strip of this band can lead it another way");
    // Both lists lose the same position, so they stay parallel. What was option index 3 becomes
    // index 2 when 2 is dropped, so the indices and counts kept elsewhere are handed on for
    // renumbering.
    slots.erase(slots.begin() + n);
    plans.erase(plans.begin() + n);
    opt::renumberAfterDrop(n, current, requested, replanCounts);
    return false;
}

// Runs on a pool thread and works from its arguments alone, without touching the option lists. The
// stop flag is polled during decoding so that the pool can end a long job early. A path that gives
// no file returns an empty pointer.
std::shared_ptr<const jorv::SampleData> SongOptions::decodeForOptions(
    const std::string& path, const std::atomic<bool>& stop)
{
    const auto file = jorv::ui::outsideFile(path);
    if (!file)
        return {};
    jorv::DecodeLimits limits;
    limits.stop = [&stop] { return stop.load(); };
    return jorv::loadSampleHead(*file, limits);
}

// The entry point for choosing an option. It either lands it at once or leaves its index in
// `requested` and returns, when samples are still missing or another scene is armed. The request
// must then be made again; by that time the decoded files are found and left out of the list.
void SongOptions::requestOption(int index)
{
    const int count = static_cast<int>(slots.size());
    if (index < 0 || index >= count)
        return;
    // A request made afresh (not the chord screen's retry of the waiting one) tries the files
    // that would not decode before once more: the user may have put them back.
    if (requested != index)
        undecodable.clear();
    requested = -1;
    const auto& option = slots[static_cast<std::size_t>(index)];
    if (option.state != opt::kBuilt || option.session == nullptr) {
        diag::log("options: option " + optNumber(index) + " is not built yet");
        if (option.state == opt::kWaiting && building < 0)
            pumpOptions();
        return;
    }

    std::vector<std::string> decode;
    const auto& players = option.session->players;
    for (int i = host.bank() * kStrips; i < host.bank() * kStrips + kStrips && i < static_cast<int>(players.size()); ++i) {
        const std::string& path = players[static_cast<std::size_t>(i)].samplePath;
        // A strip whose sample is already loaded in the live player needs no decoding. The test
        // against kPlayers guards the book's array, as a session may hold more players.
        if (path.empty() || (i < kPlayers && path == book.samplePaths[static_cast<std::size_t>(i)].toStdString()))
            continue;
        if (loops.count(path) > 0 || host.cachedSceneSample(path) != nullptr)
            continue;
        decode.push_back(path);
    }
    if (!decode.empty()) {
        const auto failed = std::count_if(decode.begin(), decode.end(),
            [this](const std::string& path) { return undecodable.count(path) > 0; });
        // The request is given up only when each sample still missing has failed. While one is yet
        // to be decoded it keeps waiting; those that succeed leave the list, and in the end only
        // the failures remain.
        if (failed == static_cast<std::ptrdiff_t>(decode.size())) {
            // Nothing is left to wait for: the request ends here, said once.
            std::set<std::string> named(decode.begin(), decode.end());
            juce::String names;
            for (const auto& path : named)
                names << (names.isEmpty() ? "" : ", ") << optStem(path);
            diag::log("options: option " + optNumber(index) + " is not landed -- "
                + juce::String(static_cast<int>(decode.size())) + " sample(s) would not decode: " + names);
            host.setStatus("OPTION " + optNumber(index) + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "))
                    + (named.size() == 1 ? "its sample would not decode" : "its samples would not decode"),
                theme::amber);
            return;
        }
        requested = index;
        diag::log("options: option " + optNumber(index) + " waits for " + juce::String(static_cast<int>(decode.size()))
            + " sample(s) to decode");
        // One decode per file at a time, however often the request is repeated and however
        // many players share the file; a file that would not decode is not tried again.
        for (const auto& path : decode) {
            // insert() gives false for a path already in the set, which is what prevents a second
            // job for the same file. optionSampleDecoded takes the path out again.
            if (undecodable.count(path) > 0 || !decoding.insert(path).second)
                continue;
            pool.addJob([this, alive = std::weak_ptr<char>(life), path, stop = &pool.stopFlag()] {
                const auto sample = decodeForOptions(path, *stop);
                juce::MessageManager::callAsync([this, alive, path, sample] {
                    if (!alive.expired())
                        optionSampleDecoded(path, sample);
                });
            });
        }
        return;
    }
    const bool songArmed = host.songStepArmed();
    // A pending scene that is not the song's own step has to play out first. If the song's step is
    // the one armed, landOption lets the option ride on it.
    if (engine.scenePending() && !songArmed) {
        requested = index;
        diag::log("options: option " + optNumber(index) + " waits for the armed scene");
        return;
    }
    landOption(index);
}

// Records the outcome and lands nothing itself. The path leaves `decoding` first in either case,
// so a later fresh request can try the file again.
void SongOptions::optionSampleDecoded(const std::string& path, std::shared_ptr<const jorv::SampleData> sample)
{
    decoding.erase(path);
    if (sample == nullptr) {
        undecodable.insert(path);
        return;
    }
    undecodable.erase(path);
    loops[path] = std::move(sample);
}

// Tells whether landing would change this player, by comparing the option's record with the live
// facts: path, pitch, mode and the number of notes and role notes. A player outside the engine or
// the session does not move.
bool SongOptions::optionMoves(const jorv::SessionData& session, int player)
{
    if (player < 0 || player >= kPlayers || player >= static_cast<int>(session.players.size()))
        return false;
    const auto i = static_cast<std::size_t>(player);
    opt::LiveFacts live;
    live.path = book.samplePaths[i].toStdString();
    live.notes = book.notes[i].size();
    live.pitch = engine.players[i]->pitchSemitones.get();
    live.mode = engine.players[i]->mode.get();
    live.roleNotes = book.roles[i].notes.size();
    return opt::optionMoves(session.players[i], live);
}

// Writes an option's parts into the song's cells, at the addresses songCellsNow recorded. Cells
// that have since gone or been emptied are passed over.
void SongOptions::applySongCells(const CellParts& cells)
{
    for (const auto& part : cells) {
        const int row = build.rows[part.kind == 0 ? 0u : part.kind == 1 ? 1u : 2u];
        jorv::SceneCell* cell = sceneGrid.cellAt(row, part.col);
        if (cell == nullptr || !cell->occupied || part.player < 0
            || part.player >= static_cast<int>(cell->session.players.size()) || part.player >= jorv::kSceneSlots)
            continue;
        const auto p = static_cast<std::size_t>(part.player);
        auto& held = cell->session.players[p];
        // The cell's variation was made for the part it held. If the sample or a note count
        // differs, the variation is reset before the new part goes in, or it would play the old
        // part's notes. The comparison therefore has to come before the assignment.
        if (held.samplePath != part.p.samplePath || held.roles.notes.size() != part.p.roles.notes.size()
            || held.notes.size() != part.p.notes.size()) {
            cell->variant.notes[p].clear();
            cell->variant.roles[p] = {};
            cell->variant.roles[p].clean = true;
            cell->variant.roles[p].hand.reset();
        }
        held = part.p;
        // The cell may be launched long after `loops` has been trimmed, so its sample is also
        // handed to the host's scene cache.
        if (!held.samplePath.empty())
            if (const auto found = loops.find(held.samplePath); found != loops.end())
                host.cacheSceneSample(held.samplePath, found->second);
    }
}

// The strips of the shown bank an option changes, as the scene payload carries them: the
// players, those whose part follows the option's progression, and each part's length.
struct SongOptions::LandingStrips {
    // `strips` is moved into the payload, so the steps after the post work from the other lists.
    // lengths[k] belongs to changed[k]; `rendered` is a subset of `changed` with no matching
    // positions.
    std::vector<jorv::OptionStrip> strips;
    std::vector<int> changed;
    std::vector<int> rendered;
    std::vector<double> lengths;
};

// Switches the session to a built option. The order matters: the option being left is saved, the
// differences are measured against the live players, the payload is posted, and only then are
// cells, book, master and `current` changed. With no strip to change, nothing is posted, but the
// master and the cells still switch.
void SongOptions::landOption(int index)
{
    const int count = static_cast<int>(slots.size());
    if (index < 0 || index >= count || slots[static_cast<std::size_t>(index)].session == nullptr)
        return;
    requested = -1;

    // Comes before the target's session is read. If the current option is asked for again, its
    // snapshot has just been renewed, so it is compared with the live state and not with an older
    // one.
    keepLeftOption();
    auto& target = slots[static_cast<std::size_t>(index)];
    const std::shared_ptr<const jorv::SessionData> session = target.session;

    if (engine.scenePending() && host.songStepArmed()) {
        rideNextSection(index);
        return;
    }

    // Captured before the switch: the payload is built from the session as it plays now plus the
    // strips that change.
    const jorv::SessionData now = host.captureProject();
    const std::int64_t bar = jorv::handoverBar(transport, transport.position.load(std::memory_order_relaxed));
    const bool playing = transport.playing.load(std::memory_order_relaxed);
    LandingStrips landing = landingStrips(*session);

    if (!landing.changed.empty()) {
        auto payload = jorv::optionPayload(now, std::move(landing.strips), bar);
        if (payload == nullptr || !engine.postScene(std::move(payload))) {
            diag::log("options: option " + optNumber(index) + " could not be posted (the scene ring was full)");
            return;
        }
    }
    // The song's cells take the option's parts only once the option is sure to land: a refused
    // post leaves them to the option that still plays.
    applySongCells(target.cells);
    // The mirror reads the book's old paths to see which samples changed, so it must run after
    // landingStrips has made the same comparison, and nothing may update the book in between.
    mirrorLandedStrips(*session, landing, bar, playing);

    host.takeOptionMaster(*session, false, optionOwnerKey(*session));
    current = index;
    // The follow pass leaves the changed strips as the payload set them: the rendered ones
    // following the new progression, the others on the part the payload gave them.
    host.followLandedOption(landing.changed, landing.rendered, bar, playing);
    host.refreshRibbon();
    refreshOptionRow();
    logLanded(index, landing.changed, bar);

    // Decoded loops take memory, so only those belonging to the neighbours of the landed option
    // are kept. The others are decoded again when requested.
    const std::set<std::string> keep = opt::neighbourPaths(slots, index);
    for (auto it = loops.begin(); it != loops.end();)
        it = keep.count(it->first) > 0 ? std::next(it) : loops.erase(it);
    host.sayBriefly("OPTION " + optNumber(index) + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "))
        + jorv::ui::fromUtf8(target.name));
    // Comes last, since the next build is chosen around the new current option.
    pumpOptions();
}

void SongOptions::keepLeftOption()
{
    // The option being left keeps what the user leaves it with.
    const int count = static_cast<int>(slots.size());
    if (current >= 0 && current < count) {
        auto live = std::make_shared<jorv::SessionData>(host.captureProject());
        live->options = {};
        auto& left = slots[static_cast<std::size_t>(current)];
        left.session = std::move(live);
        left.state = opt::kBuilt;
        left.cells = songCellsNow();
    }
}

// Used when the song has already armed its next step. No payload is posted: the cells are
// rewritten, rendered and the step armed again, so the option is heard from the section that
// follows. The cells must be changed before the step is rearmed.
void SongOptions::rideNextSection(int index)
{
    // The option rides the song's next section, which holds its cell parts from now.
    auto& target = slots[static_cast<std::size_t>(index)];
    const std::shared_ptr<const jorv::SessionData> session = target.session;
    applySongCells(target.cells);
    host.takeOptionMaster(*session, true, optionOwnerKey(*session));
    current = index;
    host.renderCells();
    host.rearmSongStep();
    host.refreshRibbon();
    refreshOptionRow();
    diag::log("options: option " + optNumber(index) + " rides the song's next section, armed for bar "
        + juce::String(host.armedBar()) + " -- " + juce::String(static_cast<int>(target.cells.size()))
        + " cell parts are the option's");
    pumpOptions();
}

// Compares each strip of the shown bank with the option's record and prepares a payload strip for
// those that differ. It changes nothing in the book or the engine, so it can run before it is
// known whether the post will succeed.
SongOptions::LandingStrips SongOptions::landingStrips(const jorv::SessionData& session)
{
    // The melodic strips of the shown bank and the option's master, where the option's record
    // differs from the live player; a kit and the groove's player keep theirs.
    const int optionMaster = session.master.slot;
    const bool masterInSession = optionMaster >= 0 && optionMaster < static_cast<int>(session.players.size());
    const harmony::ChordTrack& mcpTrack = session.mcp.track;
    LandingStrips out;
    for (int i = host.bank() * kStrips; i < host.bank() * kStrips + kStrips && i < kPlayers; ++i) {
        if (i >= static_cast<int>(session.players.size()))
            break;
        const auto at = static_cast<std::size_t>(i);
        const auto& op = session.players[at];
        if (op.playMode == 4 || i == build.groovePlayer)
            continue;
        const bool melodic = engine.players[at]->mode.get() != 4 && host.familyOfPlayer(i) > 3;
        if (!melodic && i != optionMaster)
            continue;
        if (!optionMoves(session, i))
            continue;

        jorv::OptionStrip strip;
        strip.player = i;
        if (op.samplePath.empty()) {
            // An empty sample in the strip keeps the old one in the engine: the player gets
            // the silent sample instead, so nothing of the option left can sound there again.
            if (book.samplePaths[at].isNotEmpty() || book.samples[at] != nullptr)
                strip.sample = host.silentSample();
        } else if (op.samplePath != book.samplePaths[at].toStdString()) {
            if (const auto found = loops.find(op.samplePath); found != loops.end())
                strip.sample = found->second;
            else if (auto cached = host.cachedSceneSample(op.samplePath))
                strip.sample = std::move(cached);
        }
        strip.state = op;
        // The length is stored in hundredths of a bar with four beats to the bar: 800 is 8 bars,
        // or 32 beats. A record without a length gets one bar of 4 beats.
        const double beats = op.seqLengthBarsX100 > 0 ? op.seqLengthBarsX100 / 100.0 * 4.0 : 4.0;
        strip.pattern = optPattern(op.notes, beats);

        const jorv::library::SampleTags& row = host.tagsOfPlayer(i);
        const bool namesInstrument
            = row.instrument.known() && *row.instrument.value >= 0 && *row.instrument.value <= 17;
        const int family
            = !namesInstrument || op.playMode == 3 ? op.family : jorv::library::familyOf(*row.instrument.value);
        const bool tonal = optTonal(row);
        // Decides whether the strip's pitch follows its notes: mode 3 does, mode 1 with a tonal
        // sample does, and a loop does only if it is tonal and follows the roll. A loop that plays
        // itself is not rendered over new chords.
        const bool byMode
            = op.playMode == 3 || (op.playMode == 1 && tonal) || (op.playMode == 0 && tonal && op.loopFollowsRoll);
        // The master is left out because the progression belongs to its part. For the others, the
        // stored roles are rendered over the option's chords; an empty render is dropped, and the
        // strip then plays the notes of its record.
        if (i != optionMaster && !mcpTrack.empty() && !op.roles.notes.empty() && family > 3 && byMode) {
            const harmony::Role role = jorv::ui::master::roleOf(family, op.roles.hand.has_value() || family > 7);
            const jorv::Pattern render = host.renderPart(i, op.roles, mcpTrack, role, op.strum, true, op.grooveLocked);
            if (!render.notes.empty()) {
                strip.follow = optPattern(render.notes, render.lengthBeats);
                out.rendered.push_back(i);
            }
        }
        // The tag names the player whose progression this strip follows. The master itself, and a
        // session without a valid master, get -2 instead.
        strip.followTag = !masterInSession || i == optionMaster ? -2 : optionMaster;
        // Mode 3 sounds without a sample, so an empty path does not switch it off.
        strip.on = !op.samplePath.empty() || op.playMode == 3;
        out.strips.push_back(std::move(strip));
        out.changed.push_back(i);
        out.lengths.push_back(beats);
    }
    return out;
}

// Runs after the post has been accepted. The engine already has the strips; this brings the book,
// the mirrors and the rolls to the same state, so that the next comparison in optionMoves starts
// from what plays.
void SongOptions::mirrorLandedStrips(
    const jorv::SessionData& session, const LandingStrips& landing, std::int64_t bar, bool playing)
{
    // The players' book, the strips and the rolls take what the payload gave the engine.
    for (std::size_t k = 0; k < landing.changed.size(); ++k) {
        const int i = landing.changed[k];
        const auto at = static_cast<std::size_t>(i);
        const auto& op = session.players[at];
        // Has to be worked out before the next line overwrites the path it compares with.
        const bool pathChanged = op.samplePath != book.samplePaths[at].toStdString();
        book.samplePaths[at] = jorv::ui::fromUtf8(op.samplePath);
        book.sampleNames[at] = op.samplePath.empty() ? juce::String() : optStem(op.samplePath);
        if (op.samplePath.empty()) {
            book.samples[at] = nullptr;
        } else if (pathChanged) {
            if (const auto found = loops.find(op.samplePath); found != loops.end())
                book.samples[at] = found->second;
            else if (auto cached = host.cachedSceneSample(op.samplePath))
                book.samples[at] = std::move(cached);
        }
        // Stems are prepared only if the record uses them and a sample is there, and then only
        // when the sample is new or the live player had no stems on. An unchanged strip with stems
        // does not ask again.
        if (host.hasStemRouter() && op.stems != 0 && book.samples[at] != nullptr
            && (pathChanged || engine.players[at]->stems.get() == 0))
            host.prefetchStems(i, book.samples[at], op.playMode == 0);
        PlayerMirror& m = book.mirrors[at];
        book.roles[at] = op.roles;
        m.writtenOver = op.writtenOver;
        m.strum = op.strum;
        m.loopSeat = op.loopSeat;
        m.loopSeatApplied = op.loopSeatApplied;
        m.pickedByHand = false;
        ++m.partEdits;
        host.pushSample(i - host.bank() * kStrips, book.samples[at], book.sampleNames[at], false);
        // While playing, the roll changes at the same bar as the engine's payload. Stopped, there
        // is no bar to wait for, and -1 is passed.
        host.swapRollAt(i, op.notes, landing.lengths[k], playing ? bar : -1);
    }
}

// Reports what the landing changed and what it left alone. The second list runs over the players
// of all banks, shown from 1, and names those that hold a sample or a kit, are not melodic and
// were not changed.
void SongOptions::logLanded(int index, const std::vector<int>& changed, std::int64_t bar)
{
    const int count = static_cast<int>(slots.size());
    const auto& target = slots[static_cast<std::size_t>(index)];
    juce::String kept;
    for (int p = 0; p < kPlayers; ++p) {
        const auto at = static_cast<std::size_t>(p);
        const bool kit = engine.players[at]->mode.get() == 4;
        const bool melodic = !kit && p != build.groovePlayer && host.familyOfPlayer(p) > 3;
        if ((!book.samplePaths[at].isEmpty() || kit) && !melodic
            && std::find(changed.begin(), changed.end(), p) == changed.end())
            kept << " " << (p + 1);
    }
    diag::log("options: option " + optNumber(index) + " of " + juce::String(count) + " ("
        + jorv::ui::fromUtf8(target.name) + ") lands on bar " + juce::String(bar) + " -- "
        + juce::String(static_cast<int>(changed.size()))
        + " melodic strips change, the rhythm half keeps running (strips" + kept + "), MCP "
        + juce::String(host.progression().chosen + 1) + "/"
        + juce::String(static_cast<int>(host.progression().options.size())));
    if (!target.cells.empty())
        diag::log("options: option " + optNumber(index)
            + "'s song: " + juce::String(static_cast<int>(target.cells.size()))
            + " cell parts are the option's, the followers re-rendered over its MCP");
}

} // namespace jorv::ui
