#pragma once

// The script room as the window (or the windowless run) sees it: start a
// script, stop it, and hear what it prints, where it failed and how it
// ended. Lives on the UI thread and never waits for the script: the script
// runs on a thread of its own and asks for the serial control through
// queued calls. It reads a copy of what the control's received tap gives,
// so the receive area and the capture see the same bytes as without it.

#include "script/LuaScript.h"
#include "script/ScriptSession.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;
class SerialControl;

class ScriptHost : public QObject {
    Q_OBJECT
public:
    explicit ScriptHost(SerialControl &comm, QObject *parent = nullptr);
    // Stops a script still running and waits for its thread, which a stop
    // ends within a hook's count of instructions or a wait's wake.
    ~ScriptHost() override;

    void setOptions(const ScriptOptions &options) { m_options = options; }

    // False while a script runs already.
    bool start(const QString &file);
    // Returns at once; finished() says when it has stopped.
    void stop();
    bool isRunning() const { return m_thread != nullptr; }
    QString file() const { return m_file; }

Q_SIGNALS:
    void printed(const QString &line);
    void logged(const QString &line);
    // Once per run, before finished().
    void failed(const QString &file, int line, const QString &message);
    void finished(ScriptEnd end, int exitCode);

private:
    SerialControl &m_comm;
    ScriptOptions m_options;
    QString m_file;
    QThread *m_thread = nullptr;
    std::shared_ptr<ScriptSession> m_session;
};
