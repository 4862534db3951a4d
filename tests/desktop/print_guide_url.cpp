// Prints where the link label would lead: a local path for the user guide,
// else the configured address.

#include "window/UserGuide.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QUrl url = userGuideUrl();
    QTextStream(stdout) << (url.isLocalFile() ? url.toLocalFile() : url.toString()) << '\n';
    return 0;
}
