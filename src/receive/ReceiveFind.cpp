#include "receive/ReceiveFind.h"

#include <QStringMatcher>
#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool pairsAt(const ReceiveText &text, qsizetype pos, qsizetype length) {
    if (pos > 0 && isHexDigit(text.at(pos - 1)))
        return false;
    return pos + length >= text.size() || !isHexDigit(text.at(pos + length));
}
} // namespace

FindQuery makeFindQuery(const QString &typed, bool hexDisplay, Qt::CaseSensitivity cs) {
    FindQuery query{typed, cs, false};
    if (!hexDisplay)
        return query;
    // Pairs only where every group of digits between blanks is whole pairs:
    // "D 0" is looked for as typed.
    QString digits;
    for (const QString &group : typed.split(u' ', Qt::SkipEmptyParts)) {
        for (const QChar c : group) {
            if (!isHexDigit(c.unicode()))
                return query;
        }
        if (group.size() % 2 != 0)
            return query;
        digits += group.toUpper();
    }
    if (digits.isEmpty())
        return query;
    QString pairs;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            pairs += u' ';
        pairs += QStringView(digits).sliced(i, 2);
    }
    return FindQuery{pairs, Qt::CaseInsensitive, true};
}

qsizetype findInRange(const ReceiveText &text, qsizetype from, qsizetype to, const FindQuery &query,
                      bool backward, const std::atomic_bool &cancel) {
    const qsizetype length = query.needle.size();
    from = std::max<qsizetype>(0, from);
    to = std::min(to, text.size() - length + 1);
    if (length == 0 || from >= to)
        return -1;
    const QStringMatcher matcher(query.needle, query.caseSensitivity);
    const auto accept = [&](qsizetype pos) {
        return !query.wholePairs || pairsAt(text, pos, length);
    };
    if (!backward) {
        for (qsizetype start = from; start < to; start += kFindSlice) {
            if (cancel.load(std::memory_order_relaxed))
                return -1;
            const qsizetype starts = std::min(kFindSlice, to - start);
            const QString slice = text.mid(start, starts + length - 1);
            for (qsizetype i = matcher.indexIn(slice); i >= 0 && i < starts;
                 i = matcher.indexIn(slice, i + 1)) {
                if (accept(start + i))
                    return start + i;
            }
        }
        return -1;
    }
    for (qsizetype end = to; end > from; end -= kFindSlice) {
        if (cancel.load(std::memory_order_relaxed))
            return -1;
        const qsizetype start = std::max(from, end - kFindSlice);
        const QString slice = text.mid(start, end - start + length - 1);
        qsizetype i = slice.lastIndexOf(query.needle, end - start - 1, query.caseSensitivity);
        while (i >= 0) {
            if (accept(start + i))
                return start + i;
            if (i == 0)
                break;
            i = slice.lastIndexOf(query.needle, i - 1, query.caseSensitivity);
        }
    }
    return -1;
}

namespace {
// A gigabyte is looked through in parts, one thread each; the part nearest
// the start (or, backward, the end) with a match wins, and the parts behind
// it stop. Each part goes through findInRange slice by slice.
constexpr qsizetype kMinPart = 16 * kFindSlice;

qsizetype findInParts(const ReceiveText &text, qsizetype from, qsizetype to, const FindQuery &query,
                      bool backward, const std::atomic_bool &cancel) {
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    const qsizetype span = std::max<qsizetype>(0, to - from);
    const int parts = int(std::clamp<qsizetype>(span / kMinPart, 1, threads));
    if (parts == 1)
        return findInRange(text, from, to, query, backward, cancel);
    const qsizetype partSize = (span + parts - 1) / parts;
    std::atomic<int> best{parts}; // the winning part so far; parts: none
    std::vector<qsizetype> found(size_t(parts), -1);
    const auto searchPart = [&](int part) {
        // Part 0 lies at the start going forward, at the end going backward.
        const qsizetype lo =
            backward ? std::max(from, to - (part + 1) * partSize) : from + part * partSize;
        const qsizetype hi = backward ? to - part * partSize : std::min(to, lo + partSize);
        for (qsizetype at = 0; at < hi - lo; at += kFindSlice) {
            if (cancel.load(std::memory_order_relaxed) || best.load() < part)
                return;
            const qsizetype count = std::min(kFindSlice, hi - lo - at);
            const qsizetype sliceFrom = backward ? hi - at - count : lo + at;
            const qsizetype pos =
                findInRange(text, sliceFrom, sliceFrom + count, query, backward, cancel);
            if (pos >= 0) {
                found[size_t(part)] = pos;
                int current = best.load();
                while (part < current && !best.compare_exchange_weak(current, part)) {
                }
                return;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int part = 1; part < parts; ++part)
        workers.emplace_back(searchPart, part);
    searchPart(0);
    for (std::thread &worker : workers)
        worker.join();
    const int winner = best.load();
    return winner < parts && !cancel ? found[size_t(winner)] : -1;
}
} // namespace

struct ReceiveFind::Run {
    std::atomic_bool cancel{false};
};

ReceiveFind::ReceiveFind(QObject *parent)
    : QObject(parent) {}

ReceiveFind::~ReceiveFind() {
    cancel();
    for (QThread *thread : m_threads) {
        thread->wait();
        delete thread;
    }
}

void ReceiveFind::cancel() {
    if (m_running)
        m_running->cancel = true;
    m_running.reset();
}

void ReceiveFind::start(ReceiveText snapshot, qsizetype from, const FindQuery &query,
                        bool backward) {
    cancel();
    auto run = std::make_shared<Run>();
    m_running = run;
    auto text = std::make_shared<const ReceiveText>(std::move(snapshot));
    // The thread holds the snapshot and the run; the answer goes back to the
    // UI thread, where a newer search or a cancel makes it moot. This object
    // waits for its threads, so it outlives what they post.
    QThread *thread = QThread::create([this, run, text, from, query, backward] {
        const ReceiveText &snapshot = *text;
        const qsizetype size = snapshot.size();
        bool wrapped = false;
        qsizetype pos = backward ? findInParts(snapshot, 0, from, query, true, run->cancel)
                                 : findInParts(snapshot, from, size, query, false, run->cancel);
        if (pos < 0 && !run->cancel) {
            wrapped = true;
            pos = backward ? findInParts(snapshot, from, size, query, true, run->cancel)
                           : findInParts(snapshot, 0, from, query, false, run->cancel);
        }
        if (run->cancel)
            return;
        const qsizetype length = query.needle.size();
        QMetaObject::invokeMethod(
            this,
            [this, run, pos, length, wrapped] {
                if (m_running != run)
                    return;
                m_running.reset();
                if (pos < 0)
                    Q_EMIT notFound();
                else
                    Q_EMIT found(pos, length, wrapped);
            },
            Qt::QueuedConnection);
    });
    m_threads.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        std::erase(m_threads, thread);
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
}
