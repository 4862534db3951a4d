/*
 * Runs one script to its end on a port object of its own, with the host's signals written to
 * stdout and stderr. The event loop ends when the script finishes or a termination signal arrives;
 * a timeout only stops the script and lets its finish end the loop. The exit code is settled after
 * that, then the port is closed and the recording stopped.
 */
#include "HeadlessScript.h"

#include "CommandLine.h"
#include "TerminationSignals.h"
#include "capture/CaptureFile.h"
#include "capture/CaptureFormat.h"
#include "capture/LineCapture.h"
#include "comm/MSComm.h"
#include "script/ScriptHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
void writeLine(std::FILE *to, const QString &text) {
    // Written by length, so a NUL inside the text does not cut the line short, and flushed so that
    // a reader on a pipe gets each line at once.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}
} // namespace

int runScriptWithoutWindow(const CommandLine &line, const CaptureFileOpen &record) {
    MSComm comm;
    comm.setInputMode(CommInputMode::Binary);
    comm.setRThreshold(1);
    // Nothing shows what arrives: it is let go once the taps have given it
    // to the script and the capture.
    QObject::connect(&comm, &SerialControl::OnComm, &comm, [&comm] {
        if (comm.CommEvent() == CommEventCode::Receive)
            comm.setInBufferCount(0);
    });
    LineCapture capture(comm);
    if (record.fd >= 0)
        capture.startRecording(record.fd, line.recordPath, captureFormatForPath(line.recordPath));

    ScriptHost host(comm);
    ScriptOptions options;
    options.writeFiles = line.scriptWrite;
    host.setOptions(options);
    QObject::connect(&host, &ScriptHost::printed, &host,
                     [](const QString &text) { writeLine(stdout, text); });
    QObject::connect(&host, &ScriptHost::logged, &host,
                     [](const QString &text) { writeLine(stderr, u"kelvora: log: "_s + text); });
    QObject::connect(&host, &ScriptHost::failed, &host,
                     [](const QString &file, int at, const QString &message) {
                         writeLine(stderr, at > 0 ? u"%1:%2: %3"_s.arg(file).arg(at).arg(message)
                                                  : u"%1: %2"_s.arg(file, message));
                     });
    int code = 0;
    // The script's code is kept in code; exit(0) merely ends the loop, and the result of exec() is
    // not used.
    QObject::connect(&host, &ScriptHost::finished, &host, [&code](ScriptEnd, int exitCode) {
        code = exitCode;
        QCoreApplication::exit(0);
    });
    bool timedOut = false;
    if (line.timeoutSeconds)
        QTimer::singleShot(qint64(*line.timeoutSeconds * 1000), &host, [&] {
            // Kept apart from code, because the finished handler still writes the script's own
            // exit code there. The timeout's 124 is put over it at the end.
            timedOut = true;
            writeLine(stderr, u"%1: stopped after --timeout %2 s"_s.arg(line.scriptPath)
                                  .arg(*line.timeoutSeconds));
            host.stop();
        });

    host.start(line.scriptPath);
    QCoreApplication::exec();
    if (host.isRunning()) { // a termination signal
        host.stop();
        QEventLoop waiting;
        QObject::connect(&host, &ScriptHost::finished, &waiting, &QEventLoop::quit);
        // stop() may already have ended the script. Its finished signal would then be past, and
        // this loop would wait for ever.
        if (host.isRunning())
            waiting.exec();
        // Replaces what the finished handler stored: SIGINT (2) gives 130, SIGTERM (15) gives 143.
        code = 128 + terminationSignal();
    }
    if (timedOut)
        code = 124;
    if (comm.PortOpen())
        comm.setPortOpen(false);
    capture.stopRecording();
    return code;
}
