#include "ui/settings/IoPage.h"

#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"

namespace jorv::ui {

IoPage::IoPage(juce::AudioDeviceManager& d, MidiRouter& r, MidiMatrix& m)
    : devices(d)
    , router(r)
    , matrix(m)
{
}

IoPage::~IoPage() = default;

void IoPage::refresh() { }
void IoPage::refreshMidiLabels() { }
void IoPage::applyMidiInputs() { }
void IoPage::visibilityChanged() { }
void IoPage::paint(juce::Graphics&) { }
void IoPage::resized() { }
void IoPage::timerCallback() { }

} // namespace jorv::ui
