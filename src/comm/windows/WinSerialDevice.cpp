#include "comm/windows/WinSerialDevice.h"

#include <QMetaObject>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr DWORD kReadChunk = 64 * 1024;
// Small enough that what a slow line has taken shows in bytesToWrite soon.
constexpr qsizetype kWriteChunk = 16 * 1024;
// A read aborted by the driver (a line error, with abort-on-error set by
// another program) is tried again this often in a row before it counts as loss.
constexpr int kAbortsTolerated = 3;
// Pause before the next read after one that ended without a byte, which no
// working driver does with no timeouts set: it keeps such a line from spinning.
constexpr DWORD kEmptyReadPauseMs = 100;

QString systemText(DWORD error) {
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    LocalFree(text);
    if (message.isEmpty())
        message = u"system error"_s;
    return u"%1 (error %2)"_s.arg(message).arg(error);
}

BYTE parityCode(CommSettings::Parity parity) {
    switch (parity) {
    case CommSettings::Parity::None:
        return NOPARITY;
    case CommSettings::Parity::Odd:
        return ODDPARITY;
    case CommSettings::Parity::Even:
        return EVENPARITY;
    case CommSettings::Parity::Mark:
        return MARKPARITY;
    case CommSettings::Parity::Space:
        return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE stopBitsCode(CommSettings::StopBits stopBits) {
    switch (stopBits) {
    case CommSettings::StopBits::One:
        return ONESTOPBIT;
    case CommSettings::StopBits::OneAndHalf:
        return ONE5STOPBITS;
    case CommSettings::StopBits::Two:
        return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

// One field of the line settings: how to set it in a DCB and whether a DCB
// read back has it.
struct SettingPart {
    QString what;
    void (*set)(DCB &, const CommSettings &);
    bool (*has)(const DCB &, const CommSettings &);
};

const SettingPart kSettingParts[] = {
    {{},
     [](DCB &dcb, const CommSettings &s) { dcb.BaudRate = DWORD(s.baud); },
     [](const DCB &dcb, const CommSettings &s) { return dcb.BaudRate == DWORD(s.baud); }},
    {{},
     [](DCB &dcb, const CommSettings &s) { dcb.ByteSize = BYTE(s.dataBits); },
     [](const DCB &dcb, const CommSettings &s) { return dcb.ByteSize == BYTE(s.dataBits); }},
    {{},
     [](DCB &dcb, const CommSettings &s) {
         dcb.Parity = parityCode(s.parity);
         dcb.fParity = s.parity != CommSettings::Parity::None;
     },
     [](const DCB &dcb, const CommSettings &s) { return dcb.Parity == parityCode(s.parity); }},
    {{},
     [](DCB &dcb, const CommSettings &s) { dcb.StopBits = stopBitsCode(s.stopBits); },
     [](const DCB &dcb, const CommSettings &s) {
         return dcb.StopBits == stopBitsCode(s.stopBits);
     }},
};

QString partText(int part, const CommSettings &s) {
    switch (part) {
    case 0:
        return u"%1 baud"_s.arg(s.baud);
    case 1:
        return u"%1 data bits"_s.arg(s.dataBits);
    case 2:
        return u"parity %1"_s.arg(QLatin1Char(char(s.parity)));
    default:
        return u"%1 stop bits"_s.arg(stopBitsText(s.stopBits));
    }
}

// A raw line without flow control: what a terminal expects of a port.
void setRawLine(DCB &dcb) {
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
}

// Sets the line all at once and reads it back. Returns an empty string, or
// what was refused; then the line has the DCB it had before.
QString applyLineSettings(HANDLE port, const CommSettings &settings) {
    DCB before{};
    before.DCBlength = sizeof before;
    if (!GetCommState(port, &before))
        return u"the line settings (%1)"_s.arg(systemText(GetLastError()));
    DCB wanted = before;
    setRawLine(wanted);
    for (const SettingPart &part : kSettingParts)
        part.set(wanted, settings);

    DWORD refusal = ERROR_SUCCESS;
    if (!SetCommState(port, &wanted))
        refusal = GetLastError();
    DCB now{};
    now.DCBlength = sizeof now;
    if (refusal == ERROR_SUCCESS && !GetCommState(port, &now))
        refusal = GetLastError();
    if (refusal == ERROR_SUCCESS) {
        // A driver may take a setting and keep another (a pty keeps 8N).
        for (int i = 0; i < int(std::size(kSettingParts)); ++i) {
            if (!kSettingParts[i].has(now, settings)) {
                SetCommState(port, &before);
                return u"the device refused %1 (it kept another)"_s.arg(partText(i, settings));
            }
        }
        return {};
    }
    // Which part it was: the first one the line refuses alone.
    SetCommState(port, &before);
    for (int i = 0; i < int(std::size(kSettingParts)); ++i) {
        DCB one = before;
        setRawLine(one);
        kSettingParts[i].set(one, settings);
        const bool taken = SetCommState(port, &one);
        SetCommState(port, &before);
        if (!taken)
            return u"the device refused %1 (%2)"_s.arg(partText(i, settings), systemText(refusal));
    }
    return u"the device refused %1 together (%2)"_s.arg(commSettingsText(settings),
                                                        systemText(refusal));
}

} // namespace

// The open handle and the thread that does its I/O.
class WinSerialDevice::Line {
public:
    Line(HANDLE port, WinSerialDevice *device, quint64 generation, bool paused)
        : m_port(port)
        , m_device(device)
        , m_generation(generation)
        , m_paused(paused) {
        m_thread = std::thread([this] { run(); });
    }

    ~Line() {
        SetEvent(m_stop);
        m_thread.join();
        CloseHandle(m_port);
        for (HANDLE event : {m_stop, m_wake, m_readDone, m_writeDone})
            CloseHandle(event);
    }
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    HANDLE port() const { return m_port; }

    void queue(const QByteArray &bytes) {
        {
            const std::lock_guard lock(m_outMutex);
            m_out.append(bytes);
        }
        m_unsent += bytes.size();
        SetEvent(m_wake);
    }
    qint64 unsent() const { return m_unsent; }

    void setPaused(bool paused) {
        m_paused = paused;
        SetEvent(m_wake);
    }

private:
    struct Io;
    // How a finished read leaves the loop: on, round again at once, or out.
    enum class Step { Go, Again, End };

    void run();
    bool startRead(Io &io);
    bool startWrite(Io &io);
    // False when stopped.
    bool waitForEither(Io &io);
    Step finishRead(Io &io);
    bool finishWrite(Io &io);
    void finish(Io &io);

    void post(QByteArray bytes) {
        QMetaObject::invokeMethod(
            m_device,
            [device = m_device, generation = m_generation, bytes = std::move(bytes)] {
                device->received(generation, bytes);
            },
            Qt::QueuedConnection);
    }
    void postLoss(const QString &reason) {
        QMetaObject::invokeMethod(
            m_device,
            [device = m_device, generation = m_generation, reason] {
                device->lose(generation, reason);
            },
            Qt::QueuedConnection);
    }

    const HANDLE m_port;
    WinSerialDevice *const m_device;
    const quint64 m_generation;
    const HANDLE m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE m_readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE m_writeDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> m_paused;
    std::atomic<qint64> m_unsent{0};
    std::mutex m_outMutex;
    QByteArray m_out; // queued, not yet handed to WriteFile
    std::thread m_thread;
};

// run()'s state: the two overlapped operations and their buffers.
struct WinSerialDevice::Line::Io {
    OVERLAPPED reading{};
    OVERLAPPED writing{};
    bool readPending = false;
    bool writePending = false;
    std::vector<char> in = std::vector<char>(kReadChunk);
    QByteArray burst; // read, not yet handed over
    QByteArray out;   // handed to WriteFile, or next to be
    int aborts = 0;
    QString loss;

    // False: the line is lost, and loss says how.
    bool lost(const char *what, DWORD error) {
        loss = u"the device went away (%1: %2)"_s.arg(QLatin1String(what), systemText(error));
        return false;
    }
};

void WinSerialDevice::Line::run() {
    Io io;
    io.reading.hEvent = m_readDone;
    io.writing.hEvent = m_writeDone;
    while (startRead(io) && startWrite(io) && waitForEither(io)) {
        const Step read = finishRead(io);
        if (read == Step::Again)
            continue;
        if (read == Step::End || !finishWrite(io))
            break;
    }
    finish(io);
}

bool WinSerialDevice::Line::startRead(Io &io) {
    if (io.readPending)
        return true;
    if (m_paused) {
        if (!io.burst.isEmpty())
            post(std::exchange(io.burst, QByteArray()));
        return true;
    }
    // What waits in the driver is taken at once; with nothing there, a
    // one-byte read waits (no timeouts are set) for the next burst, and what
    // came so far is handed over.
    DWORD lineErrors = 0;
    COMSTAT status{};
    if (!ClearCommError(m_port, &lineErrors, &status))
        return io.lost("ClearCommError", GetLastError());
    const DWORD waiting = std::min<DWORD>(status.cbInQue, kReadChunk);
    if ((waiting == 0 || io.burst.size() >= qsizetype(kReadChunk)) && !io.burst.isEmpty())
        post(std::exchange(io.burst, QByteArray()));
    if (!ReadFile(m_port, io.in.data(), std::max<DWORD>(waiting, 1), nullptr, &io.reading) &&
        GetLastError() != ERROR_IO_PENDING)
        return io.lost("read", GetLastError());
    io.readPending = true;
    return true;
}

bool WinSerialDevice::Line::startWrite(Io &io) {
    if (io.writePending)
        return true;
    if (io.out.isEmpty()) {
        const std::lock_guard lock(m_outMutex);
        io.out = m_out.left(kWriteChunk);
        m_out.remove(0, io.out.size());
    }
    if (io.out.isEmpty())
        return true;
    if (!WriteFile(m_port, io.out.constData(), DWORD(io.out.size()), nullptr, &io.writing) &&
        GetLastError() != ERROR_IO_PENDING)
        return io.lost("write", GetLastError());
    io.writePending = true;
    return true;
}

bool WinSerialDevice::Line::waitForEither(Io &io) {
    HANDLE waits[4] = {m_stop, m_wake};
    DWORD count = 2;
    if (io.readPending)
        waits[count++] = m_readDone;
    if (io.writePending)
        waits[count++] = m_writeDone;
    return WaitForMultipleObjects(count, waits, FALSE, INFINITE) != WAIT_OBJECT_0;
}

WinSerialDevice::Line::Step WinSerialDevice::Line::finishRead(Io &io) {
    if (!io.readPending || !HasOverlappedIoCompleted(&io.reading))
        return Step::Go;
    io.readPending = false;
    DWORD got = 0;
    if (!GetOverlappedResult(m_port, &io.reading, &got, FALSE)) {
        const DWORD error = GetLastError();
        DWORD lineErrors = 0;
        if (error == ERROR_OPERATION_ABORTED && ++io.aborts < kAbortsTolerated &&
            ClearCommError(m_port, &lineErrors, nullptr))
            return Step::Again;
        io.lost("read", error);
        return Step::End;
    }
    io.aborts = 0;
    if (got > 0)
        io.burst.append(io.in.data(), qsizetype(got));
    else if (WaitForSingleObject(m_stop, kEmptyReadPauseMs) == WAIT_OBJECT_0)
        return Step::End;
    return Step::Go;
}

bool WinSerialDevice::Line::finishWrite(Io &io) {
    if (!io.writePending || !HasOverlappedIoCompleted(&io.writing))
        return true;
    io.writePending = false;
    DWORD put = 0;
    if (!GetOverlappedResult(m_port, &io.writing, &put, FALSE))
        return io.lost("write", GetLastError());
    // What a write did not take goes first in the next one.
    io.out.remove(0, qsizetype(put));
    m_unsent -= put;
    return true;
}

void WinSerialDevice::Line::finish(Io &io) {
    // The buffers of a pending operation live in io: wait until it is over.
    if (io.readPending || io.writePending) {
        CancelIo(m_port);
        DWORD ignored = 0;
        if (io.readPending)
            GetOverlappedResult(m_port, &io.reading, &ignored, TRUE);
        if (io.writePending)
            GetOverlappedResult(m_port, &io.writing, &ignored, TRUE);
    }
    // What came before a loss or a close is still handed over.
    if (!io.burst.isEmpty())
        post(std::move(io.burst));
    if (!io.loss.isEmpty())
        postLoss(io.loss);
}

WinSerialDevice::WinSerialDevice(const QString &path, QObject *parent)
    : SerialDevice(parent)
    , m_path(path) {}

WinSerialDevice::~WinSerialDevice() = default;

int WinSerialDevice::openErrorNumber(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return CommErrorNumber::NoSuchPort;
    // A COM port's driver refuses a second opener with access denied.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return CommErrorNumber::PortAlreadyOpen;
    default:
        return CommErrorNumber::DeviceFailure;
    }
}

void WinSerialDevice::open(const CommSettings &settings) {
    m_in.clear();
    if (m_line)
        throw CommError{CommErrorNumber::PortAlreadyOpen, u"the port is open already"_s};
    // No sharing: a second opener, in this process or another, is refused.
    const HANDLE port =
        CreateFileW(reinterpret_cast<const wchar_t *>(m_path.utf16()), GENERIC_READ | GENERIC_WRITE,
                    0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const int number = openErrorNumber(error);
        QString reason = systemText(error);
        if (number == CommErrorNumber::NoSuchPort)
            reason = u"no such port: "_s + reason;
        else if (number == CommErrorNumber::PortAlreadyOpen)
            reason = u"held by another program (%1)"_s.arg(reason);
        throw CommError{number, reason};
    }
    DCB probe{};
    probe.DCBlength = sizeof probe;
    if (!GetCommState(port, &probe)) {
        const DWORD error = GetLastError();
        CloseHandle(port);
        throw CommError{CommErrorNumber::DeviceFailure,
                        u"not a serial port (%1)"_s.arg(systemText(error))};
    }
    // Larger driver buffers than the default where the driver allows them.
    SetupComm(port, kReadChunk, kReadChunk);
    // No timeouts: a read ends when it has what it asked for, a write when
    // the driver took it all.
    COMMTIMEOUTS noTimeouts{};
    if (!SetCommTimeouts(port, &noTimeouts)) {
        const DWORD error = GetLastError();
        CloseHandle(port);
        throw CommError{CommErrorNumber::DeviceFailure,
                        u"the port's timeouts (%1)"_s.arg(systemText(error))};
    }
    // The driver starts empty on Windows; a pty under Wine may hold bytes from
    // an earlier user.
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (const QString refused = applyLineSettings(port, settings); !refused.isEmpty()) {
        CloseHandle(port);
        throw CommError{CommErrorNumber::SettingRefused, refused};
    }
    m_line = std::make_unique<Line>(port, this, ++m_generation, m_readPaused);
}

void WinSerialDevice::close() {
    m_line.reset();
    ++m_generation;
    m_in.clear();
}

QString WinSerialDevice::apply(const CommSettings &settings) {
    if (!m_line)
        return {};
    const QString refused = applyLineSettings(m_line->port(), settings);
    // A new DCB raises DTR and RTS when its controls say "enable": as they were.
    if (!m_dtr)
        escape(CLRDTR);
    if (!m_rts)
        escape(CLRRTS);
    return refused;
}

QString WinSerialDevice::escape(unsigned long function) {
    if (!m_line)
        return u"the port is not open"_s;
    if (!EscapeCommFunction(m_line->port(), DWORD(function)))
        return systemText(GetLastError());
    return {};
}

QString WinSerialDevice::setDtr(bool on) {
    m_dtr = on;
    return escape(on ? SETDTR : CLRDTR);
}

QString WinSerialDevice::setRts(bool on) {
    m_rts = on;
    return escape(on ? SETRTS : CLRRTS);
}

QString WinSerialDevice::setBreak(bool on) {
    if (!m_line)
        return u"the port is not open"_s;
    if (!(on ? SetCommBreak(m_line->port()) : ClearCommBreak(m_line->port())))
        return systemText(GetLastError());
    return {};
}

ModemLines WinSerialDevice::modemLines() const {
    DWORD status = 0;
    if (!m_line || !GetCommModemStatus(m_line->port(), &status))
        return {};
    return {(status & MS_CTS_ON) != 0, (status & MS_DSR_ON) != 0, (status & MS_RLSD_ON) != 0,
            (status & MS_RING_ON) != 0};
}

QByteArray WinSerialDevice::read(qint64 max) {
    if (max >= m_in.size())
        return std::exchange(m_in, QByteArray());
    QByteArray taken = m_in.left(max);
    m_in.remove(0, taken.size());
    return taken;
}

void WinSerialDevice::write(const QByteArray &bytes) {
    if (!m_line)
        throw CommError{CommErrorNumber::DeviceFailure, u"the port is not open"_s};
    if (!bytes.isEmpty())
        m_line->queue(bytes);
}

qint64 WinSerialDevice::bytesToWrite() const {
    return m_line ? m_line->unsent() : 0;
}

bool WinSerialDevice::outputSent() const {
    if (!m_line)
        return true;
    if (m_line->unsent() > 0)
        return false;
    // The line errors it clears are the read loop's to ignore as well.
    DWORD lineErrors = 0;
    COMSTAT status{};
    if (!ClearCommError(m_line->port(), &lineErrors, &status))
        return true; // a driver that cannot tell: our queue is all there is
    return status.cbOutQue == 0;
}

void WinSerialDevice::setReadPaused(bool paused) {
    m_readPaused = paused;
    if (m_line)
        m_line->setPaused(paused);
}

void WinSerialDevice::received(quint64 generation, const QByteArray &bytes) {
    if (generation != m_generation || !m_line)
        return;
    m_in.append(bytes);
    Q_EMIT readyRead();
}

void WinSerialDevice::lose(quint64 generation, const QString &reason) {
    if (generation != m_generation || !m_line)
        return;
    // What came before the loss stays to be read.
    QByteArray unread = std::move(m_in);
    close();
    m_in = std::move(unread);
    Q_EMIT lost(reason);
}
