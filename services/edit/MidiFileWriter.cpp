/*
 * Turns one MIDI part into bytes in memory, then puts them on disk in one write. The target name
 * is cleared first, a stream is opened in one of two ways, and the finished file's size is
 * compared with the byte count before success is reported.
 */
#include "services/edit/MidiFileWriter.h"

#include "app/TempFiles.h"

namespace jorv::ui {

namespace {
constexpr size_t kMidiStreamBuffer = 32 * 1024;
}

bool writeMidi(const juce::File& file, const jorv::render::MidiPart& part, const juce::String& trackName,
    juce::String& error, bool exclusive)
{
    const std::string name = trackName.toStdString();
    const std::vector<std::uint8_t> bytes = jorv::render::midiFileBytes(part, name);

    // A symbolic link is tested for by itself because an existence test follows it, so a link to
    // nowhere would look like a free name.
    if (exclusive ? file.isSymbolicLink() || file.existsAsFile() : file.exists() && !file.isDirectory())
        file.deleteFile();
    bool ok = false;
    {
        // A name still taken after the delete is never written through (nor appended to).
        std::unique_ptr<juce::OutputStream> out;
        juce::FileOutputStream* plainStream = nullptr;
        juce::File made;
        if (exclusive) {
            if (!file.exists() && !file.isSymbolicLink())
                out = createPrivateFile(
                    file.getParentDirectory(), file.getFileNameWithoutExtension(), file.getFileExtension(), made);
            // A file made under another name is no use here: its stream is closed, the file
            // removed, and the empty `out` then reports the failure to open.
            if (out != nullptr && made != file) {
                out.reset();
                made.deleteFile();
            }
        } else if (auto plain = std::make_unique<juce::FileOutputStream>(file, kMidiStreamBuffer); plain->openedOk()) {
            plainStream = plain.get();
            out = std::move(plain);
        }
        if (out == nullptr) {
            error = "could not open " + file.getFileName();
            return false;
        }
        ok = out->write(bytes.data(), bytes.size());
        out->flush();
        // Buffered bytes may fail only at the flush, so the status is read after it.
        ok = ok && (plainStream == nullptr || plainStream->getStatus().wasOk());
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
