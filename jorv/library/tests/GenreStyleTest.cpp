/*
 * Checks how free words and file paths are turned into a fixed vocabulary of genres and styles.
 * The tables come first, because the lookups can only answer with canonical words if the aliases
 * point at entries that exist. Single words are then looked up directly, while paths are cut by
 * tokenizePath into file and folder words and given to detectGenre and detectStyle, which also
 * report a confidence and a source.
 */
#include "jorv/library/GenreStyle.h"

#include <gtest/gtest.h>

#include <set>

using namespace jorv::library;

TEST(GenreStyle, TablesAreCompleteAndAliasesLandOnCanonicalWords)
{
    // A set drops repeats, so its size proves the words distinct as well as complete.
    std::set<std::string> genres(kGenres.begin(), kGenres.end());
    EXPECT_EQ(genres.size(), 19u);
    for (const auto& a : kGenreAliases)
        EXPECT_EQ(genres.count(a.canonical), 1u) << a.alias;

    std::set<std::string> styles;
    // This pass runs before the words are inserted below, since building a std::string from a null
    // pointer is undefined; the ASSERT ends the test first.
    for (int i = 0; i < kStyleCount; ++i)
        ASSERT_NE(kStyles[static_cast<std::size_t>(i)], nullptr) << i;
    // The style table ends with a null entry just past the counted words, so code can walk it
    // without knowing the count.
    EXPECT_EQ(kStyles[kStyleCount], nullptr);
    for (int i = 0; i < kStyleCount; ++i)
        styles.insert(kStyles[static_cast<std::size_t>(i)]);
    EXPECT_EQ(styles.size(), static_cast<std::size_t>(kStyleCount));
    for (const auto& a : kStyleAliases)
        EXPECT_EQ(styles.count(a.canonical), 1u) << a.alias;
}

// Case and separators do not matter, and a genre may stand inside a longer phrase. The first one
// found wins: "Hip Hop House" gives hip-hop. Words without a genre are passed over, so "Deep
// House" gives house, and a phrase with none gives an empty string.
TEST(GenreStyle, CanonicalGenre)
{
    const struct {
        std::string word, genre;
    } cases[] = {
        {"HIP_HOP", "hip-hop"},
        {"hiphop", "hip-hop"},
        {"Hip-Hop", "hip-hop"},
        {"DnB", "drum-and-bass"},
        {"Drum & Bass", "drum-and-bass"},
        {"Drum and Bass", "drum-and-bass"},
        {"DrumAndBass", "drum-and-bass"},
        {"R&B", "soul"},
        {"", ""},
        {"&-_", ""},
        {"Deep House", "house"},
        {"Lo-Fi Hip Hop", "lo-fi"},
        {"UK Garage", "garage"},
        {"Future Bass", ""},
        {"Hip Hop House", "hip-hop"},
        {"Techno/House", "techno"},
        {"Dark Psy", "trance"},
        {"Tech House", "house"},
        {"Bass", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalGenre(c.word), c.genre) << c.word;
}

// A style must match as a whole, unlike a genre: "warm pad" gives nothing although warm is a
// style.
TEST(GenreStyle, CanonicalStyleAndTags)
{
    const struct {
        std::string word, style;
    } cases[] = {
        {"Lo Fi", "lo-fi"},
        {"Distortion", "distorted"},
        {"dusty", "lo-fi"},
        {"warm pad", ""},
        {"DARK", "dark"},
        {"", ""},
        {"303", "acid"},
        {"funk", "funky"},
        {"house", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalStyle(c.word), c.style) << c.word;

    // At most five tags are kept, in the order given, so wet and dry fall off the end. Repeats are
    // dropped after aliases are resolved: "dist" and "distorted" leave one tag.
    EXPECT_EQ(canonicalStyleTags({"dark", "warm", "deep", "hard", "soft", "wet", "dry"}), "dark warm deep hard soft");
    EXPECT_EQ(canonicalStyleTags({"dark", "Dark", "DARK"}), "dark");
    EXPECT_EQ(canonicalStyleTags({"kick", "house", ""}), "");
    EXPECT_EQ(canonicalStyleTags({"warm", "dist", "distorted", "dark"}), "warm distorted dark");
    EXPECT_EQ(canonicalStyleTags({}), "");
}

TEST(GenreStyle, GenreAndStyleFromPaths)
{
    // Words in the file name outrank the folders, and two different genres in the file name cancel
    // out without falling back to the folder: "House_Techno_Loop" under "Trance" gives none.
    // Styles can add up instead, as in "dark lo-fi".
    const struct {
        std::string path;
        std::optional<std::string> genre;
        float genreConf;
        std::optional<std::string> style;
        float styleConf;
    } cases[] = {
        {"Trance/House_Techno_Loop.wav", std::nullopt, 0.0f, std::nullopt, 0.0f},
        {"Deep House/Bass 01.wav", "house", 0.9f, "deep", 0.7f},
        {"Packs/Dark Lo Fi Keys.wav", std::nullopt, 0.0f, "dark lo-fi", 0.85f},
        {"Vintage Soul/Keys 1.wav", "soul", 0.9f, "vintage", 0.7f},
        {"Techno/Acid Techno 303 Line.wav", "techno", 0.95f, "acid", 0.85f},
        {"Hard/Dark Warm Deep Wet Dry Soft.wav", std::nullopt, 0.0f, "dark warm deep wet dry", 0.85f},
        {"DNB Pack/Reese 174.wav", "drum-and-bass", 0.9f, "reese", 0.85f},
        {"DnB Pack/Reese 174.wav", std::nullopt, 0.0f, "reese", 0.85f}, // "DnB" cuts into "Dn" and "B"
    };
    for (const auto& c : cases) {
        const auto t = tokenizePath(c.path);
        const auto g = detectGenre(t.file, t.folders);
        EXPECT_EQ(g.value, c.genre) << c.path;
        EXPECT_FLOAT_EQ(g.confidence, c.genreConf) << c.path;
        // The expected source follows from the confidence: a genre scores 0.95 from the file name
        // and 0.9 from a folder, so 0.92 separates them. Styles score 0.85 and 0.7, split at 0.8
        // below.
        if (c.genre)
            EXPECT_EQ(g.source, c.genreConf > 0.92f ? Source::Filename : Source::Folder) << c.path;
        const auto s = detectStyle(t.file, t.folders);
        EXPECT_EQ(s.value, c.style) << c.path;
        EXPECT_FLOAT_EQ(s.confidence, c.styleConf) << c.path;
        if (c.style)
            EXPECT_EQ(s.source, c.styleConf > 0.8f ? Source::Filename : Source::Folder) << c.path;
    }
}
