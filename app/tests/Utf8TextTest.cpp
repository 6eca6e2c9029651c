// fromUtf8, the one way bytes from outside become text: well-formed UTF-8 comes through as it
// is, and every byte of a hostile form (overlong, surrogate, beyond U+10FFFF, cut short, a
// stray continuation, a NUL) shows as U+FFFD. Each case is read from a heap block of exactly
// its size, so that a read past the given length is one the address sanitizer reports, and
// once more as the front of a longer text whose next bytes would complete the form. Paths are
// refused whole instead, and a file's byte-order mark is dropped; JSON files read as strict
// text; a runtime folder named by the environment in bytes that are not path text is passed
// over for the private fallback.
#include "app/Utf8Text.h"

#include "app/JsonRead.h"
#include "app/SettingsIo.h"
#include "app/TempFiles.h"
#include "app/tests/TestHome.h"
#include "jorv/library/TextLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

const std::string kBad = "\xef\xbf\xbd"; // U+FFFD

std::string bad(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += kBad;
    return s;
}

// The bytes of the text fromUtf8 gives for `bytes`, read from a block of exactly their size.
std::string shown(std::string_view bytes)
{
    const std::unique_ptr<char[]> block(new char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    return jorv::ui::fromUtf8(std::string_view(block.get(), bytes.size())).toStdString();
}

TEST(Utf8Text, WellFormedTextComesThroughAndEveryHostileByteShowsAsReplacement)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"nothing", "", ""},
        {"ASCII", "/music/kick.wav", "/music/kick.wav"},
        {"2, 3 and 4 bytes", "m\xc3\xbcller \xe2\x82\xac \xf0\x9f\x8e\xb9",
            "m\xc3\xbcller \xe2\x82\xac \xf0\x9f\x8e\xb9"},
        {"the edges", "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf"},
        {"a byte-order mark is a character", "\xef\xbb\xbf", "\xef\xbb\xbf"},
        {"overlong '<'",
            "a\xc0\xbc"
            "b",
            "a" + bad(2) + "b"},
        {"overlong '/'", "\xc0\xaf..\xc0\xaf", bad(2) + ".." + bad(2)},
        {"overlong NUL", "x\xc0\x80y", "x" + bad(2) + "y"},
        {"C1 lead", "\xc1\xbf", bad(2)},
        {"overlong three bytes", "\xe0\x80\x80", bad(3)},
        {"overlong three bytes, highest", "\xe0\x9f\xbf", bad(3)},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", bad(4)},
        {"surrogate", "\xed\xa0\x80", bad(3)},
        {"low surrogate", "\xed\xbf\xbf", bad(3)},
        {"above U+10FFFF", "\xf4\x90\x80\x80", bad(4)},
        {"F5 lead", "\xf5\x80\x80\x80", bad(4)},
        {"five bytes", "\xf8\x88\x80\x80\x80", bad(5)},
        {"FF", "\xff", bad(1)},
        {"a continuation byte alone",
            "a\x80"
            "b",
            "a" + bad(1) + "b"},
        {"two bytes cut at the end", "ab\xc3", "ab" + bad(1)},
        {"three bytes cut at the end", "ab\xe2\x82", "ab" + bad(2)},
        {"four bytes cut at the end", "ab\xf0\x9f\x8e", "ab" + bad(3)},
        {"a lead byte at the very end", "ab\xf0", "ab" + bad(1)},
        {"cut short before ASCII", "\xe2\x28\xa1", bad(1) + "(" + bad(1)},
        {"a third byte that does not continue", "\xe2\x82(", bad(2) + "("},
        {"Latin-1", "Caf\xe9 set", "Caf" + bad(1) + " set"},
        {"a NUL would end the text", std::string("a\0b", 3), "a" + bad(1) + "b"},
        {"good text after bad", "\xff\xc3\xa9", bad(1) + "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        const std::string got = shown(c.bytes);
        EXPECT_EQ(got, c.text) << c.what;
        // What comes out is always strict UTF-8, measured as it was built.
        EXPECT_TRUE(jorv::library::detail::isPathText(got)) << c.what;
        EXPECT_EQ(jorv::ui::fromUtf8(c.bytes).getNumBytesAsUTF8(), c.text.size()) << c.what;
    }
}

TEST(Utf8Text, NothingPastTheGivenLengthIsRead)
{
    // The bytes after the view would complete each character cut short inside it.
    const std::string whole = "/a\xe2\x80\x94\xf0\x9f\x8e\xb9";
    EXPECT_EQ(jorv::ui::fromUtf8(std::string_view(whole).substr(0, 4)).toStdString(), "/a" + bad(2));
    EXPECT_EQ(jorv::ui::fromUtf8(std::string_view(whole).substr(0, 8)).toStdString(), "/a\xe2\x80\x94" + bad(3));
    EXPECT_EQ(jorv::ui::fromUtf8(std::string_view(whole).substr(0, 9)).toStdString(), whole);
    EXPECT_TRUE(jorv::ui::fromUtf8(std::string_view(whole).substr(0, 0)).isEmpty());
    EXPECT_TRUE(jorv::ui::fromUtf8(std::string_view()).isEmpty());
}

