// Giving rows what the user's own words mean when their paths say those words, and taking
// a user instrument off rows where it no longer holds.
#pragma once

#include "jorv/library/SampleTags.h"
#include "jorv/library/UserVocab.h"

namespace jorv::library {

// True when any field of the row changed.
bool applyUserVocab(SampleTags& row, const UserVocab& vocab);
// True when the row's user instrument was removed.
bool pruneUserInstrument(SampleTags& row, const UserVocab& vocab);

} // namespace jorv::library
