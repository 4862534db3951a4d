#pragma once

// The receive display: the OnComm handler that shows arriving data in Text1,
// as hex pairs or as text after Option1, and the clear button's handler.
// It keeps no state of its own: Text1's text is the whole record.

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

class QRadioButton;
class ReceiveArea;
class SerialControl;

class ReceiveDisplay : public QObject {
    Q_OBJECT
public:
    ReceiveDisplay(SerialControl &comm, QRadioButton *Option1, ReceiveArea *Text1,
                   QObject *parent = nullptr);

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
    QRadioButton *m_option1;
    ReceiveArea *m_text1;
    QByteArray m_scratch;
};
