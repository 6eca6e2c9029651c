/*
 * Holds the rules for the user's own instruments and concepts: what may be added, how words find
 * them, and which samples a concept matches. Every addition goes through addTo, which reduces the
 * name with canonicalWord, asks refusalOf, cleans the rest, takes the words and only then stores
 * the entry. An empty string means the entry was added; any other text is the refusal, and the
 * vocabulary is unchanged. UserVocab and VocabBuilder share this path and differ only in how they
 * look up words already taken.
 */
#include "jorv/library/UserVocab.h"
#include "jorv/library/UserVocabBuilder.h"

#include "jorv/library/GenreStyle.h"
#include "jorv/library/PathGuess.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace jorv::library {

namespace {

bool ownedBy(const UserInstrument& e, std::string_view word)
{
    return e.name == word || std::find(e.aliases.begin(), e.aliases.end(), word) != e.aliases.end();
}

bool ownedBy(const Concept& e, std::string_view word)
{
    return e.name == word || std::find(e.aliases.begin(), e.aliases.end(), word) != e.aliases.end();
}

bool vocabOwns(const UserVocab& vocab, std::string_view word)
{
    for (const auto& i : vocab.instruments)
        if (ownedBy(i, word))
            return true;
    for (const auto& c : vocab.concepts)
        if (ownedBy(c, word))
            return true;
    return false;
}

// The words of the instrument tables, each with the refusal of the first rule that owns it:
// built once, so that a check is one lookup rather than a walk of every table.
const std::unordered_map<std::string, const char*>& instrumentWords()
{
    // emplace keeps the entry already there, so the order of these loops decides which refusal a
    // word found in several tables gets.
    static const std::unordered_map<std::string, const char*> kWords = [] {
        std::unordered_map<std::string, const char*> words;
        for (const char* instrument : kInstruments)
            words.emplace(canonicalWord(instrument), "that is one of the eighteen instruments");
        const char* parsed = "the parser already reads that word as an instrument";
        for (const auto& a : kAliases)
            words.emplace(a.word, parsed);
        for (const auto& a : kWeakAliases)
            words.emplace(a.word, parsed);
        // Stored joined because canonicalWord drops the gap: "steel pan" is looked up as
        // "steelpan".
        for (const auto& p : kAliasPairs)
            words.emplace(std::string(p.first) + p.second, parsed);
        return words;
    }();
    return kWords;
}

// Expects a word already in canonical spelling and returns its refusal, or null when the word is
// free. Style words are refused only for VocabKind::Word, so a user instrument may bear one.
const char* taxonomyOwns(const std::string& word, VocabKind kind)
{
    const auto& words = instrumentWords();
    if (const auto it = words.find(word); it != words.end())
        return it->second;
    if (!canonicalGenre(word).empty())
        return "that is already a genre";
    if (kind == VocabKind::Word && !canonicalStyle(word).empty())
        return "that is already a style word";
    for (const char* mood : {"minor", "major", "dorian", "phrygian", "mixolydian"})
        if (word == mood)
            return "that is a mood";
    return nullptr;
}

// Whether the entries already in a vocabulary own a word, and taking the words of a new entry.
// A single addition scans the entries (vocabularies are small); reading a whole file keeps an
// index of every word taken, so that each check is one lookup whatever the file's length.
struct ScanOwned {
    // take can do nothing here: once addTo has stored the entry, the next scan finds its words.
    const UserVocab& vocab;
    bool operator()(std::string_view word) const { return vocabOwns(vocab, word); }
    void take(const std::string&) const { }
};

struct IndexOwned {
    // A reference, so that words taken through this short-lived object stay in the set for later
    // entries.
    std::unordered_set<std::string>& words;
    bool operator()(const std::string& word) const { return words.contains(word); }
    void take(const std::string& word) const { words.insert(word); }
};

// An empty result means the word is free. Raw text may be passed, since canonicalWord is applied
// here and changes nothing on a name already reduced.
template <typename Owned> std::string refusalOf(std::string_view word, VocabKind kind, const Owned& owned)
{
    const std::string canonical = canonicalWord(word);
    if (canonical.empty())
        return "a word needs at least one letter or digit";
    if (const char* taken = taxonomyOwns(canonical, kind))
        return taken;
    if (owned(canonical))
        return "that word is already yours";
    return {};
}

// The aliases an entry named `name` may keep; the entry's own words are taken as they are kept.
template <typename Owned>
std::vector<std::string> cleanAliases(
    const std::vector<std::string>& aliases, const std::string& name, VocabKind kind, const Owned& owned)
{
    std::vector<std::string> out;
    std::unordered_set<std::string> kept;
    for (const auto& alias : aliases) {
        std::string a = canonicalWord(alias);
        // An unusable alias is dropped without refusing the entry. The entry's own words are not
        // in owned yet, so its name and earlier aliases are compared here: for the name "wub", the
        // aliases "W-ub", "wobble" and "Wobble!" leave at most one "wobble".
        if (a.empty() || a == name || kept.contains(a) || taxonomyOwns(a, kind) || owned(a))
            continue;
        kept.insert(a);
        out.push_back(std::move(a));
    }
    return out;
}

template <typename Owned>
void takeWords(const std::string& name, const std::vector<std::string>& aliases, const Owned& owned)
{
    owned.take(name);
    for (const auto& a : aliases)
        owned.take(a);
}

template <typename Owned> std::string addTo(UserVocab& vocab, UserInstrument entry, const Owned& owned)
{
    entry.name = canonicalWord(entry.name);
    if (std::string why = refusalOf(entry.name, VocabKind::Instrument, owned); !why.empty())
        return why;
    if (entry.parent < 0 || entry.parent > 17)
        return "an instrument of yours sits under one of the eighteen";
    entry.aliases = cleanAliases(entry.aliases, entry.name, VocabKind::Instrument, owned);
    // Must follow cleanAliases, which would drop every alias already in the index, and precede
    // push_back, which moves the entry away.
    takeWords(entry.name, entry.aliases, owned);
    vocab.instruments.push_back(std::move(entry));
    return {};
}

template <typename Owned> std::string addTo(UserVocab& vocab, Concept entry, const Owned& owned)
{
    entry.name = canonicalWord(entry.name);
    if (std::string why = refusalOf(entry.name, VocabKind::Word, owned); !why.empty())
        return why;
    if (entry.genre) {
        std::string g = canonicalGenre(*entry.genre);
        if (g.empty())
            entry.genre.reset();
        else
            entry.genre = std::move(g);
    }
    if (entry.genre2) {
        // Compared with the genre as cleaned above, so two spellings of one genre leave only the
        // first.
        std::string g2 = canonicalGenre(*entry.genre2);
        if (g2.empty() || g2 == entry.genre.value_or(std::string()))
            entry.genre2.reset();
        else
            entry.genre2 = std::move(g2);
    }
    std::vector<std::string> styles;
    for (const auto& s : entry.style) {
        std::string c = canonicalStyle(s);
        if (!c.empty() && std::find(styles.begin(), styles.end(), c) == styles.end())
            styles.push_back(std::move(c));
    }
    entry.style = std::move(styles);
    // A window given backwards is turned round: 140 to 120 becomes 120 to 140.
    if (entry.bpmLo && entry.bpmHi && *entry.bpmLo > *entry.bpmHi)
        std::swap(entry.bpmLo, entry.bpmHi);
    if (entry.bpmLo && *entry.bpmLo <= 0)
        entry.bpmLo.reset();
    if (entry.bpmHi && *entry.bpmHi <= 0)
        entry.bpmHi.reset();
    // Tested after the cleaning, so an entry whose only content was unknown genres or styles is
    // refused, and before takeWords, so that a refused entry leaves no words taken.
    if (!entry.genre && !entry.genre2 && entry.style.empty() && !entry.bpmLo && !entry.bpmHi)
        return "a word of yours is made of at least one genre, style word or tempo";
    entry.aliases = cleanAliases(entry.aliases, entry.name, VocabKind::Word, owned);
    takeWords(entry.name, entry.aliases, owned);
    vocab.concepts.push_back(std::move(entry));
    return {};
}

void joinList(std::string& out, const std::string& item)
{
    if (!out.empty())
        out += " + ";
    out += item;
}

} // namespace

