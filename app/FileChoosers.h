// Every open and save dialog of the program: where it starts, which dialog shows it and
// where that dialog stands.
//
// Where a chooser starts: the file or folder its caller proposes, when that (or, for a file,
// its folder) exists; else the folder this chooser was last answered in during this run,
// while it exists; else the Music folder (~/Music) with the caller's proposed file name, if
// any. A save makes the Music folder when it is missing (it is about to be written); an open
// chooser starts at home instead.
//
// Which dialog: in a desktop session (XDG_CURRENT_DESKTOP or DESKTOP_SESSION set) with zenity
// or kdialog installed, the desktop's own; otherwise the framework's file browser in a dialog
// window centred over the window the chooser belongs to. The desktop's dialog is the one the
// framework's native chooser would show, with the same arguments, but started by our launcher
// (platform/Spawn.h): the framework forks to start it, and after a fork the audio callback
// faults once on every page it writes. Its answer is polled on the message thread a few times
// a second while it is open, and not at all otherwise.
//
// Message thread only.
#pragma once

#include "app/WindowFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui {

struct ChooserRequest {
    enum class Kind { openFile, openFolder, saveFile };

    juce::String key; // names the chooser ("pack", "project", ...): its last folder is kept under it
    juce::String title;
    Kind kind = Kind::openFile;
    juce::String patterns; // "*.csv" or "*.wav;*.aif"; empty: every file
    juce::File start; // the caller's proposal; empty: the chooser's last folder, else Music
    juce::String fileName; // a save's proposed name, put in that folder when `start` is empty
};

// The file or folder a chooser of `request` starts at (the rule above).
juce::File chooserStart(const ChooserRequest& request);

// Keeps the folder an answer of the chooser `key` was picked in: a chosen file's folder, a
// chosen folder's parent. An empty answer keeps nothing.
void rememberChooserFolder(const juce::String& key, const juce::File& chosen);
// Forgets every kept folder (tests).
void forgetChooserFolders();

// Whether the desktop's own dialog is used (a desktop session and zenity or kdialog).
bool desktopChoosers();

enum class DesktopDialogProgram { zenity, kdialog };
// The desktop's dialog program: kdialog in a KDE session (KDE_FULL_SESSION=true) or without
// zenity, else zenity; none when neither is on PATH.
std::optional<DesktopDialogProgram> desktopDialogProgram();

// How the desktop's dialog is started for a request starting at `start` over the window
// `windowId` (0: none). Outside text (a title, a name, the patterns) is always an argument
// of its own.
struct DesktopDialogCommand {
    std::vector<std::string> arguments;
    std::string folder; // its working folder (zenity reads a bare file name in it); empty: ours
    std::vector<std::string> environment; // "NAME=value" set for it
};
DesktopDialogCommand desktopDialogCommand(
    DesktopDialogProgram program, const ChooserRequest& request, const juce::File& start, juce::uint64 windowId);

// The file a desktop dialog answered with its output (the path and a line end) and its exit
// code; a relative path is taken in `folder`. Cancelled (any exit but 0) or nothing said: an
// empty file.
juce::File desktopDialogAnswer(const std::string& output, int exitCode, const juce::File& folder);

// The desktop's dialog is another program's window: while one waits for an answer, no
// window of this program may float over it (a window that stops floating then is made anew
// above every other window, the dialog too, so it must stop before the dialog shows). A
// dialog counts as waiting while one of these lives.
class DesktopDialogWaits {
public:
    DesktopDialogWaits();
    ~DesktopDialogWaits();
    DesktopDialogWaits(const DesktopDialogWaits&) = delete;
    DesktopDialogWaits& operator=(const DesktopDialogWaits&) = delete;
};
// Whether a desktop dialog of this program waits for an answer.
bool desktopDialogWaits();

// A `width` x `height` dialog centred over `window` (screen coordinates), kept 12 px inside
// `screen` when the screen is known (not empty) and large enough, else inside `screen` and
// cut to it where the screen is smaller than the dialog.
juce::Rectangle<int> centredOver(juce::Rectangle<int> window, juce::Rectangle<int> screen, int width, int height);

// Where the framework's own chooser dialog goes over `window`: centred over it in the room
// `screen`'s work area leaves its inside (frame taken off), or in `userArea` without a work
// area.
juce::Rectangle<int> chooserPlacement(
    juce::Rectangle<int> window, juce::Rectangle<int> userArea, const jorv::app::Screen& screen);

// One chooser on screen. Destroying it closes a dialog still open, and its answer is then
// never delivered.
class FileChooserBox {
public:
    // The chosen file or folder, or an empty file when the chooser was cancelled.
    using Done = std::function<void(const juce::File&)>;

    // Shows the chooser over the window holding `over` (null: over the active window).
    FileChooserBox(const ChooserRequest& request, juce::Component* over, Done done);
    ~FileChooserBox();
    FileChooserBox(const FileChooserBox&) = delete;
    FileChooserBox& operator=(const FileChooserBox&) = delete;

    const juce::File& startedAt() const { return start; }
    // The framework's own dialog window when it shows the chooser (null with the desktop's).
    juce::ResizableWindow* dialog() const { return box.get(); }
    juce::FileBrowserComponent* browser() const { return browserComponent.get(); }

private:
    class DesktopDialog;

    void answer(const juce::File& chosen);

    juce::String key;
    juce::File start;
    Done done;
    std::unique_ptr<DesktopDialog> desktop; // while the desktop's dialog is open
    std::unique_ptr<juce::WildcardFileFilter> filter;
    std::unique_ptr<juce::FileBrowserComponent> browserComponent;
    std::unique_ptr<juce::FileChooserDialogBox> box;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
