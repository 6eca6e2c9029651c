// The producer's small readers: member accessors that take only the right JSON type (and
// drop "null" and "unknown" texts), style words from arrays or split strings with their
// canonical and held forms, the mode, folder, progression and synth-preset words of a reply,
// kit lanes in every shape a writer answers, and the chord and degree lines the prompts quote.
#include "services/ai/ProducerText.h"

#include "app/JsonRead.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/KeyAnchors.h"

#include <gtest/gtest.h>

namespace jorv::ui::producer {
namespace {

// Reads the text as UTF-8 JSON. A parse error is recorded with the text and the reader's message
// but does not stop the test, so the checks after it still run on whatever `v` holds.
juce::var json(const char* text)
{
    juce::var v;
    juce::String error;
    EXPECT_TRUE(readJson(juce::String::fromUTF8(text), v, error)) << text << error;
    return v;
}

TEST(ProducerTextTest, MemberAccessors)
{
    const juce::var o = json(R"({"n": 3.7, "big": 2000000, "s": "  Hi  ", "nul": "NULL", "unk": " unknown ",
        "e": "   ", "t": true, "ts": " TRUE ", "one": 1, "ns": "4", "arr": [1]})");
    EXPECT_DOUBLE_EQ(optNumber(o, "n", -1), 3.7);
    EXPECT_DOUBLE_EQ(optNumber(o, "ns", -1), -1); // a number written as text is no number
    EXPECT_DOUBLE_EQ(optNumber(o, "t", -1), -1);
    EXPECT_DOUBLE_EQ(optNumber(json("[3]"), "0", -1), -1); // an array is no object
    // A fraction is cut off, not rounded: 3.7 gives 3. A number too large for the reader, such as
    // 2000000, gives the default instead of being clamped.
    EXPECT_EQ(optInt(o, "n", -1), 3);
    EXPECT_EQ(optInt(o, "big", -1), -1);
    EXPECT_EQ(optString(o, "s"), juce::String("Hi"));
    // The missing-value words are matched after trimming and in either case. Blank text counts as
    // missing too, and the number 1 is not turned into text.
    EXPECT_FALSE(optString(o, "nul"));
    EXPECT_FALSE(optString(o, "unk"));
    EXPECT_FALSE(optString(o, "e"));
    EXPECT_FALSE(optString(o, "one"));
    EXPECT_TRUE(optBool(o, "t"));
    EXPECT_TRUE(optBool(o, "ts"));
    EXPECT_FALSE(optBool(o, "one")); // the number 1 is not true
    EXPECT_FALSE(optBool(o, "missing"));
}

TEST(ProducerTextTest, StyleWords)
{
    EXPECT_EQ(wordsOf(json(R"(["  dark ", 3, "", "warm"])")), (std::vector<std::string> {"dark", "warm"}));
    const juce::var slot = json(R"({"style": "dark, warm;  gritty"})");
    // Commas and semicolons both separate words, and the spaces around them are dropped. A style
    // that is a number, or a slot that is no object, gives an empty list.
    EXPECT_EQ(styleWordsFrom(slot), (std::vector<std::string> {"dark", "warm", "gritty"}));
    EXPECT_TRUE(styleWordsFrom(json(R"({"style": 4})")).empty());
    EXPECT_TRUE(styleWordsFrom(json("[1]")).empty());

    const auto tags = canonicalTags({"Dark", "dark", "no-such-style-word", "Warm"});
    // Has to be an ASSERT: `front()` on an empty vector in the next check would be undefined.
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(std::count(tags.begin(), tags.end(), tags.front()), 1);
    std::array<std::vector<std::string>, 18> held;
    held[11] = {"b", "c", "d", "e"};
    // Two rules at once: "a" goes because the library does not hold it for instrument 11, and "e"
    // goes because at most three words are kept.
    EXPECT_EQ(heldOnly({"a", "b", "c", "d", "e"}, 11, &held), (std::vector<std::string> {"b", "c", "d"}));
    EXPECT_TRUE(heldOnly({"a", "b"}, 12, &held).empty()); // the library holds no words for keys
    // Without a table nothing is filtered, but the limit of three still drops "d".
    EXPECT_EQ(heldOnly({"a", "b", "c", "d"}, 12, nullptr), (std::vector<std::string> {"a", "b", "c"}));
}

TEST(ProducerTextTest, ModesAndFolders)
{
    EXPECT_EQ(canonicalMode(" Minor "), std::optional<std::string>("minor"));
    // Only case and outer spaces are forgiven; another name for a mode, or a longer one containing
    // "minor", is turned down.
    EXPECT_FALSE(canonicalMode("Aeolian"));
    EXPECT_FALSE(canonicalMode("harmonic minor"));

    std::vector<library::Folder> folders(2);
    folders[0].name = "Drums/Kicks";
    folders[1].name = "Loops/Kicks";
    // A bare last part of a name is accepted only when it fits one folder. The full name, in any
    // case, settles it.
    EXPECT_FALSE(folderFromReply("kicks", &folders)); // two names end with it
    EXPECT_EQ(folderFromReply(" drums/kicks ", &folders)->name, "Drums/Kicks");
    std::vector<library::Folder> one(1);
    one[0].name = "Vocals";
    EXPECT_EQ(folderFromReply("VOCALS", &one)->name, "Vocals");
    EXPECT_FALSE(folderFromReply("", &one));
    EXPECT_FALSE(folderFromReply("Vocals", nullptr));
}

TEST(ProducerTextTest, Progressions)
{
    // The entry without a chord, the empty one and "zz9" are skipped, leaving 0:m7, C, 5:M, 3, 7,
    // 0, 1, 2 as the eight steps. Beats are cut to whole numbers and held between 1 and 32: 0.5
    // gives 1, 48 gives 32, 2.9 gives 2. A missing length gives 4.
    const auto steps = readProgression(json(R"([
        {"chord": "0:m7", "beats": 0.5}, {"beats": 4}, {"chord": ""}, "C", {"chord": "zz9"},
        {"chord": "5:M", "beats": 48}, {"chord": "3", "beats": 2.9}, {"chord": "7", "beats": "8"},
        "0", "1", "2", "3"])"),
        9);
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[0].root, 0);
    EXPECT_EQ(steps[0].quality, "m7");
    EXPECT_EQ(steps[0].beats, 1);
    // Roots are stored as semitones above the key root: C is 0 and A is 9, so 0 - 9 + 12 = 3.
    EXPECT_EQ(steps[1].root, 3); // C over a key root of A
    EXPECT_EQ(steps[1].beats, 4);
    EXPECT_EQ(steps[2].beats, 32);
    EXPECT_EQ(steps[3].beats, 2);
    EXPECT_EQ(steps[4].beats, 4); // beats written as text read as the default
    EXPECT_EQ(steps[7].root, 2); // the ninth readable chord is dropped
    // With -1 for an unknown key root, the chord name is counted from C.
    EXPECT_EQ(readProgression(json(R"(["C"])"), -1).front().root, 0);
    EXPECT_TRUE(readProgression(json(R"({"chord": "C"})"), 0).empty());
}

