// Why unsaved work might be lost: the door the user is about to go through.
#pragma once

namespace jorv::ui::work {

enum Door : int {
    newProject = 0,
    open = 1,
    quit = 2,
};

} // namespace jorv::ui::work
