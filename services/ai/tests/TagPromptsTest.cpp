// The tagger's prompts: the system prompt names the eighteen instruments by their prompt
// names with definitions and aliases, the musician's own instruments and words only when
// there are some, the closed style and genre lists and the reply contract's keys; the batch
// prompt groups consecutive files of one folder under one folder line, writes each file's
// number, name words and draft without trailing spaces, and stops at the shorter of its two
// lists. Also the words of paths below the start folder or home, and how the tagger collects
// the audio files of a folder.
#include "services/ai/TagPrompts.h"
#include "services/ai/AiTagger.h"

#include "app/tests/TestHome.h"
#include "jorv/library/GenreStyle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace tagging = jorv::ui::tagging;
using jorv::library::SampleTags;
using jorv::library::Source;
using jorv::library::UserVocab;
using tagging::batchPrompt;
using tagging::collectAudio;
using tagging::folderWords;
using tagging::nameWords;
using tagging::systemPrompt;
using tagging::wordsForSample;

juce::String inList(const juce::String& prompt)
{
    const juce::String tail = prompt.fromFirstOccurrenceOf("\"in\": exactly one of [", false, false);
    return tail.upToFirstOccurrenceOf("]", false, false);
}

TEST(TagPromptsTest, SystemPromptWithoutTheMusiciansWords)
{
    const juce::String p = systemPrompt(UserVocab {});
    EXPECT_TRUE(p.startsWith("You are a music sample librarian."));
    EXPECT_TRUE(p.contains("FROM THE WORDS ALONE"));
    EXPECT_TRUE(p.contains("THE INSTRUMENTS. Commit to exactly ONE per sample, never a blend"));
    // Every instrument line, in order, with its prompt name and definition.
    int from = 0;
    for (int i = 0; i < 18; ++i) {
        const juce::String line = "\n- " + tagging::promptName(i) + ": "
            + juce::String::fromUTF8(jorv::library::kDefinitions[static_cast<std::size_t>(i)]);
        const int at = p.indexOf(from, line);
        ASSERT_GE(at, from) << line;
        from = at;
    }
    EXPECT_TRUE(p.contains("\n- kick: the low drum on the downbeat. Also written: kick, kicks, bd"));
    EXPECT_TRUE(p.contains("flute (usually)"));
    EXPECT_TRUE(p.contains("808 kick"));
    EXPECT_FALSE(p.contains("keys/piano"));
    EXPECT_FALSE(p.contains("top-loops"));
    EXPECT_FALSE(p.contains("the musician's own"));
    EXPECT_EQ(inList(p),
        "kick,toms,snare,claps,percussion,hihat,shakers,cymbals,top_loops,drum_loops,808,bass,keys_piano,chords,"
        "leads,vocals,ambient,fx");
    EXPECT_TRUE(p.contains("VOICING decides between the three melodic buckets."));
    EXPECT_TRUE(p.contains("Choose the instrument by that rule; voicing follows it."));
    EXPECT_TRUE(p.contains("STYLE is the sample's character: up to 5 words, each EXACTLY one of the list below."));
    EXPECT_TRUE(p.contains("so that draft plus yours is at most 5"));
    juce::String styles;
    for (int i = 0; i < jorv::library::kStyleCount; ++i)
        styles << (i ? "," : "") << jorv::library::kStyles[static_cast<std::size_t>(i)];
    EXPECT_TRUE(p.contains("The list: [" + styles + "]"));
    juce::String genres;
    for (int i = 0; i < jorv::library::kGenreCount; ++i)
        genres << (i ? "," : "") << jorv::library::kGenres[static_cast<std::size_t>(i)];
    EXPECT_TRUE(p.contains("\"g\": the genre, exactly one of [" + genres + "]"));
    for (const char* key : {"\"g2\"", "\"s\"", "\"t\"", "\"k\"", "\"b\"", "\"key\"", "\"oneshot\"", "50-200"})
        EXPECT_TRUE(p.contains(key)) << key;
    EXPECT_TRUE(p.contains("INPUT. A batch is files grouped under their folders."));
    EXPECT_TRUE(p.contains("{...} are FACTS"));
    EXPECT_TRUE(p.contains("?{...} are GUESSES made by a crude word-matcher, and correcting them is your job"));
    EXPECT_TRUE(p.contains("Anything in NEITHER group is unknown and open to you."));
    EXPECT_TRUE(p.contains("OUTPUT. Reply with ONLY one JSON object keyed by file number"));
    EXPECT_TRUE(p.contains(juce::String::fromUTF8("NEVER write null \xe2\x80\x94 leave the key out.")));
    EXPECT_TRUE(p.contains("EVERY file number in the input must appear in your reply"));
    EXPECT_TRUE(p.endsWith("No prose, no code fence, nothing but the object."));
}

