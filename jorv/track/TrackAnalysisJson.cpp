/*
 * Writes a song's analysis as compact JSON text and reads it back. Bars, parts and cues are stored
 * as arrays without member names, so a value is known only by its position, and the encoder's
 * order must change together with the decoder's indices and widths. Decoding checks kind and
 * version, then the shape of all three lists, and only then fills the record. A wrongly shaped
 * list rejects the whole text, while an unusable key is replaced by one worked out from the
 * decoded bars.
 */
#include "jorv/harmony/JsonValue.h"
#include "jorv/track/SongAnalysis.h"
#include "jorv/track/TrackAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::track {

namespace {

namespace json = jorv::harmony::json;

void putNumber(std::string& out, double v)
{
    out += json::number(v);
}

void putInt(std::string& out, std::int64_t v)
{
    out += std::to_string(v);
}

using Kind = json::Value::Kind;

// Rounded and held to the 32-bit range by the reader; a hostile huge value saturates.
std::int32_t readInt(const json::Value& v, std::int32_t fallback)
{
    return v.integer(fallback);
}

// A finite number, else the fallback (an overflowing exponent reads as infinity).
double readNumber(const json::Value& v, double fallback)
{
    return v.kind == Kind::Number && std::isfinite(v.num) ? v.num : fallback;
}

// Held to the float range, so that a huge cached value cannot overflow the conversion.
float readFloat(const json::Value& v)
{
    const double d = readNumber(v, 0.0);
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(d, -limit, limit));
}

// A list member: an array, or missing/other (empty) — but an object with members is a
// malformed list. Returns false on malformed.
bool listOf(const json::Value& member, std::size_t width, const json::Value*& list)
{
    // Cleared first, so a true result with a null list tells the caller to leave its vector empty.
    list = nullptr;
    if (member.kind == Kind::Object)
        return member.members.empty();
    if (member.kind != Kind::Array)
        return true;
    // One entry of the wrong length rejects the list, which lets decodeTrack use fixed indices.
    // The types of the values inside are not checked here but handled by the read helpers.
    for (const json::Value& e : member.items)
        if (e.kind != Kind::Array || e.items.size() != width)
            return false;
    list = &member;
    return true;
}

} // namespace

std::string encodeTrack(const TrackAnalysis& a)
{
    std::string out;
    // Only an estimate to save regrowth: a bar has 20 numbers at roughly eight characters each.
    // Longer text still fits, as the string grows.
    out.reserve(256 + a.bars.size() * 160 + a.parts.size() * 24 + a.cues.size() * 40);
    out += "{\"kind\":\"jorv-track\",\"v\":";
    // decodeTrack accepts only version 2, so a record with another `v` can be written but not read
    // back.
    putInt(out, a.v);
    out += ",\"seconds\":";
    putNumber(out, a.seconds);
    out += ",\"sampleRate\":";
    putNumber(out, a.sampleRate);
    out += ",\"bpm\":";
    putNumber(out, a.bpm);
    out += ",\"bpmFitted\":";
    putNumber(out, a.bpmFitted);
    out += ",\"bpmSnapped\":";
    out += a.bpmSnapped ? "true" : "false";
    out += ",\"firstDownbeatSec\":";
    putNumber(out, a.firstDownbeatSec);
    out += ",\"musicStartSec\":";
    putNumber(out, a.musicStartSec);
    out += ",\"firstBar\":";
    putInt(out, a.firstBar);
    out += ",\"phraseBar\":";
    putInt(out, a.phraseBar);
    out += ",\"tempoConfidence\":";
    putNumber(out, a.tempoConfidence);
    out += ",\"octaveMargin\":";
    putNumber(out, a.octaveMargin);
    out += ",\"downbeatConfidence\":";
    putNumber(out, a.downbeatConfidence);
    // A tonic outside 0 to 11 leaves the member out altogether, and decodeTrack then derives the
    // key from the bars.
    if (a.key.tonic >= 0 && a.key.tonic <= 11) {
        out += ",\"key\":[";
        putInt(out, a.key.tonic);
        out += a.key.minor ? ",1," : ",0,";
        putNumber(out, a.key.confidence);
        out += "]";
    }
    out += ",\"bars\":[";
    for (std::size_t i = 0; i < a.bars.size(); ++i) {
        const BarReading& b = a.bars[i];
        out += i == 0 ? "[" : ",[";
        putNumber(out, b.startSec);
        // This order is read back as entries 1 to 7, after the start time at 0.
        for (const float f : {b.bassDb, b.midDb, b.highDb, b.lufs, b.onsetRate, b.lowRate, b.highRate}) {
            out += ",";
            putNumber(out, f);
        }
        // The twelve shares fill entries 8 to 19 and bring the bar to its 20 values.
        for (const float c : b.chroma) {
            out += ",";
            putNumber(out, c);
        }
        out += "]";
    }
    out += "],\"parts\":[";
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        const Part& p = a.parts[i];
        out += i == 0 ? "[" : ",[";
        putInt(out, p.startBar);
        out += ",";
        putInt(out, p.bars);
        out += ",";
        putInt(out, p.label);
        out += ",";
        putNumber(out, p.strength);
        // The flag is written as 1 or 0 and closes the entry as its fifth value.
        out += p.isShort ? ",1]" : ",0]";
    }
    out += "],\"cues\":[";
    for (std::size_t i = 0; i < a.cues.size(); ++i) {
        const HotCue& c = a.cues[i];
        out += i == 0 ? "[" : ",[";
        putInt(out, c.bar);
        out += ",";
        putNumber(out, c.sec);
        out += ",";
        putInt(out, c.bars);
        out += ",";
        putInt(out, c.label);
        out += ",";
        // Written even when it is -1, since leaving it out would shift the strength and break the
        // width of 6.
        putInt(out, c.repeatOf);
        out += ",";
        putNumber(out, c.strength);
        out += "]";
    }
    out += "]}";
    return out;
}

