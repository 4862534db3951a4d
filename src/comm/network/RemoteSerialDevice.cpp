#include "comm/network/RemoteSerialDevice.h"

#include "comm/PortKind.h"
#include "comm/WaitInterruption.h"
#include "comm/network/GensioLink.h"
#include "comm/network/GensioThread.h"
#include "comm/network/Handoff.h"

#include <gensio/sergensio.h>

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>

#include <limits>
#include <thread>
#include <utility>

// An open waiting for its link's outcome.
struct RemoteSerialDevice::Opening {
    Handoff handoff;
    GensioLink::Result result;
    bool negotiating = false;
};

// Reaches the device from the gensio thread while it exists. Received bytes
// gather here, and one queued call at a time tells the device, so that a
// busy UI thread takes what came meanwhile in one piece.
struct RemoteSerialDevice::Mailbox {
    std::mutex mutex;
    RemoteSerialDevice *device = nullptr;
    quint64 generation = 0; // of the link whose bytes wait in `received`
    QByteArray received;
    bool told = false;
    // While an open runs on another thread the device is not to be called:
    // what comes for it waits here, in order.
    bool holding = false;
    std::vector<std::function<void(RemoteSerialDevice &)>> held;

    // For callers that do not hold the mutex; receive() already does and uses post() directly,
    // since locking it twice would deadlock.
    template <typename F> void deliver(F &&f) {
        const std::lock_guard lock(mutex);
        post(std::forward<F>(f));
    }

    void receive(quint64 from, const QByteArray &bytes) {
        const std::lock_guard lock(mutex);
        if (from != generation)
            return;
        received += bytes;
        if (told)
            return;
        told = true;
        // Three pieces of 100 bytes that arrive before the UI thread gets round to it cause one
        // call, which takes all 300.
        post([from](RemoteSerialDevice &d) { d.onReceived(from); });
    }

    // The bytes gathered for the link `from`, and the next bytes tell again.
    QByteArray take(quint64 from) {
        const std::lock_guard lock(mutex);
        // A stale call must leave told alone: the flag now belongs to the newer link, which may
        // have a call of its own queued.
        if (from != generation)
            return {};
        told = false;
        return std::exchange(received, QByteArray());
    }

    // From now on only the link `from` counts.
    void follow(quint64 from) {
        // The three change together under the lock. An onReceived() still queued for the former
        // link then gets nothing from take(), and the new link's first bytes queue a fresh call.
        const std::lock_guard lock(mutex);
        generation = from;
        received.clear();
        told = false;
    }

    void hold() {
        const std::lock_guard lock(mutex);
        holding = true;
    }

    // What waited goes to the device, in order, after the events posted.
    void release() {
        const std::lock_guard lock(mutex);
        holding = false;
        for (auto &f : std::exchange(held, {}))
            post(std::move(f));
    }

    // Past holding: the end of the open that holds.
    template <typename F> void deliverNow(F &&f) {
        const std::lock_guard lock(mutex);
        if (device)
            QMetaObject::invokeMethod(
                device, [d = device, f = std::forward<F>(f)] { f(*d); }, Qt::QueuedConnection);
    }

private:
    template <typename F> void post(F &&f) {
        if (holding) {
            held.emplace_back(std::forward<F>(f));
            return;
        }
        if (device)
            QMetaObject::invokeMethod(
                device, [d = device, f = std::forward<F>(f)] { f(*d); }, Qt::QueuedConnection);
    }
};

namespace {

// A termination signal came during the wait: the program is ending.
const QString kInterrupted = QStringLiteral("the wait was ended by a termination signal");

// When this process last let go of an open connection to each address.
// UI thread only.
QHash<QString, QElapsedTimer> &releases() {
    // Kept outside the device objects, so a new device for the same address still sees when an
    // earlier one closed.
    static QHash<QString, QElapsedTimer> released;
    return released;
}

QString boundText() {
    return QStringLiteral("%1 s").arg(RemoteSerialDevice::kBoundMs / 1000);
}

} // namespace

