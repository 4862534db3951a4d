#pragma once

// The samples kept for the plot: per channel, blocks of values with the
// minimum and maximum of every run of kRun values and of the block, so that
// the extremes of any range cost its ends, not its length; one time per
// sample, shared by the channels. A value that is not there (the channel had
// not begun, or stopped) is a gap, told apart from a received NaN. At most
// maxSamples are kept; the oldest go first. Not thread-safe: the plot's feed
// holds a lock around it.

#include "plot/PlotBatch.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

struct MinMax {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    bool empty() const { return low > high; }
    void add(double v) {
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    void add(const MinMax &other) {
        low = other.low < low ? other.low : low;
        high = other.high > high ? other.high : high;
    }
};

class SampleStore {
public:
    static constexpr int kBlockShift = 12;
    static constexpr std::int64_t kBlock = std::int64_t(1) << kBlockShift;
    static constexpr int kRunShift = 6;
    static constexpr int kRun = 1 << kRunShift;

    explicit SampleStore(std::int64_t maxSamples = 10'000'000);
    ~SampleStore();
    SampleStore(const SampleStore &) = delete;
    SampleStore &operator=(const SampleStore &) = delete;

    // The batch's samples, stamped timeNs (a steady clock, in nanoseconds).
    void append(const PlotBatch &batch, std::int64_t timeNs);
    // Channels are named before their first value comes.
    void setChannelNames(const std::vector<std::string> &names);
    void clear();
    void setMaxSamples(std::int64_t maxSamples);

    std::int64_t maxSamples() const { return m_maxSamples; }
    // Samples are numbered from 0 at the first since clear(); those in
    // [firstSample(), endSample()) are kept.
    std::int64_t firstSample() const { return m_first; }
    std::int64_t endSample() const { return m_end; }
    std::int64_t size() const { return m_end - m_first; }
    int channelCount() const { return int(m_channels.size()); }
    const std::string &channelName(int channel) const { return m_channels[channel].name; }

    static double gap();
    static bool isGap(double value);
    // Kept sample s's value on the channel, or gap().
    double value(int channel, std::int64_t s) const;
    // Microseconds from the first sample since clear() to kept sample s.
    std::int64_t timeUs(std::int64_t s) const;
    // The first kept sample at or after t microseconds; endSample() if none.
    std::int64_t sampleAtOrAfterUs(std::int64_t t) const;
    // The extremes of the finite values of kept samples [from, to).
    MinMax minMax(int channel, std::int64_t from, std::int64_t to) const;

    // The kept samples as they are now, for a reader on another thread: the
    // full blocks, which nothing writes again, are shared, the one still
    // being filled is copied.
    std::unique_ptr<SampleStore> snapshot() const;

    // Memory held by the samples, in bytes.
    std::size_t bytesHeld() const;

private:
    struct Block;
    struct TimeBlock;
    struct Channel {
        std::string name;
        // Block b of the kept samples is blocks[b - m_firstBlock]; null
        // while the channel has no value in it.
        std::deque<std::shared_ptr<Block>> blocks;
    };

    Block *blockFor(Channel &channel, std::int64_t blockNumber);
    void putTime(std::int64_t s, std::int64_t us);
    void dropOldest();

    std::int64_t m_maxSamples;
    std::int64_t m_first = 0;
    std::int64_t m_end = 0;
    std::int64_t m_firstBlock = 0;
    std::int64_t m_originNs = 0;
    std::int64_t m_lastUs = 0;
    std::deque<Channel> m_channels;
    std::deque<std::shared_ptr<TimeBlock>> m_times;
};
