#include "app/SettingsIo.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <utility>

#include <sys/stat.h>

namespace {

using namespace jorv::ui;

TEST(SettingsFields, ReadEveryTypeWithoutThrowingOrOverflowing)
{
    const juce::var o = settings::parseObject(R"({"i": 7, "big": 1e300, "neg": -1e300, "wide": 9999999999,
        "d": 2.9, "s": "12", "t": true, "n": null, "a": [1], "o": {"x": 1}, "f": "2.5"})");
    ASSERT_TRUE(settings::isObject(o));
    struct Case {
        const char* key;
        int asInt;
        bool asBool;
        float asFloat;
    };
    const Case cases[] = {
        {"i", 7, true, 7.0f}, {"big", std::numeric_limits<int>::max(), true, std::numeric_limits<float>::max()},
        {"neg", std::numeric_limits<int>::min(), true, -std::numeric_limits<float>::max()},
        {"wide", std::numeric_limits<int>::max(), true, 9999999999.0f}, {"d", 2, true, 2.9f}, {"s", 12, true, 12.0f},
        {"t", 1, true, 1.0f}, {"n", 0, false, 0.0f}, {"a", 0, false, 0.0f}, {"o", 0, false, 0.0f}, {"f", 2, true, 2.5f},
        {"absent", -5, true, -5.0f}, // the fallbacks below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings::intField(o, c.key, -5), c.asInt);
        EXPECT_EQ(settings::boolField(o, c.key, true), c.asBool);
        EXPECT_FLOAT_EQ(settings::floatField(o, c.key, -5.0f), c.asFloat);
    }
    EXPECT_EQ(settings::stringField(o, "i", "x"), "7");
    EXPECT_EQ(settings::stringField(o, "o", "x"), "");
    EXPECT_EQ(settings::stringField(o, "absent", "x"), "x");
    EXPECT_EQ(settings::intField(juce::var(), "i", 3), 3); // not an object
}

TEST(SettingsFiles, HostileTextsAreRefused)
{
    const juce::String deep = juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000);
    EXPECT_TRUE(settings::parseObject(deep).isVoid());
    EXPECT_TRUE(settings::parseObject("{\"a\": " + deep + "}").isVoid());
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(
        settings::isObject(settings::parseObject("{\"a\": \"" + juce::String::repeatedString("[", 500) + "\\\"\"}")));
    // The parser takes single-quoted strings too: a double quote inside one opens no string,
    // so the nesting after it is still seen (and brackets inside one are text).
    EXPECT_TRUE(settings::parseObject("{\"a\": ['\"', " + deep + "]}").isVoid());
    EXPECT_TRUE(
        settings::isObject(settings::parseObject("{\"a\": '" + juce::String::repeatedString("{", 500) + "\\''}")));
    for (const char* text : {"", "[]", "1", "\"x\"", "{", "{\"a\":}", "null"})
        EXPECT_TRUE(settings::parseObject(text).isVoid()) << text;

    jorv::test::ScopedHome home;
    const juce::File big = home.home().getChildFile("big.json");
    juce::MemoryBlock block(static_cast<size_t>(settings::kMaxFileBytes + 1), true);
    block.fillWith(' ');
    block[0] = '{';
    block[block.getSize() - 1] = '}';
    ASSERT_TRUE(big.replaceWithData(block.getData(), block.getSize()));
    EXPECT_TRUE(settings::readObject(big).isVoid());
}

// Texts that hung, over-read or misread in the framework's parser: refused, or held at the
// ends of the target's range as the field readers promise.
TEST(SettingsFiles, TextsThatBrokeTheOldParserAreRefusedOrHeld)
{
    for (const char* text : {"[-", "{\"a\":-", "{\"a\": [-", "{\"a\": 1e"})
        EXPECT_TRUE(settings::parseObject(text).isVoid()) << text;

    const juce::var o = settings::parseObject(R"({"huge": 18446744073709551617, "past": 9223372036854775808,
        "e": 1e3000000000, "ne": -1e3000000000, "tiny": 1e-3000000000, "se": "1e3000000000", "sne": "-1e3000000000"})");
    ASSERT_TRUE(settings::isObject(o));
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
    };
    constexpr int top = std::numeric_limits<int>::max();
    constexpr float ftop = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"huge", top, 18446744073709551617.0f},
        {"past", top, 9223372036854775808.0f},
        {"e", top, ftop},
        {"ne", std::numeric_limits<int>::min(), -ftop},
        {"tiny", 0, 0.0f},
        {"se", 1, ftop}, // a numeric string reads as an integer up to its first non-digit
        {"sne", -1, -ftop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings::intField(o, c.key, -5), c.asInt);
        EXPECT_FLOAT_EQ(settings::floatField(o, c.key, -5.0f), c.asFloat);
    }
}

