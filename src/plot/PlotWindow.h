#pragma once

// "Kelvora 波形图": the plot of what the port receives, in a window of its
// own. Bytes come in through takeReceived() and are parsed on the feed's
// thread; while the window is closed they are not looked at.

#include "plot/PlotFormat.h"

#include <QMainWindow>
#include <QThread>

#include <atomic>
#include <functional>

class PlotFeed;
class PlotView;
class QAction;

class PlotWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlotWindow(const PlotSettings &settings, QWidget *parent = nullptr);
    ~PlotWindow() override;

    const PlotSettings &settings() const { return m_settings; }
    // Applies new settings: a new format empties the plot.
    void setSettings(const PlotSettings &settings);
    // The open port's name for the title; empty while none is open.
    void setPortName(const QString &name);

    PlotView *view() const { return m_view; }
    PlotFeed &feed() const { return *m_feed; }

    // How the files written are asked for and checked. By default a plain
    // file dialog and a refusal of what is not a regular file; the program
    // gives its own, those of its other saves.
    struct FileDialogs {
        // Title, filters, default suffix; the file, or empty when cancelled.
        std::function<QString(const QString &, const QStringList &, const QString &)> choose;
        // Why the file may not be written, or empty.
        std::function<QString(const QString &)> refusal;
    };
    void setFileDialogs(FileDialogs dialogs);

    // Starts writing the samples kept now to path, on a thread of its own;
    // csvExported says how it ended. Empty when started, else why not.
    QString exportCsvTo(const QString &path);
    bool isExporting() const { return m_exportThread != nullptr; }
    // Empty on success, else why, in Chinese.
    QString savePngTo(const QString &path);

public Q_SLOTS:
    // One read's bytes and the time it returned (commClockNs).
    void takeReceived(const QByteArray &bytes, qint64 readTimeNs);
    void clearPlot();

Q_SIGNALS:
    // The user changed the settings in "数据格式".
    void settingsChanged(const PlotSettings &settings);
    // An export begun by exportCsvTo ended; error empty when written whole.
    void csvExported(const QString &path, const QString &error);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void editFormat();
    void exportCsv();
    void savePng();
    QString chooseFile(const QString &title, const QStringList &filters, const QString &suffix);
    // Asks for a file, writes it with save, and says why when that fails.
    void saveChosenFile(const QString &title, const QString &filter, const QString &suffix,
                        const QString &failure, QString (PlotWindow::*save)(const QString &));
    void showFailure(const QString &text);

    PlotSettings m_settings;
    QThread m_thread;
    PlotFeed *m_feed;
    PlotView *m_view;
    QAction *m_pause;
    QAction *m_exportAction;
    QThread *m_exportThread = nullptr;
    std::atomic<bool> m_stopExport{false};
    FileDialogs m_dialogs;
    QString m_portName;
    QString m_folder;
    bool m_taking = false;
};
