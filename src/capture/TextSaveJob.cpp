#include "capture/TextSaveJob.h"

#include "capture/CaptureFile.h"

#include <QSaveFile>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

TextSaveJob::TextSaveJob(const QString &path, qsizetype size, Reader read, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_size(size)
    , m_read(std::move(read)) {
    m_progress.setInterval(kProgressMs);
    connect(&m_progress, &QTimer::timeout, this, [this] { Q_EMIT progress(done(), m_size); });
}

TextSaveJob::~TextSaveJob() {
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TextSaveJob::start() {
    m_progress.start();
    m_thread = std::thread([this] {
        run();
        QMetaObject::invokeMethod(this, &TextSaveJob::end, Qt::QueuedConnection);
    });
}

void TextSaveJob::end() {
    m_thread.join();
    m_progress.stop();
    Q_EMIT progress(done(), m_size);
    Q_EMIT finished(m_result, m_problem, m_detail);
}

void TextSaveJob::fail(CaptureProblem problem, const QString &detail) {
    m_problem = problem;
    m_detail = detail;
}

void TextSaveJob::run() {
    // QSaveFile would put a regular file in the place of a device or a pipe,
    // and follow any link.
    if (const CaptureFileOpen refused = checkCapturePath(m_path); refused.refused()) {
        m_problem = refused.problem;
        return;
    }
    QSaveFile file(m_path);
    // Unbuffered: the pieces are large, and a write error shows at the write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(CaptureProblem::CannotCreateFile, file.errorString());
        return;
    }
    // Stateful, so that a surrogate pair split between two pieces comes out
    // as one character.
    QStringEncoder encoder(QStringEncoder::Utf8);
    for (qsizetype pos = 0; pos < m_size; pos += kPieceChars) {
        if (m_cancel) {
            file.cancelWriting();
            m_result = Result::Cancelled;
            return;
        }
        const QByteArray bytes = encoder.encode(m_read(pos, std::min(kPieceChars, m_size - pos)));
        // A short write is no error yet: the next one tells why it was short.
        for (qsizetype at = 0; at < bytes.size();) {
            const qint64 n = file.write(bytes.constData() + at, bytes.size() - at);
            if (n <= 0) {
                fail(CaptureProblem::SaveWriteFailed, file.errorString());
                file.cancelWriting();
                return;
            }
            at += n;
        }
        m_done.store(std::min(pos + kPieceChars, m_size), std::memory_order_relaxed);
    }
    if (m_cancel) {
        file.cancelWriting();
        m_result = Result::Cancelled;
        return;
    }
    if (!file.commit()) {
        fail(CaptureProblem::CannotFinishSave, file.errorString());
        return;
    }
    m_result = Result::Saved;
}
