/*
 * Converts a sample map to and from a one-object JSON document and reads and writes the files that
 * hold it. Encoding appends to one string through nested Members writers, so the order of the add
 * calls is the order in the file. Decoding copies value by value, with defaults for values of the
 * wrong kind, and at the end refuses the whole map if its times and beats do not fit the sample's
 * length. A second, smaller document records that a sample has no map and why; readMapFile tries
 * the map first and then that one.
 */
#include "jorv/harmony/MapDocument.h"

#include "jorv/harmony/Ears.h"
#include "jorv/harmony/JsonValue.h"
#include "jorv/harmony/TempoReading.h"
#include "jorv/library/LibraryFiles.h"

#include <cmath>

namespace jorv::harmony {

namespace {

using json::Value;

// documentOf compares the kind exactly, so changing either word makes files already written
// unreadable.
constexpr const char* kMetaKind = "jorv-meta";
constexpr const char* kNoneKind = "jorv-meta-none";
// Plain text for whoever opens the file. decodeMap reads back neither this note nor the rule
// below.
constexpr const char* kMeterNote = "not 4/4 \xE2\x80\x94 kept out of FIT and the master (the app is 4/4 only)";
constexpr const char* kRule = "disagree: the notes alone give the key the file name states a share under 10% "
                              "(a flag only; nothing is taken out of the map)";
// Slack for the three-decimal rounding of a note's start, length and the sample's length.
constexpr double kLengthSlack = 0.002;

// Appends the members of an object, each after a comma but the first.
class Members {
public:
    // Opens the object at once. Nothing closes it on destruction, so each writer needs one call to
    // close(), and the string it refers to must outlive it.
    explicit Members(std::string& out)
        : out_(out)
    {
        out_ += '{';
    }
    // Returns the whole output string, positioned after the colon. The caller must append exactly
    // one value before the next add, or the text is no longer valid JSON.
    std::string& add(std::string_view name)
    {
        if (!first_)
            out_ += ',';
        first_ = false;
        out_ += json::quote(name);
        out_ += ':';
        return out_;
    }
    void close() { out_ += '}'; }

private:
    std::string& out_;
    bool first_ = true;
};

std::string boolText(bool b)
{
    return b ? "true" : "false";
}

std::string intText(std::int64_t v)
{
    return std::to_string(v);
}

std::string ints(const std::vector<std::int32_t>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        out += intText(values[i]);
    }
    return out + "]";
}

std::string seven(const std::array<std::int32_t, 7>& values)
{
    return ints(std::vector<std::int32_t>(values.begin(), values.end()));
}

std::string beat(const MapBeat& b)
{
    std::string out;
    Members m(out);
    // A beat without a chord is written as "N.C." whatever its chord text holds, and it keeps just
    // its root marker and notes. beatOf mirrors this: it reads the other members when the root is
    // 0 or higher, so anything set in them here does not survive a round trip.
    if (b.root < 0) {
        m.add("chord") += json::quote("N.C.");
        m.add("root") += "-1";
        m.add("notes") += ints(b.notes);
        m.close();
        return out;
    }
    m.add("chord") += json::quote(b.chord);
    m.add("root") += intText(b.root);
    m.add("q") += json::quote(b.q);
    m.add("bass") += intText(b.bass);
    m.add("numeral") += json::quote(b.numeral);
    m.add("p") += json::number(b.p);
    // Left out when unset, so that a missing value stays distinct from a stored 0.
    if (b.rootP)
        m.add("rootP") += json::number(*b.rootP);
    m.add("notes") += ints(b.notes);
    m.close();
    return out;
}

// The two flags pick what identifies a choice: sets are written with an id, homes with a pitch
// class, and modes with their name alone.
std::string choiceArray(const std::vector<KeyChoice>& choices, bool id, bool pc)
{
    std::string out = "[";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0)
            out += ',';
        Members m(out);
        if (id)
            m.add("id") += json::quote(choices[i].id);
        if (pc)
            m.add("pc") += intText(choices[i].pc);
        m.add("name") += json::quote(choices[i].name);
        m.add("p") += json::number(choices[i].p);
        m.close();
    }
    return out + "]";
}

