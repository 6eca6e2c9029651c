/*
 * Checks the effect tables and the editing rules of a rack by direct calls, with no audio
 * processed. Positions are the order effects run in, while slots are fixed records in storage; a
 * packed order word maps one to the other. Edits such as setKind() take a position, go through
 * that word and write the slot it names, so moving an effect rewrites the word and leaves the
 * record where it is. The tests therefore look at the rack both ways, by position through at() and
 * by storage through slots, and build a fresh Rack so that no state passes between them.
 */
#include "jorv/state/fx/Rack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using jorv::fx::Effect;
using jorv::fx::Rack;

// Unpacks an order word into the slot number at each position, so that a failed comparison shows
// six readable numbers instead of one packed value.
std::array<std::uint32_t, 6> numbersOf(std::uint32_t word)
{
    std::array<std::uint32_t, 6> n {};
    for (int p = 0; p < 6; ++p)
        n[static_cast<std::size_t>(p)] = jorv::fx::slotAt(word, p);
    return n;
}

TEST(EffectKinds, NamesAvailabilityAndTableSizes)
{
    // The mix column is the index of the MIX row, or -1 for a kind without one. Values 0, 8, -1
    // and 1000 lie outside the usable range 1 to 7 and must give an empty name and no rows rather
    // than a failure.
    const struct {
        int value;
        const char* name;
        std::size_t rows;
        int mix;
    } cases[] = {{0, "", 0, -1}, {1, "COMP", 6, 5}, {2, "EQ8", 8, -1}, {3, "FLANGER", 5, 3}, {4, "PHASER", 4, 3},
        {5, "CRUSHER", 3, 2}, {6, "DOUBLER", 4, 3}, {7, "TUNE", 8, -1}, {8, "", 0, -1}, {-1, "", 0, -1},
        {1000, "", 0, -1}};
    for (const auto& c : cases) {
        const auto kind = static_cast<Effect>(c.value);
        SCOPED_TRACE(c.value);
        EXPECT_STREQ(jorv::fx::nameOf(kind), c.name);
        EXPECT_EQ(jorv::fx::paramsFor(kind).size(), c.rows);
        EXPECT_EQ(jorv::fx::available(kind), c.value >= 1 && c.value <= 7);
        EXPECT_EQ(jorv::fx::mixIndexOf(kind), c.mix);
        // The check keeps -1 from being cast to an unsigned index, which would reach far past the
        // table.
        if (c.mix >= 0)
            EXPECT_STREQ(jorv::fx::paramsFor(kind)[static_cast<std::size_t>(c.mix)].name, "MIX");
    }
}

TEST(EffectKinds, TableRowsAreTheDesignedOnes)
{
    // A selection of rows, not the full tables: EQ8 has eight bands, of which 0, 3, 4 and 7 are
    // listed. A changed default here also changes what setKind() writes into a slot.
    const struct {
        Effect kind;
        int index;
        const char* name;
        float lo, hi, def;
        const char* unit;
        bool log;
        float step;
    } rows[] = {
        {Effect::comp, 0, "THRESH", -60, 0, -18, "dB", false, 0},
        {Effect::comp, 1, "RATIO", 1, 20, 4, ":1", true, 0},
        {Effect::comp, 2, "ATTACK", 0.1f, 100, 10, "ms", true, 0},
        {Effect::comp, 3, "RELEASE", 5, 2000, 150, "ms", true, 0},
        {Effect::comp, 4, "MAKEUP", 0, 24, 0, "dB", false, 0},
        {Effect::eq8, 0, "60", -15, 15, 0, "dB", false, 0},
        {Effect::eq8, 3, "1K", -15, 15, 0, "dB", false, 0},
        {Effect::eq8, 4, "2.5K", -15, 15, 0, "dB", false, 0},
        {Effect::eq8, 7, "16K", -15, 15, 0, "dB", false, 0},
        {Effect::flanger, 0, "RATE", 0.05f, 5, 0.25f, "Hz", true, 0},
        {Effect::flanger, 1, "DEPTH", 0, 1, 0.7f, "%", false, 0},
        {Effect::flanger, 2, "FEEDBACK", -0.95f, 0.95f, 0.5f, "%", false, 0},
        {Effect::flanger, 4, "DELAY", 0.5f, 10, 1.5f, "ms", true, 0},
        {Effect::phaser, 0, "RATE", 0.05f, 5, 0.4f, "Hz", true, 0},
        {Effect::phaser, 2, "FEEDBACK", -0.9f, 0.9f, 0.4f, "%", false, 0},
        {Effect::phaser, 3, "MIX", 0, 1, 0.5f, "%", false, 0},
        {Effect::crusher, 0, "BITS", 1, 16, 8, "bit", false, 1},
        {Effect::crusher, 1, "DOWNSAMPLE", 1, 32, 1, "x", true, 0},
        {Effect::crusher, 2, "MIX", 0, 1, 1, "%", false, 0},
        {Effect::doubler, 0, "WIDTH", 0, 1, 0.8f, "%", false, 0},
        {Effect::doubler, 1, "DETUNE", 0, 30, 8, "ct", false, 0},
        {Effect::doubler, 2, "DELAY", 5, 40, 15, "ms", false, 0},
        {Effect::tune, 0, "KEY", 0, 11, 0, "key", false, 1},
        {Effect::tune, 1, "SCALE", 0, 12, 0, "", false, 1},
        {Effect::tune, 2, "SPEED", 0, 400, 20, "ms", false, 0},
        {Effect::tune, 3, "AMOUNT", 0, 1, 1, "%", false, 0},
        {Effect::tune, 4, "VOICE", 0, 2, 1, "", false, 1},
        {Effect::tune, 5, "HUMANIZE", 0, 1, 0, "%", false, 0},
        {Effect::tune, 6, "VIBRATO", 0, 1, 0, "%", false, 0},
        {Effect::tune, 7, "NOTES OFF", 0, 4095, 0, "", false, 1},
    };
    for (const auto& r : rows) {
        const auto& info = jorv::fx::paramsFor(r.kind)[static_cast<std::size_t>(r.index)];
        SCOPED_TRACE(std::string(jorv::fx::nameOf(r.kind)) + " " + r.name);
        EXPECT_STREQ(info.name, r.name);
        // Exact equality is intended, since limits and defaults are plain constants and not
        // computed values.
        EXPECT_EQ(info.lo, r.lo);
        EXPECT_EQ(info.hi, r.hi);
        EXPECT_EQ(info.def, r.def);
        EXPECT_STREQ(info.unit, r.unit);
        EXPECT_EQ(info.log, r.log);
        EXPECT_EQ(info.step, r.step);
    }
}

