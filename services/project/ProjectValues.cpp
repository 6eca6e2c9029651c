// Value getters and the small nested objects of the project JSON: notes, the effect rack,
// degree parts, chord tracks and chord spans.
#include "services/project/ProjectJson.h"

#include "app/JsonRead.h"
#include "app/Utf8Text.h"
#include "jorv/state/fx/Rack.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace jorv::ui::projectjson {

namespace {

// The number a value converts to. Strings are read as a decimal number by the JSON
// reader's number reading (juce's own integer reading would overflow on long digit runs,
// and its decimal reading on long exponents); everything else converts as juce::var does.
double projectValuesNumber(const juce::var& v)
{
    if (v.isString())
        return jsonTextNumber(v.toString().toRawUTF8());
    return static_cast<double>(v);
}

// Largest beats value a part, track or span keeps.
constexpr double kMaxBeats = 4096.0;

} // namespace

// Hands back a copy, which shares any array or object inside it with the original by reference
// count. Missing key, null and non-object all come out void, so a caller that must tell a null
// from a missing key asks hasProperty itself, as rolesFromVar does for "hand".
juce::var valueAt(const juce::var& object, const char* key)
{
    juce::DynamicObject* obj = object.getDynamicObject();
    if (obj == nullptr)
        return {};
    if (const juce::var* v = obj->getProperties().getVarPointer(juce::Identifier(key)))
        return *v;
    return {};
}

