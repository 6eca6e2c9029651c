// Scoring and ranking library rows: the fixed points for tempo (as is, doubled or halved),
// key, genres, kind, styles, free words, folder and instrument confidence; refusals; the
// seeded jitter that only reorders rows scoring within 0.9 of each other; the recency penalty
// of exactly one point; the class order of kit pads (own hits, then rows naming another pad,
// then fills) and of one-shot slots; and the blend with harmonic fit for pitched slots.
#include "jorv/pick/Ranking.h"

#include "jorv/library/tests/RowMaker.h"
#include "jorv/library/tests/TagRows.h"
#include "jorv/pick/tests/PickFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace lib = jorv::library;
using lib::Source;
using lib::test::Paths;
using lib::test::pathsOf;
using lib::test::RowMaker;

namespace {

RowMaker plain(const std::string& path, int instrument = 0)
{
    return RowMaker(path).instrument(instrument, 0.0f);
}

// A pad of -1 makes an ordinary slot. Tests that want a kit pad pass 0 or more, which switches
// tempo scoring off and brings in the class order of own hits, other pads' hits and fills.
lib::Slot slotFor(int instrument, int pad = -1)
{
    lib::Slot s;
    s.instrument = instrument;
    s.pad = pad;
    return s;
}

lib::Target tempo(int bpm)
{
    lib::Target t;
    t.bpm = bpm;
    return t;
}

// An empty scale, written {} at the call, leaves t.scale unset, so the brief asks for a root
// alone. A row in A minor then earns the 3 points for its root instead of the 4.5 for root and
// scale together.
lib::Target key(const char* root, std::optional<const char*> scale)
{
    lib::Target t;
    t.root = root;
    if (scale)
        t.scale = *scale;
    return t;
}

// Either genre can be left empty. genres({}, "house") sets just the second one, which lets the
// table check that a match there earns 1.25 and a mismatch costs nothing.
lib::Target genres(std::optional<std::string> g, std::optional<std::string> g2 = std::nullopt)
{
    lib::Target t;
    t.genre = std::move(g);
    t.genre2 = std::move(g2);
    return t;
}

// The tie-break the ranking adds: FNV-1a over the path from the seed, scaled to 0-0.9.
float jitterOf(const std::string& path, unsigned seed)
{
    // The tests predict orders with this copy of the arithmetic, so it has to change together with
    // the ranking's own. The hash relies on unsigned multiplication wrapping at 32 bits.
    std::uint32_t h = static_cast<std::uint32_t>(seed) * 0x9E3779B1u;
    for (const char c : path) {
        // The cast keeps a byte above 127 in the range 128-255. A signed char would be
        // sign-extended and disturb the upper 24 bits of the hash as well, giving another jitter
        // for paths outside ASCII.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    // The remainder is at most 999, so the largest jitter is 0.999 * 0.9 = 0.8991, short of a full
    // point. With only 1000 steps two paths can share a value, so tests that compare jitters must
    // allow for ties.
    return static_cast<float>(h % 1000u) / 1000.0f * 0.9f;
}

// The pointers lead into store.rows, so the store must outlive them and its rows must not be added
// to or moved while a candidate or ranked list is in use.
std::vector<const lib::SampleTags*> all(const lib::TagStore& store)
{
    std::vector<const lib::SampleTags*> rows;
    for (const auto& r : store.rows)
        rows.push_back(&r);
    return rows;
}

} // namespace

// The scores are checked without seed, recency or fit, so each expected number is the plain sum of
// the points. The targets and slots built first are shared by several table rows; changing one
// shifts every case that uses it.
TEST(Ranking, FixedPoints)
{
    // A path under this prefix earns 7 points. The prefix alone, "/p/Packs/", earns none:
    // something has to follow the last slash.
    lib::Folder packs {"p/Packs", "/p/Packs/", 1, 0, 0.0f};
    lib::Target inPacks;
    inPacks.folder = packs;
    // This slot's folder does not hold /p/Packs/a.wav, so the row gets 0 even though the target's
    // folder does. The two folders are not added up or tried in turn.
    lib::Slot elsewhere = slotFor(0);
    elsewhere.folder = lib::Folder {"q", "/q/", 1, 0, 0.0f};
    lib::Slot oneShots = slotFor(11);
    // This flag brings the kind into the score: 2 for a one-shot, -5 for a loop and 0 when the
    // kind is unknown.
    oneShots.preferOneShots = true;
    lib::Target styled;
    // A style tagged on the row earns 2, while one merely found in the path earns 1. "fat" is too
    // short for a path match and counts by tag alone; "go" is too short for a free word, though
    // words of three letters do count.
    styled.styles = {"dark", "fat"};
    styled.words = {"vinyl", "go"};
    lib::Slot slotStyles = slotFor(0);
    // The position decides the weight: warm 3, dark 2, deep 1, and soft, being fourth, nothing. A
    // row tagged "warm deep" gets 3 + 1 = 4, and a path that mentions dark gets 1 instead of 2.
    slotStyles.styles = {"warm", "dark", "deep", "soft"};

    struct Case {
        const char* what;
        lib::SampleTags row;
        lib::Target target;
        lib::Slot slot;
        float score;
    };
    // Tempo is judged by the closest reading. A row at 160 against 120 is 40 off as it stands, 200
    // off doubled and 40 off halved, so the nearest is still too far and the result is -1. At 125
    // against 100 the gap is 25, which costs 2 points but is still accepted. A negative number is
    // therefore not by itself a refusal.
    const Case cases[] = {
        {"nothing asked", plain("/p/x.wav"), {}, {}, 0.0f},
        {"instrument confidence", RowMaker("/p/x.wav").instrument(0, 0.9f), {}, {}, 0.45f},
        {"no instrument", RowMaker("/p/x.wav"), {}, {}, -1.0f},
        {"no path", plain(""), {}, {}, -1.0f},
        // Tempo: as is, doubled or halved, whichever is nearest.
        {"same tempo", plain("/p/x.wav").bpm(121), tempo(120), {}, 6.0f},
        {"doubled", plain("/p/x.wav").bpm(60), tempo(120), {}, 6.0f},
        {"halved", plain("/p/x.wav").bpm(240), tempo(120), {}, 6.0f},
        {"two off", plain("/p/x.wav").bpm(102), tempo(100), {}, 4.0f},
        {"ten off", plain("/p/x.wav").bpm(110), tempo(100), {}, 1.0f},
        {"eleven off", plain("/p/x.wav").bpm(111), tempo(100), {}, -2.0f},
        {"twenty-five off", plain("/p/x.wav").bpm(125), tempo(100), {}, -2.0f},
        {"too far under every reading", plain("/p/x.wav").bpm(160), tempo(120), {}, -1.0f},
        {"kit pads ignore tempo", plain("/p/x.wav").bpm(200).oneShot(), tempo(120), slotFor(0, 0), 0.0f},
        {"no tempo stated", plain("/p/x.wav"), tempo(120), {}, 0.0f},
        // Tempi anywhere in the int range are measured without overflow.
        {"the largest tempo", plain("/p/x.wav").bpm(INT_MAX), tempo(INT_MAX), {}, 6.0f},
        {"the largest tempo doubled", plain("/p/x.wav").bpm(INT_MAX), tempo(120), {}, -1.0f},
        {"the smallest tempo", plain("/p/x.wav").bpm(INT_MIN), tempo(INT_MAX), {}, -1.0f},
        // Key: pitched rows with a stated root only.
        {"same key", plain("/p/x.wav", 11).root("A").scale("minor"), key("A", "minor"), {}, 4.5f},
        {"relative major", plain("/p/x.wav", 11).root("C").scale("major"), key("A", "minor"), {}, 3.0f},
        {"other minor", plain("/p/x.wav", 11).root("D").scale("minor"), key("A", "minor"), {}, 0.0f},
        {"other major", plain("/p/x.wav", 11).root("D").scale("major"), key("A", "minor"), {}, -2.0f},
        {"root only, same", plain("/p/x.wav", 11).root("A"), key("A", "minor"), {}, 3.0f},
        {"root only, other", plain("/p/x.wav", 11).root("B"), key("A", "minor"), {}, -1.5f},
        {"brief without scale", plain("/p/x.wav", 11).root("A").scale("minor"), key("A", {}), {}, 3.0f},
        {"heard root", plain("/p/x.wav", 11).root("B", Source::Audio), key("A", "minor"), {}, 0.0f},
        {"drums have no key", plain("/p/x.wav", 0).root("B"), key("A", "minor"), {}, 0.0f},
        {"no note name", plain("/p/x.wav", 11).root("B"), key("H", "minor"), {}, 0.0f},
        // Genres.
        {"genre", plain("/p/x.wav").genre("house"), genres("house"), {}, 2.5f},
        {"second genre of the row", plain("/p/x.wav").genre("techno").genre2("house"), genres("house"), {}, 1.25f},
        {"another genre", plain("/p/x.wav").genre("techno"), genres("house"), {}, -0.75f},
        {"two other genres", plain("/p/x.wav").genre("techno").genre2("disco"), genres("house"), {}, -0.75f},
        {"only a second genre", plain("/p/x.wav").genre2("house"), genres("house"), {}, 1.25f},
        {"only another second genre", plain("/p/x.wav").genre2("techno"), genres("house"), {}, 0.0f},
        {"no genre, named in the path", plain("/p/Deep HOUSE/x.wav"), genres("house"), {}, 1.5f},
        {"no genre, named in the notes", plain("/p/x.wav").notes("a House groove"), genres("house"), {}, 1.5f},
        {"no genre at all", plain("/p/x.wav"), genres("house"), {}, 0.0f},
        {"the brief's second genre", plain("/p/x.wav").genre("house"), genres({}, "house"), {}, 1.25f},
        {"a second genre never costs", plain("/p/x.wav").genre("techno"), genres({}, "house"), {}, 0.0f},
        // Kind.
        {"one-shot wanted", plain("/p/x.wav", 11).oneShot(), {}, oneShots, 2.0f},
        {"loop not wanted", plain("/p/x.wav", 11).loop(), {}, oneShots, -5.0f},
        {"kind unknown", plain("/p/x.wav", 11), {}, oneShots, 0.0f},
        // Styles and words.
        {"target style", plain("/p/x.wav").style("dark"), styled, {}, 2.0f},
        {"target style mentioned", plain("/p/Darker/x.wav"), styled, {}, 1.0f},
        {"three letters only by style", plain("/p/fat/x.wav"), styled, {}, 0.0f},
        {"three-letter style", plain("/p/x.wav").style("fat"), styled, {}, 2.0f},
        {"free word", plain("/p/Vinyl Kit/x.wav"), styled, {}, 1.0f},
        {"short free word", plain("/p/go/x.wav"), styled, {}, 0.0f},
        {"slot styles weigh 3, 2, 1", plain("/p/x.wav").style("warm deep"), {}, slotStyles, 4.0f},
        {"slot style mentioned", plain("/p/Dark/x.wav"), {}, slotStyles, 1.0f},
        {"fourth slot style", plain("/p/x.wav").style("soft"), {}, slotStyles, 0.0f},
        // Folder: the slot's replaces the target's.
        {"in the folder", plain("/p/Packs/a.wav"), inPacks, {}, 7.0f},
        {"the slot's own folder", plain("/p/Packs/a.wav"), inPacks, elsewhere, 0.0f},
        {"the folder itself", plain("/p/Packs/"), inPacks, {}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(lib::scoreForSlot(c.row, c.target, c.slot), c.score) << c.what;

    // The form without a slot must give the same 2.5 for a genre match as the table gets with a
    // default slot.
    EXPECT_FLOAT_EQ(lib::score(plain("/p/x.wav").genre("house"), genres("house")), 2.5f);
}

// All forty usable rows score 0, so the jitter alone sets their order. That makes the effect of
// the seed visible and lets the final loop check the order against jitterOf.
TEST(Ranking, LimitAndRepeatability)
{
    std::vector<lib::SampleTags> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(plain("/r/" + std::to_string(i) + ".wav"));
    // No instrument is set, so this row scores -1 and must be missing from the result: 41
    // candidates go in and 40 come out, although the limit is 100.
    rows.push_back(RowMaker("/r/refused.wav"));
    const auto store = lib::test::storeWith(rows);
    const auto candidates = all(store);
    const lib::Slot slot = slotFor(0);

    EXPECT_TRUE(lib::rankedOf(candidates, {}, slot, 7, 0, nullptr, nullptr).empty());
    EXPECT_TRUE(lib::rankedOf(candidates, {}, slot, 7, -1, nullptr, nullptr).empty());
    EXPECT_EQ(lib::rankedOf(candidates, {}, slot, 7, 5, nullptr, nullptr).size(), 5u);
    const auto ranked = lib::rankedOf(candidates, {}, slot, 7, 100, nullptr, nullptr);
    EXPECT_EQ(ranked.size(), 40u) << "the refused row is left out";
    // This compares row pointers, so the same seed has to return the very same rows in the same
    // order, not just equal paths.
    EXPECT_EQ(ranked, lib::rankedOf(candidates, {}, slot, 7, 100, nullptr, nullptr));
    EXPECT_NE(pathsOf(ranked), pathsOf(lib::rankedOf(candidates, {}, slot, 8, 100, nullptr, nullptr)))
        << "another seed reorders rows that score alike";

    // Equal scores fall in the order of their jitter.
    for (std::size_t i = 1; i < ranked.size(); ++i)
        EXPECT_GE(jitterOf(ranked[i - 1]->path, 7), jitterOf(ranked[i]->path, 7));
}

TEST(Ranking, JitterNeverCrossesAPointOfScore)
{
    // Row i mentions the first i free words: scores 0 to 5, a point apart, more than the
    // jitter's whole range, so no seed reorders them.
    lib::Target t;
    t.words = {"aaa", "bbb", "ccc", "ddd", "eee"};
    // The words are run together on purpose, since a mention is found anywhere in the path.
    // "/j/aaabbbccc3.wav" holds three of the five words and scores 3. The list climbs by score, so
    // the expected ranking is its reverse, names[5 - i].
    const char* names[] = {"/j/0.wav", "/j/aaa1.wav", "/j/aaabbb2.wav", "/j/aaabbbccc3.wav", "/j/aaabbbcccddd4.wav",
        "/j/aaabbbcccdddeee5.wav"};
    std::vector<lib::SampleTags> rows;
    for (const char* name : names)
        rows.push_back(plain(name));
    const auto store = lib::test::storeWith(rows);
    for (unsigned seed = 0; seed < 200; ++seed) {
        const auto ranked = lib::rankedOf(all(store), t, slotFor(0), seed, 10, nullptr, nullptr);
        // The loop below reads six entries, so a shorter result has to stop the test here.
        ASSERT_EQ(ranked.size(), 6u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ranked[static_cast<std::size_t>(i)]->path, names[5 - i]) << "seed " << seed;
    }
}

TEST(Ranking, ARecentlyServedRowLosesExactlyOnePoint)
{
    // A scores one point more than B; served lately, the two tie and the jitter decides.
    const auto store = lib::test::storeWith({plain("/t/A vinyl.wav"), plain("/t/B.wav")});
    lib::Target t;
    t.words = {"vinyl"};
    lib::RecentRing recent;
    recent.record("/t/A vinyl.wav");
    int aFirst = 0;
    for (unsigned seed = 0; seed < 100; ++seed) {
        const auto plainOrder = lib::rankedOf(all(store), t, slotFor(0), seed, 2, nullptr, nullptr);
        EXPECT_EQ(plainOrder.front()->path, "/t/A vinyl.wav");
        const auto ranked = lib::rankedOf(all(store), t, slotFor(0), seed, 2, &recent, nullptr);
        const bool expectA = jitterOf("/t/A vinyl.wav", seed) > jitterOf("/t/B.wav", seed);
        // Seeds that give both paths the same jitter are skipped, because the order of a full tie
        // is not fixed by this test.
        if (jitterOf("/t/A vinyl.wav", seed) != jitterOf("/t/B.wav", seed))
            EXPECT_EQ(ranked.front()->path == "/t/A vinyl.wav", expectA) << "seed " << seed;
        aFirst += ranked.front()->path == "/t/A vinyl.wav" ? 1 : 0;
    }
    // Both outcomes must turn up over the hundred seeds. With no penalty A would lead all 100
    // times; with a penalty of 2 it would trail by a whole point, more than the jitter can make
    // up, and lead 0 times.
    EXPECT_GT(aFirst, 0);
    EXPECT_LT(aFirst, 100);
}

TEST(Ranking, ClassesComeBeforeScores)
{
    // A snare pad: its own hits, then a hit named for another pad, then fills, whatever they score.
    const auto pads = lib::test::storeWith({
        RowMaker("/d/Snare Roll 4 dark.wav").instrument(2).oneShot().style("dark"),
        RowMaker("/d/Kick_Snare_Layer dark.wav").instrument(2).oneShot().style("dark"),
        RowMaker("/d/Snare_Rim.wav").instrument(2).oneShot(),
    });
    lib::Target dark;
    dark.styles = {"dark"};
    lib::RecentRing recent;
    // The rim hit already lacks the 2 points the others get for "dark", and recency takes one
    // more. It must still come first, and must not be dropped for its low score.
    recent.record("/d/Snare_Rim.wav");
    const Paths order {"/d/Snare_Rim.wav", "/d/Kick_Snare_Layer dark.wav", "/d/Snare Roll 4 dark.wav"};
    for (unsigned seed = 0; seed < 20; ++seed) {
        EXPECT_EQ(pathsOf(lib::rankedOf(all(pads), dark, slotFor(2, 1), seed, 10, nullptr, nullptr)), order);
        EXPECT_EQ(pathsOf(lib::rankedOf(all(pads), dark, slotFor(2, 1), seed, 10, &recent, nullptr)), order)
            << "recency lowers the score, not the class";
    }
    lib::Slot fills = slotFor(2, 1);
    // With fills kept, the roll competes with the rim hit on points, and its 2 for "dark" are more
    // than the jitter can overturn. Only the front row is checked.
    fills.keepFills = true;
    const auto withFills = pathsOf(lib::rankedOf(all(pads), dark, fills, 3, 10, nullptr, nullptr));
    EXPECT_EQ(withFills.front(), "/d/Snare Roll 4 dark.wav") << "a kit that asked for fills ranks them by score";

    // A slot preferring one-shots puts them before loops and rows of unknown kind.
    const auto bass = lib::test::storeWith({
        plain("/b/Packs/unknown.wav", 11),
        plain("/b/plain one-shot.wav", 11).oneShot(),
    });
    lib::Slot oneShots = slotFor(11);
    oneShots.preferOneShots = true;
    lib::Target inPacks;
    // The folder gives the row of unknown kind 7 points against 2 for the one-shot. The one-shot
    // must lead all the same, so the kind is settled before the points are compared.
    inPacks.folder = lib::Folder {"Packs", "/b/Packs/", 1, 0, 0.0f};
    EXPECT_EQ(pathsOf(lib::rankedOf(all(bass), inPacks, oneShots, 1, 10, nullptr, nullptr)),
        (Paths {"/b/plain one-shot.wav", "/b/Packs/unknown.wav"}));
}

TEST(Ranking, PitchedSlotsBlendInTheirFit)
{
    const auto store = lib::test::storeWith({
        plain("/k/rub.wav", 12).loop().style("dark"),
        plain("/k/sits.wav", 12).loop(),
        plain("/k/unmapped.wav", 12).loop(),
    });
    lib::Target dark;
    dark.styles = {"dark"};
    // Only two of the three rows have maps; the lookup returns null for unmapped.wav. The weight
    // of 1.0 lets the fit overrule the 2 style points of rub.wav, whose notes lie a semitone from
    // the bed's A, C and E.
    const auto context = lib::test::fitContext(
        {{"/k/rub.wav", lib::test::offKey("/k/rub.wav")}, {"/k/sits.wav", lib::test::inKey("/k/sits.wav")}},
        {{lib::test::aMinorBed(), 1.0, "bed"}}, 1.0);
    const lib::Slot keys = slotFor(12);

    for (unsigned seed = 0; seed < 10; ++seed) {
        // By score alone the styled row leads; by fit the row that sits with the bed does.
        EXPECT_EQ(lib::rankedOf(all(store), dark, keys, seed, 3, nullptr, nullptr).front()->path, "/k/rub.wav");
        const auto byFit = pathsOf(lib::rankedOf(all(store), dark, keys, seed, 3, nullptr, &context));
        EXPECT_EQ(byFit.front(), "/k/sits.wav") << "seed " << seed;
        // The row without a map is neither dropped nor put last. Its mean fit lies between the
        // other two, so it lands in the middle.
        EXPECT_EQ(byFit.back(), "/k/rub.wav") << "the unmapped row takes the mean fit";
    }

    // Weight 0 is the score again; no maps to fit against, a drum slot or a kit pad change nothing.
    lib::FitContext scoreOnly = context;
    // A weight below zero has to act like 0, not turn the fit around, so the styled row leads
    // again.
    scoreOnly.weight = -2.0;
    EXPECT_EQ(lib::rankedOf(all(store), dark, keys, 1, 3, nullptr, &scoreOnly).front()->path, "/k/rub.wav");
    lib::FitContext nothing = context;
    // With nothing to play against, the whole list must equal the one ranked without a context,
    // not just its first row.
    nothing.against.clear();
    EXPECT_EQ(lib::rankedOf(all(store), dark, keys, 1, 3, nullptr, &nothing),
        lib::rankedOf(all(store), dark, keys, 1, 3, nullptr, nullptr));
    lib::Slot fixedKey = keys;
    // A slot with its own key root is left out of the blend. The same context moves rub.wav from
    // first to last for the plain keys slot, so equal lists here show that the fit was not
    // applied.
    fixedKey.keyRoot = 9;
    EXPECT_EQ(lib::rankedOf(all(store), dark, fixedKey, 1, 3, nullptr, &context),
        lib::rankedOf(all(store), dark, fixedKey, 1, 3, nullptr, nullptr));
    EXPECT_EQ(lib::rankedOf(all(store), dark, slotFor(9), 1, 3, nullptr, &context),
        lib::rankedOf(all(store), dark, slotFor(9), 1, 3, nullptr, nullptr));
}

TEST(Ranking, BandAndRecipePicks)
{
    const auto store = lib::test::storeWith({
        plain("/x/kick.wav", 0).genre("house"),
        plain("/x/kick2.wav", 0).genre("techno"),
        plain("/x/bass.wav", 11).genre("house"),
        plain("/x/keys.wav", 12),
        plain("/x/song.wav", 12).track(),
    });
    // Results are placed by position in the band, not by instrument number: instrument 11 is found
    // at 4 and 12 at 5. A position with no matching row holds null. kick.wav wins with 2.5 for its
    // genre against -0.75 for kick2.wav. song.wav shares the keys' instrument but is marked as a
    // track, and keys.wav must be the one picked.
    const auto band = lib::pickBand(store, genres("house"), 5, nullptr);
    EXPECT_EQ(band[0]->path, "/x/kick.wav");
    EXPECT_EQ(band[1], nullptr);
    EXPECT_EQ(band[4]->path, "/x/bass.wav");
    EXPECT_EQ(band[5]->path, "/x/keys.wav");

    lib::Recipe recipe;
    // Asking for techno turns the kick choice round: kick2.wav now has 2.5 and kick.wav -0.75.
    recipe.target = genres("techno");
    recipe.slots[0] = slotFor(0);
    recipe.slots[1] = slotFor(12);
    // No row has instrument 18 or 3, so these two slots must come back null without disturbing the
    // others. Each pick keeps the index of its slot, and index 4, which the recipe leaves unset,
    // is null too.
    recipe.slots[2] = slotFor(18);
    recipe.slots[3] = slotFor(3);
    const auto picks = lib::pickRecipe(store, recipe, 5, nullptr);
    EXPECT_EQ(picks[0]->path, "/x/kick2.wav");
    EXPECT_EQ(picks[1]->path, "/x/keys.wav");
    EXPECT_EQ(picks[2], nullptr);
    EXPECT_EQ(picks[3], nullptr);
    EXPECT_EQ(picks[4], nullptr);
}
