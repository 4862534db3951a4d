/*
 * Runs one script at a time on a thread of its own and reports on it through signals. start()
 * gives each run a fresh session and result, shared with the closures that use them; bytes
 * received while a session exists go to its input, others are ignored. The thread's finished
 * signal brings control back here to clear up and announce the end.
 */
#include "script/ScriptHost.h"

#include "comm/SerialControl.h"

#include <QThread>

ScriptHost::ScriptHost(SerialControl &comm, QObject *parent)
    : QObject(parent)
    , m_comm(comm) {
    connect(&m_comm, &SerialControl::received, this, [this](const QByteArray &bytes, qint64) {
        if (m_session)
            m_session->input().append(bytes);
    });
}

ScriptHost::~ScriptHost() {
    if (m_thread) {
        // Before the wait, since this thread then runs no queued call: a script waiting for an
        // answer returns only once the stop is set.
        m_session->detach();
        m_thread->wait();
        delete m_thread;
    }
}

bool ScriptHost::start(const QString &file) {
    if (m_thread)
        return false;
    m_file = file;
    auto session = std::make_shared<ScriptSession>(this, m_comm, m_options);
    auto result = std::make_shared<ScriptResult>();
    // Posted from the script thread, run here in order before its end.
    ScriptOutput output{
        [this, session](const QString &line) {
            session->postToUi([this, line] { Q_EMIT printed(line); });
        },
        [this, session](const QString &line) {
            session->postToUi([this, line] { Q_EMIT logged(line); });
        },
    };
    m_session = session;
    m_thread = QThread::create([session, file, result, output = std::move(output)] {
        *result = runLuaScript(*session, file, output);
    });
    m_thread->setObjectName(QStringLiteral("script"));
    connect(m_thread, &QThread::finished, this, [this, result] {
        // Whatever the script posted before its end has run by now: the
        // posts were queued first.
        m_thread->deleteLater();
        // Cleared before the signals below, so that a slot on finished() can call start() again at
        // once.
        m_thread = nullptr;
        m_session.reset();
        if (result->failure)
            Q_EMIT failed(result->failure->file, result->failure->line, result->failure->message);
        Q_EMIT finished(result->end, result->exitCode);
    });
    m_thread->start();
    return true;
}

void ScriptHost::stop() {
    if (m_session)
        m_session->requestStop();
}