TEST(Utf8Text, PathsAreRefusedWholeAndFilesLoseTheirByteOrderMark)
{
    EXPECT_EQ(jorv::ui::pathFromUtf8("/m/M\xc3\xbcller"), jorv::ui::fromUtf8("/m/M\xc3\xbcller"));
    const std::string refused[] = {"/m/a\xc0\xbc", "/m/\xed\xa0\x80", "/m/caf\xe9", std::string("/m/a\0b", 6)};
    for (const std::string& path : refused)
        EXPECT_FALSE(jorv::ui::pathFromUtf8(path)) << path;
    // The framework's own strings may hold such bytes: they are checked again.
    const std::string overlong = "/m/a\xc0\xbc";
    EXPECT_FALSE(jorv::ui::checkedPath(juce::String::fromUTF8(overlong.data(), static_cast<int>(overlong.size()))));
    EXPECT_EQ(
        jorv::ui::checkedText(juce::String::fromUTF8(overlong.data(), static_cast<int>(overlong.size()))).toStdString(),
        "/m/a" + bad(2));

    EXPECT_EQ(jorv::ui::fromUtf8File("\xef\xbb\xbf{\"a\":1}").toStdString(), "{\"a\":1}");
    EXPECT_EQ(jorv::ui::fromUtf8File("\xef\xbb\xbf").toStdString(), "");
    EXPECT_EQ(jorv::ui::fromUtf8File("\xef\xbb").toStdString(), bad(2));
    EXPECT_EQ(jorv::ui::fromUtf8File("x\xef\xbb\xbf").toStdString(), "x\xef\xbb\xbf") << "only at the start";
}

TEST(Utf8Text, FilesAreReadToTheirEnd)
{
    jorv::test::ScopedHome home;
    const juce::File file = home.home().getChildFile("words.txt");
    const std::string bytes = "\xef\xbb\xbf"
                              "Caf\xe9\r\nM\xc3\xbcller";
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    EXPECT_EQ(jorv::ui::loadUtf8File(file).toStdString(), "Caf" + bad(1) + "\r\nM\xc3\xbcller");
    EXPECT_TRUE(jorv::ui::loadUtf8File(home.home().getChildFile("missing.txt")).isEmpty());
    EXPECT_TRUE(jorv::ui::loadUtf8File(home.home()).isEmpty()) << "a folder is no file";
    // The kernel's files claim no size and are read all the same.
    EXPECT_TRUE(jorv::ui::loadUtf8File(juce::File("/proc/meminfo")).contains("MemTotal:"));
}

// The settings files and every other JSON file are read as strict text: a value holding an
// overlong form (which the framework's own reading kept as it was, so that the JSON reader
// refused the whole file) reads with U+FFFD in its place, and a byte-order mark is dropped.
TEST(Utf8Text, JsonFilesAreReadAsStrictText)
{
    jorv::test::ScopedHome home;
    const juce::File file = home.home().getChildFile("settings.json");
    const std::string bytes = "\xef\xbb\xbf{\"name\": \"a\xc0\xbc"
                              "b\", \"n\": 3}";
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));

    const juce::var settings = jorv::ui::settings::readObject(file);
    ASSERT_TRUE(jorv::ui::settings::isObject(settings));
    EXPECT_EQ(settings["name"].toString().toStdString(), "a" + bad(2) + "b");
    EXPECT_EQ(static_cast<int>(settings["n"]), 3);

    juce::String text, error;
    ASSERT_TRUE(jorv::ui::loadJsonText(file, text, error)) << error;
    juce::var json;
    ASSERT_TRUE(jorv::ui::readJson(text, json, error)) << error;
    EXPECT_EQ(json["name"].toString().toStdString(), "a" + bad(2) + "b");
}

TEST(Utf8Text, ARuntimeFolderNamedInBytesThatAreNoPathTextIsPassedOver)
{
    jorv::test::ScopedHome home;
    std::optional<std::string> old;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"))
        old = v;
    // A folder of the runtime's kind, ours and closed, but named with an overlong '<'.
    const std::string runtime = home.home().getFullPathName().toStdString() + "/run\xc0\xbc";
    ASSERT_TRUE(std::filesystem::create_directory(runtime));
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    juce::String error;
    const juce::File folder = jorv::ui::privateTempFolder(&error);
    if (old)
        ::setenv("XDG_RUNTIME_DIR", old->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(folder.isDirectory()) << error;
    EXPECT_EQ(folder, home.home().getChildFile(".cache/Jorv Studio/tmp"));
}

} // namespace
