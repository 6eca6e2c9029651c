/*
 * Turns library rows into table cells, filter chips and status lines, and turns menu picks and
 * typed text back into edits of a row. The functions keep no state between calls: rows, filter,
 * vocabulary and counts come from the caller. A pick changes the row it is given and answers with
 * an Edit saying whether anything changed and what to tell the user. storeEdit then takes the row
 * as it was before and after, and carries the differing fields into the store. Picks mark their
 * fields Source::User, the same mark cellOf reads to colour a cell amber.
 */
#include "services/ai/LibraryView.h"

#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/SortRows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace jorv::ui::libview {

using jorv::library::Field;
using jorv::library::SampleTags;
using jorv::library::Source;

namespace {

// Works byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which bytes of UTF-8 text become where char is signed.
std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

template <typename T> bool byUser(const Field<T>& f)
{
    return f.source == Source::User;
}

// Full confidence together with Source::User records that the value was chosen, not guessed.
template <typename T> void setByUser(Field<T>& f, T value)
{
    f.set(std::move(value), 1.0f, Source::User);
}

// Cleared by the user: absent, and no later guess may fill it again.
template <typename T> void clearByUser(Field<T>& f)
{
    f.value.reset();
    f.confidence = 0.0f;
    f.source = Source::User;
}

// An Edit is filled in the order changed, message, refusal text. A default Edit means the pick
// altered nothing, and a refused one has false, no message and the reason in third place.
Edit changedTo(std::string message)
{
    return Edit {true, std::move(message), {}};
}

constexpr const char* kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Leading digits with an optional sign; 0 when the text does not start with a number.
int leadingInt(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long v = 0;
    // The cap keeps a long run of digits from overflowing: v never exceeds 1000000000, so v * 10 +
    // 9 fits a long long and the result fits an int. Reading stops at the first non-digit, so
    // "128.5" gives 128.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min<long long>(v * 10 + (text[i] - '0'), 1000000000LL);
    return static_cast<int>(negative ? -v : v);
}

} // namespace

// ---- The table ----

std::string shortPath(const std::string& path)
{
    // Keeps the file name and the folder right above it: "/lib/kicks/a.wav" becomes "kicks/a.wav".
    // With a single slash in the path only the part after it is left.
    const auto last = path.rfind('/');
    if (last == std::string::npos)
        return path;
    // The search for the second slash starts one before the last one. When the last slash is at 0
    // there is nothing before it, and last - 1 would wrap around, so that case is kept apart.
    const auto before = path.rfind('/', last == 0 ? std::string::npos : last - 1);
    if (last == 0 || before == std::string::npos)
        return path.substr(last + 1);
    return path.substr(before + 1);
}

// Column ids run from 1 to 8 and must agree with columnNamed and sortView. An id outside them
// gives the dash of an empty cell.
Cell cellOf(const SampleTags& row, int columnId)
{
    Cell cell;
    bool user = false;
    switch (columnId) {
    case 1:
        cell.text = shortPath(row.path);
        cell.ink = Ink::dim;
        break;
    case 2:
        if (row.instrument.known()) {
            const int i = *row.instrument.value;
            // A stored index outside the built-in table shows as "unknown" instead of reading past
            // the array.
            cell.text = i >= 0 && i < jorv::library::kInstrumentCount ? jorv::library::kInstruments[i] : "unknown";
        }
        user = byUser(row.instrument);
        break;
    case 3:
        if (row.kind.known())
            cell.text = upper(jorv::library::toString(*row.kind.value));
        user = byUser(row.kind);
        break;
    case 4:
        if (row.bpm.known())
            cell.text = std::to_string(*row.bpm.value);
        user = byUser(row.bpm);
        break;
    case 5:
        if (row.root.known()) {
            // The root carries the cell: a known scale without a root still shows the dash. A
            // minor A reads "Am", or "Am?" when the root was heard from the audio.
            cell.text = *row.root.value;
            if (row.scale.known())
                cell.text += *row.scale.value == "minor" ? "m" : " maj";
            if (row.root.source == Source::Audio) {
                cell.text += "?";
                cell.ink = Ink::dim;
            }
        }
        user = byUser(row.root) || byUser(row.scale);
        break;
    case 6:
        if (row.genre.known()) {
            cell.text = *row.genre.value;
            if (row.genre2.known())
                cell.text += "+" + *row.genre2.value;
        }
        user = byUser(row.genre) || byUser(row.genre2);
        break;
    case 7:
        if (row.style.known())
            cell.text = *row.style.value;
        user = byUser(row.style);
        break;
    case 8:
        if (row.voicing.known())
            cell.text = *row.voicing.value == jorv::library::Voicing::Mono ? "MONO" : "POLY";
        user = byUser(row.voicing);
        break;
    default:
        break;
    }
    if (cell.text.empty()) {
        cell.text = "—";
        cell.ink = Ink::dim2;
    }
    // Comes last so that amber wins over both dim inks. A field the user cleared has no value but
    // keeps Source::User, so its dash is amber and can be told from one never filled.
    if (user)
        cell.ink = Ink::amber;
    return cell;
}