RemoteSerialDevice::RemoteSerialDevice(const ComAddress &address, QObject *parent)
    : SerialDevice(parent)
    , m_address(address)
    , m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->device = this;
}

RemoteSerialDevice::~RemoteSerialDevice() {
    // An open in the background ends within a slice of its wait.
    m_cancelled = true;
    if (m_opener.joinable())
        m_opener.join();
    {
        const std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->device = nullptr;
    }
    dropLink();
}

QStringList RemoteSerialDevice::resolve(const QDeadlineTimer &deadline) const {
    if (QHostAddress numeric; numeric.setAddress(m_address.host))
        return {numeric.toString()};

    // gensio's own lookup blocks without a bound, and QHostInfo's blocking
    // one too: it runs on a thread of its own, left behind if it takes too long.
    struct Lookup {
        Handoff handoff;
        QHostInfo info;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host = m_address.host] {
        QHostInfo info = QHostInfo::fromName(host);
        {
            const std::lock_guard lock(lookup->handoff.mutex);
            lookup->info = std::move(info);
        }
        lookup->handoff.done();
    }).detach();
    if (!lookup->handoff.waitRepainting(deadline, &m_cancelled) && waitsInterrupted())
        throw CommError{CommErrorNumber::DeviceFailure, kInterrupted};
    if (!lookup->handoff.isDone())
        throw CommError{CommErrorNumber::DeviceFailure,
                        QStringLiteral("no answer from the name server for \"%1\" within %2")
                            .arg(m_address.host, boundText())};
    const std::lock_guard lock(lookup->handoff.mutex);
    const QHostInfo &info = lookup->info;
    if (info.error() == QHostInfo::HostNotFound ||
        (info.error() == QHostInfo::NoError && info.addresses().isEmpty()))
        throw CommError{CommErrorNumber::NoSuchPort,
                        QStringLiteral("unknown host \"%1\"").arg(m_address.host)};
    if (info.error() != QHostInfo::NoError)
        throw CommError{
            CommErrorNumber::DeviceFailure,
            QStringLiteral("looking up \"%1\": %2").arg(m_address.host, info.errorString())};
    QStringList numeric;
    for (const QHostAddress &a : info.addresses())
        numeric.append(a.toString());
    return numeric;
}

void RemoteSerialDevice::open(const CommSettings &settings) {
    close();
    openNow(settings, releasedMsAgo());
}

void RemoteSerialDevice::openInBackground(const CommSettings &settings, OpenDone done) {
    close();
    m_mailbox->hold();
    // The thread is the device's alone until done runs: the UI thread calls
    // nothing of it meanwhile, and what the link reports waits in the mailbox.
    m_opener = std::thread([this, settings, done = std::move(done), released = releasedMsAgo()] {
        std::optional<CommError> failure;
        try {
            openNow(settings, released);
        } catch (const CommError &error) {
            failure = error;
        }
        m_mailbox->deliverNow([failure, done](RemoteSerialDevice &d) {
            d.m_opener.join();
            d.m_mailbox->release();
            done(failure);
        });
    });
}

void RemoteSerialDevice::openNow(const CommSettings &settings, qint64 releasedAgoMs) {
    GensioThread &thread = GensioThread::instance();
    if (!thread.os())
        throw CommError{CommErrorNumber::DeviceFailure,
                        QStringLiteral("gensio could not start: %1").arg(thread.startError())};

    QElapsedTimer sinceStart;
    sinceStart.start();
    const bool justReleased = releasedAgoMs < kReleaseGraceMs;
    const QDeadlineTimer deadline(kBoundMs + (justReleased ? kServerReleaseMs : 0));
    m_agreementMs = GensioLink::kAgreementMs + (justReleased ? kServerReleaseMs : 0);
    const QStringList hosts = resolve(deadline);
    QString reason;
    int number = CommErrorNumber::NoSuchPort;
    // A name can stand for several addresses; the next is tried when one refuses.
    for (const QString &host : hosts) {
        number = connectTo(host, settings, deadline, reason);
        // The server may not have seen our own last connection go yet (a
        // probe closes, the set-up opens at once): it refuses as in use.
        while (number == CommErrorNumber::PortAlreadyOpen && !m_cancelled && justReleased &&
               releasedAgoMs + sinceStart.elapsed() < kReleaseGraceMs &&
               deadline.remainingTime() > kRetryMs) {
            Handoff().waitRepainting(QDeadlineTimer(kRetryMs), &m_cancelled);
            number = connectTo(host, settings, deadline, reason);
        }
        if (number != CommErrorNumber::NoSuchPort || deadline.hasExpired() || m_cancelled)
            break;
    }
    if (number != 0)
        throw CommError{number, reason};
    m_settingsText = commSettingsText(settings);
    m_open = true;
}

