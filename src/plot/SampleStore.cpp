/*
 * Keeps the newest samples of several channels in fixed-size blocks, with the extremes of each run
 * and block held beside the values. Sample s lies in block s >> kBlockShift, found at that number
 * minus m_firstBlock in a channel's blocks and in m_times alike, so both must lose their front
 * blocks together. append() writes at m_end, dropOldest() moves m_first up, and the readers answer
 * for samples from m_first up to but not including m_end. Nothing here locks: a store used from
 * two threads needs a lock around it, as PlotWindow takes for snapshot().
 */
#include "plot/SampleStore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {
// A quiet NaN with a payload of its own: parsers turn every NaN they read
// into the plain one, so this one never comes from the line.
constexpr std::uint64_t kGapBits = 0x7ff8'0000'0000'6a70ull;
} // namespace

struct SampleStore::Block {
    double values[kBlock];
    MinMax runs[kBlock / kRun];
    MinMax all;

    // Slots start as gaps, so a channel absent from a sample needs no write to read as missing.
    Block() {
        const double g = SampleStore::gap();
        std::fill(std::begin(values), std::end(values), g);
    }
};

// Times as microseconds after the block's first; a block that spans more
// than 32 bits of them (a sample an hour or slower) keeps them whole.
struct SampleStore::TimeBlock {
    std::int64_t baseUs = 0;
    std::uint32_t offsets[kBlock];
    // Null until an offset outgrows 32 bits; from then on the block's times are read from here and
    // offsets is ignored.
    std::unique_ptr<std::int64_t[]> whole;

    TimeBlock() = default;
    // Written out because unique_ptr cannot be copied; snapshot() needs a real copy of the block
    // still being filled.
    TimeBlock(const TimeBlock &other)
        : baseUs(other.baseUs) {
        std::copy(std::begin(other.offsets), std::end(other.offsets), std::begin(offsets));
        if (other.whole) {
            whole = std::make_unique<std::int64_t[]>(kBlock);
            std::copy(other.whole.get(), other.whole.get() + kBlock, whole.get());
        }
    }
};

SampleStore::SampleStore(std::int64_t maxSamples)
    : m_maxSamples(std::max<std::int64_t>(1, maxSamples)) {}

SampleStore::~SampleStore() = default;

double SampleStore::gap() {
    return std::bit_cast<double>(kGapBits);
}

// Compares bits, since a NaN equals nothing, itself included, and std::isnan() would also accept a
// NaN that was read as a value.
bool SampleStore::isGap(double value) {
    return std::bit_cast<std::uint64_t>(value) == kGapBits;
}

// Only adds channels past those known; existing ones keep their name and index until clear().
// Names must come before the values, as append() skips a value whose channel has no entry yet.
void SampleStore::setChannelNames(const std::vector<std::string> &names) {
    for (std::size_t c = m_channels.size(); c < names.size(); ++c) {
        Channel channel;
        channel.name = names[c];
        m_channels.push_back(std::move(channel));
    }
}

void SampleStore::setMaxSamples(std::int64_t maxSamples) {
    m_maxSamples = std::max<std::int64_t>(1, maxSamples);
    dropOldest();
}

// With m_end back at 0 the next append() takes a new time origin. The sample limit stays.
void SampleStore::clear() {
    m_channels.clear();
    m_times.clear();
    m_first = m_end = m_firstBlock = 0;
    m_originNs = m_lastUs = 0;
}

SampleStore::Block *SampleStore::blockFor(Channel &channel, std::int64_t blockNumber) {
    const std::size_t index = std::size_t(blockNumber - m_firstBlock);
    // Growing leaves null pointers for blocks in which the channel had no value. With m_firstBlock
    // 3, block 5 has index 2, so an empty list grows to three entries and only the last gets a
    // block.
    if (channel.blocks.size() <= index)
        channel.blocks.resize(index + 1);
    std::shared_ptr<Block> &block = channel.blocks[index];
    if (!block)
        block = std::make_shared<Block>();
    return block.get();
}

