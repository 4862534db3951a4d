/*
 * Turns a receive event into text in the area by one of two routes: raw bytes handed to the
 * framing while it takes over, otherwise hex slices or text appended directly. Both routes set the
 * input mode before calling Input, and the plain one reads the display mode once, so a single
 * delivery is shown in one form throughout.
 */
#include "ReceiveHandlers.h"

#include "ReceiveArea.h"
#include "ReceiveDisplay.h"
#include "ReceiveFraming.h"
#include "comm/CommMessages.h"
#include "comm/SerialControl.h"

#include <algorithm>

ReceiveHandlers::ReceiveHandlers(SerialControl &comm, const ReceiveDisplay &display,
                                 ReceiveArea *Text1)
    : m_comm(comm)
    , m_display(display)
    , m_Text1(Text1) {}

void ReceiveHandlers::MSComm1_OnComm() {
    try {
        if (m_comm.CommEvent() != CommEventCode::Receive)
            return;
        if (m_framing && m_framing->takesOver()) {
            m_comm.setInputMode(CommInputMode::Binary);
            const int count = m_comm.InBufferCount();
            Q_UNUSED(count);
            m_framing->showReceived(m_comm.Input().toByteArray());
            return;
        }
        const bool hex = m_display.mode() == DisplayMode::Hex;
        // Runs on every plain read, before anything is appended, so the framing has let go before
        // this data lands.
        if (m_framing)
            m_framing->leave();
        m_comm.setInputMode(hex ? CommInputMode::Binary : CommInputMode::Text);
        // Read for the order of operations only: every byte Input delivers is
        // shown, also those that arrived after the count was taken, and a short
        // delivery shows what came.
        const int count = m_comm.InBufferCount();
        Q_UNUSED(count);
        const QVariant data = m_comm.Input();
        if (hex) {
            const QByteArray bytes = data.toByteArray();
            // A delivery of 2.5 MiB goes in as slices of 1, 1 and 0.5 MiB; an empty one appends
            // nothing.
            for (qsizetype from = 0; from < bytes.size(); from += kHexSlice)
                m_Text1->appendHex(
                    QByteArrayView(bytes).sliced(from, std::min(kHexSlice, bytes.size() - from)));
        } else
            m_Text1->append(data.toString());
    } catch (const CommError &error) {
        writeStderrLine(error.detail);
    }
}

void ReceiveHandlers::Command4_Click() {
    m_Text1->clear();
}
