// Model replies that are broken or hostile, read by every reader of a reply: text that is not
// JSON, JSON of the wrong shape, NaN, nesting deeper than the reader's guard (whole or cut
// short), a body of 10 MB, a reply cut off in the middle of a UTF-8 character. Each is
// refused the way its reader fails (no sheet, the writer's "a reply came back in a shape this
// build could not read", the newer fields left at their defaults) and nothing crashes. Replies
// of the right shape holding wrong types and numbers far out of range (beyond a double, beyond
// 64 bits) are read with every such value at its fallback.
#include "services/ai/AiProducer.h"

#include "jorv/library/GenreSheet.h"
#include "jorv/library/Sheets.h"
#include "services/ai/ProducerText.h"
#include "services/ai/ReplyValues.h"

#include <gtest/gtest.h>

#include <string>

namespace jorv::ui {
namespace {

using Sheet = AiProducer::Sheet;

// The program's texts hold what their bytes decode to, broken characters included.
juce::String bytes(const std::string& text)
{
    return juce::String(juce::CharPointer_UTF8(text.c_str()));
}

const std::string kHead = R"({"tempo": 120, "genre": "house", )";
const std::string kBassPart = R"({"slot": 1, "instrument": "bass", "grid": "0 . . . 7 . . . 0 . . . 7 . . ."})";

struct Refused {
    const char* name;
    juce::String text;
};

std::vector<Refused> refusedReplies()
{
    const std::string good = kHead + R"("slots": [)" + kBassPart + "]";
    return {
        {"not JSON", "Here is the plan you asked for: bass, drums and keys."},
        {"an array", "[" + juce::String(kBassPart) + "]"},
        {"a bare string", "\"slots\""},
        {"NaN", bytes(good + R"(, "energy": NaN})")},
        {"Infinity", bytes(good + R"(, "energy": -Infinity})")},
        {"100 KB of brackets", bytes(kHead + R"("slots": )" + std::string(100000, '['))},
        {"nesting past the guard, closed",
            bytes(good + R"(, "deep": )" + std::string(300, '[') + std::string(300, ']') + "}")},
        {"a 10 MB body", bytes(good + R"(, "pad": ")" + std::string(10u << 20, 'x') + "\"}")},
        {"cut mid-character", bytes(kHead + R"("slots": [{"slot": 1, "instrument": "bass", "intent": "deep \xe2\x80)")},
        {"empty", ""},
    };
}

TEST(HostileRepliesTest, EveryReaderRefusesWhatItCannotRead)
{
    Sheet sheet;
    sheet.recipe.slots[1].instrument = 11;
    sheet.sectionOf[1] = 1;
    sheet.role[1] = band::Role::bass;
    library::Target brief;
    brief.bpm = 120;
    for (const Refused& r : refusedReplies()) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(AiProducer::parseMasterReply(
            r.text, brief, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        const AiProducer::SectionResult section = AiProducer::parseSectionReply(1, r.text, sheet, nullptr);
        EXPECT_EQ(section.error, "a reply came back in a shape this build could not read");
        EXPECT_TRUE(section.mine[1]);
        EXPECT_TRUE(section.parts[1].notes.empty());
        const reply::V3Fields v3 = reply::readV3(r.text);
        EXPECT_FALSE(v3.parsed);
        EXPECT_EQ(v3.masterSlot, -1);
        EXPECT_EQ(v3.roles, (std::array<band::Role, 8> {}));
    }
}

TEST(HostileRepliesTest, TheSizeCapIsTheChatClients)
{
    // A reply just inside the cap is read; one byte more is refused unread.
    const std::string body = kHead + R"("slots": [)" + kBassPart + R"(], "pad": ")";
    const std::string fill(kMaxReplyBytes - body.size() - 2, 'x');
    const juce::String inside = bytes(body + fill + "\"}");
    ASSERT_EQ(inside.getNumBytesAsUTF8(), kMaxReplyBytes);
    EXPECT_TRUE(reply::readV3(inside).parsed);
    const juce::String over = bytes(body + fill + "x\"}");
    EXPECT_FALSE(reply::readV3(over).parsed);
    library::Target brief;
    EXPECT_TRUE(AiProducer::parseMasterReply(
        inside, brief, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(AiProducer::parseMasterReply(
        over, brief, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Numbers beyond a double read as its largest value, beyond 64 bits as a double; none of them
// is a strip, a count or a length.
const std::string kHuge = "1e400";
const std::string kBeyond64 = "18446744073709551617";

TEST(HostileRepliesTest, AMasterReplyOfWrongTypesAndHugeNumbers)
{
    const std::string text = R"({"tempo": )" + kHuge + R"(, "bpm": 120, "genre": ["house"], "genre_sheet": 5,
        "root": 9, "scale": {"minor": true}, "swing": )"
        + kHuge + R"(, "energy": -)" + kHuge + R"(,
        "progression": [{"chord": "Am", "beats": )"
        + kHuge + R"(}, {"chord": "F", "beats": -)" + kBeyond64 + R"(},
                        {"chord": 7}, [1], null, true],
        "richness": )"
        + kBeyond64 + R"(, "progression_id": 3, "hero2": )" + kHuge + R"(,
        "master": {"slot": )"
        + kBeyond64 + R"(, "anchor": ["POLY LOOP"], "pick": 7},
        "options": [{"slot": 1e300, "anchor": "poly loop"}, "x", 3],
        "slots": [{"slot": )"
        + kHuge + R"(, "instrument": "bass", "style": {"dark": 1}, "intent": 5},
                  {"slot": -)"
        + kHuge + R"(, "instrument": ["leads"]}, {"slot": 2, "instrument": 11},
                  {"slot": 3, "engine": "kit", "kit": {"name": 5, "pads": )"
        + kHuge + R"(}},
                  7, "bass", null, [], true]})";
    library::Target brief;
    brief.genre = "techno";
    const auto sheet = AiProducer::parseMasterReply(
        juce::String(text), brief, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->recipe.target.bpm, std::nullopt) << "a tempo far out of range is no tempo";
    EXPECT_EQ(sheet->recipe.target.genre, "techno");
    EXPECT_FALSE(sheet->recipe.target.root);
    EXPECT_EQ(sheet->swing,
        sheet->genre_sheet.empty() ? 50 : library::sheetHead(library::genreSheet(sheet->genre_sheet)).swing)
        << "the genre sheet's swing: the reply's is out of range";
    EXPECT_EQ(sheet->energy, 3);
    ASSERT_EQ(sheet->progression.size(), 2u);
    EXPECT_EQ(sheet->progression[0].beats, 4);
    EXPECT_EQ(sheet->progression[1].beats, 4);
    EXPECT_EQ(sheet->richness, -1);
    EXPECT_TRUE(sheet->progression_id.empty());
    EXPECT_EQ(sheet->master, -1);
    EXPECT_EQ(sheet->hero2, -1);
    EXPECT_TRUE(sheet->options.empty());
    EXPECT_EQ(sheet->recipe.slots[0].instrument, 11) << "a strip number out of range is the entry's place";
    EXPECT_TRUE(sheet->recipe.slots[0].styles.empty());
    EXPECT_TRUE(sheet->intent[0].isEmpty());
    EXPECT_EQ(sheet->recipe.slots[1].instrument, -1);
    EXPECT_EQ(sheet->recipe.slots[2].instrument, -1);
    EXPECT_EQ(sheet->engine[3], AiProducer::kKit);
    EXPECT_EQ(sheet->kit[3].padMask, 0xff) << "pads that are no list: every pad, no words";
    for (std::size_t i = 4; i < 8; ++i)
        EXPECT_EQ(sheet->recipe.slots[i].instrument, -1) << i;
}

TEST(HostileRepliesTest, AWritersReplyOfWrongTypesAndHugeNumbers)
{
    Sheet sheet;
    for (const int strip : {1, 2, 3}) {
        sheet.recipe.slots[static_cast<std::size_t>(strip)].instrument = 11;
        sheet.sectionOf[static_cast<std::size_t>(strip)] = 1;
        sheet.role[static_cast<std::size_t>(strip)] = band::Role::bass;
    }
    const std::string text = R"({"slots": [
        {"slot": )"
        + kHuge + R"(, "grid": "0 . . . . . . . . . . . . . . ."},
        {"slot": )"
        + kBeyond64 + R"(, "grid": "0 . . . . . . . . . . . . . . ."},
        {"slot": "1", "grid": "0 . . . . . . . . . . . . . . ."}, {"slot": [1]}, null, 5, "x",
        {"slot": 1, "bars": )"
        + kHuge + R"(, "grid": 7, "style": 9, "strum": 1,
         "notes": [{"beat": )"
        + kHuge + R"(}, {"beat": -)" + kHuge + R"(}, {"beat": "1"},
                   {"beat": 0, "len": )"
        + kHuge + R"(, "semi": -)" + kBeyond64 + R"(, "vel": )" + kHuge + R"(}, 3]},
        {"slot": 2, "bars": 2, "notes": [{"beat": 0.5, "len": -)"
        + kHuge + R"(, "semi": 2, "vel": -)" + kHuge + R"(}]},
        {"slot": 3, "grid": "0 . . . . . . . . . . . . . . .", "notes": {"beat": 0}, "mode": ["groove"]}]})";
    const AiProducer::SectionResult r = AiProducer::parseSectionReply(1, juce::String(text), sheet, nullptr);
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    ASSERT_EQ(r.parts[1].notes.size(), 1u);
    const Note& loud = r.parts[1].notes[0];
    EXPECT_EQ(r.parts[1].lengthBeats, 4.0) << "bars beyond range: one bar";
    EXPECT_EQ(loud.start, 0.0);
    EXPECT_EQ(loud.len, 4.0) << "held to the part";
    EXPECT_EQ(loud.vel, 1.0f);
    ASSERT_EQ(r.parts[2].notes.size(), 1u);
    EXPECT_EQ(r.parts[2].lengthBeats, 8.0);
    EXPECT_GT(r.parts[2].notes[0].len, 0.0);
    EXPECT_EQ(r.parts[2].notes[0].vel, 0.0f);
    EXPECT_FALSE(r.parts[3].notes.empty()) << "a mode that is no text does not make a groove";
}

TEST(HostileRepliesTest, PartReadersOnValuesOfTheWrongShape)
{
    const auto json = [](const std::string& text) {
        juce::var parsed;
        juce::String error;
        EXPECT_TRUE(readJson(bytes(text), parsed, error)) << text;
        return parsed;
    };
    std::vector<juce::var> values {juce::var(), juce::var(5), juce::var("x"), juce::var(true)};
    for (const char* text : {"[]", "[1, [2], {}]", "{\"lanes\": 5}",
             "{\"lanes\": [5, null, [\"kick: x\"], {\"lane\": 3, \"grid\": \"x\"}]}",
             "{\"lanes\": {\"kick\": [\"x...\"]}, \"bars\": 1e400}"})
        values.push_back(json(text));
    AiProducer::Part part;
    for (const juce::var& slot : values) {
        SCOPED_TRACE(juce::JSON::toString(slot, true).toStdString());
        EXPECT_FALSE(AiProducer::readPart(slot, 11, 0, "grid", part, nullptr));
        EXPECT_FALSE(AiProducer::readPart(slot, 0, -1, "variant", part, nullptr));
        EXPECT_FALSE(AiProducer::readKitPart(slot, "lanes", 0xff, part));
        EXPECT_TRUE(producer::readProgression(slot, 0).empty());
    }
    // Lines and lane names that are only separators or other characters give nothing to play.
    const juce::var odd = json("{\"lanes\": \"::::\\n;;;\\r\\n\xe2\x80\x94: \\u0000x...\"}");
    EXPECT_FALSE(AiProducer::readKitPart(odd, "lanes", 0xff, part));
}

} // namespace
} // namespace jorv::ui
