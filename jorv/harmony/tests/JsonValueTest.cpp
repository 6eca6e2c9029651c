#include "jorv/harmony/JsonValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace jorv::harmony;

TEST(JsonNumber, RoundsToSixDecimalsWithoutExponentOrTrailingZeros)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {123.4567894, "123.456789"},
        {123.4567896, "123.45679"},
        {0.0078125, "0.007813"}, // an exact half rounds away from zero
        {-0.0078125, "-0.007813"},
        {0.9999996, "1"},
        {-0.0000004, "0"}, // rounds to zero: no minus sign
        {1e-7, "0"},
        {1e20, "100000000000000000000"},
        {99.5, "99.5"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json::number(c.value), c.text) << c.value;
}

TEST(JsonValue, ReadsMembersAndElementsWithNullForAnythingMissing)
{
    const auto v = json::parse(R"({"a":[1,2.5,"x",null,true],"b":{"c":-3.5},"a2":{}})");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isObject());
    EXPECT_EQ(v->size(), 3u);
    const json::Value& a = (*v)["a"];
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].integer(-1), 1);
    EXPECT_EQ(a[1].integer(-1), 3) << "halves round away from zero";
    EXPECT_EQ((*v)["b"]["c"].integer(0), -4);
    EXPECT_EQ(a[2].str(), "x");
    EXPECT_EQ(a[2].integer(7), 7) << "a string is not a number";
    EXPECT_TRUE(a[3].isNull());
    EXPECT_TRUE(a[4].boolean(false));
    EXPECT_TRUE(a[5].isNull()) << "out of range";
    EXPECT_TRUE((*v)["zzz"].isNull());
    EXPECT_TRUE(a["key"].isNull()) << "an array has no members";
    EXPECT_TRUE((*v)[0].isNull()) << "an object has no elements";
    EXPECT_EQ((*v)["zzz"]["deeper"][3].str(), "");
    EXPECT_EQ(a[0].size(), 0u);

    const auto repeated = json::parse(R"({"k":1,"k":2})");
    ASSERT_TRUE(repeated);
    EXPECT_EQ((*repeated)["k"].integer(0), 2) << "the later of repeated keys is read";
}

TEST(JsonValue, IntegerSaturatesInsteadOfOverflowing)
{
    const auto v = json::parse("[1e300,-1e300]");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0].integer(0), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ((*v)[1].integer(0), std::numeric_limits<std::int64_t>::min());
}

TEST(JsonValue, BrokenOrHostileTextsGiveNothing)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& text : {std::string(), std::string("{"), std::string("{\"a\":}"), std::string("[1,]"),
             std::string("nul"), std::string("1e999"), std::string("{} trailing"), std::string("\"\\ud800\""), deep})
        EXPECT_FALSE(json::parse(text)) << text.substr(0, 40);
    EXPECT_TRUE(json::parse(std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']')));
}
