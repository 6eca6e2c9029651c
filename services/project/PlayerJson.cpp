// The player object: one SessionData::Player as JSON, in the project's "players", inside
// scene and option snapshots, for the extra live-input channels and in whole-player
// favourites.
#include "services/project/ProjectJson.h"

#include "jorv/engine/SessionRanges.h"
#include "jorv/synth/SynthPatch.h"
#include "services/ai/ArpText.h"

#include <algorithm>

namespace jorv::ui::projectjson {

namespace {

// Each float is widened to double, the floating-point type a juce::var holds, which loses nothing.
juce::var playerJsonFloats(const std::vector<float>& values)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated(static_cast<int>(values.size()));
    for (float v : values)
        list.add(static_cast<double>(v));
    return juce::var(list);
}

// Position in the list is the pad number on reading, so each pad gets an item, unset ones
// included. The caller supplies the conversion because pads hold text, numbers or flags.
template <class T, std::size_t N, class Fn> juce::var playerJsonPads(const std::array<T, N>& pads, Fn toVar)
{
    juce::Array<juce::var> list;
    for (const T& v : pads)
        list.add(toVar(v));
    return juce::var(list);
}

juce::var kitVar(const Player::Kit& kit)
{
    ObjectBuilder o;
    o.add("name", kit.name);
    o.add("paths", playerJsonPads(kit.paths, [](const std::string& s) { return textVar(s); }));
    o.add("volumes", playerJsonPads(kit.volumes, [](float v) { return juce::var(static_cast<double>(v)); }));
    o.add("drives", playerJsonPads(kit.drives, [](float v) { return juce::var(static_cast<double>(v)); }));
    o.add("muted", playerJsonPads(kit.muted, [](bool v) { return juce::var(v); }));
    o.add("playing", playerJsonPads(kit.playing, [](bool v) { return juce::var(v); }));
    o.add("keySource", kit.keySource);
    o.add("ducks", playerJsonPads(kit.ducks, [](bool v) { return juce::var(v); }));
    // Left out when false, which is what kitFromVar assumes for a missing key.
    if (kit.keyed)
        o.add("keyed", true);
    return o.build();
}

// A juce::var converts booleans and text to numbers without complaint, so the type is tested first
// and `true` or "0.5" is not taken for a level.
bool playerJsonIsNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

// Pads take numbers (volumes, drives) or booleans and integers (flags) from the first eight
// items; any other item leaves its pad at the default.
void readPadNumbers(const juce::var& value, std::array<float, SessionData::kKitPads>& pads, float hi)
{
    const juce::Array<juce::var>* list = value.getArray();
    if (list == nullptr)
        return;
    // The shorter length bounds the loop: a list of three sets pads 0 to 2 and leaves the others
    // at their defaults, and items beyond the last pad are ignored.
    const int n = std::min(list->size(), SessionData::kKitPads);
    for (int i = 0; i < n; ++i)
        if (const juce::var& item = list->getReference(i); playerJsonIsNumber(item))
            pads[static_cast<std::size_t>(i)] = std::clamp(floatOf(item, 0.0f), 0.0f, hi);
}

void readPadFlags(const juce::var& value, std::array<bool, SessionData::kKitPads>& pads)
{
    const juce::Array<juce::var>* list = value.getArray();
    if (list == nullptr)
        return;
    const int n = std::min(list->size(), SessionData::kKitPads);
    for (int i = 0; i < n; ++i) {
        const juce::var& item = list->getReference(i);
        // Booleans and whole numbers are accepted, any non-zero integer as true. A fractional type
        // such as 1.0 matches neither branch and leaves the pad alone, unlike in readPadNumbers.
        if (item.isBool())
            pads[static_cast<std::size_t>(i)] = static_cast<bool>(item);
        else if (item.isInt() || item.isInt64())
            pads[static_cast<std::size_t>(i)] = static_cast<juce::int64>(item) != 0;
    }
}

// Begins with a default kit and fills in what the object holds, so a missing or mistyped pad list
// leaves that row of pads as a new kit has it. Numbers are brought into range here: a key source
// of 5 becomes 2, and levels stop at the session's upper bounds.
Player::Kit kitFromVar(const juce::var& value)
{
    Player::Kit kit;
    kit.name = textAt(value, "name");
    kit.keyed = getB(value, "keyed", false);
    if (const juce::Array<juce::var>* paths = valueAt(value, "paths").getArray()) {
        const int n = std::min(paths->size(), SessionData::kKitPads);
        for (int i = 0; i < n; ++i)
            kit.paths[static_cast<std::size_t>(i)] = textOf(paths->getReference(i));
    }
    readPadNumbers(valueAt(value, "volumes"), kit.volumes, session_ranges::kPadVolume.hi);
    readPadNumbers(valueAt(value, "drives"), kit.drives, session_ranges::kPadDrive.hi);
    readPadFlags(valueAt(value, "muted"), kit.muted);
    readPadFlags(valueAt(value, "playing"), kit.playing);
    readPadFlags(valueAt(value, "ducks"), kit.ducks);
    kit.keySource = std::clamp(getI(value, "keySource", 0), 0, 2);
    return kit;
}

// The sustain-loop keys travel as a group: all four when any differs from its default.
bool sustainLoopTouched(const Player& p)
{
    // The reference values come from a fresh Player. Since untouched keys are left out of the
    // file, changing one of these defaults in Player also changes what existing files without the
    // keys load as.
    const Player d;
    // Exact comparisons on purpose: a NaN counts as changed.
    return p.sustainLoop != d.sustainLoop || !(p.markerLS == d.markerLS) || !(p.markerLE == d.markerLE)
        || !(p.loopXfadeMs == d.loopXfadeMs);
}

} // namespace

