#pragma once

// What the plot reads out of the received bytes, and how it shows them: the
// settings the plot window takes. Plain values, no Qt, so that the parsers
// can be fed and tested on their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class BinaryType : std::uint8_t {
    I8,
    U8,
    I16Le,
    U16Le,
    I32Le,
    U32Le,
    F32Le,
    F64Le,
    I16Be,
    U16Be,
    I32Be,
    U32Be,
    F32Be,
    F64Be,
};

// "f32le", "u16be", ...: the names the settings use.
std::string_view binaryTypeName(BinaryType type);
std::optional<BinaryType> binaryTypeFromName(std::string_view name);
int binaryTypeSize(BinaryType type);

// "AA 55", "aa55", "0xAA 0x55" as bytes; nullopt for anything else (an odd
// digit count, a letter that is not hex).
std::optional<std::string> bytesFromHexText(std::string_view text);
// The bytes as "AA 55".
std::string hexTextFromBytes(std::string_view bytes);

struct BinaryFrameFormat {
    static constexpr int kMaxChannels = 64;
    std::string header; // bytes; may be empty
    BinaryType type = BinaryType::F32Le;
    int channels = 1; // 1..kMaxChannels
    std::string tail; // bytes; may be empty

    int frameSize() const {
        return int(header.size()) + channels * binaryTypeSize(type) + int(tail.size());
    }
};

struct PlotSettings {
    enum class Format : std::uint8_t { Text, Binary };
    enum class XAxis : std::uint8_t { Sample, Time };

    Format format = Format::Text;
    BinaryFrameFormat binary;
    XAxis xAxis = XAxis::Sample;
    // Samples, or seconds when xAxis is Time, shown while following.
    double span = 1000;
    std::int64_t maxSamples = 10'000'000;
};
