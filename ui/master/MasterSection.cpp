// The master section: the master player, its hearing and key, the band's followers live and
// in the scene cells, the master poll and hooks. The plain rules are in MasterRules; the
// progression itself is MasterProgression's.
#include "ui/master/MasterSection.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "automation/hooks/MasterHooks.h"
#include "jorv/engine/ScenePayload.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/DegreeReadBack.h"
#include "jorv/harmony/DegreeRender.h"
#include "jorv/harmony/Heard.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/harmony/MasterProgression.h"
#include "jorv/harmony/PartCleanup.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/NoteName.h"
#include "jorv/library/RowGuess.h"
#include "services/master/BarSlice.h"
#include "services/master/LeaderWalk.h"
#include "services/master/MasterRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Makes one player lead the band, turns what it plays into chord options and keeps the other parts
// rendered over the chosen one. setMaster and poll lead into listenToMaster, which reads notes at
// once or has a loop heard, the result arriving through landHearing. deriveMaster then decides
// whether the key moves and whether mcp gets a new list. applyFollow compares a FollowKey per
// player and pushes only the parts that changed. Retunes and roll swaps wait here for their bar,
// and poll lands them.
constexpr int kMsLoop = master::kLoop;
constexpr double kMsStrum = 0.035; // beats between the notes of a strummed chord
constexpr int kMsPlayers = MasterSection::kPlayers;

bool msIn(int player)
{
    return player >= 0 && player < kMsPlayers;
}

std::size_t msAt(int player)
{
    return static_cast<std::size_t>(player);
}

juce::String msSigned(int value)
{
    return (value >= 0 ? "+" : "") + juce::String(value);
}

// The remainder of a negative number is negative in C++, so 12 is added before the second one: -1
// gives 11 and 14 gives 2.
int msWrap12(int v)
{
    return ((v % 12) + 12) % 12;
}

// Locking and unlocking use these same options, so that unlocking undoes what the lock was asked
// to do.
const jorv::groove::LockOptions kMsFullLock {1.0f, false};

jorv::library::SampleTags msTagsOf(const MasterHost& host, const juce::String& path)
{
    if (path.isEmpty())
        return {};
    return host.tagsOfPath(path.toStdString());
}

// Whether a player stored in a scene cell follows the master chords, and its family.
bool msFollowsInCell(const MasterHost& host, const jorv::SessionData::Player& p, int& family)
{
    // Mode, file and family come from the stored player and not from the live one. The family is
    // written even when the answer is no, so the caller must not take a set family as a sign of
    // following.
    const int mode = std::clamp(p.playMode, 0, 4);
    const jorv::library::SampleTags tags = msTagsOf(host, jorv::ui::fromUtf8(p.samplePath));
    family = master::familyOf(tags, mode, p.family);
    return master::follows(mode, family, master::pitched(tags), p.loopFollowsRoll);
}

jorv::Pattern msPattern(const std::vector<jorv::Note>& notes, double beats)
{
    jorv::Pattern pattern;
    pattern.notes = notes;
    pattern.lengthBeats = beats;
    return pattern;
}

} // namespace

// The progression is handed a reference to this section while the section is still being built.
// That holds because its constructor only stores the reference and calls nothing through it.
MasterSection::MasterSection(Engine& e, Transport& t, SceneGrid& g, PlayerBook& b, MasterHost& h)
    : mcp(e, t, b, h, *this)
    , engine(e)
    , transport(t)
    , grid(g)
    , book(b)
    , host(h)
{
}

// ---- The master player ----

const jorv::library::SampleTags& MasterSection::tagsOfPlayer(int player)
{
    static const jorv::library::SampleTags kNoTags;
    if (!msIn(player))
        return kNoTags;
    // The tags are looked up again only when the player's path differs from the cached one. The
    // result is a reference into that cache, so code that needs it past a change of sample should
    // copy it.
    auto& cached = book.libraryRows[msAt(player)];
    const juce::String& path = book.samplePaths[msAt(player)];
    if (path.isEmpty()) {
        cached = {};
        return cached.second;
    }
    if (cached.first != path)
        cached = {path, msTagsOf(host, path)};
    return cached.second;
}

int MasterSection::familyOfPlayer(int player)
{
    if (!msIn(player))
        return -1;
    return master::familyOf(tagsOfPlayer(player), engine.players[msAt(player)]->mode.get(), book.family[msAt(player)]);
}

int MasterSection::keyShift() const
{
    // The distance between the key root in use and the root the chords are written in. Tracks stay
    // stored in the written key and are moved by this only for display and for matching loops.
    return master::displayShift(host.keyRoot(), host.writtenRoot());
}

// Acts as a switch: naming the present leader takes the lead away, while the progression stays for
// the band to follow.
void MasterSection::setMaster(int player)
{
    if (!msIn(player))
        return;
    const juce::String n(player + 1);
    if (masterState.slot == player) {
        host.stopListening();
        // Raised so that a hearing still under way for the old leader is dropped by landHearing.
        ++hearingGeneration;
        masterState = {};
        masterHearing.reset();
        lastHeardFrom.clear();
        listening = false;
        heardTrack = {};
        masterKey = {};
        masterWatch = {};
        masterOffTurntable = false;
        host.refreshRibbon();
        applyFollow();
        diag::log("master: player " + n + " no longer leads; the MCP stays");
        return;
    }
    const int mode = engine.players[msAt(player)]->mode.get();
    // Asked before any state changes, so a refused player leaves the present master leading.
    const int reason = master::refusal(mode, familyOfPlayer(player), book.samples[msAt(player)] != nullptr);
    if (reason >= 0) {
        diag::log("master: refused player " + n + " -- " + master::refusalText(reason));
        return;
    }
    host.stopListening();
    ++hearingGeneration;
    // The whole record starts empty, which drops the old leader's corrections, written chords and
    // heard source. The anchor can therefore be applied only after this line.
    masterState = {};
    masterState.slot = player;
    // Set only while the overload with an anchor is running. Anchors 3 to 5 also take the sheet's
    // chords as those the part was written over.
    if (pendingAnchor) {
        masterState.anchor = static_cast<std::int32_t>(*pendingAnchor);
        if (masterState.anchor >= 3 && masterState.anchor <= 5)
            masterState.written = host.sheetTrack();
    }
    masterHearing.reset();
    lastHeardFrom.clear();
    listening = false;
    masterWatch = {};
    masterOffTurntable = false;
    diag::log("master: player " + n + " is the master (" + (mode == kMsLoop ? "heard" : "read from its notes") + ")");
    // Forced, so the key is taken even when this source was heard before. The followers are
    // rendered last, over whatever chords come out of it.
    listenToMaster(true);
    host.refreshRibbon();
    applyFollow();
}

void MasterSection::setMaster(int player, jorv::library::Anchor anchor)
{
    if (!msIn(player))
        return;
    // The other overload works as a switch, so a leader that needs a new anchor is first taken off
    // and then put back with it.
    if (masterState.slot == player) {
        if (masterState.anchor == static_cast<std::int32_t>(anchor))
            return;
        setMaster(player);
    }
    pendingAnchor = anchor;
    setMaster(player);
    pendingAnchor.reset();
    // Checked again because the player may have been refused, in which case nothing is reported as
    // leading.
    if (masterState.slot == player)
        diag::log("master: player " + juce::String(player + 1) + " is the " + jorv::library::anchorName(anchor)
            + " (CREATE)");
}

bool MasterSection::isFollower(int player)
{
    // The master does not follow itself; the case where it renders its own chords is handled
    // separately in applyFollow.
    if (!msIn(player) || player == masterState.slot)
        return false;
    const auto& state = *engine.players[msAt(player)];
    const int family = familyOfPlayer(player);
    return master::follows(
        state.mode.get(), family, master::pitched(tagsOfPlayer(player)), state.loopFollowsRoll.get());
}

jorv::library::Anchor MasterSection::masterAnchor()
{
    const int slot = masterState.slot;
    if (!msIn(slot))
        return jorv::library::Anchor::automatic;
    // An anchor stated as 1 to 5 wins. Anything else is worked out from the voicing, the play mode
    // and the family, so the answer can change once the loop has been heard.
    if (masterState.anchor >= 1 && masterState.anchor <= 5)
        return static_cast<jorv::library::Anchor>(masterState.anchor);
    // The hook's voicing comes first, then the heard one. Before anything is heard the voicing is
    // 0.
    const int voicing = hookVoicing ? *hookVoicing : masterHearing ? masterHearing->voicing : 0;
    const bool loop = engine.players[msAt(slot)]->mode.get() == kMsLoop;
    return static_cast<jorv::library::Anchor>(master::anchorFromVoicing(voicing, loop, familyOfPlayer(slot)));
}

jorv::harmony::KeyEstimate MasterSection::statedKeyOf(int player)
{
    if (!msIn(player) || engine.players[msAt(player)]->mode.get() == master::kSynth)
        return {};
    const jorv::library::SampleTags& tags = tagsOfPlayer(player);
    // A root found by analysing the audio is not a statement about the key, so it is left to the
    // hearing. Roots from other sources pass.
    if (!tags.root.known() || tags.root.source == jorv::library::Source::Audio)
        return {};
    harmony::KeyEstimate key = jorv::ui::statedHint(tags);
    // A key taken from the folder is marked with source 2, so later steps can tell it from one
    // stated elsewhere.
    if (key.tonic >= 0 && tags.root.source == jorv::library::Source::Folder)
        key.source = 2;
    return key;
}