TEST(SettingsFiles, WholeWritesUseCrLfAndKeepUnreadableFiles)
{
    jorv::test::ScopedHome home;
    const juce::File f = home.home().getChildFile("deep/folder/x.json");
    ASSERT_TRUE(settings::writeWhole(f, "{\n  \"a\": 1\r\n}\n"));
    EXPECT_EQ(f.loadFileAsString(), "{\r\n  \"a\": 1\r\n}\r\n");
    EXPECT_FALSE(f.getSiblingFile("x.json.tmp").exists());

    f.replaceWithText("garbage");
    const juce::File kept = settings::keepUnreadable(f);
    EXPECT_EQ(kept.getFileName(), "x.json.unreadable");
    EXPECT_EQ(kept.loadFileAsString(), "garbage");
    EXPECT_EQ(settings::keepUnreadable(home.home().getChildFile("missing.json")), juce::File());
}

// Every line end becomes "\r\n" exactly as replacing "\r\n" by "\n" and then "\n" by "\r\n"
// would make it (a lone "\r" stays), in one pass: also for a project's text of many lines.
TEST(SettingsFiles, CrLfBytesAreTheTwoReplacementsInOnePass)
{
    juce::String many;
    for (int i = 0; i < 3000; ++i)
        many << "  \"line " << i << (i % 3 == 0 ? "\"\r\n" : "\"\n");
    const juce::String cases[] = {
        "",
        "no line end",
        "\n",
        "\r\n",
        "\r",
        "\r\r\n",
        "\n\r",
        "a\n\nb\r\n\r\nc",
        "ends in a lone cr\r",
        juce::String::fromUTF8("caf\xc3\xa9\n\xe2\x80\x94\r\n"),
        many,
    };
    for (const juce::String& text : cases) {
        SCOPED_TRACE(text.substring(0, 40).toStdString());
        const juce::String reference = text.replace("\r\n", "\n").replace("\n", "\r\n");
        EXPECT_EQ(settings::crlfBytes(text), std::string(reference.toRawUTF8(), reference.getNumBytesAsUTF8()));
    }
}

// The settings writers write the bytes the framework's replace-with-text wrote, keep their
// siblings' names (".tmp"; the framework's hidden "_temp" one), and leave the file readable by
// its owner alone, also one that was open to others. A link planted at the ".tmp" name is
// removed, not written through.
TEST(SettingsFiles, WrittenFilesAreTheOwnersAloneAndKeepTheFrameworksBytes)
{
    jorv::test::ScopedHome home;
    const mode_t umaskWas = ::umask(022);
    const juce::String text = juce::String::fromUTF8("{\n  \"a\": \"caf\xc3\xa9\"\r\n}\nlone\rcr\n");
    const juce::File framework = home.home().getChildFile("framework.json");
    ASSERT_TRUE(framework.replaceWithText(text, false, false, "\r\n"));

    using Write = bool (*)(const juce::File&, const juce::String&);
    const std::pair<const char*, Write> writers[]
        = {{"writeWhole", settings::writeWhole}, {"replaceWithText", settings::replaceWithText}};
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const juce::File folder = home.home().getChildFile(name);
        const juce::File f = folder.getChildFile("general.json");
        ASSERT_TRUE(write(f, text));
        juce::MemoryBlock mine;
        juce::MemoryBlock theirs;
        ASSERT_TRUE(f.loadFileAsData(mine) && framework.loadFileAsData(theirs));
        EXPECT_EQ(mine, theirs);
        EXPECT_EQ(jorv::test::modeOf(f), 0600u);
        EXPECT_EQ(jorv::test::modeOf(folder), 0700u) << "a folder made for it";

        ASSERT_EQ(::chmod(f.getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_TRUE(write(f, "{}"));
        EXPECT_EQ(f.loadFileAsString(), "{}");
        EXPECT_EQ(jorv::test::modeOf(f), 0600u);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e :
            std::filesystem::directory_iterator(folder.getFullPathName().toStdString()))
            ++entries;
        EXPECT_EQ(entries, 1u) << "no temporary is left behind";
    }

    const juce::File f = home.home().getChildFile("inputs.json");
    const juce::File victim = home.home().getChildFile("victim");
    ASSERT_TRUE(victim.replaceWithText("not yours"));
    ASSERT_TRUE(victim.createSymbolicLink(f.getSiblingFile("inputs.json.tmp"), true));
    ASSERT_TRUE(settings::writeWhole(f, "{}"));
    EXPECT_EQ(victim.loadFileAsString(), "not yours");
    EXPECT_EQ(f.loadFileAsString(), "{}");

    // The copy of an unreadable file is the user's alone as well.
    f.replaceWithText("garbage");
    EXPECT_EQ(jorv::test::modeOf(settings::keepUnreadable(f)), 0600u);
    ::umask(umaskWas);
}

} // namespace
