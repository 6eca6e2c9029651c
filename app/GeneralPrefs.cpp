/*
 * Keeps the user's choices in one record that is read from a JSON file and written back whole.
 * Loading starts from the defaults and lays the file's fields over them, so a missing or oversized
 * file, or text that is not an object, still yields a usable record. Changes to the shared record
 * reach the disk only through save(). A new field needs a line in both fromText and toText under
 * the same key.
 */
#include "app/GeneralPrefs.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"

namespace jorv::ui {

namespace {

// general.json is a few hundred bytes; anything far larger is not ours.
constexpr juce::int64 kPrefsMaxFileBytes = 1 << 20;

// A JSON string with only the escapes JSON needs; text beyond ASCII stays as UTF-8.
juce::String prefsQuoted(const juce::String& s)
{
    juce::String out = "\"";
    // Steps by whole characters, not bytes, so a character beyond ASCII is copied out in one
    // piece.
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
    // Loaded once, on the first call; later changes to the file by other means are not seen.
    static GeneralPrefs prefs = load();
    return prefs;
}

GeneralPrefs GeneralPrefs::load()
{
    const auto f = file();
    // A file of exactly the limit is still read; one byte more gives the defaults.
    if (!f.existsAsFile() || f.getSize() > kPrefsMaxFileBytes)
        return {};
    return fromText(loadUtf8File(f));
}

GeneralPrefs GeneralPrefs::fromText(const juce::String& text)
{
    GeneralPrefs prefs;
    const juce::var object = settings::parseObject(text);
    if (!settings::isObject(object))
        return prefs;
    prefs.editRowOpen = settings::boolField(object, "editRowOpen", prefs.editRowOpen);
    // Each field's default is passed as its fallback. The index is also held to its range, so a 9
    // in the file becomes 5 and a -1 becomes 0.
    prefs.gridIndex = juce::jlimit(0, 5, settings::intField(object, "gridIndex", prefs.gridIndex));
    prefs.topRowClosed = settings::boolField(object, "topRowClosed", prefs.topRowClosed);
    prefs.rollBeside = settings::boolField(object, "rollBeside", prefs.rollBeside);
    prefs.bounceMp3 = settings::boolField(object, "bounceMp3", prefs.bounceMp3);
    prefs.bounceFolder = settings::stringField(object, "bounceFolder", prefs.bounceFolder);
    prefs.guideSeen = settings::boolField(object, "guideSeen", prefs.guideSeen);
    prefs.shareArtist = settings::stringField(object, "shareArtist", prefs.shareArtist);
    prefs.hearNotesOnGrid = settings::boolField(object, "hearNotesOnGrid", prefs.hearNotesOnGrid);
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
    // The last key takes no comma, as JSON allows none before the closing brace; a key added after
    // it must move the comma.
    out << "  \"hearNotesOnGrid\": " << prefsBool(hearNotesOnGrid) << "\n";
    out << "}";
    return out;
}

bool GeneralPrefs::save() const
{
    const auto f = file();
    // The folder is not created here: without it nothing is written and the result is false.
    if (!f.getParentDirectory().isDirectory())
        return false;
    return settings::replaceWithText(f, toText());
}

} // namespace jorv::ui
