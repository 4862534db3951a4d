/*
 * Keeps byte totals for the port since it opened, and a ring of buckets, one per tenth of a
 * second, from which the receive rate is summed. Opening resets all of it; closing only clears the
 * open flag, so the totals stay readable until the next opening. The times passed in must come
 * from the same clock as the port event's, because they are compared and subtracted.
 */
#include "capture/LineCounters.h"

#include "comm/PortKind.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {
QString count(qint64 n) {
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    return chinese.toString(n);
}

// Hours are not wrapped at a day, and a negative span shows as zero: 3725 seconds give 1:02:05.
QString duration(qint64 ns) {
    const qint64 s = std::max<qint64>(0, ns / 1'000'000'000);
    return u"%1:%2:%3"_s.arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

void LineCounters::opened(const CommPortEvent &event) {
    m_open = true;
    m_port = event;
    m_received = 0;
    m_sent = 0;
    m_buckets.fill(Bucket{});
}

void LineCounters::closed() {
    m_open = false;
}

// At 12.34 s the tenth is 123 and the slot 3. If that slot still holds tenth 113, it is restarted
// before the bytes are added, so no timer has to clear old slots.
void LineCounters::received(qsizetype bytes, qint64 timeNs) {
    m_received += bytes;
    const qint64 tenth = timeNs / kBucketNs;
    Bucket &bucket = m_buckets[size_t(tenth % kBuckets)];
    if (bucket.tenth != tenth)
        bucket = Bucket{tenth, 0};
    bucket.bytes += bytes;
}

void LineCounters::sent(qsizetype bytes) {
    m_sent += bytes;
}

// Slots not written lately are passed over by their number: with now at 123, tenths 114 to 123
// count. The newest is still filling, so the sum covers slightly less than a full second.
qint64 LineCounters::receivedLastSecond(qint64 nowNs) const {
    const qint64 now = nowNs / kBucketNs;
    qint64 sum = 0;
    for (const Bucket &bucket : m_buckets) {
        if (bucket.tenth > now - kBuckets && bucket.tenth <= now)
            sum += bucket.bytes;
    }
    return sum;
}

QString LineCounters::toolTip(qint64 nowNs, const QString &settingsNote,
                              const QString &nextSettings) const {
    const QString note = settingsNote.isEmpty() ? QString() : u'\n' + settingsNote;
    if (!m_open)
        return note.isEmpty() ? u"端口未打开"_s
                              : u"端口未打开\n参数：%1%2"_s.arg(nextSettings, note);
    // The same words as the port list's tooltip for such an address.
    const QString settings =
        m_port.settingsApplied ? m_port.settings : m_port.settings + settingsNotAppliedNote();
    // The texts go in through one arg call, so a percent sign in the device or settings is not
    // taken for a place marker.
    return u"端口：COM%1（%2）\n参数：%3%4\n已打开：%5\n已接收：%6 字节\n已发送：%7 字节\n"
           u"接收速率：%8 字节/秒"_s.arg(m_port.port)
               .arg(m_port.device, settings, note, duration(nowNs - m_port.timeNs),
                    count(m_received), count(m_sent), count(receivedLastSecond(nowNs)));
}
