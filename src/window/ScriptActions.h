#pragma once

// Scripts in the window: the send area's entries "运行脚本(&J)…" (a file
// dialog), the submenu "最近的脚本" (the last ten, remembered as
// [script] recent) and "停止脚本" while one runs. The window's title says
// which script runs and how it ended; print goes to the receive area as
// "LUA " lines and to the capture log as notes; an error is shown once, with
// the script's file and line. A script opens the port and sets DTR and RTS
// through the port handlers and the line control, as the user would. The
// work is done in script/ (ScriptHost); this only starts, stops and shows.

#include "script/LuaScript.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class LineCapture;
class LineControl;
class PortHandlers;
class QAction;
class QMenu;
class QWidget;
class ReceiveFraming;
class ScriptHost;
class SendActions;
class SerialControl;

class ScriptActions : public QObject {
    Q_OBJECT
public:
    // messageOpen: a message box's own loop runs; nothing of the script is
    // delivered meanwhile, deliverHeld() hands it over after.
    ScriptActions(SerialControl &comm, PortHandlers &port, LineControl &lines,
                  ReceiveFraming &framing, LineCapture &capture, SendActions &sendMenu,
                  QWidget *window, std::function<void(const QString &)> showMessage,
                  std::function<bool()> messageOpen);
    ~ScriptActions() override;

    QAction *runAction() const { return m_run; }
    QMenu *recentMenu() const { return m_recentMenu; }
    QAction *stopAction() const { return m_stop; }
    ScriptHost &host() { return *m_host; }

    // --script-write: io.open may write in the script's folder.
    void setWriteFiles(bool on);
    // While busy() holds, a script's sends wait (a file transfer has the line).
    void setLineBusy(std::function<bool()> busy);
    // Asks for a script, then starts it.
    void chooseScript();
    // Starts file and puts it first in the recent list; false while one runs.
    bool start(const QString &file);
    void stop();
    void deliverHeld();

    // Newest first, at most kRecentCount.
    static QStringList recentScripts();
    static constexpr int kRecentCount = 10;

private:
    void onPrinted(const QString &text);
    void onFinished(ScriptEnd end, int exitCode);
    void updateEntries();
    void fillRecentMenu();
    void setTitleNote(const QString &note);
    void applyTitle();

    ReceiveFraming &m_framing;
    LineCapture &m_capture;
    QWidget *m_window;
    std::function<void(const QString &)> m_showMessage;
    ScriptHost *m_host; // child of this
    QAction *m_run;
    QMenu *m_recentMenu;
    QAction *m_stop;
    QString m_runningName;            // the running script's file name
    std::optional<QString> m_failure; // this run's error, shown at its end
    QString m_titleNote;
    QString m_titleSuffix; // what this put at the end of the title
    QString m_folder;      // where the file dialog opens: the folder last used
};
