/*
 * Cuts the received stream into lines, one for a frame or a send, and writes them to the receive
 * area. The serial control's signals queue when reads, sends and port ends happened; showReceived
 * later brings the bytes and spends the queued reads on them. Sends and ends wait behind the reads
 * queued before them, which keeps the order of events. The area's size after the last write tells
 * whether the open line can still go on.
 */
#include "receive/ReceiveFraming.h"

#include "comm/CommClock.h"
#include "core/FrameGap.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveDisplay.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Rounds down for negative values too, where plain division rounds towards zero: -1 by 1000 gives
// -1, so the rest stays between 0 and 999.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
} // namespace

// The wall clock is read once; stamps add this offset to the comm clock's times.
ReceiveFraming::ReceiveFraming(SerialControl &comm, ReceiveArea *area,
                               const ReceiveDisplay &display, QObject *parent)
    : QObject(parent)
    , m_comm(comm)
    , m_area(area)
    , m_display(display)
    , m_wallOffsetMs(QDateTime::currentMSecsSinceEpoch() - commClockNs() / 1'000'000) {
    connect(&comm, &SerialControl::received, this, &ReceiveFraming::onReceived);
    connect(&comm, &SerialControl::sent, this, &ReceiveFraming::onSent);
    connect(&comm, &SerialControl::portEvent, this, &ReceiveFraming::onPortEvent);
}

bool ReceiveFraming::takesOver() const {
    if (framed())
        return true;
    // A character begun in m_decoder has to be finished by it, so UTF-8 text stays here too while
    // bytes are pending.
    return m_display.mode() == DisplayMode::Text &&
           (m_decoder.encoding() != TextEncoding::Utf8 || m_decoder.hasPending());
}

// Outside framing no reads are queued, so old items would no longer match the bytes that arrive.
// Line::None makes the next framed bytes begin a line.
void ReceiveFraming::setTimestamps(bool on) {
    m_timestamps = on;
    if (!framed())
        m_queue.clear();
    m_line = Line::None;
}

void ReceiveFraming::setShowSent(bool on) {
    m_showSent = on;
    if (!framed())
        m_queue.clear();
    m_line = Line::None;
}

void ReceiveFraming::setEncoding(TextEncoding encoding) {
    if (encoding == m_decoder.encoding())
        return;
    // Both decoders are emptied, yet a character cut off by the change shows as a single
    // replacement character.
    bool unfinished = !m_decoder.takePending().isEmpty();
    // The plain display's UTF-8 is decoded by the serial control.
    if (m_decoder.encoding() == TextEncoding::Utf8 && !m_comm.takeUnfinishedText().isEmpty())
        unfinished = true;
    if (unfinished)
        appendText(QString(QChar::ReplacementCharacter));
    m_decoder = TextStreamDecoder(encoding);
}

// The bytes of an unfinished character are shown as hex instead of being lost.
void ReceiveFraming::leave() {
    if (const QByteArray held = m_decoder.takePending(); !held.isEmpty())
        m_area->appendHex(held);
    m_line = Line::None;
}

// The clock text is made anew only when the second changes; within one second just the
// milliseconds differ. A wall time of 1,234,567 ms is second 1234 and ".567".
QString ReceiveFraming::stamp(qint64 timeNs) {
    const qint64 wallMs = m_wallOffsetMs + floorDiv(timeNs, 1'000'000);
    const qint64 second = floorDiv(wallMs, 1000);
    if (second != m_stampSecond) {
        const QTime time = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime).time();
        m_stampClock = time.toString(u"[HH:mm:ss"_s);
        m_stampSecondOfDayMs = time.msecsSinceStartOfDay();
        m_stampSecond = second;
    }
    return m_stampClock + u".%1] "_s.arg(int(wallMs - second * 1000), 3, 10, QChar(u'0'));
}

qint32 ReceiveFraming::stampMsOfDay(qint64 timeNs) {
    // Called for what it stores: the second and its place in the day must belong to timeNs before
    // they are used below. 01:00:00.250 gives 3,600,000 + 250.
    stamp(timeNs);
    const qint64 wallMs = m_wallOffsetMs + floorDiv(timeNs, 1'000'000);
    return m_stampSecondOfDayMs + qint32(wallMs - m_stampSecond * 1000);
}

