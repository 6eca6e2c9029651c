/*
 * Reads the sheet fields from a reply's JSON, then settles what they ask for against what was
 * actually shown. `readV3` collects roles, picks and progression details and leaves a default
 * wherever a member is missing or misshapen; `chooseProgression` and `resolvePicks` then weigh
 * values handed to them by the caller. Handles and progression ids are normalised while reading,
 * because the later comparisons are exact. No state is shared between calls.
 */
#include "services/ai/SheetReply.h"

#include "services/ai/ReplyValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace jorv::ui::reply {

namespace {

std::string trimmed(const std::string& text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && space(text[a]))
        ++a;
    while (b > a && space(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

// The member when it is a JSON string.
std::optional<std::string> stringOf(const juce::var& object, const char* key)
{
    if (!isJsonObject(object))
        return std::nullopt;
    const juce::var& v = object[key];
    if (!v.isString())
        return std::nullopt;
    return v.toString().toStdString();
}

// Fractions are rounded here, not truncated: 2.6 gives 3. The magnitude test comes before the cast
// so that the value fits an int.
int intOf(const juce::var& object, const char* key, int fallback)
{
    if (!isJsonObject(object))
        return fallback;
    const juce::var& v = object[key];
    if (isJsonNumber(v)) {
        const double d = static_cast<double>(v);
        if (!std::isfinite(d) || std::abs(d) >= 1000000.0)
            return fallback;
        return static_cast<int>(std::round(d));
    }
    if (v.isString()) {
        // An optional minus sign and one to five digits; "-", "--5", "3-" and the like are no
        // number.
        const std::string t = trimmed(v.toString().toStdString());
        // Everything after the optional sign must be digits: "-12" counts two and passes, while an
        // empty text or a lone "-" counts none. Five digits at most also means the conversion
        // below cannot overflow.
        const std::size_t digits = t.size() - (!t.empty() && t.front() == '-' ? 1 : 0);
        if (digits < 1 || digits > 5 || t.find_first_not_of("0123456789", t.size() - digits) != std::string::npos)
            return fallback;
        int value = 0;
        std::from_chars(t.data(), t.data() + t.size(), value);
        return value;
    }
    return fallback;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Upper-cased so that a handle matches whatever case the reply used; `resolvePicks` compares
// exactly and expects shown handles in this form.
std::string handleOf(const std::string& text)
{
    std::string h = trimmed(text);
    for (char& c : h)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return cutUtf8(h, kMaxHandle);
}

} // namespace

// The result may be shorter than `bytes`, since a character is kept whole or left out: cutting the
// three bytes of "aé" to two gives "a". Reading `text[n]` is in range because the text is longer
// than `bytes` at that point.
std::string cutUtf8(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t n = bytes;
    // Step back over continuation bytes to the start of the character that would be split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
        --n;
    return text.substr(0, n);
}

V3Fields readV3(const juce::String& replyText)
{
    juce::var parsed;
    if (!readReplyJson(replyText, parsed))
        return {};
    return readV3(parsed);
}

V3Fields readV3(const juce::var& reply)
{
    V3Fields f;
    if (!isJsonObject(reply))
        return f;
    f.parsed = true;

    if (const juce::Array<juce::var>* slots = reply["slots"].getArray()) {
        // The first entry to claim a slot keeps it; later ones for the same slot are ignored, role
        // and pick included.
        std::array<bool, 8> taken {};
        for (int e = 0; e < std::min(8, slots->size()); ++e) {
            const juce::var& entry = slots->getReference(e);
            if (!isJsonObject(entry))
                continue;
            // An entry needs an instrument text or the engine "kit" to count. This is tested
            // before the slot is claimed, so an empty entry cannot block a real one.
            const auto engine = stringOf(entry, "engine");
            if (!stringOf(entry, "instrument") && !(engine && lowered(trimmed(*engine)) == "kit"))
                continue;
            int s = intOf(entry, "slot", e);
            // An out-of-range slot number falls back to the entry's position: the third entry with
            // "slot": 9 lands in slot 2.
            if (s < 0 || s > 7)
                s = e;
            if (taken[static_cast<std::size_t>(s)])
                continue;
            taken[static_cast<std::size_t>(s)] = true;
            if (const auto role = stringOf(entry, "role"))
                f.roles[static_cast<std::size_t>(s)] = band::roleFromWord(*role).value_or(band::Role::none);
            if (const auto pick = stringOf(entry, "pick"))
                f.picks[static_cast<std::size_t>(s)] = handleOf(*pick);
        }
    }
    const juce::var& master = reply["master"];
    if (isJsonObject(master)) {
        f.masterSlot = intOf(master, "slot", -1);
        // Runs after the slots, so the master's pick replaces one the same slot's own entry gave.
        if (f.masterSlot >= 0 && f.masterSlot <= 7)
            if (const auto pick = stringOf(master, "pick"))
                f.picks[static_cast<std::size_t>(f.masterSlot)] = handleOf(*pick);
    }
    const juce::var& bandValue = reply["band"];
    if (isJsonObject(bandValue))
        if (const auto asks = stringOf(bandValue, "brief_asks"))
            f.briefAsks = cutUtf8(*asks, kMaxBriefWords);
    if (const auto id = stringOf(reply, "progression_id"))
        f.progressionId = cutUtf8(lowered(trimmed(*id)), kMaxProgressionId);
    // Ends as 0, 1, 2 or -1 for not given: 5 becomes 2, and -3 becomes -1.
    f.richness = std::min(2, intOf(reply, "richness", -1));
    if (f.richness < 0)
        f.richness = -1;
    if (const auto words = stringOf(reply, "progression_from_brief"))
        f.progressionFromBrief = cutUtf8(*words, kMaxBriefWords);
    // Records only that something was written, as non-blank text or a non-empty array; whether its
    // chords can be read is not tested here.
    const juce::var& progression = reply["progression"];
    if (progression.isString())
        f.progressionWritten = !trimmed(progression.toString().toStdString()).empty();
    else if (const juce::Array<juce::var>* steps = progression.getArray())
        f.progressionWritten = !steps->isEmpty();
    return f;
}

// The order of the tests is the precedence. Chords the brief spelled out win (3), then an id that
// was shown (1), even when chords were written too. With neither id nor chords the answer is 0.
// What is left takes the first shown id (2), so an unknown "x9" against shown "p1" and "p2" gives
// "p1"; with nothing shown, written chords give 4 and a stray id 0.
ProgressionChoice chooseProgression(
    const std::string& id, bool wroteChords, bool briefSpelledThem, const std::vector<std::string>& shownIds)
{
    if (wroteChords && briefSpelledThem)
        return {3, {}};
    if (!id.empty() && std::find(shownIds.begin(), shownIds.end(), id) != shownIds.end())
        return {1, id};
    if (id.empty() && !wroteChords)
        return {0, {}};
    if (!shownIds.empty())
        return {2, shownIds.front()};
    return {wroteChords ? 4 : 0, {}};
}

// An empty path means that slot has no accepted pick. Only the first shown line with the handle is
// considered; if it fails a check, no other line is tried.
std::array<std::string, 8> resolvePicks(const std::array<PickSlot, 8>& slots, const std::vector<ShownPick>& shown)
{
    std::array<std::string, 8> paths;
    for (std::size_t i = 0; i < 8; ++i) {
        const PickSlot& slot = slots[i];
        if (slot.handle.empty() || !slot.allowed)
            continue;
        const auto line
            = std::find_if(shown.begin(), shown.end(), [&slot](const ShownPick& p) { return p.handle == slot.handle; });
        if (line == shown.end())
            continue;
        // A voicing of -1 on the shown line fits any slot; otherwise the slot must have a voicing
        // and it must be equal.
        const bool voicingAgrees = line->voicing == -1 || (slot.voicing && *slot.voicing == line->voicing);
        if (line->instrument == slot.instrument && voicingAgrees && !(line->isLoop && slot.refusesLoops)
            && !(line->unfitForTopLoop && slot.topLoop))
            paths[i] = line->path;
    }
    return paths;
}

} // namespace jorv::ui::reply
