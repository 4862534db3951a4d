/*
 * Draws the samples of a PlotFeed as curves, with axes, legend, values at the mouse and counters.
 * The visible part is m_x0 to m_x1 and m_y0 to m_y1: paintEvent() works it out anew while
 * following or scaling automatically, and otherwise uses what the wheel and drag handlers left. A
 * timer compares the feed's version with the one last drawn and asks for a repaint when they
 * differ. Painting also records the legend's rectangles, which the next mouse press is tested
 * against.
 */
#include "plot/PlotView.h"

#include "plot/PlotFeed.h"

#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr int kLeftMargin = 64;
constexpr int kRightMargin = 12;
constexpr int kLegendHeight = 22;
constexpr int kAxisHeight = 20;
constexpr int kStatusHeight = 20;
// The narrowest spans that zooming allows; a span of zero would make the units per pixel zero, and
// xOf() divides by them.
constexpr double kMinSpanSamples = 2;
constexpr double kMinSpanSeconds = 1e-5;

// Picked to be told apart on white; a name keeps its colour by a hash of it.
const QColor kPalette[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22),
    QColor(0x7f, 0x7f, 0x7f), QColor(0x00, 0x33, 0x99), QColor(0x99, 0x00, 0x33),
};
constexpr int kPaletteSize = int(sizeof kPalette / sizeof kPalette[0]);

QString shortest(double value) {
    if (std::isnan(value))
        return u"nan"_s;
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, int(end - buffer));
}

// Maps values to pixels in halves, so that a range of ±1e308 does not overflow.
struct YMap {
    double high;
    double low;
    double top;
    double height;
    double operator()(double v) const {
        const double span = high * 0.5 - low * 0.5;
        // high lands on top. With high 10, low 0, top 22 and height 100, the value 5 gives 22 + (5
        // - 2.5) / 5 * 100 = 72.
        const double y = top + (high * 0.5 - v * 0.5) / span * height;
        // Values far outside the range are held to coordinates the painter can still work with.
        return std::clamp(y, -1e6, 1e6);
    }
};

// About five round steps across [from, to].
std::vector<double> ticks(double from, double to) {
    std::vector<double> result;
    const double span = to * 0.5 - from * 0.5;
    // Written as a negation so that NaN is turned away too.
    if (!(span > 0) || !std::isfinite(span))
        return result;
    const double raw = span * 2 / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    // The step is the first of 1, 2, 5 or 10 times the power of ten that reaches raw. From 0 to
    // 1000, raw is 200 and power 100, so the step is 200 and there are six ticks.
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = power * factor;
        if (step >= raw)
            break;
    }
    if (!std::isfinite(step) || step <= 0)
        return result;
    // The first multiple of the step not before from: 130 with step 200 starts at 200.
    double t = std::ceil(from / step) * step;
    for (int i = 0; i < 12 && t <= to; ++i, t += step) {
        // Rounding can leave a tiny remainder where zero is meant, which would be printed as such.
        result.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
        // The step is too small to change t, so further ticks would repeat this one.
        if (t + step == t)
            break;
    }
    return result;
}

QString tickText(double value) {
    // Sample numbers in full: 10000000, not 1e+07.
    if (std::abs(value) < 1e15 && value == std::floor(value))
        return QString::number(qint64(value));
    return QString::number(value, 'g', 6);
}
} // namespace

PlotView::PlotView(PlotFeed &feed, QWidget *parent)
    : QWidget(parent)
    , m_feed(feed)
    , m_tick(new QTimer(this)) {
    // Without tracking, move events come only while a button is held, and the values at the mouse
    // need them all the time.
    setMouseTracking(true);
    setMinimumSize(320, 200);
    // Qt then does not clear the background, so paintEvent() has to fill the whole widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Draws what came at most a frame ago, and only when something came.
    m_tick->setInterval(16);
    connect(m_tick, &QTimer::timeout, this, &PlotView::onTick);
    m_tick->start();
}

