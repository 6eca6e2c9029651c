// The jorv-groove document: every groove round-trips (exactly when its numbers have at most
// six decimals, and always as the same text again), the member order and number forms are
// fixed so equal grooves give equal texts, the reader refuses other kinds, versions and
// incomplete step arrays and reads each member leniently with its offsets held in their
// beats, and the cache files are replaced whole with damaged ones read as missing.
#include "jorv/groove/GrooveDocument.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/groove/GrooveAnalysis.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>

using namespace jorv::groove;

namespace {

// Apart from the length, which has six decimals, the fractions are sums of powers of two, so they
// survive the text exactly and whole grooves can be compared. The hits differ from step to step,
// which would reveal a shifted or reordered array.
Groove measured()
{
    Groove g;
    g.bpm = 124.0;
    g.bpmConfidence = 1.0;
    g.bpmFrom = "length+name";
    g.bars = 4;
    g.seconds = 7.741935;
    g.swing8 = 50.0;
    g.swing16 = 62.25;
    for (std::size_t s = 0; s < 16; ++s) {
        g.offset[s] = s % 2 == 1 ? 0.25f : 0.0f;
        g.accent[s] = s % 4 == 0 ? 1.0f : 0.5f;
        g.hits[s] = static_cast<std::uint16_t>(4 + s);
    }
    g.density = 16.0;
    g.bandDensity = {4.0, 16.0, 15.75};
    g.kick = true;
    g.kickShare = 0.5;
    g.confidence = 0.875;
    return g;
}

// Builds the smallest document the reader accepts: the kind, the version and the four arrays,
// filled with zeros. Extra members go at the end, so `members` must be empty or start with a
// comma.
std::string groove(const std::string& members)
{
    const std::string arrays
        = ",\"offset\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"accent\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"
          ",\"hits\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"bandDensity\":[0,0,0]";
    return "{\"kind\":\"jorv-groove\",\"v\":1" + arrays + members + "}";
}

} // namespace

TEST(GrooveDocument, EveryGrooveRoundTrips)
{
    const std::string text = encodeGroove(measured());
    // The whole text is compared, so a change to the member order or to a number's form fails here
    // even if the reader would still accept it.
    EXPECT_EQ(text,
        "{\"kind\":\"jorv-groove\",\"v\":1,\"bpm\":124,\"bpmConfidence\":1,\"bpmFrom\":\"length+name\",\"bars\":4,"
        "\"seconds\":7.741935,\"swing8\":50,\"swing16\":62.25,"
        "\"offset\":[0,0.25,0,0.25,0,0.25,0,0.25,0,0.25,0,0.25,0,0.25,0,0.25],"
        "\"accent\":[1,0.5,0.5,0.5,1,0.5,0.5,0.5,1,0.5,0.5,0.5,1,0.5,0.5,0.5],"
        "\"hits\":[4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19],\"density\":16,\"bandDensity\":[4,16,15.75],"
        "\"kick\":true,\"kickShare\":0.5,\"confidence\":0.875}");
    EXPECT_EQ(decodeGroove(text), measured());
    EXPECT_EQ(decodeGroove(encodeGroove(Groove {})), Groove {});
    // The defaults are written out too, among them the straight swing of 50, instead of being left
    // out.
    EXPECT_EQ(encodeGroove(Groove {}),
        "{\"kind\":\"jorv-groove\",\"v\":1,\"bpm\":0,\"bpmConfidence\":0,\"bpmFrom\":\"\",\"bars\":0,\"seconds\":0,"
        "\"swing8\":50,\"swing16\":50,\"offset\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
        "\"accent\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"hits\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"density\":0,"
        "\"bandDensity\":[0,0,0],\"kick\":false,\"kickShare\":0,\"confidence\":0}");

    // A groove measured from audio comes back as the same text.
    const jorv::test::DrumLoop loop = jorv::test::swungLoop(124, 4, 62);
    jorv::SampleData s;
    s.left = loop.audio.channels[0];
    s.right = loop.audio.channels[1];
    s.frames = static_cast<std::int32_t>(s.left.size());
    s.sampleRate = 48000.0f;
    GrooveInput in;
    in.statedBpm = 124;
    const Groove heard = analyzeGroove(s, in, nullptr);
    // Measured values may have more than six decimals, so the first text rounds them. Encoding the
    // decoded groove must then give that text again, while the offsets are compared within 1e-6.
    const auto back = decodeGroove(encodeGroove(heard));
    ASSERT_TRUE(back);
    EXPECT_EQ(encodeGroove(*back), encodeGroove(heard));
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(back->offset[i], heard.offset[i], 1e-6);
}

TEST(GrooveDocument, OtherKindsVersionsAndShortArraysReadAsNothing)
{
    // The bare document must be accepted first. Without that, the refusals below could come from
    // something other than the one change each of them makes.
    EXPECT_TRUE(decodeGroove(groove("")));
    const std::string full = encodeGroove(measured());
    // Replaces the first occurrence of `from` in a valid document. `from` has to be present:
    // otherwise find gives npos and replace throws.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string t = full;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The kind must match exactly, so one trailing space is enough to refuse it.
    EXPECT_FALSE(decodeGroove(with("\"jorv-groove\"", "\"jorv-groove \"")));
    EXPECT_FALSE(decodeGroove(with("\"v\":1", "\"v\":2")));
    EXPECT_FALSE(decodeGroove(with("\"kind\":\"jorv-groove\",", "")));
    EXPECT_FALSE(decodeGroove(with("\"kind\":\"jorv-groove\"", "\"kind\":1")));
    // Dropping the first element leaves 15 steps, and the next check makes four bands out of
    // three. Too few and too many both refuse the whole document.
    EXPECT_FALSE(decodeGroove(with("\"offset\":[0,", "\"offset\":[")));
    EXPECT_FALSE(decodeGroove(with("\"bandDensity\":[4,", "\"bandDensity\":[1,4,")));
    EXPECT_FALSE(decodeGroove(with("\"hits\":[4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19]", "\"hits\":7")));
    EXPECT_FALSE(decodeGroove("[]"));
    // Without its closing brace the text is no longer valid JSON.
    EXPECT_FALSE(decodeGroove(full.substr(0, full.size() - 1)));
}