// Keeps ASCII digits and letters, lowered, and drops every other byte: "Lo-Fi 2" gives "lofi2". A
// word with no ASCII letter or digit gives an empty string, which refusalOf turns away.
std::string canonicalWord(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
        else if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Finds the word as one token or as two neighbours that join to it exactly: "nightbus" is said by
// the tokens "night" and "bus", but not when it is spread over three. The word must be in lower
// case, like the tokens.
bool tokensSay(const std::vector<Token>& tokens, std::string_view word)
{
    if (word.empty() || tokens.empty())
        return false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].lower;
        if (t == word)
            return true;
        if (i + 1 < tokens.size() && !t.empty() && t.size() < word.size() && word.substr(0, t.size()) == t
            && tokens[i + 1].lower == word.substr(t.size()))
            return true;
    }
    return false;
}

bool Concept::matches(const SampleTags& row) const
{
    // Without this an empty concept would pass every test below and match each sample.
    if (!genre && !genre2 && style.empty() && !bpmLo && !bpmHi)
        return false;
    const auto inGenres = [&row](const std::string& g) {
        return (row.genre.value && *row.genre.value == g) || (row.genre2.value && *row.genre2.value == g);
    };
    if (genre && !inGenres(*genre))
        return false;
    if (genre2 && !inGenres(*genre2))
        return false;
    if (!style.empty()) {
        const auto words = row.styleTags();
        for (const auto& s : style)
            if (std::find(words.begin(), words.end(), s) == words.end())
                return false;
    }
    // Both bounds are inclusive, and a sample with no known tempo fails once either is set.
    if (bpmLo && (!row.bpm.value || *row.bpm.value < *bpmLo))
        return false;
    if (bpmHi && (!row.bpm.value || *row.bpm.value > *bpmHi))
        return false;
    return true;
}

