// The per-user support folder and the diagnostics log in it.
//
// Every subsystem writes short lines to "diagnostics.log" from any thread except the audio
// block callback (a write allocates and does file I/O). Entries never interleave: every
// operation takes one process-wide re-entrant lock. One call is always one line: control
// characters in a message (outside text such as a service's reply or a file name may hold
// line breaks) are written as visible escapes, so no text can forge a line of its own.
//
// The support folder and the log hold the user's own things (briefs, paths, error texts):
// the folder is made with mode 0700 and the log files are 0600.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

// The program's name as it appears in its support folder and its launch line.
inline constexpr const char* kProductName = "Jorv Studio";
inline constexpr const char* kProductVersion = "0.2.0";

// The user's application-data folder ("~/.config" here) with `name` below it. Only composes
// the path; creates nothing.
juce::File productSupportFolder(const char* name);

// productSupportFolder(kProductName): where every settings file, cache and log lives.
juce::File supportFolder();

// Makes the support folder (and its missing parents) with mode 0700 when it is missing, and
// closes it to others when it is this user's and open to them; the two log files are narrowed
// to 0600 as well. Called at start-up; the log makes a missing folder the same way. True when
// the folder is there afterwards.
bool makeSupportFolderPrivate();

namespace diag {

// Appends "YYYY-MM-DD HH:MM:SS  message\n" (local time), the message as oneLine gives it, to
// the log (created with mode 0600; an older one open to others is narrowed). Before the write
// a log larger than kRotateBytes is moved aside as "diagnostics-previous.log". A folder or
// file that cannot be made loses the entry silently.
void log(const juce::String& message);

// `message` with every control character written as a visible escape: line feed, carriage
// return and tab as "\\n", "\\r", "\\t", the other C0 ones and DEL as "\\x" and two
// hexadecimal digits ("\\x1b"), C1 ones and the line and paragraph separators as "\\u" and
// four ("\\u0085", "\\u2028"). Any other text is unchanged.
juce::String oneLine(const juce::String& message);

// Appends the line that opens every run: program, version, kind ("app" or "plugin"),
// processor and system.
void logLaunch(const char* kind);

// The launch line logLaunch writes. It says "test hooks on" when a start-up hook variable
// is present in the environment (see hookVariablePresent), "test hooks off" otherwise.
juce::String launchLine(const char* kind);

// Whether any of the "NAME=value" entries (a null-terminated list such as `environ`) is a
// start-up hook: a JORV_ variable other than the ones that only configure the program
// (dry run, window size, audio input, second instance, stretch rendering, update feed,
// keychain, AI dump, background passes).
bool hookVariablePresent(const char* const* environment);

// `value` with exactly `decimals` digits after the point ("5.3", "90.00", "48000"),
// independent of the locale.
juce::String fixed(double value, int decimals);

// The whole current log, or an empty text when there is none. The previous generation is
// not included.
juce::String readAll();

inline constexpr juce::int64 kRotateBytes = 1048576;

juce::File file(); // "diagnostics.log"
juce::File previousFile(); // "diagnostics-previous.log"

} // namespace diag

} // namespace jorv::ui
