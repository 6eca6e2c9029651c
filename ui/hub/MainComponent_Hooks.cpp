// The scripted start-up hooks on the main window: the window's side of the hook table
// (ui/hub/StartupHooks), reached by runStartupHooks from the constructor. Each operation
// the table asks for is done here with what the window has; an operation whose panel does
// not exist yet keeps the table's silent default. Deferred actions hold a SafePointer to
// the window and do nothing once it is gone.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "ui/hub/StartupHooks.h"
#include "ui/settings/SettingsWindow.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace hooks = jorv::ui::hooks;

namespace {

// Hook values are bytes: UTF-8 when they are valid UTF-8, otherwise one character a byte.
juce::String hookText(const std::string& bytes)
{
    if (juce::CharPointer_UTF8::isValidString(bytes.data(), static_cast<int>(bytes.size())))
        return juce::String(juce::CharPointer_UTF8(bytes.c_str()));
    juce::String latin;
    for (unsigned char c : bytes)
        latin += static_cast<juce::juce_wchar>(c);
    return latin;
}

} // namespace

juce::File MainComponent::hookFile(const std::string& path)
{
    if (path.empty())
        return {};
    // A full path, "~" standing for the home folder; anything else is taken from the
    // working folder rather than handed to the framework as a broken absolute path.
    return juce::File::getCurrentWorkingDirectory().getChildFile(hookText(path));
}

struct MainComponent::HookTarget final : hooks::Target {
    explicit HookTarget(MainComponent& m)
        : main(m)
    {
    }

    MainComponent& main;

    jorv::PlayerState* player(int p) const
    {
        if (p < 0 || p >= hooks::kPlayers)
            return nullptr;
        return main.rig.engine.players[static_cast<std::size_t>(p)].get();
    }

    void log(const std::string& line) override { jorv::ui::diag::log(hookText(line)); }

    bool isFile(const std::string& path) const override
    {
        // A regular file: a FIFO or a device named like a sound file must not hang the window.
        const juce::File f = hookFile(path);
        struct stat st { };
        return f != juce::File() && ::stat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // Players' plain settings, read and smoothed by the audio thread.
    void setMode(int p, int mode) override
    {
        if (auto* s = player(p))
            s->mode.set(mode);
    }
    void setRepitch(int p, bool repitch) override
    {
        if (auto* s = player(p))
            s->pitchMode.set(repitch);
    }
    void setSampleBpm(int p, float bpm) override
    {
        if (auto* s = player(p)) {
            s->sampleBpm.set(bpm);
            s->bpmManual.set(true);
        }
    }
    void setPitch(int p, float semitones) override
    {
        if (auto* s = player(p))
            s->pitchSemitones.set(semitones);
    }
    void setLoopLength(int p, int lengthX100) override
    {
        if (auto* s = player(p))
            s->loopLengthBarsX100.set(lengthX100);
    }
    void setRail(int p, const hooks::RailSettings& r) override
    {
        auto* s = player(p);
        if (s == nullptr)
            return;
        s->eq.highGainDb.set(r.highDb);
        s->eq.midGainDb.set(r.midDb);
        s->eq.lowGainDb.set(r.lowDb);
        s->eq.hpFreq.set(r.hpHz);
        s->eq.lpFreq.set(r.lpHz);
        s->delaySend.set(r.delay);
        s->reverbSend.set(r.reverb);
        s->drive.set(r.drive);
        s->sidechainAmount.set(r.sidechain);
    }
    void setSlice(int p, const hooks::Slice& slice) override
    {
        auto* s = player(p);
        if (s == nullptr)
            return;
        s->mode.set(static_cast<std::int32_t>(jorv::PlayMode::Slice));
        s->linkSL.set(false);
        s->sliceType.set(slice.type);
        if (slice.gridDiv32)
            s->sliceGridDiv32.set(*slice.gridDiv32);
        if (slice.transientAmount)
            s->transientAmount.set(*slice.transientAmount);
    }
    int modeOf(int p) const override
    {
        const auto* s = player(p);
        return s != nullptr ? s->mode.get() : 0;
    }
    void startTransport() override { main.rig.transport.setPlaying(true); }
    void requestStart(int p) override
    {
        if (auto* s = player(p))
            s->launchCommand.store(1, std::memory_order_relaxed);
    }

    // Master recording.
    bool canRecordMaster() const override { return main.rig.canRecordMaster(); }
    void setBounceTarget(const std::string& path) override { main.bounce = hookFile(path); }
    void toggleMasterRecord() override { main.toggleMasterRecord(); }

    // The settings window.
    void openSettings(int page) override
    {
        main.ensureSettings();
        auto& window = *main.settings;
        window.projectsPage().refresh();
        const int tab
            = window.pageToTab[static_cast<std::size_t>(std::clamp(page, 0, jorv::ui::SettingsWindow::kPages - 1))];
        window.tabBar().setCurrentTabIndex(std::max(tab, 0), true);
        window.show();
    }
    void openRenderPage(int mode) override
    {
        (void)mode; // the render page's rows are not built yet
        openSettings(hooks::kRenderPage);
    }

    // Routing.
    void setMidiOpenDevices(const std::vector<std::string>& names) override
    {
        main.rig.midiMatrix.setOpenDevices(names);
    }
    void glueMidi(const hooks::MidiGlue& glue) override
    {
        auto& matrix = main.rig.midiMatrix;
        matrix.links[static_cast<std::size_t>(glue.player)] = {true, {}, glue.channel};
        matrix.republish();
    }
    void glueInput(const hooks::InputGlue& glue) override
    {
        auto& matrix = main.rig.inputMatrix;
        // The routing resolves against the device's inputs, and a later change of their
        // count releases every glued row: the count is told first, as the timer's poll would.
        matrix.setDeviceInputCount(main.rig.deviceInputChannels());
        const auto row = static_cast<std::size_t>(glue.row);
        matrix.links[row].follows = false;
        matrix.links[row].source = {glue.first, glue.stereo};
        matrix.reroute(); // re-resolves every row and tells the change callback
        matrix.glued[row].set(true);
    }
};

class MainComponent::HookLater final : public hooks::Later {
public:
    explicit HookLater(MainComponent& m)
        : safe(&m)
    {
    }

    void async(hooks::Action action) override { juce::MessageManager::callAsync(guarded(std::move(action))); }
    void secondTurn(hooks::Action action) override
    {
        juce::MessageManager::callAsync([next = guarded(std::move(action))] { juce::MessageManager::callAsync(next); });
    }
    void after(int ms, hooks::Action action) override
    {
        juce::Timer::callAfterDelay(std::max(ms, 0), guarded(std::move(action)));
    }

private:
    std::function<void()> guarded(hooks::Action action) const
    {
        return [safe = safe, action = std::make_shared<hooks::Action>(std::move(action))] {
            if (auto* self = safe.getComponent()) {
                HookTarget target(*self);
                (*action)(target);
            }
        };
    }

    juce::Component::SafePointer<MainComponent> safe;
};

void MainComponent::runStartupHooks()
{
    HookTarget target(*this);
    HookLater later(*this);
    hooks::run(hooks::processEnvironment(), target, later);
}