// Gives text such as "house + dark, 120-130 bpm"; with a tempo alone there is no leading comma.
std::string Concept::definition() const
{
    std::string out;
    if (genre)
        joinList(out, *genre);
    if (genre2)
        joinList(out, *genre2);
    for (const auto& s : style)
        joinList(out, s);
    if (bpmLo || bpmHi) {
        if (!out.empty())
            out += ", ";
        if (bpmLo && bpmHi)
            out += std::to_string(*bpmLo) + "-" + std::to_string(*bpmHi) + " bpm";
        else if (bpmLo)
            out += "from " + std::to_string(*bpmLo) + " bpm";
        else
            out += "up to " + std::to_string(*bpmHi) + " bpm";
    }
    return out;
}

// Compares names only, not aliases, and expects canonical spelling. The pointer goes into the
// instruments vector, so adding or removing an entry can leave it dangling.
const UserInstrument* UserVocab::instrument(std::string_view name) const
{
    for (const auto& i : instruments)
        if (i.name == name)
            return &i;
    return nullptr;
}

const Concept* UserVocab::conceptNamed(std::string_view name) const
{
    for (const auto& c : concepts)
        if (c.name == name)
            return &c;
    return nullptr;
}

const UserInstrument* UserVocab::instrumentForWord(std::string_view word) const
{
    for (const auto& i : instruments)
        if (ownedBy(i, word))
            return &i;
    return nullptr;
}

std::vector<const UserInstrument*> UserVocab::childrenOf(int instrument) const
{
    std::vector<const UserInstrument*> out;
    for (const auto& i : instruments)
        if (i.parent == instrument)
            out.push_back(&i);
    return out;
}

// Judges the word alone: add can still refuse the entry for its parent, or for a concept with
// nothing in it.
std::string UserVocab::reasonRefused(std::string_view word, VocabKind kind) const
{
    return refusalOf(word, kind, ScanOwned {*this});
}

std::string UserVocab::add(UserInstrument entry)
{
    return addTo(*this, std::move(entry), ScanOwned {*this});
}

std::string UserVocab::add(Concept entry)
{
    return addTo(*this, std::move(entry), ScanOwned {*this});
}

// Goes by name only, so giving an alias does not remove its entry. The aliases of a removed entry
// become free with it, since ScanOwned reads the stored entries.
bool UserVocab::remove(std::string_view word)
{
    const std::string name = canonicalWord(word);
    const std::size_t before = instruments.size() + concepts.size();
    std::erase_if(instruments, [&name](const UserInstrument& i) { return i.name == name; });
    std::erase_if(concepts, [&name](const Concept& c) { return c.name == name; });
    return instruments.size() + concepts.size() != before;
}

} // namespace jorv::library

namespace jorv::library::detail {

// Both overloads use owned_, so a word taken by an instrument is refused to a concept, and the
// other way round.
std::string VocabBuilder::add(UserInstrument entry)
{
    return addTo(vocab_, std::move(entry), IndexOwned {owned_});
}

std::string VocabBuilder::add(Concept entry)
{
    return addTo(vocab_, std::move(entry), IndexOwned {owned_});
}

} // namespace jorv::library::detail
