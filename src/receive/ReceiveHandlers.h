#pragma once

// The receive handlers: the OnComm handler that shows arriving data in Text1,
// as hex pairs or as text as the display mode says, and the clear button's
// handler.
// They keep no state of their own: Text1's text is the whole record.

#include <QtGlobal>

class ReceiveArea;
class ReceiveDisplay;
class ReceiveFraming;
class SerialControl;

class ReceiveHandlers {
public:
    ReceiveHandlers(SerialControl &comm, const ReceiveDisplay &display, ReceiveArea *Text1);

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
    const ReceiveDisplay &m_display;
    ReceiveArea *m_Text1;
    ReceiveFraming *m_framing = nullptr;
};
