/*
 * Turns a sample's path into the lower-case label of a pad. padLabel cuts the path to its stem,
 * has wordsOf split it, then makes up to three attempts from strictest to loosest: the words that
 * survive filtering, the capital prefix with those words, and finally every word. An early attempt
 * is taken only if it holds a letter, so a bare number never wins while an ASCII letter is left to
 * show. The words are views into the caller's path and are copied before anything is returned.
 */
#include "ui/strips/KitGrid.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace jorv::ui::kitgrid {

namespace {

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay whole.
std::string lowered(std::string_view word)
{
    std::string out(word);
    for (char& c : out)
        if (isUpper(c))
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool anyOf(std::string_view word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Needs a capital as well as no small letter: "AB8" counts, while "808" does not and so ends a
// prefix.
bool allCapitals(std::string_view word)
{
    return std::any_of(word.begin(), word.end(), isUpper) && std::none_of(word.begin(), word.end(), isLower);
}

// Tests small letters only, so it must be given text that has been through lowered().
bool hasLetter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), isLower);
}

bool filler(std::string_view word)
{
    return anyOf(word,
        {"os", "one", "hit", "drum", "shot", "hits", "drums", "shots", "sample", "oneshot", "samples", "oneshots"});
}

std::vector<std::string_view> wordsOf(std::string_view name)
{
    std::vector<std::string_view> words;
    std::size_t start = 0;
    const auto cut = [&](std::size_t end) {
        if (end > start)
            words.push_back(name.substr(start, end - start));
    };
    // A cut falls at a separator or where a capital follows a small letter: "HardKick__01" gives
    // "Hard", "Kick" and "01", and the empty piece between the underscores is dropped. Testing i >
    // start first keeps name[i - 1] from being read before the text.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ' ' || c == '-' || c == '.' || c == '_') {
            cut(i);
            start = i + 1;
        } else if (i > start && isLower(name[i - 1]) && isUpper(c)) {
            cut(i);
            start = i;
        }
    }
    cut(name.size());
    return words;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words) {
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

} // namespace

namespace detail {

bool padWord(std::string_view word, int pad)
{
    // Both hat pads share these words but not the open and closed ones, so "Closed Hat 2" on pad 4
    // gives "closed 2".
    const auto hat = [word] { return anyOf(word, {"hh", "hi", "hat", "hats", "hihat", "hihats"}); };
    switch (pad) {
    case 0:
        return anyOf(word, {"kick", "kicks", "kik", "bd"});
    case 1:
        return anyOf(word, {"snare", "snares", "snr", "sd"});
    case 2:
        return anyOf(word, {"clap", "claps"});
    case 3:
        return hat() || anyOf(word, {"ch", "chh", "chat", "close", "closed"});
    case 4:
        return hat() || anyOf(word, {"open", "oh", "ohh", "ohat"});
    case 5:
        return anyOf(word, {"perc", "percs", "percussion"});
    case 6:
        return anyOf(word, {"tom", "toms"});
    case 7:
        return anyOf(word, {"cymbal", "cymbals", "cym"});
    default:
        return false;
    }
}

} // namespace detail

std::string padLabel(std::string_view path, int pad)
{
    // The file name, without its extension (a leading dot is no extension).
    if (const auto slash = path.find_last_of("/\\"); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    if (const auto dot = path.rfind('.'); dot != std::string_view::npos && dot != 0)
        path = path.substr(0, dot);

    // Its words, and the leading capital words of a pack prefix.
    const std::vector<std::string_view> words = wordsOf(path);
    std::size_t capitals = 0;
    while (capitals < words.size() && allCapitals(words[capitals]))
        ++capitals;
    // A name all in capitals has no prefix to drop: "KICK PUNCHY" is filtered whole and gives
    // "punchy" on the kick.
    if (capitals == words.size())
        capitals = 0;

    // The rest, lower-cased, without fillers and the pad's own drum words.
    std::vector<std::string> kept;
    for (std::size_t i = capitals; i < words.size(); ++i) {
        std::string w = lowered(words[i]);
        if (!filler(w) && !detail::padWord(w, pad))
            kept.push_back(std::move(w));
    }
    std::string label = joined(kept);
    if (hasLetter(label))
        return label;

    // Nothing with a letter: the prefix itself, then what was kept.
    if (capitals > 0) {
        // "ZTX Kick 01" on the kick keeps only "01", so the prefix comes back: "ztx 01".
        std::vector<std::string> prefix;
        for (std::size_t i = 0; i < capitals; ++i)
            prefix.push_back(lowered(words[i]));
        std::string withPrefix = joined(prefix);
        if (!label.empty())
            withPrefix += " " + label;
        if (hasLetter(withPrefix))
            return withPrefix;
    }

    // Else every word, lower-cased.
    std::vector<std::string> all;
    for (const auto w : words)
        all.push_back(lowered(w));
    return joined(all);
}

} // namespace jorv::ui::kitgrid