void ReceiveFraming::setLineHeld(bool held) {
    m_lineHeld = held;
    if (!held)
        return;
    // With the reads gone nothing holds back the sends and ends behind them, so they are shown at
    // once. Clearing m_haveRead makes the first read after the hold begin a frame.
    std::erase_if(m_queue, [](const Item &item) { return item.kind == Item::Kind::Read; });
    m_haveRead = false;
    showWaiting();
}

// Notes only the time and size of a read; its bytes come through showReceived.
void ReceiveFraming::onReceived(const QByteArray &bytes, qint64 readTimeNs) {
    if (!framed() || m_lineHeld || bytes.isEmpty())
        return;
    Item item;
    item.timeNs = readTimeNs;
    item.left = bytes.size();
    item.frameStart = !m_haveRead || beginsFrame(m_lastReadNs, readTimeNs);
    m_haveRead = true;
    m_lastReadNs = readTimeNs;
    m_queue.push_back(std::move(item));
}

// The item keeps the bytes themselves, since a send is not delivered again. It is shown at once
// unless a read is still waiting in front of it.
void ReceiveFraming::onSent(const QByteArray &bytes, qint64 timeNs) {
    if (!m_showSent || m_lineHeld || bytes.isEmpty())
        return;
    Item item;
    item.kind = Item::Kind::Send;
    item.timeNs = timeNs;
    item.bytes = bytes;
    m_queue.push_back(std::move(item));
    showWaiting();
}

void ReceiveFraming::onPortEvent(const CommPortEvent &event) {
    if (event.kind == CommPortEvent::Kind::Opened) {
        // What a closed port left unread is gone once another opens: its
        // reads will never be shown.
        std::erase_if(m_queue, [](const Item &item) { return item.kind == Item::Kind::Read; });
        m_haveRead = false;
        showWaiting();
        return;
    }
    // Closed or lost: the bytes the port still held are shown later, then
    // the stream ends.
    if (!framed()) {
        if (!m_decoder.hasPending())
            return;
        // With bytes still to come, showReceived ends the stream once the port's buffer is empty.
        if (m_comm.InBufferCount() > 0)
            m_endPending = true;
        else
            endStream();
        return;
    }
    // Queued behind the reads, so the decoder is finished after their bytes have gone through it.
    Item item;
    item.kind = Item::Kind::End;
    item.timeNs = event.timeNs;
    m_queue.push_back(std::move(item));
    showWaiting();
}

void ReceiveFraming::showWaiting() {
    while (!m_queue.empty() && m_queue.front().kind != Item::Kind::Read) {
        // Moved out first, because pop_front destroys the element.
        const Item item = std::move(m_queue.front());
        m_queue.pop_front();
        if (item.kind == Item::Kind::Send)
            showSend(item);
        else
            endStream();
    }
}

void ReceiveFraming::endStream() {
    m_endPending = false;
    appendText(m_decoder.finish());
    // The next read begins a frame, however short the gap.
    m_haveRead = false;
}

void ReceiveFraming::showReceived(QByteArrayView bytes) {
    const DisplayMode mode = m_display.mode();
    if (!framed()) {
        appendContent(bytes, mode);
        if (m_endPending && m_comm.InBufferCount() == 0) {
            m_endPending = false;
            endStream();
        }
        return;
    }
    // Leaves a read at the front or an empty queue, which the loop relies on; the call after
    // pop_front does the same.
    showWaiting();
    qsizetype used = 0;
    while (used < bytes.size()) {
        if (m_queue.empty()) {
            // Bytes the taps did not announce (the queue started late):
            // they go on the line that is open.
            if (!lineStillOpen(Line::Received))
                startLine(Line::Received, commClockNs());
            appendContent(bytes.sliced(used), mode);
            break;
        }
        Item &read = m_queue.front();
        // Bytes need not arrive in the portions they were read in. With reads of 10 and 6 queued
        // and 12 bytes given, 2 go to the second read and 4 stay in left; started keeps the next
        // call from beginning that frame again.
        const qsizetype count = std::min(read.left, bytes.size() - used);
        if ((read.frameStart && !read.started) || !lineStillOpen(Line::Received))
            startLine(Line::Received, read.timeNs);
        read.started = true;
        appendContent(bytes.sliced(used, count), mode);
        used += count;
        read.left -= count;
        if (read.left == 0) {
            m_queue.pop_front();
            showWaiting();
        }
    }
}

