#pragma once

#include <QColor>
#include <QWidget>

// The port lamp: a solid circle, as wide as the smaller side of the widget and
// centred in it, outlined in the palette's text colour.
class StatusLamp : public QWidget {
    Q_OBJECT
public:
    explicit StatusLamp(QWidget *parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill = Qt::black;
};
