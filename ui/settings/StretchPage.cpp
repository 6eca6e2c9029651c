#include "ui/settings/StretchPage.h"

#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"

namespace jorv::ui {

TimeStretchPage::TimeStretchPage(jorv::Engine& e)
    : engine(e)
{
}

TimeStretchPage::~TimeStretchPage() = default;

void TimeStretchPage::applyToAll(const std::function<void(jorv::PlayerState&)>& change)
{
    for (auto& player : engine.players)
        change(*player);
}
void TimeStretchPage::choose(jorv::StretchEngine) { }
void TimeStretchPage::refreshLatency() { }
void TimeStretchPage::paint(juce::Graphics&) { }
void TimeStretchPage::resized() { }

} // namespace jorv::ui
