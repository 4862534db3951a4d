// A misbehaving serial server for the tests, on gensio's own server side of
// telnet and RFC 2217 (no protocol code here): it answers every setting as
// told on the command line, which ser2net cannot be brought to do.
//
//   rfc2217_peer answer-baud N    answers every baud rate request with N
//   rfc2217_peer answer-baud N F  answers N to a request for F only
//   rfc2217_peer answer-parity N  answers every parity request with N (1 N .. 5 S)
//   rfc2217_peer no-rfc2217       telnet without the RFC 2217 option
//   rfc2217_peer record [M]       confirms everything; prints each SET-CONTROL
//                                 the client sends as a line ("DTR on", "RTS
//                                 off", "BREAK on") and reports the modem state
//                                 M (SERGENSIO_MODEMSTATE_* bits, default 0)
//                                 when the client sets its mask; and each read
//                                 of data as "DATA <bytes>", in the order of
//                                 the stream
//
// Listens on 127.0.0.1, a port of the system's choice, printed as the first
// line of stdout; other settings are confirmed as asked. Runs until killed.

#include <gensio/gensio.h>
#include <gensio/sergensio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string mode;
unsigned int answer = 0;
unsigned int only = 0; // the one request answered otherwise, 0 for all

void said(const char *what) {
    if (mode != "record")
        return;
    std::printf("%s\n", what);
    std::fflush(stdout);
}

int connectionEvent(gensio *io, void *, int event, int err, unsigned char *buf, gensiods *buflen,
                    const char *const *) {
    if (event == GENSIO_EVENT_READ) {
        if (err) {
            gensio_free(io);
            return 0;
        }
        // Data is dropped, after its place in the stream is said.
        if (*buflen > 0 && mode == "record") {
            const std::string line = "DATA " + std::to_string(*buflen);
            said(line.c_str());
        }
        return 0;
    }
    if (event < SERGENSIO_EVENT_BASE || event > SERGENSIO_EVENT_MAX)
        return GE_NOTSUP;
    sergensio *sio = gensio_to_sergensio(io);
    unsigned int value = 0;
    if (buf)
        std::memcpy(&value, buf, sizeof value);
    switch (event) {
    case GENSIO_EVENT_SER_MODEMSTATE:
        // The client set its mask: it is told the state at once.
        if (mode == "record")
            sergensio_modemstate(sio, answer);
        break;
    case GENSIO_EVENT_SER_DTR:
        sergensio_dtr(sio, value, nullptr, nullptr);
        said(value == SERGENSIO_DTR_ON ? "DTR on" : "DTR off");
        break;
    case GENSIO_EVENT_SER_RTS:
        sergensio_rts(sio, value, nullptr, nullptr);
        said(value == SERGENSIO_RTS_ON ? "RTS on" : "RTS off");
        break;
    case GENSIO_EVENT_SER_SBREAK:
        sergensio_sbreak(sio, value, nullptr, nullptr);
        said(value == SERGENSIO_BREAK_ON ? "BREAK on" : "BREAK off");
        break;
    case GENSIO_EVENT_SER_BAUD:
        sergensio_baud(sio, mode == "answer-baud" && (only == 0 || only == value) ? answer : value,
                       nullptr, nullptr);
        break;
    case GENSIO_EVENT_SER_DATASIZE:
        sergensio_datasize(sio, value, nullptr, nullptr);
        break;
    case GENSIO_EVENT_SER_PARITY:
        sergensio_parity(sio, mode == "answer-parity" ? answer : value, nullptr, nullptr);
        break;
    case GENSIO_EVENT_SER_STOPBITS:
        sergensio_stopbits(sio, value, nullptr, nullptr);
        break;
    }
    return 0;
}

int acceptEvent(gensio_accepter *, void *, int event, void *data) {
    if (event != GENSIO_ACC_EVENT_NEW_CONNECTION)
        return GE_NOTSUP;
    auto *io = static_cast<gensio *>(data);
    gensio_set_callback(io, connectionEvent, nullptr);
    gensio_set_read_callback_enable(io, true);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: rfc2217_peer answer-baud N [F] | answer-parity N | no-rfc2217 | "
                     "record [M]\n");
        return 2;
    }
    mode = argv[1];
    if (argc > 2)
        answer = unsigned(std::strtoul(argv[2], nullptr, 10));
    if (argc > 3)
        only = unsigned(std::strtoul(argv[3], nullptr, 10));
    gensio_os_funcs *o = nullptr;
    gensio_os_proc_data *proc = nullptr;
    if (gensio_default_os_hnd(0, &o) || gensio_os_proc_setup(o, &proc))
        return 1;
    const char *spec =
        mode == "no-rfc2217" ? "telnet,tcp,127.0.0.1,0" : "telnet(rfc2217),tcp,127.0.0.1,0";
    gensio_accepter *acc = nullptr;
    int err = str_to_gensio_accepter(spec, o, acceptEvent, nullptr, &acc);
    if (!err)
        err = gensio_acc_startup(acc);
    if (err) {
        std::fprintf(stderr, "rfc2217_peer: %s\n", gensio_err_to_str(err));
        return 1;
    }
    char port[32] = {};
    gensiods length = sizeof port - 1;
    gensio_acc_control(acc, GENSIO_CONTROL_DEPTH_FIRST, GENSIO_CONTROL_GET,
                       GENSIO_ACC_CONTROL_LPORT, port, &length);
    std::printf("%s\n", port);
    std::fflush(stdout);
    gensio_waiter *forever = gensio_os_funcs_alloc_waiter(o);
    gensio_os_funcs_wait(o, forever, 1, nullptr);
    return 0;
}