TEST(TagPromptsTest, SystemPromptWithTheMusiciansWords)
{
    UserVocab vocab;
    vocab.instruments.push_back({"rhodes", 12, {"fender", "suitcase"}});
    vocab.instruments.push_back({"bongo", 4, {}});
    jorv::library::Concept word;
    word.name = "sunday";
    word.aliases = {"lazy"};
    word.genre = "soul";
    word.style = {"mellow"};
    word.bpmHi = 90;
    vocab.concepts.push_back(word);
    const juce::String p = systemPrompt(vocab);
    EXPECT_TRUE(p.contains("\n- rhodes: the musician's own word for a kind of keys_piano (answer \"rhodes\" for "
                           "it). Also written: fender, suitcase"));
    // Without aliases no "Also written"; the line comes right after its instrument's line.
    EXPECT_TRUE(p.contains("(answer \"bongo\" for it)\n- hihat: "));
    EXPECT_GT(p.indexOf("\n- bongo:"), p.indexOf("\n- percussion:"));
    EXPECT_TRUE(p.contains("\n- the musician's own words, each a bundle of the genres and style words below; when "
                           "the words say one, answer its parts, never the word itself:\n  sunday / lazy = soul + "
                           "mellow, up to 90 bpm"));
    EXPECT_TRUE(inList(p).endsWith(",ambient,fx,rhodes,bongo"));
}

TEST(TagPromptsTest, BatchPromptFolderLinesAndDrafts)
{
    jorv::test::ScopedHome home;
    const juce::File pack = home.home().getChildFile("Packs/Deep Pack");
    const auto a = pack.getChildFile("Drums");
    const auto b = pack.getChildFile("Bass");
    std::vector<juce::File> files {a.getChildFile("Kick 01.wav"), a.getChildFile("Snare.wav"),
        b.getChildFile("Sub Am.wav"), a.getChildFile("Hat.wav"), pack.getChildFile("Intro.wav"),
        pack.getChildFile("Outro.wav")};
    std::vector<SampleTags> drafts(files.size());
    drafts[0].kind.set(jorv::library::Kind::OneShot, 0.95f, Source::Filename);
    drafts[0].instrument.set(0, 0.95f, Source::Filename);
    drafts[1].bpm.set(124, 0.6f, Source::Filename);
    const juce::String text = batchPrompt(files, drafts, pack);
    EXPECT_EQ(text,
        "# Deep Pack Drums\n"
        "1 Kick 01 {k:oneshot in:kick}\n"
        "2 Snare ?{b:124}\n"
        "# Deep Pack Bass\n"
        "3 Sub Am\n"
        "# Deep Pack Drums\n"
        "4 Hat\n"
        "# Deep Pack\n"
        "5 Intro\n"
        "6 Outro\n");

    // Fewer rows than files: only as many lines as rows.
    std::vector<juce::File> ten(10, a.getChildFile("x.wav"));
    const juce::String eight = batchPrompt(ten, std::vector<SampleTags>(8), pack);
    EXPECT_EQ(juce::StringArray::fromLines(eight.trimEnd()).size(), 9); // one folder line, eight files
    EXPECT_TRUE(eight.contains("\n8 x\n"));
    EXPECT_FALSE(eight.contains("\n9 x"));

    // Files in the home folder, with the home folder as the start: empty folder words.
    const juce::String atHome = batchPrompt({home.home().getChildFile("a.wav"), home.home().getChildFile("b.wav")},
        std::vector<SampleTags>(2), home.home());
    EXPECT_EQ(atHome, "# (root)\n1 a\n2 b\n");
}

