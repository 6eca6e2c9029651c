/*
 * Turns the loose JSON and section words of a model's reply into strips and section indexes, and
 * writes a song's sections and chords as prompt text. On the reading side replyArray yields the
 * entries, stripEntries narrows one entry to its usable strips, and the two sectionFor functions
 * resolve its section word to an index into the song's sections. Nothing is kept between calls,
 * and bad input ends in -1, null or an empty result.
 */
#include "services/ai/SongCalls.h"

#include "app/Utf8Text.h"
#include "services/ai/AiProducer.h"
#include "services/ai/ProducerText.h"
#include "services/ai/ReplyValues.h"

namespace jorv::ui::songcalls {

namespace {

bool namedBy(const library::SongSection& section, const juce::String& word)
{
    return jorv::ui::fromUtf8(section.name).equalsIgnoreCase(word);
}

// Walks from the back so that the last of several sections with the same name wins; the index is
// signed so that the loop can end below 0 and skip an empty song.
int lastNamed(const library::SongSheet& song, const juce::String& word)
{
    for (int i = static_cast<int>(song.sections.size()) - 1; i >= 0; --i)
        if (namedBy(song.sections[static_cast<std::size_t>(i)], word))
            return i;
    return -1;
}

} // namespace

const char* roleWord(int writer)
{
    return writer >= 0 && writer <= 4 ? AiProducer::kSectionNames[static_cast<std::size_t>(writer)] : "?";
}

std::string upperName(const library::SongSection& section)
{
    return jorv::ui::fromUtf8(section.name).toUpperCase().toStdString();
}

std::string chordsText(const std::vector<library::ChordStep>& steps, int tonic)
{
    std::string out;
    for (const library::ChordStep& step : steps)
        out += " " + library::chordToken(step) + "(" + std::to_string(step.beats) + ")";
    if (tonic >= 0 && tonic <= 11) {
        out += "  =";
        for (const library::ChordStep& step : steps)
            out += " " + library::chordName(step, tonic);
    }
    return out;
}

std::string seamsText(const library::SongSheet& song)
{
    // Play order entries are indexes into the sections; one outside the range becomes null here.
    const auto named = [&song](int index) -> const library::SongSection* {
        return index >= 0 && index < static_cast<int>(song.sections.size())
            ? &song.sections[static_cast<std::size_t>(index)]
            : nullptr;
    };
    std::string out;
    for (std::size_t p = 0; p + 1 < song.order.size(); ++p) {
        const library::SongSection* from = named(song.order[p]);
        const library::SongSection* to = named(song.order[p + 1]);
        // A pair with a null side is dropped, not bridged: an order of 0, 99, 1 in a two-section
        // song yields no seam, not one from 0 to 1.
        if (from != nullptr && to != nullptr)
            out += " " + upperName(*from) + "\xe2\x86\x92" + upperName(*to);
    }
    return out;
}

int slotOf(const juce::var& entry)
{
    return producer::optInt(entry, "slot", -1);
}

// The returned pointer looks into `holder`, so the caller has to keep that variable alive and
// unchanged while using the array.
const juce::Array<juce::var>* replyArray(const juce::String& reply, const char* key, juce::var& holder)
{
    if (!readReplyJson(reply, holder) || !isJsonObject(holder))
        return nullptr;
    return holder[key].getArray();
}

std::vector<std::pair<int, juce::var>> stripEntries(const juce::var& entry)
{
    std::vector<std::pair<int, juce::var>> out;
    const juce::Array<juce::var>* slots = isJsonObject(entry) ? entry["slots"].getArray() : nullptr;
    if (slots == nullptr)
        return out;
    // Two entries for the same strip both stay in the list; choosing between them is left to the
    // caller.
    for (const juce::var& slot : *slots)
        if (const int strip = slotOf(slot); strip >= 0 && strip <= 7)
            out.emplace_back(strip, slot);
    return out;
}

int sectionForArranger(const library::SongSheet& song, const juce::String& word)
{
    const juce::String trimmed = word.trim();
    if (const auto type = library::sectionTypeFromWord(trimmed.toStdString()))
        if (const int index = song.indexOf(*type); index >= 0)
            return index;
    return trimmed.isEmpty() ? -1 : lastNamed(song, trimmed);
}

int sectionForTransition(const library::SongSheet& song, const juce::String& word)
{
    const juce::String trimmed = word.trim().toLowerCase();
    if (trimmed.isEmpty())
        return -1;
    if (const int named = lastNamed(song, trimmed); named >= 0)
        return named;
    if (const auto type = library::sectionTypeFromWord(trimmed.toStdString()))
        for (int i = static_cast<int>(song.sections.size()) - 1; i >= 0; --i)
            if (song.sections[static_cast<std::size_t>(i)].type == *type)
                return i;
    return -1;
}

} // namespace jorv::ui::songcalls
