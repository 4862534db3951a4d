#pragma once

// The receive handlers: the OnComm handler that shows arriving data in Text1,
// as hex pairs or as text after Option1, and the clear button's handler.
// They keep no state of their own: Text1's text is the whole record.

#include <QByteArray>
#include <QByteArrayView>

class QRadioButton;
class ReceiveArea;
class ReceiveFraming;
class SerialControl;

struct ReceiveWidgets {
    QRadioButton *Option1 = nullptr; // hexadecimal display selected
    ReceiveArea *Text1 = nullptr;    // the receive area
};

class ReceiveHandlers {
public:
    ReceiveHandlers(SerialControl &comm, const ReceiveWidgets &widgets);

    // Stamps, sent data and encodings other than UTF-8: while framing takes
    // over, the handler reads bytes and hands them to it.
    void setFraming(ReceiveFraming *framing) { m_framing = framing; }

    // Shows what waits when the event is a receive; ignores every other event.
    // A failure of the serial control shows nothing and goes to stderr.
    void MSComm1_OnComm();
    // Empties the receive area and nothing else.
    void Command4_Click();

    // The hex rule for a burst: per byte, the area's text loses its spaces at
    // both ends and gains " " and the byte's two uppercase digits. Worked out
    // once per slice of kHexSlice bytes, not once per byte; scratch holds one
    // slice's digits, so it never grows past three times a slice.
    static constexpr qsizetype kHexSlice = 1024 * 1024;
    static void appendHex(ReceiveArea *area, QByteArrayView bytes, QByteArray &scratch);

    // Heap bytes kept from one event to the next, for the tests and benchmarks.
    qsizetype memoryUsed() const { return m_scratch.capacity(); }

private:
    static void appendHexSlice(ReceiveArea *area, QByteArrayView bytes, QByteArray &scratch);

    SerialControl &m_comm;
    ReceiveWidgets m_widgets;
    QByteArray m_scratch;
    ReceiveFraming *m_framing = nullptr;
};
