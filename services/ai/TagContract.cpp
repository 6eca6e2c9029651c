/*
 * Reads a model's JSON reply about a batch of sample files into one tag record per file, and
 * writes a row's present tags as short draft text. A reply goes through a small recursive reader
 * into a Json tree, itemFrom flattens each entry into lower-case keys with lists of texts, and
 * aiTagsFrom checks those texts field by field. The reader's position and depth are the state
 * shared by its methods, and a failed read ends the whole parse. Values that break a rule are left
 * unset, so one bad field does not cost an entry its others.
 */
#include "services/ai/TagContract.h"

#include "jorv/library/Instruments.h"
#include "jorv/library/TextLines.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <system_error>

namespace jorv::ui::contract {

namespace {

using jorv::library::AiTags;
using jorv::library::SampleTags;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unchanged.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only `a` is folded, so `b` has to be given in lower case.
bool sameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && lowered(a) == b;
}

// A JSON number as the integer text the fields hold: truncated, saturated at the int range.
std::string integerText(double number)
{
    int value = 0;
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. NaN fails all three tests and stays 0; -7.9 becomes -7.
    if (number >= static_cast<double>(INT_MAX))
        value = INT_MAX;
    else if (number <= static_cast<double>(INT_MIN))
        value = INT_MIN;
    else if (number == number)
        value = static_cast<int>(std::trunc(number));
    return std::to_string(value);
}

// Splits the code point into six-bit groups behind a lead byte that tells the length: 0xE9 gives
// 0xC3 0xA9. A lone surrogate is written as three bytes like its neighbours in that range.
void appendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// When a key stands twice in an item, the first one in reply order is used.
const std::vector<std::string>* textsOf(const ReplyItem& item, std::string_view key)
{
    for (const auto& [name, texts] : item.fields)
        if (name == key)
            return &texts;
    return nullptr;
}

// The first text under the first of `names` the item holds; nothing for an empty text or a
// word meaning "no value", and then no later name is tried.
std::optional<std::string> lookUp(const ReplyItem& item, std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names) {
        const auto* texts = textsOf(item, name);
        if (texts == nullptr)
            continue;
        // front() needs a non-empty list, which itemFrom ensures by storing a field only when it
        // has at least one text.
        const std::string_view text = trimmed(texts->front());
        if (text.empty() || sameNoCase(text, "null") || sameNoCase(text, "none") || sameNoCase(text, "unknown")
            || text == "-")
            return std::nullopt;
        return std::string(text);
    }
    return std::nullopt;
}

// Folds case and separators the way promptName does, then drops underscores at both ends, so
// "_Foo/Bar " is compared as "foo_bar". promptName does not change case, so a table name matches
// only if it is lower case.
std::optional<int> instrumentIndex(std::string_view word)
{
    std::string folded = lowered(word);
    for (char& c : folded)
        if (c == ' ' || c == '-' || c == '/')
            c = '_';
    const auto first = folded.find_first_not_of('_');
    // A word made only of separators has nothing left to compare, and `first` could not be used as
    // an offset below.
    if (first == std::string::npos)
        return std::nullopt;
    folded = folded.substr(first, folded.find_last_not_of('_') - first + 1);
    for (int i = 0; i < jorv::library::kInstrumentCount; ++i)
        if (folded == promptName(i))
            return i;
    return std::nullopt;
}

} // namespace

// instrumentIndex compares against this same spelling, so a name written into a draft can be read
// back from a reply. A number outside the table gives an empty word.
std::string promptName(int instrument)
{
    if (instrument < 0 || instrument >= jorv::library::kInstrumentCount)
        return {};
    std::string word = jorv::library::kInstruments[static_cast<std::size_t>(instrument)];
    std::replace(word.begin(), word.end(), '-', '_');
    std::replace(word.begin(), word.end(), '/', '_');
    return word;
}

// Drafts ------------------------------------------------------------------------------------

