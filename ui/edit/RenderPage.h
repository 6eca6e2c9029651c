// The RENDER page of the settings window: the 24 players, each marked for RENDER (bounced to
// a WAV file at the project tempo) or COPY (its sample file copied unchanged), a destination
// folder, and one action button that starts the batch and reads STOP while it runs. Outside
// callers (the CREATE panel's render row) render, copy or export MIDI parts of given players
// through `renderPlayers` and get the written files back. The work runs on a RenderWorker;
// the page builds its jobs, shows its progress and hands over its results. Message thread.
#pragma once

#include "app/FileChoosers.h"
#include "app/widgets/Icons.h"
#include "app/widgets/PageStack.h"
#include "app/widgets/Pill.h"
#include "jorv/engine/SessionData.h"
#include "services/edit/RenderKind.h"
#include "ui/edit/RenderWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace jorv {
struct Engine;
struct Transport;
struct KitSet;
struct SampleData;
} // namespace jorv

namespace jorv::stems {
struct StemSet;
}

namespace jorv::ui {

class RenderPage : public juce::Component, public ContentHeight, private juce::Timer {
public:
    using Worker = RenderWorker;
    static constexpr int kPlayers = 24;

    enum Mode : int { none = 0, render = 1, copy = 2 };

    // The part of a song a TRACK player plays, as the main window reports it.
    struct TrackSpan {
        double bpm = 0.0; // the song's analysed tempo, 0 unknown
        double firstDownbeatSec = 0.0;
        int startBar = 0;
        double startSec = 0.0; // used when bpm is 0
        bool loop = false;
        double loopFromBar = 0.0, loopToBar = 0.0;
    };

    class Row : public juce::Component {
    public:
        explicit Row(int player);
        void paint(juce::Graphics& g) override;
        void resized() override;

        int index = 0;
        bool loaded = false;
        bool canCopy = false;
        juce::String name;
        juce::String detail;
        Pill renderPill {"RENDER", juce::Colours::green};
        Pill copyPill {"COPY", juce::Colours::blue};
    };

    using Done = std::function<void(const juce::StringArray& files, const juce::String& message)>;

    RenderPage(jorv::Engine& engine, jorv::Transport& transport);
    ~RenderPage() override;

    // Set by the main window when it builds the settings window; all may be empty.
    std::function<jorv::SessionData()> captureSession;
    std::function<std::shared_ptr<const jorv::SampleData>(int)> sampleOf;
    std::function<std::shared_ptr<const jorv::KitSet>(int)> kitOf;
    std::function<juce::String(int)> nameOf;
    std::function<juce::String(int)> pathOf;
    std::function<int(int)> stemMaskOf;
    std::function<bool(int)> stemMemoryFull;
    std::function<std::shared_ptr<const jorv::stems::StemSet>(int)> stemsOf;
    std::function<bool()> stemsPreparing;
    std::function<std::optional<TrackSpan>(int)> trackSpanOf;
    Done onDone; // the result callback of the batch in progress

    // Re-reads every row from the players.
    void refresh();
    void refreshAction();
    void setAll(Mode mode);
    // Launches the rows that have a mode (no callback); nothing when none has.
    void start();
    // For outside callers: every player gets `kind`. False (and `done` told why) when a batch
    // is running or nothing could start.
    bool renderPlayers(const std::vector<int>& players, RenderKind kind, Done done);
    bool launch(const std::vector<int>& players, const std::vector<RenderKind>& kinds, Done done);
    void chooseFolder();
    // The detail of a TRACK player: "LOOP 4.00 BAR" or "SONG m:ss" at the project tempo.
    static juce::String trackLabel(const TrackSpan& span, const jorv::SampleData& sample, double projectBpm);

    // True while a worker exists and has not finished.
    bool running() const;
    // Quitting: cancels a running batch (an unfinished file is deleted) and joins its thread.
    void stopForQuit();

    // The folder file "render-folder.txt" in the support folder.
    static juce::File folderFile();
    static juce::File defaultFolder();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    jorv::Engine& engine;
    jorv::Transport& transport;
    std::array<Mode, kPlayers> modes {};
    std::array<std::unique_ptr<Row>, kPlayers> rows;
    juce::File folder;
    juce::Viewport viewport;
    juce::Component rowsBox;
    IconButton folderButton;
    IconButton allRender;
    IconButton allCopy;
    IconButton noneButton;
    IconButton actionButton;
    IconButton showFolderButton;
    std::unique_ptr<FileChooserBox> folderChooser;
    std::unique_ptr<Worker> worker;
    juce::Rectangle<int> destinationLabel, playersLabel, explainArea, statusArea;

private:
    void timerCallback() override;
    void pressRow(int player, Mode pill);
    void syncPills(Row& row) const;
    void setFolder(const juce::File& f);
};

} // namespace jorv::ui
