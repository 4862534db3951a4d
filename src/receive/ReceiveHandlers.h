#pragma once

// The receive handlers: the OnComm handler that shows arriving data in Text1,
// as hex pairs or as text after Option1, and the clear button's handler.
// They keep no state of their own: Text1's text is the whole record.

#include <QtGlobal>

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

    // A burst is shown in slices of kHexSlice bytes, so that what assistive
    // technology is told of an insertion stays bounded.
    static constexpr qsizetype kHexSlice = 1024 * 1024;

private:
    SerialControl &m_comm;
    ReceiveWidgets m_widgets;
    ReceiveFraming *m_framing = nullptr;
};