std::pair<std::string, std::string> draft(const SampleTags& row)
{
    // Runs twice over the same fields: once for the settled ones, written as "{k:loop b:120}", and
    // once for those known but not settled, written with a leading "?". A group without entries
    // becomes an empty string, not empty braces.
    auto group = [&row](bool facts) {
        auto in = [facts](const auto& field) { return facts ? field.settled() : field.known() && !field.settled(); };
        std::string entries;
        auto add = [&entries](std::string_view key, const std::string& value) {
            if (value.empty())
                return;
            if (!entries.empty())
                entries += ' ';
            entries.append(key).append(":").append(value);
        };
        if (in(row.kind))
            add("k", *row.kind.value == jorv::library::Kind::Loop ? "loop" : "oneshot");
        if (in(row.bpm))
            add("b", std::to_string(*row.bpm.value));
        if (in(row.root)) {
            std::string key = *row.root.value;
            // The scale rides along with the root whatever its own state, so root A with scale
            // minor gives "key:Am" in the group the root belongs to. A scale without a root is not
            // written.
            if (row.scale.known())
                key += *row.scale.value == "minor" ? "m" : "maj";
            add("key", key);
        }
        // The user's own instrument name takes the place of the built-in one when both fall in the
        // same group.
        if (in(row.user_instrument))
            add("in", *row.user_instrument.value);
        else if (in(row.instrument))
            add("in", promptName(*row.instrument.value));
        if (in(row.genre))
            add("g", *row.genre.value);
        // Styles are written in the unsettled group only, joined by commas because a space
        // separates the entries.
        if (!facts && in(row.style)) {
            std::string words;
            for (const std::string& word : row.styleTags())
                words += (words.empty() ? "" : ",") + word;
            add("s", words);
        }
        if (entries.empty())
            return std::string();
        return (facts ? "{" : "?{") + entries + "}";
    };
    return {group(true), group(false)};
}

// The reader -------------------------------------------------------------------------------

namespace detail {

void Reader::skipSpace()
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
        ++pos;
}

// Chooses the kind of value from its first character and leaves the position just behind it.
// Whatever follows is for the caller to judge: in an array, "truex" reads as true and then fails
// in nextElement on the "x".
bool Reader::value(Json& out)
{
    skipSpace();
    if (pos >= text.size())
        return false;
    const char c = text[pos];
    if (c == '"') {
        out.type = Json::Type::string;
        return string(out.text);
    }
    if (c == '[')
        return array(out);
    if (c == '{')
        return object(out);
    const std::string_view rest = text.substr(pos);
    if (rest.substr(0, 4) == "true") {
        out.type = Json::Type::boolean;
        out.boolean = true;
        pos += 4;
        return true;
    }
    if (rest.substr(0, 5) == "false") {
        out.type = Json::Type::boolean;
        out.boolean = false;
        pos += 5;
        return true;
    }
    if (rest.substr(0, 4) == "null") {
        out.type = Json::Type::null;
        pos += 4;
        return true;
    }
    // Anything else has to be a number; a stray character gives an empty run there and fails.
    return number(out);
}

// Between the elements of an array or object: the closing bracket ends it (`closed`, also
// after a trailing comma); before every element but the first a comma must stand.
bool Reader::nextElement(char close, bool first, bool& closed)
{
    skipSpace();
    if (!first && pos < text.size() && text[pos] == ',') {
        ++pos;
        skipSpace();
    } else if (!first && pos < text.size() && text[pos] != close) {
        return false;
    }
    // Running out of text before the closing bracket fails, so a reply that was cut off is
    // refused. On success the position is on the closing bracket or on the next element's first
    // character, which both callers rely on.
    if (pos >= text.size())
        return false;
    closed = text[pos] == close;
    return true;
}

bool Reader::array(Json& out)
{
    // The limit bounds the recursion through value, and so the stack that a deeply nested reply
    // can use. The depth is counted back only on success, since a failure abandons the reader.
    if (++depth > kMaxDepth)
        return false;
    out.type = Json::Type::array;
    ++pos;
    for (bool first = true;; first = false) {
        bool closed = false;
        if (!nextElement(']', first, closed))
            return false;
        // "[1,]" closes here with one item, while "[1,,2]" goes on to value, which fails on the
        // second comma.
        if (closed)
            break;
        Json item;
        if (!value(item))
            return false;
        out.items.push_back(std::move(item));
    }
    ++pos;
    --depth;
    return true;
}

bool Reader::object(Json& out)
{
    if (++depth > kMaxDepth)
        return false;
    out.type = Json::Type::object;
    ++pos;
    for (bool first = true;; first = false) {
        bool closed = false;
        if (!nextElement('}', first, closed))
            return false;
        if (closed)
            break;
        if (text[pos] != '"')
            return false;
        std::string key;
        if (!string(key))
            return false;
        skipSpace();
        if (pos >= text.size() || text[pos] != ':')
            return false;
        ++pos;
        Json member;
        if (!value(member))
            return false;
        // Members stay in reply order with repeated keys kept, so the code that looks a key up
        // decides which one counts.
        out.members.push_back({std::move(key), std::move(member)});
    }
    ++pos;
    --depth;
    return true;
}

