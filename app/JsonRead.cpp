#include "app/JsonRead.h"

#include "app/JsonNesting.h"
#include "app/Utf8Text.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace jorv::ui {

namespace {

bool jsonReadIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool jsonReadIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "<line>:<column>" of a byte offset, counted the way the framework's parser counted: lines
// from 1, columns from 1 in characters.
juce::String jsonReadPlace(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            ++line;
            column = 1;
        } else if ((b & 0xc0) != 0x80) {
            ++column;
        }
    }
    return juce::String(line) + ":" + juce::String(column);
}

juce::String jsonReadTooLarge()
{
    return "more than " + juce::String(static_cast<int>(kJsonMaxBytes >> 20)) + " MB of text";
}

// The decimal exponent of the first non-zero digit of a number spelt [sign] digits
// [. digits] [e [sign] digits], exponent included (held within about a billion either way);
// nothing when every digit is zero.
std::optional<long long> jsonReadMagnitude(std::string_view s)
{
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    std::optional<long long> lead;
    long long wholeDigits = 0;
    for (; i < s.size() && jsonReadIsDigit(s[i]); ++i, ++wholeDigits)
        if (!lead && s[i] != '0')
            lead = -wholeDigits; // completed below once the whole digits are counted
    if (lead)
        *lead += wholeDigits - 1;
    if (i < s.size() && s[i] == '.')
        for (long long place = 1; ++i < s.size() && jsonReadIsDigit(s[i]); ++place)
            if (!lead && s[i] != '0')
                lead = -place;
    if (!lead)
        return std::nullopt;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool down = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        for (; i < s.size() && jsonReadIsDigit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1000000000LL);
        if (down)
            exponent = -exponent;
    }
    return *lead + exponent;
}

// The number spelt by `s` as above. Correctly rounded; out of the double range it is held at
// the largest double of its sign, or at zero when too small.
double jsonReadDecimal(std::string_view s)
{
    const bool negative = !s.empty() && s[0] == '-';
    const std::size_t skip = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(s.data() + skip, s.data() + s.size(), value);
    if (ec == std::errc())
        return negative ? -value : value;
    if (ec != std::errc::result_out_of_range)
        return 0.0;
    const auto magnitude = jsonReadMagnitude(s);
    if (magnitude && *magnitude > 0)
        return negative ? -DBL_MAX : DBL_MAX;
    return negative ? -0.0 : 0.0;
}

// Whether `s` is a JSON number: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool jsonReadIsNumber(std::string_view s)
{
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && jsonReadIsDigit(s[i]))
            ++i;
        return i - from;
    };
    if (i < s.size() && s[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == s.size();
}

// The text handed to the parser. Three things are rewritten, nothing else:
// - the forms the framework's parser took besides JSON: strings in single quotes, and the
//   escapes "\a" (the bell, which its writer puts out) and "\'";
// - numbers too large for a double, which the parser would refuse as a whole text: each is
//   spelt as the largest double of its sign, which is the value they read as.
std::string jsonReadNormalised(std::string_view in)
{
    static constexpr std::string_view kLargest = "1.7976931348623157e308";
    std::string out;
    out.reserve(in.size() + in.size() / 8);
    char quote = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (quote == 0) {
            if (c == '\'' || c == '"') {
                quote = c;
                out += '"';
            } else if (c == '-' || jsonReadIsDigit(c)) {
                std::size_t end = i + 1;
                while (end < in.size()
                    && (jsonReadIsDigit(in[end]) || in[end] == '.' || in[end] == 'e' || in[end] == 'E' || in[end] == '+'
                        || in[end] == '-'))
                    ++end;
                const std::string_view token = in.substr(i, end - i);
                const auto magnitude = jsonReadIsNumber(token) ? jsonReadMagnitude(token) : std::nullopt;
                if (magnitude && *magnitude >= DBL_MAX_10_EXP
                    && jsonReadDecimal(token) == (c == '-' ? -DBL_MAX : DBL_MAX)) {
                    if (c == '-')
                        out += '-';
                    out += kLargest;
                } else {
                    out += token;
                }
                i = end - 1;
            } else {
                out += c;
            }
        } else if (c == '\\' && i + 1 < in.size()) {
            const char e = in[++i];
            if (e == 'a')
                out += "\\u0007";
            else if (e == '\'')
                out += '\'';
            else
                out.append({'\\', e});
        } else if (c == quote) {
            out += '"';
            quote = 0;
        } else if (c == '"') {
            out += "\\\""; // a double quote inside single quotes
        } else {
            out += c;
        }
    }
    return out;
}

// Builds the juce::var straight from the parser's events, with a stack of its own (so no
// recursion whose depth the text decides) and the caps of the header.
class JsonVarBuilder {
public:
    using json = nlohmann::json;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    juce::var result;
    bool complete = false;
    juce::String refusal; // why a handler stopped the parse
    bool syntaxError = false;
    std::size_t errorOffset = 0;
    juce::String syntaxMessage;