jorv::harmony::Region MasterSection::masterRegion()
{
    // Gathers the facts into a plain record so that masterRegionOf can work without the engine.
    // With no master, only that fact is filled in.
    master::RegionFacts f;
    const int slot = masterState.slot;
    f.hasMaster = msIn(slot);
    if (!f.hasMaster)
        return master::masterRegionOf(f);
    const auto i = msAt(slot);
    const auto& state = *engine.players[i];
    f.loop = state.mode.get() == kMsLoop;
    // A retune waiting for its bar already counts as the master's pitch, so the chords made now
    // will match what sounds after it lands.
    f.pitch = pendingMasterPitch.value_or(state.pitchSemitones.get());
    f.detuneCents = state.detuneCents.get();
    f.bandOffset = keyShift();
    f.transportBpm = transport.bpm();
    f.markerS = state.markerS.get();
    f.markerE = state.markerE.get();
    f.sampleBpm = state.sampleBpm.get();
    f.bpmKnown = tagsOfPlayer(slot).bpm.known() || state.bpmManual.get();
    // A switch to time-stretch that is posted but not yet landed counts as done, even though the
    // player's own flags may still say otherwise.
    f.varispeed = !masterOffTurntable && (state.pitchMode.get() || state.poly.get());
    f.loopLengthBarsX100 = state.loopLengthBarsX100.get();
    if (const auto& sample = book.samples[i]) {
        f.hasSample = true;
        // A sample rate of zero gives a length of zero instead of a division by zero.
        f.sampleSeconds = sample->sampleRate > 0.0f ? static_cast<double>(sample->frames) / sample->sampleRate : 0.0;
    }
    f.seqLengthBarsX100 = state.seqLengthBarsX100.get();
    f.notes = book.notes[i];
    return master::masterRegionOf(f);
}

void MasterSection::logKeyPitch(const juce::String& why, int player, float from, float to, int family)
{
    // Written as a negated comparison so that a NaN difference is also skipped; "less than" would
    // let it through.
    if (!msIn(player) || !(std::abs(to - from) >= 1e-4f))
        return;
    // A family of -2 asks for a lookup, while -1 is a real answer meaning none.
    if (family == -2)
        family = familyOfPlayer(player);
    const juce::String familyName = family >= 0 && family <= 7
        ? juce::String(jorv::library::kFamilies[static_cast<std::size_t>(family)].name)
        : juce::String("no family");
    const auto& state = *engine.players[msAt(player)];
    diag::log("key pitch: strip " + juce::String(player + 1) + " (" + familyName + ", "
        + master::kindWord(state.mode.get(), state.deck.hasSong.get() != 0) + ") " + why
        + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 PITCH ")) + diag::fixed(from, 2) + " -> "
        + diag::fixed(to, 2));
}

// ---- Hearing the master ----

void MasterSection::listenToMaster(bool force)
{
    // A player that plays notes is read and derived within this call. A loop may need a listener,
    // and then deriveMaster runs now without a hearing and again from landHearing.
    const int slot = masterState.slot;
    if (!msIn(slot))
        return;
    const auto i = msAt(slot);
    const int mode = engine.players[i]->mode.get();
    if (mode != kMsLoop) {
        int base = 60;
        const jorv::library::SampleTags& tags = tagsOfPlayer(slot);
        // Notes are read around 60. A one-shot with a known root is moved up by it, so a root at
        // semitone 2 gives 62; a negative semitone counts as 0.
        if (mode == master::kOneShot && tags.root.known())
            base += std::max(0, jorv::library::semitoneOf(*tags.root.value));
        masterHearing = harmony::listenNotes(book.notes[i], base);
        // Notes have no file key, so the slot number stands in as the source: slot 3 becomes
        // "notes:3".
        lastHeardFrom = "notes:" + std::to_string(slot);
        listening = false;
        deriveMaster(force);
        return;
    }
    const std::string key = book.samplePaths[i].isEmpty() ? std::string() : host.hearingKey(book.samplePaths[i]);
    // The hook's tracks replace listening. The hearing made here only has to be tonal and carry a
    // voicing, 2 unless the hook names one, because the chords come from the tracks.
    if (!hookTracks.empty()) {
        harmony::Hearing fake;
        fake.tonal = true;
        fake.voicing = hookVoicing.value_or(2);
        masterHearing = fake;
        lastHeardFrom = key.empty() ? std::string("fake") : key;
        listening = false;
        deriveMaster(force);
        return;
    }
    // The same source is not heard twice: a finished hearing is derived again and a running one is
    // waited for. If neither exists, the last attempt came to nothing and the code below tries
    // again.
    if (!force && !key.empty() && key == lastHeardFrom) {
        if (masterHearing) {
            deriveMaster(false);
            return;
        }
        if (listening)
            return;
    }
    if (book.samples[i] != nullptr) {
        // A stored hearing is tried first, and it lands within this call with no listener started.
        if (auto cached = host.readHearing(key)) {
            masterHearing = std::move(cached);
            lastHeardFrom = key;
            listening = false;
            diag::log("master: player " + juce::String(slot + 1) + " heard before (cache)");
            deriveMaster(false);
            return;
        }
        masterHearing.reset();
        lastHeardFrom = key;
        listening = true;
        // Raised before the request that carries it, so only this request's result will match in
        // landHearing.
        ++hearingGeneration;
        host.listen(slot, book.samples[i], key, hearingGeneration);
        // Runs while listening is set, so the key is left alone and a saved progression for the
        // same source stays on screen.
        deriveMaster(false);
        return;
    }
    // With no sample there is nothing to hear. The source is cleared too, so the same file counts
    // as new when it returns.
    host.stopListening();
    masterHearing.reset();
    lastHeardFrom.clear();
    listening = false;
    deriveMaster(false);
}

void MasterSection::landHearing(
    int player, unsigned generation, std::optional<harmony::Hearing> hearing, bool fromCache)
{
    // A result is taken only if no later listen has begun and the same player still leads.
    if (generation != hearingGeneration || player != masterState.slot)
        return;
    // Cleared before deriving, because deriveMaster neither takes the key nor records the source
    // while a listen is under way.
    listening = false;
    // May be empty after a failed listen. deriveMaster then makes no new options, and the
    // progression in place stays.
    masterHearing = std::move(hearing);
    const juce::String n(player + 1);
    const juce::String cache = fromCache ? " (cache)" : "";
    diag::log(masterHearing ? "master: player " + n + " heard" + cache
                            : "master: player " + n + " not heard (no listener, or it failed)" + cache);
    deriveMaster(false);
    applyFollow();
    diag::log("mcp: screen " + host.describeChordScreen());
    if (masterHearing) {
        const harmony::Hearing& h = *masterHearing;
        const juce::String voicing = h.voicing == 1 ? "MONO" : h.voicing == 2 ? "POLY" : "unknown";
        diag::log("master: " + juce::String(static_cast<int>(h.notes.size())) + " notes, "
            + (h.tonal ? "tonal" : "not tonal") + ", " + voicing + " (poly share " + diag::fixed(h.poly, 2) + ")");
    }
    diag::log("master: track in the file's pitch (" + diag::fixed(mcp.progression.track.length, 1)
        + " beats):" + master::heardLine(mcp.progression.track, masterRegion().transpose));
}

