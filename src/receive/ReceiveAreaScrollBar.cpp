// Text1's vertical scroll bar, shown only when asked for. Its range is
// positions in the text, not lines: where the view is comes from the store at
// once, with no count of the lines of all that is held. A drag shows the line
// that holds the position dragged to; the arrows and the page steps scroll by
// lines, as the keys do, and all of them count as the user's scroll.

#include "ReceiveArea.h"

#include <QScrollBar>

#include <algorithm>

namespace {
// Positions per step of the bar stay within its int range.
constexpr qsizetype kBarRange = qsizetype(1) << 30;
} // namespace

void ReceiveArea::setScrollBarShown(bool shown) {
    if (shown == (m_scrollBar != nullptr))
        return;
    if (shown) {
        m_scrollBar = new QScrollBar(Qt::Vertical, this);
        m_scrollBar->setObjectName(QStringLiteral("receiveScrollBar"));
        m_scrollBar->setFocusPolicy(Qt::NoFocus);
        m_scrollBar->setCursor(Qt::ArrowCursor);
        connect(m_scrollBar, &QAbstractSlider::actionTriggered, this,
                &ReceiveArea::scrollBarAction);
        placeScrollBar();
        m_scrollBar->show();
    } else {
        delete m_scrollBar;
        m_scrollBar = nullptr;
        m_barTimer.stop();
    }
    updateMetrics();
    updateScrollBar();
}

int ReceiveArea::scrollBarWidth() const {
    return m_scrollBar ? m_scrollBar->width() : 0;
}

void ReceiveArea::placeScrollBar() {
    if (!m_scrollBar)
        return;
    const QRect inside = contentsRect();
    const int width = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(inside.right() - width + 1, inside.top(), width, inside.height());
}

void ReceiveArea::scrollBarDataChanged() {
    if (m_scrollBar && !m_barTimer.isActive())
        m_barTimer.start(frameMs(), this);
}

void ReceiveArea::updateScrollBar() {
    m_barTimer.stop();
    if (!m_scrollBar)
        return;
    const qsizetype size = m_text.size();
    const qsizetype top = firstVisiblePosition();
    const qsizetype shown = std::max<qsizetype>(1, lastVisiblePosition() - top);
    m_barScale = size / kBarRange + 1;
    const int maximum = int(std::max<qsizetype>(0, size - shown) / m_barScale);
    m_scrollBar->setRange(0, maximum);
    m_scrollBar->setPageStep(int(std::max<qsizetype>(1, shown / m_barScale)));
    m_scrollBar->setSingleStep(std::max(1, int(columns() / m_barScale)));
    // While it is dragged the bar shows where the mouse holds it.
    if (!m_scrollBar->isSliderDown())
        m_scrollBar->setValue(int(std::min<qsizetype>(top / m_barScale, maximum)));
}

void ReceiveArea::scrollBarAction(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        scrollLines(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        scrollLines(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        scrollLines(visibleRows());
        break;
    case QAbstractSlider::SliderPageStepSub:
        scrollLines(-visibleRows());
        break;
    case QAbstractSlider::SliderMove:
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum: {
        const int value = m_scrollBar->sliderPosition();
        settleView();
        if (value >= m_scrollBar->maximum()) {
            revealEnd();
        } else {
            m_top = m_layout.lineStartOf(std::min(qsizetype(value) * m_barScale, m_text.size()));
            invalidateRows();
            update();
        }
        noteUserMove(false);
        break;
    }
    default:
        return;
    }
    // The bar then shows where the view went (a line start, or the end).
    const qsizetype top = firstVisiblePosition();
    if (!m_scrollBar->isSliderDown())
        m_scrollBar->setSliderPosition(
            int(std::min<qsizetype>(top / m_barScale, m_scrollBar->maximum())));
}
