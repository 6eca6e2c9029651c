#include "app/GeneralPrefs.h"

#include "app/Diagnostics.h"

#include <cmath>

namespace jorv::ui {

namespace {

// general.json is a few hundred bytes; anything far larger is not ours.
constexpr juce::int64 kPrefsMaxFileBytes = 1 << 20;
// JUCE's JSON parser recurses per nesting level, so deep nesting in a damaged or hostile
// file could exhaust the stack: such text is refused before parsing.
constexpr int kPrefsMaxNesting = 64;

bool prefsNestingWithinLimit(const juce::String& text)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
        const auto c = *p;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kPrefsMaxNesting)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// A JSON string with only the escapes JSON needs; text beyond ASCII stays as UTF-8.
juce::String prefsQuoted(const juce::String& s)
{
    juce::String out = "\"";
    for (auto p = s.getCharPointer(); !p.isEmpty(); ++p) {
        const auto c = *p;
        switch (c) {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default:
            if (c < 32)
                out << "\\u" << juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 4);
            else
                out << juce::String::charToString(c);
        }
    }
    return out + "\"";
}

const char* prefsBool(bool b)
{
    return b ? "true" : "false";
}

} // namespace

juce::File GeneralPrefs::file()
{
    return supportFolder().getChildFile("general.json");
}

GeneralPrefs& GeneralPrefs::current()
{
    static GeneralPrefs prefs = load();
    return prefs;
}

GeneralPrefs GeneralPrefs::load()
{
    const auto f = file();
    if (!f.existsAsFile() || f.getSize() > kPrefsMaxFileBytes)
        return {};
    return fromText(f.loadFileAsString());
}

GeneralPrefs GeneralPrefs::fromText(const juce::String& text)
{
    GeneralPrefs prefs;
    if (!prefsNestingWithinLimit(text))
        return prefs;
    const auto parsed = juce::JSON::parse(text);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr || parsed.isArray())
        return prefs;
    const auto readBool = [&](const char* key, bool& field) {
        if (object->hasProperty(key))
            field = static_cast<bool>(object->getProperty(key));
    };
    const auto readText = [&](const char* key, juce::String& field) {
        if (object->hasProperty(key))
            field = object->getProperty(key).toString();
    };
    readBool("editRowOpen", prefs.editRowOpen);
    if (object->hasProperty("gridIndex")) {
        // Clamped as a double first: a huge number must not overflow the conversion to int.
        const double index = static_cast<double>(object->getProperty("gridIndex"));
        if (!std::isnan(index))
            prefs.gridIndex = static_cast<int>(juce::jlimit(0.0, 5.0, index));
    }
    readBool("topRowClosed", prefs.topRowClosed);
    readBool("rollBeside", prefs.rollBeside);
    readBool("bounceMp3", prefs.bounceMp3);
    readText("bounceFolder", prefs.bounceFolder);
    readBool("guideSeen", prefs.guideSeen);
    readText("shareArtist", prefs.shareArtist);
    readBool("hearNotesOnGrid", prefs.hearNotesOnGrid);
    return prefs;
}

juce::String GeneralPrefs::toText() const
{
    // The layout JUCE's multi-line JSON uses; written by hand because JUCE escapes every
    // character beyond ASCII, and names and folders must stay readable UTF-8.
    juce::String out;
    out << "{\n";
    out << "  \"editRowOpen\": " << prefsBool(editRowOpen) << ",\n";
    out << "  \"gridIndex\": " << gridIndex << ",\n";
    out << "  \"topRowClosed\": " << prefsBool(topRowClosed) << ",\n";
    out << "  \"rollBeside\": " << prefsBool(rollBeside) << ",\n";
    out << "  \"bounceMp3\": " << prefsBool(bounceMp3) << ",\n";
    out << "  \"bounceFolder\": " << prefsQuoted(bounceFolder) << ",\n";
    out << "  \"guideSeen\": " << prefsBool(guideSeen) << ",\n";
    out << "  \"shareArtist\": " << prefsQuoted(shareArtist) << ",\n";
    out << "  \"hearNotesOnGrid\": " << prefsBool(hearNotesOnGrid) << "\n";
    out << "}";
    return out;
}

bool GeneralPrefs::save() const
{
    const auto f = file();
    if (!f.getParentDirectory().isDirectory())
        return false;
    return f.replaceWithText(toText(), false, false, "\r\n");
}

} // namespace jorv::ui
