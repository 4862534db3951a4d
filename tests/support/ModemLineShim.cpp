/*
 * Talks to the preloaded shim through environment variables and reads back the log file it writes
 * in a temporary folder. The constructor names the log and the device, the setters add options,
 * and the destructor removes all of these variables.
 */
#include "ModemLineShim.h"

#include <QFile>
#include <QtGlobal>

namespace {
const char *const kOptions[] = {"KELVORA_SHIM_INPUTS", "KELVORA_SHIM_WRITES",
                                "KELVORA_SHIM_OUTQ_MS", "KELVORA_SHIM_LSR_MS"};
} // namespace

ModemLineShim::ModemLineShim(const QString &device) {
    // The loader reads LD_PRELOAD when the process starts, so setting it here would come too late.
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("modem_line_shim")))
        qFatal("this test needs the modem line shim in LD_PRELOAD (run it through ctest)");
    if (!m_dir.isValid())
        qFatal("no temporary folder for the shim's record");
    m_log = m_dir.filePath(QStringLiteral("calls"));
    qputenv("KELVORA_SHIM_LOG", QFile::encodeName(m_log));
    qputenv("KELVORA_SHIM_DEVICE", QFile::encodeName(device));
    for (const char *name : kOptions)
        qunsetenv(name);
}

ModemLineShim::~ModemLineShim() {
    qunsetenv("KELVORA_SHIM_DEVICE");
    qunsetenv("KELVORA_SHIM_LOG");
    for (const char *name : kOptions)
        qunsetenv(name);
}

QList<ModemLineShim::Call> ModemLineShim::timedCalls() const {
    QFile file(m_log);
    QList<Call> calls;
    // A log that cannot be opened, as after clear() with nothing recorded since, gives an empty
    // list.
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // "1234 DTR on" splits at the first space into 1234 and "DTR on". The empty piece after
        // the last newline has no space and is dropped.
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        calls.append({line.left(space).toLongLong(), QString::fromLatin1(line.mid(space + 1))});
    }
    return calls;
}

QStringList ModemLineShim::calls() const {
    QStringList what;
    for (const Call &call : timedCalls())
        what.append(call.what);
    return what;
}

void ModemLineShim::clear() {
    QFile::remove(m_log);
}

void ModemLineShim::setInputs(const QString &lines) {
    qputenv("KELVORA_SHIM_INPUTS", lines.toLatin1());
}

void ModemLineShim::recordWrites() {
    qputenv("KELVORA_SHIM_WRITES", "1");
}

// The two delays use separate variables, so setting one leaves the other in force.
void ModemLineShim::playUart(Busy what, int ms) {
    qputenv(what == Busy::KernelQueue ? "KELVORA_SHIM_OUTQ_MS" : "KELVORA_SHIM_LSR_MS",
            QByteArray::number(ms));
}
