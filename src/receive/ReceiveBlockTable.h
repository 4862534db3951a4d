/*
 * Keeps a long sequence of items as a list of blocks, with m_firsts giving the index at which each
 * block begins. Lookups bisect first for the block and then, when searching by start, inside it.
 * Changes in place go through own, which gives this table its own copy of a shared block, while
 * replace builds fresh blocks and swaps them in. No block may be empty, and m_firsts and m_count
 * must match the blocks after each change.
 */
#pragma once

// The receive store's table of pieces, in blocks shared between copies: a
// copy (a snapshot) costs a pointer a block, and a change copies only the
// blocks it touches while they are shared. Item is a piece with a `start`,
// ascending through the table.

#include <QtGlobal>

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

template <typename Item> class BlockTable {
public:
    static constexpr qsizetype kBlock = 512;
    qsizetype size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const Item &operator[](qsizetype i) const {
        const qsizetype b = blockOf(i);
        return m_blocks[size_t(b)]->at(size_t(i - m_firsts[size_t(b)]));
    }
    const Item &back() const { return m_blocks.back()->back(); }
    // Needs a table that is not empty. The reference is to this table's own block, so a snapshot
    // does not see the edit.
    Item &editBack() { return own(qsizetype(m_blocks.size()) - 1).back(); }
    Item &emplaceBack();
    // Items [first, last) replaced by parts.
    void replace(qsizetype first, qsizetype last, std::deque<Item> &&parts);
    void shiftFrom(qsizetype index, qsizetype delta);
    void clear();
    // The last item whose start is at or before start; -1 for none.
    qsizetype lastStartingBy(qsizetype start) const;

private:
    using Block = std::vector<Item>;
    qsizetype blockOf(qsizetype i) const;
    Block &own(qsizetype b);
    void renumberFrom(qsizetype b);

    std::vector<std::shared_ptr<Block>> m_blocks;
    std::vector<qsizetype> m_firsts; // index of each block's first item
    qsizetype m_count = 0;
};

// Finds the last block whose first index is at or before i. With firsts 0, 512 and 900, index 600
// stops at 900 and steps back to block 1.
template <typename Item> qsizetype BlockTable<Item>::blockOf(qsizetype i) const {
    const auto it = std::upper_bound(m_firsts.begin(), m_firsts.end(), i);
    return qsizetype(it - m_firsts.begin()) - 1;
}

template <typename Item> typename BlockTable<Item>::Block &BlockTable<Item>::own(qsizetype b) {
    std::shared_ptr<Block> &block = m_blocks[size_t(b)];
    // Only this table holds it when the count is 1: no other copy can
    // appear meanwhile, as copies are made from a table that holds it.
    if (block.use_count() > 1) {
        auto copy = std::make_shared<Block>();
        // The copy gets room for a full block at once, so appending to it later does not
        // reallocate.
        copy->reserve(std::max<size_t>(block->size(), size_t(kBlock)));
        copy->insert(copy->end(), block->begin(), block->end());
        block = std::move(copy);
    }
    return *block;
}

// Rebuilds the first indexes from block b on, and the total. The entries before b must still be
// right, as counting resumes from block b - 1.
template <typename Item> void BlockTable<Item>::renumberFrom(qsizetype b) {
    m_firsts.resize(m_blocks.size());
    qsizetype first =
        b > 0 ? m_firsts[size_t(b - 1)] + qsizetype(m_blocks[size_t(b - 1)]->size()) : 0;
    for (auto k = size_t(b); k < m_blocks.size(); ++k) {
        m_firsts[k] = first;
        first += qsizetype(m_blocks[k]->size());
    }
    m_count = first;
}

// Appends a default item for the caller to fill in, whose start must keep the table ascending. The
// last block may be shared with a snapshot, so it goes through own even when it has room.
template <typename Item> Item &BlockTable<Item>::emplaceBack() {
    if (m_blocks.empty() || qsizetype(m_blocks.back()->size()) >= kBlock) {
        auto block = std::make_shared<Block>();
        block->reserve(size_t(kBlock));
        m_blocks.push_back(std::move(block));
        m_firsts.push_back(m_count);
    }
    Block &block = own(qsizetype(m_blocks.size()) - 1);
    ++m_count;
    return block.emplace_back();
}

