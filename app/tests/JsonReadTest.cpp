// The JSON reader of outside text: it gives what the framework's parser gave for text that
// parser read correctly (value kinds, member order, repeated names, its single quotes and
// "\a"), reads back everything the framework's writer writes, and turns each input that hung,
// over-read or misread in the framework's parser into a refusal with a message or a value held
// at the end of the double range. Oversized texts and files are refused before parsing.
#include "app/JsonRead.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

using jorv::ui::jsonTextNumber;
using jorv::ui::readJson;

// EXPECT does not stop the test, so after a failed read the caller still gets out and its own
// checks fail in turn; the message with the text shows which input was at fault.
juce::var jsonReadOk(const juce::String& text)
{
    juce::var out;
    juce::String error;
    EXPECT_TRUE(readJson(text, out, error)) << text << ": " << error;
    return out;
}

// Seeds the output with a marker, so a refusal that had already stored part of its result is
// caught, and returns the message for callers that check its wording.
juce::String jsonReadFails(const juce::String& text)
{
    juce::var out = "untouched";
    juce::String error;
    EXPECT_FALSE(readJson(text, out, error)) << text;
    EXPECT_EQ(out, juce::var("untouched")) << text;
    EXPECT_TRUE(error.isNotEmpty()) << text;
    return error;
}

// Lists the names in the object's stored order; a value that is no object gives an empty list.
std::vector<juce::String> jsonReadKeys(const juce::var& object)
{
    std::vector<juce::String> keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& member : o->getProperties())
            keys.push_back(member.name.toString());
    return keys;
}

// Texts cut off inside a token must be refused, while complete numbers too large for their type
// must still be read as doubles.
TEST(JsonRead, InputsThatBrokeTheFrameworksParserAreRefusedOrHeld)
{
    // Each of these hung, read past the end of its text, overflowed or misread before.
    for (const char* text : {"[-", "{\"a\":-", "[-]", "{\"a\":1e", "[\"\\u12", "[1,", "{\"a\"", "[tru"})
        jsonReadFails(text);

    struct Case {
        const char* text;
        double value;
    };
    // 9223372036854775808 is one above the largest 64-bit integer, so it has to come as a double.
    // In 0.0001e310 the exponent alone lies past the double range but the value, 1e306, does not,
    // so the digits and the exponent must be combined before the result is held at DBL_MAX;
    // 100000e-310 is the same case at the small end. An exponent of 3000000000 does not fit a
    // 32-bit int either.
    const Case numbers[] = {
        {"[9223372036854775808]", 9223372036854775808.0},
        {"[18446744073709551617]", 18446744073709551617.0},
        {"[-9223372036854775809]", -9223372036854775809.0},
        {"[1e3000000000]", DBL_MAX},
        {"[-1e3000000000]", -DBL_MAX},
        {"[1e999]", DBL_MAX},
        {"[0.0001e310]", 1e306},
        {"[100000e-310]", 1e-305},
        {"[1e-3000000000]", 0.0},
        {"[1e400]", DBL_MAX},
    };
    for (const auto& c : numbers) {
        const juce::var list = jsonReadOk(c.text);
        // ASSERT leaves the test here, so list[0] is not read from a list of the wrong size.
        ASSERT_EQ(list.size(), 1) << c.text;
        // The kind is checked besides the value, because an integer that wrapped round would come
        // as another kind.
        EXPECT_TRUE(list[0].isDouble()) << c.text;
        EXPECT_DOUBLE_EQ(static_cast<double>(list[0]), c.value) << c.text;
    }
    // The same limit reached by digits instead of an exponent: a 1 with 400 zeros is 1e400, and
    // the negative one has a fraction as well.
    const juce::var many = jsonReadOk(
        "[1" + juce::String::repeatedString("0", 400) + ", -1" + juce::String::repeatedString("0", 400) + ".5]");
    // Compared exactly, so infinity would not pass for DBL_MAX.
    EXPECT_EQ(static_cast<double>(many[0]), DBL_MAX);
    EXPECT_EQ(static_cast<double>(many[1]), -DBL_MAX);
}

