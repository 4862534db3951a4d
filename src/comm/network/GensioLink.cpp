/*
 * Takes one connection to a serial server from a gensio spec string through open, settings,
 * transfer and close, driven by gensio's events and timers. An open ends in finishOpen, whichever
 * of connect result, settings answers, settle timer or read error comes first; a later failure
 * goes through lose. Both report before they call close, because close drops the callbacks. The
 * flags m_opening, m_open, m_lost and m_closing decide what a late event may still do. The link
 * holds itself through m_self until gensio is freed, and release then lets go of it from a posted
 * task.
 */
#include "comm/network/GensioLink.h"

#include "comm/SerialControl.h"
#include "comm/network/GensioSystem.h"
#include "comm/network/GensioThread.h"

#include <gensio/gensio.h>
#include <gensio/sergensio.h>

#include <cstring>
#include <span>
#include <utility>

namespace {

QString errorText(int err) {
    return QString::fromUtf8(gensio_err_to_str(err));
}

// The return after the switch serves only a value outside the enum, which is then sent as no
// parity.
unsigned int sergensioParity(CommSettings::Parity parity) {
    switch (parity) {
    case CommSettings::Parity::None:
        return SERGENSIO_PARITY_NONE;
    case CommSettings::Parity::Odd:
        return SERGENSIO_PARITY_ODD;
    case CommSettings::Parity::Even:
        return SERGENSIO_PARITY_EVEN;
    case CommSettings::Parity::Mark:
        return SERGENSIO_PARITY_MARK;
    case CommSettings::Parity::Space:
        return SERGENSIO_PARITY_SPACE;
    }
    return SERGENSIO_PARITY_NONE;
}

// RFC 2217's stop-size values: 1, 2, and 3 for one and a half.
unsigned int sergensioStopBits(CommSettings::StopBits stopBits) {
    switch (stopBits) {
    case CommSettings::StopBits::One:
        return 1;
    case CommSettings::StopBits::Two:
        return 2;
    case CommSettings::StopBits::OneAndHalf:
        return 3;
    }
    return 1;
}

// Also names values that came back from the server, so a number outside the five known ones is
// shown as it is, not mapped to a parity.
QString parityName(unsigned int value) {
    switch (value) {
    case SERGENSIO_PARITY_NONE:
        return QStringLiteral("parity N");
    case SERGENSIO_PARITY_ODD:
        return QStringLiteral("parity O");
    case SERGENSIO_PARITY_EVEN:
        return QStringLiteral("parity E");
    case SERGENSIO_PARITY_MARK:
        return QStringLiteral("parity M");
    case SERGENSIO_PARITY_SPACE:
        return QStringLiteral("parity S");
    }
    return QStringLiteral("parity %1").arg(value);
}

// Takes the coded value, not a count: 3 gives "1.5 stop bits", 2 gives "2 stop bits".
QString stopBitsName(unsigned int value) {
    return value == 3 ? QStringLiteral("1.5 stop bits") : QStringLiteral("%1 stop bits").arg(value);
}

} // namespace

// The settings sent together and answered as one. `remaining` starts at the number of settings and
// success is reported when it reaches 0; a refusal sets it to -1, so later answers can't bring it
// there. `done` is emptied when it is called or when the link closes, so it runs at most once.
struct GensioLink::SettingBatch {
    int remaining = 0;
    QString refused;
    std::function<void(const Result &)> done;
};

// One setting on its way to the server; its address is the callback data gensio hands back, so it
// must stay put until the answer comes. `batch` is null once answered, and `name` words both the
// wanted and the answered value.
struct GensioLink::SettingRequest {
    SettingBatch *batch;
    QString (*name)(unsigned int);
    unsigned int wanted;
};

// The link points to itself from here on, so dropping the returned pointer does not destroy it:
// only release() breaks the cycle, and close() is what leads there.
std::shared_ptr<GensioLink> GensioLink::create(Callbacks callbacks) {
    std::shared_ptr<GensioLink> link(new GensioLink(std::move(callbacks)));
    link->m_self = link;
    return link;
}

// Paired with the release() at the end of the destructor.
GensioLink::GensioLink(Callbacks callbacks)
    : m_callbacks(std::move(callbacks)) {
    GensioThread::instance().hold();
}

