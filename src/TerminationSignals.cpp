#include "TerminationSignals.h"

#include "comm/WaitInterruption.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
bool g_requested = false;
volatile std::sig_atomic_t g_signal = 0;

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    g_signal = signal;
    // A remote open waiting without an event loop ends now, not at its bound.
    interruptWaits();
    const char byte = 1;
    // Async-signal-safe; a full pipe means a quit is on its way already.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void quitOnTerminationSignals(QObject *context) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        g_requested = true;
        // exit(), not quit(): quit() does nothing before exec() runs, and a
        // start-up message box runs a loop of its own before that.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

bool terminationRequested() {
    return g_requested || waitsInterrupted();
}

int terminationSignal() {
    return g_signal;
}
