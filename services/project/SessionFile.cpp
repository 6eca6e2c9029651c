/*
 * Turns a project into JSON text and back, and moves that text between memory and disk. Saving
 * builds the text, writes it to a temporary file and swaps that in; loading checks the file, reads
 * its text and hands it to fromJson, which also serves text that came from elsewhere. The
 * projectjson functions do the work key by key, while this code adds the scenes and extras to the
 * session's root object. Favourites use the same player functions as projects.
 */
#include "services/project/SessionFile.h"

#include "app/JsonRead.h"
#include "jorv/engine/SceneGrid.h"
#include "services/project/FileKinds.h"
#include "services/project/ProjectJson.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace jorv::ui {

namespace pj = projectjson;

namespace {

constexpr int kExtraChannels = 32;

juce::var extraVar(int slot, const SessionData::Player& p)
{
    pj::ObjectBuilder o;
    o.add("slot", slot).add("volume", p.volume).add("pan", p.pan).add("mute", p.mute).add("solo", p.solo);
    if (const juce::var rack = pj::rackVar(p.fx); !rack.isVoid())
        o.add("fx", rack);
    pj::addStripKeys(o, p);
    return o.build();
}

// Parses text that must hold one JSON object; false with the reason otherwise.
bool sessionFileParseObject(const juce::String& text, juce::var& root, juce::String& why)
{
    if (!readJson(text, root, why))
        return false;
    // An array or a bare number can be valid JSON and still no project. The parser has no
    // complaint to pass on then, so the reason is empty.
    if (root.getDynamicObject() == nullptr) {
        why = {};
        return false;
    }
    return true;
}

SessionFile::Extras extrasFromVar(const juce::var& value)
{
    SessionFile::Extras extras;
    const juce::Array<juce::var>* list = value.getArray();
    if (list == nullptr)
        return extras;
    for (const juce::var& e : *list) {
        const int slot = pj::getI(e, "slot", -1);
        if (slot < 0 || slot >= kExtraChannels)
            continue;
        // The first entry for a channel wins.
        if (std::any_of(extras.begin(), extras.end(), [slot](const auto& x) { return x.first == slot; }))
            continue;
        extras.emplace_back(slot, pj::playerFromVar(e));
    }
    return extras;
}

} // namespace

juce::String SessionFile::toJson(const SessionData& session, const SceneGrid* grid, const Extras* extras)
{
    // obj points at the object that root holds, so the properties set through it appear in the
    // returned text.
    juce::var root = pj::sessionVar(session, true);
    juce::DynamicObject* obj = root.getDynamicObject();
    if (grid != nullptr && !pj::gridUntouched(*grid))
        obj->setProperty("scenes", pj::scenesVar(*grid));
    if (extras != nullptr && !extras->empty()) {
        juce::Array<juce::var> list;
        for (const auto& [slot, player] : *extras)
            list.add(extraVar(slot, player));
        obj->setProperty("extras", juce::var(list));
    }
    // The framework's writer ends its lines with CR LF already.
    return juce::JSON::toString(root);
}

bool SessionFile::fromJson(
    const juce::String& text, SessionData& session, juce::String& error, SceneGrid* grid, Extras* extras)
{
    juce::var root;
    juce::String why;
    if (!sessionFileParseObject(text, root, why)) {
        error = "not a project file: " + why;
        return false;
    }

    // Everything is read into new values first and handed over only once the whole file
    // has been read, so a refusal leaves the caller's records as they were.
    SessionData nextSession;
    if (!pj::sessionFromVar(root, nextSession, error))
        return false;

    // Stays a new grid when the project has no usable "scenes". It still replaces the caller's
    // below, so no scenes of the previously open project remain.
    SceneGrid nextGrid;
    if (grid != nullptr) {
        if (const juce::var scenes = pj::valueAt(root, "scenes"); scenes.isObject())
            pj::scenesFromVar(scenes, nextGrid);
    }
    Extras nextExtras;
    if (extras != nullptr)
        nextExtras = extrasFromVar(pj::valueAt(root, "extras"));

    session = std::move(nextSession);
    if (grid != nullptr)
        *grid = std::move(nextGrid);
    if (extras != nullptr)
        *extras = std::move(nextExtras);
    return true;
}