TEST(GrooveDocument, MembersAreReadLeniently)
{
    EXPECT_EQ(decodeGroove(groove(""))->swing8, 50.0);
    // A number written as a string is not converted, so the member keeps its default, as it does
    // for null or for a member that is absent.
    EXPECT_EQ(decodeGroove(groove(",\"swing8\":\"60\""))->swing8, 50.0);
    EXPECT_EQ(decodeGroove(groove(",\"swing16\":null"))->swing16, 50.0);
    EXPECT_FALSE(decodeGroove(groove(",\"kick\":1"))->kick);
    EXPECT_EQ(decodeGroove(groove(",\"bpmFrom\":5"))->bpmFrom, "");
    // A fractional count is rounded, 3.5 to 4, rather than cut off or refused.
    EXPECT_EQ(decodeGroove(groove(",\"bars\":3.5"))->bars, 4);
    EXPECT_EQ(decodeGroove(groove(",\"bars\":\"3\""))->bars, 0);
    EXPECT_EQ(decodeGroove(groove(",\"seconds\":true"))->seconds, 0.0);

    std::string hits = groove("");
    // 13 is the length of the text searched for, so exactly the first three zeros are replaced and
    // the array keeps its 16 elements.
    hits.replace(hits.find("\"hits\":[0,0,0"), 13, "\"hits\":[70000,-3,2.6");
    const auto h = decodeGroove(hits);
    ASSERT_TRUE(h);
    // Hits are held within 16 bits without wrapping: 70000 becomes 65535 and -3 becomes 0, while
    // 2.6 is rounded to 3.
    EXPECT_EQ(h->hits[0], 65535);
    EXPECT_EQ(h->hits[1], 0);
    EXPECT_EQ(h->hits[2], 3);

    std::string offsets = groove("");
    offsets.replace(offsets.find("\"offset\":[0,0"), 13, "\"offset\":[-0.2,\"x\"");
    const auto o = decodeGroove(offsets);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->offset[0], 0.0f) << "a beat's first step is held within 0 … 0.5";
    // The first step is held at 0 and the next must come at least 0.05 sixteenths later. Step 1
    // therefore cannot lie before place 0.05, an offset of -0.95.
    EXPECT_GE(o->offset[1], -0.95f);

    // Step arrays given as objects of sixteen members count, and read as zeros.
    std::string object = groove("");
    const std::string members
        = "{\"a\":1,\"b\":1,\"c\":1,\"d\":1,\"e\":1,\"f\":1,\"g\":1,\"h\":1,\"i\":1,\"j\":1,\"k\":1,"
          "\"l\":1,\"m\":1,\"n\":1,\"o\":1,\"p\":1}";
    // Sixteen zeros, fifteen commas and two brackets make 33 characters. The first match is the
    // offset array, so accent and hits stay ordinary arrays.
    object.replace(object.find("[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"), 33, members);
    const auto asObject = decodeGroove(object);
    ASSERT_TRUE(asObject);
    EXPECT_EQ(asObject->offset, (std::array<float, 16> {}));
    EXPECT_EQ(asObject->v, 1);
}

TEST(GrooveDocument, NumbersThatAreNotFiniteReadBackAsDefaults)
{
    Groove g = measured();
    // JSON has no form for infinity or NaN. They are written as null, and null reads as the
    // member's default: 50 for the swing, 0 for the density.
    g.swing8 = std::numeric_limits<double>::infinity();
    g.density = std::numeric_limits<double>::quiet_NaN();
    const std::string text = encodeGroove(g);
    EXPECT_NE(text.find("\"swing8\":null"), std::string::npos);
    const auto back = decodeGroove(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->swing8, 50.0);
    EXPECT_EQ(back->density, 0.0);
}

TEST(GrooveDocument, FilesAreReplacedWholeAndDamagedOnesReadAsMissing)
{
    jorv::test::TempDir dir;
    const auto file = dir / "grooves" / "k-groove-v1.json";
    std::string error;
    // A file that does not exist yet gives no groove, the same answer the damaged files below must
    // give.
    EXPECT_FALSE(readGrooveFile(file));
    ASSERT_TRUE(writeGrooveFile(file, measured(), error)) << error;
    EXPECT_EQ(readGrooveFile(file), measured());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The first 100 characters end in the middle of the document, as a write that was broken
        // off would leave it.
        out << encodeGroove(measured()).substr(0, 100);
    }
    EXPECT_FALSE(readGrooveFile(file));
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // One byte above the limit is the smallest size that has to be refused.
        out << std::string(kMaxGrooveFileBytes + 1, ' ');
    }
    EXPECT_FALSE(readGrooveFile(file));
}

TEST(GrooveDocument, JoinedParts)
{
    // No parts give an empty text, and the separator stands only between parts, so a single part
    // gets none.
    EXPECT_EQ(detail::joined({}), "");
    EXPECT_EQ(detail::joined({"1"}), "1");
    EXPECT_EQ(detail::joined({"1", "2.5", "null"}), "1,2.5,null");
}
