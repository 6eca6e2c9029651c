// The tagger's reply contract: where reading starts in a reply wrapped in prose, that a
// broken or cut-off reply yields nothing for the whole batch, the three reply shapes (array,
// "items"/"i", keyed by number) and how answers are matched to file numbers, each key in its
// short and long forms with the values it accepts, the key-name parser, the JSON reader's
// escapes and numbers, its nesting bound, and the two counts the tagger derives from an
// answer. Also the drafts: which fields are facts, which are guesses, and how each is written.
#include "services/ai/TagContract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace contract = jorv::ui::contract;
using contract::draft;
using contract::draftCorrections;
using contract::isEmptyAnswer;
using contract::Json;
using contract::kMaxDepth;
using contract::kMaxReplyBytes;
using contract::parseKey;
using contract::parseReply;
using jorv::library::AiTags;
using jorv::library::Kind;
using jorv::library::SampleTags;
using jorv::library::Source;
using jorv::library::UserVocab;
using jorv::library::Voicing;

const UserVocab kNoVocab;

AiTags oneAnswer(const std::string& reply, const UserVocab& vocab = kNoVocab)
{
    return parseReply(reply, 1, vocab)[0];
}

std::vector<bool> answeredFlags(const std::vector<AiTags>& answers)
{
    std::vector<bool> out;
    for (const auto& a : answers)
        out.push_back(!isEmptyAnswer(a));
    return out;
}

