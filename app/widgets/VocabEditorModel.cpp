/*
 * Turns what the editor's fields hold into one vocabulary entry, or into one sentence saying why
 * not. The work centres on build(), which asks the vocabulary about the name first, then makes
 * either a word or an instrument and moves it into the caller's entry as its last step. The other
 * functions convert between texts, family numbers and menu items and the forms build() and the
 * editor use. No state is kept between calls.
 */
#include "app/widgets/VocabEditorModel.h"

#include "app/widgets/TagEditText.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"

#include <optional>

namespace jorv::ui::vocabedit {

std::vector<std::string> splitCommas(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <= so that text ending in a separator still gets one last, empty piece, which
    // the trim check drops. Without a further separator, end becomes size(), start becomes size()
    // + 1 and the loop stops. "a, ;b" gives "a" and "b".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",;", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (const auto piece = tagedit::trim(text.substr(start, end - start)); !piece.empty())
            out.emplace_back(piece);
        start = end + 1;
    }
    return out;
}

std::vector<int> parentsOf(int family)
{
    if (family < 0 || family >= jorv::library::kFamilyCount)
        return {};
    const auto& f = jorv::library::kFamilies[static_cast<std::size_t>(family)];
    std::vector<int> out;
    for (int i = f.first; i <= f.last; ++i)
        out.push_back(i);
    return out;
}

int genreItemOf(const std::string& word)
{
    const std::string g = jorv::library::canonicalGenre(word);
    // Item 0 is kept for "no genre", so kGenres[0] gives 1. The empty check stops a word without a
    // canonical form from matching anything.
    for (int i = 0; i < jorv::library::kGenreCount; ++i)
        if (!g.empty() && g == jorv::library::kGenres[static_cast<std::size_t>(i)])
            return i + 1;
    return 0;
}

std::vector<std::string> canonicalStyles(const std::vector<std::string>& words)
{
    std::vector<std::string> out;
    for (const auto& w : words)
        if (auto c = jorv::library::canonicalStyle(w); !c.empty())
            out.push_back(std::move(c));
    return out;
}

// A refusal leaves `entry` untouched, because the new object is moved in only after every check
// has passed.
bool build(Kind kind, const jorv::library::UserVocab& vocab, const Fields& fields, Entry& entry, std::string& error)
{
    const std::string name(tagedit::trim(fields.name));
    const auto vocabKind
        = kind == Kind::instrument ? jorv::library::VocabKind::Instrument : jorv::library::VocabKind::Word;
    if (auto why = vocab.reasonRefused(name, vocabKind); !why.empty()) {
        error = std::move(why);
        return false;
    }
    if (kind != Kind::instrument) {
        auto word = std::make_unique<jorv::library::Concept>();
        word->name = name;
        word->band = kind == Kind::genreWord ? 0 : 1;
        word->aliases = splitCommas(fields.aliases);
        word->genre = tagedit::genreAt(fields.genre);
        word->genre2 = tagedit::genreAt(fields.genre2);
        word->style = fields.styles;
        word->bpmLo = tagedit::wholeNumber(fields.bpmFrom);
        word->bpmHi = tagedit::wholeNumber(fields.bpmTo);
        // Either end may be left unset, and only an end that is set is held to the range: 40 and
        // 300 pass, 39 and 301 are refused.
        for (const auto& bpm : {word->bpmLo, word->bpmHi})
            if (bpm && (*bpm < 40 || *bpm > 300)) {
                error = "BPM is 40 to 300";
                return false;
            }
        if (!word->genre && !word->genre2 && word->style.empty() && !word->bpmLo && !word->bpmHi) {
            error = "a word is made of at least one genre, style word or tempo";
            return false;
        }
        entry.word = std::move(word);
        return true;
    }
    auto own = std::make_unique<jorv::library::UserInstrument>();
    own->name = name;
    own->aliases = splitCommas(fields.aliases);
    // The default of -1 for no choice fails here, as does an index left over from a longer list of
    // parents.
    if (fields.parent < 0 || fields.parent >= static_cast<int>(fields.parents.size())) {
        error = "pick MONO or POLY";
        return false;
    }
    own->parent = fields.parents[static_cast<std::size_t>(fields.parent)];
    entry.instrument = std::move(own);
    return true;
}

} // namespace jorv::ui::vocabedit
