/*
 * Turns an FX shape into one flat JSON object and back, and works out where such a sound has to
 * start so that its peak falls on a section's first beat. encodeFx and decodeFx have to agree on
 * the field names, the kind string and version 1; the file functions wrap them with disk access.
 * placeFx and barsAt are plain arithmetic on the shape's seconds, the tempo and the playback rate,
 * and keep no state between calls.
 */
#include "jorv/groove/FxDocument.h"

#include "jorv/harmony/JsonValue.h"
#include "jorv/library/LibraryFiles.h"

#include <algorithm>
#include <cmath>

namespace jorv::fx {

namespace {

using harmony::json::Value;
namespace json = harmony::json;

constexpr const char* kKind = "jorv-fxshape";

const char* seamWords(Seam seam)
{
    switch (seam) {
    case Seam::Drop:
        return "the drop";
    case Seam::Section:
        return "the section";
    case Seam::Breakdown:
        return "the breakdown";
    default:
        return "the way out of the breakdown";
    }
}

double numberOr(const Value& v, double fallback)
{
    return v.kind == Value::Kind::Number ? v.num : fallback;
}

bool boolean(const Value& v)
{
    return v.kind == Value::Kind::Bool && v.boolean;
}

} // namespace

const char* kindWord(Kind kind)
{
    switch (kind) {
    case Kind::rise:
        return "rise";
    case Kind::fall:
        return "fall";
    case Kind::hit:
        return "hit";
    case Kind::atmosphere:
        return "atmosphere";
    default:
        return "unknown";
    }
}

std::string encodeFx(const FxShape& s)
{
    std::string out = "{\"kind\":\"jorv-fxshape\",\"v\":" + std::to_string(s.v);
    const auto add = [&](const char* name, const std::string& value) {
        out += ',';
        out += json::quote(name);
        out += ':';
        out += value;
    };
    add("shape", json::quote(kindWord(s.shape)));
    add("reversed", s.reversed ? "true" : "false");
    add("seconds", json::number(s.seconds));
    add("peakSeconds", json::number(s.peakSeconds));
    add("attackSeconds", json::number(s.attackSeconds));
    add("tailSeconds", json::number(s.tailSeconds));
    add("tonal", s.tonal ? "true" : "false");
    add("pitchClass", std::to_string(s.pitchClass));
    add("pitchConfidence", json::number(s.pitchConfidence));
    add("confidence", json::number(s.confidence));
    out += '}';
    return out;
}

// The kind and version are strict, the other fields lenient: a non-number reads as 0, a flag other
// than a JSON true as false, and an unrecognised shape word as Kind::none, which is how "unknown"
// comes back.
std::optional<FxShape> decodeFx(std::string_view text)
{
    const std::optional<Value> doc = json::parse(text);
    if (!doc || doc->kind != Value::Kind::Object || !doc->has("kind") || (*doc)["kind"].kind != Value::Kind::String
        || (*doc)["kind"].str() != kKind || (*doc)["v"].integer(-1) != 1)
        return std::nullopt;
    const Value& d = *doc;
    FxShape s;
    const std::string& word = d["shape"].str();
    s.shape = word == "rise"   ? Kind::rise
        : word == "fall"       ? Kind::fall
        : word == "hit"        ? Kind::hit
        : word == "atmosphere" ? Kind::atmosphere
                               : Kind::none;
    s.reversed = boolean(d["reversed"]);
    s.tonal = boolean(d["tonal"]);
    s.seconds = numberOr(d["seconds"], 0.0);
    s.peakSeconds = numberOr(d["peakSeconds"], 0.0);
    s.attackSeconds = numberOr(d["attackSeconds"], 0.0);
    s.tailSeconds = numberOr(d["tailSeconds"], 0.0);
    s.pitchConfidence = numberOr(d["pitchConfidence"], 0.0);
    s.confidence = numberOr(d["confidence"], 0.0);
    const int pc = d["pitchClass"].integer(-1);
    // Keeps the result within -1 to 11: a negative value folds to -1, and 14 becomes 11.
    s.pitchClass = pc < 0 ? -1 : std::min(pc, 11);
    s.v = 1;
    return s;
}

std::optional<FxShape> readFxFile(const std::filesystem::path& file)
{
    const std::optional<std::string> text = library::readFileUpTo(file, kMaxFxFileBytes);
    if (!text)
        return std::nullopt;
    return decodeFx(*text);
}

bool writeFxFile(const std::filesystem::path& file, const FxShape& shape, std::string& error)
{
    return library::replaceFile(file, encodeFx(shape), library::kTempSuffix, error);
}

double barsAt(const FxShape& shape, double bpm, double rate)
{
    if (!(bpm > 0.0) || !(rate > 0.0))
        return 0.0;
    // A 4/4 bar lasts 240 / bpm seconds: 4 s of sample at rate 2 play for 2 s, which is one bar at
    // 120 bpm.
    return shape.seconds / rate * bpm / 240.0;
}

Placement placeFx(const FxShape& shape, double bpm, double leadBeats, double sectionBeats, Seam seam, double rate)
{
    Placement p;
    // The negated comparisons refuse a NaN tempo or rate as well, before either is used as a
    // divisor.
    if (!(bpm > 0.0) || !(rate > 0.0)) {
        p.fits = false;
        p.reason = "no tempo";
        return p;
    }
    const double perSecond = bpm / 60.0 / rate;
    p.lengthBeats = shape.seconds * perSecond;
    const std::string where = seamWords(seam);
    if (shape.shape == Kind::atmosphere) {
        p.startBeat = 0.0;
        // An atmosphere has no peak to line up, so it starts on the seam and is cut at the
        // section's end; a negative section length counts as 0.
        p.lengthBeats = std::min(std::max(sectionBeats, 0.0), p.lengthBeats);
        p.reason = "an atmosphere under " + where + ", from its one";
        return p;
    }
    const std::string kind = kindWord(shape.shape);
    const double peak = shape.peakSeconds * perSecond;
    // The peak's offset in seconds as played. Under half a millisecond the sound simply starts on
    // the seam and needs no lead.
    if (60.0 * peak / bpm < 0.0005) {
        p.startBeat = 0.0;
        p.reason = kind + " on " + where + "'s one";
        return p;
    }
    p.inLead = true;
    // At 120 bpm and rate 1 a peak at 2 s is 4 beats in, so a 16-beat lead starts it at beat 12.
    // With a 2-beat lead it starts at 0 and peaks 2 beats late. The tolerance lets a peak exactly
    // as long as the lead fit despite rounding.
    p.fits = peak <= leadBeats + 1e-9;
    p.startBeat = p.fits ? leadBeats - peak : 0.0;
    const double shown = std::round(peak * 1000.0) / 1000.0;
    p.reason = kind + (p.fits ? " peaking on " : " too long to peak on ") + where + "'s one: " + json::number(shown)
        + " beats of lead";
    return p;
}

} // namespace jorv::fx