// What the link reports: the open's outcome to the waiting open, the rest to
// the device through the mailbox, for the link `generation` only.
GensioLink::Callbacks RemoteSerialDevice::linkCallbacks(const std::shared_ptr<Opening> &opening,
                                                        quint64 generation) const {
    std::weak_ptr<Mailbox> mailbox = m_mailbox;
    GensioLink::Callbacks callbacks;
    callbacks.opened = [opening](const GensioLink::Result &result) {
        {
            const std::lock_guard lock(opening->handoff.mutex);
            opening->result = result;
        }
        opening->handoff.done();
    };
    callbacks.negotiating = [opening] {
        const std::lock_guard lock(opening->handoff.mutex);
        opening->negotiating = true;
    };
    callbacks.received = [mailbox, generation](const QByteArray &bytes) {
        if (auto m = mailbox.lock())
            m->receive(generation, bytes);
    };
    callbacks.taken = [mailbox, generation](qint64 count) {
        if (auto m = mailbox.lock())
            m->deliver(
                [generation, count](RemoteSerialDevice &d) { d.onTaken(generation, count); });
    };
    callbacks.modemState = [mailbox, generation](unsigned int state) {
        if (auto m = mailbox.lock())
            m->deliver([generation, state](RemoteSerialDevice &d) {
                if (generation == d.m_generation)
                    d.m_modemState = state;
            });
    };
    callbacks.lost = [mailbox, generation](const QString &why) {
        if (auto m = mailbox.lock())
            m->deliver([generation, why](RemoteSerialDevice &d) { d.onLost(generation, why); });
    };

    return callbacks;
}

int RemoteSerialDevice::connectTo(const QString &numericHost, const CommSettings &settings,
                                  const QDeadlineTimer &deadline, QString &reason) {
    auto opening = std::make_shared<Opening>();
    const quint64 generation = ++m_generation;
    m_mailbox->follow(generation);
    m_taken = 0;
    GensioLink::Callbacks callbacks = linkCallbacks(opening, generation);

    GensioLink::Target target;
    target.numericHost = numericHost;
    target.port = m_address.port;
    target.rfc2217 = m_address.kind == ComAddress::Kind::Rfc2217;
    target.agreementMs = m_agreementMs;
    m_link = GensioLink::create(std::move(callbacks));
    m_paused = false;
    m_modemState.reset();
    GensioThread::instance().post(
        [link = m_link, target, settings] { link->open(target, settings); });

    if (!opening->handoff.waitRepainting(deadline, &m_cancelled)) {
        dropLink();
        if (waitsInterrupted()) {
            reason = kInterrupted;
            return CommErrorNumber::DeviceFailure;
        }
        const std::lock_guard lock(opening->handoff.mutex);
        if (opening->negotiating) {
            // Connected, and the server left a setting unanswered.
            reason = QStringLiteral("the server did not answer the settings %1 within %2")
                         .arg(commSettingsText(settings), boundText());
            return CommErrorNumber::SettingRefused;
        }
        reason = QStringLiteral("no answer from %1 port %2 within %3 (%4)")
                     .arg(m_address.host)
                     .arg(m_address.port)
                     .arg(boundText(), target.rfc2217 ? QStringLiteral("connect and RFC 2217 "
                                                                       "negotiation")
                                                      : QStringLiteral("connect"));
        return CommErrorNumber::DeviceFailure;
    }
    const std::lock_guard lock(opening->handoff.mutex);
    if (opening->result.number != 0) {
        dropLink();
        reason = opening->result.reason;
    }
    return opening->result.number;
}

