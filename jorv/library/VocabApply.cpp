/*
 * Fills in a sample row from the user's own words found in its path, and takes a user instrument
 * off again when the vocabulary no longer bears it out. Applying splits the path into tokens once
 * and looks up each entry's name and aliases in them, which gives a hit with a confidence and a
 * source. Instruments are tried before concepts; the first instrument found ends that search,
 * while each concept found adds its part. Values already known are kept, except that style is
 * extended, and a field whose source is the user is left alone.
 */
#include "jorv/library/VocabApply.h"

#include "jorv/library/GenreStyle.h"
#include "jorv/library/PathTokens.h"

namespace jorv::library {

namespace {

// The confidence and source mean something only when found is true; they are passed on to the
// fields the hit fills.
struct Hit {
    bool found = false;
    float confidence = 0.0f;
    Source source = Source::Default;
};

std::vector<std::string> wordsOf(const std::string& name, const std::vector<std::string>& aliases)
{
    std::vector<std::string> words {name};
    words.insert(words.end(), aliases.begin(), aliases.end());
    return words;
}

bool saysAny(const std::vector<Token>& tokens, const std::vector<std::string>& words)
{
    for (const auto& w : words)
        if (tokensSay(tokens, w))
            return true;
    return false;
}

// A word in the file name counts more than one in a folder.
Hit findIn(const PathTokens& tokens, const std::vector<std::string>& words)
{
    // The file name is asked first, so a word standing in both places gives 0.85 and Filename.
    if (saysAny(tokens.file, words))
        return {true, 0.85f, Source::Filename};
    if (saysAny(tokens.folders, words))
        return {true, 0.7f, Source::Folder};
    return {};
}

// Sets the parent when the row has no instrument, then adds the user's name only if row and parent
// agree. With parent 12, a row already known as 11 stays 11 and gets no user instrument.
bool applyInstrument(SampleTags& row, const UserInstrument& instrument, const Hit& hit)
{
    if (instrument.parent < 0 || instrument.parent >= kInstrumentCount)
        return false; // only a vocabulary filled by hand can hold such an entry
    bool changed = false;
    // An unknown field may be one the user cleared, so the source is tested as well as the value.
    if (!row.instrument.known() && row.instrument.source != Source::User) {
        row.instrument.set(instrument.parent, hit.confidence, hit.source);
        changed = true;
        // Voicing is inferred only when this word has just supplied the instrument; parents other
        // than 12, 13 and 14 leave it unknown.
        if (!row.voicing.known() && row.voicing.source != Source::User) {
            if (instrument.parent == 13)
                row.voicing.set(Voicing::Poly, 0.85f, hit.source);
            else if (instrument.parent == 12 || instrument.parent == 14)
                row.voicing.set(Voicing::Mono, 0.7f, hit.source);
        }
    } else if (!row.instrument.known()) {
        return false; // the user cleared the instrument
    }
    if (*row.instrument.value == instrument.parent && !row.user_instrument.known()
        && row.user_instrument.source != Source::User) {
        row.user_instrument.set(instrument.name, hit.confidence, hit.source);
        changed = true;
    }
    return changed;
}

bool applyConcept(SampleTags& row, const Concept& word, const Hit& hit)
{
    bool changed = false;
    if (word.genre && !row.genre.known() && row.genre.source != Source::User) {
        row.genre.set(*word.genre, hit.confidence, hit.source);
        changed = true;
    }
    // This comes after the genre is settled, so the two fields do not end up the same: a row
    // already "techno" takes no second "techno" from a word for house and techno.
    if (word.genre2 && !row.genre2.known() && row.genre2.source != Source::User
        && !(row.genre.value && *row.genre.value == *word.genre2)) {
        row.genre2.set(*word.genre2, hit.confidence, hit.source);
        changed = true;
    }
    if (!word.style.empty() && row.style.source != Source::User) {
        std::vector<std::string> words = row.styleTags();
        words.insert(words.end(), word.style.begin(), word.style.end());
        std::string joined = canonicalStyleTags(words);
        if (row.style.known()) {
            // Only the text is replaced; the confidence and source of the existing style stay.
            if (joined != *row.style.value) {
                row.style.value = std::move(joined);
                changed = true;
            }
        } else {
            // A style word that is no longer canonical would join to nothing: leave the field unknown.
            if (!joined.empty()) {
                row.style.set(std::move(joined), hit.confidence, hit.source);
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace

bool applyUserVocab(SampleTags& row, const UserVocab& vocab)
{
    if (vocab.empty() || row.path.empty())
        return false;
    const PathTokens tokens = tokenizePath(row.path);
    bool changed = false;

    for (const auto& instrument : vocab.instruments) {
        const Hit hit = findIn(tokens, wordsOf(instrument.name, instrument.aliases));
        if (!hit.found)
            continue;
        changed = applyInstrument(row, instrument, hit);
        break; // only the first instrument found counts
    }

    for (const auto& word : vocab.concepts) {
        const Hit hit = findIn(tokens, wordsOf(word.name, word.aliases));
        // applyConcept stands left of the || so that it still runs when an earlier word has
        // already changed the row.
        if (hit.found)
            changed = applyConcept(row, word, hit) || changed;
    }
    return changed;
}

// The name stays only while the vocabulary holds it and the row's instrument is still its parent.
// Otherwise the name goes, and the row's instrument is left as it is.
bool pruneUserInstrument(SampleTags& row, const UserVocab& vocab)
{
    if (!row.user_instrument.known())
        return false;
    const UserInstrument* instrument = vocab.instrument(*row.user_instrument.value);
    if (instrument && row.instrument.value && *row.instrument.value == instrument->parent)
        return false;
    row.user_instrument = {};
    return true;
}

} // namespace jorv::library
