/*
 * Moves received bytes from the posting threads to the thread this object lives in, where they are
 * parsed and stored. The post functions emit signals that are queued to take(), reset() and
 * clear(), so these run one after another. Each of them changes the store and the status under
 * m_lock, then raises m_version, by which a reader notices new data without locking.
 */
#include "plot/PlotFeed.h"

#include <QMutexLocker>

PlotFeed::PlotFeed(const PlotSettings &settings)
    : m_store(settings.maxSamples) {
    // Called directly, so that a parser exists before the first queued call arrives.
    reset(settings);
    connect(this, &PlotFeed::readPosted, this, &PlotFeed::take, Qt::QueuedConnection);
    connect(this, &PlotFeed::resetPosted, this, &PlotFeed::reset, Qt::QueuedConnection);
    connect(this, &PlotFeed::clearPosted, this, &PlotFeed::clear, Qt::QueuedConnection);
}

void PlotFeed::post(const QByteArray &bytes, qint64 readTimeNs) {
    // A read is dropped whole, never in part.
    if (m_backlog.load(std::memory_order_relaxed) + bytes.size() > kMaxBacklog) {
        m_dropped.fetch_add(std::uint64_t(bytes.size()), std::memory_order_relaxed);
        return;
    }
    m_backlog.fetch_add(bytes.size(), std::memory_order_relaxed);
    // A copy of its own: sharing the serial control's buffer while it waits
    // here would make the control copy the buffer at its next append.
    Q_EMIT readPosted(QByteArray(bytes.constData(), bytes.size()), readTimeNs);
}

void PlotFeed::postReset(const PlotSettings &settings) {
    Q_EMIT resetPosted(settings);
}

void PlotFeed::postClear() {
    Q_EMIT clearPosted();
}

void PlotFeed::take(const QByteArray &bytes, qint64 readTimeNs) {
    // Counted off as soon as the bytes leave the queue, before they are parsed.
    m_backlog.fetch_sub(bytes.size(), std::memory_order_relaxed);
    m_batch.clear();
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    // Parsed before the lock is taken, so a reader waits only for the append.
    if (m_text)
        m_text->feed(view, m_batch);
    else
        m_binary->feed(view, m_batch);
    QMutexLocker locker(&m_lock);
    // Names go first, since the batch may hold channels met for the first time.
    m_store.setChannelNames(m_text ? m_text->channels().names() : m_binary->channelNames());
    m_store.append(m_batch, readTimeNs);
    updateStatus();
    m_version.fetch_add(1, std::memory_order_release);
}

void PlotFeed::reset(const PlotSettings &settings) {
    QMutexLocker locker(&m_lock);
    m_settings = settings;
    // Exactly one parser exists afterwards; take(), clear() and updateStatus() test m_text alone
    // and rely on it.
    m_text.reset();
    m_binary.reset();
    if (settings.format == PlotSettings::Format::Text)
        m_text = std::make_unique<TextLineParser>();
    else
        m_binary = std::make_unique<BinaryFrameParser>(settings.binary);
    m_store.clear();
    m_store.setMaxSamples(settings.maxSamples);
    // m_backlog is left as it is: reads still queued subtract themselves in take().
    m_dropped.store(0);
    updateStatus();
    m_version.fetch_add(1, std::memory_order_release);
}

void PlotFeed::clear() {
    QMutexLocker locker(&m_lock);
    if (m_text)
        m_text->clear();
    else
        m_binary->clear();
    m_store.clear();
    m_dropped.store(0);
    updateStatus();
    m_version.fetch_add(1, std::memory_order_release);
}

// The caller holds m_lock.
void PlotFeed::updateStatus() {
    m_status.losses = m_text ? m_text->losses() : m_binary->losses();
    m_status.droppedBytes = m_dropped.load(std::memory_order_relaxed);
    if (m_text) {
        const PlotChannels &channels = m_text->channels();
        // Between clears the list only grows, so an equal size means equal names and saves copying
        // them at each read.
        if (channels.hiddenNames().size() != m_status.hiddenChannels.size())
            m_status.hiddenChannels = channels.hiddenNames();
        m_status.hiddenChannelsCut = channels.hiddenNamesCut();
    } else {
        m_status.hiddenChannels.clear();
        m_status.hiddenChannelsCut = false;
    }
}
