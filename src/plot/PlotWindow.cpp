/*
 * Joins the view, its toolbar and the feed in one window. Bytes reach the feed through
 * takeReceived() and are parsed on m_thread; the view, given the same feed, draws them on the GUI
 * thread. An export takes a snapshot of the store under the feed's lock and writes it on a second
 * thread, while a picture is written at once on the GUI thread. Both savers return an empty string
 * or a reason, and for an export empty means only that it started. The destructor ends both
 * threads before the members they use go away.
 */
#include "plot/PlotWindow.h"

#include "plot/PlotCsv.h"
#include "plot/PlotFeed.h"
#include "plot/PlotFormatDialog.h"
#include "plot/PlotView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// A device, a FIFO or a folder is not written through a temporary file and a
// rename: that would put a file where the device node was.
QString notRegularReason(const QString &path) {
    // A path that does not exist yet passes, since saving will create it.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return info.isDir() ? QCoreApplication::translate("PlotWindow", "这是一个文件夹")
                            : QCoreApplication::translate("PlotWindow", "这不是一个普通文件");
    return {};
}
} // namespace

PlotWindow::PlotWindow(const PlotSettings &settings, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_feed(new PlotFeed(settings)) {
    setObjectName(u"plotWindow"_s);
    setWindowTitle(tr("Kelvora 波形图"));
    // The feed is made without a parent because moveToThread() refuses an object that has one.
    m_feed->moveToThread(&m_thread);
    // Qt still carries out deferred deletions in a thread whose event loop has ended, so the feed
    // is destroyed on its own thread before wait() returns.
    connect(&m_thread, &QThread::finished, m_feed, &QObject::deleteLater);
    m_thread.setObjectName(u"plot feed"_s);
    m_thread.start();

    m_view = new PlotView(*m_feed, this);
    m_view->setObjectName(u"plotView"_s);
    m_view->setXAxis(settings.xAxis);
    m_view->setSpan(settings.span);
    setCentralWidget(m_view);

    auto *bar = new QToolBar(this);
    bar->setObjectName(u"plotToolBar"_s);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(bar);

    auto *format = bar->addAction(tr("数据格式(&F)…"));
    format->setObjectName(u"plotFormatAction"_s);
    connect(format, &QAction::triggered, this, &PlotWindow::editFormat);

    // Failures after the export thread has started arrive here. A refusal to start is returned by
    // exportCsvTo() instead, so the user does not see the same failure twice.
    connect(this, &PlotWindow::csvExported, this, [this](const QString &, const QString &error) {
        if (!error.isEmpty())
            showFailure(tr("无法导出数据：%1").arg(error));
    });

    m_pause = bar->addAction(tr("暂停"));
    m_pause->setObjectName(u"plotPauseAction"_s);
    m_pause->setCheckable(true);
    m_pause->setShortcut(QKeySequence(Qt::Key_Space));
    connect(m_pause, &QAction::toggled, this,
            [this](bool paused) { m_view->setFollowing(!paused); });
    // The button and the view drive each other. This ends because setChecked() emits toggled only
    // on a change: a click pauses the view, and the view's report then finds the button already
    // checked.
    connect(m_view, &PlotView::followingChanged, m_pause,
            [this](bool following) { m_pause->setChecked(!following); });

    m_exportAction = bar->addAction(tr("导出数据(&E)…"));
    m_exportAction->setObjectName(u"plotExportAction"_s);
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_exportAction, &QAction::triggered, this, &PlotWindow::exportCsv);

    auto *picture = bar->addAction(tr("保存图片(&S)…"));
    picture->setObjectName(u"plotSavePictureAction"_s);
    picture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(picture, &QAction::triggered, this, &PlotWindow::savePng);

    auto *clear = bar->addAction(tr("清空(&C)"));
    clear->setObjectName(u"plotClearAction"_s);
    connect(clear, &QAction::triggered, this, &PlotWindow::clearPlot);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_folder = QDir(documents).exists() ? documents : QDir::homePath();
    // These defaults stand until setFileDialogs() replaces both functions together.
    m_dialogs.choose = [this](const QString &title, const QStringList &filters,
                              const QString &suffix) { return chooseFile(title, filters, suffix); };
    m_dialogs.refusal = notRegularReason;
    resize(900, 520);
}

PlotWindow::~PlotWindow() {
    if (m_exportThread) {
        // The export thread reads m_stopExport through this, so it must be over before the members
        // are destroyed. Setting the flag first keeps the wait from lasting for the remaining
        // rows.
        m_stopExport = true;
        m_exportThread->wait();
    }
    m_thread.quit();
    m_thread.wait();
}

void PlotWindow::setFileDialogs(FileDialogs dialogs) {
    m_dialogs = std::move(dialogs);
}

// Does not emit settingsChanged: only editFormat() does, so settings applied by the program are
// not reported back as the user's change.
void PlotWindow::setSettings(const PlotSettings &settings) {
    m_settings = settings;
    m_view->setXAxis(settings.xAxis);
    m_view->setSpan(settings.span);
    m_feed->postReset(settings);
}