// Four early exits come before any new options are made: a saved progression, a walked loop, a
// landed option, and a fitted melody. Past them the key may move first, then the options are built
// from the hearing, and they are installed only if they differ.
void MasterSection::deriveMaster(bool force)
{
    const int slot = masterState.slot;
    if (!msIn(slot))
        return;
    const std::string path = book.samplePaths[msAt(slot)].toStdString();
    // The source is recorded as dealt with only when no listen is running. Recording it earlier
    // would make the finished hearing look old, and the master would not take its key.
    const auto keep = [this] {
        if (!listening)
            masterState.heardFrom = lastHeardFrom;
        host.refreshRibbon();
    };

    // A saved progression stays while its file is heard.
    if (!lastHeardFrom.empty() && lastHeardFrom == masterState.heardFrom && hookTracks.empty()
        && (listening || (!masterHearing && !mcp.progression.track.spans.empty()))) {
        // The file's stated key is moved by the region's transpose to where it sounds: tonic 11
        // moved up by 3 is 14, which wraps to 2. Without a stated key the saved track's key is
        // used.
        harmony::KeyEstimate stated = statedKeyOf(slot);
        if (stated.tonic >= 0) {
            stated.tonic = msWrap12(stated.tonic + masterRegion().transpose);
            masterKey = stated;
        } else {
            masterKey = mcp.progression.track.key;
        }
        host.refreshRibbon();
        return;
    }
    // The master plays one of the walked chord loops.
    if (mcp.progression.source == 1 && mcp.progression.options.size() >= 2) {
        // In a locked progression each option is a loop, so stepping changes the master's file.
        // Finding that file among the options keeps the list; otherwise every step would rebuild
        // it around the new loop.
        const auto walked = std::find_if(mcp.progression.options.begin(), mcp.progression.options.end(),
            [&path](const harmony::McpChoice& c) { return c.id == path; });
        if (walked != mcp.progression.options.end()) {
            masterKey = walked->track.key;
            keep();
            return;
        }
    }
    // An option's progression stays with its leader.
    if (!landedLeader.empty()) {
        // The leader is kept as path and slot in one string, such as "a.wav|2". While both still
        // match, the option's progression is not derived again.
        if (landedLeader == path + "|" + std::to_string(slot) && !mcp.progression.options.empty()) {
            keep();
            return;
        }
        // Once the file or slot differs the mark is dropped, and this pass goes on to derive in
        // the normal way.
        landedLeader.clear();
    }
    // A written melody keeps its fitted mcp.progression.
    const auto anchor = static_cast<int>(masterAnchor());
    // Anchors 3 and 4 keep options that were already fitted. Fitting again after each edit of the
    // melody would change the chords underneath it.
    if ((anchor == 3 || anchor == 4) && mcp.progression.source == 2 && !mcp.progression.options.empty()
        && hookTracks.empty()) {
        keep();
        return;
    }
    // A master heard afresh (or a forced pass) takes the key, unless a listen is under way.
    if (!listening && (force || lastHeardFrom != masterState.heardFrom))
        masterTakesTheKey();

    // What the choices are made from: the master's region, the band's shift, the sheet's genre
    // and the stated key; the heard track and the master's key start empty.
    const harmony::Region region = masterRegion();
    // Read after masterTakesTheKey, like the region above, since that call can change the key root
    // and leave a retune pending.
    const int bandOffset = keyShift();
    // Stays -1 when the sheet names no genre or names one that is not in the table.
    int genre = -1;
    if (const auto word = host.sheetGenre())
        for (int g = 0; g < jorv::library::kGenreCount; ++g)
            if (*word == jorv::library::kGenres[static_cast<std::size_t>(g)])
                genre = g;
    heardTrack = {};
    heardTrack.key = {};
    masterKey = {};
    const harmony::KeyEstimate stated = statedKeyOf(slot);
    jorv::SessionData::Progression next;
    juce::String description;

    // The choices: the hook's fake hearing when set, else what was heard of the master, read
    // by its anchor.
    if (!hookTracks.empty() && !listening)
        choicesFromHookTracks(anchor, region, bandOffset, stated, next, description);
    else if (masterHearing)
        choicesFromHearing(anchor, region, genre, stated, path, next, description);

    // Every choice is spelled in the master's key.
    for (harmony::McpChoice& c : next.options)
        if (!c.track.empty())
            c.track.key = masterKey;

    // A new set of choices is installed; the same one is not.
    if (!next.options.empty()) {
        // Count, source, ids and chords must all match for the set to count as the same.
        // Reinstalling an equal set would put the choice back to the first option and render every
        // follower again.
        bool same = next.options.size() == mcp.progression.options.size() && next.source == mcp.progression.source;
        for (std::size_t k = 0; same && k < next.options.size(); ++k)
            same = next.options[k].id == mcp.progression.options[k].id
                && master::sameTrack(next.options[k].track, mcp.progression.options[k].track);
        if (!same)
            mcp.setProgression(std::move(next), description);
    }
    // Recorded last, because the test for a fresh hearing above compares against the previous
    // source.
    keep();
}

// The fake ears of the start-up hook: a chord loop's anchor locks the first track, any other
// anchor has up to five fitted choices; the key is the stated one, else the first track's.
void MasterSection::choicesFromHookTracks(int anchor, const harmony::Region& region, int bandOffset,
    const harmony::KeyEstimate& stated, SessionData::Progression& next, juce::String& description)
{
    // The hook's tracks are taken as sounding and stored in the written key, so the band's shift
    // is removed: with a shift of 2 each track moves by -2.
    std::vector<harmony::ChordTrack> copies;
    for (const harmony::ChordTrack& t : hookTracks)
        copies.push_back(master::shiftTrack(t, -bandOffset));
    // A stated key describes the file, so it is transposed to the sounding pitch. The other branch
    // reads the first track and relies on the caller having checked that there is one.
    if (stated.tonic >= 0) {
        masterKey = stated;
        masterKey.tonic = msWrap12(stated.tonic + region.transpose);
    } else {
        masterKey = copies.front().key;
    }
    // Anchors 0 and 1 give a single locked option, even when the hook supplied several tracks.
    if (anchor == 0 || anchor == 1) {
        next.source = 1;
        heardTrack = copies.front();
        next.options.push_back({"heard", "HEARD", heardTrack, 1.0f, "the shots' fake ears"});
        description = "the fake ears, a chord loop: locked";
    } else {
        next.source = 2;
        // The fits fall by a tenth in the order given: 1.0, 0.9, 0.8, 0.7 and 0.6.
        for (std::size_t k = 0; k < copies.size() && k < 5; ++k)
            next.options.push_back({"fake" + std::to_string(k), "FAKE " + std::to_string(k + 1), copies[k],
                1.0f - 0.1f * static_cast<float>(k), "the shots' fake ears"});
        description = "the fake ears, " + juce::String(static_cast<int>(next.options.size())) + " options";
    }
}

// What was heard of the master, read by its anchor: a written chord part its own chords, a
// line progressions fitted under it, a chord loop heard surely enough a locked progression
// that walks the chord loops of its master crate (else fitted ones).
void MasterSection::choicesFromHearing(int anchor, const harmony::Region& region, int genre,
    const harmony::KeyEstimate& stated, const std::string& path, SessionData::Progression& next,
    juce::String& description)
{
    std::vector<jorv::SessionData::Progression::LoopPick> picks; // one per choice, when it has a loop
    const int slot = masterState.slot;
    const harmony::Hearing& hearing = *masterHearing;
    // The key of the written chords is used only when there are such chords and the file states no
    // key. In the other cases keyOf decides from the hearing, with the stated key passed to it.
    if (masterState.written.spans.empty() || stated.tonic >= 0)
        masterKey = harmony::keyOf(hearing, region, stated);
    else
        masterKey = masterState.written.key;
    if (anchor == 5) {
        // The part's own chords are offered only when there is no progression yet, so a chord part
        // does not replace the one it is playing in.
        if (mcp.progression.options.empty()) {
            const harmony::ChordTrack part = harmony::heard(hearing, region, masterKey);
            if (!part.empty()) {
                next.source = 2;
                next.options.push_back({"part", "THE PART", part, 1.0f, "the chord part's own chords"});
                description = "the chord part's own chords";
            }
        }
    } else if (anchor >= 2 && anchor <= 4) {
        next.source = 2;
        next.options = harmony::mcpFromLine(hearing, region, masterKey, genre, 5);
        // The chords the line was written over go first. Equal fitted ones are removed before the
        // insertion, or the written entry would be removed with them.
        if (!masterState.written.spans.empty()) {
            const harmony::ChordTrack& written = masterState.written;
            std::erase_if(
                next.options, [&written](const harmony::McpChoice& c) { return master::sameTrack(c.track, written); });
            next.options.insert(
                next.options.begin(), {"sheet", "WRITTEN OVER", written, 1.0f, "the chords the line was written over"});
            // Five fitted options and the written one make six, so the last fitted option is
            // dropped.
            if (next.options.size() > 5)
                next.options.resize(5);
        }
        description
            = "fitted to the leader's line, " + juce::String(static_cast<int>(next.options.size())) + " options";
    } else {
        // The heard track is kept as heard, and corrections go into a copy. They can then be
        // applied again to a new hearing without piling up.
        heardTrack = harmony::heard(hearing, region, masterKey);
        harmony::ChordTrack corrected = heardTrack;
        for (const auto& c : masterState.corrections) {
            // A correction may refer to a span this hearing does not have: span 9 of an eight-span
            // track is passed over.
            if (c.span < 0 || c.span >= static_cast<int>(corrected.spans.size()))
                continue;
            harmony::ChordSpan& s = corrected.spans[static_cast<std::size_t>(c.span)];
            s.root = c.chord.root;
            s.quality = c.chord.quality;
            s.bass = c.chord.bass;
        }
        if (!corrected.empty()) {
            corrected.key = masterKey;
            // Confidence is measured on the corrected chords, so a correction can decide whether
            // the loop locks.
            const float confidence = harmony::chordConfidence(hearing, region, corrected);
            if (confidence >= jorv::ui::kLockedConfidence) {
                next.source = 1;
                const juce::File file(book.samplePaths[msAt(slot)]);
                next.options.push_back({path, path.empty() ? "HEARD" : file.getFileNameWithoutExtension().toStdString(),
                    corrected, confidence, "the loop's own chords"});
                const auto& state = *engine.players[msAt(slot)];
                // The first option's pick is the loop already playing, at its present or pending
                // pitch. Stepping back to that option therefore brings this loop back.
                picks.push_back({path, pendingMasterPitch.value_or(state.pitchSemitones.get())});
                if (hookTracks.empty()) {
                    // The loops of the master crate that could lead are added as further options.
                    // The hook's fake hearing skips this, since its tracks do not belong to those
                    // files.
                    jorv::ui::LockedWalk walk = jorv::ui::lockedWalk(mcp.leaderCandidates(slot), 8);
                    for (std::size_t k = 0; k < walk.choices.size(); ++k) {
                        next.options.push_back(std::move(walk.choices[k]));
                        // Added together with its option, so position k means the same loop in
                        // both lists.
                        picks.push_back(walk.picks[k]);
                    }
                }
                // The outer list runs by option and the inner one by player. With the master in
                // slot 2 each inner list gets three entries; the first two stay empty, and
                // prepareLoopPicks may fill them.
                next.loopPick.resize(next.options.size());
                for (std::size_t k = 0; k < picks.size(); ++k) {
                    next.loopPick[k].resize(msAt(slot) + 1);
                    next.loopPick[k][msAt(slot)] = picks[k];
                }
                description = "the chord loop's own chords, sure " + diag::fixed(confidence, 2) + ": locked, "
                    + juce::String(static_cast<int>(next.options.size())) + " chord loops to walk";
            } else {
                // Too unsure to lock: the chords are fitted as for a line, and no loop picks are
                // made, so stepping leaves the master's loop alone.
                next.source = 2;
                next.options = harmony::mcpFromLine(hearing, region, masterKey, genre, 5);
                description = "a chord loop heard at " + diag::fixed(confidence, 2) + " (floor "
                    + diag::fixed(jorv::ui::kLockedConfidence, 2) + "): fitted, not locked";
            }
        }
    }
}