// Does nothing without a link, so it may be called twice. Jobs run in order, so writes posted
// earlier reach the link before close(), which drops what is still unsent by then.
void RemoteSerialDevice::dropLink() {
    if (!m_link)
        return;
    // The last reference goes on the gensio thread, with the job.
    GensioThread::instance().post([link = std::move(m_link)] { link->close(); });
    m_link = nullptr;
}

qint64 RemoteSerialDevice::releasedMsAgo() const {
    const auto it = releases().constFind(m_address.text);
    // An address not released by this process counts as released infinitely long ago, which rules
    // out a retry in open().
    return it == releases().constEnd() ? std::numeric_limits<qint64>::max() : it->elapsed();
}

void RemoteSerialDevice::close() {
    // Only a connection that had been open is recorded; a failed attempt does not start the grace
    // period.
    if (m_open)
        releases()[m_address.text].start();
    m_open = false;
    m_unsettled = false;
    // Makes every call still queued from the old link stale before the link itself is told to
    // close.
    m_mailbox->follow(++m_generation);
    dropLink();
    m_in.clear();
    m_unsent = 0;
}

QString RemoteSerialDevice::apply(const CommSettings &settings) {
    if (!m_open || !m_link)
        return QStringLiteral("the connection is gone");
    if (!appliesSettings()) {
        m_settingsText = commSettingsText(settings);
        return {};
    }
    if (m_unsettled)
        return QStringLiteral("the server left an earlier setting unanswered, so its answers can "
                              "no longer be told apart; close and open the port again");
    struct Applying {
        Handoff handoff;
        GensioLink::Result result;
    };
    auto applying = std::make_shared<Applying>();
    GensioThread::instance().post([link = m_link, settings, applying] {
        link->apply(settings, [applying](const GensioLink::Result &result) {
            {
                const std::lock_guard lock(applying->handoff.mutex);
                applying->result = result;
            }
            applying->handoff.done();
        });
    });
    if (!applying->handoff.waitRepainting(QDeadlineTimer(kBoundMs)) && waitsInterrupted()) {
        m_unsettled = true;
        return kInterrupted;
    }
    if (!applying->handoff.isDone()) {
        // gensio pairs answers with requests in order: one that never came
        // would be paired with the next one's.
        m_unsettled = true;
        return QStringLiteral("the server did not answer the settings %1 within %2")
            .arg(commSettingsText(settings), boundText());
    }
    const std::lock_guard lock(applying->handoff.mutex);
    if (applying->result.number == 0)
        m_settingsText = commSettingsText(settings);
    return applying->result.reason;
}

// Returns at most `max` bytes from what onReceived() has gathered, without waiting. When
// everything fits, the whole buffer is handed over without a copy.
QByteArray RemoteSerialDevice::read(qint64 max) {
    QByteArray taken;
    if (max >= m_in.size()) {
        taken = std::exchange(m_in, QByteArray());
    } else {
        taken = m_in.left(max);
        m_in.remove(0, max);
    }
    // Told in pieces: the link holds back only once a whole limit is
    // undelivered, so a quarter of it untold cannot stall it, and a wakeup of
    // the gensio thread per burst is saved.
    m_taken += taken.size();
    // A quarter of 1 MiB is 262144 bytes: of three reads of 100000 the first two are only counted,
    // and the third reports 300000 and starts again from 0.
    if (m_open && m_link && m_taken >= GensioLink::kUndeliveredLimit / 4) {
        GensioThread::instance().post(
            [link = m_link, n = std::exchange(m_taken, 0)] { link->delivered(n); });
    }
    return taken;
}

