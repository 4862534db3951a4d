#pragma once

// The kept samples as CSV: a header "sample,time_s,<channel names>", one row
// a sample, time_s the seconds since the first sample with microseconds, each
// value in the shortest form that reads back to the same number, an empty
// field for a gap.

#include "plot/SampleStore.h"

#include <atomic>
#include <string>

class QIODevice;

// Writes in pieces; false as soon as a write fails, or stop is set.
bool writePlotCsv(const SampleStore &store, QIODevice &out,
                  const std::atomic<bool> *stop = nullptr);
// A field as CSV wants it: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string &text);
