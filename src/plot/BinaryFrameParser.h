#pragma once

// Binary frames to samples: an optional header, the channels' values of one
// type, an optional tail. Fed in pieces split anywhere. After bytes that are
// no frame (garbage, a wrong tail) it looks for the next header, or, without
// a header, the next place a tail fits, and counts the bytes passed over.
// Without header or tail frames are taken back to back.

#include "plot/PlotBatch.h"
#include "plot/PlotFormat.h"

#include <string>
#include <string_view>
#include <vector>

class BinaryFrameParser {
public:
    explicit BinaryFrameParser(BinaryFrameFormat format);

    void feed(std::string_view bytes, PlotBatch &out);
    void clear();

    const BinaryFrameFormat &format() const { return m_format; }
    const std::vector<std::string> &channelNames() const { return m_names; }
    const PlotLosses &losses() const { return m_losses; }

private:
    using Decode = void (*)(const unsigned char *payload, int channels, PlotValue *out);

    BinaryFrameFormat m_format;
    std::vector<std::string> m_names;
    Decode m_decode;
    std::size_t m_frameSize;
    std::size_t m_payloadSize;
    PlotLosses m_losses;
    std::string m_buffer; // bytes of a frame not yet whole
};
