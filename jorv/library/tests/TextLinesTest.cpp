// Cutting a list of paths into lines at every kind of line end, byte for byte, and telling
// the paths whose bytes the framework's text holds as they are from those it would change.
#include "jorv/library/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace jorv::library::detail {
namespace {

TEST(TextLines, LinesOfAnyEnd)
{
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"/a", {"/a"}},
        {"/a\n/b\n", {"/a", "/b"}},
        {"/a\r\n/b\r/c", {"/a", "/b", "/c"}},
        {"\n\r\n\r", {"", "", ""}},
        {"/a\r\r\n/b", {"/a", "", "/b"}},
        {std::string("/Caf\xe9\x8d\n/x\0y", 11), {"/Caf\xe9\x8d", std::string_view("/x\0y", 4)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesOfAnyEnd(c.text), c.lines) << c.text;
}

TEST(TextLines, PathTextIsStrictUtf8WithoutNul)
{
    struct Case {
        std::string bytes;
        bool text;
    };
    const Case cases[] = {
        {"", true},
        {"/music/kick.wav", true},
        {"/m\xc3\xbcller/\xe2\x82\xac/\xf0\x9f\x8e\xb9.wav", true}, // 2, 3 and 4 bytes
        {"/\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", true}, // U+D7FF, U+E000, U+10FFFF
        {"/caf\xe9.wav", false}, // Latin-1
        {"/caf\xe9", false}, // a lead byte at the very end
        {"/a\xc3", false}, // cut short
        {"/a\xe2\x82", false},
        {"/a\x80-", false}, // a continuation byte alone
        {"/kick.wav\xc0\x80x", false}, // an overlong NUL: the framework cuts the text there
        {"/\xc1\xbf", false}, // overlong
        {"/\xe0\x9f\xbf", false},
        {"/\xf0\x8f\xbf\xbf", false},
        {"/\xed\xa0\x80", false}, // a surrogate
        {"/\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"/\xf8\x88\x80\x80\x80", false}, // five bytes
        {"/\xff", false},
        {"/\xe2\x28\xa1", false}, // a second byte that does not continue
        {std::string("/kick.wav\0.bak", 14), false}, // a NUL
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPathText(c.bytes), c.text) << c.bytes;
}

} // namespace
} // namespace jorv::library::detail
