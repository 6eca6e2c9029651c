/*
 * Gathers the audio files below a folder and writes the two texts a chat model needs to tag them
 * from their names alone. The system prompt carries the fixed rules and closed word lists, with
 * the musician's own vocabulary mixed in; the batch prompt lists the files as numbered lines under
 * folder headings, built from the folder words, the name words and each row's draft. Nothing is
 * kept between calls, so a batch's numbering rests only on the order of the vectors passed in, and
 * replies are matched to files by that order.
 */
#include "services/ai/TagPrompts.h"

#include "app/Utf8Text.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/PathGuess.h"
#include "jorv/library/PathTokens.h"
#include "jorv/library/TextLines.h"
#include "services/ai/TagContract.h"
#include "services/project/FileKinds.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace jorv::ui::tagging {

namespace {

std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::File home()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

bool sameFolder(const juce::File& a, const juce::File& b)
{
    // Compares path text only: links are not resolved, and two folders whose names differ just in
    // case count as one even where the file system tells them apart.
    return a.getFullPathName().equalsIgnoreCase(b.getFullPathName());
}

template <typename List> std::string joined(const List& words, const char* separator)
{
    std::string out;
    for (const auto& word : words) {
        // The separator depends on what has been written so far, not on the position, so empty
        // words at the front leave no stray comma, while one in the middle still does ("a", "",
        // "b" gives "a,,b").
        if (!out.empty())
            out += separator;
        out += word;
    }
    return out;
}

} // namespace

// Appends to `out` and keeps what it already held. `stop` may be empty; otherwise it is asked once
// per entry met, and a true answer returns before anything is appended, so a stopped walk delivers
// nothing rather than a part. A file system error that ends the walk is different: what was found
// up to then is still sorted and delivered.
void collectAudio(const juce::File& folder, std::vector<juce::File>& out, const std::function<bool()>& stop)
{
    // Walked as the file system's bytes: the framework's listing reads a name that is not
    // UTF-8 past its end. Such names (and the folders below them) are left out, since no
    // file of the program can name them safely.
    namespace fs = std::filesystem;
    std::vector<juce::File> audio;
    std::error_code ec;
    const fs::path start(folder.getFullPathName().toStdString());
    std::set<std::pair<std::uintmax_t, std::uintmax_t>> seen; // (device, inode) of folders walked
    const auto idOf = [](const fs::path& p) -> std::optional<std::pair<std::uintmax_t, std::uintmax_t>> {
        struct stat st { };
        // stat follows links, so a linked folder gets the identity of its target. That is what
        // lets the walk recognise a folder it has already entered under another path.
        if (::stat(p.c_str(), &st) != 0)
            return std::nullopt;
        return std::pair<std::uintmax_t, std::uintmax_t>(st.st_dev, st.st_ino);
    };
    // The start folder is entered without passing through the loop, so it is recorded here;
    // otherwise a link below it pointing back up would have the whole tree walked a second time.
    if (const auto id = idOf(start))
        seen.insert(*id);
    fs::recursive_directory_iterator it(
        start, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied, ec);
    // increment(ec) reports a failure through `ec` where ++ would throw; the test at the top of
    // the loop then ends the walk.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (stop && stop())
            return;
        const fs::path& p = it->path();
        const bool text = jorv::library::detail::isPathText(p.filename().native());
        // Kept apart from `ec`, so an entry whose type cannot be read is merely passed over and
        // does not end the walk.
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            const auto id = idOf(p);
            // The order of the tests matters: a folder with an unusable name is turned away before
            // its identity is recorded, so it can still be walked through a link that has a good
            // name. Only folders are checked for repeats; a file reached by two names is listed
            // twice.
            if (!text || !id || !seen.insert(*id).second)
                it.disable_recursion_pending(); // a bad name, or a link round in a circle
            continue;
        }
        if (!text || !it->is_regular_file(kindError))
            continue;
        // The extension keeps its dot and only A-Z is lowered, whatever the locale: "Kick.WAV" is
        // compared as ".wav".
        std::string ext = p.extension().native();
        std::transform(ext.begin(), ext.end(), ext.begin(),
            [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (std::none_of(std::begin(kAudioExtensions), std::end(kAudioExtensions),
                [&ext](const char* known) { return ext == known; }))
            continue;
        if (const auto file = outsideFile(p.native()))
            audio.push_back(*file);
    }
    // The walk's order is up to the file system, so sorting makes the result repeatable and brings
    // a folder's files near each other. Paths equal but for case keep the order they were met in.
    std::stable_sort(audio.begin(), audio.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });
    out.insert(out.end(), audio.begin(), audio.end());
}

juce::String promptName(int instrument)
{
    return jorv::ui::fromUtf8(contract::promptName(instrument));
}

