/*
 * Derives both the chooser's wildcards and the extension test from one set of registered sound
 * formats, so what can be picked and what is accepted agree.
 */
#include "services/project/SampleWildcards.h"

#include "services/project/SoundFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace jorv {

const juce::String& sampleWildcards()
{
    static const juce::String wildcards = [] {
        juce::AudioFormatManager formats;
        registerSoundFormats(formats);
        return formats.getWildcardForAllFormats();
    }();
    return wildcards;
}

bool isSampleFile(const juce::File& file)
{
    static const juce::StringArray extensions = [] {
        juce::StringArray out;
        // "*.wav;*.aiff" becomes ".wav" and ".aiff"; the dot stays because getFileExtension
        // returns it too.
        out.addTokens(sampleWildcards().removeCharacters("*"), ";", "");
        out.removeEmptyStrings();
        return out;
    }();
    const juce::String ext = file.getFileExtension();
    return ext.isNotEmpty() && extensions.contains(ext, true);
}

} // namespace jorv
