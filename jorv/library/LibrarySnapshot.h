// What a request on another thread reads of the sample library: the rows as they stood when
// the request began, shared read-only so that the message thread can go on merging into the
// live store meanwhile, and copies of the recently served paths and of the user's words.
// Row pointers a request hands out (crates, picks) point into `store` and stay valid for as
// long as the snapshot, or a copy of its `store` pointer, is kept.
#pragma once

#include "jorv/library/RecentRing.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/UserVocab.h"

#include <memory>

namespace jorv::library {

struct LibrarySnapshot {
    std::shared_ptr<const TagStore> store; // never null in a snapshot made by takeSnapshot
    RecentRing recent;
    UserVocab vocab;

    // The rows to read: the shared store, or an empty one when the snapshot holds none.
    const TagStore& tags() const
    {
        static const TagStore kEmpty;
        return store ? *store : kEmpty;
    }
};

// Copies the live library. Run it on the thread that owns the live members (the message
// thread for the program's tag library), before the request leaves for its own thread.
inline LibrarySnapshot takeSnapshot(const TagStore& store, const RecentRing& recent, const UserVocab& vocab)
{
    return LibrarySnapshot {std::make_shared<const TagStore>(store), recent, vocab};
}

} // namespace jorv::library
