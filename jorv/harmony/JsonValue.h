// A small read-only JSON value and the number format shared by our compact JSON texts.
// The parser behind `parse` stays in the .cpp file so headers stay light.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::harmony::json {

class Value {
public:
    enum class Kind { null, boolean, number, string, array, object };

    Value() = default;

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    bool isBool() const { return kind_ == Kind::boolean; }
    bool isNumber() const { return kind_ == Kind::number; }
    bool isString() const { return kind_ == Kind::string; }
    bool isArray() const { return kind_ == Kind::array; }
    bool isObject() const { return kind_ == Kind::object; }

    // The member, or a shared null value when missing or this is not an object.
    const Value& operator[](std::string_view key) const;
    // The element, or the shared null value when out of range or this is not an array.
    const Value& operator[](std::size_t index) const;

    // The number rounded to the nearest integer (halves away from zero, clamped to the
    // 64-bit range), or `fallback` when this is not a number.
    std::int64_t integer(std::int64_t fallback) const;
    // The number, or `fallback` when this is not a number.
    double number(double fallback) const { return kind_ == Kind::number ? number_ : fallback; }
    bool boolean(bool fallback) const { return kind_ == Kind::boolean ? boolean_ : fallback; }
    // The string, or an empty string when this is not a string.
    const std::string& str() const;
    // Elements of an array, members of an object, 0 otherwise.
    std::size_t size() const;

    static Value makeNull() { return {}; }
    static Value makeBool(bool b);
    static Value makeNumber(double n);
    static Value makeString(std::string s);
    static Value makeArray();
    static Value makeObject();
    // Building: appends to an array, or adds a member to an object (of repeated keys the
    // later one is read). Ignored for other kinds.
    void push(Value v);
    void set(std::string key, Value v);

private:
    Kind kind_ = Kind::null;
    bool boolean_ = false;
    double number_ = 0.0;
    std::string string_;
    std::vector<Value> items_; // array elements, or object member values
    std::vector<std::string> keys_; // object member names, parallel to items_
};

// The parsed value, or nothing when the text is not valid JSON (or nests deeper than
// kMaxDepth, which keeps hostile files from exhausting the stack).
inline constexpr int kMaxDepth = 256;
std::optional<Value> parse(std::string_view text);

// The value rounded to six decimals (halves away from zero), without exponent, trailing
// zeros and a bare point dropped, a minus sign only when the rounded value is not zero;
// "null" when the value is not finite.
std::string number(double value);

} // namespace jorv::harmony::json
