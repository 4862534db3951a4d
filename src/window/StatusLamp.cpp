#include "StatusLamp.h"

#include <QPainter>

#include <algorithm>

StatusLamp::StatusLamp(QWidget *parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void StatusLamp::setFillColor(const QColor &color) {
    if (color == m_fill)
        return;
    m_fill = color;
    update();
}

void StatusLamp::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(m_fill);
    // The pen straddles the path, so inset by half its width to keep the
    // outline inside the widget.
    const qreal diameter = std::min(width(), height());
    QRectF circle(0, 0, diameter - 1, diameter - 1);
    circle.moveCenter(QRectF(rect()).center());
    painter.drawEllipse(circle);
}
