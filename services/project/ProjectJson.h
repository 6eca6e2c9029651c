// The pieces of the project JSON, shared by the project file, its scene grid and the
// whole-player favourites. Only the ui area includes this header (it pulls in JUCE).
//
// Writers put every key in a fixed order so that equal records give equal text; floats are
// written widened to double, ints as JSON integers. Readers start from a new record, take a
// missing or null key as its default, pull numbers into the ranges the record allows and
// skip array elements they cannot use: no reader here refuses anything but the session
// reader, and only for a session saved by a newer version.
#pragma once

#include "jorv/engine/SessionData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

namespace jorv {
struct SceneGrid;
}

namespace jorv::ui::projectjson {

using Player = SessionData::Player;
using FxRack = std::array<Player::FxSlot, SessionData::kFxSlots>;

// ---- Value getters ----
// A missing key, a null value, or a lookup in a value that holds no object gives the
// fallback; any other value is converted the way juce::var converts (a numeric string reads
// as its number, a boolean as 0 or 1, an object or array as 0). Unlike a bare juce::var
// conversion they never overflow: whole numbers are cut toward zero and held within int,
// an infinity becomes the largest value of the type, and a NaN gives the fallback.
int getI(const juce::var& object, const char* key, int fallback);
float getF(const juce::var& object, const char* key, float fallback);
bool getB(const juce::var& object, const char* key, bool fallback);
double getD(const juce::var& object, const char* key, double fallback);

// The value of the key, or a void value (missing key, or no object).
juce::var valueAt(const juce::var& object, const char* key);

// A value as text: strings as they are, numbers and booleans as juce::var writes them,
// everything else (nothing, objects, arrays) empty.
std::string textOf(const juce::var& value);
std::string textAt(const juce::var& object, const char* key);

// The same conversions applied to a value rather than a key (array items).
int intOf(const juce::var& value, int fallback);
float floatOf(const juce::var& value, float fallback);
double doubleOf(const juce::var& value, double fallback);

juce::var textVar(const std::string& text);

// An object whose keys keep the order they were added in.
class ObjectBuilder {
public:
    ObjectBuilder();
    ObjectBuilder& add(const char* key, const juce::var& value);
    ObjectBuilder& add(const char* key, float value) { return add(key, juce::var(static_cast<double>(value))); }
    ObjectBuilder& add(const char* key, double value) { return add(key, juce::var(value)); }
    ObjectBuilder& add(const char* key, int value) { return add(key, juce::var(value)); }
    ObjectBuilder& add(const char* key, bool value) { return add(key, juce::var(value)); }
    ObjectBuilder& add(const char* key, const std::string& text) { return add(key, textVar(text)); }
    ObjectBuilder& add(const char* key, const char* text) = delete; // would become a bool
    juce::var build() const { return juce::var(object.get()); }

private:
    juce::DynamicObject::Ptr object;
};

// ---- Notes ----
juce::var notesVar(const std::vector<Note>& notes);
// Every element of an array becomes a note (a non-object element one with all fallbacks);
// anything else gives no notes.
std::vector<Note> notesFromVar(const juce::var& value);

// ---- Effect rack, degree part, chord track, chord span ----
// Void when all six slots are empty.
juce::var rackVar(const FxRack& slots);
// Fills the slots from an "fx" value; a value that is no array leaves them as they are.
void readRack(const juce::var& value, FxRack& slots);

juce::var rolesVar(const harmony::DegreePart& part);
harmony::DegreePart rolesFromVar(const juce::var& value);

juce::var trackVar(const harmony::ChordTrack& track);
harmony::ChordTrack trackFromVar(const juce::var& value);

juce::var spanVar(const harmony::ChordSpan& span);
harmony::ChordSpan spanFromVar(const juce::var& value);

// ---- Player object ----
// `full` adds the mixer-only keys (pan, mute, solo, card and deck choices, key flags, the
// rack); snapshots inside scenes and options use the short form.
juce::var playerVar(const Player& player, bool full);
Player playerFromVar(const juce::var& value);
// The keys of the two players' full objects whose values differ, in a's key order and then
// b's; "mute" and "solo" only when asked.
juce::StringArray differingKeys(const Player& a, const Player& b, bool withMuteSolo);
// Adds the sends, sidechain, EQ and drive of a channel strip in the file's order: a
// player and an extra channel write them alike.
void addStripKeys(ObjectBuilder& o, const Player& player);

// ---- Session object ----
juce::var colourVar(const dsp::ColourEqParams& eq);
juce::var sessionVar(const SessionData& session, bool full);
// False, with `error` set and `session` untouched, only for a session of a newer version.
bool sessionFromVar(const juce::var& object, SessionData& session, juce::String& error);

// ---- Scene grid object ----
// A new grid that nobody has touched is not worth writing.
bool gridUntouched(const SceneGrid& grid);
juce::var scenesVar(const SceneGrid& grid);
// Replaces the whole grid; never fails.
void scenesFromVar(const juce::var& object, SceneGrid& grid);

} // namespace jorv::ui::projectjson