// The timers need the OS handler of the gensio thread, so the hold on that thread is given up
// last.
GensioLink::~GensioLink() {
    gensio_os_funcs *o = GensioThread::instance().os();
    if (m_io)
        gensio_free(m_io);
    for (gensio_timer *timer : {m_closeTimer, m_settleTimer, m_agreementTimer}) {
        if (timer) {
            gensio_os_funcs_stop_timer(o, timer);
            gensio_os_funcs_free_timer(o, timer);
        }
    }
    GensioThread::instance().release();
}

void GensioLink::open(const Target &target, const CommSettings &settings) {
    m_target = target;
    m_openSettings = settings;
    m_opening = true;
    // Both layers get the same read buffer, as %1 stands twice in the telnet form. Raw TCP to port
    // 4001 gives "tcp(readbuf=262144),", the host, and ",4001".
    const QString spec =
        (target.rfc2217 ? QStringLiteral("telnet(rfc2217,readbuf=%1),tcp(readbuf=%1),%2,%3")
                        : QStringLiteral("tcp(readbuf=%1),%2,%3"))
            .arg(kReadBuffer)
            .arg(target.numericHost)
            .arg(target.port);
    int err = str_to_gensio(spec.toUtf8().constData(), GensioThread::instance().os(),
                            &GensioLink::onEvent, this, &m_io);
    // With m_io null, the close() inside finishOpen has nothing to wait for and goes straight to
    // release().
    if (err) {
        m_io = nullptr;
        finishOpen({CommErrorNumber::DeviceFailure,
                    QStringLiteral("gensio refused \"%1\": %2").arg(spec, errorText(err))});
        return;
    }
    // An error returned here means that onOpenDone will not be called, so the result is passed on
    // by hand.
    err = gensio_open(m_io, &GensioLink::onOpenDone, this);
    if (err)
        openDone(err);
}

void GensioLink::onOpenDone(gensio *, int err, void *self) {
    static_cast<GensioLink *>(self)->openDone(err);
}

void GensioLink::openDone(int err) {
    // The open may have been closed or have failed through a read error before this result
    // arrives.
    if (m_closing || !m_opening)
        return;
    if (err == GE_REMCLOSE) {
        finishOpen({CommErrorNumber::PortAlreadyOpen,
                    QStringLiteral("the server closed the connection during the open (is the "
                                   "port in use?)")});
        return;
    }
    if (err) {
        // Only a refused connection or a host that is down counts as a missing port; other errors,
        // a timeout for instance, are a device failure.
        const int number = err == GE_CONNREFUSE || err == GE_HOSTDOWN
                               ? CommErrorNumber::NoSuchPort
                               : CommErrorNumber::DeviceFailure;
        finishOpen({number, QStringLiteral("connecting to %1 port %2: %3")
                                .arg(m_target.numericHost)
                                .arg(m_target.port)
                                .arg(errorText(err))});
        return;
    }
    // Asking depth first reaches the TCP layer below telnet. One byte is held back from `length`
    // so that the text stays terminated. If the local port can't be had, m_socket stays kNoSocket,
    // and keepalive and the forced shutdown are both skipped.
    char port[32] = {};
    gensiods length = sizeof port - 1;
    if (!gensio_control(m_io, GENSIO_CONTROL_DEPTH_FIRST, GENSIO_CONTROL_GET, GENSIO_CONTROL_LPORT,
                        port, &length))
        m_socket = GensioSystem::findSocket(QString::fromLatin1(port).toInt(), m_target.port);
    watchForSilence();
    // The server's RFC 2217 answers come in through reads.
    m_reading = true;
    gensio_set_read_callback_enable(m_io, true);
    if (!m_target.rfc2217) {
        m_settleTimer = gensio_os_funcs_alloc_timer(GensioThread::instance().os(),
                                                    &GensioLink::onSettleTimer, this);
        // 250 ms, given in nanoseconds: 250 * 1000000. A server that closes within that time shows
        // up in readEvent while m_opening still holds, which fails the open. Without a timer the
        // open counts as done at once.
        gensio_time settle{0, kRawSettleMs * 1000000};
        if (!m_settleTimer ||
            gensio_os_funcs_start_timer(GensioThread::instance().os(), m_settleTimer, &settle))
            finishOpen({});
        return;
    }
    if (m_callbacks.negotiating)
        m_callbacks.negotiating();
    // The wait for the RFC 2217 agreement is measured from here, not from the start of the
    // connect.
    m_connectedAt = std::chrono::steady_clock::now();
    sendOpenSettings();
}