    bool null() { return add(juce::var()); }
    bool boolean(bool b) { return add(juce::var(b)); }
    bool number_integer(number_integer_t n)
    {
        if (n >= INT_MIN && n <= INT_MAX)
            return add(juce::var(static_cast<int>(n)));
        return add(juce::var(static_cast<juce::int64>(n)));
    }
    bool number_unsigned(number_unsigned_t n)
    {
        if (n <= static_cast<number_unsigned_t>(INT_MAX))
            return add(juce::var(static_cast<int>(n)));
        if (n <= static_cast<number_unsigned_t>(INT64_MAX))
            return add(juce::var(static_cast<juce::int64>(n)));
        return add(juce::var(static_cast<double>(n)));
    }
    bool number_float(number_float_t, const string_t& token)
    {
        // The parser's own value comes from strtod in the current locale, and its token has
        // the locale's decimal point: read the token again, in no locale at all.
        std::string digits = token;
        for (char& c : digits)
            if (!jsonReadIsDigit(c) && c != '-' && c != '+' && c != 'e' && c != 'E')
                c = '.';
        return add(juce::var(jsonReadDecimal(digits)));
    }
    bool string(string_t& s) { return add(juce::var(text(s))); }
    bool binary(binary_t&) { return refuse("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(juce::var(new juce::DynamicObject())); }
    bool key(string_t& k)
    {
        const juce::String name = text(k);
        if (name.isEmpty())
            return refuse("a member has no name");
        Frame& top = stack.back();
        top.key = juce::Identifier(name);
        names.insert(top.key.getCharPointer().getAddress());
        if (names.size() > static_cast<std::size_t>(kJsonMaxNames))
            return refuse("more than " + juce::String(kJsonMaxNames) + " different member names");
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(juce::var(juce::Array<juce::var>())); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e)
    {
        syntaxError = true;
        errorOffset = position > 0 ? position - 1 : 0;
        syntaxMessage = describe(e.what());
        return false;
    }

private:
    struct Frame {
        juce::var value;
        juce::Identifier key; // the member the next value is stored under (objects)
    };
    std::vector<Frame> stack;
    std::unordered_set<const void*> names; // pooled, so one address per distinct name

    static juce::String text(const std::string& s) { return fromUtf8(s); }

    // The parser's message without its prefix and without the text it last read (which
    // may be long, and is the sender's, not ours).
    static juce::String describe(const char* what)
    {
        std::string_view m(what);
        if (const auto colon = m.find(": "); colon != std::string_view::npos)
            m.remove_prefix(colon + 2);
        if (const auto read = m.find("; last read"); read != std::string_view::npos)
            m = m.substr(0, read);
        return fromUtf8(m);
    }

    bool refuse(const juce::String& why)
    {
        refusal = why;
        return false;
    }

    bool add(juce::var v)
    {
        if (stack.empty()) {
            result = std::move(v);
            complete = true;
            return true;
        }
        Frame& top = stack.back();
        if (auto* list = top.value.getArray()) {
            list->add(std::move(v));
            return true;
        }
        auto& members = top.value.getDynamicObject()->getProperties();
        members.set(top.key, std::move(v));
        if (members.size() > kJsonMaxMembers)
            return refuse("an object has more than " + juce::String(kJsonMaxMembers) + " members");
        return true;
    }

    bool open(juce::var container)
    {
        if (stack.size() >= static_cast<std::size_t>(kJsonMaxDepth))
            return refuse("nested more than " + juce::String(kJsonMaxDepth) + " levels deep");
        stack.push_back({std::move(container), {}});
        return true;
    }

    bool close()
    {
        if (stack.empty())
            return refuse("unbalanced brackets");
        juce::var done = std::move(stack.back().value);
        stack.pop_back();
        return add(std::move(done));
    }
};

} // namespace

double jsonTextNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (jsonReadIsBlank(text[i]) || text[i] == '\f' || text[i] == '\v'))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && jsonReadIsDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && jsonReadIsDigit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            ++j;
        if (j < text.size() && jsonReadIsDigit(text[j])) {
            while (j < text.size() && jsonReadIsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return jsonReadDecimal(text.substr(start, i - start));
}

bool loadJsonText(const juce::File& file, juce::String& text, juce::String& error)
{
    if (file.getSize() > static_cast<juce::int64>(kJsonMaxBytes)) {
        error = jsonReadTooLarge();
        return false;
    }
    text = loadUtf8File(file);
    return true;
}

bool readJson(const juce::String& text, juce::var& out, juce::String& error)
{
    const std::size_t size = text.getNumBytesAsUTF8();
    if (size > kJsonMaxBytes) {
        error = jsonReadTooLarge();
        return false;
    }
    const std::string_view bytes(text.toRawUTF8(), size);

    std::size_t first = 0;
    while (first < bytes.size() && jsonReadIsBlank(bytes[first]))
        ++first;
    if (first == bytes.size()) {
        out = juce::var();
        return true;
    }
    if (bytes[first] != '{' && bytes[first] != '[') {
        error = jsonReadPlace(bytes, first) + ": error: Expected '{' or '['";
        return false;
    }
    if (!jsonNestingWithin(text, kJsonMaxDepth)) {
        error = "nested more than " + juce::String(kJsonMaxDepth) + " levels deep";
        return false;
    }

    const std::string json = jsonReadNormalised(bytes);

    JsonVarBuilder builder;
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(json.data(), json.data() + json.size(), &builder,
            nlohmann::json::input_format_t::json, /* strict: read no further than the value */ false);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read the text";
        return false;
    } catch (...) {
        parsed = false; // the parser reports through the builder; this only guards the unexpected
    }
    if (parsed && builder.complete) {
        out = std::move(builder.result);
        return true;
    }
    if (builder.syntaxError)
        error = jsonReadPlace(json, builder.errorOffset) + ": error: " + builder.syntaxMessage;
    else if (builder.refusal.isNotEmpty())
        error = builder.refusal;
    else
        error = "not JSON";
    return false;
}

} // namespace jorv::ui
