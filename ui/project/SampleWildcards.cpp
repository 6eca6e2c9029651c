/*
 * Asks JUCE's basic audio formats for their wildcards on the first call and returns the same
 * string afterwards.
 */
#include "ui/project/SampleWildcards.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace jorv {

const juce::String& sampleWildcards()
{
    static const juce::String wildcards = [] {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return formats.getWildcardForAllFormats();
    }();
    return wildcards;
}

} // namespace jorv