// Runs once after the connect and again from the agreement timer for as long as sendSettings
// returns false. At 20 ms a try and the default 1500 ms, that is some 75 tries at most.
void GensioLink::sendOpenSettings() {
    std::function<void(const Result &)> done = [this](const Result &result) { finishOpen(result); };
    if (sendSettings(m_openSettings, done))
        return;
    gensio_os_funcs *o = GensioThread::instance().os();
    if (!m_agreementTimer)
        m_agreementTimer = gensio_os_funcs_alloc_timer(o, &GensioLink::onAgreementTimer, this);
    gensio_time poll{0, kAgreementPollMs * 1000000};
    const auto waited = std::chrono::steady_clock::now() - m_connectedAt;
    // The deadline is tested first, so no timer is started once the time is up. A timer that can't
    // be allocated or started ends the open too, since nothing would ask again.
    if (waited >= std::chrono::milliseconds(m_target.agreementMs) || !m_agreementTimer ||
        gensio_os_funcs_start_timer(o, m_agreementTimer, &poll))
        finishOpen(
            {CommErrorNumber::DeviceFailure, QStringLiteral("the server does not offer RFC 2217")});
}

void GensioLink::onAgreementTimer(gensio_timer *, void *self) {
    auto *link = static_cast<GensioLink *>(self);
    if (link->m_opening && !link->m_closing)
        link->sendOpenSettings();
}

void GensioLink::onSettleTimer(gensio_timer *, void *self) {
    static_cast<GensioLink *>(self)->finishOpen({});
}

// Only the first outcome counts: m_opening is cleared before anything is reported, so a second
// call returns at once.
void GensioLink::finishOpen(const Result &result) {
    if (!m_opening)
        return;
    m_opening = false;
    if (result.number == 0) {
        m_open = true;
        if (!m_early.isEmpty() && m_callbacks.received) {
            // Counted before they are handed over, as in readEvent, so that delivered() has
            // something to subtract from. These bytes reach the receiver before `opened` is
            // reported.
            m_undelivered += m_early.size();
            m_callbacks.received(std::exchange(m_early, QByteArray()));
        }
        // The server tells the modem lines from now on.
        if (sergensio *sio = m_target.rfc2217 ? gensio_to_sergensio(m_io) : nullptr)
            sergensio_modemstate(sio, 0xff);
        // Output given to write() during the open has waited in m_out; m_open must be set by now,
        // or writeMore would do nothing.
        writeMore();
    } else {
        m_early.clear();
    }
    if (m_callbacks.opened)
        m_callbacks.opened(result);
    // After the report, since close() empties the callbacks.
    if (result.number != 0)
        close();
}

void GensioLink::apply(const CommSettings &settings, std::function<void(const Result &)> done) {
    if (!m_open || m_lost) {
        done({CommErrorNumber::DeviceFailure, QStringLiteral("the connection is gone")});
        return;
    }
    // Raw TCP has no way to pass line settings on, so they are accepted without effect.
    if (!m_target.rfc2217) {
        done({});
        return;
    }
    // On false `done` has not been moved from and can still be called here.
    if (!sendSettings(settings, done))
        done(
            {CommErrorNumber::DeviceFailure, QStringLiteral("the server does not offer RFC 2217")});
}

