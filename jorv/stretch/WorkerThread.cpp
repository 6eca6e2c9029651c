#include "jorv/stretch/WorkerThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace jorv::stretchthread {

void nameThisThread(const std::string& name)
{
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void lowerThisThreadPriority()
{
    // On Linux a thread id names one thread, so only this thread is lowered.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, tid, 10);
}

} // namespace jorv::stretchthread
