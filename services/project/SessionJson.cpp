// The session object: version, tempo and key, the master chain, the players, the saved
// master record, the master chord progression and the song options.
#include "services/project/ProjectJson.h"

#include <algorithm>

namespace jorv::ui::projectjson {

namespace {

constexpr int kSessionVersion = 1; // sessions from 2 on come from a newer program
constexpr int kMaxChoices = 16;
constexpr int kMaxOptions = 10;
constexpr int kMaxAnchor = 5;
constexpr int kMaxCorrectionSpan = 4096;
// A cell part is one (kind, column, player) change; more than there are distinct ones
// can only come from a damaged file, and each costs a whole player record.
constexpr int kMaxCellParts = 3 * 64 * SessionData::kPlayerSlots;

// A slot out of range becomes -1, no player, instead of being clamped: with clamping, a damaged
// number would point at a different, real player.
int sessionJsonSlotOrNone(int v)
{
    return v >= 0 && v < SessionData::kPlayerSlots ? v : -1;
}

// Passes each field's current value as the getter's default, so a missing key leaves that field as
// it was, and a value that is no object changes nothing. The keys have to match those of
// colourVar.
void readColour(const juce::var& value, dsp::ColourEqParams& eq)
{
    if (!value.isObject())
        return;
    eq.hpHz = getF(value, "hpHz", eq.hpHz);
    eq.lpHz = getF(value, "lpHz", eq.lpHz);
    eq.bell1Hz = getF(value, "bell1Hz", eq.bell1Hz);
    eq.bell1Db = getF(value, "bell1Db", eq.bell1Db);
    eq.bell2Hz = getF(value, "bell2Hz", eq.bell2Hz);
    eq.bell2Db = getF(value, "bell2Db", eq.bell2Db);
}

// ---- "master" ----

bool masterWorthWriting(const SessionData::MasterState& m)
{
    // False when no field holds anything: no slot, no corrections, no text, anchor 0 and no
    // written chords. The slot test is >= 0 because slot 0 is a real player and -1 stands for
    // none.
    return m.slot >= 0 || !m.corrections.empty() || !m.heardFrom.empty() || m.anchor != 0 || !m.written.spans.empty();
}

juce::var masterVar(const SessionData::MasterState& m)
{
    juce::Array<juce::var> corrections;
    for (const SessionData::MasterState::Correction& c : m.corrections)
        corrections.add(ObjectBuilder().add("span", c.span).add("chord", spanVar(c.chord)).build());
    ObjectBuilder o;
    o.add("slot", m.slot).add("corrections", juce::var(corrections)).add("heardFrom", m.heardFrom);
    if (m.anchor != 0)
        o.add("anchor", m.anchor);
    if (!m.written.spans.empty())
        o.add("written", trackVar(m.written));
    return o.build();
}

// Fills s.master and, for an older project, s.mcp as well, which is why it takes the whole
// session. It has to run before sessionFromVar reads the "mcp" object, or the old chords would
// overwrite the newer progression.
void readMaster(const juce::var& value, SessionData& s)
{
    if (!value.isObject())
        return;
    SessionData::MasterState& m = s.master;
    m.slot = sessionJsonSlotOrNone(getI(value, "slot", -1));
    if (const juce::Array<juce::var>* list = valueAt(value, "corrections").getArray()) {
        for (const juce::var& e : *list) {
            if (!e.isObject())
                continue;
            SessionData::MasterState::Correction c;
            // A span of -3 becomes 0 and one of 9000 becomes 4096, so the index stays bounded
            // whatever the file says.
            c.span = std::clamp(getI(e, "span", 0), 0, kMaxCorrectionSpan);
            c.chord = spanFromVar(valueAt(e, "chord"));
            m.corrections.push_back(std::move(c));
        }
    }
    m.heardFrom = textAt(value, "heardFrom");
    m.anchor = std::clamp(getI(value, "anchor", 0), 0, kMaxAnchor);
    m.written = trackFromVar(valueAt(value, "written"));

    // Projects from before the master chord progression kept the master's chords here;
    // they become a progression with that one choice.
    harmony::ChordTrack old = trackFromVar(valueAt(value, "track"));
    // An absent or empty old track leaves s.mcp alone; without this test, a newer project's master
    // object would bring in a SAVED choice without chords.
    if (!old.spans.empty()) {
        SessionData::Progression& mcp = s.mcp;
        mcp = SessionData::Progression {};
        // Anchor 1 gives source 1; 0 and 2 to 5 give source 2. This uses the clamped anchor, so it
        // has to come after the anchor is read.
        mcp.source = m.anchor == 1 ? 1 : 2;
        // Copied here because the same chords are moved into the choice below; moving them first
        // would leave the progression's own track empty.
        mcp.track = old;
        harmony::McpChoice saved;
        saved.id = "saved";
        saved.name = "SAVED";
        saved.track = std::move(old);
        saved.fit = 1.0f;
        saved.why = "the project's chords before the MCP";
        mcp.options.push_back(std::move(saved));
        mcp.chosen = 0;
    }
}

// ---- "mcp" ----

bool progressionWorthWriting(const SessionData::Progression& p)
{
    // Source 0, chosen 0, no choices, no chords and no picks count as an empty progression, which
    // sessionVar leaves out. progressionFromVar falls back to the same values for missing keys.
    return p.source != 0 || !p.options.empty() || p.chosen != 0 || !p.track.spans.empty() || !p.loopPick.empty();
}

juce::var progressionVar(const SessionData::Progression& p)
{
    ObjectBuilder o;
    o.add("source", p.source).add("chosen", p.chosen).add("track", trackVar(p.track));
    juce::Array<juce::var> choices;
    for (const harmony::McpChoice& c : p.options) {
        ObjectBuilder choice;
        choice.add("id", c.id).add("name", c.name).add("fit", c.fit);
        if (!c.why.empty())
            choice.add("why", c.why);
        choice.add("track", trackVar(c.track));
        choices.add(choice.build());
    }
    o.add("options", juce::var(choices));
    if (!p.loopPick.empty()) {
        juce::Array<juce::var> lists;
        // The outer position says which choice a list belongs to, so a list without picks is still
        // written as an empty array; leaving it out would shift the later lists to the wrong
        // choice. Inside, only slots with a path are written, each with its number: paths in slots
        // 0 and 3 give two objects with "player" 0 and 3.
        for (const std::vector<SessionData::Progression::LoopPick>& picks : p.loopPick) {
            juce::Array<juce::var> list;
            for (std::size_t slot = 0; slot < picks.size(); ++slot)
                if (!picks[slot].path.empty())
                    list.add(ObjectBuilder()
                                 .add("player", static_cast<int>(slot))
                                 .add("path", picks[slot].path)
                                 .add("pitch", picks[slot].pitch)
                                 .build());
            lists.add(juce::var(list));
        }
        o.add("loopPick", juce::var(lists));
    }
    return o.build();
}

// Reads the choices before the chosen index and the fallback track, as both depend on how many
// choices were kept. Values out of range are corrected, not reported: a source of 7 becomes 3.
SessionData::Progression progressionFromVar(const juce::var& value)
{
    SessionData::Progression p;
    p.source = std::clamp(getI(value, "source", 0), 0, 3);
    p.track = trackFromVar(valueAt(value, "track"));
    if (const juce::Array<juce::var>* list = valueAt(value, "options").getArray()) {
        for (const juce::var& e : *list) {
            if (static_cast<int>(p.options.size()) >= kMaxChoices)
                break;
            if (!e.isObject())
                continue;
            harmony::McpChoice c;
            c.id = textAt(e, "id");
            c.name = textAt(e, "name");
            c.track = trackFromVar(valueAt(e, "track"));
            c.fit = getF(e, "fit", 0.0f);
            c.why = textAt(e, "why");
            p.options.push_back(std::move(c));
        }
    }
    const int choices = static_cast<int>(p.options.size());
    // With three choices a saved 9 becomes 2. Having no choices is handled apart because
    // std::clamp must not get a lower bound above its upper one, and here they would be 0 and -1.
    p.chosen = choices == 0 ? 0 : std::clamp(getI(value, "chosen", 0), 0, choices - 1);

    // One pick list per choice; lists beyond the most choices a progression holds would
    // belong to no choice, so they are not kept.
    if (const juce::Array<juce::var>* lists = valueAt(value, "loopPick").getArray()) {
        for (const juce::var& e : *lists) {
            if (static_cast<int>(p.loopPick.size()) >= kMaxChoices)
                break;
            // Added before the element is looked at, so a damaged one still holds its place as an
            // empty list and the later lists stay with their choices.
            std::vector<SessionData::Progression::LoopPick>& picks = p.loopPick.emplace_back();
            const juce::Array<juce::var>* items = e.getArray();
            if (items == nullptr)
                continue;
            for (const juce::var& item : *items) {
                const juce::var player = valueAt(item, "player");
                if (player.isVoid() || player.isUndefined())
                    continue;
                const int slot = intOf(player, -1);
                if (slot < 0 || slot >= SessionData::kPlayerSlots)
                    continue;
                // The list grows only as far as the highest slot named: a lone pick for player 3
                // gives four entries, and progressionVar skips those without a path when writing.
                // The size test keeps a later, lower slot from cutting the list short.
                if (picks.size() < static_cast<std::size_t>(slot) + 1)
                    picks.resize(static_cast<std::size_t>(slot) + 1);
                SessionData::Progression::LoopPick& pick = picks[static_cast<std::size_t>(slot)];
                pick.path = textAt(item, "path");
                pick.pitch = getF(item, "pitch", 0.0f);
            }
        }
    }
    // Needs the clamped index from above. A progression saved without chords of its own takes
    // those of its chosen choice.
    if (p.track.spans.empty() && choices > 0)
        p.track = p.options[static_cast<std::size_t>(p.chosen)].track;
    return p;
}

// ---- "options" ----

bool optionBuilt(const SessionData::Option& o)
{
    // Both conditions are needed: optionsVar dereferences the snapshot on the strength of this
    // test.
    return o.state == 2 && o.session != nullptr;
}

// Writes a slot for each option, built or not, so the saved current index still counts the same
// slots. Snapshots go through sessionVar with full off, which leaves the mixer-only keys out of
// their players.
juce::var optionsVar(const SessionData::Options& options)
{
    juce::Array<juce::var> slots;
    for (const SessionData::Option& opt : options.slots) {
        const bool built = optionBuilt(opt);
        ObjectBuilder o;
        // A state of 2 without a snapshot, like any other state, is written as 0. optionsFromVar
        // does not read this key: it sets 2 itself once a snapshot has loaded.
        o.add("state", built ? 2 : 0)
            .add("anchor", opt.anchor)
            .add("leader", opt.leader)
            .add("name", opt.name)
            .add("why", opt.why)
            .add("pickPath", opt.pickPath)
            .add("calls", opt.calls);
        if (built) {
            // Options never nest: a snapshot is written without options of its own.
            SessionData copy = *opt.session;
            // Clearing the copy's options also ends the recursion, as sessionVar writes options
            // through this very function. The option's own snapshot stays as it was.
            copy.options = SessionData::Options {};
            o.add("session", sessionVar(copy, false));
            // Cell parts are written only beside a snapshot; optionsFromVar likewise reads them
            // only after the snapshot was accepted.
            if (!opt.cells.empty()) {
                juce::Array<juce::var> cells;
                for (const SessionData::Option::CellPart& part : opt.cells)
                    cells.add(ObjectBuilder()
                                  .add("kind", part.kind)
                                  .add("col", part.col)
                                  .add("player", part.player)
                                  .add("p", playerVar(part.p, false))
                                  .build());
                o.add("cells", juce::var(cells));
            }
        }
        slots.add(o.build());
    }
    return ObjectBuilder().add("current", options.current).add("slots", juce::var(slots)).build();
}

SessionData::Options optionsFromVar(const juce::var& value)
{
    SessionData::Options out;
    if (const juce::Array<juce::var>* list = valueAt(value, "slots").getArray()) {
        for (const juce::var& e : *list) {
            if (static_cast<int>(out.slots.size()) >= kMaxOptions)
                break;
            if (!e.isObject())
                continue;
            SessionData::Option opt;
            opt.anchor = std::clamp(getI(e, "anchor", 0), 0, kMaxAnchor);
            // Here -1 is a legal value, so the range starts there. A number too large becomes the
            // last slot, where the master's slot would become -1.
            opt.leader = std::clamp(getI(e, "leader", -1), -1, SessionData::kPlayerSlots - 1);
            opt.name = textAt(e, "name");
            opt.why = textAt(e, "why");
            opt.pickPath = textAt(e, "pickPath");
            opt.calls = std::clamp(getI(e, "calls", 0), 0, 99);

            if (const juce::var snapshot = valueAt(e, "session"); snapshot.isObject()) {
                auto session = std::make_shared<SessionData>();
                juce::String refused; // a refused snapshot only leaves the option unbuilt
                if (sessionFromVar(snapshot, *session, refused)) {
                    // sessionFromVar also reads "options", so a list nested in the file arrives
                    // here and is discarded; loaded options are then as flat as written ones.
                    session->options = SessionData::Options {};
                    opt.session = std::move(session);
                    opt.state = 2;
                    if (const juce::Array<juce::var>* cells = valueAt(e, "cells").getArray()) {
                        for (const juce::var& c : *cells) {
                            if (static_cast<int>(opt.cells.size()) >= kMaxCellParts)
                                break;
                            if (!c.isObject())
                                continue;
                            SessionData::Option::CellPart part;
                            part.kind = std::clamp(getI(c, "kind", 0), 0, 2);
                            part.col = getI(c, "col", -1);
                            part.player = std::clamp(getI(c, "player", -1), -1, SessionData::kPlayerSlots - 1);
                            part.p = playerFromVar(valueAt(c, "p"));
                            opt.cells.push_back(std::move(part));
                        }
                    }
                }
            }
            // Reached for unbuilt options too; skipping them would move the later slots against
            // the saved current index.
            out.slots.push_back(std::move(opt));
        }
    }
    const int count = static_cast<int>(out.slots.size());
    out.current = count == 0 ? 0 : std::clamp(getI(value, "current", 0), 0, count - 1);
    return out;
}

} // namespace

juce::var colourVar(const dsp::ColourEqParams& eq)
{
    return ObjectBuilder()
        .add("hpHz", eq.hpHz)
        .add("lpHz", eq.lpHz)
        .add("bell1Hz", eq.bell1Hz)
        .add("bell1Db", eq.bell1Db)
        .add("bell2Hz", eq.bell2Hz)
        .add("bell2Db", eq.bell2Db)
        .build();
}

// The order of the add calls is the order of the keys in the text, and equal sessions must give
// equal text, so a new key needs a fixed place. The full flag affects only the players. A key
// written under a condition needs sessionFromVar to fall back to the value that was left out.
juce::var sessionVar(const SessionData& s, bool full)
{
    ObjectBuilder o;
    o.add("version", s.version)
        .add("bpm", s.bpm)
        .add("root", s.root)
        .add("writtenRoot", s.writtenRoot)
        .add("minor", s.minor)
        .add("mode", s.mode);
    if (s.keyAuto)
        o.add("keyAuto", true);
    // The band groove has no text form in this build yet, so "bandGroove" is neither
    // written nor read; see SessionFile.h.

    o.add("masterVolume", s.masterVolume).add("filterPos", s.filterPos).add("filterRes", s.filterRes);
    o.add("delayTimeNorm", s.delayTimeNorm)
        .add("delaySync", s.delaySync)
        .add("delayFeel", s.delayFeel)
        .add("delayFeedback", s.delayFeedback)
        .add("delayPingPong", s.delayPingPong)
        .add("delayReturn", s.delayReturn)
        .add("delayDrive", s.delayDrive)
        .add("delayWow", s.delayWow)
        .add("delayColour", colourVar(s.delayColour));
    o.add("reverbSize", s.reverbSize)
        .add("reverbDecay", s.reverbDecay)
        .add("reverbDamp", s.reverbDamp)
        .add("reverbReturn", s.reverbReturn)
        .add("reverbPreDelayMs", s.reverbPreDelayMs)
        .add("reverbWidth", s.reverbWidth)
        .add("reverbColour", colourVar(s.reverbColour));
    o.add("sidechainOn", s.sidechainOn)
        .add("scThresholdDb", s.scThresholdDb)
        .add("scRatio", s.scRatio)
        .add("scAttackMs", s.scAttackMs)
        .add("scReleaseMs", s.scReleaseMs);
    o.add("clipOn", s.clipOn)
        .add("clipDriveDb", s.clipDriveDb)
        .add("clipCeilingDb", s.clipCeilingDb)
        .add("clipSoft", s.clipSoft);
    o.add("compOn", s.compOn)
        .add("compThresholdDb", s.compThresholdDb)
        .add("compRatio", s.compRatio)
        .add("compAttackMs", s.compAttackMs)
        .add("compReleaseMs", s.compReleaseMs)
        .add("compMakeupDb", s.compMakeupDb)
        .add("compMix", s.compMix);
    o.add("limitOn", s.limitOn).add("limitCeilingDb", s.limitCeilingDb);
    // Left out at exactly 0, which is what sessionFromVar takes for a missing key.
    if (s.limitGainDb != 0.0f)
        o.add("limitGainDb", s.limitGainDb);
    o.add("limitReleaseMs", s.limitReleaseMs);

    juce::Array<juce::var> players;
    players.ensureStorageAllocated(static_cast<int>(s.players.size()));
    for (const Player& p : s.players)
        players.add(playerVar(p, full));
    o.add("players", juce::var(players));

    if (masterWorthWriting(s.master))
        o.add("master", masterVar(s.master));
    if (progressionWorthWriting(s.mcp))
        o.add("mcp", progressionVar(s.mcp));
    if (!s.options.slots.empty())
        o.add("options", optionsVar(s.options));
    return o.build();
}

// Builds a new session whose own initial values serve as the getters' fallbacks, then moves it
// over the caller's, so a refusal leaves that one untouched. The version is the one ground for
// refusal. Scene cells and option snapshots are read through here as well, so it can call itself
// by way of optionsFromVar.
bool sessionFromVar(const juce::var& v, SessionData& session, juce::String& error)
{
    SessionData s;
    s.version = getI(v, "version", 0);
    // Checked before the rest is read. A missing version counts as 0 and passes, while 2 is
    // refused.
    if (s.version > kSessionVersion) {
        error = "this project was saved by a newer version of Jorv Studio";
        return false;
    }
    s.bpm = getD(v, "bpm", s.bpm);
    s.root = getI(v, "root", s.root);
    s.writtenRoot = getI(v, "writtenRoot", s.writtenRoot);
    // Read before the mode, whose fallback depends on it: a project without "mode" gets 0 when
    // minor and 1 when not.
    s.minor = getB(v, "minor", s.minor);
    // Projects from before the key's mood get the one their minor flag implies.
    s.mode = getI(v, "mode", s.minor ? 0 : 1);
    s.keyAuto = getB(v, "keyAuto", s.keyAuto);

    s.masterVolume = getF(v, "masterVolume", s.masterVolume);
    s.filterPos = getF(v, "filterPos", s.filterPos);
    s.filterRes = getF(v, "filterRes", s.filterRes);
    s.delayTimeNorm = getF(v, "delayTimeNorm", s.delayTimeNorm);
    s.delaySync = getB(v, "delaySync", s.delaySync);
    s.delayFeel = getI(v, "delayFeel", s.delayFeel);
    s.delayFeedback = getF(v, "delayFeedback", s.delayFeedback);
    s.delayPingPong = getB(v, "delayPingPong", s.delayPingPong);
    s.delayReturn = getF(v, "delayReturn", s.delayReturn);
    s.delayDrive = getF(v, "delayDrive", s.delayDrive);
    s.delayWow = getF(v, "delayWow", s.delayWow);
    readColour(valueAt(v, "delayColour"), s.delayColour);
    s.reverbSize = getF(v, "reverbSize", s.reverbSize);
    s.reverbDecay = getF(v, "reverbDecay", s.reverbDecay);
    s.reverbDamp = getF(v, "reverbDamp", s.reverbDamp);
    s.reverbReturn = getF(v, "reverbReturn", s.reverbReturn);
    s.reverbPreDelayMs = getF(v, "reverbPreDelayMs", s.reverbPreDelayMs);
    s.reverbWidth = getF(v, "reverbWidth", s.reverbWidth);
    readColour(valueAt(v, "reverbColour"), s.reverbColour);
    s.sidechainOn = getB(v, "sidechainOn", s.sidechainOn);
    s.scThresholdDb = getF(v, "scThresholdDb", s.scThresholdDb);
    s.scRatio = getF(v, "scRatio", s.scRatio);
    s.scAttackMs = getF(v, "scAttackMs", s.scAttackMs);
    s.scReleaseMs = getF(v, "scReleaseMs", s.scReleaseMs);
    s.clipOn = getB(v, "clipOn", s.clipOn);
    s.clipDriveDb = getF(v, "clipDriveDb", s.clipDriveDb);
    s.clipCeilingDb = getF(v, "clipCeilingDb", s.clipCeilingDb);
    s.clipSoft = getF(v, "clipSoft", s.clipSoft);
    s.compOn = getB(v, "compOn", s.compOn);
    s.compThresholdDb = getF(v, "compThresholdDb", s.compThresholdDb);
    s.compRatio = getF(v, "compRatio", s.compRatio);
    s.compAttackMs = getF(v, "compAttackMs", s.compAttackMs);
    s.compReleaseMs = getF(v, "compReleaseMs", s.compReleaseMs);
    s.compMakeupDb = getF(v, "compMakeupDb", s.compMakeupDb);
    s.compMix = getF(v, "compMix", s.compMix);
    s.limitOn = getB(v, "limitOn", s.limitOn);
    s.limitCeilingDb = getF(v, "limitCeilingDb", s.limitCeilingDb);
    // Falls back to a plain 0 to match the writer, which leaves 0 out, and is limited here: 20
    // becomes 12 and -3 becomes 0.
    s.limitGainDb = std::clamp(getF(v, "limitGainDb", 0.0f), 0.0f, 12.0f);
    s.limitReleaseMs = getF(v, "limitReleaseMs", s.limitReleaseMs);

    // Every consumer uses only the first kPlayerSlots players, and each element, however
    // small in the file, becomes a whole player record: the rest are not read.
    if (const juce::Array<juce::var>* list = valueAt(v, "players").getArray()) {
        const int n = std::min(list->size(), SessionData::kPlayerSlots);
        s.players.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            s.players.push_back(playerFromVar(list->getReference(i)));
    }

    // In this order: a "mcp" object replaces what an old "master" object made.
    readMaster(valueAt(v, "master"), s);
    // The object test matters: without it, a project lacking "mcp" would have the progression that
    // readMaster made from its old chords replaced by an empty one.
    if (const juce::var mcp = valueAt(v, "mcp"); mcp.isObject())
        s.mcp = progressionFromVar(mcp);
    if (const juce::var options = valueAt(v, "options"); options.isObject())
        s.options = optionsFromVar(options);

    session = std::move(s);
    return true;
}

} // namespace jorv::ui::projectjson
