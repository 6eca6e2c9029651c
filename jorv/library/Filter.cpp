/*
 * Decides row by row whether a sample fits the chosen chips, and tallies how many rows each chip
 * would bring in. One predicate per group does the testing, and matching and counting both go
 * through these predicates, so the rows shown and the numbers on the chips follow the same rules.
 * Nothing is cached: the store is walked afresh on each call, with the filter passed in.
 */
#include "jorv/library/Filter.h"

#include <algorithm>

namespace jorv::library {

namespace {

// The value has its own type so that a string_view can be looked up in a list of strings without
// building a string first.
template <typename T, typename V> bool contains(const std::vector<T>& list, const V& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Removes the value if it is listed, otherwise appends it. A list changed only through here
// therefore never holds a value twice, which matters because only the first match is erased.
template <typename T> void toggle(std::vector<T>& list, const T& value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
    else
        list.push_back(value);
}

// Compares bytes from the start of the path, so case and separators must agree. A path shorter
// than the folder compares unequal and fails.
bool folderPasses(const Filter& f, const SampleTags& row)
{
    return f.folder.empty() || row.path.compare(0, f.folder.size(), f.folder) == 0;
}

bool hasBand(const Filter& f, int band)
{
    return std::any_of(f.concepts.begin(), f.concepts.end(), [band](const Concept& c) { return c.band == band; });
}

bool conceptOfBandMatches(const Filter& f, int band, const SampleTags& row)
{
    return std::any_of(
        f.concepts.begin(), f.concepts.end(), [&](const Concept& c) { return c.band == band && c.matches(row); });
}

// Built-in and user instruments form one group: with either kind chosen, a row passes on a hit in
// either list, and a row carrying neither value fails.
bool instrumentPasses(const Filter& f, const SampleTags& row)
{
    if (f.instruments.empty() && f.userInstruments.empty())
        return true;
    return (row.instrument.value && contains(f.instruments, *row.instrument.value))
        || (row.user_instrument.value && contains(f.userInstruments, *row.user_instrument.value));
}

// A row passes on its first genre, its second genre or a chosen concept of band 0. A concept alone
// is enough to make the group active, even when no genre word is chosen.
bool genrePasses(const Filter& f, const SampleTags& row)
{
    if (f.genres.empty() && !hasBand(f, 0))
        return true;
    return (row.genre.value && contains(f.genres, *row.genre.value))
        || (row.genre2.value && contains(f.genres, *row.genre2.value)) || conceptOfBandMatches(f, 0, row);
}

bool stylePasses(const Filter& f, const SampleTags& row)
{
    if (f.styles.empty() && !hasBand(f, 1))
        return true;
    for (const auto& w : row.styleTags())
        if (contains(f.styles, w))
            return true;
    return conceptOfBandMatches(f, 1, row);
}

// The three group results for one row, kept apart so that counting can leave out the group a chip
// belongs to.
struct Groups {
    bool instrument, genre, style;
};

Groups groupsOf(const Filter& f, const SampleTags& row)
{
    return {instrumentPasses(f, row), genrePasses(f, row), stylePasses(f, row)};
}

} // namespace

bool Filter::matches(const SampleTags& row) const
{
    return folderPasses(*this, row) && instrumentPasses(*this, row) && genrePasses(*this, row)
        && stylePasses(*this, row);
}

void Filter::toggleInstrument(int index)
{
    toggle(instruments, index);
}
void Filter::toggleGenre(const std::string& word)
{
    toggle(genres, word);
}
void Filter::toggleStyle(const std::string& word)
{
    toggle(styles, word);
}
void Filter::toggleUserInstrument(const std::string& word)
{
    toggle(userInstruments, word);
}

// Concepts are compared by name alone, so a concept whose other contents have changed still
// switches off the entry added earlier.
void Filter::toggleConcept(const Concept& word)
{
    const auto it
        = std::find_if(concepts.begin(), concepts.end(), [&](const Concept& c) { return c.name == word.name; });
    if (it != concepts.end())
        concepts.erase(it);
    else
        concepts.push_back(word);
}

bool Filter::hasInstrument(int index) const
{
    return contains(instruments, index);
}
bool Filter::hasGenre(std::string_view word) const
{
    return contains(genres, word);
}
bool Filter::hasStyle(std::string_view word) const
{
    return contains(styles, word);
}
bool Filter::hasUserInstrument(std::string_view word) const
{
    return contains(userInstruments, word);
}

bool Filter::hasConcept(std::string_view name) const
{
    return std::any_of(concepts.begin(), concepts.end(), [name](const Concept& c) { return c.name == name; });
}

std::vector<const SampleTags*> apply(const Filter& filter, const TagStore& store)
{
    std::vector<const SampleTags*> out;
    for (const auto& row : store.rows)
        if (filter.matches(row))
            out.push_back(&row);
    return out;
}

// With only the genre "house" chosen, a techno row still adds one to the techno count, since genre
// chips ignore the genre group, but adds nothing to its instrument's count.
Counts countTags(const TagStore& store, const Filter& filter)
{
    Counts counts;
    for (const auto& row : store.rows) {
        if (!folderPasses(filter, row))
            continue;
        const Groups g = groupsOf(filter, row);
        // The index is range-checked before use because it addresses a fixed-size array.
        if (g.genre && g.style && row.instrument.value && *row.instrument.value >= 0
            && *row.instrument.value < kInstrumentCount)
            ++counts.instruments[static_cast<std::size_t>(*row.instrument.value)];
        if (g.instrument && g.style) {
            if (row.genre.value)
                ++counts.genres[*row.genre.value];
            // A row whose two genres are equal counts once for that genre, not twice.
            if (row.genre2.value && !(row.genre.value && *row.genre.value == *row.genre2.value))
                ++counts.genres[*row.genre2.value];
        }
        if (g.instrument && g.genre)
            for (const auto& w : row.styleTags())
                ++counts.styles[w];
    }
    return counts;
}

// Starts from the plain counts and adds the musician's own words in a second pass over the rows.
Counts countTags(const TagStore& store, const Filter& filter, const UserVocab& vocab)
{
    Counts counts = countTags(store, filter);
    // Every vocabulary name is entered with zero first, so a word that matches no row still gets a
    // count.
    for (const auto& i : vocab.instruments)
        counts.userInstruments.emplace(i.name, 0);
    for (const auto& c : vocab.concepts)
        counts.concepts.emplace(c.name, 0);
    if (vocab.empty())
        return counts;
    for (const auto& row : store.rows) {
        if (!folderPasses(filter, row))
            continue;
        const Groups g = groupsOf(filter, row);
        if (g.genre && g.style && row.user_instrument.value) {
            // A user instrument that is no longer in the vocabulary is passed over instead of
            // gaining an entry.
            const auto it = counts.userInstruments.find(*row.user_instrument.value);
            if (it != counts.userInstruments.end())
                ++it->second;
        }
        for (const auto& c : vocab.concepts) {
            if (!c.matches(row))
                continue;
            // A band 0 concept belongs to the genre group and so ignores that group; the others
            // are counted as style words.
            if (c.band == 0 ? (g.instrument && g.style) : (g.instrument && g.genre))
                ++counts.concepts[c.name];
        }
    }
    return counts;
}

} // namespace jorv::library
