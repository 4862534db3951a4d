/*
 * Turns a byte stream cut at arbitrary points into samples. feed() appends to m_buffer, walks it
 * with one position, checks header and tail, and hands each payload to the decoder that the
 * constructor picked for the value type. Bytes passed over are added to m_losses. What is left at
 * the end is shorter than a frame and stays in m_buffer for the next feed().
 */
#include "plot/BinaryFrameParser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// The value type and its byte order are template arguments, so the loop makes no choice of type
// for each value. The caller guarantees channels * sizeof(T) readable bytes and room for channels
// values in out.
template <typename T, bool bigEndian>
void decodeAll(const unsigned char *payload, int channels, PlotValue *out) {
    using Bits = std::conditional_t<
        sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    for (int c = 0; c < channels; ++c) {
        Bits bits;
        // Copied, not cast: the payload can start at an odd address.
        std::memcpy(&bits, payload + std::size_t(c) * sizeof(T), sizeof(T));
        // True when the data's order differs from the machine's. On a little-endian machine the
        // I16Be bytes 01 02 load as 0x0201 and are swapped to 0x0102, 258.
        if constexpr (sizeof(T) > 1 && bigEndian == (std::endian::native == std::endian::little)) {
            if constexpr (sizeof(T) == 2)
                bits = std::uint16_t((bits >> 8) | (bits << 8));
            else if constexpr (sizeof(T) == 4)
                bits = __builtin_bswap32(bits);
            else
                bits = __builtin_bswap64(bits);
        }
        double value = double(std::bit_cast<T>(bits));
        // A received NaN may carry any sign and payload bits; they are replaced by one plain quiet
        // NaN.
        if constexpr (std::is_floating_point_v<T>) {
            if (value != value)
                value = std::numeric_limits<double>::quiet_NaN();
        }
        out[c] = PlotValue{std::uint16_t(c), value};
    }
}

using Decode = void (*)(const unsigned char *, int, PlotValue *);

Decode decoderFor(BinaryType type) {
    switch (type) {
    case BinaryType::I8:
        return decodeAll<std::int8_t, false>;
    case BinaryType::U8:
        return decodeAll<std::uint8_t, false>;
    case BinaryType::I16Le:
        return decodeAll<std::int16_t, false>;
    case BinaryType::U16Le:
        return decodeAll<std::uint16_t, false>;
    case BinaryType::I32Le:
        return decodeAll<std::int32_t, false>;
    case BinaryType::U32Le:
        return decodeAll<std::uint32_t, false>;
    case BinaryType::F32Le:
        return decodeAll<float, false>;
    case BinaryType::F64Le:
        return decodeAll<double, false>;
    case BinaryType::I16Be:
        return decodeAll<std::int16_t, true>;
    case BinaryType::U16Be:
        return decodeAll<std::uint16_t, true>;
    case BinaryType::I32Be:
        return decodeAll<std::int32_t, true>;
    case BinaryType::U32Be:
        return decodeAll<std::uint32_t, true>;
    case BinaryType::F32Be:
        return decodeAll<float, true>;
    case BinaryType::F64Be:
        return decodeAll<double, true>;
    }
    // Reached only by a value outside the enumeration.
    return decodeAll<std::uint8_t, false>;
}
} // namespace

BinaryFrameParser::BinaryFrameParser(BinaryFrameFormat format)
    : m_format(std::move(format)) {
    // Must come before the sizes are worked out. At least one channel also means a frame of at
    // least one byte, so feed() can divide by m_frameSize and moves forward with each frame.
    m_format.channels = std::clamp(m_format.channels, 1, BinaryFrameFormat::kMaxChannels);
    m_decode = decoderFor(m_format.type);
    m_payloadSize = std::size_t(m_format.channels) * std::size_t(binaryTypeSize(m_format.type));
    m_frameSize = std::size_t(m_format.frameSize());
    // Names count from 1, while PlotValue::channel counts from 0.
    for (int c = 1; c <= m_format.channels; ++c)
        m_names.push_back(std::to_string(c));
}

// The partial frame goes too, so that old bytes are not joined to new ones; format and names stay.
void BinaryFrameParser::clear() {
    m_losses = {};
    m_buffer.clear();
}

void BinaryFrameParser::feed(std::string_view bytes, PlotBatch &out) {
    // Appending can move the storage, so the pointers are taken afterwards.
    m_buffer.append(bytes);
    const auto *data = reinterpret_cast<const unsigned char *>(m_buffer.data());
    const std::size_t size = m_buffer.size();
    const std::string &header = m_format.header;
    const std::string &tail = m_format.tail;
    const auto *headerBytes = reinterpret_cast<const unsigned char *>(header.data());
    const std::size_t tailAt = header.size() + m_payloadSize;
    std::size_t pos = 0;
    out.values.reserve(out.values.size() + size / m_frameSize * std::size_t(m_format.channels));
    // pos never passes size, so the unsigned difference cannot wrap.
    while (size - pos >= m_frameSize) {
        if (!header.empty() && std::memcmp(data + pos, headerBytes, header.size()) != 0) {
            // The next place the header's first byte is, within what can hold a frame.
            const void *next = std::memchr(data + pos + 1, headerBytes[0], size - pos - 1);
            // Without a further first byte the whole rest is passed over.
            const std::size_t found =
                next ? std::size_t(static_cast<const unsigned char *>(next) - data) : size;
            m_losses.lostBytes += found - pos;
            pos = found;
            continue;
        }
        // Only one byte is given up, because a real frame may begin inside the rejected one.
        if (!tail.empty() && std::memcmp(data + pos + tailAt, tail.data(), tail.size()) != 0) {
            ++m_losses.lostBytes;
            ++pos;
            continue;
        }
        const std::size_t first = out.values.size();
        out.values.resize(first + std::size_t(m_format.channels));
        m_decode(data + pos + header.size(), m_format.channels, out.values.data() + first);
        out.sampleEnds.push_back(std::uint32_t(out.values.size()));
        pos += m_frameSize;
    }
    // Garbage with no header in it is counted now, not when a frame would fit.
    if (!header.empty() && pos < size &&
        std::memcmp(data + pos, headerBytes, std::min(header.size(), size - pos)) != 0) {
        // Looks for the first place where the rest could be the start of a header. With header AA
        // 55 and the rest 01 AA, 01 is counted as lost and AA is kept, since 55 may follow in the
        // next piece.
        std::size_t next = pos + 1;
        while (next < size &&
               std::memcmp(data + next, headerBytes, std::min(header.size(), size - next)) != 0)
            ++next;
        m_losses.lostBytes += next - pos;
        pos = next;
    }
    // Erased once at the end, so the remaining bytes move once a call and not once a frame.
    m_buffer.erase(0, pos);
}