TEST(TagContractTest, WhereReadingStartsAndWhatFailsTheWholeBatch)
{
    struct Case {
        const char* reply;
        std::vector<bool> answered; // three files
    };
    const Case cases[] = {
        {"Here you go:\n```json\n{\"1\":{\"g\":\"house\"},\"3\":{\"g\":\"techno\"}}\n```\nEnjoy!", {true, false, true}},
        // A "[" in the prose starts the read there, which fails.
        {"Files [1-3] below: {\"1\":{\"g\":\"house\"}}", {false, false, false}},
        // Cut off before the last brace: nothing, not even the complete files.
        {"{\"1\":{\"g\":\"house\"},\"2\":{\"g\":\"techno\"}", {false, false, false}},
        {"no json at all", {false, false, false}},
        {"", {false, false, false}},
        // A bad escape anywhere fails the whole reply.
        {"{\"1\":{\"g\":\"house\"},\"2\":{\"t\":\"\\x41\"}}", {false, false, false}},
        // Trailing commas and an empty object are fine; anything after the value is ignored.
        {"{\"1\":{\"g\":\"house\",},\"2\":{},} trailing {", {true, false, false}},
        // Neither an array nor an object.
        {"\"1\"", {false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answeredFlags(parseReply(c.reply, 3, kNoVocab)), c.answered) << c.reply;
    EXPECT_TRUE(parseReply("{\"1\":{\"g\":\"house\"}}", 0, kNoVocab).empty());
    EXPECT_TRUE(parseReply("{\"1\":{\"g\":\"house\"}}", -2, kNoVocab).empty());
}

TEST(TagContractTest, ReplyShapesAndFileNumbers)
{
    struct Case {
        const char* reply;
        std::vector<bool> answered;
    };
    const Case cases[] = {
        // Keyed form: "9" is outside the batch, "0" and "file" read as 0 and are skipped; " 2x" reads as 2.
        {"{\"1\":{\"g\":\"a\"},\" 2x\":{\"g\":\"b\"},\"9\":{\"g\":\"c\"},\"0\":{\"g\":\"d\"},\"file\":{\"g\":\"e\"}}",
            {true, true, false, false, false, false}},
        {"[{\"g\":\"a\"},{\"g\":\"b\"},{\"g\":\"c\"}]", {true, true, true, false, false, false}},
        // An element naming its number moves the count on for the ones after it.
        {"[{\"g\":\"a\"},{\"n\":5,\"g\":\"b\"},{\"g\":\"c\"}]", {true, false, false, false, true, true}},
        {"[{\"g\":\"a\"},{\"n\":\"4\",\"g\":\"b\"}]", {true, false, false, true, false, false}},
        // "items" wins over "i"; "i" serves when "items" is absent.
        {"{\"i\":[{\"g\":\"a\"}],\"items\":[{\"n\":2,\"g\":\"b\"}]}", {false, true, false, false, false, false}},
        {"{\"i\":[{\"g\":\"a\"},{\"g\":\"b\"}]}", {true, true, false, false, false, false}},
        // An "items" that is no array: the object is keyed, and "items" reads as 0.
        {"{\"items\":{\"g\":\"a\"},\"3\":{\"g\":\"b\"}}", {false, false, true, false, false, false}},
        // In the keyed form the key decides, whatever "n" says.
        {"{\"2\":{\"n\":6,\"g\":\"b\"}}", {false, true, false, false, false, false}},
        // Elements that are not objects take a number and answer nothing.
        {"[\"x\",{\"g\":\"b\"}]", {false, true, false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answeredFlags(parseReply(c.reply, 6, kNoVocab)), c.answered) << c.reply;

    // The later of two items with one number wins entirely.
    const auto twice = parseReply("{\"1\":{\"g\":\"house\",\"b\":120},\"1\":{\"g\":\"techno\"}}", 1, kNoVocab);
    EXPECT_EQ(twice[0].genre, "techno");
    EXPECT_FALSE(twice[0].bpm);
}

TEST(TagContractTest, EachKeyAndTheValuesItAccepts)
{
    // Kind, tempo and voicing.
    EXPECT_EQ(oneAnswer("{\"1\":{\"k\":\"One Shot\"}}").kind, Kind::OneShot);
    EXPECT_EQ(oneAnswer("{\"1\":{\"kind\":\"LOOP\"}}").kind, Kind::Loop);
    for (const char* word : {"oneshot", "one-shot", "one_shot", "hit"})
        EXPECT_EQ(oneAnswer(std::string("{\"1\":{\"k\":\"") + word + "\"}}").kind, Kind::OneShot) << word;
    EXPECT_FALSE(oneAnswer("{\"1\":{\"k\":\"sample\"}}").kind);
    // "null" stops the lookup: "kind" is not tried.
    EXPECT_FALSE(oneAnswer("{\"1\":{\"k\":\"null\",\"kind\":\"loop\"}}").kind);
    EXPECT_EQ(oneAnswer("{\"1\":{\"b\":124.9}}").bpm, 124);
    EXPECT_EQ(oneAnswer("{\"1\":{\"bpm\":\"124bpm\"}}").bpm, 124);
    EXPECT_EQ(oneAnswer("{\"1\":{\"b\":50}}").bpm, 50);
    EXPECT_EQ(oneAnswer("{\"1\":{\"b\":200}}").bpm, 200);
    EXPECT_FALSE(oneAnswer("{\"1\":{\"b\":49}}").bpm);
    EXPECT_FALSE(oneAnswer("{\"1\":{\"b\":201}}").bpm);
    EXPECT_FALSE(oneAnswer("{\"1\":{\"b\":1e300}}").bpm);
    EXPECT_FALSE(oneAnswer("{\"1\":{\"b\":\"99999999999999999999\"}}").bpm);
    EXPECT_EQ(oneAnswer("{\"1\":{\"v\":\"Poly\"}}").voicing, Voicing::Poly);
    EXPECT_EQ(oneAnswer("{\"1\":{\"voicing\":\"mono\"}}").voicing, Voicing::Mono);
    EXPECT_FALSE(oneAnswer("{\"1\":{\"v\":\"both\"}}").voicing);

    // Keys: "key" gives both, "root" only the root, "scale" only the two words.
    AiTags a = oneAnswer("{\"1\":{\"key\":\"Am\",\"scale\":\"major\"}}");
    EXPECT_EQ(a.root, "A");
    EXPECT_EQ(a.scale, "major");
    a = oneAnswer("{\"1\":{\"key\":\"Am\",\"root\":\"Cmaj\"}}");
    EXPECT_EQ(a.root, "C");
    EXPECT_EQ(a.scale, "minor");
    a = oneAnswer("{\"1\":{\"key\":\"Am7\",\"sc\":\"dorian\"}}");
    EXPECT_FALSE(a.root);
    EXPECT_FALSE(a.scale);

    // Texts as written; the "no value" words; upper-case keys.
    a = oneAnswer("{\"1\":{\"G\":\" Deep House \",\"genre2\":\"techno\",\"T\":\"vinyl crackle\"}}");
    EXPECT_EQ(a.genre, "Deep House");
    EXPECT_EQ(a.genre2, "techno");
    EXPECT_EQ(a.notes, "vinyl crackle");
    for (const char* nothing : {"-", "None", "UNKNOWN", "  ", "null"})
        EXPECT_FALSE(oneAnswer(std::string("{\"1\":{\"t\":\"") + nothing + "\"}}").notes) << nothing;
    EXPECT_EQ(oneAnswer("{\"1\":{\"BPM\":128,\"K\":\"loop\"}}").bpm, 128);
    // A list gives its first text to a lookup; a boolean or object gives nothing.
    EXPECT_EQ(oneAnswer("{\"1\":{\"g\":[true,\" \",\"house\",\"techno\"]}}").genre, "house");
    EXPECT_TRUE(isEmptyAnswer(oneAnswer("{\"1\":{\"g\":true,\"t\":{\"x\":1},\"b\":null}}")));
}

TEST(TagContractTest, InstrumentsAndStyleWords)
{
    UserVocab vocab;
    vocab.instruments.push_back({"rhodes", 12, {"fender"}});
    vocab.instruments.push_back({"hihat", 5, {}});
    struct Case {
        const char* value;
        int instrument; // -1 none
        const char* own;
    };
    const Case cases[] = {
        {"Keys/Piano", 12, ""},
        {"keys piano", 12, ""},
        {"_keys_piano_", 12, ""},
        {"drum loops", 9, ""},
        {"Top-Loops", 8, ""},
        {"808", 10, ""},
        {"Fender", 12, "rhodes"},
        {"rhodes", 12, "rhodes"},
        {"kazoo", -1, ""},
    };
    for (const Case& c : cases) {
        const AiTags a = oneAnswer(std::string("{\"1\":{\"in\":\"") + c.value + "\"}}", vocab);
        EXPECT_EQ(a.instrument.value_or(-1), c.instrument) << c.value;
        EXPECT_EQ(a.user_instrument.value_or(""), c.own) << c.value;
    }
    // "hi-hat" folds to hi_hat, no prompt name; only a user instrument named hihat takes it.
    EXPECT_FALSE(oneAnswer("{\"1\":{\"in\":\"hi-hat\"}}").instrument);
    EXPECT_EQ(oneAnswer("{\"1\":{\"instrument\":\"hi-hat\"}}", vocab).user_instrument, "hihat");

    using Words = std::vector<std::string>;
    EXPECT_EQ(oneAnswer("{\"1\":{\"s\":\"dark, warm;punchy\"}}").styles, (Words {"dark", "warm", "punchy"}));
    EXPECT_EQ(
        oneAnswer("{\"1\":{\"s\":[\"dark\",\"warm punchy\",7]}}").styles, (Words {"dark", "warm", "punchy", "7"}));
    // No null-word rule for styles; "s" wins over "style".
    EXPECT_EQ(oneAnswer("{\"1\":{\"s\":[\"none\"]}}").styles, (Words {"none"}));
    EXPECT_EQ(oneAnswer("{\"1\":{\"style\":\"airy\",\"s\":\"Dusty\"}}").styles, (Words {"Dusty"}));
}

TEST(TagContractTest, KeysAreReadWholeOrNotAtAll)
{
    struct Case {
        const char* text;
        bool ok;
        const char* root;
        const char* scale;
    };
    const Case cases[] = {
        {"Am", true, "A", "minor"},
        {"F#", true, "F#", ""},
        {"Bbmaj", true, "Bb", "major"},
        {"e minor", true, "E", "minor"},
        {"E-min", true, "E", "minor"},
        {" c_major ", true, "C", "major"},
        {"bm", true, "B", "minor"},
        {"C#m7", false, "", ""},
        {"H", false, "", ""},
        {"Am/C", false, "", ""},
        {"", false, "", ""},
        {"EB", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string root = "old", scale = "old";
        EXPECT_EQ(parseKey(c.text, root, scale), c.ok) << c.text;
        EXPECT_EQ(root, c.ok ? c.root : "old") << c.text;
        EXPECT_EQ(scale, c.ok ? c.scale : "old") << c.text;
    }
}

TEST(TagContractTest, TheReaderOfStringsNumbersAndNesting)
{
    auto read = [](const std::string& text, Json& out) {
        out = {};
        contract::detail::Reader reader {text};
        return reader.value(out);
    };
    Json v;
    ASSERT_TRUE(read("\"caf\\u00e9 \\ud83d\\ude00 \\\"q\\\" \\/ \\t\"", v));
    EXPECT_EQ(v.text, "caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" / \t");
    // A lone high surrogate is written as itself; one followed by another unit keeps both.
    ASSERT_TRUE(read("\"\\ud83dx\"", v));
    EXPECT_EQ(v.text, "\xed\xa0\xbdx");
    ASSERT_TRUE(read("\"\\ud83d\\u0041\"", v));
    EXPECT_EQ(v.text,
        "\xed\xa0\xbd"
        "A");
    for (const char* bad : {"\"\\x41\"", "\"\\u12\"", "\"\\u12g4\"", "\"open", "\"\\", "\"\\ud83d\\uzzzz\""})
        EXPECT_FALSE(read(bad, v)) << bad;
    // Control characters and UTF-8 bytes are copied as they are.
    ASSERT_TRUE(read("\"a\tb\xc3\xa9\"", v));
    EXPECT_EQ(v.text, "a\tb\xc3\xa9");

    struct Num {
        const char* text;
        bool ok;
        double value;
    };
    const Num numbers[] = {
        {"124.5", true, 124.5},
        {"+7", true, 7.0},
        {".5", true, 0.5},
        {"007", true, 7.0},
        {"-3e2", true, -300.0},
        {"1-2", false, 0},
        {"+-1", false, 0},
        {"-", false, 0},
        {"e5", false, 0},
        {"1e999", true, HUGE_VAL},
        {"-1e999", true, -HUGE_VAL},
        {"1e-999", true, 0.0},
    };
    for (const Num& n : numbers) {
        Json out;
        EXPECT_EQ(read(n.text, out), n.ok) << n.text;
        if (n.ok) {
            EXPECT_EQ(out.type, Json::Type::number) << n.text;
            EXPECT_EQ(out.number, n.value) << n.text;
        }
    }
    ASSERT_TRUE(read("[true,false,null]", v));
    ASSERT_EQ(v.items.size(), 3u);
    EXPECT_EQ(v.items[0].type, Json::Type::boolean);
    EXPECT_TRUE(v.items[0].boolean);
    EXPECT_FALSE(v.items[1].boolean);
    EXPECT_EQ(v.items[2].type, Json::Type::null);
    for (const char* bad : {"[1 2]", "{\"a\" 1}", "{a:1}", "[", "{\"a\":1", "tru", ""})
        EXPECT_FALSE(read(bad, v)) << bad;

    // Nesting up to the bound reads; one deeper fails the whole reply, quickly and safely.
    const std::string deep = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
    EXPECT_TRUE(read(deep, v));
    EXPECT_FALSE(read("[" + deep + "]", v));
    const std::string hostile = "{\"1\":" + std::string(200000, '[');
    EXPECT_EQ(answeredFlags(parseReply(hostile, 1, kNoVocab)), std::vector<bool> {false});
    // A reply over the size bound is not read at all.
    std::string huge = "{\"1\":{\"g\":\"house\",\"t\":\"" + std::string(kMaxReplyBytes, 'x') + "\"}}";
    EXPECT_EQ(answeredFlags(parseReply(huge, 1, kNoVocab)), std::vector<bool> {false});
}

TEST(TagContractTest, EmptyAnswersAndDraftCorrections)
{
    AiTags a;
    EXPECT_TRUE(isEmptyAnswer(a));
    EXPECT_EQ(draftCorrections(a), 0);
    a.styles = {"dark"};
    EXPECT_FALSE(isEmptyAnswer(a));
    EXPECT_EQ(draftCorrections(a), 0);
    a = {};
    a.scale = "minor";
    EXPECT_EQ(draftCorrections(a), 1);
    a.root = "A";
    a.kind = Kind::Loop;
    a.bpm = 120;
    a.instrument = 3;
    a.genre = "house";
    EXPECT_EQ(draftCorrections(a), 4);
}

// A row field set with the given confidence and source.
template <typename T> void putField(jorv::library::Field<T>& field, T value, float confidence, Source source)
{
    field.set(std::move(value), confidence, source);
}

TEST(TagContractTest, DraftsSplitFactsFromGuesses)
{
    SampleTags row;
    EXPECT_EQ(draft(row), (std::pair<std::string, std::string> {"", ""}));

    // The worked example: kind and instrument are facts; bpm and style words guesses.
    putField(row.kind, Kind::OneShot, 0.95f, Source::Filename);
    putField(row.instrument, 0, 0.5f, Source::User);
    putField(row.bpm, 124, 0.6f, Source::Filename);
    putField(row.style, std::string("punchy dark"), 0.5f, Source::Folder);
    EXPECT_EQ(draft(row), (std::pair<std::string, std::string> {"{k:oneshot in:kick}", "?{b:124 s:punchy,dark}"}));

    // Keys: root alone without a scale; "m" only for exactly "minor".
    struct KeyCase {
        const char* scale; // nullptr: not known
        const char* written;
    };
    const KeyCase keys[] = {{nullptr, "?{key:F#}"}, {"minor", "?{key:F#m}"}, {"Minor", "?{key:F#maj}"},
        {"dorian", "?{key:F#maj}"}, {"major", "?{key:F#maj}"}};
    for (const KeyCase& k : keys) {
        SampleTags r;
        putField(r.root, std::string("F#"), 0.7f, Source::Filename);
        if (k.scale != nullptr)
            putField(r.scale, std::string(k.scale), 0.95f, Source::Filename);
        EXPECT_EQ(draft(r).second, k.written) << (k.scale ? k.scale : "none");
    }

    // A user instrument that is a fact, an instrument that is a guess; a style that is a fact
    // is written nowhere; prompt names for instruments; a loop and a genre.
    SampleTags r;
    putField(r.user_instrument, std::string("rhodes"), 1.0f, Source::User);
    putField(r.instrument, 12, 0.8f, Source::Ai);
    putField(r.style, std::string("warm"), 1.0f, Source::User);
    putField(r.kind, Kind::Loop, 0.65f, Source::Duration);
    putField(r.genre, std::string("house"), 0.9f, Source::Folder);
    EXPECT_EQ(draft(r), (std::pair<std::string, std::string> {"{in:rhodes g:house}", "?{k:loop in:keys_piano}"}));

    // A user instrument with an empty name still keeps the instrument out of its group.
    SampleTags e;
    putField(e.user_instrument, std::string(), 1.0f, Source::User);
    putField(e.instrument, 9, 1.0f, Source::User);
    EXPECT_EQ(draft(e).first, "");
}

TEST(TagContractTest, PromptNames)
{
    const char* expected[] = {"kick", "toms", "snare", "claps", "percussion", "hihat", "shakers", "cymbals",
        "top_loops", "drum_loops", "808", "bass", "keys_piano", "chords", "leads", "vocals", "ambient", "fx"};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(contract::promptName(i), expected[i]);
    EXPECT_EQ(contract::promptName(18), "");
    EXPECT_EQ(contract::promptName(-1), "");
}

} // namespace
