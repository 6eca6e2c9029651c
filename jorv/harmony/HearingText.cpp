#include "jorv/harmony/Hearing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace jorv::harmony {

namespace {

constexpr double kScale = 1'000'000.0;
constexpr std::int64_t kMaxNotes = 1'000'000;

// value × 1,000,000 rounded half away from zero; a value that is not finite is written as
// 0 and one beyond the 64-bit range saturates, so no stored hearing holds an undefined number.
std::int64_t rounded(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double r = std::round(value * kScale);
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (r >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (r < -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// What the reader makes of a stored number, as a time (double) or a share (float).
double timeOf(std::int64_t stored)
{
    return static_cast<double>(stored) / kScale;
}

float shareOf(std::int64_t stored)
{
    return static_cast<float>(static_cast<double>(stored) / kScale);
}

// The number to store for `value`: the rounded one, unless that reads back as another value
// while a neighbour reads back as this one. A value read from a text is some n / 1,000,000,
// and n × 1,000,000 / 1,000,000 need not round back to n: without the neighbours, a hearing
// read and written again would move by one unit at every save.
template <typename Real, typename Read> std::int64_t scaled(Real value, Read read)
{
    const std::int64_t n = rounded(value);
    if (read(n) == value)
        return n;
    // Below 2^53 micro-units the product is off by at most two units.
    constexpr std::int64_t kReach = std::int64_t {1} << 53;
    if (n <= -kReach || n >= kReach)
        return n;
    for (const std::int64_t m : {n - 1, n + 1, n - 2, n + 2})
        if (read(m) == value)
            return m;
    return n;
}

std::int64_t scaledTime(double value)
{
    return scaled(value, timeOf);
}

std::int64_t scaledShare(float value)
{
    return scaled(value, shareOf);
}

void append(std::string& out, std::int64_t value)
{
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void line(std::string& out, std::string_view word, std::int64_t value)
{
    out.append(word);
    out.push_back(' ');
    append(out, value);
    out.push_back('\n');
}

// A cursor over the text. Whitespace is space, tab, line feed and carriage return only.
class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text)
    {
    }

    // Consumes `w` when the text goes on with exactly those characters (nothing is required
    // after it); otherwise consumes only the whitespace before it.
    bool word(std::string_view w)
    {
        skip();
        if (text_.substr(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }

    // A signed decimal integer: an optional "-", no "+", no fraction; overflow fails.
    bool num(std::int64_t& out)
    {
        skip();
        const char* first = text_.data() + at_;
        const char* last = text_.data() + text_.size();
        if (first == last || *first == '+')
            return false;
        const auto [end, ec] = std::from_chars(first, last, out);
        if (ec != std::errc {})
            return false;
        at_ += static_cast<std::size_t>(end - first);
        return true;
    }

    bool atEnd()
    {
        skip();
        return at_ == text_.size();
    }

private:
    void skip()
    {
        while (
            at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::int32_t clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::string encode(const Hearing& hearing)
{
    std::string out;
    out.reserve(96 + hearing.notes.size() * 32);
    out.append("jorv-hearing 1\n");
    line(out, "tonal", hearing.tonal ? 1 : 0);
    line(out, "voicing", hearing.voicing);
    line(out, "poly", scaledShare(hearing.poly));
    line(out, "beats", hearing.beats ? 1 : 0);
    line(out, "length", scaledTime(hearing.length));
    line(out, "notes", static_cast<std::int64_t>(hearing.notes.size()));
    for (const NoteEvent& n : hearing.notes) {
        append(out, scaledTime(n.start));
        out.push_back(' ');
        append(out, scaledTime(n.length));
        out.push_back(' ');
        append(out, n.pitch);
        out.push_back(' ');
        append(out, scaledShare(n.velocity));
        out.push_back('\n');
    }
    return out;
}

std::optional<Hearing> decode(std::string_view text)
{
    Reader r(text);
    Hearing h;
    std::int64_t v = 0;

    if (!r.word("jorv-hearing") || !r.num(v) || v != 1)
        return std::nullopt;
    if (!r.word("tonal") || !r.num(v))
        return std::nullopt;
    h.tonal = v != 0;
    if (!r.word("voicing") || !r.num(v) || v < 0 || v > 2)
        return std::nullopt;
    h.voicing = static_cast<std::int32_t>(v);
    if (!r.word("poly") || !r.num(v))
        return std::nullopt;
    h.poly = shareOf(v);
    if (!r.word("beats") || !r.num(v))
        return std::nullopt;
    h.beats = v != 0;
    if (!r.word("length") || !r.num(v))
        return std::nullopt;
    h.length = timeOf(v);
    std::int64_t count = 0;
    if (!r.word("notes") || !r.num(count) || count < 0 || count > kMaxNotes)
        return std::nullopt;

    // Reserve only what the text can hold (a note takes at least eight characters), so a
    // short text claiming a million notes allocates nothing big before it fails.
    h.notes.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(text.size() / 8))));
    for (std::int64_t i = 0; i < count; ++i) {
        std::int64_t start = 0, length = 0, pitch = 0, velocity = 0;
        if (!r.num(start) || !r.num(length) || !r.num(pitch) || !r.num(velocity))
            return std::nullopt;
        NoteEvent n;
        n.start = timeOf(start);
        n.length = timeOf(length);
        n.pitch = clamp32(pitch);
        n.velocity = shareOf(velocity);
        h.notes.push_back(n);
    }
    if (!r.atEnd())
        return std::nullopt;
    return h;
}

} // namespace jorv::harmony
