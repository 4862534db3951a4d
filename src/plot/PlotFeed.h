#pragma once

// The received bytes, parsed and kept, off the UI thread. take() runs on the
// feed's own thread; the view and the export read the store under lock().
// Bytes handed over but not yet parsed are bounded: past kMaxBacklog the
// newest are dropped and counted, so a flood the parser cannot follow costs
// no more memory than that.

#include "plot/BinaryFrameParser.h"
#include "plot/PlotFormat.h"
#include "plot/SampleStore.h"
#include "plot/TextLineParser.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

// What the window counts, copied out with the samples.
struct PlotStatus {
    PlotLosses losses;
    std::uint64_t droppedBytes = 0; // handed over while the parser lagged too far
    std::vector<std::string> hiddenChannels;
    bool hiddenChannelsCut = false;
};

class PlotFeed : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBacklog = 256 * 1024 * 1024;

    explicit PlotFeed(const PlotSettings &settings);

    // Any thread: queues the bytes for the feed's thread.
    void post(const QByteArray &bytes, qint64 readTimeNs);
    // Any thread: queued behind what was posted before.
    void postReset(const PlotSettings &settings);
    void postClear();

    // On the feed's thread.
    void take(const QByteArray &bytes, qint64 readTimeNs);
    void reset(const PlotSettings &settings);
    void clear();

    // Held while reading store() and status().
    QMutex &lock() const { return m_lock; }
    const SampleStore &store() const { return m_store; }
    const PlotStatus &status() const { return m_status; }
    // Grows at every change of the samples.
    quint64 version() const { return m_version.load(std::memory_order_acquire); }

Q_SIGNALS:
    // The posts' hand-offs, queued to the feed itself: Qt copies the
    // arguments, so no functor is shared between the two threads.
    void readPosted(const QByteArray &bytes, qint64 readTimeNs);
    void resetPosted(const PlotSettings &settings);
    void clearPosted();

private:
    void updateStatus();

    mutable QMutex m_lock;
    PlotSettings m_settings;
    std::unique_ptr<TextLineParser> m_text;
    std::unique_ptr<BinaryFrameParser> m_binary;
    PlotBatch m_batch;
    SampleStore m_store;
    PlotStatus m_status;
    std::atomic<qint64> m_backlog{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<quint64> m_version{0};
};
