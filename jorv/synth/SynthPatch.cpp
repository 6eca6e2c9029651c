/*
 * Turns a synth patch into text and back, and moves it to and from the live controls. The text is
 * a header line followed by one line per setting, name or macro route; reading starts from a
 * default patch, so whatever a text leaves out keeps its default. Numbers pass through one reader
 * and one writer, and the writer tests its output with the reader, so a finite value survives the
 * round trip exactly. The live side stores stepped parameters as integers and the others as
 * floats. The poly flag is part of the patch and the text but is not written to the controls.
 */
#include "jorv/synth/SynthPatch.h"

#include "jorv/state/synth/TextCut.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace jorv::synth {

namespace {
// Exact in double up to 1e22.
constexpr std::array<double, 23> kPowersOfTen {
    1e0,
    1e1,
    1e2,
    1e3,
    1e4,
    1e5,
    1e6,
    1e7,
    1e8,
    1e9,
    1e10,
    1e11,
    1e12,
    1e13,
    1e14,
    1e15,
    1e16,
    1e17,
    1e18,
    1e19,
    1e20,
    1e21,
    1e22,
};
// The largest 19-digit number, just under 1e19, fits in 64 unsigned bits (about 1.8e19); a 20th
// digit could overflow the mantissa.
constexpr int kMaxMantissaDigits = 19;
constexpr int kExponentCap = 400;
// Doubles at or beyond this round to infinity as floats.
constexpr double kFloatOverflow = 3.4028235677973366e38;

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Takes the next run of non-blank characters off the front of `s`.
std::string_view nextToken(std::string_view& s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    std::size_t j = i;
    while (j < s.size() && !isBlank(s[j]))
        ++j;
    // The blank after the token stays at the front of `s`. When only blanks are left the token is
    // empty, which the number reader rejects, so a missing field counts as an invalid one.
    const std::string_view token = s.substr(i, j - i);
    s.remove_prefix(j);
    return token;
}

void copyField(char* field, std::size_t capacity, std::string_view text, std::size_t maxBytes)
{
    const std::string_view kept = fieldText(text, maxBytes);
    // Clearing the whole field first leaves no tail of a longer earlier text behind a shorter new
    // one. The copy has no bound of its own, so `capacity` must hold whatever fieldText keeps for
    // `maxBytes`.
    std::memset(field, 0, capacity);
    std::memcpy(field, kept.data(), kept.size());
}

std::string_view fieldView(const char* field, std::size_t maxBytes)
{
    // The length search stops at `maxBytes`, so a completely filled field needs no terminator. The
    // view points into the patch and must not outlive it.
    return std::string_view(field, strnlen(field, maxBytes));
}

// A macro number: 1-8 after cutting off any fraction; 0 when invalid.
int macroNumber(std::string_view token)
{
    const std::optional<float> n = readPatchNumber(token);
    if (!n)
        return 0;
    const float whole = std::trunc(*n);
    // The range is tested while the value is still a float, because converting a float too large
    // for int is undefined.
    return (whole >= 1.0f && whole <= static_cast<float>(kMacroCount)) ? static_cast<int>(whole) : 0;
}
} // namespace

// ---- numbers ----

std::optional<float> readPatchNumber(std::string_view text)
{
    // Accepts an optional sign, digits with at most one point, and an optional exponent, and must
    // use up the whole trimmed text. The digits gather in an integer mantissa while `shift` tracks
    // the decimal point: "0.05" gives mantissa 5 and shift -2, hence 5 / 100.
    const std::string_view s = trimBlanks(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::uint64_t mantissa = 0;
    int significant = 0;
    long shift = 0; // decimal exponent contributed by the digits
    bool anyDigit = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (isDigit(c)) {
            anyDigit = true;
            const int d = c - '0';
            // Leading zeros do not use up the 19 significant digits, so a small value such as
            // 0.000001234 keeps its full precision.
            if (mantissa == 0 && d == 0) {
                if (point)
                    --shift; // a leading zero after the point only scales
                continue;
            }
            // Once 19 digits are taken, further ones before the point raise the exponent and
            // further ones after it are dropped.
            if (significant < kMaxMantissaDigits) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(d);
                ++significant;
                if (point)
                    --shift;
            } else if (!point) {
                ++shift; // digits past the 19th only shift the exponent
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negativeExponent = s[i] == '-';
            ++i;
        }
        bool exponentDigit = false;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            exponentDigit = true;
            // Capping at every step keeps a very long exponent from overflowing `long`.
            exponent = std::min<long>(kExponentCap, exponent * 10 + (s[i] - '0'));
        }
        // An "e" with no digits after it, as in "1e" or "1e+", makes the whole number invalid.
        if (!exponentDigit)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0.0;
    if (mantissa != 0) {
        const long e = std::clamp<long>(shift + exponent, -kExponentCap, kExponentCap);
        // Small exponents use the exact table, and negative ones divide by it, since 0.1 or 0.01
        // has no exact double to multiply by.
        const auto m = static_cast<double>(mantissa);
        if (e >= 0)
            value
                = e <= 22 ? m * kPowersOfTen[static_cast<std::size_t>(e)] : m * std::pow(10.0, static_cast<double>(e));
        else
            value = -e <= 22 ? m / kPowersOfTen[static_cast<std::size_t>(-e)]
                             : m * std::pow(10.0, static_cast<double>(e));
    }
    if (negative)
        value = -value;
    // Checked before the narrowing, so a text such as "1e39" is refused rather than becoming
    // infinity. Values too small for a float are accepted and come out as zero.
    if (!std::isfinite(value) || std::abs(value) >= kFloatOverflow)
        return std::nullopt;
    return static_cast<float>(value);
}

