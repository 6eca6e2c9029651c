// The small JSON value behind our own documents: the texts it accepts and refuses (its
// lenient numbers, nesting limit, escapes and surrogate pairs, member order and repeated
// keys), the exact number and string texts the document writers share, and lookups that
// never fail, with integer reads that stay defined for any number a file may hold.
#include "jorv/harmony/JsonValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace jorv::harmony;
using Kind = json::Value::Kind;

namespace {

// Builds one chain of arrays, each holding the next: nested(2) gives "[[]]". The depth must not be
// negative, since the cast to std::size_t would turn -1 into an enormous count.
std::string nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

} // namespace

TEST(JsonNumber, WritesAtMostSixDecimalsWithoutExponentOrTrailingZeros)
{
    struct Case {
        double value;
        const char* text;
    };
    // A value that rounds to zero loses its minus sign, so -4e-7 gives "0" and not "-0". Rounding
    // can also carry into the whole part: 0.9999996 is 999999.6 millionths, which becomes 1000000
    // and prints as "1". 0.0078125 is a power of two, so its 7812.5 millionths are an exact tie in
    // binary; rounding to even would print 0.007812 instead.
    const Case cases[] = {
        {2.0, "2"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.333333"},
        {2.0 / 3.0, "0.666667"},
        {123.456, "123.456"},
        {1.0000001, "1"},
        {1e12, "1000000000000"},
        {1e-7, "0"},
        {-4e-7, "0"},
        {-0.0, "0"},
        {0.0, "0"},
        {0.1, "0.1"},
        {-0.0000004, "0"},
        {0.0078125, "0.007813"}, // an exact half rounds away from zero
        {-0.0078125, "-0.007813"},
        {0.9999996, "1"},
        {30.0, "30"},
        {9.3, "9.3"},
        {0.000001, "0.000001"},
        {-123456.000001, "-123456.000001"},
        {1e20, "100000000000000000000"}, // past the defined range: still the double's digits
        {-1e15, "-1000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json::number(c.value), c.text) << c.value;
}

TEST(JsonQuote, EscapesOnlyWhatJsonNeeds)
{
    // Both fields are std::string and not const char*, because one case holds a single zero byte,
    // which would end a C string before its first character.
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"a\nb", "\"a\\nb\""},
        {"\t\r", "\"\\t\\r\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"a/b", "\"a/b\""}, // the slash is not escaped
        {std::string("\x1f"), "\"\\u001f\""},
        {std::string("\b"), "\"\\u0008\""},
        {std::string(1, '\0'), "\"\\u0000\""},
        {"\x7f", "\"\x7f\""},
        {"\xc3\xa9", "\"\xc3\xa9\""}, // UTF-8 bytes pass unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(json::quote(c.text), c.quoted) << c.text;
}

TEST(JsonParse, AcceptsAndRefusesTheDocumentedTexts)
{
    struct Case {
        std::string text;
        bool accepted;
    };
    // A number needs a digit before any exponent, so "-", ".", "-." and "e5" are refused, yet
    // "[1e]" passes because an exponent without digits is dropped. The nesting limit is pinned
    // from both sides with 256 and 257. The run of 100000 opening brackets is never closed and so
    // is invalid at any limit; what it checks is that the parser comes back with a refusal however
    // deep the input goes.
    const Case cases[] = {
        {"[]", true},
        {"{}", true},
        {" \t\r\n[ \n ] \r\n", true},
        {" { } ", true},
        {"[1,]", false},
        {"[1 2]", false},
        {"", false},
        {" \n\t", false},
        {"1 2", false},
        {"{\"a\" 1}", false},
        {"{a:1}", false},
        {"{\"a\":1,}", false},
        {"[1", false},
        {"\"abc", false},
        {"\"a\\x\"", false},
        {"\"a\\", false},
        {"\"\\u12\"", false},
        {"\"\\u12g4\"", false},
        {"NaN", false},
        {"Infinity", false},
        {"-Infinity", false},
        {"+1", false},
        {"-", false},
        {".", false},
        {"-.", false},
        {"e5", false},
        {"nul", false},
        {"tru", false},
        {"truex", false},
        {"[truex]", false},
        {"[true,false,null]", true},
        {"\v[]", false}, // only space, tab, line feed and carriage return are whitespace
        {"[1e]", true},
        {"{\"a\":{\"b\":[{}]}}", true},
        {nested(256), true},
        {nested(257), false},
        {std::string(100000, '['), false},
    };
    // The message is cut to 40 characters so that a failure on the longest case does not print
    // 100000 brackets.
    for (const Case& c : cases)
        EXPECT_EQ(json::parse(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
}

TEST(JsonParse, ReadsLenientNumbers)
{
    struct Case {
        const char* text;
        double value;
    };
    // The values are compared exactly, so the parser must reach the same double as the compiler
    // does for the literal. 9007199254740993 is 2^53 + 1, which a double cannot hold. The exponent
    // 3000000000 does not fit a 32-bit int; if it wrapped to a negative number the result would be
    // 0 instead of infinity. With zero digits a huge exponent must still give 0.
    const Case cases[] = {
        {"1E2", 100.0},
        {"007", 7.0},
        {"1.", 1.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1e-", 1.0},
        {"2.5e-3", 0.0025},
        {"0.1", 0.1},
        {"-123.456", -123.456},
        {"123456789012345", 123456789012345.0},
        {"0.000000000000000000001", 1e-21},
        {"12345678901234567890", 12345678901234567890.0}, // 20 digits: the slow path
        {"1.2345678901234567890123", 1.2345678901234567890123},
        {"1e23", 1e23},
        {"1e-23", 1e-23},
        {"9007199254740993", 9007199254740992.0}, // nearest double, halfway rounds to even
        {"1e308", 1e308},
        {"1e-320", 1e-320},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()},
        {"1e3000000000", std::numeric_limits<double>::infinity()},
        {"1e-999", 0.0},
        {"0e99999", 0.0},
        {"000.000e5", 0.0},
    };
    for (const Case& c : cases) {
        const auto v = json::parse(c.text);
        // ASSERT leaves the whole test on failure, which keeps the lines below from reading an
        // empty optional but also skips the cases that remain.
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->kind, Kind::Number) << c.text;
        EXPECT_EQ(v->num, c.value) << c.text;
    }

    const auto minusZero = json::parse("-0");
    ASSERT_TRUE(minusZero);
    EXPECT_EQ(minusZero->num, 0.0);
    // The comparison above cannot see the sign, because -0.0 == 0.0 holds, so the sign bit is read
    // on its own. json::number writes such a value as "0", so the sign does not survive being
    // written.
    EXPECT_TRUE(std::signbit(minusZero->num)) << "-0 keeps its sign";
}

TEST(JsonParse, DecodesEscapesAndPairsOnlyRealSurrogates)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    // The pair d83d, de00 decodes as 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600, four bytes in
    // UTF-8. If uffff were taken as a low unit after dbff, the same sum would give 0x111fff. In
    // the doubled d83d case the first unit must not use up the second, which still has its partner
    // to come. 07ff and 0800 sit on either side of the step from two bytes to three. The literal
    // before "A" is split because a hex escape would swallow that letter as another digit.
    const Case cases[] = {
        {R"("\u00e9")", "\xc3\xa9"},
        {R"("\u00E9")", "\xc3\xa9"},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {R"("\ud83d")", "\xed\xa0\xbd"}, // a lone high unit stands for itself
        {R"("\ude00")", "\xed\xb8\x80"}, // so does a lone low unit
        {R"("\ud83dx")", "\xed\xa0\xbdx"},
        // A high unit followed by another escape that is no low unit: both stand alone, and
        // no code point above U+10FFFF comes out of a bogus pair.
        {R"("\udbff\uffff")", "\xed\xaf\xbf\xef\xbf\xbf"},
        {R"("\ud83d\u0041")", "\xed\xa0\xbd" "A"},
        {R"("\ud83d\ud83d\ude00")", "\xed\xa0\xbd\xf0\x9f\x98\x80"},
        {R"("\u0041\u07ff\u0800")", "A\xdf\xbf\xe0\xa0\x80"},
        {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
        {"\"raw\ttab\x01\xe2\x82\xac\"", "raw\ttab\x01\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        const auto v = json::parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->kind, Kind::String);
        EXPECT_EQ(v->text, c.bytes) << c.text;
    }
    const auto zero = json::parse(R"("a\u0000b")");
    ASSERT_TRUE(zero);
    // The explicit length 3 is needed, as building the string from the bare literal would stop at
    // the zero byte and leave just "a".
    EXPECT_EQ(zero->text, std::string("a\0b", 3)) << "the escape of unit 0 writes a zero byte";
}

TEST(JsonValue, MembersAreOrderedByKeyAndTheLastRepeatWins)
{
    // Four pairs leave three members, as the second "a" replaces the value of the first. Keys sort
    // by byte value and not by alphabet or position in the text, so "B" (0x42) comes before "a"
    // (0x61).
    const auto v = json::parse(R"({"b":1,"a":2,"a":3,"B":4})");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->members.size(), 3u);
    auto it = v->members.begin();
    EXPECT_EQ((it++)->first, "B");
    EXPECT_EQ((it++)->first, "a");
    EXPECT_EQ((it++)->first, "b");
    EXPECT_EQ((*v)["a"].integer(0), 3);
    EXPECT_TRUE(v->has("a"));
    EXPECT_FALSE(v->has("c"));
    EXPECT_FALSE((*v)["a"].has("a")) << "only objects have keys";
}

TEST(JsonValue, LookupsReadNullForAnythingMissing)
{
    const auto v = json::parse(R"({"a":[1,2.5,"x",null,true],"b":{"c":-3.5}})");
    ASSERT_TRUE(v);
    const json::Value& a = (*v)["a"];
    ASSERT_EQ(a.kind, Kind::Array);
    EXPECT_EQ(a.items.size(), 5u);
    // A bare 0 also converts to a null pointer, so the typed zero makes plain that the lookup by
    // index is meant and not the one by key.
    EXPECT_EQ(a[std::size_t {0}].integer(-1), 1);
    EXPECT_EQ(a[1].integer(-1), 3);
    EXPECT_EQ((*v)["b"]["c"].integer(0), -4);
    EXPECT_EQ(a[2].str(), "x");
    EXPECT_EQ(a[3].kind, Kind::Null);
    EXPECT_EQ(a[4].kind, Kind::Bool);
    EXPECT_TRUE(a[4].boolean);

    // Covers an index one past the five items, an absent key, a key asked of an array, an index
    // asked of an object, and a chain that goes on through nulls. The addresses are kept past the
    // lookups, so operator[] has to return a reference to something that outlives the call, even
    // when nothing was found.
    for (const json::Value* missing : {&a[5], &(*v)["zzz"], &a["key"], &(*v)[std::size_t {0}], &(*v)["zzz"]["x"][3]}) {
        EXPECT_EQ(missing->kind, Kind::Null);
        EXPECT_EQ(missing->integer(7), 7);
        EXPECT_EQ(missing->str(), "");
        EXPECT_TRUE(missing->items.empty());
    }
}

TEST(JsonValue, IntegerRoundsHalvesAwayAndStaysDefinedForAnyNumber)
{
    struct Case {
        const char* text;
        int fallback;
        int expected;
    };
    // Rows that expect the fallback use 7 and the others use 0, so a read that wrongly falls back
    // or wrongly yields 0 shows up. Infinity takes the fallback while the finite 1e300 is clamped.
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so the clamp must
    // come before any conversion to an integer type.
    const Case cases[] = {
        {"2.5", 0, 3},
        {"-2.5", 0, -3},
        {"2.4999", 0, 2},
        {"\"12\"", 7, 7}, // a string is not a number
        {"true", 7, 7},
        {"null", 7, 7},
        {"[]", 7, 7},
        {"1e999", 7, 7}, // not finite: the fallback
        {"-1e999", 7, 7},
        {"1e300", 0, std::numeric_limits<int>::max()}, // saturates instead of overflowing
        {"-1e300", 0, std::numeric_limits<int>::min()},
        {"2147483647.4", 0, std::numeric_limits<int>::max()},
        {"2147483648", 0, std::numeric_limits<int>::max()},
        {"-2147483649", 0, std::numeric_limits<int>::min()},
        {"9223372036854775808", 0, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        const auto v = json::parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->integer(c.fallback), c.expected) << c.text;
    }
}

TEST(JsonValue, MovingLeavesTheSourceEmpty)
{
    auto parsed = json::parse(R"({"k":[1,"two"]})");
    ASSERT_TRUE(parsed);
    // This is a copy, so the move below empties the copy and not the parsed document. Moving
    // member by member would carry the kind over as a plain value and leave the source an Array
    // without items; the checks demand that it turns Null as well.
    json::Value source = (*parsed)["k"];
    json::Value target = std::move(source);
    EXPECT_EQ(target.kind, Kind::Array);
    EXPECT_EQ(target[1].str(), "two");
    EXPECT_EQ(source.kind, Kind::Null); // NOLINT(bugprone-use-after-move): the documented moved-from state
    EXPECT_TRUE(source.items.empty());

    // The same rule for move assignment, with a number this time: a double is merely copied by a
    // plain move, so both the kind and the value must be reset in the source.
    json::Value number;
    number.kind = Kind::Number;
    number.num = 4.0;
    json::Value other;
    other = std::move(number);
    EXPECT_EQ(other.integer(0), 4);
    EXPECT_EQ(number.kind, Kind::Null); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(number.num, 0.0);
}

TEST(JsonValue, WrittenDocumentsReadBack)
{
    // Joins the writers' output by hand to check that parse undoes them. The name holds a quote, a
    // line feed and a control byte, which take three different escapes. A third is written as
    // 0.333333 and reads back as exactly that, so numbers survive to six decimals and not in full.
    const std::string text = "{" + json::quote("name") + ":" + json::quote("a \"b\"\n\x01") + ","
        + json::quote("x") + ":[" + json::number(-2.25) + "," + json::number(1.0 / 3.0) + "]}";
    const auto v = json::parse(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ((*v)["name"].str(), "a \"b\"\n\x01");
    EXPECT_EQ((*v)["x"][std::size_t {0}].num, -2.25);
    EXPECT_EQ((*v)["x"][1].num, 0.333333);
}