std::string cellTooltip(const SampleTags& row, int columnId)
{
    if (columnId == kKeyColumn && row.root.known() && row.root.source == Source::Audio)
        return "Heard from the audio, so it is a guess.";
    return {};
}

// Answers 0 when no column has that name. Blanks around the name and its case are ignored, so "
// BPM " gives 4.
int columnNamed(std::string_view name, bool allowVoicing)
{
    const std::string n = lower(trim(name));
    if (n == "file" || n == "name")
        return 1;
    static constexpr const char* kNames[] = {"instrument", "kind", "bpm", "key", "genre", "style"};
    // The names stand in column order starting at column 2: "key" is at index 3 and gives 5.
    for (int i = 0; i < 6; ++i)
        if (n == kNames[i])
            return i + 2;
    return allowVoicing && n == "voicing" ? kVoicingColumn : 0;
}

void sortView(std::vector<SampleTags>& rows, int columnId, bool forwards)
{
    if (columnId >= 1 && columnId <= 7) {
        // The column id is cast straight to a SortKey, so that enum must number its keys as the
        // columns are numbered here.
        jorv::library::sortRows(rows, static_cast<jorv::library::SortKey>(columnId), forwards);
        return;
    }
    if (columnId != kVoicingColumn)
        return;
    // Sorting by name first, always forwards, settles the order among equal voicings: the stable
    // sort below keeps it, whichever direction the voicing runs.
    jorv::library::sortRows(rows, jorv::library::SortKey::Name, true);
    // Known voicings first in both directions; MONO before POLY forwards, POLY first backwards.
    const auto rank = [forwards](const SampleTags& r) {
        // Unknown rows rank 2, behind the 0 and 1 of known ones. Reversing swaps only those two,
        // so unknown voicings stay at the end.
        if (!r.voicing.known())
            return 2;
        const int poly = *r.voicing.value == jorv::library::Voicing::Mono ? 0 : 1;
        return forwards ? poly : 1 - poly;
    };
    std::stable_sort(
        rows.begin(), rows.end(), [&](const SampleTags& a, const SampleTags& b) { return rank(a) < rank(b); });
}

// The closing slash keeps a folder from matching a sibling with a longer name: "/lib/kick/" is no
// prefix of "/lib/kicks/a.wav". An empty folder stays empty, a prefix of every path.
std::string folderPrefix(const std::string& folderPath)
{
    return folderPath.empty() ? std::string {} : folderPath + "/";
}

// ---- Chip bands ----

std::string chipLabel(const std::string& word, int count)
{
    return upper(word) + " " + std::to_string(count);
}