void SampleStore::putTime(std::int64_t s, std::int64_t us) {
    const std::size_t index = std::size_t((s >> kBlockShift) - m_firstBlock);
    const int at = int(s & (kBlock - 1));
    // Samples come in order, so the list is at most one block short and a single push_back is
    // enough. The new block's base is the time of its first sample.
    if (m_times.size() <= index) {
        m_times.push_back(std::make_shared<TimeBlock>());
        m_times.back()->baseUs = us;
    }
    TimeBlock &block = *m_times[index];
    const std::int64_t offset = us - block.baseUs;
    // 32 bits of microseconds reach about 71.6 minutes. At the first time beyond that, the earlier
    // offsets are turned into full times; later samples are stored whole directly.
    if (!block.whole && offset > std::int64_t(UINT32_MAX)) {
        block.whole = std::make_unique<std::int64_t[]>(kBlock);
        for (int i = 0; i < at; ++i)
            block.whole[i] = block.baseUs + block.offsets[i];
    }
    if (block.whole)
        block.whole[at] = us;
    else
        block.offsets[at] = std::uint32_t(offset);
}

void SampleStore::append(const PlotBatch &batch, std::int64_t timeNs) {
    if (batch.sampleEnds.empty())
        return;
    if (m_end == 0)
        m_originNs = timeNs;
    // Times never go back, so that a time finds its sample by halving.
    const std::int64_t us = std::max(m_lastUs, (timeNs - m_originNs) / 1000);
    // One time serves the whole batch. With an origin of 5,000,000,000 ns, a read at 5,002,500,000
    // ns gives 2500 us; had the last time been 2600, it would stay 2600.
    m_lastUs = us;
    // sampleEnds holds exclusive ends into batch.values. Ends 2, 2, 5 give values 0 and 1, then
    // none, then 2 to 4; the empty sample still takes a number and a time, and reads as a gap in
    // each channel.
    std::uint32_t begin = 0;
    for (const std::uint32_t end : batch.sampleEnds) {
        const std::int64_t s = m_end;
        const std::int64_t blockNumber = s >> kBlockShift;
        const int at = int(s & (kBlock - 1));
        for (std::uint32_t i = begin; i < end; ++i) {
            const PlotValue &v = batch.values[i];
            if (v.channel >= m_channels.size())
                continue;
            Channel &channel = m_channels[v.channel];
            const std::size_t index = std::size_t(blockNumber - m_firstBlock);
            Block *block = index < channel.blocks.size() && channel.blocks[index]
                               ? channel.blocks[index].get()
                               : blockFor(channel, blockNumber);
            block->values[at] = v.value;
            // Infinities and NaNs are stored but kept out of the extremes, so one of them cannot
            // spoil the range of its run and block.
            if (std::isfinite(v.value)) {
                block->runs[at >> kRunShift].add(v.value);
                block->all.add(v.value);
            }
        }
        putTime(s, us);
        ++m_end;
        begin = end;
        // Checked after each sample, not after the batch, so a batch larger than the limit does
        // not pile up first.
        if (m_end - m_first > m_maxSamples)
            dropOldest();
    }
}

void SampleStore::dropOldest() {
    if (m_end - m_first <= m_maxSamples)
        return;
    m_first = m_end - m_maxSamples;
    // m_first moves by samples but memory is freed by whole blocks: the front block stays until
    // its last sample is too old, and the readers' range checks hide its dropped part.
    while ((m_firstBlock + 1) * kBlock <= m_first) {
        // A channel with no blocks has nothing to remove; its indexes count from m_firstBlock and
        // stay right once that moves on.
        for (Channel &channel : m_channels) {
            if (!channel.blocks.empty())
                channel.blocks.pop_front();
        }
        if (!m_times.empty())
            m_times.pop_front();
        ++m_firstBlock;
    }
}

double SampleStore::value(int channel, std::int64_t s) const {
    if (channel < 0 || channel >= channelCount() || s < m_first || s >= m_end)
        return gap();
    const Channel &c = m_channels[channel];
    const std::size_t index = std::size_t((s >> kBlockShift) - m_firstBlock);
    if (index >= c.blocks.size() || !c.blocks[index])
        return gap();
    return c.blocks[index]->values[s & (kBlock - 1)];
}