std::string formatPatchNumber(float value)
{
    // Negative zero compares equal to zero, so it is written without its sign.
    if (value == 0.0f)
        return "0";
    char buffer[64];
    std::string text;
    // Tries growing precision and keeps the first text that reads back to the same float. For 440
    // one digit gives "4e+02", which reads as 400, and two give "4.4e+02", which matches. Nine
    // digits are enough to tell any two floats apart, so a finite value returns inside the loop.
    for (int precision = 1; precision <= 12; ++precision) {
        const auto result = std::to_chars(
            buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, precision);
        text.assign(buffer, result.ptr);
        for (char& c : text)
            if (c == ',')
                c = '.';
        const std::optional<float> back = readPatchNumber(text);
        if (back && *back == value)
            return text;
    }
    return text; // nothing reads back (a NaN or infinity): the 12-digit text
}

// ---- SynthPatch ----

SynthPatch::SynthPatch()
{
    for (const ParamSpec& s : kParams)
        params[static_cast<std::size_t>(s.id)] = s.def;
    setName("INIT");
}

void SynthPatch::setName(std::string_view text)
{
    copyField(name.data(), name.size(), text, kPatchNameBytes);
}

void SynthPatch::setCategory(std::string_view text)
{
    copyField(category.data(), category.size(), text, kPatchCategoryBytes);
}

std::string_view SynthPatch::nameView() const
{
    return fieldView(name.data(), kPatchNameBytes);
}

std::string_view SynthPatch::categoryView() const
{
    return fieldView(category.data(), kPatchCategoryBytes);
}

bool operator==(const SynthPatch& a, const SynthPatch& b)
{
    if (a.nameView() != b.nameView() || a.categoryView() != b.categoryView() || a.poly != b.poly)
        return false;
    // Float comparison, so 0 equals -0, while a patch holding a NaN is not even equal to itself.
    for (std::size_t i = 0; i < a.params.size(); ++i)
        if (!(a.params[i] == b.params[i]))
            return false;
    return a.map == b.map;
}

// ---- text ----

std::string formatPatch(const SynthPatch& patch)
{
    std::string out;
    out.reserve(2048);
    // parsePatch looks for this first word and ignores the number after it.
    out += "jorv-synth 1\n";
    out += "name ";
    out += patch.nameView();
    out += "\ncategory ";
    out += patch.categoryView();
    out += "\npoly ";
    out += patch.poly ? "1" : "0";
    out += '\n';
    for (const ParamSpec& s : kParams) {
        out += s.key;
        out += ' ';
        out += formatPatchNumber(patch.params[static_cast<std::size_t>(s.id)]);
        out += '\n';
    }
    for (int n = 1; n <= kMacroCount; ++n) {
        const Macro& macro = patch.map.macros[static_cast<std::size_t>(n - 1)];
        const std::string number = std::to_string(n);
        if (!macro.nameView().empty()) {
            out += "macro ";
            out += number;
            out += ' ';
            out += macro.nameView();
            out += '\n';
        }
        // Empty slots are not written and the reader fills slots from the front, so routes in
        // slots 0 and 2 come back in slots 0 and 1.
        for (const MacroRoute& route : macro.routes) {
            if (route.empty())
                continue;
            out += "route ";
            out += number;
            out += ' ';
            // Here the table is indexed by the target itself, so each entry of kParams must sit at
            // the position of its own id.
            out += kParams[route.target].key;
            out += ' ';
            out += formatPatchNumber(route.from);
            out += ' ';
            out += formatPatchNumber(route.to);
            out += route.exp ? " exp\n" : " lin\n";
        }
    }
    return out;
}