std::vector<BandEntry> bandEntries(int band, const jorv::library::Counts& counts, const jorv::library::Filter& filter,
    const jorv::library::UserVocab& vocab)
{
    using namespace jorv::library;
    std::vector<BandEntry> out;
    const auto countIn = [](const std::map<std::string, int>& m, const std::string& w) {
        const auto it = m.find(w);
        return it == m.end() ? 0 : it->second;
    };
    // A built-in word without samples is left out, unless its filter is on: its chip must then
    // stay, so that the user can see it and switch it off.
    const auto builtIn = [&](std::string word, int count, bool on) {
        if (count > 0 || on)
            out.push_back(BandEntry {std::move(word), count, on, false, {}});
    };
    const auto removeHint = "  ·  right-click to remove";
    if (band == 0) {
        for (int i = 0; i < kInstrumentCount; ++i)
            builtIn(kInstruments[i], counts.instruments[i], filter.hasInstrument(i));
        // The user's own words are listed even at a count of 0, since their chip is also where
        // they are removed.
        for (const auto& u : vocab.instruments) {
            std::string tip = u.name;
            if (vocab.conceptNamed(u.name) != nullptr)
                tip += " = " + vocab.conceptNamed(u.name)->definition() + removeHint;
            else
                tip += std::string(", a kind of ")
                    + (u.parent >= 0 && u.parent < kInstrumentCount ? kInstruments[u.parent] : "?") + removeHint;
            out.push_back(BandEntry {
                u.name, countIn(counts.userInstruments, u.name), filter.hasUserInstrument(u.name), true, tip});
        }
    } else if (band == 1 || band == 2) {
        if (band == 1) {
            for (const char* g : kGenres)
                builtIn(g, countIn(counts.genres, g), filter.hasGenre(g));
        } else {
            for (int i = 0; i < kStyleCount; ++i)
                builtIn(kStyles[i], countIn(counts.styles, kStyles[i]), filter.hasStyle(kStyles[i]));
        }
        for (const auto& c : vocab.concepts) {
            // Concepts number their bands from 0 for genre and 1 for style, one below the band
            // numbers used here.
            if (c.band != band - 1)
                continue;
            out.push_back(BandEntry {c.name, countIn(counts.concepts, c.name), filter.hasConcept(c.name), true,
                c.name + " = " + c.definition() + removeHint});
        }
    }
    // Active chips come first, then the user's own words, then the larger counts. An active word
    // with 2 samples thus stands before an inactive one with 500, and full ties keep the order
    // they were added in.
    std::stable_sort(out.begin(), out.end(), [](const BandEntry& a, const BandEntry& b) {
        if (a.on != b.on)
            return a.on;
        if (a.mine != b.mine)
            return a.mine;
        return a.count > b.count;
    });
    return out;
}

// Toggles the filter behind a chip. The user's words are looked up before the built-in ones, so a
// word found in both acts as the user's. A word that neither knows changes nothing.
void pressTag(int band, const std::string& word, jorv::library::Filter& filter, const jorv::library::UserVocab& vocab)
{
    using namespace jorv::library;
    if (band == 0) {
        if (vocab.instrument(word) != nullptr) {
            filter.toggleUserInstrument(word);
            return;
        }
        for (int i = 0; i < kInstrumentCount; ++i)
            if (word == kInstruments[i])
                filter.toggleInstrument(i);
        return;
    }
    if (band != 1 && band != 2)
        return;
    if (const Concept* c = vocab.conceptNamed(word)) {
        filter.toggleConcept(*c);
        return;
    }
    if (band == 1) {
        // The word is checked against the built-in genres first, so that an unknown one never
        // reaches the filter.
        if (std::find_if(kGenres.begin(), kGenres.end(), [&](const char* g) { return word == g; }) != kGenres.end())
            filter.toggleGenre(word);
        return;
    }
    for (int i = 0; i < kStyleCount; ++i)
        if (word == kStyles[i])
            filter.toggleStyle(word);
}

// Matches exactly, case included, and answers -1 for other names, unlike bandOfKind, which falls
// back to genre.
int bandNamed(std::string_view name)
{
    if (name == "instrument")
        return 0;
    if (name == "genre")
        return 1;
    if (name == "style")
        return 2;
    return -1;
}

// An away folder keeps its count and its chip; only the label and the tooltip say that it is not
// present.
FolderChip folderChip(
    const std::string& name, const std::string& path, int count, bool present, const std::string& viewedPath)
{
    FolderChip chip;
    chip.away = !present;
    chip.label = upper(name) + " " + std::to_string(count) + (present ? "" : " · AWAY");
    chip.tooltip = path + (present ? "" : "  (not on this computer right now)");
    chip.on = path == viewedPath;
    return chip;
}

