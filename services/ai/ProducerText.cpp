/*
 * Turns loosely shaped reply values into checked ones, and harmony and library values into prompt
 * text. The member readers test the JSON type first and answer a misfit with a fallback, an empty
 * value or none, so the larger readers for progressions and lanes can pass over a bad item and go
 * on with the next. Text is compared after trimming and ASCII lower-casing, or by the framework's
 * case-blind comparison. Nothing is kept between calls except two constant tables, each built on
 * first use.
 */
#include "services/ai/ProducerText.h"

#include "app/Utf8Text.h"
#include "jorv/harmony/CalcDegreeMap.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/PartCleanup.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/NoteName.h"
#include "jorv/synth/FactoryPresets.h"
#include "services/ai/ReplyValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace jorv::ui::producer {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimAscii(const std::string& text)
{
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && isBlank(text[a]))
        ++a;
    while (b > a && isBlank(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

// Changes A to Z only, whatever the locale; the bytes of multi-byte UTF-8 characters pass through
// untouched.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Splits at any of `separators`, dropping pieces that are empty once trimmed.
std::vector<std::string> splitAny(const std::string& text, const char* separators)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // `start` may equal the size when the text ends in a separator; the search then finds nothing,
    // the piece is empty and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string piece
            = trimAscii(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!piece.empty())
            out.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Six significant digits with no trailing zeros, and a point as the decimal mark in every locale:
// 4.0 gives "4" and 1.5 gives "1.5". The 32 bytes hold the longest such text, so the conversion's
// error code needs no test.
std::string beatsText(double beats)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, beats, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

juce::String promptName(int instrument)
{
    if (instrument < 0 || instrument >= library::kInstrumentCount)
        return {};
    std::string word = library::kInstruments[static_cast<std::size_t>(instrument)];
    std::replace(word.begin(), word.end(), '/', '_');
    std::replace(word.begin(), word.end(), '-', '_');
    return juce::String(word);
}

juce::String listForPrompt(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty())
            out += ',';
        out += w;
    }
    return fromUtf8(out);
}

// Built once, on the first call; C++ makes that initialisation safe when several threads arrive
// together. Null table entries are skipped, and the returned reference stays valid for the rest of
// the run.
const std::vector<std::string>& styleWords()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        for (const char* w : library::kStyles)
            if (w != nullptr)
                list.emplace_back(w);
        return list;
    }();
    return words;
}

// The heading speaks of the genres and style words "above", so the block has to follow those lists
// in the prompt. Each entry is written as " name = definition;".
juce::String ownWordsForPrompt(const library::UserVocab& vocab)
{
    if (vocab.concepts.empty())
        return {};
    std::string out
        = "THE MUSICIAN'S OWN WORDS, each a bundle of the genres and style words above; a brief that says one "
          "means its parts, so answer the parts:";
    for (const library::Concept& c : vocab.concepts)
        out += " " + c.name + " = " + c.definition() + ";";
    return fromUtf8(out);
}

double optNumber(const juce::var& object, const char* key, double fallback)
{
    if (!isJsonObject(object))
        return fallback;
    // A missing member reads as a void value, which fails the number test and so ends in the
    // fallback as well.
    const juce::var& v = object[key];
    return isJsonNumber(v) ? static_cast<double>(v) : fallback;
}

// NaN serves as the inner fallback, so a missing member and a non-finite number leave by the same
// test. The size check must come before the cast, because converting a double that does not fit an
// int is undefined. For example, -2.7 gives -2 and 1000000 gives the fallback.
int optInt(const juce::var& object, const char* key, int fallback)
{
    const double n = optNumber(object, key, std::nan(""));
    if (!std::isfinite(n) || std::abs(n) >= 1000000.0)
        return fallback;
    return static_cast<int>(std::trunc(n));
}

