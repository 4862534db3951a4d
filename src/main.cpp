#include "CommandLine.h"
#include "HeadlessScript.h"
#include "ParentConsole.h"
#include "TerminationSignals.h"
#include "capture/CaptureFile.h"
#include "capture/CaptureFormat.h"
#include "capture/LineCapture.h"
#include "comm/ComPortMap.h"
#include "comm/MSComm.h"
#include "receive/AllocatorTuning.h"
#include "window/AppIcon.h"
#include "window/QtTranslations.h"
#include "window/SendActions.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv) {
    // Before QApplication: --help and a bad option need no display.
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.exitCode)
        return *line.exitCode;
    CaptureFileOpen record;
    if (!line.recordPath.isEmpty()) {
        record = openCaptureFile(line.recordPath);
        if (record.fd < 0) {
            std::fprintf(stderr, "kelvora: cannot record to %s: %s\n",
                         line.recordPath.toLocal8Bit().constData(),
                         record.detail.toLocal8Bit().constData());
            return 2;
        }
    }

    if (line.noWindow) {
        // No display needed: a core application, no window, no widgets.
        useParentConsoleForOutput();
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Kelvora"_s);
        setCommandLineComAddresses(line.comAddresses);
        setCommandLineTextEncoding(line.encoding);
        quitOnTerminationSignals(&app);
        return runScriptWithoutWindow(line, record);
    }

    tuneAllocatorForFloods();
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);
    QApplication::setWindowIcon(kelvoraIcon());
    installQtChineseTranslations(&app);

    // What COMn stands for, before KELVORA_COMn and Kelvora.conf.
    setCommandLineComAddresses(line.comAddresses);
    setCommandLineTextEncoding(line.encoding);

    // Before the window, so a signal during a start-up message box is answered too.
    quitOnTerminationSignals(&app);
    frmmain w(new MSComm);
    if (line.lineEnd)
        w.sendActions().setLineEnd(*line.lineEnd, false);
    // Before Form_Load, so that the start-up open is recorded too.
    if (record.fd >= 0)
        w.capture().startRecording(record.fd, line.recordPath,
                                   captureFormatForPath(line.recordPath));
    w.Form_Load(); // a failed probe's message comes up before the window
    if (terminationRequested())
        return 0;
    w.show();
    return app.exec();
}