// Gathers the longest run of characters a number can contain and lets the conversion judge it as a
// whole. "1-2" is gathered complete and then refused because the conversion stops after the 1.
bool Reader::number(Json& out)
{
    const std::size_t start = pos;
    while (pos < text.size()) {
        const char c = text[pos];
        if ((c < '0' || c > '9') && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            break;
        ++pos;
    }
    std::string_view run = text.substr(start, pos - start);
    // A leading plus sign is allowed once, as the C library's conversion allows it.
    if (!run.empty() && run.front() == '+') {
        run.remove_prefix(1);
        if (!run.empty() && (run.front() == '+' || run.front() == '-'))
            return false;
    }
    if (run.empty())
        return false;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::general);
    if (ec == std::errc::invalid_argument || end != run.data() + run.size())
        return false;
    // On a range error from_chars leaves `value` untouched, so it has to be set here: 1e999
    // becomes infinity, which integerText later turns into the largest int, and 1e-999 becomes 0.
    if (ec == std::errc::result_out_of_range) {
        // Too large saturates, too small is zero, each with its sign.
        const auto e = run.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < run.size() && run[e + 1] == '-';
        const double size = tiny ? 0.0 : HUGE_VAL;
        value = run.front() == '-' ? -size : size;
    }
    out.type = Json::Type::number;
    out.number = value;
    return true;
}

// Moves the position only when all four digits are valid.
bool Reader::hex4(unsigned& out)
{
    // The position never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (text.size() - pos < 4)
        return false;
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        unit = unit * 16 + digit;
    }
    pos += 4;
    out = unit;
    return true;
}

// Expects the position on the opening quote and appends the decoded text to `out`, which callers
// pass in empty. A text that ends before the closing quote fails.
bool Reader::string(std::string& out)
{
    ++pos; // the opening quote
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"')
            return true;
        // Bytes other than a quote or backslash are copied as they are, raw line breaks and UTF-8
        // bytes included.
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size())
            return false;
        const char e = text[pos++];
        switch (e) {
        case '"':
        case '/':
        case '\\':
            out += e;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            unsigned unit = 0;
            if (!hex4(unit))
                return false;
            if (unit >= 0xD800 && unit <= 0xDBFF && text.size() - pos >= 2 && text[pos] == '\\'
                && text[pos + 1] == 'u') {
                pos += 2;
                unsigned low = 0;
                if (!hex4(low))
                    return false;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                } else {
                    // Not a pair after all: each unit stands for itself.
                    appendUtf8(out, unit);
                    appendUtf8(out, low);
                }
            } else {
                appendUtf8(out, unit);
            }
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// `fileNumber` is the number used when the entry brings no positive "n" of its own. A value that
// is not an object gives an item with that number and no fields, so in an array it still takes up
// its place.
ReplyItem itemFrom(const Json& value, int fileNumber)
{
    ReplyItem item;
    item.fileNumber = fileNumber;
    if (value.type != Json::Type::object)
        return item;
    for (const auto& [rawKey, member] : value.members) {
        const std::string key = lowered(rawKey);
        if (key == "n") {
            int n = 0;
            if (member.type == Json::Type::string)
                n = jorv::library::detail::atoiSaturated(member.text);
            else if (member.type == Json::Type::number)
                n = jorv::library::detail::atoiSaturated(integerText(member.number));
            if (n > 0)
                item.fileNumber = n;
            // "n" is handled apart from the fields and never stored among them; if it is repeated,
            // the last positive one stands.
            continue;
        }
        std::vector<std::string> texts;
        // Booleans, nulls, nested objects and blank strings add no text, and numbers become
        // integer text so that later code deals with strings alone.
        auto take = [&texts](const Json& v) {
            if (v.type == Json::Type::number) {
                texts.push_back(integerText(v.number));
            } else if (v.type == Json::Type::string) {
                const std::string_view t = trimmed(v.text);
                if (!t.empty())
                    texts.emplace_back(t);
            }
        };
        if (member.type == Json::Type::array)
            for (const Json& element : member.items)
                take(element);
        else
            take(member);
        // A blank or null value leaves no field behind, so lookUp goes on to the next name; the
        // word "none" is stored and ends the search there.
        if (!texts.empty())
            item.fields.emplace_back(key, std::move(texts));
    }
    return item;
}

} // namespace detail

