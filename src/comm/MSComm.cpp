#include "comm/MSComm.h"

#include "comm/ComPortMap.h"
#include "comm/CommClock.h"
#include "comm/CommMessages.h"
#include "comm/SerialDeviceFactory.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

MSComm::MSComm(QObject *parent)
    : SerialControl(parent)
    , m_breakTimer(new QTimer(this))
    , m_sentPoll(new QTimer(this)) {
    m_breakTimer->setSingleShot(true);
    // A coarse timer may end the break early by 5%.
    m_breakTimer->setTimerType(Qt::PreciseTimer);
    m_breakTimer->setInterval(kBreakMs);
    connect(m_breakTimer, &QTimer::timeout, this, &MSComm::endBreak);
    // A few ms late on a line that needs far longer to empty a buffer.
    m_sentPoll->setInterval(kBreakSentPollMs);
    connect(m_sentPoll, &QTimer::timeout, this, &MSComm::startBreakWhenSent);
}

MSComm::~MSComm() {
    // Going away is no loss to report.
    m_state = State::Closed;
    if (m_line)
        disconnect(m_line.get(), nullptr, this, nullptr);
}

QString MSComm::portLabel() const {
    const QString device = m_state == State::Open ? m_device : comPortDevice(m_commPort);
    const QString port = QStringLiteral("COM%1").arg(m_commPort);
    return device.isEmpty() ? port : QStringLiteral("%1 (%2)").arg(port, device);
}

void MSComm::fail(int number, const QString &reason) const {
    throw CommError{number, portLabel() + QLatin1String(": ") + reason};
}

void MSComm::setCommPort(qint16 port) {
    if (m_state == State::Open)
        fail(CommErrorNumber::PortAlreadyOpen, QStringLiteral("cannot change the port while open"));
    if (port < 1)
        throw CommError{CommErrorNumber::NoSuchPort,
                        QStringLiteral("COM%1: no such port number").arg(port)};
    m_commPort = port;
}

void MSComm::setSettings(const QString &settings) {
    CommSettings parsed;
    try {
        parsed = parseCommSettings(settings);
    } catch (const CommError &error) {
        fail(error.number, error.detail);
    }
    if (m_state == State::Open) {
        const QString refused = m_line->apply(parsed);
        if (!refused.isEmpty()) {
            // Back to what the line had, so that the port stays as it was.
            m_line->apply(m_settings);
            fail(CommErrorNumber::SettingRefused, refused);
        }
        m_acceptedSettings = parsed;
        m_acceptedSettingsText = settings;
    }
    m_settings = parsed;
    m_settingsText = settings;
}

void MSComm::setPortOpen(bool open) {
    if (open) {
        openPort();
    } else {
        cancelBackgroundOpen();
        closePort();
    }
}

std::unique_ptr<SerialDevice> MSComm::createLine(QString &device, QString &label) {
    if (m_state == State::Open || m_opening)
        fail(CommErrorNumber::PortAlreadyOpen, QStringLiteral("the port is open already"));

    device = comPortDevice(m_commPort);
    if (device.isEmpty())
        throw CommError{CommErrorNumber::NoSuchPort,
                        m_commPort > kComPortCount
                            ? QStringLiteral("COM%1: no such port (COM1 to COM%2)")
                                  .arg(m_commPort)
                                  .arg(kComPortCount)
                            : QStringLiteral("COM%1: no serial device for it (KELVORA_COM%1 can "
                                             "name one)")
                                  .arg(m_commPort)};
    label = QStringLiteral("COM%1 (%2): ").arg(m_commPort).arg(device);
    try {
        std::unique_ptr<SerialDevice> line = createSerialDevice(device);
        // Parented as well, so that one whose deletion is still pending goes with us.
        line->setParent(this);
        return line;
    } catch (const CommError &error) {
        throw CommError{error.number, label + error.detail};
    }
}

void MSComm::forgetRefusedSetting(const CommError &error) {
    // A refused setting is not kept: the next open, a probe say, would
    // fail on it again whatever the lists say by then.
    if (error.number == CommErrorNumber::SettingRefused) {
        m_settings = m_acceptedSettings;
        m_settingsText = m_acceptedSettingsText;
    }
}

