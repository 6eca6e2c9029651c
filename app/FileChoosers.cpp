#include "app/FileChoosers.h"

#include "app/Diagnostics.h"
#include "app/WindowFit.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace jorv::ui {

namespace {

// The framework's browser dialog, as large as the framework makes it.
constexpr int kChooserDialogWidth = 600;
constexpr int kChooserDialogHeight = 500;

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
        && juce::FileChooser::isPlatformDialogAvailable();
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

FileChooserBox::FileChooserBox(const ChooserRequest& request, juce::Component* over, Done onDone)
    : key(request.key)
    , start(chooserStart(request))
    , done(std::move(onDone))
{
    const int flags = chooserFlags(request.kind);
    const std::weak_ptr<bool> token = alive;
    if (desktopChoosers()) {
        // The window it belongs to stops floating now, before the dialog shows (see
        // DesktopDialogWaits), and floats again only once the dialog is answered.
        waiting = std::make_unique<DesktopDialogWaits>();
        juce::Component* window = over != nullptr ? over->getTopLevelComponent() : nullptr;
        if (window != nullptr && window->isAlwaysOnTop())
            window->setAlwaysOnTop(false);
        native = std::make_unique<juce::FileChooser>(request.title, start, request.patterns, true, false, nullptr);
        native->launchAsync(flags, [this, token](const juce::FileChooser& chooser) {
            if (token.expired())
                return;
            waiting.reset();
            answer(chooser.getResult());
        });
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