QColor PlotView::channelColor(const QString &name) {
    bool number = false;
    // Numbered channels take the colours in turn: "1" gets the first, "12" the last, "13" the
    // first again.
    const uint n = name.toUInt(&number);
    if (number && n > 0)
        return kPalette[(n - 1) % kPaletteSize];
    // FNV-1a: fixed, unlike qHash's seed.
    quint32 hash = 2166136261u;
    for (const char c : name.toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return kPalette[hash % kPaletteSize];
}

void PlotView::setXAxis(PlotSettings::XAxis axis) {
    m_axis = axis;
    update();
}

// The minimum depends on m_axis, so setXAxis() comes first when both change. m_span takes effect
// only while following.
void PlotView::setSpan(double span) {
    m_span =
        std::max(span, m_axis == PlotSettings::XAxis::Sample ? kMinSpanSamples : kMinSpanSeconds);
    update();
}

void PlotView::setFollowing(bool following) {
    // No signal without a change, so a control connected both ways does not loop.
    if (m_following == following)
        return;
    // When following ends, m_x0 and m_x1 keep the range last painted and the picture stands still.
    m_following = following;
    update();
    Q_EMIT followingChanged(following);
}

void PlotView::setAutoScaleY(bool on) {
    m_autoY = on;
    update();
}

// Kept by name, so a channel stays hidden even if its number changes.
void PlotView::setChannelShown(const QString &name, bool shown) {
    if (shown)
        m_hidden.remove(name);
    else
        m_hidden.insert(name);
    update();
}

// As of the last paint; a null rectangle for a name that was not in the legend.
QRect PlotView::legendEntry(const QString &name) const {
    for (const auto &entry : m_legend) {
        if (entry.first == name)
            return entry.second;
    }
    return {};
}

void PlotView::onTick() {
    // Read without the lock, which is enough to see that something changed.
    const quint64 version = m_feed.version();
    if (version != m_drawnVersion)
        update();
}

QRect PlotView::plotArea() const {
    // At least one pixel each way, because width and height are divisors later.
    return QRect(kLeftMargin, kLegendHeight, std::max(1, width() - kLeftMargin - kRightMargin),
                 std::max(1, height() - kLegendHeight - kAxisHeight - kStatusHeight));
}

void PlotView::followRange(const SampleStore &store, double &from, double &to) const {
    if (m_axis == PlotSettings::XAxis::Sample) {
        // One past the newest sample. With 300 samples and a span of 1000 the range is -700 to
        // 300, so the curve begins at the right edge and grows to the left.
        to = double(store.endSample());
        from = to - m_span;
    } else {
        to = store.size() > 0 ? double(store.timeUs(store.endSample() - 1)) / 1e6 : 0.0;
        from = to - m_span;
    }
}

double PlotView::xOfSample(const SampleStore &store, std::int64_t s) const {
    return m_axis == PlotSettings::XAxis::Sample ? double(s) : double(store.timeUs(s)) / 1e6;
}

// The first sample at or after x.
std::int64_t PlotView::sampleAtX(const SampleStore &store, double x) const {
    // The result can be endSample(), which is not a sample; callers must test before they read it.
    if (m_axis == PlotSettings::XAxis::Sample) {
        const double s = std::ceil(x);
        // Limited as a double first, since converting one outside the 64-bit range is undefined,
        // and then to the samples kept.
        return std::clamp<std::int64_t>(std::int64_t(std::clamp(s, -9e18, 9e18)),
                                        store.firstSample(), store.endSample());
    }
    return store.sampleAtOrAfterUs(std::int64_t(std::ceil(std::clamp(x * 1e6, -9e18, 9e18))));
}

void PlotView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect area = plotArea();
    const QFontMetrics metrics(font());

    // Held to the end of the paint, as store and status are references into the feed; take() waits
    // meanwhile before it appends.
    QMutexLocker locker(&m_feed.lock());
    const SampleStore &store = m_feed.store();
    const PlotStatus &status = m_feed.status();
    // Read under the lock, so it belongs to the samples drawn here.
    m_drawnVersion = m_feed.version();
    if (m_following)
        followRange(store, m_x0, m_x1);
    // Axis units per pixel.
    const double dx = (m_x1 - m_x0) / area.width();

    // Column c holds samples [m_columns[c].from, m_columns[c].to).
    const int columns = area.width();
    m_columns.resize(std::size_t(columns));
    // Each column starts where the one before ended, so no sample is counted twice or left out
    // between them. With m_x0 at 0 and dx at 2, column 0 holds samples 0 and 1.
    std::int64_t edge = sampleAtX(store, m_x0);
    const std::int64_t first = edge;
    for (int c = 0; c < columns; ++c) {
        const std::int64_t next = sampleAtX(store, m_x0 + dx * (c + 1));
        m_columns[std::size_t(c)] = {edge, next};
        edge = next;
    }
    // The sample just past the right edge joins the curve to it.
    const std::int64_t last = edge;
    // Up to two samples a pixel are drawn one by one, 1200 on 600 pixels; beyond that each column
    // is reduced to its lowest and highest value.
    const bool perSample = last - first <= std::int64_t(columns) * 2;

    std::vector<int> shown;
    for (int c = 0; c < store.channelCount(); ++c) {
        if (!m_hidden.contains(QString::fromStdString(store.channelName(c))))
            shown.push_back(c);
    }
    if (m_autoY) {
        MinMax range;
        // The neighbours just outside count as well, because lines are drawn to them.
        const std::int64_t from = perSample ? std::max(first - 1, store.firstSample()) : first;
        const std::int64_t to = perSample ? std::min(last + 1, store.endSample()) : last;
        for (const int c : shown)
            range.add(store.minMax(c, from, to));
        // Nothing to measure: a range around zero keeps the axis usable.
        if (range.empty()) {
            range.low = -1;
            range.high = 1;
        } else if (range.low == range.high) {
            // A flat curve still needs a height, as YMap divides by it: 100 gets 95 to 105, 3 gets
            // 2 to 4.
            const double pad = std::max(std::abs(range.low) * 0.05, 1.0);
            range.low -= pad;
            range.high += pad;
        } else {
            // Five percent of the range on each side, 0 to 100 becoming -5 to 105. The limits
            // below keep the padded ends finite.
            const double pad = (range.high * 0.5 - range.low * 0.5) * 0.1;
            range.low = std::max(range.low - pad, -std::numeric_limits<double>::max());
            range.high = std::min(range.high + pad, std::numeric_limits<double>::max());
        }
        // Stored, so that zooming, dragging or switching off the scaling goes on from the range on
        // screen.
        m_y0 = range.low;
        m_y1 = range.high;
    }
    const YMap y{m_y1, m_y0, double(area.top()), double(area.height())};
    const auto xOf = [&](double x) { return std::clamp(area.left() + (x - m_x0) / dx, -1e6, 1e6); };

    // Grid and axes.
    painter.setPen(QColor(0xe4, 0xe4, 0xe4));
    const std::vector<double> yTicks = ticks(m_y0, m_y1);
    const std::vector<double> xTicks = ticks(m_x0, m_x1);
    for (const double t : yTicks)
        painter.drawLine(QPointF(area.left(), y(t)), QPointF(area.right(), y(t)));
    for (const double t : xTicks)
        painter.drawLine(QPointF(xOf(t), area.top()), QPointF(xOf(t), area.bottom()));
    painter.setPen(Qt::black);
    // The outline is drawn one pixel beyond the rectangle's right and bottom edges, hence the
    // smaller one.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    for (const double t : yTicks)
        painter.drawText(QRectF(0, y(t) - 10, kLeftMargin - 6, 20),
                         Qt::AlignRight | Qt::AlignVCenter, tickText(t));
    for (const double t : xTicks) {
        // Kept inside the widget: the newest tick sits at the right edge.
        const double left = std::clamp(xOf(t) - 50, 0.0, double(width() - 100));
        painter.drawText(QRectF(left, area.bottom() + 2, 100, kAxisHeight - 2),
                         Qt::AlignHCenter | Qt::AlignTop, tickText(t));
    }

    // Curves.
    painter.setClipRect(area);
    // Collected and drawn in one call for each channel; clear() keeps the memory for the next.
    std::vector<QLineF> lines;
    for (const int c : shown) {
        lines.clear();
        QPen pen(channelColor(QString::fromStdString(store.channelName(c))));
        pen.setWidth(1);
        painter.setPen(pen);
        if (perSample) {
            // One sample more on either side, so the curve runs on to the edges; the clip cuts off
            // the excess.
            const std::int64_t from = std::max(first - 1, store.firstSample());
            const std::int64_t to = std::min(last + 1, store.endSample());
            bool have = false;
            QPointF previous;
            std::vector<QPointF> dots;
            for (std::int64_t s = from; s < to; ++s) {
                const double v = store.value(c, s);
                // A gap, NaN or infinity breaks the line.
                if (!std::isfinite(v)) {
                    have = false;
                    continue;
                }
                const QPointF point(xOf(xOfSample(store, s)), y(v));
                // The first point after a break is also set as a dot, or a single sample between
                // two gaps would not be seen.
                if (have)
                    lines.emplace_back(previous, point);
                else
                    dots.push_back(point);
                previous = point;
                have = true;
            }
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.drawLines(lines.data(), int(lines.size()));
            painter.drawPoints(dots.data(), int(dots.size()));
            painter.setRenderHint(QPainter::Antialiasing, false);
            continue;
        }
        // Each column gets a vertical line from its lowest to its highest value, and a joining
        // line from the last value of the column before to its own first.
        double previousLast = 0;
        double previousX = 0;
        bool havePrevious = false;
        for (int col = 0; col < columns; ++col) {
            const Column &column = m_columns[std::size_t(col)];
            // The previous values stay, so the next joining line bridges the empty column.
            if (column.from >= column.to) {
                continue;
            }
            const double x = area.left() + col + 0.5;
            const MinMax range = store.minMax(c, column.from, column.to);
            const double firstValue = store.value(c, column.from);
            if (havePrevious && std::isfinite(firstValue))
                lines.emplace_back(QPointF(previousX, y(previousLast)), QPointF(x, y(firstValue)));
            if (!range.empty())
                lines.emplace_back(QPointF(x, y(range.low)), QPointF(x, y(range.high)));
            const double lastValue = store.value(c, column.to - 1);
            // A column that ends in a gap is not joined to the next.
            havePrevious = std::isfinite(lastValue);
            previousLast = lastValue;
            previousX = x;
        }
        painter.drawLines(lines.data(), int(lines.size()));
    }
    painter.setClipping(false);

    // Legend: a click hides or shows the channel.
    m_legend.clear();
    int legendX = area.left();
    // Hidden channels are listed too, greyed, or there would be nothing to click to bring them
    // back.
    for (int c = 0; c < store.channelCount(); ++c) {
        const QString name = QString::fromStdString(store.channelName(c));
        const int w = 18 + metrics.horizontalAdvance(name) + 12;
        const QRect entry(legendX, 2, w, kLegendHeight - 4);
        const bool hidden = m_hidden.contains(name);
        painter.fillRect(QRect(entry.left() + 2, entry.center().y() - 4, 10, 10),
                         hidden ? QColor(0xcc, 0xcc, 0xcc) : channelColor(name));
        painter.setPen(hidden ? QColor(0xa0, 0xa0, 0xa0) : QColor(Qt::black));
        painter.drawText(entry.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
        // mousePressEvent() and legendEntry() look the channel up here.
        m_legend.push_back({name, entry});
        legendX += w;
    }

    // The values at the mouse.
    if (m_hover && area.contains(m_mouse) && store.size() > 0) {
        const double x = m_x0 + (m_mouse.x() - area.left()) * dx;
        // This is the sample at or after the mouse; the one before is taken when it is nearer. At
        // x = 10.3 sample 11 is 0.7 away and 10 only 0.3, so 10 is shown.
        std::int64_t s = sampleAtX(store, x);
        if (s > store.firstSample() &&
            (s >= store.endSample() || xOfSample(store, s) - x > x - xOfSample(store, s - 1)))
            --s;
        if (s < store.endSample()) {
            QStringList rows;
            rows << (m_axis == PlotSettings::XAxis::Sample
                         ? u"#%1"_s.arg(s)
                         : u"%1 s"_s.arg(double(store.timeUs(s)) / 1e6, 0, 'f', 6));
            for (const int c : shown) {
                const double v = store.value(c, s);
                // A gap shows as "-", a received NaN as "nan".
                rows << u"%1: %2"_s.arg(QString::fromStdString(store.channelName(c)),
                                        SampleStore::isGap(v) ? u"-"_s : shortest(v));
            }
            const double sx = xOf(xOfSample(store, s));
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
            painter.drawLine(QPointF(sx, area.top()), QPointF(sx, area.bottom()));
            int boxWidth = 0;
            for (const QString &row : rows)
                boxWidth = std::max(boxWidth, metrics.horizontalAdvance(row));
            boxWidth += 12;
            const int boxHeight = int(rows.size()) * metrics.height() + 8;
            // Below and to the right of the mouse; moved to the other side where it would leave
            // the plot, but not above the plot's top.
            QRect box(m_mouse.x() + 14, m_mouse.y() + 14, boxWidth, boxHeight);
            if (box.right() > area.right())
                box.moveRight(m_mouse.x() - 14);
            if (box.bottom() > area.bottom())
                box.moveBottom(std::max(area.top() + boxHeight, m_mouse.y() - 14));
            painter.fillRect(box, QColor(255, 255, 255, 230));
            painter.setPen(QColor(0x60, 0x60, 0x60));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            for (int i = 0; i < rows.size(); ++i) {
                const QRect row(box.left() + 6, box.top() + 4 + i * metrics.height(), boxWidth - 12,
                                metrics.height());
                // Row 0 is the position, so row i belongs to shown[i - 1] and takes that channel's
                // colour.
                if (i > 0)
                    painter.setPen(channelColor(
                        QString::fromStdString(store.channelName(shown[std::size_t(i - 1)]))));
                painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, rows[i]);
            }
        }
    }

    // Counters.
    QString counters = tr("样本 %1    跳过的行 %2    超长的行 %3    丢失字节 %4")
                           .arg(store.endSample())
                           .arg(status.losses.skippedLines)
                           .arg(status.losses.overlongLines)
                           .arg(status.losses.lostBytes + status.droppedBytes);
    // At most eight names are written out. A "+" after the number says that the list itself was
    // cut and more channels exist.
    if (!status.hiddenChannels.empty()) {
        QStringList names;
        for (std::size_t i = 0; i < status.hiddenChannels.size() && i < 8; ++i)
            names << QString::fromStdString(status.hiddenChannels[i]);
        const bool more = status.hiddenChannels.size() > 8 || status.hiddenChannelsCut;
        counters += tr("    未显示的通道 %1%2: %3%4")
                        .arg(status.hiddenChannels.size())
                        .arg(status.hiddenChannelsCut ? u"+"_s : QString())
                        .arg(names.join(u", "_s), more ? u" …"_s : QString());
    }
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawText(QRect(6, height() - kStatusHeight, width() - 12, kStatusHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(counters, Qt::ElideRight, width() - 12));
}

void PlotView::leaveFollowing() {
    setFollowing(false);
}

void PlotView::wheelEvent(QWheelEvent *event) {
    // One notch of a common wheel is 120. Each notch up narrows the range to 0.8 of its size, each
    // notch down widens it to 1.25.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const double factor = std::pow(0.8, steps);
    const QRect area = plotArea();
    const QPointF at = event->position();
    if (event->modifiers() & Qt::ControlModifier) {
        const double fraction = (at.y() - area.top()) / area.height();
        // The value under the mouse stays in place. For 0 to 100 with the mouse a quarter down,
        // the value is 75; one notch up gives 15 to 95, where 75 is again a quarter down.
        const double value = m_y1 - (m_y1 - m_y0) * fraction;
        // Otherwise the next paint would measure the range again and undo the zoom.
        m_autoY = false;
        m_y1 = value + (m_y1 - value) * factor;
        m_y0 = value - (value - m_y0) * factor;
    } else {
        // While following, the next paint would overwrite m_x0 and m_x1.
        leaveFollowing();
        const double fraction = std::clamp((at.x() - area.left()) / area.width(), 0.0, 1.0);
        const double x = m_x0 + (m_x1 - m_x0) * fraction;
        const double minimum =
            m_axis == PlotSettings::XAxis::Sample ? kMinSpanSamples : kMinSpanSeconds;
        const double span = std::max((m_x1 - m_x0) * factor, minimum);
        // Worked out from the limited span, so the point under the mouse stays put at the
        // narrowest zoom as well.
        m_x0 = x - span * fraction;
        m_x1 = m_x0 + span;
    }
    update();
    event->accept();
}

void PlotView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The legend comes first: a hit toggles the channel and starts no drag.
    for (const auto &entry : m_legend) {
        if (entry.second.contains(at)) {
            setChannelShown(entry.first, m_hidden.contains(entry.first));
            return;
        }
    }
    if (!plotArea().contains(at))
        return;
    // The ranges at the press are kept, and each move is measured from them, so rounding does not
    // add up during a drag.
    m_dragging = true;
    m_dragStart = at;
    m_dragX0 = m_x0;
    m_dragX1 = m_x1;
    m_dragY0 = m_y0;
    m_dragY1 = m_y1;
}

