/*
 * Finds a sample's measured groove or FX shape by going from path to sample file, from file to
 * cache key, and from key to a document beside that key's hearing file. Both find methods hand
 * this chain to their cache as the reader to call for a path. landed has to follow the writing of
 * a new document, or a remembered "none" would stand.
 */
#include "services/ai/GrooveMaps.h"

#include "jorv/groove/FxDocument.h"
#include "jorv/groove/GrooveDocument.h"
#include "services/ai/MasterListen.h"
#include "services/ai/SampleMaps.h"

namespace jorv::ui {

namespace {

// The document of a sample's path named by `fileFor`, when the sample and the document exist.
template <class FileFor> std::optional<juce::File> cacheDocumentOf(const std::string& path, FileFor&& fileFor)
{
    const auto sample = mapcache::sampleFile(path);
    if (!sample)
        return std::nullopt;
    const std::string key = MasterListen::cacheKey(*sample);
    // Without this test, samples that have no key would share one document name, "-groove-v1.json"
    // or "-fxshape-v1.json".
    if (key.empty())
        return std::nullopt;
    juce::File file = fileFor(key);
    if (!file.existsAsFile())
        return std::nullopt;
    return file;
}

} // namespace

juce::File GrooveMaps::fileFor(const std::string& key)
{
    return MasterListen::cacheFile(key).getSiblingFile(juce::String(key) + "-groove-v1.json");
}

bool GrooveMaps::cached(const std::string& key)
{
    return !key.empty() && fileFor(key).existsAsFile();
}

std::optional<groove::Groove> GrooveMaps::find(const std::string& path)
{
    return cache_.find(path, [](const std::string& p) -> std::optional<groove::Groove> {
        // A missing sample, key or document gives none here, the same answer for the caller.
        const auto file = cacheDocumentOf(p, &GrooveMaps::fileFor);
        if (!file)
            return std::nullopt;
        return groove::readGrooveFile(file->getFullPathName().toStdString());
    });
}

void GrooveMaps::landed(const std::string& path)
{
    cache_.landed(path);
}

juce::File FxMaps::fileFor(const std::string& key)
{
    return MasterListen::cacheFile(key).getSiblingFile(juce::String(key) + "-fxshape-v1.json");
}

bool FxMaps::cached(const std::string& key)
{
    return !key.empty() && fileFor(key).existsAsFile();
}

std::optional<fx::FxShape> FxMaps::find(const std::string& path)
{
    return cache_.find(path, [](const std::string& p) -> std::optional<fx::FxShape> {
        const auto file = cacheDocumentOf(p, &FxMaps::fileFor);
        if (!file)
            return std::nullopt;
        return fx::readFxFile(file->getFullPathName().toStdString());
    });
}

void FxMaps::landed(const std::string& path)
{
    cache_.landed(path);
}

} // namespace jorv::ui
