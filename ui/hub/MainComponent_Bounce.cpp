// The window's side of the recording (ui/project/TakeFlow): a take's sample and live notes on
// the strips and the edit window, the click and record buttons of the master bars, and the
// recordings' dialogs, scripted by tests or the framework's own.
#include "ui/hub/MainComponent.h"

#include "ui/master/MasterBar.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/master/MasterFxBar.h"
#include "ui/project/MasterExport.h"
#include "ui/strips/StripComponent.h"

struct MainComponent::TakeLink final : jorv::ui::TakeFlowHost {
    explicit TakeLink(MainComponent& m)
        : main(m)
    {
    }

    int bank() const override { return main.bank; }
    juce::File projectFile() const override { return main.project->projectFile; }
    void selectPlayer(int strip) override { main.selectPlayer(strip); }
    void pushSample(
        int strip, std::shared_ptr<const jorv::SampleData> sample, const juce::String& name, bool failed) override
    {
        main.pushSample(strip, std::move(sample), name, failed);
    }
    void showLiveNotes(int strip, const std::vector<jorv::Note>& notes) override
    {
        main.strips[static_cast<std::size_t>(strip)]->setLiveNotes(notes);
        if (strip == main.focusStrip)
            main.editWindow->setLiveNotes(notes);
    }
    void showClick(bool on) override { main.masterBar->setClick(on); }
    void showRecording(bool on) override { main.masterFxBar->setRecording(on); }
    void setStatus(const juce::String& text, juce::Colour colour) override { main.setStatus(text, colour); }

    void warn(const juce::String& title, const juce::String& text) override { main.warn(title, text); }
    void askDiscard(std::function<void(bool)> answer) override
    {
        if (main.dialogs.askDiscard)
            main.dialogs.askDiscard(std::move(answer));
        else
            jorv::ui::bounce::askDiscardInBox(std::move(answer));
    }
    void chooseFile(const jorv::ui::ChooserRequest& request, std::optional<juce::File> start,
        std::function<void(const juce::File&)> chosen) override
    {
        main.chooseFile(chooser, request, start, std::move(chosen));
    }

    MainComponent& main;
    std::unique_ptr<jorv::ui::FileChooserBox> chooser; // one dialog at a time
};

void MainComponent::buildTakeFlow()
{
    takeLink = std::make_unique<TakeLink>(*this);
    takeFlow = std::make_unique<jorv::ui::TakeFlow>(rig, book, *playerLoads, *takeLink);
}
