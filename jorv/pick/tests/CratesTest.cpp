// Crates: a crate interleaves the head (the best rows, with up to two one-shots and two loops
// among them) with the wild picks (a seeded draw that prefers untagged rows and rows not
// served lately, never refused rows or head rows), holds no row twice, repeats for a seed and
// salt, and grows by the rest of the ranking when deep. Heard-loop slots take ten ranked
// loops fitted to their best one; top loops leave out loops with a kick and drum loops are
// ordered by their swing; kit pads draw only from their own candidates; pitched picks join
// the maps the following slots are fitted against. A request on another thread builds its
// crates on a snapshot of the library while the live store keeps merging rows.
#include "jorv/pick/Crates.h"

#include "jorv/library/KitPadTable.h"
#include "jorv/library/LibrarySnapshot.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/library/tests/RowMaker.h"
#include "jorv/pick/Ranking.h"
#include "jorv/pick/tests/PickFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace lib = jorv::library;
using lib::CrateDepth;
using lib::CrateEntry;
using lib::Voicing;
using lib::test::RowMaker;

namespace {

using Crate = std::vector<CrateEntry>;

lib::Slot slotFor(int instrument)
{
    lib::Slot s;
    s.instrument = instrument;
    return s;
}

std::vector<std::string> paths(const Crate& crate)
{
    std::vector<std::string> out;
    for (const CrateEntry& e : crate)
        out.push_back(e.tags->path);
    return out;
}

std::vector<std::string> pathsWhere(const Crate& crate, bool wild)
{
    std::vector<std::string> out;
    for (const CrateEntry& e : crate)
        if (e.wild == wild)
            out.push_back(e.tags->path);
    return out;
}

bool untagged(const lib::SampleTags& row)
{
    return !row.genre.value && !row.genre2.value && !row.style.value;
}

void expectNoRowTwice(const Crate& crate)
{
    std::set<const lib::SampleTags*> seen;
    for (const CrateEntry& e : crate)
        EXPECT_TRUE(seen.insert(e.tags).second) << e.tags->path;
}

Crate mix(const lib::TagStore& store, const lib::Target& target, const lib::Slot& slot, unsigned seed,
    unsigned salt, const lib::RecentRing* recent = nullptr, CrateDepth depth = CrateDepth::standard)
{
    return lib::mixCrate(store, target, slot, seed, recent, salt, nullptr, nullptr, depth);
}

// Bass rows: four tagged rows of unknown kind that score high, two one-shots and two loops
// that score nothing, and untagged rows of unknown kind; a few 808s in the same family.
lib::TagStore bassStore(int untaggedRows = 12)
{
    std::vector<lib::SampleTags> rows;
    for (int i = 0; i < 4; ++i)
        rows.push_back(RowMaker("/b/Top " + std::to_string(i) + ".wav").instrument(11).style("dark"));
    rows.push_back(RowMaker("/b/One 1.wav").instrument(11).oneShot().genre("techno"));
    rows.push_back(RowMaker("/b/One 2.wav").instrument(11).oneShot().genre("techno"));
    rows.push_back(RowMaker("/b/Loop 1.wav").instrument(11).loop().genre("techno"));
    rows.push_back(RowMaker("/b/Loop 2.wav").instrument(11).loop().genre("techno"));
    for (int i = 0; i < untaggedRows; ++i)
        rows.push_back(RowMaker("/b/Plain " + std::to_string(i) + ".wav").instrument(11));
    for (int i = 0; i < 3; ++i)
        rows.push_back(RowMaker("/b/808 " + std::to_string(i) + ".wav").instrument(10));
    return lib::test::storeWith(rows);
}

lib::Target darkTarget()
{
    lib::Target t;
    t.styles = {"dark"};
    return t;
}

} // namespace