// Id and pitch class are dropped here, so the notes-only answers come back with an empty id and a
// pc of -1.
std::string nameAndP(const KeyChoice& c)
{
    std::string out;
    Members m(out);
    m.add("name") += json::quote(c.name);
    m.add("p") += json::number(c.p);
    m.close();
    return out;
}

std::string keyObject(const KeyAnswer& k)
{
    std::string out;
    Members top(out);
    {
        // s is the same string as out. The inner writer appends into the outer object and has to
        // be closed before top adds its next member, which is why each part sits in its own block.
        std::string& s = top.add("set");
        Members m(s);
        m.add("id") += json::quote(k.set.id);
        m.add("pcs") += seven(k.setPcs);
        m.add("name") += json::quote(k.set.name);
        m.add("p") += json::number(k.set.p);
        m.add("alt") += choiceArray(k.setAlt, true, false);
        m.close();
    }
    {
        std::string& s = top.add("home");
        Members m(s);
        m.add("pc") += intText(k.home.pc);
        m.add("name") += json::quote(k.home.name);
        m.add("p") += json::number(k.home.p);
        m.add("alt") += choiceArray(k.homeAlt, false, true);
        m.close();
    }
    {
        std::string& s = top.add("mode");
        Members m(s);
        m.add("tonic") += intText(k.tonic);
        // The word comes from modeWord; mode.id is not written. decodeMap fills both from this one
        // member, so they come back equal even if they differed before.
        m.add("mode") += json::quote(k.modeWord);
        m.add("name") += json::quote(k.mode.name);
        m.add("p") += json::number(k.mode.p);
        m.add("pcs") += seven(k.modePcs);
        m.add("alt") += choiceArray(k.modeAlt, false, false);
        m.close();
    }
    {
        std::string& s = top.add("notesOnly");
        Members m(s);
        m.add("set") += nameAndP(k.notesOnlySet);
        m.add("home") += nameAndP(k.notesOnlyHome);
        m.add("mode") += nameAndP(k.notesOnlyMode);
        m.close();
    }
    if (k.named) {
        std::string& s = top.add("name");
        Members m(s);
        m.add("says") += json::quote(k.says);
        m.add("from") += json::quote(k.from);
        // An unknown share is written as null and read back as unset, which keeps it apart from a
        // share of 0.
        m.add("notesGiveIt") += k.notesGiveIt ? json::number(*k.notesGiveIt) : "null";
        m.close();
    } else {
        top.add("name") += "null";
    }
    top.close();
    return out;
}

// Readers.

double number(const Value& v)
{
    // A value of another kind reads as 0, just like a real 0. Where the difference matters, the
    // callers test has or isNull first.
    return v.kind == Value::Kind::Number ? v.num : 0.0;
}

bool boolean(const Value& v)
{
    // Strict about the kind: the number 1 or the string "true" reads as false.
    return v.kind == Value::Kind::Bool && v.boolean;
}

bool isNull(const Value& v)
{
    return v.kind == Value::Kind::Null;
}

