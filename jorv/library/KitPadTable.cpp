/*
 * Matches library rows and lane words to the eight pads of kKitPadTable. Most tests cut a path
 * down to its file name, split it into words with fileWords and compare their lower-case forms;
 * padCandidates combines the instrument index with the open-hat test. Pad numbers are indices into
 * the table, so the literal pads used here depend on its order.
 */
#include "jorv/library/KitPadTable.h"

#include "jorv/library/PathGuess.h"
#include "jorv/library/PathTokens.h"

#include <algorithm>
#include <string>

namespace jorv::library {

namespace {

// The words of a path's file name (the text after the last slash or backslash, extension
// included: the extension is a word of its own).
std::vector<Token> fileWords(std::string_view path)
{
    // Folders are cut off first, so a folder called "Open Hats" cannot decide what a file in it
    // is.
    const std::size_t slash = path.find_last_of("/\\");
    return tokenize(std::string(slash == std::string_view::npos ? path : path.substr(slash + 1)));
}

bool isFillWord(std::string_view word)
{
    return word == "fill" || word == "fills" || word == "roll" || word == "rolls" || word == "riser"
        || word == "risers";
}

// The short forms must be whole words: searched for inside words, "ch" would also match "crunch".
bool isClosedHatWord(const std::string& word)
{
    return word.find("close") != std::string::npos || word == "ch" || word == "chh" || word == "chat";
}

bool isOpenHatWord(const std::string& word)
{
    return word.find("open") != std::string::npos || word == "oh" || word == "ohh" || word == "ohat";
}

} // namespace

bool isRide(std::string_view text)
{
    for (const Token& word : fileWords(text))
        if (word.lower.starts_with("ride"))
            return true;
    return false;
}

int kitPadForLane(std::string_view lane)
{
    std::string word;
    for (char c : lane) {
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        // Only ASCII letters are lowered, independent of the locale: "O Hat" becomes "ohat", which
        // is pad 4.
        word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (word.empty())
        return -1;
    for (std::size_t pad = 0; pad < kKitPadTable.size(); ++pad)
        if (word == kKitPadTable[pad].lane)
            return static_cast<int>(pad);
    // These extra words return table positions: 1 is the snare, 6 the tom, 7 the crash.
    if (word == "rim")
        return 1;
    if (word == "htom")
        return 6;
    if (word == "ride")
        return 7;
    return -1;
}

std::vector<const SampleTags*> padCandidates(const TagStore& store, int pad)
{
    std::vector<const SampleTags*> out;
    if (pad < 0 || pad >= static_cast<int>(kKitPadTable.size()))
        return out;
    const int instrument = kKitPadTable[static_cast<std::size_t>(pad)].instrument;
    for (const SampleTags* row : store.byInstrument(instrument)) {
        // A field without a value compares unequal, so rows with no instrument or kind drop out
        // here.
        if (row->path.empty() || row->instrument.value != instrument || row->kind.value != Kind::OneShot)
            continue;
        // Pads 3 and 4 share instrument 5, so the name alone divides the hats. One that says
        // neither open nor closed goes to pad 3.
        if (pad == 4 && !isOpenHat(row->path))
            continue;
        if (pad == 3 && isOpenHat(row->path))
            continue;
        out.push_back(row);
    }
    return out;
}

bool isOpenHat(std::string_view path)
{
    bool open = false;
    for (const Token& word : fileWords(path)) {
        // A closed word settles it at once, while an open one is only remembered, since a closed
        // word may still follow.
        if (isClosedHatWord(word.lower))
            return false;
        open = open || isOpenHatWord(word.lower);
    }
    return open;
}

bool isFillHit(const SampleTags& row)
{
    if (row.hasStyle("fill") || row.hasStyle("roll"))
        return true;
    const auto words = fileWords(row.path);
    return std::any_of(words.begin(), words.end(), [](const Token& w) { return isFillWord(w.lower); });
}

// Each entry must be a fill word as a whole: "Fill" counts, "drum fill" in one entry does not.
bool asksForFills(const std::vector<std::string>& words)
{
    return std::any_of(
        words.begin(), words.end(), [](const std::string& w) { return isFillWord(detail::asciiLower(w)); });
}

bool namesAnotherPad(const SampleTags& row, int pad)
{
    if (pad < 0 || pad >= static_cast<int>(kKitPadTable.size()))
        return false;
    const int own = kKitPadTable[static_cast<std::size_t>(pad)].instrument;
    // Instruments above 7 are not drum hits and shakers (6) have no pad, so their aliases are
    // ignored. Both hat pads own instrument 5, so a hat word never counts against either.
    for (const Token& word : fileWords(row.path))
        for (const InstrumentAlias& alias : kAliases)
            if (word.lower == alias.word && alias.instrument >= 0 && alias.instrument <= 7 && alias.instrument != 6
                && alias.instrument != own)
                return true;
    return false;
}

} // namespace jorv::library
