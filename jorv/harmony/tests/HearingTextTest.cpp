// The "jorv-hearing 1" text is the hearing cache's file format: these tests prove that a
// hearing is written line for line as the cache expects, that it reads back to the same
// hearing on the 1e-6 grid, that the reader is lenient only where the format allows
// (whitespace, words glued to their numbers) and refuses every malformed text whole, and
// that numbers that cannot be written (not finite, out of range) never reach the file as
// undefined values.
#include "jorv/harmony/Hearing.h"

#include <gtest/gtest.h>

#include <cmath>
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
    EXPECT_EQ(encode(middleC()),
        "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 1\n0 500000 60 750000\n");
}

TEST(HearingText, SilentHearingEndsWithNoNotes)
{
    const std::string text = encode(Hearing {});
    EXPECT_EQ(text, "jorv-hearing 1\ntonal 0\nvoicing 0\npoly 0\nbeats 0\nlength 0\nnotes 0\n");
    const auto back = decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Hearing {});
}

TEST(HearingText, RoundTripKeepsTheHearingOnTheMicroGrid)
{
    Hearing h;
    h.tonal = true;
    h.voicing = 2;
    h.poly = 0.3333333f;
    h.beats = true;
    h.length = 16.0000004;
    h.notes = {{0.1234567, 1.9999996, 21, 0.5f}, {-0.25, 0.0, 108, 1.0f}, {3.5, 0.125, -3, 0.0000004f}};
    const auto back = decode(encode(h));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tonal, h.tonal);
    EXPECT_EQ(back->voicing, h.voicing);
    EXPECT_EQ(back->beats, h.beats);
    EXPECT_NEAR(back->poly, h.poly, 1e-6);
    EXPECT_NEAR(back->length, h.length, 1e-6);
    ASSERT_EQ(back->notes.size(), h.notes.size());
    for (std::size_t i = 0; i < h.notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(back->notes[i].start, h.notes[i].start, 1e-6);
        EXPECT_NEAR(back->notes[i].length, h.notes[i].length, 1e-6);
        EXPECT_EQ(back->notes[i].pitch, h.notes[i].pitch);
        EXPECT_NEAR(back->notes[i].velocity, h.notes[i].velocity, 1e-6);
    }
    // A second round trip changes nothing: the grid values are exact fixed points.
    EXPECT_EQ(encode(*decode(encode(*back))), encode(*back));
}

TEST(HearingText, AStoredTextIsWrittenBackAsItWasAtEverySave)
{
    // Numbers whose value × 1,000,000 does not land back on the stored integer: without care
    // each save moved them by one unit. Times whose micro-units a double tells apart (below
    // 2^33 seconds) and shares within a float's reach come back digit for digit, save after
    // save.
    const char* const texts[] = {
        "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 333333\nbeats 0\nlength 4300000000000011\nnotes 1\n"
        "4300000000000013 1 60 750000\n",
        "jorv-hearing 1\ntonal 1\nvoicing 2\npoly 999999\nbeats 1\nlength 8589934591999999\nnotes 2\n"
        "-4300000000000013 4299999999999999 -5 1\n8500000000000001 3 127 999999\n",
        "jorv-hearing 1\ntonal 0\nvoicing 0\npoly 1\nbeats 0\nlength 1\nnotes 1\n1 1 0 123457\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string saved = text;
        for (int save = 0; save < 5; ++save) {
            const auto back = decode(saved);
            ASSERT_TRUE(back);
            saved = encode(*back);
            EXPECT_EQ(saved, text) << "save " << save;
        }
    }
    // Beyond that two stored numbers can read as one value: the first save writes one of
    // them, and from then on the text stays.
    const std::string top = "jorv-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 9007199254740991\nnotes 0\n";
    const std::string first = encode(*decode(top));
    EXPECT_EQ(decode(first), decode(top));
    std::string saved = first;
    for (int save = 0; save < 5; ++save) {
        saved = encode(*decode(saved));
        EXPECT_EQ(saved, first) << "save " << save;
    }
}

TEST(HearingText, ScaledValuesRoundHalvesAwayFromZero)
{
    Hearing h;
    h.length = 0.0000025; // 2.5 micro-units
    h.notes = {{-0.0000025, 0.0000015, 60, 0.0f}};
    const std::string text = encode(h);
    EXPECT_NE(text.find("length 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n-3 2 60 0\n"), std::string::npos) << text;
}

TEST(HearingText, NumbersThatCannotBeWrittenBecomeZeroOrSaturate)
{
    Hearing h;
    h.length = std::numeric_limits<double>::quiet_NaN();
    h.poly = std::numeric_limits<float>::infinity();
    h.notes = {{1e300, -1e300, 60, std::numeric_limits<float>::quiet_NaN()}};
    const std::string text = encode(h);
    EXPECT_NE(text.find("poly 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("length 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n9223372036854775807 -9223372036854775808 60 0\n"), std::string::npos) << text;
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
        {"version 2", "jorv-hearing 2\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 0\n"},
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