std::int64_t wholeNumber(const Value& v)
{
    if (v.kind != Value::Kind::Number || !std::isfinite(v.num))
        return 0;
    // Casting a double beyond the 64-bit range is undefined, so values are pinned to the limits
    // first. 9.2e18 lies a little below the true maximum of about 9.22e18, which leaves room for
    // rounding.
    if (v.num >= 9.2e18)
        return INT64_MAX;
    if (v.num <= -9.2e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(std::trunc(v.num));
}

const std::vector<Value>& itemsOf(const Value& v)
{
    // A shared empty list lets callers loop over anything without a test and still get a reference
    // that stays valid. For an array the reference is good as long as the value itself.
    static const std::vector<Value> none;
    return v.kind == Value::Kind::Array ? v.items : none;
}

KeyChoice choice(const Value& v)
{
    KeyChoice c;
    c.id = v["id"].str();
    // Sets and modes are stored without a pc, so its absence reads as -1, meaning no pitch class,
    // and not as 0, which is C.
    c.pc = v.has("pc") ? v["pc"].integer(-1) : -1;
    c.name = v["name"].str();
    c.p = number(v["p"]);
    return c;
}

std::array<std::int32_t, 7> sevenOf(const Value& v)
{
    std::array<std::int32_t, 7> out {};
    // Missing entries stay 0 and entries past the seventh are ignored.
    for (std::size_t i = 0; i < 7; ++i)
        if (i < itemsOf(v).size())
            out[i] = itemsOf(v)[i].integer(0);
    return out;
}

std::vector<KeyChoice> choices(const Value& v)
{
    std::vector<KeyChoice> out;
    for (const Value& e : itemsOf(v))
        out.push_back(choice(e));
    return out;
}

MapBeat beatOf(const Value& v)
{
    MapBeat b;
    b.chord = v["chord"].str();
    b.root = v["root"].integer(-1);
    for (const Value& e : itemsOf(v["notes"]))
        b.notes.push_back(e.integer(0));
    // Without a root the remaining members keep their defaults, even if the text contains them.
    if (b.root >= 0) {
        b.q = v["q"].str();
        b.bass = v["bass"].integer(-1);
        b.numeral = v["numeral"].str();
        b.p = number(v["p"]);
        if (v.has("rootP"))
            b.rootP = number(v["rootP"]);
    }
    return b;
}

std::optional<Value> documentOf(std::string_view text, std::string_view kind)
{
    std::optional<Value> doc = json::parse(text);
    // The version must be exactly 1. A missing or unreadable one falls back to -1 and is refused,
    // so a change of format needs a new number here and in both encoders.
    if (!doc || (*doc)["kind"].str() != kind || (*doc)["v"].integer(-1) != 1)
        return std::nullopt;
    return doc;
}

// The beats a sample of `seconds` holds at `bpm` in whole 4/4 bars, as its tempo reading
// counts them (rounding half up, at least one bar), within the grid's limit.
double beatsHeld(double seconds, double bpm)
{
    // Also catches NaN. With no tempo the sample holds 0 beats, so fitsItsSample refuses a map
    // that lists any.
    if (!(bpm > 0.0))
        return 0.0;
    // A 4/4 bar lasts 240 / bpm seconds, so 8 seconds at 120 bpm make 4 bars and 16 beats, and 5
    // seconds make 2.5 bars, rounded up to 3. The extra millisecond keeps a length that was
    // rounded down when stored from slipping under a half-bar limit.
    const double bars = std::max(1.0, std::floor((seconds + kLengthSlack / 2) * bpm / 240.0 + 0.5));
    return 4.0 * bars;
}

// Whether a decoded map fits the sample it describes.
bool fitsItsSample(const SampleMap& m)
{
    if (!std::isfinite(m.seconds) || m.seconds < 0.0 || !std::isfinite(m.tempo.bpm))
        return false;
    // The comparison is negated so that a NaN fails too. In a sample of 2.0 seconds a note ending
    // at 2.001 passes and one ending at 2.01 does not.
    for (const CalcNote& n : m.notes)
        if (!(n.start + n.length <= m.seconds + kLengthSlack))
            return false;
    const double held = beatsHeld(m.seconds, m.tempo.bpm);
    // The tempo's own beat count and the beats listed in the bars are two separate claims, and
    // each must fit in what the sample can hold.
    if (m.tempo.beats > held)
        return false;
    double beats = 0.0;
    for (const MapBar& bar : m.bars)
        beats += static_cast<double>(bar.beats.size());
    // The bars may hold fewer beats than the length allows but not more, and kMaxMapBeats limits
    // them even for a very long sample.
    return beats <= std::min(held, static_cast<double>(kMaxMapBeats));
}

} // namespace