// The words "null" and "unknown" count as no answer because a reply may write them as text instead
// of leaving the member out. A number or a boolean gives none too; accepted text keeps its case.
std::optional<juce::String> optString(const juce::var& object, const char* key)
{
    if (!isJsonObject(object))
        return std::nullopt;
    const juce::var& v = object[key];
    if (!v.isString())
        return std::nullopt;
    const juce::String text = v.toString().trim();
    if (text.isEmpty() || text.equalsIgnoreCase("null") || text.equalsIgnoreCase("unknown"))
        return std::nullopt;
    return text;
}

// Numbers are not taken as truth values: a JSON 1 gives false, as does a missing member.
bool optBool(const juce::var& object, const char* key)
{
    if (!isJsonObject(object))
        return false;
    const juce::var& v = object[key];
    if (v.isBool())
        return static_cast<bool>(v);
    return v.isString() && v.toString().trim().equalsIgnoreCase("true");
}

// Array elements are kept whole, while a single string is split: ["dark warm"] gives one word and
// "dark warm" gives two.
std::vector<std::string> wordsOf(const juce::var& value)
{
    std::vector<std::string> out;
    if (const juce::Array<juce::var>* items = value.getArray()) {
        for (const juce::var& item : *items)
            if (item.isString()) {
                const std::string w = trimAscii(item.toString().toStdString());
                if (!w.empty())
                    out.push_back(w);
            }
        return out;
    }
    if (value.isString())
        return splitAny(value.toString().toStdString(), " ,;");
    return out;
}

std::vector<std::string> styleWordsFrom(const juce::var& object, const char* key)
{
    if (!isJsonObject(object))
        return {};
    return wordsOf(object[key]);
}

// Each word is looked up alone, so one that has no canonical form drops out without affecting its
// neighbours. Repeats are judged on the canonical form, so two spellings of one tag leave a single
// entry.
std::vector<std::string> canonicalTags(const std::vector<std::string>& words)
{
    std::vector<std::string> out;
    for (const std::string& w : words) {
        const std::string tag = library::canonicalStyleTags({w});
        if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end())
            out.push_back(tag);
    }
    return out;
}

// A null `held` or an instrument outside 0-17 skips the filter, but the limit of three still
// applies.
std::vector<std::string> heldOnly(
    std::vector<std::string> words, int instrument, const std::array<std::vector<std::string>, 18>* held)
{
    if (held != nullptr && instrument >= 0 && instrument < 18) {
        const auto& list = (*held)[static_cast<std::size_t>(instrument)];
        std::erase_if(
            words, [&list](const std::string& w) { return std::find(list.begin(), list.end(), w) == list.end(); });
    }
    // Cutting after the filter keeps dropped words from using up places: of five words whose first
    // two are not held, the other three can all stay.
    if (words.size() > 3)
        words.resize(3);
    return words;
}

std::optional<std::string> canonicalMode(const juce::String& text)
{
    const std::string t = lowerTrim(text.toStdString());
    for (const char* mode : {"minor", "major", "dorian", "phrygian", "mixolydian"})
        if (t == mode)
            return std::string(mode);
    return std::nullopt;
}

// Two passes, so an exact name anywhere in the list wins over a folder that only ends in the text.
// The result is a copy and does not depend on the list's lifetime.
std::optional<library::Folder> folderFromReply(const juce::String& text, const std::vector<library::Folder>* folders)
{
    if (folders == nullptr || folders->empty())
        return std::nullopt;
    const std::string wanted = lowerTrim(text.toStdString());
    if (wanted.empty())
        return std::nullopt;
    for (const library::Folder& f : *folders)
        if (lowerAscii(f.name) == wanted)
            return f;
    // The slash limits the match to whole path segments: "drums" fits "kits/drums" but not
    // "kits/mydrums".
    const std::string tail = "/" + wanted;
    const library::Folder* found = nullptr;
    for (const library::Folder& f : *folders) {
        const std::string name = lowerAscii(f.name);
        if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
            // A second folder with the same ending makes the text ambiguous, and no folder is
            // better than an arbitrary one.
            if (found != nullptr)
                return std::nullopt;
            found = &f;
        }
    }
    return found != nullptr ? std::optional<library::Folder>(*found) : std::nullopt;
}

