// "vocabulary.txt": one line per entry after a comment that shows the grammar. The reader
// takes each line through `add`, so a file can never smuggle in a word the editor refuses.
#include "jorv/library/UserVocab.h"

#include "jorv/library/TextLines.h"
#include "jorv/library/UserVocabBuilder.h"

namespace jorv::library {

namespace {

// Empty pieces are dropped, so "a,,b," split at commas gives a and b, and a run of spaces between
// tokens counts as one.
std::vector<std::string> splitList(std::string_view text, char sep)
{
    std::vector<std::string> out;
    std::string piece;
    for (char c : text) {
        if (c == sep) {
            if (!piece.empty())
                out.push_back(std::move(piece));
            // A moved-from string holds an unspecified value, so it is emptied before the next
            // piece is gathered.
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The last piece has no separator after it to push it out.
    if (!piece.empty())
        out.push_back(std::move(piece));
    return out;
}

// The reverse of splitList as long as no item is empty or holds the separator: "dark" and "deep"
// become "dark,deep".
std::string joined(const std::vector<std::string>& items, char sep)
{
    std::string out;
    for (const auto& i : items) {
        if (!out.empty())
            out += sep;
        out += i;
    }
    return out;
}

// The first token (from the third on) that starts with key "=": its value.
std::optional<std::string> valueOf(const std::vector<std::string>& tokens, std::string_view key)
{
    // Tokens 0 and 1 are the entry's kind and name, so neither can be taken for a setting.
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        // The length test keeps the index key.size() inside the token, and '=' must follow the key
        // at once: "genre2=techno" does not answer to "genre", since a '2' stands where '=' is
        // wanted. A bare "genre=" gives an empty string, not nullopt.
        if (t.size() > key.size() && t.compare(0, key.size(), key) == 0 && t[key.size()] == '=')
            return t.substr(key.size() + 1);
    }
    return std::nullopt;
}

} // namespace

std::string UserVocab::toText() const
{
    std::string out;
    out += "# Jorv Studio \xE2\x80\x94 your own words. One per line; the app rewrites this file.\n";
    out += "# instrument <name> parent=<one of the eighteen> aliases=a,b\n";
    out += "# concept <name> band=genre|style genre=<word> genre2=<word> style=a,b bpm=<lo>-<hi> aliases=a,b\n";
    for (const auto& i : instruments) {
        out += "instrument " + i.name + " parent=";
        // A parent outside the table must not index it; the value after "parent=" is then left
        // blank.
        if (i.parent >= 0 && i.parent < kInstrumentCount)
            out += kInstruments[static_cast<std::size_t>(i.parent)];
        if (!i.aliases.empty())
            out += " aliases=" + joined(i.aliases, ',');
        out += '\n';
    }
    for (const auto& c : concepts) {
        out += "concept " + c.name + " band=" + (c.band == 0 ? "genre" : "style");
        if (c.genre)
            out += " genre=" + *c.genre;
        if (c.genre2)
            out += " genre2=" + *c.genre2;
        if (!c.style.empty())
            out += " style=" + joined(c.style, ',');
        // The dash is written even for a single bound, since its place tells the reader which one
        // it is: "90-" is a lower bound, "-90" an upper one.
        if (c.bpmLo || c.bpmHi) {
            out += " bpm=";
            if (c.bpmLo)
                out += std::to_string(*c.bpmLo);
            out += '-';
            if (c.bpmHi)
                out += std::to_string(*c.bpmHi);
        }
        if (!c.aliases.empty())
            out += " aliases=" + joined(c.aliases, ',');
        out += '\n';
    }
    return out;
}

UserVocab UserVocab::fromText(std::string_view text)
{
    // Entries go through the same checks as UserVocab::add, with the words already taken
    // kept in an index: a long file reads in time proportional to its length.
    detail::VocabBuilder vocab;
    for (const std::string_view line : detail::linesOf(text)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> tokens = splitList(line, ' ');
        // A line of one token has no name, and tokens[1] is read just below.
        if (tokens.size() < 2)
            continue;
        const std::string name = canonicalWord(tokens[1]);
        if (tokens[0] == "instrument") {
            UserInstrument entry;
            entry.name = name;
            // The name must match the table exactly, capitals included. With no match the parent
            // stays -1 and goes to add that way.
            if (const auto parent = valueOf(tokens, "parent"))
                for (int i = 0; i < kInstrumentCount; ++i)
                    if (*parent == kInstruments[static_cast<std::size_t>(i)])
                        entry.parent = i;
            if (const auto aliases = valueOf(tokens, "aliases"))
                entry.aliases = splitList(*aliases, ',');
            // The refusal text is dropped, so a refused line is skipped and reading goes on with
            // the next.
            vocab.add(std::move(entry));
        } else if (tokens[0] == "concept") {
            Concept entry;
            entry.name = name;
            // Only the exact word "style" gives 1; a missing or misspelt band falls back to 0, the
            // genre row.
            entry.band = valueOf(tokens, "band") == std::optional<std::string>("style") ? 1 : 0;
            entry.genre = valueOf(tokens, "genre");
            entry.genre2 = valueOf(tokens, "genre2");
            if (const auto style = valueOf(tokens, "style"))
                entry.style = splitList(*style, ',');
            if (const auto aliases = valueOf(tokens, "aliases"))
                entry.aliases = splitList(*aliases, ',');
            if (const auto bpm = valueOf(tokens, "bpm")) {
                // The first dash splits the window: "80-90" gives 80 and 90, while "90" without a
                // dash sets the lower bound alone.
                const std::size_t dash = bpm->find('-');
                const std::string lo = dash == std::string::npos ? *bpm : bpm->substr(0, dash);
                const std::string hi = dash == std::string::npos ? std::string() : bpm->substr(dash + 1);
                // An empty side stays unset instead of becoming 0, which keeps the window open at
                // that end.
                if (!lo.empty())
                    entry.bpmLo = detail::atoiSaturated(lo);
                if (!hi.empty())
                    entry.bpmHi = detail::atoiSaturated(hi);
            }
            vocab.add(std::move(entry));
        }
    }
    return std::move(vocab).take();
}

} // namespace jorv::library