TEST(Crates, NoInstrumentNoCrate)
{
    const auto store = bassStore();
    EXPECT_TRUE(mix(store, {}, slotFor(18), 1, 1).empty());
    EXPECT_TRUE(mix(store, {}, slotFor(-1), 1, 1).empty());
    EXPECT_TRUE(mix(lib::TagStore {}, {}, slotFor(11), 1, 1).empty());
}

TEST(Crates, HeadAndWildInterleave)
{
    const auto store = bassStore();
    const Crate crate = mix(store, darkTarget(), slotFor(11), 3, 1);
    ASSERT_EQ(crate.size(), 10u);
    for (std::size_t i = 0; i < crate.size(); ++i)
        EXPECT_EQ(crate[i].wild, i % 2 == 1) << i;
    expectNoRowTwice(crate);

    // Both one-shots and both loops are in the head though four rows rank above them; the
    // fifth head row is the best of those four.
    const auto ranked = lib::rankedOf(lib::slotCandidates(store, slotFor(11)), darkTarget(), slotFor(11), 3, 100,
        nullptr, nullptr);
    std::vector<std::string> head = pathsWhere(crate, false);
    EXPECT_EQ(head.front(), ranked.front()->path);
    std::sort(head.begin(), head.end());
    EXPECT_EQ(head,
        (std::vector<std::string> {"/b/Loop 1.wav", "/b/Loop 2.wav", "/b/One 1.wav", "/b/One 2.wav", ranked.front()->path}));

    // The wild picks are untagged rows when there are enough of them.
    for (const CrateEntry& e : crate)
        if (e.wild)
            EXPECT_TRUE(untagged(*e.tags)) << e.tags->path;

    // With one wild pick possible the rest of the head follows.
    const auto small = lib::test::storeWith({RowMaker("/s/a.wav").instrument(14).oneShot().style("dark"),
        RowMaker("/s/b.wav").instrument(14).style("dark"), RowMaker("/s/c.wav").instrument(14).style("dark"),
        RowMaker("/s/d.wav").instrument(14).style("dark"), RowMaker("/s/e.wav").instrument(14).style("dark"),
        RowMaker("/s/f.wav").instrument(14).style("dark"), RowMaker("/s/Song.wav").instrument(14).track()});
    const Crate few = mix(small, darkTarget(), slotFor(14), 3, 1);
    ASSERT_EQ(few.size(), 6u);
    EXPECT_EQ((std::vector<bool> {few[0].wild, few[1].wild, few[2].wild, few[3].wild, few[4].wild, few[5].wild}),
        (std::vector<bool> {false, true, false, false, false, false}));
    EXPECT_NE(std::find(few.begin(), few.end(), CrateEntry {small.find("/s/a.wav"), false}), few.end())
        << "the only one-shot is in the head";
}

TEST(Crates, RepeatableForASeedAndSalt)
{
    const auto store = bassStore(40);
    const Crate a = mix(store, darkTarget(), slotFor(11), 11, 4);
    EXPECT_EQ(a, mix(store, darkTarget(), slotFor(11), 11, 4));

    int wildChanged = 0;
    for (unsigned salt = 5; salt < 15; ++salt) {
        const Crate b = mix(store, darkTarget(), slotFor(11), 11, salt);
        EXPECT_EQ(pathsWhere(b, false), pathsWhere(a, false)) << "the salt leaves the head alone";
        wildChanged += pathsWhere(b, true) != pathsWhere(a, true) ? 1 : 0;
    }
    EXPECT_GT(wildChanged, 5);

    int headChanged = 0;
    for (unsigned seed = 12; seed < 22; ++seed)
        headChanged += pathsWhere(mix(store, darkTarget(), slotFor(11), seed, 4), false) != pathsWhere(a, false) ? 1 : 0;
    EXPECT_GT(headChanged, 0) << "the seed's jitter reaches the head";
}