void PlotWindow::setPortName(const QString &name) {
    m_portName = name;
    const QString title = tr("Kelvora 波形图");
    setWindowTitle(name.isEmpty() ? title : title + u" - "_s + name);
}

// m_taking is false until the first show and again after a close; bytes read in between are
// dropped here and never reach the feed.
void PlotWindow::takeReceived(const QByteArray &bytes, qint64 readTimeNs) {
    if (m_taking)
        m_feed->post(bytes, readTimeNs);
}

void PlotWindow::clearPlot() {
    m_feed->postClear();
}

// A show event also comes when a minimized window is restored. m_taking is still true then, so the
// plot is kept; only the first show after a close, or the very first, empties it.
void PlotWindow::showEvent(QShowEvent *event) {
    // What the port receives from now on.
    if (!m_taking)
        m_feed->postClear();
    m_taking = true;
    QMainWindow::showEvent(event);
}

// An export under way goes on after the close, since it writes from its own snapshot; only the
// destructor stops it.
void PlotWindow::closeEvent(QCloseEvent *event) {
    m_taking = false;
    m_feed->postClear();
    QMainWindow::closeEvent(event);
}

void PlotWindow::editFormat() {
    PlotFormatDialog dialog(m_settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog fills a copy, so a false result leaves the settings in use untouched. The signal
    // comes after setSettings(), so a receiver that calls settings() gets the new ones.
    PlotSettings changed = m_settings;
    if (!dialog.settings(changed))
        return;
    setSettings(changed);
    Q_EMIT settingsChanged(changed);
}

QString PlotWindow::chooseFile(const QString &title, const QStringList &filters,
                               const QString &suffix) {
    QFileDialog dialog(this, title, m_folder);
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Remembered only on acceptance, so a cancelled dialog does not move the folder the next one
    // opens in.
    m_folder = dialog.directory().absolutePath();
    return dialog.selectedFiles().constFirst();
}

void PlotWindow::exportCsv() {
    // Checked before asking, so that nobody picks a file in vain. exportCsvTo() checks again,
    // because another export can start while the dialog is open.
    if (m_exportThread)
        return;
    saveChosenFile(tr("导出数据"), tr("CSV 文件 (*.csv)"), u"csv"_s, tr("无法导出数据：%1"),
                   &PlotWindow::exportCsvTo);
}

void PlotWindow::savePng() {
    saveChosenFile(tr("保存图片"), tr("PNG 图片 (*.png)"), u"png"_s, tr("无法保存图片：%1"),
                   &PlotWindow::savePngTo);
}

void PlotWindow::saveChosenFile(const QString &title, const QString &filter, const QString &suffix,
                                const QString &failure,
                                QString (PlotWindow::*save)(const QString &)) {
    const QString path = m_dialogs.choose(title, {filter}, suffix);
    if (path.isEmpty())
        return;
    if (const QString reason = (this->*save)(path); !reason.isEmpty())
        showFailure(failure.arg(reason));
}

void PlotWindow::showFailure(const QString &text) {
    QMessageBox(QMessageBox::NoIcon, u"Kelvora"_s, text, QMessageBox::Ok, this).exec();
}

QString PlotWindow::exportCsvTo(const QString &path) {
    if (m_exportThread)
        return tr("上一次导出尚未完成");
    if (const QString reason = m_dialogs.refusal(path); !reason.isEmpty())
        return reason;
    // The samples as they are now, taken in a moment: the writing, seconds
    // for millions of rows, holds up neither the feed nor the drawing.
    std::shared_ptr<const SampleStore> samples;
    {
        // The feed's thread appends to the store, so the copy needs the lock. It is held briefly
        // because snapshot() shares the filled blocks instead of copying them.
        QMutexLocker locker(&m_feed->lock());
        samples = m_feed->store().snapshot();
    }
    // Shared by the worker, which writes it, and the finished handler, which reads it after the
    // worker has ended; no lock is needed.
    auto error = std::make_shared<QString>();
    m_stopExport = false;
    m_exportThread = QThread::create([this, samples, path, error] {
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and commit() renames it. A failed or stopped write
        // never gets to commit(), so a file already at path stays as it was.
        if (!file.open(QIODevice::WriteOnly) || !writePlotCsv(*samples, file, &m_stopExport) ||
            !file.commit())
            *error = file.errorString();
    });
    m_exportThread->setObjectName(u"plot export"_s);
    m_exportAction->setEnabled(false);
    // With this as context the handler runs on the window's thread, where m_exportThread is
    // otherwise used. The pointer is cleared before the signal, so a receiver of csvExported may
    // start the next export at once.
    connect(m_exportThread, &QThread::finished, this, [this, path, error] {
        m_exportThread->deleteLater();
        m_exportThread = nullptr;
        m_exportAction->setEnabled(true);
        Q_EMIT csvExported(path, *error);
    });
    m_exportThread->start();
    return {};
}

QString PlotWindow::savePngTo(const QString &path) {
    if (const QString reason = m_dialogs.refusal(path); !reason.isEmpty())
        return reason;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // grab() paints the view into a pixmap, which must happen on the GUI thread. As in the export,
    // the target is replaced only by commit().
    if (!m_view->grab().save(&file, "PNG") || !file.commit())
        return file.errorString();
    return {};
}
