#include "jorv/harmony/Hearing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace jorv::harmony {

namespace {

constexpr double kScale = 1'000'000.0;
constexpr std::int64_t kMaxNotes = 1'000'000;

void append(std::string& out, std::int64_t value)
{
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

// The shortest decimal text that reads back as exactly this value ("0.5", "2", "4.3e+15",
// "-0", "5e-324"); a value that is not finite is written as 0.
template <typename Real> void appendReal(std::string& out, Real value)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

template <typename Number> void line(std::string& out, std::string_view word, Number value)
{
    out.append(word);
    out.push_back(' ');
    if constexpr (std::is_floating_point_v<Number>)
        appendReal(out, value);
    else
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

    // A finite decimal number as the writer spells it (an optional "-", digits, a point, an
    // exponent), read to the nearest value of its type: no "+", no "inf" or "nan".
    template <typename Real> bool real(Real& out)
    {
        skip();
        const char* first = text_.data() + at_;
        const char* last = text_.data() + text_.size();
        if (first == last || *first == '+')
            return false;
        Real value = 0;
        const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
        if (ec != std::errc {} || !std::isfinite(value))
            return false;
        out = value;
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
    out.reserve(96 + hearing.notes.size() * 48);
    out.append("jorv-hearing 2\n");
    line(out, "tonal", std::int64_t {hearing.tonal ? 1 : 0});
    line(out, "voicing", std::int64_t {hearing.voicing});
    line(out, "poly", hearing.poly);
    line(out, "beats", std::int64_t {hearing.beats ? 1 : 0});
    line(out, "length", hearing.length);
    line(out, "notes", static_cast<std::int64_t>(hearing.notes.size()));
    for (const NoteEvent& n : hearing.notes) {
        appendReal(out, n.start);
        out.push_back(' ');
        appendReal(out, n.length);
        out.push_back(' ');
        append(out, n.pitch);
        out.push_back(' ');
        appendReal(out, n.velocity);
        out.push_back('\n');
    }
    return out;
}

namespace {

// Version 1 spells every value as a whole number: times, poly and velocities scaled by
// 1,000,000. Version 2 spells them as they are, exactly.
struct HearingValues {
    explicit HearingValues(std::int64_t v)
        : version(v)
    {
    }

    bool seconds(Reader& r, double& out) const
    {
        if (version == 2)
            return r.real(out);
        std::int64_t v = 0;
        if (!r.num(v))
            return false;
        out = static_cast<double>(v) / kScale;
        return true;
    }

    bool share(Reader& r, float& out) const
    {
        if (version == 2)
            return r.real(out);
        std::int64_t v = 0;
        if (!r.num(v))
            return false;
        out = static_cast<float>(static_cast<double>(v) / kScale);
        return true;
    }

    std::int64_t version;
};

} // namespace

std::optional<Hearing> decode(std::string_view text)
{
    Reader r(text);
    Hearing h;
    std::int64_t v = 0;

    if (!r.word("jorv-hearing") || !r.num(v) || (v != 1 && v != 2))
        return std::nullopt;
    const HearingValues values(v);
    if (!r.word("tonal") || !r.num(v))
        return std::nullopt;
    h.tonal = v != 0;
    if (!r.word("voicing") || !r.num(v) || v < 0 || v > 2)
        return std::nullopt;
    h.voicing = static_cast<std::int32_t>(v);
    if (!r.word("poly") || !values.share(r, h.poly))
        return std::nullopt;
    if (!r.word("beats") || !r.num(v))
        return std::nullopt;
    h.beats = v != 0;
    if (!r.word("length") || !values.seconds(r, h.length))
        return std::nullopt;
    std::int64_t count = 0;
    if (!r.word("notes") || !r.num(count) || count < 0 || count > kMaxNotes)
        return std::nullopt;

    // Reserve only what the text can hold (a note takes at least eight characters), so a
    // short text claiming a million notes allocates nothing big before it fails.
    h.notes.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(text.size() / 8))));
    for (std::int64_t i = 0; i < count; ++i) {
        NoteEvent n;
        std::int64_t pitch = 0;
        if (!values.seconds(r, n.start) || !values.seconds(r, n.length) || !r.num(pitch)
            || !values.share(r, n.velocity))
            return std::nullopt;
        n.pitch = clamp32(pitch);
        h.notes.push_back(n);
    }
    if (!r.atEnd())
        return std::nullopt;
    return h;
}

} // namespace jorv::harmony