// Reading a reply ----------------------------------------------------------------------------

std::vector<AiTags> parseReply(std::string_view reply, int count, const jorv::library::UserVocab& vocab)
{
    if (count < 1)
        return {};
    // From here on each return gives exactly `count` records, so the caller can match them to its
    // files by position; those without an answer stay empty.
    std::vector<AiTags> answers(static_cast<std::size_t>(count));
    if (reply.size() > kMaxReplyBytes)
        return answers;
    // A search that finds nothing returns the largest value, so min picks whichever bracket comes
    // first. Words in front of the JSON are skipped, and text behind the root value is not read.
    const std::size_t start = std::min(reply.find('{'), reply.find('['));
    if (start == std::string_view::npos)
        return answers;
    detail::Reader reader {reply, start};
    Json root;
    if (!reader.value(root))
        return answers;

    std::vector<ReplyItem> items;
    auto fromArray = [&items](const std::vector<Json>& elements) {
        int counter = 1;
        for (const Json& element : elements) {
            items.push_back(detail::itemFrom(element, counter));
            // Numbering continues from an entry's own "n": entries without a number, with 5 and
            // without a number become files 1, 5 and 6. The test for INT_MAX keeps the addition
            // from overflowing.
            counter = items.back().fileNumber == INT_MAX ? INT_MAX : items.back().fileNumber + 1;
        }
    };
    if (root.type == Json::Type::array) {
        fromArray(root.items);
    } else if (root.type == Json::Type::object) {
        const Json* i = nullptr;
        const Json* itemsMember = nullptr;
        for (const auto& [key, member] : root.members) {
            if (key == "i" && i == nullptr)
                i = &member;
            if (key == "items" && itemsMember == nullptr)
                itemsMember = &member;
        }
        // "items" wins over "i" when both are arrays; one that is not an array is passed over.
        if (itemsMember != nullptr && itemsMember->type == Json::Type::array) {
            fromArray(itemsMember->items);
        } else if (i != nullptr && i->type == Json::Type::array) {
            fromArray(i->items);
        } else {
            // Without a list the root's keys are taken as file numbers, as in {"1": {...}, "2":
            // {...}}; a key that gives no number above 0 is skipped.
            for (const auto& [key, member] : root.members) {
                const int number = jorv::library::detail::atoiSaturated(key);
                if (number < 1)
                    continue;
                items.push_back(detail::itemFrom(member, number));
                // Set again after itemFrom, because an "n" inside the entry may have replaced it:
                // here the key decides.
                items.back().fileNumber = number;
            }
        }
    }
    // Numbers outside 1 to `count` are dropped. When two items name the same file, the later one
    // replaces the earlier record whole; their fields are not merged.
    for (const ReplyItem& item : items)
        if (item.fileNumber >= 1 && item.fileNumber <= count)
            answers[static_cast<std::size_t>(item.fileNumber - 1)] = aiTagsFrom(item, vocab);
    return answers;
}

