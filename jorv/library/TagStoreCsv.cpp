// The text form of the tag store, the library file "tags.csv". The reader is lenient on
// purpose: files from older versions, files edited by hand and damaged files all load as
// much as can be read, and nothing here ever fails.
#include "jorv/library/GenreStyle.h"
#include "jorv/library/PathTokens.h"
#include "jorv/library/SortRows.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/TextLines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>

namespace jorv::library {

namespace {

constexpr std::string_view kHeader = "name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,"
                                     "genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,"
                                     "user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as";
constexpr std::size_t kColumns = 26;
// A quoted field may run over line breaks; in a text that is not the writer's own, a quote left
// open by a damaged line must not swallow the rest of the file, so a record spans at most this
// many lines there.
constexpr std::size_t kMaxRecordLines = 256;

// Rule Q.
std::string quoted(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void appendFixed(std::string& out, double value, int decimals)
{
    std::array<char, 64> buf {};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    if (r.ec == std::errc())
        out.append(buf.data(), r.ptr);
    else
        out += "0"; // only a value too large for 64 characters lands here
}

template <typename T> void appendSource(std::string& out, std::string_view key, const Field<T>& field)
{
    if (field.source == Source::Default)
        return;
    if (!out.empty())
        out += ' ';
    out += key;
    out += ':';
    out += toString(field.source);
}

std::string sourcesOf(const SampleTags& r)
{
    std::string s;
    appendSource(s, "kind", r.kind);
    appendSource(s, "bpm", r.bpm);
    appendSource(s, "root", r.root);
    appendSource(s, "scale", r.scale);
    appendSource(s, "instrument", r.instrument);
    appendSource(s, "genre", r.genre);
    appendSource(s, "genre2", r.genre2);
    appendSource(s, "style", r.style);
    appendSource(s, "notes", r.notes);
    appendSource(s, "voicing", r.voicing);
    appendSource(s, "user_instrument", r.user_instrument);
    if (r.asked > 0) {
        if (!s.empty())
            s += ' ';
        s += "asked:" + std::to_string(r.asked);
    }
    if (r.heard > 0) {
        if (!s.empty())
            s += ' ';
        s += "heard:" + std::to_string(r.heard);
    }
    return s;
}

void appendRow(std::string& out, const SampleTags& r)
{
    const auto comma = [&out] { out += ','; };
    out += quoted(fileName(r.path));
    comma();
    if (r.kind.value)
        out += *r.kind.value == Kind::Loop ? "Loop" : "OneShot";
    comma();
    appendFixed(out, r.kind.confidence, 2);
    comma();
    // Note names never need quoting; anything else that got into a key field is quoted so it
    // cannot shift the columns after it.
    if (r.root.value)
        out += quoted(*r.root.value);
    comma();
    if (r.scale.value)
        out += quoted(*r.scale.value);
    comma();
    appendFixed(out, std::max(r.root.confidence, r.scale.confidence), 2);
    comma();
    if (r.bpm.value)
        out += std::to_string(*r.bpm.value);
    comma();
    appendFixed(out, r.bpm.confidence, 2);
    comma();
    if (r.instrument.value) {
        const int i = *r.instrument.value;
        out += (i >= 0 && i < kInstrumentCount) ? kInstruments[static_cast<std::size_t>(i)] : "unknown";
    }
    comma();
    appendFixed(out, r.instrument.confidence, 2);
    comma();
    if (r.genre.value)
        out += quoted(*r.genre.value);
    comma();
    // One column holds the confidence of both genres: the second genre's when it stands alone.
    appendFixed(out, r.genre.known() || !r.genre2.known() ? r.genre.confidence : r.genre2.confidence, 2);
    comma();
    out += quoted(r.path);
    comma();
    if (r.voicing.value)
        out += *r.voicing.value == Voicing::Mono ? "Mono" : "Poly";
    comma();
    if (r.style.value)
        out += quoted(*r.style.value);
    comma();
    appendFixed(out, r.style.confidence, 2);
    comma();
    if (r.genre2.value)
        out += quoted(*r.genre2.value);
    comma();
    if (r.notes.value)
        out += quoted(*r.notes.value);
    comma();
    out += sourcesOf(r);
    comma();
    if (r.user_instrument.value)
        out += quoted(*r.user_instrument.value);
    for (const Field<float>* trait : {&r.bright, &r.distorted}) {
        comma();
        if (trait->value)
            appendFixed(out, *trait->value, 4);
        comma();
        if (trait->value)
            appendFixed(out, trait->confidence, 2);
    }
    comma();
    if (r.seconds.value)
        appendFixed(out, *r.seconds.value, 2);
    comma();
    if (r.play_as.value && *r.play_as.value == PlayAs::Track)
        out += "track";
    else if (r.play_as.value && *r.play_as.value == PlayAs::Sample)
        out += "sample";
    out += '\n';
}

// The decimal the field begins with, whatever the process locale; 0 when none reads.
float readFloat(const std::string& text)
{
    return detail::decimalPrefix(text);
}

// A confidence lies in 0..1 whatever a hand-edited file says.
float readConfidence(const std::string& text)
{
    return std::clamp(readFloat(text), 0.0f, 1.0f);
}

// The leading decimal integer (optional minus, then digits); none when the text begins
// otherwise or the number does not fit an int.
std::optional<int> leadingInt(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -v : v);
}

// Rule C.
template <typename T> void setByConfidence(Field<T>& f, T value, float conf)
{
    if (conf > 0.0f)
        f.set(std::move(value), conf, conf >= 0.8f ? Source::Filename : Source::Ai);
}

template <typename T> void applySourceWord(Field<T>& f, const std::string& word)
{
    Source s;
    if (!parseSource(word, s))
        return;
    f.source = s;
    if (s == Source::User)
        f.confidence = 1.0f;
}

void readSources(SampleTags& r, const std::string& column)
{
    std::size_t start = 0;
    while (start <= column.size()) {
        std::size_t end = column.find(' ', start);
        if (end == std::string::npos)
            end = column.size();
        const std::string token = column.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = token.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = token.substr(0, colon);
        const std::string value = token.substr(colon + 1);
        if (key == "asked")
            r.asked = value == "ai" ? 1 : detail::atoiSaturated(value);
        else if (key == "heard")
            r.heard = std::max(0, detail::atoiSaturated(value));
        else if (key == "kind")
            applySourceWord(r.kind, value);
        else if (key == "bpm")
            applySourceWord(r.bpm, value);
        else if (key == "root")
            applySourceWord(r.root, value);
        else if (key == "scale")
            applySourceWord(r.scale, value);
        else if (key == "instrument")
            applySourceWord(r.instrument, value);
        else if (key == "genre")
            applySourceWord(r.genre, value);
        else if (key == "genre2")
            applySourceWord(r.genre2, value);
        else if (key == "style")
            applySourceWord(r.style, value);
        else if (key == "notes")
            applySourceWord(r.notes, value);
        else if (key == "voicing")
            applySourceWord(r.voicing, value);
        else if (key == "user_instrument")
            applySourceWord(r.user_instrument, value);
    }
    if (r.heard < 1)
        r.heard = 0;
}

void readTrait(Field<float>& f, const std::string& value, const std::string& conf)
{
    if (value.empty())
        return;
    float c = readConfidence(conf);
    if (c <= 0.0f)
        c = 1.0f;
    f.set(readFloat(value), c, Source::Audio);
}

std::optional<SampleTags> rowFromFields(std::vector<std::string>& col)
{
    col.resize(kColumns);
    SampleTags r;
    r.path = col[12];
    if (r.path.empty())
        return std::nullopt;

    const float keyConf = readConfidence(col[5]);
    const std::string kind = detail::asciiLower(col[1]);
    if (kind == "loop")
        setByConfidence(r.kind, Kind::Loop, readConfidence(col[2]));
    else if (kind == "oneshot" || kind == "one-shot")
        setByConfidence(r.kind, Kind::OneShot, readConfidence(col[2]));
    if (!col[3].empty())
        setByConfidence(r.root, col[3], keyConf);
    if (!col[4].empty())
        setByConfidence(r.scale, col[4], keyConf);
    if (const auto bpm = leadingInt(col[6]); bpm && *bpm > 0)
        setByConfidence(r.bpm, *bpm, readConfidence(col[7]));

    int instrument = -1;
    for (int i = 0; i < kInstrumentCount; ++i)
        if (col[8] == kInstruments[static_cast<std::size_t>(i)])
            instrument = i;
    if (col[8] == "ride")
        instrument = 7;
    else if (col[8] == "sub")
        instrument = 11;
    const float instrumentConf = readConfidence(col[9]);
    if (instrument >= 0)
        setByConfidence(r.instrument, instrument, instrumentConf);

    const float genreConf = readConfidence(col[11]);
    if (std::string g = canonicalGenre(col[10]); !g.empty())
        setByConfidence(r.genre, std::move(g), genreConf);

    const std::string voicing = detail::asciiLower(col[13]);
    if (voicing == "mono")
        r.voicing.set(Voicing::Mono, 0.8f, Source::Filename);
    else if (voicing == "poly")
        r.voicing.set(Voicing::Poly, 0.8f, Source::Filename);

    {
        std::vector<std::string> words;
        std::string current;
        for (char c : col[14]) {
            if (c == ',' || c == ' ') {
                if (!current.empty())
                    words.push_back(std::move(current));
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty())
            words.push_back(std::move(current));
        if (std::string s = canonicalStyleTags(words); !s.empty())
            setByConfidence(r.style, std::move(s), readConfidence(col[15]));
    }

    if (std::string g2 = canonicalGenre(col[16]); !g2.empty() && !(r.genre.value && *r.genre.value == g2))
        setByConfidence(r.genre2, std::move(g2), genreConf);
    if (!col[17].empty())
        r.notes.set(col[17], 0.8f, Source::Filename);
    if (r.instrument.known() && !col[19].empty())
        setByConfidence(r.user_instrument, col[19], r.instrument.confidence);

    readTrait(r.bright, col[20], col[21]);
    readTrait(r.distorted, col[22], col[23]);
    if (const float s = readFloat(col[24]); !col[24].empty() && s > 0.0f)
        r.seconds.set(s, 1.0f, Source::Audio);
    if (col[25] == "track")
        r.play_as.set(PlayAs::Track, 1.0f, Source::User);
    else if (col[25] == "sample")
        r.play_as.set(PlayAs::Sample, 1.0f, Source::User);

    readSources(r, col[18]);
    return r;
}

// Cuts one line into fields; `inQuotes` carries the quote state in and out so that a quoted
// field can continue on the next line.
void splitFields(std::string_view line, bool& inQuotes, std::vector<std::string>& fields)
{
    if (fields.empty())
        fields.emplace_back();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!inQuotes) {
            if (c == '"')
                inQuotes = true;
            else if (c == ',')
                fields.emplace_back();
            else
                fields.back() += c;
        } else if (c == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                inQuotes = false;
            }
        } else {
            fields.back() += c;
        }
    }
}