void MSComm::openPort() {
    QString device;
    QString label;
    std::unique_ptr<SerialDevice> line = createLine(device, label);
    try {
        line->open(m_settings);
    } catch (const CommError &error) {
        forgetRefusedSetting(error);
        throw CommError{error.number, label + error.detail};
    }
    adoptLine(std::move(line), device);
}

void MSComm::openInBackground() {
    QString device;
    QString label;
    std::unique_ptr<SerialDevice> line;
    try {
        line = createLine(device, label);
    } catch (const CommError &error) {
        Q_EMIT backgroundOpenDone(error.number, error.detail);
        return;
    }
    m_opening = std::move(line);
    m_openingDevice = device;
    SerialDevice *opening = m_opening.get();
    opening->openInBackground(m_settings,
                              [this, opening, label](const std::optional<CommError> &failure) {
                                  if (m_opening.get() == opening)
                                      backgroundOpenFinished(label, failure);
                              });
}

void MSComm::backgroundOpenFinished(const QString &label, const std::optional<CommError> &failure) {
    std::unique_ptr<SerialDevice> line = std::move(m_opening);
    if (failure) {
        forgetRefusedSetting(*failure);
        // Not deleted here: this may run inside one of its calls.
        line.release()->deleteLater();
        Q_EMIT backgroundOpenDone(failure->number, label + failure->detail);
        return;
    }
    adoptLine(std::move(line), m_openingDevice);
    Q_EMIT backgroundOpenDone(0, {});
}

void MSComm::cancelBackgroundOpen() {
    // Its deletion ends its wait.
    if (m_opening)
        m_opening.release()->deleteLater();
}

void MSComm::adoptLine(std::unique_ptr<SerialDevice> line, const QString &device) {
    m_acceptedSettings = m_settings;
    m_acceptedSettingsText = m_settingsText;
    connect(line.get(), &SerialDevice::readyRead, this, &MSComm::onReadyRead);
    connect(line.get(), &SerialDevice::lost, this, &MSComm::onLost);
    m_line = std::move(line);

    // A new stream: what a closed port left waits on its own in m_ended.
    m_in.clear();
    m_inHead = 0;
    m_paused = false;
    if (m_ended.isEmpty())
        m_decoder.reset();
    m_device = device;
    m_state = State::Open;
    m_linesMissing = m_line->controlLinesMissing();
    m_linesDetail = linesMissingDetail(m_linesMissing);
    if (m_linesMissing == LinesMissing::None) {
        applyLine(&SerialDevice::setDtr, m_dtr);
        applyLine(&SerialDevice::setRts, m_rts);
    }
    announce(CommPortEvent::Kind::Opened);
    Q_EMIT lineControlChanged();
}

void MSComm::applyLine(QString (SerialDevice::*set)(bool), bool on) {
    if (m_state != State::Open || m_linesMissing != LinesMissing::None)
        return;
    const QString refused = (m_line.get()->*set)(on);
    if (refused.isEmpty())
        return;
    m_linesMissing = LinesMissing::Refused;
    m_linesDetail = refused;
    // Once for a device, not at each of its opens (probe, set-up, reconnect).
    if (m_device != m_saidNoLinesFor) {
        m_saidNoLinesFor = m_device;
        writeStderrLine(
            portLabel() +
            QStringLiteral(": no modem lines, DTR and RTS are left as they are (%1)").arg(refused));
    }
    Q_EMIT lineControlChanged();
}

void MSComm::setDTREnable(bool on) {
    m_dtr = on;
    applyLine(&SerialDevice::setDtr, on);
}

void MSComm::setRTSEnable(bool on) {
    m_rts = on;
    applyLine(&SerialDevice::setRts, on);
}

LinesMissing MSComm::ModemLinesMissing() const {
    return m_state == State::Open ? m_linesMissing : LinesMissing::None;
}

QString MSComm::modemLinesDetail() const {
    return m_state == State::Open ? m_linesDetail : QString();
}

LinesMissing MSComm::BreakMissing() const {
    return m_state == State::Open ? m_line->controlLinesMissing() : LinesMissing::None;
}