// Items may be objects with "chord" and "beats", or plain strings, which get 4 beats. Each chord
// is tried first as a library token and then as a chord name; what neither reading accepts is
// skipped.
std::vector<library::ChordStep> readProgression(const juce::var& progression, int keyRoot)
{
    std::vector<library::ChordStep> steps;
    const juce::Array<juce::var>* items = progression.getArray();
    if (items == nullptr)
        return steps;
    for (const juce::var& item : *items) {
        // The limit counts accepted steps, so unreadable items do not use up any of the eight
        // places.
        if (steps.size() >= 8)
            break;
        std::string chord;
        int beats = 4;
        if (isJsonObject(item)) {
            const juce::var& c = item["chord"];
            if (c.isString())
                chord = c.toString().toStdString();
            const double b = optNumber(item, "beats", std::nan(""));
            // Truncated first, then held to 1-32: 0.5 becomes 1 and 40 becomes 32. A magnitude of
            // 1,000,000 or more is ignored and leaves 4, which also keeps the cast within int.
            if (std::isfinite(b) && std::abs(b) < 1000000.0)
                beats = std::clamp(static_cast<int>(std::trunc(b)), 1, 32);
        } else if (item.isString()) {
            chord = item.toString().toStdString();
        } else {
            continue;
        }
        if (chord.empty())
            continue;
        // A token's step is taken as the library gives it; `keyRoot` is applied only to the chord
        // names handled below.
        if (const auto token = library::readChordToken(chord, beats)) {
            steps.push_back(*token);
            continue;
        }
        const std::vector<std::string> names = library::canonicalProgression({chord});
        if (names.empty() || names.front().empty())
            continue;
        const std::string& name = names.front();
        // The root is one letter plus an optional "#" or "b", and the rest is the quality: "F#m7"
        // splits into "F#" and "m7".
        std::size_t rootLength = 1;
        if (name.size() >= 2 && (name[1] == '#' || name[1] == 'b'))
            rootLength = 2;
        const int pc = library::semitoneOf(name.substr(0, rootLength));
        if (pc < 0)
            continue;
        library::ChordStep step;
        // Stored as semitones above the key's root, or as the plain pitch class when there is no
        // key. Adding 12 corrects the negative remainder C++ can give: pitch class 2 against root
        // 9 is -7, which becomes 5.
        step.root = keyRoot < 0 ? pc : ((pc - keyRoot) % 12 + 12) % 12;
        const std::string quality = name.substr(rootLength);
        // A quality without known intervals is not copied; the step is still added, with its
        // default quality.
        if (!library::chordIntervals(quality).empty())
            step.quality = quality;
        step.beats = beats;
        step.bass = -1;
        steps.push_back(step);
    }
    return steps;
}

std::string factoryPresetNamed(const juce::String& text)
{
    const juce::String wanted = text.trim();
    for (const synth::FactoryPreset& p : synth::factoryPresets()) {
        if (p.category.empty())
            continue;
        if (juce::String::fromUTF8(p.name.data(), static_cast<int>(p.name.size())).equalsIgnoreCase(wanted))
            return std::string(p.name);
    }
    return {};
}

// Both routes end in 10, 11, 12, 14, 16 or 17. An instrument from 10 to 17 decides by itself, with
// 13 folded into 12 and 15 into 14; for any other number the preset's category decides, and 12 is
// the answer when the preset or its category is not found.
int synthDimFor(const std::string& preset, int instrument)
{
    if (instrument >= 10 && instrument <= 17) {
        if (instrument == 13)
            return 12;
        if (instrument == 15)
            return 14;
        return instrument;
    }
    const synth::FactoryPreset* p = synth::factoryPreset(preset);
    if (p == nullptr)
        return 12;
    static const std::array<std::pair<const char*, int>, 8> kCategories {{
        {"808", 10},
        {"bass", 11},
        {"keys/piano", 12},
        {"chords", 12},
        {"leads", 14},
        {"vocals", 14},
        {"ambient", 16},
        {"fx", 17},
    }};
    // The words are turned into preset categories by the library's own mapping before comparing.
    // The first match wins, so order matters if two words share a category.
    for (const auto& [word, index] : kCategories)
        if (p->category == synth::categoryForInstrument(word))
            return index;
    return 12;
}

