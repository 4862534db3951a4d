#include "ReceiveHandlers.h"

#include "ReceiveArea.h"
#include "ReceiveFraming.h"
#include "comm/CommMessages.h"
#include "comm/SerialControl.h"

#include <QRadioButton>

#include <algorithm>

ReceiveHandlers::ReceiveHandlers(SerialControl &comm, const ReceiveWidgets &widgets)
    : m_comm(comm)
    , m_widgets(widgets) {}

void ReceiveHandlers::MSComm1_OnComm() {
    try {
        if (m_comm.CommEvent() != CommEventCode::Receive)
            return;
        const bool hex = m_widgets.Option1->isChecked();
        if (m_framing && m_framing->takesOver(hex)) {
            m_comm.setInputMode(CommInputMode::Binary);
            const int count = m_comm.InBufferCount();
            Q_UNUSED(count);
            m_framing->showReceived(m_comm.Input().toByteArray(), hex);
            return;
        }
        if (m_framing)
            m_framing->leave();
        m_comm.setInputMode(hex ? CommInputMode::Binary : CommInputMode::Text);
        // Read for the order of operations only: every byte Input delivers is
        // shown, also those that arrived after the count was taken, and a short
        // delivery shows what came.
        const int count = m_comm.InBufferCount();
        Q_UNUSED(count);
        const QVariant data = m_comm.Input();
        if (hex)
            appendHex(m_widgets.Text1, data.toByteArray(), m_scratch);
        else
            m_widgets.Text1->append(data.toString());
    } catch (const CommError &error) {
        writeStderrLine(error.detail);
    }
}

void ReceiveHandlers::Command4_Click() {
    m_widgets.Text1->clear();
}

void ReceiveHandlers::appendHex(ReceiveArea *area, QByteArrayView bytes, QByteArray &scratch) {
    // The rule goes byte by byte, so a burst shown slice after slice reads
    // the same as shown at once.
    for (qsizetype from = 0; from < bytes.size(); from += kHexSlice)
        appendHexSlice(area, bytes.sliced(from, std::min(kHexSlice, bytes.size() - from)), scratch);
}

void ReceiveHandlers::appendHexSlice(ReceiveArea *area, QByteArrayView bytes, QByteArray &scratch) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    scratch.reserve(bytes.size() * 3); // exactly, not grown past a slice
    scratch.resize(bytes.size() * 3);
    char *out = scratch.data();
    for (const char b : bytes) {
        const auto v = uchar(b);
        *out++ = ' ';
        *out++ = kDigits[v >> 4];
        *out++ = kDigits[v & 0x0F];
    }
    const qsizetype leading = area->leadingSpaces();
    if (leading == area->size()) {
        // Nothing but spaces: the first pair stands behind one space, and the
        // second pair's trim takes that space away again.
        area->removeFront(leading);
        area->appendLatin1(bytes.size() == 1 ? QByteArrayView(scratch)
                                             : QByteArrayView(scratch).sliced(1));
        return;
    }
    area->removeFront(leading);
    area->removeBack(area->trailingSpaces());
    area->appendLatin1(scratch);
}