// ---- The master takes the key ----

void MasterSection::masterTakesTheKey()
{
    const int slot = masterState.slot;
    if (!msIn(slot))
        return;
    const auto mi = msAt(slot);
    auto& masterPlayer = *engine.players[mi];
    const bool loop = masterPlayer.mode.get() == kMsLoop;

    // The master's key: the stated one, else the written one, else the fake hearing's or what
    // was heard of the master at its own pitch.
    harmony::KeyEstimate key = statedKeyOf(slot);
    // A stated key ends the search. A written one ends it only when its source is not 0; otherwise
    // the hearing may still replace it.
    bool final = key.tonic >= 0;
    if (!final && !masterState.written.spans.empty() && masterState.written.key.tonic >= 0) {
        key = masterState.written.key;
        final = key.source != 0;
    }
    if (!final) {
        if (!hookTracks.empty()) {
            // With several fake tracks the middle one gives the key: index 2 of five, index 1 of
            // two or three.
            key = hookTracks[hookTracks.size() / 2].key;
        } else if (masterHearing) {
            harmony::Region atItsPitch = masterRegion();
            // The master will play at its own pitch after this, so its key is read without the
            // present transposition.
            atItsPitch.transpose = 0;
            key = harmony::keyOf(*masterHearing, atItsPitch, key);
        }
    }
    // With no key found nothing moves, and the project key stays as it is.
    if (key.tonic < 0)
        return;
    const bool guessed = key.source == 3;
    const juce::String keyText = jorv::ui::fromUtf8(harmony::keyName(key));

    // The project key and the bar the change lands on.
    const auto projectKey = master::projectKey(host.keyRoot(), host.mood());
    const bool playing = transport.playing.load(std::memory_order_relaxed);
    // A change lands on the next bar while playing and on the present one while stopped: during
    // bar 7 that is bar 8.
    const std::int64_t bar = transport.barAt(transport.position.load(std::memory_order_relaxed)) + (playing ? 1 : 0);
    const juce::String onBar = playing ? " on bar " + juce::String(bar) : juce::String(" at once");
    // The pending values are set only when the engine has queued the retune. From then until poll
    // clears them, they stand for the band's pitch wherever it is read.
    const auto post = [&](const std::array<float, kPlayers>& targets, float masterPitch) {
        if (!engine.retuneAtBar(bar, targets)) {
            diag::log("master: the retune could not be queued (the ring was full); the band keeps its pitches");
            return;
        }
        pendingRetune = targets;
        pendingMasterPitch = masterPitch;
        pendingRetuneBar = bar;
    };
    // Leaves the varispeed modes on the same bar as the retune and reports whether there was
    // anything to leave. Poly is switched off here unless the loop follows its roll, and
    // masterOffTurntable makes masterRegion treat the change as done.
    const auto offTheTurntable = [&] {
        if (!(masterPlayer.pitchMode.get() || masterPlayer.poly.get()))
            return false;
        if (!masterPlayer.loopFollowsRoll.get())
            masterPlayer.poly.set(false);
        engine.stretchAtBar(slot, bar, false);
        masterOffTurntable = true;
        return true;
    };
    const jorv::library::SampleTags tags = tagsOfPlayer(slot);
    const bool keepKey = host.keepKey();

    // KEEP KEY: a loop named in a key moves into the project key.
    if (keepKey && loop && projectKey && jorv::library::keyForMove(tags, nullptr)) {
        // The move is worked out from the tags and, when the file has one, its sample map. A
        // missing map is passed on as null.
        const std::string path = book.samplePaths[mi].toStdString();
        const auto map = path.empty() ? nullptr : host.sampleMap(path);
        const int move = jorv::library::moveFor(tags, map.get(), *projectKey);
        // A retune already waiting is the starting point, so a second change builds on the first.
        const float current = pendingRetune ? (*pendingRetune)[mi] : masterPlayer.pitchSemitones.get();
        if (std::abs(current - static_cast<float>(move)) > 1e-4f) {
            std::array<float, kPlayers> targets {};
            // A retune carries a pitch for every player. The others are given the pitch they have,
            // or the one already pending for them, so that posting this move does not undo an
            // earlier one.
            for (int p = 0; p < kPlayers; ++p)
                targets[msAt(p)]
                    = pendingRetune ? (*pendingRetune)[msAt(p)] : engine.players[msAt(p)]->pitchSemitones.get();
            targets[mi] = static_cast<float>(move);
            logKeyPitch("MASTER KEEP KEY, on bar " + juce::String(bar), slot, current, static_cast<float>(move), -2);
            post(targets, static_cast<float>(move));
        }
        // Done even when the pitch is already right, because the playback mode can still need the
        // change.
        offTheTurntable();
        book.mirrors[mi].loopSeat = 0;
        book.mirrors[mi].loopSeatApplied = 0;
        diag::log("master: KEEP KEY -- the master (" + keyText + ", its name's) moves " + msSigned(move) + " st into "
            + jorv::ui::fromUtf8(projectKey->name) + ", KEY and the band stay");
        return;
    }

    // The master takes the key: it plays at its own pitch and the band moves with it.
    std::array<float, kPlayers> current {};
    std::array<float, kPlayers> targets {};
    // Measured from the project key before setKey replaces it; after that call there would be no
    // difference left to move the band by.
    const int offset = master::displayShift(key.tonic, host.keyRoot());
    bool changes = false;
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = msAt(p);
        const auto& state = *engine.players[i];
        current[i] = pendingRetune ? (*pendingRetune)[i] : state.pitchSemitones.get();
        // Only families 4 to 7 move with the key, and not a kit or a deck with a song on it.
        const bool moves = state.mode.get() != master::kKit && familyOfPlayer(p) >= 4 && familyOfPlayer(p) <= 7
            && state.deck.hasSong.get() == 0;
        // The master goes to pitch 0. Players that do not move keep their value, so the array
        // stays complete for the whole band.
        if (p == slot)
            targets[i] = 0.0f;
        else if (moves)
            targets[i] = master::movedPitch(current[i], book.mirrors[i].loopSeatApplied, offset);
        else
            targets[i] = current[i];
        changes = changes || std::abs(targets[i] - current[i]) > 1e-4f;
    }
    // Nothing is posted when all pitches are already right, but the key and the turntable are
    // still dealt with below.
    if (changes) {
        for (int p = 0; p < kPlayers; ++p)
            logKeyPitch("MASTER strip " + juce::String(slot + 1) + " takes the key, on bar " + juce::String(bar), p,
                current[msAt(p)], targets[msAt(p)], -2);
        post(targets, 0.0f);
    }
    if (loop && offTheTurntable())
        diag::log("master: leaves the turntable for TS" + onBar);
    // At its own pitch the master has no seat offset. A leftover one would be counted into the
    // next key change.
    book.mirrors[mi].loopSeat = 0;
    book.mirrors[mi].loopSeatApplied = 0;
    // Called after the targets are posted, since they were worked out from the old root.
    host.setKey(msWrap12(key.tonic), key.minor != 0);
    const juce::String prefix
        = keepKey && loop ? "master: KEEP KEY, but no key in its name -- never moved by a guess: " : "master: ";
    diag::log(prefix + "plays at its own pitch, KEY " + keyText + (guessed ? " (heard, a guess)" : "") + ", the band "
        + msSigned(offset) + " st" + onBar);
}

// ---- Retuning the band to a new key root ----

