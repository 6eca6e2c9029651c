// Where the main window puts its panels: plain arithmetic on the window's width and height
// and on which panels exist or show, so it is tested as numbers.
//
// Every rectangle is (x, y, width, height) in the window's content; a panel that is not
// placed gets an empty rectangle.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace jorv::ui::hub {

struct LayoutIn {
    int width = 0;
    int height = 0;
    bool scenesVisible = false;
    int gridRows = -1; // the scenes panel's grid; -1: no grid
    int gridColumns = -1;
    bool shareVisible = false;
    bool createVisible = false;
    bool recoveryBar = false;
    int editWordWidth = 0; // "EDIT" in the bold 8-point mono font, rounded up
    bool samplesTab = false;
    bool samplesVisible = false;
    bool tracksVisible = false;
    bool mixerVisible = false;
    bool editOpen = false; // the edit window shows a strip
};

struct LayoutOut {
    juce::Rectangle<int> whole; // the overlays
    juce::Rectangle<int> scenes, share, create;
    juce::Rectangle<int> masterBar, recoveryBar;
    juce::Rectangle<int> editTab, masterFx;
    juce::Rectangle<int> samplesTab, samples, tracks;
    juce::Rectangle<int> stripArea, mixer, editWindow;
    std::array<juce::Rectangle<int>, 8> strips;
};

inline constexpr int kMasterBarHeight = 52;
inline constexpr int kRecoveryBarHeight = 34;
inline constexpr int kBottomRowHeight = 81;
inline constexpr int kSamplesTabWidth = 16;
inline constexpr int kEditMinHeight = 210;

// The scenes panel's size for a grid (rows and columns; -1 when there is none), before it
// is clamped to the window.
juce::Point<int> scenesPanelSize(int rows, int columns);

LayoutOut layOut(const LayoutIn& in);

} // namespace jorv::ui::hub