std::string encodeMap(const SampleMap& map)
{
    std::string out;
    // A rough guess at the final size that saves repeated growth; the text may be shorter or
    // longer.
    out.reserve(1024 + 64 * map.notes.size() + 256 * map.bars.size());
    Members top(out);
    top.add("kind") += json::quote(kMetaKind);
    top.add("v") += "1";
    top.add("id") += json::quote(map.id);
    top.add("name") += json::quote(map.name);
    top.add("path") += json::quote(map.path);
    // Passed as a double, which is exact up to 2 to the power of 53. Larger sizes or times would
    // lose their last digits.
    top.add("size") += json::number(static_cast<double>(map.size));
    top.add("mtimeMs") += json::number(static_cast<double>(map.mtimeMs));
    top.add("instrument") += json::quote(map.instrument);
    top.add("sampleKind") += json::quote(map.sampleKind);
    top.add("made") += json::quote(map.made);
    top.add("ear") += json::quote(earName(map.ear));
    // Any verdict other than 1 or 2 is written as DRUMS, and decodeMap turns any unknown word back
    // into 0.
    top.add("verdict") += json::quote(map.verdict == 1 ? "MONO" : map.verdict == 2 ? "POLY" : "DRUMS");
    top.add("seconds") += json::number(map.seconds);
    {
        std::string& s = top.add("tempo");
        Members m(s);
        m.add("bpm") += json::number(map.tempo.bpm);
        m.add("from") += json::quote(map.tempo.from);
        m.add("barsExact") += json::number(map.tempo.barsExact);
        m.add("bars") += intText(map.tempo.bars);
        m.add("beats") += intText(map.tempo.beats);
        m.add("lengthOk") += boolText(map.tempo.lengthOk);
        // whole and barsInMeter appear in the file when they are set. decodeMap asks has before
        // reading them, so unset stays unset.
        if (map.tempo.whole)
            m.add("whole") += boolText(*map.tempo.whole);
        if (map.tempo.barsInMeter)
            m.add("barsInMeter") += json::number(*map.tempo.barsInMeter);
        m.close();
    }
    top.add("key") += map.key ? keyObject(*map.key) : "null";
    if (map.meter) {
        std::string& s = top.add("meter");
        Members m(s);
        m.add("says") += json::quote(map.meter->says);
        m.add("beats") += intText(map.meter->beats);
        m.add("unit") += intText(map.meter->unit);
        // Constant, because a meter is written just for samples that are not in 4/4; the reader
        // takes the presence of the object as the sign.
        m.add("fourFour") += "false";
        m.add("note") += json::quote(kMeterNote);
        m.close();
    } else {
        top.add("meter") += "null";
    }
    {
        std::string& s = top.add("flag");
        Members m(s);
        m.add("disagree") += boolText(map.disagree);
        m.add("outOfKey") += json::number(map.outOfKey);
        m.add("outOfKeyBeforeSlides") += json::number(map.outOfKeyBeforeSlides);
        m.add("slides") += intText(map.slides);
        m.add("rule") += json::quote(kRule);
        m.close();
    }
    {
        std::string& s = top.add("bars");
        s += '[';
        for (std::size_t i = 0; i < map.bars.size(); ++i) {
            const MapBar& bar = map.bars[i];
            if (i > 0)
                s += ',';
            Members m(s);
            m.add("bar") += intText(bar.bar);
            m.add("chord") += json::quote(bar.chord);
            m.add("root") += intText(bar.root);
            m.add("q") += json::quote(bar.q);
            m.add("bass") += intText(bar.bass);
            m.add("numeral") += json::quote(bar.numeral);
            m.add("p") += json::number(bar.p);
            // Written when true and otherwise omitted; a missing member is meant to read as false.
            if (bar.implied)
                m.add("implied") += "true";
            std::string& b = m.add("beats");
            // Members writes objects, so the brackets and commas of arrays are placed by hand in
            // the same string. The array must be closed before the bar's writer is.
            b += '[';
            for (std::size_t j = 0; j < bar.beats.size(); ++j) {
                if (j > 0)
                    b += ',';
                b += beat(bar.beats[j]);
            }
            b += ']';
            m.close();
        }
        s += ']';
    }
    top.add("chord") += map.chord ? beat(*map.chord) : "null";
    {
        std::string& s = top.add("notes");
        s += '[';
        for (std::size_t i = 0; i < map.notes.size(); ++i) {
            const CalcNote& n = map.notes[i];
            if (i > 0)
                s += ',';
            // Each note is a bare array of start, length, pitch and amp, which keeps long lists
            // small. decodeMap reads the four by position, so their order must change on both
            // sides at once.
            s += '[';
            s += json::number(n.start);
            s += ',';
            s += json::number(n.length);
            s += ',';
            s += intText(n.pitch);
            s += ',';
            s += json::number(n.amp);
            s += ']';
        }
        s += ']';
    }
    top.close();
    out += '\n';
    return out;
}

