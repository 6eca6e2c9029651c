#include "jorv/harmony/JsonValue.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace jorv::harmony::json {

namespace {

const Value& sharedNull()
{
    static const Value kNull;
    return kNull;
}

const std::string& sharedEmpty()
{
    static const std::string kEmpty;
    return kEmpty;
}

// Builds our value tree straight from the parser's events, with an explicit stack and a
// depth limit, so no intermediate DOM and no recursion depth decided by the input.
class Builder {
public:
    using json = nlohmann::json;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    std::optional<Value> result;

    bool null() { return add(Value::makeNull()); }
    bool boolean(bool b) { return add(Value::makeBool(b)); }
    bool number_integer(number_integer_t n) { return add(Value::makeNumber(static_cast<double>(n))); }
    bool number_unsigned(number_unsigned_t n) { return add(Value::makeNumber(static_cast<double>(n))); }
    bool number_float(number_float_t n, const string_t&) { return std::isfinite(n) && add(Value::makeNumber(n)); }
    bool string(string_t& s) { return add(Value::makeString(std::move(s))); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Value::makeObject()); }
    bool key(string_t& k)
    {
        pendingKey = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::makeArray()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Open {
        Value value;
        std::string key; // the member name this container will be stored under
    };
    std::vector<Open> stack;
    std::string pendingKey;

    bool add(Value v)
    {
        if (stack.empty()) {
            result = std::move(v);
            return true;
        }
        Value& top = stack.back().value;
        if (top.isObject())
            top.set(std::move(pendingKey), std::move(v));
        else
            top.push(std::move(v));
        pendingKey.clear();
        return true;
    }
    bool open(Value v)
    {
        if (static_cast<int>(stack.size()) >= kMaxDepth)
            return false;
        stack.push_back({std::move(v), std::move(pendingKey)});
        pendingKey.clear();
        return true;
    }
    bool close()
    {
        if (stack.empty())
            return false;
        Open done = std::move(stack.back());
        stack.pop_back();
        pendingKey = std::move(done.key);
        return add(std::move(done.value));
    }
};

} // namespace

const Value& Value::operator[](std::string_view key) const
{
    if (kind_ != Kind::object)
        return sharedNull();
    for (std::size_t i = keys_.size(); i-- > 0;)
        if (keys_[i] == key)
            return items_[i];
    return sharedNull();
}

const Value& Value::operator[](std::size_t index) const
{
    if (kind_ != Kind::array || index >= items_.size())
        return sharedNull();
    return items_[index];
}

std::int64_t Value::integer(std::int64_t fallback) const
{
    if (kind_ != Kind::number || !std::isfinite(number_))
        return fallback;
    const double r = std::round(number_);
    // 2^63 is exact in double; anything at or past it saturates.
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

const std::string& Value::str() const
{
    return kind_ == Kind::string ? string_ : sharedEmpty();
}

std::size_t Value::size() const
{
    return (kind_ == Kind::array || kind_ == Kind::object) ? items_.size() : 0;
}

Value Value::makeBool(bool b)
{
    Value v;
    v.kind_ = Kind::boolean;
    v.boolean_ = b;
    return v;
}

Value Value::makeNumber(double n)
{
    Value v;
    v.kind_ = Kind::number;
    v.number_ = n;
    return v;
}

Value Value::makeString(std::string s)
{
    Value v;
    v.kind_ = Kind::string;
    v.string_ = std::move(s);
    return v;
}

Value Value::makeArray()
{
    Value v;
    v.kind_ = Kind::array;
    return v;
}

Value Value::makeObject()
{
    Value v;
    v.kind_ = Kind::object;
    return v;
}

void Value::push(Value v)
{
    if (kind_ == Kind::array)
        items_.push_back(std::move(v));
}

void Value::set(std::string key, Value v)
{
    // No search for an earlier equal key: lookups scan from the back, and a hostile object
    // with very many members must not cost quadratic time.
    if (kind_ != Kind::object)
        return;
    keys_.push_back(std::move(key));
    items_.push_back(std::move(v));
}

std::optional<Value> parse(std::string_view text)
{
    Builder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (...) {
        ok = false; // the parser reports through the handler; this only guards the unexpected
    }
    if (!ok || !builder.result)
        return std::nullopt;
    return std::move(builder.result);
}

std::string number(double value)
{
    if (!std::isfinite(value))
        return "null";
    // The exact decimal expansion to 30 places: a true half at the sixth decimal has
    // exactly seven decimals, and no other double comes within 1e-30 of one, so the
    // digits after the sixth decide the rounding exactly.
    char buf[400];
    const int len = std::snprintf(buf, sizeof buf, "%.30f", std::fabs(value));
    if (len <= 0 || len >= static_cast<int>(sizeof buf))
        return "null";
    std::string digits(buf, static_cast<std::size_t>(len));
    const std::size_t point = digits.find('.');
    std::string intPart = digits.substr(0, point);
    std::string frac = digits.substr(point + 1, 6);
    const char next = digits[point + 7];
    if (next >= '5') {
        // Round up the magnitude: half away from zero.
        std::string all = intPart + frac;
        int i = static_cast<int>(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all[static_cast<std::size_t>(i)] == '9') {
                all[static_cast<std::size_t>(i)] = '0';
            } else {
                ++all[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0)
            all.insert(all.begin(), '1');
        intPart = all.substr(0, all.size() - 6);
        frac = all.substr(all.size() - 6);
    }
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    std::string out;
    const bool zero = frac.empty() && intPart.find_first_not_of('0') == std::string::npos;
    if (value < 0.0 && !zero)
        out.push_back('-');
    out += intPart;
    if (!frac.empty()) {
        out.push_back('.');
        out += frac;
    }
    return out;
}

} // namespace jorv::harmony::json
