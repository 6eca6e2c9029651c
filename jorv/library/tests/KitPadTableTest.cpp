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

TEST(KitPadTable, LaneWordsNameTheirPads)
{
    struct Case {
        const char* lane;
        int pad;
    };
    const Case cases[] = {
        {"kick", 0}, {"snare", 1}, {"clap", 2}, {"chat", 3}, {"ohat", 4}, {"perc", 5}, {"tom", 6}, {"crash", 7},
        {"rim", 1}, {"htom", 6}, {"ride", 7}, {" CHat ", 3}, // blanks go and case does not count
        {"Snare\r", 1}, {"k i\tck", 0}, // blanks inside the word go too
        {"hat", -1}, {"shaker", -1}, {"", -1}, {"  ", -1}, {"kick\n", -1}, // a line feed is not a blank here
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::kitPadForLane(c.lane), c.pad) << '"' << c.lane << '"';
}
