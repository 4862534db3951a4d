#pragma once

// The curves, drawn with QPainter from the feed's store. A redraw asks the
// store for the extremes of each pixel column's samples, so it costs the
// width, not the samples in view, and a single spike still shows. Follows the
// newest samples over a span unless the user zooms (wheel; Ctrl+wheel for Y),
// pans (drag) or pauses; a double-click goes back to following.

#include "plot/PlotFormat.h"

#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

class PlotFeed;
class SampleStore;
class QTimer;

class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(PlotFeed &feed, QWidget *parent = nullptr);

    void setXAxis(PlotSettings::XAxis axis);
    // Samples, or seconds on a time axis.
    void setSpan(double span);
    void setFollowing(bool following);
    bool isFollowing() const { return m_following; }
    void setAutoScaleY(bool on);
    bool autoScaleY() const { return m_autoY; }
    void setChannelShown(const QString &name, bool shown);
    bool isChannelShown(const QString &name) const { return !m_hidden.contains(name); }
    // The x range drawn last: samples, or seconds on a time axis.
    double viewFrom() const { return m_x0; }
    double viewTo() const { return m_x1; }
    // Where the legend drew the channel's entry, for clicks.
    QRect legendEntry(const QString &name) const;

    // The colour of a channel of that name, the same in every run.
    static QColor channelColor(const QString &name);

Q_SIGNALS:
    void followingChanged(bool following);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Column {
        std::int64_t from;
        std::int64_t to;
    };
    QRect plotArea() const;
    // The range drawn while following, from the newest samples.
    void followRange(const SampleStore &store, double &from, double &to) const;
    double xOfSample(const SampleStore &store, std::int64_t s) const;
    std::int64_t sampleAtX(const SampleStore &store, double x) const;
    void leaveFollowing();
    void onTick();

    PlotFeed &m_feed;
    PlotSettings::XAxis m_axis = PlotSettings::XAxis::Sample;
    double m_span = 1000;
    bool m_following = true;
    bool m_autoY = true;
    double m_x0 = 0;
    double m_x1 = 1000;
    double m_y0 = -1;
    double m_y1 = 1;
    QSet<QString> m_hidden;
    QVector<QPair<QString, QRect>> m_legend;
    QPoint m_mouse;
    bool m_hover = false;
    bool m_dragging = false;
    QPoint m_dragStart;
    double m_dragX0 = 0, m_dragX1 = 0, m_dragY0 = 0, m_dragY1 = 0;
    QTimer *m_tick;
    quint64 m_drawnVersion = ~quint64(0);
    std::vector<Column> m_columns;
};
