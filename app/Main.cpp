// The program: one window, for now empty, and the launch line in the diagnostics log.
#include "app/Diagnostics.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

class MainWindow final : public juce::DocumentWindow {
public:
    explicit MainWindow(const juce::String& name)
        : DocumentWindow(name, juce::Colour(0xff1b1d21), DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(new juce::Component(), false);
        setResizable(true, false);
        setResizeLimits(1100, 640, 32000, 32000);
        centreWithSize(1420, 900);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class JorvStudioApplication final : public juce::JUCEApplication {
public:
    const juce::String getApplicationName() override { return "Jorv Studio"; }
    const juce::String getApplicationVersion() override { return JORV_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        window_ = std::make_unique<MainWindow>(getApplicationName());
        jorv::ui::diag::logLaunch("app");
    }

    void shutdown() override
    {
        window_.reset();
        jorv::ui::diag::log("quit: device closed, shutdown complete");
    }

private:
    std::unique_ptr<MainWindow> window_;
};

} // namespace

START_JUCE_APPLICATION(JorvStudioApplication)
