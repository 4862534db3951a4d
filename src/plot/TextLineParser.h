#pragma once

// Text lines to samples. A line ends at LF, CR LF or CR; its numbers,
// separated by commas, semicolons, spaces or tabs, are its channels' values.
// "name:value" and "name=value" name a channel ("name:" followed by the number
// does too); unnamed values are channels 1, 2, ... by their order among the
// line's unnamed values. Numbers are read as C reads them: -1, +2.5, 1e-3,
// 0x1F, nan, inf. Fed in pieces split anywhere.

#include "plot/PlotBatch.h"
#include "plot/PlotChannels.h"

#include <string>
#include <string_view>
#include <vector>

class TextLineParser {
public:
    static constexpr std::size_t kMaxLine = 64 * 1024;

    void feed(std::string_view bytes, PlotBatch &out);
    void clear();

    const PlotChannels &channels() const { return m_channels; }
    const PlotLosses &losses() const { return m_losses; }

private:
    void parseLine(const char *p, const char *end, PlotBatch &out);
    void emit(int id, double value, PlotBatch &out);
    int namedId(std::size_t position, std::string_view name);
    int unnamedId(std::size_t index);

    PlotChannels m_channels;
    PlotLosses m_losses;
    std::string m_carry;        // the line begun in an earlier piece
    bool m_overlong = false;    // the line begun is past the bound: dropped at its end
    bool m_skipLf = false;      // a CR ended the last piece: an LF first is its pair
    std::vector<int> m_unnamed; // channel of the n-th unnamed value
    // The names of the last lines, by their place in the line, so that the
    // usual line of the same names finds its channels without hashing.
    std::vector<std::pair<std::string, int>> m_namedCache;
};

// A whole token as a C number; false when it is not one.
bool parsePlotNumber(std::string_view text, double &value);
