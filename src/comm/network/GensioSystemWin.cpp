#include "comm/network/GensioSystem.h"

#include "comm/network/SocketEnds.h"

#include <gensio/gensio.h>
#include <gensio/gensio_os_funcs.h>

// winsock2.h before the headers that use its types.
#include <winsock2.h>

#include <mstcpip.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Windows has no list of a process's sockets to look in, so the sockets are
// noted as gensio sets them up.
std::mutex g_mutex;
std::vector<SOCKET> g_sockets;
int (*g_gensioSetUp)(gensio_iod *, unsigned int, gensio_addr *) = nullptr;

bool isSocket(SOCKET socket) {
    sockaddr_storage local{};
    int length = sizeof local;
    return getsockname(socket, reinterpret_cast<sockaddr *>(&local), &length) == 0;
}

int setUpAndNote(gensio_iod *iod, unsigned int flags, gensio_addr *bindAddress) {
    const int err = g_gensioSetUp(iod, flags, bindAddress);
    if (!err) {
        const std::lock_guard lock(g_mutex);
        // Those closed since are of no more use.
        std::erase_if(g_sockets, [](SOCKET socket) { return !isSocket(socket); });
        g_sockets.push_back(SOCKET(iod->f->iod_get_fd(iod)));
    }
    return err;
}

} // namespace

int GensioSystem::start(gensio_os_funcs **os, gensio_os_proc_data **proc) {
    // Windows 10 1607 and later; older ones go without the name.
    using SetDescription = HRESULT(WINAPI *)(HANDLE, PCWSTR);
    if (const auto setDescription = reinterpret_cast<SetDescription>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription"))))
        setDescription(GetCurrentThread(), L"gensio");
    int err = gensio_default_os_hnd(0, os);
    if (err)
        return err;
    {
        const std::lock_guard lock(g_mutex);
        if (!g_gensioSetUp) {
            g_gensioSetUp = (*os)->socket_set_setup;
            (*os)->socket_set_setup = &setUpAndNote;
        }
    }
    return gensio_os_proc_setup(*os, proc);
}

GensioSystem::Socket GensioSystem::findSocket(int localPort, int peerPort) {
    if (localPort <= 0)
        return kNoSocket;
    const std::lock_guard lock(g_mutex);
    for (SOCKET socket : g_sockets) {
        if (endsAre(socket, localPort, peerPort))
            return Socket(socket);
    }
    return kNoSocket;
}

void GensioSystem::keepAlive(Socket socket, int idleS, int intervalS, int) {
    // Winsock's own form; the number of probes is Windows' (10) here.
    tcp_keepalive values{};
    values.onoff = 1;
    values.keepalivetime = ULONG(idleS) * 1000;
    values.keepaliveinterval = ULONG(intervalS) * 1000;
    DWORD returned = 0;
    WSAIoctl(SOCKET(socket), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned,
             nullptr, nullptr);
}

void GensioSystem::shutDown(Socket socket) {
    ::shutdown(SOCKET(socket), SD_BOTH);
}