bool SessionFile::save(const juce::File& file, const SessionData& session, juce::String& error, bool backup,
    const SceneGrid* grid, const Extras* extras)
{
    // Copied before the write, while the file still holds the previous project: song.jorv goes to
    // song.jorv.bak beside it.
    if (backup && file.existsAsFile())
        file.copyFileTo(file.getSiblingFile(file.getFileName() + ".bak")); // best effort

    const juce::String text = toJson(session, grid, extras);

    // Written to a hidden sibling that replaces the file only once every byte is on disk:
    // a full disk or a lost folder leaves the previous project whole.
    bool written = false;
    {
        // The scopes matter. The inner one closes the stream before the file is moved into place;
        // the outer one destroys the TemporaryFile, which deletes what a failed save left behind.
        juce::TemporaryFile temp(file, juce::TemporaryFile::useHiddenFile);
        {
            juce::FileOutputStream out(temp.getFile());
            if (out.openedOk()) {
                written = out.writeText(text, false, false, "\r\n");
                // A full disk may show only when buffered bytes are flushed, so the status is read
                // after the flush instead of relying on the result of writeText alone.
                out.flush();
                written = written && out.getStatus().wasOk();
            }
        }
        written = written && temp.overwriteTargetFileWithTemporary();
    }
    if (!written) {
        error = "could not write " + file.getFullPathName();
        return false;
    }
    return true;
}

bool SessionFile::load(
    const juce::File& file, SessionData& session, juce::String& error, SceneGrid* grid, Extras* extras)
{
    // Tested apart from the next check so that a missing file gets its own message.
    if (!file.existsAsFile()) {
        error = "no such project: " + file.getFullPathName();
        return false;
    }
    // A FIFO or a device would make the reader wait for ever.
    if (!isRegularFile(file)) {
        error = "not a project file: " + file.getFullPathName() + " is not a regular file";
        return false;
    }
    juce::String text;
    juce::String why;
    if (!loadJsonText(file, text, why)) {
        error = "not a project file: " + why;
        return false;
    }
    return fromJson(text, session, error, grid, extras);
}

juce::var SessionFile::playerVar(const SessionData::Player& player, bool full)
{
    return pj::playerVar(player, full);
}

SessionData::Player SessionFile::playerFromVar(const juce::var& value)
{
    return pj::playerFromVar(value);
}

// Works on a copy and removes the two keys from the finished object, so reading the favourite
// gives playerFromVar's defaults for mute and solo. The removal relies on playerVar returning an
// object.
juce::var SessionFile::favouriteVar(const SessionData::Player& player)
{
    SessionData::Player copy = player;
    copy.mute = false;
    copy.solo = false;
    juce::var object = pj::playerVar(copy, true);
    object.getDynamicObject()->removeProperty("mute");
    object.getDynamicObject()->removeProperty("solo");
    return pj::ObjectBuilder().add("player", object).build();
}

bool SessionFile::favouriteFromVar(const juce::var& value, SessionData::Player& player)
{
    const juce::var object = pj::valueAt(value, "player");
    if (!object.isObject())
        return false;
    // The player is replaced whole, so a caller that wants to keep its present mute and solo has
    // to put them back afterwards.
    player = pj::playerFromVar(object);
    return true;
}

juce::String SessionFile::favouriteToJson(const SessionData::Player& player)
{
    return juce::JSON::toString(favouriteVar(player)).replace("\r\n", "\n");
}

bool SessionFile::favouriteFromJson(const juce::String& text, SessionData::Player& player)
{
    juce::var root;
    juce::String why;
    // The && keeps favouriteFromVar from being given text that did not parse; the parser's reason
    // goes no further than here.
    return sessionFileParseObject(text, root, why) && favouriteFromVar(root, player);
}

} // namespace jorv::ui
