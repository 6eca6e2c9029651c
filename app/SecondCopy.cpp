/*
 * Keeps one process-wide flag, false until set; relaxed order is enough because it publishes no
 * other data.
 */
#include "app/SecondCopy.h"

#include <atomic>

namespace jorv::ui {

namespace {

std::atomic<bool> secondCopyFlag {false};

} // namespace

bool isSecondCopy()
{
    return secondCopyFlag.load(std::memory_order_relaxed);
}

void setSecondCopy(bool second)
{
    secondCopyFlag.store(second, std::memory_order_relaxed);
}

} // namespace jorv::ui
