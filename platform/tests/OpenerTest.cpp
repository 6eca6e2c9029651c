// The opener hands only web links and existing folders to the desktop, always as an argument
// list for "xdg-open": addresses that carry user-info, white space, quotes or another scheme,
// and paths that are files, missing or empty, never reach it.
#include "platform/Opener.h"

#include <gtest/gtest.h>

#include <vector>

namespace jorv::platform {
namespace {

struct Captured {
    std::vector<juce::StringArray> calls;
    Captured()
    {
        setLauncherForTests([this](const juce::StringArray& a) {
            calls.push_back(a);
            return true;
        });
    }
    ~Captured() { setLauncherForTests({}); }
};

TEST(Opener, OnlyWebLinksReachTheBrowser)
{
    struct Case {
        const char* address;
        bool web;
    };
    const Case cases[] = {
        {"https://share.example.org/play?s=ab12", true},
        {"http://127.0.0.1:8080/play", true},
        {"HTTPS://example.org", true},
        {"file:///etc/passwd", false},
        {"https://user:pw@example.org/", false},
        {"https://@example.org/", false},
        {"https://example.org/a b", false},
        {"https://example.org/\"x", false},
        {"https://example.org/\nx", false},
        {"javascript:alert(1)", false},
        {"https:example.org", false},
        {"https://", false},
        {"-h", false},
        {"", false},
    };
    Captured captured;
    for (const Case& c : cases) {
        EXPECT_EQ(isWebLink(c.address), c.web) << c.address;
        EXPECT_EQ(openWebLink(c.address), c.web) << c.address;
    }
    ASSERT_EQ(captured.calls.size(), 3u);
    EXPECT_EQ(captured.calls[0], (juce::StringArray {"xdg-open", "https://share.example.org/play?s=ab12"}));
}

TEST(Opener, OnlyExistingFoldersReachTheFileManager)
{
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("a file; rm -rf x.txt");
    ASSERT_TRUE(file.replaceWithText("x"));

    Captured captured;
    EXPECT_TRUE(showFolder(folder));
    EXPECT_FALSE(showFolder(file));
    EXPECT_FALSE(showFolder(folder.getChildFile("missing")));
    EXPECT_FALSE(showFolder(juce::File()));
    ASSERT_EQ(captured.calls.size(), 1u);
    EXPECT_EQ(captured.calls[0], (juce::StringArray {"xdg-open", folder.getFullPathName()}));
    folder.deleteRecursively();
}

} // namespace
} // namespace jorv::platform