TEST(Crates, WildPicksAvoidRefusedAndRecentRows)
{
    std::vector<lib::SampleTags> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(RowMaker("/w/Best " + std::to_string(i) + ".wav").instrument(14).style("dark").bpm(120));
    for (int i = 0; i < 30; ++i)
        rows.push_back(RowMaker("/w/Plain " + std::to_string(i) + ".wav").instrument(14).bpm(121));
    for (int i = 0; i < 3; ++i)
        rows.push_back(RowMaker("/w/Tagged " + std::to_string(i) + ".wav").instrument(14).genre("soul").bpm(120));
    for (int i = 0; i < 10; ++i)
        rows.push_back(RowMaker("/w/Far " + std::to_string(i) + ".wav").instrument(14).bpm(300));
    const auto store = lib::test::storeWith(rows);
    lib::Target t = darkTarget();
    t.bpm = 120;
    lib::RecentRing recent;
    for (int i = 0; i < 25; ++i)
        recent.record("/w/Plain " + std::to_string(i) + ".wav");

    for (unsigned seed = 0; seed < 10; ++seed) {
        const Crate crate = mix(store, t, slotFor(14), seed, 2, &recent);
        std::vector<std::string> wild = pathsWhere(crate, true);
        std::sort(wild.begin(), wild.end());
        EXPECT_EQ(wild,
            (std::vector<std::string> {"/w/Plain 25.wav", "/w/Plain 26.wav", "/w/Plain 27.wav", "/w/Plain 28.wav",
                "/w/Plain 29.wav"}))
            << "seed " << seed;
    }
    // Without the ring any untagged row may come, but never a refused one.
    std::set<std::string> drawn;
    for (unsigned salt = 0; salt < 40; ++salt)
        for (const auto& p : pathsWhere(mix(store, t, slotFor(14), 1, salt), true))
            drawn.insert(p);
    for (const auto& p : drawn) {
        EXPECT_EQ(p.find("/w/Far"), std::string::npos) << p;
        EXPECT_EQ(p.find("/w/Tagged"), std::string::npos) << "untagged rows come first: " << p;
    }
    EXPECT_GT(drawn.size(), 10u);
}

TEST(Crates, DeepCratesAddTheRestOfTheRanking)
{
    const auto store = bassStore();
    const Crate standard = mix(store, darkTarget(), slotFor(11), 3, 1);
    const Crate deep = mix(store, darkTarget(), slotFor(11), 3, 1, nullptr, CrateDepth::deep);
    ASSERT_GT(deep.size(), standard.size());
    EXPECT_TRUE(std::equal(standard.begin(), standard.end(), deep.begin()));
    expectNoRowTwice(deep);
    EXPECT_EQ(deep.size(), lib::slotCandidates(store, slotFor(11)).size() + 0u) << "every candidate once";
    for (std::size_t i = standard.size(); i < deep.size(); ++i)
        EXPECT_FALSE(deep[i].wild);
}

TEST(Crates, HeardLoopSlotsFitTheRestToTheirBestLoop)
{
    std::vector<lib::SampleTags> rows;
    rows.push_back(RowMaker("/h/best.wav").instrument(12).loop().voicing(Voicing::Poly).style("dark"));
    rows.push_back(RowMaker("/h/sits.wav").instrument(12).loop().voicing(Voicing::Poly));
    rows.push_back(RowMaker("/h/rubs.wav").instrument(12).loop().voicing(Voicing::Poly).genre("soul"));
    for (int i = 0; i < 12; ++i)
        rows.push_back(RowMaker("/h/unmapped " + std::to_string(i) + ".wav").instrument(12).loop().voicing(Voicing::Poly));
    rows.push_back(RowMaker("/h/named.wav").instrument(12).loop().voicing(Voicing::Poly, lib::Source::Filename));
    const auto store = lib::test::storeWith(rows);
    lib::Slot heard = slotFor(12);
    heard.voicing = Voicing::Poly;

    const Crate plain = mix(store, darkTarget(), heard, 1, 1);
    EXPECT_EQ(plain.size(), lib::kHeardCrate);
    for (const CrateEntry& e : plain)
        EXPECT_FALSE(e.wild);

    // rubs.wav is tagged soul, which scores nothing here; fitted to best.wav it comes last.
    const auto context = lib::test::fitContext({{"/h/best.wav", lib::test::inKey("/h/best.wav")},
                                                   {"/h/sits.wav", lib::test::inKey("/h/sits.wav")},
                                                   {"/h/rubs.wav", lib::test::offKey("/h/rubs.wav")}},
        {}, 1.0);
    const Crate fitted = lib::mixCrate(store, darkTarget(), heard, 1, nullptr, 1, &context, nullptr, CrateDepth::deep);
    ASSERT_EQ(fitted.size(), lib::kHeardCrate) << "no deep extension";
    EXPECT_EQ(fitted[0].tags->path, "/h/best.wav");
    EXPECT_EQ(fitted[1].tags->path, "/h/sits.wav");
    for (const CrateEntry& e : fitted)
        EXPECT_NE(e.tags->path, "/h/rubs.wav") << "the row that rubs the best loop falls out of the ten";
}

