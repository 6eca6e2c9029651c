// The "jorv-hearing" text is the hearing cache's file format: these tests prove that a
// hearing is written line for line as the cache expects, that it reads back to exactly the
// same hearing (and writes the same text again) whatever its values, that the texts of the
// first version (values scaled to a 1e-6 grid) still read, that the reader is lenient only
// where the format allows (whitespace, words glued to their numbers) and refuses every
// malformed text whole, and that numbers that cannot be written (not finite) never reach the
// file as undefined values.
#include "jorv/harmony/Hearing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace jorv::harmony;

namespace {

Hearing middleC()
{
    Hearing h;
    h.tonal = true;
    h.voicing = 1;
    h.length = 2.0;
    h.notes.push_back({0.0, 0.5, 60, 0.75f});
    return h;
}

} // namespace

TEST(HearingText, WritesTheEightLinesOfAOneNoteHearing)
{
    EXPECT_EQ(
        encode(middleC()), "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2\nnotes 1\n0 0.5 60 0.75\n");
}

TEST(HearingText, SilentHearingEndsWithNoNotes)
{
    const std::string text = encode(Hearing {});
    EXPECT_EQ(text, "jorv-hearing 2\ntonal 0\nvoicing 0\npoly 0\nbeats 0\nlength 0\nnotes 0\n");
    const auto back = decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Hearing {});
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every value a hearing can hold reads back bit for bit, and the text written from what was
// read is the text that was written: a cached hearing no longer drifts by a unit at each save
// (4.3e15 microseconds did), nor loses what lies off the 1e-6 grid (1e-300 read back as 0).
TEST(HearingText, SaveLoadSaveKeepsEveryValueAndTheText)
{
    const double doubles[] = {4.3e15, 4300000000.000011, 9007199254740991.0 /* 2^53 - 1 */,
        9007199254740994.0 /* 2^53 + 2 */, 1e-300, 0.1, -0.0, 0.0, std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min() / 3, 123456789012345678.0, -9.2233720368547758e18, 1e300,
        std::numeric_limits<double>::max(), 16.0000004, 1.0 / 3};
    const float floats[] = {0.1f, -0.0f, std::numeric_limits<float>::denorm_min(), 1e-40f, 0.3333333f, 1.0f,
        std::numeric_limits<float>::max(), 16777217.0f};
    for (const double d : doubles) {
        for (const float f : floats) {
            SCOPED_TRACE(testing::Message() << d << " / " << f);
            Hearing h;
            h.tonal = true;
            h.voicing = 2;
            h.poly = f;
            h.length = d;
            h.notes = {{d, -d, 60, f}, {0.25, d, -3, 0.5f}};
            const std::string first = encode(h);
            const auto back = decode(first);
            ASSERT_TRUE(back) << first;
            EXPECT_TRUE(sameBits(back->length, d)) << first;
            EXPECT_TRUE(sameBits(back->poly, f)) << first;
            ASSERT_EQ(back->notes.size(), 2u);
            EXPECT_TRUE(sameBits(back->notes[0].start, d)) << first;
            EXPECT_TRUE(sameBits(back->notes[0].length, -d)) << first;
            EXPECT_TRUE(sameBits(back->notes[0].velocity, f)) << first;
            EXPECT_TRUE(sameBits(back->notes[1].length, d)) << first;
            EXPECT_EQ(encode(*back), first) << "the second save writes what the first did";
        }
    }
}

// The caches written by earlier versions hold whole numbers scaled by 1,000,000: they still
// read, and once read they are written in the exact form, which then stays as it is.
TEST(HearingText, FirstVersionTextsReadOnTheMicroGrid)
{
    const auto h = decode("jorv-hearing 1\ntonal 1\nvoicing 2\npoly 333333\nbeats 1\nlength 4300000000000011\nnotes 2\n"
                          "-3 2 21 500000\n3500000 125000 108 1\n");
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->tonal);
    EXPECT_EQ(h->voicing, 2);
    EXPECT_TRUE(h->beats);
    EXPECT_EQ(h->poly, static_cast<float>(333333 / 1e6));
    EXPECT_EQ(h->length, 4300000000000011 / 1e6);
    ASSERT_EQ(h->notes.size(), 2u);
    EXPECT_EQ(h->notes[0], (NoteEvent {-3 / 1e6, 2 / 1e6, 21, 0.5f}));
    EXPECT_EQ(h->notes[1], (NoteEvent {3.5, 0.125, 108, static_cast<float>(1 / 1e6)}));
    const std::string again = encode(*h);
    EXPECT_EQ(again.rfind("jorv-hearing 2\n", 0), 0u) << again;
    EXPECT_EQ(decode(again), h);
    EXPECT_EQ(encode(*decode(again)), again);
}

