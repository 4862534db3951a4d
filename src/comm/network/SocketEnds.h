#pragma once

// Whether a socket's two ends are on these ports: the same calls on POSIX
// sockets and on Winsock's, for GensioSystemPosix.cpp and GensioSystemWin.cpp.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace GensioSystem {

inline int portOf(const sockaddr_storage &address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

// An int on POSIX, a SOCKET on Windows.
template <typename Handle> bool endsAre(Handle socket, int localPort, int peerPort) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    return getsockname(socket, reinterpret_cast<sockaddr *>(&local), &localLength) == 0 &&
           getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &peerLength) == 0 &&
           portOf(local) == localPort && portOf(peer) == peerPort;
}

} // namespace GensioSystem