// True means that `done` was called or has been taken over by a batch; it may run before this
// returns if gensio refuses a setting at once. `done` is a reference so that it stays the caller's
// when false is returned.
bool GensioLink::sendSettings(const CommSettings &settings,
                              std::function<void(const Result &)> &done) {
    sergensio *sio = gensio_to_sergensio(m_io);
    if (!sio) {
        done({CommErrorNumber::DeviceFailure,
              QStringLiteral("the server does not offer RFC 2217 (no line settings)")});
        return true;
    }
    auto batch = std::make_unique<SettingBatch>();
    SettingBatch *b = batch.get();

    using Setter = int (*)(sergensio *, unsigned int, sergensio_done, void *);
    struct Item {
        Setter set;
        unsigned int value;
        QString (*name)(unsigned int);
    };
    const Item items[] = {
        {&sergensio_baud, unsigned(settings.baud),
         [](unsigned int v) { return QStringLiteral("%1 baud").arg(v); }},
        {&sergensio_datasize, unsigned(settings.dataBits),
         [](unsigned int v) { return QStringLiteral("%1 data bits").arg(v); }},
        {&sergensio_parity, sergensioParity(settings.parity), &parityName},
        {&sergensio_stopbits, sergensioStopBits(settings.stopBits), &stopBitsName},
    };
    b->remaining = int(std::size(items));
    // The request stays with the caller until it is known whether the batch goes ahead. Moving the
    // unique_ptr later does not move the request itself, so the address gensio got remains good.
    const auto submit = [&](const Item &item) {
        auto request = std::make_unique<SettingRequest>(SettingRequest{b, item.name, item.value});
        const int err = item.set(sio, item.value, &GensioLink::onSettingDone, request.get());
        return std::pair{std::move(request), err};
    };
    // An error returned by the setter means no callback for that request, so it is answered here.
    // It is stored first, because settingDone works on it.
    const auto keep = [this](std::unique_ptr<SettingRequest> request, int err) {
        m_requests.push_back(std::move(request));
        if (err)
            settingDone(m_requests.back().get(), err, 0);
    };
    // The first setting also serves as the probe for the option. On GE_NOTSUP the batch and its
    // request simply go out of scope, and nothing is left behind for the next try.
    auto [first, firstErr] = submit(items[0]);
    // Refused before anything went out: the option is not agreed (yet).
    if (firstErr == GE_NOTSUP)
        return false;
    // Must be in place before `keep`, which may answer the batch at once through settingDone.
    batch->done = std::move(done);
    m_batches.push_back(std::move(batch));
    keep(std::move(first), firstErr);
    for (const Item &item : std::span(items).subspan(1)) {
        auto [request, err] = submit(item);
        keep(std::move(request), err);
    }
    return true;
}

// The callback data is the request, which doesn't know its link; the link is the user data that
// open() gave to gensio.
void GensioLink::onSettingDone(sergensio *sio, int err, unsigned int value, void *request) {
    auto *link = static_cast<GensioLink *>(gensio_get_user_data(sergensio_to_gensio(sio)));
    link->settingDone(static_cast<SettingRequest *>(request), err, value);
}

// Takes answers from the server and errors of the setters alike. An answer without error is still
// compared: 9600 baud wanted and 19200 answered gives "the server answered 19200 baud for 9600
// baud" and SettingRefused. Four matching answers count `remaining` from 4 to 0 and report
// success.
void GensioLink::settingDone(SettingRequest *request, int err, unsigned int value) {
    SettingBatch *batch = request->batch;
    if (!batch || m_closing)
        return;
    // A request counts once, even if it were answered again.
    request->batch = nullptr;
    if (batch->refused.isEmpty()) {
        if (err == GE_NOTSUP)
            batch->refused = QStringLiteral("the server does not offer RFC 2217");
        else if (err)
            batch->refused = QStringLiteral("the server refused %1 (%2)")
                                 .arg(request->name(request->wanted), errorText(err));
        else if (value != request->wanted)
            batch->refused = QStringLiteral("the server answered %1 for %2")
                                 .arg(request->name(value), request->name(request->wanted));
        if (!batch->refused.isEmpty()) {
            const int number =
                err == GE_NOTSUP ? CommErrorNumber::DeviceFailure : CommErrorNumber::SettingRefused;
            // The first refusal answers at once; the other replies are ignored.
            batch->remaining = -1;
            // Taken out of the batch before the call: a failed open runs finishOpen and close()
            // from inside `done`, and close() empties each batch's `done`, which would destroy the
            // function while it runs.
            if (auto done = std::exchange(batch->done, nullptr))
                done({number, batch->refused});
            return;
        }
    }
    // The test for a positive count keeps a refused batch, at -1, from reporting again.
    if (batch->remaining > 0 && --batch->remaining == 0)
        if (auto done = std::exchange(batch->done, nullptr))
            done({});
}

