#pragma once

// A parser's samples as text the tables can spell: one string a sample,
// "name=value" for each value, in the order they came.

#include "plot/PlotBatch.h"

#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

inline QString plotValueText(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

// The input fed to parser as pieces cut at the given places.
template <typename Parser>
PlotBatch feedInPieces(Parser &parser, const QByteArray &input,
                       const std::vector<qsizetype> &cuts) {
    PlotBatch batch;
    qsizetype at = 0;
    for (qsizetype cut : cuts) {
        parser.feed(std::string_view(input.constData() + at, std::size_t(cut - at)), batch);
        at = cut;
    }
    parser.feed(std::string_view(input.constData() + at, std::size_t(input.size() - at)), batch);
    return batch;
}

inline QStringList plotSamples(const PlotBatch &batch, const std::vector<std::string> &names) {
    QStringList samples;
    std::uint32_t begin = 0;
    for (const std::uint32_t end : batch.sampleEnds) {
        QStringList values;
        for (std::uint32_t i = begin; i < end; ++i) {
            const PlotValue &v = batch.values[i];
            values << QString::fromStdString(names.at(v.channel)) + QLatin1Char('=') +
                          plotValueText(v.value);
        }
        samples << values.join(QLatin1Char(' '));
        begin = end;
    }
    return samples;
}
