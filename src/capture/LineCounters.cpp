#include "capture/LineCounters.h"

void LineCounters::opened(const CommPortEvent &event) {
    m_open = true;
    m_port = event;
    m_received = 0;
    m_sent = 0;
    m_buckets.fill(Bucket{});
}

void LineCounters::closed() {
    m_open = false;
}

void LineCounters::received(qsizetype bytes, qint64 timeNs) {
    m_received += bytes;
    const qint64 tenth = timeNs / kBucketNs;
    Bucket &bucket = m_buckets[size_t(tenth % kBuckets)];
    if (bucket.tenth != tenth)
        bucket = Bucket{tenth, 0};
    bucket.bytes += bytes;
}

void LineCounters::sent(qsizetype bytes) {
    m_sent += bytes;
}

qint64 LineCounters::receivedLastSecond(qint64 nowNs) const {
    const qint64 now = nowNs / kBucketNs;
    qint64 sum = 0;
    for (const Bucket &bucket : m_buckets) {
        if (bucket.tenth > now - kBuckets && bucket.tenth <= now)
            sum += bucket.bytes;
    }
    return sum;
}
