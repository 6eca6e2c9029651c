// The checks behind the vocabulary editor, without a window: what its fields make (one user
// instrument, or one user word of the genre or style band) or the one sentence that refuses
// them, the parent choices of a family, and the comma lists of aliases.
#pragma once

#include "jorv/library/UserVocab.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui::vocabedit {

enum class Kind : int { instrument = 0, genreWord = 1, styleWord = 2 };

// Exactly one member is filled: `instrument` for Kind::instrument, `word` for the word kinds.
struct Entry {
    std::unique_ptr<jorv::library::UserInstrument> instrument;
    std::unique_ptr<jorv::library::Concept> word; // a user word (a Concept)
};

// The fields as the editor holds them.
struct Fields {
    std::string name;
    std::string aliases;
    std::string bpmFrom;
    std::string bpmTo;
    int genre = 0; // 0 none, i: jorv::library::kGenres[i - 1]
    int genre2 = 0;
    std::vector<std::string> styles;
    std::vector<int> parents; // the instrument behind each parent choice
    int parent = -1; // the chosen index into `parents`
};

// Pieces between "," and ";", trimmed, empty ones dropped, repeats kept, in order.
std::vector<std::string> splitCommas(std::string_view text);

// The instruments a family's parent choice offers (12 and 13 for Harmony); empty outside 0-7.
std::vector<int> parentsOf(int family);

// The GENRE item (1-19) of a word or of one of its aliases; 0 when it is no genre.
int genreItemOf(const std::string& word);

// The canonical style words of `words`, in order, leaving out words that have none.
std::vector<std::string> canonicalStyles(const std::vector<std::string>& words);

// Checks the fields and fills `entry`; false with the refusal in `error`. The first refusal
// wins: the vocabulary's own reason for the name, then the tempo range, then an empty word,
// or for an instrument a missing parent.
bool build(Kind kind, const jorv::library::UserVocab& vocab, const Fields& fields, Entry& entry, std::string& error);

} // namespace jorv::ui::vocabedit
