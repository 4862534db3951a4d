#include "TerminationSignals.h"
#include "comm/MSComm.h"
#include "window/AppIcon.h"
#include "window/frmmain.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);
    QApplication::setWindowIcon(kelvoraIcon());

    // Before the window, so a signal during a start-up message box is answered too.
    quitOnTerminationSignals(&app);
    frmmain w(new MSComm);
    w.Form_Load(); // a failed probe's message comes up before the window
    if (terminationRequested())
        return 0;
    w.show();
    return app.exec();
}
