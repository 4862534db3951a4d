#pragma once

// The receive area's text store, a table of pieces (chunks) of two kinds:
//
// - hex: received bytes, kept once, shown as the hex display shows them: byte
//   k is the three characters " XX" (a blank and two uppercase digits). A
//   piece shows its triples less `head` characters at the front and `tail` at
//   the back (an edit can cut a triple), so its characters and positions
//   follow from its bytes by arithmetic. Up to kHexChunkBytes bytes a piece.
// - text: what text mode appends and what the user types or pastes, as
//   UTF-8 (a UTF-16 unit that is a lone surrogate is written as a three-byte
//   sequence, so any QString comes back exactly; U+FFFD, what bytes that are
//   not text become, as the one byte 0xFF, which UTF-8 never uses, so that
//   binary data costs a byte a byte), with a 16-bit index of its
//   line terminators and, once it holds more than ASCII, of every
//   kMarkUnits-th UTF-16 unit. Up to kChunkChars units and kTextChunkBytes
//   bytes a piece.
//
// - frames: stamped lines of hex pairs (ReceiveFrameRecords), a line's
//   bytes and what it begins with, up to ReceiveFrameRecords::kMaxChars
//   characters a piece.
//
// Positions are UTF-16 offsets into the whole text, as in QString; characters
// are produced only for the ranges asked for (mid, copy, at).
//
// Costs: appending costs what it adds (hex: the bytes, text: one pass over
// the characters); removing at the front moves an origin instead of every
// piece; an edit inside costs one piece (a hex piece splits in two around it)
// plus a pass over the piece table; locating a position is a binary search
// over the pieces and, inside a text piece beyond ASCII, at most kMarkUnits
// units of decoding. Copies share the pieces' storage (implicitly shared
// Qt containers) and the piece table in blocks, so a snapshot costs a
// pointer per block of pieces and may be read on another thread while the
// original changes.

#include "ReceiveBlockTable.h"
#include "ReceiveFrameRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ReceiveText {
public:
    static constexpr qsizetype kChunkChars = 16384;
    static constexpr qsizetype kTextChunkBytes = 32767;
    static constexpr qsizetype kHexChunkBytes = 65536;
    static constexpr int kMarkUnits = 64;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    void append(QStringView text);
    void appendLatin1(QByteArrayView latin1);
    // Received bytes in the hex display's form: " XX" per byte, without the
    // first blank when withLeadingBlank is false.
    void appendHex(QByteArrayView bytes, bool withLeadingBlank = true);
    // A line of its own for a stamped frame: what it begins with, then its
    // bytes as "XX XX ..."; more of its bytes as " XX" each.
    using FrameLine = ReceiveFrameRecords::Line;
    void appendFrameLine(const FrameLine &line, QByteArrayView bytes);
    void extendFrameLine(QByteArrayView bytes);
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

    // When pos begins a pair ("XX") inside hex pieces: the end of the run of
    // hex characters from there, looked for no further than pos + enough
    // (across pieces that carry the pattern on); -1 otherwise. A run's lines
    // break at every pair the same way, which the layout uses to skip them.
    qsizetype hexRunEnd(qsizetype pos, qsizetype enough) const;

    // The pieces, in order, for a search that walks the stored form instead
    // of producing characters. A hex piece's characters are, for its bytes
    // b0 b1 ..., the string " B0 B1 ..." (uppercase digits) less `head`
    // characters at the front and `tail` at the back; a text piece's bytes are
    // its characters in storedUtf8's form.
    struct Piece {
        qsizetype start = 0;  // position of its first character
        qsizetype length = 0; // its characters (UTF-16 units)
        bool hex = false;
        QByteArrayView bytes; // valid until the store next changes
        int head = 0;         // hex only
        int tail = 0;         // hex only
        // Text beyond a byte a unit: the store's marks (see Chunk); none for
        // ASCII and U+FFFD alone, where a byte is a unit.
        const quint16 *marks = nullptr;
        qsizetype markCount = 0;
        bool byteIsUnit = true; // text only
        // Stamped frames: to be read through characters.
        bool charactersOnly = false;

        // Text only. The byte where unit unit (0..length) begins; for the
        // second unit of a pair, where the pair begins.
        qsizetype byteOfUnit(qsizetype unit) const;
        // The unit of the code point that begins at byte (0..bytes.size()).
        qsizetype unitOfByte(qsizetype byte) const;
    };
    // Calls visit for each piece that ends after pos, in order, until it
    // returns false.
    void forEachPiece(qsizetype pos, const std::function<bool(const Piece &)> &visit) const;

    // Text as text pieces store it: UTF-8 with U+FFFD as 0xFF.
    static QByteArray storedUtf8(QStringView text);
    static constexpr char kReplacementByte = char(0xFF);

    // Heap bytes held by the pieces, for the benchmarks.
    qsizetype bytesUsed() const;