// Every non-empty line from `first` on begins a record of exactly the written column count,
// whose quoted fields may run over any number of lines: the rows of such a text, or false at
// the first record that is not whole.
bool readWholeRecords(const std::vector<std::string_view>& lines, std::size_t first, std::vector<SampleTags>& read)
{
    std::vector<std::string> fields;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        fields.clear();
        bool open = false;
        splitFields(lines[i], open, fields);
        while (open && fields.size() <= kColumns && i + 1 < lines.size()) {
            fields.back() += '\n';
            splitFields(lines[++i], open, fields);
        }
        if (open || fields.size() != kColumns)
            return false;
        if (auto row = rowFromFields(fields))
            read.push_back(std::move(*row));
    }
    return true;
}

// What can be read of any other text, line by line.
void readLineByLine(const std::vector<std::string_view>& lines, std::size_t first, std::vector<SampleTags>& read)
{
    std::vector<std::string> fields;
    std::size_t i = first;
    while (i < lines.size()) {
        if (lines[i].empty()) {
            ++i;
            continue;
        }
        fields.clear();
        bool inQuotes = false;
        splitFields(lines[i], inQuotes, fields);
        std::size_t next = i + 1;
        if (inQuotes) {
            // A quoted field that holds a line break: join the following lines when that closes
            // the quote and makes one whole record of exactly the written column count; a line
            // whose quote was merely left open is read alone as it stands, so it cannot swallow
            // the good lines after it.
            std::vector<std::string> joined = fields;
            bool open = true;
            std::size_t j = i + 1;
            for (; open && j < lines.size() && j - i < kMaxRecordLines && joined.size() <= kColumns; ++j) {
                joined.back() += '\n';
                splitFields(lines[j], open, joined);
            }
            if (!open && joined.size() == kColumns) {
                fields = std::move(joined);
                next = j;
            }
        }
        if (auto row = rowFromFields(fields))
            read.push_back(std::move(*row));
        i = next;
    }
}

} // namespace

std::string TagStore::toCsv() const
{
    std::string out;
    out.reserve(128 + 200 * rows.size());
    out += kHeader;
    out += '\n';
    for (const auto& r : rows)
        appendRow(out, r);
    return out;
}

TagStore TagStore::fromCsv(std::string_view text)
{
    // Files saved by spreadsheet programs often begin with a byte-order mark; without this the
    // header line would be read as a row whose path is "path".
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::vector<std::string_view> lines = detail::linesOf(text);
    std::vector<SampleTags> read;
    read.reserve(lines.size());
    const std::size_t first = !lines.empty() && lines[0].substr(0, 5) == "name," ? 1 : 0;
    // A text as the writer writes it reads record by record, however many line breaks its
    // fields hold; any other text line by line, so that a damaged line cannot swallow the good
    // lines after it.
    if (!readWholeRecords(lines, first, read)) {
        read.clear();
        readLineByLine(lines, first, read);
    }
    TagStore store;
    store.merge(std::move(read));
    store.reindex();
    return store;
}

} // namespace jorv::library
