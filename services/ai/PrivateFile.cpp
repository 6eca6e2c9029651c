/*
 * Adapts the framework's file and string types to the library's writers: the file becomes a
 * filesystem path, the text a view of its UTF-8 bytes. The writers' success answer is passed on;
 * their error text is dropped.
 */
#include "services/ai/PrivateFile.h"

#include "jorv/library/LibraryFiles.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace jorv::ui {

namespace {

std::filesystem::path privatePath(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}

// The view points into `text`'s own storage, so it holds only while that string lives unchanged.
std::string_view privateBytes(const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return std::string_view(bytes, std::strlen(bytes));
}

} // namespace

bool writePrivateWhole(const juce::File& file, const juce::String& text)
{
    std::string error;
    return library::replaceFile(privatePath(file), privateBytes(text), library::kTempSuffix, error);
}

bool appendPrivate(const juce::File& file, const juce::String& text)
{
    std::string error;
    return library::appendToFile(privatePath(file), privateBytes(text), error);
}

} // namespace jorv::ui
