#pragma once

// One connection to a serial server over gensio's plain C API: telnet with
// the RFC 2217 option, or raw TCP. Lives on the gensio thread: create it,
// call it and drop it only there (GensioThread::post). Its reports come on
// that thread too, through the callbacks it was given.

#include "comm/CommSettings.h"

#include <QByteArray>
#include <QString>

#include <gensio/gensio_types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct sergensio;

class GensioLink : public std::enable_shared_from_this<GensioLink> {
public:
    static constexpr int kAgreementMs = 1500;
    struct Target {
        QString numericHost; // an address, never a name: gensio's own lookup blocks
        quint16 port = 0;
        bool rfc2217 = true;
        int agreementMs = kAgreementMs; // see kAgreementMs
    };

    // The outcome of an open or a change of settings: number 0, or the
    // CommError number with its reason.
    struct Result {
        int number = 0;
        QString reason;
    };

    struct Callbacks {
        std::function<void(const Result &)> opened; // once per open()
        std::function<void()> negotiating;          // connected; the settings are out
        std::function<void(const QByteArray &)> received;
        std::function<void(qint64)> taken;         // output bytes gensio has accepted
        std::function<void(const QString &)> lost; // once, after the open
        // The server's modem state notification (SERGENSIO_MODEMSTATE_* bits).
        std::function<void(unsigned int)> modemState;
    };

    enum class Control { Dtr, Rts, Break };

    // What gensio may hand over in one read (its default of 1 KiB costs a
    // wakeup per kilobyte; 256 KiB gave raw TCP 95% of a plain reader, 64 KiB
    // 80%), and what waits in the UI before the link stops reading, so that a
    // slow reader holds the server back.
    static constexpr int kReadBuffer = 256 * 1024;
    static constexpr qint64 kUndeliveredLimit = 1024 * 1024;
    // How long a close may take before the socket is shut down under it.
    static constexpr int kCloseBoundMs = 1000;
    // Raw TCP has no handshake of its own: a server that refuses the
    // connection (port in use) says so and closes at once, so the open waits
    // this long for that before it counts as done.
    static constexpr int kRawSettleMs = 250;
    // gensio's telnet finishes its open before the server has agreed to
    // RFC 2217 (pyserial's server answers our WILL with its own WILL first,
    // and its DO later): until then each setting is refused at once as not
    // supported. It is asked again every kAgreementPollMs, for at most
    // kAgreementMs after the connection is up, within the open's bound (a
    // server that refuses the option is known only by this).
    static constexpr int kAgreementPollMs = 20;
    // An idle connection whose network went silent is taken for gone after
    // idle + interval * probes seconds (11 s; 25 s on Windows, which sends
    // 10 probes whatever is asked).
    static constexpr int kKeepIdleS = 5;
    static constexpr int kKeepIntervalS = 2;
    static constexpr int kKeepProbes = 3;

    static std::shared_ptr<GensioLink> create(Callbacks callbacks);
    ~GensioLink();

    // Connects, and for RFC 2217 sends `settings` and checks every answer.
    // What the server sends before the open has finished is kept back, and
    // dropped when it fails.
    void open(const Target &target, const CommSettings &settings);
    void apply(const CommSettings &settings, std::function<void(const Result &)> done);
    void write(const QByteArray &bytes);
    // The UI has taken `count` received bytes.
    void delivered(qint64 count);
    void setReadPaused(bool paused);
    // SET-CONTROL to the server; its answer is not waited for.
    void setControl(Control control, bool on);
    // Drops unsent output; no callback runs after this. The link frees its
    // gensio within kCloseBoundMs and then goes.
    void close();

private:
    struct SettingBatch;
    struct SettingRequest;

    explicit GensioLink(Callbacks callbacks);

    static int onEvent(gensio *io, void *self, int event, int err, unsigned char *buf,
                       gensiods *buflen, const char *const *auxdata);
    static void onOpenDone(gensio *io, int err, void *self);
    static void onCloseDone(gensio *io, void *self);
    static void onSettingDone(sergensio *sio, int err, unsigned int value, void *request);
    static void onCloseTimer(gensio_timer *timer, void *self);
    static void onSettleTimer(gensio_timer *timer, void *self);
    static void onAgreementTimer(gensio_timer *timer, void *self);

    void openDone(int err);
    void finishOpen(const Result &result);
    // False, and done not called, when gensio has no RFC 2217 agreed yet.
    bool sendSettings(const CommSettings &settings, std::function<void(const Result &)> &done);
    void sendOpenSettings();
    void settingDone(SettingRequest *request, int err, unsigned int value);
    int readEvent(int err, const unsigned char *buf, gensiods *buflen);
    void writeMore();
    void lose(const QString &reason);
    void updateReading();
    void watchForSilence();
    void shutDownSocket();
    void freeGensio();
    void release();

    Callbacks m_callbacks;
    std::shared_ptr<GensioLink> m_self; // holds the link while gensio may call it
    gensio *m_io = nullptr;
    gensio_timer *m_closeTimer = nullptr;
    gensio_timer *m_settleTimer = nullptr;
    gensio_timer *m_agreementTimer = nullptr;
    std::chrono::steady_clock::time_point m_connectedAt;
    Target m_target;
    CommSettings m_openSettings;
    bool m_opening = false;
    bool m_open = false;
    bool m_closing = false;
    bool m_lost = false;
    bool m_paused = false;
    bool m_reading = false;
    int m_closeTicks = 0;
    std::intptr_t m_socket = -1; // gensio's, while m_io lives (GensioSystem::Socket)
    QByteArray m_early;          // received before the open finished
    QByteArray m_out;            // not yet taken by gensio
    qint64 m_undelivered = 0;
    std::vector<std::unique_ptr<SettingBatch>> m_batches;
    std::vector<std::unique_ptr<SettingRequest>> m_requests;
};
