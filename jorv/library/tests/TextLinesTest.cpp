// Cutting a list of paths into lines at every kind of line end, byte for byte.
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

} // namespace
} // namespace jorv::library::detail
