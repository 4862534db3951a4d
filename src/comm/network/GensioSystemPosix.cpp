#include "comm/network/GensioSystem.h"

#include "comm/network/SocketEnds.h"

#include <gensio/gensio.h>

#include <dirent.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>

int GensioSystem::start(gensio_os_funcs **os, gensio_os_proc_data **proc) {
    // gensio writes with plain writev: a write after the peer died would
    // otherwise end the process.
    std::signal(SIGPIPE, SIG_IGN);
    pthread_setname_np(pthread_self(), "gensio");
    int err = gensio_default_os_hnd(GENSIO_DEF_WAKE_SIG, os);
    if (err)
        return err;
    // gensio's SIGCHLD handler serves subprograms of its own, which we never
    // start; the program's own (Qt's, for QProcess) stays.
    struct sigaction childHandler {};
    sigaction(SIGCHLD, nullptr, &childHandler);
    err = gensio_os_proc_setup(*os, proc);
    sigaction(SIGCHLD, &childHandler, nullptr);
    return err;
}

GensioSystem::Socket GensioSystem::findSocket(int localPort, int peerPort) {
    // The descriptor among ours whose ends match.
    DIR *fds = opendir("/proc/self/fd");
    if (!fds || localPort <= 0) {
        if (fds)
            closedir(fds);
        return kNoSocket;
    }
    Socket found = kNoSocket;
    while (const dirent *entry = readdir(fds)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds))
            continue;
        if (endsAre(int(fd), localPort, peerPort)) {
            found = fd;
            break;
        }
    }
    closedir(fds);
    return found;
}

void GensioSystem::keepAlive(Socket socket, int idleS, int intervalS, int probes) {
    const int on = 1;
    const int fd = int(socket);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

void GensioSystem::shutDown(Socket socket) {
    ::shutdown(int(socket), SHUT_RDWR);
}
