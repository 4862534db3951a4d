// Opens COM1 with the real MSComm once and prints "<error number> <ms>
// <detail>" (0 when it opened), for tests that must run the open in a
// process of its own, e.g. under a resolver configuration of their own.

#include "comm/MSComm.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    MSComm comm;
    QElapsedTimer clock;
    clock.start();
    int number = 0;
    QString detail;
    try {
        comm.setPortOpen(true);
    } catch (const CommError &error) {
        number = error.number;
        detail = error.detail;
    }
    std::printf("%d %lld %s\n", number, static_cast<long long>(clock.elapsed()),
                detail.toUtf8().constData());
    std::fflush(stdout);
    // The lookup thread left behind may still wait on the name server.
    std::_Exit(0);
}
