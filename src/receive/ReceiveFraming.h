#pragma once

// What the receive display adds when asked to: a stamp and a line of its own
// for each received frame, the sends in between ("TX "), and text decoded in
// the chosen encoding. With timestamps and sent data off and UTF-8 chosen it
// takes nothing over, and the display is the plain one of ReceiveHandlers.
//
// A frame is what the capture log calls one (core/FrameGap.h). The times come from the serial
// control's taps; a queue of those reads (and of the sends between them) says where the bytes that
// Input delivers later begin a frame, so a send shows between the frames it came between.

#include "comm/SerialControl.h"
#include "comm/TextEncoding.h"
#include "comm/TextStreamDecoder.h"
#include "core/DisplayMode.h"
#include "receive/ReceiveText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <deque>
#include <optional>

class ReceiveArea;
class ReceiveDisplay;

class ReceiveFraming : public QObject {
    Q_OBJECT
public:
    ReceiveFraming(SerialControl &comm, ReceiveArea *area, const ReceiveDisplay &display,
                   QObject *parent = nullptr);

    bool timestamps() const { return m_timestamps; }
    void setTimestamps(bool on);
    bool showSent() const { return m_showSent; }
    void setShowSent(bool on);
    TextEncoding encoding() const { return m_decoder.encoding(); }
    // An unfinished character of the old encoding is shown as one U+FFFD;
    // what comes next is read afresh.
    void setEncoding(TextEncoding encoding);

    // Whether received data goes through here rather than the plain display:
    // also while a character begun here is unfinished, so that it ends whole.
    bool takesOver() const;
    // Bytes Input gave, in binary mode, shown in the display's mode.
    void showReceived(QByteArrayView bytes);
    // The plain display takes over again (the hex one, when a character is
    // unfinished: its bytes are shown as bytes), and the next frame starts a
    // line of its own.
    void leave();

    // A line of the program's own (a script's print) at the end of the area,
    // marked "LUA " (after the stamp, with timestamps on); what arrives after
    // it begins a line of its own.
    void showNote(const QString &text) { showNote(text, kNoteMark); }
    static constexpr QStringView kNoteMark = u"LUA ";
    // The same with another mark (or none).
    void showNote(const QString &text, QStringView mark);

    // Something else holds the line (a file transfer): what it receives and
    // sends meanwhile is not shown, and the reads not shown yet are dropped,
    // since it takes them.
    void setLineHeld(bool held);

    // "[HH:MM:SS.mmm] " for a time of the taps' clock, in local time.
    QString stamp(qint64 timeNs);
    // The same time as milliseconds since local midnight.
    qint32 stampMsOfDay(qint64 timeNs);

private:
    struct Item {
        enum class Kind { Read, Send, End };
        Kind kind = Kind::Read;
        qint64 timeNs = 0;
        qsizetype left = 0;      // Read: bytes not shown yet
        bool frameStart = false; // Read: the first read of a frame
        bool started = false;    // Read: some of it was shown
        QByteArray bytes;        // Send
    };
    enum class Line { None, Received, Sent, Note };

    bool framed() const { return m_timestamps || m_showSent; }
    void onReceived(const QByteArray &bytes, qint64 readTimeNs);
    void onSent(const QByteArray &bytes, qint64 timeNs);
    void onPortEvent(const CommPortEvent &event);
    // Shows the sends and stream ends at the front of the queue, up to the
    // next read whose bytes are still to come.
    void showWaiting();
    void showSend(const Item &item);
    void endStream();
    void startLine(Line line, qint64 timeNs);
    void appendContent(QByteArrayView bytes, DisplayMode mode);
    void appendText(const QString &text);
    // The line written last is still the area's last: nothing edited or cleared it.
    bool lineStillOpen(Line line) const;

    SerialControl &m_comm;
    ReceiveArea *m_area;
    const ReceiveDisplay &m_display;
    bool m_timestamps = false;
    bool m_showSent = false;
    bool m_lineHeld = false;
    QString m_noteMark; // of the note being written
    TextStreamDecoder m_decoder{TextEncoding::Utf8};

    std::deque<Item> m_queue;
    bool m_endPending = false; // unframed: the port closed with bytes still unread
    bool m_haveRead = false;
    qint64 m_lastReadNs = 0;

    Line m_line = Line::None;
    bool m_lineHasContent = false;
    qsizetype m_sizeAfterWrite = -1; // the area's size when this last wrote to it

    qint64 m_wallOffsetMs = 0; // wall clock minus the taps' clock
    qint64 m_stampSecond = -1;
    QString m_stampClock; // "[HH:MM:SS" of m_stampSecond
    qint32 m_stampSecondOfDayMs = 0;
    // Hex display: a line started and not written yet, which its first bytes
    // are kept with (and its prefix as text, should text come first).
    std::optional<ReceiveText::FrameLine> m_pendingLine;
    QString m_pendingPrefix;
};
