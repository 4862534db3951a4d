#include "QtTranslations.h"
#include "TerminationSignals.h"
#include "comm/ComPortMap.h"
#include "comm/MSComm.h"
#include "window/AppIcon.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QCommandLineParser>

using namespace Qt::StringLiterals;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);
    QApplication::setWindowIcon(kelvoraIcon());
    installQtTranslations(app);

    // --com1 ADDR .. --com4 ADDR: what COMn stands for, before KELVORA_COMn
    // and Kelvora.conf.
    QCommandLineParser parser;
    QList<QCommandLineOption> comOptions;
    for (int port = 1; port <= kComPortCount; ++port)
        comOptions.append(QCommandLineOption(
            u"com%1"_s.arg(port),
            u"COM%1 stands for ADDR: a device path, rfc2217://HOST:PORT or tcp://HOST:PORT."_s.arg(
                port),
            u"ADDR"_s));
    parser.addOptions(comOptions);
    parser.process(app);
    QStringList addresses;
    for (const QCommandLineOption &option : comOptions)
        addresses.append(parser.value(option));
    setCommandLineComAddresses(addresses);

    // Before the window, so a signal during a start-up message box is answered too.
    quitOnTerminationSignals(&app);
    frmmain w(new MSComm);
    w.Form_Load(); // a failed probe's message comes up before the window
    if (terminationRequested())
        return 0;
    w.show();
    return app.exec();
}