// ---- Layout arithmetic ----

int chipWidth(int labelWidth)
{
    // Amounts to the label plus 20, held between 56 and 260. The steps meet without a jump: a
    // label of 36 gives 56, one of 239 gives 259, and from 240 on the width is 260.
    if (labelWidth < 36)
        return 56;
    if (labelWidth < 240)
        return labelWidth + 20;
    return 260;
}

// Counts how many chips from the front fit in `space`, which may be 0.
int chipsThatFit(const std::vector<int>& widths, int space)
{
    int used = 0;
    int shown = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const bool last = i + 1 == widths.size();
        // Each chip but the last must also leave kMoreRoom free, because stopping after it means
        // that the label for the hidden ones has to fit. The last chip needs no such room, as
        // nothing is hidden once it is shown.
        if (used + widths[i] + (last ? 0 : kMoreRoom) > space)
            break;
        used += widths[i] + kChipGap;
        ++shown;
    }
    return shown;
}

std::string moreLabel(int hidden)
{
    return "+" + std::to_string(hidden) + " ▾";
}

// Gives each chip its x and its line number, both from 0, in the order of `widths`.
std::vector<std::pair<int, int>> flowChips(const std::vector<int>& widths, int lineWidth)
{
    std::vector<std::pair<int, int>> out;
    int x = 0;
    int line = 0;
    for (const int w : widths) {
        // A chip that ends exactly at the edge stays on the line. The x > 0 test lets a chip wider
        // than the whole line sit alone at the start of one, without an empty line before it.
        if (x > 0 && w > lineWidth - x) {
            ++line;
            x = 0;
        }
        out.emplace_back(x, line);
        x += w + kChipGap;
    }
    return out;
}

// ---- Edits ----

std::string sharpOf(const std::string& name)
{
    // Only these five flats are respelled; other names come back unchanged.
    static constexpr const char* kFlats[][2] = {{"Db", "C#"}, {"Eb", "D#"}, {"Gb", "F#"}, {"Ab", "G#"}, {"Bb", "A#"}};
    for (const auto& f : kFlats)
        if (name == f[0])
            return f[1];
    return name;
}

// Results 1 and 2 set loop and one-shot, 3 clears. Picking the kind the row already has is no
// change, and the field keeps its source.
Edit pickKind(SampleTags& row, int result)
{
    using jorv::library::Kind;
    if (result == 1 || result == 2) {
        const Kind k = result == 1 ? Kind::Loop : Kind::OneShot;
        if (row.kind.known() && *row.kind.value == k)
            return {};
        setByUser(row.kind, k);
        return changedTo(upper(jorv::library::toString(k)));
    }
    if (result == 3 && row.kind.known()) {
        clearByUser(row.kind);
        return changedTo("KIND cleared");
    }
    return {};
}

// Results 1 to 12 set the root from C upwards, 101 and 102 the scale, and 200 clears both. Root
// and scale are set separately, so a new root leaves the scale alone.
Edit pickKey(SampleTags& row, int result)
{
    if (result >= 1 && result <= 12) {
        const std::string name = kSharpNames[result - 1];
        // Compared by sharp spelling, so picking C# on a row stored as "Db" counts as no change
        // and leaves the stored spelling.
        if (row.root.known() && sharpOf(*row.root.value) == name)
            return {};
        setByUser(row.root, name);
        return changedTo(name);
    }
    if (result == 101 || result == 102) {
        const std::string word = result == 101 ? "minor" : "major";
        if (row.scale.known() && *row.scale.value == word)
            return {};
        setByUser(row.scale, word);
        return changedTo(upper(word));
    }
    if (result == 200 && (row.root.known() || row.scale.known())) {
        clearByUser(row.root);
        clearByUser(row.scale);
        return changedTo("KEY cleared");
    }
    return {};
}

