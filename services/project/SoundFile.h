// Opening a sound file a user chose, the one way every reader of such files takes (players,
// kits, drops, options, scenes, auditions, the hearing, kind, traits and track passes, the
// song scan): the file is opened without waiting (platform/RegularFile.h: a FIFO, a socket,
// a device or a folder is refused at once), read through that one descriptor, and its
// header's claims are checked before anyone allocates by them.
//
// The formats, tried in this order when the file's extension is theirs: WAV (".wav",
// ".bwf"), AIFF (".aiff", ".aif"), FLAC, Ogg Vorbis and MP3 (through libmpg123,
// platform/Mp3Format.h). A reader is given only for a file of 1 to 256 channels, a finite
// positive rate and at least one frame, whose claimed length the file's bytes can hold:
// uncompressed audio takes a whole frame of bytes per frame, and no compressed stream holds
// more than kCompressedFramesPerByte frames a byte. A header that claims more describes audio
// the file does not have; read as claimed, it would be gigabytes of silence.
//
// Holds no shared state: any thread may open, one reader per thread.
#pragma once

#include <cstdint>
#include <memory>

namespace juce {
class AudioFormatManager;
class AudioFormatReader;
class File;
class String;
} // namespace juce

namespace jorv {

// Registers the formats above, in their order, with `formats`.
void registerSoundFormats(juce::AudioFormatManager& formats);

// The reader of `file`, its lengthInSamples checked as above; null when there is none, with a
// short lower-case reason in `why` when it is given.
std::unique_ptr<juce::AudioFormatReader> openSoundFile(const juce::File& file, juce::String* why = nullptr);

namespace detail {

// The most frames a compressed stream is taken to hold per byte of its file. A stream of pure
// digital silence comes to a few hundred (FLAC's constant blocks of 4,096 frames, Vorbis's
// one-byte packets); music to a few.
inline constexpr std::uint64_t kCompressedFramesPerByte = 1024;

// The most frames a file of `fileBytes` bytes can hold: for uncompressed audio one frame per
// channels x bitsPerSample / 8 bytes (at least one byte), for compressed audio
// kCompressedFramesPerByte per byte. Saturates instead of overflowing.
std::uint64_t mostFramesIn(std::uint64_t fileBytes, bool compressed, unsigned channels, unsigned bitsPerSample);

} // namespace detail

} // namespace jorv
