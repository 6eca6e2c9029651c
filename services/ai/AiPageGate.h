// The gate in front of the settings window's AI page: the page shows its key fields only
// after the device owner is confirmed, which here means that the keyring holding the keys is
// unlocked (localauth::authenticate). It asks once at a time; once the answer is yes the page
// stays open for the rest of the run; a no (a refused or cancelled prompt, no Secret
// Service) keeps it closed, logs "ai settings: unlock refused or cancelled" and says why:
// the owner could not be confirmed, or no keyring runs here and which one to start. A no to
// the user's own press of UNLOCK AI SETTINGS also leaves an answer line, counting the
// presses, so every press shows its result. It never fails open.
//
// Message thread. The page owns one and draws from state() and notice().
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace jorv::ui {

class AiPageGate {
public:
    // Asks the owner; calls its second argument later, on the message thread.
    using Ask = std::function<void(const juce::String& reason, std::function<void(bool)> done)>;

    enum class State { closed, asking, open };

    // The reason the keyring's prompt is asked with.
    static constexpr const char* kReason = "open the AI settings, where your API key is";
    static constexpr const char* kClosedNotice
        = "The owner of this computer could not be confirmed: unlock your keyring to see or change keys.";
    static constexpr const char* kNoKeyringNotice
        = "No keyring is running on this computer, so keys cannot be stored. Start or install GNOME Keyring, "
          "KWallet, or KeePassXC with its Secret Service on, then press UNLOCK AI SETTINGS.";
    // The answer to a press of UNLOCK AI SETTINGS that ended in a no, before the count of
    // presses (from the second on) and the full stop.
    static constexpr const char* kNoKeyringAnswer = "UNLOCK AI SETTINGS found no keyring running";
    static constexpr const char* kRefusedAnswer = "The keyring stayed locked: its prompt was refused or cancelled";

    // `ask` defaults to localauth::authenticate.
    explicit AiPageGate(Ask ask = {});
    ~AiPageGate();
    AiPageGate(const AiPageGate&) = delete;
    AiPageGate& operator=(const AiPageGate&) = delete;

    // Asks when closed and not asking already; `changed` runs when the answer has landed.
    // `pressed`: the user asked (UNLOCK AI SETTINGS); a press while a check is on screen
    // makes that check's answer the press's answer.
    void request(std::function<void()> changed = {}, bool pressed = false);

    State state() const { return state_; }
    bool keysShown() const { return state_ == State::open; }
    // What the page says: after a no kNoKeyringNotice when no Secret Service answers or the
    // keychain is switched off, else kClosedNotice; when open, the keychain's notice (keys
    // kept for this run only, or keys cannot be stored here); "" otherwise.
    juce::String notice() const { return notice_; }
    // Closed because no Secret Service answers (or the keychain is switched off).
    bool noKeyring() const { return state_ != State::open && noKeyring_; }
    // The answer to the last press that ended in a no: kNoKeyringAnswer or kRefusedAnswer,
    // then " (N tries)" from the second such press on, then "."; "" before any and once open.
    juce::String answer() const { return answer_; }

private:
    Ask ask_;
    State state_ = State::closed;
    juce::String notice_;
    juce::String answer_;
    bool noKeyring_ = false;
    bool pressed_ = false; // the check on screen answers a press
    int refusedPresses_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace jorv::ui