TEST(Rack, ANewRackIsEmptyInIdentityOrder)
{
    Rack rack;
    // Three bits per position, position 0 lowest: 0x2C688 is 101 100 011 010 001 000 in binary,
    // which reads 5 4 3 2 1 0 from the top and so 0 to 5 from position 0 up.
    EXPECT_EQ(rack.order.get(), 0x2C688u);
    EXPECT_EQ(numbersOf(rack.order.get()), (std::array<std::uint32_t, 6> {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rack.tuneLatency.get(), 0);
    EXPECT_FALSE(rack.hasEffect());
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(rack.meter[static_cast<std::size_t>(p)].get(), 0.0f);
        // The idle note is -1 and not 0, unlike the meter beside it.
        EXPECT_EQ(rack.note[static_cast<std::size_t>(p)].get(), -1);
        const auto* slot = rack.at(p);
        // Fatal on null, because the lines below dereference the slot.
        ASSERT_NE(slot, nullptr);
        // Compares addresses: at() must hand out the stored record itself, or edits made through
        // it would be lost.
        EXPECT_EQ(slot, &(*rack.slots)[static_cast<std::size_t>(p)]);
        EXPECT_EQ(slot->kind.get(), Effect::empty);
        EXPECT_FALSE(slot->bypass.get());
        for (const auto& param : slot->params)
            EXPECT_EQ(param.get(), 0.0f);
    }
    EXPECT_EQ(rack.at(6), nullptr);
    EXPECT_EQ(rack.at(-1), nullptr);
}

TEST(Rack, SetKindWritesDefaultsZeroesTheRestAndClearsBypass)
{
    Rack rack;
    auto& slot = *rack.at(2);
    // Fills the targets with a value that is no crusher default, so one that setKind() fails to
    // write shows up as 99.
    for (auto& p : slot.params)
        p.set(99.0f);
    slot.bypass.set(true);

    rack.setKind(2, Effect::crusher);
    EXPECT_EQ(slot.kind.get(), Effect::crusher);
    EXPECT_FALSE(slot.bypass.get());
    // Crusher has three rows, BITS 8, DOWNSAMPLE 1 and MIX 1; the five targets past them must be
    // zero.
    const float expected[8] = {8, 1, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slot.params[static_cast<std::size_t>(i)].get(), expected[i]) << i;
    EXPECT_TRUE(rack.hasEffect());

    // The same kind again resets the targets to its defaults.
    slot.params[0].set(3.0f);
    rack.setKind(2, Effect::crusher);
    EXPECT_EQ(slot.params[0].get(), 8.0f);

    // Kind 0 zeroes every target.
    rack.setKind(2, Effect::empty);
    for (const auto& p : slot.params)
        EXPECT_EQ(p.get(), 0.0f);
    EXPECT_FALSE(rack.hasEffect());

    // The integer form is the same call.
    rack.setKind(2, 7);
    EXPECT_EQ(slot.kind.get(), Effect::tune);
    // SPEED is row 2 of the tune table with default 20, so the integer form has loaded defaults as
    // well as the kind.
    EXPECT_EQ(slot.params[2].get(), 20.0f);
}

TEST(Rack, SetKindOutsideTheSixPositionsChangesNothing)
{
    Rack rack;
    for (int position : {6, -1, 100, -100000}) {
        rack.setKind(position, Effect::comp);
        EXPECT_FALSE(rack.hasEffect()) << position;
    }
    // A kind outside the table is stored but counts as no effect.
    rack.setKind(0, 9);
    EXPECT_FALSE(rack.hasEffect());
}

TEST(Rack, SetKindFollowsTheOrderToTheSlotAtThePosition)
{
    Rack rack;
    rack.move(4, 0); // slot 4 now runs first
    rack.setKind(0, Effect::phaser);
    // After the move the order is 4 0 1 2 3 5, so position 0 names slot 4. Slot 0 now runs second
    // and must stay untouched.
    EXPECT_EQ((*rack.slots)[4].kind.get(), Effect::phaser);
    EXPECT_EQ((*rack.slots)[0].kind.get(), Effect::empty);
    EXPECT_EQ(rack.at(0), &(*rack.slots)[4]);
}

TEST(Rack, MoveShiftsTheSlotsBetween)
{
    using N = std::array<std::uint32_t, 6>;
    // The slot is taken out and put back so that it ends at position `to`: 0 to 2 gives 1 2 0 3 4
    // 5. A position outside 0 to 5 on either side leaves the order as it was.
    const struct {
        int from, to;
        N want;
    } cases[] = {
        {2, 0, {2, 0, 1, 3, 4, 5}},
        {0, 2, {1, 2, 0, 3, 4, 5}},
        {0, 5, {1, 2, 3, 4, 5, 0}},
        {5, 0, {5, 0, 1, 2, 3, 4}},
        {3, 4, {0, 1, 2, 4, 3, 5}},
        {3, 3, {0, 1, 2, 3, 4, 5}},
        {-1, 2, {0, 1, 2, 3, 4, 5}},
        {0, 6, {0, 1, 2, 3, 4, 5}},
        {6, 0, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        Rack rack;
        rack.move(c.from, c.to);
        EXPECT_EQ(numbersOf(rack.order.get()), c.want) << c.from << " -> " << c.to;
        EXPECT_TRUE(jorv::fx::isValidOrder(rack.order.get()));
    }
}

TEST(Rack, MovesCarryTheSlotRecordAndComposeFromTheCurrentOrder)
{
    Rack rack;
    rack.setKind(1, Effect::flanger);
    rack.at(1)->params[1].set(0.25f);
    rack.move(1, 4);
    EXPECT_EQ(rack.at(4)->kind.get(), Effect::flanger);
    EXPECT_EQ(rack.at(4)->params[1].get(), 0.25f);
    // The order is now 0 2 3 4 1 5, so position 1 shows slot 2, which was never filled.
    EXPECT_EQ(rack.at(1)->kind.get(), Effect::empty);
    // Undoes the first move only if it starts from the current order; applied to the identity
    // order it would give 0 4 1 2 3 5.
    rack.move(4, 1);
    EXPECT_EQ(rack.order.get(), Rack::kIdentityOrder);
}

TEST(Rack, ClearEmptiesEverySlotKeepsTargetsAndRestoresTheOrder)
{
    Rack rack;
    rack.setKind(0, Effect::comp);
    rack.setKind(3, Effect::doubler);
    rack.at(3)->bypass.set(true);
    rack.move(0, 5);
    // Kinds, a bypass flag and the order all differ from a new rack here, so each reset has
    // something to undo.
    rack.clear();
    EXPECT_FALSE(rack.hasEffect());
    EXPECT_EQ(rack.order.get(), Rack::kIdentityOrder);
    for (const auto& s : *rack.slots) {
        EXPECT_EQ(s.kind.get(), Effect::empty);
        EXPECT_FALSE(s.bypass.get());
    }
    // The doubler's targets are still in slot 3.
    EXPECT_EQ((*rack.slots)[3].params[2].get(), 15.0f);
}

TEST(Rack, OrderWordsThatAreNotPermutationsAreInvalid)
{
    EXPECT_TRUE(jorv::fx::isValidOrder(Rack::kIdentityOrder));
    EXPECT_FALSE(jorv::fx::isValidOrder(0)); // every position slot 0
    EXPECT_FALSE(jorv::fx::isValidOrder(0x3FFFF)); // slot 7 everywhere
    // Six positions of three bits fill bits 0 to 17, so bit 18 names no position. The permutation
    // below it is intact, and the word must still be refused.
    EXPECT_FALSE(jorv::fx::isValidOrder(Rack::kIdentityOrder | (1u << 18))); // stray bit above
    // Each number is in range, but slot 1 appears twice and slot 0 is missing, so a range check
    // alone would accept it.
    EXPECT_FALSE(jorv::fx::isValidOrder(0x2C689)); // 5 4 3 2 1 1
}

} // namespace