void RemoteSerialDevice::write(const QByteArray &bytes) {
    if (!m_open || !m_link)
        throw CommError{CommErrorNumber::DeviceFailure, QStringLiteral("the connection is gone")};
    // Counts bytes gensio has not accepted yet: after writing 500, a report of 200 taken leaves
    // 300. It is raised before the job is posted, so a report cannot come ahead of it.
    m_unsent += bytes.size();
    GensioThread::instance().post([link = m_link, bytes] { link->write(bytes); });
}

void RemoteSerialDevice::setReadPaused(bool paused) {
    // Only a change is posted, so repeated calls with the same value do not wake the gensio
    // thread.
    if (paused == m_paused || !m_link)
        return;
    m_paused = paused;
    GensioThread::instance().post([link = m_link, paused] { link->setReadPaused(paused); });
}

bool RemoteSerialDevice::appliesSettings() const {
    const PortKind *kind = portKind(m_address.kind);
    return kind && kind->carriesSettings;
}

QString RemoteSerialDevice::note() const {
    if (!m_open || appliesSettings())
        return {};
    return QStringLiteral("raw TCP carries no line settings: %1 is not applied, the server's own "
                          "settings are in force")
        .arg(m_settingsText);
}

LinesMissing RemoteSerialDevice::controlLinesMissing() const {
    if (const PortKind *kind = portKind(m_address.kind); kind && !kind->carriesLines)
        return LinesMissing::NotCarried;
    return LinesMissing::None;
}

QString RemoteSerialDevice::control(int which, bool on) {
    if (const LinesMissing missing = controlLinesMissing(); missing != LinesMissing::None)
        return linesMissingDetail(missing);
    if (!m_open || !m_link)
        return QStringLiteral("the connection is gone");
    GensioThread::instance().post(
        [link = m_link, which, on] { link->setControl(GensioLink::Control(which), on); });
    return {};
}

QString RemoteSerialDevice::setDtr(bool on) {
    return control(int(GensioLink::Control::Dtr), on);
}

QString RemoteSerialDevice::setRts(bool on) {
    return control(int(GensioLink::Control::Rts), on);
}

QString RemoteSerialDevice::setBreak(bool on) {
    return control(int(GensioLink::Control::Break), on);
}

ModemLines RemoteSerialDevice::modemLines() const {
    // There is no state until the server's first notification on this connection.
    if (!m_open || !m_modemState)
        return {};
    const unsigned int s = *m_modemState;
    // Passed by position as CTS, DSR, CD, RI, so the order has to follow that of ModemLines.
    return {(s & SERGENSIO_MODEMSTATE_CTS) != 0, (s & SERGENSIO_MODEMSTATE_DSR) != 0,
            (s & SERGENSIO_MODEMSTATE_CD) != 0, (s & SERGENSIO_MODEMSTATE_RI) != 0};
}

void RemoteSerialDevice::onReceived(quint64 generation) {
    // Taken before the checks, so that told is lowered and later bytes queue a call again.
    const QByteArray bytes = m_mailbox->take(generation);
    if (generation != m_generation || !m_open || bytes.isEmpty())
        return;
    // Assigning to the empty buffer shares the data, where appending would copy it.
    if (m_in.isEmpty())
        m_in = bytes;
    else
        m_in += bytes;
    Q_EMIT readyRead();
}

void RemoteSerialDevice::onTaken(quint64 generation, qint64 count) {
    if (generation != m_generation || !m_open)
        return;
    // Kept from going below zero, so the count of unsent bytes stays meaningful.
    m_unsent = std::max<qint64>(0, m_unsent - count);
}

void RemoteSerialDevice::onLost(quint64 generation, const QString &reason) {
    if (generation != m_generation || !m_open)
        return;
    // What came before the loss stays readable.
    m_in += m_mailbox->take(generation);
    // The bytes had to be taken before follow(), which clears the mailbox. Unlike close(), this
    // leaves m_in alone.
    m_open = false;
    m_unsent = 0;
    m_mailbox->follow(++m_generation);
    dropLink();
    // Emitted last, when the device is already closed and its link dropped, so a handler that
    // calls open() or write() meets a settled state.
    Q_EMIT lost(reason);
}