ModemLines MSComm::modemLines() const {
    if (m_state != State::Open || m_linesMissing != LinesMissing::None)
        return {};
    return m_line->modemLines();
}

void MSComm::sendBreak(int ms) {
    if (m_state != State::Open)
        fail(CommErrorNumber::PortNotOpen, QStringLiteral("the port is not open"));
    if (Break())
        return;
    m_breakTimer->setInterval(std::max(ms, 1));
    if (const LinesMissing missing = m_line->controlLinesMissing(); missing != LinesMissing::None)
        fail(CommErrorNumber::DeviceFailure, linesMissingDetail(missing));
    // A break begun on bytes still queued would damage them, or they would
    // follow it: it waits for them, and what is written meanwhile waits too.
    if (!m_line->outputSent()) {
        m_breakWaiting = true;
        m_sentPoll->start();
        Q_EMIT lineControlChanged();
        return;
    }
    if (const QString refused = m_line->setBreak(true); !refused.isEmpty())
        fail(CommErrorNumber::DeviceFailure, QStringLiteral("break refused (%1)").arg(refused));
    m_break = true;
    m_breakTimer->start();
    Q_EMIT lineControlChanged();
}

void MSComm::startBreakWhenSent() {
    if (!m_breakWaiting || m_state != State::Open || !m_line->isOpen() || !m_line->outputSent())
        return;
    m_sentPoll->stop();
    m_breakWaiting = false;
    if (const QString refused = m_line->setBreak(true); !refused.isEmpty()) {
        // Nobody to throw to any more.
        writeStderrLine(portLabel() + QStringLiteral(": break refused (%1)").arg(refused));
        releaseHeldOutput();
        Q_EMIT lineControlChanged();
        return;
    }
    m_break = true;
    m_breakTimer->start();
}

void MSComm::endBreak() {
    m_sentPoll->stop();
    m_breakTimer->stop();
    const bool held = std::exchange(m_break, false);
    const bool waited = std::exchange(m_breakWaiting, false);
    if (!held && !waited)
        return;
    // A device that went away ends its break itself.
    if (m_state == State::Open && m_line->isOpen()) {
        if (const QString refused = held ? m_line->setBreak(false) : QString(); !refused.isEmpty())
            writeStderrLine(portLabel() + QStringLiteral(": ending the break: ") + refused);
        releaseHeldOutput();
    }
    m_heldOutput.clear();
    Q_EMIT lineControlChanged();
}

void MSComm::releaseHeldOutput() {
    if (m_heldOutput.isEmpty())
        return;
    const QByteArray held = std::exchange(m_heldOutput, QByteArray());
    try {
        m_line->write(held);
        Q_EMIT sent(held, commClockNs());
    } catch (const CommError &error) {
        writeStderrLine(portLabel() + QLatin1String(": ") + error.detail);
    }
}

void MSComm::announce(CommPortEvent::Kind kind, const QString &reason) {
    Q_EMIT portEvent(CommPortEvent{kind, m_commPort, m_device, m_settingsText, reason,
                                   commClockNs(), !m_line || m_line->appliesSettings()});
}

QString MSComm::lineNote() const {
    if (m_state != State::Open || !m_line)
        return {};
    const QString note = m_line->note();
    return note.isEmpty() ? note
                          : QStringLiteral("COM%1 (%2): %3").arg(m_commPort).arg(m_device, note);
}

void MSComm::closePort(CommPortEvent::Kind why, const QString &reason) {
    // What was received and not taken yet is still to be shown, the bytes of
    // an unfinished character included: the next Input gives them. Whatever
    // the device has read, past the held bound or not: it left the line.
    if (m_line) {
        m_line->stopReading();
        if (const qint64 left = m_line->bytesAvailable(); left > 0)
            m_in.append(takeFromLine(left));
    }
    if (m_state == State::Open)
        announce(why, reason);
    QByteArray unread = m_decoder.takePending() + m_in.sliced(m_inHead);
    if (!unread.isEmpty())
        m_ended += unread;
    m_in.clear();
    m_inHead = 0;
    m_paused = false;

    // The line is let go of without a break held on it; what waited for the
    // break's end goes with the rest of the unsent output.
    m_heldOutput.clear();
    endBreak();
    const bool wasOpen = m_state == State::Open;
    m_state = State::Closed;
    m_linesMissing = LinesMissing::None;
    m_linesDetail.clear();
    if (m_line) {
        disconnect(m_line.get(), nullptr, this, nullptr);
        m_line->close();
        // Not deleted here: closing may come from inside one of its signals.
        m_line.release()->deleteLater();
    }
    m_device.clear();
    if (!m_ended.isEmpty())
        scheduleOnComm();
    if (wasOpen)
        Q_EMIT lineControlChanged();
}

