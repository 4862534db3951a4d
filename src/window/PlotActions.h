#pragma once

// The receive area's "波形图(&W)…" and the plot window it opens: made at the
// first open, beside the main window or where it was last, fed from the
// serial control's received tap only while it is shown, titled with the
// open port, its settings and place kept in Kelvora.conf's [plot].

#include "plot/PlotWindow.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;
class ReceiveArea;
class SerialControl;

// The [plot] keys as the window takes them, each read through its check.
PlotSettings plotSettingsFromConfig();
void storePlotSettings(const PlotSettings &settings);

class PlotActions : public QObject {
    Q_OBJECT
public:
    // window: the main window, which the plot window stands beside.
    PlotActions(SerialControl &comm, ReceiveArea *Text1, QWidget *window);
    ~PlotActions() override;

    QAction *plotAction() const { return m_action; }
    // Opens the plot window, or raises it when it is open.
    void open();
    // The plot window, once opened; null before.
    PlotWindow *plotWindow() const { return m_plot; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void create();
    void placeBesideWindow();
    void stopTaking();
    void storeGeometry();

    SerialControl &m_comm;
    QWidget *m_window;
    QAction *m_action;
    QPointer<PlotWindow> m_plot; // owned here
    QMetaObject::Connection m_taking;
};