TEST(JsonRead, ValuesComeAsTheFrameworksParserGaveThem)
{
    const juce::var v = jsonReadOk(R"({"i": 7, "neg": -2147483647, "wide": 2147483648, "big": 9223372036854775807,
        "d": 2.5, "e": 1E2, "s": "caf\u00e9 \ud83c\udfb5", "t": true, "f": false, "n": null, "a": [1, [], {}],
        "o": {"x": "y"}})");
    EXPECT_TRUE(v["i"].isInt());
    EXPECT_EQ(static_cast<int>(v["i"]), 7);
    EXPECT_TRUE(v["neg"].isInt());
    EXPECT_TRUE(v["wide"].isInt64());
    EXPECT_EQ(static_cast<juce::int64>(v["big"]), LLONG_MAX);
    EXPECT_TRUE(v["d"].isDouble());
    EXPECT_TRUE(v["e"].isDouble());
    EXPECT_EQ(static_cast<double>(v["e"]), 100.0);
    EXPECT_EQ(v["s"].toString(), juce::String(juce::CharPointer_UTF8("caf\xc3\xa9 \xf0\x9f\x8e\xb5")));
    EXPECT_TRUE(v["t"].isBool() && static_cast<bool>(v["t"]));
    EXPECT_TRUE(v["f"].isBool() && !static_cast<bool>(v["f"]));
    EXPECT_TRUE(v["n"].isVoid());
    // Looking up a missing member also gives a void value, so the presence of the null member is
    // checked separately.
    EXPECT_TRUE(v.getDynamicObject()->hasProperty("n"));
    EXPECT_EQ(v["a"].size(), 3);
    EXPECT_TRUE(v["a"][1].isArray());
    EXPECT_TRUE(v["a"][2].isObject());
    EXPECT_EQ(v["o"]["x"].toString(), "y");
    EXPECT_TRUE(jsonReadOk("[]").isArray());
}

// A repeated name keeps its first place and takes the last value: alpha stays second but reads 4.
TEST(JsonRead, MembersKeepTheTextsOrderAndTheLaterOfARepeatedName)
{
    const juce::var v = jsonReadOk(R"({"zeta": 1, "alpha": 2, "mid": 3, "alpha": 4})");
    EXPECT_EQ(jsonReadKeys(v), (std::vector<juce::String> {"zeta", "alpha", "mid"}));
    EXPECT_EQ(static_cast<int>(v["alpha"]), 4);
    jsonReadFails(R"({"": 1})");
}

TEST(JsonRead, TheFrameworksOwnTextsReadBack)
{
    auto* o = new juce::DynamicObject();
    // juce::var counts references to the object, so root owns it from here and nothing has to
    // delete it.
    juce::var root(o);
    o->setProperty("bell and friends", juce::String("a\ab\bc\fd\te\rf\ng\"h\\i") + juce::String::charToString(1));
    o->setProperty("beyond", juce::String(juce::CharPointer_UTF8("\xe2\x82\xac \xf0\x9f\x8e\xb5")));
    // 1 << 40 needs 64 bits, so int, int64 and double members all make the round trip.
    o->setProperty("numbers", juce::Array<juce::var> {0.1, -1e-7, 123456789.125, 1e300, 3, juce::int64(1) << 40});
    o->setProperty("nested", juce::Array<juce::var> {juce::var(new juce::DynamicObject()), juce::var()});
    for (const bool oneLine : {false, true}) {
        const juce::String text = juce::JSON::toString(root, oneLine);
        const juce::var back = jsonReadOk(text);
        // Objects held in a juce::var compare by identity, so two equal trees would still differ;
        // writing the result again and comparing the texts checks the whole tree.
        EXPECT_EQ(juce::JSON::toString(back, oneLine), text);
        EXPECT_EQ(back["bell and friends"], root["bell and friends"]);
    }
}

