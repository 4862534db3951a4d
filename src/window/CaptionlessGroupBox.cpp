#include "CaptionlessGroupBox.h"

#include <QStyleOptionFrame>
#include <QStylePainter>

CaptionlessGroupBox::CaptionlessGroupBox(QWidget *parent)
    : QGroupBox(parent) {}

void CaptionlessGroupBox::paintEvent(QPaintEvent *event) {
    if (!title().isEmpty()) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    frame.frameShape = QFrame::StyledPanel;
    // The plain frame, not the group-box frame: styles lower the latter to
    // make room for a caption, also for a box that has none.
    painter.drawPrimitive(QStyle::PE_Frame, frame);
}
