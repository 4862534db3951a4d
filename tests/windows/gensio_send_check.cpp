// Sends BYTES pseudo-random bytes through gensio's tcp to HOST:PORT, the way
// the remote ports write: a write takes what the socket has room for, the
// rest waits for the write-ready event. Prints "gensio PATH", the DLL it
// runs on, then "blocked" once the socket was full, "sent N" when all is
// written, "stalled" when no write-ready came within 20 s.
#include <gensio/gensio.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
gensio_os_funcs *os = nullptr;
gensio_waiter *waiter = nullptr;

int onEvent(gensio *io, void *, int event, int, unsigned char *, gensiods *buflen,
            const char *const *) {
    if (event == GENSIO_EVENT_WRITE_READY) {
        gensio_set_write_callback_enable(io, false);
        gensio_os_funcs_wake(os, waiter);
        return 0;
    }
    if (event == GENSIO_EVENT_READ)
        return 0; // nothing comes back; take it all
    (void)buflen;
    return GE_NOTSUP;
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gensio_send_check tcp,HOST,PORT BYTES\n");
        return 2;
    }
    const std::size_t total = std::strtoul(argv[2], nullptr, 10);
    char dll[MAX_PATH] = {};
    GetModuleFileNameA(GetModuleHandleA("libgensio-4.dll"), dll, sizeof dll);
    std::printf("gensio %s\n", dll);
    std::fflush(stdout);
    if (int err = gensio_default_os_hnd(0, &os)) {
        std::fprintf(stderr, "gensio_default_os_hnd: %s\n", gensio_err_to_str(err));
        return 1;
    }
    waiter = gensio_os_funcs_alloc_waiter(os);
    gensio *io = nullptr;
    if (int err = str_to_gensio(argv[1], os, onEvent, nullptr, &io)) {
        std::fprintf(stderr, "str_to_gensio: %s\n", gensio_err_to_str(err));
        return 1;
    }
    if (int err = gensio_open_s(io)) {
        std::fprintf(stderr, "open: %s\n", gensio_err_to_str(err));
        return 1;
    }
    // The same bytes as gensio_send.py expects.
    std::vector<unsigned char> data(total);
    for (std::size_t i = 0; i < total; ++i)
        data[i] = static_cast<unsigned char>(i * 131 + (i >> 12));
    std::size_t sent = 0;
    bool blocked = false;
    while (sent < total) {
        gensiods count = 0;
        if (int err = gensio_write(io, &count, data.data() + sent, total - sent, nullptr)) {
            std::fprintf(stderr, "write: %s\n", gensio_err_to_str(err));
            return 1;
        }
        sent += count;
        if (sent == total)
            break;
        if (!blocked) {
            std::printf("blocked at %zu\n", sent);
            std::fflush(stdout);
            blocked = true;
        }
        gensio_set_write_callback_enable(io, true);
        gensio_time timeout{20, 0};
        if (gensio_os_funcs_wait(os, waiter, 1, &timeout) == GE_TIMEDOUT) {
            std::printf("stalled at %zu\n", sent);
            std::fflush(stdout);
            return 1;
        }
    }
    std::printf("sent %zu\n", sent);
    std::fflush(stdout);
    gensio_close_s(io);
    return 0;
}