std::optional<SampleMap> decodeMap(std::string_view text)
{
    const std::optional<Value> parsed = documentOf(text, kMetaKind);
    if (!parsed)
        return std::nullopt;
    const Value& doc = *parsed;
    SampleMap m;
    m.id = doc["id"].str();
    m.name = doc["name"].str();
    m.path = doc["path"].str();
    m.instrument = doc["instrument"].str();
    m.sampleKind = doc["sampleKind"].str();
    m.made = doc["made"].str();
    m.size = wholeNumber(doc["size"]);
    m.mtimeMs = wholeNumber(doc["mtimeMs"]);
    const std::string& ear = doc["ear"].str();
    // These words must match the ones earName writes. A word not listed here becomes Ear::none and
    // does not make the map fail.
    m.ear = ear == "bp" ? Ear::bp : ear == "crepe" ? Ear::crepe : ear == "pyin27" ? Ear::pyin27 : Ear::none;
    const std::string& verdict = doc["verdict"].str();
    m.verdict = verdict == "POLY" ? 2 : verdict == "MONO" ? 1 : 0;
    m.seconds = number(doc["seconds"]);

    const Value& tempo = doc["tempo"];
    m.tempo.bpm = number(tempo["bpm"]);
    m.tempo.from = tempo["from"].str();
    m.tempo.barsExact = number(tempo["barsExact"]);
    m.tempo.bars = tempo["bars"].integer(0);
    m.tempo.beats = tempo["beats"].integer(0);
    m.tempo.lengthOk = boolean(tempo["lengthOk"]);
    if (tempo.has("whole"))
        m.tempo.whole = boolean(tempo["whole"]);
    if (tempo.has("barsInMeter"))
        m.tempo.barsInMeter = number(tempo["barsInMeter"]);

    if (const Value& key = doc["key"]; !isNull(key)) {
        KeyAnswer k;
        // choice takes the id, name and p of the object; its scale notes and runners-up are read
        // separately on the next lines.
        k.set = choice(key["set"]);
        k.setPcs = sevenOf(key["set"]["pcs"]);
        k.setAlt = choices(key["set"]["alt"]);
        k.home = choice(key["home"]);
        k.homeAlt = choices(key["home"]["alt"]);
        const Value& mode = key["mode"];
        // The mode object has no id member, so choice would leave the id empty. The mode word
        // fills both mode.id and modeWord instead.
        k.mode.id = mode["mode"].str();
        k.mode.pc = -1;
        k.mode.name = mode["name"].str();
        k.mode.p = number(mode["p"]);
        k.tonic = mode["tonic"].integer(-1);
        k.modeWord = mode["mode"].str();
        k.modePcs = sevenOf(mode["pcs"]);
        k.modeAlt = choices(mode["alt"]);
        k.notesOnlySet = choice(key["notesOnly"]["set"]);
        k.notesOnlyHome = choice(key["notesOnly"]["home"]);
        k.notesOnlyMode = choice(key["notesOnly"]["mode"]);
        if (const Value& name = key["name"]; !isNull(name)) {
            // named is not stored as a member of its own; a name object that is not null is what
            // sets it.
            k.named = true;
            k.says = name["says"].str();
            k.from = name["from"].str();
            if (!isNull(name["notesGiveIt"]))
                k.notesGiveIt = number(name["notesGiveIt"]);
        }
        m.key = std::move(k);
    }

    // Just the three stated values are restored; the fourFour and note members are derived text
    // and are passed over.
    if (const Value& meter = doc["meter"]; !isNull(meter))
        m.meter = Meter {meter["says"].str(), meter["beats"].integer(0), meter["unit"].integer(0)};

    const Value& flag = doc["flag"];
    m.disagree = boolean(flag["disagree"]);
    m.outOfKey = number(flag["outOfKey"]);
    m.outOfKeyBeforeSlides = number(flag["outOfKeyBeforeSlides"]);
    m.slides = flag["slides"].integer(0);

    for (const Value& b : itemsOf(doc["bars"])) {
        MapBar bar;
        // A bar without a readable number counts as bar 1, while roots and basses fall back to -1
        // for none.
        bar.bar = b["bar"].integer(1);
        bar.chord = b["chord"].str();
        bar.root = b["root"].integer(-1);
        bar.q = b["q"].str();
        bar.bass = b["bass"].integer(-1);
        bar.numeral = b["numeral"].str();
        bar.p = number(b["p"]);
        bar.implied = boolean(b["implied"]);
        for (const Value& e : itemsOf(b["beats"]))
            bar.beats.push_back(beatOf(e));
        m.bars.push_back(std::move(bar));
    }
    if (const Value& chord = doc["chord"]; !isNull(chord))
        m.chord = beatOf(chord);
    for (const Value& e : itemsOf(doc["notes"])) {
        CalcNote n;
        // Positions that hold something other than a number read as 0, so a damaged entry still
        // becomes a note and is judged by the length test below.
        n.start = number(e[std::size_t {0}]);
        n.length = number(e[std::size_t {1}]);
        n.pitch = e[std::size_t {2}].integer(0);
        n.amp = number(e[std::size_t {3}]);
        m.notes.push_back(n);
    }
    // Checked last, because it needs the notes, bars and tempo together. One note past the end
    // refuses the entire map, so callers do not get a partly repaired one.
    if (!fitsItsSample(m))
        return std::nullopt;
    return m;
}