TEST(ProducerTextTest, SynthPresets)
{
    EXPECT_EQ(factoryPresetNamed(" poly stab "), "POLY STAB");
    EXPECT_EQ(factoryPresetNamed("init"), ""); // a preset without a category
    EXPECT_EQ(factoryPresetNamed("warm pad"), "");
    // A given instrument is mostly kept, with 13 and 15 moved to the number below. With -1 the
    // preset's name chooses, and 12 is the fallback for a name not known. RISER gives 17 even
    // though 3 was passed.
    EXPECT_EQ(synthDimFor("PAD", 13), 12);
    EXPECT_EQ(synthDimFor("PAD", 15), 14);
    EXPECT_EQ(synthDimFor("PAD", 11), 11);
    EXPECT_EQ(synthDimFor("PAD", -1), 16);
    EXPECT_EQ(synthDimFor("RISER", 3), 17);
    EXPECT_EQ(synthDimFor("808", -1), 10);
    EXPECT_EQ(synthDimFor("POLY STAB", -1), 12);
    EXPECT_EQ(synthDimFor("SUPERSAW", -1), 14);
    EXPECT_EQ(synthDimFor("no such preset", -1), 12);
}

TEST(ProducerTextTest, KitLanes)
{
    using Lanes = std::vector<std::pair<std::string, std::string>>;
    // Lane names are trimmed and put in lower case; a lane whose grid is not text is dropped.
    EXPECT_EQ(lanesFrom(json(R"({"lanes": {"Kick ": "x...", "snare": 3}})"), "lanes"), (Lanes {{"kick", "x..."}}));
    // The list mixes "name: grid" texts with objects. An entry lacking a name or a grid is left
    // out without spoiling the others.
    EXPECT_EQ(
        lanesFrom(json(R"({"lanes": ["snare: ..x.", ": x", {"pad": "Clap", "grid": "x"}, {"lane": "tom"}]})"), "lanes"),
        (Lanes {{"snare", "..x."}, {"clap", "x"}}));
    EXPECT_EQ(lanesFrom(json(R"({"lanes": "kick: x...\nchat: .x.x; ohat: ..x."})"), "lanes"),
        (Lanes {{"kick", "x..."}, {"chat", ".x.x"}, {"ohat", "..x."}}));
    // "grid" stands in when "lanes" is missing, but not for "variant_lanes", so a main grid is
    // never taken for a variant.
    EXPECT_EQ(lanesFrom(json(R"({"grid": "kick: x..."})"), "lanes"), (Lanes {{"kick", "x..."}}));
    EXPECT_TRUE(lanesFrom(json(R"({"grid": "kick: x..."})"), "variant_lanes").empty());
}

