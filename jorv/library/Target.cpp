/*
 * Turns a free-text brief into a Target and lists the words that folder and sample names are
 * matched against. Tempo and key are read from the whole token list first; then each token goes
 * through a fixed order of tests (noise, genre, number, key root, mode word, style), and what is
 * left becomes a free word. The overload with a UserVocab runs this first and then applies the
 * user's concepts, so a genre or tempo already found in the brief is kept. briefWords has its own
 * filter and takes only the genres from the Target.
 */
#include "jorv/library/Target.h"

#include "jorv/library/GenreStyle.h"
#include "jorv/library/PathGuess.h"
#include "jorv/library/PathTokens.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace jorv::library {

namespace {

// Words a brief uses that say nothing about the music.
constexpr std::array<std::string_view, 25> kNoise {"a", "an", "the", "me", "my", "at", "in", "of", "for", "with",
    "and", "some", "something", "build", "make", "track", "beat", "song", "bpm", "please", "give", "that", "this",
    "like", "just"};

constexpr std::array<std::string_view, 5> kModeWords {"minor", "major", "dorian", "phrygian", "mixolydian"};

bool isNoise(std::string_view word)
{
    return std::find(kNoise.begin(), kNoise.end(), word) != kNoise.end();
}

bool isModeWord(std::string_view word)
{
    return std::find(kModeWords.begin(), kModeWords.end(), word) != kModeWords.end();
}

bool allDigits(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters, not bytes: a UTF-8 sequence counts once.
std::size_t charCount(std::string_view word)
{
    // A UTF-8 continuation byte has the form 10xxxxxx and is skipped, so a three-letter word with
    // one two-byte accent is 4 bytes long but counts 3.
    return static_cast<std::size_t>(std::count_if(
        word.begin(), word.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void appendOnce(std::vector<std::string>& list, const std::string& word)
{
    if (std::find(list.begin(), list.end(), word) == list.end())
        list.push_back(word);
}

// The word must not refer into the list itself, as std::remove shifts elements while it still
// compares against it.
void eraseAll(std::vector<std::string>& list, const std::string& word)
{
    list.erase(std::remove(list.begin(), list.end(), word), list.end());
}

void appendContentWords(std::vector<std::string>& out, const std::string& text)
{
    for (const Token& t : tokenize(text)) {
        const std::string& w = t.lower;
        if (charCount(w) >= 3 && !isNoise(w) && !allDigits(w))
            appendOnce(out, w);
    }
}

} // namespace

const char* scaleFamily(std::string_view scale)
{
    static constexpr const char* kMajor = "major";
    static constexpr const char* kMinor = "minor";
    return scale == "major" || scale == "mixolydian" ? kMajor : kMinor;
}

Target parseTarget(std::string_view brief)
{
    Target t;
    const std::vector<Token> tokens = tokenize(std::string(brief));

    const Field<int> bpm = detectBpm(tokens);
    if (bpm.known())
        t.bpm = *bpm.value;
    const KeyFields key = detectKey(tokens);
    if (key.root.known())
        t.root = *key.root.value;
    if (key.scale.known())
        t.scale = *key.scale.value;
    const std::string rootLower = t.root ? detail::asciiLower(*t.root) : std::string();

    for (const Token& token : tokens) {
        const std::string& w = token.lower;
        if (w.empty() || isNoise(w))
            continue;
        const std::string g = canonicalGenre(w);
        if (!g.empty()) {
            if (!t.genre) {
                t.genre = g;
                continue;
            }
            // A third genre, or a repeat of one already held, falls through to the tests below and
            // can still end as a style or a free word.
            if (!t.genre2 && g != *t.genre) {
                t.genre2 = g;
                continue;
            }
        }
        if (allDigits(w))
            continue;
        if (t.root && w == rootLower)
            continue;
        if (isModeWord(w))
            continue;
        const std::string s = canonicalStyle(w);
        if (!s.empty()) {
            appendOnce(t.styles, s);
            continue;
        }
        appendOnce(t.words, w);
    }
    return t;
}

Target parseTarget(std::string_view brief, const UserVocab& vocab)
{
    Target t = parseTarget(brief);
    if (vocab.concepts.empty())
        return t;
    const std::vector<Token> tokens = tokenize(std::string(brief));

    // Concepts apply in stored order and each sees what earlier ones filled in, so the first one
    // said that has a tempo sets it.
    for (const Concept& c : vocab.concepts) {
        bool said = tokensSay(tokens, c.name);
        for (std::size_t i = 0; !said && i < c.aliases.size(); ++i)
            said = tokensSay(tokens, c.aliases[i]);
        if (!said)
            continue;

        // The concept's first genre takes whichever place is open: if the brief said house and the
        // concept stands for techno, techno becomes the second genre.
        if (c.genre) {
            if (!t.genre)
                t.genre = *c.genre;
            else if (!t.genre2 && *c.genre != *t.genre)
                t.genre2 = *c.genre;
        }
        if (c.genre2 && !t.genre2 && !(t.genre && *t.genre == *c.genre2))
            t.genre2 = *c.genre2;
        for (const std::string& s : c.style)
            appendOnce(t.styles, s);
        // With bounds 120 and 125 the mean is 245 / 2, cut to 122; a single bound is taken as the
        // tempo itself.
        if (!t.bpm) {
            // Stored tempi may be anything an int holds: the mean is taken in 64 bits.
            if (c.bpmLo && c.bpmHi)
                t.bpm = static_cast<int>((static_cast<std::int64_t>(*c.bpmLo) + *c.bpmHi) / 2);
            else if (c.bpmLo)
                t.bpm = *c.bpmLo;
            else if (c.bpmHi)
                t.bpm = *c.bpmHi;
        }

        std::vector<const std::string*> names {&c.name};
        for (const std::string& a : c.aliases)
            names.push_back(&a);
        // A name or alias may have been said as two tokens: for "nightbus", the tokens "night" and
        // "bus" can both sit in the free words, so neighbours are joined, compared and both
        // removed.
        for (const std::string* n : names) {
            eraseAll(t.words, *n);
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                if (tokens[i].lower == *n) {
                    eraseAll(t.words, tokens[i].lower);
                } else if (i + 1 < tokens.size() && tokens[i].lower + tokens[i + 1].lower == *n) {
                    eraseAll(t.words, tokens[i].lower);
                    eraseAll(t.words, tokens[i + 1].lower);
                }
            }
        }
    }
    return t;
}

std::vector<std::string> briefWords(std::string_view brief, const Target& target)
{
    std::vector<std::string> out;
    // The brief goes first and the list keeps one copy of a word, so a genre word the brief says
    // itself keeps its place there.
    appendContentWords(out, std::string(brief));
    if (target.genre)
        appendContentWords(out, *target.genre);
    if (target.genre2)
        appendContentWords(out, *target.genre2);
    return out;
}

} // namespace jorv::library
