#pragma once

// What a running script and the UI thread share. The script thread asks the
// UI thread for everything that touches the serial control through queued
// calls and waits for their answers; the UI thread never waits for the
// script. A stop wakes every wait of the script at once.

#include "script/ScriptInput.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class SerialControl;

// How a window opens and closes the line and sets its control lines, so that
// its lists, its lamp and the remembered lines follow the script. Run on the
// UI thread; a failure throws CommError. Unset: the serial control's own calls.
struct ScriptLineHooks {
    std::function<void(qint16 port, const QString &settings)> open;
    std::function<void()> close;
    std::function<void(bool dtr, bool on)> setLine;
    // Something else holds the line (a file transfer): sends wait for it.
    std::function<bool()> busy;
};

struct ScriptOptions {
    bool writeFiles = false; // io.open may write in the script's folder
    qsizetype memoryLimit = qsizetype(256) * 1024 * 1024;
    ScriptLineHooks line;
};

class ScriptSession : public std::enable_shared_from_this<ScriptSession> {
public:
    ScriptSession(QObject *uiContext, SerialControl &comm, ScriptOptions options);

    const ScriptOptions &options() const { return m_options; }
    ScriptInput &input() { return m_input; }

    // Any thread.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }
    const std::atomic<bool> &stopFlag() const { return m_stop; }

    // Script thread: waits until the deadline; false when a stop ended it.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);

    // Script thread: runs call on the UI thread with the serial control and
    // waits for it; its result, or nullopt when stopped (or the UI side is
    // gone). call reports a failure by returning a QString error in error.
    struct Answer {
        QVariant value;
        QString error;
    };
    std::optional<Answer> onUi(std::function<Answer(SerialControl &)> call);
    // Script thread: runs f on the UI thread, not waiting.
    void postToUi(std::function<void()> f);

    // UI thread: while held() is true (a message box's own loop runs), the
    // script's calls wait in order for deliverHeld(), and so does run.
    void setHeld(std::function<bool()> held) { m_held = std::move(held); }
    void deliver(std::function<void()> run);
    void deliverHeld();

    // UI thread: the UI side goes; calls not yet run are dropped, later
    // ones answer nullopt.
    void detach();

private:
    QObject *m_context; // outlives the script thread: its owner joins it
    SerialControl *m_comm;
    ScriptOptions m_options;
    ScriptInput m_input;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_detached{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepEnd;
    std::function<bool()> m_held;                  // UI thread only
    std::deque<std::function<void()>> m_heldCalls; // UI thread only
};
