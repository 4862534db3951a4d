#pragma once

// "Kelvora 波形图": the plot of what the port receives, in a window of its
// own. Bytes come in through takeReceived() and are parsed on the feed's
// thread; while the window is closed they are not looked at.

#include "plot/PlotFormat.h"

#include <QMainWindow>
#include <QThread>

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

    // Empty on success, else why, in Chinese.
    QString exportCsvTo(const QString &path);
    QString savePngTo(const QString &path);

public Q_SLOTS:
    // One read's bytes and the time it returned (commClockNs).
    void takeReceived(const QByteArray &bytes, qint64 readTimeNs);
    void clearPlot();

Q_SIGNALS:
    // The user changed the settings in "数据格式".
    void settingsChanged(const PlotSettings &settings);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void editFormat();
    void exportCsv();
    void savePng();
    QString chooseFile(const QString &title, const QString &filter, const QString &suffix);
    // Asks for a file, writes it with save, and says why when that fails.
    void saveChosenFile(const QString &title, const QString &filter, const QString &suffix,
                        const QString &failure, QString (PlotWindow::*save)(const QString &));

    PlotSettings m_settings;
    QThread m_thread;
    PlotFeed *m_feed;
    PlotView *m_view;
    QAction *m_pause;
    QString m_portName;
    QString m_folder;
    bool m_taking = false;
};
