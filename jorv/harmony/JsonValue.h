// The program's own small JSON reader and the two text primitives its documents share.
// Every document of our own (sample maps, grooves, FX shapes, song analysis, the track
// cache) is written by hand with `quote` and `number` and read back with `parse`.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::harmony::json {

// A plain tree value. Fields that do not belong to the kind stay empty. Lookups never
// fail: a wrong kind, a missing key or an index out of range reads as a shared null value,
// so lookups can be chained without checks.
struct Value {
    enum class Kind { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Kind::Null;
    bool boolean = false;
    double num = 0.0;
    std::string text; // bytes, UTF-8 as read
    std::vector<Value> items; // in document order
    std::map<std::string, Value, std::less<>> members; // ordered by key, byte-wise; one entry per key

    Value() = default;
    Value(const Value&) = default;
    Value& operator=(const Value&) = default;
    // Moving takes every field and leaves the source an empty null.
    Value(Value&& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    ~Value() = default;

    // The member, or the shared null value when this is not an object or has no such key.
    const Value& operator[](std::string_view key) const;
    // The element, or the shared null value when this is not an array or `index` is past its end.
    const Value& operator[](std::size_t index) const;
    // `num` rounded to the nearest integer (halves away from zero) and held to the int range;
    // `fallback` for every other kind and for a number that is not finite.
    int integer(int fallback) const;
    // `text` for a string, else a shared empty string.
    const std::string& str() const;
    // True only for an object holding `key`.
    bool has(std::string_view key) const;
};

// Values nested this deep or deeper fail the parse: 256 nested empty arrays are accepted.
inline constexpr int kMaxDepth = 256;

// The document, or nothing when the text is not valid. Numbers are read leniently
// (leading zeros, "1.", ".5", an exponent without digits); the last of repeated keys wins.
std::optional<Value> parse(std::string_view text);

// The JSON string literal of `text`, quotes included; bytes from 0x20 up are copied as they are.
std::string quote(std::string_view text);

// At most six decimals, never an exponent, a trailing point or trailing zeros; a minus sign
// only when the value is not zero at six decimals; "null" when the value is not finite.
std::string number(double x);

} // namespace jorv::harmony::json