// Empty for the home folder, whatever the root. For a root other than home, the root itself gives
// its own name, since it has no words below itself, and deeper folders give the words below it.
// With home as the root, the path relative to home is used.
juce::String folderWords(const juce::File& folder, const juce::File& root)
{
    const juce::File h = home();
    if (sameFolder(folder, h))
        return {};
    if (!sameFolder(root, h)) {
        if (sameFolder(folder, root))
            return jorv::ui::fromUtf8(jorv::library::condensed(root.getFileName().toStdString()));
        return jorv::ui::fromUtf8(jorv::library::wordsBelowRoot(path(root), path(folder)));
    }
    return jorv::ui::fromUtf8(jorv::library::condensed(folder.getRelativePathFrom(h).toStdString()));
}

juce::String nameWords(const juce::File& file)
{
    return jorv::ui::fromUtf8(jorv::library::condensed(file.getFileNameWithoutExtension().toStdString()));
}

juce::String wordsForSample(const juce::File& file, const juce::File& root)
{
    const juce::File h = home();
    if (!sameFolder(root, h))
        return jorv::ui::fromUtf8(jorv::library::wordsBelowRoot(path(root), path(file)));
    // The file's own name, extension included, is part of this relative path, unlike in nameWords,
    // which drops the extension first.
    return jorv::ui::fromUtf8(jorv::library::condensed(file.getRelativePathFrom(h).toStdString()));
}

juce::String systemPrompt(const jorv::library::UserVocab& vocab)
{
    using namespace jorv::library;
    // One constant feeds both places that state the limit, the style section and the output rules,
    // so the two cannot disagree.
    const std::string limit = std::to_string(contract::kStyleLimit);
    std::string p;

    p += "You are a music sample librarian. Each sample is given to you as the words of its folder path and its "
         "file name, never the audio, and you infer its attributes FROM THE WORDS ALONE. Folder words are strong "
         "evidence, both for the kind of sound (a file under a one-shots and kicks folder is a kick one-shot) and "
         "for the genre of a whole pack.\n\n";
    p += "THE INSTRUMENTS. Commit to exactly ONE per sample, never a blend. Two of them are catch-alls, percussion "
         "for the mid range and cymbals for high metal: use them rather than forcing an odd sound elsewhere.";

    for (int i = 0; i < kInstrumentCount; ++i) {
        std::vector<std::string> aliases;
        for (const auto& a : kAliases)
            if (a.instrument == i)
                aliases.emplace_back(a.word);
        for (const auto& a : kAliasPairs)
            if (a.instrument == i)
                aliases.push_back(std::string(a.first) + " " + a.second);
        // Marked "(usually)" so that the model takes these words as a hint and lets other words in
        // the path outweigh them.
        for (const auto& a : kWeakAliases)
            if (a.instrument == i)
                aliases.push_back(std::string(a.word) + " (usually)");
        p += "\n- " + contract::promptName(i) + ": " + kDefinitions[static_cast<std::size_t>(i)];
        if (!aliases.empty())
            p += ". Also written: " + joined(aliases, ", ");
        // The musician's own instruments are listed right under the built-in one they belong to,
        // and their names are added again to the allowed "in" answers further down. Both are
        // needed: without the second, the model would be told to answer a word that its closed
        // list forbids.
        for (const UserInstrument* own : vocab.childrenOf(i)) {
            p += "\n- " + own->name + ": the musician's own word for a kind of " + contract::promptName(i)
                + " (answer \"" + own->name + "\" for it)";
            if (!own->aliases.empty())
                p += ". Also written: " + joined(own->aliases, ", ");
        }
    }

    if (!vocab.concepts.empty()) {
        p += "\n- the musician's own words, each a bundle of the genres and style words below; when the words say "
             "one, answer its parts, never the word itself:";
        for (const Concept& word : vocab.concepts) {
            p += "\n  " + word.name;
            for (const std::string& alias : word.aliases)
                p += " / " + alias;
            p += " = " + word.definition();
        }
    }

    p += "\n\nVOICING decides between the three melodic buckets. keys_piano and leads are single-note (mono) "
         "sounds: the sequencer writes the chords and lines played on them. chords is a sound that is already "
         "several notes at once (poly), whatever instrument made it. So \"Piano Chord Cmaj\" and \"Guitar Strum Am\" "
         "are chords, \"Piano Note C3\" is keys_piano, and \"Guitar Riff 120\" is leads. Choose the instrument by "
         "that rule; voicing follows it.";

    std::vector<std::string> styles;
    for (int i = 0; i < kStyleCount; ++i)
        styles.emplace_back(kStyles[static_cast<std::size_t>(i)]);
    p += "\n\nSTYLE is the sample's character: up to " + limit
        + " words, each EXACTLY one of the list below. The list holds four kinds of word: the specific INSTRUMENT "
          "inside the bucket, the PROCESSING it went through, its CHARACTER, and its VOICE or FEEL. Give instrument "
          "and processing words first whenever the name carries them; give character words only where the words "
          "support them. The list: ["
        + joined(styles, ",") + "]";

    // The braces described here are the ones contract::draft puts round its two groups, so a
    // change to either has to be made in both.
    p += "\n\nINPUT. A batch is files grouped under their folders. A line starting with \"# \" is a folder: its words "
         "apply to every file under it until the next such line. Every other line is one file: its NUMBER, the "
         "words of its file name, then up to two groups in the short keys (k kind, b bpm, key root+scale, in "
         "instrument, g genre, s style):\n"
         "  {...} are FACTS: settled; never answer those keys for that file.\n"
         "  ?{...} are GUESSES made by a crude word-matcher, and correcting them is your job: answer a key only "
         "where the words disagree with the guess.\n"
         "  Anything in NEITHER group is unknown and open to you.";

    std::vector<std::string> genres(kGenres.begin(), kGenres.begin() + kGenreCount);
    std::vector<std::string> instruments;
    for (int i = 0; i < kInstrumentCount; ++i)
        instruments.push_back(contract::promptName(i));
    for (const UserInstrument& own : vocab.instruments)
        instruments.push_back(own.name);
    p += "\n\nOUTPUT. Reply with ONLY one JSON object keyed by file number, like {\"1\":{...},\"2\":{...}}. "
         "For each file give:\n"
         "- \"g\": the genre, exactly one of ["
        + joined(genres, ",")
        + "]; give one for every file that does not already have it as a fact, and leave it out only when the path "
          "suggests nothing.\n"
          "- \"g2\": a second genre from the same list, only for a hybrid.\n"
          "- \"s\": an array of style words to add from the style list, so that draft plus yours is at most "
        + limit
        + "; never give a word already shown for the file or one that is not on the list. Every file wants at least "
          "one style word.\n"
          "- \"t\": one or two free words for anything distinctive that the style list has no word for; leave out "
          "pack names, producer names, catalogue codes and numbers that the draft already holds.\n"
          "- for any key that is not a fact for the file: \"k\": \"loop\" or \"oneshot\"; \"b\": an integer 50-200; "
          "\"key\": written like \"Am\", \"F#\", \"Bbmaj\"; \"in\": exactly one of ["
        + joined(instruments, ",") + "].";

    // The escaped bytes are a dash in UTF-8, one reason the finished text must go through fromUtf8
    // below.
    p += "\n\nNEVER answer a key shown as a FACT. NEVER repeat a guess you agree with. NEVER write null \xe2\x80\x94 "
         "leave the key out.\n"
         "EVERY file number in the input must appear in your reply, and most files carry a genre, a style word or "
         "both. An empty {} is only for a file whose path says nothing; a reply in which most files are empty is a "
         "wrong reply. No prose, no code fence, nothing but the object.";
    return jorv::ui::fromUtf8(p);
}

