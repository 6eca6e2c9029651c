// A session with every field away from its default and every value legal, shared by the
// tests that carry sessions through the engine (apply, capture) and through project files.
// Players differ a little per seed so that one cannot be mistaken for another.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"

#include <cstddef>
#include <string>
#include <vector>

namespace jorv::test {

// Expects a seed of zero or more, since % keeps a negative sign. Seed 3 gives length 19 and chords
// on roots 3 and 8; the second chord starts at 4.0, where the first ends.
inline harmony::ChordTrack richTrack(int seed)
{
    harmony::ChordTrack t;
    t.length = 16.0 + seed;
    t.key = {seed % 12, 0, 0.75f, 3};
    t.spans.push_back({0.0, 4.0, seed % 12, "m", -1});
    t.spans.push_back({4.0, 4.5, (seed + 5) % 12, "7", (seed + 1) % 12});
    return t;
}

// The two notes take opposite flags and different degree kinds, so swapping them or dropping a
// field shows up in a comparison.
inline harmony::DegreePart richRoles(int seed)
{
    harmony::DegreePart part;
    part.length = 8.0 + seed;
    part.clean = false;
    part.hand = -7 + seed;
    part.notes.push_back({0.5, 0.25, 0.625f, harmony::DegreeKind::passing, 3, -2, -1, true});
    part.notes.push_back({1.0, 1.5, 0.875f, harmony::DegreeKind::chordTone, -12, 1, 1, false});
    return part;
}

// Only the first pitch follows the seed; the second stays at -3 so that a negative pitch is
// carried too.
inline std::vector<Note> richNotes(int seed)
{
    return {{0.0, 0.5, 60 + seed, 0.9f}, {1.25, 0.125, -3, 0.3f}};
}

// Every player field legal and away from its default but the play mode, which is `mode` (0-4).
inline SessionData::Player richPlayer(int mode, int seed)
{
    using Player = SessionData::Player;
    // A thousandth per seed: enough to tell players apart, small enough to keep the markers in
    // order. Seed 2 moves markerL to 0.112 and markerE to 0.928, with the loop markers still
    // between markerS and markerE.
    const float d = 0.001f * static_cast<float>(seed);
    Player p;
    // The space and the two-byte UTF-8 letter test that paths survive quoting and encoding.
    p.samplePath = "/samples/loop " + std::to_string(seed) + " \xC3\xA9.wav";
    p.playMode = mode;
    p.markerL = 0.11f + d;
    p.markerS = 0.12f + d;
    p.markerE = 0.93f - d;
    p.linkSL = false;
    p.markerLS = 0.21f + d;
    p.markerLE = 0.81f - d;
    p.sustainLoop = true;
    p.loopXfadeMs = 33.0f + d;
    p.poly = true;
    const auto presets = synth::factoryPresets();
    // The modulo wraps large seeds round the preset list, which must therefore not be empty.
    p.synth = synth::parsePatch(presets[static_cast<std::size_t>(seed) % presets.size()].text);
    // Comes after the parse, which replaces the whole patch, so that the patch and the player
    // agree on poly.
    p.synth.poly = p.poly;
    p.kit.name = "Kit " + std::to_string(seed);
    p.kit.paths[0] = "/kits/kick.wav";
    p.kit.paths[7] = "/kits/hat.wav";
    for (int pad = 0; pad < SessionData::kKitPads; ++pad) {
        const auto k = static_cast<std::size_t>(pad);
        p.kit.volumes[k] = 0.3f + 0.1f * static_cast<float>(pad) + d;
        p.kit.drives[k] = 0.05f + 0.1f * static_cast<float>(pad);
        // Muting repeats every two pads and playing every three, so pads 0 to 3 already cover all
        // four combinations: pad 0 is muted and stopped, pad 1 neither, pad 2 only muted, pad 3
        // only stopped.
        p.kit.muted[k] = pad % 2 == 0;
        p.kit.playing[k] = pad % 3 != 0;
        p.kit.ducks[k] = pad % 2 == 1;
    }
    p.kit.keySource = 1 + seed % 2;
    p.kit.keyed = true;
    p.loopSeat = -3;
    p.loopSeatApplied = 2;
    p.roles = richRoles(seed);
    // The next seed makes the fill's part differ from the main one (length 9 against 8 at seed 0),
    // so the two cannot be swapped unseen.
    p.fillRoles = richRoles(seed + 1);
    p.strum = true;
    p.grooveLocked = true;
    harmony::arp::Shape arp;
    arp.rate = static_cast<std::uint8_t>(seed % 3);
    arp.order = 3;
    arp.steps = {0, -1, 7};
    // Must match the number of steps listed above.
    arp.stepCount = 3;
    arp.octaves = 2;
    arp.gate = 0.45f;
    arp.colour = 0.3f;
    arp.passing = 0.125f;
    arp.broken = seed % 2 == 1;
    arp.bars = 4;
    // Wider than 32 bits, so a carrier that narrows the seed changes it.
    arp.seed = 0x1234567890abull + static_cast<std::uint64_t>(seed);
    p.arp = arp;
    p.writtenOver = richTrack(seed);
    p.sliceType = seed % 2;
    p.sliceGridDiv32 = 16 + seed;
    p.transientAmount = 0.77f;
    // The middle value is the float nearest one third; written with too few digits it would read
    // back as another float.
    p.sliceManual = {0.1f, 0.333333343f, 0.9f};
    // This length, the next and the loop start lie at least 100 apart for the same seed, so none
    // can pass for another.
    p.loopLengthBarsX100 = 200 + seed;
    p.seqLengthBarsX100 = 400 + seed;
    p.loopStartBarsX100 = 100 + seed;
    p.loopFollowsRoll = true;
    p.sampleBpm = 97.5f + static_cast<float>(seed);
    p.bpmManual = true;
    p.pitchSemitones = -7.0f + d;
    p.detuneCents = 13.0f;
    p.fadeInMs = 12.0f;
    p.fadeOutMs = 45.0f;
    // Stays within 1 to 15 and is never zero; seed 15 comes back to 1.
    p.stems = 1 + seed % 15;
    p.gateOn = true;
    p.gateReleaseMs = 250.0f;
    p.volume = 0.5f + d;
    p.delaySend = 0.25f;
    p.reverbSend = 0.35f;
    p.pan = -0.4f + d;
    p.mute = true;
    p.solo = seed % 2 == 0;
    p.cardView = 2;
    p.deckLaunch = 1;
    p.deckLoop = 6;
    p.deckJump = 2;
    p.keyLink = true;
    p.keyMaster = true;
    for (int s = 0; s < SessionData::kFxSlots; ++s) {
        Player::FxSlot& slot = p.fx[static_cast<std::size_t>(s)];
        // Kinds run from 1 to 7 and neighbouring slots differ: seed 2 gives slot 0 kind 3 and slot
        // 1 kind 4.
        slot.kind = 1 + (s + seed) % 7;
        slot.on = s % 2 == 0;
        // Tenths follow the parameter and hundredths the slot, so slot 1's third parameter is 0.31
        // and a mix-up of the two indices shows.
        for (int k = 0; k < SessionData::kFxParams; ++k)
            slot.params[static_cast<std::size_t>(k)] = 0.1f * static_cast<float>(k + 1) + 0.01f * static_cast<float>(s);
    }
    p.sidechainAmount = 0.6f;
    p.isSidechainSource = true;
    p.eqHpFreq = 120.0f;
    p.eqHpRes = 0.3f;
    p.eqLpFreq = 9000.0f;
    p.eqLpRes = 0.4f;
    p.eqMidFreq = 2500.0f;
    p.eqMidGainDb = -3.0f;
    p.eqLowGainDb = 2.5f;
    p.eqHighGainDb = -12.0f;
    p.drive = 0.45f;
    p.engine = 2;
    p.pitchMode = false;
    p.sigBlock = 2048;
    p.sigInterval = 512;
    p.sigTonality = 0.5f;
    p.sigFormant = 3.0f;
    p.sigFormantComp = true;
    p.sigFormantBase = 220.0f;
    p.bungeeHop = 2;
    p.rbEngine = 0;
    p.rbWindow = 2;
    p.rbTransients = 1;
    p.rbDetector = 2;
    p.rbPhase = 1;
    p.rbPitchQuality = 0;
    p.rbSmoothing = true;
    p.rbStereoTog = false;
    p.rbFormantOn = true;
    p.rbFormantScale = 1.5f;
    p.family = 3;
    p.instrument = 12;
    p.notes = richNotes(seed);
    // Two seeds on, so the fill's first pitch is 62 where the main pattern's is 60 at seed 0.
    p.fill = richNotes(seed + 2);
    return p;
}

// The session-wide fields (tempo, key and the master chain) legal and away from their
// defaults; no players.
inline SessionData richMaster()
{
    // Takes no seed, so two calls give equal sessions and a test can compare a result with a fresh
    // one.
    SessionData s;
    s.bpm = 133.0;
    s.root = 9;
    s.keyAuto = true;
    s.minor = true;
    s.writtenRoot = 4;
    s.mode = 3;
    s.masterVolume = 0.6f;
    s.filterPos = -0.4f;
    s.filterRes = 0.7f;
    s.delayTimeNorm = 0.3f;
    s.delaySync = false;
    s.delayFeel = 2;
    s.delayFeedback = 0.6f;
    s.delayPingPong = true;
    s.delayReturn = 0.8f;
    s.delayDrive = 0.2f;
    s.delayWow = 0.1f;
    // Filled by position, so reordering the struct's fields would shift these values silently.
    // Each differs from its counterpart in reverbColour.
    s.delayColour = {150.0f, 7000.0f, 500.0f, 3.0f, 4000.0f, -2.0f};
    s.reverbSize = 0.9f;
    s.reverbDecay = 0.7f;
    s.reverbDamp = 0.5f;
    s.reverbReturn = 0.6f;
    s.reverbPreDelayMs = 30.0f;
    s.reverbWidth = 0.5f;
    s.reverbColour = {250.0f, 9000.0f, 300.0f, -4.0f, 6000.0f, 5.0f};
    s.sidechainOn = false;
    s.scThresholdDb = -30.0f;
    s.scRatio = 8.0f;
    s.scAttackMs = 10.0f;
    s.scReleaseMs = 300.0f;
    s.clipOn = true;
    s.clipDriveDb = 6.0f;
    s.clipCeilingDb = -2.0f;
    s.clipSoft = 0.8f;
    s.compOn = true;
    // Threshold, ratio, attack and release all differ from the sidechain's above, so crossed
    // fields are noticed.
    s.compThresholdDb = -12.0f;
    s.compRatio = 4.0f;
    s.compAttackMs = 5.0f;
    s.compReleaseMs = 200.0f;
    s.compMakeupDb = 3.0f;
    s.compMix = 0.5f;
    s.limitOn = false;
    s.limitCeilingDb = -1.0f;
    s.limitReleaseMs = 60.0f;
    s.limitGainDb = 6.0f;
    return s;
}

} // namespace jorv::test