// Returning 0 tells gensio that the event was handled, GE_NOTSUP that it is not one we know.
int GensioLink::onEvent(gensio *, void *self, int event, int err, unsigned char *buf,
                        gensiods *buflen, const char *const *) {
    auto *link = static_cast<GensioLink *>(self);
    switch (event) {
    case GENSIO_EVENT_READ:
        return link->readEvent(err, buf, buflen);
    case GENSIO_EVENT_WRITE_READY:
        link->writeMore();
        return 0;
    case GENSIO_EVENT_SER_MODEMSTATE:
        if (link->m_callbacks.modemState && buf) {
            unsigned int state = 0;
            // The buffer holds an unsigned int but is typed as bytes; copying avoids relying on
            // its alignment.
            std::memcpy(&state, buf, sizeof state);
            link->m_callbacks.modemState(state);
        }
        return 0;
    default:
        // The server's other notifications (line state, flow control):
        // nothing the control shows.
        if (event >= SERGENSIO_EVENT_BASE && event <= SERGENSIO_EVENT_MAX)
            return 0;
        return GE_NOTSUP;
    }
}

// `buflen` is left as it came, which tells gensio that all the bytes were taken; they are copied
// or, once closing, dropped.
int GensioLink::readEvent(int err, const unsigned char *buf, gensiods *buflen) {
    if (m_closing)
        return 0;
    if (err) {
        const QString reason = err == GE_REMCLOSE
                                   ? QStringLiteral("the server closed the connection")
                                   : QStringLiteral("the connection failed: ") + errorText(err);
        // During the open, any read error is reported as a port in use, not only a close by the
        // server.
        if (m_opening)
            finishOpen({CommErrorNumber::PortAlreadyOpen,
                        reason + QStringLiteral(" during the open (is the port in use?)")});
        else
            lose(reason);
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char *>(buf), qsizetype(*buflen));
    // Not counted in m_undelivered yet, and updateReading does nothing before m_open, so reading
    // can't be stopped while the settings' answers are still due.
    if (m_opening) {
        m_early += bytes;
        return 0;
    }
    m_undelivered += bytes.size();
    if (m_callbacks.received)
        m_callbacks.received(bytes);
    updateReading();
    return 0;
}

// During the open the bytes are only queued; finishOpen sends them on success, and close() drops
// them.
void GensioLink::write(const QByteArray &bytes) {
    if (m_closing || m_lost)
        return;
    m_out += bytes;
    if (m_open)
        writeMore();
}

// Offers gensio the whole queue and keeps what it didn't take: of 10000 bytes with 4096 accepted,
// 5904 stay in m_out and `taken` reports 4096. The rest goes out on the next write-ready event.
void GensioLink::writeMore() {
    if (!m_open || m_closing || m_lost || !m_io)
        return;
    if (m_out.isEmpty()) {
        gensio_set_write_callback_enable(m_io, false);
        return;
    }
    gensiods count = 0;
    const int err = gensio_write(m_io, &count, m_out.constData(), gensiods(m_out.size()), nullptr);
    if (err) {
        lose(QStringLiteral("writing failed: ") + errorText(err));
        return;
    }
    if (count > 0) {
        m_out.remove(0, qsizetype(count));
        if (m_callbacks.taken)
            m_callbacks.taken(qint64(count));
    }
    // Enabled only while output is left; with an empty queue gensio would keep reporting that it
    // is ready to write.
    gensio_set_write_callback_enable(m_io, !m_out.isEmpty());
}

void GensioLink::setControl(Control control, bool on) {
    if (!m_open || m_closing || m_lost || !m_io)
        return;
    // Null for raw TCP, which has no control lines to set, so the call has no effect there.
    sergensio *sio = gensio_to_sergensio(m_io);
    if (!sio)
        return;
    switch (control) {
    case Control::Dtr:
        sergensio_dtr(sio, on ? SERGENSIO_DTR_ON : SERGENSIO_DTR_OFF, nullptr, nullptr);
        return;
    case Control::Rts:
        sergensio_rts(sio, on ? SERGENSIO_RTS_ON : SERGENSIO_RTS_OFF, nullptr, nullptr);
        return;
    case Control::Break:
        sergensio_sbreak(sio, on ? SERGENSIO_BREAK_ON : SERGENSIO_BREAK_OFF, nullptr, nullptr);
        return;
    }
}

// The count is held at zero so that reporting too much can't raise the limit for later bytes.
void GensioLink::delivered(qint64 count) {
    m_undelivered -= count;
    if (m_undelivered < 0)
        m_undelivered = 0;
    updateReading();
}

void GensioLink::setReadPaused(bool paused) {
    m_paused = paused;
    updateReading();
}

