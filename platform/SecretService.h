// The desktop's Secret Service (the keyring behind GNOME's and KDE's password stores),
// reached through libsecret on the session bus: one secret per {service, account} pair,
// stored in the default collection (the login keyring).
//
// Every call runs on a thread of its own; the caller waits up to its time-out, then the call
// is cancelled and its thread joined (never left behind, never killed). No session bus means
// no Secret Service: the calls answer noService at once and never start a bus of their own.
// JUCE-free; secrets are held in std::string and never logged.
#pragma once

#include <atomic>
#include <string>

namespace jorv::platform::secrets {

enum class Result {
    ok,
    notFound, // lookup or clear: no such item
    noService, // no session bus, or no Secret Service on it
    refused, // the service answered with an error, or a prompt was dismissed
    timedOut, // no answer within the time-out (the call was cancelled)
};

// Whether a session bus can be reached without starting one: DBUS_SESSION_BUS_ADDRESS is
// set, or $XDG_RUNTIME_DIR/bus is a socket.
bool sessionBusPresent();

// Stores `secret` (replacing any item of the same pair, in one step) with a label for the
// keyring's own tools.
Result store(const std::string& service, const std::string& account, const std::string& label,
    const std::string& secret, int timeoutMs);

struct Lookup {
    Result result = Result::noService;
    std::string secret;
};
Lookup lookup(const std::string& service, const std::string& account, int timeoutMs);

// Removes the item of the pair; notFound when there was none.
Result clear(const std::string& service, const std::string& account, int timeoutMs);

// Whether a Secret Service answers on the session bus (ok or noService; timedOut).
Result probe(int timeoutMs);

// Unlocks the default collection, prompting through the desktop's keyring prompt when it is
// locked. ok only when the collection is unlocked afterwards; refused when there is no
// default collection or the prompt was dismissed. Setting `abandon` ends the wait early
// (the call is cancelled and answers timedOut).
Result unlockDefault(int timeoutMs, const std::atomic<bool>* abandon = nullptr);
// Locks the default collection (ok when it is locked afterwards).
Result lockDefault(int timeoutMs);

// Whether the default collection is locked (a lookup in a locked collection finds nothing
// when no unlock prompt can be shown). `locked` is true only for an ok answer of a locked one.
Result defaultLocked(bool& locked, int timeoutMs);

const char* describe(Result result);

} // namespace jorv::platform::secrets
