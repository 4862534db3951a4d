#pragma once

// The modem's control lines as the user sets them: DTR and RTS (remembered
// in Kelvora.conf as [lines] dtr and rts, both on by default, which is what
// opening a port does anyway), the break, and the modem status the lamp's
// tooltip shows. The serial control applies DTR and RTS at each open.

#include "comm/SerialControl.h"

#include <QString>

class LineControl {
public:
    // Hands the remembered DTR and RTS to the control.
    explicit LineControl(SerialControl &comm);

    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }
    // At once on an open port, at each open after; remembered.
    void setDtr(bool on);
    void setRts(bool on);

    // A break of kBreakMs; a refusal is said on stderr.
    void sendBreak();

    // Whether the entries can be used now, or why not (for their tooltip).
    enum class Use {
        Usable,
        PortClosed,   // a break needs an open port
        NotCarried,   // the kind of port carries no control lines nor break
        NoModemLines, // the device has none (modemLinesDetail says why)
    };
    Use linesUse() const; // DTR and RTS
    Use breakUse() const;
    // The device's own words for NoModemLines.
    QString modemLinesDetail() const { return m_comm.modemLinesDetail(); }

    // The open port's input lines; nothing while no port is open.
    std::optional<ModemLines> status() const;

private:
    SerialControl &m_comm;
    bool m_dtr;
    bool m_rts;
};