TEST(HearingText, NumbersThatCannotBeWrittenBecomeZero)
{
    Hearing h;
    h.length = std::numeric_limits<double>::quiet_NaN();
    h.poly = std::numeric_limits<float>::infinity();
    h.notes = {{-std::numeric_limits<double>::infinity(), 1e300, 60, std::numeric_limits<float>::quiet_NaN()}};
    const std::string text = encode(h);
    EXPECT_NE(text.find("poly 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("length 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0 1e+300 60 0\n"), std::string::npos) << text;
    EXPECT_TRUE(decode(text)) << "what was written reads back";
}

TEST(HearingText, ReaderAcceptsWhitespaceAndWordsGluedToNumbers)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"leading blank lines and final line feed",
            "\n\n  \r\njorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 1\n0 500000 60 "
            "750000\n"},
        {"no final line feed",
            "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 1\n0 500000 60 750000"},
        {"numbers glued to their words",
            "jorv-hearing1 tonal1 voicing1 poly0 beats0 length2000000 notes1 0 500000 60 750000"},
        {"tabs and carriage returns",
            "jorv-hearing\t1\r\ntonal\t1\r\nvoicing 1\r\npoly 0\r\nbeats 0\r\nlength 2000000\r\nnotes "
            "1\r\n0\t500000\t60\t750000\r\n\r\n"},
        {"tonal read as not zero",
            "jorv-hearing 1\ntonal 7\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 1\n0 500000 60 750000\n"},
        {"the exact form", "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2\nnotes 1\n0 0.5 60 0.75\n"},
        {"the exact form glued, spelt otherwise",
            "\r\njorv-hearing2 tonal1 voicing1 poly-0e0 beats0 length2.000 notes1\t0.0 5e-1 60 75E-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = decode(c.text);
        ASSERT_TRUE(h);
        EXPECT_EQ(*h, middleC());
    }
}

TEST(HearingText, ReaderRefusesMalformedTextsWhole)
{
    const std::string good = encode(middleC());
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"version 3", "jorv-hearing 3\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2\nnotes 0\n"},
        {"version 0", "jorv-hearing 0\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"other header", "jorv-hearings 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"voicing 3", "jorv-hearing 1\ntonal 1\nvoicing 3\npoly 0\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"voicing -1", "jorv-hearing 1\ntonal 1\nvoicing -1\npoly 0\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"note count -1", "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes -1\n"},
        {"note count 1000001", "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 1000001\n"},
        {"a million notes claimed, none given",
            "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 0\nnotes 1000000\n"},
        {"words out of order", "jorv-hearing 1\nvoicing 1\ntonal 1\npoly 0\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"misspelled word", "jorv-hearing 1\ntonal 1\nvoicng 1\npoly 0\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"missing line", "jorv-hearing 1\ntonal 1\nvoicing 1\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"plus sign", "jorv-hearing 1\ntonal +1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"fraction", "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0.5\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"overflow", "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 9223372036854775808\nnotes 0\n"},
        {"lone minus", "jorv-hearing 1\ntonal 1\nvoicing 1\npoly -\nbeats 0\nlength 2000000\nnotes 0\n"},
        {"too few note numbers",
            "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 1\n0 500000 60\n"},
        {"text after the last note", good + "x\n"},
        {"an extra number after the last note", good + "5\n"},
        {"exact form: plus sign", "jorv-hearing 2\ntonal 1\nvoicing 1\npoly +0.5\nbeats 0\nlength 2\nnotes 0\n"},
        {"exact form: infinity", "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength inf\nnotes 0\n"},
        {"exact form: not a number", "jorv-hearing 2\ntonal 1\nvoicing 1\npoly nan\nbeats 0\nlength 2\nnotes 0\n"},
        {"exact form: beyond the range",
            "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 1e309\nnotes 0\n"},
        {"exact form: a float beyond its range",
            "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 1e39\nbeats 0\nlength 2\nnotes 0\n"},
        {"exact form: a fraction in the count",
            "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2\nnotes 1.0\n0 0.5 60 0.75\n"},
        {"exact form: a fraction in the pitch",
            "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2\nnotes 1\n0 0.5 60.5 0.75\n"},
        {"exact form: hexadecimal", "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 0x10\nnotes 0\n"},
        {"other whitespace (vertical tab)",
            "jorv-hearing\v1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 0\nnotes 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode(c.text));
    }
}

TEST(HearingText, PitchesBeyondThirtyTwoBitsClamp)
{
    const auto h = decode("jorv-hearing 1 tonal 1 voicing 1 poly 0 beats 0 length 0 notes 2 "
                          "0 0 99999999999 0 0 0 -99999999999 0");
    ASSERT_TRUE(h);
    ASSERT_EQ(h->notes.size(), 2u);
    EXPECT_EQ(h->notes[0].pitch, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(h->notes[1].pitch, std::numeric_limits<std::int32_t>::min());
}
