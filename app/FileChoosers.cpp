#include "app/FileChoosers.h"

#include "app/Diagnostics.h"
#include "app/WindowFit.h"
#include "platform/Spawn.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace jorv::ui {

namespace {

// The framework's browser dialog, as large as the framework makes it.
constexpr int kChooserDialogWidth = 600;
constexpr int kChooserDialogHeight = 500;
// How often an open desktop dialog is asked for its answer: a few times a second is haste
// enough for a person's click.
constexpr int kDesktopDialogPollMs = 250;

std::map<juce::String, juce::File>& chooserKeptFolders()
{
    static std::map<juce::String, juce::File> folders;
    return folders;
}

bool chooserVariableSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0;
}

int chooserFlags(ChooserRequest::Kind kind)
{
    using B = juce::FileBrowserComponent;
    switch (kind) {
    case ChooserRequest::Kind::openFolder:
        return B::openMode | B::canSelectDirectories;
    case ChooserRequest::Kind::saveFile:
        return B::saveMode | B::canSelectFiles | B::warnAboutOverwriting;
    case ChooserRequest::Kind::openFile:
        break;
    }
    return B::openMode | B::canSelectFiles;
}

} // namespace

juce::File chooserStart(const ChooserRequest& request)
{
    const bool save = request.kind == ChooserRequest::Kind::saveFile;
    const juce::File& proposed = request.start;
    if (proposed != juce::File()) {
        if (proposed.exists())
            return proposed;
        // A file yet to be written (or one gone) starts the chooser in its folder.
        if (request.kind != ChooserRequest::Kind::openFolder && proposed.getParentDirectory().isDirectory())
            return proposed;
    }
    juce::File folder;
    if (const auto it = chooserKeptFolders().find(request.key);
        it != chooserKeptFolders().end() && it->second.isDirectory())
        folder = it->second;
    if (folder == juce::File()) {
        const juce::File music = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
        if (save && !music.isDirectory() && !music.createDirectory())
            diag::log("choosers: could not make " + music.getFullPathName());
        folder = music.isDirectory() ? music : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    }
    return save && request.fileName.isNotEmpty() ? folder.getChildFile(request.fileName) : folder;
}

void rememberChooserFolder(const juce::String& key, const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    chooserKeptFolders()[key] = chosen.getParentDirectory();
}

void forgetChooserFolders()
{
    chooserKeptFolders().clear();
}

bool desktopChoosers()
{
    return (chooserVariableSet("XDG_CURRENT_DESKTOP") || chooserVariableSet("DESKTOP_SESSION"))
        && desktopDialogProgram().has_value();
}

std::optional<DesktopDialogProgram> desktopDialogProgram()
{
    const bool zenity = !jorv::platform::programOnPath("zenity").empty();
    const bool kdialog = !jorv::platform::programOnPath("kdialog").empty();
    const char* kdeSession = std::getenv("KDE_FULL_SESSION");
    if (kdialog && ((kdeSession != nullptr && juce::String(kdeSession).equalsIgnoreCase("true")) || !zenity))
        return DesktopDialogProgram::kdialog;
    if (zenity)
        return DesktopDialogProgram::zenity;
    return std::nullopt;
}

