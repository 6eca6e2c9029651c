// Where the API keys live: the Secret Service (the desktop's keyring, through libsecret),
// one item per provider with the attributes {service: kKeyService, account: the provider
// word}. There is no plaintext fallback: with no Secret Service a key cannot be stored and
// the settings page says so. JORV_NO_KEYCHAIN (any value) switches the keychain off for a
// test run: keys are then kept for this run only.
//
// Every call runs on a thread of its own with a time-out (the caller waits for it), so a
// keyring that does not answer never holds the message thread for long.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace jorv::ui {

namespace keychain {

// The "service" attribute of every key item.
inline constexpr const char* kKeyService = "org.jorv.studio";
// How long one keyring call may take before it is cancelled.
inline constexpr int kCallTimeoutMs = 15000;

enum class Where {
    service, // a Secret Service answers on the session bus
    off, // JORV_NO_KEYCHAIN is set
    none, // no session bus or no Secret Service on it
};
// Where keys go now (asks the bus when there is one).
Where where();

// The line the settings page shows under the key fields: "" when keys are stored in the
// keyring, kOffNotice with the switch on, kNoneNotice with no Secret Service.
inline constexpr const char* kOffNotice = "kept for this run only (keychain off)";
inline constexpr const char* kNoneNotice = "keys cannot be stored here: no keyring (Secret Service) answers";
juce::String notice();

enum class Stored {
    confirmed, // the Secret Service holds the key now (or removed it, for an empty key)
    off, // JORV_NO_KEYCHAIN: nothing was touched
    refused, // no Secret Service, a refusal, an error or the time-out
};
// Stores `secret` under `account` in one replacing step; an empty secret removes the item.
Stored put(const juce::String& account, const juce::String& secret);
// As put(); true for confirmed and off (the design's bool).
bool store(const juce::String& account, const juce::String& secret);

// The stored key; "" when there is none, on any error and with the switch on.
juce::String load(const juce::String& account);

} // namespace keychain

namespace localauth {

// The device owner's check: the keyring that holds the keys must be unlocked (the desktop's
// keyring prompt asks for the password when it is locked). `done` is always called later on
// the message thread: true only when the keyring is unlocked now; false with no Secret
// Service, a refused or cancelled prompt, an error or the time-out. Never fails open. With
// JORV_NO_KEYCHAIN set no key is stored anywhere, and the answer is true (the page then says
// keys are kept for this run only). One check at a time: a call while one runs is answered
// false.
void authenticate(const juce::String& reason, std::function<void(bool)> done);

// How long the owner has to answer the keyring's prompt.
inline constexpr int kUnlockTimeoutMs = 120000;

} // namespace localauth

} // namespace jorv::ui