TEST(JsonRead, TheFrameworksExtraFormsStillRead)
{
    // The raw string passes its backslashes on to the reader. Double quotes stand unescaped inside
    // single quotes, and \' is accepted in both kinds of string.
    const juce::var v = jsonReadOk(R"({"a": 'it\'s "quoted"', "b": "don\'t", "c": "\a"})");
    EXPECT_EQ(v["a"].toString(), "it's \"quoted\"");
    EXPECT_EQ(v["b"].toString(), "don't");
    EXPECT_EQ(v["c"].toString(), juce::String::charToString('\a'));
    // What follows the value is not read, as before.
    EXPECT_EQ(static_cast<int>(jsonReadOk("{\"a\": 1} trailing words")["a"]), 1);
    // Other forms that are no JSON stay refused.
    for (const char* text : {"{a: 1}", "[01]", "[1.]", "[.5]", "[+1]", "[\"\\q\"]", "[NaN]", "[Infinity]",
             "[\"tab\tinside\"]", "[1 2]", "{\"a\" 1}"})
        jsonReadFails(text);
}

TEST(JsonRead, BlankTextIsNothingAndOtherTopsAreRefusedWithTheirPlace)
{
    // Blank text is a successful read of a void value, not an error, so a caller that needs an
    // object has to check the kind itself.
    for (const char* text : {"", " ", " \r\n\t "})
        EXPECT_TRUE(jsonReadOk(text).isVoid()) << "[" << text << "]";
    EXPECT_EQ(jsonReadFails("this is not json"), "1:1: error: Expected '{' or '['");
    EXPECT_EQ(jsonReadFails("\n  42"), "2:3: error: Expected '{' or '['");
    EXPECT_EQ(jsonReadFails("\"text\""), "1:1: error: Expected '{' or '['");
    EXPECT_TRUE(jsonReadFails("{\n  \"a\": tru }").startsWith("2:")) << "syntax errors carry their line";
}

TEST(JsonRead, CapsRefuseOversizedDeepAndWideTexts)
{
    using namespace jorv::ui;
    // One level past the cap; the text with exactly kJsonMaxDepth levels below must still be read,
    // which pins the limit from both sides.
    const juce::String deep = juce::String::repeatedString("[", kJsonMaxDepth + 1);
    EXPECT_EQ(
        jsonReadFails(deep + juce::String::repeatedString("]", kJsonMaxDepth + 1)), "nested more than 256 levels deep");
    EXPECT_TRUE(
        jsonReadOk(juce::String::repeatedString("[", kJsonMaxDepth) + juce::String::repeatedString("]", kJsonMaxDepth))
            .isArray());
    // Deep in a string is only text.
    EXPECT_TRUE(jsonReadOk("[\"" + deep + "\"]").isArray());

    // The loop runs to the cap inclusive, giving one member too many, all with different names so
    // that none replaces another. The last comma is dropped to keep the syntax valid, leaving the
    // count as the only reason to refuse.
    juce::String wide = "{";
    for (int i = 0; i <= kJsonMaxMembers; ++i)
        wide << "\"m" << i << "\": 0,";
    EXPECT_TRUE(jsonReadFails(wide.dropLastCharacters(1) + "}").contains("members"));

    // Each object has a single member under a new name, so it is the number of different names in
    // the whole text that passes its cap, by one.
    juce::String named = "[";
    for (int i = 0; i <= kJsonMaxNames; ++i)
        named << "{\"jsonReadTestName" << i << "\": 0},";
    EXPECT_TRUE(jsonReadFails(named.dropLastCharacters(1) + "]").contains("names"));

    // The string alone fills the cap, and its two quotes and two brackets put the text four bytes
    // over.
    juce::String big = "[\"" + juce::String::repeatedString("a", static_cast<int>(kJsonMaxBytes)) + "\"]";
    EXPECT_EQ(jsonReadFails(big), "more than 16 MB of text");
}

TEST(JsonRead, OversizedFilesAreRefusedBeforeTheyAreRead)
{
    jorv::test::ScopedHome home;
    const juce::File file = home.home().getChildFile("huge.json");
    // A sparse file of 100 MB: refused by its size alone, so this takes no time.
    ASSERT_TRUE(file.create().wasOk());
    // truncate extends the file without writing any data.
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);
    juce::String text = "untouched";
    juce::String error;
    EXPECT_FALSE(jorv::ui::loadJsonText(file, text, error));
    EXPECT_EQ(error, "more than 16 MB of text");
    EXPECT_EQ(text, "untouched");

    // The same file with small contents now loads, so the refusal came from its size and not from
    // its place.
    ASSERT_TRUE(file.replaceWithText("{\"a\": 1}"));
    ASSERT_TRUE(jorv::ui::loadJsonText(file, text, error));
    EXPECT_EQ(text, "{\"a\": 1}");
}

// Reads the number at the start of a string and ignores the rest, so it is looser than the JSON
// reader: +3 and .5 are refused there and accepted here.
TEST(JsonRead, NumericStringsReadWithoutOverflow)
{
    struct Case {
        const char* text;
        double value;
    };
    // An exponent without digits is dropped and the number before it kept, as in 1e and 7e+. Text
    // that starts with no number gives 0, and so do the words inf and nan, which a C library
    // parser would turn into non-finite values.
    const Case cases[] = {
        {"12", 12.0},
        {"  2.5abc", 2.5},
        {"-0.25", -0.25},
        {"+3", 3.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"1e", 1.0},
        {"7e+", 7.0},
        {"1e3000000000", DBL_MAX},
        {"-1e3000000000", -DBL_MAX},
        {"1e-3000000000", 0.0},
        {"18446744073709551617", 18446744073709551617.0},
        {"", 0.0},
        {"-", 0.0},
        {"abc", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(jsonTextNumber(c.text), c.value) << c.text;
}

} // namespace
