// Whether this process is a second copy of the program for the same user, started beside a
// running one (JORV_SECOND_INSTANCE allows it). A second copy shares the support folder with
// the first, so it leaves the first copy's crash-recovery files alone.
#pragma once

namespace jorv::ui {

bool isSecondCopy();
// Set once by the application at start-up, before the main window is built.
void setSecondCopy(bool second);

} // namespace jorv::ui