TEST(Crates, TopLoopsWithoutKickAndDrumLoopsBySwing)
{
    std::map<std::string, jorv::groove::Groove> grooves;
    const auto groove = [&](const std::string& path, bool kick, double swing8, double swing16 = 50.0, int offHits = 0) {
        jorv::groove::Groove g;
        g.kick = kick;
        g.bars = 2;
        g.swing8 = swing8;
        g.swing16 = swing16;
        for (std::size_t s = 1; s < 16; s += 2)
            g.hits[s] = static_cast<std::uint16_t>(offHits);
        grooves[path] = g;
    };
    std::vector<lib::SampleTags> rows;
    // Top loops: the best-scoring one has a kick.
    rows.push_back(RowMaker("/t/kick.wav").instrument(8).loop().style("dark"));
    groove("/t/kick.wav", true, 50);
    rows.push_back(RowMaker("/t/unheard.wav").instrument(8).loop().genre("house"));
    rows.push_back(RowMaker("/t/clean 1.wav").instrument(8).loop());
    groove("/t/clean 1.wav", false, 50);
    rows.push_back(RowMaker("/t/clean 2.wav").instrument(8).loop());
    groove("/t/clean 2.wav", false, 50);
    // Drum loops for a swing of 58.
    rows.push_back(RowMaker("/d/straight.wav").instrument(9).loop().style("dark"));
    groove("/d/straight.wav", true, 50);
    rows.push_back(RowMaker("/d/unheard.wav").instrument(9).loop());
    rows.push_back(RowMaker("/d/close.wav").instrument(9).loop());
    groove("/d/close.wav", true, 57);
    rows.push_back(RowMaker("/d/sixteenths.wav").instrument(9).loop());
    groove("/d/sixteenths.wav", true, 70, 59, 1); // off-beat sixteenths in every bar: swing16 counts
    const auto store = lib::test::storeWith(rows);

    lib::GrooveContext context;
    context.grooveOf = [&grooves](const std::string& path) -> std::optional<jorv::groove::Groove> {
        const auto it = grooves.find(path);
        return it == grooves.end() ? std::nullopt : std::optional<jorv::groove::Groove>(it->second);
    };
    context.noKick = true;
    context.swing = 58;
    context.matchSwing = true;

    lib::Recipe recipe;
    recipe.target = darkTarget();
    recipe.slots[0] = slotFor(8);
    recipe.slots[1] = slotFor(9);
    for (unsigned seed = 0; seed < 10; ++seed) {
        const auto crates = lib::pickCrates(store, recipe, seed, nullptr, nullptr, nullptr, &context);
        const auto top = paths(crates[0]);
        EXPECT_EQ(std::count(top.begin(), top.end(), "/t/kick.wav"), 0) << "seed " << seed;
        const auto topHead = pathsWhere(crates[0], false);
        ASSERT_EQ(topHead.size(), 3u);
        EXPECT_EQ(topHead[2], "/t/unheard.wav") << "loops without a groove come after those with one";

        // Drum loops keep their kicks; the two within 2 of the swing come first, then the one
        // without a groove (3.5 away), then the straight one (8 away) whatever it scores.
        const auto drums = pathsWhere(crates[1], false);
        ASSERT_EQ(drums.size(), 4u);
        EXPECT_EQ(std::set<std::string>(drums.begin(), drums.begin() + 2),
            (std::set<std::string> {"/d/close.wav", "/d/sixteenths.wav"}));
        EXPECT_EQ(drums[2], "/d/unheard.wav");
        EXPECT_EQ(drums[3], "/d/straight.wav");
    }
}