// Writes its keys without testing for defaults, into whatever object the caller is building.
// playerVar calls it outside the `full` block, so sends, EQ and drive are part of the short form
// too.
void addStripKeys(ObjectBuilder& o, const Player& p)
{
    o.add("delaySend", p.delaySend)
        .add("reverbSend", p.reverbSend)
        .add("sidechainAmount", p.sidechainAmount)
        .add("isSidechainSource", p.isSidechainSource);
    o.add("eqHpFreq", p.eqHpFreq)
        .add("eqHpRes", p.eqHpRes)
        .add("eqLpFreq", p.eqLpFreq)
        .add("eqLpRes", p.eqLpRes)
        .add("eqMidFreq", p.eqMidFreq)
        .add("eqMidGainDb", p.eqMidGainDb)
        .add("eqLowGainDb", p.eqLowGainDb)
        .add("eqHighGainDb", p.eqHighGainDb)
        .add("drive", p.drive);
}

// Some keys are written each time, others only when they carry something beyond the default. A key
// of the second sort relies on playerFromVar giving the default when it is absent, so the two
// functions must change together. With `full` false, the mixer, card, deck, key-link and
// effect-rack settings are left out.
juce::var playerVar(const Player& p, bool full)
{
    const Player d;
    ObjectBuilder o;
    o.add("samplePath", p.samplePath);

    // Synth and kit players carry their mode in "playMode" so a reader that knows only
    // "mode" plays them as loops.
    const int mode = std::clamp(p.playMode, 0, 4);
    // Mode 2 is written as "mode" 2 alone; mode 4 as "mode" 0 with "playMode" 4, which
    // playerFromVar prefers when it is present. An out-of-range 9 has already been clamped to 4.
    o.add("mode", mode <= 2 ? mode : 0);
    if (mode >= 3)
        o.add("playMode", mode);

    o.add("markerL", p.markerL).add("markerS", p.markerS).add("markerE", p.markerE).add("linkSL", p.linkSL);
    o.add("loopLengthBarsX100", p.loopLengthBarsX100)
        .add("seqLengthBarsX100", p.seqLengthBarsX100)
        .add("loopStartBarsX100", p.loopStartBarsX100)
        .add("loopFollowsRoll", p.loopFollowsRoll);
    o.add("sampleBpm", p.sampleBpm).add("bpmManual", p.bpmManual);
    o.add("pitchSemitones", p.pitchSemitones)
        .add("detuneCents", p.detuneCents)
        .add("fadeInMs", p.fadeInMs)
        .add("fadeOutMs", p.fadeOutMs);
    o.add("stems", p.stems).add("gateOn", p.gateOn).add("gateReleaseMs", p.gateReleaseMs).add("volume", p.volume);

    if (full) {
        o.add("pan", p.pan).add("mute", p.mute).add("solo", p.solo);
        if (p.cardView != 0)
            o.add("cardView", p.cardView);
        // The three deck settings travel together: a change to one writes them all, so the other
        // two do not depend on later defaults.
        if (p.deckLaunch != d.deckLaunch || p.deckLoop != d.deckLoop || p.deckJump != d.deckJump)
            o.add("deckLaunch", p.deckLaunch).add("deckLoop", p.deckLoop).add("deckJump", p.deckJump);
        if (p.keyLink)
            o.add("keyLink", true);
        if (p.keyMaster)
            o.add("keyMaster", true);
        // A void result stands for a rack with nothing to store, and then the key is left out.
        if (const juce::var rack = rackVar(p.fx); !rack.isVoid())
            o.add("fx", rack);
    }

    addStripKeys(o, p);
    o.add("engine", p.engine).add("pitchMode", p.pitchMode).add("poly", p.poly);
    o.add("sigBlock", p.sigBlock)
        .add("sigInterval", p.sigInterval)
        .add("sigTonality", p.sigTonality)
        .add("sigFormant", p.sigFormant)
        .add("sigFormantComp", p.sigFormantComp)
        .add("sigFormantBase", p.sigFormantBase)
        .add("bungeeHop", p.bungeeHop);
    o.add("rbEngine", p.rbEngine)
        .add("rbWindow", p.rbWindow)
        .add("rbTransients", p.rbTransients)
        .add("rbDetector", p.rbDetector)
        .add("rbPhase", p.rbPhase)
        .add("rbPitchQuality", p.rbPitchQuality)
        .add("rbSmoothing", p.rbSmoothing)
        .add("rbStereoTog", p.rbStereoTog)
        .add("rbFormantOn", p.rbFormantOn)
        .add("rbFormantScale", p.rbFormantScale);
    o.add("family", p.family).add("instrument", p.instrument);

    // Notes are written even when empty, the fill only when it has notes, so in differingKeys a
    // fill on one side alone shows up as a missing key.
    o.add("notes", notesVar(p.notes));
    if (!p.fill.empty())
        o.add("fill", notesVar(p.fill));

    if (sustainLoopTouched(p))
        o.add("sustainLoop", p.sustainLoop)
            .add("markerLS", p.markerLS)
            .add("markerLE", p.markerLE)
            .add("loopXfadeMs", p.loopXfadeMs);

    // The poly flag belongs to the player's play setting as much as to its sound: a patch
    // that differs from the default only there is not worth a whole patch text.
    synth::SynthPatch plain;
    // Copying the flag onto the default patch takes it out of the comparison below: a patch that
    // differs only in `poly` compares equal and writes no "synth" key.
    plain.poly = p.synth.poly;
    if (!(plain == p.synth))
        o.add("synth", synth::formatPatch(p.synth));

    if (p.kit.loaded())
        o.add("kit", kitVar(p.kit));

    // Seat and applied seat are written as a pair when either is non-zero: 3 and 0 give both keys,
    // 0 and 0 neither.
    if (p.loopSeat != 0 || p.loopSeatApplied != 0)
        o.add("loopSeat", p.loopSeat).add("loopSeatApplied", p.loopSeatApplied);
    if (!p.writtenOver.spans.empty())
        o.add("writtenOver", trackVar(p.writtenOver));
    if (!p.roles.notes.empty())
        o.add("roles", rolesVar(p.roles));
    if (!p.fillRoles.notes.empty())
        o.add("fillRoles", rolesVar(p.fillRoles));
    if (p.arp)
        o.add("arp", textVar(arptext::toText(*p.arp)));
    if (p.grooveLocked)
        o.add("grooveLocked", true);
    if (p.strum)
        o.add("strum", true);

    o.add("sliceType", p.sliceType)
        .add("sliceGridDiv32", p.sliceGridDiv32)
        .add("transientAmount", p.transientAmount)
        .add("sliceManual", playerJsonFloats(p.sliceManual));
    return o.build();
}

