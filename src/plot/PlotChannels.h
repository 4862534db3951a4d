#pragma once

// The channels a parser has met, by name, in the order they first came. Only
// the first kMaxShown are kept; the names of the others are remembered, up to
// a bound (and cut short), so that the window can say what it does not show.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class PlotChannels {
public:
    static constexpr int kMaxShown = 64;
    static constexpr std::size_t kMaxHiddenNames = 256;
    static constexpr std::size_t kMaxHiddenNameLength = 64;

    // The channel's number, or -1 when it is one too many to show.
    int idOf(std::string_view name);

    const std::vector<std::string> &names() const { return m_names; }
    const std::vector<std::string> &hiddenNames() const { return m_hiddenList; }
    // More channels than hiddenNames() holds were not shown.
    bool hiddenNamesCut() const { return m_hiddenCut; }
    void clear();

private:
    std::vector<std::string> m_names;
    std::unordered_map<std::string, int> m_ids;
    std::unordered_set<std::string> m_hidden;
    std::vector<std::string> m_hiddenList;
    bool m_hiddenCut = false;
};