private:
    // Bytewise: a byte a unit (ASCII, and 0xFF for U+FFFD).
    enum class Kind : quint8 { Hex, Bytewise, Utf8, Frames };
    struct Chunk {
        qsizetype start = 0; // in the shifted coordinates, see m_origin
        qint32 length = 0;   // UTF-16 units shown
        Kind kind = Kind::Bytewise;
        quint8 head = 0; // hex: characters cut from the first triple
        quint8 tail = 0; // hex: characters cut from the last triple
        QByteArray bytes;
        // Text: units holding '\n' or a '\r' not followed by '\n' in the
        // chunk, ascending; the '\r' of a "\r\n" is the unit before its '\n'.
        QList<quint16> terminators;
        // Utf8: for unit k * kMarkUnits (k >= 1), the byte offset of the code
        // point holding it, with kLowHalf when it is a pair's second unit.
        QList<quint16> marks;

        bool isText() const { return kind == Kind::Bytewise || kind == Kind::Utf8; }
        char16_t at(qsizetype i) const;
        void copy(qsizetype from, qsizetype n, char16_t *out) const;
    };
    static constexpr quint16 kLowHalf = 0x8000;

    // Index of the chunk holding pos; for pos == size() the last chunk.
    qsizetype chunkIndex(qsizetype pos) const;
    qsizetype chunkStart(qsizetype index) const { return m_chunks[index].start - m_origin; }
    void shiftFrom(qsizetype index, qsizetype delta);
    qsizetype lastTerminatorBefore(qsizetype pos) const;
    // The first terminator at or after local in chunk ci, as a position; -1
    // when it has none there.
    qsizetype firstTerminatorFrom(qsizetype ci, qsizetype local) const;
    static void noteTerminator(Chunk &c, qsizetype unit, char t, char before);
    // Appends text units to the last chunk while it has room; returns how
    // many it took.
    static qsizetype appendToText(Chunk &c, QStringView text);
    // A run of units stored a byte each (ASCII, U+FFFD), as far as there is
    // room; how many.
    static qsizetype appendByteRun(Chunk &c, const char16_t *s, qsizetype n);
    // One code point (one unit, or a pair's two) if there is room; its units or 0.
    static int appendCodePoint(Chunk &c, const char16_t *s, qsizetype n);
    Chunk &appendableText();
    Chunk &appendableFrames(bool fresh);
    // Text chunks holding text, starting at start (shifted coordinates).
    static std::deque<Chunk> textChunks(QStringView text, qsizetype start, qsizetype slice);
    // [from, to) of a hex chunk as a chunk of its own.
    static Chunk hexPart(const Chunk &c, qsizetype from, qsizetype to);
    QString chunkText(const Chunk &c) const;
    static void seal(Chunk &c);

    BlockTable<Chunk> m_chunks;
    qsizetype m_size = 0;
    // Removing from the front moves the origin instead of every chunk's start.
    qsizetype m_origin = 0;
};
