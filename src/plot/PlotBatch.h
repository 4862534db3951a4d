#pragma once

// What a parser makes of one read: samples, each a list of channel values,
// and what it could not use. All samples of one read share its time.

#include <cstdint>
#include <string>
#include <vector>

struct PlotValue {
    std::uint16_t channel;
    double value;
};

struct PlotBatch {
    std::vector<PlotValue> values;
    // values[sampleEnds[i-1] .. sampleEnds[i]) are sample i's.
    std::vector<std::uint32_t> sampleEnds;

    std::size_t sampleCount() const { return sampleEnds.size(); }
    void clear() {
        values.clear();
        sampleEnds.clear();
    }
};

// What the parsers could not use, since they were made.
struct PlotLosses {
    std::uint64_t skippedLines = 0;  // lines without a number
    std::uint64_t overlongLines = 0; // lines longer than the bound, dropped
    std::uint64_t lostBytes = 0;     // bytes outside any frame
    std::uint64_t hiddenValues = 0;  // values of channels past the shown ones
};