std::optional<TrackAnalysis> decodeTrack(std::string_view text)
{
    const std::optional<json::Value> parsed = json::parse(text);
    if (!parsed)
        return std::nullopt;
    // `root` and the list pointers taken from it point into `parsed`, which must therefore live
    // until the end of the function.
    const json::Value& root = *parsed;
    if (root["kind"].str() != "jorv-track")
        return std::nullopt;
    if (root["v"].kind != Kind::Number || root["v"].integer(0) != 2)
        return std::nullopt;

    // `v` is not read again: its default of 2 is the one version that gets this far.
    TrackAnalysis a;
    a.seconds = readNumber(root["seconds"], 0.0);
    a.sampleRate = readNumber(root["sampleRate"], 0.0);
    a.bpm = readNumber(root["bpm"], 0.0);
    a.bpmFitted = readNumber(root["bpmFitted"], 0.0);
    a.bpmSnapped = root["bpmSnapped"].kind == Kind::Bool && root["bpmSnapped"].boolean;
    a.firstDownbeatSec = readNumber(root["firstDownbeatSec"], 0.0);
    a.musicStartSec = readNumber(root["musicStartSec"], 0.0);
    a.firstBar = readInt(root["firstBar"], 0);
    a.phraseBar = readInt(root["phraseBar"], 0);
    a.tempoConfidence = readNumber(root["tempoConfidence"], 0.0);
    a.octaveMargin = readNumber(root["octaveMargin"], 0.0);
    a.downbeatConfidence = readNumber(root["downbeatConfidence"], 0.0);

    const json::Value* bars = nullptr;
    const json::Value* parts = nullptr;
    const json::Value* cues = nullptr;
    // The widths are 1 start, 7 readings and 12 chroma shares for a bar, 5 values for a part and 6
    // for a cue. All lists are checked before one is copied.
    if (!listOf(root["bars"], 20, bars) || !listOf(root["parts"], 5, parts) || !listOf(root["cues"], 6, cues))
        return std::nullopt;

    if (bars) {
        a.bars.reserve(bars->items.size());
        for (std::size_t i = 0; i < bars->items.size(); ++i) {
            const json::Value& e = (*bars)[i];
            BarReading b;
            b.startSec = readNumber(e[std::size_t {0}], 0.0);
            b.bassDb = readFloat(e[1]);
            b.midDb = readFloat(e[2]);
            b.highDb = readFloat(e[3]);
            b.lufs = readFloat(e[4]);
            b.onsetRate = readFloat(e[5]);
            b.lowRate = readFloat(e[6]);
            b.highRate = readFloat(e[7]);
            for (std::size_t c = 0; c < 12; ++c)
                b.chroma[c] = readFloat(e[8 + c]);
            a.bars.push_back(b);
        }
    }
    if (parts) {
        a.parts.reserve(parts->items.size());
        for (std::size_t i = 0; i < parts->items.size(); ++i) {
            const json::Value& e = (*parts)[i];
            Part p;
            p.startBar = readInt(e[std::size_t {0}], 0);
            p.bars = readInt(e[1], 0);
            p.label = readInt(e[2], 0);
            p.strength = readFloat(e[3]);
            // Any integer other than 0 counts as short, though the encoder writes only 1.
            p.isShort = e[4].integer(0) != 0;
            a.parts.push_back(p);
        }
    }
    if (cues) {
        a.cues.reserve(cues->items.size());
        for (std::size_t i = 0; i < cues->items.size(); ++i) {
            const json::Value& e = (*cues)[i];
            HotCue c;
            c.bar = readInt(e[std::size_t {0}], 0);
            c.sec = readNumber(e[1], 0.0);
            c.bars = readInt(e[2], 0);
            c.label = readInt(e[3], 0);
            // Falls back to -1, not 0, because 0 would name the first cue as the one repeated.
            c.repeatOf = readInt(e[4], -1);
            c.strength = readFloat(e[5]);
            a.cues.push_back(c);
        }
    }

    const json::Value& key = root["key"];
    const int tonic = key[std::size_t {0}].integer(-1);
    // A stored key counts only as an array of three whose first value is a number from 0 to 11.
    // The -1 fallback above fails this range test.
    if (key.kind == Kind::Array && key.items.size() == 3 && key[std::size_t {0}].kind == Kind::Number && tonic >= 0
        && tonic <= 11) {
        a.key.tonic = static_cast<std::int32_t>(tonic);
        a.key.minor = key[1].integer(0) != 0;
        a.key.confidence = readFloat(key[2]);
    } else {
        // Needs a.bars filled, so the key has to stay after the bar loop.
        a.key = keyFromBars(a.bars);
    }
    return a;
}

} // namespace jorv::track
