/*
 * Turns a library row into control values, and control values back into a row. A caller keeps the
 * result of shown as the opening state and later hands it to build with the current state; build
 * starts from a copy of the initial row and moves just the fields whose control differs.
 * changedFields and applyEdit need no controls: they compare the initial and edited rows field by
 * field, through one shared list of fields.
 */
#include "app/widgets/SampleMetaEditorModel.h"

#include "app/widgets/TagEditText.h"
#include "jorv/library/GenreStyle.h"

#include <optional>

namespace jorv::ui::metaedit {

namespace lib = jorv::library;

namespace {

// The change rule: the field takes `v` as the user's when it differs from `initial` in being
// known or in value; otherwise it stays as `initial` had it.
template <typename T> void moveField(lib::Field<T>& field, const lib::Field<T>& initial, std::optional<T> v)
{
    // The values are compared only when both sides are known, so neither dereference meets an
    // empty optional. With 120 in the row, 121 is stored with confidence 1 as the user's, and 120
    // keeps the row's field with its old source. Clearing it stores unknown with confidence 0,
    // also as the user's.
    const bool changed = initial.known() != v.has_value() || (v && *initial.value != *v);
    if (!changed) {
        field = initial;
        return;
    }
    field.value = std::move(v);
    field.confidence = field.value ? 1.0f : 0.0f;
    field.source = lib::Source::User;
}

template <std::size_t N> std::optional<std::string> itemOf(const std::array<const char*, N>& items, int index)
{
    // Index 0 is the dash and means none, as does anything outside 1 to N.
    if (index < 1 || index > static_cast<int>(N))
        return std::nullopt;
    return std::string(items[static_cast<std::size_t>(index - 1)]);
}

} // namespace

std::string sharpSpelling(const std::string& root)
{
    static constexpr std::array<std::array<const char*, 2>, 5> flats {
        {{"Db", "C#"}, {"Eb", "D#"}, {"Gb", "F#"}, {"Ab", "G#"}, {"Bb", "A#"}}};
    for (const auto& f : flats)
        if (root == f[0])
            return f[1];
    return root;
}

int genreItem(const std::string& word)
{
    for (int i = 0; i < lib::kGenreCount; ++i)
        if (word == lib::kGenres[static_cast<std::size_t>(i)])
            return i + 1;
    return 0;
}

Controls shown(const lib::SampleTags& row)
{
    Controls c;
    if (row.bpm.known())
        c.bpm = std::to_string(*row.bpm.value);
    if (row.kind.known())
        c.kind = *row.kind.value == lib::Kind::Loop ? 1 : 2;
    if (row.root.known()) {
        const std::string sharp = sharpSpelling(*row.root.value);
        for (std::size_t i = 0; i < kRoots.size(); ++i)
            if (sharp == kRoots[i])
                c.root = static_cast<int>(i) + 1;
    }
    // Any known scale other than "major" shows as minor. The row's own text survives, because
    // build leaves the field alone until the control moves.
    if (row.scale.known())
        c.scale = *row.scale.value == "major" ? 2 : 1;
    if (row.genre.known())
        c.genre = genreItem(*row.genre.value);
    if (row.genre2.known())
        c.genre2 = genreItem(*row.genre2.value);
    // An instrument number out of range shows as none, and its user name is then left out too.
    if (row.instrument.known() && *row.instrument.value >= 0 && *row.instrument.value < lib::kInstrumentCount) {
        c.instrument = *row.instrument.value;
        if (row.user_instrument.known())
            c.userInstrument = *row.user_instrument.value;
    }
    c.styles = row.styleTags();
    return c;
}

bool build(const lib::SampleTags& initial, const Controls& opened, const Controls& now, lib::SampleTags& out,
    std::string& error)
{
    out = initial;

    std::optional<int> bpm;
    // The range is checked even when the text was not edited, and before any field moves, so on
    // failure out is a plain copy of initial. 40 and 300 pass, 39 and 301 do not.
    if (const auto typed = tagedit::wholeNumber(now.bpm)) {
        if (*typed < 40 || *typed > 300) {
            error = "BPM is 40 to 300";
            return false;
        }
        bpm = *typed;
    }
    if (tagedit::trim(now.bpm) != tagedit::trim(opened.bpm))
        moveField(out.bpm, initial.bpm, bpm);

    if (now.kind != opened.kind) {
        std::optional<lib::Kind> kind;
        if (now.kind == 1)
            kind = lib::Kind::Loop;
        else if (now.kind == 2)
            kind = lib::Kind::OneShot;
        moveField(out.kind, initial.kind, kind);
    }

    if (now.root != opened.root) {
        std::optional<std::string> root = itemOf(kRoots, now.root);
        if (root && initial.root.known() && sharpSpelling(*initial.root.value) == *root)
            root = initial.root.value; // the row's own spelling of the same note
        moveField(out.root, initial.root, root);
    }

    if (now.scale != opened.scale)
        moveField(out.scale, initial.scale, itemOf(kScales, now.scale));

    // The number and the name are handled together, but moveField judges each alone. Dropping just
    // the name keeps the instrument field with its old source and stores the name as unknown by
    // the user's choice.
    if (now.instrument != opened.instrument || now.userInstrument != opened.userInstrument) {
        const bool valid = now.instrument >= 0 && now.instrument < lib::kInstrumentCount;
        moveField(out.instrument, initial.instrument, valid ? std::optional<int>(now.instrument) : std::nullopt);
        moveField(out.user_instrument, initial.user_instrument,
            valid && !now.userInstrument.empty() ? std::optional<std::string>(now.userInstrument) : std::nullopt);
    }

    const bool genreMoved = now.genre != opened.genre;
    if (genreMoved)
        moveField(out.genre, initial.genre, tagedit::genreAt(now.genre));
    // A second genre equal to the first is dropped, also when it was the GENRE choice that
    // made them equal.
    const bool sameAsGenre = now.genre > 0 && now.genre2 == now.genre;
    // If GENRE moves from item 4 to 7 while GENRE 2 stands at 7, this runs although GENRE 2 was
    // not touched, and clears it. A pair that was equal from the start and left alone stays as it
    // was.
    if (now.genre2 != opened.genre2 || (genreMoved && sameAsGenre))
        moveField(out.genre2, initial.genre2, sameAsGenre ? std::nullopt : tagedit::genreAt(now.genre2));

    // Order counts in this comparison, so rearranging the same words is a move; moveField then
    // decides by the canonical text whether the field changes.
    if (now.styles != opened.styles) {
        std::optional<std::string> style;
        if (!now.styles.empty())
            if (auto text = lib::canonicalStyleTags(now.styles); !text.empty())
                style = std::move(text);
        moveField(out.style, initial.style, style);
    }
    return true;
}

namespace {

// Visits the fields the editor writes, with their names, on three rows at once.
template <typename Visit>
void eachEditedField(const lib::SampleTags& a, const lib::SampleTags& b, lib::SampleTags* c, Visit&& visit)
{
    // A field that build learns to write has to be listed here too, or changedFields will not
    // report it and applyEdit will drop the edit.
    visit("bpm", a.bpm, b.bpm, c ? &c->bpm : nullptr);
    visit("kind", a.kind, b.kind, c ? &c->kind : nullptr);
    visit("root", a.root, b.root, c ? &c->root : nullptr);
    visit("scale", a.scale, b.scale, c ? &c->scale : nullptr);
    visit("instrument", a.instrument, b.instrument, c ? &c->instrument : nullptr);
    visit("user instrument", a.user_instrument, b.user_instrument, c ? &c->user_instrument : nullptr);
    visit("genre", a.genre, b.genre, c ? &c->genre : nullptr);
    visit("genre2", a.genre2, b.genre2, c ? &c->genre2 : nullptr);
    visit("style", a.style, b.style, c ? &c->style : nullptr);
}

} // namespace

std::vector<std::string> changedFields(const lib::SampleTags& initial, const lib::SampleTags& edited)
{
    std::vector<std::string> out;
    eachEditedField(initial, edited, nullptr, [&out](const char* name, const auto& was, const auto& is, auto*) {
        if (!(was == is))
            out.emplace_back(name);
    });
    return out;
}

// A three-way merge with initial as the common base. If the stored tempo became 128 while the user
// changed only the genre, the result has 128 and the new genre. Where both changed the same field,
// the user's edit wins, and the whole field is copied, confidence and source included.
lib::SampleTags applyEdit(const lib::SampleTags& current, const lib::SampleTags& initial, const lib::SampleTags& edited)
{
    lib::SampleTags out = current;
    eachEditedField(initial, edited, &out, [](const char*, const auto& was, const auto& is, auto* into) {
        if (!(was == is))
            *into = is;
    });
    return out;
}

} // namespace jorv::ui::metaedit
