#include "window/CaptureActions.h"

#include "capture/LineCapture.h"
#include "capture/TextSaveJob.h"
#include "receive/ReceiveArea.h"
#include "window/CaptureFileDialog.h"
#include "window/CaptureProblemText.h"
#include "window/FileDialogFolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

CaptureActions::CaptureActions(LineCapture &capture, ReceiveArea *Text1, QWidget *window,
                               std::function<void(const QString &)> showMessage)
    : QObject(window)
    , m_capture(capture)
    , m_text1(Text1)
    , m_window(window)
    , m_showMessage(std::move(showMessage))
    , m_caption(window->windowTitle())
    , m_saveFolder(fileDialogStartFolder())
    , m_recordFolder(fileDialogStartFolder())
    , m_save(new QAction(tr("保存接收区(&V)…"), this))
    , m_record(new QAction(tr("记录到文件(&G)…"), this)) {
    m_save->setObjectName(u"saveReceiveArea"_s);
    m_save->setShortcut(QKeySequence::Save);
    connect(m_save, &QAction::triggered, this, &CaptureActions::saveReceiveArea);

    m_record->setObjectName(u"recordToFile"_s);
    m_record->setCheckable(true);
    connect(m_record, &QAction::triggered, this, &CaptureActions::onRecordTriggered);
    // After the area's own entries; Ctrl+S works while Text1 has focus.
    Text1->addContextActions({m_save, m_record});

    connect(&m_capture.recorder(), &CaptureRecorder::recordingChanged, this,
            &CaptureActions::onRecordingChanged);
    connect(&m_capture.recorder(), &CaptureRecorder::failed, this,
            [this](CaptureProblem problem, qint64 written, const QString &path) {
                m_showMessage(tr("记录已停止：%1。已写入 %2 字节到 %3。")
                                  .arg(captureProblemText(problem))
                                  .arg(written)
                                  .arg(path));
            });
}

void CaptureActions::saveReceiveArea() {
    if (m_job)
        return;
    CaptureFileDialog dialog(m_window, tr("保存接收区"));
    dialog.setObjectName(u"saveReceiveAreaDialog"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("文本文件 (*.txt)"), tr("所有文件 (*)")});
    dialog.setDefaultSuffix(u"txt"_s);
    dialog.setDirectory(m_saveFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_saveFolder = dialog.directory().absolutePath();
    saveReceiveAreaTo(dialog.chosenFile());
}

void CaptureActions::saveReceiveAreaTo(const QString &path) {
    if (m_job)
        return;
    // The text as it is now; what arrives while it is written is not in it.
    const ReceiveText snapshot = m_text1->snapshot();
    TextSaveJob::Reader read = [snapshot](qsizetype pos, qsizetype count) {
        return snapshot.mid(pos, count);
    };
    if (const int width = m_text1->dumpWidth()) {
        // The rows as shown, laid out over the snapshot on the job's thread.
        auto text = std::make_shared<ReceiveText>(snapshot);
        auto layout = std::make_shared<ReceiveLayout>(*text);
        layout->setDumpWidth(width);
        read = [text, layout](qsizetype pos, qsizetype count) {
            return layout->shownText(pos, count);
        };
    }
    m_job = new TextSaveJob(path, snapshot.size(), std::move(read));
    m_job->setParent(this);

    auto *progress = new QProgressDialog(tr("正在保存接收区…"), tr("取消"), 0, 1000, m_window);
    progress->setObjectName(u"saveProgress"_s);
    progress->setWindowTitle(u"Kelvora"_s);
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(kProgressAfterMs);
    progress->setValue(0);
    m_save->setEnabled(false);

    connect(progress, &QProgressDialog::canceled, m_job, &TextSaveJob::cancel);
    connect(m_job, &TextSaveJob::progress, progress, [progress](qsizetype done, qsizetype total) {
        if (total > 0 && !progress->wasCanceled())
            progress->setValue(int(done * 1000 / total));
    });
    connect(m_job, &TextSaveJob::finished, this,
            [this, progress](TextSaveJob::Result result, CaptureProblem problem,
                             const QString &detail) {
                // Gone now, timer and all: a later delete would wait for this
                // loop, and the box's own loop would let its timer show it
                // again over the box.
                delete progress;
                m_job->deleteLater();
                m_job = nullptr;
                m_save->setEnabled(true);
                if (result == TextSaveJob::Result::Failed)
                    m_showMessage(tr("保存失败：%1").arg(captureProblemText(problem, detail)));
            });
    m_job->start();
}

void CaptureActions::chooseRecording() {
    CaptureFileDialog dialog(m_window, tr("记录到文件"));
    dialog.setObjectName(u"recordDialog"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString rawFilter = tr("原始数据 (*.bin)");
    dialog.setNameFilters({tr("日志文本 (*.log)"), rawFilter});
    dialog.setDefaultSuffix(u"log"_s);
    dialog.setDirectory(m_recordFolder);
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, rawFilter](const QString &filter) {
                dialog.setDefaultSuffix(filter == rawFilter ? u"bin"_s : u"log"_s);
            });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        m_record->setChecked(m_capture.isRecording());
        return;
    }
    const QString path = dialog.chosenFile();
    m_recordFolder = dialog.directory().absolutePath();
    const CaptureFormat chosen =
        dialog.selectedNameFilter() == rawFilter ? CaptureFormat::Raw : CaptureFormat::Log;
    CaptureProblem problem = CaptureProblem::None;
    QString detail;
    if (!m_capture.startRecording(path, captureFormatForPath(path, chosen), &problem, &detail)) {
        m_record->setChecked(m_capture.isRecording());
        m_showMessage(tr("无法记录到 %1：%2（%3）").arg(path, captureProblemText(problem), detail));
    }
}

void CaptureActions::onRecordTriggered(bool checked) {
    if (checked)
        chooseRecording();
    else
        m_capture.stopRecording();
}

// Driven by the recorder and not by the click, so the mark and title change when a recording does.
void CaptureActions::onRecordingChanged(bool recording) {
    m_record->setChecked(recording);
    m_window->setWindowTitle(recording ? recordingTitle(m_caption, m_capture.recorder().path())
                                       : m_caption);
}

QString recordingTitle(const QString &caption, const QString &path) {
    return caption + QCoreApplication::translate("CaptureActions", " - 记录中: ") +
           QFileInfo(path).fileName();
}