SynthPatch parsePatch(std::string_view text, bool* found)
{
    SynthPatch patch;
    bool header = false;
    // The next free route slot of each macro; routes take slots in the order of their lines.
    std::array<int, kMacroCount> nextSlot {};
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view rawLine
            = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Moving one past the end stops the loop after the last line, whether or not it ended in a
        // newline.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;

        std::string_view rest = trimBlanks(rawLine);
        if (rest.empty() || rest.front() == '#')
            continue;
        const std::string_view word = nextToken(rest);
        if (!header) {
            // The first line that is neither blank nor a comment must be the header; otherwise
            // nothing is read and the defaults are returned.
            if (word != "jorv-synth")
                break;
            header = true;
            continue;
        }
        if (word == "name") {
            patch.setName(rest);
        } else if (word == "category") {
            patch.setCategory(rest);
        } else if (word == "poly") {
            if (const std::optional<float> v = readPatchNumber(nextToken(rest)))
                patch.poly = *v >= 0.5f;
        } else if (word == "macro") {
            const int n = macroNumber(nextToken(rest));
            if (n > 0)
                patch.map.macros[static_cast<std::size_t>(n - 1)].setName(rest);
        } else if (word == "route") {
            const int n = macroNumber(nextToken(rest));
            const P target = paramByKey(nextToken(rest));
            const std::optional<float> from = readPatchNumber(nextToken(rest));
            const std::optional<float> to = readPatchNumber(nextToken(rest));
            // Anything but "exp", a missing word included, gives a linear route.
            const bool exp = nextToken(rest) == "exp";
            // A dropped route takes no slot, so the next valid one moves up. Targets from
            // kFirstMacro on are refused.
            if (n == 0 || target >= kFirstMacro || !from || !to)
                continue;
            int& slot = nextSlot[static_cast<std::size_t>(n - 1)];
            if (slot >= kRoutesPerMacro)
                continue;
            MacroRoute& route
                = patch.map.macros[static_cast<std::size_t>(n - 1)].routes[static_cast<std::size_t>(slot)];
            route.target = static_cast<std::uint16_t>(target);
            route.from = normalise(target, *from);
            route.to = normalise(target, *to);
            route.exp = exp;
            ++slot;
        } else if (const P p = paramByKey(word); p != kNoParam) {
            // An unreadable number leaves the value as it was, and when a key is repeated the last
            // readable line wins. Lines with an unknown key are skipped.
            if (const std::optional<float> v = readPatchNumber(nextToken(rest)))
                patch.params[static_cast<std::size_t>(p)] = normalise(p, *v);
        }
    }
    if (found)
        *found = header;
    return header ? patch : SynthPatch {};
}

// ---- live controls ----

void applyPatch(SynthControls& controls, const SynthPatch& patch, bool snap)
{
    for (const ParamSpec& s : kParams) {
        const auto i = static_cast<std::size_t>(s.id);
        // A patch need not come from parsePatch, as its fields can be set directly, so the values
        // are normalised again before they reach the controls.
        const float v = normalise(s.id, patch.params[i]);
        if (s.curve == Curve::Stepped)
            controls.steps[i].store(static_cast<std::int32_t>(v), std::memory_order_relaxed);
        else
            controls.params[i].set(v);
    }
    // The routes go after the targets: the audio thread that takes this change (and
    // snaps with it) sees the new targets too.
    controls.setMacroMap(patch.map, snap);
    controls.storeName(patch.nameView());
    controls.storeCategory(patch.categoryView());
}

SynthPatch capturePatch(const SynthControls& controls, bool poly)
{
    SynthPatch patch;
    for (const ParamSpec& s : kParams) {
        const auto i = static_cast<std::size_t>(s.id);
        // Mirrors the split in applyPatch: stepped values come from `steps`, the others from
        // `params`. They are read one at a time, so a change made meanwhile by another thread may
        // be only partly captured.
        patch.params[i] = s.curve == Curve::Stepped
            ? static_cast<float>(controls.steps[i].load(std::memory_order_relaxed))
            : controls.params[i].get();
    }
    patch.map = controls.macroMap();
    patch.setName(controls.name());
    patch.setCategory(controls.category());
    patch.poly = poly;
    return patch;
}

} // namespace jorv::synth
