// Building a vocabulary from many entries at once, as the reader of "vocabulary.txt" does.
// Each entry goes through exactly the checks of UserVocab::add, but the words already taken
// are looked up in an index kept beside the entries instead of by a scan of every earlier
// entry, so a file of tens of thousands of entries reads in linear time.
#pragma once

#include "jorv/library/UserVocab.h"

#include <string>
#include <unordered_set>
#include <utility>

namespace jorv::library::detail {

class VocabBuilder {
public:
    // Empty when added, else the refusal text; a refused entry changes nothing.
    std::string add(UserInstrument entry);
    std::string add(Concept entry);

    UserVocab take() && { return std::move(vocab_); }

private:
    UserVocab vocab_;
    std::unordered_set<std::string> owned_; // every name and alias of vocab_
};

} // namespace jorv::library::detail