// Accepts the several shapes a reply may use and keeps the pairs in the order they are read.
// Repeated lane names are not merged, so a caller can receive the same name twice.
std::vector<std::pair<std::string, std::string>> lanesFrom(const juce::var& slot, const char* key)
{
    std::vector<std::pair<std::string, std::string>> lanes;
    const auto addLine = [&lanes](const std::string& line) {
        // Only the first colon separates name from grid; later ones stay in the grid. A line with
        // no colon or a blank name is dropped, while an empty grid is kept.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return;
        const std::string name = lowerTrim(line.substr(0, colon));
        if (name.empty())
            return;
        lanes.emplace_back(name, trimAscii(line.substr(colon + 1)));
    };
    const auto addText = [&addLine](const std::string& text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            // A "\r\n" pair yields an empty line between its two characters, which `addLine`
            // drops. "kick: x---; snare: --x-" gives two lanes.
            const std::size_t end = text.find_first_of("\n\r;", start);
            addLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    };
    if (!isJsonObject(slot))
        return lanes;
    const juce::var& value = slot[key];
    if (isJsonObject(value)) {
        for (const auto& member : value.getDynamicObject()->getProperties())
            if (member.value.isString())
                lanes.emplace_back(
                    lowerTrim(member.name.toString().toStdString()), trimAscii(member.value.toString().toStdString()));
    } else if (const juce::Array<juce::var>* items = value.getArray()) {
        for (const juce::var& item : *items) {
            if (item.isString()) {
                // An array's text goes straight to `addLine`, so it is one lane even when it holds
                // a semicolon.
                addLine(item.toString().toStdString());
            } else if (isJsonObject(item)) {
                auto name = optString(item, "lane");
                if (!name)
                    name = optString(item, "pad");
                // `optString` turns a blank, "null" or "unknown" grid into none, and the entry is
                // then left out.
                const auto grid = optString(item, "grid");
                if (name && grid)
                    lanes.emplace_back(lowerTrim(name->toStdString()), grid->toStdString());
            }
        }
    } else if (value.isString()) {
        addText(value.toString().toStdString());
    }
    // The colon test tells a grid with named lines from a bare pattern, which has no lane names to
    // read.
    if (lanes.empty() && juce::String(key) == "lanes")
        if (const auto grid = optString(slot, "grid"); grid && grid->containsChar(':'))
            addText(grid->toStdString());
    return lanes;
}

std::string chordLine(const harmony::ChordTrack& track)
{
    std::string out;
    for (const harmony::ChordSpan& span : track.spans) {
        if (!out.empty())
            out += " | ";
        // A negative root marks a span without a chord; it is written without a length.
        if (span.root < 0)
            out += "N.C.";
        else
            out += harmony::chordName(harmony::bandChord(span, track.key), track.key) + " (" + beatsText(span.length)
                + ")";
    }
    return out;
}

std::string degreesLine(const harmony::ChordTrack& track, const std::optional<harmony::calculator::Key>& key)
{
    if (!key || track.empty())
        return {};
    std::string joined;
    for (const std::string& bar : harmony::calculator::degreeText(harmony::calculator::degreeMapOf(track, *key))) {
        if (!joined.empty())
            joined += " | ";
        joined += bar;
    }
    // The bars can all come back empty even though the track has spans; returning nothing then
    // avoids a heading with no degrees after it.
    if (joined.empty())
        return {};
    return "AS DEGREES (the calculator's, in " + key->name + "): " + joined + "\n";
}

std::string lowerTrim(const std::string& text)
{
    return lowerAscii(trimAscii(text));
}

// Counting characters keeps a multi-byte one from being split; text shorter than `chars` comes
// back whole.
juce::String firstChars(const juce::String& text, int chars)
{
    return text.substring(0, chars);
}

} // namespace jorv::ui::producer
