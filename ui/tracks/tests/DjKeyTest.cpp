// The DJ key on the engine's players, with songs whose analyses have landed and no window:
// these tests prove that LINK moves a song by the shortest shift into the bar's key and keeps
// its detune, and follows the bar within the poll; that KEY by hand drops the detune and LINK;
// that PITCH by hand releases LINK only when it crosses the linked semitone; and that every
// move of the pitch goes through the master section's pitch log and syncs the strip; and that
// each player's mapped KEY value covers -6 ... +6 and its LINK and MASTER targets act.
#include "app/widgets/MapTargets.h"
#include "ui/tracks/tests/DeckRig.h"

#include <gtest/gtest.h>

namespace djkey_test {
namespace {

using jorv::ui::test::DeckRig;

// A deck on the player playing a song whose landed analysis has this key.
void song(DeckRig& r, int player, int tonic, bool minor)
{
    const auto i = static_cast<std::size_t>(player);
    const std::string path = "/songs/" + std::to_string(player) + ".wav";
    r.decks.memos[i].loaded = jorv::test::makeSample(std::vector<float>(100, 0.1f));
    r.player(player).deck.hasSong.set(1); // as the deck says once it holds the song
    r.decks.memos[i].path = path;
    auto& result = r.shelf.results[path];
    result.path = path;
    result.analysedNow = true;
    result.keyTonic = tonic;
    result.keyMinor = minor;
}

float pitch(DeckRig& r, int player)
{
    return r.player(player).pitchSemitones.get();
}

TEST(DjKeyTest, LinkFollowsTheBarByTheShortestShift)
{
    DeckRig r;
    r.keyHost.bar = {0, 1, false}; // C major
    struct Case {
        int tonic;
        bool minor;
        float shift;
    };
    const Case cases[] = {{4, false, -4.0f}, {9, true, 0.0f}, {0, false, 0.0f}, {7, false, 5.0f}, {6, false, 6.0f}};
    int p = 0;
    for (const Case& c : cases) {
        song(r, p, c.tonic, c.minor);
        r.djKey.keyLink(p, true);
        EXPECT_FLOAT_EQ(pitch(r, p), c.shift) << c.tonic << (c.minor ? "m" : "");
        ++p;
    }
    EXPECT_EQ(r.keyHost.pitchLogs, (std::vector<int> {0, 3, 4})) << "each move is logged, and only a move";
    EXPECT_EQ(r.keyHost.faces[0].shift, -4) << "the strip's pitch block shows the shift";
    EXPECT_TRUE(r.keyHost.faces[0].linked);

    // LINK off keeps the detune and drops the whole semitones; KEY by hand drops both.
    r.player(0).pitchSemitones.set(-3.7f); // linked at -4 with +0.3
    r.djKey.keyLink(0, false);
    EXPECT_NEAR(pitch(r, 0), 0.3f, 1e-5f);
    r.djKey.keyLink(0, true);
    EXPECT_NEAR(pitch(r, 0), -3.7f, 1e-5f);
    r.djKey.keyShift(0, 2);
    EXPECT_FLOAT_EQ(pitch(r, 0), 2.0f);
    EXPECT_FALSE(r.djKey.linked[0]);
    EXPECT_TRUE(r.log().contains(juce::String::fromUTF8("key: strip 1 \xc2\xb7 KEY by hand +2 \xc2\xb7 LINK off")));

    // The bar moves: linked songs follow within the poll.
    r.keyHost.bar = {2, 1, false};
    r.djKey.poll();
    EXPECT_FLOAT_EQ(pitch(r, 1), 2.0f) << "A minor into D major";
}

TEST(DjKeyTest, HandPitchReleasesLinkOnlyAcrossTheSemitone)
{
    DeckRig r;
    r.keyHost.bar = {2, 1, false}; // D major
    song(r, 0, 0, false); // C major: linked at +2
    r.djKey.keyLink(0, true);
    ASSERT_FLOAT_EQ(pitch(r, 0), 2.0f);
    r.player(0).pitchSemitones.set(2.4f);
    r.djKey.handPitch(0);
    EXPECT_TRUE(r.djKey.linked[0]);
    r.player(0).pitchSemitones.set(2.6f);
    r.djKey.handPitch(0);
    EXPECT_FALSE(r.djKey.linked[0]);
    EXPECT_TRUE(r.log().contains(
        juce::String::fromUTF8("key: strip 1 \xc2\xb7 PITCH by hand +2.60 crossed the linked +2 \xc2\xb7 LINK off")));
}

TEST(DjKeyTest, MappedKeyValues)
{
    DeckRig r;
    r.keyHost.bar = {0, 1, false}; // C major
    jorv::ui::MapRegistry registry;
    r.djKey.registerTargets(registry);
    song(r, 6, 0, false);
    struct Case {
        float v;
        float pitch;
    };
    for (const Case& c : {Case {0.5f, 0.0f}, Case {-1.0f, -6.0f}, Case {1.0f, 6.0f}, Case {0.75f, 3.0f}}) {
        registry.set("p7.keyshift", c.v);
        EXPECT_FLOAT_EQ(pitch(r, 6), c.pitch) << c.v;
    }
    EXPECT_FLOAT_EQ(registry.find("p7.keyshift")->get(), 0.75f);
    registry.set("p7.keylink", 1.0f);
    EXPECT_TRUE(r.djKey.linked[6]);
    EXPECT_FLOAT_EQ(pitch(r, 6), 0.0f) << "C major in C major";
    EXPECT_FLOAT_EQ(registry.find("p7.keylink")->get(), 1.0f);
    registry.set("p7.keymaster", 1.0f);
    EXPECT_FLOAT_EQ(registry.find("p7.keymaster")->get(), 1.0f);
    EXPECT_EQ(registry.find("p24.keymaster")->group, "DJ KEY");
}

} // namespace
} // namespace djkey_test