// Reading goes on only while it isn't paused and less than 1 MiB waits. With 900 KiB waiting, a
// read of 200 KiB makes 1100 KiB and stops it; taking 100 KiB leaves 1000 KiB and starts it again.
// The limit is checked after a read, so one read can overshoot it. gensio is told only of changes.
void GensioLink::updateReading() {
    if (!m_open || m_closing || m_lost || !m_io)
        return;
    const bool read = !m_paused && m_undelivered < kUndeliveredLimit;
    if (read != m_reading) {
        m_reading = read;
        gensio_set_read_callback_enable(m_io, read);
    }
}

// m_lost is set before the report, so anything the callback does on this link already finds it
// lost.
void GensioLink::lose(const QString &reason) {
    if (m_lost || m_closing)
        return;
    m_lost = true;
    if (m_callbacks.lost)
        m_callbacks.lost(reason);
    close();
}

void GensioLink::close() {
    if (m_closing)
        return;
    m_closing = true;
    m_callbacks = {};
    m_out.clear();
    m_early.clear();
    // The batches and requests themselves stay until the link goes, as gensio may still answer
    // them; settingDone ignores such answers once m_closing is set.
    for (auto &batch : m_batches)
        batch->done = nullptr;
    // Nothing was opened, or gensio refused the spec, so there is no close to wait for.
    if (!m_io) {
        release();
        return;
    }
    gensio_set_read_callback_enable(m_io, false);
    gensio_set_write_callback_enable(m_io, false);
    gensio_os_funcs *o = GensioThread::instance().os();
    for (gensio_timer *timer : {m_settleTimer, m_agreementTimer})
        if (timer)
            gensio_os_funcs_stop_timer(o, timer);
    m_closeTimer = gensio_os_funcs_alloc_timer(o, &GensioLink::onCloseTimer, this);
    // An error here means that onCloseDone will not come, so gensio is freed at once.
    if (gensio_close(m_io, &GensioLink::onCloseDone, this)) {
        freeGensio();
        return;
    }
    if (m_closeTimer) {
        gensio_time bound{0, kCloseBoundMs * 1000000};
        gensio_os_funcs_start_timer(o, m_closeTimer, &bound);
    }
}

void GensioLink::onCloseDone(gensio *, void *self) {
    static_cast<GensioLink *>(self)->freeGensio();
}

// Works in two steps: the first tick, after 1000 ms, shuts the socket down and waits as long again
// for the close to finish; the second frees gensio whether it has finished or not.
void GensioLink::onCloseTimer(gensio_timer *, void *self) {
    auto *link = static_cast<GensioLink *>(self);
    if (!link->m_io)
        return;
    if (link->m_closeTicks++ == 0) {
        // The close waits for the server to take what telnet still holds, and
        // a server that stopped reading never does: take the socket away.
        link->shutDownSocket();
        gensio_time bound{0, kCloseBoundMs * 1000000};
        gensio_os_funcs_start_timer(GensioThread::instance().os(), link->m_closeTimer, &bound);
        return;
    }
    link->freeGensio();
}

void GensioLink::watchForSilence() {
    if (m_socket == GensioSystem::kNoSocket)
        return;
    // A network that goes away says nothing: keepalive probes find out while
    // the line is idle. No TCP_USER_TIMEOUT: it would also end a connection
    // whose server holds back for a slow line (a zero window), which is no loss.
    GensioSystem::keepAlive(m_socket, kKeepIdleS, kKeepIntervalS, kKeepProbes);
}

void GensioLink::shutDownSocket() {
    // Still gensio's: the close has not finished, so the number is not reused.
    if (m_socket != GensioSystem::kNoSocket)
        GensioSystem::shutDown(m_socket);
}

// Reached from the finished close, from the second timer tick or from a refused close, whichever
// is first; m_io is emptied, so a later call does nothing and release() follows only once.
void GensioLink::freeGensio() {
    if (!m_io)
        return;
    gensio_free(std::exchange(m_io, nullptr));
    release();
}

// The posted task takes over m_self, and the link is destroyed with that task unless someone else
// still holds it. Destroying it here could free a timer or the gensio inside its own callback.
void GensioLink::release() {
    // Later, outside whatever gensio callback brought us here.
    GensioThread::instance().post([self = std::move(m_self)] {});
}
