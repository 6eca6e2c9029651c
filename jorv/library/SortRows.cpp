/*
 * Orders rows by one column, comparing tempos as numbers and the other columns as text. The text
 * columns are sorted through a list of text and row index pairs, after which each row is moved
 * once into its place. An unset value counts as empty and is put last by the comparison itself,
 * whichever direction is asked for.
 */
#include "jorv/library/SortRows.h"

#include "jorv/library/PathTokens.h"

#include <algorithm>

namespace jorv::library {

namespace {

std::string textFor(const SampleTags& row, SortKey key)
{
    switch (key) {
    case SortKey::Name:
        return detail::asciiLower(fileName(row.path));
    case SortKey::Instrument:
        if (!row.instrument.value)
            return {};
        if (*row.instrument.value >= 0 && *row.instrument.value < kInstrumentCount)
            return kInstruments[static_cast<std::size_t>(*row.instrument.value)];
        // An instrument number outside the table sorts under this word, among the filled rows and
        // not at the bottom.
        return "unknown";
    case SortKey::Kind:
        return row.kind.value ? toString(*row.kind.value) : std::string();
    case SortKey::Key:
        if (!row.root.value)
            return {};
        // Root and scale form one text, so rows with the same root are then ordered by scale.
        return detail::asciiLower(*row.root.value + (row.scale.value ? " " + *row.scale.value : std::string()));
    case SortKey::Genre:
        if (!row.genre.value)
            return {};
        return *row.genre.value + (row.genre2.value ? "+" + *row.genre2.value : std::string());
    case SortKey::Style:
        return row.style.value.value_or(std::string());
    default:
        return {};
    }
}

} // namespace

std::string fileName(const std::string& path)
{
    const std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

void sortRows(std::vector<SampleTags>& rows, SortKey key, bool forwards)
{
    const auto k = static_cast<std::int32_t>(key);
    // None and numbers that are no column leave the rows as they are.
    if (k < 1 || k > 7)
        return;
    if (key == SortKey::Bpm) {
        std::stable_sort(rows.begin(), rows.end(), [forwards](const SampleTags& a, const SampleTags& b) {
            // Decided before the direction is looked at, so rows without a tempo stay last either
            // way. Two such rows compare as equal, as the sort requires.
            if (a.bpm.value.has_value() != b.bpm.value.has_value())
                return a.bpm.value.has_value();
            if (!a.bpm.value)
                return false;
            return forwards ? *a.bpm.value < *b.bpm.value : *a.bpm.value > *b.bpm.value;
        });
        return;
    }
    // Texts are worked out once per row rather than once per comparison.
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keyed.emplace_back(textFor(rows[i], key), i);
    std::stable_sort(keyed.begin(), keyed.end(), [forwards](const auto& a, const auto& b) {
        if (a.first.empty() != b.first.empty())
            return !a.first.empty();
        if (a.first.empty())
            return false;
        const int c = a.first.compare(b.first);
        // Descending order tests for greater instead of negating the ascending test, since equal
        // texts must yield false both ways.
        return forwards ? c < 0 : c > 0;
    });
    std::vector<SampleTags> sorted;
    sorted.reserve(rows.size());
    // Each index occurs exactly once, so no row is moved from twice.
    for (const auto& [text, index] : keyed)
        sorted.push_back(std::move(rows[index]));
    rows = std::move(sorted);
}

} // namespace jorv::library
