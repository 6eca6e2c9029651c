/*
 * Pins what is guessed from the words of a sample's name and folders: kind, tempo, key and
 * instrument. Plain texts are cut into tokens by toks and handed to the detectors, which answer
 * with fields holding a value, a confidence and a source. The confidences grade the evidence: 0.95
 * goes to words that say it outright, about 0.6 to a bare number, a lone note or contradicting
 * words. A kind, tempo or instrument without evidence is absent, with confidence 0 and source
 * Default.
 */
#include "jorv/library/PathGuess.h"

#include <gtest/gtest.h>

#include <set>

using namespace jorv::library;

namespace {
// Cuts one plain text. The tests pass name and folders as separate texts, so the path splitting
// and extension stripping of tokenizePath play no part here.
std::vector<Token> toks(const std::string& text)
{
    return tokenize(text);
}
} // namespace

TEST(PathGuess, AliasTablesHoldDistinctWordsForValidInstruments)
{
    // Filled by the first loop and read by the second, so their order matters: a strong word
    // listed twice fails at its insert, and a weak word that is also strong fails at the count.
    std::set<std::string> words;
    for (const auto& a : kAliases) {
        EXPECT_TRUE(words.insert(a.word).second) << a.word;
        EXPECT_GE(a.instrument, 0);
        EXPECT_LE(a.instrument, 17);
    }
    for (const auto& a : kWeakAliases)
        EXPECT_EQ(words.count(a.word), 0u) << "weak word shadowed by a strong one: " << a.word;
    // The first and last of each table keep their places: other code shows them by index.
    EXPECT_STREQ(kAliases.front().word, "kick");
    EXPECT_STREQ(kAliases.back().word, "boom");
    EXPECT_STREQ(kAliasPairs[9].first, "floor");
    EXPECT_EQ(kWeakAliases[17].instrument, 16);
}

TEST(PathGuess, KindFromFoldersBeforeFileName)
{
    // Folder words are asked first: "Snare Hit" in "Loops" is a loop although "Hit" speaks for a
    // one-shot. The file name decides only when the folders say nothing, as for "Kick One Shot" in
    // "Drums". When one place names both kinds, Loop wins but the confidence falls from 0.95 to
    // 0.6.
    const struct {
        std::string file, folders;
        std::optional<Kind> kind;
        float confidence;
        Source source;
    } cases[] = {
        {"Snare Hit", "Loops", Kind::Loop, 0.95f, Source::Folder},
        {"Snare", "Loops and Hits", Kind::Loop, 0.6f, Source::Folder},
        {"Kick One Shot", "Drums", Kind::OneShot, 0.95f, Source::Filename},
        {"Bass Loop Stab", "Pack", Kind::Loop, 0.6f, Source::Filename},
        {"Chord Stabs", "", Kind::OneShot, 0.95f, Source::Filename},
        {"Looping Pad", "Oneshotty", std::nullopt, 0.0f, Source::Default}, // whole words only
        {"Fills 03", "One_Shots", Kind::OneShot, 0.95f, Source::Folder},
    };
    for (const auto& c : cases) {
        const auto f = detectKind(toks(c.file), toks(c.folders));
        EXPECT_EQ(f.value, c.kind) << c.file << " in " << c.folders;
        EXPECT_FLOAT_EQ(f.confidence, c.confidence) << c.file;
        EXPECT_EQ(f.source, c.source) << c.file;
    }
}

