#pragma once

// The receive area's text store. The text lives in chunks of at most
// kChunkChars UTF-16 units; a chunk holds Latin-1 bytes while every character
// in it fits one byte (all of the hex display), UTF-16 otherwise. Positions are
// UTF-16 offsets into the whole text, as in QString.
//
// Appending and removing at either end cost what they add or remove; an edit
// inside costs one chunk plus a pass over the chunk table.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <deque>
#include <utility>
#include <vector>

class ReceiveText {
public:
    static constexpr qsizetype kChunkChars = 16384;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    void append(QStringView text);
    void appendLatin1(QByteArrayView latin1);
    void insert(qsizetype pos, QStringView text);
    void remove(qsizetype pos, qsizetype count);
    void clear();

    char16_t at(qsizetype pos) const;
    QString mid(qsizetype pos, qsizetype count) const;
    // Copies [pos, pos + count) as UTF-16; the range must lie inside the text.
    void copy(qsizetype pos, qsizetype count, char16_t *out) const;
    QString toString() const { return mid(0, m_size); }

    // Runs of ' ' (only the space character) at either end.
    qsizetype leadingSpaces() const;
    qsizetype trailingSpaces() const;

    // Line terminators are "\n", "\r\n" and a lone "\r".
    // Start of the paragraph holding pos; the '\n' of a "\r\n" belongs to the
    // paragraph that the pair ends.
    qsizetype paragraphStart(qsizetype pos) const;
    // First '\r' or '\n' at or after pos; size() when there is none.
    qsizetype nextTerminator(qsizetype pos) const;
    // 2 for the '\r' of a "\r\n", otherwise 1; pos holds '\r' or '\n'.
    int terminatorLength(qsizetype pos) const;

    // Characters: "\r\n" and a surrogate pair are one character each, so no
    // position between their halves is a boundary. Positions are clamped to
    // the text.
    // The boundary at or before pos.
    qsizetype characterStart(qsizetype pos) const;
    qsizetype nextCharacter(qsizetype pos) const;
    qsizetype previousCharacter(qsizetype pos) const;

    // Words, as the word keys and a double-click see them: a run of letters,
    // digits and '_', a run of other marks, or a run of blanks; a line break
    // is a word of its own. Each looks at most kWordScan characters away, so a
    // megabyte without a blank does not stall a key press.
    static constexpr qsizetype kWordScan = 4096;
    // Behind the word at pos and the blanks after it.
    qsizetype nextWord(qsizetype pos) const;
    // The start of the word before pos, blanks between skipped.
    qsizetype previousWord(qsizetype pos) const;
    // [start, end) of the run holding pos; behind the end of a line, the word
    // before it; empty at a line break.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype pos) const;

    // Heap bytes held by the chunks, for the benchmarks.
    qsizetype bytesUsed() const;

private:
    struct Chunk {
        qsizetype start = 0; // in the shifted coordinates, see m_origin
        bool wide = false;
        QByteArray latin1;
        QString utf16;
        std::vector<qint32> terminators; // offsets of '\r' and '\n', ascending

        qsizetype length() const { return wide ? utf16.size() : latin1.size(); }
        char16_t at(qsizetype i) const {
            return wide ? char16_t(utf16.at(i).unicode()) : char16_t(uchar(latin1.at(i)));
        }
        void rescan();
    };

    // Index of the chunk holding pos; for pos == size() the last chunk.
    qsizetype chunkIndex(qsizetype pos) const;
    qsizetype chunkStart(qsizetype index) const { return m_chunks[size_t(index)].start - m_origin; }
    Chunk &appendableChunk(bool wide);
    void shiftFrom(qsizetype index, qsizetype delta);
    qsizetype lastTerminatorBefore(qsizetype pos) const;
    // pos lies between the halves of one character.
    bool splits(qsizetype pos) const;
    static void widen(Chunk &chunk);
    static void seal(Chunk &chunk);

    std::deque<Chunk> m_chunks;
    qsizetype m_size = 0;
    // Removing from the front moves the origin instead of every chunk's start.
    qsizetype m_origin = 0;
};
