// What the SAMPLES page shows of the tag library and how its edits land, without a window:
// the table's cell texts and order, the chip bands with their counts and labels, the folder
// chips, how many chips fit a row, the edits the table's menus and BPM field make to a row,
// and the prefill and status texts of the user's own words. The AI page (AiPanel) draws and
// forwards input; everything it decides is here so that tests can drive it directly.
#pragma once

#include "jorv/library/Filter.h"
#include "jorv/library/SampleTags.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/UserVocab.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::ui::libview {

// Table column ids: 1-7 are the library's sort keys, 8 is VOICING.
inline constexpr int kFileColumn = 1;
inline constexpr int kBpmColumn = 4;
inline constexpr int kKeyColumn = 5;
inline constexpr int kVoicingColumn = 8;
inline constexpr int kMaxStyleWords = 5;

// ---- The table ----

enum class Ink { text, dim, dim2, amber };

struct Cell {
    std::string text;
    Ink ink = Ink::text;
};

// The folder and file name of a path ("drums/kick.wav"), or the whole path without a "/".
std::string shortPath(const std::string& path);
// One cell as the table paints it ("—" in dim2 when empty, amber when the user set the field).
Cell cellOf(const jorv::library::SampleTags& row, int columnId);
// The KEY cell of a root heard from the audio explains its "?"; every other cell says nothing.
std::string cellTooltip(const jorv::library::SampleTags& row, int columnId);
// A column by name, trimmed and in any case: "file"/"name" 1 … "style" 7, "voicing" 8 when
// allowed; 0 for anything else.
int columnNamed(std::string_view name, bool allowVoicing);
// Sorts shown rows by a column id 0-8 (0 keeps the order); stable.
void sortView(std::vector<jorv::library::SampleTags>& rows, int columnId, bool forwards);
// The filter's folder prefix for a viewed folder's full path (empty: every folder).
std::string folderPrefix(const std::string& folderPath);

// ---- Chip bands (0 instruments, 1 genres, 2 style words) ----

struct BandEntry {
    std::string word;
    int count = 0;
    bool on = false;
    bool mine = false; // one of the user's own words
    std::string tooltip; // the user's own only
};

// "KICK 12".
std::string chipLabel(const std::string& word, int count);
// The band's entries in display order: selected first, then the user's own, then by count.
std::vector<BandEntry> bandEntries(int band, const jorv::library::Counts& counts, const jorv::library::Filter& filter,
    const jorv::library::UserVocab& vocab);
// Toggles the word of a band in the filter; a word that names nothing toggles nothing.
void pressTag(int band, const std::string& word, jorv::library::Filter& filter, const jorv::library::UserVocab& vocab);
// "instrument" 0, "genre" 1, "style" 2 (exact); -1 otherwise.
int bandNamed(std::string_view name);

struct FolderChip {
    std::string label;
    std::string tooltip;
    bool on = false;
    bool away = false;
};

// A folder chip: `name` the folder's own name, `path` its full path; it is on when the path
// equals the viewed folder's path exactly.
FolderChip folderChip(
    const std::string& name, const std::string& path, int count, bool present, const std::string& viewedPath);

// ---- Layout arithmetic ----

inline constexpr int kChipGap = 6;
inline constexpr int kMoreRoom = 70;
// A chip's width for a label of the given measured width.
int chipWidth(int labelWidth);
// How many chips of a band row (in order) show in `space`; the rest go to the overflow menu.
int chipsThatFit(const std::vector<int>& widths, int space);
// "+12 ▾".
std::string moreLabel(int hidden);
// Folder chips flowed into lines `lineWidth` wide: each chip's x offset within its line and
// its line index. A chip wider than what is left of a line starts the next one.
std::vector<std::pair<int, int>> flowChips(const std::vector<int>& widths, int lineWidth);

// ---- Edits ----

// The edits below set a field as the user's (confidence 1, Source::User) or clear it as the
// user's (no value, confidence 0, Source::User, so that no later guess fills it again).

// What an edit did to a row copy. `changed` false with an empty refusal: nothing to store.
struct Edit {
    bool changed = false;
    std::string message; // the change, as the status line names it
    std::string refusal; // shown in amber; nothing stored
};

std::string sharpOf(const std::string& name);
Edit pickKind(jorv::library::SampleTags& row, int result);
Edit pickKey(jorv::library::SampleTags& row, int result);
Edit pickGenre(jorv::library::SampleTags& row, int result);
// `list`: the row's style words when the menu opened.
Edit pickStyle(jorv::library::SampleTags& row, std::vector<std::string> list, int result);
// The message is left empty: the caller names the instrument.
Edit pickInstrument(jorv::library::SampleTags& row, int index, const std::string& userName);
Edit typeBpm(jorv::library::SampleTags& row, const std::string& text);

// Stores an edited copy of a row. `before` is the copy the editor opened on and `after` what
// it made of it; the row is read again from the store by path and only the fields the edit
// changed are replaced, so values stored meanwhile (a tagging run, a hearing pass) stay. A row
// that has left the store is stored as edited.
void storeEdit(
    jorv::library::TagStore& store, const jorv::library::SampleTags& before, const jorv::library::SampleTags& after);

// ---- The user's own words ----

struct PrefillField {
    std::string key;
    std::string value;
};

// "name=rimmy; parent=2" → its fields, trimmed; a field without "=" or starting with it is dropped.
std::vector<PrefillField> parsePrefill(std::string_view text);
// A "family" value clamped to 0-7 (no number: 0).
int prefillFamily(const std::string& value);
// A "bpm" value split into its from and to texts.
std::pair<std::string, std::string> prefillBpm(const std::string& value);
// The band of an editor kind word: "instrument" 0, "style" 2, anything else 1.
int bandOfKind(std::string_view kind);
std::string addedStatus(const std::string& name, int rows);
std::string removedStatus(const std::string& word, int rows);

// ---- Page texts ----

std::string rememberingText(bool avoidRepeats, int remembered);
std::string indexedText(int rows);
// "HEARING 3 / 10", or empty when there is nothing to show.
std::string hearingText(int done, int total);

} // namespace jorv::ui::libview
