/*
 * Writes and reads the small objects that travel with a drag: a scene cell, a player with its
 * colour, or a tempo. Each writer sets a "kind" string that its reader demands back, so the two
 * must change together. Readers first pass the description through payloadObject, which bounds its
 * size and yields a void var on refusal, then check the fields they need.
 */
#include "services/scenes/DragPayloads.h"

#include "app/JsonRead.h"
#include "jorv/engine/SceneGrid.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

namespace jorv::ui::scenedrag {

namespace {

// A payload is a handful of fields: anything much larger is not one of ours.
constexpr int kPayloadMaxBytes = 4096;
constexpr int kPayloadMaxMembers = 8;

// A var can report itself an object without holding a DynamicObject, so the null check matters:
// whatever passes here may have getDynamicObject() dereferenced without another test.
bool pdSmallObject(const juce::var& v)
{
    auto* object = v.getDynamicObject();
    return object != nullptr && object->getProperties().size() <= kPayloadMaxMembers;
}

} // namespace

juce::var payloadObject(const juce::var& description)
{
    if (description.isObject())
        return pdSmallObject(description) ? description : juce::var();
    if (!description.isString())
        return {};
    const juce::String text = description.toString();
    // Measured before parsing, so oversized text never reaches the parser; exactly 4096 bytes
    // still passes.
    if (text.getNumBytesAsUTF8() > static_cast<std::size_t>(kPayloadMaxBytes))
        return {};
    juce::var parsed;
    juce::String error;
    if (!readJson(text, parsed, error) || !parsed.isObject() || !pdSmallObject(parsed))
        return {};
    return parsed;
}

namespace {

// Needs a non-void result of payloadObject. A missing "kind" reads as a void var, which is not a
// string and so matches nothing.
bool pdKindIs(const juce::var& object, const char* kind)
{
    const juce::var& k = object.getDynamicObject()->getProperty("kind");
    return k.isString() && k.toString() == kind;
}

// A whole number as the payload holds it: an int, an int64 or an integral double; nothing
// for text, flags, lists, objects or fractions.
std::optional<std::int64_t> pdWhole(const juce::var& v)
{
    if (v.isInt() || v.isInt64())
        return static_cast<std::int64_t>(static_cast<juce::int64>(v));
    if (v.isDouble()) {
        const double d = static_cast<double>(v);
        // The bound lies just under 2^53, about 9.007e15, below which a double holds every whole
        // number exactly: 3.0 gives 3, 3.5 gives nothing.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A field that may be missing (0 then) and otherwise must be a whole number in [0, limit).
std::optional<int> pdIndex(const juce::var& object, const char* name, int limit)
{
    const auto* o = object.getDynamicObject();
    if (!o->hasProperty(name))
        return 0;
    const auto n = pdWhole(o->getProperty(name));
    if (!n || *n < 0 || *n >= limit)
        return std::nullopt;
    return static_cast<int>(*n);
}

juce::var pdMake(std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty(name, value);
    return juce::var(object);
}

} // namespace

juce::var sceneDragDescription(int row, int col)
{
    return pdMake({{"kind", "jorv.scene"}, {"row", row}, {"col", col}});
}

juce::var playerDragDescription(int player, juce::Colour colour)
{
    // Widened through uint32 so that the value stays positive: opaque white is 4294967295 here,
    // while a signed 32-bit value would be -1 and colourFromDescription would refuse it.
    return pdMake({{"kind", "jorv.player"}, {"player", player},
        {"colour", static_cast<juce::int64>(static_cast<juce::uint32>(colour.getARGB()))}});
}

juce::var bpmDragDescription(double bpm)
{
    return pdMake({{"kind", "jorv.bpm"}, {"bpm", bpm}});
}

bool sceneFromDescription(const juce::var& description, int& row, int& col)
{
    const juce::var object = payloadObject(description);
    if (!object.isObject() || !pdKindIs(object, "jorv.scene"))
        return false;
    const auto r = pdIndex(object, "row", kMaxSceneRows);
    const auto c = pdIndex(object, "col", kMaxSceneCols);
    // Both fields are settled before either output is written, so a refused payload leaves row and
    // col as they were.
    if (!r || !c)
        return false;
    row = *r;
    col = *c;
    return true;
}

int playerFromDescription(const juce::var& description)
{
    const juce::var object = payloadObject(description);
    if (!object.isObject() || !pdKindIs(object, "jorv.player"))
        return -1;
    return pdIndex(object, "player", kSceneSlots).value_or(-1);
}

double bpmFromDescription(const juce::var& description)
{
    const juce::var object = payloadObject(description);
    if (!object.isObject() || !pdKindIs(object, "jorv.bpm"))
        return 0.0;
    const juce::var& v = object.getDynamicObject()->getProperty("bpm");
    // Text and flags would convert to a double as well, so the type of the value is checked first.
    if (!(v.isInt() || v.isInt64() || v.isDouble()))
        return 0.0;
    const double bpm = static_cast<double>(v);
    // The transport's range; a tempo outside it is no tempo of ours.
    return std::isfinite(bpm) && bpm >= 40.0 && bpm <= 300.0 ? bpm : 0.0;
}

// Does not look at "kind", so a "colour" in any small payload object counts.
juce::Colour colourFromDescription(const juce::var& description, juce::Colour fallback)
{
    const juce::var object = payloadObject(description);
    if (!object.isObject())
        return fallback;
    const auto argb = pdWhole(object.getDynamicObject()->getProperty("colour"));
    if (!argb || *argb < 0 || *argb > 0xffffffffLL)
        return fallback;
    return juce::Colour(static_cast<juce::uint32>(*argb));
}

} // namespace jorv::ui::scenedrag
