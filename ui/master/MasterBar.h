// Stand-in for the master bar across the top of the window: the callbacks the main window
// sets, the prompt line and the two buttons beside CREATE that a window-wide press is
// compared with, the status the prompt line shows, and the calls the interface timer makes.
// It draws nothing yet.
#pragma once

#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "jorv/engine/state/Transport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace jorv::ui {

// The prompt line: a text editor for typed briefs.
class PromptBar : public juce::Component {
public:
    PromptBar() { addAndMakeVisible(editor); }
    juce::TextEditor editor;
};

// The CREATE settings button, with the mark it shows while the settings are changed.
class BuildButton : public juce::Component, public juce::SettableTooltipClient {
public:
    bool mark = false;
};


class MasterBar : public juce::Component {
public:
    explicit MasterBar(jorv::Transport& t)
        : transport(t)
    {
        addAndMakeVisible(prompt);
        addAndMakeVisible(buildButton);
        addAndMakeVisible(snapshotsButton);
        addChildComponent(gearButton);
        buildButton.setTooltip("Create settings: what the next CREATE may touch");
        snapshotsButton.setTooltip("Snapshots: save this moment, jump back to it on the bar");
    }

    // The chord screen's callbacks.
    struct ChordScreen {
        std::function<void(int)> onStepProgression; // direction
        std::function<void(int)> onChooseOption; // option index
    };

    // Shows the status in the prompt line: "DROPPED " and the count while blocks are
    // dropped, else the status text.
    void sayInPrompt()
    {
        ++promptSays;
        promptText = droppedCount != 0 ? "DROPPED " + juce::String(droppedCount) : statusText;
    }
    void poll() { }
    void layOut() { }
    // The project key: root 0-11 and the mood word ("minor", "major", "dorian", "phrygian",
    // "mixolydian"; another word reads as minor).
    void setKeyAndMood(int root, const juce::String& moodWord)
    {
        static const char* const kMoods[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};
        keyRoot = ((root % 12) + 12) % 12;
        mood = 0;
        for (int i = 0; i < 5; ++i)
            if (moodWord == kMoods[i])
                mood = i;
    }
    void setClick(bool on) { clickOn = on; }
    // The SNAPSHOT toggle shows the scenes panel open or closed.
    void setScenesOpen(bool open) { scenesOpen = open; }
    // The MIX toggle shows the mixer open or closed.
    void setMixerOpen(bool open) { mixerOpen = open; }
    // Shows bank 0-2 and calls the bank callback; another value is ignored.
    void setBank(int b)
    {
        if (b < 0 || b > 2)
            return;
        if (onBankChanged)
            onBankChanged(b);
    }
    // A named cell's place in the bar (the guide points at them); none while nothing is drawn.
    juce::Rectangle<int> cellBounds(const juce::String&) const { return {}; }

    std::function<void(int)> onBankChanged;
    std::function<void(bool)> onClickOn;
    std::function<void(float)> onClickLevel;
    std::function<void()> onOpenSettings;
    std::function<void(int, int)> onKeyChanged;
    std::function<void(const juce::String&)> onBuild;
    std::function<void()> onToggleScenes;
    std::function<void()> onToggleCreate;
    std::function<void()> onToggleMixer; // the MIX toggle
    std::function<void(int)> onBankPill; // a bank pill pressed, before its bank is shown
    ChordScreen chordScreen;

    jorv::Transport& transport;
    PromptBar prompt;
    BuildButton buildButton;
    IconButton snapshotsButton {juce::String(juce::CharPointer_UTF8("\xe2\x96\xa3")), 13.0f, theme::blue}; // the snapshots button beside it
    juce::Component gearButton;

    juce::String statusText;
    juce::Colour statusColour = theme::green;
    std::int64_t droppedCount = 0;
    juce::String deviceText;
    juce::String promptText; // what the prompt line shows
    int keyRoot = 0; // 0-11
    int mood = 0; // 0 minor, 1 major, 2 dorian, 3 phrygian, 4 mixolydian
    bool keyAuto = false; // the AUTO key toggle
    bool clickOn = false;
    bool scenesOpen = false;
    bool mixerOpen = false;
    int promptSays = 0; // times the status was put into the prompt line
};

} // namespace jorv::ui
