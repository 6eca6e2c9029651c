// The program's one sample library: the tag store, the library folders, the user's own
// words, the recently served samples and the view filter that the samples panel and the AI
// panel share, each kept in a file of the support folder:
//
//   "tags.csv"              the rows (replaced through a ".writing" sibling)
//   "vocabulary.txt"        the user's instruments and words
//   "samples-served.txt"    the recent ring
//   "library-folders.txt"   one folder's full path a line
//
// Every file is written whole, UTF-8 with CR LF line ends; an empty vocabulary, ring or
// folder list deletes its file. The main window owns the library and calls `load` once; from
// then on whoever changes a member saves it at once, and nothing is written at shut-down.
//
// Message thread only. Work on other threads goes through a `snapshot`, taken here before the
// work leaves: the live store may be merged into (and its rows moved) at any time.
#pragma once

#include "jorv/library/Filter.h"
#include "jorv/library/LibrarySnapshot.h"
#include "jorv/library/RecentRing.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/UserVocab.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace jorv::ui {

class TagLibrary {
public:
    // An imported library file larger than this is refused unread (about a million rows).
    static constexpr juce::int64 kImportLimitBytes = juce::int64 {256} * 1024 * 1024;

    // Empty; the files live in productSupportFolder("Jorv Studio").
    TagLibrary();
    // Empty; the files live in `folder` (a host or a test with a support folder of its own).
    explicit TagLibrary(juce::File folder);

    jorv::library::TagStore store;
    std::vector<juce::File> folders; // in the order added or read
    jorv::library::UserVocab vocab;
    jorv::library::RecentRing recent;
    jorv::library::Filter filter; // the panels keep a pointer to this member

    // Reads the four files, each on its own (a missing "tags.csv" loses no words, recent
    // samples or folders), brings the rows up to date with the name rules and the user's
    // words (saving once when any row changed), and adopts folders for rows outside every
    // library folder.
    void load();
    // Replaces "tags.csv"; false when it could not be written (the previous file stays).
    bool save() const;

    void loadRecent();
    void loadVocab();
    void loadFolders();
    // True when the file was written or, for an empty ring or vocabulary, is absent afterwards.
    bool saveRecent() const;
    bool saveVocab() const;
    void saveFolders() const;

    // Lists a folder for the rows whose files lie outside every library folder; the folders
    // are only listed, never walked.
    void adoptOrphanFolders();
    // Applies the user's words to every row; the number of rows that changed (saved when any).
    int applyVocabToRows();
    // Merges another library file: the number of rows added, or -1 when the file is refused
    // unread (missing, a folder, not a regular file, or larger than kImportLimitBytes). The
    // folders of its rows are listed but not walked. `written` (when given) tells whether
    // "tags.csv" was written afterwards.
    int import(const juce::File& file, bool* written = nullptr);
    // Drops every entry naming exactly the folder's path; the rows stay.
    void forgetFolder(const juce::File& folder);

    std::vector<std::string> folderPaths() const;
    // Rows whose path begins with the folder's full path and "/" (case-sensitive).
    int rowsUnder(const juce::File& folder) const;

    // The rows shared read-only, with copies of the recent ring and the vocabulary, for a
    // request about to run on another thread.
    jorv::library::LibrarySnapshot snapshot() const;

    const juce::File& supportFolder() const { return folder_; }

private:
    juce::File fileNamed(const char* name) const { return folder_.getChildFile(name); }

    juce::File folder_;
    // "tags.csv" was there at load but could not be read: it is not replaced until a load
    // reads it, so that a passing fault (rights, a disk) does not cost the user the library.
    bool tagsUnread_ = false;
};

} // namespace jorv::ui
