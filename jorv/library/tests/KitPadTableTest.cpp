#include "jorv/library/KitPadTable.h"

#include "jorv/library/Instruments.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lib = jorv::library;

TEST(KitPadTable, PadsHoldTheirDrumInstrumentsAndNotes)
{
    const int notes[] = {36, 38, 39, 42, 46, 75, 45, 49};
    std::set<std::string> lanes;
    for (int pad = 0; pad < 8; ++pad) {
        const lib::KitPad& p = lib::kKitPadTable[static_cast<std::size_t>(pad)];
        EXPECT_EQ(p.note, notes[pad]) << p.name;
        EXPECT_EQ(lib::familyOf(p.instrument), pad == 0 || pad == 6 ? 0 : pad <= 2 || pad == 5 ? 1 : 2) << p.name;
        lanes.insert(p.lane);
    }
    EXPECT_EQ(lanes.size(), 8u); // every lane word names one pad
}

TEST(KitPadTable, RideIsTheStartOfAFileNameWord)
{
    struct Case {
        const char* text;
        bool ride;
    };
    const Case cases[] = {
        {"Ride_Bell", true},
        {"rides", true},
        {"Bride", false},
        {"ri", false},
        {"", false},
        {"/packs/Cymbals/Jazz Ride 02.wav", true},
        {"C:\\kits\\BigRide.wav", true}, // a capital after a small letter starts a word
        {"RIDE01.aif", true},
        {"rIde.wav", false}, // "r" and "Ide"
        {"/packs/Ride/Crash 1.wav", false}, // only the file name counts
        {"crash.ride", true}, // the extension is a word of its own
        {"Overrides.wav", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::isRide(c.text), c.ride) << c.text;
}