// Results from 1 set the main genre and those from 201 the second one; 100 and 200 clear them. The
// genre count must stay below 100, or the first range would swallow the clearing results.
Edit pickGenre(SampleTags& row, int result)
{
    using jorv::library::kGenreCount;
    using jorv::library::kGenres;
    if (result >= 1 && result <= kGenreCount) {
        const std::string word = kGenres[result - 1];
        if (row.genre.known() && *row.genre.value == word)
            return {};
        setByUser(row.genre, word);
        return changedTo(upper(word));
    }
    if (result >= 201 && result < 201 + kGenreCount) {
        const std::string word = kGenres[result - 201];
        // Picking the main genre as the second means having no second one, so that field is
        // cleared instead of repeating the word.
        if (row.genre.known() && *row.genre.value == word) {
            clearByUser(row.genre2);
            return changedTo("SECOND GENRE cleared");
        }
        if (row.genre2.known() && *row.genre2.value == word)
            return {};
        setByUser(row.genre2, word);
        return changedTo(upper(word));
    }
    if (result == 100 && row.genre.known()) {
        clearByUser(row.genre);
        return changedTo("GENRE cleared");
    }
    if (result == 200 && row.genre2.known()) {
        clearByUser(row.genre2);
        return changedTo("SECOND GENRE cleared");
    }
    return {};
}

// Switches one word on or off in `list`, then writes the whole list to the row. The list must
// therefore hold the row's present words: those missing from it are lost.
Edit pickStyle(SampleTags& row, std::vector<std::string> list, int result)
{
    Edit edit;
    if (result == 1000) {
        if (list.empty())
            return {};
        list.clear();
        edit = changedTo("STYLE cleared");
    } else if (result >= 1 && result <= jorv::library::kStyleCount) {
        const std::string word = jorv::library::kStyles[result - 1];
        const auto it = std::find(list.begin(), list.end(), word);
        if (it != list.end()) {
            list.erase(it);
            edit = changedTo(upper(word) + " off");
        } else if (static_cast<int>(list.size()) < kMaxStyleWords) {
            list.push_back(word);
            edit = changedTo(upper(word) + " on");
        } else {
            // Returns before the row is written, so a refused word leaves the style as it was.
            // Switching a word off still works at the limit, as that case is tested earlier.
            return Edit {false, {}, "up to " + std::to_string(kMaxStyleWords) + " style words on one sample"};
        }
    } else {
        return {};
    }
    // Switching off the last word ends here too, and counts as cleared by the user rather than as
    // an empty style.
    if (list.empty())
        clearByUser(row.style);
    else
        setByUser(row.style, jorv::library::canonicalStyleTags(list));
    return edit;
}

Edit pickInstrument(SampleTags& row, int index, const std::string& userName)
{
    if (index < 0)
        return {};
    const int current = row.instrument.known() ? *row.instrument.value : -1;
    const std::string currentName = row.user_instrument.known() ? *row.user_instrument.value : std::string {};
    // Both parts are compared, because a user instrument shares its index with its parent: going
    // from the user's word back to the plain parent changes only the name.
    if (index == current && userName == currentName)
        return {};
    setByUser(row.instrument, index);
    if (userName.empty())
        clearByUser(row.user_instrument);
    else
        setByUser(row.user_instrument, userName);
    // The one change reported without a message.
    return Edit {true, {}, {}};
}

// Empty text clears the tempo; otherwise 40 to 300 is accepted, both ends included.
Edit typeBpm(SampleTags& row, const std::string& text)
{
    const std::string t = trim(text);
    if (t.empty()) {
        if (!row.bpm.known())
            return {};
        clearByUser(row.bpm);
        return changedTo("BPM cleared");
    }
    // Text without a leading number reads as 0 and is refused by the range test, as is a number
    // too long for an int, which is capped.
    const int v = leadingInt(t);
    if (v < 40 || v > 300)
        return Edit {false, {}, "BPM is 40 to 300"};
    if (row.bpm.known() && *row.bpm.value == v)
        return {};
    setByUser(row.bpm, v);
    return changedTo(std::to_string(v) + " BPM");
}