TEST(ProducerTextTest, ChordAndDegreeLines)
{
    harmony::ChordTrack track;
    track.length = 8;
    track.key.tonic = 9;
    track.key.minor = 1;
    // A span holds its start, its length in beats, the chord's root as a pitch class and its
    // quality. Here the root is absolute (9 is A), unlike the key-relative roots of a progression
    // step.
    track.spans.push_back({0.0, 4.0, 9, "m", -1});
    // A root of -1 means no chord, printed as "N.C." without a length.
    track.spans.push_back({4.0, 4.0, -1, "", -1});
    EXPECT_EQ(chordLine(track), "Am (4) | N.C.");
    track.spans[1] = {4.0, 2.5, 5, "M", -1};
    EXPECT_EQ(chordLine(track), "Am (4) | F (2.5)");
    EXPECT_EQ(degreesLine(track, std::nullopt), "");
    const auto key = library::projectKeyOf(9, "minor");
    const std::string line = degreesLine(track, key);
    EXPECT_EQ(line.rfind("AS DEGREES (the calculator's, in A minor): ", 0), 0u) << line;
    // The line brings its own line break, while an empty result brings none, so a prompt can
    // append either as it is.
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(degreesLine(harmony::ChordTrack {}, key), "");
}

TEST(ProducerTextTest, PromptWords)
{
    EXPECT_EQ(promptName(12), "keys_piano");
    EXPECT_EQ(promptName(8), "top_loops");
    EXPECT_EQ(promptName(10), "808");
    // Instruments run from 0 to 17, so 18 is the first number outside the table and gives an empty
    // name.
    EXPECT_EQ(promptName(18), "");
    EXPECT_EQ(listForPrompt({"a", "b c"}), "a,b c");
    // Pins the size of the word list; adding or removing a style word means changing this number
    // too.
    EXPECT_EQ(styleWords().size(), 138u);
    library::UserVocab vocab;
    // Without any concepts the heading is left out as well, not printed over an empty list.
    EXPECT_EQ(ownWordsForPrompt(vocab), "");
    library::Concept word;
    word.name = "sunday";
    word.genre = "soul";
    word.style = {"mellow"};
    vocab.concepts.push_back(word);
    EXPECT_EQ(ownWordsForPrompt(vocab),
        "THE MUSICIAN'S OWN WORDS, each a bundle of the genres and style words above; a brief that says one means its "
        "parts, so answer the parts: sunday = soul + mellow;");
}

} // namespace
} // namespace jorv::ui::producer