void MasterSection::retuneToKey(int oldRoot, int newRoot)
{
    // Roots that give no shift leave all pitches alone, including ones adjusted by hand.
    const int move = master::displayShift(newRoot, oldRoot);
    if (move == 0)
        return;
    const auto key = master::projectKey(newRoot, host.mood());
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = msAt(p);
        auto& state = *engine.players[i];
        const int mode = state.mode.get();
        // An FX placed as not tonal keeps its own pitch whatever the key.
        if (mode == master::kKit || familyOfPlayer(p) < 4 || state.deck.hasSong.get() != 0 || host.keepsOwnPitch(p))
            continue;
        const jorv::library::SampleTags& row = tagsOfPlayer(p);
        const float before = state.pitchSemitones.get();
        PlayerMirror& m = book.mirrors[i];
        // The seat already in the pitch is passed along with the move, so the two can be told
        // apart and the seat replaced below.
        float after = master::movedPitch(before, m.loopSeatApplied, move);
        const int instrument = row.instrument.value.value_or(-1);
        // Instruments 10 to 17 with a known root are seated again for the new key. The others keep
        // the moved pitch.
        if (instrument >= 10 && instrument <= 17 && row.root.known()) {
            // The old seat is taken out before the new one is worked out. If the rest is 3.2, it
            // rounds to 3; with an octave of 0 and a move of -2 the seat is -5. Applied, that
            // gives -1.8, so the fine tuning of 0.2 survives.
            const float delta = after - static_cast<float>(m.loopSeatApplied);
            const int whole = master::roundAway(delta);
            int seat = 0;
            if (key) {
                const std::string path = book.samplePaths[i].toStdString();
                const auto map = path.empty() ? nullptr : host.sampleMap(path);
                seat = master::octaveOf(whole) + jorv::library::moveFor(row, map.get(), *key) - whole;
            }
            m.loopSeat = seat;
            // The new seat is remembered for each such player but sounds only on a loop that does
            // not follow its roll. On the others the applied seat is 0.
            m.loopSeatApplied = mode == kMsLoop && !state.loopFollowsRoll.get() ? seat : 0;
            after = delta + static_cast<float>(m.loopSeatApplied);
        }
        // Set directly, without waiting for a bar as the master's own retune does.
        state.pitchSemitones.set(after);
        logKeyPitch("the bar's key " + juce::String(oldRoot) + " -> " + juce::String(newRoot) + " (retuneToKey)", p,
            before, after, -2);
    }
    // The strips are synced once, after the whole band has its new pitches.
    host.syncStrips();
}

// ---- Followers ----

jorv::harmony::Role MasterSection::roleOfPlayer(int player)
{
    if (!msIn(player))
        return harmony::Role::melody;
    // A part with hand information can be given another role than its family alone would give.
    return master::roleOf(familyOfPlayer(player), book.roles[msAt(player)].hand.has_value());
}

jorv::harmony::RenderOptions MasterSection::renderOptionsOf(int player, harmony::Role role, bool followKey)
{
    harmony::RenderOptions how;
    how.stackNotes = true;
    // Instrument 13 does not stack its notes, which also turns off the strum in renderPart. A
    // synth is not judged by the tags of a file.
    if (msIn(player) && engine.players[msAt(player)]->mode.get() != master::kSynth
        && tagsOfPlayer(player).instrument.value == 13)
        how.stackNotes = false;
    how.keepRegister = true;
    // Without a project key the plain options are returned, so the part still renders.
    if (followKey)
        if (const auto key = master::projectKey(host.keyRoot(), host.mood()))
            return harmony::calculator::followOptions(*key, role, how);
    return how;
}

// Turns a degree part into notes over the given chords, then strums, then locks to the groove.
// applyFollow, homeNotes and followsForCell all come through here, so a part gets the same
// treatment in each.
jorv::Pattern MasterSection::renderPart(int player, const harmony::DegreePart& part, const harmony::ChordTrack& chords,
    harmony::Role role, bool strum, bool followKey, std::optional<bool> grooveLock)
{
    // A part with hand information follows the key even when the caller does not ask for it.
    const harmony::RenderOptions how = renderOptionsOf(player, role, followKey || part.hand.has_value());
    jorv::Pattern pattern = harmony::renderDegrees(part, chords, role, how);
    if (strum && how.stackNotes)
        jorv::library::strumNotes(pattern.notes, kMsStrum);
    // A scene cell passes its own lock setting; without one the live player's setting applies.
    // Either way the lock needs a band groove to exist.
    const bool lock = grooveLock.value_or(msIn(player) && book.mirrors[msAt(player)].grooveLocked);
    if (lock && bandGroove)
        jorv::groove::lockToGroove(pattern.notes, *bandGroove, kMsFullLock);
    return pattern;
}

// Reads a player's notes into roles the first time they are needed and keeps them. It answers
// false when there is nothing to read or nothing came of it, and the player then does not follow.
bool MasterSection::ensureRoles(int player)
{
    if (!msIn(player))
        return false;
    const auto i = msAt(player);
    if (!book.roles[i].notes.empty())
        return true;
    if (book.notes[i].empty())
        return false;
    PlayerMirror& m = book.mirrors[i];
    // Notes with no record of their chords are taken as written over the present ones. This is
    // fixed now, since a later progression would give the same notes other roles.
    if (m.writtenOver.spans.empty())
        m.writtenOver = mcp.progression.track;
    std::vector<jorv::Note> notes = book.notes[i];
    // The groove is taken out of a copy first. Left in, it would become part of the roles, and
    // rendering would lock the part a second time.
    if (m.grooveLocked && bandGroove)
        jorv::groove::unlockFromGroove(notes, *bandGroove, kMsFullLock);
    const double beats = jorv::patternLengthFor(book.notes[i], engine.players[i]->seqLengthBarsX100.get());
    book.roles[i] = harmony::toRoles(msPattern(notes, beats), m.writtenOver, roleOfPlayer(player));
    // Part of the FollowKey, so raising it makes applyFollow render the part.
    ++m.partEdits;
    diag::log("roles: player " + juce::String(player + 1) + " read into "
        + juce::String(static_cast<int>(book.roles[i].notes.size())) + " roles");
    return !book.roles[i].notes.empty();
}

std::vector<jorv::Note> MasterSection::homeNotes(int player, double& beats)
{
    const auto i = msAt(player);
    // The written part comes from the roles over the chords it was written with, so nothing of the
    // progression last followed remains in it.
    if (!book.roles[i].notes.empty()) {
        jorv::Pattern written = renderPart(player, book.roles[i], book.mirrors[i].writtenOver, roleOfPlayer(player),
            book.mirrors[i].strum, false, std::nullopt);
        // An empty rendering falls through to the notes in the book, so the player is not left
        // silent.
        if (!written.notes.empty()) {
            beats = written.lengthBeats;
            return std::move(written.notes);
        }
    }
    beats = jorv::patternLengthFor(book.notes[i], engine.players[i]->seqLengthBarsX100.get());
    return book.notes[i];
}

void MasterSection::publishHome(int player, const std::vector<jorv::Note>& notes, double beats)
{
    if (!msIn(player))
        return;
    host.publishPart(player, notes, beats);
}

void MasterSection::setRollNow(int player, std::vector<jorv::Note> notes, double beats)
{
    if (!msIn(player))
        return;
    const auto i = msAt(player);
    // A swap still waiting would otherwise land later and overwrite these notes.
    pendingSwap[i].reset();
    if (beats > 0.0) {
        // Beats become whole bars from 1 to 8: 16 beats give 4, stored as 400, and 40 beats are
        // held to 8. A length of zero leaves the setting alone.
        const int bars = std::clamp(master::roundAway(beats / 4.0), 1, 8);
        auto& length = engine.players[i]->seqLengthBarsX100;
        if (length.get() != bars * 100)
            length.set(bars * 100);
    }
    book.notes[i] = std::move(notes);
    host.showNotes(player);
}

void MasterSection::swapRollAt(int player, std::vector<jorv::Note> notes, double beats, std::int64_t bar)
{
    if (!msIn(player))
        return;
    // A negative bar means now. This is what applyFollow passes when stopped or when the bar has
    // already begun.
    if (bar < 0) {
        setRollNow(player, std::move(notes), beats);
        return;
    }
    // One swap waits per player, so a newer one replaces the older without its being shown.
    pendingSwap[msAt(player)] = RollSwap {std::move(notes), beats, bar};
}

void MasterSection::rolesFromEdit(int player)
{
    if (!msIn(player))
        return;
    const auto i = msAt(player);
    PlayerMirror& m = book.mirrors[i];
    // An edit ends the groove lock, even for a part with no roles, so the edited timing is kept as
    // it was placed.
    m.grooveLocked = false;
    if (book.roles[i].notes.empty())
        return;
    const bool follows = appliedFollow[i].follows;
    // The edit was made on notes that came from these chords. Reading it against others would give
    // every note a new role.
    const harmony::ChordTrack& chords = follows ? mcp.progression.track : m.writtenOver;
    const double beats = jorv::patternLengthFor(book.notes[i], engine.players[i]->seqLengthBarsX100.get());
    const harmony::Role role = roleOfPlayer(player);
    book.roles[i] = harmony::applyEdit(book.roles[i], chords, role, msPattern(book.notes[i], beats),
        renderOptionsOf(player, role, book.roles[i].hand.has_value() || follows));
    // The edited notes carry their own timing, so later renderings must not spread them again.
    m.strum = false;
    ++m.partEdits;
    // Makes applyFollow aim at the present bar instead of the next, so the edit is not held back.
    if (follows)
        followAtOnce[i] = true;
}

