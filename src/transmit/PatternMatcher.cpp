#include "transmit/PatternMatcher.h"

#include <algorithm>
#include <deque>

void PatternMatcher::setPatterns(const QList<QByteArray> &patterns) {
    m_next.assign(kAlphabet, -1);
    m_output.assign(1, -1);
    m_moreOutput.assign(1, -1);
    m_patternLengths.clear();
    for (const QByteArray &pattern : patterns)
        m_patternLengths.push_back(int(pattern.size()));

    // The trie, and which patterns end in each of its states.
    std::vector<std::vector<int>> ends(1);
    for (int index = 0; index < patterns.size(); ++index) {
        const QByteArray &pattern = patterns[index];
        if (pattern.isEmpty())
            continue;
        std::int32_t state = 0;
        for (char c : pattern) {
            const auto byte = quint8(c);
            std::int32_t &slot = m_next[size_t(state) * kAlphabet + byte];
            if (slot < 0) {
                slot = std::int32_t(ends.size());
                ends.emplace_back();
                m_next.resize(m_next.size() + kAlphabet, -1);
            }
            state = m_next[size_t(state) * kAlphabet + byte];
        }
        ends[size_t(state)].push_back(index);
    }

    // Breadth first: failure links turn the trie into a full automaton, and
    // each state learns the nearest shorter state that ends a pattern.
    const size_t states = ends.size();
    std::vector<std::int32_t> fail(states, 0);
    m_output.assign(states, -1);
    m_moreOutput.assign(states, -1);
    std::deque<std::int32_t> queue;
    for (int byte = 0; byte < kAlphabet; ++byte) {
        std::int32_t &slot = m_next[size_t(byte)];
        if (slot < 0) {
            slot = 0;
        } else {
            fail[size_t(slot)] = 0;
            queue.push_back(slot);
        }
    }
    std::vector<std::int32_t> order;
    order.reserve(states);
    while (!queue.empty()) {
        const std::int32_t state = queue.front();
        queue.pop_front();
        order.push_back(state);
        for (int byte = 0; byte < kAlphabet; ++byte) {
            std::int32_t &slot = m_next[size_t(state) * kAlphabet + byte];
            const std::int32_t via = m_next[size_t(fail[size_t(state)]) * kAlphabet + byte];
            if (slot < 0) {
                slot = via;
            } else {
                fail[size_t(slot)] = via;
                queue.push_back(slot);
            }
        }
    }

    // A state reports its first pattern, equal ones through m_equal, and
    // the patterns that are suffixes of it through m_moreOutput.
    m_equal.assign(patterns.size(), -1);
    for (size_t state = 1; state < states; ++state) {
        const auto &here = ends[state];
        if (here.empty())
            continue;
        m_output[state] = here.front();
        for (size_t i = 1; i < here.size(); ++i)
            m_equal[size_t(here[i - 1])] = here[i];
    }
    for (std::int32_t state : order) {
        const std::int32_t f = fail[size_t(state)];
        m_moreOutput[size_t(state)] = m_output[size_t(f)] >= 0 ? f : m_moreOutput[size_t(f)];
    }
    m_lastEnd.assign(patterns.size(), -1);
    m_state = 0;
    m_offset = 0;
}

void PatternMatcher::reset() {
    m_state = 0;
    std::fill(m_lastEnd.begin(), m_lastEnd.end(), -1);
}

void PatternMatcher::feed(QByteArrayView bytes, const std::function<void(const Match &)> &onMatch) {
    if (m_patternLengths.empty()) {
        m_offset += bytes.size();
        return;
    }
    const std::int32_t *next = m_next.data();
    std::int32_t state = m_state;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        state = next[size_t(state) * kAlphabet + p[i]];
        if (m_output[size_t(state)] < 0 && m_moreOutput[size_t(state)] < 0)
            continue;
        const qint64 end = m_offset + i + 1;
        m_ending.clear();
        for (std::int32_t s = m_output[size_t(state)] >= 0 ? state : m_moreOutput[size_t(state)];
             s >= 0; s = m_moreOutput[size_t(s)])
            for (int pattern = m_output[size_t(s)]; pattern >= 0;
                 pattern = m_equal[size_t(pattern)])
                if (end - m_patternLengths[size_t(pattern)] >= m_lastEnd[size_t(pattern)])
                    m_ending.push_back(pattern); // else it would overlap the last one reported
        // Matches that end together are answered in the order of the list.
        std::sort(m_ending.begin(), m_ending.end());
        for (int pattern : m_ending) {
            m_lastEnd[size_t(pattern)] = end;
            onMatch({pattern, end});
        }
    }
    m_state = state;
    m_offset += n;
}