void ReceiveFraming::showSend(const Item &item) {
    startLine(Line::Sent, item.timeNs);
    if (m_display.mode() == DisplayMode::Hex) {
        appendContent(item.bytes, DisplayMode::Hex);
    } else {
        // A decoder of its own, so that a received character still unfinished in m_decoder does
        // not mix with the sent bytes.
        TextStreamDecoder decoder(m_decoder.encoding());
        QString text = decoder.decode(item.bytes);
        text += decoder.finish(); // after decode: the operands of + have no order
        appendText(text);
    }
}

void ReceiveFraming::showNote(const QString &text, QStringView mark) {
    // A line begun and still without bytes: those begin their own after the note.
    m_pendingLine.reset();
    m_noteMark = mark.toString();
    startLine(Line::Note, commClockNs());
    appendText(text + u'\n');
}

// A different size means that something else has changed the area since, so more bytes would not
// land on this line.
bool ReceiveFraming::lineStillOpen(Line line) const {
    return m_line == line && m_area->size() == m_sizeAfterWrite;
}

void ReceiveFraming::startLine(Line line, qint64 timeNs) {
    QString prefix;
    const qsizetype size = m_area->size();
    // A break is needed only when the area does not already end in one; an empty area gets none.
    if (size > 0) {
        const QString last = m_area->text(size - 1, 1);
        if (last != u"\n"_s && last != u"\r"_s)
            prefix += u'\n';
    }
    if (m_timestamps)
        prefix += stamp(timeNs);
    if (line == Line::Note)
        prefix += m_noteMark;
    else if (m_showSent)
        prefix += line == Line::Sent ? u"TX "_s : u"RX "_s;
    if (m_display.mode() == DisplayMode::Hex && line != Line::Note) {
        // Kept with the line's first bytes: a frame costs little more than
        // its bytes.
        using Records = ReceiveFrameRecords;
        ReceiveText::FrameLine frame;
        if (prefix.startsWith(u'\n'))
            frame.flags |= Records::NewLine;
        if (m_timestamps) {
            frame.flags |= Records::Stamp;
            frame.msOfDay = stampMsOfDay(timeNs);
        }
        if (m_showSent)
            frame.flags |= line == Line::Sent ? Records::Sent : Records::Received;
        m_pendingLine = frame;
        // The same beginning as text, for appendText in case text comes before any bytes.
        m_pendingPrefix = prefix;
    } else {
        m_area->append(prefix);
    }
    m_line = line;
    m_lineHasContent = false;
    // Set even when the beginning is still pending and nothing was written, so that lineStillOpen
    // holds for the new line.
    m_sizeAfterWrite = m_area->size();
}

void ReceiveFraming::appendContent(QByteArrayView bytes, DisplayMode mode) {
    if (bytes.isEmpty())
        return;
    if (mode == DisplayMode::Text) {
        appendText(m_decoder.decode(bytes));
        return;
    }
    // The hex display shows an unfinished character's bytes as bytes.
    QByteArray withHeld = m_decoder.takePending();
    // bytes now looks into withHeld, which therefore has to live to the end of the method.
    if (!withHeld.isEmpty())
        bytes = withHeld.append(bytes);
    // True for a line begun without content. If nothing is pending, its prefix already stands in
    // the area, and the pairs go right behind it.
    const bool firstOnLine = m_line != Line::None && !m_lineHasContent;
    if (m_pendingLine) {
        m_area->appendFrameLine(*m_pendingLine, bytes);
        m_pendingLine.reset();
    } else if (m_line != Line::None && !firstOnLine) {
        m_area->extendFrameLine(bytes);
    } else {
        m_area->appendHexPairs(bytes, !firstOnLine);
    }
    m_lineHasContent = true;
    m_sizeAfterWrite = m_area->size();
}

void ReceiveFraming::appendText(const QString &text) {
    if (text.isEmpty())
        return;
    if (m_pendingLine) {
        m_area->append(m_pendingPrefix);
        m_pendingLine.reset();
        m_sizeAfterWrite = m_area->size();
    }
    // Asked before appending. If something else wrote in between, the old size is kept, so
    // lineStillOpen stays false and the next received bytes begin a line.
    const bool open = m_area->size() == m_sizeAfterWrite;
    m_area->append(text);
    m_lineHasContent = true;
    if (open)
        m_sizeAfterWrite = m_area->size();
}