// Runs on every poll, so most of its work is finding that nothing changed. For a player whose
// FollowKey differs it renders the part, or brings back the written one, queues it in the engine
// and lets the roll change on the same bar.
void MasterSection::applyFollow()
{
    if (host.fillReturning())
        return;
    const bool playing = transport.playing.load(std::memory_order_relaxed);
    const std::int64_t now = transport.barAt(transport.position.load(std::memory_order_relaxed));
    // A bar set by the caller wins. Otherwise parts land on the next bar while playing, and on the
    // present one while stopped.
    const std::int64_t landing = followLandingBar ? *followLandingBar : now + (playing ? 1 : 0);
    const int slot = masterState.slot;
    const harmony::ChordTrack& mcpTrack = mcp.progression.track;
    const bool chords = !mcpTrack.empty();
    const bool ownAnchor = masterAnchor() == jorv::library::Anchor::chordProgression;
    // The tag names the master a part follows. With no master it is -2, which no slot can equal.
    const int tag = msIn(slot) ? slot : -2;

    for (int p = 0; p < kPlayers; ++p) {
        const auto i = msAt(p);
        // A master anchored to the chord progression is rendered from the chords as well, though
        // it is not a follower.
        const bool ownChords = p == slot && ownAnchor;
        // ensureRoles stands last because it changes state: it runs only for a player that would
        // otherwise follow. The key is built after it, so it already includes the raised edit
        // count.
        const bool follows = chords && (ownChords || isFollower(p))
            && (!book.roles[i].notes.empty() || !book.notes[i].empty()) && ensureRoles(p);
        FollowKey key;
        if (follows)
            key = {true, ownChords, book.mirrors[i].partEdits, mcp.generation, slot, familyOfPlayer(p)};
        const FollowKey old = appliedFollow[i];
        if (key == old)
            continue;
        // Neither before nor now a follower: the key is recorded and the engine is not touched.
        if (!key.follows && !old.follows) {
            appliedFollow[i] = key;
            continue;
        }
        const std::int64_t swapBar = followAtOnce[i] ? now : landing;
        auto& state = *engine.players[i];
        std::vector<jorv::Note> notes;
        double beats = 4.0;
        jorv::PlayerState::PatternPtr pattern;
        std::int32_t followTag = -1;
        if (key.follows) {
            jorv::Pattern rendered
                = renderPart(p, book.roles[i], mcpTrack, roleOfPlayer(p), book.mirrors[i].strum, true, std::nullopt);
            // Nothing is pushed for an empty rendering. The cleared key differs from the next one,
            // so the following pass tries again.
            if (rendered.notes.empty()) {
                appliedFollow[i] = {};
                continue;
            }
            followTag = ownChords ? -1 : tag;
            beats = rendered.lengthBeats;
            notes = std::move(rendered.notes);
            pattern = jorv::makePattern(notes, beats);
        } else {
            // When following ends the pattern stays null, and the written notes are published as
            // the player's own part before the null is pushed.
            notes = homeNotes(p, beats);
            publishHome(p, notes, beats);
        }
        // The engine lands a follow on the bar stored with it: tag and bar go first.
        state.followTag.set(followTag);
        state.followBar.set(swapBar);
        // With the queue full, the recorded key stays old, so the next pass finds the same
        // difference and tries again.
        if (!state.follows.push(std::move(pattern)))
            continue;
        followAtOnce[i] = false;

        const juce::String who = "follow: player " + juce::String(p + 1);
        if (key.follows && old.follows && old.mcpGeneration != key.mcpGeneration
            && old.rolesGeneration == key.rolesGeneration) {
            // Compared with the part last rendered, which may still be waiting for its bar and not
            // yet be in the book.
            const std::vector<jorv::Note>& before = pendingSwap[i] ? pendingSwap[i]->notes : book.notes[i];
            const double beforeBeats = pendingSwap[i]
                ? pendingSwap[i]->beats
                : jorv::patternLengthFor(book.notes[i], state.seqLengthBarsX100.get());
            const master::Rhythm r = master::compareRhythm(before, beforeBeats, notes, beats);
            diag::log(who + (r.same ? " kept its rhythm, " : " CHANGED its rhythm, ") + juce::String(r.onsets)
                + " onsets over " + master::generalNumber(r.span) + " beats; its notes now "
                + master::pitchNames(notes, keyShift()));
        }
        // The roll changes together with the sound: on the swap bar when that is ahead, otherwise
        // now.
        const std::int64_t rollBar = playing && swapBar > now ? swapBar : -1;
        // Counted before the notes are moved away, for the log below.
        const int noteCount = static_cast<int>(notes.size());
        swapRollAt(p, std::move(notes), beats, rollBar);
        if (old.follows != key.follows || old.mcpGeneration != key.mcpGeneration) {
            const juce::String counts = juce::String(static_cast<int>(mcpTrack.spans.size())) + " chords, "
                + diag::fixed(beats, 1) + " beats, " + juce::String(noteCount) + " notes";
            const juce::String what = !key.follows ? juce::String(" back to its written part")
                : key.ownChords                    ? " renders its own chords, " + counts
                                                   : " rendered over the MCP's " + counts;
            diag::log(who + what + (playing ? " on bar " + juce::String(swapBar) : juce::String(" at once")));
        }
        // Recorded only after the push succeeded; the key stands for what the engine was given.
        appliedFollow[i] = key;
        lastFollowBar = playing ? swapBar : -1;
    }
    // The scene cells are rendered again once per generation, not on every poll.
    if (cellsGeneration != mcp.generation)
        renderCells();
}

void MasterSection::relockBand(jorv::groove::Groove groove, const juce::String& why)
{
    // The old groove is kept for this call, since parts without roles must be freed from it before
    // the new one is applied.
    std::optional<jorv::groove::Groove> old = std::move(bandGroove);
    bandGroove = std::move(groove);
    int count = 0;
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = msAt(p);
        PlayerMirror& m = book.mirrors[i];
        if (!m.grooveLocked)
            continue;
        ++count;
        if (!book.roles[i].notes.empty()) {
            // This alone is enough for a follower, which applyFollow will render with the new
            // groove. The others are rendered and published here.
            ++m.partEdits;
            if (!appliedFollow[i].follows) {
                double beats = 4.0;
                std::vector<jorv::Note> notes = homeNotes(p, beats);
                publishHome(p, notes, beats);
                setRollNow(p, std::move(notes), beats);
            }
        } else if (old && !book.notes[i].empty()) {
            // Without roles there is nothing to render from, so the notes themselves are moved
            // from the old groove to the new one.
            std::vector<jorv::Note> notes = book.notes[i];
            jorv::groove::unlockFromGroove(notes, *old, kMsFullLock);
            jorv::groove::lockToGroove(notes, *bandGroove, kMsFullLock);
            const double beats = jorv::patternLengthFor(notes, engine.players[i]->seqLengthBarsX100.get());
            publishHome(p, notes, beats);
            setRollNow(p, std::move(notes), beats);
        }
    }
    diag::log("groove: the band re-locked to " + why + ", " + juce::String(count) + " strips");
}

// ---- Scene cells over the master chords ----

double MasterSection::masterStartBeat() const
{
    const int slot = masterState.slot;
    if (!msIn(slot))
        return 0.0;
    const auto& state = *engine.players[msAt(slot)];
    // The start beat counts only in play state 2. In the others the chords are counted from beat
    // 0.
    return state.playState.get() == 2 ? state.startBeat.get() : 0.0;
}

void MasterSection::renderCells()
{
    // Set first, so applyFollow does not call this again for the same generation, even when no
    // cell has a part to render.
    cellsGeneration = mcp.generation;
    const harmony::ChordTrack& mcpTrack = mcp.progression.track;
    const bool chords = !mcpTrack.empty();
    const int slot = masterState.slot;
    int parts = 0;
    for (jorv::SceneCell& cell : grid.cells) {
        // Fill cells are left as stored; voiceCellFills voices them for the bar on which they
        // play.
        if (!cell.occupied || cell.fill)
            continue;
        // A stored session may hold fewer players than the section, so the smaller count limits
        // the loop.
        const int count = std::min(kPlayers, static_cast<int>(cell.session.players.size()));
        for (int s = 0; s < count; ++s) {
            const auto i = msAt(s);
            jorv::SessionData::Player& p = cell.session.players[i];
            const harmony::DegreePart& variant = cell.variant.roles[i];
            if (p.roles.notes.empty() && variant.notes.empty())
                continue;
            int family = -1;
            // For the master's slot the test on the stored player is skipped, so the family is
            // still unset. It is then taken from the live player below, as for the others that do
            // not follow.
            const bool follows = chords && s != slot && msFollowsInCell(host, p, family);
            // A player that does not follow is rendered over the chords it was written with, so
            // its stored notes go back to the written part.
            const harmony::ChordTrack& over = follows ? mcpTrack : p.writtenOver;
            if (!follows)
                family = familyOfPlayer(s);
            const harmony::Role role = master::roleOf(family, p.roles.hand.has_value());
            // Does the same steps as renderPart, but takes strum and groove lock from the stored
            // player, not from the live one.
            const auto render = [&](const harmony::DegreePart& part) {
                const harmony::RenderOptions how = renderOptionsOf(s, role, part.hand.has_value() || follows);
                jorv::Pattern out = harmony::renderDegrees(part, over, role, how);
                if (p.strum && how.stackNotes)
                    jorv::library::strumNotes(out.notes, kMsStrum);
                if (p.grooveLocked && bandGroove)
                    jorv::groove::lockToGroove(out.notes, *bandGroove, kMsFullLock);
                return out;
            };
            if (!p.roles.notes.empty()) {
                jorv::Pattern out = render(p.roles);
                // An empty rendering leaves the stored notes and their length alone.
                if (!out.notes.empty()) {
                    p.notes = std::move(out.notes);
                    p.seqLengthBarsX100 = std::clamp(master::roundAway(out.lengthBeats / 4.0), 1, 8) * 100;
                    ++parts;
                }
            }
            if (!variant.notes.empty()) {
                jorv::Pattern out = render(variant);
                if (!out.notes.empty()) {
                    // The variant gets its notes only. The length of the cell's part comes from
                    // the main roles above.
                    cell.variant.notes[i] = std::move(out.notes);
                    ++parts;
                }
            }
        }
    }
    if (parts > 0)
        diag::log("cells: " + juce::String(parts) + " parts rendered over the track (S7)");
}

