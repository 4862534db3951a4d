#pragma once

// What the gensio thread and its links do differently on each system, one
// file each: GensioSystemPosix.cpp, GensioSystemWin.cpp. Called on the gensio
// thread only.

#include <cstdint>

struct gensio_os_funcs;
struct gensio_os_proc_data;

namespace GensioSystem {

// gensio's OS handler and its process data for the thread that runs it, the
// thread named; a gensio error number.
int start(gensio_os_funcs **os, gensio_os_proc_data **proc);

// The TCP socket under a connection, which gensio keeps to itself: found by
// its two ports, or kNoSocket. Still gensio's: it closes it.
using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;
Socket findSocket(int localPort, int peerPort);

// Keepalive probes every `intervalS` after `idleS` of silence, `probes` of
// them (where the system lets the count be chosen).
void keepAlive(Socket socket, int idleS, int intervalS, int probes);
// Both ways, so that whatever gensio waits for on it ends.
void shutDown(Socket socket);

} // namespace GensioSystem
