#include "ui/settings/MidiPage.h"

#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"

namespace jorv::ui {

MidiPage::MidiPage(MidiMatrix& m)
    : matrix(m)
{
}

MidiPage::~MidiPage() = default;

void MidiPage::refresh() { }
juce::StringArray MidiPage::routeItems() const
{
    return {};
}
int MidiPage::linkToIndex(int) const
{
    return 0;
}
bool MidiPage::indexToLink(int, juce::String&, int&) const
{
    return false;
}
juce::StringArray MidiPage::namedDevices() const
{
    return {};
}
void MidiPage::visibilityChanged() { }
void MidiPage::paint(juce::Graphics&) { }
void MidiPage::resized() { }
void MidiPage::timerCallback() { }

} // namespace jorv::ui