template <typename Item>
void BlockTable<Item>::replace(qsizetype first, qsizetype last, std::deque<Item> &&parts) {
    if (m_blocks.empty()) {
        for (Item &c : parts)
            emplaceBack() = std::move(c);
        return;
    }
    // An insertion at the very end has no block of its own and goes to the last one. When first ==
    // last nothing is removed: bl equals bf and the two take calls keep all of that block around
    // the parts.
    const qsizetype bf = first < m_count ? blockOf(first) : qsizetype(m_blocks.size()) - 1;
    const qsizetype bl = last > first ? blockOf(last - 1) : bf;
    // The chunks of blocks bf..bl, with [first, last) replaced, in new blocks.
    Block merged;
    const auto take = [&](qsizetype b, qsizetype from, qsizetype to) {
        const Block &block = *m_blocks[size_t(b)];
        // Items of a block that no snapshot holds can be moved out, since the block is dropped
        // below. The two take calls cover separate ranges even within one block, so no item is
        // taken twice.
        const bool alone = m_blocks[size_t(b)].use_count() == 1;
        for (qsizetype k = from; k < to; ++k) {
            if (alone)
                merged.push_back(std::move(const_cast<Item &>(block[size_t(k)])));
            else
                merged.push_back(block[size_t(k)]);
        }
    };
    take(bf, 0, first - m_firsts[size_t(bf)]);
    for (Item &c : parts)
        merged.push_back(std::move(c));
    take(bl, last - m_firsts[size_t(bl)], qsizetype(m_blocks[size_t(bl)]->size()));
    std::vector<std::shared_ptr<Block>> blocks;
    const auto n = qsizetype(merged.size());
    // The items are spread evenly over as few blocks as hold them, which leaves room in each: 1030
    // items make 3 blocks of 343, 343 and 344. With no items left count is 0, so no empty block
    // arises.
    const qsizetype count = (n + kBlock - 1) / kBlock;
    for (qsizetype k = 0; k < count; ++k) {
        auto block = std::make_shared<Block>();
        block->reserve(size_t(kBlock));
        const qsizetype a = k * n / count;
        const qsizetype b = (k + 1) * n / count;
        block->insert(block->end(), std::make_move_iterator(merged.begin() + a),
                      std::make_move_iterator(merged.begin() + b));
        blocks.push_back(std::move(block));
    }
    m_blocks.erase(m_blocks.begin() + bf, m_blocks.begin() + bl + 1);
    m_blocks.insert(m_blocks.begin() + bf, std::make_move_iterator(blocks.begin()),
                    std::make_move_iterator(blocks.end()));
    renumberFrom(bf);
}

// Adds delta to the start of the item at index and of those after it. Every block from there on is
// written, so shared ones are copied. The first block is entered partway; for later ones the
// difference is negative and max makes it 0.
template <typename Item> void BlockTable<Item>::shiftFrom(qsizetype index, qsizetype delta) {
    if (index >= m_count)
        return;
    for (qsizetype b = blockOf(index); b < qsizetype(m_blocks.size()); ++b) {
        Block &block = own(b);
        for (auto k = size_t(std::max<qsizetype>(0, index - m_firsts[size_t(b)])); k < block.size();
             ++k)
            block[k].start += delta;
    }
}

template <typename Item> void BlockTable<Item>::clear() {
    m_blocks.clear();
    m_firsts.clear();
    m_count = 0;
}

// Bisects the blocks by their first item's start, then the block found. With blocks starting at 0,
// 4000 and 9000, a start of 5000 looks in the second. Reading front() is why blocks must not be
// empty.
template <typename Item> qsizetype BlockTable<Item>::lastStartingBy(qsizetype start) const {
    const auto bit = std::upper_bound(
        m_blocks.begin(), m_blocks.end(), start,
        [](qsizetype s, const std::shared_ptr<Block> &b) { return s < b->front().start; });
    if (bit == m_blocks.begin())
        return -1;
    const auto b = qsizetype(bit - m_blocks.begin()) - 1;
    const Block &block = *m_blocks[size_t(b)];
    const auto it = std::upper_bound(block.begin(), block.end(), start,
                                     [](qsizetype s, const Item &c) { return s < c.start; });
    return m_firsts[size_t(b)] + qsizetype(it - block.begin()) - 1;
}
