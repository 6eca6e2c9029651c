/*
 * Checks that sortRows orders library rows by one column in either direction, with rows lacking
 * that value at the end both ways. Each case is a list of paths with setters; rowsOf builds the
 * rows, sortRows reorders them in place, and order reduces them to their paths for comparison, so
 * a path serves as the row's label. Ties must keep their earlier order, which lets one sort follow
 * another. The last test covers fileName, which takes the last part of a path.
 */
#include "jorv/library/SortRows.h"

#include <gtest/gtest.h>

#include <functional>

using namespace jorv::library;

namespace {

using Setter = std::function<void(SampleTags&)>;

std::vector<SampleTags> rowsOf(const std::vector<std::pair<std::string, Setter>>& spec)
{
    std::vector<SampleTags> rows;
    for (const auto& [path, set] : spec) {
        SampleTags r;
        r.path = path;
        // An empty setter means a row with nothing but a path; calling an empty std::function
        // would throw.
        if (set)
            set(r);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<std::string> order(const std::vector<SampleTags>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.path);
    return out;
}

using Paths = std::vector<std::string>;

Setter instrument(int i)
{
    return [i](SampleTags& r) { r.instrument.set(i, 1.0f, Source::User); };
}
Setter bpm(int v)
{
    return [v](SampleTags& r) { r.bpm.set(v, 1.0f, Source::User); };
}
Setter key(std::optional<std::string> root, std::optional<std::string> scale)
{
    // Captured by copy, since the setter is called after key has returned and its parameters are
    // gone. The values are written directly because either may be absent.
    return [=](SampleTags& r) {
        r.root.value = root;
        r.scale.value = scale;
    };
}
Setter genres(std::optional<std::string> g, std::optional<std::string> g2)
{
    return [=](SampleTags& r) {
        r.genre.value = g;
        r.genre2.value = g2;
    };
}

} // namespace

TEST(SortRows, ColumnsSortWithEmptyValuesLastBothWays)
{
    // Names compare by the part after the last slash without regard to case, so z/ has an empty
    // one and goes last. Instruments do not follow their numbers: ascending gives 10, 16, 11, 40.
    // A scale without a root, and a second genre without a first, count as empty. In the tie cases
    // descending is not the reverse of ascending: equal rows stay as they came.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, Setter>> rows;
        SortKey key;
        Paths up, down;
    } cases[] = {
        {"name", {{"x/C.wav", {}}, {"y/b.wav", {}}, {"b", {}}, {"z/", {}}}, SortKey::Name,
            {"b", "y/b.wav", "x/C.wav", "z/"}, {"x/C.wav", "y/b.wav", "b", "z/"}},
        {"instrument",
            {{"none", {}}, {"bass", instrument(11)}, {"808", instrument(10)}, {"amb", instrument(16)},
                {"odd", instrument(40)}},
            SortKey::Instrument, {"808", "amb", "bass", "odd", "none"}, {"odd", "bass", "amb", "808", "none"}},
        {"bpm", {{"none1", {}}, {"fast", bpm(140)}, {"none2", {}}, {"slow", bpm(90)}}, SortKey::Bpm,
            {"slow", "fast", "none1", "none2"}, {"fast", "slow", "none1", "none2"}},
        {"key",
            {{"scaleonly", key(std::nullopt, "minor")}, {"csharp", key("C#", "minor")}, {"a", key("A", std::nullopt)}},
            SortKey::Key, {"a", "csharp", "scaleonly"}, {"csharp", "a", "scaleonly"}},
        {"genre",
            {{"ht", genres("house", "techno")}, {"only2", genres(std::nullopt, "house")},
                {"h", genres("house", std::nullopt)}},
            SortKey::Genre, {"h", "ht", "only2"}, {"ht", "h", "only2"}},
        {"kind",
            {{"none", {}}, {"shot", [](SampleTags& r) { r.kind.set(Kind::OneShot, 1, Source::User); }},
                {"loop", [](SampleTags& r) { r.kind.set(Kind::Loop, 1, Source::User); }}},
            SortKey::Kind, {"loop", "shot", "none"}, {"shot", "loop", "none"}},
        {"equal texts", {{"1", bpm(100)}, {"2", bpm(100)}, {"3", bpm(100)}}, SortKey::Bpm, {"1", "2", "3"},
            {"1", "2", "3"}},
        {"equal styles",
            {{"1", {}}, {"2", [](SampleTags& r) { r.style.value = "dark"; }},
                {"3", [](SampleTags& r) { r.style.value = "dark"; }}},
            SortKey::Style, {"2", "3", "1"}, {"2", "3", "1"}},
    };
    for (const auto& c : cases) {
        auto up = rowsOf(c.rows);
        sortRows(up, c.key, true);
        EXPECT_EQ(order(up), c.up) << c.what << " ascending";
        // Built anew, because ties keep the order they come in and the first sort may have changed
        // it.
        auto down = rowsOf(c.rows);
        sortRows(down, c.key, false);
        EXPECT_EQ(order(down), c.down) << c.what << " descending";
    }

    auto unchanged = rowsOf({{"b", bpm(1)}, {"a", {}}});
    sortRows(unchanged, SortKey::None, true);
    EXPECT_EQ(order(unchanged), (Paths {"b", "a"}));
    sortRows(unchanged, static_cast<SortKey>(9), true);
    EXPECT_EQ(order(unchanged), (Paths {"b", "a"}));
}

TEST(SortRows, StableAcrossTwoSorts)
{
    auto rows = rowsOf({{"b.wav", bpm(120)}, {"a.wav", bpm(90)}, {"c.wav", bpm(120)}, {"d.wav", bpm(90)}});
    // Gives d, c, b, a; the sort by bpm then puts 90 before 120 and keeps that order within each,
    // so d, a, c, b.
    sortRows(rows, SortKey::Name, false);
    sortRows(rows, SortKey::Bpm, true);
    EXPECT_EQ(order(rows), (Paths {"d.wav", "a.wav", "c.wav", "b.wav"}));
}

TEST(SortRows, FileNames)
{
    EXPECT_EQ(fileName("a/b\\c.wav"), "c.wav");
    EXPECT_EQ(fileName("c.wav"), "c.wav");
    EXPECT_EQ(fileName("a/b/"), "");
    EXPECT_EQ(fileName(""), "");
}