TEST(TagPromptsTest, WordsOfPaths)
{
    jorv::test::ScopedHome home;
    const juce::File h = home.home();
    const juce::File pack = h.getChildFile("Samples/Deep_Pack");
    // The start folder's own name, the words below it, or below home when home is the start.
    EXPECT_EQ(folderWords(pack, pack), "Deep Pack");
    EXPECT_EQ(folderWords(h, pack), "");
    EXPECT_EQ(folderWords(pack.getChildFile("One Shots/Kicks"), pack), "Deep Pack One Shots Kicks");
    EXPECT_EQ(folderWords(h.getChildFile("Samples/Deep_Pack"), h), "Samples Deep Pack");
    EXPECT_EQ(nameWords(pack.getChildFile("Kick_Hard-01.wav")), "Kick Hard 01");
    EXPECT_EQ(wordsForSample(pack.getChildFile("Loops/Funk 120.wav"), pack), "Deep Pack Loops Funk 120");
    EXPECT_EQ(wordsForSample(pack.getChildFile("Loops/Funk 120.wav"), h), "Samples Deep Pack Loops Funk 120");
    EXPECT_EQ(jorv::ui::AiTagger::folderWords(pack, pack), "Deep Pack");
    EXPECT_EQ(tagging::promptName(9), "drum_loops");
    EXPECT_EQ(tagging::promptName(18), "");
    EXPECT_EQ(tagging::promptName(-1), "");
}

TEST(TagPromptsTest, CollectsAudioFilesInPathOrder)
{
    jorv::test::ScopedHome home;
    const juce::File root = home.home().getChildFile("lib");
    for (const char* name : {"B/snare.wav", "a/Kick.WAV", "a/notes.txt", ".hidden/pad.flac", "a/loop.Mp3", "c/tone.aif",
             "c/tone.aiff", "c/tone.ogg", "c/tone.m4a", "c/tone.wv"})
        ASSERT_TRUE(root.getChildFile(name).create());
    ASSERT_TRUE(root.createSymbolicLink(root.getChildFile("c/up"), true)); // a circle
    // Names that are not UTF-8 (a Latin-1 byte, an overlong NUL) name nothing the program can
    // hold: a file and a whole folder of them are left out.
    const std::filesystem::path raw(root.getFullPathName().toStdString());
    for (const char* name : {"a/caf\xe9.wav", "a/kick.wav\xc0\x80.bak.wav", "d\xff/inside.wav"}) {
        std::filesystem::create_directories((raw / name).parent_path());
        std::ofstream(raw / name).put('x');
    }
    std::vector<juce::File> found;
    collectAudio(root, found);
    juce::StringArray names;
    for (const auto& f : found)
        names.add(f.getRelativePathFrom(root));
    EXPECT_EQ(names.joinIntoString("|"),
        ".hidden/pad.flac|a/Kick.WAV|a/loop.Mp3|B/snare.wav|c/tone.aif|c/tone.aiff|c/tone.m4a|c/tone.ogg");
    std::vector<juce::File> none;
    collectAudio(root.getChildFile("missing"), none);
    EXPECT_TRUE(none.empty());

    // A tagger that is cancelled ends its walk at the next entry and keeps nothing of it.
    std::vector<juce::File> cut;
    int asked = 0;
    collectAudio(root, cut, [&asked] { return ++asked > 3; });
    EXPECT_TRUE(cut.empty());
    EXPECT_EQ(asked, 4);
    std::vector<juce::File> whole;
    collectAudio(root, whole, [] { return false; });
    EXPECT_EQ(whole.size(), found.size());
}

} // namespace