std::string noMapText(std::string_view why)
{
    std::string out;
    Members top(out);
    top.add("kind") += json::quote(kNoneKind);
    top.add("v") += "1";
    top.add("why") += json::quote(why);
    top.close();
    out += '\n';
    return out;
}

std::optional<std::string> noMapWhy(std::string_view text)
{
    const std::optional<Value> doc = documentOf(text, kNoneKind);
    if (!doc)
        return std::nullopt;
    // An empty reason is still an answer: the optional holds an empty string, which differs from
    // the empty optional for text of another kind.
    return (*doc)["why"].str();
}

MapFile readMapFile(const std::filesystem::path& file)
{
    MapFile f;
    const std::optional<std::string> text = library::readFileUpTo(file, kMaxMapFileBytes);
    // A failed read leaves the file state at its default, the same as text that is neither kind of
    // document.
    if (!text)
        return f;
    // A map that does not fit its sample fails here and then fails noMapWhy too, because its kind
    // differs. It therefore ends in the default state and is not mistaken for a recorded "no map".
    if (std::optional<SampleMap> map = decodeMap(*text)) {
        f.state = MapFile::State::map;
        f.map = std::move(map);
    } else if (std::optional<std::string> why = noMapWhy(*text)) {
        f.state = MapFile::State::none;
        f.why = std::move(*why);
    }
    return f;
}

bool writeMapFile(const std::filesystem::path& file, const SampleMap& map, std::string& error)
{
    // The whole text is built before replaceFile is called, and its result and error text go
    // straight to the caller.
    return library::replaceFile(file, encodeMap(map), library::kTempSuffix, error);
}

bool writeNoMapFile(const std::filesystem::path& file, std::string_view why, std::string& error)
{
    // The two documents are told apart by their kind when read, not by the file's name.
    return library::replaceFile(file, noMapText(why), library::kTempSuffix, error);
}

} // namespace jorv::harmony