// Each field tries its short key before the long one. A word outside the accepted set leaves the
// field unset, and since lookUp stops at the first key present, the long key is then not tried
// either.
AiTags aiTagsFrom(const ReplyItem& item, const jorv::library::UserVocab& vocab)
{
    using jorv::library::Kind;
    using jorv::library::Voicing;
    AiTags out;
    if (const auto v = lookUp(item, {"k", "kind"})) {
        const std::string word = lowered(*v);
        if (word == "loop")
            out.kind = Kind::Loop;
        else if (word == "oneshot" || word == "one-shot" || word == "one shot" || word == "one_shot" || word == "hit")
            out.kind = Kind::OneShot;
    }
    if (const auto v = lookUp(item, {"b", "bpm"})) {
        const int bpm = jorv::library::detail::atoiSaturated(*v);
        // A tempo outside 50 to 200 is dropped, not clamped: 240 leaves the field unset.
        if (bpm >= 50 && bpm <= 200)
            out.bpm = bpm;
    }
    if (const auto v = lookUp(item, {"key"})) {
        std::string root, scale;
        if (parseKey(*v, root, scale)) {
            out.root = root;
            if (!scale.empty())
                out.scale = scale;
        }
    }
    // Runs after "key" so that a separate root overrides it, while the scale read from "key"
    // stays: "key" Am with "r" C gives C minor. A scale written inside "r" is ignored.
    if (const auto v = lookUp(item, {"r", "root"})) {
        std::string root, scale;
        if (parseKey(*v, root, scale))
            out.root = root;
    }
    // The last word on the scale, replacing one taken from "key".
    if (const auto v = lookUp(item, {"sc", "scale"})) {
        const std::string word = lowered(*v);
        if (word == "minor" || word == "major")
            out.scale = word;
    }
    if (const auto v = lookUp(item, {"v", "voicing"})) {
        const std::string word = lowered(*v);
        if (word == "mono")
            out.voicing = Voicing::Mono;
        else if (word == "poly")
            out.voicing = Voicing::Poly;
    }
    if (const auto v = lookUp(item, {"in", "instrument"})) {
        // Built-in names come first; the user's vocabulary is asked only when none matches. A
        // match there fills both fields, the built-in parent and the user's own name.
        if (const auto index = instrumentIndex(*v)) {
            out.instrument = *index;
        } else if (const std::string word = jorv::library::canonicalWord(*v); !word.empty()) {
            if (const auto* own = vocab.instrumentForWord(word)) {
                out.instrument = own->parent;
                out.user_instrument = own->name;
            }
        }
    }
    if (const auto v = lookUp(item, {"g", "genre"}))
        out.genre = *v;
    if (const auto v = lookUp(item, {"g2", "genre2"}))
        out.genre2 = *v;
    // Read through textsOf because lookUp returns just the first text, and styles may come as an
    // array or as one string with several words.
    const auto* styles = textsOf(item, "s");
    if (styles == nullptr)
        styles = textsOf(item, "style");
    if (styles != nullptr) {
        for (const std::string& text : *styles) {
            std::size_t from = 0;
            while (from <= text.size()) {
                // A search without a hit is brought back to the end of the text so that the last
                // word is taken too. "lofi, dark" gives "lofi" (0 to 4), an empty piece at 5 that
                // is skipped, and "dark" (6 to 10).
                const std::size_t end = std::min(text.find_first_of(" ,;", from), text.size());
                if (end > from)
                    out.styles.push_back(text.substr(from, end - from));
                from = end + 1;
            }
        }
    }
    if (const auto v = lookUp(item, {"t", "notes", "note"}))
        out.notes = *v;
    return out;
}

// Splits a key into a root letter with an optional sharp or flat, and a scale that is empty when
// none is named. "c#-min" gives C# and minor, "Bb" gives Bb and no scale, and "H" is refused.
bool parseKey(std::string_view text, std::string& root, std::string& scale)
{
    text = trimmed(text);
    if (text.empty())
        return false;
    char first = text.front();
    if (first >= 'a' && first <= 'z')
        first = static_cast<char>(first - 'a' + 'A');
    if (first < 'A' || first > 'G')
        return false;
    std::string r(1, first);
    std::size_t i = 1;
    if (text.size() > 1 && (text[1] == '#' || text[1] == 'b')) {
        r += text[1];
        i = 2;
    }
    // The view taken below points into this string, so it has to stay alive and unchanged until
    // the comparisons are done.
    std::string rest = lowered(trimmed(text.substr(i)));
    std::replace(rest.begin(), rest.end(), '_', ' ');
    std::replace(rest.begin(), rest.end(), '-', ' ');
    const std::string_view word = trimmed(rest);
    std::string s;
    if (word == "m" || word == "min" || word == "minor")
        s = "minor";
    else if (word == "maj" || word == "major")
        s = "major";
    else if (!word.empty())
        return false;
    // The outputs are written only once the whole text has been accepted, so a refused key leaves
    // the caller's strings as they were.
    root = std::move(r);
    scale = std::move(s);
    return true;
}

// `user_instrument` needs no test of its own, because aiTagsFrom sets it only together with
// `instrument`.
bool isEmptyAnswer(const AiTags& a)
{
    return !a.kind && !a.bpm && !a.root && !a.scale && !a.voicing && !a.instrument && !a.genre && !a.genre2 && !a.notes
        && a.styles.empty();
}

// Root and scale count as one, as the draft writes them in a single "key" entry, so the result
// lies between 0 and 4.
int draftCorrections(const AiTags& a)
{
    return (a.kind ? 1 : 0) + (a.bpm ? 1 : 0) + (a.instrument ? 1 : 0) + (a.root || a.scale ? 1 : 0);
}

} // namespace jorv::ui::contract
