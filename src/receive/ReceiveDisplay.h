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
    // once per burst, not once per byte.
    static void appendHex(ReceiveArea *area, QByteArrayView bytes, QByteArray &scratch);

private:
    SerialControl &m_comm;
    QRadioButton *m_option1;
    ReceiveArea *m_text1;
    QByteArray m_scratch;
};
