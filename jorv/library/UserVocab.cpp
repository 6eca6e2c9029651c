#include "jorv/library/UserVocab.h"

#include "jorv/library/GenreStyle.h"
#include "jorv/library/PathGuess.h"

#include <algorithm>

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

const char* taxonomyOwns(const std::string& word, VocabKind kind)
{
    for (const char* instrument : kInstruments)
        if (word == canonicalWord(instrument))
            return "that is one of the eighteen instruments";
    for (const auto& a : kAliases)
        if (word == a.word)
            return "the parser already reads that word as an instrument";
    for (const auto& a : kWeakAliases)
        if (word == a.word)
            return "the parser already reads that word as an instrument";
    for (const auto& p : kAliasPairs)
        if (word == std::string(p.first) + p.second)
            return "the parser already reads that word as an instrument";
    if (!canonicalGenre(word).empty())
        return "that is already a genre";
    if (kind == VocabKind::Word && !canonicalStyle(word).empty())
        return "that is already a style word";
    for (const char* mood : {"minor", "major", "dorian", "phrygian", "mixolydian"})
        if (word == mood)
            return "that is a mood";
    return nullptr;
}

std::vector<std::string> cleanAliases(
    const std::vector<std::string>& aliases, const std::string& name, const UserVocab& vocab, VocabKind kind)
{
    std::vector<std::string> out;
    for (const auto& alias : aliases) {
        std::string a = canonicalWord(alias);
        if (a.empty() || a == name || std::find(out.begin(), out.end(), a) != out.end() || taxonomyOwns(a, kind)
            || vocabOwns(vocab, a))
            continue;
        out.push_back(std::move(a));
    }
    return out;
}

void joinList(std::string& out, const std::string& item)
{
    if (!out.empty())
        out += " + ";
    out += item;
}

} // namespace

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
    if (bpmLo && (!row.bpm.value || *row.bpm.value < *bpmLo))
        return false;
    if (bpmHi && (!row.bpm.value || *row.bpm.value > *bpmHi))
        return false;
    return true;
}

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

std::string UserVocab::reasonRefused(std::string_view word, VocabKind kind) const
{
    const std::string canonical = canonicalWord(word);
    if (canonical.empty())
        return "a word needs at least one letter or digit";
    if (const char* owned = taxonomyOwns(canonical, kind))
        return owned;
    if (vocabOwns(*this, canonical))
        return "that word is already yours";
    return {};
}

std::string UserVocab::add(UserInstrument entry)
{
    entry.name = canonicalWord(entry.name);
    if (std::string why = reasonRefused(entry.name, VocabKind::Instrument); !why.empty())
        return why;
    if (entry.parent < 0 || entry.parent > 17)
        return "an instrument of yours sits under one of the eighteen";
    entry.aliases = cleanAliases(entry.aliases, entry.name, *this, VocabKind::Instrument);
    instruments.push_back(std::move(entry));
    return {};
}

std::string UserVocab::add(Concept entry)
{
    entry.name = canonicalWord(entry.name);
    if (std::string why = reasonRefused(entry.name, VocabKind::Word); !why.empty())
        return why;
    if (entry.genre) {
        std::string g = canonicalGenre(*entry.genre);
        if (g.empty())
            entry.genre.reset();
        else
            entry.genre = std::move(g);
    }
    if (entry.genre2) {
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
    if (entry.bpmLo && entry.bpmHi && *entry.bpmLo > *entry.bpmHi)
        std::swap(entry.bpmLo, entry.bpmHi);
    if (entry.bpmLo && *entry.bpmLo <= 0)
        entry.bpmLo.reset();
    if (entry.bpmHi && *entry.bpmHi <= 0)
        entry.bpmHi.reset();
    if (!entry.genre && !entry.genre2 && entry.style.empty() && !entry.bpmLo && !entry.bpmHi)
        return "a word of yours is made of at least one genre, style word or tempo";
    entry.aliases = cleanAliases(entry.aliases, entry.name, *this, VocabKind::Word);
    concepts.push_back(std::move(entry));
    return {};
}

bool UserVocab::remove(std::string_view word)
{
    const std::string name = canonicalWord(word);
    const std::size_t before = instruments.size() + concepts.size();
    std::erase_if(instruments, [&name](const UserInstrument& i) { return i.name == name; });
    std::erase_if(concepts, [&name](const Concept& c) { return c.name == name; });
    return instruments.size() + concepts.size() != before;
}

} // namespace jorv::library
