// Reads one key of Kelvora.conf through the program's own module three
// times, as the port list reads it for each tooltip, and prints each value:
// for tests that must read it in a process of its own (another user, a
// file that could hang the reader).

#include "comm/ConfigFile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString key = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("ports/COM1");
    for (int i = 0; i < 3; ++i)
        std::printf("%s\n", configString(key, QStringLiteral("(none)")).toUtf8().constData());
    return 0;
}
