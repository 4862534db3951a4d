/*
 * Gives each new name the next number, valid until clear(), and notes names past the limit in a
 * bounded set.
 */
#include "plot/PlotChannels.h"

int PlotChannels::idOf(std::string_view name) {
    std::string key(name);
    const auto found = m_ids.find(key);
    if (found != m_ids.end())
        return found->second;
    if (int(m_names.size()) < kMaxShown) {
        const int id = int(m_names.size());
        m_names.push_back(key);
        m_ids.emplace(std::move(key), id);
        return id;
    }
    // Cut before the lookup: long names alike in their first 64 bytes count as one.
    if (key.size() > kMaxHiddenNameLength)
        key.resize(kMaxHiddenNameLength);
    if (m_hidden.size() < kMaxHiddenNames) {
        if (m_hidden.insert(key).second)
            m_hiddenList.push_back(std::move(key));
    } else if (!m_hidden.count(key)) {
        m_hiddenCut = true;
    }
    return -1;
}

void PlotChannels::clear() {
    m_names.clear();
    m_ids.clear();
    m_hidden.clear();
    m_hiddenList.clear();
    m_hiddenCut = false;
}
