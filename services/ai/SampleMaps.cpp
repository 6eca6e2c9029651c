/*
 * Resolves a sample's path to its map in steps: path to file, file to cache key, key to the map
 * file beside the hearing text. A step that fails ends the read with an empty answer, and `find`
 * lets the path cache remember the result until `landed` drops it.
 */
#include "services/ai/SampleMaps.h"

#include "jorv/harmony/MapDocument.h"
#include "services/ai/MasterListen.h"
#include "services/project/FileKinds.h"

namespace jorv::ui {

namespace mapcache {

std::optional<juce::File> sampleFile(const std::string& path)
{
    return outsideFile(path);
}

Read readFor(const std::string& path)
{
    Read read;
    const auto sample = sampleFile(path);
    if (!sample)
        return read;
    const std::string key = MasterListen::cacheKey(*sample);
    if (key.empty())
        return read;
    const juce::File file = SampleMaps::fileFor(key);
    if (!file.existsAsFile())
        return read;
    auto doc = harmony::readMapFile(file.getFullPathName().toStdString());
    // The map is moved into a shared constant object, so callers can hold it without copying.
    if (doc.state == harmony::MapFile::State::map && doc.map)
        read.map = std::make_shared<const harmony::SampleMap>(std::move(*doc.map));
    else if (doc.state == harmony::MapFile::State::none)
        read.why = std::move(doc.why);
    return read;
}

} // namespace mapcache

juce::File SampleMaps::fileFor(const std::string& key)
{
    return MasterListen::cacheFile(key).getSiblingFile(juce::String(key) + "-map-v1.json");
}

bool SampleMaps::cached(const std::string& key)
{
    return !key.empty() && fileFor(key).existsAsFile();
}

std::shared_ptr<const harmony::SampleMap> SampleMaps::find(const std::string& path)
{
    // Only the map is remembered; the reason in `why` is available from `readFor` alone.
    return cache_.find(path, [](const std::string& p) { return mapcache::readFor(p).map; });
}

void SampleMaps::landed(const std::string& path)
{
    cache_.landed(path);
}

} // namespace jorv::ui
