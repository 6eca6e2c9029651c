// A path from outside the program (a library row, a project's sample, a producer's pick) names
// a file only when its bytes are UTF-8 without NUL and it is absolute: a path the framework's
// text would change (a cut or overlong character, Latin-1, a NUL) names nothing, so that a row
// such as "kick.wav" followed by an overlong NUL never opens "kick.wav". Its log form keeps
// every good byte and marks each bad one with U+FFFD.
#include "services/project/FileKinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct TempFolder {
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("jorv-file-kinds", "", false);
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

std::string bytesOf(const juce::String& text)
{
    return text.toStdString();
}

} // namespace

TEST(FileKinds, OutsidePathsNameAFileOnlyAsUtf8)
{
    TempFolder temp;
    const juce::File kick = temp.folder.getChildFile("kick.wav");
    ASSERT_TRUE(kick.replaceWithText("x"));
    const std::string dir = bytesOf(temp.folder.getFullPathName());
    const std::string umlaut = dir + "/m\xc3\xbcller.wav";

    struct Case {
        std::string path;
        std::optional<std::string> names; // the file's full path, or none
    };
    const Case cases[] = {
        {dir + "/kick.wav", dir + "/kick.wav"},
        {umlaut, umlaut},
        {dir + "/kick.wav\xc0\x80.bak", std::nullopt}, // the framework's text ends at the overlong NUL
        {std::string(dir + "/kick.wav") + std::string("\0.bak", 5), std::nullopt},
        {dir + "/caf\xe9.wav", std::nullopt}, // Latin-1: read as another character
        {dir + "/kick\xe2\x82", std::nullopt}, // cut short at the end
        {dir + "/\xed\xa0\x80.wav", std::nullopt}, // a surrogate
        {"samples/kick.wav", std::nullopt}, // relative: nothing to be relative to
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto file = jorv::ui::outsideFile(c.path);
        ASSERT_EQ(file.has_value(), c.names.has_value()) << c.path;
        if (file)
            EXPECT_EQ(bytesOf(file->getFullPathName()), *c.names) << c.path;
    }
    // What the framework's own reading of the overlong case names: the wrong file.
    const std::string overlong = dir + "/kick.wav\xc0\x80.bak";
    EXPECT_EQ(juce::File(juce::String::fromUTF8(overlong.data(), static_cast<int>(overlong.size()))), kick);
}

TEST(FileKinds, LogFormMarksEachByteThatIsNotUtf8)
{
    const std::string mark = "\xef\xbf\xbd";
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"/m\xc3\xbcller/\xe2\x82\xac.wav", "/m\xc3\xbcller/\xe2\x82\xac.wav"},
        {"/caf\xe9.wav", "/caf" + mark + ".wav"},
        {"/a\xc3", "/a" + mark},
        {"/\xe2\x82\xac\xff\xfe", "/\xe2\x82\xac" + mark + mark},
        {std::string("/a\0b", 4), "/a" + mark + "b"},
        {"/kick\xc0\x80", "/kick" + mark + mark},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesOf(jorv::ui::pathForLog(c.path)), c.shown) << c.path;
}