// Merges an edit into the store without undoing what was stored while the row was being edited. If
// `before` had no tempo, the store has since gained 120, and `after` differs only in kind, the
// result has both the new kind and the 120. When both sides changed the same field, the edit wins.
void storeEdit(jorv::library::TagStore& store, const SampleTags& before, const SampleTags& after)
{
    const SampleTags* stored = store.find(after.path);
    if (stored == nullptr) {
        store.merge(std::vector<SampleTags> {after});
        return;
    }
    // Starts from a copy of the stored row, so that fields the edit did not touch keep their
    // stored values.
    SampleTags row = *stored;
    const auto take = [&](auto member) {
        if (!(before.*member == after.*member))
            row.*member = after.*member;
    };
    // A field missing from this list is never carried over for a row already stored, so a new
    // editable field of SampleTags has to be added here.
    take(&SampleTags::kind);
    take(&SampleTags::bpm);
    take(&SampleTags::root);
    take(&SampleTags::scale);
    take(&SampleTags::voicing);
    take(&SampleTags::instrument);
    take(&SampleTags::user_instrument);
    take(&SampleTags::genre);
    take(&SampleTags::genre2);
    take(&SampleTags::style);
    take(&SampleTags::notes);
    take(&SampleTags::bright);
    take(&SampleTags::distorted);
    take(&SampleTags::seconds);
    take(&SampleTags::play_as);
    store.merge(std::vector<SampleTags> {std::move(row)});
}

// ---- The user's own words ----

std::vector<PrefillField> parsePrefill(std::string_view text)
{
    // Splits text such as "name=Dusty; bpm=120-140" into trimmed name and value pairs, in order
    // and with duplicates kept. Pieces without "=" or starting with it are skipped.
    std::vector<PrefillField> out;
    while (!text.empty()) {
        const auto semi = text.find(';');
        const std::string_view field = text.substr(0, semi);
        text = semi == std::string_view::npos ? std::string_view {} : text.substr(semi + 1);
        const auto eq = field.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        out.push_back(PrefillField {trim(field.substr(0, eq)), trim(field.substr(eq + 1))});
    }
    return out;
}

int prefillFamily(const std::string& value)
{
    // Text that is no number gives 0, and larger numbers stop at 7.
    return std::clamp(leadingInt(trim(value)), 0, 7);
}

std::pair<std::string, std::string> prefillBpm(const std::string& value)
{
    // Splits at the first dash: "120-140" gives "120" and "140", while "128" gives "128" and an
    // empty upper end. The parts stay text and are not checked for range.
    const auto dash = value.find('-');
    if (dash == std::string::npos)
        return {trim(value), {}};
    return {trim(value.substr(0, dash)), trim(value.substr(dash + 1))};
}

int bandOfKind(std::string_view kind)
{
    const std::string k = lower(trim(kind));
    if (k == "instrument")
        return 0;
    // Anything but "instrument" and "style" counts as genre, an empty kind included.
    return k == "style" ? 2 : 1;
}

std::string addedStatus(const std::string& name, int rows)
{
    return upper(name) + " is yours" + (rows >= 1 ? " — " + std::to_string(rows) + " rows read it" : "");
}

std::string removedStatus(const std::string& word, int rows)
{
    return upper(word) + " removed"
        + (rows >= 1 ? " — " + std::to_string(rows) + " rows are a plain parent again" : "");
}

// ---- Page texts ----

std::string rememberingText(bool avoidRepeats, int remembered)
{
    return std::string(avoidRepeats ? "the last samples a build served rank lower — remembering "
                                    : "off: every build ranks the same way — remembering ")
        + std::to_string(remembered);
}

std::string indexedText(int rows)
{
    return rows <= 0 ? "no samples indexed" : std::to_string(rows) + " samples indexed";
}

std::string hearingText(int done, int total)
{
    // Empty when there is nothing to hear or the hearing is complete, so the line shows only while
    // work remains.
    if (total <= 0 || done >= total)
        return {};
    return "HEARING " + std::to_string(done) + " / " + std::to_string(total);
}

} // namespace jorv::ui::libview