// Begins with a default Player and passes most getters the field's present value as fallback, so
// an absent key leaves the default standing. A value that is not an object gives a wholly default
// player. Both the short and the full form are read here, because keys of the full form that are
// absent fall back in the same way.
Player playerFromVar(const juce::var& v)
{
    Player p;
    if (!v.isObject())
        return p;

    p.samplePath = textAt(v, "samplePath");

    const int raw = getI(v, "mode", 0);
    // "mode" outside 0-2 counts as 0, and the result backs up "playMode". Mode 0 with playMode 3
    // gives 3; mode 2 with playMode 9 gives 2, since 9 is refused and not clamped.
    const int base = raw >= 0 && raw <= 2 ? raw : 0;
    const int mode = getI(v, "playMode", base);
    p.playMode = mode >= 0 && mode <= 4 ? mode : base;

    p.markerL = getF(v, "markerL", p.markerL);
    p.markerS = getF(v, "markerS", p.markerS);
    p.markerE = getF(v, "markerE", p.markerE);
    p.linkSL = getB(v, "linkSL", p.linkSL);
    // Must be read before the sequence length, which falls back on it with negatives raised to 0:
    // a loop length of 400 gives 400, and -100 gives 0.
    p.loopLengthBarsX100 = getI(v, "loopLengthBarsX100", p.loopLengthBarsX100);
    // Files from before the sequence length take the loop length for it.
    p.seqLengthBarsX100 = getI(v, "seqLengthBarsX100", std::max(0, p.loopLengthBarsX100));
    p.loopStartBarsX100 = getI(v, "loopStartBarsX100", p.loopStartBarsX100);
    p.loopFollowsRoll = getB(v, "loopFollowsRoll", p.loopFollowsRoll);
    p.sampleBpm = getF(v, "sampleBpm", p.sampleBpm);
    p.bpmManual = getB(v, "bpmManual", p.bpmManual);
    p.pitchSemitones = getF(v, "pitchSemitones", p.pitchSemitones);
    p.detuneCents = getF(v, "detuneCents", p.detuneCents);
    p.fadeInMs = getF(v, "fadeInMs", p.fadeInMs);
    p.fadeOutMs = getF(v, "fadeOutMs", p.fadeOutMs);
    // Keeps the low four bits, so 19 (16 + 3) is read as 3.
    p.stems = getI(v, "stems", 0) & 15;
    p.gateOn = getB(v, "gateOn", p.gateOn);
    p.gateReleaseMs = getF(v, "gateReleaseMs", p.gateReleaseMs);
    p.volume = getF(v, "volume", p.volume);
    p.pan = getF(v, "pan", p.pan);
    p.mute = getB(v, "mute", p.mute);
    p.solo = getB(v, "solo", p.solo);
    // These four index fields are clamped and not refused, so a card view of 9 becomes 4 and a
    // negative one 0.
    p.cardView = std::clamp(getI(v, "cardView", p.cardView), 0, 4);
    p.deckLaunch = std::clamp(getI(v, "deckLaunch", p.deckLaunch), 0, 2);
    p.deckLoop = std::clamp(getI(v, "deckLoop", p.deckLoop), 0, 7);
    p.deckJump = std::clamp(getI(v, "deckJump", p.deckJump), 0, 6);
    p.keyLink = getB(v, "keyLink", p.keyLink);
    p.keyMaster = getB(v, "keyMaster", p.keyMaster);
    readRack(valueAt(v, "fx"), p.fx);

    p.delaySend = getF(v, "delaySend", p.delaySend);
    p.reverbSend = getF(v, "reverbSend", p.reverbSend);
    p.sidechainAmount = getF(v, "sidechainAmount", p.sidechainAmount);
    p.isSidechainSource = getB(v, "isSidechainSource", p.isSidechainSource);
    p.eqHpFreq = getF(v, "eqHpFreq", p.eqHpFreq);
    p.eqHpRes = getF(v, "eqHpRes", p.eqHpRes);
    p.eqLpFreq = getF(v, "eqLpFreq", p.eqLpFreq);
    p.eqLpRes = getF(v, "eqLpRes", p.eqLpRes);
    p.eqMidFreq = getF(v, "eqMidFreq", p.eqMidFreq);
    p.eqMidGainDb = getF(v, "eqMidGainDb", p.eqMidGainDb);
    p.eqLowGainDb = getF(v, "eqLowGainDb", p.eqLowGainDb);
    p.eqHighGainDb = getF(v, "eqHighGainDb", p.eqHighGainDb);
    p.drive = getF(v, "drive", p.drive);
    p.engine = getI(v, "engine", p.engine);
    p.pitchMode = getB(v, "pitchMode", p.pitchMode);
    p.poly = getB(v, "poly", p.poly);
    p.sigBlock = getI(v, "sigBlock", p.sigBlock);
    p.sigInterval = getI(v, "sigInterval", p.sigInterval);
    p.sigTonality = getF(v, "sigTonality", p.sigTonality);
    p.sigFormant = getF(v, "sigFormant", p.sigFormant);
    p.sigFormantComp = getB(v, "sigFormantComp", p.sigFormantComp);
    p.sigFormantBase = getF(v, "sigFormantBase", p.sigFormantBase);
    p.bungeeHop = getI(v, "bungeeHop", p.bungeeHop);
    p.rbEngine = getI(v, "rbEngine", p.rbEngine);
    p.rbWindow = getI(v, "rbWindow", p.rbWindow);
    p.rbTransients = getI(v, "rbTransients", p.rbTransients);
    p.rbDetector = getI(v, "rbDetector", p.rbDetector);
    p.rbPhase = getI(v, "rbPhase", p.rbPhase);
    p.rbPitchQuality = getI(v, "rbPitchQuality", p.rbPitchQuality);
    p.rbSmoothing = getB(v, "rbSmoothing", p.rbSmoothing);
    p.rbStereoTog = getB(v, "rbStereoTog", p.rbStereoTog);
    p.rbFormantOn = getB(v, "rbFormantOn", p.rbFormantOn);
    p.rbFormantScale = getF(v, "rbFormantScale", p.rbFormantScale);
    p.family = getI(v, "family", p.family);
    p.instrument = getI(v, "instrument", p.instrument);

    p.notes = notesFromVar(valueAt(v, "notes"));
    p.fill = notesFromVar(valueAt(v, "fill"));

    p.sustainLoop = getB(v, "sustainLoop", p.sustainLoop);
    p.markerLS = getF(v, "markerLS", p.markerLS);
    p.markerLE = getF(v, "markerLE", p.markerLE);
    p.loopXfadeMs = getF(v, "loopXfadeMs", p.loopXfadeMs);

    // Only text is handed to the patch parser; without the key, or with another type, the default
    // patch stays. The kit below is guarded in the same way by its object test.
    if (const juce::var synthText = valueAt(v, "synth"); synthText.isString())
        p.synth = synth::parsePatch(synthText.toString().toStdString());
    if (const juce::var kit = valueAt(v, "kit"); kit.isObject())
        p.kit = kitFromVar(kit);

    // Both seats are held to half an octave either way, so a stored 9 is read as 6.
    p.loopSeat = std::clamp(getI(v, "loopSeat", 0), -6, 6);
    p.loopSeatApplied = std::clamp(getI(v, "loopSeatApplied", 0), -6, 6);
    p.writtenOver = trackFromVar(valueAt(v, "writtenOver"));
    p.roles = rolesFromVar(valueAt(v, "roles"));
    p.fillRoles = rolesFromVar(valueAt(v, "fillRoles"));
    p.arp = arptext::fromText(textAt(v, "arp"));
    p.grooveLocked = getB(v, "grooveLocked", p.grooveLocked);
    p.strum = getB(v, "strum", p.strum);

    p.sliceType = getI(v, "sliceType", p.sliceType);
    p.sliceGridDiv32 = getI(v, "sliceGridDiv32", p.sliceGridDiv32);
    p.transientAmount = getF(v, "transientAmount", p.transientAmount);
    // Items that are not numbers are dropped and the later ones move up, unlike pads, where
    // position counts. The list 0.2, "x", 1.5 gives 0.2 and 1.0. The stored order is kept; nothing
    // is sorted here.
    if (const juce::Array<juce::var>* points = valueAt(v, "sliceManual").getArray())
        for (const juce::var& item : *points)
            if (playerJsonIsNumber(item))
                p.sliceManual.push_back(std::clamp(floatOf(item, 0.0f), 0.0f, 1.0f));
    return p;
}

