#pragma once

// Send and auto-send: the send area goes to the serial control as text or as
// hex bytes, once per click of the manual-send button and at every tick of the
// auto-send timer. The window owns the controls and the timer and routes their
// events here:
//   Command2 clicked -> Command2_Click
//   Check1 clicked   -> Check1_Click
//   Timer1 timeout   -> (skipped while a message box is open) -> Timer1_Timer
// Nothing here connects a signal of its own, so the window decides what runs.
//
// Text-mode sends end with the chosen line end; while the line is busy (a file
// being sent) ticks are skipped and a manual send says so.

#include "transmit/Checksum.h"
#include "transmit/LineEnd.h"

#include "comm/CommMessages.h"

#include <QString>

#include <functional>
#include <optional>

class AutoSendTimer;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class SerialControl;
struct CommError;
struct Module1;

struct SendWidgets {
    QLineEdit *Text2 = nullptr;      // the send area
    QRadioButton *Option3 = nullptr; // hexadecimal send selected
    QCheckBox *Check1 = nullptr;     // the auto-send switch
    QLineEdit *Text3 = nullptr;      // the period field
    AutoSendTimer *Timer1 = nullptr; // the auto-send timer
};

// What the handlers tell the user besides a failed operation.
enum class SendNotice {
    LineBusy,         // a manual send while a file is being sent
    PeriodOutOfRange, // auto-send switched on with a period it cannot run
};

class SendHandlers {
public:
    // notify and reportFailure tell the window of a notice and of a failed
    // operation, which it words in its modal message box.
    SendHandlers(Module1 &state, SerialControl &comm, const SendWidgets &widgets,
                 std::function<void(SendNotice)> notify,
                 std::function<void(const CommFailure &)> reportFailure);

    // The send routine, as run by a tick of Timer1.
    void Timer1_Timer();
    // One send now; the ticks keep their rhythm.
    void Command2_Click();
    // Switches auto-send to match Check1's state: on reads the period anew.
    void Check1_Click();

    // Added after the text of text-mode sends, manual and automatic alike.
    LineEnd lineEnd() const { return m_lineEnd; }
    void setLineEnd(LineEnd end) { m_lineEnd = end; }
    // True while something else holds the line, so its bytes stay together.
    void setLineBusy(std::function<bool()> busy) { m_lineBusy = std::move(busy); }
    bool lineBusy() const { return m_lineBusy && m_lineBusy(); }
    // Appended to every hex-mode send, manual and automatic alike.
    ChecksumKind checksum() const { return m_checksum; }
    void setChecksum(ChecksumKind kind) { m_checksum = kind; }
    // What a hex-mode send of the area would put on the line now, checksum
    // included; nothing in text mode or when no byte results.
    std::optional<QByteArray> nextHexSend() const;

    enum class Outcome { Sent, LineBusy, PortClosed, Failed };
    // Ready bytes by hand (a quick-send entry): one write, with a manual
    // send's checks; its messages too unless quiet.
    Outcome sendPrepared(const QByteArray &bytes, bool quiet);

    // Told of each text that a manual send wrote.
    void setSentByHand(std::function<void(const QString &)> sent) {
        m_sentByHand = std::move(sent);
    }

private:
    enum class Trigger { Tick, Manual };
    void send(Trigger trigger);
    // The send routine proper; throws what the serial control throws. True
    // when it wrote.
    bool writeSendArea();
    void reportManualFailure(const CommError &error);
    void reportTickFailure(const CommError &error);

    Module1 &m_state;
    SerialControl &m_comm;
    SendWidgets m_widgets;
    std::function<void(SendNotice)> m_notify;
    std::function<void(const CommFailure &)> m_reportFailure;
    LineEnd m_lineEnd = LineEnd::None;
    ChecksumKind m_checksum = ChecksumKind::None;
    std::function<bool()> m_lineBusy;
    std::function<void(const QString &)> m_sentByHand;

    // The error number last written to stderr for a tick; 0 once a tick ends
    // otherwise. A failure that repeats at every tick is told once, not at
    // every tick.
    int m_lastTickErrorTold = 0;
};
