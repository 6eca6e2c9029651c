/*
 * Writes a groove as JSON text and reads such text back; the two file functions are thin layers
 * over that pair. Encoding builds the string by hand, while decoding goes through the JSON parser
 * and looks members up by name, so the reader does not depend on their order. A wrong kind,
 * version or array size refuses the whole document, but a scalar number of the wrong type only
 * falls back to its default. The two sides share no table of members, so one added to the writer
 * must be added to the reader as well.
 */
#include "jorv/groove/GrooveDocument.h"

#include "jorv/groove/GrooveAnalysis.h"
#include "jorv/harmony/JsonValue.h"
#include "jorv/library/LibraryFiles.h"

#include <algorithm>
#include <cmath>

namespace jorv::groove {

namespace {

using harmony::json::Value;
namespace json = harmony::json;

constexpr const char* kKind = "jorv-groove";

// Widening to double is exact for the float offsets and the 16-bit hits, so one template can serve
// both.
template <typename Array> std::string numbers(const Array& values)
{
    std::vector<std::string> parts;
    parts.reserve(values.size());
    for (const auto v : values)
        parts.push_back(json::number(static_cast<double>(v)));
    return "[" + detail::joined(parts) + "]";
}

double numberOr(const Value& v, double fallback)
{
    return v.kind == Value::Kind::Number ? v.num : fallback;
}

// The element count of an array or the member count of an object; 0 for anything else.
std::size_t sizeOf(const Value& v)
{
    if (v.kind == Value::Kind::Array)
        return v.items.size();
    if (v.kind == Value::Kind::Object)
        return v.members.size();
    return 0;
}

} // namespace

namespace detail {

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += ',';
        out += parts[i];
    }
    return out;
}

} // namespace detail

std::string encodeGroove(const Groove& g)
{
    // The kind is spelled out here and again in kKind, which only the reader uses; the two must
    // stay equal, or decoding refuses what was just written.
    std::string out = "{\"kind\":\"jorv-groove\",\"v\":" + std::to_string(g.v);
    // Takes finished JSON, so strings must be quoted before they come in. The leading comma fits
    // because kind and v already stand in front.
    const auto add = [&](const char* name, const std::string& value) {
        out += ',';
        out += json::quote(name);
        out += ':';
        out += value;
    };
    add("bpm", json::number(g.bpm));
    add("bpmConfidence", json::number(g.bpmConfidence));
    add("bpmFrom", json::quote(g.bpmFrom));
    add("bars", std::to_string(g.bars));
    add("seconds", json::number(g.seconds));
    add("swing8", json::number(g.swing8));
    add("swing16", json::number(g.swing16));
    add("offset", numbers(g.offset));
    add("accent", numbers(g.accent));
    add("hits", numbers(g.hits));
    add("density", json::number(g.density));
    add("bandDensity", numbers(g.bandDensity));
    add("kick", g.kick ? "true" : "false");
    add("kickShare", json::number(g.kickShare));
    add("confidence", json::number(g.confidence));
    out += '}';
    return out;
}

std::optional<Groove> decodeGroove(std::string_view text)
{
    const std::optional<Value> doc = json::parse(text);
    if (!doc || doc->kind != Value::Kind::Object || !doc->has("kind") || (*doc)["kind"].kind != Value::Kind::String
        || (*doc)["kind"].str() != kKind || (*doc)["v"].integer(-1) != 1)
        return std::nullopt;
    const Value& d = *doc;
    // The sizes are settled before the index loops below, which take 16 and 3 elements for
    // granted.
    if (sizeOf(d["offset"]) != 16 || sizeOf(d["accent"]) != 16 || sizeOf(d["hits"]) != 16
        || sizeOf(d["bandDensity"]) != 3)
        return std::nullopt;
    Groove g;
    g.bpm = numberOr(d["bpm"], 0.0);
    g.bpmConfidence = numberOr(d["bpmConfidence"], 0.0);
    g.bpmFrom = d["bpmFrom"].str();
    g.bars = d["bars"].integer(0);
    g.seconds = numberOr(d["seconds"], 0.0);
    // 50 percent is straight, so a swing that is no number reads as none.
    g.swing8 = numberOr(d["swing8"], 50.0);
    g.swing16 = numberOr(d["swing16"], 50.0);
    for (std::size_t i = 0; i < 16; ++i) {
        g.offset[i] = static_cast<float>(numberOr(d["offset"][i], 0.0));
        g.accent[i] = static_cast<float>(numberOr(d["accent"][i], 0.0));
        // Clamped before narrowing to 16 bits: 70000 is held at 65535, where a bare cast would
        // wrap it to 4464.
        g.hits[i] = static_cast<std::uint16_t>(std::clamp(d["hits"][i].integer(0), 0, 65535));
    }
    for (std::size_t i = 0; i < 3; ++i)
        g.bandDensity[i] = numberOr(d["bandDensity"][i], 0.0);
    g.density = numberOr(d["density"], 0.0);
    g.kick = d["kick"].kind == Value::Kind::Bool && d["kick"].boolean;
    g.kickShare = numberOr(d["kickShare"], 0.0);
    g.confidence = numberOr(d["confidence"], 0.0);
    // The text may carry any offsets, and unlockFromGroove counts on steps that keep their order
    // within the beat.
    holdInBeats(g.offset);
    g.v = 1;
    return g;
}

std::optional<Groove> readGrooveFile(const std::filesystem::path& file)
{
    const std::optional<std::string> text = library::readFileUpTo(file, kMaxGrooveFileBytes);
    if (!text)
        return std::nullopt;
    return decodeGroove(*text);
}

bool writeGrooveFile(const std::filesystem::path& file, const Groove& groove, std::string& error)
{
    return library::replaceFile(file, encodeGroove(groove), library::kTempSuffix, error);
}

} // namespace jorv::groove