std::int64_t SampleStore::timeUs(std::int64_t s) const {
    if (s < m_first || s >= m_end)
        return 0;
    // Unlike a channel's blocks, m_times has no null entries, since each sample gets a time; the
    // range check above is enough.
    const TimeBlock &block = *m_times[std::size_t((s >> kBlockShift) - m_firstBlock)];
    const int at = int(s & (kBlock - 1));
    return block.whole ? block.whole[at] : block.baseUs + block.offsets[at];
}

// Gives the first of equal times, and m_end when none is late enough. For times 0, 10, 10, 25 from
// sample 0, t = 10 gives sample 1 and t = 30 gives 4.
std::int64_t SampleStore::sampleAtOrAfterUs(std::int64_t t) const {
    std::int64_t low = m_first;
    std::int64_t high = m_end;
    while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        if (timeUs(mid) < t)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

MinMax SampleStore::minMax(int channel, std::int64_t from, std::int64_t to) const {
    MinMax result;
    if (channel < 0 || channel >= channelCount())
        return result;
    from = std::max(from, m_first);
    to = std::min(to, m_end);
    const Channel &c = m_channels[channel];
    while (from < to) {
        const std::int64_t blockNumber = from >> kBlockShift;
        const std::int64_t blockStart = blockNumber << kBlockShift;
        const std::int64_t blockEnd = std::min(to, blockStart + kBlock);
        const std::size_t index = std::size_t(blockNumber - m_firstBlock);
        const Block *block = index < c.blocks.size() ? c.blocks[index].get() : nullptr;
        if (block) {
            // A block partly dropped or still filling fails this test, because the range was
            // clamped to m_first and m_end. Its overall extremes, which may include dropped
            // samples, are then not used.
            if (from == blockStart && blockEnd == blockStart + kBlock) {
                result.add(block->all);
            } else {
                int i = int(from - blockStart);
                const int end = int(blockEnd - blockStart);
                while (i < end) {
                    // A run's extremes serve only when the run lies wholly in range. If runs were
                    // 16 long, 10 to 39 would be read as 10 to 15 singly, one run, then 32 to 39
                    // singly.
                    if ((i & (kRun - 1)) == 0 && end - i >= kRun) {
                        result.add(block->runs[i >> kRunShift]);
                        i += kRun;
                    } else {
                        const double v = block->values[i++];
                        if (std::isfinite(v))
                            result.add(v);
                    }
                }
            }
        }
        from = blockEnd;
    }
    return result;
}

std::unique_ptr<SampleStore> SampleStore::snapshot() const {
    auto copy = std::make_unique<SampleStore>(m_maxSamples);
    copy->m_first = m_first;
    copy->m_end = m_end;
    copy->m_firstBlock = m_firstBlock;
    copy->m_originNs = m_originNs;
    copy->m_lastUs = m_lastUs;
    // append() writes only to the block holding m_end, so earlier blocks no longer change and can
    // be shared. When m_end is the first slot of a block not yet made, nothing is copied.
    const std::int64_t filling = m_end >> kBlockShift;
    const auto keep = [&](const auto &blocks, auto &into) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto &block = blocks[i];
            using Kept = typename std::decay_t<decltype(block)>::element_type;
            // Null entries are kept too, so the indexes still match. Shared ownership keeps a
            // block alive for the copy after the source drops it.
            into.push_back(block && m_firstBlock + std::int64_t(i) == filling
                               ? std::make_shared<Kept>(*block)
                               : block);
        }
    };
    for (const Channel &channel : m_channels) {
        Channel &kept = copy->m_channels.emplace_back();
        kept.name = channel.name;
        keep(channel.blocks, kept.blocks);
    }
    keep(m_times, copy->m_times);
    return copy;
}

// Blocks shared with a snapshot count in full in both stores, so the two figures must not be added
// up as memory used.
std::size_t SampleStore::bytesHeld() const {
    std::size_t bytes = m_times.size() * sizeof(TimeBlock);
    for (const auto &block : m_times) {
        if (block->whole)
            bytes += sizeof(std::int64_t) * kBlock;
    }
    for (const Channel &channel : m_channels) {
        bytes += channel.blocks.size() * sizeof(void *);
        for (const auto &block : channel.blocks)
            bytes += block ? sizeof(Block) : 0;
    }
    return bytes;
}