// Ints and booleans convert directly; int64, double and text go through a double, which is cut and
// then held in range: 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
int intOf(const juce::var& v, int fallback)
{
    if (v.isVoid() || v.isUndefined())
        return fallback;
    if (v.isInt() || v.isBool())
        return static_cast<int>(v);
    const double d = projectValuesNumber(v);
    // This test has to come before the clamp: std::clamp passes a NaN through, and casting a NaN
    // to int is undefined.
    if (std::isnan(d))
        return fallback;
    // Both int limits are exact as doubles, so the cast after the clamp always has a value it can
    // represent.
    return static_cast<int>(std::clamp(std::trunc(d), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

double doubleOf(const juce::var& v, double fallback)
{
    if (v.isVoid() || v.isUndefined())
        return fallback;
    const double d = projectValuesNumber(v);
    if (std::isnan(d))
        return fallback;
    // Infinities end here as the largest finite value, so callers can clamp or compare the result
    // without testing for them.
    return std::clamp(d, -DBL_MAX, DBL_MAX);
}

float floatOf(const juce::var& v, float fallback)
{
    if (v.isVoid() || v.isUndefined())
        return fallback;
    const double d = projectValuesNumber(v);
    if (std::isnan(d))
        return fallback;
    // The clamp is done in double, before narrowing, because converting a double outside float's
    // range is undefined: 1e300 becomes FLT_MAX.
    return static_cast<float>(std::clamp(d, static_cast<double>(-FLT_MAX), static_cast<double>(FLT_MAX)));
}

int getI(const juce::var& object, const char* key, int fallback)
{
    return intOf(valueAt(object, key), fallback);
}

float getF(const juce::var& object, const char* key, float fallback)
{
    return floatOf(valueAt(object, key), fallback);
}

double getD(const juce::var& object, const char* key, double fallback)
{
    return doubleOf(valueAt(object, key), fallback);
}

// Does not share the number path of the other getters: the value goes to juce's own boolean
// conversion, which also takes the text "true" as true.
bool getB(const juce::var& object, const char* key, bool fallback)
{
    const juce::var v = valueAt(object, key);
    if (v.isVoid() || v.isUndefined())
        return fallback;
    return static_cast<bool>(v);
}

std::string textOf(const juce::var& v)
{
    // The type test comes first because juce::var would also give placeholder text for arrays and
    // objects, which would then pass for real content.
    if (v.isString() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return v.toString().toStdString();
    return {};
}

std::string textAt(const juce::var& object, const char* key)
{
    return textOf(valueAt(object, key));
}

juce::var textVar(const std::string& text)
{
    return juce::var(fromUtf8(text));
}

ObjectBuilder::ObjectBuilder()
    : object(new juce::DynamicObject())
{
}

// A new key goes to the end and a repeated key keeps its place with the new value, so call order
// is file order. build() returns a var on this same object, not a copy, so an add after build()
// would show in the var already handed out.
ObjectBuilder& ObjectBuilder::add(const char* key, const juce::var& value)
{
    object->setProperty(juce::Identifier(key), value);
    return *this;
}

// ---- Notes ----

juce::var notesVar(const std::vector<Note>& notes)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated(static_cast<int>(notes.size()));
    for (const Note& n : notes)
        list.add(ObjectBuilder().add("start", n.start).add("len", n.len).add("semi", n.semi).add("vel", n.vel).build());
    return juce::var(list);
}

std::vector<Note> notesFromVar(const juce::var& value)
{
    std::vector<Note> notes;
    const juce::Array<juce::var>* list = value.getArray();
    if (list == nullptr)
        return notes;
    notes.reserve(static_cast<std::size_t>(list->size()));
    for (const juce::var& e : *list) {
        Note n;
        n.start = getD(e, "start", 0.0);
        n.len = getD(e, "len", 0.25);
        n.semi = getI(e, "semi", 0);
        n.vel = getF(e, "vel", 0.8f);
        notes.push_back(n);
    }
    return notes;
}

// ---- Effect rack ----

juce::var rackVar(const FxRack& slots)
{
    // One used slot is enough to write the whole rack, empty slots included, because readRack
    // matches entries to slots by position.
    if (std::all_of(slots.begin(), slots.end(), [](const Player::FxSlot& s) { return s.kind == 0; }))
        return {};
    juce::Array<juce::var> list;
    for (const Player::FxSlot& s : slots) {
        juce::Array<juce::var> params;
        for (float p : s.params)
            params.add(static_cast<double>(p));
        // The effect is stored by name, so fx::nameOf is part of the file format: a renamed effect
        // would no longer be found by readRack. "bypass" holds the opposite of the slot's on flag.
        list.add(ObjectBuilder()
                     .add("kind", std::string(fx::nameOf(static_cast<fx::Effect>(s.kind))))
                     .add("bypass", !s.on)
                     .add("p", juce::var(params))
                     .build());
    }
    return juce::var(list);
}

// Works in layers for each entry: the slot is reset, then given the effect's default parameters,
// then overlaid with the numbers in "p". The order matters, since a later layer must win over an
// earlier one.
void readRack(const juce::var& value, FxRack& slots)
{
    const juce::Array<juce::var>* list = value.getArray();
    if (list == nullptr)
        return;
    // Entries past the last slot are ignored, and a shorter list leaves the remaining slots as the
    // caller passed them.
    const int count = std::min(list->size(), SessionData::kFxSlots);
    for (int i = 0; i < count; ++i) {
        const juce::var& e = list->getReference(i);
        const std::string name = textAt(e, "kind");
        int kind = 0;
        // The search starts at 1 because 0 is the empty slot. A missing or unknown name matches
        // nothing and leaves kind at 0.
        for (int k = 1; k < fx::kKinds && !name.empty(); ++k)
            if (name == fx::nameOf(static_cast<fx::Effect>(k)))
                kind = k;

        Player::FxSlot& slot = slots[static_cast<std::size_t>(i)];
        slot = Player::FxSlot {}; // kind 0, not bypassed, every parameter 0
        // An effect that is known but not available is treated like an unknown name: the slot
        // stays at kind 0.
        if (kind != 0 && fx::available(static_cast<fx::Effect>(kind))) {
            slot.kind = kind;
            slot.on = !getB(e, "bypass", false);
            const auto table = fx::paramsFor(static_cast<fx::Effect>(kind));
            const std::size_t n = std::min(table.size(), slot.params.size());
            // Defaults go in first so that a missing or short "p" still leaves usable settings:
            // with two numbers in "p", parameters 0 and 1 change and the others keep their
            // defaults.
            for (std::size_t k = 0; k < n; ++k)
                slot.params[k] = table[k].def;
        }
        // Runs for kind 0 as well, so an empty slot still takes its stored numbers. The pointer
        // outlives the temporary var because the entry still holds the same counted array.
        if (const juce::Array<juce::var>* p = valueAt(e, "p").getArray()) {
            const int items = std::min(p->size(), SessionData::kFxParams);
            for (int k = 0; k < items; ++k) {
                const juce::var& item = p->getReference(k);
                // Only real numbers replace a parameter; text, a boolean or null at this position
                // leaves the value already there.
                if (item.isInt() || item.isInt64() || item.isDouble())
                    slot.params[static_cast<std::size_t>(k)] = floatOf(item, 0.0f);
            }
        }
    }
}

// ---- Degree part ----

juce::var rolesVar(const harmony::DegreePart& part)
{
    ObjectBuilder o;
    o.add("beats", part.length).add("clean", part.clean);
    // Left out when there is no hand position, because rolesFromVar takes the mere presence of the
    // key as having one.
    if (part.hand)
        o.add("hand", *part.hand);
    juce::Array<juce::var> notes;
    notes.ensureStorageAllocated(static_cast<int>(part.notes.size()));
    for (const harmony::DegreeNote& n : part.notes) {
        juce::Array<juce::var> item;
        // A note is a bare array without keys, so position is its only label: these eight items
        // must stay in the order that rolesFromVar reads as 0 to 7.
        item.add(n.start);
        item.add(n.length);
        item.add(static_cast<double>(n.velocity));
        item.add(static_cast<int>(n.kind));
        item.add(n.value);
        item.add(n.octave);
        item.add(n.accidental);
        item.add(n.written ? 1 : 0);
        notes.add(juce::var(item));
    }
    o.add("notes", juce::var(notes));
    return o.build();
}

harmony::DegreePart rolesFromVar(const juce::var& value)
{
    harmony::DegreePart part;
    if (!value.isObject())
        return part;
    // std::clamp would let a NaN through, but the getters have already swapped it for the
    // fallback, so the length surely lands in 0 to 4096.
    part.length = std::clamp(getD(value, "beats", 0.0), 0.0, kMaxBeats);
    part.clean = getB(value, "clean", true);
    // A "hand" key gives a hand position whatever it holds (null reads as 0).
    if (const juce::DynamicObject* obj = value.getDynamicObject();
        obj != nullptr && obj->hasProperty(juce::Identifier("hand")))
        part.hand = std::clamp(getI(value, "hand", 0), -48, 48);
    if (const juce::Array<juce::var>* list = valueAt(value, "notes").getArray()) {
        for (const juce::var& e : *list) {
            const juce::Array<juce::var>* item = e.getArray();
            // Shorter items are skipped whole, which keeps the unchecked indexing below within
            // bounds; extra items at the end are ignored.
            if (item == nullptr || item->size() < 8)
                continue;
            const auto at = [item](int i) -> const juce::var& { return item->getReference(i); };
            // The fallback of -1 makes a null kind fail the range check. A note with a bad kind is
            // dropped rather than clamped, since the nearest kind would be a different note; other
            // fields are pulled into range, so velocity 1.7 becomes 1.
            const int kind = intOf(at(3), -1);
            if (kind < 0 || kind > 8)
                continue;
            harmony::DegreeNote n;
            n.start = std::clamp(doubleOf(at(0), 0.0), 0.0, kMaxBeats);
            n.length = std::clamp(doubleOf(at(1), 0.0), 0.0, kMaxBeats);
            n.velocity = std::clamp(floatOf(at(2), 0.0f), 0.0f, 1.0f);
            n.kind = static_cast<harmony::DegreeKind>(kind);
            n.value = std::clamp(intOf(at(4), 0), -48, 48);
            n.octave = std::clamp(intOf(at(5), 0), -4, 4);
            const int step = intOf(at(6), 0);
            // Only the sign counts: 2 becomes 1 and -3 becomes -1.
            n.accidental = step > 0 ? 1 : step < 0 ? -1 : 0;
            n.written = intOf(at(7), 0) != 0;
            part.notes.push_back(n);
        }
    }
    return part;
}

// ---- Chord track and span ----

juce::var spanVar(const harmony::ChordSpan& span)
{
    ObjectBuilder o;
    o.add("start", span.start).add("beats", span.length).add("root", span.root).add("q", span.quality);
    // A negative bass means none and is not written; the reader's fallback of -1 restores it. The
    // root is written even when it is -1.
    if (span.bass >= 0)
        o.add("bass", span.bass);
    return o.build();
}

harmony::ChordSpan spanFromVar(const juce::var& value)
{
    // Out-of-range pitches become -1 instead of being clamped, because clamping would name a wrong
    // pitch: 12 gives -1, not 11.
    const auto pitchClass = [](int v) { return v >= 0 && v <= 11 ? v : -1; };
    harmony::ChordSpan span;
    span.start = std::clamp(getD(value, "start", 0.0), 0.0, kMaxBeats);
    span.length = std::clamp(getD(value, "beats", 4.0), 0.0, kMaxBeats);
    span.root = pitchClass(getI(value, "root", -1));
    span.quality = textAt(value, "q");
    span.bass = pitchClass(getI(value, "bass", -1));
    return span;
}

juce::var trackVar(const harmony::ChordTrack& track)
{
    juce::Array<juce::var> spans;
    spans.ensureStorageAllocated(static_cast<int>(track.spans.size()));
    for (const harmony::ChordSpan& s : track.spans)
        spans.add(spanVar(s));
    // "minor" is written as true only for the value 1, so trackFromVar gives back just 1 or 0.
    return ObjectBuilder()
        .add("beats", track.length)
        .add("key",
            ObjectBuilder()
                .add("tonic", track.key.tonic)
                .add("minor", track.key.minor == 1)
                .add("confidence", track.key.confidence)
                .add("source", track.key.source)
                .build())
        .add("spans", juce::var(spans))
        .build();
}

harmony::ChordTrack trackFromVar(const juce::var& value)
{
    harmony::ChordTrack track;
    if (!value.isObject())
        return track;
    track.length = std::clamp(getD(value, "beats", 0.0), 0.0, kMaxBeats);
    // Without a "key" object the track keeps the key of a new ChordTrack. With one, each missing
    // field has its own fallback, and a missing "minor" reads as minor.
    if (const juce::var key = valueAt(value, "key"); key.isObject()) {
        const int tonic = getI(key, "tonic", -1);
        track.key.tonic = tonic >= 0 && tonic <= 11 ? tonic : -1;
        track.key.minor = getB(key, "minor", true) ? 1 : 0;
        track.key.confidence = std::clamp(getF(key, "confidence", 0.0f), 0.0f, 1.0f);
        track.key.source = std::clamp(getI(key, "source", 0), 0, 3);
    }
    // Spans keep their file order, with no sorting or overlap check. An element such as a number
    // or null is dropped, whereas notesFromVar would turn it into a default note.
    if (const juce::Array<juce::var>* list = valueAt(value, "spans").getArray())
        for (const juce::var& e : *list)
            if (e.isObject())
                track.spans.push_back(spanFromVar(e));
    return track;
}

} // namespace jorv::ui::projectjson
