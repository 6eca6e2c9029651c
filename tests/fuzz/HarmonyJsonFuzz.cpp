// The program's own JSON reader (sample maps, grooves, FX shapes, the song analysis and the
// track cache all read through it) on any bytes: it returns; lookups of any key or index on
// what it read answer; and the document, written with the two writing primitives every
// document of ours uses (`quote` for texts and names, `number` for numbers), reads back to
// the same tree, numbers within the writer's six decimals.
#include "jorv/harmony/JsonValue.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

namespace json = jorv::harmony::json;

void fuzzWrite(const json::Value& v, std::string& out)
{
    switch (v.kind) {
    case json::Value::Kind::Null:
        out += "null";
        return;
    case json::Value::Kind::Bool:
        out += v.boolean ? "true" : "false";
        return;
    case json::Value::Kind::Number:
        out += json::number(v.num);
        return;
    case json::Value::Kind::String:
        out += json::quote(v.text);
        return;
    case json::Value::Kind::Array:
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i > 0)
                out += ',';
            fuzzWrite(v.items[i], out);
        }
        out += ']';
        return;
    case json::Value::Kind::Object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.members) {
            if (!first)
                out += ',';
            first = false;
            out += json::quote(key);
            out += ':';
            fuzzWrite(member, out);
        }
        out += '}';
        return;
    }
    }
}

bool fuzzSameTree(const json::Value& a, const json::Value& b)
{
    if (a.kind == json::Value::Kind::Number && !std::isfinite(a.num))
        return b.kind == json::Value::Kind::Null; // written as null
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case json::Value::Kind::Null:
        return true;
    case json::Value::Kind::Bool:
        return a.boolean == b.boolean;
    case json::Value::Kind::Number:
        return std::abs(a.num - b.num) <= 5e-7 + 1e-15 * std::abs(a.num);
    case json::Value::Kind::String:
        return a.text == b.text;
    case json::Value::Kind::Array:
        if (a.items.size() != b.items.size())
            return false;
        for (std::size_t i = 0; i < a.items.size(); ++i)
            if (!fuzzSameTree(a.items[i], b.items[i]))
                return false;
        return true;
    case json::Value::Kind::Object:
        if (a.members.size() != b.members.size())
            return false;
        for (auto x = a.members.begin(), y = b.members.begin(); x != a.members.end(); ++x, ++y)
            if (x->first != y->first || !fuzzSameTree(x->second, y->second))
                return false;
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = json::parse(text);
    if (!value)
        return 0;
    // Chained lookups never fail, whatever the kind.
    (void)(*value)["kind"][std::size_t {0}]["v"].integer(-1);
    (void)(*value)[std::size_t {1}].str().size();
    (void)value->integer(0);

    std::string written;
    fuzzWrite(*value, written);
    const auto back = json::parse(written);
    require(back.has_value(), "a written document reads back");
    require(fuzzSameTree(*value, *back), "a written document reads back to the same tree");
    return 0;
}
