// Moving settings between a SessionData and the live engine.
//
// Every setting is a parameter target of the engine's plain-store hand-off: written as a
// target the engine glides to it once per block; written snapped, the parameter is asked to
// jump (Param::requestSnap, honoured at its next advance), which is safe from the message
// thread and from inside a block alike. Samples, kits and a player's non-audio fields
// (names, roles, views, deck choices) are not touched here; applySession alone turns notes
// into patterns.
//
// Whatever a record holds, the apply functions write only values inside the ranges of
// session_ranges (SessionRanges.h): a project's numbers never reach the audio thread
// unchecked. applySession sanitizes a copy of each player it applies; the pieces, which the
// scene hand-over also calls on the audio thread where nothing may be copied, clamp each
// value as they write it.
#pragma once

#include "jorv/engine/SessionData.h"

#include <array>
#include <memory>
#include <vector>

namespace jorv {

struct Engine;
struct MasterState;
struct PlayerState;
struct Transport;

namespace fx {
struct Rack;
}

// The engine's parameter targets as session data: tempo, the master chain, and exactly 24
// players. Fields the engine does not hold (key, master record, progression, options,
// sample paths, kit names and paths, notes and fills, roles, views and the like) are left at
// their defaults for the caller to fill. Message thread; allocates.
SessionData captureSession(const Engine& engine, const Transport& transport);

// One player's or extra channel's parameter targets as a session player (the fields the
// engine holds; the rest at their defaults). Message thread.
SessionData::Player capturePlayerState(const PlayerState& state);

// A whole session into the engine, snapped: the tempo is requested from the transport, the
// master chain and the first min(players, 24) players are applied (pan, mute, solo and the
// rack included), and non-empty note and fill lists are pushed as new patterns (a full ring
// drops the new one). Message thread, or the offline bounce's thread for its own engine.
void applySession(const SessionData& session, Engine& engine, Transport& transport);

// The master chain's settings. Never allocates.
void applyMasterParams(const SessionData& session, MasterState& master, bool snap);

// A player's sound settings (mode, markers, tuning, fades, gate, kit levels, slicing, bar
// lengths, stems, stretch options, the synth sound); with `withChannel` its channel strip
// too. Never allocates: the scene hand-over calls it inside a block.
void applyPlayerParams(const SessionData::Player& player, PlayerState& state, bool snap, bool withChannel);

// A player's channel strip: volume, sends, ducking amount, EQ, drive, the key-source flag,
// the kit's key source and pad duck flags. Pan, mute and solo are the callers'. Never
// allocates.
void applyChannelParams(const SessionData::Player& player, PlayerState& state, bool snap);

// A player's effect rack from saved slots: identity order, then per position the kind (an
// unknown kind leaves the slot empty), bypass (the inverse of the saved on flag) and the
// eight parameter targets. Never allocates.
void applyRack(const std::array<SessionData::Player::FxSlot, SessionData::kFxSlots>& slots, fx::Rack& rack);

// The length in beats of the pattern built from a saved player's notes: from its
// `seqLengthBarsX100` when that is 1 or more, otherwise the first of 4, 8, 16, 32, 64 beats
// that holds the last note's end, else 128 (4 for no notes).
double patternLengthFor(const SessionData::Player& player);
// The same for a note list and a pattern length in hundredths of a bar.
double patternLengthFor(const std::vector<Note>& notes, std::int32_t seqLengthBarsX100);

// A new immutable pattern of these notes. Message thread.
std::shared_ptr<const Pattern> makePattern(const std::vector<Note>& notes, double lengthBeats);

// Fill patterns are always one bar long.
inline constexpr double kFillBeats = 4.0;

} // namespace jorv
