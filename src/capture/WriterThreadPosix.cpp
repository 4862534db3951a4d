#include "capture/WriterThread.h"

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// The writer thread's nice value (Linux gives each thread its own).
constexpr int kNice = 10;
} // namespace

void prepareCaptureWriterThread() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // A file size limit (ulimit -f) gives EFBIG instead of ending the program.
    sigaddset(&pipe, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ::setpriority(PRIO_PROCESS, pid_t(::gettid()), kNice);
}