DesktopDialogCommand desktopDialogCommand(
    DesktopDialogProgram program, const ChooserRequest& request, const juce::File& start, juce::uint64 windowId)
{
    const bool save = request.kind == ChooserRequest::Kind::saveFile;
    const bool folders = request.kind == ChooserRequest::Kind::openFolder;
    // The patterns as the framework's chooser keeps them: every file when none are given.
    const juce::String patterns = request.patterns.containsNonWhitespaceChars() ? request.patterns : "*";
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    DesktopDialogCommand command;
    auto& arguments = command.arguments;
    const auto add = [&arguments](const juce::String& argument) { arguments.push_back(argument.toStdString()); };

    if (program == DesktopDialogProgram::kdialog) {
        add("kdialog");
        if (request.title.isNotEmpty())
            add("--title=" + request.title);
        if (windowId != 0) {
            add("--attach");
            add(juce::String(windowId));
        }
        add(save ? "--getsavefilename" : folders ? "--getexistingdirectory" : "--getopenfilename");
        if (start.exists())
            add(start.getFullPathName());
        else if (start.getParentDirectory().exists())
            add(start.getParentDirectory().getFullPathName());
        else
            add((save ? home.getChildFile(start.getFileName()) : home).getFullPathName());
        add("(" + patterns.replaceCharacter(';', ' ') + ")");
        return command;
    }

    add("zenity");
    add("--file-selection");
    if (save)
        add("--confirm-overwrite");
    if (request.title.isNotEmpty())
        add("--title=" + request.title);
    if (save)
        add("--save");
    if (folders)
        add("--directory");
    if (patterns != "*" && patterns != "*.*") {
        juce::StringArray tokens;
        tokens.addTokens(patterns, ";,|", "\"");
        add("--file-filter=" + tokens.joinIntoString(" "));
    }
    // zenity takes the bare file name in its working folder.
    const juce::File folder = start.isDirectory() ? start
        : start.getParentDirectory().exists()     ? start.getParentDirectory()
                                                  : home;
    command.folder = folder.getFullPathName().toStdString();
    if (start.getFileName().isNotEmpty())
        add("--filename=" + start.getFileName());
    // Named, the window it belongs to is the one the dialog shows over.
    if (windowId != 0)
        command.environment.push_back("WINDOWID=" + std::to_string(windowId));
    return command;
}

juce::File desktopDialogAnswer(const std::string& output, int exitCode, const juce::File& folder)
{
    std::string path = output;
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    if (exitCode != 0 || path.empty())
        return {};
    const juce::String text = juce::String::fromUTF8(path.data(), static_cast<int>(path.size()));
    return juce::File::isAbsolutePath(text) ? juce::File(text) : folder.getChildFile(text);
}

namespace {

int& desktopDialogsWaiting()
{
    static int waiting = 0;
    return waiting;
}

} // namespace

DesktopDialogWaits::DesktopDialogWaits()
{
    ++desktopDialogsWaiting();
}

DesktopDialogWaits::~DesktopDialogWaits()
{
    --desktopDialogsWaiting();
}

bool desktopDialogWaits()
{
    return desktopDialogsWaiting() > 0;
}

juce::Rectangle<int> centredOver(juce::Rectangle<int> window, juce::Rectangle<int> screen, int width, int height)
{
    if (!screen.isEmpty()) {
        // A screen with less room than the dialog: the dialog is cut to it rather than
        // reaching past its edges.
        width = std::min(width, screen.getWidth());
        height = std::min(height, screen.getHeight());
    }
    juce::Rectangle<int> placed(window.getCentreX() - width / 2, window.getCentreY() - height / 2, width, height);
    const auto inner = screen.reduced(12);
    if (!screen.isEmpty())
        placed = placed.constrainedWithin(inner.getWidth() >= width && inner.getHeight() >= height ? inner : screen);
    return placed;
}

juce::Rectangle<int> chooserPlacement(
    juce::Rectangle<int> window, juce::Rectangle<int> userArea, const jorv::app::Screen& screen)
{
    // The room the work area leaves the dialog's inside once a frame is put around it.
    const auto room = jorv::app::insideRoom(screen);
    return centredOver(window, room ? *room : userArea, kChooserDialogWidth, kChooserDialogHeight);
}

// The desktop's dialog while it is open: the window it belongs to stops floating before it
// shows (see DesktopDialogWaits) and floats again only once it is answered; its answer is
// handed to the box, and a dialog destroyed unanswered is ended and reaped.
class FileChooserBox::DesktopDialog : private juce::Timer {
public:
    DesktopDialog(
        FileChooserBox& box, DesktopDialogProgram program, const ChooserRequest& request, juce::Component* window)
        : owner(box)
    {
        if (window != nullptr && window->isAlwaysOnTop())
            window->setAlwaysOnTop(false);
        // Shown over the active window, as the framework's native chooser is; asked for only
        // now, as a window that stopped floating is a new window.
        juce::uint64 windowId = 0;
        if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
            windowId = static_cast<juce::uint64>(reinterpret_cast<juce::pointer_sized_uint>(active->getWindowHandle()));
        const auto command = desktopDialogCommand(program, request, box.start, windowId);
        folder = command.folder.empty() ? juce::File::getCurrentWorkingDirectory()
                                        : juce::File(juce::String(command.folder));
        std::string error;
        child = jorv::platform::ChildProgram::start(command.arguments, {command.folder, command.environment}, error);
        if (child == nullptr)
            diag::log("choosers: " + juce::String(error)); // answered as cancelled at the first look
        startTimer(kDesktopDialogPollMs);
    }

private:
    void timerCallback() override
    {
        if (child != nullptr && child->poll())
            return;
        stopTimer();
        const juce::File chosen
            = child != nullptr ? desktopDialogAnswer(child->output(), child->exitCode(), folder) : juce::File();
        FileChooserBox& chooser = owner;
        chooser.desktop.reset(); // this dialog, and its wait, are gone: nothing of it is touched after
        chooser.answer(chosen);
    }

