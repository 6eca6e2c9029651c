/*
 * Reads JSON text into a tree of values by recursive descent and writes strings and numbers back
 * as JSON text. One cursor moves forward through the text; arrays and objects call back into the
 * general value reader for their children, which is also where nesting is limited. A failure at
 * any level is passed straight up and the whole parse yields nothing, so a partly filled tree does
 * not reach the caller. Lookups on the finished tree answer misses with shared static objects,
 * which is why they can hand out references without checks by the caller.
 */
#include "jorv/harmony/JsonValue.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

namespace jorv::harmony::json {

namespace {

// A function-local static lives until the program ends, so a reference to it outlasts the tree
// that was searched.
const Value& nullValue()
{
    static const Value v;
    return v;
}

const std::string& emptyString()
{
    static const std::string s;
    return s;
}

// The exact powers of ten that a double holds: 10^0 … 10^22.
constexpr std::array<double, 23> kExactPowers {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
    1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Compares against the ASCII digits directly, so neither the locale nor a negative char value
// matters.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The methods share the cursor and return false on bad input. After a failure the cursor and the
// output may be half advanced or half filled, so callers must give up rather than go on, except
// where a method puts the cursor back itself.
class Parser {
public:
    explicit Parser(std::string_view t)
        : text(t)
    {
    }

    // Counts every open value, scalars included: 256 nested arrays pass while the innermost is
    // empty, but a number inside it would be the 257th level and fails. The depth is not restored
    // on failure because the parse ends there.
    bool value(Value& v)
    {
        if (depth >= kMaxDepth)
            return false;
        ++depth;
        const bool ok = valueBody(v);
        if (ok)
            --depth;
        return ok;
    }

    void skipSpace()
    {
        while (pos < text.size()) {
            const char c = text[pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++pos;
        }
    }

    bool atEnd() const { return pos >= text.size(); }

private:
    std::string_view text;
    std::size_t pos = 0;
    int depth = 0;

    // Chooses the reader by the first character after whitespace. Whatever is not a string, array,
    // object or literal is tried as a number, which fails when it finds no digit. The target must
    // be a fresh value: "null" returns without touching it and relies on the default kind.
    bool valueBody(Value& v)
    {
        skipSpace();
        if (atEnd())
            return false;
        const char c = text[pos];
        if (c == '"') {
            v.kind = Value::Kind::String;
            return string(v.text);
        }
        if (c == '[')
            return array(v);
        if (c == '{')
            return object(v);
        if (lit("true")) {
            v.kind = Value::Kind::Bool;
            v.boolean = true;
            return true;
        }
        if (lit("false")) {
            v.kind = Value::Kind::Bool;
            v.boolean = false;
            return true;
        }
        if (lit("null"))
            return true;
        v.kind = Value::Kind::Number;
        return numberValue(v.num);
    }

    bool array(Value& v)
    {
        v.kind = Value::Kind::Array;
        ++pos; // '['
        skipSpace();
        if (!atEnd() && text[pos] == ']') {
            ++pos;
            return true;
        }
        for (;;) {
            // A new value for each element, since the readers append to text, items and members
            // without clearing them first.
            Value item;
            // After a comma this demands another value, so "[1,]" fails: the closing bracket is
            // read as a number without digits.
            if (!value(item))
                return false;
            v.items.push_back(std::move(item));
            skipSpace();
            if (atEnd())
                return false;
            const char c = text[pos++];
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    bool object(Value& v)
    {
        v.kind = Value::Kind::Object;
        ++pos; // '{'
        skipSpace();
        if (!atEnd() && text[pos] == '}') {
            ++pos;
            return true;
        }
        for (;;) {
            skipSpace();
            std::string key;
            // The order of the tests matters: the string reader skips one character unseen, so the
            // quote must be confirmed first. It also makes "{}" the only object without a key, as
            // a trailing comma finds no quote.
            if (atEnd() || text[pos] != '"' || !string(key))
                return false;
            skipSpace();
            if (atEnd() || text[pos] != ':')
                return false;
            ++pos;
            Value item;
            if (!value(item))
                return false;
            v.members.insert_or_assign(std::move(key), std::move(item)); // the last of equal keys wins
            skipSpace();
            if (atEnd())
                return false;
            const char c = text[pos++];
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    // Moves the cursor only on a full match, so several words can be tried in turn from the same
    // place. Near the end of the text the substring is merely shorter and does not match. The
    // character after the word is left for the caller to judge: "truex" fails there.
    bool lit(std::string_view word)
    {
        if (text.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    // Four hexadecimal digits after "\u".
    bool hex4(unsigned& out)
    {
        // The cursor never passes the end of the text, so the unsigned subtraction cannot wrap.
        if (text.size() - pos < 4)
            return false;
        unsigned u = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[pos++];
            u <<= 4;
            if (c >= '0' && c <= '9')
                u |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                u |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                u |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        out = u;
        return true;
    }

    // Writes one to four bytes depending on the size of the code point, each continuation byte
    // carrying six bits. For example 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    static void putUtf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp <= 0xFFFF) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Expects the cursor on the opening quote and succeeds only at the closing one; text that ends
    // earlier fails. Bytes outside escapes are copied unchanged, so UTF-8 passes through without
    // being decoded.
    bool string(std::string& out)
    {
        ++pos; // the opening quote
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (atEnd())
                return false;
            const char e = text[pos++];
            switch (e) {
            case '"':
            case '/':
            case '\\':
                out.push_back(e);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned unit = 0;
                if (!hex4(unit))
                    return false;
                std::uint32_t cp = unit;
                // A high surrogate pairs only with a low one that follows at once; anything
                // else leaves both units to stand alone, so no code point past U+10FFFF is made.
                if (unit >= 0xD800 && unit <= 0xDBFF && text.substr(pos, 2) == "\\u") {
                    // Remembers the place before the second escape. If that escape is no low
                    // surrogate, the cursor returns here and the loop reads it again by itself. A
                    // true pair combines: D83D and DE00 give 0x3D * 0x400 + 0x200 + 0x10000 =
                    // 0x1F600.
                    const std::size_t back = pos;
                    pos += 2;
                    unsigned low = 0;
                    if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF)
                        cp = (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                    else
                        pos = back;
                }
                putUtf8(out, cp);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Gathers up to 15 significant digits and a power of ten in one pass, then takes a fast exact
    // path if it can and hands the digits to std::from_chars otherwise. Fails only when there is
    // no digit before the exponent or when the conversion itself fails.
    bool numberValue(double& out)
    {
        const std::size_t start = pos;
        bool negative = false;
        if (pos < text.size() && text[pos] == '-') {
            negative = true;
            ++pos;
        }
        std::uint64_t mantissa = 0;
        int significant = 0; // digits gathered into the mantissa, leading zeros not counted
        bool tooMany = false; // more than 15 significant digits
        int decimalExponent = 0;
        int leadingZeros = 0; // zeros before the first significant digit, fraction included
        int intSignificant = 0; // significant digits before the point
        // Keeps the value equal to mantissa * 10^decimalExponent. In "0.0025" the zero before the
        // point is ignored, the two after it lower the exponent to -2, and the digits 2 and 5
        // bring it to mantissa 25 and exponent -4.
        const auto gather = [&](char c, bool fraction) {
            const int d = c - '0';
            if (significant == 0 && d == 0) {
                if (fraction) {
                    --decimalExponent;
                    ++leadingZeros;
                }
                return;
            }
            if (!fraction)
                ++intSignificant;
            if (significant < 15) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(d);
                ++significant;
                if (fraction)
                    --decimalExponent;
            } else {
                // The digit is not in the mantissa, so the mantissa no longer stands for the whole
                // number and the fast path must not be used.
                tooMany = true;
            }
        };

        std::size_t intDigits = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            gather(text[pos++], false);
            ++intDigits;
        }
        std::size_t fracDigits = 0;
        if (pos < text.size() && text[pos] == '.') {
            const std::size_t dot = pos++;
            while (pos < text.size() && isDigit(text[pos])) {
                gather(text[pos++], true);
                ++fracDigits;
            }
            if (intDigits == 0 && fracDigits == 0) {
                pos = dot;
                return false;
            }
        }
        if (intDigits == 0 && fracDigits == 0) {
            pos = start;
            return false;
        }
        int exponent = 0;
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            bool expNegative = false;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
                expNegative = text[pos] == '-';
                ++pos;
            }
            while (pos < text.size() && isDigit(text[pos])) {
                // The cap keeps a long run of exponent digits from overflowing the int; the
                // remaining digits are still consumed so the cursor ends up behind the number.
                if (exponent < 100000)
                    exponent = std::min(100000, exponent * 10 + (text[pos] - '0'));
                ++pos;
            }
            if (expNegative)
                exponent = -exponent;
        }

        // Zero is settled before any scaling, so a huge exponent cannot matter, and the minus sign
        // survives as -0.0.
        if (significant == 0) {
            out = negative ? -0.0 : 0.0;
            return true;
        }
        const int e = decimalExponent + exponent;
        // A mantissa below 10^15 and a power up to 10^22 are both exact in a double, so the single
        // multiplication or division rounds just once. "1.25e3" has mantissa 125 and e = -2 + 3 =
        // 1, giving 1250.
        if (!tooMany && e >= -22 && e <= 22) {
            const double m = static_cast<double>(mantissa);
            const double v = e >= 0 ? m * kExactPowers[static_cast<std::size_t>(e)]
                                    : m / kExactPowers[static_cast<std::size_t>(-e)];
            out = negative ? -v : v;
            return true;
        }

        // Long or large numbers: the digits and the (capped) exponent in a plain form that the
        // locale-free, correctly rounding reader takes.
        std::string plain;
        plain.reserve(intDigits + fracDigits + 12);
        // Starts again from the source digits, because the mantissa holds at most 15 of them. The
        // sign is left out here and applied to the result at the end.
        const std::string_view digits = text.substr(start + (negative ? 1 : 0));
        std::size_t i = 0;
        for (; i < intDigits; ++i)
            plain.push_back(digits[i]);
        if (intDigits == 0)
            plain.push_back('0');
        if (fracDigits > 0) {
            plain.push_back('.');
            plain.append(digits.substr(intDigits + 1, fracDigits));
        }
        plain.push_back('e');
        plain += std::to_string(exponent);
        double v = 0.0;
        const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
        // std::from_chars reports overflow and underflow with the same code and leaves the result
        // unset. "1e400" has its first digit at exponent 400 and becomes infinity; "0.001e-400"
        // has it at -403 and becomes 0.
        if (ec == std::errc::result_out_of_range) {
            // Where the first significant digit sits decides between overflow and underflow.
            const int firstDigitExponent
                = intSignificant > 0 ? intSignificant - 1 + exponent : -(leadingZeros + 1) + exponent;
            v = firstDigitExponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (ec != std::errc() || ptr != plain.data() + plain.size()) {
            return false;
        }
        out = negative ? -v : v;
        return true;
    }
};

} // namespace

// Exchanging each field also resets the kind and the number, which a defaulted move would leave
// behind. Being noexcept lets a growing vector of values move its elements instead of copying
// whole subtrees.
Value::Value(Value&& other) noexcept
    : kind(std::exchange(other.kind, Kind::Null))
    , boolean(std::exchange(other.boolean, false))
    , num(std::exchange(other.num, 0.0))
    , text(std::exchange(other.text, {}))
    , items(std::exchange(other.items, {}))
    , members(std::exchange(other.members, {}))
{
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        kind = std::exchange(other.kind, Kind::Null);
        boolean = std::exchange(other.boolean, false);
        num = std::exchange(other.num, 0.0);
        text = std::exchange(other.text, {});
        items = std::exchange(other.items, {});
        members = std::exchange(other.members, {});
    }
    return *this;
}

const Value& Value::operator[](std::string_view key) const
{
    if (kind != Kind::Object)
        return nullValue();
    // The map's transparent comparison lets a string_view be searched without building a string,
    // and find does not insert a missing key.
    const auto it = members.find(key);
    return it == members.end() ? nullValue() : it->second;
}

const Value& Value::operator[](std::size_t index) const
{
    if (kind != Kind::Array || index >= items.size())
        return nullValue();
    return items[index];
}

int Value::integer(int fallback) const
{
    if (kind != Kind::Number || !std::isfinite(num))
        return fallback;
    const double r = std::round(num);
    // Both limits are tested before the cast, since converting a double outside the int range is
    // undefined. Rounding comes first, so 2.5 gives 3 and -2.5 gives -3.
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

const std::string& Value::str() const
{
    return kind == Kind::String ? text : emptyString();
}

// Tells a missing key from one that holds null, which the lookup operator answers alike.
bool Value::has(std::string_view key) const
{
    return kind == Kind::Object && members.find(key) != members.end();
}

std::optional<Value> parse(std::string_view text)
{
    Parser p(text);
    Value v;
    // Leading whitespace is skipped while reading the value; empty or blank text fails there.
    // After the value only whitespace may follow, so two documents in a row are refused.
    if (!p.value(v))
        return std::nullopt;
    p.skipSpace();
    if (!p.atEnd())
        return std::nullopt;
    return v;
}

std::string quote(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters; the unsigned copy keeps UTF-8 out of that branch.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out.push_back(kHex[b >> 4]);
                out.push_back(kHex[b & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

// Works on a whole count of millionths, so the decimals come from integer arithmetic. For 0.05 the
// count is 50000: the whole part is 0, stripping zeros leaves 5 with a width of 2, and one padding
// zero gives "0.05".
std::string number(double x)
{
    if (!std::isfinite(x))
        return "null";
    // Millionths in extended precision, halves away from zero.
    const long double a = std::round(static_cast<long double>(std::fabs(x)) * 1000000.0L);
    std::string out;
    // Room for the largest double in fixed form: 309 digits, a point and six decimals.
    char buf[400];
    if (a < 9223372036854775808.0L) {
        const auto millionths = static_cast<std::uint64_t>(a);
        // The sign depends on the rounded count, so -0.0000001 is written as "0".
        if (x < 0.0 && millionths != 0)
            out.push_back('-');
        out += std::to_string(millionths / 1000000);
        std::uint64_t frac = millionths % 1000000;
        if (frac != 0) {
            int width = 6;
            // Ends because the fraction is not zero. The width shrinks along with it, so it still
            // tells how many places the remaining digits span.
            while (frac % 10 == 0) {
                frac /= 10;
                --width;
            }
            const std::string digits = std::to_string(frac);
            out.push_back('.');
            out.append(static_cast<std::size_t>(width) - digits.size(), '0');
            out += digits;
        }
        return out;
    }
    // Magnitudes from about 9.2e12 up: the double's own decimal text to six places.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, 6);
    if (ec != std::errc())
        return "null";
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    // Six decimals were requested, so a point is present and stops the stripping before it reaches
    // zeros of the whole part: "10000000000000.000000" keeps all its thirteen.
    while (text.back() == '0')
        text.remove_suffix(1);
    if (text.back() == '.')
        text.remove_suffix(1);
    if (x < 0.0)
        out.push_back('-');
    out += text;
    return out;
}

} // namespace jorv::harmony::json