TEST(Crates, KitPadsDrawFromTheirOwnCandidates)
{
    std::vector<lib::SampleTags> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back(RowMaker("/k/Kick " + std::to_string(i) + ".wav").instrument(0).oneShot());
        rows.push_back(RowMaker("/k/Tom " + std::to_string(i) + ".wav").instrument(1).oneShot());
        rows.push_back(RowMaker("/k/Snare " + std::to_string(i) + ".wav").instrument(2).oneShot().style("dark"));
        rows.push_back(RowMaker("/k/HH_Open " + std::to_string(i) + ".wav").instrument(5).oneShot());
        rows.push_back(RowMaker("/k/HH_Closed " + std::to_string(i) + ".wav").instrument(5).oneShot());
    }
    rows.push_back(RowMaker("/k/Kick Roll.wav").instrument(0).oneShot().style("warm"));
    rows.push_back(RowMaker("/k/Kick Loop.wav").instrument(0).loop());
    const auto store = lib::test::storeWith(rows);
    lib::Slot kit = slotFor(0);
    kit.styles = {"dark", "wide"};

    const auto crates = lib::pickPadCrates(store, {}, kit, 9, nullptr, 2, CrateDepth::standard);
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        const auto own = lib::padCandidates(store, p);
        for (const CrateEntry& e : crates[static_cast<std::size_t>(p)])
            EXPECT_NE(std::find(own.begin(), own.end(), e.tags), own.end()) << e.tags->path;
        expectNoRowTwice(crates[static_cast<std::size_t>(p)]);
    }
    EXPECT_EQ(crates[0].size(), 10u);
    EXPECT_TRUE(crates[2].empty()) << "no claps";
    for (const CrateEntry& e : crates[0])
        if (!e.wild)
            EXPECT_NE(e.tags->path, "/k/Kick Roll.wav") << "fills are not ranked unless the kit asks for them";
    EXPECT_EQ(crates, lib::pickPadCrates(store, {}, kit, 9, nullptr, 2, CrateDepth::standard));

    // Asking for fills keeps them among the ranked rows.
    kit.styles = {"Fills"};
    const lib::Target warm = [] {
        lib::Target t;
        t.styles = {"warm"};
        return t;
    }();
    const auto withFills = lib::pickPadCrates(store, warm, kit, 9, nullptr, 2, CrateDepth::standard);
    EXPECT_EQ(withFills[0].front().tags->path, "/k/Kick Roll.wav");
}