TEST(PathGuess, TempoFromNamesWithoutMistakingOtherNumbers)
{
    // A number beside or joined to "bpm" is a stated tempo at 0.95, and a bare one is a guess at
    // 0.6 with a tighter upper limit: 190 counts only when stated. Among bare numbers the first
    // usable one is kept, so "Loop 90 120" gives 90. A leading zero rules a bare number out, and
    // twenty digits must give no tempo rather than overflow.
    const struct {
        std::string name;
        std::optional<int> bpm;
        float confidence;
    } cases[] = {
        {"Drums 120bpm", 120, 0.95f},
        {"bpm120 Drums", 120, 0.95f},
        {"Loop 120 BPM", 120, 0.95f},
        {"BPM_120 Loop", 120, 0.95f},
        {"Loop 124", 124, 0.6f},
        {"Loop 190", std::nullopt, 0.0f},
        {"Loop 190bpm", 190, 0.95f},
        {"Kick 07", std::nullopt, 0.0f},
        {"Take 200", std::nullopt, 0.0f},
        {"Loop 45bpm", std::nullopt, 0.0f},
        {"Loop 210bpm", std::nullopt, 0.0f},
        {"Loop 90 120", 90, 0.6f},
        {"Loop 90 128 BPM", 128, 0.95f}, // a stated tempo beats a kept bare number
        {"Kick 808", std::nullopt, 0.0f}, // above 200
        {"Chords Am 2", std::nullopt, 0.0f}, // below 50
        {"Pad 99999999999999999999", std::nullopt, 0.0f},
        {"Loop 0128", std::nullopt, 0.0f},
        {"bpm", std::nullopt, 0.0f},
    };
    for (const auto& c : cases) {
        const auto f = detectBpm(toks(c.name));
        EXPECT_EQ(f.value, c.bpm) << c.name;
        EXPECT_FLOAT_EQ(f.confidence, c.confidence) << c.name;
        EXPECT_EQ(f.source, c.bpm ? Source::Filename : Source::Default) << c.name;
    }

    // Tempos stuck to the end of a word, where 0 means none. The length of the word does not
    // settle it alone: "loop90" counts but "Bass120" does not. The digits are held to limits too,
    // as "loop59", "loop090" and "loop1200" all give 0.
    const struct {
        std::string name;
        int tempo;
    } glued[] = {
        {"dnb174", 174},
        {"bpm120", 120},
        {"kick808", 0},
        {"Bass120", 0},
        {"abcde120", 0},
        {"hh120", 120},
        {"loop90", 90},
        {"x90", 0},
        {"loop090", 0},
        {"loop59", 0},
        {"loop1200", 0},
        {"Pad dnb174", 174},
    };
    for (const auto& g : glued)
        EXPECT_EQ(gluedTempo(toks(g.name)), g.tempo) << g.name;
}

TEST(PathGuess, KeyFromNoteNamesCamelotAndScaleWords)
{
    // A note with a scale word or a Camelot code is sure (0.95), a note with "sus" gives a root
    // only (0.75) and a lone "Eb" is weakest (0.6). Case matters for lone notes, so "eb" stays a
    // plain word, and so does a lone "A". Camelot numbers end at 12, which is why "13a" gives
    // nothing. A sure key replaces a weaker earlier one, as in "Eb Cmin".
    const struct {
        std::string name;
        std::optional<std::string> root, scale;
        float confidence;
    } cases[] = {
        {"Bass Am", "A", "minor", 0.95f}, {"bass am", "A", "minor", 0.95f}, {"Lead F#m7", "F#", "minor", 0.95f},
        {"Lead F#min", "F#", "minor", 0.95f}, {"Keys Bbmaj", "Bb", "major", 0.95f}, {"Keys Ebm", "Eb", "minor", 0.95f},
        {"Pad Gsus4", "G", std::nullopt, 0.75f}, {"Pad Eb", "Eb", std::nullopt, 0.6f},
        {"Pad eb", std::nullopt, std::nullopt, 0.0f}, {"Pad A", std::nullopt, std::nullopt, 0.0f},
        {"Loop C_min", "C", "minor", 0.95f}, {"Loop a minor", "A", "minor", 0.95f}, {"Loop 8A", "A", "minor", 0.95f},
        {"Loop 11b", "A", "major", 0.95f}, {"Loop 01a", "G#", "minor", 0.95f},
        {"Loop 13a", std::nullopt, std::nullopt, 0.0f}, {"Bass Dark", std::nullopt, std::nullopt, 0.0f},
        {"Ebony Dbass Abstract", std::nullopt, std::nullopt, 0.0f}, {"Am_C", "A", "minor", 0.95f},
        {"Am Cmaj", std::nullopt, std::nullopt, 0.0f}, // two different sure keys
        {"1A Abm", std::nullopt, std::nullopt, 0.0f}, // G# and Ab are different texts
        {"Am Am", "A", "minor", 0.95f}, {"Eb Cmin", "C", "minor", 0.95f},
        {"Cmin Gsus", "C", "minor", 0.95f}, // a weaker later hit does not replace
    };
    for (const auto& c : cases) {
        const auto k = detectKey(toks(c.name));
        EXPECT_EQ(k.root.value, c.root) << c.name;
        EXPECT_EQ(k.scale.value, c.scale) << c.name;
        // Root and scale share the one confidence of the case. In cases without a key it is not
        // compared, only the absence of both values is.
        if (c.root) {
            EXPECT_FLOAT_EQ(k.root.confidence, c.confidence) << c.name;
            EXPECT_EQ(k.root.source, Source::Filename) << c.name;
        }
        if (c.scale)
            EXPECT_FLOAT_EQ(k.scale.confidence, c.confidence) << c.name;
    }
}