// Compares two players through their JSON, so a field takes part as soon as playerVar writes it
// and needs no second list here. The other side of this is that a difference playerVar does not
// write goes unreported, such as the poly flag on an otherwise default synth patch.
juce::StringArray differingKeys(const Player& a, const Player& b, bool withMuteSolo)
{
    // The full form is asked for, or changes to pan, the deck settings or the effect rack would go
    // unseen.
    const juce::var va = playerVar(a, true);
    const juce::var vb = playerVar(b, true);
    juce::StringArray keys;
    // Gathers the keys of both sides, because optional ones may stand in only one. The result
    // lists the first player's keys in their order, then those only the second has.
    for (const juce::var* v : {&va, &vb})
        for (const auto& property : v->getDynamicObject()->getProperties())
            keys.addIfNotAlreadyThere(property.name.toString());
    juce::StringArray differ;
    for (const juce::String& key : keys) {
        if (!withMuteSolo && (key == "mute" || key == "solo"))
            continue;
        const juce::NamedValueSet& pa = va.getDynamicObject()->getProperties();
        const juce::NamedValueSet& pb = vb.getDynamicObject()->getProperties();
        const juce::Identifier id(key);
        const bool inA = pa.contains(id);
        const bool inB = pb.contains(id);
        // Presence is compared first, then the values as JSON text, which covers nested notes,
        // kits and racks with one test. Going from mode 1 to mode 4 reports "mode" (1 against 0)
        // and "playMode" (on one side only); from mode 0 to 4 only "playMode" is reported.
        if (inA != inB || (inA && juce::JSON::toString(pa[id], true, 15) != juce::JSON::toString(pb[id], true, 15)))
            differ.add(key);
    }
    return differ;
}

} // namespace jorv::ui::projectjson