void MSComm::onLost(const QString &reason) {
    if (m_state != State::Open)
        return;
    const QString detail = portLabel() + QLatin1String(": ") + reason;
    closePort(CommPortEvent::Kind::Lost, reason);
    Q_EMIT portLost(detail);
}

void MSComm::setInBufferSize(qint16 size) {
    if (size <= 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("InBufferSize %1").arg(size));
    m_inBufferSize = size;
}

void MSComm::setOutBufferSize(qint16 size) {
    if (size <= 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("OutBufferSize %1").arg(size));
    m_outBufferSize = size;
}

void MSComm::setInputMode(qint32 mode) {
    if (mode != CommInputMode::Text && mode != CommInputMode::Binary)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("InputMode %1").arg(mode));
    m_inputMode = mode;
}

void MSComm::setInputLen(qint16 length) {
    if (length < 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("InputLen %1").arg(length));
    m_inputLen = length;
}

void MSComm::setSThreshold(qint16 threshold) {
    if (threshold < 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("SThreshold %1").arg(threshold));
    m_sThreshold = threshold;
}

void MSComm::setRThreshold(qint16 threshold) {
    if (threshold < 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("RThreshold %1").arg(threshold));
    m_rThreshold = threshold;
}

int MSComm::InBufferCount() const {
    const qint64 count = m_ended.size() + waiting() + (m_line ? m_line->bytesAvailable() : 0);
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

void MSComm::setInBufferCount(qint16 count) {
    if (count != 0)
        fail(CommErrorNumber::InvalidPropertyValue,
             QStringLiteral("InBufferCount can only be set to 0, not %1").arg(count));
    discardInput();
}

void MSComm::discardInput() {
    if (m_line) {
        // Discarded bytes crossed the line all the same.
        takeFromLine(m_line->bytesAvailable());
        resumeReading();
    }
    m_ended.clear();
    m_in.clear();
    m_inHead = 0;
    // A character cut by the discard must not join the next bytes.
    m_decoder.reset();
}

QByteArray MSComm::takeFromLine(qint64 max) {
    std::vector<DeviceRead> reads;
    const QByteArray got = m_line->readTimed(max, reads);
    // Each read with the time the device returned it, so that the taps see
    // the line's own pauses, not the UI thread's.
    if (reads.size() == 1) {
        Q_EMIT received(got, reads.front().timeNs);
    } else {
        qsizetype at = 0;
        for (const DeviceRead &r : reads) {
            Q_EMIT received(got.sliced(at, r.size), r.timeNs);
            at += r.size;
        }
    }
    return got;
}

bool MSComm::collect() {
    if (!m_line || m_paused)
        return false;
    const qint64 room = kHeldInputBound - waiting();
    const qint64 available = m_line->bytesAvailable();
    if (room <= 0 || available == 0) {
        if (room <= 0) {
            // Past the bound the device stops reading, so that the kernel and
            // the line's flow control hold the rest instead of our memory.
            m_paused = true;
            m_line->setReadPaused(true);
        }
        return false;
    }
    const QByteArray got = takeFromLine(std::min(room, available));
    if (got.isEmpty())
        return false;
    if (m_inHead == m_in.size()) {
        m_in = got;
        m_inHead = 0;
    } else {
        m_in.append(got);
    }
    return true;
}

void MSComm::resumeReading() {
    if (!m_paused || waiting() >= kHeldInputBound / 2)
        return;
    m_paused = false;
    m_line->setReadPaused(false);
    // What the device took before it paused raises no signal of its own.
    if (m_line->bytesAvailable() > 0)
        scheduleOnComm();
}

void MSComm::scheduleOnComm() {
    if (m_onCommScheduled || m_rThreshold < 1)
        return;
    m_onCommScheduled = true;
    // A zero timer runs after the events already posted, repaints included,
    // so the window shows one slice before the next is handed over.
    QTimer::singleShot(0, this, [this] {
        m_onCommScheduled = false;
        collect();
        if (m_rThreshold >= 1 && (!m_ended.isEmpty() || waiting() > 0)) {
            m_commEvent = CommEventCode::Receive;
            Q_EMIT OnComm();
        }
    });
}

void MSComm::onReadyRead() {
    // Repeats when bytes came while OnComm ran (a handler inside a modal
    // dialog): the device does not signal again for them.
    while (m_state == State::Open && collect()) {
        if (m_rThreshold < 1 || waiting() == 0)
            return;
        m_commEvent = CommEventCode::Receive;
        Q_EMIT OnComm();
    }
}

QByteArray MSComm::take(QByteArray &buffer, qsizetype &head, qsizetype n) {
    QByteArray taken;
    if (head == 0 && n == buffer.size()) {
        taken = std::exchange(buffer, QByteArray());
    } else {
        taken = buffer.sliced(head, n);
        head += n;
        if (head == buffer.size()) {
            buffer.clear();
            head = 0;
        } else if (head * 2 >= buffer.size()) {
            buffer.remove(0, head);
            head = 0;
        }
    }
    return taken;
}

QVariant MSComm::Input() {
    const qsizetype limit = m_inputLen > 0 ? qsizetype(m_inputLen) : kInputSlice;
    // What a closed port left comes first, on its own, and ends its stream.
    if (!m_ended.isEmpty()) {
        qsizetype head = 0;
        QByteArray taken = take(m_ended, head, std::min(limit, m_ended.size()));
        m_ended.remove(0, head);
        const bool last = m_ended.isEmpty();
        if (!last || waiting() > 0)
            scheduleOnComm();
        if (m_inputMode == CommInputMode::Text) {
            QString text = m_decoder.decode(taken);
            if (last)
                text += m_decoder.finish();
            return QVariant(text);
        }
        if (const QByteArray pending = m_decoder.takePending(); !pending.isEmpty())
            taken.prepend(pending);
        return QVariant(taken);
    }

    collect();
    QByteArray taken = take(m_in, m_inHead, std::min(limit, waiting()));
    if (m_line)
        resumeReading();
    // More than one slice waits: the rest comes with the next event, so the
    // window repaints between them.
    if (m_inputLen == 0 && waiting() > 0)
        scheduleOnComm();
    if (m_inputMode == CommInputMode::Text)
        return QVariant(m_decoder.decode(taken));
    // Bytes of a character left unfinished by a text read come out here.
    if (const QByteArray pending = m_decoder.takePending(); !pending.isEmpty())
        taken.prepend(pending);
    return QVariant(taken);
}

void MSComm::write(const QByteArray &bytes) {
    if (m_state != State::Open)
        fail(CommErrorNumber::PortNotOpen, QStringLiteral("the port is not open"));
    const qint64 pending = m_line->bytesToWrite() + m_heldOutput.size();
    if (bytes.size() + pending > kOutputBound)
        fail(CommErrorNumber::OutputBufferFull,
             QStringLiteral("%1 bytes would pass the %2 bytes allowed unsent (%3 unsent)")
                 .arg(bytes.size())
                 .arg(kOutputBound)
                 .arg(pending));
    if (bytes.isEmpty())
        return;
    if (Break()) {
        m_heldOutput += bytes;
        return;
    }
    try {
        m_line->write(bytes);
    } catch (const CommError &error) {
        fail(error.number, error.detail);
    }
    Q_EMIT sent(bytes, commClockNs());
}

void MSComm::setOutput(const QString &text) {
    write(text.toUtf8());
}

void MSComm::setOutput(const QByteArray &bytes) {
    write(bytes);
}

qint64 MSComm::OutBufferCount() const {
    return m_state == State::Open ? m_line->bytesToWrite() + m_heldOutput.size() : 0;
}
