// Starting another program beside the running one, without a shell and without copying the
// program's memory.
//
// A fork makes every page of the program copy-on-write until the child has started its own
// program; the audio callback then faults once on each page it writes, and the next blocks run
// long. posix_spawn starts the child on the program's own memory instead (the parent waits the
// moment until the child has started), so nothing the callback touches changes.
#pragma once

#include <string>
#include <vector>

namespace jorv::platform {

// Starts arguments[0], looked up on PATH, with the given argument list. Its standard input,
// output and error are /dev/null and it inherits no other descriptor; it is reaped in the
// background. False when the list is empty or the program could not be started.
bool spawnDetached(const std::vector<std::string>& arguments);

} // namespace jorv::platform