std::array<jorv::SceneFollow, MasterSection::kPlayers> MasterSection::followsForCell(
    const jorv::SceneCell& cell, std::int64_t bar)
{
    std::array<jorv::SceneFollow, kPlayers> out {};
    const int slot = masterState.slot;
    const int tag = msIn(slot) ? slot : -2;
    const harmony::ChordTrack& mcpTrack = mcp.progression.track;
    const bool chords = !mcpTrack.empty();
    const int count = std::min(kPlayers, static_cast<int>(cell.session.players.size()));
    // A player that was following is given an explicit stop with no pattern. One that was not
    // keeps the default entry, so it gets no stop.
    const auto stop = [&](std::size_t i) {
        if (appliedFollow[i].follows) {
            out[i] = {true, nullptr, -1};
            appliedFollow[i].follows = false;
        }
    };
    for (int s = 0; s < count; ++s) {
        const auto i = msAt(s);
        if (!cell.running[i] || s == slot)
            continue;
        const jorv::SessionData::Player& p = cell.session.players[i];
        int family = -1;
        if (!chords || p.notes.empty() || !msFollowsInCell(host, p, family)) {
            stop(i);
            continue;
        }
        const harmony::Role role = master::roleOf(family, p.roles.hand.has_value());
        harmony::DegreePart part = p.roles;
        // A part without stored roles is read on the spot, against its written chords if known and
        // otherwise the present ones. The cell itself is not changed.
        if (part.notes.empty())
            part = harmony::toRoles(
                msPattern(p.notes, jorv::patternLengthFor(p)), p.writtenOver.empty() ? mcpTrack : p.writtenOver, role);
        // The cell's own lock setting is passed, because the live player may hold another part
        // with another setting.
        jorv::Pattern rendered = renderPart(s, part, mcpTrack, role, p.strum, true, p.grooveLocked);
        if (rendered.notes.empty())
            continue;
        out[i] = {true, jorv::makePattern(rendered.notes, rendered.lengthBeats), tag};
        // Only this flag is changed, so that stop can tell who was following. The rest of the key
        // is brought up to date when applyFollow next compares it.
        appliedFollow[i].follows = true;
    }
    lastFollowBar = transport.playing.load(std::memory_order_relaxed) ? bar : -1;
    return out;
}

// Makes a copy of the cell with its fills fitted to the chords of one bar. The answer is false,
// and the copy is not made, when no running player needs it; fillMarks names the players whose
// fill was replaced.
bool MasterSection::voiceCellFills(
    const jorv::SceneCell& cell, std::int64_t bar, jorv::SceneCell& voiced, std::array<bool, kPlayers>& fillMarks)
{
    fillMarks.fill(false);
    const harmony::ChordTrack& mcpTrack = mcp.progression.track;
    if (mcpTrack.empty())
        return false;
    const double anchor = masterStartBeat();
    // The master's start beat is where the chords begin. For bar 6 and a start at beat 8 the slice
    // is taken from beat 24 - 8 = 16.
    const harmony::ChordTrack slice = master::barSlice(mcpTrack, 4.0 * static_cast<double>(bar) - anchor);
    const int slot = masterState.slot;
    const int count = std::min(kPlayers, static_cast<int>(cell.session.players.size()));
    bool answer = false;
    const auto voice = [&](const harmony::DegreePart& written, const std::vector<jorv::Note>& notes, harmony::Role role,
                           const harmony::RenderOptions& how, bool locked) {
        // A fill without roles is read against the chords of this very bar, as a part four beats
        // long.
        const harmony::DegreePart part
            = written.notes.empty() ? harmony::toRoles(msPattern(notes, 4.0), slice, role) : written;
        std::vector<jorv::Note> out = master::fillForBar(part, mcpTrack, anchor, bar, role, how);
        if (!out.empty() && locked && bandGroove)
            jorv::groove::lockToGroove(out, *bandGroove, kMsFullLock);
        return out;
    };
    for (int s = 0; s < count; ++s) {
        const auto i = msAt(s);
        if (!cell.running[i] || s == slot)
            continue;
        const jorv::SessionData::Player& p = cell.session.players[i];
        const bool hasFill = !p.fill.empty();
        // In a fill cell the ordinary notes serve as a fill too, so a player can have both kinds
        // and each is voiced separately.
        const bool fillRowNotes = cell.fill && !p.notes.empty();
        int family = -1;
        if (!(hasFill || fillRowNotes) || !msFollowsInCell(host, p, family))
            continue;
        if (!answer) {
            // The cell is copied at the first player that needs it, and later players write into
            // the same copy.
            voiced = cell;
            answer = true;
        }
        // A player's own fill is voiced without regard to hand information. The notes of a fill
        // cell do take it into account, which can give the second role below.
        const harmony::Role role = master::roleOf(family, false);
        const harmony::RenderOptions how = renderOptionsOf(s, role, true);
        if (hasFill) {
            std::vector<jorv::Note> fill = voice(p.fillRoles, p.fill, role, how, p.grooveLocked);
            if (!fill.empty()) {
                voiced.session.players[i].fill = std::move(fill);
                fillMarks[i] = true;
            }
        }
        if (fillRowNotes) {
            const harmony::Role role2 = master::roleOf(family, p.roles.hand.has_value());
            // The options depend on the role, so they are worked out again only when the two roles
            // differ.
            const harmony::RenderOptions how2 = role2 != role ? renderOptionsOf(s, role2, true) : how;
            std::vector<jorv::Note> notes = voice(p.roles, p.notes, role2, how2, p.grooveLocked);
            if (!notes.empty())
                voiced.session.players[i].notes = std::move(notes);
        }
    }
    return answer;
}

std::shared_ptr<const jorv::Pattern> MasterSection::followFillFor(
    int player, const std::vector<jorv::Note>& fill, std::int64_t bar)
{
    const harmony::ChordTrack& mcpTrack = mcp.progression.track;
    // Null tells the caller there is no fitted fill: nothing to play, no chords, or a player that
    // does not follow.
    if (fill.empty() || mcpTrack.empty() || !isFollower(player))
        return nullptr;
    const auto i = msAt(player);
    const harmony::Role role = roleOfPlayer(player);
    const double anchor = masterStartBeat();
    // The roles are read once, against the chords of the bar where the fill is first used, and
    // then kept. Later bars voice the same roles over their own chords, so the fill keeps its
    // shape.
    if (book.fillRoles[i].notes.empty())
        book.fillRoles[i] = harmony::toRoles(
            msPattern(fill, 4.0), master::barSlice(mcpTrack, 4.0 * static_cast<double>(bar) - anchor), role);
    std::vector<jorv::Note> notes
        = master::fillForBar(book.fillRoles[i], mcpTrack, anchor, bar, role, renderOptionsOf(player, role, true));
    if (notes.empty())
        return nullptr;
    if (book.mirrors[i].grooveLocked && bandGroove)
        jorv::groove::lockToGroove(notes, *bandGroove, kMsFullLock);
    // A fill lasts one bar, so its length is fixed at four beats.
    return jorv::makePattern(notes, 4.0);
}

// ---- Sessions taking over the band ----

void MasterSection::captureInto(SessionData& session) const
{
    // These three are what takeProject reads back. The hearing and the pending swaps are left out,
    // since they can be made again.
    session.master = masterState;
    session.mcp = mcp.progression;
    session.bandGroove = bandGroove;
    // A key retune waiting for its bar is the band's pitch already.
    if (pendingRetune)
        for (int p = 0; p < std::min(static_cast<int>(session.players.size()), kPlayers); ++p)
            session.players[static_cast<std::size_t>(p)].pitchSemitones = (*pendingRetune)[static_cast<std::size_t>(p)];
}

void MasterSection::takeProject(const SessionData& session)
{
    bandGroove = session.bandGroove;
    masterState = session.master;
    mcp.progression = session.mcp;
    // Clears what was heard and followed but keeps the master record just taken. Its saved source
    // lets deriveMaster recognise the file and keep the project's progression.
    startMasterAfresh();
    mcp.pendingChoice = -1;
    mcp.postedRepicks.clear();
    // Raised so that the parts and the scene cells are rendered over the new chords.
    ++mcp.generation;
    if (masterState.slot >= 0)
        diag::log("master: player " + juce::String(masterState.slot + 1) + " leads, from the project, "
            + juce::String(static_cast<int>(masterState.corrections.size())) + " corrected");
    diag::log("mcp: from the project, " + juce::String(static_cast<int>(mcp.progression.options.size())) + " options, "
        + juce::String(static_cast<int>(mcp.progression.track.spans.size())) + " chords, option "
        + juce::String(mcp.progression.chosen + 1));
}