void PlotView::mouseMoveEvent(QMouseEvent *event) {
    m_mouse = event->position().toPoint();
    m_hover = true;
    if (m_dragging) {
        const QRect area = plotArea();
        const QPoint moved = m_mouse - m_dragStart;
        // A hand's tremble of up to two pixels during a click does not end the following.
        if (moved.manhattanLength() > 2 && m_following)
            leaveFollowing();
        if (!m_following) {
            // The picture goes with the mouse, so the range goes against it: 100 pixels to the
            // right on 500 that show 0 to 1000 give -200 to 800.
            const double shift = -moved.x() * (m_dragX1 - m_dragX0) / area.width();
            m_x0 = m_dragX0 + shift;
            m_x1 = m_dragX1 + shift;
            // With automatic scaling the next paint sets the vertical range itself.
            if (!m_autoY) {
                // No minus here, because pixels count downwards while values grow upwards.
                const double lift = moved.y() * (m_dragY1 - m_dragY0) / area.height();
                m_y0 = m_dragY0 + lift;
                m_y1 = m_dragY1 + lift;
            }
        }
    }
    update();
}

void PlotView::mouseReleaseEvent(QMouseEvent *) {
    m_dragging = false;
}

void PlotView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (!plotArea().contains(event->position().toPoint()))
        return;
    // Undoes zoom and drag alike. setFollowing() returns early when following is already on, so
    // update() is called here too.
    m_autoY = true;
    setFollowing(true);
    update();
}

void PlotView::leaveEvent(QEvent *) {
    // Removes the value box, which would otherwise stay at the last position of the mouse.
    m_hover = false;
    update();
}
