/*
 * Maps the many spellings of genres and styles onto a fixed vocabulary, and uses it to tag a
 * sample from the words in its file name and folders. Words are folded to a bare lower-case form,
 * then looked up among the canonical words and after that among the aliases. The lookup maps are
 * built from the tables on first use and kept for the rest of the run. An empty string means "not
 * known" at every step, and the detectors skip such words when collecting.
 */
#include "jorv/library/GenreStyle.h"

#include <string_view>
#include <unordered_map>

namespace jorv::library {

// The spellings here are the ones handed out as results. The word is matched in folded form, so
// "Hip Hop", "hip_hop" and "hiphop" all give "hip-hop".
const std::array<const char*, kGenreCount> kGenres {"house", "techno", "trance", "drum-and-bass", "garage", "hip-hop",
    "lo-fi", "pop", "rock", "ambient", "cinematic", "world", "trap", "afrobeat", "reggaeton", "disco", "funk", "soul",
    "dubstep"};

// Aliases must be written already folded, in lower case without spaces, hyphens, underscores or
// ampersands, because this table goes into its map unchanged while the looked-up word is folded.
// The right-hand word is returned as it stands, so it must be spelled as in kGenres. The array
// size has to be raised with each added row.
const std::array<WordAlias, 40> kGenreAliases {{
    {"dnb", "drum-and-bass"},
    {"db", "drum-and-bass"},
    {"drumnbass", "drum-and-bass"},
    {"drumbass", "drum-and-bass"},
    {"jungle", "drum-and-bass"},
    {"neurofunk", "drum-and-bass"},
    {"ukg", "garage"},
    {"2step", "garage"},
    {"twostep", "garage"},
    {"speedgarage", "garage"},
    {"rb", "soul"},
    {"rnb", "soul"},
    {"neosoul", "soul"},
    {"rap", "hip-hop"},
    {"drill", "hip-hop"},
    {"boombap", "hip-hop"},
    {"trapsoul", "hip-hop"},
    {"lofi", "lo-fi"},
    {"lowfi", "lo-fi"},
    {"chillhop", "lo-fi"},
    {"psytrance", "trance"},
    {"psy", "trance"},
    {"goa", "trance"},
    {"nudisco", "disco"},
    {"italo", "disco"},
    {"afrobeats", "afrobeat"},
    {"afro", "afrobeat"},
    {"orchestral", "cinematic"},
    {"trailer", "cinematic"},
    {"riddim", "dubstep"},
    {"brostep", "dubstep"},
    {"ethnic", "world"},
    {"latin", "world"},
    {"punk", "rock"},
    {"metal", "rock"},
    {"synthpop", "pop"},
    {"kpop", "pop"},
    {"downtempo", "ambient"},
    {"drone", "ambient"},
    {"soundscape", "ambient"},
}};

// The last slot is a null end mark, which the map builder has to skip. No word may contain a
// space, since tags are joined with spaces. Genres and styles are looked up separately, so one
// word can count as both: "latin" is a style here and also an alias of the genre "world".
const std::array<const char*, kStyleCount + 1> kStyles {"dark", "bright", "warm", "cold", "hard", "soft", "deep",
    "acid", "dirty", "clean", "punchy", "dry", "wet", "wide", "lo-fi", "vintage", "modern", "aggressive", "dreamy",
    "minimal", "groovy", "rolling", "driving", "epic", "industrial", "melodic", "raw", "bouncy", "heavy", "mellow",
    "smooth", "gritty", "airy", "ethereal", "spacey", "hypnotic", "euphoric", "melancholic", "uplifting", "chill",
    "emotional", "crunchy", "fat", "thin", "boomy", "clicky", "metallic", "wooden", "glassy", "organic", "tight",
    "loose", "short", "long", "sustained", "layered", "noisy", "muted", "sharp", "distorted", "saturated", "filtered",
    "reversed", "glitch", "granular", "tape", "vinyl", "analog", "digital", "acoustic", "electric", "electronic",
    "live", "processed", "resampled", "pitched", "chopped", "sidechained", "gated", "reverb", "delay", "phaser",
    "flanger", "bitcrushed", "piano", "rhodes", "organ", "wurlitzer", "clav", "harpsichord", "guitar", "strings",
    "violin", "cello", "brass", "trumpet", "sax", "flute", "harp", "bells", "marimba", "vibraphone", "kalimba", "sitar",
    "choir", "vocoder", "whistle", "harmonica", "accordion", "ukulele", "banjo", "synth", "modular", "wavetable",
    "supersaw", "saw", "square", "sine", "reese", "wobble", "909", "brushed", "female", "male", "spoken", "rap",
    "swing", "shuffle", "halftime", "tribal", "ethnic", "latin", "jazzy", "funky", "bluesy", "fill", "roll", "ghost",
    nullptr};

// These aliases are folded while their map is built, so unlike the genre aliases they need not be
// written in folded form. The right-hand words must be spelled as in kStyles, because they are
// returned without a further lookup.
const std::array<WordAlias, 78> kStyleAliases {{
    {"guitars", "guitar"},
    {"gtr", "guitar"},
    {"gtrs", "guitar"},
    {"pianos", "piano"},
    {"pno", "piano"},
    {"epiano", "rhodes"},
    {"wurli", "wurlitzer"},
    {"clavinet", "clav"},
    {"string", "strings"},
    {"bell", "bells"},
    {"saxophone", "sax"},
    {"flutes", "flute"},
    {"choirs", "choir"},
    {"synths", "synth"},
    {"dist", "distorted"},
    {"distortion", "distorted"},
    {"distort", "distorted"},
    {"sat", "saturated"},
    {"saturation", "saturated"},
    {"saturate", "saturated"},
    {"filter", "filtered"},
    {"flt", "filtered"},
    {"reverse", "reversed"},
    {"rev", "reversed"},
    {"revrs", "reversed"},
    {"glitchy", "glitch"},
    {"glitched", "glitch"},
    {"analogue", "analog"},
    {"lofi", "lo-fi"},
    {"lowfi", "lo-fi"},
    {"dusty", "lo-fi"},
    {"noise", "noisy"},
    {"grit", "gritty"},
    {"crunch", "crunchy"},
    {"phat", "fat"},
    {"punch", "punchy"},
    {"spacy", "spacey"},
    {"space", "spacey"},
    {"chilled", "chill"},
    {"chillout", "chill"},
    {"melancholy", "melancholic"},
    {"sad", "melancholic"},
    {"happy", "uplifting"},
    {"stacked", "layered"},
    {"layers", "layered"},
    {"sustain", "sustained"},
    {"resample", "resampled"},
    {"chop", "chopped"},
    {"chops", "chopped"},
    {"sidechain", "sidechained"},
    {"gate", "gated"},
    {"verb", "reverb"},
    {"dly", "delay"},
    {"bitcrush", "bitcrushed"},
    {"crushed", "bitcrushed"},
    {"303", "acid"},
    {"tb303", "acid"},
    {"tr909", "909"},
    {"brush", "brushed"},
    {"brushes", "brushed"},
    {"fills", "fill"},
    {"rolls", "roll"},
    {"swung", "swing"},
    {"shuffled", "shuffle"},
    {"half", "halftime"},
    {"jazz", "jazzy"},
    {"blues", "bluesy"},
    {"funk", "funky"},
    {"vocoded", "vocoder"},
    {"speech", "spoken"},
    {"mute", "muted"},
    {"glass", "glassy"},
    {"metal", "metallic"},
    {"electro", "electronic"},
    {"aggro", "aggressive"},
    {"dream", "dreamy"},
    {"groove", "groovy"},
    {"bounce", "bouncy"},
}};

namespace detail {

// Drops spaces, hyphens, underscores and ampersands and lowers ASCII letters; other bytes pass
// unchanged. "R&B" becomes "rb" and "Drum & Bass" becomes "drumbass", which is why such forms
// appear among the aliases.
std::string foldWord(std::string_view word)
{
    std::string out;
    out.reserve(word.size());
    for (char c : word) {
        if (c == ' ' || c == '-' || c == '_' || c == '&')
            continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

} // namespace detail

namespace {

// Folded form → canonical word, built once; the first table entry of a folded form wins.
using FoldMap = std::unordered_map<std::string, const char*>;

// The map's values point at the table's string literals, which last as long as the program, so
// nothing needs to be freed or copied.
const FoldMap& genreFolds()
{
    static const FoldMap kMap = [] {
        FoldMap m;
        for (const char* g : kGenres)
            m.emplace(detail::foldWord(g), g);
        return m;
    }();
    return kMap;
}

// The aliases are used as keys without folding, so an entry containing a hyphen or a capital could
// never be found.
const FoldMap& genreAliasMap()
{
    static const FoldMap kMap = [] {
        FoldMap m;
        for (const auto& a : kGenreAliases)
            m.emplace(a.alias, a.canonical);
        return m;
    }();
    return kMap;
}

const FoldMap& styleFolds()
{
    static const FoldMap kMap = [] {
        FoldMap m;
        for (const char* s : kStyles)
            if (s)
                m.emplace(detail::foldWord(s), s);
        return m;
    }();
    return kMap;
}

const FoldMap& styleAliasFolds()
{
    static const FoldMap kMap = [] {
        FoldMap m;
        for (const auto& a : kStyleAliases)
            m.emplace(detail::foldWord(a.alias), a.canonical);
        return m;
    }();
    return kMap;
}

// Returns an empty string for a missing key, which callers test to move on to their next attempt.
std::string lookup(const FoldMap& map, const std::string& key)
{
    const auto it = map.find(key);
    return it == map.end() ? std::string() : std::string(it->second);
}

std::string canonicalIn(const std::string& word)
{
    return lookup(genreFolds(), detail::foldWord(word));
}
std::string genreAlias(const std::string& folded)
{
    return lookup(genreAliasMap(), folded);
}

// Splits at the characters that folding drops and also at "+" and "/", keeping the case. Runs of
// separators yield no empty parts.
std::vector<std::string> genreParts(const std::string& word)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : word) {
        if (c == ' ' || c == '&' || c == '+' || c == '-' || c == '/' || c == '_') {
            if (!current.empty())
                parts.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is cleared before the next part
            // is gathered.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

// Adds each genre once, so the size of the list tells how many different genres were named;
// detectGenre relies on this.
void collectGenres(const std::vector<Token>& tokens, std::vector<std::string>& out)
{
    for (const auto& t : tokens) {
        std::string g = canonicalGenre(t.lower);
        if (g.empty())
            continue;
        bool seen = false;
        for (const auto& o : out)
            seen = seen || o == g;
        if (!seen)
            out.push_back(std::move(g));
    }
}

// Keeps duplicates and order; canonicalStyleTags removes the repeats later.
void collectStyleWords(const std::vector<Token>& tokens, std::vector<std::string>& out)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A name split at the hyphen arrives as "lo" and "fi", neither of which is a style by
        // itself, so the pair is recognised here and both tokens are consumed.
        if (tokens[i].lower == "lo" && i + 1 < tokens.size() && tokens[i + 1].lower == "fi") {
            out.emplace_back("lo-fi");
            ++i;
            continue;
        }
        std::string s = canonicalStyle(tokens[i].lower);
        if (!s.empty())
            out.push_back(std::move(s));
    }
}

} // namespace

// Goes from the most exact reading to the loosest and returns the first hit: the whole word, then
// its parts, with canonical names tried on all parts before any alias. "Afro House" therefore
// gives "house" through its second part, although "afro" alone is an alias of "afrobeat".
std::string canonicalGenre(const std::string& word)
{
    if (std::string g = canonicalIn(word); !g.empty())
        return g;
    const std::string folded = detail::foldWord(word);
    // A word made only of separators, such as "&", folds to nothing and names no genre.
    if (folded.empty())
        return {};
    if (std::string g = genreAlias(folded); !g.empty())
        return g;
    const auto parts = genreParts(word);
    if (parts.size() < 2)
        return {};
    // Neighbouring parts are joined before single ones are tried, so "hip hop soul" gives
    // "hip-hop" and not "soul".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (std::string g = canonicalIn(parts[i] + parts[i + 1]); !g.empty())
            return g;
    for (const auto& p : parts)
        if (std::string g = canonicalIn(p); !g.empty())
            return g;
    // Aliases made of two words are found here: "boom bap beats" reaches "boombap" and gives
    // "hip-hop". The parts still have their original case, so they are folded before the lookup.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (std::string g = genreAlias(detail::foldWord(parts[i] + parts[i + 1])); !g.empty())
            return g;
    for (const auto& p : parts)
        if (std::string g = genreAlias(detail::foldWord(p)); !g.empty())
            return g;
    return {};
}

// Canonical words take precedence over aliases. Unlike genres, a style is matched only as a whole,
// so a phrase of several words must be split by the caller.
std::string canonicalStyle(const std::string& word)
{
    const std::string folded = detail::foldWord(word);
    if (folded.empty())
        return {};
    if (std::string s = lookup(styleFolds(), folded); !s.empty())
        return s;
    return lookup(styleAliasFolds(), folded);
}

// Builds the stored form of the tags: canonical words without repeats, in order of first
// appearance, separated by single spaces. Unknown and repeated words do not use up the limit, and
// once it is reached the remaining words are ignored. "Dusty" followed by "lofi" leaves a single
// "lo-fi".
std::string canonicalStyleTags(const std::vector<std::string>& words)
{
    std::vector<std::string> kept;
    for (const auto& w : words) {
        if (static_cast<int>(kept.size()) >= kMaxStyleWords)
            break;
        std::string s = canonicalStyle(w);
        if (s.empty())
            continue;
        bool seen = false;
        for (const auto& k : kept)
            seen = seen || k == s;
        if (!seen)
            kept.push_back(std::move(s));
    }
    std::string out;
    for (const auto& k : kept) {
        if (!out.empty())
            out += ' ';
        out += k;
    }
    return out;
}

// A genre is set only when it is unambiguous, and the field stays unset otherwise.
Field<std::string> detectGenre(const std::vector<Token>& file, const std::vector<Token>& folders)
{
    Field<std::string> f;
    std::vector<std::string> found;
    collectGenres(file, found);
    if (found.size() == 1) {
        f.set(found.front(), 0.95f, Source::Filename);
        return f;
    }
    // A file name naming several genres ends the search: the folders are asked only when the name
    // gives none, not to settle a conflict.
    if (!found.empty())
        return f;
    collectGenres(folders, found);
    if (found.size() == 1)
        f.set(found.front(), 0.9f, Source::Folder);
    return f;
}

// File and folder words are combined, unlike for genres, where the folders serve only as a
// fallback.
Field<std::string> detectStyle(const std::vector<Token>& file, const std::vector<Token>& folders)
{
    Field<std::string> f;
    std::vector<std::string> words;
    collectStyleWords(file, words);
    const bool fromFile = !words.empty();
    // Folder words are appended after the file's own, so when the limit on tags is reached it is
    // the folder words that drop out.
    collectStyleWords(folders, words);
    std::string text = canonicalStyleTags(words);
    // One style word from the file name is enough to give the whole text the higher confidence and
    // the file name as its source, even when folders added further words.
    if (!text.empty())
        f.set(std::move(text), fromFile ? 0.85f : 0.7f, fromFile ? Source::Filename : Source::Folder);
    return f;
}

} // namespace jorv::library
