// Reading and replacing the files of the support folder: the library's own and, through the
// same writers, every other file that holds something of the user's (settings, caches, stores,
// the log). Every file is written whole: a save never leaves a half-written file where the
// previous one was. What is written is the user's own and private: a file is made readable
// by its owner alone (mode 0600) before a byte goes in, through a temporary that is created
// exclusively, so no other user can read it, and a link or file planted at the temporary's
// name is never written through.
#pragma once

#include "jorv/library/TagStore.h"
#include "jorv/library/UserVocab.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jorv::library {

inline constexpr const char* kTagsFileName = "tags.csv";
inline constexpr const char* kVocabFileName = "vocabulary.txt";
inline constexpr const char* kRecentFileName = "samples-served.txt";
inline constexpr const char* kFoldersFileName = "library-folders.txt";
// The sibling "tags.csv" is written to before it replaces the file.
inline constexpr const char* kWritingSuffix = ".writing";
// The sibling the other library files are written to before they replace the file.
inline constexpr const char* kTempSuffix = ".tmp";

// The whole file as text; none when it is missing, a folder or unreadable.
std::optional<std::string> readTextFile(const std::filesystem::path& file);

// The whole file, or none when it is missing, a folder, unreadable or longer than
// `maxBytes` (a damaged file can then not make its reader hold more than that).
std::optional<std::string> readFileUpTo(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Writes `bytes` exactly as given to the sibling named `file` + `siblingSuffix`, then moves
// it over `file`, so that `file` holds either its old or its new bytes, never a mix. The
// sibling is created exclusively with mode 0600 (so `file` ends up 0600 too) and never through
// a link: a stale sibling (a file or link a failed save left) is removed first, and a folder
// in its place fails the write. The bytes reach the disk before the move. Creates missing
// parent folders (see makePrivateFolders). On failure returns false with a short lower-case
// reason and leaves `file` as it was.
bool replaceFile(
    const std::filesystem::path& file, std::string_view bytes, std::string_view siblingSuffix, std::string& error);

// The same through a fresh hidden sibling named as the framework names its temporaries
// ("." + stem + "_temp" + eight hexadecimal digits + extension); a name that is taken is left
// alone and another is tried.
bool replaceFileThroughHiddenSibling(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// Appends `bytes` to `file`, creating it with mode 0600 when missing and narrowing an existing
// file to 0600; never through a link, and only to a regular file. The folder is not made.
// False with a short lower-case reason when the file could not be opened or written.
bool appendToFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// Copies the whole of `from` to `to` through the sibling `to` + `siblingSuffix`, as
// replaceFile writes (so the copy is 0600). False with a reason when either step failed.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view siblingSuffix,
    std::string& error);

// Makes `folder` and its missing parents, each new one with mode 0700; true when it is a
// folder afterwards. Folders that exist are left as they are.
bool makePrivateFolders(const std::filesystem::path& folder);

// Writes `text` with every LF stored as CR LF (no byte-order mark) to the sibling named
// `file` + `siblingSuffix`, then moves it over `file`. Creates missing parent folders.
// On failure returns false with a short lower-case reason and leaves `file` as it was.
bool replaceTextFile(
    const std::filesystem::path& file, std::string_view text, std::string_view siblingSuffix, std::string& error);

// Deletes the file when present; true when it is absent afterwards.
bool removeTextFile(const std::filesystem::path& file);

// The small library files: an empty text deletes the file rather than writing it empty;
// any other text replaces it whole through a ".tmp" sibling.
bool writeOrRemoveTextFile(const std::filesystem::path& file, std::string_view text, std::string& error);

// "tags.csv": saved through its ".writing" sibling; loading a missing file gives an empty store.
bool saveTagStore(const TagStore& store, const std::filesystem::path& file, std::string& error);
// A file that is present but cannot be read also gives an empty store, and then says so in
// `error` (when given), so that the caller does not save the empty store over it.
TagStore loadTagStore(const std::filesystem::path& file, std::string* error = nullptr);

// "vocabulary.txt": an empty vocabulary deletes the file; a missing file reads as empty.
bool saveUserVocab(const UserVocab& vocab, const std::filesystem::path& file, std::string& error);
UserVocab loadUserVocab(const std::filesystem::path& file);

} // namespace jorv::library
