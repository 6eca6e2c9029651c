#include "ui/settings/AudioPage.h"

#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"

namespace jorv::ui {

AudioPage::AudioPage(juce::AudioDeviceManager& d, InputMatrix& m)
    : devices(d)
    , inputs(m)
{
}

AudioPage::~AudioPage() = default;

void AudioPage::refresh() { }
juce::StringArray AudioPage::sourceItems(bool) const
{
    return {};
}
void AudioPage::visibilityChanged() { }
void AudioPage::paint(juce::Graphics&) { }
void AudioPage::resized() { }
void AudioPage::timerCallback() { }

} // namespace jorv::ui
