// Stand-in for the traits pass of the sample browser: its thread name and stop time-out.
#pragma once

#include "ui/hub/IdleWorker.h"

namespace jorv::ui {

class TraitsPass : public IdleWorker {
public:
    TraitsPass()
        : IdleWorker("jorv-traits-pass", 4000)
    {
    }
};

} // namespace jorv::ui
