#pragma once

// The receive area's entries for saving and recording, and the dialogs they
// open: "保存接收区(&V)…" (Ctrl+S) and the checkable "记录到文件(&G)…". The work is
// done in capture/ (TextSaveJob, LineCapture); here are only the file
// dialogs, the progress dialog, the entry's check mark and the window's title.

#include <QObject>
#include <QString>

#include <functional>

class LineCapture;
class QAction;
class QWidget;
class ReceiveArea;
class TextSaveJob;

class CaptureActions : public QObject {
    Q_OBJECT
public:
    // window: the dialogs' parent, whose title shows a recording.
    CaptureActions(LineCapture &capture, ReceiveArea *Text1, QWidget *window,
                   std::function<void(const QString &)> showMessage);

    QAction *saveAction() const { return m_save; }
    QAction *recordAction() const { return m_record; }

    // Asks for a file, then saves the area's text as it is now.
    void saveReceiveArea();
    void saveReceiveAreaTo(const QString &path);
    bool isSaving() const { return m_job != nullptr; }

    // Asks for a file and its format, then records to it.
    void chooseRecording();

    // The progress dialog shows when a save takes longer than this.
    static constexpr int kProgressAfterMs = 500;

private:
    void onRecordTriggered(bool checked);
    void onRecordingChanged(bool recording);

    LineCapture &m_capture;
    ReceiveArea *m_text1;
    QWidget *m_window;
    std::function<void(const QString &)> m_showMessage;
    QString m_caption;
    QString m_saveFolder; // where the dialogs open: the folder last used
    QString m_recordFolder;
    QAction *m_save;
    QAction *m_record;
    TextSaveJob *m_job = nullptr;
};

// The window's title while recording to path: "caption - 记录中: name.log".
QString recordingTitle(const QString &caption, const QString &path);
