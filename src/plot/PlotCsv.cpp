/*
 * Builds the text in memory and passes it to the device in pieces of about 1 MiB, so memory use
 * does not grow with the number of samples.
 */
#include "plot/PlotCsv.h"

#include <QIODevice>

#include <charconv>
#include <cmath>

namespace {
void appendInteger(std::string &out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// Splits microseconds into whole seconds and six digits, filled from the right so that leading
// zeros stay: 1000250 becomes "1.000250".
void appendSeconds(std::string &out, std::int64_t us) {
    appendInteger(out, us / 1'000'000);
    char fraction[8];
    std::int64_t rest = us % 1'000'000;
    fraction[0] = '.';
    for (int i = 6; i >= 1; --i) {
        fraction[i] = char('0' + rest % 10);
        rest /= 10;
    }
    out.append(fraction, 7);
}

void appendValue(std::string &out, double value) {
    // Tested before NaN: a gap leaves the field empty, a received NaN is written as "nan".
    if (SampleStore::isGap(value))
        return;
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}
} // namespace

std::string csvField(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool writePlotCsv(const SampleStore &store, QIODevice &out, const std::atomic<bool> *stop) {
    std::string text = "sample,time_s";
    for (int c = 0; c < store.channelCount(); ++c) {
        text += ',';
        text += csvField(store.channelName(c));
    }
    text += "\n";
    const auto flush = [&] {
        // A short write counts as a failure too.
        const bool written = out.write(text.data(), qint64(text.size())) == qint64(text.size());
        text.clear();
        return written;
    };
    for (std::int64_t s = store.firstSample(); s < store.endSample(); ++s) {
        appendInteger(text, s);
        text += ',';
        appendSeconds(text, store.timeUs(s));
        for (int c = 0; c < store.channelCount(); ++c) {
            text += ',';
            appendValue(text, store.value(c, s));
        }
        text += "\n";
        // stop is looked at only after a full piece has been written, so the last piece goes out
        // without a check.
        if (text.size() >= (1 << 20) &&
            (!flush() || (stop && stop->load(std::memory_order_relaxed))))
            return false;
    }
    return flush();
}
