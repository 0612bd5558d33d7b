#pragma once

#include <jack/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// What a stream of evenly meant events looks like at a JACK port: the error
// of each interval between two arrivals against the nearest whole number of
// intended intervals (in microseconds), how many intervals were exact to one
// frame, and how many events the gaps say are missing.
struct IntervalFigures
{
    std::size_t received = 0;
    std::size_t lost = 0;
    double exactFraction = 0.0;
    double p50 = 0.0, p99 = 0.0, max = 0.0;
};

IntervalFigures measureIntervals (const std::vector<jack_nframes_t>& frames, double intendedFrames, double sampleRate);

// One table: a header line, then a line per row.
void printIntervalTableHeader();
void printIntervalRow (const std::string& label, const IntervalFigures& f, const std::string& extra = {});
