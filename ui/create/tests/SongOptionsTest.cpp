// The song options' own decisions, with the rest of the interface faked and the producer's
// writer replaced by one the test answers: failed options are planned again on another anchor
// or strip (never a kit, a drum-family or the TOP LOOP strip, never a strip that already leads
// the same anchor) and dropped when no strip can lead them or on the seventh try, the playing
// option and the one asked for renumbered with the rest.
#include "ui/create/tests/BuildFixtures.h"
#include "ui/create/tests/CreateRig.h"

namespace jorv::ui::test {
namespace {

using Plan = AiProducer::LeaderPlan;
using library::Anchor;

Plan plan(Anchor anchor, int slot)
{
    return leaderPlan(anchor, slot);
}

int count(const juce::String& text)
{
    const juce::String log = CreateRig::log();
    int n = 0;
    for (int at = log.indexOf(text); at >= 0; at = log.indexOf(at + 1, text))
        ++n;
    return n;
}

// The band a CREATE left on bank A: a kit on strip 1, a bass on a one-shot, the master chords
// and a synth melody following, drum loops on the other strips; the producer's sheet in C
// major writes every strip's part.
struct BandRig : CreateRig {
    BandRig()
    {
        auto w = std::make_unique<FakeWriter>();
        writer = w.get();
        flow.options.leaderWriter = std::move(w);
        const int modes[] = {kKit, kOneShot, kSynth, kSynth, kLoop, kLoop, kLoop, kLoop};
        const int families[] = {0, 4, 5, 6, 0, 1, 2, 3};
        for (int p = 0; p < 8; ++p) {
            state(p).mode.set(modes[p]);
            book.family[static_cast<std::size_t>(p)] = families[p];
        }
        auto& s = flow.build.sheet;
        s.recipe.target.root = "C";
        s.recipe.target.scale = "major";
        s.progression = {{0, "", 4, -1}, {7, "", 4, -1}, {9, "", 4, -1}, {5, "", 4, -1}};
        s.sectionOf = {0, 1, 2, 3, 0, 4, 4, 4};
        using band::Role;
        s.role = {Role::drumKit, Role::bass, Role::chords, Role::mainMelody, Role::drumLoop, Role::arp, Role::fx,
            Role::ambient};
        fake.master = 2;
        fake.anchor = 5;
    }
    SessionData::Option& option(int i) { return flow.options.slots[static_cast<std::size_t>(i)]; }

    FakeWriter* writer = nullptr;
};

TEST(SongOptionsTest, FailedOptionsArePlannedAgainOrDropped)
{
    // After a project was opened the sheet writes nothing: a MELODY option finds no strip
    // for a written part and becomes a CHORD LOOP on the first strip that can hold a loop.
    BandRig rig;
    auto& options = rig.flow.options;
    rig.flow.build.sheet.options = {plan(Anchor::mainMelody, 3), plan(Anchor::monoLoop, 3), plan(Anchor::monoLoop, 3),
        plan(Anchor::mainMelody, 3)};
    options.startOptions();
    rig.flow.build.sheet.sectionOf.fill(-1);
    options.building = -1;
    rig.option(1).state = 3;
    ASSERT_TRUE(options.replanOption(1));
    EXPECT_TRUE(rig.logged("options: option 2 re-planned -- CHORD LOOP on strip 2 instead of MELODY on strip 4"))
        << "strip 1 is the kit, strip 2 the first that can hold a loop";
    EXPECT_EQ(rig.option(1).anchor, 1);
    EXPECT_EQ(rig.option(1).leader, 1);
    EXPECT_EQ(rig.option(1).state, 0);
    EXPECT_EQ(options.plans[1].anchor, Anchor::polyLoop);
    EXPECT_EQ(options.plans[1].slot, 1);
    EXPECT_TRUE(options.plans[1].pick.empty());

    // Kit, drum-family and TOP LOOP strips never lead: strip 2 is the only one left for a
    // loop, and a second try finds it leading option 2's CHORD LOOP already.
    rig.flow.build.topLoopPlayer = 3;
    rig.option(2).state = 3;
    ASSERT_TRUE(options.replanOption(2));
    EXPECT_TRUE(
        rig.logged("options: option 3 re-planned -- MELODIC LOOP on strip 2 instead of MELODIC LOOP on strip 4"));
    rig.option(2).state = 3;
    EXPECT_FALSE(options.replanOption(2));
    EXPECT_TRUE(rig.logged("options: option 3 dropped -- no strip of this band can lead it another way"));
    ASSERT_EQ(options.slots.size(), 4u);
    EXPECT_EQ(rig.option(2).anchor, 2) << "option 4 moved down";

    // The seventh request for the same index drops it, whatever is left; the playing option
    // and the one asked for after it move down with the rest.
    options.current = 3;
    options.requested = 3;
    options.replanCounts[2] = 6;
    options.replanCounts[3] = 2;
    EXPECT_FALSE(options.replanOption(2));
    EXPECT_EQ(count("no strip of this band can lead it another way"), 2);
    EXPECT_EQ(options.slots.size(), 3u);
    EXPECT_EQ(options.plans.size(), 3u);
    EXPECT_EQ(options.current, 2);
    EXPECT_EQ(options.requested, 2) << "the request follows its option";
    EXPECT_EQ(options.replanCounts, (std::map<int, int> {{1, 1}, {2, 2}}));
    EXPECT_FALSE(options.replanOption(0)) << "option 1 is never planned again";
    EXPECT_EQ(options.slots.size(), 3u);
    // The chord screen's row shows the options as they stand.
    options.refreshOptionRow();
    EXPECT_EQ(rig.fake.rowCount, 3);
    EXPECT_EQ(rig.fake.rowOption, 2);
}

} // namespace
} // namespace jorv::ui::test
