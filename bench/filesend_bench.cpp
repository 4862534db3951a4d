// File send benchmark through the real window: frmmain with the real MSComm,
// COM1 a pseudo-terminal whose device side a reader thread drains as fast as
// it can. A 100 MB file is sent with "发送文件(&F)…"'s routine, then the same
// file is written to the same pty by a plain blocking writer, in this run.
//
// Prints the program's MB/s against the plain writer's (target: at least
// 80 %), and the program's peak resident memory during its send above its
// memory at rest just before (target: under 10 MiB). Exit status non-zero
// when a target is missed.

#include "BenchReport.h"
#include "BenchWindow.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "transmit/FileSender.h"
#include "window/SendActions.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {
constexpr qint64 kMiB = 1024 * 1024;
constexpr int kFileMiB = 100;
constexpr qint64 kFileSize = kFileMiB * kMiB;
// The plain writer's writes: as large as it likes, the kernel takes what fits.
constexpr qint64 kPlainPiece = kMiB;

// The file, written a MiB at a time so that making it costs no memory.
bool makeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < kFileMiB; ++i)
        if (file.write(pseudoRandomBytes(kMiB, quint32(i + 1) * 2654435761u)) != kMiB)
            return false;
    return file.flush();
}

// Plays the device: reads the master as fast as it comes until `expected`
// bytes have come or it is told to stop.
class Drain {
public:
    Drain(int master, qint64 expected)
        : m_thread([this, master, expected] { run(master, expected); }) {}
    ~Drain() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_got >= m_expected; }
    qint64 got() const { return m_got; }
    // When the last byte came.
    Clock::time_point finished() const { return m_finished; }

private:
    void run(int master, qint64 expected) {
        m_expected = expected;
        static char buf[1 << 16];
        while (!m_stop && m_got < expected) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                m_got += n;
                continue;
            }
            pollfd p{master, POLLIN, 0};
            ::poll(&p, 1, 100);
        }
        m_finished = Clock::now();
    }
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_got{0};
    std::atomic<qint64> m_expected{1};
    Clock::time_point m_finished{};
    std::thread m_thread;
};

bool resetPeak() {
    QFile f(u"/proc/self/clear_refs"_s);
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The plain writer: the file in 1 MiB pieces to the device, blocking writes.
double plainWriterMBps(PtyPair &pty, const QString &path) {
    const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_WRONLY | O_NOCTTY);
    QFile file(path);
    if (fd < 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    Drain drain(pty.masterFd(), kFileSize);
    const auto start = Clock::now();
    while (true) {
        const QByteArray piece = file.read(kPlainPiece);
        if (piece.isEmpty())
            break;
        qsizetype done = 0;
        while (done < piece.size()) {
            const ssize_t n = ::write(fd, piece.constData() + done, size_t(piece.size() - done));
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return 0;
            done += std::max<ssize_t>(n, 0);
        }
    }
    while (!drain.done())
        std::this_thread::sleep_for(1ms);
    const double s = seconds(Clock::now() - start);
    ::close(fd);
    return drain.got() == kFileSize ? double(kFileSize) / 1e6 / s : 0;
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    PtyPair pty;
    qputenv("KELVORA_COM1", QFile::encodeName(pty.slavePath()));
    for (int n = 2; n <= 4; ++n)
        qputenv(qPrintable(u"KELVORA_COM%1"_s.arg(n)), "/dev/kelvora-no-such-device");
    const QString path = dir.filePath(u"image.bin"_s);
    if (!makeFile(path)) {
        std::fprintf(stderr, "filesend_bench: cannot make %s\n", qPrintable(path));
        return 2;
    }

    QApplication app(argc, argv);
    frmmain window(new MSComm);
    if (!startOnCom1("filesend_bench", window, pty))
        return 2;
    QCoreApplication::processEvents();

    std::printf("-- %d MB file to a pty drained as fast as it comes\n", kFileMiB);
    const qint64 idleKiB = statusKiB("VmRSS");
    const bool peakReset = resetPeak();
    double programMBps = 0;
    {
        Drain drain(pty.masterFd(), kFileSize);
        const auto start = Clock::now();
        window.sendActions().sendFile(path, std::nullopt);
        const auto limit = start + 300s;
        while ((window.fileSender().isSending() || !drain.done()) && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double s = seconds(Clock::now() - start);
        if (drain.got() == kFileSize)
            programMBps = double(kFileSize) / 1e6 / s;
        check("  every byte arrived", drain.got() == kFileSize);
    }
    const qint64 peakKiB = statusKiB("VmHWM");
    // The port let go, so that the plain writer has the device to itself.
    window.comm().setPortOpen(false);

    const double plainMBps = plainWriterMBps(pty, path);
    note("  Kelvora, MB/s", programMBps, "MB/s");
    note("  plain writer, MB/s", plainMBps, "MB/s");
    const double ratio = plainMBps > 0 ? 100.0 * programMBps / plainMBps : 0;
    figure("  Kelvora against the plain writer", ratio, "%", ratio >= 80, ">= 80 %");
    check("  peak memory measured from rest (clear_refs)", peakReset);
    note("  memory at rest", double(idleKiB) / 1024.0, "MiB");
    const double above = double(peakKiB - idleKiB) / 1024.0;
    figure("  peak memory during the send above rest", above, "MiB", above < 10, "< 10 MiB");
    return finish("filesend_bench");
}