TEST(Crates, PitchedPicksJoinTheFitOfTheSlotsAfterThem)
{
    const auto store = lib::test::storeWith({
        RowMaker("/f/keys.wav").instrument(12).loop(),
        RowMaker("/f/bass.wav").instrument(11).loop(),
        RowMaker("/f/kick.wav").instrument(0).oneShot(),
        RowMaker("/f/chords.wav").instrument(13).loop().voicing(Voicing::Poly),
        RowMaker("/f/lead.wav").instrument(14).loop(),
    });
    const auto context = lib::test::fitContext({{"/f/keys.wav", lib::test::inKey("/f/keys.wav")},
                                                   {"/f/bass.wav", lib::test::inKey("/f/bass.wav")},
                                                   {"/f/chords.wav", lib::test::inKey("/f/chords.wav")}},
        {{lib::test::aMinorBed(), 1.0, "bed"}}, 0.6);
    lib::Recipe recipe;
    recipe.slots[0] = slotFor(12);
    recipe.slots[1] = slotFor(11);
    recipe.slots[2] = slotFor(0);
    recipe.slots[3] = slotFor(13);
    recipe.slots[3].voicing = Voicing::Poly;
    recipe.slots[4] = slotFor(14);

    std::array<lib::FitContext, 8> fits;
    const auto crates = lib::pickCrates(store, recipe, 1, nullptr, &context, &fits, nullptr);
    const auto names = [&fits](int k) {
        std::vector<std::string> out;
        for (const auto& a : fits[static_cast<std::size_t>(k)].against)
            out.push_back(a.name + "@" + std::to_string(a.weight));
        return out;
    };
    // The heard-loop slot goes first, at double weight; the kick adds nothing; the lead has no
    // map to add.
    EXPECT_EQ(names(3), (std::vector<std::string> {"bed@1.000000"}));
    EXPECT_EQ(names(0), (std::vector<std::string> {"bed@1.000000", "chords.wav@2.000000"}));
    EXPECT_EQ(names(1), (std::vector<std::string> {"bed@1.000000", "chords.wav@2.000000", "keys.wav@1.000000"}));
    EXPECT_EQ(names(2), names(4));
    EXPECT_EQ(names(4),
        (std::vector<std::string> {"bed@1.000000", "chords.wav@2.000000", "keys.wav@1.000000", "bass.wav@1.000000"}));
    EXPECT_EQ(crates[3].front().tags->path, "/f/chords.wav");
    EXPECT_TRUE(crates[5].empty());

    // Without a context the crates are the same rows ranked without fit.
    const auto plain = lib::pickCrates(store, recipe, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(plain[2], crates[2]);
}

TEST(CrateThreads, RequestsBuildOnASnapshotWhileTheLiveStoreMerges)
{
    // The live library, as the message thread owns it.
    std::vector<lib::SampleTags> rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back(RowMaker("/live/Bass " + std::to_string(i) + ".wav").instrument(11).bpm(100 + i % 40));
    lib::TagStore live = lib::test::storeWith(rows);
    lib::RecentRing recent;
    recent.record("/live/Bass 3.wav");
    const lib::LibrarySnapshot snapshot = lib::takeSnapshot(live, recent, lib::UserVocab {});

    lib::Recipe recipe;
    recipe.target.bpm = 120;
    for (auto& s : recipe.slots)
        s.instrument = 11;
    const auto expected = lib::pickCrates(snapshot.tags(), recipe, 5, &snapshot.recent, nullptr, nullptr, nullptr);

    // The request's thread builds crates over and over and reads every row they point at,
    // while the message thread merges new rows (reallocating the live rows) and changes the
    // live ring.
    std::atomic<bool> done {false};
    std::atomic<int> mismatches {0};
    std::thread request([&] {
        for (int round = 0; round < 30; ++round) {
            const auto crates = lib::pickCrates(snapshot.tags(), recipe, 5, &snapshot.recent, nullptr, nullptr, nullptr);
            std::size_t bytes = 0;
            for (const auto& crate : crates)
                for (const CrateEntry& e : crate)
                    bytes += e.tags->path.size();
            if (crates != expected || bytes == 0)
                mismatches.fetch_add(1);
        }
        done = true;
    });
    int merged = 0;
    // At least one merge, however soon the request's thread is done.
    do {
        std::vector<lib::SampleTags> more;
        for (int i = 0; i < 200; ++i)
            more.push_back(RowMaker("/live/New " + std::to_string(merged++) + ".wav").instrument(11).bpm(120));
        live.merge(std::move(more));
        recent.record("/live/New " + std::to_string(merged - 1) + ".wav");
        if (merged > 400000)
            break;
    } while (!done);
    request.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(snapshot.tags().rows.size(), 400u) << "the snapshot never sees the merges";
    EXPECT_GT(live.rows.size(), 400u);
}