void MasterSection::takeOption(const SessionData& session, bool riding, const std::string& leader)
{
    host.stopListening();
    // A hearing begun for the band before this option must not land on the new master.
    ++hearingGeneration;
    masterHearing.reset();
    masterState = session.master;
    // The option's source counts as heard already, so its progression is not taken for that of a
    // new file.
    lastHeardFrom = session.master.heardFrom;
    masterWatch = {};
    mcp.progression = session.mcp;
    // A riding option keeps the waiting choice, the posted re-picks and the retry. Any other
    // starts without them.
    if (!riding) {
        listening = false;
        mcp.pendingChoice = -1;
        mcp.postedRepicks.clear();
        mcp.repickRetry = -1;
    }
    ++mcp.generation;
    // deriveMaster compares this with the master's path and slot, and keeps the option's
    // progression while they agree.
    landedLeader = leader;
}

void MasterSection::followLandedOption(
    const std::vector<int>& changed, const std::vector<int>& rendered, std::int64_t bar, bool playing)
{
    const int slot = masterState.slot;
    for (const int p : changed) {
        const auto i = static_cast<std::size_t>(std::clamp(p, 0, kPlayers - 1));
        // A changed player with no rendered part gets an empty key, so applyFollow works out
        // afresh whether it follows.
        if (std::find(rendered.begin(), rendered.end(), p) == rendered.end()) {
            appliedFollow[i] = {};
            continue;
        }
        // The part was already delivered with the option. Recording the key applyFollow would
        // build keeps the same part from being pushed twice, so the fields must match those used
        // there.
        appliedFollow[i] = {true, false, book.mirrors[i].partEdits, mcp.generation, slot, familyOfPlayer(p)};
        lastFollowBar = playing ? bar : -1;
    }
    // Parts still to be rendered land with the option. The override is cleared right after the
    // call, so later passes choose their own bar.
    followLandingBar = bar;
    applyFollow();
    followLandingBar.reset();
    mcp.prepareLoopPicks();
}

void MasterSection::repickProgressionLoops()
{
    auto& progression = mcp.progression;
    if (progression.options.empty())
        return;
    const int masterPlayer = masterState.slot;
    // prepareLoopPicks fills only empty entries, so the old picks are emptied first. The master's
    // entries in a locked progression stay, because there each loop belongs to its option's
    // chords.
    for (auto& list : progression.loopPick)
        for (std::size_t p = 0; p < list.size(); ++p)
            if (!(progression.source == 1 && static_cast<int>(p) == masterPlayer))
                list[p] = {};
    mcp.prepareLoopPicks();
}

void MasterSection::retuneWithPending(int player, float semitones)
{
    // With no retune waiting there is nothing to keep in step.
    if (!pendingRetune)
        return;
    (*pendingRetune)[msAt(player)] = semitones;
    // Posted again for the same bar with the whole band's pitches. Otherwise the retune already
    // queued would put this player back when it lands.
    engine.retuneAtBar(pendingRetuneBar, *pendingRetune);
}

// ---- The master poll and hooks ----

void MasterSection::startMasterAfresh()
{
    host.stopListening();
    ++hearingGeneration;
    masterHearing.reset();
    lastHeardFrom.clear();
    listening = false;
    heardTrack = {};
    masterKey = {};
    landedLeader.clear();
    masterWatch = {};
    pendingRetune.reset();
    pendingMasterPitch.reset();
    masterOffTurntable = false;
    mcp.repickRetry = -1;
    const std::int64_t now = transport.barAt(transport.position.load(std::memory_order_relaxed));
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = msAt(p);
        pendingSwap[i].reset();
        followAtOnce[i] = false;
        // The engine is told to stop only for players that were following: no tag, the present bar
        // and no pattern.
        if (appliedFollow[i].follows) {
            auto& state = *engine.players[i];
            state.followTag.set(-1);
            state.followBar.set(now);
            state.follows.push(nullptr); // dropped when full: the session's own patterns play then
        }
        // An empty key for each player makes the next applyFollow decide from the beginning.
        appliedFollow[i] = {};
    }
    lastFollowBar = -1;
}

// The order matters: a landed retune is cleared before the master is compared, the master is
// derived before the followers are rendered, and swaps come after that so one due now lands in the
// same pass.
void MasterSection::poll()
{
    const int slot = masterState.slot;
    const bool playing = transport.playing.load(std::memory_order_relaxed);
    const std::int64_t now = transport.barAt(transport.position.load(std::memory_order_relaxed));

    // The master's switch to time-stretch has happened once it plays neither by pitch nor poly.
    if (masterOffTurntable) {
        const bool turntable
            = msIn(slot) && (engine.players[msAt(slot)]->pitchMode.get() || engine.players[msAt(slot)]->poly.get());
        if (!turntable)
            masterOffTurntable = false;
    }
    // A pending retune counts as landed once its bar has begun, or at once while stopped:
    // one that never lands (a dropped post, a new master before the bar) frees the band.
    if (pendingMasterPitch && (!msIn(slot) || !playing || now >= pendingRetuneBar)) {
        // From here on the player's own pitch is read again in masterRegion and when loops are
        // picked.
        pendingMasterPitch.reset();
        pendingRetune.reset();
        diag::log("master: the retune landed" + (playing ? " in bar " + juce::String(now) : juce::String()));
        host.syncStrips();
    }
    // Watch the master (compared in place: an unchanged master costs no allocation).
    if (msIn(slot)) {
        const auto& state = *engine.players[msAt(slot)];
        static const std::vector<jorv::Note> kNoNotes;
        const int mode = state.mode.get();
        // Notes are compared only for a master that plays notes of its own. One anchored to the
        // chord progression has its notes rendered here, and watching them would make each
        // rendering look like a new part to read.
        const std::vector<jorv::Note>& notes
            = mode != kMsLoop && masterAnchor() != jorv::library::Anchor::chordProgression ? book.notes[msAt(slot)]
                                                                                           : kNoNotes;
        MasterWatch w;
        w.taken = true;
        w.slot = slot;
        w.mode = mode;
        // The address alone is compared, so a different sample object counts as a new sample
        // without reading its audio.
        w.sample = book.samples[msAt(slot)].get();
        w.markerS = state.markerS.get();
        w.markerE = state.markerE.get();
        w.sampleBpm = state.sampleBpm.get();
        w.pitch = state.pitchSemitones.get();
        w.loopLength = state.loopLengthBarsX100.get();
        w.shift = keyShift();
        w.varispeed = (state.pitchMode.get() || state.poly.get()) && !masterOffTurntable;
        const MasterWatch& was = masterWatch;
        // A new player, mode, sample or note calls for reading the master again. Moving a marker
        // or changing the pitch only places the same hearing differently, so it is derived again
        // without a listen.
        const bool heardAgain
            = !was.taken || was.slot != w.slot || was.mode != w.mode || was.sample != w.sample || was.notes != notes;
        const bool changed = heardAgain || was.markerS != w.markerS || was.markerE != w.markerE
            || was.sampleBpm != w.sampleBpm || was.pitch != w.pitch || was.loopLength != w.loopLength
            || was.shift != w.shift || was.varispeed != w.varispeed;
        if (changed) {
            // Copied only when something changed, since this assignment is what would allocate.
            w.notes = notes;
            // Stored before the calls below, so the next poll compares against the state they
            // worked from.
            masterWatch = std::move(w);
            if (heardAgain)
                listenToMaster(false);
            else
                deriveMaster(false);
        }
    }
    // The band's parts follow the master's chords.
    applyFollow();
    // Roll swaps whose bar has come; all of them while stopped.
    for (int p = 0; p < kPlayers; ++p) {
        auto& swap = pendingSwap[msAt(p)];
        if (swap && (!playing || swap->bar <= now)) {
            // Moved out first, because setRollNow clears the waiting swap and would destroy the
            // notes while they are being used.
            RollSwap landed = std::move(*swap);
            setRollNow(p, std::move(landed.notes), landed.beats);
        }
    }
    // The ribbon follows a bank switch; the chord screen moves on.
    if (host.bank() != ribbonBank) {
        // Remembered first, so the ribbon is refreshed once per bank switch and not on each poll.
        ribbonBank = host.bank();
        host.refreshRibbon();
    }
    host.tickChordScreen();
}

std::optional<int> MasterSection::takeHooks(const std::string& hearing, const std::string& masterHook)
{
    if (!hearing.empty()) {
        // With at least one track here, listenToMaster stops using real hearings and derives from
        // the tracks instead.
        hookTracks = master::parseHearingHook(hearing);
        diag::log("master hook: fake hearing, " + juce::String(static_cast<int>(hookTracks.size())) + " track(s)");
    }
    if (masterHook.empty())
        return std::nullopt;
    const master::MasterHook hook = master::parseMasterHook(jorv::ui::fromUtf8(masterHook));
    // A hook that names no voicing leaves the present one as it is.
    if (hook.voicing)
        hookVoicing = hook.voicing;
    hookScreenWord = hook.screenWord;
    // The player is only returned and not made master yet; hookLeads does that when called with a
    // slot.
    return hook.slot;
}

void MasterSection::hookLeads(int slot)
{
    // Works as a switch like any other call to setMaster, so it expects that this player is not
    // leading yet.
    setMaster(slot);
    host.refreshChordScreen();
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    diag::log(
        "master hook: player " + juce::String(slot + 1) + dot + hookScreenWord + dot + host.describeChordScreen());
}

} // namespace jorv::ui
