/*
 * Builds the guide's seven cards into the overlay's step list and gives them callbacks: onEnter
 * opens what a card talks about, onLeave closes it again, onNext acts on the button. The callbacks
 * capture this object and reach the overlay and the host by reference, so all three must live as
 * long as the steps can run. build has to come before start. Two cards still change afterwards:
 * pickKeysCard swaps the second one's text, and the producer card sets its button label each time
 * it is entered.
 */
#include "ui/hub/GuideFlow.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "automation/hooks/HookValues.h"

#include <utility>

namespace jorv::ui {
namespace {

using GuideStep = GuideOverlay::Step;

constexpr const char* kGuideBrief = "warm lo-fi hip-hop with dusty drums and soft keys";

juce::String guideText(const char* utf8)
{
    // The card texts are UTF-8 and not all plain ASCII (the players card holds the bytes of two
    // angle marks), so the encoding is named instead of using the String constructor for plain
    // char text.
    return juce::String(juce::CharPointer_UTF8(utf8));
}

constexpr const char* kGuideKeysCard
    = "In the window that opened: UNLOCK AI SETTINGS, then AI SETUP > API KEY (GET A KEY "
      "fetches one). Then CHOOSE FOLDER, point it at your samples, press ANALYZE. Close "
      "the window to carry on.";
// With no keyring the AI page stays locked and keeps no key; samples need none.
constexpr const char* kGuideNoKeyringCard
    = "No keyring runs on this computer, so the AI page stays locked and keeps no key (it says what to start). "
      "Your samples need no key: open SAMPLES (Ctrl+L), press + ADD PACK and pick a folder of samples; they are "
      "tagged by their names. Close the window to carry on.";

// Two rectangles joined into the smallest one holding both; either alone when the other is
// empty.
juce::Rectangle<int> guideJoin(juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnion(b);
}

// A step's entry line, "guide: step N" (1-based).
std::function<void()> guideEntered(int n)
{
    return [n] { diag::log("guide: step " + juce::String(n)); };
}

} // namespace

GuideFlow::GuideFlow(GuideOverlay& o, GuideHost& h)
    : overlay(o)
    , host(h)
{
}

bool GuideFlow::dueAtStart(
    const std::optional<std::string>& guideHook, const std::optional<std::string>& noWelcomeHook, bool seen)
{
    const bool off = hooks::equalsIgnoringCase(guideHook.value_or(std::string()), "off");
    // Only the first character counts, so "1" and "10" both hold the guide back, while "0" and an
    // empty value do not. The empty test must come before front(), which is undefined on an empty
    // string.
    const bool noWelcome = noWelcomeHook && !noWelcomeHook->empty() && noWelcomeHook->front() == '1';
    return !off && !noWelcome && !seen;
}

void GuideFlow::build()
{
    // Clearing first lets build run again without doubling the cards. The order below is relied on
    // elsewhere: kKeysStep is index 1, the producer card writes to index 3, and each card logs its
    // own fixed number.
    overlay.steps.clear();
    overlay.steps.push_back(welcomeStep());
    overlay.steps.push_back(foldersStep());
    overlay.steps.push_back(masterStep());
    overlay.steps.push_back(producerStep());
    overlay.steps.push_back(snapshotsStep());
    overlay.steps.push_back(playersStep());
    overlay.steps.push_back(doneStep());
    // The guide's end is logged too, so a run can be followed in the log.
    overlay.onFinished = [this] {
        // Undoes what start set, so running covers the time from start to the overlay's end
        // callback.
        running = false;
        diag::log("guide: ended");
        host.focusWindow();
    };
}

std::function<juce::Rectangle<int>()> GuideFlow::barCells(const char* first, const char* second) const
{
    // The cells are looked up at each call, so the target follows the bar's present layout. The
    // bare pointers are kept in the function: pass string literals, as the callers here do.
    return [this, first, second] { return guideJoin(host.masterBarCell(first), host.masterBarCell(second)); };
}

GuideStep GuideFlow::welcomeStep()
{
    GuideStep welcome;
    welcome.title = "WELCOME TO JORV STUDIO";
    welcome.text = guideText("Seven short steps: your key and folders, the MASTER row, the producer, SNAPSHOTS and the "
                             "players. Settings live in the Settings menu at the top of the window, or press Ctrl+, "
                             "(Ctrl comma). The arrow keys walk this; Esc leaves it; Settings > GENERAL plays it "
                             "again.");
    welcome.placement = 1;
    welcome.onEnter = guideEntered(1);
    return welcome;
}

GuideStep GuideFlow::foldersStep()
{
    GuideStep folders;
    folders.title = "YOUR KEY AND YOUR FOLDERS";
    folders.text = guideText(kGuideKeysCard);
    folders.placement = 2;
    // The text set above is only the default. The card is picked again on entry, after the
    // settings are opened, because the keyring answer can differ from what it was when the steps
    // were built.
    folders.onEnter = [this, log = guideEntered(2)] {
        log();
        host.openAiSettings();
        pickKeysCard();
    };
    folders.onLeave = [this] { host.hideSettings(); };
    return folders;
}

GuideStep GuideFlow::masterStep()
{
    GuideStep master;
    master.title = "THE MASTER ROW";
    master.text
        = guideText("The band's clock. Play and stop, the MASTER BPM every loop follows, the KEY and SCALE every "
                    "pitched player is tuned to, and a CLICK with its own level. Move these and all eight "
                    "players follow.");
    master.placement = 0;
    master.target = barCells("play", "SCALE");
    master.onEnter = guideEntered(3);
    return master;
}

GuideStep GuideFlow::producerStep()
{
    GuideStep brief;
    brief.title = "THE PRODUCER";
    brief.text = guideText("Describe the track you want and press CREATE: the producer picks samples from your "
                           "folders and writes the parts. The mark beside CREATE opens CREATE SETTINGS - a whole "
                           "song, 3 fills, its own BPM and key by default.");
    brief.placement = 0;
    brief.target = barCells("prompt", "CREATE");
    brief.onEnter = [this, log = guideEntered(4)] {
        log();
        // The answer is taken once, on entry, and kept for onNext, so the button does what its
        // label says even if the library changes while the card is up.
        createOnNext = host.libraryHasRows();
        const juce::String label = createOnNext ? "CREATE" : "NEXT";
        // The local step has long been handed to the overlay, so the label goes into the overlay's
        // own copy; index 3 must match this card's place in build. The button gets the word
        // directly as well, and resized lays things out for it.
        overlay.steps[3].nextLabel = label;
        overlay.nextButton.word = label;
        overlay.nextButton.repaint();
        overlay.resized();
    };
    brief.onNext = [this] {
        // With an empty library the button only moves on. Otherwise the same brief is put in the
        // prompt line and built, so the user sees the words the track came from.
        if (!createOnNext)
            return;
        host.showBrief(kGuideBrief);
        host.buildTrack(kGuideBrief);
    };
    return brief;
}

GuideStep GuideFlow::snapshotsStep()
{
    GuideStep snapshots;
    snapshots.title = "SNAPSHOTS";
    snapshots.text
        = guideText("Every part the producer writes lands here as a row: the song's sections, one cell each, "
                    "then FILLS and TRANSITIONS. Press a cell to jump to that moment; the row's play runs it "
                    "as a song.");
    snapshots.placement = 3;
    snapshots.target = [this] { return host.scenesArea(); };
    snapshots.onEnter = [this, log = guideEntered(5)] {
        log();
        // The host offers only a toggle, so the state is checked first; without that, a panel
        // already open would be closed on entry.
        if (!host.scenesShown())
            host.toggleScenes();
        // The arrow keys and Esc work the guide, so the overlay takes the keyboard after the panel
        // has been opened.
        overlay.grabKeyboardFocus();
    };
    snapshots.onLeave = [this] {
        // The panel is closed on the way out whether this step opened it or it was open before.
        if (host.scenesShown())
            host.toggleScenes();
    };
    return snapshots;
}

GuideStep GuideFlow::playersStep()
{
    GuideStep players;
    players.title = "THE PLAYERS";
    players.text
        = guideText("Eight players, and this is one's top row: its number, the sample's name, \xe2\x80\xb9 "
                    "\xe2\x80\xba to walk the crate of picks the producer left, then its engine: LOOP, 1-SHOT, "
                    "SLICE, SYNTH or KIT. BPM and STRETCH follow the master.");
    players.placement = 0;
    players.target = [this] { return host.firstStripTopRow(); };
    players.onEnter = guideEntered(6);
    return players;
}

GuideStep GuideFlow::doneStep()
{
    GuideStep done;
    done.title = "THAT IS THE WHOLE INSTRUMENT";
    done.text = guideText("Type, press CREATE, play. Everything else on screen shapes what that gave you. To walk this "
                          "again: Settings > GENERAL > WATCH IT AGAIN. Now go make something.");
    done.placement = 1;
    done.nextLabel = "DONE";
    done.onEnter = guideEntered(7);
    return done;
}

void GuideFlow::pickKeysCard()
{
    // Can be called before build, when the list is still empty; the index is only used once the
    // second card exists.
    if (overlay.steps.size() <= static_cast<std::size_t>(kKeysStep))
        return;
    const bool noKeyring = host.noKeyring();
    const juce::String text = guideText(noKeyring ? kGuideNoKeyringCard : kGuideKeysCard);
    auto& step = overlay.steps[static_cast<std::size_t>(kKeysStep)];
    // This runs both on entry and when the lock is answered; an unchanged card causes no second
    // log line and no new layout.
    if (step.text == text)
        return;
    step.text = text;
    diag::log(noKeyring ? "guide: step 2 shows the way without a keyring" : "guide: step 2 shows the key card");
    // Only a card on screen needs a new layout now; otherwise the stored text is enough.
    if (overlay.isActive() && overlay.currentStep() == kKeysStep) {
        overlay.resized();
        overlay.repaint();
    }
}

void GuideFlow::start(int step)
{
    auto& prefs = GeneralPrefs::current();
    if (!prefs.guideSeen) {
        // Saved before the first card shows, so a guide left halfway still counts as seen. Later
        // runs find the flag set and write nothing.
        prefs.guideSeen = true;
        prefs.save();
    }
    diag::log("guide: start at step " + juce::String(step + 1));
    // Set before the overlay starts, so whatever the overlay calls while starting already finds it
    // true.
    running = true;
    overlay.start(step);
}

} // namespace jorv::ui
