// A strip's candidates: a kit pad's own rows; otherwise its user instrument's rows when it has
// any, else its instrument's, never tracks; a heard-loop slot keeps only loops heard with its
// voicing (falling back from an empty user instrument to the instrument); a one-shots-only
// slot drops loops and, when pitched, rows whose root it cannot follow. Also the heard-loop
// counts and the shift of a pitched sample's root to C.
#include "jorv/library/SlotCandidates.h"

#include "jorv/library/tests/RowMaker.h"
#include "jorv/library/tests/TagRows.h"

#include <gtest/gtest.h>

namespace lib = jorv::library;
using lib::Source;
using lib::Voicing;
using lib::test::Paths;
using lib::test::pathsOf;
using lib::test::RowMaker;

namespace {

lib::Slot slotFor(int instrument)
{
    lib::Slot s;
    s.instrument = instrument;
    return s;
}

// Eleven rows have instrument 12 and one of them is a track, which gives the 10 the tests count; a
// row added here changes those numbers. Expected path lists also follow the order in which the
// rows stand here.
lib::TagStore keysStore()
{
    return lib::test::storeWith({
        RowMaker("/k/poly heard.wav").instrument(12).loop().voicing(Voicing::Poly),
        RowMaker("/k/mono heard.wav").instrument(12).loop().voicing(Voicing::Mono),
        RowMaker("/k/poly named.wav").instrument(12).loop().voicing(Voicing::Poly, Source::Filename),
        RowMaker("/k/poly one-shot.wav").instrument(12).oneShot().voicing(Voicing::Poly),
        RowMaker("/k/own.wav").instrument(12).loop().userInstrument("rhodes"),
        RowMaker("/k/song.wav").instrument(12).loop().voicing(Voicing::Poly).track(),
        RowMaker("/k/stated.wav").instrument(12).oneShot().root("C"),
        RowMaker("/k/heard mono.wav").instrument(12).oneShot().root("D", Source::Audio).voicing(Voicing::Mono),
        RowMaker("/k/heard poly.wav").instrument(12).oneShot().root("E", Source::Audio).voicing(Voicing::Poly),
        RowMaker("/k/no root.wav").instrument(12).oneShot(),
        RowMaker("/k/no kind.wav").instrument(12).root("F"),
        RowMaker("/c/chord heard.wav").instrument(13).oneShot().root("G", Source::Audio),
        RowMaker("/c/chord stated.wav").instrument(13).oneShot().root("G"),
        RowMaker("/d/kick.wav").instrument(0).oneShot(),
        RowMaker("/d/kick loop.wav").instrument(0).loop(),
    });
}

} // namespace

TEST(SlotCandidates, InstrumentUserInstrumentAndPads)
{
    const auto store = keysStore();
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, slotFor(-1))), Paths {});
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, slotFor(18))), Paths {});
    EXPECT_EQ(lib::slotCandidates(store, slotFor(12)).size(), 10u) << "every keys row but the track";

    lib::Slot own = slotFor(12);
    own.userInstrument = "rhodes";
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, own)), Paths {"/k/own.wav"});
    // No row carries this name, so the search goes on to the instrument's rows, and own.wav is
    // among those 10 although it belongs to rhodes.
    own.userInstrument = "wurli";
    EXPECT_EQ(lib::slotCandidates(store, own).size(), 10u) << "no rows of its own: the instrument's";

    lib::Slot pad = slotFor(12);
    // Pad 0 finds the rows of instrument 0, but of its two only the one-shot: the loop stays out
    // although oneShotsOnly is not set.
    pad.pad = 0;
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, pad)), Paths {"/d/kick.wav"}) << "the pad decides, not the instrument";
}

TEST(SlotCandidates, HeardLoopSlots)
{
    const auto store = keysStore();
    lib::Slot poly = slotFor(12);
    poly.voicing = Voicing::Poly;
    // Five rows of instrument 12 are Poly and one passes: two are one-shots, one is a track, and
    // the voicing of poly named.wav comes from its file name and so does not count as heard.
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, poly)), Paths {"/k/poly heard.wav"});
    lib::Slot mono = slotFor(12);
    mono.voicing = Voicing::Mono;
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, mono)), Paths {"/k/mono heard.wav"});

    // The user instrument's rows hold no heard loop: the instrument's are searched instead.
    poly.userInstrument = "rhodes";
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, poly)), Paths {"/k/poly heard.wav"});

    EXPECT_EQ(lib::heardLoops(store, 12, Voicing::Poly), 1);
    EXPECT_EQ(lib::heardLoops(store, 12, Voicing::Mono), 1);
    EXPECT_EQ(lib::heardLoops(store, 13, Voicing::Poly), 0);
    EXPECT_EQ(lib::heardLoops(store, 18, Voicing::Poly), 0);
    EXPECT_EQ(lib::heardLoops(store, -1, Voicing::Poly), 0);
}

TEST(SlotCandidates, OneShotsOnly)
{
    const auto store = keysStore();
    lib::Slot keys = slotFor(12);
    keys.oneShotsOnly = true;
    // Not being a loop is enough, so the row without a kind stays. A root taken from the audio
    // needs a Mono voicing: D with Mono passes, E with Poly does not, and the two one-shots
    // without a root are dropped as well.
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, keys)), (Paths {"/k/stated.wav", "/k/heard mono.wav", "/k/no kind.wav"}));

    lib::Slot chords = slotFor(13);
    chords.oneShotsOnly = true;
    // Both rows have root G; the one heard in the audio has no voicing set and is dropped, the
    // stated one stays.
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, chords)), Paths {"/c/chord stated.wav"});

    lib::Slot kick = slotFor(0);
    kick.oneShotsOnly = true;
    EXPECT_EQ(pathsOf(lib::slotCandidates(store, kick)), Paths {"/d/kick.wav"}) << "drums need no root";
}

TEST(SlotCandidates, TransposeToC)
{
    struct Case {
        int instrument;
        const char* root;
        int shift;
    };
    // The shift takes the nearer way to C in semitones: Bb goes up 2, G up 5, and F#, six away
    // either way, goes down. H is no note name here and gives 0. D lies two above C, yet
    // instruments 0 and 9 are not shifted.
    const Case cases[] = {
        {12, "Bb", 2},
        {12, "F#", -6},
        {12, "G", 5},
        {11, "C", 0},
        {17, "b", 1},
        {12, "H", 0},
        {12, "", 0},
        {0, "D", 0},
        {9, "D", 0},
    };
    for (const Case& c : cases) {
        lib::SampleTags row = RowMaker("/x.wav").instrument(c.instrument).root(c.root, Source::Audio);
        EXPECT_EQ(lib::transposeToC(row), c.shift) << c.instrument << ' ' << c.root;
    }
    EXPECT_EQ(lib::transposeToC(RowMaker("/x.wav").root("D")), 0) << "no instrument";
    EXPECT_EQ(lib::transposeToC(RowMaker("/x.wav").instrument(12)), 0) << "no root";
}
