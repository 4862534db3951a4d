#pragma once

// A port on a serial server, rfc2217://HOST:PORT or tcp://HOST:PORT, over
// gensio (GensioLink on the GensioThread). Seen from MSComm it is a device
// like any other, on the UI thread: open and apply wait for the server's
// answer, bounded at kBoundMs, with the window repainting meanwhile and no
// other handler running; received bursts and the link's loss arrive as
// queued calls.

#include "comm/ComAddress.h"
#include "comm/SerialDevice.h"

#include <QDeadlineTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "comm/network/GensioLink.h"

class RemoteSerialDevice : public SerialDevice {
    Q_OBJECT
public:
    explicit RemoteSerialDevice(const ComAddress &address, QObject *parent = nullptr);
    ~RemoteSerialDevice() override;

    void open(const CommSettings &settings) override;
    // The same open on a thread of its own; deleting the device gives it up
    // within Handoff::kSliceMs.
    void openInBackground(const CommSettings &settings, OpenDone done) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    QString apply(const CommSettings &settings) override;
    qint64 bytesAvailable() const override { return m_in.size(); }
    QByteArray read(qint64 max) override;
    void write(const QByteArray &bytes) override;
    qint64 bytesToWrite() const override { return m_unsent; }
    void setReadPaused(bool paused) override;
    QString note() const override;
    bool appliesSettings() const override;
    // Over RFC 2217 SET-CONTROL to the server and its modem state
    // notifications; raw TCP carries none.
    QString setDtr(bool on) override;
    QString setRts(bool on) override;
    QString setBreak(bool on) override;
    ModemLines modemLines() const override;
    LinesMissing controlLinesMissing() const override;

    // Name lookup, connect and RFC 2217 negotiation together; also the wait
    // for the answer to a change of settings.
    static constexpr int kBoundMs = 3000;
    // After closing a connection of its own, how long an open of the same
    // address takes "in use" for the server still letting go of it, and
    // tries again every kRetryMs.
    static constexpr int kReleaseGraceMs = 1000;
    static constexpr int kRetryMs = 50;
    // A server that serves one client at a time may take this long to let go
    // of our last connection before it answers the next one (pyserial's waits
    // up to 3 s for its serial read to time out): an open of an address we
    // let go of within kReleaseGraceMs waits that much longer.
    static constexpr int kServerReleaseMs = 3500;

private:
    struct Mailbox;
    struct Opening;

    // Name lookup, connect and negotiation, or throws CommError; on the UI
    // thread or the opener's. releasedAgoMs: since we let go of the address.
    void openNow(const CommSettings &settings, qint64 releasedAgoMs);
    // Numeric addresses for the host, or throws CommError.
    QStringList resolve(const QDeadlineTimer &deadline) const;
    // 0 on success, else the CommError number; reason says why.
    int connectTo(const QString &numericHost, const CommSettings &settings,
                  const QDeadlineTimer &deadline, QString &reason);
    GensioLink::Callbacks linkCallbacks(const std::shared_ptr<Opening> &opening,
                                        quint64 generation) const;
    void dropLink();
    qint64 releasedMsAgo() const;
    void onReceived(quint64 generation);
    void onTaken(quint64 generation, qint64 count);
    void onLost(quint64 generation, const QString &reason);
    QString control(int which, bool on);

    const ComAddress m_address;
    int m_agreementMs = 0; // of the open in progress
    std::thread m_opener;  // the open in the background
    std::atomic<bool> m_cancelled{false};
    std::shared_ptr<Mailbox> m_mailbox;
    std::shared_ptr<GensioLink> m_link; // handed to the gensio thread to be dropped
    quint64 m_generation = 0;           // of the link whose reports count
    bool m_open = false;
    bool m_paused = false;
    bool m_unsettled = false; // a change of settings went unanswered
    QString m_settingsText;
    QByteArray m_in;
    qint64 m_unsent = 0;
    qint64 m_taken = 0;                       // read and not yet told to the link
    std::optional<unsigned int> m_modemState; // the server's last notification
};
