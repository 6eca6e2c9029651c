/*
 * Holds the sample rows in a vector, with a map from path to position, and answers lookups by
 * path, family and instrument. Both merge overloads run one template that updates a known path in
 * place or appends a new one. The map stores positions, not pointers, so it survives the vector
 * growing; whatever moves or removes rows must rebuild it with reindex().
 */
#include "jorv/library/TagStore.h"

#include "jorv/library/RowGuess.h"

#include <algorithm>
#include <type_traits>

namespace jorv::library {

namespace {

// The user's choice outlasts incoming values from other sources, even a choice that left the field
// without a value. If both sides come from the user, the incoming one wins.
template <typename T> void keepUserField(Field<T>& merged, const Field<T>& stored)
{
    if (stored.source == Source::User && merged.source != Source::User)
        merged = stored;
}

// Fills a gap only: an incoming measurement replaces the stored one, but a row that was not
// measured does not erase it.
template <typename T> void keepMeasured(Field<T>& merged, const Field<T>& stored)
{
    if (!merged.known() && stored.known())
        merged = stored;
}

SampleTags mergedRow(const SampleTags& stored, const SampleTags& incoming)
{
    // Starts from the incoming row, so what is not put back below is replaced by it.
    SampleTags m = incoming;
    keepUserField(m.kind, stored.kind);
    keepUserField(m.bpm, stored.bpm);
    keepUserField(m.root, stored.root);
    keepUserField(m.scale, stored.scale);
    keepUserField(m.voicing, stored.voicing);
    keepUserField(m.instrument, stored.instrument);
    keepUserField(m.user_instrument, stored.user_instrument);
    keepUserField(m.genre, stored.genre);
    keepUserField(m.genre2, stored.genre2);
    keepUserField(m.style, stored.style);
    keepUserField(m.notes, stored.notes);
    keepUserField(m.play_as, stored.play_as);
    keepMeasured(m.bright, stored.bright);
    keepMeasured(m.distorted, stored.distorted);
    keepMeasured(m.seconds, stored.seconds);
    // A tempo heard in the audio gives way only to the user or to another hearing.
    if (stored.bpm.known() && stored.bpm.source == Source::Audio && m.bpm.source != Source::User
        && m.bpm.source != Source::Audio)
        m.bpm = stored.bpm;
    return m;
}

int familyOfRow(const SampleTags& row)
{
    return row.instrument.value ? familyOf(*row.instrument.value) : -1;
}

} // namespace

namespace {

template <typename Rows> int mergeInto(TagStore& store, Rows&& incoming)
{
    // True only for a non-const rvalue; a const vector is copied from.
    constexpr bool kMove = std::is_rvalue_reference_v<Rows&&> && !std::is_const_v<std::remove_reference_t<Rows>>;
    int added = 0;
    // Grow geometrically: callers also merge one row at a time.
    const std::size_t needed = store.rows.size() + incoming.size();
    // At capacity 100, one further row reserves 200 and not 101. Reserving just what is needed
    // would move the whole store on each single-row merge.
    if (needed > store.rows.capacity()) {
        store.rows.reserve(std::max(needed, 2 * store.rows.capacity()));
        store.byPath.reserve(store.rows.capacity());
    }
    for (auto& row : incoming) {
        if (row.path.empty())
            continue;
        const auto it = store.byPath.find(row.path);
        if (it != store.byPath.end()) {
            // A path that occurs twice in the incoming rows also ends here, merging into the row
            // its first occurrence added.
            SampleTags& stored = store.rows[it->second];
            stored = mergedRow(stored, row);
            continue;
        }
        // Must come before the push: size() is still the position the row will get, and the path
        // has not been moved away yet.
        store.byPath.emplace(row.path, store.rows.size());
        if constexpr (kMove)
            store.rows.push_back(std::move(row));
        else
            store.rows.push_back(row);
        ++added;
    }
    return added;
}

} // namespace

int TagStore::merge(const std::vector<SampleTags>& incoming)
{
    return mergeInto(*this, incoming);
}

int TagStore::merge(std::vector<SampleTags>&& incoming)
{
    return mergeInto(*this, std::move(incoming));
}

void TagStore::clear()
{
    rows.clear();
    byPath.clear();
}

void TagStore::reindex()
{
    byPath.clear();
    byPath.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        byPath.emplace(rows[i].path, i);
}

const SampleTags* TagStore::find(std::string_view path) const
{
    // The map's keys are std::string, so the view is copied for the lookup.
    const auto it = byPath.find(std::string(path));
    return it == byPath.end() ? nullptr : &rows[it->second];
}

// Family -1 selects the rows that have no instrument. Rows that count as tracks are left out here
// and in the instrument queries.
std::vector<const SampleTags*> TagStore::byFamily(int family) const
{
    std::vector<const SampleTags*> out;
    for (const auto& row : rows)
        if (familyOfRow(row) == family && !isTrack(row))
            out.push_back(&row);
    return out;
}

std::vector<const SampleTags*> TagStore::byInstrument(int instrument) const
{
    std::vector<const SampleTags*> out;
    if (instrument < 0 || instrument > 17)
        return out;
    for (const auto& row : rows)
        if (row.instrument.value == instrument && !isTrack(row))
            out.push_back(&row);
    return out;
}

std::vector<const SampleTags*> TagStore::byUserInstrument(int instrument, std::string_view name) const
{
    std::vector<const SampleTags*> out;
    if (instrument < 0 || instrument > 17 || name.empty())
        return out;
    for (const auto& row : rows)
        if (row.instrument.value == instrument && row.user_instrument.value && *row.user_instrument.value == name
            && !isTrack(row))
            out.push_back(&row);
    return out;
}

std::vector<const SampleTags*> TagStore::candidates(int family, int instrument, std::string_view name) const
{
    if (instrument < 0)
        return byFamily(family);
    // A user instrument with no rows of its own falls through to the whole instrument.
    if (!name.empty()) {
        auto own = byUserInstrument(instrument, name);
        if (!own.empty())
            return own;
    }
    return byInstrument(instrument);
}

int TagStore::removeUnder(std::string_view folderPath)
{
    if (folderPath.empty())
        return 0;
    std::string prefix(folderPath);
    // The closing slash keeps sibling folders apart: "/a/kick" becomes "/a/kick/", which does not
    // match "/a/kicks/1.wav".
    if (prefix.back() != '/')
        prefix += '/';
    std::vector<SampleTags> kept;
    kept.reserve(rows.size());
    int removed = 0;
    for (auto& row : rows) {
        if (row.path.size() >= prefix.size() && row.path.compare(0, prefix.size(), prefix) == 0)
            ++removed;
        else
            kept.push_back(std::move(row));
    }
    rows = std::move(kept);
    // Rows behind a removed one have moved up, so the old positions no longer hold.
    reindex();
    return removed;
}

} // namespace jorv::library
