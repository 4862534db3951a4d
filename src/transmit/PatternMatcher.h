#pragma once

// Finds a set of byte patterns in a stream that arrives in pieces: a pattern
// split over two reads is found as if it came in one. One automaton over all
// patterns, so each received byte costs one table step however many there
// are. GUI-free.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <functional>
#include <vector>

class PatternMatcher {
public:
    struct Match {
        int pattern;      // index into the list given to setPatterns
        qint64 endOffset; // stream offset just past the match's last byte
    };

    // Replaces the patterns and forgets the stream. An empty pattern never
    // matches.
    void setPatterns(const QList<QByteArray> &patterns);
    // Forgets a partial match, as when the port is reopened.
    void reset();

    // Each occurrence is reported once; occurrences of one pattern do not
    // overlap (AA in AAAA is two matches, not three).
    void feed(QByteArrayView bytes, const std::function<void(const Match &)> &onMatch);

    qint64 streamOffset() const { return m_offset; }
    bool isEmpty() const { return m_patternLengths.empty(); }

private:
    static constexpr int kAlphabet = 256;

    std::vector<std::int32_t> m_next;       // state * 256 + byte -> state
    std::vector<std::int32_t> m_output;     // state -> first pattern ending here, or -1
    std::vector<std::int32_t> m_moreOutput; // state -> a shorter state with output, or -1
    std::vector<int> m_equal;               // pattern -> the next pattern equal to it, or -1
    std::vector<int> m_patternLengths;
    std::vector<int> m_ending;     // the patterns that end at the byte being looked at
    std::vector<qint64> m_lastEnd; // per pattern: where its last reported match ended
    std::int32_t m_state = 0;
    qint64 m_offset = 0;
};