    FileChooserBox& owner;
    juce::File folder; // where a relative answer lies
    DesktopDialogWaits waits;
    std::unique_ptr<jorv::platform::ChildProgram> child; // ended and reaped first when destroyed
};

FileChooserBox::FileChooserBox(const ChooserRequest& request, juce::Component* over, Done onDone)
    : key(request.key)
    , start(chooserStart(request))
    , done(std::move(onDone))
{
    const int flags = chooserFlags(request.kind);
    const std::weak_ptr<bool> token = alive;
    if (const auto program = desktopChoosers() ? desktopDialogProgram() : std::nullopt) {
        desktop = std::make_unique<DesktopDialog>(
            *this, *program, request, over != nullptr ? over->getTopLevelComponent() : nullptr);
        return;
    }

    // The framework's own browser, as its file chooser builds it, in a dialog window placed
    // over the window it belongs to rather than wherever the framework would put it.
    const bool files = request.kind != ChooserRequest::Kind::openFolder;
    const juce::String patterns = request.patterns.containsNonWhitespaceChars() ? request.patterns : "*";
    filter = std::make_unique<juce::WildcardFileFilter>(
        files ? patterns : juce::String(), files ? juce::String() : juce::String("*"), juce::String());
    browserComponent = std::make_unique<juce::FileBrowserComponent>(flags, start, filter.get(), nullptr);
    box = std::make_unique<juce::FileChooserDialogBox>(request.title, juce::String(), *browserComponent,
        request.kind == ChooserRequest::Kind::saveFile,
        browserComponent->findColour(juce::AlertWindow::backgroundColourId), nullptr);

    juce::Component* window = over != nullptr ? over->getTopLevelComponent() : nullptr;
    if (window == nullptr)
        window = juce::TopLevelWindow::getActiveTopLevelWindow();
    juce::Rectangle<int> windowArea;
    juce::Rectangle<int> screen;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (window != nullptr && !window->getScreenBounds().isEmpty()) {
        windowArea = window->getScreenBounds();
        if (const auto* display = displays.getDisplayForRect(windowArea))
            screen = display->userArea;
    } else if (const auto* display = displays.getPrimaryDisplay()) {
        screen = display->userArea;
        windowArea = screen;
    }
    box->setBounds(chooserPlacement(
        windowArea, screen, screen.isEmpty() ? jorv::app::Screen {} : jorv::app::screenNear(windowArea)));
    box->enterModalState(true, juce::ModalCallbackFunction::create([this, token](int result) {
        if (token.expired())
            return;
        juce::File chosen;
        if (result != 0 && browserComponent->getNumSelectedFiles() > 0)
            chosen = browserComponent->getSelectedFile(0);
        // Answered: off the screen, though its owner may keep this chooser until the next one.
        box->setVisible(false);
        answer(chosen);
    }),
        false);
}

FileChooserBox::~FileChooserBox()
{
    alive.reset();
    desktop.reset();
    if (box != nullptr)
        box->exitModalState(0);
    box.reset();
    browserComponent.reset();
}

void FileChooserBox::answer(const juce::File& chosen)
{
    rememberChooserFolder(key, chosen);
    // The owner may replace this chooser from its answer: nothing of it is touched after.
    const Done call = done;
    if (call)
        call(chosen);
}

} // namespace jorv::ui
