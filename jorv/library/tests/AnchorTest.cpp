// The master's kind read from a reply's word: only letters and digits count, in any case and
// with any punctuation; the short forms name their kinds; anything else names nothing.
#include "jorv/library/Anchor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace jorv::library {
namespace {

TEST(AnchorTest, WordsReadAsTheirKinds)
{
    struct Case {
        std::string_view word;
        std::optional<Anchor> anchor;
    };
    const Case cases[] = {
        {"POLY LOOP", Anchor::polyLoop}, {"poly loop", Anchor::polyLoop}, {"Poly_Loop", Anchor::polyLoop},
        {"POLY-LOOP", Anchor::polyLoop}, {"mono loop", Anchor::monoLoop}, {"Bass Line", Anchor::bassMelody},
        {"bass", Anchor::bassMelody}, {"BASS MELODY", Anchor::bassMelody}, {"main_melody", Anchor::mainMelody},
        {"melody", Anchor::mainMelody}, {"chords", Anchor::chordProgression},
        {"Chord Progression", Anchor::chordProgression}, {"auto", Anchor::automatic}, {"", std::nullopt},
        {"CHORD", std::nullopt}, {"LEAD", std::nullopt},
        {"poly\xc3\xa9loop", Anchor::polyLoop}, // bytes above 0x7f are dropped like punctuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseAnchor(c.word), c.anchor) << c.word;
}

TEST(AnchorTest, NamesAndLoopKinds)
{
    EXPECT_STREQ(anchorName(Anchor::chordProgression), "CHORD PROGRESSION");
    EXPECT_STREQ(anchorName(static_cast<Anchor>(9)), "AUTO");
    EXPECT_TRUE(isLoopAnchor(Anchor::monoLoop));
    EXPECT_FALSE(isLoopAnchor(Anchor::mainMelody));
}

} // namespace
} // namespace jorv::library
