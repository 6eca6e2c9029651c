/*
 * Renders a part to MIDI bytes in memory, writes them to disk in one go and reports failure
 * through the return value and error, which is left untouched on success.
 */
#include "ui/edit/MidiFileWriter.h"

namespace jorv::ui {

namespace {
constexpr size_t kMidiStreamBuffer = 32 * 1024;
}

bool writeMidi(
    const juce::File& file, const jorv::render::MidiPart& part, const juce::String& trackName, juce::String& error)
{
    const std::string name = trackName.toStdString();
    const std::vector<std::uint8_t> bytes = jorv::render::midiFileBytes(part, name);

    // A JUCE FileOutputStream opens an existing file at its end, so old content would stay in
    // front of the new bytes.
    if (file.exists() && !file.isDirectory())
        file.deleteFile();
    bool ok = false;
    {
        // The inner block closes the stream before the size is checked below.
        juce::FileOutputStream out(file, kMidiStreamBuffer);
        if (!out.openedOk()) {
            error = "could not open " + file.getFileName();
            return false;
        }
        ok = out.write(bytes.data(), bytes.size());
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }
    // The stream's destructor flushed again; the size tells whether every byte reached the disk.
    if (!ok || file.getSize() != static_cast<juce::int64>(bytes.size())) {
        file.deleteFile();
        error = "could not write " + file.getFileName();
        return false;
    }
    return true;
}

} // namespace jorv::ui
