// Small helpers for the stretch area's background threads.
#pragma once

#include <string>

namespace jorv::stretchthread {

// Names the calling thread for debuggers and profilers (cut to the system's 15 characters).
void nameThisThread(const std::string& name);

// Puts the calling thread below the audio and user-interface threads (a nice value of 10),
// for background work that may take as long as it needs. Failure leaves the priority as is.
void lowerThisThreadPriority();

} // namespace jorv::stretchthread
