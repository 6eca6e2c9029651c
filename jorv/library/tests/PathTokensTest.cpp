/*
 * Pins how paths become words, the input of the guesses made from names. tokenize cuts one text
 * into tokens that keep both the original spelling and an ASCII lower-case form. tokenizePath
 * applies it to the file name and to each folder, while condensed and wordsBelowRoot join the
 * words back into one line.
 */
#include "jorv/library/PathTokens.h"

#include <gtest/gtest.h>

using namespace jorv::library;

namespace {
std::vector<std::string> texts(const std::vector<Token>& tokens)
{
    std::vector<std::string> out;
    for (const auto& t : tokens)
        out.push_back(t.text);
    return out;
}
using Words = std::vector<std::string>;
} // namespace

TEST(PathTokens, TokenizeCutsAtSeparatorsAndLowerToUpper)
{
    // Only a lower-case ASCII letter followed by a capital makes a cut, so "120BPM" and "x2Bass"
    // stay whole. An apostrophe and "#" are not separators, which keeps "it's" and "C#m" together.
    // When adding cases, mind that a hex escape swallows any hex digits after it, so a letter from
    // a to f cannot follow one directly.
    const struct {
        std::string text;
        Words words;
    } cases[] = {
        {"", {}},
        {"_-. ()[]{},&+/\\", {}},
        {"Kick__01", {"Kick", "01"}},
        {"MyLoop", {"My", "Loop"}},
        {"myLOOP", {"my", "LOOP"}},
        {"DarkBass", {"Dark", "Bass"}},
        {"BPM 120BPM Cmin x2Bass 8Bars", {"BPM", "120BPM", "Cmin", "x2Bass", "8Bars"}},
        {"C#m_120bpm", {"C#m", "120bpm"}},
        {"\xC3\x89t\xC3\xA9Pad", {"\xC3\x89t\xC3\xA9Pad"}}, // the byte before P belongs to the é
        {"Drum & Bass (Vol.2) [Wet]+{Dry}", {"Drum", "Bass", "Vol", "2", "Wet", "Dry"}},
        {"it's 808#", {"it's", "808#"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(tokenize(c.text)), c.words) << c.text;

    const auto tokens = tokenize("\xC3\x89t\xC3\xA9PAD Bass");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].lower, "\xC3\x89t\xC3\xA9pad"); // non-ASCII bytes untouched
    EXPECT_EQ(tokens[1].lower, "bass");
    EXPECT_EQ(tokens[1].text, "Bass");
}

TEST(PathTokens, ComponentsAndExtensions)
{
    // Empty parts, "." and ".." are dropped rather than resolved: "c/../d" keeps its "c".
    // Backslashes separate as slashes do.
    EXPECT_EQ(detail::components("a//b/./c/../d"), (Words {"a", "b", "c", "d"}));
    EXPECT_EQ(detail::components("C:\\S\\a.wav"), (Words {"C:", "S", "a.wav"}));
    EXPECT_TRUE(detail::components("//").empty());

    // Just one ending goes, and only if it is short and made of ASCII letters or digits: ".final"
    // is cut, ".backup1" is too long. A leading dot starts the name instead of an extension, so
    // ".wav" stays.
    const struct {
        std::string name, stripped;
    } cases[] = {
        {"Kick 01.wav", "Kick 01"},
        {"Pad.Warm", "Pad"},
        {"Loop v1.2.final", "Loop v1.2"},
        {"take.backup1", "take.backup1"},
        {".wav", ".wav"},
        {".loop", ".loop"},
        {"name.", "name."},
        {"Snare.AIFF", "Snare"},
        {"Bass.mp3.asd", "Bass.mp3"},
        {"Noext", "Noext"},
        {"a.w-v", "a.w-v"},
        {"a.\xC3\xA9t", "a.\xC3\xA9t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::stripExtension(c.name), c.stripped) << c.name;
}

TEST(PathTokens, PathSplitsFileFromFoldersNearestFirst)
{
    // Folders come nearest first, but the words inside one folder keep their order: "Deep House"
    // stays "Deep", "House" after "Bass".
    const auto t = tokenizePath("/Users/a/Packs/Deep House/Bass/Sub 1.wav");
    EXPECT_EQ(texts(t.file), (Words {"Sub", "1"}));
    EXPECT_EQ(texts(t.folders), (Words {"Bass", "Deep", "House", "Packs", "a", "Users"}));

    const auto bare = tokenizePath("Kick.wav");
    EXPECT_EQ(texts(bare.file), (Words {"Kick"}));
    EXPECT_TRUE(bare.folders.empty());

    const auto trailing = tokenizePath("Folder/");
    EXPECT_EQ(texts(trailing.file), (Words {"Folder"}));
    EXPECT_TRUE(trailing.folders.empty());

    // folder names keep their dots as separators but never lose an "extension"
    const auto dotted = tokenizePath("Vol.2/Pad.Warm");
    EXPECT_EQ(texts(dotted.file), (Words {"Pad"}));
    EXPECT_EQ(texts(dotted.folders), (Words {"Vol", "2"}));

    const auto empty = tokenizePath("");
    EXPECT_TRUE(empty.file.empty());
    EXPECT_TRUE(empty.folders.empty());
}

TEST(PathTokens, CondensedAndBelowRoot)
{
    // Repeated words are dropped whatever their case, and the first spelling is the one kept.
    EXPECT_EQ(condensed("Drums/drums/DRUMS 2.wav"), "Drums 2");
    EXPECT_EQ(condensed(""), "");
    EXPECT_EQ(condensed("/Packs/Deep.House/Kick Deep.wav"), "Packs Deep Kick"); // folder "extensions" are stripped too

    // The line starts with the root's own last folder name. It falls back to the words of the
    // whole path when the root is "/", is the path itself or does not end at a folder boundary:
    // "/Users/a/Samp" does not hold "/Users/a/Samples".
    const struct {
        std::string root, path, line;
    } cases[] = {
        {"/Users/a/Samples", "/Users/a/Samples/Drums/Kick_Hard.wav", "Samples Drums Kick Hard"},
        {"/Users/a/Samples//", "/Users/a/Samples/Drums/Kick_Hard.wav", "Samples Drums Kick Hard"},
        {"/", "/Users/a/Kick.wav", "Users a Kick"},
        {"/Other", "/Users/a/Kick.wav", "Users a Kick"},
        {"/Users/a/Samples", "/Users/a/Samples", "Users a Samples"},
        {"/Users/a/Samp", "/Users/a/Samples/Kick.wav", "Users a Samples Kick"},
        {"Samples", "Samples\\Kick.wav", "Samples Kick"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordsBelowRoot(c.root, c.path), c.line) << c.root << " | " << c.path;
}
