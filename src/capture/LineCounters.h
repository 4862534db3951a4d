#pragma once

// The open port's counters, for the lamp's tooltip: the port as it opened
// (device, settings, time), the bytes received and sent since, and the
// receive rate over the last second.

#include "comm/SerialControl.h"

#include <array>

class LineCounters {
public:
    void opened(const CommPortEvent &event);
    void closed();
    void received(qsizetype bytes, qint64 timeNs);
    void sent(qsizetype bytes);

    bool isOpen() const { return m_open; }
    // The port as it opened; meaningful while isOpen().
    const CommPortEvent &port() const { return m_port; }
    qint64 receivedBytes() const { return m_received; }
    qint64 sentBytes() const { return m_sent; }
    // Bytes received in the second before nowNs (in steps of a tenth).
    qint64 receivedLastSecond(qint64 nowNs) const;

private:
    static constexpr qint64 kBucketNs = 100'000'000;
    static constexpr int kBuckets = 10;

    bool m_open = false;
    CommPortEvent m_port;
    qint64 m_received = 0;
    qint64 m_sent = 0;
    // Bytes received per tenth of a second, by the tenth's number mod kBuckets.
    struct Bucket {
        qint64 tenth = -1;
        qint64 bytes = 0;
    };
    std::array<Bucket, kBuckets> m_buckets{};
};