juce::String batchPrompt(const std::vector<juce::File>& files, const std::vector<jorv::library::SampleTags>& drafts,
    const juce::File& startFolder)
{
    // A file without a draft, or a draft without a file, is left out at the end; the numbers of
    // the others do not shift.
    const std::size_t n = std::min(files.size(), drafts.size());
    std::string out;
    std::string previousFolder;
    for (std::size_t i = 0; i < n; ++i) {
        contract::Line line;
        line.folder = folderWords(files[i].getParentDirectory(), startFolder).toStdString();
        line.name = nameWords(files[i]).toStdString();
        std::tie(line.facts, line.guesses) = contract::draft(drafts[i]);
        // A heading is written only when the folder words change, so folder words A, A, B give "#
        // A", files 1 and 2, "# B", file 3. The test for the first file is needed because
        // `previousFolder` starts empty, and a first file with empty folder words would otherwise
        // get no "# (root)" line. Words are compared, not paths, so neighbouring folders that give
        // the same words share a heading.
        if (i == 0 || line.folder != previousFolder)
            out += "# " + (line.folder.empty() ? std::string("(root)") : line.folder) + "\n";
        previousFolder = line.folder;
        // Numbers start at 1 and run on across headings, as contract::parseReply expects: its
        // answer i is for file i + 1. A full line reads like "2 kick 01 {k:oneshot in:kick}
        // ?{b:124}", and a group that is empty is left out along with its space.
        out += std::to_string(i + 1) + " " + line.name;
        if (!line.facts.empty())
            out += " " + line.facts;
        if (!line.guesses.empty())
            out += " " + line.guesses;
        out += "\n";
    }
    return jorv::ui::fromUtf8(out);
}

} // namespace jorv::ui::tagging