TEST(PathGuess, InstrumentFromAliasesPairsWeakWordsAndChords)
{
    // Pairs of words go before single ones: "Bass Drum" is 0 although "Bass" alone is 11, and
    // "808" means 10 beside "Bass" but gives way to "Kick". No match is -1, because 0 is a valid
    // instrument.
    EXPECT_EQ(detail::firstDimension(toks("Synth Bass")), 11);
    EXPECT_EQ(detail::firstDimension(toks("Lead Synth")), 14);
    EXPECT_EQ(detail::firstDimension(toks("Bass Drum")), 0);
    EXPECT_EQ(detail::firstDimension(toks("808 Kick")), 0);
    EXPECT_EQ(detail::firstDimension(toks("808 Bass")), 10);
    EXPECT_EQ(detail::firstDimension(toks("Warm Texture")), 16);
    EXPECT_EQ(detail::firstDimension(toks("Unknown Thing")), -1);

    // An alias scores 0.95 in the file name and 0.7 in a folder, a weak word 0.65 and just under
    // 0.6. Chord words turn the instrument into 13, at 0.95 when the file name holds them and at
    // 0.8 when only a folder does. EXPECT_FLOAT_EQ allows four units in the last place, so
    // 0.59999996f and 0.6f would both pass.
    const struct {
        std::string file, folders;
        std::optional<int> instrument;
        float confidence;
        Source source;
    } cases[] = {
        {"Guitar Chords", "", 13, 0.95f, Source::Filename},
        {"Strings Swell", "", 16, 0.95f, Source::Filename},
        {"Strings", "Pack", 16, 0.65f, Source::Filename},
        {"Take 1", "Strings", 16, 0.59999996f, Source::Folder},
        {"Piano Chords", "", 13, 0.95f, Source::Filename},
        {"Piano", "Chords", 13, 0.8f, Source::Folder},
        {"Riff 01", "Bass", 14, 0.95f, Source::Filename},
        {"Take 2", "Bass Loops", 11, 0.7f, Source::Folder},
        {"Flute", "Keys", 12, 0.7f, Source::Folder}, // an alias anywhere beats a weak word
        {"Pad", "Piano Chords", 13, 0.8f, Source::Folder},
        {"Lead", "Stabs", 13, 0.8f, Source::Folder},
        {"Bass", "Chords", 11, 0.95f, Source::Filename}, // the chord rule only turns keys, leads and pads
        {"Take 3", "Pack", std::nullopt, 0.0f, Source::Default},
    };
    for (const auto& c : cases) {
        const auto f = detectInstrument(toks(c.file), toks(c.folders));
        EXPECT_EQ(f.value, c.instrument) << c.file << " in " << c.folders;
        EXPECT_FLOAT_EQ(f.confidence, c.confidence) << c.file << " in " << c.folders;
        EXPECT_EQ(f.source, c.source) << c.file << " in " << c.folders;
    }
}
